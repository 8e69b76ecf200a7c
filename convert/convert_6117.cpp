#include "convert/convert_6117.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/utilities.h"
#include "convert/converter_registry.h"
#include "convert/text_lines.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/measurement_info.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/tree_item.h"
#include "project/view_collection.h"
#include "values/date_time.h"

namespace {

constexpr std::size_t kLineChars = 249;
// The fields of a whole record: number, model, date, time, weightings, range, elapsed time, overload
// and four levels.
constexpr std::size_t kRecordFields = 13;
// The totals a record's document holds (the AddTotal calls below), and the texts of them.
constexpr std::size_t kRecordParams = 11;
constexpr std::size_t kRecordTexts = 2;
// The shortest line a record can be: the model's four characters and twelve TABs.
constexpr std::size_t kLeastRecordChars = 16;
// From this many records on, the documents' values are made in a pool of large pages (a region of the
// pool holds those of about 1,300 records).
constexpr std::size_t kPooledRecords = 1000;
constexpr unsigned IDS_FAST = 188;
constexpr unsigned IDS_SLOW = 189;
constexpr unsigned IDS_IMPULSE = 190;
constexpr unsigned IDS_BROAD_BAND = 192;
constexpr unsigned IDS_OVERALL = 340;

// LeadingInt of the two characters at position at: two digits are read at once.
int TwoDigits(std::string_view text, std::size_t at)
{
    if (at + 2 <= text.size()) {
        const char tens = text[at], ones = text[at + 1];
        if (tens >= '0' && tens <= '9' && ones >= '0' && ones <= '9')
            return (tens - '0') * 10 + (ones - '0');
    }
    return LeadingInt(TextAt(text, at, 2));
}

CZRTimeSpan HoursMinutesSeconds(std::string_view text)
{
    return CZRTimeSpan(0, TwoDigits(text, 0), TwoDigits(text, 3), TwoDigits(text, 6), 0);
}

double LevelOrNone(std::string_view text)
{
    const double level = CConvertRecordFile::ParseLevel(text);
    return level == 0.0 ? -327.0 : level;
}

} // namespace

const CConvertRecordFile::Model CConvertRecordFile::k6117{"6117", 660, 3};
const CConvertRecordFile::Model CConvertRecordFile::k6119{"6119", 663, 8};

