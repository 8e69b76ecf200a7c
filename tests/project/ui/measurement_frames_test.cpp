// Measurements opened from the tree in the program: the frame of each kind with its panes and icon,
// the placement and pane proportions kept through closing, saving and reopening, the measurement's
// context menus and its "Measurement" sheet.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cerrno>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/utilities.h"
#include "app/ui/main_frame.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "platform/prompts.h"
#include "platform/qt/doc_template.h"
#include "platform/qt/property_sheet.h"
#include "platform/qt/resources.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/tree_data_object.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/split_position.h"
#include "views/ui/split_frames.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "project/view_collection.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"
#include "values/number.h"
#include "views/ui/meas_info_sheet.h"
#include "views/ui/measurement_views.h"

namespace {

// Does nothing unless PHONARA_SHOTS names a folder; then "frame-reopened" is written to that
// folder as frame-reopened.png. The result of save() is dropped, so a folder that cannot be
// written to costs the picture and not the test.
void Shot(QWidget& w, const QString& name)
{
    if (const char* shots = std::getenv("PHONARA_SHOTS"))
        w.grab().save(QString("%1/%2.png").arg(shots, name));
}

// The three helpers below fill a measurement before its window is opened, and what it holds then
// decides the panes. For a profile these statistics are enough to bring the third splitter row.
void AddStatistics(CInstrumentData& data)
{
    data.AddParam(CParamDef(15, -1.0, 1, 1, 2, -327), CParamDesc::pkTotal, CParamDesc::pskStatistic);
}
void AddSpectrum(CInstrumentData& data)
{
    data.AddParam(CParamDef(15, 1, 1, 3, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum);
}
// Two single values, without a curve. In a total that also holds the spectrum they give the inner
// splitter its second pane, the tone text.
void AddTone(CInstrumentData& data)
{
    data.AddTotalNumber(CParamDef(95), std::make_unique<CNumber>(3.0));
    data.AddTotalNumber(CParamDef(110), std::make_unique<CNumber>(1.0));
}

// The member order matters: the scripted prompts are made and put in place before the application,
// and members are destroyed in reverse, so whatever the application asks while it goes still finds
// the script. None of these members may be moved above the prompts without a reason.
struct MeasurementFrames : ::testing::Test {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    // Read while the fixture is built, before InitInstance runs, and set again in TearDown, so a
    // test that ends in another working folder does not hand it to the next one.
    std::filesystem::path startFolder = std::filesystem::current_path();
    // Belongs to the project that is open when it is made. A test that closes that project must
    // not use the pointer again; it has to make a new collection or look the nodes up by name.
    CZRViewCollection* site = nullptr;

    // The "General" settings are cleared before InitInstance so that values written by an earlier
    // test, such as "SaveWindowsPlacement" 0, are not there when the application starts. The fixed
    // window size then gives every test the same room for its measurement windows.
    void SetUp() override
    {
        app.WriteProfileString("General", nullptr, nullptr, false, true);
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        Main().resize(1000, 720);
        QApplication::processEvents();
        site = new CZRViewCollection(Bucket(), "Harbour", 307, 307);
    }
    // The main window is closed while the application is still set up; ExitInstance comes after
    // it, and the working folder is put back last.
    void TearDown() override
    {
        Main().close();
        app.ExitInstance();
        std::filesystem::current_path(startFolder);
    }
    CMainFrame& Main() { return *app.GetMainFrame(); }
    // Goes through the open project without checking it, as Find() does, so both may be called
    // only while a project is open.
    CMeasurementBucket* Bucket() { return app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket(); }
    CTreeCtrlWnd& Tree() { return *static_cast<CTreeCtrlWnd*>(Main().GetTreeBar()->GetTreeCtrl()); }
    QMdiArea& Area() { return *Main().MdiArea(); }
    // Opens the node as a double click would and answers its frame.
    template <class Frame = CBaseSplitFrame> Frame* Open(CTreeItem* node)
    {
        // The node must not be null. The check is an EXPECT because an ASSERT can only be used in
        // a function that returns nothing; a node that does not open therefore still reaches the
        // loop, and the caller sees the null result.
        EXPECT_TRUE(node->Open());
        QApplication::processEvents();
        // The first view that is a platform::View decides. If its frame is not of the class asked
        // for, the cast gives null and that is the answer; later views are not tried.
        for (platform::DocumentView* v : node->GetViews())
            if (auto* view = dynamic_cast<platform::View*>(v))
                return dynamic_cast<Frame*>(view->GetParentFrame());
        return nullptr;
    }
    // The visitor answers 1 for the node with the name and 0 for others, and the node found is the
    // result, or null if there is none. Names are compared whole and with case, so a test should
    // give a name to one node only.
    CTreeItem* Find(const std::string& name)
    {
        return CTreeItem::Visit(
            app.m_pOpenProject->GetProjectRoot(), [&](CTreeItem* n) { return n->GetName() == name ? 1 : 0; },
            1 | CTreeItem::kVisitStartFirst);
    }
};

// A null widget gives false and no crash, so ASSERT_TRUE(Is<...>(frame)) also covers a window that
// did not open.
template <class View> bool Is(QWidget* w)
{
    return dynamic_cast<View*>(w) != nullptr;
}

} // namespace

TEST_F(MeasurementFrames, EachKindOpensWithItsPanesAndIcon)
{
    // Four measurements for the cases: a profile with both kinds of extra data (icon 340, three
    // rows), one with none (341, two rows), a total with spectrum and tone, and a total with
    // nothing (both 339). The data go in before Open(), which chooses the panes by them.
    auto* full = new CProfileDoc(2, site, "Full profile", 136, 136);
    AddStatistics(*full->GetInstrumentData());
    AddSpectrum(*full->GetInstrumentData());
    auto* plain = new CProfileDoc(1, site, "Plain profile", 136, 136);
    auto* tonal = new CTotalDoc(3, site, "Tonal totals");
    AddSpectrum(*tonal->GetInstrumentData());
    AddTone(*tonal->GetInstrumentData());
    auto* bare = new CTotalDoc(3, site, "Bare totals");

    CBaseSplitFrame* frame = Open(full);
    ASSERT_TRUE(Is<CProfileSplitFrame>(frame));
    EXPECT_EQ(frame->m_nIconId, 340u);
    EXPECT_FALSE(frame->windowIcon().isNull());
    ASSERT_EQ(frame->m_pSplitter->GetRowCount(), 3);
    EXPECT_TRUE(Is<CSpectrumView>(frame->m_pInner->GetPane(0, 0)));
    EXPECT_TRUE(Is<CStatisticsView>(frame->m_pInner->GetPane(0, 1)));
    // Copied because this frame is closed before the plain profile's height can be compared with
    // it. With a height of 503, 40 % is cut to 201 and 60 % to 301; 301 * 4 = 1204 and 201 * 6 =
    // 1206. Cutting moves the two products less than 6 apart, which is the tolerance used below.
    const int withBottomRow = frame->m_pLayout->m_nProfileHeight;
    EXPECT_GT(frame->m_pSplitter->GetRowHeight(2), 0)
        << frame->height() << " " << frame->m_pSplitter->GetRowHeight(0) << " "
        << frame->m_pSplitter->GetRowHeight(1) << " " << frame->m_pSplitter->height();
    Shot(Main(), "frame-profile-full");
    frame->close();
    EXPECT_TRUE(CTreeItem::IsLiveNode(full)) << "closing the frame keeps the measurement";

    frame = Open(plain);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->m_nIconId, 341u);
    EXPECT_EQ(frame->m_pSplitter->GetRowCount(), 2);
    // Both frames start at the same default height: 40 % with a bottom row, 60 % without (each
    // share of the height cut to whole pixels).
    EXPECT_NEAR(frame->m_pLayout->m_nProfileHeight * 4, withBottomRow * 6, 6);
    Shot(Main(), "frame-profile-plain");
    frame->close();

