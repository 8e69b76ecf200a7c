// Grid settings in the profile: properties, single styles and the styles map written as texts and
// read back, with damaged entries leaving what was there.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_grid_profile.h"
#include "tests/grid/grid_test_util.h"
#include "tests/grid/memory_profile_store.h"

namespace {

using grid_test::MemoryStore;

// Runs the grid's profile reader and writer against a store held in memory. SetUp installs a new
// MemoryStore before each test, profile then works on whatever store is installed, and store lets
// a test look at the written entries or plant damaged ones. Section and entry names are part of
// what is tested, so renaming one breaks stored settings as well as these tests.
class GridProfile : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        auto owned = std::make_unique<MemoryStore>();
        // The plain pointer has to be taken before the move, which leaves owned null. From then on
        // the store belongs to the installed profile, and this pointer is good only until another
        // store is set.
        store = owned.get();
        GXSetProfileStore(std::move(owned));
    }
    void TearDown() override { GXSetProfileStore(nullptr); }

    CGXGridProfileImp profile;
    MemoryStore* store = nullptr;
};

} // namespace

TEST_F(GridProfile, MissingPropertiesSectionReadsFalseAndChangesNothing)
{
    CGXProperties p;
    p.m_nTopMargin = 77;
    // A new object has this flag true, as the number cases further down expect, so a read that
    // went back to defaults before returning false would show here.
    p.m_bPrintFrame = false;
    EXPECT_FALSE(profile.ReadProperties(p));
    EXPECT_EQ(p.m_nTopMargin, 77);
    EXPECT_FALSE(p.m_bPrintFrame);
}

TEST_F(GridProfile, PropertiesRoundTrip)
{
    CGXProperties written;
    written.AddDefaultUserProperties();
    written.m_nPageOrder = 1;
    written.m_bCenterVertical = true;
    written.m_bPrintRowHeaders = false;
    // Four different margins, and two different distances below, make an exchanged pair visible in
    // the joined text.
    written.m_nTopMargin = 10;
    written.m_nLeftMargin = 20;
    written.m_nBottomMargin = 30;
    written.m_nRightMargin = 40;
    written.m_nDistTop = 5;
    written.m_nDistBottom = 6;
    written.m_nFirstPage = 3;
    written.m_bMarkRowHeader = false;
    written.SetColor(0, 0x00123456);
    profile.WriteProperties(written);
    // The margins share one entry in the order top, left, bottom, right, which is not the order of
    // the usual rectangle. Reader and writer have to keep to the same order.
    EXPECT_EQ(store->sections["Grid"]["Margins"], "10,20,30,40");
    EXPECT_EQ(store->sections["Grid"]["Distances"], "5,6");
    EXPECT_EQ(store->sections["Grid"]["Page Order"], "1");

    // Reading goes into a second object, so the values checked below can't be left over from the
    // one that was written.
    CGXProperties read;
    read.AddDefaultUserProperties();
    ASSERT_TRUE(profile.ReadProperties(read));
    EXPECT_EQ(read.m_nPageOrder, 1);
    EXPECT_TRUE(read.m_bCenterVertical);
    EXPECT_FALSE(read.m_bPrintRowHeaders);
    EXPECT_EQ(read.m_nTopMargin, 10);
    EXPECT_EQ(read.m_nRightMargin, 40);
    EXPECT_EQ(read.m_nDistBottom, 6);
    EXPECT_EQ(read.m_nFirstPage, 3);
    EXPECT_FALSE(read.m_bMarkRowHeader);
    EXPECT_EQ(read.GetColor(0), 0x00123456u);
    EXPECT_EQ(read.GetUserProperty(51005).GetValue(), written.GetUserProperty(51005).GetValue());

    // A user property whose entry is missing reads back empty.
    store->sections["Grid"].erase("UP51005");
    // The object still holds the text from the first read. Its becoming empty shows that a missing
    // user property is overwritten, unlike an empty number entry, which keeps the old value. The
    // section itself exists, so the read still returns true.
    ASSERT_TRUE(profile.ReadProperties(read));
    EXPECT_EQ(read.GetUserProperty(51005).GetValue(), "");
}

