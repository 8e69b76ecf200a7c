// Cell drawing checked by pixels: the focus frame of the drawing context, header and static cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QDir>
#include <cstdlib>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"
#include "grid/engine/ui/gx_control_clipboard.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/picture.h"
#include "platform/print_info.h"
#include "tests/grid/grid_test_util.h"

using namespace platform;

namespace {

// The RGB32 format has no alpha channel, so a pixel reads back as the plain colour painted on it.
QImage WhiteImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A new QImage starts with undefined pixels, so without the fill the comparisons would read
    // leftovers.
    img.fill(Qt::white);
    return img;
}

bool IsBlack(const QImage& img, int x, int y)
{
    // QImage::pixel gives an RGB32 pixel with a top byte of 0xFF, so black reads 0xFF000000. The
    // mask drops that byte; without it nothing would equal 0.
    return (img.pixel(x, y) & 0xFFFFFF) == 0;
}

// The frame's pixels as text: '#' black, '.' white, row by row.
std::string Pixels(const QImage& img)
{
    // Whatever is not pure black becomes '.', so a grey pixel looks the same as a white one here.
    // A 9 x 7 image gives seven lines of nine characters and a newline.
    std::string s;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            s += IsBlack(img, x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// A context that keeps the interface's own focus frame instead of the painter's.
class DefaultFocusContext : public PainterContext {
public:
    using PainterContext::PainterContext;
    // The qualified call goes past the painter's override straight to the interface's
    // implementation.
    void DrawFocusRect(const Rect& rect) override { DrawingContext::DrawFocusRect(rect); }
};

// Right and bottom are exclusive, so the frame runs over columns 1 to 7 and rows 1 to 5. A dot
// lies where x + y is even: (1, 1) and (7, 3) are black, while row 2 has none because 1 + 2 and 7
// + 2 are odd.
const char* const kFocusFrame = // the rectangle (1, 1, 8, 6) on a white 9 x 7 image
    ".........\n"
    ".#.#.#.#.\n"
    ".........\n"
    ".#.....#.\n"
    ".........\n"
    ".#.#.#.#.\n"
    ".........\n";

TEST(FocusRect, DottedExclusiveOrFrameThatASecondCallRemoves)
{
    // The same frame must come out of three routes: the painter's own method, the interface's
    // default, and a recorded picture that is played back.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        QImage img = WhiteImage(9, 7);
        // Each call opens a new context on the same image, so the second call can only remove the
        // frame by what it does to the pixels, not by anything a context remembers.
        auto draw = [&] {
            if (way == 0) {
                PainterContext dc(img);
                dc.DrawFocusRect({1, 1, 8, 6});
            } else if (way == 1) {
                DefaultFocusContext dc(img);
                dc.DrawFocusRect({1, 1, 8, 6});
                // The default leaves the context's state as it found it.
                EXPECT_EQ(dc.GetBrush().style, BS_SOLID);
                EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
            } else {
                PictureRecorder recorder(9, 7);
                recorder.DrawFocusRect({1, 1, 8, 6});
                const Picture picture = recorder.Close();
                PainterContext dc(img);
                // The target rectangle has the recorder's size, 9 x 7, so the picture is played
                // one to one and the dots keep their places.
                dc.PlayPicture(picture, {0, 0, 9, 7});
            }
        };
        draw();
        EXPECT_EQ(Pixels(img), kFocusFrame);
        // Inverting the same dots again brings back the white image.
        draw();
        EXPECT_EQ(Pixels(img), std::string(Pixels(WhiteImage(9, 7))));
    }
}

TEST(FocusRect, InvertsWhatLiesBeneathAndKeepsNarrowFramesSingle)
{
    // On black the dots come out white; a frame one pixel high is one line, not inverted twice.
    QImage img(6, 3, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        // The block closes the context before the pixels are read.
        PainterContext dc(img);
        // Top and bottom edge fall on the same row here. Drawn separately, they would invert each
        // dot twice and leave the row black.
        dc.DrawFocusRect({0, 0, 6, 1});
        // A single pixel, where all four edges meet: an even number of inversions would leave it
        // black.
        dc.DrawFocusRect({0, 2, 1, 3});
    }
    EXPECT_EQ(Pixels(img), ".#.#.#\n"
                           "######\n"
                           ".#####\n");
}

} // namespace

namespace {

// Stands in for a real window, so that the grid can be built and drawn without a widget: a fixed
// 400 x 300 client area, scrolling that does nothing and an empty scroll range.
class Window : public CGXGridWindow {
public:
    GXRect GetClientRect() const override { return {0, 0, 400, 300}; }
    void Invalidate(const GXRect*, bool) override {}
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    // The same metrics for each font and size, so what the grid derives from them does not depend
    // on the fonts installed.
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = {15, 10, false};
        return true;
    }
};

