// The record browser in a shown grid: typing into the append row adds a record with a new append
// row below it, Esc drops it again, and leaving the row writes it; the row header marks the current,
// edited and new rows; Tab walks the cells row after row; Delete removes selected records; ESC
// stops a long Replace All.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <string>
#include <vector>

#include "grid/engine/ui/gx_grid_wnd.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_record_browser.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "tests/grid/ui/shown_grid_fixture.h"

namespace {

// Drives a record browser through real keys and checks what it shows, what it has stored, and
// which row is being edited. The window subclass fills the data with predictable text and hooks
// into record writing, header redraws and cell reads, so a test can make a write fail, count
// redraws or let time pass. Typing starts a record edit, fields collect while the current cell
// stays in the row, and leaving the row writes them to the data. Comparing the grid's value with
// that of its data object therefore tells a pending change from a written one.
class BrowserWindow : public CGXBrowserGridT<CGXGridWnd> {
public:
    // rows records of cols fields ("r<row>f<col>").
    void Setup(ROWCOL rows, ROWCOL cols, int width, int height)
    {
        resize(width, height);
        Initialize();
        CGXData* data = GetData();
        // The size is stored first, so every field written below lies inside the table. With 5
        // rows and 3 columns the last one is "r5f3".
        data->StoreColCount(cols);
        data->StoreRowCount(rows);
        for (ROWCOL r = 1; r <= rows; ++r)
            for (ROWCOL c = 1; c <= cols; ++c)
                data->StoreValueRowCol(r, c, "r" + std::to_string(r) + "f" + std::to_string(c), gxOverride, 0);
        // The values went straight into the data object, past the grid's own commands, so the
        // scroll bars are brought up to date here.
        UpdateScrollbars(true, false);
        GetParam()->EmptyUndoList();
    }
    // While set, writing a record fails with this text.
    std::string flushError;
    bool OnFlushRecord(ROWCOL row, std::string* error) override
    {
        // With no text set, the normal write runs. Otherwise the base class is not called, so
        // nothing is written, and the caller gets false plus the text if it passed a place for it.
        if (flushError.empty())
            return CGXBrowserGridT<CGXGridWnd>::OnFlushRecord(row, error);
        if (error)
            *error = flushError;
        return false;
    }
    // The rows whose header cell alone was redrawn.
    std::vector<ROWCOL> headerRedraws;
    void RedrawRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags = GX_INVALIDATE,
                      bool createHint = false) override
    {
        // Wider redraws that happen to include a header cell are not noted, so the list shows just
        // those aimed at one header.
        if (top == bottom && left == 0 && right == 0)
            headerRedraws.push_back(top);
        CGXBrowserGridT<CGXGridWnd>::RedrawRowCol(top, left, bottom, right, flags, createHint);
    }
    // While set, every read of a cell takes a millisecond of this clock.
    platform::ManualClock* clock = nullptr;
    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType = 0, int kind = 0) override
    {
        if (clock)
            clock->Advance(1);
        return CGXBrowserGridT<CGXGridWnd>::GetStyleRowCol(row, col, style, modifyType, kind);
    }
};

class RecordBrowserUi : public ShownGridTest<BrowserWindow> {
protected:
    // Five records of three fields put the append row at row 6, which the tests below rely on.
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
    // Up moves from row 6 to row 5, and it is this change of row that writes the record.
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
    // Right stays in row 2, so the field is closed but the record remains in edit.
    Key(Qt::Key_Right);
    EXPECT_EQ(grid->GetData()->GetValueRowCol(2, 1, 0), "r2f1") << "not written while the row is edited";
    EXPECT_EQ(grid->GetValueRowCol(2, 1), "x") << "but shown";
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->GetEditMode(), gxNoEdit);
    EXPECT_EQ(grid->GetData()->GetValueRowCol(2, 1, 0), "x");
}

