/*
 * Turns a ".TOM" totals file and the ".top", ".prp" and ".prs" files beside it into a total
 * document and up to two profile documents. Convert reads the totals file into m_tom, takes the
 * level offset, weightings, statistics parameter, marker names and times from its blocks, and then
 * hands over to ConvertProfile for each profile file. The profile files carry records without a
 * description of their columns; the column lists stay in m_tom, so the totals file has to be
 * parsed first. ColumnOf maps a column code to a parameter for totals and records alike.
 * CreateProfileSeries fills m_series, which the record loop then indexes by code, and
 * ConvertPrsFile adds one distribution per report record.
 */
#include "import/convert_qm4943.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "app/utilities.h"
#include "convert/converter_registry.h"
#include "convert/file_names.h"
#include "derived/statistic_functions.h"
#include "platform/prompts.h"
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
#include "values/statistic.h"
#include "values/text.h"

namespace fs = std::filesystem;

namespace {

constexpr auto pkTotal = CParamDesc::pkTotal;
constexpr auto pkHistory = CParamDesc::pkHistory;
constexpr auto pskNumber = CParamDesc::pskNumber;
constexpr auto pskStatistic = CParamDesc::pskStatistic;
constexpr auto pskDateTime = CParamDesc::pskDateTime;

// A file is refused when this text is missing: the totals file is searched whole, a profile file
// in its header bytes and a ".prs" file in its first 1000 bytes.
constexpr std::string_view kModule = "ZR6150 QM4943";

// How the raw value of a column reads.
enum class Value : std::uint8_t { none, level, time, count, rawLevel, flags, percentile };

// The parameter of a column code. Frequency weighting -1 is the broadband weighting W.
struct Column {
    // Zero in freq or time is passed on to CParamDef as it stands; for flags and percentile
    // columns the three numbers are not used at all.
    std::int32_t id, freq, time;
    Value value;
};

// A placeholder, because the broadband weighting is known only once the set-up block is read; the
// users of ColumnOf replace it by m_nBroadWeighting before they build a CParamDef.
constexpr std::int32_t kW = -1;

// Codes run in groups: within a group the lower half has frequency 2 and the upper half the
// broadband one, and fsi or the parity of the code picks the time weighting. Code 9, for example,
// lies in 5 to 10 and above 7, so it is broadband, and (9 - 5) % 3 = 1 selects kFSI[1] = 2, giving
// {17, kW, 2, level}. A code without an entry gives Value::none, which the callers skip while
// still stepping over its bytes.
Column ColumnOf(std::int32_t code)
{
    static constexpr std::int32_t kFSI[3] = {3, 2, 4};
    auto fsi = [](std::int32_t first, std::int32_t code) { return kFSI[(code - first) % 3]; };
    if (code == 1 || code == 2)
        return {15, code == 1 ? 2 : kW, 1, Value::level};
    if (code == 3 || code == 4)
        return {14, code == 3 ? 2 : kW, 1, Value::level};
    if (code >= 5 && code <= 10)
        return {17, code <= 7 ? 2 : kW, fsi(5, code), Value::level};
    if (code >= 11 && code <= 16)
        return {18, code <= 13 ? 2 : kW, fsi(11, code), Value::level};
    if (code == 17 || code == 18)
        return {15, code == 17 ? 2 : kW, 4, Value::level};
    if (code == 19)
        return {0, 0, 0, Value::flags};
    if (code == 20 || code == 21)
        return {29, code == 20 ? 2 : kW, 1, Value::time};
    if (code >= 22 && code <= 27)
        return {30, code <= 24 ? 2 : kW, fsi(22, code), Value::time};
    if (code >= 28 && code <= 33)
        return {31, code <= 30 ? 2 : kW, fsi(28, code), Value::time};
    // Here parity decides between two time weightings: 34 and 36 give 3, 35 and 37 give 2.
    if (code >= 34 && code <= 37)
        return {19, code <= 35 ? 2 : kW, code % 2 == 0 ? 3 : 2, Value::level};
    if (code >= 38 && code <= 41)
        return {20, code <= 39 ? 2 : kW, code % 2 == 0 ? 3 : 2, Value::level};
    if (code == 42 || code == 43)
        return {11, code == 42 ? 2 : kW, 0, Value::count};
    if (code >= 44 && code <= 50)
        return {0, 0, 0, Value::percentile};
    if (code == 51)
        return {16, 2, 1, Value::level};
    if (code == 52)
        return {28, 0, 0, Value::count};
    if (code == 53)
        return {27, 0, 0, Value::rawLevel};
    if (code == 55)
        return {2, 0, 0, Value::time};
    if (code == 57)
        return {3, 0, 0, Value::time};
    return {0, 0, 0, Value::none};
}

// The format must hold exactly one conversion for a double; snprintf cuts a longer result to 63
// characters.
std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The decimal number of a fixed field (leading blanks, digits); -1 when it holds none.
std::int64_t FieldNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    // Without this test an empty or unreadable field would look like 0, which ConvertProfile
    // treats as a length to be worked out from the file size.
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        return -1;
    std::int64_t value = 0;
    // Reading stops at the first character that is no digit, so "  120 x" gives 120. Capping after
    // each digit keeps value * 10 far inside 64 bits however many digits follow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
    return value;
}

