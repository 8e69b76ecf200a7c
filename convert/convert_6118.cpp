/*
 * Turns measurement files with a text directory of named blocks and big-endian binary contents
 * into instrument documents. ConvertFile, registered per file extension at the end, calls a
 * ConvertQM method, which loads the bytes and passes on to its ConvertLoaded counterpart. That one
 * first runs Prepare, which fills the offsets and sizes that the block readers depend on.
 * FillHeader then writes the measurement information and sets the level bases, band type and time
 * counts in members, so it has to run before any level is decoded. Totals go into one document,
 * and logged records into a second profile document. Reads outside a block throw
 * ConvertFormatError, while missing required blocks give a null document.
 */
#include "convert/convert_6118.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <cerrno>
#include <unistd.h>

#include "app/utilities.h"
#include "platform/prompts.h"
#include "platform/status_progress.h"
#include "convert/converter_registry.h"
#include "convert/sound_recordings.h"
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
#include "values/statistic.h"
#include "derived/statistic_functions.h"
#include "values/text.h"
#include "derived/total_spec_func.h"

namespace {

// The position of a name here is its Block6118 value: ReadBlockNames stores the offset and size
// under this index and the readers fetch them by enum. Reordering one without the other would send
// reads to the wrong block. Names are compared whole and with case, so "mDect2" does not match
// "mDect2Peak".
constexpr std::string_view kBlockNames[CConvert6118::kBlocks] = {
    "cSetup", "cInitial", "SerialNo", "mSetup", "GPS",        "LogSetup", "mBasic",
    "mOverAll", "mDect1", "mDect2", "mDect2Peak", "mLog", "mBBStat", "mSpectrum",
};

// Order matters: ConvertLoadedQM4832 tests entry 0, and ConvertLoadedQM4834 uses the position of
// the match as an index into kKinds. A new tag needs a matching entry there.
constexpr std::string_view kModuleTags[] = {"ZR6118,QM4832", "ZR6118,QM4833", "ZR6118,QM4834", "ZR6118,QM4835",
                                            "ZR6118,QM4836"};
// The two escapes are the UTF-8 bytes of one letter. The second escape ends before "S" because S
// is not a hexadecimal digit; a following letter from A to F would be swallowed by it.
constexpr const char* kInstrument6117 = "6117-\xC3\x96ST";

// Builds an unsigned number from width bytes, highest byte first; bytes 01 2C give 300. The width
// may be at most 4, as earlier bytes would be shifted out of the 32-bit result. Callers that need
// a sign cast the result.
std::uint32_t BigEndian(std::string_view buffer, std::uint32_t position, std::uint32_t width)
{
    // The position is tested first so that the unsigned subtraction cannot wrap. Adding position
    // and width instead could overflow for a position near the 32-bit limit.
    if (position > buffer.size() || buffer.size() - position < width)
        throw ConvertFormatError();
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < width; ++i)
        v = (v << 8) | static_cast<unsigned char>(buffer[position + i]);
    return v;
}

// The format must hold exactly one conversion for a double. Text beyond 63 characters is cut off
// by snprintf rather than overrunning the buffer.
std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// For formats with %i. A 16-bit word promotes to int, so results of GetWord choose this overload
// and not the one for double, which would mismatch the format.
std::string Printf(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void AddNumber(CInstrumentData& data, const CParamDef& def, double value)
{
    data.AddTotalNumber(def, std::make_unique<CNumber>(value));
}

// Adds the decoded level only when TenthsToLevel marks it for storing, so a raw value standing for
// "no result" leaves the parameter out of the data altogether.
void AddLevel(CInstrumentData& data, const CParamDef& def, std::int32_t raw, double offset)
{
    const CConvert6118::Level level = CConvert6118::TenthsToLevel(raw, offset);
    if (level.store)
        AddNumber(data, def, level.value);
}

// Levels of the detector results in table order: (id, time weighting) with the block's weighting.
struct ResultLevel {
    int id;
    int timeWeighting;
};
// Entry i belongs to the word at byte 2 * i of a detector table. AddDetector2 and both tables of
// mOverAll in ConvertLoadedQM4833 walk it this way, so the order follows the file and must not be
// sorted.
constexpr ResultLevel kDetectorLevels[8] = {{15, 1}, {15, 4}, {17, 4}, {18, 4}, {17, 3}, {18, 3}, {17, 2}, {18, 2}};

} // namespace

CConvert6118::CConvert6118() : CConvert6150(-8301) {}

// The same four bytes as an unsigned read, reinterpreted as signed: FF FF FF FF gives -1. Throws
// through BigEndian when the buffer is too short.
std::int32_t CConvert6118::GetLong(std::string_view buffer, std::uint32_t position) const
{
    return static_cast<std::int32_t>(BigEndian(buffer, position, 4));
}

// The cast to 16 bits brings back the sign: bytes FF FF are 65535 in BigEndian and -1 here.
// Callers that hold counts cast the result to an unsigned type again.
std::int16_t CConvert6118::GetWord(std::string_view buffer, std::uint32_t position) const
{
    return static_cast<std::int16_t>(BigEndian(buffer, position, 2));
}

// The bytes are first put in the order of the host as an integer, then copied bit by bit into the
// float; 3F 80 00 00 gives 1.0. A cast of the pointer would break the aliasing rules.
double CConvert6118::GetFloat(std::string_view buffer, std::uint32_t position) const
{
    const std::uint32_t bits = BigEndian(buffer, position, 4);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// m_content and m_header are views into m_file, so the bytes must be in place before the views are
// taken, and changing m_file later would leave them dangling. A file shorter than the limits
// simply gives shorter views.
void CConvert6118::SetFile(std::string bytes)
{
    m_file = std::move(bytes);
    m_content = std::string_view(m_file).substr(0, kContentBytes);
    m_header = std::string_view(m_file).substr(0, kHeaderBytes);
}

// Reads the whole file into memory. The bytes reach SetFile only after a complete read, so a
// failure partway leaves the converter's earlier content untouched. The inUse flag is passed
// through to OpenToConvert for the caller to act on.
bool CConvert6118::LoadFile(const std::string& path, bool* inUse)
{
    const int fd = OpenToConvert(path, inUse);
    if (fd < 0)
        return false;
    std::string bytes;
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            // A read of zero bytes is the end of the file. A read interrupted by a signal falls
            // through both tests and is tried again, as errno is then EINTR.
            break;
        } else if (errno != EINTR) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    // Tested after the close, so the descriptor is released for a failed read as well.
    if (failed)
        return false;
    SetFile(std::move(bytes));
    return true;
}

