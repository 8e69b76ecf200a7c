// The program's help: HTML pages built into the program, copied to the user's data folder and shown
// in the desktop's browser.
#pragma once

#include <QUrl>
#include <functional>
#include <string>

// The framework's help calls: command 3 contents, 0x101 keyword search, 1 a context (data: its number;
// 999 the tutorial). The pages are copied to the data folder and handed to the desktop's opener; when
// they cannot be written, or the opener fails (at once, or when its answer comes, which the window
// does not wait for), a message says so and names the page or its folder.
void ShowHelp(unsigned data, unsigned command);
// The page a help call shows (a file URL below the data folder).
QUrl HelpUrl(unsigned data, unsigned command);
// Replaces the browser (tests); empty brings it back.
void SetHelpUrlOpener(std::function<bool(const QUrl&)> opener);
