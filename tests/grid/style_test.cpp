/*
 * Tests a single cell style: what its setters store, how `ChangeStyle` merges two styles, how base
 * styles are resolved and what the archive form looks like. Include flags run through all of it,
 * since they record which attributes a style really carries, apart from the values its fields
 * happen to hold. The `Store` and `Load` helpers call the same `Serialize` method, once to write
 * bytes and once to read them. Tests of older versions build their bytes by hand and read them
 * through the same method.
 */
#include <gtest/gtest.h>

#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "tests/grid/grid_test_util.h"

using grid_test::Bytes;

class GridStyle : public ::testing::Test {
protected:
    void SetUp() override { grid_test::PinGridEnvironment(); }

    static std::string Store(CGXStyle& s, const CGXStylesMap* map = nullptr)
    {
        return grid_test::Store([&](platform::Archive& ar) { s.Serialize(ar, map); });
    }
    // Starts from an empty style, so whatever the result carries came from the bytes. A test that
    // needs earlier contents to survive reading calls `grid_test::Load` on its own style instead.
    static CGXStyle Load(const std::string& bytes, const CGXStylesMap* map = nullptr)
    {
        CGXStyle s;
        grid_test::Load(bytes, [&](platform::Archive& ar) { s.Serialize(ar, map); });
        return s;
    }
};

TEST_F(GridStyle, SettersCutToTheirFieldsAndSetTheirBits)
{
    CGXStyle s;
    // Too large values are not refused, they lose the bits that do not fit: merge cell 15 keeps
    // three bits and becomes 7, 3d frame 6 (binary 110) keeps two and becomes 2, places 17 keeps
    // four and becomes 1. Horizontal alignment 7 differs, as it reads back as 0.
    s.SetHorizontalAlignment(7)
        .SetVerticalAlignment(8)
        .SetMergeCell(0xF)
        .SetDraw3dFrame(6)
        .SetFormat(40)
        .SetPlaces(17);
    EXPECT_EQ(s.GetHorizontalAlignment(), 0u);
    EXPECT_EQ(s.GetVerticalAlignment(), 8u);
    EXPECT_EQ(s.GetMergeCell(), 7u);
    EXPECT_EQ(s.GetDraw3dFrame(), 2u);
    EXPECT_EQ(s.GetFormat(), 8u);
    EXPECT_EQ(s.GetPlaces(), 1u);
    CGXStyle f;
    f.SetFloatCell(true);
    // Setting the attribute turns on its own include bit, 21, and no other. The flags as a whole
    // are cut to the 26 bits 0 to 25, so all ones come back as 0x03FFFFFF.
    EXPECT_EQ(f.GetIncludeFlags(), 1u << 21);
    f.SetIncludeFlags(0xFFFFFFFF);
    EXPECT_EQ(f.GetIncludeFlags(), 0x03FFFFFFu);
}

// A number value is its decimal text with the number type; a text set afterwards is text again.
TEST_F(GridStyle, ANumberValueIsItsTextWithTheNumberType)
{
    CGXStyle s;
    // The largest 32-bit unsigned number: turned into text through a signed 32-bit integer it
    // would come out as "-1".
    s.SetValueNumber(4294967295ul);
    EXPECT_TRUE(s.Includes(GX_VALUE));
    EXPECT_EQ(s.GetValue(), "4294967295");
    EXPECT_EQ(s.GetValueType(), 1u);
    s.SetValue("12");
    EXPECT_EQ(s.GetValueType(), 0u);
}

TEST_F(GridStyle, TextColourKeepsSystemColoursUntilArchived)
{
    CGXStyle s;
    s.SetTextColor(0xF7000000); // system colour 7
    // The top byte is 254 minus the index of the system colour, so 0xF7 (247) means colour 7. The
    // getter keeps this tag and fills the lower three bytes with the current colour.
    EXPECT_EQ(s.GetTextColor(), 0xF7000000u | platform::GetSysColor(7));
    platform::SetSysColor(7, 0x0000FF);
    // The style was not touched since the colour changed, yet it now gives the new one, because it
    // holds a reference to the system colour and not the colour of the moment it was set.
    GXGetLibraryState()->UpdateSysColors();
    EXPECT_EQ(s.GetTextColor(), 0xF70000FFu);
    // Archiving resolves the reference: the loaded style has the plain colour 0x0000FF without a
    // tag and so no longer follows the system colour.
    CGXStyle back = Load(Store(s));
    EXPECT_EQ(back.GetTextColor(), 0x0000FFu);
}

