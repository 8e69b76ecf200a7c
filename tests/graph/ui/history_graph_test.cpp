// The history graph: decimation, pens, value range, window read-back, zoom, scrolling, mouse and key
// selection, read-out, marker rows and hit test, and the limits (no data, one sample, special levels).
#include <gtest/gtest.h>

#include <algorithm>
#include <QImage>
#include <QPdfWriter>
#include <cmath>
#include <limits>
#include <vector>

#include "app/main_app.h"
#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "graph/selection_model.h"
#include "platform/command_target.h"
#include "platform/key_state.h"
#include "platform/qt/painter_context.h"
#include "platform/scroll_bar.h"
#include "project/marker_map.h"
#include "project/range.h"
#include "project/tree_item.h"
#include "tests/graph/graph_fixture.h"
#include "tests/support/test_env.h"
#include "tests/values/values_test_util.h"
#include "values/db_value.h"

using graphtest::MakeSet;
using platform::PainterContext;

namespace {

// Drawing and mouse calls share this rectangle, because the mapping between indexes and pixels
// depends on the client size.
const platform::Rect kHistoryClient{0, 0, 800, 400};

// A painter context that keeps every polyline with the pen it was drawn with.
class RecordingContext : public PainterContext {
public:
    using PainterContext::PainterContext;
    struct Line {
        std::vector<platform::Point> points;
        platform::Pen pen;
    };
    // Copies the points, since the pointer is the caller's, along with the pen selected at that
    // moment. The line is then drawn as usual.
    bool Polyline(const platform::Point* points, int count) override
    {
        lines.push_back({std::vector<platform::Point>(points, points + count), GetPen()});
        return PainterContext::Polyline(points, count);
    }
    std::vector<Line> lines;
};

// Every hint the display document sends, with the range it carries.
class HintLog : public platform::DocumentView {
public:
    struct Entry {
        std::intptr_t hint;
        std::int32_t first, last;
    };
    // A hint that carries no range is logged with -1 for both ends; dynamic_cast also gives null
    // for a null object.
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint,
                          platform::ArchiveObject* object) override
    {
        const auto* r = dynamic_cast<const CRange*>(object);
        entries.push_back({hint, r ? r->start : -1, r ? r->end : -1});
    }
    // Looks for a hint at any position. Tests that care about the order read the entries directly.
    bool Has(std::intptr_t hint) const
    {
        for (const Entry& e : entries)
            if (e.hint == hint)
                return true;
        return false;
    }
    std::vector<Entry> entries;
};

// A history of n samples start + i * step seconds, values value(i), shown whole on a 20..100 dB axis.
struct History {
    // The document owns the graph, so the plain pointer is valid as long as doc is.
    CDisplayDoc doc;
    CGraphHistory* graph = nullptr;
    HintLog log;
    QImage image{kHistoryClient.right, kHistoryClient.bottom, QImage::Format_RGB32};

    // Builds the document in the order the graph needs: graph, data sets, axis, data range, then
    // binding and the full window. With several sets each one gets the same values and its own
    // title.
    template <class V> History(int n, double start, double step, V value, bool stepFlag = false, int sets = 1)
    {
        doc.SetGraph(std::make_unique<CGraphHistory>(&doc));
        graph = static_cast<CGraphHistory*>(doc.GetGraph());
        for (int s = 0; s < sets; ++s) {
            CDataSet* set = MakeSet(1, n, start, step, CAxis::unitSecond, value);
            set->m_bStep = stepFlag ? 1 : 0;
            set->m_color = 0x0000FF;
            set->SetStringAttribute("KEY_Title", "LAeq" + std::to_string(s));
            EXPECT_TRUE(doc.AddDataItem(set));
        }
        doc.SetDisplayKind(2);
        doc.SetAxisMin(2, 20.0);
        doc.SetAxisMax(2, 100.0);
        // The range has to be known before the data are bound, and Unzoom() then shows all of it.
        graph->SetDataRange(0, n - 1);
        graph->BindData();
        graph->SetupScrollBar(nullptr);
        graph->Unzoom();
        // The log joins last, so that hints sent during the set-up do not reach the entries a test
        // looks at.
        doc.AddView(&log);
    }
    explicit History(int n) : History(n, 0.0, 1.0, [](int) { return 60.0; }) {}
    // log is destroyed before doc, so it has to be taken off the document here, while both still
    // exist.
    ~History() { doc.RemoveView(&log); }

    // Sets up the plot and its pixel mapping without painting. Tests call it before they turn
    // indexes into mouse positions.
    void Prepare()
    {
        PainterContext dc(image);
        graph->PreparePlot(true, true, false, &dc, kHistoryClient);
    }
    // Returns the polylines of Draw() alone, because those of the background are dropped first.
    // The mapping left behind is the one for r.
    std::vector<RecordingContext::Line> DrawScreen(const platform::Rect& r = kHistoryClient)
    {
        RecordingContext dc(image, platform::DeviceKind::Display);
        graph->FillBackground(dc, r);
        dc.lines.clear();
        graph->Draw(dc, r);
        return dc.lines;
    }
    // Sets the window by its first and last index, both included.
    void Window(int first, int last)
    {
        graph->SetVisibleFirst(first);
        graph->SetVisibleLast(last);
    }
    // Starts from -1 so that a call that writes nothing back shows up as (-1, -1).
    std::pair<int, int> Visible()
    {
        std::int32_t a = -1, b = -1;
        graph->GetVisibleRange(a, b);
        return {a, b};
    }
};

} // namespace

// ---- decimation and curves ----

TEST(HistoryGraphDraw, DecimatesToTwoPointsPerBucket)
{
    // Two points a bucket allow 3000 / 2 = 1500 buckets. 10000 / 1500 is rounded up to 7 samples
    // each, and 10000 / 7 up to 1429 buckets.
    std::int32_t k = 0, q = 0;
    CGraphHistory::DecimationFor(10000, 3000, k, q);
    EXPECT_EQ(k, 7);
    EXPECT_EQ(q, 1429);
    CGraphHistory::DecimationFor(10000, 1500, k, q);
    EXPECT_EQ(k, 14);
    EXPECT_EQ(q, 715);
    // 864000 / 1500 divides evenly into 576 samples, so the limit of 1500 buckets is reached
    // exactly.
    CGraphHistory::DecimationFor(864000, 3000, k, q);
    EXPECT_EQ(k, 576);
    EXPECT_EQ(q, 1500);

    History h(10000, 0.0, 1.0, [](int i) { return 40.0 + (i * 37 % 41); });
    const auto lines = h.DrawScreen();
    ASSERT_EQ(lines.size(), 1u);
    // 1429 buckets with two points each.
    EXPECT_EQ(lines[0].points.size(), 2858u);
    EXPECT_EQ(h.graph->m_nLastPointsDrawn, 2858);
}

