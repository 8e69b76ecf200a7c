// Drawing helpers and cell bitmaps drawn into images offscreen.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_library_state.h"
#include "platform/dib.h"
#include "platform/draw_edge.h"
#include "platform/qt/painter_context.h"
#include "platform/sys_colors.h"
#include "tests/support/test_env.h"

using platform::PainterContext;
using platform::Rect;

namespace {

// Runs the grid's drawing helpers on small images in memory and checks the pixels or the recorded
// text calls. Layout tests use a text context with fixed metrics that paints nothing, so their
// positions can be worked out by hand; the others paint for real and read the pixels back. Where
// pixels are read, the painter context sits in an inner block and is gone before the image is
// looked at. The system colours are shared by the whole process, so the fixture resets them around
// each test. The bitmap tests let ImageMagick write the files and Pillow supply the expected
// pixels.
std::uint32_t Px(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    // Red goes to the low byte, the order of the colour constants used here: pure red reads
    // 0x0000FF and pure blue 0xFF0000.
    return static_cast<std::uint32_t>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}

QImage DrawingWhiteImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Fixed metrics and widths (10 pixels a byte); every TextOut is recorded.
class FakeTextContext : public PainterContext {
public:
    FakeTextContext(QImage& img, int height, int externalLeading) : PainterContext(img)
    {
        // A font of its own, so that metrics remembered for another context are not taken.
        SelectFont(platform::Font(-height, 400 + externalLeading, false, "Fake"));
        m_tm.height = height;
        m_tm.ascent = height * 3 / 4;
        m_tm.externalLeading = externalLeading;
        m_tm.maxCharWidth = 10;
    }
    platform::TextMetrics GetTextMetrics() const override { return m_tm; }
    platform::Size GetTextExtent(std::string_view text) const override
    {
        return {static_cast<std::int32_t>(10 * text.size()), m_tm.height};
    }
    // Keeps the calls in order and leaves the image untouched; the tests index the records by the
    // order in which they drew.
    bool TextOut(int x, int y, std::string_view text) override
    {
        m_out.push_back({x, y, std::string(text)});
        return true;
    }
    struct Out {
        int x, y;
        std::string text;
        // Lets a test compare a whole list of expected calls with m_out in one go.
        friend bool operator==(const Out&, const Out&) = default;
    };
    std::vector<Out> m_out;

private:
    platform::TextMetrics m_tm;
};

// Returns what the command wrote to its standard output, or an empty string when it could not be
// started. The exit status is not reported, so a caller has to judge success by the output.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace

class GridDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetSysColors();
        // Comes after the reset, so that the library state takes over the reset colours and not
        // the earlier ones.
        GXGetLibraryState()->UpdateSysColors();
    }
    // Some tests set colours of their own; resetting here too keeps them from reaching whatever
    // runs next.
    void TearDown() override
    {
        platform::ResetSysColors();
        GXGetLibraryState()->UpdateSysColors();
    }
};

TEST_F(GridDrawing, FortyOnePatternsBitExact)
{
    for (unsigned index = 0; index < 41; ++index) {
        const auto* rows = GXGetDrawingAndFormatting()->GetPatternBitmap(index);
        ASSERT_TRUE(rows);
        QImage img = DrawingWhiteImage(8, 8);
        {
            PainterContext dc(img);
            dc.SetTextColor(0x000000);
            dc.SetBkColor(0xFFFFFF);
            dc.FillRect(Rect{0, 0, 8, 8}, platform::Brush::Pattern(*rows));
        }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // A byte holds one row with its highest bit leftmost: x = 0 looks at bit 7, x = 7
                // at bit 0. A set bit takes the background colour, white here, and a clear bit the
                // text colour, black.
                const bool set = ((*rows)[static_cast<std::size_t>(y)] >> (7 - x)) & 1;
                ASSERT_EQ(Px(img, x, y), set ? 0xFFFFFFu : 0u)
                    << "pattern " << index << " at " << x << "," << y;
            }
    }
}

