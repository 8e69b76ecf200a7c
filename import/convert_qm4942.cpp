/*
 * Converts a file made of consecutive block sets into documents. Convert reads the first set,
 * takes weightings, bands and the level offset from it through ReadSetup, and then either stores
 * its values as totals or, for a logged file, hands over to ConvertLogged, which builds one
 * history element per set and a second document with totals worked out from the histories. ReadSet
 * replaces m_Buffer and the block offsets, so whatever is wanted of a set has to be taken before
 * the next call. Values outside their block raise ConvertFormatError.
 */
#include "import/convert_qm4942.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "app/utilities.h"
#include "convert/convert_6150.h"
#include "convert/converter_registry.h"
#include "import/convert_qm4942_ext.h"
#include "import/dbase.h"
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
#include "values/history.h"
#include "derived/level_functions.h"
#include "values/level_math.h"
#include "values/number.h"
#include "derived/pseudo_spec_func.h"
#include "values/statistic.h"
#include "derived/statistic_functions.h"
#include "values/text.h"
#include "derived/total_spec_func.h"

namespace {

using Block = CConvert6150::Block;
constexpr auto pkTotal = CParamDesc::pkTotal;
constexpr auto pkHistory = CParamDesc::pkHistory;
constexpr auto pskNumber = CParamDesc::pskNumber;
constexpr auto pskStatistic = CParamDesc::pskStatistic;
constexpr auto pskDateTime = CParamDesc::pskDateTime;
constexpr auto pskSpectrum = CParamDesc::pskSpectrum;

// bBroadParam holds the record of the second weighting (C or L) at 0 and that of A at 126.
constexpr std::uint32_t kDetectorRecord = 126;
// One band's record: 12 bytes of energy pair, then two level words at 12 and 14.
constexpr std::uint32_t kBandRecord = 16;
// Offsets in bOctaveParam of the three axes; the axis maximum lies 14 bytes after each.
constexpr std::uint32_t kAxisRecords[3] = {374, 422, 470};

// How a value of a block set is read.
enum class Source : std::uint8_t {
    longValue, // 32-bit number as it stands
    level,     // level word with the level offset
    energy,    // energy pair with the level offset
    overload,  // overload time in percent of its duration
    combined,  // the three axes' levels combined
};

// One quantity of the detector records: its id, time weighting, offset in the record and how it reads.
struct DetectorRow {
    std::int32_t id, time;
    std::uint32_t offset;
    Source source;
};

// Offsets follow from the widths: a long takes 4 bytes, a level 2 and an energy pair 12, so id 15
// at 6 is followed by the next pair at 18. id and time together pick a row.
constexpr DetectorRow kDetectorRows[16] = {
    {11, 0, 0, Source::longValue}, {14, 1, 4, Source::level},    {15, 1, 6, Source::energy},
    {15, 4, 18, Source::energy},   {19, 2, 30, Source::energy},  {20, 2, 42, Source::energy},
    {17, 2, 54, Source::level},    {18, 2, 56, Source::level},   {19, 3, 62, Source::energy},
    {20, 3, 74, Source::energy},   {17, 3, 86, Source::level},   {18, 3, 88, Source::level},
    {19, 4, 94, Source::energy},   {20, 4, 106, Source::energy}, {17, 4, 118, Source::level},
    {18, 4, 120, Source::level},
};

const DetectorRow& Row(std::int32_t id, std::int32_t time)
{
    for (const DetectorRow& r : kDetectorRows)
        if (r.id == id && r.time == time)
            return r;
    throw ConvertFormatError(); // not reached: every caller names a row of the table
}

// A is the answer for every code other than 4 and 6.
const char* WeightingLetter(std::int32_t w)
{
    return w == 4 ? "C" : w == 6 ? "L" : "A";
}

std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A value of one block set, read at a block offset.
struct Slot {
    CParamDesc* param;
    Source source;
    Block block;
    // Counted from the start of the block, so one slot serves each set wherever its blocks lie in
    // the buffer.
    std::uint32_t offset;
};

} // namespace

// Reads the file through one window that slides forward, so that each byte is read once per pass
// however the block sets fall.
class CConvertQM4942::Reader {
public:
    // The file is borrowed: the caller keeps it open for the reader's life and closes it.
    explicit Reader(std::FILE* file) : m_file(file) {}

    // Up to want bytes from position on (fewer at the end of the file).
    std::string_view At(std::uint64_t position, std::size_t want)
    {
        // A position inside the window, or right at its end, needs no seek: if bytes are missing,
        // those before the position are dropped and reading goes on. With the first 300000 bytes
        // held, a request for 100000 at 250000 keeps the last 50000 and reads 262144 more. Any
        // other position seeks and starts the window anew. The view returned is good until the
        // next call.
        const std::uint64_t end = m_start + m_bytes.size();
        if (position < m_start || position > end) {
            if (std::fseek(m_file, static_cast<long>(position), SEEK_SET) != 0)
                return {};
            m_bytes.clear();
            m_start = position;
            m_atEnd = false;
        } else if (position + want > end && !m_atEnd) {
            m_bytes.erase(0, static_cast<std::size_t>(position - m_start));
            m_start = position;
        }
        while (m_bytes.size() < position - m_start + want && !m_atEnd) {
            const std::size_t have = m_bytes.size();
            // Reading at least kChunk at a time lets many small sets share one read.
            const std::size_t chunk = std::max<std::size_t>(want, kChunk);
            m_bytes.resize(have + chunk);
            const std::size_t got = std::fread(m_bytes.data() + have, 1, chunk, m_file);
            m_bytes.resize(have + got);
            m_read += got;
            // A short read is taken as the end of the file, which stops the loop from asking
            // again.
            if (got < chunk)
                m_atEnd = true;
        }
        const std::size_t from = static_cast<std::size_t>(position - m_start);
        if (from >= m_bytes.size())
            return {};
        return std::string_view(m_bytes).substr(from, want);
    }
    std::uint64_t BytesRead() const { return m_read; }

    // Up to n (at most 64) bytes at position, read on their own into buffer.
    std::string_view Small(std::uint64_t position, std::size_t n, char* buffer)
    {
        // pread leaves the file position alone, so At can read on where it stopped. The cap of 64
        // is the size of the buffer the caller passes.
        const ssize_t got =
            pread(fileno(m_file), buffer, std::min<std::size_t>(n, 64), static_cast<off_t>(position));
        if (got <= 0)
            return {};
        m_read += static_cast<std::uint64_t>(got);
        return std::string_view(buffer, static_cast<std::size_t>(got));
    }
    std::uint64_t Size()
    {
        struct stat st {};
        // Asked for once and kept; 0 means not known yet.
        if (m_size == 0 && fstat(fileno(m_file), &st) == 0 && st.st_size > 0)
            m_size = static_cast<std::uint64_t>(st.st_size);
        return m_size;
    }

private:
    static constexpr std::size_t kChunk = 256 * 1024;
    std::FILE* m_file;
    std::string m_bytes;
    std::uint64_t m_start = 0;
    std::uint64_t m_read = 0;
    std::uint64_t m_size = 0;
    bool m_atEnd = false;
};

namespace {

} // namespace