// More than 65,536 visible samples show the wait cursor for the drawing, and take it away at its end.
TEST(HistoryGraphDraw, ALongWindowIsDrawnUnderTheWaitCursor)
{
    // The two counts lie on either side of the limit: 65536 samples make no call, one more makes
    // on and then off.
    for (const auto& [n, wanted] :
         {std::pair{65536, std::vector<bool>{}}, {65537, std::vector<bool>{true, false}}}) {
        History h(n, 0.0, 1.0, [](int i) { return 40.0 + i % 7; });
        std::vector<bool> calls;
        CTreeItem::s_waitCursor = [&calls](bool on) { calls.push_back(on); };
        h.DrawScreen();
        // The hook is static and refers to the local calls, so it must be taken out before that
        // goes out of scope.
        CTreeItem::s_waitCursor = nullptr;
        EXPECT_EQ(calls, wanted) << n;
    }
}

TEST(HistoryGraphDraw, BucketKeepsLowestAndHighestInIndexOrderFirstOnTies)
{
    // Buckets of 7 over 10,000 samples. Bucket 0: highest at 2 and again at 5, lowest at 4 and 6.
    std::vector<double> v(10000, 50.0);
    // Both extremes of the bucket occur twice, so the result shows which of the equal samples is
    // kept.
    v[2] = 90.0;
    v[5] = 90.0;
    v[4] = 30.0;
    v[6] = 30.0;
    // Bucket 1 (7..13): lowest before highest.
    v[8] = 25.0;
    v[12] = 95.0;
    History h(10000, 0.0, 1.0, [&](int i) { return v[std::size_t(i)]; });
    const auto lines = h.DrawScreen();
    ASSERT_EQ(lines.size(), 1u);
    const auto& p = lines[0].points;
    // Sets the mapping up again with the client area used for the drawing, so the expected pixels
    // match the recorded ones.
    h.Prepare();
    auto x = [&](int i) { return h.graph->XToPixel(double(i), 0.0); };
    auto y = [&](double l) { return h.graph->YToPixel(l, 0.0); };
    // Index 2 wins over 5 and index 4 over 6. The highest sample comes first here because it has
    // the smaller index.
    EXPECT_EQ(p[0].x, x(2));
    EXPECT_EQ(p[0].y, y(90.0));
    EXPECT_EQ(p[1].x, x(4));
    EXPECT_EQ(p[1].y, y(30.0));
    // In bucket 1 the lowest sample, index 8, precedes the highest, index 12; the order follows
    // time and not level.
    EXPECT_EQ(p[2].x, x(8));
    EXPECT_EQ(p[2].y, y(25.0));
    EXPECT_EQ(p[3].x, x(12));
    EXPECT_EQ(p[3].y, y(95.0));
}

// Every bucket keeps the rows its samples map to one by one, whatever the values: ties on a row (the
// first sample wins), values beyond the axis and the device, and values that are no number.
TEST(HistoryGraphDraw, DecimatedBucketsKeepTheRowsOfTheirSamples)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double odd[] = {nan, inf, -inf, 1e300, -1e300, DB_NO_VALUE, DB_OVER_RANGE, 1e5, -1e5, 100.0, 20.0};
    // A count that leaves the last bucket short: 67 samples a bucket make 1492 full ones and 39
    // samples over.
    const int n = 100003;
    std::vector<double> v(std::size_t(n), 0.0);
    // A slow wave with a scatter of 0 to 6 dB on it, so that the extremes fall at changing places
    // within the buckets.
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = 60.0 + 25.0 * std::sin(i / 900.0) + double((i * 7919) % 61) / 10.0;
    // The distance is larger than a bucket, so no bucket gets two of these values, and 25 places
    // are enough to use each of the 11 twice.
    for (int i = 5; i < n; i += 4099)
        v[std::size_t(i)] = odd[(i / 4099) % std::size(odd)];
    // With 67 samples a bucket this covers five whole buckets, 3015 to 3349.
    for (int i = 3000; i < 3400; ++i)
        v[std::size_t(i)] = nan; // a whole bucket and more without a number
    History h(n, 0.0, 1.0, [&](int i) { return v[std::size_t(i)]; });
    // The full data, a window starting inside what was a bucket before, and one at the end of the
    // data; they give buckets of 67, 52 and 14 samples.
    for (auto [first, last] : {std::pair{0, n - 1}, {1234, 77777}, {n - 20000, n - 1}}) {
        h.Window(first, last);
        const auto lines = h.DrawScreen();
        ASSERT_EQ(lines.size(), 1u);
        const auto& p = lines[0].points;
        const auto [a, b] = h.Visible();
        std::int32_t k = 0, q = 0;
        CGraphHistory::DecimationFor(b - a + 1, CGraphHistory::kScreenPoints, k, q);
        std::vector<platform::Point> expected;
        // Buckets count from the first visible index and not from 0; the last one ends at b.
        for (int s = a; s <= b; s += k) {
            // The plain form of the rule: compare pixel rows, not levels. Rows grow downwards, so
            // the greatest row is the lowest level, and the strict comparisons keep the first
            // sample on a tie.
            int low = s, high = s;
            for (int i = s + 1; i <= std::min(b, s + k - 1); ++i) {
                const int row = h.graph->YToPixel(v[std::size_t(i)], 0.0);
                if (row > h.graph->YToPixel(v[std::size_t(low)], 0.0))
                    low = i;
                if (row < h.graph->YToPixel(v[std::size_t(high)], 0.0))
                    high = i;
            }
            // Writes two points even when one sample is both lowest and highest, which keeps the
            // count at twice the buckets.
            for (int i : {std::min(low, high), std::max(low, high)})
                expected.push_back(
                    {h.graph->XToPixel(double(i), 0.0), h.graph->YToPixel(v[std::size_t(i)], 0.0)});
        }
        ASSERT_EQ(p.size(), expected.size()) << first;
        for (std::size_t j = 0; j < p.size(); ++j) {
            EXPECT_EQ(p[j].x, expected[j].x) << first << " point " << j;
            EXPECT_EQ(p[j].y, expected[j].y) << first << " point " << j;
        }
    }
}

TEST(HistoryGraphDraw, PrintedDecimationFollowsProfileResolutionAsStoredUnlessItHalvesToNothing)
{
    struct Case {
        std::int32_t stored;
        std::int32_t read;
    };
    // A value whose half is 0 in whole numbers, or negative, reads as 1500. From 2 upwards the
    // stored number is used, with no upper limit up to 100000.
    const Case cases[] = {{1500, 1500}, {1, 1500},  {0, 1500},        {-5, 1500},
                          {2, 2},       {100, 100}, {100000, 100000}, {2000, 2000}};
    for (const Case& c : cases) {
        ASSERT_TRUE(
            GetMainApp().WriteProfileInt("Print Settings", "ProfileResolution", c.stored, false, true));
        EXPECT_EQ(CGraphHistory::ReadProfileResolution(), c.read) << c.stored;
    }
    // The profile is shared by the tests of this program, so the usual value is put back, and the
    // print below relies on it.
    ASSERT_TRUE(GetMainApp().WriteProfileInt("Print Settings", "ProfileResolution", 1500, false, true));

    History h(10000, 0.0, 1.0, [](int i) { return 40.0 + (i * 37 % 41); });
    testenv::TempDir tmp;
    const std::string path = (tmp / "print.pdf").string();
    QPdfWriter pdf(QString::fromStdString(path));
    RecordingContext dc(pdf);
    const platform::Rect page{0, 0, pdf.width(), pdf.height()};
    h.graph->FillBackground(dc, page);
    dc.lines.clear();
    h.graph->Draw(dc, page);
    // A print also draws legend lines, so the number of lines is left open and the curve is the
    // first.
    ASSERT_GE(dc.lines.size(), 1u);
    // 1500 points allow 750 buckets: 14 samples each, 715 buckets, two points each.
    EXPECT_EQ(dc.lines[0].points.size(), 1430u);
}

