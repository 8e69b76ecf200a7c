// The record browser's record counts, append row and update rules, headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_sort_info.h"
#include "grid/features/gx_cut_paste.h"
#include "grid/features/gx_grid_doc_serialize_imp.h"
#include "grid/features/gx_record_browser.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"
#include "tests/app/recording_context.h"

namespace {

// A data source that has not counted its records.
class UncountedBrowser : public CGXBrowserGrid {
public:
    using CGXBrowserGrid::CGXBrowserGrid;
    long count = kGXRecordCountUnknown;
    long GetRecordCount() const override { return count; }
};

class RecordBrowser : public ::testing::Test {
protected:
    void SetUp() override { grid_test::PinGridEnvironment(); }
    grid_test::FakeWindow wnd;
};

} // namespace

TEST_F(RecordBrowser, OpenRecordCountGivesNoAppendRow)
{
    UncountedBrowser grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.BrowseParam()->m_nLastSeenRecord = 41;
    EXPECT_EQ(grid.GetAppendRow(), -1);
    EXPECT_EQ(grid.GetRowCount(), 43u) << "last seen + 1, and the append row while appending is allowed";
    grid.BrowseParam()->m_bAllowAppend = false;
    EXPECT_EQ(grid.GetRowCount(), 42u);
    EXPECT_THROW(grid.AddNew(), platform::NotSupportedException);
    grid.count = 10;
    grid.BrowseParam()->m_bAllowAppend = true;
    EXPECT_EQ(grid.GetAppendRow(), 11);
    EXPECT_EQ(grid.GetRowCount(), 11u);
}

TEST_F(RecordBrowser, UpdateRules)
{
    CGXBrowserGrid grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(2);
    grid.GetData()->StoreRowCount(3);
    std::string error;
    EXPECT_FALSE(grid.Update(&error));
    EXPECT_EQ(error, "Error: must enter Edit or AddNew mode before updating.");

    // Updating with nothing changed writes nothing and leaves edit mode.
    ASSERT_TRUE(grid.Edit(2));
    EXPECT_EQ(grid.GetEditMode(), gxEdit);
    EXPECT_TRUE(grid.Update(&error));
    EXPECT_EQ(grid.GetEditMode(), gxNoEdit);
    EXPECT_EQ(grid.GetRecordCount(), 3);

    // Data cells outside an edited record are refused; inside, the value waits for the update.
    EXPECT_FALSE(grid.SetValueRange(CGXRange(1, 1, 1, 1), "refused"));
    ASSERT_EQ(grid.AddNew(), 4);
    EXPECT_EQ(grid.GetRowCount(), 5u);
    EXPECT_TRUE(grid.SetValueRange(CGXRange(4, 2, 4, 2), "new"));
    EXPECT_EQ(grid.GetData()->GetRowCount(), 3u);
    EXPECT_EQ(grid.GetValueRowCol(4, 2), "new");
    EXPECT_TRUE(grid.Update(&error));
    EXPECT_EQ(grid.GetRecordCount(), 4);
    EXPECT_EQ(grid.GetData()->GetValueRowCol(4, 2, 0), "new");
    EXPECT_EQ(grid.GetAppendRow(), 5);

    // Cancelling a new record drops it.
    ASSERT_EQ(grid.AddNew(), 5);
    grid.SetValueRange(CGXRange(5, 1, 5, 1), "dropped");
    grid.CancelRecord();
    EXPECT_EQ(grid.GetRecordCount(), 4);
    EXPECT_EQ(grid.GetRowCount(), 5u);
}

// A record is edited only on the current row: when the current cell may not move, Edit
// answers false and leaves the record state alone.
TEST_F(RecordBrowser, EditStopsWhenTheCurrentCellCannotMoveToTheRow)
{
    class RefusingBrowser : public CGXBrowserGrid {
    public:
        using CGXBrowserGrid::CGXBrowserGrid;
        bool refuse = false;
        bool CanSelectCurrentCell(bool selecting, ROWCOL row, ROWCOL col, ROWCOL oldRow, ROWCOL oldCol) override
        {
            return !refuse && CGXBrowserGrid::CanSelectCurrentCell(selecting, row, col, oldRow, oldCol);
        }
    };
    RefusingBrowser grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(2);
    grid.GetData()->StoreRowCount(3);
    ASSERT_TRUE(grid.SetCurrentCell(1, 1));
    grid.refuse = true;
    EXPECT_FALSE(grid.Edit(2));
    EXPECT_EQ(grid.GetEditMode(), gxNoEdit);
    EXPECT_EQ(grid.GetEditRow(), 1u);
    // On the current row itself nothing has to move.
    EXPECT_TRUE(grid.Edit(1));
    EXPECT_EQ(grid.GetEditMode(), gxEdit);
    EXPECT_EQ(grid.GetEditRow(), 1u);
}

