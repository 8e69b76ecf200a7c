/*
 * Feeds small literal inputs to the free functions behind the spectrum view and compares what
 * comes back with numbers worked out by hand. No window or document is created, so a failure
 * points at a rule and not at painting. The inputs sit on both sides of a limit where a rule
 * changes its answer, such as bar widths 50 and 51. Levels that carry no number appear as NAN or
 * as the special values -327 and 327, and the checks pin how the rules skip, mark or refuse them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/utilities.h"
#include "graph/spectrum_rules.h"

namespace {

// Reduces the ticks to their texts so that a whole axis can be compared in one vector equality,
// order and count included.
std::vector<std::string> Labels(const std::vector<FFTAxisTick>& ticks)
{
    std::vector<std::string> out;
    for (const auto& t : ticks)
        out.push_back(t.label);
    return out;
}

} // namespace

TEST(SpectrumRules, FFTAxisTicksAndLabels)
{
    // All 429 lines at zoom 0 (0 .. 20,062.5 Hz): every 2,000 Hz in kHz.
    auto t = FFTAxisTicks(0, 428, 0, 0.0, -0.5, 428.5, 40, 858);
    // 858 pixels over 429 lines are two pixels a line, so the 2k tick lands at 40 + int(86.33) =
    // 126.
    EXPECT_EQ(Labels(t),
              (std::vector<std::string>{"2k", "4k", "6k", "8k", "10k", "12k", "14k", "16k", "18k", "20k"}));
    // 2000 Hz is line 42.67: 40 + 858 * (42.667 + 0.5) / 429.
    EXPECT_EQ(t[0].pixel, 40 + int(858 * (2000.0 / 46.875 + 0.5) / 429.0));
    // Lines 0..21 (0 .. 984.375 Hz): every 100 Hz as whole hertz.
    t = FFTAxisTicks(0, 21, 0, 0.0, -0.5, 21.5, 0, 440);
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t.front().label, "100");
    EXPECT_EQ(t.back().label, "1000");
    // Ten lines or fewer: one tick per line.
    t = FFTAxisTicks(100, 109, 0, 0.0, 99.5, 109.5, 0, 400);
    ASSERT_EQ(t.size(), 10u);
    EXPECT_DOUBLE_EQ(t[1].frequency - t[0].frequency, 46.875);
    EXPECT_EQ(t[0].label, "4688"); // a span of 421.875 Hz: whole hertz
    EXPECT_EQ(FFTTickLabel(4687.5, 421.875), "4688");
    // Step table and label forms.
    const struct {
        double L, step;
    } steps[] = {{0.2, 0.1}, {0.5, 0.5}, {1.9, 1},   {3, 2},     {7, 5},       {17, 10},     {30, 25},
                 {70, 50},   {170, 100}, {370, 250}, {700, 500}, {1200, 1000}, {1700, 1500}, {1e6, 2000}};
    // Compared as exact doubles; the streamed span names the row that failed.
    for (const auto& s : steps)
        EXPECT_EQ(FFTTickStep(s.L), s.step) << s.L;
    EXPECT_EQ(FFTTickLabel(2500.0, 5000.0), "2.5k");
    // 12.25 is exact in binary, so one decimal is a true tie and the even digit, 12.2, is
    // expected.
    EXPECT_EQ(FFTTickLabel(12.25, 40.0), "12.2");
    // A last line below the first one gives no ticks.
    EXPECT_TRUE(FFTAxisTicks(5, 4, 0, 0.0, 0.0, 1.0, 0, 100).empty());
}

TEST(SpectrumRules, LabelPlacementSkipsOverlapsAndKeepsNearThePlot)
{
    // C = 6: labels 30 wide at 100, 120 (overlaps), 140; one far left pulled in, an empty one skipped.
    const auto at = PlaceBandLabels({-100, 100, 120, 140, 160}, {30, 30, 30, 0, 30}, 6, 50, 400);
    // The left limit lies 6 * C = 36 pixels outside the plot edge at 50. Half the label's width is
    // added because positions are centres, so the centre moves from -100 to 29.
    EXPECT_EQ(at[0], 50 - 36 + 15);
    EXPECT_EQ(at[1], 100);
    // The label before it covers 85 to 115 and this one would start at 105.
    EXPECT_EQ(at[2], kBandLabelSkipped);
    EXPECT_EQ(at[3], kBandLabelSkipped);
    EXPECT_EQ(at[4], 160);
    // On the right the limit is 4 * C = 24 pixels beyond the edge, less half the width of 20, so
    // the centre moves from 1000 to 414.
    EXPECT_EQ(PlaceBandLabels({1000}, {20}, 6, 0, 400)[0], 400 + 24 - 10);
}

TEST(SpectrumRules, ContourValuesAndLevels)
{
    EXPECT_EQ(ContourValues(100), (std::vector<int>{20, 42, 64, 86, 108}));
    EXPECT_EQ(ContourValues(5), (std::vector<int>{60})); // b = 1: first 60, step 110
    EXPECT_EQ(ContourValues(1000).front(), 0);           // b = 12
    // A contour value of 42 must give the equal-loudness level for 40, so the value is not handed
    // on as it stands.
    EXPECT_EQ(ContourLevelForLabel("1000", 42.0, false),
              EqualLoudnessSPL(40.0, 30, BAND_TYPE_THIRD_OCTAVE, false));
    EXPECT_EQ(ContourLevelForLabel("1000", 42.0, true),
              EqualLoudnessSPL(40.0, 30, BAND_TYPE_THIRD_OCTAVE, true));
    // Labels that are no positive number, or no band the contours cover, give -326, and so does a
    // contour value of NAN.
    EXPECT_EQ(ContourLevelForLabel("0", 40.0, false), -326.0);
    EXPECT_EQ(ContourLevelForLabel("A", 40.0, false), -326.0);
    EXPECT_EQ(ContourLevelForLabel("", 40.0, false), -326.0);
    EXPECT_EQ(ContourLevelForLabel("-5", 40.0, false), -326.0);
    EXPECT_EQ(ContourLevelForLabel("16000", 40.0, false), -326.0); // outside the contours' bands
    EXPECT_EQ(ContourLevelForLabel("1000", NAN, false), -326.0);
}

TEST(SpectrumRules, PolylineBreaksAndIsCutAtTheEdges)
{
    using P = platform::Point;
    const platform::Rect r{0, 0, 100, 100};
    // Enters from the left, leaves through the top and returns, breaks at an invalid point.
    const std::vector<P> pts{{-50, 50}, {50, 50}, {70, -50}, {90, 50}, {95, 60}, {99, 60}, {99, 70}};
    // Point 5 is invalid and ends the second piece; the point after it has no valid neighbour and
    // forms no piece.
    const std::vector<bool> valid{true, true, true, true, true, false, true};
    const auto pieces = ClipPolyline(pts, valid, r);
    ASSERT_EQ(pieces.size(), 2u);
    // The segment from (50, 50) to (70, -50) meets the top edge halfway, at x = 60.
    EXPECT_EQ(pieces[0], (std::vector<P>{{0, 50}, {50, 50}, {60, 0}}));
    // Coming back from (70, -50) to (90, 50) the line crosses the top at x = 80, where a new piece
    // starts.
    EXPECT_EQ(pieces[1], (std::vector<P>{{80, 0}, {90, 50}, {95, 60}}));
    EXPECT_TRUE(ClipPolyline({{-10, -10}, {-20, -5}}, {true, true}, r).empty());
}

TEST(SpectrumRules, BarOrderInsetAndHatches)
{
    // Indexes come in rising order of level, 50, 60, 70; with the flag set just index 0 remains.
    EXPECT_EQ(BarOrder(std::vector<double>{50, 70, 60}, false), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(BarOrder(std::vector<double>{50, 70, 60}, true), (std::vector<int>{0}));
    // Entries without a number go first in index order, then 40 and 50.
    EXPECT_EQ(BarOrder(std::vector<double>{50, NAN, 40, NAN}, false), (std::vector<int>{1, 3, 2, 0}));
    EXPECT_TRUE(BarOrder({}, false).empty());
    const struct {
        int w, inset;
    } insets[] = {{60, 10}, {51, 10}, {50, 5}, {30, 5}, {26, 5}, {25, 1}, {6, 1}, {5, 0}, {0, 0}};
    // The inset changes between 5 and 6, 25 and 26, and 50 and 51 pixels.
    for (const auto& c : insets)
        EXPECT_EQ(BarInset(c.w), c.inset) << c.w;
    // Four styles in a cycle, so k = 4 starts again at 5.
    const std::uint32_t hatches[] = {5, 4, 3, 2, 5, 4};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(BarHatchStyle(k), hatches[k]);
    // Values just outside the range 0 to 5 give name 0.
    for (int s : {-1, 6, 100})
        EXPECT_EQ(FFTScalingNameId(s), 0u);
    EXPECT_EQ(FFTScalingNameId(5), 3010u);
}

TEST(SpectrumRules, HarmonicOrderAndReadOutArithmetic)
{
    // Counts up from the start to the last harmonic, then down from below the start. A start above
    // the count, 9 of 3, begins at 3.
    EXPECT_EQ(HarmonicOrder(3, 5), (std::vector<int>{3, 4, 5, 2, 1}));
    EXPECT_EQ(HarmonicOrder(1, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(HarmonicOrder(9, 3), (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(HarmonicOrder(1, 0).empty());

    const std::vector<double> three{60.0, 60.0, 60.0};
    const double span = FFTSpanFromZoom(0);
    // The code is in hundredths of a decibel: three equal levels add 10 * log10(3) = 4.77 dB, so
    // 60 becomes 64.77.
    EXPECT_EQ(FormatTenth(*DeltaBandTotalCode(three, 0, 0, span) * 0.01), "64.8");
    // With 1 as the third argument the window correction takes off 1.76 dB, leaving 63.01.
    EXPECT_EQ(FormatTenth(*DeltaBandTotalCode(three, 0, 1, span) * 0.01), "63.0");
    // Scalings 2 and 3 have no total, and neither has a range holding a level of -327; the result
    // is then empty.
    EXPECT_FALSE(DeltaBandTotalCode(three, 2, 0, span));
    EXPECT_FALSE(DeltaBandTotalCode(three, 3, 0, span));
    EXPECT_FALSE(DeltaBandTotalCode(std::vector<double>{60.0, -327.0}, 0, 0, span));
    // PSD adds the line spacing (46.875 Hz: +16.71 dB) instead of the window correction.
    EXPECT_NEAR(*DeltaBandTotalCode(three, 5, 1, span) * 0.01, 64.77 + 16.71, 0.02);

    const std::vector<double> harmonics{60.0, 60.0};
    // The harmonics are related to the fundamental and harmonics together: sqrt(0.02 / 1.02) is
    // 14.0 %, where the fundamental alone would give 14.1 %.
    EXPECT_EQ(FormatTenth(TotalHarmonicDistortion(80.0, harmonics)), "14.0");
    EXPECT_EQ(FormatTenth(TotalHarmonicDistortion(80.0, std::vector<double>{NAN})), "---");
    EXPECT_EQ(FormatTenth(TotalHarmonicDistortion(327.0, harmonics)), "---");
}

TEST(SpectrumRules, LnRowsAndEntries)
{
    // Rows 14 pixels high from 20: tops 20, 34, ..., within a plot ending at 75 -> 4 rows.
    EXPECT_EQ(LnRowCount(7, 20, 75, 14), 4);
    // The fourth row above starts at 62 and would end at 76, past 75, so a row counts by its top.
    // Here 20 rows would fit and the 7 entries set the limit.
    EXPECT_EQ(LnRowCount(7, 20, 300, 14), 7);
    EXPECT_EQ(LnRowCount(0, 20, 300, 14), 0);
    EXPECT_EQ(LnRowCount(7, 20, 20, 14), 0);
    // A level of -327 shows the lower bound with "<", and 327 the upper bound with ">".
    const LnEntry below = LnRowEntry(-327.0, 20.0, 120.0);
    EXPECT_EQ(below.sign, "<");
    EXPECT_EQ(below.value, 20.0);
    EXPECT_EQ(LnRowEntry(327.0, 20.0, 120.0).sign, ">");
    EXPECT_EQ(LnRowEntry(327.0, 20.0, 120.0).value, 120.0);
    EXPECT_EQ(LnRowEntry(55.5, 20.0, 120.0).sign, "=");
    // Titles are text, never formats.
    EXPECT_EQ(StatisticsReadOutItem("LAF", 12.34), "LAF: 12.3%   ");
    EXPECT_EQ(StatisticsReadOutItem("50% %s %n", 1.0), "50% %s %n: 1.0%   ");
}
