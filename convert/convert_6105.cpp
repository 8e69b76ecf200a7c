/*
 * Converts two kinds of 6105 text files: a logged one, which becomes one profile document, and an
 * overall one, which becomes one document per record. Both read their header lines in a fixed
 * order and turn the detector and weighting texts into codes that then identify the level
 * parameters. The logged file goes on with column titles and rows, whose times, pauses and
 * overloads are stored beside the levels. The overall file goes on with keyed lines up to the end
 * of the record. In both, -327 stands for a level without a value.
 */
#include "convert/convert_6105.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "app/utilities.h"
#include "convert/converter_registry.h"
#include "convert/text_lines.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/measurement_info.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/range.h"
#include "project/view_collection.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"
#include "values/text.h"
#include "values/time_locale.h"
#include "values/zr_time.h"

namespace {

constexpr std::size_t kLoggedLineChars = 79;
constexpr std::size_t kOverallLineChars = 99;
constexpr std::size_t kFieldChars = 31;
constexpr unsigned IDS_FAST = 188;
constexpr unsigned IDS_SLOW = 189;
constexpr unsigned IDS_IMPULSE = 190;
constexpr unsigned IDS_BROAD_BAND = 192;
constexpr unsigned IDS_OCTAVE = 193;
constexpr unsigned IDS_LOGGED_NAME = 304;
constexpr unsigned IDS_LOGGED = 339;
constexpr unsigned IDS_OVERALL = 340;
constexpr unsigned IDS_SLM_6105 = 656;
constexpr MarkerID kPause = 0;
constexpr MarkerID kOverload = 1;

// The detector code of a value, with its header text set.
int Detector(std::string_view value, CMeasurementInfo* info)
{
    // The codes are the ones used in level parameters: 2 for S, 3 for F, 4 for I. Any other value
    // gives 1 and sets no header text.
    if (EqualsNoCase(value, "S")) {
        info->SetText(fnDetector1Time, LoadResourceString(IDS_SLOW));
        return 2;
    }
    if (EqualsNoCase(value, "F")) {
        info->SetText(fnDetector1Time, LoadResourceString(IDS_FAST));
        return 3;
    }
    if (EqualsNoCase(value, "I")) {
        info->SetText(fnDetector1Time, LoadResourceString(IDS_IMPULSE));
        return 4;
    }
    return 1;
}

// An octave band from a frequency text ("2kHz", "500"): band type and index; a text that names no
// frequency is an octave band without an index (-327).
void OctaveBand(std::string_view value, double frequency, int& bandType, int& band, CMeasurementInfo* info)
{
    // The caller passes the bare number, so "2kHz" arrives as 2 and becomes 2000, while "500"
    // stays 500.
    if (ContainsText(value, "kHz"))
        frequency *= 1000.0;
    // Replaces the broad-band text the caller has set before.
    info->SetText(fnBandwidth, LoadResourceString(IDS_OCTAVE));
    bandType = BAND_TYPE_OCTAVE;
    const int index = BandIndexFromFrequency(frequency, BAND_TYPE_OCTAVE);
    band = index == BAND_INDEX_NONE ? -327 : index;
}

// Reads a decimal integer as the C library's "%d" does (blanks first, a sign, saturating at the int
// range); false when there is none.
bool ScanInt(std::string_view text, std::size_t& at, int& value)
{
    std::size_t i = at;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::size_t digits = i;
    if (digits < text.size() && (text[digits] == '-' || text[digits] == '+'))
        ++digits;
    if (digits >= text.size() || text[digits] < '0' || text[digits] > '9')
        return false;
    std::size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    // The sign is part of the text converted here. In " -5:3" the number starts at 1, its digits
    // at 2 and it ends at 3, so value becomes -5 and at 3. On failure neither is changed, and
    // callers rely on the 0 they set before.
    value = LeadingInt(text.substr(i, end - i));
    at = end;
    return true;
}

// "%d:%d:%d": the numbers read before the first mismatch count, the others are 0.
CZRTimeSpan ScanHoursMinutesSeconds(std::string_view text)
{
    // "1:02:03" gives 1, 2 and 3; "12:5" gives 12, 5 and 0; "12-5" stops at the dash and gives 12,
    // 0 and 0.
    int part[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ':')
                break;
            ++at;
        }
        if (!ScanInt(text, at, part[i]))
            break;
    }
    return CZRTimeSpan(0, part[0], part[1], part[2], 0);
}

