// The export file question, settings by full path, free space, folder choice and opening a file
// with the desktop's application (stub xdg-mime and xdg-open programs on PATH).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/desktop_opening.h"
#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/prompts.h"
#include "platform/settings_store.h"
#include "tests/app/export_helpers.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using platform::SettingsScope;
using platform::SettingsStore;
using platform::SettingsValue;

namespace {

// Puts a folder of stub programs first on PATH (or alone) for the life of the object.
class UtilitiesStubPath {
public:
    // With alone set, PATH names nothing but the stub folder, so a program the test did not add
    // cannot be found by name. Otherwise the stubs shadow the real programs and the rest of PATH
    // stays reachable. The scripts start either way, since they name /bin/sh by its full path.
    explicit UtilitiesStubPath(bool alone = false)
    {
        const char* old = std::getenv("PATH");
        // Copied at once, because the pointer from getenv may no longer be valid after the setenv
        // below. An unset PATH counts as empty.
        m_old = old ? old : "";
        const std::string path = alone ? m_dir.path().string() : m_dir.path().string() + ":" + m_old;
        setenv("PATH", path.c_str(), 1);
    }
    // The body runs before the members are destroyed, so PATH stops naming the folder before m_dir
    // goes.
    ~UtilitiesStubPath() { setenv("PATH", m_old.c_str(), 1); }
    // A shell script named name with the given body.
    void Add(const std::string& name, const std::string& body)
    {
        const auto file = m_dir / name;
        testenv::WriteFileBytes(file, "#!/bin/sh\n" + body + "\n");
        // Without the execute bit the PATH search would not run the script. Adding a name a second
        // time replaces the earlier script, which the xdg-open test relies on.
        chmod(file.c_str(), 0755);
    }
    fs::path operator/(const std::string& name) const { return m_dir / name; }

private:
    testenv::TempDir m_dir;
    std::string m_old;
};

// A default application for worksheets, or none (an empty answer).
void AddXdgMime(UtilitiesStubPath& path, const std::string& application)
{
    // The stub answers this one query and exits with 1 on any other, so a wrong verb or MIME type
    // shows up as no application. The name stands inside single quotes and must not contain one
    // itself. An empty name still prints a newline and exits with 0.
    path.Add("xdg-mime", "[ \"$1 $2 $3\" = \"query default application/vnd.ms-excel\" ] || exit 1\necho '" +
                             application + "'");
}

} // namespace

