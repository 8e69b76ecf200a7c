// The print and print preview loops on the application's printer (QPrinter), for any PrintClient:
// what a view's print (57607) and print preview (57609) commands run.
#pragma once

#include <functional>

#include "platform/print_info.h"

class QPrinter;
class QWidget;

namespace platform {

// Preparation (the printer dialog unless the client makes the print direct), then every page on
// the application's printer. False when cancelled or when the printer could not be started.
bool RunPrintLoop(PrintClient& client, QWidget* parent);
// The pages drawn on the given printer as the loop draws them (info.preview says whether for a
// preview); false when the printer could not be started.
bool PrintPages(QPrinter& printer, PrintClient& client, PrintInfo& info);
// The print preview: a modal window showing the pages, with Print, Next Page, Prev Page, Zoom In,
// Zoom Out and Close. OnEndPrintPreview runs when it closes, whichever way; the result is true when
// its Print button closed it (the caller then prints).
bool RunPrintPreview(PrintClient& client, QWidget* parent);
// What a view's print command (57607, preview false) and print preview command (57609) run; Print in
// the preview prints unless the client's OnPreviewPrint takes it.
void RunPrintCommand(PrintClient& client, QWidget* parent, bool preview);

// The preview window's object name, so that tests and callers find it among the top-level windows.
inline constexpr const char* kPrintPreviewName = "PrintPreview";

} // namespace platform
