// Results of a surface tree: segment band codes, signed and unsigned surface means, limits,
// the sound reduction index and its weighted rating.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "tests/surface/surface_test_helpers.h"

using namespace surfacetest;

namespace {

// Computes results from small surface trees and compares them with values worked out by hand.
// Segments receive spectra by type number, areas, status bits and band codes;
// CalculateFromSegments turns these into codes and a convergence spectrum, and ComputeSpectrum
// answers requests for a single type. A level of -326 means that a band has no value, and many
// checks depend on telling this apart from a request that fails. The later tests use Reduction,
// which adds the source room data that the sound reduction index needs.
TEST(SurfaceResults, SegmentDynamicCapabilityAndConvergence)
{
    const struct {
        double residual;
        bool flagged;
    } cases[] = {{10.0, true}, {13.0, false}, {-326.0, false}};
    for (const auto& c : cases) {
        // Each case gets its own tree, so no band code from an earlier case can carry over.
        auto top = MakeTop(4, 30, 1); // 1 kHz
        top->m_residualIndex.GetValues()[0] = c.residual;
        CSurface* segment = AddSegment(*top, "s", 1.0);
        // Pressure lies 75 - 70 = 5 dB above intensity. A residual index of 10 dB is too small for
        // that and sets 0x2, 13 dB is enough, and a residual without a value sets nothing.
        segment->SetSpectrum(1, Bands(4, 30, {70.0}));
        segment->SetSpectrum(2, Bands(4, 30, {75.0}));
        segment->SetSpectrum(101, Bands(4, 30, {70.0}));
        segment->SetSpectrum(102, Bands(4, 30, {70.0}));
        segment->CalculateFromSegments();
        EXPECT_EQ(segment->m_bandCodes.GetAt(0) == 0x2, c.flagged) << "residual " << c.residual;
        const CSpectrum* convergence = segment->FindSpectrum(15);
        ASSERT_NE(convergence, nullptr);
        // Two equal components add up to 73.0103 dB, and 73.0103 - 70 - 3.01 leaves 0.0003. The
        // tolerance covers this rounding of 10 lg 2.
        EXPECT_NEAR(convergence->GetAt(0), 0.0, 0.005);
    }

    // A negative segment band is flagged 0x8; components that do not add up to the intensity within
    // the limit (|10 lg(10^7 - 10^6) - 70 - 3.01| = 3.47 dB at 1 kHz) fail convergence.
    auto top = MakeTop(4, 30, 1);
    CSurface* segment = AddSegment(*top, "s", 1.0);
    // With these bits set the two components are subtracted instead of added: 10^7 - 10^6 = 9 x
    // 10^6, or 69.54 dB.
    segment->m_bandCodes.GetValues()[0] = 0x1000 | 0x10000;
    segment->SetSpectrum(1, Bands(4, 30, {70.0}));
    segment->SetSpectrum(101, Bands(4, 30, {70.0}));
    segment->SetSpectrum(102, Bands(4, 30, {60.0}));
    segment->CalculateFromSegments();
    // The bits already present must survive, with 0x8 and 0x4 added to them. Comparing the whole
    // code also shows that no 0x2 appears when no pressure is stored.
    EXPECT_EQ(segment->m_bandCodes.GetAt(0), double(0x1000 | 0x10000 | 0x8 | 0x4));
    EXPECT_EQ(segment->FindSpectrum(15)->GetAt(0), std::fabs(10.0 * std::log10(1e7 - 1e6) - 70.0 - 3.01));
}

TEST(SurfaceResults, SignedAndUnsignedMeans)
{
    auto top = MakeTop(4, 30, 1);
    auto* wall = new CSurface(0, 0, "Wall");
    top->AddChild(wall);
    CSurface* up = AddSegment(*wall, "up", 2.0);
    CSurface* down = AddSegment(*wall, "down", 2.0);
    up->SetSpectrum(1, Bands(4, 30, {80.0}));
    down->SetSpectrum(1, Bands(4, 30, {80.0}));
    // Levels carry no sign of their own; 0x1000 in the band code marks the intensity of this band
    // as negative.
    down->m_bandCodes.GetValues()[0] = 0x1000;

    CIntensitySpectrum mean;
    ASSERT_TRUE(wall->ComputeSpectrum(1, mean, true));
    // The areas are equal, so the signed sum is 2 x 10^8 - 2 x 10^8 = 0. Zero has no level, and
    // the band is left without a value although the request succeeds.
    EXPECT_EQ(mean.GetAt(0), -326.0);
    ASSERT_TRUE(wall->ComputeSpectrum(1, mean, false));
    EXPECT_NEAR(mean.GetAt(0), 80.0, 1e-9);
    CIntensitySpectrum power;
    ASSERT_TRUE(wall->ComputeSpectrum(4, power, false));
    // Power is the mean level plus the area term: 80 + 10 lg(2 + 2) = 86.02 dB.
    EXPECT_NEAR(power.GetAt(0), 80.0 + 10.0 * std::log10(4.0), 1e-9);
    EXPECT_EQ(power.m_nSpectrumType, 4);
    CIntensitySpectrum extraneous;
    ASSERT_TRUE(wall->ComputeSpectrum(8, extraneous, true));
    // The signed mean has cancelled out, so the indicator has nothing to refer to: the call
    // succeeds with a blank band.
    EXPECT_EQ(extraneous.GetAt(0), -326.0);
    EXPECT_FALSE(up->ComputeSpectrum(8, extraneous, true)); // no indicator for a segment
    EXPECT_FALSE(wall->ComputeSpectrum(16, extraneous, true));
    EXPECT_FALSE(up->ComputeSpectrum(16, extraneous, true));

    // Every segment excluded: the surface has no area and no result of any type.
    up->m_nStatus = down->m_nStatus = 0x80;
    for (std::int32_t type = 0; type <= 110; ++type) {
        CIntensitySpectrum out;
        EXPECT_FALSE(wall->ComputeSpectrum(type, out, true)) << type;
    }
}

// The sums a surface keeps between requests give the same doubles as adding its segments one after
// the other, signed and unsigned, after each exclusion or inclusion: intensities of both signs,
// bands without a value, segments that cancel to zero and excluded segments and surfaces.
TEST(SurfaceResults, KeptSumsAreTheSegmentsAddedInOrder)
{
    constexpr int kBands = 6;
    auto top = MakeTop(4, 29, kBands);
    // The fixed seed gives the same tree in each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::vector<CSurface*> segments;
    for (const char* name : {"Wall", "Door", "Roof"}) {
        auto* surface = new CSurface(0, 0, name);
        top->AddChild(surface);
        for (int s = 0; s < 30; ++s) {
            // Areas run from 0.5 to 2.0 in steps of 0.25, so the segments carry different weights.
            CSurface* segment = AddSegment(*surface, "s", 0.5 + static_cast<double>(random() % 7) / 4.0);
            CSpectrum intensity(4, 29), pressure(4, 29);
            for (int b = 0; b < kBands; ++b) {
                const bool missing = random() % 9 == 0;
                const double level = -20.0 + static_cast<double>(random() % 1100) / 10.0;
                intensity.SetAt(b, missing ? -326.0 : level);
                // About half of the bands without intensity still get a pressure. The two spectra
                // therefore have gaps in different bands.
                pressure.SetAt(b, missing && random() % 2 ? -326.0 : level + 2.5);
                segment->m_bandCodes.GetValues()[b] = random() % 3 == 0 ? 0x1000 : 0;
            }
            segment->SetSpectrum(1, intensity);
            segment->SetSpectrum(2, pressure);
            segments.push_back(segment);
        }
    }
    // Two segments that cancel in every band of the signed sum.
    CSurface* roof = top->GetFirstChild()->GetNextChild()->GetNextChild();
    // Both twins have area 1 and the same levels but opposite signs. They are not put into
    // `segments`, so no round switches them off.
    for (int twin = 0; twin < 2; ++twin) {
        CSurface* segment = AddSegment(*roof, "twin", 1.0);
        segment->SetSpectrum(1, Bands(4, 29, {50.0, 50.0, 50.0, 50.0, 50.0, 50.0}));
        segment->SetSpectrum(2, Bands(4, 29, {52.0, 52.0, 52.0, 52.0, 52.0, 52.0}));
        for (int b = 0; b < kBands; ++b)
            segment->m_bandCodes.GetValues()[b] = twin ? 0x1000 : 0;
    }
    // Compares bit patterns, not values, so even a difference in the last digit or between 0.0 and
    // -0.0 counts.
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Indices 0 to 29 are the wall, 30 to 59 the door and 60 to 89 the roof. 0 and 5 appear twice,
    // so their segments go out and later come back.
    const std::uint32_t toggles[] = {0, 5, 31, 33, 60, 89, 5, 0};
    int round = 0;
    for (std::uint32_t toggle : toggles) {
        // In round 6 segment 5 is switched back on while the wall is still out. The change has to
        // show in the sums once the wall returns a few lines later.
        segments[toggle]->m_nStatus ^= 0x80;
        if (round == 4)
            top->GetFirstChild()->m_nStatus ^= 0x80; // a whole surface out, then back in
        if (round == 6)
            top->GetFirstChild()->m_nStatus ^= 0x80;
        for (const auto& [type, isSigned] : {std::pair{1, true}, {1, false}, {2, false}}) {
            CIntensitySpectrum kept;
            ASSERT_TRUE(top->ComputeSpectrum(type, kept, isSigned)) << round;
            CIntensitySpectrum added;
            added.m_bandCodes.clear();
            // This adds the segments afresh for comparison. Dividing by the area of the usable
            // segments in SetScale then gives a mean, as ComputeSpectrum does.
            ASSERT_TRUE(top->SumSpectrumOverSegments(type, added, isSigned));
            ASSERT_TRUE(added.SetScale(CIntensitySpectrum::kLevels, top->SumOverSegments(true)));
            ASSERT_EQ(kept.GetSize(), added.GetSize());
            for (int b = 0; b < kBands; ++b)
                EXPECT_TRUE(same(kept.GetAt(b), added.GetAt(b)))
                    << "round " << round << " type " << type << (isSigned ? " signed" : "") << " band " << b << ": "
                    << kept.GetAt(b) << " against " << added.GetAt(b);
        }
        ++round;
    }
}

TEST(SurfaceResults, SegmentsWithoutAreaOrData)
{
    auto top = MakeTop(4, 30, 2);
    CSurface* bare = AddSegment(*top, "bare", 0.0);
    bare->SetSpectrum(1, Bands(4, 30, {64.0, -326.0}));
    CIntensitySpectrum power;
    ASSERT_TRUE(bare->ComputeSpectrum(4, power, true));
    // With an area of 0 there is no area term to add, so the power equals the stored 64 dB, and
    // the empty band stays empty.
    EXPECT_EQ(power.GetAt(0), 64.0);
    EXPECT_EQ(power.GetAt(1), -326.0);

    // Bit 0x40 withholds the result even though a spectrum is stored. The next segment is sound
    // but has no spectrum; both requests return false.
    CSurface* broken = AddSegment(*top, "broken", 1.0, 0x40);
    broken->SetSpectrum(1, Bands(4, 30, {64.0, 60.0}));
    EXPECT_FALSE(broken->ComputeSpectrum(1, power, true));
    CSurface* missing = AddSegment(*top, "missing", 1.0);
    EXPECT_FALSE(missing->ComputeSpectrum(2, power, true));
}

TEST(SurfaceResults, RepeatabilityLimitsOfASegment)
{
    for (std::int32_t grade : {1, 0}) {
        auto top = MakeTop(4, 17, 22, 1, grade); // 50 Hz to 6.3 kHz
        CSurface* segment = AddSegment(*top, "s", 1.0);
        CIntensitySpectrum limit;
        ASSERT_TRUE(segment->ComputeSpectrum(12, limit, true));
        // Bands are numbered from 17, so the index is the band number minus 17. 160 Hz and 200 Hz
        // are neighbours on either side of a step in the limits.
        EXPECT_EQ(limit.GetAt(22 - 17), 3.0);  // 160 Hz
        EXPECT_EQ(limit.GetAt(23 - 17), 2.0);  // 200 Hz
        EXPECT_EQ(limit.GetAt(26 - 17), 1.5);  // 400 Hz
        EXPECT_EQ(limit.GetAt(38 - 17), 2.5);  // 6.3 kHz
        // The grade changes only the limit of the total; the bands checked above are the same for
        // both grades.
        EXPECT_EQ(limit.m_dTotalA, grade == 1 ? 4.0 : 1.5);
        EXPECT_EQ(limit.m_nSpectrumType, 12);
    }
    // Standard 5 has no repeatability limits, so the request fails instead of returning a blank
    // spectrum.
    auto top = MakeTop(4, 17, 3, 5);
    CIntensitySpectrum limit;
    EXPECT_FALSE(AddSegment(*top, "s", 1.0)->ComputeSpectrum(12, limit, true));
}

TEST(SurfaceResults, ExcludedBandsAndStatusCodes)
{
    auto top = MakeTop(4, 30, 3);
    // A mask value at index 2 excludes band 30 + 2 = 32, which then carries 0x1 in the result.
    top->m_bandMask.GetValues()[2] = 1.0;
    CSurface* segment = AddSegment(*top, "s", 1.0);
    segment->SetSpectrum(1, Bands(4, 30, {60.0, 60.0, 90.0}));
    segment->m_bandCodes.GetValues()[1] = 0x2;
    CIntensitySpectrum intensity;
    ASSERT_TRUE(segment->ComputeSpectrum(1, intensity, true));
    EXPECT_EQ(intensity.m_bandCodes, (std::vector<std::uint32_t>{0, 0x2, 0x1}));
    // The excluded 90 dB band stays out of the totals.
    EXPECT_NEAR(intensity.m_dTotalLinear, 10.0 * std::log10(2e6), 1e-9);
    // The indicator is asked for by band number, not by index: 31 is the second band of a spectrum
    // that starts at 30.
    EXPECT_EQ(segment->GetBandIndicator(31), 0x2u);
    EXPECT_EQ(segment->GetBandIndicator(32), 0x1u);
    EXPECT_EQ(segment->GetSpectrumFlags(6) & 0x2u, 0x2u);
    EXPECT_EQ(segment->GetSpectrumFlags(3), 0u);
}

// A sound-reduction measurement of one segment: the source room 100 dB in every band, the
// intensity given per band.
struct Reduction {
    Reduction(std::int32_t bandType, std::int32_t first, std::int32_t count)
    {
        top = MakeTop(bandType, first, count);
        top->m_nApplication = 1;
        top->m_dRoomArea = 10.0;
        top->m_dRoomSurface = 50.0;
        top->m_dRoomVolume = 60.0;
        auto pressure = std::make_unique<CSpectrum>(bandType, first);
        pressure->Fill(100.0, count);
        top->m_pSourceRoomPressure = std::move(pressure);
        segment = AddSegment(*top, "s", 10.0);
    }
    std::unique_ptr<CTopSurface> top;
    // Points into the tree that `top` owns, so it is valid only as long as `top` lives.
    CSurface* segment = nullptr;
};

TEST(SurfaceResults, WeightedRatingAgainstTheReferenceCurve)
{
    // The curve may exceed the index by 2 dB per band in total, 32 dB for 16 bands and 10 dB for
    // 5. An index 16 dB above the curve thus allows a shift of 18, and 52 + 18 = 70; for the
    // octaves 52 + 3 + 2 = 57.
    const struct {
        std::int32_t bandType, first, count;
        double above;
        double rating;
    } cases[] = {
        {4, 20, 16, 16.0, 70.0}, // 100 Hz to 3.15 kHz
        {3, 7, 5, 3.0, 57.0},    // 125 Hz to 2 kHz
        {4, 20, 16, -1000.0, -946.0}, // far below: the walk starts there
        {4, 20, 16, 250.0, 304.0},
        {4, 20, 16, 300.0, -326.0}, // floor(d) + 1 above 300
        {4, 20, 1, 290.0, -326.0},  // one band: no shift up to 300 exceeds the limit
    };
    for (const auto& c : cases) {
        Reduction r(c.bandType, c.first, c.count);
        CIntensitySpectrum index(0);
        index.SetType(c.bandType);
        index.SetFirstBand(c.first);
        for (std::int32_t i = 0; i < c.count; ++i)
            index.SetAt(i, GetReferenceCurveValue(c.bandType, c.first + i) + c.above);
        EXPECT_EQ(r.segment->ComputeWeightedIndex(index), c.rating) << c.above;
    }
    Reduction r(4, 20, 2);
    // A spectrum without bands gives no rating instead of an error.
    CIntensitySpectrum empty;
    EXPECT_EQ(r.segment->ComputeWeightedIndex(empty), -326.0);
}

TEST(SurfaceResults, ReductionIndexOfASegment)
{
    Reduction r(4, 20, 3);
    r.segment->SetSpectrum(1, Bands(4, 20, {60.0, 61.0, 62.0}));
    r.segment->m_bandCodes.GetValues()[1] = 0x1000;
    CIntensitySpectrum ri, ri45, reference;
    ASSERT_TRUE(r.segment->ComputeSpectrum(17, ri, true));
    ASSERT_TRUE(r.segment->ComputeSpectrum(18, ri45, true));
    // 100 - 6 - (60 + 10 lg(10 / 10)) + 10 lg(1 + 50 x 343.37 / (8 x 60 x 100))
    EXPECT_DOUBLE_EQ(ri.GetAt(0), 100.0 - 6.0 - 60.0 + 10.0 * std::log10(1.0 + 50.0 * 343.37 / (8.0 * 60.0 * 100.0)));
    EXPECT_EQ(ri.GetAt(1), -326.0); // the negative band has none
    // Type 18 is the same index lowered by a fixed 1.5 dB.
    EXPECT_DOUBLE_EQ(ri45.GetAt(2), ri.GetAt(2) - 1.5);
    EXPECT_EQ(ri.m_nSpectrumType, 17);

    ASSERT_TRUE(r.segment->ComputeSpectrum(103, reference, true));
    ASSERT_TRUE(HasSurfaceValue(ri.m_dTotalA));
    // The reference curve is 33 dB at 100 Hz and 52 dB at its rating point, so it moves by the
    // rating minus 52. This needs a valid rating, which is why that is asserted first.
    EXPECT_EQ(reference.GetAt(0), 33.0 + ri.m_dTotalA - 52.0);
    EXPECT_EQ(reference.m_dTotalA, -326.0);

    // Without room data there is no index, yet the stored intensity gives a (blank) result.
    r.top->m_dRoomVolume = 0.0;
    CIntensitySpectrum none;
    EXPECT_TRUE(r.segment->ComputeSpectrum(17, none, true));
    for (std::int32_t i = 0; i < none.GetSize(); ++i)
        EXPECT_EQ(none.GetAt(i), -326.0) << "an intensity level is no reduction index, band " << i;
    EXPECT_EQ(none.m_dTotalA, -326.0);
    // The inner calculation reports the missing room data as false, while ComputeSpectrum above
    // returned true with blank bands.
    EXPECT_FALSE(r.segment->ComputeReductionIndex(17, ri, none));
}

} // namespace
