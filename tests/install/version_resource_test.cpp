/*
 * Checks version lookup and SZDD expansion on generated files, using outside tools as a second
 * opinion. Built program files are read both by the code under test and by Python's pefile, and
 * files packed by mscompress must expand to their original bytes, so both tools have to be
 * installed. Companion text files, truncated or altered programs and hand-made compressed streams
 * cover the remaining answers, including refusals.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "install/setup/szdd.h"
#include "install/setup/version_resource.h"
#include "tests/install/version_fixture.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using namespace install;
using installtest::ProgramFile;
using installtest::VersionFixture;

namespace {

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::uint8_t> ReadResourceBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string RunCommand(const std::string& command)
{
    // The exit status is dropped and a failed popen gives an empty string, so callers notice
    // trouble only by comparing the output.
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

} // namespace

TEST(VersionResource, ProgramFileGivesVersionTextAndLanguageLikeAnIndependentReader)
{
    testenv::TempDir dir;
    struct Case {
        std::uint16_t version[4];
        std::uint16_t language;
        const char* text;
    };
    // The second case uses 65535, the largest part a version can hold, which fills all five digits
    // and must not turn negative.
    const Case cases[] = {
        {{2, 0, 0, 1}, 0x0407, "00002,00000,00000,00001"},
        {{65535, 12, 300, 4}, 0x0409, "65535,00012,00300,00004"},
    };
    for (const auto& c : cases) {
        VersionFixture f;
        std::copy(std::begin(c.version), std::end(c.version), f.version);
        f.language = c.language;
        fs::path file = dir / "A.DLL";
        WriteFile(file, ProgramFile(f));
        EXPECT_EQ(FileVersionText(file), c.text);
        EXPECT_EQ(FileLanguage(file), c.language);

        // Prints the four version parts in the same zero-padded form as the expected text, then
        // the first word of each translation, which is the language, such as 0x0407. Since stderr
        // is merged into the output, a Python error shows up in the failed comparison.
        std::string script =
            "import pefile,sys\n"
            "pe=pefile.PE(sys.argv[1])\n"
            "fi=pe.VS_FIXEDFILEINFO[0]\n"
            "print('%05d,%05d,%05d,%05d'%(fi.FileVersionMS>>16,fi.FileVersionMS&65535,fi.FileVersionLS>>16,"
            "fi.FileVersionLS&65535))\n"
            "for info in pe.FileInfo[0]:\n"
            "  for var in getattr(info,'Var',[]):\n"
            "    v=var.entry[b'Translation']\n"
            "    print((v.decode() if isinstance(v,bytes) else v).split()[0])\n";
        WriteText(dir / "check.py", script);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%s\n0x%04x\n", c.text, c.language);
        EXPECT_EQ(
            RunCommand("/usr/bin/python3 " + (dir / "check.py").string() + " " + file.string() + " 2>&1"),
            expected);
    }
}

// The language comes from the translation table, not from the first "Translation" text in the block.
TEST(VersionResource, LanguageIsTheTranslationTablesNotAStringsText)
{
    VersionFixture f;
    // The strings are laid out ahead of the translation table, so a search of the block for that
    // word, ignoring case, would meet this comment first.
    f.strings = {{"Comments", "TRANSLATION\x01\x02"}, {"FileVersion", "2.0.0.1"}};
    f.language = 0x040C;
    auto info = ReadFileVersionInfo(ProgramFile(f));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->language, 0x040C);

    // The string table's key still carries the language as "040c04b0", yet without a translation
    // table the block must be readable and report no language.
    f.translation = false;
    info = ReadFileVersionInfo(ProgramFile(f));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->language);
}

TEST(VersionResource, CompanionFileOfACompressedProgram)
{
    testenv::TempDir dir;
    WriteText(dir / "TOOL.EX_", "SZDD");
    struct Case {
        const char* companion;
        const char* text;
        std::uint16_t language;
    };
    // The fields after the leading word are version and then hexadecimal language. In the second
    // line the spaces are dropped and the commas inside the version split it, so the text is
    // "00003" and the third field is 00000, giving language 0; the 409 is never reached. With the
    // third field missing or another leading word, both answers are empty.
    const Case cases[] = {
        {"VERSION_INFO,00002.00001,0407\r\nmore\r\n", "00002.00001", 0x0407},
        {"VERSION_INFO, 00003,00000,00000,00000 ,409", "00003", 0},
        {"VERSION_INFO,00004", "", 0},
        {"SOMETHING,00002,0407", "", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        WriteText(dir / "TOOL.VER", c.companion);
        EXPECT_EQ(FileVersionText(dir / "TOOL.EX_"), c.text) << c.companion;
        EXPECT_EQ(FileLanguage(dir / "TOOL.EX_"), c.language) << c.companion;
    }
    // A compressed program is told by the upper-case name the install script gives it.
    EXPECT_EQ(CompanionName("A:\\DISK1\\TOOL.EX_"), "A:\\DISK1\\TOOL.VER");
    EXPECT_EQ(CompanionName("A:\\DISK1\\tool.ex_"), std::nullopt);
    EXPECT_EQ(CompanionName("A:\\TOOL.EXE"), std::nullopt);
    // The last case left TOOL.VER empty, so 00005 can only come from the companion passed
    // explicitly.
    WriteText(dir / "tool.ver", "VERSION_INFO,00005,0409");
    EXPECT_EQ(FileVersionText(dir / "TOOL.EX_", dir / "tool.ver"), "00005");
    EXPECT_EQ(FileLanguage(dir / "TOOL.EX_", dir / "tool.ver"), 0x0409);
    EXPECT_EQ(FileVersionText(dir / "TOOL.EX_", std::nullopt), "");
    // A file without version block and not compressed has none.
    EXPECT_EQ(FileVersionText(dir / "TOOL.VER"), "");
    EXPECT_EQ(FileLanguage(dir / "MISSING.DLL"), 0);
}

TEST(VersionResource, DamagedProgramFilesHaveNoVersion)
{
    auto good = ProgramFile(VersionFixture());
    ASSERT_TRUE(ReadFileVersionInfo(good));
    // Every truncation and each single damaged byte of the headers and tree answers without a crash.
    // The block ends behind the section's start (0x200) and its resource tree (0x58 bytes).
    std::size_t blockEnd = 0x258 + installtest::VersionBlock(VersionFixture()).size();
    // Steps of 7 also cut at odd and unaligned offsets. The loop stops at the block's end because
    // losing only the zero padding behind it would leave the version intact.
    for (std::size_t size = 0; size < blockEnd; size += 7) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(size));
        EXPECT_FALSE(ReadFileVersionInfo(cut)) << size;
    }
    // The result is not checked, since a flipped byte in padding or in a string can leave the
    // version readable.
    for (std::size_t at = 0; at < good.size(); ++at) {
        auto bad = good;
        bad[at] ^= 0xFF;
        ReadFileVersionInfo(bad);
    }
    // The header offset at 0x3C reads as 0xFFFFFFFF here, far past the 100 bytes and prone to wrap
    // when added to.
    std::vector<std::uint8_t> text = {'M', 'Z'};
    text.resize(100, 0xFF);
    EXPECT_FALSE(ReadFileVersionInfo(text));
}

TEST(Szdd, FilesMadeByTheCompressorExpandByteIdentical)
{
    testenv::TempDir dir;
    std::vector<std::vector<std::uint8_t>> originals;
    originals.push_back({});
    originals.push_back(std::vector<std::uint8_t>(10000, ' '));
    originals.push_back(ProgramFile(VersionFixture()));
    std::vector<std::uint8_t> mixed;
    // The pattern repeats after 251 bytes, but the XOR value changes every 300, which mixes
    // matches with fresh data over a length well past the 4096-byte window.
    for (int i = 0; i < 20000; ++i)
        mixed.push_back(std::uint8_t((i * 7919) % 251 ^ (i / 300)));
    originals.push_back(mixed);
    for (std::size_t i = 0; i < originals.size(); ++i) {
        fs::path file = dir / ("F" + std::to_string(i) + ".EXE");
        WriteFile(file, originals[i]);
        // Running inside the directory puts the output beside the input, where it is read back
        // with an underscore added to the name.
        ASSERT_EQ(std::system(("cd " + dir.path().string() + " && mscompress " + file.filename().string() +
                               " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        auto compressed = ReadResourceBytes(dir / ("F" + std::to_string(i) + ".EXE_"));
        ASSERT_TRUE(IsSzdd(compressed)) << i;
        std::string error;
        auto expanded = ExpandSzdd(compressed, &error);
        ASSERT_TRUE(expanded) << i << error;
        EXPECT_EQ(*expanded, originals[i]) << i;
    }
}

TEST(Szdd, DamagedFilesAreRefusedWithAReason)
{
    std::vector<std::uint8_t> header = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0};
    auto withSize = [&](std::uint32_t size, std::vector<std::uint8_t> body) {
        auto bytes = header;
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(size >> (8 * i)));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool expands;
    };
    // A set bit in the control byte, lowest first, means a literal, a cleared one a two-byte
    // reference. In the last case F0 F0 gives position 0xFF0 and length 0 + 3, so three bytes are
    // copied from a window that starts out as spaces.
    const Case cases[] = {
        {{'S', 'Z'}, false},
        {std::vector<std::uint8_t>(header.begin(), header.end()), false},
        {withSize(0xFFFFFFFF, {0xFF, 'a'}), false}, // size beyond what the data holds
        {withSize(5, {0xFF, 'a', 'b'}), false},     // ends early
        {withSize(2, {0xFF, 'a', 'b'}), true},
        {withSize(3, {0x00, 0xF0, 0xF0}), true}, // a reference into the blank window
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string error;
        auto out = ExpandSzdd(cases[i].bytes, &error);
        EXPECT_EQ(bool(out), cases[i].expands) << i;
        // A reason must be present exactly when expansion fails.
        EXPECT_EQ(error.empty(), cases[i].expands) << i;
    }
    // This body expands when intact, so the refusal comes from the changed ninth header byte
    // alone.
    auto bad = withSize(2, {0xFF, 'a', 'b'});
    bad[8] = 'B';
    EXPECT_FALSE(ExpandSzdd(bad));
    EXPECT_EQ(*ExpandSzdd(withSize(3, {0x00, 0xF0, 0xF0})), std::vector<std::uint8_t>(3, ' '));
}