// A changed field that holds an object shows as "Binary" and is written through
// StoreBinaryFieldValue; a changed text goes to StoreFieldValue.
TEST_F(RecordBrowser, AnObjectFieldIsShownAsBinaryAndWrittenAsObject)
{
    class BinaryBrowser : public CGXBrowserGrid {
    public:
        using CGXBrowserGrid::CGXBrowserGrid;
        std::vector<std::pair<ROWCOL, platform::ArchiveObject*>> written;
        void StoreBinaryFieldValue(ROWCOL row, ROWCOL col, platform::ArchiveObject* object) override
        {
            written.emplace_back(row * 100 + col, object);
        }
    };
    BinaryBrowser grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(2);
    grid.GetData()->StoreRowCount(3);
    ASSERT_TRUE(grid.Edit(2));
    ASSERT_TRUE(grid.SetValueRange(CGXRange(2, 1, 2, 1), "text"));
    auto picture = std::make_shared<CGXRangeList>();
    CGXBrowseParam::ChangedField& field = grid.BrowseParam()->m_fields.at(grid.GetFieldFromCol(2));
    field = {true, "", picture};
    EXPECT_EQ(grid.GetValueRowCol(2, 2), "Binary");
    ASSERT_TRUE(grid.Update());
    ASSERT_EQ(grid.written.size(), 1u);
    EXPECT_EQ(grid.written[0].first, 202u);
    EXPECT_EQ(grid.written[0].second, picture.get());
    EXPECT_EQ(grid.GetData()->GetValueRowCol(2, 1, 0), "text");
    EXPECT_EQ(grid.GetData()->GetValueRowCol(2, 2, 0), "") << "the object is not written as text";
}

// A new record takes the value its column's style carries, an empty one too, for every field it
// was not given; the field hook counts fields from the first data column.
TEST_F(RecordBrowser, ANewRecordTakesItsColumnDefaultsAndTheFieldHookCountsFromTheFirstDataColumn)
{
    class DefaultsBrowser : public CGXBrowserGrid {
    public:
        using CGXBrowserGrid::CGXBrowserGrid;
        std::vector<std::pair<ROWCOL, std::string>> stored;
        std::vector<ROWCOL> hooked;
        bool StoreFieldValue(ROWCOL row, ROWCOL col, const std::string& text) override
        {
            stored.emplace_back(col, text);
            return CGXBrowserGrid::StoreFieldValue(row, col, text);
        }
        bool OnStoreFieldStyle(const CGXStyle&, ROWCOL field) override
        {
            hooked.push_back(field);
            return false;
        }
    };
    DefaultsBrowser grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(3);
    grid.GetData()->StoreRowCount(2);
    grid.GetData()->StoreValueRowCol(2, 1, "old", gxOverride, 0);
    ASSERT_TRUE(grid.SetStyleRange(CGXRange().SetCols(1, 1), CGXStyle().SetValue(""), gxOverride, -1, 0));
    ASSERT_TRUE(grid.SetStyleRange(CGXRange().SetCols(3, 3), CGXStyle().SetValue("n/a"), gxOverride, -1, 0));

    ASSERT_EQ(grid.AddNew(), 3);
    ASSERT_TRUE(grid.SetValueRange(CGXRange(3, 2, 3, 3), "given"));
    EXPECT_EQ(grid.hooked, (std::vector<ROWCOL>{1, 2}));
    ASSERT_TRUE(grid.Update());
    EXPECT_EQ(grid.stored,
              (std::vector<std::pair<ROWCOL, std::string>>{{1, ""}, {2, "given"}, {3, "given"}}));

    // An edited record keeps what it was not given.
    grid.stored.clear();
    ASSERT_TRUE(grid.Edit(2));
    ASSERT_TRUE(grid.SetValueRange(CGXRange(2, 2, 2, 2), "changed"));
    ASSERT_TRUE(grid.Update());
    EXPECT_EQ(grid.stored, (std::vector<std::pair<ROWCOL, std::string>>{{2, "changed"}}));
    EXPECT_EQ(grid.GetData()->GetValueRowCol(2, 1, 0), "old");
}

