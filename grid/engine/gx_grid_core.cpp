/*
 * Carries a grid's row and column work: start-up and teardown, insertion and removal of lines,
 * frozen lines, the scroll position and repainting. A change runs in two layers: the Store methods
 * check limits and the read-only lock and alter the data store and the parameter object, then the
 * Update methods move the current cell, repaint this window and send a hint to the other views.
 * The commands on top, such as InsertRows and SetFrozenRows, join both layers and record the
 * opposite command for undo, steered by cmdType. The parameter object can serve several grids,
 * while the top row, left column and current cell are kept per grid. OnGridInitialUpdate has to
 * come first, because Invalidate and UpdateNow do nothing until it sets m_bInitDone.
 */
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_control.h"
#include "grid/features/gx_find_replace_imp.h"
#include "grid/features/gx_long_operation.h"

#include <algorithm>
#include <limits>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_drag_line_wnd.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/window_classes.h"

CGXGridCore::CGXGridCore(CGXGridWindow* window, platform::Document* document, std::uint32_t flag)
    : m_pGridWnd(window), m_pDocument(document), m_nConstructionFlag(flag), m_pAppData(GXGetLibraryState()),
      m_pDataClass(&CGXData::kClass)
{
    // The body needs m_pAppData, which the initialiser list has set by now. InsertRows and
    // InsertCols later pass this kind along with the cell styles they are given.
    m_nStylePasteKind = m_pAppData->m_nDefaultValueKind;
    // The control factory is optional; with none installed the grid is still built, just without
    // the features the factory would set up.
    if (CGXControlFactory* factory = GXGetControlFactory())
        factory->InitializeGridFeatures(*this);
}

CGXGridCore::~CGXGridCore()
{
    // Nothing process-wide may name the grid after it is gone.
    GXFindReplaceForgetGrid(this);
    // The counterpart of the AttachGrid calls in OnGridInitialUpdate. It runs while the parameter
    // object still exists, ahead of the delete at the end.
    m_pAppData->DetachGrid(this);
    m_pDragLineWnd.reset();
    // The cache holds plain pointers that it owns, so the styles are deleted one by one before the
    // map is emptied; clear alone would leak them.
    for (auto& [key, style] : m_styleCache)
        delete style;
    m_styleCache.clear();
    m_pCurrentCellStyle.reset();
    // This pointer owns nothing and may name a control held in m_controls, so it is reset before
    // those controls are destroyed.
    m_pCurrentCellControl = nullptr;
    m_controls.clear();
    if (m_bOwnParam)
        delete m_pParam;
}

// Replaces the parameter object and notes who deletes it: with owns true this grid does, in the
// destructor or at the next replacement; otherwise the caller must keep it alive as long as the
// grid uses it. A null param is replaced by a fresh default object.
void CGXGridCore::SetParam(CGXGridParam* param, bool owns)
{
    if (!param)
        param = new CGXGridParam;
    // Handing in the object already held changes just the ownership flag. Without the comparison
    // the grid would delete the object and then keep the pointer to it.
    if (m_bOwnParam && m_pParam != param)
        delete m_pParam;
    m_pParam = param;
    m_bOwnParam = owns;
}

// Makes the data store from the runtime class in m_pDataClass, which the constructor presets to
// CGXData, so a grid can work with a derived store. The result is the caller's to own;
// OnGridInitialUpdate passes it on to the parameter object. Throws rather than returning null.
CGXData* CGXGridCore::CreateDataStore() const
{
    // Only a class that makes a data store will do.
    if (!m_pDataClass || !m_pDataClass->IsDerivedFrom(&CGXData::kClass) || !m_pDataClass->m_pfnCreateObject)
        throw platform::NotSupportedException();
    platform::ArchiveObject* object = m_pDataClass->CreateObject();
    if (!object)
        throw platform::MemoryException();
    // The IsDerivedFrom test above is what makes this static_cast valid.
    return static_cast<CGXData*>(object);
}

// Brings the grid to life in dependency order: plug-ins, style class, parameter object,
// properties, styles map, default control, data store, then position and selection. Properties,
// map and store are made only where the parameter object has none, so a second grid given the same
// parameter object joins the existing ones instead of replacing them.
void CGXGridCore::OnGridInitialUpdate()
{
    // A grid needs the library's start-up, which registers its window classes.
    if (!platform::IsWindowClassRegistered("GXWND"))
        throw platform::NotSupportedException();
    // No popup of a cell control is open while a grid starts; the plug-ins attach to the window
    // (it may be another one than when they were added).
    m_pAppData->m_bPopupActive = false;
    for (const auto& plugin : m_plugins)
        plugin->AttachToWindow(m_pGridWnd);
    if (m_pCellTips)
        m_pCellTips->OnInitialUpdate(this);
    // The grid's styles are of the class its CreateStyle makes.
    if (!m_pStyleValueStore)
        m_pStyleValueStore.reset(CreateStyle());
    if (!m_pStyleValueRead)
        m_pStyleValueRead.reset(CreateStyle());
    // Taken before the styles map is made, because the map's constructor is given this class.
    m_pStyleClass = m_pStyleValueStore->GetRuntimeClass();
    if (!m_pParam)
        SetParam(new CGXGridParam, true);
    // The grid is a user of the shared objects: they find a grid to tell through the library state.
    m_pAppData->AttachGrid(m_pParam, this);
    FreeObjectCache();
    if (!m_pParam->GetProperties()) {
        auto* properties = new CGXProperties;
        properties->AddDefaultUserProperties();
        properties->ReadProfile(); // the saved settings, when the profile feature is installed
        m_pParam->SetProperties(properties, true);
    }
    m_pAppData->AttachGrid(m_pParam->GetProperties(), this);
    if (!m_pParam->GetStylesMap()) {
        auto* map = new CGXStylesMap(m_pStyleClass);
        map->CreateStandardStyles();
        map->ReadProfile();
        m_pParam->SetStylesMap(map, true);
    }
    m_pAppData->AttachGrid(m_pParam->GetStylesMap(), this);
    // The control of the standard style is the default control.
    if (CGXControlFactory* factory = GXGetControlFactory()) {
        const unsigned id = GetStandardStyle().GetControl() & 0xFFFF;
        // A control already registered under the id is reused. Otherwise the factory is asked,
        // except for id 0, which makes no control and leaves m_pDefaultControl as it was.
        auto it = m_controls.find(id);
        if (it != m_controls.end() && it->second)
            m_pDefaultControl = it->second.get();
        else if (CGXControl* control = id ? factory->CreateControl(id, this) : nullptr)
            RegisterControl(id, control, true);
    }
    if (!m_pParam->GetData()) {
        CGXData* data = CreateDataStore();
        // The store is placed in the parameter object before InitParam runs. A store that was
        // already there skips this block, so InitParam is not repeated on a store in use.
        m_pParam->SetData(data, true);
        data->InitParam(m_pParam);
    }
    m_pAppData->AttachGrid(m_pParam->GetData(), this);
    m_nZoom = m_pParam->GetProperties()->m_nZoom;
    UpdateFontMetrics();
    // From here on Invalidate and UpdateNow reach the window, and SetTopRow and SetLeftCol may
    // scroll instead of just storing the position.
    m_bInitDone = true;
    // The first scrollable row lies right below the frozen ones: with 2 frozen rows a top row of 1
    // becomes 3, while a top row of 8 stays.
    m_nTopRow = std::max(m_nTopRow, GetFrozenRows() + 1);
    m_nLeftCol = std::max(m_nLeftCol, GetFrozenCols() + 1);
    // A tab window shows the sheet's title on its tab; a sheet without a title takes the tab's label.
    if (CGXAbstractTabWndInterface* tabs = GXGetLibraryState()->GetTabWndInterface())
        tabs->ExchangeSheetName(this, m_pParam->m_sSheetName, !m_pParam->m_sSheetName.empty());
    // The remembered cell is taken up only if it still lies in the table; after the table shrank
    // below it, no current cell is set here.
    if (m_pParam->m_bRememberCurrentCell && m_pParam->m_nRememberedRow <= GetRowCount() &&
        m_pParam->m_nRememberedCol <= GetColCount()) {
        SetCurrentCellState(true, m_pParam->m_nRememberedRow, m_pParam->m_nRememberedCol);
        OnGridActivated();
    }
    // m_selectionWork is a copy of the last rectangle in the shared selection list, and the flag
    // tells whether there is one. The Update methods for inserted and removed lines take the copy
    // anew, since the list has been shifted by then.
    m_bSelectionWork = false;
    if (!m_pParam->m_selRects.IsEmpty()) {
        m_selectionWork = m_pParam->m_selRects.GetTail();
        m_bSelectionWork = true;
    }
    m_pCurrentCellControl = nullptr;
    UpdateFontMetrics();
    UpdateScrollbars(true, false);
}

