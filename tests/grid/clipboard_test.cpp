// The grid's clipboard commands headless, through a fake clipboard: the text and style formats,
// pasting text and styles (growing the grid, refusing what cannot be pasted), cut and direct moves,
// clearing, and moving rows and columns with the current cell.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid/controls/gx_combo_box.h"
#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_cut_paste.h"
#include "grid/features/gx_data_exchange.h"
#include "grid/features/gx_direct_moves.h"
#include "grid/features/gx_hide_cells.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_number_formatting.h"
#include "grid/engine/gx_styles_map.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Drives the grid's copy, cut, paste, clear, move and hide commands through a clipboard that is a
// map of formats to bytes. A test fills cells, puts ranges into the selection and runs a command;
// the bytes land in the map, a paste reads them back into cells, and the undo list tells what
// counted as one step. Helpers turn rows, columns and whole grids into strings for comparison.
// Derived grids, controls and exchanges bring in slow cells, refusals, limits and failures. The
// clipboard and several library-wide pointers are put back after use, since other tests share
// them.
class RecordingClipboard : public CGXControlClipboard {
public:
    bool IsFormatAvailable(const std::string& format) const override { return formats.count(format) != 0; }
    // Looks under the name held in the library state, the one the style format is stored under, so
    // styles count as present when that entry exists in the map.
    bool HasGridStyles() const override
    {
        return IsFormatAvailable(GXGetLibraryState()->m_sStyleClipboardFormatName);
    }
    std::optional<std::string> GetData(const std::string& format) const override
    {
        const auto it = formats.find(format);
        return it == formats.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool SetData(const std::string& format, const std::string& bytes) override
    {
        if (refuse)
            return false;
        formats[format] = bytes;
        return true;
    }
    bool Empty() override
    {
        formats.clear();
        return true;
    }
    std::map<std::string, std::string> formats;
    bool refuse = false; // another program holds the clipboard
};

class ClipboardGrid : public ::testing::Test {
protected:
    // The installed clipboard and the library's pointer for moving data are saved on the way,
    // because the steps here put in others; TearDown gives both back. The grid gets its size after
    // the edit control is registered under 52512, and the undo and redo lists are emptied last, so
    // a test starts with no recorded step.
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        if (GXGetLibraryState()->m_sStyleClipboardFormatName.empty())
            GXGetLibraryState()->m_sStyleClipboardFormatName = "Grid Styles 00400000";
        auto owned = std::make_unique<RecordingClipboard>();
        // The library takes the clipboard object; clip is a plain pointer for looking into it and
        // ends with it.
        clip = owned.get();
        previous = GXSetControlClipboard(std::move(owned));
        grid.InstallCommandFactory();
        previousMoves = GXGetLibraryState()->m_pDataCopyMoveCellsImp;
        GXInstallClipboardFeatures(grid);
        grid.InstallHideCells();
        grid.RegisterControl(52512, new CGXEditControl(&grid, 52512), true);
        grid.OnGridInitialUpdate();
        grid.SetRowCount(8, 0);
        grid.SetColCount(5, 0);
        Param().EmptyUndoList();
        Param().EmptyRedoList();
    }
    void TearDown() override
    {
        GXSetControlClipboard(std::move(previous));
        // The data moves stay with the library (their installer owns them); other tests run without.
        GXGetLibraryState()->m_pDataCopyMoveCellsImp = previousMoves;
    }

    CGXGridParam& Param() { return *grid.GetParam(); }
    // Writes the range list directly and drops what was selected before, so a command sees exactly
    // this one range.
    void Select(const CGXRange& r)
    {
        Param().m_selRects.DeleteAll();
        Param().m_selRects.AddTail(r);
    }
    // The value is row * 10 + column, so (2, 3) holds "23" and a moved value tells where it came
    // from. Emptying the undo list keeps these stores out of the step counts.
    void Fill(ROWCOL rows, ROWCOL cols)
    {
        for (ROWCOL r = 1; r <= rows; ++r)
            for (ROWCOL c = 1; c <= cols; ++c)
                grid.SetValueRange(CGXRange(r, c, r, c), std::to_string(r * 10 + c), gxOverride, 0);
        Param().EmptyUndoList();
    }
    std::string Text() const
    {
        const auto it = clip->formats.find("CF_TEXT");
        return it == clip->formats.end() ? "<none>" : it->second.substr(0, it->second.find('\0'));
    }
    // One row's values joined by '|'.
    std::string Row(ROWCOL row)
    {
        std::string out;
        // Empty cells keep their bars, so five empty columns read "||||" and a position in the
        // string still tells the column.
        for (ROWCOL c = 1; c <= grid.GetColCount(); ++c)
            out += (c > 1 ? "|" : "") + grid.GetValueRowCol(row, c);
        return out;
    }
    std::string Column(ROWCOL col)
    {
        std::string out;
        for (ROWCOL r = 1; r <= grid.GetRowCount(); ++r)
            out += (r > 1 ? "|" : "") + grid.GetValueRowCol(r, col);
        return out;
    }
    // Empties the clipboard first, so styles left by an earlier copy cannot take part. The result
    // of the command is dropped; tests look at the cells.
    void Paste(const std::string& text, ROWCOL row, ROWCOL col)
    {
        clip->Empty();
        clip->SetData("CF_TEXT", text);
        Select(CGXRange(row, col, row, col));
        grid.Paste();
    }

    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
    RecordingClipboard* clip = nullptr;
    std::unique_ptr<CGXControlClipboard> previous;
    CGXAbstractDataCopyMoveCellsImp* previousMoves = nullptr;
};

} // namespace

TEST_F(ClipboardGrid, CopiedTextFollowsTheTextFormat)
{
    struct Case {
        const char* name;
        std::uint32_t flags;
        CGXRange selection;
        std::string text;
    };
    grid.SetValueRange(CGXRange(1, 1, 1, 1), "abc", gxOverride, 0);
    grid.SetValueRange(CGXRange(2, 1, 2, 1), "a", gxOverride, 0);
    grid.SetValueRange(CGXRange(2, 2, 2, 2), "b", gxOverride, 0);
    grid.SetValueRange(CGXRange(3, 1, 3, 1), "x\r\ny\nz", gxOverride, 0);
    grid.SetValueRange(CGXRange(4, 1, 4, 1), "t\tu", gxOverride, 0);
    // One cell goes without a line end; larger blocks put TAB between cells and CR LF after each
    // row, so a whole row of five columns has four TABs. 0x1000 is what separates 0x38 from
    // 0x1038: without it CR LF turns into one blank, with it the breaks are written as backslash
    // sequences.
    const Case cases[] = {
        {"one cell", 0x38, CGXRange(1, 1, 1, 1), "abc"},
        {"two cells of a row", 0x38, CGXRange(2, 1, 2, 2), "a\tb\r\n"},
        {"two rows of a column", 0x38, CGXRange(1, 1, 2, 1), "abc\r\na\r\n"},
        {"line breaks as blanks", 0x38, CGXRange(3, 1, 3, 1), "x y z"},
        {"line breaks escaped", 0x1038, CGXRange(3, 1, 3, 1), "x\\r\\ny\\nz"},
        {"tabs stay", 0x38, CGXRange(4, 1, 4, 1), "t\tu"},
        {"whole row 2", 0x38, CGXRange().SetRows(2, 2), "a\tb\t\t\t\r\n"},
    };
    for (const Case& c : cases) {
        grid.m_nClipboardFlags = c.flags;
        Select(c.selection);
        ASSERT_TRUE(grid.Copy()) << c.name;
        EXPECT_EQ(Text(), c.text) << c.name;
    }
    // Two separate ranges copy as the rectangle of their rows and columns.
    Param().m_selRects.DeleteAll();
    Param().m_selRects.AddTail(CGXRange(1, 1, 1, 1));
    Param().m_selRects.AddTail(CGXRange(2, 2, 2, 2));
    grid.m_nClipboardFlags = 0x38;
    ASSERT_TRUE(grid.Copy());
    // (1, 2) is empty and (2, 1) holds "a"; both lie in the rectangle and are copied although
    // neither was selected.
    EXPECT_EQ(Text(), "abc\t\r\na\tb\r\n");
    EXPECT_EQ(grid.m_nLastCopiedRows, 2u);
    EXPECT_EQ(grid.m_nLastCopiedCols, 2u);
}

