// The print and print preview commands of the project tree: the selected node's items, the print
// selection dialog, the report, and the printer, the preview or a rich-text file.
#pragma once

#include <string>
#include <vector>

#include "app/report_document.h"

class CPrintItem;
class CMainApp;
class QWidget;

// Appends the selected items, each in its own form, to the report.
void BuildReport(const std::vector<CPrintItem*>& items, ReportDocument& report, bool asText);
// The print flow for a list of items: the selection dialog, then the report printed, previewed or
// saved as rich text.
void RunPrintFlow(CMainApp& app, std::vector<CPrintItem*>& items, bool preview, QWidget* parent);
// The whole command; preview for the print preview command.
void RunPrintCommand(CMainApp& app, bool preview, QWidget* parent);
// Writes the report as rich text; false with the reason when the file could not be written.
bool SaveReportAsRtf(const ReportDocument& report, const std::string& path, std::string* error = nullptr);
