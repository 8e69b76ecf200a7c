// The panes of a profile measurement's window as the user meets them: the View menu's pane commands
// in every order of hiding and showing, and the room each pane gets in the first window and in a
// maximised one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>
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
#include "tests/support/wait_for.h"
#include "views/ui/measurement_views.h"
#include "views/ui/profile_text_view.h"
#include "views/ui/split_frames.h"
#include "views/ui/zr_gx_grid_wnd.h"
#include "views/ui/zr_grid_base_view.h"
#include "views/ui/base_split_frame.h"

namespace {

enum PaneName { Profile, TextPane, Spectrum, Statistics };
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
    const std::string file = (dir / "sample.phn").string();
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
        Main().resize(MainSize());
        QApplication::processEvents();
        ASSERT_EQ(std::system((std::string(PHONARA_SAMPLE_PROJECT) + " '" + file + "' 3000").c_str()), 0);
        prompts.AnswerFiles(std::vector<std::string>{file});
        ASSERT_NE(Main().SendMessage(platform::WM_COMMAND, platform::ID_FILE_OPEN, 0), 0);
        frame = OpenMeasurement<CProfileSplitFrame>("Night profile");
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->m_pInner, nullptr);
#endif
    }
    virtual QSize MainSize() const { return {1024, 768}; }
    // Opens a measurement of the project as a double click in the tree does; answers its frame.
    template <class Frame> Frame* OpenMeasurement(const std::string& name)
    {
        CTreeItem* node = CTreeItem::Visit(
            app.m_pOpenProject->GetProjectRoot(), [&](CTreeItem* n) { return n->GetName() == name ? 1 : 0; },
            1 | CTreeItem::kVisitStartFirst);
        if (!node || !node->Open())
            return nullptr;
        QApplication::processEvents();
        Frame* opened = nullptr;
        for (platform::DocumentView* v : node->GetViews())
            if (auto* view = dynamic_cast<platform::View*>(v))
                opened = dynamic_cast<Frame*>(view->GetParentFrame());
        Main().activateWindow();
        QApplication::setActiveWindow(&Main());
        QApplication::processEvents();
        return opened;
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
        case TextPane:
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

    // Opens a menu of the menu bar (by its title); null when it did not open.
    QMenu* OpenMenu(const QString& title)
    {
        QMenuBar* bar = Main().menuBar();
        QAction* action = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == title)
                action = a;
        if (!action || !action->menu()) {
            ADD_FAILURE() << "no menu " << title.toStdString();
            return nullptr;
        }
        bar->setActiveAction(action);
        QMenu* menu = action->menu();
        if (!testenv::WaitFor([&] { return menu->isVisible(); })) {
            ADD_FAILURE() << "the menu " << title.toStdString() << " did not open";
            return nullptr;
        }
        return menu;
    }
    // Presses a key in an open menu (Escape when none): a greyed item's key leaves it open, and
    // Escape closes it then.
    void PressInMenu(QMenu* menu, Qt::Key key)
    {
        QTest::keyClick(menu, key == Qt::Key_unknown ? Qt::Key_Escape : key);
        (void)QTest::qWaitFor([&] { return !menu->isVisible(); });
        if (key != Qt::Key_unknown && menu->isVisible())
            QTest::keyClick(menu, Qt::Key_Escape);
        (void)QTest::qWaitFor([&] { return !menu->isVisible(); });
        QApplication::processEvents();
    }
    // Chooses an item of a menu of the menu bar by its mnemonic.
    void Choose(const QString& title, Qt::Key key)
    {
        if (QMenu* menu = OpenMenu(title))
            PressInMenu(menu, key);
    }

    // Opens View on the menu bar: the items of the four panes as the open menu shows them; with a key,
    // that key chooses an item, else Escape closes the menu.
    std::array<MenuItem, 4> ViewMenu(Qt::Key key = Qt::Key_unknown)
    {
        std::array<MenuItem, 4> items{};
        QMenu* menu = OpenMenu("&View");
        if (!menu)
            return items;
        for (int p = 0; p < 4; ++p)
            for (QAction* a : Main().ActionsFor(kCommands[p]))
                if (menu->actions().contains(a))
                    items[static_cast<std::size_t>(p)] = {a->isChecked(), a->isEnabled()};
        PressInMenu(menu, key);
        return items;
    }

    // The rule: a pane the menu shows ticked is on the screen with a usable size, one unticked is
    // not; and no ticked pane is below its need (rows: its height, columns: its width) while another
    // of its splitter has more than its own. Answers what it found wrong.
    std::string Check()
    {
        const std::array<MenuItem, 4> items = ViewMenu();
        std::string wrong;
        auto size = [&](int p) {
            QWidget* w = Pane(p);
            return std::to_string(w->width()) + "x" + std::to_string(w->height());
        };
        for (int p = 0; p < 4; ++p) {
            const bool ticked = items[static_cast<std::size_t>(p)].checked;
            QWidget* w = Pane(p);
            if (ticked && (!Seen(p) || w->height() < kUsable || w->width() < kUsable))
                wrong += std::string(kNames[p]) + " ticked but " + size(p) + "; ";
            if (!ticked && Seen(p))
                wrong += std::string(kNames[p]) + " unticked but shown " + size(p) + "; ";
        }
        struct Share {
            std::string name;
            int size, need;
        };
        auto starved = [&](const std::vector<Share>& shares) {
            for (const Share& s : shares)
                for (const Share& o : shares)
                    if (s.size < s.need && o.size > o.need)
                        wrong += s.name + " " + std::to_string(s.size) + " below its need " + std::to_string(s.need) +
                                 " while " + o.name + " has " + std::to_string(o.size) + " (needs " +
                                 std::to_string(o.need) + "); ";
        };
        auto ticked = [&](int p) { return items[static_cast<std::size_t>(p)].checked; };
        std::vector<Share> rows;
        for (int p : {Profile, TextPane})
            if (ticked(p))
                rows.push_back({kNames[p], Pane(p)->height(), CBaseSplitFrame::PaneNeed(Pane(p)).height()});
        if (ticked(Spectrum) || ticked(Statistics)) {
            int need = 0;
            for (int p : {Spectrum, Statistics})
                if (ticked(p))
                    need = std::max(need, CBaseSplitFrame::PaneNeed(Pane(p)).height());
            rows.push_back({"the bottom row", frame->m_pSplitter->GetRowHeight(2), need});
        }
        starved(rows);
        if (ticked(Spectrum) && ticked(Statistics)) {
            std::vector<Share> columns;
            for (int p : {Spectrum, Statistics})
                columns.push_back({kNames[p], Pane(p)->width(), CBaseSplitFrame::PaneNeed(Pane(p)).width()});
            starved(columns);
        }
        return wrong;
    }

    // Saves the project (File > Save Project), closes it (File > Close Project), opens it again (File >
    // Open Project) and opens the profile measurement; answers its frame.
    CProfileSplitFrame* SaveCloseAndReopen()
    {
        Choose("&File", Qt::Key_S);
        Choose("&File", Qt::Key_C);
        if (!testenv::WaitFor([&] { return Main().MdiArea()->subWindowList().isEmpty(); })) {
            std::string asked;
            for (const auto& a : prompts.AskedSoFar())
                asked += std::to_string(static_cast<int>(a.kind)) + " " + a.caption + ":" + a.text + "; ";
            ADD_FAILURE() << "the project's windows did not close; asked: " << asked;
            return nullptr;
        }
        prompts.AnswerFiles(std::vector<std::string>{file});
        Choose("&File", Qt::Key_O);
        return frame = OpenMeasurement<CProfileSplitFrame>("Night profile");
    }
    // The outer rows' heights and the inner columns' widths.
    std::vector<int> Sizes() const
    {
        std::vector<int> sizes;
        for (int r = 0; r < 3; ++r)
            sizes.push_back(frame->m_pSplitter->GetRowHeight(r));
        for (int p : {Spectrum, Statistics})
            sizes.push_back(Pane(p)->width());
        return sizes;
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
    // First the orders once found to leave the text pane a header and one row.
    std::vector<std::vector<std::pair<int, bool>>> orders = {
        {{TextPane, false}, {Profile, false}, {Profile, true}, {TextPane, true}},
        {{Statistics, false},
         {TextPane, false},
         {Profile, false},
         {Statistics, true},
         {Profile, true},
         {TextPane, true}},
    };
    std::array<int, 4> panes{Profile, TextPane, Spectrum, Statistics};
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
    for (int p : {Profile, TextPane, Spectrum})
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
    auto* text = dynamic_cast<CProfileTextView*>(Pane(TextPane));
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

namespace {
// The screens the program is used on; the main window opens over three quarters of each.
struct SplitPanesAt : SplitPanes, ::testing::WithParamInterface<QSize> {
    QSize MainSize() const override { return GetParam() * 3 / 4; }
};

// Shows and hides each pane through the View menu, and the frame maximised; answers what broke the
// rule on the way.
std::string ToggleEachAndMaximise(SplitPanesAt& t)
{
    std::string wrong;
    for (int p : {Statistics, Spectrum, TextPane, Profile})
        for (bool show : {false, true}) {
            t.ViewMenu(kKeys[p]);
            const std::string found = t.Check();
            if (!found.empty())
                wrong += std::string(show ? "+" : "-") + kNames[p] + ": " + found;
        }
    t.frame->showMaximized();
    (void)QTest::qWaitFor([&] { return t.frame->isMaximized(); });
    QApplication::processEvents();
    if (const std::string found = t.Check(); !found.empty())
        wrong += "maximised: " + found;
    t.frame->showNormal();
    (void)QTest::qWaitFor([&] { return !t.frame->isMaximized(); });
    QApplication::processEvents();
    return wrong;
}
} // namespace

TEST_P(SplitPanesAt, ATiledWindowSavedAndReopenedShowsEveryTickedPaneWithItsNeed)
{
    ASSERT_NE(OpenMeasurement<CBaseSplitFrame>("Night totals"), nullptr);
    Main().MdiArea()->setActiveSubWindow(frame);
    QApplication::processEvents();
    const QRect before = frame->geometry();
    Choose("&Window", Qt::Key_T);
    ASSERT_TRUE(testenv::WaitFor([&] { return frame->geometry() != before; })) << "Tile";
    QApplication::processEvents();
    const QRect tiled = frame->geometry();
    EXPECT_EQ(Check(), "") << "tiled " << tiled.width() << "x" << tiled.height();
    if (const char* shots = std::getenv("PHONARA_SHOTS"))
        Main().grab().save(QString("%1/split-tiled-%2.png").arg(shots).arg(MainSize().width()));

    ASSERT_NE(SaveCloseAndReopen(), nullptr);
    EXPECT_EQ(frame->geometry(), tiled);
    EXPECT_EQ(Check(), "") << "reopened";
    if (const char* shots = std::getenv("PHONARA_SHOTS"))
        Main().grab().save(QString("%1/split-reopened-%2.png").arg(shots).arg(MainSize().width()));
    EXPECT_EQ(ToggleEachAndMaximise(*this), "");
}

TEST_P(SplitPanesAt, AWindowDraggedToASizeReopensWithItsRowsAndColumnsAsSaved)
{
    // The window's corner dragged to a size.
    auto dragCorner = [&](QSize to) {
        const QPoint corner(frame->width() - 2, frame->height() - 2);
        const QPoint end = corner + QPoint(to.width() - frame->width(), to.height() - frame->height());
        QTest::mouseMove(frame, corner);
        QTest::mousePress(frame, Qt::LeftButton, {}, corner);
        QTest::mouseMove(frame, end);
        QTest::mouseRelease(frame, Qt::LeftButton, {}, end);
        EXPECT_TRUE(testenv::WaitFor([&] { return frame->size() == to; })) << frame->width() << "x" << frame->height();
        QApplication::processEvents();
    };
    // A bar of a splitter dragged to a place.
    auto dragBar = [](QSplitter* splitter, int bar, int to) {
        QSplitterHandle* handle = splitter->handle(bar);
        const QPoint middle = handle->rect().center();
        const int from = splitter->orientation() == Qt::Vertical ? handle->y() : handle->x();
        const QPoint by = splitter->orientation() == Qt::Vertical ? QPoint(0, to - from) : QPoint(to - from, 0);
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        QTest::mouseMove(handle, middle + by);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + by);
        QApplication::processEvents();
    };
    // The profile row to 160 pixels, the text row to 100, the spectrum to 190 wide.
    auto dragBars = [&] {
        auto* inner = qobject_cast<QSplitter*>(Pane(Spectrum)->parentWidget());
        ASSERT_NE(inner, nullptr);
        dragBar(frame->m_pSplitter, 1, 160);
        dragBar(frame->m_pSplitter, 2, 160 + frame->m_pSplitter->handleWidth() + 100);
        dragBar(inner, 1, 190);
    };
    const std::vector<std::pair<std::string, std::function<void()>>> arrangements = {
        {"the window made smaller", [&] { dragCorner({401, 480}); }},
        {"the bars, then the window", [&] {
             dragCorner({520, 480});
             dragBars();
             dragCorner({401, 480});
         }},
        {"the window, then the bars", [&] {
             dragCorner({401, 480});
             dragBars();
         }},
    };
    for (const auto& [name, arrange] : arrangements) {
        SCOPED_TRACE(name);
        arrange();
        const std::vector<int> saved = Sizes();
        ASSERT_EQ(Check(), "") << "every pane keeps its need";
        const QRect placed = frame->geometry();
        ASSERT_NE(SaveCloseAndReopen(), nullptr);
        EXPECT_EQ(frame->geometry(), placed);
        const std::vector<int> reopened = Sizes();
        for (std::size_t i = 0; i < saved.size(); ++i)
            EXPECT_NEAR(reopened[i], saved[i], 1) << (i < 3 ? "row " : "column ") << (i < 3 ? i : i - 3);
    }
    EXPECT_EQ(ToggleEachAndMaximise(*this), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, SplitPanesAt, ::testing::Values(QSize(1024, 768), QSize(1600, 1200)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// The window dragged narrow by its left edge, then saved and reopened: the text pane's scroll bar
// comes below its header and three rows (the third, "Date", is not hidden under it), and in the
// narrow statistics pane the Ln list keeps off the plot and its axis labels.
TEST_F(SplitPanes, ANarrowWindowKeepsTheTextRowsAboveTheScrollBarAndTheLnListOffThePlot)
{
    constexpr int kNarrow = 231;
    // The window as it opens on a screen of 1024 x 768 under a window manager.
    frame->resize(543, 430);
    ASSERT_TRUE(testenv::WaitFor([&] { return frame->size() == QSize(543, 430); }));
    QApplication::processEvents();
    // The left edge taken and moved step by step, as the hand moves it (points of the workspace,
    // which stays where it is while the frame moves).
    auto dragLeftEdge = [&](int width) {
        QWidget* workspace = Main().MdiArea()->viewport();
        const QPoint edge = frame->mapTo(workspace, QPoint(1, frame->height() / 2));
        const QPoint end = edge + QPoint(frame->width() - width, 0);
        QTest::mouseMove(frame, frame->mapFrom(workspace, edge));
        QTest::mousePress(frame, Qt::LeftButton, {}, frame->mapFrom(workspace, edge));
        constexpr int kSteps = 16;
        for (int step = 1; step <= kSteps; ++step) {
            QTest::mouseMove(frame, frame->mapFrom(workspace, edge + (end - edge) * step / kSteps));
            QApplication::processEvents();
        }
        QTest::mouseRelease(frame, Qt::LeftButton, {}, frame->mapFrom(workspace, end));
        ASSERT_TRUE(testenv::WaitFor([&] { return frame->width() == width; })) << frame->width();
    };
    dragLeftEdge(kNarrow);

    // What is wrong with the text pane's rows: empty when the header and three rows lie whole
    // above the scroll bar.
    auto rows = [&]() -> std::string {
        auto* text = dynamic_cast<CProfileTextView*>(Pane(TextPane));
        if (!text)
            return "no text pane";
        CZRGXGridWnd& grid = text->GetGridWnd();
        QScrollBar* bar = grid.HScrollBar();
        const int room = grid.height() - (bar && bar->isVisible() ? bar->height() : 0);
        int table = 0;
        for (ROWCOL r = 0; r <= 3 && r <= grid.GetRowCount(); ++r)
            table += grid.GetUnclippedRowHeight(r);
        if (table <= room)
            return "";
        return "header and rows " + std::to_string(table) + " px, room above the bar " +
               std::to_string(room) + " (pane " + std::to_string(text->height()) + ")";
    };
    // What is wrong with the Ln list: empty when it lies right of the plot (or is left out).
    auto lnList = [&]() -> std::string {
        auto* statistics = dynamic_cast<CStatisticsView*>(Pane(Statistics));
        if (!statistics || !statistics->GetStatGraph())
            return "no statistics pane";
        statistics->grab(); // paints the pane as the screen does
        const CGraphStatistics& graph = *statistics->GetStatGraph();
        const platform::Rect plot = graph.GetPlotRect(), list = graph.m_rcLnList;
        std::string wrong;
        if (plot.right <= plot.left)
            wrong += "no plot left; ";
        if (plot.right >= statistics->width())
            wrong += "the plot runs to x " + std::to_string(plot.right) + ", past the pane; ";
        if (graph.m_nLnRowsDrawn > 0 && list.left < plot.right)
            wrong += "the list from x " + std::to_string(list.left) + " over the plot up to " +
                     std::to_string(plot.right) + "; ";
        return wrong.empty() ? wrong : wrong + "pane " + std::to_string(statistics->width()) + " px";
    };
    for (const char* when : {"dragged", "shown again after the window narrowed", "reopened"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "reopened") {
            ASSERT_NE(SaveCloseAndReopen(), nullptr);
            EXPECT_EQ(frame->width(), kNarrow);
        } else if (std::string(when) != "dragged") {
            // Wide, the table has no scroll bar; the text pane is hidden while the window narrows.
            dragLeftEdge(543);
            ASSERT_TRUE(testenv::WaitFor([&] { return !Seen(TextPane) || rows().empty(); }));
            ViewMenu(kKeys[TextPane]);
            dragLeftEdge(kNarrow);
            ViewMenu(kKeys[TextPane]);
            ASSERT_TRUE(Seen(TextPane));
        }
        auto* text = dynamic_cast<CProfileTextView*>(Pane(TextPane));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(testenv::WaitFor([&] { return text->GetGridWnd().HScrollBar()->isVisible(); }))
            << "the table is wider than the pane";
        EXPECT_TRUE(testenv::WaitFor([&] { return rows().empty(); })) << rows();
        EXPECT_EQ(Check(), "");
        const int statisticsWidth = Pane(Statistics)->width();
        EXPECT_LE(statisticsWidth, 160) << "a narrow statistics pane";
        EXPECT_EQ(lnList(), "");
        if (const char* shots = std::getenv("PHONARA_SHOTS"))
            Main().grab().save(QString("%1/split-narrow-%2.png").arg(shots, when));
    }
}

// The text pane's need, taken before its grid has ever shown its horizontal scroll bar, counts the
// bar when the columns are wider than the pane, and not when they fit.
TEST(TextPaneNeed, CountsTheScrollBarBeforeTheGridFirstShowsIt)
{
    struct Table : CZRGridBaseView {
        int GetColumnMask() override { return 0; }
        bool FillTableLines(std::vector<std::string>&, std::vector<int>&) override { return true; }
        bool FillTableRows(std::vector<std::string>&) override { return true; }
        int GetColumnId(int index) override { return index; }
        CGridObject* GetRowObject(int) override { return nullptr; }
    };
    auto need = [](int columnWidth) {
        Table table;
        table.resize(300, 200);
        table.OnCreateView();
        CZRGXGridWnd& grid = table.GetGridWnd();
        grid.Initialize();
        grid.SetRowCount(3);
        grid.SetColCount(4);
        grid.SetColWidth(1, 4, columnWidth);
        QScrollBar* bar = grid.HScrollBar();
        EXPECT_TRUE(bar && !bar->isVisible()) << "the bar was never shown";
        return std::pair{CBaseSplitFrame::PaneNeed(&table).height(), bar ? bar->sizeHint().height() : -1};
    };
    const auto [narrow, bar] = need(40);
    const int wide = need(200).first;
    ASSERT_GT(bar, 0);
    EXPECT_EQ(wide, narrow + bar) << "four columns of 200 pixels in a pane 300 wide";
}