// Walks the directory. An entry at p holds the name up to a blank, the length as text from p + 16
// up to a line feed, and the data from p + 25; one more byte separates it from the next entry.
// With p = 20 and a length of 100, the data fills 45 to 144 and the next entry starts at 146.
// Returns false as soon as an entry is malformed or runs past the content, though blocks found
// until then stay recorded.
bool CConvert6118::ReadBlockNames(std::uint32_t contentLength)
{
    // Offset 0 marks a block as absent, which Need tests. Without the reset, blocks of an earlier
    // file would still look present.
    m_offsets.fill(0);
    m_sizes.fill(0);
    m_overAllVersion = 0;
    const std::string_view content = m_content.substr(0, contentLength);
    const std::size_t length = content.size();
    if (length < 30)
        return false;
    // The last line feed within the first 30 bytes ends the title part; the first directory entry
    // begins right after it.
    std::size_t lineFeed = content.substr(0, 30).rfind('\n');
    if (lineFeed == std::string_view::npos)
        return false;
    std::size_t p = lineFeed + 1;
    for (;;) {
        // An entry's head is looked for in 50 bytes at most, so a missing blank or line feed is
        // noticed without scanning the binary data behind it.
        const std::string_view window = content.substr(std::min(p, length), 50);
        const std::size_t blank = window.find(' ');
        if (blank == std::string_view::npos)
            return false;
        const std::string_view name = window.substr(0, blank);
        // The length text starts 16 bytes into the entry, and 34 bytes are what is left of the
        // 50-byte window. The inner minimum keeps substr from throwing when the window is shorter
        // than 16.
        const std::string_view lengthField = window.substr(std::min<std::size_t>(16, window.size()), 34);
        const std::size_t end = lengthField.find('\n');
        if (end == std::string_view::npos)
            return false;
        // The decimal value of the text: leading white space and a sign, then digits up to the first
        // other character. A negative length would step back to an entry already read, forever.
        const std::string_view text = lengthField.substr(0, end);
        std::size_t at = 0;
        while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negative = text[at++] == '-';
        std::uint64_t n = 0;
        // Clamping in each step keeps a long run of digits from overflowing the 64-bit number. A
        // length so clamped then fails the size test for blocks other than mLog.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(text[at] - '0'), UINT32_MAX);
        if (negative && n != 0)
            return false;
        const bool isLog = name == "mLog";
        // Every block but the logged records lies inside the content.
        if (!isLog && p + 25 + n > length)
            return false;
        // An entry with an unknown name matches nothing and is stepped over. If a name occurs
        // twice, the later entry replaces the earlier one.
        for (int b = 0; b < kBlocks; ++b) {
            if (kBlockNames[b] != name)
                continue;
            m_offsets[b] = static_cast<std::uint32_t>(p + 25);
            // m_content is only the front part of m_file, while the log may reach further. Its
            // size is therefore taken as everything up to the end of the file and not from the
            // directory; the minimum makes it 0 instead of wrapping when the data would start past
            // the end.
            m_sizes[b] = isLog ? static_cast<std::uint32_t>(m_file.size() - std::min(m_file.size(), p + 25))
                               : static_cast<std::uint32_t>(n);
            // The version is one raw byte in the entry's head, between name and length, and is
            // compared as a number, not as a digit. ConvertLoadedQM4833 uses it to decide whether
            // mOverAll has a further level.
            if (b == mOverAll)
                m_overAllVersion = static_cast<std::uint8_t>(content[p + 14]);
        }
        // A length of zero ends the walk. It is accepted for the log, whose size does not come
        // from this field, and makes the directory invalid for other blocks.
        if (n == 0)
            return isLog;
        p += n + 26;
        if (p >= length)
            return true;
    }
}

// The gate for the typed block readers below: the block must be present and the read must end
// inside that block, not merely inside the file. The offset is compared before the subtraction,
// which would otherwise wrap. With a size of 10, a 4-byte read at 6 passes and one at 7 throws.
void CConvert6118::Need(Block6118 block, std::uint32_t at, std::uint32_t width) const
{
    if (m_offsets[block] == 0 || at > m_sizes[block] || m_sizes[block] - at < width)
        throw ConvertFormatError();
}

std::uint8_t CConvert6118::Byte(Block6118 block, std::uint32_t at) const
{
    Need(block, at, 1);
    return static_cast<std::uint8_t>(m_file[m_offsets[block] + at]);
}

// Signed, since levels use negative values as markers. Code that needs a count casts to an
// unsigned 16-bit type.
std::int16_t CConvert6118::Word(Block6118 block, std::uint32_t at) const
{
    Need(block, at, 2);
    return GetWord(m_file, m_offsets[block] + at);
}

// Unsigned, in contrast to GetLong, because the callers read serial numbers, counts and durations
// through it.
std::uint32_t CConvert6118::Long(Block6118 block, std::uint32_t at) const
{
    Need(block, at, 4);
    return BigEndian(m_file, m_offsets[block] + at, 4);
}

double CConvert6118::Float(Block6118 block, std::uint32_t at) const
{
    Need(block, at, 4);
    return GetFloat(m_file, m_offsets[block] + at);
}

// Splits eight bytes into a date half and a time half. The last byte of the time half is required
// to be present but is not decoded.
CZRTime CConvert6118::PackedTime(Block6118 block, std::uint32_t at) const
{
    Need(block, at, 8);
    const std::string_view bytes = std::string_view(m_file).substr(m_offsets[block] + at, 8);
    return DecodePackedDateTime(bytes.substr(0, 4), bytes.substr(4, 4));
}

// The date is day, month and a two-byte year; the time is hour, minute and second. Bytes 0F 03 07
// E4 with 0A 1E 00 give 15 March 2020, 10:30:00. Halves that are too short give a default CZRTime
// instead of throwing.
CZRTime CConvert6118::DecodePackedDateTime(std::string_view date, std::string_view time)
{
    if (date.size() < 4 || time.size() < 3)
        return CZRTime();
    auto byte = [](std::string_view s, int i) { return static_cast<int>(static_cast<unsigned char>(s[i])); };
    const int day = byte(date, 0);
    const int month = byte(date, 1);
    const int year = byte(date, 2) * 256 + byte(date, 3);
    // Filters dates that were never set, such as all zeros, as well as day or month bytes with the
    // top bit set. They become the default CZRTime.
    if (year <= 1970 || day == 0 || day > 127 || month == 0 || month > 127)
        return CZRTime();
    // Every other date goes to the calendar as it stands, which carries a day, month, hour, minute
    // or second beyond its range into the next unit (month 13 of 2020 is January 2021); a year the
    // calendar cannot reach gives its error value.
    return CZRTime(year, month, day, byte(time, 0), byte(time, 1), byte(time, 2), 0);
}

// Converts tenths to a level and adds the base of the range: 653 with an offset of 30 gives 95.3.
// The store flag separates "leave this out" from "store the marker value", and callers must look
// at it before using the value.
CConvert6118::Level CConvert6118::TenthsToLevel(std::int32_t raw, double offset)
{
    // Exactly 10000 and everything from -10000 down count as no result, so the value returned here
    // is not meant to be written.
    if (raw <= -10000 || raw == 10000)
        return {-326.0, false};
    // Other negative values are stored as the marker -327 without the offset, so the marker stays
    // the same in every range.
    if (raw < 0)
        return {-327.0, true};
    return {raw / 10.0 + offset, true};
}

// For settings, not measured levels: no base is added and ordinary negative numbers print as they
// are. A raw 940 becomes " 94.0 dB", padded to five characters before the unit. Only exactly 10000
// or -10000 is shown as not available.
std::string CConvert6118::FormatTenthsLevel(std::int32_t raw)
{
    if (raw == -10000 || raw == 10000)
        return "    N.A.";
    return Printf("%5.1f", raw * 0.1) + " dB";
}

// Values 1 to 3 have texts of their own and 0 gives an empty text. From 4 on, the byte selects a
// third-octave band whose index is 9 higher, so 4 names band 13. One leading blank of the band
// text is dropped.
std::string CConvert6118::WeightingText(int byte)
{
    switch (byte) {
    case 0:
        return {};
    case 1:
        return LoadResourceString(544);
    case 2:
        return LoadResourceString(546);
    case 3:
        return LoadResourceString(548);
    default: {
        const std::string band = CParamDef().GetBandText(BAND_TYPE_THIRD_OCTAVE, byte + 9);
        return band.empty() || band[0] != ' ' ? band : band.substr(1);
    }
    }
}

// Maps the weighting byte to the code used in CParamDef: 1 to 2, 2 to 4, 3 to 6. Zero and the
// bytes that select a band share code 1, so the band itself has to be added through DetectorBand.
int CConvert6118::WeightingCode(int byte)
{
    return byte == 1 ? 2 : byte == 2 ? 4 : byte == 3 ? 6 : 1;
}

// The byte 3 and values above 6 have no text and give an empty string.
std::string CConvert6118::TimeWeightingText(int byte)
{
    switch (byte) {
    case 0:
        return LoadResourceString(550);
    case 1:
        return LoadResourceString(549);
    case 2:
        return LoadResourceString(551);
    case 4:
        return "Q";
    case 5:
        return "S F I";
    case 6:
        return LoadResourceString(191);
    default:
        return {};
    }
}

// Indexed by the same byte as TimeWeightingText. The range test keeps other bytes from reading
// outside the table; they get code 1, like 3 and 4.
int CConvert6118::TimeWeightingCode(int byte)
{
    static constexpr int kCodes[] = {3, 2, 4, 1, 1, 0, 3};
    return byte >= 0 && byte <= 6 ? kCodes[byte] : 1;
}

