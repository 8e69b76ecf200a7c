// The base graph's cursors drawn into images, compared pixel for pixel with references the test draws
// with the drawing context's own primitives.
#include <gtest/gtest.h>

#include <QImage>

#include "graph/display_doc.h"
#include "graph/graph.h"
#include "platform/qt/painter_context.h"
#include "tests/graph/graph_fixture.h"

using graphtest::MakeSet;
using platform::PainterContext;

namespace {

const platform::Rect kClient{0, 0, 400, 300};
// The plot inside kClient as the references assume it: 340 pixels wide and 245 high, the factors
// used in X() and for the level rows.
const platform::Rect kPlot{50, 20, 390, 265};

// Both sides of a comparison start from the same white image in the same format, so pixels that
// neither side paints are equal.
QImage NewImage()
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// 5 points at 0, 250, 500, 750, 1000 Hz with the level 1.0 each; horizontal axis 0..1000, level 0..2.
struct CursorDoc {
    CDisplayDoc doc;
    // Axis 0 is the horizontal one and axis 2 the level axis, whose minimum is left as the
    // document has it.
    CursorDoc()
    {
        EXPECT_TRUE(doc.AddDataItem(MakeSet(1, 5, 0.0, 250.0, CAxis::unitHz, [](int) { return 1.0; })));
        doc.SetAxisMin(0, 0.0);
        doc.SetAxisMax(0, 1000.0);
        doc.SetAxisMax(2, 2.0);
        doc.SetDisplayKind(2);
    }
    // Paints as the screen does, background first and the cursors over it. The inner block ends
    // the painting before the image is returned.
    QImage Draw()
    {
        QImage img = NewImage();
        {
            PainterContext dc(img);
            doc.GetGraph()->FillBackground(dc, kClient);
            doc.GetGraph()->DrawSelectionAndCursor(dc, kClient, true);
        }
        return img;
    }
};

// Rounds half a pixel upwards: 125 Hz gives 92.5 and so column 93, and 500 Hz gives column 220.
int X(double v)
{
    return int(std::trunc(50 + 340.0 * v / 1000.0 + 0.5));
}

// Background, clip and the main cursor cross at index 0 (value 0, level 1.0).
void DrawReferenceBase(PainterContext& dc, const CDisplaySettings& s)
{
    // Colour 1 fills the client area, colour 0 the plot and colour 5 draws the main cursor. The
    // clip stays set for what the caller draws next.
    dc.FillRect(kClient, platform::Brush::Solid(s.colors[1]));
    dc.FillRect(kPlot, platform::Brush::Solid(s.colors[0]));
    dc.SelectClipRect(&kPlot);
    dc.SetBkMode(platform::TRANSPARENT); // the gaps of dashed lines stay unpainted
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, s.colors[5]));
    // Level 1.0 is the middle of the axis 0 to 2, so the row is 265 - 122.5 rounded up, 143.
    const int y = int(std::trunc(265 - 245.0 * 1.0 / 2.0 + 0.5));
    dc.MoveTo(X(0), 20);
    dc.LineTo(X(0), 265);
    dc.MoveTo(50, y);
    dc.LineTo(390, y);
}

// Draws one full-height cursor line at v hertz with a cosmetic pen. The caller's clip still
// applies.
void Vertical(PainterContext& dc, double v, std::uint32_t style, std::uint32_t color)
{
    dc.SelectPen(platform::Pen(style, 0, color));
    dc.MoveTo(X(v), 20);
    dc.LineTo(X(v), 265);
}

// Counts pixels that differ, so a failure shows how far the images are apart. Both images must
// have the same size, as b is read at the coordinates of a.
int Differences(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

TEST(GraphCursorPixels, CrossesAndReferenceCursor)
{
    CursorDoc d;
    d.doc.SetCursorMode(0, 1);
    // Index 2 is the sample at 500 Hz.
    d.doc.SetIndexRange(0, 1, 2, 2);
    const QImage got = d.Draw();
    QImage want = NewImage();
    {
        PainterContext dc(want);
        const CDisplaySettings& s = d.doc.GetSettings();
        DrawReferenceBase(dc, s);
        // The reference cursor comes after the main one. Both share the level row 143, so its
        // colour wins along the horizontal line.
        dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, s.colors[6]));
        const int y = int(std::trunc(265 - 245.0 * 1.0 / 2.0 + 0.5));
        dc.MoveTo(X(500), 20);
        dc.LineTo(X(500), 265);
        dc.MoveTo(50, y);
        dc.LineTo(390, y);
    }
    EXPECT_EQ(Differences(got, want), 0);
}

