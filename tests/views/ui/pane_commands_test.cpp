// Commands given with a measurement pane in the program: printing the pane's measurement (menu,
// keys, toolbar, preview) on the application's printer, and the selection dialog from the pane's
// menus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/main_app.h"
#include "app/ui/boxed_list.h"
#include "app/ui/main_frame.h"
#include "app/ui/print_selection.h"
#include "app/ui/splash_wnd.h"
#include "graph/graph_history.h"
#include "graph/ui/selection_dialog.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "platform/qt/print_loop.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "platform/qt/mdi_child_wnd.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"
#include "tests/views/views_test_helpers.h"
#include "views/ui/history_view.h"
#include "views/ui/profile_text_view.h"
#include "views/ui/zr_gx_grid_wnd.h"

namespace {

using namespace viewstest;

// Runs the steps in order while modal dialogs and menus are up: each step looks at what is shown
// and answers true once it has done its part.
struct Script {
    // Steps run from the front. One that answers false stays there and is asked again at the next
    // tick, and one that answers true is removed. A step may therefore run many times and must
    // change nothing until what it waits for is on screen.
    std::deque<std::function<bool()>> steps;
    // Declared after steps, so it is destroyed first and no tick can reach a list that is already
    // gone.
    QTimer timer;
    void Start()
    {
        // The slot holds this, so a started Script has to stay where it is. QTimer cannot be
        // copied, which keeps the struct from being copied too.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The check for an empty list covers a test that clears the steps while the timer is
            // still running.
            if (!steps.empty() && steps.front()())
                steps.pop_front();
            if (steps.empty())
                timer.stop();
        });
        // Every 20 ms, also inside the nested event loop of a modal dialog or menu. That is why
        // Start() comes before the command that opens one: the command may not return until a step
        // has answered it.
        timer.start(20);
    }
};

// Clicks the item of the command in the menu that is open.
bool ChooseInMenu(unsigned id)
{
    // Answers false while no visible QMenu is the active popup, so that a Script step simply waits
    // for the menu.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible())
        return false;
    for (QAction* a : menu->actions())
        if (a->data().toUInt() == id) {
            // The click goes to the middle of the item's rectangle, in the menu's own coordinates,
            // so the item is chosen by the mouse and not by calling trigger().
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return true;
        }
    // An item that is absent is a failure, but the answer is still true and the menu is closed.
    // With false the script would ask the same menu again at every tick and the test would hang in
    // it.
    ADD_FAILURE() << "no item " << id << " in the menu";
    menu->close();
    return true;
}

// Each test gets its own application with one measurement of 600 points, opened, and profile
// pointing at its graph pane. The order of the members matters: the prompts are in place before
// app is constructed and outlive it.
struct PaneCommands : ::testing::Test {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    // Read when the fixture is constructed, before InitInstance or a test can change the current
    // folder, which belongs to the whole process.
    std::filesystem::path startFolder = std::filesystem::current_path();
    testenv::TempDir dir;
    CProfileDoc* night = nullptr;
    CHistoryView* profile = nullptr;

    void SetUp() override
    {
        // Has to come before InitInstance. As in the MFC call of this name, a null entry stands
        // for the whole section, so settings kept from an earlier run do not shape this start.
        for (const char* section : {"General", "Graphs", "Doc1"})
            app.WriteProfileString(section, nullptr, nullptr, false, true);
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        if (CSplashWnd* splash = CSplashWnd::Current())
            delete splash;
        Main().resize(1100, 760);
        CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
        // The collection and the document are created with new and hang under the parent passed to
        // them; the fixture never deletes them.
        auto* site = new CZRViewCollection(bucket, "Harbour", 307, 307);
        night = new CProfileDoc(1, site, "Night", 136, 136);
        CInstrumentData& data = *night->GetInstrumentData();
        // 600 points, numbered 0 to 599. The test that selects everything expects exactly these
        // two ends.
        AddRegularTime(data, kStart2024, 1.0, 600);
        std::vector<double> levels(600);
        // A slow sine between 47 and 63, rounded to one decimal. For i = 0 it gives 55.0; for i =
        // 60 it is 55 + 8 * sin(1) = 61.73, stored as 61.7.
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = std::round((55.0 + 8.0 * std::sin(i / 60.0)) * 10.0) / 10.0;
        AddSeries(data, Level(18), levels);
        ASSERT_TRUE(night->Open());
        QApplication::processEvents();
        // The typeid comparison accepts a plain CHistoryView only; the cast alone would also take
        // a view of a derived class. If several fit, the last one is kept.
        for (platform::DocumentView* v : night->GetViews())
            if (auto* view = dynamic_cast<CHistoryView*>(v); view && typeid(*view) == typeid(CHistoryView))
                profile = view;
        ASSERT_NE(profile, nullptr);
        Main().activateWindow();
        // Qt gives keyboard focus only within the active window, so without this hasFocus() on a
        // pane would stay false.
        QApplication::setActiveWindow(&Main());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Queued before close(), because the questions are asked while the window is closing and
        // the answers must be waiting by then.
        for (int i = 0; i < 3; ++i)
            prompts.AnswerMessage(platform::IDNO); // nothing is saved at the end
        Main().close();
        app.ExitInstance();
        // Done before the members are destroyed, so the process is back in its starting folder
        // when dir goes.
        std::filesystem::current_path(startFolder);
    }
    CMainFrame& Main() { return *app.GetMainFrame(); }
    // Makes the profile pane the focus widget, which decides what the print commands act on. The
    // ASSERT leaves only this function; the calling test carries on after a failure.
    void FocusThePane()
    {
        Main().activateWindow();
        QApplication::setActiveWindow(&Main());
        profile->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(profile->hasFocus());
    }
};

