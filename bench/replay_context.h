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

class RecordingPainter : public platform::PainterContext {
public:
    using platform::PainterContext::PainterContext;
    using Base = platform::PainterContext;
    std::vector<Call> calls;

    platform::Pen SelectPen(const platform::Pen& pen) override
    {
        calls.push_back([pen](platform::DrawingContext& dc) { dc.SelectPen(pen); });
        return Base::SelectPen(pen);
    }
    platform::Brush SelectBrush(const platform::Brush& brush) override
    {
        calls.push_back([brush](platform::DrawingContext& dc) { dc.SelectBrush(brush); });
        return Base::SelectBrush(brush);
    }
    platform::Font SelectFont(const platform::Font& font) override
    {
        calls.push_back([font](platform::DrawingContext& dc) { dc.SelectFont(font); });
        return Base::SelectFont(font);
    }
    platform::COLORREF SetTextColor(platform::COLORREF c) override
    {
        calls.push_back([c](platform::DrawingContext& dc) { dc.SetTextColor(c); });
        return Base::SetTextColor(c);
    }
    platform::COLORREF SetBkColor(platform::COLORREF c) override
    {
        calls.push_back([c](platform::DrawingContext& dc) { dc.SetBkColor(c); });
        return Base::SetBkColor(c);
    }
    int SetBkMode(int mode) override
    {
        calls.push_back([mode](platform::DrawingContext& dc) { dc.SetBkMode(mode); });
        return Base::SetBkMode(mode);
    }
    unsigned SetTextAlign(unsigned align) override
    {
        calls.push_back([align](platform::DrawingContext& dc) { dc.SetTextAlign(align); });
        return Base::SetTextAlign(align);
    }
    int SetROP2(int rop) override
    {
        calls.push_back([rop](platform::DrawingContext& dc) { dc.SetROP2(rop); });
        return Base::SetROP2(rop);
    }
    int SaveDC() override
    {
        calls.push_back([](platform::DrawingContext& dc) { dc.SaveDC(); });
        return Base::SaveDC();
    }
    bool RestoreDC(int level) override
    {
        calls.push_back([level](platform::DrawingContext& dc) { dc.RestoreDC(level); });
        return Base::RestoreDC(level);
    }
    platform::Point MoveTo(int x, int y) override
    {
        calls.push_back([x, y](platform::DrawingContext& dc) { dc.MoveTo(x, y); });
        return Base::MoveTo(x, y);
    }
    bool LineTo(int x, int y) override
    {
        calls.push_back([x, y](platform::DrawingContext& dc) { dc.LineTo(x, y); });
        return Base::LineTo(x, y);
    }
    bool Polyline(const platform::Point* points, int count) override
    {
        calls.push_back([p = std::vector<platform::Point>(points, points + count)](platform::DrawingContext& dc) {
            dc.Polyline(p.data(), int(p.size()));
        });
        return Base::Polyline(points, count);
    }
    bool Polygon(const platform::Point* points, int count) override
    {
        calls.push_back([p = std::vector<platform::Point>(points, points + count)](platform::DrawingContext& dc) {
            dc.Polygon(p.data(), int(p.size()));
        });
        return Base::Polygon(points, count);
    }
    bool Rectangle(int l, int t, int r, int b) override
    {
        calls.push_back([=](platform::DrawingContext& dc) { dc.Rectangle(l, t, r, b); });
        return Base::Rectangle(l, t, r, b);
    }
    bool Ellipse(int l, int t, int r, int b) override
    {
        calls.push_back([=](platform::DrawingContext& dc) { dc.Ellipse(l, t, r, b); });
        return Base::Ellipse(l, t, r, b);
    }
    void FillRect(const platform::Rect& rect, const platform::Brush& brush) override
    {
        calls.push_back([rect, brush](platform::DrawingContext& dc) { dc.FillRect(rect, brush); });
        Base::FillRect(rect, brush);
    }
    void FrameRect(const platform::Rect& rect, const platform::Brush& brush) override
    {
        calls.push_back([rect, brush](platform::DrawingContext& dc) { dc.FrameRect(rect, brush); });
        Base::FrameRect(rect, brush);
    }
    bool TextOut(int x, int y, std::string_view text) override
    {
        calls.push_back([x, y, t = std::string(text)](platform::DrawingContext& dc) { dc.TextOut(x, y, t); });
        return Base::TextOut(x, y, text);
    }
    bool ExtTextOut(int x, int y, unsigned options, const platform::Rect* rect, std::string_view text) override
    {
        const bool hasRect = rect != nullptr;
        const platform::Rect r = hasRect ? *rect : platform::Rect{};
        calls.push_back([=, t = std::string(text)](platform::DrawingContext& dc) {
            dc.ExtTextOut(x, y, options, hasRect ? &r : nullptr, t);
        });
        return Base::ExtTextOut(x, y, options, rect, text);
    }
    int DrawText(std::string_view text, platform::Rect& rect, unsigned format) override
    {
        calls.push_back([t = std::string(text), rect, format](platform::DrawingContext& dc) {
            platform::Rect r = rect;
            dc.DrawText(t, r, format);
        });
        return Base::DrawText(text, rect, format);
    }
    int SelectClipRect(const platform::Rect* deviceRect) override
    {
        const bool has = deviceRect != nullptr;
        const platform::Rect r = has ? *deviceRect : platform::Rect{};
        calls.push_back([=](platform::DrawingContext& dc) { dc.SelectClipRect(has ? &r : nullptr); });
        return Base::SelectClipRect(deviceRect);
    }
    int IntersectClipRect(const platform::Rect& rect) override
    {
        calls.push_back([rect](platform::DrawingContext& dc) { dc.IntersectClipRect(rect); });
        return Base::IntersectClipRect(rect);
    }
    int ExcludeClipRect(const platform::Rect& rect) override
    {
        calls.push_back([rect](platform::DrawingContext& dc) { dc.ExcludeClipRect(rect); });
        return Base::ExcludeClipRect(rect);
    }
};

} // namespace benchreplay