TEST(RegistryPaths, ReadTheSettingsScopes)
{
    auto& user = SettingsStore::ForScope(SettingsScope::User);
    auto& machine = SettingsStore::ForScope(SettingsScope::Machine);
    // The two escaped bytes are one UTF-8 letter; they must come back unchanged.
    ASSERT_TRUE(user.Write("software\\Zerant\\Phonara\\Reg", "Text", SettingsValue::String("Wert \xC3\xA4")));
    ASSERT_TRUE(user.Write("software\\Zerant\\Phonara\\Reg", "Number", SettingsValue::Int32(0x12345678)));
    ASSERT_TRUE(user.Write("software\\Zerant\\Phonara\\Reg", "", SettingsValue::String("default")));
    ASSERT_TRUE(
        user.Write("software\\Zerant\\Phonara\\Reg", "Long", SettingsValue::String(std::string(200, 'x'))));
    ASSERT_TRUE(machine.Write("software\\Zerant\\Environmental\\ASK6150", "Port", SettingsValue::Int32(2)));

    // The first part of the path picks the scope, and the rest is the key within it.
    EXPECT_EQ(ReadRegistryString("HKEY_CURRENT_USER\\software\\Zerant\\Phonara\\Reg", "Text"),
              "Wert \xC3\xA4");
    // Root, key and value name are all matched without regard to case.
    EXPECT_EQ(ReadRegistryString("hkey_current_user\\SOFTWARE\\zerant\\Phonara\\Reg", "text"),
              "Wert \xC3\xA4");
    // An empty value name reads the key's default value.
    EXPECT_EQ(ReadRegistryString("HKEY_CURRENT_USER\\software\\Zerant\\Phonara\\Reg", ""), "default");
    EXPECT_EQ(ReadRegistryString("HKEY_CURRENT_USER\\software\\Zerant\\Phonara\\Reg", "Missing"), "");
    EXPECT_EQ(ReadRegistryString("HKEY_CURRENT_USER\\software\\Zerant\\Nothing", "Text"), "");
    // The key exists for the user only: a machine path does not fall back to the user's settings.
    EXPECT_EQ(ReadRegistryString("HKEY_LOCAL_MACHINE\\software\\Zerant\\Phonara\\Reg", "Text"), "");
    // 200 characters and the ending zero do not fit the reader's 200 bytes.
    EXPECT_EQ(ReadRegistryString("HKEY_CURRENT_USER\\software\\Zerant\\Phonara\\Reg", "Long"), "");

    unsigned char buffer[8] = {};
    // The result is the number of bytes copied, 4 for a 32-bit value, and not the size of the
    // buffer.
    EXPECT_EQ(
        ReadRegistryDword("HKEY_LOCAL_MACHINE\\software\\Zerant\\Environmental\\ASK6150", "Port", buffer, 8),
        4u);
    EXPECT_EQ(buffer[0], 2);
    // The given size cuts the copy short. 0x12345678 lies in memory as 78 56 34 12, so two bytes
    // give 0x78 and 0x56. The third byte still holds the 0 of the read before; a copy past the
    // limit would have put 0x34 there.
    EXPECT_EQ(ReadRegistryDword("HKEY_CURRENT_USER\\software\\Zerant\\Phonara\\Reg", "Number", buffer, 2),
              2u);
    EXPECT_EQ(buffer[0], 0x78);
    EXPECT_EQ(buffer[1], 0x56);
    EXPECT_EQ(buffer[2], 0);
    EXPECT_EQ(ReadRegistryDword("HKEY_CURRENT_USER\\software\\Zerant\\Phonara\\Reg", "Missing", buffer, 8),
              0u);
    // A root under which nothing was stored gives 0 bytes, like a missing value.
    EXPECT_EQ(ReadRegistryDword("HKEY_USERS\\.DEFAULT", "x", buffer, 8), 0u);
    // The binary reader copies the value's bytes the same way.
    unsigned char bytes[200] = {};
    EXPECT_EQ(ReadRegistryBinary("HKEY_LOCAL_MACHINE\\software\\Zerant\\Environmental\\ASK6150", "Port",
                                 bytes, sizeof bytes),
              4u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(ReadRegistryBinary("HKEY_CURRENT_USER\\software\\Zerant\\Phonara\\Reg", "Missing", bytes,
                                 sizeof bytes),
              0u);
    EXPECT_EQ(ReadRegistryString("", ""), "");
}

TEST(RegistryPaths, WorksheetTypeIsTheDesktopsDefaultApplication)
{
    {
        // Each case has its own block, so that PATH is put back before the next stub folder is set
        // up.
        UtilitiesStubPath path;
        AddXdgMime(path, "calc.desktop");
        EXPECT_EQ(ReadRegistryString("HKEY_CLASSES_ROOT\\.xls", ""), "calc.desktop");
        // The stub accepts only the exact MIME type, so the upper case extension must have been
        // mapped to it before the query.
        EXPECT_EQ(ReadRegistryString("HKEY_CLASSES_ROOT\\.XLS", ""), "calc.desktop");
        // The desktop stands in for the default value only; a named value of the same key stays
        // empty.
        EXPECT_EQ(ReadRegistryString("HKEY_CLASSES_ROOT\\.xls", "Content Type"), "");
        EXPECT_TRUE(IsWorksheetProgramRegistered());
    }
    {
        UtilitiesStubPath path;
        AddXdgMime(path, "");
        // The stub succeeds here but prints an empty line: the answer decides, not the exit status
        // alone.
        EXPECT_FALSE(IsWorksheetProgramRegistered());
    }
    {
        UtilitiesStubPath path(true); // no xdg-mime at all
        EXPECT_FALSE(IsWorksheetProgramRegistered());
    }
}

TEST(DiskFree, AgreesWithDf)
{
    testenv::TempDir dir;
    auto df = [&] {
        int code = 0;
        // df prints a heading and then the figure; tail keeps the figure, and -B1 makes it bytes.
        // The exit code checked below is that of the whole pipeline.
        const std::string out = exporttest::RunShell(
            "df --output=avail -B1 " + exporttest::Quote(dir.path().string()) + " | tail -1", code);
        EXPECT_EQ(code, 0);
        return std::stoull(out);
    };
    // Others write to the same disk meanwhile: ours lies between two readings of df (give or take).
    const std::uint64_t before = df();
    const std::uint64_t ours = GetDiskFreeBytes(dir.path().string());
    const std::uint64_t oursEx = GetDiskFreeBytesEx(dir.path().string());
    const std::uint64_t drive = GetFreeDiskSpace(dir.path().string());
    const std::uint64_t after = df();
    // 64 MiB, or 67108864 bytes, of allowance for other writers.
    const std::uint64_t slack = 64ull << 20;
    for (std::uint64_t value : {ours, oursEx, drive}) {
        // The slack is added to the value instead of taken from the minimum, because an unsigned
        // subtraction would wrap on a disk with less than 64 MiB free. Free space can grow or
        // shrink between the readings, hence min and max.
        EXPECT_GE(value + slack, std::min(before, after));
        EXPECT_LE(value, std::max(before, after) + slack);
    }
    // A missing folder gives 0, not the free space of the disk its parent is on.
    EXPECT_EQ(GetDiskFreeBytes((dir / "missing").string()), 0u);
    EXPECT_EQ(GetDiskFreeBytes(""), 0u);
}

TEST(BrowseForFolder, AnswerEndsInASlashCancelGivesTheStart)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts installed(prompts);
    // The answers are queued and used up in this order, one for each question.
    prompts.AnswerFolder(std::string("/data/Exports"));
    prompts.AnswerFolder(std::string("/"));
    prompts.AnswerFolder(std::nullopt);
    EXPECT_EQ(BrowseForFolder("/home"), "/data/Exports/");
    // The root already ends in a slash and gets no second one.
    EXPECT_EQ(BrowseForFolder("/home"), "/");
    // On cancel the start folder comes back as it was given, without a slash added.
    EXPECT_EQ(BrowseForFolder("/home/Start"), "/home/Start");
}

