#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <optional>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QDialog>
#include <QTabWidget>
#include <QTabBar>
#include <QFileInfo>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QCheckBox>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <set>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graph/ui/selection_dialog.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "values/axis.h"
#include "platform/window_classes.h"
#include "app/main_app.h"
#include "app/shell_registration.h"
#include "app/utilities.h"
#include "app/ui/main_app_commands.h"
#include "app/ui/main_frame.h"
#include "views/ui/html_help.h"
#include "app/ui/splash_wnd.h"
#include "sound/mixer_device.h"
#include "sound/recorder_session.h"
#include "sound/ui/recorder_options.h"
#include "platform/fake_mixer.h"
#include "app/version_info.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/clipboard_formats.h"
#include "platform/qt/dialog.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/print_loop.h"
#include "platform/qt/resources.h"
#include "platform/qt/view.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "project/ui/split_bar_wnd.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/tree_item.h"
#include "project/tree_manager.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "project/ui/tree_mime_data.h"
#include "graph/display_doc.h"
#include "graph/graph.h"
#include "project/param_desc.h"
#include "tests/support/run_as_user.h"
#include "tests/support/test_env.h"
#include "tests/support/virtual_display.h"
#include "tests/support/wait_for.h"
#include "tests/views/views_test_helpers.h"
#include "values/statistic.h"
#include "views/ui/history_view.h"
#include "views/ui/spectrum_view.h"
#include "views/ui/statistics_view.h"

namespace {

using Log = std::vector<std::string>;

void WriteInt32Binary(CMainApp& app, const char* entry, std::vector<std::int32_t> values)
{
    app.WriteProfileBinary("General", entry, values.data(), static_cast<std::uint32_t>(values.size() * 4),
                           false, true);
}

std::vector<std::int32_t> ReadInt32Binary(CMainApp& app, const char* entry)
{
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    std::vector<std::int32_t> out;
    if (app.GetProfileBinary("General", entry, data, bytes, false, true)) {
        out.resize(bytes / 4);
        std::memcpy(out.data(), data.get(), out.size() * 4);
    }
    return out;
}

// The splash bitmap lies beside the test program, which parallel test processes share: the tests
// that write it hold this lock exclusively while the file is there, and every other start-up holds it
// shared, so that no process shows a splash at start-up from another process's file.
class SplashFileLock {
public:
    explicit SplashFileLock(const std::string& bitmapPath, int mode = LOCK_EX)
        : m_fd(::open((bitmapPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            ::flock(m_fd, mode);
    }
    ~SplashFileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SplashFileLock(const SplashFileLock&) = delete;
    SplashFileLock& operator=(const SplashFileLock&) = delete;

private:
    int m_fd;
};

// Scripted prompts that also note the cursor the user sees when each message comes: Qt's cursor
// shape, or -1 when no override cursor is set.
struct CursorNotingPrompts : platform::ScriptedPrompts {
    std::vector<int> cursors;
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override
    {
        const QCursor* c = QGuiApplication::overrideCursor();
        cursors.push_back(c ? int(c->shape()) : -1);
        return ScriptedPrompts::MessageBox(text, caption, style);
    }
};

// The application object as a program that derives its own would: it notes the calls it overrides.
struct NotingApp : CMainApp {
    Log calls;
    bool InitInstance(int nCmdShow, const std::vector<std::string>& args) override
    {
        calls.push_back("InitInstance");
        return CMainApp::InitInstance(nCmdShow, args);
    }
    int ExitInstance() override
    {
        calls.push_back("ExitInstance");
        return CMainApp::ExitInstance();
    }
    bool PreTranslateMessage(unsigned message) override
    {
        calls.push_back("PreTranslateMessage " + std::to_string(message));
        return CMainApp::PreTranslateMessage(message);
    }
    CMainDoc* OpenDocumentFile(const char* path) override
    {
        calls.push_back("OpenDocumentFile");
        return CMainApp::OpenDocumentFile(path);
    }
    bool OnCmdMsg(unsigned id, int code, platform::CmdUI* ui) override
    {
        if (code == platform::CN_COMMAND)
            calls.push_back("OnCmdMsg " + std::to_string(id));
        return CMainApp::OnCmdMsg(id, code, ui);
    }
};

// A started program with scripted prompts; every test starts from empty settings.
struct ShellFixture : ::testing::Test {
    CursorNotingPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    NotingApp app;
    CMainApp& baseApp = app;
    bool started = false;

    void SetUp() override
    {
        for (const char* section : {"General", "Datapath", "DataPath", "Recent File List"})
            app.WriteProfileString(section, nullptr, nullptr, false, true);
        app.WriteProfileString("Debug", nullptr, nullptr, true, false);
    }
    // Opening a project makes its folder the current one: every test ends where it began.
    const std::filesystem::path startFolder = std::filesystem::current_path();
    void TearDown() override
    {
        Exit();
        std::filesystem::current_path(startFolder);
    }

    // A test that writes the splash bitmap takes this before it starts the program.
    std::optional<SplashFileLock> splashLock;
    void LockSplashFile() { splashLock.emplace(CSplashWnd::BitmapPath()); }

    bool Start(std::vector<std::string> args = {}, int show = platform::SW_SHOWNORMAL)
    {
        started = true;
        if (splashLock)
            return baseApp.InitInstance(show, args);
        SplashFileLock startUp(CSplashWnd::BitmapPath(), LOCK_SH);
        return baseApp.InitInstance(show, args);
    }
    void Exit()
    {
        if (started) {
            if (app.GetMainFrame())
                app.GetMainFrame()->close();
            baseApp.ExitInstance();
            started = false;
        }
    }
    CMainFrame& Frame() { return *app.GetMainFrame(); }
    bool Run(unsigned id) { return Frame().SendMessage(platform::WM_COMMAND, id, 0) != 0; }
};

// Without a usable saved rectangle the main window takes most of the screen's available area.
void ExpectTheDefaultPlacement(const platform::MdiFrameWnd::CreateStruct& cs)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed(cs.x, cs.y, cs.cx, cs.cy);
    EXPECT_TRUE(cs.usePosition);
    EXPECT_TRUE(available.contains(placed)) << cs.x << "," << cs.y << " " << cs.cx << "x" << cs.cy;
    EXPECT_GE(cs.cx, available.width() / 2);
    EXPECT_GE(cs.cy, available.height() / 2);
}

} // namespace

TEST_F(ShellFixture, StartsWithAnUntitledProjectInTheMainWindow)
{
    ASSERT_TRUE(Start());
    // The title bar numbers the new projects after the project files' type; the tree's root is "Untitled".
    EXPECT_EQ(Frame().windowTitle(), "Phonara - PHN1");
    ASSERT_NE(app.m_pOpenProject, nullptr);
    EXPECT_TRUE(app.m_pOpenProject->GetPathName().empty());
    EXPECT_EQ(g_productNumber, 0x3790u);
    EXPECT_EQ(platform::MultiDocTemplate::Registered().size(), 5u);
    EXPECT_EQ(app.GetProjectTemplate()->GetDocString(platform::MultiDocTemplate::filterExt), ".PHN");
    EXPECT_EQ(Frame().GetTreeBar()->GetWidth(), 225);
    EXPECT_EQ(Frame().GetTreeBar()->objectName(), "TreeCtrlBar");
    ASSERT_NE(app.GetTreeManager(), nullptr);
    auto* treeWindow = Frame().GetTreeBar()->findChild<CTreeCtrlWnd*>();
    ASSERT_NE(treeWindow, nullptr);
    ASSERT_EQ(treeWindow->topLevelItemCount(), 1);
    EXPECT_EQ(treeWindow->topLevelItem(0)->text(0), "Untitled");
    EXPECT_EQ(treeWindow->parentWidget(), Frame().GetTreeBar());
    EXPECT_EQ(treeWindow->m_nID, 101u);
    EXPECT_EQ(treeWindow->GetTreeManager(), app.GetTreeManager());
    // Four status-bar panes: the message and the three lock indicators, empty here (the offscreen
    // platform does not tell the locks' states).
    EXPECT_EQ(Frame().GetMessagePane()->text(), "Ready");
    QStringList indicators;
    for (QLabel* l : Frame().statusBar()->findChildren<QLabel*>())
        if (l != Frame().GetMessagePane())
            indicators << l->objectName() + ":" + l->text();
    EXPECT_EQ(indicators, (QStringList{"Indicatore701:", "Indicatore702:", "Indicatore703:"}));
    // The toolbar's 34 entries: 25 buttons and 9 separators.
    EXPECT_EQ(Frame().GetToolBar()->actions().size(), 34);

    // New Project while one is open closes it and opens the next untitled one.
    platform::Document* first = app.m_pOpenProject;
    ASSERT_TRUE(Run(platform::ID_FILE_NEW));
    EXPECT_EQ(Frame().windowTitle(), "Phonara - PHN2");
    EXPECT_EQ(app.GetProjectTemplate()->GetUntitledCount(), 2);
    EXPECT_NE(app.m_pOpenProject, nullptr);
    EXPECT_EQ(app.GetProjectTemplate()->GetDocuments().size(), 1u);
    (void)first;

    // A measurement template opens its split frame with its first view.
    platform::MultiDocTemplate* profiles = platform::MultiDocTemplate::Registered()[1];
    platform::Document* measurement = profiles->OpenDocumentFile("");
    ASSERT_NE(measurement, nullptr);
    platform::MdiChildWnd* child = Frame().MDIGetActive();
    ASSERT_NE(child, nullptr);
    EXPECT_NE(dynamic_cast<CHistoryView*>(child->GetActiveView()), nullptr);
    EXPECT_EQ(child->GetActiveDocument(), measurement);
    EXPECT_EQ(child->windowTitle(), "Untitled1");
}

TEST_F(ShellFixture, PrintRequestOnTheCommandLineShowsMessage133AndEnds)
{
    EXPECT_FALSE(Start({"/p", "site.phn"}));
    auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              "To Print a Phonara Project, please Open the Project and select Print from the File Menu");
}

namespace {

// A project file as the program writes it.
void WriteEmptyProject(const std::filesystem::path& file)
{
    CMainDoc doc;
    doc.m_bAutoDelete = false;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(doc.OnSaveDocument(file.string()));
}

} // namespace

TEST_F(ShellFixture, FileNamedOnTheCommandLineOpens)
{
    testenv::TempDir dir;
    WriteEmptyProject(dir / "Site 4.phn");
    ASSERT_TRUE(Start({(dir / "Site 4.phn").string()}));
    EXPECT_EQ(Frame().windowTitle(), "Phonara - Site 4.phn");
    EXPECT_EQ(app.GetProfileString("Datapath", "Path", "", false, true), dir.path().string());

    // The same path again returns the open project without asking; another letter case reopens it.
    CMainDoc* open = app.m_pOpenProject;
    EXPECT_EQ(app.OpenDocumentFile((dir / "Site 4.phn").c_str()), open);
    open->SetModifiedFlag(true);
    int asked = 0;
    platform::Document::s_askSaveChanges = [&](const std::string&) {
        ++asked;
        return platform::IDCANCEL;
    };
    EXPECT_EQ(app.OpenDocumentFile(nullptr), nullptr) << "cancelling the save question keeps the project";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(app.m_pOpenProject, open);
    platform::Document::s_askSaveChanges = nullptr;
}

TEST_F(ShellFixture, ProjectFileDroppedOnTheWindowOpens)
{
    testenv::TempDir dir;
    WriteEmptyProject(dir / "dropped.phn");
    ASSERT_TRUE(Start());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "dropped.phn").string()))});
    EXPECT_TRUE(Frame().OpenDroppedFiles(&mime));
    EXPECT_EQ(Frame().windowTitle(), "Phonara - dropped.phn");
    QMimeData text;
    text.setText("not a file");
    EXPECT_FALSE(Frame().OpenDroppedFiles(&text));
}

TEST_F(ShellFixture, MissingFileOnTheCommandLineEndsStartUp)
{
    testenv::TempDir dir;
    EXPECT_FALSE(Start({(dir / "gone.phn").string()}));
    EXPECT_EQ(app.m_pOpenProject, nullptr);
}

TEST_F(ShellFixture, DebugSwitchTogglesWithItsTwoMessages)
{
    ASSERT_TRUE(Start());
    QAction* accelerator = nullptr;
    for (QAction* a : Frame().actions())
        if (a->shortcut() == QKeySequence("Ctrl+Alt+Shift+D"))
            accelerator = a;
    ASSERT_NE(accelerator, nullptr);
    accelerator->trigger();
    EXPECT_EQ(app.m_bDebug, 1);
    EXPECT_EQ(app.GetProfileInt("Debug", "SndRec", -1, true, false), 1);
    EXPECT_EQ(app.GetProfileInt("Debug", "RS-232", -1, true, false), 1);
    accelerator->trigger();
    EXPECT_EQ(app.m_bDebug, 0);
    EXPECT_EQ(app.GetProfileInt("Debug", "SndRec", -1, true, false), 0);
    EXPECT_EQ(app.GetProfileInt("Debug", "RS-232", -1, true, false), 0);
    auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Debug info enabled, press CTRL+ALT+SHIFT+D to disable");
    EXPECT_EQ(asked[1].text, "Debug info disabled, press CTRL+ALT+SHIFT+D to enable");
    EXPECT_EQ(asked[1].style, platform::MB_OK);
}

// Ctrl+R in the main window runs the sound recorder, a window of its own (no parent), which first
// shows its options; leaving them with Cancel ends it without a word.
TEST_F(ShellFixture, CtrlRRunsTheSoundRecorderFromItsOptions)
{
    // A sound card with a recording input.
    auto mixerState = std::make_shared<platform::FakeMixerState>();
    mixerState->cards.push_back(platform::FakeMixerCard::Typical(false));
    platform::ScopedFakeMixer fakeMixer{mixerState};
    ASSERT_TRUE(Start());
    Frame().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    QAction* item = nullptr;
    for (QAction* a : Frame().menuBar()->findChildren<QAction*>())
        if (a->text().startsWith("&Sound Recorder..."))
            item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "&Sound Recorder...\tCtrl+R");

    struct Seen {
        int sheets = 0;
        bool withoutParent = false;
        bool done = false;
    };
    auto seen = std::make_shared<Seen>();
    auto watch = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> next = watch;
    *watch = [seen, next] {
        if (seen->done)
            return;
        if (auto* sheet = dynamic_cast<CSoundRecorderSheet*>(QApplication::activeModalWidget());
            sheet && sheet->isVisible()) {
            ++seen->sheets;
            seen->withoutParent = sheet->parentWidget() == nullptr;
            sheet->close(); // Cancel
            return;
        }
        if (auto again = next.lock())
            QTimer::singleShot(10, [again] { (*again)(); });
    };
    QTimer::singleShot(0, [watch] { (*watch)(); });
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    QTest::keyClick(&Frame(), Qt::Key_R, Qt::ControlModifier);
    seen->done = true;
    EXPECT_EQ(seen->sheets, 1);
    EXPECT_TRUE(seen->withoutParent);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(prompts.AskedSoFar().empty());
}

