/*
 * Turns a window of samples into a table, row by row, through a text or worksheet writer. The
 * columns are planned once against the data, which drops those without any data, and the row loop
 * then asks the planned columns for their cells. Plans hold plain pointers to series obtained from
 * the instrument data, so the data must stay alive and unchanged until the last row is written.
 * Headers go out together with the first row, whose size also feeds the disk-space check. The
 * writer is closed only after a complete export and discarded otherwise, so opening, writing and
 * finishing must happen in that order.
 */
#include "views/profile_export.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/excel.h"
#include "app/export_to.h"
#include "app/tab_file.h"
#include "app/utilities.h"
#include "graph/fft_units.h"
#include "platform/exceptions.h"
#include "platform/prompts.h"
#include "project/collection_export.h"
#include "project/instrument_data.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/measurement_info.h"
#include "project/param_desc.h"
#include "values/db_value.h"
#include "values/engineering_number.h"
#include "values/history.h"
#include "values/level_math.h"
#include "values/number.h"
#include "values/zr_time_span.h"

namespace {

// An estimated size in bytes above this makes the export ask the user before it goes on.
constexpr std::uint64_t kWarnBytes = 500000;
// A flat figure per cell for worksheets; for text the estimate uses the line length the writer
// reports.
constexpr std::uint64_t kSheetBytesPerCell = 19;

// The start and end of each sample as CInstrumentData::GetTimeAtIndex gives them, with the lookups
// done once.
class SampleTimes {
public:
    explicit SampleTimes(const CInstrumentData& data)
    {
        // A non-empty series of stamps for id 2 is preferred. With it only the last sample needs a
        // length of its own, because the others end where the next one begins.
        if (data.GetHistoryDateTime(CParamDef(2), m_stamps) && m_stamps && m_stamps->GetSize() > 0) {
            CHistory<CNumber>* elapsed = nullptr;
            // No stamp follows the last sample, so its length is the last value of series 28, or
            // the log rate when that series is missing or empty.
            if (data.GetHistoryNumber(CParamDef(28), elapsed) && elapsed && elapsed->GetSize() > 0)
                m_lastDuration = (*elapsed)[elapsed->GetSize() - 1];
            else
                LogRate(data, m_lastDuration);
            m_valid = true;
            return;
        }
        // The lookup may have left a pointer to an empty series here. Get picks its branch by this
        // pointer, so it has to be null before times are computed from start and rate.
        m_stamps = nullptr;
        CDateTime* start = nullptr;
        if (!data.GetTotalDateTime(CParamDef(2), start) || !start)
            return;
        m_start = start->GetTime();
        CNumber* count = nullptr;
        // Only when the data carry this total does Get hold an index to the last sample; without
        // it, computed times run on past the sample count.
        m_counted = data.GetTotalNumber(CParamDef(12), count) != nullptr;
        m_last = data.GetSampleCount() - 1;
        LogRate(data, m_rate);
        m_valid = true;
    }

    // Gives a sample's start, or its end when end is set. The answer is false only if the
    // constructor found neither stamps nor a start time, so success does not depend on the index;
    // a negative index counts as 0.
    bool Get(std::int32_t index, bool end, CZRTime& time) const
    {
        if (!m_valid)
            return false;
        if (index < 0)
            index = 0;
        if (!m_stamps) {
            // With a sample count of 0, m_last is -1 and the index becomes 0, which gives the
            // start time itself.
            if (m_counted && index > m_last)
                index = m_last < 0 ? 0 : m_last;
            // From a start of 10:00:00 and a rate of 0.5 seconds, index 4 starts at 10:00:02 and
            // ends at 10:00:02.5.
            time = m_start + CZRTimeSpan(m_rate * (end ? double(index) + 1.0 : double(index)));
            return true;
        }
        const std::int32_t n = m_stamps->GetSize();
        // With three stamps, indexes 0 and 1 end at the following stamp. Index 2 and anything
        // beyond it use the last stamp, plus m_lastDuration when the end is wanted.
        if (index < n - 1) {
            time = (*m_stamps)[end ? index + 1 : index].GetTime();
            return true;
        }
        time = (*m_stamps)[n - 1].GetTime();
        if (end && m_lastDuration > 0.0)
            time += CZRTimeSpan(m_lastDuration);
        return true;
    }

private:
    // Reads the log rate from total 4. When it is missing, seconds keeps the caller's value, here
    // the fields' 0.0: computed times then all equal the start, and the last stamped sample ends
    // where it starts.
    static bool LogRate(const CInstrumentData& data, double& seconds)
    {
        CNumber* rate = nullptr;
        if (!data.GetTotalNumber(CParamDef(4), rate) || !rate)
            return false;
        seconds = rate->m_value;
        return true;
    }

