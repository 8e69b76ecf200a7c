/*
 * Keeps a list of parameter columns and turns the bound measurement data at one cursor index into
 * the texts of a three-row table. Bind comes first, then InitCursor, DetectFFT, LoadParamDefs and
 * BuildVisibleColumns, since each step uses what the earlier ones set. The visible list holds
 * positions in the column list, so it must be rebuilt whenever that list changes. The same cell
 * functions serve the screen, the copied lines and the export; a writer passed along receives the
 * cell as a side effect.
 */
#include "views/profile_text_cells.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

#include "app/export_to.h"
#include "app/main_app.h"
#include "app/tab_file.h"
#include "app/utilities.h"
#include "graph/fft_units.h"
#include "platform/numeric_locale.h"
#include "platform/settings_store.h"
#include "project/instrument_data.h"
#include "project/measurement_info.h"
#include "project/param_desc.h"
#include "values/date_time.h"
#include "values/db_value.h"
#include "values/engineering_number.h"
#include "values/history.h"
#include "values/level_code.h"
#include "values/level_math.h"
#include "values/number.h"
#include "values/zr_time.h"

namespace {

CParamDef Plain(std::int32_t id, std::int32_t type = 2)
{
    return CParamDef(id, 0, 0, type, -327);
}

// For these kinds parameter 28 is kept out of the column list, whether it comes from the defaults,
// a stored list or the selection.
bool IsKind16(std::int32_t kind)
{
    return kind == 16 || kind == 17 || kind == 20 || kind == 21;
}

bool IsTone(std::int32_t id)
{
    return id >= 96 && id <= 107;
}

bool IsTextParam(std::int32_t id)
{
    return id == 40 || id == 102;
}

std::string Rounded(const char* format, double value, int decimals)
{
    // Rounding first makes the text agree with the number ValueText hands to WriteDouble.
    return platform::FormatClassic(format, RoundToDecimals(value, decimals));
}

// Whether the user's application settings hold a binary value under the entry (a stored list is
// one; a value of another type is not read as a list).
bool IsBinarySetting(const std::string& section, const std::string& entry)
{
    const auto key = GetMainApp().GetSectionKey(section, false, true);
    if (!key || !key->store)
        return false;
    const auto value = key->store->Read(key->path, entry);
    return value && value->type == platform::kSettingsBinary;
}

} // namespace

bool IsOpenableExport(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link is judged by its target. One execute bit for owner, group or
    // others is enough to refuse: mode 0644 passes, 0744 does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0;
}

// Only the pointer is kept, so the data must outlive its use here. Cursor, columns and FFT state
// stay as they were until the other set-up steps run.
void CProfileTextCells::Bind(CInstrumentData* data, std::int32_t docKind)
{
    m_pData = data;
    m_nDocKind = docKind;
}

// On failure value is left untouched, so callers can preset a default.
bool CProfileTextCells::TotalNumber(std::int32_t id, double& value) const
{
    CNumber* number = nullptr;
    if (!m_pData || !m_pData->GetTotalNumber(Plain(id), number) || !number)
        return false;
    value = number->m_value;
    return true;
}

void CProfileTextCells::InitCursor()
{
    std::int32_t first = 0, last = 0;
    // An index set earlier is kept. With last at 9 the cursor becomes 4; if the range is unknown
    // it stays -1, and the cells then show totals instead of history samples.
    if (m_pData && m_pData->GetIndexRange(first, last) && m_nCursor == -1)
        m_nCursor = last / 2;
}

void CProfileTextCells::DetectFFT()
{
    double value = 0.0;
    // The presence of parameter 84 decides, not its value.
    m_bFFT = TotalNumber(84, value) ? 1 : 0;
    if (!m_bFFT)
        return;
    // SaveParamDefs writes under this entry, so FFT and other documents keep separate column
    // lists.
    m_strEntry = "FFT TextView PDefs";
    if (TotalNumber(87, value)) {
        // The range test comes before the cast because converting a NaN or an oversized double to
        // an integer is undefined.
        m_nTransducer = std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<std::int32_t>(value) : 0;
        m_bVibration = m_nTransducer == 1 ? 1 : 0;
    }
}

