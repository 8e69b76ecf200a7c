/*
 * Locates the named blocks of a ZR6150 measurement file and decodes their fields into header
 * texts, levels and times. ParseBlocks has to run first: it fills the block offsets and sizes that
 * InBlock tests and ReadModuleId then uses as positions in the same content. Raw fields go through
 * the bounds-checked LittleEndian reader, which throws ConvertFormatError past the end of the
 * buffer, while ReadModuleId asks InBlock first and leaves out a field its block doesn't hold. The
 * remaining functions open a file under a shared lock, report failures to the user, turn
 * instrument seconds into real times and tie sound files to the measured data by the start time in
 * their names.
 */
#include "convert/convert_6150.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/utilities.h"
#include "convert/file_names.h"
#include "platform/encoding.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/marker_list.h"
#include "project/measurement_info.h"
#include "project/range.h"
#include "project/wave_file_duration.h"
#include "values/level_math.h"

namespace {

// The blocks the walk knows, by the name of their header line.
struct BlockName {
    std::string_view name;
    CConvert6150::Block block;
};

// Names are compared whole, so a new spelling of a header needs its own row. Two rows may lead to
// the same slot, as CBroadStat and CStatData do; if a file holds both, the one walked last sets
// the offset and size. A block not listed here is stepped over by its length.
constexpr BlockName kBlockNames[] = {
    {"CCalibrationSetup", CConvert6150::bCalibrationSetup},
    {"CInitialCalibration", CConvert6150::bInitialCalibration},
    {"C6150SerialNo", CConvert6150::bSerialNo},
    {"CMeasPar", CConvert6150::bMeasPar},
    {"CMeasPar03", CConvert6150::bMeasPar},
    {"CGPSData", CConvert6150::bGpsData},
    {"COneSecAuxValues", CConvert6150::bOneSecAuxValues},
    {"CBroadParam", CConvert6150::bBroadParam},
    {"CBroadStat", CConvert6150::bBroadStat},
    {"CStatData", CConvert6150::bBroadStat},
    {"COctaveParam", CConvert6150::bOctaveParam},
    {"COctaveStat", CConvert6150::bOctaveStat},
    {"CEOB", CConvert6150::bEob},
    {"CTotalMeasLogList", CConvert6150::bTotalMeasLogList},
    {"CTotalProfileSubSecLogList", CConvert6150::bTotalProfileSubSecLogList},
    {"CTotalProfileLogList", CConvert6150::bTotalProfileLogList},
    {"CPeriodicReportLogList", CConvert6150::bPeriodicReportLogList},
    {"CProfileData", CConvert6150::bProfileData},
};

// The module headers in the order they are searched, with the application kind each sets.
struct ModuleHeader {
    std::string_view text;
    std::int32_t kind;
};

// ReadModuleId compares the kind with 6 to pick the QM4943 field offsets, so that number has to
// stay in step with the test there.
constexpr ModuleHeader kModules[] = {
    {"ZR6150 QM4950", 8}, {"ZR6150 QM4941", 4},  {"ZR6150 QM4942", 5},
    {"ZR6150 QM4943", 6}, {"ZR6150 QM4946", 14}, {"ZR6150 QM4959", 17},
};

// The position is compared with the size before the subtraction, so neither step can wrap, as
// position + width could near the top of 32 bits.
void Need(std::string_view buffer, std::uint32_t position, std::uint32_t width)
{
    if (position > buffer.size() || buffer.size() - position < width)
        throw ConvertFormatError();
}

// Builds the value byte by byte, lowest first, so the result doesn't depend on the host's byte
// order or on alignment: bytes 34 12 (hex) give 0x1234. The memcpy carries the bit pattern over
// unchanged, which float and double need, since a cast would convert the number instead.
template <class T> T LittleEndian(std::string_view buffer, std::uint32_t position)
{
    Need(buffer, position, sizeof(T));
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(buffer[position + i])) << (8 * i);
    T out;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&out, &v, 8);
    } else if constexpr (sizeof(T) == 4) {
        auto w = static_cast<std::uint32_t>(v);
        std::memcpy(&out, &w, 4);
    } else if constexpr (sizeof(T) == 2) {
        auto w = static_cast<std::uint16_t>(v);
        std::memcpy(&out, &w, 2);
    } else {
        out = static_cast<T>(v);
    }
    return out;
}

