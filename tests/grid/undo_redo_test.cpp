// Undo and redo of grid changes headless: what each change puts back and takes again, the list
// limit, transactions and rollback, command names and menu texts, removals too large to keep, a
// block whose member fails, and installing the feature.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_command_factory.h"
#include "grid/features/gx_cut_paste.h"
#include "grid/features/gx_hide_cells.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_sort_info.h"
#include "platform/clock.h"
#include "platform/command_target.h"
#include "platform/prompts.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Fixture for a grid of 6 rows and 4 columns on a fake window. A cell holds row * 10 + column as
// text, so "32" is row 3, column 2, and a value seen elsewhere tells which cell it came from.
class UndoGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        // The factory has to be there before a test makes its first change: a grid without one
        // records no undo commands.
        grid.InstallCommandFactory();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(6, 0);
        grid.SetColCount(4, 0);
        for (ROWCOL r = 1; r <= 6; ++r)
            for (ROWCOL c = 1; c <= 4; ++c)
                grid.SetValueRange(CGXRange(r, c, r, c), std::to_string(r * 10 + c), 0, 0);
        // Filling the cells went through recorded calls. Both lists are emptied so that a test
        // counts its own commands from 0.
        Param().EmptyUndoList();
        Param().EmptyRedoList();
    }
    CGXGridParam& Param() { return *grid.GetParam(); }
    // The newest command is at the front of the list, so front() gives the one the next Undo()
    // runs.
    std::size_t Undos() { return Param().GetUndoList().size(); }
    std::size_t Redos() { return Param().GetRedoList().size(); }
    // The table as text: every value, row by row, and the row heights that were set.
    std::string Snapshot()
    {
        // Two states are compared by this one string. Row 2 at height 40 gives
        // "h40:21,22,23,24,|". The loops use the current counts, so an added or lost row or column
        // changes the text too. Column widths and style attributes other than the value are not in
        // it; a test of those has to read them itself.
        std::string out;
        for (ROWCOL r = 1; r <= grid.GetRowCount(); ++r) {
            out += "h" + std::to_string(grid.GetRowHeight(r)) + ":";
            for (ROWCOL c = 1; c <= grid.GetColCount(); ++c)
                out += grid.GetValueRowCol(r, c) + ",";
            out += "|";
        }
        return out;
    }

    // Declared before the grid, which holds its address: members are destroyed in reverse order,
    // so the window outlives the grid.
    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
};

TEST_F(UndoGrid, EveryChangeIsUndoneAndRedone)
{
    // The style carries a value because Snapshot() sees values and not other attributes. With
    // another attribute alone, the check that the change altered the table would stop the test.
    CGXStyle bold;
    bold.SetValue("x");
    // Each case ends with its change undone, so all cases start from the same table and a new one
    // can be added at any place in the list.
    const struct Case {
        const char* what;
        std::function<bool(CGXGridCore&)> change;
    } cases[] = {
        {"a value", [](CGXGridCore& g) { return g.SetValueRange(CGXRange(2, 3, 2, 3), "new", 0, 0); }},
        {"a block of styles", [&](CGXGridCore& g) { return g.SetStyleRange(CGXRange(1, 1, 3, 2), bold); }},
        {"inserted rows", [](CGXGridCore& g) { return g.InsertRows(2, 3); }},
        {"removed rows", [](CGXGridCore& g) { return g.RemoveRows(2, 4); }},
        {"removed last rows", [](CGXGridCore& g) { return g.RemoveRows(5, 6); }},
        {"removed columns", [](CGXGridCore& g) { return g.RemoveCols(2, 3); }},
        {"inserted columns", [](CGXGridCore& g) { return g.InsertCols(1, 2); }},
        {"row heights", [](CGXGridCore& g) { return g.SetRowHeight(2, 3, 40); }},
        {"a smaller row count", [](CGXGridCore& g) { return g.SetRowCount(2); }},
    };
    // Row 3 gets a height of its own, so that the cases which remove or shift it must carry a
    // height along with the values. The command this records is dropped, or the first case would
    // count 2 commands instead of 1.
    grid.SetRowHeight(3, 3, 33);
    Param().EmptyUndoList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Snapshot();
        ASSERT_TRUE(c.change(grid));
        const std::string after = Snapshot();
        ASSERT_NE(before, after);
        // However many cells or lines a change touches, it has to arrive as a single command;
        // otherwise one Undo() would put back just a part of it.
        ASSERT_EQ(Undos(), 1u);
        EXPECT_TRUE(grid.Undo());
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Undos(), 0u);
        EXPECT_EQ(Redos(), 1u);
        EXPECT_TRUE(grid.Redo());
        EXPECT_EQ(Snapshot(), after);
        EXPECT_EQ(Redos(), 0u);
        // The first undo ran the command recorded by the change, this one runs the command built
        // by the redo. It checks that the inverse of an inverse is complete, and it also returns
        // the table to its starting state for the next case.
        EXPECT_TRUE(grid.Undo());
        EXPECT_EQ(Snapshot(), before) << "undone a second time";
        // The second undo left a command to redo. Dropping it lets the next case begin with both
        // lists empty.
        Param().EmptyRedoList();
    }
    EXPECT_FALSE(grid.Undo()) << "the list is empty";
}

// Undoing a size set on a line of the default size gives the line the size it had, which a later
// change of the default no longer changes; lines never set follow the new default.
TEST_F(UndoGrid, AnUndoneSizeKeepsTheSizeTheLineHadWhenTheDefaultChanges)
{
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        // Reads a row height or a column width, so that one body covers both directions.
        auto size = [&](ROWCOL i) { return rows ? grid.GetRowHeight(i) : grid.GetColWidth(i); };
        const int old = rows ? grid.GetDefaultRowHeight() : grid.GetDefaultColWidth();
        ASSERT_EQ(size(2), old);
        ASSERT_TRUE(rows ? grid.SetRowHeight(2, 2, 40) : grid.SetColWidth(2, 2, 140));
        ASSERT_TRUE(grid.Undo());
        EXPECT_EQ(size(2), old);
        ASSERT_TRUE(rows ? grid.SetDefaultRowHeight(old + 7) : grid.SetDefaultColWidth(old + 7));
        EXPECT_EQ(size(2), old) << "the undone line keeps its size";
        EXPECT_EQ(size(3), old + 7) << "a line never set follows the default";
    }
}

// Setting the frozen rows or columns is recorded whenever undo is on and the call is no rollback, a
// count set to what it was included: undoing each step keeps the two lists in step.
TEST_F(UndoGrid, EverySettingOfTheFrozenCountIsRecorded)
{
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        // Undo type 0 is an ordinary call, which is recorded; type 1 is a rollback, which changes
        // the count and records nothing.
        auto set = [&](ROWCOL n, int undoType = 0) {
            return rows ? grid.SetFrozenRows(n, 0, 0, undoType) : grid.SetFrozenCols(n, 0, 0, undoType);
        };
        auto frozen = [&] { return rows ? grid.GetFrozenRows() : grid.GetFrozenCols(); };
        Param().EmptyUndoList();
        Param().EmptyRedoList();
        // The first call goes from 0 to 2, the second from 2 to 2. Their commands therefore put
        // back 0 and 2, and the two undos below pass through 2 before they reach 0.
        ASSERT_TRUE(set(2));
        ASSERT_TRUE(set(2));
        EXPECT_EQ(Undos(), 2u) << "the same count again";
        EXPECT_TRUE(set(3, 1));
        EXPECT_EQ(Undos(), 2u) << "a rollback records nothing";
        // The rollback left the count at 3. Setting it to 2 unrecorded brings it back to the value
        // the two commands on the list start from, so the undos that follow run against the state
        // they were recorded for.
        Param().EnableUndo(false);
        EXPECT_TRUE(set(2));
        EXPECT_EQ(Undos(), 2u) << "undo switched off";
        Param().EnableUndo(true);
        // The newest command belongs to the setting from 2 to 2, so the count does not move, yet
        // the step is used up and goes to the redo list.
        ASSERT_TRUE(grid.Undo());
        EXPECT_EQ(frozen(), 2u);
        ASSERT_TRUE(grid.Undo());
        EXPECT_EQ(frozen(), 0u);
        EXPECT_EQ(Redos(), 2u);
        ASSERT_TRUE(grid.Redo());
        ASSERT_TRUE(grid.Redo());
        EXPECT_EQ(frozen(), 2u);
        EXPECT_EQ(Undos(), 2u);
        set(0);
    }
}

