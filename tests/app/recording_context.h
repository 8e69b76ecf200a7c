// A drawing context without a device, for headless tests and fuzz targets: it keeps the state that
// its callers set (objects, colours, modes, mapping, saves) and writes every drawing call, in
// device pixels, as one line of a log.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drawing_context.h"

namespace testenv {

// Setters exchange a field of the current state and return the previous value, so callers can put
// it back. Drawing calls pass logical points to Log, which maps them to device pixels. Brushes,
// source images and raster codes are not logged; a test sees where something was drawn, not how.
class RecordingContext : public platform::DrawingContext {
public:
    // With log false the calls are still counted in drawCalls, but no lines are written.
    explicit RecordingContext(int dpi = 96, int width = 1000, int height = 1000, bool log = true)
        : m_dpi(dpi), m_width(width), m_height(height), m_logging(log)
    {
    }

    std::vector<std::string> log;
    std::map<std::string, unsigned> textAlign; // each text with the alignment it was last drawn with
    int drawCalls = 0;
    std::map<int, int> caps; // device capabilities that differ from the plain page

    platform::DeviceKind GetDeviceKind() const override { return platform::DeviceKind::Printer; }
    int GetDeviceCaps(int index) const override
    {
        using namespace platform;
        // An entry in caps wins over the built-in answers, so a test can change a single
        // capability. Otherwise the physical page equals the printable one, and an unknown index
        // gives 0.
        if (auto it = caps.find(index); it != caps.end())
            return it->second;
        switch (index) {
        case HORZRES:
        case PHYSICALWIDTH:
            return m_width;
        case VERTRES:
        case PHYSICALHEIGHT:
            return m_height;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return m_dpi;
        default:
            return 0;
        }
    }
    std::unique_ptr<DrawingContext> CreateCompatible(int width, int height) const override
    {
        // The new context has its own state and counter and does not log, so drawing into it
        // leaves no trace here until it is copied over. Entries in caps are not passed on.
        return std::make_unique<RecordingContext>(m_dpi, width, height, false);
    }
    std::unique_ptr<DrawingContext> CreateMonochrome(int width, int height) const override
    {
        return CreateCompatible(width, height);
    }

    platform::Pen SelectPen(const platform::Pen& pen) override { return Swap(s.pen, pen); }
    platform::Pen GetPen() const override { return s.pen; }
    platform::Brush SelectBrush(const platform::Brush& brush) override { return Swap(s.brush, brush); }
    platform::Brush GetBrush() const override { return s.brush; }
    platform::Font SelectFont(const platform::Font& font) override { return Swap(s.font, font); }
    platform::Font GetFont() const override { return s.font; }
    platform::COLORREF SetTextColor(platform::COLORREF c) override { return Swap(s.text, c); }
    platform::COLORREF GetTextColor() const override { return s.text; }
    platform::COLORREF SetBkColor(platform::COLORREF c) override { return Swap(s.bk, c); }
    platform::COLORREF GetBkColor() const override { return s.bk; }
    int SetBkMode(int mode) override { return Swap(s.bkMode, mode); }
    int GetBkMode() const override { return s.bkMode; }
    unsigned SetTextAlign(unsigned align) override { return Swap(s.align, align); }
    unsigned GetTextAlign() const override { return s.align; }
    int SetROP2(int rop) override { return Swap(s.rop, rop); }
    int GetROP2() const override { return s.rop; }
    int SetPolyFillMode(int mode) override { return Swap(s.fill, mode); }
    int GetPolyFillMode() const override { return s.fill; }
    platform::Point SetBrushOrg(int x, int y) override { return Swap(s.brushOrg, platform::Point{x, y}); }
    platform::Point GetBrushOrg() const override { return s.brushOrg; }