namespace {

// A grid that words some cells itself, as the program's tables do: values and colours of its own
// over what the cells store.
class WordingGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    // The base composes first and the colour and wording go on top, for even rows from 2 on in
    // column 4: (6, 4) reads "w6", (5, 4) stays as stored. It then reports true even where the
    // base found nothing, since the style now has content. Calls with a negative kind pass through
    // unchanged.
    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) override
    {
        const bool stored = CGXGridCore::GetStyleRowCol(row, col, style, modifyType, kind);
        if (kind < 0 || row == 0 || col != 4 || row % 2)
            return stored;
        style.SetInterior(CGXBrush().SetColor(0x00FF00)).SetValue("w" + std::to_string(row));
        return true;
    }
};

// A text exchange whose cells are worded by a derived class.
class QuotingTextExchange : public CGXGridTextDataExchangeImp {
public:
    std::string GetCellCopyText(CGXGridCore* grid, std::uint32_t row, std::uint32_t col) override
    {
        return "'" + CGXGridTextDataExchangeImp::GetCellCopyText(grid, row, col) + "'";
    }
};

// Cells of every kind of composition: a number-formatted column, a column of choices shown by
// their text, a table value for cells without their own (or none), a row style, cells with more
// than a value and with a base style, a column that colours negative numbers, numbered headers, a
// highlighted and the current cell.
void FillMixedCells(CGXGridCore& grid, bool tableValue)
{
    grid.RegisterControl(4711, new CGXComboBox(&grid, 4711, 4712, GXCOMBO_DISPLAYCHOICE));
    grid.SetRowCount(8, 0);
    grid.SetColCount(6, 0);
    // Row 7 and rows 3 and 6 of column 6 get no value, which leaves room for the table's. Column 3
    // holds r % 3, the index of a choice, and the others a number: (2, 3) is "2", the choice
    // "two", and (1, 2) is "102.5".
    for (ROWCOL r = 1; r <= 8; ++r)
        for (ROWCOL c = 1; c <= 6; ++c)
            if (r != 7 && !(c == 6 && r % 3 == 0))
                grid.SetValueRange(CGXRange(r, c, r, c), c == 3 ? std::to_string(r % 3) : std::to_string(r * 100 + c) + ".5", gxOverride, 0);
    grid.SetValueRange(CGXRange(8, 6, 8, 6), "-3", gxOverride, 0);
    grid.SetStyleRange(CGXRange().SetCols(2, 2), CGXStyle().SetFormat(5).SetPlaces(2), gxOverride, -1, 0);
    grid.SetStyleRange(CGXRange().SetCols(3, 3), CGXStyle().SetControl(4711).SetChoiceList("zero\none\ntwo"), gxOverride, -1, 0);
    grid.SetStyleRange(CGXRange().SetCols(6, 6), CGXStyle().SetUserAttribute(52797, "255"), gxOverride, -1, 0);
    if (tableValue)
        grid.SetStyleRange(CGXRange().SetTable(), CGXStyle().SetValue("t"), gxOverride, -1, 0);
    grid.SetStyleRange(CGXRange().SetRows(4, 4), CGXStyle().SetValue("r").SetFormat(1), gxOverride, -1, 0);
    grid.SetStyleRange(CGXRange(5, 1, 5, 1), CGXStyle().SetTextColor(0x0000FF).SetFormat(5).SetPlaces(1), gxOverride, 0, 0);
    CGXStylesMap& map = *grid.GetParam()->GetStylesMap();
    const unsigned fixed = map.RegisterStyle("Fixed one place", CGXStyle().SetFormat(2).SetPlaces(1));
    grid.SetStyleRange(CGXRange(6, 4, 6, 4), CGXStyle().SetBaseStyle(fixed), gxOverride, 0, 0);
    grid.GetParam()->m_bHighlight[1] = grid.GetParam()->m_bHighlight[3] = true;
    grid.GetParam()->m_highlightRanges.AddTail(CGXRange(2, 2, 2, 2));
    grid.SetCurrentCell(3, 3, 0);
    grid.GetParam()->m_bNumberedColHeaders = grid.GetParam()->m_bNumberedRowHeaders = true;
}

// The block's text as each cell words it, joined with TAB and CR LF.
std::string CellByCell(CGXGridCore& grid, const CGXRange& block)
{
    // The reference for the block copy: it asks for one cell at a time, and the last row ends with
    // CR LF too.
    std::string text;
    for (ROWCOL r = block.top; r <= block.bottom; ++r) {
        for (ROWCOL c = block.left; c <= block.right; ++c)
            text += (c > block.left ? "\t" : "") + grid.GetCopyTextRowCol(r, c);
        text += "\r\n";
    }
    return text;
}

std::string CopiedText(CGXGridCore& grid, const CGXRange& block)
{
    // Takes the block directly, without selection or clipboard, so header cells of row 0 and
    // column 0 can be asked for.
    CGXRangeList list;
    list.AddTail(block);
    platform::MemoryStream file;
    grid.CopyTextToFile(file, list);
    return file.ToString();
}

} // namespace

TEST_F(ClipboardGrid, CopiedTextIsWhatEachCellShows)
{
    CGXNumberFormattingImp formats;
    CGXAbstractNumberFormattingImp* before = GXGetLibraryState()->m_pNumberFormattingImp;
    GXGetLibraryState()->m_pNumberFormattingImp = &formats;
    grid_test::FakeWindow otherWnd;
    WordingGrid wording{&otherWnd};
    wording.InstallCommandFactory();
    GXInstallClipboardFeatures(wording);
    wording.RegisterControl(52512, new CGXEditControl(&wording, 52512), true);
    wording.OnGridInitialUpdate();
    const CGXRange block(1, 1, 8, 6), withHeaders(0, 0, 8, 6);
    for (CGXGridCore* g : {static_cast<CGXGridCore*>(&grid), static_cast<CGXGridCore*>(&wording)}) {
        FillMixedCells(*g, g == &grid);
        EXPECT_EQ(CopiedText(*g, block), CellByCell(*g, block));
        EXPECT_EQ(CopiedText(*g, withHeaders), CellByCell(*g, withHeaders));
        // The cells worded by their composition, a few by hand.
        EXPECT_EQ(g->GetCopyTextRowCol(1, 2), "102.50 ") << "the column's number format";
        EXPECT_EQ(g->GetCopyTextRowCol(2, 3), "two") << "the choice shown by its text";
        EXPECT_EQ(g->GetCopyTextRowCol(5, 1), "501.5 ") << "the cell's own number format";
        // Row 7 has no values: the plain grid falls back on the table's "t", the other has nothing
        // to show.
        EXPECT_EQ(g->GetCopyTextRowCol(7, 1), g == &grid ? "t" : "") << "the table's value";
        // The registered style keeps one place, so 604.5 stays; in the wording grid row 6 is even
        // and its own text wins.
        EXPECT_EQ(g->GetCopyTextRowCol(6, 4), g == &grid ? "604.5" : "w6") << "the base style's format";
        EXPECT_EQ(g->GetCopyTextRowCol(0, 2), "B") << "a numbered header";
    }
    // A derived text exchange words every cell.
    CGXAbstractGridTextDataExchangeImp* own = grid.m_pTextDataExchangeImp;
    QuotingTextExchange quoting;
    grid.m_pTextDataExchangeImp = &quoting;
    // Both cells of row 7 show the table's value, so the quotes prove that the block copy asks the
    // replaced exchange for each cell.
    EXPECT_EQ(CopiedText(grid, CGXRange(7, 1, 7, 2)), "'t'\t't'\r\n");
    grid.m_pTextDataExchangeImp = own;
    GXGetLibraryState()->m_pNumberFormattingImp = before;
}

