/*
 * Tests the map that holds named base styles, control names and user attributes: registering and
 * looking up styles, walking them by name, archiving the map and copying it. Ids tie the parts
 * together, since cells refer to a base style by number, so much of the checking is about ids
 * staying stable and never being given out twice. Archiving and copying are done by replaceable
 * objects in the global library state. Several tests put a local object there to count calls and
 * must put the old pointer back before it goes out of scope. The user attribute classes and the
 * copying of grid properties are tested here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "grid/features/gx_param_copy.h"
#include "grid/features/gx_style_serialize_imp.h"
#include "platform/resource_exception.h"
#include "tests/grid/grid_test_util.h"

using grid_test::Bytes;

namespace {

// Stands in for the number formatting feature. `ParseNumber` only answers whether the text is a
// number and leaves its output arguments untouched.
struct StylesNumberParser : CGXAbstractNumberFormattingImp {
    void FormatText(std::string& result, const CGXStyle& style, const std::string* value, unsigned) override
    {
        result = value ? *value : style.GetValue();
    }
    bool ParseNumber(const std::string& text, double*, unsigned*, unsigned*) override
    {
        char* end = nullptr;
        std::strtod(text.c_str(), &end);
        // The whole text must have been consumed: "12abc" stops at "a" and is refused. The empty
        // text needs its own check, because `strtod` then stops at the terminating zero as well.
        return !text.empty() && end && *end == 0;
    }
};

} // namespace

class GridStylesMap : public ::testing::Test {
protected:
    void SetUp() override { grid_test::PinGridEnvironment(); }
};

TEST_F(GridStylesMap, StandardStylesAndRegistration)
{
    CGXStylesMap map;
    map.CreateStandardStyles();
    // Ids are handed out upwards from 0, so the three standard styles take 0 to 2 and the first
    // style registered afterwards gets 3.
    EXPECT_EQ(map.m_wStyleStandard, 0u);
    EXPECT_EQ(map.m_wStyleColHeader, 1u);
    EXPECT_EQ(map.m_wStyleRowHeader, 2u);
    for (unsigned id : {0u, 1u, 2u})
        EXPECT_TRUE(map.IsSystemStyle(id));
    unsigned resourceId = 0;
    EXPECT_EQ(*map.LookupStyleName(1, resourceId), "Column Header");
    EXPECT_EQ(resourceId, 52770u);
    const CGXStyle* standard = nullptr;
    ASSERT_TRUE(map.LookupStyle(0, standard));
    EXPECT_EQ(standard->GetFont().GetSize(), 8.0);
    const CGXStyle* header = nullptr;
    ASSERT_TRUE(map.LookupStyle(1, header));
    EXPECT_EQ(header->GetFont().GetWeight(), 700);
    EXPECT_EQ(header->GetControl(), 52520u);
    EXPECT_EQ(header->GetInterior().GetStoredColor().value, 15u);

    CGXStyle a, b;
    a.SetValue("first");
    b.SetValue("second");
    const unsigned id = map.RegisterStyle("Mine", a);
    EXPECT_EQ(id, 3u);
    // Registering a known name again replaces the style but keeps the id, so cells that refer to
    // it stay valid.
    EXPECT_EQ(map.RegisterStyle("Mine", b), id);
    const CGXStyle* mine = nullptr;
    ASSERT_TRUE(map.LookupStyle(id, mine));
    EXPECT_EQ(mine->GetValue(), "second");
    EXPECT_EQ(map.GetBaseStyleId("Mine"), id);
    // An unknown name gives 0, which is also the id of the standard style, so a caller cannot tell
    // the two apart by the result.
    EXPECT_EQ(map.GetBaseStyleId("unknown"), 0u);
    EXPECT_FALSE(map.IsSystemStyle(id));
    EXPECT_TRUE(map.RemoveStyle(id));
    EXPECT_FALSE(map.RemoveStyle(id));

    // Id 3 became free above but is not used again; the new style gets 4. A cell still referring
    // to the removed style thus does not suddenly pick up a different one. The style's name is
    // made from the number, "UA60001".
    EXPECT_EQ(map.RegisterStyle(60001, a), 4u);
    EXPECT_EQ(*map.LookupStyleName(4, resourceId), "UA60001");

    map.RegisterDefaultControls();
    EXPECT_EQ(map.m_controlNames.at(52512), "Edit Control");
    EXPECT_THROW(map.AddControlName(60002), platform::ResourceException);
    map.RegisterDefaultUserAttributes();
    // Registering the attributes a second time must not add entries, and the count of 37 below
    // would show duplicates.
    map.RegisterDefaultUserAttributes();
    EXPECT_EQ(map.m_userAttributes.at(52792).style->GetChoiceList(), "No ellipse\nDotted....\nPound###");
    EXPECT_EQ(map.m_userAttributes.size(), 37u); // validation, tip, ellipsis, spin, progress bar, mask, check
                                                 // box, radio, tab lists, currency, date/time
}

// The registered styles are walked in the order of their names, each with its id, style and
// resource id; an empty map has no start position.
TEST_F(GridStylesMap, RegisteredStylesAreWalkedByName)
{
    CGXStylesMap map;
    EXPECT_FALSE(map.GetStartPosition());
    map.CreateStandardStyles();
    CGXStyle mine;
    mine.SetValue("m");
    const unsigned mineId = map.RegisterStyle("Mine", mine);
    std::vector<std::tuple<std::string, unsigned, unsigned>> walked;
    // `GetNextStyle` moves the position on and makes it false after the last style, so the loop
    // has no step of its own.
    for (auto position = map.GetStartPosition(); position;) {
        unsigned id = 0, resourceId = 0;
        std::string name;
        const CGXStyle* style = nullptr;
        map.GetNextStyle(position, id, name, style, resourceId);
        ASSERT_NE(style, nullptr);
        const CGXStyle* looked = nullptr;
        ASSERT_TRUE(map.LookupStyle(id, looked));
        // The walk hands out the map's own style object, the same one a lookup by id gives, and
        // not a copy.
        EXPECT_EQ(style, looked);
        walked.emplace_back(name, id, resourceId);
    }
    // The order by name differs from the order of the ids, which runs 1, 3, 2, 0 here. "Mine" was
    // registered by name and has resource id 0.
    EXPECT_EQ(walked, (std::vector<std::tuple<std::string, unsigned, unsigned>>{{"Column Header", 1, 52770},
                                                                                {"Mine", mineId, 0},
                                                                                {"Row Header", 2, 52769},
                                                                                {"Standard", 0, 52768}}));
}

TEST_F(GridStylesMap, UserAttributeKinds)
{
    StylesNumberParser numbers;
    GXGetLibraryState()->m_pNumberFormattingImp = &numbers;
    // With a parser installed, text that is a number is kept as a double if nothing is lost.
    // "1.50" is a number too but stays text, as the double would not bring back its last zero.
    EXPECT_EQ(CGXUserAttribute(std::string("1.5")).GetKind(), CGXUserAttribute::vtDouble);
    EXPECT_EQ(CGXUserAttribute(std::string("1.50")).GetKind(), CGXUserAttribute::vtShortString);
    // Clears the pointer to the local parser and at the same time sets up the next case: without a
    // parser "1.5" is simply a short text.
    GXGetLibraryState()->m_pNumberFormattingImp = nullptr;
    EXPECT_EQ(CGXUserAttribute(std::string("1.5")).GetKind(), CGXUserAttribute::vtShortString);
    EXPECT_EQ(CGXUserAttribute(std::string("abcdefghi")).GetKind(), CGXUserAttribute::vtString);
    EXPECT_EQ(CGXUserAttribute(std::string()).GetKind(), CGXUserAttribute::vtEmpty);
    // Two numbers are joined as eight hexadecimal digits each, the first in front: 1 and 2 give
    // 00000001 and 00000002.
    EXPECT_EQ(CGXUserAttribute(1u, 2u).GetValue(), "0000000100000002");
    EXPECT_EQ(CGXUserAttribute(std::int32_t(-4)).GetValue(), "-4");
    // Reading a number from text stops at the first character that does not fit, so "12abc" gives
    // 12 and does not fail.
    EXPECT_EQ(CGXUserAttribute(std::string("12abc")).GetLongValue(), 12);

    CGXEllipseUserAttribute e1(2), e2(2);
    e1.m_nId = 5;
    e2.m_nId = 6;
    // The ids 5 and 6 differ, so equality looks at the content and leaves the id out.
    EXPECT_TRUE(e1.IsEqual(e2));
    EXPECT_TRUE(e1.IsEmpty());

    // A derived ellipsis attribute keeps its own type.
    struct Dots : CGXEllipseUserAttribute {
        void SetEllipseType(std::uint32_t) override { CGXEllipseUserAttribute::SetEllipseType(1); }
        std::uint32_t GetEllipseType() const override { return 1; }
    } dots;
    // The calls go through the base class, so they reach the overrides only by virtual dispatch.
    // The type 2 passed in is stored as 1; `GetLongValue` confirms the stored number, which the
    // overridden getter alone would not.
    CGXEllipseUserAttribute& any = dots;
    any.SetEllipseType(2);
    EXPECT_EQ(any.GetEllipseType(), 1u);
    EXPECT_EQ(any.GetLongValue(), 1);
}

TEST_F(GridStylesMap, AttributeMapArchiveReadOutOfOrderIsSorted)
{
    CGXUserAttributeMap map;
    map.SetAttribute(9, new CGXUserAttribute(std::string("nine")));
    map.SetAttribute(3, new CGXUserAttribute(std::string("three")));
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { map.Serialize(ar); });
    CGXUserAttributeMap back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetAttribute(9)->GetValue(), "nine");

    // Stored out of order, with an id twice: sorted, the last one read wins.
    CGXUserAttribute a(std::string("a")), b(std::string("b")), c(std::string("c"));
    // The records are written by hand to get an order with a repeated id. After the count, each
    // record is the attribute object followed by its 16-bit id, here 7, 2 and 7.
    const std::string hostile = grid_test::Store([&](platform::Archive& ar) {
        ar.WriteCount(3);
        ar.WriteObject(&a);
        ar << std::uint16_t(7);
        ar.WriteObject(&b);
        ar << std::uint16_t(2);
        ar.WriteObject(&c);
        ar << std::uint16_t(7);
    });
    // `back` still holds ids 9 and 3 from the first load. A size of 2 afterwards shows that
    // loading replaces the contents and does not add to them.
    grid_test::Load(hostile, [&](platform::Archive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back.GetAttribute(2)->GetValue(), "b");
    EXPECT_EQ(back.GetAttribute(7)->GetValue(), "c");
}

TEST_F(GridStylesMap, ArchiveRoundTripAndNextIdRaised)
{
    CGXStylesMap map;
    map.CreateStandardStyles();
    map.RegisterDefaultControls();
    map.RegisterDefaultUserAttributes();
    CGXStyle mine;
    mine.SetValue("m").SetBaseStyle(0);
    map.RegisterStyle("Mine", mine);
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { map.Serialize(ar); });
    CGXStylesMap back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    // Storing the loaded map again must give the same bytes, which covers the parts not checked
    // one by one below.
    EXPECT_EQ(grid_test::Store([&](platform::Archive& ar) { back.Serialize(ar); }), bytes);
    EXPECT_EQ(back.m_wStyleRowHeader, 2u);
    // Ids 0 to 3 are in use, three standard styles and "Mine", so the next one is 4.
    EXPECT_EQ(back.m_nNextId, 4u);
    EXPECT_EQ(back.GetBaseStyleId("Mine"), 3u);

    // A stored next id at or below a used id would let a new style overwrite one.
    CGXStylesMap plain;
    plain.RegisterStyle("Mine", mine);
    const std::string small = grid_test::Store([&](platform::Archive& ar) { plain.Serialize(ar); });
    std::string broken = small;
    // The archive ends with two 16-bit numbers, low byte first, so the fourth byte from the end is
    // the low byte of the next id.
    broken[small.size() - 4] = 0; // the next id (behind it the attribute count) 1 becomes 0
    CGXStylesMap read;
    grid_test::Load(broken, [&](platform::Archive& ar) { read.Serialize(ar); });
    // The reader raises the next id to one above the highest id in use: "Mine" has 0, so the
    // stored 0 becomes 1. "Other" then gets 1 and "Mine" is still found under 0.
    EXPECT_EQ(read.m_nNextId, 1u);
    CGXStyle other;
    other.SetValue("other");
    EXPECT_EQ(read.RegisterStyle("Other", other), 1u);
    const CGXStyle* kept = nullptr;
    ASSERT_TRUE(read.LookupStyle(0, kept));
    EXPECT_EQ(kept->GetValue(), "m");

    EXPECT_EQ(grid_test::LoadCause(Bytes().u16(3).get(), [&](platform::Archive& ar) { read.Serialize(ar); }),
              platform::ArchiveException::badSchema);
}

// The map's styles are archived by the installed style archive, as every other style is.
TEST_F(GridStylesMap, ItsStylesGoThroughTheInstalledStyleArchive)
{
    // Counts the calls and passes them on to the real implementation, so the archive can still be
    // read back.
    struct Counting : CGXStyleSerializeImp {
        int calls = 0;
        void SerializeStyle(CGXStyle& style, platform::Archive& ar, const CGXStylesMap* map) override
        {
            ++calls;
            CGXStyleSerializeImp::SerializeStyle(style, ar, map);
        }
    } counting;
    CGXStylesMap map;
    map.CreateStandardStyles();
    map.RegisterDefaultUserAttributes();
    // One call is expected for each registered style and one for each user attribute, because an
    // attribute entry has a style of its own.
    const int expected = static_cast<int>(map.m_styles.size() + map.m_userAttributes.size());
    // The three standard styles alone would give 3, so a larger number makes sure that attribute
    // styles take part. The check stands before the pointer is changed, since a failing assertion
    // leaves the test at once.
    ASSERT_GT(expected, 3);
    CGXAbstractStyleSerializeImp* installed = GXGetLibraryState()->m_pStyleSerializeImp;
    GXGetLibraryState()->m_pStyleSerializeImp = &counting;
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { map.Serialize(ar); });
    const int stored = counting.calls;
    CGXStylesMap back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    GXGetLibraryState()->m_pStyleSerializeImp = installed;
    EXPECT_EQ(stored, expected);
    // The counter is not reset between storing and loading, so equal numbers of calls add up to
    // twice the expected count.
    EXPECT_EQ(counting.calls, 2 * expected);
    EXPECT_EQ(back.m_styles.size(), map.m_styles.size());
}

// The copy of a styles map is the installed parameter copy's work; without it nothing is copied.
TEST_F(GridStylesMap, TheParameterCopyCopiesTheMap)
{
    struct CountingCopy : CGXGridParamCopyOperatorImp {
        int maps = 0;
        void CopyStylesMap(CGXStylesMap& target, const CGXStylesMap& source) override
        {
            ++maps;
            CGXGridParamCopyOperatorImp::CopyStylesMap(target, source);
        }
    } counting;
    CGXLibraryState* state = GXGetLibraryState();
    CGXAbstractGridParamCopyOperatorImp* installed = state->m_pParamCopyOperatorImp;

    CGXStylesMap source;
    source.CreateStandardStyles();
    CGXStyle mine;
    mine.SetValue("mine");
    const unsigned id = source.RegisterStyle("Mine", mine);
    // Gives the map a control name, so that comparing the names further down does not just compare
    // two empty lists.
    source.AddControlName(52513);

    // With no copy object installed, both the copy constructor and the assignment must leave the
    // target without the source's styles, and neither may fail on the null pointer.
    state->m_pParamCopyOperatorImp = nullptr;
    {
        CGXStylesMap copy(source);
        const CGXStyle* style = nullptr;
        EXPECT_FALSE(copy.LookupStyle(id, style)) << "no copy without the feature";
        copy = source;
        EXPECT_FALSE(copy.LookupStyle(id, style));
    }

    // Copy constructor and assignment each have to pass through the installed object exactly once,
    // so the counter goes from 1 to 2.
    state->m_pParamCopyOperatorImp = &counting;
    CGXStylesMap copy(source);
    EXPECT_EQ(counting.maps, 1);
    CGXStylesMap assigned;
    assigned = source;
    EXPECT_EQ(counting.maps, 2);
    // Restored before the loop, where a failing assertion would leave the test with the library
    // state still pointing to the local object.
    state->m_pParamCopyOperatorImp = installed;

    for (CGXStylesMap* map : {&copy, &assigned}) {
        const CGXStyle* style = nullptr;
        ASSERT_TRUE(map->LookupStyle(map->GetBaseStyleId("Mine"), style));
        EXPECT_EQ(style->GetValue(), "mine");
        EXPECT_NE(style, source.GetStyle(id)) << "each style duplicated";
        // The ids of the standard styles and the next id are copied as well; a next id left behind
        // could give a new style in the copy a number already taken.
        EXPECT_EQ(map->m_wStyleStandard, source.m_wStyleStandard);
        EXPECT_EQ(map->m_wStyleRowHeader, source.m_wStyleRowHeader);
        EXPECT_EQ(map->m_controlNames, source.m_controlNames);
        EXPECT_EQ(map->m_nNextId, source.m_nNextId);
    }
}

// The properties are copied by the installed parameter copy too: the copy archives as its source
// does; without the feature the copy keeps the defaults a new object has.
TEST_F(GridStylesMap, TheParameterCopyCopiesTheProperties)
{
    struct CountingCopy : CGXGridParamCopyOperatorImp {
        int copies = 0;
        void CopyProperties(CGXProperties& target, const CGXProperties& source) override
        {
            ++copies;
            CGXGridParamCopyOperatorImp::CopyProperties(target, source);
        }
    } counting;
    CGXLibraryState* state = GXGetLibraryState();
    CGXAbstractGridParamCopyOperatorImp* installed = state->m_pParamCopyOperatorImp;
    // Properties are compared by their archived bytes and not field by field, so the comparison
    // reaches as far as what `Serialize` writes.
    auto archived = [](CGXProperties& p) {
        return grid_test::Store([&](platform::Archive& ar) { p.Serialize(ar); });
    };

    CGXProperties source;
    // Changes properties of different kinds, among them a flag, numbers, a colour, footer text and
    // page breaks, so that a copy leaving out one of them gives different bytes.
    source.m_bDisplayVertLines = false;
    source.m_nTopMargin = 77;
    source.m_nFirstPage = 10;
    source.SetColor(0, 0x123456);
    source.AddDefaultUserProperties();
    source.m_dataFooter.StoreValueRowCol(2, 2, "footer", gxOverride, 0);
    source.m_pageBreaks1 = {5, 9};
    CGXProperties defaults;
    // Makes sure the changes show up in the archive at all. If source and defaults gave the same
    // bytes, the comparisons below would hold whether or not anything was copied.
    ASSERT_NE(archived(source), archived(defaults));

    state->m_pParamCopyOperatorImp = nullptr;
    {
        CGXProperties copy(source);
        EXPECT_EQ(archived(copy), archived(defaults)) << "no copy without the feature";
        copy = source;
        EXPECT_EQ(archived(copy), archived(defaults));
    }

    state->m_pParamCopyOperatorImp = &counting;
    CGXProperties copy(source);
    EXPECT_EQ(counting.copies, 1);
    CGXProperties assigned;
    assigned = source;
    EXPECT_EQ(counting.copies, 2);
    state->m_pParamCopyOperatorImp = installed;

    // Equal bytes prove equal contents, while the differing addresses prove that the copy has its
    // own style objects. Shared ones would let a change in one set of properties show up in the
    // other.
    for (CGXProperties* p : {&copy, &assigned}) {
        EXPECT_EQ(archived(*p), archived(source));
        EXPECT_NE(&p->GetUserProperty(51005), &source.GetUserProperty(51005)) << "each style duplicated";
    }
}