TEST_F(ShellFixture, DebugSwitchIsReadAtStartUp)
{
    app.WriteProfileInt("Debug", "SndRec", 1, true, false);
    ASSERT_TRUE(Start());
    EXPECT_EQ(app.m_bDebug, 1);
}

namespace {

constexpr unsigned kCmd = 40001;

template <class Base> struct Recording : Base {
    Log* log = nullptr;
    std::string name;
    bool takes = false;
    void Record(Log* l, std::string n)
    {
        log = l;
        name = std::move(n);
        this->HandleCommandEx(kCmd, [this](unsigned) {
            log->push_back(name);
            return takes;
        });
    }
};
struct RecordingNode : Recording<CTreeItem> {};
struct RecordingDoc : Recording<platform::Document> {};
struct RecordingChildFrame : Recording<platform::MdiChildWnd> {};
struct RecordingView : Recording<platform::View> {};

} // namespace

TEST_F(ShellFixture, CommandsReachTheTreeFirstThenTheMdiRouteThenTheTreeAgain)
{
    ASSERT_TRUE(Start());
    Log log;
    RecordingNode node;
    node.Record(&log, "tree node");
    ASSERT_TRUE(app.GetTreeManager()->InsertItem(&node, "Measurement", nullptr, nullptr,
                                                 CTreeItem::kInsertLast, 0, 0));
    app.GetTreeManager()->SelectItem(&node, platform::TVGN_CARET);

    RecordingDoc* doc = nullptr;
    platform::MultiDocTemplate tmpl(
        128, nullptr,
        [&] {
            doc = new RecordingDoc;
            doc->Record(&log, "document");
            return doc;
        },
        [&] {
            auto* f = new RecordingChildFrame;
            f->Record(&log, "child frame");
            return f;
        },
        [&](QWidget* parent) {
            auto* v = new RecordingView;
            v->setParent(parent);
            v->Record(&log, "view");
            return v;
        });
    ASSERT_TRUE(tmpl.OpenDocumentFile(""));

    EXPECT_FALSE(Run(kCmd));
    // The frame's WM_COMMAND to the tree window, then its own routing: the tree, the child frame, its
    // view, its document, then the application: the tree again and the open project.
    EXPECT_EQ(log, (Log{"tree node", "tree node", "child frame", "view", "document", "tree node"}));

    // A command the selected node handles runs even while a child window is active.
    node.takes = true;
    log.clear();
    EXPECT_TRUE(Run(kCmd));
    EXPECT_EQ(log, (Log{"tree node"}));
    node.takes = false;
    doc->takes = true;
    log.clear();
    EXPECT_TRUE(Run(kCmd));
    EXPECT_EQ(log, (Log{"tree node", "tree node", "child frame", "view", "document"}));

    // Close All: enabled with a child window; closes every child.
    EXPECT_TRUE(Frame().QueryCommandState(ID_WINDOW_CLOSE_ALL).enabled);
    ASSERT_TRUE(tmpl.OpenDocumentFile(""));
    EXPECT_TRUE(Run(ID_WINDOW_CLOSE_ALL));
    QApplication::processEvents();
    EXPECT_EQ(Frame().MDIGetActive(), nullptr);
    EXPECT_FALSE(Frame().QueryCommandState(ID_WINDOW_CLOSE_ALL).enabled);
    EXPECT_TRUE(tmpl.GetDocuments().empty());
    app.GetTreeManager()->DeleteItem(&node);
}

TEST_F(ShellFixture, ProjectViewTogglesTheTreeAndPreviewKeepsItHidden)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().QueryCommandState(ID_VIEW_PROJECT_TREE).check, 1);
    EXPECT_TRUE(Run(ID_VIEW_PROJECT_TREE));
    EXPECT_EQ(Frame().QueryCommandState(ID_VIEW_PROJECT_TREE).check, 0);
    EXPECT_TRUE(Frame().GetTreeBar()->isHidden());
    Frame().OnSetPreviewMode(true);
    Frame().OnSetPreviewMode(false);
    EXPECT_TRUE(Frame().GetTreeBar()->isHidden());
    EXPECT_TRUE(Run(ID_VIEW_PROJECT_TREE));
    Frame().OnSetPreviewMode(true);
    EXPECT_TRUE(Frame().GetTreeBar()->isHidden());
    Frame().OnSetPreviewMode(false);
    EXPECT_FALSE(Frame().GetTreeBar()->isHidden());
}

TEST_F(ShellFixture, PlacementOffScreenFallsBackAndPlacementIsSavedAtExit)
{
    const QSize screen = CMainFrame::ScreenSize();
    ASSERT_GT(screen.width(), 100);
    // Almost off the screen: less than 10 pixels remain visible.
    WriteInt32Binary(app, "WindowPos", {screen.width() - 5, 10, screen.width() + 600, 400});
    app.WriteProfileInt("General", "Maximized", 0, false, true);
    platform::MdiFrameWnd::CreateStruct cs;
    app.m_rectWindow = {};
    CMainFrame().PreCreateWindow(cs);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().geometry(), QRect(cs.x, cs.y, cs.cx, cs.cy)) << "dropped at load: the default place";
    Exit();

    // A rectangle whose bottom-right corner is exactly at the display's width is not used.
    app.m_rectWindow = {10, 10, screen.width(), 300};
    CMainFrame probe;
    probe.PreCreateWindow(cs);
    ExpectTheDefaultPlacement(cs);
    app.m_rectWindow = {10, 20, 510, 420};
    probe.PreCreateWindow(cs);
    EXPECT_TRUE(cs.usePosition);
    EXPECT_EQ(cs.x, 10);
    EXPECT_EQ(cs.cy, 400);

    // A valid placement is used and saved again at exit.
    WriteInt32Binary(app, "WindowPos", {20, 30, 520, 430});
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().geometry().topLeft(), QPoint(20, 30));
    EXPECT_EQ(Frame().geometry().size(), QSize(500, 400)) << "the rectangle is the window's client area";
    Exit();
    EXPECT_EQ(ReadInt32Binary(app, "WindowPos"), (std::vector<std::int32_t>{20, 30, 520, 430}));
    EXPECT_EQ(app.GetProfileInt("General", "ToolBar", -1, false, true), 1);
    EXPECT_EQ(app.GetProfileInt("General", "StatusBar", -1, false, true), 1);

    // A "WindowPos" of the wrong size is ignored.
    WriteInt32Binary(app, "WindowPos", {20, 30, 520});
    app.LoadWindowPlacement(screen.width(), screen.height());
    EXPECT_EQ(app.m_rectWindow, CMainApp::Rect{});
}

// A main window that is never moved or resized keeps the place it was shown at: its rectangle is
// stored at exit (not an empty one), and the next start opens there. Maximised, it is the place a
// restore gives.
TEST_F(ShellFixture, AMainWindowNeverMovedOrResizedStoresThePlaceItWasShownAt)
{
    platform::MdiFrameWnd::CreateStruct cs;
    app.m_rectWindow = {};
    CMainFrame().PreCreateWindow(cs);
    const std::vector<std::int32_t> defaultPlace{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
    for (int maximised : {0, 1}) {
        SCOPED_TRACE(maximised);
        app.WriteProfileString("General", nullptr, nullptr, false, true);
        app.WriteProfileInt("General", "Maximized", maximised, false, true);
        ASSERT_TRUE(Start());
        EXPECT_EQ(Frame().isMaximized(), maximised == 1);
        Exit();
        EXPECT_EQ(ReadInt32Binary(app, "WindowPos"), defaultPlace);
        EXPECT_EQ(app.GetProfileInt("General", "Maximized", -1, false, true), maximised);
        ASSERT_TRUE(Start());
        Frame().showNormal();
        EXPECT_EQ(Frame().geometry(), QRect(cs.x, cs.y, cs.cx, cs.cy)) << "the next start opens there";
        Exit();
    }
}

// The start-up registers the measurement data's format: after it the format is in the table of
// registered formats, and a later registration answers the same number. The table is the process's
// own, so the check runs in a copy of the test program that has registered nothing before.
TEST_F(ShellFixture, StartUpRegistersTheMeasurementDataFormat)
{
    auto registered = [] {
        for (unsigned n = 0xC000; !platform::ClipboardFormatName(n).empty(); ++n)
            if (platform::ClipboardFormatName(n) == "InstrumentData Clipformat")
                return n;
        return 0u;
    };
    if (!std::getenv("PHONARA_FORMAT_CHILD")) {
        QProcess copy;
        copy.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PHONARA_FORMAT_CHILD", "1");
        copy.setProcessEnvironment(env);
        copy.start(QCoreApplication::applicationFilePath(),
                   {"-platform", "offscreen",
                    "--gtest_filter=ShellFixture.StartUpRegistersTheMeasurementDataFormat"});
        ASSERT_TRUE(copy.waitForFinished(-1));
        const QByteArray output = copy.readAll();
        EXPECT_EQ(copy.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    ASSERT_EQ(registered(), 0u) << "registered before the start-up";
    ASSERT_TRUE(Start());
    const unsigned atStart = registered();
    EXPECT_NE(atStart, 0u);
    EXPECT_EQ(RegisterInstrumentDataClipboardFormat(), atStart);
}

TEST_F(ShellFixture, MaximisedFlagOpensMaximisedAndMinimisedStartHasNoSplash)
{
    app.WriteProfileInt("General", "Maximized", 1, false, true);
    ASSERT_TRUE(Start());
    EXPECT_EQ(app.m_nCmdShow, platform::SW_SHOWMAXIMIZED);
    EXPECT_TRUE(CSplashWnd::IsSplashEnabled());
    Exit();
    // The show command alone decides: a start for embedding or automation shows the splash too.
    for (const char* flag : {"/Embedding", "/Automation"}) {
        ASSERT_TRUE(Start({flag}));
        EXPECT_TRUE(CSplashWnd::IsSplashEnabled()) << flag;
        Exit();
    }
    for (int show : {platform::SW_HIDE, platform::SW_SHOWMINIMIZED, platform::SW_MINIMIZE,
                     platform::SW_SHOWMINNOACTIVE}) {
        ASSERT_TRUE(Start({}, show));
        EXPECT_FALSE(CSplashWnd::IsSplashEnabled()) << show;
        EXPECT_EQ(app.m_nCmdShow, show);
        Exit();
    }
}

TEST_F(ShellFixture, TreeWidthKeptOnlyOnTheSameScreenWidth)
{
    const int screen = CMainFrame::ScreenSize().width();
    struct Case {
        std::vector<std::int32_t> screenWidth, splitWidth;
        int expected;
    };
    const Case cases[] = {
        {{screen}, {300}, 300},    {{screen + 1}, {300}, 225}, // another screen
        {{}, {300}, 225},                                      // nothing stored
        {{screen, 0}, {300}, 225},                             // 8 bytes: wrong size
        {{screen}, {-40}, 225},                                // no usable width
    };
    for (const Case& c : cases) {
        app.WriteProfileString("General", nullptr, nullptr, false, true);
        if (!c.screenWidth.empty())
            WriteInt32Binary(app, "ScreenWidth", c.screenWidth);
        WriteInt32Binary(app, "SplitWidth", c.splitWidth);
        ASSERT_TRUE(Start());
        EXPECT_EQ(Frame().GetTreeBar()->GetWidth(), c.expected);
        Frame().GetTreeBar()->SetWidth(260, true);
        Exit();
        EXPECT_EQ(ReadInt32Binary(app, "SplitWidth"), (std::vector<std::int32_t>{260}));
        EXPECT_EQ(ReadInt32Binary(app, "ScreenWidth"), (std::vector<std::int32_t>{screen}));
    }
    // With "SaveWindowsPlacement" 0 the stored values stay.
    app.WriteProfileInt("General", "SaveWindowsPlacement", 0, false, true);
    ASSERT_TRUE(Start());
    Frame().GetTreeBar()->SetWidth(311, true);
    Exit();
    EXPECT_EQ(ReadInt32Binary(app, "SplitWidth"), (std::vector<std::int32_t>{260}));
}

// The tree's split bar dragged by the mouse, as a hand does, past the screen's right edge: the tree
// takes the client area and no more, and the main window keeps its size on the screen. A stored
// width wider than the window does not widen it at the next start either.
TEST_F(ShellFixture, TheTreeBarNeverWidensTheMainWindow)
{
    ASSERT_TRUE(Start());
    QWindow* window = Frame().windowHandle();
    ASSERT_NE(window, nullptr);
    const QRect screen = Frame().screen()->geometry();
    const QRect placed = Frame().geometry();
    CTreeCtrlBar* bar = Frame().GetTreeBar();
    QWidget* client = Frame().centralWidget();
    ASSERT_TRUE(screen.contains(placed));
    const QPoint grip = bar->GetSplitBar()->mapTo(&Frame(), QPoint(2, 20));
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    ASSERT_TRUE(bar->GetSplitBar()->IsTracking());
    for (int x : {grip.x() + 100, screen.width(), screen.width() + 400})
        QTest::mouseMove(window, QPoint(x, grip.y()));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(screen.width() + 400, grip.y()));
    QApplication::processEvents();
    EXPECT_FALSE(bar->GetSplitBar()->IsTracking());
    EXPECT_EQ(Frame().geometry(), placed) << "the drag made the window wider";
    EXPECT_EQ(bar->width(), client->width()) << "the tree takes the client area";
    EXPECT_LE(bar->GetWidth(), client->width());
    // Dragged back, it narrows from the width it shows.
    const QPoint wide = bar->GetSplitBar()->mapTo(&Frame(), QPoint(2, 20));
    QTest::mousePress(window, Qt::LeftButton, {}, wide);
    QTest::mouseMove(window, wide - QPoint(100, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, wide - QPoint(100, 0));
    QApplication::processEvents();
    EXPECT_EQ(bar->GetWidth(), client->width() - 100);
    EXPECT_EQ(Frame().geometry(), placed);
    Exit();
    EXPECT_LE(ReadInt32Binary(app, "SplitWidth").at(0), placed.width());

    // A stored width as wide as the screen: the window opens where it was, the tree within it.
    WriteInt32Binary(app, "ScreenWidth", {CMainFrame::ScreenSize().width()});
    WriteInt32Binary(app, "SplitWidth", {CMainFrame::ScreenSize().width()});
    ASSERT_TRUE(Start());
    QApplication::processEvents();
    EXPECT_EQ(Frame().GetTreeBar()->GetWidth(), CMainFrame::ScreenSize().width());
    EXPECT_EQ(Frame().geometry(), placed) << "the stored width made the window wider";
    EXPECT_TRUE(screen.contains(Frame().geometry()));
    EXPECT_LE(Frame().GetTreeBar()->width(), Frame().centralWidget()->width());
    Exit();
    EXPECT_LE(ReadInt32Binary(app, "SplitWidth").at(0), placed.width());
    const CMainApp::Rect& kept = app.m_rectWindow;
    EXPECT_EQ(QRect(QPoint(kept.left, kept.top), QPoint(kept.right - 1, kept.bottom - 1)), placed);
}

TEST_F(ShellFixture, StartUpRegistersTheProjectTypeWithTheDesktop)
{
    ASSERT_TRUE(Start());
    std::filesystem::path data = XdgDataHome();
    ASSERT_NE(std::getenv("XDG_DATA_HOME"), nullptr);
    EXPECT_EQ(data.string(), std::getenv("XDG_DATA_HOME"));
    std::string desktop = testenv::ReadFileBytes(data / "applications/phonara.desktop");
    EXPECT_NE(desktop.find("Exec=" + ProgramFilePath()), std::string::npos);
    EXPECT_NE(desktop.find("MimeType=application/x-phonara-project;"), std::string::npos);
    std::string mime = testenv::ReadFileBytes(data / "mime/packages/phonara.xml");
    EXPECT_NE(mime.find("*.phn"), std::string::npos);
    EXPECT_NE(mime.find("Phonara Type 3790 Project File"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(data / "icons/hicolor/32x32/apps/phonara.png"));
}

// Root's program started with XDG_DATA_HOME and XDG_STATE_HOME in folders of another user (nobody, as
// "sudo -E" leaves them) and without HOME: nobody's links in the place of the desktop entry's temporary
// name, the icon and the logs leave root's files as they were and make nothing at a link's target, and
// root's program makes nothing in nobody's folders.
TEST_F(ShellFixture, StartUpWritesNothingThroughAnotherUsersFolders)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: root's program started with nobody's data and state "
                        "folders and nobody's links, which only root can make: run as root to act as nobody";
    const passwd* account = ::getpwnam("nobody");
    if (!account)
        GTEST_SKIP() << "no user nobody to run as";
    const uid_t nobody = account->pw_uid;
    testenv::TempDir temp;
    std::filesystem::permissions(temp.path(), std::filesystem::perms(0755));
    const auto roots = temp / "root", nobodys = temp / "nobody";
    std::filesystem::create_directory(roots);
    std::filesystem::create_directory(nobodys);
    ASSERT_EQ(::chown(nobodys.c_str(), nobody, nobody), 0);
    const std::vector<std::string> rootFiles = {"secret", "log", "caps"};
    for (const auto& name : rootFiles) {
        testenv::WriteFileBytes(roots / name, "root's " + name);
        std::filesystem::permissions(roots / name, std::filesystem::perms(0600));
    }
    // Nobody lays its links, in a process of its own.
    const std::vector<std::pair<std::string, std::string>> links = {
        {"data/applications/phonara.desktop.new", "secret"},
        {"data/icons/hicolor/32x32/apps/phonara.png", "icon.png"},
        {"state/phonara/ZR37XXSoundRec.log", "log"},
        {"state/phonara/mixer-capabilities.log", "caps"},
    };
    ASSERT_EQ(
        testenv::RunAsUser(nobody,
                           [&] {
                               std::error_code ec;
                               for (const auto& [link, target] : links) {
                                   std::filesystem::create_directories((nobodys / link).parent_path(), ec);
                                   if (::symlink((roots / target).c_str(), (nobodys / link).c_str()) != 0)
                                       return 1;
                               }
                               return 0;
                           }),
        0);

    const std::optional<std::string> home =
        std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    const std::string data = std::getenv("XDG_DATA_HOME"), state = std::getenv("XDG_STATE_HOME");
    ::unsetenv("HOME");
    ::setenv("XDG_DATA_HOME", (nobodys / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (nobodys / "state").c_str(), 1);
    app.WriteProfileInt("Debug", "SndRec", 1, true, false);
    const bool started = Start();
    WriteSoundRecorderLog("recorder\n");
    WriteMixerCapsLog("capabilities\n", true);
    WriteMixerCapsLog("more\n", false);
    app.WriteProfileInt("Debug", "SndRec", 0, true, false);
    Exit();
    if (home)
        ::setenv("HOME", home->c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    EXPECT_TRUE(started);

    for (const auto& name : rootFiles)
        EXPECT_EQ(testenv::ReadFileBytes(roots / name), "root's " + name) << name;
    EXPECT_FALSE(std::filesystem::exists(roots / "icon.png"));
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(nobodys, ec), end; !ec && it != end;
         it.increment(ec)) {
        struct stat st {};
        ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody) << it->path() << " was made by root";
    }
}

// The desktop's own opener, with no browser behind it (xdg-open ends with 3): Help → Contents and a
// dialog's Help button both say so and name the page to open, without the opener's own output.
TEST_F(ShellFixture, HelpWithoutABrowserSaysSoFromTheMenuAndADialog)
{
    testenv::TempDir bin;
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\necho 'xdg-open: no method available for opening '\"$1\"'' >&2\nexit 3\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms(0755));
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
    ASSERT_TRUE(Start());
    Frame().ActionsFor(ID_HELP_CONTENTS).front()->trigger();

    CAxisLinear axis{100, 1685613600.0, 1.0, CAxis::unitSecond};
    CSelectionDialog dialog(&Frame());
    dialog.m_model.m_pAxis = &axis;
    dialog.m_model.m_nRangeLast = 99;
    dialog.m_model.m_nSelLast = 99;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(dialog.GetDlgItem(9), Qt::LeftButton);
        QTest::mouseClick(dialog.GetDlgItem(2), Qt::LeftButton);
    });
    dialog.DoModal();
    ::setenv("PATH", path.c_str(), 1);

    // The window does not wait for the opener: each box comes when its opener has ended.
    EXPECT_TRUE(testenv::WaitFor([&] { return prompts.AskedSoFar().size() >= 2; }, 120000));
    auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& message : asked) {
        EXPECT_NE(message.text.find("The help pages could not be shown"), std::string::npos) << message.text;
        EXPECT_NE(message.text.find("phonara/help/index.html\""), std::string::npos) << message.text;
        EXPECT_EQ(message.text.find("no method available"), std::string::npos) << message.text;
        EXPECT_EQ(message.text.find("xdg-open"), std::string::npos) << message.text;
    }
}