namespace {

// A grid whose reading of one cell takes the time after which a long operation shows its status.
class SlowCellGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) override
    {
        // The flag is cleared by the same expression that moves the clock, so the 800 pass once,
        // on the first read of (6, 1) with kind 0 after the flag is set.
        if (slowCell && row == 6 && col == 1 && kind == 0)
            clock->Advance(std::exchange(slowCell, false) ? 800 : 0);
        return CGXGridCore::GetStyleRowCol(row, col, style, modifyType, kind);
    }
    platform::ManualClock* clock = nullptr;
    bool slowCell = false;
};

} // namespace

TEST_F(ClipboardGrid, StylesChangedWhileACopyShowsItsProgressReachTheRestOfTheCopy)
{
    GXGetLibraryState()->LoadResourceStrings();
    GXGetLibraryState()->InstallLongOperation();
    CGXNumberFormattingImp formats;
    CGXAbstractNumberFormattingImp* formatsBefore = GXGetLibraryState()->m_pNumberFormattingImp;
    GXGetLibraryState()->m_pNumberFormattingImp = &formats;
    // Time stands still unless a cell advances it, so the moment of the status is fixed.
    platform::ManualClock clock{5000};
    platform::ScopedClock useClock{clock};
    grid_test::FakeWindow slowWnd;
    SlowCellGrid slow{&slowWnd};
    slow.InstallCommandFactory();
    GXInstallClipboardFeatures(slow);
    slow.RegisterControl(52512, new CGXEditControl(&slow, 52512), true);
    slow.OnGridInitialUpdate();
    slow.clock = &clock;
    FillMixedCells(slow, true);
    std::vector<std::string> statuses;
    GXGetLongOperationHooks().status = [&](const std::string& text) { return statuses.push_back(text), true; };
    // The first status lets other work run: it changes the number format of column 2.
    GXGetLongOperationHooks().pump = [&] {
        slow.SetStyleRange(CGXRange().SetCols(2, 2), CGXStyle().SetFormat(5).SetPlaces(0), gxOverride, -1, 0);
    };
    const CGXRange block(1, 1, 8, 6);
    // Taken while slowCell is still false, so this pass leaves the clock alone and the delay falls
    // into the copy below.
    const std::string before = CellByCell(slow, block);
    slow.slowCell = true;
    const std::string text = CopiedText(slow, block);
    // The hooks refer to locals of this test by reference and must be gone before those are.
    GXGetLongOperationHooks() = {};
    GXGetLibraryState()->m_pLongOperationImp = nullptr;
    const std::string after = CellByCell(slow, block);
    GXGetLibraryState()->m_pNumberFormattingImp = formatsBefore;
    // Rows 1 to 5 and the first cell of row 6 went before the change.
    const std::size_t changed = before.find("\t602.50 ");
    ASSERT_NE(changed, std::string::npos);
    // The delay falls on (6, 1), so the pump runs after that cell's old text is out. The expected
    // text is the old one up to "\t602.50 " and the new one from "\t602 " on.
    EXPECT_EQ(text, before.substr(0, changed) + after.substr(after.find("\t602 ")));
    // By then 5 * 6 + 1 = 31 of 48 cells are done, which is 64.6 percent and shows as 64.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Copying text format ...  64%.    Press ESC to cancel", "Done."}));
}

namespace {

// An edit cell whose wording of one cell takes the time after which a long operation shows its
// status.
class SlowTextControl : public CGXEditControl {
public:
    using CGXEditControl::CGXEditControl;
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override
    {
        // In C++17 the object of a call is evaluated before its arguments, so Advance runs on the
        // old clock although the argument clears the pointer. With the pointer null later readings
        // of (3, 2) cost no time.
        if (row == 3 && col == 2 && clock)
            clock->Advance(std::exchange(clock, nullptr) ? 800 : 0);
        return CGXEditControl::GetControlText(text, row, col, value, style);
    }
    platform::ManualClock* clock = nullptr;
};

} // namespace

TEST_F(ClipboardGrid, AStoreReplacedWhileACopyShowsItsProgressGivesTheRestOfTheCopy)
{
    GXGetLibraryState()->LoadResourceStrings();
    GXGetLibraryState()->InstallLongOperation();
    platform::ManualClock clock{5000};
    platform::ScopedClock useClock{clock};
    auto* slow = new SlowTextControl(&grid, 52600);
    grid.RegisterControl(52600, slow, true);
    grid.SetStyleRange(CGXRange().SetCols(2, 2), CGXStyle().SetControl(52600), gxOverride, -1, 0);
    Fill(4, 3);
    // The first status lets other work run: the grid's store is replaced by another one (the old
    // one deleted) holding other values.
    GXGetLongOperationHooks().pump = [&] {
        // A full store of its own: the counts come first and then values that differ from the old
        // ones by a leading n. FreeObjectCache follows the swap because what was cached from the
        // old store must not be used any more.
        auto* other = new CGXData;
        other->StoreRowCount(grid.GetRowCount());
        other->StoreColCount(grid.GetColCount());
        for (ROWCOL r = 1; r <= 4; ++r)
            for (ROWCOL c = 1; c <= 3; ++c)
                other->StoreValueRowCol(r, c, "n" + std::to_string(r * 10 + c), gxOverride, 0);
        Param().SetData(other, true);
        grid.FreeObjectCache();
    };
    // Armed after Fill, so that storing values cannot use up the one delay.
    slow->clock = &clock;
    const std::string text = CopiedText(grid, CGXRange(1, 1, 4, 3));
    GXGetLongOperationHooks() = {};
    GXGetLibraryState()->m_pLongOperationImp = nullptr;
    // (3, 2) was already read from the old store when the time passed, so its 32 still goes out;
    // from (3, 3) on the new store answers with n33 and the rest.
    EXPECT_EQ(text, "11\t12\t13\r\n21\t22\t23\r\n31\t32\tn33\r\nn41\tn42\tn43\r\n");
}