class ExportFileDialogTest : public ::testing::Test {
protected:
    // A null entry clears the whole section. The application object is shared by the tests, so
    // without this the folder and type stored by one test would turn up in the next.
    void SetUp() override { app.WriteProfileString("EXPORT", nullptr, nullptr, false, true); }
    // The default "-" tells a missing entry from one stored as empty.
    std::string Setting(const char* entry) { return app.GetProfileString("EXPORT", entry, "-", false, true); }

    CMainApp& app = GetMainApp();
    platform::ScriptedPrompts prompts;
    // Declared after prompts, so it is destroyed first and never refers to a prompts object that
    // is gone.
    platform::ScopedPrompts installed{prompts};
    testenv::TempDir dir;
};

TEST_F(ExportFileDialogTest, AsksWithTheStoredFolderAndTypeAndStoresTheChoice)
{
    UtilitiesStubPath path;
    AddXdgMime(path, ""); // no worksheet program: no check box
    // The stored folder has to exist to be offered as the start; the test of the vanished folder
    // shows the other case.
    app.WriteProfileString("EXPORT", "Path", dir.path().c_str(), false, true);
    app.WriteProfileInt("EXPORT", "Filetype", 2, false, true);
    // "Sub Folder" is never created: the choice is stored without looking for it on the disk.
    const std::string chosen = (dir / "Sub Folder" / "Noise Data").string();
    prompts.AnswerSaveFile(platform::SaveChoice{chosen, 2, true});

    // The first character is a mark and the path follows it: a blank for a plain save, '*' when
    // the file is to be launched afterwards. The box was answered with true here, yet the mark is
    // a blank.
    EXPECT_EQ(ExportFileDialog("Profile"), " " + chosen + ".xls"); // case kept, the type's extension added
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    const auto asked = prompts.AskedSoFar()[0];
    EXPECT_EQ(asked.kind, platform::ScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(asked.request.title, "Export Profile data to");
    EXPECT_EQ(asked.request.filter,
              "Tab separated ASCII File (*.txt) |*.txt| Worksheet File (*.xls) |*.xls||");
    EXPECT_FALSE(asked.request.open);
    EXPECT_EQ(asked.request.initialPath, dir.path().string());
    // Types count from 1, so 2 is the second pair of the filter, and the default extension follows
    // it.
    EXPECT_EQ(asked.request.filterIndex, 2);
    EXPECT_EQ(asked.request.defaultExtension, "xls");
    EXPECT_EQ(asked.request.checkBox, "");
    EXPECT_FALSE(GetLaunchAfterSave()); // a check box that was not shown asks for nothing

    EXPECT_EQ(Setting("Path"), (dir / "Sub Folder").string());
    EXPECT_EQ(app.GetProfileInt("EXPORT", "Filetype", 0, false, true), 2);
}

TEST_F(ExportFileDialogTest, CheckBoxOnlyWithAWorksheetProgram)
{
    UtilitiesStubPath path;
    AddXdgMime(path, "calc.desktop");
    // An extension already typed is kept in its own case: Report.TXT does not become
    // Report.TXT.txt.
    prompts.AnswerSaveFile(platform::SaveChoice{"/x/Report.TXT", 1, true});
    prompts.AnswerSaveFile(platform::SaveChoice{"/x/Report.XLS", 2, false});
    EXPECT_EQ(ExportFileDialog("Spectrum"), "*/x/Report.TXT");
    EXPECT_TRUE(GetLaunchAfterSave());
    EXPECT_EQ(ExportFileDialog("Spectrum"), " /x/Report.XLS");
    // Each question sets the flag anew, so the true of the first save does not linger.
    EXPECT_FALSE(GetLaunchAfterSave());
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].request.checkBox, "Launch Spreadsheet program after save");
    // Nothing stored yet: no start folder and the first type.
    EXPECT_EQ(asked[0].request.initialPath, "");
    // With no type stored, 0 is passed on as it is, while the default extension falls back to that
    // of the first type.
    EXPECT_EQ(asked[0].request.filterIndex, 0);
    EXPECT_EQ(asked[0].request.defaultExtension, "txt");
    EXPECT_EQ(Setting("Path"), "/x");
}

