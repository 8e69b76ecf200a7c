/*
 * Checks the model behind a page that edits the name, colour and function of marker types. The
 * model is built over a target map, LoadMarker fills the shown fields for the current type, and
 * the On... handlers write changes into the model's own working map. Apply carries them to the
 * target and returns whether there was anything to carry. The tests therefore look at three places
 * in turn: the shown fields, m_working and target.
 */
#include <gtest/gtest.h>

#include "views/marker_setup_model.h"

namespace {

// Builds a list with no adjustment and the in-use flag cleared, ready to be moved into a target
// map.
std::unique_ptr<CMarkerList> NamedList(const std::string& name, std::uint32_t color, std::int32_t function)
{
    auto list = std::make_unique<CMarkerList>(0);
    list->GetSettings().SetAll(name, color, function, 0.0, 0);
    list->SetInUse(false);
    return list;
}

TEST(MarkerSetupModel, TypesWithoutAListShowTheirDefaultsAndTheFirstChangeMakesTheList)
{
    CMarkerMap target;
    // The arguments are the target, the read-only flag and the type to edit first.
    CMarkerSetupModel m(&target, 0, 5);
    m.LoadMarker();
    // Entries 0 to 9 stand for types 3 to 12, entry 10 for type 13 and entry 11 for type 50. Type
    // 5 is therefore entry 2.
    ASSERT_EQ(m.m_entries.size(), 12u);
    EXPECT_EQ(m.m_entries[0], "Marker 1");
    EXPECT_EQ(m.m_entries[10], "Sound");
    EXPECT_EQ(m.m_entries[11], "Unmarked");
    EXPECT_EQ(m.m_strName, "Marker 3");
    EXPECT_EQ(m.m_color, MakeColor(0, 0, 255));
    EXPECT_EQ(m.m_nFunctionChoice, 1);
    EXPECT_EQ(m.m_nImpulse, 1);
    // Loading only shows defaults; a list made here would turn mere viewing into a change.
    EXPECT_EQ(m.m_working.GetList(5), nullptr);
    m.OnChangeName("Traffic");
    ASSERT_NE(m.m_working.GetList(5), nullptr);
    EXPECT_EQ(m.m_working.GetList(5)->GetSettings().GetName(), "Traffic");
    EXPECT_EQ(m.m_entries[2], "Traffic");
    EXPECT_EQ(target.GetList(5), nullptr); // only Apply reaches the target
    EXPECT_TRUE(m.Apply());
    ASSERT_NE(target.GetList(5), nullptr);
    // Only the name was edited, so the new list must also have taken over the default colour that
    // was on show.
    EXPECT_EQ(target.GetList(5)->GetSettings().GetColor(), MakeColor(0, 0, 255));

    m.OnSelectMarker(11);
    EXPECT_EQ(m.m_nType, 50);
    EXPECT_EQ(m.m_strName, "");
    EXPECT_EQ(m.m_color, MakeColor(255, 255, 255));
    m.OnChangeName("Rest");
    // The entry of type 50 keeps its fixed text after a rename, unlike entry 2 above.
    EXPECT_EQ(m.m_entries[11], "Unmarked");
}

TEST(MarkerSetupModel, UnchangedPageAppliesNothing)
{
    CMarkerMap target;
    target.SetAt(3, NamedList("Mine", MakeColor(1, 2, 3), 0));
    CMarkerSetupModel m(&target, 0, 3);
    m.LoadMarker();
    // Visits each type, most of which have no list. The count of 1 afterwards shows that browsing
    // made none in the target.
    for (int entry = 0; entry < 12; ++entry)
        m.OnSelectMarker(entry);
    EXPECT_FALSE(m.Apply());
    EXPECT_EQ(target.GetList(3)->GetSettings().GetName(), "Mine");
    EXPECT_EQ(target.GetCount(), 1u);
}

TEST(MarkerSetupModel, FunctionButtonsRenameOnlyDefaultNames)
{
    CMarkerMap target;
    target.SetAt(6, NamedList("Own name", 0, 1));
    CMarkerSetupModel m(&target, 0, 4);
    m.LoadMarker();
    EXPECT_EQ(m.m_strName, "Marker 2");
    m.OnFunction(0);
    // "Marker 2" is the default name of type 4, so choosing a function may replace it. The name
    // given to type 6 below is the user's own and stays, while its function still changes.
    EXPECT_EQ(m.m_strName, "Exclude");
    EXPECT_EQ(m.m_working.GetList(4)->GetSettings().GetFunction(), 0);
    m.OnSelectMarker(3);
    m.OnFunction(0);
    EXPECT_EQ(m.m_strName, "Own name");
    EXPECT_EQ(m.m_working.GetList(6)->GetSettings().GetFunction(), 0);
}

TEST(MarkerSetupModel, OnlyExcludeAndNoFunctionAreOfferedSoOtherKindsShowAsNoFunction)
{
    CMarkerMap target;
    target.SetAt(4, NamedList("Specific 1", MakeColor(0, 255, 0), 2));
    CMarkerSetupModel m(&target, 0, 4);
    m.LoadMarker();
    EXPECT_EQ(m.m_nFunction, 1);
    EXPECT_EQ(m.m_nFunctionChoice, 1);
    m.OnChangeName("Renamed");
    // A change stores the shown function along with the name, so renaming alone turns kind 2 into
    // kind 1.
    EXPECT_EQ(m.m_working.GetList(4)->GetSettings().GetFunction(), 1);
    m.OnReset();
    // Reset stores the type's default kind, here 2, without narrowing it to the two offered kinds
    // as loading does.
    EXPECT_EQ(m.m_working.GetList(4)->GetSettings().GetFunction(), 2);
    EXPECT_EQ(m.m_nFunctionChoice, 2); // neither visible button
    // The flag was clear when the list went in, and neither the rename nor the reset sets it.
    EXPECT_FALSE(m.m_working.GetList(4)->IsInUse());
    EXPECT_TRUE(m.Apply());
}

// Reset values are not the defaults shown for a type without a list: type 3 shows "Marker 1" at
// first but resets to "Exclude". One model serves all rows, so lists from earlier rows remain in
// the working map.
TEST(MarkerSetupModel, ResetDefaultsOfEveryType)
{
    struct Row {
        std::int32_t type;
        const char* name;
        std::uint32_t color;
        std::int32_t function;
    };
    const Row table[] = {
        {3, "Exclude", MakeColor(255, 0, 0), 0},         {4, "Specific 1", MakeColor(0, 255, 0), 2},
        {5, "Specific 2", MakeColor(0, 0, 255), 2},      {6, "Specific 3", MakeColor(255, 0, 255), 2},
        {7, "No function 1", MakeColor(0, 255, 255), 1}, {8, "No function 2", MakeColor(255, 255, 0), 1},
        {9, "Residual", MakeColor(0, 0, 0), 4},          {10, "Background", MakeColor(128, 0, 0), 5},
        {11, "Marker 9", MakeColor(0, 128, 0), 1},       {12, "Marker 10", MakeColor(0, 0, 128), 1},
        {13, "Sound", MakeColor(128, 0, 128), 1},        {50, "Unmarked", MakeColor(255, 255, 255), 1},
    };
    CMarkerMap target;
    CMarkerSetupModel m(&target, 0, 3);
    for (const Row& r : table) {
        // Setting the type directly bypasses OnSelectMarker, so LoadMarker must follow to bring
        // the shown fields in line before the reset.
        m.m_nType = r.type;
        m.LoadMarker();
        m.OnReset();
        const CMarkerList* list = m.m_working.GetList(static_cast<MarkerID>(r.type));
        ASSERT_NE(list, nullptr) << r.type;
        EXPECT_EQ(list->GetSettings().GetName(), r.name) << r.type;
        EXPECT_EQ(list->GetSettings().GetColor(), r.color) << r.type;
        EXPECT_EQ(list->GetSettings().GetFunction(), r.function) << r.type;
        EXPECT_EQ(m.m_nFunctionChoice, CMarkerSetupModel::ChoiceOfKind(r.function)) << r.type;
    }
}

TEST(MarkerSetupModel, ColoursChangeOnlyWhenChosen)
{
    CMarkerMap target;
    target.SetAt(3, NamedList("Odd colour", MakeColor(1, 2, 3), 0));
    CMarkerSetupModel m(&target, 0, 3);
    m.LoadMarker();
    EXPECT_EQ(m.m_nColorIndex, 0); // shown as the first standard colour
    EXPECT_EQ(m.m_color, MakeColor(1, 2, 3));
    m.OnChangeName("Odd colour 2");
    // The stored colour comes from m_color, not from the index. Otherwise a rename would replace a
    // colour outside the standard set with the first standard one.
    EXPECT_EQ(m.m_working.GetList(3)->GetSettings().GetColor(), MakeColor(1, 2, 3));
    m.OnColor(12);
    EXPECT_EQ(m.m_working.GetList(3)->GetSettings().GetColor(), MakeColor(255, 0, 0));
    EXPECT_EQ(m.m_nColorIndex, 12);
}

TEST(MarkerSetupModel, ReadOnlyStoresNothingAndMappingsRoundTrip)
{
    CMarkerMap target;
    CMarkerSetupModel m(&target, 1, 3);
    m.LoadMarker();
    m.OnChangeName("x");
    m.OnFunction(0);
    m.OnReset();
    EXPECT_FALSE(m.Apply());
    // The handlers return early enough that not even an empty list is made in the working map.
    EXPECT_EQ(m.m_working.GetCount(), 0u);
    for (int choice = 0; choice < CMarkerSetupModel::kFunctionCount; ++choice)
        EXPECT_EQ(CMarkerSetupModel::ChoiceOfKind(CMarkerSetupModel::KindOfChoice(choice)), choice);
    // Kind 6 shares the "No function" choice, so not every kind survives a trip through its
    // choice. An unknown kind gives -1, which is no choice at all.
    EXPECT_EQ(CMarkerSetupModel::ChoiceOfKind(6), 1);
    EXPECT_EQ(CMarkerSetupModel::ChoiceOfKind(99), -1);
}

} // namespace