    bool m_valid = false;
    // Non-null selects the stamped branch of Get. Of the fields below, only m_lastDuration belongs
    // to that branch; those from m_start on serve the computed one.
    CHistory<CDateTime>* m_stamps = nullptr;
    double m_lastDuration = 0.0;
    CZRTime m_start;
    double m_rate = 0.0;
    bool m_counted = false;
    std::int32_t m_last = 0;
};

// Decides where PlanColumns looks for data and how WriteProfileRows formats the cell. The row
// loop's switch has no default, so a kind added here without a case there would write no cell and
// shift the columns after it.
enum class Kind { time, elapsed, dateTime, yesNo, percent, twoDecimals, whole, level };

// An id not listed here counts as a level, and in an FFT export that also means it receives the dB
// offsets.
Kind KindOf(std::int32_t id)
{
    switch (id) {
    case 2:
    case 3:
        return Kind::time;
    case 28:
        return Kind::elapsed;
    case 29:
    case 30:
    case 31:
        return Kind::dateTime;
    case 23:
    case 26:
        return Kind::yesNo;
    case 25:
    case 27:
    case 36:
    case 37:
    case 112:
        return Kind::percent;
    case 32:
    case 33:
        return Kind::twoDecimals;
    case 11:
    case 34:
        return Kind::whole;
    default:
        return Kind::level;
    }
}

// One identity of the export list, resolved against the data. The series pointers are borrowed,
// not owned, and the fallbacks hold a single value that is repeated on each row.
struct Column {
    Kind kind = Kind::level;
    CParamDef def;
    std::string name;
    const double* values = nullptr; // a series of numbers, or null
    std::int32_t count = 0;
    const CHistory<CDateTime>* times = nullptr; // ids 29 to 31
    bool end = false;                           // id 3
    std::optional<CZRTime> fallbackTime;        // ids 2, 3 without per-sample times
    std::optional<double> fallbackNumber;       // id 28 without a series: the log rate
    std::int32_t levelOffset = 0;               // FFT levels, in 1/100 dB
    const CFFTUnits* engineering = nullptr;     // FFT levels shown in engineering units

    // A series may be shorter than the window; rows past its end then get an empty cell instead of
    // a read beyond the array.
    bool Has(std::int32_t i) const { return values && i >= 0 && i < count; }
};

// A marker column holds the list's ranges within the window, sorted and merged, and is read row by
// row in rising order: its size follows the ranges, not the window.
struct MarkerColumn {
    std::string name;
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    // First span that does not end before the row last asked for. It only moves forward, which
    // keeps a whole export linear in rows plus spans.
    std::size_t next = 0;