// The selection dialog's items with their checks; its OK is then clicked.
bool ReadAndConfirmPrintSelection(std::vector<std::string>& items, std::string& button)
{
    // False until the selection dialog is the active modal window and visible, so it can be used
    // directly as a Script step.
    auto* dlg = dynamic_cast<CPrintSelection*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible())
        return false;
    // Texts are appended, so the caller passes an empty vector. Any check state other than 0 is
    // written as [x].
    if (auto* list = dynamic_cast<CBoxedList*>(dlg->GetDlgItem(1646)))
        for (int i = 0; i < list->count(); ++i) {
            int state = 0;
            list->GetCheck(i, state);
            items.push_back(list->item(i)->text().toStdString() + (state ? " [x]" : " [ ]"));
        }
    auto* ok = dynamic_cast<QPushButton*>(dlg->GetDlgItem(1));
    // The button's label is read before the click, since the click ends the dialog. The label
    // tells which command opened it: "Print" or "Print Preview".
    button = ok ? ok->text().toStdString() : "";
    if (ok)
        ok->click();
    return true;
}

} // namespace

TEST_F(PaneCommands, PrintFromMenuKeysAndToolbarPrintsTheFocusedPanesMeasurementToTheChosenFile)
{
    // A PDF file chosen as the printer (in Page Setup, where no print system is to be had).
    const QString pdf = QString::fromStdString((dir / "printed.pdf").string());
    QPrinter chosen;
    chosen.setOutputFormat(QPrinter::PdfFormat);
    chosen.setOutputFileName(pdf);
    platform::SetApplicationPrinter(chosen);
    // Confirms that the application's printer took over the file name; otherwise the later checks
    // would look for a file nobody was asked to write.
    ASSERT_EQ(platform::ApplicationPrinter().outputFileName().toStdString(), pdf.toStdString());

    const std::vector<std::string> expected = {"Night Profile [x]", "Night Text [ ]"};
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"menu", [&] { Main().ActionsFor(platform::ID_FILE_PRINT).front()->trigger(); }},
        {"Ctrl+P", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier); }},
        {"toolbar",
         [&] {
             // A command can have several actions. widgetForAction answers null for those that are
             // not on the toolbar, so the first one with a widget is the button to click.
             for (QAction* a : Main().ActionsFor(platform::ID_FILE_PRINT))
                 if (QWidget* button = Main().GetToolBar()->widgetForAction(a)) {
                     QTest::mouseClick(button, Qt::LeftButton);
                     return;
                 }
             ADD_FAILURE() << "no Print button on the toolbar";
         }},
    };
    for (const auto& [name, give] : ways) {
        SCOPED_TRACE(name);
        // The file left by the previous way is removed, so that its existence below proves that
        // this way printed.
        std::filesystem::remove(dir / "printed.pdf");
        FocusThePane();
        std::vector<std::string> items;
        std::string button;
        Script script;
        // The lambda writes to items and button, which are declared before script and so outlive
        // its timer.
        script.steps = {[&] { return ReadAndConfirmPrintSelection(items, button); }};
        script.Start();
        give();
        QApplication::processEvents();
        EXPECT_EQ(button, "Print");
        EXPECT_EQ(items, expected) << "the profile pane's measurement, its profile chosen";
        EXPECT_TRUE(std::filesystem::exists(dir / "printed.pdf")) << "nothing was printed";
        // file_size throws when the file is missing, so the size is only looked at once the file
        // is known to exist. More than 1000 bytes is asked for, so that a file that was merely
        // created does not pass.
        if (std::filesystem::exists(dir / "printed.pdf")) {
            EXPECT_GT(std::filesystem::file_size(dir / "printed.pdf"), 1000u);
        }
        script.steps.clear();
    }
}