// Both bytes are band numbers 9 below the third-octave index. If either index falls outside -21 to
// 49, the result is empty rather than half a range.
std::string CConvert6118::FrequencyRangeText(int low, int high)
{
    if (low + 9 < -21 || low + 9 > 49 || high + 9 < -21 || high + 9 > 49)
        return {};
    // Shared by both ends and never cleared: if the low end is 1.25 or 3.15, the high end is
    // written with two decimals too. The reverse does not hold, since the low text is already made
    // by then.
    bool twoDecimals = false;
    auto part = [&](int band, const char* kilo) {
        double f = GetBandFrequency(band + 9, BAND_TYPE_THIRD_OCTAVE);
        std::string unit;
        if (f >= 1000.0) {
            f /= 1000.0;
            unit = kilo;
        }
        if (f == 1.25 || f == 3.15)
            twoDecimals = true;
        return FormatDecimal(f, twoDecimals ? 2 : 1) + unit;
    };
    // The low end is formatted in a statement of its own because part changes twoDecimals. Inside
    // one expression the order of the two calls would not be fixed.
    const std::string lowText = part(low, "k");
    return lowText + "-" + part(high, "kHz");
}

// Mode 0 describes a level step picked by index, and an index outside 0 to 2 leaves the number
// out. Mode 1 describes a time counted at 160 per unit, so 1600 becomes a span of 10. Other modes
// give an empty text.
std::string CConvert6118::DwellTimeText(int mode, std::uint32_t time, int step)
{
    if (mode == 0) {
        static const char* const kSteps[] = {"0.2", "0.5", "1.0"};
        std::string text = LoadResourceString(104) + " ";
        if (step >= 0 && step <= 2)
            text += FormatDecimal(std::atof(kSteps[step]), 1);
        return text + " dB";
    }
    if (mode == 1)
        return LoadResourceString(105) + " " + CZRTimeSpan(static_cast<double>(time) / 160.0).Format("", 0);
    return {};
}

// Writes the location text only when the block holds a valid time; otherwise the field is left as
// it is. BlockAt limits the view to the block, so a block that is long enough for the time but too
// short for the coordinates throws in the readers.
void CConvert6118::FormatGpsText(CMeasurementInfo* info, std::string_view buffer, std::uint32_t position)
{
    const std::string_view gps = BlockAt(buffer, position);
    if (!info || gps.size() < 8)
        return;
    const CZRTime t = DecodePackedDateTime(gps.substr(0, 4), gps.substr(4, 4));
    if (!(t.GetTime() > 0))
        return;
    // Accepts the letter in either case, as adding 32 to an ASCII capital gives the small letter.
    // Another byte is shown as it stands, with those from 0x80 turned from Latin-1 into two UTF-8
    // bytes: D6 becomes C3 96.
    auto hemisphere = [&](std::uint8_t byte, char positive, unsigned positiveId, char negative,
                          unsigned negativeId) -> std::string {
        if (byte == static_cast<std::uint8_t>(positive) || byte == static_cast<std::uint8_t>(positive + 32))
            return LoadResourceString(positiveId);
        if (byte == static_cast<std::uint8_t>(negative) || byte == static_cast<std::uint8_t>(negative + 32))
            return LoadResourceString(negativeId);
        if (byte < 0x80)
            return std::string(1, static_cast<char>(byte));
        return std::string(1, static_cast<char>(0xC0 | (byte >> 6))) + static_cast<char>(0x80 | (byte & 0x3F));
    };
    // A coordinate takes eight bytes: degrees and minutes as words, then seconds as a float. The
    // values 48, 7 and 5.5 give " 48°07'05.5''". The hemisphere letter follows directly, which is
    // why it is read at 23 and 32 for coordinates at 15 and 24.
    auto place = [&](std::uint32_t at) {
        return Printf("%3i", GetWord(gps, at)) + "\xC2\xB0" + Printf("%02i", GetWord(gps, at + 2)) + "'" +
               Printf("%04.1f", static_cast<double>(GetFloat(gps, at + 4))) + "''";
    };
    const std::string crlf = "\r\n";
    std::string text = LoadResourceString(900) + crlf + crlf;
    text += LoadResourceString(901) + "  " + t.Format("%x %X", 0) + crlf;
    text += LoadResourceString(902) + "  " + place(15) + " " +
            hemisphere(GetByte(gps, 23), 'N', 906, 'S', 907) + crlf;
    text += LoadResourceString(903) + "  " + place(24) + " " +
            hemisphere(GetByte(gps, 32), 'E', 909, 'W', 910) + crlf;
    // The value at 41 is printed before the one at 37; the order of the text differs from the
    // order in the block.
    text += LoadResourceString(904) + "  " + Printf("%6.1f", static_cast<double>(GetFloat(gps, 41))) + " " +
            LoadResourceString(911) + crlf;
    text += LoadResourceString(905) + "  " + Printf("%6.1f", static_cast<double>(GetFloat(gps, 37))) + " " +
            LoadResourceString(911) + crlf;
    info->SetText(fnLocation, text);
}

// Has to run before anything reads a block, since it fills the directory. The three blocks it asks
// for are those FillHeader reads in every conversion; mSetup and the timing block are checked by
// the callers.
bool CConvert6118::Prepare()
{
    return ReadBlockNames(static_cast<std::uint32_t>(m_content.size())) && Has(cSetup) && Has(cInitial) &&
           Has(SerialNo);
}

// Only a file that is in use is reported to the user here. m_bInUseShown remembers this, so that
// ConvertFile can mark the request as reported; other failures just return false.
bool CConvert6118::LoadToConvert(const std::string& path)
{
    bool inUse = false;
    if (LoadFile(path, &inUse))
        return true;
    if (inUse) {
        ShowConvertError(path, true, false);
        m_bInUseShown = true;
    }
    return false;
}

// Also serves the .M35 and .M36 extensions, which ConvertLoadedQM4834 tells apart by the tags in
// the content.
CInstrumentDoc* CConvert6118::ConvertQM4834(CZRViewCollection* collection, CMeasurementInfo* info,
                                            const std::string& path, const std::string& name)
{
    return LoadToConvert(path) ? ConvertLoadedQM4834(collection, info, name) : nullptr;
}

CInstrumentDoc* CConvert6118::ConvertQM4833(CZRViewCollection* collection, CMeasurementInfo* info,
                                            const std::string& path, const std::string& name)
{
    return LoadToConvert(path) ? ConvertLoadedQM4833(collection, info, name) : nullptr;
}

CInstrumentDoc* CConvert6118::ConvertQM4832(CZRViewCollection* collection, CMeasurementInfo* info,
                                            const std::string& path, const std::string& name)
{
    return LoadToConvert(path) ? ConvertLoadedQM4832(collection, info, name) : nullptr;
}

// Gives the band index of the first detector in the numbering of bandType, going through the
// centre frequency because the indexes differ between band types. Bytes below 4 are weightings and
// not bands, so they give -327, as does a frequency without a band in that type.
int CConvert6118::DetectorBand(int bandType) const
{
    const int byte = Byte(mSetup, 31);
    if (byte < 4)
        return -327;
    const int index = BandIndexFromFrequency(GetBandFrequency(byte + 9, BAND_TYPE_THIRD_OCTAVE), bandType);
    return index == BAND_INDEX_NONE ? -327 : index;
}

