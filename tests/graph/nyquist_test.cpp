/*
 * Checks the Nyquist graph, which draws complex values as points in a plane with the real part
 * across and the imaginary part up. Each NyquistDoc puts one complex vector into a document,
 * switches it to the Nyquist kind and sets the limits; Prepare then lays out the plot, which the
 * pixel mapping and clicks rely on. A click finds an element from its pixel position and writes
 * index ranges back to the document, and Range reads them: level 0 is the main cursor, 1 the
 * second cursor and 2 the band.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "graph/display_doc.h"
#include "graph/graph_nyquist.h"
#include "platform/key_state.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"

namespace {

const platform::Rect kNyquistClient{0, 0, 500, 300};

// A display document in the Nyquist kind whose active item holds the given complex values on a 1-Hz
// axis from 0 Hz; level axis 0..100 (linear) unless changed.
struct NyquistDoc {
    CDisplayDoc doc;
    explicit NyquistDoc(const std::vector<CComplex>& values)
    {
        auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
        const CAxisLinear axis(std::int32_t(values.size()), 0.0, 1.0, CAxis::unitHz);
        set->SetAt(0, std::make_unique<CZRDataVector>(axis, values.data()));
        set->SetIntAttribute("KEY_Power", 1);
        set->SetIntAttribute("KEY_Ratio", 0);
        EXPECT_TRUE(doc.AddDataItem(set));
        doc.SetDisplayKind(4);
        doc.SetAxisMin(0, 0.0);
        doc.SetAxisMax(0, double(values.size()));
        // The limits lie evenly around 0, so the origin falls in the middle of the plot and
        // negative parts can be shown on the linear axis.
        doc.SetAxisMin(2, -100.0);
        doc.SetAxisMax(2, 100.0);
    }
    // The cast to a reference throws std::bad_cast if the document's graph is of another kind, so
    // a wrong set-up fails here.
    CGraphNyquist& graph() { return dynamic_cast<CGraphNyquist&>(*doc.GetGraph()); }
    void Prepare() { graph().PreparePlot(true, true, false, nullptr, kNyquistClient); }
    void Click(int x, int y, bool shift, bool control)
    {
        // The key state outlives the call, so it is set just before the click and reset after it;
        // otherwise the modifiers would leak into the next click.
        platform::CurrentKeyState() = {shift, control};
        graph().OnLButtonDown(0, x, y, kNyquistClient);
        platform::CurrentKeyState() = {};
    }
    std::pair<int, int> Range(int level)
    {
        std::int32_t f = 0, l = 0;
        doc.GetIndexRange(0, level, f, l);
        return {f, l};
    }
};

std::vector<CComplex> Ramp(int n)
{
    // Element i lies at (2i - 50, 50 - i), so no two elements share a point and a click has one
    // nearest element.
    std::vector<CComplex> v;
    for (int i = 0; i < n; ++i)
        v.emplace_back(2.0 * i - 50.0, 50.0 - i);
    return v;
}

} // namespace

TEST(GraphNyquist, SquarePlotMarginsAndRegions)
{
    NyquistDoc n(Ramp(4));
    n.Prepare();
    // The usual margins leave 440 by 245 pixels. The 195 pixels too many are split into 97 on each
    // side, giving 50 + 97 = 147 and 10 + 97 = 107; the odd pixel makes the plot 246 wide.
    EXPECT_EQ(n.graph().GetMargins(), (platform::Rect{147, 20, 107, 35}));
    EXPECT_EQ(n.graph().GetPlotRect(), (platform::Rect{147, 20, 393, 265}));
    // A tall target widens top and bottom instead.
    n.graph().PreparePlot(true, true, false, nullptr, {0, 0, 200, 400});
    EXPECT_EQ(n.graph().GetMargins(), (platform::Rect{50, 122, 10, 137}));
    n.Prepare();
    const struct {
        int x, y, region;
    } cases[] = {{200, 100, 1}, {100, 100, 3}, {200, 280, 3}, {200, 10, 7},
                 {450, 100, 0}, {10, 10, 0},   {10, 290, 0},  {450, 290, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(n.graph().HitTest(c.x, c.y, kNyquistClient), c.region) << c.x << "," << c.y;
}

TEST(GraphNyquist, HorizontalMappingFollowsTheLevelAxis)
{
    NyquistDoc n(Ramp(4));
    n.Prepare();
    // Linear: -100..100 across 246 pixels, both axes on the same scale.
    EXPECT_EQ(n.graph().RealToPixel(-100.0), 147);
    EXPECT_EQ(n.graph().RealToPixel(0.0), 270);
    EXPECT_EQ(n.graph().RealToPixel(100.0), 393);
    EXPECT_EQ(n.graph().ValueToPixel({0.0, 0.0}).y, n.graph().YToPixel(0.0, 0.0));

    // dB axis, reference 2, range 0.2 .. 20 (ratio 100): -20 .. +20 dB.
    n.doc.SetLevelIndB(1);
    n.doc.SetdBReference(2.0);
    n.doc.SetLevelRangeRatio(100.0);
    n.doc.SetAxisMax(2, 20.0);
    n.Prepare();
    EXPECT_EQ(n.graph().RealToPixel(2.0), 270); // 0 dB in the middle
    EXPECT_EQ(n.graph().RealToPixel(20.0), 393);
    EXPECT_EQ(n.graph().RealToPixel(-1.0), 145); // not shown by a dB axis: 2 pixels outside
    EXPECT_EQ(n.graph().RealToPixel(std::nan("")), 145);

    // Logarithmic: 0.2 .. 20 in decades.
    n.doc.SetLevelIndB(0);
    n.doc.SetLinear(2, 0);
    n.Prepare();
    // The middle of the decades is sqrt(0.2 * 20) = 2. The lower end comes from the maximum and
    // the range ratio, not from the minimum of -100 set at the start, which has no logarithm.
    EXPECT_EQ(n.graph().RealToPixel(2.0), 270);
}

TEST(GraphNyquist, OutsideRunsCollapseToTheirLastPoint)
{
    const platform::Rect plot{0, 0, 100, 100};
    using P = platform::Point;
    const std::vector<P> in{{10, 10}, {200, 10}, {300, 10}, {400, 10}, {20, 20},
                            {-5, 5},  {30, 30},  {-1, 0},   {0, -1}};
    const std::vector<P> want{{10, 10}, {400, 10}, {20, 20}, {-5, 5}, {30, 30}, {0, -1}};
    // Keeping the last point of a run means that the segment coming back into the plot starts
    // where it should. The points at 200 and 300 disappear, while a single outside point such as
    // (-5, 5) stays.
    EXPECT_EQ(CGraphNyquist::CollapseOutsideRuns(in, plot), want);
    // All outside: one point remains.
    EXPECT_EQ(CGraphNyquist::CollapseOutsideRuns({{-1, 0}, {-2, 0}, {-3, 0}}, plot),
              (std::vector<P>{{-3, 0}}));
    EXPECT_TRUE(CGraphNyquist::CollapseOutsideRuns({}, plot).empty());
}

TEST(GraphNyquist, ValueRange)
{
    NyquistDoc n({{-3.0, 0.5}, {2.0, -7.0}, {std::nan(""), 1.0}});
    double lo = 0.0, hi = 0.0;
    EXPECT_TRUE(n.graph().GetValueRange(lo, hi, 3));
    // The range covers the magnitudes of both parts: -7 gives the maximum 7, and 0.5 is the
    // smallest. The NaN must not spoil either limit.
    EXPECT_EQ(lo, 0.5);
    EXPECT_EQ(hi, 7.0);
    // No element: the empty range.
    EXPECT_FALSE(n.graph().GetValueRange(lo, hi, 0));
    EXPECT_EQ(lo, std::numeric_limits<double>::max());
    // This is the smallest positive normal double, not the most negative one. With the minimum at
    // the largest double, the empty range has its limits reversed.
    EXPECT_EQ(hi, 2.2250738585072014e-308);
    CDisplayDoc empty;
    CGraphNyquist g(&empty);
    EXPECT_FALSE(g.GetValueRange(lo, hi, 10));
    EXPECT_EQ(lo, std::numeric_limits<double>::max());
    EXPECT_EQ(hi, std::numeric_limits<double>::min());
}

TEST(GraphNyquist, ClickMovesCursorsByMode)
{
    NyquistDoc n(Ramp(50));
    n.Prepare();
    auto clickAt = [&](int e, bool shift, bool control) {
        const platform::Point p = n.graph().ValueToPixel(Ramp(50)[std::size_t(e)]);
        // One pixel to the side still picks the element meant, as neighbours are about 2.5 pixels
        // apart across. The click therefore tests a nearest search and not an exact hit.
        n.Click(p.x + 1, p.y, shift, control);
    };
    // Mode 0 and 3: plain clicks move the main cursor, modified clicks nothing.
    for (int mode : {0, 3}) {
        n.doc.SetCursorMode(0, mode);
        n.doc.SetIndexRange(0, 0, 0, 0);
        clickAt(7, false, false);
        EXPECT_EQ(n.Range(0), std::make_pair(7, 7)) << mode;
        clickAt(9, true, false);
        EXPECT_EQ(n.Range(0), std::make_pair(7, 7)) << mode;
    }
    // Mode 1: shift or control moves the second cursor.
    n.doc.SetCursorMode(0, 1);
    clickAt(12, false, true);
    EXPECT_EQ(n.Range(1), std::make_pair(12, 12));
    // The main cursor must still be at 7, where the loop above left it.
    EXPECT_EQ(n.Range(0).first, 7);
    // Mode 2, symmetric band (10, 20): shift at 30 moves it to (25, 35); control at 12 resizes it.
    n.doc.SetCursorMode(0, 2);
    n.doc.SetDeltaBandSymmetric(1);
    n.doc.SetIndexRange(0, 2, 10, 20);
    clickAt(30, true, false);
    // The band keeps its half width of 5 and moves its centre from 15 to 30.
    EXPECT_EQ(n.Range(2), std::make_pair(25, 35));
    n.doc.SetIndexRange(0, 2, 10, 20);
    clickAt(12, false, true);
    // Control keeps the centre at 15 and takes the distance to the click as the new half width: 3
    // for element 12, giving 12 to 18, and 2 for element 17, giving 13 to 17. The band is reset
    // before each click because the result depends on the old one.
    EXPECT_EQ(n.Range(2), std::make_pair(12, 18));
    n.doc.SetIndexRange(0, 2, 10, 20);
    clickAt(17, false, true);
    EXPECT_EQ(n.Range(2), std::make_pair(13, 17));
    // Not symmetric: shift sets the first index, control the last.
    n.doc.SetDeltaBandSymmetric(0);
    n.doc.SetIndexRange(0, 2, 10, 20);
    clickAt(5, true, false);
    EXPECT_EQ(n.Range(2).first, 5);
    clickAt(40, false, true);
    EXPECT_EQ(n.Range(2).second, 40);
    // Mode 4: nothing.
    n.doc.SetCursorMode(0, 4);
    n.doc.SetIndexRange(0, 0, 3, 3);
    clickAt(40, false, false);
    EXPECT_EQ(n.Range(0), std::make_pair(3, 3));
}

TEST(GraphNyquist, ClickPicksElementsOutsideTheDrawnRange)
{
    NyquistDoc n(Ramp(50));
    n.doc.SetAxisMin(0, 0.0);
    n.doc.SetAxisMax(0, 10.0); // only elements 0..10 are drawn
    n.Prepare();
    // Element 40 is (30, 10), inside the value limits but beyond the frequency limit of 10. The
    // search runs over the whole vector, so it is picked although it is not drawn.
    const platform::Point p = n.graph().ValueToPixel(Ramp(50)[40]);
    n.Click(p.x, p.y, false, false);
    EXPECT_EQ(n.Range(0), std::make_pair(40, 40));
}
