/*
 * Keeps a single process-wide maker in a function-local static, empty until one is installed, and
 * sends each request to it or to the prompts.
 */
#include "platform/status_progress.h"

#include <utility>

namespace platform {

namespace {

StatusProgressMaker& Maker()
{
    static StatusProgressMaker maker;
    return maker;
}

} // namespace

void SetStatusProgressMaker(StatusProgressMaker maker)
{
    Maker() = std::move(maker);
}

std::unique_ptr<Progress> BeginStatusProgress(const std::string& caption)
{
    if (Maker())
        return Maker()(caption);
    return CurrentPrompts().BeginProgress(caption, false);
}

} // namespace platform