// Answers the state query with true whatever the cell, so the pressed look can be drawn without a
// mouse press or a selection in the grid.
class PressedHeader : public CGXHeader {
public:
    using CGXHeader::CGXHeader;
    bool GetMarkHeaderState(ROWCOL, ROWCOL, const CGXStyle&) override { return true; }
};

// An edit-type control: its window part is an edit window.
class EditLike : public CGXStatic {
public:
    using CGXStatic::CGXStatic;
    // These two answers are all that sets this control apart from a plain CGXStatic; no window has
    // to exist for a test to draw it.
    bool HasWindow() const override { return true; }
    const char* GetWndRuntimeClass() const override { return "GXEDIT"; }
};

// A packed 24-bit DIB of one colour (0xRRGGBB).
std::vector<std::uint8_t> SolidDib(int width, int height, std::uint32_t rgb)
{
    // DIB rows are padded to a multiple of four bytes: a width of 4 gives 12 bytes, a width of 5
    // gives (15 + 3) & ~3 = 16.
    const int stride = (width * 3 + 3) & ~3;
    // 40 header bytes, then the rows. Header fields not set below stay zero, which for the
    // compression field means uncompressed.
    std::vector<std::uint8_t> dib(40 + static_cast<std::size_t>(stride * height), 0);
    // Writes the low byte first, as the DIB header wants it, whatever the byte order of the
    // machine.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<std::uint32_t>(width));
    // A positive height means that the rows are stored from the bottom up; with a single colour
    // the order makes no difference.
    put32(8, static_cast<std::uint32_t>(height));
    // One plane and 24 bits per pixel. Both are 16-bit fields whose high bytes stay zero.
    dib[12] = 1;
    dib[14] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 40 + static_cast<std::size_t>(y * stride + x * 3);
            // The bytes go in as blue, green, red: 0x2060C0 is stored as C0, 60, 20.
            dib[at] = rgb & 0xFF;
            dib[at + 1] = (rgb >> 8) & 0xFF;
            dib[at + 2] = (rgb >> 16) & 0xFF;
        }
    return dib;
}

// Counts exact matches only, leaving out the alpha byte; pixels blended at the edges of smoothed
// text are not counted.
int CountColor(const QImage& img, QRgb color)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return n;
}

class CellDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid = std::make_unique<CGXGridCore>(&window);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(5, 0);
        grid->SetColCount(5, 0);
    }
    void TearDown() override
    {
        // The hook and the pool outlive the fixture. Two tests give the number 20029 different
        // bitmaps, so one left in the pool could turn up in the next test.
        GXBitmapResourceHook() = nullptr;
        GXGetDIBPool()->RemoveAll();
    }
    // Draws a control alone, as row 0, column 1. The default light grey is neither white nor
    // black, so both light and dark edges stand out from pixels left untouched, and the two spare
    // pixels keep the rectangle's right and bottom edges inside the image.
    QImage Draw(CGXControl& control, const CGXStyle& style, const GXRect& rect, QColor fill = Qt::lightGray)
    {
        QImage img(rect.right + 2, rect.bottom + 2, QImage::Format_RGB32);
        img.fill(fill);
        PainterContext dc(img);
        control.Draw(dc, rect, 0, 1, style, nullptr);
        return img;
    }
    // Declared before the grid and so destroyed after it, because the grid is built on a pointer
    // to it.
    Window window;
    std::unique_ptr<CGXGridCore> grid;
};

} // namespace

