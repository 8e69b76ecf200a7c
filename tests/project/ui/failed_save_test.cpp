// A save that fails in the program, as the user meets it: Ctrl+S or File > Save As is refused (another
// file in the project's place, a file that cannot be changed, a size limit, a full disk), the cause
// goes, and the next Ctrl+S saves the project to its own file with every change it had.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "platform/compound_file.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/support/file_faults.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_env.h"
#include "values/number.h"

namespace fs = std::filesystem;

namespace {

// The immutable flag of a file (root only); false when the file system keeps no such flag.
bool SetImmutable(const fs::path& file, bool on)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// A file that takes every byte its file system has left.
bool FillDisk(const fs::path& filler)
{
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string block(16 * 1024, 'x');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
    }
    return fd >= 0 && ::close(fd) == 0;
}

// A profile with a level series and a total, as an instrument's transfer leaves it.
void Fill(CInstrumentData& data, double total, int samples)
{
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(double(samples)));
    CParamDesc* levels = data.AddParam(CParamDef(15, 2, 1), CParamDesc::pkHistory, CParamDesc::pskNumber);
    for (int i = 0; i < samples; ++i)
        data.SetHistoryNumber(levels, 40.0 + (i % 300) * 0.1, i);
    data.AddTotalNumber(CParamDef(15, 2, 1), std::make_unique<CNumber>(total));
}

struct FailedSave : ::testing::Test {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    fs::path startFolder = fs::current_path();

    void SetUp() override
    {
        for (const char* section : {"General", "Datapath", "DataPath", "Recent File List"})
            app.WriteProfileString(section, nullptr, nullptr, false, true);
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        Main().activateWindow();
        QApplication::setActiveWindow(&Main());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        Main().close();
        app.ExitInstance();
        fs::current_path(startFolder);
    }
    CMainFrame& Main() { return *app.GetMainFrame(); }
    CTreeItem* Find(const std::string& name)
    {
        return CTreeItem::Visit(
            app.m_pOpenProject->GetProjectRoot(), [&](CTreeItem* n) { return n->GetName() == name ? 1 : 0; },
            1 | CTreeItem::kVisitStartFirst);
    }
    void CtrlS()
    {
        QTest::keyClick(&Main(), Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
    }
    void Menu(unsigned id)
    {
        const QList<QAction*> actions = Main().ActionsFor(id);
        if (actions.isEmpty())
            Main().SendMessage(platform::WM_COMMAND, id, 0);
        else
            actions.front()->trigger();
        QApplication::processEvents();
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (auto& asked : prompts.AskedSoFar())
            if (asked.kind == platform::ScriptedPrompts::Kind::Message)
                texts.push_back(asked.text);
        return texts;
    }
    std::size_t Said() const { return Messages().size(); }
    std::string LastSaid() const { return Messages().empty() ? "" : Messages().back(); }

    // A new project with the measurement "Night profile", saved by Ctrl+S as file; then changed: a
    // second measurement and a new total of the first.
    std::string SavedAndChanged(const fs::path& file)
    {
        if (app.m_pOpenProject && app.m_pOpenProject->IsModified())
            prompts.AnswerMessage(platform::IDNO);
        Menu(platform::ID_FILE_NEW);
        if (!app.m_pOpenProject)
            return "no new project";
        auto* site = new CZRViewCollection(app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket(),
                                           "Harbour", 307, 307);
        auto* night = new CProfileDoc(1, site, "Night profile", 136, 136);
        Fill(*night->GetInstrumentData(), 58.3, 20000);
        app.m_pOpenProject->SetModifiedFlag(true);
        prompts.AnswerFiles(std::vector<std::string>{file.string()});
        const std::size_t before = Said();
        CtrlS();
        if (Said() != before || !fs::exists(file) || app.m_pOpenProject->IsModified())
            return "the first save failed: " + LastSaid();
        auto* day = new CProfileDoc(1, site, "Day profile", 136, 136);
        Fill(*day->GetInstrumentData(), 61.0, 5000);
        night->GetInstrumentData()->AddTotalNumber(CParamDef(30), std::make_unique<CNumber>(42.0));
        app.m_pOpenProject->SetModifiedFlag(true);
        return {};
    }

    // Closes the project and opens file from the menu: both measurements with their changes.
    std::string ReopenedWithEveryChange(const fs::path& file)
    {
        if (app.m_pOpenProject->IsModified())
            return "the project is still modified";
        Menu(CMainDoc::ID_FILE_CLOSE_PROJECT);
        if (app.m_pOpenProject)
            return "not closed";
        // Each measurement's storage once, and none that a failed save made.
        std::shared_ptr<platform::CompoundStorage> stored;
        std::vector<platform::ElementStat> elements;
        if (platform::StorageFailed(
                platform::OpenCompoundFile(file.string(), platform::STGM_READ, &stored)) ||
            platform::StorageFailed(stored->EnumElements(&elements)))
            return "the file cannot be read";
        std::vector<std::string> sorted;
        for (const auto& element : elements)
            sorted.push_back(element.name);
        std::sort(sorted.begin(), sorted.end());
        std::string names;
        for (const auto& name : sorted)
            names += " " + name;
        stored.reset();
        if (names != " \x05SummaryInformation 0 1 Contents")
            return "the file holds" + names;
        prompts.AnswerFiles(std::vector<std::string>{file.string()});
        Menu(platform::ID_FILE_OPEN);
        if (!app.m_pOpenProject || app.m_pOpenProject->GetPathName() != file.string())
            return "not opened: " + LastSaid();
        auto total = [&](const char* name, const CParamDef& def) {
            auto* doc = dynamic_cast<CInstrumentDoc*>(Find(name));
            CNumber* value = nullptr;
            return doc && doc->GetInstrumentData()->GetTotalNumber(def, value) && value ? value->m_value
                                                                                        : -1.0;
        };
        auto samples = [&](const char* name) {
            auto* doc = dynamic_cast<CInstrumentDoc*>(Find(name));
            CHistory<CNumber>* levels = nullptr;
            return doc && doc->GetInstrumentData()->GetHistoryNumber(CParamDef(15, 2, 1), levels) && levels
                       ? levels->GetSize()
                       : -1;
        };
        char text[200];
        std::snprintf(text, sizeof text, "night %g %g %d, day %g %d",
                      total("Night profile", CParamDef(15, 2, 1)), total("Night profile", CParamDef(30)),
                      samples("Night profile"), total("Day profile", CParamDef(15, 2, 1)),
                      samples("Day profile"));
        return text == std::string("night 58.3 42 20000, day 61 5000") ? "" : text;
    }

    // A Ctrl+S that cause refuses with one message naming the file, then, with the cause undone, a
    // Ctrl+S that saves every change; empty when all went so, else what did not.
    std::string FailsThenSaves(const fs::path& file, const std::function<bool()>& cause,
                               const std::function<bool()>& undo)
    {
        if (std::string why = SavedAndChanged(file); !why.empty())
            return why;
        if (!cause())
            return "the cause could not be brought about";
        std::size_t before = Said();
        CtrlS();
        const bool refused = Said() == before + 1 && LastSaid().find(file.string()) != std::string::npos &&
                             app.m_pOpenProject->IsModified();
        const std::string said = LastSaid();
        if (!undo())
            return "the cause could not be undone";
        if (!refused)
            return "the save was not refused with one message naming the file: " + said;
        before = Said();
        CtrlS();
        if (Said() != before)
            return "the save after the cause was gone failed: " + LastSaid();
        return ReopenedWithEveryChange(file);
    }
};

} // namespace

