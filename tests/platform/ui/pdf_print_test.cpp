#include <gtest/gtest.h>

#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/drawing_context.h"
#include "platform/print_info.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/print_loop.h"
#include "platform/temp_folder.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using testenv::ScopedEnv;

namespace {

// One page, printed without the printer dialog.
class OnePage : public platform::PrintClient {
public:
    bool OnPreparePrinting(platform::PrintInfo& info) override
    {
        info.direct = true;
        info.maxPage = 1;
        return DoPreparePrinting(info);
    }
    void OnDraw(platform::DrawingContext& dc) override { dc.TextOut(100, 100, "page"); }
};

// One page that fills the disk of folder while it is drawn (before the engine writes the page), and
// does not when fill is false.
class FillingPage : public OnePage {
public:
    FillingPage(fs::path folder, bool fill) : m_folder(std::move(folder)), m_fill(fill) {}
    void OnDraw(platform::DrawingContext& dc) override
    {
        if (m_fill) {
            const int fd =
                ::open((m_folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const std::string block(64 * 1024, 'x');
            while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
            }
            while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
            }
            if (fd >= 0)
                ::close(fd);
        }
        // Text and a picture: more than the engine keeps before it writes.
        for (int i = 0; i < 40; ++i)
            dc.TextOut(100, 100 + 40 * i,
                       "A line of the page that the disk has no room for " + std::to_string(i));
    }

private:
    fs::path m_folder;
    bool m_fill;
};

// Pages that end the printer's painting while the page given is drawn, as a print cut short.
class CutShort : public OnePage {
public:
    CutShort(int pages, int cutOn) : m_pages(pages), m_cutOn(cutOn) {}
    bool OnPreparePrinting(platform::PrintInfo& info) override
    {
        info.direct = true;
        info.maxPage = m_pages;
        return DoPreparePrinting(info);
    }
    void OnPrint(platform::DrawingContext& dc, platform::PrintInfo& info) override
    {
        dc.TextOut(100, 100, "page " + std::to_string(info.currentPage));
        if (info.currentPage == m_cutOn)
            if (QPaintEngine* engine = platform::ApplicationPrinter().paintEngine(); engine && engine->painter())
                engine->painter()->end();
    }

private:
    int m_pages, m_cutOn;
};

// One page that, while it is drawn, puts something of its own at the name the new PDF was meant for.
class PlantingPage : public OnePage {
public:
    explicit PlantingPage(std::function<void()> plant) : m_plant(std::move(plant)) {}
    void OnDraw(platform::DrawingContext& dc) override
    {
        m_plant();
        OnePage::OnDraw(dc);
    }

private:
    std::function<void()> m_plant;
};

// The names in a folder other than those given.
std::vector<std::string> OtherNames(const fs::path& folder, const std::vector<std::string>& known)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            out.push_back(name);
    }
    return out;
}

// The file at path opened and locked as the process that makes it holds it while it writes it.
int HeldOpen(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
}

fs::path Folder(const fs::path& path, mode_t mode, uid_t owner)
{
    fs::create_directories(path);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    return path;
}

} // namespace

