// The edge of every command the user starts: what a command throws ends that command with one
// message, and the program goes on. Command routing (platform/command_target.h) runs every handler
// through it, and a window's WM_COMMAND too (platform/qt/window.cpp).
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/exceptions.h"

namespace platform {

// A file or folder the program refuses or cannot make, with a sentence for the user naming it and
// the reason; what() gives the sentence.
class FileRefusal : public FileException {
public:
    FileRefusal(Cause cause, long osError, std::string fileName, std::string sentence);
};

// What the user is told when a command ends with e: a FileRefusal's sentence, else the file and the
// system's reason, the memory message for a lack of memory, or empty for a cancel the user chose
// (nothing is said then).
std::string CommandFailureText(const std::exception& e);
// Tells the user once why a command ended with e.
void ReportCommandFailure(const std::exception& e);
// Runs handler and answers what it answers; what it throws is said once (ReportCommandFailure) and
// the command counts as handled.
bool RunAtCommandEdge(const std::function<bool()>& handler);

} // namespace platform
