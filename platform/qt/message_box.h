// Message boxes and questions on Qt: the buttons and icon of the style flags, the answer as IDOK,
// IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY or IDIGNORE. Tests install a handler in place of the window.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform {

using MessageBoxHandler =
    std::function<int(const std::string& text, unsigned type, const std::string& caption)>;

// Shows the box over the active window (caption: the application's title when empty).
int AppMessageBox(const std::string& text, unsigned type = 0, const std::string& caption = {});
// The same with the text of a string resource.
int AppMessageBox(unsigned stringId, unsigned type = 0);
// Replaces the window by a handler (tests); an empty handler brings the window back. Answers the old one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace platform
