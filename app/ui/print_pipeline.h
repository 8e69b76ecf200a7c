// The print and print preview commands of the project tree: the selected node's items, the print
// selection dialog, the report, and the printer, the preview or a rich-text file.
#pragma once

#include <string>
#include <vector>

#include "app/report_document.h"

namespace platform {
class Document;
}
class CPrintItem;
class CMainApp;
class QWidget;

// Whether the document has a tabular view carrying the tone text's view id ("106") to print. A
// document without views is printed through a hidden frame of its template, whose tone text pane holds
// no table: it has none.
bool HasToneTextReportView(platform::Document* document);
// Appends the selected items, each in its own form, to the report.
void BuildReport(const std::vector<CPrintItem*>& items, ReportDocument& report, bool asText);
// The print flow for a list of items: the selection dialog, then the report printed, previewed or
// saved as rich text.
void RunPrintFlow(CMainApp& app, std::vector<CPrintItem*>& items, bool preview, QWidget* parent);
// The command line's print to a printer: every print item of the open project, from its root down,
// printed to the named system printer, or to a new PDF file in the documents folder for the PDF file
// printer's name ("PDF file"), without the selection dialog or the printer dialog. A printer that
// does not exist, or a print that fails, is said; true when every page reached the printer.
bool PrintProjectTo(CMainApp& app, const std::string& printerName);
// The whole command; preview for the print preview command.
void RunPrintCommand(CMainApp& app, bool preview, QWidget* parent);
// Writes the report as rich text; false with the reason when the file could not be written.
bool SaveReportAsRtf(const ReportDocument& report, const std::string& path, std::string* error = nullptr);
