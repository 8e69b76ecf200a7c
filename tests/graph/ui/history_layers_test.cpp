// The history graph's background layers drawn over a plain background by the test itself with the
// drawing context's primitives: range boxes, the hatch of excluded ranges over them (its brush origin
// tied to the data), the marker band and its rows. Both images must agree pixel for pixel below the
// band's legend, above the time labels and right of the level axis's labels, on the screen in colour and on a
// printer in grey levels.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <vector>

#include "app/contrast_colors.h"
#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "platform/qt/painter_context.h"
#include "project/marker_map.h"
#include "project/range.h"
#include "tests/graph/graph_fixture.h"
#include "values/axis.h"

using graphtest::MakeSet;
using platform::PainterContext;

namespace {

const platform::Rect kLayersClient{0, 0, 600, 300};

struct Marker {
    MarkerID id;
    int function;
    std::uint32_t color;
    int first, last;
};

const Marker kMarkers[] = {{3, 0, 0x0000FF, 150, 349},
                           {4, 1, 0x00C000, 50, 80},
                           {6, 1, 0xFF00FF, 400, 420},
                           {9, 1, 0x808000, 700, 700}};

platform::Rect Clip(platform::Rect r, const platform::Rect& to)
{
    return {std::max(r.left, to.left), std::max(r.top, to.top), std::min(r.right, to.right),
            std::min(r.bottom, to.bottom)};
}

class Layers : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(Layers, BoxesHatchAndBandEqualAReferenceDrawnByHand)
{
    const bool printer = GetParam();
    const platform::DeviceKind kind = printer ? platform::DeviceKind::Printer : platform::DeviceKind::Display;
    CDisplayDoc doc;
    doc.SetGraph(std::make_unique<CGraphHistory>(&doc));
    auto* graph = static_cast<CGraphHistory*>(doc.GetGraph());
    ASSERT_TRUE(doc.AddDataItem(MakeSet(1, 1000, 0.0, 1.0, CAxis::unitSecond, [](int) { return 60.0; })));
    doc.SetDisplayKind(2);
    doc.SetGridLines(0);
    doc.SetColorOutput(printer ? 0 : 1);
    doc.SetAxisMin(2, 20.0);
    doc.SetAxisMax(2, 100.0);
    graph->SetDataRange(0, 999);
    graph->BindData();
    graph->SetupScrollBar(nullptr);
    graph->SetVisibleFirst(20);
    graph->SetVisibleLast(979);
    graph->SetPrintReadout(false);

    CMarkerList highlight, grayout;
    highlight.Insert(CRange(100, 199));
    grayout.Insert(CRange(600, 649));
    CMarkerMap map;
    map.RemoveAll();
    for (const Marker& m : kMarkers) {
        auto list = std::make_unique<CMarkerList>();
        list->GetSettings().SetAll(std::string(1, char('A' + m.id)), m.color, m.function, 0.0, 0);
        list->Insert(CRange(m.first, m.last));
        map.SetAt(m.id, std::move(list));
    }

    // The graph's drawing.
    QImage drawn(kLayersClient.right, kLayersClient.bottom, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        PainterContext dc(drawn, kind);
        graph->SetHighlightRanges(&highlight);
        graph->SetGrayoutRanges(&grayout);
        graph->SetMarkerMap(&map);
        graph->FillBackground(dc, kLayersClient);
    }