TEST_F(UndoGrid, RemovedRowsComeBackWithTheirStylesAndTheRedoMakesTheCellCurrent)
{
    CGXStyle row;
    row.SetTextColor(0x0000FF);
    // The colour is stored for row 3 as a whole and not in its cells. It is read back below at
    // column 0 with the same kind, -1, which shows that removed rows keep their row style as well
    // as their cell values.
    grid.SetStyleRange(CGXRange().SetRows(3, 3), row, 0, -1);
    grid.SetCurrentCell(2, 2, 0);
    Param().EmptyUndoList();
    // With row 3 gone, the former row 4 takes its place: cell (3, 2) reads "42" until the undo
    // brings "32" back.
    ASSERT_TRUE(grid.RemoveRows(3, 3));
    EXPECT_EQ(grid.GetParam()->GetUndoList().front()->GetName(), "Removing rows ...");
    ASSERT_TRUE(grid.Undo());
    CGXStyle back;
    ASSERT_TRUE(grid.GetStyleRowCol(3, 0, back, 0, -1));
    EXPECT_EQ(back.GetTextColor(), 0x0000FFu);
    EXPECT_EQ(grid.GetValueRowCol(3, 2), "32");
    // The current cell is moved away between undo and redo. Had it stayed at (2, 2), the check
    // below would pass even if the redo left the current cell alone.
    grid.SetCurrentCell(6, 4, 0);
    ASSERT_TRUE(grid.Redo());
    EXPECT_EQ(grid.GetValueRowCol(3, 2), "42");
    ROWCOL r = 0, c = 0;
    ASSERT_TRUE(grid.GetCurrentCell(r, c));
    EXPECT_EQ(std::make_pair(r, c), std::make_pair(ROWCOL{2}, ROWCOL{2})) << "the cell current when the undo ran";

    ASSERT_TRUE(grid.InsertRows(2, 1));
    EXPECT_EQ(grid.GetParam()->GetUndoList().front()->GetName(), "Insert Rows");
}

TEST_F(UndoGrid, TheListKeepsOneMoreThanTheLimitAndANewChangeForgetsTheRedos)
{
    // Each pass records one command, 600 in all, and the last value written is "599". The list
    // holds 513 of them, one more than a limit of 512, so the oldest 87 are gone.
    for (int i = 0; i < 600; ++i)
        grid.SetValueRange(CGXRange(1, 1, 1, 1), std::to_string(i), 0, 0);
    EXPECT_EQ(Undos(), 513u);
    grid.Undo();
    grid.Undo();
    // Undoing "599" gives "598", and undoing that gives "597".
    EXPECT_EQ(grid.GetValueRowCol(1, 1), "597");
    EXPECT_EQ(Redos(), 2u);
    // A new change makes the two redo commands meaningless, as they were built for a table that no
    // longer exists; the redo list has to be empty afterwards.
    grid.SetValueRange(CGXRange(2, 2, 2, 2), "z", 0, 0);
    EXPECT_EQ(Redos(), 0u);
    Param().EnableUndo(false);
    grid.SetValueRange(CGXRange(2, 2, 2, 2), "off", 0, 0);
    // The count is 513 - 2 undone + 1 for "z" = 512. The change to "off" does reach the cell, but
    // the list stays as it is.
    EXPECT_EQ(Undos(), 512u) << "nothing is recorded while undo is off";
}

TEST_F(UndoGrid, ATransactionIsUndoneAndRedoneAsOne)
{
    const std::string before = Snapshot();
    // The commands recorded until the commit are gathered in one block named "T". The second
    // BeginTrans opens no inner block, so the first CommitTrans already closes the whole one.
    grid.BeginTrans("T");
    grid.BeginTrans("ignored"); // joins the open block
    grid.SetValueRange(CGXRange(1, 1, 1, 1), "a", 0, 0);
    grid.SetValueRange(CGXRange(2, 2, 2, 2), "b", 0, 0);
    grid.CommitTrans();
    grid.CommitTrans(); // the counter is at 0: nothing
    const std::string after = Snapshot();
    ASSERT_EQ(Undos(), 1u);
    // The counter has to end at 0 and not below it after the surplus commit. It is unsigned, so
    // one step too many would wrap to a huge value and look like an open transaction.
    EXPECT_EQ(Param().m_nUndoCounter, 0u);
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(Snapshot(), before);
    // CanRedo() both answers whether a redo is possible and writes the menu text, here from the
    // description given to BeginTrans.
    platform::CmdUI redo(0);
    EXPECT_TRUE(grid.CanRedo(&redo));
    EXPECT_EQ(redo.m_strText, "Redo T");
    ASSERT_TRUE(grid.Redo());
    EXPECT_EQ(Snapshot(), after);

    // The block gets no member before it is committed. If it were kept, the user would meet an
    // undo step that does nothing.
    grid.BeginTrans("empty");
    grid.CommitTrans();
    EXPECT_EQ(Undos(), 1u) << "an empty block is not kept";

    // A transaction without a description is undone as "Block".
    grid.BeginTrans("");
    grid.SetValueRange(CGXRange(3, 3, 3, 3), "c", 0, 0);
    grid.CommitTrans();
    ASSERT_TRUE(grid.Undo());
    EXPECT_TRUE(grid.CanRedo(&redo));
    EXPECT_EQ(redo.m_strText, "Redo Block");
}

TEST_F(UndoGrid, RollbackUndoesTheOpenBlockAndKeepsNothingToRedo)
{
    const std::string before = Snapshot();
    grid.BeginTrans("R");
    grid.SetValueRange(CGXRange(1, 1, 1, 1), "a", 0, 0);
    // A removal closes the transaction it runs in: the caller nests it by raising the count.
    ++Param().m_nUndoCounter;
    grid.RemoveRows(4, 5);
    // The removal may have lowered the count itself. If it is still 2, it goes down to 1 here; if
    // it is already 1, it stays. Either way one transaction is open, which Rollback() needs to
    // find.
    if (Param().m_nUndoCounter > 1)
        --Param().m_nUndoCounter;
    // The members are undone newest first: the rows come back, then cell (1, 1). Unlike Undo(),
    // nothing is moved to the redo list, so both lists are empty afterwards.
    grid.Rollback();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Undos(), 0u);
    EXPECT_EQ(Redos(), 0u);
}