// Help on a busy machine: the desktop's opener takes its time (longer than any fixed wait) and then
// finds no browser. The window goes on answering meanwhile, and the box comes with the opener's answer.
TEST_F(ShellFixture, HelpWhoseOpenerAnswersLateAndFailsSaysSo)
{
    testenv::TempDir bin;
    const std::filesystem::path release = bin / "release";
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    {
        // It tells that it runs, then waits until the test lets it go on (a read of the pipe).
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\necho \"$1\" > '" << (bin / "starting").string() << "'\nmv '"
               << (bin / "starting").string() << "' '" << (bin / "started").string() << "'\nread answer < '"
               << release.string()
               << "'\necho 'xdg-open: no method available for opening '\"$1\" >&2\nexit 3\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms(0755));
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
    ASSERT_TRUE(Start());
    Frame().ActionsFor(ID_HELP_CONTENTS).front()->trigger();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(testenv::WaitFor([&] { return std::filesystem::exists(bin / "started"); }, 120000));
    EXPECT_NE(testenv::ReadFileBytes(bin / "started").find("phonara/help/index.html"), std::string::npos);
    EXPECT_TRUE(prompts.AskedSoFar().empty()) << "nothing is said while the opener has not answered";
    {
        // Once the opener reads the pipe (an open for writing finds no reader before).
        int fd = -1;
        ASSERT_TRUE(testenv::WaitFor(
            [&] { return (fd = ::open(release.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 120000));
        ASSERT_EQ(::write(fd, "go\n", 3), 3);
        ::close(fd);
    }
    ASSERT_TRUE(testenv::WaitFor([&] { return !prompts.AskedSoFar().empty(); }, 120000))
        << "an opener that failed after a while is a failure";
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find("The help pages could not be shown"), std::string::npos) << asked[0].text;
    EXPECT_NE(asked[0].text.find("phonara/help/index.html\""), std::string::npos) << asked[0].text;
    EXPECT_EQ(asked[0].text.find("no method available"), std::string::npos) << asked[0].text;
}

// A file handed to the desktop's opener (an export's worksheet, a marker's attachment, a grid's
// object cell) on a busy machine: the opener answers late, after any fixed wait, that it could not
// open it. The window does not wait for it, and its words come in a box when it has answered.
TEST_F(ShellFixture, AFileWhoseOpenerFailsLateSaysSo)
{
    testenv::TempDir bin;
    const std::filesystem::path release = bin / "release";
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\necho \"$1\" > '" << (bin / "starting").string() << "'\nmv '"
               << (bin / "starting").string() << "' '" << (bin / "started").string() << "'\nread answer < '"
               << release.string() << "'\necho 'no application takes this file' >&2\nexit 4\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms(0755));
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
    ASSERT_TRUE(Start());
    const std::string file = (bin / "Night.xls").string();
    OpenWithShell(file); // returns while the opener has not answered
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(testenv::WaitFor([&] { return std::filesystem::exists(bin / "started"); }, 120000));
    EXPECT_EQ(testenv::ReadFileBytes(bin / "started"), file + "\n");
    EXPECT_TRUE(prompts.AskedSoFar().empty()) << "nothing is said while the opener has not answered";
    {
        int fd = -1;
        ASSERT_TRUE(testenv::WaitFor(
            [&] { return (fd = ::open(release.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }, 120000));
        ASSERT_EQ(::write(fd, "go\n", 3), 3);
        ::close(fd);
    }
    ASSERT_TRUE(testenv::WaitFor([&] { return !prompts.AskedSoFar().empty(); }, 120000))
        << "an opener that failed after a while is a failure";
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "no application takes this file");
    EXPECT_EQ(asked[0].style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

TEST_F(ShellFixture, HelpCommandsOpenTheProgramsOwnPages)
{
    ASSERT_TRUE(Start());
    std::vector<QUrl> opened;
    SetHelpUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(Run(ID_HELP_CONTENTS));
    EXPECT_TRUE(Run(ID_HELP_SEARCH));
    EXPECT_TRUE(Run(ID_HELP_TUTORIAL));
    EXPECT_TRUE(Run(platform::ID_HELP_FINDER));
    SetHelpUrlOpener({});
    ASSERT_EQ(opened.size(), 4u);
    QStringList pages;
    for (const QUrl& url : opened) {
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_TRUE(QFile::exists(url.toLocalFile())) << url.toString().toStdString();
        pages << url.fileName();
    }
    EXPECT_EQ(pages, (QStringList{"index.html", "keywords.html", "tutorial.html", "index.html"}));
}

TEST_F(ShellFixture, SplashShowsFromTheBitmapBesideTheProgramAndFallsBackOnBadOnes)
{
    LockSplashFile();
    ASSERT_TRUE(Start());
    const std::string path = CSplashWnd::BitmapPath();
    EXPECT_NE(path.find(std::filesystem::path(ProgramFilePath()).filename().string()), std::string::npos)
        << "named after the program: " << path;
    QFile splashFile(":/phonara/bitmaps/splash.bmp");
    ASSERT_TRUE(splashFile.open(QIODevice::ReadOnly));
    QByteArray good = splashFile.readAll();
    CSplashWnd::EnableSplashScreen(true);

    struct Bad {
        const char* what;
        int at;
        char value;
    };
    const Bad bad[] = {{"type", 0, 'X'}, {"bit count", 28, 24}, {"compression", 30, 2}, {"offset", 10, 0x10}};
    for (const Bad& b : bad) {
        QByteArray bytes = good;
        bytes[b.at] = b.value;
        testenv::WriteFileBytes(path, bytes.toStdString());
        CSplashWnd::ShowSplashScreen(&Frame());
        EXPECT_EQ(CSplashWnd::Current(), nullptr) << b.what;
    }
    testenv::WriteFileBytes(path, good.left(200).toStdString());
    CSplashWnd::ShowSplashScreen(&Frame());
    EXPECT_EQ(CSplashWnd::Current(), nullptr) << "cut short";

    testenv::WriteFileBytes(path, good.toStdString());
    CSplashWnd::ShowSplashScreen(&Frame());
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(440, 320));
    EXPECT_EQ(splash->m_strProductName, "Phonara");
    EXPECT_EQ(splash->m_strTypeText, "Type 3790");
    // The version of the running program file's version note (the programs carry "0.1": the
    // program start tests read it from the built program).
    std::string description, version;
    ReadVersionResource({}, description, version);
    EXPECT_EQ(splash->m_strVersionText, "Version " + version);
    EXPECT_TRUE(splash->HasTimer(1));
    // Every text lies whole on the picture, in its bold Arial of its size from its own left edge.
    const struct {
        const std::string* text;
        int points, x;
    } texts[] = {{&splash->m_strProductName, 14, 23}, {&splash->m_strTypeText, 11, 23},
                 {&splash->m_strVersionText, 8, 24},  {&splash->m_strNotice[0], 8, 225},
                 {&splash->m_strNotice[1], 6, 225},   {&splash->m_strNotice[2], 6, 225},
                 {&splash->m_strNotice[3], 6, 225}};
    for (const auto& t : texts) {
        QFont font("Arial");
        font.setBold(true);
        font.setPointSize(t.points);
        EXPECT_LE(t.x + QFontMetrics(font, splash).horizontalAdvance(QString::fromStdString(*t.text)),
                  splash->width())
            << *t.text;
    }
    QImage shot = splash->grab().toImage();
    testenv::TempDir shots;
    shot.save(QString::fromStdString((shots / "splash.png").string()));
    if (const char* folder = std::getenv("PHONARA_SHOTS_DIR"))
        shot.save(QString("%1/splash.png").arg(folder));
    // A key press hides it at once.
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(platform::WM_KEYDOWN));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(platform::WM_KEYDOWN));
    // A click on a title bar too.
    CSplashWnd::ShowSplashScreen(&Frame());
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(platform::WM_MOUSEMOVE));
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(platform::WM_NCLBUTTONDOWN));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    std::filesystem::remove(path);
    QApplication::processEvents();
}

// Runs inside the child that the test below starts on a virtual display with a window manager.
TEST_F(ShellFixture, SplashChildUnderAWindowManager)
{
    if (!std::getenv("PHONARA_SPLASH_CHILD"))
        GTEST_SKIP() << "run by ShellFixture.TheSplashLiesOverTheMainWindowUnderAWindowManager";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    LockSplashFile();
    const std::string path = CSplashWnd::BitmapPath();
    QFile splashFile(":/phonara/bitmaps/splash.bmp");
    ASSERT_TRUE(splashFile.open(QIODevice::ReadOnly));
    testenv::WriteFileBytes(path, splashFile.readAll().toStdString());
    ASSERT_TRUE(Start());
    std::filesystem::remove(path);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    // The splash stays until the test has looked, however slowly the machine runs.
    splash->KillTimer(1);
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    ASSERT_TRUE(testenv::WaitForWindowExposed(splash));
    ASSERT_TRUE(testenv::WaitForWindowActive(&Frame()));
    // What the screen shows where the splash lies is the splash's own picture, not the main window.
    const QImage own = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto shownOnTop = [&] {
        const QRect at(splash->mapToGlobal(QPoint(0, 0)), splash->size());
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        if (screen.size() != own.size())
            return false;
        int same = 0;
        for (int y = 0; y < own.height(); y += 4)
            for (int x = 0; x < own.width(); x += 4)
                same += screen.pixel(x, y) == own.pixel(x, y);
        return same * 20 >= 19 * ((own.width() + 3) / 4) * ((own.height() + 3) / 4);
    };
    EXPECT_TRUE(testenv::WaitFor(shownOnTop)) << "the splash lies below the main window";
    // Clicking the main window while the splash shows keeps it on top until the click ends it.
    Frame().activateWindow();
    Frame().raise();
    QApplication::processEvents();
    EXPECT_TRUE(testenv::WaitFor(shownOnTop)) << "raising the main window hid the splash";
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(platform::WM_LBUTTONDOWN));
}

