/*
 * Turns a ".FFT" file of spectrum records into instrument documents. The file is read whole into
 * memory and seen through windows; ParseFftBlocks locates the blocks of one record in a window and
 * leaves their offsets in members, which the word and long readers then use. ReadSetup must follow
 * a successful parse and ReadHeader must follow ReadSetup, because each builds on what the step
 * before left. A single spectrum becomes one total document; a logged series becomes a profile
 * document of histories plus a companion total document computed from them. ConvertFft, registered
 * for the extension, is the way in.
 */
#include "import/convert_qm4948.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include "app/utilities.h"
#include "convert/convert_6150.h"
#include "convert/converter_registry.h"
#include "derived/level_functions.h"
#include "derived/pseudo_spec_func.h"
#include "derived/statistic_functions.h"
#include "derived/total_spec_func.h"
#include "graph/fft_units.h"
#include "import/convert_qm4942.h"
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
#include "values/engineering_number.h"
#include "values/history.h"
#include "values/level_code.h"
#include "values/number.h"
#include "values/text.h"

namespace {

constexpr auto pkTotal = CParamDesc::pkTotal;
constexpr auto pkHistory = CParamDesc::pkHistory;
constexpr auto pskNumber = CParamDesc::pskNumber;
constexpr auto pskDateTime = CParamDesc::pskDateTime;
constexpr auto pskSpectrum = CParamDesc::pskSpectrum;

// The reciprocal of 9.81, so a value in m/s² times this is the same value in g: 9.81 becomes 1.
constexpr double kToG = 0.1019367991845056;
// Byte offset of the line levels within the data of the FFT block. The fields FftLong and FftWord
// read (at 0, 8, 10, 16 and 20) lie in front of it.
constexpr std::uint32_t kLinesAt = 26;
// Bytes the FFT data takes up to the end of its last line, at two bytes a line. ParseFftBlocks
// requires this many, which is what lets the readers of the FFT block go without range checks.
constexpr std::uint32_t kFftData = kLinesAt + 2 * CConvertQM4948::kLines;

// The format must hold exactly one conversion, for a double. The result is cut at 63 characters,
// the buffer less its terminating zero.
std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Engineering(double value, int digits)
{
    std::string text;
    FormatNumberF(value, digits, 0, text);
    return text;
}

// "%.3f s" above one second, else whole milliseconds.
std::string DurationText(double seconds)
{
    // Exactly 1.0 is not above one second and gives "1000 ms"; 0.6827 gives "683 ms" and 1.3653
    // gives "1.365 s".
    if (seconds > 1.0)
        return Printf("%.3f s", seconds);
    return std::to_string(static_cast<long long>(std::llround(seconds * 1000))) + " ms";
}

// A line code plus its A-weighting can leave the 16-bit range, where a plain cast would wrap to
// the opposite sign. The sum is held at the limit instead: 32700 + 100 gives 32767.
std::int16_t ClampCode(std::int64_t code)
{
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(code, INT16_MIN, INT16_MAX));
}

// Lets unique_ptr close the file on each way out. unique_ptr does not call its deleter for a null
// pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

// The set-up of the measurement, read from the first record.
struct CConvertQM4948::Setup {
    std::int32_t z = 0, zoom = 1, N = 5, M = 6;
    double df = 0, f0 = 0, centre = 0;
    bool preWeighted = false, triggered = false, transient = false, exponential = true, single = true;
    std::int32_t transducer = 0, averaging = 0, setNumber = 0, spectraPerTrigger = 1, n = 0;
    std::int32_t firstK = 0, recordLength = 0, logSpan = 0, start = 0;
    double lower = -327.0, upper = -327.0;
};

CConvertQM4948::CConvertQM4948() : CConvert6150(-32700) {}

// Reads a 16-bit value inside a block of the window last parsed. The offsets are relative to that
// window, so passing another window without parsing it first reads the wrong bytes. A value that
// does not fit in its block throws ConvertFormatError, which ReadFftHeader turns into false and
// ConvertFftFile lets pass to its caller.
std::int16_t CConvertQM4948::Word(std::string_view window, Block block, std::uint32_t offset) const
{
    if (!InBlock(block, offset, 2))
        throw ConvertFormatError();
    return GetWord(window, BlockOffset(block) + offset);
}

std::int32_t CConvertQM4948::Long(std::string_view window, Block block, std::uint32_t offset) const
{
    if (!InBlock(block, offset, 4))
        throw ConvertFormatError();
    return GetLong(window, BlockOffset(block) + offset);
}

// Makes no range check of its own: a successful ParseFftBlocks has proved that the window holds
// the FFT data up to the last line. Call it only after such a parse, since a failed one leaves
// m_nFftOffset at 0.
std::int32_t CConvertQM4948::FftLong(std::string_view window, std::uint32_t offset) const
{
    return GetLong(window, m_nFftOffset + offset);
}

std::int16_t CConvertQM4948::FftWord(std::string_view window, std::uint32_t offset) const
{
    return GetWord(window, m_nFftOffset + offset);
}