TEST_F(UndoGrid, MenuTextsComeFromTheCommandStringTheItemOrTheDefault)
{
    // The cases go through the sources of the text in order of precedence. A command string with a
    // text of its own wins over the item; otherwise the item's text is used and %1 is replaced by
    // the name of the newest command, with a shortcut after the tab kept; an empty item falls back
    // to "Undo " and the name.
    const struct Case {
        unsigned id; // 20126 is a string of three parts separated by line feeds
        const char* itemText;
        const char* expected;
    } cases[] = {
        {20126, "ignored &Undo %1", "Pound###"},
        {57643, "&Undo %1", "&Undo Change Row Heights"},
        {1, "&Undo %1\tCtrl+Z", "&Undo Change Row Heights\tCtrl+Z"},
        {1, "", "Undo Change Row Heights"},
    };
    // Supplies the name that replaces %1, "Change Row Heights".
    grid.SetRowHeight(1, 1, 30);
    for (const Case& c : cases) {
        // The grid keeps the format in this member. Clearing it makes each case work out its
        // format anew instead of using the one left by the case before.
        grid.m_sUndoFormat.clear();
        platform::CmdUI ui(c.id);
        ui.m_strText = c.itemText;
        EXPECT_TRUE(grid.CanUndo(&ui));
        EXPECT_EQ(ui.m_strText, c.expected) << c.id << " " << c.itemText;
    }
    Param().EmptyUndoList();
    grid.m_sUndoFormat.clear();
    // With nothing to undo there is no name to add, so the default text keeps its trailing space,
    // and the menu item is disabled.
    platform::CmdUI empty(1);
    EXPECT_FALSE(grid.CanUndo(&empty));
    EXPECT_FALSE(empty.m_bEnabled);
    EXPECT_EQ(empty.m_strText, "Undo ");
}

TEST_F(UndoGrid, ARemovalTooLargeForTheUndoBufferAsksFirst)
{
    grid.SetRowCount(40000, 0);
    Param().EmptyUndoList();
    // Answers are queued and used in the order the questions come, which lets a message box be
    // tested without a user. ScopedPrompts puts the script in place for the scope of this test.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    prompts.AnswerMessage(platform::IDCANCEL);
    EXPECT_FALSE(grid.RemoveRows(1, 40000));
    EXPECT_EQ(grid.GetRowCount(), 40000u) << "Cancel abandons the removal";
    prompts.AnswerMessage(platform::IDOK);
    EXPECT_TRUE(grid.RemoveRows(1, 40000));
    EXPECT_EQ(grid.GetRowCount(), 0u);
    // Going on has a price: the removed rows cannot be brought back, and the list stays empty
    // instead of holding a step that could restore just a part.
    EXPECT_EQ(Undos(), 0u) << "OK removes without undo information";
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Operation is too large for the undo buffer. Do you want to continue?");
    EXPECT_EQ(asked[0].style, platform::MB_OKCANCEL) << "OK and Cancel, no icon";
}

TEST_F(UndoGrid, AStyleRangeTooLargeForTheUndoBufferAsksFirst)
{
    // The grid must be large enough for a tall range and for a wide one of 0x8000 cells, so that
    // the limit is seen to count cells whichever way they run.
    grid.SetRowCount(40000, 0);
    grid.SetColCount(0x8000, 0);
    Param().EmptyUndoList();
    CGXStyle style;
    style.SetValue("v");
    // The border lies between 0x7FFF = 32767 cells, recorded without a question, and 0x8000 =
    // 32768 cells, which asks. After Cancel nothing is stored and nothing recorded; after OK the
    // cells are stored and the undo list stays empty.
    const struct Case {
        CGXRange range;
        int answer; // 0: no question
        bool stored;
        std::size_t undos;
    } cases[] = {
        {CGXRange(1, 1, 0x7FFF, 1), 0, true, 1},
        {CGXRange(1, 1, 40000, 1), platform::IDCANCEL, false, 0},
        {CGXRange(1, 1, 0x8000, 1), platform::IDCANCEL, false, 0},
        {CGXRange(1, 1, 0x8000, 1), platform::IDOK, true, 0},
        {CGXRange(2, 1, 2, 0x8000), platform::IDCANCEL, false, 0},
        {CGXRange(2, 1, 2, 0x8000), platform::IDOK, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.range.bottom) + "x" + std::to_string(c.range.right) + " answer " +
                     std::to_string(c.answer));
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts use(prompts);
        // With an answer of 0 none is queued, and the count of questions below checks that none
        // was asked.
        if (c.answer)
            prompts.AnswerMessage(c.answer);
        grid.SetStyleRange(c.range, &style, gxOverride, 0, nullptr, 0, 0);
        // The bottom right cell is the last of the range, so finding it set shows that the change
        // ran to its end.
        EXPECT_EQ(grid.GetValueRowCol(c.range.bottom, c.range.right), c.stored ? "v" : "");
        EXPECT_EQ(Undos(), c.undos);
        const auto asked = prompts.AskedSoFar();
        ASSERT_EQ(asked.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(asked[0].text, "Operation is too large for the undo buffer. Do you want to continue?");
            EXPECT_EQ(asked[0].style, platform::MB_OKCANCEL) << "OK and Cancel, no icon";
        }
        // An empty style in copy mode clears the cells for the next case, where an old "v" would
        // make a cancelled change look stored. Command type 1 runs it as a rollback, which is not
        // recorded.
        const CGXStyle empty;
        grid.SetStyleRange(c.range, &empty, gxCopy, 0, nullptr, 0, 1);
        Param().EmptyUndoList();
    }
}

// A data store that keeps an undo log of its own: it tells what the grid asks of it, and hands out
// its undo information as numbered pieces, a new one each time it is asked. An applied piece is
// logged with "refresh" on its first pass (the store takes it over on the second).
class UndoLoggingData : public CGXData {
public:
    // The calls in the order they came. The tests compare this list directly, so a new entry or a
    // changed wording here affects their expected values.
    std::vector<std::string> calls;
    int mode = 0;
    // The grid holds the addresses of these numbers as its undo information. A deque keeps the
    // addresses of its elements when more are added at the end; a vector could move them and leave
    // the grid with dangling pointers.
    std::deque<int> pieces;
    int SetDataUndoMode(int m) override
    {
        calls.push_back("mode " + std::to_string(m));
        // Returns the former mode, so that the caller can put it back when it is done. That is why
        // the logs show "mode 1" followed by "mode 0".
        return std::exchange(mode, m);
    }
    void* GetDataUndoInfo() override
    {
        // The number is the piece's place in order of taking, starting at 1. Nothing is removed
        // from the deque, so a number is not used twice and the newest piece is number
        // pieces.size().
        pieces.push_back(static_cast<int>(pieces.size()) + 1);
        calls.push_back("get " + std::to_string(pieces.back()));
        return &pieces.back();
    }
    bool ApplyDataUndoInfo(void* info, bool undo, bool refresh) override
    {
        // The flags are part of the entry: "apply 1 undo refresh" is a first pass, "apply 1 undo"
        // a pass without refresh, and "apply 1 refresh" one with undo false.
        calls.push_back("apply " + std::to_string(*static_cast<int*>(info)) + (undo ? " undo" : "") +
                        (refresh ? " refresh" : ""));
        return true;
    }
    void FreeDataUndoInfo(void* info) override
    {
        // Pieces are recognised by address and not by value, so a pointer that this store did not
        // hand out is logged as "free other" without being read.
        for (const int& piece : pieces)
            if (&piece == info)
                return calls.push_back("free " + std::to_string(piece));
        calls.push_back("free other");
    }
    void UpdateComputedCells(bool) override { calls.push_back("recompute"); }
    // Each cell stored takes a millisecond of the clock, when one is given.
    platform::ManualClock* clock = nullptr;
    bool StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind) override
    {
        // With a manual clock, storing 2000 cells takes exactly two seconds. A long operation thus
        // reaches its status lines at the same cells in every run, however fast the machine is.
        if (clock)
            clock->Advance(1);
        return CGXData::StoreStyleRowCol(row, col, style, modifyType, kind);
    }
    // Hands the log over and leaves it empty, so that the next check sees just the calls made
    // after this one.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

using UndoCalls = std::vector<std::string>;

