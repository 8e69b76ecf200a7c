#include "import/convert_qm4942_ext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "app/utilities.h"
#include "convert/converter_registry.h"
#include "convert/file_names.h"
#include "convert/sound_recordings.h"
#include "derived/level_functions.h"
#include "derived/pseudo_spec_func.h"
#include "derived/statistic_functions.h"
#include "derived/total_spec_func.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "project/marker_map.h"
#include "project/marker_settings.h"
#include "project/measurement_info.h"
#include "project/param_def.h"
#include "project/param_desc.h"
#include "project/range.h"
#include "project/view_collection.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/level_math.h"
#include "values/number.h"
#include "values/statistic.h"
#include "values/text.h"

namespace {

constexpr auto pkTotal = CParamDesc::pkTotal;
constexpr auto pkHistory = CParamDesc::pkHistory;
constexpr auto pskNumber = CParamDesc::pskNumber;
constexpr auto pskStatistic = CParamDesc::pskStatistic;
constexpr auto pskDateTime = CParamDesc::pskDateTime;
constexpr auto pskSpectrum = CParamDesc::pskSpectrum;
using R = CConvertQM4942Ext::Record;

// ParseBlocks looks no further than this into a set, and Convert derives its limit on bands from
// it. Window::kChunk has to stay at least as large, or At could not hand out a full window from
// one piece.
constexpr std::uint32_t kWindow = 16384;
// A header line's newline must lie within this many characters of its start; otherwise ParseBlocks
// gives the walk up.
constexpr std::size_t kHeaderLine = 50;

struct Known {
    std::string_view name;
    R record;
};
// Names are matched whole and by case. A record whose name is not listed is stepped over by its
// length, so the walk goes on past records the converter does not use.
constexpr Known kKnown[] = {
    {"CCalibrationSetup", R::rCalibrationSetup}, {"CInitialCalibration", R::rInitialCalibration},
    {"C6150SerialNo", R::rSerialNo},             {"CMeasPar", R::rMeasPar},
    {"CAutoCIC", R::rAutoCIC},                   {"CGPSData", R::rGpsData},
    {"AUX", R::rAux},                            {"A", R::rA},
    {"BP", R::rBP},                              {"CBroadStat", R::rBroadStat},
    {"O", R::rO},                                {"OP", R::rOP},
    {"COctaveStat", R::rOctaveStat},             {"I", R::rI},
    {"M", R::rM},                                {"E", R::rE},
};

// The format must take exactly one double. A result longer than 63 characters is cut to fit the
// buffer.
std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Code 4 gives C and 6 gives L; every other code, 2 among them, gives A.
const char* WeightingLetter(std::int32_t w)
{
    return w == 4 ? "C" : w == 6 ? "L" : "A";
}

// The known record of a name, or null; by length first (the walk looks up every record's name).
const Known* FindKnown(std::string_view name)
{
    const std::size_t size = name.size();
    for (const Known& k : kKnown)
        if (k.name.size() == size && k.name == name)
            return &k;
    return nullptr;
}

// The decimal number of text (blanks before it skipped) up to its end; false when it is no number.
// The decimal number a record header gives: leading blanks skipped, digits read up to the first
// other character; 0 when there is none.
std::uint32_t Decimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::uint64_t v = 0;
    // The value is held at 4294967295 after each digit, so the next multiplication by ten fits in
    // 64 bits however many digits the text has.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(text[i] - '0'), UINT32_MAX);
    return static_cast<std::uint32_t>(v);
}

} // namespace

// Reads the file in large pieces and hands out windows of it.
struct CConvertQM4942Ext::Window {
    explicit Window(std::FILE* f) : file(f) {}
    // The result is a view into bytes, so a later call that refills them ends the life of every
    // window handed out before. It is empty at or past the end of the file and when the seek
    // fails.
    std::string_view At(std::uint64_t position)
    {
        const std::uint64_t end = start + bytes.size();
        // A refill is needed when the position lies outside the piece held, or when a full window
        // would run past it while the file may go on. With 262144 bytes held from 0, position
        // 245760 is still served from memory (245760 + 16384 = 262144), and 245761 reads a new
        // piece.
        if (position < start || position > end || (position + kWindow > end && !atEnd)) {
            if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0)
                return {};
            bytes.resize(kChunk);
            const std::size_t got = std::fread(bytes.data(), 1, kChunk, file);
            bytes.resize(got);
            read += got;
            start = position;
            // A short read marks the end of the file; from then on a window shorter than kWindow
            // is handed out as it is instead of being read again.
            atEnd = got < kChunk;
        }
        const std::size_t from = static_cast<std::size_t>(position - start);
        if (from >= bytes.size())
            return {};
        return std::string_view(bytes).substr(from, kWindow);
    }
    static constexpr std::size_t kChunk = 256 * 1024;
    std::FILE* file;
    std::string bytes;
    std::uint64_t start = 0;
    std::uint64_t read = 0;
    bool atEnd = false;
};

CConvertQM4942Ext::CConvertQM4942Ext() = default;
CConvertQM4942Ext::~CConvertQM4942Ext() = default;

// Walks the header lines of one set and notes the data offset and size of each known record,
// relative to the window. In "CMeasPar 15 400" the name ends at the first blank, the two
// characters after that blank are the version, and the length 400 follows. False means a header
// line could not be read; a set that merely ends too early still gives true, with m_bCutShort left
// set.
bool CConvertQM4942Ext::ParseBlocks(std::string_view content, std::uint32_t length)
{
    // Everything noted for the set before is wiped first, so that a record missing from this set
    // cannot be found at its old place. A slot of 0 cannot be a real position, since a header line
    // comes before any data.
    m_slots.fill(0);
    m_sizes.fill(0);
    m_nMeasParVersion = 0;
    m_blockOffsets.fill(0);
    m_blockSizes.fill(0);
    m_nCalibrationLayout = 2;
    m_bLayout03 = false;
    m_bCutShort = true; // until "E" ends the walk with every record before it whole
    const std::size_t windowLength = std::min<std::size_t>({length, content.size(), kWindow});
    content = content.substr(0, windowLength);
    std::size_t position = 0;
    // A leading line that begins with "ZR6150" belongs to no record and is skipped up to its
    // newline; without that newline the window is refused.
    if (content.substr(0, 6) == "ZR6150") {
        const std::size_t lf = content.find('\n');
        if (lf == std::string_view::npos)
            return false;
        position = lf + 1;
    }
    bool ended = false;
    while (!ended) {
        const std::string_view line = content.substr(std::min(position, windowLength), kHeaderLine);
        const std::size_t blank = line.find(' ');
        const std::size_t lf = line.find('\n');
        if (blank == std::string_view::npos || lf == std::string_view::npos || blank > lf)
            return false;
        const std::string_view name = line.substr(0, blank);
        const std::size_t dataStart = position + lf + 1;
        // Lengths are taken modulo 65536, so a written 65640 counts as 104. The test of blank + 3
        // against lf comes first because lf - blank - 3 would wrap below zero in a header line too
        // short to hold a length.
        const std::uint32_t recordLength =
            blank + 3 > lf ? 0 : Decimal(line.substr(blank + 3, lf - blank - 3)) & 0xFFFF;
        if (recordLength == 0)
            return false;
        // The first comparison guards the second: once dataStart is known to lie inside the
        // window, the unsigned subtraction cannot wrap.
        const bool cut = dataStart > windowLength || recordLength > windowLength - dataStart;
        if (const Known* known = FindKnown(name)) {
            const Known& k = *known;
            m_slots[k.record] = static_cast<std::uint32_t>(dataStart);
            // The size is clipped to what the window holds, so a read that stays within the noted
            // size also stays within the window. If a name occurs twice in a set, the later record
            // replaces the earlier one.
            m_sizes[k.record] = static_cast<std::uint32_t>(
                std::min<std::size_t>(recordLength, windowLength > dataStart ? windowLength - dataStart : 0));
            if (k.record == rCalibrationSetup && recordLength == 104)
                m_nCalibrationLayout = 3;
            if (k.record == rMeasPar) {
                const std::string_view token = line.substr(blank + 1, lf - blank - 1);
                std::int32_t v = 0;
                // The digits directly after the first blank give the version. Stopping once v
                // reaches 100000 keeps it at 999999 or less, so the sum cannot overflow.
                for (std::size_t i = 0; i < token.size() && token[i] >= '0' && token[i] <= '9' && v < 100000; ++i)
                    v = v * 10 + (token[i] - '0');
                m_nMeasParVersion = v;
            }
            if (k.record == rE) {
                // Only here does a set count as complete. A window that runs out before "E",
                // inside a record or exactly between two, leaves m_bCutShort true.
                ended = true;
                m_bCutShort = false;
            }
        }
        // The records found so far stay noted and the walk still succeeds; callers learn of the
        // cut from SetCutShort.
        if (cut && !ended)
            break; // the set's data end inside this record
        position = dataStart + recordLength;
        if (position >= windowLength)
            break;
    }
    // The set-up records are the base's blocks of the same data.
    const std::pair<R, Block> blocks[] = {{rCalibrationSetup, bCalibrationSetup},
                                          {rInitialCalibration, bInitialCalibration},
                                          {rSerialNo, bSerialNo},
                                          {rMeasPar, bMeasPar},
                                          {rGpsData, bGpsData}};
    for (const auto& [r, b] : blocks) {
        m_blockOffsets[b] = m_slots[r];
        m_blockSizes[b] = m_sizes[r];
    }
    m_bLayout03 = m_nCalibrationLayout == 3;
    return true;
}