// With no printer each print makes a new PDF file in the documents folder, never through a link:
// a name taken by a dangling link moves on to the next free name. Root with another user's HOME
// makes no file at all (and says why, naming the folder); a documents folder that is not the user's
// own is left for the home, and that is said once.
TEST(PdfPrint, ANewFileIsMadeOnlyInTheUsersOwnFolderAndNeverThroughALink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: root's print with nobody's HOME and nobody's documents "
                        "folder, which only root can make: run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path rootOnly = Folder(temp / "root-only", 0700, 0);
    const fs::path planted = rootOnly / "planted.pdf";

    const fs::path nobodysHome = Folder(temp / "nobody", 0755, nobody->pw_uid);
    Folder(nobodysHome / "Documents", 0755, nobody->pw_uid);
    const fs::path ownHome = Folder(temp / "own", 0700, 0);
    Folder(ownHome / "Documents", 0755, 0);
    const fs::path lentHome = Folder(temp / "lent", 0700, 0);
    fs::create_symlink(nobodysHome / "Documents", lentHome / "Documents");
    for (const fs::path& documents : {nobodysHome / "Documents", ownHome / "Documents"}) {
        fs::create_symlink(planted, documents / "Untitled.pdf");
        ::lchown((documents / "Untitled.pdf").c_str(), nobody->pw_uid, nobody->pw_uid);
    }

    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    QPrinter& printer = platform::ApplicationPrinter();
    const struct {
        const char* what;
        fs::path home;
        std::string made; // empty: none
        std::string said;
    } cases[] = {
        {"another user's home", nobodysHome, "",
         "No PDF file was made: the folder \"" + nobodysHome.string() +
             "\" cannot be used: it belongs to another user."},
        {"the user's own documents", ownHome, (ownHome / "Documents" / "Untitled (2).pdf").string(),
         "The pages were printed to the PDF file \"" + (ownHome / "Documents" / "Untitled (2).pdf").string() +
             "\"."},
        {"documents behind a link", lentHome, (lentHome / "Untitled.pdf").string(),
         "The pages were printed to the PDF file \"" + (lentHome / "Untitled.pdf").string() + "\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv home("HOME", c.home.string());
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        platform::SetPdfFile(printer, QString());
        printer.setDocName("Untitled");
        OnePage client;
        EXPECT_EQ(platform::RunPrintLoop(client, nullptr), !c.made.empty());
        EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
        const auto asked = prompts.AskedSoFar();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().text, c.said);
        if (!c.made.empty()) {
            EXPECT_EQ(testenv::ReadFileBytes(c.made).substr(0, 4), "%PDF");
            EXPECT_TRUE(printer.outputFileName().isEmpty()); // the next print makes a file of its own
        }
        if (c.home == lentHome) {
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[0].text, "PDF files are not written to the documents folder: the folder \"" +
                                         (lentHome / "Documents").string() +
                                         "\" cannot be used: it is a link. They are written to \"" +
                                         lentHome.string() + "\" instead.");
        }
    }
    // Nothing of root's was left in the other user's folders.
    for (const auto& entry : fs::recursive_directory_iterator(nobodysHome))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