// The same grid on a logging store. The new store has the 6 by 4 size but no values, so an undone
// cell reads "" here and not row * 10 + column.
class DataUndoGrid : public UndoGrid {
protected:
    void SetUp() override
    {
        UndoGrid::SetUp();
        data = new UndoLoggingData;
        // The size is written to the store itself, before the grid gets to know it; this way it
        // creates no undo commands.
        data->StoreRowCount(6);
        data->StoreColCount(4);
        Param().SetData(data, true);
    }
    UndoLoggingData* data = nullptr;
};

TEST_F(DataUndoGrid, StoringStylesTellsTheDataStoreWhetherUndoAppliesAndUndoHandsItsInformationBack)
{
    CGXStyle style;
    style.SetValue("v");
    ASSERT_TRUE(grid.SetStyleRange(CGXRange(2, 2, 3, 3), &style, gxOverride, 0, nullptr, 0, 0));
    // The mode is switched on for the storing and restored before the piece is taken. A second
    // "get" would mean that the command had asked again although the style change had already
    // brought its piece.
    EXPECT_EQ(data->Take(), (UndoCalls{"mode 1", "mode 0", "get 1"}))
        << "undo mode on while storing; the piece kept with the styles, none more for the command";
    EXPECT_EQ(data->mode, 0);

    ASSERT_TRUE(grid.Undo());
    // Just the first three entries and the last one are fixed. What the store is asked while the
    // inverse is built lies between them and is left open.
    const UndoCalls undo = data->Take();
    ASSERT_GE(undo.size(), 3u);
    EXPECT_EQ(UndoCalls(undo.begin(), undo.begin() + 3),
              (UndoCalls{"mode 1", "apply 1 undo refresh", "recompute"}))
        << "the styles' piece handed back while the store records, refreshing the cells";
    EXPECT_EQ(undo.back(), "free 1") << "freed with the command once it ran";
    EXPECT_EQ(grid.GetValueRowCol(2, 2), "");

    // Without undo the store records nothing.
    Param().EnableUndo(false);
    ASSERT_TRUE(grid.SetStyleRange(CGXRange(2, 2, 2, 2), &style, gxOverride, 0, nullptr, 0, 0));
    EXPECT_EQ(data->Take().front(), "mode 0");
    Param().EnableUndo(true);
}

TEST_F(DataUndoGrid, EveryRecordedCommandTakesTheStoresInformationAndHandsItBackWhenExecuted)
{
    // A change that knows nothing of the store: its command takes the store's piece when recorded.
    ASSERT_TRUE(grid.SetRowHeight(2, 2, 40, nullptr, 0, 0));
    EXPECT_EQ(data->Take(), (UndoCalls{"get 1"}));

    // Undo hands it back with the store recording the inverse, and the redo command takes the next.
    ASSERT_TRUE(grid.Undo());
    // Piece 1 is handed back between the two mode calls, so what the store does while applying it
    // is recorded as well; piece 2 then holds that inverse and goes to the redo command.
    EXPECT_EQ(data->Take(), (UndoCalls{"mode 1", "apply 1 undo", "mode 0", "get 2"}));
    EXPECT_NE(grid.GetRowHeight(2), 40);
    ASSERT_TRUE(grid.Redo());
    // A redo is the undo of an undo: the store again gets its piece with the undo flag set, and
    // piece 3 goes to the new undo command.
    EXPECT_EQ(data->Take(), (UndoCalls{"mode 1", "apply 2 undo", "mode 0", "get 3"}));
    EXPECT_EQ(grid.GetRowHeight(2), 40);

    // A rollback hands the piece back with the store recording nothing.
    grid.BeginTrans("T");
    ASSERT_TRUE(grid.SetRowHeight(3, 3, 50, nullptr, 0, 0));
    EXPECT_EQ(data->Take(), (UndoCalls{"get 4"})) << "the member's piece";
    grid.Rollback();
    const UndoCalls rollback = data->Take();
    ASSERT_GE(rollback.size(), 3u);
    // The mode is set to 0 before the piece is applied, because a rolled back change must leave
    // nothing that could be redone.
    EXPECT_EQ(UndoCalls(rollback.begin(), rollback.begin() + 3),
              (UndoCalls{"mode 0", "apply 4 undo", "mode 0"}));
    EXPECT_NE(grid.GetRowHeight(3), 50);

    // A command that brings its own piece keeps it.
    int own = 99;
    auto command = std::make_unique<CGXCommand>();
    // The pointer is already set when the command is added, so AddCommand() must not ask the store
    // for another piece: the log stays empty and the command still has its own.
    command->m_pDataUndoInfo = &own;
    grid.AddCommand(std::move(command), 0);
    EXPECT_TRUE(data->Take().empty());
    EXPECT_EQ(Param().GetUndoList().front()->m_pDataUndoInfo, &own);
}

// An insertion, a removal and a style change, undone and redone: the store's undo information is
// taken once a step and goes with one command only, each piece is handed back in one step (a
// removal's around the insertion that undoes it, in two passes), and each piece ends either taken
// over by the store (a second pass) or freed, once, by the time its command is dropped.
TEST_F(DataUndoGrid, EachPieceOfTheStoresInformationIsAppliedOnceAndFreedOnce)
{
    CGXStyle style;
    style.SetValue("v");
    const struct Case {
        const char* what;
        std::function<bool()> change;
    } cases[] = {
        {"insert", [&] { return grid.InsertRows(2, 1, nullptr, nullptr, nullptr, 0, GX_INVALIDATE, 0); }},
        {"remove", [&] { return grid.RemoveRows(2, 3, GX_INVALIDATE, 0); }},
        {"style", [&] { return grid.SetStyleRange(CGXRange(2, 2, 3, 3), &style, gxOverride, 0, nullptr, 0, 0); }},
    };
    // The pieces named in calls: "get N", "apply N ...", "free N".
    auto piecesIn = [](const UndoCalls& calls, const std::string& verb) {
        // The part after the verb up to the next blank is the number: "apply 3 undo refresh" gives
        // "3". In "get 12" no blank follows, so the length becomes very large and substr() stops
        // at the end, giving "12".
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.rfind(verb + " ", 0) == 0)
                out.push_back(call.substr(verb.size() + 1, call.find(' ', verb.size() + 1) - verb.size() - 1));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data->Take();
        // Numbers run on through all cases, so the pieces of this case start after those already
        // handed out.
        const std::size_t firstPiece = data->pieces.size() + 1;
        ASSERT_TRUE(c.change());
        const UndoCalls done = data->Take();
        ASSERT_TRUE(grid.Undo());
        const UndoCalls undone = data->Take();
        ASSERT_TRUE(grid.Redo());
        const UndoCalls redone = data->Take();
        // Dropping the commands makes them free the pieces they still hold. These calls are part
        // of the balance below, so the lists are emptied before the last log is taken.
        Param().EmptyUndoList();
        Param().EmptyRedoList();
        const UndoCalls dropped = data->Take();

        // Each step takes one piece, and the next step hands back that one.
        const auto takenDone = piecesIn(done, "get"), takenUndone = piecesIn(undone, "get");
        ASSERT_EQ(takenDone.size(), 1u) << ::testing::PrintToString(done);
        ASSERT_EQ(takenUndone.size(), 1u) << ::testing::PrintToString(undone);
        std::vector<std::string> appliedUndone = piecesIn(undone, "apply"), appliedRedone = piecesIn(redone, "apply");
        // A piece applied in two passes appears twice in a row, and unique() joins the neighbours:
        // "1", "1" becomes "1". A second piece applied in the same step would remain and fail the
        // comparison.
        appliedUndone.erase(std::unique(appliedUndone.begin(), appliedUndone.end()), appliedUndone.end());
        appliedRedone.erase(std::unique(appliedRedone.begin(), appliedRedone.end()), appliedRedone.end());
        EXPECT_EQ(appliedUndone, std::vector<std::string>{takenDone[0]}) << ::testing::PrintToString(undone);
        EXPECT_EQ(appliedRedone, std::vector<std::string>{takenUndone[0]}) << ::testing::PrintToString(redone);

        // Over the whole round each piece is applied once (its two passes for lines put back) and
        // ends once: taken over by a second pass, or freed.
        UndoCalls all = done;
        for (const UndoCalls* part : {&undone, &redone, &dropped})
            all.insert(all.end(), part->begin(), part->end());
        for (std::size_t n = firstPiece; n <= data->pieces.size(); ++n) {
            const std::string piece = std::to_string(n);
            SCOPED_TRACE("piece " + piece);
            // Whole entries are compared, so "apply 3 undo" does not count "apply 3 undo refresh";
            // the two passes are told apart here.
            const auto count = [&](const std::string& call) { return std::count(all.begin(), all.end(), call); };
            EXPECT_LE(count("apply " + piece + " undo refresh"), 1);
            // The sum covers both endings. A value of 0 would be a piece left behind, 2 a piece
            // taken over and then freed as well, or freed twice.
            EXPECT_EQ(count("apply " + piece + " undo") + count("free " + piece), 1)
                << ::testing::PrintToString(all);
        }
    }
}