TEST_F(ClipboardGrid, PastedTextFillsCellsFromTheTargetAndGrowsTheGrid)
{
    Fill(8, 5);
    Paste("1\t\t3", 5, 2);
    // The three fields go to columns 2, 3 and 4. The empty middle field is stored too and clears
    // the 53.
    EXPECT_EQ(Row(5), "51|1||3|55");
    EXPECT_EQ(Param().GetUndoList().size(), 1u) << "one undo step";
    grid.Undo();
    EXPECT_EQ(Row(5), "51|52|53|54|55");

    // Lines past the last row add rows, fields past the last column add columns.
    Paste("a\r\nb\rc\nd\te\tf\tg\r\n", 6, 3);
    // CR LF, CR and LF each end a line, so four lines from row 6 need row 9, and the four fields
    // of the last line from column 3 need column 6.
    EXPECT_EQ(grid.GetRowCount(), 9u);
    EXPECT_EQ(grid.GetColCount(), 6u);
    EXPECT_EQ(Column(3), "13|23|33|43|53|a|b|c|d");
    EXPECT_EQ(grid.GetValueRowCol(9, 6), "g");

    // With 0x200 and 0x400 the paste stops at the last row and drops the missing columns.
    grid.m_nClipboardFlags |= 0x600;
    // Of p, q, r and t the first three reach columns 4 to 6 and t has no column. Line s fills row
    // 9, the last one; u and v are dropped.
    Paste("p\tq\tr\tt\r\ns\r\nu\r\nv\r\n", 8, 4);
    EXPECT_EQ(grid.GetRowCount(), 9u);
    EXPECT_EQ(grid.GetColCount(), 6u);
    EXPECT_EQ(grid.GetValueRowCol(8, 6), "r");
    EXPECT_EQ(grid.GetValueRowCol(9, 4), "s");

    // A separator list, escapes, and bytes that are not UTF-8.
    grid.m_nClipboardFlags = 0x1038;
    grid.m_sPasteSeparators = ";,";
    // Both ';' and ',' separate fields, and the written \t becomes a real TAB. The lone E9 bytes
    // are no UTF-8 and arrive as the two bytes C3 A9. What follows the zero is ignored.
    Paste(std::string("x;y,a\\tb\r\n\xE9t\xE9\0ignored", 17), 1, 1);
    EXPECT_EQ(Row(1).substr(0, 10), "x|y|a\tb|14");
    EXPECT_EQ(grid.GetValueRowCol(2, 1), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(grid.GetValueRowCol(2, 2), "22");
}

// Every cell's own style as text: its attributes, value and value type ("-" without one).
std::string OwnStyles(CGXGridCore& grid)
{
    // The size comes first, so a grid that grew differs even if the new cells have no style.
    std::string out = std::to_string(grid.GetRowCount()) + "x" + std::to_string(grid.GetColCount()) + ":";
    for (ROWCOL r = 1; r <= grid.GetRowCount(); ++r)
        for (ROWCOL c = 1; c <= grid.GetColCount(); ++c) {
            CGXStyle s;
            if (!grid.GetStyleRowCol(r, c, s, gxCopy, 0)) {
                out += "-,";
                continue;
            }
            // The include flags tell an attribute that was set from one that merely reads as its
            // default.
            out += std::to_string(s.GetIncludeFlags()) + "/" + s.GetValue() + "/" +
                   std::to_string(s.GetValueType()) + "/" + std::to_string(s.GetWrapText()) + "/" +
                   std::to_string(s.GetInterior().GetColor()) + ",";
        }
    return out;
}

TEST_F(ClipboardGrid, APasteOfManyCellsIsUndoneAndRedoneCellForCellAsOneStep)
{
    // Cells with a number, with a text, with a value and another attribute, with an attribute alone,
    // and (past the filled ones) without a style.
    Fill(8, 5);
    CGXStyle wrapped, tinted;
    wrapped.SetValue("w").SetWrapText(true);
    tinted.SetInterior(CGXBrush().SetColor(0x123456));
    grid.SetStyleRange(CGXRange(3, 2, 3, 2), wrapped, gxOverride, 0, 0);
    grid.SetStyleRange(CGXRange(4, 3, 4, 3), tinted, gxOverride, 0, 0);
    grid.SetValueRange(CGXRange(5, 4, 5, 4), "text", gxOverride, 0);
    CGXStyle number;
    number.SetValue("12.5").SetValueType(1);
    grid.SetStyleRange(CGXRange(6, 5, 6, 5), number, gxOverride, 0, 0);
    Param().EmptyUndoList();
    const std::string before = OwnStyles(grid);

    // 60 lines of 150 fields from (2, 2): more cells than one undo member keeps, the grid grown.
    std::string text;
    // Fields hold r * 1000 + c, with an x on each seventh column, so numbers and texts are mixed
    // across 60 * 150 = 9000 cells.
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 150; ++c)
            text += std::to_string(r * 1000 + c) + (c % 7 == 0 ? "x" : "") + (c + 1 < 150 ? "\t" : "\r\n");
    Paste(text, 2, 2);
    // 60 lines from row 2 end at row 61, 150 fields from column 2 at column 151.
    ASSERT_EQ(grid.GetRowCount(), 61u);
    ASSERT_EQ(grid.GetColCount(), 151u);
    EXPECT_EQ(grid.GetValueRowCol(3, 2), "1000x");
    EXPECT_EQ(grid.GetValueRowCol(4, 3), "2001");
    EXPECT_EQ(grid.GetValueRowCol(61, 151), "59149");
    const std::string pasted = OwnStyles(grid);
    ASSERT_EQ(Param().GetUndoList().size(), 1u);
    EXPECT_EQ(Param().GetUndoList().front()->GetName(), "Paste.");

    // The comparison includes the grid size, so the undo must also take back the added rows and
    // columns. The second undo shows that the redo left a step that works again.
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(OwnStyles(grid), before);
    ASSERT_TRUE(grid.Redo());
    EXPECT_EQ(OwnStyles(grid), pasted);
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(OwnStyles(grid), before);
}

TEST_F(ClipboardGrid, ACellThatRefusesItsTextStopsThePasteAndTheCellsBeforeItStay)
{
    Fill(8, 5);
    CGXStyle locked;
    locked.SetValue("locked").SetReadOnly(true);
    grid.SetStyleRange(CGXRange(3, 3, 3, 3), locked, gxOverride, 0, 0);
    Param().EmptyUndoList();
    // Switched on after the locked cell is stored; from here on read-only cells refuse changes.
    Param().m_bLockReadOnly = true;
    const std::string before = OwnStyles(grid);

    // Nine fields from (2, 2): a, b and c fill row 2 and d goes to (3, 2). The next, e, meets the
    // locked (3, 3) and the paste ends there, so f to i are not stored.
    Paste("a\tb\tc\r\nd\te\tf\r\ng\th\ti\r\n", 2, 2);
    EXPECT_EQ(Row(2), "21|a|b|c|25");
    EXPECT_EQ(Row(3), "31|d|locked|34|35") << "the refused cell and the rest stay as they were";
    EXPECT_EQ(Row(4), "41|42|43|44|45");
    ASSERT_EQ(Param().GetUndoList().size(), 1u);
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(OwnStyles(grid), before);
}

TEST_F(ClipboardGrid, TextThatCannotGoAnywhereChangesNothing)
{
    Fill(8, 5);
    // Questions go to this object, which keeps them for checking in place of a message box.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    clip->SetData("CF_TEXT", "z");
    Param().m_selRects.DeleteAll();
    Param().m_selRects.AddTail(CGXRange(1, 1, 1, 1));
    Param().m_selRects.AddTail(CGXRange(3, 3, 3, 3));
    EXPECT_FALSE(grid.Paste());
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Pasting is not possible for multi-area selections.");
    EXPECT_EQ(prompts.AskedSoFar()[0].style, platform::MB_OK) << "no icon";
    EXPECT_EQ(Row(1), "11|12|13|14|15");
    EXPECT_TRUE(Param().GetUndoList().empty());

    // A million lines with the no-new-rows flag stop at the last row at once.
    grid.m_nClipboardFlags |= 0x200;
    std::string lines;
    for (int i = 0; i < 1000000; ++i)
        lines += "n\r";
    Paste(lines, 7, 1);
    EXPECT_EQ(grid.GetRowCount(), 8u);
    // Two of the lines find a row, 7 and 8; the row count stays 8.
    EXPECT_EQ(Column(1), "11|21|31|41|51|61|n|n");
    grid.Undo();
    grid.m_nClipboardFlags &= ~0x200u;

    // Empty text and a leading NUL are one empty field: the target cell alone is emptied.
    for (const std::string& text : {std::string(), std::string("\0abc", 4)}) {
        Paste(text, 2, 2);
        EXPECT_EQ(Row(2), "21||23|24|25");
        EXPECT_EQ(Row(3), "31|32|33|34|35");
        grid.Undo();
        EXPECT_EQ(Row(2), "21|22|23|24|25");
    }
}

namespace {

// A text exchange whose cells of row 10 refuse their text.
class RowTenRefuses : public CGXGridTextDataExchangeImp {
public:
    bool StorePastedCellText(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, const std::string& text,
                             int flags, const CGXStyle* style) override
    {
        return row != 10 &&
               CGXGridTextDataExchangeImp::StorePastedCellText(grid, row, col, text, flags, style);
    }
};

// A grid that refuses to grow past ten rows.
class TenRowGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    bool SetRowCount(ROWCOL count, int flags) override
    {
        // Ten is still accepted. For more the base is not called, so the grid keeps the rows it
        // has.
        return count <= 10 && CGXGridCore::SetRowCount(count, flags);
    }
};

// A grid that keeps the row counts it is asked for.
class RowCountsAsked : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    bool SetRowCount(ROWCOL count, int flags) override
    {
        asked.push_back(count);
        return CGXGridCore::SetRowCount(count, flags);
    }
    std::vector<ROWCOL> asked;
};

} // namespace

TEST_F(ClipboardGrid, MeasuringATextBlockCountsAnOpenLastLineOnlyWithASeparatorOrBeforeANul)
{
    struct Case {
        std::string text;
        ROWCOL rows, cols;
    };
    // "abc" has neither separator nor line end and counts 0 rows, while "a\tb" counts 1. In
    // "a\tb\r\nc" the ended line counts and the open c does not. In the 12-byte text the zero
    // closes the second line; the three fields after it are ignored, or the width would be 3.
    const Case cases[] = {
        {"abc", 0, 1},
        {std::string("abc\0", 4), 1, 1},
        {"a\tb", 1, 2},
        {"x\t", 1, 2},
        {"a\tb\r\nc", 1, 2},
        {std::string("a\r\nb\tc\0d\te\tf", 12), 2, 2},
        {"", 0, 1},
    };
    for (const Case& c : cases) {
        ROWCOL rows = 99, cols = 99;
        ASSERT_TRUE(grid.CalcBufferDimension(c.text.data(), c.text.size(), rows, cols));
        EXPECT_EQ(rows, c.rows) << testing::PrintToString(c.text);
        EXPECT_EQ(cols, c.cols) << testing::PrintToString(c.text);
    }
}