    // The reference: the plain background, then every layer by hand.
    QImage reference(kLayersClient.right, kLayersClient.bottom, QImage::Format_RGB32);
    reference.fill(Qt::white);
    int bandTop = 0;
    {
        PainterContext dc(reference, kind);
        graph->SetHighlightRanges(nullptr);
        graph->SetGrayoutRanges(nullptr);
        graph->SetMarkerMap(nullptr);
        graph->FillBackground(dc, kLayersClient);
        const platform::Rect plot = graph->GetPlotRect();
        const CAxis* axis = graph->BindData();
        auto lower = [&](int i) { return graph->XToPixel(axis->GetLowerEdge(i), 0.0); };
        auto upper = [&](int i) { return graph->XToPixel(axis->GetUpperEdge(i), 0.0); };
        const platform::Point origin{((lower(0) % 8) + 8) % 8, ((plot.top % 8) + 8) % 8};

        // Range boxes: highlight, then grey-out.
        const platform::Pen pen = dc.SelectPen(platform::Pen::Null());
        const platform::Brush brush = dc.GetBrush();
        dc.SetBkMode(platform::TRANSPARENT);
        for (auto [range, color] :
             {std::pair{CRange(100, 199), 0xE6E6E6u}, std::pair{CRange(600, 649), 0xB2857Du}}) {
            dc.SelectBrush(platform::Brush::Solid(color));
            if (!printer)
                dc.SetBrushOrg(origin.x, origin.y);
            const platform::Rect box =
                Clip({lower(range.start), plot.top + 1, upper(range.end), plot.bottom}, plot);
            dc.Rectangle(box.left, box.top, box.right, box.bottom);
            // The axes are drawn again over the fills.
            dc.SelectPen(pen);
            graph->DrawTimeAxis();
            graph->DrawYAxis();
            dc.SelectPen(platform::Pen::Null());
        }
        // The excluded range, hatched over the boxes.
        const platform::COLORREF hatch = printer ? 0 : GetContrastGrayColor(doc.GetColor(0));
        dc.SelectBrush(platform::Brush::Hatch(platform::HS_BDIAGONAL, hatch));
        if (!printer)
            dc.SetBrushOrg(origin.x, origin.y);
        const platform::Rect excluded = Clip({lower(150), plot.top, upper(349), plot.bottom}, plot);
        dc.Rectangle(excluded.left, excluded.top, excluded.right, excluded.bottom);

        // The band and its four rows.
        dc.SelectPen(pen);
        dc.SelectBrush(brush);
        const int l = graph->GetLineHeight();
        bandTop = printer ? 11 * l / 4 : 16;
        const int bandBottom = printer ? 19 * l / 4 : 38;
        dc.Rectangle(plot.left - 1, bandTop, plot.right + 1, bandBottom);
        const platform::Rect inner{plot.left, bandTop, plot.right, bandBottom};
        const int h = bandBottom - bandTop - 2;
        int y = bandTop + 1;
        for (int r = 0; r < 4; ++r) {
            const int rh = ((r + 2) * h) / 4 - ((r + 1) * h) / 4;
            const Marker& m = kMarkers[r];
            const int g = 205 - 15 * (m.id - 3);
            const platform::COLORREF fill = printer ? platform::RGB(g, g, g) : m.color;
            const int x0 = lower(m.first);
            const int x1 = std::max(upper(m.last), x0 + 1);
            dc.FillRect(Clip({x0, y, x1, y + rh}, inner), platform::Brush::Solid(fill));
            y += rh;
        }
        if (!printer) {
            EXPECT_EQ(h, 20);
            EXPECT_EQ(y, 37);
        }
    }
    // Compared: from the band to the plot's bottom edge, right of the level axis's labels (the unit
    // text there overlaps the top label, and the antialiased overlap depends on how often the labels
    // were drawn).
    const int left = graph->GetPlotRect().left - 1;
    int differences = 0;
    for (int y = bandTop; y <= graph->GetPlotRect().bottom; ++y)
        for (int x = left; x < kLayersClient.right; ++x)
            if (drawn.pixel(x, y) != reference.pixel(x, y) && ++differences <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " drawn " << drawn.pixel(x, y)
                              << " reference " << reference.pixel(x, y);
    EXPECT_EQ(differences, 0);
}

INSTANTIATE_TEST_SUITE_P(ScreenAndGreyPrinter, Layers, ::testing::Values(false, true));
