// The clipboard from the keyboard in a shown grid: Ctrl+C and Ctrl+Insert put the selected block on
// the system clipboard as text, Ctrl+V and Shift+Insert paste text, Ctrl+Delete clears, and a direct cut
// moves its cells on the next paste unless a copy came between.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <memory>
#include <string>

#include "grid/engine/gx_grid_param.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Sends copy, cut, paste, clear and undo keys to grids on screen and checks the system clipboard,
// the cells and the undo list afterwards. A test sets the selection list or the current cell
// first, presses the keys, then reads the cells back. V gives the demo grid's generated value, so
// a cell equal to V shows nothing stored over it. The last test does without this fixture: it
// builds two window grids of its own and sends them the key events itself.
class GridClipboardKeys : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        ShowGrid(30, 6);
        // The clipboard outlives a test's grid, so text left by an earlier test could otherwise
        // meet an expectation here.
        QApplication::clipboard()->clear();
    }
    // Replaces the selection list directly and leaves the current cell where it is; a test that
    // depends on the current cell sets it separately.
    void Select(const CGXRange& range)
    {
        grid->GetParam()->m_selRects.DeleteAll();
        grid->GetParam()->m_selRects.AddTail(range);
    }
    std::string Clipboard() const { return QApplication::clipboard()->text().toStdString(); }
    std::string V(ROWCOL row, ROWCOL col) const { return CDemoGrid::ValueAt(row, col); }
};

TEST_F(GridClipboardKeys, CopyKeysPutTheBlockOnTheClipboardAsText)
{
    // Tabs separate the cells of a row, and each row ends in CR LF, the last one included: two
    // rows of two cells give two tabs and two line ends.
    const std::string block = V(2, 1) + "\t" + V(2, 2) + "\r\n" + V(3, 1) + "\t" + V(3, 2) + "\r\n";
    for (const auto& [key, mods] : {std::pair{Qt::Key_C, Qt::ControlModifier}, std::pair{Qt::Key_Insert, Qt::ControlModifier}}) {
        // Emptied on each pass, so that the second key cannot pass on the text the first one left.
        QApplication::clipboard()->clear();
        Select(CGXRange(2, 1, 3, 2));
        Key(key, mods);
        EXPECT_EQ(Clipboard(), block);
    }
    // Without a selection the current cell alone, without a line end.
    grid->GetParam()->m_selRects.DeleteAll();
    grid->SetCurrentCell(4, 3, 0);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), V(4, 3));
}

TEST_F(GridClipboardKeys, PastedTextLandsFromTheCurrentCellAndUndoesAsOneStep)
{
    // The second pass can use the same cells because the undo that ends the first pass has brought
    // their generated values back.
    for (const auto& [key, mods] : {std::pair{Qt::Key_V, Qt::ControlModifier}, std::pair{Qt::Key_Insert, Qt::ShiftModifier}}) {
        QApplication::clipboard()->setText("a\tb\r\nc\td\r\n");
        // The current cell is the top left of the target: "a" goes to (5, 2), "b" to (5, 3), "c"
        // to (6, 2) and "d" to (6, 3).
        grid->SetCurrentCell(5, 2, 0);
        Key(key, mods);
        EXPECT_EQ(grid->GetValueRowCol(5, 2), "a");
        EXPECT_EQ(grid->GetValueRowCol(6, 3), "d");
        // One column to the right of the pasted block, so the paste must leave it alone.
        EXPECT_EQ(grid->GetValueRowCol(5, 4), V(5, 4));
        // A single undo has to restore both opposite corners of the block, which it can only do if
        // the paste was recorded as one step.
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(grid->GetValueRowCol(5, 2), V(5, 2));
        EXPECT_EQ(grid->GetValueRowCol(6, 3), V(6, 3));
    }
}

TEST_F(GridClipboardKeys, CtrlDeleteRemovesTheSelectedCellsOwnStyles)
{
    // Stored text hides the generated values, so the clear shows itself by V coming back.
    grid->SetValueRange(CGXRange(2, 2, 3, 3), "stored");
    // With the list empty before the key, the entry found at its front afterwards can only come
    // from the clear.
    grid->GetParam()->EmptyUndoList();
    Select(CGXRange(2, 2, 3, 3));
    grid->SetCurrentCell(2, 2, 0);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), V(2, 2));
    EXPECT_EQ(grid->GetValueRowCol(3, 3), V(3, 3));
    EXPECT_EQ(grid->GetParam()->GetUndoList().front()->GetName(), "Clear Cells");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid->GetValueRowCol(3, 3), "stored");
}

