// Cell controls by id, the composition of a cell's full style from its own style, its row, its
// column, the table, the base styles and the header styles, and the storing of values.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "grid/features/gx_long_operation.h"
#include "platform/exceptions.h"
#include "platform/prompts.h"
#include "platform/string_table.h"

namespace {
// 1 "A" ... 26 "Z", 27 "AA": bijective base 26, at most 9 letters.
std::string ColumnLetters(ROWCOL col)
{
    std::string text;
    std::uint64_t n = col;
    while (n > 0 && text.size() < 9) {
        --n;
        text.insert(text.begin(), static_cast<char>('A' + n % 26));
        n /= 26;
    }
    return text;
}

// The table's own text, which lives as long as the program (nothing is copied per store).
const std::string& ResourceText(unsigned id)
{
    static const std::string none;
    const std::string* text = platform::FindResourceString(id);
    return text ? *text : none;
}

// A style taken from the grid's free list (or none), given back to it when the holder goes.
struct RecycledStyle {
    explicit RecycledStyle(CGXGridCore& owner, CGXStyle* taken = nullptr) : grid(owner), style(taken) {}
    CGXGridCore& grid;
    CGXStyle* style;
    RecycledStyle(const RecycledStyle&) = delete;
    RecycledStyle& operator=(const RecycledStyle&) = delete;
    ~RecycledStyle() { grid.RecycleStyle(style); }
};

// Asks whether an operation too large for the undo buffer goes on without undo information.
bool AskContinueWithoutUndo()
{
    return platform::CurrentPrompts().MessageBox(ResourceText(20082), "Phonara", platform::MB_OKCANCEL) ==
           platform::IDOK;
}

// Records the undo command of a style change: the former styles with the data store's undo
// information that goes with them.
void RecordStyleRangeCmd(CGXGridCore& grid, const CGXRange& range, int kind,
                         std::vector<std::unique_ptr<CGXStyle>> former, int cmdType)
{
    void* info = grid.GetDataUndoInfo();
    std::unique_ptr<CGXCommand> command =
        grid.m_pCommandFactory->CreateSetStyleRangeCmd(range, kind, std::move(former), info, cmdType);
    if (!command) {
        grid.FreeDataUndoInfo(info);
        return;
    }
    grid.AddCommand(std::move(command), cmdType);
}

// The same for one cell: its former style alone (none when it had no style of its own), which the
// command factory keeps as it sees fit (a range command of its own where the data store's undo
// information comes with it: the factory takes that information once, as every command does).
void RecordCellStyleCmd(CGXGridCore& grid, ROWCOL row, ROWCOL col, int kind, std::unique_ptr<CGXStyle> former,
                        int cmdType)
{
    grid.m_pCommandFactory->AddCellStyleCmd(&grid, row, col, kind, std::move(former), cmdType);
}
} // namespace

void CGXGridCore::RegisterControl(unsigned id, CGXControl* control, bool makeDefault)
{
    RegisterControl(id, control, makeDefault, false);
}

void CGXGridCore::RegisterControl(unsigned id, CGXControl* control, bool makeDefault, bool addName)
{
    id &= 0xFFFF;
    auto it = m_controls.find(id);
    if (it != m_controls.end()) {
        if (m_pLastControl == it->second.get()) {
            m_pLastControl = nullptr;
            m_nLastControlId = 0xFFFFFFFFu;
        }
        if (m_pDefaultControl == it->second.get())
            m_pDefaultControl = nullptr;
        if (m_pCurrentCellControl == it->second.get())
            m_pCurrentCellControl = nullptr;
    }
    m_controls[id].reset(control);
    if (addName && m_pParam && m_pParam->GetStylesMap())
        m_pParam->GetStylesMap()->AddControlName(id);
    if (control && (makeDefault || !m_pDefaultControl))
        m_pDefaultControl = control;
}

CGXControl* CGXGridCore::GetRegisteredControl(unsigned id)
{
    id &= 0xFFFF;
    if (id == 0)
        return m_pDefaultControl;
    if (id == m_nLastControlId && m_pLastControl)
        return m_pLastControl;
    auto it = m_controls.find(id);
    if (it == m_controls.end()) {
        CGXControl* made = GXGetControlFactory() ? GXGetControlFactory()->CreateControl(id, this) : nullptr;
        if (!made)
            return m_pDefaultControl;
        RegisterControl(id, made, false);
        it = m_controls.find(id);
    }
    if (!it->second)
        return m_pDefaultControl;
    m_nLastControlId = id;
    m_pLastControl = it->second.get();
    return m_pLastControl;
}