namespace {

// The line as its fields are cut from: a line feed at its end becomes a TAB, and a TAB ends the last
// field.
std::string TabEndedLine(std::string_view line)
{
    std::string text(line);
    if (!text.empty() && text.back() == '\n')
        text.back() = '\t';
    if (text.empty() || text.back() != '\t')
        text += '\t';
    return text;
}

// A field with its ending TAB: without the TAB, the quotes around it and the blanks at either end.
std::string CleanField(std::string field)
{
    if (!field.empty() && field.front() == '"')
        field.erase(0, 1);
    if (!field.empty() && field.back() == '\t')
        field.pop_back();
    if (!field.empty() && field.back() == '"')
        field.pop_back();
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

// A field as CleanField gives it, of a field's text without its ending TAB.
std::string_view CleanFieldView(std::string_view field)
{
    auto kept = [](char c) { return c != '"' && c != ' '; };
    if (!field.empty() && kept(field.front()) && kept(field.back()))
        return field; // nothing to drop
    if (!field.empty() && field.front() == '"')
        field.remove_prefix(1);
    if (!field.empty() && field.back() == '"')
        field.remove_suffix(1);
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

// The fields of a record line as GetRecordField gives each, viewing the line, cut in one pass that also
// counts them: false for a line of fewer than the record's fields. A line feed at the end counts as a
// TAB, so a line ending in a TAB and a line feed has an empty field after that TAB; a TAB that ends a
// line without a line feed makes no field after it.
bool CutRecord(std::string_view line, std::string_view (&fields)[kRecordFields])
{
    const bool endedByLineFeed = !line.empty() && line.back() == '\n';
    line = WithoutLineFeed(line);
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < kRecordFields; ++i) {
        const void* tab = std::memchr(line.data() + at, '\t', line.size() - at);
        if (!tab)
            return false;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(tab) - line.data());
        fields[i] = CleanFieldView(line.substr(at, end - at));
        at = end + 1;
    }
    const std::size_t tab = line.find('\t', at);
    if (tab == std::string_view::npos && at == line.size() && !endedByLineFeed)
        return false; // the last TAB ends the line: one field short
    fields[kRecordFields - 1] =
        CleanFieldView(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    return true;
}

// Nothing but blanks, TABs and the line's end.
bool IsBlankLine(std::string_view line)
{
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

std::string CConvertRecordFile::ReadRecordLine(std::FILE* file)
{
    return ReadFileLine(file, kLineChars);
}

CZRTime CConvertRecordFile::ParseRecordDate(std::string_view text)
{
    return CZRTime(LeadingInt(TextAt(text, 0, 4)), LeadingInt(TextAt(text, 5, 2)),
                   LeadingInt(TextAt(text, 8, 2)), 0, 0, 0, 0);
}

double CConvertRecordFile::ParseLevel(std::string_view text)
{
    return ParseDigitLevel(text);
}

std::string CConvertRecordFile::GetRecordField(std::string_view line, int n)
{
    const std::string text = TabEndedLine(line);
    std::size_t at = 0;
    for (int i = 1; i < n; ++i) {
        const std::size_t tab = text.find('\t', at);
        if (tab == std::string::npos)
            return {};
        at = tab + 1;
    }
    const std::size_t tab = text.find('\t', at);
    return CleanField(text.substr(at, tab == std::string::npos ? std::string::npos : tab + 1 - at));
}

CInstrumentDoc* CConvertRecordFile::Convert(CZRViewCollection* collection, std::FILE* file)
{
    TextLines lines;
    if (!lines.Load(file))
        return nullptr;
    return Convert(collection, lines);
}

CInstrumentDoc* CConvertRecordFile::Convert(CZRViewCollection* collection, TextLines& lines)
{
    const CInstrumentDoc::SettingsReadOnce scaling; // every record is a document of its own
    // Every line is at most a record: the tree takes room for them at once, and the values of a file of
    // many records go into large pages, not each record's into small ones of the heap.
    const std::size_t records = lines.LinesLeft(kLeastRecordChars);
    CTreeItem::ReserveNodes(records);
    std::optional<CParamBlock::Pool> pool;
    if (records >= kPooledRecords)
        pool.emplace();
    // The texts every record's header takes, looked up once.
    const std::string instrument = LoadResourceString(m_model.instrumentName);
    const std::string overall = LoadResourceString(IDS_OVERALL);
    const std::string slow = LoadResourceString(IDS_SLOW);
    const std::string fast = LoadResourceString(IDS_FAST);
    const std::string impulse = LoadResourceString(IDS_IMPULSE);
    const std::string broadBand = LoadResourceString(IDS_BROAD_BAND);
    const std::string peakWeighting = "C";
    CInstrumentDoc* last = nullptr;
    std::string_view line; // the line in the text lines hold
    std::string text;      // a field made into a text the document keeps
    const std::string_view recordPrefix = "Record ";
    std::string name(recordPrefix); // a document's name, the prefix kept from record to record
    std::string_view fields[kRecordFields];
    std::optional<CZRTime> midnight; // the local midnight of the date text of an earlier record
    std::string_view midnightDate;
    for (;;) {
        const bool read = lines.Read(line, kLineChars);
        if (ContainsText(line, "FAIL") || ContainsText(line, "NO DATA"))
            return nullptr;
        if (!read)
            return last;
        // A record cut short or an empty line is malformed: it makes no record of empty fields. Any other
        // short line (a title line) is not one of this model's records and ends the file as such.
        if (!CutRecord(line, fields)) {
            if (IsBlankLine(line) || GetRecordField(line, 2) == m_model.text)
                continue;
            return last;
        }
        if (fields[1] != m_model.text)
            return last;
        auto field = [&](int n) { return fields[static_cast<std::size_t>(n - 1)]; };

        name.resize(recordPrefix.size());
        name.append(field(1));
        auto* doc = new CTotalDoc(8, collection, name);
        auto* info = new CMeasurementInfo();
        doc->SetMeasurementInfo(info);
        collection->SetModifiedFlag();
        info->InstrumentCode = m_model.instrumentKind;
        info->ApplicationCode = 3;
        info->SetText(fnInstrument, instrument);
        info->SetText(fnApplication, overall);
        CInstrumentData& data = *doc->GetInstrumentData();
        data.ReserveParams(kRecordParams, kRecordTexts);

        const std::string_view range = field(7);
        const std::size_t blank = range.find(' ');
        const std::string_view lower =
            blank == std::string_view::npos ? std::string_view() : range.substr(0, blank);
        const std::string_view upper = blank == std::string_view::npos ? range : range.substr(blank + 1);
        // lower + "-" + upper + " dB", written in place
        text.resize(lower.size() + 1 + upper.size() + 3);
        char* out = text.data();
        out = std::copy(lower.begin(), lower.end(), out);
        *out++ = '-';
        out = std::copy(upper.begin(), upper.end(), out);
        std::memcpy(out, " dB", 3);
        info->SetText(fnRange, text);
        data.AddTotalNumber(CParamDef(9), LeadingInt(lower));
        data.AddTotalNumber(CParamDef(10), LeadingInt(upper));

        const std::string_view timeWeighting = field(5);
        int t = 1;
        if (EqualsNoCase(timeWeighting, "S")) {
            t = 2;
            info->SetText(fnDetector1Time, slow);
        } else if (EqualsNoCase(timeWeighting, "F")) {
            t = 3;
            info->SetText(fnDetector1Time, fast);
        } else if (EqualsNoCase(timeWeighting, "I")) {
            t = 4;
            info->SetText(fnDetector1Time, impulse);
        }
        info->SetText(fnBandwidth, broadBand);
        const std::string_view weighting = field(6);
        const int w = EqualsNoCase(weighting, "A")   ? 2
                      : EqualsNoCase(weighting, "C") ? 4
                      : EqualsNoCase(weighting, "L") ? 6
                                                     : 1;

        text.assign(weighting);
        data.AddTotalText(CParamDef(6), text);
        info->SetText(fnDetector1Frequency, text);
        data.AddTotalText(CParamDef(7, 4, 0), peakWeighting);
        info->SetText(fnDetector2Frequency, peakWeighting);

        const std::string_view date = field(3);
        if (!midnight || date != midnightDate) {
            midnight = ParseRecordDate(date); // records of one day share it
            midnightDate = date;
        }
        const CZRTime start = *midnight + HoursMinutesSeconds(field(4));
        data.AddTotalDateTime(CParamDef(2), start);
        info->SetTime(fnStartTime, start);

        const CZRTimeSpan elapsed = HoursMinutesSeconds(field(8));
        data.AddTotalNumber(CParamDef(28), elapsed.GetTotalSeconds());
        info->SetTimeSpan(fnElapsedTime, elapsed);

        data.AddTotalNumber(CParamDef(26), field(9) == "Y" ? -1.0 : -2.0);

        data.AddTotalNumber(CParamDef(14, 4, 1), LevelOrNone(field(10)));
        data.AddTotalNumber(CParamDef(17, w, t), LevelOrNone(field(11)));
        data.AddTotalNumber(CParamDef(18, w, t), LevelOrNone(field(12)));
        data.AddTotalNumber(CParamDef(15, w, 1), LevelOrNone(field(13)));
        last = doc;
    }
}

namespace {

CInstrumentDoc* ConvertOvl(ConvertRequest& request)
{
    return CConvert6117().Convert(request.collection, request.file);
}

CInstrumentDoc* ConvertD19(ConvertRequest& request)
{
    return CConvert6119().Convert(request.collection, request.file);
}

const RegisterConverter kRegisterOvl(".OVL", &ConvertOvl);
const RegisterConverter kRegisterD19(".D19", &ConvertD19);

} // namespace