TEST_F(GridDrawing, EdgesUseTheirSystemColours)
{
    // Each colour repeats its own index in all three bytes, 22 being 0x161616, so a wrong pixel
    // tells which system colour was used.
    const std::pair<int, std::uint32_t> colours[] = {{5, 0x050505},  {6, 0x060606},  {15, 0x0F0F0F},
                                                     {16, 0x101010}, {20, 0x141414}, {21, 0x151515},
                                                     {22, 0x161616}};
    for (auto [i, c] : colours)
        platform::SetSysColor(i, c);
    struct Case {
        unsigned edge, flags;
        std::uint32_t outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
    };
    // Raised and sunken edges use the same four colours in different places. With the flat or mono
    // flag a ring has a single colour all round: 0x101010 outside and 0x0F0F0F inside, or 0x060606
    // and 0x050505.
    const Case cases[] = {
        {platform::EDGE_RAISED, platform::BF_RECT, 0x161616, 0x151515, 0x141414, 0x101010},
        {platform::EDGE_SUNKEN, platform::BF_RECT, 0x101010, 0x141414, 0x151515, 0x161616},
        {platform::EDGE_SUNKEN, platform::BF_RECT | platform::BF_FLAT, 0x101010, 0x101010, 0x0F0F0F,
         0x0F0F0F},
        {platform::EDGE_SUNKEN, platform::BF_RECT | platform::BF_MONO, 0x060606, 0x060606, 0x050505,
         0x050505},
    };
    for (const Case& c : cases) {
        QImage img = DrawingWhiteImage(10, 10);
        Rect r{0, 0, 10, 10};
        {
            PainterContext dc(img);
            // The adjust flag makes the call shrink r by the two rings it drew, one pixel each:
            // 0..10 becomes 2..8 on both axes.
            dc.DrawEdge(r, c.edge, c.flags | platform::BF_ADJUST);
        }
        EXPECT_EQ(r, (Rect{2, 2, 8, 8}));
        EXPECT_EQ(Px(img, 0, 0), c.outerTopLeft);
        EXPECT_EQ(Px(img, 4, 0), c.outerTopLeft);
        EXPECT_EQ(Px(img, 9, 9), c.outerBottomRight);
        // The top right corner belongs to the right edge, not to the top one.
        EXPECT_EQ(Px(img, 9, 0), c.outerBottomRight);
        EXPECT_EQ(Px(img, 1, 1), c.innerTopLeft);
        EXPECT_EQ(Px(img, 8, 8), c.innerBottomRight);
        // The flags ask for edges only, so the middle keeps the white of the image.
        EXPECT_EQ(Px(img, 4, 4), 0xFFFFFFu);
    }
}

TEST_F(GridDrawing, SolidFillsAnd3dRects)
{
    platform::SetSysColor(0, 0x123456);
    // The new value of colour 0 has to reach the library state before the fill below refers to it
    // by index.
    GXGetLibraryState()->UpdateSysColors();
    QImage img = DrawingWhiteImage(20, 20);
    {
        PainterContext dc(img);
        dc.SetBkColor(0x00AA00);
        GXPatBltXY(dc, 0, 0, 4, 4, 0xFE000000); // system colour 0
        GXPatBltXY(dc, 4, 0, 4, 4, 0xFF0000FF); // RGB (red)
        // The fills must leave the context's background colour as the caller set it.
        EXPECT_EQ(dc.GetBkColor(), 0x00AA00u);
        // Right and bottom are exclusive, so the frame covers pixels 10 to 14; being one pixel
        // wide, it leaves (12, 12) white.
        GXDraw3dRectEx(dc, Rect{10, 10, 15, 15}, 1, 0x0000FF, 0xFF0000);
    }
    EXPECT_EQ(Px(img, 1, 1), 0x123456u);
    EXPECT_EQ(Px(img, 5, 1), 0x0000FFu);
    EXPECT_EQ(Px(img, 10, 10), 0x0000FFu); // top-left corner: first colour
    EXPECT_EQ(Px(img, 14, 10), 0xFF0000u); // top-right: the right edge
    EXPECT_EQ(Px(img, 14, 14), 0xFF0000u);
    EXPECT_EQ(Px(img, 12, 12), 0xFFFFFFu);
}