// Does nothing without a document or while m_bHintSwitch is off, so the Store methods can call it
// without testing either.
void CGXGridCore::SetModifiedFlag(bool modified)
{
    if (m_bHintSwitch && m_pDocument)
        m_pDocument->SetModifiedFlag(modified);
}

// Hands out a style from the pool that RecycleStyle fills, or a new one when the pool is empty.
// The caller owns the result either way and can delete it or give it back through RecycleStyle.
CGXStyle* CGXGridCore::CreateStyle()
{
    if (m_stylePool.empty())
        return new CGXStyle;
    // release leaves a null pointer in the last slot, so the pop_back that follows removes the
    // slot without destroying the style.
    CGXStyle* style = m_stylePool.back().release();
    m_stylePool.pop_back();
    return style;
}

// Takes ownership of the style; the caller must not touch it afterwards. Null is accepted and
// ignored.
void CGXGridCore::RecycleStyle(CGXStyle* style)
{
    if (!style)
        return;
    // Owned from this point, so the style is not lost if pushing it into the pool throws.
    std::unique_ptr<CGXStyle> owned(style);
    owned->Free();
    // The pool is capped at 500 styles. A style that finds it full is destroyed when owned goes
    // out of scope.
    if (m_stylePool.size() < 500)
        m_stylePool.push_back(std::move(owned));
}

bool CGXGridCore::IsReadOnly() const
{
    return m_pParam && m_pParam->m_bReadOnly;
}

CGXData* CGXGridCore::GetData() const
{
    return m_pParam ? m_pParam->GetData() : nullptr;
}

// The flag and the rectangle are set independently. A null rect leaves the stored rectangle alone,
// so SetGridRect(false, nullptr) goes back to the window's client area and a later
// SetGridRect(true, nullptr) brings the earlier rectangle back.
void CGXGridCore::SetGridRect(bool set, const GXRect* rect)
{
    m_bGridRectSet = set;
    if (rect)
        m_rectGrid = *rect;
}

GXRect CGXGridCore::GetGridRect() const
{
    // The order is a priority: the print rectangle wins while printing, then a rectangle set by
    // SetGridRect, then the client area. A grid with none of these gets an empty rectangle.
    GXRect rect = m_bPrinting      ? m_rectPrint
                  : m_bGridRectSet ? m_rectGrid
                  : m_pGridWnd     ? m_pGridWnd->GetClientRect()
                                   : GXRect{};
    // A turned-over rectangle is an empty one.
    if (rect.right < rect.left || rect.bottom < rect.top)
        rect = GXRect{};
    return rect;
}

void CGXGridCore::Invalidate(const GXRect* rect, bool erase)
{
    if (m_pGridWnd && m_bInitDone)
        m_pGridWnd->Invalidate(rect, erase);
}

void CGXGridCore::UpdateNow()
{
    if (m_pGridWnd && m_bInitDone)
        m_pGridWnd->UpdateWindow();
}

// ---------------------------------------------------------------------------------------------
// Rows and columns

ROWCOL CGXGridCore::GetRowCount() const
{
    // No parameter object or no data store counts as an empty table, so callers can ask at any
    // stage of the grid's life.
    CGXData* data = GetData();
    return data ? data->GetRowCount() : 0;
}

ROWCOL CGXGridCore::GetColCount() const
{
    CGXData* data = GetData();
    return data ? data->GetColCount() : 0;
}

// Turns a new count into an insertion or removal at the end of the table, so heights, selection,
// coverings and undo are handled as for a user command. From 10 rows, a count of 7 becomes
// RemoveRows(8, 10) and a count of 12 becomes InsertRows(11, 2). An unchanged count answers true
// without doing anything.
bool CGXGridCore::SetRowCount(ROWCOL count, int flags)
{
    ROWCOL old = GetRowCount();
    if (count > GX_MAXROWCOL)
        return false;
    if (count < old)
        return RemoveRows(count + 1, old, flags, 0);
    if (count > old)
        return InsertRows(old + 1, count - old, nullptr, nullptr, nullptr, 0, flags, 0);
    return true;
}

bool CGXGridCore::SetColCount(ROWCOL count, int flags)
{
    ROWCOL old = GetColCount();
    if (count > GX_MAXROWCOL)
        return false;
    if (count < old)
        return RemoveCols(count + 1, old, flags, 0);
    if (count > old)
        return InsertCols(old + 1, count - old, nullptr, nullptr, nullptr, 0, flags, 0);
    return true;
}

// Sets the count in the data store alone. Unlike StoreInsertRows it shifts no heights, selections
// or coverings and repaints nothing; UpdateChangedRowCount is the display half.
bool CGXGridCore::StoreRowCount(ROWCOL count)
{
    // A read-only grid refuses only while m_bLockReadOnly is set too. The store is tested for null
    // before it is called in the last term, so the order of the terms matters.
    if ((m_pParam && m_pParam->m_bLockReadOnly && IsReadOnly()) || !GetData() || count > GX_MAXROWCOL ||
        !GetData()->StoreRowCount(count))
        return false;
    SetModifiedFlag(true);
    return true;
}

bool CGXGridCore::StoreColCount(ROWCOL count)
{
    if ((m_pParam && m_pParam->m_bLockReadOnly && IsReadOnly()) || !GetData() || count > GX_MAXROWCOL ||
        !GetData()->StoreColCount(count))
        return false;
    SetModifiedFlag(true);
    return true;
}

void CGXGridCore::HideCellTips()
{
    if (m_pCellTips)
        m_pCellTips->Hide(this);
}

