/*
 * Works out where a drop button lies in an edit and tracks a click on it as a small state machine.
 * Layout stores the rectangle that drawing and hit tests use, so it must run again after a change
 * of bitmap, margins or side. Press starts the tracking, Move only changes the look, and Release
 * or Cancel ends it.
 */
#include "grid/controls/widgets/gx_drop_button.h"

void CGXBDropButton::SetBitmapSize(int width, int height)
{
    m_bitmapWidth = width > 0 ? width : 0;
    m_bitmapHeight = width > 0 && height > 0 ? height : 0;
    // An empty rectangle contains no point, so Press fails until Layout has placed the button
    // again.
    m_button = Rect{};
}

void CGXBDropButton::SetButtonMargins(unsigned short left, unsigned short right)
{
    m_leftMargin = left;
    m_rightMargin = right;
}

int CGXBDropButton::ButtonWidth() const
{
    // With the default margins of 1 and a bitmap 9 wide, the button takes 1 + 1 + 9 + 4 = 15
    // pixels.
    return HasButton() ? m_leftMargin + m_rightMargin + m_bitmapWidth + 4 : 0;
}

CGXBDropButton::Rect CGXBDropButton::Layout(const Rect& proposed)
{
    Rect client = proposed;
    if (!HasButton()) {
        m_button = Rect{};
        return client;
    }
    const int width = ButtonWidth();
    if (m_right) {
        client.right = proposed.right - width;
        m_button = Rect{client.right, proposed.top, proposed.right, proposed.bottom};
    } else {
        client.left = proposed.left + width;
        m_button = Rect{proposed.left, proposed.top, client.left, proposed.bottom};
    }
    return client;
}

void CGXBDropButton::BitmapOrigin(int& x, int& y) const
{
    const Rect inner{m_button.left + 2, m_button.top + 2, m_button.right - 2, m_button.bottom - 2};
    x = inner.left + m_leftMargin;
    y = inner.top + (inner.bottom - inner.top - m_bitmapHeight) / 2;
    if (m_pressed) {
        ++x;
        ++y;
    }
}

bool CGXBDropButton::Press(int x, int y)
{
    if (!HasButton() || m_pressed || !m_button.Contains(x, y))
        return false;
    m_pressed = m_tracking = true;
    return true;
}

bool CGXBDropButton::Move(int x, int y)
{
    if (!m_tracking)
        return false;
    const bool on = m_button.Contains(x, y);
    if (on == m_pressed)
        return false;
    m_pressed = on;
    return true;
}

bool CGXBDropButton::Release(int x, int y)
{
    if (!m_tracking)
        return false;
    m_tracking = false;
    m_pressed = false;
    return m_button.Contains(x, y);
}

void CGXBDropButton::Cancel()
{
    m_tracking = false;
    m_pressed = false;
}