TEST_F(GridDrawing, LineLayoutAndAdvance)
{
    QImage img = DrawingWhiteImage(200, 200);
    auto* helpers = GXGetDrawingAndFormatting();
    {
        FakeTextContext dc(img, 20, 0);
        // With a font height of 20 the second line starts at 19, one less than the height; with
        // the height of 19 in the next block it starts at the full 19.
        helpers->DrawText(dc, "ab cd\r\nef", Rect{0, 0, 99, 99}, platform::DT_WORDBREAK, nullptr);
        EXPECT_EQ(dc.m_out, (std::vector<FakeTextContext::Out>{{0, 0, "ab cd"}, {0, 19, "ef"}}));
    }
    {
        FakeTextContext dc(img, 19, 0);
        helpers->DrawText(dc, "ab\ncd", Rect{0, 0, 99, 99}, platform::DT_WORDBREAK, nullptr);
        EXPECT_EQ(dc.m_out[1].y, 19);
    }
    {
        FakeTextContext dc(img, 10, 0);
        std::vector<int> starts, lengths;
        Rect r{0, 0, 99, 99};
        // A break at the end opens a second, empty line: it starts at 4, behind both break
        // characters, and has length 0. The break is not counted in the first line's length of 2
        // either.
        EXPECT_EQ(helpers->CalcTextLinesEx(dc, "ab\r\n", r, platform::DT_WORDBREAK, starts, lengths, 32), 2);
        EXPECT_EQ(starts, (std::vector<int>{0, 4}));
        EXPECT_EQ(lengths, (std::vector<int>{2, 0}));
        // Without the word-break flag the newline does not split the text.
        EXPECT_EQ(helpers->CalcTextLinesEx(dc, "ab\ncd", r, 0, starts, lengths, 32), 1);
        // Word breaking: "aaa bbb ccc" in 80 pixels gives "aaa bbb " and "ccc".
        EXPECT_EQ(helpers->CalcTextLinesEx(dc, "aaa bbb ccc", r = Rect{0, 0, 79, 99}, platform::DT_WORDBREAK,
                                           starts, lengths, 32),
                  2);
        // The space after "bbb" stays with the first line, so 8 and 3 add up to the 11 characters
        // of the text.
        EXPECT_EQ(lengths, (std::vector<int>{8, 3}));
        // Vertical centring moves the top by half the room left below the one line (height 10 + 1).
        r = Rect{0, 0, 99, 41};
        helpers->CalcTextLinesEx(dc, "x", r, platform::DT_VCENTER, starts, lengths, 32);
        EXPECT_EQ(r.top, 15);
        // The call before moved r.top, so the rectangle is set anew. Aligned to the bottom, the
        // top moves by all the room left, 41 - 11 = 30, instead of half of it.
        r = Rect{0, 0, 99, 41};
        helpers->CalcTextLinesEx(dc, "x", r, platform::DT_BOTTOM, starts, lengths, 32);
        EXPECT_EQ(r.top, 30);
    }
    {
        FakeTextContext dc(img, 10, 0);
        helpers->DrawText(dc, "abc", Rect{0, 0, 99, 9}, platform::DT_RIGHT, nullptr);
        helpers->DrawText(dc, "abc", Rect{0, 0, 99, 9}, platform::DT_CENTER, nullptr);
        // The text is 30 pixels wide: right-aligned it starts at 99 - 30 = 69, and centred the
        // 34.5 in the middle comes out as 35.
        EXPECT_EQ(dc.m_out[0].x, 69);
        EXPECT_EQ(dc.m_out[1].x, 35);
        // x = 15 falls in the second character, which spans 10 to 19. The two misses below lie 15
        // pixels past the end of the text and well below its line.
        EXPECT_EQ(helpers->GetCharIndexFromPoint(dc, "abc", Rect{0, 0, 99, 9}, 0, 15, 5), 1);
        EXPECT_EQ(helpers->GetCharIndexFromPoint(dc, "abc", Rect{0, 0, 99, 9}, 0, 45, 5), -1);
        EXPECT_EQ(helpers->GetCharIndexFromPoint(dc, "abc", Rect{0, 0, 99, 9}, 0, 5, 50), -1);
    }
}