// Long style changes with the long operation's work installed, on a manual clock: the status lines
// they show, and ESC pressed at the first one.
// The store also tells which ranges it hears are changing, and refuses moves and copies on asking.
class NoticedData : public UndoLoggingData {
public:
    // While set, the three operations below answer false before the base class is called, so a
    // refused one leaves the data as it was.
    bool refuse = false;
    void OnComputedRangeStored(const CGXRange& r) override
    {
        // A range is written as top,left-bottom,right, so rows 4 to 5 and columns 3 to 4 give
        // "changed 4,3-5,4".
        calls.push_back("changed " + std::to_string(r.top) + "," + std::to_string(r.left) + "-" +
                        std::to_string(r.bottom) + "," + std::to_string(r.right));
    }
    bool StoreCopyCells(const CGXRange& range, ROWCOL row, ROWCOL col, std::uint32_t flags) override
    {
        return !refuse && CGXData::StoreCopyCells(range, row, col, flags);
    }
    bool StoreMoveRows(ROWCOL from, ROWCOL to, ROWCOL dest) override
    {
        return !refuse && CGXData::StoreMoveRows(from, to, dest);
    }
    bool StoreMoveCols(ROWCOL from, ROWCOL to, ROWCOL dest) override
    {
        return !refuse && CGXData::StoreMoveCols(from, to, dest);
    }
};

// A grid with the features for copying, moving and clearing, on a store that reports changed
// ranges. It is filled with the same row * 10 + column values as the base fixture, so the values
// name their first place here too.
class DataMoveGrid : public UndoGrid {
protected:
    void SetUp() override
    {
        UndoGrid::SetUp();
        grid.InstallDirectCopyMoveCells();
        grid.InstallMoveRowsCols();
        grid.InstallClearCells();
        data = new NoticedData;
        data->StoreRowCount(6);
        data->StoreColCount(4);
        for (ROWCOL r = 1; r <= 6; ++r)
            for (ROWCOL c = 1; c <= 4; ++c) {
                // The cells are filled before SetData(), directly in the store, so the grid
                // records no commands for them.
                CGXStyle v;
                v.SetValue(std::to_string(r * 10 + c));
                data->StoreStyleRowCol(r, c, &v, gxOverride, 0);
            }
        Param().SetData(data, true);
        // Drops what was logged while the store was being put in place, so that each test starts
        // with an empty log.
        data->Take();
    }
    NoticedData* data = nullptr;
};

TEST_F(DataMoveGrid, ACopyOrMoveOfCellsTellsTheStoreWhatChangesAndLetsItFinish)
{
    // The block of 2 by 2 cells lands on rows 4 to 5 and columns 3 to 4. Its last cell (2, 2) goes
    // to (5, 4), which therefore reads "22".
    ASSERT_TRUE(grid.CopyCellsTo(CGXRange(1, 1, 2, 2), 4, 3));
    EXPECT_EQ(data->Take(), (UndoCalls{"changed 4,3-5,4", "mode 1", "mode 0", "get 1", "recompute"}))
        << "told of the destination, recording while it copies, its piece with the command";
    EXPECT_EQ(grid.GetValueRowCol(5, 4), "22");

    ASSERT_TRUE(grid.MoveCellsTo(CGXRange(1, 1, 2, 2), 4, 1));
    const UndoCalls moved = data->Take();
    ASSERT_GE(moved.size(), 3u);
    // A move changes two places, and both must be reported: formulas may depend on the cells that
    // were emptied as well as on those that were filled.
    EXPECT_EQ(UndoCalls(moved.begin(), moved.begin() + 2), (UndoCalls{"changed 4,1-5,2", "changed 1,1-2,2"}))
        << "the destination, then the source";
    EXPECT_EQ(moved.back(), "recompute");
    EXPECT_EQ(grid.GetValueRowCol(5, 2), "22");

    // While the grid holds the store's notices back, a move tells nothing.
    grid.LockDataHooks(true);
    // Moves the block back to its old place, now with the notices locked; the loop below looks for
    // the absence of "changed" entries and leaves the other calls open.
    ASSERT_TRUE(grid.MoveCellsTo(CGXRange(4, 1, 5, 2), 1, 1));
    grid.LockDataHooks(false);
    for (const std::string& call : data->Take())
        EXPECT_NE(call.rfind("changed", 0), 0u) << call;

    // A copy the store refuses leaves no information behind and no undo step.
    data->refuse = true;
    const std::size_t undos = Undos();
    EXPECT_FALSE(grid.CopyCellsTo(CGXRange(1, 1, 2, 2), 4, 3));
    const UndoCalls refused = data->Take();
    // The newest piece has the number pieces.size(). No command was recorded that could own it, so
    // it has to be freed before the call returns.
    EXPECT_NE(std::find(refused.begin(), refused.end(), "free " + std::to_string(data->pieces.size())),
              refused.end())
        << ::testing::PrintToString(refused);
    EXPECT_EQ(Undos(), undos);
}

TEST_F(DataMoveGrid, ADirectCopyTooLargeForTheUndoBufferAsksWithOkAndCancelOnly)
{
    // The 40000 cells are copied one row further down and end in row 40001, so the grid needs more
    // rows than the source has.
    grid.SetRowCount(40010, 0);
    Param().EmptyUndoList();
    // Cancel comes first, while cell (2, 3) still holds its own "23". After OK it holds "11" from
    // (1, 1), and that copy has no undo step.
    for (const int answer : {platform::IDCANCEL, platform::IDOK}) {
        SCOPED_TRACE(answer);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts use(prompts);
        prompts.AnswerMessage(answer);
        EXPECT_EQ(grid.CopyCellsTo(CGXRange(1, 1, 40000, 1), 2, 3), answer == platform::IDOK);
        EXPECT_EQ(grid.GetValueRowCol(2, 3), answer == platform::IDOK ? "11" : "23");
        EXPECT_EQ(Undos(), 0u);
        const auto asked = prompts.AskedSoFar();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "Operation is too large for the undo buffer. Do you want to continue?");
        EXPECT_EQ(asked[0].style, platform::MB_OKCANCEL) << "no icon";
    }
}

