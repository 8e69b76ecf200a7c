/*
 * Changes the caller's result list in place: Add merges ranges in, while Intersect and Complement
 * take a copy cut to the span, empty the result and rebuild it from that copy.
 */
#include "project/marker_calculate.h"

#include <algorithm>

#include "project/marker_list.h"

void CMarkerCalculate::Add(const CMarkerList& list)
{
    if (&list == &m_result)
        return;
    for (const auto& r : list)
        m_result.Insert(r);
}

void CMarkerCalculate::Intersect(const CMarkerList& list)
{
    if (&list == &m_result)
        return;
    auto work = CMarkerList::CopyRange(m_result, m_nSpanStart, m_nSpanEnd, false);
    m_result.DeleteAll();
    for (const auto& p : *work) {
        for (const auto& q : list) {
            if (q.start <= p.end && q.end >= p.start)
                m_result.Insert(CRange(std::max(p.start, q.start), std::min(p.end, q.end),
                                       p.GetName() + " " + q.GetName()));
            // The list ascends, so once q runs past p the ranges after it start beyond p too.
            if (q.end > p.end)
                break;
        }
    }
}

void CMarkerCalculate::Complement()
{
    auto work = CMarkerList::CopyRange(m_result, m_nSpanStart, m_nSpanEnd, false);
    m_result.DeleteAll();
    // With span 0..9 and ranges 2..3 and 6..7, d goes 0, 4, 8 and the gaps are 0..1, 4..5 and
    // 8..9. It has 64 bits so that it can step past the highest index.
    std::int64_t d = m_nSpanStart;
    for (const auto& p : *work) {
        // Pieces that share a boundary index (lists that keep touching ranges apart) leave no gap.
        if (p.start > d)
            m_result.Insert(CRange(static_cast<std::int32_t>(d), p.start - 1));
        d = std::max<std::int64_t>(d, std::int64_t(p.end) + 1);
    }
    if (m_nSpanEnd >= d)
        m_result.Insert(CRange(static_cast<std::int32_t>(d), m_nSpanEnd));
}
