/*
 * Checks the value types behind a cell's look: the rounding division, colours, brushes, pens and
 * fonts. Each test builds a value through its setters, a text form or an archive and compares the
 * packed codes, the text or the bytes. The text and archive tests then read the result back, which
 * shows what survives the trip and what is rounded off. Several results depend on process-wide
 * tables of colours and font faces, so the fixture pins the environment before each test that uses
 * it.
 */
#include <gtest/gtest.h>

#include "grid/engine/gx_font.h"
#include "platform/muldiv.h"
#include "tests/grid/grid_test_util.h"

using grid_test::Bytes;

class GridFont : public ::testing::Test {
protected:
    // Must undo what other tests change in the process: the colour test sets system colour 5 to
    // 0x123456, while the archive test counts on white there, and face numbers depend on which
    // names were asked for before.
    void SetUp() override { grid_test::PinGridEnvironment(); }
};

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    // The product is divided after it is formed in full: 11 * 288 / 96 = 33. Halves go outwards,
    // so 2.5 gives 3 and -2.5 gives -3, while 7 / 3 goes down to 2.
    EXPECT_EQ(platform::MulDiv(11, 288, 96), 33);
    EXPECT_EQ(platform::MulDiv(5, 1, 2), 3);
    EXPECT_EQ(platform::MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(platform::MulDiv(5, -1, 2), -3);
    EXPECT_EQ(platform::MulDiv(7, 1, 3), 2);
    // A zero divisor and a result that does not fit share the answer -1, which a caller therefore
    // cannot tell from a true -1.
    EXPECT_EQ(platform::MulDiv(1, 1, 0), -1);
    EXPECT_EQ(platform::MulDiv(0x40000000, 8, 2), -1); // does not fit
    // 2^30 * 6 / 3 is 2^31, one more than the largest 32-bit value. The negative counterpart below
    // is exactly the smallest value and is accepted.
    EXPECT_EQ(platform::MulDiv(0x40000000, 6, 3), -1);
    EXPECT_EQ(platform::MulDiv(-0x40000000, 2, 1), INT32_MIN);
}

TEST_F(GridFont, ColourValuesKeepSystemColoursAndKinds)
{
    CGXBrush b;
    // The system colour number is 0xFE minus the top byte: 0xFE - 0xF9 = 5. By the same rule
    // 0xFE000000 is number 0.
    b.SetColor(0xF9123456); // system colour 5, low bytes ignored
    EXPECT_EQ(b.GetStoredColor().kind, 3u);
    EXPECT_EQ(b.GetStoredColor().value, 5u);
    EXPECT_EQ(b.GetColor(), 0xFFFFFFu);
    // The tagged form keeps the top byte that names the system colour and puts the colour it
    // stands for at present into the low bytes.
    EXPECT_EQ(b.GetColorTagged(), 0xF9FFFFFFu);
    platform::SetSysColor(5, 0x123456);
    // The brush stores a number and not a colour, so once the library has refreshed its system
    // colours the same brush yields the new one.
    GXGetLibraryState()->UpdateSysColors();
    EXPECT_EQ(b.GetColor(), 0x123456u);
    b.SetColor(0x02123456);
    EXPECT_EQ(b.GetColor(), 0x02123456u);
    b.SetColor(0x03000007); // kind bits 3: system colour 7
    EXPECT_EQ(b.GetStoredColor().kind, 3u);
    EXPECT_EQ(b.GetStoredColor().value, 7u);
    EXPECT_EQ(GXColorToRGB(0xFE000000), platform::GetSysColor(0));
    EXPECT_EQ(GXColorToRGB(0x40000000), 0u);
    EXPECT_EQ(GXColorToRGB(0xFF0000FF), 0xFFu);
}