void CProfileTextCells::LoadParamDefs(const std::string& entry)
{
    const bool kind16 = IsKind16(m_nDocKind);
    const std::string section = DocSection(m_nDocKind);
    m_columns.clear();
    // A list that loads replaces the defaults completely, even when it is empty.
    if (IsBinarySetting(section, entry))
        if (std::optional<std::vector<CParamDef>> stored = LoadParamDefList(section, entry)) {
            TakeStoredColumns(*stored);
            return;
        }
    if (!m_pData)
        return;
    // Adds a default column only when the data has a match, and stores the definition found there
    // rather than the search pattern.
    auto add = [&](const CParamDef& pattern) {
        if (CParamDesc* found = m_pData->FindParam(pattern, 0, 0))
            if (!(kind16 && found->GetDef().ParamID == 28))
                m_columns.push_back(found->GetDef());
    };
    if (m_nDocKind == 22) {
        for (std::int32_t id : {2, 61, 46, 27, 57, 44, 59, 60, 56})
            add(Plain(id));
        return;
    }
    for (std::int32_t id : {2, 3, 28, 26, 27, 15})
        add(Plain(id));
    add(Plain(17, 0));
    add(Plain(18, 0));
    // Added without a lookup. BuildVisibleColumns keeps it hidden until the data has the parameter
    // and parameter 110 is not zero.
    m_columns.push_back(Plain(96));
}

// The column list is cleared before stored is read, so stored must not be m_columns itself.
void CProfileTextCells::TakeStoredColumns(const std::vector<CParamDef>& stored)
{
    const bool kind16 = IsKind16(m_nDocKind);
    m_columns.clear();
    for (const CParamDef& def : stored)
        if (!(kind16 && def.ParamID == 28))
            m_columns.push_back(def);
}

bool CProfileTextCells::IsColumnShown(const CParamDef& def) const
{
    const std::int32_t id = def.ParamID;
    // These columns hold the time belonging to a level: 29 goes with 14, 30 with 17, 31 with 18
    // and 23 with 21. When the level is in the list, its own Time and Date rows already give that
    // value through TimeText, so the separate column is hidden.
    if (id == 29 || id == 30 || id == 31 || id == 23) {
        CParamDef level = def;
        if (id == 23)
            level = Plain(21);
        else
            level.ParamID = id == 29 ? 14 : id == 30 ? 17 : 18;
        for (const CParamDef& column : m_columns)
            if (column.Matches(level))
                return false;
        return true;
    }
    // Parameters in these ranges need a match in the data; others stay visible even if their cells
    // turn out blank.
    if ((id >= 14 && id <= 22) || (id >= 96 && id <= 107) || id == 111 || (id >= 115 && id <= 124))
        return m_pData && m_pData->FindParam(def, 0, 5) != nullptr;
    return true;
}

void CProfileTextCells::BuildVisibleColumns()
{
    m_visible.clear();
    // The label column is always first, and its negative id cannot collide with a position in the
    // column list.
    m_visible.push_back(kLabelColumn);
    double tone = 0.0;
    const bool toneOn = TotalNumber(110, tone) && tone != 0.0;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const CParamDef& def = m_columns[i];
        if (!IsColumnShown(def))
            continue;
        if (IsTone(def.ParamID) && !toneOn)
            continue;
        m_visible.push_back(static_cast<int>(i));
    }
}

// The pointer refers into m_columns and becomes invalid when that list is changed. The sign test
// precedes the cast, which is how the label column's -50 gives null.
const CParamDef* CProfileTextCells::ColumnDef(int columnId) const
{
    if (columnId < 0 || static_cast<std::size_t>(columnId) >= m_columns.size())
        return nullptr;
    return &m_columns[static_cast<std::size_t>(columnId)];
}

int CProfileTextCells::GetColumnAlignment(int columnId) const
{
    const CParamDef* def = ColumnDef(columnId);
    if (!def || IsTextParam(def->ParamID))
        return 0;
    return 2;
}

// Without vibration the display quantity is fixed at 2, which GetFFTLevelCorrection treats as
// needing no conversion.
void CProfileTextCells::SetupUnits(CFFTUnits& units) const
{
    units.SetScaling(m_fft.scaling, m_bVibration ? m_fft.unitSystem : 0, m_nTransducer,
                     m_bVibration ? m_fft.showDataAs : 2, m_fft.dBEng);
}