// Low byte first, with the sign kept: the bytes 34 12 (hex) give 4660 and FF FF give -1. There is
// no range check, so the caller must know that at + 1 lies inside bytes.
std::int16_t WordAt(std::string_view bytes, std::size_t at)
{
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                     (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// Four bytes, low byte first; the loop starts at the highest one so that each shift moves it up.
// The caller must have checked that at + 3 lies inside bytes.
std::int32_t LongAt(std::string_view bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

// A column's raw value at position of bytes by its size (1 unsigned, 2 signed, 4); other sizes give 0.
std::int32_t RawValue(std::string_view bytes, std::size_t at, std::uint32_t size)
{
    // One-byte values are unsigned, so 0xFF reads as 255 here while the two-byte FF FF reads as
    // -1.
    if (size == 1)
        return static_cast<std::uint8_t>(bytes[at]);
    if (size == 2)
        return WordAt(bytes, at);
    if (size == 4)
        return LongAt(bytes, at);
    return 0;
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed open needs no special case
// and each early return closes the file.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Leaves the file at its start, which ConvertProfile needs because it reads the header straight
// afterwards. A failure gives 0, which the callers treat as a file that holds no data.
std::uint64_t SizeOf(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// The file beside path with another extension (from the path's last dot), in whatever letter case it
// has there.
std::string Sibling(const std::string& path, std::string_view extension)
{
    const fs::path p(path);
    std::string stem = p.filename().string();
    // Only the last extension goes: "a.b.tom" with ".top" becomes "a.b.top". A name without a dot
    // is kept whole, since substr accepts npos as a length.
    stem = stem.substr(0, stem.rfind('.'));
    return ResolveInFolder(p.parent_path(), stem + std::string(extension)).string();
}

// The progress of one file.
std::unique_ptr<platform::Progress> BeginFileProgress(const std::string& name)
{
    // The result may be null, so whoever uses it tests it before setting a position.
    auto progress = platform::CurrentPrompts().BeginProgress(LoadResourceString(402) + " " + name + ":", false);
    if (progress)
        progress->SetRange(0, 100);
    return progress;
}

} // namespace

CConvertQM4943::CConvertQM4943() : CConvert6150(-12301) {}

// Offsets count from the start of the block's data. A block too short for the value throws instead
// of reading on into the next block, which ends the whole conversion.
std::int16_t CConvertQM4943::Word(Block block, std::uint32_t offset) const
{
    if (!InBlock(block, offset, 2))
        throw ConvertFormatError();
    return GetWord(m_tom, BlockOffset(block) + offset);
}

std::int32_t CConvertQM4943::Long(Block block, std::uint32_t offset) const
{
    if (!InBlock(block, offset, 4))
        throw ConvertFormatError();
    return GetLong(m_tom, BlockOffset(block) + offset);
}

// The order of the steps matters: the level offset, weighting, statistics parameter and marker
// names must be set before any value is decoded, and the profile files come last because they use
// all of these and the column lists in m_tom.
CInstrumentDoc* CConvertQM4943::Convert(CZRViewCollection* collection, CMeasurementInfo* info,
                                        std::string path, std::string name)
{
    // 1. and 2. The whole file, with its module header and every block the others need.
    File file(OpenFileToConvert(path));
    if (!file || !collection || !info)
        return nullptr;
    // One byte more than the limit is asked for, so a file that is too large shows up as a size
    // above kMaxTotalsFile without its full length being read.
    m_tom.assign(kMaxTotalsFile + 1, '\0');
    m_tom.resize(std::fread(m_tom.data(), 1, m_tom.size(), file.get()));
    file.reset();
    if (m_tom.size() > kMaxTotalsFile || m_tom.find(kModule) == std::string::npos)
        return nullptr;
    if (!ParseBlocks(m_tom, static_cast<std::uint32_t>(m_tom.size())))
        return nullptr;
    // These blocks are read further down without another test for presence. bGpsData and
    // bBroadStat are optional and are tested where they are used. Returning here still leaves no
    // document behind.
    for (Block b : {bCalibrationSetup, bInitialCalibration, bSerialNo, bMeasPar, bTotalMeasLogList,
                    bTotalProfileSubSecLogList, bTotalProfileLogList, bPeriodicReportLogList, bProfileData})
        if (!HasBlock(b))
            return nullptr;
    // 3. The level offset.
    m_dLevelOffset = 9398.0 - Word(bCalibrationSetup, 24) - Word(bCalibrationSetup, 48);
    // 4. The module and the instrument's header fields.
    if (!ReadModuleId(m_tom, info, 0))
        return nullptr;

    // 5. The total document; the dispatcher deletes it with the collection when anything below throws.
    auto* doc = new CTotalDoc(0, collection, name + ".tom");
    // The document has the collection as its owner from here on, so the checks that return null
    // all stand above this point.
    doc->SetMeasurementInfo(info);
    CInstrumentData* data = doc->GetInstrumentData();

    // 6. The measuring range.
    const double k = (m_dLevelOffset - 301) * 0.1;
    // The lower end lies 110 below the upper one. If both calibration words were 0, the offset
    // would be 9398, k = 909.7, the upper end 90.97 and the lower end -19.03, shown as "-19.0-91.0
    // dB".
    m_dUpper = k * 0.1;
    m_dLower = (k - 1100) * 0.1;
    info->SetText(fnRange, Printf("%4.1f", m_dLower) + "-" + Printf("%4.1f", m_dUpper) + " dB");
    data->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(m_dLower));
    data->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(m_dUpper));
    // 7. Interval and report period.
    m_dLogInterval = Long(bMeasPar, 22) * 0.001;
    // The stored word is scaled by 60, so 15 gives 900; the logging interval above is scaled by
    // 0.001, so 500 gives 0.5.
    m_dReportPeriod = Word(bMeasPar, 20) * 60.0;
    info->SetText(fnBandwidth, LoadResourceString(192));
    info->SetText(10, "S F I");
    data->AddTotalText(CParamDef(6, 2, 0), std::make_unique<CText>("A"));
    // 8. The broadband weighting.
    const std::int32_t weighting = Word(bMeasPar, 6);
    // Any word other than 0 or 1 leaves 0 here: no broadband text is written, and broadband
    // columns get frequency 0 in their parameters.
    m_nBroadWeighting = 0;
    if (weighting == 0 || weighting == 1) {
        m_nBroadWeighting = weighting == 0 ? 4 : 6;
        info->SetText(12, weighting == 0 ? "A C" : "A L");
        data->AddTotalText(CParamDef(6, m_nBroadWeighting, 0), std::make_unique<CText>(weighting == 0 ? "C" : "L"));
    }
    // 9. The statistics parameter.
    static constexpr std::int32_t kStat[6][3] = {{15, 2, 1}, {15, -1, 1}, {22, 2, 3},
                                                 {22, 2, 2}, {22, -1, 3}, {22, -1, 2}};
    // The word selects a row of kStat: 4 gives parameter 22 with the broadband weighting and time
    // weighting 3. Outside 0 to 5 m_bStatistics is false, and then the percentile columns, the
    // total distribution and the ".prs" distributions are all left out.
    const std::int32_t statistics = Word(bMeasPar, 4);
    m_bStatistics = statistics >= 0 && statistics <= 5;
    if (m_bStatistics) {
        m_nStatId = kStat[statistics][0];
        m_nStatFreq = kStat[statistics][1] == kW ? m_nBroadWeighting : kStat[statistics][1];
        m_nStatTime = kStat[statistics][2];
        if (m_nStatTime == 2 || m_nStatTime == 3)
            info->SetText(11, LoadResourceString(m_nStatTime == 2 ? 189 : 188));
        if (m_nStatFreq == 2 || m_nStatFreq == 4 || m_nStatFreq == 6)
            info->SetText(13, m_nStatFreq == 2 ? "A" : m_nStatFreq == 4 ? "C" : "L");
    }
    // 10. The user markers' names.
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Four fields of 9 bytes, at offsets 26, 35, 44 and 53, so the block must hold 62 bytes.
        const std::uint32_t at = 26 + 9 * i;
        if (!InBlock(bMeasPar, at, 9))
            throw ConvertFormatError();
        std::string text = m_tom.substr(BlockOffset(bMeasPar) + at, 9);
        // The name ends at the first zero byte, or fills all 9 bytes when there is none.
        text = text.substr(0, text.find('\0'));
        // For a field of blanks find_first_not_of gives npos, and min turns that into the whole
        // length, so the name becomes empty and ConvertProfile keeps the marker's default name.
        text.erase(0, std::min(text.size(), text.find_first_not_of(" \t\r\n\v\f")));
        m_markerNames[i] = text;
    }
    // 11. GPS.
    if (HasBlock(bGpsData) && InBlock(bGpsData, 0, 42))
        FormatGpsText(info, m_tom, BlockOffset(bGpsData));
    // 12. and 13. Totals and times.
    ReadTotals(data);
    // Needs ReadTotals to have run, since that sets m_nStart and m_nEnd. The subtraction is done
    // in 64 bits because the difference of two 32-bit values may not fit in 32.
    data->AddTotalNumber(CParamDef(28), std::make_unique<CNumber>(static_cast<double>(
                                            static_cast<std::int64_t>(m_nEnd) - m_nStart)));
    const double start = InstrumentSecondsToTime(m_nStart);
    const double end = InstrumentSecondsToTime(m_nEnd);
    info->SetTime(fnStartTime, CZRTime(start));
    info->SetTime(fnEndTime, CZRTime(end));
    info->SetTimeSpan(fnElapsedTime, CZRTimeSpan(static_cast<double>(static_cast<std::int64_t>(m_nEnd) - m_nStart)));
    // 14. The total distribution.
    if (HasBlock(bBroadStat))
        if (m_bStatistics)
            ReadStatData(data, std::string_view(m_tom).substr(BlockOffset(bBroadStat), BlockSize(bBroadStat)),
                         m_nStatId, m_nStatFreq, m_nStatTime, true, false, nullptr, 0);

    // 15. The profile files beside it.
    if (CInstrumentDoc* top = ConvertTopFile(collection, Sibling(path, ".top"), name + ".top"))
        top->SetMeasurementInfo(info);
    // A null result for either profile file does not affect the total document, which is returned
    // in any case.
    if (CInstrumentDoc* prp = ConvertPrpFile(collection, Sibling(path, ".prp"), name + ".prp"))
        prp->SetMeasurementInfo(info);
    return doc;
}

// Walks two blocks side by side: bTotalMeasLogList says for each column its code, width and an
// extra word, and bProfileData holds the values packed one after another in the same order.
void CConvertQM4943::ReadTotals(CInstrumentData* data)
{
    const std::int32_t claimed = Word(bTotalMeasLogList, 2);
    const std::uint32_t size = BlockSize(bTotalMeasLogList);
    const std::int64_t held = size >= 4 ? (size - 4) / 4 : 0;
    // The list's own count is trusted only as far as the block has room for entries of 4 bytes: a
    // claim of 9 in a block of 24 bytes gives (24 - 4) / 4 = 5 columns, and a negative claim gives
    // none.
    const std::int64_t columns = std::min<std::int64_t>(std::max(claimed, std::int32_t{0}), held);
    const std::string_view values = std::string_view(m_tom).substr(BlockOffset(bProfileData), BlockSize(bProfileData));
    // The values begin after the first two bytes of the block.
    std::uint64_t at = 2;
    const std::uint32_t list = BlockOffset(bTotalMeasLogList) + 4;
    for (std::int64_t j = 0; j < columns; ++j) {
        const std::uint32_t entry = list + static_cast<std::uint32_t>(4 * j);
        const std::int32_t code = GetByte(m_tom, entry);
        const std::uint32_t width = GetByte(m_tom, entry + 1);
        const std::int32_t word = GetWord(m_tom, entry + 2);
        if (at + width > values.size())
            break; // the values end with the bytes the block holds
        const std::int32_t raw = RawValue(values, static_cast<std::size_t>(at), width);
        // Advances for each column, even for one of an unsupported width, because the position of
        // each later value depends on the widths before it.
        at += width;
        if (width == 1 || width == 2 || width == 4)
            AddTotalValue(data, code, raw, word);
    }
}

// Start, end and overload are kept in members before the column is classified, because later steps
// need them: the elapsed time and the profile totals are built from m_nStart and m_nEnd.
void CConvertQM4943::AddTotalValue(CInstrumentData* data, std::int32_t code, std::int32_t raw, std::int32_t word)
{
    if (code == 53)
        m_nOverload = raw;
    if (code == 55)
        m_nStart = raw;
    if (code == 57)
        m_nEnd = raw;
    const Column c = ColumnOf(code);
    CParamDef def;
    switch (c.value) {
    case Value::none:
    case Value::flags:
        return;
    case Value::percentile:
        if (!m_bStatistics)
            return;
        // The list word holds the percentile times 100 and the division is in whole numbers, so
        // 9500 gives 95 and 9550 gives 95 too.
        def = CParamDef(m_nStatId, m_nStatFreq, m_nStatTime, 2, -327, static_cast<double>(word / 100));
        break;
    default:
        // Code 52 maps to parameter 28, which Convert writes itself as end minus start; adding it
        // here would put two values under one parameter.
        if (code == 52)
            return;
        def = CParamDef(c.id, c.freq == kW ? m_nBroadWeighting : c.freq, c.time);
        break;
    }
    switch (c.value) {
    case Value::time:
        data->AddTotalDateTime(def, std::make_unique<CDateTime>(CZRTime(InstrumentSecondsToTime(raw))));
        break;
    case Value::count:
        data->AddTotalNumber(def, std::make_unique<CNumber>(static_cast<double>(raw)));
        break;
    case Value::rawLevel:
        data->AddTotalNumber(def, std::make_unique<CNumber>(RawToLevel(raw)));
        break;
    default:
        // Ordinary levels need the calibration offset of this file, while code 53 goes through
        // RawToLevel without it.
        data->AddTotalNumber(def, std::make_unique<CNumber>(RawToLevelOffset(raw, m_dLevelOffset)));
        break;
    }
}

// The block is a head of 24 bytes followed by the counters of the classes first to last only. On
// false, out is an empty statistic, which ReadStatData can still store for a record.
bool CConvertQM4943::DecodeStatData(std::string_view block, CStatistic& out) const
{
    out = CStatistic();
    if (block.size() < 24)
        return false;
    const std::int32_t classes = WordAt(block, 16);
    const std::int32_t first = WordAt(block, 18);
    const std::int32_t last = WordAt(block, 20);
    const bool wide = WordAt(block, 22) != 0;
    const std::uint32_t width = wide ? 4 : 2;
    // Class indexes outside the counter array, or counters past the block, make the layout unusable.
    if (classes <= 0 || first < 0 || last < first || last >= classes)
        return false;
    // With first 10, last 19 and two-byte counters the block must have 24 + 10 * 2 = 44 bytes;
    // with four-byte counters it must have 64.
    if (24 + static_cast<std::uint64_t>(last - first + 1) * width > block.size())
        return false;
    // Covers all classes, so those outside first to last stay 0. The count comes from a signed
    // word, which limits the array to 32767 entries.
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(classes), 0);
    for (std::int32_t k = first; k <= last; ++k) {
        const std::size_t at = 24 + static_cast<std::size_t>(k - first) * width;
        // The cast to an unsigned word keeps large counters positive: the bytes FF FF count 65535
        // and not -1.
        counts[static_cast<std::size_t>(k)] =
            wide ? static_cast<std::uint32_t>(LongAt(block, at)) : static_cast<std::uint16_t>(WordAt(block, at));
    }
    // The word is in tenths and the fraction is dropped, so 10 gives 1 and 15 gives 1 as well.
    const auto classWidth = static_cast<std::uint8_t>(static_cast<std::int32_t>(WordAt(block, 14) * 0.1));
    out = CStatistic(LongAt(block, 0), LongAt(block, 4), LongAt(block, 8), RawToLevel(WordAt(block, 12)), 0.05,
                     counts, classWidth);
    return true;
}