TEST_F(DataMoveGrid, ARowOrColumnMoveLetsTheStoreRecordItAndDropsWhatARefusedOneLeft)
{
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        data->Take();
        auto move = [&] { return rows ? grid.MoveRows(1, 2, 3) : grid.MoveCols(1, 2, 3); };
        ASSERT_TRUE(move());
        const UndoCalls done = data->Take();
        // The entry right after "mode 1" must be "mode 0": the store records during the move and
        // is asked for nothing else in between.
        const auto on = std::find(done.begin(), done.end(), "mode 1");
        ASSERT_NE(on, done.end()) << ::testing::PrintToString(done);
        EXPECT_EQ(*std::next(on), "mode 0") << "only around the move";
        data->refuse = true;
        EXPECT_FALSE(move());
        data->refuse = false;
        const UndoCalls refused = data->Take();
        EXPECT_NE(std::find(refused.begin(), refused.end(), "free " + std::to_string(data->pieces.size())),
                  refused.end())
            << ::testing::PrintToString(refused);
    }
}

// A store that moved its lines itself: the sizes and the selection still follow them.
TEST_F(DataMoveGrid, LinesAlreadyMovedByTheStoreStillTakeTheirSizesAlong)
{
    // The store refuses to move lines for the whole test, so the lines can change place just by
    // the caller's word that they have already been moved.
    data->refuse = true;
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        ASSERT_TRUE(rows ? grid.SetRowHeight(1, 1, 40, nullptr, 0, 0)
                         : grid.SetColWidth(1, 1, 90, nullptr, 0, 0));
        const int size = rows ? grid.GetRowHeight(1) : grid.GetColWidth(1);
        auto store = [&](bool already) {
            return rows ? grid.StoreMoveRows(1, 1, 3, already) : grid.StoreMoveCols(1, 1, 3, already);
        };
        auto sizeAt = [&](ROWCOL line) { return rows ? grid.GetRowHeight(line) : grid.GetColWidth(line); };
        EXPECT_FALSE(store(false)) << "nothing moved";
        EXPECT_EQ(sizeAt(1), size);
        EXPECT_TRUE(store(true));
        EXPECT_EQ(sizeAt(3), size);
        EXPECT_NE(sizeAt(1), size);
    }
}

TEST_F(DataMoveGrid, ClearingABlockTellsTheStoreOfTheBlockOnce)
{
    for (const bool styles : {false, true}) {
        SCOPED_TRACE(styles);
        CGXRangeList list;
        list.AddTail(CGXRange(2, 2, 3, 3));
        ASSERT_TRUE(grid.ClearCells(list, styles));
        UndoCalls changed;
        // Other calls in the log are passed over; the comparison below then asks for exactly one
        // notice for the 2 by 2 block, and not one for each of its 4 cells.
        for (const std::string& call : data->Take())
            if (call.rfind("changed", 0) == 0)
                changed.push_back(call);
        EXPECT_EQ(changed, UndoCalls{"changed 2,2-3,3"});
        EXPECT_EQ(grid.GetValueRowCol(3, 3), "");
        // Brings the values back, or the second pass would clear cells that are already empty.
        grid.Undo();
        data->Take();
    }
}

// The hooks and the library state set up here are shared by the whole test program, so TearDown()
// has to put them back. The status hook also holds a pointer to this fixture and must not stay
// behind it.
class LongDataUndoGrid : public DataUndoGrid {
protected:
    void SetUp() override
    {
        DataUndoGrid::SetUp();
        GXGetLibraryState()->InstallLongOperation();
        GXLongOperationHooks& hooks = GXGetLongOperationHooks();
        hooks.status = [this](const std::string& text) {
            statuses.push_back(text);
            // The flag is cleared with the first status line, so ESC is pressed once. Left set, it
            // would stop later work of the same test as well.
            if (escapeAtStatus)
                CGXLongOperation::s_bCancelKey = true, escapeAtStatus = false;
            return true;
        };
        data->clock = &clock;
    }
    void TearDown() override
    {
        // The clock is a member of this class and is destroyed before the grid of the base class,
        // so the store lets go of it first.
        data->clock = nullptr;
        GXGetLongOperationHooks() = {};
        GXGetLibraryState()->m_pLongOperationImp = nullptr; // the other tests run without it
    }
    bool Shown(const std::string& start) const
    {
        // Compares the beginning only, as a status line may go on with a percentage.
        return std::any_of(statuses.begin(), statuses.end(),
                           [&](const std::string& s) { return s.rfind(start, 0) == 0; });
    }
    std::size_t Stored(ROWCOL rows)
    {
        // Counts the cells of column 1 that hold "v"; 0 after an undo or a rollback shows that no
        // cell was left changed.
        std::size_t n = 0;
        for (ROWCOL r = 1; r <= rows; ++r)
            n += grid.GetValueRowCol(r, 1) == "v" ? 1 : 0;
        return n;
    }

    platform::ManualClock clock{5000};
    // Declared after the clock it puts in place, so that it is destroyed first and the clock is
    // still there when the former one comes back.
    platform::ScopedClock useClock{clock};
    std::vector<std::string> statuses;
    bool escapeAtStatus = false;
};

TEST_F(LongDataUndoGrid, AChangeShowsStoringAndItsUndoShowsRestoring)
{
    data->StoreRowCount(2000);
    CGXStyle style;
    style.SetValue("v");
    ASSERT_TRUE(grid.SetStyleRange(CGXRange(1, 1, 2000, 1), &style, gxOverride, 0, nullptr, 0, 0));
    EXPECT_TRUE(Shown("Storing cells ....")) << ::testing::PrintToString(statuses);
    EXPECT_FALSE(Shown("Restoring cells ..."));
    // The lines shown while storing are dropped, so the checks below see the undo alone.
    statuses.clear();
    ASSERT_TRUE(grid.Undo());
    EXPECT_TRUE(Shown("Restoring cells ...")) << ::testing::PrintToString(statuses);
    EXPECT_FALSE(Shown("Storing cells ...."));
    EXPECT_EQ(Stored(2000), 0u);
}

// Undoing a block of several steps shows the block's own text with its progress; the steps' own
// long operations keep their texts and percentages to themselves.
TEST_F(LongDataUndoGrid, UndoingABlockShowsTheBlocksTextAndProgress)
{
    data->StoreRowCount(2000);
    CGXStyle style;
    style.SetValue("v");
    grid.BeginTrans("Fill");
    ASSERT_TRUE(grid.SetStyleRange(CGXRange(1, 1, 2000, 1), &style, gxOverride, 0, nullptr, 0, 0));
    ASSERT_TRUE(grid.SetStyleRange(CGXRange(1, 2, 2000, 2), &style, gxOverride, 0, nullptr, 0, 0));
    grid.CommitTrans();
    statuses.clear();
    ASSERT_TRUE(grid.Undo());
    // Two members make up the block, so the progress goes up by 50% for each. The list is compared
    // as a whole: one line from a member's own operation would break it.
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"Undoing Fill ...  50%. ", "Undoing Fill ... 100%. ", "Done."}));
    // The block held back the percentages of the operations within it. The level must be back at
    // -1, or later operations would go on hiding theirs.
    EXPECT_EQ(CGXLongOperation::s_nLevelForPercent, -1);
    EXPECT_EQ(Stored(2000), 0u);
}

