// Covered cells headless: lookups, which requests are refused around existing coverings, enlarging
// and its undo, the current cell inside a new covering, removed rows and columns, and requests at
// the 32-bit ends of rows and columns or loaded lists the pool cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/features/gx_covered_cells.h"
#include "grid/features/gx_direct_moves.h"
#include "grid/features/gx_update_hint.h"
#include "platform/prompts.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

constexpr ROWCOL kEnd = 0x7FFFFFFF;

class CoveredGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid.InstallCommandFactory();
        grid.InstallCoveredCells();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(12, 0);
        grid.SetColCount(12, 0);
        Param().EmptyUndoList();
        Param().EmptyRedoList();
    }
    CGXGridParam& Param() { return *grid.GetParam(); }
    std::size_t Runs() { return Param().m_pCoveredCellPool ? Param().m_pCoveredCellPool->RunsInUse() : 0; }
    bool Cover(ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL r) { return grid.SetCoveredCellsRowCol(t, l, b, r, 0, 0); }
    // The covering of a cell as "t,l,b,r", or "-".
    std::string At(ROWCOL row, ROWCOL col)
    {
        CGXRange r;
        if (!grid.GetCoveredCellsRowCol(row, col, r))
            return "-";
        return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
               std::to_string(r.right);
    }
    // Every covering of the list, sorted, each marked when the pool does not answer its cells.
    std::string Coverings()
    {
        std::vector<std::string> all;
        for (const CGXRange& r : Param().m_coveredCells) {
            const std::string self = At(r.top, r.left);
            all.push_back(self + (At(r.bottom, r.right) == self ? "" : "!pool") + ";");
        }
        std::sort(all.begin(), all.end());
        std::string out;
        for (const std::string& one : all)
            out += one;
        return out;
    }

    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
};