TEST_F(CellDrawing, HeaderEdgesRaisedPressedOrLeftToTheStylesOwnFrame)
{
    const GXRect rect{0, 0, 40, 18};
    CGXStyle style = grid->LookupStyleRowCol(0, 1);
    // The edges lie inside the cell's borders, so positions are taken from this rectangle. The
    // probes sit 5 pixels along an edge, away from the corners where light and dark edges meet.
    const GXRect inner = grid->SubtractBorders(rect, style, true);
    auto white = [](const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; };
    auto black = [](const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) == 0; };

    CGXHeader header(grid.get());
    const QImage raised = Draw(header, style, rect);
    EXPECT_TRUE(white(raised, inner.left + 5, inner.top));
    EXPECT_TRUE(white(raised, inner.left, inner.top + 5));
    // The dark edges lie on the cell's last row and column, where the pressed look draws its lines.
    EXPECT_TRUE(black(raised, inner.left + 5, inner.bottom - 1));
    EXPECT_TRUE(black(raised, inner.right - 1, inner.top + 5));
    // One pixel further in is no longer black: the dark edge is a single line.
    EXPECT_FALSE(black(raised, inner.left + 5, inner.bottom - 2));
    EXPECT_FALSE(black(raised, inner.right - 2, inner.top + 5));

    PressedHeader pressed(grid.get());
    const QImage down = Draw(pressed, style, rect);
    EXPECT_FALSE(white(down, inner.left + 5, inner.top)) << "no highlight when pressed";
    EXPECT_TRUE(black(down, inner.left + 5, inner.bottom - 1));
    EXPECT_TRUE(black(down, inner.right - 1, inner.top + 5));
    EXPECT_FALSE(black(down, inner.left + 5, inner.bottom - 2));

    CGXStyle inset = style;
    // With a frame of its own in the style, the header must leave out its raised edges; otherwise
    // the top edge would be white, as above.
    inset.SetDraw3dFrame(2);
    const QImage own = Draw(header, inset, rect);
    // The inset frame, dark above and light below, in place of the header's light top edge.
    EXPECT_TRUE(black(own, inner.left + 5, inner.top));
    EXPECT_TRUE(white(own, inner.left + 5, inner.bottom - 1));
    EXPECT_FALSE(black(own, inner.left + 5, inner.bottom - 2));
}

TEST_F(CellDrawing, HeaderMarksTheCurrentCellWithAFocusFrame)
{
    CGXHeader header(grid.get());
    QImage img = WhiteImage(9, 7);
    {
        PainterContext dc(img);
        // The rectangle is the one behind kFocusFrame, so the header has to pass it on without
        // shrinking or moving it.
        header.DrawCurrentCellFrame(dc, {1, 1, 8, 6});
    }
    EXPECT_EQ(Pixels(img), kFocusFrame);
}

TEST_F(CellDrawing, APoolBitmapNamedByTheValueIsShownExceptInEditCells)
{
    GXBitmapResourceHook() = [](const GXResourceName& name) -> std::optional<std::vector<std::uint8_t>> {
        // Other numbers get no bitmap, so only the one named in the cell's value can be found.
        if (name.id == 20029)
            return SolidDib(4, 4, 0xFF0000);
        return std::nullopt;
    };
    CGXStyle style;
    style.SetValue("#BMP(20029)");
    const GXRect rect{0, 0, 60, 20};
    CGXStatic text(grid.get());
    const QImage bitmap = Draw(text, style, rect, Qt::white);
    // 4 x 4 = 16 red pixels: the bitmap is shown whole and at its own size, not stretched to the
    // 60 x 20 cell.
    EXPECT_EQ(CountColor(bitmap, qRgb(255, 0, 0)), 16);

    // Same style and rectangle as before; only the kind of control differs, so the value now
    // appears as the text it is.
    EditLike edit(grid.get());
    const QImage shown = Draw(edit, style, rect, Qt::white);
    EXPECT_EQ(CountColor(shown, qRgb(255, 0, 0)), 0);
    EXPECT_GT(CountColor(shown, qRgb(0, 0, 0)), 0) << "the text is drawn";
}

