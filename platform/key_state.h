// Whether the shift and control keys are down, as the window side reports them. Headless code (graph
// mouse and keyboard handling) asks here; the window side sets the state from its key events and tests
// pin it.
#pragma once

namespace platform {

struct KeyState {
    bool shift = false;
    bool control = false;
};

// The process-wide state (set only on the user-interface thread).
inline KeyState& CurrentKeyState()
{
    static KeyState state;
    return state;
}

inline bool IsShiftDown()
{
    return CurrentKeyState().shift;
}
inline bool IsControlDown()
{
    return CurrentKeyState().control;
}

// The height of a dialog frame's border in pixels.
inline constexpr int kDialogFrameHeight = 3;

} // namespace platform