// Walks the blocks from the start of the window until the FFT block, noting offset and size of the
// known ones and stepping over others by their stated length. The members are cleared first, so
// nothing of the previous record survives, even when the result is false. It is true only when an
// FFT block with its whole spectrum was found; a record cut off at the end of the file is
// therefore refused.
bool CConvertQM4948::ParseFftBlocks(std::string_view window, std::uint32_t validLength)
{
    window = window.substr(0, validLength);
    m_blockOffsets.fill(0);
    m_blockSizes.fill(0);
    m_nMeasParVersion = 0;
    m_nFftOffset = 0;
    m_nFftVersion = 0;
    const std::uint64_t length = window.size();
    std::uint64_t start = 0;
    // A text header may stand before the blocks; it ends at the first empty line, and the first
    // block begins right behind that.
    if (window.substr(0, 6) == "ZR6150") {
        const std::size_t empty = window.find("\n\n");
        if (empty == std::string_view::npos)
            return false;
        start = empty + 2;
    }
    // A block head is sought in at most 50 bytes: the name up to the first blank, the version up
    // to the second, then the length in front of the brace. Its data begins two bytes after the
    // brace position, past the brace and the character following it. With start 100, the brace at
    // 30 and length 200, the data lies at 132 and the next block at 132 + 200 + 4 = 336.
    while (start + 5 < length) {
        const std::string_view head = window.substr(static_cast<std::size_t>(start), 50);
        const std::size_t blank = head.find(' ');
        const std::size_t brace = head.find('{');
        if (blank == std::string_view::npos || brace == std::string_view::npos || blank > brace)
            return false;
        const std::uint64_t data = start + brace + 2;
        if (data > length)
            return false;
        // The length is read from the ten characters before the brace, or from the start of the
        // head when there are fewer.
        const std::string_view field = head.substr(brace >= 10 ? brace - 10 : 0);
        if (field.find('\n') == std::string_view::npos)
            return false;
        // A negative length counts as 0, so start still moves on by at least brace + 6 and the
        // walk cannot stall.
        const auto blockLength = static_cast<std::uint64_t>(std::max<std::int64_t>(0, LeadingNumber(field)));
        const std::string_view name = head.substr(0, blank);
        const std::size_t second = head.find(' ', blank + 1);
        const auto version = static_cast<std::int32_t>(
            LeadingNumber(head.substr(blank + 1, second == std::string_view::npos ? 0 : second - blank - 1)));
        auto record = [&](Block b) {
            m_blockOffsets[b] = static_cast<std::uint32_t>(data);
            // The size is limited to what the window holds: a block that states 400 bytes with 150
            // left is recorded with 150, so checks against the size also keep reads within the
            // window.
            m_blockSizes[b] = static_cast<std::uint32_t>(std::min<std::uint64_t>(blockLength, length - data));
        };
        if (name == "CCalibrationSetup")
            record(bCalibrationSetup);
        else if (name == "C6150SerialNo")
            record(bSerialNo);
        else if (name == "CMeasPar") {
            record(bMeasPar);
            m_nMeasParVersion = version;
        } else if (name == "CGPSData")
            record(bGpsData);
        else if (name == "FFT") {
            // The record ends with its spectrum, which the window must hold whole.
            if (data + kFftData > length)
                return false;
            m_nFftOffset = static_cast<std::uint32_t>(data);
            m_nFftVersion = version;
            return true;
        }
        start = data + blockLength + 4;
    }
    return false;
}

