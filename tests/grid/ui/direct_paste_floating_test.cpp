// A direct copy or move pasted over the current cell: the cell waits for its floating text to be
// evaluated again when the paste makes it current again, so that what it holds now floats.
#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_float_cells.h"
#include "grid/features/gx_range_pools.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Notes, each time a cell is made current, whether its floating text waits to be evaluated.
class NotingGrid : public CDemoGrid {
public:
    bool SetCurrentCell(ROWCOL row, ROWCOL col, int flags) override
    {
        if (noting)
            made.push_back(std::to_string(row) + "," + std::to_string(col) + (Waits(row, col) ? " waits" : ""));
        return CDemoGrid::SetCurrentCell(row, col, flags);
    }
    bool Waits(ROWCOL row, ROWCOL col)
    {
        const CGXDelayedRangePool* pool = GetParam() ? GetParam()->m_pFloatDelayedScreen.get() : nullptr;
        if (!pool)
            return false;
        CGXDelayedRangePool copy; // looking at the pending cells counts them as evaluated
        copy.CopyFrom(*pool);
        std::vector<std::uint32_t> firsts, lasts;
        return copy.GetRowsToEvaluate(CGXRange(row, col, row, col), firsts, lasts);
    }
    bool noting = false;
    std::vector<std::string> made;
};

class DirectPasteFloating : public ShownGridTest<NotingGrid> {
protected:
    // Cell (3, 2) holds a text two and a half of the columns 2 to 6 wide; the cells 2 to 6 of row
    // 8 are empty, (8, 2) a static cell.
    void Prepare(bool editCell = false)
    {
        ShowGrid(20, 10);
        CGXStyle floating;
        floating.SetFloatCell(true).SetFloodCell(true);
        ASSERT_TRUE(grid->SetStyleRange(CGXRange().SetTable(), floating));
        ASSERT_TRUE(grid->SetValueRange(CGXRange(8, 2, 8, 6), ""));
        CGXStyle staticCell;
        staticCell.SetControl(52513);
        if (!editCell) {
            ASSERT_TRUE(grid->SetStyleRange(CGXRange(8, 2, 8, 2), staticCell));
        }
        platform::DrawingContext* dc = grid->GetGridDC();
        ASSERT_NE(dc, nullptr);
        const int need = dc->GetTextExtent(kText).cx + 4;
        grid->ReleaseGridDC();
        ASSERT_TRUE(grid->SetColWidth(2, 6, need * 2 / 5, nullptr, GX_INVALIDATE));
        grid->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
        ASSERT_TRUE(grid->SetValueRange(CGXRange(3, 2, 3, 2), kText));
        grid->GetParam()->EmptyUndoList();
    }
    std::string Floated()
    {
        CGXRange r;
        if (!grid->m_pFloatCellsImp->GetFloatedCellsRowCol(grid.get(), 8, 2, r))
            return "-";
        return std::to_string(r.left) + ".." + std::to_string(r.right);
    }
    static constexpr const char* kText = "Noise floor measured at night";
};

TEST_F(DirectPasteFloating, TheCurrentCellInTheDestinationWaitsForItsFloatingTextWhenMadeCurrentAgain)
{
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "moved" : "copied");
        Prepare();
        CGXGridParam& param = *grid->GetParam();
        param.m_bDirectCopy = !move;
        param.m_bDirectCut = move;
        param.m_selRects.AddTail(CGXRange(3, 2, 3, 2));
        Key(move ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(param.m_copiedRanges.GetCount(), 1);
        param.m_selRects.DeleteAll();
        grid->SetCurrentCell(8, 2, 0);
        grid->repaint();
        ASSERT_EQ(Floated(), "-");
        grid->noting = true;
        Key(Qt::Key_V, Qt::ControlModifier);
        grid->noting = false;
        ASSERT_EQ(grid->GetValueRowCol(8, 2), kText);
        EXPECT_EQ(grid->GetValueRowCol(3, 2) == kText, !move);
        // The paste's own drawing evaluated the destination; the cell waits again all the same.
        EXPECT_EQ(grid->made, std::vector<std::string>{"8,2 waits"});
        grid->repaint();
        EXPECT_EQ(Floated(), "2..4");
        EXPECT_FALSE(grid->Waits(8, 2));
        TearDown();
    }
}

// Over the current edit cell the pasted text floats as a full repaint shows it, for a copy and a
// move, in delayed and in immediate mode.
TEST_F(DirectPasteFloating, TheTextPastedOverTheCurrentEditCellFloats)
{
    for (const bool move : {false, true}) {
        for (const bool delayed : {true, false}) {
            SCOPED_TRACE(std::string(move ? "moved" : "copied") + (delayed ? ", delayed" : ", immediate"));
            Prepare(true);
            if (!delayed)
                grid->SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
            CGXGridParam& param = *grid->GetParam();
            param.m_bDirectCopy = !move;
            param.m_bDirectCut = move;
            param.m_selRects.AddTail(CGXRange(3, 2, 3, 2));
            Key(move ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
            ASSERT_EQ(param.m_copiedRanges.GetCount(), 1);
            param.m_selRects.DeleteAll();
            grid->SetCurrentCell(8, 2, 0);
            grid->repaint();
            ASSERT_EQ(Floated(), "-");
            Key(Qt::Key_V, Qt::ControlModifier);
            ASSERT_EQ(grid->GetValueRowCol(8, 2), kText);
            ASSERT_TRUE(grid->IsCurrentCell(8, 2));
            grid->repaint();
            const std::string shown = Floated();
            EXPECT_EQ(shown, "2..4");
            // Everything evaluated again, as a full repaint does.
            grid->DelayFloatCells(CGXRange().SetTable(), GX_INVALID);
            grid->repaint();
            EXPECT_EQ(Floated(), shown);
            TearDown();
        }
    }
}

} // namespace

// An edit cell made current floats what it holds then, also where its text changed without its
// floating text being queued (stored into the data object directly).
TEST_F(DirectPasteFloating, AnEditCellMadeCurrentFloatsTheValueItHoldsThen)
{
    Prepare(true);
    grid->SetCurrentCell(1, 1, 0);
    grid->repaint();
    ASSERT_EQ(Floated(), "-");
    ASSERT_TRUE(grid->GetParam()->GetData()->StoreValueRowCol(8, 2, kText, gxOverride, 0));
    grid->repaint();
    ASSERT_EQ(Floated(), "-") << "nothing queued the cell";
    grid->SetCurrentCell(8, 2, 0);
    grid->repaint();
    EXPECT_EQ(Floated(), "2..4");
}