TEST_F(CoveredGrid, EveryCellOfACoveringAnswersItAndNoOther)
{
    ASSERT_TRUE(Cover(2, 2, 4, 5));
    const struct {
        ROWCOL row, col;
        const char* expected;
    } cases[] = {
        {3, 4, "2,2,4,5"}, {2, 2, "2,2,4,5"}, {4, 5, "2,2,4,5"}, {2, 6, "-"},
        {1, 2, "-"},       {5, 5, "-"},       {3, 1, "-"},       {kEnd, 2, "-"},
        {3, 0xFFFFFFFF, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(At(c.row, c.col), c.expected) << c.row << "," << c.col;
}

TEST_F(CoveredGrid, RequestsThatMeetAnExistingCoveringAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(Cover(3, 3, 5, 5));
    const struct {
        const char* what;
        ROWCOL t, l, b, r;
        bool accepted;
    } cases[] = {
        {"overlapping at one corner", 2, 2, 3, 3, false},
        {"overlapping at the far corner", 5, 5, 6, 6, false},
        {"shrinking it in place", 3, 3, 4, 4, false},
        {"around it (inner coverings are refused)", 1, 1, 7, 7, false},
        {"starting inside it", 4, 4, 4, 4, false},
        {"removing where none starts", 2, 2, 2, 2, false},
        {"the same covering again", 3, 3, 5, 5, false},
        {"a single cell elsewhere", 8, 8, 8, 8, false},
        {"a bottom at the 32-bit end", 8, 8, kEnd, 9, false},
        {"a right at the 32-bit end", 8, 8, 9, kEnd, false},
        {"beside it", 3, 6, 5, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Coverings();
        const std::size_t undos = Param().GetUndoList().size();
        EXPECT_EQ(Cover(c.t, c.l, c.b, c.r), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(Coverings(), before);
            EXPECT_EQ(Param().GetUndoList().size(), undos) << "a refusal records nothing";
        }
    }
    EXPECT_EQ(Coverings(), "3,3,5,5;3,6,5,7;");
}

// The undo of an enlargement removes the enlarged covering and sets the old extent again; the
// old extent cannot be stored over the larger one, so a plain set would leave the list stuck.
TEST_F(CoveredGrid, AnEnlargementIsUndoneAndRedoneAndLaterUndosStillWork)
{
    ASSERT_TRUE(Cover(2, 2, 4, 4));
    ASSERT_TRUE(Cover(2, 2, 6, 6));
    EXPECT_EQ(At(6, 6), "2,2,6,6");

    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(Coverings(), "2,2,4,4;");
    EXPECT_EQ(At(5, 5), "-");
    ASSERT_TRUE(grid.Redo());
    EXPECT_EQ(Coverings(), "2,2,6,6;");
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(Coverings(), "2,2,4,4;");
    ASSERT_TRUE(grid.Undo()) << "the undo of the first covering is not blocked";
    EXPECT_EQ(Coverings(), "");
    EXPECT_FALSE(grid.Undo());
    ASSERT_TRUE(grid.Redo());
    ASSERT_TRUE(grid.Redo());
    EXPECT_EQ(Coverings(), "2,2,6,6;");
}

TEST_F(CoveredGrid, TheCurrentCellInsideANewCoveringMovesToItsTopLeftCell)
{
    ASSERT_TRUE(grid.SetCurrentCell(3, 4));
    ASSERT_TRUE(Cover(2, 2, 4, 5));
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid.GetCurrentCell(row, col));
    EXPECT_EQ(row, 2u);
    EXPECT_EQ(col, 2u);
}

// The update of a new covering may be asked for from a cell inside it rather than from its top-left
// cell: a current cell inside the covering still moves to the top-left cell, never to a cell the
// covering hides; one outside stays.
TEST_F(CoveredGrid, AnUpdateFromACellInsideANewCoveringMovesTheCurrentCellToItsTopLeftCell)
{
    const struct {
        ROWCOL fromRow, fromCol, curRow, curCol, wantRow, wantCol;
    } cases[] = {
        {3, 3, 4, 4, 2, 2}, // from inside, current elsewhere inside
        {3, 3, 3, 3, 2, 2}, // from the current cell itself
        {4, 5, 5, 2, 2, 2}, // from the far corner's row
        {3, 3, 7, 7, 7, 7}, // current outside the covering
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromRow) + "," + std::to_string(c.fromCol) + " current " +
                     std::to_string(c.curRow) + "," + std::to_string(c.curCol));
        Param().m_coveredCells.DeleteAll();
        Param().RebuildCoveredCellPool();
        ASSERT_TRUE(grid.SetCurrentCell(c.curRow, c.curCol));
        // Stored first (nothing shown or moved), then updated from the given cell.
        ASSERT_TRUE(grid.StoreCoveredCellsRowCol(2, 2, 5, 5, true));
        grid.UpdateCoveredCellsRowCol(c.fromRow, c.fromCol, 5, 5, 0, false);
        ROWCOL row = 0, col = 0;
        ASSERT_TRUE(grid.GetCurrentCell(row, col));
        EXPECT_EQ(row, c.wantRow);
        EXPECT_EQ(col, c.wantCol);
    }
}