double LevelOfField(const std::string& field)
{
    if (field == "---.-" || field == "N.A.")
        return -327.0;
    // The flag tells a real 0.0 from a text without a number, which would otherwise look like a
    // level of 0 dB.
    bool found = false;
    const double level = LeadingDouble(field, &found);
    return found ? level : -327.0;
}

} // namespace

std::string CConvert6105::ReadTextLine(std::FILE* file)
{
    return ReadFileLine(file, kOverallLineChars);
}

bool SplitCommaFieldList(std::string_view text, std::string* const* outputs)
{
    // The outputs end with a null pointer. With too few fields the result is false and the outputs
    // left over keep their old text: "a,b" into three fills two. Fields beyond the last output are
    // ignored, and an empty text counts as one empty field.
    std::size_t pos = 0;
    bool ended = false;
    for (std::size_t i = 0; outputs[i]; ++i) {
        if (ended)
            return false;
        std::size_t comma = text.find(',', pos);
        // A long field is cut to 31 characters, but the next one still starts behind the comma and
        // not behind the cut.
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        *outputs[i] = std::string(text.substr(pos, std::min(end - pos, kFieldChars)));
        ended = comma == std::string_view::npos;
        pos = ended ? text.size() : comma + 1;
    }
    return true;
}

CZRTime CConvert6105::ParseDate(std::string_view text)
{
    // "20040131" gives 31 January 2004 at midnight, to which the callers add the time of day.
    return CZRTime(LeadingInt(TextAt(text, 0, 4)), LeadingInt(TextAt(text, 4, 2)),
                   LeadingInt(TextAt(text, 6, 2)), 0, 0, 0, 0);
}