TEST_F(ShellFixture, TheSplashLiesOverTheMainWindowUnderAWindowManager)
{
    testenv::TempDir home;
    testenv::VirtualDisplay screen(home.path());
    if (!screen.ok())
        GTEST_SKIP() << screen.why();
    const std::string display = screen.display();
    const std::string log = (home / "child.log").string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("PHONARA_SPLASH_CHILD", "1", 1);
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execl("/proc/self/exe", "test_app_ui", "-platform", "xcb",
              "--gtest_filter=ShellFixture.SplashChildUnderAWindowManager", static_cast<char*>(nullptr));
        _exit(127);
    }
    testenv::Reaper reaper{child};
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    reaper.pid = 0;
    const std::string output = testenv::ReadFileBytes(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}

TEST_F(ShellFixture, ADerivedApplicationHasItsStartCommandsPressesAndExitCalled)
{
    LockSplashFile();
    ASSERT_TRUE(Start());
    EXPECT_EQ(app.calls, (Log{"InitInstance", "OpenDocumentFile"}));
    app.calls.clear();
    ASSERT_TRUE(Run(platform::ID_FILE_NEW));
    EXPECT_EQ(app.calls, (Log{"OnCmdMsg 57600", "OpenDocumentFile"}));

    // A key or a click anywhere hides the splash on its way through the application object, and still
    // reaches its window.
    const std::string path = CSplashWnd::BitmapPath();
    QFile splashFile(":/phonara/bitmaps/splash.bmp");
    ASSERT_TRUE(splashFile.open(QIODevice::ReadOnly));
    testenv::WriteFileBytes(path, splashFile.readAll().toStdString());
    QLineEdit edit;
    edit.show();
    const struct {
        const char* what;
        std::function<void()> press;
        unsigned message;
        QString text;
    } presses[] = {
        {"key", [&] { QTest::keyClick(&edit, Qt::Key_A); }, platform::WM_KEYDOWN, "a"},
        {"click", [&] { QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(2, 2)); },
         platform::WM_LBUTTONDOWN, "a"},
    };
    for (const auto& p : presses) {
        CSplashWnd::EnableSplashScreen(true);
        CSplashWnd::ShowSplashScreen(&Frame());
        ASSERT_NE(CSplashWnd::Current(), nullptr) << p.what;
        CSplashWnd::Current()->KillTimer(1);
        app.calls.clear();
        p.press();
        EXPECT_EQ(CSplashWnd::Current(), nullptr) << p.what;
        EXPECT_NE(
            std::find(app.calls.begin(), app.calls.end(), "PreTranslateMessage " + std::to_string(p.message)),
            app.calls.end())
            << p.what;
        EXPECT_EQ(edit.text(), p.text) << p.what;
    }
    std::filesystem::remove(path);
    app.calls.clear();
    Exit();
    EXPECT_EQ(app.calls, (Log{"ExitInstance"}));
}

TEST_F(ShellFixture, MainWindowRendersWithToolbarTreeBarAndStatusBarInPlace)
{
    ASSERT_TRUE(Start());
    Frame().resize(900, 640);
    QApplication::processEvents();
    QImage image = Frame().grab().toImage();
    ASSERT_EQ(image.size(), QSize(900, 640));
    testenv::TempDir shots;
    image.save(QString::fromStdString((shots / "main_window.png").string()));

    auto inFrame = [&](QWidget* w) { return QRect(w->mapTo(&Frame(), QPoint(0, 0)), w->size()); };
    QRect menu = inFrame(Frame().menuBar());
    QRect toolbar = inFrame(Frame().GetToolBar());
    QRect tree = inFrame(Frame().GetTreeBar());
    QRect status = inFrame(Frame().statusBar());
    QRect mdi = inFrame(Frame().MdiArea());
    EXPECT_EQ(menu.top(), 0);
    EXPECT_EQ(toolbar.top(), menu.bottom() + 1) << "the toolbar right under the menu";
    EXPECT_EQ(toolbar.left(), 0);
    EXPECT_EQ(tree.left(), 0);
    EXPECT_EQ(tree.width(), 225);
    EXPECT_GT(tree.top(), toolbar.bottom());
    EXPECT_EQ(status.bottom(), 639) << "the status bar along the bottom";
    EXPECT_LT(tree.bottom(), status.top());
    EXPECT_EQ(mdi.left(), tree.right() + 1) << "the MDI area beside the tree";
    EXPECT_EQ(mdi.right(), 899);
    // The tree control sits 4 pixels inside the bar.
    QRect treeCtrl = inFrame(Frame().GetTreeBar()->findChild<CTreeCtrlWnd*>());
    EXPECT_EQ(treeCtrl.topLeft(), tree.topLeft() + QPoint(4, 4));
    EXPECT_EQ(treeCtrl.width(), 225 - 12);

    // What is drawn there: the bar's button face beside the tree control, toolbar glyphs that are
    // not all one colour, and the message pane's text in the status bar.
    QColor face = Frame().GetTreeBar()->palette().color(QPalette::Button);
    EXPECT_EQ(image.pixelColor(tree.left() + 1, tree.center().y()), face);
    QSet<QRgb> toolbarColours;
    for (int x = toolbar.left(); x < toolbar.left() + 200; ++x)
        toolbarColours.insert(image.pixel(x, toolbar.center().y()));
    EXPECT_GT(toolbarColours.size(), 3);
    QSet<QRgb> statusColours;
    for (int x = status.left() + 2; x < status.left() + 60; ++x)
        for (int y = status.top() + 2; y < status.bottom() - 2; ++y)
            statusColours.insert(image.pixel(x, y));
    EXPECT_GT(statusColours.size(), 1) << "\"Ready\" is drawn";
}

namespace {

// Runs in a folder and goes back to the one before at the end.
struct InFolder {
    explicit InFolder(const std::filesystem::path& folder) : before(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before); }
    std::filesystem::path before;
};

} // namespace

TEST_F(ShellFixture, PathsAreAbsoluteFromTheMomentTheyEnter)
{
    testenv::TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    WriteEmptyProject(dir / "sub" / "p.phn");
    WriteEmptyProject(dir / "up.phn");
    InFolder here(dir.path());
    // Opening changes the current folder to the project's: a Save must still find the same file.
    ASSERT_TRUE(Start({"sub/p.phn"}));
    EXPECT_EQ(app.m_pOpenProject->GetPathName(), (dir / "sub" / "p.phn").string());
    EXPECT_EQ(app.GetProfileString("DataPath", "Path", "", false, true), (dir / "sub").string());
    app.m_pOpenProject->SetModifiedFlag(true);
    EXPECT_TRUE(Run(CMainDoc::ID_FILE_SAVE_PROJECT));
    EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "sub" / "p.phn"));
    EXPECT_FALSE(app.m_pOpenProject->IsModified());
    // "../up.phn" from inside "sub" is the file above, and stays it.
    ASSERT_NE(app.OpenDocumentFile("../up.phn"), nullptr);
    EXPECT_EQ(app.m_pOpenProject->GetPathName(), (dir.path() / "sub" / ".." / "up.phn").string());
    EXPECT_EQ(app.GetRecentFiles().front(), (dir.path() / "sub" / ".." / "up.phn").string());
    // A dropped file named relatively.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("p.phn")});
    std::filesystem::current_path(dir / "sub");
    EXPECT_TRUE(Frame().OpenDroppedFiles(&mime));
    EXPECT_EQ(app.m_pOpenProject->GetPathName(), (dir / "sub" / "p.phn").string());
    EXPECT_TRUE(prompts.AskedSoFar().empty()) << prompts.AskedSoFar().front().text;
}

TEST_F(ShellFixture, TheOpenProjectsFileUnderAnotherSpellingIsReopened)
{
    testenv::TempDir dir;
    WriteEmptyProject(dir / "p.phn");
    std::filesystem::create_symlink(dir / "p.phn", dir / "link.phn");
    std::filesystem::create_directory_symlink(dir.path(), dir / "again");
    ASSERT_TRUE(Start({(dir / "p.phn").string()}));
    CMainDoc* first = app.m_pOpenProject;
    // "./" is the same spelling once the path is absolute: the open project itself.
    EXPECT_EQ(app.OpenDocumentFile((dir.path().string() + "/./p.phn").c_str()), first);
    for (std::filesystem::path other : {dir / "link.phn", dir / "again" / "p.phn"}) {
        SCOPED_TRACE(other.string());
        CMainDoc* reopened = app.OpenDocumentFile(other.c_str());
        ASSERT_NE(reopened, nullptr) << "no sharing violation with the project's own lock";
        EXPECT_EQ(app.m_pOpenProject, reopened);
        EXPECT_EQ(reopened->GetPathName(), other.string());
        EXPECT_EQ(app.GetProjectTemplate()->GetDocuments().size(), 1u);
    }
    EXPECT_TRUE(prompts.AskedSoFar().empty()) << prompts.AskedSoFar().front().text;
}

TEST_F(ShellFixture, RecentFileListKeepsFourAndOpensFromTheFileMenu)
{
    testenv::TempDir dir;
    std::vector<std::string> files;
    for (int i = 1; i <= 5; ++i) {
        files.push_back((dir / ("site" + std::to_string(i) + ".phn")).string());
        WriteEmptyProject(files.back());
    }
    ASSERT_TRUE(Start());
    for (const std::string& f : files)
        ASSERT_NE(app.OpenDocumentFile(f.c_str()), nullptr);
    ASSERT_NE(app.OpenDocumentFile(files[2].c_str()), nullptr); // again: moves to the top, once
    const std::vector<std::string> expected = {files[2], files[4], files[3], files[1]};
    EXPECT_EQ(app.GetRecentFiles(), expected);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(app.GetProfileString("Recent File List", "File" + std::to_string(i + 1), "", false, true),
                  expected[i]);
    Exit();

    // The next start shows them in the File menu, the latest first.
    ASSERT_TRUE(Start());
    EXPECT_EQ(app.GetRecentFiles(), expected);
    QMenu* file = Frame().GetMenuPopup("File");
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QStringList shown;
    for (QAction* a : file->actions())
        if (a->text().startsWith('&') && a->text().at(1).isDigit())
            shown << a->text();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], "&1 " + QString::fromStdString(files[2]));
    EXPECT_EQ(shown[3], "&4 " + QString::fromStdString(files[1]));
    // Entry 2 opens from its menu item.
    for (QAction* a : file->actions())
        if (a->text().startsWith("&2 "))
            a->trigger();
    EXPECT_EQ(app.m_pOpenProject->GetPathName(), files[4]);
    EXPECT_EQ(app.GetRecentFiles().front(), files[4]);

    // An entry whose file has gone says so and leaves the list.
    std::filesystem::remove(files[1]);
    EXPECT_TRUE(Run(platform::ID_FILE_MRU_FILE4));
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_NE(prompts.AskedSoFar()[0].text.find("site2.phn"), std::string::npos)
        << prompts.AskedSoFar()[0].text;
    EXPECT_EQ(app.GetRecentFiles(), (std::vector<std::string>{files[4], files[2], files[3]}));
    EXPECT_EQ(app.GetProfileString("Recent File List", "File4", "", false, true), "");
    // The project open before was closed ahead of the failed open: none is open now.
    EXPECT_EQ(app.m_pOpenProject, nullptr);
    EXPECT_TRUE(app.GetProjectTemplate()->GetDocuments().empty());
    EXPECT_EQ(Frame().windowTitle(), "Phonara");
    auto* treeWindow = Frame().GetTreeBar()->findChild<CTreeCtrlWnd*>();
    ASSERT_NE(treeWindow, nullptr);
    EXPECT_EQ(treeWindow->topLevelItemCount(), 0);

    // Without entries the menu's item stands for the list, disabled.
    for (int i = 0; i < 3; ++i)
        app.RemoveFromRecentFileList(0);
    emit file->aboutToShow();
    QAction* first = Frame().ActionsFor(platform::ID_FILE_MRU_FILE1).front();
    EXPECT_EQ(first->text(), "Recent File");
    EXPECT_FALSE(first->isEnabled());
}