// The character under a point is looked for in the given length of the text only (all of it with
// -1 or a length beyond its end); past the last character by more than a third of the widest
// character, none.
TEST_F(GridDrawing, TheCharacterAtAPointLiesInTheGivenLengthOfTheText)
{
    QImage img = DrawingWhiteImage(200, 200);
    FakeTextContext dc(img, 10, 0); // 10 pixels a byte
    const struct {
        // With length 3 the text ends at 30. x = 32 is 2 pixels past that, within a third of 10,
        // and still gives the last character; x = 45 is 15 past and gives none. Length 20 exceeds
        // the text and acts like -1.
        int length, x, index;
    } cases[] = {
        {-1, 45, 4}, {3, 45, -1}, {3, 25, 2}, {3, 32, 2}, {20, 45, 4}, {-1, 75, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GXGetDrawingAndFormatting()->GetCharIndexAtPoint(dc, "abcdef", c.length, Rect{0, 0, 99, 9},
                                                                   platform::DT_SINGLELINE, c.x, 5),
                  c.index)
            << "length " << c.length << " x " << c.x;
    }
}

TEST_F(GridDrawing, AOneCharacterLineWiderThanItsClipIsLeftOutOfPicturesOnly)
{
    // Adds a device kind of the test's choosing to the fixed text metrics, so the same line can be
    // drawn as if to a screen, a printer or a picture.
    struct KindContext : FakeTextContext {
        KindContext(QImage& img, platform::DeviceKind kind) : FakeTextContext(img, 10, 0), kind(kind) {}
        platform::DeviceKind GetDeviceKind() const override { return kind; }
        platform::DeviceKind kind;
    };
    using platform::DeviceKind;
    struct Case {
        DeviceKind kind;
        bool printingMark, drawn;
    } cases[] = {
        {DeviceKind::Display, false, true},
        {DeviceKind::Printer, false, true},
        {DeviceKind::Metafile, false, false},
        {DeviceKind::Metafile, true, true}, // a printout or its preview, recorded as a picture
    };
    for (const Case& c : cases) {
        QImage img = DrawingWhiteImage(50, 20);
        KindContext dc(img, c.kind);
        dc.SetPrintingMark(c.printingMark);
        // A character 10 pixels wide in a cell of 6.
        GXGetDrawingAndFormatting()->DrawText(dc, "W", Rect{0, 0, 5, 9}, platform::DT_SINGLELINE, nullptr);
        // A line left out makes no TextOut call at all, so the record stays empty.
        EXPECT_EQ(dc.m_out.size(), c.drawn ? 1u : 0u) << static_cast<int>(c.kind) << " " << c.printingMark;
    }
}

TEST_F(GridDrawing, Ellipses)
{
    QImage img = DrawingWhiteImage(200, 50);
    auto* helpers = GXGetDrawingAndFormatting();
    FakeTextContext dc(img, 10, 0);
    // Mode 1 ends the cut text in dots: three letters and three dots fill the 60 pixels from 0 to
    // 59.
    helpers->DrawTextWithEllipsis(dc, "abcdefghij", Rect{0, 0, 59, 9}, platform::DT_SINGLELINE, nullptr, 1);
    // Too narrow even for "a.", which takes 20 pixels, so the letter is left without dots.
    helpers->DrawTextWithEllipsis(dc, "ab", Rect{0, 0, 14, 9}, platform::DT_SINGLELINE, nullptr, 1);
    // Mode 2 replaces text that does not fit with as many # signs as the width holds, six here;
    // text that fits, like "abc" below, is drawn as it is.
    helpers->DrawTextWithEllipsis(dc, "abcdefghij", Rect{0, 0, 59, 9}, platform::DT_SINGLELINE, nullptr, 2);
    helpers->DrawTextWithEllipsis(dc, "abc", Rect{0, 0, 59, 9}, platform::DT_SINGLELINE, nullptr, 2);
    // With one character left, the dots shrink until the line fits: "a." in 25 pixels.
    helpers->DrawTextWithEllipsis(dc, "abc", Rect{0, 0, 24, 9}, platform::DT_SINGLELINE, nullptr, 1);
    // Asserted before the records are indexed, since a missing call would put the last index out
    // of range.
    ASSERT_EQ(dc.m_out.size(), 5u);
    EXPECT_EQ(dc.m_out[4].text, "a.");
    EXPECT_EQ(dc.m_out[0].text, "abc...");
    EXPECT_EQ(dc.m_out[1].text, "a");
    EXPECT_EQ(dc.m_out[2].text, "######");
    EXPECT_EQ(dc.m_out[3].text, "abc");
}