// The overloads keep the argument type in step with the format: this one takes %f formats, the
// next one %i. A 16-bit word promotes to int and so picks the other overload. Text beyond 63
// characters is cut off.
std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Printf(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Either slash counts as a separator, so paths written in the Windows manner work too. A path
// without one is returned whole.
std::string FileNameOf(const std::string& path)
{
    std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Skips blanks, takes one optional sign and stops at the first character that isn't a digit, so "
// -12{" gives -12 and a text without digits gives 0. ParseBlocks relies on that stop, because its
// length field runs on past the brace.
std::int64_t LeadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    // Clamping after each digit keeps the product far below the 64-bit limit, however many digits
    // follow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
    return negative ? -value : value;
}

CConvert6150::CConvert6150(std::int32_t missingLimit) : m_nMissingLimit(missingLimit) {}

std::uint8_t CConvert6150::GetByte(std::string_view buffer, std::uint32_t position) const
{
    return LittleEndian<std::uint8_t>(buffer, position);
}

// Stays little-endian in CConvert6118 as well, which overrides GetLong with the big-endian order
// but not this method.
std::int32_t CConvert6150::GetLongLE(std::string_view buffer, std::uint32_t position) const
{
    return LittleEndian<std::int32_t>(buffer, position);
}

// ReadModuleId, FormatGpsText and EnergySumToLevel read through this method, so an override
// changes the byte order of what they decode.
std::int32_t CConvert6150::GetLong(std::string_view buffer, std::uint32_t position) const
{
    return LittleEndian<std::int32_t>(buffer, position);
}

std::int16_t CConvert6150::GetWord(std::string_view buffer, std::uint32_t position) const
{
    return LittleEndian<std::int16_t>(buffer, position);
}

std::int16_t CConvert6150::GetWordLE(std::string_view buffer, std::uint32_t position) const
{
    return LittleEndian<std::int16_t>(buffer, position);
}

double CConvert6150::GetDouble(std::string_view buffer, std::uint32_t position) const
{
    return LittleEndian<double>(buffer, position);
}

double CConvert6150::GetFloat(std::string_view buffer, std::uint32_t position) const
{
    return LittleEndian<float>(buffer, position);
}

// An offset of 0 means the block wasn't found; a block that was found never has it, as its data
// follow a header. With a size of 64, a word at 62 fits and one at 63 doesn't. Comparing the
// offset first keeps the unsigned subtraction from wrapping.
bool CConvert6150::InBlock(Block block, std::uint32_t offset, std::uint32_t width) const
{
    return m_blockOffsets[block] != 0 && offset <= m_blockSizes[block] &&
           m_blockSizes[block] - offset >= width;
}

// Walks from header to header: each names a block, gives its length and ends in a brace and a line
// end, with the data right after. False means a malformed header or a missing blank line after the
// ZR6150 heading; the blocks met before the bad header keep their offsets. Earlier results are
// cleared first, so the same object can parse one file after another.
bool CConvert6150::ParseBlocks(std::string_view content, std::uint32_t length)
{
    m_nMeasParVersion = 0;
    m_blockOffsets.fill(0);
    m_blockSizes.fill(0);
    m_bLayout03 = false;
    length = static_cast<std::uint32_t>(std::min<std::size_t>(length, content.size()));
    content = content.substr(0, length);

    // Held in 64 bits because a declared length can reach INT32_MAX, and adding it to the position
    // might wrap in 32 bits and send the walk backwards.
    std::uint64_t start = 0;
    if (content.substr(0, 6) == "ZR6150") {
        std::size_t empty = content.find("\n\n");
        if (empty == std::string_view::npos)
            return false;
        start = empty + 2;
    }
    // The first block header is looked at whatever the length: a file too short to hold one has
    // no blank in its window and is refused.
    bool ended = false;
    do {
        std::string_view window = content.substr(std::min<std::uint64_t>(start, length), 50);
        std::size_t blank = window.find(' ');
        std::size_t brace = window.find('{');
        if (blank == std::string_view::npos || brace == std::string_view::npos)
            return false;
        // Skips the brace and the one character after it, the line end.
        const std::uint64_t data = start + brace + 2;
        if (data > length)
            return false;
        std::string_view name = window.substr(0, blank);

        // The length field: the ten characters before the brace, up to the line end after it.
        std::size_t fieldStart = brace >= 10 ? brace - 10 : 0;
        // For a header ending in "        64{" the ten characters before the brace give 64, and
        // LeadingNumber stops at the brace. The line end must show up within the 50-byte window,
        // or the header is refused.
        std::string_view field = window.substr(fieldStart);
        if (field.find('\n') == std::string_view::npos)
            return false;
        const auto blockLength = static_cast<std::uint64_t>(std::max<std::int64_t>(0, LeadingNumber(field)));

        for (const BlockName& known : kBlockNames) {
            if (known.name != name)
                continue;
            m_blockOffsets[known.block] = static_cast<std::uint32_t>(data);
            // A block cut short by the end of the file keeps only the bytes that are there, so
            // InBlock answers for real data and not for the declared length.
            m_blockSizes[known.block] =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(blockLength, length - data));
            if (known.block == bMeasPar) {
                if (name == "CMeasPar03") {
                    m_bLayout03 = true;
                } else {
                    // The version is the word between the first two blanks: "CMeasPar 16 " gives
                    // 16. Without a second blank the text is empty and the version is 0.
                    std::size_t second = window.find(' ', blank + 1);
                    m_nMeasParVersion = static_cast<std::int32_t>(LeadingNumber(
                        window.substr(blank + 1, second == std::string_view::npos ? 0 : second - blank - 1)));
                }
            }
            // Once a CMeasPar03 block has been met, CEOB doesn't end the walk and the blocks
            // behind it are read too, replacing the offsets of blocks with the same names.
            if (known.block == bEob && !m_bLayout03)
                ended = true;
            break;
        }
        // Moves on by the declared length plus four bytes between a block's data and the next
        // header. The step is always forward, even for a length of 0, so the loop ends.
        start = data + blockLength + 4;
    } while (!ended && start + 5 < length);
    return true;
}