CGXControl* CGXGridCore::GetControl(ROWCOL row, ROWCOL col)
{
    if (IsCurrentCell(row, col) && m_pCurrentCellControl)
        return m_pCurrentCellControl;
    return GetRegisteredControl(LookupStyleRowCol(row, col).GetControl());
}

CGXControl* CGXGridCore::GetCurrentCellControl()
{
    if (!m_bCurrentCell)
        return nullptr;
    if (!m_pCurrentCellControl)
        m_pCurrentCellControl = GetControl(m_nCurrentRow, m_nCurrentCol);
    return m_pCurrentCellControl;
}

bool CGXGridCore::IsActiveCurrentCell()
{
    CGXControl* control = m_bPrinting ? nullptr : GetCurrentCellControl();
    return control && control->IsActive();
}

namespace {
const CGXStyle& BaseStyleOf(CGXGridParam* param, std::uint16_t CGXStylesMap::*member)
{
    CGXStylesMap* map = param ? param->GetStylesMap() : nullptr;
    const CGXStyle* style = nullptr;
    if (!map || !map->LookupStyle(map->*member, style) || !style)
        throw platform::NotSupportedException();
    return *style;
}
} // namespace

const CGXStyle& CGXGridCore::GetStandardStyle()
{
    return BaseStyleOf(m_pParam, &CGXStylesMap::m_wStyleStandard);
}

const CGXStyle& CGXGridCore::GetRowHeaderStyle()
{
    return BaseStyleOf(m_pParam, &CGXStylesMap::m_wStyleRowHeader);
}

const CGXStyle& CGXGridCore::GetColHeaderStyle()
{
    return BaseStyleOf(m_pParam, &CGXStylesMap::m_wStyleColHeader);
}

const CGXStyle& CGXGridCore::GetBaseStyle(unsigned id)
{
    CGXStylesMap* map = m_pParam ? m_pParam->GetStylesMap() : nullptr;
    const CGXStyle* style = nullptr;
    if (!map || !map->LookupStyle(id, style) || !style)
        throw platform::NotSupportedException();
    return *style;
}

bool CGXGridCore::GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind)
{
    CGXData* data = GetData();
    return data && data->GetStyleRowCol(row, col, style, modifyType, kind);
}

bool CGXGridCore::ReadsStoredCellStyles() const
{
    const CGXData* data = GetData();
    return data && typeid(*data) == typeid(CGXData) && typeid(*this) == *m_plainStyleReader;
}

bool CGXGridCore::StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind)
{
    bool stored = false;
    if (!(m_pParam && m_pParam->m_bLockReadOnly && IsReadOnly())) {
        CGXData* data = GetData();
        stored = data && data->StoreStyleRowCol(row, col, style, modifyType, kind);
        if (data)
            OnComputedRangeStored(CGXRange(row, col, row, col)); // not while the hook is locked
    }
    if (IsCurrentCell(row, col))
        FreeCurrentCellStyle();
    InvalidateStyleCache(row, col, kind);
    return stored;
}

void CGXGridCore::InvalidateStyleCache(ROWCOL row, ROWCOL col, int kind)
{
    if (kind < 0) {
        // A row, column or table style reaches many cells: every composed style may change.
        if (m_bCurrentCell && (row == 0 || row == m_nCurrentRow) && (col == 0 || col == m_nCurrentCol))
            FreeCurrentCellStyle();
        FreeObjectCache();
        return;
    }
    if (m_nDrawingNesting > 0)
        return; // the drawing holds the cached styles until it ends
    auto it = m_styleCache.find((static_cast<std::uint64_t>(row) << 32) | col);
    if (it != m_styleCache.end()) {
        RecycleStyle(it->second);
        m_styleCache.erase(it);
    }
}

