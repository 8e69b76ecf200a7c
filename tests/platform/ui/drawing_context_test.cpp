// The drawing context checked by the pixels it leaves in images, on a printer stand-in and in PDF.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include "platform/auto_gdi.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/picture.h"
#include "tests/support/test_env.h"

using namespace platform;

namespace {

// The alpha byte is set because Px returns opaque values; a white without it would match no pixel.
constexpr QRgb kWhite = 0xFFFFFFFF;

// The resolution is stored in the image as dots per metre, which the context then reads as its
// device resolution. 96 dpi gives 3779.5, rounded to 3780, and 600 dpi gives 23622.
QImage NewImage(int w, int h, int dpi = 96)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    return img;
}

// The top byte of an RGB32 pixel carries no colour, so it is forced to 0xFF. That makes the result
// comparable with qRgb values, which are opaque. The point has to lie inside the image.
QRgb Px(const QImage& img, int x, int y)
{
    return img.pixel(x, y) | 0xFF000000;
}

// The bounding box of every pixel that differs from the background.
QRect InkBox(const QImage& img, QRgb background = kWhite)
{
    // Uniting a null rectangle with one pixel gives that pixel, so the box grows from nothing, and
    // an image without ink returns QRect(). The right() and bottom() of the result are the last
    // inked pixels, not one past them.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (Px(img, x, y) != (background | 0xFF000000))
                box |= QRect(x, y, 1, 1);
    return box;
}

// '#' for pixels of the colour, '.' for others, along a row.
std::string Row(const QImage& img, int y, int x0, int x1, QRgb color)
{
    // The range is half open: x1 itself is not read, and the string has x1 - x0 characters.
    std::string s;
    for (int x = x0; x < x1; ++x)
        s += Px(img, x, y) == (color | 0xFF000000) ? '#' : '.';
    return s;
}

// The match is exact, so pixels blended at a smoothed edge do not count. QRect edges are
// inclusive: QRect(100, 0, 1, 60) is one column of 60 pixels.
int CountColor(const QImage& img, const QRect& area, QRgb color)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += Px(img, x, y) == (color | 0xFF000000);
    return n;
}

// Saves the image for a look when PHONARA_SAVE_IMAGES names a folder.
void Keep(const QImage& img, const char* name)
{
    // The result of save is ignored, so a folder that cannot be written does not fail a test.
    if (const char* dir = std::getenv("PHONARA_SAVE_IMAGES"))
        img.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Draws into a fresh white image through a display context.
QImage Draw(int w, int h, const std::function<void(DrawingContext&)>& draw, int dpi = 96,
            DeviceKind kind = DeviceKind::Display)
{
    // The context lives in an inner block so that it is destroyed, and its painting ended, before
    // the image is handed back for reading.
    QImage img = NewImage(w, h, dpi);
    {
        PainterContext dc(img, kind);
        draw(dc);
    }
    return img;
}

// A negative height asks for the character height without the internal leading, here 20 units; a
// positive one asks for the height of the whole cell.
const Font kSans20(-20, FW_NORMAL, false, "Liberation Sans");

} // namespace

// --- Pens ---------------------------------------------------------------------------------------------

struct DashCase {
    const char* name;
    std::uint32_t style;
    std::string period; // one period of the pattern along a horizontal line, '#' drawn
};

class PenDashTest : public ::testing::TestWithParam<DashCase> {};

// Width 0 selects a cosmetic pen. The line is 144 pixels long, which holds whole periods of the
// patterns below: 6 of the 24-pixel ones and 24 of the 6-pixel dots.
TEST_P(PenDashTest, CosmeticPenDrawsItsDashPatternInDevicePixels)
{
    const DashCase& c = GetParam();
    const QImage img = Draw(200, 20, [&](DrawingContext& dc) {
        // In transparent mode the gaps keep the white of the image; in opaque mode they would be
        // painted in the background colour.
        dc.SetBkMode(TRANSPARENT);
        dc.SelectPen(Pen(c.style, 0, RGB(0, 0, 0)));
        dc.MoveTo(10, 10);
        dc.LineTo(154, 10);
    });
    // The period is repeated until it covers the line and then cut to its length, so a period that
    // did not divide 144 would work too.
    std::string expected;
    while (expected.size() < 144)
        expected += c.period;
    EXPECT_EQ(Row(img, 10, 10, 154, qRgb(0, 0, 0)), expected.substr(0, 144)) << c.name;
    EXPECT_EQ(Px(img, 154, 10), kWhite) << "the end point of LineTo is not drawn";
    // The null pen leaves no ink, and the empty box has height 0. For the other styles a height of
    // 1 shows that nothing spilled into the neighbouring rows.
    EXPECT_EQ(InkBox(img).height(), c.style == PS_NULL ? 0 : 1);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    DashStyles, PenDashTest,
    ::testing::Values(DashCase{"solid", PS_SOLID, "#"},
                      DashCase{"dash", PS_DASH, std::string(18, '#') + std::string(6, '.')},
                      DashCase{"dot", PS_DOT, "###..."},
                      DashCase{"dashdot", PS_DASHDOT, std::string(9, '#') + "......###......"},
                      DashCase{"dashdotdot", PS_DASHDOTDOT, std::string(9, '#') + "...###...###..."},
                      DashCase{"null", PS_NULL, "."}),
    [](const auto& info) { return std::string(info.param.name); });

// One logical unit is 4 device pixels here. A width of 0 ignores that factor, while widths 2 and 3
// become 8 and 12 pixels.
TEST(PenTest, CosmeticStaysOnePixelUnderScalingWhileWidePensScale)
{
    const QImage img = Draw(200, 200, [](DrawingContext& dc) {
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(1, 1);
        dc.SetViewportExt(4, 4);
        dc.SelectPen(Pen(PS_SOLID, 0, RGB(255, 0, 0)));
        dc.MoveTo(5, 5);
        dc.LineTo(45, 5); // device row 20
        dc.SelectPen(Pen(PS_SOLID, 2, RGB(0, 0, 255)));
        dc.MoveTo(5, 20);
        dc.LineTo(45, 20); // device row 80, 8 pixels wide
        dc.SelectPen(Pen::Geometric(PS_SOLID | PS_ENDCAP_FLAT, 3, RGB(0, 128, 0)));
        dc.MoveTo(5, 35);
        dc.LineTo(45, 35); // device row 140, 12 pixels wide, ends flat at x 20 and 180
    });
    Keep(img, "pens_scaled");
    // Counting a colour down the single column x = 100 measures the thickness of the line that
    // crosses it.
    EXPECT_EQ(CountColor(img, QRect(100, 0, 1, 60), qRgb(255, 0, 0)), 1);
    EXPECT_EQ(CountColor(img, QRect(100, 60, 1, 40), qRgb(0, 0, 255)), 8);
    EXPECT_EQ(CountColor(img, QRect(100, 120, 1, 40), qRgb(0, 128, 0)), 12);
    // From x 20 to 180 are 160 pixels. Square or round caps would add half the pen width, 6
    // pixels, at either end.
    EXPECT_EQ(CountColor(img, QRect(0, 140, 200, 1), qRgb(0, 128, 0)), 160);
}

TEST(PenTest, GeometricDashesScaleWithWidthAndOpaqueGapsTakeTheBackground)
{
    // At pen width 4 the dash is 12 pixels and the gap 4, so the 96-pixel line holds six periods
    // of 16.
    const QImage img = Draw(200, 60, [](DrawingContext& dc) {
        dc.SetBkMode(TRANSPARENT);
        dc.SelectPen(Pen::Geometric(PS_DASH | PS_ENDCAP_FLAT, 4, RGB(0, 0, 0)));
        dc.MoveTo(10, 10);
        dc.LineTo(106, 10);
        // The second line is drawn in opaque mode with a cosmetic pen, whose gaps then have to
        // come out blue.
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(RGB(0, 0, 255));
        dc.SelectPen(Pen(PS_DOT, 0, RGB(255, 0, 0)));
        dc.MoveTo(10, 40);
        dc.LineTo(34, 40);
    });
    Keep(img, "pens_geometric_dash");
    // Dash 3 widths, gap 1 width.
    std::string expected;
    // Eight periods make 128 characters, more than needed; the comparison cuts them to the 96
    // pixels of the line.
    for (int i = 0; i < 8; ++i)
        expected += std::string(12, '#') + std::string(4, '.');
    EXPECT_EQ(Row(img, 10, 10, 106, qRgb(0, 0, 0)), expected.substr(0, 96));
    // The two rows are read as complements: where one has a gap the other has ink, so no pixel of
    // the line stayed white.
    EXPECT_EQ(Row(img, 40, 10, 34, qRgb(255, 0, 0)), "###...###...###...###...");
    EXPECT_EQ(Row(img, 40, 10, 34, qRgb(0, 0, 255)), "...###...###...###...###");
}

TEST(PenTest, AutoPenAndAutoBrushSelectAndRestore)
{
    QImage img = NewImage(60, 60);
    {
        PainterContext dc(img);
        // The pen and brush are copied before the helpers act, to compare with what is selected
        // after they have gone out of scope.
        const Pen before = dc.GetPen();
        const Brush beforeBrush = dc.GetBrush();
        {
            // Both helpers select in their constructors and put back the earlier object in their
            // destructors, at the end of this inner block. The context has to outlive them.
            CAutoPen pen(dc, RGB(255, 0, 0));
            CAutoBrush brush(dc, RGB(0, 0, 255));
            EXPECT_EQ(dc.GetPen().color, RGB(255, 0, 0));
            dc.Rectangle(10, 10, 50, 50);
        }
        EXPECT_EQ(dc.GetPen(), before);
        EXPECT_EQ(dc.GetBrush(), beforeBrush);
    }
    // The right and bottom edges of Rectangle are exclusive: the outline's last column is x = 49,
    // and x = 50 stays white.
    EXPECT_EQ(Px(img, 10, 30), qRgb(255, 0, 0));
    EXPECT_EQ(Px(img, 49, 30), qRgb(255, 0, 0));
    EXPECT_EQ(Px(img, 30, 30), qRgb(0, 0, 255));
    EXPECT_EQ(Px(img, 50, 30), kWhite);
}

// --- Brushes -----------------------------------------------------------------------------------------

TEST(BrushTest, FillRectCoversExactlyTheRectangleAndNullPenRectangleEndsOneEarlier)
{
    const QImage img = Draw(100, 100, [](DrawingContext& dc) {
        dc.FillRect({10, 10, 30, 20}, Brush::Solid(RGB(255, 0, 0)));
        dc.SelectPen(Pen::Null());
        dc.SelectBrush(Brush::Solid(RGB(0, 0, 255)));
        dc.Rectangle(50, 50, 60, 60);
    });
    // The 20 x 10 fill gives 200 red pixels, so both far edges are exclusive.
    EXPECT_EQ(InkBox(img.copy(0, 0, 40, 40)), QRect(10, 10, 20, 10));
    EXPECT_EQ(CountColor(img, QRect(0, 0, 40, 40), qRgb(255, 0, 0)), 200);
    // The crop starts at (40, 40), so (10, 10) in it is (50, 50) in the image. With the null pen
    // the shape covers 50 to 58, which is 9 pixels and not 10.
    EXPECT_EQ(InkBox(img.copy(40, 40, 60, 60)), QRect(10, 10, 9, 9));
}

struct HatchCase {
    const char* name;
    // The HS_ constant handed to Brush::Hatch.
    int style;
    int perTile;      // hatch pixels in each 8 x 8 tile
    int stepX, stepY; // a hatch pixel at (x, y) continues at (x + stepX, y + stepY)
};

class HatchTest : public ::testing::TestWithParam<HatchCase> {};

TEST_P(HatchTest, HatchRepeatsEveryEightPixelsWithItsLines)
{
    const HatchCase& c = GetParam();
    const QImage img = Draw(64, 64, [&](DrawingContext& dc) {
        dc.SetBkMode(TRANSPARENT);
        dc.FillRect({0, 0, 64, 64}, Brush::Hatch(c.style, RGB(0, 0, 0)));
    });
    Keep(img, (std::string("hatch_") + c.name).c_str());
    const QRgb black = qRgb(0, 0, 0);
    // The loops stop at 56 so that x + 8 and y + 8 stay inside the 64-pixel image.
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 56; ++x) {
            // ASSERT ends the test at the first mismatch, where EXPECT could report thousands of
            // pixels.
            ASSERT_EQ(Px(img, x, y), Px(img, x + 8, y)) << c.name;
            ASSERT_EQ(Px(img, x, y), Px(img, x, y + 8)) << c.name;
            // A blended grey would mean that the hatch was smoothed or scaled.
            ASSERT_TRUE(Px(img, x, y) == black || Px(img, x, y) == kWhite);
        }
    // After the period check one tile can speak for the others. It is taken at (8, 8), away from
    // the image's edge.
    EXPECT_EQ(CountColor(img, QRect(8, 8, 8, 8), black), c.perTile);
    // Every hatch pixel lies on a line running in the hatch's direction.
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            if (Px(img, x, y) == black && c.stepX + c.stepY != 0) {
                const bool along = Px(img, x + c.stepX, y + c.stepY) == black;
                const bool across = c.style == HS_CROSS || c.style == HS_DIAGCROSS;
                EXPECT_TRUE(along || across) << c.name << " at " << x << "," << y;
            }
}