TEST_F(ShellFixture, OpenAndSaveAsStartInTheDataFolder)
{
    testenv::TempDir dir;
    WriteEmptyProject(dir / "a.phn");
    ASSERT_TRUE(Start({(dir / "a.phn").string()}));
    Exit();
    // A new start, in another folder: both dialogs start where the last project was.
    InFolder elsewhere(std::filesystem::temp_directory_path());
    ASSERT_TRUE(Start());
    prompts.AnswerFiles(std::nullopt);
    EXPECT_TRUE(Run(platform::ID_FILE_OPEN));
    prompts.AnswerFiles(std::vector<std::string>{(dir / "b.phn").string()});
    EXPECT_TRUE(Run(CMainDoc::ID_FILE_SAVE_PROJECT_AS));
    auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].request.initialPath, dir.path().string());
    EXPECT_EQ(asked[1].request.initialPath, dir.path().string());
    EXPECT_TRUE(std::filesystem::exists(dir / "b.phn"));
    EXPECT_EQ(app.GetRecentFiles().front(), (dir / "b.phn").string()) << "saved as: the latest recent file";
}

TEST_F(ShellFixture, FailedSettingsWritesAreReported)
{
    ASSERT_TRUE(Start());
    const char* before = std::getenv("PHONARA_MACHINE_SETTINGS_DIR");
    const std::string saved = before ? before : "";
    setenv("PHONARA_MACHINE_SETTINGS_DIR", "/dev/null/machine", 1);
    prompts.AnswerMessage(platform::IDOK);
    EXPECT_TRUE(Run(ID_DEBUG_SWITCH));
    if (before)
        setenv("PHONARA_MACHINE_SETTINGS_DIR", saved.c_str(), 1);
    else
        unsetenv("PHONARA_MACHINE_SETTINGS_DIR");
    auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].text.find("could not be saved"), std::string::npos) << asked[0].text;
    EXPECT_NE(asked[0].text.find("/dev/null/machine"), std::string::npos);
    EXPECT_EQ(asked[1].text, "Debug info enabled, press CTRL+ALT+SHIFT+D to disable");
}

TEST_F(ShellFixture, StoredRectanglesAndMarginsAreClampedOnLoad)
{
    WriteInt32Binary(app, "WindowPos", {INT_MIN, 0, INT_MAX, 300});
    app.LoadWindowPlacement(800, 600);
    EXPECT_EQ(app.m_rectWindow, (CMainApp::Rect{-1000000, 0, 1000000, 300}));
    platform::MdiFrameWnd::CreateStruct cs;
    CMainFrame probe;
    EXPECT_TRUE(probe.PreCreateWindow(cs));
    ExpectTheDefaultPlacement(cs);

    // Margins at the ends of 32 bits show as none and as 100 inches.
    std::int32_t margins[4] = {INT_MAX, INT_MIN, -1, 500};
    app.WriteProfileBinary("Print Settings", "Margins", margins, 16, false, true);
    ASSERT_TRUE(Start());
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<QPageSetupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->accept();
    });
    EXPECT_TRUE(Run(ID_FILE_PAGE_SETUP_MARGINS));
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    ASSERT_TRUE(app.GetProfileBinary("Print Settings", "Margins", data, bytes, false, true));
    ASSERT_EQ(bytes, 16u);
    std::int32_t stored[4];
    std::memcpy(stored, data.get(), 16);
    for (std::int32_t m : stored) {
        EXPECT_GE(m, 0);
        EXPECT_LE(m, 100000);
    }
}

TEST_F(ShellFixture, ASaveToAPlaceThatCannotBeWrittenSaysSo)
{
    testenv::TempDir dir;
    std::filesystem::create_directory(dir / "locked");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms(0555));
    ASSERT_TRUE(Start());
    struct Case {
        std::filesystem::path file;
        std::string why;
    };
    std::vector<Case> cases = {{dir / "missing" / "a.phn", "the folder does not exist"}};
    if (::geteuid() != 0) // root writes anywhere
        cases.push_back({dir / "locked" / "a.phn", "access was denied"});
    for (const Case& c : cases) {
        prompts.AnswerFiles(std::vector<std::string>{c.file.string()});
        prompts.AnswerMessage(platform::IDOK);
        EXPECT_TRUE(Run(CMainDoc::ID_FILE_SAVE_PROJECT_AS));
        auto asked = prompts.AskedSoFar();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().text, c.file.string() + " cannot be written: " + c.why + ".");
        // The save works under the wait cursor, and takes it away when it ends.
        ASSERT_FALSE(prompts.cursors.empty());
        EXPECT_EQ(prompts.cursors.back(), int(Qt::WaitCursor));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    std::filesystem::permissions(dir / "locked", std::filesystem::perms(0755));
}

TEST_F(ShellFixture, ContextHelpWaitsForAClickAndHelpWithoutABrowserSaysSo)
{
    ASSERT_TRUE(Start());
    std::vector<QUrl> opened;
    bool browser = true;
    SetHelpUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return browser;
    });
    // Shift+F1 is context help: nothing opens until the user clicks what the help is about.
    EXPECT_TRUE(Run(platform::ID_CONTEXT_HELP));
    EXPECT_TRUE(Frame().InContextHelp());
    EXPECT_TRUE(opened.empty());
    // The toolbar's first button, New Project.
    QWidget* target = Frame().GetToolBar()->widgetForAction(Frame().GetToolBar()->actions().front());
    ASSERT_NE(target, nullptr);
    Frame().show();
    QApplication::processEvents();
    const QPoint at = target->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::processEvents();
    EXPECT_FALSE(Frame().InContextHelp());
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(app.GetProjectTemplate()->GetUntitledCount(), 1)
        << "the click asked for help and ran no command";
    // Escape leaves the mode without help.
    EXPECT_TRUE(Run(platform::ID_CONTEXT_HELP));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&Frame(), &escape);
    QApplication::processEvents();
    EXPECT_FALSE(Frame().InContextHelp());
    EXPECT_EQ(opened.size(), 1u);

    // No browser to show the pages: the user is told, with the folder they are in.
    browser = false;
    EXPECT_TRUE(Run(ID_HELP_CONTENTS));
    SetHelpUrlOpener({});
    auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find("could not be shown"), std::string::npos) << asked[0].text;
    EXPECT_NE(asked[0].text.find("help"), std::string::npos);
}

TEST_F(ShellFixture, TheTreeHasNoButtonOrLinesAtTheRoot)
{
    ASSERT_TRUE(Start());
    auto* treeWindow = Frame().GetTreeBar()->findChild<CTreeCtrlWnd*>();
    ASSERT_NE(treeWindow, nullptr);
    EXPECT_FALSE(treeWindow->rootIsDecorated()) << "style 0x5080000B has no TVS_LINESATROOT";
}

TEST_F(ShellFixture, TheSplashStaysCentredOnTheMainWindowWhenTheWindowIsPlacedLater)
{
    LockSplashFile();
    ASSERT_TRUE(Start());
    const std::string path = CSplashWnd::BitmapPath();
    QFile splashFile(":/phonara/bitmaps/splash.bmp");
    ASSERT_TRUE(splashFile.open(QIODevice::ReadOnly));
    testenv::WriteFileBytes(path, splashFile.readAll().toStdString());
    // On a first start the window has no place yet when the splash is made over it.
    QWidget owner;
    owner.resize(100, 100);
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&owner);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    ASSERT_EQ(splash->parentWidget(), &owner) << "a splash from start-up is still there";
    // The splash's own time-out is not what is tried here: a slow machine must not close it first.
    splash->KillTimer(1);
    owner.setGeometry(300, 200, 800, 600);
    owner.show();
    // Centred to the pixel (QRect's centre rounds odd sizes down), once the owner's events arrived.
    auto offCentre = [&] {
        return (splash->frameGeometry().center() - owner.frameGeometry().center()).manhattanLength();
    };
    EXPECT_TRUE(testenv::WaitFor([&] { return owner.isVisible() && offCentre() <= 2; }, 60000))
        << offCentre();
    owner.move(100, 50);
    EXPECT_TRUE(testenv::WaitFor([&] { return offCentre() <= 2; }, 60000)) << offCentre();
    delete splash;
    std::filesystem::remove(path);
}

TEST_F(ShellFixture, PageSetupStartsFromAndKeepsTheApplicationsPrinter)
{
    ASSERT_TRUE(Start());
    QPrinter a5;
    a5.setOutputFormat(platform::ApplicationPrinter().outputFormat());
    a5.setPageSize(QPageSize(QPageSize::A5));
    a5.setPageOrientation(QPageLayout::Landscape);
    platform::SetApplicationPrinter(a5);
    QPageSize shown;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QString paperShown;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<QPageSetupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->printer()->pageLayout().pageSize();
        orientation = dialog->printer()->pageLayout().orientation();
        // The user picks another paper.
        auto* sizes = dialog->findChild<QComboBox*>("pageSizeCombo");
        ASSERT_NE(sizes, nullptr);
        paperShown = sizes->currentText();
        const int b5 = sizes->findText("B5", Qt::MatchStartsWith);
        ASSERT_GE(b5, 0);
        sizes->setCurrentIndex(b5);
        dialog->accept();
    });
    EXPECT_TRUE(Run(ID_FILE_PAGE_SETUP_MARGINS));
    EXPECT_EQ(shown.id(), QPageSize::A5);
    EXPECT_EQ(orientation, QPageLayout::Landscape);
    EXPECT_TRUE(paperShown.startsWith("A5")) << paperShown.toStdString();
    EXPECT_EQ(platform::ApplicationPrinter().pageLayout().pageSize().id(), QPageSize::B5)
        << "the printer chosen is the application's printer";
}

// The stored margins come into the system's page setup as they are and, taken unchanged, go back as
// they were; a margin the user changes is stored in thousandths of an inch.
TEST_F(ShellFixture, PageSetupShowsTheStoredMarginsAndStoresWhatTheUserSets)
{
    const std::int32_t margins[4] = {1000, 1000, 500, 500};
    app.WriteProfileBinary("Print Settings", "Margins", margins, 16, false, true);
    ASSERT_TRUE(Start());
    for (bool change : {false, true}) {
        QMarginsF shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<QPageSetupDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = dialog->printer()->pageLayout().margins(QPageLayout::Millimeter);
            if (change) {
                // The user sets the left margin to 50.8 mm in the dialog's own fields.
                auto* unit = dialog->findChild<QComboBox*>("unitCombo");
                auto* left = dialog->findChild<QDoubleSpinBox*>("leftMargin");
                ASSERT_NE(unit, nullptr);
                ASSERT_NE(left, nullptr);
                unit->setCurrentIndex(0); // millimetres
                left->setValue(50.8);
            }
            dialog->accept();
        });
        EXPECT_TRUE(Run(ID_FILE_PAGE_SETUP_MARGINS));
        EXPECT_NEAR(shown.left(), 25.4, 0.05) << change;
        EXPECT_NEAR(shown.top(), 25.4, 0.05) << change;
        EXPECT_NEAR(shown.right(), 12.7, 0.05) << change;
        EXPECT_NEAR(shown.bottom(), 12.7, 0.05) << change;
        std::unique_ptr<std::uint8_t[]> data;
        std::uint32_t bytes = 0;
        ASSERT_TRUE(app.GetProfileBinary("Print Settings", "Margins", data, bytes, false, true));
        ASSERT_EQ(bytes, 16u);
        std::int32_t stored[4];
        std::memcpy(stored, data.get(), 16);
        EXPECT_EQ(stored[0], change ? 2000 : 1000) << change;
        EXPECT_EQ(stored[1], 1000) << change;
        EXPECT_EQ(stored[2], 500) << change;
        EXPECT_EQ(stored[3], 500) << change;
    }
}

TEST_F(ShellFixture, StartUpInitialisesTheGridLibrary)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(GXGetStyleClipboardFormatName(), "Grid Styles 00400000");
    EXPECT_NE(GXGetControlFactory(), nullptr);
    EXPECT_TRUE(platform::IsWindowClassRegistered("GXWND"));
}