// Writes the instrument, calibration and analysis texts into info and sets the measuring range in
// s and the level offset in the member. It needs s as ReadSetup left it, because the transducer
// picks the branches and offsets below. A block too short for a field ends it with
// ConvertFormatError; what was written to info until then stays there.
bool CConvertQM4948::ReadHeader(Setup& s, std::string_view window, CMeasurementInfo* info,
                                std::int32_t records)
{
    auto text = [](unsigned id) { return LoadResourceString(id); };
    // 1. The module.
    info->ApplicationCode = 15;
    info->InstrumentCode = 1;
    info->SetText(fnInstrument, "6150");
    const std::size_t at = window.find("ZR6150 QM4948");
    if (at != std::string_view::npos) {
        const std::string_view header = window.substr(at, 70);
        std::vector<std::string_view> words;
        // Takes up to four words, each ended by a blank, and skips empty ones from repeated
        // blanks. A last word without a blank behind it is not taken, as it may be cut off by the
        // 70 characters. "ZR6150 QM4948 1 2 " gives a text that begins with "QM4948" and ends with
        // "1.2".
        for (std::size_t i = 0; i < header.size() && words.size() < 4;) {
            const std::size_t end = header.find(' ', i);
            if (end == std::string_view::npos)
                break;
            if (end > i)
                words.push_back(header.substr(i, end - i));
            i = end + 1;
        }
        if (words.size() == 4)
            info->SetText(fnApplication, std::string(words[1]) + " " + text(320) + " " +
                                             std::string(words[2]) + "." + std::string(words[3]));
    }
    // 2. Serial numbers, transducer, filters, calibration time.
    if (InBlock(bSerialNo, 0, 4)) {
        const std::int32_t serial = Long(window, bSerialNo, 0);
        if (serial != 0)
            info->SetText(fnInstrumentSerial, std::to_string(serial));
    }
    const bool vibration = s.transducer == 1, direct = s.transducer == 2;
    if (s.transducer >= 0 && s.transducer <= 2)
        info->SetText(fnInput, text(3023 + static_cast<unsigned>(s.transducer)));
    // The serial numbers lie in two groups, chosen by the word at 170, with a place for each
    // transducer kind inside a group. With that word 1 and a vibration transducer the slot is 24 +
    // 4 = 28, so the number is read at 184 + 28 = 212.
    const std::uint32_t slot = (Word(window, bMeasPar, 170) == 1 ? 24 : 4) + (vibration ? 4
                                                                              : direct  ? 16
                                                                                        : 0);
    const std::int32_t transducerSerial = Long(window, bMeasPar, 184 + slot);
    if (transducerSerial != 0)
        info->SetText(138, std::to_string(transducerSerial));
    info->SetText(139, text(s.preWeighted ? 3027 : 3026));
    // Values other than 0 and 1 leave text 140 as it was.
    const std::int32_t highPass = Word(window, bMeasPar, 236);
    if (highPass == 0)
        info->SetText(140, Printf("%.1f Hz", 0.1));
    else if (highPass == 1)
        info->SetText(140, "5 Hz");
    const std::int32_t incidence = Word(window, bMeasPar, 2);
    if (vibration)
        info->SetText(fnSICorrection, "-");
    else if (incidence == 0 || incidence == 1)
        info->SetText(fnSICorrection, text(314 + static_cast<unsigned>(incidence)));
    const double calibrated = InstrumentSecondsToTime(Long(window, bCalibrationSetup, 50));
    if (calibrated > 0)
        info->SetTime(fnCalibrationTime, CZRTime(calibrated));
    // 3. Level offset and measuring range.
    const std::int32_t m = Word(window, bMeasPar, 0);
    const std::int32_t cal24 = Word(window, bCalibrationSetup, 24);
    const std::int32_t sensitivity = Word(window, bCalibrationSetup, 48);
    const std::int32_t calLevel = Word(window, bCalibrationSetup, 54);
    // The calibration words are in hundredths of a dB. With m = 6, cal24 = 0 and sensitivity =
    // -2600 the offset is 6000 + 2600 + 3398 = 11998, the upper limit (11998 - 301) * 0.01 =
    // 116.97 and the lower limit 120 below it, -3.03.
    if (s.transducer == 0) {
        m_dLevelOffset = 1000.0 * m - cal24 - sensitivity + 3398;
        s.upper = (m_dLevelOffset - 301) * 0.01;
        s.lower = s.upper - 120;
        info->SetText(fnCalibrationLevel, HundredthsToLevelText(calLevel));
        info->SetText(fnSensitivity, HundredthsToLevelText(sensitivity));
        info->SetText(fnRange, Printf("%4.1f dB", s.upper));
    } else if (vibration || direct) {
        m_dLevelOffset = 1000.0 * m - cal24 - sensitivity - 8602;
        const double u = 20 * std::log10(20.0) + (m_dLevelOffset - 301) * 0.01;
        // A level in hundredths of a dB becomes a linear value through 10^(code / 2000), which is
        // the factor 0.0005. A calibration level of 12000 gives 10^6 * 1e-6 = 1, shown in m/s² or
        // V; a sensitivity of -4000 gives 10^-2 = 0.01.
        const double a = std::pow(10.0, calLevel * 0.0005) * 1e-6;
        const double b = static_cast<float>(std::pow(10.0, sensitivity * 0.0005));
        const double full =
            vibration ? static_cast<float>(std::pow(10.0, u * 0.05)) : std::pow(10.0, u * 0.05);
        if (vibration) {
            info->SetText(fnCalibrationLevel,
                          Engineering(a, 3) + "m/s\u00B2 (" + Engineering(a * kToG, 3) + "g)");
            info->SetText(fnSensitivity,
                          Engineering(b, 3) + "V/m/s\u00B2 (" + Engineering(b * kToG, 3) + "V/g)");
            info->SetText(fnRange, Engineering(full, 4) + "m/s\u00B2 (" + Engineering(full * kToG, 4) + "g)");
        } else {
            info->SetText(fnCalibrationLevel, Engineering(a, 3) + "V");
            info->SetText(fnSensitivity, Engineering(b, 3) + "V/V");
            info->SetText(fnRange, Engineering(full, 4) + "V");
        }
        s.lower = u;
        s.upper = u + 120;
    }
    // 4. The rest of the set-up texts.
    info->SetText(141, text(s.triggered ? 3035 : 3034));
    info->SetText(142, text(s.exponential ? 3036 : 3037));
    info->SetText(146, s.single ? std::string("-") : std::to_string(records));
    info->SetText(147, text(s.transient ? 3044 : 3043));
    info->SetText(149, text(Word(window, bMeasPar, 244) == 0 ? 199 : 198));
    info->SetText(150, s.transient ? std::string("1") : std::to_string(s.spectraPerTrigger));
    return true;
}