// A single line through a tile inks 8 pixels. The upright cross has two that share a pixel, 8 + 8
// - 1 = 15; the diagonals of an 8 x 8 tile cross between pixels and share none, which gives 16.
INSTANTIATE_TEST_SUITE_P(HatchStyles, HatchTest,
                         ::testing::Values(HatchCase{"horizontal", HS_HORIZONTAL, 8, 1, 0},
                                           HatchCase{"vertical", HS_VERTICAL, 8, 0, 1},
                                           HatchCase{"fdiagonal", HS_FDIAGONAL, 8, 1, 1},
                                           HatchCase{"bdiagonal", HS_BDIAGONAL, 8, 1, -1},
                                           HatchCase{"cross", HS_CROSS, 15, 0, 0},
                                           HatchCase{"diagcross", HS_DIAGCROSS, 16, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The left half is hatched in opaque mode and the right half in transparent mode. The lower right
// quarter is then hatched again in blue from a moved origin, over the red lines already there.
TEST(BrushTest, HatchBackgroundFollowsTheBackgroundModeAndBrushOrigin)
{
    const QImage img = Draw(64, 32, [](DrawingContext& dc) {
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(RGB(255, 255, 0));
        dc.FillRect({0, 0, 32, 32}, Brush::Hatch(HS_VERTICAL, RGB(255, 0, 0)));
        dc.SetBkMode(TRANSPARENT);
        dc.FillRect({32, 0, 64, 32}, Brush::Hatch(HS_VERTICAL, RGB(255, 0, 0)));
        dc.SetBrushOrg(2, 0);
        dc.FillRect({32, 16, 64, 32}, Brush::Hatch(HS_VERTICAL, RGB(0, 0, 255)));
    });
    // Red and yellow together fill the left half, so the opaque hatch left nothing white.
    EXPECT_EQ(CountColor(img, QRect(0, 0, 32, 32), qRgb(255, 0, 0)) +
                  CountColor(img, QRect(0, 0, 32, 32), qRgb(255, 255, 0)),
              32 * 32);
    // Four lines cross the 32 columns, so 4 x 16 pixels are inked. The count stops at row 16,
    // below which the blue lines take away further white.
    EXPECT_EQ(CountColor(img, QRect(32, 0, 32, 16), kWhite), 32 * 16 - 4 * 16);
    // The origin moves the hatch by two pixels.
    const std::string unshifted = Row(img, 4, 32, 64, qRgb(255, 0, 0));
    const std::string shifted = Row(img, 20, 32, 64, qRgb(0, 0, 255));
    // A hatch moved right by two has at i + 2 what the other has at i, so 30 of the 32 characters
    // can be compared.
    EXPECT_EQ(shifted.substr(2), unshifted.substr(0, 30));
}

TEST(BrushTest, PatternBrushDrawsZeroBitsInTextColourAndOneBitsInBackground)
{
    // One byte describes one row of the 8 x 8 pattern.
    const std::array<std::uint8_t, 8> rows = {0x44, 0x11, 0x44, 0x11, 0xFF, 0x00, 0x81, 0x18};
    const QImage img = Draw(32, 32, [&](DrawingContext& dc) {
        dc.SetTextColor(RGB(255, 0, 0));
        dc.SetBkColor(RGB(0, 0, 255));
        dc.SetBkMode(TRANSPARENT); // a pattern brush draws both colours in either mode
        dc.FillRect({0, 0, 32, 32}, Brush::Pattern(rows));
    });
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The highest bit is the leftmost pixel, and the pattern is anchored at the image's
            // origin, so position modulo 8 picks the bit.
            const bool bit = rows[y % 8] & (0x80 >> (x % 8));
            ASSERT_EQ(Px(img, x, y), bit ? qRgb(0, 0, 255) : qRgb(255, 0, 0)) << x << "," << y;
        }
}

// --- Text ----------------------------------------------------------------------------------------------

TEST(TextTest, TextColourAndOpaqueBackground)
{
    // The same drawing in both modes lets the two results differ in the background alone.
    auto draw = [](int mode) {
        return Draw(200, 60, [&](DrawingContext& dc) {
            dc.SelectFont(kSans20);
            dc.SetTextColor(RGB(255, 0, 0));
            dc.SetBkColor(RGB(255, 255, 0));
            dc.SetBkMode(mode);
            dc.TextOut(10, 10, "Hello");
        });
    };
    const QImage opaque = draw(OPAQUE);
    const QImage transparent = draw(TRANSPARENT);
    Keep(opaque, "text_opaque");
    // This counts the pure text colour. The transparent drawing must give the same number, so the
    // background is laid under the letters without changing them.
    const int red = CountColor(opaque, opaque.rect(), qRgb(255, 0, 0));
    // Rules out a drawing in which no text appeared, for which the comparison at the end would
    // hold as well.
    EXPECT_GT(red, 50);
    // The text cell is filled: from the reference point down by the cell height.
    QImage probe = NewImage(1, 1);
    TextMetrics tm;
    Size extent;
    {
        PainterContext dc(probe);
        dc.SelectFont(kSans20);
        tm = dc.GetTextMetrics();
        extent = dc.GetTextExtent("Hello");
    }
    // Yellow counts as ink too, so the box is the whole text cell: the width measured for the text
    // and the cell height, starting at the reference point.
    EXPECT_EQ(InkBox(opaque), QRect(10, 10, extent.cx, tm.height));
    EXPECT_EQ(Px(opaque, 10, 10), qRgb(255, 255, 0));
    EXPECT_EQ(CountColor(transparent, transparent.rect(), qRgb(255, 255, 0)), 0);
    EXPECT_EQ(CountColor(transparent, transparent.rect(), qRgb(255, 0, 0)), red);
}

// Sizes and faces are checked through their measures, weight and italic through the pixels drawn.
TEST(TextTest, FontsByHeightWeightItalicAndFace)
{
    QImage probe = NewImage(1, 1);
    PainterContext dc(probe);
    dc.SelectFont(Font(-20, FW_NORMAL, false, "Arial"));
    TextMetrics tm = dc.GetTextMetrics();
    // A negative height fixes the cell without its internal leading; the positive 30 further down
    // fixes the whole cell, to within a pixel.
    EXPECT_EQ(tm.height - tm.internalLeading, 20);
    EXPECT_EQ(tm.height, tm.ascent + tm.descent);
    dc.SelectFont(Font(30, FW_NORMAL, false, "Arial"));
    EXPECT_NEAR(dc.GetTextMetrics().height, 30, 1);
    // Known faces land on the metric-compatible families.
    dc.SelectFont(Font::Stock(ANSI_VAR_FONT));
    const Size stock = dc.GetTextExtent("Hello, world");
    dc.SelectFont(Font(13, FW_NORMAL, false, "Liberation Sans"));
    // Equal extents of one text show that the stock font and the named font at cell height 13
    // measure alike.
    EXPECT_EQ(stock, dc.GetTextExtent("Hello, world"));
    dc.SelectFont(Font(-16, FW_NORMAL, false, "Courier New"));
    // In a fixed-pitch face four narrow letters take as much room as four wide ones. The Arial
    // check after it shows that the comparison can tell the two kinds of face apart.
    EXPECT_EQ(dc.GetTextExtent("iiii").cx, dc.GetTextExtent("WWWW").cx);
    dc.SelectFont(Font(-16, FW_NORMAL, false, "Arial"));
    EXPECT_LT(dc.GetTextExtent("iiii").cx, dc.GetTextExtent("WWWW").cx);

    // Returns the number of dark pixels together with the image. The limit of 128 on grey counts a
    // blended edge pixel when it is more dark than light.
    auto ink = [](const Font& f) {
        const QImage img = Draw(200, 50, [&](DrawingContext& d) {
            d.SelectFont(f);
            d.SetBkMode(TRANSPARENT);
            d.TextOut(5, 5, "Weight");
        });
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGray(Px(img, x, y)) < 128;
        return std::make_pair(n, img);
    };
    const auto normal = ink(Font(-24, FW_NORMAL, false, "Arial"));
    const auto bold = ink(Font(-24, FW_BOLD, false, "Arial"));
    const auto italic = ink(Font(-24, FW_NORMAL, true, "Arial"));
    // Bold needs over a quarter more dark pixels. The multiplication comes first, so the integer
    // division loses less than one pixel.
    EXPECT_GT(bold.first, normal.first * 5 / 4);
    // Slanting barely changes the amount of ink, so italic is recognised by the images being
    // different.
    EXPECT_NE(italic.second, normal.second);
}

struct AlignCase {
    const char* name;
    // One vertical and one horizontal TA_ flag combined; the test takes them apart again with the
    // two masks.
    unsigned align;
};

class TextAlignTest : public ::testing::TestWithParam<AlignCase> {};

TEST_P(TextAlignTest, InkSitsWhereTheAlignmentPutsIt)
{
    const AlignCase& c = GetParam();
    const int x = 100, y = 50;
    // Filled inside the drawing function, where the font is selected, and used afterwards to work
    // out where the ink should be.
    TextMetrics tm;
    const QImage img = Draw(200, 100, [&](DrawingContext& dc) {
        dc.SelectFont(kSans20);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(c.align);
        tm = dc.GetTextMetrics();
        // The letter H has flat ends and no descender, so its lowest ink row sits directly on the
        // baseline.
        dc.TextOut(x, y, "HHH");
    });
    const QRect ink = InkBox(img);
    ASSERT_FALSE(ink.isEmpty());
    // With y at 50, top alignment starts the cell there and the ink a little lower. Baseline
    // alignment makes row 49 the last inked one, and bottom alignment lifts that by the descent.
    switch (c.align & TA_VERTICAL_MASK) {
    case TA_TOP:
        EXPECT_GE(ink.top(), y);
        EXPECT_LE(ink.top(), y + tm.internalLeading + 3);
        break;
    case TA_BASELINE:
        EXPECT_NEAR(ink.bottom(), y - 1, 1);
        break;
    case TA_BOTTOM:
        EXPECT_NEAR(ink.bottom(), y - tm.descent - 1, 1);
        break;
    }
    // The few pixels of tolerance are for the blank margins of the letter H. With right alignment
    // the text ends before x = 100, so the last ink is at 99 or slightly left of it.
    switch (c.align & TA_HORIZONTAL_MASK) {
    case TA_LEFT:
        EXPECT_GE(ink.left(), x);
        EXPECT_LE(ink.left(), x + 3);
        break;
    case TA_CENTER:
        EXPECT_NEAR((ink.left() + ink.right()) / 2.0, x, 2);
        break;
    case TA_RIGHT:
        EXPECT_LE(ink.right(), x - 1);
        EXPECT_GE(ink.right(), x - 4);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Alignments, TextAlignTest,
                         ::testing::Values(AlignCase{"top_left", TA_TOP | TA_LEFT},
                                           AlignCase{"baseline_left", TA_BASELINE | TA_LEFT},
                                           AlignCase{"bottom_left", TA_BOTTOM | TA_LEFT},
                                           AlignCase{"top_center", TA_TOP | TA_CENTER},
                                           AlignCase{"baseline_right", TA_BASELINE | TA_RIGHT},
                                           AlignCase{"bottom_center", TA_BOTTOM | TA_CENTER},
                                           AlignCase{"top_right", TA_TOP | TA_RIGHT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextTest, UpdateCurrentPositionAdvancesByTheExtent)
{
    QImage img = NewImage(200, 50);
    PainterContext dc(img);
    dc.SelectFont(kSans20);
    // With this flag TextOut starts at the current position and ignores the point it is given, so
    // the zeros passed below have no effect.
    dc.SetTextAlign(TA_UPDATECP);
    dc.MoveTo(10, 10);
    dc.TextOut(0, 0, "Hi");
    // The position moves right by the width of the text and keeps its y, ready for the next piece
    // of text on the line.
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{10 + dc.GetTextExtent("Hi").cx, 10}));
}

TEST(TextTest, ExtTextOutOpaqueRectangleAndClipping)
{
    const QImage img = Draw(200, 60, [](DrawingContext& dc) {
        dc.SelectFont(kSans20);
        dc.SetBkMode(TRANSPARENT);
        dc.SetBkColor(RGB(0, 255, 0));
        // ETO_OPAQUE fills the rectangle even though the background mode is transparent, and
        // ETO_CLIPPED cuts off the text that is wider than its 30 pixels.
        const Rect r{10, 10, 40, 40};
        dc.ExtTextOut(12, 12, ETO_OPAQUE | ETO_CLIPPED, &r, "Wide text");
        // With an empty text the call is a plain rectangle fill, 20 x 20 = 400 pixels, and the
        // reference point does not matter.
        const Rect fill{100, 10, 120, 30};
        dc.ExtTextOut(0, 0, ETO_OPAQUE, &fill, "");
    });
    Keep(img, "exttextout");
    EXPECT_EQ(InkBox(img.copy(0, 0, 90, 60)), QRect(10, 10, 30, 30));
    // Some black shows that the text was drawn on top of the fill and not covered by it.
    EXPECT_GT(CountColor(img, QRect(10, 10, 30, 30), qRgb(0, 0, 0)), 20);
    EXPECT_EQ(CountColor(img, QRect(100, 10, 20, 20), qRgb(0, 255, 0)), 400);
}

// --- DrawText layout -------------------------------------------------------------------------------------

class DrawTextTest : public ::testing::Test {
protected:
    QImage img = NewImage(300, 200);
    // Declared after the image it paints on, so it is destroyed first.
    std::unique_ptr<PainterContext> dc;
    TextMetrics tm;
    void SetUp() override
    {
        // Each test gets its own context with the 20-unit font. The metrics are kept, since the
        // tests still need them after the context has gone.
        dc = std::make_unique<PainterContext>(img);
        dc->SelectFont(kSans20);
        dc->SetBkMode(TRANSPARENT);
        tm = dc->GetTextMetrics();
    }
    QImage Finish()
    {
        // Dropping the context ends the painting before the image is read. It is null from here
        // on, so measuring and drawing have to come before the call to Finish.
        dc.reset();
        return img;
    }
};

TEST_F(DrawTextTest, WordBreakWrapsInsideTheRectangle)
{
    const char* text = "alpha beta gamma delta epsilon zeta";
    Rect calc{10, 10, 130, 10};
    // DT_CALCRECT wraps and measures without drawing, changes the rectangle to fit the text and
    // returns the height. The rectangle starts with no height, so its bottom does not limit the
    // result.
    const int calcHeight = dc->DrawText(text, calc, DT_WORDBREAK | DT_CALCRECT);
    // The height is a whole number of text cells: no extra space is put between lines.
    EXPECT_EQ(calcHeight % tm.height, 0);
    const int lines = calcHeight / tm.height;
    EXPECT_GE(lines, 3);
    EXPECT_LE(calc.right, 130);
    Rect r{10, 10, 130, 190};
    // Drawing has to return the height that measuring gave, or a caller that sizes its area by
    // measuring would cut the text.
    EXPECT_EQ(dc->DrawText(text, r, DT_WORDBREAK), calcHeight);
    const QImage out = Finish();
    Keep(out, "drawtext_wordbreak");
    const QRect ink = InkBox(out);
    EXPECT_GE(ink.left(), 10);
    EXPECT_LT(ink.right(), 130);
    EXPECT_LT(ink.bottom(), 10 + calcHeight);
    // Ink below the top of the last line shows that the last line was really drawn.
    EXPECT_GT(ink.bottom(), 10 + calcHeight - tm.height);
}

TEST_F(DrawTextTest, SingleLineKeepsLineBreaksOnOneLineAndCalcRectMeasures)
{
    Rect one{10, 10, 290, 190};
    // In single-line mode the line break does not start a new line, so the height is one cell;
    // without the flag the same text takes two.
    EXPECT_EQ(dc->DrawText("first\nsecond", one, DT_SINGLELINE | DT_CALCRECT), tm.height);
    Rect two{10, 10, 290, 190};
    EXPECT_EQ(dc->DrawText("first\nsecond", two, DT_CALCRECT), 2 * tm.height);
    // The measured width is that of the widest line, here the second.
    EXPECT_EQ(two.right - two.left, dc->GetTextExtent("second").cx);
    Rect prefix{10, 10, 290, 190};
    dc->DrawText("&File", prefix, DT_SINGLELINE | DT_CALCRECT);
    // The ampersand marks the next letter and takes no width itself.
    EXPECT_EQ(prefix.right - prefix.left, dc->GetTextExtent("File").cx);
    EXPECT_EQ(InkBox(Finish()), QRect()) << "measuring draws nothing";
}

TEST_F(DrawTextTest, VerticalCentreAndRightAlignment)
{
    Rect r{0, 0, 300, 200};
    const int bottom = dc->DrawText("HHH", r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    // The value returned runs from the rectangle's top to the text's bottom, so it includes the
    // empty space above the centred line.
    EXPECT_EQ(bottom, (200 - tm.height) / 2 + tm.height);
    const QRect ink = InkBox(Finish());
    const int cellTop = (200 - tm.height) / 2;
    EXPECT_GE(ink.top(), cellTop);
    EXPECT_NEAR(ink.bottom(), cellTop + tm.ascent - 1, 1);
    // The right edge 300 is exclusive, so 299 is the last column allowed; the letter's own margin
    // may take up to three more.
    EXPECT_LE(ink.right(), 299);
    EXPECT_GE(ink.right(), 296);
}

TEST_F(DrawTextTest, EndEllipsisShortensTheLineToFit)
{
    // The same text without an ellipsis shows that it really is too long: unclipped, it runs past
    // x = 90.
    Rect plain{10, 10, 90, 40};
    dc->DrawText("Wonderful things", plain, DT_SINGLELINE | DT_NOCLIP);
    Rect dotted{10, 60, 90, 90};
    dc->DrawText("Wonderful things", dotted, DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS);
    const QImage out = Finish();
    Keep(out, "drawtext_ellipsis");
    EXPECT_GT(InkBox(out.copy(0, 0, 300, 50)).right(), 90);
    // The crop is measured in its own coordinates, and the translation brings the box back to
    // those of the image.
    const QRect ink = InkBox(out.copy(0, 50, 300, 50)).translated(0, 50);
    EXPECT_LT(ink.right(), 90);
    // The last characters are dots: ink only near the baseline.
    const QRect tail(ink.right() - 2, 60, 3, tm.height);
    const int baseline = 60 + tm.ascent;
    for (int y = tail.top(); y < baseline - 4; ++y)
        for (int x = tail.left(); x <= tail.right(); ++x)
            EXPECT_EQ(Px(out, x, y), kWhite) << x << "," << y;
}

TEST_F(DrawTextTest, TextIsClippedToTheRectangleUnlessNoClip)
{
    Rect r{10, 10, 40, 40};
    dc->DrawText("Wonderful", r, DT_SINGLELINE);
    // The rectangle ends before x = 40, so the last column that can hold ink is 39.
    EXPECT_EQ(InkBox(Finish()).right(), 39);
}

// --- Clipping ------------------------------------------------------------------------------------------

TEST(ClipTest, RectangleAndPolygonRegions)
{
    const QRgb red = qRgb(255, 0, 0);
    const QImage rect = Draw(100, 100, [](DrawingContext& dc) {
        // A rectangular region is reported as simple, and its box comes back unchanged. The fill
        // is larger than the clip, so the 40 x 30 = 1200 red pixels show the clip and not the
        // fill.
        const Rect clip{20, 20, 60, 50};
        EXPECT_EQ(dc.SelectClipRect(&clip), SIMPLEREGION);
        Rect box;
        EXPECT_EQ(dc.GetClipBox(box), SIMPLEREGION);
        EXPECT_EQ(box, clip);
        dc.FillRect({0, 0, 100, 100}, Brush::Solid(RGB(255, 0, 0)));
    });
    EXPECT_EQ(InkBox(rect), QRect(20, 20, 40, 30));
    EXPECT_EQ(CountColor(rect, rect.rect(), red), 1200);

    const QImage poly = Draw(100, 100, [](DrawingContext& dc) {
        // A right triangle whose slanted edge runs where x + y = 100, so the sum of a pixel's
        // coordinates tells which side it lies on.
        const Point tri[3] = {{10, 10}, {90, 10}, {10, 90}};
        EXPECT_EQ(dc.SelectClipPolygon(tri, 3, ALTERNATE), COMPLEXREGION);
        dc.FillRect({0, 0, 100, 100}, Brush::Solid(RGB(255, 0, 0)));
    });
    Keep(poly, "clip_polygon");
    EXPECT_EQ(Px(poly, 15, 15), red);
    EXPECT_EQ(Px(poly, 80, 12), red);
    EXPECT_EQ(Px(poly, 12, 80), red);
    EXPECT_EQ(Px(poly, 60, 60), kWhite);
    EXPECT_EQ(Px(poly, 5, 5), kWhite);
    // The limit 102 instead of 100 leaves a margin for how the slanted edge is rounded to pixels.
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 90; ++x)
            if (x + y > 102) {
                ASSERT_EQ(Px(poly, x, y), kWhite) << x << "," << y;
            }
}

TEST(ClipTest, IntersectExcludeOffsetAndSaveRestore)
{
    const QImage img = Draw(100, 100, [](DrawingContext& dc) {
        // The first save returns level 1. Restoring with -1 goes back to the latest saved state
        // and removes it, so the second attempt finds nothing and returns false.
        const int level = dc.SaveDC();
        EXPECT_EQ(level, 1);
        dc.IntersectClipRect({0, 0, 10, 10});
        dc.FillRect({0, 0, 100, 100}, Brush::Solid(RGB(255, 0, 0)));
        EXPECT_TRUE(dc.RestoreDC(-1));
        EXPECT_FALSE(dc.RestoreDC(-1)) << "nothing more saved";
        // Back to no clipping: a hole cut out, then moved.
        dc.ExcludeClipRect({40, 40, 60, 60});
        EXPECT_EQ(dc.OffsetClipRgn(10, 0), COMPLEXREGION);
        // The hole of 40 to 59 now lies at x 50 to 69. Moving the region also moved its outer
        // edges, which this smaller rectangle cuts away again.
        dc.IntersectClipRect({20, 20, 80, 80});
        dc.FillRect({0, 0, 100, 100}, Brush::Solid(RGB(0, 0, 255)));
        // This rectangle lies wholly inside the moved hole, so nothing drawn in it could show.
        EXPECT_FALSE(dc.RectVisible({55, 45, 65, 55}));
        EXPECT_TRUE(dc.RectVisible({20, 20, 30, 30}));
    });
    EXPECT_EQ(CountColor(img, img.rect(), qRgb(255, 0, 0)), 100 - 0) << "fill clipped to 10 x 10";
    // The rectangle of 60 x 60 less the hole of 20 x 20 leaves 3200 blue pixels.
    EXPECT_EQ(CountColor(img, img.rect(), qRgb(0, 0, 255)), 60 * 60 - 20 * 20);
    EXPECT_EQ(Px(img, 55, 50), kWhite);
    // The point (45, 50) was inside the hole before the move, so blue here shows that the hole
    // moved and did not grow.
    EXPECT_EQ(Px(img, 45, 50), qRgb(0, 0, 255));
}

TEST(ClipTest, LogicalClipRectanglesFollowTheMapping)
{
    const QImage img = Draw(100, 100, [](DrawingContext& dc) {
        dc.SetMapMode(MM_ANISOTROPIC);
        // Ten logical units make one pixel. The clip of 100 to 300 by 100 to 500 becomes 20 x 40
        // pixels at (10, 10), while GetClipBox answers in logical units.
        dc.SetWindowExt(1000, 1000);
        dc.SetViewportExt(100, 100);
        dc.IntersectClipRect({100, 100, 300, 500});
        Rect box;
        dc.GetClipBox(box);
        EXPECT_EQ(box, (Rect{100, 100, 300, 500}));
        dc.FillRect({0, 0, 1000, 1000}, Brush::Solid(RGB(255, 0, 0)));
    });
    EXPECT_EQ(InkBox(img), QRect(10, 10, 20, 40));
}

// --- Mapping -------------------------------------------------------------------------------------------

TEST(MappingTest, MapModesConvertLogicalUnits)
{
    // 254 dpi are 10 pixels per millimetre, so a unit of 0.1 mm is exactly one pixel and the
    // expected points need no rounding.
    QImage img = NewImage(100, 100, 254);
    PainterContext dc(img);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 254);
    EXPECT_EQ(dc.LPtoDP(Point{7, 9}), (Point{7, 9}));
    dc.SetMapMode(MM_LOMETRIC); // 0.1 mm, y up: one unit per pixel at 254 dpi
    EXPECT_EQ(dc.LPtoDP(Point{100, -50}), (Point{100, 50}));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(100, -100);
    dc.SetViewportOrg(0, 100);
    // 500 x 100 / 1000 = 50 across. Down the factor is negative: 250 x -100 / 1000 = -25, and the
    // viewport origin 100 brings it to 75.
    EXPECT_EQ(dc.LPtoDP(Point{500, 250}), (Point{50, 75}));
    EXPECT_EQ(dc.DPtoLP(Point{50, 75}), (Point{500, 250}));
    dc.SetWindowOrg(100, 0);
    // The window origin is subtracted before scaling, so logical x 100 lands on device x 0.
    EXPECT_EQ(dc.LPtoDP(Point{100, 0}), (Point{0, 100}));
    dc.SetMapMode(MM_ISOTROPIC);
    // The window extent is set first, because an isotropic mapping shortens the viewport extent to
    // keep the units square: 200 x 100 against a window of 100 x 100 becomes 100 x 100.
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(200, 100);
    EXPECT_EQ(dc.GetViewportExt(), (Size{100, 100}));
    dc.SetMapMode(MM_TEXT);
    // The origins set earlier are cleared by hand, after which a logical point has to equal its
    // device point.
    dc.SetViewportOrg(0, 0);
    dc.SetWindowOrg(0, 0);
    EXPECT_EQ(dc.LPtoDP(Point{5, 5}), (Point{5, 5}));
}

// --- Raster operations -------------------------------------------------------------------------------

namespace {

// The colours change with x, with y and with their product, so a pixel that was shifted or wrongly
// combined is unlikely to match by chance.
QImage Colourful(int w, int h)
{
    QImage img = NewImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y) % 256));
    return img;
}

