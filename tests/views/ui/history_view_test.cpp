// The history view: what each hint redraws, cursor moves recomposed over the cached image without
// drawing data, pictures, mouse and scroll bar forwarded to the graph.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <memory>
#include <vector>

#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/picture.h"
#include "platform/qt/qt_scroll_bar.h"
#include "project/range.h"
#include "values/axis.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"
#include "views/ui/history_view.h"

namespace {

// Counts the polylines of more than two points (the curves; lines are drawn as polylines of two)
// drawn through it.
class CountingContext : public platform::PainterContext {
public:
    using PainterContext::PainterContext;
    bool Polyline(const platform::Point* points, int count) override
    {
        if (count > 2)
            ++polylines;
        pointsDrawn += count;
        return PainterContext::Polyline(points, count);
    }
    int polylines = 0;
    long pointsDrawn = 0;
};

CDataSet* MakeHistory(int n)
{
    auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
    auto v = std::make_unique<CZRDataVector>(CAxisLinear(n, 1685577600.0, 1.0, CAxis::unitSecond), 0);
    for (int i = 0; i < n; ++i)
        v->SetAt(i, 50.0 + i % 20);
    set->SetAt(0, std::move(v));
    set->SetStringAttribute("KEY_Title", "LAeq");
    set->m_color = 0x00FF00;
    return set;
}

struct ViewFixture {
    CHistoryView view;
    QImage target{600, 300, QImage::Format_RGB32};
    explicit ViewFixture(int n = 5000)
    {
        view.resize(600, 300);
        view.ShowHistory({MakeHistory(n)}, nullptr);
    }
    // The polylines drawn into the target.
    int Compose()
    {
        CountingContext dc(target);
        view.Compose(dc);
        return dc.polylines;
    }
};

} // namespace

TEST(HistoryView, ShowsDataInDisplayKind2OverTheWholeRange)
{
    ViewFixture f;
    EXPECT_EQ(f.view.GetViewId(), "100");
    EXPECT_EQ(f.view.GetDisplayDoc().GetDisplayKind(), 2);
    std::int32_t a = -1, b = -1;
    ASSERT_TRUE(f.view.GetGraph()->GetVisibleRange(a, b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 4999);
    EXPECT_FALSE(f.view.GetScrollBar().GetBar()->isVisibleTo(&f.view));
}

TEST(HistoryView, CursorAndSelectionHintsRecomposeWithoutDrawingData)
{
    ViewFixture f;
    f.Compose();
    const std::int64_t renders = f.view.GetCacheRenders();
    ASSERT_EQ(renders, 1);

    // A cursor move inside the window: only cursor and selection are drawn over the cached image.
    f.view.GetGraph()->SetCursorIndex(1234);
    EXPECT_TRUE(f.view.IsCacheValid());
    EXPECT_EQ(f.Compose(), 0);
    EXPECT_EQ(f.view.GetCacheRenders(), renders);
    CRange selection(100, 200);
    f.view.GetDisplayDoc().UpdateAllViews(nullptr, CDisplayDoc::kHintSelection, &selection);
    EXPECT_EQ(f.Compose(), 0);
    EXPECT_EQ(f.view.GetCacheRenders(), renders);

    // The cursor shown is the new one: its column has the cursor colour.
    const platform::Rect plot = f.view.GetGraph()->GetPlotRect();
    const int x = f.view.GetGraph()->IndexToPixel(1234);
    const platform::COLORREF cursor = f.view.GetDisplayDoc().GetColor(5);
    const QRgb pixel = f.target.pixel(x, (plot.top + plot.bottom) / 2);
    EXPECT_EQ(platform::RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)), cursor);
}

TEST(HistoryView, WindowDataAndRedrawHintsRenderTheImageAgain)
{
    for (std::intptr_t hint : {CDisplayDoc::kHintRedraw, CDisplayDoc::kHintData, CDisplayDoc::kHintShifted,
                               CDisplayDoc::kHintWindow}) {
        ViewFixture f;
        f.Compose();
        f.view.GetDisplayDoc().UpdateAllViews(nullptr, hint);
        EXPECT_FALSE(f.view.IsCacheValid()) << hint;
        EXPECT_EQ(f.Compose(), 0) << "the curves go into the cached image, not the target";
        EXPECT_EQ(f.view.GetCacheRenders(), 2) << hint;
    }
}