// Ctrl+P's sibling: the project's properties previewed in a report of a hidden frame, the preview's
// Print button closing it and printing after a second selection dialog; no report stays open.
TEST_F(ShellFixture, PrintPreviewAndPrintFromThePreview)
{
    ASSERT_TRUE(Start());
    testenv::TempDir dir;
    QPrinter& printer = platform::ApplicationPrinter();
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString file = printer.outputFileName();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((dir / "printed.pdf").string()));
    ASSERT_NE(app.GetTreeManager()->GetRootNode(), nullptr);
    app.GetTreeManager()->GetRootNode()->Select(platform::TVGN_CARET);

    std::vector<std::string> steps;
    std::function<void()> watch = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
                if (b->property("ctrlId").toInt() == 1) { // the selection dialog's OK
                    steps.push_back(b->text().toStdString());
                    b->click();
                    break;
                }
                if (b->property("commandId").toUInt() == 0xE304) { // the preview's Print
                    steps.push_back("preview");
                    int frames = 0;
                    for (QMdiSubWindow* sub : Frame().MdiArea()->subWindowList())
                        frames += dynamic_cast<platform::MdiChildWnd*>(sub) && !sub->isVisible();
                    EXPECT_GE(frames, 1) << "the report's frame is hidden";
                    b->click();
                    break;
                }
            }
        }
        if (steps.size() < 3)
            QTimer::singleShot(20, watch);
    };
    QTimer::singleShot(20, watch);
    Run(platform::ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(steps, (std::vector<std::string>{"Print Preview", "preview", "Print"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "printed.pdf"));
    QApplication::processEvents();
    ASSERT_NE(app.GetReportTemplate(), nullptr);
    EXPECT_TRUE(app.GetReportTemplate()->GetDocuments().empty()) << "every report closed";
    printer.setOutputFormat(format);
    printer.setOutputFileName(file);
}

// Without a print system the application's printer is a PDF file: File → Print writes the report to a
// new file in the documents folder and says where; the text reads back from it.
TEST_F(ShellFixture, PrintWithoutAPrintSystemWritesAPdfAndSaysWhere)
{
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext is missing";
    QPrinter fresh;
    platform::MakeDefaultPrinter(fresh);
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        EXPECT_EQ(fresh.outputFormat(), QPrinter::PdfFormat);
        EXPECT_TRUE(fresh.outputFileName().isEmpty());
    }
    testenv::TempDir home;
    std::filesystem::create_directories(home / "Documents");
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);
    if (platform::PdfFolder() != QString::fromStdString((home / "Documents").string())) {
        ::setenv("HOME", oldHome.c_str(), 1);
        GTEST_SKIP() << "the documents folder is set elsewhere";
    }
    QPrinter& printer = platform::ApplicationPrinter();
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString file = printer.outputFileName(), name = printer.printerName();
    platform::SetPdfFile(printer, QString()); // as without a print system
    ASSERT_TRUE(Start());
    app.GetTreeManager()->GetRootNode()->Select(platform::TVGN_CARET);
    // The file is named after the report (the project); one of that name is there already and stays.
    const std::string title = app.GetTreeManager()->GetRootNode()->GetName();
    std::ofstream(home / "Documents" / (title + ".pdf")) << "kept";
    int clicked = 0;
    std::function<void()> watch = [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->property("ctrlId").toInt() == 1) { // the selection dialog's Print
                    ++clicked;
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
        QTimer::singleShot(20, watch);
    };
    QTimer::singleShot(20, watch);
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    QTest::keyClick(&Frame(), Qt::Key_P, Qt::ControlModifier);
    ::setenv("HOME", oldHome.c_str(), 1);
    const bool stillPdf = printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty();
    if (format == QPrinter::PdfFormat)
        platform::SetPdfFile(printer, file);
    else
        printer.setPrinterName(name);

    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(stillPdf) << "the next print goes to a new file again";
    const std::filesystem::path written = home / "Documents" / (title + " (2).pdf");
    ASSERT_TRUE(std::filesystem::exists(written))
        << (prompts.AskedSoFar().empty() ? std::string() : prompts.AskedSoFar().back().text);
    EXPECT_EQ(testenv::ReadFileBytes(home / "Documents" / (title + ".pdf")), "kept");
    auto asked = prompts.AskedSoFar();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().text, "The pages were printed to the PDF file \"" + written.string() + "\".");
    std::string text;
    if (FILE* pipe = ::popen(("pdftotext '" + written.string() + "' -").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    EXPECT_NE(text.find(LoadResourceString(167)), std::string::npos) << text;
    EXPECT_NE(text.find(LoadResourceString(513)), std::string::npos) << text;
}

// A printer that cannot start is said, never silent.
TEST_F(ShellFixture, APrinterThatCannotStartGivesAMessage)
{
    testenv::TempDir dir;
    QPrinter& printer = platform::ApplicationPrinter();
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString file = printer.outputFileName(), name = printer.printerName();
    const std::string target = (dir / "missing" / "report.pdf").string();
    platform::SetPdfFile(printer, QString::fromStdString(target));
    ASSERT_TRUE(Start());
    app.GetTreeManager()->GetRootNode()->Select(platform::TVGN_CARET);
    std::function<void()> watch = [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->property("ctrlId").toInt() == 1) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
        QTimer::singleShot(20, watch);
    };
    QTimer::singleShot(20, watch);
    EXPECT_TRUE(Run(platform::ID_FILE_PRINT));
    if (format == QPrinter::PdfFormat)
        platform::SetPdfFile(printer, file);
    else
        printer.setPrinterName(name);
    auto asked = prompts.AskedSoFar();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().text,
              "The PDF file \"" + target + "\" could not be written: " + std::strerror(ENOENT) + ".");
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ShellFixture, EverySaveUnderANewNameBecomesTheLatestRecentFile)
{
    testenv::TempDir dir;
    const std::string first = (dir / "first.phn").string(), second = (dir / "second.phn").string();
    ASSERT_TRUE(Start());
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    QApplication::processEvents();

    // Ctrl+S on the untitled project asks for a name.
    prompts.AnswerFiles(std::vector<std::string>{first});
    QTest::keyClick(&Frame(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(std::filesystem::exists(first)) << "Ctrl+S saved nothing";
    EXPECT_EQ(app.GetRecentFiles(), (std::vector<std::string>{first}));

    // A new project, changed, closed from the menu with Yes to the save question.
    QTest::keyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_NE(app.m_pOpenProject, nullptr);
    ASSERT_TRUE(app.m_pOpenProject->GetPathName().empty());
    app.m_pOpenProject->SetModifiedFlag(true);
    prompts.AnswerMessage(platform::IDYES);
    prompts.AnswerFiles(std::vector<std::string>{second});
    Frame().ActionsFor(CMainDoc::ID_FILE_CLOSE_PROJECT).front()->trigger();
    ASSERT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(app.GetRecentFiles(), (std::vector<std::string>{second, first}));
    EXPECT_EQ(app.GetProfileString("Recent File List", "File1", "", false, true), second);
}

TEST_F(ShellFixture, TheWindowMenuListsTheOpenWindowsAndActivatesTheOneChosen)
{
    ASSERT_TRUE(Start());
    QMenu* menu = Frame().GetMenuPopup("Window");
    ASSERT_NE(menu, nullptr);
    auto listed = [&] {
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction* a : menu->actions())
            if (a->text().startsWith('&') && a->text().size() > 1 && a->text().at(1).isDigit())
                texts << a->text() + (a->isChecked() ? " *" : "");
        return texts.join(" | ").toStdString();
    };
    EXPECT_EQ(listed(), "");
    std::vector<QMdiSubWindow*> frames;
    for (const char* title : {"Night & Day", "Harbour"}) {
        QMdiSubWindow* frame = Frame().MdiArea()->addSubWindow(new QWidget);
        frame->setWindowTitle(title);
        frame->show();
        frames.push_back(frame);
    }
    Frame().MdiArea()->setActiveSubWindow(frames[1]);
    QApplication::processEvents();
    EXPECT_EQ(listed(), "&1 Night && Day | &2 Harbour *");
    // Choosing the first brings it forward; listing again replaces the old entries.
    for (QAction* a : menu->actions())
        if (a->text().startsWith("&1 "))
            a->trigger();
    EXPECT_EQ(Frame().MdiArea()->activeSubWindow(), frames[0]);
    EXPECT_EQ(listed(), "&1 Night && Day * | &2 Harbour");
    for (QMdiSubWindow* frame : frames)
        frame->close();
    QApplication::processEvents();
}

// Measurement windows opened one after the other right after the start cascade inside the visible
// workspace: each one title bar lower and further right than the one before, none beyond its edges.
TEST_F(ShellFixture, NewMeasurementWindowsCascadeInsideTheWorkspace)
{
    ASSERT_TRUE(Start());
    Frame().resize(1366, 740);
    Frame().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    platform::MultiDocTemplate* profiles = platform::MultiDocTemplate::Registered()[1];
    QWidget* workspace = Frame().MdiArea()->viewport();
    std::vector<QRect> placed;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(profiles->OpenDocumentFile(""), nullptr);
        QApplication::processEvents();
        platform::MdiChildWnd* child = Frame().MDIGetActive();
        ASSERT_NE(child, nullptr);
        placed.push_back(child->geometry());
        EXPECT_TRUE(workspace->rect().contains(child->geometry()))
            << "window " << i << " at " << child->x() << "," << child->y() << " " << child->width() << "x"
            << child->height() << " in " << workspace->width() << "x" << workspace->height();
    }
    EXPECT_EQ(placed[0].topLeft(), QPoint(0, 0));
    const QPoint step = placed[1].topLeft() - placed[0].topLeft();
    EXPECT_GT(step.y(), 10);
    EXPECT_EQ(step.x(), step.y());
    EXPECT_EQ(placed[2].topLeft() - placed[1].topLeft(), step);
    EXPECT_EQ(placed[1].size(), placed[0].size());
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        Frame().grab().save(QString("%1/main-window-cascade.png").arg(shots));
    for (QMdiSubWindow* w : Frame().MdiArea()->subWindowList())
        w->close();
    QApplication::processEvents();
}

// The workspace made smaller moves the measurement windows that would run past its edges back into
// it, shrinking those larger than it; a placement saved in a larger workspace comes back inside the
// present one, also after Close All.
TEST_F(ShellFixture, MeasurementWindowsStayInsideTheWorkspace)
{
    ASSERT_TRUE(Start());
    Frame().resize(1066, 800);
    Frame().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    QWidget* workspace = Frame().MdiArea()->viewport();
    QTRY_VERIFY(workspace->width() > 700 && workspace->height() > 600);
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    auto* site = new CZRViewCollection(bucket, "Harbour", 307, 307);
    std::vector<CProfileDoc*> docs{new CProfileDoc(1, site, "Night", 136, 136),
                                   new CProfileDoc(1, site, "Day", 136, 136)};
    auto frameOf = [](CTreeItem* node) -> platform::MdiChildWnd* {
        for (platform::DocumentView* v : node->GetViews())
            if (auto* view = dynamic_cast<platform::View*>(v))
                return view->GetParentFrame();
        return nullptr;
    };
    auto describe = [&](QWidget* w) {
        return QString("%1,%2 %3x%4 in %5x%6")
            .arg(w->x())
            .arg(w->y())
            .arg(w->width())
            .arg(w->height())
            .arg(workspace->width())
            .arg(workspace->height())
            .toStdString();
    };
    const QRect wide[2] = {QRect(workspace->width() - 520, 40, 500, 400),
                           QRect(60, 80, workspace->width() - 80, 500)};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(docs[i]->Open());
        QApplication::processEvents();
        platform::MdiChildWnd* frame = frameOf(docs[i]);
        ASSERT_NE(frame, nullptr);
        frame->setGeometry(wide[i]);
    }

    Frame().resize(800, 600);
    QTRY_VERIFY(workspace->width() < wide[1].right());
    for (CProfileDoc* doc : docs) {
        platform::MdiChildWnd* frame = frameOf(doc);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(workspace->rect().contains(frame->geometry()))
            << doc->GetName() << " at " << describe(frame);
    }
    EXPECT_EQ(frameOf(docs[0])->size(), wide[0].size()) << "a window that fits keeps its size";
    EXPECT_EQ(frameOf(docs[1])->width(), workspace->width())
        << "a wider one is made as wide as the workspace";

    // Saved larger than the present workspace (as in a larger main window): back inside it.
    auto& placement = docs[0]->GetFramePosition();
    ASSERT_TRUE(Run(ID_WINDOW_CLOSE_ALL));
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Frame().MDIGetActive(), nullptr);
    ASSERT_EQ(frameOf(docs[0]), nullptr);
    ASSERT_TRUE(placement.IsSaved());
    placement.m_placement[7] = 300;
    placement.m_placement[8] = 200;
    placement.m_placement[9] = 300 + 1000;
    placement.m_placement[10] = 200 + 700;
    for (CProfileDoc* doc : docs) {
        ASSERT_TRUE(doc->Open());
        QApplication::processEvents();
        platform::MdiChildWnd* frame = frameOf(doc);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(workspace->rect().contains(frame->geometry()))
            << doc->GetName() << " at " << describe(frame);
    }
    EXPECT_EQ(frameOf(docs[0])->size(), workspace->size());
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        Frame().grab().save(QString("%1/main-window-smaller.png").arg(shots));
    Run(ID_WINDOW_CLOSE_ALL);
    QApplication::processEvents();
}

namespace {

// Four measurement windows in the workspace, the second minimised, opened through the tree as a user
// opens them; the frames in the order they were opened.
struct FourWindows {
    std::vector<CProfileDoc*> docs;
    std::vector<platform::MdiChildWnd*> frames;
    QSize opened; // the size a window opens at by default
};

platform::MdiChildWnd* FrameOf(CTreeItem* node)
{
    for (platform::DocumentView* v : node->GetViews())
        if (auto* view = dynamic_cast<platform::View*>(v))
            return view->GetParentFrame();
    return nullptr;
}

std::string Describe(const QRect& r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

void OpenFourWindows(CMainApp& app, FourWindows& four)
{
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    auto* site = new CZRViewCollection(bucket, "Harbour", 307, 307);
    for (const char* name : {"Night", "Day", "Evening", "Morning"}) {
        auto* doc = new CProfileDoc(1, site, name, 136, 136);
        ASSERT_TRUE(doc->Open());
        QApplication::processEvents();
        platform::MdiChildWnd* frame = FrameOf(doc);
        ASSERT_NE(frame, nullptr);
        four.docs.push_back(doc);
        four.frames.push_back(frame);
    }
    four.opened = four.frames[0]->size();
    four.frames[1]->showMinimized();
    QTRY_VERIFY(four.frames[1]->isMinimized());
    app.GetMainFrame()->MdiArea()->setActiveSubWindow(four.frames[3]);
    QApplication::processEvents();
}

} // namespace

// Window > Cascade lays the windows that are not minimised from the workspace's top left corner, one
// title bar apart, the active one in front, each as large as the workspace less the cascade's offsets
// (never smaller than a window opens at); the minimised one stays where it lay. Arrange Icons puts the
// minimised window back at the workspace's bottom and leaves the others as they are.
TEST_F(ShellFixture, CascadeAndArrangeIconsFromTheWindowMenu)
{
    ASSERT_TRUE(Start());
    Frame().resize(1000, 700);
    Frame().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    QWidget* workspace = Frame().MdiArea()->viewport();
    QTRY_VERIFY(workspace->width() > 600 && workspace->height() > 450);
    FourWindows four;
    OpenFourWindows(app, four);
    if (HasFailure())
        return;
    auto trigger = [&](unsigned id) {
        QMenu* menu = Frame().GetMenuPopup("Window");
        ASSERT_NE(menu, nullptr);
        emit menu->aboutToShow();
        QList<QAction*> actions = Frame().ActionsFor(id);
        ASSERT_FALSE(actions.isEmpty());
        ASSERT_TRUE(actions.front()->isEnabled());
        actions.front()->trigger();
        QApplication::processEvents();
    };
    // The user moves the minimised window's icon up into the workspace and drags the others about.
    platform::MdiChildWnd* icon = four.frames[1];
    icon->move(200, 150);
    four.frames[0]->setGeometry(300, 40, 320, 260);
    four.frames[2]->setGeometry(10, 200, 400, 240);
    const QRect iconBefore = icon->geometry();

    trigger(platform::ID_WINDOW_CASCADE);
    EXPECT_EQ(icon->geometry(), iconBefore) << "the minimised window stays where it was";
    EXPECT_TRUE(icon->isMinimized());
    // In their stacking order, the active window last.
    const std::vector<platform::MdiChildWnd*> cascaded{four.frames[0], four.frames[2], four.frames[3]};
    const int step = cascaded[1]->y() - cascaded[0]->y();
    EXPECT_GT(step, 10);
    for (std::size_t i = 0; i < cascaded.size(); ++i) {
        const QRect placed = cascaded[i]->geometry();
        EXPECT_EQ(placed.topLeft(), QPoint(step * static_cast<int>(i), step * static_cast<int>(i)))
            << i << ": " << Describe(placed);
        EXPECT_TRUE(workspace->rect().contains(placed)) << i << ": " << Describe(placed);
        EXPECT_EQ(placed.size(), QSize(workspace->width() - 2 * step, workspace->height() - 2 * step))
            << i << ": " << Describe(placed);
        EXPECT_GE(placed.width(), four.opened.width());
        EXPECT_GE(placed.height(), four.opened.height());
        EXPECT_FALSE(cascaded[i]->isMinimized() || cascaded[i]->isMaximized());
    }
    EXPECT_EQ(Frame().MDIGetActive(), four.frames[3]);
    EXPECT_EQ(Frame().MdiArea()->subWindowList(QMdiArea::StackingOrder).last(), four.frames[3]);
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        Frame().grab().save(QString("%1/window-cascade.png").arg(shots));

    // The icon moved again; Arrange Icons brings it to the bottom left and moves nothing else.
    icon->move(250, 120);
    std::vector<QRect> others;
    for (platform::MdiChildWnd* frame : cascaded)
        others.push_back(frame->geometry());
    trigger(platform::ID_WINDOW_ARRANGE);
    EXPECT_TRUE(icon->isMinimized());
    EXPECT_EQ(icon->x(), 0) << Describe(icon->geometry());
    EXPECT_EQ(icon->geometry().bottom(), workspace->height() - 1) << Describe(icon->geometry());
    for (std::size_t i = 0; i < cascaded.size(); ++i)
        EXPECT_EQ(cascaded[i]->geometry(), others[i]) << i << ": " << Describe(cascaded[i]->geometry());
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        Frame().grab().save(QString("%1/window-arrange-icons.png").arg(shots));
    Run(ID_WINDOW_CLOSE_ALL);
    QApplication::processEvents();
}

namespace {

// Measurement windows opened through their documents, one per name; their frames in that order.
std::vector<platform::MdiChildWnd*> OpenWindows(CMainApp& app, int count)
{
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    auto* site = new CZRViewCollection(bucket, "Harbour", 307, 307);
    std::vector<platform::MdiChildWnd*> frames;
    for (int i = 0; i < count; ++i) {
        auto* doc = new CProfileDoc(1, site, "Night " + std::to_string(i + 1), 136, 136);
        EXPECT_TRUE(doc->Open());
        QApplication::processEvents();
        platform::MdiChildWnd* frame = FrameOf(doc);
        EXPECT_NE(frame, nullptr);
        if (!frame)
            return {};
        frames.push_back(frame);
    }
    return frames;
}

// A command chosen with the mouse: its popup opened from the menu bar, then its entry clicked.
void ChooseFromMenu(CMainFrame& frame, const char* popup, unsigned id)
{
    frame.activateWindow();
    QApplication::setActiveWindow(&frame);
    QMenuBar* bar = frame.menuBar();
    QAction* entry = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->text().remove('&') == popup)
            entry = a;
    ASSERT_NE(entry, nullptr) << popup;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(entry).center());
    ASSERT_TRUE(testenv::WaitFor([&] { return entry->menu()->isVisible(); })) << popup;
    QAction* item = nullptr;
    for (QAction* a : frame.ActionsFor(id))
        if (entry->menu()->actions().contains(a))
            item = a;
    ASSERT_NE(item, nullptr) << popup << " " << id;
    ASSERT_TRUE(item->isEnabled()) << popup << " " << id;
    QTest::mouseClick(entry->menu(), Qt::LeftButton, {}, entry->menu()->actionGeometry(item).center());
    QApplication::processEvents();
}

