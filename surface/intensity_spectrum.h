// An intensity spectrum: band values with a weighting, a scale (dB levels or linear quantities), a
// spectrum type, two overall values and status codes per band and per total. The per-band limit
// tables of the surface results live here too.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "values/spectrum.h"

// The no-value mark of every surface quantity.
inline constexpr double kSurfaceNoValue = -326.0;
inline bool HasSurfaceValue(double value)
{
    return value != kSurfaceNoValue;
}

// Band index arithmetic on stored first-band numbers, which may be anything: limited to the 32-bit
// range instead of overflowing (no band lies out there).
inline std::int32_t BandPlus(std::int32_t first, std::int64_t offset)
{
    const std::int64_t band = std::int64_t(first) + offset;
    return band > INT32_MAX ? INT32_MAX : band < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(band);
}
inline std::int32_t BandMinus(std::int32_t band, std::int32_t first)
{
    return BandPlus(band, -std::int64_t(first));
}

// Status code bits (node status words, band codes and total codes share them).
namespace surface_codes {
inline constexpr std::uint32_t kExcludedBand = 0x1;
inline constexpr std::uint32_t kDynamicCapability = 0x2;
inline constexpr std::uint32_t kRepeatability = 0x4;
inline constexpr std::uint32_t kExtraneousNoise = 0x8;
inline constexpr std::uint32_t kFromJob = 0x10;
inline constexpr std::uint32_t kNoArea = 0x20;
inline constexpr std::uint32_t kNoData = 0x40;
inline constexpr std::uint32_t kExcluded = 0x80;
inline constexpr std::uint32_t kExcludedBelow = 0x100;
inline constexpr std::uint32_t kHighLevels = 0x800;
inline constexpr std::uint32_t kNegative = 0x1000;
inline constexpr std::uint32_t kNegativeFirst = 0x10000;
inline constexpr std::uint32_t kNegativeSecond = 0x20000;
} // namespace surface_codes

// A spectrum type: what a surface spectrum holds (1 intensity, 2 pressure, 4 power, ...; 35 none).
using TSpectrumType = std::int32_t;

class CIntensitySpectrum : public CSpectrum {
    DECLARE_ARCHIVE_SERIAL(CIntensitySpectrum)

public:
    static constexpr std::uint32_t kSchema = 2;
    // Weighting words: 6 linear, 2 A-weighted (1, as an argument, either).
    static constexpr std::int32_t kLinear = 6;
    static constexpr std::int32_t kAWeighted = 2;
    static constexpr TSpectrumType kNoSpectrumType = 35;
    // Scales: dB levels or linear quantities.
    static constexpr std::int32_t kLevels = 0;
    static constexpr std::int32_t kLinearScale = 1;

    // Empty: band type 1, first band -1, spectrum type 35, both totals no value with codes 0, no band codes.
    CIntensitySpectrum(std::int32_t scale = 0, std::int32_t weighting = kLinear)
        : CSpectrum(1, -1), m_nScale(scale), m_nWeighting(weighting)
    {
    }
    // A copy of the band part with the empty spectrum's other fields.
    explicit CIntensitySpectrum(const CSpectrum& spectrum) : CSpectrum(spectrum) {}
    CIntensitySpectrum(const CIntensitySpectrum& other) = default;
    // Copies everything; a source without band codes leaves the target's own.
    CIntensitySpectrum& operator=(const CIntensitySpectrum& other);
    // Copies only the band part (band type, first band, values).
    CIntensitySpectrum& operator=(const CSpectrum& other)
    {
        CSpectrum::operator=(other);
        return *this;
    }

    // Equal band layout, scale, weighting and spectrum type.
    bool HasSameLayout(const CIntensitySpectrum& other) const;
    // Weighting 6 gives the linear total and its codes, 2 the A-weighted one; any other no value, codes 0.
    double GetTotal(std::int32_t weighting, std::uint32_t& codes) const;
    // Switches the band values between linear (6) and A-weighted (2); true at once for the current
    // weighting or 1. False, changing nothing, for linear quantities (scale 1) or another pair.
    bool ConvertTo(std::int32_t weighting);
    // Converts band values and totals between dB levels (0) and linear quantities (1) against the
    // reference; false for the same scale or a reference out of range. A linear 0 becomes no value.
    bool SetScale(std::int32_t scale, double reference);
    // Adds (or subtracts) 10 lg x to every band value; false when x is not above 0.
    bool AddLevel(double x, bool add);
    // Band codes from the whole-number parts of the source's band values (replaced, or ORed in).
    void SetFlagsFromValues(const CSpectrum& source, bool replace);
    void ClearFlagBits(std::uint32_t bits);
    // Every band code with any of the `from` bits loses them and gains `to`.
    void MoveFlagBit(std::uint32_t from, std::uint32_t to);
    // Energetic addition of a linear source into a linear target (signs from bit 0x1000 when
    // signed); an empty target becomes a copy. False, nothing changed, for another layout.
    static bool Accumulate(CIntensitySpectrum& target, const CIntensitySpectrum& source, bool isSigned);
    // The band part of Accumulate for a source of the target's layout given by its band values, its
    // band codes (codeCount of them; 0 beyond) and its A-weighted total with codes.
    static void AddBands(CIntensitySpectrum& target, const double* values, const std::uint32_t* codes,
                         std::size_t codeCount, double totalA, std::uint32_t totalCodesA, bool isSigned);
    // The same with the source's negative bits given one byte a band (1: negative); null values
    // stand for a source with no value in any band.
    static void AddBands(CIntensitySpectrum& target, const double* values, const std::uint8_t* negative,
                         double totalA, std::uint32_t totalCodesA, bool isSigned);
    // The status codes of band position i (0 beyond the codes).
    std::uint32_t GetBandCodes(std::int32_t index) const;
    // Sizes the band codes to count (new codes 0).
    void SizeBandCodes(std::int32_t count);

    void Serialize(platform::Archive& ar) override;

    double m_dTotalA = kSurfaceNoValue;
    double m_dTotalLinear = kSurfaceNoValue;
    std::uint32_t m_nTotalCodesA = 0;
    std::uint32_t m_nTotalCodesLinear = 0;
    std::int32_t m_nScale = 0;
    std::int32_t m_nWeighting = kLinear;
    TSpectrumType m_nSpectrumType = kNoSpectrumType;
    std::vector<std::uint32_t> m_bandCodes;
};

// The spectrum type a surface parameter id names; 35 for others.
TSpectrumType SpectrumTypeFromCode(std::int32_t code);
// The letters of the set status bits ("xDRES*?X^cH", 0x80 and 0x100 give one "X"); codes 0 give one
// blank, or `width` blanks when the width is 2 or more; a width of 1 or more cuts the text to it.
std::string StatusCodesToText(std::uint32_t codes, std::int32_t width);
// The low 12 bits of a status code.
inline std::uint32_t StatusCodeBits(std::uint32_t codes)
{
    return codes & 0xFFF;
}

// Per-band limit tables (no value: -326).
double GetIso9614Limit(std::int32_t bandType, std::int32_t band, std::int32_t variant);
double GetIso140Limit(std::int32_t bandType, std::int32_t band);
double GetMidRangeLimit(std::int32_t bandType, std::int32_t band);
double GetConvergenceLimit(std::int32_t bandType, std::int32_t band);
bool IsOutsideEvaluationRange(std::int32_t bandType, std::int32_t band, std::int32_t lowBandsToo);
double GetReferenceCurveValue(std::int32_t bandType, std::int32_t band);
