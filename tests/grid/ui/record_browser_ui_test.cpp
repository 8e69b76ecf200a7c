// The record browser in a shown grid: typing into the append row adds a record with a new append
// row below it, Esc drops it again, and leaving the row writes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "grid/engine/ui/gx_grid_wnd.h"
#include "grid/features/gx_record_browser.h"
#include "tests/grid/ui/shown_grid_fixture.h"

namespace {

class BrowserWindow : public CGXBrowserGridT<CGXGridWnd> {
public:
    // rows records of cols fields ("r<row>f<col>").
    void Setup(ROWCOL rows, ROWCOL cols, int width, int height)
    {
        resize(width, height);
        Initialize();
        CGXData* data = GetData();
        data->StoreColCount(cols);
        data->StoreRowCount(rows);
        for (ROWCOL r = 1; r <= rows; ++r)
            for (ROWCOL c = 1; c <= cols; ++c)
                data->StoreValueRowCol(r, c, "r" + std::to_string(r) + "f" + std::to_string(c), gxOverride, 0);
        UpdateScrollbars(true, false);
        GetParam()->EmptyUndoList();
    }
};

class RecordBrowserUi : public ShownGridTest<BrowserWindow> {
protected:
    void SetUp() override { ShowGrid(5, 3); }
};

} // namespace

TEST_F(RecordBrowserUi, TypingIntoTheAppendRowAddsANewRowAndEscDropsIt)
{
    ASSERT_EQ(grid->GetAppendRow(), 6);
    ASSERT_EQ(grid->GetRowCount(), 6u);
    grid->SetCurrentCell(6, 1, GX_SCROLLINVIEW);
    Type("new");
    EXPECT_EQ(grid->GetEditMode(), gxAddNew);
    EXPECT_EQ(grid->GetEditRow(), 6u);
    EXPECT_EQ(grid->GetRowCount(), 7u) << "a new append row shows below the new record";

    Key(Qt::Key_Escape);
    EXPECT_EQ(grid->GetEditMode(), gxNoEdit);
    EXPECT_EQ(grid->GetRowCount(), 6u) << "Esc removes the new row again";
    EXPECT_EQ(grid->GetRecordCount(), 5);
    EXPECT_EQ(grid->GetValueRowCol(6, 1), "");
}

TEST_F(RecordBrowserUi, LeavingTheRowWritesTheNewRecord)
{
    grid->SetCurrentCell(6, 2, GX_SCROLLINVIEW);
    Type("added");
    Key(Qt::Key_Up);
    EXPECT_EQ(grid->GetEditMode(), gxNoEdit);
    EXPECT_EQ(grid->GetRecordCount(), 6);
    EXPECT_EQ(grid->GetData()->GetValueRowCol(6, 2, 0), "added");
    EXPECT_EQ(grid->GetAppendRow(), 7);
    EXPECT_EQ(grid->GetRowCount(), 7u);
}

TEST_F(RecordBrowserUi, EditingARecordCollectsTheFieldUntilTheRowIsLeft)
{
    grid->SetCurrentCell(2, 1, GX_SCROLLINVIEW);
    Type("x");
    EXPECT_EQ(grid->GetEditMode(), gxEdit);
    Key(Qt::Key_Right);
    EXPECT_EQ(grid->GetData()->GetValueRowCol(2, 1, 0), "r2f1") << "not written while the row is edited";
    EXPECT_EQ(grid->GetValueRowCol(2, 1), "x") << "but shown";
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->GetEditMode(), gxNoEdit);
    EXPECT_EQ(grid->GetData()->GetValueRowCol(2, 1, 0), "x");
}