// Needs the offsets ParseBlocks took from this same content. Returns false, with info and
// vibrationMode untouched, when no known module header is found or info is null. Otherwise each
// field is set only if its block holds it and its value passes the test beside it; the rest are
// left as they were, except the input text, which is set even when empty.
bool CConvert6150::ReadModuleId(std::string_view content, CMeasurementInfo* info, std::int32_t version,
                                std::int32_t* vibrationMode)
{
    std::size_t at = std::string_view::npos;
    std::int32_t kind = 0;
    for (const ModuleHeader& module : kModules) {
        // The whole content is searched, and the order of the table decides: an earlier row wins
        // even if a later row's text stands nearer the start.
        at = content.find(module.text);
        if (at != std::string_view::npos) {
            kind = module.kind;
            break;
        }
    }
    if (at == std::string_view::npos || !info)
        return false;
    info->ApplicationCode = kind;
    info->InstrumentCode = 1;
    info->SetText(fnInstrument, "6150");

    // "ZR6150 QM4942 1 2 ": module name, major and minor version after the instrument.
    std::string_view header = content.substr(at, 70);
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < header.size() && words.size() < 4;) {
        std::size_t end = header.find(' ', i);
        if (end == std::string_view::npos)
            break; // a word must be followed by its blank
        if (end > i)
            words.push_back(header.substr(i, end - i));
        i = end + 1;
    }
    if (words.size() == 4) {
        // For "ZR6150 QM4942 1 2 " the words are the instrument, the module, 1 and 2, which end up
        // as the module name, resource text 320 and "1.2". With fewer than four words the
        // application text isn't set.
        info->SetText(fnApplication, std::string(words[1]) + " " + LoadResourceString(320) + " " +
                                         std::string(words[2]) + "." + std::string(words[3]));
    }

    // This module keeps the same settings at other places in bMeasPar, hence the pairs of offsets
    // below.
    const bool qm4943 = kind == 6;
    // Leaves value alone when the field lies outside the block, so the starting values of flag and
    // input (0 and -1) stand for "not present". The two readers below work the same way.
    auto measWord = [&](std::uint32_t offset, std::int32_t& value) {
        if (!InBlock(bMeasPar, offset, 2))
            return false;
        value = GetWord(content, m_blockOffsets[bMeasPar] + offset);
        return true;
    };
    auto blockLong = [&](Block block, std::uint32_t offset, std::int32_t& value) {
        if (!InBlock(block, offset, 4))
            return false;
        value = GetLong(content, m_blockOffsets[block] + offset);
        return true;
    };
    auto blockWord = [&](Block block, std::uint32_t offset, std::int32_t& value) {
        if (!InBlock(block, offset, 2))
            return false;
        value = GetWord(content, m_blockOffsets[block] + offset);
        return true;
    };

    std::int32_t v = 0;
    if (blockLong(bSerialNo, 0, v) && v != 0)
        info->SetText(fnInstrumentSerial, std::to_string(v));
    std::int32_t flag = 0;
    // The microphone serial counts only when the flag word is 1; a stored number without the flag
    // is ignored.
    if (measWord(qm4943 ? 248 : 210, flag) && flag == 1 && blockLong(bInitialCalibration, 0, v) && v > 0)
        info->SetText(fnMicrophoneSerial, std::to_string(v));

    std::int32_t input = -1;
    std::string inputText;
    if (measWord(qm4943 ? 224 : 190, input) && input >= 0 && input <= 2)
        inputText = LoadResourceString(311 + static_cast<unsigned>(input));
    if (measWord(qm4943 ? 226 : 186, v) && (v == 0 || v == 1))
        info->SetText(fnPolarisationVoltage, LoadResourceString(316 + static_cast<unsigned>(v)));
    if (measWord(qm4943 ? 228 : 2, v) && (v == 0 || v == 1))
        info->SetText(fnSICorrection, LoadResourceString(314 + static_cast<unsigned>(v)));
    if (measWord(qm4943 ? 2 : 4, v))
        info->SetText(fnPeaksOver, HundredthsToLevelText(v));
    if (blockLong(bCalibrationSetup, 50, v)) {
        // Gives 0 for a count too small to be a time, and the calibration time then stays unset.
        double t = InstrumentSecondsToTime(v);
        if (t > 0)
            info->SetTime(fnCalibrationTime, CZRTime(t));
    }
    if (blockWord(bCalibrationSetup, 54, v))
        info->SetText(fnCalibrationLevel, HundredthsToLevelText(v));
    if (blockWord(bCalibrationSetup, 48, v))
        info->SetText(fnSensitivity, HundredthsToLevelText(v));
    if (blockWord(bCalibrationSetup, 64, v))
        info->SetText(fnMicrophoneType, LoadResourceString(v > 0 ? 318 : 319));

    // Only a caller that passes a pointer gets the mode and the extra input text. The mode is 0
    // unless the version is at least 16 and the input word is 1.
    if (vibrationMode) {
        *vibrationMode = 0;
        std::int32_t mode = 0;
        if (version >= 16 && input == 1 && measWord(373, mode)) {
            *vibrationMode = mode;
            if (mode == 1)
                inputText += LoadResourceString(3105);
            else if (mode == 2)
                inputText += LoadResourceString(3106);
            std::int32_t other = 0;
            // Overrides the mode read above with 3, but the text already added for mode 1 or 2
            // stays. When the word is absent the mode stands.
            if (measWord(188, other) && other == 0)
                *vibrationMode = 3;
        }
    }
    info->SetText(fnInput, inputText);
    return true;
}