TEST_F(ClipboardGrid, APasteGrowsTheGridOnceToTheLinesItsTextFills)
{
    grid_test::FakeWindow countedWnd;
    RowCountsAsked counted{&countedWnd};
    counted.InstallCommandFactory();
    GXInstallClipboardFeatures(counted);
    counted.RegisterControl(52512, new CGXEditControl(&counted, 52512), true);
    counted.OnGridInitialUpdate();
    counted.SetRowCount(1, 0);
    counted.SetColCount(1, 0);
    // Line ends of every kind: CR LF, a CR alone, an LF alone, a CR before a CR LF, an LF before a
    // CR, and a last one that no line follows.
    const std::string text = "a\r\nb\rc\nd\r\r\ne\n\rf\r\n";
    counted.asked.clear();
    ASSERT_TRUE(counted.PasteTextFromBuffer(text.data(), text.size(), CGXRange(1, 1, 1, 1)));
    // The lines are a, b, c, d, an empty one between CR and CR LF, e, an empty one between LF and
    // CR, and f: eight, asked for in one request.
    EXPECT_EQ(counted.asked, std::vector<ROWCOL>{8});
    std::string column;
    for (ROWCOL r = 1; r <= counted.GetRowCount(); ++r)
        column += counted.GetValueRowCol(r, 1) + "|";
    EXPECT_EQ(column, "a|b|c|d||e||f|");
}

namespace {

// An edit cell whose control stores its text in capitals.
class CapitalsControl : public CGXEditControl {
public:
    using CGXEditControl::CGXEditControl;
    bool ConvertControlTextToValue(std::string& text, ROWCOL, ROWCOL, const CGXStyle*) override
    {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a plain char above 127 can be.
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return true;
    }
};

} // namespace

// A pasted cell's text is stored through the cell's control, whether the caller composed the
// cell's style or not.
TEST_F(ClipboardGrid, APastedCellTextGoesThroughTheCellsControl)
{
    // Registering under the same number puts this control in place of the fixture's edit control
    // for the cells that use that number.
    grid.RegisterControl(52512, new CapitalsControl(&grid, 52512), true);
    const CGXStyle composed = grid.LookupStyleRowCol(1, 1);
    ASSERT_TRUE(grid.PasteTextRowCol(1, 1, "first", GX_INVALIDATE, &composed));
    ASSERT_TRUE(grid.PasteTextRowCol(2, 1, "second", GX_INVALIDATE, nullptr));
    EXPECT_EQ(grid.GetValueRowCol(1, 1), "FIRST");
    EXPECT_EQ(grid.GetValueRowCol(2, 1), "SECOND");
}

TEST_F(ClipboardGrid, APasteThatStopsEarlyGrowsTheGridOnlyToTheRowsItReached)
{
    const std::string sixLines = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n";
    // A refused cell on row 10: rows 9 and 10 were added, the lines after it add none.
    Fill(8, 5);
    CGXAbstractGridTextDataExchangeImp* own = grid.m_pTextDataExchangeImp;
    RowTenRefuses refusing;
    grid.m_pTextDataExchangeImp = &refusing;
    // Six lines from row 7 would need row 12. a, b and c are stored, d meets the refusal on row
    // 10, and e and f no longer add rows.
    Paste(sixLines, 7, 1);
    // Put back before the checks, since refusing is a local that ends with the test.
    grid.m_pTextDataExchangeImp = own;
    EXPECT_EQ(grid.GetRowCount(), 10u);
    EXPECT_EQ(Column(1), "11|21|31|41|51|61|a|b|c|");
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(grid.GetRowCount(), 8u);

    // A grid that refuses to grow past row 10 takes the lines up to it.
    grid_test::FakeWindow tenWnd;
    TenRowGrid ten{&tenWnd};
    ten.InstallCommandFactory();
    GXInstallClipboardFeatures(ten);
    ten.RegisterControl(52512, new CGXEditControl(&ten, 52512), true);
    ten.OnGridInitialUpdate();
    ten.SetRowCount(8, 0);
    ten.SetColCount(2, 0);
    // The text needs 12 rows, which this grid refuses; the paste still adds the two it can get,
    // stores a to d and reports success.
    EXPECT_TRUE(ten.PasteTextFromBuffer(sixLines.data(), sixLines.size(), CGXRange(7, 1, 7, 1)));
    EXPECT_EQ(ten.GetRowCount(), 10u);
    for (ROWCOL r = 7; r <= 10; ++r)
        EXPECT_EQ(ten.GetValueRowCol(r, 1), std::string(1, char('a' + r - 7))) << r;
}

TEST_F(ClipboardGrid, StylesTravelInTheGridsOwnFormat)
{
    Fill(4, 3);
    CGXStyle bold;
    bold.SetValue("B").SetControl(52512);
    grid.SetStyleRange(CGXRange(2, 2, 2, 2), bold, gxOverride, 0, 0);
    grid.m_nClipboardFlags = 0x10; // styles only
    Select(CGXRange(1, 1, 2, 2));
    ASSERT_TRUE(grid.Copy());
    const std::string format = GXGetLibraryState()->m_sStyleClipboardFormatName;
    ASSERT_TRUE(clip->formats.count(format));
    EXPECT_FALSE(clip->formats.count("CF_TEXT"));

    // A one-cell target takes the whole block; rows and columns are added as needed.
    Select(CGXRange(7, 4, 7, 4));
    // The copied block is 2 by 2, so from (7, 4) it ends at (8, 5), the grid's last cell.
    ASSERT_TRUE(grid.Paste());
    EXPECT_EQ(grid.GetValueRowCol(7, 4), "11");
    EXPECT_EQ(grid.GetValueRowCol(8, 5), "B");
    EXPECT_EQ(grid.GetColCount(), 5u);

    // A multi-cell target of another size asks first with 0x100 and is left alone on Cancel.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    prompts.AnswerMessage(platform::IDCANCEL);
    grid.m_nClipboardFlags = 0x110;
    Select(CGXRange(3, 1, 5, 3));
    EXPECT_FALSE(grid.Paste());
    EXPECT_EQ(Row(3), "31|32|33||");
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Clipboard size is different from selected range");
    EXPECT_EQ(prompts.AskedSoFar()[0].style, platform::MB_OKCANCEL) << "no icon";

    // With 0x100 a one-cell target asks too (its corner is not the block's), and OK pastes.
    Select(CGXRange(3, 1, 3, 1));
    // No answer is scripted for this question, and the paste treats that as a refusal.
    EXPECT_FALSE(grid.Paste());
    EXPECT_EQ(Row(3), "31|32|33||");
    prompts.AnswerMessage(platform::IDOK);
    ASSERT_TRUE(grid.Paste());
    EXPECT_EQ(Row(3), "11|12|33||");
    EXPECT_EQ(prompts.AskedSoFar().size(), 3u);
    // A target of the block's size pastes without asking.
    Select(CGXRange(1, 2, 2, 3));
    ASSERT_TRUE(grid.Paste());
    // Columns 1 and 2 of the block land in columns 2 and 3, so row 2 reads 21 twice and then B.
    EXPECT_EQ(Row(2), "21|21|B||");
    EXPECT_EQ(prompts.AskedSoFar().size(), 3u);
}

namespace {

// A style exchange that copies each cell tinted, and no style for the cells of column 2.
class TintingStyleExchange : public CGXGridStyleDataExchangeImp {
public:
    bool GetCellCopyStyle(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, CGXStyle& style,
                          bool composed) override
    {
        // False stands for no entry: the pasted cell then gets no style at all. For other columns
        // the base's result is passed over, so a cell without a style of its own would still be
        // copied with the tint.
        if (col == 2)
            return false;
        CGXGridStyleDataExchangeImp::GetCellCopyStyle(grid, row, col, style, composed);
        style.SetInterior(CGXBrush().SetColor(0x00FF00));
        return true;
    }
};

} // namespace

