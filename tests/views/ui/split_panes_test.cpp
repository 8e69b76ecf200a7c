// The panes of a profile measurement's window as the user meets them: the View menu's pane commands
// in every order of hiding and showing, and the room each pane gets in the first window and in a
// maximised one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "graph/graph_statistics.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "project/main_doc.h"
#include "project/project_root.h"
#include "project/tree_item.h"
#include "tests/support/test_env.h"
#include "views/ui/measurement_views.h"
#include "views/ui/profile_text_view.h"
#include "views/ui/split_frames.h"
#include "views/ui/zr_gx_grid_wnd.h"

namespace {

enum PaneName { Profile, Text, Spectrum, Statistics };
const char* const kNames[] = {"Profile", "Text", "Spectrum", "Statistics"};
// The View menu's items and their mnemonics.
const unsigned kCommands[] = {CBaseSplitFrame::ID_VIEW_PROFILE, CBaseSplitFrame::ID_VIEW_TEXT,
                              CBaseSplitFrame::ID_VIEW_SPECTRUM, CBaseSplitFrame::ID_VIEW_STATISTICS};
const Qt::Key kKeys[] = {Qt::Key_F, Qt::Key_X, Qt::Key_E, Qt::Key_A};
// Less than this is no pane a user can read.
constexpr int kUsable = 60;

struct MenuItem {
    bool checked = false, enabled = false;
};

struct SplitPanes : ::testing::Test {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    std::filesystem::path startFolder = std::filesystem::current_path();
    testenv::TempDir dir;
    CProfileSplitFrame* frame = nullptr;

    void SetUp() override
    {
#ifndef PHONARA_SAMPLE_PROJECT
        GTEST_SKIP() << "the sample-project tool was not built";
#else
        // Fresh settings: no saved placement, no maximised windows.
        for (const char* section : {"General", "Graphs", "Doc1"})
            app.WriteProfileString(section, nullptr, nullptr, false, true);
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        Main().resize(1024, 768);
        QApplication::processEvents();
        const std::string file = (dir / "sample.phn").string();
        ASSERT_EQ(std::system((std::string(PHONARA_SAMPLE_PROJECT) + " '" + file + "' 3000").c_str()), 0);
        prompts.AnswerFiles(std::vector<std::string>{file});
        ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, platform::ID_FILE_OPEN, 0), 0);
        CTreeItem* node = CTreeItem::Visit(
            app.m_pOpenProject->GetProjectRoot(),
            [](CTreeItem* n) { return n->GetName() == "Night profile" ? 1 : 0; }, 1 | CTreeItem::kVisitStartFirst);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->Open());
        QApplication::processEvents();
        for (platform::DocumentView* v : node->GetViews())
            if (auto* view = dynamic_cast<platform::View*>(v))
                frame = dynamic_cast<CProfileSplitFrame*>(view->GetParentFrame());
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->m_pInner, nullptr);
        Main().activateWindow();
        QApplication::setActiveWindow(&Main());
        QApplication::processEvents();
