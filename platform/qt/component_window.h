// Controls created by class id in windows: the process's component host and the window of a control.
#pragma once

#include "platform/component.h"
#include "platform/component_registry.h"

#include <QString>
#include <string>

class QWidget;

namespace platform {

// The host that loads the modules of this process's controls.
ComponentHost& ProcessComponentHost();

// Creates the control of the class id (text in braces) through the process's host and its window
// as a child of parent at x, y with the given extent. The window keeps the control alive; *dispatch
// (when given) receives a reference for the caller. Null, with the reason in *error, when the class
// cannot be created or shows no window.
QWidget* CreateComponentControl(QWidget* parent, const QString& classId, int x, int y, int width, int height,
                                TComRef<IDispatch>* dispatch = nullptr, std::string* error = nullptr);

} // namespace platform