    frame = Open(tonal);
    ASSERT_TRUE(Is<CTotalSplitFrame>(frame));
    EXPECT_EQ(frame->m_nIconId, 339u);
    // A total's inner splitter is there because spectrum and tone text share a row. It is asserted
    // because the next lines take its panes.
    ASSERT_NE(frame->m_pInner, nullptr);
    EXPECT_TRUE(Is<CSpectrumView>(frame->m_pInner->GetPane(0, 0)));
    EXPECT_TRUE(Is<CToneTextView>(frame->m_pInner->GetPane(0, 1)));
    EXPECT_EQ(dynamic_cast<CToneTextView*>(frame->m_pInner->GetPane(0, 1))->GetViewId(), "106");
    // Tone text starts hidden; its command shows it, and then hiding the spectrum leaves it alone.
    frame->OnCmdMsg(CBaseSplitFrame::ID_VIEW_TONE, platform::CN_COMMAND, nullptr);
    EXPECT_TRUE(frame->m_pLayout->m_bShown[CSplitLayout::Tone]);
    Shot(Main(), "frame-total-spectrum-tone");
    frame->close();

    frame = Open(bare);
    ASSERT_NE(frame, nullptr);
    // A total with a single view has no splitter at all, so code that handles any CBaseSplitFrame
    // must allow a null m_pSplitter.
    EXPECT_EQ(frame->m_pSplitter, nullptr);
    EXPECT_EQ(frame->m_nIconId, 339u);
    Shot(Main(), "frame-total-single-view");
    frame->close();
}

TEST_F(MeasurementFrames, AMeasurementIsADocumentOfTheTemplateOfItsClassUntilItGoes)
{
    // Compares the address of the class description, so it finds the template registered for
    // exactly that class and not one for a base class. Null means that none is registered.
    const auto templateOf = [](const platform::ArchiveClass* cls) -> platform::MultiDocTemplate* {
        for (platform::MultiDocTemplate* tmpl : platform::MultiDocTemplate::Registered())
            if (tmpl->GetDocClass() == cls)
                return tmpl;
        return nullptr;
    };
    // Counts and does not merely search, so that a result of 1 also proves that a second
    // AttachToTemplate() or opening the window did not list the node twice.
    const auto listed = [](platform::MultiDocTemplate* tmpl, const CTreeItem* node) {
        const auto& docs = tmpl->GetDocuments();
        return std::count(docs.begin(), docs.end(), node);
    };
    platform::MultiDocTemplate* profiles = templateOf(ARCHIVE_CLASS(CProfileDoc));
    platform::MultiDocTemplate* totals = templateOf(ARCHIVE_CLASS(CTotalDoc));
    ASSERT_NE(profiles, nullptr);
    ASSERT_NE(totals, nullptr);
    auto* profile = new CProfileDoc(1, site, "Night profile", 136, 136);
    auto* total = new CTotalDoc(3, site, "Night totals");
    // Making a measurement under a collection is not enough to give it a template; that takes
    // AttachToTemplate().
    EXPECT_EQ(profile->GetDocTemplate(), nullptr);

    ASSERT_TRUE(profile->AttachToTemplate());
    ASSERT_TRUE(total->AttachToTemplate());
    EXPECT_EQ(profile->GetDocTemplate(), profiles);
    EXPECT_EQ(total->GetDocTemplate(), totals);
    EXPECT_EQ(listed(profiles, profile), 1);
    EXPECT_EQ(listed(totals, total), 1);
    EXPECT_EQ(listed(profiles, total), 0);
    // A node that has its template keeps it; opening and closing its window changes nothing.
    EXPECT_TRUE(profile->AttachToTemplate());
    CBaseSplitFrame* frame = Open(profile);
    ASSERT_NE(frame, nullptr);
    frame->close();
    QApplication::processEvents();
    EXPECT_EQ(listed(profiles, profile), 1);
    // No template takes a collection.
    EXPECT_FALSE(site->AttachToTemplate());
    EXPECT_EQ(site->GetDocTemplate(), nullptr);

    // A measurement that goes leaves its template's documents.
    site->RemoveChild(profile);
    // The pointer now serves only as an address to look for in the list. The node itself must not
    // be used after its parent has removed it.
    EXPECT_EQ(listed(profiles, profile), 0);
    EXPECT_EQ(listed(totals, total), 1);
    // Removing the collection takes its measurements along, so the total leaves its template
    // although it was never removed by itself. From here on neither pointer may be used.
    Bucket()->RemoveChild(site);
    EXPECT_EQ(listed(totals, total), 0);
}