// Follows up a count that has already been stored; oldCount is the number from before. The current
// cell is given up first if its row no longer exists, so that nothing below works with a row past
// the end.
void CGXGridCore::UpdateChangedRowCount(ROWCOL oldCount, int flags, bool createHint)
{
    if (m_bCurrentCell && m_nCurrentRow > GetRowCount())
        ResetCurrentCell(false);
    // The last row that the old and the new table share. What lies below it has appeared or gone:
    // from 10 rows to 7 gives 7, from 20 to 25 gives 20, and the area below that row is repainted.
    const ROWCOL from = std::min(oldCount, GetRowCount());
    if (!(m_pParam && m_pParam->m_bLockUpdate) && (flags & 7)) {
        UpdateScrollbars();
        // A change wholly below the last visible row needs no painting; the scroll bars have been
        // updated already.
        if (m_bInitDone && from <= CalcBottomRowFromRect(GetGridRect())) {
            const GXRect rect = CalcRectBelowRow(from);
            Invalidate(&rect, true);
            if (flags & GX_UPDATENOW)
                UpdateNow();
        }
    }
    // The other views hear of the new count also while updates are locked.
    HideCellTips();
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintRowCount(this, from, flags & 7);
}

void CGXGridCore::UpdateChangedColCount(ROWCOL oldCount, int flags, bool createHint)
{
    if (m_bCurrentCell && m_nCurrentCol > GetColCount())
        ResetCurrentCell(false);
    // The last column both tables share: from 12 columns to 9 the area right of column 9 is
    // repainted.
    const ROWCOL from = std::min(oldCount, GetColCount());
    if (!(m_pParam && m_pParam->m_bLockUpdate) && (flags & 7)) {
        UpdateScrollbars();
        if (m_bInitDone && from <= CalcRightColFromRect(GetGridRect())) {
            const GXRect rect = CalcRectRightOfCol(from);
            Invalidate(&rect, true);
            if (flags & GX_UPDATENOW)
                UpdateNow();
        }
    }
    // The other views hear of the new count also while updates are locked.
    HideCellTips();
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintColCount(this, from, flags & 7);
}

// Inserts count rows before first and fills them from the optional arrays. heights and rowStyles
// hold one entry per new row; cellStyles holds columns entries per row. dataUndoInfo is taken over
// by this call, whether it succeeds or not, so the caller must not free it.
bool CGXGridCore::InsertRows(ROWCOL first, ROWCOL count, const int* heights,
                             const CGXStyle* const* cellStyles, const CGXStyle* const* rowStyles,
                             ROWCOL columns, int flags, int cmdType, void* dataUndoInfo)
{
    CGXLongOperation longOp;
    // An edit pending in the current cell is stored while its row number still holds. If the cell
    // refuses, nothing has been inserted yet.
    if (!TransferCurrentCell(true, GX_UPDATENOW, true)) {
        FreeDataUndoInfo(dataUndoInfo);
        return false;
    }
    CGXLockSelectionFrame frameLock(this);
    bool refresh = false;
    if (!StoreInsertLines(true, first, count, cmdType, dataUndoInfo, refresh))
        return false;
    // Only given heights and styles are stored: the rows themselves cost nothing.
    for (ROWCOL i = 0; (heights || cellStyles || rowStyles) && i < count; ++i) {
        if (heights)
            StoreRowHeight(first + i, heights[i]);
        // The styles lie row by row, starting with column 0, the header. With columns at 4, the
        // style for column 2 of the second new row is entry 1 * 4 + 2 = 6. Null entries leave
        // their cell as it is. The product is formed in size_t so that ROWCOL's range does not
        // limit it.
        if (cellStyles)
            for (ROWCOL k = 0; k < columns; ++k)
                if (const CGXStyle* style = cellStyles[static_cast<std::size_t>(i) * columns + k]) {
                    StoreStyleRowCol(first + i, k, style, 2, m_nStylePasteKind);
                    longOp.NeedMessages();
                }
        if (rowStyles && rowStyles[i]) {
            StoreStyleRowCol(first + i, 0, rowStyles[i], 2, -1);
            longOp.NeedMessages();
        }
    }
    // Rows put back with their cells (an undone removal) have their floating text evaluated again.
    if ((cellStyles || rowStyles) && count > 0)
        DelayFloatCells(CGXRange().SetRows(first, first + count - 1));
    // Comes after the sizes and styles are stored, so the repaint shows the finished rows and not
    // blank ones.
    UpdateInsertRows(first, count, flags, true);
    // The undo of an insertion is a removal of the same block: 3 rows inserted at 5 record a
    // removal of 5 to 7. An empty insertion records nothing, as its last row would lie before its
    // first.
    if (RecordsUndo(cmdType) && count > 0)
        AddCommand(m_pCommandFactory->CreateRemoveRowsCmd(first, first + count - 1, cmdType), cmdType);
    // An undo or redo shows the rows it put back.
    if (cmdType == 2 || cmdType == 3)
        ShowUndoneCell(first, GetLeftCol(), false);
    if (refresh)
        RefreshChangedCells(false, nullptr, false);
    return true;
}

bool CGXGridCore::InsertCols(ROWCOL first, ROWCOL count, const int* widths, const CGXStyle* const* cellStyles,
                             const CGXStyle* const* colStyles, ROWCOL rows, int flags, int cmdType,
                             void* dataUndoInfo)
{
    CGXLongOperation longOp;
    if (!TransferCurrentCell(true, GX_UPDATENOW, true)) {
        FreeDataUndoInfo(dataUndoInfo);
        return false;
    }
    CGXLockSelectionFrame frameLock(this);
    bool refresh = false;
    if (!StoreInsertLines(false, first, count, cmdType, dataUndoInfo, refresh))
        return false;
    for (ROWCOL k = 0; (widths || cellStyles || colStyles) && k < count; ++k) {
        if (widths)
            StoreColWidth(first + k, widths[k]);
        // Here too the styles lie row by row, but with count entries per row, one for each new
        // column. With 3 new columns, the style for row 2 of the second one is entry 2 * 3 + 1 =
        // 7.
        if (cellStyles)
            for (ROWCOL i = 0; i < rows; ++i)
                if (const CGXStyle* style = cellStyles[static_cast<std::size_t>(i) * count + k]) {
                    StoreStyleRowCol(i, first + k, style, 2, m_nStylePasteKind);
                    longOp.NeedMessages();
                }
        if (colStyles && colStyles[k]) {
            StoreStyleRowCol(0, first + k, colStyles[k], 2, -1);
            longOp.NeedMessages();
        }
    }
    // No floating cells are queued here as in InsertRows, because StoreInsertCols has already
    // queued the columns from first to the end.
    UpdateInsertCols(first, count, flags, true);
    if (RecordsUndo(cmdType) && count > 0)
        AddCommand(m_pCommandFactory->CreateRemoveColsCmd(first, first + count - 1, cmdType), cmdType);
    if (cmdType == 2 || cmdType == 3)
        ShowUndoneCell(GetTopRow(), first, false);
    if (refresh)
        RefreshChangedCells(false, nullptr, false);
    return true;
}