void CGXGridCore::ComposeStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle* style, bool applyStandard)
{
    const ROWCOL headerRows = GetHeaderRows(), headerCols = GetHeaderCols();
    GetStyleRowCol(row, col, *style, gxCopy, 0);
    if (m_bValueOnly && style->Includes(GX_VALUE))
        return;
    // Row 0 and column 0 have no row or column style of their own: (0, 0) is the table style,
    // which only data cells take.
    if (col > headerCols && row != 0)
        GetStyleRowCol(row, 0, *style, gxApplyNew, -1);
    ApplyOuterStyles(row, col, style, applyStandard, headerRows, headerCols);
    // Cells waiting for the paste of a direct cut, and the highlighted ranges of a cut marking, show greyed.
    if (m_pParam && ((m_pParam->m_bHighlight[1] && m_pParam->m_bHighlight[3] &&
                      m_pParam->m_highlightRanges.IsCellInList(row, col)) ||
                     (m_pParam->m_bDirectCut && m_pParam->m_bCutPending &&
                      m_pParam->m_copiedRanges.IsCellInList(row, col))))
        style->SetInterior(CGXBrush().SetPattern(17).SetColor(0xC0C0C0));
    if (IsCurrentCell(row, col) && style->Includes(GX_CONTROL)) {
        CGXControl* control = GetRegisteredControl(style->GetControl());
        if (control && control->IsActive())
            return;
    }
    if (style->Includes(GX_VALUE) && style->GetIncludeUserAttribute(52797) &&
        !(std::atof(style->GetValue().c_str()) >= 0))
        style->SetTextColor(style->GetUserAttribute(52797).GetDWordValue());
}

void CGXGridCore::ApplyOuterStyles(ROWCOL row, ROWCOL col, CGXStyle* style, bool applyStandard,
                                   ROWCOL headerRows, ROWCOL headerCols)
{
    if (row > headerRows) {
        if (col != 0)
            GetStyleRowCol(0, col, *style, gxApplyNew, -1);
        if (col > headerCols)
            GetStyleRowCol(0, 0, *style, gxApplyNew, -1);
    }
    CGXStylesMap* map = m_pParam ? m_pParam->GetStylesMap() : nullptr;
    if (map)
        style->LoadBaseStyle(*map);
    if (map) {
        if (row <= headerRows)
            style->ChangeStyle(GetColHeaderStyle(), gxApplyNew);
        if (col <= headerCols)
            style->ChangeStyle(GetRowHeaderStyle(), gxApplyNew);
    }
    if (!style->Includes(GX_VALUE) && m_pParam) {
        if (row == 0 && col != 0 && m_pParam->m_bNumberedColHeaders)
            style->SetValue(ColumnLetters(col));
        else if (col == 0 && row != 0 && m_pParam->m_bNumberedRowHeaders)
            style->SetValueNumber(row);
    }
    if (applyStandard && map)
        style->ChangeStyle(GetStandardStyle(), gxApplyNew);
}

bool CGXGridCore::ComposeColumnStyle(ROWCOL col, CGXStyle* style)
{
    style->Free();
    const ROWCOL headerRows = GetHeaderRows(), headerCols = GetHeaderCols();
    if (m_bValueOnly || col <= headerCols || headerRows == std::numeric_limits<ROWCOL>::max())
        return false;
    ApplyOuterStyles(headerRows + 1, col, style, true, headerRows, headerCols);
    // The last step of a composition depends on the cell's value.
    return !style->GetIncludeUserAttribute(52797);
}

bool CGXGridCore::TakesColumnStyle(ROWCOL row, ROWCOL col) const
{
    if (row <= GetHeaderRows() || (col != GX_INVALID && col <= GetHeaderCols()) || IsCurrentCell(row, col))
        return false;
    if (!(m_pParam && m_pParam->m_bHighlight[1] && m_pParam->m_bHighlight[3]))
        return true;
    return col != GX_INVALID && !m_pParam->m_highlightRanges.IsCellInList(row, col);
}

void CGXGridCore::FreeCurrentCellStyle()
{
    m_pCurrentCellStyle.reset();
    m_pCurrentCellControl = nullptr;
}

const CGXStyle& CGXGridCore::LookupStyleRowCol(ROWCOL row, ROWCOL col)
{
    const bool current = IsCurrentCell(row, col);
    if (current && m_bCacheCurrentCellStyle && m_pCurrentCellStyle && m_pCurrentCellStyle->GetIncludeFlags())
        return *m_pCurrentCellStyle;
    const std::uint64_t key = (static_cast<std::uint64_t>(row) << 32) | col;
    if (!(current && !m_bKeepCurrentCellStyle)) {
        auto it = m_styleCache.find(key);
        if (it != m_styleCache.end())
            return *it->second;
    }
    CGXStyle* style = CreateStyle();
    try {
        ComposeStyleRowCol(row, col, style, true);
    } catch (...) {
        RecycleStyle(style);
        throw;
    }
    if (IsReadOnly())
        style->SetReadOnly(true);
    if (current) {
        m_pCurrentCellStyle.reset(style);
        return *style;
    }
    auto [it, inserted] = m_styleCache.emplace(key, style);
    if (!inserted) {
        RecycleStyle(it->second);
        it->second = style;
    }
    return *style;
}

