// Adds many level distributions into one through a dense buffer of class counts.
#pragma once

#include <cstdint>
#include <vector>

#include "values/statistic.h"

class CStatisticAccumulator {
public:
    explicit CStatisticAccumulator(CStatistic& target) : m_target(target) {}

    // Adds one distribution; raises CStatistic::CStatNotCompatible (before changing anything) when the
    // class width or the logging interval differs from the first one added.
    void Add(const CStatistic& statistic);
    // Writes the buffer into the target's class counts and frees it.
    void Finish();

private:
    CStatistic& m_target;
    std::vector<std::uint32_t> m_buffer;
    bool m_started = false;
};

// Where the limits of target and source differ, keeps the range both have: target classes outside it
// go to the target's below or above count and leave the dense counts, the source's classes outside it
// go to the target's below or above count, the others are added at their place. The target's limits
// become those of the common range. The below, above and total counts of the source are not added.
void KeepCommonRange(CStatistic& target, std::vector<std::uint32_t>& dense, const CStatistic& source);
