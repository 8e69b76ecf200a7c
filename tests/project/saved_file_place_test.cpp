// Where a saved project goes and whose it stays: the owner of a file root saves, temporaries nobody
// can guess, names as long as the file system takes, and names that are no file (a pipe).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_app.h"
#include "platform/prompts.h"
#include "platform/replace_file.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

class SavedFilePlaceTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetCurrentPrompts(&m_prompts); }
    void TearDown() override
    {
        if (CMainDoc* open = GetMainApp().m_pOpenProject)
            open->OnCloseDocument();
        platform::SetCurrentPrompts(nullptr);
    }
    std::unique_ptr<CMainDoc> MakeProject()
    {
        auto doc = std::make_unique<CMainDoc>();
        doc->m_bAutoDelete = false;
        EXPECT_TRUE(doc->OnNewDocument());
        new CZRViewCollection(doc->GetProjectRoot()->GetMeasurementBucket(), "Site A", 782, 782);
        return doc;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (auto& asked : m_prompts.AskedSoFar())
            if (asked.kind == platform::ScriptedPrompts::Kind::Message)
                texts.push_back(asked.text);
        return texts;
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    platform::ScriptedPrompts m_prompts;
    testenv::TempDir m_dir;
};

} // namespace

// Root saves a project of another user's in a shared folder: the file stays that user's, with its
// mode, and its owner saves it again afterwards.
TEST_F(SavedFilePlaceTest, RootSavingAnotherUsersProjectLeavesItTheirs)
{
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (!nobody)
        GTEST_SKIP() << "needs a second account: root saves a project of nobody's, which only root can give "
                        "nobody and save: run as root to act as nobody (there must be a user nobody)";
    // The test's folder lets others through to the shared folder, as a home or /srv would.
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
    const fs::path shared = m_dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path project = shared / "site.phn";
    {
        auto doc = MakeProject();
        ASSERT_TRUE(doc->OnSaveDocument(project.string()));
    }
    ASSERT_EQ(::chown(project.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(project.c_str(), 0600), 0);
    {
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnOpenDocument(project.string())) << ::testing::PrintToString(Messages());
        doc.SetModifiedFlag(true);
        ASSERT_TRUE(doc.OnSaveDocument(project.string())) << ::testing::PrintToString(Messages());
    }
    struct stat st {};
    ASSERT_EQ(::stat(project.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The owner opens and saves it as before.
    const int owner = testenv::RunAsUser(nobody->pw_uid, [&] {
        platform::ScriptedPrompts prompts;
        platform::SetCurrentPrompts(&prompts);
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        if (!doc.OnOpenDocument(project.string()))
            return 1;
        doc.SetModifiedFlag(true);
        return doc.OnSaveDocument(project.string()) ? 0 : 2;
    });
    EXPECT_EQ(owner, 0);
}

// File > Save of a project opened from a folder the user may not write, or from a file the user may
// not write, says that access was denied, not that another program is using it; the file stays as it
// was. Root writes anywhere: as root the saves are a child's that has become nobody.
TEST_F(SavedFilePlaceTest, ASaveToAFolderOrFileTheUserMayNotWriteSaysAccessWasDenied)
{
    const fs::path place = m_dir / "place", project = place / "site.phn";
    fs::create_directory(place);
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (::geteuid() == 0) {
        if (!nobody)
            GTEST_SKIP() << "root writes anywhere, and there is no user nobody to save as";
        ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
        ASSERT_EQ(::chown(place.c_str(), nobody->pw_uid, nobody->pw_uid), 0);
    }
    auto saves = [&] {
        platform::ScriptedPrompts prompts;
        platform::SetCurrentPrompts(&prompts);
        {
            auto doc = MakeProject();
            if (!doc->OnSaveDocument(project.string()))
                return 1;
        }
        const std::string saved = testenv::ReadFileBytes(project);
        const struct {
            const char* what;
            mode_t folderMode, fileMode;
        } cases[] = {{"a folder the user may not write", 0555, 0644},
                     {"a file the user may not write", 0755, 0444}};
        int failed = 0;
        for (const auto& c : cases) {
            if (::chmod(place.c_str(), c.folderMode) != 0 || ::chmod(project.c_str(), c.fileMode) != 0)
                return 2;
            CMainDoc doc;
            doc.m_bAutoDelete = false;
            if (!doc.OnOpenDocument(project.string()))
                return 3;
            const std::size_t before = prompts.AskedSoFar().size();
            doc.SetModifiedFlag(true);
            const bool written = doc.DoFileSave();
            const auto asked = prompts.AskedSoFar();
            const std::string said = asked.size() == before + 1 ? asked.back().text : "";
            if (written || said != project.string() + " cannot be written: access was denied." ||
                testenv::ReadFileBytes(project) != saved) {
                std::fprintf(stderr, "%s: %s, said \"%s\" (%zu messages)\n", c.what,
                             written ? "saved" : "not saved", said.c_str(), asked.size() - before);
                failed = 4;
            }
            ::chmod(place.c_str(), 0755);
        }
        return failed;
    };
    int status = 0;
    if (nobody) {
        status = testenv::RunAsUser(nobody->pw_uid, saves);
    } else {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(saves());
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        status = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    EXPECT_EQ(status, 0) << "1: the first save failed, 2: the modes were not set, 3: not opened, 4: another "
                            "answer (above)";
}

// The temporaries of a save carry the process's number and random bits: another user who plants
// links at every name a counter would give stops nothing.
TEST_F(SavedFilePlaceTest, TemporariesCannotBeGuessedAhead)
{
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        std::string name;
        const int fd = platform::CreateSiblingFile((m_dir / "p.phn").string(), &name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        names.push_back(fs::path(name).filename().string());
    }
    char pid[16];
    std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(::getpid()));
    const std::regex form("p\\.phn\\.~" + std::string(pid) + "-[0-9a-f]{16}\\.tmp");
    for (const std::string& name : names)
        EXPECT_TRUE(std::regex_match(name, form)) << name;
    EXPECT_NE(names[0], names[1]);
    for (const std::string& name : names)
        fs::remove(m_dir / name);

    // Links at the first thousand counter names of this process: the save goes through.
    for (unsigned n = 1; n <= 1000; ++n) {
        char planted[64];
        std::snprintf(planted, sizeof planted, "p.phn.~%x-%x.tmp", static_cast<unsigned>(::getpid()), n);
        fs::create_symlink(m_dir / "elsewhere", m_dir / planted);
    }
    auto doc = MakeProject();
    EXPECT_TRUE(doc->OnSaveDocument((m_dir / "p.phn").string())) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere"));
}

// A name as long as the file system takes is saved and opened again; the temporaries a save cut
// short left beside it are still known and removed.
TEST_F(SavedFilePlaceTest, AProjectWithTheLongestNameIsSavedAndItsStaleTemporariesGo)
{
    const std::string name = std::string(247, 'n') + ".phn"; // 251 bytes of the 255 a name may have
    const fs::path project = m_dir / name;
    auto doc = MakeProject();
    ASSERT_TRUE(doc->OnSaveDocument(project.string())) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());

    // A temporary of an ended process, named as a save makes it.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".~%x-%016x.tmp", static_cast<unsigned>(ended), 5u);
    const std::string stale = platform::SiblingStem(name, 255) + suffix;
    ASSERT_LE(stale.size(), 255u);
    testenv::WriteFileBytes(m_dir / stale, "cut short");
    // Another long name that starts the same way keeps its own.
    const std::string other = std::string(247, 'n') + ".bak";
    const std::string othersStale = platform::SiblingStem(other, 255) + suffix;
    ASSERT_NE(othersStale, stale);
    testenv::WriteFileBytes(m_dir / othersStale, "not this project's");

    doc->SetModifiedFlag(true);
    ASSERT_TRUE(doc->OnSaveDocument(project.string())) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(fs::exists(m_dir / stale));
    EXPECT_TRUE(fs::exists(m_dir / othersStale));
    doc.reset();
    CMainDoc reopened;
    reopened.m_bAutoDelete = false;
    EXPECT_TRUE(reopened.OnOpenDocument(project.string())) << ::testing::PrintToString(Messages());
}

// A pipe named as a project is refused at once, naming it, when opened and when saved to; nothing
// waits for a writer or a reader.
TEST_F(SavedFilePlaceTest, APipeIsNoProject)
{
    const fs::path pipe = m_dir / "pipe.phn";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    CMainDoc opened;
    opened.m_bAutoDelete = false;
    EXPECT_FALSE(opened.OnOpenDocument(pipe.string()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages().back().find(pipe.string()), std::string::npos) << Messages().back();

    auto doc = MakeProject();
    EXPECT_FALSE(doc->OnSaveDocument(pipe.string()));
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_NE(Messages().back().find(pipe.string()), std::string::npos) << Messages().back();
    struct stat st {};
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A project opened through a link is saved where the link leads: the temporaries a save cut short
// left beside that file go when the project is opened or saved, though nothing of them lies beside
// the link.
TEST_F(SavedFilePlaceTest, StaleTemporariesBesideTheFileALinkLeadsToGo)
{
    fs::create_directory(m_dir / "real");
    fs::create_directory(m_dir / "links");
    const fs::path real = m_dir / "real" / "p.phn", link = m_dir / "links" / "site.phn";
    {
        auto doc = MakeProject();
        ASSERT_TRUE(doc->OnSaveDocument(real.string()));
    }
    fs::create_symlink(real, link);
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    char name[64];
    std::snprintf(name, sizeof name, "p.phn.~%x-%016x.tmp", static_cast<unsigned>(ended), 9u);
    const fs::path stale = m_dir / "real" / name;

    testenv::WriteFileBytes(stale, "cut short");
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnOpenDocument(link.string())) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(fs::exists(stale));

    testenv::WriteFileBytes(stale, "cut short");
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.OnSaveDocument(link.string())) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::is_symlink(link));
}