TEST_F(MeasurementFrames, PlacementAndProportionsComeBackAfterSaveAndReopen)
{
    testenv::TempDir dir;
    const std::string file = (dir / "site.phn").string();
    auto* night = new CProfileDoc(1, site, "Night", 136, 136);
    // The statistics give Night a third row, which the bar drag below relies on; Day stays bare
    // and is not opened until the end.
    AddStatistics(*night->GetInstrumentData());
    auto* day = new CProfileDoc(1, site, "Day", 136, 136);

    CBaseSplitFrame* frame = Open(night);
    ASSERT_NE(frame, nullptr);
    frame->setGeometry(40, 30, 500, 480);
    QApplication::processEvents();
    // A bar drag: the profile row gets a few pixels more than its pane needs, the text row the rest
    // (a drag that leaves every pane its need is kept as made).
    QList<int> rows = frame->m_pSplitter->sizes();
    // Must stop the test when it fails, as rows[2] is read below.
    ASSERT_EQ(rows.size(), 3);
    // The drag only moves height between the first two rows and leaves their sum alone. If the
    // pane needs 120 and both rows have 300 together, the first becomes 128 and the second 172, so
    // the splitter has no reason to share the sizes out anew.
    const int total = rows[0] + rows[1];
    const int dragged = CBaseSplitFrame::PaneNeed(frame->m_pSplitter->GetPane(0, 0)).height() + 8;
    rows[0] = dragged;
    rows[1] = total - dragged;
    // These two are preconditions of the test and not results: were one of the lower rows smaller
    // than its need, the proportions would not have to be kept as dragged, and the comparison
    // after reopening would mean nothing.
    ASSERT_GE(rows[1], CBaseSplitFrame::PaneNeed(frame->m_pSplitter->GetPane(1, 0)).height());
    ASSERT_GE(rows[2], CBaseSplitFrame::PaneNeed(frame->m_pSplitter->GetPane(2, 0)).height());
    // QSplitter::setSizes() sends no splitterMoved signal, so the call of StopTracking(true) after
    // it plays the part of the released mouse button and has the new rows taken over.
    frame->m_pSplitter->setSizes(rows);
    frame->m_pSplitter->StopTracking(true);
    // Read before the frame closes, as it is the divisor for the stored fraction: a row of 120 in
    // a client height of 480 is kept as 0.25.
    const int clientHeight = frame->widget()->height(); // below the frame's title bar
    EXPECT_TRUE(night->IsModified()) << "a moved and rearranged frame changes the measurement";
    frame->close();
    QApplication::processEvents();
    ASSERT_TRUE(CTreeItem::IsLiveNode(night));
    ASSERT_TRUE(night->GetFramePosition().IsSaved());
    // Slots 7 to 10 hold left, top, right and bottom, not a width and a height. The geometry 40,
    // 30, 500 x 480 thus gives 40 in slot 7 and 30 + 480 = 510 in slot 10.
    EXPECT_EQ(night->GetFramePosition().m_placement[7], 40);
    EXPECT_EQ(night->GetFramePosition().m_placement[10], 510);
    EXPECT_DOUBLE_EQ(night->GetSplitPosition().m_topFraction, static_cast<double>(dragged) / clientHeight);
    // The default of -1 tells a setting that was never written from a written 0.
    EXPECT_EQ(app.GetProfileInt("General", "ShowWindowsMaximized", -1, false, true), 0);

    // The file name has to be scripted before the command is sent, because the command asks for it
    // while it runs. SendMessage answers non-zero when the command was handled.
    prompts.AnswerFiles(std::vector<std::string>{file});
    ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, CMainDoc::ID_FILE_SAVE_PROJECT_AS, 0), 0);
    ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, CMainDoc::ID_FILE_CLOSE_PROJECT, 0), 0);
    prompts.AnswerFiles(std::vector<std::string>{file});
    ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, platform::ID_FILE_OPEN, 0), 0);
    // Closing the project ended the nodes of the first part; the reopened project has new ones.
    // The measurement is therefore looked up by name, and the old night and frame pointers are not
    // used again.
    CTreeItem* reopened = Find("Night");
    ASSERT_NE(reopened, nullptr);
    frame = Open(reopened);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->geometry(), QRect(40, 30, 500, 480));
    // The height comes back from a stored fraction, so this also proves that multiplying it out
    // again lands on the same whole pixel.
    EXPECT_EQ(frame->m_pSplitter->GetRowHeight(0), dragged);
    Shot(Main(), "frame-reopened");

    // Maximised when closed: later measurement windows with a placement open maximised.
    frame->showMaximized();
    QApplication::processEvents();
    frame->close();
    // Closing the frame writes the setting, so it is read after close() and not while the window
    // is still maximised.
    EXPECT_EQ(app.GetProfileInt("General", "ShowWindowsMaximized", -1, false, true), 1);
    frame = Open(reopened);
    EXPECT_TRUE(frame->isMaximized());
    frame->showNormal();
    EXPECT_EQ(frame->geometry(), QRect(40, 30, 500, 480)) << "the normal rectangle is kept";
    // The window is closed in its normal state, so that Day, opened next, is not met by a
    // maximised window.
    frame->close();

    // A measurement never placed opens at the area's default place, not maximised, when no
    // maximised window is active.
    frame = Open(Find("Day"));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isMaximized());
    frame->close();
    (void)day;
}

namespace {
// Clicks, once it is open, the entry of the popup menu whose text is given; false while none is open.
bool ClickInPopup(const QString& text)
{
    // The cast gives null both when no popup is open and when the open one is not a menu. Either
    // way the answer is false and the caller's timer tries again.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible())
        return false;
    for (QAction* a : menu->actions())
        if (a->text() == text) {
            // The click goes through the menu's own mouse handling at the middle of the entry,
            // which also closes the menu as for a user; triggering the action directly would leave
            // it open.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return true;
        }
    // A missing entry fails the test but still answers true, and the menu is closed. Otherwise the
    // timer would go on asking and the menu would stay open, with the test waiting for it.
    ADD_FAILURE() << "no entry " << text.toStdString() << " in the menu";
    menu->close();
    return true;
}
} // namespace

// A minimised measurement window opened again, by a double click in the tree, the tree's context menu
// or the Window menu, comes back restored; maximised when the active window is maximised.
TEST_F(MeasurementFrames, AMinimisedWindowOpenedAgainFromTheTreeOrTheWindowMenuIsRestored)
{
    auto* night = new CProfileDoc(1, site, "Night", 136, 136);
    auto* day = new CProfileDoc(1, site, "Day", 136, 136);
    // Both levels are expanded so that Night has a visible label; the mouse clicks below are aimed
    // at the middle of its rectangle.
    Bucket()->Expand(platform::TVE_EXPAND);
    site->Expand(platform::TVE_EXPAND);
    CBaseSplitFrame* other = Open(day);
    CBaseSplitFrame* frame = Open(night);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(frame, nullptr);
    Main().activateWindow();
    QApplication::setActiveWindow(&Main());
    ASSERT_TRUE(testenv::WaitForWindowActive(&Main()));
    QTreeWidget& tree = Tree();
    // Worked out anew at each use, since the label's place can change while windows are opened and
    // activated.
    auto label = [&] { return Tree().LabelRect(Tree().ItemOf(night->GetItemHandle())).center(); };

    // Each way is a name for the failure trace and the steps a user would take. An ASSERT in one
    // of these functions leaves only that function; the checks after open() still run.
    const std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"double click in the tree",
         [&] { QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, label()); }},
        {"Open in the tree's context menu",
         [&] {
             // The timer has to run before the right click, because an open menu may keep the
             // click from returning. It looks for the menu every 20 ms, clicks the entry and stops
             // itself; the wait after the click ends when the timer has stopped.
             QTimer timer;
             QObject::connect(&timer, &QTimer::timeout, [&] {
                 if (ClickInPopup("&Open"))
                     timer.stop();
             });
             timer.start(20);
             QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, label());
             (void)QTest::qWaitFor([&] { return !timer.isActive(); });
         }},
        {"the Window menu",
         [&] {
             QMenuBar* bar = Main().menuBar();
             QAction* window = nullptr;
             for (QAction* a : bar->actions())
                 if (a->text() == "&Window")
                     window = a;
             ASSERT_TRUE(window && window->menu());
             bar->setActiveAction(window);
             ASSERT_TRUE(testenv::WaitFor([&] { return window->menu()->isVisible(); }));
             QAction* entry = nullptr;
             // The entry's text has something in front of the window title, so only its end is
             // compared. The space keeps a title that merely ends in the same letters from
             // matching.
             for (QAction* a : window->menu()->actions())
                 if (a->text().endsWith(" Night"))
                     entry = a;
             ASSERT_NE(entry, nullptr) << "the window list names the minimised window";
             QTest::mouseClick(window->menu(), Qt::LeftButton, {},
                               window->menu()->actionGeometry(entry).center());
         }},
    };
    // Two states of the other window times three ways make six rounds.
    for (bool otherMaximised : {false, true}) {
        for (const auto& [way, open] : ways) {
            SCOPED_TRACE(way + (otherMaximised ? ", the active window maximised" : ""));
            // Both windows go back to normal first, because the round before may have left them
            // maximised. Only then is Night minimised and the other window made active, and
            // maximised if the round asks for it.
            frame->showNormal();
            other->showNormal();
            QApplication::processEvents();
            frame->showMinimized();
            Area().setActiveSubWindow(other);
            if (otherMaximised)
                other->showMaximized();
            // The starting point must really be reached before the way is tried: Night an icon and
            // the other window active. Without the wait, a late window event could restore Night
            // and the check would pass by itself.
            ASSERT_TRUE(testenv::WaitFor([&] {
                return frame->isMinimized() && Area().activeSubWindow() == other;
            })) << frame->isMinimized()
                << " " << (Area().activeSubWindow() == other) << " " << other->isMaximized();
            open();
            EXPECT_TRUE(testenv::WaitFor([&] { return !frame->isMinimized(); })) << "still an icon";
            // Night takes over the state of the window that was active: with the other window
            // maximised it comes back maximised, otherwise at its normal size.
            EXPECT_EQ(frame->isMaximized(), otherMaximised);
            EXPECT_EQ(Area().activeSubWindow(), frame);
            // A popup still open here would take the first click of the next round.
            EXPECT_TRUE(testenv::WaitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
        }
    }
}