// The storing half shared by InsertRows and InsertCols. On refusal or exception it frees
// dataUndoInfo itself, so the callers simply return; on success the information has been handed to
// ApplyDataUndoInfo for the second pass. refresh is filled in for the caller.
bool CGXGridCore::StoreInsertLines(bool rows, ROWCOL first, ROWCOL count, int cmdType, void* dataUndoInfo,
                                   bool& refresh)
{
    // The data store's own undo information (an undone removal's) is handed back before and after
    // the lines are stored; the store says whether its cells need a refresh.
    const bool undo = cmdType != 1;
    refresh = dataUndoInfo && ApplyDataUndoInfo(dataUndoInfo, undo, true);
    // The store gathers undo information of its own only during the call below. The old mode is
    // put back on each way out, including the exception, so that later changes are not recorded by
    // accident.
    const int oldMode = SetDataUndoMode(RecordsUndo(cmdType) ? 1 : 0);
    bool stored = false;
    try {
        stored = rows ? StoreInsertRows(first, count, false) : StoreInsertCols(first, count, false);
    } catch (...) {
        SetDataUndoMode(oldMode);
        FreeDataUndoInfo(dataUndoInfo);
        throw;
    }
    SetDataUndoMode(oldMode);
    if (!stored) {
        FreeDataUndoInfo(dataUndoInfo);
        return false;
    }
    if (dataUndoInfo)
        ApplyDataUndoInfo(dataUndoInfo, undo, false);
    return true;
}

// Makes room in the data store and then shifts what is keyed by row number, without painting.
// InsertRows calls it through StoreInsertLines and follows with UpdateInsertRows.
bool CGXGridCore::StoreInsertRows(ROWCOL first, ROWCOL count, bool force)
{
    if (m_pParam && m_pParam->m_bLockReadOnly && IsReadOnly())
        return false;
    // A count that would take the rows past the largest count is refused, not wrapped.
    ROWCOL rows = GetRowCount();
    // Row 0 is the header, so insertion starts at 1, and first may be one past the end to append:
    // with 10 rows, 11 is accepted and 12 is refused.
    if (count > GX_MAXROWCOL - rows || first < 1 || first > rows + 1)
        return false;
    CGXData* data = GetData();
    // The store is asked in either case; force only means that its refusal, or its absence, does
    // not stop the shifting below.
    if (!(data && data->StoreInsertRows(first, count)) && !force)
        return false;
    SetModifiedFlag(true);
    if (m_pParam) {
        // Heights, selections, coverings, hidden rows and span pools have to move by the same
        // amount in the same call. One left out would describe the wrong rows from first on.
        m_pParam->m_RowHeights.InsertKeys(first, count);
        m_pParam->m_selRects.InsertRows(first, count);
        m_pParam->m_coveredCells.InsertRows(first, count);
        if (m_pHideCellsImp)
            m_pHideCellsImp->StoreInsertRows(this, first, count);
        if (auto* spans = GXGetLibraryState()->m_pSpanCellPoolImp)
            m_pParam->ForEachSpanCellPool([&](CGXSpanCellPool* pool) {
                // Vertical merged blocks from the first row on are built again, not shifted.
                if (pool == m_pParam->m_pMergedPool2.get())
                    spans->DropRowsFrom(pool, first);
                else
                    spans->InsertRows(pool, first, count);
            });
        // Done after m_coveredCells has its new positions. GetRowCount is asked afresh in the next
        // line because the local count dates from before the insertion and would miss the last
        // rows.
        m_pParam->RebuildCoveredCellPool();
        DelayMergeCells(CGXRange().SetRows(first, GetRowCount()));
    }
    return true;
}

// Uses m_pParam without a test; both callers ask from inside their own check that it is set.
bool CGXGridCore::RebuildsRowSpansFrom(const CGXSpanCellPool* pool) const
{
    // Spans along rows whose columns move are built again by their queued evaluation: the merged
    // blocks always, floating text while it is evaluated when drawn.
    return pool == m_pParam->m_pMergedPool1.get() ||
           (GetFloatCellsMode() == 1 &&
            (pool == m_pParam->m_pFloatedScreen.get() || pool == m_pParam->m_pFloatedPrinter.get()));
}

bool CGXGridCore::StoreInsertCols(ROWCOL first, ROWCOL count, bool force)
{
    if (m_pParam && m_pParam->m_bLockReadOnly && IsReadOnly())
        return false;
    ROWCOL cols = GetColCount();
    if (count > GX_MAXROWCOL - cols || first < 1 || first > cols + 1)
        return false;
    CGXData* data = GetData();
    if (!(data && data->StoreInsertCols(first, count)) && !force)
        return false;
    SetModifiedFlag(true);
    if (m_pParam) {
        m_pParam->m_ColWidths.InsertKeys(first, count);
        m_pParam->m_selRects.InsertCols(first, count);
        m_pParam->m_coveredCells.InsertCols(first, count);
        if (m_pHideCellsImp)
            m_pHideCellsImp->StoreInsertCols(this, first, count);
        if (auto* spans = GXGetLibraryState()->m_pSpanCellPoolImp)
            m_pParam->ForEachSpanCellPool([&](CGXSpanCellPool* pool) {
                if (RebuildsRowSpansFrom(pool))
                    spans->DropColsFrom(pool, first);
                else
                    spans->InsertCols(pool, first, count);
            });
        m_pParam->RebuildCoveredCellPool();
        DelayMergeCells(CGXRange().SetCols(first, GetColCount()));
        // The pools that were dropped from first on above rely on this queued evaluation to be
        // filled again. StoreInsertRows only shifts the floating pools and so needs no such call.
        DelayFloatCells(CGXRange().SetCols(first, GetColCount()));
    }
    return true;
}

void CGXGridCore::UpdateInsertRows(ROWCOL first, ROWCOL count, int flags, bool createHint)
{
    ForgetLastVisible();
    // The current cell stays with its content: with the cell in row 5, two rows inserted at 5 move
    // it to 7, while two inserted at 6 leave it alone.
    if (m_bCurrentCell && m_nCurrentRow >= first)
        MoveCurrentCellWithRowCol(m_nCurrentRow + count, m_nCurrentCol);
    if (m_nTopRow == GetFrozenRows())
        m_nTopRow = GetFrozenRows() + 1;
    m_bSelectionWork = false;
    if (m_pParam && !m_pParam->m_selRects.IsEmpty()) {
        m_selectionWork = m_pParam->m_selRects.GetTail();
        m_bSelectionWork = true;
    }
    if (!(m_pParam && m_pParam->m_bLockUpdate)) {
        // LockScrollbars hands back the earlier state, which is put back by hand after the
        // repaint. A lock the caller already held therefore outlasts this call.
        bool locked = LockScrollbars(true);
        if (m_pOptimizedUpdateImp)
            m_pOptimizedUpdateImp->UpdateInsertRows(this, first, count, flags);
        else
            Redraw(flags, false);
        m_bScrollbarsLocked = locked;
        if (flags & (GX_UPDATENOW | GX_SMART))
            UpdateScrollbars();
    }
    HideCellTips();
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintInsertRows(this, first, count, flags & 7);
}

void CGXGridCore::UpdateInsertCols(ROWCOL first, ROWCOL count, int flags, bool createHint)
{
    ForgetLastVisible();
    // A current cell in the first inserted position moves too, since its old content now lies
    // count columns further right.
    if (m_bCurrentCell && m_nCurrentCol >= first)
        MoveCurrentCellWithRowCol(m_nCurrentRow, m_nCurrentCol + count);
    if (m_nLeftCol == GetFrozenCols())
        m_nLeftCol = GetFrozenCols() + 1;
    m_bSelectionWork = false;
    if (m_pParam && !m_pParam->m_selRects.IsEmpty()) {
        m_selectionWork = m_pParam->m_selRects.GetTail();
        m_bSelectionWork = true;
    }
    if (!(m_pParam && m_pParam->m_bLockUpdate)) {
        bool locked = LockScrollbars(true);
        if (m_pOptimizedUpdateImp)
            m_pOptimizedUpdateImp->UpdateInsertCols(this, first, count, flags);
        else
            Redraw(flags, false);
        m_bScrollbarsLocked = locked;
        if (flags & (GX_UPDATENOW | GX_SMART))
            UpdateScrollbars();
    }
    HideCellTips();
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintInsertCols(this, first, count, flags & 7);
}