// A text for a read-only cell is refused before the record is put into edit mode.
TEST_F(RecordBrowser, AReadOnlyCellRefusesATextWithoutEditingItsRecord)
{
    CGXBrowserGrid grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(2);
    grid.GetData()->StoreRowCount(3);
    grid.BrowseParam()->m_bStoreDataCellStyles = true;
    ASSERT_TRUE(grid.SetStyleRange(CGXRange(2, 2, 2, 2), CGXStyle().SetReadOnly(true)));
    EXPECT_FALSE(grid.SetControlTextRowCol(2, 2, "refused"));
    EXPECT_EQ(grid.GetEditMode(), gxNoEdit);
    EXPECT_TRUE(grid.SetControlTextRowCol(2, 1, "taken"));
    EXPECT_EQ(grid.GetEditMode(), gxEdit);
}

// Removing rows or columns runs without undo and then empties the undo and redo lists: neither
// the removal nor an older change can be undone afterwards.
TEST_F(RecordBrowser, RemovingRowsOrColumnsEmptiesTheUndoLists)
{
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        CGXBrowserGrid grid(&wnd);
        grid.InstallCommandFactory();
        grid.OnGridInitialUpdate();
        grid.GetData()->StoreColCount(3);
        grid.GetData()->StoreRowCount(3);
        ASSERT_TRUE(grid.SetValueRange(CGXRange(0, 1, 0, 1), "older"));
        ASSERT_FALSE(grid.GetParam()->GetUndoList().empty());
        ASSERT_TRUE(rows ? grid.RemoveRows(2, 2) : grid.RemoveCols(2, 2));
        EXPECT_TRUE(grid.GetParam()->GetUndoList().empty());
        EXPECT_TRUE(grid.GetParam()->GetRedoList().empty());
        EXPECT_TRUE(grid.GetParam()->IsEnableUndo()) << "undo switched on again";
        EXPECT_EQ(rows ? grid.GetRowCount() : grid.GetColCount(), rows ? 3u : 2u) << "the append row stays";
    }
}

// A data source that fills a data cell's style is given the pending change of the edited field, so
// that it can leave the change shown.
TEST_F(RecordBrowser, ALoadedCellStyleIsGivenThePendingChangeOfItsField)
{
    class SourceBrowser : public CGXBrowserGrid {
    public:
        using CGXBrowserGrid::CGXBrowserGrid;
        bool OnLoadCellStyle(ROWCOL, ROWCOL col, CGXStyle& style, const std::string* changed) override
        {
            if (col != 1)
                return false;
            style.SetValue(changed ? *changed : std::string("stored"));
            return true;
        }
    };
    SourceBrowser grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(2);
    grid.GetData()->StoreRowCount(3);
    EXPECT_EQ(grid.GetValueRowCol(2, 1), "stored");
    ASSERT_TRUE(grid.Edit(2));
    ASSERT_TRUE(grid.SetValueRange(CGXRange(2, 1, 2, 1), "typed"));
    EXPECT_EQ(grid.GetValueRowCol(2, 1), "typed");
    EXPECT_EQ(grid.GetValueRowCol(3, 1), "stored") << "no change pending there";
}

