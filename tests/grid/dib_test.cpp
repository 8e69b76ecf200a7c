/*
 * Checks bitmaps held as plain memory blocks: which headers are accepted, where a block lands in a
 * cell, how references are looked up, and how blocks are drawn from byte arrays or recoloured with
 * the system colours. Most blocks are built by one helper, and drawing is compared through the
 * logs of recording contexts. The bitmap resource hook is shared by the whole program, so a test
 * that sets it puts it back to null before it ends. The last test covers line, column, search and
 * sort helpers for choice lists, and colour and pattern lookups.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "platform/dib.h"
#include "tests/app/recording_context.h"
#include "tests/grid/grid_test_util.h"

using grid_test::Bytes;

namespace {

// A packed DIB of width x height at bits per pixel with an empty colour table of `colors`.
std::vector<std::uint8_t> MakeDib(int width, int height, int bits, std::uint32_t colors = 0)
{
    // With colors 0 the header says 0 too, and the table gets the default size for the bit depth,
    // such as 2 entries at 1 bit.
    const std::uint32_t table = colors ? colors : platform::DibColorCount(0, bits);
    // Rows are padded to whole groups of 4 bytes: 9 pixels at 1 bit take 4 bytes, and 2 pixels at
    // 24 bits take 8 instead of 6.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    Bytes b;
    // The fields follow the 40-byte bitmap header in order. Tests change single bytes by their
    // offset, so the order and the widths have to stay.
    b.u32(40)
        .i32(width)
        .i32(height)
        .u16(1)
        .u16(static_cast<std::uint16_t>(bits))
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(colors)
        .u32(0);
    // Entry i is the grey with i in its three colour bytes, so entries can be told apart.
    for (std::uint32_t i = 0; i < table; ++i)
        b.u32(i * 0x010101u);
    // A negative height marks a top-down bitmap, so its size without the sign gives the number of
    // rows. The pixels are zero and point at entry 0 where there is a table.
    const std::string s =
        b.get() + std::string(stride * static_cast<std::size_t>(height < 0 ? -height : height), '\0');
    return {s.begin(), s.end()};
}

} // namespace

TEST(GridDib, HeadersThatAreNoBitmap)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool valid;
    };
    std::vector<std::uint8_t> rle = MakeDib(4, 4, 8);
    // Byte 16 is the low byte of the compression field, so the block no longer claims plain
    // pixels.
    rle[16] = 1;
    std::vector<std::uint8_t> shortHeader = MakeDib(4, 4, 24);
    // Byte 0 is the low byte of the header size, which now says 12 instead of 40.
    shortHeader[0] = 12;
    std::vector<std::uint8_t> truncated = MakeDib(4, 4, 24);
    // One byte less than the header promises is enough to be refused.
    truncated.pop_back();
    const Case cases[] = {
        {"24 bits", MakeDib(4, 4, 24), true},
        {"1 bit, top-down", MakeDib(9, -3, 1), true},
        {"4 bits", MakeDib(3, 3, 4), true},
        {"16 bits", MakeDib(3, 3, 16), true},
        {"32 bits", MakeDib(3, 3, 32), true},
        {"2 bits", MakeDib(3, 3, 2, 4), false},
        {"compressed", rle, false},
        {"header below 40", shortHeader, false},
        {"bits cut short", truncated, false},
        {"width 0", MakeDib(0, 3, 24), false},
        {"width 32768", MakeDib(32768, 1, 1), false},
        {"more colours than 8 bits hold", MakeDib(2, 2, 8, 257), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ParseDib(c.bytes.data(), c.bytes.size()).has_value(), c.valid) << c.what;
    EXPECT_FALSE(platform::ParseDib(nullptr, 0).has_value());
    // Both blocks are temporaries that end with this statement, so the checks below read plain
    // numbers and no pixels.
    const auto info = platform::ParseDib(MakeDib(9, -3, 1).data(), MakeDib(9, -3, 1).size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->stride, 4u);
    EXPECT_FALSE(info->bottomUp);
    EXPECT_EQ(info->colorCount, 2u);
}

TEST(GridDib, PlacementOfTheDrawModes)
{
    auto block16 = std::make_shared<const std::vector<std::uint8_t>>(MakeDib(16, 16, 24));
    auto block100 = std::make_shared<const std::vector<std::uint8_t>>(MakeDib(100, 50, 24));
    const platform::Rect cell{0, 0, 40, 20};
    // The block is centred in both directions: (40 - 16) / 2 is 12 and (20 - 16) / 2 is 2.
    auto p = GXPlaceDIB(block16, cell, 0, 1 | 4, nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 12);
    EXPECT_EQ(p->y, 2);
    EXPECT_EQ(p->width, 16);
    EXPECT_EQ(p->height, 16);

    // Mode 2 shrinks to fit and keeps the proportions: 100 by 50 in a width of 50 becomes 50 by
    // 25, not the full height of 50.
    p = GXPlaceDIB(block100, platform::Rect{0, 0, 50, 50}, 2, 0, nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 50);
    EXPECT_EQ(p->height, 25);

    // Taller than the cell: the top part, or the bottom part with flag 8 (rows count from the bottom).
    p = GXPlaceDIB(block16, platform::Rect{0, 0, 40, 10}, 0, 0, nullptr);
    // Of 16 rows 10 fit, so the part shown starts 16 - 10 = 6 rows up from the bottom.
    EXPECT_EQ(p->sy, 6);
    EXPECT_EQ(p->sHeight, 10);
    p = GXPlaceDIB(block16, platform::Rect{0, 0, 40, 10}, 0, 8, nullptr);
    EXPECT_EQ(p->sy, 0);
    // Mode 1 stretches the 16 pixels over the width of the cell, starting at its left edge.
    p = GXPlaceDIB(block16, platform::Rect{5, 5, 45, 25}, 1, 0, nullptr);
    EXPECT_EQ(p->width, 40);
    EXPECT_EQ(p->x, 5);
    EXPECT_FALSE(GXPlaceDIB(nullptr, cell, 0, 0, nullptr));
}

TEST(GridDib, ReferencesAndThePool)
{
    int loads = 0;
    // Knows one number and one name, and counts how often it is asked. It refers to a local
    // variable, so it must not stay installed after the test.
    GXBitmapResourceHook() = [&](const GXResourceName& r) -> std::optional<std::vector<std::uint8_t>> {
        ++loads;
        if (r.id == 20029 || r.name == "LOGO")
            return MakeDib(2, 2, 24);
        return std::nullopt;
    };
    CGXDIBPool pool;
    std::string key;
    // An id that does not fit in 32 bits names no bitmap either, however far past it lies.
    for (const char* none : {"#BMP(0)", "#BMP(abc)", "#BMP(4294967296)", "#BMP(99999999999999999999999)"}) {
        // Emptied first, so that the "#0" checked below comes from this call and not from the one
        // before.
        key.clear();
        EXPECT_FALSE(pool.ParseReference(none, key));
        EXPECT_EQ(key, "#0") << "an id that names no bitmap is the id 0";
    }
    // A name without its closing quote and a text without the leading # are not references.
    EXPECT_FALSE(pool.ParseReference("#BMP(\"LOGO)", key));
    EXPECT_FALSE(pool.ParseReference("BMP(1)", key));
    ASSERT_TRUE(pool.ParseReference("#BMP(20029)", key));
    EXPECT_EQ(key, "#20029");
    // The largest number of 32 bits is still a valid id. Numbers are keyed with a # in front and
    // names without it.
    ASSERT_TRUE(pool.ParseReference("#BMP(4294967295)", key));
    EXPECT_EQ(key, "#4294967295");
    ASSERT_TRUE(pool.ParseReference("#BMP(\"LOGO\")", key));
    EXPECT_EQ(key, "LOGO");
    // The reverse of ParseReference: a number stays bare and a name gets quotes.
    EXPECT_EQ(pool.MakeReference(20029), "#BMP(20029)");
    EXPECT_EQ(pool.MakeReference("LOGO"), "#BMP(\"LOGO\")");

    EXPECT_TRUE(pool.LookupDIB("#BMP(20029)"));
    EXPECT_TRUE(pool.LookupDIB("#BMP(20029)"));
    EXPECT_FALSE(pool.LookupDIB("#BMP(5)"));
    EXPECT_FALSE(pool.LookupDIB("#BMP(5)"));
    // Four lookups cost two loads, so the pool remembers a bitmap it could not find as well as one
    // it found.
    EXPECT_EQ(loads, 2);

    CGXDIB dib;
    EXPECT_TRUE(dib.LoadBitmapResource({0, "LOGO"}));
    EXPECT_EQ(dib.m_nWidth, 2);
    // The flag is false while the object holds loaded bits and true again after Release.
    EXPECT_FALSE(dib.m_bGdiObject);
    dib.Release();
    EXPECT_TRUE(dib.m_bGdiObject);
    GXBitmapResourceHook() = nullptr;
}

TEST(GridDib, BitmapsFromByteArrays)
{
    const std::vector<std::uint8_t> dib = MakeDib(2, 2, 24);
    // The bitmap does not start the array: three foreign bytes come before the letters BM. These
    // and the 12 zeros after them make up the 14-byte file header, and the DIB follows it.
    std::vector<std::uint8_t> field = {'x', 'y', 'z', 'B', 'M'};
    field.resize(field.size() + 12, 0);
    field.insert(field.end(), dib.begin(), dib.end());
    GXDIBBlock block = GXGetDIBFromVariant(0x2011, field);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, dib);
    // The same bytes under another type give no block, so the type is checked and not just the
    // content.
    EXPECT_FALSE(GXGetDIBFromVariant(0x0008, field));
    // An array without the letters BM holds no bitmap.
    EXPECT_FALSE(GXGetDIBFromVariant(0x2011, std::vector<std::uint8_t>(20, 'x')));
}

// Drawing from a byte array draws the bitmap it holds where the same bitmap itself is drawn, and
// answers it; an array of another variant type draws nothing.
TEST(GridDib, ABitmapFromAByteArrayIsDrawnAsItself)
{
    const std::vector<std::uint8_t> dib = MakeDib(4, 2, 24);
    std::vector<std::uint8_t> field = {'h', 'd', 'r', 'B', 'M'};
    field.resize(field.size() + 12, 0);
    field.insert(field.end(), dib.begin(), dib.end());
    const platform::Rect cell{10, 10, 50, 30};
    testenv::RecordingContext itself, fromField, other;
    // The drawing that the one from the byte array has to match.
    GXDrawDIB(itself, std::make_shared<const std::vector<std::uint8_t>>(dib), cell, 0, 1 | 4);
    const GXDIBBlock block = GXDrawDIBFromVariant(fromField, 0x2011, field, cell, 0, 1 | 4);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, dib);
    // Makes sure that something was drawn, since two empty logs would be equal as well.
    ASSERT_FALSE(itself.log.empty());
    EXPECT_EQ(fromField.log, itself.log);
    EXPECT_FALSE(GXDrawDIBFromVariant(other, 0x0008, field, cell, 0, 0));
    EXPECT_TRUE(other.log.empty());
}

// A block drawn to be freed is let go once drawn, whether the caller gave it or the byte array held
// it, and nothing is answered; otherwise the block drawn is answered for the caller to keep.
TEST(GridDib, ABlockDrawnToBeFreedIsLetGoOnceDrawn)
{
    const std::vector<std::uint8_t> dib = MakeDib(4, 2, 24);
    std::vector<std::uint8_t> field = {'B', 'M'};
    field.resize(14, 0);
    field.insert(field.end(), dib.begin(), dib.end());
    const platform::Rect cell{10, 10, 50, 30};
    for (bool free : {false, true}) {
        SCOPED_TRACE(free);
        auto given = std::make_shared<const std::vector<std::uint8_t>>(dib);
        // A weak pointer watches the block without keeping it alive, so it can tell when the last
        // owner has let go.
        const std::weak_ptr<const std::vector<std::uint8_t>> held = given;
        testenv::RecordingContext fromBlock, fromField;
        // The block is moved in, because a copy kept here would hold it alive in both rounds. The
        // type 0 and the empty array leave the given block as the one source.
        const GXDIBBlock answer =
            GXDrawDIBFromVariant(fromBlock, 0, {}, cell, 0, 0, nullptr, std::move(given), free);
        EXPECT_FALSE(fromBlock.log.empty());
        EXPECT_EQ(answer == nullptr, free);
        // When the block is not freed, the answer is what keeps it alive here.
        EXPECT_EQ(held.expired(), free);
        // The same bitmap now comes from the byte array, so both drawings must leave the same log.
        const GXDIBBlock made =
            GXDrawDIBFromVariant(fromField, 0x2011, field, cell, 0, 0, nullptr, nullptr, free);
        EXPECT_EQ(fromField.log, fromBlock.log);
        EXPECT_EQ(made == nullptr, free);
    }
}

TEST(GridDib, SystemColourBitmap)
{
    grid_test::PinGridEnvironment();
    GXBitmapResourceHook() = [](const GXResourceName&) -> std::optional<std::vector<std::uint8_t>> {
        // A 4-colour table: black, dark grey, light grey, white (blue, green, red, 0).
        std::vector<std::uint8_t> d = MakeDib(2, 1, 8, 4);
        const std::uint32_t table[4] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF};
        // The table begins right after the 40 bytes of the header, and four entries of 4 bytes are
        // 16.
        std::memcpy(d.data() + 40, table, 16);
        return d;
    };
    platform::SetSysColor(18, 0x0000FF); // button text red
    // The library is told to take over the changed colour before the bitmap is loaded.
    GXGetLibraryState()->UpdateSysColors();
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(GXLoadSysColorBitmap(out, {20028, {}}));
    auto info = platform::ParseDib(out.data(), out.size());
    ASSERT_TRUE(info);
    // Entry 0 was black and has become the button text. A system colour has red in its lowest byte
    // and a table entry has blue first, so red must end up at offset 2.
    EXPECT_EQ(out[40 + 2], 0xFF); // red in the red byte
    EXPECT_EQ(out[40 + 0], 0x00);
    GXBitmapResourceHook() = nullptr;
    // With the hook gone this number finds no bitmap.
    EXPECT_FALSE(GXLoadSysColorBitmap(out, {20027, {}}));
    platform::ResetSysColors();
}

// The calculator pictures are the library's own: each loads by its number with its size, its light
// grey turned into the button face.
TEST(GridDib, TheCalculatorPicturesLoadByNumber)
{
    grid_test::PinGridEnvironment();
    platform::SetSysColor(15, 0x123456); // button face
    GXGetLibraryState()->UpdateSysColors();
    const struct {
        unsigned id;
        int width, height;
    } cases[] = {{20036, 10, 10}, {20037, 17, 10}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(GXLoadSysColorBitmap(out, {c.id, {}})) << c.id;
        const auto info = platform::ParseDib(out.data(), out.size());
        ASSERT_TRUE(info) << c.id;
        EXPECT_EQ(info->width, c.width) << c.id;
        EXPECT_EQ(info->height, c.height) << c.id;
        EXPECT_EQ(info->bitCount, 4) << c.id;
        // The top-left pixel (last row of a bottom-up DIB, high nibble) is the face.
        const std::uint8_t index = out[info->bitsOffset + info->stride * (c.height - 1)] >> 4;
        const std::uint8_t* entry = out.data() + info->headerSize + index * 4;
        // Puts the entry, stored blue first, back into a system colour with red lowest. The three
        // parts of 0x123456 differ, so a swap of red and blue would show.
        EXPECT_EQ(entry[2] | (entry[1] << 8) | (entry[0] << 16), 0x123456) << c.id;
    }
    platform::ResetSysColors();
    // The library takes the restored colours too, so later tests do not see the changed face.
    GXGetLibraryState()->UpdateSysColors();
}

TEST(GridChoiceLists, LinesColumnsSearchAndSort)
{
    std::string text = "one";
    std::string line;
    // Without a line break the answer is -1, yet the text is still handed over as the last line.
    EXPECT_EQ(GXExtractLine(text, line), -1);
    EXPECT_EQ(line, "one");
    EXPECT_TRUE(text.empty());
    text = "a\r\nb\nc";
    // The carriage return and the line feed go together as one break, and the rest starts right
    // behind it.
    EXPECT_EQ(GXExtractLine(text, line), 1);
    EXPECT_EQ(line, "a");
    EXPECT_EQ(text, "b\nc");

    // Columns count from 0. The last argument limits the length, and a column past the end is
    // empty.
    EXPECT_EQ(GXGetTabColumnText("x\tabc\tq", 1, 127), "abc");
    EXPECT_EQ(GXGetTabColumnText("x\tabc", 2, 127), "");
    EXPECT_EQ(GXGetTabColumnText("x\tabcdef", 1, 3), "abc");

    const std::string choices = "x\tabc\ny\tab";
    // The last argument asks for an exact match: without it "ab" already fits the beginning of
    // "abc" in row 0, with it the search goes on to row 1.
    EXPECT_EQ(GXFindTabbedChoice("ab", 1, choices, false, line, false), 0);
    EXPECT_EQ(GXFindTabbedChoice("ab", 1, choices, false, line, true), 1);
    EXPECT_EQ(line, "y\tab");
    // A failed search also empties the line, so the row found before does not linger.
    EXPECT_EQ(GXFindTabbedChoice("zz", 1, choices, false, line, false), -1);
    EXPECT_EQ(line, "");
    // The title line is passed over and not counted, so the first choice stays row 0. Upper and
    // lower case are treated alike.
    EXPECT_EQ(GXFindTabbedChoice("AB", 1, "title\n" + choices, true, line, false), 0);

    std::string list = "Title\r\nb\na\nC";
    // The title keeps its place. Case is ignored, or C would come before a and b, and the lines
    // come back with uniform breaks, the last one included.
    GXSortChoiceList(list, 0, true);
    EXPECT_EQ(list, "Title\r\na\r\nb\r\nC\r\n");

    EXPECT_EQ(GXFindColorIndex(0xC0C0C0), 15);
    EXPECT_EQ(GXFindColorIndex(0x123456), -1);
    EXPECT_EQ(GXGetColorByIndex(19), 0xA4A0A0u);
    EXPECT_EQ(GXGetDrawingAndFormatting()->GetPatternBitmap(41), nullptr);
    EXPECT_EQ((*GXGetDrawingAndFormatting()->GetPatternBitmap(40))[3], 0xFF);
}
