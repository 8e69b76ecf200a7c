// Reading compound files: the shared real-world fixtures, and a table of damaged files made from one
// small file that the test writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/compound_file.h"
#include "tests/support/test_env.h"

using namespace platform;

namespace {

// Runs the command through the shell and returns what it writes to standard output. A pipe that
// cannot be opened gives an empty string, and the exit status is not passed on, so callers judge
// by the text alone.
std::string RunTool(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// The tool is looked for beside the running test program, found through /proc/self/exe, so the
// working directory does not matter.
std::filesystem::path ManifestTool()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "cfb-manifest";
}

std::vector<std::uint8_t> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

// Reads a little-endian number; at + 3 must lie inside the bytes. For example, 88 13 00 00 gives
// 0x1388, which is 5000. The top byte is widened to unsigned before its shift, since as an int a
// value of 0x80 or more would reach the sign bit.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The header fills the first 512 bytes, so sector 0 starts at 512 and sector 3 at 2048.
std::size_t SectorOffset(std::uint32_t sector)
{
    return (std::size_t(sector) + 1) * 512;
}

// The small fixture: streams "Big" (5000 bytes, regular sectors) and "Small" (100 bytes, mini stream)
// in the root, and a storage "Sub" with a class id and a stream "Inner".
std::vector<std::uint8_t> SmallFixture()
{
    testenv::TempDir dir;
    auto path = (dir / "small.cfb").string();
    std::shared_ptr<CompoundStorage> root;
    EXPECT_EQ(CreateCompoundFile(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, &root), S_OK);
    // Byte i of each stream is i * 7 + 3 cut to eight bits, so a reader can check any position
    // without keeping the data: byte 9 is 66. An ASSERT in here leaves only the lambda, not the
    // fixture.
    auto put = [](CompoundStorage& storage, const char* name, std::size_t size) {
        std::shared_ptr<CompoundStream> s;
        ASSERT_EQ(storage.CreateStream(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        s->Write(bytes.data(), bytes.size());
    };
    put(*root, "Big", 5000);
    put(*root, "Small", 100);
    std::shared_ptr<CompoundStorage> sub;
    EXPECT_EQ(root->CreateStorage("Sub", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &sub), S_OK);
    sub->SetClass(*ClassId::FromString("{12345678-9ABC-DEF0-1122-334455667788}"));
    put(*sub, "Inner", 10);
    sub.reset();
    // The root is transacted, so the file has its contents only after this commit and must be read
    // after it.
    EXPECT_EQ(root->Commit(), S_OK);
    return Bytes(testenv::ReadFileBytes(path));
}

// The directory entry of the element with that (ASCII) name.
std::size_t EntryOffset(const std::vector<std::uint8_t>& b, const std::string& name)
{
    // The header holds the first directory sector at 0x30. Entries are 128 bytes each and begin
    // with the name in UTF-16, of which only the low bytes are compared. The walk goes straight
    // through the file instead of following the FAT, so it relies on the directory's sectors lying
    // one after another.
    std::size_t dir = SectorOffset(Get32(b, 0x30));
    for (std::size_t e = dir; e + 128 <= b.size(); e += 128) {
        std::string n;
        for (std::size_t i = 0; i < 32 && b[e + 2 * i]; ++i)
            n.push_back(static_cast<char>(b[e + 2 * i]));
        if (n == name)
            return e;
    }
    // The test is marked as failed here but goes on, with 0 as the offset.
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

// The header lists the FAT's sectors from 0x4C on. Each entry is four bytes and holds the number
// of the next sector in the chain, so the entry of sector 5 is 20 bytes in. One FAT sector covers
// 128 sectors.
std::size_t FatEntry(const std::vector<std::uint8_t>& b, std::uint32_t sector)
{
    return SectorOffset(Get32(b, 0x4C)) + 4 * sector; // the fixture's FAT is one sector
}

// The same for mini sectors: the header names the first mini FAT sector at 0x3C, and the result is
// right for the 128 mini sectors which that one covers.
std::size_t MiniFatEntry(const std::vector<std::uint8_t>& b, std::uint32_t mini)
{
    return SectorOffset(Get32(b, 0x3C)) + 4 * mini;
}

} // namespace

TEST(CompoundFileRead, SharedFixturesMatchTheirManifest)
{
    auto dir = testenv::SharedFixturePath("cfb");
    if (!std::filesystem::exists(dir / "MANIFEST.txt"))
        GTEST_SKIP() << "shared fixtures not present at " << dir;
    // Missing fixtures only skip the test, but once they are there a missing tool is a failure.
    ASSERT_TRUE(std::filesystem::exists(ManifestTool())) << ManifestTool();
    std::ifstream manifest(dir / "MANIFEST.txt");
    std::map<std::string, std::string> expected;
    for (std::string line; std::getline(manifest, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // The text before the first tab is the fixture's name. A fixture's lines are joined in
        // manifest order, each with its line break, to be compared with the tool's whole output.
        expected[line.substr(0, line.find('\t'))] += line + "\n";
    }
    ASSERT_FALSE(expected.empty());
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".cfb")
            continue;
        std::string name = entry.path().filename().string();
        std::string output = RunTool(ManifestTool().string() + " '" + entry.path().string() + "'");
        // A fixture that the manifest does not name compares with an empty string, so any output
        // for it fails. Names are erased once seen, and what is left at the end has no file.
        EXPECT_EQ(output, expected[name]) << name;
        expected.erase(name);
    }
    EXPECT_TRUE(expected.empty()) << "manifest names files that are missing";
}

TEST(CompoundFileRead, SmallFixtureReadsBack)
{
    std::shared_ptr<CompoundStorage> root;
    ASSERT_EQ(OpenCompoundBytes(SmallFixture(), STGM_READ, &root), S_OK);
    std::vector<ElementStat> elements;
    ASSERT_EQ(root->EnumElements(&elements), S_OK);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].name, "Big"); // sibling order: shorter first, then by upper case
    EXPECT_EQ(elements[1].name, "Sub");
    EXPECT_EQ(elements[2].name, "Small");
    EXPECT_EQ(elements[1].clsid.ToString(), "{12345678-9ABC-DEF0-1122-334455667788}");
    std::shared_ptr<CompoundStorage> sub;
    ASSERT_EQ(root->OpenStorage("sub", STGM_READ | STGM_SHARE_EXCLUSIVE, &sub), S_OK); // any case
    std::shared_ptr<CompoundStream> inner;
    ASSERT_EQ(sub->OpenStream("INNER", STGM_READ | STGM_SHARE_EXCLUSIVE, &inner), S_OK);
    char data[16] = {};
    // Asking for 16 bytes of a 10-byte stream is no error: the count returned is what was there.
    EXPECT_EQ(inner->Read(data, sizeof data), 10u);
    EXPECT_EQ(data[9], static_cast<char>(9 * 7 + 3));