TEST_F(CoveredGrid, RemovedLinesDeleteTheCoveringsStartingInThemAndCutThoseEndingInThemInOneUndoStep)
{
    const struct {
        const char* what;
        bool rows;
        CGXRange coverings[3];
        const char* after;
    } cases[] = {
        // One spanning 1-4 (cut to 1-2), one starting at 4 (deleted), one past them (shifted).
        {"rows 3 to 5", true, {{1, 2, 4, 3}, {4, 5, 5, 5}, {9, 9, 10, 10}}, "1,2,2,3;6,9,7,10;"},
        {"columns 3 to 5", false, {{2, 1, 3, 4}, {5, 4, 5, 5}, {9, 9, 10, 10}}, "2,1,3,2;9,6,10,7;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Param().m_coveredCells.DeleteAll();
        Param().RebuildCoveredCellPool();
        grid.SetRowCount(12, 0);
        grid.SetColCount(12, 0);
        for (const CGXRange& r : c.coverings)
            ASSERT_TRUE(Cover(r.top, r.left, r.bottom, r.right));
        Param().EmptyUndoList();
        Param().EmptyRedoList();
        const std::string before = Coverings();
        ASSERT_TRUE(c.rows ? grid.RemoveRows(3, 5) : grid.RemoveCols(3, 5));
        EXPECT_EQ(Coverings(), c.after);
        EXPECT_EQ(Param().GetUndoList().size(), 1u) << "one undo step";
        ASSERT_TRUE(grid.Undo());
        EXPECT_EQ(Coverings(), before);
        EXPECT_EQ(c.rows ? grid.GetRowCount() : grid.GetColCount(), 12u);
        ASSERT_TRUE(grid.Redo());
        EXPECT_EQ(Coverings(), c.after);
    }
}

// The removal collects what its undo needs before it touches the coverings: refused there, it
// leaves the coverings and the transaction the caller holds as they were.
TEST_F(CoveredGrid, ARemovalRefusedWhileItsUndoIsCollectedLeavesTheCallersTransactionAlone)
{
    grid.SetRowCount(40000, 0);
    ASSERT_TRUE(Cover(3, 2, 4, 3));
    Param().EmptyUndoList();
    const std::string before = Coverings();
    grid.BeginTrans("T");
    ASSERT_TRUE(grid.SetValueRange(CGXRange(1, 1, 1, 1), "kept", 0, 0));
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    prompts.AnswerMessage(platform::IDCANCEL); // too large for the undo buffer: abandoned
    EXPECT_FALSE(grid.RemoveRows(4, 40000));
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(grid.GetRowCount(), 40000u);
    EXPECT_EQ(Coverings(), before);
    EXPECT_EQ(grid.GetValueRowCol(1, 1), "kept") << "the caller's change stays";
    grid.CommitTrans();
    ASSERT_EQ(Param().GetUndoList().size(), 1u);
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(grid.GetValueRowCol(1, 1), "");
}

// A removal closes the transaction it runs in, like every change that opens one of its own; a
// caller that nests it raises the count around it and gets one undo step for everything.
TEST_F(CoveredGrid, ARemovalClosesTheTransactionItRunsInUnlessTheCallerNestsIt)
{
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "not nested");
        Param().m_coveredCells.DeleteAll();
        Param().RebuildCoveredCellPool();
        grid.SetRowCount(12, 0);
        ASSERT_TRUE(Cover(4, 2, 5, 3));
        ASSERT_TRUE(grid.SetValueRange(CGXRange(1, 1, 1, 1), "", 0, 0));
        Param().EmptyUndoList();
        Param().EmptyRedoList();
        grid.BeginTrans("T");
        ASSERT_TRUE(grid.SetValueRange(CGXRange(1, 1, 1, 1), "a", 0, 0));
        if (nested)
            ++Param().m_nUndoCounter;
        ASSERT_TRUE(grid.RemoveRows(3, 5));
        if (nested && Param().m_nUndoCounter > 1)
            --Param().m_nUndoCounter;
        ASSERT_TRUE(grid.SetValueRange(CGXRange(1, 1, 1, 1), "b", 0, 0));
        grid.CommitTrans();
        EXPECT_EQ(Param().m_nUndoCounter, 0u);
        EXPECT_EQ(Param().GetUndoList().size(), nested ? 1u : 2u);
        ASSERT_TRUE(grid.Undo());
        EXPECT_EQ(grid.GetValueRowCol(1, 1), nested ? "" : "a");
        EXPECT_EQ(grid.GetRowCount(), nested ? 12u : 9u);
    }
}