TEST_F(GridFont, BrushAndPenRecordsHaveTheirDefaultWords)
{
    EXPECT_EQ(CGXBrush().m_w0, 0u);
    EXPECT_EQ(CGXBrush().m_w1, 0x3FFFFFFFu);
    EXPECT_EQ(CGXPen().m_w0, 0x0000000Fu);
    EXPECT_EQ(CGXPen().m_w1, 0u);
    EXPECT_FALSE(CGXPen().GetInclude());
    CGXBrush pattern;
    pattern.SetPattern(17);
    EXPECT_EQ(pattern.GetLogBrush().lbStyle, 3u);
    EXPECT_EQ(pattern.GetLogBrush().lbHatch, 17u);
    // Number 17 goes through as the hatch of a style 3 brush; 41 lies beyond the patterns and
    // gives style 1 instead.
    pattern.SetPattern(41);
    EXPECT_EQ(pattern.GetLogBrush().lbStyle, 1u);
}

TEST_F(GridFont, PenAndBrushTextForms)
{
    // Fields are style, width, red, green, blue. Red is the low byte of the colour, so 255 0 0
    // becomes 0x0000FF.
    CGXPen red("0 1 255 0 0");
    EXPECT_TRUE(red.GetInclude());
    EXPECT_EQ(red.GetStyle(), 0u);
    EXPECT_EQ(red.GetWidth(), 1u);
    EXPECT_EQ(red.GetColor(), 0x0000FFu);
    // With fields missing nothing is taken over: the pen stays unset and the 255 does not reach
    // its colour.
    CGXPen three("0 1 255");
    EXPECT_FALSE(three.GetInclude());
    EXPECT_EQ(three.GetColor(), 0u);
    CGXPen seven("7 2 0 0 0");
    EXPECT_EQ(seven.GetStyle(), 0u); // a set pen

    CGXPen sys;
    sys.SetStyle(2).SetWidth(3).SetColor(0xF7000000); // system colour 7
    // A sixth field appears for a system colour: 247 is 0xF7, its top byte. The three fields
    // before it hold the colour it stands for, here black.
    EXPECT_EQ(sys.GetDescription(), "2 3 0 0 0 247");
    EXPECT_EQ(CGXPen(sys.GetDescription()), sys);

    CGXBrush b;
    b.SetStyle(2).SetHatch(4).SetColor(0x00030201).SetBkColor(0x00060504);
    // Style and hatch come first, then red, green and blue of both colours, low byte first, and
    // last the tag, 0 for a plain colour.
    EXPECT_EQ(b.GetDescription(), "2 4 1 2 3 4 5 6 0");
    EXPECT_EQ(CGXBrush().SetDescription(b.GetDescription()), b);
    CGXBrush s;
    s.SetColor(0xEF000000); // system colour 15
    const std::string text = s.GetDescription();
    // A brush, unlike a pen, writes the system colour's number into the red field: 0xFE - 0xEF =
    // 15, with the tag 239 at the end.
    EXPECT_EQ(text, "0 0 15 0 0 255 255 255 239");
    EXPECT_EQ(CGXBrush().SetDescription(text).GetStoredColor().kind, 3u);
    // Tag 1 names a palette entry: red and green are kept, blue is not.
    const CGXBrush palette = CGXBrush().SetDescription("0 0 1 2 3 4 5 6 1");
    EXPECT_EQ(palette.GetStoredColor().kind, 1u);
    EXPECT_EQ(palette.GetStoredColor().value, 0x000201u);
    CGXBrush p;
    p.SetPattern(20);
    EXPECT_EQ(CGXBrush().SetDescription(p.GetDescription()).GetPattern(), 20u);
}