TEST_F(PaneCommands, PrintPreviewFromAPaneShowsItsMeasurementAndPrintsFromThePreview)
{
    const QString pdf = QString::fromStdString((dir / "previewed.pdf").string());
    QPrinter chosen;
    chosen.setOutputFormat(QPrinter::PdfFormat);
    chosen.setOutputFileName(pdf);
    platform::SetApplicationPrinter(chosen);
    FocusThePane();
    // items and first come from the dialog before the preview, again and second from the one
    // opened by the preview's own Print.
    std::vector<std::string> items, again;
    std::string first, second;
    bool previewed = false;
    Script script;
    // The order is the order on screen: the selection dialog, the preview, the selection dialog
    // again. The first and third steps wait for the same dialog class and are told apart only by
    // their place in the list.
    script.steps = {
        [&] { return ReadAndConfirmPrintSelection(items, first); },
        [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != platform::kPrintPreviewName || !modal->isVisible())
                return false;
            previewed = true;
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->property("commandId").toUInt() == 0xE304) // the preview's Print
                    b->click();
            return true;
        },
        [&] { return ReadAndConfirmPrintSelection(again, second); },
    };
    script.Start();
    // Both dialogs and the preview are answered by the script's timer, which has to be running
    // before this call.
    Main().ActionsFor(platform::ID_FILE_PRINT_PREVIEW).front()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(first, "Print Preview");
    EXPECT_EQ(items, (std::vector<std::string>{"Night Profile [x]", "Night Text [ ]"}));
    EXPECT_TRUE(previewed);
    EXPECT_EQ(second, "Print");
    EXPECT_EQ(again, items) << "the preview's Print asks again with the same choice";
    EXPECT_TRUE(std::filesystem::exists(dir / "previewed.pdf"));
    script.steps.clear();
}

TEST_F(PaneCommands, SelectionAndAdjustSelectionOpenTheSelectionDialog)
{
    CGraphHistory* graph = profile->GetGraph();
    ASSERT_NE(graph, nullptr);
    const std::int32_t first = graph->GetVisibleFirst(), last = graph->GetVisibleLast();
    // Needs a visible window of more than one point; the first dialog is expected to start from
    // these two ends.
    ASSERT_LT(first, last);
    std::vector<std::pair<std::int32_t, std::int32_t>> shown;
    // Builds a step for the selection dialog. The parameter all is captured by copy because it is
    // gone once inDialog returns, while the step runs later.
    auto inDialog = [&](bool all) {
        return [&, all] {
            auto* dlg = dynamic_cast<CSelectionDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return false;
            // Recorded before anything is clicked, so shown holds what the dialog started with and
            // not what was chosen in it.
            shown.emplace_back(dlg->m_model.m_nSelFirst, dlg->m_model.m_nSelLast);
            if (all)
                if (auto* box = dynamic_cast<QCheckBox*>(dlg->GetDlgItem(1103)))
                    box->click();
            dynamic_cast<QPushButton*>(dlg->GetDlgItem(platform::IDOK))->click();
            return true;
        };
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> selections;
    // Anchor and end can lie in either order, so the smaller is put first: anchor 599 with end 0
    // gives (0, 599). It answers true so that it can stand in a && chain. There it comes after the
    // popup test, otherwise it would add an entry at every tick spent waiting.
    auto selected = [&] {
        selections.emplace_back(std::min(graph->GetAnchor(), graph->GetSelectionEnd()),
                                std::max(graph->GetAnchor(), graph->GetSelectionEnd()));
        return true;
    };
    Script script;
    script.steps = {
        // The pane's menu: "Selection..." starts from the visible window.
        [] { return ChooseInMenu(33060); },
        inDialog(false),
        // The chosen selection brings the selection's menu: "Adjust Selection..." starts from it.
        [&] { return QApplication::activePopupWidget() && selected() && ChooseInMenu(33063); },
        inDialog(true),
        [&] {
            QWidget* menu = QApplication::activePopupWidget();
            if (!menu)
                return false;
            selected();
            // The menu brought up by the second selection is closed without a choice, so that
            // nothing stays open when the test ends.
            menu->close();
            return true;
        },
    };
    script.Start();
    const platform::Rect r = profile->GetGraphRect();
    // The middle of the graph rectangle, so the click lands on the plot and not on the axes or the
    // margin. The script must already be running when the menu opens.
    QTest::mouseClick(profile, Qt::RightButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    QApplication::processEvents();
    // The number of steps left tells how far the sequence came: 3 of the 5 left means that the
    // first dialog was answered and the selection's menu never appeared.
    EXPECT_TRUE(script.steps.empty()) << script.steps.size() << " steps did not come";
    // The sizes are asserted before the elements are read, because indexing a vector that is too
    // short is undefined.
    ASSERT_EQ(shown.size(), 2u) << "the selection dialog did not open";
    EXPECT_EQ(shown[0], std::make_pair(first, last));
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0], std::make_pair(first, last));
    // The second dialog has to start from the selection made by the first one.
    EXPECT_EQ(shown[1], selections[0]);
    EXPECT_EQ(selections[1], std::make_pair(0, 599)) << "All";
    script.steps.clear();
}