void CGXGridCore::MoveCurrentCellWithRowCol(ROWCOL row, ROWCOL col)
{
    // The control is looked up before the state changes, while the current cell still names the
    // old position.
    CGXControl* bound = GetCurrentCellControl();
    SetCurrentCellState(true, row, col);
    // The control would otherwise store its edit into the cell that now lies where its cell was.
    if (bound && bound->IsInit())
        bound->Init(row, col);
}

bool CGXGridCore::RemoveRows(ROWCOL first, ROWCOL last, int flags, int cmdType)
{
    return RemoveLines(true, first, last, flags, cmdType);
}

bool CGXGridCore::RemoveCols(ROWCOL first, ROWCOL last, int flags, int cmdType)
{
    return RemoveLines(false, first, last, flags, cmdType);
}

// Removes a block of rows or columns in a fixed order: store the pending edit, collect what undo
// needs, adjust coverings, remove from the store, repaint, record the command. The order matters
// because sizes, styles and coverings can no longer be read once the lines are gone.
bool CGXGridCore::RemoveLines(bool rows, ROWCOL first, ROWCOL last, int flags, int cmdType)
{
    if (!TransferCurrentCell(true, GX_UPDATENOW, true))
        return false;
    // Bounds may come in either order and may reach past the table. With 10 rows, 12 and 8 become
    // 8 to 10. A block of just the header, 0 to 0, becomes 1 to 0 and is refused.
    if (first > last)
        std::swap(first, last);
    first = std::max<ROWCOL>(first, 1);
    last = std::min(last, rows ? GetRowCount() : GetColCount());
    if (first > last)
        return false;
    CGXLockSelectionFrame frameLock(this);
    CGXLongOperation longOp;
    const std::string& status = m_pAppData->m_sLibraryTexts[rows ? 6 : 7]; // "Removing rows (columns) ..."
    longOp.SetStatusText(status);
    // What the undo command needs to put the lines back, collected before anything changes: a
    // refusal here leaves everything as it was.
    const bool record = RecordsUndo(cmdType);
    const ROWCOL other = rows ? GetColCount() : GetRowCount();
    std::vector<int> sizes;
    std::vector<std::unique_ptr<CGXStyle>> cellStyles, lineStyles;
    if (record) {
        if (!(rows ? m_pCommandFactory->GetRemoveRowsUndoInfo(this, first, last - first + 1, other,
                                                              cellStyles, lineStyles)
                   : m_pCommandFactory->GetRemoveColsUndoInfo(this, first, last - first + 1, other,
                                                              cellStyles, lineStyles)))
            return false;
        if (rows)
            CopyRowHeights(first, last, sizes);
        else
            CopyColWidths(first, last, sizes);
    }
    // Coverings starting in the removed lines go and those ending in them are cut, in one
    // transaction with the removal.
    const bool adjusted =
        m_pCoveredCellsImp &&
        (rows ? m_pCoveredCellsImp->AdjustForRemovedRows(this, first, last, flags, cmdType)
              : m_pCoveredCellsImp->AdjustForRemovedCols(this, first, last, flags, cmdType));
    auto refuse = [&] {
        // Once coverings have been changed, a refusal has to take those changes back; without any
        // there is nothing of this call to undo.
        if (adjusted)
            Rollback();
        return false;
    };
    // The status line again: collecting may have shown texts of its own.
    longOp.SetStatusText(status);
    // The sizes the lines had go with the removal when it is recorded for undo, or when the lines
    // after them are to be moved up at once: the window then scrolls what stays instead of
    // repainting it. The window takes them as it showed them, in pixels; the undo command in the
    // units the lines are stored with.
    std::vector<int> shown;
    const bool lockUpdate = m_pParam && m_pParam->m_bLockUpdate;
    if (record || (flags == GX_UPDATENOW && !lockUpdate && last < (rows ? GetRowCount() : GetColCount())))
        for (ROWCOL i = first; i <= last; ++i)
            shown.push_back(rows ? GetRowHeight(i) : GetColWidth(i));
    // The data store records its own undo information while undo is recorded.
    const int oldMode = SetDataUndoMode(record ? 1 : 0);
    bool stored = false;
    try {
        stored = rows ? StoreRemoveRows(first, last, false) : StoreRemoveCols(first, last, false);
    } catch (...) {
        // Besides the recording mode, whatever undo information the store gathered before throwing
        // is freed here, as no command will take it over.
        SetDataUndoMode(oldMode);
        FreeDataUndoInfo(GetDataUndoInfo());
        throw;
    }
    SetDataUndoMode(oldMode);
    if (!stored) {
        FreeDataUndoInfo(GetDataUndoInfo());
        return refuse();
    }
    // A null list tells the update that no sizes were collected. The pointer is good for the
    // duration of the call only, since shown is a local vector.
    if (rows)
        UpdateRemoveRows(first, last, shown.empty() ? nullptr : shown.data(), flags, true);
    else
        UpdateRemoveCols(first, last, shown.empty() ? nullptr : shown.data(), flags, true);
    SetSelection(nullptr);
    // The store's undo information goes with the removed cells' styles; without them it is dropped.
    // Undo information the user chose to go without (too large) is not recorded at all.
    void* dataUndoInfo = GetDataUndoInfo();
    // A store that logs its own changes may have changed other cells: they are refreshed.
    const bool refresh = dataUndoInfo != nullptr;
    if (record && !(((rows ? m_pParam->m_wRemoveRowsFlags : m_pParam->m_wRemoveColsFlags) & 3) &&
                    cellStyles.empty() && lineStyles.empty())) {
        if (cellStyles.empty()) {
            FreeDataUndoInfo(dataUndoInfo);
            dataUndoInfo = nullptr;
        }
        const ROWCOL count = last - first + 1;
        std::unique_ptr<CGXCommand> command =
            rows ? m_pCommandFactory->CreateInsertRowsCmd(first, count, std::move(sizes),
                                                          std::move(cellStyles), std::move(lineStyles),
                                                          other + 1, cmdType, dataUndoInfo)
                 : m_pCommandFactory->CreateInsertColsCmd(first, count, std::move(sizes),
                                                          std::move(cellStyles), std::move(lineStyles),
                                                          other + 1, cmdType, dataUndoInfo);
        // A command that was made takes charge of the undo information. When the factory makes
        // none, it is still this method's to free.
        if (!command)
            FreeDataUndoInfo(dataUndoInfo);
        AddCommand(std::move(command), cmdType);
    } else {
        FreeDataUndoInfo(dataUndoInfo);
    }
    if (cmdType == 2 || cmdType == 3) {
        // first may no longer exist after the removal. Taking rows 8 to 10 out of 10 leaves 7, so
        // row 7 is shown; an emptied table gives row 1.
        if (rows)
            ShowUndoneCell(std::min(first, std::max<ROWCOL>(GetRowCount(), 1)), GetLeftCol(), false);
        else
            ShowUndoneCell(GetTopRow(), std::min(first, std::max<ROWCOL>(GetColCount(), 1)), false);
    }
    // refresh was noted before the undo information was passed on or freed; dataUndoInfo itself
    // may be null by now even though the store had logged changes.
    if (refresh)
        RefreshChangedCells(false, nullptr, false);
    // A new removal closes the transaction (the one it opened for the coverings' changes, or one
    // the caller holds: a caller that nests raises the count around it).
    if (cmdType == 0)
        CommitTrans();
    return true;
}