// After a save that was refused, and the cause gone, the next Ctrl+S saves: every cause that stops the
// file's replacement leaves the measurements on the storages they hold open in it.
TEST_F(FailedSave, ASaveRefusedAtTheFileSavesOnceTheCauseIsGone)
{
    testenv::TempDir dir;
    const fs::path file = dir / "site.phn", moved = dir / "moved.phn", other = dir / "other.txt";
    testenv::WriteFileBytes(other, "another file");
    std::unique_ptr<testenv::FileSizeLimit> limit;
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        bool run;
        std::function<bool()> cause, undo;
    } cases[] = {
        {"another file has taken its place", true,
         [&] {
             return ::rename(file.c_str(), moved.c_str()) == 0 && ::symlink(other.c_str(), file.c_str()) == 0;
         },
         [&] { return ::unlink(file.c_str()) == 0 && ::rename(moved.c_str(), file.c_str()) == 0; }},
        {"a file that is marked immutable (root)", root, [&] { return SetImmutable(file, true); },
         [&] { return SetImmutable(file, false); }},
        {"a file the user may not write (not root)", !root, [&] { return ::chmod(file.c_str(), 0444) == 0; },
         [&] { return ::chmod(file.c_str(), 0644) == 0; }},
        {"a file larger than the process may write", true,
         [&] {
             limit = std::make_unique<testenv::FileSizeLimit>(16 * 1024);
             return true;
         },
         [&] {
             limit.reset();
             return true;
         }},
    };
    for (const auto& c : cases) {
        if (!c.run)
            continue;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FailsThenSaves(file, c.cause, c.undo), "");
        fs::remove(file);
    }
}