#endif
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i)
            prompts.AnswerMessage(platform::IDNO);
        if (app.GetMainFrame()) {
            Main().close();
            app.ExitInstance();
        }
        std::filesystem::current_path(startFolder);
    }
    CMainFrame& Main() { return *app.GetMainFrame(); }

    QWidget* Pane(int pane) const
    {
        switch (pane) {
        case Profile:
            return frame->m_pSplitter->GetPane(0, 0);
        case Text:
            return frame->m_pSplitter->GetPane(1, 0);
        case Spectrum:
            return frame->m_pInner->GetPane(0, 0);
        default:
            return frame->m_pInner->GetPane(0, 1);
        }
    }
    // Whether the user sees the pane: on the screen with some area.
    bool Seen(int pane) const
    {
        QWidget* w = Pane(pane);
        return w->isVisible() && w->height() > 0 && w->width() > 0;
    }

    // Opens View on the menu bar: the items of the four panes as the open menu shows them; with a key,
    // that key chooses an item, else Escape closes the menu.
    std::array<MenuItem, 4> ViewMenu(Qt::Key key = Qt::Key_unknown)
    {
        QMenuBar* bar = Main().menuBar();
        QAction* view = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == "&View")
                view = a;
        std::array<MenuItem, 4> items{};
        if (!view || !view->menu()) {
            ADD_FAILURE() << "no View menu";
            return items;
        }
        bar->setActiveAction(view);
        QMenu* menu = view->menu();
        if (!QTest::qWaitFor([&] { return menu->isVisible(); })) {
            ADD_FAILURE() << "the View menu did not open";
            return items;
        }
        for (int p = 0; p < 4; ++p)
            for (QAction* a : Main().ActionsFor(kCommands[p]))
                if (menu->actions().contains(a))
                    items[static_cast<std::size_t>(p)] = {a->isChecked(), a->isEnabled()};
        QTest::keyClick(menu, key == Qt::Key_unknown ? Qt::Key_Escape : key);
        (void)QTest::qWaitFor([&] { return !menu->isVisible(); });
        if (key != Qt::Key_unknown && menu->isVisible())
            QTest::keyClick(menu, Qt::Key_Escape); // a greyed item's key leaves the menu open
        (void)QTest::qWaitFor([&] { return !menu->isVisible(); });
        QApplication::processEvents();
        return items;
    }

    // The rule: a pane the menu shows ticked is on the screen with a usable height, one unticked is
    // not; answers what it found wrong.
    std::string Check()
    {
        const std::array<MenuItem, 4> items = ViewMenu();
        std::string wrong;
        for (int p = 0; p < 4; ++p) {
            const bool ticked = items[static_cast<std::size_t>(p)].checked;
            QWidget* w = Pane(p);
            if (ticked && (!Seen(p) || w->height() < kUsable || w->width() < kUsable))
                wrong += std::string(kNames[p]) + " ticked but " + std::to_string(w->width()) + "x" +
                         std::to_string(w->height()) + "; ";
            if (!ticked && Seen(p))
                wrong += std::string(kNames[p]) + " unticked but shown " + std::to_string(w->width()) + "x" +
                         std::to_string(w->height()) + "; ";
        }
        return wrong;
    }
};

} // namespace

TEST_F(SplitPanes, EveryOrderOfHidingAndShowingPanesLeavesTickedPanesShownAndUntickedHidden)
{
    ASSERT_EQ(Check(), "") << "as opened";
    const std::array<MenuItem, 4> start = ViewMenu();
    for (const MenuItem& item : start)
        ASSERT_TRUE(item.checked && item.enabled);
    // Orders: hide two or three of the panes in every order, then show them again in every order.
    // (Hiding all four is impossible: the last shown pane's item is greyed.)
    std::vector<std::vector<std::pair<int, bool>>> orders;
    std::array<int, 4> panes{Profile, Text, Spectrum, Statistics};
    std::sort(panes.begin(), panes.end());
    do {
        for (int hidden : {2, 3}) {
            std::vector<int> back(panes.begin(), panes.begin() + hidden);
            std::sort(back.begin(), back.end());
            do {
                std::vector<std::pair<int, bool>> order;
                for (int i = 0; i < hidden; ++i)
                    order.emplace_back(panes[static_cast<std::size_t>(i)], false);
                for (int p : back)
                    order.emplace_back(p, true);
                if (std::find(orders.begin(), orders.end(), order) == orders.end())
                    orders.push_back(order);
            } while (std::next_permutation(back.begin(), back.end()));
        }
    } while (std::next_permutation(panes.begin(), panes.end()));
    // Interleaved: a pane shown again before the next is hidden.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            if (a != b)
                orders.push_back({{a, false}, {b, false}, {a, true}, {a, false}, {b, true}, {a, true}});

    int failures = 0;
    for (const auto& order : orders) {
        std::string trace;
        for (const auto& [pane, show] : order) {
            trace += std::string(show ? "+" : "-") + kNames[pane] + " ";
            const std::array<MenuItem, 4> before = ViewMenu(kKeys[pane]);
            ASSERT_TRUE(before[static_cast<std::size_t>(pane)].enabled) << trace;
            ASSERT_EQ(before[static_cast<std::size_t>(pane)].checked, !show) << trace;
            const std::string wrong = Check();
            EXPECT_EQ(wrong, "") << trace;
            if (!wrong.empty() && ++failures > 5)
                FAIL() << "more orders fail";
        }
        // Every pane is back.
        const std::array<MenuItem, 4> after = ViewMenu();
        for (int p = 0; p < 4; ++p)
            ASSERT_TRUE(after[static_cast<std::size_t>(p)].checked) << trace << kNames[p];
    }
    // The last shown pane cannot be hidden: its item is greyed and its key does nothing.
    for (int p : {Profile, Text, Spectrum})
        ViewMenu(kKeys[p]);
    const std::array<MenuItem, 4> last = ViewMenu(kKeys[Statistics]);
    EXPECT_FALSE(last[Statistics].enabled);
    EXPECT_TRUE(last[Statistics].checked);
    EXPECT_EQ(Check(), "");
    EXPECT_TRUE(Seen(Statistics));
}

