#pragma once
// A grid window that shows nothing: an 800 x 600 client area, no scroll bars, every repaint dropped
// and fixed font metrics, so a benchmark times the grid's own work and no drawing. The first one made
// runs the grid library's start-up, as the program does before its first grid (no control factory).

#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_library_state.h"

namespace benchgrid {

class NoWindow : public CGXGridWindow {
public:
    NoWindow()
    {
        static const bool started = (GXInitLibrary(nullptr), true);
        (void)started;
    }
    GXRect GetClientRect() const override { return {0, 0, 800, 600}; }
    bool IsWindowVisible() const override { return false; }
    void Invalidate(const GXRect*, bool) override {}
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = {15, 10, false};
        return true;
    }
};

} // namespace benchgrid