// The timing block is mBasic or mOverAll; both start with the same layout for overload count,
// elapsed count and start time. Besides the texts and totals, this sets m_rangeBase,
// m_detector2Base, m_peakBase, m_bandType, m_start and m_elapsedCount, which the callers use right
// afterwards. Prepare must have succeeded and mSetup must be present.
void CConvert6118::FillHeader(CMeasurementInfo* info, CInstrumentData& data, Block6118 timing, bool qm4832)
{
    info->InstrumentCode = 6;
    std::size_t tagAt = std::string_view::npos;
    // The first tag in table order that occurs anywhere in the content wins, not the one that
    // stands earliest in the file.
    for (std::string_view tag : kModuleTags) {
        tagAt = m_content.find(tag);
        if (tagAt != std::string_view::npos)
            break;
    }
    if (tagAt != std::string_view::npos) {
        // "ZR6118,QM4833,1,2,": module, major and minor version after the instrument.
        const std::string_view items = m_content.substr(tagAt, 70);
        std::vector<std::string_view> parts;
        for (std::size_t i = 0; parts.size() < 4;) {
            const std::size_t comma = items.find(',', i);
            if (comma == std::string_view::npos)
                break;
            parts.push_back(items.substr(i, comma - i));
            i = comma + 1;
        }
        // The loop collects only items closed by a comma, so all four commas must lie within the
        // 70 bytes. If one is missing, the application text is not set rather than filled in part.
        if (parts.size() == 4)
            info->SetText(fnApplication, std::string(parts[1]) + " " + LoadResourceString(320) + " " +
                                             std::string(parts[2]) + "." + std::string(parts[3]));
    }
    // A serial number of zero is not written, so the field does not show a meaningless "0".
    if (const std::uint32_t serial = Long(SerialNo, 0); serial != 0)
        info->SetText(fnInstrumentSerial, std::to_string(serial));
    const std::string microphone = std::to_string(Long(cInitial, 0));
    info->SetText(fnMicrophoneSerial, microphone);
    // Byte 19 equal to 1 selects a fixed text as the microphone type; otherwise the number read
    // from cInitial serves as both type and serial text.
    info->SetText(fnMicrophoneType, Byte(cSetup, 19) == 1 ? LoadResourceString(452) : microphone);
    info->SetText(fnInput, LoadResourceString(311));
    info->SetTime(fnCalibrationTime, PackedTime(cSetup, 12));
    info->SetText(fnCalibrationLevel, FormatTenthsLevel(Word(cSetup, 20)));
    info->SetText(fnSensitivity, FormatTenthsLevel(Word(cSetup, 10)));

    m_rangeIndex = Byte(mSetup, 0);
    // The base is ten times the range index plus two corrections in tenths. Index 3 with words 5
    // and -2 gives 30 + 0.5 - 0.2 = 30.3, and the top is 110.3. It is the offset for levels of the
    // first detector and for the spectrum.
    m_rangeBase = (m_rangeIndex >= 1 && m_rangeIndex <= 6 ? 10.0 * m_rangeIndex : 0.0) + Word(cSetup, 0) / 10.0 +
                  Word(cSetup, 8) / 10.0;
    m_rangeTop = m_rangeBase + 80.0;
    m_spectrumOffset = m_rangeBase;
    // The second detector and the peak have corrections of their own, at 2 and 4, and share the
    // one at 8 with the first detector. The peak base lies a further 3 higher. Using the wrong
    // base would shift every level of that detector.
    m_detector2Base = m_rangeIndex * 10.0 + Word(cSetup, 2) / 10.0 + Word(cSetup, 8) / 10.0;
    m_peakBase = m_rangeIndex * 10.0 + Word(cSetup, 4) / 10.0 + Word(cSetup, 8) / 10.0 + 3.0;
    info->SetText(fnRange, Printf("%4.1f", m_rangeBase) + "-" + Printf("%4.1f", m_rangeTop) + " dB");

    const int incidence = Byte(mSetup, 1);
    // Values other than 0 and 1 leave the field unset.
    if (incidence == 1 || incidence == 0)
        info->SetText(fnSICorrection, LoadResourceString(incidence == 1 ? 314 : 315));
    info->SetText(fnWindscreenCorrection, LoadResourceString(Byte(mSetup, 2) == 0 ? 199 : 198));
    info->SetText(fnPeaksOver, FormatTenthsLevel(Word(mSetup, 3)));
    info->SetText(fnCriterionLevel, FormatTenthsLevel(Word(mSetup, 5)));
    info->SetText(fnThreshold, FormatTenthsLevel(Word(mSetup, 7)));
    // The span is built from a signed number, so the unsigned count is capped first. Without that,
    // a value above INT32_MAX would turn into a negative time.
    info->SetTimeSpan(fnExposureTime,
                      CZRTimeSpan(static_cast<std::int32_t>(std::min<std::uint32_t>(Long(mSetup, 9), INT32_MAX)), 0));
    char rate[64];
    std::snprintf(rate, sizeof rate, "3 %s %i", LoadResourceString(200).c_str(), Byte(mSetup, 13) + 4);
    info->SetText(fnExchangeRate, rate);

    const int bandwidth = Byte(mSetup, 53);
    // The band type decides how the spectrum is read later: type 3 uses nine bands with their own
    // numbering, the other two use 29. DetectorBand takes it as the target numbering.
    m_bandType = bandwidth == 1 ? 3 : bandwidth == 0 ? 4 : 2;
    info->SetText(fnBandwidth, LoadResourceString(bandwidth == 1 ? 193 : bandwidth == 0 ? 194 : 192));

    const int w1Byte = Byte(mSetup, 31);
    const std::string w1Text = WeightingText(w1Byte);
    info->SetText(fnDetector1Frequency, w1Text);
    info->SetText(fnStatisticFrequency, w1Text);
    // The first detector's text is kept under code 0, the second's under its weighting code.
    // WeightingCode never returns 0, so the two entries cannot collide.
    data.AddTotalText(CParamDef(6, 0), std::make_unique<CText>(w1Text));
    const int w2Byte = Byte(mSetup, 32);
    const std::string w2Text = WeightingText(w2Byte);
    info->SetText(fnDetector2Frequency, w2Text);
    if (qm4832)
        info->SetText(114, w2Text);
    data.AddTotalText(CParamDef(6, WeightingCode(w2Byte)), std::make_unique<CText>(w2Text));

    const int t1Byte = Byte(mSetup, 33);
    info->SetText(fnDetector1Time, TimeWeightingText(t1Byte));
    if (qm4832)
        info->SetText(111, TimeWeightingText(t1Byte));
    // Bytes below 6 and those from 6 up get different kinds, and string 191 is the one
    // TimeWeightingText gives for 6.
    info->SetText(fnDetector1Kind, LoadResourceString(t1Byte < 6 ? 179 : 191));
    const int t2Byte = Byte(mSetup, 34);
    info->SetText(fnDetector2Time, TimeWeightingText(t2Byte));
    if (qm4832)
        info->SetText(113, TimeWeightingText(t2Byte));
    info->SetText(fnDetector2Kind, LoadResourceString(t2Byte < 6 ? 179 : 191));
    info->SetText(fnStatisticTime, TimeWeightingText(Byte(mSetup, 14)));

    m_overloadCount = Long(timing, 0);
    m_elapsedCount = Long(timing, 8);
    m_start = PackedTime(timing, 12);
    // Whole-number division drops the rest: 1700 counts give 10, not 10.625. The end time is
    // derived from this shortened span, so start, elapsed and end agree with each other.
    const CZRTimeSpan elapsed(static_cast<std::int32_t>(m_elapsedCount / 160), 0);
    info->SetTime(fnStartTime, m_start);
    info->SetTimeSpan(fnElapsedTime, elapsed);
    info->SetTime(fnEndTime, m_start + elapsed);
    // m_content starts at the first byte of m_file, so offsets are valid in both and BlockAt
    // recognises the block and cuts the view at its end.
    if (Has(GPS))
        FormatGpsText(info, m_content, Offset6118(GPS));

    AddNumber(data, CParamDef(9), m_rangeBase);
    AddNumber(data, CParamDef(10), m_rangeTop);
    data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(m_start));
    // A measurement without elapsed time has no overload share.
    if (m_elapsedCount > 0)
        AddNumber(data, CParamDef(27), m_overloadCount * 100.0 / m_elapsedCount);
    AddNumber(data, CParamDef(28), m_elapsedCount / 160);
    data.AddTotalDateTime(CParamDef(3), std::make_unique<CDateTime>(m_start + elapsed));
    // These two words are read from mBasic alone. A negative word means there is no value, and no
    // number is added for it.
    if (timing == mBasic) {
        const std::int16_t aux1 = Word(mBasic, 19);
        const std::int16_t aux2 = Word(mBasic, 21);
        if (aux1 >= 0)
            AddNumber(data, CParamDef(76), aux1);
        if (aux2 >= 0)
            AddNumber(data, CParamDef(77), aux2);
    }
}

