/*
 * Tests what the program needs around its start: the command line, version texts, its own file
 * path, the splash bitmap, desktop registration, contrast colours and the system version. The
 * parsers take their input as strings or lists, so the helpers here build version blocks and
 * bitmaps in memory, and the failure cases damage a valid one. Registration writes into a
 * temporary folder. Only the test of the program path needs a child process, since it has to hide
 * /proc.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "app/command_line_info.h"
#include "app/contrast_colors.h"
#include "app/os_version.h"
#include "app/shell_registration.h"
#include "app/splash_bitmap.h"
#include "app/version_info.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_env.h"

TEST(CommandLine, ShellCommands)
{
    struct Case {
        std::vector<std::string> args;
        CCommandLineInfo::ShellCommand command;
        std::string file;
    };
    // No arguments mean a new document and a bare name opens that file. Switches are accepted with
    // / or - and in either case, as /p and -P show.
    const Case cases[] = {
        {{}, CCommandLineInfo::FileNew, ""},
        {{"/home/u/site.phn"}, CCommandLineInfo::FileOpen, "/home/u/site.phn"},
        {{"/p", "site.phn"}, CCommandLineInfo::FilePrint, "site.phn"},
        {{"-P", "site.phn"}, CCommandLineInfo::FilePrint, "site.phn"},
        {{"/pt", "site.phn", "printer", "driver", "port"}, CCommandLineInfo::FilePrintTo, "site.phn"},
        {{"/dde"}, CCommandLineInfo::FileDDE, ""},
        {{"/unregister"}, CCommandLineInfo::AppUnregister, ""},
    };
    for (const Case& c : cases) {
        CCommandLineInfo info;
        info.ParseCommandLine(c.args);
        EXPECT_EQ(info.m_nShellCommand, c.command) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(info.m_strFileName, c.file);
    }
    CCommandLineInfo printTo;
    // After /pt the order is file, printer, driver, port; distinct values here show that none of
    // the checked ones are swapped.
    printTo.ParseCommandLine({"/pt", "a.phn", "lp0", "drv", "usb"});
    EXPECT_EQ(printTo.m_strPrinterName, "lp0");
    EXPECT_EQ(printTo.m_strPortName, "usb");
}

namespace {
// Puts a zero byte after each character, which is little-endian UTF-16 for ASCII input only.
std::string Utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}
// Builds a block in which every key and value ends with a 16-bit zero and the value follows its
// key directly. The 9 bytes of junk in front put the UTF-16 text at an odd offset, so the parser
// can't rely on even positions. The junk literal is split because the E would otherwise be taken
// as part of the hex escape.
std::string Block(const std::string& version)
{
    return std::string("\x7f"
                       "ELF junk",
                       9) +
           Utf16("VS_VERSION_INFO") + std::string(2, '\0') + Utf16("FileDescription") + std::string(2, '\0') +
           Utf16("Noise data") + std::string(2, '\0') + Utf16("FileVersion") + std::string(2, '\0') +
           Utf16(version) + std::string(2, '\0') + Utf16("InternalName") + std::string(2, '\0') + Utf16("X") +
           std::string(2, '\0');
}
} // namespace

TEST(VersionInfo, VersionTextsFromTheBlock)
{
    std::string description = "unchanged", version = "unchanged";
    EXPECT_TRUE(ParseVersionResource(Block("1.2.3 beta"), description, version));
    EXPECT_EQ(description, "Noise data");
    // The version text is converted to upper case, while the description above keeps its case.
    EXPECT_EQ(version, "1.2.3 BETA");
    // More than 19 characters: empty.
    EXPECT_TRUE(ParseVersionResource(Block("1.2.3.4.5.6.7.8.9.10"), description, version));
    // This text has 20 characters, one too many. The call still returns true, because the block
    // itself was found.
    EXPECT_EQ(version, "");
    // Both are set again so that the failing call can be seen to leave its outputs alone.
    description = version = "unchanged";
    EXPECT_FALSE(ParseVersionResource("no block here", description, version));
    EXPECT_EQ(description, "unchanged");
    EXPECT_EQ(version, "unchanged");
}

// As the version note lays it out: each value aligned to four bytes after its key.
TEST(VersionInfo, AValueAlignedAfterItsKeyIsRead)
{
    // Two of the four zero bytes end the key and two are padding, which must be skipped and not be
    // taken for an empty value.
    const std::string block = Utf16("VS_VERSION_INFO") + std::string(2, '\0') + Utf16("FileVersion") +
                              std::string(4, '\0') + Utf16("0.1") + std::string(2, '\0');
    std::string description = "unchanged", version;
    EXPECT_TRUE(ParseVersionResource(block, description, version));
    EXPECT_EQ(version, "0.1");
    // A block without a description still succeeds and leaves that output as it was.
    EXPECT_EQ(description, "unchanged");
}

namespace {
// An 8-bit bitmap file: 14-byte header, 40-byte information header, 256 colours, bits.
std::string MakeBmp(int width, int height)
{
    // Rows are padded to a multiple of four bytes: width 5 gives (5 + 3) & ~3 = 8.
    const int stride = (width + 3) & ~3;
    // A negative height marks a picture stored from the top down; the size needs its absolute
    // value.
    const int rows = height < 0 ? -height : height;
    const std::uint32_t bits = static_cast<std::uint32_t>(stride * rows);
    std::string f(14 + 40 + 1024 + bits, '\0');
    // Fields are copied with memcpy because offsets such as 2 and 10 are not aligned for 32-bit
    // access. The bytes land in host order, so the file is right on a little-endian machine.
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&f[at], &v, 2); };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<std::uint32_t>(f.size()));
    put32(10, 14 + 40 + 1024);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    put16(26, 1);
    put16(28, 8);
    // The colour table starts at 54 with four bytes per entry: blue, green, red and one reserved.
    // Byte 84 is therefore the red of colour 7.
    f[54 + 4 * 7 + 2] = '\x40'; // colour 7 is red 0x40
    return f;
}
} // namespace

// The program finds its own file (and so its folder, where the logo lies) where there is no /proc (a
// container): the child hides /proc under an empty file system of its own mount namespace.
TEST(VersionInfo, TheProgramsFileIsFoundWithoutProc)
{
    // Read before /proc is hidden, as the child has no other way to learn the right answer.
    const std::string expected = std::filesystem::read_symlink("/proc/self/exe").string();
    ASSERT_EQ(ProgramFilePath(), expected);
    const auto run = testenv::RunWithPrivateMounts({}, [&] {
        // The return values become the child's status: 77 for a refused mount, which skips the
        // test, 2 and 1 for the failures named at the end.
        if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k,mode=0555") != 0)
            return 77;
        // Without this check the test could pass with /proc still visible and prove nothing.
        if (::access("/proc/self/exe", F_OK) == 0)
            return 2;
        const std::string found = ProgramFilePath();
        if (found != expected) {
            std::fprintf(stderr, "found \"%s\"\n", found.c_str());
            return 1;
        }
        return 0;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a mount namespace of its own is needed to hide /proc, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "/proc cannot be covered here; a host without /proc is not tried";
    EXPECT_EQ(run.status, 0) << "1: not found (above), 2: /proc still there";
}

TEST(SplashBitmap, ReadsAnEightBitBitmap)
{
    auto bmp = ParseSplashBitmap(MakeBmp(5, 3));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 5);
    EXPECT_EQ(bmp->height, 3);
    EXPECT_TRUE(bmp->bottomUp);
    // The parsed colour holds red in bits 16 to 23, unlike the colours of the contrast functions
    // below.
    EXPECT_EQ(bmp->colors[7], 0x400000u);
    // Three rows of 8 bytes, so the padding is kept in the bits.
    EXPECT_EQ(bmp->bits.size(), 8u * 3);
    auto topDown = ParseSplashBitmap(MakeBmp(4, -2));
    ASSERT_TRUE(topDown);
    EXPECT_FALSE(topDown->bottomUp);
}

TEST(SplashBitmap, WrongHeaderFieldsGiveNoSplash)
{
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        int bytes;
    };
    // Each entry overwrites one field of a valid 16 by 16 bitmap, so a rejection is due to that
    // field. Offset 54 would place the bits on the colour table. The huge width would overflow
    // when rounded up to a stride, and 0x80000000 is the smallest int, whose negation overflows.
    const Case cases[] = {
        {"type", 0, 0x4D43, 2},
        {"file size beyond the data", 2, 0x7FFFFFFF, 4},
        {"offset of the bits", 10, 54, 4},
        {"information size", 14, 12, 4},
        {"width 0", 18, 0, 4},
        {"width huge", 18, 0x7FFFFFFF, 4},
        {"height 0", 22, 0, 4},
        {"height huge", 22, 0x80000000, 4},
        {"bit count", 28, 24, 2},
        {"compressed", 30, 1, 4},
        {"planes", 26, 2, 2},
    };
    for (const Case& c : cases) {
        std::string f = MakeBmp(16, 16);
        // For two-byte fields this copies the low half of the value, again on a little-endian
        // machine.
        std::memcpy(&f[c.at], &c.value, c.bytes);
        EXPECT_FALSE(ParseSplashBitmap(f)) << c.what;
    }
    std::string cut = MakeBmp(16, 16);
    cut.resize(cut.size() - 10);
    EXPECT_FALSE(ParseSplashBitmap(cut)) << "fewer bits than the picture needs";
    // 30 bytes end inside the information header, so its later fields can't be read.
    EXPECT_FALSE(ParseSplashBitmap(cut.substr(0, 30))) << "headers cut short";
}

TEST(ShellRegistration, WritesDesktopEntryAndMimeType)
{
    testenv::TempDir data;
    ShellFileType type{".PHN", "PhonaraDocument", "Phonara Type 3790 Project File",
                       "application/x-phonara-project"};
    // Starts as true to show that a successful call clears it.
    bool failed = true;
    EXPECT_TRUE(RegisterShellFileTypes(data.path(), "/opt/pho nara/phonara", type, failed));
    EXPECT_FALSE(failed);
    std::string desktop = testenv::ReadFileBytes(data / "applications/phonara.desktop");
    EXPECT_NE(desktop.find("MimeType=application/x-phonara-project;\n"), std::string::npos);
    // The path contains a space and must be quoted, with %f outside the quotes.
    EXPECT_NE(desktop.find("Exec=\"/opt/pho nara/phonara\" %f\n"), std::string::npos);
    std::string mime = testenv::ReadFileBytes(data / "mime/packages/phonara.xml");
    EXPECT_NE(mime.find("<mime-type type=\"application/x-phonara-project\">"), std::string::npos);
    // The extension is given as .PHN but the pattern is written in lower case.
    EXPECT_NE(mime.find("<glob pattern=\"*.phn\"/>"), std::string::npos);
    EXPECT_NE(mime.find("Phonara Type 3790 Project File"), std::string::npos);
    // The same registration again changes nothing.
    EXPECT_FALSE(RegisterShellFileTypes(data.path(), "/opt/pho nara/phonara", type, failed));
}

TEST(ShellRegistration, UnwritableFolderReportsFailure)
{
    testenv::TempDir data;
    // A plain file of that name keeps the folder from being created.
    testenv::WriteFileBytes(data / "applications", "a file where the folder should be");
    ShellFileType type{".PHN", "PhonaraDocument", "Project", "application/x-phonara-project"};
    bool failed = false;
    RegisterShellFileTypes(data.path(), "/usr/bin/phonara", type, failed);
    EXPECT_TRUE(failed);
}

TEST(ContrastColors, LightnessDecides)
{
    // Lightness is the mean of the largest and smallest channel: 128/255 is just above one half
    // and gives black text, 127/255 is just below and gives white.
    EXPECT_EQ(GetContrastTextColor(0x808080), 0x000000u); // lightness about 0.502
    EXPECT_EQ(GetContrastTextColor(0x7F7F7F), 0xFFFFFFu);
    EXPECT_EQ(GetContrastGrayColor(0xFFFFFF), 0x606060u);
    EXPECT_EQ(GetContrastGrayColor(0x000080), 0xA0A0A0u);
    // Red is the low byte in these colours, so 0x0000FF is red and 0xFF0000 is blue.
    HLS red = RGBToHLS(0x0000FF);
    EXPECT_DOUBLE_EQ(red.hue, 0);
    EXPECT_DOUBLE_EQ(red.saturation, 1);
    EXPECT_DOUBLE_EQ(RGBToHLS(0xFF0000).hue, 240); // blue
    EXPECT_DOUBLE_EQ(RGBToHLS(0xFF00FF).hue, 300); // magenta: negative hue wraps
}

TEST(OSVersion, ReleaseNumbers)
{
    // Build is the third number, here 0; the -18 after the dash doesn't count.
    OSVersionInfo info = ParseOSRelease("Linux", "6.1.0-18-amd64");
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 0u);
    EXPECT_EQ(GetOSMajorVersion(), GetOSVersionInfo().dwMajorVersion);
    EXPECT_GE(GetOSMajorVersion(), 4u);
}
