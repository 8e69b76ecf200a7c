// Printing the report through Qt: to the printer or a PDF file, and the print preview.
#pragma once

#include <string>

#include "app/report_page.h"

class QPrinter;
class QWidget;

// The paper of the printer in twips, the stored margins and the printer's offsets.
ReportPageGeometry GeometryForPrinter(QPrinter& printer, const PrintMargins& marginsTwips);
// Prints every page with the page layout's header and footer; false when the printer could not be
// started or the margins leave no room for text.
bool PrintReport(QPrinter& printer, const ReportDocument& report, const PageLayoutSettings& layout,
                 const PrintMargins& marginsTwips, bool preview = false);
// The print preview window (modal), showing the margins as dotted lines; the result of its exec().
int PreviewReport(QPrinter& printer, const ReportDocument& report, const PageLayoutSettings& layout,
                  const PrintMargins& marginsTwips, QWidget* parent);
