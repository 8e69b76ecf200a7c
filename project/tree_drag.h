// The parts of dragging a node in the tree window that need no window: the scroll zone of a point,
// the scroll clock and the drag cursor chosen from a drop effect.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Scroll zones of a client point: the strips are tested left, top, right, bottom, so a corner
// belongs to the left or the top strip.
inline constexpr int kDragZoneLeft = 1, kDragZoneTop = 2, kDragZoneRight = 4, kDragZoneBottom = 8,
                     kDragZoneInside = 16, kDragZoneOutside = 32;
// The strip width in pixels, the delay before the first scroll and the interval between scrolls (ms).
inline constexpr int kDragScrollInset = 11;
inline constexpr int kDragScrollDelay = 50;
inline constexpr int kDragScrollInterval = 50;

int DragScrollZone(int x, int y, int width, int height, int inset = kDragScrollInset);

// The strip width and the two times of a drag, read from the section "windows" of the system's
// initialisation file: "DragScrollInset", "DragScrollDelay" and "DragScrollInterval". A key that is
// missing (or no reader) gives the default; a value is read as a whole number as far as it has
// digits (none or a sign give 0).
struct CDragScrollSettings {
    int inset = kDragScrollInset;
    int delay = kDragScrollDelay;
    int interval = kDragScrollInterval;
};
// The text of a key of that section, none when the key is missing; the application installs it.
using DragScrollSettingReader = std::function<std::optional<std::string>(const char* key)>;
void SetDragScrollSettingReader(DragScrollSettingReader reader);
CDragScrollSettings ReadDragScrollSettings();

// When to scroll: inside an edge strip once more than the delay has passed since the cursor entered
// the strips, then each time more than the interval has passed since the last scroll. Moving from
// one strip straight into another keeps the clock; any zone that is no strip restarts it.
class CDragScrollClock {
public:
    CDragScrollClock() = default;
    explicit CDragScrollClock(const CDragScrollSettings& settings)
        : m_delay(settings.delay), m_interval(settings.interval)
    {
    }
    // The strip to scroll by one line now (kDragZoneLeft ... kDragZoneBottom), or 0.
    int Tick(int zone, std::int64_t nowMs);

private:
    int m_delay = kDragScrollDelay;
    int m_interval = kDragScrollInterval;
    int m_zone = 0;
    std::int64_t m_entered = 0;
    std::int64_t m_lastScroll = 0;
    bool m_scrolled = false;
};

// The drag cursor image of an effect: 0 with move, else 1 with copy, else 2 with link, else 3 (no drop).
int DragCursorIndex(std::uint32_t effect);
