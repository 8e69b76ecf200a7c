// An intensity spectrum: band values with a weighting, a spectrum type, two overall values and status
// codes per band and per total. What the value model reads of it; the surface computations fill it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "values/spectrum.h"

class CIntensitySpectrum : public CSpectrum {
    DECLARE_ARCHIVE_DYNAMIC(CIntensitySpectrum)

public:
    // Weighting words: 6 linear, 2 A-weighted (1, as an argument, either).
    static constexpr std::int32_t kLinear = 6;
    static constexpr std::int32_t kAWeighted = 2;
    static constexpr std::int32_t kNoSpectrumType = 35;

    // Empty: band type 1, first band -1, spectrum type 35, both totals -326 with codes 0, no band codes.
    CIntensitySpectrum(std::int32_t scale = 0, std::int32_t weighting = kLinear)
        : CSpectrum(1, -1), m_nScale(scale), m_nWeighting(weighting)
    {
    }

    // Weighting 6 gives the linear total and its codes, 2 the A-weighted one; any other no value, codes 0.
    double GetTotal(std::int32_t weighting, std::uint32_t& codes) const;
    // Switches the band values between linear (6) and A-weighted (2); true at once for the current
    // weighting or 1. False, changing nothing, for linear quantities (scale 1) or another pair.
    bool ConvertTo(std::int32_t weighting);
    // The status codes of band position i (0 beyond the codes).
    std::uint32_t GetBandCodes(std::int32_t index) const;

    double m_dTotalA = -326.0;
    double m_dTotalLinear = -326.0;
    std::uint32_t m_nTotalCodesA = 0;
    std::uint32_t m_nTotalCodesLinear = 0;
    std::int32_t m_nScale = 0;
    std::int32_t m_nWeighting = kLinear;
    std::int32_t m_nSpectrumType = kNoSpectrumType;
    std::vector<std::uint32_t> m_bandCodes;
};

// The spectrum type a surface parameter id (read as a spectrum code character) names; 35 for others.
std::int32_t SpectrumTypeFromCode(std::int32_t code);
// The letters of the set status bits ("xDRES*?X^cH", 0x80 and 0x100 give one "X"); codes 0 give one
// blank, or `width` blanks when the width is 2 or more; a width of 1 or more cuts the text to it.
std::string StatusCodesToText(std::uint32_t codes, std::int32_t width);
