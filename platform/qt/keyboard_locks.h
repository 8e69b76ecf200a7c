// The keyboard's lock indicators (Caps Lock, Num Lock, Scroll Lock) as the window system shows them.
#pragma once

#include <optional>

namespace platform {

struct LockStates {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// Whether each lock is on, read from the keyboard's indicator lights; none where the window system
// does not tell them (only X11 does: not Wayland, not the offscreen platform).
std::optional<LockStates> KeyboardLockStates();

} // namespace platform
