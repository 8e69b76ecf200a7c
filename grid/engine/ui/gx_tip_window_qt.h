// The cell tips' window on Qt: a frameless top-level tool-tip window over the desktop that is never
// activated and takes no focus. Its owner paints it and hears its mouse moves, presses and characters.
#pragma once

#include <memory>

#include "grid/features/gx_cell_tips.h"

class QWidget;

std::unique_ptr<CGXTipWindow> GXCreateTipWindowQt(CGXTipWindowOwner* owner);
// The widget of a tip window made by GXCreateTipWindowQt (tests drive it).
QWidget* GXTipWidget(CGXTipWindow* window);