bool CGXGridCore::StoreRemoveRows(ROWCOL first, ROWCOL last, bool force)
{
    if (m_pParam && m_pParam->m_bLockReadOnly && IsReadOnly())
        return false;
    // The count from before the removal, kept because the selection and covering lists need it
    // after the store has already shrunk.
    const ROWCOL count = GetRowCount();
    // The header (row 0) stays; the block is kept to the rows that exist.
    first = std::max<ROWCOL>(first, 1);
    // A block that reaches past the end is cut to the table, whereas StoreInsertRows refuses a
    // position that does not fit. Only a block with nothing left in it is refused.
    last = std::min(last, count);
    if (first > last)
        return false;
    CGXData* data = GetData();
    if (!(data && data->StoreRemoveRows(first, last)) && !force)
        return false;
    SetModifiedFlag(true);
    if (m_pParam) {
        m_pParam->m_RowHeights.RemoveKeys(first, last);
        m_pParam->m_selRects.RemoveRows(first, last, count);
        m_pParam->m_coveredCells.RemoveRows(first, last, count);
        if (m_pHideCellsImp)
            m_pHideCellsImp->StoreRemoveRows(this, first, last);
        if (auto* spans = GXGetLibraryState()->m_pSpanCellPoolImp)
            m_pParam->ForEachSpanCellPool([&](CGXSpanCellPool* pool) {
                if (pool == m_pParam->m_pMergedPool2.get())
                    spans->DropRowsFrom(pool, first);
                else
                    spans->RemoveRows(pool, first, last);
            });
        m_pParam->RebuildCoveredCellPool();
        // After a removal at the end no rows follow, and the range would be turned over: taking 8
        // to 10 out of 10 leaves 7 rows, and 8 to 7 is nothing to evaluate.
        if (first <= GetRowCount())
            DelayMergeCells(CGXRange().SetRows(first, GetRowCount()));
    }
    return true;
}

bool CGXGridCore::StoreRemoveCols(ROWCOL first, ROWCOL last, bool force)
{
    if (m_pParam && m_pParam->m_bLockReadOnly && IsReadOnly())
        return false;
    const ROWCOL count = GetColCount();
    // The header (col 0) stays; the block is kept to the cols that exist.
    first = std::max<ROWCOL>(first, 1);
    last = std::min(last, count);
    if (first > last)
        return false;
    CGXData* data = GetData();
    if (!(data && data->StoreRemoveCols(first, last)) && !force)
        return false;
    SetModifiedFlag(true);
    if (m_pParam) {
        m_pParam->m_ColWidths.RemoveKeys(first, last);
        m_pParam->m_selRects.RemoveCols(first, last, count);
        m_pParam->m_coveredCells.RemoveCols(first, last, count);
        if (m_pHideCellsImp)
            m_pHideCellsImp->StoreRemoveCols(this, first, last);
        if (auto* spans = GXGetLibraryState()->m_pSpanCellPoolImp)
            m_pParam->ForEachSpanCellPool([&](CGXSpanCellPool* pool) {
                // The dropped pools are filled again by the evaluation queued below, which is why
                // both merged and floating cells are queued from first on; the other pools are
                // shifted in place.
                if (RebuildsRowSpansFrom(pool))
                    spans->DropColsFrom(pool, first);
                else
                    spans->RemoveCols(pool, first, last);
            });
        m_pParam->RebuildCoveredCellPool();
        if (first <= GetColCount()) {
            DelayMergeCells(CGXRange().SetCols(first, GetColCount()));
            DelayFloatCells(CGXRange().SetCols(first, GetColCount()));
        }
    }
    return true;
}

void CGXGridCore::UpdateRemoveRows(ROWCOL first, ROWCOL last, const int* oldSizes, int flags, bool createHint)
{
    ForgetLastVisible();
    // Three cases for a removal of rows 3 to 5: a current cell in row 9 moves to 6, one in row 4
    // is given up since its cell is gone, and one in row 2 is untouched.
    if (m_bCurrentCell && m_nCurrentRow > last)
        MoveCurrentCellWithRowCol(m_nCurrentRow - (last - first + 1), m_nCurrentCol);
    else if (m_bCurrentCell && m_nCurrentRow >= first)
        SetCurrentCellState(false, 0, 0);
    m_bSelectionWork = false;
    if (m_pParam && !m_pParam->m_selRects.IsEmpty()) {
        m_selectionWork = m_pParam->m_selRects.GetTail();
        m_bSelectionWork = true;
    }
    if (!(m_pParam && m_pParam->m_bLockUpdate)) {
        bool locked = LockScrollbars(true);
        if (m_pOptimizedUpdateImp)
            m_pOptimizedUpdateImp->UpdateRemoveRows(this, first, last, oldSizes, flags);
        else
            Redraw(flags, false);
        m_bScrollbarsLocked = locked;
        if (flags)
            UpdateScrollbars(!(flags & GX_UPDATENOW));
    }
    HideCellTips();
    // The old sizes go along because StoreRemoveRows has already taken them out of the height
    // table, so a receiver could not look them up any more. The hint is sent even while updates
    // are locked here.
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintRemoveRows(this, first, last, oldSizes, flags & 7);
}

void CGXGridCore::UpdateRemoveCols(ROWCOL first, ROWCOL last, const int* oldSizes, int flags, bool createHint)
{
    ForgetLastVisible();
    // The same three cases as in UpdateRemoveRows: a cell right of the block moves left by its
    // width, one inside it is given up, one left of it stays.
    if (m_bCurrentCell && m_nCurrentCol > last)
        MoveCurrentCellWithRowCol(m_nCurrentRow, m_nCurrentCol - (last - first + 1));
    else if (m_bCurrentCell && m_nCurrentCol >= first)
        SetCurrentCellState(false, 0, 0);
    m_bSelectionWork = false;
    if (m_pParam && !m_pParam->m_selRects.IsEmpty()) {
        m_selectionWork = m_pParam->m_selRects.GetTail();
        m_bSelectionWork = true;
    }
    if (!(m_pParam && m_pParam->m_bLockUpdate)) {
        bool locked = LockScrollbars(true);
        if (m_pOptimizedUpdateImp)
            m_pOptimizedUpdateImp->UpdateRemoveCols(this, first, last, oldSizes, flags);
        else
            Redraw(flags, false);
        m_bScrollbarsLocked = locked;
        if (flags)
            UpdateScrollbars(!(flags & GX_UPDATENOW));
    }
    HideCellTips();
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintRemoveCols(this, first, last, oldSizes, flags & 7);
}

bool CGXGridCore::SetFrozenRows(ROWCOL frozen, ROWCOL header, int flags, int cmdType)
{
    // Read from the parameter object and not through GetFrozenRows, which answers 0 while frozen
    // rows are hidden or a selection is printed. The undo command has to bring back the stored
    // number.
    ROWCOL oldFrozen = m_pParam ? m_pParam->m_nFrozenRows : 0;
    ROWCOL oldHeader = GetHeaderRows();
    if (!StoreFrozenRows(frozen, header))
        return false;
    UpdateFrozenRows(oldFrozen, oldHeader, flags, true);
    if (RecordsUndo(cmdType))
        AddCommand(m_pCommandFactory->CreateSetFrozenRowsCmd(oldFrozen, oldHeader, cmdType), cmdType);
    return true;
}