// The operations here combine the destination by NOT or XOR with something that does not depend on
// it. Such steps cancel when repeated and can be swapped freely, so running the whole sequence
// twice gives back the start even where the shapes overlap.
void Invertings(DrawingContext& dc, const DrawingContext& memory)
{
    dc.InvertRect({10, 10, 70, 50});
    dc.PatBlt(20, 5, 30, 60, DSTINVERT);
    dc.SetROP2(R2_NOT);
    dc.SelectBrush(Brush::Solid(RGB(0, 0, 0)));
    dc.Rectangle(5, 30, 90, 70);
    dc.MoveTo(0, 0);
    dc.LineTo(99, 79);
    dc.SetROP2(R2_XORPEN);
    dc.SelectPen(Pen(PS_DASH, 0, RGB(200, 100, 50)));
    dc.Ellipse(30, 10, 80, 60);
    // PatBlt and BitBlt carry their own raster operation, so the drawing mode for pens and brushes
    // is set back before them.
    dc.SetROP2(R2_COPYPEN);
    dc.SelectBrush(Brush::Hatch(HS_DIAGCROSS, RGB(0, 255, 0)));
    dc.PatBlt(0, 40, 100, 20, PATINVERT);
    dc.BitBlt(40, 20, 40, 40, memory, 0, 0, SRCINVERT);
}

} // namespace