TEST(HistoryGraphDraw, StepDrawingOnlyWithTwoPixelsPerSample)
{
    struct Case {
        int width;
        std::size_t points;
    };
    // Plot width = client width - 66: 466 px gives 232 >= 200, 398 px gives 198 < 200.
    for (const Case& c : {Case{466, 400}, Case{464, 200}, Case{400, 200}}) {
        // A client width of 466 leaves a plot of 400 pixels, exactly two for each of the 200
        // samples, and steps then take two points a sample. At 464 the plot has 398 and each
        // sample gives one point.
        History h(
            200, 0.0, 1.0, [](int) { return 60.0; }, true);
        h.graph->SetupScrollBar(nullptr);
        const auto lines = h.DrawScreen({0, 0, c.width, 300});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].points.size(), c.points) << c.width;
    }
}

TEST(HistoryGraphDraw, IntervalModeDrawsEdgeLinesToNeighboursOutsideTheWindow)
{
    // Neighbouring samples differ by 40 dB, so a line towards a sample outside the window cannot
    // be mistaken for one that stays level.
    History h(
        10000, 0.0, 1.0, [](int i) { return i % 2 ? 40.0 : 80.0; }, true);
    h.graph->SetupScrollBar(nullptr);
    ASSERT_TRUE(h.graph->IsIntervalMode());
    // A window drawn sample by sample, and one decimated (8,000 samples in buckets of 6: 2,668 points).
    const struct {
        int first, last;
        std::size_t points;
    } cases[] = {{1000, 1999, 1000}, {1000, 8999, 2668}};
    for (const auto& c : cases) {
        h.Window(c.first, c.last);
        RecordingContext dc(h.image, platform::DeviceKind::Display);
        h.graph->FillBackground(dc, kHistoryClient);
        dc.lines.clear();
        h.graph->Draw(dc, kHistoryClient);
        // The left edge line, the right edge line, then the curve.
        ASSERT_EQ(dc.lines.size(), 3u) << c.last;
        const auto& curve = dc.lines[2].points;
        EXPECT_EQ(curve.size(), c.points);
        const platform::Rect plot = h.graph->GetPlotRect();
        const int yLow = h.graph->YToPixel(40.0, 0.0), yHigh = h.graph->YToPixel(80.0, 0.0);
        // The neighbour just outside, index 999, has 40 dB and the first sample 80 dB, so the line
        // starts at the plot edge on the middle row between them and ends at the curve's first
        // point.
        const std::vector<platform::Point> left{{plot.left, (yLow + yHigh) / 2}, curve.front()};
        // On the right the last sample is the one with 40 dB and the next has 80 dB, which gives
        // the same middle row.
        const std::vector<platform::Point> right{{plot.right, (yLow + yHigh) / 2}, curve.back()};
        EXPECT_EQ(dc.lines[0].points, left) << c.last;
        EXPECT_EQ(dc.lines[1].points, right) << c.last;
    }
    // At the data's ends there is nothing to lead to.
    h.Window(0, 999);
    RecordingContext dc(h.image, platform::DeviceKind::Display);
    h.graph->FillBackground(dc, kHistoryClient);
    dc.lines.clear();
    h.graph->Draw(dc, kHistoryClient);
    EXPECT_EQ(dc.lines.size(), 2u);
}

TEST(HistoryGraphDraw, BlackAndWhitePrintDashesByDrawnSetsSkippingHiddenOnes)
{
    for (int grid : {0, 1}) {
        // Seven sets with one hidden leave six drawn, one more than there are pen styles.
        History h(
            100, 0.0, 1.0, [](int) { return 60.0; }, false, 7);
        h.doc.SetColorOutput(0);
        h.doc.SetGridLines(grid);
        // The second set is hidden: not drawn, not counted.
        auto it = h.doc.GetDataItems().begin();
        ++it;
        static_cast<CDataSet*>(*it)->m_bShown = 0;
        testenv::TempDir tmp;
        const std::string path = (tmp / "bw.pdf").string();
        QPdfWriter pdf(QString::fromStdString(path));
        RecordingContext dc(pdf);
        const platform::Rect page{0, 0, pdf.width(), pdf.height()};
        h.graph->FillBackground(dc, page);
        dc.lines.clear();
        h.graph->Draw(dc, page);
        // Each set's curve, then its legend line.
        ASSERT_EQ(dc.lines.size(), 12u);
        // With grid lines on, the third set is dash-dotted instead of dotted.
        const std::uint32_t third = grid ? platform::PS_DASHDOT : platform::PS_DOT;
        // The sixth drawn set starts again with the solid pen. The hidden set uses up no style, so
        // the second drawn one is dashed.
        const std::uint32_t expected[] = {platform::PS_SOLID,   platform::PS_DASH,       third,
                                          platform::PS_DASHDOT, platform::PS_DASHDOTDOT, platform::PS_SOLID};
        for (std::size_t i = 0; i < 6; ++i) {
            // Even entries are curves and odd ones their legend lines. The curve is black although
            // the set's own colour is red.
            EXPECT_EQ(dc.lines[2 * i].pen.style, expected[i]) << grid << " " << i;
            EXPECT_EQ(dc.lines[2 * i].pen.color, 0u);
            EXPECT_EQ(dc.lines[2 * i + 1].pen.style, expected[i]);
        }
    }
}

TEST(HistoryGraphDraw, ColourPrintPenWidthIsResolutionOver150)
{
    History h(100);
    testenv::TempDir tmp;
    const std::string path = (tmp / "colour.pdf").string();
    QPdfWriter pdf(QString::fromStdString(path));
    // Set before the page size is read, as width() and height() count device pixels.
    pdf.setResolution(600);
    RecordingContext dc(pdf);
    const platform::Rect page{0, 0, pdf.width(), pdf.height()};
    h.graph->FillBackground(dc, page);
    dc.lines.clear();
    h.graph->Draw(dc, page);
    ASSERT_EQ(dc.lines.size(), 2u);
    // 600 / 150 = 4 device pixels; in a colour print the set keeps its own colour.
    EXPECT_EQ(dc.lines[0].pen.width, 4);
    EXPECT_EQ(dc.lines[0].pen.color, 0x0000FFu);
}