    // With spans 2-4 and 8-9, row 5 moves on to the second span and gives 0, and row 8 gives 1.
    // Going back to row 3 afterwards would wrongly give 0.
    int Inside(std::int64_t row)
    {
        while (next < spans.size() && spans[next].second < row)
            ++next;
        return next < spans.size() && spans[next].first <= row ? 1 : 0;
    }
};

// Replaces everything from the first lower-case "time" with "date", so "Start time" becomes "Start
// date". A name without it gets the word added: "Start" also becomes "Start date".
std::string TimeHeaderDate(const std::string& name)
{
    const std::size_t at = name.find("time");
    return (at == std::string::npos ? name + " " : name.substr(0, at)) + "date";
}

// Keeps the order of the export list and resolves all lookups here, so that the row loop only
// reads through pointers.
std::vector<Column> PlanColumns(const CInstrumentData& data, const std::vector<CParamDef>& list,
                                const SampleTimes& sampleTimes, const ProfileExportOptions& options)
{
    std::vector<Column> columns;
    double rate = 0.0;
    CNumber* rateNumber = nullptr;
    const bool hasRate = data.GetTotalNumber(CParamDef(4), rateNumber) && rateNumber;
    if (hasRate)
        rate = rateNumber->m_value;
    for (const CParamDef& def : list) {
        Column c;
        c.def = def;
        c.kind = KindOf(def.ParamID);
        c.name = def.GetName();
        if (CParamDesc* found = data.FindParam(def, 1, 5)) {
            CHistory<CNumber>* series = nullptr;
            if (data.GetHistoryNumber(found->GetDef(), series) && series) {
                c.values = series->GetData();
                c.count = series->GetSize();
            }
        }
        bool present = c.values != nullptr;
        switch (c.kind) {
        // Times are fetched from sampleTimes row by row, so index 0 is probed only to learn
        // whether there are any. If not, the identity's total date, when present, stands in for
        // all rows.
        case Kind::time: {
            c.end = def.ParamID == 3;
            CZRTime probe;
            if (def.ParamID == 2 && sampleTimes.Get(0, false, probe)) {
                present = true;
            } else if (def.ParamID == 3 && sampleTimes.Get(0, true, probe)) {
                present = true;
            } else {
                CDateTime* total = nullptr;
                if (data.GetTotalDateTime(def, total) && total) {
                    c.fallbackTime = total->GetTime();
                    present = true;
                }
            }
            break;
        }
        case Kind::elapsed:
            // Without a series of elapsed times, the log rate serves as the duration of each
            // sample.
            if (!present && hasRate) {
                c.fallbackNumber = rate;
                present = true;
            }
            break;
        case Kind::dateTime: {
            CParamDesc* found = data.FindParam(def, 1, 4);
            CHistory<CDateTime>* series = nullptr;
            if (found && data.GetHistoryDateTime(found->GetDef(), series) && series) {
                c.times = series;
                present = true;
            }
            break;
        }
        default:
            break;
        }
        if (!present)
            continue; // a column the data lack entirely stays out
        // Offsets are summed as whole hundredths of a dB. For id 111, a dBOffset of 1.5, a band
        // correction of 20 and a referenceOffset of -3.0 give 150 + 20 - 300 = -130.
        if (options.fft && c.kind == Kind::level) {
            // The offsets are whole 1/100 dB held as doubles: rounded, not cut (0.29 x 100 < 29).
            c.levelOffset = static_cast<std::int32_t>(std::lround(options.dBOffset * 100.0));
            // The band indexes the correction array, so the range test must come first; an
            // identity without a band keeps just the view's offset.
            if (options.lineCorrection && def.Band >= 0 && def.Band < FFT_LINE_COUNT)
                c.levelOffset += options.lineCorrection->GetCorrections()[std::size_t(def.Band)];
            if (def.ParamID == 111)
                c.levelOffset += static_cast<std::int32_t>(std::lround(options.referenceOffset * 100.0));
            if (const CFFTUnits* units = options.units) {
                const bool engineering = units->GetDisplayMode() == 1;
                // Only these two ids show the unit in their header, while engineering mode
                // converts the values of all level columns.
                if (def.ParamID == 15 || def.ParamID == 111)
                    c.name += engineering ? " [" + units->GetUnitText() + "]"
                                          : " [dB " + units->GetUnitText() + "]";
                if (engineering)
                    c.engineering = units;
            }
        }
        columns.push_back(std::move(c));
    }
    return columns;
}

std::vector<MarkerColumn> PlanMarkers(const CInstrumentData& data, std::int32_t first, std::int32_t last)
{
    std::vector<MarkerColumn> markers;
    // Marker list 1 gets no column when the data hold parameter 27.
    const bool skipCategory1 = data.FindParam(CParamDef(27), 1, 5) != nullptr;
    for (MarkerID id = 0; id <= 13; ++id) {
        if (id == 1 && skipCategory1)
            continue;
        CMarkerList* list = nullptr;
        if (!data.LookupMarkerList(id, list) || !list || list->IsEmpty())
            continue;
        MarkerColumn column;
        column.name = list->GetSettings().GetName();
        for (const auto& range : *list) {
            // Clips to the window: a range 5-20 in a window 10-15 becomes 10-15, and one wholly
            // outside ends up with s > e and is dropped. A list left without spans still gets its
            // column, filled with 0.
            const std::int64_t s = std::max<std::int64_t>(range.start, first);
            const std::int64_t e = std::min<std::int64_t>(range.end, last);
            if (s <= e)
                column.spans.emplace_back(s, e);
        }
        // Lists may hold ranges out of order and overlapping.
        std::sort(column.spans.begin(), column.spans.end());
        // Merges in place; merged counts the finished spans at the front and never overtakes the
        // span being read. The + 1 also joins neighbours: 2-5, 4-8, 9-10 and 12-13 become 2-10 and
        // 12-13.
        std::size_t merged = 0;
        for (const auto& span : column.spans) {
            if (merged > 0 && span.first <= column.spans[merged - 1].second + 1)
                column.spans[merged - 1].second = std::max(column.spans[merged - 1].second, span.second);
            else
                column.spans[merged++] = span;
        }
        column.spans.resize(merged);
        markers.push_back(std::move(column));
    }
    return markers;
}

int Ask(const std::string& text, unsigned style)
{
    return platform::CurrentPrompts().MessageBox(text, std::string(), style);
}

// The path is made absolute so that a bare file name also has a folder to ask about. The maximum
// returned on an error lets the size check in WriteProfileRows pass.
std::uint64_t FreeSpaceAt(const std::string& path)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
    const auto info = std::filesystem::space(folder, error);
    if (error)
        return UINT64_MAX; // unknown: the write itself will tell
    return info.available;
}

} // namespace