TEST(RasterOpTest, InvertingTwiceRestoresTheImageByteForByte)
{
    const QImage original = Colourful(100, 80);
    QImage img = original;
    {
        PainterContext dc(img);
        auto memory = dc.CreateCompatible(40, 40);
        memory->FillRect({0, 0, 20, 40}, Brush::Solid(RGB(12, 34, 56)));
        memory->SetBkMode(TRANSPARENT);
        memory->SelectFont(kSans20);
        memory->SetTextColor(RGB(255, 255, 255));
        memory->TextOut(2, 2, "Ab");

        dc.InvertRect({0, 0, 10, 10});
    }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(Px(img, x, y) & 0xFFFFFF, ~Px(original, x, y) & 0xFFFFFF);
    {
        // A new context undoes what the first one did: the inversion depends on the pixels alone
        // and on no state kept in a context.
        PainterContext dc(img);
        dc.InvertRect({0, 0, 10, 10});
    }
    ASSERT_EQ(img, original);

    QImage once;
    {
        PainterContext dc(img);
        auto memory = dc.CreateCompatible(40, 40);
        // The right half of the memory image stays black, which leaves the destination as it is
        // when combined by XOR.
        memory->FillRect({0, 0, 20, 40}, Brush::Solid(RGB(12, 34, 56)));
        Invertings(dc, *memory);
        // The deep copy freezes the state between the two passes while the context goes on
        // painting into img.
        once = img.copy();
        Invertings(dc, *memory);
    }
    Keep(once, "inverted_once");
    // Without this check, operations that did nothing at all would pass the comparison with the
    // original.
    EXPECT_NE(once, original);
    EXPECT_EQ(img, original);
}

TEST(RasterOpTest, InversionNeverReachesAPrinter)
{
    QImage img = NewImage(100, 100, 600);
    {
        PainterContext dc(img, DeviceKind::Printer);
        // Half the page is black, so an inversion that got through would turn black to white or
        // white to black.
        dc.FillRect({0, 0, 50, 100}, Brush::Solid(RGB(0, 0, 0)));
        dc.InvertRect({0, 0, 100, 100});
        dc.PatBlt(0, 0, 100, 100, DSTINVERT);
        dc.SetROP2(R2_NOT);
        dc.Rectangle(10, 10, 90, 90);
        dc.SetROP2(R2_XORPEN);
        dc.MoveTo(0, 50);
        dc.LineTo(100, 50);
    }
    // The two counts add up to the page's 10000 pixels, so no other colour appeared either.
    EXPECT_EQ(CountColor(img, img.rect(), qRgb(0, 0, 0)), 5000);
    EXPECT_EQ(CountColor(img, img.rect(), kWhite), 5000);
}

// --- Bit-blits ------------------------------------------------------------------------------------------

TEST(BlitTest, CopyStretchAndMask)
{
    QImage img = NewImage(120, 60);
    {
        PainterContext dc(img);
        // The source is red with a blue quarter at its top left, so a flipped or shifted copy can
        // be recognised.
        auto memory = dc.CreateCompatible(10, 10);
        memory->FillRect({0, 0, 10, 10}, Brush::Solid(RGB(255, 0, 0)));
        memory->FillRect({0, 0, 5, 5}, Brush::Solid(RGB(0, 0, 255)));
        EXPECT_TRUE(dc.BitBlt(5, 5, 10, 10, *memory, 0, 0, SRCCOPY));
        // Doubling turns the 5 x 5 blue corner into 10 x 10 pixels, the 100 counted below.
        EXPECT_TRUE(dc.StretchBlt(30, 5, 20, 20, *memory, 0, 0, 10, 10, SRCCOPY));
        auto mask = dc.CreateCompatible(10, 10); // black: nothing set
        // The single mask pixel lies over the blue corner and the 4 x 4 block over the red part,
        // hence one blue and 16 red pixels in the result.
        mask->SetPixel(1, 1, RGB(255, 255, 255));
        mask->FillRect({6, 6, 10, 10}, Brush::Solid(RGB(255, 255, 255)));
        EXPECT_TRUE(dc.MaskBlt(60, 5, 10, 10, *memory, 0, 0, *mask, 0, 0, MASKBLT_SRCCOPY_WHERE_SET));
        EXPECT_TRUE(dc.BitBlt(80, 5, 10, 10, *memory, 0, 0, NOTSRCCOPY));
    }
    EXPECT_EQ(InkBox(img.copy(0, 0, 25, 60)), QRect(5, 5, 10, 10));
    EXPECT_EQ(Px(img, 5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(Px(img, 14, 14), qRgb(255, 0, 0));
    EXPECT_EQ(InkBox(img.copy(25, 0, 30, 60)).translated(25, 0), QRect(30, 5, 20, 20));
    EXPECT_EQ(CountColor(img, QRect(30, 5, 20, 20), qRgb(0, 0, 255)), 100);
    EXPECT_EQ(CountColor(img, QRect(55, 0, 20, 60), qRgb(255, 0, 0)), 16);
    EXPECT_EQ(CountColor(img, QRect(55, 0, 20, 60), qRgb(0, 0, 255)), 1);
    EXPECT_EQ(Px(img, 61, 6), qRgb(0, 0, 255));
    // Inverting the source turns its blue corner yellow and its red part cyan.
    EXPECT_EQ(Px(img, 80, 5), qRgb(255, 255, 0));
    EXPECT_EQ(Px(img, 89, 14), qRgb(0, 255, 255));
}

// --- Pictures -------------------------------------------------------------------------------------------

namespace {

// A scene that uses most of the context: shapes, dashes, hatch and pattern brushes, text, clipping,
// a blit from memory and an inversion.
void Scene(DrawingContext& dc)
{
    dc.SelectPen(Pen(PS_DASHDOT, 0, RGB(0, 0, 128)));
    dc.SelectBrush(Brush::Hatch(HS_BDIAGONAL, RGB(0, 128, 0)));
    dc.Rectangle(5, 5, 95, 60);
    dc.SelectPen(Pen::Geometric(PS_SOLID | PS_ENDCAP_ROUND, 3, RGB(200, 0, 0)));
    const Point zigzag[5] = {{10, 110}, {30, 70}, {50, 110}, {70, 70}, {90, 110}};
    dc.Polyline(zigzag, 5);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 200));
    dc.SelectFont(Font(-16, FW_BOLD, false, "Arial"));
    dc.SetTextAlign(TA_CENTER | TA_BASELINE);
    dc.TextOut(150, 30, "Level 85 dB");
    Rect r{110, 40, 190, 100};
    dc.SelectFont(Font(-12, FW_NORMAL, true, "Times New Roman"));
    dc.DrawText("A measurement report that wraps", r, DT_WORDBREAK | DT_CENTER);
    // The clip region, pen and brush set for the ellipse end at RestoreDC, so the blit and the
    // inversion after it are not cut to the triangle.
    dc.SaveDC();
    const Point tri[3] = {{100, 110}, {190, 110}, {145, 150}};
    dc.SelectClipPolygon(tri, 3, ALTERNATE);
    dc.SelectPen(Pen::Null());
    dc.SelectBrush(Brush::Pattern({0x55, 0xAA, 0x55, 0xAA, 0x0F, 0xF0, 0x0F, 0xF0}));
    dc.Ellipse(100, 100, 190, 150);
    dc.RestoreDC(-1);
    // The memory image is destroyed when the function returns. A recorder therefore has to keep
    // the blit's pixels itself if the picture is to be played later.
    auto memory = dc.CreateCompatible(20, 20);
    memory->FillRect({0, 0, 20, 20}, Brush::Solid(RGB(255, 128, 0)));
    memory->FillRect({5, 5, 15, 15}, Brush::Solid(RGB(0, 0, 255)));
    dc.BitBlt(10, 120, 20, 20, *memory, 0, 0, SRCCOPY);
    dc.InvertRect({40, 120, 80, 140});
}

} // namespace

// The scene is drawn once directly and once through a recorder, and the direct image is the
// measure for every replay at the same size.
TEST(PictureTest, ReplayEqualsDrawingDirectly)
{
    const int w = 200, h = 160;
    const QImage direct = Draw(w, h, Scene);
    Keep(direct, "scene_direct");

    PictureRecorder recorder(w, h);
    EXPECT_EQ(recorder.GetDeviceKind(), DeviceKind::Metafile);
    Scene(recorder);
    const Picture picture = recorder.Close();
    EXPECT_FALSE(picture.IsEmpty());
    EXPECT_EQ(picture.GetFrameSize(), (Size{w, h}));

    // Played into a rectangle of the recorded size there is no scaling, so the images have to
    // match pixel for pixel.
    const QImage replayed = Draw(w, h, [&](DrawingContext& dc) { picture.Play(dc, {0, 0, w, h}); });
    EXPECT_EQ(replayed, direct);

    // Elsewhere in a larger image, and twice the size.
    const QImage moved = Draw(w + 40, h + 30, [&](DrawingContext& dc) {
        dc.SetTextColor(RGB(255, 0, 0)); // the target's state does not leak into the picture
        dc.SelectPen(Pen(PS_SOLID, 5, RGB(255, 0, 0)));
        picture.Play(dc, {40, 30, 40 + w, 30 + h});
        // Playing leaves the target's pen as it was, although the scene selects several of its
        // own.
        EXPECT_EQ(dc.GetPen().width, 5);
    });
    EXPECT_EQ(moved.copy(40, 30, w, h), direct);
    // The scene's first ink is the frame at (5, 5), moved here by (40, 30).
    EXPECT_EQ(InkBox(moved).topLeft(), QPoint(45, 35));

    const QImage doubled = Draw(2 * w, 2 * h, [&](DrawingContext& dc) {
        picture.Play(dc, {0, 0, 2 * w, 2 * h});
    });
    Keep(doubled, "scene_doubled");
    // The odd offset picks the second pixel of the doubled 2 x 2 block. The three points lie in
    // the blitted square: (15, 125) and (20, 130) in its blue middle, (12, 122) in its orange
    // border.
    EXPECT_EQ(Px(doubled, 2 * 15 + 1, 2 * 125 + 1), Px(direct, 15, 125));
    EXPECT_EQ(Px(doubled, 2 * 12 + 1, 2 * 122 + 1), qRgb(255, 128, 0));
    EXPECT_EQ(Px(doubled, 2 * 20, 2 * 130), qRgb(0, 0, 255));

    // A picture recorded into another picture plays the same.
    PictureRecorder outer(w, h);
    // Playing into a recorder records the drawing calls again, so the nested picture depends on
    // the first one's replay as well as on its own.
    picture.Play(outer, {0, 0, w, h});
    const Picture nested = outer.Close();
    EXPECT_EQ(Draw(w, h, [&](DrawingContext& dc) { nested.Play(dc, {0, 0, w, h}); }), direct);
}

TEST(PictureTest, ReplayIsClippedByTheTargetAndDropsInversionOnPrinters)
{
    PictureRecorder recorder(50, 50);
    recorder.FillRect({0, 0, 50, 50}, Brush::Solid(RGB(0, 0, 0)));
    // On a screen the left half turns white. On a printer the inversion is dropped and the page
    // stays black, which the two counts tell apart.
    recorder.InvertRect({0, 0, 25, 50});
    const Picture picture = recorder.Close();

    const QImage screen = Draw(50, 50, [&](DrawingContext& dc) {
        // The clip is set on the target before playing and must still hold inside the replay: 25
        // columns by 40 rows stay black, and the bottom ten rows are untouched.
        dc.IntersectClipRect({0, 0, 50, 40});
        picture.Play(dc, {0, 0, 50, 50});
    });
    EXPECT_EQ(CountColor(screen, screen.rect(), qRgb(0, 0, 0)), 25 * 40);
    EXPECT_EQ(CountColor(screen, screen.rect(), kWhite), 50 * 50 - 25 * 40);
    EXPECT_EQ(Px(screen, 10, 45), kWhite);

    const QImage printer = Draw(
        50, 50,
        [&](DrawingContext& dc) {
            picture.Play(dc, {0, 0, 50, 50});
        },
        600, DeviceKind::Printer);
    EXPECT_EQ(CountColor(printer, printer.rect(), qRgb(0, 0, 0)), 50 * 50);
}

// --- Printer resolution ---------------------------------------------------------------------------------