// Picks the list of a parameter of the given level from the selection for plain sets (sel1) and
// for event sets (sel2), where 3 selects nothing: 1 for plain sets, 2 for event sets, 3 for both,
// 0 for neither. If just one selection is in use, its list is given at any level. With both in use
// a level counts from the selection upwards: level 1 with 0 and 2 gives 1, level 2 with 0 and 1
// gives 3, level 0 with 2 and 0 gives 2, level 0 with 1 and 1 gives 0.
int CConvertQM4942Ext::Classify(int level, int sel1, int sel2)
{
    if (level >= sel1)
        return (sel1 == 3 || level < sel2 || sel2 == 3) ? 1 : 3;
    if (sel2 == 3)
        return 1;
    if (level < sel2 && sel1 != 3)
        return 0;
    return 2;
}

// Selection 2 is the one worded differently for a spectrum, where it takes the name of parameter
// 15. A code outside 0 to 3 gives an empty text.
std::string StoredSelectionText(int selection, bool spectrum)
{
    switch (selection) {
    case 0: return LoadResourceString(256);
    case 1: return LoadResourceString(257);
    case 2: return spectrum ? CParamDef(15, 0, 0).GetName() : LoadResourceString(258);
    case 3: return LoadResourceString(259);
    default: return {};
    }
}

// The work of one conversion: the set-up codes, the parameters with their lists, the passes.
struct CConvertQM4942Ext::Ext {
    explicit Ext(CConvertQM4942Ext& owner) : c(owner) {}
    CConvertQM4942Ext& c;
    // The window that the record offsets of c refer to. Whoever calls ParseBlocks for another set
    // must set this to the same bytes, or the readers below would apply the new offsets to the old
    // window.
    std::string_view win;
    // The version decides which fields of CMeasPar are read, with steps at 8, 9, 10, 11 and 15.
    // Vibration 1 adds parameters 116 and 117; vibration 2 adds 118 to 124 and turns the broadband
    // and spectrum parameters off.
    std::int32_t version = 0, vibration = 0;
    // Codes as the parameter definitions take them. For frequency weightings 2 is A, 4 is C and 6
    // is L; for the time weightings of statistics (stt) and spectra (spt) 2 is S and 3 is F; bt is
    // 3 for octaves and 4 for third octaves.
    std::int32_t m = 0, w = 4, sw = 2, stw = 2, stt = 2, spt = 2, bt = 3;
    // What is stored of broadband values (b) and spectra (s), in plain sets (1) and event sets
    // (2). The values run from 0 for everything to 3 for nothing.
    std::int32_t b1 = 3, s1 = 3, b2 = 3, s2 = 3;
    // The size of the first band group. In ConvertSets the bands at positions below it get a
    // higher level for parameter 15 than the groups that follow.
    std::int32_t g1 = 0;
    bool third = false, fast = false, t3 = false, t5 = false;
    bool soundRecorded = false;
    bool soundCategories[6] = {}; // markers of categories 3 to 8 carry recordings
    // Band indexes in the order in which the records store their values, which is not ascending.
    // Position j here is also position j inside "O" and "OP", so the list must not be sorted.
    std::vector<std::int32_t> bands;

    // Reads inside a record of the current window.
    std::uint32_t At(R r, std::uint32_t offset, std::uint32_t width) const
    {
        // The three tests run in this order so that the subtraction cannot wrap: in a record of 10
        // bytes, offset 12 is turned away before 10 - 12 is formed. The exception reaches the
        // catch in ConvertSets when a set of the main pass is too short.
        if (!c.HasRecord(r) || offset > c.RecordSize(r) || c.RecordSize(r) - offset < width)
            throw ConvertFormatError();
        return c.RecordOffset(r) + offset;
    }
    // The same test as At makes, but with an answer instead of an exception, for fields a shorter
    // record may lack.
    bool Fits(R r, std::uint32_t offset, std::uint32_t width) const
    {
        return c.HasRecord(r) && offset <= c.RecordSize(r) && c.RecordSize(r) - offset >= width;
    }
    // Little-endian, as the base reads words and longs; read in place (every set reads dozens).
    std::int32_t Word(R r, std::uint32_t o) const { return Read<std::int16_t>(At(r, o, 2)); }
    std::int32_t Long(R r, std::uint32_t o) const { return Read<std::int32_t>(At(r, o, 4)); }
    // The bytes are joined as an unsigned value and made signed at the end, so FE FF read as a
    // 16-bit word gives -2. Going through unsigned char keeps bytes from 80 upwards from spreading
    // a sign into the higher ones.
    template <class T> T Read(std::uint32_t at) const
    {
        if (at > win.size() || win.size() - at < sizeof(T))
            throw ConvertFormatError();
        using U = std::make_unsigned_t<T>;
        U v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v = static_cast<U>(v | static_cast<U>(static_cast<U>(static_cast<unsigned char>(win[at + i])) << (8 * i)));
        return static_cast<T>(v);
    }
    // Depends on m_dLevelOffset, so it gives right levels only after Convert has worked that
    // offset out; Plain does not use it.
    double Level(R r, std::uint32_t o) const { return c.RawToLevelOffset(Word(r, o), c.m_dLevelOffset); }
    double Plain(R r, std::uint32_t o) const { return c.RawToLevel(Word(r, o)); }
    // "AUX" wins when a set has both. Either record is read with the same layout: duration at 0,
    // start at 4, report number at 8, overload at 14.
    R TimeRecord() const { return c.HasRecord(rAux) ? rAux : rA; }
    // Whether the current record set can be stored whole: it ends in "E" with every record before it
    // whole, and its time record (to the overload word), "A" and "BP" hold the fields a set reads. A
    // set without a time record is whole here (it is said as one without logging data).
    bool WholeSet() const
    {
        if (c.SetCutShort())
            return false;
        const R tr = TimeRecord();
        // Each limit is the end of the last field read: the overload word at 14 ends at 16, the
        // last "A" field at 26 ends at 28, and the last "BP" field at 46 + 40 ends at 88. A field
        // added further back needs its limit raised here.
        return (!c.HasRecord(tr) || Fits(tr, 0, 16)) && (!c.HasRecord(rA) || Fits(rA, 0, 28)) &&
               (!c.HasRecord(rBP) || Fits(rBP, 0, 88));
    }
};

// Remembers the list for ListOf and, for lists 1 to 3, queues the parameter for FillGaps. List 0
// is remembered without being queued. Each call appends, so calling it twice for one parameter
// would make FillGaps write it twice.
void CConvertQM4942Ext::PutInList(CParamDesc* param, int list)
{
    if (!param)
        return;
    m_listOf[param] = list;
    if (list > 0 && list < 4)
        m_lists[list].push_back(param);
}

// A parameter that was never classified, or a null one, is in list 0.
int CConvertQM4942Ext::ListOf(const CParamDesc* param) const
{
    const auto it = m_listOf.find(param);
    return it == m_listOf.end() ? 0 : it->second;
}

namespace {

// Parameters 11, 25 and 27 get 0 because a count or a sum must not take in -326, the mark that
// stands for a missing level elsewhere. Distributions become empty, and a sub-kind not named here
// is left alone.
void FillGapValue(CInstrumentData* data, CParamDesc* p, std::int32_t index)
{
    switch (p->GetSubKind()) {
    case pskNumber: {
        const std::int32_t id = p->GetDef().ParamID;
        data->SetHistoryNumber(p, id == 11 || id == 25 || id == 27 ? 0.0 : -326.0, index);
        break;
    }
    case pskStatistic:
        data->SetHistoryStatistic(p, CStatistic(), index);
        break;
    case pskDateTime:
        data->SetHistoryDateTime(p, CDateTime(0.0), index);
        break;
    default:
        break;
    }
}

// As the "M" record gives it; start and end are whole instrument seconds and become times only in
// applyMarkers.
struct Marker {
    std::int32_t number, type, start, end;
};

} // namespace

void CConvertQM4942Ext::FillGaps(int kind, CInstrumentData* data, std::int32_t index)
{
    for (int l : {3, 2, 1})
        if (kind == 2 || (kind == 0 && l == 2) || (kind == 1 && l == 1))
            for (CParamDesc* p : m_lists[l])
                FillGapValue(data, p, index);
}