TEST(HistoryGraphDraw, SpecialLevelsAndNonFiniteValuesLeaveThePlotTheRightWay)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The comments and loops below refer to these by index: 1, 3, 4 and 7 leave at the bottom, 5,
    // 6 and 8 at the top.
    const double v[] = {60.0, DB_NO_VALUE, 60.0, DB_UNDEFINED, nan, DB_OVER_RANGE, inf, -inf, 1e300, 60.0};
    History h(10, 0.0, 1.0, [&](int i) { return v[i]; });
    const auto lines = h.DrawScreen();
    ASSERT_EQ(lines.size(), 1u);
    const platform::Rect plot = h.graph->GetPlotRect();
    const auto& p = lines[0].points;
    // Ten samples are not decimated, so point i belongs to sample i.
    ASSERT_EQ(p.size(), 10u);
    EXPECT_GT(p[0].y, plot.top);
    EXPECT_LT(p[0].y, plot.bottom);
    // -327 between two 60-dB samples is a spike to the bottom (and beyond, cut by the clip).
    for (int i : {1, 3, 4, 7})
        EXPECT_GE(p[std::size_t(i)].y, plot.bottom) << i;
    for (int i : {5, 6, 8})
        EXPECT_LE(p[std::size_t(i)].y, plot.top) << i;
    // Rows stay within 16 bits, so even 1e300 and the infinities become finite coordinates.
    for (const auto& q : p) {
        EXPECT_GE(q.y, -32768);
        EXPECT_LE(q.y, 32767);
    }
}

// ---- limits ----

TEST(HistoryGraphLimits, NoDataDrawsBackgroundOnlyAndIgnoresInput)
{
    // The graph has no data set and no range; each call below has to cope with that by itself.
    CDisplayDoc doc;
    doc.SetGraph(std::make_unique<CGraphHistory>(&doc));
    auto* graph = static_cast<CGraphHistory*>(doc.GetGraph());
    QImage image(400, 300, QImage::Format_RGB32);
    RecordingContext dc(image, platform::DeviceKind::Display);
    graph->FillBackground(dc, {0, 0, 400, 300});
    dc.lines.clear();
    graph->Draw(dc, {0, 0, 400, 300});
    graph->DrawSelectionAndCursor(dc, {0, 0, 400, 300}, true);
    EXPECT_TRUE(dc.lines.empty());
    platform::CmdUI ui(1);
    graph->OnUpdateZoomIn(&ui);
    EXPECT_FALSE(ui.m_bEnabled);
    graph->OnUpdateUnzoom(&ui);
    EXPECT_FALSE(ui.m_bEnabled);
    // Press, move and release leave no selection behind, and the release reports false.
    graph->OnLButtonDown(0, 100, 100, {0, 0, 400, 300});
    graph->OnMouseMove(200, 100, {0, 0, 400, 300});
    EXPECT_FALSE(graph->OnLButtonUp(0, 200, 100, {0, 0, 400, 300}));
    EXPECT_FALSE(graph->IsSelecting());
    graph->ZoomIn();
    graph->ZoomOut();
    graph->OnHScroll(platform::SB_LINERIGHT, 0, nullptr);
    // Filled beforehand, to show that the read-out clears the text and does not just leave it
    // alone.
    std::string text = "x";
    graph->GetReadOutText(text);
    EXPECT_EQ(text, "");
}

// A set-up without a device does nothing: the plot, its mapping and the level labels stay as the
// last painting left them.
TEST(HistoryGraphLimits, ASetUpWithoutADeviceChangesNothing)
{
    History h(100);
    h.DrawScreen();
    const platform::Rect plot = h.graph->GetPlotRect();
    const int x = h.graph->XToPixel(50.0, 0.0), y = h.graph->YToPixel(60.0, 0.0);
    // The style and the smaller client area below differ from the last painting, so any set-up
    // work would show in the plot, the mapping or the style.
    h.doc.SetNumberStyle(2, 0);
    h.graph->PreparePlot(true, true, true, nullptr, {0, 0, 200, 100});
    EXPECT_EQ(h.graph->GetPlotRect(), plot);
    EXPECT_EQ(h.graph->XToPixel(50.0, 0.0), x);
    EXPECT_EQ(h.graph->YToPixel(60.0, 0.0), y);
    EXPECT_EQ(h.doc.GetNumberStyle(2), 0);
}

TEST(HistoryGraphLimits, OneSampleIsADotWithAWindowOfOneUnit)
{
    History h(1);
    const auto lines = h.DrawScreen();
    ASSERT_EQ(lines.size(), 1u);
    // The window is one unit wide and starts half a unit before the sample, and the dot sits at
    // that left edge.
    const platform::Point p{h.graph->XToPixel(-0.5, 0.0), h.graph->YToPixel(60.0, 0.0)};
    // A polyline needs two points to leave a mark, so the dot is a line one pixel long; the
    // counter still reports one point drawn.
    const std::vector<platform::Point> dot{p, {p.x + 1, p.y}};
    EXPECT_EQ(lines[0].points, dot);
    EXPECT_EQ(h.graph->m_nLastPointsDrawn, 1);
    EXPECT_EQ(h.graph->m_dXMax - h.graph->m_dXMin, 1.0);
    EXPECT_EQ(h.Visible(), std::make_pair(0, 0));
    std::string text;
    h.graph->GetReadOutText(text);
    EXPECT_NE(text.find("LAeq0=60.0 dB"), std::string::npos) << text;
}

// ---- value range ----

TEST(HistoryGraphValues, ValueRangeSkipsNoValueUndefinedNaNAndTheInvalidMinimum)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> values;
        double lo, hi;
    };
    // With no usable value at all the range falls back to 2 to 8. Over-range counts as a level, so
    // the highest value becomes 327 there.
    const Case cases[] = {
        {{DB_NO_VALUE, DB_NO_VALUE}, 2.0, 8.0},
        {{DB_NO_VALUE, 50.0, DB_UNDEFINED, 40.0}, 40.0, 50.0},
        {{DB_OVER_RANGE, 50.0}, 50.0, 327.0},
        {{nan, 45.0, nan}, 45.0, 45.0},
        {{DB_INVALID_MINIMUM, 70.0, DB_INVALID_MINIMUM}, 70.0, 70.0},
        {{nan, DB_INVALID_MINIMUM}, 2.0, 8.0},
    };
    for (const Case& c : cases) {
        History h(int(c.values.size()), 0.0, 1.0, [&](int i) { return c.values[std::size_t(i)]; });
        double lo = 0, hi = 0;
        // The result is true for the fallback range as well.
        EXPECT_TRUE(h.graph->GetValueRange(lo, hi, 0));
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
    }
}

// ---- visible window ----

TEST(HistoryGraphWindow, ReadsBackTheIndexesSetAtRealDates)
{
    // 2023-06-01 00:00:00 UTC.
    for (double step : {0.1, 0.125, 1.0}) {
        for (bool interval : {false, true}) {
            History h(
                20000, 1685577600.0, step, [](int) { return 60.0; }, interval);
            h.graph->SetupScrollBar(nullptr);
            for (int first = 0; first < 3000; first += 7) {
                // Windows of 2 to 14 samples, a different length from one start to the next.
                const int last = first + 1 + first % 13;
                h.Window(first, last);
                // Stops at the first window that fails, instead of reporting the hundreds after
                // it.
                ASSERT_EQ(h.Visible(), std::make_pair(first, last)) << step << " " << interval;
            }
        }
    }
}

