// A caption and a progress bar in the main window's status bar, for the life of a long read such as
// the conversion of a logged file. The window layer installs the maker at start-up; without one the
// prompts' progress display stands in (the command-line tools and the tests without a main window).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/prompts.h"

namespace platform {

using StatusProgressMaker = std::function<std::unique_ptr<Progress>(const std::string& caption)>;

// Installs (or, with an empty maker, removes) the status-bar form.
void SetStatusProgressMaker(StatusProgressMaker maker);
// The status-bar progress captioned so; it cannot be cancelled.
std::unique_ptr<Progress> BeginStatusProgress(const std::string& caption);

} // namespace platform