// Judged by the ids alone: true does not promise a value column in the file, since PlanColumns
// drops those the data lack. An empty list gives false.
bool ProfileExportHasValueColumn(const std::vector<CParamDef>& columns)
{
    return std::any_of(columns.begin(), columns.end(), [](const CParamDef& def) {
        const Kind kind = KindOf(def.ParamID);
        return kind != Kind::time && kind != Kind::dateTime && kind != Kind::elapsed;
    });
}

// The last row used is firstDataRow + rows - 1, so 10 rows from row 5 end on row 14, and ending
// exactly on kLastRow still fits. The sum is taken in 64 bits so that it cannot overflow.
bool ProfileRowsExceedSheet(std::uint32_t firstDataRow, std::int64_t rows)
{
    return rows > 0 && std::int64_t(firstDataRow) + rows - 1 > std::int64_t(CExcel::kLastRow);
}

ProfileExportResult WriteProfileRows(const CInstrumentData& data, const CMeasurementInfo* info,
                                     const std::vector<CParamDef>& list, std::int32_t first,
                                     std::int32_t last, CExportTo& writer, const std::string& path,
                                     const ProfileExportOptions& options)
{
    if (first < 0)
        first = 0;
    // An empty window counts as written, so FinishProfileExport closes the writer instead of
    // discarding it.
    if (last < first)
        return ProfileExportResult::written;
    // Widened first, because a window from 0 to the largest 32-bit index holds one row more than
    // 32 signed bits can count.
    const std::int64_t rows = std::int64_t(last) - first + 1;

    // Header lines from the third on, an empty row, then the column headers.
    if (info) {
        std::vector<std::string> lines;
        std::vector<std::int32_t> layout;
        info->GetInfoRows(lines, layout);
        // With 6 info lines, four are written (indexes 2 to 5) and an empty row follows: 5 rows,
        // which is the 6 - 1 passed here.
        writer.SetHeaderRows(lines.empty() ? 0 : static_cast<int>(lines.size()) - 1);
        for (std::size_t k = 2; k < lines.size(); ++k) {
            writer.WriteText(lines[k]);
            writer.EndRow();
        }
        writer.EndRow();
    } else {
        writer.SetHeaderRows(0);
        // Without info a worksheet still begins with an empty row, while text begins directly with
        // the column headers.
        if (options.worksheet)
            writer.EndRow();
    }
    // Checked after the header lines, which have already moved the writer's current row. The
    // message only informs; the export continues after it.
    if (options.worksheet && ProfileRowsExceedSheet(writer.GetCurrentRow(), rows))
        Ask(LoadResourceString(1288), platform::MB_OK);

    const SampleTimes sampleTimes(data);
    const std::vector<Column> columns = PlanColumns(data, list, sampleTimes, options);
    std::vector<MarkerColumn> markers = PlanMarkers(data, first, last);
    double rate = 1.0;
    CNumber* rateNumber = nullptr;
    if (data.GetTotalNumber(CParamDef(4), rateNumber) && rateNumber)
        rate = rateNumber->m_value;
    // Samples less than a second apart would repeat the same clock time, so three decimals are
    // added. A missing rate counts as 1.0 and gives whole seconds.
    const int timeDigits = rate < 1.0 ? 3 : 0;
    const std::string yes = LoadResourceString(195);
    const std::string no = LoadResourceString(196);

    auto progress = platform::CurrentPrompts().BeginProgress(LoadResourceString(1281), false);
    if (progress) {
        progress->SetRange(0, 100);
        progress->SetPosition(0);
    }
    std::int32_t shown = 0;
    const std::uint64_t freeBytes = options.freeSpace ? options.freeSpace(path) : FreeSpaceAt(path);
    // The size estimate is made differently for each writer. For a writer of neither type both
    // pointers are null, the estimate stays 0 and no size question is asked.
    CTabFile* tab = dynamic_cast<CTabFile*>(&writer);
    CExcel* sheet = dynamic_cast<CExcel*>(&writer);

    for (std::int32_t i = first; i <= last; ++i) {
        // Headers are written next to the first row's cells, in the same pass over the columns, so
        // both follow the same order.
        const bool header = i == first;
        for (const Column& c : columns) {
            switch (c.kind) {
            case Kind::time: {
                if (header) {
                    writer.WriteHeader(TimeHeaderDate(c.name));
                    writer.WriteHeader(c.name);
                }
                CZRTime time;
                bool have = sampleTimes.Get(i, c.end, time);
                if (!have && c.fallbackTime) {
                    time = *c.fallbackTime;
                    have = true;
                }
                // A time column takes two cells, date and clock time. Both are written even when
                // empty, otherwise the following columns would slide to the left.
                if (have) {
                    writer.WriteDate(time);
                    writer.WriteText(time.Format("%X", timeDigits));
                } else {
                    writer.WriteText(std::string());
                    writer.WriteText(std::string());
                }
                break;
            }
            case Kind::elapsed:
                if (header)
                    writer.WriteHeader(c.name);
                // The fallback applies only when there is no series at all; a series that ends
                // early leaves its missing rows empty.
                if (c.Has(i))
                    writer.WriteText(CZRTimeSpan(c.values[i]).Format(std::string(), 0));
                else if (!c.values && c.fallbackNumber)
                    writer.WriteText(CZRTimeSpan(*c.fallbackNumber).Format(std::string(), 0));
                else
                    writer.WriteText(std::string());
                break;
            case Kind::dateTime:
                if (header)
                    writer.WriteHeader(c.name);
                if (c.times && i < c.times->GetSize())
                    writer.WriteText((*c.times)[i].GetTime().Format("%x %X", timeDigits));
                else
                    writer.WriteText(std::string());
                break;
            case Kind::yesNo: {
                if (header)
                    writer.WriteHeader(c.name);
                // Zero and above is written as a whole number, -1 as yes and -2 as no. The -327
                // used for a missing sample matches none of these and so leaves the cell empty.
                const double v = c.Has(i) ? c.values[i] : -327.0;
                if (c.Has(i) && v >= 0.0)
                    writer.WriteDouble(v, 0);
                else if (v == -1.0)
                    writer.WriteText(yes);
                else if (v == -2.0)
                    writer.WriteText(no);
                else
                    writer.WriteText(std::string());
                break;
            }
            case Kind::percent: {
                if (header)
                    writer.WriteHeader(c.name);
                if (!c.Has(i)) {
                    writer.WriteText(std::string());
                    break;
                }
                const double v = c.values[i];
                // These are exact marker values, not limits: -327 and -326 print dashes and 327
                // prints plus signs, while 326.9 is still written as a number.
                if (v == -327.0 || v == -326.0)
                    writer.WriteText("---");
                else if (v == 327.0)
                    writer.WriteText("+++");
                else
                    writer.WriteDouble(v, 1);
                break;
            }
            case Kind::twoDecimals:
            case Kind::whole:
                if (header)
                    writer.WriteHeader(c.name);
                if (c.Has(i))
                    writer.WriteDouble(c.values[i], c.kind == Kind::whole ? 0 : 2);
                else
                    writer.WriteText(std::string());
                break;
            case Kind::level:
                if (header)
                    writer.WriteHeader(c.name);
                if (c.Has(i)) {
                    double v = c.values[i];
                    // The offset has to be applied before the range test below, because it can
                    // move a level to or away from the limits.
                    if (c.levelOffset != 0)
                        v = ClampLevelOffset(v, c.levelOffset);
                    // Levels at or beyond the limits skip the conversion and go out through
                    // WriteLevel. The strict limits also keep the code below within 16 bits, as
                    // 327 x 100 is 32700.
                    if (c.engineering && v > -326.0 && v < 327.0) {
                        // The level as a 1/100 dB code, in the units shown, with 5 significant digits.
                        std::string text;
                        const auto code = static_cast<std::int16_t>(std::trunc(v * 100.0 + 0.5));
                        FormatNumberF(c.engineering->LevelToValue(code), 5, ENG_EXPONENT, text);
                        writer.WriteText(text);
                    } else {
                        writer.WriteLevel(CdBValue(v), 1);
                    }
                } else {
                    writer.WriteText(std::string());
                }
                break;
            }
        }
        for (MarkerColumn& m : markers) {
            if (header)
                writer.WriteHeader(m.name);
            writer.WriteLong(m.Inside(i));
        }

        if (header) {
            // The file's size from its first row.
            std::uint64_t estimate = 0;
            // Counts the rows after the first, whose cells are all written by now. For text, 80
            // bytes a line, 9999 more rows and a 200-byte header make 800120 bytes, which is above
            // kWarnBytes and is shown as 781.
            const std::uint64_t more = static_cast<std::uint64_t>(last - first);
            if (sheet)
                estimate = (std::uint64_t(sheet->GetHighestColumn()) + 1) * more * kSheetBytesPerCell;
            else if (tab)
                estimate = tab->GetLineLength() * more + tab->GetHeaderLength();
            // Lack of space ends the export without a choice, so it is tested before the question
            // about size. Both returns leave the writer open for the caller to discard.
            if (estimate > freeBytes) {
                Ask(LoadResourceString(1282), platform::MB_OK | platform::MB_ICONSTOP);
                return ProfileExportResult::stopped;
            }
            if (estimate > kWarnBytes) {
                const std::string text =
                    LoadResourceString(1283) + std::to_string(estimate / 1024) + LoadResourceString(1284);
                if (Ask(text, platform::MB_YESNO) != platform::IDYES)
                    return ProfileExportResult::stopped;
            }
        }

        bool ended = true;
        try {
            ended = writer.EndRow();
        } catch (const platform::FileException&) {
            // A worksheet's exception is passed on to the caller, which reports it. For text it is
            // turned into the same result as a false return, so that one message naming the path
            // covers both.
            if (options.worksheet)
                throw;
            ended = false;
        }
        if (!ended && !options.worksheet) {
            Ask(LoadResourceString(1285) + path + LoadResourceString(1286),
                platform::MB_OK | platform::MB_ICONSTOP);
            return ProfileExportResult::failed;
        }

        // Progress over the window; a single row is the whole of it.
        const std::int32_t done =
            last > first
                ? static_cast<std::int32_t>((std::int64_t(i) - first) * 100 / (std::int64_t(last) - first))
                : 100;
        // The position is set only when the percentage grows, at most 100 times however many rows
        // there are.
        if (progress && done > shown) {
            shown = done;
            progress->SetPosition(done);
        }
    }
    return ProfileExportResult::written;
}

