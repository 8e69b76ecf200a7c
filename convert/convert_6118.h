// The 6118 meter's result files (".M32" to ".M36"): a header line naming the module, then a directory
// of named blocks in the meter's byte order (big-endian). Levels are tenths of a dB above a range base.
//
// The bytes come from outside: the directory keeps every block but the logged records inside the
// first 16,384 bytes, every field is read inside its block (ConvertFormatError otherwise), and the
// logged records are counted from the file's length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert_6150.h"

class CInstrumentData;
class CInstrumentDoc;
class CMeasurementInfo;
class CParamDef;
class CZRViewCollection;

class CConvert6118 : public CConvert6150 {
public:
    enum Block6118 : int {
        cSetup,
        cInitial,
        SerialNo,
        mSetup,
        GPS,
        LogSetup,
        mBasic,
        mOverAll,
        mDect1,
        mDect2,
        mDect2Peak,
        mLog,
        mBBStat,
        mSpectrum,
        kBlocks
    };
    static constexpr std::size_t kContentBytes = 16384;
    static constexpr std::size_t kHeaderBytes = 500;

    CConvert6118();

    std::int32_t GetLong(std::string_view buffer, std::uint32_t position) const override;
    std::int16_t GetWord(std::string_view buffer, std::uint32_t position) const override;
    double GetFloat(std::string_view buffer, std::uint32_t position) const override;
    void FormatGpsText(CMeasurementInfo* info, std::string_view buffer, std::uint32_t position) override;

    // Takes the file's bytes (tests and fuzzing hand them over directly).
    void SetFile(std::string bytes);
    // Reads the whole file; false when it cannot be read, with inUse set when another process holds it
    // (see OpenToConvert).
    bool LoadFile(const std::string& path, bool* inUse = nullptr);
    // Fills the block offsets from the first length bytes of the content; false when the directory is
    // malformed.
    virtual bool ReadBlockNames(std::uint32_t length);

    // One file converted into a new document of the collection: the file is read from path (message 401
    // when another process holds it); null when it cannot be read or converted.
    virtual CInstrumentDoc* ConvertQM4834(CZRViewCollection* collection, CMeasurementInfo* info,
                                          const std::string& path, const std::string& name);
    virtual CInstrumentDoc* ConvertQM4833(CZRViewCollection* collection, CMeasurementInfo* info,
                                          const std::string& path, const std::string& name);
    virtual CInstrumentDoc* ConvertQM4832(CZRViewCollection* collection, CMeasurementInfo* info,
                                          const std::string& path, const std::string& name);

    // The same conversions of the bytes already taken (SetFile or LoadFile).
    CInstrumentDoc* ConvertLoadedQM4832(CZRViewCollection* collection, CMeasurementInfo* info,
                                        const std::string& name);
    CInstrumentDoc* ConvertLoadedQM4833(CZRViewCollection* collection, CMeasurementInfo* info,
                                        const std::string& name);
    CInstrumentDoc* ConvertLoadedQM4834(CZRViewCollection* collection, CMeasurementInfo* info,
                                        const std::string& name);

    // The level distribution block whose data begin at offset; false (nothing added) when its class
    // range or its counts do not lie inside the block.
    bool ReadStatisticBlock(CInstrumentData* data, const CParamDef& def, std::uint32_t offset,
                            double interval);

    std::uint32_t Offset6118(Block6118 block) const { return m_offsets[block]; }
    bool Has(Block6118 block) const { return m_offsets[block] != 0; }
    double RangeBase() const { return m_rangeBase; }

    // A level decoded: the value and whether it is to be stored.
    struct Level {
        double value;
        bool store;
    };
    static Level TenthsToLevel(std::int32_t raw, double offset);
    static std::string FormatTenthsLevel(std::int32_t raw);
    static std::string WeightingText(int byte);
    static int WeightingCode(int byte);
    static std::string TimeWeightingText(int byte);
    static int TimeWeightingCode(int byte);
    static std::string FrequencyRangeText(int low, int high);
    static std::string DwellTimeText(int mode, std::uint32_t time, int step);
    // Day, month, year (big-endian) and hour, minute, second; unset for a year up to 1970 or a day or
    // month of 0 or above 127, every other date as the calendar normalises it.
    static CZRTime DecodePackedDateTime(std::string_view date, std::string_view time);

private:
    // The bytes of buffer from offset: those of the block found there when buffer holds the file,
    // else all that follow.
    std::string_view BlockAt(std::string_view buffer, std::uint32_t offset) const;
    // Readers inside a block's bytes.
    std::uint8_t Byte(Block6118 block, std::uint32_t at) const;
    std::int16_t Word(Block6118 block, std::uint32_t at) const;
    std::uint32_t Long(Block6118 block, std::uint32_t at) const;
    double Float(Block6118 block, std::uint32_t at) const;
    CZRTime PackedTime(Block6118 block, std::uint32_t at) const;
    void Need(Block6118 block, std::uint32_t at, std::uint32_t width) const;

    // The common steps: blocks found and the required ones present.
    bool Prepare();
    // Reads path into the content; false (after message 401 when the file is held elsewhere) when it
    // cannot be read.
    bool LoadToConvert(const std::string& path);
    // The header fields and the shared totals, with the timing of the given block.
    void FillHeader(CMeasurementInfo* info, CInstrumentData& data, Block6118 timing, bool qm4832);
    void AddDetector2(CInstrumentData& data);
    int DetectorBand(int bandType) const;

    std::string m_file;
    std::string_view m_content;
    std::string_view m_header;
    std::array<std::uint32_t, kBlocks> m_offsets{};
    std::array<std::uint32_t, kBlocks> m_sizes{};
    std::uint8_t m_overAllVersion = 0;
    int m_rangeIndex = 0;
    double m_rangeBase = 0.0;
    double m_rangeTop = 0.0;
    double m_detector2Base = 0.0;
    double m_peakBase = 0.0;
    double m_spectrumOffset = 0.0;
    int m_bandType = 2;
    std::uint32_t m_elapsedCount = 0;
    std::uint32_t m_overloadCount = 0;
    CZRTime m_start;
};