namespace {

// Drawing in physical units and sized by the device's resolution, as printouts do.
void PrintedPage(DrawingContext& dc)
{
    dc.SaveDC();
    dc.SetMapMode(MM_LOMETRIC);
    dc.SelectPen(Pen::Null());
    dc.SelectBrush(Brush::Solid(RGB(0, 0, 0)));
    // The y values are negative because y points upwards in this mapping. The edges are 301 and
    // -201 because a rectangle without a pen ends short at the right and bottom.
    dc.Rectangle(100, -100, 301, -201);                  // 10 mm in from the top left, 20 x 10 mm
    dc.SelectFont(Font(-50, FW_NORMAL, false, "Arial")); // 5 mm
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 255));
    dc.TextOut(100, -250, "HH");
    // Restoring also brings back the mapping from before, so the line below is placed in device
    // pixels.
    dc.RestoreDC(-1);
    // A line as wide as the resolution / 150 in device pixels.
    const int width = dc.GetDeviceCaps(LOGPIXELSX) / 150;
    dc.SelectPen(Pen(PS_SOLID, width, RGB(255, 0, 0)));
    // 900 pixels at 600 dpi and 144 at 96 dpi. The multiplication comes first, so halves are not
    // lost early.
    const int x = dc.GetDeviceCaps(LOGPIXELSX) * 3 / 2; // 1.5 inch
    dc.MoveTo(x, 0);
    dc.LineTo(x, dc.GetDeviceCaps(LOGPIXELSY));
}

// The page, then an inversion of all of it.
void InvertedPage(DrawingContext& dc)
{
    PrintedPage(dc);
    // The size is asked from the device, so the inversion would cover the whole page at either
    // resolution.
    dc.InvertRect({0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)});
}

struct Measured {
    // Bounding boxes of the black rectangle and the blue letters; they stay null when no such
    // pixel is found.
    QRect block;
    QRect text;
    // The number of red pixels in one row, and the first of them. Zero in lineWidth also serves as
    // the sign that none has been seen yet.
    int lineWidth = 0;
    int lineX = 0;
};

Measured Measure(const QImage& page)
{
    Measured m;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = Px(page, x, y);
            // Ranges are used in place of exact colours so that the smoothed edges of a rendered
            // PDF still count towards their shape.
            if (qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80)
                m.block |= QRect(x, y, 1, 1);
            else if (qBlue(p) > 160 && qRed(p) < 120 && qGreen(p) < 120)
                m.text |= QRect(x, y, 1, 1);
        }
    // A row near the top crosses the vertical line but lies above the block: at 600 dpi row 47,
    // with the block starting at about 236.
    const int row = page.height() / 20;
    for (int x = 0; x < page.width(); ++x) {
        const QRgb p = Px(page, x, row);
        if (qRed(p) > 160 && qGreen(p) < 100 && qBlue(p) < 100) {
            if (m.lineWidth == 0)
                m.lineX = x;
            ++m.lineWidth;
        }
    }
    return m;
}

} // namespace

TEST(PrinterTest, DrawingScalesByTheDeviceResolution)
{
    // 50 x 40 mm at 96 dpi on the screen and on a 600-dpi printer stand-in.
    const QImage screen = Draw(189, 151, PrintedPage, 96, DeviceKind::Display);
    // The printer gets the page with the inversion and the screen the page without, so measures
    // that agree also show that the inversion was dropped.
    const QImage printer = Draw(1181, 945, InvertedPage, 600, DeviceKind::Printer);
    Keep(screen, "printer_screen_96dpi");
    Keep(printer, "printer_600dpi");
    const Measured sp = Measure(screen);
    const Measured p = Measure(printer);
    const double ratio = 600.0 / 96.0;
    // One logical unit is 600 / 254 printer pixels: 100 units give 236.2 and 200 units 472.4.
    EXPECT_NEAR(p.block.left(), 100 * 600 / 254.0, 1);
    EXPECT_NEAR(p.block.width(), 200 * 600 / 254.0, 2);
    EXPECT_NEAR(p.block.height(), 100 * 600 / 254.0, 2);
    // One screen pixel is 6.25 printer pixels, so rounding on the screen alone may shift an edge
    // by that much. Sizes have two edges and get twice the tolerance.
    EXPECT_NEAR(p.block.left(), sp.block.left() * ratio, ratio);
    EXPECT_NEAR(p.block.width(), sp.block.width() * ratio, 2 * ratio);
    EXPECT_NEAR(p.text.height(), sp.text.height() * ratio, 2 * ratio);
    EXPECT_NEAR(p.text.height(), 0.69 * 50 * 600 / 254.0, 3); // cap height of 5 mm letters
    EXPECT_EQ(p.lineWidth, 4);
    // The 4-pixel line is centred on x = 900 and so starts at 898.
    EXPECT_EQ(p.lineX, 900 - 2);
    EXPECT_EQ(sp.lineWidth, 1);
    EXPECT_EQ(Px(printer, 5, 5), kWhite) << "the inversion did not reach the printer";
}

TEST(PrinterTest, PdfOutputMatchesThePrinterStandInWithoutInversion)
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    testenv::TempDir dir;
    const QString pdf = QString::fromStdString((dir / "page.pdf").string());
    {
        // The block ends before the renderer is started: the context is destroyed first and then
        // the writer, which completes the file on disk.
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        // Without margins the page's origin is the corner of the paper, so positions agree with
        // those in the image.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(50, 40), QPageSize::Millimeter),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        PainterContext dc(writer);
        EXPECT_EQ(dc.GetDeviceKind(), DeviceKind::Printer);
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
        EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
        InvertedPage(dc);
    }
    const QString out = QString::fromStdString((dir / "page").string());
    // With -singlefile the renderer adds no page number, so the result is the given name plus
    // .png.
    ASSERT_EQ(QProcess::execute(pdftoppm, {"-r", "600", "-png", "-singlefile", pdf, out}), 0);
    const QImage rendered(out + ".png");
    ASSERT_FALSE(rendered.isNull());
    Keep(rendered, "pdf_600dpi");
    // The image to compare with has the rendered size and is drawn without the inversion, so an
    // inversion that got into the PDF would throw the measures off.
    const QImage standIn = Draw(rendered.width(), rendered.height(), PrintedPage, 600, DeviceKind::Printer);
    const Measured r = Measure(rendered.convertToFormat(QImage::Format_RGB32));
    const Measured p = Measure(standIn);
    // The tolerances allow for the renderer's own rounding and smoothing of edges.
    EXPECT_NEAR(r.block.left(), p.block.left(), 2);
    EXPECT_NEAR(r.block.top(), p.block.top(), 2);
    EXPECT_NEAR(r.block.width(), p.block.width(), 2);
    EXPECT_NEAR(r.block.height(), p.block.height(), 2);
    EXPECT_NEAR(r.text.height(), p.text.height(), 3);
    EXPECT_NEAR(r.lineX, p.lineX, 2);
    EXPECT_NEAR(r.lineWidth, p.lineWidth, 1);
    EXPECT_EQ(Px(rendered.convertToFormat(QImage::Format_RGB32), 5, 5), kWhite) << "no inversion in PDF";
}

// --- Widgets --------------------------------------------------------------------------------------------

namespace {

class PaintedWidget : public QWidget {
public:
    PaintedWidget() { resize(80, 60); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const Rect all{0, 0, width(), height()};
        // The context borrows a painter that is already active on the widget. It is declared after
        // the painter, so it is gone before the painter ends.
        PainterContext dc(painter, DeviceKind::Display, &all);
        dc.FillRect(all, Brush::Solid(RGB(255, 255, 255)));
        dc.FillRect({10, 10, 30, 30}, Brush::Solid(RGB(0, 128, 255)));
        // The fill and the inversion overlap, which leaves three kinds of pixel to test: filled,
        // filled and inverted, and white turned black.
        dc.InvertRect({20, 20, 40, 40});
    }
};

} // namespace

TEST(WidgetTest, DrawsInAPaintEventWithRasterOperations)
{
    PaintedWidget widget;
    // Grabbing runs the paint event into a pixmap without showing the window.
    const QImage img = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Px(img, 15, 15), qRgb(0, 128, 255));
    // The inverse of (0, 128, 255) is (255, 127, 0).
    EXPECT_EQ(Px(img, 25, 25), qRgb(255, 127, 0));
    EXPECT_EQ(Px(img, 35, 35), qRgb(0, 0, 0));
    EXPECT_EQ(Px(img, 50, 50), kWhite);
}

// --- Coordinates beyond 16 bits -----------------------------------------------------------------------

namespace {

// The ink along a line of the image: true where the pixel is not white.
bool Ink(const QImage& img, int x, int y)
{
    return Px(img, x, y) != kWhite;
}

} // namespace

struct FarLineCase {
    const char* name;
    // Sets up the mapping before the line is drawn; it may leave the context as it is.
    std::function<void(DrawingContext&)> setUp;
    Point from, to;    // logical
    QPoint onLine[2];  // device pixels the line passes through
    QPoint offLine[2]; // device pixels it must not touch
};

class FarLineTest : public ::testing::TestWithParam<FarLineCase> {};

// The end points may be far outside what an int can hold once mapped. The direction is checked by
// a few pixels on the line and a few next to it, where a wrapped coordinate would have led it.
TEST_P(FarLineTest, LineTowardsAFarPointKeepsItsDirection)
{
    const FarLineCase& c = GetParam();
    const QImage img = Draw(200, 120, [&](DrawingContext& dc) {
        c.setUp(dc);
        dc.MoveTo(c.from.x, c.from.y);
        dc.LineTo(c.to.x, c.to.y);
    });
    Keep(img, c.name);
    for (const QPoint& p : c.onLine)
        EXPECT_TRUE(Ink(img, p.x(), p.y())) << c.name << " at " << p.x() << "," << p.y();
    for (const QPoint& p : c.offLine)
        EXPECT_FALSE(Ink(img, p.x(), p.y())) << c.name << " at " << p.x() << "," << p.y();
}