TEST_F(GridDrawing, RealTextMatchesThePainter)
{
    QImage ours = DrawingWhiteImage(120, 30), theirs = DrawingWhiteImage(120, 30);
    {
        PainterContext dc(ours);
        dc.SelectFont(platform::Font(-12, 400, false, "Arial"));
        dc.SetBkMode(platform::TRANSPARENT);
        // Without flags, a single line at the origin must come out exactly like one plain TextOut
        // there, so the two images are compared whole.
        GXGetDrawingAndFormatting()->DrawText(dc, "Cell 12", Rect{0, 0, 119, 29}, 0, nullptr);
    }
    {
        PainterContext dc(theirs);
        dc.SelectFont(platform::Font(-12, 400, false, "Arial"));
        dc.SetBkMode(platform::TRANSPARENT);
        dc.TextOut(0, 0, "Cell 12");
    }
    EXPECT_EQ(ours, theirs);
}

// Files live in a temporary directory belonging to the test. Write has to come before PillowPixels
// for the same name, as the second reads the file the first made.
class GridBitmapFiles : public GridDrawing {
protected:
    testenv::TempDir m_dir;

    // A BMP file written by ImageMagick; empty when the tool is missing.
    std::string Write(const std::string& name, const std::string& options)
    {
        const auto path = m_dir / name;
        // The gradient changes from top to bottom only; the green point at (3, 2) marks a place
        // across as well. Storing the file uncompressed keeps every row at a fixed stride, which
        // the top-down copy in the test below relies on.
        const std::string cmd =
            "/usr/bin/convert -size 40x20 gradient:red-blue -fill green -draw 'point 3,2' " + options +
            " -compress none BMP3:" + path.string() + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return {};
        return testenv::ReadFileBytes(path);
    }
    // The pixels as Pillow reads the file, 0x00BBGGRR row by row from the top.
    std::vector<std::uint32_t> PillowPixels(const std::string& name)
    {
        // Prints one number a pixel with red in the low byte, the same layout as Px, so the two
        // can be compared directly.
        const std::string out = RunCommand("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim = "
                                           "Image.open(sys.argv[1]).convert('RGB')\nfor p in im.getdata(): "
                                           "print(p[0] | p[1] << 8 | p[2] << 16)\" " +
                                           (m_dir / name).string());
        std::vector<std::uint32_t> pixels;
        std::istringstream in(out);
        std::uint32_t v;
        // Stops at the end of the output or at the first thing that is not a number. If Python or
        // Pillow is missing, the list is too short, which the caller's size check reports.
        while (in >> v)
            pixels.push_back(v);
        return pixels;
    }
};