    int SaveDC() override
    {
        m_saved.push_back(s);
        // The first save returns 1. The number can be given to RestoreDC to return to exactly this
        // state.
        return static_cast<int>(m_saved.size());
    }
    bool RestoreDC(int level) override
    {
        int n = static_cast<int>(m_saved.size());
        // A negative level counts back from the latest save: with three saves, -1 gives 3 + (-1) +
        // 1 = 3 and -3 gives 1. Level 0 and levels beyond the saves fail and change nothing.
        int target = level < 0 ? n + level + 1 : level;
        if (target < 1 || target > n)
            return false;
        s = m_saved[static_cast<std::size_t>(target - 1)];
        // Drops the restored save and all later ones, so a level can be restored only once.
        m_saved.resize(static_cast<std::size_t>(target - 1));
        return true;
    }
    // Back at 0 when all saves have been restored, which lets a test check that drawing code
    // balances them.
    int SaveLevel() const { return static_cast<int>(m_saved.size()); }

    int SetMapMode(int mode) override { return Swap(s.mapMode, mode); }
    int GetMapMode() const override { return s.mapMode; }
    platform::Point SetWindowOrg(int x, int y) override { return Swap(s.wOrg, platform::Point{x, y}); }
    platform::Point GetWindowOrg() const override { return s.wOrg; }
    platform::Point OffsetWindowOrg(int dx, int dy) override
    {
        return Swap(s.wOrg, platform::Point{s.wOrg.x + dx, s.wOrg.y + dy});
    }
    // Extents are stored in whatever mode is set, even zero ones; Scaled decides whether they
    // count.
    platform::Size SetWindowExt(int cx, int cy) override { return Swap(s.wExt, platform::Size{cx, cy}); }
    platform::Size GetWindowExt() const override { return s.wExt; }
    platform::Point SetViewportOrg(int x, int y) override { return Swap(s.vOrg, platform::Point{x, y}); }
    platform::Point GetViewportOrg() const override { return s.vOrg; }
    platform::Point OffsetViewportOrg(int dx, int dy) override
    {
        return Swap(s.vOrg, platform::Point{s.vOrg.x + dx, s.vOrg.y + dy});
    }
    platform::Size SetViewportExt(int cx, int cy) override { return Swap(s.vExt, platform::Size{cx, cy}); }
    platform::Size GetViewportExt() const override { return s.vExt; }
    void LPtoDP(platform::Point* points, int count) const override
    {
        for (int i = 0; i < count; ++i)
            points[i] = Map(points[i]);
    }
    // The inverse of Map, up to rounding. With a window extent of 1000 and a viewport extent of
    // 500, logical 3 maps to 1.5 and so to 2, which comes back as 4.
    void DPtoLP(platform::Point* points, int count) const override
    {
        for (int i = 0; i < count; ++i) {
            if (!Scaled())
                points[i] = {points[i].x - s.vOrg.x + s.wOrg.x, points[i].y - s.vOrg.y + s.wOrg.y};
            else
                points[i] = {static_cast<int>(std::lround(
                                 double(points[i].x - s.vOrg.x) * s.wExt.cx / s.vExt.cx + s.wOrg.x)),
                             static_cast<int>(std::lround(
                                 double(points[i].y - s.vOrg.y) * s.wExt.cy / s.vExt.cy + s.wOrg.y))};
        }
    }