// Finds the end block of a set from the block header lines, skipping the data between them with
// small reads. eob gets the offset of the data of "CEOB" from position, or stays 0 when the set
// has none; the result is false when a header cannot be made out.
bool CConvertQM4942::WalkSetHeaders(Reader& reader, std::uint64_t position, std::uint32_t& eob)
{
    eob = 0;
    const std::uint64_t size = reader.Size();
    if (position >= size)
        return false;
    // Limited to the window ReadSet uses, so that both ways of counting see the same bytes.
    const std::uint64_t length = std::min<std::uint64_t>(kSetWindow, size - position);
    char head[64];
    if (reader.Small(position, static_cast<std::size_t>(std::min<std::uint64_t>(6, length)), head) ==
        "ZR6150") {
        // A text header first: the walk needs the whole window.
        const bool parsed = ReadSet(reader, position);
        eob = BlockOffset(bEob);
        return parsed;
    }
    // After a "CMeasPar03" block a "CEOB" does not end the walk, so the last one met decides eob.
    bool layout03 = false;
    bool ended = false;
    std::uint64_t start = 0;
    // As the block walk: the first header is looked at whatever the length.
    do {
        const std::string_view window = reader.Small(
            position + start, static_cast<std::size_t>(std::min<std::uint64_t>(50, length - start)), head);
        const std::size_t blank = window.find(' ');
        const std::size_t brace = window.find('{');
        if (blank == std::string_view::npos || brace == std::string_view::npos)
            return false;
        // The data begins two bytes after the brace and is followed by 4 more bytes: with a brace
        // at 20 and a length of 100 the data is at 22 and the next header at 126.
        const std::uint64_t data = start + brace + 2;
        if (data > length)
            return false;
        // The length stands in the ten characters before the brace.
        const std::string_view field = window.substr(brace >= 10 ? brace - 10 : 0);
        if (field.find('\n') == std::string_view::npos)
            return false;
        // A negative length counts as 0, so start grows on each round and the walk ends.
        const auto blockLength = static_cast<std::uint64_t>(std::max<std::int64_t>(0, LeadingNumber(field)));
        const std::string_view name = window.substr(0, blank);
        if (name == "CMeasPar03")
            layout03 = true;
        if (name == "CEOB") {
            eob = static_cast<std::uint32_t>(data);
            if (!layout03)
                ended = true;
        }
        start = data + blockLength + 4;
    } while (!ended && start + 5 < length);
    return true;
}

// The first set must be the one parsed last, as its end block starts the chain.
std::int32_t CConvertQM4942::CountSets(Reader& reader, bool headersOnly)
{
    std::int32_t sets = 1;
    std::uint64_t at = 0;
    std::uint32_t eob = BlockOffset(bEob);
    while (eob != 0 && sets < INT32_MAX) {
        // The next set begins 10 bytes after the data of "CEOB": ends at 5000 and 4800 put the
        // second set at 5010 and the third at 9820.
        at += eob + 10;
        // WalkSetHeaders fills eob itself; ReadSet leaves it to the block table.
        const bool parsed = headersOnly ? WalkSetHeaders(reader, at, eob) : ReadSet(reader, at);
        if (!parsed)
            break;
        if (!headersOnly)
            eob = BlockOffset(bEob);
        ++sets;
    }
    return sets;
}

// 0 means that the file did not open or its first set did not parse.
std::int32_t CConvertQM4942::CountSets(const std::string& path, bool headersOnly)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return 0;
    Reader reader(file.get());
    if (!ReadSet(reader, 0))
        return 0;
    return CountSets(reader, headersOnly);
}

// What the set-up blocks of the first block set say.
struct CConvertQM4942::Setup {
    // 1 is hand-arm and 2 whole-body vibration; 0 is neither.
    std::int32_t vibration = 0;
    // Indexes the weighting tables in ReadSetup; from 6 on the second weighting is L instead of C.
    std::int32_t m = 0;
    // Weighting codes are 2 for A, 4 for C and 6 for L; time codes are 2 for S and 3 for F. w2 is
    // the second detector weighting, sw and spt belong to the bands, stw and stt to the broadband
    // distribution.
    std::int32_t w2 = 4, sw = 2, stw = 2, stt = 2, spt = 2, F = 3;
    std::int32_t announced = 0;
    bool logged = false;
    std::vector<std::int32_t> bands; // band numbers in record order
    bool broadStat = false, octaveStat = false;
};

namespace {

// The set of values read from one block set: the level offset and the readers of the converter.
struct SetValue {
    // Reads by way of the converter's current block offsets, so an object made for one set is of
    // no use after the next ReadSet.
    const CConvertQM4942& c;
    std::string_view buffer;
    double offset;

    // Turns a block offset into a buffer offset and throws when the width does not fit in the
    // block; the readers below go through it with the width of their value.
    std::uint32_t At(Block block, std::uint32_t offset, std::uint32_t width) const
    {
        if (!c.InBlock(block, offset, width))
            throw ConvertFormatError();
        return c.BlockOffset(block) + offset;
    }
    std::int32_t Long(Block block, std::uint32_t o) const { return c.GetLong(buffer, At(block, o, 4)); }
    std::int32_t Word(Block block, std::uint32_t o) const { return c.GetWord(buffer, At(block, o, 2)); }
    double Double(Block block, std::uint32_t o) const { return c.GetDouble(buffer, At(block, o, 8)); }
    double Level(Block block, std::uint32_t o) const { return c.RawToLevelOffset(Word(block, o), offset); }
    double Energy(Block block, std::uint32_t o) const
    {
        return c.EnergySumToLevel(buffer, At(block, o, 12), offset);
    }
    // Overload time in percent of the duration it refers to; none (-327) for a duration of 0.
    bool Overload(double& percent) const
    {
        // Both values are read before the zero test, so a block too short for them throws instead
        // of passing as none. A time of 3 in a duration of 60 gives 5 percent.
        const std::int32_t duration = Long(CConvert6150::bOneSecAuxValues, 0);
        const double time = Double(CConvert6150::bOneSecAuxValues, 4);
        if (duration == 0)
            return false;
        percent = time * 100 / duration;
        return true;
    }
    double Combined() const
    {
        double levels[3];
        for (int a = 0; a < 3; ++a)
            levels[a] = Energy(CConvert6150::bOctaveParam, kAxisRecords[a]);
        // One axis without a level makes the combination -326; taken into the sum, a level of -327
        // would count as almost no energy and go unnoticed. Three axes at 100 give 104.8.
        if (IsSpecialLevel(levels[0]) || IsSpecialLevel(levels[1]) || IsSpecialLevel(levels[2]))
            return -326.0;
        return 20 * std::log10(std::sqrt(std::pow(10.0, 0.1 * levels[2]) + std::pow(10.0, 0.1 * levels[1]) +
                                         std::pow(10.0, 0.1 * levels[0])));
    }
    // Overload and combined values have fixed places, so block and o are ignored for them.
    double Read(Source source, Block block, std::uint32_t o) const
    {
        switch (source) {
        case Source::longValue:
            return Long(block, o);
        case Source::level:
            return Level(block, o);
        case Source::energy:
            return Energy(block, o);
        case Source::overload: {
            double percent = -327.0;
            return Overload(percent) ? percent : -327.0;
        }
        case Source::combined:
            return Combined();
        }
        return -327.0;
    }
};

} // namespace

CConvertQM4942::CConvertQM4942() : CConvert6150(-8301) {}

CConvertQM4942::~CConvertQM4942() = default;