namespace {

// The selection dialog is up: its items are read and it is cancelled.
bool ReadAndCancelPrintSelection(std::vector<std::string>& items)
{
    auto* dlg = dynamic_cast<CPrintSelection*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible())
        return false;
    // Only the texts are collected, without the check marks that ReadAndConfirmPrintSelection
    // adds, so the expected lists differ between the tests.
    if (auto* list = dynamic_cast<CBoxedList*>(dlg->GetDlgItem(1646)))
        for (int i = 0; i < list->count(); ++i)
            items.push_back(list->item(i)->text().toStdString());
    // Cancelling means that nothing is printed and no preview opens, so the ways can follow one
    // another without cleaning up.
    if (auto* cancel = dynamic_cast<QPushButton*>(dlg->GetDlgItem(2)))
        cancel->click();
    return true;
}

// Waits for what the user would see next; false when it never comes.
bool Until(const std::function<bool()>& seen)
{
    // Events are processed during the wait, so timers and a running Script go on. It returns as
    // soon as the condition holds; the 60 seconds are only the limit. The condition is called
    // repeatedly.
    return QTest::qWaitFor(seen, 60000);
}

QAction* MenuBarEntry(QMenuBar* bar, const QString& title)
{
    // text() returns a copy, so dropping the mnemonic mark does not change the action: "&File" is
    // compared as "File". Null when no title fits.
    for (QAction* a : bar->actions())
        if (a->text().remove('&') == title)
            return a;
    return nullptr;
}

QAction* ItemIn(QMenu* menu, QList<QAction*> actions)
{
    // Picks, among the actions of one command, the one that is in this menu. Submenus are not
    // searched; null when there is none.
    for (QAction* a : actions)
        if (menu->actions().contains(a))
            return a;
    return nullptr;
}

} // namespace