TEST_F(ClipboardGrid, EachCopiedStyleIsTheOneTheStyleExchangeGivesForTheCell)
{
    Fill(2, 3);
    // The grid's own exchange: a cell's stored style, or none; the composed style always.
    CGXStyle style;
    EXPECT_TRUE(grid.GetStyleForCopy(1, 2, style, false));
    EXPECT_EQ(style.GetValue(), "12");
    // A style keeps what an earlier call put into it, so it is freed before the next question.
    style.Free();
    EXPECT_FALSE(grid.GetStyleForCopy(5, 5, style, false)) << "a cell without a style of its own";
    EXPECT_TRUE(grid.GetStyleForCopy(5, 5, style, true));

    CGXAbstractGridStyleDataExchangeImp* own = grid.m_pStyleDataExchangeImp;
    TintingStyleExchange tinting;
    grid.m_pStyleDataExchangeImp = &tinting;
    grid.m_nClipboardFlags = 0x10;
    Select(CGXRange(1, 1, 1, 3));
    // The result is kept and the exchange put back before the ASSERT, which leaves the test on
    // failure while tinting is about to be destroyed.
    const bool copied = grid.Copy();
    grid.m_pStyleDataExchangeImp = own;
    ASSERT_TRUE(copied);
    Select(CGXRange(4, 1, 4, 1));
    ASSERT_TRUE(grid.Paste());
    EXPECT_EQ(Row(4), "11||13||");
    for (ROWCOL c : {1u, 3u}) {
        style.Free();
        ASSERT_TRUE(grid.GetStyleRowCol(4, c, style, gxCopy, 0));
        EXPECT_EQ(style.GetInterior().GetColor(), 0x00FF00u) << c;
    }
    style.Free();
    EXPECT_FALSE(grid.GetStyleRowCol(4, 2, style, gxCopy, 0)) << "no entry, no style";
}

TEST_F(ClipboardGrid, StyleDataFromElsewhereIsCheckedBeforeUse)
{
    Fill(4, 3);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    grid.m_nClipboardFlags = 0x18;
    const std::string format = GXGetLibraryState()->m_sStyleClipboardFormatName;
    using grid_test::Bytes;
    // The form in which an MFC archive introduces a class: the tag FFFF, a schema number, then the
    // name.
    const std::string arrayClass = Bytes().u16(0xFFFF).u16(0).str("CObArray").bytes(std::string(1, '\0')).get();
    // The two leading numbers are rows and columns. 30000 by 30000 would be 900 million cells,
    // 1000 by 1000 a million with four more bytes of data, and the last entry breaks off inside
    // the class record.
    const std::string hostile[] = {
        Bytes().u32(40000).u32(1).get(),                                      // too many rows
        Bytes().u32(30000).u32(30000).get(),                                  // too many cells
        Bytes().u32(1000).u32(1000).u16(0xFFFF).u16(0).get(),                 // counts past the bytes
        Bytes().u32(1).u32(2).u16(0xFFFF).u16(0).get(),                       // not an array
        Bytes().u32(1).u32(1).get() + arrayClass.substr(0, 8),                // a short class record
    };
    for (const std::string& bytes : hostile) {
        clip->Empty();
        clip->SetData(format, bytes);
        Select(CGXRange(1, 1, 1, 1));
        EXPECT_FALSE(grid.Paste()) << grid_test::Hex(bytes);
        // Neither cells nor row count may change, so the checks have to come before anything is
        // stored or the grid is grown.
        EXPECT_EQ(Row(1), "11|12|13||");
        EXPECT_EQ(grid.GetRowCount(), 8u);
    }
    EXPECT_TRUE(Param().GetUndoList().empty());
    for (const auto& asked : prompts.AskedSoFar())
        EXPECT_EQ(asked.text, "The clipboard holds cell data that cannot be pasted here.");
}

TEST_F(ClipboardGrid, ABlockTooLargeForTheStyleFormatIsReported)
{
    grid.SetRowCount(40000, 0);
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    Select(CGXRange(1, 1, 40000, 1));
    // One value among 40000 rows is enough, for the limit concerns the size of the block and not
    // what it holds.
    grid.SetValueRange(CGXRange(1, 1, 1, 1), "v", gxOverride, 0);
    EXPECT_TRUE(grid.Copy()) << "the text format still goes";
    EXPECT_FALSE(clip->formats.count(GXGetLibraryState()->m_sStyleClipboardFormatName));
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Range too big.");
    EXPECT_EQ(prompts.AskedSoFar()[0].style, platform::MB_OK) << "no icon";
}

TEST_F(ClipboardGrid, CutAndClearAreOneUndoStep)
{
    Fill(4, 3);
    Select(CGXRange(1, 1, 2, 2));
    ASSERT_TRUE(grid.Cut());
    EXPECT_EQ(Text(), "11\t12\r\n21\t22\r\n");
    EXPECT_EQ(Row(1), "||13||");
    ASSERT_EQ(Param().GetUndoList().size(), 1u);
    EXPECT_EQ(Param().GetUndoList().front()->GetName(), "Cut Data.");
    grid.Undo();
    EXPECT_EQ(Row(1), "11|12|13||");

    Select(CGXRange(3, 2, 4, 3));
    // Clear(false) empties the values of the selected cells; Clear(true), further down, removes
    // the whole style along with wrapping.
    ASSERT_TRUE(grid.Clear(false));
    EXPECT_EQ(Row(3), "31||||");
    EXPECT_EQ(Param().GetUndoList().front()->GetName(), "Clear Cells");
    grid.Undo();
    EXPECT_EQ(Row(4), "41|42|43||");

    CGXStyle styled;
    styled.SetValue("s").SetWrapText(true);
    grid.SetStyleRange(CGXRange(4, 1, 4, 1), styled, gxOverride, 0, 0);
    Select(CGXRange(4, 1, 4, 1));
    ASSERT_TRUE(grid.Clear(true));
    CGXStyle out;
    EXPECT_FALSE(grid.GetStyleRowCol(4, 1, out, gxCopy, 0)) << "the cell's own style is gone";

    // A cut whose copy fails leaves the cells and no undo step.
    const std::size_t undos = Param().GetUndoList().size();
    clip->refuse = true;
    Select(CGXRange(1, 3, 1, 3));
    EXPECT_FALSE(grid.Cut());
    clip->refuse = false;
    EXPECT_EQ(grid.GetValueRowCol(1, 3), "13");
    // Compared with the count taken before, as earlier stores and clears have left steps of their
    // own.
    EXPECT_EQ(Param().GetUndoList().size(), undos);

    Param().m_bReadOnly = true;
    EXPECT_FALSE(grid.CanCut());
    EXPECT_FALSE(grid.CanClear());
}