// The record is four words (n, i0, i1, wide), the counts of classes i0 to i1, three longs and two
// words. The result is the number of bytes taken, or 0 when there is no distribution to use.
// lengthKnown and length tell apart a record that can still be stepped over, such as one with i1
// >= n.
std::uint32_t CConvertQM4942::DecodeStatistic(std::string_view buffer, std::uint32_t position,
                                              double parameterValue, CStatistic& out, bool* lengthKnown,
                                              std::uint32_t* length)
{
    const std::int32_t n = GetWord(buffer, position);
    const std::int32_t i0 = GetWord(buffer, position + 2);
    const std::int32_t i1 = GetWord(buffer, position + 4);
    const bool wide = GetWord(buffer, position + 6) != 0;
    // A record that stores no class (the last one just below the first) is a distribution of N empty
    // classes with its counts and limits, and takes its 24 bytes.
    const bool sized = i0 >= 0 && i1 >= i0 - 1;
    // Classes 10 to 14 take 5 * 2 = 10 bytes, or 20 when wide, so the record takes 34 or 44.
    const std::uint32_t s = sized ? 2u * static_cast<std::uint32_t>(i1 - i0 + 1) * (wide ? 2u : 1u) : 0u;
    if (lengthKnown)
        *lengthKnown = sized;
    if (length)
        *length = sized ? 24 + s : 0;
    if (n <= 0 || !sized || i1 >= n) {
        out = CStatistic();
        return 0;
    }
    // Classes outside i0 to i1 are not in the record and stay 0. The vector is a member,
    // overwritten by the next call.
    m_ClassCounts.assign(static_cast<std::size_t>(n), 0);
    // The whole record must be there before any count is taken.
    GetWordLE(buffer, position + 22 + s);
    for (std::int32_t i = i0; i <= i1; ++i) {
        const std::uint32_t k = static_cast<std::uint32_t>(i - i0);
        // The cast to 16 bits unsigned keeps narrow counts from 32768 on positive.
        m_ClassCounts[static_cast<std::size_t>(i)] =
            wide ? static_cast<std::uint32_t>(GetLongLE(buffer, position + 8 + 4 * k))
                 : static_cast<std::uint16_t>(GetWordLE(buffer, position + 8 + 2 * k));
    }
    const std::int32_t below = GetLongLE(buffer, position + 8 + s);
    const std::int32_t above = GetLongLE(buffer, position + 12 + s);
    const std::int32_t total = GetLongLE(buffer, position + 16 + s);
    const double lower = RawToLevel(GetWordLE(buffer, position + 20 + s));
    const auto width = static_cast<std::uint8_t>(
        static_cast<std::int32_t>(std::trunc(TenthsToValue(GetWordLE(buffer, position + 22 + s)))));
    out = CStatistic(below, above, total, lower, parameterValue, m_ClassCounts, width);
    return 24 + s;
}

namespace {

// A distribution record inside the bytes read. One that runs past them (a set longer than the window,
// or counts past its block) gives no distribution, and the records after it cannot be found.
std::uint32_t DecodeInside(CConvertQM4942& c, std::string_view buffer, std::uint32_t position, double value,
                           CStatistic& out, bool& lengthKnown, std::uint32_t& length)
{
    try {
        return c.DecodeStatistic(buffer, position, value, out, &lengthKnown, &length);
    } catch (const ConvertFormatError&) {
        // ConvertLogged reuses the same objects from set to set, so the distribution of the one
        // before must not stay in them.
        out = CStatistic();
        lengthKnown = false;
        length = 0;
        return 0;
    }
}

} // namespace

// As a total an unusable record adds nothing. In a history it is stored as an empty distribution,
// so that the index still matches the other histories.
CParamDesc* CConvertQM4942::ReadStatistic(CInstrumentData* target, std::int32_t, std::string_view buffer,
                                          std::uint32_t position, double parameterValue, const CParamDef& def,
                                          bool asTotal, CParamDesc* history, std::int32_t index)
{
    if (!target)
        return nullptr;
    CStatistic statistic;
    const bool usable = DecodeStatistic(buffer, position, parameterValue, statistic) != 0;
    if (asTotal) {
        if (!usable)
            return nullptr;
        return target->AddTotalStatistic(def, std::make_unique<CStatistic>(statistic));
    }
    target->SetHistoryStatistic(history, statistic, index);
    return history;
}

// Collects a distribution kept as table rows, one class per row, from recordNumber on.
// recordNumber comes back as the record where the run ended, so the caller can pass it in again
// for the next distribution.
CParamDesc* CConvertQM4942::ReadTableStatistic(CInstrumentData* target, CdBase& table,
                                               std::uint32_t& recordNumber, std::int32_t measId,
                                               std::int32_t seqNumber, std::int32_t band, double lowerLimit,
                                               double classWidth, std::int32_t classCount,
                                               double parameterValue, const CParamDef& def, bool asTotal,
                                               CParamDesc* history, std::int32_t index)
{
    if (!target)
        return nullptr;
    table.GoToRecord(recordNumber);
    if (table.GetCurrentRecord() != recordNumber || recordNumber == 0)
        return nullptr;
    auto wanted = [&] {
        // A band of 0 stands for rows that are not told apart by band.
        return table.GetFieldInt("SEQ_NUMBER") == seqNumber &&
               (band == 0 || table.GetFieldInt("BAND") == band);
    };
    if (!wanted()) {
        while (table.NextRecord())
            if (wanted())
                break;
    }
    if (table.IsLastRecord())
        return nullptr;

    std::vector<std::uint32_t> counts(static_cast<std::size_t>(std::max(classCount, 0)), 0);
    std::int32_t below = 0, above = 0, total = 0;
    for (;;) {
        // CLASS 1 goes to counts[0]; 0 and 400 are the counters below and above the range. Another
        // class beyond classCount goes into total alone.
        const std::int32_t cls = table.GetFieldInt("CLASS");
        const std::int32_t counter = table.GetFieldInt("COUNTER");
        if (cls == 0)
            below = counter;
        else if (cls == 400)
            above = counter;
        else if (cls >= 1 && cls <= classCount)
            counts[static_cast<std::size_t>(cls - 1)] = static_cast<std::uint32_t>(counter);
        // Added as unsigned, where an overflow wraps; signed overflow would be undefined.
        total = static_cast<std::int32_t>(static_cast<std::uint32_t>(total) +
                                          static_cast<std::uint32_t>(counter));
        if (!table.NextRecord())
            break;
        // Stops on the first row of another distribution, where recordNumber is then taken.
        if (table.GetFieldInt("MEAS_ID") != measId || table.GetFieldInt("SEQ_NUMBER") != seqNumber ||
            (band != 0 && table.GetFieldInt("BAND") != band))
            break;
    }
    recordNumber = table.GetCurrentRecord();
    // In tenths: 0.5 gives 5.
    const auto width = static_cast<std::uint8_t>(static_cast<std::int32_t>(std::trunc(classWidth * 10)));
    CStatistic statistic(below, above, total, lowerLimit, parameterValue, counts, width);
    if (asTotal)
        return target->AddTotalStatistic(def, std::make_unique<CStatistic>(statistic));
    target->SetHistoryStatistic(history, statistic, index);
    return history;
}

// Runs prototype over a history of source and stores a copy of the result in target under the same
// definition. A null history gives null, so the result of a failed search can be passed straight
// in.
CParamDesc* CConvertQM4942::AddTotalFromHistory(CParamDesc* history, CParamDesc* second, CFunction& prototype,
                                                CInstrumentData* source, CInstrumentData* target,
                                                const CMarkerList* ranges)
{
    if (!history || !target)
        return nullptr;
    // Null both when the function gives no result and when it gives something other than a number.
    auto* number = dynamic_cast<CNumber*>(prototype.Evaluate(history, second, source, ranges, nullptr));
    if (!number)
        return nullptr;
    return target->AddData(history->GetDef(), pkTotal, pskNumber, std::make_unique<CNumber>(number->m_value));
}

