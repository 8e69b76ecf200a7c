/*
 * Keeps start, end and duration of a time selection consistent with each other and converts them
 * from and to sample indices. Init must run first, as it derives the limits and the times from the
 * axis and the indices the caller has set. The setters then clamp what was typed, the Edited
 * methods adjust the other two values, and Ok writes the indices back.
 */
#include "graph/selection_model.h"

#include <algorithm>

#include "values/axis.h"

CZRTime CSelectionModel::LowerEdge(std::int32_t index) const
{
    return m_pAxis ? CZRTime(m_pAxis->GetLowerEdge(index)) : CZRTime();
}

CZRTime CSelectionModel::UpperEdge(std::int32_t index) const
{
    return m_pAxis ? CZRTime(m_pAxis->GetUpperEdge(index)) : CZRTime();
}

std::int32_t CSelectionModel::IndexAt(double time) const
{
    // The caller's range may be given in reverse, but std::clamp needs ordered bounds. Without an
    // axis the lower index is returned.
    const std::int32_t lo = std::min(m_nRangeFirst, m_nRangeLast);
    const std::int32_t hi = std::max(m_nRangeFirst, m_nRangeLast);
    const std::int32_t i = m_pAxis ? m_pAxis->GetIndex(time) : lo;
    return std::clamp(i, lo, hi);
}

void CSelectionModel::Init()
{
    m_lower = LowerEdge(m_nRangeFirst);
    m_upper = UpperEdge(m_nRangeLast);
    m_start = LowerEdge(m_nSelFirst);
    m_end = UpperEdge(m_nSelLast);
    m_duration = m_end - m_start;
    m_bAll = (m_nSelFirst == m_nRangeFirst && m_nSelLast == m_nRangeLast) ? 1 : 0;
}

void CSelectionModel::SetStart(const CZRTime& t)
{
    // The inner max keeps the bounds ordered when the upper limit lies below the lower one; the
    // result is then the lower limit.
    m_start = std::clamp(t, m_lower, std::max(m_lower, m_upper));
}

void CSelectionModel::SetEnd(const CZRTime& t)
{
    m_end = std::clamp(t, m_lower, std::max(m_lower, m_upper));
}

void CSelectionModel::SetDuration(const CZRTimeSpan& d)
{
    const CZRTimeSpan longest = m_upper - m_lower;
    // In a range shorter than the minimum duration the minimum wins.
    m_duration = std::clamp(d, m_minDuration, std::max(m_minDuration, longest));
}

bool CSelectionModel::ReadDuration(const std::string& text)
{
    CZRTimeSpan d;
    // Parsed into a local, so text that fails leaves the duration as it was.
    if (!d.Parse(text.substr(0, 18)))
        return false;
    SetDuration(d);
    return true;
}

void CSelectionModel::DurationEdited()
{
    // The end is cut at the upper limit and the duration taken again from the result, so a
    // duration too long for this start shrinks.
    m_end = std::min(m_start + m_duration, m_upper);
    m_duration = m_end - m_start;
}

void CSelectionModel::EndEdited()
{
    if (m_end < m_lower)
        m_end = m_lower;
    // An end at or before the start moves the start instead of being refused, leaving the minimum
    // duration.
    if (m_end <= m_start)
        m_start = m_end - m_minDuration;
    m_duration = m_end - m_start;
}

void CSelectionModel::StartEdited()
{
    if (m_start > m_upper)
        m_start = m_upper;
    if (m_start >= m_end)
        m_end = m_start + m_minDuration;
    m_duration = m_end - m_start;
}

void CSelectionModel::AllClicked(bool checked)
{
    m_bAll = checked ? 1 : 0;
    if (m_bAll) {
        m_start = m_lower;
        m_end = m_upper;
    } else {
        // Goes back to the stored selection indices, which change only in Ok, so times typed
        // before are dropped.
        m_start = LowerEdge(m_nSelFirst);
        m_end = UpperEdge(m_nSelLast);
    }
    m_duration = m_end - m_start;
}

int CSelectionModel::Ok()
{
    if (m_start >= m_end)
        return kStartNotBeforeEnd;
    // 1 ms inside both edges: a sample's lower edge lies halfway between two samples, where the
    // nearest index could be the sample before.
    const CZRTime& first = m_bAll ? m_lower : m_start;
    const CZRTime& last = m_bAll ? m_upper : m_end;
    // With samples at whole seconds, a selection from 2.5 to 5.5 looks up 2.501 and 5.499 and
    // gives samples 3 and 5.
    m_nSelFirst = IndexAt(first.GetTimeDouble() + 0.001);
    m_nSelLast = IndexAt(last.GetTimeDouble() - 0.001);
    return 0;
}

std::string CSelectionModel::FormatDuration() const
{
    return m_duration.Format("", m_duration.GetMilliseconds() != 0 ? 3 : 0).substr(0, 20);
}
