// What the grid core asks of the window that shows it: the client area, invalidation, the scroll
// bars and the metrics of a font. The core holds the window through this interface only, so that it
// runs headless (tests give it a fake window) as well as inside the Qt grid window.
#pragma once

#include <algorithm>
#include <cstdint>

class CGXFont;

struct GXRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const GXRect&, const GXRect&) = default;
};

// Line height (text height plus external leading), average character width and the pitch flag
// (set for variable-pitch fonts).
struct GXTextMetrics {
    int lineHeight = 0;
    int aveCharWidth = 0;
    bool variablePitch = false;
};

// Scroll-bar ids.
inline constexpr int GX_SB_HORZ = 0, GX_SB_VERT = 1, GX_SB_BOTH = 3;

class CGXGridWindow {
public:
    virtual ~CGXGridWindow() = default;
    virtual GXRect GetClientRect() const = 0;
    virtual bool IsWindowVisible() const { return true; }
    // Invalidates a rectangle of the client area (all of it when rect is null).
    virtual void Invalidate(const GXRect* rect, bool erase) = 0;
    virtual void UpdateWindow() {}
    // Moves the client area's pixels by dx, dy inside clip (children move along).
    virtual void ScrollWindow(int dx, int dy, const GXRect& clip) = 0;
    virtual void SetScrollRange(int bar, int min, int max, int page) = 0;
    // Writes a position and answers the old one.
    virtual int SetScrollPos(int bar, int pos) = 0;
    virtual int GetScrollPos(int bar) const = 0;
    virtual void GetScrollRange(int bar, int& min, int& max) const = 0;
    virtual void ShowScrollBar(int bar, bool show) = 0;
    // The metrics of a font at a zoom percent; false when the font cannot be measured.
    virtual bool GetFontMetrics(const CGXFont& font, int zoom, GXTextMetrics& metrics) const = 0;
};