// Serves the totals and the report records. As a total, an unusable block adds nothing; in a
// series an empty statistic is stored instead, so that the record is not passed over. The
// parameters series and index are used only when asTotal is false, and id, fw and tw only when it
// is true.
void CConvertQM4943::ReadStatData(CInstrumentData* data, std::string_view block, std::int32_t id,
                                  std::int32_t fw, std::int32_t tw, bool asTotal, bool empty,
                                  CParamDesc* series, std::int32_t index)
{
    CStatistic statistic;
    const bool usable = !empty && DecodeStatData(block, statistic);
    if (asTotal) {
        if (!usable)
            return;
        if (CParamDesc* total =
                data->AddTotalStatistic(CParamDef(id, fw, tw), std::make_unique<CStatistic>(statistic))) {
            CGetLnValue ln;
            // The percentile function works on the statistic just added, so it is registered only
            // when AddTotalStatistic returned a parameter.
            data->AddFunctionParam(CParamDef(id, fw, tw, 2, -327, -1.0), pkTotal, pskNumber, ln, total);
        }
        return;
    }
    // A negative result means the value was not stored at index, and it is then offered once more
    // with index -1.
    if (data->SetHistoryStatistic(series, statistic, index) < 0)
        data->SetHistoryStatistic(series, statistic, -1);
}