TEST_F(GridBitmapFiles, DrawnPixelsMatchAnIndependentReader)
{
    struct Case {
        const char* name;
        const char* options;
        int bits;
    };
    // The number of colours settles the depth: 100 need 8 bits, 12 fit in 4, and black and white
    // take 1.
    const Case cases[] = {
        {"g24.bmp", "", 24},
        {"g8.bmp", "-colors 100 -type Palette", 8},
        {"g4.bmp", "-colors 12 -type Palette", 4},
        {"g1.bmp", "-monochrome", 1},
    };
    for (const Case& c : cases) {
        const std::string file = Write(c.name, c.options);
        ASSERT_FALSE(file.empty()) << "ImageMagick's convert is needed (scripts/setup installs it)";
        const std::vector<std::uint32_t> expected = PillowPixels(c.name);
        // One value for each pixel of the 40 by 20 picture.
        ASSERT_EQ(expected.size(), 800u) << "python3-pil is needed (scripts/setup installs it)";
        // Drops the 14-byte BMP file header; what remains starts with the info header, the form in
        // which ParseDib and GXDrawDIB are given it.
        std::vector<std::uint8_t> dib(file.begin() + 14, file.end());
        auto info = platform::ParseDib(dib.data(), dib.size());
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->bitCount, c.bits) << c.name;

        // The same bitmap stored top-down.
        std::vector<std::uint8_t> topDown = dib;
        const std::int32_t negative = -info->height;
        // The height sits 8 bytes into the info header, and a negative one means that the first
        // stored row is the top one.
        std::memcpy(topDown.data() + 8, &negative, 4);
        // The rows must be reversed along with the sign, or the picture would stand on its head:
        // row 0 receives row 19 of the original.
        for (int row = 0; row < info->height; ++row)
            std::memcpy(topDown.data() + info->bitsOffset + info->stride * static_cast<std::size_t>(row),
                        dib.data() + info->bitsOffset +
                            info->stride * static_cast<std::size_t>(info->height - 1 - row),
                        info->stride);

        // Both storage orders are held against the same expected pixels.
        for (const auto* bytes : {&dib, &topDown}) {
            QImage img = DrawingWhiteImage(40, 20);
            {
                PainterContext dc(img);
                GXDrawDIB(dc, std::make_shared<const std::vector<std::uint8_t>>(*bytes), Rect{0, 0, 40, 20},
                          1, 0);
            }
            // The expected pixels run row by row from the top, so (3, 2) is entry 2 * 40 + 3 = 83.
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ(Px(img, x, y), expected[static_cast<std::size_t>(y * 40 + x)])
                        << c.name << (bytes == &dib ? " bottom-up" : " top-down") << " at " << x << "," << y;
        }
    }
}