std::string CConvert6105::GetCsvField(std::string_view line, int n)
{
    std::string text(line);
    if (!text.empty() && text.back() == '\n')
        text.back() = ',';
    // Fields count from 1. For field 2 of the line KEY,"5" the part up to the first comma is
    // erased, the rest is cut at its comma, and the quotes and then the outer blanks go, which
    // leaves 5.
    for (int i = 1; i < n; ++i) {
        const std::size_t comma = text.find(',');
        if (comma == std::string::npos)
            return {};
        text.erase(0, comma + 1);
    }
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return {};
    text.resize(comma);
    if (!text.empty() && text.front() == '"')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

CInstrumentDoc* CConvert6105::ConvertLoggedFile(CZRViewCollection* collection, const std::string& path,
                                                CMeasurementInfo* info)
{
    TextLines lines;
    if (!lines.Load(path))
        return nullptr;
    return ConvertLoggedFile(collection, lines, info);
}

CInstrumentDoc* CConvert6105::ConvertLoggedFile(CZRViewCollection* collection, TextLines& lines,
                                                CMeasurementInfo* info)
{
    std::string line, key, value;
    // Takes the line feed off, as it would otherwise stick to the last field. The result is needed
    // for the data rows, where it ends the loop.
    auto readLine = [&] {
        const bool read = lines.Read(line, kLoggedLineChars);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return read;
    };
    // When a line has no second field, value still holds the one of an earlier line.
    auto split = [&] { return SplitCommaFields(line, &key, &value, nullptr); };

    readLine();
    // The refusals stand before the document is made, so null leaves the collection and info as
    // they were.
    if (ContainsText(line, "FAIL") || ContainsText(line, "NO DATA") || !ContainsText(line, "START_DATE"))
        return nullptr;
    split();
    CZRTime start = ParseDate(value);

    readLine();
    bool hasStartTime = false;
    // The start time is an optional line. If it is missing, the line in hand is already the log
    // rate; if it is there, one more line is read. Either way value holds the log rate after this
    // block.
    if (split() && ContainsText(key, "START_TIME")) {
        hasStartTime = true;
        start += ScanHoursMinutesSeconds(value);
        readLine();
        split();
    }

    auto* doc = new CProfileDoc(4, collection, LoadResourceString(IDS_LOGGED_NAME), 136, 136);
    doc->SetMeasurementInfo(info);
    collection->SetModifiedFlag();
    info->InstrumentCode = 2;
    info->ApplicationCode = 1;
    info->SetText(fnInstrument, LoadResourceString(IDS_SLM_6105));
    info->SetText(fnApplication, LoadResourceString(IDS_LOGGED));
    CInstrumentData& data = *doc->GetInstrumentData();

    info->SetText(fnLogRate, value + " sec.");
    const double interval = ParseDecimal(value);
    data.AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(interval < 1.0 ? 1.0 : 0.0));
    data.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(interval));

    readLine();
    split();
    data.AddTotalText(CParamDef(5), std::make_unique<CText>(value));
    const int det = Detector(value, info);

    readLine();
    split();
    info->SetText(fnBandwidth, LoadResourceString(IDS_BROAD_BAND));
    // Clearing this bit makes an ASCII letter a capital: 'a' is 0x61 and becomes 0x41. A digit
    // turns into a character that matches no letter here, so a frequency such as "500" ends at
    // code 1.
    const char first = value.empty() ? '\0' : static_cast<char>(value[0] & ~0x20);
    const int w = first == 'A' ? 2 : first == 'C' ? 4 : first == 'L' ? 6 : 1;
    int bandType = 2;
    int band = -327;
    // Code 1 means the text names no weighting, so it is read as the centre frequency of an octave
    // band. Otherwise the type stays 2 and the index -327.
    if (w == 1)
        OctaveBand(value, LeadingDouble(value), bandType, band, info);
    data.AddTotalText(CParamDef(6, w), std::make_unique<CText>(value));
    info->SetText(fnDetector1Frequency, value);

    readLine();
    split();
    const int peak = EqualsNoCase(value, "L") ? 6 : 4;
    data.AddTotalText(CParamDef(7, peak), std::make_unique<CText>(value));
    info->SetText(fnDetector2Frequency, value);

    readLine();
    split();
    info->SetText(fnRange, value);
    // "%d%c%d": a low limit, any one character and a high limit.
    int low = 0, high = 0;
    if (std::size_t at = 0; ScanInt(value, at, low) && at < value.size()) {
        // The character between the limits is stepped over, or the dash in "30-110" would be read
        // as a sign and give -110. Here low is 30 and high 110.
        ++at;
        ScanInt(value, at, high);
    }
    data.AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(low));
    data.AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(high));

    readLine(); // the first column's title
    split();

    // The rows give their time in whole seconds, which cannot tell rows apart that follow each
    // other faster. Those get no time column.
    const bool stamped = interval >= 1.0;
    CParamDesc* stamps =
        stamped ? data.AddParam(CParamDef(2), CParamDesc::pkHistory, CParamDesc::pskDateTime) : nullptr;
    // The first column is taken as the equivalent level; its title has been read but is not looked
    // at.
    std::vector<CParamDesc*> columns{
        data.AddParam(CParamDef(15, w, 1, bandType, band), CParamDesc::pkHistory, CParamDesc::pskNumber)};

    // The line in hand is now another column title or already the first data row. The loop below
    // starts with the line in hand, so the title search may read on only after it has recognised a
    // title.
    bool more = readLine();
    split();
    // Further columns are looked for only in files without a start time line.
    if (!hasStartTime && !value.empty()) {
        struct Word {
            std::string_view text;
            CParamDef def;
        };
        const Word second[] = {
            {"LT5", CParamDef(20, w, det, bandType, band)},
            {"LT3", CParamDef(19, w, det, bandType, band)},
            {"MaxL", CParamDef(17, w, det, bandType, band)},
            {"MinL", CParamDef(18, w, det, bandType, band)},
            {"MaxP", CParamDef(14, peak, 1, bandType, band)},
            {"L5", CParamDef(22, 5.0, w, det, bandType, band)},
            {"L10", CParamDef(22, 10.0, w, det, bandType, band)},
        };
        const Word third[] = {
            {"MaxL", CParamDef(17, w, det, bandType, band)},
            {"MaxP", CParamDef(14, peak, 1)},
            {"L90", CParamDef(22, 90.0, w, det, bandType, band)},
            {"L95", CParamDef(22, 95.0, w, det, bandType, band)},
        };
        // The first word found ends the search, so at most one column is added. A data row has a
        // number in this place, matches no word and stays in hand.
        for (const Word& word : second) {
            if (ContainsText(value, word.text)) {
                columns.push_back(data.AddParam(word.def, CParamDesc::pkHistory, CParamDesc::pskNumber));
                more = readLine();
                split();
                break;
            }
        }
        if (!value.empty()) {
            for (const Word& word : third) {
                if (ContainsText(value, word.text)) {
                    // Without a second column the third one's levels stand in the second column's place.
                    columns.push_back(data.AddParam(word.def, CParamDesc::pkHistory, CParamDesc::pskNumber));
                    more = readLine();
                    break;
                }
            }
        }
    }

    // The lists exist in the map only after its defaults are loaded. A list that is not found
    // leaves its pointer null, and the rows then set no such mark.
    data.GetMarkerMap().LoadDefaults();
    CMarkerList* pauses = nullptr;
    CMarkerList* overloads = nullptr;
    data.LookupMarkerList(kPause, pauses);
    data.LookupMarkerList(kOverload, overloads);

    std::string f[6];
    std::int32_t last = 0;
    CZRTimeSpan previous;
    std::vector<CZRTime> times;
    for (; more; more = readLine()) {
        // A row with fewer than six fields is passed over and counts neither as a level nor as a
        // time.
        if (!SplitCommaFields(line, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], nullptr))
            continue;
        const bool pause = EqualsNoCase(f[4], "p");
        // Pauses at the start are left out. last is still 0 after the first stored row, so a pause
        // directly behind that one is left out too.
        if (pause && last == 0)
            continue;
        if (stamps) {
            const CZRTimeSpan t = ScanHoursMinutesSeconds(f[0]);
            // A time smaller than the one before means that midnight has passed: after 23:59:58, a
            // row at 00:00:08 moves start on by a day, for this row and those that follow.
            if (t < previous)
                start += CZRTimeSpan(1, 0, 0, 0, 0);
            // One entry goes in for each row that is stored, so that times and the level columns
            // share their indexes.
            times.push_back(start + t);
            data.SetHistoryDateTime(stamps, CDateTime(times.back()), -1);
            previous = t;
        }
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // The levels stand in fields 1 to 3, so there may be three columns at most: field 4 is
            // the pause flag and field 5 the overload flag. A pause stores -327 in each column,
            // which keeps the row's index in use.
            const std::int32_t index =
                data.SetHistoryNumber(columns[c], pause ? -327.0 : LevelOfField(f[1 + c]), -1);
            if (index >= 0)
                last = index;
        }
        if (pause && pauses)
            pauses->Insert(CRange(last, last));
        if (EqualsNoCase(f[5], "o") && overloads)
            overloads->Insert(CRange(last, last));
    }

    // last is an index from 0, hence one more for the number of rows.
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(last + 1));
    if (stamps && last >= 1 && static_cast<std::size_t>(last) < times.size()) {
        // With pauses the rows are not evenly spaced, so each gets its length, the distance to the
        // next row. Rows at 10:00:00, 10:00:10 and 10:05:00 with an interval of 10 get 10, 290 and
        // 10; the last has no next row and takes the interval.
        if (pauses && pauses->GetCount() > 0) {
            CParamDesc* lengths = data.AddParam(CParamDef(28), CParamDesc::pkHistory, CParamDesc::pskNumber);
            for (std::int32_t i = 0; i < last; ++i)
                data.SetHistoryNumber(lengths, (times[i + 1] - times[i]).GetTotalMilliseconds() * 0.001, i);
            data.SetHistoryNumber(lengths, interval, last);
        }
        const CZRTime t0 = times.front();
        const CZRTime tN = times[static_cast<std::size_t>(last)];
        data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(t0));
        info->SetTime(fnStartTime, t0);
        info->SetTime(fnEndTime, tN + CZRTimeSpan(interval));
        if (tN.GetTimeDouble() > t0.GetTimeDouble())
            info->SetTimeSpan(fnElapsedTime, tN - t0);
    } else {
        data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(start));
        info->SetTime(fnStartTime, start);
        // Rows shorter than a second last one interval each; otherwise one row's 100 ms.
        const double seconds = stamped ? (last + 1) * 0.1 : (last + 1) * std::max(interval, 0.0);
        const CZRTimeSpan duration(seconds);
        info->SetTimeSpan(fnElapsedTime, duration);
        info->SetTime(fnEndTime, start + duration);
    }
    return doc;
}