// A click on the plot, a click on File in the menu bar and Escape: the focus is back on the plot, and
// the toolbar's Print Preview, Ctrl+P and File > Print Preview each offer the plot's measurement.
TEST_F(PaneCommands, PrintAfterAMenuClosedWithEscapeOffersTheClickedPanesMeasurement)
{
    Main().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Main()));
    QMenuBar* bar = Main().menuBar();
    QAction* file = MenuBarEntry(bar, "File");
    ASSERT_NE(file, nullptr);
    const platform::Rect graph = profile->GetGraphRect();
    const QPoint onPlot((graph.left + graph.right) / 2, (graph.top + graph.bottom) / 2);
    // Each step waits for its effect before the next event is sent. An ASSERT in here leaves only
    // the lambda, not the test.
    auto openAndEscape = [&] {
        Main().activateWindow(); // the main window active, as under a window manager
        ASSERT_TRUE(testenv::WaitForWindowActive(&Main()));
        QTest::mouseClick(profile, Qt::LeftButton, {}, onPlot);
        ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == static_cast<QWidget*>(profile); }));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
        ASSERT_TRUE(Until([&] { return QApplication::activePopupWidget() == file->menu(); }));
        QTest::keyClick(file->menu(), Qt::Key_Escape);
        ASSERT_TRUE(Until([&] { return !file->menu()->isVisible(); }));
        // The plot has the main window's keyboard focus again, not the menu bar.
        ASSERT_TRUE(Until([&] { return Main().focusWidget() == static_cast<QWidget*>(profile); }))
            << (Main().focusWidget() ? Main().focusWidget()->metaObject()->className() : "none");
        // The offscreen window system does not hand the activation back after the first popup.
        Main().activateWindow();
        QApplication::setActiveWindow(&Main());
        ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == static_cast<QWidget*>(profile); }));
    };
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"toolbar Print Preview",
         [&] {
             for (QAction* a : Main().ActionsFor(platform::ID_FILE_PRINT_PREVIEW))
                 if (QWidget* button = Main().GetToolBar()->widgetForAction(a)) {
                     QTest::mouseClick(button, Qt::LeftButton);
                     return;
                 }
             ADD_FAILURE() << "no Print Preview button on the toolbar";
         }},
        {"Ctrl+P", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier); }},
        {"File > Print Preview",
         [&] {
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
             ASSERT_TRUE(Until([&] { return QApplication::activePopupWidget() == file->menu(); }));
             QAction* item = ItemIn(file->menu(), Main().ActionsFor(platform::ID_FILE_PRINT_PREVIEW));
             ASSERT_NE(item, nullptr);
             QTest::mouseClick(file->menu(), Qt::LeftButton, {}, file->menu()->actionGeometry(item).center());
         }},
    };
    for (const auto& [name, give] : ways) {
        SCOPED_TRACE(name);
        openAndEscape();
        std::vector<std::string> items;
        Script script;
        script.steps = {[&] { return ReadAndCancelPrintSelection(items); }};
        script.Start();
        give();
        // The step is removed only after the dialog was read and cancelled, so an empty list means
        // that items is complete.
        ASSERT_TRUE(Until([&] { return script.steps.empty(); }));
        EXPECT_EQ(items, (std::vector<std::string>{"Night Profile", "Night Text"}));
    }
}

// Where the focus finds nothing to print (the menu bar), Print and Print Preview are greyed in the
// File menu and on the toolbar, and Ctrl+P opens nothing.
TEST_F(PaneCommands, PrintAndPreviewAreGreyedWhenThereIsNothingToPrint)
{
    Main().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Main()));
    QMenuBar* bar = Main().menuBar();
    QAction* file = MenuBarEntry(bar, "File");
    ASSERT_NE(file, nullptr);
    auto toolbarEnabled = [&](unsigned id) {
        for (QAction* a : Main().ActionsFor(id))
            if (Main().GetToolBar()->widgetForAction(a))
                return a->isEnabled();
        // Without this failure a missing button would pass for a greyed one in the checks that
        // expect false.
        ADD_FAILURE() << "no button " << id;
        return false;
    };
    // Opens the File menu, reads the item's state while the menu is up, and closes it again, so
    // each call starts from a closed menu. A missing item counts as disabled.
    auto menuEnabled = [&](unsigned id) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file).center());
        EXPECT_TRUE(Until([&] { return QApplication::activePopupWidget() == file->menu(); }));
        QAction* item = ItemIn(file->menu(), Main().ActionsFor(id));
        const bool enabled = item && item->isEnabled();
        file->menu()->close();
        return enabled;
    };

    FocusThePane();
    // The toolbar's state follows the focus with some delay, so it is waited for before the menu
    // is looked at.
    ASSERT_TRUE(Until([&] { return toolbarEnabled(platform::ID_FILE_PRINT_PREVIEW); }));
    EXPECT_TRUE(menuEnabled(platform::ID_FILE_PRINT));
    EXPECT_TRUE(menuEnabled(platform::ID_FILE_PRINT_PREVIEW));

    // The focus is put on the pane again after the menus, so that what follows shows the change
    // from printable to not printable.
    FocusThePane();
    bar->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    ASSERT_TRUE(Until([&] { return !toolbarEnabled(platform::ID_FILE_PRINT_PREVIEW); }));
    EXPECT_FALSE(toolbarEnabled(platform::ID_FILE_PRINT));
    EXPECT_FALSE(menuEnabled(platform::ID_FILE_PRINT));
    EXPECT_FALSE(menuEnabled(platform::ID_FILE_PRINT_PREVIEW));
    // The two menu openings above can move the focus, so it is set again before the key is sent.
    bar->setFocus(Qt::OtherFocusReason);
    Script script;
    bool asked = false;
    // This step never answers true, so it stays in place and watches until the test ends. It
    // closes any dialog it sees, so that an unexpected one is reported and does not block the
    // test.
    script.steps = {[&] {
        if (auto* dlg = QApplication::activeModalWidget(); dlg && dlg->isVisible()) {
            asked = true;
            dlg->close();
        }
        return false;
    }};
    script.Start();
    QTest::keyClick(bar, Qt::Key_P, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(asked) << "Ctrl+P with nothing to print opens nothing";
}