TEST_F(ClipboardGrid, ADirectCutMovesCellsOnPasteAsOneUndoStep)
{
    Fill(4, 3);
    // In this mode a cut does not remove cells but remembers them, and the paste moves them within
    // the grid.
    Param().m_bDirectCut = true;
    Select(CGXRange(1, 1, 2, 1));
    ASSERT_TRUE(grid.Cut());
    EXPECT_TRUE(Param().m_bCutPending);
    EXPECT_EQ(Column(1).substr(0, 5), "11|21") << "the cells stay until the paste";
    // Asks for the composed style, in which a waiting cell shows pattern 17 in grey C0C0C0; both
    // must match.
    const auto greyed = [&](ROWCOL row, ROWCOL col) {
        CGXStyle style;
        grid.ComposeStyleRowCol(row, col, &style, true);
        return style.GetInterior().GetPattern() == 17 && style.GetInterior().GetColor() == 0xC0C0C0u;
    };
    EXPECT_TRUE(greyed(1, 1) && greyed(2, 1)) << "the cells waiting to be moved are marked";
    EXPECT_FALSE(greyed(3, 1) || greyed(1, 2));
    Select(CGXRange(5, 3, 5, 3));
    ASSERT_TRUE(grid.Paste());
    // Both sources are empty now, so the column starts with two bars before 31.
    EXPECT_EQ(Column(1).substr(0, 6), "||31|4");
    EXPECT_EQ(grid.GetValueRowCol(5, 3), "11");
    EXPECT_EQ(grid.GetValueRowCol(6, 3), "21");
    EXPECT_FALSE(Param().m_bCutPending);
    EXPECT_FALSE(greyed(5, 3) || greyed(1, 1)) << "the marking ends with the move";
    ASSERT_EQ(Param().GetUndoList().size(), 1u);
    EXPECT_EQ(Param().GetUndoList().front()->GetName(), "Move");
    grid.Undo();
    EXPECT_EQ(Column(1).substr(0, 11), "11|21|31|41");
    EXPECT_EQ(grid.GetValueRowCol(5, 3), "");
    grid.Redo();
    EXPECT_EQ(grid.GetValueRowCol(6, 3), "21");
    grid.Undo();

    // A copy between the cut and the paste cancels the move: the paste copies from the clipboard.
    Select(CGXRange(1, 2, 1, 2));
    ASSERT_TRUE(grid.Cut());
    EXPECT_TRUE(greyed(1, 2));
    ASSERT_TRUE(grid.Copy());
    EXPECT_FALSE(Param().m_bCutPending);
    EXPECT_FALSE(greyed(1, 2)) << "a copy cancels the marking with the move";
    Select(CGXRange(7, 1, 7, 1));
    ASSERT_TRUE(grid.Paste());
    // The source keeps its 12: after the copy the paste no longer moves.
    EXPECT_EQ(grid.GetValueRowCol(1, 2), "12");
    EXPECT_EQ(grid.GetValueRowCol(7, 1), "12");
}

// A direct copy of two separate cells pastes their rectangle of rows and columns; one Undo takes the
// whole paste back and one Redo brings it again.
TEST_F(ClipboardGrid, ADirectCopyOfSeveralRangesIsOneUndoStep)
{
    Fill(4, 3);
    Param().m_bDirectCopy = true;
    Param().m_selRects.DeleteAll();
    Param().m_selRects.AddTail(CGXRange(1, 1, 1, 1));
    Param().m_selRects.AddTail(CGXRange(3, 2, 3, 2));
    ASSERT_TRUE(grid.Copy());
    Select(CGXRange(6, 1, 6, 1));
    ASSERT_TRUE(grid.Paste());
    // Rows 1 and 3 meet columns 1 and 2, so 12 and 31 come along unselected, and row 2 between
    // them is left out.
    EXPECT_EQ(Row(6), "11|12|||");
    EXPECT_EQ(Row(7), "31|32|||");
    ASSERT_EQ(Param().GetUndoList().size(), 1u);
    EXPECT_EQ(Param().GetUndoList().front()->GetName(), "Copy");
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(Row(6), "||||");
    EXPECT_EQ(Row(7), "||||");
    EXPECT_TRUE(Param().GetUndoList().empty());
    ASSERT_TRUE(grid.Redo());
    EXPECT_EQ(Row(6), "11|12|||");
    EXPECT_EQ(Row(7), "31|32|||");

    // A single range stays the copy's own step.
    Select(CGXRange(2, 3, 2, 3));
    ASSERT_TRUE(grid.Copy());
    Select(CGXRange(8, 3, 8, 3));
    ASSERT_TRUE(grid.Paste());
    EXPECT_EQ(grid.GetValueRowCol(8, 3), "23");
    // The redo has put the first paste back on the list, and this one adds a second; front is the
    // newest.
    ASSERT_EQ(Param().GetUndoList().size(), 2u);
    EXPECT_EQ(Param().GetUndoList().front()->GetName(), "Cells");
}

TEST_F(ClipboardGrid, MovingRowsCarriesTheCurrentCell)
{
    struct Case {
        ROWCOL first, last, dest, current, expected;
    };
    // dest is the number the first moved row has afterwards. Moving 2-3 to 5 gives the order 1, 4,
    // 5, 6, 2, 3, 7, 8: row 2 ends at 5, row 4 at 2, row 6 at 4, and 7 stays. Moving 5-6 to 2
    // gives 1, 5, 6, 2, 3, 4, 7, 8.
    const Case cases[] = {
        {2, 3, 5, 4, 2}, {2, 3, 5, 2, 5}, {2, 3, 5, 3, 6}, {2, 3, 5, 7, 7}, {2, 3, 5, 6, 4},
        {5, 6, 2, 5, 2}, {5, 6, 2, 2, 4}, {5, 6, 2, 4, 6}, {5, 6, 2, 7, 7}, {5, 6, 2, 1, 1},
    };
    for (const Case& c : cases) {
        Fill(8, 2);
        grid.SetCurrentCell(c.current, 1);
        ASSERT_TRUE(grid.MoveRows(c.first, c.last, c.dest));
        ROWCOL row = 0, col = 0;
        ASSERT_TRUE(grid.GetCurrentCell(row, col));
        EXPECT_EQ(row, c.expected) << c.first << "-" << c.last << " to " << c.dest << " from " << c.current;
        // The value is checked as well, so the current cell and the contents must have moved
        // alike.
        EXPECT_EQ(grid.GetValueRowCol(c.expected, 1), std::to_string(c.current * 10 + 1));
        grid.Undo();
        EXPECT_EQ(Column(1), "11|21|31|41|51|61|71|81");
    }
    EXPECT_FALSE(grid.MoveRows(3, 5, 3));
    EXPECT_FALSE(grid.MoveRows(7, 8, 8)) << "past the last row";

    grid.SetCurrentCell(1, 4);
    ASSERT_TRUE(grid.MoveCols(4, 5, 1));
    ROWCOL row = 0, col = 0;
    grid.GetCurrentCell(row, col);
    EXPECT_EQ(col, 1u);
    EXPECT_EQ(Param().GetUndoList().front()->GetName(), "Move Columns");
}

TEST_F(ClipboardGrid, HiddenRowsComeBackWithTheirHeightsAndFollowInsertedRows)
{
    // A height other than the default shows whether undo restores each row's own height.
    grid.SetRowHeight(6, 6, 40);
    Param().EmptyUndoList();
    const int height5 = grid.GetRowHeight(5);
    ASSERT_TRUE(grid.HideRows(5, 7));
    for (ROWCOL r : {5u, 6u, 7u})
        EXPECT_EQ(grid.GetRowHeight(r), 0) << r;
    EXPECT_EQ(Param().GetUndoList().front()->GetName(), "Hide Rows");
    grid.Undo();
    EXPECT_EQ(grid.GetRowHeight(5), height5);
    EXPECT_EQ(grid.GetRowHeight(6), 40);
    EXPECT_FALSE(grid.IsRowHidden(7));
    grid.Redo();
    EXPECT_TRUE(grid.IsRowHidden(6));

    // Lines inserted above keep a hidden line hidden at its new number; removals move it back.
    grid.InsertRows(2, 2);
    // Two rows inserted at 2 turn the hidden rows 5, 6, 7 into 7, 8, 9; removing rows 1 to 3 turns
    // those into 4, 5, 6.
    EXPECT_FALSE(grid.IsRowHidden(5));
    EXPECT_TRUE(grid.IsRowHidden(7));
    EXPECT_TRUE(grid.IsRowHidden(9));
    EXPECT_FALSE(grid.IsRowHidden(10));
    grid.RemoveRows(1, 3);
    EXPECT_TRUE(grid.IsRowHidden(4));
    EXPECT_FALSE(grid.IsRowHidden(3));
    grid.MoveRows(4, 4, 1);
    EXPECT_TRUE(grid.IsRowHidden(1));
    EXPECT_FALSE(grid.IsRowHidden(4));

    ASSERT_TRUE(grid.HideCols(2, 0)); // a last column of 0 means the first alone
    EXPECT_TRUE(grid.IsColHidden(2));
    EXPECT_FALSE(grid.IsColHidden(3));
    EXPECT_FALSE(grid.HideCols(3, 2));
}