// Opens the file, requires the set-up records in its first window, turns them into texts and
// totals of the documents and passes the rest to ConvertSets. The result is the profile or null;
// noData is passed on to ConvertSets, which sets it to 1 when it meets a set without a time
// record.
CInstrumentDoc* CConvertQM4942Ext::Convert(CZRViewCollection* collection, CMeasurementInfo* info,
                                           const std::string& path, const std::string& name, std::int32_t* noData)
{
    std::FILE* raw = OpenFileToConvert(path);
    if (!raw)
        return nullptr;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(raw, &std::fclose);
    if (!collection || !info)
        return nullptr;
    Window reader(file.get());
    Ext x(*this);
    // The lists are keyed by parameter pointers of the documents of one conversion, so entries
    // left from an earlier call must go before new parameters are classified.
    m_bLeftOut = false;
    m_listOf.clear();
    for (auto& list : m_lists)
        list.clear();

    // 1. The first window and its set-up records.
    x.win = reader.At(0);
    if (x.win.empty() || !ParseBlocks(x.win, static_cast<std::uint32_t>(x.win.size())))
        return nullptr;
    // Only the first window has to hold these four, since the set-up is read from there alone;
    // later sets are parsed without asking for them.
    for (R r : {rCalibrationSetup, rInitialCalibration, rSerialNo, rMeasPar})
        if (!HasRecord(r))
            return nullptr;
    // Moving the file position here does no harm to the reader, because Window::At seeks before
    // every read.
    std::fseek(file.get(), 0, SEEK_END);
    const long fileLength = std::ftell(file.get());
    std::int32_t estimate = 1;
    {
        const R t = HasRecord(rAux) ? rAux : rA;
        // A rough number of sets: the file length divided by the distance from the time record to
        // "E". A file of 1000000 bytes with 500 bytes between the two gives 2000. It serves only
        // the progress display, which is left out when the estimate is 1.
        if (HasRecord(t) && HasRecord(rE) && RecordOffset(rE) > RecordOffset(t))
            estimate = static_cast<std::int32_t>(std::min<long>(fileLength / (RecordOffset(rE) - RecordOffset(t)), INT32_MAX));
    }
    std::unique_ptr<platform::Progress> progress;
    if (estimate > 1) {
        progress = platform::CurrentPrompts().BeginProgress(LoadResourceString(402) + " " + name + ":", false);
    }
    if (progress) {
        progress->SetRange(0, estimate - 1);
        // A long run starts at one percent instead of zero; an estimate of 2000 starts at position
        // 20.
        if (estimate >= 1001)
            progress->SetPosition(estimate / 100);
    }

    auto* profile = new CProfileDoc(14, collection, name, 136, 136);
    profile->SetMeasurementInfo(info);
    collection->SetModifiedFlag(true);
    CInstrumentData* data = profile->GetInstrumentData();
    if (!ReadModuleId(x.win, info, GetMeasParVersion(), &x.vibration)) {
        delete profile;
        return nullptr;
    }
    x.version = GetMeasParVersion();

    // 2. Calibration checks.
    if (m_nCalibrationLayout == 3 && x.Fits(rAutoCIC, 0, 2) && x.Word(rAutoCIC, 0) >= 1 &&
        x.Fits(rCalibrationSetup, 100, 2)) {
        info->CicPresent = 1;
        // -326 means that no reference was stored. The checks below are then shown as they are;
        // otherwise the reference is taken off each of them.
        const double ref = x.Plain(rCalibrationSetup, 100);
        if (ref != -326.0) {
            info->CicReferencePresent = 1;
            info->CicReferenceRatio = Printf("%5.2f", ref) + " dB";
            info->CicReferenceTime = CZRTime(InstrumentSecondsToTime(x.Long(rCalibrationSetup, 96)));
        }
        const std::int32_t count = x.Word(rAutoCIC, 0);
        // The count comes from the file, so each entry must also fit the record. Entries take 8
        // bytes after the 2-byte count: a time of 4 bytes, then the level and the check value with
        // 2 bytes each. A record of 26 bytes therefore yields at most three.
        for (std::int32_t i = 0; i < count && x.Fits(rAutoCIC, 2 + 8u * i, 8); ++i) {
            const std::uint32_t at = 2 + 8u * static_cast<std::uint32_t>(i);
            const std::int32_t time = x.Long(rAutoCIC, at);
            // A zero time ends the list early. If the very first entry has it, there were no
            // checks at all, and the flag set above is taken back.
            if (time == 0) {
                if (i == 0)
                    info->CicPresent = 0;
                break;
            }
            double level = x.Plain(rAutoCIC, at + 4);
            // -327 has to pass through unchanged, because the text below turns exactly that value
            // into "---".
            if (ref != -326.0 && level != -327.0)
                level -= ref;
            const double check = x.Plain(rAutoCIC, at + 6);
            const std::string text = level == -327.0 ? "---" : Printf("%5.2f", level) + " dB";
            info->CicChecks.push_back(CicCheck{CZRTime(InstrumentSecondsToTime(time)), text,
                                               static_cast<std::uint8_t>(check == -326.0 || check >= 16.33 ? ' ' : '*')});
        }
    }

    // 3. Range, bandwidth, weightings.
    m_dLevelOffset = static_cast<double>(x.Word(rMeasPar, 0)) * 1000 - x.Word(rCalibrationSetup, 24) -
                     x.Word(rCalibrationSetup, 48) + 3398;
    // The range always spans 80 dB, since lower is upper less 80. With an offset of 11398, rx is
    // 1109.7, so upper is 110.97 and lower 30.97, shown as "31.0-111.0 dB".
    const double rx = (m_dLevelOffset - 301) * 0.1;
    const double lower = (rx - 800) * 0.1, upper = rx * 0.1;
    info->SetText(fnRange, Printf("%4.1f", lower) + "-" + Printf("%4.1f", upper) + " dB");
    data->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(lower));
    data->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(upper));
    x.third = x.Word(rMeasPar, 188) != 0;
    x.bt = x.third ? 4 : 3;
    info->SetText(fnBandwidth, LoadResourceString(x.third ? 194 : 193));
    data->AddTotalText(CParamDef(6, 2), std::make_unique<CText>("A"));
    x.m = x.Word(rMeasPar, 10);
    x.w = x.m >= 6 ? 6 : 4;
    // Both tables are indexed by the weighting code of the set-up. Code 8, for example, makes the
    // second broadband weighting L, the spectrum A and the statistics L. A code outside 0 to 9
    // leaves both at A.
    static constexpr std::int32_t kSpectrum[10] = {2, 4, 6, 2, 4, 6, 2, 6, 2, 6};
    static constexpr std::int32_t kStatistics[10] = {2, 2, 2, 4, 4, 4, 2, 2, 6, 6};
    if (x.m >= 0 && x.m <= 9) {
        x.sw = kSpectrum[x.m];
        x.stw = kStatistics[x.m];
    }
    info->SetText(12, x.m >= 6 ? "A L" : "A C");
    data->AddTotalText(CParamDef(6, x.w), std::make_unique<CText>(x.m >= 6 ? "L" : "C"));
    x.stt = x.Word(rMeasPar, 6) != 0 ? 3 : 2;
    x.spt = x.Word(rMeasPar, 8) != 0 ? 3 : 2;
    info->SetText(15, WeightingLetter(x.sw));
    info->SetText(13, WeightingLetter(x.stw));
    info->SetText(11, x.stt == 3 ? "F" : "S");
    info->SetText(14, x.spt == 3 ? "F" : "S");
    info->SetText(10, "S F I");

    // 4. Bands: the five groups of the set-up, together no more than a spectrum record of a window can
    // hold ("O": a word per band after 3 bytes), and no more than the sets of the file hold (after the
    // counting pass); each set's values are read only inside its own records.
    std::int32_t first = BandIndexFromFrequency(x.third ? 16.0 : 31.5, x.bt);
    // The first group where the set-up does not give its size: 30 third-octave bands from 16 Hz or
    // 9 octave bands from 31.5 Hz. Later versions replace the size, then the first band, and add
    // up to four more groups around it.
    std::int32_t g[5] = {x.third ? 30 : 9, 0, 0, 0, 0};
    if (x.version >= 8)
        g[0] = x.Word(rMeasPar, 290);
    if (x.version >= 10)
        first = x.Word(rMeasPar, 294);
    if (x.version >= 11) {
        g[1] = x.Word(rMeasPar, 296);
        g[2] = x.Word(rMeasPar, 298);
    }
    if (x.version >= 15) {
        g[3] = x.Word(rMeasPar, 300);
        g[4] = x.Word(rMeasPar, 302);
    }
    std::int64_t room = (kWindow - 3) / 2;
    // The groups share one budget of (16384 - 3) / 2 = 8190 bands, used up in order. Sizes of 30,
    // -5 and 9000 become 30, 0 and 8160, and a group after them gets nothing.
    for (std::int32_t& n : g) {
        n = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, room));
        room -= n;
    }
    x.g1 = g[0];
    // The main group comes first, then the group just below it, the one just above, and the outer
    // ones below and above those. With first = 20 and sizes 3, 2, 1, 1, 1 the order is 20, 21, 22,
    // 18, 19, 23, 17, 24.
    for (std::int32_t k = 0; k < g[0]; ++k)
        x.bands.push_back(first + k);
    for (std::int32_t k = 0; k < g[1]; ++k)
        x.bands.push_back(first - g[1] + k);
    for (std::int32_t k = 0; k < g[2]; ++k)
        x.bands.push_back(first + g[0] + k);
    for (std::int32_t k = 0; k < g[3]; ++k)
        x.bands.push_back(first - g[3] - g[1] + k);
    for (std::int32_t k = 0; k < g[4]; ++k)
        x.bands.push_back(first + g[0] + g[2] + k);

    if (HasRecord(rGpsData) && x.Fits(rGpsData, 0, 42))
        FormatGpsText(info, x.win, RecordOffset(rGpsData));
    // 5. Start, logging set-up and trigger.
    if (x.Fits(rAux, 36, 4)) {
        // A provisional start; ConvertSets replaces it by the time of the first element once it
        // has stored one.
        const double start = InstrumentSecondsToTime(x.Long(rAux, 36));
        if (start > 0)
            info->SetTime(fnStartTime, CZRTime(start));
    }
    data->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(0.0));
    if (x.Word(rMeasPar, 12) < 2)
        return nullptr;
    // A mode of 2 logs with one selection; a higher one has a second selection for events. Without
    // the second, both event selections become 3, so that Classify puts everything into the list
    // of the plain sets.
    const bool second = x.Word(rMeasPar, 12) != 2;
    x.b1 = x.Word(rMeasPar, 232);
    x.s1 = x.Word(rMeasPar, 234);
    x.b2 = second ? x.Word(rMeasPar, 240) : 3;
    x.s2 = second ? x.Word(rMeasPar, 242) : 3;
    const std::int32_t P = x.Long(rMeasPar, 228), Q = x.Long(rMeasPar, 236);
    // The event rate matters only if events select anything: with b2 and s2 both 3, a logging rate
    // of 1 is enough.
    if (P == 1 && ((x.b2 == 3 && x.s2 == 3) || Q == 1))
        data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(1.0));
    // These let parameters 19 (t3) and 20 (t5) into the profile, as soon as either rate in use
    // reaches 3 or 5. A logging rate of 1 with an event rate of 3 admits 19 but not 20.
    x.t3 = P >= 3 || (second && Q >= 3);
    x.t5 = P >= 5 || (second && Q >= 5);
    info->SetText(fnLogging, LoadResourceString(195));
    info->SetTimeSpan(fnLoggingRate, CZRTimeSpan(static_cast<double>(P)));
    info->SetText(fnLoggingBroadband, StoredSelectionText(x.b1, false));
    info->SetText(fnLoggingSpectrum, StoredSelectionText(x.s1, true));
    if (second)
        info->SetText(fnEvents, LoadResourceString(195));
    info->SetTimeSpan(fnEventRate, CZRTimeSpan(static_cast<double>(Q)));
    info->SetText(fnEventBroadband, StoredSelectionText(x.b2, false));
    info->SetText(fnEventSpectrum, StoredSelectionText(x.s2, true));
    // Done after the selection texts are set, so they still show what the set-up says. Raising 0
    // to 1 takes the band distributions, which have level 0, out of the plain sets.
    if ((info->ApplicationCode == 8 || info->ApplicationCode == 17) && x.s1 == 0)
        x.s1 = 1;
    if (x.version >= 15) {
        const std::int32_t screen = x.Word(rMeasPar, 371);
        if (screen >= 0 && screen <= 3)
            info->SetText(fnWindscreenCorrection, LoadResourceString(119 + static_cast<unsigned>(screen)));
        // A record that ends before these words simply means no recordings, so each is tested with
        // Fits before it is read.
        x.soundRecorded = x.Fits(rMeasPar, 349, 2) && x.Word(rMeasPar, 349) != 0;
        for (std::uint32_t k = 0; k < 6; ++k)
            x.soundCategories[k] = x.Fits(rMeasPar, 351 + 2 * k, 2) && x.Word(rMeasPar, 351 + 2 * k) != 0;
    }
    const std::int32_t trigger = x.Word(rMeasPar, 244);
    auto span = [&](std::int32_t field, std::uint32_t offset) {
        info->SetTimeSpan(field, CZRTimeSpan(static_cast<double>(x.Word(rMeasPar, offset))));
    };
    // Triggers 1 to 3 take two time spans each, from different places. Trigger 4 adds two levels
    // and a second pair of spans, and any other code sets only the text.
    switch (trigger) {
    case 1: info->SetText(78, LoadResourceString(261)); span(79, 250); span(82, 252); break;
    case 2: info->SetText(78, LoadResourceString(260)); span(79, 246); span(82, 248); break;
    case 3: info->SetText(78, LoadResourceString(262)); span(79, 254); span(82, 256); break;
    case 4:
        info->SetText(78, LoadResourceString(263));
        span(79, 262);
        span(82, 266);
        info->SetText(80, FormatDecimal(x.Plain(rMeasPar, 258), 1));
        info->SetText(83, FormatDecimal(x.Plain(rMeasPar, 260), 1));
        span(81, 264);
        span(84, 268);
        break;
    default: info->SetText(78, LoadResourceString(266)); break;
    }
    x.fast = x.version >= 9 && x.Fits(rMeasPar, 292, 2) && x.Word(rMeasPar, 292) != 0 && x.vibration != 2;

    // 6. The fast-logged document.
    CProfileDoc* fastDoc = nullptr;
    if (x.fast) {
        fastDoc = new CProfileDoc(23, collection, name + " - " + LoadResourceString(357), 136, 136);
        fastDoc->SetMeasurementInfo(info);
        CInstrumentData* f = fastDoc->GetInstrumentData();
        f->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(0.0));
        f->AddTotalText(CParamDef(6, 2), std::make_unique<CText>("A"));
        f->AddTotalText(CParamDef(6, x.w), std::make_unique<CText>(x.m >= 6 ? "L" : "C"));
        f->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(lower));
        f->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(upper));
        f->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(0.1));
    }
    return ConvertSets(x, reader, collection, info, name, profile, fastDoc, progress.get(), noData, lower, upper);
}