TEST_F(GridClipboardKeys, ADirectCutMovesOnPasteUnlessACopyCameBetween)
{
    // Only stored values move; the demo's generated values stay where they are.
    grid->SetValueRange(CGXRange(1, 1, 1, 1), "m1");
    grid->SetValueRange(CGXRange(2, 1, 2, 1), "m2");
    grid->SetValueRange(CGXRange(3, 1, 3, 1), "m3");
    grid->GetParam()->EmptyUndoList();
    // With this flag on, the cut leaves its cells filled, and the paste that follows empties them.
    grid->GetParam()->m_bDirectCut = true;
    Select(CGXRange(1, 1, 2, 1));
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(grid->GetValueRowCol(1, 1), "m1") << "the cells stay until the paste";
    // One selected cell is enough as the target: the block of two rows runs on from it into (11,
    // 4).
    Select(CGXRange(10, 4, 10, 4));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid->GetValueRowCol(10, 4), "m1");
    EXPECT_EQ(grid->GetValueRowCol(11, 4), "m2");
    EXPECT_EQ(grid->GetValueRowCol(1, 1), V(1, 1)) << "an emptied cell shows its generated value again";
    // Filling the target and emptying the source share one entry, so the one undo below turns both
    // back.
    EXPECT_EQ(grid->GetParam()->GetUndoList().size(), 1u);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid->GetValueRowCol(10, 4), V(10, 4));
    EXPECT_EQ(grid->GetValueRowCol(1, 1), "m1");

    Select(CGXRange(3, 1, 3, 1));
    Key(Qt::Key_X, Qt::ControlModifier);
    // The copied text is the same as the cut text, so only the pending flag and the source cell,
    // which keeps "m3" after the paste, tell a copy from a move.
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(grid->GetParam()->m_bCutPending);
    Select(CGXRange(12, 5, 12, 5));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid->GetValueRowCol(12, 5), "m3");
    EXPECT_EQ(grid->GetValueRowCol(3, 1), "m3");
    EXPECT_EQ(grid->GetParam()->GetUndoList().front()->GetName(), "Paste.");
}

} // namespace

namespace {

// A window grid that words the cells of column 2 itself over what they store.
class WordingWindowGrid : public CGXGridWnd {
public:
    using CGXGridWnd::CGXGridWnd;
    // The base class fills the style first, and only the value is then replaced: (2, 2) stores
    // "22" but reads "w2". Row 0 and negative kinds pass through unchanged.
    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) override
    {
        const bool stored = CGXGridWnd::GetStyleRowCol(row, col, style, modifyType, kind);
        if (kind < 0 || row == 0 || col != 2)
            return stored;
        style.SetValue("w" + std::to_string(row));
        // True even where the base found nothing stored, as in row 4, whose cell still has the
        // text "w4".
        return true;
    }
};

} // namespace

TEST(GridWindowCopy, CopiedTextIsWhatTheWindowGridReadsForEachCell)
{
    GXInit(1536, 0, 0);
    // A window grid of the library's own class reads its stored cells as they are stored; one
    // derived from it that words cells itself is copied as it words them.
    std::unique_ptr<CGXGridWnd> plain = std::make_unique<CGXGridWnd>(), wording = std::make_unique<WordingWindowGrid>();
    for (CGXGridWnd* g : {plain.get(), wording.get()}) {
        g->resize(400, 300);
        g->Initialize();
        // One row more than the loop below fills, so that row 4 shows how empty cells are copied.
        g->SetRowCount(4, 0);
        g->SetColCount(3, 0);
        for (ROWCOL r = 1; r <= 3; ++r)
            for (ROWCOL c = 1; c <= 3; ++c)
                g->SetValueRange(CGXRange(r, c, r, c), std::to_string(r * 10 + c));
        // This style carries a colour only; the text "23" stored in the same cell must still be
        // copied.
        g->SetStyleRange(CGXRange(2, 3, 2, 3), CGXStyle().SetInterior(CGXBrush().SetColor(0x0000FF)));
        g->show();
        g->activateWindow();
        g->setFocus();
        QApplication::processEvents();
        g->GetParam()->m_selRects.DeleteAll();
        g->GetParam()->m_selRects.AddTail(CGXRange(1, 1, 4, 3));
        QApplication::clipboard()->clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier), release(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier);
        // Keys go to the widget that has the focus, as typed ones would, and to the grid itself
        // when none has it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : g;
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
        const std::string text = QApplication::clipboard()->text().toStdString();
        // The empty row 4 still yields its two tabs and a line end; the wording grid puts "w4"
        // between those tabs.
        if (g == plain.get())
            EXPECT_EQ(text, "11\t12\t13\r\n21\t22\t23\r\n31\t32\t33\r\n\t\t\r\n");
        else
            EXPECT_EQ(text, "11\tw1\t13\r\n21\tw2\t23\r\n31\tw3\t33\r\n\tw4\t\r\n");
        // Both grids live until the test ends, so this one is closed before the next is shown and
        // takes the focus.
        g->close();
    }
}