CParamDesc* CConvertQM4942::AddTotalStatisticFromHistory(CParamDesc* history, CFunction& prototype,
                                                         CInstrumentData* source, CInstrumentData* target,
                                                         const CMarkerList* ranges)
{
    if (!history || !target)
        return nullptr;
    auto* statistic =
        dynamic_cast<CStatistic*>(prototype.Evaluate(history, nullptr, source, ranges, nullptr));
    if (!statistic)
        return nullptr;
    return target->AddData(history->GetDef(), pkTotal, pskStatistic,
                           std::make_unique<CStatistic>(*statistic));
}

bool CConvertQM4942::ReadSet(Reader& reader, std::uint64_t position)
{
    m_Buffer = reader.At(position, kSetWindow);
    m_nBufferLength = static_cast<std::int32_t>(m_Buffer.size());
    m_nBytesRead = reader.BytesRead();
    // Nothing at position: the chain of sets has run past the end of the file.
    if (m_Buffer.empty())
        return false;
    return ParseBlocks(m_Buffer, static_cast<std::uint32_t>(m_Buffer.size()));
}

void CConvertQM4942::ReadSetup(Setup& s, CInstrumentData* data, CMeasurementInfo* info,
                               std::int32_t vibration)
{
    // The level offset is worked out just below, so this object may read plain words and longs but
    // no levels.
    const SetValue v{*this, m_Buffer, 0};
    s.vibration = vibration;
    const std::int32_t range = v.Word(bMeasPar, 0);
    const std::int32_t c1 = v.Word(bCalibrationSetup, 24);
    const std::int32_t c2 = v.Word(bCalibrationSetup, 48);
    // The offset is in hundredths of a dB. A range of 14 with both calibration words 0 gives
    // 17398, which makes the limits below 90.97 and 170.97, 80 dB apart, shown as "91.0-171.0 dB".
    m_dLevelOffset = static_cast<double>(range) * 1000 - c1 - c2 + 3398;
    s.m = v.Word(bMeasPar, 10);
    s.w2 = s.m >= 6 ? 6 : 4;
    // Indexed by m: 7 gives a spectrum weighting of 6 (L) and a statistics weighting of 2 (A).
    // Outside 0 to 9 both fall back to 2, and header fields 15 and 13 are not set here.
    static constexpr std::int32_t kSpectrum[10] = {2, 4, 6, 2, 4, 6, 2, 6, 2, 6};
    static constexpr std::int32_t kStatistics[10] = {2, 2, 2, 4, 4, 4, 2, 2, 6, 6};
    const bool known = s.m >= 0 && s.m <= 9;
    s.sw = known ? kSpectrum[s.m] : 2;
    s.stw = known ? kStatistics[s.m] : 2;
    s.stt = v.Word(bMeasPar, 6) != 0 ? 3 : 2;
    s.spt = v.Word(bMeasPar, 8) != 0 ? 3 : 2;
    // Convert makes the same test before Setup exists and picks the document type by it; the two
    // must stay alike.
    s.logged = !(v.Word(bMeasPar, 12) == 0 || v.Word(bMeasPar, 14) == 1);
    s.announced = v.Word(bMeasPar, 14);
    s.broadStat = HasBlock(bBroadStat);
    s.octaveStat = HasBlock(bOctaveStat);

    // 1. The measurement range.
    const double lower = ((m_dLevelOffset - 301) * 0.1 - 800) * 0.1;
    const double upper = (m_dLevelOffset - 301) * 0.01;
    info->SetText(fnRange, Printf("%4.1f", lower) + "-" + Printf("%4.1f", upper) + " dB");
    data->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(lower));
    data->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(upper));
    // 2. to 4. Bandwidth and weightings.
    info->SetText(fnBandwidth, LoadResourceString(v.Word(bMeasPar, 188) != 0 ? 194 : 193));
    data->AddTotalText(CParamDef(6, 2), std::make_unique<CText>("A"));
    info->SetText(fnDetector1Frequency, s.m >= 6 ? "A L" : "A C");
    data->AddTotalText(CParamDef(6, s.w2), std::make_unique<CText>(s.m >= 6 ? "L" : "C"));
    if (known) {
        info->SetText(15, WeightingLetter(s.sw));
        info->SetText(13, WeightingLetter(s.stw));
    }
    info->SetText(11, s.stt == 3 ? "F" : "S");
    info->SetText(14, s.spt == 3 ? "F" : "S");
    info->SetText(10, "S F I");
    // 5. GPS.
    if (HasBlock(bGpsData) && InBlock(bGpsData, 0, 42))
        FormatGpsText(info, m_Buffer, BlockOffset(bGpsData));
    // 6. Start time.
    const double start = InstrumentSecondsToTime(v.Long(bOneSecAuxValues, 36));
    if (start > 0)
        info->SetTime(fnStartTime, CZRTime(start));
    // 7. Bands: F, the first main band and the five counts, which are signed words of the file.
    s.F = v.Word(bOctaveParam, 0) == 1 ? 4 : 3;
    const std::int32_t version = GetMeasParVersion();
    // Older versions keep the first band and the main count in bOctaveParam and have no outer
    // groups; newer ones take them from bMeasPar, two more groups from version 11 and another two
    // from 15.
    const std::int32_t first = version >= 10 ? v.Word(bMeasPar, 294) : v.Word(bOctaveParam, 2);
    std::int32_t counts[5] = {
        version >= 8 ? v.Word(bMeasPar, 290) : v.Word(bOctaveParam, 4),
        version >= 11 ? v.Word(bMeasPar, 296) : 0, version >= 11 ? v.Word(bMeasPar, 298) : 0,
        version >= 15 ? v.Word(bMeasPar, 300) : 0, version >= 15 ? v.Word(bMeasPar, 302) : 0};
    // A negative count would pass the cap below and enlarge the room left for the other groups.
    for (std::int32_t count : counts)
        if (count < 0)
            throw ConvertFormatError();
    // 8. Logging interval.
    m_dLogInterval = v.Long(bMeasPar, 16);
    data->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(0.0));
    data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(m_dLogInterval));
    // 9. Whole-body vibration has no bands and no interval of its own.
    if (s.vibration == 2) {
        // An interval of 0 also keeps ConvertLogged from making histories for ids 19 and 20.
        m_dLogInterval = 0;
        std::fill(std::begin(counts), std::end(counts), 0);
    }
    // The records the block holds cap the bands, taken group by group.
    const std::uint32_t size = BlockSize(bOctaveParam);
    // After 6 bytes the block holds 16 bytes per band: 486 bytes have room for (486 - 6) / 16 =
    // 30. With counts of 33 and 2 the first is cut to 30 and the second to 0. The size test keeps
    // the unsigned subtraction from wrapping.
    std::int64_t room = size >= 6 ? (size - 6) / kBandRecord : 0;
    for (std::int32_t& count : counts) {
        count = static_cast<std::int32_t>(std::min<std::int64_t>(count, room));
        room -= count;
    }
    const std::int32_t N = counts[0], L1 = counts[1], H1 = counts[2], L2 = counts[3], H2 = counts[4];
    s.bands.clear();
    // The order is that of the records, not of the band numbers, since a band's index gives its
    // offset. With first 14 and counts 3, 2, 1, 1, 1 the list is 14, 15, 16, 12, 13, 17, 11, 18.
    for (std::int32_t k = 0; k < N; ++k)
        s.bands.push_back(first + k);
    for (std::int32_t k = 0; k < L1; ++k)
        s.bands.push_back(first - L1 + k);
    for (std::int32_t k = 0; k < H1; ++k)
        s.bands.push_back(first + N + k);
    for (std::int32_t k = 0; k < L2; ++k)
        s.bands.push_back(first - L1 - L2 + k);
    for (std::int32_t k = 0; k < H2; ++k)
        s.bands.push_back(first + N + H1 + k);
}