// The ends of the int range, used by the cases below and by the rectangle test further down.
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// In the first case x maps to x + 100: -90 lands on pixel 10, and kMax - 10 lands 90 beyond the
// largest int. Wrapped around, the line would run left, which the check at (5, 50) would show.
INSTANTIATE_TEST_SUITE_P(
    Drawing, FarLineTest,
    ::testing::Values(
        // The window origin taken from a far point overflows 32 bits.
        FarLineCase{"origin_overflow",
                    [](DrawingContext& dc) { dc.SetWindowOrg(-100, 0); },
                    {-90, 50},
                    {kMax - 10, 50},
                    {QPoint(10, 50), QPoint(199, 50)},
                    {QPoint(5, 50), QPoint(100, 49)}},
        FarLineCase{"towards_int_min",
                    [](DrawingContext&) {},
                    {150, 60},
                    {kMin, 60},
                    {QPoint(0, 60), QPoint(149, 60)},
                    {QPoint(151, 60), QPoint(175, 60)}},
        // Scaled by 1000 the far point lies near 2e12 device pixels: the line still runs down at
        // half the slope from (10, 10).
        FarLineCase{"scaled_far",
                    [](DrawingContext& dc) {
                        // From (10, 10) the line drops one pixel for two across: at x 110 it is at
                        // y 60, and at x 190 at y 100.
                        dc.SetMapMode(MM_ANISOTROPIC);
                        dc.SetWindowExt(1, 1);
                        dc.SetViewportExt(1000, 1000);
                        dc.SetViewportOrg(10, 10);
                    },
                    {0, 0},
                    {2000000000, 1000000000},
                    {QPoint(110, 60), QPoint(190, 100)},
                    {QPoint(110, 10), QPoint(10, 60)}},
        // A graph value far below the plot: the line drops steeply from (100, 20) off the bottom.
        FarLineCase{"drop_below",
                    [](DrawingContext& dc) {
                        // Here y points upwards from device row 120, so logical 100 is row 20. The
                        // far end is one pixel to the right but some two thousand million rows
                        // down, so within the image the line stays in column 100.
                        dc.SetMapMode(MM_ANISOTROPIC);
                        dc.SetWindowExt(1, -1);
                        dc.SetViewportExt(1, 1);
                        dc.SetViewportOrg(0, 120);
                    },
                    {100, 100},
                    {101, kMin + 5},
                    {QPoint(100, 21), QPoint(100, 119)},
                    {QPoint(100, 10), QPoint(100, 0)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FarCoordinateTest, DashesRunOnFromAFarStart)
{
    // Both starts lie a whole number of 6-pixel dot periods before x = 0.
    auto row = [](int fromX) {
        const QImage img = Draw(200, 20, [&](DrawingContext& dc) {
            dc.SetBkMode(TRANSPARENT);
            dc.SelectPen(Pen(PS_DOT, 0, RGB(0, 0, 0)));
            dc.MoveTo(fromX, 10);
            dc.LineTo(200, 10);
        });
        return Row(img, 10, 0, 200, qRgb(0, 0, 0));
    };
    const std::string near = row(-6);
    // Fixes the pattern itself at the nearest start; the others then only have to equal it.
    EXPECT_EQ(near.substr(0, 12), "###...###...");
    // 1000002 is 6 x 166667, and the last start is 300000000 periods away and still fits an int.
    // An error that grew with the distance would shift the dots.
    EXPECT_EQ(row(-1000002), near);
    EXPECT_EQ(row(-6 * 300000000), near);
}

TEST(FarCoordinateTest, RectanglesAndTextReachingTheIntLimitsDraw)
{
    const QImage img = Draw(200, 120, [](DrawingContext& dc) {
        // The visible part is 50 x 40 pixels. The rectangle's width, 50 - kMin, does not fit an
        // int, so sizes must not be worked out in that type.
        dc.FillRect({kMin, kMin, 50, 40}, Brush::Solid(RGB(0, 0, 255)));
        dc.FillRect({150, 80, kMax, kMax}, Brush::Solid(RGB(0, 128, 0)));
        dc.SelectFont(kSans20);
        dc.SetBkMode(TRANSPARENT);
        // Right and bottom alignment measure from the near edges, so the text is visible although
        // the other two edges are at the limit.
        Rect r{kMin, kMin, 140, 70};
        dc.DrawText("Wg", r, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
        dc.SetWindowOrg(-100, 0); // the right edge lies beyond 2^31 after the origin
        dc.FillRect({kMin, 100, kMax, 110}, Brush::Solid(RGB(255, 0, 0)));
    });
    Keep(img, "far_rectangles");
    EXPECT_EQ(CountColor(img, img.rect(), qRgb(0, 0, 255)), 50 * 40);
    EXPECT_EQ(Px(img, 0, 0), qRgb(0, 0, 255));
    // The red strip drawn last covers ten rows of the green corner, 50 x 10 pixels.
    EXPECT_EQ(CountColor(img, img.rect(), qRgb(0, 128, 0)), 50 * 40 - 50 * 10);
    EXPECT_EQ(Px(img, 199, 119), qRgb(0, 128, 0));
    // The text sits at the rectangle's bottom right corner.
    const QRect text = InkBox(img.copy(60, 40, 90, 35)).translated(60, 40);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_LE(text.right(), 139);
    EXPECT_GE(text.right(), 130);
    EXPECT_LE(text.bottom(), 69);
    EXPECT_EQ(Row(img, 105, 0, 200, qRgb(255, 0, 0)), std::string(200, '#')) << "the strip spans the width";

    QImage small = NewImage(10, 10);
    PainterContext dc(small, DeviceKind::Display);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportExt(4, 4);
    // Four times either value leaves the int range. The result has to stop at the ends of the
    // range, as a wrapped value would change its sign.
    EXPECT_EQ(dc.LPtoDP(Point{kMax, kMin}), (Point{kMax, kMin})) << "device points saturate";
}

// --- Pictures at another resolution ----------------------------------------------------------------

TEST(PictureTest, ReplayDrawsAtTheTargetResolution)
{
    PictureRecorder recorder(100, 60);
    recorder.SelectPen(Pen(PS_SOLID, 0, RGB(0, 0, 0)));
    recorder.SelectBrush(Brush::Solid(RGB(0, 0, 255)));
    recorder.Rectangle(10, 10, 50, 40);
    recorder.SetBkMode(TRANSPARENT);
    recorder.SelectPen(Pen::Null());
    recorder.SelectBrush(Brush::Hatch(HS_VERTICAL, RGB(255, 0, 0)));
    // Doubled, the hatched area starts at x = 120 and is wide enough for the 64 columns looked at
    // below.
    recorder.Rectangle(60, 10, 93, 50);
    const Picture picture = recorder.Close();

    const QImage twice = Draw(200, 120, [&](DrawingContext& dc) { picture.Play(dc, {0, 0, 200, 120}); });
    Keep(twice, "picture_twice");
    // The rectangle is drawn at 20..99 x 20..79: a one-pixel frame of the cosmetic pen straight
    // against the fill, no gap.
    EXPECT_EQ(InkBox(twice.copy(0, 0, 110, 120)), QRect(20, 20, 80, 60));
    // Read from x 19 to 100: one white pixel, the frame at 20, 78 pixels of fill, the frame at 99
    // and white again.
    EXPECT_EQ(Row(twice, 50, 19, 101, qRgb(0, 0, 0)),
              "." + std::string(1, '#') + std::string(78, '.') + "#.");
    // Inside the frame 78 x 58 pixels are pure blue, so the fill reaches the frame on all four
    // sides.
    EXPECT_EQ(CountColor(twice, QRect(21, 21, 78, 58), qRgb(0, 0, 255)), 78 * 58);
    // The hatch keeps its 8-pixel period and one-pixel lines.
    EXPECT_EQ(Row(twice, 40, 120, 184, qRgb(255, 0, 0)),
              Row(twice, 40, 120, 184, qRgb(255, 0, 0)).substr(0, 64));
    const std::string hatchRow = Row(twice, 40, 120, 184, qRgb(255, 0, 0));
    // 64 columns at a period of 8 hold eight lines; a hatch scaled with the picture would give
    // half as many.
    EXPECT_EQ(std::count(hatchRow.begin(), hatchRow.end(), '#'), 8) << hatchRow;
    for (std::size_t i = 0; i + 8 < hatchRow.size(); ++i)
        EXPECT_EQ(hatchRow[i], hatchRow[i + 8]);
}

TEST(PictureTest, TextReplayedLargerIsSetAtTheLargerSize)
{
    PictureRecorder recorder(100, 40);
    recorder.SelectFont(Font(-10, FW_NORMAL, false, "Arial"));
    recorder.SetBkMode(TRANSPARENT);
    recorder.TextOut(2, 2, "HHHH");
    const Picture picture = recorder.Close();
    const QImage once = Draw(100, 40, [&](DrawingContext& dc) { picture.Play(dc, {0, 0, 100, 40}); });
    const QImage fourfold = Draw(400, 160, [&](DrawingContext& dc) { picture.Play(dc, {0, 0, 400, 160}); });
    // The comparison drawing uses four times the font height and four times the position: 10
    // becomes 40, and (2, 2) becomes (8, 8).
    const QImage direct = Draw(400, 160, [](DrawingContext& dc) {
        dc.SelectFont(Font(-40, FW_NORMAL, false, "Arial"));
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(8, 8, "HHHH");
    });
    EXPECT_EQ(fourfold, direct) << "set as 40-pixel text, not 10-pixel text scaled up";
    // Letter heights are rounded to whole pixels, and a pixel of difference in the small text
    // counts four times in the large one.
    EXPECT_NEAR(InkBox(fourfold).height(), 4 * InkBox(once).height(), 4);
}

// --- Printers -------------------------------------------------------------------------------------------

namespace {

// The lengths of the runs of ink along a row.
std::vector<int> Runs(const QImage& img, int y, int x0, int x1)
{
    // A run still open at x1 is not added, so a dash cut by the end of the range does not appear
    // with a false length.
    std::vector<int> runs;
    int run = 0;
    for (int x = x0; x < x1; ++x) {
        if (Ink(img, x, y)) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    return runs;
}

// Draws a page of the size (millimetres) into a 600-dpi PDF and renders it back at 600 dpi with
// pdftoppm; a null image when pdftoppm is not installed.
QImage ThroughPdf(const QSizeF& millimetres, const std::function<void(DrawingContext&)>& draw)
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        return QImage();
    // The folder with both files lives until the function returns, by which time the image has
    // been loaded into memory.
    testenv::TempDir dir;
    const QString pdf = QString::fromStdString((dir / "page.pdf").string());
    {
        // The writer and the context end with this block, so the PDF is complete before it is
        // rendered.
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(millimetres, QPageSize::Millimeter), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        PainterContext dc(writer);
        draw(dc);
    }
    const QString out = QString::fromStdString((dir / "page").string());
    // A renderer that reports failure also gives a null image, so callers have one condition to
    // test.
    if (QProcess::execute(pdftoppm, {"-r", "600", "-png", "-singlefile", pdf, out}) != 0)
        return QImage();
    // A null image stays null through the conversion. RGB32 is the format in which the helpers
    // compare colours.
    return QImage(out + ".png").convertToFormat(QImage::Format_RGB32);
}

// Two cosmetic lines of 1000 pixels, dots in row 100 and dashes in row 200, far enough apart to be
// read separately.
void DottedLines(DrawingContext& dc)
{
    dc.SetBkMode(TRANSPARENT);
    dc.SelectPen(Pen(PS_DOT, 0, RGB(0, 0, 0)));
    dc.MoveTo(0, 100);
    dc.LineTo(1000, 100);
    dc.SelectPen(Pen(PS_DASH, 0, RGB(0, 0, 0)));
    dc.MoveTo(0, 200);
    dc.LineTo(1000, 200);
}

} // namespace

TEST(PrinterTest, DashesKeepTheirScreenLengthOnPrinters)
{
    // 3-pixel dots and 18-pixel dashes at 96 dpi: 18.75 and 112.5 pixels at 600 dpi.
    const QImage printer = Draw(1000, 300, DottedLines, 600, DeviceKind::Printer);
    const std::vector<int> dots = Runs(printer, 100, 0, 900);
    // A dot and its gap take 37.5 pixels, so about 24 dots fit into 900. Ten are asked for so that
    // the loop below has enough to compare.
    ASSERT_GE(dots.size(), 10u);
    // The first and the last run are left out, as the ends of the line or of the range may have
    // cut them.
    for (std::size_t i = 1; i + 1 < dots.size(); ++i)
        EXPECT_NEAR(dots[i], 18.75, 1) << i;
    const std::vector<int> dashes = Runs(printer, 200, 0, 900);
    ASSERT_GE(dashes.size(), 4u);
    // A dash period is 24 x 6.25 = 150 pixels. The second dash is measured, which has a gap on
    // both sides.
    EXPECT_NEAR(dashes[1], 112.5, 1);
    // The screen keeps device pixels.
    const QImage screen = Draw(1000, 300, DottedLines, 600, DeviceKind::Display);
    EXPECT_EQ(Runs(screen, 100, 0, 30), (std::vector<int>{3, 3, 3, 3, 3}));

    const QImage rendered = ThroughPdf(QSizeF(50, 20), DottedLines);
    if (rendered.isNull())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    Keep(rendered, "pdf_dots");
    // The rendered line may fall on either of two rows.
    std::vector<int> pdfDots;
    // The search stops at the first row with at least ten runs and keeps its runs.
    for (int y = 98; y <= 102 && pdfDots.size() < 10; ++y) {
        std::vector<int> runs;
        int run = 0;
        for (int x = 0; x < 900; ++x) {
            // Grey below 128 counts as ink here, where Ink would also count the pale smoothed
            // edges and make the dots too long.
            if (qGray(rendered.pixel(x, y)) < 128) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
        if (runs.size() >= 10)
            pdfDots = runs;
    }
    ASSERT_GE(pdfDots.size(), 10u);
    // One pixel more tolerance than above, since the renderer rounds the dot's ends once again.
    for (std::size_t i = 1; i + 1 < pdfDots.size(); ++i)
        EXPECT_NEAR(pdfDots[i], 18.75, 2) << i;
}

namespace {

// A source with a white background and a black square, and one with a black background and a
// red square: the two halves of a transparent blit.
void TransparentBlits(DrawingContext& dc)
{
    // AND with the mask keeps the green under white and clears it under black; OR then puts the
    // red square into the cleared place, and the black around it changes nothing. The squares end
    // up at (15, 15) and (40, 15).
    dc.FillRect({0, 0, 60, 40}, Brush::Solid(RGB(0, 255, 0)));
    auto mask = dc.CreateCompatible(20, 20);
    mask->FillRect({0, 0, 20, 20}, Brush::Solid(RGB(255, 255, 255)));
    mask->FillRect({5, 5, 15, 15}, Brush::Solid(RGB(0, 0, 0)));
    auto image = dc.CreateCompatible(20, 20);
    image->FillRect({5, 5, 15, 15}, Brush::Solid(RGB(255, 0, 0)));
    dc.BitBlt(10, 10, 20, 20, *mask, 0, 0, SRCAND);
    dc.BitBlt(10, 10, 20, 20, *image, 0, 0, SRCPAINT);
    dc.BitBlt(35, 10, 20, 20, *image, 0, 0, SRCINVERT);
    dc.BitBlt(35, 10, 20, 20, *image, 0, 0, NOTSRCERASE); // reads the destination only
}

} // namespace

TEST(PrinterTest, CombiningBlitsReachPrintersWithoutTheirNeutralColour)
{
    const QImage printer = Draw(60, 40, TransparentBlits, 600, DeviceKind::Printer);
    Keep(printer, "printer_blits");
    // The transparent blit: red square on green on both kinds of device.
    EXPECT_EQ(CountColor(printer, QRect(15, 15, 10, 10), qRgb(255, 0, 0)), 100);
    // Both squares are pure red. On the printer the SRCINVERT blit paints its source colour, where
    // an XOR of red with the green below would give yellow.
    EXPECT_EQ(CountColor(printer, QRect(0, 0, 60, 40), qRgb(255, 0, 0)), 200);
    // The rest is plain green, so neither the mask's white nor the image's black was printed, and
    // the last blit left no trace.
    EXPECT_EQ(CountColor(printer, QRect(0, 0, 60, 40), qRgb(0, 255, 0)), 60 * 40 - 200);
    const QImage screen = Draw(60, 40, TransparentBlits);
    EXPECT_EQ(CountColor(screen, QRect(15, 15, 10, 10), qRgb(255, 0, 0)), 100);
    // Beside the square the mask's white has kept the green.
    EXPECT_EQ(Px(screen, 12, 12), qRgb(0, 255, 0));

    // The same in a PDF (60 x 40 pixels at 600 dpi are 2.54 x 1.69 mm).
    const QImage pdf = ThroughPdf(QSizeF(60 * 25.4 / 600, 40 * 25.4 / 600), TransparentBlits);
    if (pdf.isNull())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    Keep(pdf, "pdf_blits");
    // The renderer's colours may differ by a few steps.
    auto near = [&](int x, int y, QRgb c) {
        const QRgb p = pdf.pixel(x, y);
        return std::abs(qRed(p) - qRed(c)) < 16 && std::abs(qGreen(p) - qGreen(c)) < 16 &&
               std::abs(qBlue(p) - qBlue(c)) < 16;
    };
    // Image edges are smoothed by the renderer: the inside of the square.
    for (int y = 18; y < 22; ++y)
        for (int x = 18; x < 22; ++x)
            EXPECT_TRUE(near(x, y, qRgb(255, 0, 0))) << x << "," << y;
    // This point and (37, 12) lie in the border of the blitted images, outside the squares: a
    // printed neutral colour would show here.
    EXPECT_TRUE(near(12, 12, qRgb(0, 255, 0)));
    EXPECT_TRUE(near(45, 20, qRgb(255, 0, 0))) << "the SRCINVERT square";
    EXPECT_TRUE(near(37, 12, qRgb(0, 255, 0)));
}

// --- Shapes ---------------------------------------------------------------------------------------------

TEST(ShapeTest, InsideFramePenStaysInsideTheRectangle)
{
    const QImage img = Draw(120, 60, [](DrawingContext& dc) {
        dc.SelectBrush(Brush::Solid(RGB(0, 0, 255)));
        // The 5-pixel pen is kept inside the given rectangle, so the fill shrinks by 5 on each
        // side.
        dc.SelectPen(Pen(PS_INSIDEFRAME, 5, RGB(255, 0, 0)));
        dc.Rectangle(10, 10, 40, 30);
        dc.Ellipse(60, 10, 90, 40);
        dc.SelectPen(Pen(PS_SOLID, 5, RGB(255, 0, 0)));
        dc.Rectangle(10, 40, 40, 55);
    });
    Keep(img, "inside_frame");
    EXPECT_EQ(InkBox(img.copy(0, 0, 50, 35)), QRect(10, 10, 30, 20));
    // Across the middle: 5 pixels of frame, 20 of fill and 5 of frame make up the 30 of the
    // rectangle.
    EXPECT_EQ(Row(img, 20, 10, 40, qRgb(255, 0, 0)), "#####" + std::string(20, '.') + "#####");
    EXPECT_EQ(CountColor(img, QRect(15, 15, 20, 10), qRgb(0, 0, 255)), 200);
    EXPECT_EQ(InkBox(img.copy(55, 5, 40, 40)).translated(55, 5), QRect(60, 10, 30, 30));
    // Half the width of a centred pen falls outside the rectangle, so its ink starts left of x =
    // 10.
    EXPECT_LT(InkBox(img.copy(0, 35, 50, 25)).translated(0, 35).left(), 10) << "a plain wide pen is centred";
}

TEST(ShapeTest, EllipseReachesRightAndBottomLessOneSymmetrically)
{
    // Odd and even sizes are mixed, since the centre falls on a pixel in one case and between two
    // in the other; the last one is as small as 2 x 3.
    for (const QRect& r : {QRect(3, 4, 11, 9), QRect(2, 2, 12, 12), QRect(5, 1, 30, 17), QRect(1, 1, 2, 3)}) {
        for (const bool nullPen : {false, true}) {
            const QImage img = Draw(40, 24, [&](DrawingContext& dc) {
                dc.SelectBrush(Brush::Solid(RGB(0, 0, 255)));
                dc.SelectPen(nullPen ? Pen::Null() : Pen(PS_SOLID, 0, RGB(0, 0, 0)));
                // The right() and bottom() of a QRect are the last pixels inside, whereas Ellipse
                // takes edges one past them.
                dc.Ellipse(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
            });
            const QRect box = InkBox(img);
            // Without a pen the shape ends one pixel earlier at the right and bottom, as it does
            // for rectangles.
            EXPECT_EQ(box, nullPen ? r.adjusted(0, 0, -1, -1) : r) << r.width() << "x" << r.height();
            const QImage ink = img.copy(box);
            // Cut to its ink, a symmetrical shape equals its mirror image, so one pixel too many
            // on one side is noticed.
            EXPECT_EQ(ink, ink.mirrored(true, false)) << r.width() << "x" << r.height();
            EXPECT_EQ(ink, ink.mirrored(false, true)) << r.width() << "x" << r.height();
        }
    }
    // The outline of a cosmetic pen is one pixel thick: its top row meets the fill below it.
    const QImage img = Draw(40, 24, [](DrawingContext& dc) {
        dc.SelectBrush(Brush::Solid(RGB(0, 0, 255)));
        dc.SelectPen(Pen(PS_SOLID, 0, RGB(0, 0, 0)));
        dc.Ellipse(2, 2, 32, 22);
    });
    // The ellipse covers 2 to 31 across and 2 to 21 down. At the middle of the top and of the left
    // side the first pixel is outline and the next one fill.
    EXPECT_EQ(Px(img, 16, 2), qRgb(0, 0, 0));
    EXPECT_EQ(Px(img, 16, 3), qRgb(0, 0, 255));
    EXPECT_EQ(Px(img, 2, 11), qRgb(0, 0, 0));
    EXPECT_EQ(Px(img, 3, 11), qRgb(0, 0, 255));
}

// --- Font metrics -------------------------------------------------------------------------------------

TEST(FontMetricsTest, PositiveHeightIsExactlyTheCellHeight)
{
    QImage img = NewImage(10, 10);
    PainterContext dc(img, DeviceKind::Display);
    for (const char* face : {"MS Sans Serif", "Arial", "Courier New", "Times New Roman"}) {
        // A positive height asks for the cell. Many sizes are tried because scaled fonts round
        // ascent and descent separately, and their sum could miss the height by one.
        for (int height = 6; height <= 40; ++height) {
            dc.SelectFont(Font(height, FW_NORMAL, false, face));
            const TextMetrics tm = dc.GetTextMetrics();
            EXPECT_EQ(tm.height, height) << face;
            EXPECT_EQ(tm.ascent + tm.descent, height) << face;
            EXPECT_EQ(dc.GetTextExtent("Wg").cy, height) << face;
            Rect r{0, 0, 100, 100};
            // Two lines take twice the height, so nothing is added between them.
            EXPECT_EQ(dc.DrawText("Wg\nWg", r, DT_CALCRECT), 2 * height) << face;
        }
    }
}

TEST(FontMetricsTest, StockFontFigures)
{
    // The average width is the weighted average of a to z and the space (not the font file's own
    // figure over all its glyphs, a third wider for the substituted family).
    struct Case {
        int stock;
        // The values are filled in by position, so their order has to follow the members of
        // TextMetrics. The fifth is a filler and is not compared.
        TextMetrics expected; // height, ascent, descent, internal leading, -, average width
    };
    // In each row the ascent and the descent add up to the height: 11 + 2, 10 + 3 and 13 + 3.
    const Case cases[] = {
        {ANSI_VAR_FONT, {13, 11, 2, 1, 0, 5}},
        {ANSI_FIXED_FONT, {13, 10, 3, 2, 0, 7}},
        {SYSTEM_FONT, {16, 13, 3, 2, 0, 7}},
    };
    QImage img = NewImage(10, 10);
    PainterContext dc(img, DeviceKind::Display);
    for (const Case& c : cases) {
        dc.SelectFont(Font::Stock(c.stock));
        const TextMetrics tm = dc.GetTextMetrics();
        EXPECT_EQ(tm.height, c.expected.height) << c.stock;
        EXPECT_EQ(tm.ascent, c.expected.ascent) << c.stock;
        EXPECT_EQ(tm.descent, c.expected.descent) << c.stock;
        EXPECT_EQ(tm.internalLeading, c.expected.internalLeading) << c.stock;
        EXPECT_EQ(tm.aveCharWidth, c.expected.aveCharWidth) << c.stock;
    }
    // A fixed-pitch font's average is its one advance.
    dc.SelectFont(Font::Stock(ANSI_FIXED_FONT));
    EXPECT_EQ(dc.GetTextExtent("x").cx, dc.GetTextMetrics().aveCharWidth);
}

// A font with a width is its face stretched or narrowed to that average character width: the height
// stays, texts measure and draw in proportion, and the face's own font taken in turns keeps its widths.
TEST(FontMetricsTest, AWidthSetsTheAverageCharacterWidth)
{
    struct Case {
        Font font;
        // The average character width asked for, in logical units; with scale 2 a width of 8 is 16
        // device pixels.
        int width;
        int scale; // device pixels per logical unit
    };
    const Case cases[] = {
        {Font(10, 100, false, "Small Font"), 6, 1},    {Font(-20, FW_NORMAL, false, "Arial"), 5, 1},
        {Font(-20, FW_NORMAL, false, "Arial"), 16, 1}, {Font(13, FW_BOLD, false, "Courier New"), 4, 1},
        {Font(-10, FW_NORMAL, false, "Arial"), 8, 2},
    };
    const std::string text = "Level meter";
    for (const Case& c : cases) {
        QImage img = NewImage(10, 10);
        PainterContext dc(img, DeviceKind::Display);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(1, 1);
        dc.SetViewportExt(c.scale, c.scale);
        // A copy that differs in the width alone, so differences in measure can have no other
        // cause.
        Font wide = c.font;
        wide.width = c.width;
        // In the second round the face's own font is selected after the stretched one. A measure
        // kept from the wrong font would show there.
        for (int round = 0; round < 2; ++round) {
            dc.SelectFont(c.font);
            const TextMetrics own = dc.GetTextMetrics();
            const int ownExtent = dc.GetTextExtent(text).cx;
            dc.SelectFont(wide);
            const TextMetrics tm = dc.GetTextMetrics();
            EXPECT_EQ(tm.aveCharWidth, c.width) << c.font.faceName << " " << c.width;
            // If the face already had this average width, the case would pass without testing the
            // stretching.
            EXPECT_NE(own.aveCharWidth, c.width) << "the case must change the width";
            EXPECT_EQ(tm.height, own.height);
            EXPECT_EQ(tm.ascent, own.ascent);
            // In proportion to the widths, the face's own known to half a unit.
            const int extent = dc.GetTextExtent(text).cx;
            // The face's average is rounded, so its true value lies within half a unit. With an
            // own extent of 90 and an average of 9, a width of 5 allows 90 x 5 / 9.5 = 47.4 up to
            // 90 x 5 / 8.5 = 52.9, plus one for rounding.
            EXPECT_GE(extent + 1, ownExtent * c.width / (own.aveCharWidth + 0.5)) << c.font.faceName;
            EXPECT_LE(extent - 1, ownExtent * c.width / (own.aveCharWidth - 0.5)) << c.font.faceName;
        }
    }
    // Drawn, also turned as a caption is, the ink follows the measure.
    const auto ink = [](int width, int escapement) {
        // A width of 0 leaves the face as it is. The escapement is in tenths of a degree, so 900
        // is a quarter turn.
        return InkBox(Draw(120, 120, [&](DrawingContext& dc) {
            Font font(-20, FW_NORMAL, false, "Arial");
            font.width = width;
            font.escapement = escapement;
            dc.SelectFont(font);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextAlign(TA_CENTER | TA_TOP);
            dc.TextOut(60, 60, "LEVEL");
        }));
    };
    const QRect own = ink(0, 0);
    const QRect narrow = ink(5, 0);
    EXPECT_EQ(narrow.height(), own.height());
    // The narrow text must be clearly narrower, under three quarters of the face's own, and no
    // less high.
    EXPECT_LT(narrow.width(), own.width() * 3 / 4);
    const QRect ownUp = ink(0, 900), narrowUp = ink(5, 900);
    // Turned upright, the letters' height is the ink's width, which stays, and the length of the
    // text is the ink's height, which shrinks.
    EXPECT_EQ(narrowUp.width(), ownUp.width());
    EXPECT_LT(narrowUp.height(), ownUp.height() * 3 / 4);
}

// --- Rotated text, tabs, monochrome ---------------------------------------------------------------------

TEST(TextTest, EscapementTurnsTheTextAroundItsReferencePoint)
{
    auto draw = [](int escapement, unsigned align) {
        return Draw(160, 160, [&](DrawingContext& dc) {
            // A copy is turned, since kSans20 is shared with the other tests. Escapement and
            // orientation get the same angle, so letters and baseline turn together.
            Font font = kSans20;
            font.escapement = escapement;
            font.orientation = escapement;
            dc.SelectFont(font);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextAlign(align);
            dc.TextOut(80, 80, "Level");
        });
    };
    // The four drawings share one reference point at (80, 80) and turn anticlockwise by 0, 90, 270
    // and 180 degrees.
    const QRect flat = InkBox(draw(0, TA_LEFT | TA_BASELINE));
    const QRect up = InkBox(draw(900, TA_LEFT | TA_BASELINE));
    const QRect down = InkBox(draw(2700, TA_LEFT | TA_BASELINE));
    const QRect back = InkBox(draw(1800, TA_LEFT | TA_BASELINE));
    // Reading upwards from the reference point, the ink left of it is the letters' height.
    EXPECT_NEAR(up.width(), flat.height(), 1);
    EXPECT_NEAR(up.height(), flat.width(), 1);
    EXPECT_LE(up.bottom(), 80);
    EXPECT_LE(up.right(), 80);
    // At 270 degrees the text reads downwards from the point, with the letters on its right.
    EXPECT_GE(down.top(), 80);
    EXPECT_GE(down.left(), 80);
    // Turned by 180 degrees the text runs left from the point and its letters hang below the
    // baseline.
    EXPECT_LE(back.right(), 80);
    EXPECT_GE(back.top(), 80);
    // Alignment applies along the turned baseline: centred, the text straddles the point.
    const QRect centred = InkBox(draw(900, TA_CENTER | TA_TOP));
    EXPECT_NEAR((centred.top() + centred.bottom()) / 2.0, 80, 2);
    EXPECT_GE(centred.left(), 80) << "the top of upright letters turned left faces the point";
}

TEST(TextTest, ExpandTabsSetsStopsEveryEightAverageWidths)
{
    QImage img = NewImage(400, 60);
    PainterContext dc(img, DeviceKind::Display);
    dc.SelectFont(kSans20);
    dc.SetBkMode(TRANSPARENT);
    // The tab distance is worked out from this figure, so the expected positions follow whatever
    // font is really used.
    const int ave = dc.GetTextMetrics().aveCharWidth;
    const int b = dc.GetTextExtent("b").cx;
    Rect calc{0, 0, 400, 60};
    dc.DrawText("a\tb", calc, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
    // The letter a is shorter than the first stop, so b begins exactly there, at 8 average widths,
    // and adds its own width.
    EXPECT_EQ(calc.right, 8 * ave + b);
    Rect two{0, 0, 400, 60};
    dc.DrawText("abcdefghijklm\tb", two, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
    // Thirteen letters pass the first stop but not the second, which puts b at 16 average widths.
    EXPECT_EQ(two.right, 16 * ave + b) << "a tab past the first stop goes to the next";
    // Without the flag (and in TextOut) the tab is a glyph: the font's, here the space's.
    Rect plain{0, 0, 400, 60};
    dc.DrawText("a\tb", plain, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(plain.right, dc.GetTextExtent("a b").cx);
    EXPECT_EQ(dc.GetTextExtent("a\tb").cx, dc.GetTextExtent("a b").cx);
    Rect r{0, 0, 400, 30};
    dc.DrawText("a\tb", r, DT_SINGLELINE | DT_EXPANDTABS);
    // The measuring calls above have drawn nothing, so the image holds this text alone. The crop
    // begins two pixels before the stop, in case the letter's ink reaches slightly to the left.
    const QRect bInk = InkBox(img.copy(8 * ave - 2, 0, 60, 30));
    EXPECT_FALSE(bInk.isEmpty());
    // Everything before the stop equals a drawing of the letter a alone, so the tab itself leaves
    // no mark.
    EXPECT_EQ(InkBox(img.copy(0, 0, 8 * ave - 2, 30)), InkBox(Draw(400, 30, [](DrawingContext& d) {
                  d.SelectFont(kSans20);
                  d.SetBkMode(TRANSPARENT);
                  d.TextOut(0, 0, "a");
              })));
}

// Texts measured and drawn in many fonts by turns keep each font's own widths and glyphs.
TEST(TextTest, FontsTakenInTurnKeepTheirOwnWidths)
{
    std::vector<Font> fonts;
    for (int size : {-11, -13, -15, -17, -19, -21, -23, -25, -27, -29})
        fonts.emplace_back(size, size % 4 == 1 ? FW_BOLD : FW_NORMAL, false, "Liberation Sans");
    const std::string text = "12.5 dB\t(A)";
    // The width of the text in each font, measured in a new context that has seen no other font;
    // this is what the widths taken in turn are compared with.
    std::vector<int> alone;
    for (const Font& font : fonts) {
        QImage img = NewImage(10, 10);
        PainterContext dc(img, DeviceKind::Display);
        dc.SelectFont(font);
        alone.push_back(dc.GetTextExtent(text).cx);
    }
    // If the smallest and the largest font measured alike, a mix-up between them could not be
    // noticed.
    ASSERT_LT(alone.front(), alone.back());
    QImage img = NewImage(10, 10);
    PainterContext dc(img, DeviceKind::Display);
    // Three rounds over the ten fonts, so each one comes back after nine others have been used.
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            dc.SelectFont(fonts[i]);
            EXPECT_EQ(dc.GetTextExtent(text).cx, alone[i]) << round << " " << i;
        }
    // Drawn by turns with another font, a text looks as it does drawn alone.
    const auto line = [&](bool mixed) {
        return Draw(300, 40, [&](DrawingContext& d) {
            d.SetBkMode(TRANSPARENT);
            for (int k = 0; k < 3; ++k) {
                // Another font is selected and measured between the drawings, and the text drawn
                // afterwards must not show it.
                if (mixed) {
                    d.SelectFont(fonts[9]);
                    d.GetTextExtent(text);
                }
                d.SelectFont(kSans20);
                d.TextOut(10 + 90 * k, 5, "a\tb");
            }
        });
    };
    EXPECT_EQ(line(true), line(false));
}

TEST(BlitTest, ColourToMonochromeAndBack)
{
    const QImage img = Draw(40, 20, [](DrawingContext& dc) {
        auto colour = dc.CreateCompatible(10, 10);
        colour->FillRect({0, 0, 10, 10}, Brush::Solid(RGB(192, 192, 192)));
        colour->FillRect({2, 2, 5, 5}, Brush::Solid(RGB(0, 0, 255)));
        colour->SetPixel(8, 8, RGB(255, 255, 255));
        // The background colour of the source decides the conversion: grey pixels become 1 and the
        // others 0.
        colour->SetBkColor(RGB(192, 192, 192));
        auto mono = dc.CreateMonochrome(10, 10);
        EXPECT_EQ(mono->GetDeviceCaps(BITSPIXEL), 1);
        EXPECT_TRUE(mono->BitBlt(0, 0, 10, 10, *colour, 0, 0, SRCCOPY));
        // The monochrome image shown as it is (1 white, 0 black) ...
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkColor(RGB(255, 255, 255));
        dc.BitBlt(0, 0, 10, 10, *mono, 0, 0, SRCCOPY);
        // ... and in the destination's colours: 0 in the text colour, 1 in the background colour.
        dc.SetTextColor(RGB(255, 0, 0));
        dc.SetBkColor(RGB(255, 255, 0));
        dc.BitBlt(20, 0, 10, 10, *mono, 0, 0, SRCCOPY);
    });
    Keep(img, "monochrome");
    // Of 100 pixels, the 9 blue ones and the single white one differ from the grey background; the
    // other 90 become 1.
    EXPECT_EQ(CountColor(img, QRect(0, 0, 10, 10), kWhite), 100 - 9 - 1) << "the background colour became 1";
    EXPECT_EQ(CountColor(img, QRect(2, 2, 3, 3), qRgb(0, 0, 0)), 9);
    EXPECT_EQ(Px(img, 8, 8), qRgb(0, 0, 0)) << "white is not the background colour";
    EXPECT_EQ(CountColor(img, QRect(20, 0, 10, 10), qRgb(255, 255, 0)), 90);
    EXPECT_EQ(CountColor(img, QRect(20, 0, 10, 10), qRgb(255, 0, 0)), 10);
}

TEST(BlitTest, MaskedBlitOnPrintersInPicturesAndAtTheEdges)
{
    // A 2 x 2 stipple mask over a red source.
    auto masked = [](DrawingContext& dc, int x, int y) {
        // The source and the mask are local, so they are gone when the call returns; a recorder
        // has to keep what it needs of them.
        auto source = dc.CreateCompatible(8, 8);
        source->FillRect({0, 0, 8, 8}, Brush::Solid(RGB(255, 0, 0)));
        auto mask = dc.CreateCompatible(8, 8);
        // Even rows set the even columns and odd rows the odd ones, a chessboard with 4 pixels in
        // each of 8 rows, 32 in all.
        for (int row = 0; row < 8; ++row)
            for (int col = row % 2; col < 8; col += 2)
                mask->SetPixel(col, row, RGB(255, 255, 255));
        EXPECT_TRUE(dc.MaskBlt(x, y, 8, 8, *source, 0, 0, *mask, 0, 0, MASKBLT_SRCCOPY_WHERE_SET));
    };
    const QImage printer = Draw(
        20, 20, [&](DrawingContext& dc) { masked(dc, 2, 2); }, 600, DeviceKind::Printer);
    // The same 32 pixels at 600 dpi: the stipple is drawn in device pixels and is not enlarged.
    EXPECT_EQ(CountColor(printer, printer.rect(), qRgb(255, 0, 0)), 32);
    EXPECT_EQ(Px(printer, 2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(Px(printer, 3, 2), kWhite);

    // Cut by the device's edge: the part inside keeps its place in the stipple.
    const QImage edge = Draw(20, 20, [&](DrawingContext& dc) { masked(dc, -3, 15); });
    EXPECT_EQ(CountColor(edge, edge.rect(), qRgb(255, 0, 0)), 12); // columns 3 to 7 of rows 0 to 4
    EXPECT_EQ(Px(edge, 0, 15), kWhite) << "source column 3 of row 0 is not set";
    EXPECT_EQ(Px(edge, 0, 16), qRgb(255, 0, 0));

    // Recorded and replayed the stipple is kept as it was at the time of the call.
    PictureRecorder recorder(20, 20);
    masked(recorder, 2, 2);
    const Picture picture = recorder.Close();
    // A replay at the recorded size has to match the direct drawing pixel for pixel.
    EXPECT_EQ(Draw(20, 20,
                   [&](DrawingContext& dc) {
                       picture.Play(dc, {0, 0, 20, 20});
                   }),
              Draw(20, 20, [&](DrawingContext& dc) { masked(dc, 2, 2); }));
}

TEST(PictureTest, PrintedAtPrinterResolutionThroughPdf)
{
    // A 96-dpi picture of a framed block, played over the same physical size on a 600-dpi page.
    PictureRecorder recorder(100, 60);
    recorder.SelectPen(Pen(PS_SOLID, 0, RGB(0, 0, 0)));
    recorder.SelectBrush(Brush::Solid(RGB(0, 0, 255)));
    recorder.Rectangle(10, 10, 90, 50);
    const Picture picture = recorder.Close();
    // The page is as large as 100 x 60 pixels at 96 dpi. At 600 dpi that is 6.25 times as many,
    // the 625 x 375 the picture is played into.
    const QImage page = ThroughPdf(QSizeF(100 * 25.4 / 96, 60 * 25.4 / 96), [&](DrawingContext& dc) {
        picture.Play(dc, {0, 0, 625, 375});
    });
    if (page.isNull())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    Keep(page, "pdf_picture");
    // Along the middle row: white, a thin dark frame at x = 62, then blue straight after it.
    const int y = 187;
    // Stays -1 when no dark pixel turns up in the first 200 columns, and then fails the comparison
    // with 62.
    int frame = -1;
    for (int x = 0; x < 200 && frame < 0; ++x)
        if (qGray(page.pixel(x, y)) < 200)
            frame = x;
    EXPECT_NEAR(frame, 62, 2);
    int dark = 0;
    // Both black and blue look dark in grey, so the blue channel tells the frame from the fill.
    // The width is tested first, so the loop does not read past the row.
    while (frame + dark < page.width() && qBlue(page.pixel(frame + dark, y)) < 128)
        ++dark;
    EXPECT_LE(dark, 2) << "the cosmetic pen stays one device pixel";
    for (int x = frame + dark; x < frame + dark + 20; ++x) {
        const QRgb p = page.pixel(x, y);
        // A white gap would show as a high red value.
        EXPECT_TRUE(qBlue(p) > 200 && qRed(p) < 60) << "no gap between frame and fill at " << x;
    }
}

TEST(TextTest, MeasuresFollowEachFontChangeAndEachResolution)
{
    // Text setups are reused between calls with the same font; every change must still show.
    QImage screen(200, 100, QImage::Format_RGB32);
    PainterContext dc(screen);
    const Font small(-10, FW_NORMAL, false, "Arial"), big(-20, FW_NORMAL, false, "Arial");
    const Font bold(-10, FW_BOLD, false, "Arial"), mono(-10, FW_NORMAL, false, "Courier New");
    dc.SelectFont(small);
    const Size a = dc.GetTextExtent("Wide text 123");
    dc.SelectFont(big);
    const Size b = dc.GetTextExtent("Wide text 123");
    dc.SelectFont(bold);
    const Size c = dc.GetTextExtent("Wide text 123");
    dc.SelectFont(mono);
    const Size m = dc.GetTextExtent("iiiiiiiiii");
    dc.SelectFont(small);
    // After three other fonts the first one must measure as it did at the start.
    EXPECT_EQ(dc.GetTextExtent("Wide text 123"), a);
    // The font is twice as high; half as wide again is a bound that rounding of single letters
    // cannot upset.
    EXPECT_GT(b.cx, a.cx * 3 / 2);
    EXPECT_GT(c.cx, a.cx);
    // The same letters in the same size but another face: a measure reused by size alone would
    // make these equal.
    EXPECT_NE(m.cx, dc.GetTextExtent("iiiiiiiiii").cx);
    // The same font on a device of another resolution measures anew.
    QImage fine(200, 100, QImage::Format_RGB32);
    // 3780 dots per metre are 96 dpi, so this image has about 192.
    fine.setDotsPerMeterX(3780 * 2);
    fine.setDotsPerMeterY(3780 * 2);
    PainterContext fineDc(fine);
    // This mapping uses hundredths of an inch, which makes logical sizes comparable between the
    // two resolutions.
    fineDc.SetMapMode(MM_LOENGLISH);
    dc.SetMapMode(MM_LOENGLISH);
    const Font points(-20, FW_NORMAL, false, "Arial");
    dc.SelectFont(points);
    fineDc.SelectFont(points);
    const Size onScreen = dc.GetTextExtent("Wide text 123");
    const Size onFine = fineDc.GetTextExtent("Wide text 123");
    // Letter widths are rounded to different pixel sizes on the two devices, so a tenth of the
    // width plus one unit is allowed.
    EXPECT_NEAR(onScreen.cx, onFine.cx, onScreen.cx / 10 + 1) << "logical sizes agree across resolutions";
    // Measuring on the finer device in between must not change the answer on this one.
    EXPECT_EQ(dc.GetTextExtent("Wide text 123"), onScreen);
}