TEST(HistoryGraphWindow, SelectionsAndWindowStayInTheData)
{
    History h(1000);
    h.graph->SetSelection(CRange(-50, 5000));
    // Both ends are cut to the data, 0 to 999, before they are stored and sent.
    EXPECT_EQ(h.graph->GetAnchor(), 0);
    EXPECT_EQ(h.graph->GetSelectionEnd(), 999);
    h.Window(-10, 100);
    EXPECT_EQ(h.Visible(), std::make_pair(0, 100));
    ASSERT_FALSE(h.log.entries.empty());
    // The range in the hint is the cut one. Setting the window afterwards added no hint behind it.
    EXPECT_EQ(h.log.entries.back().hint, CDisplayDoc::kHintSelection);
    EXPECT_EQ(h.log.entries.back().first, 0);
    EXPECT_EQ(h.log.entries.back().last, 999);
}

TEST(HistoryGraphWindow, SetSelectionWidensTheWindowWhenNeeded)
{
    History h(1000);
    h.Window(100, 199);
    h.graph->SetSelection(CRange(150, 250));
    // The window grows to the selection's end and keeps its own start.
    EXPECT_EQ(h.Visible(), std::make_pair(100, 250));
    ASSERT_GE(h.log.entries.size(), 2u);
    // The window hint goes out before the last one, so views learn of the new window first.
    EXPECT_EQ(h.log.entries[h.log.entries.size() - 2].hint, CDisplayDoc::kHintWindow);
    h.log.entries.clear();
    h.graph->SetSelection(CRange(120, 130));
    // A selection inside the window leaves the window alone, and the first hint is a redraw.
    EXPECT_EQ(h.log.entries[0].hint, CDisplayDoc::kHintRedraw);
    EXPECT_FALSE(h.graph->IsSelecting());
}

// ---- zoom ----

TEST(HistoryGraphZoom, ZoomInOutAndToSelection)
{
    struct Case {
        const char* what;
        int dataLast, first, last, cursor;
        int expectFirst, expectLast;
    };
    // Zooming in keeps about half the window, a quarter on each side of the centre. In the third
    // row 990 - 25 to 990 + 25 is 965 to 1015, which passes 999 by 16 and is moved back to 949 to
    // 999.
    const Case zoomIn[] = {
        {"cursor inside", 9999, 0, 999, 500, 250, 750},
        {"cursor outside: centred", 9999, 0, 999, 5000, 250, 750},
        {"at the end", 999, 900, 999, 990, 949, 999},
    };
    for (const Case& c : zoomIn) {
        History h(c.dataLast + 1);
        h.Window(c.first, c.last);
        h.doc.SetIndexRange(0, 0, c.cursor, c.cursor);
        h.Prepare();
        h.graph->ZoomIn();
        EXPECT_EQ(h.Visible(), std::make_pair(c.expectFirst, c.expectLast)) << c.what;
        EXPECT_TRUE(h.log.Has(CDisplayDoc::kHintWindow));
    }
    // Zooming out doubles the window: 100 samples gain 50 on each side. At the end 850 to 1049 is
    // moved back by 50, and the whole data stay as they are.
    const Case zoomOut[] = {
        {"middle", 999, 100, 199, 0, 50, 249},
        {"shifted back at the end", 999, 900, 999, 0, 800, 999},
        {"whole", 999, 0, 999, 0, 0, 999},
    };
    for (const Case& c : zoomOut) {
        History h(c.dataLast + 1);
        h.Window(c.first, c.last);
        h.graph->ZoomOut();
        EXPECT_EQ(h.Visible(), std::make_pair(c.expectFirst, c.expectLast)) << c.what;
    }
    {
        History h(1000);
        // A window needs two samples, so a selection of one is widened by the next sample, or by
        // the one before at the end of the data.
        h.graph->SetSelection(CRange(300, 300));
        h.graph->ZoomToSelection();
        EXPECT_EQ(h.Visible(), std::make_pair(300, 301));
        h.graph->SetSelection(CRange(999, 999));
        h.graph->ZoomToSelection();
        EXPECT_EQ(h.Visible(), std::make_pair(998, 999));
    }
}

TEST(HistoryGraphZoom, CommandsEnabledByWindow)
{
    History h(1000);
    platform::CmdUI ui(1);
    // With the whole data shown there is nothing to undo, but there is room to zoom in.
    h.graph->OnUpdateUnzoom(&ui);
    EXPECT_FALSE(ui.m_bEnabled);
    h.graph->OnUpdateZoomIn(&ui);
    EXPECT_TRUE(ui.m_bEnabled);
    // Three samples are too few to zoom in further.
    h.Window(10, 12);
    h.graph->OnUpdateZoomIn(&ui);
    EXPECT_FALSE(ui.m_bEnabled);
    h.graph->OnUpdateZoomOut(&ui);
    EXPECT_TRUE(ui.m_bEnabled);
    h.graph->Unzoom();
    EXPECT_EQ(h.Visible(), std::make_pair(0, 999));
}

// ---- scrolling ----

TEST(HistoryGraphScroll, LinesPagesThumbAndEnds)
{
    struct Case {
        int code, position;
        int first, last;
    };
    // Window 100..199: line 10, page 90.
    const Case cases[] = {
        {platform::SB_LINELEFT, 0, 90, 189},
        {platform::SB_LINERIGHT, 0, 110, 209},
        {platform::SB_PAGELEFT, 0, 10, 109},
        {platform::SB_PAGERIGHT, 0, 190, 289},
        {platform::SB_THUMBTRACK, 500, 500, 599},
        {platform::SB_THUMBPOSITION, 950, 900, 999},
        {platform::SB_LEFT, 0, 0, 99},
        {platform::SB_RIGHT, 0, 900, 999},
        {platform::SB_ENDSCROLL, 0, 100, 199},
        {42, 0, 100, 199},
    };
    for (const Case& c : cases) {
        History h(1000);
        platform::FakeScrollBar bar;
        h.Window(100, 199);
        h.graph->SetupScrollBar(&bar);
        EXPECT_TRUE(bar.m_bShown);
        h.graph->OnHScroll(c.code, c.position, &bar);
        EXPECT_EQ(h.Visible(), std::make_pair(c.first, c.last)) << c.code;
        // The bar's position is compared for finished moves; a thumb still being dragged, the end
        // of scrolling and the unknown code are left out.
        if (c.code != platform::SB_THUMBTRACK && c.code < platform::SB_ENDSCROLL) {
            EXPECT_EQ(bar.m_nPos, c.first);
        }
    }
}

TEST(HistoryGraphScroll, ScaleKeepsPositionsIn15BitsAndWholeDataHidesTheBar)
{
    History h(100000);
    platform::FakeScrollBar bar;
    h.graph->SetupScrollBar(&bar);
    // 100000 samples exceed the 15-bit limit of 32767 about 3.05 times, so the scale is rounded up
    // to 4.
    EXPECT_EQ(h.graph->GetScrollScale(), 4);
    EXPECT_FALSE(bar.m_bShown);
    EXPECT_EQ(bar.m_rect, (platform::Rect{0, 0, 0, 0}));
    h.Window(40000, 49999);
    h.graph->SetupScrollBar(&bar);
    EXPECT_TRUE(bar.m_bShown);
    // Range, page and position are in units of four samples: 10000 / 4 = 2500 for the page and
    // 40000 / 4 = 10000 for the position.
    EXPECT_EQ(bar.m_nMax, 99999 / 4);
    EXPECT_EQ(bar.m_nPage, 2500);
    EXPECT_EQ(bar.m_nPos, 10000);
    // The other way round a thumb position is multiplied: 5000 * 4 = 20000.
    h.graph->OnHScroll(platform::SB_THUMBPOSITION, 5000, &bar);
    EXPECT_EQ(h.Visible(), std::make_pair(20000, 29999));
    EXPECT_EQ(bar.m_nPos, 5000);
}

