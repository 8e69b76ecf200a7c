// Showing only a part of a cell window: a widget placed over a cell of a block that the grid has
// partly scrolled under its frozen rows or columns is masked to the part that lies in view.
#pragma once

#include "grid/engine/gx_grid_window.h"

class QWidget;

// Shows only the part of a child widget that lies in part (its parent's coordinates); a part that
// holds the widget's whole geometry shows all of it, an empty one nothing.
void GXShowWidgetPart(QWidget* widget, const GXRect& part);