std::string CProfileTextCells::GetColumnHeader(int columnId, bool screen) const
{
    const CParamDef* def = ColumnDef(columnId);
    if (!def)
        return {};
    std::string header = def->GetName() + " " + def->GetUnitText(true);
    // On screen the plain dB text stays unless engineering units are chosen; copies and exports
    // always name the FFT unit.
    if (m_bFFT && def->ParamID == 15 && (!screen || m_fft.dBEng == 1)) {
        CFFTUnits units;
        units.SetScaling(m_fft.scaling, m_fft.unitSystem, m_nTransducer, m_fft.showDataAs, m_fft.dBEng);
        const std::string replacement =
            units.GetDisplayMode() == 1 ? units.GetUnitText() : "dB " + units.GetUnitText();
        std::string out;
        std::size_t from = 0;
        // The search goes on behind each match in the original header, so a replacement that
        // itself contains dB is not replaced again. With the replacement "dB U", "X [dB]" becomes
        // "X [dB U]".
        for (std::size_t at; (at = header.find("dB", from)) != std::string::npos; from = at + 2)
            out += header.substr(from, at - from) + replacement;
        header = out + header.substr(from);
    }
    return header;
}

// Once a history exists it alone decides the result; the total is used only when the cursor is
// negative or the parameter has no history.
bool CProfileTextCells::ValueOf(const CParamDef& def, double& value) const
{
    if (!m_pData)
        return false;
    if (m_nCursor >= 0) {
        CHistory<CNumber>* series = nullptr;
        if (m_pData->GetHistoryNumber(def, series) && series) {
            // A cursor outside the history shows nothing (not the total).
            if (m_nCursor >= series->GetSize())
                return false;
            value = (*series)[m_nCursor];
            return true;
        }
    }
    CNumber* number = nullptr;
    if (!m_pData->GetTotalNumber(def, number) || !number)
        return false;
    value = number->m_value;
    return true;
}

// Follows the same order as ValueOf, for date and time values.
bool CProfileTextCells::DateTimeOf(const CParamDef& def, CZRTime& time) const
{
    if (!m_pData)
        return false;
    if (m_nCursor >= 0) {
        CHistory<CDateTime>* series = nullptr;
        if (m_pData->GetHistoryDateTime(def, series) && series) {
            if (m_nCursor >= series->GetSize())
                return false;
            time = (*series)[m_nCursor].GetTime();
            return true;
        }
    }
    CDateTime* total = nullptr;
    if (!m_pData->GetTotalDateTime(def, total) || !total)
        return false;
    time = total->GetTime();
    return true;
}

// Adds up the scaling factor, an extra term for the record length and either the correction of one
// line or that of the overall value.
std::int32_t CProfileTextCells::GetFFTLevelCorrection(std::int32_t line) const
{
    if (!m_bFFT)
        return 0;
    // Reads a total as an integer, dropping the fraction. A missing, non-finite or oversized value
    // gives the default instead.
    auto integer = [&](std::int32_t id, std::int32_t def) {
        double v = 0.0;
        if (!TotalNumber(id, v) || !std::isfinite(v) || std::fabs(v) >= 2e9)
            return def;
        return static_cast<std::int32_t>(v);
    };
    const std::int32_t averages = integer(92, 1);
    const std::int32_t lengthFromZoom = integer(89, 0);
    const std::int32_t lengthMs = integer(90, 1);
    // The limit of 14 keeps the zoom at 16384 or less, so it still fits the 16-bit cast below; an
    // exponent of 15 would give 32768 and would not.
    const std::int32_t zoomExponent = std::clamp(integer(85, 0), 0, 14);
    const std::int32_t zoom = 1 << zoomExponent;
    double startFrequency = 0.0;
    TotalNumber(86, startFrequency);
    const std::int32_t baseKind = integer(93, 1);

    CFFTUnits units;
    SetupUnits(units);
    const double ratio = units.GetScaleRatio();
    double recordLength = 0.0;
    std::int32_t extra = 0;
    if (m_fft.scaling == FFT_SCALING_ESD) {
        // The record length is either computed from the zoom, or set to 1 with the length in
        // milliseconds added as a separate level term. For 1000 ms that term comes from a ratio of
        // 1.0.
        if (lengthFromZoom) {
            recordLength = FFTRecordLength(baseKind, zoom, averages);
        } else {
            recordLength = 1.0;
            extra = RatioToLevelCode(static_cast<double>(lengthMs) * 0.001);
        }
    }
    CFFTScaleFactor factor;
    factor.Compute(ratio, m_fft.scaling, true, zoom, baseKind, recordLength);
    const std::int32_t quantity = m_bVibration ? m_fft.showDataAs : 2;
    const int conversion = quantity == 0   ? FFT_CONVERSION_TO_DISPLACEMENT
                           : quantity == 1 ? FFT_CONVERSION_TO_VELOCITY
                                           : FFT_CONVERSION_NONE;
    CFFTLineCorrection correction;
    correction.Build(0, startFrequency, static_cast<std::int16_t>(zoom), conversion, 0);
    std::int32_t result = factor.GetCode() + extra;
    // A line outside the table gets only the common part of the correction.
    if (line != -327) {
        if (line >= 0 && line < FFT_LINE_COUNT)
            result += correction.GetCorrections()[static_cast<std::size_t>(line)];
    } else if (m_fft.scaling == FFT_SCALING_ESD || m_fft.scaling == FFT_SCALING_PSD) {
        result += RatioToLevelCode(FFTSpanFromZoom(zoomExponent) * 0.002336448598130841);
        // Results are in hundredths of a decibel, so this adds 1.76 dB. It also applies when
        // parameter 92 is missing, as averages then defaults to 1.
        if (averages == 1)
            result += 176;
    }
    return result;
}