namespace {

// The cases of a print onto a full disk, on the small file system mounted at disk: the number of the
// first that failed (its reason on standard error), 0 when all held.
int PrintOntoAFullDisk(const fs::path& disk)
{
    QPrinter& printer = platform::ApplicationPrinter();
    auto fail = [](int code, const std::string& why) {
        std::fprintf(stderr, "case %d: %s\n", code, why.c_str());
        return code;
    };
    // A path longer than 259 characters: the message still names the file whole.
    const fs::path folder = disk / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(folder);
    const fs::path report = folder / "report.pdf";
    const std::string old = "%PDF-1.4 the report printed before\n" + std::string(20000, 'o');
    testenv::WriteFileBytes(report, old);
    auto print = [&](bool fill, platform::ScriptedPrompts& prompts) {
        platform::ScopedPrompts scoped(prompts);
        printer.setDocName("Untitled");
        FillingPage client(disk, fill);
        const bool printed = platform::RunPrintLoop(client, nullptr);
        ::unlink((disk / "filler").c_str());
        return printed;
    };
    auto lastSaid = [](const platform::ScriptedPrompts& prompts) {
        const auto asked = prompts.AskedSoFar();
        return asked.empty() ? std::string() : asked.back().text;
    };

    // The chosen file: the old one stays byte for byte, no temporary is left, the failure is said.
    platform::SetPdfFile(printer, QString::fromStdString(report.string()));
    {
        platform::ScriptedPrompts prompts;
        if (print(true, prompts))
            return fail(1, "a print onto a full disk answered that it printed");
        if (testenv::ReadFileBytes(report) != old)
            return fail(2, "the old file was changed");
        if (const auto left = OtherNames(folder, {"report.pdf"}); !left.empty())
            return fail(3, "left behind: " + left.front());
        if (lastSaid(prompts) != "Disk full while accessing " + report.string() + ".")
            return fail(4, "said: " + lastSaid(prompts));
    }
    // With room the same print replaces it.
    {
        platform::ScriptedPrompts prompts;
        if (!print(false, prompts) || testenv::ReadFileBytes(report).substr(0, 5) != "%PDF-" ||
            testenv::ReadFileBytes(report) == old)
            return fail(5, "the print with room did not replace the file: " + lastSaid(prompts));
        if (const auto left = OtherNames(folder, {"report.pdf"}); !left.empty())
            return fail(6, "left behind: " + left.front());
    }

    // The default new file in the documents folder: none is left, not even an empty one.
    const fs::path home = disk / "home";
    fs::create_directories(home / "Documents");
    ::chmod(home.c_str(), 0700);
    ScopedEnv useHome("HOME", home.string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    platform::SetPdfFile(printer, QString());
    {
        platform::ScriptedPrompts prompts;
        if (print(true, prompts))
            return fail(7, "a new file onto a full disk answered that it printed");
        if (const auto left = OtherNames(home / "Documents", {}); !left.empty())
            return fail(8, "left behind: " + left.front());
        const fs::path meant = home / "Documents" / "Untitled.pdf";
        if (lastSaid(prompts) != "Disk full while accessing " + meant.string() + ".")
            return fail(9, "said: " + lastSaid(prompts));
        if (!printer.outputFileName().isEmpty())
            return fail(10, "the printer kept a file name");
    }
    {
        platform::ScriptedPrompts prompts;
        if (!print(false, prompts) || OtherNames(home / "Documents", {"Untitled.pdf"}).size() != 0 ||
            testenv::ReadFileBytes(home / "Documents" / "Untitled.pdf").substr(0, 5) != "%PDF-")
            return fail(11, "the new file with room: " + lastSaid(prompts));
    }
    return 0;
}

} // namespace

// A disk that fills while the pages are written: the chosen PDF file keeps its old bytes and a new one
// is not left at all; no temporary stays and the failure is said, naming the file. With room the same
// prints succeed. The disk is a small file system of a child's own mount namespace.
TEST(PdfPrint, AFullDiskKeepsTheOldFileAndSaysWhatFailed)
{
    testenv::TempDir temp;
    const fs::path disk = temp / "disk";
    fs::create_directory(disk);
    platform::ProcessTempFolder(); // the child's FIFO lies in this process's folder
    const auto run = testenv::RunWithPrivateMounts({temp.path(), platform::ProcessTempFolder()}, [&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            return 77;
        return PrintOntoAFullDisk(disk);
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a small file system of its own is needed, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no small file system can be mounted here; the full disk is not tried";
    EXPECT_EQ(run.status, 0) << "see the case's reason above";
}

// A temporary folder with no inode left: the message names that folder, not the PDF file's, whose disk
// has room; the PDF file is not made. The temporary folder lies on a small file system of a child's
// own mount namespace that holds three inodes (its root, the program's folder and its lock file).
TEST(PdfPrint, ATemporaryFolderWithoutInodesIsNamed)
{
    testenv::TempDir temp;
    const fs::path tmp = temp / "tmp", report = temp / "report.pdf";
    fs::create_directory(tmp);
    const auto run = testenv::RunWithPrivateMounts({temp.path()}, [&] {
        if (::mount("tmpfs", tmp.c_str(), "tmpfs", 0, "size=64k,nr_inodes=3,mode=0700") != 0)
            return 77;
        ScopedEnv useTmp("TMPDIR", tmp.string());
        platform::ForgetProcessTempFolderForTests();
        QPrinter& printer = platform::ApplicationPrinter();
        platform::SetPdfFile(printer, QString::fromStdString(report.string()));
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        OnePage client;
        if (platform::RunPrintLoop(client, nullptr))
            return 1;
        const auto asked = prompts.AskedSoFar();
        const std::string said = asked.empty() ? "" : asked.back().text;
        const std::string expected = "The PDF file \"" + report.string() +
                                     "\" could not be written: no pipe can be made in the temporary folder \"" +
                                     tmp.string() + "/phonara-";
        if (said.rfind(expected, 0) != 0 || said.find(std::strerror(ENOSPC)) == std::string::npos) {
            std::fprintf(stderr, "said: %s\n", said.c_str());
            return 2;
        }
        return fs::exists(report) ? 3 : 0;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a small file system of its own is needed, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "no small file system can be mounted here; a temporary folder without inodes is not tried";
    EXPECT_EQ(run.status, 0) << "1: printed, 2: another message (above), 3: a PDF file was left";
}

// Another user's configuration folder (an XDG_CONFIG_HOME kept from another account) does not steer
// where root's PDF goes: its user-dirs.dirs naming a folder of root's alone is not read, and the PDF
// goes to the home's documents folder. The user's own user-dirs.dirs is read.
TEST(PdfPrint, OnlyTheUsersOwnUserDirsNamesTheDocumentsFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: a configuration folder and user-dirs.dirs of nobody's, "
                        "which only root can make: run as root to act as nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    testenv::TempDir temp;
    fs::permissions(temp.path(), fs::perms(0755));
    const fs::path rootOnly = Folder(temp / "root-only", 0700, 0);
    const fs::path nobodysConfig = Folder(temp / "nobody-config", 0755, nobody->pw_uid);
    testenv::WriteFileBytes(nobodysConfig / "user-dirs.dirs",
                            "XDG_DOCUMENTS_DIR=\"" + rootOnly.string() + "\"\n");
    ASSERT_EQ(::chown((nobodysConfig / "user-dirs.dirs").c_str(), nobody->pw_uid, nobody->pw_uid), 0);
    const fs::path home = Folder(temp / "own", 0700, 0);
    Folder(home / "Documents", 0700, 0);
    Folder(home / "Reports", 0700, 0);
    Folder(home / ".config", 0700, 0);
    testenv::WriteFileBytes(home / ".config" / "user-dirs.dirs",
                            "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                            "XDG_DOCUMENTS_DIR=\"$HOME/Reports\"\n");
    ScopedEnv useHome("HOME", home.string());
    QPrinter& printer = platform::ApplicationPrinter();
    const struct {
        const char* what;
        std::optional<std::string> config;
        fs::path made;
    } cases[] = {
        {"another user's configuration", nobodysConfig.string(), home / "Documents" / "Untitled.pdf"},
        {"the user's own configuration", std::nullopt, home / "Reports" / "Untitled.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        platform::SetPdfFile(printer, QString());
        printer.setDocName("Untitled");
        OnePage client;
        EXPECT_TRUE(platform::RunPrintLoop(client, nullptr));
        EXPECT_EQ(testenv::ReadFileBytes(c.made).substr(0, 4), "%PDF");
        EXPECT_TRUE(fs::is_empty(rootOnly)) << "a PDF in root's closed folder";
        EXPECT_EQ(platform::PdfFolder().toStdString(), c.made.parent_path().string());
    }
}

// Temporaries that prints of this user's cut short left beside the chosen file (named as a save names
// its own) are removed after the next print: one whose lock is free goes; one whose maker still holds
// its lock (a process that still runs), and a link named like one, stay.
TEST(PdfPrint, TemporariesOfPrintsCutShortAreRemovedByTheNextPrint)
{
    testenv::TempDir temp;
    const fs::path report = temp / "report.pdf";
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    auto temporary = [&](pid_t pid, int n) {
        char name[64];
        std::snprintf(name, sizeof name, "report.pdf.~%x-%x.tmp", static_cast<unsigned>(pid), n);
        return temp / name;
    };
    const fs::path stale = temporary(ended, 1);
    const fs::path live = temporary(::getppid(), 2);
    const fs::path link = temporary(ended, 3);
    testenv::WriteFileBytes(stale, "%PDF-1.4 cut short");
    testenv::WriteFileBytes(live, "%PDF-1.4 still being written");
    const int held = HeldOpen(live);
    fs::create_symlink(live, link);

    QPrinter& printer = platform::ApplicationPrinter();
    platform::SetPdfFile(printer, QString::fromStdString(report.string()));
    platform::ScriptedPrompts prompts;
    {
        platform::ScopedPrompts scoped(prompts);
        OnePage client;
        ASSERT_TRUE(platform::RunPrintLoop(client, nullptr));
    }
    platform::SetPdfFile(printer, QString());
    EXPECT_EQ(testenv::ReadFileBytes(report).substr(0, 5), "%PDF-");
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    ::close(held);
}

// What a run ended by a signal in the middle of a print left goes with the next run's print: the
// finished PDF under its temporary name in the documents folder (whatever document it was named
// after), and that run's own folder in the temporary folder (its lock file names it, its lock is
// free). What a run that still runs holds locked stays.
TEST(PdfPrint, WhatARunCutShortLeftIsRemovedByTheNextPrint)
{
    testenv::TempDir temp;
    const fs::path home = temp / "home", documents = home / "Documents", tmp = temp / "tmp";
    for (const fs::path& folder : {home, documents, tmp}) {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0700));
    }
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    char name[64];
    std::snprintf(name, sizeof name, "Site A.pdf.~%x-%016x.tmp", static_cast<unsigned>(ended), 7u);
    const fs::path stalePdf = documents / name;
    std::snprintf(name, sizeof name, "Site A.pdf.~%x-%016x.tmp", static_cast<unsigned>(::getpid()), 8u);
    const fs::path livePdf = documents / name;
    const fs::path staleFolder = tmp / ("phonara-" + std::to_string(ended) + "-aB3dE9");
    const fs::path liveFolder = tmp / ("phonara-" + std::to_string(::getpid()) + "-aB3dE9");
    testenv::WriteFileBytes(stalePdf, "%PDF-1.4 finished, never named");
    testenv::WriteFileBytes(livePdf, "%PDF-1.4 still being written");
    const int heldPdf = HeldOpen(livePdf);
    std::vector<int> heldFolder;
    for (const fs::path& folder : {staleFolder, liveFolder}) {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(0700));
        testenv::WriteFileBytes(folder / "pdf-1.fifo", "");
        // The lock file a run keeps in its folder, naming the folder.
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        testenv::WriteFileBytes(folder / "phonara.lock", "phonara process folder " +
                                                             std::to_string(st.st_dev) + " " +
                                                             std::to_string(st.st_ino) + "\n");
        fs::permissions(folder / "phonara.lock", fs::perms(0600));
    }
    heldFolder.push_back(HeldOpen(liveFolder / "phonara.lock"));
    const auto run = testenv::RunWithPrivateMounts({temp.path()}, [&] {
        ScopedEnv useHome("HOME", home.string());
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv useTmp("TMPDIR", tmp.string());
        platform::ForgetProcessTempFolderForTests();
        QPrinter& printer = platform::ApplicationPrinter();
        platform::SetPdfFile(printer, QString());
        printer.setDocName("Untitled");
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        OnePage client;
        return platform::RunPrintLoop(client, nullptr) ? 0 : 1;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "the print runs in a child of its own, and here " << run.skipped;
    ASSERT_EQ(run.status, 0) << "not printed";
    EXPECT_EQ(testenv::ReadFileBytes(documents / "Untitled.pdf").substr(0, 5), "%PDF-");
    EXPECT_FALSE(fs::exists(fs::symlink_status(stalePdf)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(staleFolder)));
    EXPECT_TRUE(fs::exists(livePdf));
    EXPECT_TRUE(fs::exists(liveFolder / "pdf-1.fifo"));
    ::close(heldPdf);
    for (int fd : heldFolder)
        ::close(fd);
}

// A print its client cut short (the printer's painting ended during a page, on the last page or
// before the next) answers false, says that the file could not be written, and leaves no file and
// no temporary.
TEST(PdfPrint, APrintCutShortAnswersFalseSaysSoAndLeavesNoFile)
{
    testenv::TempDir temp;
    const fs::path report = temp / "report.pdf";
    QPrinter& printer = platform::ApplicationPrinter();
    const struct {
        const char* what;
        int pages, cutOn;
    } cases[] = {{"during the only page", 1, 1}, {"during the first of two pages", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::SetPdfFile(printer, QString::fromStdString(report.string()));
        platform::ScriptedPrompts prompts;
        {
            platform::ScopedPrompts scoped(prompts);
            CutShort client(c.pages, c.cutOn);
            EXPECT_FALSE(platform::RunPrintLoop(client, nullptr));
        }
        const auto asked = prompts.AskedSoFar();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "The PDF file \"" + report.string() + "\" could not be written.");
        EXPECT_EQ(OtherNames(temp.path(), {}), std::vector<std::string>{});
    }
    platform::SetPdfFile(printer, QString());
}

// A file or a link that takes the new PDF's name while the page is drawn stays as it is (a link is
// not followed), and the PDF takes the next free name.
TEST(PdfPrint, ANameTakenWhileThePageIsDrawnStaysAndThePdfTakesTheNext)
{
    testenv::TempDir temp;
    const fs::path home = temp / "home";
    fs::create_directories(home / "Documents");
    fs::permissions(home, fs::perms(0700));
    const fs::path documents = home / "Documents", taken = documents / "Untitled.pdf";
    const fs::path elsewhere = temp / "elsewhere.txt";
    ScopedEnv useHome("HOME", home.string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    QPrinter& printer = platform::ApplicationPrinter();
    const struct {
        const char* what;
        std::function<void()> plant;
        std::function<bool()> kept;
    } cases[] = {
        {"a file", [&] { testenv::WriteFileBytes(taken, "the user's own notes"); },
         [&] { return testenv::ReadFileBytes(taken) == "the user's own notes"; }},
        {"a link",
         [&] {
             testenv::WriteFileBytes(elsewhere, "kept");
             fs::create_symlink(elsewhere, taken);
         },
         [&] { return fs::is_symlink(fs::symlink_status(taken)) && testenv::ReadFileBytes(elsewhere) == "kept"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::SetPdfFile(printer, QString());
        printer.setDocName("Untitled");
        platform::ScriptedPrompts prompts;
        {
            platform::ScopedPrompts scoped(prompts);
            PlantingPage client(c.plant);
            EXPECT_TRUE(platform::RunPrintLoop(client, nullptr));
        }
        EXPECT_TRUE(c.kept());
        const fs::path made = documents / "Untitled (2).pdf";
        EXPECT_EQ(testenv::ReadFileBytes(made).substr(0, 5), "%PDF-");
        const auto asked = prompts.AskedSoFar();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().text, "The pages were printed to the PDF file \"" + made.string() + "\".");
        EXPECT_EQ(OtherNames(documents, {"Untitled.pdf", "Untitled (2).pdf"}), std::vector<std::string>{});
        fs::remove(taken);
        fs::remove(made);
    }
}

// A PDF is printed where there is no /proc (a container): the pages still reach the file. The child
// hides /proc under an empty file system of its own mount namespace.
TEST(PdfPrint, PrintsWithoutProc)
{
    testenv::TempDir temp;
    const fs::path report = temp / "report.pdf";
    platform::ProcessTempFolder(); // the child's FIFO lies in this process's folder
    const auto run = testenv::RunWithPrivateMounts({temp.path(), platform::ProcessTempFolder()}, [&] {
        if (::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k,mode=0555") != 0)
            return 77;
        if (::access("/proc/self/fd", F_OK) == 0)
            return 2;
        QPrinter& printer = platform::ApplicationPrinter();
        platform::SetPdfFile(printer, QString::fromStdString(report.string()));
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scoped(prompts);
        OnePage client;
        if (!platform::RunPrintLoop(client, nullptr)) {
            const auto asked = prompts.AskedSoFar();
            std::fprintf(stderr, "said: %s\n", asked.empty() ? "" : asked.back().text.c_str());
            return 3;
        }
        return testenv::ReadFileBytes(report).substr(0, 5) == "%PDF-" ? 0 : 4;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a mount namespace of its own is needed to hide /proc, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: /proc cannot be covered here; a host without /proc is not tried";
    EXPECT_EQ(run.status, 0) << "2: /proc still there, 3: the print failed, 4: no PDF";
    EXPECT_EQ(OtherNames(temp.path(), {"report.pdf"}), std::vector<std::string>{});
}

// A document's name too long for a file name gives a PDF all the same: its name is cut where a
// character starts, so that every numbered name fits the folder; a name the user typed is left as
// typed, and what the system says of it is said.
TEST(PdfPrint, ALongDocumentNameIsCutWhereACharacterStarts)
{
    testenv::TempDir temp;
    const fs::path home = temp / "home", documents = home / "Documents";
    fs::create_directories(documents);
    fs::permissions(home, fs::perms(0700));
    ScopedEnv useHome("HOME", home.string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    std::string title = "ab", kept = "ab";
    for (int i = 0; i < 150; ++i)
        title += "\xc3\xa9"; // é: the 243rd byte is the second of one
    for (int i = 0; i < 120; ++i)
        kept += "\xc3\xa9";
    QPrinter& printer = platform::ApplicationPrinter();
    const struct {
        const char* what;
        std::string typed; // empty: a new file named after the document
        std::string said;
    } cases[] = {
        {"the document's name", "",
         "The pages were printed to the PDF file \"" + (documents / (kept + ".pdf")).string() + "\"."},
        {"a name the user typed", (documents / (title + ".pdf")).string(),
         "The PDF file \"" + (documents / (title + ".pdf")).string() +
             "\" could not be written: " + std::strerror(ENAMETOOLONG) + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::SetPdfFile(printer, QString::fromStdString(c.typed));
        printer.setDocName(QString::fromStdString(title));
        platform::ScriptedPrompts prompts;
        {
            platform::ScopedPrompts scoped(prompts);
            OnePage client;
            EXPECT_EQ(platform::RunPrintLoop(client, nullptr), c.typed.empty());
        }
        const auto asked = prompts.AskedSoFar();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().text, c.said);
    }
    platform::SetPdfFile(printer, QString());
    EXPECT_EQ(testenv::ReadFileBytes(documents / (kept + ".pdf")).substr(0, 5), "%PDF-");
    EXPECT_EQ(OtherNames(documents, {kept + ".pdf"}), std::vector<std::string>{});
}

// A documents folder whose name holds characters that turn text around, break a line or take no room
// (U+202E, U+2028, U+200B) is used, and the message naming the new PDF shows them escaped.
TEST(PdfPrint, TheMessageShowsInvisibleCharactersOfTheFolderEscaped)
{
    testenv::TempDir temp;
    const fs::path home = temp / "home";
    const std::string name = "Re\xe2\x80\xae"
                             "ports\xe2\x80\xa8\xe2\x80\x8b";
    fs::create_directories(home / name);
    fs::create_directories(home / ".config");
    fs::permissions(home, fs::perms(0700));
    fs::permissions(home / ".config", fs::perms(0700));
    testenv::WriteFileBytes(home / ".config" / "user-dirs.dirs",
                            "XDG_DOCUMENTS_DIR=\"$HOME/" + name + "\"\n");
    fs::permissions(home / ".config" / "user-dirs.dirs", fs::perms(0600));
    ScopedEnv useHome("HOME", home.string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    QPrinter& printer = platform::ApplicationPrinter();
    platform::SetPdfFile(printer, QString());
    printer.setDocName("Untitled");
    platform::ScriptedPrompts prompts;
    {
        platform::ScopedPrompts scoped(prompts);
        OnePage client;
        EXPECT_TRUE(platform::RunPrintLoop(client, nullptr));
    }
    EXPECT_EQ(testenv::ReadFileBytes(home / name / "Untitled.pdf").substr(0, 5), "%PDF-");
    const auto asked = prompts.AskedSoFar();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().text, "The pages were printed to the PDF file \"" + fs::canonical(home).string() +
                                     "/Re\\u202Eports\\u2028\\u200B/Untitled.pdf\".");
}