void CGXGridCore::FreeObjectCache()
{
    if (m_nDrawingNesting > 0)
        return;
    // The grid's device context and the fonts, brushes and pens built for drawing.
    FreeDrawingObjects();
    const bool keeping = m_nKeepRow1 || m_nKeepRow2 || m_nKeepCol1 || m_nKeepCol2;
    if (keeping) {
        // The styles of the kept rows and columns and of the current cell stay.
        for (auto it = m_styleCache.begin(); it != m_styleCache.end();) {
            const auto row = static_cast<ROWCOL>(it->first >> 32), col = static_cast<ROWCOL>(it->first);
            if ((row >= m_nKeepRow1 && row <= m_nKeepRow2) || (col >= m_nKeepCol1 && col <= m_nKeepCol2) ||
                IsCurrentCell(row, col)) {
                ++it;
                continue;
            }
            RecycleStyle(it->second);
            it = m_styleCache.erase(it);
        }
        return;
    }
    // An empty cache is left alone: clearing a table costs its buckets, and every store frees it.
    if (!m_styleCache.empty()) {
        for (auto& [key, style] : m_styleCache)
            RecycleStyle(style);
        m_styleCache.clear();
    }
    // The current cell is composed afresh, and its control taken again from that style.
    if (!m_bKeepCurrentCellStyle)
        FreeCurrentCellStyle();
}

bool CGXGridCore::SetStyleRange(const CGXRange& range, const CGXStyle& style, int modifyType, int kind,
                                int flags)
{
    return SetStyleRange(range, &style, modifyType, kind, nullptr, flags, 0);
}

