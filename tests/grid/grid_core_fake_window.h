// A headless window for the grid core tests: fixed client area and font metrics, scroll bars that
// keep what they are given, counts of invalidations and the pixel moves of each scroll.
#pragma once

#include <utility>
#include <vector>

#include "grid/engine/gx_grid_window.h"

namespace grid_test {

// A window of fixed size whose scroll bars keep what they are given.
class FakeWindow : public CGXGridWindow {
public:
    GXRect client{0, 0, 400, 200};
    bool visible = true;
    int invalidations = 0;
    bool erased = false; // the last invalidation's
    std::vector<GXRect> invalidated; // the rectangles given (none for the whole window)
    std::vector<int> scrolledBy;
    int pos[2] = {0, 0};
    int min[2] = {0, 0}, max[2] = {0, 0};
    bool shown[2] = {false, false};
    GXTextMetrics metrics{15, 10, false};

    GXRect GetClientRect() const override { return client; }
    bool IsWindowVisible() const override { return visible; }
    void Invalidate(const GXRect* rect, bool erase) override
    {
        ++invalidations;
        erased = erase;
        invalidated.push_back(rect ? *rect : client);
    }
    void ScrollWindow(int, int dy, const GXRect&) override { scrolledBy.push_back(dy); }
    void SetScrollRange(int bar, int lo, int hi, int) override
    {
        min[bar] = lo;
        max[bar] = hi;
    }
    int SetScrollPos(int bar, int p) override { return std::exchange(pos[bar], p); }
    int GetScrollPos(int bar) const override { return pos[bar]; }
    void GetScrollRange(int bar, int& lo, int& hi) const override
    {
        lo = min[bar];
        hi = max[bar];
    }
    void ShowScrollBar(int bar, bool show) override
    {
        if (bar == GX_SB_BOTH)
            shown[0] = shown[1] = show;
        else
            shown[bar] = show;
    }
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = metrics;
        return true;
    }
};

} // namespace grid_test