// Works on the set still in m_Buffer, with the level offset that ReadSetup left in m_dLevelOffset.
void CConvertQM4942::AddSingleSetTotals(const Setup& s, CInstrumentData* data, CMeasurementInfo* info)
{
    const SetValue v{*this, m_Buffer, m_dLevelOffset};
    auto number = [&](const CParamDef& def, double value) {
        return data->AddTotalNumber(def, std::make_unique<CNumber>(value));
    };
    // 1. Hand-arm vibration.
    if (s.vibration == 1) {
        number(CParamDef(116), v.Energy(bBroadParam, 6));
        number(CParamDef(117), v.Level(bBroadParam, 54));
    }
    // 2. and 3. Times, overload, elapsed time and pauses.
    const double start = InstrumentSecondsToTime(v.Long(bOneSecAuxValues, 36));
    const double end = InstrumentSecondsToTime(v.Long(bOneSecAuxValues, 40));
    data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(CZRTime(start)));
    data->AddTotalDateTime(CParamDef(3), std::make_unique<CDateTime>(CZRTime(end)));
    double overload = 0;
    // A duration of 0 adds no total at all, where a logged file stores -327 to keep its histories
    // in step.
    if (v.Overload(overload))
        number(CParamDef(27), overload);
    CParamDesc* elapsed = number(CParamDef(28), v.Long(bOneSecAuxValues, 32));
    number(CParamDef(24), v.Long(bOneSecAuxValues, 24));
    // 4. The detector quantities, A then the second weighting.
    if (s.vibration != 2) {
        for (const DetectorRow& row : kDetectorRows) {
            for (std::int32_t w : {2, s.w2}) {
                // The same row serves both weightings: id 17 with offset 54 is read at 180 for A
                // and at 54 for the second.
                const std::uint32_t base = w == 2 ? kDetectorRecord : 0;
                CParamDesc* p = number(CParamDef(row.id, w, row.time),
                                       v.Read(row.source, bBroadParam, base + row.offset));
                // Id 16 is worked out from this level and the elapsed time, so it can be added as
                // soon as p exists; elapsed was stored above.
                if (row.id == 15 && row.time == 1 && w == 2) {
                    CLeTotal le;
                    data->AddFunctionParam(CParamDef(16, 2, 1), pkTotal, pskNumber, le, p, elapsed);
                }
            }
        }
        // 5. The broadband distribution and its percentile levels.
        if (s.broadStat) {
            const CParamDef def(22, s.stw, s.stt);
            // Cut at the end of the block, so that a record running past it fails to decode
            // instead of taking bytes of the next block.
            std::string_view block = m_Buffer.substr(0, BlockOffset(bBroadStat) + BlockSize(bBroadStat));
            CStatistic statistic;
            bool known = false;
            std::uint32_t length = 0;
            CParamDesc* d = nullptr;
            if (DecodeInside(*this, block, BlockOffset(bBroadStat), 0.01, statistic, known, length) != 0)
                d = data->AddTotalStatistic(def, std::make_unique<CStatistic>(statistic));
            if (d) {
                CGetLnValue ln;
                data->AddFunctionParam(CParamDef(22, -1.0, s.stw, s.stt, 2, -327), pkTotal, pskNumber, ln, d);
            }
        }
        // 6. The spectra of the band totals.
        CTotalSpecFunc spectrum;
        data->AddFunctionParam(CParamDef(15, s.sw, 1, s.F, -327), pkTotal, pskSpectrum, spectrum);
        data->AddFunctionParam(CParamDef(18, s.sw, s.spt, s.F, -327), pkTotal, pskSpectrum, spectrum);
        data->AddFunctionParam(CParamDef(17, s.sw, s.spt, s.F, -327), pkTotal, pskSpectrum, spectrum);
        if (s.octaveStat)
            data->AddFunctionParam(CParamDef(22, -1.0, s.sw, s.spt, s.F, -327), pkTotal, pskSpectrum,
                                   spectrum);
    } else {
        // 7. Whole-body vibration: the three axes, their combination and their maxima.
        for (int a = 0; a < 3; ++a)
            number(CParamDef(118 + a), v.Energy(bOctaveParam, kAxisRecords[a]));
        number(CParamDef(121), v.Combined());
        for (int a = 0; a < 3; ++a)
            number(CParamDef(122 + a), v.Level(bOctaveParam, kAxisRecords[a] + 14));
    }
    // 8. The bands, with their distributions one after another.
    std::uint32_t statAt = 6;
    bool statsReadable = s.octaveStat;
    std::string_view statBlock = m_Buffer.substr(0, BlockOffset(bOctaveStat) + BlockSize(bOctaveStat));
    for (std::size_t k = 0; k < s.bands.size(); ++k) {
        const std::int32_t b = s.bands[k];
        // Band index 2 has its record at 38: energy at 38, then levels at 50 and 52.
        const std::uint32_t record = 6 + kBandRecord * static_cast<std::uint32_t>(k);
        number(CParamDef(15, s.sw, 1, s.F, b), v.Energy(bOctaveParam, record));
        number(CParamDef(18, s.sw, s.spt, s.F, b), v.Level(bOctaveParam, record + 12));
        number(CParamDef(17, s.sw, s.spt, s.F, b), v.Level(bOctaveParam, record + 14));
        if (!statsReadable)
            continue;
        CStatistic statistic;
        bool lengthKnown = false;
        std::uint32_t length = 0;
        const bool usable = DecodeInside(*this, statBlock, BlockOffset(bOctaveStat) + statAt, 0.05, statistic,
                                         lengthKnown, length) != 0;
        // An unusable record of known length is stepped over, and the bands after it still get
        // theirs.
        if (usable) {
            const CParamDef def(22, s.sw, s.spt, s.F, b);
            if (CParamDesc* d = data->AddTotalStatistic(def, std::make_unique<CStatistic>(statistic))) {
                CGetLnValue ln;
                data->AddFunctionParam(CParamDef(22, -1.0, s.sw, s.spt, s.F, b), pkTotal, pskNumber, ln, d);
            }
        }
        if (!lengthKnown)
            statsReadable = false; // where the next record begins is unknown
        statAt += length;
    }
    // 9. Elapsed and end time.
    CNumber* seconds = nullptr;
    if (data->GetTotalNumber(CParamDef(28), seconds)) {
        const CZRTimeSpan span(seconds->m_value);
        info->SetTimeSpan(fnElapsedTime, span);
        CZRTime startTime;
        // The end time is start plus elapsed time, so it needs a start time in the header.
        if (info->GetTime(fnStartTime, startTime))
            info->SetTime(fnEndTime, startTime + span);
    }
}