// Every path hands exactly one cell to the writer, blank ones included, which keeps the exported
// columns aligned.
std::string CProfileTextCells::ValueText(const CParamDef& def, CExportTo* writer, bool screen) const
{
    const std::int32_t id = def.ParamID;
    auto text = [&](const std::string& t) {
        if (writer)
            writer->WriteText(t);
        return t;
    };
    // These parameters are times, so their value row stays blank and TimeText fills the other
    // rows.
    if (id == 2 || id == 3 || id == 23 || (id >= 28 && id <= 31))
        return text({});
    double value = 0.0;
    if (!ValueOf(def, value))
        return text({});
    // The writer receives a rounded number with its decimals, while the caller gets the formatted
    // text.
    auto number = [&](const char* format, int decimals) {
        const std::string t = Rounded(format, value, decimals);
        if (writer)
            writer->WriteDouble(RoundToDecimals(value, decimals), decimals);
        return t;
    };
    switch (id) {
    case 24:
    case 26:
    case 76:
    case 77:
        // For these parameters -1 and -2 are answers, not quantities, so they are tested before
        // number formatting.
        if (value == -1.0)
            return text("Yes");
        if (value == -2.0)
            return text("No");
        return number("%4.0f", 0);
    case 25:
    case 27:
    case 36:
    case 37:
    case 112:
        // The marker values are compared unrounded, before they could be printed as ordinary
        // numbers.
        if (value == -327.0 || value == -326.0)
            return text("---");
        if (value == 327.0)
            return text("+++");
        return id == 27 ? number("%6.2f", 2) : number("%6.1f", 1);
    case 32:
    case 33:
        return number("%6.2f", 2);
    case 11:
    case 34:
        return number("%4.0f", 0);
    default:
        break;
    }
    if (id >= 116 && id <= 124) {
        if (value == -326.0)
            return text("---");
        // Converts decibels to an amplitude with a reference of one millionth: 120 gives 1, and 0
        // gives 0.000001.
        const double amplitude = std::pow(10.0, value * 0.05) * 0.000001;
        std::string shown, exported;
        FormatNumberF(amplitude, screen ? 3 : 4, ENG_PREFIX, shown);
        if (writer) {
            FormatNumberF(amplitude, 5, ENG_EXPONENT, exported);
            writer->WriteText(exported);
        }
        return shown;
    }
    // Levels.
    double level = value;
    if (m_bFFT) {
        // The band of an FFT column serves as the line number, and -327 selects the overall
        // correction.
        level = ClampLevelOffset(level, GetFFTLevelCorrection(def.Band));
        if (id == 111) {
            // The offset is multiplied by 100 to match the correction's unit, so 1.5 becomes 150.
            // A value that cannot be cast counts as 0.
            const double offset = m_fft.referenceOffset * 100.0;
            level = ClampLevelOffset(level, std::isfinite(offset) && std::fabs(offset) < 2e9
                                                ? static_cast<std::int32_t>(offset)
                                                : 0);
        }
        // Special levels skip the engineering conversion and are formatted as levels below.
        if ((id == 15 || id == 111) && m_fft.dBEng == 1 && !IsSpecialLevel(level)) {
            CFFTUnits units;
            SetupUnits(units);
            const double engineering = units.LevelToValue(LevelToCode(level));
            std::string shown, exported;
            FormatNumberF(engineering, screen ? 3 : 4, ENG_PREFIX, shown);
            if (writer) {
                FormatNumberF(engineering, 5, ENG_EXPONENT, exported);
                writer->WriteText(exported);
            }
            return shown;
        }
    }
    const CdBValue dB(level);
    if (writer)
        writer->WriteLevel(dB, CdBValue::kDisplayDecimals);
    return dB.Format(false);
}