// The same with a full disk: the project lies on a small file system of a child's own that fills up
// before the save; once room is made, Ctrl+S saves.
TEST_F(FailedSave, ASaveOntoAFullDiskSavesOnceThereIsRoom)
{
    testenv::TempDir temp;
    const fs::path disk = temp / "disk";
    fs::create_directory(disk);
    const fs::path file = disk / "site.phn", filler = disk / "filler";
    const auto run = testenv::RunWithPrivateMounts({temp.path()}, [&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0)
            return 77;
        const std::string why = FailsThenSaves(
            file, [&] { return FillDisk(filler); }, [&] { return ::unlink(filler.c_str()) == 0; });
        if (!why.empty())
            std::fprintf(stderr, "%s\n", why.c_str());
        return why.empty() ? 0 : 1;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a small file system of its own is needed, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no small file system can be mounted here; a full disk is not tried";
    EXPECT_EQ(run.status, 0) << "what went wrong is written above";
}

// A Save As that fails at its commit leaves every measurement on the file it came from: Ctrl+S then
// saves the project to its own file, with every change. The new name lies on a full disk (a small file
// system of a child's own), or the new file is larger than the process may write.
TEST_F(FailedSave, AFailedSaveAsLeavesTheMeasurementsOnTheirOwnFile)
{
    testenv::TempDir temp;
    const fs::path file = temp / "site.phn", disk = temp / "disk";
    fs::create_directory(disk);
    auto saveAsFailsThenCtrlSSaves = [&](const fs::path& target, const std::function<void()>& cause,
                                         const std::function<void()>& undo) {
        if (std::string why = SavedAndChanged(file); !why.empty())
            return why;
        cause();
        prompts.AnswerFiles(std::vector<std::string>{target.string()});
        std::size_t before = Said();
        Menu(CMainDoc::ID_FILE_SAVE_PROJECT_AS);
        const std::string said = LastSaid();
        undo();
        if (Said() != before + 1 || said.find(target.string()) == std::string::npos)
            return "the Save As was not refused with one message naming the new file: " + said;
        if (app.m_pOpenProject->GetPathName() != file.string())
            return "the project left its file for " + app.m_pOpenProject->GetPathName();
        before = Said();
        CtrlS();
        if (Said() != before)
            return "Ctrl+S to the project's own file failed: " + LastSaid();
        return ReopenedWithEveryChange(file);
    };

    {
        SCOPED_TRACE("a new file larger than the process may write");
        std::unique_ptr<testenv::FileSizeLimit> limit;
        EXPECT_EQ(saveAsFailsThenCtrlSSaves(
                      temp / "copy.phn", [&] { limit = std::make_unique<testenv::FileSizeLimit>(16 * 1024); },
                      [&] { limit.reset(); }),
                  "");
        fs::remove(file);
    }

    SCOPED_TRACE("a new name on a full disk");
    const auto run = testenv::RunWithPrivateMounts({temp.path()}, [&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
            return 77;
        const std::string why = saveAsFailsThenCtrlSSaves(
            disk / "copy.phn", [&] { FillDisk(disk / "filler"); }, [] {});
        if (!why.empty())
            std::fprintf(stderr, "%s\n", why.c_str());
        return why.empty() ? 0 : 1;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a small file system of its own is needed, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no small file system can be mounted here; a full disk is not tried";
    EXPECT_EQ(run.status, 0) << "what went wrong is written above";
}

// A project opened read-only (its file could not be written then) and made writable afterwards is not
// saved to its own file by Ctrl+S: the program's own hold on the file keeps it. The message says so and
// names the way out; it names no other program's use of the file. Save As then saves the project.
TEST_F(FailedSave, AProjectOpenedReadOnlyIsSaidSoAtCtrlS)
{
    testenv::TempDir dir;
    const fs::path file = dir / "site.phn", copy = dir / "copy.phn";
    const bool root = ::geteuid() == 0;
    // Root writes a file whatever its mode: for root the file is immutable while it is opened.
    auto readOnly = [&](bool on) {
        return root ? SetImmutable(file, on) : ::chmod(file.c_str(), on ? 0444 : 0644) == 0;
    };
    ASSERT_EQ(SavedAndChanged(file), "");
    CtrlS();
    ASSERT_FALSE(app.m_pOpenProject->IsModified()) << LastSaid();
    Menu(CMainDoc::ID_FILE_CLOSE_PROJECT);
    ASSERT_EQ(app.m_pOpenProject, nullptr);
    if (!readOnly(true))
        GTEST_SKIP() << "the file cannot be made read-only here (no immutable flag on this file system)";
    prompts.AnswerFiles(std::vector<std::string>{file.string()});
    Menu(platform::ID_FILE_OPEN);
    const bool writable = readOnly(false);
    ASSERT_TRUE(writable);
    ASSERT_NE(app.m_pOpenProject, nullptr) << LastSaid();
    auto* night = dynamic_cast<CInstrumentDoc*>(Find("Night profile"));
    ASSERT_NE(night, nullptr);
    night->GetInstrumentData()->AddTotalNumber(CParamDef(31), std::make_unique<CNumber>(7.0));
    app.m_pOpenProject->SetModifiedFlag(true);

    const std::size_t before = Said();
    CtrlS();
    ASSERT_EQ(Said(), before + 1);
    EXPECT_EQ(LastSaid(), file.string() + " was opened read-only, so the project cannot be saved to it. Save "
                                          "Project As saves it to another file.");
    EXPECT_TRUE(app.m_pOpenProject->IsModified());
    prompts.AnswerFiles(std::vector<std::string>{copy.string()});
    Menu(CMainDoc::ID_FILE_SAVE_PROJECT_AS);
    EXPECT_EQ(Said(), before + 1) << LastSaid();
    EXPECT_FALSE(app.m_pOpenProject->IsModified());
    EXPECT_EQ(app.m_pOpenProject->GetPathName(), copy.string());
}

// Save Project As onto a small file system that has no room for the project's embedded recording: the
// copy's message as the program words it (the system's text, then the copy), then the refusal, which
// names the full disk; the folder of embedded files the save made is gone, and one that was there
// before stays. The project stays on its own file.
TEST_F(FailedSave, ASaveAsWhoseEmbeddedCopyFindsAFullDiskSaysSoAndLeavesNoFolder)
{
    testenv::TempDir temp;
    const fs::path file = temp / "site.phn", disk = temp / "disk", recording = temp / "rec.wav";
    fs::create_directory(disk);
    testenv::WriteFileBytes(recording, std::string(256 * 1024, 's'));
    const fs::path target = disk / "p.phn", folder = disk / "p.EMB";
    const auto run = testenv::RunWithPrivateMounts({temp.path()}, [&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=100k,mode=0755") != 0)
            return 77;
        int faults = 0;
        auto expect = [&](bool holds, const std::string& what) {
            if (!holds) {
                std::fprintf(stderr, "%s\n", what.c_str());
                ++faults;
            }
        };
        // A project whose recording is embedded: its copy lies in site.EMB.
        if (std::string why = SavedAndChanged(file); !why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        const int id =
            app.m_pOpenProject->AddAttachedFile(CAttachedFile("rec.wav", 0, 1, recording.string()));
        CtrlS();
        const std::string copy = (temp / "site.EMB" / "rec.wav").string();
        if (app.m_pOpenProject->FindAttachedFile(id)->GetLocation() != copy) {
            std::fprintf(stderr, "the recording was not embedded: %s\n", LastSaid().c_str());
            return 1;
        }
        for (const bool folderThere : {false, true}) {
            const std::string way = folderThere ? "a folder there before: " : "no folder before: ";
            if (folderThere && ::mkdir(folder.c_str(), 0755) != 0)
                return 1;
            app.m_pOpenProject->SetModifiedFlag(true);
            const std::size_t before = Said();
            prompts.AnswerFiles(std::vector<std::string>{target.string()});
            Menu(CMainDoc::ID_FILE_SAVE_PROJECT_AS);
            const std::vector<std::string> messages = Messages();
            const std::vector<std::string> said(messages.begin() + static_cast<std::ptrdiff_t>(before),
                                                messages.end());
            std::string all;
            for (const std::string& text : said)
                all += "\n  [" + text + "]";
            expect(said.size() == 2, way + "two messages, not:" + all);
            if (said.size() == 2) {
                expect(said[0] == std::string(std::strerror(ENOSPC)) + "\nError While Copying " + copy +
                                      " To " + (folder / "rec.wav").string(),
                       way + "the copy's message:" + all);
                expect(said[1] ==
                           target.string() +
                               " was not saved, and no file was written: the disk is full, so the "
                               "embedded file \"" +
                               copy +
                               "\" could not be copied into the project's own folder of embedded files; "
                               "it lies in another project's folder, whose saves may delete it, so the "
                               "project does not name it there.",
                       way + "the refusal:" + all);
            }
            expect(fs::exists(folder) == folderThere, way + "the folder of embedded files");
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(disk))
                left.push_back(entry.path().filename().string());
            expect(left == (folderThere ? std::vector<std::string>{"p.EMB"} : std::vector<std::string>{}),
                   way + "the disk holds " + std::to_string(left.size()) + " entries");
            expect(app.m_pOpenProject->GetPathName() == file.string(), way + "the project left its file");
        }
        return faults == 0 ? 0 : 1;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "a small file system of its own is needed, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no small file system can be mounted here; a full disk is not tried";
    EXPECT_EQ(run.status, 0) << "what went wrong is written above";
}
