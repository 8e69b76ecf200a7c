/*
 * Tests the containment check between two cell styles: `a.IsSubSet(b)` is expected to hold when
 * what `b` sets is also set in `a` with an equal value. The style on the left is thus the larger
 * one, and what it holds beyond the other does not matter. The fixture pins the test environment
 * and installs the comparison feature before each test. `Full()` supplies the style most tests
 * measure against, and a table of single changes is run against it one by one. The last test calls
 * the group comparisons directly, without `IsSubSet`.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"
#include "grid/features/gx_style_compare.h"
#include "tests/grid/grid_test_util.h"

namespace {

class StyleCompare : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        GXInstallStyleCompareSubset();
    }
};

// Edges 0 and 3 get pens while 1 and 2 stay unset, so the table below can both change a pen (edge
// 3) and add one that is lacking (edge 2). The values set here, such as cell data 7 and base style
// 3, must stay different from those in the table.
CGXStyle Full()
{
    CGXStyle s;
    s.SetDefault();
    s.SetValue("Leq").SetBorders(0, CGXPen(0, 1, 0x0000FF)).SetBorders(3, CGXPen(2, 1, 0));
    s.SetUserAttribute(1001, "a").SetUserAttribute(1002, "b").SetCellData(7).SetBaseStyle(3);
    return s;
}

// The change works on a style passed by reference, so the same entry can be applied to a copy of
// the full style and to an empty one. The name appears in the failure message.
struct Change {
    const char* name;
    std::function<void(CGXStyle&)> apply;
};

} // namespace

TEST_F(StyleCompare, SelfEmptyAndMissingValue)
{
    const CGXStyle full = Full();
    CGXStyle empty;
    EXPECT_TRUE(full.IsSubSet(full));
    EXPECT_TRUE(full.IsSubSet(empty));
    EXPECT_TRUE(empty.IsSubSet(empty));
    EXPECT_FALSE(empty.IsSubSet(full));

    CGXStyle valued, plain;
    valued.SetValue("x");
    plain.SetHorizontalAlignment(1);
    EXPECT_FALSE(plain.IsSubSet(valued)); // the style lacks the value the other carries
    EXPECT_TRUE(valued.IsSubSet(CGXStyle().SetValue("x")));
}

// Each change of one attribute of the other style makes it no longer contained in the full style,
// while the same attribute left out keeps it contained.
TEST_F(StyleCompare, EveryAttributeGroupIsCompared)
{
    // Each entry needs a value that `Full()` does not carry, otherwise the changed copy would
    // still be contained: cell data 8 against 7, base style 4 against 3, attribute 1001 "z"
    // against "a". "LEQ" against "Leq" shows that values compare case-sensitively.
    const std::vector<Change> changes = {
        {"horizontal alignment", [](CGXStyle& s) { s.SetHorizontalAlignment(2); }},
        {"vertical alignment", [](CGXStyle& s) { s.SetVerticalAlignment(8); }},
        {"read-only", [](CGXStyle& s) { s.SetReadOnly(true); }},
        {"float cell", [](CGXStyle& s) { s.SetFloatCell(false); }},
        {"flood cell", [](CGXStyle& s) { s.SetFloodCell(false); }},
        {"merge cell", [](CGXStyle& s) { s.SetMergeCell(3); }},
        {"3d frame", [](CGXStyle& s) { s.SetDraw3dFrame(1); }},
        {"max length", [](CGXStyle& s) { s.SetMaxLength(12); }},
        {"scroll bar", [](CGXStyle& s) { s.SetVerticalScrollbar(true); }},
        {"text colour", [](CGXStyle& s) { s.SetTextColor(0x00FF00); }},
        {"wrap", [](CGXStyle& s) { s.SetWrapText(false); }},
        {"auto size", [](CGXStyle& s) { s.SetAutoSize(true); }},
        {"allow enter", [](CGXStyle& s) { s.SetAllowEnter(true); }},
        {"enabled", [](CGXStyle& s) { s.SetEnabled(false); }},
        {"tri-state", [](CGXStyle& s) { s.SetTriState(true); }},
        {"control", [](CGXStyle& s) { s.SetControl(52520); }},
        {"interior", [](CGXStyle& s) { s.SetInterior(CGXBrush().SetColor(0x123456)); }},
        {"a border", [](CGXStyle& s) { s.SetBorders(3, CGXPen(0, 2, 0)); }},
        {"a border the style lacks", [](CGXStyle& s) { s.SetBorders(2, CGXPen(0, 1, 0)); }},
        {"font", [](CGXStyle& s) { s.SetFont(CGXFont().SetDefault().SetBold(true)); }},
        {"value case", [](CGXStyle& s) { s.SetValue("LEQ"); }},
        {"format", [](CGXStyle& s) { s.SetFormat(3); }},
        {"places", [](CGXStyle& s) { s.SetPlaces(2); }},
        {"base style", [](CGXStyle& s) { s.SetBaseStyle(4); }},
        {"choices", [](CGXStyle& s) { s.SetChoiceList("one\ntwo"); }},
        {"item value", [](CGXStyle& s) { s.SetCellData(8); }},
        {"user attribute", [](CGXStyle& s) { s.SetUserAttribute(1001, "z"); }},
    };
    const CGXStyle full = Full();
    for (const Change& c : changes) {
        CGXStyle other = full;
        c.apply(other);
        EXPECT_FALSE(full.IsSubSet(other)) << c.name;
        // An entry that sets false, such as float cell or wrap, matters here: the empty style must
        // fail because it lacks the attribute, so an unset attribute may not pass as a false one.
        CGXStyle only;
        c.apply(only);
        EXPECT_FALSE(CGXStyle().IsSubSet(only)) << c.name << " must be carried";
    }
}

TEST_F(StyleCompare, BordersAndUserAttributesCompareWhatTheOtherSets)
{
    const CGXStyle full = Full();
    CGXStyle oneEdge;
    oneEdge.SetBorders(0, CGXPen(0, 1, 0x0000FF));
    EXPECT_TRUE(full.IsSubSet(oneEdge));

    // Attributes are compared position by position, up to the other's count.
    CGXStyle firstOnly;
    firstOnly.SetUserAttribute(1001, "a");
    EXPECT_TRUE(full.IsSubSet(firstOnly));
    // Position 0 holds 1002 here but 1001 in the full style, so the check fails although the full
    // style does hold 1002 with "b".
    CGXStyle secondOnly;
    secondOnly.SetUserAttribute(1002, "b");
    EXPECT_FALSE(full.IsSubSet(secondOnly));
    // A style holding fewer attributes than the other does not contain it.
    EXPECT_FALSE(firstOnly.IsSubSet(full));
}

TEST_F(StyleCompare, SystemTextColourComparesByItsTag)
{
    CGXStyle window, sameSystem, plain;
    // The top byte 0xF6 is 246, which is 254 - 8, the tag for system colour 8. `plain` gets the
    // current colour of that same entry without the tag, so the two differ in nothing but the tag.
    window.SetTextColor(0xF6000000);
    sameSystem.SetTextColor(0xF6000000);
    plain.SetTextColor(GXGetSysColor(8) & 0xFFFFFF);
    EXPECT_TRUE(window.IsSubSet(sameSystem));
    EXPECT_FALSE(window.IsSubSet(plain));
}

TEST_F(StyleCompare, GroupComparisonsStandAlone)
{
    using namespace gx_style_compare;
    CGXStyle a, b;
    a.SetValue("x").SetFormat(1);
    b.SetFormat(1);
    EXPECT_TRUE(SameValue(a, b));
    EXPECT_FALSE(SameValue(b, a));
    EXPECT_TRUE(SameNumberFormat(a, b));
    // Places belong to the same comparison as the format: `a` has format 1 but no places, so
    // adding places 3 to `b` turns the equal result around.
    b.SetPlaces(3);
    EXPECT_FALSE(SameNumberFormat(a, b));
}