std::string CProfileTextCells::TimeText(int row, const CParamDef& def) const
{
    const std::int32_t id = def.ParamID;
    const bool timeRow = row == 1;
    if (!m_pData)
        return {};
    // Unlike ValueOf, this falls back to the total when no time is available at the cursor.
    if (id == 2 || id == 3) {
        CZRTime time;
        bool have = m_nCursor >= 0 && m_pData->GetTimeAtIndex(m_nCursor, time, id == 3);
        if (!have) {
            CDateTime* total = nullptr;
            have = m_pData->GetTotalDateTime(def, total) && total;
            if (have)
                time = total->GetTime();
        }
        if (!have)
            return {};
        // Milliseconds appear only when they are not zero.
        return timeRow ? time.Format("%X", time.GetMilliseconds() ? 3 : 0) : time.Format("%x", 0);
    }
    if (id == 28) {
        if (!timeRow)
            return {};
        double seconds = 0.0;
        bool have = false;
        CHistory<CNumber>* series = nullptr;
        if (m_nCursor >= 0) {
            // A sample's own elapsed time; without a series the log rate below, never the whole
            // measurement's.
            if (m_pData->GetHistoryNumber(def, series) && series) {
                if (m_nCursor >= series->GetSize())
                    return {};
                seconds = (*series)[m_nCursor];
                have = true;
            }
        } else {
            CNumber* total = nullptr;
            have = m_pData->GetTotalNumber(def, total) && total;
            if (have)
                seconds = total->m_value;
        }
        // Parameter 4 stands in when neither a sample nor a total supplied the seconds. A cursor
        // beyond an existing history has already returned a blank.
        if (!have && !TotalNumber(4, seconds))
            return {};
        const CZRTimeSpan span(seconds);
        return span.Format(std::string(), span.GetMilliseconds() ? 3 : 0);
    }
    // Both columns show parameter 23 as a duration, which has no date.
    if (id == 21 || id == 23) {
        if (!timeRow)
            return {};
        double seconds = 0.0;
        if (!ValueOf(Plain(23), seconds))
            return {};
        return CZRTimeSpan(seconds).Format(std::string(), 0);
    }
    if (id == 14 || id == 17 || id == 18 || (id >= 29 && id <= 31) || id == 78) {
        // A level column takes its time from the paired parameter, such as 29 for 14; the
        // remaining ids are looked up under their own definition.
        const CParamDef lookup = id == 14 ? Plain(29) : id == 17 ? Plain(30) : id == 18 ? Plain(31) : def;
        CZRTime time;
        if (!DateTimeOf(lookup, time))
            return {};
        return time.Format(timeRow ? "%X" : "%x", 0);
    }
    return {};
}

std::string CProfileTextCells::GetCellText(int row, int columnId, CExportTo* writer, bool screen) const
{
    if (columnId == kLabelColumn) {
        const char* label = row == 0 ? "Value" : row == 1 ? "Time" : row == 2 ? "Date" : "";
        if (writer)
            writer->WriteText(label);
        return label;
    }
    const CParamDef* def = ColumnDef(columnId);
    // An unknown column still writes an empty cell so that the following cells keep their places.
    if (!def) {
        if (writer)
            writer->WriteText({});
        return {};
    }
    // The override gets the writer and must write the cell itself, since nothing is written here
    // after it returns.
    if (m_cellText)
        return m_cellText(row, *def, writer);
    if (row == 0)
        return ValueText(*def, writer, screen);
    std::string text = TimeText(row, *def);
    if (writer)
        writer->WriteText(text);
    return text;
}