bool CGXGridCore::SetStyleRange(const CGXRange& range, const CGXStyle* style, int modifyType, int kind,
                                const std::vector<std::unique_ptr<CGXStyle>>* restore, int flags, int cmdType,
                                void* dataUndoInfo)
{
    // Without a style only the removal of the stored styles (modify type 4) has something to do.
    if (range.top > range.bottom || range.left > range.right ||
        (!style && !restore && modifyType != gxRemove))
        return false;
    if ((range.IsRows() || range.IsCols() || range.IsTable()) && kind == 0)
        kind = -1;
    const int undoKind = kind != 0 ? kind : m_pAppData->m_nDefaultValueKind;

    CGXLongOperation op;
    static const std::string& generating = ResourceText(20141);
    op.SetStatusText(generating, false);
    // The status is not shown while the mouse is tracked (a drag stores as it goes).
    CGXLongOperation* progress = (m_nHitState & 0xFF) == 0 ? &op : nullptr;
    op.SetCanRollback(cmdType == 0);

    // The styles the range's cells (rows, columns) hold now, row by row, for the undo command.
    const bool undoApplies = RecordsUndo(cmdType);
    std::vector<std::unique_ptr<CGXStyle>> former;
    // One cell's former style is kept on its own (none when the cell has no style of its own).
    const bool oneCell =
        kind >= 0 && range.IsCells() && range.top == range.bottom && range.left == range.right;
    std::unique_ptr<CGXStyle> formerCell;
    bool record = false;
    if (undoApplies && oneCell) {
        // Where the grid reads its cells as stored, the store says at once whether the cell has a
        // style of its own: one that has none leaves nothing to copy.
        const CGXData* data = undoKind != -1 && ReadsStoredCellStyles() ? GetData() : nullptr;
        if (!data || data->StoredCellStyle(range.top, range.left)) {
            RecycledStyle read{*this, CreateStyle()};
            if (GetStyleRowCol(range.top, range.left, *read.style, gxCopy, undoKind))
                formerCell.reset(std::exchange(read.style, nullptr));
        }
        record = true;
    } else if (undoApplies) {
        const std::uint64_t rows = std::uint64_t{range.bottom} - range.top + 1,
                            cols = std::uint64_t{range.right} - range.left + 1;
        bool tooLarge = rows >= 0x8000 || cols >= 0x8000 || rows * cols >= 0x7FFFFFFF;
        if (!tooLarge) {
            try {
                former = CreateStyleArray(range, undoKind, progress);
                record = true;
            } catch (const platform::MemoryException&) {
                former.clear();
                tooLarge = true;
            } catch (const platform::UserException&) {
                return false;
            }
        }
        if (tooLarge && !AskContinueWithoutUndo())
            return false;
    }

    static const std::string &storing = ResourceText(20142), &restoring = ResourceText(20143);
    op.SetStatusText(cmdType == 0 ? storing : restoring, false);
    op.SetCanRollback(cmdType == 0 && record);

    FreeObjectCache();
    const bool oldLock = m_bLockDataHook;
    if (!oldLock)
        OnComputedRangeStored(range);
    m_bLockDataHook = true;
    const int oldUndoMode = SetDataUndoMode(undoApplies ? 1 : 0);
    auto restoreState = [&] {
        m_bLockDataHook = oldLock;
        SetDataUndoMode(oldUndoMode);
    };
    if (restore && dataUndoInfo && ApplyDataUndoInfo(dataUndoInfo, cmdType != 1, true))
        RefreshChangedCells(true, nullptr, true);

    bool stored = false, cancelled = false;
    CGXRange done = range;
    std::size_t index = 0;
    const std::uint64_t total =
        (std::uint64_t{range.bottom} - range.top + 1) * (std::uint64_t{range.right} - range.left + 1);
    std::uint64_t visited = 0;
    try {
        bool end = false;
        for (ROWCOL r = range.top; !end; ++r) {
            for (ROWCOL c = range.left;; ++c) {
                const CGXStyle* store = style;
                int mode = modifyType;
                if (restore) {
                    if (index >= restore->size()) {
                        end = true;
                        break;
                    }
                    store = (*restore)[index++].get();
                    if (!store)
                        mode = gxRemove; // the cell had no style of its own
                }
                if (kind < 0) {
                    stored |= StoreStyleRowCol(r, c, store, mode, kind);
                } else {
                    RecycledStyle composed{*this};
                    const CGXStyle* use = restore ? nullptr : m_pPendingStyle;
                    if (!use) {
                        composed.style = CreateStyle();
                        ComposeStyleRowCol(r, c, composed.style, true);
                        use = composed.style;
                    }
                    CGXControl* control = GetRegisteredControl(
                        store && store->Includes(GX_CONTROL) ? store->GetControl() : use->GetControl());
                    if (control)
                        stored |= control->StoreStyle(r, c, store, mode, kind, use);
                    else
                        stored |= StoreStyleRowCol(r, c, store, mode, kind);
                    if (IsCurrentCell(r, c))
                        FreeCurrentCellStyle();
                }
                ++visited;
                if (progress && progress->StatusDue()) {
                    progress->SetPercentDone(
                        static_cast<int>(std::min<std::uint64_t>(visited * 100 / total, 100)));
                    bool cancel = false;
                    if (progress->DoMessages(cancel) && cancel) {
                        // The cells done: the rows up to this one (the rest of this row is as it was).
                        done.bottom = r;
                        cancelled = end = true;
                        break;
                    }
                }
                if (c == range.right)
                    break;
            }
            if (r == range.bottom)
                break;
        }
    } catch (...) {
        restoreState();
        throw;
    }
    restoreState();

    if (cancelled) {
        if (oneCell && record)
            former.push_back(std::move(formerCell));
        if (record && op.GetRollbackConfirmedState()) {
            void* info = GetDataUndoInfo();
            if (info && ApplyDataUndoInfo(info, false, true))
                RefreshChangedCells(true, nullptr, true);
            FreeDataUndoInfo(info);
            SetStyleRange(done, nullptr, gxCopy, undoKind, &former, flags, 1);
            former.clear();
        } else {
            UpdateStyleRange(done, style, modifyType, kind, flags, true);
            if (record)
                RecordStyleRangeCmd(*this, range, undoKind, std::move(former), cmdType);
            else if (undoApplies)
                FreeDataUndoInfo(GetDataUndoInfo()); // recorded, but no command takes it
        }
        return false;
    }

    if (stored) {
        // Floating and merged cells of the range wait for evaluation (delayed modes); merged cells
        // in immediate mode are evaluated at once and what changed is shown with the range.
        DelayFloatCells(range);
        DelayMergeCells(range);
        CGXRange shown = range, changed;
        if ((GetMergeCellsMode() & 3) == 2 && EvalMergeCells(range, false, &changed) && changed.IsValid() &&
            range.IsCells())
            shown.UnionRange(range, changed);
        changed = CGXRange();
        if (GetFloatCellsMode() == 2 && range.IsCells() && EvalFloatCells(range, false, &changed) &&
            changed.IsValid())
            shown.UnionRange(shown, changed);
        UpdateStyleRange(shown, style, modifyType, kind, flags, true);
        SetModifiedFlag(true);
        if (record && oneCell)
            RecordCellStyleCmd(*this, range.top, range.left, undoKind, std::move(formerCell), cmdType);
        else if (record)
            RecordStyleRangeCmd(*this, range, undoKind, std::move(former), cmdType);
        else if (undoApplies)
            FreeDataUndoInfo(GetDataUndoInfo()); // recorded, but no command takes it
        // An undo or redo makes the first cell it changed current.
        if (cmdType == 2 || cmdType == 3)
            ShowUndoneCell(range.IsCols() || range.IsTable() ? GetTopRow() : range.top,
                           range.IsRows() || range.IsTable() ? GetLeftCol() : range.left, true);
    } else {
        FreeDataUndoInfo(GetDataUndoInfo());
    }
    return stored;
}