// Reads up to 42 bytes from position. The text is stored in one go at the end, so a buffer that is
// too short throws before fnLocation is touched. A time that converts to 0 or less counts as no
// fix, and nothing is set.
void CConvert6150::FormatGpsText(CMeasurementInfo* info, std::string_view buffer, std::uint32_t position)
{
    if (!info)
        return;
    const double t = InstrumentSecondsToTime(GetLong(buffer, position));
    if (!(t > 0))
        return;
    // Adding 32 gives the lower-case letter, so 'N' and 'n' read alike. A zero byte gives no text,
    // and any other byte is shown as the character it stands for in the ANSI code page.
    auto hemisphere = [&](std::uint8_t byte, char positive, unsigned positiveId, char negative,
                          unsigned negativeId) -> std::string {
        if (byte == static_cast<std::uint8_t>(positive) || byte == static_cast<std::uint8_t>(positive + 32))
            return LoadResourceString(positiveId);
        if (byte == static_cast<std::uint8_t>(negative) || byte == static_cast<std::uint8_t>(negative + 32))
            return LoadResourceString(negativeId);
        if (byte == 0)
            return {};
        return platform::AnsiToUtf8(std::string(1, static_cast<char>(byte)));
    };
    // Eight bytes: degrees and minutes as words, then seconds as a float. 55, 7 and 4.5 become "
    // 55°07'04.5''"; the escaped bytes are the degree sign in UTF-8.
    auto position3 = [&](std::uint32_t p) {
        return Printf("%3i", GetWord(buffer, p)) + "\xC2\xB0" + Printf("%02i", GetWord(buffer, p + 2)) + "'" +
               Printf("%04.1f", static_cast<double>(GetFloat(buffer, p + 4))) + "''";
    };
    const std::string crlf = "\r\n";
    std::string text = LoadResourceString(900) + crlf + crlf;
    text += LoadResourceString(901) + "  " + CZRTime(t).Format("%x %X", 0) + crlf;
    text += LoadResourceString(902) + "  " + position3(position + 12) + " " +
            hemisphere(GetByte(buffer, position + 20), 'N', 906, 'S', 907) + crlf;
    text += LoadResourceString(903) + "  " + position3(position + 21) + " " +
            hemisphere(GetByte(buffer, position + 29), 'E', 909, 'W', 910) + crlf;
    text += LoadResourceString(904) + "  " +
            Printf("%6.1f", static_cast<double>(GetFloat(buffer, position + 38))) + " " +
            LoadResourceString(911) + crlf;
    text += LoadResourceString(905) + "  " +
            Printf("%6.1f", static_cast<double>(GetFloat(buffer, position + 34))) + " " +
            LoadResourceString(911) + crlf;
    info->SetText(fnLocation, text);
}