// Adds the eight levels of the second detector, words 0 to 14 of mDect2, with that detector's
// weighting and base. Does nothing if the block is absent, so callers need not test for it.
void CConvert6118::AddDetector2(CInstrumentData& data)
{
    if (!Has(mDect2))
        return;
    const int w2 = WeightingCode(Byte(mSetup, 32));
    for (int i = 0; i < 8; ++i)
        AddLevel(data, CParamDef(kDetectorLevels[i].id, w2, kDetectorLevels[i].timeWeighting),
                 Word(mDect2, static_cast<std::uint32_t>(2 * i)), m_detector2Base);
}

// The directory applies only if the buffer begins at the same address as m_file, because its
// offsets mean nothing in other buffers. An offset past the end gives an empty view, on which
// later reads throw.
std::string_view CConvert6118::BlockAt(std::string_view buffer, std::uint32_t offset) const
{
    if (offset > buffer.size())
        return {};
    // A block the directory found keeps to its own bytes; any other position reaches to the end.
    for (int b = 0; b < kBlocks; ++b)
        if (m_offsets[b] != 0 && m_offsets[b] == offset && buffer.data() == m_file.data())
            return buffer.substr(offset, m_sizes[b]);
    return buffer.substr(offset);
}

// Reads a class distribution: number of classes, first and last stored class, a width flag, the
// counts, then a 16-byte trailer. With classes 10 to 19 in narrow form, the counts take 20 bytes,
// the trailer starts at 27 and the block needs 43 bytes; in wide form it starts at 47. Returns
// false without adding anything if the header is inconsistent or the block too short.
bool CConvert6118::ReadStatisticBlock(CInstrumentData* data, const CParamDef& def, std::uint32_t offset,
                                      double interval)
{
    if (!data || m_file.empty())
        return false;
    const std::string_view block = BlockAt(m_file, offset);
    auto word = [&](std::uint32_t at) { return GetWord(block, at); };
    auto number = [&](std::uint32_t at) { return static_cast<std::uint32_t>(GetLong(block, at)); };
    const int classes = static_cast<std::uint16_t>(word(0));
    const int i0 = word(2);
    const int i1 = word(4);
    const int wide = GetByte(block, 6);
    // Ensures that the span i1 - i0 + 1 is positive and that every stored class has a place in the
    // vector. The size calculation and the loop both rely on it.
    if (!(0 <= i0 && i0 <= i1 && i1 < classes))
        return false;
    const std::uint32_t width = wide ? 4 : 2;
    const std::uint32_t c = 7 + static_cast<std::uint32_t>(i1 - i0 + 1) * 2 * (1 + (wide ? 1 : 0));
    if (c + 16 > block.size())
        return false;
    // Only classes from i0 to i1 are in the file; those outside keep the zero set here.
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(classes), 0);
    for (int i = i0; i <= i1; ++i) {
        const std::uint32_t at = 7 + static_cast<std::uint32_t>(i - i0) * width;
        counts[static_cast<std::size_t>(i)] = wide ? number(at) : static_cast<std::uint16_t>(word(at));
    }
    // The trailer holds three 32-bit numbers, a value in tenths and a last word of which only the
    // low byte is used. Ownership of the statistic passes to the data.
    auto statistic = std::make_unique<CStatistic>(
        static_cast<std::int32_t>(number(c)), static_cast<std::int32_t>(number(c + 4)),
        static_cast<std::int32_t>(number(c + 8)), word(c + 12) / 10.0, interval, counts,
        static_cast<std::uint8_t>(word(c + 14) & 0xFF));
    return data->AddTotalStatistic(def, std::move(statistic)) != nullptr;
}

// Required blocks are tested before the document is created, so a refused file produces none. The
// result has totals and, if mSpectrum is there, the values of three spectra.
CInstrumentDoc* CConvert6118::ConvertLoadedQM4832(CZRViewCollection* collection, CMeasurementInfo* info,
                                                  const std::string& name)
{
    if (!Prepare() || !Has(mSetup) || !Has(mBasic))
        return nullptr;
    auto* doc = new CTotalDoc(15, collection, name);
    doc->SetMeasurementInfo(info);
    collection->SetModifiedFlag();
    CInstrumentData& data = *doc->GetInstrumentData();
    if (m_content.find(kModuleTags[0]) != std::string_view::npos)
        info->ApplicationCode = 10;
    info->SetText(fnInstrument, "6118");
    FillHeader(info, data, mBasic, true);

    AddDetector2(data);
    info->SetText(109, std::to_string(Byte(mSetup, 71)));
    info->SetText(110, DwellTimeText(Byte(mSetup, 72), Long(mSetup, 73), Byte(mSetup, 77)));
    // The block stores the high end at 69 before the low end at 70, hence the reversed arguments.
    info->SetText(112, FrequencyRangeText(Byte(mSetup, 70), Byte(mSetup, 69)));

    if (Has(mSpectrum)) {
        const int bt = m_bandType;
        const int t1 = TimeWeightingCode(Byte(mSetup, 33));
        // Registers the three spectra without a single band, marked by -327, before the values for
        // each band are added below. Weighting, time code and band type must match those used for
        // the band numbers.
        for (const CParamDef& def : {CParamDef(15, 1, 1, bt, -327), CParamDef(18, 1, t1, bt, -327),
                                     CParamDef(17, 1, t1, bt, -327)}) {
            CTotalSpecFunc prototype;
            data.AddFunctionParam(def, CParamDesc::pkTotal, CParamDesc::pskSpectrum, prototype);
        }
        // Negative words become the marker -327. In the second table 10000 also means no value; in
        // the other two it is converted like any number.
        auto band = [&](std::uint32_t at, bool minimum) {
            const std::int16_t raw = Word(mSpectrum, at);
            if (raw < 0 || (minimum && raw == 10000))
                return -327.0;
            return raw / 10.0 + m_spectrumOffset;
        };
        // Type 3 takes every third entry of the 29-entry tables, so band k is read where band 3 *
        // k stands in the other layout. For k = 5 the offset is 86 - 30 = 56, the same as 4 + 2 *
        // (41 - 15).
        if (bt == 3) {
            for (int k = 5; k <= 13; ++k) {
                AddNumber(data, CParamDef(15, 1, 1, 3, k), band(static_cast<std::uint32_t>(86 - 6 * k), false));
                AddNumber(data, CParamDef(18, 1, t1, 3, k), band(static_cast<std::uint32_t>(144 - 6 * k), true));
                AddNumber(data, CParamDef(17, 1, t1, 3, k), band(static_cast<std::uint32_t>(202 - 6 * k), false));
            }
        } else {
            // The tables run from the highest band down: band 41 is at offset 4 and band 13 at 60.
            // Each has 29 words, 58 bytes, which puts the next tables at 62 and 120.
            for (int n = 13; n <= 41; ++n) {
                const auto at = static_cast<std::uint32_t>(2 * (41 - n));
                AddNumber(data, CParamDef(15, 1, 1, bt, n), band(4 + at, false));
                AddNumber(data, CParamDef(18, 1, t1, bt, n), band(62 + at, true));
                AddNumber(data, CParamDef(17, 1, t1, bt, n), band(120 + at, false));
            }
        }
    }
    return doc;
}

