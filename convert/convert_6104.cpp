/*
 * Turns a 6104 text file into one profile document. The header is read strictly line by line,
 * since a line's place decides its meaning, and it yields the codes and the level base from which
 * the columns are set up. Each data row then appends one value per column and may set marks at the
 * row just stored. The totals that depend on the number of rows are written last.
 */
#include "convert/convert_6104.h"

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
#include "values/number.h"
#include "values/text.h"
#include "values/zr_time.h"

namespace {

constexpr std::size_t kLineChars = 99;
constexpr unsigned IDS_FAST = 188;
constexpr unsigned IDS_SLOW = 189;
constexpr unsigned IDS_IMPULSE = 190;
constexpr unsigned IDS_BROAD_BAND = 192;
constexpr unsigned IDS_SLM_6104 = 661;
constexpr MarkerID kOverload = 1;

// Gives -1 for a character that is no hexadecimal digit, which ends the number in GetHexLevel.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The level identities of the column modes, in column order: 'P' peak, 'X' maximum, 'E' equivalent,
// 'N' minimum.
std::string_view ColumnsOfMode(int mode)
{
    static constexpr std::string_view kModes[] = {"", "PXEN", "PXE", "PE", "XEN", "XE", "P", "X", "E", "N"};
    // The mode digit is the index, with an unused entry at 0. Mode 2 gives "PXE", three columns; a
    // mode outside 1 to 9 gives none, and the rows then store no levels.
    return mode >= 1 && mode <= 9 ? kModes[mode] : std::string_view{};
}

} // namespace

std::string CConvert6104::ReadTextLine(std::FILE* file)
{
    return ReadFileLine(file, kLineChars);
}

double CConvert6104::GetHexLevel(std::string_view row, int column) const
{
    // A column takes four characters, three digits and one between. In the row "1F4 12C" column 0
    // is 500 tenths, 50.0, and column 1 starts at character 4 and is 300 tenths, 30.0. No digits
    // at all give 0.0.
    const std::string_view digits = TextAt(WithoutLineFeed(row), static_cast<std::size_t>(column) * 4, 3);
    int value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            break;
        value = value * 16 + d;
    }
    return value * 0.1;
}

CZRTime CConvert6104::ParseDateTime(std::string_view text) const
{
    int year = LeadingInt(TextAt(text, 0, 4));
    // The second test works on the result of the first: 95 becomes 1995 and stays, 5 becomes 1905
    // and then 2005. A year such as 2004 passes both unchanged.
    if (year < 100)
        year += 1900;
    if (year < 1990)
        year += 100;
    return CZRTime(year, LeadingInt(TextAt(text, 5, 2)), LeadingInt(TextAt(text, 8, 2)),
                   LeadingInt(TextAt(text, 11, 2)), LeadingInt(TextAt(text, 14, 2)),
                   LeadingInt(TextAt(text, 17, 2)), 0);
}

int CConvert6104::ParseSeconds(std::string_view text) const
{
    // "00:01:30" gives 0 + 60 + 30 = 90. The characters between the numbers are not looked at.
    return LeadingInt(TextAt(text, 0, 2)) * 3600 + LeadingInt(TextAt(text, 3, 2)) * 60 +
           LeadingInt(TextAt(text, 6, 2));
}

double CConvert6104::ParseNumber(std::string_view text) const
{
    return ParseDigitLevel(text);
}

CInstrumentDoc* CConvert6104::Convert(CZRViewCollection* collection, const std::string& path,
                                      CMeasurementInfo* info)
{
    TextLines lines;
    if (!lines.Load(path))
        return nullptr;
    return Convert(collection, lines, info);
}