// After rows are inserted, removed or moved the row map names each displayed row's original record
// (new rows get numbers after the last), and the data shows that record's values.
TEST_F(RecordBrowser, RowMapFollowsInsertRemoveAndMove)
{
    struct Case {
        const char* name;
        int op; // 0 insert (first, count), 1 remove (first, last), 2 move (first, last, dest)
        ROWCOL a, b, c;
        std::vector<ROWCOL> records; // displayed rows 1.. to records
    };
    const Case cases[] = {
        {"insert two at 2", 0, 2, 2, 0, {1, 7, 8, 2, 3, 4, 5}},
        {"remove 2..3", 1, 2, 3, 0, {1, 4, 5}},
        {"move 1..2 to 4", 2, 1, 2, 4, {3, 4, 5, 1, 2}},
        {"move 4..5 to 1", 2, 4, 5, 1, {4, 5, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGXBrowserGrid grid(&wnd);
        GXInstallClipboardFeatures(grid); // moving rows
        grid.OnGridInitialUpdate();
        grid.BrowseParam()->m_bAllowMoveRows = true;
        grid.GetData()->StoreColCount(1);
        grid.GetData()->StoreRowCount(5);
        for (ROWCOL r = 1; r <= 5; ++r)
            grid.GetData()->StoreValueRowCol(r, 1, "r" + std::to_string(r), gxOverride, 0);
        bool ok = false;
        if (c.op == 0)
            ok = grid.InsertRows(c.a, c.b);
        else if (c.op == 1)
            ok = grid.RemoveRows(c.a, c.b);
        else
            ok = grid.MoveRows(c.a, c.b, c.c);
        ASSERT_TRUE(ok);
        ASSERT_EQ(grid.GetRecordCount(), static_cast<long>(c.records.size()));
        for (ROWCOL r = 1; r <= c.records.size(); ++r) {
            const ROWCOL record = grid.GetRecordFromRow(r);
            EXPECT_EQ(record, c.records[r - 1]) << "row " << r;
            EXPECT_EQ(grid.GetData()->GetValueRowCol(r, 1, 0), record <= 5 ? "r" + std::to_string(record) : "")
                << "row " << r;
        }
    }
}

TEST_F(RecordBrowser, ParamArchiveKeepsTheHeaderFlagAndTheOwnedObjectAndRefusesNewerVersions)
{
    GXGetLibraryState()->InstallFeature(GXGetLibraryState()->m_pGridDocSerializeImp,
                                        [] { return new CGXGridDocSerializeImp; });
    CGXBrowseParam param;
    param.m_bHeaderStylesSet = true;
    param.m_bAllowAppend = false; // not archived
    auto owned = std::make_unique<CGXRangeList>();
    owned->AddTail(CGXRange(2, 3, 4, 5));
    param.m_pOwned = std::move(owned);
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        ar.WriteObject(&param);
    }
    const std::vector<std::uint8_t> bytes = stream.Data();
    {
        platform::MemoryStream in(bytes);
        platform::Archive ar(in, platform::Archive::load);
        std::unique_ptr<CGXBrowseParam> read = ar.ReadOwnedObject<CGXBrowseParam>();
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->m_bHeaderStylesSet);
        EXPECT_TRUE(read->m_bAllowAppend);
        auto* list = dynamic_cast<CGXRangeList*>(read->m_pOwned.get());
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetCount(), 1);
        EXPECT_EQ(list->GetHead().bottom, 4u);
    }
    // The version word sits right before the flag byte and the owned object (a null reference at
    // the end when there is none): find it by writing a parameter object without one.
    param.m_pOwned.reset();
    platform::MemoryStream plain;
    {
        platform::Archive ar(plain, platform::Archive::store);
        ar.WriteObject(&param);
    }
    std::vector<std::uint8_t> newer = plain.Data();
    const std::size_t tail = 2 + 1 + 2; // version, flag, null object reference
    ASSERT_GT(newer.size(), tail);
    ASSERT_EQ(newer[newer.size() - tail], 2);
    newer[newer.size() - tail] = 3;
    platform::MemoryStream in(newer);
    platform::Archive ar(in, platform::Archive::load);
    EXPECT_THROW(ar.ReadOwnedObject<CGXBrowseParam>(), platform::ArchiveException);
}