CInstrumentDoc* CConvert6118::ConvertLoadedQM4834(CZRViewCollection* collection, CMeasurementInfo* info,
                                                  const std::string& name)
{
    if (!Prepare() || !Has(mSetup) || !Has(mBasic))
        return nullptr;
    auto* doc = new CTotalDoc(15, collection, name);
    doc->SetMeasurementInfo(info);
    collection->SetModifiedFlag();
    CInstrumentData& data = *doc->GetInstrumentData();

    const bool qm4836 = m_header.find("ZR6118,QM4836") != std::string_view::npos;
    // Parallel to kModuleTags: the code at position i belongs to the tag at position i. If no tag
    // is found, ApplicationCode stays as the caller left it.
    static constexpr int kKinds[] = {10, 11, 12, 13, 12};
    for (std::size_t i = 0; i < std::size(kModuleTags); ++i) {
        if (m_content.find(kModuleTags[i]) != std::string_view::npos) {
            info->ApplicationCode = kKinds[i];
            break;
        }
    }
    info->SetText(fnInstrument, qm4836 ? kInstrument6117 : "6118");
    FillHeader(info, data, mBasic, false);

    const int w1 = WeightingCode(Byte(mSetup, 31));
    const int w2 = WeightingCode(Byte(mSetup, 32));
    const int bt = m_bandType;
    const int b = DetectorBand(bt);
    if (Has(mDect1)) {
        struct Dect1 {
            CParamDef def;
            bool aOnly;
        };
        // Entry i reads the word at 2 * i, and entries that are skipped still take up their place.
        // The 14 words end at byte 27, just before the float at 28. Entries flagged aOnly are
        // added only for weighting code 2.
        const Dect1 levels[] = {
            {CParamDef(15, w1, 1, bt, b), false}, {CParamDef(15, w1, 4, bt, b), false},
            {CParamDef(17, w1, 4, bt, b), false}, {CParamDef(18, w1, 4, bt, b), false},
            {CParamDef(17, w1, 3, bt, b), false}, {CParamDef(18, w1, 3, bt, b), false},
            {CParamDef(17, w1, 2, bt, b), false}, {CParamDef(18, w1, 2, bt, b), false},
            {CParamDef(1, 0, 0), false},          {CParamDef(20, 2, 3), true},
            {CParamDef(35, 2, 3), true},          {CParamDef(35, 2, 2), true},
            {CParamDef(21, 2, 1), true},          {CParamDef(16, 2, 1), true},
        };
        for (std::size_t i = 0; i < std::size(levels); ++i)
            if (!levels[i].aOnly || w1 == 2)
                AddLevel(data, levels[i].def, Word(mDect1, static_cast<std::uint32_t>(2 * i)), m_rangeBase);
        if (w1 == 2) {
            AddNumber(data, CParamDef(32, 2, 1), Float(mDect1, 28));
            // A negative value means no result and is left out; a float that is not a number fails
            // the comparison and is left out as well.
            if (const double dose = Float(mDect1, 38); dose >= 0)
                AddNumber(data, CParamDef(36, 0, 0), dose);
        }
        if (const double dose = Float(mDect1, 42); dose >= 0)
            AddNumber(data, CParamDef(112, 2, 3), dose);
        if (const double dose = Float(mDect1, 46); dose >= 0)
            AddNumber(data, CParamDef(112, 2, 2), dose);
    }
    // The same sum as in the exchange rate text written by FillHeader, kept here as a number.
    AddNumber(data, CParamDef(34), Byte(mSetup, 13) + 4);
    // The count is stored even when the level is dropped. ConvertLoadedQM4833 differs and adds
    // both only with a usable peak level.
    if (Has(mDect2Peak)) {
        AddNumber(data, CParamDef(11, w2, 0), Long(mDect2Peak, 0));
        AddLevel(data, CParamDef(14, w2, 1), Word(mDect2Peak, 4), m_peakBase);
    }
    AddDetector2(data);
    if (Has(mBBStat)) {
        const int statistics = Byte(mSetup, 14);
        const int t = statistics == 1 ? 2 : statistics == 2 ? 4 : 3;
        // The word counts steps of 1/160, so 16 gives 0.1. The unsigned cast keeps values from
        // 32768 up from turning into negative intervals.
        const double interval = static_cast<std::uint16_t>(Word(mSetup, 29)) * 0.00625;
        const CParamDef def(22, w1, t, 2, -327);
        // The derived parameter is added only once the statistic is stored, as it needs that entry
        // as its source. FindExact fetches it by the same definition it was stored under.
        if (ReadStatisticBlock(&data, def, Offset6118(mBBStat), interval)) {
            CGetLnValue prototype;
            data.AddFunctionParam(CParamDef(22, -1.0, w1, t, 2, -327), CParamDesc::pkTotal, CParamDesc::pskNumber,
                                  prototype, data.FindExact(def, CParamDesc::pkTotal, CParamDesc::pskStatistic));
        }
    }
    return doc;
}

