/*
 * Does the arithmetic on band spectra that hold either dB levels or linear quantities, together
 * with their status codes and totals. Bands without a value carry a mark that the conversions and
 * sums step over. Sums work on linear magnitudes and keep the sign as a bit of the band code, so
 * values and codes have to be read and changed together, and a spectrum in levels goes through
 * SetScale before it is summed. The free functions at the end turn parameter ids, status bits and
 * band numbers into spectrum types, letters and limits.
 */
#include "surface/intensity_spectrum.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/utilities.h"

IMPLEMENT_ARCHIVE_SERIAL(CIntensitySpectrum, CSpectrum,
                         platform::kVersionableSchema | CIntensitySpectrum::kSchema)

using namespace surface_codes;

CIntensitySpectrum& CIntensitySpectrum::operator=(const CIntensitySpectrum& other)
{
    if (this == &other)
        return *this;
    CSpectrum::operator=(other);
    m_nScale = other.m_nScale;
    m_nWeighting = other.m_nWeighting;
    m_nSpectrumType = other.m_nSpectrumType;
    m_dTotalA = other.m_dTotalA;
    m_dTotalLinear = other.m_dTotalLinear;
    m_nTotalCodesA = other.m_nTotalCodesA;
    m_nTotalCodesLinear = other.m_nTotalCodesLinear;
    // After this assignment the codes may still be those of the target's former content, so a
    // caller that needs an exact copy assigns m_bandCodes itself, as Accumulate does.
    if (!other.m_bandCodes.empty())
        m_bandCodes = other.m_bandCodes;
    return *this;
}

// Totals and band codes take no part in the comparison. Because the scale does, levels are never
// summed into linear quantities by Accumulate.
bool CIntensitySpectrum::HasSameLayout(const CIntensitySpectrum& other) const
{
    return HasSameBands(other) && m_nScale == other.m_nScale && m_nWeighting == other.m_nWeighting &&
           m_nSpectrumType == other.m_nSpectrumType;
}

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
    return kSurfaceNoValue;
}

bool CIntensitySpectrum::ConvertTo(std::int32_t weighting)
{
    // This test comes before the scale test, so a linear-scale spectrum still reports success when
    // nothing has to change.
    if (weighting == m_nWeighting || weighting == 1)
        return true;
    if (m_nScale == kLinearScale)
        return false;
    // The correction is in dB and is added on the way to A-weighting and subtracted on the way
    // back: with a correction of -19.1 dB, a linear 70 dB becomes 50.9 dB and returns to 70 dB.
    // The two totals are left alone, since the object holds one for each weighting.
    double sign = 0.0;
    if (m_nWeighting == kLinear && weighting == kAWeighted)
        sign = 1.0;
    else if (m_nWeighting == kAWeighted && weighting == kLinear)
        sign = -1.0;
    else
        return false;
    for (std::int32_t i = 0; i < GetSize(); ++i) {
        const double value = GetAt(i);
        if (HasSurfaceValue(value))
            SetAt(i, value + sign * GetBandAWeighting(BandPlus(GetFirstBand(), i), GetType()));
    }
    m_nWeighting = weighting;
    return true;
}