TEST_F(RecordBrowser, CopyTakesTheSettingsButNotTheRecordState)
{
    CGXBrowseParam source;
    source.m_bAltPaste = true;
    source.m_bStoreDataCellStyles = true;
    source.m_nMaxColWidth = 12;
    source.m_bAllowAppend = false;
    source.m_nFurther = 7;
    source.m_nEditMode = gxEdit;
    source.m_rowIndex = {0, 3};
    for (bool throughBase : {false, true}) {
        SCOPED_TRACE(throughBase ? "assigned through the grid's parameter type" : "assigned");
        CGXBrowseParam target;
        if (throughBase)
            static_cast<CGXGridParam&>(target) = source;
        else
            target = source;
        EXPECT_TRUE(target.m_bAltPaste);
        EXPECT_TRUE(target.m_bStoreDataCellStyles);
        EXPECT_EQ(target.m_nMaxColWidth, 12);
        EXPECT_FALSE(target.m_bAllowAppend);
        EXPECT_EQ(target.m_nFurther, 7);
        EXPECT_EQ(target.m_nEditMode, gxNoEdit);
        EXPECT_TRUE(target.m_rowIndex.empty());
    }
}

TEST_F(RecordBrowser, MaximumColumnWidthNarrowsOnlyWiderDataColumns)
{
    CGXBrowserGrid grid(&wnd); // average character width 10
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(3);
    grid.SetColWidth(1, 1, 40);
    grid.SetColWidth(2, 2, 200);
    grid.SetColWidth(3, 3, 80);
    grid.SetMaxColWidth(6);
    EXPECT_EQ(grid.BrowseParam()->m_nMaxColWidth, 6);
    EXPECT_EQ(grid.GetColWidth(0), 22) << "the row header column is left alone";
    EXPECT_EQ(grid.GetColWidth(1), 40);
    EXPECT_EQ(grid.GetColWidth(2), 60);
    EXPECT_EQ(grid.GetColWidth(3), 60);
}

TEST_F(RecordBrowser, BrowserSettingsAndNoCurrentCellInTheRowHeader)
{
    CGXBrowserGrid grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(2);
    grid.GetData()->StoreRowCount(3);
    const CGXBrowseParam& p = *grid.BrowseParam();
    EXPECT_FALSE(p.IsEnableMoveRows());
    EXPECT_TRUE(p.IsEnableMoveCols());
    EXPECT_FALSE(p.IsEnableThumbTrack());
    EXPECT_EQ(p.m_wAllowTrackRowHeight, 1);
    EXPECT_EQ(p.m_wRemoveRowsFlags, 0);
    EXPECT_FALSE(p.GetProperties()->m_bMarkColHeader);
    EXPECT_FALSE(p.GetProperties()->m_bPrintRowHeaders);
    EXPECT_FALSE(grid.GetRowHeaderStyle().GetEnabled());
    EXPECT_EQ(grid.GetRowHeaderStyle().GetControl(), kGXIdBrowseRowHeader);
    EXPECT_FALSE(grid.GetColHeaderStyle().GetEnabled());
    EXPECT_FALSE(grid.GetColHeaderStyle().GetReadOnly());
    EXPECT_EQ(grid.GetParam()->GetUndoList().size(), 0u) << "set up without undo records";

    ASSERT_TRUE(grid.SetCurrentCell(2, 0));
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid.GetCurrentCell(row, col));
    EXPECT_EQ(row, 2u);
    EXPECT_EQ(col, 1u);
}

// Sorting the whole table sorts the records only (the append row stays last) and the row map names
// each row's former record.
TEST_F(RecordBrowser, SortingTheTableSortsTheRecordsAndTheRowMapFollows)
{
    CGXBrowserGrid grid(&wnd);
    grid.InstallCommandFactory();
    grid.InstallSort();
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(1);
    grid.GetData()->StoreRowCount(4);
    const char* keys[] = {"d", "b", "c", "a"};
    for (ROWCOL r = 1; r <= 4; ++r)
        grid.GetData()->StoreValueRowCol(r, 1, keys[r - 1], gxOverride, 0);
    CGXSortInfoArray info;
    info.InsertAt(0, CGXSortInfo(), 1); // keys made new
    info[0].nRC = 1;
    CGXRange table;
    table.SetTable();
    grid.SortRows(table, info);
    struct Row {
        ROWCOL row;
        const char* value;
        ROWCOL record;
    };
    for (const Row& r : {Row{1, "a", 4}, Row{2, "b", 2}, Row{3, "c", 3}, Row{4, "d", 1}}) {
        EXPECT_EQ(grid.GetValueRowCol(r.row, 1), r.value) << "row " << r.row;
        EXPECT_EQ(grid.GetRecordFromRow(r.row), r.record) << "row " << r.row;
    }
    EXPECT_EQ(grid.GetAppendRow(), 5);
    EXPECT_EQ(grid.GetValueRowCol(5, 1), "");
}