TEST(HistoryGraphScroll, KeepCursorVisibleMovesTheWindowToTheCursor)
{
    History h(1000);
    platform::FakeScrollBar bar;
    h.Window(100, 199);
    h.doc.SetIndexRange(0, 0, 150, 150);
    // A cursor inside the window moves nothing, and the result says so.
    EXPECT_FALSE(h.graph->KeepCursorVisible(&bar));
    h.doc.SetIndexRange(0, 0, 250, 250);
    EXPECT_TRUE(h.graph->KeepCursorVisible(&bar));
    // The window moves just far enough: the cursor becomes its last sample on the right, or its
    // first on the left, with the length of 100 kept.
    EXPECT_EQ(h.Visible(), std::make_pair(151, 250));
    h.doc.SetIndexRange(0, 0, 20, 20);
    EXPECT_TRUE(h.graph->KeepCursorVisible(&bar));
    EXPECT_EQ(h.Visible(), std::make_pair(20, 119));
    EXPECT_EQ(bar.m_nPos, 20);
}

// ---- mouse and keys ----

TEST(HistoryGraphMouse, PressWithoutMoveSetsCursorAndAnchorAndSendsNoSelection)
{
    History h(1000);
    // Lays out the plot first, since the mouse position is computed from its mapping.
    h.Prepare();
    const platform::Rect plot = h.graph->GetPlotRect();
    const int x = h.graph->XToPixel(500.0, 0.0);
    h.graph->OnLButtonDown(0, x, plot.top + 50, kHistoryClient);
    EXPECT_EQ(h.graph->GetCursorIndex(), 500);
    EXPECT_EQ(h.graph->GetAnchor(), 500);
    ASSERT_FALSE(h.log.entries.empty());
    // A press moves the cursor at once and sends the cursor hint with the new index.
    EXPECT_EQ(h.log.entries.back().hint, CDisplayDoc::kHintCursor);
    EXPECT_EQ(h.log.entries.back().first, 500);
    // One pixel of drag does not select.
    h.graph->OnMouseMove(x + 1, plot.top + 50, kHistoryClient);
    EXPECT_FALSE(h.graph->IsSelecting());
    // Emptied before the release, so that the check concerns hints from the release alone.
    h.log.entries.clear();
    EXPECT_FALSE(h.graph->OnLButtonUp(0, x + 1, plot.top + 50, kHistoryClient));
    EXPECT_FALSE(h.log.Has(CDisplayDoc::kHintSelection));
}

TEST(HistoryGraphMouse, DragSelectsAndButtonUpSendsTheRange)
{
    History h(1000);
    h.Prepare();
    const int y = h.graph->GetPlotRect().top + 50;
    // The client area has fewer pixels than there are samples, so not every index can be hit by a
    // pixel. Changing the width or these indexes can shift the results below by one.
    h.graph->OnLButtonDown(0, h.graph->XToPixel(600.0, 0.0), y, kHistoryClient);
    h.graph->OnMouseMove(h.graph->XToPixel(400.0, 0.0), y, kHistoryClient);
    EXPECT_TRUE(h.graph->IsSelecting());
    h.log.entries.clear();
    // The release at x = 0 does not extend the selection, which keeps the end from the last move.
    EXPECT_TRUE(h.graph->OnLButtonUp(0, 0, y, kHistoryClient));
    ASSERT_EQ(h.log.entries.size(), 1u);
    EXPECT_EQ(h.log.entries[0].hint, CDisplayDoc::kHintSelection);
    // Dragged from right to left, but sent with the smaller index first.
    EXPECT_EQ(h.log.entries[0].first, 400);
    EXPECT_EQ(h.log.entries[0].last, 600);
    // A drag beyond the plot keeps the selection within the data.
    h.graph->OnLButtonDown(0, h.graph->XToPixel(10.0, 0.0), y, kHistoryClient);
    // A position left of the plot counts as the first sample.
    h.graph->OnMouseMove(-500, y, kHistoryClient);
    EXPECT_EQ(h.graph->GetSelectionEnd(), 0);
}

TEST(HistoryGraphMouse, ShiftArrowsSelect)
{
    History h(1000);
    h.doc.SetIndexRange(0, 0, 100, 100);
    // The key state is global. The first flag stands for a held Shift key, without which the
    // arrows would just move the cursor.
    platform::CurrentKeyState() = {true, false};
    h.doc.OnKeyDown(CDisplayDoc::VK_RIGHT);
    h.doc.OnKeyDown(CDisplayDoc::VK_RIGHT);
    h.doc.OnKeyDown(CDisplayDoc::VK_RIGHT);
    EXPECT_TRUE(h.graph->IsSelecting());
    // The anchor stays where the cursor was before the first key.
    EXPECT_EQ(h.graph->GetAnchor(), 100);
    h.log.entries.clear();
    // The state is released before the key-up is delivered, and this also leaves it clean for the
    // tests that follow.
    platform::CurrentKeyState() = {};
    h.doc.OnKeyUp(CDisplayDoc::VK_SHIFT);
    EXPECT_FALSE(h.graph->IsSelecting());
    ASSERT_TRUE(h.log.Has(CDisplayDoc::kHintSelection));
    EXPECT_EQ(h.log.entries.back().first, 100);
    // How far one key press moves is not fixed here: the range must end where the cursor is, right
    // of the anchor.
    EXPECT_EQ(h.log.entries.back().last, h.graph->GetCursorIndex());
    EXPECT_GT(h.log.entries.back().last, 100);
}

TEST(HistoryGraphMouse, SelectionDialogConfirmsOrCancels)
{
    History h(1000);
    h.Window(100, 199);
    // The hook stands in for the dialog. With no selection made, it is offered the visible window.
    CGraphHistory::SelectionDialogHook = [](CSelectionModel& m) {
        EXPECT_EQ(m.m_nSelFirst, 100);
        EXPECT_EQ(m.m_nSelLast, 199);
        m.m_nSelFirst = 120;
        // Beyond the data on purpose; 999 must be sent.
        m.m_nSelLast = 5000;
        return true;
    };
    h.graph->SelectRange(true);
    EXPECT_EQ(h.log.entries.back().hint, CDisplayDoc::kHintSelection);
    EXPECT_EQ(h.log.entries.back().first, 120);
    EXPECT_EQ(h.log.entries.back().last, 999);
    // Returning false is a cancel: no selection remains and the views are asked to redraw.
    CGraphHistory::SelectionDialogHook = [](CSelectionModel&) { return false; };
    h.graph->SelectRange(false);
    EXPECT_FALSE(h.graph->IsSelecting());
    EXPECT_EQ(h.log.entries.back().hint, CDisplayDoc::kHintRedraw);
    // The hook is static, so it is taken out for the tests that follow.
    CGraphHistory::SelectionDialogHook = nullptr;
}

// ---- read-out ----

