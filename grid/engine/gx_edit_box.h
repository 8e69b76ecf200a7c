// The in-place edit box interface lives with the window interface.
#pragma once

#include "grid/engine/gx_grid_window.h"