bool CGXGridCore::SetFrozenCols(ROWCOL frozen, ROWCOL header, int flags, int cmdType)
{
    ROWCOL oldFrozen = m_pParam ? m_pParam->m_nFrozenCols : 0;
    ROWCOL oldHeader = GetHeaderCols();
    if (!StoreFrozenCols(frozen, header))
        return false;
    UpdateFrozenCols(oldFrozen, oldHeader, flags, true);
    if (RecordsUndo(cmdType))
        AddCommand(m_pCommandFactory->CreateSetFrozenColsCmd(oldFrozen, oldHeader, cmdType), cmdType);
    return true;
}

bool CGXGridCore::StoreFrozenRows(ROWCOL frozen, ROWCOL header)
{
    // The limit of GX_MAXROWCOL - 1 keeps frozen + 1, the first scrollable row, within the largest
    // row number. The numbers are not compared with the present row count or with each other.
    if (!m_pParam || (m_pParam->m_bLockReadOnly && IsReadOnly()) || frozen > GX_MAXROWCOL - 1)
        return false;
    m_pParam->m_nFrozenRows = frozen;
    m_pParam->m_nHeaderRows = header;
    SetModifiedFlag(true);
    return true;
}

bool CGXGridCore::StoreFrozenCols(ROWCOL frozen, ROWCOL header)
{
    if (!m_pParam || (m_pParam->m_bLockReadOnly && IsReadOnly()) || frozen > GX_MAXROWCOL - 1)
        return false;
    m_pParam->m_nFrozenCols = frozen;
    m_pParam->m_nHeaderCols = header;
    SetModifiedFlag(true);
    return true;
}

void CGXGridCore::UpdateFrozenRows(ROWCOL oldFrozen, ROWCOL oldHeader, int flags, bool createHint)
{
    // The top row is only ever pushed down here. With fewer frozen rows it stays where it was, and
    // the freed rows can be scrolled to.
    m_nTopRow = std::max(m_nTopRow, GetFrozenRows() + 1);
    ForgetLastVisible();
    HideCurrentCell();
    // The merged blocks of the lines between the old and the new edge are evaluated again when
    // next drawn.
    const ROWCOL frozen = m_pParam ? m_pParam->m_nFrozenRows : 0;
    // Covers both edges plus the row just below the lower one: going from 2 frozen rows to 5
    // queues rows 2 to 6, and going back from 5 to 2 queues the same.
    DelayMergeCells(CGXRange().SetRows(std::min(oldFrozen, frozen), std::max(oldFrozen, frozen) + 1));
    if (!(m_pParam && m_pParam->m_bLockUpdate))
        Redraw(flags, false);
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintFrozenRows(this, oldFrozen, oldHeader, flags & 7);
}

void CGXGridCore::UpdateFrozenCols(ROWCOL oldFrozen, ROWCOL oldHeader, int flags, bool createHint)
{
    m_nLeftCol = std::max(m_nLeftCol, GetFrozenCols() + 1);
    ForgetLastVisible();
    HideCurrentCell();
    const ROWCOL frozen = m_pParam ? m_pParam->m_nFrozenCols : 0;
    // Floating text is queued along with the merged cells, as it runs across columns and so can
    // cross the moved edge; UpdateFrozenRows has no need of that.
    const CGXRange changed = CGXRange().SetCols(std::min(oldFrozen, frozen), std::max(oldFrozen, frozen) + 1);
    DelayMergeCells(changed);
    DelayFloatCells(changed);
    if (!(m_pParam && m_pParam->m_bLockUpdate))
        Redraw(flags, false);
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintFrozenCols(this, oldFrozen, oldHeader, flags & 7);
}

// Changes state only: nothing is repainted and no hint is sent, so the caller has to redraw. The
// stored frozen counts stay, and showing the lines again brings back the same number.
void CGXGridCore::ShowFrozenRowsCols(bool rows, bool cols)
{
    m_bShowFrozenRows = rows;
    m_bShowFrozenCols = cols;
    // Frozen rows (columns) shown again may not overlap the scrolled part.
    m_nTopRow = std::max(m_nTopRow, GetFrozenRows() + 1);
    m_nLeftCol = std::max(m_nLeftCol, GetFrozenCols() + 1);
    ForgetLastVisible();
}

// The number in effect at the moment, not the stored one. The show switch counts on screen only,
// so rows hidden in the window are still repeated on a full printout.
ROWCOL CGXGridCore::GetFrozenRows() const
{
    // A printed selection repeats no frozen rows.
    if (!m_pParam || (!m_bPrinting && !m_bShowFrozenRows) || (m_bPrinting && m_bPrintSelection))
        return 0;
    return m_pParam->m_nFrozenRows;
}

ROWCOL CGXGridCore::GetFrozenCols() const
{
    if (!m_pParam || (!m_bPrinting && !m_bShowFrozenCols) || (m_bPrinting && m_bPrintSelection))
        return 0;
    return m_pParam->m_nFrozenCols;
}

ROWCOL CGXGridCore::GetHeaderRows() const
{
    return m_pParam ? m_pParam->m_nHeaderRows : 0;
}

ROWCOL CGXGridCore::GetHeaderCols() const
{
    return m_pParam ? m_pParam->m_nHeaderCols : 0;
}

// Moves the first scrollable row by one of three ways: a silent change while updates are locked,
// real scrolling through ScrollGrid when the flags ask for it, or a stored position with an
// optional full repaint. While printing it sets the print position instead and sends no hint.
bool CGXGridCore::SetTopRow(ROWCOL row, int flags, bool createHint)
{
    // Kept within the table first, with 1 as the least, so an empty table gives row 1.
    row = std::min(row, GetRowCount());
    if (row == 0)
        row = 1;
    ForgetLastVisible();
    if (m_bPrinting) {
        m_nPrintTopRow = row;
        return true;
    }
    // The first scrollable row is never one of the frozen rows, batched changes or not.
    row = std::max(row, GetFrozenRows() + 1);
    bool result = true;
    if (m_pParam && m_pParam->m_bLockUpdate) {
        // OnTopRowChange can refuse the move, and it is asked before the member changes so that a
        // refusal leaves the old position intact.
        if (!OnTopRowChange(row))
            return false;
        m_nTopRow = row;
        OnTopRowChanged();
    } else if ((flags & (GX_UPDATENOW | GX_SMART)) && m_bInitDone) {
        // ScrollGrid takes a distance and a direction: from top row 10, a target of 14 scrolls
        // down by 4 and a target of 7 up by 3. If the row is already on top nothing moves and the
        // result stays true.
        if (row > m_nTopRow)
            result = ScrollGrid(GX_DOWN, row - m_nTopRow);
        else if (row < m_nTopRow)
            result = ScrollGrid(GX_UP, m_nTopRow - row);
    } else {
        if (!OnTopRowChange(row))
            return false;
        m_nTopRow = row;
        if (flags & GX_INVALIDATE) {
            UpdateScrollbars();
            Redraw(GX_INVALIDATE, false);
        }
        OnTopRowChanged();
    }
    // The hint's answer, when it is sent, is the answer.
    return SendScrollHint(true, createHint, row, flags).value_or(result);
}