    // Old writers left garbage in the high half of a stream size; it is ignored.
    auto bytes = SmallFixture();
    // The size's low half is at 0x78 and its high half at 0x7C. Were the high half used, the size
    // would be 0xDEADBEEF00001388 instead of 5000.
    Set32(bytes, EntryOffset(bytes, "Big") + 0x7C, 0xDEADBEEF);
    ASSERT_EQ(OpenCompoundBytes(bytes, STGM_READ, &root), S_OK);
    ASSERT_EQ(root->EnumElements(&elements), S_OK);
    EXPECT_EQ(elements[0].size, 5000u);
}

TEST(CompoundFileRead, DamagedFilesGiveClearErrors)
{
    const std::vector<std::uint8_t> good = SmallFixture();
    const std::uint32_t bigStart = Get32(good, EntryOffset(good, "Big") + 0x74);
    // With 100 bytes the stream lies below the 4096-byte limit for regular sectors, so this is a
    // mini sector number, to be used with MiniFatEntry and not with FatEntry.
    const std::uint32_t smallStart = Get32(good, EntryOffset(good, "Small") + 0x74);
    // The directory has five entries, the root and four elements, at four to a sector. It
    // therefore takes two sectors and leaves entries 5 to 7 unused, which is why the link to entry
    // 6 below meets an unused one.
    const std::uint32_t dirStart = Get32(good, 0x30);

    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        StorageStatus status;
        const char* message; // part of the error text
    };
    // Big's 5000 bytes take ten sectors, 5120 bytes, so a size of 5500 outruns the chain while
    // still fitting in the file; 0x7FFFFFFF is refused against the file's length instead. Small
    // has two mini sectors, 128 bytes, and 4000 stays under 4096 so that it is still read as a
    // mini stream. Pointing Big's fourth sector at its second makes a loop that does not include
    // the start of the chain.
    const Case cases[] = {
        {"not a compound file", [](auto& b) { b[0] = 'X'; }, STG_E_FILEALREADYEXISTS, "not a compound file"},
        {"empty file", [](auto& b) { b.clear(); }, STG_E_FILEALREADYEXISTS, "not a compound file"},
        {"truncated in the header", [](auto& b) { b.resize(300); }, STG_E_DOCFILECORRUPT, "header"},
        {"truncated in the data", [](auto& b) { b.resize(b.size() - 1000); }, STG_E_DOCFILECORRUPT,
         "ends inside"},
        {"wrong sector size", [](auto& b) { b[0x1E] = 10; }, STG_E_DOCFILECORRUPT, "sector size"},
        {"cyclic FAT chain", [&](auto& b) { Set32(b, FatEntry(b, bigStart + 3), bigStart + 1); },
         STG_E_DOCFILECORRUPT, "cyclic"},
        {"FAT chain into itself", [&](auto& b) { Set32(b, FatEntry(b, bigStart), bigStart); },
         STG_E_DOCFILECORRUPT, "cyclic"},
        {"cyclic directory chain", [&](auto& b) { Set32(b, FatEntry(b, dirStart), dirStart); },
         STG_E_DOCFILECORRUPT, "cyclic"},
        {"cyclic mini FAT chain", [&](auto& b) { Set32(b, MiniFatEntry(b, smallStart), smallStart); },
         STG_E_DOCFILECORRUPT, "cyclic"},
        {"sector index past the end", [&](auto& b) { Set32(b, FatEntry(b, bigStart + 2), 0x00FFFFFF); },
         STG_E_DOCFILECORRUPT, "past the end"},
        {"mini sector index past the end", [&](auto& b) { Set32(b, EntryOffset(b, "Small") + 0x74, 5000); },
         STG_E_DOCFILECORRUPT, "past the end"},
        {"first FAT sector past the end", [](auto& b) { Set32(b, 0x4C, 0x7FFFFFF0); }, STG_E_DOCFILECORRUPT,
         "past the end"},
        {"stream longer than its chain", [&](auto& b) { Set32(b, EntryOffset(b, "Big") + 0x78, 5500); },
         STG_E_DOCFILECORRUPT, "longer than its sector chain"},
        {"stream of 2 GiB in a small file",
         [&](auto& b) { Set32(b, EntryOffset(b, "Big") + 0x78, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT,
         "longer than the file"},
        {"mini stream longer than its chain",
         [&](auto& b) { Set32(b, EntryOffset(b, "Small") + 0x78, 4000); }, STG_E_DOCFILECORRUPT,
         "longer than its sector chain"},
        {"sibling link to itself",
         [&](auto& b) {
             // Links between entries are entry numbers, not offsets, hence the distance from the
             // directory's start divided by 128. 0x44 and 0x48 hold the sibling links and 0x4C the
             // child link.
             std::size_t big = EntryOffset(b, "Big");
             Set32(b, big + 0x44, (big - SectorOffset(Get32(b, 0x30))) / 128);
         },
         STG_E_DOCFILECORRUPT, "cycle"},
        {"child link back to the parent",
         [&](auto& b) {
             std::size_t sub = EntryOffset(b, "Sub");
             Set32(b, EntryOffset(b, "Inner") + 0x4C, (sub - SectorOffset(Get32(b, 0x30))) / 128);
             b[EntryOffset(b, "Inner") + 0x42] = 1; // make it a storage so that its child is followed
         },
         STG_E_DOCFILECORRUPT, "cycle"},
        {"link to the root", [&](auto& b) { Set32(b, EntryOffset(b, "Small") + 0x48, 0); },
         STG_E_DOCFILECORRUPT, "cycle"},
        {"link past the directory", [&](auto& b) { Set32(b, EntryOffset(b, "Small") + 0x48, 100000); },
         STG_E_DOCFILECORRUPT, "past the end of the directory"},
        {"link to an unused entry", [&](auto& b) { Set32(b, EntryOffset(b, "Small") + 0x48, 6); },
         STG_E_DOCFILECORRUPT, "not a storage or stream"},
        {"bad name length", [&](auto& b) { b[EntryOffset(b, "Small") + 0x40] = 200; }, STG_E_DOCFILECORRUPT,
         "name length"},
        {"duplicate names (in any case)",
         [&](auto& b) {
             // Overwrites the low byte of each UTF-16 letter. Sub and Big both have three letters,
             // so the stored name length stays right and only the clash of BIG with Big is left to
             // find.
             std::size_t sub = EntryOffset(b, "Sub");
             b[sub] = 'B', b[sub + 2] = 'I', b[sub + 4] = 'G';
         },
         STG_E_DOCFILECORRUPT, "two elements"},
        {"huge DIFAT count", [](auto& b) { Set32(b, 0x48, 0xFFFFFFFF); }, STG_E_DOCFILECORRUPT, "DIFAT"},
        {"huge FAT count", [](auto& b) { Set32(b, 0x2C, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT,
         "FAT sector count"},
        {"FAT count beyond the listed sectors", [](auto& b) { Set32(b, 0x2C, 3); }, STG_E_DOCFILECORRUPT,
         "FAT sector"},
        {"huge mini FAT count", [](auto& b) { Set32(b, 0x40, 0xFFFFFFF0); }, STG_E_DOCFILECORRUPT,
         "mini FAT"},
        {"root entry missing", [&](auto& b) { b[SectorOffset(Get32(b, 0x30)) + 0x42] = 1; },
         STG_E_DOCFILECORRUPT, "root"},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so no damage carries over to the next.
        auto bytes = good;
        c.damage(bytes);
        std::shared_ptr<CompoundStorage> root;
        std::string error;
        StorageStatus status = OpenCompoundBytes(bytes, STGM_READ, &root, &error);
        EXPECT_EQ(status, c.status) << c.what << ": " << error;
        // Most cases share one status, so the text is what shows that the intended check refused
        // the file and not some other one.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(root, nullptr) << c.what;
    }
}

TEST(CompoundFileRead, OpenErrorsOfFiles)
{
    testenv::TempDir dir;
    std::shared_ptr<CompoundStorage> root;
    EXPECT_EQ(OpenCompoundFile((dir / "missing.phn").string(), STGM_READ, &root), STG_E_FILENOTFOUND);
    testenv::WriteFileBytes(dir / "text.phn", "just some text, not a compound file");
    EXPECT_EQ(OpenCompoundFile((dir / "text.phn").string(), STGM_READ, &root), STG_E_FILEALREADYEXISTS);
    EXPECT_FALSE(IsCompoundFile((dir / "text.phn").string()));
    auto bytes = SmallFixture();
    // 2000 bytes keep the whole header but end inside the third sector after it. The signature
    // check therefore still accepts the file, while opening it fails.
    testenv::WriteFileBytes(dir / "cut.phn", std::string(bytes.begin(), bytes.begin() + 2000));
    std::string error;
    EXPECT_EQ(OpenCompoundFile((dir / "cut.phn").string(), STGM_READ, &root, &error), STG_E_DOCFILECORRUPT);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(IsCompoundFile((dir / "cut.phn").string()));
}