// File > Close Project, with the project saved or not, keeps whether the window was maximised: the
// measurement reopens as it was.
TEST_F(MeasurementFrames, CloseProjectKeepsTheMaximisedState)
{
    testenv::TempDir dir;
    const std::string file = (dir / "site.phn").string();
    // In the first round the project from SetUp is still open and is used; later rounds find none
    // and make one. The site pointer is set anew each time because the former collection may have
    // gone with its project.
    auto newProject = [&] {
        if (!app.m_pOpenProject) {
            ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, platform::ID_FILE_NEW, 0), 0);
        }
        ASSERT_NE(app.m_pOpenProject, nullptr);
        site = new CZRViewCollection(Bucket(), "Harbour", 307, 307);
        new CProfileDoc(1, site, "Night", 136, 136);
    };
    // Goes through the menu's action. The answer No is scripted only if the project is modified,
    // which is when the question is to be expected. The windows may go a little later than the
    // command returns, hence the wait.
    auto closeProject = [&] {
        const QList<QAction*> actions = Main().ActionsFor(CMainDoc::ID_FILE_CLOSE_PROJECT);
        ASSERT_FALSE(actions.isEmpty());
        if (app.m_pOpenProject->IsModified())
            prompts.AnswerMessage(platform::IDNO); // "Save changes ...?" No
        actions.front()->trigger();
        ASSERT_TRUE(testenv::WaitFor([&] { return Area().subWindowList().isEmpty(); }));
        ASSERT_EQ(app.m_pOpenProject, nullptr);
    };
    // Returns only when the window reports the wanted state, so that the project is not closed
    // while the change is still under way.
    auto show = [&](CBaseSplitFrame* frame, bool maximised) {
        if (maximised)
            frame->showMaximized();
        else
            frame->showNormal();
        ASSERT_TRUE(testenv::WaitFor([&] { return frame->isMaximized() == maximised; }));
    };
    struct Case {
        bool saved, maximised;
    };
    // The order counts. The two unsaved cases leave no file; the third finds none either, makes a
    // project and uses Save As; the fourth finds that file, opens it and uses plain Save. Both
    // ways of saving are thus tried.
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(std::string(c.saved ? "saved" : "not saved") +
                     (c.maximised ? ", maximised" : ", normal"));
        // The setting starts with the opposite of what the round expects: for a maximised window
        // it is 0 and must be 1 after closing. A close that writes nothing would therefore be
        // noticed.
        app.WriteProfileInt("General", "ShowWindowsMaximized", c.maximised ? 0 : 1, false, true);
        if (!c.saved || !std::filesystem::exists(file)) {
            newProject();
        } else {
            prompts.AnswerFiles(std::vector<std::string>{file});
            ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, platform::ID_FILE_OPEN, 0), 0);
        }
        CBaseSplitFrame* frame = Open(Find("Night"));
        ASSERT_NE(frame, nullptr);
        show(frame, c.maximised);
        if (c.saved && std::filesystem::exists(file)) {
            ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, CMainDoc::ID_FILE_SAVE_PROJECT, 0), 0);
        } else if (c.saved) {
            prompts.AnswerFiles(std::vector<std::string>{file});
            ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, CMainDoc::ID_FILE_SAVE_PROJECT_AS, 0), 0);
        }
        closeProject();
        EXPECT_EQ(app.GetProfileInt("General", "ShowWindowsMaximized", -1, false, true), c.maximised ? 1 : 0);
        // An unsaved project is gone after closing, so there is nothing to reopen and only the
        // setting can be checked.
        if (!c.saved)
            continue;
        prompts.AnswerFiles(std::vector<std::string>{file});
        ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, platform::ID_FILE_OPEN, 0), 0);
        frame = Open(Find("Night"));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->isMaximized(), c.maximised) << "reopened as it was";
        closeProject();
    }
    newProject(); // the fixture ends with a project open
}

TEST_F(MeasurementFrames, NoSaveQuestionRightAfterASaveOrAfterOnlyLookingAndCopying)
{
    testenv::TempDir dir;
    const std::string file = (dir / "site.phn").string();
    auto* night = new CProfileDoc(1, site, "Night", 136, 136);
    AddStatistics(*night->GetInstrumentData());
    AddSpectrum(*night->GetInstrumentData());
    // Triggers the first action found for the command, as a choice in the menu would, and lets
    // pending events run, so that a change they make to the project is seen by the next check.
    auto menu = [&](unsigned id) {
        const QList<QAction*> actions = Main().ActionsFor(id);
        ASSERT_FALSE(actions.isEmpty()) << id;
        actions.front()->trigger();
        QApplication::processEvents();
    };
    auto modified = [&] { return app.m_pOpenProject->IsModified(); };

    CBaseSplitFrame* frame = Open(night);
    ASSERT_NE(frame, nullptr);
    prompts.AnswerFiles(std::vector<std::string>{file});
    // The measurement's window stays open during the save, so that anything it reports to the
    // measurement afterwards would show up as a modified project.
    ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, CMainDoc::ID_FILE_SAVE_PROJECT_AS, 0), 0);
    EXPECT_FALSE(modified()) << "right after Save As, its window still open";
    menu(CMainDoc::ID_FILE_SAVE_PROJECT);
    EXPECT_FALSE(modified()) << "right after Save";
    menu(platform::ID_EDIT_COPY);
    EXPECT_FALSE(modified()) << "after copying the graph";
    frame->close();
    QApplication::processEvents();
    EXPECT_FALSE(modified()) << "after closing a window that was only looked at";
    frame = Open(night);
    ASSERT_NE(frame, nullptr);
    frame->close();
    QApplication::processEvents();
    EXPECT_FALSE(modified()) << "after opening and closing it again";

    menu(CMainDoc::ID_FILE_CLOSE_PROJECT);
    // No answer is scripted for the closing above. The list covers all that was asked since the
    // test began, including the file name for Save As, so the texts are searched and not merely
    // counted.
    for (const auto& asked : prompts.AskedSoFar())
        EXPECT_EQ(asked.text.find("Save changes"), std::string::npos) << asked.text;
}

