/*
 * Builds the texts of the marker list, finds the row of a given range and writes the list out as
 * tab-separated text. BuildMarkerRows walks the map's lists by type and position, and
 * FindMarkerRow uses this order to step through each list without starting over for every row.
 * MarkerColumns and BuildMarkerRows have to be called with the same readOnly value, because
 * MarkerListText pairs titles and cells by position alone.
 */
#include "views/marker_rows.h"

#include <algorithm>

#include "app/utilities.h"
#include "project/marker_map.h"
#include "values/axis.h"
#include "values/db_value.h"
#include "values/zr_time.h"

namespace {

std::string Trimmed(const std::string& text)
{
    // Strips blanks only, not tabs. Once a non-blank character is found, the search from the back
    // finds one as well, so the length is at least 1.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

unsigned MarkerFunctionStringId(std::int32_t kind)
{
    switch (kind) {
    case 0:
        return 331;
    case 1:
        return 373;
    case 2:
        return 374;
    case 3:
        return 375;
    case 4:
        return 377;
    case 5:
        return 378;
    case 7:
        return 383;
    case 8:
        return 396;
    case 9:
        return 397;
    case 10:
        return 395;
    default:
        return 0;
    }
}

std::string MarkerFunctionText(std::int32_t kind, double adjustment)
{
    const unsigned id = MarkerFunctionStringId(kind);
    // Kinds without a string id start from an empty text, and no string is loaded for them.
    std::string text = id ? LoadResourceString(id) : std::string();
    if (kind == 3 || kind == 7 || kind == 8 || kind == 9)
        text += " " + CdBValue(adjustment).Format(true);
    return text;
}

std::string DefaultMarkerName(std::int32_t type)
{
    if (type < 3 || type > 13)
        return {};
    // The string ids run in step with the types, from 1901 for type 3 to 1911 for type 13; the
    // check above keeps other types from reaching unrelated strings.
    return LoadResourceString(static_cast<unsigned>(1898 + type));
}

std::vector<CMarkerColumn> MarkerColumns(bool readOnly, const std::string& remarksTitle)
{
    std::vector<CMarkerColumn> columns{
        {LoadResourceString(308), 130}, {LoadResourceString(300), 80}, {LoadResourceString(301), 80}};
    // The remarks come fourth, between the name and the attached file. BuildMarkerRows inserts its
    // cell at the same place, so a change of order has to be made in both.
    if (!readOnly)
        columns.push_back({remarksTitle, 80});
    columns.push_back({LoadResourceString(113), 80});
    columns.push_back({LoadResourceString(302), 200});
    return columns;
}

void BuildMarkerRows(const CMarkerMap& map, const CAxis& axis, std::int32_t first, std::int32_t last,
                     bool readOnly, std::vector<CMarkerRow>& rows)
{
    for (std::int32_t type = 3; type <= 13; ++type) {
        const CMarkerList* list = map.GetList(static_cast<MarkerID>(type));
        if (!list)
            continue;
        const CMarkerSettings& settings = list->GetSettings();
        const std::string name = settings.GetName();
        const std::string function = MarkerFunctionText(settings.GetFunction(), settings.GetAdjustment());
        std::int64_t k = 0;
        for (const auto& range : *list) {
            // Counted before the test below, so ranges that are left out still use up a position
            // and FindMarkerRow can find the range again by stepping through the list.
            const std::int64_t position = k++;
            const bool shown = (range.start >= first && range.start <= last) ||
                               (range.end >= first && range.end <= last);
            if (!shown)
                continue;
            // Times and duration describe the visible part only: a range of 90 to 120 with last at
            // 99 is shown as 90 to 99.
            const std::int32_t shownStart = std::max(range.start, first);
            const std::int32_t shownEnd = std::min(range.end, last);
            const CZRTime start(axis.GetLowerEdge(shownStart));
            const CZRTime end(axis.GetUpperEdge(shownEnd));
            const CZRTimeSpan duration = end - start;
            CMarkerRow row;
            row.type = type;
            row.position = position;
            // Type 4 at position 12 gives 4000012. Type and position can be told apart as long as
            // the position stays below 1,000,000.
            row.itemValue = std::int64_t(type) * 1000000 + position;
            // Decided by the start time alone and used for its date and time parts; the duration
            // makes its own choice below.
            const int digits = start.GetMilliseconds() > 0 ? 3 : 0;
            row.startDate = start.Format("%x", digits);
            row.startTime = start.Format("%X", digits);
            row.cells.reserve(readOnly ? 5 : 6);
            // The cell is what "%x %X" gives: the date, a blank and the time.
            row.cells.push_back(row.startDate + " " + row.startTime);
            row.cells.push_back(duration.Format("", duration.GetMilliseconds() > 0 ? 3 : 0));
            row.cells.push_back(name);
            if (!readOnly)
                row.cells.push_back(range.GetName());
            row.cells.push_back(range.GetAttachedFilePath());
            row.cells.push_back(function);
            rows.push_back(std::move(row));
        }
    }
}

int FindMarkerRow(const std::vector<CMarkerRow>& rows, const CMarkerMap& map, const CRange& range)
{
    // Rows come in order of type and position: walk each list once.
    const CMarkerList* list = nullptr;
    std::int32_t listType = -1;
    CMarkerList::RangeList::const_iterator it;
    std::int64_t at = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A new type, or a position behind the current one, starts again at the front of the list,
        // since the iterator is only moved forward.
        if (rows[i].type != listType || rows[i].position < at) {
            listType = rows[i].type;
            list = map.GetList(static_cast<MarkerID>(listType));
            if (list)
                it = list->begin();
            at = 0;
        }
        if (!list)
            continue;
        // Goes on from the previous row's place: rows at positions 2 and 5 take two steps and then
        // three. The test against the end covers a list that has become shorter than the rows
        // assume; such a row is skipped.
        while (at < rows[i].position && it != list->end()) {
            ++it;
            ++at;
        }
        if (it == list->end())
            continue;
        // Compares the range's full bounds, not the clipped ones shown. Where several ranges have
        // the same bounds, the first row wins, whatever its type.
        if (it->start == range.start && it->end == range.end)
            return static_cast<int>(i);
    }
    return -1;
}

std::string MarkerListText(const std::vector<CMarkerColumn>& columns, const std::vector<CMarkerRow>& rows)
{
    std::string text;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            text += '\t';
        text += columns[c].title;
        // The first column fills two fields, date and time, so its title is followed by an extra
        // tab. With six columns, the header and each row then have seven fields.
        if (c == 0)
            text += '\t';
    }
    text += "\r\n";
    for (const CMarkerRow& row : rows) {
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            if (c > 0)
                text += '\t';
            if (c == 0)
                text += Trimmed(row.startDate) + '\t' + Trimmed(row.startTime);
            else
                text += Trimmed(row.cells[c]);
        }
        text += "\r\n";
    }
    return text;
}