// Numbers are read as C's atol reads them: blanks skipped, a sign, the digits up to the first other
// character, 0 without digits. An empty entry, and a number outside the range of an int, leave the
// value as it was.
TEST_F(GridProfile, PropertyNumbersAreReadAsAtolReadsThem)
{
    const CGXProperties defaults;
    // Holds all the values compared after a read, so a case also proves that its entry touched
    // nothing but the fields it names.
    struct Fields {
        std::int32_t top, left, bottom, right, distTop, distBottom, pageOrder, firstPage;
        bool printFrame, centerHorizontal;
        std::uint32_t color0;
    };
    // Margins, distances and the colour are taken from a new object. Page order 0, first page -1
    // and the two true flags are written out, so changing one of those defaults makes these cases
    // fail.
    const Fields d{defaults.m_nTopMargin,
                   defaults.m_nLeftMargin,
                   defaults.m_nBottomMargin,
                   defaults.m_nRightMargin,
                   defaults.m_nDistTop,
                   defaults.m_nDistBottom,
                   0,
                   -1,
                   true,
                   true,
                   defaults.GetColor(0)};
    // Copies the defaults, applies the change and returns the result, so a case spells out only
    // what differs.
    auto with = [&](auto change) {
        Fields f = d;
        change(f);
        return f;
    };
    // A list is split at its commas and each part is read alone. In
    // "abc,-5,99999999999999999999,1e9" the first part has no digits and gives 0, the third is too
    // big and leaves the bottom margin alone, and the last stops at the e and gives 1. " 12,bad,
    // 14" has three parts, so the right margin keeps its default. In ",,," the empty parts count
    // as 0, although a wholly empty entry changes nothing.
    struct Case {
        const char* entry;
        const char* text;
        // Flags and colours go through the same number reading. "yes" has no digits, so it is 0
        // and the flag turns false. "-3" as a colour wraps to 0xFFFFFFFD in 32 unsigned bits.
        // 3000000000 is above 2147483647, so the first page stays -1.
        Fields expected;
    } cases[] = {
        {"Margins", "-5,10,20000000,7x",
         with([](Fields& f) { f.top = -5, f.left = 10, f.bottom = 20000000, f.right = 7; })},
        {"Margins", "abc,-5,99999999999999999999,1e9",
         with([](Fields& f) { f.top = 0, f.left = -5, f.right = 1; })},
        {"Margins", " 12,bad, 14", with([](Fields& f) { f.top = 12, f.left = 0, f.bottom = 14; })},
        {"Margins", ",,,", with([](Fields& f) { f.top = f.left = f.bottom = f.right = 0; })},
        {"Distances", "-1,40000", with([](Fields& f) { f.distTop = -1, f.distBottom = 40000; })},
        {"Page Order", "1x", with([](Fields& f) { f.pageOrder = 1; })},
        {"Start Page Numbering", "-7", with([](Fields& f) { f.firstPage = -7; })},
        {"Start Page Numbering", "3000000000", d},
        {"Print Frame", "yes", with([](Fields& f) { f.printFrame = false; })},
        {"Grid Lines", "-3", with([](Fields& f) { f.color0 = 0xFFFFFFFDu; })},
        {"Center Horizontal", "", d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + "=" + c.text);
        // Without this, entries of earlier cases would still be read and would change fields that
        // the current case expects at their defaults.
        store->sections.clear();
        store->sections["Grid"][c.entry] = c.text;
        CGXProperties p;
        // The result tells whether the section is there, not whether its entry was usable, so it
        // is true for the rejected numbers too.
        ASSERT_TRUE(profile.ReadProperties(p));
        const Fields& e = c.expected;
        EXPECT_EQ(p.m_nTopMargin, e.top);
        EXPECT_EQ(p.m_nLeftMargin, e.left);
        EXPECT_EQ(p.m_nBottomMargin, e.bottom);
        EXPECT_EQ(p.m_nRightMargin, e.right);
        EXPECT_EQ(p.m_nDistTop, e.distTop);
        EXPECT_EQ(p.m_nDistBottom, e.distBottom);
        EXPECT_EQ(p.m_nPageOrder, e.pageOrder);
        EXPECT_EQ(p.m_nFirstPage, e.firstPage);
        EXPECT_EQ(p.m_bPrintFrame, e.printFrame);
        EXPECT_EQ(p.m_bCenterHorizontal, e.centerHorizontal);
        EXPECT_EQ(p.GetColor(0), e.color0);
    }
}

