/*
 * Tests a marker list that holds index ranges, which can carry a name and an attached file,
 * together with the ranges and the list's settings. The tests insert, cut, copy or load ranges and
 * then often compare the list with one line of text from Describe, so that an expected string
 * shows order, bounds, names and files together. The fixture's file list counts references, which
 * shows whether ranges take and release their files. Archive tests assemble their bytes field by
 * field, because versions and field order decide how the rest of a stream is read.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "project/marker_list.h"
#include "project_test_helpers.h"

using projecttest::TestAttachedFileList;

namespace {

// "start..end name" per range, joined by "|".
std::string Describe(const CMarkerList& list)
{
    std::ostringstream out;
    bool first = true;
    for (const auto& r : list) {
        out << (first ? "" : "|") << r.start << ".." << r.end;
        // A name that itself begins with a space shows up as two spaces. Merging an unnamed 10..20
        // with a range named N gives such a name, which is why one expected string has a double
        // gap before N.
        if (!r.GetName().empty())
            out << " " << r.GetName();
        if (r.HasAttachedFile())
            out << " [" << r.GetAttachedFilePath() << "@" << r.GetSoundOffset() << "]";
        first = false;
    }
    return out.str();
}

// The name stays empty and the type argument is 1, which makes HasSoundFile true. The bare file
// name comes back from GetAttachedFilePath, the full path from GetAttachedFileText.
CRange Sound(std::int32_t s, std::int32_t e, const std::string& file, std::int32_t offset = 0)
{
    return CRange(s, e, "", file, offset, 1, "C:\\data\\" + file);
}

class MarkerListTest : public ::testing::Test {
protected:
    // Built before a test's body runs and destroyed after it, so it outlives the ranges made there
    // and can still be asked for counts once they are gone.
    TestAttachedFileList files;
};

// The settings of a new list have function 1 and are not in use. The first Insert marks the list
// as in use without a settings setter being called.
TEST_F(MarkerListTest, NewListAndFirstInsertion)
{
    CMarkerList list;
    EXPECT_EQ(list.GetSettings().GetFunction(), 1);
    EXPECT_FALSE(list.IsInUse());
    list.Insert(CRange(5, 9, "A"));
    EXPECT_EQ(Describe(list), "5..9 A");
    EXPECT_TRUE(list.IsInUse());
}

// Insert joins overlapping ranges into one that runs from the lowest start to the highest end.
// Names are strung together with spaces, those already in the list before the inserted one. An
// empty name adds nothing, and X joined with X stays X.
TEST_F(MarkerListTest, MergeRules)
{
    const struct {
        // 0 joins ranges that merely touch, as 5..9 and 10..20 do. 1 keeps those apart but still
        // joins ranges that share an index, as 5..10 and 10..20 do.
        std::int32_t separate;
        std::vector<CRange> inserts;
        const char* result;
    } cases[] = {
        {0, {CRange(10, 20, "B"), CRange(5, 9, "A")}, "5..20 B A"},
        {1, {CRange(10, 20, "B"), CRange(5, 9, "A")}, "5..9 A|10..20 B"},
        {1, {CRange(10, 20, "B"), CRange(5, 10, "A")}, "5..20 B A"},
        {0, {CRange(10, 20, "X"), CRange(10, 20, "X")}, "10..20 X"},
        {0, {CRange(10, 20, "X"), CRange(10, 20, "Y")}, "10..20 X Y"},
        {0, {CRange(10, 20, "X"), CRange(12, 14)}, "10..20 X"},
        {0, {CRange(10, 20), CRange(12, 14, "N")}, "10..20  N"},
        {0, {CRange(30, 40, "C"), CRange(10, 20, "A"), CRange(50, 60, "D")}, "10..20 A|30..40 C|50..60 D"},
        // One insertion bridging three ranges absorbs them; the latest absorbed name comes first.
        {0,
         {CRange(0, 5, "a"), CRange(10, 15, "b"), CRange(20, 25, "c"), CRange(3, 22, "n")},
         "0..25 c b a n"},
    };
    for (const auto& c : cases) {
        CMarkerList list(c.separate);
        // The order of insertion decides the joined name: B inserted before A gives "B A" although
        // A lies lower.
        for (const auto& r : c.inserts)
            list.Insert(r);
        EXPECT_EQ(Describe(list), c.result);
    }
}

TEST_F(MarkerListTest, RangesAppendedAtTheEndMergeWithTheLastOnly)
{
    // Ranges near the end of the list: clear of it, touching it, overlapping the last range, inside it,
    // reaching back over the last two, and with attached files that stay apart.
    const struct {
        std::int32_t separate;
        std::vector<CRange> inserts;
        const char* result;
    } cases[] = {
        {0, {CRange(0, 0), CRange(1, 1), CRange(2, 2), CRange(5, 5), CRange(7, 7)}, "0..2|5..5|7..7"},
        {1, {CRange(0, 0), CRange(1, 1), CRange(2, 2), CRange(3, 4)}, "0..0|1..1|2..2|3..4"},
        {0, {CRange(0, 4, "a"), CRange(10, 14, "b"), CRange(12, 20, "c"), CRange(13, 13)}, "0..4 a|10..20 b c"},
        {0, {CRange(0, 4, "a"), CRange(10, 14, "b"), CRange(10, 11, "c")}, "0..4 a|10..14 b c"},
        {0, {CRange(0, 4, "a"), CRange(8, 9, "b"), CRange(20, 30, "c"), CRange(9, 25, "n")}, "0..4 a|8..30 c b n"},
        {0, {CRange(0, 4, "a"), CRange(6, 9, "b"), CRange(11, 12, "c"), CRange(5, 5, "n")}, "0..9 b a n|11..12 c"},
        {0, {Sound(0, 4, "x.wav"), Sound(5, 9, "y.wav"), Sound(7, 12, "z.wav")},
         "0..4 [x.wav@0]|5..6 [y.wav@0]|7..12 [z.wav@0]"},
    };
    // Two rows are worth tracing. 5..5 touches both 0..4 and 6..9, since 4 + 1 = 5 and 5 + 1 = 6,
    // so the three become 0..9. In the row with sound files, 5..9 is cut to 5..6 because the file
    // range that starts at 7 keeps its start.
    for (const auto& c : cases) {
        CMarkerList list(c.separate);
        for (const auto& r : c.inserts)
            list.Insert(r);
        EXPECT_EQ(Describe(list), c.result);
    }
    // A long run appended one record at a time.
    CMarkerList list;
    // Leaving out one index in seven splits the run into pieces of six. 200000 = 7 * 28571 + 3, so
    // there are 28571 whole pieces and a last one of three indexes, 199997 to 199999.
    for (std::int32_t k = 0; k < 200000; ++k)
        if (k % 7 != 6)
            list.Insert(CRange(k, k));
    EXPECT_EQ(list.GetRanges().size(), 28572u);
    EXPECT_EQ(list.GetRanges().back().start, 199997);
    EXPECT_EQ(list.GetRanges().back().end, 199999);
}

// Two overlapping ranges that both have files are not joined, as one range holds one file. The
// range that starts later keeps its start and runs to the higher end, and the earlier one stops
// just before it.
TEST_F(MarkerListTest, AttachedFilesStayApart)
{
    CMarkerList list;
    list.Insert(Sound(20, 40, "old.wav"));
    list.Insert(Sound(10, 30, "new.wav"));
    EXPECT_EQ(Describe(list), "10..19 [new.wav@0]|20..40 [old.wav@0]");

    // With equal starts no earlier piece can remain, so the new file replaces the old one while
    // the range keeps the higher end, 40.
    CMarkerList same;
    same.Insert(Sound(20, 40, "old.wav"));
    same.Insert(Sound(20, 30, "new.wav"));
    EXPECT_EQ(Describe(same), "20..40 [new.wav@0]");

    CMarkerList later;
    later.Insert(Sound(20, 40, "old.wav"));
    // The new range is inserted as 30..35 but takes over the rest of the old one as well, up to
    // 40.
    later.Insert(Sound(30, 35, "new.wav"));
    EXPECT_EQ(Describe(later), "20..29 [old.wav@0]|30..40 [new.wav@0]");

    // A range with a file absorbs one without.
    CMarkerList mixed;
    mixed.Insert(CRange(0, 50, "plain"));
    mixed.Insert(Sound(10, 20, "rec.wav"));
    EXPECT_EQ(Describe(mixed), "0..50 plain [rec.wav@0]");
}

// The reference count must equal the number of ranges alive in both lists after a merge and a
// copy, so neither operation may leak a reference or drop one.
TEST_F(MarkerListTest, ReferencesFollowTheRanges)
{
    {
        CMarkerList list;
        list.Insert(Sound(0, 10, "a.wav"));
        list.Insert(Sound(20, 30, "b.wav"));
        list.Insert(CRange(5, 25, "bridge"));
        // Bounds of -1 and -1 stand for the whole list.
        auto copy = CMarkerList::CopyRange(list, -1, -1, false);
        EXPECT_EQ(files.TotalReferences(), static_cast<std::int32_t>(list.GetCount() + copy->GetCount()));
    }
    // Both lists ended with the block above, the copy through its owning pointer, so no reference
    // may be left.
    EXPECT_EQ(files.TotalReferences(), 0);
}

TEST_F(MarkerListTest, RangeCopiesAndSoundOffsets)
{
    CRange a = Sound(0, 10, "a.wav", 100);
    const std::int32_t id = a.GetAttachedFileId();
    EXPECT_EQ(files.References(id), 1);
    {
        CRange b(a);
        EXPECT_EQ(b.GetAttachedFileId(), id);
        EXPECT_EQ(files.References(id), 2);
        CRange c;
        c = b;
        EXPECT_EQ(files.References(id), 3);
        // The offset belongs to the shared file entry, so changing it moves c to a different
        // entry. That is why a still reads 100 and the count of the old entry falls from 3 to 2.
        c.SetSoundOffset(250);
        EXPECT_NE(c.GetAttachedFileId(), id);
        EXPECT_EQ(c.GetSoundOffset(), 250);
        EXPECT_EQ(a.GetSoundOffset(), 100);
        EXPECT_EQ(files.References(id), 2);
    }
    EXPECT_EQ(files.References(id), 1);
    EXPECT_TRUE(a.HasSoundFile());
    EXPECT_EQ(a.GetAttachedFileText(), "C:\\data\\a.wav");
    // Type 0 still counts as an attached file, just not as a sound file.
    EXPECT_TRUE(CRange(0, 1, "", "notes.txt", 0, 0, "").HasAttachedFile());
    EXPECT_FALSE(CRange(0, 1, "", "notes.txt", 0, 0, "").HasSoundFile());
    // Ranges without a file share one entry with an empty path.
    CRange p(1, 2), q(3, 4);
    EXPECT_EQ(p.GetAttachedFileId(), q.GetAttachedFileId());
    EXPECT_FALSE(p.HasAttachedFile());
}

TEST_F(MarkerListTest, Remove)
{
    CMarkerList list;
    list.Insert(Sound(10, 20, "a.wav", 7));
    // Cutting the middle out of 10..20 leaves two pieces that both keep offset 7. Remove does not
    // move the tail's offset on, unlike the pieces that InsertAligned makes.
    list.Remove(CRange(15, 17));
    EXPECT_EQ(Describe(list), "10..14 [a.wav@7]|18..20 [a.wav@7]");
    list.Remove(CRange(0, 5));
    EXPECT_EQ(Describe(list), "10..14 [a.wav@7]|18..20 [a.wav@7]");
    // 8..15 covers 10..14 completely, so that piece disappears, and the cut ends before 18.
    list.Remove(CRange(8, 15));
    EXPECT_EQ(Describe(list), "18..20 [a.wav@7]");
    list.Remove(CRange(19, 30));
    EXPECT_EQ(Describe(list), "18..18 [a.wav@7]");
    list.Remove(CRange(0, 100));
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(MarkerListTest, CopyRangeAndRestrict)
{
    CMarkerList list(1);
    list.GetSettings().SetAll("Exclude", 255, 0, 1.5, 0);
    list.Insert(CRange(10, 20, "a"));
    list.Insert(CRange(50, 400, "b"));
    // Range a ends before 100 and is left out. Range b is clipped from 50..400 to 100..200 and
    // then counted from the window's start, which gives 0..100.
    auto rebased = CMarkerList::CopyRange(list, 100, 200, true);
    EXPECT_EQ(Describe(*rebased), "0..100 b");
    // Besides the ranges, a copy takes over the settings, the handling of touching ranges and the
    // in-use mark.
    EXPECT_EQ(rebased->GetSettings(), list.GetSettings());
    EXPECT_EQ(rebased->GetSeparateTouching(), 1);
    EXPECT_TRUE(rebased->IsInUse());

    CMarkerList other;
    other.Insert(CRange(150, 300));
    EXPECT_EQ(Describe(*CMarkerList::CopyRange(other, 100, 200, true)), "50..100");
    EXPECT_EQ(Describe(*CMarkerList::CopyRange(list, 15, 60, false)), "15..20 a|50..60 b");
    // Without a window there is no start to count from, so the indexes stay as they are even
    // though the last argument is true.
    EXPECT_EQ(Describe(*CMarkerList::CopyRange(list, -1, -1, true)), "10..20 a|50..400 b");

    // Restrict changes the list in place by the same rules: 15..20 becomes 0..5, and 50..60
    // becomes 35..45.
    list.Restrict(15, 60, true);
    EXPECT_EQ(Describe(list), "0..5 a|35..45 b");
}

// FindRange returns the range whose bounds, both ends included, hold the index, or null. Index 5
// lies before the first range and 45 in the gap between 40 and 50.
TEST_F(MarkerListTest, FindRange)
{
    CMarkerList list(1);
    list.Insert(CRange(10, 20, "a"));
    // Index 20 is shared with a, so the two join into 10..30 with the name a and the file x.wav.
    // The next insertion starts at 25 and cuts that range to 10..25. With touching ranges kept
    // separate, the cut leaves 25 in both pieces.
    list.Insert(Sound(20, 30, "x.wav"));
    list.Insert(Sound(25, 40, "y.wav"));
    list.Insert(CRange(50, 60, "b"));
    ASSERT_NE(list.FindRange(10), nullptr);
    EXPECT_EQ(list.FindRange(10)->GetName(), "a");
    EXPECT_EQ(list.FindRange(45), nullptr);
    EXPECT_EQ(list.FindRange(5), nullptr);
    // With separate touching ranges and files, pieces may share a boundary: the earlier one is found.
    EXPECT_EQ(Describe(list), "10..25 a [x.wav@0]|25..40 [y.wav@0]|50..60 b");
    EXPECT_EQ(list.FindRange(25)->start, 10);
}

// Sample i starts i seconds after the first.
class SecondsClock : public CSampleTimes {
public:
    std::int64_t GetIntervalStartMilliseconds(std::int32_t index) const override
    {
        // The fixed base drops out of the results, because a sound offset grows by the difference
        // between two start times, here 1000 ms per index.
        return 1'000'000 + index * 1000;
    }
};

// Where Insert gives the overlap and the rest to the later start, InsertAligned lets the longer
// range continue after the shorter one and raises its sound offset by the time passed: (30 - 10) *
// 1000 = 20000.
TEST_F(MarkerListTest, AlignedInsertKeepsSoundPositions)
{
    SecondsClock clock;
    CMarkerList list;
    list.InsertAligned(Sound(20, 30, "old.wav"), clock);
    list.InsertAligned(Sound(10, 40, "new.wav"), clock);
    // The new range keeps its head, the old one its indexes, and the new one resumes at the old one's end
    // 20 s later into its recording.
    EXPECT_EQ(Describe(list), "10..19 [new.wav@0]|20..30 [old.wav@0]|30..40 [new.wav@20000]");

    // The insertion order is reversed here and the shape stays the same. The range lying inside
    // the other keeps its indexes, whichever was in the list first.
    CMarkerList inside;
    inside.InsertAligned(Sound(10, 40, "old.wav"), clock);
    inside.InsertAligned(Sound(20, 30, "new.wav"), clock);
    EXPECT_EQ(Describe(inside), "10..19 [old.wav@0]|20..30 [new.wav@0]|30..40 [old.wav@20000]");

    // With equal starts the longer range has no head. It begins at 20, which is (20 - 10) * 1000 =
    // 10000 ms into its recording.
    CMarkerList same;
    same.InsertAligned(Sound(10, 40, "old.wav"), clock);
    same.InsertAligned(Sound(10, 20, "new.wav"), clock);
    EXPECT_EQ(Describe(same), "10..20 [new.wav@0]|20..40 [old.wav@10000]");
}

TEST_F(MarkerListTest, ArchiveRoundTripKeepsEverything)
{
    CMarkerList list(1);
    list.GetSettings().SetAll("Impulse", 0x00FF00FF, 10, 2.5, 1);
    list.Insert(CRange(1, 5, "one"));
    list.Insert(Sound(10, 20, "s.wav"));
    const std::int32_t fileId = list.GetRanges().back().GetAttachedFileId();
    auto loaded = projecttest::LoadObject<CMarkerList>(projecttest::StoreObject(&list));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(*loaded == list);
    EXPECT_EQ(loaded->GetRanges().back().GetAttachedFileId(), fileId);
    EXPECT_EQ(loaded->GetSettings().GetOption(), 1);
    // Settings compare equal even when their in-use marks differ, so the mark needs a check of its
    // own.
    EXPECT_TRUE(loaded->IsInUse());
    // One reference comes from the original list and one from the loaded list, which found the
    // same file entry by its id.
    EXPECT_EQ(files.References(fileId), 2);
}

// The strings follow the order of reading: the list's class record, the number of ranges, the
// ranges, the settings and, in version 3 lists, the flag for touching ranges. The checks fix which
// values stand in for fields that an older form lacks.
TEST_F(MarkerListTest, OlderArchiveForms)
{
    using namespace projecttest;
    // Version 1 list holding one version 2 range and the old settings form.
    const std::string v1 = ClassRecord("CMarkerList", 1) + U16(1) + ClassRecord("CRange", 2) + U32(3) +
                           U32(7) + Text("r") + Text("Old") + U32(0x0000FF) + U16(3);
    // This form stores neither an in-use mark nor a touching flag. The list comes back in use and
    // with touching ranges joined.
    auto list = LoadObject<CMarkerList>(v1);
    EXPECT_EQ(Describe(*list), "3..7 r");
    EXPECT_EQ(list->GetSettings().GetName(), "Old");
    EXPECT_EQ(list->GetSettings().GetFunction(), 3);
    EXPECT_TRUE(list->IsInUse());
    EXPECT_EQ(list->GetSeparateTouching(), 0);

    // Version 2 list: a version 3 range with its file record, settings of version 2 (two bytes skipped).
    const std::string v2 = ClassRecord("CMarkerList", 2) + U16(1) + ClassRecord("CRange", 3) + U32(1) +
                           U32(2) + Text("n") + Text("a.wav") + U32(40) + U32(0) + Text("C:\\a.wav") +
                           U32(2) + Text("S") + U32(7) + U16(8) + F64(1.5) + U16(0xBEEF);
    // The range's file fields come in the order of the CRange constructor's arguments: file name,
    // offset 40, type 0, full path.
    list = LoadObject<CMarkerList>(v2);
    EXPECT_EQ(Describe(*list), "1..2 n [a.wav@40]");
    EXPECT_EQ(list->GetSettings().GetAdjustment(), 1.5);
    EXPECT_TRUE(list->IsInUse());

    // Version 5 settings: in-use read, 4 bytes skipped, option 0. Version 1 range: no name, no file.
    const std::string v3 = ClassRecord("CMarkerList", 3) + U16(1) + ClassRecord("CRange", 1) + U32(4) +
                           U32(9) + U32(5) + Text("T") + U32(0) + U16(6) + F64(0.0) + U32(0) +
                           U32(0xFFFFFFFF) + U32(1);
    // The last field is the touching flag, right after the four skipped bytes. Reading 1 from it
    // also shows that the right number of bytes was skipped.
    list = LoadObject<CMarkerList>(v3);
    EXPECT_EQ(Describe(*list), "4..9");
    EXPECT_FALSE(list->IsInUse());
    EXPECT_EQ(list->GetSeparateTouching(), 1);
    EXPECT_EQ(list->GetRanges().front().GetAttachedFileId(), -1);

    // A version 4 range whose file id the project does not know keeps the id without a file.
    const std::string unknownId = ClassRecord("CMarkerList", 3) + U16(1) + ClassRecord("CRange", 4) + U32(0) +
                                  U32(1) + Text("") + U32(99) + U32(6) + Text("") + U32(0) + U16(1) + F64(0) +
                                  U32(1) + U16(0) + U32(0);
    list = LoadObject<CMarkerList>(unknownId);
    EXPECT_EQ(list->GetRanges().front().GetAttachedFileId(), 99);
    EXPECT_FALSE(list->GetRanges().front().HasAttachedFile());
}

TEST_F(MarkerListTest, OtherVersionsReadAsTheFormatSays)
{
    using namespace projecttest;
    // Stops short of the touching flag, which the cases append themselves in rest.
    const std::string settings = U32(6) + Text("S") + U32(0) + U16(1) + F64(0) + U32(1) + U16(0);
    struct Case {
        std::uint16_t listSchema, rangeSchema;
        std::string rangeBody, rest, described;
        std::int32_t touching;
    };
    const Case cases[] = {
        // A later list reads as version 3, with its flag.
        {7, 4, U32(2) + U32(5) + Text("a") + U32(0xFFFFFFFF), settings + U32(1), "2..5 a", 1},
        // Ranges of other versions give start, end and, above version 1, the name.
        {3, 5, U32(3) + U32(8) + Text("b"), settings + U32(0), "3..8 b", 0},
        {3, 0x7FFF, U32(1) + U32(9) + Text("c"), settings + U32(0), "1..9 c", 0},
        {3, 0, U32(4) + U32(6), settings + U32(0), "4..6", 0},
    };
    for (const Case& c : cases) {
        const std::string bytes = ClassRecord("CMarkerList", c.listSchema) + U16(1) +
                                  ClassRecord("CRange", c.rangeSchema) + c.rangeBody + c.rest;
        auto list = LoadObject<CMarkerList>(bytes);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Describe(*list), c.described) << c.listSchema << "/" << c.rangeSchema;
        // The settings follow the range directly. A range reader that took one field too many or
        // too few would shift them, and the name S would be lost.
        EXPECT_EQ(list->GetSettings().GetName(), "S");
        EXPECT_EQ(list->GetSeparateTouching(), c.touching);
        // The stored id 0xFFFFFFFF reads as -1, the same id that a range gets when its form has no
        // file field.
        EXPECT_EQ(list->GetRanges().front().GetAttachedFileId(), -1);
    }
}

TEST_F(MarkerListTest, ImpossibleArchivesRaise)
{
    using namespace projecttest;
    // Unlike the settings string in the test above, this one ends with the touching flag.
    const std::string settings = U32(6) + Text("") + U32(0) + U16(1) + F64(0) + U32(1) + U16(0) + U32(0);
    // A 16-bit count of 0xFFFF announces a 32-bit count. The settings versions tried are 7 and 0.
    // U16(0) is the tag of a null object, and U16(4) names object 4, the first range, a second
    // time.
    const std::string cases[] = {
        // A count far beyond the bytes present.
        ClassRecord("CMarkerList", 3) + U16(0xFFFF) + U32(0x7FFFFFFF) + settings,
        // Settings versions above the current one, a list of version 0.
        ClassRecord("CMarkerList", 0) + U16(0) + settings,
        ClassRecord("CMarkerList", 3) + U16(0) + U32(7) + Text("") + U32(0) + U16(1) + F64(0) + U32(1) +
            U16(0) + U32(0),
        ClassRecord("CMarkerList", 3) + U16(0) + U32(0) + Text("") + U32(0) + U16(1) + F64(0) + U32(0),
        // A null range, a back reference where a new range belongs.
        ClassRecord("CMarkerList", 3) + U16(1) + U16(0) + settings,
        ClassRecord("CMarkerList", 3) + U16(2) + ClassRecord("CRange", 1) + U32(0) + U32(0) + U16(4) +
            settings,
        // Truncated.
        ClassRecord("CMarkerList", 3) + U16(1) + ClassRecord("CRange", 4) + U32(0),
    };
    for (const auto& bytes : cases)
        EXPECT_THROW(LoadObject<CMarkerList>(bytes), platform::ArchiveException);
}

// Object indexes: 1 the list's class, 2 the list, 3 the range's class, 4 the range.
TEST_F(MarkerListTest, ALoadedRangeCannotBeNamedAgainLaterInTheLoad)
{
    using namespace projecttest;
    const std::string settings = U32(6) + Text("") + U32(0) + U16(1) + F64(0) + U32(1) + U16(0) + U32(0);
    // The trailing U16(4) lies behind the list's own data and refers back to the range by its
    // object index.
    const std::string bytes = ClassRecord("CMarkerList", 3) + U16(1) + ClassRecord("CRange", 4) + U32(3) + U32(9) +
                              Text("kept") + U32(0xFFFFFFFF) + settings + U16(4);
    // The archive is kept open by hand, because the second read relies on the object indexes that
    // the first one set up.
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    auto list = ar.ReadOwnedObject<CMarkerList>();
    ASSERT_TRUE(list);
    EXPECT_EQ(Describe(*list), "3..9 kept");
    // The range lives in the list now, not where it was read.
    EXPECT_THROW(ar.ReadObject(ARCHIVE_CLASS(CMarkerList)), platform::ArchiveException);
}

TEST_F(MarkerListTest, ARangeOverManyTakesThemInAndKeepsTheRest)
{
    CMarkerList list;
    for (std::int32_t k = 0; k < 20000; k += 4)
        list.Insert(CRange(k, k + 1));
    // 19990 touches 19988..19989 and 19995 touches 19996..19997, so together with 19992..19993
    // they become 19988..19997.
    list.Insert(Sound(19990, 19995, "late.wav"));
    // 6 touches 4..5, so the joined range begins at 4. Indexes 2 and 3 are free, which keeps 0..1
    // out of it.
    list.Insert(CRange(6, 19989));
    EXPECT_EQ(Describe(list), "0..1|4..19997 [late.wav@0]");
    list.Insert(Sound(2, 2, "a.wav"));
    EXPECT_EQ(Describe(list), "0..2 [a.wav@0]|4..19997 [late.wav@0]");
    // Given one of its own ranges, Remove cuts by the bounds it had.
    list.Remove(list.GetRanges().front());
    EXPECT_EQ(Describe(list), "4..19997 [late.wav@0]");
    // RemoveAt hands the range to the caller. With nothing at that index the returned pointer is
    // empty.
    auto taken = list.RemoveAt(0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->GetAttachedFilePath(), "late.wav");
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.RemoveAt(0));
}

TEST(MarkerSettings, SettersMarkTheTypeInUse)
{
    CMarkerSettings s;
    s.SetAll("", 0, 0, 0.0, 0);
    EXPECT_FALSE(s.IsInUse());
    s.SetName("Exclude");
    EXPECT_TRUE(s.IsInUse());
    s.SetInUse(false);
    // These are the values the settings already hold, and a setter that changes nothing leaves the
    // mark alone.
    s.Set("Exclude", 0, 0.0);
    EXPECT_FALSE(s.IsInUse());
    // The changed function raises the mark, but with function 2 the adjustment stays 0.0.
    // Functions 3, 7, 8 and 9 in the loop below do keep the 3.0.
    s.Set("Exclude", 2, 3.0);
    EXPECT_TRUE(s.IsInUse());
    EXPECT_EQ(s.GetAdjustment(), 0.0);
    for (std::int32_t kind : {3, 7, 8, 9}) {
        s.Set("Correction", kind, 3.0);
        EXPECT_EQ(s.GetAdjustment(), 3.0);
    }
    CMarkerSettings t = s;
    t.SetInUse(false);
    EXPECT_TRUE(t == s);
    // Only the option differs from s here, so the option takes part in the comparison although the
    // in-use mark does not.
    t.SetAll("Correction", 0, 9, 3.0, 1);
    EXPECT_FALSE(t == s);
}

// The names the marker dialogs and views use: the file offset, cutting a range out, all five
// settings at once, and the settings' changed mark.
TEST_F(MarkerListTest, TheDialogsNamesOfTheListOperations)
{
    EXPECT_EQ(Sound(0, 10, "a.wav", 250).GetFileOffset(), 250);
    EXPECT_EQ(CRange(0, 10).GetFileOffset(), 0);
    CMarkerList list;
    list.Insert(Sound(10, 20, "a.wav", 7));
    list.RemoveRange(CRange(15, 17));
    EXPECT_EQ(Describe(list), "10..14 [a.wav@7]|18..20 [a.wav@7]");

    list.GetSettings().Set("Correction", 0x00FF00, 8, 2.5, 1);
    CMarkerSettings all;
    all.SetAll("Correction", 0x00FF00, 8, 2.5, 1);
    EXPECT_TRUE(list.GetSettings() == all);
    EXPECT_TRUE(list.GetSettings().IsInUse());
    // SetSettingsModified writes the mark that IsInUse reads. It is cleared here so that the
    // repeated Set below can be seen not to raise it.
    list.SetSettingsModified(false);
    EXPECT_FALSE(list.GetSettings().IsInUse());
    list.GetSettings().Set("Correction", 0x00FF00, 8, 2.5, 1); // nothing differs: no mark
    EXPECT_FALSE(list.GetSettings().IsInUse());
    list.SetSettingsModified(true);
    EXPECT_TRUE(list.GetSettings().IsInUse());
}

} // namespace
