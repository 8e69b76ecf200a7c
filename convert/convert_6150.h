// The base of the converters of the analyser's block files (and of the hand-held meter's files, which
// hold the same kind of data in the other byte order): readers of the file's numbers, the walk over the
// block container, the module identification and the header fields common to all modules, the GPS
// text, level and time conversions, the conversion error message and the markers of attached sound
// files.
//
// The file's bytes come from outside. The walk records where each block's data begin and how many of
// its bytes the file holds; every reader checks its position against the bytes read and throws
// ConvertFormatError past them, and the header fields are read only inside their block.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "values/level_math.h"
#include "values/zr_time.h"

class CInstrumentData;
class CMarkerList;
class CMeasurementInfo;

// A read outside the file's bytes or outside the block it belongs to: the file is not of the format.
class ConvertFormatError : public std::runtime_error {
public:
    ConvertFormatError() : std::runtime_error("unexpected file format") {}
};

class CConvert6150 {
public:
    // The blocks whose data offsets the walk records, in member order.
    enum Block : int {
        bCalibrationSetup,
        bInitialCalibration,
        bSerialNo,
        bMeasPar,
        bGpsData,
        bOneSecAuxValues,
        bBroadParam,
        bBroadStat,
        bOctaveParam,
        bOctaveStat,
        bEob,
        bTotalMeasLogList,
        bTotalProfileSubSecLogList,
        bTotalProfileLogList,
        bPeriodicReportLogList,
        bProfileData,
        bSpare,
        kBlockCount
    };

    explicit CConvert6150(std::int32_t missingLimit);
    virtual ~CConvert6150() = default;

    // Readers at buffer + position in the file's byte order (little-endian here). A read that does not
    // lie inside the buffer throws ConvertFormatError.
    virtual std::uint8_t GetByte(std::string_view buffer, std::uint32_t position) const;
    virtual std::int32_t GetLongLE(std::string_view buffer, std::uint32_t position) const;
    virtual std::int32_t GetLong(std::string_view buffer, std::uint32_t position) const;
    virtual std::int16_t GetWord(std::string_view buffer, std::uint32_t position) const;
    virtual std::int16_t GetWordLE(std::string_view buffer, std::uint32_t position) const;
    virtual double GetDouble(std::string_view buffer, std::uint32_t position) const;
    virtual double GetFloat(std::string_view buffer, std::uint32_t position) const;

    // Walks the block container over the first length bytes of content. False when a block header has
    // no blank or no "{" within its window, its length field no line end, or its data would begin past
    // the bytes; offsets found before stay set.
    virtual bool ParseBlocks(std::string_view content, std::uint32_t length);
    // Builds the GPS text from the "CGPSData" block at position into header field 2.
    virtual void FormatGpsText(CMeasurementInfo* info, std::string_view buffer, std::uint32_t position);

    // The module that wrote the file and the header fields common to all modules; false with nothing
    // set when no module header is found. Call after ParseBlocks.
    bool ReadModuleId(std::string_view content, CMeasurementInfo* info, std::int32_t version,
                      std::int32_t* vibrationMode = nullptr);

    // Inline: converters call them once per logged value.
    double RawToLevel(std::int32_t raw) const
    {
        if (raw <= m_nMissingLimit)
            return -327.0;
        if (raw >= 32700)
            return -326.0;
        return raw * 0.01;
    }
    double RawToLevelOffset(std::int32_t raw, double offset) const
    {
        if (raw <= m_nMissingLimit)
            return -327.0;
        if (raw >= 32700)
            return -326.0;
        return (raw + offset) * 0.01;
    }
    double EnergySumToLevel(std::string_view buffer, std::uint32_t position, double offset) const;
    // Inline: converters call it once per band value of every set.
    double BandRawToLevel(std::int32_t raw, double reference, int bandIndex, bool thirdOctave,
                          double offset) const
    {
        const double level = RawToLevelOffset((raw & ~1) / 2, offset);
        if (level == -327.0)
            return level;
        // With the lowest bit clear the energy goes out and back at the same reference: the level's own
        // code comes back (the ratio is the code's within a unit of the last place, which the code's
        // rounding does not see), unless the code lies outside the table's range or the reference is no
        // ordinary number.
        if ((raw & 1) == 0 && reference >= 1e-200 && reference <= 1e200) {
            const std::int16_t code = LevelToCode(level);
            if (code >= LEVEL_CODE_MIN && code <= LEVEL_CODE_MAX)
                return code * 0.01;
        }
        return OddBandRawToLevel(raw, level, reference, bandIndex, thirdOctave);
    }
    // The rest of BandRawToLevel: the energy out and back at the reference (plus 0.001 with the lowest bit set).
    double OddBandRawToLevel(std::int32_t raw, double level, double reference, int bandIndex, bool thirdOctave) const;