TEST_F(CoveredGrid, AListThePoolCannotHoldIsTrimmedSoListAndPoolAgree)
{
    CGXRangeList& list = Param().m_coveredCells;
    list.AddTail(CGXRange(2, 2, 4, 4));
    list.AddTail(CGXRange(3, 3, 6, 6));             // overlaps the first
    list.AddTail(CGXRange(7, 7, 7, 7));             // a single cell
    list.AddTail(CGXRange(1, 9, kEnd, 9));          // reaches the 32-bit end
    list.AddTail(CGXRange(1, 10, 1 + GX_MAXCOVEREDRUNS, 10)); // past the pool's budget
    list.AddTail(CGXRange(8, 0x7FFFFFF0, 9, 0x7FFFFFFE));     // far right, two rows: kept
    list.AddTail(CGXRange(10, 1, 11, 2));
    Param().CreateCoveredCellPool(); // as after loading
    EXPECT_EQ(Coverings(), "10,1,11,2;2,2,4,4;8,2147483632,9,2147483646;");
    EXPECT_EQ(Runs(), 3u + 2u + 2u);
    EXPECT_EQ(At(9, 0x7FFFFFFE), "8,2147483632,9,2147483646");
}

// A covering may span any number of rows up to the pool's budget; set through the program, it is
// drawn in this view before the other views are told.
TEST_F(CoveredGrid, ATallCoveringIsTakenAndDrawnHereBeforeTheOtherViewsAreTold)
{
    ASSERT_TRUE(Cover(1, 1, 100000, 2));
    EXPECT_EQ(At(99999, 2), "1,1,100000,2");

    struct Logged : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        void RedrawRowCol(ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL r, int flags, bool createHint) override
        {
            log.push_back("redraw");
            CGXGridCore::RedrawRowCol(t, l, b, r, flags, createHint);
        }
        std::vector<std::string> log;
    };
    struct LoggedHints : CGXGridUpdateHintImp {
        std::vector<std::string>* log = nullptr;
        bool HintCoveredCells(CGXGridCore* g, const CGXRange& range, int flags) override
        {
            log->push_back("hint");
            return CGXGridUpdateHintImp::HintCoveredCells(g, range, flags);
        }
    };
    grid_test::FakeWindow window;
    Logged logged(&window);
    logged.InstallCoveredCells();
    logged.OnGridInitialUpdate();
    logged.SetRowCount(12, 0);
    logged.SetColCount(12, 0);
    LoggedHints hints;
    hints.log = &logged.log;
    logged.m_pUpdateHintImp = &hints;
    logged.SetHintSwitch(true);
    logged.log.clear();
    ASSERT_TRUE(logged.SetCoveredCellsRowCol(2, 2, 3, 3, 0, 0));
    EXPECT_EQ(logged.log, (std::vector<std::string>{"redraw", "hint"}));
    logged.m_pUpdateHintImp = nullptr;
}

// A loaded parameter object builds its pool from the archived list; coverings the pool cannot hold
// (here one overlapping an earlier one) are dropped from the list as well.
TEST_F(CoveredGrid, ArchivedCoveringsAreFoundAfterLoadingAndOverlapsAreDropped)
{
    ASSERT_TRUE(Cover(2, 2, 4, 5));
    Param().m_coveredCells.AddTail(CGXRange(3, 3, 6, 6)); // as a hostile archive would hold it
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { Param().Serialize(ar); });
    CGXGridParam back;
    back.CreateCoveredCellPool();
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.m_coveredCells.GetCount(), 1);
    const CGXRange* found = back.m_pCoveredCellPool->Lookup(3, 4);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, CGXRange(2, 2, 4, 5));
    EXPECT_EQ(back.m_pCoveredCellPool->Lookup(6, 6), nullptr);
}

