/*
 * Checks that calls on the grid core reach the pluggable feature behind them with the right
 * arguments, and that they give a neutral answer when the feature's slot is empty. One fake object
 * stands in for all the features and turns each call into a line of text, and a shared table of
 * calls is run once against a grid filled with that fake and once against a bare grid. The fake
 * compares the calling grid with the one it expects, so that pointer has to be set before the
 * first call. The remaining tests fill single slots, derive small grids or use none at all, to
 * check lookup order, default notifications, data store hooks, ownership, long operations and
 * selection helpers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/features/gx_long_operation.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/command_target.h"
#include "platform/print_info.h"
#include "tests/app/recording_context.h"
#include "tests/grid/grid_test_util.h"

namespace {

// A window without a screen: the client area is fixed at 400 by 200, scrolling and invalidating do
// nothing, and the key state and the beep count are open to the tests.
class FrontendsWindow : public CGXGridWindow {
public:
    bool ctrl = false, shift = false;
    int beeps = 0;
    GXRect GetClientRect() const override { return {0, 0, 400, 200}; }
    void Invalidate(const GXRect*, bool) override {}
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    // Gives the same metrics for every font and reports success, so sizes derived from text do not
    // depend on the fonts of the machine that runs the tests.
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = {15, 10, false};
        return true;
    }
    // 0x10 and 0x11 are the Windows virtual key codes of Shift and Ctrl. Any other key reads as
    // up.
    bool IsKeyDown(int vk) const override { return (vk == 0x10 && shift) || (vk == 0x11 && ctrl); }
    void MessageBeep(unsigned) override { ++beeps; }
};

// Text forms of the arguments a fake feature is given.
std::string Arg(bool v)
{
    // Without an overload of its own a bool would be promoted to int and logged as 1 or 0, which
    // could not be told from a number in the same line.
    return v ? "T" : "F";
}
std::string Arg(int v)
{
    return std::to_string(v);
}
std::string Arg(unsigned v)
{
    return std::to_string(v);
}
std::string Arg(std::size_t v)
{
    // Needs std::size_t to be a type other than unsigned, as on 64-bit platforms. Where the two
    // are the same type, this would define the overload above a second time.
    return std::to_string(v);
}
std::string Arg(const std::string& v)
{
    // The quotes keep an empty string visible in a log line and set text apart from numbers and
    // from the word null.
    return '"' + v + '"';
}
std::string Arg(const char* v)
{
    // A character pointer would otherwise pick the void pointer overload and be logged as a bare
    // mark, losing the text. Null is tested first because building a std::string from it is
    // undefined.
    return v ? '"' + std::string(v) + '"' : "null";
}
std::string Arg(const CGXRange& r)
{
    // The order is top, left, bottom, right, the same as in the constructor, so CGXRange(1, 2, 3,
    // 4) is logged as (1,2,3,4) and can be compared by eye.
    return "(" + std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right) + ")";
}
std::string Arg(const CGXRange* r)
{
    // Shows the range behind the pointer, not only that there is one. This overload wins over the
    // void pointer one for a range pointer, while a pointer to a range list still falls through to
    // that.
    return r ? Arg(*r) : "null";
}
std::string Arg(const void* p)
{
    // Addresses differ from run to run, so an expected line can only say whether a pointer was
    // given: a mark for one, null for none.
    return p ? "@" : "null";
}
template <class T> std::string Arg(const std::vector<T>& v)
{
    // Only the element count goes into the log. An order of rows 3, 1, 2 therefore appears as [3],
    // whatever the values are.
    return "[" + std::to_string(v.size()) + "]";
}
std::string Arg(const CGXSortInfoArray& v)
{
    return "[" + std::to_string(v.GetSize()) + "]";
}

// Every feature at once: each operation logs its name and arguments and answers something that
// no neutral front end would.
class FakeFeatures : public CGXAbstractGridPrintImp,
                     public CGXAbstractGridSortImp,
                     public CGXAbstractGridCoveredCellsImp,
                     public CGXAbstractDrawSpannedCellsImp,
                     public CGXAbstractGridFloatCellsImp,
                     public CGXAbstractGridMergeCellsImp,
                     public CGXAbstractCommandFactory,
                     public CGXAbstractGridFindReplaceImp,
                     public CGXAbstractGridUserSelectRangeImp,
                     public CGXAbstractGridExcelLikeFrameImp,
                     public CGXAbstractGridExcelLikeFillImp,
                     public CGXAbstractGridUserDragSelectRangeImp,
                     public CGXAbstractGridMoveRowsColsImp,
                     public CGXAbstractGridFreezeMenuHelperImp,
                     public CGXAbstractGridDirectCopyMoveCellsImp,
                     public CGXAbstractGridTextDataExchangeImp,
                     public CGXAbstractGridStyleDataExchangeImp,
                     public CGXAbstractGridCutPasteImp,
                     public CGXAbstractGridClearCellsImp {
public:
    // Has to be set before a feature is called, either by Install or by hand. Log compares every
    // caller with it, so while it is null each call from a real grid fails the check.
    CGXGridCore* expectedGrid = nullptr;
    std::vector<std::string> log;
    // Differs from every range the call table passes in, so an answer of (2,3,4,5) can only have
    // come from the fake and not from an argument echoed back.
    CGXRange answerRange{2, 3, 4, 5};

    // Builds one line of the form name(arg,arg) and appends it to the log. A call with the wrong
    // grid is reported under the operation's name but still logged, so the test goes on. The Arg
    // overloads have to stand above this template, because for built-in types such as int only
    // those declared before it are found.
    template <class... A> void Log(CGXGridCore* grid, const char* name, const A&... args)
    {
        EXPECT_EQ(grid, expectedGrid) << name;
        std::string s = name;
        s += '(';
        // The fold below runs over the arguments from left to right and clears this flag after the
        // first, so commas appear only between them. Arguments 2, 4 and 9 give (2,4,9), and an
        // empty pack gives ().
        bool first = true;
        ((s += (first ? "" : ",") + Arg(args), first = false), ...);
        log.push_back(s + ')');
    }

    void OnGridBeginPrinting(CGXGridCore* g, platform::DrawingContext& dc, platform::PrintInfo& i) override
    {
        // The context is logged by address, so the line only shows that one was passed. The page
        // number proves that the caller's print info came through.
        Log(g, "BeginPrinting", &dc, i.currentPage);
    }
    void OnGridPrint(CGXGridCore* g, platform::DrawingContext& dc, platform::PrintInfo& i) override
    {
        Log(g, "Print", &dc, i.currentPage);
    }
    void OnGridEndPrinting(CGXGridCore* g, platform::DrawingContext& dc, platform::PrintInfo& i) override
    {
        Log(g, "EndPrinting", &dc, i.currentPage);
    }

    void SortKeys(CGXGridCore* g, CGXSortKeyArray& k) override { Log(g, "SortKeys", k); }
    void SortRows(CGXGridCore* g, const CGXRange& r, CGXSortInfoArray& i, int f) override
    {
        Log(g, "SortRows", r, i, f);
    }
    bool MoveDataRows(CGXGridCore* g, const std::vector<ROWCOL>& o, const CGXRange& r, int f, int t) override
    {
        Log(g, "MoveDataRows", o, r, f, t);
        return true;
    }
    bool StoreMoveDataRows(CGXGridCore* g, const std::vector<ROWCOL>& o, const CGXRange& r) override
    {
        Log(g, "StoreMoveDataRows", o, r);
        return true;
    }
    void UpdateMoveDataRows(CGXGridCore* g, const CGXRange& r, int f, bool h) override
    {
        Log(g, "UpdateMoveDataRows", r, f, h);
    }
    // The logged name is often that of the grid's front end and not of the override. This one logs
    // GetRowSortKeys, the function the table calls, so an expected line reads like the call that
    // caused it.
    void GetSortKeysRow(CGXGridCore* g, ROWCOL row, const CGXSortInfoArray& i,
                        std::vector<std::string>& k) override
    {
        Log(g, "GetRowSortKeys", row, i, k);
    }
    void SortCols(CGXGridCore* g, const CGXRange& r, CGXSortInfoArray& i, int f) override
    {
        Log(g, "SortCols", r, i, f);
    }
    bool MoveDataCols(CGXGridCore* g, const std::vector<ROWCOL>& o, const CGXRange& r, int f, int t) override
    {
        Log(g, "MoveDataCols", o, r, f, t);
        return true;
    }
    bool StoreMoveDataCols(CGXGridCore* g, const std::vector<ROWCOL>& o, const CGXRange& r) override
    {
        Log(g, "StoreMoveDataCols", o, r);
        return true;
    }
    void UpdateMoveDataCols(CGXGridCore* g, const CGXRange& r, int f, bool h) override
    {
        Log(g, "UpdateMoveDataCols", r, f, h);
    }
    void GetSortKeysCol(CGXGridCore* g, ROWCOL col, const CGXSortInfoArray& i,
                        std::vector<std::string>& k) override
    {
        Log(g, "GetColSortKeys", col, i, k);
    }
    // Reached through the grid's OnLButtonDblClkRowCol. The true answer is passed back by that
    // front end, which answers false when no sort feature is present.
    bool OnHeaderDblClk(CGXGridCore* g, ROWCOL r, ROWCOL c, unsigned f, int x, int y) override
    {
        Log(g, "DblClk", r, c, f, x, y);
        return true;
    }

    bool SetCoveredCellsRowCol(CGXGridCore* g, ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL r, int f, int c) override
    {
        Log(g, "SetCovered", t, l, b, r, f, c);
        return true;
    }
    // Writes into the caller's range and returns its address, with null standing for no covered
    // cell. The lookup test relies on this when it checks that the returned pointer is the address
    // of its own range.
    CGXRange* GetCoveredCellsRowCol(CGXGridCore* g, ROWCOL row, ROWCOL col, CGXRange& range) override
    {
        Log(g, "GetCovered", row, col);
        range = answerRange;
        return &range;
    }
    bool StoreCoveredCellsRowCol(CGXGridCore* g, ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL r, bool s) override
    {
        Log(g, "StoreCovered", t, l, b, r, s);
        return true;
    }
    void UpdateCoveredCellsRowCol(CGXGridCore* g, ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL r, int f,
                                  bool h) override
    {
        Log(g, "UpdateCovered", t, l, b, r, f, h);
    }
    CGXRange ExpandRangeToCoveredCells(CGXGridCore* g, const CGXRange& r) override
    {
        Log(g, "ExpandCovered", r);
        return answerRange;
    }
    bool EvalSpansInPanes(CGXGridCore* g, const CGXRange& r, ROWCOL fr, ROWCOL fc, ROWCOL tr, ROWCOL lc,
                          ROWCOL br, ROWCOL rc, unsigned f, CGXRange*) override
    {
        // Log returns nothing, so the comma operator is used to log first and then answer true in
        // a single statement. Many of the short overrides that follow take the same form.
        return Log(g, "EvalSpanned", r, fr, fc, tr, lc, br, rc, f), true;
    }
    bool CanFloatCell(CGXGridCore* g, CGXControl* c, ROWCOL r, ROWCOL col, const CGXStyle& s, bool f) override
    {
        // A style has no text form of its own here, so its value stands for it. The table gives
        // its two styles the values a and b, which shows whether a front end swaps them.
        Log(g, "CanFloatCell", c, r, col, s.GetValue(), f);
        return true;
    }
    bool PrepareSpannedCell(CGXGridCore* g, GXDrawingContext&, ROWCOL r, ROWCOL c) override
    {
        return Log(g, "PrepareSpannedCell", r, c), true;
    }
    bool DrawSpannedCell(CGXGridCore* g, GXDrawingContext&, ROWCOL r, ROWCOL c, unsigned f) override
    {
        return Log(g, "DrawSpannedCell", r, c, f), true;
    }
    void DelayFloatCells(CGXGridCore* g, const CGXRange& r, ROWCOL m) override
    {
        Log(g, "DelayFloatCells", r, m);
    }
    bool EvalFloatCells(CGXGridCore* g, const CGXRange& r, bool a, CGXRange* changed, bool c) override
    {
        // Logged before the range is overwritten, so the line shows what the caller passed in,
        // (1,1,1,1), while the caller's answer shows (9,9,9,9). The pointer may be null, in which
        // case nothing is written.
        Log(g, "EvalFloatCells", r, a, changed, c);
        if (changed)
            *changed = CGXRange(9, 9, 9, 9);
        return true;
    }
    void DelayMergeCells(CGXGridCore* g, const CGXRange& r, ROWCOL lastRow, ROWCOL lastCol) override
    {
        Log(g, "DelayMergeCells", r, lastRow, lastCol);
    }
    // The Create functions of the command factory make no command and leave no log line, so no row
    // of the table expects anything from them.
    std::unique_ptr<CGXCommand>
    CreateSetStyleRangeCmd(const CGXRange&, int, std::vector<std::unique_ptr<CGXStyle>>, void*, int) override
    {
        return nullptr;
    }
    std::unique_ptr<CGXCommand> CreateSetFrozenRowsCmd(ROWCOL, ROWCOL, int) override { return nullptr; }
    std::unique_ptr<CGXCommand> CreateSetFrozenColsCmd(ROWCOL, ROWCOL, int) override { return nullptr; }
    std::unique_ptr<CGXCommand> CreateChangeStylesMapCmd(const CGXStylesMap&, int) override
    {
        return nullptr;
    }
    std::unique_ptr<CGXCommand> CreateChangePropertiesCmd(const CGXProperties&, int) override
    {
        return nullptr;
    }
    std::unique_ptr<CGXCommand> CreateChangeBaseStyleCmd(unsigned, const CGXStyle&, const std::string&,
                                                         int) override
    {
        return nullptr;
    }
    bool FindTextInCell(CGXGridCore* g, CGXControl*, const CGXFindReplaceState& s, ROWCOL, ROWCOL, bool,
                        bool) override
    {
        // Only the search text is logged. The control, the cell and the two flags take no part in
        // the expected line.
        return Log(g, "FindText", s.strFind), true;
    }
    bool FindText(CGXGridCore* g, ROWCOL& r, ROWCOL& c, bool) override
    {
        // Logged as FindRows because FindTextInCell already uses FindText. In the same way
        // FindNext below logs FindNextSel, which leaves FindNext to the dialog's OnFindNext.
        return Log(g, "FindRows", r, c), true;
    }
    bool FindNext(CGXGridCore* g, bool s) override { return Log(g, "FindNextSel", s), true; }
    bool ReplaceAllInCell(CGXGridCore* g, CGXControl*, const CGXFindReplaceState& s, ROWCOL, ROWCOL) override
    {
        return Log(g, "ReplaceAllInControl", s.strFind, s.strReplace), true;
    }
    CGXRange* GetFloatedCellsRowCol(CGXGridCore* g, ROWCOL r, ROWCOL c, CGXRange& range) override
    {
        Log(g, "GetFloated", r, c);
        range = answerRange;
        return &range;
    }
    bool CanMergeCell(CGXGridCore* g, const CGXStyle& s, ROWCOL r, ROWCOL c, const CGXStyle& o,
                      int d) override
    {
        Log(g, "CanMergeCell", s.GetValue(), r, c, o.GetValue(), d);
        return true;
    }
    bool CanMergeCells(CGXGridCore* g, const CGXStyle& s, const CGXStyle& o) override
    {
        Log(g, "CanMergeStyles", s.GetValue(), o.GetValue());
        return true;
    }
    CGXRange* GetMergedCellsRowCol(CGXGridCore* g, ROWCOL r, ROWCOL c, CGXRange& range, int d) override
    {
        Log(g, "GetMerged", r, c, d);
        // Null means no merged range. The lookup of a cell's range depends on this refusal:
        // because merging denies it, the search has to go on to the floated cells, where
        // answerRange is given.
        return nullptr;
    }
    bool UpdateFloatedCellsRange(CGXGridCore* g, ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL r, int f) override
    {
        return Log(g, "UpdateFloated", t, l, b, r, f), true;
    }
    CGXRange ExpandRangeToFloatedCells(CGXGridCore* g, const CGXRange& r) override
    {
        Log(g, "ExpandFloated", r);
        return answerRange;
    }
    bool UpdateMergedCellsRange(CGXGridCore* g, int d, ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL r, int f) override
    {
        return Log(g, "UpdateMerged", d, t, l, b, r, f), true;
    }
    CGXRange ExpandRangeToMergedCells(CGXGridCore* g, const CGXRange& r) override
    {
        Log(g, "ExpandMerged", r);
        return answerRange;
    }

    bool Undo(CGXGridCore* g) override { return Log(g, "Undo"), true; }
    bool Redo(CGXGridCore* g) override { return Log(g, "Redo"), true; }
    void BeginTrans(CGXGridCore* g, const std::string& t) override { Log(g, "BeginTrans", t); }
    void CommitTrans(CGXGridCore* g) override { Log(g, "CommitTrans"); }
    void Rollback(CGXGridCore* g) override { Log(g, "Rollback"); }
    bool OnUpdateEditUndo(CGXGridCore* g, platform::CmdUI* ui) override
    {
        return Log(g, "CanUndo", ui), true;
    }
    bool OnUpdateEditRedo(CGXGridCore* g, platform::CmdUI* ui) override
    {
        return Log(g, "CanRedo", ui), true;
    }
    // Takes ownership of the command, which is destroyed when the call returns. Only its presence
    // is logged, so nothing may hold on to the pointer afterwards.
    void AddCommand(CGXGridCore* g, std::unique_ptr<CGXCommand> c, int t) override
    {
        Log(g, "AddCommand", c.get(), t);
    }
    void RemoveCommand(CGXGridCore* g, int t) override { Log(g, "RemoveCommand", t); }
    void RestoreCurrentCell(CGXGridCore* g, ROWCOL r, ROWCOL c, bool m) override
    {
        Log(g, "ShowUndoneCell", r, c, m);
    }
    // The answer 7 is neither the mode the table passes, 2, nor the neutral 0, so it can only be
    // this function's own result.
    int EnableDataUndo(CGXGridCore* g, int m) override { return Log(g, "SetDataUndoMode", m), 7; }
    // The object itself serves as a handy non-null pointer. It is logged and compared as a mark
    // only and is never read through.
    void* GetDataUndoInfo(CGXGridCore* g) override { return Log(g, "GetDataUndoInfo"), this; }
    bool ExecuteDataUndoInfo(CGXGridCore* g, void* i, bool u, bool r) override
    {
        return Log(g, "ApplyDataUndoInfo", i, u, r), true;
    }
    // Only notes the pointer and frees nothing. The table passes the address of a static int here,
    // which must not be deleted.
    void DiscardDataUndoInfo(CGXGridCore* g, void* i) override { Log(g, "FreeDataUndoInfo", i); }
    bool ExecuteCommand(CGXGridCore* g, CGXCommand* c, int m) override
    {
        return Log(g, "ExecuteCommand", c, m), true;
    }

    void OnShowFindReplaceDialog(CGXGridCore* g, bool f) override { Log(g, "ShowFind", f); }
    bool OnFindNext(CGXGridCore* g, const std::string& t, bool n, bool c) override
    {
        return Log(g, "FindNext", t, n, c), true;
    }
    void OnReplaceSel(CGXGridCore* g, const std::string& f, bool n, bool c, const std::string& r) override
    {
        Log(g, "ReplaceSel", f, n, c, r);
    }
    void OnReplaceAll(CGXGridCore* g, const std::string& f, const std::string& r, bool c) override
    {
        Log(g, "ReplaceAll", f, r, c);
    }
    void OnFindReplace(CGXGridCore* g, void* d) override { Log(g, "FindReplace", d); }

    bool MoveCurrentCellEx(CGXGridCore* g, int d, ROWCOL c) override { return Log(g, "MoveEx", d, c), true; }
    bool OnStartSelection(CGXGridCore* g, ROWCOL& r, ROWCOL& c, unsigned f, const platform::Point& p) override
    {
        // A point has no text form among the Arg overloads, so its two coordinates are logged one
        // after the other. The other overrides that take a point do the same.
        return Log(g, "SelDown", r, c, f, p.x, p.y), true;
    }
    bool OnMoveSelection(CGXGridCore* g, ROWCOL& r, ROWCOL& c) override { return Log(g, "SelMove", r, c), true; }
    bool OnEndSelection(CGXGridCore* g, unsigned f, int x, int y) override
    {
        return Log(g, "Up", f, x, y), true;
    }
    void SelectRange(CGXGridCore* g, const CGXRange& r, bool s, bool d) override
    {
        Log(g, "SelectRange", r, s, d);
    }
    bool StoreSelectRange(CGXGridCore* g, const CGXRange& r, bool s) override
    {
        // Two front ends end here: StoreSelectRange and AddOrRemoveRange both log this line.
        // UpdateSelectRange and RedrawSelection below are likewise each reached by two calls of
        // the table.
        return Log(g, "StoreSelectRange", r, s), true;
    }
    void UpdateSelectRange(CGXGridCore* g, const CGXRange& r, const CGXRangeList* o, bool d) override
    {
        Log(g, "UpdateSelectRange", r, o, d);
    }
    void UpdateChangedSelection(CGXGridCore* g, const CGXRange* o, const CGXRange* n, bool ar,
                                bool ac) override
    {
        Log(g, "UpdateChangedSelection", o, n, ar, ac);
    }
    void RedrawSelection(CGXGridCore* g, bool d) override { Log(g, "RedrawSelection", d); }
    void SetSelection(CGXGridCore* g, CGXRangeList::Position* p, ROWCOL t, ROWCOL l, ROWCOL b,
                      ROWCOL r) override
    {
        // The position is a pointer to an iterator, so it is dereferenced twice to reach the
        // range, whose address is then logged by content. A null position is logged as null and
        // never dereferenced.
        Log(g, "SetSelection", p ? &**p : nullptr, t, l, b, r);
    }
    void RedrawRangeChange(CGXGridCore* g, CGXRangeList::Position p, ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL r,
                           bool d) override
    {
        // Here the iterator comes by value and is dereferenced without a test, so it has to point
        // at an element and not at the end of a list.
        Log(g, "RedrawRangeChange", *p, t, l, b, r, d);
    }
    bool OnClickedRowCol(CGXGridCore* g, ROWCOL r, ROWCOL c, unsigned f, int x, int y) override
    {
        return Log(g, "Clicked", r, c, f, x, y), true;
    }
    void DrawFramePiece(CGXGridCore* g, platform::DrawingContext& dc, const GXRect& rc, const CGXRange& r,
                        unsigned f) override
    {
        // Logs one coordinate from each corner of the rectangle. With {1, 2, 3, 4} the left is 1
        // and the bottom is 4, which is enough to show that the caller's rectangle arrived.
        Log(g, "DrawFrame", &dc, rc.left, rc.bottom, r, f);
    }
    void DrawSelectionFrame(CGXGridCore* g, platform::DrawingContext* dc, unsigned f) override
    {
        Log(g, "DrawSelectionFrame", dc, f);
    }
    void UpdateSelectionFrame(CGXGridCore* g, platform::DrawingContext* dc, unsigned f) override
    {
        Log(g, "UpdateSelectionFrame", dc, f);
    }
    void RedrawSelectionFrame(CGXGridCore* g, platform::DrawingContext* dc, unsigned f) override
    {
        Log(g, "RefreshSelectionFrame", dc, f);
    }
    bool LockSelectionFrame(CGXGridCore* g, bool lock, bool redraw) override
    {
        Log(g, "LockSelectionFrame", lock, redraw);
        // Stores the new state and returns the one before it. CGXLockSelectionFrame needs the old
        // state to put back, so returning the new one would make an inner guard end with the wrong
        // lock.
        return std::exchange(frameLocked, lock);
    }
    // Starts unlocked, so a first unlocking call answers false. That is why the table expects F
    // with the feature as well as without it.
    bool frameLocked = false;
    bool StartFill(CGXGridCore* g, const platform::Point& p, unsigned f, int h, ROWCOL r, ROWCOL c) override
    {
        return Log(g, "StartFill", p.x, p.y, f, h, r, c), true;
    }
    bool OnFillMouseMove(CGXGridCore* g, const platform::Point& p, ROWCOL r, ROWCOL c) override
    {
        return Log(g, "FillMove", p.x, p.y, r, c), true;
    }
    void EndFill(CGXGridCore* g, const platform::Point& p) override { Log(g, "EndFill", p.x, p.y); }
    void EraseFillFrame(CGXGridCore* g) override { Log(g, "EraseFillFrame"); }
    void DrawFillFrame(CGXGridCore* g, const CGXRange& r, bool e, bool d) override
    {
        Log(g, "DrawFillFrame", r, e, d);
    }
    void FillCells(CGXGridCore* g, const CGXRange& s, const CGXRange& t) override
    {
        Log(g, "FillCells", s, t);
    }
    void SelectFilledRange(CGXGridCore* g, const CGXRange& r) override { Log(g, "SelectFilled", r); }
    bool OnDragButtonDown(CGXGridCore* g, const platform::Point& p, unsigned f, int h, ROWCOL r,
                          ROWCOL c) override
    {
        return Log(g, "DragDown", p.x, p.y, f, h, r, c), true;
    }
    bool OnDragMouseMove(CGXGridCore* g, const platform::Point& p) override
    {
        return Log(g, "DragMove", p.x, p.y), true;
    }
    bool OnDragButtonUp(CGXGridCore* g, const platform::Point& p) override
    {
        return Log(g, "DragUp", p.x, p.y), true;
    }
    bool StartDragRowsCols(CGXGridCore* g, unsigned f, int x, int y) override
    {
        return Log(g, "DragSelectStart", f, x, y), true;
    }
    bool MoveDragRowsCols(CGXGridCore* g, unsigned f, int x, int y) override
    {
        return Log(g, "DragSelectMove", f, x, y), true;
    }
    bool DropRowsCols(CGXGridCore* g, unsigned f, int x, int y) override
    {
        return Log(g, "DragSelectEnd", f, x, y), true;
    }
    void CancelDragRowsCols(CGXGridCore* g) override { Log(g, "DragSelectCancel"); }
    bool StoreMoveRows(CGXGridCore* g, ROWCOL f, ROWCOL l, ROWCOL d, bool) override
    {
        // The unnamed bool at the end has no part in the line, so the table's three-argument calls
        // can leave it to its default.
        return Log(g, "StoreMoveRows", f, l, d), true;
    }
    void UpdateMoveRows(CGXGridCore* g, ROWCOL f, ROWCOL l, ROWCOL d, int fl, bool h) override
    {
        Log(g, "UpdateMoveRows", f, l, d, fl, h);
    }
    bool StoreMoveCols(CGXGridCore* g, ROWCOL f, ROWCOL l, ROWCOL d, bool) override
    {
        return Log(g, "StoreMoveCols", f, l, d), true;
    }
    void UpdateMoveCols(CGXGridCore* g, ROWCOL f, ROWCOL l, ROWCOL d, int fl, bool h) override
    {
        Log(g, "UpdateMoveCols", f, l, d, fl, h);
    }
    bool MoveRows(CGXGridCore* g, ROWCOL f, ROWCOL l, ROWCOL d, int fl, int t) override
    {
        return Log(g, "MoveRows", f, l, d, fl, t), true;
    }
    bool MoveCols(CGXGridCore* g, ROWCOL f, ROWCOL l, ROWCOL d, int fl, int t) override
    {
        return Log(g, "MoveCols", f, l, d, fl, t), true;
    }
    bool CanFreezeCols(CGXGridCore* g) override { return Log(g, "CanFreezeCols"), true; }
    bool CanUnfreezeCols(CGXGridCore* g) override { return Log(g, "CanUnfreezeCols"), true; }
    void FreezeCols(CGXGridCore* g) override { Log(g, "FreezeCols"); }
    void UnfreezeCols(CGXGridCore* g) override { Log(g, "UnfreezeCols"); }
    bool CanFreezeRows(CGXGridCore* g) override { return Log(g, "CanFreezeRows"), true; }
    bool CanUnfreezeRows(CGXGridCore* g) override { return Log(g, "CanUnfreezeRows"), true; }
    void FreezeRows(CGXGridCore* g) override { Log(g, "FreezeRows"); }
    void UnfreezeRows(CGXGridCore* g) override { Log(g, "UnfreezeRows"); }

    bool CopyCellsTo(CGXGridCore* g, const CGXRange& r, ROWCOL row, ROWCOL col, int f, int t) override
    {
        return Log(g, "CopyCellsTo", r, row, col, f, t), true;
    }
    bool CopyCellsInData(CGXGridCore* g, const CGXRange& r, ROWCOL row, ROWCOL col, int f) override
    {
        // CopyCellsInData logs StoreCopyCells and MoveCellsInData logs StoreMoveCells, after the
        // front ends that call them. The plain CopyCellsTo and MoveCellsTo keep their own names,
        // so the two levels stay apart in the log.
        return Log(g, "StoreCopyCells", r, row, col, f), true;
    }
    bool MoveCellsTo(CGXGridCore* g, const CGXRange& r, ROWCOL row, ROWCOL col, int f, int t) override
    {
        return Log(g, "MoveCellsTo", r, row, col, f, t), true;
    }
    bool MoveCellsInData(CGXGridCore* g, const CGXRange& r, ROWCOL row, ROWCOL col,
                         std::unique_ptr<CGXDataUndoMoveCellsInfo>& info, bool create, int mode) override
    {
        // The undo information is a reference to an owning pointer that may be empty. It is logged
        // as a flag, so the table's call without it shows F in that place, followed by F for
        // create and 0 for the mode.
        return Log(g, "StoreMoveCells", r, row, col, info != nullptr, create, mode), true;
    }
    bool WriteRangeText(CGXGridCore* g, platform::ByteStream& file, const CGXRangeList& l) override
    {
        return Log(g, "CopyTextToFile", &file, l.GetCount()), true;
    }
    std::string GetCellCopyText(CGXGridCore* g, ROWCOL r, ROWCOL c) override
    {
        return Log(g, "GetCopyText", r, c), "text";
    }
    bool PasteTextFromBuffer(CGXGridCore* g, const char* t, std::size_t n, const CGXRange& r) override
    {
        return Log(g, "PasteTextFromBuffer", t, n, r), true;
    }
    bool StorePastedCellText(CGXGridCore* g, ROWCOL r, ROWCOL c, const std::string& t, int f,
                             const CGXStyle* s) override
    {
        return Log(g, "PasteTextRowCol", r, c, t, f, s), true;
    }
    bool MeasureTextBlock(CGXGridCore* g, const char* t, std::size_t n, ROWCOL& rows, ROWCOL& cols) override
    {
        Log(g, "CalcBufferDimension", t, n);
        // The sizes 3 and 4 have nothing to do with the text passed in, which would measure one
        // row by two columns. An answer of 3x4 therefore comes from here and not from a count made
        // by the front end.
        rows = 3;
        cols = 4;
        return true;
    }
    bool WriteRangeStyles(CGXGridCore* g, platform::Archive& ar, const CGXRangeList& l, unsigned f) override
    {
        return Log(g, "CopyStylesToArchive", &ar, l.GetCount(), f), true;
    }
    bool GetCellCopyStyle(CGXGridCore* g, ROWCOL r, ROWCOL c, CGXStyle& s, bool comp) override
    {
        Log(g, "GetStyleForCopy", r, c, comp);
        // Fills the caller's style, so the test can tell a style that was handed through from a
        // copy that was lost on the way.
        s.SetValue("copied");
        return true;
    }
    bool ReadPastedStyles(CGXGridCore* g, platform::Archive& ar, const CGXRange& r, bool f) override
    {
        return Log(g, "PasteStylesFromArchive", &ar, r, f), true;
    }
    bool CanCopy(CGXGridCore* g) override { return Log(g, "CanCopy"), true; }
    bool Copy(CGXGridCore* g) override { return Log(g, "Copy"), true; }
    bool CopyRangesToClipboard(CGXGridCore* g, const CGXRangeList& l) override
    {
        // Three kinds of call end here. A list of two ranges logs CopyCells(2), while
        // CopyCellsRange and the one-argument StoreCopyCells wrap their single range in a list and
        // log CopyCells(1).
        return Log(g, "CopyCells", l.GetCount()), true;
    }
    bool PutTextOnClipboard(CGXGridCore* g, const CGXRangeList& l) override
    {
        return Log(g, "CopyTextToClipboard", l.GetCount()), true;
    }
    bool PutStylesOnClipboard(CGXGridCore* g, const CGXRangeList& l, unsigned f) override
    {
        return Log(g, "CopyStylesToClipboard", l.GetCount(), f), true;
    }
    bool CanCut(CGXGridCore* g) override { return Log(g, "CanCut"), true; }
    bool Cut(CGXGridCore* g) override { return Log(g, "Cut"), true; }
    bool CutRanges(CGXGridCore* g, const CGXRangeList& l, unsigned f) override
    {
        // Reached by CutCells with a list and by CutCellsRange with one range. The latter logs a
        // count of 1 and its own flags, as in CutCells(1,4).
        return Log(g, "CutCells", l.GetCount(), f), true;
    }
    bool CanPaste(CGXGridCore* g) override { return Log(g, "CanPaste"), true; }
    bool IsPasteDataAvailable(CGXGridCore* g) override { return Log(g, "IsClipboardDataAvailable"), true; }
    bool Paste(CGXGridCore* g) override { return Log(g, "Paste"), true; }
    bool DropCells(CGXGridCore* g, void* d) override { return Log(g, "DropCells", d), true; }
    bool PasteClipboardData(CGXGridCore* g, const CGXRange& target) override
    {
        // Receives a single target although the front end is given a list. The table passes two
        // ranges and expects (1,2,3,4), so the first range of the list is the one that counts.
        return Log(g, "PasteCellsFromClipboard", target), true;
    }
    bool ConfirmSizeMismatch(CGXGridCore* g) override { return Log(g, "OnPasteDiffRange"), true; }
    bool CanClear(CGXGridCore* g) override { return Log(g, "CanClear"), true; }
    bool Clear(CGXGridCore* g, bool ctrl) override { return Log(g, "Clear", ctrl), true; }
    bool ClearCells(CGXGridCore* g, const CGXRangeList& l, bool s) override
    {
        return Log(g, "ClearCells", l.GetCount(), s), true;
    }
};

// Points one slot at the fake for each interface it implements. The conversion to each base type
// happens per line, and the pointers may differ although the object is one. A slot left out here
// would make its rows in the table log nothing and give the neutral answer. The slots are plain
// pointers and the fake stays with the caller.
void Install(CGXGridCore& grid, FakeFeatures& f)
{
    f.expectedGrid = &grid;
    grid.m_pPrintImp = &f;
    grid.m_pSortImp = &f;
    grid.m_pCoveredCellsImp = &f;
    grid.m_pDrawSpannedCellsImp = &f;
    grid.m_pFloatCellsImp = &f;
    grid.m_pMergeCellsImp = &f;
    grid.m_pCommandFactory = &f;
    grid.m_pFindReplaceImp = &f;
    grid.m_pUserSelectRangeImp = &f;
    grid.m_pExcelLikeFrameImp = &f;
    grid.m_pExcelLikeFillImp = &f;
    grid.m_pUserDragSelectRangeImp = &f;
    grid.m_pMoveRowsColsImp = &f;
    grid.m_pFreezeMenuHelperImp = &f;
    grid.m_pDirectCopyMoveCellsImp = &f;
    grid.m_pTextDataExchangeImp = &f;
    grid.m_pStyleDataExchangeImp = &f;
    grid.m_pCutPasteImp = &f;
    grid.m_pClearCellsImp = &f;
}

// One call of a front end: what it does, the feature's log line, its answer with the feature
// (as text) and without it.
struct Call {
    // Returns the answer as text whatever the front end's own type is, so calls that give a bool,
    // a pointer, a range or nothing fit in one table.
    std::function<std::string(CGXGridCore&)> run;
    // The one line the call must leave in the log. It may name another function than the one
    // called, since several front ends share an operation of a feature.
    std::string logged;
    std::string installedAnswer;
    std::string neutralAnswer;
};

// Shared arguments.
const CGXRange kRange(1, 2, 3, 4), kOther(5, 6, 7, 8);
// Built once on first use and shared by both runs of the table. It is handed out without const,
// yet it must stay as it is: rows count on two ranges with kRange at the head.
CGXRangeList& List()
{
    static CGXRangeList list = [] {
        CGXRangeList l;
        l.AddTail(kRange);
        l.AddTail(kOther);
        return l;
    }();
    return list;
}
// Two entries, which is what the [2] in the sorting rows stands for.
CGXSortInfoArray& Info()
{
    static CGXSortInfoArray info(2);
    return info;
}
// Logged by its length, 3, and not by its values.
const std::vector<ROWCOL> kOrder{3, 1, 2};
testenv::RecordingContext& Dc()
{
    // Static because the drawing and printing rows need a context that lives longer than one call.
    // What is drawn on it is not looked at, only that its address is passed on.
    static testenv::RecordingContext dc(96, 100, 100, false);
    return dc;
}
platform::PrintInfo& PrintInfo()
{
    static platform::PrintInfo info = [] {
        platform::PrintInfo i;
        // The page number appears in the three printing lines, as in Print(@,4). A front end that
        // passed a fresh print info would not show 4.
        i.currentPage = 4;
        return i;
    }();
    return info;
}
CGXStyle StyleWith(const std::string& value)
{
    CGXStyle s;
    s.SetValue(value);
    return s;
}

std::string B(bool v)
{
    return Arg(v);
}
// Stands for the answer of a call that returns nothing. It is the same with and without the
// feature, so for such rows the log line is the real check, and the bare run only shows that the
// call is harmless.
const std::string kNone = "-";

// Lists the calls in the order they run, each with its expected log line and both answers. A row
// for a call without a result uses the comma operator to run it and then return kNone. A new front
// end needs one row here, and an override in FakeFeatures whose log line matches it.
std::vector<Call> Calls()
{
    // These two only lend their addresses as opaque pointers. They and the styles are static
    // because the rows run after this function has returned; static locals can also be used by
    // lambdas without a capture.
    static int dialog;
    static char drop;
    static const CGXStyle a = StyleWith("a"), b = StyleWith("b");
    return {
        // Sorting.
        {[](CGXGridCore& g) { return g.SortRows(kRange, Info(), 3), kNone; }, "SortRows((1,2,3,4),[2],3)",
         kNone, kNone},
        {[](CGXGridCore& g) { return B(g.MoveDataRows(kOrder, kRange, 1, 2)); },
         "MoveDataRows([3],(1,2,3,4),1,2)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.StoreMoveDataRows(kOrder, kRange)); },
         "StoreMoveDataRows([3],(1,2,3,4))", "T", "F"},
        {[](CGXGridCore& g) { return g.UpdateMoveDataRows(kRange, 5, false), kNone; },
         "UpdateMoveDataRows((1,2,3,4),5,F)", kNone, kNone},
        {[](CGXGridCore& g) {
             // One empty string, so the line ends in [1]. The column row below passes an empty
             // vector and expects [0], which shows that the caller's own vector is handed on.
             std::vector<std::string> k(1);
             return g.GetRowSortKeys(9, Info(), k), kNone;
         },
         "GetRowSortKeys(9,[2],[1])", kNone, kNone},
        {[](CGXGridCore& g) { return g.SortCols(kOther, Info(), 1), kNone; }, "SortCols((5,6,7,8),[2],1)",
         kNone, kNone},
        {[](CGXGridCore& g) { return B(g.MoveDataCols(kOrder, kOther, 4, 3)); },
         "MoveDataCols([3],(5,6,7,8),4,3)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.StoreMoveDataCols(kOrder, kOther)); },
         "StoreMoveDataCols([3],(5,6,7,8))", "T", "F"},
        {[](CGXGridCore& g) { return g.UpdateMoveDataCols(kOther, 1, true), kNone; },
         "UpdateMoveDataCols((5,6,7,8),1,T)", kNone, kNone},
        {[](CGXGridCore& g) {
             std::vector<std::string> k;
             return g.GetColSortKeys(8, Info(), k), kNone;
         },
         "GetColSortKeys(8,[2],[0])", kNone, kNone},
        {[](CGXGridCore& g) {
             // Four keys, logged as [4].
             CGXSortKeyArray k(4);
             return g.SortKeys(k), kNone;
         },
         "SortKeys([4])", kNone, kNone},
        // Moves and dragging selected rows and columns.
        {[](CGXGridCore& g) { return B(g.MoveRows(2, 4, 9, 1, 0)); }, "MoveRows(2,4,9,1,0)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.MoveCols(3, 5, 1, 2, 3)); }, "MoveCols(3,5,1,2,3)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.StoreMoveRows(2, 4, 9)); }, "StoreMoveRows(2,4,9)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.StoreMoveCols(3, 5, 1)); }, "StoreMoveCols(3,5,1)", "T", "F"},
        {[](CGXGridCore& g) { return g.UpdateMoveRows(2, 4, 9, 1, false), kNone; },
         "UpdateMoveRows(2,4,9,1,F)", kNone, kNone},
        {[](CGXGridCore& g) { return g.UpdateMoveCols(3, 5, 1, 2, true), kNone; },
         "UpdateMoveCols(3,5,1,2,T)", kNone, kNone},
        {[](CGXGridCore& g) { return B(g.DragSelectStart(1, 10, 20)); }, "DragSelectStart(1,10,20)", "T",
         "F"},
        {[](CGXGridCore& g) { return B(g.DragSelectMove(2, 11, 21)); }, "DragSelectMove(2,11,21)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.DragSelectEnd(0, 12, 22)); }, "DragSelectEnd(0,12,22)", "T", "F"},
        {[](CGXGridCore& g) { return g.DragSelectCancel(), kNone; }, "DragSelectCancel()", kNone, kNone},
        // Mouse and keyboard reaching the selection and sort features.
        {[](CGXGridCore& g) { return B(g.OnLButtonClickedRowCol(3, 4, 1, 50, 60)); }, "Clicked(3,4,1,50,60)",
         "T", "F"},
        {[](CGXGridCore& g) { return B(g.OnLButtonDblClkRowCol(5, 6, 2, 70, 80)); }, "DblClk(5,6,2,70,80)",
         "T", "F"},
        {[](CGXGridCore& g) { return B(g.MoveCurrentCellEx(GX_DOWN, 3)); }, "MoveEx(3,3)", "T", "F"},
        // The freeze menu.
        {[](CGXGridCore& g) { return B(g.CanFreezeCols()); }, "CanFreezeCols()", "T", "F"},
        {[](CGXGridCore& g) { return B(g.CanUnfreezeCols()); }, "CanUnfreezeCols()", "T", "F"},
        {[](CGXGridCore& g) { return g.FreezeCols(), kNone; }, "FreezeCols()", kNone, kNone},
        {[](CGXGridCore& g) { return g.UnfreezeCols(), kNone; }, "UnfreezeCols()", kNone, kNone},
        {[](CGXGridCore& g) { return B(g.CanFreezeRows()); }, "CanFreezeRows()", "T", "F"},
        {[](CGXGridCore& g) { return B(g.CanUnfreezeRows()); }, "CanUnfreezeRows()", "T", "F"},
        {[](CGXGridCore& g) { return g.FreezeRows(), kNone; }, "FreezeRows()", kNone, kNone},
        {[](CGXGridCore& g) { return g.UnfreezeRows(), kNone; }, "UnfreezeRows()", kNone, kNone},
        // Selection, frame and fill handle; the fill gets the source first.
        {[](CGXGridCore& g) { return g.SelectRange(kRange, false, true), kNone; },
         "SelectRange((1,2,3,4),F,T)", kNone, kNone},
        {[](CGXGridCore& g) { return B(g.StoreSelectRange(kRange, true)); }, "StoreSelectRange((1,2,3,4),T)",
         "T", "F"},
        {[](CGXGridCore& g) { return g.UpdateSelectRange(kRange, &List(), false), kNone; },
         "UpdateSelectRange((1,2,3,4),@,F)", kNone, kNone},
        {[](CGXGridCore& g) { return g.UpdateChangedSelection(&kRange, nullptr, true, false), kNone; },
         "UpdateChangedSelection((1,2,3,4),null,T,F)", kNone, kNone},
        {[](CGXGridCore& g) { return g.RedrawSelection(true), kNone; }, "RedrawSelection(T)", kNone, kNone},
        {[](CGXGridCore& g) { return B(g.AddOrRemoveRange(kRange, false)); }, "StoreSelectRange((1,2,3,4),F)",
         "T", "F"},
        {[](CGXGridCore& g) { return g.RedrawSelectionChanges(kRange, &List(), true), kNone; },
         "UpdateSelectRange((1,2,3,4),@,T)", kNone, kNone},
        {[](CGXGridCore& g) { return g.RedrawSelectedCells(false), kNone; }, "RedrawSelection(F)", kNone,
         kNone},
        {[](CGXGridCore& g) {
             // Uses a list of its own and not the shared one. With an empty slot the core itself
             // writes the new range at the position, as SelectionHelpers shows, and doing that to
             // List() would alter it for the rows that follow.
             CGXRangeList list;
             list.AddTail(kRange);
             auto pos = list.begin();
             return g.SetSelection(&pos, 5, 6, 7, 8), kNone;
         },
         "SetSelection((1,2,3,4),5,6,7,8)", kNone, kNone},
        {[](CGXGridCore& g) { return g.RedrawRangeChange(List().begin(), 0, 6, 0, 8, false), kNone; },
         "RedrawRangeChange((1,2,3,4),0,6,0,8,F)", kNone, kNone},
        {[](CGXGridCore& g) {
             // Of the four coordinates the fake logs the left, 1, and the bottom, 4. The range and
             // the flags follow them.
             return g.DrawSelectionFrameRect(Dc(), GXRect{1, 2, 3, 4}, kRange, 6), kNone;
         },
         "DrawFrame(@,1,4,(1,2,3,4),6)", kNone, kNone},
        {[](CGXGridCore& g) { return g.FillCells(kRange, kOther), kNone; }, "FillCells((5,6,7,8),(1,2,3,4))",
         kNone, kNone},
        {[](CGXGridCore& g) { return g.SelectFilledRange(kOther), kNone; }, "SelectFilled((5,6,7,8))", kNone,
         kNone},
        {[](CGXGridCore& g) { return g.DrawSelectionFrame(&Dc(), 2), kNone; }, "DrawSelectionFrame(@,2)",
         kNone, kNone},
        {[](CGXGridCore& g) { return g.RefreshSelectionFrame(nullptr, 1), kNone; },
         "RefreshSelectionFrame(null,1)", kNone, kNone},
        {[](CGXGridCore& g) { return B(g.LockSelectionFrame(false, false)); }, "LockSelectionFrame(F,F)", "F",
         "F"},
        // Covered, floating, merged and spanned cells.
        {[](CGXGridCore& g) { return B(g.SetCoveredCellsRowCol(1, 2, 3, 4, 5, 0)); },
         "SetCovered(1,2,3,4,5,0)", "T", "F"},
        {[](CGXGridCore& g) {
             // The answer is the pointer's text: the range the fake filled in, or null from a bare
             // grid, whose caller then has no use for the range.
             CGXRange r;
             return Arg(g.GetCoveredCellsRowCol(3, 4, r));
         },
         "GetCovered(3,4)", "(2,3,4,5)", "null"},
        {[](CGXGridCore& g) { return B(g.StoreCoveredCellsRowCol(1, 2, 3, 4, true)); },
         "StoreCovered(1,2,3,4,T)", "T", "F"},
        {[](CGXGridCore& g) { return g.UpdateCoveredCellsRowCol(1, 2, 3, 4, 1, false), kNone; },
         "UpdateCovered(1,2,3,4,1,F)", kNone, kNone},
        {[](CGXGridCore& g) { return Arg(g.ExpandCoveredCells(kOther)); }, "ExpandCovered((5,6,7,8))",
         "(2,3,4,5)", "(5,6,7,8)"},
        {[](CGXGridCore& g) { return B(g.CanFloatCell(nullptr, 3, 4, a, true)); },
         "CanFloatCell(null,3,4,\"a\",T)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.CanMergeCell(a, 5, 6, b, 1)); }, "CanMergeCell(\"a\",5,6,\"b\",1)",
         "T", "F"},
        {[](CGXGridCore& g) { return B(g.CanMergeStyles(a, b)); }, "CanMergeStyles(\"a\",\"b\")", "T", "F"},
        {[](CGXGridCore& g) { return g.DelayFloatCells(kRange, 9), kNone; }, "DelayFloatCells((1,2,3,4),9)",
         kNone, kNone},
        {[](CGXGridCore& g) {
             // Starts with a value of its own so that both outcomes can be seen: the fake replaces
             // it by (9,9,9,9), and without the feature it must still be (1,1,1,1).
             CGXRange changed(1, 1, 1, 1);
             // The call gets a statement of its own because the operands of + may be evaluated in
             // either order. In one expression the range could be turned into text before the call
             // had changed it.
             const std::string answer = B(g.EvalFloatCells(kOther, true, &changed, true));
             return answer + Arg(changed);
         },
         "EvalFloatCells((5,6,7,8),T,(1,1,1,1),T)", "T(9,9,9,9)", "F(1,1,1,1)"},
        {[](CGXGridCore& g) { return g.DelayMergeCells(kOther, 4, 7), kNone; },
         "DelayMergeCells((5,6,7,8),4,7)", kNone, kNone},
        {[](CGXGridCore& g) { return B(g.EvalSpannedCells(kRange, 1, 2, 3, 4, 5, 6, 7)); },
         "EvalSpanned((1,2,3,4),1,2,3,4,5,6,7)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.UpdateFloatedCellsRange(1, 2, 3, 4, 5)); },
         "UpdateFloated(1,2,3,4,5)", "T", "F"},
        {[](CGXGridCore& g) {
             CGXRange r;
             return Arg(g.GetFloatedCellsRowCol(3, 4, r));
         },
         "GetFloated(3,4)", "(2,3,4,5)", "null"},
        {[](CGXGridCore& g) { return Arg(g.ExpandFloatedCells(kOther)); }, "ExpandFloated((5,6,7,8))",
         "(2,3,4,5)", "(5,6,7,8)"},
        {[](CGXGridCore& g) { return B(g.UpdateMergedCellsRange(1, 2, 3, 4, 5, 6)); },
         "UpdateMerged(1,2,3,4,5,6)", "T", "F"},
        {[](CGXGridCore& g) {
             // The answer is null with the feature and without it, since the fake denies merging.
             // Only the log line shows that the feature was reached.
             CGXRange r;
             return Arg(g.GetMergedCellsRowCol(3, 4, r, 1));
         },
         "GetMerged(3,4,1)", "null", "null"},
        {[](CGXGridCore& g) { return Arg(g.ExpandMergedCells(kOther)); }, "ExpandMerged((5,6,7,8))",
         "(2,3,4,5)", "(5,6,7,8)"},
        // Find and replace.
        {[](CGXGridCore& g) { return B(g.OnFindNext("x", true, false)); }, "FindNext(\"x\",T,F)", "T", "F"},
        {[](CGXGridCore& g) { return g.OnReplaceSel("x", false, true, "y"), kNone; },
         "ReplaceSel(\"x\",F,T,\"y\")", kNone, kNone},
        {[](CGXGridCore& g) { return g.OnReplaceAll("x", "y", true), kNone; }, "ReplaceAll(\"x\",\"y\",T)",
         kNone, kNone},
        {[](CGXGridCore& g) { return g.OnShowFindReplaceDialog(false), kNone; }, "ShowFind(F)", kNone, kNone},
        {[](CGXGridCore& g) { return g.OnFindReplace(&dialog), kNone; }, "FindReplace(@)", kNone, kNone},
        {[](CGXGridCore& g) {
             // The state is local and is passed by reference, so the shared find and replace state
             // stays untouched by this row.
             CGXFindReplaceState state;
             state.strFind = "w";
             return B(g.FindTextInCell(nullptr, state, 2, 3, true, false));
         },
         "FindText(\"w\")", "T", "F"},
        // Undo and redo.
        {[](CGXGridCore& g) { return B(g.Undo()); }, "Undo()", "T", "F"},
        {[](CGXGridCore& g) { return B(g.Redo()); }, "Redo()", "T", "F"},
        {[](CGXGridCore& g) { return g.BeginTrans("Move"), kNone; }, "BeginTrans(\"Move\")", kNone, kNone},
        {[](CGXGridCore& g) { return g.CommitTrans(), kNone; }, "CommitTrans()", kNone, kNone},
        {[](CGXGridCore& g) { return g.Rollback(), kNone; }, "Rollback()", kNone, kNone},
        {[](CGXGridCore& g) { return g.AddCommand(std::make_unique<CGXCommand>(), 3), kNone; },
         "AddCommand(@,3)", kNone, kNone},
        {[](CGXGridCore& g) { return g.RemoveCommand(2), kNone; }, "RemoveCommand(2)", kNone, kNone},
        {[](CGXGridCore& g) { return g.ShowUndoneCell(7, 8, true), kNone; }, "ShowUndoneCell(7,8,T)", kNone,
         kNone},
        {[](CGXGridCore& g) { return Arg(g.SetDataUndoMode(2)); }, "SetDataUndoMode(2)", "7", "0"},
        {[](CGXGridCore& g) { return Arg(g.GetDataUndoInfo()); }, "GetDataUndoInfo()", "@", "null"},
        {[](CGXGridCore& g) { return B(g.ApplyDataUndoInfo(&dialog, true, false)); },
         "ApplyDataUndoInfo(@,T,F)", "T", "F"},
        {[](CGXGridCore& g) { return g.FreeDataUndoInfo(&dialog), kNone; }, "FreeDataUndoInfo(@)", kNone,
         kNone},
        {[](CGXGridCore& g) {
             // The fake only logs the address and does not run the command, so a plain command on
             // the stack is enough.
             CGXCommand c;
             return B(g.ExecuteCommand(&c, 3));
         },
         "ExecuteCommand(@,3)", "T", "F"},
        // Clipboard commands.
        {[](CGXGridCore& g) { return B(g.CanCopy()); }, "CanCopy()", "T", "F"},
        {[](CGXGridCore& g) { return B(g.Copy()); }, "Copy()", "T", "F"},
        {[](CGXGridCore& g) { return B(g.CanCut()); }, "CanCut()", "T", "F"},
        {[](CGXGridCore& g) { return B(g.Cut()); }, "Cut()", "T", "F"},
        {[](CGXGridCore& g) { return B(g.CanPaste()); }, "CanPaste()", "T", "F"},
        {[](CGXGridCore& g) { return B(g.Paste()); }, "Paste()", "T", "F"},
        {[](CGXGridCore& g) { return B(g.IsClipboardDataAvailable()); }, "IsClipboardDataAvailable()", "T",
         "F"},
        {[](CGXGridCore& g) { return B(g.CanClear()); }, "CanClear()", "T", "F"},
        {[](CGXGridCore& g) { return B(g.Clear(true)); }, "Clear(T)", "T", "F"},
        // Exchanges, direct copies and moves, clearing.
        {[](CGXGridCore& g) { return B(g.CopyCells(List())); }, "CopyCells(2)", "T", "F"},
        {[](CGXGridCore& g) {
             // An empty stream in memory, needed only as an argument. The count of 2 in the line
             // is that of the ranges in List().
             platform::MemoryStream file;
             return B(g.CopyTextToFile(file, List()));
         },
         "CopyTextToFile(@,2)", "T", "F"},
        {[](CGXGridCore& g) {
             platform::MemoryStream s;
             // Opened for storing because this row copies out of the grid. The row that pastes
             // styles opens its archive for loading instead.
             platform::Archive ar(s, platform::Archive::store);
             return B(g.CopyStylesToArchive(ar, List(), 9));
         },
         "CopyStylesToArchive(@,2,9)", "T", "F"},
        {[](CGXGridCore& g) {
             CGXStyle s;
             // Kept in a variable for the same reason as in the float row: the style must have
             // been filled before its value is read. Without the feature the value stays empty and
             // the answer is F.
             const bool filled = g.GetStyleForCopy(3, 4, s, true);
             return Arg(s.GetValue()) + B(filled);
         },
         "GetStyleForCopy(3,4,T)", "\"copied\"T", "\"\"F"},
        {[](CGXGridCore& g) { return Arg(g.GetCopyTextRowCol(5, 6)); }, "GetCopyText(5,6)", "\"text\"",
         "\"\""},
        {[](CGXGridCore& g) { return B(g.CutCells(List(), 1)); }, "CutCells(2,1)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.CopyCellsRange(kRange)); }, "CopyCells(1)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.StoreCopyCells(kRange)); }, "CopyCells(1)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.CopyTextToClipboard(List())); }, "CopyTextToClipboard(2)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.CopyStylesToClipboard(List(), 3)); }, "CopyStylesToClipboard(2,3)",
         "T", "F"},
        {[](CGXGridCore& g) { return B(g.CutCellsRange(kRange, 4)); }, "CutCells(1,4)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.ClearCells(List(), true)); }, "ClearCells(2,T)", "T", "F"},
        {[](CGXGridCore& g) {
             platform::MemoryStream s;
             // The stream behind the archive is empty. That does no harm, since the fake reads
             // nothing from it and a bare grid answers false.
             platform::Archive ar(s, platform::Archive::load);
             return B(g.PasteStylesFromArchive(ar, kRange, true));
         },
         "PasteStylesFromArchive(@,(1,2,3,4),T)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.PasteTextFromBuffer("a\tb", 3, kRange)); },
         "PasteTextFromBuffer(\"a\tb\",3,(1,2,3,4))", "T", "F"},
        {[](CGXGridCore& g) {
             // Starting at 9 shows that the front end clears both sizes when there is no feature:
             // the neutral answer is 0x0F and not 9x9F. With the feature the fake's 3 and 4
             // replace them.
             ROWCOL rows = 9, cols = 9;
             const bool answer = g.CalcBufferDimension("a\tb", 3, rows, cols);
             return Arg(rows) + "x" + Arg(cols) + B(answer);
         },
         "CalcBufferDimension(\"a\tb\",3)", "3x4T", "0x0F"},
        {[](CGXGridCore& g) { return B(g.PasteTextRowCol(2, 3, "t", 1, nullptr)); },
         "PasteTextRowCol(2,3,\"t\",1,null)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.DropCells(&drop)); }, "DropCells(@)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.PasteCellsFromClipboard(List())); },
         "PasteCellsFromClipboard((1,2,3,4))", "T", "F"},
        {[](CGXGridCore& g) { return B(g.StoreCopyCells(kRange, 7, 8, 1)); },
         "StoreCopyCells((1,2,3,4),7,8,1)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.StoreMoveCells(kRange, 7, 8, 0)); },
         "StoreMoveCells((1,2,3,4),7,8,F,F,0)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.CopyCellsTo(kRange, 7, 8, 1, 2)); },
         "CopyCellsTo((1,2,3,4),7,8,1,2)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.MoveCellsTo(kRange, 7, 8, 2, 0)); },
         "MoveCellsTo((1,2,3,4),7,8,2,0)", "T", "F"},
        {[](CGXGridCore& g) { return B(g.OnPasteDiffRange()); }, "OnPasteDiffRange()", "T", "F"},
        // Printing.
        {[](CGXGridCore& g) { return g.OnGridBeginPrinting(Dc(), PrintInfo()), kNone; }, "BeginPrinting(@,4)",
         kNone, kNone},
        {[](CGXGridCore& g) { return g.OnGridPrint(Dc(), PrintInfo()), kNone; }, "Print(@,4)", kNone, kNone},
        {[](CGXGridCore& g) { return g.OnGridEndPrinting(Dc(), PrintInfo()), kNone; }, "EndPrinting(@,4)",
         kNone, kNone},
    };
}

} // namespace

// Holds the window that the grids of the tests point to. The grids are locals of the test bodies,
// so they are gone before the fixture and its window are destroyed.
class GridFrontEnds : public ::testing::Test {
protected:
    void SetUp() override { grid_test::PinGridEnvironment(); }
    FrontendsWindow wnd;
};

// Compares the whole log with a single line for each row, so a front end that reaches its feature
// twice, or another feature besides, fails just as one that reaches none.
TEST_F(GridFrontEnds, EachFrontEndReachesItsFeatureWithItsArguments)
{
    CGXGridCore grid(&wnd);
    FakeFeatures features;
    Install(grid, features);
    for (const Call& call : Calls()) {
        // The same fake serves all rows, so the log has to be emptied before each call or the
        // lines would pile up.
        features.log.clear();
        const std::string answer = call.run(grid);
        EXPECT_EQ(features.log, std::vector<std::string>{call.logged});
        EXPECT_EQ(answer, call.installedAnswer) << call.logged;
    }
}

// Runs the same rows on a grid with no features and no initial update, so a front end also has to
// answer without a crash at that early stage.
TEST_F(GridFrontEnds, EmptySlotsGiveTheNeutralAnswers)
{
    CGXGridCore grid(&wnd);
    for (const Call& call : Calls())
        EXPECT_EQ(call.run(grid), call.neutralAnswer) << call.logged;
}

// Separates who sets the menu entry. With an empty slot the core disables it itself, and with a
// factory the core must leave the entry alone.
TEST_F(GridFrontEnds, UndoMenuEntriesAreDisabledWithoutTheFactory)
{
    CGXGridCore grid(&wnd);
    platform::CmdUI undo(1), redo(2);
    EXPECT_FALSE(grid.CanUndo(&undo));
    EXPECT_FALSE(grid.CanRedo(&redo));
    // Tells that the entry was set at all. Without this check an entry that happened to start out
    // disabled could pass unnoticed.
    EXPECT_TRUE(undo.m_bEnableChanged);
    EXPECT_FALSE(undo.m_bEnabled);
    EXPECT_FALSE(redo.m_bEnabled);
    // A null entry is allowed and asks only for the answer.
    EXPECT_FALSE(grid.CanUndo(nullptr));

    FakeFeatures features;
    Install(grid, features);
    platform::CmdUI entry(3);
    EXPECT_TRUE(grid.CanUndo(&entry));
    EXPECT_FALSE(entry.m_bEnableChanged); // the factory decides
    EXPECT_EQ(features.log, std::vector<std::string>{"CanUndo(@)"});
}

// Follows the search for the range a cell belongs to. Covered cells are asked first, then merged
// and then floated cells, and the first range found ends the search.
TEST_F(GridFrontEnds, CellRangeIsCoveredThenMergedThenFloated)
{
    CGXGridCore grid(&wnd);
    grid.OnGridInitialUpdate();
    FakeFeatures features;
    features.expectedGrid = &grid;
    CGXRange range;
    // No feature: none.
    EXPECT_EQ(grid.GetCellRangeRowCol(3, 4, range), nullptr);

    // Merged (which the fake denies) and floated ranges count only while their modes are on.
    grid.m_pMergeCellsImp = &features;
    grid.m_pFloatCellsImp = &features;
    EXPECT_EQ(grid.GetCellRangeRowCol(3, 4, range), nullptr);
    // With both modes off the features are not even asked, which an answer of null alone would not
    // show because the fake denies merging anyway.
    EXPECT_TRUE(features.log.empty());
    grid.GetParam()->m_wMergeCellsMode = 1;
    grid.GetParam()->m_wFloatCellsMode = 1;
    // Merging is asked first, with -1 as its last argument, and answers null. Floating is asked
    // next and fills the range with (2,3,4,5), so the result is the address of the caller's range.
    ASSERT_EQ(grid.GetCellRangeRowCol(3, 4, range), &range);
    EXPECT_EQ(range, features.answerRange);
    EXPECT_EQ(features.log, (std::vector<std::string>{"GetMerged(3,4,-1)", "GetFloated(3,4)"}));

    // A covering cell comes first.
    features.log.clear();
    grid.m_pCoveredCellsImp = &features;
    // Merging and floating are still installed and switched on, yet the log holds a single line,
    // so a covered range stops the search before either is asked.
    EXPECT_EQ(grid.GetCellRangeRowCol(3, 4, range), &range);
    EXPECT_EQ(features.log, std::vector<std::string>{"GetCovered(3,4)"});
}

// The control belongs to another grid than the one that is asked, so the key is shown to come
// through the control passed in and not through one the grid would look up for the cell.
TEST_F(GridFrontEnds, SortKeyComesFromTheGivenControl)
{
    CGXGridCore grid(&wnd), other(&wnd);
    CGXStatic control(&other);
    std::string text = "old";
    grid.GetSortKey(&control, 2, 3, CGXSortInfo{}, StyleWith("12.5"), text);
    EXPECT_EQ(text, "12.5");
    // Without a control the text is left as it was, so the value of the earlier call remains and
    // the new style's x does not appear. Callers have to set the text beforehand if they need a
    // default.
    grid.GetSortKey(nullptr, 2, 3, CGXSortInfo{}, StyleWith("x"), text);
    EXPECT_EQ(text, "12.5");
}

// Pins down what a grid does when nothing is overridden: the permission hooks agree, a selection
// notice is passed on, and a failed search beeps.
TEST_F(GridFrontEnds, CoreNotificationDefaults)
{
    struct Grid : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        std::vector<std::string> told;
        // Overridden to show that OnSelectionNotify passes its range and both numbers on
        // unchanged. The range is logged by content, so a lost pointer would read null.
        void OnSelectionChanged(const CGXRange* r, int a, int b) override
        {
            told.push_back(Arg(r) + "," + Arg(a) + "," + Arg(b));
        }
    } grid(&wnd);
    CGXRange r(1, 1, 2, 2);
    EXPECT_TRUE(grid.OnSelectionNotify(&r, 3, 4));
    EXPECT_EQ(grid.told, std::vector<std::string>{"(1,1,2,2),3,4"});
    // These hooks let a derived grid refuse an action. By default each agrees, so a grid that
    // overrides none of them restricts nothing here.
    EXPECT_TRUE(grid.CanChangeSelection(&r, true, false, 0, 0));
    EXPECT_TRUE(grid.CanStartFill(r, 0, platform::Point{0, 0}));
    EXPECT_TRUE(grid.CanFillRange(r, r));
    EXPECT_TRUE(grid.OnDragSelectRows(1, 2, 3));
    EXPECT_TRUE(grid.OnDropSelectCols(1, 2, 3));

    grid.OnTextNotFound("x");
    EXPECT_EQ(wnd.beeps, 1);

    // Rows and columns may be dragged unless Ctrl or Shift is down.
    struct Keys {
        bool ctrl, shift, can;
    };
    // Sets each key by itself after a case with neither, and asks for rows and columns alike.
    // Either key alone is enough to refuse the drag.
    for (Keys k : {Keys{false, false, true}, Keys{true, false, false}, Keys{false, true, false}}) {
        wnd.ctrl = k.ctrl;
        wnd.shift = k.shift;
        EXPECT_EQ(grid.CanDragSelectRows(), k.can);
        EXPECT_EQ(grid.CanDragSelectCols(), k.can);
    }
}

namespace {

// A data store whose computed-cell hooks log what they hear.
class HookData : public CGXData {
public:
    std::vector<std::string> log;
    // Answers true because a grid without a data store answers false, so a true result can only
    // have come from this hook.
    bool IsCellChangedByData(ROWCOL r, ROWCOL c) override
    {
        log.push_back("changed " + Arg(r) + "," + Arg(c));
        return true;
    }
    void OnComputedCellShown(ROWCOL r, ROWCOL c, bool f) override
    {
        log.push_back("shown " + Arg(r) + "," + Arg(c) + "," + Arg(f));
    }
    void OnComputedRangeStored(const CGXRange& r) override { log.push_back("stored " + Arg(r)); }
    void UpdateComputedCells(bool f) override { log.push_back("update " + Arg(f)); }
    void ResetComputedCells() override { log.push_back("reset"); }
    // Fills the text and returns true, the opposite of what the bare grid gives, so the test can
    // check both the answer and the text.
    bool GetComputedCellsError(std::string& text) override
    {
        text = "bad";
        return true;
    }
};

} // namespace

// Follows each hook from the grid to the data store behind its parameters. Everything lands in one
// log, which is compared once at the end, so the order of the calls below matters.
TEST_F(GridFrontEnds, ComputedCellHooksReachTheDataStore)
{
    CGXGridCore bare(&wnd);
    std::string text;
    EXPECT_FALSE(bare.IsCellChangedByData(1, 1)); // no data store yet
    EXPECT_FALSE(bare.GetComputedCellsError(text));

    CGXGridCore grid(&wnd);
    auto* param = new CGXGridParam;
    auto* data = new HookData;
    // The store goes into the parameters, and these into the grid, before the initial update. The
    // check on GetData then shows that the grid kept this store and did not make one of its own.
    param->SetData(data, true);
    grid.SetParam(param, true);
    grid.OnGridInitialUpdate();
    ASSERT_EQ(grid.GetData(), data);

    EXPECT_TRUE(grid.IsCellChangedByData(3, 4));
    grid.OnComputedCellShown(3, 4, true);
    grid.OnComputedRangeStored(CGXRange(1, 1, 2, 2));
    // While the hooks are locked a stored range is not reported, so (3,3,4,4) is missing from the
    // expected log. The lock has to be released before the update and the reset, which are
    // expected to arrive.
    grid.LockDataHooks(true);
    grid.OnComputedRangeStored(CGXRange(3, 3, 4, 4)); // not told while locked
    grid.LockDataHooks(false);
    grid.UpdateComputedCells(false);
    grid.ResetComputedCells();
    EXPECT_TRUE(grid.GetComputedCellsError(text));
    EXPECT_EQ(text, "bad");

    // A covered cell asks for its covering cell.
    FakeFeatures features;
    // Only the covered cells slot is filled, so Install is not used and the expected grid is set
    // by hand.
    features.expectedGrid = &grid;
    grid.m_pCoveredCellsImp = &features;
    // The fake says that 3,4 lies in (2,3,4,5). The question is then put for the top left cell of
    // that range, which gives the last log entry, changed 2,3.
    grid.IsCellChangedByData(3, 4);
    EXPECT_EQ(data->log, (std::vector<std::string>{"changed 3,4", "shown 3,4,T", "stored (1,1,2,2)",
                                                   "update F", "reset", "changed 2,3"}));
}

// Counts destructor calls to show which implementation objects die with the grid and which stay
// with their creator.
TEST_F(GridFrontEnds, ImplementationListIsDeletedWithTheCore)
{
    struct Counted : CGXNoObject {
        // Points at the counter of the test and not at a member, because the count is read after
        // the object is gone.
        int* deleted;
        explicit Counted(int* d) : deleted(d) {}
        ~Counted() override { ++*deleted; }
    };
    // Declared outside the block, so it outlives the grid and every object that counts into it.
    int deleted = 0;
    {
        CGXGridCore grid(&wnd);
        grid.AddAutoDeleteObject(new Counted(&deleted));
        grid.AddAutoDeleteObject(new Counted(&deleted));
        // A null pointer is accepted and adds nothing to the count.
        grid.AddAutoDeleteObject(nullptr);
        // Held by an owning pointer inside the grid, so it is deleted with the grid without being
        // on the list. It is the third object counted.
        grid.m_pFeatureSlot31 = std::make_unique<Counted>(&deleted);
        // A fill handle joins the list only when asked.
        struct CountedFill : Counted, FakeFeatures {
            using Counted::Counted;
        };
        // Needs both bases: Counted makes it an object that can be listed and counted, and
        // FakeFeatures makes it a fill feature. The flag true hands it to the grid, so the test
        // does not delete it.
        auto* fill = new CountedFill(&deleted);
        grid.SetFillHandlePlugin(fill, true);
        EXPECT_EQ(grid.m_pExcelLikeFillImp, fill);
        // A local object, so the flag false is essential: deleting it along with the grid would
        // free memory that never came from new. It is counted when its own scope ends.
        CountedFill kept(&deleted);
        grid.SetFillHandlePlugin(&kept, false);
    }
    EXPECT_EQ(deleted, 5); // three, the auto-deleted fill handle and the one kept here
}

// Walks through nesting, delays and the percentage with a clock that moves only when told to, so
// the result does not depend on how fast the test runs.
TEST(LongOperation, NestingAndDelays)
{
    platform::ManualClock clock(1000);
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(CGXLongOperation::GetNestingLevel(), 0);
    {
        CGXLongOperation outer;
        outer.SetStatusText("Storing cells ....");
        EXPECT_EQ(outer.GetStatusText(), "") << "no status text without the implementation";
        EXPECT_EQ(CGXLongOperation::GetNestingLevel(), 1);
        {
            CGXLongOperation inner;
            // Levels count from zero while the nesting level counts the live objects. The second
            // of two operations therefore has level 1 at a nesting level of 2, and leaving its
            // block brings the count back to 1.
            EXPECT_EQ(inner.GetLevel(), 1);
            EXPECT_EQ(CGXLongOperation::GetNestingLevel(), 2);
        }
        EXPECT_EQ(CGXLongOperation::GetNestingLevel(), 1);

        // Without the implementation no delay ever passes.
        for (int i = 0; i < 3; ++i) {
            // Moves the clock by a full repeat delay on every turn, so the answer stays false
            // because of the absent implementation and not because too little time has passed.
            clock.Advance(CGXLongOperation::s_nRepeatDelay);
            EXPECT_FALSE(outer.NeedMessages());
        }

        // The percentage is set by the levels up to the shown one, or by any with -1.
        outer.SetPercentDone(40);
        EXPECT_EQ(CGXLongOperation::s_nPercentDone, 40);
        // Only level 0 may set the percentage from here on. The operation created next has level
        // 1, so its 50 is ignored and the 40 of the outer one stays.
        CGXLongOperation::s_nLevelForPercent = 0;
        {
            CGXLongOperation inner;
            inner.SetPercentDone(50);
            EXPECT_EQ(CGXLongOperation::s_nPercentDone, 40) << "an inner level of a locked display";
        }
        // Values above 100 are cut down to 100.
        outer.SetPercentDone(150);
        EXPECT_EQ(CGXLongOperation::s_nPercentDone, 100);
        // Both values are static and shared by all operations, so they are put back before the
        // test ends. The level goes first, so that it cannot hold back the reset of the
        // percentage.
        CGXLongOperation::s_nLevelForPercent = -1;
        outer.SetPercentDone(-1);
    }
    EXPECT_EQ(CGXLongOperation::GetNestingLevel(), 0);
}

// Lets plenty of time pass and even permits a rollback, yet without the implementation an
// operation never asks for messages and never reports a cancel.
TEST(LongOperation, NeverCancels)
{
    // Starts 256 ticks before a 32-bit count returns to zero, since 0x100000000 - 0xFFFFFF00 =
    // 256.
    platform::ManualClock clock(0xFFFFFF00u); // across the tick count's wrap
    platform::ScopedClock scoped(clock);
    CGXLongOperation op;
    op.SetCanRollback(true);
    // Starts as true so that the first DoMessages has to write false into it. Starting with false
    // would hide a call that leaves it alone.
    bool cancelled = true;
    for (int i = 0; i < 3; ++i) {
        // Takes the larger of the two delays, so both the first and the repeated one have passed
        // on every turn, whichever of them is longer.
        clock.Advance(std::max(CGXLongOperation::s_nFirstDelay, CGXLongOperation::s_nRepeatDelay));
        EXPECT_FALSE(op.NeedMessages());
        EXPECT_FALSE(op.DoMessages(cancelled));
        EXPECT_FALSE(cancelled);
    }
    EXPECT_FALSE(op.GetRollbackConfirmedState());
}

// Covers the core's own handling of the selection with no feature installed: copying it, listing
// its blocks of rows and columns, and changing or clearing it.
TEST_F(GridFrontEnds, SelectionHelpers)
{
    CGXGridCore grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(20, 0);
    grid.SetColCount(10, 0);
    CGXGridParam& param = *grid.GetParam();
    CGXRangeList list;
    list.AddTail(CGXRange(9, 9, 9, 9)); // emptied first

    // An empty selection gives the current cell only when it is asked for and kept in the selection.
    struct Case {
        bool current, keep, add;
        int count;
    };
    // The first case meets all three conditions and yields one range, and each of the others drops
    // exactly one condition and yields none. This shows that each of them is needed.
    for (Case c : {Case{true, true, true, 1}, Case{true, false, true, 0}, Case{true, true, false, 0},
                   Case{false, true, true, 0}}) {
        grid.SetCurrentCellState(c.current, 4, 5);
        // This flag decides whether the current cell counts as part of the selection, which is why
        // the column called keep is stored in it.
        param.m_bHideCurrentCellFrame = c.keep;
        // The return value tells whether the list holds anything, so it is true just for the case
        // that expects one range.
        EXPECT_EQ(grid.CopyRangeList(list, c.add), c.count == 1);
        ASSERT_EQ(list.GetCount(), c.count);
        if (c.count) {
            EXPECT_EQ(list.GetHead(), CGXRange(4, 5, 4, 5));
        }
    }

    // The selection comes first, the current cell after it.
    grid.SetCurrentCellState(true, 4, 5);
    param.m_bHideCurrentCellFrame = true;
    param.m_selRects.AddTail(CGXRange().SetRows(2, 3));
    param.m_selRects.AddTail(CGXRange().SetRows(5, 6));
    EXPECT_TRUE(grid.CopyRangeList(list, true));
    // Two row blocks and the current cell make three. The cell is at the tail because it is added
    // after the selection.
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetTail(), CGXRange(4, 5, 4, 5));

    // Row blocks of the selection; with none, the current cell's column when asked.
    std::vector<ROWCOL> firsts, lasts;
    // The two vectors run in parallel: block i reaches from firsts[i] to lasts[i]. Rows 2 to 3 and
    // 5 to 6 therefore give 2, 5 and 3, 6. The blocks do not touch, since row 4 is not selected.
    EXPECT_TRUE(grid.GetSelectedRows(firsts, lasts, false));
    EXPECT_EQ(firsts, (std::vector<ROWCOL>{2, 5}));
    EXPECT_EQ(lasts, (std::vector<ROWCOL>{3, 6}));

    auto pos = param.m_selRects.begin();
    // The position names the range to replace, here the first one. Without a selection feature the
    // core changes the list itself, so the effect can be read from the parameters.
    grid.SetSelection(&pos, 7, 1, 8, 2);
    EXPECT_EQ(param.m_selRects.GetHead(), CGXRange(7, 1, 8, 2));
    // A null position removes the whole selection.
    grid.SetSelection(nullptr);
    EXPECT_TRUE(param.m_selRects.IsEmpty());
    // With nothing selected, the current cell at row 4, column 5 supplies the single block 5 to 5.
    // It is still set from above, and so is the flag that keeps it in the selection.
    EXPECT_TRUE(grid.GetSelectedCols(firsts, lasts, true));
    EXPECT_EQ(firsts, std::vector<ROWCOL>{5});
    EXPECT_EQ(lasts, std::vector<ROWCOL>{5});
    // With the current cell left out there is no block, so the answer is false. The vectors are
    // emptied too, although they held the 5 of the call before.
    EXPECT_FALSE(grid.GetSelectedCols(firsts, lasts, false));
    EXPECT_TRUE(firsts.empty());
}

// Checks that nested frame locks restore what they found, and that a frame that is switched off is
// not updated.
TEST_F(GridFrontEnds, SelectionFrameLockAndUpdate)
{
    CGXGridCore grid(&wnd);
    grid.OnGridInitialUpdate();
    FakeFeatures features;
    Install(grid, features);
    {
        // Each guard locks when it is made and puts back the state it found when it ends. The
        // outer one finds false and the inner one true, so the calls are lock, lock, lock again by
        // the inner end, and unlock by the outer end. The four log lines show exactly that.
        CGXLockSelectionFrame outer(&grid);
        EXPECT_TRUE(features.frameLocked);
        {
            CGXLockSelectionFrame inner(&grid);
        }
        EXPECT_TRUE(features.frameLocked); // the inner guard gives back the outer lock
    }
    EXPECT_FALSE(features.frameLocked);
    EXPECT_EQ(features.log, (std::vector<std::string>{"LockSelectionFrame(T,T)", "LockSelectionFrame(T,T)",
                                                      "LockSelectionFrame(T,T)", "LockSelectionFrame(F,T)"}));

    // Updating the frame does nothing while it is off.
    features.log.clear();
    // The front end tests the grid's own flag before it calls the feature. This is also why the
    // call is checked here and has no row in the shared table, where the flag is not set.
    grid.UpdateSelectionFrame(nullptr, 1);
    EXPECT_TRUE(features.log.empty());
    grid.GetParam()->m_bSelectionFrame = true;
    grid.UpdateSelectionFrame(nullptr, 1);
    EXPECT_EQ(features.log, std::vector<std::string>{"UpdateSelectionFrame(null,1)"});
}

// Fixes the defaults of the search state and the form of the search text prepared for comparing.
TEST(FindReplaceState, DefaultsAndSearchForm)
{
    CGXFindReplaceState state;
    EXPECT_FALSE(state.bCase);
    EXPECT_TRUE(state.bNext);
    EXPECT_TRUE(state.bTransaction);
    EXPECT_EQ(state.pActiveGrid, nullptr);
    // The bytes c3 a4 are one letter with an umlaut in UTF-8. Only ASCII letters are raised, so d
    // and x change while these two bytes stay as they are. Raising them one by one could break the
    // character.
    state.strFind = "dB(A) \xc3\xa4x";
    state.PrepareFindString();
    EXPECT_EQ(state.strFindUpper, "DB(A) \xc3\xa4X");
    state.bCase = true;
    // The prepared form is made again after the case flag has changed. With case respected it is a
    // plain copy of the search text.
    state.PrepareFindString();
    EXPECT_EQ(state.strFindUpper, state.strFind);
    // Both calls return the same object, so all users share one search state.
    EXPECT_EQ(&GXGetFindReplaceState(), &GXGetFindReplaceState());
}

// Looks at the nesting level from inside the store functions, where a long operation must be open.
// A level of 0 there would mean that the change runs without one.
TEST_F(GridFrontEnds, SizeChangesRunAsLongOperations)
{
    struct Grid : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        std::vector<int> levels;
        // Notes the level and then lets the base store the height, so the grid keeps working as
        // usual for the steps that follow.
        bool StoreRowHeight(ROWCOL row, int pixels) override
        {
            levels.push_back(CGXLongOperation::GetNestingLevel());
            return CGXGridCore::StoreRowHeight(row, pixels);
        }
        bool StoreColWidth(ROWCOL col, int pixels) override
        {
            levels.push_back(CGXLongOperation::GetNestingLevel());
            return CGXGridCore::StoreColWidth(col, pixels);
        }
    } grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(10, 0);
    grid.SetColCount(10, 0);
    EXPECT_TRUE(grid.SetRowHeight(2, 3, 30));
    EXPECT_TRUE(grid.SetColWidth(4, 4, 50));
    // Rows 2 and 3 are stored one at a time and column 4 once, which makes three entries. Each is
    // 1, so a single operation spans the call and none is nested in it.
    EXPECT_EQ(grid.levels, (std::vector<int>{1, 1, 1}));

    // Inserting and removing rows and columns run as long operations too.
    int heights[] = {20}, widths[] = {40};
    grid.levels.clear();
    EXPECT_TRUE(grid.InsertRows(2, 1, heights));
    EXPECT_TRUE(grid.InsertCols(2, 1, widths));
    // The given height and width go through the same store functions, which leaves one entry for
    // the row and one for the column. The levels were cleared above so that the earlier three do
    // not count.
    EXPECT_EQ(grid.levels, (std::vector<int>{1, 1}));
    // A second grid type, because removing goes through store functions of its own and not through
    // those for sizes.
    struct Removal : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        std::vector<int> levels;
        // Takes the whole block from first to last in one call, unlike the row heights, which are
        // stored row by row.
        bool StoreRemoveRows(ROWCOL first, ROWCOL last, bool force) override
        {
            levels.push_back(CGXLongOperation::GetNestingLevel());
            return CGXGridCore::StoreRemoveRows(first, last, force);
        }
        bool StoreRemoveCols(ROWCOL first, ROWCOL last, bool force) override
        {
            levels.push_back(CGXLongOperation::GetNestingLevel());
            return CGXGridCore::StoreRemoveCols(first, last, force);
        }
    } removal(&wnd);
    removal.OnGridInitialUpdate();
    removal.SetRowCount(10, 0);
    removal.SetColCount(10, 0);
    EXPECT_TRUE(removal.RemoveRows(2, 3));
    EXPECT_TRUE(removal.RemoveCols(4, 4));
    // Removing rows 2 to 3 is a single store call, so the two removals leave two entries and not
    // three.
    EXPECT_EQ(removal.levels, (std::vector<int>{1, 1}));
    // Every operation opened along the way has ended, so nothing is left that would shift the
    // levels in a later test.
    EXPECT_EQ(CGXLongOperation::GetNestingLevel(), 0);
}