TEST_F(GridStyle, ModifyTypes)
{
    CGXStyle base;
    base.SetValue("a").SetControl(52513).SetBaseStyle(3).SetCellData(77);
    CGXStyle empty;

    CGXStyle t1;
    t1.ChangeStyle(base, gxApplyNew); // onto an empty style: a whole copy
    EXPECT_EQ(t1.GetIncludeFlags(), base.GetIncludeFlags());
    EXPECT_EQ(t1.GetBaseStyle(), 3u);
    EXPECT_EQ(t1.GetCellData(), 77u);

    // An empty source has nothing to override, add or exclude, so these three types leave the
    // target's flags alone. `gxCopy` below is different: it replaces the whole target, and copying
    // an empty style clears it.
    for (int type : {gxOverride, gxApplyNew, gxExclude}) {
        CGXStyle t(base);
        t.ChangeStyle(empty, type);
        EXPECT_EQ(t.GetIncludeFlags(), base.GetIncludeFlags()) << type;
    }
    CGXStyle copied(base);
    copied.ChangeStyle(empty, gxCopy);
    EXPECT_EQ(copied.GetIncludeFlags(), 0u);

    CGXStyle other;
    other.SetValue("b").SetWrapText(false);
    // Applying new attributes fills gaps: `base` already has a value, so "a" stays, while wrap
    // text is missing and gets added. Overriding lets the source win, so the value becomes "b".
    CGXStyle applied(base);
    applied.ChangeStyle(other, gxApplyNew);
    EXPECT_EQ(applied.GetValue(), "a");
    EXPECT_TRUE(applied.Includes(GX_WRAPTEXT));
    CGXStyle overridden(base);
    overridden.ChangeStyle(other, gxOverride);
    EXPECT_EQ(overridden.GetValue(), "b");

    CGXStyle excluded(base);
    // Excluding goes by which attributes the source includes, not by their values: "x" and format
    // 0 remove value "a" and format 4. The value text is emptied, but the format field still reads
    // 4, so a getter's result means little unless `Includes` is asked first.
    excluded.SetFormat(4).ChangeStyle(CGXStyle().SetValue("x").SetFormat(0), gxExclude);
    EXPECT_FALSE(excluded.Includes(GX_VALUE));
    EXPECT_EQ(excluded.GetValue(), "");
    EXPECT_FALSE(excluded.Includes(GX_FORMAT));
    EXPECT_EQ(excluded.GetFormat(), 4u);
    EXPECT_TRUE(excluded.Includes(GX_CONTROL));
}

TEST_F(GridStyle, ADerivedStyleTakesItsOwnPartOfAnAssignmentMadeThroughTheBase)
{
    // A style with a note of its own that travels with every assignment from another such style.
    class NotedStyle : public CGXStyle {
    public:
        std::string note;
        // The cast is needed because the source may be a plain style, which has no note; the
        // target then keeps its own.
        NotedStyle& operator=(const CGXStyle& other) override
        {
            CGXStyle::operator=(other);
            if (const auto* noted = dynamic_cast<const NotedStyle*>(&other))
                note = noted->note;
            return *this;
        }
    };
    NotedStyle source;
    source.SetValue("v");
    source.note = "kept";
    for (bool byChange : {false, true}) {
        SCOPED_TRACE(byChange ? "copy through ChangeStyle" : "assignment");
        NotedStyle target;
        // Both ways below work through a `CGXStyle` reference, so the note arrives only if the
        // virtual assignment operator is reached. `gxCopy` therefore has to go through that
        // operator; copying the base fields directly would lose the note.
        CGXStyle& base = target;
        if (byChange)
            base.ChangeStyle(source, gxCopy);
        else
            base = source;
        EXPECT_EQ(target.GetValue(), "v");
        EXPECT_EQ(target.note, "kept");
    }
}