// Edit > Copy and Cut of a measurement, and Copy from its context menu, with no temporary folder to
// render its data in (a full disk): each ends with one message naming the folder and why, the
// clipboard and the tree stay as they were, and the program goes on; once the disk has room, Copy
// works.
TEST_F(MeasurementFrames, CopyWithoutATemporaryFolderSaysWhyOnceAndTheProgramGoesOn)
{
    auto* night = new CProfileDoc(1, site, "Night", 136, 136);
    AddStatistics(*night->GetInstrumentData());
    int clipboards = 0;
    // Puts the static function back when the test ends. The replacement counts in a local variable
    // by reference and must not outlive it; the counting also keeps the real clipboard out of the
    // test.
    testenv::KeepValue keep(CInstrumentDoc::s_setClipboard);
    CInstrumentDoc::s_setClipboard = [&](std::unique_ptr<CTreeDataObject>) { ++clipboards; };
    Bucket()->Expand(platform::TVE_EXPAND);
    site->Expand(platform::TVE_EXPAND);
    QApplication::processEvents();
    // Copy and Cut act on the tree's selected node only if the command reaches the tree, so the
    // node is selected and the tree is given the focus before the menu is used.
    night->Select(platform::TVGN_CARET);
    Main().activateWindow();
    Tree().setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    // No focused widget at all is accepted as well. The message after it is evaluated only when
    // the condition is false, and then there is a focused widget, so the class name can be read.
    ASSERT_TRUE(!QApplication::focusWidget() || QApplication::focusWidget() == &Tree() ||
                Tree().isAncestorOf(QApplication::focusWidget()))
        << QApplication::focusWidget()->metaObject()->className();
    // The Edit menu as the user opens it: its entries are brought up to date, then one is chosen.
    auto menu = [&](unsigned id) {
        QMenu* edit = Main().GetMenuPopup("Edit");
        ASSERT_NE(edit, nullptr);
        // The menu is never put on screen, so its signals are sent by hand. Without aboutToShow
        // the entry would be tested in whatever enabled state it had before the selection was
        // made.
        emit edit->aboutToShow();
        const QList<QAction*> actions = Main().ActionsFor(id);
        ASSERT_FALSE(actions.isEmpty()) << id;
        QAction* entry = nullptr;
        // A command can have several actions; the one that is in the Edit menu is taken, since it
        // is the one brought up to date above.
        for (QAction* a : actions)
            if (edit->actions().contains(a))
                entry = a;
        ASSERT_NE(entry, nullptr) << id;
        ASSERT_TRUE(entry->isEnabled()) << id;
        entry->trigger();
        emit edit->aboutToHide();
        QApplication::processEvents();
    };
    // The tree's m_trackPopup stands in for showing the menu: it gets the finished menu and
    // returns the entry chosen, or null for none. It is reset afterwards so that later menus are
    // shown in the normal way.
    auto contextCopy = [&] {
        Tree().m_trackPopup = [](QMenu& popup, const QPoint&) -> QAction* {
            for (QAction* a : popup.actions())
                if (a->text() == "&Copy")
                    return a;
            return nullptr;
        };
        Tree().ShowContextMenu(QPoint(), true);
        Tree().m_trackPopup = nullptr;
        QApplication::processEvents();
    };
    const struct {
        const char* what;
        std::function<void()> run;
    } routes[] = {
        {"Edit > Copy", [&] { menu(platform::ID_EDIT_COPY); }},
        {"Edit > Cut", [&] { menu(platform::ID_EDIT_CUT); }},
        {"Copy in the context menu", contextCopy},
    };
    // From here each attempt to make the process's temporary folder fails with ENOSPC, whose
    // system text "No space left on device" is looked for in the message. The call with 0 below
    // ends this.
    platform::FailProcessTempFolderForTests(ENOSPC);
    for (const auto& route : routes) {
        SCOPED_TRACE(route.what);
        // The list of questions grows over the whole test, so each route is measured against its
        // length just before: exactly one more, neither silent nor told twice.
        const std::size_t before = prompts.AskedSoFar().size();
        route.run();
        const auto asked = prompts.AskedSoFar();
        ASSERT_EQ(asked.size(), before + 1) << "one message";
        EXPECT_NE(asked.back().text.find("No temporary folder can be made in"), std::string::npos)
            << asked.back().text;
        EXPECT_NE(asked.back().text.find("No space left on device"), std::string::npos) << asked.back().text;
        EXPECT_EQ(clipboards, 0);
        EXPECT_EQ(Find("Night"), night) << "nothing was cut";
        // Each route starts from the same selection, whatever the one before did to it.
        night->Select(platform::TVGN_CARET);
    }
    platform::FailProcessTempFolderForTests(0);
    // The counter must go from 0 to 1 with no new message, which shows that the failure was not
    // remembered once the folder can be made.
    const std::size_t before = prompts.AskedSoFar().size();
    menu(platform::ID_EDIT_COPY);
    EXPECT_EQ(clipboards, 1);
    EXPECT_EQ(prompts.AskedSoFar().size(), before);
    EXPECT_TRUE(Main().isVisible());
}

