#include "surface/intensity_spectrum.h"

#include "app/utilities.h"

IMPLEMENT_ARCHIVE_DYNAMIC(CIntensitySpectrum, CSpectrum)

double CIntensitySpectrum::GetTotal(std::int32_t weighting, std::uint32_t& codes) const
{
    if (weighting == kLinear) {
        codes = m_nTotalCodesLinear;
        return m_dTotalLinear;
    }
    if (weighting == kAWeighted) {
        codes = m_nTotalCodesA;
        return m_dTotalA;
    }
    codes = 0;
    return -326.0;
}

bool CIntensitySpectrum::ConvertTo(std::int32_t weighting)
{
    if (weighting == m_nWeighting || weighting == 1)
        return true;
    if (m_nScale == 1)
        return false;
    double sign = 0.0;
    if (m_nWeighting == kLinear && weighting == kAWeighted)
        sign = 1.0;
    else if (m_nWeighting == kAWeighted && weighting == kLinear)
        sign = -1.0;
    else
        return false;
    for (std::int32_t i = 0; i < GetSize(); ++i) {
        const double value = GetAt(i);
        if (value != -327.0)
            SetAt(i, value + sign * GetBandAWeighting(GetFirstBand() + i, GetType()));
    }
    m_nWeighting = weighting;
    return true;
}

std::uint32_t CIntensitySpectrum::GetBandCodes(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_bandCodes.size())
        return 0;
    return m_bandCodes[static_cast<std::size_t>(index)];
}

std::int32_t SpectrumTypeFromCode(std::int32_t code)
{
    static constexpr std::int32_t kTable[][2] = {
        {47, 1},  {48, 2},  {49, 4},  {50, 5},  {51, 6},   {52, 7},   {54, 8},
        {53, 12}, {55, 13}, {71, 15}, {68, 16}, {69, 17},  {70, 18},  {63, 19},
        {64, 22}, {65, 26}, {66, 29}, {67, 30}, {73, 103}, {74, 104}, {75, 105},
    };
    for (const auto& entry : kTable)
        if (entry[0] == code)
            return entry[1];
    return CIntensitySpectrum::kNoSpectrumType;
}

std::string StatusCodesToText(std::uint32_t codes, std::int32_t width)
{
    if (codes == 0)
        return std::string(width >= 2 ? static_cast<std::size_t>(width) : 1u, ' ');
    static constexpr struct {
        std::uint32_t bits;
        char letter;
    } kLetters[] = {{0x1, 'x'},  {0x2, 'D'},   {0x4, 'R'},   {0x8, 'E'},   {0x10, 'S'}, {0x20, '*'},
                    {0x40, '?'}, {0x180, 'X'}, {0x200, '^'}, {0x400, 'c'}, {0x800, 'H'}};
    std::string text;
    for (const auto& entry : kLetters)
        if (codes & entry.bits)
            text += entry.letter;
    if (width >= 1 && text.size() > static_cast<std::size_t>(width))
        text.resize(static_cast<std::size_t>(width));
    return text;
}