TEST(HistoryGraphReadout, DecimalsFollowTheSampleLength)
{
    struct Case {
        double step;
        const char* expected;
    };
    values_test::ScopedLocale locale(values_test::Locale24());
    // 2023-06-01 00:00:00 UTC; the tests pin a time zone two hours ahead in summer.
    const Case cases[] = {{0.5, "Cursor: 01.06.2023 02:00:01.000 - 02:00:01.500  LAeq0=60.0 dB"},
                          {1.0, "Cursor: 01.06.2023 02:00:02 - 02:00:03  LAeq0=60.0 dB"}};
    for (const Case& c : cases) {
        // Starting half a step late puts the sample edges on whole multiples of the step, so index
        // 2 covers 1.0 to 1.5 s or 2 to 3 s after the start. The half-second samples need
        // milliseconds in the text.
        History h(10, 1685577600.0 + c.step / 2, c.step, [](int) { return 60.0; });
        h.doc.SetIndexRange(0, 0, 2, 2);
        std::string text;
        h.graph->GetReadOutText(text);
        EXPECT_EQ(text, c.expected);
    }
}

// ---- time axis ----

namespace {

// A painter context that keeps every text it writes.
class TextRecordingContext : public PainterContext {
public:
    using PainterContext::PainterContext;
    // Keeps a copy of the text, as the view passed in may not outlive the call, and then writes it
    // as usual.
    bool TextOut(int x, int y, std::string_view text) override
    {
        texts.emplace_back(text);
        return PainterContext::TextOut(x, y, text);
    }
    std::vector<std::string> texts;
};

} // namespace

TEST(HistoryGraphTimeAxis, TheSampleLengthIsTakenAtTheFirstDataIndex)
{
    values_test::ScopedLocale locale(values_test::Locale24());
    // Sample 0 lasts 2 s; the data range starts at index 2, where samples last 0.125 s.
    const double t0 = 1685577600.0; // 2023-06-01 02:00:00 in the tests' time zone
    // 22 times in all: index 1 is at 2.0 s and index 2 at 2.125 s, so the edge between them lies
    // at 2.0625 s.
    std::vector<double> times = {t0, t0 + 2.0};
    for (int k = 1; k <= 20; ++k)
        times.push_back(t0 + 2.0 + 0.125 * k);
    const int n = int(times.size());
    CDisplayDoc doc;
    doc.SetGraph(std::make_unique<CGraphHistory>(&doc));
    auto* graph = static_cast<CGraphHistory*>(doc.GetGraph());
    auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
    // A table axis holds one time for each sample, which the uneven spacing needs; the set-up of
    // History has a constant step.
    auto samples = std::make_unique<CZRDataVector>(CAxisTable(n, times.data(), CAxis::unitSecond), 0);
    for (int i = 0; i < n; ++i)
        samples->SetAt(i, 60.0);
    set->SetAt(0, std::move(samples));
    set->m_color = 0x0000FF;
    ASSERT_TRUE(doc.AddDataItem(set));
    doc.SetDisplayKind(2);
    doc.SetAxisMin(2, 20.0);
    doc.SetAxisMax(2, 100.0);
    // Leaves out the first two samples, and with them the long one.
    graph->SetDataRange(2, n - 1);
    graph->BindData();
    graph->SetupScrollBar(nullptr);
    graph->Unzoom();

    QImage image(kHistoryClient.right, kHistoryClient.bottom, QImage::Format_RGB32);
    TextRecordingContext dc(image, platform::DeviceKind::Display);
    graph->FillBackground(dc, kHistoryClient);
    graph->Draw(dc, kHistoryClient);
    std::vector<std::string> timeLabels;
    // Picks the labels of the form hh:mm:ss.mmm by their length and colons, leaving out level
    // labels and other texts.
    for (const std::string& t : dc.texts)
        if (t.size() == 12 && t[2] == ':' && t[5] == ':')
            timeLabels.push_back(t);
    // Ticks every fourth 0.125-s sample from the shown minimum (the lower edge of index 2, 2.0625 s),
    // labelled with milliseconds.
    ASSERT_FALSE(timeLabels.empty());
    // The edge at 2.0625 s, shown in thousandths; the milliseconds show that the length of 0.125 s
    // was taken and not the 2 s of sample 0.
    EXPECT_EQ(timeLabels.front(), "02:00:02.063");
}

// ---- markers ----

namespace {
// Puts one marker type with its ranges into the map, both ends included. The list is handed over
// to the map.
void AddMarker(CMarkerMap& map, MarkerID id, std::vector<std::pair<int, int>> ranges)
{
    auto list = std::make_unique<CMarkerList>();
    for (auto [a, b] : ranges)
        list->Insert(CRange(a, b));
    map.SetAt(id, std::move(list));
}
} // namespace

TEST(HistoryGraphMarkers, FourTypesGiveFivePixelRowsAndHitsPerRow)
{
    History h(1000);
    CMarkerMap map;
    map.RemoveAll();
    AddMarker(map, 3, {{100, 199}, {500, 599}});
    AddMarker(map, 5, {{300, 399}});
    AddMarker(map, 8, {{0, 49}, {700, 799}});
    AddMarker(map, 12, {{900, 949}});
    h.graph->SetMarkerMap(&map);
    h.Prepare();
    const auto rows = h.graph->GetBandRows();
    ASSERT_EQ(rows.size(), 4u);
    // Four rows of five pixels fill 17 to 37, with one pixel of the band above and one below.
    EXPECT_EQ(h.graph->GetBandTop(), 16);
    EXPECT_EQ(h.graph->GetBandBottom(), 38);
    for (std::size_t r = 0; r < 4; ++r) {
        EXPECT_EQ(rows[r].top, 17 + 5 * int(r));
        EXPECT_EQ(rows[r].bottom - rows[r].top, 5);
    }
    struct Case {
        int index, y;
        bool hit;
        int ordinal, first;
    };
    // The ordinal counts ranges through the rows: type 3 has 0 and 1, type 5 has 2, type 8 has 3
    // and 4, type 12 has 5. A miss also gives 0, so the hit flag has to be read with it.
    const Case cases[] = {
        {150, 18, true, 0, 100}, {550, 21, true, 1, 500}, {250, 20, false, 0, 0}, {350, 24, true, 2, 300},
        {720, 30, true, 4, 700}, {920, 35, true, 5, 900}, {150, 24, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1, which a miss must leave untouched.
        CRange range(-1, -1);
        platform::Rect rect{};
        bool hit = false;
        const int x = h.graph->XToPixel(double(c.index), 0.0);
        const int ordinal = h.graph->HitTestMarker({x, c.y}, range, rect, &hit);
        EXPECT_EQ(hit, c.hit) << c.index << "," << c.y;
        EXPECT_EQ(ordinal, c.ordinal) << c.index << "," << c.y;
        if (c.hit) {
            EXPECT_EQ(range.start, c.first);
            // The hit row's points: one below the previous row's bottom down to its own bottom.
            const auto row =
                std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.bottom >= c.y; });
            ASSERT_NE(row, rows.end());
            // The rectangle reaches half a sample beyond the first and last index, so that it
            // covers the marked samples in full.
            EXPECT_EQ(rect.left, h.graph->XToPixel(c.first - 0.5, 0.0));
            EXPECT_EQ(rect.right, h.graph->XToPixel(range.end + 0.5, 0.0));
            EXPECT_EQ(rect.top, row->top + 1) << c.index << "," << c.y;
            EXPECT_EQ(rect.bottom, row->bottom);
        } else {
            EXPECT_EQ(range.start, -1);
        }
    }
    // The band has a region of its own; a point above it belongs to the top margin.
    EXPECT_EQ(h.graph->HitTest(100, 20, kHistoryClient), CGraphHistory::regionMarkerBand);
    EXPECT_EQ(h.graph->HitTest(100, 5, kHistoryClient), CGraph::regionTopMargin);
}