void CGXGridCore::UpdateStyleRange(const CGXRange& range, const CGXStyle* style, int modifyType, int kind,
                                   int flags, bool sendHint)
{
    // The floating and merged cells are evaluated first; the other views are told of the range
    // widened by them after this view has redrawn it, so that they redraw what changed as well
    // (their own evaluation finds nothing left to do there).
    const bool shown =
        !(m_pParam && m_pParam->m_bLockUpdate) && !(m_pGridWnd && !m_pGridWnd->IsWindowVisible());
    CGXRange widened = range;
    if (shown) {
        EvalVisibleFloatMergeCells(range, widened);
        RedrawRange(widened, flags);
    }
    if (SendsHint(sendHint))
        m_pUpdateHintImp->HintStyleRange(this, widened, style, modifyType, kind, flags);
}

bool CGXGridCore::EvalVisibleFloatMergeCells(const CGXRange& range, CGXRange& widened)
{
    widened = range;
    const bool floats = m_pFloatCellsImp && GetFloatCellsMode() != 0;
    const bool merges = m_pMergeCellsImp && (GetMergeCellsMode() & 3) != 0;
    if (!m_pDrawSpannedCellsImp || (!floats && !merges))
        return false;
    CGXRange r = range;
    if (r.IsRows() || r.IsTable()) {
        r.left = 0;
        r.right = GetColCount();
    }
    if (r.IsCols() || r.IsTable()) {
        r.top = 0;
        r.bottom = GetRowCount();
    }
    r.rtType = CGXRange::cells;
    // The spanned-cells drawing evaluates the parts in the window's four panes; what it changed, old
    // extents included, is drawn with the range.
    const ROWCOL lastRow = GetLastVisibleRow(), lastCol = GetLastVisibleCol();
    const ROWCOL frozenRows = GetFrozenRows(), frozenCols = GetFrozenCols();
    CGXRange grown = r;
    CGXRange changed;
    if (m_pDrawSpannedCellsImp->EvalSpansInPanes(this, r, frozenRows, frozenCols, GetTopRow(), GetLeftCol(),
                                                 lastRow, lastCol, 0, &changed) &&
        changed.IsValid())
        grown.UnionRange(grown, changed);
    auto grow = [&](const CGXRange& span) { grown.UnionRange(grown, span); };
    // Spans that reach out of a part cross one of its edges.
    const ROWCOL rowParts[2][2] = {{r.top, std::min(r.bottom, frozenRows)},
                                   {std::max(r.top, GetTopRow()), std::min(r.bottom, lastRow)}};
    const ROWCOL colParts[2][2] = {{r.left, std::min(r.right, frozenCols)},
                                   {std::max(r.left, GetLeftCol()), std::min(r.right, lastCol)}};
    for (const auto& rows : rowParts)
        for (const auto& cols : colParts) {
            if (rows[0] > rows[1] || cols[0] > cols[1])
                continue;
            const CGXRange part(rows[0], cols[0], rows[1], cols[1]);
            auto reach = [&](ROWCOL row, ROWCOL col) {
                CGXRange span;
                if (merges && GetMergedCellsRowCol(row, col, span, -1))
                    grow(span);
                if (floats && GetFloatedCellsRowCol(row, col, span))
                    grow(span);
            };
            for (ROWCOL row = part.top;; ++row) {
                reach(row, part.left);
                if (part.right != part.left)
                    reach(row, part.right);
                if (row == part.bottom)
                    break;
            }
            for (ROWCOL col = part.left;; ++col) {
                reach(part.top, col);
                if (part.bottom != part.top)
                    reach(part.bottom, col);
                if (col == part.right)
                    break;
            }
        }
    if (grown.top == r.top && grown.left == r.left && grown.bottom == r.bottom && grown.right == r.right)
        return false;
    widened = grown;
    return true;
}