// ESC while storing, and the rollback chosen: the cells done are restored, the store's own undo
// information is handed back (recording nothing) and the cells it changed are recomputed.
TEST_F(LongDataUndoGrid, ARolledBackChangeHandsTheStoresInformationBackAndRecomputes)
{
    data->StoreRowCount(2000);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    // IDRETRY is the answer that rolls the stopped change back.
    prompts.AnswerMessage(platform::IDRETRY);
    escapeAtStatus = true;
    CGXStyle style;
    style.SetValue("v");
    data->Take();
    EXPECT_FALSE(grid.SetStyleRange(CGXRange(1, 1, 2000, 1), &style, gxOverride, 0, nullptr, 0, 0));
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(Stored(2000), 0u) << "every cell done is restored";
    EXPECT_TRUE(Param().GetUndoList().empty());
    const UndoCalls calls = data->Take();
    // The position of a call, or calls.size() if it is missing. A missing call would still count
    // as later than any found one, so the comparisons with calls.size() are needed besides those
    // of the order.
    const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    const std::size_t get = static_cast<std::size_t>(at("get 1"));
    ASSERT_LT(get, calls.size()) << ::testing::PrintToString(calls);
    // Applying before recomputing matters: computed cells have to be worked out from the values
    // the store has put back. The piece is freed after it was applied, and the entry carries no
    // "undo".
    EXPECT_LT(at("get 1"), at("apply 1 refresh")) << ::testing::PrintToString(calls);
    EXPECT_LT(at("apply 1 refresh"), at("recompute")) << ::testing::PrintToString(calls);
    EXPECT_LT(at("recompute"), static_cast<std::ptrdiff_t>(calls.size()));
    EXPECT_LT(at("apply 1 refresh"), at("free 1")) << ::testing::PrintToString(calls);
    EXPECT_LT(at("free 1"), static_cast<std::ptrdiff_t>(calls.size()));
}

// A change too large for undo information, stored without it: what the store recorded while
// undo applied is freed, finished or stopped, and does not ride on the next command.
TEST_F(LongDataUndoGrid, WhatTheStoreRecordedIsFreedWhenNoCommandTakesIt)
{
    // 0x8000 cells in one column are the smallest change that brings up the question about the
    // undo buffer.
    data->StoreRowCount(0x8000);
    CGXStyle style;
    style.SetValue("v");
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "stopped" : "finished");
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts use(prompts);
        prompts.AnswerMessage(platform::IDOK); // go on without undo
        if (escape)
            prompts.AnswerMessage(platform::IDYES); // stop (nothing to roll back)
        escapeAtStatus = escape;
        data->Take();
        // The number the next piece will get; it differs between the two passes because the count
        // runs on.
        const std::size_t piece = data->pieces.size() + 1;
        EXPECT_EQ(grid.SetStyleRange(CGXRange(1, 1, 0x8000, 1), &style, gxOverride, 0, nullptr, 0, 0), !escape);
        EXPECT_EQ(prompts.AskedSoFar().size(), escape ? 2u : 1u);
        EXPECT_TRUE(Param().GetUndoList().empty());
        const std::string n = std::to_string(piece);
        // The store records until the question has been dealt with, so a piece exists although no
        // command is made. It must be freed at once, or the next command would pick up information
        // about a change that is not its own.
        EXPECT_EQ(data->Take(), (UndoCalls{"mode 1", "mode 0", "get " + n, "free " + n}));
        const CGXStyle empty;
        grid.SetStyleRange(CGXRange(1, 1, 0x8000, 1), &empty, gxCopy, 0, nullptr, 0, 1);
    }
}

// A command that fails when executed, counting its runs.
class FailingCmd : public CGXCommand {
public:
    // The counter belongs to the test and is held by reference, so it can be read whatever becomes
    // of the command.
    explicit FailingCmd(int& runs) : m_runs(runs) {}
    bool Execute(CGXGridCore*, int) override { return ++m_runs, false; }
    std::string GetName() const override { return "fails"; }
    int& m_runs;
};

TEST_F(UndoGrid, ABlockWhoseMemberFailsLeavesTheTableAsBeforeAndStaysToBeTriedAgain)
{
    int runs = 0;
    grid.BeginTrans("B");
    // The failing member is added first and so undone last: the value is put back, then the
    // failure comes. This gives the undo something to reverse; in the other order it would stop
    // before any change.
    grid.AddCommand(std::make_unique<FailingCmd>(runs), 0);
    grid.SetValueRange(CGXRange(1, 1, 1, 1), "changed", 0, 0);
    grid.CommitTrans();
    const std::string after = Snapshot();
    EXPECT_FALSE(grid.Undo());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Snapshot(), after) << "the members undone before the failure are applied again";
    EXPECT_EQ(Undos(), 1u) << "the block stays at the head";
    // The inverse commands built for the members before the failure must be dropped, since they
    // describe an undo that did not take place.
    EXPECT_EQ(Redos(), 0u) << "no half-built inverse is left to redo";
    EXPECT_FALSE(grid.Undo());
    EXPECT_EQ(Snapshot(), after);

    // A single failing command stays at the head.
    Param().EmptyUndoList();
    grid.AddCommand(std::make_unique<FailingCmd>(runs), 0);
    EXPECT_FALSE(grid.Undo());
    EXPECT_EQ(Undos(), 1u);
}

TEST_F(UndoGrid, TheRangeNameCommandsCarryTheirTextsAndAnswerWhatTheGridsNamedRangesAnswer)
{
    CGXAbstractCommandFactory* factory = grid.m_pCommandFactory;
    ASSERT_NE(factory, nullptr);
    // The commands are held by unique_ptr and cannot be copied, so the cases are built in place
    // and read by reference.
    struct Case {
        std::unique_ptr<CGXCommand> command;
        std::string text;
    };
    Case cases[] = {
        {factory->CreateSetRangeNameCmd("Total", true, CGXRange(1, 1, 2, 2), 0), "Set Range Name"},
        {factory->CreateSetRangeNameCmd("Total", false, CGXRange(), 0), "Set Range Name"},
        {factory->CreateDeleteRangeNameCmd("Total", CGXRange(1, 1, 2, 2), std::make_unique<CGXNoObject>(), 0),
         "Delete Range Name"},
    };
    const std::string before = Snapshot();
    for (const Case& c : cases) {
        ASSERT_NE(c.command, nullptr) << c.text;
        EXPECT_EQ(c.command->GetName(), c.text);
        // No feature keeps named ranges in this grid: the grid answers 0 and so does the command.
        EXPECT_FALSE(c.command->Execute(&grid, 2)) << c.text;
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Undos(), 0u);
}

// A grid that notes what reaches the members a derived grid may take over.
class OverridingGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    using CGXGridCore::SetStyleRange;
    bool SetStyleRange(const CGXRange& range, const CGXStyle* style, int modifyType, int kind,
                       const std::vector<std::unique_ptr<CGXStyle>>* restore, int flags, int cmdType,
                       void* dataUndoInfo) override
    {
        // Notes the command type before passing the call on unchanged, so the grid behaves as
        // without the override.
        calls.push_back("style " + std::to_string(cmdType));
        return CGXGridCore::SetStyleRange(range, style, modifyType, kind, restore, flags, cmdType,
                                          dataUndoInfo);
    }
    bool MoveCurrentCellEx(int direction, ROWCOL count) override
    {
        calls.push_back("move " + std::to_string(direction) + "," + std::to_string(count));
        return CGXGridCore::MoveCurrentCellEx(direction, count);
    }
    std::vector<std::string> calls;
};

TEST(GridOverrides, StyleChangesTheirUndoAndCellMovesReachADerivedGrid)
{
    grid_test::PinGridEnvironment();
    grid_test::FakeWindow wnd;
    OverridingGrid derived(&wnd);
    derived.InstallCommandFactory();
    derived.OnGridInitialUpdate();
    derived.SetRowCount(4, 0);
    derived.SetColCount(4, 0);
    // The calls go through a reference to the base class, so they arrive in the derived grid by
    // virtual dispatch alone.
    CGXGridCore& grid = derived;
    grid.SetValueRange(CGXRange(2, 2, 2, 2), "v", 0, 0);
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(grid.GetValueRowCol(2, 2), "");
    grid.MoveCurrentCellEx(GX_DOWN, 2);
    // Setting a value arrives as a style change of type 0 and its undo as one of type 2, so a
    // derived grid can watch both in one member.
    EXPECT_EQ(derived.calls,
              (std::vector<std::string>{"style 0", "style 2", "move " + std::to_string(GX_DOWN) + ",2"}));
}