TEST(HistoryView, ZoomShowsTheScrollBarAndCursorOutsideMovesTheWindow)
{
    ViewFixture f(100000);
    f.Compose();
    CGraphHistory* graph = f.view.GetGraph();
    graph->SetCursorIndex(500);
    f.Compose();
    graph->ZoomIn();
    QScrollBar* bar = f.view.GetScrollBar().GetBar();
    EXPECT_TRUE(bar->isVisibleTo(&f.view));
    EXPECT_EQ(graph->GetScrollScale(), 4);
    std::int32_t a = 0, b = 0;
    graph->GetVisibleRange(a, b);
    EXPECT_EQ(bar->value(), a / 4);

    // The scroll bar's own actions reach the graph.
    // Setting the position from the program is no user action: nothing moves.
    f.view.GetScrollBar().SetScrollPos(a / 4 + 3);
    std::int32_t a1 = 0, b1 = 0;
    graph->GetVisibleRange(a1, b1);
    EXPECT_EQ(a1, a);
    f.view.GetScrollBar().SetScrollPos(a / 4);
    f.view.OnHScroll(platform::SB_PAGERIGHT, 0);
    std::int32_t a2 = 0, b2 = 0;
    graph->GetVisibleRange(a2, b2);
    EXPECT_GT(a2, a);
    EXPECT_EQ(bar->value(), a2 / 4);

    // A user's step on the bar scrolls by a line (a tenth of the window).
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    std::int32_t a3 = 0, b3 = 0;
    graph->GetVisibleRange(a3, b3);
    EXPECT_EQ(a3, a2 - (b2 - a2 + 1) / 10);
    EXPECT_EQ(bar->value(), a3 / 4);

    // A cursor moved outside the window brings the window to it and renders again.
    f.Compose();
    const std::int64_t renders = f.view.GetCacheRenders();
    graph->SetCursorIndex(99999);
    EXPECT_FALSE(f.view.IsCacheValid());
    f.Compose();
    EXPECT_EQ(f.view.GetCacheRenders(), renders + 1);
    graph->GetVisibleRange(a, b);
    EXPECT_EQ(b, 99999);
}

TEST(HistoryView, MouseDragSelectsThroughTheGraph)
{
    ViewFixture f;
    f.Compose();
    CGraphHistory* graph = f.view.GetGraph();
    const int y = graph->GetPlotRect().top + 30;
    const int x0 = graph->IndexToPixel(1000), x1 = graph->IndexToPixel(3000);
    f.view.OnLButtonDown(0x1, QPoint(x0, y));
    f.view.OnMouseMove(0x1, QPoint(x1, y));
    EXPECT_TRUE(graph->IsSelecting());
    f.view.OnLButtonUp(0, QPoint(x1, y));
    EXPECT_FALSE(graph->IsSelecting());
    EXPECT_NEAR(graph->GetAnchor(), 1000, 10);
    EXPECT_NEAR(graph->GetSelectionEnd(), 3000, 10);
    // Without a press in the plot, moves do nothing.
    f.view.OnMouseMove(0x1, QPoint(x0, y));
    EXPECT_FALSE(graph->IsSelecting());
}

TEST(HistoryView, RendersIntoAPictureThatReplaysTheCurves)
{
    ViewFixture f;
    const platform::Picture picture = f.view.RenderPicture(600, 300);
    f.target.fill(Qt::white);
    {
        platform::PainterContext dc(f.target);
        picture.Play(dc, {0, 0, 600, 300});
    }
    int green = 0;
    for (int y = 0; y < f.target.height(); ++y)
        for (int x = 0; x < f.target.width(); ++x)
            green += f.target.pixel(x, y) == qRgb(0, 255, 0) ? 1 : 0;
    EXPECT_GT(green, 500);
}