bool CIntensitySpectrum::SetScale(std::int32_t scale, double reference)
{
    // A reference of 0 is accepted towards linear, where it is only multiplied, but not towards
    // levels, where it is the divisor. A NaN reference fails both tests.
    const bool toLinear = m_nScale == kLevels && scale == kLinearScale && reference >= 0.0;
    const bool toLevels = m_nScale == kLinearScale && scale == kLevels && reference > 0.0;
    if (!toLinear && !toLevels)
        return false;
    // A spectrum without codes gets one zero code a band, so that the sign bit has a place once
    // the values are summed.
    if (m_bandCodes.empty())
        m_bandCodes.assign(static_cast<std::size_t>(GetSize()), 0u);
    // With reference 1e-12 a level of 60 becomes 1e-6, and 1e-6 gives 60 again. The mark passes
    // through unchanged in both directions; converted like a level it would turn into an ordinary
    // tiny number and be taken for a measurement.
    auto convert = [&](double value) {
        if (!HasSurfaceValue(value))
            return value;
        if (toLinear)
            return reference * std::pow(10.0, value / 10.0);
        // Zero has no logarithm and would give minus infinity.
        if (value == 0.0)
            return kSurfaceNoValue;
        return 10.0 * std::log10(std::fabs(value) / reference);
    };
    for (std::int32_t i = 0; i < GetSize(); ++i)
        GetValues()[i] = convert(GetAt(i));
    m_dTotalA = convert(m_dTotalA);
    m_dTotalLinear = convert(m_dTotalLinear);
    // The scale changes last, after bands and both totals have been converted, so the three stay
    // consistent.
    m_nScale = scale;
    return true;
}

bool CIntensitySpectrum::AddLevel(double x, bool add)
{
    // Written as a negated comparison so that NaN is refused too. A factor of 2 gives a step of
    // about 3.01 dB, and subtracting a factor of 100 gives -20 dB. The step suits band values held
    // as levels; the totals do not move.
    if (!(x > 0.0))
        return false;
    const double step = (add ? 10.0 : -10.0) * std::log10(x);
    for (std::int32_t i = 0; i < GetSize(); ++i)
        if (HasSurfaceValue(GetAt(i)))
            GetValues()[i] = GetAt(i) + step;
    return true;
}

namespace {

// Converting a double outside the target's range is undefined in C++, hence the range test, which
// NaN fails as well. Negative values go through the signed type, so -1 gives 0xFFFFFFFF.
std::uint32_t WholeNumber(double value)
{
    // Codes are whole numbers of bits; anything outside the 32-bit range gives 0.
    if (!(value >= -2147483648.0 && value < 4294967296.0))
        return 0;
    return value < 0 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(value))
                     : static_cast<std::uint32_t>(value);
}

} // namespace

void CIntensitySpectrum::SetFlagsFromValues(const CSpectrum& source, bool replace)
{
    const auto count = static_cast<std::size_t>(source.GetSize());
    if (replace || m_bandCodes.empty()) {
        // The list only grows here: with 27 codes and 21 source bands, codes 21 to 26 keep their
        // content. The ORing branch below sizes the list to exactly the source's band count
        // instead.
        if (m_bandCodes.size() < count)
            m_bandCodes.resize(count, 0u);
        for (std::size_t i = 0; i < count; ++i)
            m_bandCodes[i] = WholeNumber(source.GetAt(static_cast<std::int32_t>(i)));
        return;
    }
    m_bandCodes.resize(count, 0u);
    for (std::size_t i = 0; i < count; ++i)
        m_bandCodes[i] |= WholeNumber(source.GetAt(static_cast<std::int32_t>(i)));
}

void CIntensitySpectrum::ClearFlagBits(std::uint32_t bits)
{
    for (std::uint32_t& code : m_bandCodes)
        code &= ~bits;
}

void CIntensitySpectrum::MoveFlagBit(std::uint32_t from, std::uint32_t to)
{
    // Equal masks have to stop here when they hold several bits: with both at 0x180, a code of
    // 0x80 would otherwise come out as 0x180.
    if (from == to)
        return;
    for (std::uint32_t& code : m_bandCodes)
        if (code & from)
            code = (code & ~from) | to;
}

bool CIntensitySpectrum::Accumulate(CIntensitySpectrum& target, const CIntensitySpectrum& source, bool isSigned)
{
    // A first band of -1 marks a target that has not received anything yet, as the default
    // constructor leaves it.
    if (target.GetFirstBand() == -1) {
        target = source;
        // Needed besides the assignment above, which keeps the target's old codes when the source
        // has none.
        target.m_bandCodes = source.m_bandCodes;
        return true;
    }
    if (!target.HasSameLayout(source))
        return false;
    AddBands(target, source.GetValues().GetData(), source.m_bandCodes.data(), source.m_bandCodes.size(),
             source.m_dTotalA, source.m_nTotalCodesA, isSigned);
    return true;
}

