/*
 * Turns a point into a scroll zone, zones and times into the moments to scroll, and a drop effect
 * into a cursor number. The result of DragScrollZone is the zone that Tick expects. The settings
 * reader is shared by the whole program and has to be installed before ReadDragScrollSettings
 * runs; settings already read do not follow a later reader.
 */
#include "project/tree_drag.h"

#include <utility>

namespace {

DragScrollSettingReader& SettingReader()
{
    static DragScrollSettingReader reader;
    return reader;
}

// The number a settings text starts with, as the system's profile reader gives it: blanks skipped,
// then decimal digits (at most 99,999,999); no digits give 0.
int ProfileNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // Once eight digits are in, a further one sets the ceiling: "123456789" reaches 12,345,678 and
    // then becomes 99,999,999.
    int value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value < 10'000'000)
            value = value * 10 + (text[i] - '0');
        else
            value = 99'999'999;
    return value;
}

int ReadSetting(const char* key, int def)
{
    const DragScrollSettingReader& reader = SettingReader();
    if (!reader)
        return def;
    std::optional<std::string> text = reader(key);
    return text ? ProfileNumber(*text) : def;
}

} // namespace

void SetDragScrollSettingReader(DragScrollSettingReader reader)
{
    SettingReader() = std::move(reader);
}

CDragScrollSettings ReadDragScrollSettings()
{
    CDragScrollSettings settings;
    settings.delay = ReadSetting("DragScrollDelay", kDragScrollDelay);
    settings.interval = ReadSetting("DragScrollInterval", kDragScrollInterval);
    settings.inset = ReadSetting("DragScrollInset", kDragScrollInset);
    return settings;
}

// With a width of 100 and an inset of 11, x = 88 is still inside, 89 lies in the right strip and
// 100 is outside.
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

// With both times at 50, a cursor that enters at 1000 gets 0 at 1050, scrolls at 1051 and scrolls
// again at 1102 at the earliest.
int CDragScrollClock::Tick(int zone, std::int64_t nowMs)
{
    const bool edge =
        zone == kDragZoneLeft || zone == kDragZoneTop || zone == kDragZoneRight || zone == kDragZoneBottom;
    if (!edge) {
        m_zone = 0;
        return 0;
    }
    // The clock runs from entering the strips: moving straight on into another strip keeps it.
    if (m_zone == 0) {
        m_zone = zone;
        m_entered = nowMs;
        m_scrolled = false;
        return 0;
    }
    m_zone = zone;
    const bool due = m_scrolled ? nowMs - m_lastScroll > m_interval : nowMs - m_entered > m_delay;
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