TEST_F(GridProfile, StyleNumbersAreReadAsAtolReadsThem)
{
    store->sections["S"] = {{"ReadOnly", "-1"},       {"HorizontalAlignment", "2x"},
                            {"TextColor", "1 2 3 x"}, {"MaxLength", " +40 chars"},
                            {"Format", "x"},          {"Places", "4294967296"}};
    CGXStyle style;
    ASSERT_TRUE(profile.ReadStyle(style, "S", nullptr));
    ASSERT_TRUE(style.Includes(GX_READONLY));
    // The flag is true for a number other than 0, so "-1" counts as set.
    EXPECT_TRUE(style.GetReadOnly());
    ASSERT_TRUE(style.Includes(GX_HORZALIGN));
    EXPECT_EQ(style.GetHorizontalAlignment(), 2u);
    ASSERT_TRUE(style.Includes(GX_TEXTCOLOR));
    // The three numbers are red, green and blue, with red in the lowest byte: 1, 2, 3 become
    // 0x00030201. What follows the third number is ignored.
    EXPECT_EQ(style.GetTextColor(), 0x00030201u);
    EXPECT_EQ(style.GetMaxLength(), 40u);
    ASSERT_TRUE(style.Includes(GX_FORMAT));
    // Text without digits is a valid 0 and sets the attribute. An empty entry, tried in the round
    // trip test below, leaves it unset.
    EXPECT_EQ(style.GetFormat(), 0u);
    // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would pass as 0, so the range has
    // to be checked before narrowing.
    EXPECT_FALSE(style.Includes(GX_PLACES)) << "beyond an int";
}

TEST_F(GridProfile, StyleWithoutBordersDeletesTheBorderEntries)
{
    CGXStyle bordered;
    bordered.SetBorders(0, CGXPen(0, 1, 0x0000FF)).SetBorders(3, CGXPen(2, 2, 0));
    profile.WriteStyle(bordered, "S", nullptr);
    auto& entries = store->sections["S"];
    EXPECT_EQ(entries["Borders"], "1");
    // count is used because asking with the index operator would create the missing entry.
    EXPECT_EQ(entries.count("Top"), 1u) << "the left pen goes under \"Top\"";
    EXPECT_EQ(entries.count("Right"), 1u) << "the bottom pen goes under \"Right\"";
    EXPECT_EQ(entries.count("Left"), 0u);
    CGXStyle back;
    ASSERT_TRUE(profile.ReadStyle(back, "S", nullptr));
    // The entry names don't match the sides, so only the read back shows that both directions use
    // the same assignment of pens to names.
    EXPECT_EQ(back.GetBorders(0), bordered.GetBorders(0));
    EXPECT_EQ(back.GetBorders(3), bordered.GetBorders(3));
    EXPECT_FALSE(back.GetIncludeBorder(2));

    // Planted by hand, as the bordered style wrote no such entry. The next write has to delete all
    // the pen entries, not just those an earlier write made.
    entries["Left"] = "0 1 0 0 0 0";
    profile.WriteStyle(CGXStyle().SetValue("x"), "S", nullptr);
    for (const char* entry : {"Borders", "Top", "Left", "Bottom", "Right"})
        EXPECT_EQ(store->sections["S"].count(entry), 0u) << entry;
    // back still holds both pens from the first read. Their absence afterwards shows that
    // ReadStyle replaces the style instead of merging into it.
    ASSERT_TRUE(profile.ReadStyle(back, "S", nullptr));
    EXPECT_FALSE(back.Includes(GX_BORDERS));
    EXPECT_EQ(back.GetValue(), "x");
}

TEST_F(GridProfile, StyleAttributesRoundTrip)
{
    CGXStyle style;
    style.SetHorizontalAlignment(2).SetVerticalAlignment(4).SetReadOnly(true).SetMergeCell(5).SetDraw3dFrame(2);
    style.SetControl(52520).SetMaxLength(12).SetTextColor(0x00336699).SetWrapText(false).SetEnabled(false);
    style.SetValue("Leq").SetInterior(CGXBrush().SetColor(0x00112233)).SetFormat(3).SetPlaces(2);
    // The list contains a line break and a backslash, the two characters that need escaping to fit
    // into a one-line entry.
    style.SetChoiceList("one\ntwo\\three").SetFont(CGXFont().SetFaceName("Arial").SetSize(12).SetBold(true));
    profile.WriteStyle(style, "S", nullptr);
    EXPECT_EQ(store->sections["S"]["ChoicesList"], "one\\ntwo\\\\three");
    // 0x00336699 is taken apart from the lowest byte up: 0x99 is 153, 0x66 is 102 and 0x33 is 51.
    EXPECT_EQ(store->sections["S"]["TextColor"], "153 102 51");
    CGXStyle back;
    ASSERT_TRUE(profile.ReadStyle(back, "S", nullptr));
    // An escaped line break comes back as carriage return and line feed, so the list is not
    // identical to the one written.
    EXPECT_EQ(back.GetChoiceList(), "one\r\ntwo\\three");
    back.SetChoiceList(style.GetChoiceList());
    // Equal flags mean that no attribute was lost and none was added on the way.
    EXPECT_EQ(back.GetIncludeFlags(), style.GetIncludeFlags());
    EXPECT_EQ(back.GetTextColor(), style.GetTextColor());
    EXPECT_EQ(back.GetFont(), style.GetFont());
    EXPECT_EQ(back.GetInterior(), style.GetInterior());
    EXPECT_EQ(back.GetMergeCell(), 5u);
    EXPECT_EQ(back.GetVerticalAlignment(), 4u);

    // Entries without their numbers leave their attributes unset.
    auto& entries = store->sections["S"];
    // Two of the three colour parts are not enough, and the control number is beyond an int. Both
    // attributes were set by the first read, so they must be cleared, not just skipped.
    entries["TextColor"] = "1 2";
    entries["ControlId"] = "99999999999";
    entries["Format"] = "";
    ASSERT_TRUE(profile.ReadStyle(back, "S", nullptr));
    EXPECT_FALSE(back.Includes(GX_TEXTCOLOR));
    EXPECT_FALSE(back.Includes(GX_CONTROL));
    EXPECT_FALSE(back.Includes(GX_FORMAT));
    EXPECT_FALSE(profile.ReadStyle(back, "", nullptr));
}