CInstrumentDoc* CConvertQM4943::ConvertTopFile(CZRViewCollection* collection, const std::string& path,
                                               const std::string& name)
{
    // The record count is needed only for distributions, so it is dropped here.
    std::int32_t count = 0;
    return ConvertProfile(1, collection, path, name, false, count);
}

CInstrumentDoc* CConvertQM4943::ConvertPrpFile(CZRViewCollection* collection, const std::string& path,
                                               const std::string& name)
{
    std::int32_t count = 0;
    // The count comes back so that ConvertPrsFile can store one distribution for each report
    // record.
    CInstrumentDoc* doc = ConvertProfile(2, collection, path, name, true, count);
    if (!doc)
        return nullptr;
    std::string prsName = name.substr(0, name.rfind('.')) + ".prs";
    const std::string prs = Sibling(path, ".prs");
    // A failure is reported but the report profile is kept, without its distributions.
    if (!ConvertPrsFile(doc, prs, prsName, count))
        ShowConvertError(prs, false, false);
    return doc;
}

// Works for both profile files; isReport selects the column list, the totals and the meaning of
// the pause flag. It relies on Convert having filled m_tom and the members taken from it.
CInstrumentDoc* CConvertQM4943::ConvertProfile(std::int32_t kind, CZRViewCollection* collection,
                                               const std::string& path, const std::string& name, bool isReport,
                                               std::int32_t& recordCount)
{
    recordCount = 0;
    // 1. The file, and its first bytes.
    File file(OpenFileToConvert(path));
    if (!file)
        return nullptr;
    const std::uint64_t fileSize = SizeOf(file.get());
    std::string header(kProfileHeader, '\0');
    header.resize(std::fread(header.data(), 1, header.size(), file.get()));
    // 2. and 3. The data block: its length and the record size, both inside the header's bytes.
    const std::size_t p = header.find("CProfileData");
    // Requiring p + 28 bytes covers both reads below: the length field at p + 15 to p + 22 and the
    // record size at p + 26 and p + 27.
    if (header.find(kModule) == std::string::npos || p == std::string::npos || p + 28 > header.size()) {
        ShowConvertError(path, false, false);
        return nullptr;
    }
    std::int64_t length = FieldNumber(std::string_view(header).substr(p + 15, 8));
    // A length of 0 stands for a data block that runs to the end of the file: with 10000 bytes and
    // p = 500 it becomes 10000 - 526 = 9474. A field without a number gives -1 and is refused
    // below.
    if (length == 0)
        length = static_cast<std::int64_t>(fileSize) - static_cast<std::int64_t>(p + 26);
    const std::int32_t recordSize = WordAt(header, p + 26);
    if (length <= 0 || recordSize <= 0) {
        ShowConvertError(path, false, false);
        return nullptr;
    }
    // No more records than the file holds after the record-size word.
    const std::int64_t held = fileSize > p + 28 ? static_cast<std::int64_t>(fileSize - (p + 28)) / recordSize : 0;
    // The smaller of two counts: a length of 1002 with records of 20 bytes allows 50, but if only
    // 950 bytes follow in the file, held is 47 and 47 records are read.
    const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(length / recordSize, held));
    recordCount = count;

    // 4. Progress.
    auto progress = BeginFileProgress(name);
    // 5. The column list.
    const Block listBlock = isReport                ? bPeriodicReportLogList
                            : m_dLogInterval < 1.0 ? bTotalProfileSubSecLogList
                                                   : bTotalProfileLogList;
    const std::uint32_t listSize = BlockSize(listBlock);
    // The same bound as in ReadTotals, so that each entry read below lies inside the list block.
    const std::int64_t columns = std::min<std::int64_t>(std::max<std::int32_t>(Word(listBlock, 2), 0),
                                                        listSize >= 4 ? (listSize - 4) / 4 : 0);
    std::vector<ListColumn> list;
    for (std::int64_t j = 0; j < columns; ++j) {
        const std::uint32_t at = BlockOffset(listBlock) + 4 + static_cast<std::uint32_t>(4 * j);
        list.push_back({GetByte(m_tom, at), GetByte(m_tom, at + 1), GetWord(m_tom, at + 2)});
    }
    // 6. Distributions instead of the percentile columns.
    const bool hasStatistics = isReport && FindPrsStatistics(path) > 0;

    // 7. and 8. The document and its totals.
    const unsigned image = isReport ? 309 : 136;
    // Created only after the header has passed its checks, so the returns above leave no document
    // behind.
    auto* doc = new CProfileDoc(kind, collection, name, image, image);
    CInstrumentData* data = doc->GetInstrumentData();
    data->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(m_dLower));
    data->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(m_dUpper));
    data->AddTotalNumber(CParamDef(28), std::make_unique<CNumber>(static_cast<double>(
                                            static_cast<std::int64_t>(m_nEnd) - m_nStart)));
    data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(CZRTime(InstrumentSecondsToTime(m_nStart))));
    data->AddTotalDateTime(CParamDef(3), std::make_unique<CDateTime>(CZRTime(InstrumentSecondsToTime(m_nEnd))));
    data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(count));
    if (!isReport)
        data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(m_dLogInterval));
    data->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(isReport ? 0.0 : 1.0));

    // 9. One series per column code, for the columns a record holds.
    std::int32_t fitting = 0;
    // Counts the leading columns whose widths add up to no more than a record: widths 2, 2 and 4
    // in a record of 6 bytes end at 2, 4 and 8, so two columns get a series.
    for (std::uint64_t end = 0; fitting < static_cast<std::int32_t>(list.size()); ++fitting) {
        end += list[static_cast<std::size_t>(fitting)].size;
        if (end > static_cast<std::uint64_t>(recordSize))
            break; // no record holds this column or those after it
    }
    // False means that memory ran out. The unfinished document is deleted after the message, and
    // m_series has been cleared already, so no pointer into it remains.
    if (!CreateProfileSeries(data, fitting, list.data(), isReport, hasStatistics)) {
        std::string text = LoadResourceString(404);
        if (const std::size_t at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, path.substr(path.find_last_of("/\\") + 1));
        platform::CurrentPrompts().MessageBox(text, {}, platform::MB_OK);
        delete doc;
        return nullptr;
    }
    // 10. Markers.
    CMarkerMap& markerMap = data->GetMarkerMap();
    // The defaults must be loaded first, since the changes below are made to lists that are
    // already in the map.
    markerMap.LoadDefaults();
    if (CMarkerList* exclude = markerMap.GetList(midExclude)) {
        CMarkerSettings settings = exclude->GetSettings();
        settings.Set(LoadResourceString(371), 0, 0.0);
        exclude->SetSettings(settings);
    }
    for (std::size_t u = 0; u < m_markerNames.size(); ++u) {
        if (m_markerNames[u].empty())
            continue;
        // Name u belongs to marker 4 + u, the same numbering the flag bits use in the record loop.
        if (CMarkerList* list4 = markerMap.GetList(static_cast<MarkerID>(4 + u))) {
            CMarkerSettings settings = list4->GetSettings();
            settings.SetName(m_markerNames[u]);
            list4->SetSettings(settings);
        }
    }

    // 11. to 13. The records.
    const bool positioned = std::fseek(file.get(), static_cast<long>(p + 28), SEEK_SET) == 0;
    // One buffer is reused for each record. If the file could not be positioned, the loop does not
    // run and the profile keeps only its totals.
    std::string record(static_cast<std::size_t>(recordSize), '\0');
    std::int32_t shown = 0;
    for (std::int32_t i = 0; positioned && i < count; ++i) {
        // An incomplete last record is dropped; the records before it stay.
        if (std::fread(record.data(), 1, record.size(), file.get()) != record.size())
            break;
        // Multiplying in 64 bits avoids an overflow with large record numbers, and the display is
        // touched only when the whole percentage grows.
        const std::int32_t position = static_cast<std::int32_t>(100LL * i / count);
        if (progress && position > shown)
            progress->SetPosition(shown = position);
        std::uint64_t at = 0;
        std::int32_t flags = 0, pauses = 0;
        for (const ListColumn& e : list) {
            if (at + e.size > record.size())
                break; // a column past the record ends it
            const std::int32_t raw = RawValue(record, static_cast<std::size_t>(at), e.size);
            at += e.size;
            // Flags and pauses are picked up before the series test, because the flags column has
            // no series and would be skipped there.
            if (e.code == 19)
                flags = raw;
            if (e.code == 52)
                pauses = raw;
            if (e.code < 0 || e.code >= static_cast<std::int32_t>(m_series.size()) || !m_series[e.code])
                continue;
            if (e.size != 1 && e.size != 2 && e.size != 4)
                continue;
            CParamDesc* series = m_series[static_cast<std::size_t>(e.code)];
            const Column c = ColumnOf(e.code);
            if (c.value == Value::time) {
                const CDateTime value{CZRTime(InstrumentSecondsToTime(raw))};
                if (data->SetHistoryDateTime(series, value, i) < 0)
                    data->SetHistoryDateTime(series, value, -1);
                continue;
            }
            const double value = c.value == Value::count      ? static_cast<double>(raw)
                                 : c.value == Value::rawLevel ? RawToLevel(raw)
                                                              : RawToLevelOffset(raw, m_dLevelOffset);
            if (data->SetHistoryNumber(series, value, i) < 0)
                data->SetHistoryNumber(series, value, -1);
        }
        // Marks this one record. It is called after the column loop, so the columns for flags and
        // pauses may come in either order.
        auto mark = [&](MarkerID id) {
            if (CMarkerList* list = markerMap.GetList(id))
                list->Insert(CRange(i, i));
        };
        if (flags & 0x01)
            mark(midOverload);
        // In a report the bit means a pause if the record's pause value is not 0; with a value of
        // 0, or in the ".top" profile, the same bit marks the record as excluded.
        if (flags & 0x02)
            mark(isReport && pauses != 0 ? midPause : midExclude);
        // Bits 0x04 to 0x20 belong to the markers 4 to 7: flags of 0x14 set bit 0 and bit 2 and so
        // mark 4 and 6.
        for (std::int32_t bit = 0; bit < 4; ++bit)
            if (flags & (0x04 << bit))
                mark(static_cast<MarkerID>(4 + bit));
    }
    return doc;
}

