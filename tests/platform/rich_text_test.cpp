// Formatted text and its rich-text form: what is written is read back the same, by our reader and
// by other programs; any bytes are read without harm.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <string>

#include "platform/encoding.h"
#include "platform/rich_text.h"
#include "tests/support/test_env.h"

using platform::RichAlign;
using platform::RichCharChange;
using platform::RichCharFormat;
using platform::RichText;

namespace {

// Asks the shell whether a program is on the path: "command -v" exits with 0 only when it finds
// the name. The name goes into the command unquoted, so callers pass plain literal names.
bool Has(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Texts that need escaping: rich-text syntax characters, Windows-1252 and beyond, line ends, tabs.
const char* const kTexts[] = {
    "abc",
    "back\\slash {braces} and }{",
    "caf\xC3\xA9 \xE2\x82\xAC 5 \xC3\xBC\xC3\x9F",           // café € 5 üß (Windows-1252)
    "\xE6\x97\xA5\xE6\x9C\xAC \xCE\xA9 \xF0\x9F\x94\x8A",    // CJK, Greek, an emoji (beyond it)
    "one\ntwo\n\nfour\tcolumn",
    "\\rtf1 {\\b not bold}",
};

} // namespace

TEST(RichText, PlainTextIsEscapedAndReadBackUnchanged)
{
    for (const char* text : kTexts) {
        const std::string rtf = platform::RtfFromPlainText(text);
        EXPECT_TRUE(platform::LooksLikeRtf(rtf)) << rtf;
        // The loop variable is unsigned because a plain char may be signed; bytes from 0x80 up
        // would then be negative and pass the comparison.
        for (unsigned char c : rtf)
            EXPECT_LT(c, 0x80) << "raw non-ASCII byte in " << rtf;
        const RichText back = platform::ReadRtf(rtf);
        EXPECT_EQ(back.Plain(), text) << rtf;
        // The last sample spells out "{\b not bold}" as text, so a missed escape would show up
        // here as a bold run.
        for (const auto& run : back.Runs())
            EXPECT_FALSE(run.format.bold) << rtf; // escaped syntax never turns into formatting
    }
    // Line ends of any kind become paragraphs.
    EXPECT_EQ(platform::ReadRtf(platform::RtfFromPlainText("a\r\nb\rc\nd")).Plain(), "a\nb\nc\nd");
    // Pins the exact escapes: the backslash is doubled, each brace gets a backslash, and é, one
    // byte E9 in Windows-1252, becomes \'e9.
    const std::string rtf = platform::RtfFromPlainText("a\\b{c}\xC3\xA9");
    EXPECT_NE(rtf.find("a\\\\b\\{c\\}\\'e9"), std::string::npos) << rtf;
}

TEST(RichText, FormattingSurvivesWritingAndReading)
{
    RichText text;
    RichCharFormat bold;
    bold.bold = true;
    bold.twips = 240;
    RichCharFormat red;
    // Colours keep red in the low byte, so 0x0000FF is pure red, the same value that
    // \red255\green0\blue0 gives when read.
    red.color = 0x0000FF;
    red.italic = true;
    red.face = "Courier New";
    RichCharFormat marked;
    marked.underline = marked.strike = true;
    marked.face = "Fancy;{Face}";
    text.Append("Bold 12 ", bold);
    text.Append("red italic\n", red);
    text.Append("second", marked);
    text.SetAlignment(0, RichAlign::Center);
    text.SetAlignment(1, RichAlign::Right);
    const RichText back = platform::ReadRtf(platform::WriteRtf(text));
    EXPECT_EQ(back.Plain(), "Bold 12 red italic\nsecond");
    ASSERT_EQ(back.Alignments(), (std::vector<RichAlign>{RichAlign::Center, RichAlign::Right}));
    // Positions count bytes of the plain text. "Bold 12 " fills 0 to 7, "red italic" and its line
    // end 8 to 18, and "second" starts at 19, so 0, 9 and 20 each fall inside a different run.
    EXPECT_EQ(back.FormatAt(0), bold);
    EXPECT_EQ(back.FormatAt(9), red);
    marked.face = "FancyFace"; // a face name loses what would end its table entry
    EXPECT_EQ(back.FormatAt(20), marked);
}

TEST(RichText, ReadsDocumentsOfOtherWriters)
{
    // Font and colour tables, a default font, \u with its fallback, \'xx, skipped destinations,
    // binary data and a field whose result is kept.
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
        "{\\f1\\froman Times New Roman;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "{\\*\\generator Some writer;}{\\info{\\title hidden}}\\viewkind4\\uc1\\pard\\qc\\f0\\fs20 "
        "caf\\'e9 \\b bold\\b0  \\cf1 red\\cf0  \\u8364?uro {\\*\\unknown skipped}{\\pict\\wmetafile8 0102}"
        "\\par\\pard \\f1\\fs28\\i times\\i0  {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}"
        "\\bin3 {}}x\\par\r\n}";
    const RichText text = platform::ReadRtf(rtf);
    EXPECT_EQ(text.Plain(), "caf\xC3\xA9 bold red \xE2\x82\xAC" "uro \ntimes linkx\n");
    EXPECT_EQ(text.Alignments()[0], RichAlign::Center);
    // The first paragraph is centred by \qc; \pard then resets the paragraph, so the second is
    // back to left.
    EXPECT_EQ(text.Alignments()[1], RichAlign::Left);
    EXPECT_TRUE(text.FormatAt(6).bold);
    // \fs counts half points and a point is 20 twips: \fs20 is 10 points or 200 twips, and \fs28
    // below gives 280.
    EXPECT_EQ(text.FormatAt(6).twips, 200);
    // é takes two bytes, so "bold" starts at 6 and "red" at 11. \cf1 is the first colour after the
    // empty entry that opens the table.
    EXPECT_EQ(text.FormatAt(11).color, 0x0000FFu);
    // The text selects \f0, which the table names Arial, but \deff0 makes it the default font, so
    // the face stays empty.
    EXPECT_TRUE(text.FormatAt(0).face.empty()); // the default font
    const RichCharFormat times = text.FormatAt(text.Plain().find("times"));
    EXPECT_EQ(times.face, "Times New Roman");
    EXPECT_TRUE(times.italic);
    EXPECT_EQ(times.twips, 280);
}

TEST(RichText, AnyBytesAreReadWithinBounds)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string big = "{\\rtf1 ";
    while (big.size() < 10 * 1024 * 1024)
        big += "{\\b x}\\'4\\u-3 \\par ";
    // Keep deep nesting first, since the check after the loop uses cases[0]. The last entry passes
    // its length, 13, because its first byte is zero and would otherwise end the string at once.
    const Case cases[] = {
        {"deep nesting", std::string(200000, '{') + "deep" + std::string(200000, '}') + "after"},
        {"unbalanced closes", std::string(1000, '}') + "text"},
        {"broken escapes", "{\\rtf1 a\\'zz\\'4 b\\u\\uc999999999999 c\\bin999999999 d"},
        {"ten megabytes", big},
        {"control word overlong", "{\\" + std::string(100000, 'a') + "123456789012345678901 x}"},
        {"font table garbage", "{\\rtf1{\\fonttbl{\\f1" + std::string(100000, 'n') + ";}}{\\f1 a}}"},
        {"zero and controls", std::string("\0\x01\x02{\\u0 \\'00}", 13)},
    };
    // The reader's own processor time is bounded (a loaded machine stretches the wall clock, not
    // the work): a generous 20 seconds where a linear read takes well under one.
    auto cpuMilliseconds = [] {
        // This clock counts only the calling thread, so work that ReadRtf handed to another thread
        // would not be measured.
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    for (const Case& c : cases) {
        const long long start = cpuMilliseconds();
        const RichText text = platform::ReadRtf(c.bytes);
        // Taken before the checks below, so the writing and second reading are not part of the
        // measured time.
        const long long ms = cpuMilliseconds() - start;
        EXPECT_LE(text.Size(), c.bytes.size() * 4) << c.what;
        EXPECT_LT(ms, 20000) << c.what;
        // What was read writes and reads again to the same text.
        EXPECT_EQ(platform::ReadRtf(platform::WriteRtf(text)).Plain(), text.Plain()) << c.what;
    }
    // The 200000 groups all close again, so text after them is still read as ordinary text.
    EXPECT_EQ(platform::ReadRtf(cases[0].bytes).Plain(), "deepafter");
}

TEST(RichText, EditingKeepsRunsAndParagraphs)
{
    RichText text("hello world\nline two");
    RichCharChange bold;
    bold.mask = RichCharChange::kBold;
    bold.format.bold = true;
    // The range is half open: bytes 6 to 10 are "world". Only the properties named in the mask
    // change, and the text splits into three runs: before, bold and after.
    text.ApplyChange(6, 11, bold);
    ASSERT_EQ(text.Runs().size(), 3u);
    EXPECT_TRUE(text.FormatAt(6).bold);
    EXPECT_FALSE(text.FormatAt(5).bold);
    text.SetAlignment(1, RichAlign::Right);
    // Removes bytes 5 to 11, which are " world" and the line end at 11, and puts one space in
    // their place.
    text.Replace(5, 12, " ", {}); // joins the paragraphs
    EXPECT_EQ(text.Plain(), "hello line two");
    EXPECT_EQ(text.ParagraphCount(), 1u);
    // An empty range inserts without removing anything; the new line end splits the paragraph
    // again.
    text.Replace(5, 5, "\n", {});
    EXPECT_EQ(text.ParagraphCount(), 2u);
    // Positions inside a character move to its start or end.
    RichText wide("a\xC3\xA9z");
    // é occupies bytes 1 and 2, so position 2 is in its middle. The empty range moves back to 1
    // and X lands before é, leaving the character whole.
    wide.Replace(2, 2, "X", {});
    EXPECT_EQ(wide.Plain(), "aX\xC3\xA9z");
    EXPECT_EQ(text.Slice(0, 5).Plain(), "hello");
}

TEST(RichText, OtherProgramsReadWhatIsWritten)
{
    const bool unrtf = Has("unrtf"), office = Has("soffice");
    // One of the two programs is enough to run the test; each block below runs only if its own
    // program was found.
    if (!unrtf && !office)
        GTEST_SKIP() << "neither unrtf nor LibreOffice (libreoffice-writer-nogui) is installed";
    testenv::TempDir dir;
    RichText text("caf\xC3\xA9 {x} \\ \xE2\x82\xAC \xCE\xA9\nsecond line");
    RichCharChange change;
    change.mask = RichCharChange::kBold | RichCharChange::kColor | RichCharChange::kSize | RichCharChange::kFace;
    change.format.bold = true;
    change.format.color = 0xFF;
    change.format.twips = 280;
    change.format.face = "Courier New";
    text.ApplyChange(0, 4, change);
    testenv::WriteFileBytes(dir / "cell.rtf", platform::WriteRtf(text));
    const std::string want1 = "caf\xC3\xA9 {x} \\ \xE2\x82\xAC \xCE\xA9", want2 = "second line";
    if (unrtf) {
        // The quotes keep a path with spaces in one piece, and error output is dropped so that
        // only the converted text reaches the file.
        const std::string cmd = "unrtf --text '" + (dir / "cell.rtf").string() + "' > '" +
                                (dir / "unrtf.txt").string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string out = testenv::ReadFileBytes(dir / "unrtf.txt");
        if (!platform::IsValidUtf8(out))
            out = platform::AnsiToUtf8(out); // its text output is Latin-1
        // The search stops after the backslash, because the euro sign and Ω that follow have no
        // place in Latin-1. Only the office block compares the whole first line.
        EXPECT_NE(out.find("caf\xC3\xA9 {x} \\"), std::string::npos) << out;
        EXPECT_NE(out.find(want2), std::string::npos) << out;
    }
    if (office) {
        // A profile inside the temporary directory keeps the run apart from the user's own
        // settings and any office already open. If the conversion hangs, timeout ends it after 180
        // seconds with a nonzero status, which fails the assertion below.
        const std::string cmd = "cd '" + dir.path().string() + "' && timeout 180 soffice -env:UserInstallation=file://" +
                                (dir / "profile").string() + " --headless --convert-to 'txt:Text (encoded):UTF8' --outdir '" +
                                dir.path().string() + "' '" + (dir / "cell.rtf").string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The converter names its output after the input, so cell.rtf becomes cell.txt in the same
        // directory.
        std::string out = testenv::ReadFileBytes(dir / "cell.txt");
        EXPECT_NE(out.find(want1), std::string::npos) << out;
        EXPECT_NE(out.find(want2), std::string::npos) << out;
    }
}