// The pool on its own: a store goes row by row and looks only at the row's left cell, so it stops
// where another covering holds that cell (the rows before stay written) and writes over other
// coverings further right; a store narrower than before clears the columns its value held behind.
// A clear takes whatever value the left cell holds and clears it from there on.
TEST(CoveredCellPool, StoresAndClearsRowByRowFromTheLeftColumn)
{
    struct Step {
        CGXRange range;
        int value; // index into the case's values, -1 clears
    };
    const struct {
        const char* what;
        std::vector<CGXRange> values;
        std::vector<Step> steps;
        bool answer;       // of the last step
        const char* cells; // rows 1 to 5, columns 1 to 7: the letter of the value, or '.'
        std::size_t runs;
    } cases[] = {
        {"a store narrower than before clears the columns behind in the rows written",
         {CGXRange(2, 2, 3, 6)},
         {{CGXRange(2, 2, 3, 6), 0}, {CGXRange(2, 2, 2, 4), 0}},
         true,
         "......./.AAA.../.AAAAA./......./.......",
         2},
        {"a store stops at the first row whose left cell holds another value",
         {CGXRange(3, 1, 4, 2), CGXRange(1, 1, 5, 3)},
         {{CGXRange(3, 1, 4, 2), 0}, {CGXRange(1, 1, 5, 3), 1}},
         false,
         "BBB..../BBB..../AA...../AA...../.......",
         4},
        {"a store writes over another covering right of its left column",
         {CGXRange(3, 3, 4, 4), CGXRange(2, 1, 5, 6)},
         {{CGXRange(3, 3, 4, 4), 0}, {CGXRange(2, 1, 5, 6), 1}},
         true,
         "......./BBBBBB./BBBBBB./BBBBBB./BBBBBB.",
         4},
        {"a single cell is not stored",
         {CGXRange(2, 2, 2, 2)},
         {{CGXRange(2, 2, 2, 2), 0}},
         false,
         "......./......./......./......./.......",
         0},
        {"a clear from inside a covering clears it from that column on",
         {CGXRange(2, 2, 3, 6)},
         {{CGXRange(2, 2, 3, 6), 0}, {CGXRange(2, 4, 3, 4), -1}},
         true,
         "......./.AA..../.AA..../......./.......",
         2},
        {"a clear of a single cell clears its row from there",
         {CGXRange(2, 2, 3, 6)},
         {{CGXRange(2, 2, 3, 6), 0}, {CGXRange(2, 2, 2, 2), -1}},
         true,
         "......./......./.AAAAA./......./.......",
         1},
        {"a clear stops where another value begins",
         {CGXRange(2, 1, 2, 3), CGXRange(2, 4, 2, 6)},
         {{CGXRange(2, 1, 2, 3), 0}, {CGXRange(2, 4, 2, 6), 1}, {CGXRange(2, 2, 2, 2), -1}},
         true,
         "......./A..BBB./......./......./.......",
         2},
        {"a clear where nothing is stored",
         {},
         {{CGXRange(1, 1, 5, 7), -1}},
         false,
         "......./......./......./......./.......",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGXCoveredCellPool pool;
        bool answer = false;
        for (const Step& step : c.steps) {
            const CGXRange& r = step.range;
            answer =
                pool.SetRange(r.top, r.left, r.bottom, r.right,
                              step.value < 0 ? nullptr : &c.values[static_cast<std::size_t>(step.value)]);
        }
        EXPECT_EQ(answer, c.answer);
        std::string cells;
        for (ROWCOL row = 1; row <= 5; ++row) {
            for (ROWCOL col = 1; col <= 7; ++col) {
                const CGXRange* value = pool.Lookup(row, col);
                const auto at = value ? std::find(c.values.begin(), c.values.end(), *value) : c.values.end();
                cells += !value                 ? '.'
                         : at == c.values.end() ? '?'
                                                : static_cast<char>('A' + (at - c.values.begin()));
            }
            cells += row < 5 ? "/" : "";
        }
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(pool.RunsInUse(), c.runs);
    }
}

TEST_F(CoveredGrid, ThePoolRefusesCoveringsPastItsBudgetOfRows)
{
    // Tall coverings side by side until the budget is used up: the next one is refused whole.
    const ROWCOL rows = 65535;
    ROWCOL col = 1;
    while (Runs() + rows <= GX_MAXCOVEREDRUNS) {
        ASSERT_TRUE(Cover(1, col, rows, col)) << col;
        ++col;
    }
    EXPECT_FALSE(Cover(1, col, rows, col));
    EXPECT_EQ(At(rows, col), "-");
    EXPECT_TRUE(Cover(1, col, 2, col)) << "a small one still fits";
}

} // namespace

