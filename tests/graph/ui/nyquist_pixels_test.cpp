// The Nyquist graph drawn into images: the trace as pixels or as a line whose outside runs collapse,
// and the crosshair cursors, compared with references the test draws itself.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "graph/display_doc.h"
#include "graph/graph_nyquist.h"
#include "platform/qt/painter_context.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"

using platform::PainterContext;

namespace {

// Has the same size as the 500 by 300 image in Draw. The graph and the references must both use
// this rectangle, or their pixels no longer line up.
const platform::Rect kNyquistClient{0, 0, 500, 300};

// Holds one set of complex values in a document of its own, so settings changed on one instance
// leave another's drawing alone. Draw can be called again after each change to doc.
struct NyquistDoc {
    CDisplayDoc doc;
    explicit NyquistDoc(const std::vector<CComplex>& values)
    {
        auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
        set->SetAt(0, std::make_unique<CZRDataVector>(
                          CAxisLinear(std::int32_t(values.size()), 0.0, 1.0, CAxis::unitHz), values.data()));
        set->SetIntAttribute("KEY_Power", 1);
        set->SetIntAttribute("KEY_Ratio", 0);
        EXPECT_TRUE(doc.AddDataItem(set));
        // The display kind comes before any call of graph(), whose cast to a reference throws
        // std::bad_cast if the document holds another kind of graph.
        doc.SetDisplayKind(4);
        doc.SetAxisMin(0, 0.0);
        doc.SetAxisMax(0, double(values.size()));
        doc.SetAxisMin(2, -100.0);
        doc.SetAxisMax(2, 100.0);
    }
    CGraphNyquist& graph() { return dynamic_cast<CGraphNyquist&>(*doc.GetGraph()); }
    QImage Draw(bool cursor)
    {
        QImage img(500, 300, QImage::Format_RGB32);
        img.fill(Qt::white);
        PainterContext dc(img);
        graph().FillBackground(dc, kNyquistClient);
        graph().Draw(dc, kNyquistClient);
        // The cursor goes on last, over the finished graph, so images with and without it can be
        // compared.
        if (cursor)
            graph().DrawSelectionAndCursor(dc, kNyquistClient, true);
        return img;
    }
};

// Against the limits -100 to 100, elements 2 and 3 (real parts 500 and 600) form one run outside,
// with inside points before and after it.
const std::vector<CComplex> kPoints{{-50.0, 20.0}, {10.0, 60.0}, {500.0, 0.0}, {600.0, 10.0}, {40.0, -30.0}};

} // namespace

TEST(NyquistPixels, PointsLineAndCrosshair)
{
    NyquistDoc n(kPoints);
    // A second document draws the background, so hiding its trace does not touch the settings of
    // n.
    const QImage background = [&] {
        NyquistDoc empty(kPoints);
        empty.doc.SetNyquistBandHide(1);
        empty.doc.SetCursorMode(0, 2); // band-hide: no trace
        return empty.Draw(false);
    }();
    const CDisplaySettings& s = n.doc.GetSettings();
    // Points: single pixels in colour 4.
    QImage points = n.Draw(false);
    QImage ref = background.copy();
    {
        // The inner block ends the painting before the image is compared.
        PainterContext dc(ref);
        n.graph().PreparePlot(true, true, true, &dc, kNyquistClient);
        for (const CComplex& z : kPoints) {
            const platform::Point p = n.graph().ValueToPixel(z);
            dc.SetPixel(p.x, p.y, s.colors[4]);
        }
    }
    EXPECT_EQ(points, ref);

    // Line: the two outside points collapse to the last of them.
    n.doc.SetNyquistPoints(0);
    const QImage line = n.Draw(false);
    ref = background.copy();
    {
        PainterContext dc(ref);
        n.graph().PreparePlot(true, true, true, &dc, kNyquistClient);
        std::vector<platform::Point> pts;
        // Element 2 is skipped: from (10, 60) the line heads for (600, 10), not (500, 0), which
        // gives another slope and other pixels.
        for (std::size_t i : {0u, 1u, 3u, 4u})
            pts.push_back(n.graph().ValueToPixel(kPoints[i]));
        dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, s.colors[4]));
        dc.Polyline(pts.data(), int(pts.size()));
    }
    EXPECT_EQ(line, ref);

    // Crosshair of the main cursor at element 1, with the line from the origin.
    n.doc.SetIndexRange(0, 0, 1, 1);
    const QImage cross = n.Draw(true);
    // Starts from the line image, so the trace must stay unchanged under the crosshair.
    ref = line.copy();
    {
        PainterContext dc(ref);
        n.graph().PreparePlot(true, true, true, &dc, kNyquistClient);
        const platform::Rect plot = n.graph().GetPlotRect();
        const platform::Point p = n.graph().ValueToPixel(kPoints[1]);
        const platform::Point o = n.graph().ValueToPixel({0.0, 0.0});
        dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, s.colors[5]));
        dc.MoveTo(p.x, plot.bottom);
        dc.LineTo(p.x, plot.top);
        dc.MoveTo(plot.left, p.y);
        dc.LineTo(plot.right, p.y);
        dc.MoveTo(o.x, o.y);
        dc.LineTo(p.x, p.y);
    }
    EXPECT_EQ(cross, ref);
}

TEST(NyquistPixels, BadValuesAndNoDataDrawWithoutHarm)
{
    // 1e308 is finite, but the span from -1e308 to 1e308 overflows a double.
    NyquistDoc n({{NAN, 1.0}, {INFINITY, -INFINITY}, {1e308, -1e308}});
    n.doc.SetNyquistPoints(0);
    n.doc.SetCursorMode(0, 2);
    // Both ends, -5 and 99, lie outside the three elements 0 to 2.
    n.doc.SetIndexRange(0, 2, -5, 99);
    // No pixels are compared here; the drawing only has to return.
    n.Draw(true);
    n.doc.SetLevelIndB(1);
    n.Draw(true);
    CDisplayDoc empty;
    empty.SetDisplayKind(4);
    QImage img(500, 300, QImage::Format_RGB32);
    // The image stays unfilled because nothing reads it.
    PainterContext dc(img);
    empty.GetGraph()->FillBackground(dc, kNyquistClient);
    empty.GetGraph()->Draw(dc, kNyquistClient);
    empty.GetGraph()->DrawSelectionAndCursor(dc, kNyquistClient, true);
    empty.GetGraph()->OnLButtonDown(0, 100, 100, kNyquistClient);
}