    // Markers for the sound files recorded during the measurement, one range per file.
    void AttachSoundFileMarkers(CInstrumentData* data, const std::vector<std::string>& soundFiles,
                                CMarkerList* markers, std::int32_t attachedFileArgument);

    // Where the block's data begin (0 when the file has no such block) and how many of its bytes the
    // file holds.
    std::uint32_t BlockOffset(Block block) const { return m_blockOffsets[block]; }
    std::uint32_t BlockSize(Block block) const { return m_blockSizes[block]; }
    bool HasBlock(Block block) const { return m_blockOffsets[block] != 0; }
    // Whether width bytes at offset inside the block's data lie inside the block and the file.
    bool InBlock(Block block, std::uint32_t offset, std::uint32_t width) const;
    std::int32_t GetMeasParVersion() const { return m_nMeasParVersion; }
    bool HasLayout03() const { return m_bLayout03; }
    std::int32_t GetMissingLimit() const { return m_nMissingLimit; }

    // Opens a file of the conversion for reading (OpenToConvert); null on failure, after message 401
    // when another process holds the file. The caller closes the stream.
    std::FILE* OpenFileToConvert(const std::string& path);
    // Whether OpenFileToConvert has shown message 401 (the dispatcher then adds nothing of its own).
    bool InUseShown() const { return m_bInUseShown; }
    // Message 401 names the file in capitals (as the import that tested its kind does).
    void SetNamesInCapitals(bool on) { m_bNamesInCapitals = on; }

protected:
    std::int32_t m_nMeasParVersion = 0;
    std::array<std::uint32_t, kBlockCount> m_blockOffsets{};
    std::array<std::uint32_t, kBlockCount> m_blockSizes{};
    bool m_bLayout03 = false;
    std::int32_t m_nMissingLimit;
    bool m_bInUseShown = false;
    bool m_bNamesInCapitals = false;
};

// The decimal number at the start of a text (a block header's length field, a version token): blanks
// first allowed, then a sign; stops at the first other character; capped at the 32-bit maximum.
std::int64_t LeadingNumber(std::string_view text);
// Raw hundredths of a dB as "%5.1f dB".
std::string HundredthsToLevelText(std::int32_t raw);
// The instrument's clock (seconds since 1970 as its own wall clock reads) as seconds since 1970 that
// show the same wall clock in local time; 0.0 (unset) up to 100000.
double InstrumentSecondsToTime(std::int32_t seconds);
double TenthsToValue(std::int32_t raw);

// Opens a file to convert for reading; -1 on failure, with inUse set when another process holds the
// file: the open is refused as busy (EBUSY, ETXTBSY), or another open file holds an exclusive lock
// (flock) on it, as a writer that is still writing it does. The caller closes the descriptor.
int OpenToConvert(const std::string& path, bool* inUse);

// Message 401 (in use), else 407 (no logging data), else 400, a blank and the name without folder.
void ShowConvertError(const std::string& path, bool inUse, bool noLoggingData);
// The text ShowConvertError shows.
std::string ConvertErrorText(const std::string& path, bool inUse, bool noLoggingData);

// The start time in a sound file's name ("ZR" and YYYYMMDDhhmmss); unset when the name holds none.
CZRTime SoundFileStartTime(const std::string& path);
// Whether some file of the list starts inside the measurement.
bool AnySoundFileInData(CInstrumentData* data, const std::vector<std::string>& soundFiles);