    platform::Point MoveTo(int x, int y) override { return Swap(s.pos, platform::Point{x, y}); }
    bool LineTo(int x, int y) override
    {
        // Logged before the position moves, because the line starts at the old position.
        Log("LineTo", {s.pos, {x, y}});
        s.pos = {x, y};
        return true;
    }
    platform::Point GetCurrentPosition() const override { return s.pos; }
    bool Polyline(const platform::Point* points, int count) override
    {
        return Log("Polyline", std::vector<platform::Point>(points, points + count));
    }
    bool Polygon(const platform::Point* points, int count) override
    {
        return Log("Polygon", std::vector<platform::Point>(points, points + count));
    }
    // The corners are logged in the order given; a rectangle with swapped edges is not put right.
    bool Rectangle(int l, int t, int r, int b) override { return Log("Rectangle", {{l, t}, {r, b}}); }
    bool Ellipse(int l, int t, int r, int b) override { return Log("Ellipse", {{l, t}, {r, b}}); }
    void FillRect(const platform::Rect& r, const platform::Brush&) override
    {
        Log("FillRect", {{r.left, r.top}, {r.right, r.bottom}});
    }
    void FrameRect(const platform::Rect& r, const platform::Brush&) override
    {
        Log("FrameRect", {{r.left, r.top}, {r.right, r.bottom}});
    }
    void InvertRect(const platform::Rect& r) override
    {
        Log("InvertRect", {{r.left, r.top}, {r.right, r.bottom}});
    }
    platform::COLORREF SetPixel(int x, int y, platform::COLORREF c) override
    {
        Log("SetPixel", {{x, y}});
        return c;
    }
    bool PatBlt(int x, int y, int w, int h, std::uint32_t) override
    {
        // The size is turned into the opposite corner before mapping, since Map adds the origins
        // and would shift a bare width or height.
        return Log("PatBlt", {{x, y}, {x + w, y + h}});
    }
    bool BitBlt(int x, int y, int w, int h, const DrawingContext&, int, int, std::uint32_t) override
    {
        return Log("BitBlt", {{x, y}, {x + w, y + h}});
    }
    bool StretchBlt(int x, int y, int w, int h, const DrawingContext&, int, int, int, int,
                    std::uint32_t) override
    {
        return Log("StretchBlt", {{x, y}, {x + w, y + h}});
    }
    bool MaskBlt(int x, int y, int w, int h, const DrawingContext&, int, int, const DrawingContext&, int, int,
                 std::uint32_t) override
    {
        return Log("MaskBlt", {{x, y}, {x + w, y + h}});
    }
    int StretchDIBits(int x, int y, int w, int h, int, int, int, int sh, const std::uint8_t*, std::size_t,
                      std::uint32_t) override
    {
        Log("StretchDIBits", {{x, y}, {x + w, y + h}});
        // Returns the source height as the number of scan lines copied, so a caller that checks
        // for 0 sees success.
        return sh;
    }

    bool TextOut(int x, int y, std::string_view text) override
    {
        // Keyed by the text alone, so drawing the same text again replaces the earlier alignment.
        textAlign[std::string(text)] = s.align;
        return Log("TextOut " + std::string(text), {{x, y}});
    }
    bool ExtTextOut(int x, int y, unsigned, const platform::Rect*, std::string_view text) override
    {
        textAlign[std::string(text)] = s.align;
        return Log("ExtTextOut " + std::string(text), {{x, y}});
    }
    // Every character as wide as a tenth of the font's height (at least 1), the cell that high.
    platform::Size GetTextExtent(std::string_view text) const override
    {
        const int h = CellHeight();
        int chars = 0;
        for (unsigned char c : text)
            chars += (c & 0xC0) != 0x80;
        // A character is half the cell height wide. The default font gives a cell of 13 and a
        // width of 13 * 5 / 10 = 6, so six characters measure 36 by 13. The minimum of 1 matters
        // at a height of 1, where the division gives 0.
        return {chars * std::max(1, h * 5 / 10), h};
    }
    platform::TextMetrics GetTextMetrics() const override
    {
        platform::TextMetrics tm;
        tm.height = CellHeight();
        tm.ascent = tm.height * 4 / 5;
        // Taken as the remainder, so ascent and descent add up to the height despite rounding: 13
        // gives 10 and 3. The average width uses the same formula as GetTextExtent, so both agree.
        tm.descent = tm.height - tm.ascent;
        tm.aveCharWidth = std::max(1, tm.height * 5 / 10);
        tm.maxCharWidth = tm.aveCharWidth * 2;
        return tm;
    }
    int DrawText(std::string_view text, platform::Rect& rect, unsigned) override
    {
        Log("DrawText " + std::string(text), {{rect.left, rect.top}});
        // The height of one line whatever the text or flags, and rect is left as it came in.
        return CellHeight();
    }