// Builds the totals from mOverAll and, if records exist, a profile document with one history for
// each logged quantity. The totals document is the one returned; the profile is reached through
// the collection. The record layout is checked in full before either document is created.
CInstrumentDoc* CConvert6118::ConvertLoadedQM4833(CZRViewCollection* collection, CMeasurementInfo* info,
                                                  const std::string& name)
{
    if (!Prepare() || !Has(mSetup) || !Has(mOverAll))
        return nullptr;
    // The logged quantities: at most twelve, each a known index with room for its value.
    struct Quantity {
        int index;
        std::uint32_t position;
        CParamDesc* history = nullptr;
    };
    std::vector<Quantity> quantities;
    // Starts at 1 because each record begins with a flag byte. Quantities of 2 and 4 bytes then
    // lie at 1 and 3, and the record is 7 bytes long.
    std::uint32_t recordSize = 1;
    // The log can be read only with its setup, so having one without the other makes the file
    // invalid. Having neither is fine and gives totals alone.
    if (Has(LogSetup) != Has(mLog))
        return nullptr;
    if (Has(LogSetup)) {
        const int n = Byte(LogSetup, 0);
        if (n > 12)
            return nullptr;
        for (int i = 0; i < n; ++i) {
            const int index = Byte(LogSetup, static_cast<std::uint32_t>(1 + 2 * i));
            const std::uint32_t size = Byte(LogSetup, static_cast<std::uint32_t>(2 + 2 * i));
            if (index > 35)
                return nullptr;
            const bool none = index == 0 || index == 1 || index == 5 || index == 12;
            const bool wide = index == 30 || index == 31 || index == 34;
            // The declared size must cover what the decoder will read: four bytes for 30, 31 and
            // 34, nothing for the empty kinds, two for the rest. The record loop uses raw pointers
            // and depends on this test. Larger sizes are allowed and shift the following
            // quantities.
            if (size < (none ? 0u : wide ? 4u : 2u))
                return nullptr;
            quantities.push_back({index, recordSize});
            recordSize += size;
        }
    }

    auto* total = new CTotalDoc(15, collection, name);
    total->SetMeasurementInfo(info);
    collection->SetModifiedFlag();
    CInstrumentData& totals = *total->GetInstrumentData();
    info->ApplicationCode = 11;
    info->SetText(fnInstrument, "6118");
    FillHeader(info, totals, mOverAll, false);

    const int w1 = WeightingCode(Byte(mSetup, 31));
    const int w2 = WeightingCode(Byte(mSetup, 32));
    const int bt = m_bandType;
    const int b = DetectorBand(bt);
    // The first detector's eight words fill bytes 23 to 38 and the second's 39 to 54, in the same
    // order. They differ in weighting, base and the band of the first detector.
    for (int i = 0; i < 8; ++i)
        AddLevel(totals, CParamDef(kDetectorLevels[i].id, w1, kDetectorLevels[i].timeWeighting, bt, b),
                 Word(mOverAll, static_cast<std::uint32_t>(23 + 2 * i)), m_rangeBase);
    for (int i = 0; i < 8; ++i)
        AddLevel(totals, CParamDef(kDetectorLevels[i].id, w2, kDetectorLevels[i].timeWeighting),
                 Word(mOverAll, static_cast<std::uint32_t>(39 + 2 * i)), m_detector2Base);
    // The word at 61 is read only from version 2 on. In a shorter block the read would throw and
    // end the whole conversion.
    if (m_overAllVersion >= 2)
        AddLevel(totals, CParamDef(20, 2, 3), Word(mOverAll, 61), m_detector2Base);
    // The peak count is tied to the level: if the level is not to be stored, the count is left out
    // too.
    if (const Level peak = TenthsToLevel(Word(mOverAll, 59), m_peakBase); peak.store) {
        AddNumber(totals, CParamDef(14, w2, 1), peak.value);
        AddNumber(totals, CParamDef(11, w2, 0), Long(mOverAll, 55));
    }

    if (!Has(mLog))
        return total;
    const std::int64_t logAt = Offset6118(mLog);
    const std::int64_t d = static_cast<std::int64_t>(m_file.size()) - 1 - logAt;
    const std::int64_t r = recordSize;
    // After every ten records come two extra bytes, which are taken off before dividing. With a
    // record of 7 bytes and 151 bytes of data, 151 / 72 gives 2 full groups, so (151 - 4) / 7 = 21
    // records.
    const std::int64_t records = d <= 0 ? 0 : (d - 2 * (d / (10 * r + 2))) / r;
    if (records <= 0 || records > INT32_MAX)
        return total;
    const auto count = static_cast<std::int32_t>(records);

    const int statistics = Byte(mSetup, 14);
    const int t = statistics == 1 ? 2 : statistics == 2 ? 4 : 3;
    double interval = Long(mSetup, 54) / 1000.0;
    // The last record may be shorter than the others and gets what is left of the elapsed time.
    // With 1700 counts (10.625), an interval of 1 and 11 records, that is 0.625.
    double lastInterval = m_elapsedCount * 0.00625 - (count - 1) * interval;
    // In this mode one fixed length at 65 holds for each record, the last included, and replaces
    // both values.
    if (Byte(mSetup, 64) == 1)
        interval = lastInterval = Long(mSetup, 65) / 1000.0;

    auto* profile = new CProfileDoc(14, collection, name, 136, 136);
    profile->SetMeasurementInfo(info);
    collection->SetModifiedFlag();
    CInstrumentData& data = *profile->GetInstrumentData();
    const CZRTimeSpan elapsed(static_cast<std::int32_t>(m_elapsedCount / 160), 0);
    AddNumber(data, CParamDef(9), m_rangeBase);
    AddNumber(data, CParamDef(10), m_rangeTop);
    data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(m_start));
    AddNumber(data, CParamDef(34), Byte(mSetup, 13) + 4);
    AddNumber(data, CParamDef(4), interval);
    AddNumber(data, CParamDef(13), 1.0);
    AddNumber(data, CParamDef(12), count);
    AddNumber(data, CParamDef(28), m_elapsedCount / 160);
    data.AddTotalDateTime(CParamDef(3), std::make_unique<CDateTime>(m_start + elapsed));

    data.GetMarkerMap().LoadDefaults();
    // Assigns record flag bits to marker lists. The six bits together make 0x5F, the mask used on
    // the flag byte below; a new entry needs its bit added there as well. A list that is not found
    // stays null and is tested before use.
    static constexpr struct {
        std::uint8_t bit;
        MarkerID id;
    } kFlags[] = {{0x01, 3}, {0x02, 4}, {0x04, 5}, {0x08, 6}, {0x10, 7}, {0x40, 1}};
    CMarkerList* lists[std::size(kFlags)] = {};
    for (std::size_t f = 0; f < std::size(kFlags); ++f)
        data.LookupMarkerList(kFlags[f].id, lists[f]);

    bool logsEquivalent = false;
    for (Quantity& q : quantities) {
        // Chooses the parameter for each logged index. Indexes 0, 1, 5, 12 and 31 match no branch
        // and keep the definition set below. Groups of three differ only in time code, taken from
        // kTimes. Indexes 23 to 29 carry a number from seven words of mSetup, so index 25 uses the
        // one at 19.
        const int i = q.index;
        CParamDef def(1, 0, 0);
        static constexpr int kTimes[] = {3, 2, 4};
        if (i >= 2 && i <= 4)
            def = CParamDef(17, w1, kTimes[i - 2], bt, b);
        else if (i >= 6 && i <= 8)
            def = CParamDef(17, w2, kTimes[i - 6]);
        else if (i >= 9 && i <= 11)
            def = CParamDef(18, w1, kTimes[i - 9], bt, b);
        else if (i >= 13 && i <= 15)
            def = CParamDef(18, w2, kTimes[i - 13]);
        else if (i == 16)
            def = CParamDef(20, w1, 3, bt, b);
        else if (i == 17)
            def = CParamDef(15, w1, 1, bt, b);
        else if (i == 18)
            def = CParamDef(15, w1, 4, bt, b);
        else if (i == 19 || i == 20)
            def = CParamDef(35, w1, i == 19 ? 3 : 2, bt, b);
        else if (i == 21 || i == 22)
            def = CParamDef(15, w2, i == 21 ? 1 : 4);
        else if (i >= 23 && i <= 29)
            def = CParamDef(22, static_cast<double>(Word(mSetup, static_cast<std::uint32_t>(15 + 2 * (i - 23)))), w1,
                            t, bt, b);
        else if (i == 30)
            def = CParamDef(27);
        else if (i == 32 || i == 33)
            def = CParamDef(i == 32 ? 76 : 77);
        else if (i == 34)
            def = CParamDef(11, w2, 0);
        else if (i == 35)
            def = CParamDef(14, w2, 1);
        q.history = data.AddParam(def, CParamDesc::pkHistory, CParamDesc::pskNumber);
        // Only index 17 feeds the class distribution, so this decides whether a statistic is added
        // after the records.
        logsEquivalent = logsEquivalent || i == 17;
    }

    // One step of the progress per record, in the main window's status bar.
    std::unique_ptr<platform::Progress> progress =
        platform::BeginStatusProgress(LoadResourceString(402) + " " + name + ":");
    if (progress)
        progress->SetRange(0, count - 1);

    // Classes are half a unit wide and start at lowerLimit, so 161 of them cover a little more
    // than 80 units. A value of 65.3 with a limit of 30 gives 2 * 35.3 = 70.6 and lands in class
    // 70.
    constexpr int kClasses = 161;
    std::vector<std::uint32_t> classes(kClasses, 0);
    // The limit is the plain range start without the corrections contained in m_rangeBase, so
    // class borders stay on whole and half units.
    const double lowerLimit = m_rangeIndex >= 1 && m_rangeIndex <= 6 ? std::trunc(10.0 * m_rangeIndex) : 0.0;
    std::int32_t below = 0, above = 0, samples = 0;

    // How each quantity's value is decoded, and the history elements it is written to.
    enum class Decode { none, count, overload, number, equivalent, peak, level, level2 };
    struct Column {
        Decode decode;
        std::uint32_t position;
        CParamDesc* param;
        double* values;
    };
    std::vector<Column> columns;
    for (const Quantity& q : quantities) {
        const int i = q.index;
        // The default covers levels of the first detector. The tests that follow must agree with
        // the parameter choice above, since the base and the width of the read depend on the
        // result.
        Decode decode = Decode::level;
        if (i == 0 || i == 1 || i == 5 || i == 12)
            decode = Decode::none;
        else if (i == 31 || i == 34)
            decode = Decode::count;
        else if (i == 30)
            decode = Decode::overload;
        else if (i == 32 || i == 33)
            decode = Decode::number;
        else if (i == 17)
            decode = Decode::equivalent;
        else if (i == 35)
            decode = Decode::peak;
        else if ((i >= 6 && i <= 8) || (i >= 13 && i <= 15) || i == 21 || i == 22)
            decode = Decode::level2;
        auto* history = q.history ? dynamic_cast<CHistory<CNumber>*>(q.history->GetData()) : nullptr;
        Column column{decode, q.position, nullptr, nullptr};
        // The loop writes through a bare pointer by record number, so the history must already
        // have at least count elements and must not be resized until the loop is done. Both
        // members are set together: a column with a parameter always has values.
        if (history && history->GetSize() >= count) {
            column.param = q.history;
            column.values = &history->ElementAt(0);
        }
        // A column without a history has nothing to store and is dropped. The exception is the
        // equivalent level, whose values are still needed for the class distribution.
        if (column.values || decode == Decode::equivalent)
            columns.push_back(column);
    }

    // Unlike GetWord, this does not check the buffer. It relies on the size test of the quantities
    // and on the loop ending at the last complete record.
    auto word = [](const unsigned char* p) { return static_cast<std::int16_t>((p[0] << 8) | p[1]); };
    auto u32 = [](const unsigned char* p) {
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_file.data());
    const std::uint64_t fileSize = m_file.size();
    // The records that lie whole in the file: record k starts r bytes after record k - 1, and two
    // bytes more after every tenth record.
    auto recordAt = [&](std::int32_t k) {
        // Computed in 64 bits because the product can exceed 32 bits in a large log. With records
        // of 7 bytes, record 25 starts 175 + 4 = 179 bytes after the log's start.
        return static_cast<std::uint64_t>(logAt) + static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(r) +
               2 * static_cast<std::uint64_t>(k / 10);
    };
    std::int32_t present = 0;
    {
        std::int32_t low = 0, high = count; // record low - 1 fits, record high does not (or is past the count)
        while (low < high) {
            const std::int32_t mid = low + (high - low) / 2;
            // Record starts rise steadily with k, so "fits in the file" changes from true to false
            // once and a binary search finds the place. The loops below end at this number, which
            // is what allows their unchecked reads.
            if (recordAt(mid) + static_cast<std::uint64_t>(r) <= fileSize)
                low = mid + 1;
            else
                high = mid;
        }
        present = low;
    }
    {
        // Each flagged record adds at most one range to each list of its flags: room for them all at
        // once, so that the lists do not grow step by step.
        std::size_t flaggedCounts[std::size(kFlags)] = {};
        for (std::int32_t k = 0; k < present; ++k)
            if (const std::uint8_t flags = bytes[recordAt(k)]; flags & 0x5F)
                for (std::size_t f = 0; f < std::size(kFlags); ++f)
                    flaggedCounts[f] += (flags & kFlags[f].bit) ? 1 : 0;
        for (std::size_t f = 0; f < std::size(kFlags); ++f)
            if (lists[f] && flaggedCounts[f] > 0)
                lists[f]->Reserve(flaggedCounts[f]);
    }
    bool recorded = false; // a record flagged that sound was recorded
    // One range without a file, moved to each flagged record (the lists keep copies of it).
    std::optional<CRange> flagged;
    // The records go in blocks: first the flags of the block, then each column over the block, so that
    // every column's loop decodes one kind of value (each value depends on its own record alone).
    constexpr std::int32_t kBlock = 4096;
    for (std::int32_t first = 0; first < present; first += kBlock) {
        const std::int32_t last = std::min(present, first + kBlock);
        for (std::int32_t k = first; k < last; ++k) {
            if (progress)
                progress->SetPosition(k + 1);
            // Bits outside the mask are ignored. Bit 0x04 also sets recorded, which later starts
            // the search for sound files.
            if (const std::uint8_t flags = bytes[recordAt(k)]; flags & 0x5F) {
                recorded = recorded || (flags & 0x04) != 0;
                if (flagged)
                    flagged->SetBounds(k, k);
                else
                    flagged.emplace(k, k);
                for (std::size_t f = 0; f < std::size(kFlags); ++f)
                    if ((flags & kFlags[f].bit) && lists[f])
                        lists[f]->Insert(*flagged);
            }
        }
        for (const Column& column : columns) {
            double* values = column.values;
            // Record k's value of the column at p, stored where the column has elements.
            auto each = [&](auto decode) {
                // Computed once for each block and then advanced step by step. Adding two bytes
                // after records 9, 19 and so on must match recordAt, or every later value of the
                // block would be read from the wrong place.
                std::uint64_t at = recordAt(first) + column.position;
                for (std::int32_t k = first; k < last; ++k) {
                    double value;
                    if (decode(k, bytes + at, value) && values)
                        values[k] = value;
                    at += static_cast<std::uint64_t>(r);
                    if ((k + 1) % 10 == 0)
                        at += 2;
                }
            };
            switch (column.decode) {
            case Decode::none:
                each([](std::int32_t, const unsigned char*, double& value) {
                    value = -327.0;
                    return true;
                });
                break;
            case Decode::count:
                each([&](std::int32_t, const unsigned char* p, double& value) {
                    value = u32(p);
                    return true;
                });
                break;
            case Decode::overload:
                each([&](std::int32_t k, const unsigned char* p, double& value) {
                    // A share of an interval that has no length is not stored.
                    const double recordInterval = k == count - 1 ? lastInterval : interval;
                    if (!(recordInterval > 0))
                        return false;
                    // The counter runs at 160 per unit, and 100 / 160 = 0.625 turns it into a
                    // percentage. 16 counts in an interval of 1 give 10 percent.
                    value = u32(p) * 0.625 / recordInterval;
                    return true;
                });
                break;
            case Decode::number:
                each([&](std::int32_t, const unsigned char* p, double& value) {
                    value = word(p);
                    return true;
                });
                break;
            case Decode::equivalent:
                each([&](std::int32_t, const unsigned char* p, double& value) {
                    value = word(p) / 10.0 + m_rangeBase;
                    const double cls = std::trunc(2.0 * (value - lowerLimit));
                    // Values outside the classes are counted apart, so below, above and the
                    // classes together add up to samples.
                    if (cls < 0)
                        ++below;
                    else if (cls > kClasses - 1)
                        ++above;
                    else
                        ++classes[static_cast<std::size_t>(cls)];
                    ++samples;
                    return true;
                });
                break;
            case Decode::peak:
                each([&](std::int32_t, const unsigned char* p, double& value) {
                    value = word(p) / 10.0 + m_peakBase;
                    // Catches the raw value 10000, which becomes 1000 plus the base, and stores
                    // the marker -327 in its place.
                    if (value > 900.0)
                        value = -327.0;
                    return true;
                });
                break;
            case Decode::level:
            case Decode::level2: {
                // Both kinds decode alike and differ only in the base. A value that TenthsToLevel
                // does not mark for storing leaves the history element unchanged.
                const double base = column.decode == Decode::level ? m_rangeBase : m_detector2Base;
                each([&](std::int32_t, const unsigned char* p, double& value) {
                    const Level level = TenthsToLevel(word(p), base);
                    value = level.value;
                    return level.store;
                });
                break;
            }
            }
        }
    }
    flagged.reset();
    // The histories changed: what the data computed from them goes.
    for (const Column& column : columns)
        if (column.param)
            data.SetHistoryNumber(column.param, column.values[0], 0);

    // Must follow the record loop, which fills the classes and counters. The statistic goes to the
    // totals document, although it comes from the logged records.
    if (logsEquivalent) {
        const CParamDef def(15, w1, 1, bt, b);
        auto statistic = std::make_unique<CStatistic>(below, above, samples, lowerLimit, interval, classes, 5);
        // The derived parameter needs the stored statistic as its source, so it is added only if
        // storing succeeded.
        if (CParamDesc* stat = totals.AddTotalStatistic(def, std::move(statistic))) {
            CGetLnValue prototype;
            totals.AddFunctionParam(CParamDef(15, -1.0, w1, 1, bt, b), CParamDesc::pkTotal, CParamDesc::pskNumber,
                                    prototype, stat);
        }
    }

    // The recordings made during the measurement, as category-13 ranges.
    if (recorded) {
        // Reached only if a decoded record carried flag 0x04. The markers go into the profile's
        // data, where the records are, and not into the totals.
        const SoundRecordingChoice sounds = ChooseSoundRecordings(&data);
        AttachSoundFileMarkers(&data, sounds.files, data.GetMarkerMap().GetList(13), sounds.attachedFlag);
    }
    return total;
}

