// The identity of one quantity of a measurement: which quantity, with which weightings, in which band, at
// which percentile and, for FFT data, from which start frequency. It is the key under which measurement
// data file their series and totals and the pattern (with wildcards) with which they are looked up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/archive.h"

class CParamDef : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CParamDef)

public:
    // The object created by class name: (0, 0, 0, 2, -327, -327.0, -327.0).
    CParamDef();
    CParamDef(std::int32_t paramID, std::int32_t freqWeighting = 0, std::int32_t timeWeighting = 0,
              std::int32_t bandType = 2, std::int32_t band = -327, double percentile = -327.0,
              double fftStart = -327.0);
    // FFTStart becomes -327.0.
    CParamDef(std::int32_t paramID, double percentile, std::int32_t freqWeighting, std::int32_t timeWeighting,
              std::int32_t bandType, std::int32_t band);
    CParamDef(const CParamDef&) = default;
    CParamDef& operator=(const CParamDef&) = default;

    void Set(std::int32_t paramID, std::int32_t freqWeighting, std::int32_t timeWeighting,
             std::int32_t bandType, std::int32_t band, double percentile, double fftStart);
    void Set(std::int32_t paramID, std::int32_t freqWeighting, std::int32_t timeWeighting,
             std::int32_t bandType, std::int32_t band, double percentile);

    // The display name of the quantity (legends, tables, printouts, exports).
    std::string GetName() const;
    void BuildName(std::string& name) const;
    // The unit of the quantity; with brackets "[unit]" unless there is none.
    std::string GetUnitText(bool brackets) const;
    // The band suffix (" 1.0kHz", " 31.5Hz", " (cursor)", ...) of a band of this identity's FFT start.
    std::string GetBandText(std::int32_t bandType, std::int32_t band) const;

    // This identity against a pattern whose zero (or -327.0) fields, band 1327 and percentile 327.0 are
    // wildcards; a single band finds the whole spectrum (band -100), a percentile the distribution (-1.0).
    bool Matches(const CParamDef& pattern) const;
    bool operator==(const CParamDef& other) const;
    bool operator!=(const CParamDef& other) const { return !(*this == other); }
    // The legend order.
    bool SortsBefore(const CParamDef& other) const;
    // Ids 47, 48 and 63 to 67: the surface-mapping quantities.
    bool IsSurfaceMapParam() const;

    static bool IsFFTBandType(std::int32_t bandType) { return bandType >= 5 && bandType <= 12; }

    void Serialize(platform::Archive& ar) override;
    // Loads the identity form of stored parameters of the oldest layout (band as a frequency in Hz).
    void SerializeOldForm(platform::Archive& ar);

    std::int32_t ParamID;
    std::int32_t FreqWeighting;
    std::int32_t TimeWeighting;
    std::int32_t BandType;
    std::int32_t Band;
    double Percentile;
    double FFTStart;
};

// The letter of a frequency weighting (2 to 6: A, B, C, D, L) or time weighting (2 to 5: S, F, I, P).
std::string FreqWeightingLetter(std::int32_t weighting);
std::string TimeWeightingLetter(std::int32_t weighting);
