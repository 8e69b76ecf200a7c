// The rows of the marker list: one row per marked range of the user types 3 to 13 that meets the
// measurement's index range, with its texts, and the list's text for the clipboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAxis;
class CMarkerMap;
class CRange;

// The text of a function kind; the correction kinds 3, 7, 8 and 9 add a blank and the adjustment.
std::string MarkerFunctionText(std::int32_t kind, double adjustment);
// The string id of a function kind's name (331 "Exclude", 373 "No function", ...), 0 for kind 6 and
// kinds that have none.
unsigned MarkerFunctionStringId(std::int32_t kind);
// The name of a type without a list: "Marker 1" to "Marker 10" for 3 to 12, "Sound" for 13, else "".
std::string DefaultMarkerName(std::int32_t type);

struct CMarkerColumn {
    std::string title;
    int width = 0;
};

// The list's columns: start time, duration, name, the remarks (only when not read-only), attached
// file and function.
std::vector<CMarkerColumn> MarkerColumns(bool readOnly, const std::string& remarksTitle);

struct CMarkerRow {
    std::int32_t type = 0;
    // Position of the range in its list, counted over every range of the list.
    std::int64_t position = 0;
    // type x 1,000,000 + position.
    std::int64_t itemValue = 0;
    // The start time's date and time parts; the start cell is both, a blank between them.
    std::string startDate, startTime;
    std::vector<std::string> cells;
};

// Appends the rows of the map's types 3 to 13 whose ranges have their first or last index within
// first..last, clipped to it, in order of type and position. Cells follow MarkerColumns(readOnly).
void BuildMarkerRows(const CMarkerMap& map, const CAxis& axis, std::int32_t first, std::int32_t last,
                     bool readOnly, std::vector<CMarkerRow>& rows);

// The row that shows a range of the map equal in bounds to `range`; -1 when none does.
int FindMarkerRow(const std::vector<CMarkerRow>& rows, const CMarkerMap& map, const CRange& range);

// The list as text: a header line with one field per column (the start time takes two: date and
// time), then one line per row with a field for every column, empty or not; fields are separated by
// tabs, lines end with CR LF.
std::string MarkerListText(const std::vector<CMarkerColumn>& columns, const std::vector<CMarkerRow>& rows);
