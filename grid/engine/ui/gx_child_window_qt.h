// A plain child window of the grid window on Qt: a frameless child widget that takes no focus and no
// mouse input, painted by its owner through a drawing context.
#pragma once

#include <memory>

#include "grid/engine/gx_grid_window.h"

class QWidget;

std::unique_ptr<CGXChildWindow> GXCreateChildWindowQt(QWidget* parent, CGXChildWindowOwner* owner,
                                                      const GXRect& rect);