CInstrumentDoc* CConvert6104::Convert(CZRViewCollection* collection, TextLines& lines, CMeasurementInfo* info)
{
    std::string line;
    lines.Read(line, kLineChars);
    // The second read overwrites the first line, which is not used; the module's name is expected
    // in the second.
    lines.Read(line, kLineChars);
    // Every refusal comes before the document is made, so a null result leaves the collection and
    // info untouched.
    if (!ContainsText(line, "6104/QM4821"))
        return nullptr;
    lines.Read(line, kLineChars);
    if (ContainsText(line, "000000 VALUES"))
        return nullptr;
    const std::string_view title = WithoutLineFeed(line);
    // The name ends at the first comma and the date runs from the first ", " to the comma after
    // it. From "Yard, 1995-03-04 10:20:30, x" come "Yard" and "1995-03-04 10:20:30". Both are
    // taken out before line is read again, because title looks into it.
    const std::size_t comma = title.find(',');
    const std::string name(title.substr(0, comma));
    std::string_view when;
    if (const std::size_t after = title.find(", "); after != std::string_view::npos) {
        when = title.substr(after + 2);
        when = when.substr(0, when.find(','));
    }
    const CZRTime start = ParseDateTime(when);

    auto* doc = new CProfileDoc(4, collection, name, 136, 136);
    doc->SetMeasurementInfo(info);
    collection->SetModifiedFlag();
    info->InstrumentCode = 2;
    info->ApplicationCode = 1;
    info->SetText(fnInstrument, LoadResourceString(IDS_SLM_6104));
    info->SetText(fnApplication, "QM 4821");
    CInstrumentData& data = *doc->GetInstrumentData();

    lines.Read(line, kLineChars);
    const std::string range(TextAt(WithoutLineFeed(line), 3));
    info->SetText(fnRange, range + " dB");
    // "30-110" gives 30 and 110. Without a dash the whole text is the low limit and the high one
    // is 0.
    const std::size_t dash = range.find('-');
    const double low = LeadingDouble(std::string_view(range).substr(0, dash));
    const double high =
        dash == std::string::npos ? 0.0 : LeadingDouble(std::string_view(range).substr(dash + 1));
    data.AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(low));
    data.AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(high));

    lines.Read(line, kLineChars);
    const std::string weighting(TextAt(WithoutLineFeed(line), 3));
    info->SetText(fnBandwidth, LoadResourceString(IDS_BROAD_BAND));
    const char first = weighting.empty() ? '\0' : weighting[0];
    // This code goes into each level column below. An empty or unknown weighting gets 6 as well.
    const int w = first == 'A' ? 2 : first == 'C' ? 4 : 6;
    data.AddTotalText(CParamDef(6, w), std::make_unique<CText>(weighting));
    data.AddTotalText(CParamDef(7, w), std::make_unique<CText>(weighting));
    info->SetText(fnDetector1Frequency, weighting);
    info->SetText(fnDetector2Frequency, weighting);

    lines.Read(line, kLineChars);
    const std::string detector(TextAt(WithoutLineFeed(line), 3, 1));
    data.AddTotalText(CParamDef(5), std::make_unique<CText>(detector));
    // 1 stays for a letter not listed here, and the header then gets no detector time.
    int det = 1;
    if (detector == "S") {
        det = 2;
        info->SetText(fnDetector1Time, LoadResourceString(IDS_SLOW));
    } else if (detector == "F") {
        det = 3;
        info->SetText(fnDetector1Time, LoadResourceString(IDS_FAST));
    } else if (detector == "I") {
        det = 4;
        info->SetText(fnDetector1Time, LoadResourceString(IDS_IMPULSE));
    }

    lines.Read(line, kLineChars);
    const std::string rate(TextAt(WithoutLineFeed(line), 5, 8));
    info->SetText(fnLogRate, rate);
    const int interval = ParseSeconds(rate);
    data.AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
    data.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(interval));

    lines.Read(line, kLineChars);
    // The rows hold levels above this base. With a base of 30, the digits "1F4" are stored as 50.0
    // + 30 = 80.0.
    const double base = ParseNumber(TextAt(WithoutLineFeed(line), 5)) + low;

    lines.Read(line, kLineChars);
    lines.Read(line, kLineChars);
    lines.Read(line, kLineChars);
    const std::string_view modeText = TextAt(WithoutLineFeed(line), 14, 1);
    const int mode = modeText.empty() || modeText[0] < '0' || modeText[0] > '9' ? 0 : modeText[0] - '0';
    std::vector<CParamDesc*> columns;
    for (char c : ColumnsOfMode(mode)) {
        // Peak and equivalent levels take detector code 1 whatever the header says; maximum and
        // minimum take the code read from it.
        const CParamDef def = c == 'P'   ? CParamDef(14, w, 1)
                              : c == 'X' ? CParamDef(17, w, det)
                              : c == 'E' ? CParamDef(15, w, 1)
                                         : CParamDef(18, w, det);
        columns.push_back(data.AddParam(def, CParamDesc::pkHistory, CParamDesc::pskNumber));
    }

    // The defaults have to be in the map before a list is looked up. A list that is not found
    // gives null, and its marks are dropped.
    data.GetMarkerMap().LoadDefaults();
    auto list = [&](MarkerID id) {
        CMarkerList* found = nullptr;
        return data.LookupMarkerList(id, found) ? found : nullptr;
    };

    // This read passes over the column titles; the next one brings the first data row, which the
    // loop takes before reading on.
    lines.Read(line, kLineChars);
    lines.Read(line, kLineChars);
    std::int32_t last = 0;
    while (!lines.HitEnd()) {
        const std::string_view row = WithoutLineFeed(line);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // The index that comes back is kept in last, so the marks of this row land on the
            // values just stored.
            const std::int32_t index =
                data.SetHistoryNumber(columns[c], GetHexLevel(row, static_cast<int>(c)) + base, -1);
            if (index >= 0)
                last = index;
        }
        // A star in the first character does not count as an overload.
        if (row.size() > 1 && row.find('*', 1) != std::string_view::npos)
            if (CMarkerList* overload = list(kOverload))
                overload->Insert(CRange(last, last));
        if (!row.empty()) {
            const char digit = row.back();
            // Digits 1 to 9 go to markers 3 to 11 and 0 goes to 12, after the ninth.
            if (digit >= '0' && digit <= '9')
                if (CMarkerList* marker = list(digit == '0' ? MarkerID(12) : MarkerID(digit - '0' + 2)))
                    marker->Insert(CRange(last, last));
        }
        lines.Read(line, kLineChars);
    }

    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(last + 1));
    data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(start));
    info->SetTime(fnStartTime, start);
    // Indexes start at 0, so with last at 99 and 10 seconds a row the duration is 100 * 10 = 1000
    // seconds.
    const CZRTimeSpan duration(static_cast<double>(last + 1) * interval);
    info->SetTimeSpan(fnElapsedTime, duration);
    info->SetTime(fnEndTime, start + duration);
    return doc;
}

namespace {

CInstrumentDoc* Convert821(ConvertRequest& request)
{
    return CConvert6104().Convert(request.collection, request.path, request.info);
}

// Nothing calls Convert821 by name; this static object hands it over for the extension when the
// program starts.
const RegisterConverter kRegister821(".821", &Convert821);

} // namespace