std::unique_ptr<CExportTo> OpenProfileExport(const std::string& path, bool worksheet)
{
    std::unique_ptr<CExportTo> writer;
    if (worksheet)
        writer = std::make_unique<CExcel>();
    else
        writer = std::make_unique<CTabFile>();
    platform::FileException error(platform::FileException::none);
    // The user has been told by the time null is returned, so callers must not report it again.
    if (!writer->Open(path, error)) {
        Ask(ExportFileErrorMessage(error), platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return nullptr;
    }
    return writer;
}

ProfileExportResult FinishProfileExport(CExportTo& writer, const CInstrumentData& data,
                                        const CMeasurementInfo* info, const std::vector<CParamDef>& columns,
                                        std::int32_t first, std::int32_t last, const std::string& path,
                                        const ProfileExportOptions& options)
{
    // Close is inside the try as well: a FileException raised while finishing the file is reported
    // and discards the writer just like one raised by a row. A result of failed has already shown
    // its message, so it is only passed on.
    try {
        const ProfileExportResult result =
            WriteProfileRows(data, info, columns, first, last, writer, path, options);
        // An export given up or cut short leaves the old file as it was.
        if (result == ProfileExportResult::written)
            writer.Close();
        else
            writer.Discard();
        return result;
    } catch (const platform::FileException& failure) {
        writer.Discard();
        Ask(ExportFileErrorMessage(failure), platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return ProfileExportResult::failed;
    }
}

ProfileExportResult ExportProfileToFile(const CInstrumentData& data, const CMeasurementInfo* info,
                                        const std::vector<CParamDef>& columns, std::int32_t first,
                                        std::int32_t last, const std::string& path,
                                        const ProfileExportOptions& options)
{
    // The writer is owned here and outlives the call below, which has closed or discarded it by
    // the time it returns a result.
    std::unique_ptr<CExportTo> writer = OpenProfileExport(path, options.worksheet);
    if (!writer)
        return ProfileExportResult::openFailed;
    return FinishProfileExport(*writer, data, info, columns, first, last, path, options);
}
