/*
 * Converts a marker's sample indexes to start, end and duration texts, and edited texts back to
 * indexes. The owner sets the axis, the data range, the stored range and the marker type before
 * Init; the Check methods then handle one edited field each, and Ok takes over the final values. A
 * successful check stores the new index and calls ShowTimes, which rewrites all three texts, so
 * the times shown snap to sample edges.
 */
#include "views/marker_details_model.h"

#include "project/marker_map.h"
#include "values/axis.h"
#include "values/zr_time.h"
#include "views/marker_rows.h"

namespace {

std::string TimeText(const CZRTime& t)
{
    return t.Format("%x %X", t.GetMilliseconds() > 0 ? 3 : 0);
}

} // namespace

std::int32_t SampleHoldingTime(const CAxis& axis, double seconds)
{
    std::int32_t k = axis.GetIndex(seconds);
    const std::int32_t count = axis.GetCount();
    if (count <= 0)
        return -1;
    // An index outside the axis is pulled to the nearest end, so that the edge lookups below get a
    // valid sample.
    if (k < 0 || k >= count)
        k = k < 0 ? 0 : count - 1;
    // The axis gives the nearest sample; the one holding the time is at most a step away. A few steps
    // more cover stamps that are not in order without walking far.
    for (int steps = 0; steps < 4; ++steps) {
        // The interval is half open: with samples of 10 to 20 s and 20 to 30 s, the time 20 moves
        // on to the second, as the first one's upper edge is not above it.
        if (k > 0 && axis.GetLowerEdge(k) > seconds)
            --k;
        else if (k < count - 1 && axis.GetUpperEdge(k) <= seconds)
            ++k;
        else
            break;
    }
    return k;
}

std::int32_t CMarkerDetailsModel::IndexOfTime(double seconds) const
{
    return m_pAxis ? m_pAxis->GetIndex(seconds) : 0;
}

std::int32_t CMarkerDetailsModel::IndexOfEnd(double seconds) const
{
    // An end time is the upper edge of the last sample, which is also where the next one may
    // begin. One millisecond less keeps it in the range: if sample 4 covers 4 to 5 s, the end
    // 5.000 is looked up as 4.999 and gives 4.
    return m_pAxis ? SampleHoldingTime(*m_pAxis, seconds - 0.001) : 0;
}

void CMarkerDetailsModel::FillTypes(const CMarkerMap* map)
{
    m_typeNames.clear();
    m_typeOfEntry.clear();
    m_nSelectedEntry = -1;
    for (std::int32_t type = 3; type <= 13; ++type) {
        if (type == 13 && m_nMarkerType != 13)
            continue;
        const CMarkerList* list = map ? map->GetList(static_cast<MarkerID>(type)) : nullptr;
        const std::string name = list ? list->GetSettings().GetName() : DefaultMarkerName(type);
        if (type == m_nMarkerType)
            m_nSelectedEntry = static_cast<int>(m_typeNames.size());
        // Both vectors grow together, so that an entry's position leads to its type; Ok depends on
        // this.
        m_typeNames.push_back(name);
        m_typeOfEntry.push_back(type);
    }
}

void CMarkerDetailsModel::ShowTimes(std::int32_t first, std::int32_t last)
{
    if (!m_pAxis)
        return;
    const CZRTime start(m_pAxis->GetLowerEdge(first));
    // The end is the upper edge of the last sample, so a range of a single sample still lasts as
    // long as that sample.
    const CZRTime end(m_pAxis->GetUpperEdge(last));
    const CZRTimeSpan duration = end - start;
    m_strStart = TimeText(start);
    m_strEnd = TimeText(end);
    m_strDuration = duration.Format("", duration.GetMilliseconds() > 0 ? 3 : 0);
}

void CMarkerDetailsModel::Init(const CMarkerMap* map)
{
    FillTypes(map);
    ShowTimes(m_nStart, m_nEnd);
    m_bAll = (m_nDataFirst == m_nStart && m_nDataLast == m_nEnd) ? 1 : 0;
}

