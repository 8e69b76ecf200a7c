#include "project/tree_drag.h"

int DragScrollZone(int x, int y, int width, int height, int inset)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return kDragZoneOutside;
    if (x < inset)
        return kDragZoneLeft;
    if (y < inset)
        return kDragZoneTop;
    if (x >= width - inset)
        return kDragZoneRight;
    if (y >= height - inset)
        return kDragZoneBottom;
    return kDragZoneInside;
}

int CDragScrollClock::Tick(int zone, std::int64_t nowMs)
{
    const bool edge =
        zone == kDragZoneLeft || zone == kDragZoneTop || zone == kDragZoneRight || zone == kDragZoneBottom;
    if (!edge) {
        m_zone = 0;
        return 0;
    }
    if (zone != m_zone) {
        m_zone = zone;
        m_entered = nowMs;
        m_scrolled = false;
        return 0;
    }
    const bool due =
        m_scrolled ? nowMs - m_lastScroll > kDragScrollInterval : nowMs - m_entered > kDragScrollDelay;
    if (!due)
        return 0;
    m_scrolled = true;
    m_lastScroll = nowMs;
    return zone;
}

int DragCursorIndex(std::uint32_t effect)
{
    if (effect & 2)
        return 0;
    if (effect & 1)
        return 1;
    if (effect & 4)
        return 2;
    return 3;
}
