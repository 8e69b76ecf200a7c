// Undo and redo from the keyboard in a shown grid: typed values, inserted and removed rows, with
// Ctrl+Z and Alt+Backspace for Undo and Ctrl+R and Ctrl+Backspace for Redo; an edit in progress is
// what the first Undo command takes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_grid_param.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Each test starts with a fresh grid of 50 rows and 6 columns, sends keys through the fixture, and
// judges the result by cell values, the row count and the undo list.
class GridUndoKeys : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override { ShowGrid(50, 6); }
    // Return ends the edit and stores the text, so each call leaves a finished edit to undo.
    void TypeInto(ROWCOL row, ROWCOL col, const QString& text)
    {
        grid->SetCurrentCell(row, col, 0);
        Type(text);
        Key(Qt::Key_Return);
    }
};

TEST_F(GridUndoKeys, BothKeysOfEachCommandUndoAndRedoTypedValues)
{
    // The value the demo grid shows in a cell nobody has typed into, and so what an undo has to
    // bring back.
    const std::string generated = CDemoGrid::ValueAt(3, 2);
    const struct Case {
        const char* what;
        Qt::KeyboardModifiers undoMods;
        int undoKey;
        Qt::KeyboardModifiers redoMods;
        int redoKey;
    } cases[] = {
        {"Ctrl+Z, Ctrl+R", Qt::ControlModifier, Qt::Key_Z, Qt::ControlModifier, Qt::Key_R},
        {"Alt+Backspace, Ctrl+Backspace", Qt::AltModifier, Qt::Key_Backspace, Qt::ControlModifier,
         Qt::Key_Backspace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeInto(3, 2, "77");
        ASSERT_EQ(grid->GetValueRowCol(3, 2), "77");
        Key(c.undoKey, c.undoMods);
        EXPECT_EQ(grid->GetValueRowCol(3, 2), generated);
        Key(c.redoKey, c.redoMods);
        EXPECT_EQ(grid->GetValueRowCol(3, 2), "77");
        // Puts the generated value back, so that the next pair of keys starts from the same cell
        // content.
        Key(c.undoKey, c.undoMods);
        EXPECT_EQ(grid->GetValueRowCol(3, 2), generated);
        // The last undo left the 77 waiting for a redo; without this the second case could redo a
        // step of the first.
        grid->GetParam()->EmptyRedoList();
    }
}

TEST_F(GridUndoKeys, UndoingARowMoveShowsTheRowsWhereTheyWentBack)
{
    const std::string moved = "moved";
    ASSERT_TRUE(grid->SetValueRange(CGXRange(45, 1, 45, 1), moved));
    // Rows 45 to 47 go in front of row 2, so the marked row 45 becomes row 2.
    ASSERT_TRUE(grid->MoveRows(45, 47, 2, GX_INVALIDATE, 0));
    ASSERT_EQ(grid->GetValueRowCol(2, 1), moved);
    // Row 45 has to be out of view before the undo, or finding it in view afterwards would prove
    // nothing.
    ASSERT_EQ(grid->GetTopRow(), 1u);
    ASSERT_LT(grid->GetLastVisibleRow(), 45u);
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(grid->GetValueRowCol(45, 1), moved);
    EXPECT_LE(grid->GetTopRow(), 45u);
    EXPECT_GE(grid->GetLastVisibleRow(), 45u) << "row 45 is out of view";
    // Scrolled back to the top by hand, the redo brings the rows' new place into view as well.
    grid->SetTopRow(40);
    Key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(grid->GetValueRowCol(2, 1), moved);
    EXPECT_LE(grid->GetTopRow(), 2u);
}

TEST_F(GridUndoKeys, InsertedAndRemovedRowsAreUndoneAndRedone)
{
    TypeInto(4, 1, "kept");
    grid->SetCurrentCell(1, 1, 0);
    // Three rows go in before row 2: 50 + 3 = 53, and the typed value moves from row 4 to 4 + 3 =
    // 7.
    ASSERT_TRUE(grid->InsertRows(2, 3));
    EXPECT_EQ(grid->GetRowCount(), 53u);
    EXPECT_EQ(grid->GetValueRowCol(7, 1), "kept");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid->GetRowCount(), 50u);
    EXPECT_EQ(grid->GetValueRowCol(4, 1), "kept");
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(grid->GetRowCount(), 53u);
    // Back to 50 rows, the state the removal below counts from.
    Key(Qt::Key_Z, Qt::ControlModifier);

    // Rows 3 to 5 are three rows, 50 - 3 = 47, and the row with the typed value is among them.
    ASSERT_TRUE(grid->RemoveRows(3, 5));
    EXPECT_EQ(grid->GetRowCount(), 47u);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid->GetRowCount(), 50u);
    EXPECT_EQ(grid->GetValueRowCol(4, 1), "kept") << "the typed value comes back with its row";
    Key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(grid->GetRowCount(), 47u);
}

TEST_F(GridUndoKeys, TheUndoCommandWhileEditingDiscardsTheEditFirst)
{
    TypeInto(2, 2, "1");
    // Selects the cell again explicitly, as the Return in TypeInto may have moved the current
    // cell.
    grid->SetCurrentCell(2, 2, 0);
    Type("999");
    auto* edit = dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl());
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->IsActive());
    // The Edit menu's Undo (Ctrl+Z inside the editor is the editor's own).
    EXPECT_TRUE(grid->Undo());
    std::string text;
    edit->GetCurrentText(text);
    EXPECT_EQ(text, "1") << "the edit is discarded";
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "1") << "and nothing else is undone";
    // The step left is the typing of "1", which the second Undo takes back.
    EXPECT_EQ(grid->GetParam()->GetUndoList().size(), 1u);
    EXPECT_TRUE(grid->Undo());
    EXPECT_EQ(grid->GetValueRowCol(2, 2), CDemoGrid::ValueAt(2, 2));
}

TEST_F(GridUndoKeys, EscapeDuringALongFillAsksAndRetryUndoesTheFill)
{
    const struct Case {
        int answer;
        bool filledKept;
    } cases[] = {{platform::IDRETRY, false}, {platform::IDABORT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The answers are declared before the object that installs them, so they outlive it; the
        // clock below follows the same order.
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts usePrompts(prompts);
        prompts.AnswerMessage(c.answer);
        // Time moves only as the test drives it, so when the status falls due does not depend on
        // the machine's speed.
        platform::ManualClock clock(1000);
        platform::ScopedClock useClock(clock);
        // ESC is waiting in the queue when the status first falls due.
        QApplication::postEvent(grid.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        grid->FillSlowly(2000); // 40 ms a row on the manual clock: the status falls due at row 19
        ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
        EXPECT_EQ(prompts.AskedSoFar()[0].style & platform::MB_TYPEMASK, platform::MB_ABORTRETRYIGNORE);
        // Retry undoes the fill, so row 1 no longer holds "1"; Abort keeps the rows filled so far.
        EXPECT_EQ(grid->GetValueRowCol(1, 1) == "1", c.filledKept);
        EXPECT_NE(grid->GetValueRowCol(50, 1), "50") << "the fill stopped at the first status";
        // A kept fill is a single undo step, and a fill taken back leaves none.
        EXPECT_EQ(grid->GetParam()->GetUndoList().size(), c.filledKept ? 1u : 0u);
        grid->GetParam()->EmptyUndoList();
        // Clears the value that a fill may have left in row 1. The write is undoable itself, so
        // the list is emptied again after it.
        grid->SetValueRange(CGXRange(1, 1, 1, 1), "");
        grid->GetParam()->EmptyUndoList();
    }
}

} // namespace