namespace {
// The height of a graph pane's plot (its graph less the margins).
int PlotHeight(QWidget* pane)
{
    auto* view = dynamic_cast<CHistoryView*>(pane);
    if (!view || !view->GetGraph())
        return -1;
    std::int32_t w = 0, h = 0;
    view->GetGraph()->GetMarginTotals(w, h);
    return std::min(view->GetGraphRect().bottom, view->height() - CHistoryView::kBandHeight) - h;
}
} // namespace

TEST_F(SplitPanes, TheFirstWindowAndAMaximisedOneShowTheWholePercentileListAndReadablePlots)
{
    auto* statistics = dynamic_cast<CStatisticsView*>(Pane(Statistics));
    auto* text = dynamic_cast<CProfileTextView*>(Pane(Text));
    ASSERT_NE(statistics, nullptr);
    ASSERT_NE(text, nullptr);
    const std::vector<std::pair<std::string, std::function<void()>>> windows = {
        {"first window", [] {}},
        {"maximised", [&] { frame->showMaximized(); }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        make();
        (void)QTest::qWaitFor([&] { return frame->isMaximized() == (name == "maximised"); });
        QApplication::processEvents();
        QApplication::processEvents();
        ASSERT_LE(frame->geometry().bottom(), Main().MdiArea()->viewport()->height()) << "in the workspace";
        statistics->grab(); // paints the pane as the screen does
        ASSERT_NE(statistics->GetStatGraph(), nullptr);
        EXPECT_EQ(statistics->GetStatGraph()->m_nLnRowsDrawn, CStatisticsModel::kLnCount)
            << "the whole percentile list; pane " << statistics->height();
        EXPECT_GE(PlotHeight(Pane(Spectrum)), 40) << "the spectrum plot; pane " << Pane(Spectrum)->height();
        EXPECT_GE(PlotHeight(Pane(Profile)), 40) << "the profile plot; pane " << Pane(Profile)->height();
        // The text pane shows its header and its rows whole.
        CZRGXGridWnd& grid = text->GetGridWnd();
        int table = 0;
        for (ROWCOL r = 0; r <= grid.GetRowCount(); ++r)
            table += grid.GetRowHeight(r);
        EXPECT_GE(text->height(), table) << "the text table";
        if (const char* shots = std::getenv("PHONARA_SHOTS"))
            Main().grab().save(QString("%1/split-%2.png").arg(shots, QString::fromStdString(name)));
    }
}