CMarkerDetailsModel::Outcome CMarkerDetailsModel::CheckStart()
{
    if (m_bReadOnly || !m_pAxis)
        return {};
    const CZRTime dataStart(m_pAxis->GetLowerEdge(m_nDataFirst));
    CZRTime start, end;
    if (!start.ParseDateTime(m_strStart))
        return {306, fieldStart, false};
    // A start before the data is moved to its beginning without a message, and one past the end
    // text is drawn back to it below.
    if (start < dataStart)
        start = dataStart;
    // When the other field cannot be read, the outcome carries no message and only sends the focus
    // there.
    if (!end.ParseDateTime(m_strEnd))
        return {0, fieldEnd, false};
    if (start >= end)
        start = end;
    m_nStart = IndexOfTime(start.GetTimeDouble());
    ShowTimes(m_nStart, m_nEnd);
    return {};
}

CMarkerDetailsModel::Outcome CMarkerDetailsModel::CheckEnd()
{
    if (m_bReadOnly || !m_pAxis)
        return {};
    const CZRTime dataEnd(m_pAxis->GetUpperEdge(m_nDataLast));
    CZRTime start, end;
    if (!end.ParseDateTime(m_strEnd))
        return {307, fieldEnd, false};
    if (end > dataEnd)
        end = dataEnd;
    if (!start.ParseDateTime(m_strStart))
        return {0, fieldStart, false};
    if (end <= start)
        end = start;
    m_nEnd = IndexOfEnd(end.GetTimeDouble());
    ShowTimes(m_nStart, m_nEnd);
    return {};
}

CMarkerDetailsModel::Outcome CMarkerDetailsModel::CheckDuration()
{
    if (m_bReadOnly || !m_pAxis)
        return {};
    CZRTime start, end;
    // Both time texts have to be readable, but their values are not used: the new end is counted
    // from the stored start index.
    if (!start.ParseDateTime(m_strStart))
        return {0, fieldStart, false};
    if (!end.ParseDateTime(m_strEnd))
        return {0, fieldEnd, false};
    CZRTimeSpan duration;
    if (!duration.Parse(m_strDuration))
        return {309, fieldDuration, false};
    const CZRTime dataEnd(m_pAxis->GetUpperEdge(m_nDataLast));
    // With a start edge at 10:00:00, a duration of 0:01:30 gives 10:01:30, and IndexOfEnd then
    // picks the sample holding 10:01:29.999.
    end = CZRTime(m_pAxis->GetLowerEdge(m_nStart)) + duration;
    if (end > dataEnd)
        end = dataEnd;
    m_nEnd = IndexOfEnd(end.GetTimeDouble());
    ShowTimes(m_nStart, m_nEnd);
    return {};
}

CMarkerDetailsModel::Outcome CMarkerDetailsModel::Ok()
{
    if (m_bReadOnly)
        return {};
    // Without a valid selection the marker type stays as it is.
    if (m_nSelectedEntry >= 0 && m_nSelectedEntry < static_cast<int>(m_typeOfEntry.size()))
        m_nMarkerType = m_typeOfEntry[static_cast<std::size_t>(m_nSelectedEntry)];
    CZRTime start, end;
    if (!start.ParseDateTime(m_strStart))
        return {0, fieldStart, false};
    if (!end.ParseDateTime(m_strEnd))
        return {0, fieldEnd, false};
    // Unlike the checks, which adjust such a range, this refuses it with a message and leaves the
    // indexes unchanged.
    if (start >= end)
        return {305, fieldNone, false};
    m_nStart = IndexOfTime(start.GetTimeDouble());
    m_nEnd = IndexOfEnd(end.GetTimeDouble());
    return {};
}

void CMarkerDetailsModel::OnAll()
{
    // Only the texts change here; the stored indexes follow when Ok reads the texts.
    if (m_bAll)
        ShowTimes(m_nDataFirst, m_nDataLast);
    else
        ShowTimes(m_nStart, m_nEnd);
}