// The sum is stored as a 4-byte count followed by an 8-byte energy. -327.0 stands for "no level"
// and is returned without the offset. The offset is in hundredths of a dB, so 250 adds 2.5, and it
// is added only after the lower limit has been tested.
double CConvert6150::EnergySumToLevel(std::string_view buffer, std::uint32_t position, double offset) const
{
    const std::int32_t n = GetLong(buffer, position);
    const double energy = GetDouble(buffer, position + 4);
    // Written as a negated comparison so that a NaN energy is turned away too.
    if (n == 0 || !(energy > 0))
        return -327.0;
    const double level = EnergyToLevel(energy, static_cast<double>(n), true);
    if (level < -83.01)
        return -327.0;
    return level + offset * 0.01;
}

double CConvert6150::OddBandRawToLevel(std::int32_t raw, double level, double reference, int, bool) const
{
    const double r = reference + 0.001 * (raw & 1);
    return EnergyToLevel(LevelToEnergy(level, r, true), reference, true);
}

// A file gets a marker only if both its start and its end fall inside the data and its duration is
// above 0; a recording that runs past the end of the data gets none.
void CConvert6150::AttachSoundFileMarkers(CInstrumentData* data, const std::vector<std::string>& soundFiles,
                                          CMarkerList* markers, std::int32_t attachedFileArgument)
{
    if (!data || !markers)
        return;
    for (const std::string& file : soundFiles) {
        const CZRTime start = SoundFileStartTime(file);
        const std::int32_t startIndex = data->GetIndexAtTime(start);
        if (startIndex < 0)
            continue;
        const std::int32_t duration = GetWaveFileDuration(file);
        if (duration <= 0)
            continue;
        const CZRTime end = start + CZRTimeSpan(0, 0, 0, duration, 0);
        std::int32_t endIndex = data->GetIndexAtTime(end);
        if (endIndex < 0)
            continue;
        CZRTime before;
        // When the sample before endIndex is already at or past the end time, the range is
        // shortened by one sample. The max keeps the index from going below 0.
        if (data->GetTimeAtIndex(std::max(endIndex - 1, 0), before, true) && !(before < end))
            endIndex = std::max(endIndex - 1, 0);
        // A start index that already lies on a range is left alone, so the file gets no second
        // marker there.
        if (markers->FindRange(startIndex))
            continue;
        markers->Insert(CRange(startIndex, endIndex, {}, FileNameOf(file), 0, attachedFileArgument, file));
    }
}

