// Runs a serial routine on a worker thread while the window thread stays responsive (wait cursor).
// Prompts the routine asks for are shown by the window thread; the routine waits for the answer.
#pragma once

#include <functional>

void RunTransferWork(const std::function<void()>& work);
// Runs a function on the window thread and waits for it (at once when already there).
void RunOnWindowThread(const std::function<void()>& function);