// Edit > Copy and Cut of a measurement while the file system of the temporary folder fills as its
// data are written: each refuses with one message, the clipboard is never set, Cut deletes nothing
// and no rendered file is left. The file system is a small one of a child's own mount namespace.
TEST_F(MeasurementFrames, CopyOntoAFullTemporaryFolderRefusesOnceAndSetsNoClipboard)
{
    auto* night = new CProfileDoc(1, site, "Night", 136, 136);
    AddStatistics(*night->GetInstrumentData());
    int clipboards = 0;
    testenv::KeepValue keep(CInstrumentDoc::s_setClipboard);
    CInstrumentDoc::s_setClipboard = [&](std::unique_ptr<CTreeDataObject>) { ++clipboards; };
    Bucket()->Expand(platform::TVE_EXPAND);
    site->Expand(platform::TVE_EXPAND);
    QApplication::processEvents();
    Main().activateWindow();
    // Answers false where the test above would use ASSERT. It is called in a child process, whose
    // test failures would not reach the parent; there the result becomes an exit code.
    auto menu = [&](unsigned id) {
        night->Select(platform::TVGN_CARET);
        Tree().setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QMenu* edit = Main().GetMenuPopup("Edit");
        if (!edit)
            return false;
        emit edit->aboutToShow();
        QAction* entry = nullptr;
        for (QAction* a : Main().ActionsFor(id))
            if (edit->actions().contains(a))
                entry = a;
        if (!entry || !entry->isEnabled())
            return false;
        entry->trigger();
        emit edit->aboutToHide();
        QApplication::processEvents();
        return true;
    };
    testenv::TempDir temp;
    const std::filesystem::path disk = temp / "disk";
    std::filesystem::create_directory(disk);
    // The function runs in a child, so the environment, the counter and the tree it changes are
    // the child's copies. Only the exit status comes back: 0 for success, 77 for no mount, 1 to 6
    // for the check that failed.
    const auto run = testenv::RunWithPrivateMounts({temp.path()}, [&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0)
            ::_exit(77);
        ::setenv("TMPDIR", disk.c_str(), 1);
        // The folder already chosen is forgotten after TMPDIR is set, so that the next call makes
        // a new one on the small disk.
        platform::ForgetProcessTempFolderForTests();
        // Made while there is still room. If the disk were filled first, making the folder itself
        // would fail, which is the case of the test before and gives a different message.
        const std::filesystem::path own = platform::ProcessTempFolder();
        // Full: the render's file is made, its bytes find no room.
        const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Blocks of 16 KiB fill the 256 KiB quickly, in at most 16 whole writes. The second loop
        // adds single bytes until not even one fits, so that no remainder is left for the rendered
        // data.
        const std::string block(16 * 1024, 'x');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
        }
        // Copy comes before Cut, because a Cut that wrongly went through would remove the
        // measurement that Copy needs.
        for (unsigned id : {platform::ID_EDIT_COPY, platform::ID_EDIT_CUT}) {
            const std::size_t before = prompts.AskedSoFar().size();
            if (!menu(id))
                ::_exit(1);
            const auto asked = prompts.AskedSoFar();
            if (asked.size() != before + 1) {
                std::fprintf(stderr, "%zu messages\n", asked.size() - before);
                ::_exit(2);
            }
            if (asked.back().text.find("\"Night\" could not be copied") == std::string::npos ||
                asked.back().text.find("the disk is full") == std::string::npos) {
                std::fprintf(stderr, "said: %s\n", asked.back().text.c_str());
                ::_exit(3);
            }
            if (clipboards != 0)
                ::_exit(4);
            if (Find("Night") != night)
                ::_exit(5);
            // Only names that begin with "render-" count as left-over data; rfind with position 0
            // tests the beginning of the name alone.
            for (const auto& entry : std::filesystem::directory_iterator(own))
                if (entry.path().filename().string().rfind("render-", 0) == 0)
                    ::_exit(6);
        }
        return 0;
    });
    // Two reasons to skip: the private mounts could not be had at all, or the child had them but
    // could not mount the small disk. Neither says anything about copying, so neither is a
    // failure.
    if (!run.skipped.empty())
        GTEST_SKIP() << "a small file system of its own is needed, and here " << run.skipped;
    if (run.status == 77)
        GTEST_SKIP() << "note: no small file system can be mounted here; a full temporary folder is "
                        "not tried";
    EXPECT_EQ(run.status, 0)
        << "1: no enabled menu entry, 2: not one message, 3: another message, 4: the clipboard was set, "
           "5: the measurement was cut, 6: the rendered file was left";
}

TEST_F(MeasurementFrames, TheSampleProjectShowsACurveASpectrumAndADistribution)
{
#ifndef PHONARA_SAMPLE_PROJECT
    GTEST_SKIP() << "the sample-project tool was not built";
#else
    testenv::TempDir dir;
    const std::string file = (dir / "sample.phn").string();
    // The second argument is the number of logged samples, which the profile's model must show
    // again below. The path is in single quotes for the shell that std::system() starts.
    ASSERT_EQ(std::system((std::string(PHONARA_SAMPLE_PROJECT) + " '" + file + "' 3000").c_str()), 0);
    prompts.AnswerFiles(std::vector<std::string>{file});
    ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, platform::ID_FILE_OPEN, 0), 0);
    CTreeItem* profile = Find("Night profile");
    ASSERT_NE(profile, nullptr);
    CBaseSplitFrame* frame = Open(profile);
    ASSERT_TRUE(Is<CProfileSplitFrame>(frame));
    frame->showMaximized();
    QApplication::processEvents();
    auto* history = dynamic_cast<CHistoryView*>(frame->m_pSplitter->GetPane(0, 0));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->GetModel().GetSampleCount(), 3000) << "the profile draws every logged sample";
    ASSERT_NE(frame->m_pInner, nullptr);
    auto* spectrum = dynamic_cast<CSpectrumView*>(frame->m_pInner->GetPane(0, 0));
    auto* statistics = dynamic_cast<CStatisticsView*>(frame->m_pInner->GetPane(0, 1));
    ASSERT_NE(spectrum, nullptr);
    ASSERT_NE(statistics, nullptr);
    EXPECT_TRUE(spectrum->GetSpectrumModel().HasData());
    EXPECT_EQ(spectrum->GetSpectrumModel().GetAxis().bandCount, 31) << "the whole third-octave spectrum";
    EXPECT_TRUE(statistics->GetStatModel().HasData());
    // The header names the measurement's start, end and elapsed time.
    CMeasurementInfo* header = dynamic_cast<CInstrumentDoc*>(profile)->GetMeasurementInfo();
    ASSERT_NE(header, nullptr);
    CZRTime start, end;
    CZRTimeSpan elapsed;
    ASSERT_TRUE(header->GetTime(fnStartTime, start));
    ASSERT_TRUE(header->GetTime(fnEndTime, end));
    ASSERT_TRUE(header->GetTimeSpan(fnElapsedTime, elapsed));
    // The sample measurement lasts 300 s with its 3000 samples, ten a second. The next line then
    // ties the three times together: the end minus the start must be the same span.
    EXPECT_EQ(elapsed.GetTotalSeconds(), 300);
    EXPECT_TRUE(end - start == elapsed);
    Shot(Main(), "sample-project");
    frame->close();
#endif
}

// The window system shows what was painted into the main window, not what a pane would draw now:
// the profile pane of a window opened from the tree for the first time is on screen whole, as a
// fresh drawing of it shows it.
TEST_F(MeasurementFrames, AWindowOpenedForTheFirstTimeIsPaintedWhole)
{
#ifndef PHONARA_SAMPLE_PROJECT
    GTEST_SKIP() << "the sample-project tool was not built";
#else
    testenv::TempDir dir;
    const std::string file = (dir / "sample.phn").string();
    ASSERT_EQ(std::system((std::string(PHONARA_SAMPLE_PROJECT) + " '" + file + "' 200").c_str()), 0);
    prompts.AnswerFiles(std::vector<std::string>{file});
    ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, platform::ID_FILE_OPEN, 0), 0);
    Main().resize(960, 768);
    // The picture below is read from the window system, so the main window has to be exposed
    // before there is anything to read.
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Main()));
    CTreeItem* profile = Find("Night profile");
    ASSERT_NE(profile, nullptr);
    CBaseSplitFrame* frame = Open(profile);
    ASSERT_TRUE(Is<CProfileSplitFrame>(frame));
    auto* history = dynamic_cast<CHistoryView*>(frame->m_pSplitter->GetPane(0, 0));
    ASSERT_NE(history, nullptr);
    QApplication::processEvents();

    // Both pictures are brought to the same format so that their pixels can be compared as plain
    // numbers. This one is what the screen holds, while history->grab() below has the pane draw
    // itself again.
    const QImage shown =
        Main().screen()->grabWindow(Main().winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = history->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = history->mapTo(&Main(), QPoint(0, 0));
    // The copy always has the size of the rectangle asked for, so this compares the pane's size
    // with its drawing. On a screen with a pixel ratio of 2 a pane 400 wide is drawn 800 wide, and
    // comparing pixel by pixel would mean nothing.
    ASSERT_EQ(shown.copy(QRect(at, history->size())).size(), drawn.size());
    // Column by column from the right: the first one that differs tells how much is unpainted.
    int unpainted = 0;
    // Counting ends at the first column that matches. In a pane 400 wide whose last three columns
    // differ, x = 399, 398 and 397 are counted, 396 matches and the result is 3.
    for (int x = drawn.width() - 1; x >= 0; --x) {
        bool same = true;
        for (int y = 0; y < drawn.height() && same; ++y)
            same = shown.pixel(at.x() + x, at.y() + y) == drawn.pixel(x, y);
        if (same)
            break;
        ++unpainted;
    }
    EXPECT_EQ(unpainted, 0) << "the right " << unpainted << " of " << drawn.width()
                            << " pixels of the profile pane are not painted";
    frame->close();
#endif
}