TEST_F(ExportFileDialogTest, CancelAndAVanishedFolder)
{
    UtilitiesStubPath path(true); // no xdg-mime
    // This folder is never created, so the dialog gets no start folder, though the setting itself
    // stays as it is.
    app.WriteProfileString("EXPORT", "Path", (dir / "gone").c_str(), false, true);
    // 7 is outside the two types. It must survive the cancel unchanged, which shows that the
    // dialog does not write a corrected type back.
    app.WriteProfileInt("EXPORT", "Filetype", 7, false, true);
    prompts.AnswerSaveFile(std::nullopt);
    EXPECT_EQ(ExportFileDialog("Total"), "");
    EXPECT_EQ(prompts.AskedSoFar().at(0).request.initialPath, "");
    EXPECT_EQ(Setting("Path"), (dir / "gone").string()); // nothing stored on cancel
    EXPECT_EQ(app.GetProfileInt("EXPORT", "Filetype", 0, false, true), 7);

    prompts.AnswerSaveFile(platform::SaveChoice{"/top", 1, false});
    EXPECT_EQ(ExportFileDialog("Total"), " /top.txt");
    // For a file directly under the root the stored folder is "/" and not an empty string.
    EXPECT_EQ(Setting("Path"), "/");
}

TEST(OpenWithShell, HandsTheFileToXdgOpenAndShowsItsFailure)
{
    testenv::TempDir dir;
    // The blank in the name shows that the path reaches the opener as one argument.
    const std::string file = (dir / "Result Table.xls").string();
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts installed(prompts);
    {
        UtilitiesStubPath path;
        // printf adds no newline, so the recorded bytes can be compared with the path directly.
        path.Add("xdg-open", "printf '%s' \"$1\" > " + exporttest::Quote((dir / "opened").string()));
        OpenWithShell(file);
        // Read straight after the call, so a quick opener must have ended before OpenWithShell
        // returns.
        EXPECT_EQ(testenv::ReadFileBytes(dir / "opened"), file);
        EXPECT_TRUE(prompts.AskedSoFar().empty());
    }
    {
        UtilitiesStubPath path;
        // What the opener writes to its error output becomes the text of the message.
        path.Add("xdg-open", "echo 'no method available for opening it' >&2\nexit 3");
        OpenWithShell(file);
        // This opener fails without a word, so the text has to come from its exit status, 2.
        path.Add("xdg-open", "exit 2");
        OpenWithShell(file);
    }
    {
        // No xdg-open can be found here: the failure is in starting the program, not in its
        // result.
        UtilitiesStubPath path(true);
        OpenWithShell(file);
    }
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, "no method available for opening it");
    EXPECT_EQ(asked[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(asked[1].text, "The file does not exist.");
    EXPECT_EQ(asked[2].text, "xdg-open: No such file or directory");
}

// An opener that answers late (it waits for the test's word): the caller does not wait for it; the
// installed watch is handed the run, and the failure is said when the run has ended.
TEST(OpenWithShell, AnOpenerThatFailsLateIsWatchedAndItsFailureSaid)
{
    testenv::TempDir dir;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts installed(prompts);
    const fs::path release = dir / "release";
    // Opening a FIFO for reading blocks until someone opens it for writing. That holds the script
    // at its first command for as long as the test wants, without any sleeping.
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    UtilitiesStubPath path;
    path.Add("xdg-open", "read answer < " + exporttest::Quote(release.string()) +
                             "\necho 'the file has no application' >&2\nexit 4");
    std::shared_ptr<DesktopOpening> watched;
    std::function<void()> ended;
    // The watch gets the run and a follow-up to call once the run has ended. This one only keeps
    // both, so the test decides when the follow-up happens.
    const OpeningWatch before = SetOpeningWatch([&](std::shared_ptr<DesktopOpening> run, std::function<void()> then) {
        watched = std::move(run);
        ended = std::move(then);
    });
    OpenWithShell((dir / "a.xls").string()); // returns while the opener waits for its word
    // Put back before the first assertion that could leave the test, because the lambda refers to
    // local variables.
    SetOpeningWatch(before);
    ASSERT_NE(watched, nullptr) << "the run is handed to the watch";
    EXPECT_FALSE(watched->Ended());
    EXPECT_TRUE(prompts.AskedSoFar().empty());

    // This open blocks in turn until the script has opened its end, so the write cannot come too
    // early.
    const int fd = ::open(release.c_str(), O_WRONLY); // once the opener reads
    ASSERT_GE(fd, 0);
    // The newline completes the line that the script's read waits for.
    ASSERT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
    // The follow-up is called only after the run has ended, as the watch's part requires; the exit
    // status and the error text are complete by then.
    watched->Wait();
    ended();
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "the file has no application");
    EXPECT_EQ(asked[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}
