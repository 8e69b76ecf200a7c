/*
 * Feeds hand-written answer texts to the comm6150 parsing functions and compares the rows,
 * folders, frame lengths and checksum verdicts they return, with no port or session involved. Most
 * directory tests build their answer with Listing and pass it to ListingItems, whose flag switches
 * between importing (false) and backup (true). The other tests call the smaller parsers directly,
 * mostly through tables of input and expected result. The tests share no changing state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "comm/analyser6150_answers.h"

using comm6150::ListItem;

namespace {
// A directory answer: header, then name/info pairs, each quoted.
std::string Listing(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    // The quoted header comes first without a comma, so each entry can add its own leading comma:
    // one entry gives "HDR","name","info" and a newline.
    std::string text = "\"HDR\"";
    for (const auto& [name, info] : entries)
        text += std::string(",\"") + name + "\",\"" + info + "\"";
    return text + "\n";
}
// Date, time and size in one field; the expected rows below hold it split, with "1234" apart from
// "01/02/26 10:20:30".
constexpr const char* kInfo = "01/02/26 10:20:30 1234";
} // namespace

TEST(AnalyserListing, ShowsOnlyFetchableFilesAndFoldersByMode)
{
    // The lower-case x.fft must come back as X.FFT, and X.TXT must vanish because its extension is
    // not fetched.
    const std::string answer = Listing({{"x.fft", kInfo},
                                        {"X.TXT", kInfo},
                                        {"X.TOM", kInfo},
                                        {"JOB.SI", "DIR"},
                                        {"OLD.BA", "DIR"},
                                        {"SUB", "DIR"}});
    const std::vector<ListItem> import = comm6150::ListingItems(answer, false);
    // Rows keep the order of the answer. Folders have no size or date, and when importing only
    // JOB.SI ends in 1, while OLD.BA and SUB are listed with 0.
    const std::vector<ListItem> expected = {{"X.FFT", "1234", "01/02/26 10:20:30", 0, 1},
                                            {"X.TOM", "1234", "01/02/26 10:20:30", 0, 1},
                                            {"JOB.SI", "", "", 1, 1},
                                            {"OLD.BA", "", "", 1, 0},
                                            {"SUB", "", "", 1, 0}};
    EXPECT_EQ(import, expected);
    const std::vector<ListItem> backup = comm6150::ListingItems(answer, true);
    // Stops the test on a wrong count, since index 3 is read next.
    ASSERT_EQ(backup.size(), 5u);
    EXPECT_EQ(backup[3].name, "OLD.BA");
    // The same folder had 0 when importing: the mode changes this value, not whether the row is
    // listed.
    EXPECT_EQ(backup[3].data, 1);
}

TEST(AnalyserListing, EdgesOfTheAnswer)
{
    // A name holding two fetched extensions is one row per extension when importing, one in backup.
    EXPECT_EQ(comm6150::ListingItems(Listing({{"A.S1.FFT", kInfo}}), false).size(), 2u);
    EXPECT_EQ(comm6150::ListingItems(Listing({{"A.S1.FFT", kInfo}}), true).size(), 1u);
    // The same extension twice still gives one row; only different extensions add rows.
    EXPECT_EQ(comm6150::ListingItems(Listing({{"A.TOM.TOM", kInfo}}), false).size(), 1u);
    // An empty name ends the listing; an empty info skips a file when importing.
    EXPECT_EQ(comm6150::ListingItems(Listing({{"", kInfo}, {"B.S3", kInfo}}), false).size(), 0u);
    // Unlike an empty name, an empty info drops just its own entry: C.S3 after it is still listed.
    EXPECT_EQ(comm6150::ListingItems(Listing({{"B.S3", ""}, {"C.S3", kInfo}}), false).size(), 1u);
    // No comma, a lone header, unbalanced quotes: nothing, no fault.
    for (std::string_view odd : {"", "\"HDR\"", ",", ",\",\"", ",\"A.S1", "\"H\",\"A.S1\",\"\"DIR\"\""})
        EXPECT_NO_THROW(comm6150::ListingItems(odd, false)) << odd;
}

TEST(AnalyserListing, NamesThatAreNotPlainAreRefusedAndReported)
{
    std::vector<std::string> refused;
    const auto items = comm6150::ListingItems(
        Listing({{"..\\X.TOM", kInfo}, {"A/B.SI", "DIR"}, {"C:X.S1", kInfo}, {"A B.S1", kInfo}, {"OK.S1", kInfo}}),
        false, &refused);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "OK.S1");
    // Refused names are reported as received and in listing order, folders included, and a refusal
    // does not stop the entries after it.
    EXPECT_EQ(refused, (std::vector<std::string>{"..\\X.TOM", "A/B.SI", "C:X.S1", "A B.S1"}));
    // A single dot may stand inside or at the end ("A.B.S1", "X."), but two in a row are refused
    // anywhere, as are spaces, control characters, slashes and colons.
    struct Case {
        std::string_view name;
        bool plain;
    } cases[] = {{"X.TOM", true}, {"0001.sgm", true}, {"", false},     {".", false},       {"..", false},
                 {" X", false},   {"X ", false},      {"A\tB", false}, {"A\x7f", false},   {"A/B", false},
                 {"A\\B", false}, {"C:", false},      {"A B", false},  {"..X.TOM", false},
                 {"A..B", false}, {"X.", true},       {"A.B.S1", true}};
    for (const Case& c : cases)
        EXPECT_EQ(comm6150::IsPlainName(c.name), c.plain) << c.name;
}

TEST(AnalyserListing, ParseDirEntryKeepsQuotesAndLeavesTheRest)
{
    // Each call takes one name/info pair off the front of the text and returns true only if the
    // info is "DIR". The first call leaves the B.S1 pair, and the second uses up the rest,
    // including the last comma.
    std::string text = "\"A.SI\",\"DIR\",\"B.S1\",\"x\",";
    std::string name;
    EXPECT_TRUE(comm6150::ParseDirEntry(text, name));
    EXPECT_EQ(name, "\"A.SI\"");
    EXPECT_FALSE(comm6150::ParseDirEntry(text, name));
    EXPECT_EQ(name, "\"B.S1\"");
    EXPECT_EQ(text, "");
    text = "no comma";
    // False also means that no pair was found; the emptied name and the untouched text tell this
    // apart from a file entry.
    EXPECT_FALSE(comm6150::ParseDirEntry(text, name));
    EXPECT_EQ(name, "");
    EXPECT_EQ(text, "no comma");
}

TEST(AnalyserFolders, DirectoryBoxParentsAndFirstFolder)
{
    // The other disk comes first, then the parents from the nearest up to the root, and the folder
    // itself last.
    EXPECT_EQ(comm6150::DirectoryBoxEntries("C:\\DATA\\MEAS1", true),
              (std::vector<std::string>{"[Memory Card]", "C:\\DATA", "C:\\", "C:\\DATA\\MEAS1"}));
    EXPECT_EQ(comm6150::DirectoryBoxEntries("A:\\", false), (std::vector<std::string>{"[Internal Disk]", "A:\\"}));
    // A long text without a backslash, or whose drive part is longer than "C:", ends the walk.
    EXPECT_EQ(comm6150::DirectoryBoxEntries("NOSLASH", true).size(), 2u);
    EXPECT_EQ(comm6150::DirectoryBoxEntries("C :\\DATA", true),
              (std::vector<std::string>{"[Memory Card]", "C :\\", "C :\\DATA"}));

    // A root is its own parent and keeps its backslash, so going up repeatedly stays at "C:\".
    struct Case {
        std::string_view from, parent;
    } parents[] = {{"C:\\DATA\\MEAS1", "C:\\DATA"}, {"C:\\DATA", "C:\\"}, {"C:\\", "C:\\"}, {"LONGNAME", "LONGNAME"}};
    for (const Case& c : parents)
        EXPECT_EQ(comm6150::ParentFolder(c.from), c.parent) << c.from;

    // The quoted path counts, whatever text precedes it; a path on another drive, an empty one or
    // a missing one falls back to "C:\".
    struct Answer {
        std::string_view answer, folder;
    } answers[] = {{comm6150::kDefaultPathAnswer, "C:\\DATA\\MEAS1"},
                   {":SE:M_PAT \"A:\\CARD\"\n", "C:\\"},
                   {"echo:SE:M_PAT \"C:\\X\"\n", "C:\\X"},
                   {":SE:M_PAT \"\"\n", "C:\\"},
                   {":SE:M_PAT", "C:\\"},
                   {"", "C:\\"}};
    for (const Answer& a : answers)
        EXPECT_EQ(comm6150::FolderOfPathAnswer(a.answer), a.folder) << a.answer;
}

TEST(AnalyserAnswers, FrameLengthAndTrailer)
{
    // Lengths from 4 to 1000 are accepted, both ends included, with spaces before the number
    // allowed. Anything else gives no value instead of being moved to the nearest limit.
    struct Frame {
        std::string_view answer;
        std::optional<int> length;
    } frames[] = {{":SY:R:R:L 500", 500}, {":SY:R:R:L    4", 4},    {":SY:R:R:L 1000", 1000},
                  {":SY:R:R:L 3", {}},    {":SY:R:R:L 1001", {}}, {":SY:R:R:L 99999999999", {}},
                  {":SY:R:R:L", {}},      {":SY:R:R:L x", {}},    {"", {}}};
    for (const Frame& f : frames)
        EXPECT_EQ(comm6150::FrameLengthOfAnswer(f.answer), f.length) << f.answer;

    std::vector<unsigned char> ff(300, 0xFF);
    const std::uint16_t sum = comm6150::Sum16(0, ff.data(), ff.size());
    // 300 bytes of 255 add up to 76500, which wraps at 16 bits: 76500 - 65536 = 10964.
    EXPECT_EQ(sum, 10964);
    // The comma is required, and the number may be decimal, octal or hexadecimal: 025324 and
    // 0x2ad4 both equal 10964. A number too large to hold must count as a mismatch.
    struct Trailer {
        std::string_view text;
        bool good;
    } trailers[] = {{",10964", true},  {",10963", false}, {",025324", true}, {",0x2ad4", true},
                    {"10964", false},  {",", false},      {"", false},       {",x", false},
                    {",99999999999999999999999", false}};
    for (const Trailer& t : trailers)
        EXPECT_EQ(comm6150::TrailerMatches(t.text, sum), t.good) << t.text;
}

TEST(AnalyserAnswers, LargeListingIsTakenInOnePass)
{
    std::string answer = "\"HDR\"";
    // Every name is different, so no row can be lost as a duplicate. Only the count is checked; a
    // slow parser would show up just as a long run.
    for (int i = 0; i < 20000; ++i)
        answer += ",\"F" + std::to_string(i) + ".S1\",\"01/02/26 10:20:30 1\"";
    EXPECT_EQ(comm6150::ListingItems(answer, false).size(), 20000u);
}
