// Scope guards that select a pen or a solid brush into a drawing context and select the previous
// one again when they go out of scope.
#pragma once

#include "platform/drawing_context.h"

class CAutoPen {
public:
    // A pen of the style, one pixel wide, in the colour.
    CAutoPen(platform::DrawingContext& dc, platform::COLORREF color, std::uint32_t style = platform::PS_SOLID)
        : m_dc(dc), m_old(dc.SelectPen(platform::Pen(style, 0, color)))
    {
    }
    ~CAutoPen() { m_dc.SelectPen(m_old); }
    CAutoPen(const CAutoPen&) = delete;
    CAutoPen& operator=(const CAutoPen&) = delete;

private:
    platform::DrawingContext& m_dc;
    platform::Pen m_old;
};

class CAutoBrush {
public:
    // A solid brush of the colour.
    CAutoBrush(platform::DrawingContext& dc, platform::COLORREF color)
        : m_dc(dc), m_old(dc.SelectBrush(platform::Brush::Solid(color)))
    {
    }
    ~CAutoBrush() { m_dc.SelectBrush(m_old); }
    CAutoBrush(const CAutoBrush&) = delete;
    CAutoBrush& operator=(const CAutoBrush&) = delete;

private:
    platform::DrawingContext& m_dc;
    platform::Brush m_old;
};