bool CGXGridCore::SetLeftCol(ROWCOL col, int flags, bool createHint)
{
    col = std::min(col, GetColCount());
    if (col == 0)
        col = 1;
    ForgetLastVisible();
    if (m_bPrinting) {
        m_nPrintLeftCol = col;
        return true;
    }
    // Applied after the limit to the column count, so it wins: with all 10 columns frozen the left
    // column becomes 11, one past the table.
    col = std::max(col, GetFrozenCols() + 1);
    bool result = true;
    if (m_pParam && m_pParam->m_bLockUpdate) {
        if (!OnLeftColChange(col))
            return false;
        m_nLeftCol = col;
        OnLeftColChanged();
    } else if ((flags & (GX_UPDATENOW | GX_SMART)) && m_bInitDone) {
        if (col > m_nLeftCol)
            result = ScrollGrid(GX_RIGHT, col - m_nLeftCol);
        else if (col < m_nLeftCol)
            result = ScrollGrid(GX_LEFT, m_nLeftCol - col);
    } else {
        if (!OnLeftColChange(col))
            return false;
        m_nLeftCol = col;
        if (flags & GX_INVALIDATE) {
            UpdateScrollbars();
            Redraw(GX_INVALIDATE, false);
        }
        OnLeftColChanged();
    }
    // The hint's answer, when it is sent, is the answer.
    return SendScrollHint(false, createHint, col, flags).value_or(result);
}

// The row is set first and its answer is not passed on; the result tells about the column alone.
bool CGXGridCore::SetTopLeftRowCol(ROWCOL row, ROWCOL col, int flags)
{
    SetTopRow(row, flags, true);
    return SetLeftCol(col, flags, true);
}

// Turns a row number into its position in the window. With 2 frozen rows and top row 10, row 2
// stays 2, row 10 becomes 3 and row 12 becomes 5. A row scrolled away between them, such as 5,
// answers 0, the same value as the header row.
ROWCOL CGXGridCore::GetClientRow(ROWCOL row) const
{
    ROWCOL frozen = GetFrozenRows();
    if (row == GX_INVALID || row <= frozen)
        return row;
    ROWCOL top = GetTopRow();
    if (row < top)
        return 0;
    // Relies on the top row lying below the frozen rows, as SetTopRow keeps it, so that the
    // bracket does not fall below zero.
    return row - (top - frozen - 1);
}

ROWCOL CGXGridCore::GetClientCol(ROWCOL col) const
{
    ROWCOL frozen = GetFrozenCols();
    if (col == GX_INVALID || col <= frozen)
        return col;
    ROWCOL left = GetLeftCol();
    if (col < left)
        return 0;
    return col - (left - frozen - 1);
}

// The way back from GetClientRow: with 2 frozen rows and top row 10, position 3 gives row 10. The
// result is not checked against the row count, so a position below the last row gives a number
// past the table.
ROWCOL CGXGridCore::GetRow(ROWCOL index) const
{
    ROWCOL frozen = GetFrozenRows();
    if (index == GX_INVALID || index <= frozen)
        return index;
    return index + (GetTopRow() - frozen - 1);
}

ROWCOL CGXGridCore::GetCol(ROWCOL index) const
{
    ROWCOL frozen = GetFrozenCols();
    if (index == GX_INVALID || index <= frozen)
        return index;
    return index + (GetLeftCol() - frozen - 1);
}

// ---------------------------------------------------------------------------------------------
// Redrawing

std::optional<bool> CGXGridCore::SendScrollHint(bool vertical, bool createHint, ROWCOL index, int flags)
{
    // An empty result means that no hint was sent, which differs from a hint that was answered
    // with false. SetTopRow and SetLeftCol fall back on their own result in the first case only.
    if (!SendsHint(createHint))
        return std::nullopt;
    // Only the redraw flags go on to the other views.
    return vertical ? m_pUpdateHintImp->HintTopRow(this, index, flags & 7)
                    : m_pUpdateHintImp->HintLeftCol(this, index, flags & 7);
}

// An empty table answers false and neither redraws nor sends a hint. force has no effect on this
// grid's own redraw; it is passed on with the hint.
bool CGXGridCore::Recalc(bool force, bool redraw, bool createHint)
{
    if (GetRowCount() == 0 || GetColCount() == 0)
        return false;
    if (redraw)
        Redraw(GX_UPDATENOW, false);
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintRecalc(this, force);
    return true;
}

void CGXGridCore::Redraw(int flags, bool createHint)
{
    ForgetLastVisible();
    // With no redraw flag or with updates locked, the call ends after the last visible lines are
    // forgotten. The hint is left out too, unlike in the Update methods.
    if (!(flags & 7) || (m_pParam && m_pParam->m_bLockUpdate))
        return;
    // A table that shrank leaves no scrolled-away rows (columns) above the first one shown (the
    // first scrollable line stays below the frozen ones).
    if (m_nTopRow > std::max({GetRowCount(), GetFrozenRows() + 1, ROWCOL{1}}))
        SetTopRow(GetRowCount(), 0, false);
    // Flags of 0 lead SetLeftCol, like SetTopRow above, into the branch that only stores the
    // position; with GX_INVALIDATE it would call Redraw back. With 3 frozen columns and left
    // column 15, a table cut to 8 columns gives 8, and one cut to 2 gives 4.
    if (m_nLeftCol > std::max({GetColCount(), GetFrozenCols() + 1, ROWCOL{1}}))
        SetLeftCol(GetColCount(), 0, false);
    FreeObjectCache();
    CGXRange shown;
    // Evaluated before the window is invalidated, so the paint finds current floating and merged
    // cells. The widened range is not used, as the whole window is repainted anyway.
    EvalVisibleFloatMergeCells(CGXRange().SetTable(), shown);
    Invalidate(nullptr, true);
    UpdateScrollbars();
    if (flags & GX_UPDATENOW)
        UpdateNow();
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintRedraw(this, flags);
}

// Repaints a block of cells given by two opposite corners in either order. Before the grid is
// initialised, while updates are locked or with a hidden window it returns at once, and then the
// other views get no hint from this call either.
void CGXGridCore::RedrawRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int flags,
                               bool createHint)
{
    if (!(flags & 7) || !m_bInitDone || (m_pParam && m_pParam->m_bLockUpdate) ||
        (m_pGridWnd && !m_pGridWnd->IsWindowVisible()))
        return;
    CGXRange range(std::min(top, bottom), std::min(left, right), std::max(top, bottom),
                   std::max(left, right));
    // Floating and merged cells of the range are brought up to date first, so that what they
    // changed is drawn with it.
    if (GetFloatCellsMode() != 0 || (GetMergeCellsMode() & 3) != 0) {
        CGXRange widened;
        // If the evaluation changed cells outside the block, the larger range replaces it for both
        // the repaint and the hint.
        if (EvalVisibleFloatMergeCells(range, widened))
            range = widened;
    }
    // An empty rectangle skips only this window's repaint. The hint is still sent, because another
    // view may show the block where this one does not.
    const GXRect rect = CalcRectFromRange(range);
    if (!rect.IsEmpty()) {
        Invalidate(&rect, true);
        if (flags & GX_UPDATENOW)
            UpdateNow();
    }
    if (SendsHint(createHint))
        m_pUpdateHintImp->HintRedrawRowCol(this, range, flags);
}
