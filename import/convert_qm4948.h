// The converter of the FFT module's files (".FFT"): records of 429 spectrum lines each with the
// analysis set-up. A single averaged spectrum becomes one total document; a logged file a profile with
// a history of spectra (pauses as entries of their own) and a companion total document whose totals
// are derived from the histories. Both carry the set-up as the FFT parameters the graphs read.
//
// Files come from outside: the file is read once, each record through a window of at most 16384 bytes
// of it; every value is read inside its block and a record whose spectrum the window does not hold
// ends the reading with the records before it kept. Zoom exponents without a line spacing are refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/convert_6150.h"

class CFunction;
class CInstrumentData;
class CInstrumentDoc;
class CMarkerList;
class CMeasurementInfo;
class CParamDesc;
class CZRViewCollection;

class CConvertQM4948 : public CConvert6150 {
public:
    static constexpr std::uint32_t kWindow = 16384;
    static constexpr std::int32_t kLines = 429;
    // The bytes of a record from its "FFT" data to the next record.
    static constexpr std::uint32_t kRecordTail = 888;

    CConvertQM4948();

    // Walks the blocks of one record's window (its first length bytes); false when a block header is damaged,
    // the window holds no whole spectrum block, or no "FFT" block ends the record.
    virtual bool ParseFftBlocks(std::string_view window, std::uint32_t length);
    // The first document made (the total document of a single spectrum, the profile of a logged
    // file), or null with message 401 shown for a file held elsewhere.
    virtual CInstrumentDoc* ConvertFftFile(CZRViewCollection* collection, CMeasurementInfo* info,
                                           const std::string& path, const std::string& name);
    // The header fields of the set-up in window (whose blocks ParseFftBlocks walked last): records is the
    // record count shown, single whether the file is one averaged spectrum; lower and upper receive the
    // measuring range. False when a set-up block is too short for a field read.
    bool ReadFftHeader(std::string_view window, CMeasurementInfo* info, std::int32_t records, bool single,
                       double& lower, double& upper);
    // Evaluates function over source (second source, ranges or null for the whole measurement) in data
    // and adds the number it gives as a total of target under the source's identity. Nothing for a null
    // source; null when no number results or target already holds that total.
    static CParamDesc* AddFunctionTotal(CParamDesc* source, CParamDesc* second, CFunction& function,
                                        CInstrumentData* data, CInstrumentData* target,
                                        const CMarkerList* ranges);

private:
    struct Setup;
    // The set-up of the window's first record; false for a zoom without a line spacing.
    bool ReadSetup(Setup& s, std::string_view window);
    bool ReadHeader(Setup& s, std::string_view window, CMeasurementInfo* info, std::int32_t records);
    std::int16_t Word(std::string_view window, Block block, std::uint32_t offset) const;
    std::int32_t Long(std::string_view window, Block block, std::uint32_t offset) const;
    std::int32_t FftLong(std::string_view window, std::uint32_t offset) const;
    std::int16_t FftWord(std::string_view window, std::uint32_t offset) const;

    std::uint32_t m_nFftOffset = 0;
    std::int32_t m_nFftVersion = 0;
    std::int32_t m_nWindowKind = 1;
    double m_dLevelOffset = 0;
};
