// Runs a serial routine on a worker thread while the window thread stays responsive (wait cursor).
// Prompts the routine asks for are shown by the window thread; the routine waits for the answer.
// While the routine runs, the windows that were open when it began take no input from the user: only
// the windows it opens (its progress box with Cancel, its questions) do.
#pragma once

#include <functional>
#include <memory>

void RunTransferWork(const std::function<void()>& work);
// The same without the wait cursor throughout: the routine shows it where it waits.
void RunTransferWorkWithoutWaitCursor(const std::function<void()>& work);
// Runs a function on the window thread and waits for it (at once when already there).
void RunOnWindowThread(const std::function<void()>& function);

// While alive, the windows open when it was made take no input from the user: no clicks, keys,
// wheel turns, shortcuts or closing by the window's close button. Windows opened later do.
class WorkInputBlock {
public:
    WorkInputBlock();
    ~WorkInputBlock();
    WorkInputBlock(const WorkInputBlock&) = delete;
    WorkInputBlock& operator=(const WorkInputBlock&) = delete;

private:
    class Filter;
    std::unique_ptr<Filter> m_filter;
};
