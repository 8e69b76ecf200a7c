// Grids of 2^31 - 1 rows whose rows are all hidden, shown and used with real keys and mouse drags:
// each case runs in a child process of this program under an address-space cap and a time limit,
// so that work or memory per row of such a grid fails the case instead of the machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "grid/engine/gx_grid_param.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

constexpr ROWCOL kRows = 0x7FFFFFFF;

// The address space this process takes now, in bytes.
std::uint64_t AddressSpace()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Runs the disabled test `name` of this program in a child whose address space may grow by `extra`
// bytes over what this process takes; kills it after `seconds`. Empty when it passed.
std::string RunCapped(const std::string& name, std::uint64_t extra, int seconds)
{
    const std::uint64_t cap = AddressSpace() + extra;
    const std::string filter = "--gtest_filter=HugeGridChild.DISABLED_" + name;
    const pid_t pid = fork();
    if (pid < 0)
        return "no child process";
    if (pid == 0) {
        const rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        execl("/proc/self/exe", "huge-grid-child", filter.c_str(), "--gtest_also_run_disabled_tests",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return "still running after " + std::to_string(seconds) + " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "failed with exit code " + std::to_string(WEXITSTATUS(status));
    return {};
}

// A grid of kRows rows shown with the focus.
class HugeGridChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        GXInit(1536, 0, 0);
        grid = std::make_unique<CDemoGrid>();
        grid->SetShowMessageBoxes(false);
        grid->Setup(kRows, 4, 640, 400);
    }
    void Show()
    {
        grid->show();
        grid->activateWindow();
        grid->setFocus();
        QApplication::processEvents();
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(grid.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(grid.get(), &release);
        QApplication::processEvents();
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(grid->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        grid->close();
        grid.reset();
    }
    std::unique_ptr<CDemoGrid> grid;
};

} // namespace

TEST_F(HugeGridChild, DISABLED_ShowsScrollsAndUndoesAGridOfHiddenRows)
{
    ASSERT_TRUE(grid->HideRows(1, kRows));
    Show();
    EXPECT_EQ(grid->GetRowHeight(kRows / 2), 0);
    for (auto [key, mods] :
         {std::pair{Qt::Key_End, Qt::ControlModifier}, std::pair{Qt::Key_PageDown, Qt::NoModifier},
          std::pair{Qt::Key_PageUp, Qt::NoModifier}, std::pair{Qt::Key_Home, Qt::ControlModifier},
          std::pair{Qt::Key_Down, Qt::NoModifier}})
        Key(key, mods);
    grid->repaint();
    // Undo shows every row again, redo hides them again.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(grid->IsRowHidden(1));
    EXPECT_FALSE(grid->IsRowHidden(kRows));
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(grid->GetTopRow(), kRows - 100);
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(grid->IsRowHidden(kRows - 1));
    grid->repaint();
}

TEST_F(HugeGridChild, DISABLED_DraggingABoundaryWithEveryRowSelectedHidesThemAll)
{
    Show();
    grid->SelectRange(CGXRange().SetRows(1, kRows));
    const GXRect header = grid->CalcRectFromRowColEx(1, 0, 1, 0);
    const int x = (header.left + header.right) / 2;
    Mouse(QEvent::MouseButtonPress, QPoint(x, header.bottom), Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPoint(x, header.top + 2), Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPoint(x, header.top - 4), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, QPoint(x, header.top - 4), Qt::NoButton);
    EXPECT_TRUE(grid->IsRowHidden(1));
    EXPECT_TRUE(grid->IsRowHidden(kRows));
    grid->repaint();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(grid->IsRowHidden(kRows / 3));
}

TEST(HugeGrid, AGridOfHiddenRowsIsShownScrolledAndUndoneInBoundedMemoryAndTime)
{
    // The hidden rows' bits take 256 MiB; a gigabyte more is room enough, a few bytes a row is not.
    EXPECT_EQ(RunCapped("ShowsScrollsAndUndoesAGridOfHiddenRows", 1ull << 30, 300), "");
}

TEST(HugeGrid, DraggingARowBoundaryToNothingWithEveryRowSelectedStaysBounded)
{
    EXPECT_EQ(RunCapped("DraggingABoundaryWithEveryRowSelectedHidesThemAll", 1ull << 30, 300), "");
}

namespace {

// Rows that take a default height of 0: only the header row and a few rows far apart have a
// height of their own, so that all of them share one window.
constexpr ROWCOL kSizedRows[] = {3, 1000, kRows / 2, kRows};

void GiveRowsNoDefaultHeight(CDemoGrid& grid)
{
    grid.GetParam()->m_nDefaultRowHeight = 0;
    grid.StoreRowHeight(0, 20);
    for (ROWCOL row : kSizedRows)
        grid.StoreRowHeight(row, 20);
}

QPoint Middle(CDemoGrid& grid, ROWCOL row, ROWCOL col)
{
    const GXRect r = grid.CalcRectFromRowColEx(row, col, row, col);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

} // namespace

TEST_F(HugeGridChild, DISABLED_ShowsClicksSelectsAndResizesAGridOfRowsWithoutDefaultHeight)
{
    GiveRowsNoDefaultHeight(*grid);
    Show();
    grid->repaint();
    // Every sized row shares the window: the bar has nowhere to scroll.
    EXPECT_EQ(grid->GetTopRow(), 1u);
    EXPECT_EQ(grid->CalcClientRowFromPt(Middle(*grid, kRows, 1).y()), grid->GetClientRow(kRows));

    // A click on the middle row's cell makes it current.
    const QPoint middle = Middle(*grid, kRows / 2, 2);
    Mouse(QEvent::MouseButtonPress, middle, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, middle, Qt::NoButton);
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, kRows / 2);
    EXPECT_EQ(col, 2u);

    // Dragging from row 3 to the last row selects every row between.
    Mouse(QEvent::MouseButtonPress, Middle(*grid, 3, 1), Qt::LeftButton);
    Mouse(QEvent::MouseMove, middle, Qt::LeftButton);
    Mouse(QEvent::MouseMove, Middle(*grid, kRows, 3), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Middle(*grid, kRows, 3), Qt::NoButton);
    ASSERT_FALSE(grid->GetParam()->m_selRects.IsEmpty());
    const CGXRange selected = *grid->GetParam()->m_selRects.begin();
    EXPECT_EQ(selected.top, 3u);
    EXPECT_EQ(selected.bottom, kRows);
    grid->repaint();

    // Row 1000 grows by its header boundary; the window shrinks and grows.
    const GXRect header = grid->CalcRectFromRowColEx(1000, 0, 1000, 0);
    const int x = (header.left + header.right) / 2;
    Mouse(QEvent::MouseButtonPress, QPoint(x, header.bottom), Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPoint(x, header.bottom + 5), Qt::LeftButton);
    Mouse(QEvent::MouseMove, QPoint(x, header.bottom + 10), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, QPoint(x, header.bottom + 10), Qt::NoButton);
    EXPECT_EQ(grid->GetRowHeight(1000), 30);
    grid->resize(300, 70);
    QApplication::processEvents();
    grid->repaint();
    for (auto [key, mods] :
         {std::pair{Qt::Key_End, Qt::ControlModifier}, std::pair{Qt::Key_PageUp, Qt::NoModifier},
          std::pair{Qt::Key_PageDown, Qt::NoModifier}, std::pair{Qt::Key_Home, Qt::ControlModifier},
          std::pair{Qt::Key_Down, Qt::NoModifier}}) {
        Key(key, mods);
        grid->repaint();
    }
    grid->resize(640, 400);
    QApplication::processEvents();
    grid->repaint();
}

TEST(HugeGrid, AGridOfRowsWithoutDefaultHeightIsShownClickedSelectedAndResizedInBoundedMemoryAndTime)
{
    EXPECT_EQ(RunCapped("ShowsClicksSelectsAndResizesAGridOfRowsWithoutDefaultHeight", 1ull << 30, 300), "");
}

// A point finds its row past any run of rows without height, before and after it, in both
// directions and in the row headers' boundaries.
TEST(HugeGrid, PointsFindTheRowsAfterLongRunsOfRowsWithoutHeight)
{
    GXInit(1536, 0, 0);
    CDemoGrid grid;
    grid.SetShowMessageBoxes(false);
    grid.Setup(300000, 4, 640, 400);
    grid.GetParam()->m_nDefaultRowHeight = 0;
    grid.StoreRowHeight(0, 20);
    struct Case {
        ROWCOL row;
    } cases[] = {{1}, {70000}, {200000}, {300000}};
    for (const Case& c : cases)
        grid.StoreRowHeight(c.row, 20);
    grid.show();
    QApplication::processEvents();
    const GXRect column = grid.CalcRectFromRowColEx(0, 2, 0, 2);
    const int x = (column.left + column.right) / 2;
    int y = grid.GetGridRect().top + 20;
    for (const Case& c : cases) {
        ROWCOL row = 0, col = 0;
        GXRect cell;
        EXPECT_EQ(grid.HitTest(x, y + 10, row, col, &cell), GX_HITCELL) << c.row;
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(cell.top, y) << c.row;
        EXPECT_EQ(grid.GetRow(grid.CalcClientRowFromPt(y + 19)), c.row);
        y += 20;
    }
    // Below the last row nothing is hit.
    ROWCOL row = 0, col = 0;
    EXPECT_EQ(grid.HitTest(x, y + 10, row, col, nullptr), GX_HITNONE);
    EXPECT_EQ(row, 300001u);
    EXPECT_EQ(grid.CalcBottomRowFromRect(grid.GetGridRect()), 300000u);
    grid.close();
}