TEST_F(GridProfile, StylesMapKeepsResourceNamedStylesByTheirIdAndCompletesStandard)
{
    CGXStylesMap map;
    map.CreateStandardStyles();
    CGXStyle custom;
    custom.SetValue("custom").SetBaseStyle(map.m_wStyleStandard);
    map.RegisterStyle("Mine", custom);
    profile.WriteStylesMap(map);
    EXPECT_TRUE(store->sections.count("Styles\\#52768"));
    EXPECT_TRUE(store->sections.count("Styles\\Mine"));
    // The base style is stored by its resource number, not by the id it has in this map, so it can
    // be resolved in another map.
    EXPECT_EQ(store->sections["Styles\\Mine"]["BaseStyle"], "#52768");

    // Only part of the standard style in the profile: it is completed with the defaults.
    store->sections["Styles\\#52768"] = {{"Value", "std"}};
    CGXStylesMap back;
    back.CreateStandardStyles();
    ASSERT_TRUE(profile.ReadStylesMap(back));
    const CGXStyle* standard = nullptr;
    ASSERT_TRUE(back.LookupStyle(back.GetBaseStyleIdFromResource(52768), standard));
    EXPECT_EQ(standard->GetValue(), "std");
    CGXStyle defaults;
    defaults.SetDefault();
    // Or-ing in the default flags changes nothing only if the standard style already includes all
    // of them.
    EXPECT_EQ(standard->GetIncludeFlags() | defaults.GetIncludeFlags(), standard->GetIncludeFlags());
    const CGXStyle* mine = nullptr;
    ASSERT_TRUE(back.LookupStyle(back.GetBaseStyleId("Mine"), mine));
    EXPECT_EQ(mine->GetValue(), "custom");
    EXPECT_EQ(mine->GetBaseStyle(), back.m_wStyleStandard);

    // A map with nothing stored reads false and keeps its styles; hostile keys are passed by.
    store->sections.clear();
    EXPECT_FALSE(profile.ReadStylesMap(back));
    store->sections["Styles\\#abc"] = {{"Value", "v"}};
    store->sections["Styles\\#0"] = {{"Value", "v"}};
    // Sections exist, so the read returns true, though neither key is a usable resource number.
    // The styles already in the map have to survive.
    EXPECT_TRUE(profile.ReadStylesMap(back));
    EXPECT_TRUE(back.LookupStyle(back.GetBaseStyleId("Mine"), mine));
}

TEST_F(GridProfile, UserSettingsKeepStylesAsSections)
{
    // Takes the place of the memory store, so the fixture's store pointer must not be used in the
    // rest of this test.
    GXSetProfileStore(GXCreateUserProfileStore());
    CGXStylesMap map;
    map.CreateStandardStyles();
    map.RegisterStyle("Profile test", CGXStyle().SetValue("kept"));
    profile.WriteStylesMap(map);
    CGXFont font;
    profile.WriteFont(CGXFont().SetFaceName("Arial").SetSize(9), "Fonts", "Cell");
    EXPECT_TRUE(profile.ReadFont(font, "Fonts", "Cell"));
    EXPECT_DOUBLE_EQ(font.GetSize(), 9);
    EXPECT_FALSE(profile.ReadFont(font, "Fonts", "Missing"));

    // No standard styles are created here, so the style found below can only come from the
    // profile. It is looked up by name, as ids belong to a map.
    CGXStylesMap back;
    ASSERT_TRUE(profile.ReadStylesMap(back));
    const CGXStyle* style = nullptr;
    ASSERT_TRUE(back.LookupStyle(back.GetBaseStyleId("Profile test"), style));
    EXPECT_EQ(style->GetValue(), "kept");
}