namespace {
// Whether the rendered header cell of a row shows anything dark (a mark).
bool HeaderHasMark(BrowserWindow& grid, ROWCOL row)
{
    const QImage image = grid.grab().toImage();
    const GXRect rect = grid.CalcRectFromRowCol(row, 0);
    // The outermost pixels are skipped so that the cell's border lines are not taken for a mark.
    for (int y = rect.top + 2; y < rect.bottom - 2; ++y)
        for (int x = rect.left + 2; x < rect.right - 2; ++x)
            if (qGray(image.pixel(x, y)) < 64)
                return true;
    return false;
}
unsigned HeaderBitmap(BrowserWindow& grid, ROWCOL row)
{
    auto* header = dynamic_cast<CGXBrowseGridArrowRowHeader*>(grid.GetRegisteredControl(kGXIdBrowseRowHeader));
    // 99999 matches no expected bitmap, so a different control under this id fails the comparison
    // instead of crashing.
    return header ? header->BitmapForRow(row) : 99999;
}
} // namespace

TEST_F(RecordBrowserUi, RowHeaderMarksTheCurrentTheEditedAndTheNewRow)
{
    // The bitmap helper looks the control up by id. This makes sure that the header cells really
    // use that kind of control.
    ASSERT_TRUE(dynamic_cast<CGXBrowseGridArrowRowHeader*>(grid->GetControl(2, 0)));
    grid->SetCurrentCell(2, 1, GX_SCROLLINVIEW);
    QApplication::processEvents();
    struct Case {
        ROWCOL row;
        unsigned bitmap;
    };
    // Row 2 is current, row 3 is an ordinary record without a mark, and row 6 is the append row.
    for (const Case& c : {Case{2, 20022}, Case{3, 0}, Case{6, 20021}})
        EXPECT_EQ(HeaderBitmap(*grid, c.row), c.bitmap) << "row " << c.row;
    EXPECT_TRUE(HeaderHasMark(*grid, 2));
    EXPECT_FALSE(HeaderHasMark(*grid, 3));
    EXPECT_TRUE(HeaderHasMark(*grid, 6));

    Type("x");
    EXPECT_EQ(HeaderBitmap(*grid, 2), 20020u) << "the record being edited";
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);
    Key(Qt::Key_Down);
    EXPECT_EQ(HeaderBitmap(*grid, 2), 0u);
    EXPECT_EQ(HeaderBitmap(*grid, 3), 20022u) << "the mark follows the current row";
    EXPECT_FALSE(HeaderHasMark(*grid, 2));
    EXPECT_TRUE(HeaderHasMark(*grid, 3));

    grid->SetCurrentCell(6, 1, GX_SCROLLINVIEW);
    Type("n");
    // Row 6 is both current and being added, and shows the edit mark rather than the current-row
    // mark. The append mark has moved down to row 7.
    for (const Case& c : {Case{6, 20020}, Case{7, 20021}, Case{5, 0}})
        EXPECT_EQ(HeaderBitmap(*grid, c.row), c.bitmap) << "adding, row " << c.row;
    EXPECT_TRUE(HeaderHasMark(*grid, 7));
}

// Moving to another row redraws the old and the new row's header once: by the browser, or by the
// grid's header marking when the properties mark the current row's header.
TEST_F(RecordBrowserUi, ARowChangeRedrawsEachRowHeaderOnce)
{
    for (const bool marked : {false, true}) {
        grid->GetParam()->GetProperties()->m_bMarkRowHeader = marked;
        grid->SetCurrentCell(2, 1, GX_SCROLLINVIEW);
        // Placing the current cell redraws headers too, so the list is emptied just before the key
        // under test.
        grid->headerRedraws.clear();
        Key(Qt::Key_Down);
        // The order of the two redraws does not matter, but a repeated one does: it would give {2,
        // 2, 3} and fail.
        std::sort(grid->headerRedraws.begin(), grid->headerRedraws.end());
        EXPECT_EQ(grid->headerRedraws, (std::vector<ROWCOL>{2, 3})) << "marked " << marked;
    }
}

TEST_F(RecordBrowserUi, TabWalksTheCellsRowAfterRowAndWritesTheLeftRecord)
{
    grid->SetCurrentCell(2, 3, GX_SCROLLINVIEW);
    Type("t");
    Key(Qt::Key_Tab);
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 3u);
    EXPECT_EQ(col, 1u);
    EXPECT_EQ(grid->GetData()->GetValueRowCol(2, 3, 0), "t") << "leaving the row writes the record";
    EXPECT_EQ(grid->GetEditMode(), gxNoEdit);

    // Qt reports Shift+Tab as a key of its own, Backtab.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 2u);
    EXPECT_EQ(col, 3u) << "Shift+Tab at a row's start goes to the end of the row above";

    Key(Qt::Key_Return);
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 3u) << "Enter moves like Tab";
    EXPECT_EQ(col, 1u);

    // The last cell of the walk lies in the append row, not in the last record.
    grid->SetCurrentCell(grid->GetRowCount(), 3, GX_SCROLLINVIEW);
    Key(Qt::Key_Tab);
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 1u) << "after the last cell Tab goes to the top left";
    EXPECT_EQ(col, 1u);
}