// The progress display of a logged conversion; none for a single block set.
struct CConvertQM4942::ProgressBox {
    // Null without a display; both methods then do nothing, and callers need no test.
    std::unique_ptr<platform::Progress> progress;
    void Range(std::int32_t low, std::int32_t high)
    {
        if (progress)
            progress->SetRange(low, high);
    }
    void Position(std::int32_t position)
    {
        if (progress)
            progress->SetPosition(position);
    }
};

// Gives null when the file does not open, does not parse or lacks a block, and lets
// ConvertFormatError through when a value lies outside its block. The returned document is made
// with the collection.
CInstrumentDoc* CConvertQM4942::Convert(CZRViewCollection* collection, CMeasurementInfo* info,
                                        const std::string& path, const std::string& name)
{
    m_nBytesRead = 0;
    std::FILE* raw = OpenFileToConvert(path);
    if (!raw)
        return nullptr;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(raw, &std::fclose);
    Reader reader(file.get());

    // The first block set, with the set-up blocks.
    if (!ReadSet(reader, 0))
        return nullptr;
    // The reads below need these blocks; tested first, a file without them is turned down with
    // null.
    for (Block b : {bCalibrationSetup, bInitialCalibration, bSerialNo, bMeasPar, bOneSecAuxValues,
                    bBroadParam, bOctaveParam})
        if (!HasBlock(b))
            return nullptr;
    if (!info || !collection)
        return nullptr;

    const SetValue first{*this, m_Buffer, 0};
    const bool logged = !(first.Word(bMeasPar, 12) == 0 || first.Word(bMeasPar, 14) == 1);
    const std::int32_t announced = first.Word(bMeasPar, 14);
    ProgressBox progress;
    if (logged) {
        progress.progress =
            platform::CurrentPrompts().BeginProgress(LoadResourceString(402) + " " + name + ":", false);
        progress.Range(0, announced - 1);
        if (announced > 1000)
            progress.Position(announced / 100);
    }

    CInstrumentDoc* doc = logged
                              ? static_cast<CInstrumentDoc*>(new CProfileDoc(14, collection, name, 136, 136))
                              : static_cast<CInstrumentDoc*>(new CTotalDoc(15, collection, name));
    // The document goes again with the collection when anything below fails.
    doc->SetMeasurementInfo(info);
    CInstrumentData* data = doc->GetInstrumentData();
    std::int32_t vibration = 0;
    // Comes before ReadSetup, which needs the vibration kind found here.
    if (!ReadModuleId(m_Buffer, info, GetMeasParVersion(), &vibration)) {
        delete doc;
        return nullptr;
    }
    Setup s;
    ReadSetup(s, data, info, vibration);
    if (!logged) {
        AddSingleSetTotals(s, data, info);
        return doc;
    }
    return ConvertLogged(s, reader, collection, info, name, doc, progress);
}

