// Intensity spectra: status letters, energetic accumulation with signs, scales and weightings, and
// the stored layouts old and new.
#include <gtest/gtest.h>

#include <cmath>

#include "surface/intensity_spectrum.h"
#include "tests/surface/surface_test_helpers.h"

using namespace surfacetest;

namespace {

// Makes a linear-scale spectrum with one code word per band. Assigning through the CSpectrum
// reference replaces the base part alone, so the scale given to the constructor survives.
CIntensitySpectrum Linear(std::initializer_list<double> values, std::initializer_list<std::uint32_t> codes)
{
    CIntensitySpectrum spectrum(CIntensitySpectrum::kLinearScale);
    static_cast<CSpectrum&>(spectrum) = Bands(4, 20, values);
    spectrum.m_bandCodes = codes;
    return spectrum;
}

// Bits 7 and 8 share one X: 0x183 sets four bits but gives "xDX", and 0xFFF sets twelve but gives
// eleven letters. Width 0 sets no limit, while a positive width cuts the text, as 0x0F at width 2
// gives "xD". No codes at all give blanks, at least one, but 0x1000 alone gives an empty text
// because that bit has no letter.
TEST(IntensitySpectrum, StatusLetters)
{
    const struct {
        std::uint32_t codes;
        std::int32_t width;
        const char* text;
    } cases[] = {
        {0x183, 0, "xDX"}, {0, 3, "   "}, {0x0F, 2, "xD"}, {0, 0, " "}, {0, 1, " "},
        {0x100, 0, "X"},   {0xFFF, 0, "xDRES*?X^cH"},    {0x1000, 0, ""}, {0x840, 1, "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusCodesToText(c.codes, c.width), c.text) << std::hex << c.codes << " width " << c.width;
    // The mask keeps the low twelve bits, so the sign bit 0x1000 and the bits 0x10000 and 0x20000
    // drop out.
    EXPECT_EQ(StatusCodeBits(0x31FFF), 0xFFFu);
}

// Bands hold magnitudes and bit 0x1000 holds the minus sign. Signed, 2 and 3 with the bit make 2 -
// 3 = -1, stored as 1 with the bit set; unsigned, they make 5 and the bit is cleared. The mark
// -326 means no value and adds nothing, so the other operand stands alone. A sum of exactly zero
// carries no sign.
TEST(IntensitySpectrum, AccumulatesWithOrWithoutSigns)
{
    const struct {
        double target;
        std::uint32_t targetCode;
        double source;
        std::uint32_t sourceCode;
        bool isSigned;
        double sum;
        std::uint32_t sumCode;
    } cases[] = {
        {2, 0, 3, 0x1000, true, 1, 0x1000},      {2, 0, 3, 0x1000, false, 5, 0},
        {-326, 0, 4, 0x1000, true, 4, 0x1000},   {-326, 0x1000, 4, 0x1000, false, 4, 0},
        {5, 0x1000, -326, 0, true, 5, 0x1000},   {3, 0x1000, 3, 0x1000, true, 6, 0x1000},
        {4, 0x1000, 4, 0, true, 0, 0},
    };
    for (const auto& c : cases) {
        CIntensitySpectrum target = Linear({c.target}, {c.targetCode});
        ASSERT_TRUE(CIntensitySpectrum::Accumulate(target, Linear({c.source}, {c.sourceCode}), c.isSigned));
        EXPECT_EQ(target.GetAt(0), c.sum) << c.target << " + " << c.source << (c.isSigned ? " signed" : "");
        EXPECT_EQ(target.GetBandCodes(0), c.sumCode) << c.target << " + " << c.source;
    }

    // An empty target takes the source; another layout is refused and changes nothing.
    CIntensitySpectrum empty;
    // The source's codes must come along with its values, or the second band would lose its sign.
    ASSERT_TRUE(CIntensitySpectrum::Accumulate(empty, Linear({7, 8}, {0, 0x1000}), true));
    EXPECT_EQ(empty.GetSize(), 2);
    EXPECT_EQ(empty.GetBandCodes(1), 0x1000u);
    CIntensitySpectrum target = Linear({1, 2}, {0, 0});
    CIntensitySpectrum otherType = Linear({1, 2}, {0, 0});
    // The values and bands agree here, so the spectrum type alone causes the refusal; the next
    // call differs in the number of bands instead.
    otherType.m_nSpectrumType = 2;
    EXPECT_FALSE(CIntensitySpectrum::Accumulate(target, otherType, true));
    EXPECT_FALSE(CIntensitySpectrum::Accumulate(target, Linear({1}, {0}), true));
    EXPECT_EQ(target.GetAt(1), 2.0);
}

TEST(IntensitySpectrum, WeightingsAndScalesKeepMissingBands)
{
    CIntensitySpectrum spectrum;
    // Octave indexes 7, 8 and 9 are 125, 250 and 500 Hz, and the middle band has no value. Were
    // -326 treated as a level, each conversion would shift it and the mark would be lost.
    static_cast<CSpectrum&>(spectrum) = Bands(3, 7, {70.0, -326.0, 60.0});
    ASSERT_TRUE(spectrum.ConvertTo(CIntensitySpectrum::kAWeighted));
    EXPECT_NEAR(spectrum.GetAt(0), 70.0 - 16.1, 1e-9); // 125 Hz
    EXPECT_EQ(spectrum.GetAt(1), -326.0);
    ASSERT_TRUE(spectrum.ConvertTo(CIntensitySpectrum::kLinear));
    EXPECT_NEAR(spectrum.GetAt(0), 70.0, 1e-9);
    EXPECT_NEAR(spectrum.GetAt(2), 60.0, 1e-9);
    // Weighting 1 is accepted and leaves the 60 dB band as it is, which the 2e6 further down
    // relies on; 3 is refused.
    EXPECT_TRUE(spectrum.ConvertTo(1));
    EXPECT_FALSE(spectrum.ConvertTo(3));

    // A level L becomes reference x 10^(L / 10), here 2 x 10^6 for 60 dB.
    ASSERT_TRUE(spectrum.SetScale(CIntensitySpectrum::kLinearScale, 2.0));
    EXPECT_NEAR(spectrum.GetAt(2), 2e6, 1e-6);
    EXPECT_EQ(spectrum.GetAt(1), -326.0);
    EXPECT_EQ(spectrum.m_bandCodes.size(), 3u); // codes made for every band
    EXPECT_FALSE(spectrum.ConvertTo(CIntensitySpectrum::kAWeighted)); // not on linear quantities
    // The spectrum is on the linear scale already, so a second change to it is refused; otherwise
    // the values would be converted twice.
    EXPECT_FALSE(spectrum.SetScale(CIntensitySpectrum::kLinearScale, 1.0));
    // Zero has no logarithm, so on the way back to levels this band must turn into the mark -326.
    spectrum.GetValues()[0] = 0.0;
    // A reference of zero cannot be divided by. The refusal leaves the values alone, since the
    // next call still gets 2e6 / 2 and so 60 dB.
    EXPECT_FALSE(spectrum.SetScale(CIntensitySpectrum::kLevels, 0.0));
    ASSERT_TRUE(spectrum.SetScale(CIntensitySpectrum::kLevels, 2.0));
    EXPECT_EQ(spectrum.GetAt(0), -326.0);
    EXPECT_NEAR(spectrum.GetAt(2), 60.0, 1e-9);

    EXPECT_FALSE(spectrum.AddLevel(0.0, true));
    // With false the level is taken off: 60 - 10 = 50. A missing band is skipped, and a shift of
    // zero with true reports false.
    ASSERT_TRUE(spectrum.AddLevel(10.0, false));
    EXPECT_NEAR(spectrum.GetAt(2), 50.0, 1e-9);
    EXPECT_EQ(spectrum.GetAt(0), -326.0);
}

TEST(IntensitySpectrum, CodesFromValuesAndMovedBits)
{
    CIntensitySpectrum spectrum;
    spectrum.m_bandCodes = {0x1, 0x2, 0x4};
    // With false the new bits are joined to the old ones, 0x1 | 0x10 = 0x11, and the list takes
    // the length of the values, so the third code disappears. With true the old codes are
    // replaced.
    spectrum.SetFlagsFromValues(Bands(4, 20, {0x10, 0x20}), false);
    EXPECT_EQ(spectrum.m_bandCodes, (std::vector<std::uint32_t>{0x11, 0x22}));
    spectrum.SetFlagsFromValues(Bands(4, 20, {0x1010, 0x10000, 3}), true);
    EXPECT_EQ(spectrum.m_bandCodes, (std::vector<std::uint32_t>{0x1010, 0x10000, 3}));
    // Moving sets the new bit just where the old one was: 0x10000 becomes 0x1000, while 0x1010 and
    // 3 are left alone. Clearing 0x10 then turns 0x1010 into 0x1000.
    spectrum.MoveFlagBit(0x10000, 0x1000);
    spectrum.ClearFlagBits(0x10);
    EXPECT_EQ(spectrum.m_bandCodes, (std::vector<std::uint32_t>{0x1000, 0x1000, 3}));
}

TEST(IntensitySpectrum, ArchivesBothVersions)
{
    CIntensitySpectrum saved(0, CIntensitySpectrum::kAWeighted);
    static_cast<CSpectrum&>(saved) = Bands(4, 20, {1.5, -326.0});
    saved.m_nSpectrumType = 17;
    saved.m_dTotalA = 52.0;
    saved.m_nTotalCodesLinear = 0x1008;
    // 0x20000 does not fit in 16 bits, so it would come back as 0 if the current layout stored
    // short codes.
    saved.m_bandCodes = {0x20000, 0x1};
    const std::string bytes = Written([&](platform::Archive& ar) { ar.WriteObject(&saved); });
    platform::MemoryStream stream(bytes);
    platform::Archive in(stream, platform::Archive::load);
    std::unique_ptr<CIntensitySpectrum> loaded(in.ReadObjectAs<CIntensitySpectrum>());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->HasSameLayout(saved));
    EXPECT_EQ(static_cast<CSpectrum&>(*loaded), static_cast<CSpectrum&>(saved));
    EXPECT_EQ(loaded->m_dTotalA, 52.0);
    // This total was not set before saving; its initial mark for no value must survive the round
    // trip.
    EXPECT_EQ(loaded->m_dTotalLinear, -326.0);
    EXPECT_EQ(loaded->m_nTotalCodesLinear, 0x1008u);
    EXPECT_EQ(loaded->m_bandCodes, saved.m_bandCodes);

    // Version 1: 16-bit total codes and a band-code array of 16-bit entries.
    const std::string old = Written([](platform::Archive& ar) {
        // The old record is written field by field, because WriteObject above produces the current
        // layout.
        CSpectrum bands = Bands(4, 20, {60.0, 61.0, 62.0});
        bands.Serialize(ar);
        ar << std::int32_t{1} << std::uint16_t{1} << std::uint16_t{6} << std::uint16_t{2} << 70.0 << 71.0
           << std::uint16_t{0x4} << std::uint16_t{0x800};
        ar.WriteCount(3);
        ar << std::uint16_t{0x1} << std::uint16_t{0x1000} << std::uint16_t{0xFFFF};
    });
    platform::MemoryStream oldStream(old);
    platform::Archive oldIn(oldStream, platform::Archive::load);
    CIntensitySpectrum v1;
    v1.Serialize(oldIn);
    EXPECT_EQ(v1.m_nScale, 1);
    EXPECT_EQ(v1.m_nSpectrumType, 2);
    EXPECT_EQ(v1.m_nTotalCodesA, 0x4u);
    EXPECT_EQ(v1.m_nTotalCodesLinear, 0x800u);
    // 0xFFFF must widen to 0xFFFF and not to a sign-extended 0xFFFFFFFF.
    EXPECT_EQ(v1.m_bandCodes, (std::vector<std::uint32_t>{0x1, 0x1000, 0xFFFF}));

    // A band-code count past the end of the data is refused before anything is allocated.
    std::string cut = old.substr(0, old.size() - 6);
    // The six bytes cut off are the three 16-bit codes, so the count of 3 remains with nothing
    // behind it.
    platform::MemoryStream cutStream(cut);
    platform::Archive cutIn(cutStream, platform::Archive::load);
    CIntensitySpectrum broken;
    EXPECT_THROW(broken.Serialize(cutIn), platform::ArchiveException);
}

TEST(IntensitySpectrum, LimitTables)
{
    // Third-octave indexes: 17 is 50 Hz, 22 160 Hz, 23 200 Hz, 26 400 Hz, 38 6.3 kHz.
    EXPECT_EQ(GetIso9614Limit(4, 22, 1), 3.0);
    // The first argument is the band type, 4 for third octaves and 3 for octaves. The assertions
    // sit on both sides of the steps in each table, and -326 means that the table has no limit for
    // the band.
    EXPECT_EQ(GetIso9614Limit(4, 23, 1), 2.0);
    EXPECT_EQ(GetIso9614Limit(4, 26, 1), 1.5);
    EXPECT_EQ(GetIso9614Limit(4, 26, 2), 2.0);
    EXPECT_EQ(GetIso9614Limit(4, 38, 1), 2.5);
    EXPECT_EQ(GetIso9614Limit(4, 16, 1), -326.0);
    EXPECT_EQ(GetIso9614Limit(3, 6, 2), -326.0);
    EXPECT_EQ(GetIso140Limit(4, 37), 1.0);
    EXPECT_EQ(GetIso140Limit(4, 38), -326.0);
    EXPECT_EQ(GetMidRangeLimit(3, 7), 1.0);
    EXPECT_EQ(GetMidRangeLimit(3, 12), -326.0);
    EXPECT_EQ(GetConvergenceLimit(4, 19), -326.0); // 80 Hz
    EXPECT_EQ(GetConvergenceLimit(4, 20), 1.5);
    EXPECT_EQ(GetConvergenceLimit(4, 40), 1.3);
    // The last argument moves both ends of the range: with 0 the 40 Hz band (16) is inside and 8
    // kHz (39) outside, with 1 40 Hz is outside and 6.3 kHz (38) inside.
    EXPECT_TRUE(IsOutsideEvaluationRange(4, 39, 0));
    EXPECT_TRUE(IsOutsideEvaluationRange(4, 16, 1));
    EXPECT_FALSE(IsOutsideEvaluationRange(4, 16, 0));
    EXPECT_FALSE(IsOutsideEvaluationRange(4, 38, 1));
    EXPECT_EQ(GetReferenceCurveValue(4, 19), -326.0);
    // The curve runs from 100 Hz (20) to 3.15 kHz (35). The octave curve has its own indexes,
    // where 11 is 2 kHz.
    EXPECT_EQ(GetReferenceCurveValue(4, 20), 33.0);
    EXPECT_EQ(GetReferenceCurveValue(4, 30), 55.0);
    EXPECT_EQ(GetReferenceCurveValue(4, 35), 56.0);
    EXPECT_EQ(GetReferenceCurveValue(4, 36), -326.0);
    EXPECT_EQ(GetReferenceCurveValue(3, 11), 56.0);
}

} // namespace