// 9400 gives " 94.0 dB": the number is padded to five characters.
std::string HundredthsToLevelText(std::int32_t raw)
{
    return Printf("%5.1f", raw * 0.01) + " dB";
}

namespace {

// A span of local times over which the zone's offset from universal time is one value, found for the
// zone that TZ named then. Times inside it convert without mktime, which reads the zone file again on
// every call.
struct LocalOffsetSpan {
    bool found = false;
    bool hasZone = false;
    std::string zone;
    std::time_t from = 0, to = 0;
    long offset = 0; // seconds east of universal time

    // An unset TZ and an empty one are told apart by hasZone, because the zone text is empty in
    // both cases.
    bool ForZone(const char* tz) const { return found && (tz ? hasZone && zone == tz : !hasZone); }
};

// Called only after mktime, which takes up the current TZ; POSIX doesn't require localtime_r to do
// so by itself.
bool OffsetAt(std::time_t t, long& offset)
{
    std::tm local{};
    if (!localtime_r(&t, &local))
        return false;
    offset = local.tm_gmtoff;
    return true;
}

} // namespace

// The instrument counts seconds of its local clock as if that clock showed universal time.
// gmtime_r therefore recovers the clock reading and mktime reads it again as local time: one hour
// east of universal time, 1000000 becomes 996400. Counts up to 100000 mean "no time" and give 0. A
// failing mktime gives -1, which is why callers test for a result above 0.
double InstrumentSecondsToTime(std::int32_t seconds)
{
    if (seconds <= 100000)
        return 0.0;
    const std::time_t t = seconds;
    // One span for each thread, so no lock is needed. It is replaced whenever a time falls outside
    // it or TZ has changed.
    thread_local LocalOffsetSpan span;
    const char* tz = std::getenv("TZ");
    if (span.ForZone(tz)) {
        // Both ends of the span belong to it, and the test is made on the converted time, not on
        // the raw count.
        const std::time_t local = t - span.offset;
        if (local >= span.from && local <= span.to)
            return static_cast<double>(local);
    }
    std::tm broken{};
    gmtime_r(&t, &broken);
    // Leaves it to mktime to decide whether summer time applies on that date.
    broken.tm_isdst = -1;
    const std::time_t result = std::mktime(&broken);
    // When the offset mktime applied is the zone's offset at the result and a day before and after it,
    // no change of offset lies near: the times of those two days convert by that offset alone.
    const long offset = static_cast<long>(t - result);
    long before = 0, at = 0, after = 0;
    // The failure value is tested first, so a failed conversion is never remembered as a span.
    if (result != static_cast<std::time_t>(-1) && OffsetAt(result - 86400, before) && OffsetAt(result, at) &&
        OffsetAt(result + 86400, after) && before == offset && at == offset && after == offset) {
        span.found = true;
        span.hasZone = tz != nullptr;
        span.zone = tz ? tz : "";
        span.from = result - 86400;
        span.to = result + 86400;
        span.offset = offset;
    }
    return static_cast<double>(result);
}