TEST_F(GridStyle, BordersPerEdge)
{
    const CGXPen red("0 1 255 0 0"), blue("0 2 0 0 255");
    CGXStyle target;
    // Every merge case gets an edge of its own: 0 is set in the target alone, 1 in both, 2 in the
    // source alone and 3 in neither.
    target.SetBorders(0, red).SetBorders(1, red);
    CGXStyle source;
    source.SetBorders(1, blue).SetBorders(2, blue);

    // Borders merge edge by edge and not as one attribute: edge 0 stays red although the source
    // carries borders too, 1 turns blue, 2 is added and 3 stays unset.
    CGXStyle over(target);
    over.ChangeStyle(source, gxOverride);
    EXPECT_EQ(over.GetBorders(0), red);
    EXPECT_EQ(over.GetBorders(1), blue);
    EXPECT_EQ(over.GetBorders(2), blue);
    EXPECT_FALSE(over.GetIncludeBorder(3));

    CGXStyle apply(target);
    apply.ChangeStyle(source, gxApplyNew);
    EXPECT_EQ(apply.GetBorders(1), red);
    EXPECT_EQ(apply.GetBorders(2), blue);

    CGXStyle excl(target);
    // The source's edge 1 is blue and the target's is red, yet the edge is removed, since the pens
    // themselves are not compared.
    excl.ChangeStyle(source, gxExclude);
    EXPECT_TRUE(excl.GetIncludeBorder(0));
    EXPECT_FALSE(excl.GetIncludeBorder(1));

    CGXStyle top;
    top.SetBorders(2, red);
    // Edge 2 was the last one included, so taking it out must also clear the bit for the borders
    // as a group.
    top.SetIncludeBorders(2, false);
    EXPECT_FALSE(top.Includes(GX_BORDERS));
}

TEST_F(GridStyle, DefaultStyle)
{
    CGXStyle s;
    s.SetDefault();
    EXPECT_EQ(s.GetControl(), 52512u);
    EXPECT_EQ(s.GetInterior().GetColor(), platform::GetSysColor(5));
    // The text colour is stored as a reference to system colour 8, tagged 254 - 8 = 246 in the top
    // byte. The interior's getter above gives its colour without such a tag.
    EXPECT_EQ(s.GetTextColor() >> 24, 254u - 8u);
    EXPECT_TRUE(s.GetWrapText());
    EXPECT_EQ(s.GetPlaces(), 13u);
    EXPECT_EQ(s.GetFont().GetDescription(), "Arial,8,400,0,0,0,0");
    EXPECT_FALSE(s.Includes(GX_BASESTYLE));
    EXPECT_FALSE(s.Includes(GX_USERATTRIBUTES));
    EXPECT_FALSE(s.Includes(GX_BORDERS));
    EXPECT_TRUE(s.Includes(GX_ITEMDATA));
}

TEST_F(GridStyle, ANewOrReinitialisedStyleHoldsNothingAndAZeroInterior)
{
    CGXStyle used;
    // Fills the style with pens, user attributes, a font and a choice list first, so that `Init`
    // has something to clear. The loop then holds it to the same checks as a newly constructed
    // style.
    used.SetDefault();
    used.SetBorders(-1, CGXPen(0, 2, 0xFF)).SetUserAttribute(51011, "1").SetBaseStyle(2).SetChoiceList("a");
    used.Init();
    CGXStyle fresh;
    for (CGXStyle* s : {&used, &fresh}) {
        EXPECT_EQ(s->GetIncludeFlags(), 0u);
        EXPECT_EQ(s->GetBorderArray(), nullptr);
        EXPECT_EQ(s->GetUserAttributeMap(), nullptr);
        EXPECT_EQ(s->GetValue(), "");
        EXPECT_EQ(s->GetChoiceList(), "");
        EXPECT_EQ(s->GetCellData(), 0u);
        EXPECT_EQ(s->GetControl(), 0u);
        // The interior record is all zero: what a caller sees once it includes the bit alone.
        s->SetIncludeFlags(1u << GX_INTERIOR);
        EXPECT_EQ(s->GetInterior().m_w0, 0u);
        EXPECT_EQ(s->GetInterior().m_w1, 0u);
        EXPECT_EQ(s->GetInterior().GetPattern(), 0u);
        // Including the font does not create one, so code that reads the pointer must expect null
        // even when the font bit is set.
        s->SetIncludeFlags(1u << GX_FONT);
        EXPECT_EQ(s->GetFontPtr(), nullptr);
    }
}

TEST_F(GridStyle, ValueOnlyArchiveIsTheGoldenBytes)
{
    CGXStyle s;
    s.SetValue("12.5");
    // The bytes are spelled out because a round trip would not notice a change made alike in
    // writing and reading, while archives stored earlier would stop loading correctly.
    EXPECT_EQ(grid_test::Hex(Store(s)), "06 00 00 04 00 00 04 31 32 2E 35 00 00 00 00 00");
}