namespace {

// The band part of an accumulation; negativeBit(i) gives the negative bit of the source's band i
// (read only for signed sums).
template <class NegativeBit>
void AddBandsOf(CIntensitySpectrum& target, const double* values, NegativeBit negativeBit, double totalA,
                std::uint32_t totalCodesA, bool isSigned)
{
    const auto size = static_cast<std::size_t>(target.GetSize());
    // Every band needs a code, because the result's sign is stored there.
    if (target.m_bandCodes.size() < size)
        target.m_bandCodes.resize(size, 0u);
    double* a = target.GetValues().GetData();
    std::uint32_t* aCodes = target.m_bandCodes.data();
    const std::uint32_t signMask = isSigned ? kNegative : 0u;
    // The shift by 51 below moves bit 12 to bit 63, the sign bit of a double, so a different value
    // of kNegative would break the sums.
    static_assert(kNegative == 1u << 12);
    // Null values skip the bands but not the total further down.
    for (std::size_t i = 0; values && i < size; ++i) {
        const double b = values[i];
        if (!HasSurfaceValue(b))
            continue;
        const std::uint32_t bBit = isSigned ? (negativeBit(i) & kNegative) : 0u;
        // The first value to reach a band is taken over as magnitude and sign bit. Adding it to
        // the mark would give a wrong number.
        if (!HasSurfaceValue(a[i])) {
            a[i] = std::fabs(b);
            aCodes[i] = (aCodes[i] & ~kNegative) | bBit;
            continue;
        }
        // The signs are taken by flipping the sign bit (exactly what negating does), not by branches.
        const std::uint64_t aFlip = static_cast<std::uint64_t>(aCodes[i] & signMask) << 51;
        const std::uint64_t bFlip = static_cast<std::uint64_t>(bBit) << 51;
        // Worked example: 3 without the bit plus 5 with it is 3 - 5 = -2, stored as the value 2
        // with the negative bit set. Unsigned sums use zero flips, so the operands are added as
        // they stand.
        const double sum = std::bit_cast<double>(std::bit_cast<std::uint64_t>(a[i]) ^ aFlip) +
                           std::bit_cast<double>(std::bit_cast<std::uint64_t>(b) ^ bFlip);
        a[i] = std::fabs(sum);
        // Only bit 12 of the target's code is rewritten. Its other status bits stay, and those of
        // the source are not merged in.
        aCodes[i] = (aCodes[i] & ~kNegative) | (static_cast<std::uint32_t>(sum < 0) << 12);
    }
    // The A-weighted total is summed for spectrum type 9 alone; for other types, and for the
    // linear total, the target keeps what it had.
    if (target.m_nSpectrumType == 9 && HasSurfaceValue(totalA)) {
        double& t = target.m_dTotalA;
        std::uint32_t& tCodes = target.m_nTotalCodesA;
        const bool bNegative = isSigned && (totalCodesA & kNegative);
        if (HasSurfaceValue(t)) {
            const double sum = (isSigned && (tCodes & kNegative) ? -t : t) + (bNegative ? -totalA : totalA);
            t = std::fabs(sum);
            tCodes = sum < 0 ? (tCodes | kNegative) : (tCodes & ~kNegative);
        } else {
            t = std::fabs(totalA);
            tCodes = bNegative ? (tCodes | kNegative) : (tCodes & ~kNegative);
        }
    }
}

} // namespace

void CIntensitySpectrum::AddBands(CIntensitySpectrum& target, const double* values, const std::uint32_t* codes,
                                  std::size_t codeCount, double totalA, std::uint32_t totalCodesA, bool isSigned)
{
    // Codes may be fewer than bands; a band without one counts as positive.
    AddBandsOf(target, values, [&](std::size_t i) { return i < codeCount ? codes[i] : 0u; }, totalA, totalCodesA,
               isSigned);
}