bool CGXGridCore::SetValueRange(const CGXRange& range, const std::string& text, int modifyType, int flags)
{
    return SetValueRange(range, text, modifyType, m_pAppData->m_nDefaultValueKind, flags);
}

bool CGXGridCore::SetValueRange(const CGXRange& range, const std::string& text, int modifyType, int kind,
                                int flags)
{
    // The scratch style of stored values, taken for the store; a store made while it runs (a
    // control storing a value of its own) finds it taken and sets its value in a style of its own.
    struct Taken {
        std::unique_ptr<CGXStyle>& place;
        std::unique_ptr<CGXStyle> style;
        ~Taken() { place = std::move(style); }
    } taken{m_pStyleValueStore, std::move(m_pStyleValueStore)};
    if (!taken.style) {
        CGXStyle own;
        own.SetValue(text);
        return SetStyleRange(range, &own, modifyType, kind, nullptr, flags, 0);
    }
    taken.style->Free();
    taken.style->SetValue(text);
    return SetStyleRange(range, taken.style.get(), modifyType, kind, nullptr, flags, 0);
}

std::string CGXGridCore::GetValueRowCol(ROWCOL row, ROWCOL col)
{
    CGXStyle style;
    const bool valueOnly = std::exchange(m_bValueOnly, true);
    try {
        GetStyleRowCol(row, col, style, gxOverride, m_pAppData->m_nDefaultValueKind);
    } catch (...) {
        m_bValueOnly = valueOnly;
        throw;
    }
    m_bValueOnly = valueOnly;
    return style.GetValue();
}

std::string CGXGridCore::GetComposedValueRowCol(ROWCOL row, ROWCOL col)
{
    CGXStyle style;
    const bool valueOnly = std::exchange(m_bValueOnly, true);
    try {
        ComposeStyleRowCol(row, col, &style, true);
    } catch (...) {
        m_bValueOnly = valueOnly;
        throw;
    }
    m_bValueOnly = valueOnly;
    return style.GetValue();
}

std::vector<std::unique_ptr<CGXStyle>> CGXGridCore::GetStyleRangeCopy(const CGXRange& range, int kind,
                                                                      CGXLongOperation* op)
{
    return CreateStyleArray(range, kind, op);
}