// Hiding, moving, covering, sorting and moving cells record their undo commands through the
// factory's creators, and undoing a hide goes through the grid's own hide operation.
TEST(GridOverrides, RecordedCommandsComeFromTheFactoryAndAnUndoneHideReachesADerivedGrid)
{
    grid_test::PinGridEnvironment();
    // Notes which creator was called and leaves the building to the base class, so that the
    // commands recorded still work when they are undone.
    struct CountingFactory : CGXCommandFactory {
        std::vector<std::string> made;
        std::unique_ptr<CGXCommand> CreateHideRowsCmd(std::uint32_t f, std::uint32_t l,
                                                      std::vector<GXLineRun> former, int m) override
        {
            made.push_back("hide rows");
            return CGXCommandFactory::CreateHideRowsCmd(f, l, std::move(former), m);
        }
        std::unique_ptr<CGXCommand> CreateHideColsCmd(std::uint32_t f, std::uint32_t l,
                                                      std::vector<GXLineRun> former, int m) override
        {
            made.push_back("hide cols");
            return CGXCommandFactory::CreateHideColsCmd(f, l, std::move(former), m);
        }
        std::unique_ptr<CGXCommand> CreateMoveRowsCmd(std::uint32_t f, std::uint32_t l, std::uint32_t d,
                                                      int m) override
        {
            made.push_back("move rows");
            return CGXCommandFactory::CreateMoveRowsCmd(f, l, d, m);
        }
        std::unique_ptr<CGXCommand> CreateMoveColsCmd(std::uint32_t f, std::uint32_t l, std::uint32_t d,
                                                      int m) override
        {
            made.push_back("move cols");
            return CGXCommandFactory::CreateMoveColsCmd(f, l, d, m);
        }
        std::unique_ptr<CGXCommand> CreateSetCoveredCellsCmd(const CGXRange& r, bool replace, int m) override
        {
            made.push_back("cover");
            return CGXCommandFactory::CreateSetCoveredCellsCmd(r, replace, m);
        }
        std::unique_ptr<CGXCommand> CreateMoveDataRowsCmd(const CGXRange& r, std::vector<std::uint32_t> order,
                                                          int m) override
        {
            made.push_back("sort rows");
            return CGXCommandFactory::CreateMoveDataRowsCmd(r, std::move(order), m);
        }
        std::unique_ptr<CGXCommand> CreateMoveDataColsCmd(const CGXRange& r, std::vector<std::uint32_t> order,
                                                          int m) override
        {
            made.push_back("sort cols");
            return CGXCommandFactory::CreateMoveDataColsCmd(r, std::move(order), m);
        }
        std::unique_ptr<CGXCommand> CreateMoveCellsCmd(const CGXRange& r, std::uint32_t row,
                                                       std::uint32_t col,
                                                       std::unique_ptr<CGXDataUndoMoveCellsInfo> info,
                                                       int m) override
        {
            made.push_back("move cells");
            return CGXCommandFactory::CreateMoveCellsCmd(r, row, col, std::move(info), m);
        }
    };
    struct HidingGrid : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        std::vector<int> hideModes;
        bool HideRows(ROWCOL first, ROWCOL last, bool hide, const bool* flags, int redraw, int mode) override
        {
            hideModes.push_back(mode);
            return CGXGridCore::HideRows(first, last, hide, flags, redraw, mode);
        }
    };
    grid_test::FakeWindow wnd;
    CountingFactory factory; // outlives the grid, which empties its lists through it
    HidingGrid grid(&wnd);
    // Assigned directly in place of InstallCommandFactory(), so that the grid records through the
    // counting factory.
    grid.m_pCommandFactory = &factory;
    grid.InstallHideCells();
    grid.InstallMoveRowsCols();
    grid.InstallCoveredCells();
    grid.InstallSort();
    grid.InstallDirectCopyMoveCells();
    grid.OnGridInitialUpdate();
    grid.SetRowCount(8, 0);
    grid.SetColCount(4, 0);
    // The first column runs from "8" down to "1", so sorting by it has to move rows. Rows already
    // in order might give the sort nothing to record.
    for (ROWCOL r = 1; r <= 8; ++r)
        grid.SetValueRange(CGXRange(r, 1, r, 1), std::to_string(9 - r), 0, 0);
    CGXSortInfoArray keys;
    keys.InsertAt(0, CGXSortInfo(), 1);
    keys[0].nRC = 1;
    CGXSortInfoArray colKeys;
    colKeys.InsertAt(0, CGXSortInfo(), 1);
    colKeys[0].nRC = 1;

    // The override in HidingGrid declares no default arguments, so the short call with two has to
    // go through the base class; it still reaches the override.
    CGXGridCore& core = grid;
    ASSERT_TRUE(core.HideRows(2, 3));
    ASSERT_TRUE(grid.HideCols(2, 2));
    ASSERT_TRUE(grid.MoveRows(5, 5, 7));
    ASSERT_TRUE(grid.MoveCols(3, 3, 4));
    ASSERT_TRUE(grid.SetCoveredCellsRowCol(6, 2, 7, 3));
    grid.SortRows(CGXRange().SetTable(), keys);
    grid.SortCols(CGXRange().SetTable(), colKeys);
    ASSERT_TRUE(grid.MoveCellsTo(CGXRange(8, 4, 8, 4), 1, 4));
    for (const char* made : {"hide rows", "hide cols", "move rows", "move cols", "cover", "sort rows",
                             "sort cols", "move cells"})
        EXPECT_NE(std::find(factory.made.begin(), factory.made.end(), made), factory.made.end()) << made;

    // Stops when the list is empty or an undo fails. A failing command stays at the head, so a
    // test of the size alone would loop without end.
    while (grid.GetParam()->GetUndoList().size() > 0 && grid.Undo()) {
    }
    EXPECT_FALSE(grid.IsRowHidden(2));
    // Mode 0 was noted when the rows were hidden; a 2 can come just from the undo, which shows
    // that it called the virtual member and did not change the rows behind its back.
    EXPECT_NE(std::find(grid.hideModes.begin(), grid.hideModes.end(), 2), grid.hideModes.end())
        << "the undo went through the grid's own HideRows";
}

TEST(GridFeatureInstall, TheFactoryInstallsOnceAndAGridWithoutItAnswersNeutrally)
{
    grid_test::FakeWindow wnd;
    CGXGridCore plain(&wnd);
    EXPECT_EQ(plain.m_pCommandFactory, nullptr) << "no control factory headless";
    plain.OnGridInitialUpdate();
    plain.SetRowCount(3, 0);
    plain.SetValueRange(CGXRange(1, 1, 1, 1), "v", 0, 0);
    // The value is stored all the same; it is the recording that needs the factory, and Undo()
    // then answers false.
    EXPECT_TRUE(plain.GetParam()->GetUndoList().empty());
    EXPECT_FALSE(plain.Undo());

    plain.InstallCommandFactory();
    CGXAbstractCommandFactory* first = plain.m_pCommandFactory;
    ASSERT_NE(first, nullptr);
    // A second installation must keep the first factory, since commands and callers may already
    // refer to it.
    plain.InstallCommandFactory();
    EXPECT_EQ(plain.m_pCommandFactory, first);
    plain.SetValueRange(CGXRange(1, 1, 1, 1), "w", 0, 0);
    EXPECT_TRUE(plain.Undo());
    // Recording starts with the installation, and the undo brings back "v", which was stored
    // before there was a factory: the command takes the old value from the table.
    EXPECT_EQ(plain.GetValueRowCol(1, 1), "v");
}

} // namespace
