// What the marker details dialog checks and converts, without a window: the type entries, the time
// texts of a range, the checks as a time field is left and at OK, and time-to-index conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAxis;
class CMarkerMap;

// The sample whose interval [lower edge, upper edge) holds the time, within 0 .. count - 1 (-1 for an
// axis without points).
std::int32_t SampleHoldingTime(const CAxis& axis, double seconds);

class CMarkerDetailsModel {
public:
    enum Field { fieldNone, fieldStart, fieldEnd, fieldDuration };
    // What a check asks of the window: a message to show (0: none) and a field to focus.
    struct Outcome {
        unsigned message = 0;
        Field focus = fieldNone;
        bool ok = true;
    };

    // The types 3 to 12 (13 only when the marker type is 13) with their names; the entry of the
    // marker type becomes the selected one.
    void FillTypes(const CMarkerMap* map);
    // Start, end and duration texts of the range first..last.
    void ShowTimes(std::int32_t first, std::int32_t last);
    // Opening: types, times, and the all flag when the range covers the data.
    void Init(const CMarkerMap* map);

    Outcome CheckStart();
    Outcome CheckEnd();
    Outcome CheckDuration();
    // OK: the type of the selected entry; start and end indexes from the texts.
    Outcome Ok();
    // "&All" changed: the texts of the data range or of the stored range.
    void OnAll();

    // The nearest sample of a time, and the sample holding the last millisecond before an end time.
    std::int32_t IndexOfTime(double seconds) const;
    std::int32_t IndexOfEnd(double seconds) const;

    const CAxis* m_pAxis = nullptr;
    int m_bReadOnly = 1;
    std::int32_t m_nDataFirst = 0, m_nDataLast = 0;
    std::int32_t m_nStart = 0, m_nEnd = 0;
    std::int32_t m_nMarkerType = 3;
    int m_bAll = 0;
    std::string m_strStart, m_strEnd, m_strDuration;
    std::vector<std::string> m_typeNames;
    std::vector<std::int32_t> m_typeOfEntry;
    int m_nSelectedEntry = -1;
};