std::vector<std::unique_ptr<CGXStyle>> CGXGridCore::CreateStyleArray(const CGXRange& range, int kind,
                                                                     CGXLongOperation* op)
{
    std::vector<std::unique_ptr<CGXStyle>> styles;
    if (range.top > range.bottom || range.left > range.right || range.bottom == GX_INVALID ||
        range.right == GX_INVALID)
        return styles;
    const std::uint64_t rows = std::uint64_t{range.bottom} - range.top + 1,
                        cols = std::uint64_t{range.right} - range.left + 1;
    // No more entries than an array of pointers can hold (the caller asks about larger ranges).
    if (rows * cols >= 0x7FFFFFFF)
        throw platform::MemoryException();
    const std::uint64_t total = rows * cols;
    try {
        styles.resize(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        throw platform::MemoryException();
    }
    std::size_t index = 0;
    // A cell without a style of its own leaves the style it was read into for the next one.
    std::unique_ptr<CGXStyle> style;
    for (ROWCOL row = range.top;; ++row) {
        for (ROWCOL col = range.left;; ++col) {
            if (!style)
                style = std::make_unique<CGXStyle>();
            if (GetStyleRowCol(row, col, *style, gxCopy, kind))
                styles[index] = std::move(style);
            else
                style->Free();
            ++index;
            if (op && op->StatusDue()) {
                op->SetPercentDone(static_cast<int>(std::min<std::uint64_t>(index * 100 / total, 100)));
                bool cancelled = false;
                if (op->DoMessages(cancelled) && cancelled)
                    throw platform::UserException();
            }
            if (col == range.right)
                break;
        }
        if (row == range.bottom)
            break;
    }
    return styles;
}

bool CGXGridCore::ChangeBaseStyle(unsigned id, const CGXStyle& style, int modifyType, int flags, int cmdType)
{
    CGXStylesMap* map = m_pParam ? m_pParam->GetStylesMap() : nullptr;
    if (!map || (m_pParam->m_bLockReadOnly && IsReadOnly()))
        return false;
    CGXStyle* base = map->GetStyle(id);
    if (!base)
        throw platform::NotSupportedException();
    if (IsInitialized() && RecordsUndo(cmdType)) {
        unsigned resourceId = 0;
        const std::string* name = map->LookupStyleName(id, resourceId);
        AddCommand(
            m_pCommandFactory->CreateChangeBaseStyleCmd(id, *base, name ? *name : std::string(), cmdType),
            cmdType);
    }
    base->ChangeStyle(style, modifyType);
    SetModifiedFlag(true);
    DelayFloatCells(CGXRange().SetTable());
    UpdateBaseStyle(id, flags, true);
    return true;
}

bool CGXGridCore::ChangeStandardStyle(const CGXStyle& style, int modifyType, int flags, int cmdType)
{
    CGXStylesMap* map = m_pParam ? m_pParam->GetStylesMap() : nullptr;
    return map && ChangeBaseStyle(map->m_wStyleStandard, style, modifyType, flags, cmdType);
}

bool CGXGridCore::ChangeRowHeaderStyle(const CGXStyle& style, int modifyType, int flags, int cmdType)
{
    CGXStylesMap* map = m_pParam ? m_pParam->GetStylesMap() : nullptr;
    return map && ChangeBaseStyle(map->m_wStyleRowHeader, style, modifyType, flags, cmdType);
}

bool CGXGridCore::ChangeColHeaderStyle(const CGXStyle& style, int modifyType, int flags, int cmdType)
{
    CGXStylesMap* map = m_pParam ? m_pParam->GetStylesMap() : nullptr;
    return map && ChangeBaseStyle(map->m_wStyleColHeader, style, modifyType, flags, cmdType);
}

void CGXGridCore::UpdateBaseStyle(unsigned id, int flags, bool sendHint)
{
    if (IsInitialized()) {
        // Composed styles and metrics depend on the base styles.
        FreeObjectCache();
        FreeCurrentCellStyle();
        ReleaseGridDC();
        UpdateFontMetrics();
        Redraw(flags);
    }
    if (SendsHint(sendHint))
        m_pUpdateHintImp->HintBaseStyle(this, id, flags);
}

bool CGXGridCore::ChangeStylesMap(const CGXStylesMap& map, int flags, int cmdType)
{
    CGXStylesMap* own = m_pParam ? m_pParam->GetStylesMap() : nullptr;
    if (!own || (m_pParam->m_bLockReadOnly && IsReadOnly()))
        return false;
    if (RecordsUndo(cmdType))
        AddCommand(m_pCommandFactory->CreateChangeStylesMapCmd(*own, cmdType), cmdType);
    *own = map;
    SetModifiedFlag(true);
    DelayFloatCells(CGXRange().SetTable());
    UpdateStylesMap(flags, true);
    return true;
}

bool CGXGridCore::ChangeProperties(const CGXProperties& properties, int flags, int cmdType)
{
    CGXProperties* own = m_pParam ? m_pParam->GetProperties() : nullptr;
    if (!own || (m_pParam->m_bLockReadOnly && IsReadOnly()))
        return false;
    if (RecordsUndo(cmdType))
        AddCommand(m_pCommandFactory->CreateChangePropertiesCmd(*own, cmdType), cmdType);
    *own = properties;
    SetModifiedFlag(true);
    UpdateProperties(flags, true);
    return true;
}

void CGXGridCore::UpdateStylesMap(int flags, bool sendHint)
{
    FreeObjectCache();
    FreeCurrentCellStyle();
    Redraw(flags);
    if (SendsHint(sendHint))
        m_pUpdateHintImp->HintStylesMap(this, flags);
}

void CGXGridCore::UpdateProperties(int flags, bool sendHint)
{
    Redraw(flags);
    if (SendsHint(sendHint))
        m_pUpdateHintImp->HintProperties(this, flags);
}

bool CGXGridCore::SetControlTextRowCol(ROWCOL row, ROWCOL col, const std::string& text, int flags,
                                       const CGXStyle* style)
{
    RecycledStyle own{*this};
    if (!style) {
        own.style = CreateStyle();
        ComposeStyleRowCol(row, col, own.style, true);
        style = own.style;
    }
    CGXControl* control = GetRegisteredControl(style->GetControl());
    return control && control->SetControlText(row, col, text, flags, style);
}