// The part of a window above its contents: the frame's top edge and the title bar.
QRect TitleBarOf(const QMdiSubWindow& window)
{
    return QRect(window.geometry().topLeft(),
                 QSize(window.width(), window.widget() ? window.widget()->y() : 0));
}

// Every title bar whole inside the workspace and not covered by a window above it in the stacking
// order; the faults found, one line each.
std::string CoveredTitleBars(QMdiArea& area)
{
    std::string faults;
    const QList<QMdiSubWindow*> stack = area.subWindowList(QMdiArea::StackingOrder);
    for (int j = 0; j < stack.size(); ++j) {
        const QRect bar = TitleBarOf(*stack[j]);
        const std::string name = stack[j]->windowTitle().toStdString();
        if (bar.height() <= 0 || !area.viewport()->rect().contains(bar))
            faults += name + ": title bar " + Describe(bar) + " not inside the workspace\n";
        for (int i = j + 1; i < stack.size(); ++i)
            if (stack[i]->geometry().intersects(bar))
                faults += name + ": title bar " + Describe(bar) + " under " +
                          stack[i]->windowTitle().toStdString() + " at " + Describe(stack[i]->geometry()) +
                          "\n";
    }
    return faults;
}

// Starts the program (unless it runs) in a frame of that size (1000 x 700 unless told), opens count
// windows, brings window active forward and chooses the Window menu's arrangement (Cascade unless
// told) with the mouse; the windows in the order they were opened (a failure is the test's).
std::vector<platform::MdiChildWnd*> CascadedWindows(ShellFixture& shell, int count, int active,
                                                    QSize frameSize = QSize(1000, 700),
                                                    unsigned arrangement = platform::ID_WINDOW_CASCADE)
{
    if (!shell.started && !shell.Start()) {
        ADD_FAILURE() << "the program did not start";
        return {};
    }
    CMainFrame& frame = shell.Frame();
    frame.resize(frameSize);
    frame.show();
    if (!testenv::WaitForWindowExposed(&frame)) {
        ADD_FAILURE() << "the frame was not shown";
        return {};
    }
    QMdiArea& area = *frame.MdiArea();
    // The workspace takes what the frame leaves it (menu, tool and status bars, the tree).
    if (!testenv::WaitFor([&] {
            const QSize workspace = area.viewport()->size();
            return workspace.width() > frameSize.width() - 400 && workspace.width() < frameSize.width() &&
                   workspace.height() > frameSize.height() - 250 && workspace.height() < frameSize.height();
        })) {
        ADD_FAILURE() << "the workspace did not take its size";
        return {};
    }
    std::vector<platform::MdiChildWnd*> frames = OpenWindows(shell.app, count);
    if (frames.size() != static_cast<std::size_t>(count)) {
        ADD_FAILURE() << frames.size() << " windows opened of " << count;
        return {};
    }
    area.setActiveSubWindow(frames[static_cast<std::size_t>(active)]);
    QApplication::processEvents();
    ChooseFromMenu(frame, "Window", arrangement);
    return frames;
}

} // namespace

// Window > Cascade with sixteen windows, chosen with the mouse: every title bar shows whole, none
// under a window above it; the active window stays active, in front, in the cascade's last place. A
// workspace too low for one cascade of sixteen title bars gets a cascade in columns side by side.
TEST_F(ShellFixture, CascadeOfSixteenWindowsLeavesEveryTitleBarVisible)
{
    const struct Case {
        const char* name;
        QSize frame;
        bool columns; // whether the cascade needs more than one column
    } cases[] = {{"tall", QSize(1000, 700), false}, {"low", QSize(1000, 420), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The user brings the sixth window forward, then cascades.
        const std::vector<platform::MdiChildWnd*> frames = CascadedWindows(*this, 16, 5, c.frame);
        if (HasFailure())
            return;
        QMdiArea& area = *Frame().MdiArea();
        EXPECT_EQ(CoveredTitleBars(area), "");
        EXPECT_EQ(area.activeSubWindow(), frames[5]);
        EXPECT_EQ(area.subWindowList(QMdiArea::StackingOrder).last(), frames[5]);
        // The last place: no other window lies both lower and further right.
        std::set<int> tops;
        for (platform::MdiChildWnd* frame : frames) {
            tops.insert(frame->y());
            if (frame != frames[5]) {
                EXPECT_TRUE(frame->y() < frames[5]->y() || frame->x() < frames[5]->x())
                    << frame->windowTitle().toStdString() << " at " << Describe(frame->geometry())
                    << ", the active at " << Describe(frames[5]->geometry());
            }
        }
        // Sixteen steps down in one column; fewer, repeated in each of several columns.
        EXPECT_EQ(tops.size() < frames.size(), c.columns) << tops.size() << " steps down";
        if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
            Frame().grab().save(QString("%1/cascade-16-%2.png").arg(shots, c.name));
        Run(ID_WINDOW_CLOSE_ALL);
        QApplication::processEvents();
    }
}

// File > Print Preview, closed with its Close button, after Window > Cascade or Window > Tile: the
// windows are as they were, each in its place, in the same stacking order and with the same one
// active, even where the main window was made smaller and larger again while the preview was shown
// (the window manager resizes it whatever window is modal).
TEST_F(ShellFixture, PrintPreviewLeavesTheWindowsAsTheyWere)
{
    const struct Case {
        const char* name;
        unsigned arrangement;
    } cases[] = {{"cascaded", platform::ID_WINDOW_CASCADE}, {"tiled", platform::ID_WINDOW_TILE_HORZ}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<platform::MdiChildWnd*> frames =
            CascadedWindows(*this, 5, 2, QSize(1000, 700), c.arrangement);
        if (HasFailure())
            return;
        QMdiArea& area = *Frame().MdiArea();
        struct State {
            std::vector<QString> stack;
            std::vector<std::string> places;
            QString active;
            bool operator==(const State&) const = default;
        };
        auto now = [&] {
            State state;
            for (QMdiSubWindow* w : area.subWindowList(QMdiArea::StackingOrder))
                if (w->isVisible())
                    state.stack.push_back(w->windowTitle());
            for (platform::MdiChildWnd* frame : frames)
                state.places.push_back(Describe(frame->geometry()));
            state.active = area.activeSubWindow() ? area.activeSubWindow()->windowTitle() : QString();
            return state;
        };
        auto describe = [](const State& s) {
            QStringList stack(s.stack.begin(), s.stack.end());
            std::string text =
                "stack " + stack.join(", ").toStdString() + "; active " + s.active.toStdString() + ";";
            for (const std::string& place : s.places)
                text += " " + place;
            return text;
        };
        const State before = now();
        ASSERT_EQ(before.active, "Night 3");

        bool previewed = false, squeezing = false, squeezed = false;
        QTimer watch; // the selection dialog's OK, then the preview's Close, clicked as they come
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (squeezing || !modal || !modal->isVisible())
                return;
            const bool preview = modal->objectName() == platform::kPrintPreviewName;
            // While the preview is shown the window manager makes the main window smaller, then gives
            // it its size again: the workspace keeps the windows inside it meanwhile.
            if (preview && !squeezed) {
                squeezing = true;
                const QSize frameSize = Frame().size(), workspace = area.viewport()->size();
                Frame().resize(frameSize * 2 / 3);
                squeezed =
                    testenv::WaitFor([&] { return area.viewport()->width() < workspace.width() * 3 / 4; });
                Frame().resize(frameSize);
                squeezed = squeezed && testenv::WaitFor([&] { return area.viewport()->size() == workspace; });
                squeezing = false;
                return;
            }
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (preview ? b->property("commandId").toUInt() == 0xE300u
                            : b->property("ctrlId").toInt() == 1) {
                    previewed = previewed || preview;
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
        });
        watch.start();
        ChooseFromMenu(Frame(), "File", platform::ID_FILE_PRINT_PREVIEW);
        ASSERT_TRUE(testenv::WaitFor([&] { return previewed && !QApplication::activeModalWidget(); }));
        EXPECT_TRUE(squeezed) << "the main window did not take the sizes given";
        // Whatever the closing posts is handled: the windows are looked at once it has settled.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const State after = now();
        EXPECT_TRUE(after == before) << "before: " << describe(before) << "\nafter:  " << describe(after);
        Run(ID_WINDOW_CLOSE_ALL);
        QApplication::processEvents();
    }
}

