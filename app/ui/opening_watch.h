// The event loop's watch over runs of the desktop's opener (app/desktop_opening.h).
#pragma once

// Installs the watch for OpenWithShell: each run is followed from the event loop and its end handled
// there. A run still going after a minute has handed the file to an application that keeps it: its
// end is no longer waited for. It needs nothing but the event loop, and stays installed.
void InstallOpeningWatch();