TEST_F(MeasurementFrames, PlacementsThatCannotBeUsedAndSaveWindowsPlacementZeroGiveDefaults)
{
    auto* m = new CProfileDoc(1, site, "M", 136, 136);
    struct Case {
        const char* what;
        std::array<std::int32_t, 4> rect;
    };
    // The numbers are left, top, right and bottom. The first has left = right = 100 and so no
    // width; in the second right and bottom lie before left and top; the third is a good 600 x 400
    // but far outside the area; the last is 2000000 wide.
    const Case cases[] = {
        {"empty", {100, 100, 100, 300}},
        {"upside down", {300, 300, 100, 100}},
        {"off the area", {50000, 50000, 50600, 50400}},
        {"huge", {0, 0, 2000000, 2000000}},
    };
    QRect defaultRect;
    {
        CBaseSplitFrame* frame = Open(m);
        ASSERT_NE(frame, nullptr);
        defaultRect = frame->geometry();
        frame->CloseWithoutDocument();
        QApplication::processEvents();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFramePosition& position = m->GetFramePosition();
        // Flag and slot 2 get the same values as in the good placement at the end of the test, so
        // only the rectangle makes these placements unusable.
        position.m_nFlag = 0;
        position.m_placement[2] = 1;
        for (int i = 0; i < 4; ++i)
            position.m_placement[7 + i] = c.rect[i];
        CBaseSplitFrame* frame = Open(m);
        ASSERT_NE(frame, nullptr);
        // The exact place is left open; what counts is that a part of the window is within the
        // area and that the huge size is not taken over.
        EXPECT_TRUE(frame->geometry().intersects(Area().viewport()->rect()));
        EXPECT_LT(frame->width(), 20000);
        frame->CloseWithoutDocument();
        QApplication::processEvents();
    }
    // With "SaveWindowsPlacement" 0 a good placement is not applied either.
    app.WriteProfileInt("General", "SaveWindowsPlacement", 0, false, true);
    CFramePosition& position = m->GetFramePosition();
    position.m_nFlag = 0;
    // A rectangle that could be used: 7, 9, 307, 209 means a window at 7, 9 of 300 x 200, the very
    // geometry that must not appear while the setting is 0.
    position.m_placement = {44, 0, 1, -1, -1, -1, -1, 7, 9, 307, 209};
    CBaseSplitFrame* frame = Open(m);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->geometry(), QRect(7, 9, 300, 200));
    frame->close();
    EXPECT_EQ(m->GetFramePosition().m_placement[7], 7) << "nothing is stored either";
}

TEST_F(MeasurementFrames, ContextMenusOfMeasurementsAndTheRatingTargetMenu)
{
    auto* header = new CMeasurementInfo;
    site->SetMeasurementInfo(header);
    auto* profile = new CProfileDoc(1, site, "Night", 136, 136);
    profile->SetMeasurementInfo(header);
    auto* total = new CTotalDoc(3, site, "Totals");
    QStringList shown;
    // Records the texts of the menu in place of showing it, with "-" for a separator, and returns
    // null so that nothing is chosen. The list is cleared each time and so always holds the last
    // menu; the picture is named by its length, tree-menu-7.png for seven entries.
    Tree().m_trackPopup = [&](QMenu& menu, const QPoint&) -> QAction* {
        shown.clear();
        for (QAction* a : menu.actions())
            shown << (a->isSeparator() ? "-" : a->text());
        if (const char* shots = std::getenv("PHONARA_SHOTS")) {
            menu.adjustSize();
            menu.grab().save(QString("%1/tree-menu-%2.png").arg(shots).arg(shown.size()));
        }
        return nullptr;
    };
    Bucket()->Expand(platform::TVE_EXPAND);
    site->Expand(platform::TVE_EXPAND);
    QApplication::processEvents();
    total->Select(platform::TVGN_CARET);
    Tree().ShowContextMenu(QPoint(), true);
    EXPECT_EQ(shown, (QStringList{"&Open", "-", "Cu&t", "&Copy", "-", "&Rename", "&Delete"}));
    // Until now only the collection and the profile had the header, and the total's menu ended
    // with Delete. With a header in its data, the menu ends with a separator and Properties.
    total->GetInstrumentData()->SetMeasurementInfo(header);
    Tree().ShowContextMenu(QPoint(), true);
    EXPECT_EQ(shown.mid(shown.size() - 2), (QStringList{"-", "&Properties"}));
    profile->Select(platform::TVGN_CARET);
    Tree().ShowContextMenu(QPoint(), true);
    EXPECT_FALSE(shown.contains("Insert into"));

    // A view's mode-1 menu over three compatible measurements (parameter 84 held).
    for (CInstrumentDoc* doc : std::initializer_list<CInstrumentDoc*>{profile, total}) {
        doc->GetInstrumentData()->AddTotalNumber(CParamDef(85), std::make_unique<CNumber>(0.0));
        doc->GetInstrumentData()->AddTotalNumber(CParamDef(84), std::make_unique<CNumber>(1.0));
    }
    auto* third = new CProfileDoc(1, site, "Morning", 136, 136);
    third->GetInstrumentData()->AddTotalNumber(CParamDef(85), std::make_unique<CNumber>(0.0));
    // The list a view would bring: one command of its own and the anchor for the targets.
    // BuildRatingTargetMenu works on this list and returns how many targets there are.
    std::vector<CMenuItemEntry> entries = {{"&Zoom", 1}, {"", ID_RATING_TARGET_ANCHOR}};
    ASSERT_EQ(profile->BuildRatingTargetMenu(entries, nullptr, true, 2), 3);
    QMenu menu;
    QMenu* targets = menu.addMenu(QString::fromStdString(LoadResourceString(ID_RATING_TARGET_FIRST)));
    // Only commands in the target range go into the submenu, so the view's own "&Zoom" is left out
    // and the count must again be 3.
    for (const CMenuItemEntry& e : entries)
        if (e.command >= ID_RATING_TARGET_FIRST && e.command <= ID_RATING_TARGET_LAST)
            targets->addAction(QString::fromStdString(e.text));
    EXPECT_EQ(targets->actions().size(), 3);
    if (const char* shots = std::getenv("PHONARA_SHOTS")) {
        targets->adjustSize();
        targets->grab().save(QString("%1/rating-target-menu.png").arg(shots));
    }
}