TEST_F(GridFont, SizesOrientationsAndFaces)
{
    CGXFont f;
    f.SetSize(8.25);
    // Sizes are held in quarter points: 8.25 * 4 = 33.
    EXPECT_EQ(f.SizeCode(), 33u);
    f.SetOrientation(-900);
    // Tenths of a degree go in and whole degrees from 0 upwards are stored: -90 becomes 270. The
    // 511 degrees tried next are not wrapped round but leave the orientation unset.
    EXPECT_EQ(f.OrientationCode(), 270u);
    f.SetOrientation(5110);
    EXPECT_FALSE(f.GetIncludeOrientation());
    EXPECT_EQ(GXGetFontFaceIndex(""), 1023u);
    EXPECT_EQ(GXGetFontFaceIndex("Arial"), 0u);
    const unsigned times = GXGetFontFaceIndex("Times New Roman");
    EXPECT_EQ(times, 1u);
    EXPECT_EQ(GXGetFontFaceIndex("Times New Roman"), 1u);
    EXPECT_EQ(*GXGetFontFaceName(times), "Times New Roman");
    EXPECT_EQ(GXGetFontFaceName(999), nullptr);
    // Numbers are handed out in the order of first use, so the order of these lookups matters:
    // Times took 1, asking again added nothing, and the next new name gets 2.
    EXPECT_EQ(GXGetFontFaceIndex("Nonesuch Sans"), 2u); // added by name

    GXLOGFONT lf;
    lf.lfHeight = -11;
    lf.lfWeight = 700;
    lf.lfFaceName = "Arial";
    lf.lfCharSet = 161;
    CGXFont g(lf);
    // A height of 11 pixels at 96 per inch is 8.25 points: 11 * 288 / 96 = 33 quarter points.
    EXPECT_EQ(g.SizeCode(), 33u);
    // The character set is carried in the face name as a suffix, and is split off again when the
    // log font is built.
    EXPECT_EQ(g.GetFaceName(), "Arial (Greek)");
    EXPECT_EQ(g.GetDescription(), "Arial (Greek),8,700,0,0,0,0");
    const GXLOGFONT& built = g.GetSharedLogFont();
    EXPECT_EQ(built.lfFaceName, "Arial");
    EXPECT_EQ(built.lfCharSet, 161);
    EXPECT_EQ(built.lfHeight, -11);
    // The argument is a percentage: 200 doubles the height of 11.
    EXPECT_EQ(g.GetLogFont(200).lfHeight, -22);

    CGXFont d;
    d.SetDefault();
    EXPECT_EQ(d.GetDescription(), "Arial,8,400,0,0,0,0");
    // An empty field leaves its attribute unset rather than zero, so weight and underline are not
    // included while italic, given as 1, is.
    CGXFont parsed(std::string("Courier New,10,,1,,,900"));
    EXPECT_EQ(parsed.GetFaceName(), "Courier New");
    EXPECT_EQ(parsed.GetSize(), 10.0);
    EXPECT_FALSE(parsed.GetIncludeWeight());
    EXPECT_TRUE(parsed.GetItalic());
    EXPECT_FALSE(parsed.GetIncludeUnderline());
    EXPECT_EQ(parsed.GetOrientation(), 900);
}

TEST_F(GridFont, MergeAndSubset)
{
    CGXFont target;
    target.SetSize(10).SetItalic(true);
    CGXFont other;
    other.SetSize(12).SetBold(true);
    CGXFont applied(target);
    // Mode 1 fills gaps: the size already set stays 10, and the missing weight is taken from the
    // other font.
    applied.ChangeFont(other, 1);
    EXPECT_EQ(applied.GetSize(), 10.0);
    EXPECT_EQ(applied.GetWeight(), 700);
    CGXFont overridden(target);
    // Mode 0 lets the other font win where it sets something; italic, which it does not set,
    // survives.
    overridden.ChangeFont(other, 0);
    EXPECT_EQ(overridden.GetSize(), 12.0);
    EXPECT_TRUE(overridden.GetItalic());
    CGXFont excluded(overridden);
    // Mode 3 removes the attributes that the other font sets, whatever their values.
    excluded.ChangeFont(other, 3);
    EXPECT_FALSE(excluded.GetIncludeSize());
    EXPECT_FALSE(excluded.GetIncludeWeight());
    EXPECT_TRUE(excluded.GetIncludeItalic());
    // The argument is the subset: the receiver must have all of its attributes with the same
    // values. The target has size 10 and no weight, so it fails.
    EXPECT_TRUE(overridden.IsSubSet(other));
    EXPECT_FALSE(target.IsSubSet(other));
}

