// Keys the user typed ahead that are still on their way to the application.
#pragma once

namespace platform {

// Drops every key press and release typed so far that has not been delivered yet: those the
// window system holds for Qt and those Qt took from the window system but has not sent. Other
// input (mouse, wheel, touch) stays queued and is neither delivered nor lost.
void DiscardTypedAheadKeys();

} // namespace platform