// Moves at and win on to the following set and parses it. False without further notice means the
// data ended or the current set has no "E"; bytes that follow but do not parse also set
// m_bLeftOut. The old window may be overwritten by the call, so views into it must not be kept.
bool CConvertQM4942Ext::NextSet(Window& reader, std::uint64_t& at, std::string_view& win)
{
    if (!HasRecord(rE))
        return false;
    // RecordOffset counts from the start of the current window, so at must still be the start of
    // that set. Four bytes of data are assumed for "E": a set at 16000 with the data of "E" at 496
    // is followed by one at 16500.
    at += RecordOffset(rE) + 4;
    win = reader.At(at);
    if (win.empty())
        return false; // the end of the data
    if (!ParseBlocks(win, static_cast<std::uint32_t>(win.size()))) {
        m_bLeftOut = true; // bytes follow that hold no record set
        return false;
    }
    return true;
}

namespace {

// A broadband value of a set: from "A" at a (when the set has "A"), else from "BP" at bp.
struct Broad {
    CParamDesc* p;
    int a, bp;
    // True for parameter 11, which is read from "BP" as a 4-byte number and stored unconverted,
    // while the others are words turned into levels.
    bool isLong;
    int list = 0;
    CHistory<CNumber>* h = nullptr;
    // Marks parameter 15 in the second broadband weighting with time code 1, which the main pass
    // needs again for vibration parameter 116.
    bool leqW = false;
};

// Null for a missing parameter and for a history of another type. Write accepts that null, so
// callers need no test of their own.
CHistory<CNumber>* Numbers(CParamDesc* p)
{
    return p ? dynamic_cast<CHistory<CNumber>*>(p->GetData()) : nullptr;
}

// Element index of a history the converter sized itself.
inline void Write(CHistory<CNumber>* h, std::int32_t index, double v)
{
    if (h && index >= 0 && index < h->GetSize())
        h->SetAt(index, v);
}

struct BpRow {
    std::int32_t id, t;
    std::uint32_t offset;
};
constexpr BpRow kBpRows[] = {{11, 0, 0},  {14, 1, 4},  {15, 1, 6},  {15, 4, 8},  {19, 2, 10}, {20, 2, 12},
                             {17, 2, 14}, {18, 2, 16}, {19, 3, 22}, {20, 3, 24}, {17, 3, 26}, {18, 3, 28},
                             {19, 4, 34}, {20, 4, 36}, {17, 4, 38}, {18, 4, 40}};

// "BP" holds two halves of the same layout, the second broadband weighting first and A 46 bytes
// later. Parameter 17 with time code 2 is thus at 14 for the former and at 60 for A, and with time
// code 4 at 38 and 84; the main pass also reads 14, 60 and 84 directly. -1 means the record has no
// such value.
int BpOffset(std::int32_t id, std::int32_t f, std::int32_t t)
{
    for (const BpRow& r : kBpRows)
        if (r.id == id && r.t == t)
            return static_cast<int>((f == 2 ? 46u : 0u) + r.offset);
    return -1;
}

// Elements a history of numbers grows by at a time while the sets are stored.
constexpr std::int32_t kGrowthStretch = 128;

// Indexed by category number. The settings in before are kept only for 3 to 8, the categories that
// may be renamed from the file.
struct Categories {
    CMarkerList* lists[14] = {};
    CMarkerSettings before[14];
};

} // namespace