TEST(HistoryGraphMarkers, ElevenRowsFillTheBandAndPointsBelowItHitNothing)
{
    History h(1000);
    CMarkerMap map;
    map.RemoveAll();
    // Every type covers the whole data, so x does not matter, and with one range a row the ordinal
    // equals the row number.
    for (MarkerID id = 3; id <= 13; ++id)
        AddMarker(map, id, {{0, 999}});
    h.graph->SetMarkerMap(&map);
    h.Prepare();
    const auto rows = h.graph->GetBandRows();
    ASSERT_EQ(rows.size(), 11u);
    CRange range(-1, -1);
    platform::Rect rect{};
    bool hit = false;
    EXPECT_EQ(h.graph->HitTestMarker({200, rows[10].top + 1}, range, rect, &hit), 10);
    EXPECT_TRUE(hit);
    // One pixel below the last row nothing is hit, and the ordinal falls back to 0.
    EXPECT_EQ(h.graph->HitTestMarker({200, rows[10].bottom + 1}, range, rect, &hit), 0);
    EXPECT_FALSE(hit);
    // The same at x, y.
    CRange byXY(-1, -1);
    platform::Rect rectXY{};
    EXPECT_EQ(h.graph->HitTestMarker(200, rows[10].top + 1, byXY, rectXY), 10);
    EXPECT_EQ(byXY.start, 0);
    EXPECT_EQ(rectXY.top, rows[10].top + 1);
}

// ---- print ----

namespace {
// Returns what a shell command writes to its standard output, read in blocks until the end. It is
// empty when the command prints nothing or cannot be started.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}
} // namespace

TEST(HistoryGraphPrint, PdfCarriesTitleLegendAndReadOutAndNoInvertedSelection)
{
    if (RunCommand("command -v pdftotext pdftoppm").empty())
        GTEST_SKIP() << "pdftotext and pdftoppm (poppler-utils) are needed";
    History h(
        3600, 1685577600.0, 1.0, [](int i) { return 50.0 + i % 30; }, false, 2);
    h.doc.SetTitle("North fence");
    h.doc.SetIndexRange(0, 0, 100, 100);
    // A selection being made is inverted on the screen only.
    h.graph->SetSelection(CRange(1000, 2000));
    // Gives the mapping for the screen-sized client, which the mouse positions below need.
    h.Prepare();
    h.graph->OnLButtonDown(0, h.graph->IndexToPixel(1000), 100, kHistoryClient);
    // No release follows, so the selection from 1000 to 2500 is still being made while the page is
    // printed.
    h.graph->OnMouseMove(h.graph->IndexToPixel(2500), 100, kHistoryClient);
    ASSERT_TRUE(h.graph->IsSelecting());
    testenv::TempDir tmp;
    const std::string path = (tmp / "graph.pdf").string();
    {
        // The block closes the painter and the writer, which completes the file before the tools
        // read it.
        QPdfWriter pdf(QString::fromStdString(path));
        pdf.setResolution(150);
        PainterContext dc(pdf);
        dc.SelectFont(platform::Font(21, platform::FW_NORMAL, false, "Arial"));
        const platform::Rect page{0, 0, pdf.width(), pdf.height()};
        h.graph->FillBackground(dc, page);
        h.graph->Draw(dc, page);
        // The last argument is false here, where the drawing for the screen passes true.
        h.graph->DrawSelectionAndCursor(dc, page, false);
    }
    const std::string text = RunCommand("pdftotext -layout '" + path + "' -");
    for (const char* expected : {"North fence", "LAeq0", "LAeq1", "Cursor:", "LAeq0=", "dB"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // No inverted (black) block where the selection lies: the plot stays light there.
    RunCommand("pdftoppm -r 30 -png -singlefile '" + path + "' '" + (tmp / "page").string() + "'");
    QImage page((tmp / "page.png").string().c_str());
    ASSERT_FALSE(page.isNull());
    int dark = 0, total = 0;
    // The page was drawn at 150 dots an inch and is rendered at 30, so the graph's page
    // coordinates shrink to a fifth.
    const double scale = 30.0 / 150.0;
    const platform::Rect plot = h.graph->GetPlotRect();
    // From 1200 to 1800 lies well inside the selection, away from its edges.
    const int x0 = int(h.graph->IndexToPixel(1200) * scale), x1 = int(h.graph->IndexToPixel(1800) * scale);
    // Leaves out two rows at the top and bottom, where the plot's frame may be.
    for (int y = int(plot.top * scale) + 2; y < int(plot.bottom * scale) - 2; ++y)
        for (int x = x0; x < x1; ++x) {
            ++total;
            dark += qGray(page.pixel(x, y)) < 64 ? 1 : 0;
        }
    // An empty area would make the comparison below meaningless.
    ASSERT_GT(total, 0);
    // The curves and grid may darken some pixels, but an inverted block would fill most of the
    // area.
    EXPECT_LT(dark, total / 4);
}

TEST(HistoryGraphDraw, StoredColoursOutOfRangeReadAsDefaults)
{
    struct Case {
        std::int32_t stored;
        QRgb expected;
    };
    // The low byte is red, so 0x0000FF is a valid red. A number above the 24-bit range or a
    // negative one gives the default grey of 230.
    const Case cases[] = {
        {0x0000FF, qRgb(255, 0, 0)}, {0x7FFFFFFF, qRgb(230, 230, 230)}, {-1, qRgb(230, 230, 230)}};
    for (const Case& c : cases) {
        // Written before the graph is built, so that the stored number is there whenever the graph
        // reads it.
        ASSERT_TRUE(GetMainApp().WriteProfileInt("Settings", "HIGHLIGHT_COLOR", c.stored, false, true));
        History h(1000);
        // Without the grid no line can cross the pixel that is sampled.
        h.doc.SetGridLines(0);
        CMarkerList highlight;
        highlight.Insert(CRange(100, 199));
        h.graph->SetHighlightRanges(&highlight);
        PainterContext dc(h.image);
        // The highlight belongs to the background, so no curve is drawn over it here.
        h.graph->FillBackground(dc, kHistoryClient);
        const int x = (h.graph->IndexToPixel(100) + h.graph->IndexToPixel(199)) / 2;
        EXPECT_EQ(h.image.pixel(x, h.graph->GetPlotRect().top + 20), c.expected) << c.stored;
    }
    // Puts the default back for later tests: 15132390 is 0xE6E6E6, 230 in each channel.
    ASSERT_TRUE(GetMainApp().WriteProfileInt("Settings", "HIGHLIGHT_COLOR", 15132390, false, true));
}
