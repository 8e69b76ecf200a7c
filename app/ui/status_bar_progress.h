// The status-bar progress of the core code (platform/status_progress.h) in the main window.
#pragma once

#include <memory>
#include <string>

#include "platform/prompts.h"

// A CZRProgressCtrl over the whole first pane of the status bar, as a progress display. It pumps no
// messages and cannot be cancelled.
std::unique_ptr<platform::Progress> MakeStatusProgress(const std::string& caption);
// Installs MakeStatusProgress as the core code's status-bar progress.
void InstallStatusProgress();