TEST_F(RecordBrowserUi, ARecordThatCannotBeWrittenKeepsTheCurrentCellInItsRow)
{
    grid->SetCurrentCell(2, 1, GX_SCROLLINVIEW);
    Type("x");
    Key(Qt::Key_Right); // the field is collected; the row is still being edited
    grid->flushError = "The record is locked.";
    // Down has to write the record first. The failed write refuses the move and leaves the record
    // in edit.
    Key(Qt::Key_Down);
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 2u) << "the move is refused";
    EXPECT_EQ(grid->GetEditMode(), gxEdit);
    ASSERT_FALSE(grid->Warnings().empty());
    EXPECT_EQ(grid->Warnings().back(), "The record is locked.");

    grid->flushError.clear();
    // Nothing is typed again, so the "x" found in the data below proves that the collected field
    // survived the failed write.
    Key(Qt::Key_Down);
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 3u);
    EXPECT_EQ(grid->GetData()->GetValueRowCol(2, 1, 0), "x");
}

TEST_F(RecordBrowserUi, EscUndoesTheLastChangeWhenNoRecordIsEdited)
{
    const int width = grid->GetColWidth(2);
    grid->SetColWidth(2, 2, width + 40);
    ASSERT_EQ(grid->GetColWidth(2), width + 40);
    Key(Qt::Key_Escape);
    EXPECT_EQ(grid->GetColWidth(2), width);

    // In a record being edited Esc drops the typing, and with it the record edit.
    grid->SetCurrentCell(2, 1, GX_SCROLLINVIEW);
    Type("x");
    Key(Qt::Key_Escape);
    EXPECT_EQ(grid->GetEditMode(), gxNoEdit);
    EXPECT_EQ(grid->GetValueRowCol(2, 1), "r2f1");
}

TEST_F(RecordBrowserUi, ANewRecordOnTheLastShownRowScrollsTheNewAppendRowIntoView)
{
    // Sixty records do not fit into 400 pixels, so the append row can be reached only by
    // scrolling.
    grid->Setup(60, 3, 640, 400);
    const ROWCOL append = static_cast<ROWCOL>(grid->GetAppendRow());
    grid->SetCurrentCell(append, 1, GX_SCROLLINVIEW);
    QApplication::processEvents();
    // If there were room below the append row, the new one would show without any scrolling and
    // the checks below would prove nothing.
    ASSERT_EQ(grid->GetLastVisibleRow(), append) << "the append row is the last row shown";
    Type("n");
    ASSERT_EQ(grid->GetEditMode(), gxAddNew);
    const GXRect shown = grid->CalcRectFromRowCol(append + 1, 1);
    EXPECT_GT(shown.Height(), 0);
    EXPECT_LE(shown.bottom, grid->GetGridRect().bottom) << "the new append row shows whole";
}

// (The grid has no mouse selection of rows yet: the selection is set directly.)
TEST_F(RecordBrowserUi, DeleteRemovesSelectedRecordsButNotTheAppendRow)
{
    grid->GetParam()->m_selRects.AddTail(CGXRange().SetRows(2, 3));
    EXPECT_TRUE(grid->CanDeleteSelectedRecords());
    Key(Qt::Key_Delete);
    EXPECT_EQ(grid->GetRecordCount(), 3);
    // With records 2 and 3 gone, record 4 moves up to row 2, and the append row to 5 - 2 + 1 = 4.
    EXPECT_EQ(grid->GetValueRowCol(2, 1), "r4f1");
    EXPECT_EQ(grid->GetAppendRow(), 4);

    // Row 3 is a record and row 4 the append row. The whole deletion is refused, not just the part
    // for row 4.
    grid->GetParam()->m_selRects.AddTail(CGXRange().SetRows(3, 4));
    EXPECT_FALSE(grid->CanDeleteSelectedRecords()) << "the selection holds the append row";
    Key(Qt::Key_Delete);
    EXPECT_EQ(grid->GetRecordCount(), 3);
    EXPECT_EQ(grid->GetValueRowCol(3, 1), "r5f1");
}

