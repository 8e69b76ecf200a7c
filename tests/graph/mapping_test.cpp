/*
 * Checks how a graph turns values into pixels and back, which region a mouse position falls in,
 * and where axis ticks and time labels go. The mapping tests set limits and scale kinds on a
 * display document, call Prepare to lay out the plot, and then query the document's graph; after
 * changing the document they prepare again before the next query. The tick and label tests call
 * free functions with plain numbers and need no document.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graph/display_doc.h"
#include "graph/graph.h"
#include "graph/graph_axes.h"
#include "graph/graph_spectrum.h"
#include "graph_fixture.h"

using graphtest::MakeSet;

namespace {

const platform::Rect kClient{0, 0, 400, 300};

struct Plot {
    CDisplayDoc doc;
    CGraph& graph() { return *doc.GetGraph(); }
    void Prepare(bool flat = true) { graph().PreparePlot(true, flat, false, nullptr, kClient); }
};

} // namespace

TEST(GraphMapping, PlotRectangleAndHitRegions)
{
    Plot p;
    p.Prepare();
    // The margins are 50 left, 20 top, 10 right and 35 bottom, which leaves 340 by 245 pixels. The
    // axis limits and expected pixels below build on these sizes.
    EXPECT_EQ(p.graph().GetPlotRect(), (platform::Rect{50, 20, 390, 265}));
    const struct {
        int x, y, region;
    } cases[] = {{45, 100, 3},  {200, 10, 7}, {200, 280, 2}, {395, 100, 0},
                 {200, 100, 1}, {10, 10, 0},  {10, 290, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(p.graph().HitTest(c.x, c.y, kClient), c.region) << c.x << "," << c.y;
    // Cursor shapes by region.
    EXPECT_EQ(p.graph().SetMouseCursor(0, 200, 100, kClient), 144);
    EXPECT_EQ(p.graph().SetMouseCursor(0, 45, 100, kClient), 148);
    EXPECT_EQ(p.graph().SetMouseCursor(0, 395, 100, kClient), 0);
}

TEST(GraphMapping, LinearLogAndDbAxes)
{
    Plot p;
    p.doc.SetAxisMin(0, 0.0);
    p.doc.SetAxisMax(0, 340.0);
    p.Prepare();
    EXPECT_EQ(p.graph().XToPixel(0.0, 0.0), 50);
    EXPECT_EQ(p.graph().XToPixel(170.0, 0.0), 220);
    // Far values stop at the 16-bit limits, so that a huge or infinite value keeps its direction.
    // NaN has no direction and goes 2 pixels left of the plot, at 48.
    EXPECT_EQ(p.graph().XToPixel(1e9, 0.0), 32767);
    EXPECT_EQ(p.graph().XToPixel(-1e9, 0.0), -32768);
    EXPECT_EQ(p.graph().XToPixel(std::numeric_limits<double>::infinity(), 0.0), 32767);
    EXPECT_EQ(p.graph().XToPixel(-std::numeric_limits<double>::infinity(), 0.0), -32768);
    EXPECT_EQ(p.graph().XToPixel(NAN, 0.0), 48);
    EXPECT_DOUBLE_EQ(p.graph().PixelToX({220, 0}), 170.0);

    p.doc.SetLinear(0, 0);
    p.doc.SetAxisMin(0, 10.0);
    p.doc.SetAxisMax(0, 1000.0);
    p.Prepare();
    EXPECT_EQ(p.graph().XToPixel(0.0, 0.0), 48);
    EXPECT_EQ(p.graph().XToPixel(-5.0, 0.0), 48);
    // 100 is halfway between 10 and 1000 in decades, hence 50 + 340 / 2. Zero and negative values
    // have no logarithm and share the pixel used for NaN.
    EXPECT_EQ(p.graph().XToPixel(100.0, 0.0), 220);
    EXPECT_NEAR(p.graph().PixelToX({220, 0}), 100.0, 1e-12);

    // Linear level axis in dB: factor 20, reference 2e-5, maximum 2.0, ratio 1e5.
    p.doc.SetLevelIndB(1);
    p.doc.SetdBReference(2e-5);
    p.doc.SetAxisMax(2, 2.0);
    p.doc.SetLevelRangeRatio(1e5);
    p.doc.GetSettings().dBFactor = 20.0;
    p.Prepare();
    EXPECT_EQ(p.graph().YToPixel(2e-5, 0.0), 265);
    // The lower limit is 2.0 / 1e5 = 2e-5, so 100 dB cover 245 pixels. 2e-4 is 20 dB above the
    // reference, 49 pixels up from 265. Values without a level go to 267, 2 pixels below the plot.
    EXPECT_EQ(p.graph().YToPixel(2e-4, 0.0), 216);
    EXPECT_EQ(p.graph().YToPixel(0.0, 0.0), 267);
    EXPECT_EQ(p.graph().YToPixel(NAN, 0.0), 267);
    EXPECT_EQ(p.graph().YToPixel(std::numeric_limits<double>::infinity(), 0.0), -32768);
}

TEST(GraphMapping, DegenerateSetUpsGiveNoNaNPixels)
{
    Plot p;
    // Zero spans everywhere, a log axis with a limit <= 0, a flat set-up with a zero depth span.
    p.doc.SetAxisMin(0, 5.0);
    p.doc.SetAxisMax(0, 5.0);
    p.doc.SetAxisMin(1, 3.0);
    p.doc.SetAxisMax(1, 3.0);
    p.doc.SetLinear(2, 0);
    p.doc.SetAxisMax(2, 0.0);
    p.Prepare();
    // With minimum and maximum equal there is no span to divide by, and the value lands on the
    // left edge.
    EXPECT_EQ(p.graph().XToPixel(5.0, 0.0), 50);
    EXPECT_EQ(p.graph().XToPixel(5.0, 1e9), 50);  // flat: no depth shift
    EXPECT_EQ(p.graph().YToPixel(1.0, 0.0), 267); // the log level axis cannot show data
    EXPECT_EQ(p.graph().YToPixel(100.0, 0.0), 267);
    EXPECT_FALSE(std::isnan(p.graph().PixelToX({100, 0})));
    // Oblique: the depth shifts the point.
    p.doc.SetAxisMax(1, 4.0);
    p.doc.SetLinear(2, 1);
    p.doc.SetAxisMax(2, 1.0);
    p.Prepare(false);
    EXPECT_NE(p.graph().XToPixel(5.0, 4.0), p.graph().XToPixel(5.0, 3.0));
    p.Prepare(true);
    EXPECT_EQ(p.graph().XToPixel(5.0, 4.0), p.graph().XToPixel(5.0, 3.0));
    EXPECT_EQ(p.graph().YToPixel(0.5, 4.0), p.graph().YToPixel(0.5, 3.0));
}

TEST(GraphMapping, TrackMouseCursorMovesLevels)
{
    Plot p;
    ASSERT_TRUE(p.doc.AddDataItem(MakeSet(2, 35, 0.0, 10.0, CAxis::unitHz, [](int) { return 1.0; })));
    p.doc.SetAxisMin(0, 0.0);
    p.doc.SetAxisMax(0, 340.0);
    p.Prepare();
    // Pixel 220 is x = 170, and with points 10 Hz apart that is index 17. The cursor is stored in
    // the document as an index range, not as a pixel.
    p.graph().TrackMouseCursor({220, 100}); // 170 -> index 17
    std::int32_t f = 0, l = 0;
    p.doc.GetIndexRange(0, 0, f, l);
    EXPECT_EQ(f, 17);
    EXPECT_EQ(p.doc.GetSettings().reservedFlag, 1);
}

TEST(GraphAxes, TickCountsAndHistorySteps)
{
    EXPECT_EQ(MaxTickCount(400, 0, 16, 7), 7);
    EXPECT_EQ(MaxTickCount(0, 300, 16, 7), 9);
    // An axis without length, or characters without size, gives no ticks instead of a division by
    // zero.
    EXPECT_EQ(MaxTickCount(0, 0, 16, 7), 0);
    EXPECT_EQ(MaxTickCount(400, 0, 0, 0), 0);
    // Returns 1e300 when there are fewer than two ticks, which would satisfy the lower bounds
    // below without testing anything. The size assertions therefore come first.
    auto minStep = [](const AxisTicks& t) {
        double m = 1e300;
        for (std::size_t i = 1; i < t.majorValues.size(); ++i)
            m = std::min(m, t.majorValues[i] - t.majorValues[i - 1]);
        return m;
    };
    const AxisTicks t100 = HistoryAxisTicks(30, 0.0, 100.0, true, false, true);
    ASSERT_GE(t100.majorValues.size(), 2u);
    EXPECT_GE(minStep(t100), 10.0);
    const AxisTicks t20 = HistoryAxisTicks(30, 0.0, 20.0, true, false, true);
    ASSERT_GE(t20.majorValues.size(), 2u);
    EXPECT_GE(minStep(t20), 5.0);
    EXPECT_EQ(HistoryMinStep(false, 0.0, 100.0), 0);
}

TEST(GraphAxes, TimeAxisSteps)
{
    // 50 minutes: the 5-minute step.
    TimeAxisTicks t = CalcTimeAxisTicks(0.0, 3000.0, 0.0, 50, 390);
    ASSERT_GE(t.ticks.size(), 2u);
    EXPECT_EQ(t.ticks[1].time - t.ticks[0].time, 300.0);
    // 3000 s / 300 s makes 10 intervals, and the ticks at both ends count, hence 11.
    EXPECT_EQ(t.ticks.size(), 11u);
    EXPECT_EQ(t.decimals, 0);
    // 4 s: no step gives more than 5 intervals, the fallback of 1 s.
    t = CalcTimeAxisTicks(100.0, 104.0, 0.0, 50, 390);
    ASSERT_EQ(t.ticks.size(), 5u);
    EXPECT_EQ(t.ticks[1].time - t.ticks[0].time, 1.0);
    EXPECT_EQ(t.ticks[0].x, 50);
    EXPECT_EQ(t.ticks[4].x, 390);
    // 2.0 s of 0.125-s samples: n = 17, g = 4, every fourth sample, 3 decimals.
    t = CalcTimeAxisTicks(1000.0, 1002.0, 0.125, 50, 390);
    ASSERT_EQ(t.ticks.size(), 5u);
    // Four samples of 0.125 s make a step of 0.5 s. These numbers are exact in binary, so the
    // times can be compared for equality.
    for (std::size_t i = 0; i < t.ticks.size(); ++i)
        EXPECT_EQ(t.ticks[i].time, 1000.0 + 0.5 * double(i));
    EXPECT_EQ(t.decimals, 3);
    // Not finite, or a window of no whole second: no ticks.
    EXPECT_TRUE(CalcTimeAxisTicks(0.0, NAN, 0.0, 50, 390).ticks.empty());
    EXPECT_TRUE(CalcTimeAxisTicks(10.2, 10.7, 2.0, 50, 390).ticks.empty());
    // A span of centuries stays bounded.
    EXPECT_LE(CalcTimeAxisTicks(0.0, 1e15, 0.0, 50, 390).ticks.size(), 10000u);
}

TEST(GraphAxes, TimeLabelsNeverOverlap)
{
    const std::vector<CAxisInfo> ticks = {{50, 0, 0}, {80, 0, 1}, {110, 0, 2}, {200, 0, 3}};
    const std::vector<std::int32_t> widths = {40, 40, 40, 40};
    const auto lefts = PlaceTimeLabels(ticks, widths, 7, 50, 390);
    EXPECT_EQ(lefts[0], 30);            // the first is always drawn
    EXPECT_EQ(lefts[1], kLabelSkipped); // 60 - 7 < 70
    // The distance is measured from the last label drawn, not from the last one tried. The first
    // ends at 50 + 20 = 70, so the second is skipped, and the third has to clear 70 and not the
    // 100 where the skipped one would have ended.
    EXPECT_EQ(lefts[2], 90);            // 90 - 7 >= 70
    EXPECT_EQ(lefts[3], 180);
    // The centre stays inside plot left - 6C + w/2 .. plot right + 4C - w/2.
    const auto edge = PlaceTimeLabels({{0, 0, 0}, {1000, 0, 1}}, {40, 40}, 7, 50, 390);
    // The centre is held at 50 - 42 + 20 = 28, which puts the left side at 8. On the right the
    // centre stops at 390 + 28 - 20 = 398, so that label starts at 378.
    EXPECT_EQ(edge[0], 50 - 42);
    EXPECT_EQ(edge[1], 390 + 28 - 40);
}

// A graph made for loading from an archive reads the "Spectrum" settings as one made for a view does.
TEST(GraphMapping, EveryConstructorReadsTheSpectrumSettings)
{
    // The hook belongs to the class, so it must be in place before the graphs are constructed.
    CGraph::ProfileHook = [](const char* section, const char* entry, std::int32_t def) -> std::int32_t {
        if (std::string(section) != "Spectrum")
            return def;
        const std::string e = entry;
        return e == "Post A Weight" ? 1 : e == "FFT Scaling" ? 4 : e == "FFT dBEng" ? 1 : e == "FFT System" ? 1
               : e == "FFT Data"    ? 9 // out of range: the default
                                    : def;
    };
    CDisplayDoc doc;
    const std::unique_ptr<CGraph> graphs[] = {std::make_unique<CGraph>(), std::make_unique<CGraph>(&doc),
                                              std::make_unique<CGraphSpectrum>()};
    // Cleared before the checks, so the getters can only return what the constructors read, and
    // later tests in the same process do not see these settings.
    CGraph::ProfileHook = nullptr;
    for (const auto& g : graphs) {
        EXPECT_TRUE(g->GetPostAWeighting());
        EXPECT_EQ(g->GetFFTScaling(), 4);
        EXPECT_EQ(g->GetFFTDisplayMode(), 1);
        EXPECT_EQ(g->GetFFTSystem(), 1);
        EXPECT_EQ(g->GetFFTData(), 0);
    }
}