namespace {

// Moving rows (columns) moves the coverings with them; a covering that the move cut at the end of
// the table comes back whole with Undo, and Redo moves it again.
TEST_F(CoveredGrid, UndoingARowOrColumnMoveGivesBackCoveringsCutAtTheEnd)
{
    auto* moves = new CGXGridMoveRowsColsImp;
    grid.m_pMoveRowsColsImp = moves;
    grid.AddAutoDeleteObject(moves);
    struct Case {
        bool rows;
        const char* moved;
    } cases[] = {{true, "11,1,12,2"}, {false, "1,11,2,12"}};
    for (const Case& c : cases) {
        const CGXRange covering = c.rows ? CGXRange(9, 1, 11, 2) : CGXRange(1, 9, 2, 11);
        ASSERT_TRUE(Cover(covering.top, covering.left, covering.bottom, covering.right));
        ASSERT_TRUE(c.rows ? grid.MoveRows(9, 10, 11) : grid.MoveCols(9, 10, 11));
        EXPECT_EQ(c.rows ? At(12, 2) : At(2, 12), c.moved) << c.rows;
        ASSERT_TRUE(grid.Undo());
        EXPECT_EQ(c.rows ? At(11, 1) : At(1, 11), c.rows ? "9,1,11,2" : "1,9,2,11") << c.rows;
        EXPECT_EQ(Coverings(), c.rows ? "9,1,11,2;" : "1,9,2,11;");
        ASSERT_TRUE(grid.Redo());
        EXPECT_EQ(c.rows ? At(12, 2) : At(2, 12), c.moved) << c.rows;
        ASSERT_TRUE(grid.Undo());
        ASSERT_TRUE(grid.SetCoveredCellsRowCol(covering.top, covering.left, covering.top, covering.left, 0, 0));
        EXPECT_EQ(Coverings(), "");
    }
}

// A move that renumbers a covering's first row (column) redraws the whole grid whatever redraw the
// caller asked for, also with undo off (then it records nothing); a move that leaves every covering
// its number keeps the caller's choice.
TEST_F(CoveredGrid, AMoveThatRenumbersACoveringRedrawsTheWholeGridWithOrWithoutUndo)
{
    auto* moves = new CGXGridMoveRowsColsImp;
    grid.m_pMoveRowsColsImp = moves;
    grid.AddAutoDeleteObject(moves);
    struct Case {
        bool undo, rows;
        ROWCOL first, last, dest;
        bool redrawn;
    } cases[] = {
        {true, true, 2, 3, 6, true},     {false, true, 2, 3, 6, true},     {false, false, 2, 3, 6, true},
        {false, true, 10, 11, 9, false}, {false, false, 10, 11, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.rows ? "rows " : "columns ") << c.first << "-" << c.last
                                          << " to " << c.dest << (c.undo ? " with undo" : " without undo"));
        Param().m_coveredCells.DeleteAll();
        Param().RebuildCoveredCellPool();
        Param().EnableUndo(c.undo);
        ASSERT_TRUE(c.rows ? Cover(4, 1, 5, 2) : Cover(1, 4, 2, 5));
        Param().EmptyUndoList();
        wnd.invalidated.clear();
        ASSERT_TRUE(c.rows ? grid.MoveRows(c.first, c.last, c.dest, 0)
                           : grid.MoveCols(c.first, c.last, c.dest, 0));
        const bool whole =
            std::find(wnd.invalidated.begin(), wnd.invalidated.end(), wnd.client) != wnd.invalidated.end();
        EXPECT_EQ(whole, c.redrawn);
        EXPECT_EQ(Param().GetUndoList().empty(), !c.undo);
    }
    Param().EnableUndo(true);
}

} // namespace
