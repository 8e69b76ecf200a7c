// What the "Selection" dialog keeps consistent while the user types a time range: start, duration and
// end (or "All" for the whole range), converted from and to sample indices through a time axis. The
// dialog window shows and reads the fields; everything else happens here.
#pragma once

#include <cstdint>

#include "values/zr_time.h"
#include "values/zr_time_span.h"

class CAxis;

class CSelectionModel {
public:
    // Message ids.
    static constexpr int kStartNotBeforeEnd = 305;
    static constexpr int kInvalidTimeFormat = 1298;

    // The caller's time axis and sample indices (the last two become the result after OK).
    const CAxis* m_pAxis = nullptr;
    std::int32_t m_nRangeFirst = 0, m_nRangeLast = 0;
    std::int32_t m_nSelFirst = 0, m_nSelLast = 0;

    std::int32_t m_bAll = 0;
    CZRTime m_end, m_start;
    CZRTimeSpan m_duration;
    CZRTime m_lower, m_upper;
    CZRTimeSpan m_minDuration{0, 10};

    // Limits from the range, start and end from the selection, "All" when both are equal.
    void Init();
    // Clamped into [lower, upper] as read from the fields.
    void SetStart(const CZRTime& t);
    void SetEnd(const CZRTime& t);
    // Clamped into [minimum duration, upper - lower].
    void SetDuration(const CZRTimeSpan& d);
    // A typed duration (its first 18 characters); false when it does not parse.
    bool ReadDuration(const std::string& text);
    // The adjustments after an edit loses the focus.
    void DurationEdited();
    void EndEdited();
    void StartEdited();
    // "All" checked or cleared: start and end become the edges of the range or of the selection.
    void AllClicked(bool checked);
    // OK: 0 with the selection's indices set, or kStartNotBeforeEnd.
    int Ok();

    // The duration as shown: 3 decimals of seconds when it has milliseconds.
    std::string FormatDuration() const;

private:
    CZRTime LowerEdge(std::int32_t index) const;
    CZRTime UpperEdge(std::int32_t index) const;
    // The index nearest the time, kept in the caller's range.
    std::int32_t IndexAt(double time) const;
};
