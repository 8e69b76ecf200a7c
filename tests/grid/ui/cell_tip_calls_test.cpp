// What a shown grid tells its cell-tip object: the initial update, mouse moves and the user's
// input while tips are on, size changes, and the changes of rows and columns that hide the tip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_param.h"
#include "platform/messages.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Plugs a recording tip object into a demo grid and checks which grid events reach it. Each
// override of the recorder appends a short word to a log that the test owns, and Has searches that
// log after every step. The object must be installed before the grid is set up and shown, or the
// initial update would pass unrecorded. The main test runs twice: moves, keys and presses should
// arrive only with tips on, while the start, size and hide calls are expected either way.
class RecordingTips : public CGXAbstractCellTips {
public:
    explicit RecordingTips(std::vector<std::string>& log) : m_log(log) {}
    bool RelayMessage(CGXGridCore*, unsigned message, std::uintptr_t, std::intptr_t) override
    {
        // Just key-downs and left presses are logged; other relayed messages leave no entry, so
        // the log shows what the test looks for.
        if (message == platform::WM_KEYDOWN)
            m_log.push_back("key");
        else if (message == platform::WM_LBUTTONDOWN)
            m_log.push_back("press");
        return false;
    }
    void OnMouseMove(CGXGridCore*, unsigned, int x, int y) override
    {
        m_log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnGridSize(CGXGridCore*) override { m_log.push_back("size"); }
    void Hide(CGXGridCore*) override { m_log.push_back("hide"); }
    void OnInitialUpdate(CGXGridCore*) override { m_log.push_back("start"); }

private:
    std::vector<std::string>& m_log;
};

bool Has(const std::vector<std::string>& log, const std::string& entry)
{
    // Matches a whole entry anywhere in the log. Neither order nor repeats matter, so two hides
    // from one change still pass.
    return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST(CellTipCalls, AGridHasNoTipsUntilGivenThem)
{
    GXInit(1536, 0, 0);
    CDemoGrid grid;
    EXPECT_EQ(grid.m_pCellTips, nullptr);
    EXPECT_FALSE(grid.m_bCellTips);
}

TEST(CellTipCalls, TheTipObjectHearsTheGridAndHidesOnRowAndColumnChanges)
{
    GXInit(1536, 0, 0);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "tips on" : "tips off");
        // Declared before the grid so that it is destroyed after it: the grid owns the recorder,
        // which holds a reference to this log until the grid goes.
        std::vector<std::string> log;
        CDemoGrid grid;
        grid.SetShowMessageBoxes(false);
        grid.m_pCellTips = std::make_unique<RecordingTips>(log);
        grid.m_bCellTips = on;
        grid.Setup(20, 5, 400, 300);
        grid.show();
        grid.activateWindow();
        grid.setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(Has(log, "start")) << "the initial update";

        // Emptied before each step, so an entry found later must come from that step and not from
        // showing the grid.
        log.clear();
        // Qt hands a move without a button only to a widget that tracks the mouse.
        grid.setMouseTracking(true);
        QMouseEvent move(QEvent::MouseMove, QPointF(120, 60), QPointF(120, 60), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&grid, &move);
        QTest::keyClick(&grid, Qt::Key_Down);
        QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
        QApplication::processEvents();
        EXPECT_EQ(Has(log, "move 120,60"), on) << "mouse moves only while tips are on";
        EXPECT_EQ(Has(log, "key"), on) << "the user's keys are pre-translated";
        EXPECT_EQ(Has(log, "press"), on);

        log.clear();
        grid.resize(380, 280);
        QApplication::processEvents();
        EXPECT_TRUE(Has(log, "size"));

        // The changes run in this order on one grid, so each starts from the rows and columns the
        // previous one left.
        const struct Change {
            const char* what;
            std::function<void()> run;
        } changes[] = {
            {"insert rows", [&] { grid.InsertRows(3, 2); }},
            {"remove rows", [&] { grid.RemoveRows(3, 4); }},
            {"insert columns", [&] { grid.InsertCols(2, 1); }},
            {"remove columns", [&] { grid.RemoveCols(2, 2); }},
            {"row count", [&] { grid.SetRowCount(25); }},
            {"column count", [&] { grid.SetColCount(4); }},
            // As another view of the grid hears it, while updates are locked.
            {"count while locked",
             [&] {
                 // The lock is set by hand around this one call and must be cleared again, or the
                 // closing of the grid would run locked.
                 grid.GetParam()->m_bLockUpdate = true;
                 grid.UpdateChangedRowCount(20, GX_INVALIDATE, false);
                 grid.GetParam()->m_bLockUpdate = false;
             }},
        };
        for (const Change& change : changes) {
            log.clear();
            change.run();
            EXPECT_TRUE(Has(log, "hide")) << change.what;
        }
        grid.close();
    }
}

} // namespace