// Fills the profile set by set, then builds the companion total document from its histories. What
// the first set says (weightings, bands, distributions) holds for all sets.
CInstrumentDoc* CConvertQM4942::ConvertLogged(Setup& s, Reader& reader, CZRViewCollection* collection,
                                              CMeasurementInfo* info, const std::string& name,
                                              CInstrumentDoc* profile, ProgressBox& progress)
{
    CInstrumentData* data = profile->GetInstrumentData();
    const bool firstHasBroadStat = s.broadStat;
    const bool firstHasOctaveStat = s.octaveStat;

    // 1. Count the block sets: each begins 10 bytes after the data of the one before's "CEOB". Only
    // the block header lines are read for it.
    const std::int32_t sets = CountSets(reader, true);

    // 2. The histories, in their order, and the functions over them. Those of numbers start empty
    // with room for every set and grow by one element as each set is stored.
    data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(sets));
    CParamDesc::WrittenHistories grown;
    // Ties each number history to its place in a set. Step 4 walks this list, so a history added
    // through the helpers below is read and stored without further code.
    std::vector<Slot> slots;
    auto history = [&](const CParamDef& def, Source source, Block block, std::uint32_t offset) {
        CParamDesc* p = data->AddParam(def, pkHistory, pskNumber);
        if (p)
            slots.push_back({p, source, block, offset});
        return p;
    };
    auto detector = [&](std::int32_t id, std::int32_t w, std::int32_t t) {
        const DetectorRow& row = Row(id, t);
        return history(CParamDef(id, w, t), row.source, bBroadParam,
                       (w == 2 ? kDetectorRecord : 0) + row.offset);
    };
    // A date is no number, so this history has no slot and is stored on its own in step 4.
    CParamDesc* startTimes = data->AddParam(CParamDef(2), pkHistory, pskDateTime);
    history(CParamDef(27), Source::overload, bOneSecAuxValues, 0);
    CParamDesc* elapsed = history(CParamDef(28), Source::longValue, bOneSecAuxValues, 32);
    if (s.vibration != 2) {
        detector(11, 2, 0);
        detector(11, s.w2, 0);
        detector(14, 2, 1);
        detector(14, s.w2, 1);
        CParamDesc* leq = detector(15, 2, 1);
        CLeHistory le;
        data->AddFunctionParam(CParamDef(16, 2, 1), pkHistory, pskNumber, le, leq, elapsed);
        detector(15, s.w2, 1);
        detector(15, 2, 4);
        detector(15, s.w2, 4);
    }
    if (s.vibration == 1) {
        history(CParamDef(116), Source::energy, bBroadParam, 6);
        history(CParamDef(117), Source::level, bBroadParam, 54);
    } else if (s.vibration == 2) {
        for (int a = 0; a < 3; ++a)
            history(CParamDef(118 + a), Source::energy, bOctaveParam, kAxisRecords[a]);
        history(CParamDef(121), Source::combined, bOctaveParam, 0);
        for (int a = 0; a < 3; ++a)
            history(CParamDef(122 + a), Source::level, bOctaveParam, kAxisRecords[a] + 14);
    }
    for (std::int32_t id : {19, 20}) {
        // An interval of 4 gives id 19 and not 20; under 3 neither is made. The companion's
        // searches for them then find nothing and add nothing.
        if (m_dLogInterval < (id == 19 ? 3 : 5))
            continue;
        for (std::int32_t t : {2, 3, 4}) {
            detector(id, 2, t);
            detector(id, s.w2, t);
        }
    }
    CParamDesc* broadDistribution = nullptr;
    std::vector<CParamDesc*> bandDistributions;
    if (s.vibration != 2) {
        for (std::int32_t t : {2, 3, 4}) {
            detector(17, 2, t);
            detector(17, s.w2, t);
            detector(18, 2, t);
            detector(18, s.w2, t);
        }
        if (firstHasBroadStat) {
            broadDistribution = data->AddParam(CParamDef(22, s.stw, s.stt), pkHistory, pskStatistic);
            CGetLnHistory ln;
            data->AddFunctionParam(CParamDef(22, -1.0, s.stw, s.stt, 2, -327), pkHistory, pskNumber, ln,
                                   broadDistribution);
        }
        CPseudoSpecFunc spectrum;
        data->AddFunctionParam(CParamDef(15, s.sw, 1, s.F, -327), pkHistory, pskSpectrum, spectrum);
        data->AddFunctionParam(CParamDef(18, s.sw, s.spt, s.F, -327), pkHistory, pskSpectrum, spectrum);
        data->AddFunctionParam(CParamDef(17, s.sw, s.spt, s.F, -327), pkHistory, pskSpectrum, spectrum);
    }
    for (std::size_t k = 0; k < s.bands.size(); ++k) {
        const std::int32_t b = s.bands[k];
        const std::uint32_t record = 6 + kBandRecord * static_cast<std::uint32_t>(k);
        history(CParamDef(15, s.sw, 1, s.F, b), Source::energy, bOctaveParam, record);
        history(CParamDef(18, s.sw, s.spt, s.F, b), Source::level, bOctaveParam, record + 12);
        history(CParamDef(17, s.sw, s.spt, s.F, b), Source::level, bOctaveParam, record + 14);
    }
    if (s.vibration != 2 && firstHasOctaveStat) {
        CPseudoSpecFunc spectrum;
        data->AddFunctionParam(CParamDef(22, -1.0, s.sw, s.spt, s.F, -327), pkHistory, pskSpectrum, spectrum);
        CGetLnHistory ln;
        data->AddFunctionParam(CParamDef(22, -1.0, s.sw, s.spt, s.F, -100), pkHistory, pskNumber, ln);
        // Same order as s.bands, so that index k means the same band in both.
        for (std::int32_t b : s.bands)
            bandDistributions.push_back(
                data->AddParam(CParamDef(22, s.sw, s.spt, s.F, b), pkHistory, pskStatistic));
    }

    // 3. Markers.
    CMarkerMap& markerMap = data->GetMarkerMap();
    markerMap.LoadDefaults();
    // Both lists are tested for null before a marker is inserted.
    CMarkerList* pauses = markerMap.GetList(midPause);
    CMarkerList* overloads = markerMap.GetList(midOverload);

    // 4. Element i of every history from block set i. A set is read whole before anything of it is
    // stored; a set that lacks a block of the first or cannot be read ends the reading.
    progress.Range(0, sets);
    std::vector<double> values(slots.size());
    // Index 0 is the broadband distribution, k + 1 that of band k.
    std::vector<CStatistic> distributions(bandDistributions.size() + 1);
    std::int32_t stored = 0, grownTo = 0;
    double endTime = 0;
    std::uint64_t at = 0;
    // Read again because counting may have replaced the buffer; at starts from 0 for the same
    // chain of offsets.
    bool more = ReadSet(reader, 0);
    while (more && stored < sets) {
        progress.Position(stored + 1);
        // Distributions are demanded of a set when the first one had them, since each history
        // needs an element per set.
        bool complete = HasBlock(bOneSecAuxValues) && HasBlock(bBroadParam) && HasBlock(bOctaveParam) &&
                        (!broadDistribution || HasBlock(bBroadStat)) &&
                        (bandDistributions.empty() || HasBlock(bOctaveStat));
        double start = 0, setEnd = 0, overload = -327.0;
        std::int32_t pauseCount = 0;
        bool overloaded = false;
        if (complete) {
            try {
                const SetValue v{*this, m_Buffer, m_dLevelOffset};
                start = InstrumentSecondsToTime(v.Long(bOneSecAuxValues, 36));
                setEnd = InstrumentSecondsToTime(v.Long(bOneSecAuxValues, 40));
                pauseCount = v.Long(bOneSecAuxValues, 24);
                overloaded = v.Overload(overload) && overload > 0;
                for (std::size_t n = 0; n < slots.size(); ++n)
                    values[n] = v.Read(slots[n].source, slots[n].block, slots[n].offset);
                if (broadDistribution) {
                    std::string_view block =
                        m_Buffer.substr(0, BlockOffset(bBroadStat) + BlockSize(bBroadStat));
                    bool known = false;
                    std::uint32_t length = 0;
                    DecodeInside(*this, block, BlockOffset(bBroadStat), 0.01, distributions[0], known,
                                 length);
                }
                std::string_view statBlock =
                    m_Buffer.substr(0, BlockOffset(bOctaveStat) + BlockSize(bOctaveStat));
                std::uint32_t statAt = 6;
                bool readable = true;
                for (std::size_t k = 0; k < bandDistributions.size(); ++k) {
                    CStatistic& d = distributions[k + 1];
                    if (!readable) {
                        // The bands after a record of unknown length get empty distributions,
                        // which keeps their histories as long as the others.
                        d = CStatistic();
                        continue;
                    }
                    bool lengthKnown = false;
                    std::uint32_t length = 0;
                    DecodeInside(*this, statBlock, BlockOffset(bOctaveStat) + statAt, 0.05, d, lengthKnown,
                                 length);
                    readable = lengthKnown;
                    statAt += length;
                }
            } catch (const ConvertFormatError&) {
                complete = false;
            }
        }
        if (!complete) {
            if (stored == 0)
                throw ConvertFormatError(); // not even the first set is whole
            break;
        }
        endTime = setEnd;
        // The histories hold the number of sets at the end; an element past that is appended. Those
        // of numbers grow a stretch of zeros ahead of the set stored, not one element each set.
        const std::int32_t i = stored;
        // Grows 128 at a time: set 0 takes it to 128, set 128 to 256. The min keeps the sum within
        // 32 bits.
        if (i >= grownTo) {
            grownTo = i + std::min<std::int32_t>(128, INT32_MAX - i);
            grown.GrowTo(grownTo);
        }
        // A negative result says that there is no element i to overwrite; -1 then appends one.
        if (data->SetHistoryDateTime(startTimes, CDateTime(CZRTime(start)), i) < 0)
            data->SetHistoryDateTime(startTimes, CDateTime(CZRTime(start)), -1);
        for (std::size_t n = 0; n < slots.size(); ++n)
            if (data->SetHistoryNumber(slots[n].param, values[n], i) < 0)
                data->SetHistoryNumber(slots[n].param, values[n], -1);
        auto statistic = [&](CParamDesc* param, const CStatistic& value) {
            if (data->SetHistoryStatistic(param, value, i) < 0)
                data->SetHistoryStatistic(param, value, -1);
        };
        if (broadDistribution)
            statistic(broadDistribution, distributions[0]);
        for (std::size_t k = 0; k < bandDistributions.size(); ++k)
            statistic(bandDistributions[k], distributions[k + 1]);
        // The markers use the set's own index, so they go in before stored is counted up.
        if (overloaded && overloads)
            overloads->Insert(CRange(stored, stored, std::string(1, '\x01')));
        if (pauseCount >= 1 && pauses)
            pauses->Insert(CRange(stored, stored, std::string(1, '\x01')));
        ++stored;

        const std::uint32_t eob = BlockOffset(bEob);
        if (eob == 0)
            break;
        // The same step as in CountSets; both must find the same sets, or the loop stops early and
        // the histories are cut.
        at += eob + 10;
        more = ReadSet(reader, at);
    }

    grown.Complete();
    // A set that was counted but could not be read: the histories keep the sets read, and the number
    // of sets says so.
    if (stored < sets) {
        for (const auto& param : data->GetParams()) {
            // Histories with a function are worked out from the others and need no cutting.
            if (param->GetKind() != pkHistory || param->GetFunction())
                continue;
            platform::ArchiveObject* value = param->GetData();
            if (auto* h = dynamic_cast<CHistory<CNumber>*>(value))
                h->SetSize(stored);
            else if (auto* t = dynamic_cast<CHistory<CDateTime>*>(value))
                t->SetSize(stored);
            else if (auto* d = dynamic_cast<CHistory<CStatistic>*>(value))
                d->SetSize(stored);
        }
        CNumber* count = nullptr;
        if (data->GetTotalNumber(CParamDef(12), count))
            count->m_value = stored;
        // Results worked out from the longer histories would no longer fit.
        data->FreeFunctionResults();
    }

    // 5. The profile's start and the header's times.
    CHistory<CDateTime>* times = nullptr;
    CZRTime startTime;
    const bool any = stored > 0 && data->GetHistoryDateTime(CParamDef(2), times) && times->GetSize() > 0;
    if (any) {
        startTime = times->GetAt(0).GetTime();
        data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(startTime));
        info->SetTime(fnStartTime, startTime);
        // The end is that of the last set stored, so the span includes any gaps between sets; the
        // total of id 28 is worked out from the elapsed times instead.
        const CZRTime end(endTime);
        info->SetTime(fnEndTime, end);
        if (startTime < end)
            info->SetTimeSpan(fnElapsedTime, end - startTime);
    }

    // The companion total document: the profile's data are the source, its own the target.
    auto* companion = new CTotalDoc(15, collection, name);
    // Both documents are given the same header, so the times set above show in the companion too.
    companion->SetMeasurementInfo(info);
    CInstrumentData* target = companion->GetInstrumentData();
    CNumber* lower = nullptr;
    CNumber* upper = nullptr;
    if (data->GetTotalNumber(CParamDef(9), lower))
        target->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(lower->m_value));
    if (data->GetTotalNumber(CParamDef(10), upper))
        target->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(upper->m_value));
    target->AddTotalText(CParamDef(6, 2), std::make_unique<CText>("A"));
    target->AddTotalText(CParamDef(6, s.w2), std::make_unique<CText>(s.w2 == 6 ? "L" : "C"));
    target->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(0.0));
    target->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(m_dLogInterval));
    if (any)
        target->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(startTime));

    // Gives null for a quantity the profile has no history of. The helpers below pass that on and
    // add nothing, which is why the lists further down ask for quantities without testing the
    // interval first.
    auto find = [&](const CParamDef& def) { return data->FindExact(def, pkHistory, pskNumber); };
    CDoseAddFunction average(3);
    CMaxFunction maximum;
    CMinFunction minimum;
    CParamDesc* elapsedHistory = find(CParamDef(28));
    // The elapsed times go in as second input here, while most and least look at the one history
    // alone.
    auto energy = [&](const CParamDef& def) {
        return AddTotalFromHistory(find(def), elapsedHistory, average, data, target, nullptr);
    };
    auto most = [&](const CParamDef& def) {
        return AddTotalFromHistory(find(def), nullptr, maximum, data, target, nullptr);
    };
    auto least = [&](const CParamDef& def) {
        return AddTotalFromHistory(find(def), nullptr, minimum, data, target, nullptr);
    };
    CGetElapsedTime elapsedTime;
    // Kept for the function of id 16, which takes it with the level total.
    CParamDesc* elapsedTotal =
        AddTotalFromHistory(elapsedHistory, nullptr, elapsedTime, data, target, nullptr);
    COverloadAdd overloadAdd;
    AddTotalFromHistory(find(CParamDef(27)), elapsedHistory, overloadAdd, data, target, nullptr);
    CAddNumbers sum;
    AddTotalFromHistory(find(CParamDef(11, 2, 0)), nullptr, sum, data, target, nullptr);
    AddTotalFromHistory(find(CParamDef(11, s.w2, 0)), nullptr, sum, data, target, nullptr);
    most(CParamDef(14, 2, 1));
    most(CParamDef(14, s.w2, 1));
    if (CParamDesc* leq = energy(CParamDef(15, 2, 1))) {
        CLeTotal le;
        target->AddFunctionParam(CParamDef(16, 2, 1), pkTotal, pskNumber, le, leq, elapsedTotal);
    }
    energy(CParamDef(15, s.w2, 1));
    if (s.vibration == 1) {
        energy(CParamDef(116));
        most(CParamDef(117));
    } else if (s.vibration == 2) {
        // Id 121 is taken from its own history of combined levels, not combined anew from the
        // three axis totals.
        for (std::int32_t id : {118, 119, 120, 121})
            energy(CParamDef(id));
        for (std::int32_t id : {122, 123, 124})
            most(CParamDef(id));
    }
    energy(CParamDef(15, 2, 4));
    energy(CParamDef(15, s.w2, 4));
    for (std::int32_t t : {2, 3, 4}) {
        energy(CParamDef(19, 2, t));
        energy(CParamDef(19, s.w2, t));
        energy(CParamDef(20, 2, t));
        energy(CParamDef(20, s.w2, t));
        most(CParamDef(17, 2, t));
        most(CParamDef(17, s.w2, t));
        least(CParamDef(18, 2, t));
        least(CParamDef(18, s.w2, t));
    }
    // One prototype serves the broadband and the band distributions, as each result is copied
    // before the next one is worked out.
    CGetStatistic statistic(1);
    CGetLnValue ln;
    if (CParamDesc* d = AddTotalStatisticFromHistory(broadDistribution, statistic, data, target, nullptr))
        target->AddFunctionParam(CParamDef(22, -1.0, s.stw, s.stt, 2, -327), pkTotal, pskNumber, ln, d);
    if (s.vibration != 2 && !s.bands.empty()) {
        const std::int32_t b0 = s.bands.front();
        CTotalSpecFunc spectrum;
        // The first band stands for all: the histories of the bands were made together, so when it
        // has one the others do too.
        if (find(CParamDef(15, s.sw, 1, s.F, b0)))
            target->AddFunctionParam(CParamDef(15, s.sw, 1, s.F, -327), pkTotal, pskSpectrum, spectrum);
        if (find(CParamDef(18, s.sw, s.spt, s.F, b0)))
            target->AddFunctionParam(CParamDef(18, s.sw, s.spt, s.F, -327), pkTotal, pskSpectrum, spectrum);
        if (find(CParamDef(17, s.sw, s.spt, s.F, b0)))
            target->AddFunctionParam(CParamDef(17, s.sw, s.spt, s.F, -327), pkTotal, pskSpectrum, spectrum);
        if (!bandDistributions.empty())
            target->AddFunctionParam(CParamDef(22, -1.0, s.sw, s.spt, s.F, -327), pkTotal, pskSpectrum,
                                     spectrum);
    }
    for (std::size_t k = 0; k < s.bands.size(); ++k) {
        const std::int32_t b = s.bands[k];
        energy(CParamDef(15, s.sw, 1, s.F, b));
        least(CParamDef(18, s.sw, s.spt, s.F, b));
        most(CParamDef(17, s.sw, s.spt, s.F, b));
        // The list is empty when the first set had no band distributions; null then makes the call
        // below add nothing.
        CParamDesc* history = k < bandDistributions.size() ? bandDistributions[k] : nullptr;
        if (CParamDesc* d = AddTotalStatisticFromHistory(history, statistic, data, target, nullptr))
            target->AddFunctionParam(CParamDef(22, -1.0, s.sw, s.spt, s.F, b), pkTotal, pskNumber, ln, d);
    }
    return profile;
}

CInstrumentDoc* ConvertLoggingFile(ConvertRequest& request)
{
    // An extended request goes to its own converter as a whole; nothing below applies to it.
    if (request.extended)
        return ConvertExtendedLoggingFile(request);
    CConvertQM4942 converter;
    converter.SetNamesInCapitals(request.namesInCapitals);
    CInstrumentDoc* doc = converter.Convert(request.collection, request.info, request.path, request.name);
    // Passes on that the converter has already shown a message, for a request that ends without a
    // document.
    if (!doc && converter.InUseShown())
        request.reported = true;
    return doc;
}

namespace {

// Registration happens while static objects are built, under the key ".S3".
const RegisterConverter kRegistered(".S3", &ConvertLoggingFile);

} // namespace