// Showing hidden lines, storing a shown line beyond the array and moving lines keep the stored bit
// arrays at their length: only removing lines shortens them.
TEST_F(ClipboardGrid, HiddenBitArraysKeepTheirLengthWhenBitsAreCleared)
{
    const std::vector<std::uint8_t> none(3, 0);
    ASSERT_TRUE(grid.HideRows(18, 20));
    EXPECT_EQ(Param().m_abHiddenRows.size(), 3u);
    ASSERT_TRUE(grid.HideRows(18, 20, false));
    EXPECT_EQ(Param().m_abHiddenRows, none);
    ASSERT_TRUE(grid.StoreHideCol(20, false));
    EXPECT_EQ(Param().m_abHiddenCols, none);
    grid.MoveRows(2, 3, 8);
    EXPECT_EQ(Param().m_abHiddenRows, none);
    ASSERT_TRUE(grid.RemoveRows(1, 8));
    // Removing eight lines takes out eight bits, one byte, and leaves two.
    EXPECT_EQ(Param().m_abHiddenRows.size(), 2u);
}

TEST(GridHiddenBits, InsertRemoveAndMoveShiftTheBits)
{
    struct Case {
        const char* name;
        void (*edit)(std::vector<std::uint8_t>&);
        std::vector<std::uint32_t> hidden;
    };
    // Bits 3 and 5 are set at the start. Nine bits put in at 1 push them to 12 and 14. Removing
    // bit 3 moves 5 to 4. Moving 3 to 10 pulls 5 back to 4; moving 5 to 0 pushes 3 to 4.
    const Case cases[] = {
        {"insert before", [](std::vector<std::uint8_t>& b) { GXInsertHiddenBits(b, 1, 9); }, {12, 14}},
        {"insert after", [](std::vector<std::uint8_t>& b) { GXInsertHiddenBits(b, 20, 9); }, {3, 5}},
        {"remove one before", [](std::vector<std::uint8_t>& b) { GXRemoveHiddenBits(b, 0, 0); }, {2, 4}},
        {"remove a hidden one", [](std::vector<std::uint8_t>& b) { GXRemoveHiddenBits(b, 3, 3); }, {4}},
        {"move down", [](std::vector<std::uint8_t>& b) { GXMoveHiddenBits(b, 3, 3, 10); }, {4, 10}},
        {"move up", [](std::vector<std::uint8_t>& b) { GXMoveHiddenBits(b, 5, 5, 0); }, {0, 4}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bits;
        GXSetHiddenBit(bits, 3, true);
        GXSetHiddenBit(bits, 5, true);
        c.edit(bits);
        std::vector<std::uint32_t> hidden;
        // 64 lies past the end of these short arrays, so numbers beyond it must read as not
        // hidden.
        for (std::uint32_t n = 0; n < 64; ++n)
            if (GXGetHiddenBit(bits, n))
                hidden.push_back(n);
        EXPECT_EQ(hidden, c.hidden) << c.name;
    }
}

TEST_F(ClipboardGrid, TheEditControlFloatsTextAndTakesFloatedText)
{
    CGXControl* control = grid.GetRegisteredControl(52512);
    ASSERT_NE(control, nullptr);
    CGXStyle text, empty;
    text.SetValue("long text");
    empty.SetValue("");
    // The last argument picks the direction: true asks whether the text may run out of the cell,
    // which needs a text; false whether the cell may be covered by a neighbour's, which needs it
    // empty.
    EXPECT_TRUE(control->CanFloatCell(1, 1, text, true));
    EXPECT_FALSE(control->CanFloatCell(1, 1, empty, true));
    EXPECT_TRUE(control->CanFloatCell(1, 2, empty, false));
    EXPECT_FALSE(control->CanFloatCell(1, 2, text, false));
}

namespace {

// A grid whose second direct move runs out of memory.
class FailingMoveGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    bool MoveCellsTo(const CGXRange& range, ROWCOL row, ROWCOL col, int flags, int cmdType) override
    {
        // Counts before throwing, and throws before the base is called, so the second range is
        // left unmoved and moves stays at 2.
        if (++moves == 2)
            throw std::bad_alloc();
        return CGXGridCore::MoveCellsTo(range, row, col, flags, cmdType);
    }
    int moves = 0;
};

} // namespace

TEST_F(ClipboardGrid, ADirectPasteThatFailsHalfwayUndoesWhatItMovedAndSaysSo)
{
    FailingMoveGrid failing{&wnd};
    failing.InstallCommandFactory();
    GXInstallClipboardFeatures(failing);
    failing.OnGridInitialUpdate();
    failing.SetRowCount(8, 0);
    failing.SetColCount(5, 0);
    for (ROWCOL r = 1; r <= 4; ++r)
        failing.SetValueRange(CGXRange(r, 1, r, 1), "v" + std::to_string(r), gxOverride, 0);
    CGXGridParam& param = *failing.GetParam();
    param.EmptyUndoList();
    param.m_bDirectCut = true;
    // Two separate ranges need two moves: the first succeeds and the second throws.
    param.m_selRects.AddTail(CGXRange(1, 1, 1, 1));
    param.m_selRects.AddTail(CGXRange(3, 1, 3, 1));
    ASSERT_TRUE(failing.Cut());
    ASSERT_TRUE(param.m_bCutPending);

    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    const CGXRange target(6, 3, 6, 3);
    EXPECT_FALSE(failing.DropCells(const_cast<CGXRange*>(&target)));
    EXPECT_EQ(failing.moves, 2);
    EXPECT_FALSE(param.m_bLockUpdate) << "the redraw lock is lifted";
    EXPECT_EQ(failing.GetValueRowCol(1, 1), "v1") << "the first move is rolled back";
    EXPECT_EQ(failing.GetValueRowCol(6, 3), "");
    // No step may remain: the first move was taken back, so there is nothing left to undo.
    EXPECT_TRUE(param.GetUndoList().empty());
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Range too big.");
}

namespace {
// Lets a test switch the answer to whether the window is a splitter pane while the grid already
// exists.
class PaneWindow : public grid_test::FakeWindow {
public:
    bool pane = false;
    bool IsSplitterPane() const override { return pane; }
};
} // namespace

// Header rows and columns hide in a splitter pane unless the grid keeps them, and row 0 (column 0)
// hides from a printout whose properties leave the column (row) headers out.
TEST(GridHiddenHeaders, SplitterPanesAndPrintoutsFollowTheirOwnRules)
{
    grid_test::PinGridEnvironment();
    PaneWindow wnd;
    CGXGridCore grid(&wnd);
    grid.InstallHideCells();
    grid.OnGridInitialUpdate();
    grid.SetRowCount(6, 0);
    grid.SetColCount(4, 0);
    // This makes row 1 a header row next to row 0, while row 2 stays an ordinary one.
    ASSERT_TRUE(grid.SetFrozenRows(1, 1));
    CGXProperties* properties = grid.GetParam()->GetProperties();
    // In a pane rows 0, 1 and column 0 hide, unless keep is set or the grid is printing. Printing
    // without headers hides row 0 and column 0 but not the second header row. On a plain window
    // off the printer, nothing hides.
    struct Case {
        bool pane, keep, printing, printHeaders;
        bool row0, row1, row2, col0;
    } cases[] = {
        {false, false, false, true, false, false, false, false},
        {true, false, false, true, true, true, false, true},
        {true, true, false, true, false, false, false, false},
        {true, false, true, true, false, false, false, false},
        {false, false, true, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        wnd.pane = c.pane;
        grid.m_bKeepHeadersInPane = c.keep;
        properties->m_bPrintColHeaders = properties->m_bPrintRowHeaders = c.printHeaders;
        grid.SetPrinting(c.printing);
        EXPECT_EQ(grid.IsRowHidden(0), c.row0) << c.pane << c.keep << c.printing << c.printHeaders;
        EXPECT_EQ(grid.IsRowHidden(1), c.row1) << c.pane << c.keep << c.printing << c.printHeaders;
        EXPECT_EQ(grid.IsRowHidden(2), c.row2) << c.pane << c.keep << c.printing << c.printHeaders;
        EXPECT_EQ(grid.IsColHidden(0), c.col0) << c.pane << c.keep << c.printing << c.printHeaders;
        grid.SetPrinting(false);
    }
}
