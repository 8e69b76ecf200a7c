// Commands given with a measurement pane in the program: printing the pane's measurement (menu,
// keys, toolbar, preview) on the application's printer, and the selection dialog from the pane's
// menus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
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
#include "tests/support/test_env.h"
#include "tests/views/views_test_helpers.h"
#include "views/ui/history_view.h"

namespace {

using namespace viewstest;

// Runs the steps in order while modal dialogs and menus are up: each step looks at what is shown
// and answers true once it has done its part.
struct Script {
    std::deque<std::function<bool()>> steps;
    QTimer timer;
    void Start()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (!steps.empty() && steps.front()())
                steps.pop_front();
            if (steps.empty())
                timer.stop();
        });
        timer.start(20);
    }
};

// Clicks the item of the command in the menu that is open.
bool ChooseInMenu(unsigned id)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible())
        return false;
    for (QAction* a : menu->actions())
        if (a->data().toUInt() == id) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return true;
        }
    ADD_FAILURE() << "no item " << id << " in the menu";
    menu->close();
    return true;
}

struct PaneCommands : ::testing::Test {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    std::filesystem::path startFolder = std::filesystem::current_path();
    testenv::TempDir dir;
    CProfileDoc* night = nullptr;
    CHistoryView* profile = nullptr;

    void SetUp() override
    {
        for (const char* section : {"General", "Graphs", "Doc1"})
            app.WriteProfileString(section, nullptr, nullptr, false, true);
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        if (CSplashWnd* splash = CSplashWnd::Current())
            delete splash;
        Main().resize(1100, 760);
        CMeasurementBucket* bucket = app.m_pOpenProject->GetProjectRoot()->GetMeasurementBucket();
        auto* site = new CZRViewCollection(bucket, "Harbour", 307, 307);
        night = new CProfileDoc(1, site, "Night", 136, 136);
        CInstrumentData& data = *night->GetInstrumentData();
        AddRegularTime(data, kStart2024, 1.0, 600);
        std::vector<double> levels(600);
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = std::round((55.0 + 8.0 * std::sin(i / 60.0)) * 10.0) / 10.0;
        AddSeries(data, Level(18), levels);
        ASSERT_TRUE(night->Open());
        QApplication::processEvents();
        for (platform::DocumentView* v : night->GetViews())
            if (auto* view = dynamic_cast<CHistoryView*>(v); view && typeid(*view) == typeid(CHistoryView))
                profile = view;
        ASSERT_NE(profile, nullptr);
        Main().activateWindow();
        QApplication::setActiveWindow(&Main());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i)
            prompts.AnswerMessage(platform::IDNO); // nothing is saved at the end
        Main().close();
        app.ExitInstance();
        std::filesystem::current_path(startFolder);
    }
    CMainFrame& Main() { return *app.GetMainFrame(); }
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
    auto* dlg = dynamic_cast<CPrintSelection*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible())
        return false;
    if (auto* list = dynamic_cast<CBoxedList*>(dlg->GetDlgItem(1646)))
        for (int i = 0; i < list->count(); ++i) {
            int state = 0;
            list->GetCheck(i, state);
            items.push_back(list->item(i)->text().toStdString() + (state ? " [x]" : " [ ]"));
        }
    auto* ok = dynamic_cast<QPushButton*>(dlg->GetDlgItem(1));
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
    ASSERT_EQ(platform::ApplicationPrinter().outputFileName().toStdString(), pdf.toStdString());

    const std::vector<std::string> expected = {"Night Profile [x]", "Night Text [ ]"};
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"menu", [&] { Main().ActionsFor(platform::ID_FILE_PRINT).front()->trigger(); }},
        {"Ctrl+P", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier); }},
        {"toolbar",
         [&] {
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
        std::filesystem::remove(dir / "printed.pdf");
        FocusThePane();
        std::vector<std::string> items;
        std::string button;
        Script script;
        script.steps = {[&] { return ReadAndConfirmPrintSelection(items, button); }};
        script.Start();
        give();
        QApplication::processEvents();
        EXPECT_EQ(button, "Print");
        EXPECT_EQ(items, expected) << "the profile pane's measurement, its profile chosen";
        EXPECT_TRUE(std::filesystem::exists(dir / "printed.pdf")) << "nothing was printed";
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
    std::vector<std::string> items, again;
    std::string first, second;
    bool previewed = false;
    Script script;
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
    ASSERT_LT(first, last);
    std::vector<std::pair<std::int32_t, std::int32_t>> shown;
    auto inDialog = [&](bool all) {
        return [&, all] {
            auto* dlg = dynamic_cast<CSelectionDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return false;
            shown.emplace_back(dlg->m_model.m_nSelFirst, dlg->m_model.m_nSelLast);
            if (all)
                if (auto* box = dynamic_cast<QCheckBox*>(dlg->GetDlgItem(1103)))
                    box->click();
            dynamic_cast<QPushButton*>(dlg->GetDlgItem(platform::IDOK))->click();
            return true;
        };
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> selections;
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
            menu->close();
            return true;
        },
    };
    script.Start();
    const platform::Rect r = profile->GetGraphRect();
    QTest::mouseClick(profile, Qt::RightButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    QApplication::processEvents();
    EXPECT_TRUE(script.steps.empty()) << script.steps.size() << " steps did not come";
    ASSERT_EQ(shown.size(), 2u) << "the selection dialog did not open";
    EXPECT_EQ(shown[0], std::make_pair(first, last));
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0], std::make_pair(first, last));
    EXPECT_EQ(shown[1], selections[0]);
    EXPECT_EQ(selections[1], std::make_pair(0, 599)) << "All";
    script.steps.clear();
}
