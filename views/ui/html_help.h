// The program's help: HTML pages built into the program, copied to the user's data folder and shown
// in the desktop's browser.
#pragma once

#include <QUrl>
#include <functional>
#include <string>

// The framework's help calls: command 3 contents, 0x101 keyword search, 1 a context (data: its number;
// 999 the tutorial). False when the pages could not be written or shown.
bool OpenHelp(unsigned data, unsigned command);
// OpenHelp, with the reason of a failure (xdg-open's words) when there is one.
bool OpenHelpWithReason(unsigned data, unsigned command, std::string* why);
// OpenHelp, and when it fails a message that says so and names the folder of the pages.
void ShowHelp(unsigned data, unsigned command);
// The page a help call shows (a file URL below the data folder).
QUrl HelpUrl(unsigned data, unsigned command);
// Replaces the browser (tests); empty brings it back.
void SetHelpUrlOpener(std::function<bool(const QUrl&)> opener);