TEST(GraphCursorPixels, DeltaBandWithStippledOverlay)
{
    CursorDoc d;
    d.doc.SetCursorMode(0, 2);
    d.doc.SetIndexRange(0, 2, 1, 2); // lower edge of 250 Hz to upper edge of 500 Hz: 125 .. 625
    // The low byte is red, so this is yellow, the tint checked at the end.
    d.doc.SetColor(6, 0x00FFFF);
    const QImage got = d.Draw();
    QImage want = NewImage();
    // The edges fall on columns 93 and 263.
    const int x1 = X(125), x2 = X(625);
    {
        PainterContext dc(want);
        const CDisplaySettings& s = d.doc.GetSettings();
        DrawReferenceBase(dc, s);
        // On even rows below the top the fourth pixel of each group of four is set, offset 3; on
        // odd rows the added 2 moves it to offset 1.
        for (int y = 20; y < 265; ++y)
            for (int x = x1; x < x2; ++x)
                if (((x - x1) + ((y - 20) % 2) * 2) % 4 == 3)
                    dc.SetPixel(x, y, s.colors[6]);
        // The solid edge lines go over the stipple. The loop above stops before x2, so the right
        // edge has no dots under it.
        dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, s.colors[6]));
        for (int x : {x1, x2}) {
            dc.MoveTo(x, 20);
            dc.LineTo(x, 265);
        }
    }
    EXPECT_EQ(Differences(got, want), 0);
    // Every fourth pixel of a row, shifted by two on the next.
    const QRgb tint = qRgb(0xFF, 0xFF, 0x00);
    // Row 40 is 20 rows below the top and so an even one, with its first dot at offset 3; row 41
    // has its first at offset 1.
    EXPECT_EQ(got.pixel(x1 + 3, 40), tint);
    EXPECT_NE(got.pixel(x1 + 4, 40), tint);
    EXPECT_EQ(got.pixel(x1 + 1, 41), tint);
}

TEST(GraphCursorPixels, HarmonicsAndSidebands)
{
    {
        CursorDoc d;
        d.doc.SetCursorMode(0, 3);
        d.doc.SetHarmonicCount(0, 4);
        // With four harmonics and the cursor at index 4, the lines are 1000 / 4 = 250 Hz apart.
        d.doc.SetIndexRange(0, 3, 4, 4); // cursor at 1000 Hz
        const QImage got = d.Draw();
        QImage want = NewImage();
        {
            PainterContext dc(want);
            const CDisplaySettings& s = d.doc.GetSettings();
            DrawReferenceBase(dc, s);
            for (double f : {250.0, 500.0, 750.0, 1000.0})
                Vertical(dc, f, platform::PS_DASH, s.colors[6]);
        }
        EXPECT_EQ(Differences(got, want), 0);
    }
    {
        CursorDoc d;
        d.doc.SetCursorMode(0, 5);
        d.doc.SetSidebandCount(0, 2);
        // The outermost of two sidebands is 250 Hz from the centre, which makes the spacing 250 /
        // 2 = 125 Hz.
        d.doc.SetIndexRange(0, 5, 2, 3); // centre 500, outermost 750: 500 ± 125, ± 250
        const QImage got = d.Draw();
        QImage want = NewImage();
        {
            PainterContext dc(want);
            const CDisplaySettings& s = d.doc.GetSettings();
            DrawReferenceBase(dc, s);
            // The centre is a solid line and the sidebands are dashed, all in colour 6.
            Vertical(dc, 500, platform::PS_SOLID, s.colors[6]);
            for (double f : {625.0, 375.0, 750.0, 250.0})
                Vertical(dc, f, platform::PS_DASH, s.colors[6]);
        }
        EXPECT_EQ(Differences(got, want), 0);
    }
}