// Reads the settings that decide how the rest of the file is understood. The window must be the
// one last parsed, since both the set-up block and the FFT block are read. False means a zoom out
// of range; a field outside its block throws.
bool CConvertQM4948::ReadSetup(Setup& s, std::string_view window)
{
    s.z = Word(window, bMeasPar, 288);
    // The limit of 30 keeps 1 << z a positive 32-bit number.
    if (s.z < 0 || s.z > 30)
        return false; // no line spacing for this zoom
    s.zoom = 1 << s.z;
    s.N = s.z + 5;
    s.triggered = Word(window, bMeasPar, 228) == 1;
    s.transient = Word(window, bMeasPar, 4) == 1;
    s.transducer = Word(window, bMeasPar, 230);
    s.preWeighted = Word(window, bMeasPar, 234) == 1;
    s.M = s.preWeighted ? 2 : 6;
    s.averaging = Word(window, bMeasPar, 246);
    s.exponential = s.averaging == 0;
    // The two ways of averaging keep their logging switch and set number at different places of
    // the block, so the averaging word has to be read before them.
    const std::int32_t loggingSwitch = Word(window, bMeasPar, s.exponential ? 252 : 270);
    s.setNumber = Long(window, bMeasPar, s.exponential ? 258 : 276);
    s.logSpan = Long(window, bMeasPar, 262);
    s.spectraPerTrigger = Word(window, bMeasPar, 325);
    // k is the number of bytes that push the centre frequency back: it lies at 491 for k = 0 and
    // at 503 for k = 12. A negative k is refused before the cast to unsigned would turn it into a
    // huge offset.
    const std::int32_t k = Word(window, bMeasPar, 489);
    if (k < 0)
        throw ConvertFormatError();
    s.centre = [&] {
        // Checked by hand because Word and Long cover only values of two and four bytes, and this
        // one is a double of eight.
        if (!InBlock(bMeasPar, 491 + static_cast<std::uint32_t>(k), 8))
            throw ConvertFormatError();
        return GetDouble(window, BlockOffset(bMeasPar) + 491 + static_cast<std::uint32_t>(k));
    }();
    s.df = 46.875 / s.zoom;
    s.f0 = s.centre - 214 * s.df;
    m_nWindowKind = s.triggered && s.transient ? 0 : 1;
    s.firstK = FftLong(window, 0);
    s.recordLength = FftLong(window, 20);
    s.start = FftLong(window, 10);
    // A triggered measurement counts as single whatever its logging switch says, so the logged
    // part of ConvertFftFile never meets a triggered one.
    s.single = s.triggered || loggingSwitch == 0;
    // The number of spectra averaged: those recorded when triggered, the set number when logged,
    // and the smaller of both for a free single spectrum. A measurement stopped at 60 of 100 thus
    // counts 60.
    s.n = s.triggered ? s.firstK : s.setNumber;
    if (s.single && !s.triggered)
        s.n = std::min(s.setNumber, s.firstK);
    return true;
}

// Gives the header texts and the range without making a document. ParseFftBlocks must have
// accepted the same window before. On false, lower and upper are left untouched.
bool CConvertQM4948::ReadFftHeader(std::string_view window, CMeasurementInfo* info, std::int32_t records,
                                   bool single, double& lower, double& upper)
{
    if (!info)
        return false;
    try {
        Setup s;
        if (!ReadSetup(s, window))
            return false;
        // The caller's view replaces the one derived from the file; ReadHeader uses it for text
        // 146, a dash or the number of records.
        s.single = single;
        if (!ReadHeader(s, window, info, records))
            return false;
        lower = s.lower;
        upper = s.upper;
        return true;
    } catch (const ConvertFormatError&) {
        return false;
    }
}

CParamDesc* CConvertQM4948::AddFunctionTotal(CParamDesc* source, CParamDesc* second, CFunction& function,
                                             CInstrumentData* data, CInstrumentData* target,
                                             const CMarkerList* ranges)
{
    return CConvertQM4942::AddTotalFromHistory(source, second, function, data, target, ranges);
}

