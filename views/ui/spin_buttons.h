// A pair of arrow buttons beside an edit, in place of an up-down control: the up arrow reports +1, the
// down arrow -1 (auto-repeating), named "up" and "down".
#pragma once

#include <functional>

class QWidget;

// Made as a child of parent with the object name "ctrl<id>", placed right of the edit when given.
QWidget* MakeSpinButtons(QWidget* parent, int id, QWidget* edit, std::function<void(int delta)> moved);