// Ctrl+F6 and Ctrl+Shift+F6 activate the next and the previous measurement window, Ctrl+F4 closes the
// active one, pressed wherever the focus is in the main window.
TEST_F(ShellFixture, CtrlF6MovesBetweenWindowsAndCtrlF4ClosesTheActiveOne)
{
    ASSERT_TRUE(Start());
    Frame().resize(1000, 700);
    Frame().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    FourWindows four;
    OpenFourWindows(app, four);
    if (HasFailure())
        return;
    QMdiArea* area = Frame().MdiArea();
    // The keys go to the workspace (a profile pane offers its selection when Shift is let go).
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(area, key, modifiers);
        QApplication::processEvents();
    };
    ASSERT_EQ(area->activeSubWindow(), four.frames[3]);
    press(Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(area->activeSubWindow(), four.frames[0]);
    press(Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(area->activeSubWindow(), four.frames[1]);
    press(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(area->activeSubWindow(), four.frames[0]);
    press(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(area->activeSubWindow(), four.frames[3]);

    // Ctrl+F4: the active window closes, the others stay.
    press(Qt::Key_F4, Qt::ControlModifier);
    QTRY_COMPARE(FrameOf(four.docs[3]), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(FrameOf(four.docs[i]), nullptr) << i;
    ASSERT_NE(Frame().MDIGetActive(), nullptr);
    press(Qt::Key_F4, Qt::ControlModifier);
    int open = 0;
    for (CProfileDoc* doc : four.docs)
        open += FrameOf(doc) != nullptr;
    EXPECT_EQ(open, 2);
    Run(ID_WINDOW_CLOSE_ALL);
    QApplication::processEvents();
}

// File > Print Preview: the project tree steps aside while the preview is shown and comes back when
// it is closed; a tree the user hid stays hidden.
TEST_F(ShellFixture, PrintPreviewHidesTheTreeWhileItIsShown)
{
    ASSERT_TRUE(Start());
    Frame().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    auto* site = new CZRViewCollection(bucket, "Harbour", 307, 307);
    auto* doc = new CProfileDoc(1, site, "Night", 136, 136);
    ASSERT_TRUE(doc->Open());
    QApplication::processEvents();
    doc->Select(platform::TVGN_CARET);

    // Runs Print Preview through the selection dialog's OK; answers whether the tree was shown while
    // the preview window was up, closing it with Escape.
    auto preview = [&] {
        std::optional<bool> treeShown;
        std::function<void()> watch = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible()) {
                if (modal->objectName() == platform::kPrintPreviewName) {
                    treeShown = Frame().GetTreeBar()->isVisible();
                    QTest::keyClick(modal, Qt::Key_Escape);
                    return;
                }
                for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                    if (b->property("ctrlId").toInt() == 1) {
                        b->click();
                        break;
                    }
            }
            if (!QApplication::activeModalWidget() && treeShown)
                return;
            QTimer::singleShot(10, watch);
        };
        QTimer::singleShot(10, watch);
        Run(platform::ID_FILE_PRINT_PREVIEW);
        QApplication::processEvents();
        return treeShown;
    };
    ASSERT_TRUE(Frame().GetTreeBar()->isVisible());
    EXPECT_EQ(preview(), std::optional<bool>(false)) << "the tree is hidden while the preview is shown";
    EXPECT_TRUE(Frame().GetTreeBar()->isVisible()) << "and shown again after it";

    EXPECT_TRUE(Run(ID_VIEW_PROJECT_TREE)); // the user hides the tree
    doc->Select(platform::TVGN_CARET);
    EXPECT_EQ(preview(), std::optional<bool>(false));
    EXPECT_FALSE(Frame().GetTreeBar()->isVisible()) << "a hidden tree stays hidden after the preview";
    Run(ID_WINDOW_CLOSE_ALL);
    QApplication::processEvents();
}

// The cross cursor belongs to the plot: after a Print Preview left with Escape while the pointer
// rested on a profile's plot, the menu bar, the workspace and the axes show the arrow again.
TEST_F(ShellFixture, ThePlotsCrossStaysOnThePlotAfterPrintPreview)
{
    ASSERT_TRUE(Start());
    Frame().resize(1066, 800);
    Frame().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    auto* site = new CZRViewCollection(bucket, "Harbour", 307, 307);
    auto* doc = new CProfileDoc(1, site, "Night", 136, 136);
    ASSERT_TRUE(doc->Open());
    QApplication::processEvents();
    CHistoryView* view = nullptr;
    for (platform::DocumentView* v : doc->GetViews())
        view = view ? view : dynamic_cast<CHistoryView*>(v);
    ASSERT_NE(view, nullptr);
    doc->Select(platform::TVGN_CARET);
    QWindow* window = Frame().windowHandle();
    ASSERT_NE(window, nullptr);
    const platform::Rect graph = view->GetGraphRect();
    const QPoint onPlot((graph.left + graph.right) / 2, (graph.top + graph.bottom) / 2);
    QTest::mouseMove(view, onPlot);
    QTRY_COMPARE(window->cursor().shape(), Qt::CrossCursor);

    bool previewed = false;
    std::function<void()> watch = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            if (modal->objectName() == platform::kPrintPreviewName) {
                previewed = true;
                QTest::keyClick(modal, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->property("ctrlId").toInt() == 1) { // the selection dialog's OK
                    b->click();
                    break;
                }
        }
        if (!QApplication::activeModalWidget() && previewed)
            return;
        QTimer::singleShot(10, watch);
    };
    QTimer::singleShot(10, watch);
    Run(platform::ID_FILE_PRINT_PREVIEW);
    ASSERT_TRUE(previewed);
    QApplication::processEvents();
    // The main window's bars and workspace stay part of its window: a native window of their own
    // would keep the cross it inherited while the pointer rested on the plot.
    for (QWidget* part :
         {static_cast<QWidget*>(Frame().menuBar()), static_cast<QWidget*>(Frame().statusBar()),
          static_cast<QWidget*>(Frame().GetToolBar()), Frame().centralWidget()})
        EXPECT_EQ(part->internalWinId(), 0u) << part->metaObject()->className();

    struct Place {
        const char* what;
        QWidget* widget;
        QPoint at;
    };
    const Place places[] = {
        {"menu bar", Frame().menuBar(), QPoint(200, 5)},
        {"workspace", Frame().MdiArea()->viewport(), QPoint(Frame().MdiArea()->viewport()->width() - 5, 5)},
        {"left axis", view, QPoint(5, onPlot.y())},
        {"status bar", Frame().statusBar(), QPoint(20, 5)},
    };
    for (const Place& p : places) {
        QTest::mouseMove(p.widget, p.at);
        QApplication::processEvents();
        EXPECT_NE(window->cursor().shape(), Qt::CrossCursor) << p.what;
    }
    QTest::mouseMove(view, onPlot);
    QTRY_COMPARE(window->cursor().shape(), Qt::CrossCursor);
    Run(ID_WINDOW_CLOSE_ALL);
    QApplication::processEvents();
}

// The graphs of the started program read their "Spectrum" settings from the user's settings, and the
// cursor they set is the cross over a plot and the arrow elsewhere, on the window under the pointer.
TEST_F(ShellFixture, GraphsReadTheirSettingsAndSetTheCursorOfTheWindowUnderThePointer)
{
    ASSERT_TRUE(Start());
    app.WriteProfileInt("Spectrum", "FFT Scaling", 3, false, true);
    app.WriteProfileInt("Spectrum", "FFT System", 1, false, true);
    app.WriteProfileInt("Spectrum", "Post A Weight", 1, false, true);
    {
        CGraph graph(nullptr);
        EXPECT_EQ(graph.GetFFTScaling(), 3);
        EXPECT_EQ(graph.GetFFTSystem(), 1);
        EXPECT_TRUE(graph.GetPostAWeighting());
        EXPECT_EQ(graph.GetFFTData(), 0) << "a missing entry reads as its default";
    }
    app.WriteProfileString("Spectrum", nullptr, nullptr, false, true);

    Frame().resize(1066, 800);
    Frame().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    auto* site = new CZRViewCollection(bucket, "Harbour", 307, 307);
    auto* doc = new CProfileDoc(1, site, "Night", 136, 136);
    ASSERT_TRUE(doc->Open());
    QApplication::processEvents();
    CHistoryView* view = nullptr;
    for (platform::DocumentView* v : doc->GetViews())
        view = view ? view : dynamic_cast<CHistoryView*>(v);
    ASSERT_NE(view, nullptr);
    const platform::Rect graph = view->GetGraphRect();
    const QPoint onPlot((graph.left + graph.right) / 2, (graph.top + graph.bottom) / 2);
    const QPoint onAxis(5, onPlot.y());
    for (const auto& [at, shape] : {std::pair{onPlot, Qt::CrossCursor}, std::pair{onAxis, Qt::ArrowCursor},
                                    std::pair{onPlot, Qt::CrossCursor}}) {
        QCursor::setPos(view->mapToGlobal(at));
        ASSERT_EQ(QApplication::widgetAt(QCursor::pos()), view);
        view->GetDisplayDoc().SetMouseCursor(0, at.x(), at.y(), graph);
        EXPECT_EQ(view->cursor().shape(), shape) << at.x() << "," << at.y();
    }
    EXPECT_EQ(Frame().cursor().shape(), Qt::ArrowCursor) << "only the view under the pointer changes";
    Run(ID_WINDOW_CLOSE_ALL);
    QApplication::processEvents();
}

// With no saved placement on a 1024 x 768 screen the main window opens over most of the screen and a
// new measurement window shows its statistics pane whole: both legend check boxes inside the pane.
// The screen is the test program's own, so the check runs in a copy of it on a screen of that size.
namespace {

// Runs the named test in a copy of the test program on a 1024 x 768 screen, unless the screen is that
// already; true when it ran there (its result is this test's).
bool RanOnA1024By768Screen(const char* test)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && screen->geometry().size() == QSize(1024, 768))
        return false;
    testenv::TempDir folder;
    const std::filesystem::path config = folder / "screen-1024x768.json";
    {
        std::ofstream out(config);
        out << R"({"screens": [{"name": "Small", "x": 0, "y": 0, "width": 1024, "height": 768,)"
            << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    }
    QProcess copy;
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {"-platform", QString("offscreen:configfile=%1").arg(QString::fromStdString(config.string())),
                QString("--gtest_filter=ShellFixture.%1").arg(test)});
    EXPECT_TRUE(copy.waitForFinished(-1));
    const QByteArray output = copy.readAll();
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return true;
}

} // namespace

TEST_F(ShellFixture, StatisticsPaneIsWholeOnASmallScreen)
{
    if (RanOnA1024By768Screen("StatisticsPaneIsWholeOnASmallScreen"))
        return;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    EXPECT_GE(Frame().width(), 1024 / 2);
    EXPECT_GE(Frame().height(), 768 / 2);

    CInstrumentData* data = viewstest::NewData().release();
    viewstest::AddRegularTime(*data, viewstest::kStart2024, 1.0, 600);
    viewstest::AddSeries(*data, viewstest::Level(11), std::vector<double>(600, 60.0));
    std::vector<std::uint32_t> counts(80);
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = static_cast<std::uint32_t>(100 + 10 * (i % 7));
    std::int32_t total = 0;
    for (std::uint32_t c : counts)
        total += static_cast<std::int32_t>(c);
    data->AddTotalStatistic(CParamDef(14, 2, 3, 2, -327, -1.0),
                            std::make_unique<CStatistic>(CStatistic(0, 0, total, 30.0, 1.0, counts, 5)));
    // A spectrum too: the statistics pane shares the bottom row with it.
    data->AddParam(CParamDef(15, 1, 1, 4, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum);
    CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
    auto* site = new CZRViewCollection(bucket, "Harbour", 307, 307);
    auto* doc = new CProfileDoc(site, nullptr, data, "Night");
    ASSERT_TRUE(doc->Open());
    QApplication::processEvents();
    CStatisticsView* stat = nullptr;
    bool spectrum = false;
    for (platform::DocumentView* v : doc->GetViews()) {
        stat = stat ? stat : dynamic_cast<CStatisticsView*>(v);
        spectrum = spectrum || dynamic_cast<CSpectrumView*>(v);
    }
    ASSERT_NE(stat, nullptr);
    ASSERT_TRUE(spectrum);
    QTRY_VERIFY(stat->isVisible());
    if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"))
        Frame().grab().save(QString("%1/statistics-small-screen.png").arg(shots));
    QWidget* workspace = Frame().MdiArea()->viewport();
    platform::MdiChildWnd* frame = stat->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(workspace->rect().contains(frame->geometry()));
    for (int i = 0; i < 2; ++i) {
        QCheckBox* box = stat->GetLegendBox(i);
        ASSERT_TRUE(box->isVisibleTo(stat)) << i;
        EXPECT_TRUE(stat->rect().contains(box->geometry()))
            << box->text().toStdString() << " at " << box->x() << "+" << box->width() << " in a pane "
            << stat->width() << "x" << stat->height();
        EXPECT_TRUE(frame->rect().contains(QRect(box->mapTo(frame, QPoint(0, 0)), box->size())))
            << box->text().toStdString();
    }
    Run(ID_WINDOW_CLOSE_ALL);
    QApplication::processEvents();
}

namespace {

// Every dialog window shown while it watches: its title and where it lay once shown; each is then
// closed as its Cancel would.
struct ShownDialogs : QObject {
    struct Seen {
        std::string title;
        QRect frame;
        QSize client;
        QTabBar* tabs = nullptr;
        bool tabsWhole = true;
    };
    std::vector<Seen> seen;
    ShownDialogs() { qApp->installEventFilter(this); }
    ~ShownDialogs() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* target, QEvent* e) override
    {
        auto* dialog = qobject_cast<QDialog*>(target);
        if (e->type() != QEvent::Show || !dialog || !dialog->isWindow())
            return false;
        QPointer<QDialog> shown = dialog;
        // Looked at once its own show handling is over.
        QTimer::singleShot(0, this, [this, shown] {
            if (!shown || !shown->isVisible())
                return;
            Seen s{shown->windowTitle().toStdString(), shown->frameGeometry(), shown->size()};
            if (auto* tabs = shown->findChild<QTabWidget*>()) {
                QTabBar* bar = tabs->tabBar();
                // Every tab can be reached: inside the bar, or the bar scrolls to it.
                for (int i = 0; i < bar->count(); ++i)
                    if (bar->tabRect(i).right() > bar->width() && !tabs->usesScrollButtons())
                        s.tabsWhole = false;
            }
            seen.push_back(s);
            shown->reject();
        });
        return false;
    }
};

// The window with its frame lies inside the screen's available area, and the window leaves room for
// the usual frame of a window manager (title bar and borders) beside it.
bool OnScreen(const QRect& available, const QRect& frame, const QSize& client)
{
    return available.contains(frame) && client.width() + 16 <= available.width() &&
           client.height() + 40 <= available.height();
}

} // namespace

// On a 1024 x 768 screen every dialog of the program and every dialog and property sheet its menus
// open lies inside the screen's available area, with room for a window manager's frame; a tab row
// that would be wider than the screen can be scrolled.
TEST_F(ShellFixture, EveryDialogAndSheetOpensInsideTheScreen)
{
    if (RanOnA1024By768Screen("EveryDialogAndSheetOpensInsideTheScreen"))
        return;
    ASSERT_TRUE(Start());
    Frame().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Frame()));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(1024, 768));

    // Every dialog description, shown as a dialog of the main window.
    QDirIterator it(":/phonara/dialogs", QDir::Files);
    int dialogs = 0;
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.suffix() != "dlg")
            continue;
        const unsigned id = file.completeBaseName().toUInt();
        platform::Dialog dialog(id, &Frame());
        ASSERT_TRUE(dialog.Create()) << id;
        dialog.show();
        QTRY_VERIFY(dialog.isVisible());
        ++dialogs;
        EXPECT_TRUE(OnScreen(available, dialog.frameGeometry(), dialog.size()))
            << "dialog " << id << " \"" << dialog.windowTitle().toStdString() << "\" at "
            << Describe(dialog.frameGeometry());
        dialog.close();
    }
    EXPECT_GT(dialogs, 50);

    // The menus' dialogs and sheets, as the user opens them.
    const struct {
        const char* item;
        unsigned command;
    } commands[] = {
        {"Tools > Configure Options", 33004},
        {"Tools > SLM Communication Setup", 33081},
        {"Tools > Dose Meter Setup > 8322", 33139},
        {"Tools > Dose Meter Setup > 8323", 33140},
        {"Tools > Backup 6150 data", 33108},
        {"Format > Default Marker Setup", 33082},
        {"Insert > New Measurement (via RS 232 C)", 33013},
        {"Help > About", 57664},
    };
    // In the tests' font and in a desktop's larger one.
    const QFont saved = QApplication::font();
    for (const QFont& font : {saved, QFont("DejaVu Sans", 11)})
        for (const auto& row : commands) {
            SCOPED_TRACE(row.item +
                         (" in " + font.family().toStdString() + " " + std::to_string(font.pointSize())));
            QApplication::setFont(font);
            ShownDialogs shown;
            ASSERT_TRUE(Frame().QueryCommandState(row.command).enabled);
            Run(row.command);
            QApplication::processEvents();
            ASSERT_FALSE(shown.seen.empty()) << "nothing was shown";
            for (const ShownDialogs::Seen& s : shown.seen) {
                EXPECT_TRUE(OnScreen(available, s.frame, s.client))
                    << "\"" << s.title << "\" at " << Describe(s.frame);
                EXPECT_TRUE(s.tabsWhole)
                    << "\"" << s.title << "\": tabs beyond the window that cannot be reached";
            }
        }
    QApplication::setFont(saved);
}