void CIntensitySpectrum::AddBands(CIntensitySpectrum& target, const double* values, const std::uint8_t* negative,
                                  double totalA, std::uint32_t totalCodesA, bool isSigned)
{
    // Bit 0 of the byte moves to the place of kNegative. The array is read only in signed sums and
    // only at bands that have a value, but must then reach up to the target's last band.
    AddBandsOf(target, values, [&](std::size_t i) { return static_cast<std::uint32_t>(negative[i] & 1u) << 12; },
               totalA, totalCodesA, isSigned);
}

std::uint32_t CIntensitySpectrum::GetBandCodes(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_bandCodes.size())
        return 0;
    return m_bandCodes[static_cast<std::size_t>(index)];
}

void CIntensitySpectrum::SizeBandCodes(std::int32_t count)
{
    m_bandCodes.resize(static_cast<std::size_t>(count < 0 ? 0 : count), 0u);
}

void CIntensitySpectrum::Serialize(platform::Archive& ar)
{
    CSpectrum::Serialize(ar);
    if (ar.IsStoring()) {
        // The leading 2 selects the layout on reading, so the fields have to be read in exactly
        // this order. Scale, weighting and type are stored as 16-bit words.
        ar << std::int32_t{2} << static_cast<std::uint16_t>(m_nScale) << static_cast<std::uint16_t>(m_nWeighting)
           << static_cast<std::uint16_t>(m_nSpectrumType) << m_dTotalA << m_dTotalLinear << m_nTotalCodesA
           << m_nTotalCodesLinear;
        ar.WriteCount(static_cast<std::uint32_t>(m_bandCodes.size()));
        for (std::uint32_t code : m_bandCodes)
            ar << code;
        return;
    }
    std::int32_t version = 0;
    std::uint16_t scale = 0, weighting = 0, type = 0;
    ar >> version >> scale >> weighting >> type >> m_dTotalA >> m_dTotalLinear;
    m_nScale = scale;
    m_nWeighting = weighting;
    m_nSpectrumType = type;
    m_bandCodes.clear();
    // Before version 2 the total codes and band codes were 16-bit words, so the bits 0x10000 and
    // 0x20000 cannot occur in such archives.
    if (version < 2) {
        std::uint16_t codesA = 0, codesLinear = 0;
        ar >> codesA >> codesLinear;
        m_nTotalCodesA = codesA;
        m_nTotalCodesLinear = codesLinear;
        const std::uint32_t count = ar.ReadCount();
        // The count comes from the archive, so it is checked with the size of one code before
        // memory is reserved for it.
        ar.CheckCount(count, 2);
        m_bandCodes.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint16_t code = 0;
            ar >> code;
            m_bandCodes.push_back(code);
        }
        return;
    }
    ar >> m_nTotalCodesA >> m_nTotalCodesLinear;
    const std::uint32_t count = ar.ReadCount();
    ar.CheckCount(count, 4);
    m_bandCodes.resize(count);
    for (std::uint32_t& code : m_bandCodes)
        ar >> code;
}

TSpectrumType SpectrumTypeFromCode(std::int32_t code)
{
    // Pairs of parameter id and spectrum type, for example 47 to 1 and 71 to 15. Id 61, the status
    // codes, is not listed and gives 35, which is why the UFF writer replaces it before asking for
    // a spectrum.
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
    // Letters follow the table's order: 0x181 gives "xX", and with width 1 just "x". Bits without
    // a letter, such as 0x1000, add nothing, so a code made only of those gives an empty text.
    std::string text;
    for (const auto& entry : kLetters)
        if (codes & entry.bits)
            text += entry.letter;
    if (width >= 1 && text.size() > static_cast<std::size_t>(width))
        text.resize(static_cast<std::size_t>(width));
    return text;
}