bool CConvertQM4943::CreateProfileSeries(CInstrumentData* data, std::int32_t columnCount, const ListColumn* list,
                                         bool isReport, bool hasStatistics)
{
    // The array is shared by the two profile files, so the pointers of the previous document must
    // go before this one's are entered.
    m_series.fill(nullptr);
    try {
        for (std::int32_t j = 0; j < columnCount; ++j) {
            const ListColumn& e = list[j];
            // Codes outside the array are skipped, and a code that is listed twice keeps the
            // series made for its first entry.
            if (e.code < 0 || e.code >= static_cast<std::int32_t>(m_series.size()) || m_series[e.code])
                continue;
            const Column c = ColumnOf(e.code);
            CParamDef def;
            switch (c.value) {
            case Value::none:
            case Value::flags:
                continue;
            case Value::percentile:
                // With distributions at hand the percentiles come from the function that
                // ConvertPrsFile adds, so the logged percentile columns get no series.
                if (hasStatistics || !m_bStatistics)
                    continue;
                def = CParamDef(m_nStatId, m_nStatFreq, m_nStatTime, 2, -327, static_cast<double>(e.word / 100));
                break;
            default:
                // Code 55, a time, becomes a series only in reports; in the ".top" profile its
                // bytes are read and then passed over.
                if (e.code == 55 && !isReport)
                    continue;
                def = CParamDef(c.id, c.freq == kW ? m_nBroadWeighting : c.freq, c.time);
                break;
            }
            m_series[static_cast<std::size_t>(e.code)] =
                data->AddParam(def, pkHistory, c.value == Value::time ? pskDateTime : pskNumber);
        }
    } catch (const std::bad_alloc&) {
        m_series.fill(nullptr);
        return false;
    }
    return true;
}