TEST(DrawingHelpers, TransparentBitmapLeavesTheDestinationWhereTheTransparentColourIs)
{
    QImage source(3, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(255, 255, 255));
    source.setPixel(2, 0, qRgb(0, 128, 0));
    QImage target(3, 1, QImage::Format_RGB32);
    target.fill(qRgb(0, 0, 255));
    {
        PainterContext src(source);
        PainterContext dc(target);
        // White is the transparent colour, so of the three source pixels only the middle one is
        // skipped.
        EXPECT_TRUE(GXDrawTransparentBitmap(dc, src, 3, 1, 0, 0, RGB(255, 255, 255)));
    }
    EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    // The target's own blue is still there.
    EXPECT_EQ(target.pixel(1, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(target.pixel(2, 0) & 0xFFFFFF, 0x008000u);
}

// A strip of header and static cells as a user sees them; written only when PHONARA_SHOTS_DIR is
// set.
TEST_F(CellDrawing, ShotOfHeaderAndStaticCells)
{
    GXBitmapResourceHook() = [](const GXResourceName& name) -> std::optional<std::vector<std::uint8_t>> {
        if (name.id == 20029)
            return SolidDib(12, 12, 0x2060C0);
        return std::nullopt;
    };
    QImage img(5 * 130 + 10, 2 * 26 + 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        PainterContext dc(img);
        CGXHeader header(grid.get());
        PressedHeader pressed(grid.get());
        CGXStatic text(grid.get());
        const CGXStyle headerStyle = grid->LookupStyleRowCol(0, 1);
        // Cells are 126 x 22 on a pitch of 130 x 26, with a margin of 5: cell(1, 1) is {135, 31,
        // 261, 53}.
        auto cell = [](int i, int row) {
            return GXRect{5 + i * 130, 5 + row * 26, 5 + i * 130 + 126, 5 + row * 26 + 22};
        };
        CGXStyle h1 = headerStyle, h2 = headerStyle, h3 = headerStyle, h4 = headerStyle;
        h1.SetValue("Header");
        h2.SetValue("Pressed");
        h3.SetValue("Own inset frame").SetDraw3dFrame(2);
        h4.SetValue("Focus frame");
        // Background before content, for each cell; the other way round the fill would cover what
        // Draw put there.
        header.DrawBackground(dc, cell(0, 0), h1, true);
        header.Draw(dc, cell(0, 0), 0, 1, h1, nullptr);
        pressed.DrawBackground(dc, cell(1, 0), h2, true);
        pressed.Draw(dc, cell(1, 0), 0, 2, h2, nullptr);
        header.DrawBackground(dc, cell(2, 0), h3, true);
        header.Draw(dc, cell(2, 0), 0, 3, h3, nullptr);
        header.DrawBackground(dc, cell(3, 0), h4, true);
        header.Draw(dc, cell(3, 0), 0, 4, h4, nullptr);
        // Comes after the header is drawn, since the frame inverts what it finds beneath.
        header.DrawCurrentCellFrame(dc, cell(3, 0));
        const std::string longText = "A text far too long for its cell";
        const CGXStyle base = grid->LookupStyleRowCol(1, 1);
        CGXStyle plain = base, dots, pounds, right = base, bitmap = base;
        plain.SetValue(longText).SetWrapText(false);
        // A copy of the finished plain style, so the variants differ from it only in the attribute
        // set next.
        dots = plain;
        dots.SetUserAttribute(52792, CGXEllipseUserAttribute(1));
        pounds = plain;
        pounds.SetUserAttribute(52792, CGXEllipseUserAttribute(2));
        right.SetValue("1234.5").SetHorizontalAlignment(2).SetWrapText(false);
        bitmap.SetValue("#BMP(20029)").SetHorizontalAlignment(1).SetVerticalAlignment(4);
        const CGXStyle* statics[] = {&plain, &dots, &pounds, &right, &bitmap};
        for (int i = 0; i < 5; ++i) {
            text.DrawBackground(dc, cell(i, 1), *statics[i], true);
            // Each of the five is drawn as cell (1, 1); only the rectangle and the style change.
            text.Draw(dc, cell(i, 1), 1, 1, *statics[i], nullptr);
        }
    }
    // Holds on each run, with or without a directory for the pictures.
    EXPECT_GT(CountColor(img, qRgb(0x20, 0x60, 0xC0)), 0);
    if (const char* dir = std::getenv("PHONARA_SHOTS_DIR")) {
        // QImage::save does not create missing directories.
        QDir().mkpath(dir);
        EXPECT_TRUE(img.scaled(img.width() * 2, img.height() * 2).save(QString(dir) + "/gcell-cells.png"));
    }
}

// A black-and-white print shows a cell's hatch or pattern black on white where a colour print shows
// it in its colours, and a solid interior white. Each cell stands alone in its row, so that its own
// control fills it.
TEST_F(CellDrawing, ABlackAndWhitePrintShowsHatchesAndPatternsBlackOnWhite)
{
    // The cells draw themselves through the library's controls.
    GXSetControlFactory(std::make_unique<CGXDefaultControlFactory>());
    // The fixture's grid was built before the factory was set, so a new one replaces it and the
    // setup steps are repeated.
    grid = std::make_unique<CGXGridCore>(&window);
    grid->OnGridInitialUpdate();
    grid->SetRowCount(5, 0);
    grid->SetColCount(5, 0);
    grid->InstallPrint();
    grid->SetRowHeight(1, 5, 24, nullptr, 0);
    grid->SetColWidth(1, 5, 48, nullptr, 0);
    // Two byte orders are needed: qRgb keeps blue in the low byte, for comparing image pixels,
    // while RGB keeps red there, for the grid's styles. Blue is 0x0000FF in the first and 0xFF0000
    // in the second.
    const QRgb fore = qRgb(0, 0, 255), back = qRgb(255, 255, 0), solid = qRgb(255, 0, 0);
    const std::uint32_t foreRef = RGB(0, 0, 255), backRef = RGB(255, 255, 0);
    grid->SetStyleRange(CGXRange(2, 2, 2, 2),
                        CGXStyle().SetInterior(CGXBrush(2, foreRef, 5).SetBkColor(backRef)));
    grid->SetStyleRange(CGXRange(3, 3, 3, 3), CGXStyle().SetInterior(CGXBrush(0, RGB(255, 0, 0), 0)));
    grid->SetStyleRange(CGXRange(4, 4, 4, 4),
                        CGXStyle().SetInterior(CGXBrush(3, foreRef, 0).SetPattern(7).SetBkColor(backRef)));
    CGXProperties* p = grid->GetParam()->GetProperties();
    // No headers and no margins, so the cells have the whole page to themselves.
    p->m_bPrintRowHeaders = p->m_bPrintColHeaders = false;
    p->m_nTopMargin = p->m_nLeftMargin = p->m_nBottomMargin = p->m_nRightMargin = 0;
    // Both prints come from the same grid and differ only in this flag, so the two pages can be
    // compared pixel by pixel.
    auto print = [&](bool blackWhite) {
        p->m_bBlackWhite = blackWhite;
        QImage page = WhiteImage(300, 200);
        PainterContext dc(page, DeviceKind::Printer);
        PrintInfo info;
        // The calls follow the order of a print job: begin, choose the page, prepare the context,
        // print, end, all with the same context and info.
        grid->OnGridBeginPrinting(dc, info);
        info.currentPage = 1;
        grid->OnPrepareDC(dc, true);
        grid->OnGridPrint(dc, info);
        grid->OnGridEndPrinting(dc, info);
        return page;
    };
    const QImage colour = print(false), blackWhite = print(true);
    int hatch = 0, ground = 0, mismatches = 0;
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x) {
            // The colour print decides what each pixel must be in the other one. Grid lines, paper
            // and other colours match none of the three and are not compared.
            const QRgb c = colour.pixel(x, y) & 0xFFFFFF, b = blackWhite.pixel(x, y) & 0xFFFFFF;
            if (c == (fore & 0xFFFFFF)) {
                ++hatch;
                mismatches += b != 0;
            } else if (c == (back & 0xFFFFFF) || c == (solid & 0xFFFFFF)) {
                // Only the yellow background counts as ground, so the solid red cell cannot make
                // up for a missing one; its pixels must still print white.
                ground += c == (back & 0xFFFFFF);
                mismatches += b != 0xFFFFFF;
            }
        }
    // Without these minimum counts, a blank colour page would pass with no mismatches at all.
    EXPECT_GT(hatch, 100) << "the colour print shows the hatch and the pattern";
    EXPECT_GT(ground, 100);
    EXPECT_EQ(mismatches, 0) << "black where the colour print has the foreground, white elsewhere";
    EXPECT_EQ(CountColor(blackWhite, solid), 0);
    // The grid goes first, while the factory it was built under is still in place.
    grid.reset();
    GXSetControlFactory(nullptr);
    if (const char* dir = std::getenv("PHONARA_SHOTS_DIR")) {
        QDir().mkpath(dir);
        colour.save(QString(dir) + "/print-colour.png");
        blackWhite.save(QString(dir) + "/print-black-white.png");
    }
}

namespace {
// An active control whose selection is a fixed text and whose insertions are kept.
class ActiveText : public CGXStatic {
public:
    using CGXStatic::CGXStatic;
    std::string selected = "abc", inserted;
    bool IsActive() const override { return true; }
    bool GetSelectedText(std::string& t) override
    {
        t = selected;
        return true;
    }
    bool ReplaceSel(const std::string& t) override
    {
        // Replaces what was kept before, so the field shows the latest insertion only.
        inserted = t;
        return true;
    }
};
} // namespace

TEST_F(CellDrawing, ControlsCopyAndPastePlainTextThroughTheSystemClipboard)
{
    // Installed for the whole process, hence taken out again at the end of the test.
    GXInstallControlClipboard();
    ActiveText control(grid.get());
    // The control is then initialised for the same cell, so grid and control agree on which cell
    // is current.
    grid->SetCurrentCell(2, 2, 0);
    control.Init(2, 2);
    // Starts from an empty clipboard, so the text found afterwards can only come from Copy.
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(control.Copy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc") << "no terminating zero in plain text";
    // The middle character takes two bytes in UTF-8 but is one in the QString. It must arrive as
    // the same two bytes, which a conversion to a single-byte character set would not give.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("x\xC3\xA9y"));
    EXPECT_TRUE(control.CanPaste());
    EXPECT_TRUE(control.Paste());
    EXPECT_EQ(control.inserted, "x\xC3\xA9y");
    GXSetControlClipboard(nullptr);
}
