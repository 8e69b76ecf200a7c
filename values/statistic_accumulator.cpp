/*
 * Sums level distributions class by class in a dense buffer while the target carries the limits
 * and the below, above and total counts. The first non-empty distribution is copied whole; each
 * later one either has equal limits and is added index by index, or goes through KeepCommonRange,
 * which narrows target and buffer to the shared range. Counts cut off on the way move to the below
 * or above count. The target's class counts match the buffer only after Finish, so call that after
 * the last Add.
 */
#include "values/statistic_accumulator.h"

#include <algorithm>
#include <cmath>

#include "values/level_math.h"

namespace {

// Rounds half away from zero; distances beyond any class range are held at +-1e9 classes first.
std::int32_t RoundClasses(double x)
{
    // The clamp comes first because 1e9 still fits a 32-bit integer, while a larger distance might
    // not.
    return RoundToInteger(std::clamp(x, -1e9, 1e9));
}

} // namespace

void KeepCommonRange(CStatistic& target, std::vector<std::uint32_t>& dense, const CStatistic& source)
{
    // A class width of 5 gives 10 / 5 = 2 classes per dB, the factor that turns limit differences
    // into index distances.
    const std::int32_t classesPerDb = RoundToInteger(10.0 / target.m_classWidth);
    const std::int64_t targetCount = static_cast<std::int64_t>(dense.size());
    const std::int32_t sourceCount = source.GetClassCount();

    std::int64_t frontDrop = 0, backDrop = 0, shift = 0;
    std::int32_t sourceFirst = 0, sourceEnd = sourceCount;
    if (source.m_lowerLimit > target.m_lowerLimit) {
        double x = (source.m_lowerLimit - target.m_lowerLimit) * classesPerDb;
        // Rounding up drops a target class that the new lower limit cuts through. With 2 classes
        // per dB and lower limits 30 (target) and 40 (source), x is 20: twenty classes leave the
        // front, shift is 20, and source class 0 lands at 0 + 20 - 20 = 0.
        frontDrop =
            std::min<std::int64_t>(targetCount, static_cast<std::int64_t>(std::ceil(std::min(x, 1e9))));
        shift = RoundClasses(x);
    } else if (source.m_lowerLimit < target.m_lowerLimit) {
        std::int32_t m = RoundClasses((target.m_lowerLimit - source.m_lowerLimit) * classesPerDb);
        for (std::int32_t i = 0; i < std::min(m, sourceCount); ++i)
            target.m_below =
                WrapAddCount(target.m_below, static_cast<std::int32_t>(source.GetClassCountAt(i)));
        // These classes are already counted below, so the main loop starts after them; with m =
        // 20, source class 20 lands at 20 - 20 = 0.
        sourceFirst = std::min(m, sourceCount);
        shift = -m;
    }
    if (source.m_upperLimit > target.m_upperLimit) {
        std::int32_t r = RoundClasses((source.m_upperLimit - target.m_upperLimit) * classesPerDb);
        // Never less than sourceFirst, so that no source class is counted both below and above.
        sourceEnd = std::max(sourceFirst, sourceCount - r);
        for (std::int32_t i = sourceEnd; i < sourceCount; ++i)
            target.m_above =
                WrapAddCount(target.m_above, static_cast<std::int32_t>(source.GetClassCountAt(i)));
    } else if (source.m_upperLimit < target.m_upperLimit) {
        backDrop = RoundClasses((target.m_upperLimit - source.m_upperLimit) * classesPerDb);
        // Limited to what the front cut left, so the two cuts cannot overlap and the iterators for
        // kept stay in order.
        backDrop = std::clamp<std::int64_t>(backDrop, 0, targetCount - frontDrop);
    }

    for (std::int64_t i = 0; i < frontDrop; ++i)
        target.m_below = WrapAddCount(target.m_below, static_cast<std::int32_t>(dense[i]));
    for (std::int64_t i = targetCount - backDrop; i < targetCount; ++i)
        target.m_above = WrapAddCount(target.m_above, static_cast<std::int32_t>(dense[i]));
    std::vector<std::uint32_t> kept(dense.begin() + frontDrop, dense.begin() + (targetCount - backDrop));

    for (std::int32_t i = sourceFirst; i < sourceEnd; ++i) {
        std::uint32_t count = source.GetClassCountAt(i);
        if (count == 0)
            continue;
        // The index can be negative when x is not whole: x = 2.4 gives frontDrop 3 but shift 2, so
        // source class 0 comes to -1 and counts below.
        std::int64_t j = i + shift - frontDrop;
        if (j < 0)
            target.m_below = WrapAddCount(target.m_below, static_cast<std::int32_t>(count));
        else if (j >= static_cast<std::int64_t>(kept.size()))
            target.m_above = WrapAddCount(target.m_above, static_cast<std::int32_t>(count));
        else
            kept[j] += count;
    }
    // The limits change only now because all distances above were measured from the old ones; the
    // class limit read next needs the new ones.
    if (source.m_lowerLimit > target.m_lowerLimit)
        target.m_lowerLimit = source.m_lowerLimit;
    if (source.m_upperLimit < target.m_upperLimit)
        target.m_upperLimit = source.m_upperLimit;
    // Where the limits are not a whole number of classes per dB apart (classes wider than 1 dB), the
    // window kept can reach past the new classes; what lies beyond them counts above the range, so
    // that the result holds only classes it has (and reads back after a save).
    const std::size_t classes = static_cast<std::size_t>(std::max(target.GetClassIndexLimit(), 0));
    for (std::size_t i = classes; i < kept.size(); ++i)
        target.m_above = WrapAddCount(target.m_above, static_cast<std::int32_t>(kept[i]));
    if (kept.size() > classes)
        kept.resize(classes);
    dense = std::move(kept);
}

