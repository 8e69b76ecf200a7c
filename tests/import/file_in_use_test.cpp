// The analyser module converters meet a file that another process holds: one message, "File already in
// use", and nothing made for it. Driven through the import-dump tool, whose "--held" option has a
// second process lock the downloaded copy exclusively while the import converts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "convert/file_names.h"
#include "tests/support/test_env.h"
#include "tests/tools/fft_file.h"
#include "tests/tools/frequency_file.h"
#include "tests/tools/logging_ext_file.h"
#include "tests/tools/logging_file.h"

namespace {

#ifdef IMPORT_DUMP
// What the import-dump tool prints for the first file, the others lying beside it.
std::string InUseDumpOf(const std::string& options, const std::string& first,
                        const std::map<std::string, std::string>& files)
{
    testenv::TempDir dir;
    std::string command = std::string(IMPORT_DUMP) + " " + options + " " + (dir.path() / first).string();
    for (const auto& [name, bytes] : files) {
        testenv::WriteFileBytes(dir.path() / name, bytes);
        if (name != first)
            command += " " + (dir.path() / name).string();
    }
    command += " > " + (dir.path() / "out.txt").string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return testenv::ReadFileBytes(dir.path() / "out.txt");
}

bool InUseHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The messages shown, the last part of a dump.
std::string InUseMessages(const std::string& dump)
{
    const std::size_t at = dump.rfind("messages\n");
    return at == std::string::npos ? dump : dump.substr(at);
}

std::map<std::string, std::string> FrequencyAnalysis()
{
    const frequencyfile::Options o;
    return {{"M.TOM", frequencyfile::Tom(o)},
            {"M.TOP", frequencyfile::Profile(o, o.profile, 3)},
            {"M.PRP", frequencyfile::Profile(o, o.report, 3)},
            {"M.PRS", frequencyfile::Prs(3)}};
}

TEST(FileInUse, AHeldFileGivesOneMessageAndNothingElse)
{
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"M.S3", {{"M.S3", loggingfile::Write(loggingfile::Options{})}}},
        {"M.S1D", {{"M.S1D", loggingext::File(loggingext::Options{})}}},
        {"M.TOM", FrequencyAnalysis()},
        {"S.FFT", {{"S.FFT", fftfile::Write(fftfile::Options{})}}},
    };
    for (const auto& c : cases) {
        // Free, the file converts (so the held case below fails for the lock alone).
        const std::string free = InUseDumpOf("", c.name, c.files);
        EXPECT_TRUE(InUseHas(free, "document ")) << c.name;
        EXPECT_FALSE(InUseHas(InUseMessages(free), "File already in use")) << c.name << "\n"
                                                                           << InUseMessages(free);

        const std::string held = InUseDumpOf("--held", c.name, c.files);
        EXPECT_EQ(InUseMessages(held), "messages\n  \"File already in use: " + std::string(c.name) + "\"\n")
            << c.name;
        EXPECT_FALSE(InUseHas(held, "collection ")) << c.name;
    }
}

TEST(FileInUse, APickedFileInUseIsNamedInCapitalsByTheConverterAndThenTheImport)
{
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"m.s3", {{"m.s3", loggingfile::Write(loggingfile::Options{})}}},
        {"s.fft", {{"s.fft", fftfile::Write(fftfile::Options{})}}},
    };
    for (const auto& c : cases) {
        const std::string held = InUseDumpOf("--picked --held", c.name, c.files);
        // The converter's message, then the import's own for the picked file that failed.
        EXPECT_EQ(InUseMessages(held), "messages\n  \"File already in use: " + UpperCase(c.name) +
                                           "\"\n  \"Unexpected file format in file: " + UpperCase(c.name) +
                                           "\"\n")
            << c.name;
    }
}

TEST(FileInUse, HeldProfileFilesBesideTheTotalsAreEachNamedOnce)
{
    const std::string dump = InUseDumpOf("--held-beside", "M.TOM", FrequencyAnalysis());
    EXPECT_TRUE(InUseHas(dump, "document \"M.tom\""));
    EXPECT_FALSE(InUseHas(dump, "document \"M.top\""));
    EXPECT_FALSE(InUseHas(dump, "document \"M.prp\""));
    EXPECT_EQ(InUseMessages(dump),
              "messages\n  \"File already in use: M.TOP\"\n  \"File already in use: M.PRP\"\n");
}
#endif

} // namespace