// Replacing all in a column writes each changed record to the data and leaves no record open; the
// append row is not searched.
TEST_F(RecordBrowser, ReplaceAllWritesEachChangedRecord)
{
    CGXBrowserGrid grid(&wnd);
    grid.InstallCommandFactory();
    grid.InstallFindReplace();
    grid.OnGridInitialUpdate();
    if (!grid.GetRegisteredControl(0))
        grid.RegisterControl(52513, new CGXStatic(&grid), true);
    grid.GetData()->StoreColCount(2);
    grid.GetData()->StoreRowCount(3);
    const char* texts[] = {"noise level", "quiet", "level high"};
    for (ROWCOL r = 1; r <= 3; ++r) {
        grid.GetData()->StoreValueRowCol(r, 1, texts[r - 1], gxOverride, 0);
        grid.GetData()->StoreValueRowCol(r, 2, "level", gxOverride, 0);
    }
    grid.BrowseParam()->m_nLastSeenRecord = 2;
    grid.SetCurrentCell(1, 1);
    grid.OnReplaceAll("level", "LVL", false);
    EXPECT_EQ(grid.GetData()->GetValueRowCol(1, 1, 0), "noise LVL");
    EXPECT_EQ(grid.GetData()->GetValueRowCol(2, 1, 0), "quiet");
    EXPECT_EQ(grid.GetData()->GetValueRowCol(3, 1, 0), "LVL high");
    EXPECT_EQ(grid.GetData()->GetValueRowCol(3, 2, 0), "level") << "only the current column";
    EXPECT_EQ(grid.GetEditMode(), gxNoEdit);
    EXPECT_EQ(grid.GetRecordCount(), 3);
    EXPECT_EQ(grid.BrowseParam()->m_nLastSeenRecord, -1);
    EXPECT_FALSE(grid.BrowseParam()->m_bReplaceAllRunning);
}

// The row header lays its one-pixel highlight frame over the cell's top-left corner whether or not
// its style carries a 3D frame of its own (that frame starts one pixel further in).
TEST_F(RecordBrowser, RowHeaderDrawsTheHighlightFrameWithAndWithoutItsOwnFrame)
{
    CGXBrowserGrid grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(2);
    grid.GetData()->StoreRowCount(3);
    CGXControl* header = grid.GetRegisteredControl(kGXIdBrowseRowHeader);
    ASSERT_NE(header, nullptr);
    for (unsigned frame : {0u, 1u, 2u}) {
        CGXStyle style;
        grid.ComposeStyleRowCol(3, 0, &style);
        style.SetDraw3dFrame(frame);
        testenv::RecordingContext dc;
        header->Draw(dc, GXRect{0, 20, 22, 40}, 3, 0, style, nullptr);
        int atCorner = 0;
        for (const std::string& line : dc.log)
            atCorner += line.find(" 0,20") != std::string::npos;
        EXPECT_GT(atCorner, 0) << "frame " << frame;
    }
}

// A read-only grid's record can be put into edit mode by the program; the edit collects no value,
// so updating it writes nothing.
TEST_F(RecordBrowser, EditOnAReadOnlyGridWritesNothing)
{
    CGXBrowserGrid grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.GetData()->StoreColCount(2);
    grid.GetData()->StoreRowCount(3);
    grid.GetData()->StoreValueRowCol(2, 1, "old", gxOverride, 0);
    ASSERT_TRUE(grid.SetReadOnly(true));
    ASSERT_TRUE(grid.Edit(2));
    EXPECT_EQ(grid.GetEditMode(), gxEdit);
    EXPECT_EQ(grid.GetEditRow(), 2u);
    EXPECT_FALSE(grid.SetValueRange(CGXRange(2, 1, 2, 1), "new"));
    std::string error;
    EXPECT_TRUE(grid.Update(&error));
    EXPECT_EQ(grid.GetEditMode(), gxNoEdit);
    EXPECT_EQ(grid.GetData()->GetValueRowCol(2, 1, 0), "old");
}
