// The printing machinery as a printable object sees it: the job's state (PrintInfo) and the steps of
// the print and print preview loops (PrintClient). The window side runs the loops: it asks the
// client to prepare (which shows the printer dialog unless the print is direct), begins, prints page
// after page on the printer's drawing context and ends; a preview draws the same pages into a
// preview window and ends with OnEndPrintPreview when that window closes.
#pragma once

#include <functional>
#include <string>

#include "platform/drawing_context.h"

namespace platform {

struct PrintInfo {
    bool direct = false;  // no printer dialog
    bool preview = false; // drawing for the print preview
    bool continuePrinting = true;
    int minPage = 1;
    int maxPage = 0xFFFF; // unknown until the client sets it
    int currentPage = 1;
    // The printer dialog's choice to print the selection only.
    bool printSelection = false;
    // The page description the status line shows; a printing client may append to it.
    std::string pageDesc;
    Rect drawRect{}; // the page's printable area, device pixels
    // The framework's standard preparation (printer dialog unless direct); set by the loop.
    std::function<bool(PrintInfo&)> prepare;
    // Set by the preview window when its Print button ended the preview.
    bool printFromPreview = false;
};

class PrintClient {
public:
    virtual ~PrintClient() = default;

    // The standard preparation; false when the user cancelled the printer dialog.
    bool DoPreparePrinting(PrintInfo& info) { return info.prepare ? info.prepare(info) : false; }

    virtual bool OnPreparePrinting(PrintInfo& info) { return DoPreparePrinting(info); }
    virtual void OnBeginPrinting(DrawingContext& dc, PrintInfo& info) {}
    // Before every page; clearing continuePrinting on a page past the first ends the job.
    virtual void OnPrepareDC(DrawingContext& dc, PrintInfo* info)
    {
        if (info && info->maxPage == 0xFFFF && info->currentPage > 1)
            info->continuePrinting = false;
    }
    virtual void OnPrint(DrawingContext& dc, PrintInfo& info) { OnDraw(dc); }
    virtual void OnDraw(DrawingContext& dc) {}
    virtual void OnEndPrinting(DrawingContext& dc, PrintInfo& info) {}
    virtual void OnEndPrintPreview(PrintInfo& info) {}
    // The preview's Print button ended the preview; false lets the print loop run.
    virtual bool OnPreviewPrint() { return false; }
};

} // namespace platform