// Reads and counts the records, takes the set-up from the first one, and then builds either one
// total document or the profile with its companion. Null is returned for a file that does not
// open, lacks one of the required blocks, has too low a block version or has a zoom out of range.
// The set-up blocks must be read before the loop over the records, because each parse replaces the
// block offsets.
CInstrumentDoc* CConvertQM4948::ConvertFftFile(CZRViewCollection* collection, CMeasurementInfo* info,
                                               const std::string& path, const std::string& name)
{
    // 1. The file, read once.
    std::unique_ptr<std::FILE, FileCloser> file(OpenFileToConvert(path));
    if (!file)
        return nullptr;
    if (!collection || !info)
        return nullptr;
    // The windows further down are views into this string, so it must stay unchanged and alive
    // until the last record is read.
    std::string bytes;
    {
        // Room for the whole file at once, so that the reads below move nothing.
        struct stat st {};
        if (fstat(fileno(file.get()), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            bytes.reserve(static_cast<std::size_t>(st.st_size));
        char chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
            bytes.append(chunk, got);
    }
    file.reset();
    const std::string_view all(bytes);
    // A position at or past the end gives an empty window, which ends the loops over the records.
    // Near the end of the file the window is simply shorter.
    auto windowAt = [&](std::uint64_t position) {
        return position >= all.size() ? std::string_view()
                                      : all.substr(static_cast<std::size_t>(position), kWindow);
    };

    // 2. The first record and its set-up blocks.
    std::string_view window = windowAt(0);
    if (!ParseFftBlocks(window, static_cast<std::uint32_t>(window.size())))
        return nullptr;
    for (Block b : {bCalibrationSetup, bGpsData, bSerialNo, bMeasPar})
        if (!HasBlock(b))
            return nullptr;
    if (GetMeasParVersion() < 4 || m_nFftVersion < 2)
        return nullptr;

    // 3. Count the records and the pauses between them.
    std::int32_t records = 0, pauses = 0;
    {
        // The long at 16 is a running total of pause time, so each rise marks one pause before
        // that record. Totals of 0, 0, 1500, 1500 and 4000 are five records with two pauses and
        // give C = 7 elements.
        std::int32_t lastPause = 0;
        std::uint64_t position = 0;
        std::string_view w = window;
        for (;;) {
            if (m_nFftOffset == 0)
                break;
            const std::int32_t pause = FftLong(w, 16);
            if (pause > lastPause) {
                lastPause = pause;
                ++pauses;
            }
            ++records;
            // m_nFftOffset counts from the start of the current window, so adding it and the tail
            // leads from one record to the next. It must be taken before the next parse clears it.
            position += m_nFftOffset + kRecordTail;
            w = windowAt(position);
            if (w.empty() || !ParseFftBlocks(w, static_cast<std::uint32_t>(w.size())))
                break;
        }
    }
    const std::int64_t counted = static_cast<std::int64_t>(records) + pauses;
    const auto C = static_cast<std::int32_t>(std::min<std::int64_t>(counted, INT32_MAX));

    // 4. The set-up of the first record.
    window = windowAt(0);
    // The count left the members describing the last window tried, perhaps a failed parse. The
    // first record is parsed again so that the set-up reads find its blocks.
    ParseFftBlocks(window, static_cast<std::uint32_t>(window.size()));
    Setup s;
    if (!ReadSetup(s, window))
        return nullptr; // no line spacing for this zoom

    // 5. Progress.
    std::unique_ptr<platform::Progress> progress;
    if (!s.single) {
        progress =
            platform::CurrentPrompts().BeginProgress(LoadResourceString(402) + " " + name + ":", false);
        if (progress) {
            progress->SetRange(0, C - 1);
            if (C > 1000)
                progress->SetPosition(C / 100);
        }
    }
    // 6. The first document.
    CInstrumentDoc* doc = s.single
                              ? static_cast<CInstrumentDoc*>(new CTotalDoc(15, collection, name))
                              : static_cast<CInstrumentDoc*>(new CProfileDoc(14, collection, name, 136, 136));
    doc->SetMeasurementInfo(info);
    collection->SetModifiedFlag(true);
    CInstrumentData* data = doc->GetInstrumentData();
    // The block is known to exist, yet it may hold fewer than the 42 bytes needed; then no
    // position text is made and the conversion goes on.
    if (HasBlock(bGpsData) && InBlock(bGpsData, 0, 42))
        FormatGpsText(info, window, BlockOffset(bGpsData));
    // 7. The header.
    if (!ReadHeader(s, window, info, records)) {
        delete doc;
        return nullptr;
    }
    // 8. Set-up totals.
    auto number = [](CInstrumentData* d, std::int32_t id, double value) {
        d->AddTotalNumber(CParamDef(id), std::make_unique<CNumber>(value));
    };
    const std::int32_t spectraPerTrigger = s.transient ? 1 : s.spectraPerTrigger;
    auto setupTotals = [&](CInstrumentData* d, bool companion) {
        // values and kIds share their index, and slot 0 is only a filler so that the two order
        // tables can count from 1. Both tables hold the same fourteen indices: the third entry of
        // kFirst, 4, adds kLines under id 84 before the 0.0 of id 13.
        const double values[15] = {0,
                                   s.lower,
                                   s.upper,
                                   0.0,
                                   kLines,
                                   static_cast<double>(s.transducer),
                                   static_cast<double>(s.n),
                                   s.triggered ? 1.0 : 0.0,
                                   static_cast<double>(s.recordLength),
                                   s.f0,
                                   static_cast<double>(s.z),
                                   s.preWeighted ? 1.0 : 0.0,
                                   static_cast<double>(spectraPerTrigger),
                                   static_cast<double>(m_nWindowKind),
                                   static_cast<double>(s.averaging)};
        static constexpr std::int32_t kIds[15] = {0, 9, 10, 13, 84, 87, 88, 89, 90, 86, 85, 91, 92, 93, 94};
        // The companion in id order; the first document as its set-up is read.
        static constexpr int kCompanion[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
        static constexpr int kFirst[14] = {1, 2, 4, 3, 5, 7, 8, 12, 14, 10, 11, 9, 13, 6};
        for (int i : companion ? kCompanion : kFirst)
            number(d, kIds[i], values[i]);
    };
    const double startTime = InstrumentSecondsToTime(s.start);
    info->SetTime(fnStartTime, CZRTime(startTime));
    setupTotals(data, false);
    // 9. Texts of the analysis.
    static constexpr double kRecordMs[8] = {21.33, 42.67, 85.33, 170.7, 341.3, 682.7, 1365.3, 2730.7};
    static constexpr int kLengthDigits[8] = {4, 4, 4, 4, 4, 4, 5, 5};
    static constexpr int kSpanDigits[8] = {2, 2, 1, 2, 4, 3, 4, 5};
    info->SetText(134, Printf("%.3f Hz", s.centre));
    // ReadSetup admits steps up to 30 but the tables end at 7, so this test guards the three
    // lookups.
    if (s.z <= 7) {
        info->SetText(133, Engineering(kRecordMs[s.z] * 0.001, kLengthDigits[s.z]) + "s");
        info->SetText(fnBandwidth, Engineering(20000.0 / s.zoom, kSpanDigits[s.z]) + "Hz");
    } else {
        info->SetText(133, "s");
        info->SetText(fnBandwidth, "Hz");
    }
    info->SetText(135, Printf("%.3f Hz", s.df));
    // 10. and 11. Window and averages.
    info->SetText(137, LoadResourceString(m_nWindowKind == 0 ? 3013 : 3014));
    // Window kind 1 has a noise bandwidth of one and a half line spacings. The same factor returns
    // in overallOf as the 176 taken off.
    info->SetText(136, Printf("%.3f Hz", m_nWindowKind == 0 ? s.df : 1.5 * s.df));
    info->SetText(143, std::to_string(s.n));

    const std::int32_t w = m_nWindowKind == 1 ? 1 : 0;
    const bool vibration = s.transducer == 1;
    // The A-weighting of each line as a level code.
    std::vector<std::int32_t> aCodes;
    // Codes are logarithmic, so adding a line's code applies its weighting. Spectra that were
    // weighted before the analysis must not be weighted twice; the vector then stays empty and is
    // not indexed.
    if (!s.preWeighted) {
        aCodes.resize(kLines);
        for (std::int32_t i = 0; i < kLines; ++i) {
            double gain = 1.0;
            ApplyAWeighting(gain, i * s.df + s.f0, 1, true);
            aCodes[static_cast<std::size_t>(i)] = RatioToLevelCode(gain);
        }
    }
    const CParamDef spectrumDef(15, s.M, 1, s.N, -327, -327.0, s.f0);
    const CParamDef aSpectrumDef(15, 2, 1, s.N, -327, -327.0, s.f0);
    auto lineDef = [&](std::int32_t fw, std::int32_t i) {
        return CParamDef(15, fw, 1, s.N, i, -327.0, s.f0);
    };
    // The overall level is broadband: the start frequency belongs to FFT band kinds only.
    auto overallDef = [&](std::int32_t fw) { return CParamDef(15, fw, 1, 2, -327); };
    // The overall level of an energy sum of level codes; none for an empty sum.
    auto overallOf = [&](double sum, bool logSum) {
        if (vibration)
            return -326.0;
        if (!(sum > 0))
            return -327.0;
        const double code = logSum ? std::trunc(1000 * std::log10(sum) - 176.0 * w)
                                   : static_cast<double>(RatioToLevelCode(sum)) - 176.0 * w;
        return RawToLevel(static_cast<std::int32_t>(std::clamp(code, -1e9, 1e9)));
    };

    if (s.single) {
        // 13. to 15. One spectrum.
        data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(CZRTime(startTime)));
        number(data, 27, FftWord(window, 8) * 0.01);
        // The first pass stores the spectrum as recorded, the second an A-weighted copy of it. A
        // pre-weighted spectrum already is the A-weighted one, so the second pass is dropped.
        for (const bool aWeighted : {false, true}) {
            if (aWeighted && s.preWeighted)
                break;
            const std::int32_t fw = aWeighted ? 2 : s.M;
            CTotalSpecFunc spectrum;
            data->AddFunctionParam(aWeighted ? aSpectrumDef : spectrumDef, pkTotal, pskSpectrum, spectrum);
            double sum = 0;
            for (std::int32_t i = 0; i < kLines; ++i) {
                std::int64_t code = FftWord(window, kLinesAt + 2 * static_cast<std::uint32_t>(i));
                if (aWeighted)
                    code += aCodes[static_cast<std::size_t>(i)];
                data->AddTotalNumber(lineDef(fw, i),
                                     std::make_unique<CNumber>(RawToLevel(static_cast<std::int32_t>(code))));
                sum += LevelCodeToRatio(ClampCode(code));
            }
            const double overall = overallOf(sum, true);
            // -327.0 is what overallOf returns for an empty sum, and no overall total is added
            // then.
            if (overall != -327.0)
                data->AddTotalNumber(overallDef(fw), std::make_unique<CNumber>(overall));
        }
        // 16. Times.
        double T = FFTRecordLength(m_nWindowKind, s.zoom, s.n);
        double L = T;
        const std::int32_t K = s.firstK;
        if (s.triggered) {
            if (!s.transient) {
                if (s.spectraPerTrigger > 0 && K > 0) {
                    // A spectrum lasts its share of the record: the spectra over those per trigger, not
                    // rounded; the whole triggers counted are rounded down.
                    T = T / (static_cast<double>(K) / s.spectraPerTrigger);
                    // With 10 spectra per trigger, K = 40 gives T / 4 and the text "4". K = 45
                    // gives T / 4.5 and the text "5" with a remark, since the last trigger was not
                    // complete.
                    const std::int32_t q = K / s.spectraPerTrigger;
                    if (K % s.spectraPerTrigger == 0)
                        info->SetText(148, std::to_string(q));
                    else
                        info->SetText(148, std::to_string(q + 1) + " (" + LoadResourceString(3047) + "!)");
                }
            } else {
                L = K * T;
                info->SetText(148, std::to_string(K));
            }
        } else if (s.setNumber < K) {
            // More spectra were recorded than are averaged: with a set number of 100 and K = 250,
            // T is the length of 100 spectra while L covers the 250.
            L = FFTRecordLength(m_nWindowKind, s.zoom, K);
        }
        info->SetText(144, DurationText(T));
        info->SetText(151, DurationText(L));
        // The pause is stored in milliseconds. It counts in the duration total and in the end
        // time, but the elapsed time text holds L alone.
        const double pause = FftLong(window, 16) * 0.001;
        number(data, 28, pause + L);
        data->AddTotalDateTime(CParamDef(3), std::make_unique<CDateTime>(CZRTime(startTime + pause + L)));
        info->SetTimeSpan(fnElapsedTime, CZRTimeSpan(L));
        info->SetTime(fnEndTime, CZRTime(startTime) + CZRTimeSpan(pause + L + 0.5));
        return doc;
    }

    // 17. The histories of a logged file. Those of numbers start empty with room for C elements and
    // grow as the records are written (zeros for what no record writes).
    number(data, 12, C);
    CParamDesc::WrittenHistories grown;
    CParamDesc* overloads = data->AddParam(CParamDef(27), pkHistory, pskNumber);
    CParamDesc* stamps = data->AddParam(CParamDef(2), pkHistory, pskDateTime);
    CParamDesc* durations = data->AddParam(CParamDef(28), pkHistory, pskNumber);
    struct Weighting {
        std::int32_t fw;
        CParamDesc* overall = nullptr;
        std::vector<CParamDesc*> lines;
    };
    std::vector<Weighting> weightings;
    weightings.push_back({s.M, nullptr, {}});
    if (!s.preWeighted)
        weightings.push_back({2, nullptr, {}});
    for (Weighting& wt : weightings) {
        wt.overall = data->AddParam(overallDef(wt.fw), pkHistory, pskNumber);
        CPseudoSpecFunc spectrum;
        // fw = 2 alone does not tell the derived A-weighting, because a pre-weighted spectrum
        // carries 2 as well. Hence the second condition, here and in the places below.
        data->AddFunctionParam(wt.fw == 2 && !s.preWeighted ? aSpectrumDef : spectrumDef, pkHistory,
                               pskSpectrum, spectrum);
        for (std::int32_t i = 0; i < kLines; ++i)
            wt.lines.push_back(data->AddParam(lineDef(wt.fw, i), pkHistory, pskNumber));
        data->AddParam(lineDef(wt.fw, -200), pkHistory, pskNumber);
    }
    // 18. Markers.
    CMarkerMap& markerMap = data->GetMarkerMap();
    markerMap.LoadDefaults();
    CMarkerList* pauseList = markerMap.GetList(midPause);
    CMarkerList* overloadList = markerMap.GetList(midOverload);
    if (progress)
        progress->SetRange(0, C);
    // 19. Log factor and clock.
    double q = 1.0;
    // A log interval may span more spectra than one average holds: logSpan = 200 with n = 100
    // gives q = 2, and each record then stands for twice its averaging time. The test for 0 avoids
    // the division; linear averaging keeps q = 1.
    if (s.exponential && !s.triggered && s.n != 0)
        q = static_cast<double>(s.logSpan) / s.n;
    double t = startTime;
    const double T = FFTRecordLength(m_nWindowKind, s.zoom, s.n);
    const double L = T * q;
    // 20. The records.
    std::int32_t e = 0, lastPause = 0;
    double firstStamp = 0;
    std::uint64_t position = 0;
    std::string_view w2 = window;
    bool more = true;
    // Element e of each series is added to it in order (the lines a block of elements at a time), and
    // each series is set once more through the data at the end, which marks the data changed.
    std::vector<std::pair<CParamDesc*, CHistory<CNumber>*>> written;
    // A missing parameter, one with a function, or one whose data is no number history gives null;
    // put and flushLines pass over such a series.
    auto seriesOf = [&](CParamDesc* p) {
        auto* h = p && !p->GetFunction() ? dynamic_cast<CHistory<CNumber>*>(p->GetData()) : nullptr;
        written.emplace_back(p, h);
        return h;
    };
    CHistory<CNumber>* overloadSeries = seriesOf(overloads);
    CHistory<CNumber>* durationSeries = seriesOf(durations);
    std::vector<std::vector<CHistory<CNumber>*>> lineSeries;
    std::vector<CHistory<CNumber>*> overallSeries;
    for (Weighting& wt : weightings) {
        overallSeries.push_back(seriesOf(wt.overall));
        lineSeries.emplace_back();
        for (CParamDesc* line : wt.lines)
            lineSeries.back().push_back(seriesOf(line));
    }
    // Adds only when the series has exactly e elements. Element numbers therefore mean the same
    // moment in each series, and a second put for the same e changes nothing.
    auto put = [&](CHistory<CNumber>* h, double value) {
        if (h && h->GetSize() == e)
            h->Add(value);
    };
    auto stamp = [&](double time) {
        const CDateTime value{CZRTime(time)};
        if (data->SetHistoryDateTime(stamps, value, e) < 0)
            data->SetHistoryDateTime(stamps, value, -1);
    };
    // The line levels of up to kBlock elements are gathered line by line and then copied history by
    // history: writing element e of hundreds of histories for every record touches as many pages.
    constexpr std::int32_t kBlock = 64;
    const std::size_t lineCount = weightings.size() * static_cast<std::size_t>(kLines);
    // The block is laid out by line: element r of line i in weighting k lies at (k * kLines + i) *
    // kBlock + r. Each line's levels are thus contiguous and can be appended in one call.
    std::vector<double> block(lineCount * kBlock);
    std::int32_t blockStart = 0;
    // Appends the rows gathered since blockStart and starts a new block at e. A series that does
    // not end at blockStart is left alone, since its levels would land at the wrong elements.
    auto flushLines = [&] {
        const std::int32_t rows = e - blockStart;
        for (std::size_t k = 0; k < weightings.size(); ++k)
            for (std::size_t i = 0; i < lineSeries[k].size(); ++i) {
                CHistory<CNumber>* h = lineSeries[k][i];
                if (!h)
                    continue;
                const double* from = block.data() + (k * static_cast<std::size_t>(kLines) + i) * kBlock;
                if (h->GetSize() == blockStart)
                    h->Append(from, std::min(rows, C - blockStart));
            }
        blockStart = e;
    };
    // Element e's slot of the first line in the block; line j's slot lies j * kBlock further.
    auto lineSlot = [&] {
        if (e - blockStart >= kBlock)
            flushLines();
        return block.data() + (e - blockStart);
    };
    try {
        while (more && e < C) {
            if (progress)
                progress->SetPosition(e + 1);
            const std::int32_t pause = FftLong(w2, 16);
            // A rise of the pause total puts an element of its own in front of the record. From
            // 1500 to 4000 it lasts 2.5 s, holds -326.0 in place of levels and moves the clock on,
            // so the record after it starts at the right time.
            if (pause > lastPause) {
                const double g = (static_cast<double>(pause) - lastPause) * 0.001;
                lastPause = pause;
                stamp(t);
                if (e == 0)
                    firstStamp = t;
                put(durationSeries, g);
                put(overloadSeries, -326.0);
                for (std::size_t k = 0; k < weightings.size(); ++k)
                    put(overallSeries[k], -326.0);
                double* slot = lineSlot();
                for (std::size_t j = 0; j < lineCount; ++j)
                    slot[j * kBlock] = -326.0;
                if (pauseList)
                    pauseList->Insert(CRange(e, e, std::string(1, '\x01')));
                t += g;
                ++e;
                // The pause may have taken the last of the C elements, and the record must not go
                // beyond them.
                if (e >= C)
                    break;
            }
            stamp(t);
            if (e == 0)
                firstStamp = t;
            put(durationSeries, L);
            t += L;
            const double overload = FftWord(w2, 8) * 0.01;
            put(overloadSeries, overload);
            if (overload > 0 && overloadList)
                overloadList->Insert(CRange(e, e));
            // The accepted parse guarantees that these 2 * kLines bytes are there, so the loop can
            // index them without checks.
            const std::string_view lineBytes = w2.substr(m_nFftOffset + kLinesAt, 2 * kLines);
            double* slot = lineSlot();
            for (std::size_t k = 0; k < weightings.size(); ++k) {
                double* lineLevels = slot + k * static_cast<std::size_t>(kLines) * kBlock;
                double sum = 0;
                const bool aWeighted = weightings[k].fw == 2 && !s.preWeighted;
                for (std::int32_t i = 0; i < kLines; ++i) {
                    // Low byte first, then taken as signed: 0x10 0x27 is 10000 and 0x9C 0xFF is
                    // -100.
                    std::int64_t code = static_cast<std::int16_t>(
                        static_cast<std::uint8_t>(lineBytes[2 * static_cast<std::size_t>(i)]) |
                        (static_cast<std::uint8_t>(lineBytes[2 * static_cast<std::size_t>(i) + 1]) << 8));
                    if (aWeighted)
                        code += aCodes[static_cast<std::size_t>(i)];
                    lineLevels[static_cast<std::size_t>(i) * kBlock] =
                        RawToLevel(static_cast<std::int32_t>(code));
                    sum += LevelCodeToRatio(ClampCode(code));
                }
                put(overallSeries[k], overallOf(sum, false));
            }
            ++e;
            position += m_nFftOffset + kRecordTail;
            // Parsing the next window replaces the offsets, so the fields of the current record
            // must have been used by now.
            w2 = windowAt(position);
            more =
                !w2.empty() && ParseFftBlocks(w2, static_cast<std::uint32_t>(w2.size())) && m_nFftOffset != 0;
        }
    } catch (...) {
        // The finished rows are still only in the block; they are written before the exception
        // goes on. Element e itself is not among them, because e is raised last.
        flushLines();
        throw;
    }
    flushLines();
    // Has to follow the last flush: flushLines appends only to a series that ends at blockStart,
    // so filling up earlier would shut the remaining levels out.
    grown.Complete();
    for (const auto& [p, h] : written)
        if (h && h->GetSize() > 0)
            data->SetHistoryNumber(p, h->GetAt(0), 0);
    // 21. and 22. Times.
    info->SetText(144, DurationText(T));
    info->SetText(145, DurationText(L));
    if (e > 0) {
        // t has passed the last record by now, so t - firstStamp is the sum of pauses and
        // intervals. Five records with pauses of 1.5 s and 2.5 s give 5 * L + 4 s.
        data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(CZRTime(firstStamp)));
        info->SetTime(fnStartTime, CZRTime(firstStamp));
        info->SetTime(fnEndTime, CZRTime(t) + CZRTimeSpan(0.5));
        if (firstStamp < t)
            info->SetTimeSpan(fnElapsedTime, CZRTimeSpan(t - firstStamp));
    }
    // 23. The companion total document.
    auto* companion = new CTotalDoc(15, collection, name);
    companion->SetMeasurementInfo(info);
    CInstrumentData* target = companion->GetInstrumentData();
    setupTotals(target, true);
    if (e > 0)
        target->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(CZRTime(firstStamp)));
    CGetElapsedTime elapsed;
    AddFunctionTotal(durations, nullptr, elapsed, data, target, nullptr);
    COverloadAdd overloadAdd;
    AddFunctionTotal(overloads, durations, overloadAdd, data, target, nullptr);
    for (Weighting& wt : weightings) {
        if (!wt.lines.empty() && wt.lines.front()) {
            CTotalSpecFunc spectrum;
            target->AddFunctionParam(wt.fw == 2 && !s.preWeighted ? aSpectrumDef : spectrumDef, pkTotal,
                                     pskSpectrum, spectrum);
        }
        CDoseAddFunction dose(3);
        for (CParamDesc* line : wt.lines)
            AddFunctionTotal(line, durations, dose, data, target, nullptr);
        AddFunctionTotal(wt.overall, durations, dose, data, target, nullptr);
    }
    return doc;
}

namespace {

// Adapts the converter to the registry's plain function. The capitals setting has to be made
// before the conversion starts. reported is set only when no document came back and the converter
// has already shown its message, so that the caller can tell this from a silent failure.
CInstrumentDoc* ConvertFft(ConvertRequest& request)
{
    CConvertQM4948 converter;
    converter.SetNamesInCapitals(request.namesInCapitals);
    CInstrumentDoc* doc = converter.ConvertFftFile(request.collection, request.info, request.path, request.name);
    if (!doc && converter.InUseShown())
        request.reported = true;
    return doc;
}

// A namespace-scope object whose constructor runs during static initialization; no other code here
// calls ConvertFft.
const RegisterConverter kRegistered(".FFT", &ConvertFft);

} // namespace