// Appends to both output vectors without clearing them, so the caller passes empty ones for a
// fresh table.
void CProfileTextCells::FillTableLines(std::vector<std::string>& lines, std::vector<int>& rightAligned,
                                       const HeaderTextFn& headerText, const CellTextFn& cellText) const
{
    std::string names, units;
    for (int id : m_visible) {
        std::string header = headerText ? headerText(id, false) : GetColumnHeader(id, false);
        const std::size_t begin = header.find_first_not_of(' ');
        header = begin == std::string::npos ? std::string()
                                            : header.substr(begin, header.find_last_not_of(' ') - begin + 1);
        // The trimmed header is split at its first space: "X [dB]" gives the name "X" and the unit
        // "[dB]". A header without a space leaves the unit cell empty.
        const std::size_t space = header.find(' ');
        names += header.substr(0, space) + '\t';
        units += (space == std::string::npos || space == 0 ? std::string() : header.substr(space + 1)) + '\t';
        const CParamDef* def = ColumnDef(id);
        rightAligned.push_back(def && !IsTextParam(def->ParamID) ? 1 : 0);
    }
    lines.push_back(names);
    lines.push_back(units);
    for (int row = 0; row < kRowCount; ++row) {
        std::string line;
        for (int id : m_visible)
            line +=
                (cellText ? cellText(row, id, nullptr, true) : GetCellText(row, id, nullptr, true)) + '\t';
        lines.push_back(line);
    }
}

void CProfileTextCells::WriteExport(CExportTo& writer, const CMeasurementInfo* info,
                                    const HeaderTextFn& headerText, const CellTextFn& cellText) const
{
    if (info) {
        std::vector<std::string> lines;
        std::vector<std::int32_t> layout;
        info->GetInfoRows(lines, layout);
        // With two or more lines this equals the rows written before the column headers. Six lines
        // give 5: four from index 2 on, plus the empty row.
        writer.SetHeaderRows(lines.empty() ? 0 : static_cast<int>(lines.size()) - 1);
        for (std::size_t k = 2; k < lines.size(); ++k) {
            writer.WriteText(lines[k]);
            writer.EndRow();
        }
        writer.EndRow();
    } else if (dynamic_cast<const CTabFile*>(&writer) != nullptr) {
        // The header line first: a tab file writes it only at a header row it was told of.
        writer.SetHeaderRows(0);
    }
    // Without header rows a worksheet puts the column headers in its first row, the data below.
    for (int id : m_visible) {
        const CParamDef* def = ColumnDef(id);
        if (def) {
            const std::int32_t p = def->ParamID;
            if (p == 47 || p == 49 || p == 50 || p == 54 || p == 63 || p == 65 || p == 71)
                writer.WriteHeader({});
        }
        writer.WriteHeader(headerText ? headerText(id, false) : GetColumnHeader(id, false));
    }
    for (int row = 0; row < kRowCount; ++row) {
        for (int id : m_visible) {
            // The returned text is dropped, as the call is made for what it writes. An override
            // passed in must therefore use the writer.
            if (cellText)
                cellText(row, id, &writer, false);
            else
                GetCellText(row, id, &writer, false);
        }
        // A row that cannot be finished ends the export.
        if (!writer.EndRow())
            break;
    }
}

// Needs exactly 1.0, whereas BuildVisibleColumns accepts every non-zero value.
bool CProfileTextCells::ToneState() const
{
    double tone = 0.0;
    return TotalNumber(110, tone) && tone == 1.0;
}

std::vector<CParamDef> CProfileTextCells::SelectableColumns(std::vector<CParamDef>& setAside) const
{
    const bool kind16 = IsKind16(m_nDocKind);
    const bool tone = ToneState();
    std::vector<CParamDef> selected;
    setAside.clear();
    for (const CParamDef& def : m_columns) {
        // Goes into neither list, so the definition is gone once ApplySelection stores the result.
        if (kind16 && def.ParamID == 28)
            continue;
        if (!tone && IsTone(def.ParamID))
            setAside.push_back(def);
        else
            selected.push_back(def);
    }
    return selected;
}

// Definitions set aside move to the end of the list, whatever their earlier position. The visible
// columns must be rebuilt afterwards.
void CProfileTextCells::ApplySelection(const std::vector<CParamDef>& chosen,
                                       const std::vector<CParamDef>& setAside)
{
    m_columns = chosen;
    m_columns.insert(m_columns.end(), setAside.begin(), setAside.end());
}

// Saves the whole list, including columns that are currently hidden. The binary type matters
// because LoadParamDefs ignores an entry of another type.
bool CProfileTextCells::SaveParamDefs() const
{
    const std::vector<std::uint8_t> bytes = WriteParamDefList(m_columns);
    return GetMainApp().WriteProfileBinary(DocSection(m_nDocKind), m_strEntry, bytes.data(),
                                           static_cast<std::uint32_t>(bytes.size()), false, true);
}