namespace {

// Taking the method as a template argument makes a plain function for each one, which the registry
// can hold as a pointer. Each request gets a new converter, so no offsets or level bases carry
// over from the previous file.
template <CInstrumentDoc* (CConvert6118::*Convert)(CZRViewCollection*, CMeasurementInfo*, const std::string&,
                                                   const std::string&)>
CInstrumentDoc* ConvertFile(ConvertRequest& request)
{
    CConvert6118 converter;
    CInstrumentDoc* doc = (converter.*Convert)(request.collection, request.info, request.path, request.name);
    // Marks the request when the in-use message has already been shown. The flag is only set here
    // and not cleared.
    if (converter.InUseShown())
        request.reported = true;
    return doc;
}

// These objects register their function when they are constructed, during static initialisation.
// Three extensions share one conversion, since ConvertLoadedQM4834 finds the kind from the
// content.
const RegisterConverter kRegisterM32(".M32", &ConvertFile<&CConvert6118::ConvertQM4832>);
const RegisterConverter kRegisterM33(".M33", &ConvertFile<&CConvert6118::ConvertQM4833>);
const RegisterConverter kRegisterM34(".M34", &ConvertFile<&CConvert6118::ConvertQM4834>);
const RegisterConverter kRegisterM35(".M35", &ConvertFile<&CConvert6118::ConvertQM4834>);
const RegisterConverter kRegisterM36(".M36", &ConvertFile<&CConvert6118::ConvertQM4834>);

} // namespace