// An open measurement renamed in the tree (F2, a new name, Enter): its window's caption is the new
// name at once.
TEST_F(PaneCommands, ARenamedMeasurementsWindowTakesTheNewName)
{
    Main().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Main()));
    platform::MdiChildWnd* frame = profile->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Night");
    auto& tree = *static_cast<CTreeCtrlWnd*>(Main().GetTreeBar()->GetTreeCtrl());
    // Makes the measurement the tree's current item; F2 acts on that item, and only once the tree
    // has the keyboard.
    night->Select(platform::TVGN_CARET);
    ASSERT_TRUE(Until([&] { return tree.hasFocus(); }));
    QTest::keyClick(&tree, Qt::Key_F2);
    ASSERT_TRUE(Until([&] { return tree.GetLabelEditor() != nullptr; }));
    QLineEdit* editor = tree.GetLabelEditor();
    // With the old text selected, typing replaces it; otherwise the new letters could be added to
    // "Night".
    editor->selectAll();
    QTest::keyClicks(editor, "Early");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(Until([&] { return night->GetName() == "Early"; }));
    // Checked without waiting: the caption has to be right as soon as the document has its new
    // name.
    EXPECT_EQ(frame->windowTitle(), "Early");
}

// A click into the profile's table makes the table answer Copy, by Ctrl+C and by Edit > Copy: the
// clipboard holds the table's text (names, units, then the rows, each line ending in a tab), no
// picture of the graph.
TEST_F(PaneCommands, CopyAfterAClickIntoTheTableCopiesTheTablesText)
{
    Main().show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&Main()));
    CProfileTextView* table = nullptr;
    // Keeps the first table view found; once table is set, the later views are passed over.
    for (platform::DocumentView* v : night->GetViews())
        table = table ? table : dynamic_cast<CProfileTextView*>(v);
    ASSERT_NE(table, nullptr);
    CZRGXGridWnd& grid = table->GetGridWnd();
    // The click below goes to column 2, so the grid must be visible and have at least two columns.
    ASSERT_TRUE(Until([&] { return grid.isVisible() && grid.GetColCount() >= 2; }));
    QMenuBar* bar = Main().menuBar();
    QAction* edit = MenuBarEntry(bar, "Edit");
    ASSERT_NE(edit, nullptr);
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Ctrl+C", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier); }},
        {"Edit > Copy",
         [&] {
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit).center());
             ASSERT_TRUE(Until([&] { return QApplication::activePopupWidget() == edit->menu(); }));
             QAction* item = ItemIn(edit->menu(), Main().ActionsFor(57634));
             ASSERT_NE(item, nullptr);
             ASSERT_TRUE(item->isEnabled());
             QTest::mouseClick(edit->menu(), Qt::LeftButton, {}, edit->menu()->actionGeometry(item).center());
         }},
    };
    // Taken once from the table itself, so both ways are compared with the same text.
    std::string expected;
    table->GetTableText(expected);
    for (const auto& [name, give] : ways) {
        SCOPED_TRACE(name);
        FocusThePane(); // the graph first, as when the window opened
        // Row 1, column 2; the click goes to the middle of that cell and has to take the focus
        // from the graph.
        const GXRect cell = grid.CalcRectFromRowCol(1, 2);
        QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
        // Emptied before each way, so that the text waited for below cannot be left over from the
        // previous copy.
        QApplication::clipboard()->clear();
        give();
        ASSERT_TRUE(Until([&] { return !QApplication::clipboard()->text().isEmpty(); }));
        const std::string copied = QApplication::clipboard()->text().toStdString();
        EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasImage());
        EXPECT_EQ(copied, expected);
        // Looks for a line that ends in a tab and is followed by one that starts with "Value" and
        // a tab.
        EXPECT_NE(copied.find("\t\r\nValue\t"), std::string::npos) << copied;
        // The last three characters. The size check keeps the subtraction from wrapping: with 2
        // characters, size() - 3 would be a huge unsigned number and substr would throw.
        EXPECT_EQ(copied.substr(copied.size() >= 3 ? copied.size() - 3 : 0), "\t\r\n") << copied;
    }
}