// Null both for a code outside the array and for a column that got no series.
CParamDesc* CConvertQM4943::ProfileSeries(std::int32_t code) const
{
    return code >= 0 && code < static_cast<std::int32_t>(m_series.size()) ? m_series[static_cast<std::size_t>(code)]
                                                                          : nullptr;
}

std::int64_t CConvertQM4943::FindPrsStatistics(const std::string& path)
{
    File file(std::fopen(Sibling(path, ".prs").c_str(), "rb"));
    if (!file)
        return -1;
    std::string head(1000, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    if (head.find(kModule) == std::string::npos)
        return -1;
    const std::size_t at = head.find("CStatData");
    if (at == std::string::npos)
        return -1;
    // The position of the byte before the class name, where ConvertPrsFile expects the line feed
    // that opens a block header. The name has to lie within the first 1000 bytes; otherwise the
    // result is -1.
    return static_cast<std::int64_t>(at) - 1;
}

// True also covers the cases with nothing to add, a missing file or no statistics parameter. False
// means that the file is there but its module text or first block was not found. Damage further on
// does not fail: the records from there on get empty distributions.
bool CConvertQM4943::ConvertPrsFile(CInstrumentDoc* doc, const std::string& path, const std::string& name,
                                    std::int32_t recordCount)
{
    // 1. No file: nothing to add.
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return true;
    const std::uint64_t fileSize = SizeOf(file.get());
    const std::int64_t b = FindPrsStatistics(path);
    if (b < 0)
        return false;
    if (!m_bStatistics)
        return true; // no statistics parameter to hold the distributions
    // 2. and 3. Progress, the series and its percentile function.
    auto progress = BeginFileProgress(name);
    CInstrumentData* data = doc->GetInstrumentData();
    CParamDesc* series = data->AddParam(CParamDef(m_nStatId, m_nStatFreq, m_nStatTime), pkHistory, pskStatistic);
    CGetLnHistory ln;
    // Percentiles are computed from the series of distributions, taking the place of the columns
    // that CreateProfileSeries left out.
    data->AddFunctionParam(CParamDef(m_nStatId, m_nStatFreq, m_nStatTime, 2, -327, -1.0), pkHistory, pskNumber, ln,
                           series);
    // 4. One block per record, each read no further than the file goes.
    std::int32_t i = 0;
    std::fseek(file.get(), static_cast<long>(b), SEEK_SET);
    std::uint64_t position = static_cast<std::uint64_t>(b);
    std::string block;
    for (; i < recordCount; ++i) {
        char h[24];
        if (std::fread(h, 1, 24, file.get()) != 24)
            break;
        position += 24;
        // A block header is 24 bytes: a line feed at 0, the length as text at 13 to 20, then a
        // line feed, an opening brace and another line feed. Anything else ends the walk.
        if (h[0] != '\n' || h[21] != '\n' || h[23] != '\n' || h[22] != '{')
            break;
        const std::int64_t length = FieldNumber(std::string_view(h + 13, 8));
        // The length is compared with what is left of the file before the buffer is made, so a
        // damaged number cannot ask for a huge allocation: at position 4900 of 5000 bytes a length
        // of 200 ends the walk.
        if (length < 0 || static_cast<std::uint64_t>(length) > fileSize - std::min(fileSize, position))
            break;
        block.assign(static_cast<std::size_t>(length), '\0');
        if (std::fread(block.data(), 1, block.size(), file.get()) != block.size())
            break;
        position += static_cast<std::uint64_t>(length);
        ReadStatData(data, block, m_nStatId, m_nStatFreq, m_nStatTime, false, false, series, i);
        if (progress)
            progress->SetPosition(static_cast<std::int32_t>(100LL * i / recordCount));
        // Between the data of one block and the next header lie 31 bytes, so after a block of 120
        // bytes the next header starts 24 + 120 + 31 = 175 bytes after the previous one.
        if (std::fseek(file.get(), 31, SEEK_CUR) != 0)
            break;
        position += 31;
    }
    // 5. The records without a block.
    for (; i < recordCount; ++i)
        ReadStatData(data, {}, m_nStatId, m_nStatFreq, m_nStatTime, false, true, series, i);
    return true;
}

namespace {

// A new converter is made for each request, so no state from one file reaches the next.
CInstrumentDoc* ConvertFrequencyAnalysis(ConvertRequest& request)
{
    CConvertQM4943 converter;
    converter.SetNamesInCapitals(request.namesInCapitals);
    CInstrumentDoc* doc = converter.Convert(request.collection, request.info, request.path, request.name);
    // Without a document, InUseShown decides whether the request is marked as already reported to
    // the user.
    if (!doc && converter.InUseShown())
        request.reported = true;
    return doc;
}

// The constructor runs during static initialisation and enters the function for ".TOM"; nothing in
// this code calls ConvertFrequencyAnalysis directly.
const RegisterConverter kRegistered(".TOM", &ConvertFrequencyAnalysis);

} // namespace