namespace {

// Both ends belong to the range. The octave and third-octave limits are separate because the two
// band types number their bands differently; other band types are never in range.
bool InRange(std::int32_t bandType, std::int32_t band, std::int32_t octaveLow, std::int32_t octaveHigh,
             std::int32_t thirdLow, std::int32_t thirdHigh)
{
    if (bandType == BAND_TYPE_OCTAVE)
        return band >= octaveLow && band <= octaveHigh;
    if (bandType == BAND_TYPE_THIRD_OCTAVE)
        return band >= thirdLow && band <= thirdHigh;
    return false;
}

} // namespace

double GetIso9614Limit(std::int32_t bandType, std::int32_t band, std::int32_t variant)
{
    if (variant == 1 && !InRange(bandType, band, 6, 12, 17, 38))
        return kSurfaceNoValue;
    if (variant == 2 && !InRange(bandType, band, 7, 12, 17, 38))
        return kSurfaceNoValue;
    // The steps are tested upwards, so each one covers what lies above the previous. The variants
    // differ between 315 and 630 Hz: at 400 Hz variant 1 gives 1.5 and variant 2 gives 2.0. The
    // comparison with 6300 is exact and relies on nominal band frequencies.
    const double f = GetBandFrequency(band, bandType);
    if (f <= 160.0)
        return 3.0;
    if (f <= (variant == 1 ? 315.0 : 630.0))
        return 2.0;
    if (f <= 5000.0)
        return 1.5;
    if (f == 6300.0)
        return 2.5;
    return kSurfaceNoValue;
}

double GetIso140Limit(std::int32_t bandType, std::int32_t band)
{
    return InRange(bandType, band, 6, 12, 17, 37) ? 1.0 : kSurfaceNoValue;
}

double GetMidRangeLimit(std::int32_t bandType, std::int32_t band)
{
    return InRange(bandType, band, 7, 11, 16, 35) ? 1.0 : kSurfaceNoValue;
}

double GetConvergenceLimit(std::int32_t bandType, std::int32_t band)
{
    // For example 500 Hz gives 1.0, 1000 Hz gives 0.8 and 8000 Hz gives 1.3; 80 Hz and below have
    // no limit.
    const double f = GetBandFrequency(band, bandType);
    if (f <= 80.0)
        return kSurfaceNoValue;
    if (f <= 160.0)
        return 1.5;
    if (f <= 630.0)
        return 1.0;
    if (f <= 5000.0)
        return 0.8;
    if (f <= 10000.0)
        return 1.3;
    return kSurfaceNoValue;
}

bool IsOutsideEvaluationRange(std::int32_t bandType, std::int32_t band, std::int32_t lowBandsToo)
{
    const double f = GetBandFrequency(band, bandType);
    // The low bands are matched by their exact nominal frequencies, and only when lowBandsToo is
    // 1.
    return f > 6300.0 || (lowBandsToo == 1 && (f == 31.5 || f == 40.0));
}

double GetReferenceCurveValue(std::int32_t bandType, std::int32_t band)
{
    const double f = GetBandFrequency(band, bandType);
    if (f <= 80.0)
        return kSurfaceNoValue;
    static constexpr std::int32_t kCurve[][2] = {{100, 33},  {125, 36}, {160, 39}, {200, 42},
                                                 {250, 45},  {315, 48}, {400, 51}, {500, 52},
                                                 {630, 53},  {800, 54}, {1000, 55}};
    // Frequencies are compared as whole numbers with the table. 500 Hz gives 52, 2000 Hz falls
    // into the flat part at 56, and 4000 Hz has no value.
    const auto whole = static_cast<std::int64_t>(f);
    for (const auto& entry : kCurve)
        if (whole == entry[0])
            return entry[1];
    if (whole >= 1250 && whole <= 3150)
        return 56.0;
    return kSurfaceNoValue;
}