TEST_F(GridBitmapFiles, PlacedAndScaledBitmaps)
{
    // The exclamation mark makes convert keep to exactly 16 by 16 instead of preserving the 2:1
    // shape.
    const std::string file = Write("small.bmp", "-resize 16x16!");
    ASSERT_FALSE(file.empty());
    auto block = std::make_shared<const std::vector<std::uint8_t>>(file.begin() + 14, file.end());
    QImage img(40, 20, QImage::Format_RGB32);
    // A colour that marks untouched pixels; it is read here through QImage directly, so red is the
    // high byte and it appears as 0x010203.
    img.fill(QColor(1, 2, 3));
    {
        PainterContext dc(img);
        GXDrawDIB(dc, block, Rect{0, 0, 40, 20}, 0, 1 | 4);
    }
    // Centred, the picture starts at (40 - 16) / 2 = 12 across and (20 - 16) / 2 = 2 down, and so
    // covers 12 to 27 and 2 to 17. The checks look just inside and just outside those limits.
    EXPECT_EQ(img.pixel(11, 5) & 0xFFFFFF, 0x010203u);
    EXPECT_NE(img.pixel(12, 2) & 0xFFFFFF, 0x010203u);
    EXPECT_NE(img.pixel(27, 17) & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(img.pixel(28, 17) & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(img.pixel(12, 18) & 0xFFFFFF, 0x010203u);

    const std::string wide = Write("wide.bmp", "-resize 100x50!");
    auto wideBlock = std::make_shared<const std::vector<std::uint8_t>>(wide.begin() + 14, wide.end());
    QImage square(50, 50, QImage::Format_RGB32);
    square.fill(QColor(1, 2, 3));
    {
        PainterContext dc(square);
        // This mode keeps the proportions: 100 by 50 shrinks to 50 by 25 at the top, so row 24 is
        // the last one painted.
        GXDrawDIB(dc, wideBlock, Rect{0, 0, 50, 50}, 2, 0);
    }
    EXPECT_NE(square.pixel(49, 24) & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(square.pixel(49, 25) & 0xFFFFFF, 0x010203u);
}

TEST_F(GridDrawing, PushButtonsAndTheirFocusFrame)
{
    platform::SetSysColor(16, 0x101010);
    platform::SetSysColor(20, 0x141414);
    GXGetLibraryState()->UpdateSysColors();
    QImage up = DrawingWhiteImage(60, 30), down = DrawingWhiteImage(60, 30);
    {
        PainterContext dc(up);
        GXDrawPushButton(dc, 0, 0, 60, 30, 0x01, "");
    }
    {
        PainterContext dc(down);
        GXDrawPushButton(dc, 0, 0, 60, 30, 0x04, "");
    }
    EXPECT_EQ(Px(up, 1, 1), 0x141414u);   // raised: the inner highlight at the top left
    EXPECT_EQ(Px(down, 0, 0), 0x101010u); // sunken: the outer shadow at the top left
    // The focus frame: lines in the button-shadow colour that leave the box's corners open.
    int shadowPixels = 0;
    // The range stays clear of the button's outer edges, which use the shadow colour too, so what
    // is counted here belongs to the focus frame.
    for (int y = 3; y < 26; ++y)
        for (int x = 3; x < 56; ++x)
            shadowPixels += Px(up, x, y) == 0x101010u;
    EXPECT_GT(shadowPixels, 20);
    int downShadow = 0;
    for (int y = 3; y < 26; ++y)
        for (int x = 3; x < 56; ++x)
            downShadow += Px(down, x, y) == 0x101010u;
    // The button drawn with 0x04 has no focus frame, so the same area holds no pixel in the shadow
    // colour.
    EXPECT_EQ(downShadow, 0);

    // Each line of the focus frame starts and ends two pixels in from the box's corners: one
    // pixel stays open at every corner, the right and bottom ones too.
    auto shadow = [&](int x, int y) { return Px(up, x, y) == 0x101010u; };
    int top = -1, bottom = -1, left = -1, right = -1;
    // Three neighbouring pixels are asked for, so that a vertical line, one pixel wide, is not
    // mistaken for the top line.
    for (int y = 3; y < 26 && top < 0; ++y)
        for (int x = 3; x < 56; ++x)
            if (shadow(x, y) && shadow(x + 1, y) && shadow(x + 2, y)) {
                top = y;
                break;
            }
    ASSERT_GE(top, 0);
    int first = 3, last = 55;
    // Both searches end, because the row just found holds at least three shadow pixels.
    while (!shadow(first, top))
        ++first;
    while (!shadow(last, top))
        --last;
    // The top line begins and ends two pixels in from the corners, so the box's sides lie two
    // pixels further out than its ends.
    left = first - 2;
    right = last + 2;
    // Searched upwards from below, so the first hit in this column is the bottom line; stopping
    // above top keeps the top line from being taken for it.
    for (int y = 25; y > top && bottom < 0; --y)
        if (shadow(first, y))
            bottom = y;
    ASSERT_GT(bottom, top);
    EXPECT_FALSE(shadow(last + 1, top)) << "the corner stays open";
    EXPECT_FALSE(shadow(first - 1, top));
    EXPECT_TRUE(shadow(left, top + 2)) << "left line";
    EXPECT_TRUE(shadow(right, top + 2)) << "right line, on the box's right edge";
    // The right line starts at top + 2, which leaves the pixel next to the corner open; the same
    // holds at its lower end.
    EXPECT_FALSE(shadow(right, top + 1));
    EXPECT_TRUE(shadow(right, bottom - 2));
    EXPECT_FALSE(shadow(right, bottom - 1));
    EXPECT_FALSE(shadow(right - 1, top + 2)) << "nothing one pixel inside";
}
