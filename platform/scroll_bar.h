// A horizontal or vertical scroll bar as the graphs use it: range, page and position, shown or
// hidden, placed by rectangle. The Qt form (platform/qt/qt_scroll_bar.h) wraps a QScrollBar;
// FakeScrollBar keeps the values for headless use and tests.
#pragma once

#include <cstdint>

#include "platform/gdi.h"

namespace platform {

// Scroll codes of a scroll message.
inline constexpr int SB_LINELEFT = 0;
inline constexpr int SB_LINERIGHT = 1;
inline constexpr int SB_PAGELEFT = 2;
inline constexpr int SB_PAGERIGHT = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_LEFT = 6;
inline constexpr int SB_RIGHT = 7;
inline constexpr int SB_ENDSCROLL = 8;

class ScrollBar {
public:
    virtual ~ScrollBar() = default;
    // Range minimum..maximum, page size and position; a bar whose page covers the range is disabled
    // rather than hidden.
    virtual void SetScrollInfo(int minimum, int maximum, int page, int position) = 0;
    // The old position.
    virtual int SetScrollPos(int position) = 0;
    virtual int GetScrollPos() const = 0;
    virtual void ShowScrollBar(bool show) = 0;
    virtual void MoveWindow(const Rect& rect) = 0;
};

class FakeScrollBar : public ScrollBar {
public:
    void SetScrollInfo(int minimum, int maximum, int page, int position) override
    {
        m_nMin = minimum;
        m_nMax = maximum;
        m_nPage = page;
        m_nPos = position;
        ++m_nInfoCalls;
    }
    int SetScrollPos(int position) override
    {
        const int old = m_nPos;
        m_nPos = position;
        return old;
    }
    int GetScrollPos() const override { return m_nPos; }
    void ShowScrollBar(bool show) override { m_bShown = show; }
    void MoveWindow(const Rect& rect) override { m_rect = rect; }

    int m_nMin = 0, m_nMax = 0, m_nPage = 0, m_nPos = 0;
    int m_nInfoCalls = 0;
    bool m_bShown = true;
    Rect m_rect{};
};

} // namespace platform