TEST_F(RecordBrowserUi, RecordCommandsMoveThroughTheRecords)
{
    using G = BrowserWindow;
    struct Step {
        unsigned command;
        ROWCOL row;
    };
    grid->SetCurrentCell(3, 2, GX_SCROLLINVIEW);
    // The steps build on each other: 3 to 4, back to 3, to 1, then to 6. The last command thus
    // goes to the append row, one below the fifth record.
    for (const Step& s : {Step{G::kCmdRecordNext, 4}, Step{G::kCmdRecordPrev, 3}, Step{G::kCmdRecordFirst, 1},
                          Step{G::kCmdRecordLast, 6}}) {
        ASSERT_TRUE(grid->OnRecordCommand(s.command));
        ROWCOL row = 0, col = 0;
        ASSERT_TRUE(grid->GetCurrentCell(row, col));
        EXPECT_EQ(row, s.row) << "command " << std::hex << s.command;
    }
    EXPECT_TRUE(grid->IsRecordCommandEnabled(G::kCmdRecordFirst));
    EXPECT_FALSE(grid->IsRecordCommandEnabled(G::kCmdRecordNext)) << "on the last row";
    EXPECT_FALSE(grid->IsRecordCommandEnabled(G::kCmdRecordLast));
    grid->OnRecordCommand(G::kCmdRecordFirst);
    EXPECT_FALSE(grid->IsRecordCommandEnabled(G::kCmdRecordPrev)) << "on the first record";
    EXPECT_TRUE(grid->IsRecordCommandEnabled(G::kCmdRecordLast));
}

TEST_F(RecordBrowserUi, EscapeStopsALongReplaceAll)
{
    // The walk must last long enough to show its status and to be stopped before the last record,
    // which is checked at the end.
    constexpr ROWCOL kRecords = 3000;
    grid->Setup(kRecords, 2, 640, 400);
    grid->SetCurrentCell(1, 1, 0);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    // The walk has nothing to roll back (each record is written as it goes), so the question asks
    // Yes or No, though each replacement is stored with undo information of its own: Yes stops it.
    prompts.AnswerMessage(platform::IDYES);
    // Time comes from this clock, so when the status appears does not depend on the speed of the
    // machine.
    platform::ManualClock clock(1000);
    platform::ScopedClock useClock(clock);
    // ESC is pressed at the grid when the long operation first shows its status.
    const GXLongOperationHooks saved = GXGetLongOperationHooks();
    bool pressed = false;
    GXGetLongOperationHooks().status = [&](const std::string& line) {
        // The status may come many times, but one key press is enough, and a single answer is
        // scripted.
        if (!pressed) {
            pressed = true;
            // The event is queued, not handled inside the hook, and Qt deletes it after delivery.
            QApplication::postEvent(grid.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
        return saved.status ? saved.status(line) : false;
    };
    // Time passes only during the replacement. The pointer is cleared right after it, because the
    // clock is a local that ends before the fixture's grid does.
    grid->clock = &clock;
    // "f1" occurs in column 1 of every record, so "r1f1" becomes "r1g1". Column 2 holds "f2" and
    // has no match.
    grid->OnReplaceAll("f1", "g1", true);
    grid->clock = nullptr;
    // The hook refers to locals of this test, so it must not stay installed after they are gone.
    GXGetLongOperationHooks() = saved;

    ASSERT_TRUE(pressed) << "the status came";
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Do you want to abort the operation?");
    // The mask leaves the kind of buttons and drops other style bits, such as the icon.
    EXPECT_EQ(prompts.AskedSoFar()[0].style & platform::MB_TYPEMASK, platform::MB_YESNO)
        << "a store's rollback offer ends with the store";
    EXPECT_EQ(grid->GetValueRowCol(1, 1), "r1g1") << "the records before ESC were replaced";
    EXPECT_EQ(grid->GetValueRowCol(kRecords, 1), "r" + std::to_string(kRecords) + "f1")
        << "the walk stopped at ESC";
}