// Expects x.win and the record notes to stand at the first set still. The first pass fixes N, the
// band limit and the room for fast samples; the second stores the values and relies on stepping
// through the same sets in the same way. A change to how gaps or fast samples are counted has to
// be made in both.
CInstrumentDoc* CConvertQM4942Ext::ConvertSets(Ext& x, Window& reader, CZRViewCollection* collection,
                                               CMeasurementInfo* info, const std::string& name,
                                               CInstrumentDoc* profile, CInstrumentDoc* fastDoc,
                                               platform::Progress* progress, std::int32_t* noData, double lower,
                                               double upper)
{
    CInstrumentData* data = profile->GetInstrumentData();
    CInstrumentData* fdata = fastDoc ? fastDoc->GetInstrumentData() : nullptr;
    // Category names, read while the first window is at hand.
    std::string names[5];
    if (x.version >= 15)
        for (int k = 0; k < 5; ++k) {
            // Five names of 9 bytes each lie at 304, 313 and so on up to 340, for categories 3 to
            // 7. A name ends at its first zero byte, or fills all nine when there is none.
            const std::uint32_t at = 304 + 9u * static_cast<std::uint32_t>(k);
            if (!x.Fits(rMeasPar, at, 9))
                continue;
            std::string_view text = x.win.substr(RecordOffset(rMeasPar) + at, 9);
            names[k] = std::string(text.substr(0, text.find('\0')));
        }

    // 1. The counting pass.
    std::int64_t count = -1, previousEnd = 0;
    std::int64_t fastSamples = 0; // what the main pass appends to the fast-logged histories
    std::int64_t bandRoom = 0;    // the most band positions a set's spectrum or band distributions hold
    {
        std::uint64_t at = 0;
        bool more = true; // the first window is walked already
        while (more) {
            const R tr = x.TimeRecord();
            // A set without a time record (a first one, or a later one that is whole) is reached by the
            // main pass, which says that the file holds no logging data.
            if (!HasRecord(tr) && (count < 0 || !SetCutShort())) {
                ++count;
                break;
            }
            // A set cut short or damaged gives no sample: its missing values are no levels.
            if (!x.WholeSet()) {
                m_bLeftOut = true;
                break;
            }
            const std::int64_t t = x.Long(tr, 4);
            // A set that starts before the end of the last one ends the data. The main pass has no
            // test of its own for this; it stops because index then reaches N. This also keeps the
            // start times ascending, which indexAt depends on.
            if (previousEnd > t)
                break;
            // Time between two sets becomes an element of its own in both profiles. A previousEnd
            // of 0 says that there was no set yet.
            if (previousEnd != 0 && previousEnd != t) {
                ++count;
                ++fastSamples;
            }
            // Count starts at -1 and so holds the index of the last element. Three sets with one
            // gap among them bring it to 3, which makes N 4.
            ++count;
            previousEnd = t + x.Long(tr, 0);
            // After 3 leading bytes "O" has one word per band and "OP" three, so 63 bytes of "O"
            // or 183 of "OP" stand for 30 bands. The largest set decides.
            const std::int64_t o = RecordSize(rO), op = RecordSize(rOP), stat = RecordSize(rOctaveStat);
            if (HasRecord(rO))
                bandRoom = std::max<std::int64_t>(bandRoom, o >= 3 ? (o - 3) / 2 : 0);
            else if (HasRecord(rOP))
                bandRoom = std::max<std::int64_t>(bandRoom, op >= 3 ? (op - 3) / 6 : 0);
            // A band's distribution takes at least 24 bytes after the record's first 6.
            if (HasRecord(rOctaveStat))
                bandRoom = std::max<std::int64_t>(bandRoom, stat >= 6 ? (stat - 6) / 24 : 0);
            if (x.fast) {
                // One sample stands for the whole set when "I" is absent or has room for no word;
                // a count of zero or less gives none. The main pass repeats these rules when it
                // appends, and the reserved room is right only while the two agree.
                std::int64_t k = 1;
                if (HasRecord(rI) && x.Fits(rI, 0, 2)) {
                    const std::int32_t written = x.Word(rI, 0);
                    const std::int64_t room = (RecordSize(rI) - 2) / 2;
                    if (written <= 0)
                        k = 0;
                    else if (room > 0)
                        k = std::min<std::int64_t>(written, room);
                }
                fastSamples += k;
            }
            more = NextSet(reader, at, x.win);
        }
    }
    const std::int32_t N = static_cast<std::int32_t>(std::min<std::int64_t>(count + 1, INT32_MAX));
    // Not one whole set: the file is refused.
    if (N <= 0)
        return nullptr;
    // Band positions no set of the file can hold a value for are left out (in layout order), so that
    // the band parameters are bounded by the file's bytes.
    if (static_cast<std::int64_t>(x.bands.size()) > bandRoom) {
        x.bands.resize(static_cast<std::size_t>(bandRoom));
        x.g1 = std::min<std::int32_t>(x.g1, static_cast<std::int32_t>(bandRoom));
    }
    // Gap elements are included in this number.
    data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(N));

    // 2. The parameters of the profile. Its histories of numbers start empty with room for N elements
    // and grow by one element (0) before each sample is written.
    CParamDesc::WrittenHistories grown;
    // The times and durations go into no list, because the main pass writes them for every
    // element, gaps included. The overload joins list 3, so a gap gives it 0.
    CParamDesc* times = data->AddParam(CParamDef(2), pkHistory, pskDateTime);
    CParamDesc* elapsed = data->AddParam(CParamDef(28), pkHistory, pskNumber);
    CParamDesc* overload = data->AddParam(CParamDef(27), pkHistory, pskNumber);
    PutInList(overload, 3);
    CParamDesc* vib[9] = {};
    if (x.vibration == 1) {
        vib[0] = data->AddParam(CParamDef(116), pkHistory, pskNumber);
        vib[1] = data->AddParam(CParamDef(117), pkHistory, pskNumber);
        // Level 1 against selections of 2 and 2 gives list 0, so FillGaps passes over both of
        // these parameters.
        Classify(vib[0], 1, 2, 2);
        Classify(vib[1], 1, 2, 2);
    } else if (x.vibration == 2 && !(x.s1 == 3 && x.s2 == 3)) {
        for (int k = 0; k < 7; ++k) {
            vib[k + 2] = data->AddParam(CParamDef(118 + k), pkHistory, pskNumber);
            Classify(vib[k + 2], 1, x.s1, x.s2);
        }
    }
    // Has to come after the loop above, which still classifies by the stored spectrum selections.
    // From here on, no broadband or spectrum parameter is created for vibration 2.
    if (x.vibration == 2)
        x.b1 = x.b2 = x.s1 = x.s2 = 3;
    std::vector<Broad> broad;
    // Adds one broadband parameter and notes where its value lies. Level 2 marks the values kept
    // even by the sparsest selection, level 1 those of the fuller ones; a is the offset in "A",
    // and -1 means that only "BP" has the value.
    auto add = [&](std::int32_t id, std::int32_t f, std::int32_t t, int level, int a = -1) {
        CParamDesc* p = data->AddParam(CParamDef(id, f, t), pkHistory, pskNumber);
        if (!p)
            return p;
        Classify(p, level, x.b1, x.b2);
        broad.push_back({p, a, BpOffset(id, f, t), id == 11});
        return p;
    };
    CParamDesc* leq = nullptr;
    if (x.b1 < 3 || x.b2 < 3) {
        add(14, x.w, 1, 2, 22);
        leq = add(15, 2, 1, 2, 16);
        // Parameter 16 is not stored in the file but evaluated from parameter 15 and the element
        // durations.
        CLeHistory le;
        data->AddFunctionParam(CParamDef(16, 2, 1), pkHistory, pskNumber, le, leq, elapsed);
        add(15, x.w, 1, 2, 18);
        add(15, 2, 4, 2, 20);
        add(17, 2, 3, 2, 24);
        add(18, 2, 3, 2, 26);
    }
    if (x.b1 < 2 || x.b2 < 2) {
        add(11, 2, 0, 1);
        add(11, x.w, 0, 1);
        add(14, 2, 1, 1);
        add(15, x.w, 4, 1);
        for (std::int32_t id : {19, 20}) {
            if (!(id == 19 ? x.t3 : x.t5))
                continue;
            for (std::int32_t t : {2, 3, 4}) {
                add(id, 2, t, 1);
                add(id, x.w, t, 1);
            }
        }
        add(17, 2, 2, 1);
        add(17, x.w, 2, 1);
        add(18, 2, 2, 1);
        add(18, x.w, 2, 1);
        add(17, x.w, 3, 1);
        add(18, x.w, 3, 1);
        add(17, 2, 4, 1);
        add(17, x.w, 4, 1);
        add(18, 2, 4, 1);
        add(18, x.w, 4, 1);
    }
    CParamDesc* broadDistribution = nullptr;
    if (x.b1 == 0 || x.b2 == 0) {
        broadDistribution = data->AddParam(CParamDef(22, x.stw, x.stt), pkHistory, pskStatistic);
        Classify(broadDistribution, 0, x.b1, x.b2);
        CGetLnHistory ln;
        data->AddFunctionParam(CParamDef(22, -1.0, x.stw, x.stt, 2, -327), pkHistory, pskNumber, ln,
                               broadDistribution);
    }
    const std::size_t n = x.bands.size();
    // The entries stay null for a block that is not created below. The lookups in bandsOf and the
    // tests of entry 0 for the total spectra build on that.
    std::vector<CParamDesc*> band15(n), band18(n), band17(n), band22(n);
    // Creates the parameters of one spectrum quantity: first a function parameter for the whole
    // spectrum, with -327 in place of a band, then one stored parameter per band. For
    // distributions a further function parameter is added with -100 in the band's place.
    auto spectrumBlock = [&](std::vector<CParamDesc*>& out, std::int32_t id, std::int32_t t, bool distribution) {
        CPseudoSpecFunc spectrum;
        if (distribution) {
            data->AddFunctionParam(CParamDef(22, -1.0, x.sw, t, x.bt, -327), pkHistory, pskSpectrum, spectrum);
            CGetLnHistory ln;
            data->AddFunctionParam(CParamDef(22, -1.0, x.sw, t, x.bt, -100), pkHistory, pskNumber, ln);
        } else {
            data->AddFunctionParam(CParamDef(id, x.sw, t, x.bt, -327), pkHistory, pskSpectrum, spectrum);
        }
        for (std::size_t j = 0; j < n; ++j) {
            out[j] = data->AddParam(CParamDef(id, x.sw, t, x.bt, x.bands[j]), pkHistory,
                                    distribution ? pskStatistic : pskNumber);
            // With g1 = 30, s1 = 2 and s2 = 1, position 29 of parameter 15 has level 2 and lands
            // in list 3, while position 30 has level 1 and lands in list 2. Distributions have
            // level 0.
            const int level = distribution ? 0 : id == 15 ? (static_cast<std::int32_t>(j) < x.g1 ? 2 : 1) : 1;
            Classify(out[j], level, x.s1, x.s2);
        }
    };
    if (x.s1 < 2 || x.s2 < 2) {
        spectrumBlock(band18, 18, x.spt, false);
        spectrumBlock(band17, 17, x.spt, false);
    }
    if (x.s1 < 3 || x.s2 < 3)
        spectrumBlock(band15, 15, 1, false);
    if (x.s1 == 0 || x.s2 == 0)
        spectrumBlock(band22, 22, x.spt, true);

    CParamDesc* fast[7] = {};
    if (fdata) {
        fast[0] = fdata->AddParam(CParamDef(2), pkHistory, pskDateTime);
        // The order must match that of the values array in appendFast, which fills these histories
        // by position.
        const CParamDef defs[6] = {CParamDef(28),      CParamDef(27),      CParamDef(17, 2, 2),
                                   CParamDef(17, 2, 4), CParamDef(15, 2, 1), CParamDef(22, 2, 3)};
        for (int k = 0; k < 6; ++k)
            fast[k + 1] = fdata->AddParam(defs[k], pkHistory, pskNumber);
    }

    // The histories written for every set, looked up once.
    for (Broad& b : broad) {
        b.list = ListOf(b.p);
        b.h = Numbers(b.p);
        const CParamDef& def = b.p->GetDef();
        b.leqW = def.ParamID == 15 && def.FreqWeighting == x.w && def.TimeWeighting == 1;
    }
    struct Band {
        CHistory<CNumber>* h;
        int list;
    };
    auto bandsOf = [&](const std::vector<CParamDesc*>& params) {
        std::vector<Band> out(params.size());
        for (std::size_t j = 0; j < params.size(); ++j)
            out[j] = {Numbers(params[j]), ListOf(params[j])};
        return out;
    };
    const std::vector<Band> b15 = bandsOf(band15), b18 = bandsOf(band18), b17 = bandsOf(band17);
    const int list1722 = ListOf(data->FindExact(CParamDef(17, 2, 2), pkHistory, pskNumber));
    const int list1724 = ListOf(data->FindExact(CParamDef(17, 2, 4), pkHistory, pskNumber));
    const int list17w2 = ListOf(data->FindExact(CParamDef(17, x.w, 2), pkHistory, pskNumber));
    CHistory<CNumber>* fastH[6] = {};
    CHistory<CDateTime>* fastTimesH = nullptr;
    if (fdata) {
        // Room for every fast sample the counting pass found (each one lies in the file's bytes).
        const auto room = static_cast<std::int32_t>(std::min<std::int64_t>(fastSamples, INT32_MAX));
        fastTimesH = dynamic_cast<CHistory<CDateTime>*>(fast[0]->GetData());
        if (fastTimesH)
            fastTimesH->Reserve(room);
        for (int k = 0; k < 6; ++k)
            if ((fastH[k] = Numbers(fast[k + 1])))
                fastH[k]->Reserve(room);
    }

    // 3. Marker categories.
    auto setUpCategories = [&](CInstrumentData* d, Categories& cat) {
        // Saves the settings of categories 3 to 8 before any is renamed, so that those left
        // without markers can be restored at the end. An empty name from the file keeps the
        // default one.
        CMarkerMap& map = d->GetMarkerMap();
        map.LoadDefaults();
        for (int id : {0, 1, 3, 4, 5, 6, 7, 8, 13})
            cat.lists[id] = map.GetList(static_cast<MarkerID>(id));
        for (int id = 3; id <= 8; ++id)
            if (cat.lists[id])
                cat.before[id] = cat.lists[id]->GetSettings();
        if (cat.lists[8])
            cat.lists[8]->GetSettings().Set(LoadResourceString(372), 1, 0);
        if (cat.lists[3])
            cat.lists[3]->GetSettings().Set(names[0].empty() ? cat.lists[3]->GetSettings().GetName() : names[0], 0, 0);
        for (int k = 1; k < 5; ++k)
            if (cat.lists[3 + k] && !names[k].empty())
                cat.lists[3 + k]->GetSettings().SetName(names[k]);
    };
    Categories pc, fc;
    setUpCategories(data, pc);
    if (fdata)
        setUpCategories(fdata, fc);
    auto mark = [](CMarkerList* list, std::int32_t from, std::int32_t to, const std::string& text = {}) {
        if (list)
            list->Insert(CRange(from, to, text));
    };

    // The start of every sample stored so far and the end of the last, for the markers' indexes (the
    // histories hold N elements at the end, later ones not yet written).
    std::vector<double> profileTimes, fastTimes;
    profileTimes.reserve(static_cast<std::size_t>(N));
    if (fdata)
        fastTimes.reserve(static_cast<std::size_t>(std::min<std::int64_t>(fastSamples, INT32_MAX)));
    double profileEnd = 0, fastEnd = 0;
    // Finds the element in which time t falls, or -1 outside the stored span. With starts 10, 11,
    // 12 and end 13, t = 11.5 gives 1, t = 13 gives 2, and 9 or 14 give -1. The starts have to be
    // ascending.
    auto indexAt = [](const std::vector<double>& starts, double end, double t) -> std::int32_t {
        if (starts.empty() || t < starts.front() || t > end)
            return -1;
        return static_cast<std::int32_t>(std::upper_bound(starts.begin(), starts.end(), t) - starts.begin()) - 1;
    };
    std::int32_t fastCount = 0;
    // Appends one element to every fast-logged history and returns its index for the markers.
    // Start time, end and values are kept in step here, so samples must not be added any other
    // way.
    auto appendFast = [&](double time, double duration, double over, double l1, double l2, double l3, double l4) {
        if (fastTimesH)
            fastTimesH->Add(CDateTime(CZRTime(time)));
        fastTimes.push_back(time);
        fastEnd = time + duration;
        const double values[6] = {duration, over, l1, l2, l3, l4};
        for (int k = 0; k < 6; ++k)
            if (fastH[k])
                fastH[k]->Add(values[k]);
        return fastCount++;
    };

    std::vector<Marker> pending;
    // Places the waiting markers in both profiles. It runs one set late, so that a marker's end
    // may also lie in the set after the one that recorded it. A marker whose start falls outside
    // the stored span is dropped; if only the end does, it covers the starting element alone.
    auto applyMarkers = [&]() {
        for (const Marker& mk : pending) {
            int category = 0;
            // Types 0 to 4 become categories 3 to 7. Type 14 becomes category 8 only from version
            // 15 on, because in older versions that category takes the report numbers of the event
            // sets.
            if (mk.type >= 0 && mk.type <= 4)
                category = 3 + mk.type;
            else if (mk.type == 14 && x.version >= 15)
                category = 8;
            else
                continue;
            const std::string text = "# " + std::to_string(mk.number);
            const double start = InstrumentSecondsToTime(mk.start), end = InstrumentSecondsToTime(mk.end);
            const std::int32_t from = indexAt(profileTimes, profileEnd, start);
            if (from >= 0) {
                std::int32_t to = indexAt(profileTimes, profileEnd, end);
                mark(pc.lists[category], from, to < 0 ? from : to, text);
            }
            if (fdata) {
                const std::int32_t ffrom = indexAt(fastTimes, fastEnd, start);
                if (ffrom >= 0) {
                    // The end is a whole second, while fast samples lie closer together; 0.9
                    // carries the range over those that begin within that last second.
                    std::int32_t to = indexAt(fastTimes, fastEnd, end + 0.9);
                    mark(fc.lists[category], ffrom, to < 0 ? ffrom : to, text);
                }
            }
        }
        pending.clear();
    };

    // 4. The main pass. The histories of numbers grow a stretch of elements ahead of the sample
    // written, as zeros, rather than one element of every history for each sample.
    std::int32_t grownTo = 0;
    auto room = [&](std::int32_t i) {
        // Must run before anything is written at i, since Write silently drops an index beyond the
        // history's size. The first call makes 128 elements, and the next growth comes at index
        // 128, to 256.
        if (i >= grownTo) {
            grownTo = i + std::min<std::int32_t>(kGrowthStretch, INT32_MAX - i);
            grown.GrowTo(grownTo);
        }
    };
    if (progress)
        progress->SetRange(0, N);
    std::int32_t index = 0;
    // The second pass starts afresh from the beginning of the file, with the same gap test as the
    // first, so previousEnd goes back to 0 and the first window is read and parsed again.
    previousEnd = 0;
    std::int32_t lastReport = -1;
    std::uint64_t at = 0;
    x.win = reader.At(0);
    bool more = !x.win.empty() && ParseBlocks(x.win, static_cast<std::uint32_t>(x.win.size()));
    try {
        while (more && index < N) {
            if (progress)
                progress->SetPosition(index + 1);
            const R tr = x.TimeRecord();
            if (!HasRecord(tr)) {
                if (noData)
                    *noData = 1;
                return nullptr;
            }
            const std::int64_t t = x.Long(tr, 4);
            const std::int32_t d = x.Long(tr, 0);
            if (previousEnd != 0 && previousEnd != t) {
                room(index);
                const double gapStart = InstrumentSecondsToTime(static_cast<std::int32_t>(previousEnd));
                const double gap = static_cast<double>(t - previousEnd);
                data->SetHistoryDateTime(times, CDateTime(CZRTime(gapStart)), index);
                profileTimes.push_back(gapStart);
                data->SetHistoryNumber(elapsed, gap, index);
                mark(pc.lists[0], index, index);
                FillGaps(2, data, index);
                if (fdata) {
                    const std::int32_t s = appendFast(gapStart, gap, 0.0, -326.0, -326.0, -326.0, -326.0);
                    mark(fc.lists[0], s, s);
                }
                if (++index >= N)
                    break;
            }
            const double setStart = InstrumentSecondsToTime(static_cast<std::int32_t>(t));
            room(index);
            data->SetHistoryDateTime(times, CDateTime(CZRTime(setStart)), index);
            profileTimes.push_back(setStart);
            profileEnd = setStart + d;
            const std::int32_t report = x.Word(tr, 8);
            // A report number other than zero makes this an event set, whose contents follow the
            // event selections; zero makes it a plain one.
            const int kind = report != 0 ? 1 : 0;
            if (report != 0) {
                // Only the first set of a run carries the number as text: reports 7, 7, 8 give "#
                // 7", no text and "# 8". Plain sets do not change lastReport, so 7, 0, 7 leaves
                // the second 7 without text too.
                if (x.version < 15)
                    mark(pc.lists[8], index, index, report == lastReport ? std::string() : "# " + std::to_string(report));
                lastReport = report;
            }
            data->SetHistoryNumber(elapsed, d, index);
            previousEnd = t + d;
            const double over = x.Plain(tr, 14);
            data->SetHistoryNumber(overload, over, index);
            if (over > 0.0)
                mark(pc.lists[1], index, index);

            // Broadband values.
            const bool hasA = HasRecord(rA), hasBP = HasRecord(rBP);
            auto valueOf = [&](const Broad& b, double& v) {
                if (b.a >= 0 && hasA) {
                    v = x.Level(rA, static_cast<std::uint32_t>(b.a));
                    return true;
                }
                if (b.bp >= 0 && hasBP) {
                    v = b.isLong ? x.Long(rBP, static_cast<std::uint32_t>(b.bp))
                                 : x.Level(rBP, static_cast<std::uint32_t>(b.bp));
                    return true;
                }
                return false;
            };
            // Kept apart from the histories because they are needed again: leqValue goes into each
            // fast sample of the set, and leqW is preferred for parameter 116.
            double leqValue = -326.0, leqW = 0;
            bool leqWOk = false, leqOk = false;
            for (const Broad& b : broad) {
                double v = 0;
                if (!IsListed(b.list, kind) || !valueOf(b, v))
                    continue;
                Write(b.h, index, v);
                if (b.p == leq) {
                    leqValue = v;
                    leqOk = true;
                }
                if (b.leqW) {
                    leqW = v;
                    leqWOk = true;
                }
            }
            if (x.vibration == 1) {
                if (leqWOk || leqOk)
                    data->SetHistoryNumber(vib[0], leqWOk ? leqW : leqValue, index);
                // The second broadband weighting is taken if this kind of set carries it,
                // otherwise the A value. 14 and 60 are the places BpOffset gives for parameter 17
                // with time code 2.
                if (IsListed(list17w2, kind) && hasBP)
                    data->SetHistoryNumber(vib[1], x.Level(rBP, 14), index);
                else if (IsListed(list1722, kind) && hasA && hasBP)
                    data->SetHistoryNumber(vib[1], x.Level(rBP, 60), index);
            }
            if (broadDistribution && IsListed(broadDistribution, kind) && HasRecord(rBroadStat)) {
                CStatistic statistic;
                // The window is cut at the end of the record, so a class count that is too large
                // cannot make the decoder read on into the records behind it. Only the tail is
                // cut, which keeps the offsets valid.
                DecodeStatistic(x.win.substr(0, RecordOffset(rBroadStat) + RecordSize(rBroadStat)),
                                RecordOffset(rBroadStat), 0.01, statistic);
                data->SetHistoryStatistic(broadDistribution, statistic, index);
            }
            // Spectra.
            if (HasRecord(rO)) {
                // The band words the record holds, read in place (little-endian, as GetWord reads them).
                const std::uint32_t size = RecordSize(rO);
                // This count is all that bounds the direct reads below, which go around At and its
                // checks. The record size was clipped to the window by ParseBlocks, so the words
                // up to held lie inside it.
                const std::size_t held = std::min<std::size_t>(n, size >= 3 ? (size - 3) / 2 : 0);
                const char* words = x.win.data() + RecordOffset(rO) + 3;
                // A band the record holds no word for has no value.
                for (std::size_t j = 0; j < n; ++j)
                    if (IsListed(b15[j].list, kind)) {
                        double level = -327.0;
                        if (j < held) {
                            const auto* w = reinterpret_cast<const unsigned char*>(words + 2 * j);
                            const auto raw = static_cast<std::int16_t>(w[0] | (w[1] << 8));
                            level = BandRawToLevel(raw, d, static_cast<int>(j), x.third, m_dLevelOffset);
                        }
                        Write(b15[j].h, index, level);
                    }
            } else if (HasRecord(rOP)) {
                for (std::size_t j = 0; j < n; ++j) {
                    // Each band has three words after the 3 leading bytes, for parameters 15, 18
                    // and 17 in that order. Band 2 has them at 15, 17 and 19.
                    const std::uint32_t o = 3 + 6u * static_cast<std::uint32_t>(j);
                    const bool held = x.Fits(rOP, o, 6);
                    if (IsListed(b15[j].list, kind))
                        Write(b15[j].h, index,
                              held ? BandRawToLevel(x.Word(rOP, o), d, static_cast<int>(j), x.third,
                                                    m_dLevelOffset)
                                   : -327.0);
                    if (IsListed(b18[j].list, kind))
                        Write(b18[j].h, index, held ? x.Level(rOP, o + 2) : -327.0);
                    if (IsListed(b17[j].list, kind))
                        Write(b17[j].h, index, held ? x.Level(rOP, o + 4) : -327.0);
                }
            }
            if (x.vibration == 2 && vib[2]) {
                double axis[3] = {-327.0, -327.0, -327.0};
                bool have = false;
                // The three axes are stored as bands 23, 26 and 29. In "O" that puts them at 3 + 2
                // * 23 = 49, then 55 and 61; in "OP" at 3 + 6 * 23 = 141, then 159 and 177, each
                // with its parameter 17 value 4 bytes on, the last at 181.
                static constexpr int kPositions[3] = {23, 26, 29};
                // A spectrum record too short for the axes' bands gives them no value.
                if (HasRecord(rO)) {
                    if (x.Fits(rO, 61, 2))
                        for (int a = 0; a < 3; ++a)
                            axis[a] = BandRawToLevel(x.Word(rO, 49 + 6u * a), d, kPositions[a], x.third,
                                                     m_dLevelOffset);
                    have = true;
                } else if (HasRecord(rOP)) {
                    const bool held = x.Fits(rOP, 181, 2);
                    for (int a = 0; a < 3; ++a) {
                        if (held)
                            axis[a] = BandRawToLevel(x.Word(rOP, 141 + 18u * a), d, kPositions[a], x.third,
                                                     m_dLevelOffset);
                        data->SetHistoryNumber(vib[6 + a], held ? x.Level(rOP, 145 + 18u * a) : -327.0,
                                               index);
                    }
                    have = true;
                }
                if (have) {
                    for (int a = 0; a < 3; ++a)
                        data->SetHistoryNumber(vib[2 + a], axis[a], index);
                    // The sum of the axes is formed on energies, so three axes of 60 give about
                    // 64.8. If one axis holds a special mark instead of a level, the sum would
                    // mean nothing, and -326 is stored.
                    const bool special = IsSpecialLevel(axis[0]) || IsSpecialLevel(axis[1]) || IsSpecialLevel(axis[2]);
                    data->SetHistoryNumber(vib[5],
                                           special ? -326.0
                                                   : 10 * std::log10(std::pow(10.0, axis[0] / 10) +
                                                                     std::pow(10.0, axis[1] / 10) +
                                                                     std::pow(10.0, axis[2] / 10)),
                                           index);
                }
            }
            // Band distributions, one record after another.
            if (HasRecord(rOctaveStat)) {
                const std::string_view stat = x.win.substr(0, RecordOffset(rOctaveStat) + RecordSize(rOctaveStat));
                std::uint32_t p = 6;
                // The distributions follow one another without an index, and only for the bands
                // this kind of set carries. Once the length of one is unknown, the place of the
                // next is too, so the remaining bands get empty distributions rather than
                // misplaced ones.
                bool readable = true;
                for (std::size_t j = 0; j < n; ++j) {
                    if (!IsListed(band22[j], kind))
                        continue;
                    CStatistic statistic;
                    bool known = false;
                    std::uint32_t length = 0;
                    if (readable && p < RecordSize(rOctaveStat))
                        DecodeStatistic(stat, RecordOffset(rOctaveStat) + p, 0.05, statistic, &known, &length);
                    readable = readable && known && length > 0;
                    data->SetHistoryStatistic(band22[j], statistic, index);
                    p += length;
                }
            }
            FillGaps(kind, data, index);

            // Fast samples.
            if (fdata) {
                // A set whose "I" counts no sample (the word is signed) has no fast sample.
                std::int32_t k = 1;
                bool withI = false;
                if (HasRecord(rI) && x.Fits(rI, 0, 2)) {
                    const std::int32_t written = x.Word(rI, 0);
                    const std::int32_t room = static_cast<std::int32_t>((RecordSize(rI) - 2) / 2);
                    if (written <= 0) {
                        k = 0;
                    } else {
                        k = std::min(written, room);
                        withI = k > 0;
                        if (!withI)
                            k = 1;
                    }
                }
                // The set's duration shared among its samples: 1 second with 10 samples gives
                // steps of 0.1, with 3 samples 0.333.
                const double dk = k > 0 ? RoundToDecimals(static_cast<double>(d) / k, 3) : 0.0;
                const double t0 = setStart;
                const double l22 = IsListed(list1722, kind) && hasBP ? x.Level(rBP, 60) : -326.0;
                const double l24 = IsListed(list1724, kind) && hasBP ? x.Level(rBP, 84) : -326.0;
                const double l15 = leqOk ? leqValue : -326.0;
                for (std::int32_t i = 0; i < k; ++i) {
                    const double fastLevel = withI ? x.Level(rI, 2 + 2u * static_cast<std::uint32_t>(i)) : -326.0;
                    // Overload and the three broadband levels hold for the whole set and are
                    // repeated in each of its samples; only the level from "I" differs from one to
                    // the next.
                    const std::int32_t s = appendFast(t0 + i * dk, dk, over, l22, l24, l15, fastLevel);
                    if (over > 0.0)
                        mark(fc.lists[1], s, s);
                    if (kind == 1 && x.version < 15)
                        mark(fc.lists[8], s, s);
                }
            }

            // Markers: those of the set before, then this set's wait for the next.
            applyMarkers();
            if (HasRecord(rM) && x.Fits(rM, 0, 2)) {
                const std::int32_t written = x.Word(rM, 0);
                const std::int32_t room = static_cast<std::int32_t>((RecordSize(rM) - 2) / 12);
                // The written count is held to what the record has room for: 12 bytes per marker
                // after the 2-byte count, so 26 bytes give at most two. Number and type are words,
                // start and end longs.
                for (std::int32_t i = 0; i < std::min(written, room); ++i) {
                    const std::uint32_t o = 2 + 12u * static_cast<std::uint32_t>(i);
                    pending.push_back({x.Word(rM, o), x.Word(rM, o + 2), x.Long(rM, o + 4), x.Long(rM, o + 8)});
                }
            }
            ++index;
            more = NextSet(reader, at, x.win);
        }
    } catch (const ConvertFormatError&) {
        // A damaged set ends the data; the sets before it stay.
        m_bLeftOut = true;
    }
    grown.Complete();
    // The histories were written in place: what was computed from them goes.
    for (CInstrumentData* d : {data, fdata})
        if (d) {
            d->SetModified(true);
            d->FreeFunctionResults();
        }
    if (fdata)
        fdata->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(fastCount));

    // 5. Closing times.
    CHistory<CDateTime>* timeHistory = nullptr;
    CZRTime first;
    // False when no element was stored; the times are then left as Convert set them.
    const bool any = index > 0 && data->GetHistoryDateTime(CParamDef(2), timeHistory) && timeHistory->GetSize() > 0;
    if (any) {
        first = timeHistory->GetAt(0).GetTime();
        data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(first));
        if (fdata)
            fdata->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(first));
        info->SetTime(fnStartTime, first);
        const CZRTime end(InstrumentSecondsToTime(static_cast<std::int32_t>(previousEnd)));
        info->SetTime(fnEndTime, end);
        if (first < end)
            info->SetTimeSpan(fnElapsedTime, end - first);
    }

    // 6. The total document.
    auto* totalDoc = new CTotalDoc(15, collection, name);
    totalDoc->SetMeasurementInfo(info);
    CInstrumentData* target = totalDoc->GetInstrumentData();
    target->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(lower));
    target->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(upper));
    target->AddTotalText(CParamDef(6, 2), std::make_unique<CText>("A"));
    target->AddTotalText(CParamDef(6, x.w), std::make_unique<CText>(x.w == 6 ? "L" : "C"));
    target->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(0.0));
    if (any)
        target->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(first));
    // Null for parameters the selections left out. The helpers below are called with those nulls
    // as well, so AddTotalFromHistory has to go on accepting a null history.
    auto find = [&](const CParamDef& def) { return data->FindExact(def, pkHistory, pskNumber); };
    CDoseAddFunction dose(3);
    CMaxFunction maximum;
    CMinFunction minimum;
    // The durations go along as second source because elements can last differently long: plain
    // and event sets have their own rates, and a gap can have any length.
    auto energy = [&](const CParamDef& def) { return AddTotalFromHistory(find(def), elapsed, dose, data, target, nullptr); };
    auto most = [&](const CParamDef& def) { return AddTotalFromHistory(find(def), nullptr, maximum, data, target, nullptr); };
    auto least = [&](const CParamDef& def) { return AddTotalFromHistory(find(def), nullptr, minimum, data, target, nullptr); };
    CGetElapsedTime elapsedTime;
    CParamDesc* elapsedTotal = AddTotalFromHistory(elapsed, nullptr, elapsedTime, data, target, nullptr);
    COverloadAdd overloadAdd;
    AddTotalFromHistory(overload, elapsed, overloadAdd, data, target, nullptr);
    CAddNumbers sum;
    AddTotalFromHistory(find(CParamDef(11, 2, 0)), nullptr, sum, data, target, nullptr);
    AddTotalFromHistory(find(CParamDef(11, x.w, 0)), nullptr, sum, data, target, nullptr);
    most(CParamDef(14, 2, 1));
    most(CParamDef(14, x.w, 1));
    // Parameter 16 is again a function, here of the total just made and the total elapsed time, so
    // it is added only if that total exists.
    if (CParamDesc* total = energy(CParamDef(15, 2, 1))) {
        CLeTotal le;
        target->AddFunctionParam(CParamDef(16, 2, 1), pkTotal, pskNumber, le, total, elapsedTotal);
    }
    energy(CParamDef(15, x.w, 1));
    energy(CParamDef(15, 2, 4));
    energy(CParamDef(15, x.w, 4));
    for (std::int32_t t : {2, 3, 4}) {
        energy(CParamDef(19, 2, t));
        energy(CParamDef(19, x.w, t));
        energy(CParamDef(20, 2, t));
        energy(CParamDef(20, x.w, t));
        most(CParamDef(17, 2, t));
        most(CParamDef(17, x.w, t));
        least(CParamDef(18, 2, t));
        least(CParamDef(18, x.w, t));
    }
    if (x.vibration == 1) {
        energy(CParamDef(116));
        AddTotalFromHistory(find(CParamDef(117)), elapsed, maximum, data, target, nullptr);
    } else if (x.vibration == 2) {
        for (std::int32_t id : {118, 119, 120, 121})
            energy(CParamDef(id));
        for (std::int32_t id : {122, 123, 124})
            AddTotalFromHistory(find(CParamDef(id)), elapsed, maximum, data, target, nullptr);
    }
    CGetStatistic statistic(1);
    CGetLnValue ln;
    if (CParamDesc* dist = AddTotalStatisticFromHistory(broadDistribution, statistic, data, target, nullptr))
        target->AddFunctionParam(CParamDef(22, -1.0, x.stw, x.stt, 2, -327), pkTotal, pskNumber, ln, dist);
    CTotalSpecFunc spectrum;
    // Testing n first keeps entry 0 from being read in an empty list. A null entry means that this
    // quantity was not stored, and no spectrum is added for it.
    if (n > 0 && band15[0])
        target->AddFunctionParam(CParamDef(15, x.sw, 1, x.bt, -327), pkTotal, pskSpectrum, spectrum);
    if (n > 0 && band18[0])
        target->AddFunctionParam(CParamDef(18, x.sw, x.spt, x.bt, -327), pkTotal, pskSpectrum, spectrum);
    if (n > 0 && band17[0])
        target->AddFunctionParam(CParamDef(17, x.sw, x.spt, x.bt, -327), pkTotal, pskSpectrum, spectrum);
    if (n > 0 && band22[0])
        target->AddFunctionParam(CParamDef(22, -1.0, x.sw, x.spt, x.bt, -327), pkTotal, pskSpectrum, spectrum);
    for (std::size_t j = 0; j < n; ++j) {
        AddTotalFromHistory(band15[j], elapsed, dose, data, target, nullptr);
        AddTotalFromHistory(band18[j], nullptr, minimum, data, target, nullptr);
        AddTotalFromHistory(band17[j], nullptr, maximum, data, target, nullptr);
        if (CParamDesc* dist = AddTotalStatisticFromHistory(band22[j], statistic, data, target, nullptr)) {
            const CParamDef& def = band22[j]->GetDef();
            target->AddFunctionParam(CParamDef(22, -1.0, def.FreqWeighting, def.TimeWeighting, x.bt, x.bands[j]),
                                     pkTotal, pskNumber, ln, dist);
        }
    }

    // 7. The markers of the last set; categories that received none get their settings back.
    applyMarkers();
    // A category without markers goes back to its settings from before the file's names were
    // applied, and recordings are no longer looked for on its account. The profile alone decides
    // about the recordings; the fast-logged document only restores its own settings.
    for (int id = 3; id <= 8; ++id) {
        if (pc.lists[id] && pc.lists[id]->IsEmpty()) {
            pc.lists[id]->SetSettings(pc.before[id]);
            x.soundCategories[id - 3] = false;
        }
        if (fdata && fc.lists[id] && fc.lists[id]->IsEmpty())
            fc.lists[id]->SetSettings(fc.before[id]);
    }

    // 8. The recordings made during the measurement, as category-13 ranges.
    if (x.soundRecorded || std::any_of(std::begin(x.soundCategories), std::end(x.soundCategories), [](bool b) { return b; })) {
        // The files are chosen once, for the profile, and the same choice is then applied to the
        // fast-logged document.
        const SoundRecordingChoice sounds = ChooseSoundRecordings(data);
        AttachSoundFileMarkers(data, sounds.files, pc.lists[13], sounds.attachedFlag);
        if (fdata)
            AttachSoundFileMarkers(fdata, sounds.files, fc.lists[13], sounds.attachedFlag);
    }
    return profile;
}

// Runs the converter and translates its outcome into the flags of the request: no logging data
// found, or a failure for which a message was already shown. A document can also come with a
// message, when a damaged set was left out after whole ones.
CInstrumentDoc* ConvertExtendedLoggingFile(ConvertRequest& request)
{
    CConvertQM4942Ext converter;
    converter.SetNamesInCapitals(request.namesInCapitals);
    std::int32_t noData = 0;
    CInstrumentDoc* doc = converter.Convert(request.collection, request.info, request.path, request.name, &noData);
    if (noData)
        request.noLoggingData = true;
    if (!doc && converter.InUseShown())
        request.reported = true;
    // The whole sets before a damaged one are kept; the damage is said as a refused file is (a file
    // without one whole set is refused, and the import says so).
    if (doc && converter.LeftOutDamagedSet())
        ShowConvertError(request.namesInCapitals ? UpperCase(request.path) : request.path, false, false);
    return doc;
}