    int SelectClipRect(const platform::Rect*) override { return platform::SIMPLEREGION; }
    int SelectClipPolygon(const platform::Point*, int, int) override { return platform::SIMPLEREGION; }
    // The one clipping call that is logged, and it counts in drawCalls too. No clip region is
    // kept: GetClipBox still reports the full page and RectVisible still says true, so code that
    // skips hidden parts draws everything.
    int IntersectClipRect(const platform::Rect& r) override
    {
        Log("IntersectClipRect", {{r.left, r.top}, {r.right, r.bottom}});
        return platform::SIMPLEREGION;
    }
    int ExcludeClipRect(const platform::Rect&) override { return platform::SIMPLEREGION; }
    int OffsetClipRgn(int, int) override { return platform::SIMPLEREGION; }
    int GetClipBox(platform::Rect& rect) const override
    {
        // The page in device pixels, not converted by the mapping mode or the origins.
        rect = {0, 0, m_width, m_height};
        return platform::SIMPLEREGION;
    }
    bool RectVisible(const platform::Rect&) const override { return true; }
    void PlayPicture(const platform::Picture&, const platform::Rect& r) override
    {
        Log("PlayPicture", {{r.left, r.top}, {r.right, r.bottom}});
    }

private:
    // Everything that SaveDC and RestoreDC carry. An attribute kept outside this struct would
    // survive a restore unchanged; the log, the counter and caps do so.
    struct State {
        platform::Pen pen;
        platform::Brush brush;
        platform::Font font{-13, platform::FW_NORMAL, false, "Arial"};
        platform::COLORREF text = 0, bk = 0xFFFFFF;
        int bkMode = platform::OPAQUE;
        unsigned align = 0;
        int rop = 13, fill = platform::ALTERNATE;
        platform::Point brushOrg{}, pos{}, wOrg{}, vOrg{};
        int mapMode = platform::MM_TEXT;
        platform::Size wExt{1, 1}, vExt{1, 1};
    };

    // U may differ from T, so the new value is converted on assignment while the old one is
    // returned in the field's own type.
    template <class T, class U> static T Swap(T& field, const U& value)
    {
        T old = field;
        field = value;
        return old;
    }
    bool Scaled() const
    {
        // Extents count in these two modes only; every other mode maps one to one apart from the
        // origins. A zero extent also turns scaling off, which keeps Map and DPtoLP from dividing
        // by zero.
        return (s.mapMode == platform::MM_ANISOTROPIC || s.mapMode == platform::MM_ISOTROPIC) && s.wExt.cx &&
               s.wExt.cy && s.vExt.cx && s.vExt.cy;
    }
    platform::Point Map(platform::Point p) const
    {
        if (!Scaled())
            return {p.x - s.wOrg.x + s.vOrg.x, p.y - s.wOrg.y + s.vOrg.y};
        // With a window extent of 1000, a viewport extent of 500 and a viewport origin of 20, x =
        // 300 gives 300 * 500 / 1000 + 20 = 170. The product is formed in double, so it cannot
        // overflow an int, and an extent of opposite sign flips the axis.
        return {static_cast<int>(std::lround(double(p.x - s.wOrg.x) * s.vExt.cx / s.wExt.cx + s.vOrg.x)),
                static_cast<int>(std::lround(double(p.y - s.wOrg.y) * s.vExt.cy / s.wExt.cy + s.vOrg.y))};
    }
    int CellHeight() const
    {
        // Font heights may be negative, as the default -13 is, and only the size counts. Widening
        // first keeps the absolute value of the smallest int representable.
        long long h = std::llabs(static_cast<long long>(s.font.height));
        // A height of 0 stands for 16. The upper limit leaves room for the multiplications by 4
        // and 5 in the text measurements.
        return static_cast<int>(std::clamp<long long>(h == 0 ? 16 : h, 1, 1 << 20));
    }
    bool Log(const std::string& what, const std::vector<platform::Point>& points)
    {
        // Counted before the logging check, so drawCalls is also right for contexts that do not
        // log.
        ++drawCalls;
        if (!m_logging)
            return true;
        std::ostringstream out;
        out << what;
        for (platform::Point p : points) {
            // Mapped with the state at the time of the call, so later changes of mode or origin do
            // not affect lines already written. In the plain mode, a line from the origin reads
            // "LineTo 0,0 10,20".
            p = Map(p);
            out << ' ' << p.x << ',' << p.y;
        }
        log.push_back(out.str());
        return true;
    }

    int m_dpi, m_width, m_height;
    bool m_logging;
    State s;
    std::vector<State> m_saved;
};

} // namespace testenv
