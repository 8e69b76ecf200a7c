// A painter context that keeps every state change and drawing call it is given, in order, as calls it
// can make again on another context: a baseline that draws exactly what a graph drew, through the same
// drawing context, without the graph's own work of laying it out.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/painter_context.h"

namespace benchreplay {

using Call = std::function<void(platform::DrawingContext&)>;

// Each override hands Keep a closure holding copies of its arguments, raises m_depth through a
// Nested guard, then runs the base method and passes back whatever that returns. The drawing
// therefore still appears on this painter, while calls gains one entry for each call made from
// outside. A base method with no override here would still run but leave no entry. The state the
// painter starts with is not kept either, so a replay matches only on a target that begins with
// the same selected objects, mapping and clip.
class RecordingPainter : public platform::PainterContext {
public:
    using platform::PainterContext::PainterContext;
    using Base = platform::PainterContext;
    // Run from first to last, since drawing entries depend on the state entries before them.
    // Nothing in the class empties the list. The target must be another context: replaying onto
    // this one would append to the vector while it is being walked.
    std::vector<Call> calls;

private:
    // Calls the context makes on itself (TextOut through ExtTextOut, say) are not kept again.
    int m_depth = 0;
    // Scope guard that marks the time spent inside a base method. The destructor lowers the count
    // on every way out, an exception included, so a failed call cannot leave the painter ignoring
    // later ones.
    struct Nested {
        // A reference, so the guard changes the painter's own counter and not a copy.
        int& depth;
        explicit Nested(int& d) : depth(++d) {}
        ~Nested() { --depth; }
    };
    // Must be called before the override makes its Nested guard; the other way round the depth
    // would already be 1 and nothing would be kept.
    void Keep(Call call)
    {
        // If the base TextOut calls ExtTextOut, the outer call arrives at depth 0 and is kept, its
        // guard makes the depth 1, and the inner call is dropped here. Keeping both would draw the
        // text twice on replay.
        if (m_depth == 0)
            calls.push_back(std::move(call));
    }

public:
    // The caller gets the base's real previous pen. When it selects that pen again to restore it,
    // that is a further outside call and is kept too, so the replay restores as well.
    platform::Pen SelectPen(const platform::Pen& pen) override
    {
        Keep([pen](platform::DrawingContext& dc) { dc.SelectPen(pen); });
        const Nested nested(m_depth);
        return Base::SelectPen(pen);
    }
    platform::Brush SelectBrush(const platform::Brush& brush) override
    {
        Keep([brush](platform::DrawingContext& dc) { dc.SelectBrush(brush); });
        const Nested nested(m_depth);
        return Base::SelectBrush(brush);
    }
    platform::Font SelectFont(const platform::Font& font) override
    {
        Keep([font](platform::DrawingContext& dc) { dc.SelectFont(font); });
        const Nested nested(m_depth);
        return Base::SelectFont(font);
    }
    platform::COLORREF SetTextColor(platform::COLORREF c) override
    {
        Keep([c](platform::DrawingContext& dc) { dc.SetTextColor(c); });
        const Nested nested(m_depth);
        return Base::SetTextColor(c);
    }
    platform::COLORREF SetBkColor(platform::COLORREF c) override
    {
        Keep([c](platform::DrawingContext& dc) { dc.SetBkColor(c); });
        const Nested nested(m_depth);
        return Base::SetBkColor(c);
    }
    int SetBkMode(int mode) override
    {
        Keep([mode](platform::DrawingContext& dc) { dc.SetBkMode(mode); });
        const Nested nested(m_depth);
        return Base::SetBkMode(mode);
    }
    unsigned SetTextAlign(unsigned align) override
    {
        Keep([align](platform::DrawingContext& dc) { dc.SetTextAlign(align); });
        const Nested nested(m_depth);
        return Base::SetTextAlign(align);
    }
    int SetROP2(int rop) override
    {
        Keep([rop](platform::DrawingContext& dc) { dc.SetROP2(rop); });
        const Nested nested(m_depth);
        return Base::SetROP2(rop);
    }
    // The level returned here belongs to this painter; the replay discards the one its target
    // returns.
    int SaveDC() override
    {
        Keep([](platform::DrawingContext& dc) { dc.SaveDC(); });
        const Nested nested(m_depth);
        return Base::SaveDC();
    }
    bool RestoreDC(int level) override
    {
        // The level is replayed unchanged. A level counted from the bottom of the stack names the
        // same saved state only if the target had as many saves as this painter when recording
        // began.
        Keep([level](platform::DrawingContext& dc) { dc.RestoreDC(level); });
        const Nested nested(m_depth);
        return Base::RestoreDC(level);
    }
    platform::Point MoveTo(int x, int y) override
    {
        // Draws nothing but has to be kept, because LineTo starts at the current position:
        // MoveTo(10, 20) then LineTo(50, 20) replays as that line only with both entries.
        Keep([x, y](platform::DrawingContext& dc) { dc.MoveTo(x, y); });
        const Nested nested(m_depth);
        return Base::MoveTo(x, y);
    }
    bool LineTo(int x, int y) override
    {
        Keep([x, y](platform::DrawingContext& dc) { dc.LineTo(x, y); });
        const Nested nested(m_depth);
        return Base::LineTo(x, y);
    }
    bool Polyline(const platform::Point* points, int count) override
    {
        // The points are copied because the caller's array may be gone by the time of the replay.
        // The copy is made before the base sees the arguments, so count must not be negative and
        // must not exceed the array.
        Keep([p = std::vector<platform::Point>(points, points + count)](platform::DrawingContext& dc) {
            dc.Polyline(p.data(), int(p.size()));
        });
        const Nested nested(m_depth);
        return Base::Polyline(points, count);
    }
    bool Polygon(const platform::Point* points, int count) override
    {
        Keep([p = std::vector<platform::Point>(points, points + count)](platform::DrawingContext& dc) {
            dc.Polygon(p.data(), int(p.size()));
        });
        const Nested nested(m_depth);
        return Base::Polygon(points, count);
    }
    bool Rectangle(int l, int t, int r, int b) override
    {
        Keep([=](platform::DrawingContext& dc) { dc.Rectangle(l, t, r, b); });
        const Nested nested(m_depth);
        return Base::Rectangle(l, t, r, b);
    }
    bool Ellipse(int l, int t, int r, int b) override
    {
        Keep([=](platform::DrawingContext& dc) { dc.Ellipse(l, t, r, b); });
        const Nested nested(m_depth);
        return Base::Ellipse(l, t, r, b);
    }
    void FillRect(const platform::Rect& rect, const platform::Brush& brush) override
    {
        // The closure owns its rectangle and brush, as the references may not outlive this call.
        Keep([rect, brush](platform::DrawingContext& dc) { dc.FillRect(rect, brush); });
        const Nested nested(m_depth);
        Base::FillRect(rect, brush);
    }
    void FrameRect(const platform::Rect& rect, const platform::Brush& brush) override
    {
        Keep([rect, brush](platform::DrawingContext& dc) { dc.FrameRect(rect, brush); });
        const Nested nested(m_depth);
        Base::FrameRect(rect, brush);
    }
    bool TextOut(int x, int y, std::string_view text) override
    {
        // A string_view does not own its characters, so the text is copied into a string that
        // lives as long as the entry.
        Keep([x, y, t = std::string(text)](platform::DrawingContext& dc) { dc.TextOut(x, y, t); });
        const Nested nested(m_depth);
        return Base::TextOut(x, y, text);
    }
    bool ExtTextOut(int x, int y, unsigned options, const platform::Rect* rect,
                    std::string_view text) override
    {
        // Whether a rectangle was given is kept apart from its value, so that a null pointer is
        // replayed as null and not as an empty rectangle.
        const bool hasRect = rect != nullptr;
        const platform::Rect r = hasRect ? *rect : platform::Rect{};
        Keep([=, t = std::string(text)](platform::DrawingContext& dc) {
            // The address is taken during the replay, from the closure's own copy, so it stays
            // right even after the vector has moved its entries.
            dc.ExtTextOut(x, y, options, hasRect ? &r : nullptr, t);
        });
        const Nested nested(m_depth);
        return Base::ExtTextOut(x, y, options, rect, text);
    }
    int DrawText(std::string_view text, platform::Rect& rect, unsigned format) override
    {
        // Kept before the base runs, since DrawText takes the rectangle by non-const reference and
        // may change it; the entry needs the values that came in.
        Keep([t = std::string(text), rect, format](platform::DrawingContext& dc) {
            // A fresh copy for each replay: the captured rectangle is const inside the closure,
            // and a change made by one replay must not reach the next.
            platform::Rect r = rect;
            dc.DrawText(t, r, format);
        });
        const Nested nested(m_depth);
        return Base::DrawText(text, rect, format);
    }
    int SelectClipRect(const platform::Rect* deviceRect) override
    {
        const bool has = deviceRect != nullptr;
        const platform::Rect r = has ? *deviceRect : platform::Rect{};
        Keep([=](platform::DrawingContext& dc) { dc.SelectClipRect(has ? &r : nullptr); });
        const Nested nested(m_depth);
        return Base::SelectClipRect(deviceRect);
    }
    int IntersectClipRect(const platform::Rect& rect) override
    {
        // Works on the clip already in force, so its place among the other clip entries matters.
        Keep([rect](platform::DrawingContext& dc) { dc.IntersectClipRect(rect); });
        const Nested nested(m_depth);
        return Base::IntersectClipRect(rect);
    }
    int ExcludeClipRect(const platform::Rect& rect) override
    {
        Keep([rect](platform::DrawingContext& dc) { dc.ExcludeClipRect(rect); });
        const Nested nested(m_depth);
        return Base::ExcludeClipRect(rect);
    }
    int SetPolyFillMode(int mode) override
    {
        Keep([mode](platform::DrawingContext& dc) { dc.SetPolyFillMode(mode); });
        const Nested nested(m_depth);
        return Base::SetPolyFillMode(mode);
    }
    platform::Point SetBrushOrg(int x, int y) override
    {
        Keep([x, y](platform::DrawingContext& dc) { dc.SetBrushOrg(x, y); });
        const Nested nested(m_depth);
        return Base::SetBrushOrg(x, y);
    }
    int SetMapMode(int mode) override
    {
        // Coordinates are kept as the caller gave them, not converted to device units. The mapping
        // entries must therefore be replayed with the drawing, or the figures land elsewhere or at
        // another size.
        Keep([mode](platform::DrawingContext& dc) { dc.SetMapMode(mode); });
        const Nested nested(m_depth);
        return Base::SetMapMode(mode);
    }
    platform::Point SetWindowOrg(int x, int y) override
    {
        Keep([x, y](platform::DrawingContext& dc) { dc.SetWindowOrg(x, y); });
        const Nested nested(m_depth);
        return Base::SetWindowOrg(x, y);
    }
    platform::Size SetWindowExt(int cx, int cy) override
    {
        Keep([cx, cy](platform::DrawingContext& dc) { dc.SetWindowExt(cx, cy); });
        const Nested nested(m_depth);
        return Base::SetWindowExt(cx, cy);
    }
    platform::Point SetViewportOrg(int x, int y) override
    {
        Keep([x, y](platform::DrawingContext& dc) { dc.SetViewportOrg(x, y); });
        const Nested nested(m_depth);
        return Base::SetViewportOrg(x, y);
    }
    platform::Size SetViewportExt(int cx, int cy) override
    {
        Keep([cx, cy](platform::DrawingContext& dc) { dc.SetViewportExt(cx, cy); });
        const Nested nested(m_depth);
        return Base::SetViewportExt(cx, cy);
    }
    int SelectClipPolygon(const platform::Point* points, int count, int fillMode) override
    {
        // The fill mode passed with the polygon is stored beside its points and handed over again
        // with them.
        Keep([p = std::vector<platform::Point>(points, points + count), fillMode](
                 platform::DrawingContext& dc) { dc.SelectClipPolygon(p.data(), int(p.size()), fillMode); });
        const Nested nested(m_depth);
        return Base::SelectClipPolygon(points, count, fillMode);
    }
    int OffsetClipRgn(int dx, int dy) override
    {
        // The shift adds to the clip's present place: replaying an offset of 5 twice on one target
        // moves it by 10 unless the clip is set or restored between.
        Keep([dx, dy](platform::DrawingContext& dc) { dc.OffsetClipRgn(dx, dy); });
        const Nested nested(m_depth);
        return Base::OffsetClipRgn(dx, dy);
    }
    platform::COLORREF SetPixel(int x, int y, platform::COLORREF color) override
    {
        Keep([=](platform::DrawingContext& dc) { dc.SetPixel(x, y, color); });
        const Nested nested(m_depth);
        return Base::SetPixel(x, y, color);
    }
    void InvertRect(const platform::Rect& rect) override
    {
        // The result depends on the pixels already there, so the target needs the same background,
        // and a second inversion of the same area undoes the first.
        Keep([rect](platform::DrawingContext& dc) { dc.InvertRect(rect); });
        const Nested nested(m_depth);
        Base::InvertRect(rect);
    }
};

} // namespace benchreplay
