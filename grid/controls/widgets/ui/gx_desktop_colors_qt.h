// The desktop's colours and scroll-bar size as the window system gives them. The system colour
// table and metrics start from the classic scheme; once the application's palette changes, the
// colour table takes the new palette's colours, and once the style's scroll-bar extent changes,
// the scroll-bar metrics take it. Windows that keep colour caches read the table after the change.
#pragma once

class QPalette;

// Fills the system colour table from a palette (window, text, button, shadow, highlight, ...).
void GXSysColorsFromPalette(const QPalette& palette);

// Installs, once per application, the filter that keeps the table and the metrics in step with
// the palette and the style. It sees a change before any window handles it.
void GXWatchDesktopSettings();