// A style whose borders bit is set without any border pen archives the borders as present with four
// unset pens; the reader takes that form and the older one with no borders at all alike.
TEST_F(GridStyle, BordersBitWithoutPensArchivesFourUnsetPens)
{
    CGXStyle s;
    s.SetIncludeBit(GX_BORDERS, true);
    const std::string written = Store(s);
    EXPECT_EQ(grid_test::Hex(written), "06 00 00 01 00 00 01 00 00 00 00 00 00 00 00 00 00 00");
    // The form without border entries is built by hand, because `Store` writes the other one.
    const std::string older = Bytes().u16(6).u32(1u << 8).u16(0).u16(0).get();
    for (const std::string& bytes : {written, older}) {
        const CGXStyle back = Load(bytes);
        for (int edge = 0; edge < 4; ++edge)
            EXPECT_FALSE(back.GetIncludeBorder(edge)) << grid_test::Hex(bytes) << " edge " << edge;
    }
}

TEST_F(GridStyle, EveryAttributeSurvivesTheArchive)
{
    CGXStylesMap map;
    map.CreateStandardStyles();
    CGXStyle named;
    // The id has to belong to a style registered in the map, because the base style is archived by
    // that style's name.
    const unsigned id = map.RegisterStyle("Mine", named);

    CGXStyle s;
    s.SetHorizontalAlignment(2).SetVerticalAlignment(4).SetReadOnly(true).SetControl(52519);
    s.SetInterior(CGXBrush().SetPattern(5)).SetTextColor(0x00112233).SetWrapText(false).SetAllowEnter(true);
    s.SetFont(CGXFont().SetSize(12).SetItalic(true)).SetValue("v").SetChoiceList("a\nb");
    s.SetVerticalScrollbar(true).SetMaxLength(300).SetEnabled(false).SetTriState(true).SetDraw3dFrame(1);
    s.SetAutoSize(true).SetBorders(3, CGXPen("1 2 1 2 3")).SetBaseStyle(id);
    s.SetUserAttribute(51013, "warn")
        .SetFloatCell(false)
        .SetFloodCell(true)
        .SetMergeCell(5)
        .SetCellData(0xDEADBEEF);
    s.SetFormat(7).SetPlaces(2).SetValueType(1);

    const std::string bytes = Store(s, &map);
    CGXStyle back = Load(bytes, &map);
    EXPECT_EQ(back.GetIncludeFlags(), s.GetIncludeFlags());
    // Storing the loaded style again and comparing the bytes covers the attributes that no getter
    // below looks at.
    EXPECT_EQ(Store(back, &map), bytes);
    EXPECT_EQ(back.GetBaseStyle(), id);
    EXPECT_EQ(back.GetUserAttribute(51013).GetValue(), "warn");
    EXPECT_EQ(back.GetValueType(), 1u);
    EXPECT_EQ(back.GetBorders(3), CGXPen("1 2 1 2 3"));
    EXPECT_EQ(back.GetFont().GetSize(), 12.0);
    EXPECT_EQ(back.GetCellData(), 0xDEADBEEFu);

    // Without a styles map the base style is stored by name and resolved by name.
    CGXStylesMap other;
    // "x" is registered first so that "Mine" gets id 1 here but 3 in the first map. The expected 1
    // can then come only from looking up the name, not from a stored number.
    other.RegisterStyle("x", named);
    other.RegisterStyle("Mine", named);
    CGXStyle viaName;
    viaName.SetBaseStyle(id);
    const std::string byName = Store(viaName, &map);
    EXPECT_EQ(Load(byName, &other).GetBaseStyle(), 1u);
}

