/*
 * Drives the running program from outside and checks what a user would see: the tree, the window
 * title, the property sheet and the saved project. A fixture owns the application object; Start
 * and Exit bracket one run, and a test may go through them twice to see what is kept. Commands go
 * to the main frame as messages and return only when any modal dialog they opened is closed.
 * Answers to file and message prompts, and the script for the property sheet, must therefore be
 * set up before the command is sent. Checks then compare the Qt items in the tree with the project
 * nodes behind them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "platform/prompts.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/qt_prompts.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/tree_drag.h"
#include "project/tree_manager.h"
#include "project/ui/split_bar_wnd.h"
#include "project/ui/stat_page.h"
#include "project/ui/summ_page.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "tests/support/test_env.h"

namespace {

// Pictures for a person to look at, in this process's private temporary folder.
QString ShotPath(const char* name)
{
    // Made on the first call and shared by the later ones, so the pictures of one process land in
    // the same folder.
    static testenv::TempDir dir;
    return QString::fromStdString((dir / name).string());
}

void Key(QWidget* w, int key)
{
    // sendEvent delivers at once, so the widget's handler has run when Key returns. Work the
    // handler posts for later still needs processEvents.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// button is the one that changed and buttons are those held after the event. A drag is thus press
// (Left, Left), move (NoButton, Left), release (Left, NoButton).
void Mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The sheet that runs modally next: fill lets the test change the pages, then OK or Cancel.
struct SheetScript {
    // Label texts copied while the sheet was open, so they can be checked after it has closed. The
    // order follows the control ids in Run: index 1 is control 112, index 4 is control 116.
    QStringList statistics;
    // Call this before the command that opens the sheet. The command blocks in the sheet's event
    // loop, and the zero timer fires there, when the sheet is the active modal widget. The lambda
    // holds this, so the script object must live until the command returns; fill is copied and may
    // be a temporary.
    void Run(std::function<void(CSummPage&)> fill, bool ok)
    {
        QTimer::singleShot(0, [this, fill, ok] {
            auto* sheet = dynamic_cast<platform::PropertySheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->windowTitle(), "Project Properties");
            ASSERT_EQ(sheet->GetPageCount(), 2);
            auto* summary = dynamic_cast<CSummPage*>(sheet->GetPage(0));
            auto* stats = dynamic_cast<CStatPage*>(sheet->GetPage(1));
            ASSERT_TRUE(summary && stats);
            EXPECT_EQ(summary->GetCaption(), "Summary");
            EXPECT_EQ(stats->GetCaption(), "Statistics");
            fill(*summary);
            sheet->grab().save(ShotPath("phonara_project_properties.png"));
            // A grab shows the page that is active, so the second picture needs the switch.
            sheet->SetActivePage(1);
            sheet->grab().save(ShotPath("phonara_project_statistics.png"));
            statistics.clear();
            for (int id : {111, 112, 113, 115, 116})
                statistics << static_cast<QLabel*>(stats->GetDlgItem(id))->text();
            sheet->SetActivePage(0);
            if (ok)
                sheet->PressOK();
            else
                sheet->PressCancel();
        });
    }
};

// Handles both kinds of edit: the comments (107) are multi-line, the others single-line. A null
// widget fails both casts and ends as a test failure, not as a crash.
void SetText(CSummPage& page, int id, const QString& text)
{
    QWidget* w = page.GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
    else if (auto* multi = qobject_cast<QPlainTextEdit*>(w))
        multi->setPlainText(text);
    else
        ADD_FAILURE() << "no edit " << id;
}

// The program started with scripted prompts; every test starts from empty settings.
struct ProjectWindowFixture : ::testing::Test {
    // The order of these members matters: the prompts are installed before the application is
    // built, and as members are destroyed in reverse, they are still there while it is torn down.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    bool started = false;

    // Clears the settings before Start, which each test calls itself, so nothing stored by an
    // earlier test steers the startup.
    void SetUp() override
    {
        for (const char* section : {"General", "Datapath", "DataPath"})
            app.WriteProfileString(section, nullptr, nullptr, false, true);
    }
    void TearDown() override { Exit(); }
    void Start()
    {
        started = true;
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        // A fixed size keeps the pictures alike from run to run; the events are then processed so
        // that the layout has settled before a test reads widths or positions.
        Frame().resize(900, 640);
        QApplication::processEvents();
    }
    // Does nothing unless a run is open, so a test can call it and TearDown can call it again.
    // Clearing the flag also allows another Start on the same application object.
    void Exit()
    {
        if (started) {
            Frame().close();
            app.ExitInstance();
            started = false;
        }
    }
    CMainFrame& Frame() { return *app.GetMainFrame(); }
    CTreeCtrlWnd& Tree() { return *static_cast<CTreeCtrlWnd*>(Frame().GetTreeBar()->GetTreeCtrl()); }
    bool Run(unsigned id) { return Frame().SendMessage(platform::WM_COMMAND, id, 0) != 0; }
    // Null when no project is open. Ask again after a project was closed or opened, since each
    // project has its own root.
    CProjectRoot* Root() { return app.m_pOpenProject ? app.m_pOpenProject->GetProjectRoot() : nullptr; }
    QTreeWidgetItem* Item(CTreeItem* node) { return Tree().ItemOf(node->GetItemHandle()); }
};

} // namespace

TEST_F(ProjectWindowFixture, StartShowsTheUntitledProjectWithItsMeasurementsNode)
{
    Start();
    // Asserted, not just expected: topLevelItem(0) is null for an empty tree and is used right
    // after.
    ASSERT_EQ(Tree().topLevelItemCount(), 1);
    QTreeWidgetItem* root = Tree().topLevelItem(0);
    EXPECT_EQ(root->text(0), "Untitled");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), "Measurements");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(root->icon(0).isNull());
    EXPECT_FALSE(root->child(0)->icon(0).isNull());
    EXPECT_EQ(Tree().NodeOf(root), Root());
    QImage shot = Frame().grab().toImage();
    shot.save(ShotPath("phonara_project_tree.png"));
}

TEST_F(ProjectWindowFixture, SplitBarDragChangesTheTreeWidthAndTheWidthIsKept)
{
    Start();
    CSplitBarWnd* split = Frame().GetTreeBar()->GetSplitBar();
    ASSERT_NE(split, nullptr);
    // The pointer travels 61 - 1 = 60 pixels to the right. If the bar follows it one to one, its
    // width before the drag was 285 - 60 = 225.
    Mouse(split, QEvent::MouseButtonPress, QPoint(1, 20), Qt::LeftButton, Qt::LeftButton);
    Mouse(split, QEvent::MouseMove, QPoint(61, 20), Qt::NoButton, Qt::LeftButton);
    Mouse(split, QEvent::MouseButtonRelease, QPoint(61, 20), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    // GetWidth is the bar's own record and width() is what the Qt layout gave it; both must agree.
    // The tree gets 12 pixels less, here 273.
    EXPECT_EQ(Frame().GetTreeBar()->GetWidth(), 285);
    EXPECT_EQ(Frame().GetTreeBar()->width(), 285);
    EXPECT_EQ(Tree().width(), 285 - 12);
    Exit();
    Start();
    EXPECT_EQ(Frame().GetTreeBar()->GetWidth(), 285) << "kept across runs on the same screen";
}

TEST_F(ProjectWindowFixture, TreeDragsScrollWithTheTimesOfTheSystemsInitialisationFile)
{
    testenv::TempDir drive;
    const char* old = std::getenv("PHONARA_DRIVE_C");
    // Copied into a string because the later setenv may invalidate the pointer that getenv
    // returned.
    const std::string oldDrive = old ? old : "";
    setenv("PHONARA_DRIVE_C", drive.path().c_str(), 1);
    // Puts the variable back even when an assertion leaves the test early. had tells a variable
    // that was unset from one that was set but empty. Declared after drive, it is destroyed first,
    // so the variable stops naming the folder before the folder object goes.
    struct Restore {
        bool had;
        std::string value;
        ~Restore()
        {
            if (had)
                setenv("PHONARA_DRIVE_C", value.c_str(), 1);
            else
                unsetenv("PHONARA_DRIVE_C");
        }
    } restore{old != nullptr, oldDrive};
    std::filesystem::create_directories(drive / "WINDOWS");
    testenv::WriteFileBytes(
        drive / "WINDOWS" / "WIN.INI",
        "[windows]\r\nDragScrollDelay=120\r\nDragScrollInterval=70\r\nDragScrollInset=20\r\n");
    Start();
    const CDragScrollSettings settings = ReadDragScrollSettings();
    EXPECT_EQ(settings.delay, 120);
    EXPECT_EQ(settings.interval, 70);
    EXPECT_EQ(settings.inset, 20);
    Exit();
    // The file and the variable are both still in place, so getting the default back shows that
    // the file is consulted only while the program runs.
    EXPECT_EQ(ReadDragScrollSettings().delay, kDragScrollDelay);
}

TEST_F(ProjectWindowFixture, ProjectPropertiesEditTheSummaryAndShowTheStatistics)
{
    Start();
    CProjectRoot* root = Root();
    ASSERT_NE(root, nullptr);
    root->Select(platform::TVGN_CARET);
    SheetScript sheet;
    sheet.Run([](CSummPage& page) { SetText(page, 108, "Changed"); }, false);
    // The command counts as handled whether the sheet ends with OK or Cancel, so this result says
    // nothing about the edits.
    EXPECT_TRUE(Run(CProjectRoot::ID_PROJECT_PROPERTIES));
    EXPECT_EQ(root->GetName(), "Untitled") << "Cancel changes nothing";
    EXPECT_FALSE(root->IsModified());
    // Also proves that the script ran: had it stopped at one of its own checks, the list would be
    // empty and the indexing below out of range.
    ASSERT_EQ(sheet.statistics.size(), 5);
    EXPECT_EQ(sheet.statistics[1], "0") << "revision of a new project";
    EXPECT_EQ(sheet.statistics[2], "0 min");
    EXPECT_FALSE(sheet.statistics[3].isEmpty()) << "created";
    EXPECT_TRUE(sheet.statistics[4].isEmpty()) << "never saved";

    sheet.Run(
        [](CSummPage& page) {
            EXPECT_EQ(static_cast<QLabel*>(page.GetDlgItem(120))->text(), "Phonara");
            // A fresh sheet shows the old name, so the cancelled "Changed" did not linger in the
            // page either.
            EXPECT_EQ(static_cast<QLineEdit*>(page.GetDlgItem(108))->text(), "Untitled");
            EXPECT_EQ(static_cast<QLineEdit*>(page.GetDlgItem(105))->maxLength(), 1024);
            SetText(page, 108, "Site B");
            SetText(page, 105, "R. Meter");
            SetText(page, 109, "Night noise");
            SetText(page, 106, "road");
            SetText(page, 107, "first\nsecond");
        },
        true);
    EXPECT_TRUE(Run(CProjectRoot::ID_PROJECT_PROPERTIES));
    // The title field is also the project's name: one edit must reach the node, its item in the
    // tree and the summary.
    EXPECT_EQ(root->GetName(), "Site B");
    EXPECT_EQ(Item(root)->text(0), "Site B");
    EXPECT_TRUE(root->IsModified());
    CSummaryInfo* summary = root->GetSummaryInfo();
    EXPECT_EQ(summary->GetTitle(), "Site B");
    EXPECT_EQ(summary->GetAuthor(), "R. Meter");
    EXPECT_EQ(summary->GetSubject(), "Night noise");
    EXPECT_EQ(summary->GetKeywords(), "road");
    // The line feed typed in the edit is stored as carriage return and line feed, so 12 characters
    // become 13.
    EXPECT_EQ(summary->GetComments(), "first\r\nsecond");
}

TEST_F(ProjectWindowFixture, SaveAsCloseAndOpenGiveTheSameTree)
{
    testenv::TempDir dir;
    const std::string file = (dir / "site.phn").string();
    Start();
    CProjectRoot* root = Root();
    ASSERT_NE(root, nullptr);

    // Rename in place, edit the summary, collapse the root.
    root->Select(platform::TVGN_CARET);
    Key(&Tree(), Qt::Key_F2);
    ASSERT_NE(Tree().GetLabelEditor(), nullptr);
    Tree().GetLabelEditor()->setText("Harbour");
    Key(Tree().GetLabelEditor(), Qt::Key_Return);
    QApplication::processEvents(); // the editor commits after it has seen the key
    EXPECT_EQ(root->GetName(), "Harbour");
    SheetScript sheet;
    sheet.Run(
        [](CSummPage& page) {
            SetText(page, 105, "A. Author");
            SetText(page, 107, "windy");
        },
        true);
    EXPECT_TRUE(Run(CProjectRoot::ID_PROJECT_PROPERTIES));
    // Collapsed through the Qt item, as a click would do. The node's own expanded bit has to
    // follow, and the reopened tree below must come up collapsed.
    Item(root)->setExpanded(false);
    EXPECT_EQ(root->GetItemState(platform::TVIS_EXPANDED), 0u);

    prompts.AnswerFiles(std::vector<std::string>{file});
    EXPECT_TRUE(Run(CMainDoc::ID_FILE_SAVE_PROJECT_AS));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(Frame().windowTitle(), "Phonara - site.phn");
    EXPECT_FALSE(app.m_pOpenProject->IsModified());

    // The project was just saved and is unmodified, so no answer to a save question is queued for
    // this close.
    EXPECT_TRUE(Run(CMainDoc::ID_FILE_CLOSE_PROJECT));
    EXPECT_EQ(app.m_pOpenProject, nullptr);
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    EXPECT_EQ(Frame().windowTitle(), "Phonara");

    prompts.AnswerFiles(std::vector<std::string>{file});
    EXPECT_TRUE(Run(platform::ID_FILE_OPEN));
    // The earlier pointer belonged to the closed project, so the root is fetched from the one just
    // loaded.
    root = Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Frame().windowTitle(), "Phonara - site.phn");
    ASSERT_EQ(Tree().topLevelItemCount(), 1);
    QTreeWidgetItem* top = Tree().topLevelItem(0);
    EXPECT_EQ(top->text(0), "Harbour");
    EXPECT_FALSE(top->isExpanded());
    ASSERT_EQ(top->childCount(), 1);
    EXPECT_EQ(top->child(0)->text(0), "Measurements");
    EXPECT_EQ(root->GetSummaryInfo()->GetAuthor(), "A. Author");
    EXPECT_EQ(root->GetSummaryInfo()->GetComments(), "windy");
    // A new project has revision 0; the single save made it 1.
    EXPECT_EQ(root->GetSummaryInfo()->GetRevNum(), "1");
    EXPECT_EQ(prompts.Unanswered(), 0);
}

TEST_F(ProjectWindowFixture, OpeningAnotherProjectAsksToSaveCancelKeepsAndABadFileLeavesNoneOpen)
{
    testenv::TempDir dir;
    const std::string other = (dir / "other.phn").string();
    {
        CMainDoc doc;
        // The document lives on the stack, so it must not delete itself when it closes. The block
        // ends before Start, so it is gone when the program opens its own project.
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_TRUE(doc.OnSaveDocument(other));
    }
    testenv::WriteFileBytes(dir / "bad.phn", "not a compound file");
    Start();
    CMainDoc* open = app.m_pOpenProject;
    // The rename leaves the project modified, which is what makes the next open ask about saving.
    Root()->Rename("Modified", true);

    // Cancel on "Save changes?": the modified project stays as it was.
    prompts.AnswerFiles(std::vector<std::string>{other});
    prompts.AnswerMessage(platform::IDCANCEL);
    Run(platform::ID_FILE_OPEN);
    // The same pointer means the very same document stayed open, not a reloaded one.
    EXPECT_EQ(app.m_pOpenProject, open);
    EXPECT_EQ(Root()->GetName(), "Modified");
    EXPECT_EQ(Tree().topLevelItemCount(), 1);

    // No: the other project replaces it; one project, one root in the tree.
    prompts.AnswerFiles(std::vector<std::string>{other});
    prompts.AnswerMessage(platform::IDNO);
    Run(platform::ID_FILE_OPEN);
    ASSERT_NE(app.m_pOpenProject, nullptr);
    EXPECT_EQ(app.m_pOpenProject->GetPathName(), other);
    ASSERT_EQ(Tree().topLevelItemCount(), 1);
    // The tree shows the name stored in the project, still "Untitled", while the window title
    // shows the file name.
    EXPECT_EQ(Tree().topLevelItem(0)->text(0), "Untitled");
    EXPECT_EQ(Frame().windowTitle(), "Phonara - other.phn");

    // A file that cannot be read: the open project was closed before it was read (it had no
    // changes, so nothing was asked); its message, and no project is open afterwards.
    prompts.AnswerFiles(std::vector<std::string>{(dir / "bad.phn").string()});
    prompts.AnswerMessage(platform::IDOK);
    Run(platform::ID_FILE_OPEN);
    EXPECT_EQ(app.m_pOpenProject, nullptr);
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    EXPECT_EQ(Frame().windowTitle(), "Phonara");
    EXPECT_EQ(prompts.Unanswered(), 0);
}