double TenthsToValue(std::int32_t raw)
{
    return raw * 0.1;
}

// Returns a descriptor the caller must close, or -1. The shared lock lasts as long as the
// descriptor stays open. flock is advisory: it only notices processes that lock the file the same
// way.
int OpenToConvert(const std::string& path, bool* inUse)
{
    if (inUse)
        *inUse = false;
    int fd;
    while ((fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (fd < 0) {
        if (inUse)
            *inUse = errno == EBUSY || errno == ETXTBSY;
        return -1;
    }
    // Readers share the file; a process that holds it exclusively keeps them out.
    int locked;
    while ((locked = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        // errno is looked at before close, which may overwrite it.
        const bool held = errno == EWOULDBLOCK;
        if (held) {
            ::close(fd);
            if (inUse)
                *inUse = true;
            return -1;
        }
        // A file system without locks: nothing holds the file.
    }
    return fd;
}

// Shows message 401 only when another process holds the file and notes that in m_bInUseShown;
// other failures return null without a message. After a successful fdopen the stream owns the
// descriptor, so fclose also gives up the lock; if fdopen fails it has to be closed here.
std::FILE* CConvert6150::OpenFileToConvert(const std::string& path)
{
    bool inUse = false;
    const int fd = OpenToConvert(path, &inUse);
    if (fd < 0) {
        if (inUse) {
            ShowConvertError(m_bNamesInCapitals ? UpperCase(path) : path, true, false);
            m_bInUseShown = true;
        }
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

std::string ConvertErrorText(const std::string& path, bool inUse, bool noLoggingData)
{
    // A file in use takes precedence over missing logging data; with neither flag set the general
    // message 400 is used.
    const unsigned id = inUse ? 401 : noLoggingData ? 407 : 400;
    const std::size_t separator = path.find_last_of("\\/");
    return LoadResourceString(id) + " " +
           (separator == std::string::npos ? path : path.substr(separator + 1));
}

void ShowConvertError(const std::string& path, bool inUse, bool noLoggingData)
{
    platform::CurrentPrompts().MessageBox(ConvertErrorText(path, inUse, noLoggingData), {}, platform::MB_OK);
}

// The name must have two leading characters and then 14 digits: four for the year and two each for
// month, day, hour, minute and second. Anything after them is ignored. A shorter name or one with
// other characters there gives a default CZRTime.
CZRTime SoundFileStartTime(const std::string& path)
{
    std::string name = FileNameOf(path);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    if (name.size() < 16)
        return CZRTime();
    std::string_view digits = std::string_view(name).substr(2, 14);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return CZRTime();
    auto number = [&](std::size_t at, std::size_t n) {
        return static_cast<int>(LeadingNumber(digits.substr(at, n)));
    };
    return CZRTime(number(0, 4), number(4, 2), number(6, 2), number(8, 2), number(10, 2), number(12, 2), 0);
}

// Looks only at the start times, so true doesn't promise a marker: AttachSoundFileMarkers also
// requires a duration and an end inside the data. An empty list gives false.
bool AnySoundFileInData(CInstrumentData* data, const std::vector<std::string>& soundFiles)
{
    if (!data)
        return false;
    return std::any_of(soundFiles.begin(), soundFiles.end(), [&](const std::string& file) {
        return data->GetIndexAtTime(SoundFileStartTime(file)) != -1;
    });
}