TEST_F(GridFont, ArchivesOfFontBrushAndPen)
{
    CGXFont f;
    f.SetSize(8.25).SetBold(true).SetUnderline(false).SetFaceName("Arial");
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { f.Serialize(ar); });
    // The current record starts with version 2 and a mask of the included attributes. The size is
    // written in whole tenths of a point, so 8.25 becomes 82.
    EXPECT_EQ(bytes, Bytes()
                         .u16(2)
                         .u32(0x2C2) // underline included, weight, size, face
                         .u16(700)
                         .u16(82)
                         .str("Arial")
                         .u8(34)
                         .u8(0)
                         .get());
    CGXFont back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    // The fraction is lost on the way: 8.2 points are 32.8 quarters, cut to 32, where the font
    // held 33.
    EXPECT_EQ(back.SizeCode(), 32u); // 8 points
    EXPECT_EQ(back.GetWeight(), 700);
    EXPECT_TRUE(back.GetIncludeUnderline());
    EXPECT_FALSE(back.GetUnderline());
    EXPECT_EQ(back.GetFaceName(), "Arial");

    // The old layout stores a pixel height: 16 * 72 / 96 = 12 points. The mask after the face name
    // decides which attributes count as set, so underline stays unset.
    for (const std::uint16_t version : {0, 1}) { // version 0 records have the version-1 layout
        const std::string old = Bytes()
                                    .u16(version)
                                    .i32(-16)
                                    .i32(400)
                                    .u8(1)
                                    .u8(0)
                                    .u8(18)
                                    .str("Times New Roman")
                                    .u32(0x1 | 0x2 | 0x10 | 0x20 | 0x40)
                                    .i32(450)
                                    .get();
        CGXFont read;
        grid_test::Load(old, [&](platform::Archive& ar) { read.Serialize(ar); });
        EXPECT_EQ(read.GetSize(), 12.0) << version;
        EXPECT_EQ(read.GetWeight(), 400) << version;
        EXPECT_TRUE(read.GetItalic()) << version;
        EXPECT_FALSE(read.GetIncludeUnderline()) << version;
        EXPECT_EQ(read.GetFaceName(), "Times New Roman") << version;
        EXPECT_EQ(read.GetOrientation(), 450) << version;
    }
    EXPECT_EQ(
        grid_test::LoadCause(Bytes().u16(3).u32(0).get(), [&](platform::Archive& ar) { back.Serialize(ar); }),
        platform::ArchiveException::badSchema);

    // By value, the font goes through the same archive operation.
    EXPECT_EQ(grid_test::Store([&](platform::Archive& ar) { ar << f; }), bytes);
    CGXFont byValue;
    grid_test::Load(bytes, [&](platform::Archive& ar) { ar >> byValue; });
    EXPECT_EQ(byValue, back);

    CGXBrush b;
    b.SetPattern(7);
    b.SetColor(0xF9000000);
    const std::string brush = grid_test::Store([&](platform::Archive& ar) { ar << b; });
    // The system colour is written in its tagged form, low bytes included, so these bytes hold
    // only while system colour 5 is white.
    EXPECT_EQ(brush, Bytes().u32(3).u32(0xF9FFFFFF).u32(0).u32(7).u32(0xFFFFFF).get());
    CGXBrush bb;
    grid_test::Load(brush, [&](platform::Archive& ar) { ar >> bb; });
    EXPECT_EQ(bb, b);
    // Pattern 50 is out of range. Reading does not fail; the brush falls back to style 1, as it
    // does when such a number is set directly.
    const std::string beyond = Bytes().u32(3).u32(0).u32(0).u32(50).u32(0).get();
    grid_test::Load(beyond, [&](platform::Archive& ar) { ar >> bb; });
    EXPECT_EQ(bb.GetStyle(), 1u);

    CGXPen p;
    p.SetStyle(1).SetWidth(2).SetColor(0x00FF00);
    const std::string pen = grid_test::Store([&](platform::Archive& ar) { ar << p; });
    EXPECT_EQ(pen, Bytes().u32(1).u16(2).u16(1).u32(0x00FF00).get());
    CGXPen pp;
    // The same style and width with zeros after them read back as a pen that is not set.
    grid_test::Load(Bytes().u32(1).u16(2).u16(0).u32(0).get(), [&](platform::Archive& ar) { ar >> pp; });
    EXPECT_FALSE(pp.GetInclude());
}
