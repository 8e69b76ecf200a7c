/*
 * Tests a map that keeps marker lists under numeric ids, and a calculator that does range
 * arithmetic within fixed bounds. Default lists come from a set saved in the application profile,
 * or from a built-in set when that entry is empty or unreadable. Loading and storing a map both
 * add list types it lacks, so a count afterwards can be higher than the bytes suggest. Combine and
 * BuildCorrections pick lists by the function number in their settings and write into a list the
 * caller supplies. The saved set outlives a test, so the fixture empties it before and after each
 * one.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "project/marker_calculate.h"
#include "project/marker_map.h"
#include "app/main_app.h"
#include "project_test_helpers.h"

using projecttest::TestAttachedFileList;

namespace {

// Leaves out attached files, so the expected strings in these tests show bounds and names alone.
std::string DescribeMap(const CMarkerList& list)
{
    std::ostringstream out;
    bool first = true;
    for (const auto& r : list) {
        out << (first ? "" : "|") << r.start << ".." << r.end;
        if (!r.GetName().empty())
            out << " " << r.GetName();
        first = false;
    }
    return out.str();
}

class MarkerMapTest : public ::testing::Test {
protected:
    // An empty entry counts as no saved set, so a test starts from the built-in lists whatever ran
    // before it.
    void SetUp() override { WriteInit({}); }
    // Without this, a set stored by SaveDefaults would still be in the profile for tests outside
    // this fixture.
    void TearDown() override { WriteInit({}); }
    // Writes the profile entry that LoadDefaults reads, which lets a test plant damaged bytes
    // there.
    static void WriteInit(const std::vector<std::uint8_t>& bytes)
    {
        GetMainApp().WriteProfileBinary("Marker", "Init", bytes.data(),
                                        static_cast<std::uint32_t>(bytes.size()), false, true);
    }
    TestAttachedFileList files;
};

TEST_F(MarkerMapTest, BuiltInDefaultSet)
{
    CMarkerMap map;
    map.LoadDefaults();
    EXPECT_EQ(map.GetCount(), 16u);
    // The table checks 11 of the 16 lists. Id 8 is called "No function 2" here but "Marker 6" when
    // an older map is upgraded, so the names in the two tests must not be aligned with each other.
    const struct {
        MarkerID id;
        const char* name;
        std::uint32_t color;
        std::int32_t function;
        bool inUse;
        std::int32_t separate;
    } expected[] = {
        {0, "Pause", MakeColor(0, 0, 255), 1, false, 0},
        {2, "Underange", MakeColor(0, 255, 0), 1, false, 0},
        {3, "Exclude", MakeColor(255, 0, 0), 0, true, 0},
        {4, "Specific 1", MakeColor(0, 255, 0), 2, true, 0},
        {6, "Specific 3", MakeColor(255, 0, 255), 2, true, 0},
        {8, "No function 2", MakeColor(255, 255, 0), 1, true, 0},
        {10, "Background", MakeColor(0, 128, 0), 5, true, 0},
        {12, "Marker 10", 0, 1, false, 0},
        {13, "Sound", MakeColor(128, 0, 128), 1, true, 1},
        {14, "Time Block", 0, 6, true, 1},
        {50, "Unmarked", 0, 1, true, 0},
    };
    for (const auto& e : expected) {
        const CMarkerList* list = map.GetList(e.id);
        ASSERT_NE(list, nullptr) << e.id;
        EXPECT_EQ(list->GetSettings().GetName(), e.name);
        EXPECT_EQ(list->GetSettings().GetColor(), e.color) << e.name;
        EXPECT_EQ(list->GetSettings().GetFunction(), e.function) << e.name;
        EXPECT_EQ(list->IsInUse(), e.inUse) << e.name;
        EXPECT_EQ(list->GetSeparateTouching(), e.separate) << e.name;
    }
}

TEST_F(MarkerMapTest, SavedDefaultSetIsUsed)
{
    CMarkerMap map;
    map.LoadDefaults();
    // Changing one list and removing another makes the saved set differ from the built-in one in
    // content as well as in number.
    map.GetList(5)->GetSettings().SetAll("Traffic", MakeColor(1, 2, 3), 8, 2.5, 0);
    map.RemoveKey(50);
    ASSERT_TRUE(map.SaveDefaults());

    CMarkerMap loaded;
    loaded.LoadDefaults();
    // 16 built-in lists less the removed one. The saved set replaces the built-in set, and loading
    // does not put id 50 back.
    EXPECT_EQ(loaded.GetCount(), 15u);
    EXPECT_EQ(loaded.GetList(5)->GetSettings().GetName(), "Traffic");
    EXPECT_EQ(loaded.GetList(5)->GetSettings().GetAdjustment(), 2.5);
    EXPECT_EQ(loaded.GetList(50), nullptr);
}

// A damaged saved set must not stop new measurements: the built-in set is used instead.
TEST_F(MarkerMapTest, UnreadableSavedSetFallsBackToBuiltIn)
{
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {0x01},
        {0x02, 0x00, 0x03, 0x00, 0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
    };
    for (const auto& bytes : damaged) {
        WriteInit(bytes);
        CMarkerMap map;
        // LoadDefaults has to deal with the failed read itself. The count of 16 afterwards shows
        // that nothing read before the failure is left beside the built-in lists.
        ASSERT_NO_THROW(map.LoadDefaults());
        EXPECT_EQ(map.GetCount(), 16u);
        EXPECT_EQ(map.GetList(4)->GetSettings().GetName(), "Specific 1");
    }
}

TEST_F(MarkerMapTest, RoundTripKeepsListsSettingsAndFlags)
{
    CMarkerMap map;
    map.LoadDefaults();
    map.GetList(3)->Insert(CRange(5, 9, "x"));
    map.GetList(10)->GetSettings().SetAll("Bg", 7, 10, 0.0, 1);
    CMarkerMap loaded;
    projecttest::Load(loaded, projecttest::Store(map));
    ASSERT_EQ(loaded.GetCount(), map.GetCount());
    for (const auto& [id, list] : map.GetLists()) {
        ASSERT_NE(loaded.GetList(id), nullptr);
        EXPECT_TRUE(*loaded.GetList(id) == *list) << id;
        // Equal settings can still have different in-use marks, so the mark is compared
        // separately.
        EXPECT_EQ(loaded.GetList(id)->IsInUse(), list->IsInUse()) << id;
    }
    EXPECT_EQ(loaded.GetList(10)->GetSettings().GetOption(), 1);
}

TEST_F(MarkerMapTest, OlderMapsGainTheCurrentTypes)
{
    // An archive with the ids 0 to 7 only (storing a map upgrades it, so the bytes are built here).
    using namespace projecttest;
    // A stored map is a 16-bit number of lists, followed by an id and an object for each list.
    std::string bytes = U16(8);
    bool first = true;
    for (MarkerID id = 0; id < 8; ++id) {
        CMarkerList list;
        list.GetSettings().SetName("T" + std::to_string(id));
        std::string object = StoreObject(&list);
        // The part cut off is the class record: three 16-bit fields and the 11 characters of the
        // name, 17 bytes in all. The tag 0x8001 replaces it, with the high bit marking a class
        // reference and 1 as the class index.
        if (!first) // the class record is written once; later lists are new objects of class index 1
            object = U16(0x8001) + object.substr(2 + 2 + 2 + std::string("CMarkerList").size());
        bytes += U16(id) + object;
        first = false;
    }
    CMarkerMap upgraded;
    Load(upgraded, bytes);
    // Ids 0 to 7 come from the bytes and 8 to 14 from the upgrade, which makes 15. The upgrade
    // does not add id 50.
    EXPECT_EQ(upgraded.GetCount(), 15u);
    EXPECT_EQ(upgraded.GetList(7)->GetSettings().GetName(), "T7");
    const char* markers[] = {"Marker 6", "Marker 7", "Marker 8", "Marker 9", "Marker 10"};
    for (MarkerID id = 8; id <= 12; ++id) {
        EXPECT_EQ(upgraded.GetList(id)->GetSettings().GetName(), markers[id - 8]);
        EXPECT_TRUE(upgraded.GetList(id)->IsInUse());
    }
    EXPECT_EQ(upgraded.GetList(9)->GetSettings().GetColor(), MakeColor(128, 0, 0));
    EXPECT_EQ(upgraded.GetList(13)->GetSettings().GetName(), "Sound");
    // The upgrade creates this list with touching ranges joined, while the built-in set keeps them
    // separate for the same id.
    EXPECT_EQ(upgraded.GetList(13)->GetSeparateTouching(), 0);
    EXPECT_EQ(upgraded.GetList(14)->GetSettings().GetName(), "Time Block");
    EXPECT_EQ(upgraded.GetList(14)->GetSettings().GetFunction(), 6);
    EXPECT_EQ(upgraded.GetList(14)->GetSeparateTouching(), 1);
}

TEST_F(MarkerMapTest, AMapIsWrittenAsItIsThenUpgraded)
{
    using namespace projecttest;
    CMarkerMap empty;
    // Store writes the map first and upgrades it afterwards. The bytes therefore hold the old
    // state, while the map in memory gains ids 8 to 14.
    const std::string bytes = Store(empty);
    EXPECT_EQ(bytes, U16(0)) << "an empty map is written with no lists";
    EXPECT_EQ(empty.GetCount(), 7u) << "and has the current types afterwards";
    CMarkerMap loaded;
    Load(loaded, bytes);
    EXPECT_EQ(loaded.GetCount(), 7u);
    // Both maps started from nothing, one upgraded by storing and the other by loading, and both
    // ways must give the same lists.
    for (const auto& [id, list] : empty.GetLists()) {
        ASSERT_NE(loaded.GetList(id), nullptr) << id;
        EXPECT_TRUE(*loaded.GetList(id) == *list) << id;
    }
}

TEST_F(MarkerMapTest, OldTimeBlockListMovesFrom13To14)
{
    using namespace projecttest;
    // Function 6 is the one the Time Block list has. Here such a list is stored under id 13, which
    // now belongs to Sound.
    CMarkerList blocks(1);
    blocks.GetSettings().SetAll("Blocks", 0, 6, 0.0, 0);
    blocks.Insert(CRange(0, 99, "b"));
    CMarkerList marker8;
    const std::string first = StoreObject(&blocks);
    std::string second = StoreObject(&marker8);
    // Class index 1 is still right, because the list's class is the first record in the stream and
    // the range's class gets a later index.
    second = U16(0x8001) + second.substr(2 + 2 + 2 + std::string("CMarkerList").size());
    // The range class record sits inside the first list; the second list's object tag follows it.
    CMarkerMap map;
    Load(map, U16(2) + U16(13) + first + U16(8) + second);
    ASSERT_NE(map.GetList(14), nullptr);
    EXPECT_EQ(map.GetList(14)->GetSettings().GetName(), "Blocks");
    EXPECT_EQ(DescribeMap(*map.GetList(14)), "0..99 b");
    // Once the old list has moved to 14, id 13 is filled with a new, empty Sound list.
    EXPECT_EQ(map.GetList(13)->GetSettings().GetName(), "Sound");
    EXPECT_TRUE(map.GetList(13)->IsEmpty());
}

// A damaged map that lacks lists the upgrade adds keeps every list it read (whose ranges a later record
// may name), and a type stored twice is refused rather than one of its lists dropped.
TEST_F(MarkerMapTest, TheUpgradeKeepsTheListsReadAndATypeStoredTwiceIsRefused)
{
    using namespace projecttest;
    CMarkerList marker7;
    marker7.GetSettings().SetName("Trucks");
    marker7.Insert(CRange(10, 20, "truck"));
    CMarkerList blocks(1);
    blocks.GetSettings().SetAll("Blocks", 0, 6, 0.0, 0);
    const std::string first = StoreObject(&marker7);
    std::string second = StoreObject(&blocks);
    second = U16(0x8001) + second.substr(2 + 2 + 2 + std::string("CMarkerList").size());

    CMarkerMap map;
    Load(map, U16(2) + U16(9) + first + U16(14) + second);
    // Ids 9 and 14 come from the bytes, and the upgrade adds 8, 10, 11, 12 and 13, which makes 7.
    EXPECT_EQ(map.GetCount(), 7u);
    EXPECT_EQ(map.GetList(9)->GetSettings().GetName(), "Trucks");
    EXPECT_EQ(DescribeMap(*map.GetList(9)), "10..20 truck");
    EXPECT_EQ(map.GetList(14)->GetSettings().GetName(), "Blocks");
    // The numbers in the names run two behind the ids, so id 8 is "Marker 6" and id 12 is "Marker
    // 10".
    for (MarkerID id : {8, 10, 11, 12})
        EXPECT_EQ(map.GetList(id)->GetSettings().GetName(), "Marker " + std::to_string(id - 2));
    EXPECT_EQ(map.GetList(13)->GetSettings().GetName(), "Sound");

    CMarkerMap twice;
    // Both records carry id 9, and a map has one place per id.
    EXPECT_THROW(Load(twice, U16(2) + U16(9) + first + U16(9) + second), platform::ArchiveException);
}

TEST_F(MarkerMapTest, ImpossibleMapsRaise)
{
    using namespace projecttest;
    CMarkerMap map;
    // In turn: a 32-bit count far beyond the data, an id followed by a null object instead of a
    // list, and data that ends after the first of two ids.
    EXPECT_THROW(Load(map, U16(0xFFFF) + U32(0x10000000)), platform::ArchiveException);
    EXPECT_THROW(Load(map, U16(1) + U16(3) + U16(0)), platform::ArchiveException);
    EXPECT_THROW(Load(map, U16(2) + U16(3)), platform::ArchiveException);
}

TEST_F(MarkerMapTest, Complement)
{
    const struct {
        std::vector<std::pair<int, int>> ranges;
        const char* result;
    } cases[] = {
        {{{10, 19}, {50, 59}}, "0..9|20..49|60..99"},
        {{}, "0..99"},
        {{{0, 99}}, ""},
        {{{0, 10}, {95, 120}}, "11..94"},
    };
    for (const auto& c : cases) {
        CMarkerList result;
        for (auto [s, e] : c.ranges)
            result.Insert(CRange(s, e));
        // Complement replaces the contents of result with the gaps in 0..99. 95..120 runs past the
        // upper bound, so no gap follows it and 11..94 is the only one. An empty list gives the
        // whole span, and a full one gives nothing.
        CMarkerCalculate(0, 99, result).Complement();
        EXPECT_EQ(DescribeMap(result), c.result);
    }
}

TEST_F(MarkerMapTest, IntersectAndAdd)
{
    CMarkerList result, other;
    result.Insert(CRange(0, 20, "a"));
    result.Insert(CRange(40, 60, "b"));
    other.Insert(CRange(10, 45, "x"));
    other.Insert(CRange(55, 70, "y"));
    CMarkerCalculate calc(0, 99, result);
    // Each overlap becomes a range of its own, named after both sides with the result's name
    // first. 10..45 meets a in 10..20 and b in 40..45, and 55..70 meets b in 55..60.
    calc.Intersect(other);
    EXPECT_EQ(DescribeMap(result), "10..20 a x|40..45 b x|55..60 b y");
    calc.Add(result); // adding the result to itself changes nothing
    EXPECT_EQ(DescribeMap(result), "10..20 a x|40..45 b x|55..60 b y");
    CMarkerList more;
    more.Insert(CRange(21, 30, "z"));
    // 21 touches the end of 10..20 and result joins touching ranges, so that range grows to 30 and
    // takes on the name z.
    calc.Add(more);
    EXPECT_EQ(DescribeMap(result), "10..30 a x z|40..45 b x|55..60 b y");
}

TEST_F(MarkerMapTest, CombineExcludedRanges)
{
    CMarkerMap map;
    map.LoadDefaults();
    map.GetList(3)->Insert(CRange(20, 30, "excl"));
    map.GetList(4)->Insert(CRange(60, 70, "special"));

    CMarkerList separate(1);
    // The first argument is the function to collect. Id 3 has function 0, while id 4 has 2 and the
    // unmarked list still has 1, so neither of those contributes.
    map.Combine(0, separate, 0, 99, 0.0);
    EXPECT_EQ(DescribeMap(separate), "20..30 excl");

    // With function 0, id 50 adds the stretches that no marker covers. 60..70 is missing from them
    // because id 4 marks it, even though the function of id 4 is not being collected.
    map.GetList(50)->GetSettings().SetAll("Unmarked", 0, 0, 0.0, 0);
    CMarkerList apart(1);
    map.Combine(0, apart, 0, 99, 0.0);
    EXPECT_EQ(DescribeMap(apart), "0..19|20..30 excl|31..59|71..99");
    CMarkerList joined(0);
    // The same pieces go into a joining list: 0..19, 20..30 and 31..59 touch and become 0..59,
    // while 60..70 remains a real gap.
    map.Combine(0, joined, 0, 99, 0.0);
    EXPECT_EQ(DescribeMap(joined), "0..59 excl|71..99");
    // Emptying id 4 makes 60..70 unmarked too, so the touching pieces now cover the whole span.
    map.GetList(4)->DeleteAll();
    CMarkerList whole(0);
    map.Combine(0, whole, 0, 99, 0.0);
    EXPECT_EQ(DescribeMap(whole), "0..99 excl");
    map.GetList(4)->Insert(CRange(60, 70, "special"));

    // Without an unmarked list the call still works; missing ids are skipped.
    map.RemoveKey(50);
    map.RemoveKey(7);
    CMarkerList plain;
    map.Combine(2, plain, 0, 99, 0.0);
    EXPECT_EQ(DescribeMap(plain), "60..70 special");
}

// Ranges beyond everything combined so far are appended at once; the result is the one that inserting
// every range in turn gives, names and touching ranges included, also with damaged (inverted) ranges.
TEST_F(MarkerMapTest, CombineAppendsAsInsertingInTurnDoes)
{
    for (std::int32_t separate : {0, 1}) {
        CMarkerMap map;
        map.LoadDefaults();
        for (MarkerID id : {3, 5, 6})
            map.GetList(id)->GetSettings().SetAll("x", 0, 0, 0.0, 0);
        std::vector<CRange> order;
        // AddTail puts the range at the end as given, which lets a list hold inverted or unsorted
        // ranges. The same sequence is kept in order, and ids are used in rising order, 3, 5 and
        // 6, so that replaying it matches the way Combine goes through the lists.
        auto add = [&](MarkerID id, CRange r) {
            map.GetList(id)->AddTail(r);
            order.push_back(r);
        };
        // Every third range is ten wide and touches the next one, as 0..9 and 10..14 do, so the
        // two values of separate lead to different results.
        for (std::int32_t i = 0; i < 300; ++i)
            add(3, CRange(i * 10, i * 10 + 4 + (i % 3 == 0 ? 5 : 0), "a" + std::to_string(i)));
        add(3, CRange(5000, 4990, "inverted"));
        add(5, CRange(4995, 4996, "f"));
        add(5, CRange(3200, 3205, "b"));
        // 2995 touches the last numbered range, 2990..2994, but the range comes after one at 3200.
        // Like 100..3300 below, it reaches back behind ranges already combined and cannot just be
        // appended.
        add(5, CRange(2995, 3001, "c"));
        add(6, CRange(3210, 3215, "d"));
        add(6, CRange(100, 3300, "e"));
        CMarkerList reference(separate);
        for (const CRange& r : order)
            reference.Insert(r);
        CMarkerList result(separate);
        // The bounds are wide enough to clip nothing, since the reference list is not clipped
        // either.
        map.Combine(0, result, 0, 99999, 0.0);
        EXPECT_EQ(DescribeMap(result), DescribeMap(reference)) << separate;
    }
}

TEST_F(MarkerMapTest, SyncAdjustments)
{
    CMarkerMap map;
    map.LoadDefaults();
    map.GetList(4)->GetSettings().Set("R1", 8, 2.5);
    map.GetList(4)->Insert(CRange(0, 1));
    map.GetList(5)->GetSettings().Set("R2", 8, 1.0);
    map.GetList(5)->Insert(CRange(5, 6));
    map.GetList(6)->GetSettings().Set("R3", 8, 1.0); // empty: left alone
    map.GetList(7)->GetSettings().Set("R4", 9, 1.0);
    map.GetList(7)->Insert(CRange(8, 9));
    // List 4 is the source. List 5 has the same function, 8, and holds a range, so it takes over
    // 2.5 but keeps its name. List 7 has function 9 and keeps its 1.0.
    map.SyncAdjustments(4);
    EXPECT_EQ(map.GetList(5)->GetSettings().GetAdjustment(), 2.5);
    EXPECT_EQ(map.GetList(5)->GetSettings().GetName(), "R2");
    EXPECT_EQ(map.GetList(6)->GetSettings().GetAdjustment(), 1.0);
    EXPECT_EQ(map.GetList(7)->GetSettings().GetAdjustment(), 1.0);
}

// The marker list dialog's name for it: the lists of one result-correction kind share one adjustment.
TEST_F(MarkerMapTest, ShareResultCorrection)
{
    CMarkerMap map;
    map.LoadDefaults();
    map.GetList(4)->GetSettings().Set("R1", 9, 4.0);
    map.GetList(4)->Insert(CRange(0, 1));
    map.GetList(5)->GetSettings().Set("R2", 9, 1.0);
    map.GetList(5)->Insert(CRange(5, 6));
    // The same sharing works for function 9, where list 5 gives up its 1.0 for the 4.0 of list 4.
    map.ShareResultCorrection(4);
    EXPECT_EQ(map.GetList(5)->GetSettings().GetAdjustment(), 4.0);
}

TEST_F(MarkerMapTest, BuildCorrections)
{
    CMarkerMap map;
    map.LoadDefaults();
    map.GetList(4)->GetSettings().Set("C1", 3, 2.0);
    map.GetList(4)->Insert(CRange(10, 30));
    map.GetList(5)->GetSettings().Set("C2", 7, 1.0);
    map.GetList(5)->Insert(CRange(20, 40));
    map.GetList(6)->GetSettings().Set("C3", 2, 5.0); // not a manual correction
    map.GetList(6)->Insert(CRange(0, 99));

    // The result keeps touching ranges apart, because neighbours such as 10..19 and 20..30 stand
    // for different amounts.
    CMarkerList result(1);
    // Functions 3 and 7 count as manual corrections. Where their ranges overlap the adjustments
    // add up, 2.0 + 1.0 = 3.0 on 20..30, and the sum is written into the range's name with one
    // decimal.
    map.BuildCorrections(result, 0, 99);
    EXPECT_EQ(DescribeMap(result), "10..19 2.0|20..30 3.0|31..40 1.0");

    // Unmarked stretches of a manual-correction type carry that type's adjustment.
    map.GetList(6)->DeleteAll();
    map.GetList(50)->GetSettings().Set("Unmarked", 3, 0.5);
    CMarkerList withUnmarked(1);
    // Within 0..49 the markers cover 10..40, so 0..9 and 41..49 are unmarked and get 0.5.
    map.BuildCorrections(withUnmarked, 0, 49);
    EXPECT_EQ(DescribeMap(withUnmarked), "0..9 0.5|10..19 2.0|20..30 3.0|31..40 1.0|41..49 0.5");
}

TEST_F(MarkerMapTest, CopiesOfMaps)
{
    CMarkerMap map;
    map.LoadDefaults();
    map.GetList(3)->Insert(CRange(50, 150, "x"));
    // The copy is cut to the window and counted from its start: 50..150 becomes 100..150 and then
    // 0..50.
    CMarkerMap cut(map, 100, 200, true);
    EXPECT_EQ(DescribeMap(*cut.GetList(3)), "0..50 x");
    CMarkerMap whole;
    whole = map;
    EXPECT_EQ(DescribeMap(*whole.GetList(3)), "50..150 x");
    EXPECT_EQ(whole.GetCount(), map.GetCount());
    // With false as the last argument the ranges are clipped but keep their original indexes.
    whole.RestrictAll(60, 70, false);
    EXPECT_EQ(DescribeMap(*whole.GetList(3)), "60..70 x");
}

} // namespace