void CStatisticAccumulator::Add(const CStatistic& s)
{
    // An empty distribution adds nothing, not even its total, and does not count as the first one,
    // so its class width is not compared either.
    if (s.GetClassCount() <= 0) {
        m_target.DropPercentages();
        return;
    }
    if (!m_started) {
        // The copy brings limits, class width and the outer counts along, so this path returns
        // before the additions at the end.
        m_target = s;
        m_buffer.assign(static_cast<std::size_t>(s.GetClassCount()), 0u);
        for (std::size_t i = 0; i < m_buffer.size(); ++i)
            m_buffer[i] = s.GetClassCountAt(static_cast<std::int32_t>(i));
        m_started = true;
        return;
    }
    if (s.m_classWidth != m_target.m_classWidth || s.m_loggingInterval != m_target.m_loggingInterval)
        throw CStatistic::CStatNotCompatible();
    if (s.m_lowerLimit == m_target.m_lowerLimit && s.m_upperLimit == m_target.m_upperLimit) {
        // The stored block, from its first index on: the part inside the buffer is added in one run,
        // the classes before or past it count above the range (a sum of 32-bit counts that wraps, so
        // their order does not matter).
        const CSparseArray& counts = s.GetCounts();
        const std::vector<std::uint32_t>& block = counts.GetBlock();
        const std::int64_t first = counts.GetFirst();
        const std::int64_t size = static_cast<std::int64_t>(block.size());
        // Counts the leading block entries with a negative class index: first = -2 and size = 5
        // give from = 2, and entry 2 goes to buffer index 0.
        const std::int64_t from = std::clamp<std::int64_t>(-first, 0, size);
        // The end of the part that fits: with 100 buffer classes, first = 98 and size = 5, to is 2
        // and the last three entries count above.
        const std::int64_t to =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(m_buffer.size()) - first, from, size);
        std::uint32_t outside = 0;
        for (std::int64_t k = 0; k < from; ++k)
            outside += block[static_cast<std::size_t>(k)];
        for (std::int64_t k = from; k < to; ++k)
            m_buffer[static_cast<std::size_t>(first + k)] += block[static_cast<std::size_t>(k)];
        for (std::int64_t k = to; k < size; ++k)
            outside += block[static_cast<std::size_t>(k)];
        if (from > 0 || to < size)
            m_target.m_above = WrapAddCount(m_target.m_above, static_cast<std::int32_t>(outside));
    } else {
        KeepCommonRange(m_target, m_buffer, s);
    }
    // Both branches above leave out the source's own outer counts and total, so they are added
    // here once for either.
    m_target.m_below = WrapAddCount(m_target.m_below, s.m_below);
    m_target.m_above = WrapAddCount(m_target.m_above, s.m_above);
    m_target.m_total = WrapAddCount(m_target.m_total, s.m_total);
    m_target.DropPercentages();
}

void CStatisticAccumulator::Finish()
{
    // If nothing was added, the target receives an empty set of counts. m_started stays set, so an
    // accumulator is meant for one run.
    CSparseArray counts;
    for (std::size_t i = 0; i < m_buffer.size(); ++i)
        counts.SetAt(static_cast<std::int32_t>(i), m_buffer[i]);
    m_target.SetCounts(counts);
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}