// Opening a measurement from the tree and copying it show the wait cursor while they work, and the
// cursor is back afterwards.
TEST_F(MeasurementFrames, OpenAndCopyWorkUnderTheWaitCursor)
{
    auto* night = new CProfileDoc(1, site, "Night", 136, 136);
    AddStatistics(*night->GetInstrumentData());
    // Answers the shape of the override cursor, or LastCursor when there is none; that value also
    // serves as the start value below, so a hook that never ran cannot pass for the wait cursor.
    auto cursorNow = [] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::LastCursor; // LastCursor: no override
    };
    Bucket()->Expand(platform::TVE_EXPAND);
    site->Expand(platform::TVE_EXPAND);
    QApplication::processEvents();

    Qt::CursorShape whileOpening = Qt::LastCursor;
    {
        // The hook is wrapped and not replaced: it notes the cursor and then calls the original,
        // so the window really opens. The old value comes back at the end of the block, before the
        // wrapper's local copy could be missed.
        testenv::KeepValue keep(CTreeItem::s_showFrame);
        auto show = CTreeItem::s_showFrame;
        CTreeItem::s_showFrame = [&](CTreeItem& node) {
            whileOpening = cursorNow();
            return show(node);
        };
        const QRect label = Tree().LabelRect(Tree().ItemOf(night->GetItemHandle()));
        QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {}, label.center());
        QApplication::processEvents();
    }
    EXPECT_EQ(whileOpening, Qt::WaitCursor);
    EXPECT_FALSE(night->GetViews().empty()) << "the double click opened nothing";
    EXPECT_EQ(cursorNow(), Qt::LastCursor);

    Qt::CursorShape whileCopying = Qt::LastCursor;
    {
        testenv::KeepValue keep(CInstrumentDoc::s_setClipboard);
        // The cursor has to be read from inside the work, since it is back to normal by the time
        // the menu action returns. The moment the data reach the clipboard is still within the
        // copying.
        CInstrumentDoc::s_setClipboard = [&](std::unique_ptr<CTreeDataObject>) {
            whileCopying = cursorNow();
        };
        night->Select(platform::TVGN_CARET);
        Main().activateWindow();
        Tree().setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // Edit > Copy as the user opens the menu and chooses it.
        QMenu* edit = Main().GetMenuPopup("Edit");
        ASSERT_NE(edit, nullptr);
        emit edit->aboutToShow();
        QAction* copy = nullptr;
        for (QAction* a : Main().ActionsFor(platform::ID_EDIT_COPY))
            if (edit->actions().contains(a))
                copy = a;
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(copy->isEnabled());
        copy->trigger();
        emit edit->aboutToHide();
        QApplication::processEvents();
    }
    EXPECT_EQ(whileCopying, Qt::WaitCursor);
    EXPECT_EQ(cursorNow(), Qt::LastCursor);
}

// The sheet of a measurement and of its collection: a properties title and the node's own icon.
TEST_F(MeasurementFrames, MeasurementSheetsShowThePropertiesTitleAndTheNodesIcon)
{
    auto* header = new CMeasurementInfo;
    header->InstrumentCode = 2;
    site->SetMeasurementInfo(header);
    auto* total = new CTotalDoc(3, site, "Record 1");
    total->SetMeasurementInfo(header);
    const std::pair<CTreeItem*, unsigned> nodes[] = {{total, CInstrumentDoc::ID_PROPERTIES},
                                                     {site, CZRViewCollection::ID_PROPERTIES}};
    for (const auto& [node, command] : nodes) {
        SCOPED_TRACE(node->GetName());
        QString caption;
        bool nodeIcon = false;
        // Queued before the command is sent, because the sheet is modal and OnCmdMsg does not
        // return until it is closed. The function then runs in the sheet's own event loop, reads
        // what is needed and presses Cancel.
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<platform::PropertySheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            caption = sheet->windowTitle();
            const QImage bitmap = platform::LoadBitmapResource(node->GetImageId());
            // The icon is asked for at the bitmap's own size so that it is not scaled, and both
            // images get the same format, as images of different formats would not compare as
            // equal pixels.
            const QImage shown = sheet->windowIcon().pixmap(bitmap.size()).toImage();
            nodeIcon = !bitmap.isNull() && shown.convertToFormat(QImage::Format_ARGB32) ==
                                               bitmap.convertToFormat(QImage::Format_ARGB32);
            sheet->Button(platform::IDCANCEL)->click();
        });
        node->OnCmdMsg(command, platform::CN_COMMAND, nullptr);
        EXPECT_EQ(caption, "Properties for Measurement");
        EXPECT_TRUE(nodeIcon) << "the sheet does not show the node's icon";
    }
}

TEST_F(MeasurementFrames, PropertiesShowTheMeasurementSheetAndOkMarksTheProjectModified)
{
    auto* header = new CMeasurementInfo;
    header->InstrumentCode = 6;
    header->ApplicationCode = 1;
    header->SetText(2, "Quay");
    site->SetMeasurementInfo(header);
    auto* profile = new CProfileDoc(1, site, "Night", 136, 136);
    profile->SetMeasurementInfo(header);
    // Four ways to end the sheet: 0 is OK, 1 Cancel, 2 the Escape key and 3 closing the window.
    // Only the first may change anything.
    for (int how = 0; how < 4; ++how) {
        SCOPED_TRACE(how);
        // Cleared in each round, because OK in round 0 sets it and the later rounds must show that
        // they leave it alone.
        profile->SetModifiedFlag(false);
        QStringList pages;
        QString caption;
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<platform::PropertySheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            caption = sheet->windowTitle();
            for (int i = 0; i < sheet->GetPageCount(); ++i)
                pages << sheet->GetPage(i)->GetCaption();
            // The location's edit (control 1015) on the general information page.
            auto* location = qobject_cast<QPlainTextEdit*>(sheet->GetPage(0)->GetDlgItem(1015));
            // Without the edit the sheet still has to be ended, or the command that opened it
            // would never return and the test would hang.
            if (!location) {
                ADD_FAILURE() << "no location edit";
                sheet->PressCancel();
                return;
            }
            location->setPlainText("Pier " + QString::number(how));
            if (how == 0) {
                if (const char* shots = std::getenv("PHONARA_SHOTS"))
                    sheet->grab().save(QString("%1/measurement-sheet.png").arg(shots));
                sheet->Button(platform::IDOK)->click();
            } else if (how == 1) {
                sheet->Button(platform::IDCANCEL)->click();
            } else if (how == 2) {
                // The key goes to the edit and not to the sheet, as it would for a user typing
                // there, so it also proves that the edit does not keep Escape to itself.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(location, &esc);
            } else {
                sheet->close();
            }
        });
        profile->OnCmdMsg(CInstrumentDoc::ID_PROPERTIES, platform::CN_COMMAND, nullptr);
        EXPECT_EQ(caption, "Properties for Measurement");
        EXPECT_EQ(pages,
                  (QStringList{"General information", "Measurement info", "Occ. Health", "Instrument info"}));
        // Round 0 replaces "Quay" with "Pier 0". The later rounds type "Pier 1" to "Pier 3" and
        // drop them, so the header keeps the text from round 0 throughout.
        EXPECT_EQ(header->GetText(2), "Pier 0");
        // Named with its class, the call reads the document's own flag and not a version that a
        // derived class may put in its place.
        EXPECT_EQ(profile->platform::Document::IsModified(), how == 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}
