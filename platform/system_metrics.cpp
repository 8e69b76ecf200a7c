/*
 * Serves the metrics from one process-wide table that is filled with the classic values on first
 * use. Reads and changes check the index first, and a reset overwrites every change with a freshly
 * built classic set.
 */
#include "platform/system_metrics.h"

#include <array>

namespace platform {
namespace {

std::array<int, kSystemMetricCount> Classic()
{
    // Zeroes all entries, so an index inside the table that gets no value below reads as 0, like
    // one outside it.
    std::array<int, kSystemMetricCount> t{};
    t[SM_CXSCREEN] = 1280;
    t[SM_CYSCREEN] = 1024;
    // The work area of a full-screen window: the screen less a caption.
    t[SM_CXFULLSCREEN] = 1280;
    // The 18 is the SM_CYCAPTION value below, giving 1006; change both together.
    t[SM_CYFULLSCREEN] = 1024 - 18;
    t[SM_CXVSCROLL] = 16;
    t[SM_CYHSCROLL] = 16;
    t[SM_CYVSCROLL] = 16;
    t[SM_CXHSCROLL] = 16;
    t[SM_CYCAPTION] = 18;
    t[SM_CXBORDER] = 1;
    t[SM_CYBORDER] = 1;
    t[SM_CXDLGFRAME] = 3;
    t[SM_CYDLGFRAME] = 3;
    t[SM_CXFRAME] = 4;
    t[SM_CYFRAME] = 4;
    t[SM_CXDOUBLECLK] = 4;
    t[SM_CYDOUBLECLK] = 4;
    t[SM_DBCSENABLED] = 0;
    t[SM_CXDRAG] = 4;
    t[SM_CYDRAG] = 4;
    return t;
}

std::array<int, kSystemMetricCount>& Table()
{
    static std::array<int, kSystemMetricCount> table = Classic();
    return table;
}

} // namespace

int GetSystemMetrics(int index)
{
    return index >= 0 && index < kSystemMetricCount ? Table()[static_cast<std::size_t>(index)] : 0;
}

void SetSystemMetric(int index, int value)
{
    if (index >= 0 && index < kSystemMetricCount)
        Table()[static_cast<std::size_t>(index)] = value;
}

void ResetSystemMetrics()
{
    Table() = Classic();
}

} // namespace platform
