// Names of converted files: folder and name joined whatever the separator, names built in upper case
// found in any case, table texts trimmed, download names kept inside their folder, text lines without
// their carriage returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/file_names.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

TEST(FileNames, FolderAndNameJoinWithOneSeparator)
{
    // A trailing slash or backslash on the folder counts as the separator, so none is added, and a
    // backslash inside the name becomes a slash. An empty folder adds nothing, which keeps the
    // name relative.
    const struct {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/data/dl", "A.ALL", "/data/dl/A.ALL"},
        {"/data/dl/", "A.ALL", "/data/dl/A.ALL"},
        {"/data/dl\\", "A.ALL", "/data/dl/A.ALL"},
        {"/data/dl", "JOB.SI\\tree.srf", "/data/dl/JOB.SI/tree.srf"},
        {"", "A.ALL", "A.ALL"},
        {"/", "A.ALL", "/A.ALL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinFolderName(c.folder, c.name).string(), c.joined) << c.folder << " + " << c.name;
}

TEST(FileNames, DerivedNamesAreFoundInAnyLetterCase)
{
    testenv::TempDir dir;
    // Two files match JOB1.PRP when case is ignored; 'J' (0x4A) sorts before 'j' (0x6A), so
    // Job1.prp wins.
    for (const char* name : {"JOB1.top", "job1.PRP", "Job1.prp", "tree.srf"})
        testenv::WriteFileBytes(dir / name, "x");
    EXPECT_EQ(ResolveInFolder(dir.path(), "JOB1.TOP"), dir / "JOB1.top");
    // Among several spellings the first in byte order.
    EXPECT_EQ(ResolveInFolder(dir.path(), "JOB1.PRP"), dir / "Job1.prp");
    EXPECT_EQ(ResolveInFolder(dir.path(), "tree.srf"), dir / "tree.srf");
    // Without a match, or without the folder itself, the asked name comes back joined unchanged.
    EXPECT_EQ(ResolveInFolder(dir.path(), "JOB1.PRS"), dir / "JOB1.PRS");
    EXPECT_EQ(ResolveInFolder(dir.path() / "missing", "A"), dir / "missing" / "A");
}

TEST(FileNames, TableTextsLoseTheirPadding)
{
    EXPECT_EQ(TrimBlanks("  C:\\DATA\\T1.DBF    "), "C:\\DATA\\T1.DBF");
    EXPECT_EQ(TrimBlanks("\t \t"), "");
    EXPECT_EQ(TrimBlanks("A B"), "A B");
}

TEST(FileNames, OnlyPlainNamesStayInTheirFolder)
{
    // Two dots are refused only as the whole name, so A..B.S1 passes.
    for (const char* plain : {"6105.ALL", "A..B.S1", ".TOM", "8310.DSE"})
        EXPECT_TRUE(IsPlainDownloadName(plain)) << plain;
    // A drive prefix or a control character is refused as well as either separator.
    for (const char* other : {"", ".", "..", "../A.ALL", "sub/A.ALL", "sub\\A.ALL", "C:A.ALL", "A\x01.ALL",
                              "A\x7F.ALL", "/etc/passwd"})
        EXPECT_FALSE(IsPlainDownloadName(other)) << other;
}

TEST(FileNames, LinesDropTheirCarriageReturns)
{
    // The third line is a lone CR LF and must come back as an empty line, not end the loop; the
    // last one has no line end and is still delivered.
    LineReader reader("first\r\nsecond\n\r\nlast");
    std::vector<std::string> lines;
    for (std::string line; reader.Next(line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "last"}));
}