TEST_F(GridStyle, OlderAndNewerVersions)
{
    // Version 5: format and places share the format bit.
    const std::string v5 = Bytes().u16(5).u32(1u << 24).u16(0).u16(0).u8(9).u8(3).get();
    CGXStyle s5 = Load(v5);
    EXPECT_EQ(s5.GetFormat(), 9u);
    EXPECT_EQ(s5.GetPlaces(), 3u);
    EXPECT_TRUE(s5.Includes(GX_PLACES));

    CGXStyle kept;
    kept.SetFormat(4).SetPlaces(6);
    CGXStyle v3Target(kept);
    EXPECT_EQ(grid_test::LoadCause(Bytes().u16(3).u32(0).u16(0).get(),
                                   [&](platform::Archive& ar) { v3Target.Serialize(ar, nullptr); }),
              platform::ArchiveException::badSchema); // old user attributes need the compatible reader

    // With a compatible reader, version 3 leaves format, places and value type as they were.
    struct OldAttributes : CGXAbstractSerializeNW5CompatibleImp {
        // Takes one object out of the archive and drops it, so that reading goes on behind the old
        // attributes.
        void ReadOldUserAttributes(CGXStyle&, platform::Archive& ar) override { ar.ReadObject(); }
    } old;
    GXGetLibraryState()->m_pNW5CompatibleImp = &old;
    kept.SetValue("x").SetValueType(1);
    CGXStyle v3(kept);
    // The flags name format, places and value, but the bytes hold data for the value alone. Format
    // 4 and places 6 can therefore only be what `v3` had before, and reading must not reset them.
    grid_test::Load(Bytes().u16(3).u32((1u << 24) | (1u << 25) | (1u << 10)).str("y").u16(0).u16(0).get(),
                    [&](platform::Archive& ar) { v3.Serialize(ar, nullptr); });
    // The library state is shared by the tests and points to a local object, so the pointer has to
    // be cleared before that object goes out of scope.
    GXGetLibraryState()->m_pNW5CompatibleImp = nullptr;
    EXPECT_EQ(v3.GetValue(), "y");
    EXPECT_EQ(v3.GetFormat(), 4u);
    EXPECT_EQ(v3.GetPlaces(), 6u);
    EXPECT_EQ(v3.GetValueType(), 0u); // reading the value makes it text

    CGXStyle any;
    // Version 7 is above the 6 that `Serialize` writes, and it is refused instead of being read as
    // if it had the known layout.
    EXPECT_EQ(grid_test::LoadCause(Bytes().u16(7).u32(0).get(),
                                   [&](platform::Archive& ar) { any.Serialize(ar, nullptr); }),
              platform::ArchiveException::badSchema);
}

TEST_F(GridStyle, BaseStyleChainsStopAtARepeatedId)
{
    CGXStylesMap map;
    CGXStyle a, b;
    a.SetValue("from a");
    b.SetControl(52513);
    // Both styles are registered before they are linked, since each needs the id of the other.
    const unsigned ida = map.RegisterStyle("A", a);
    const unsigned idb = map.RegisterStyle("B", b);
    // A refers to B and B back to A.
    map.GetStyle(ida)->SetBaseStyle(idb);
    map.GetStyle(idb)->SetBaseStyle(ida);
    CGXStyle cell;
    cell.SetBaseStyle(ida);
    // The cell takes the value from A, then the control from A's base B. B leads back to A, which
    // has been visited already, and there the walk must end. The cell's own base style remains A
    // and is not replaced by A's base.
    cell.LoadBaseStyle(map);
    EXPECT_EQ(cell.GetValue(), "from a");
    EXPECT_EQ(cell.GetControl(), 52513u);
    EXPECT_EQ(cell.GetBaseStyle(), ida);
}

TEST_F(GridStyle, UserAttributesOnTheStyle)
{
    CGXStyle s;
    // Asking for an attribute on a style that has none gives an empty one, so callers need no
    // check beforehand.
    EXPECT_EQ(s.GetUserAttribute(51013).GetValue(), "");
    // Including an attribute by id also turns on the bit for user attributes as a group, and
    // removing the last one turns it off again.
    s.SetIncludeUserAttribute(51013, true);
    EXPECT_TRUE(s.GetIncludeUserAttribute(51013));
    EXPECT_TRUE(s.Includes(GX_USERATTRIBUTES));
    s.SetIncludeUserAttribute(51013, false);
    EXPECT_FALSE(s.Includes(GX_USERATTRIBUTES));

    CGXStyle t;
    t.SetUserAttribute(1, "keep");
    CGXStyle o;
    o.SetUserAttribute(1, "new").SetUserAttribute(2, "two");
    // User attributes merge by id: both styles have the group bit set, yet id 1 keeps "keep" and
    // the missing id 2 is added.
    t.ChangeStyle(o, gxApplyNew);
    EXPECT_EQ(t.GetUserAttribute(1).GetValue(), "keep");
    EXPECT_EQ(t.GetUserAttribute(2).GetValue(), "two");
}