CInstrumentDoc* CConvert6105::ConvertOverallFile(CZRViewCollection* collection, std::FILE* file)
{
    TextLines lines;
    if (!lines.Load(file))
        return nullptr;
    return ConvertOverallFile(collection, lines);
}

CInstrumentDoc* CConvert6105::ConvertOverallFile(CZRViewCollection* collection, TextLines& lines)
{
    std::string line;
    // Reads the next line and takes its second field, so the order of the calls is the order of
    // the lines in the file. Two calls within one argument list could run in either order and swap
    // their values.
    auto readValue = [&] {
        lines.Read(line, kOverallLineChars);
        return GetCsvField(line, 2);
    };
    CInstrumentDoc* last = nullptr;
    // One turn per record, each with a document of its own. The document of the last record is
    // returned when "[EOF]" is met.
    for (;;) {
        lines.Read(line, kOverallLineChars);
        if (ContainsText(line, "FAIL") || ContainsText(line, "NO DATA") || !ContainsText(line, "INS_RANGE"))
            return nullptr;
        // This line is already in hand from the test above; readValue would skip to the next.
        const std::string range = GetCsvField(line, 2);
        const std::string detector = readValue();
        const std::string peakText = readValue();
        const std::string weighting = readValue();
        const std::string number = readValue();

        auto* doc = new CTotalDoc(3, collection, "Record " + number);
        // Each record has its own header, so a new one is made for each document.
        auto* info = new CMeasurementInfo();
        doc->SetMeasurementInfo(info);
        collection->SetModifiedFlag();
        info->InstrumentCode = 2;
        info->ApplicationCode = 2;
        info->SetText(fnInstrument, LoadResourceString(IDS_SLM_6105));
        info->SetText(fnApplication, LoadResourceString(IDS_OVERALL));
        CInstrumentData& data = *doc->GetInstrumentData();
        last = doc;

        info->SetText(fnRange, range);
        const std::size_t dash = range.find('-');
        const double low = LeadingDouble(std::string_view(range).substr(0, dash));
        double high = 0.0;
        if (dash != std::string::npos) {
            const std::size_t d = range.find('d');
            // Cuts the unit off. In "30-120 dB" the dash is at 2 and the d at 7, so end is 6 and
            // "120" is left. If there is no d, or it stands too close to the dash, the text is
            // taken to its end.
            const std::size_t end = d == std::string::npos || d < dash + 3 ? range.size() : d - 2 + 1;
            high = LeadingDouble(std::string_view(range).substr(dash + 1, end - dash - 1));
        }
        data.AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(low));
        data.AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(high));

        const int det = Detector(detector, info);
        info->SetText(fnBandwidth, LoadResourceString(IDS_BROAD_BAND));
        // The whole text has to match here, not just its first letter as in the logged file.
        // Anything else is taken as an octave band's frequency.
        const int w = EqualsNoCase(weighting, "A")   ? 2
                      : EqualsNoCase(weighting, "C") ? 4
                      : EqualsNoCase(weighting, "L") ? 6
                                                     : 1;
        int bt = 2;
        int band = -327;
        if (w == 1)
            OctaveBand(weighting, ParseDecimal(weighting), bt, band, info);
        data.AddTotalText(CParamDef(6), std::make_unique<CText>(weighting));
        info->SetText(fnDetector1Frequency, weighting);
        const int peak = EqualsNoCase(peakText, "L") ? 6 : 4;
        info->SetText(fnDetector2Frequency, peakText);

        CZRTime start = ParseDate(readValue());
        const std::string time = readValue();
        // The parts are taken by their places, as in "10:20:30", whatever stands between them.
        start += CZRTimeSpan(0, LeadingInt(TextAt(time, 0, 2)), LeadingInt(TextAt(time, 3, 2)),
                             LeadingInt(TextAt(time, 6, 2)), 0);
        data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(start));
        info->SetTime(fnStartTime, start);

        const std::string elapsedText = readValue();
        // The hours have four digits here: "0012:30:05" is 12 hours, 30 minutes and 5 seconds,
        // stored as 45005 seconds.
        const CZRTimeSpan elapsed(0, LeadingInt(TextAt(elapsedText, 0, 4)),
                                  LeadingInt(TextAt(elapsedText, 5, 2)),
                                  LeadingInt(TextAt(elapsedText, 8, 2)), 0);
        data.AddTotalNumber(CParamDef(28), std::make_unique<CNumber>(elapsed.GetTotalSeconds()));
        info->SetTimeSpan(fnElapsedTime, elapsed);

        data.AddTotalNumber(CParamDef(24), std::make_unique<CNumber>(ParseDecimal(readValue())));
        data.AddTotalNumber(CParamDef(27), std::make_unique<CNumber>(ParseDecimal(readValue())));

        // A line with ">" ends the record and one with "[EOF]" the file. Lines between them may
        // come in any order, and a key not known here is passed over.
        while (!lines.AtEnd()) {
            lines.Read(line, kOverallLineChars);
            if (ContainsText(line, ">") || ContainsText(line, "[EOF]"))
                break;
            const std::string key = GetCsvField(line, 1);
            CParamDef def;
            if (key == "MAX_P") {
                // The peak takes its own weighting code from the header and detector code 1, and
                // it carries no band.
                def = CParamDef(14, peak, 1);
            } else if (key == "MAX_L") {
                def = CParamDef(17, w, det, bt, band);
            } else if (key == "MIN_L") {
                def = CParamDef(18, w, det, bt, band);
            } else if (key == "LEQ") {
                def = CParamDef(15, w, 1, bt, band);
            } else if (key == "LIM") {
                // LIM shares its parameter with LEQ; code 4, the one Detector gives for I, tells
                // them apart.
                def = CParamDef(15, w, 4, bt, band);
            } else if (key == "SEL") {
                // The detector counts here only when it is I; S and F both give 1.
                def = CParamDef(16, w, det == 4 ? 4 : 1, bt, band);
            } else if (key == "LTM3") {
                def = CParamDef(19, w, det, bt, band);
            } else if (key == "LTM5") {
                def = CParamDef(20, w, det, bt, band);
            } else if (key == "LAV4" || key == "LAV5") {
                // Both keys are stored under the same parameter, so the 4 or 5 is kept as a total
                // of its own.
                data.AddTotalNumber(CParamDef(34), std::make_unique<CNumber>(key == "LAV4" ? 4.0 : 5.0));
                def = CParamDef(35, w, 1, bt, band);
            } else if (key == "LEPD") {
                def = CParamDef(21, w, 1, bt, band);
            } else if (key == "TE") {
                // Hours "h" minutes, read as the time span hours, minutes and seconds in the locale's
                // notation; a value without "h" names no span.
                std::string exposure = GetCsvField(line, 2);
                // With ":" as separator "7h30" becomes "7:30" and then "7:30:00", which is stored
                // as 27000 seconds. A text that cannot be parsed adds nothing.
                const std::size_t h = exposure.find_first_of("hH");
                if (h != std::string::npos) {
                    const std::string& separators = GetTimeLocale().timeSeparator;
                    const char separator = separators.empty() ? ':' : separators[0];
                    exposure[h] = separator;
                    exposure += separator;
                    exposure += "00";
                    CZRTimeSpan span;
                    if (span.Parse(exposure))
                        data.AddTotalNumber(CParamDef(23), std::make_unique<CNumber>(span.GetTotalSeconds()));
                }
                continue;
            } else if (key.size() >= 2 && key.size() <= 3 && key[0] == 'L' &&
                       key.find_first_not_of("0123456789", 1) == std::string::npos) {
                // "L95" gives 95, which becomes part of the parameter's identity. "L0" and "L00"
                // are left out by the range test.
                const int n = LeadingInt(std::string_view(key).substr(1));
                if (n < 1 || n > 99)
                    continue;
                def = CParamDef(22, static_cast<double>(n), w, det, bt, band);
            } else {
                continue;
            }
            const std::string value = GetCsvField(line, 2);
            // "N.A." adds no total at all, while "---.-" adds one that holds -327.
            if (value == "N.A.")
                continue;
            data.AddTotalNumber(def,
                                std::make_unique<CNumber>(value == "---.-" ? -327.0 : ParseDecimal(value)));
        }
        // Tests the line that ended the loop above. After ">" the next turn reads the header of
        // the following record.
        if (ContainsText(line, "[EOF]"))
            return last;
    }
}

namespace {

CInstrumentDoc* ConvertLogged(ConvertRequest& request)
{
    return CConvert6105().ConvertLoggedFile(request.collection, request.path, request.info);
}

CInstrumentDoc* ConvertOverall(ConvertRequest& request)
{
    return CConvert6105().ConvertOverallFile(request.collection, request.file);
}

// The logged converter opens its file by path and the overall one reads the file the request has
// open already.
const RegisterConverter kRegisterLogged(".L_R", &ConvertLogged);
const RegisterConverter kRegisterOverall(".ALL", &ConvertOverall);

} // namespace
