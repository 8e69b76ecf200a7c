// A grid that browses the records of a data source: records as rows, fields as columns, and an
// append row after the last record. A change to a cell puts its row's record into edit mode (on the
// append row: add-new mode, which shows a new append row below); the changed field values are
// collected and written in one step when the user leaves the row or an update is asked for; Esc
// drops a new record again. The records live in the grid's own data store; a data source overrides
// the record operations (GetRecordCount, StoreFieldValue, OnFlushRecord, ...).
//
// The behaviour sits in a class template over the grid class it extends, so that a headless grid
// (CGXGridCore) and a grid window (CGXGridWnd) both become record browsers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/gx_preview_cell.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_sort_info.h"
#include "platform/exceptions.h"

// The record count of a data source that has not counted its records yet.
inline constexpr long kGXRecordCountUnknown = 2147483647;

enum GXRecordEditMode { gxNoEdit = 0, gxEdit = 1, gxAddNew = 2 };

// The parameter object of a record browser.
class CGXBrowseParam : public CGXGridParam {
    DECLARE_ARCHIVE_SERIAL(CGXBrowseParam)
public:
    CGXBrowseParam() = default;
    // The grid settings, then a version word (2), the header-styles flag and the owned object.
    void Serialize(platform::Archive& ar) override;
    // The grid settings, alternative paste, data-cell styles, maximum width, append and the further
    // int; the record state is not copied.
    CGXBrowseParam& operator=(const CGXBrowseParam& other);
    // Through the base: a browser's parameter object copies as above, any other as the base does.
    CGXBrowseParam& operator=(const CGXGridParam& other) override;

    struct ChangedField {
        bool changed = false;
        std::string value;
        // A value that is no text (shown as "Binary"), written by StoreBinaryFieldValue.
        std::shared_ptr<platform::ArchiveObject> object;
    };
    bool m_bAltPaste = false;
    bool m_bStoreDataCellStyles = false;
    int m_nMaxColWidth = 255;
    bool m_bAllowAppend = true;
    bool m_bUpdatePending = false;
    bool m_bReplaceAllRunning = false;
    bool m_bHeaderStylesSet = false;
    // Displayed row (column) to record row (field column); 0 or past the end: the line itself.
    std::vector<std::uint32_t> m_rowIndex, m_colIndex;
    // One entry per column (the column count + 1).
    std::vector<ChangedField> m_fields;
    int m_nEditMode = gxNoEdit;
    ROWCOL m_nEditRow = 0;
    bool m_bShowAppendRow = true;
    // Used as the record count while the data source cannot tell its count.
    long m_nLastSeenRecord = -1;
    long m_nFurther = 2147483647;
    // Kept for a data source; archived, not copied.
    std::unique_ptr<platform::ArchiveObject> m_pOwned;
};

// What the row header of a record browser asks its grid.
class CGXBrowserRowState {
public:
    virtual ~CGXBrowserRowState() = default;
    virtual int BrowserEditMode() const = 0;
    virtual long BrowserAppendRow() const = 0;
};

inline constexpr unsigned kGXIdBrowseRowHeader = 52533;

// The row header of a record browser: a pencil on the record being edited, a star on the row for
// a new record, an arrow on the current record.
class CGXBrowseGridArrowRowHeader : public CGXHeader {
public:
    CGXBrowseGridArrowRowHeader(CGXGridCore* grid, CGXBrowserRowState* state) : CGXHeader(grid), m_pState(state) {}
    const char* GetControlClass() const override { return "CGXBrowseGridArrowRowHeader"; }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override;
    // The bitmap resource drawn in a row's header, 0 for none.
    unsigned BitmapForRow(ROWCOL row) const;

private:
    CGXBrowserRowState* m_pState;
};

template <class Base>
class CGXBrowserGridT : public Base, public CGXRecordBrowserHooks, public CGXBrowserRowState {
public:
    using Base::Base;

    int BrowserEditMode() const override { return GetEditMode(); }
    long BrowserAppendRow() const override { return GetAppendRow(); }

    CGXBrowseParam* BrowseParam() const { return static_cast<CGXBrowseParam*>(this->GetParam()); }

    void OnGridInitialUpdate() override
    {
        if (!this->GetParam())
            this->SetParam(new CGXBrowseParam, true);
        Base::OnGridInitialUpdate();
        InitBrowserSettings();
    }

    virtual void InitBrowserSettings()
    {
        if (!dynamic_cast<CGXBrowseGridArrowRowHeader*>(this->GetRegisteredControl(kGXIdBrowseRowHeader)))
            this->RegisterControl(kGXIdBrowseRowHeader, new CGXBrowseGridArrowRowHeader(this, this));
        CGXBrowseParam* p = BrowseParam();
        if (!p || p->m_bHeaderStylesSet)
            return;
        p->m_bHeaderStylesSet = true;
        p->m_bAllowMoveRows = false;
        p->m_bAllowMoveCols = true;
        p->EnableTrackRowHeight(1);
        p->m_bNumberedRowHeaders = false;
        p->m_bNumberedColHeaders = false;
        p->m_bThumbTrack = false;
        p->m_wRemoveRowsFlags = 0;
        p->m_wRemoveColsFlags = 0;
        if (CGXProperties* properties = p->GetProperties()) {
            properties->m_bMarkColHeader = false;
            properties->m_bPrintRowHeaders = false;
        }
        const bool undo = p->IsEnableUndo();
        p->EnableUndo(false);
        CGXStyle colHeader;
        colHeader.SetReadOnly(false).SetEnabled(false);
        this->ChangeColHeaderStyle(colHeader, gxOverride);
        CGXStyle header;
        header.SetEnabled(false).SetControl(kGXIdBrowseRowHeader);
        this->ChangeRowHeaderStyle(header, gxOverride);
        this->SetColWidth(0, 0, 22);
        p->EnableUndo(undo);
    }

    // Every data column wider than chars average characters is narrowed to that width.
    void SetMaxColWidth(int chars)
    {
        CGXBrowseParam* p = BrowseParam();
        if (!p || chars < 0)
            return;
        p->m_nMaxColWidth = chars;
        const CGXStyle& standard = this->GetStandardStyle();
        GXTextMetrics tm;
        if (!this->GridWnd() || !standard.GetFontPtr() ||
            !this->GridWnd()->GetFontMetrics(*standard.GetFontPtr(), this->GetZoom(), tm) || tm.aveCharWidth <= 0)
            return;
        const long long limit = static_cast<long long>(chars) * tm.aveCharWidth;
        for (ROWCOL col = this->GetHeaderCols() + 1; col <= this->GetColCount(); ++col)
            if (this->GetColWidth(col) > limit)
                this->SetColWidth(col, col, static_cast<int>(std::min<long long>(limit, 0x7FFFFFFF)));
    }

    virtual bool CanUpdate() const { return !this->IsReadOnly(); }
    virtual bool CanAppend() const { return BrowseParam() && BrowseParam()->m_bAllowAppend && !this->IsReadOnly(); }

    // The data store's rows less the header rows.
    virtual long GetRecordCount() const
    {
        const CGXData* data = this->GetData();
        const long rows = data ? static_cast<long>(data->GetRowCount()) : 0;
        return std::max(0L, rows - static_cast<long>(this->GetHeaderRows()));
    }

    // -1 when appending is not allowed or the count is still open.
    virtual long GetAppendRow() const
    {
        const long count = GetRecordCount();
        if (!CanAppend() || count == kGXRecordCountUnknown)
            return -1;
        return count + static_cast<long>(this->GetHeaderRows()) + 1;
    }

    // The grid's row count: the records (the last seen one + 1 while the count is open), the header
    // rows and, when shown, the append row and the new record's row.
    virtual ROWCOL GetLastRow() const
    {
        const CGXBrowseParam* p = BrowseParam();
        long count = GetRecordCount();
        if (count == kGXRecordCountUnknown)
            count = (p ? p->m_nLastSeenRecord : -1) + 1;
        std::uint64_t rows = static_cast<std::uint64_t>(std::max(0L, count)) + this->GetHeaderRows();
        if (p && p->m_bShowAppendRow && !this->IsPrinting() && CanAppend()) {
            ++rows;
            if (p->m_nEditMode == gxAddNew)
                ++rows;
        }
        return static_cast<ROWCOL>(std::min<std::uint64_t>(rows, GX_MAXROWCOL));
    }
    ROWCOL GetRowCount() const override { return BrowseParam() ? GetLastRow() : Base::GetRowCount(); }

    virtual bool IsRecordRow(ROWCOL row) const
    {
        long count = GetRecordCount();
        if (count == kGXRecordCountUnknown)
            count = BrowseParam()->m_nLastSeenRecord + 1;
        return static_cast<long long>(row) <= static_cast<long long>(count) + this->GetHeaderRows();
    }

    int GetEditMode() const { return BrowseParam() ? BrowseParam()->m_nEditMode : gxNoEdit; }
    ROWCOL GetEditRow() const { return BrowseParam() ? BrowseParam()->m_nEditRow : 0; }

    // Enters edit mode for the record of a row.
    // Cancels the editing of the current cell and forgets the last record seen, so that an uncounted
    // data source is counted again.
    virtual void ResetRecordCount()
    {
        if (this->IsActiveCurrentCell())
            this->TransferCurrentCell(false, GX_UPDATENOW);
        if (CGXBrowseParam* p = BrowseParam())
            p->m_nLastSeenRecord = -1;
    }

    virtual bool Edit(ROWCOL row)
    {
        CGXBrowseParam* p = BrowseParam();
        if (!p)
            return false;
        if (p->m_nEditMode != gxNoEdit)
            CancelRecord();
        ROWCOL r = 0, c = 0;
        // The edit row follows the current cell: when the current cell cannot move to the row
        // (the cell it leaves refuses), no record is edited.
        if (!this->GetCurrentCell(r, c) || r != row)
            if (!this->SetCurrentCell(row, this->GetHeaderCols() + 1, GX_SCROLLINVIEW) ||
                !this->GetCurrentCell(r, c) || r != row)
                return false;
        p->m_nEditRow = row;
        ResetFields();
        p->m_nEditMode = gxEdit;
        RedrawRowHeader(row);
        return true;
    }

    // Enters add-new mode on the append row; answers that row, -1 when the current cell did not move
    // there. Raises NotSupportedException when appending is not allowed.
    virtual long AddNew()
    {
        if (!CanAppend())
            throw platform::NotSupportedException();
        CGXBrowseParam* p = BrowseParam();
        if (p->m_nEditMode != gxNoEdit)
            CancelRecord();
        const long append = GetAppendRow();
        if (append < 0)
            return -1;
        ROWCOL r = 0, c = 0;
        if (!this->GetCurrentCell(r, c) || r != static_cast<ROWCOL>(append))
            if (!this->SetCurrentCell(static_cast<ROWCOL>(append), this->GetHeaderCols() + 1, GX_SCROLLINVIEW) ||
                !this->GetCurrentCell(r, c) || r != static_cast<ROWCOL>(append))
                return -1;
        const bool lastRowShown = this->GetLastVisibleRow() >= static_cast<ROWCOL>(append);
        p->m_nEditRow = static_cast<ROWCOL>(append);
        ResetFields();
        p->m_nEditMode = gxAddNew;
        // One more row shows below the new record; it is scrolled into view when the append row
        // was in view.
        this->UpdateScrollbars(true, false);
        this->Redraw(GX_INVALIDATE);
        if (lastRowShown)
            this->ScrollCellInView(static_cast<ROWCOL>(append) + 1, c, GX_INVALIDATE);
        return append;
    }

    // Writes the changed fields; true on success, else false with the error text set.
    virtual bool Update(std::string* error = nullptr)
    {
        CGXBrowseParam* p = BrowseParam();
        if (!p || p->m_nEditMode == gxNoEdit) {
            if (error)
                *error = "Error: must enter Edit or AddNew mode before updating.";
            return false;
        }
        // The cell's edit is stored (an unchanged cell has nothing to store: it is left as it is,
        // also while the grid asks whether the cell may be left).
        if (CGXControl* control = this->IsActiveCurrentCell() ? this->GetCurrentCellControl() : nullptr;
            control && control->GetModify() && !this->TransferCurrentCell(true, GX_UPDATENOW))
            return false;
        const bool anyChanged =
            std::any_of(p->m_fields.begin(), p->m_fields.end(), [](const auto& f) { return f.changed; });
        if (anyChanged) {
            if (!OnFlushRecord(p->m_nEditRow, error))
                return false;
            ResetFields();
            if (p->m_nEditMode == gxAddNew) {
                p->m_nEditMode = gxNoEdit;
                OnAddedNewRecord();
            }
            m_bJustUpdated = true;
        }
        const ROWCOL row = p->m_nEditRow;
        p->m_nEditMode = gxNoEdit;
        p->m_bUpdatePending = false;
        this->UpdateScrollbars(true, false);
        this->RedrawRowCol(row, 0, row, this->GetColCount(), GX_INVALIDATE);
        return true;
    }

    // Leaves edit or add-new mode and drops the changes (and the current cell's edit).
    virtual void CancelRecord()
    {
        CGXBrowseParam* p = BrowseParam();
        if (!p)
            return;
        // The mode is left first: dropping the cell's edit ends the editing, which must not cancel
        // the record again.
        const int mode = p->m_nEditMode;
        p->m_nEditMode = gxNoEdit;
        if (mode != gxNoEdit && this->IsActiveCurrentCell())
            this->TransferCurrentCell(false, GX_UPDATENOW);
        ResetFields();
        p->m_bUpdatePending = false;
        if (mode == gxAddNew) {
            this->UpdateScrollbars(true, false);
            this->Redraw(GX_INVALIDATE);
        } else if (mode == gxEdit)
            this->RedrawRowCol(p->m_nEditRow, 0, p->m_nEditRow, this->GetColCount(), GX_INVALIDATE);
    }

    // Cancels the record edit and empties the undo list.
    virtual void UndoRecord()
    {
        CancelRecord();
        if (CGXGridParam* p = this->GetParam(); p && p->IsEnableUndo()) {
            const bool several = p->GetUndoList().size() > 1;
            p->EmptyUndoList();
            if (several)
                p->EmptyRedoList();
        }
    }

    bool OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags) override
    {
        if (key == 46 && !(this->GridWnd() && this->GridWnd()->IsKeyDown(0x10)) && CanDeleteSelectedRecords()) {
            DeleteSelectedRecords();
            return true;
        }
        return Base::OnGridKeyDown(key, repeat, flags);
    }

    virtual ROWCOL GetRecordFromRow(ROWCOL row) const { return Map(BrowseParam()->m_rowIndex, row); }
    virtual ROWCOL GetFieldFromCol(ROWCOL col) const { return Map(BrowseParam()->m_colIndex, col); }

    virtual void OnAddedNewRecord() { this->FreeObjectCache(); }
    // A data source fills the style of a data cell here; changedValue is the pending change of the
    // edited record's field (null without one), which the data source must not overwrite.
    virtual bool OnLoadCellStyle(ROWCOL, ROWCOL, CGXStyle&, const std::string* /*changedValue*/)
    {
        return false;
    }
    virtual bool StoreFieldValue(ROWCOL row, ROWCOL col, const std::string& text)
    {
        CGXData* data = this->GetData();
        if (!data)
            return false;
        if (data->GetRowCount() < row)
            data->StoreRowCount(row);
        return data->StoreValueRowCol(row, col, text, gxOverride, 0);
    }
    // A data source writes a field value that is no text here.
    virtual void StoreBinaryFieldValue(ROWCOL /*row*/, ROWCOL /*col*/, platform::ArchiveObject* /*object*/) {}
    // Writes the changed fields of the edited record (and, for a new record, the values its columns
    // carry as defaults).
    virtual bool OnFlushRecord(ROWCOL row, std::string* error)
    {
        CGXBrowseParam* p = BrowseParam();
        try {
            for (ROWCOL col = 0; col <= this->GetColCount(); ++col) {
                const ROWCOL field = GetFieldFromCol(col);
                const bool changed = field < p->m_fields.size() && p->m_fields[field].changed && col > this->GetHeaderCols();
                if (!changed) {
                    if (p->m_nEditMode == gxAddNew && col > this->GetHeaderCols()) {
                        CGXStyle colStyle;
                        if (Base::GetStyleRowCol(0, col, colStyle, gxCopy, -1) && colStyle.Includes(GX_VALUE))
                            StoreFieldValue(row, col, colStyle.GetValue());
                    }
                    continue;
                }
                if (p->m_fields[field].object)
                    StoreBinaryFieldValue(row, col, p->m_fields[field].object.get());
                else if (!StoreFieldValue(row, col, p->m_fields[field].value))
                    return false;
            }
        } catch (const platform::Exception&) {
            if (!error)
                throw;
            error->clear();
            return false;
        }
        return true;
    }

    // A hook for a style stored into a field of the edited record (field 0 is the first data
    // column's): true takes the changed value away from the changed fields (the field is then not
    // written by the update).
    virtual bool OnStoreFieldStyle(const CGXStyle&, ROWCOL /*field*/) { return false; }

    // ---- the grid's operations, with the record discipline -------------------------------------

    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType = 0, int kind = 0) override
    {
        bool found = Base::GetStyleRowCol(row, col, style, modifyType, kind);
        CGXBrowseParam* p = BrowseParam();
        // The pending change of the edited record's field, which a data source leaves as it is.
        const std::string* changed = nullptr;
        if (p && p->m_nEditMode != gxNoEdit && row == p->m_nEditRow && row > this->GetHeaderRows() &&
            col > this->GetHeaderCols()) {
            const ROWCOL field = GetFieldFromCol(col);
            if (field < p->m_fields.size() && p->m_fields[field].changed) {
                style.SetValue(p->m_fields[field].object ? std::string("Binary") : p->m_fields[field].value);
                changed = &p->m_fields[field].value;
                found = true;
            }
        }
        if (row > this->GetHeaderRows() && col > this->GetHeaderCols() &&
            OnLoadCellStyle(row, col, style, changed))
            found = true;
        return found;
    }

    bool StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind = 0) override
    {
        CGXBrowseParam* p = BrowseParam();
        const bool dataCell = row > this->GetHeaderRows() && col > this->GetHeaderCols();
        if (p && dataCell && p->m_nEditMode != gxNoEdit && row == p->m_nEditRow && style &&
            (style->Includes(GX_VALUE) || modifyType == gxCopy)) {
            const ROWCOL field = GetFieldFromCol(col);
            if (field >= p->m_fields.size())
                p->m_fields.resize(field + 1);
            const ROWCOL fieldNumber = field - this->GetHeaderCols() - 1;
            if (OnStoreFieldStyle(*style, fieldNumber)) {
                p->m_fields[field] = {};
                return true;
            }
            p->m_fields[field] = {true, style->Includes(GX_VALUE) ? style->GetValue() : std::string(), nullptr};
            return true;
        }
        if (p && dataCell && !p->m_bStoreDataCellStyles)
            return false;
        return Base::StoreStyleRowCol(row, col, style, modifyType, kind);
    }

    bool OnModifyCell(ROWCOL row, ROWCOL col) override
    {
        CGXBrowseParam* p = BrowseParam();
        if (p && p->m_nEditMode == gxNoEdit) {
            const long append = GetAppendRow();
            const bool entered = append > 0 && static_cast<long>(row) == append ? AddNew() == append : Edit(row);
            if (!entered)
                return false;
        }
        return Base::OnModifyCell(row, col);
    }

    // A text for a cell writes a pending record of another row first, and puts the row's record into
    // edit or add-new mode.
    bool SetControlTextRowCol(ROWCOL row, ROWCOL col, const std::string& text, int flags = GX_INVALIDATE,
                              const CGXStyle* style = nullptr) override
    {
        CGXBrowseParam* p = BrowseParam();
        if (p && row > this->GetHeaderRows() && col > this->GetHeaderCols()) {
            if (p->m_nEditMode != gxNoEdit && p->m_nEditRow != row) {
                std::string error;
                if (!Update(&error)) {
                    this->SetWarningText(error);
                    return false;
                }
            }
            // A read-only cell refuses before its record is put into edit mode.
            if (this->IsReadOnly() || (p->m_bLockReadOnly && this->LookupStyleRowCol(row, col).GetReadOnly()))
                return false;
            if (p->m_nEditMode == gxNoEdit) {
                const bool entered = IsRecordRow(row) ? Edit(row) : AddNew() == static_cast<long>(row);
                if (!entered)
                    return false;
            }
        }
        return Base::SetControlTextRowCol(row, col, text, flags, style);
    }

    void OnReplaceSel(const std::string& find, bool next, bool matchCase, const std::string& replace) override
    {
        if (!CanUpdate())
            return;
        if (CGXBrowseParam* p = BrowseParam())
            p->m_bUpdatePending = true;
        Base::OnReplaceSel(find, next, matchCase, replace);
    }

    // Replaces in the current column from the current row down to the last record, writing each
    // record as it is changed; a cancel stops the walk.
    void OnReplaceAll(const std::string& find, const std::string& replace, bool matchCase) override
    {
        CGXBrowseParam* p = BrowseParam();
        ROWCOL row = 0, col = 0;
        if (!p || !CanUpdate() || !this->GetCurrentCell(row, col))
            return;
        CGXFindReplaceState& state = GXGetFindReplaceState();
        state.strFind = find;
        state.bCase = matchCase;
        state.PrepareFindString();
        state.strReplace = replace;
        state.bNext = true;
        CGXLongOperation op;
        p->m_bReplaceAllRunning = true;
        long count = GetRecordCount();
        if (count == kGXRecordCountUnknown)
            count = p->m_nLastSeenRecord + 1;
        const ROWCOL last = static_cast<ROWCOL>(std::max(0L, count)) + this->GetHeaderRows();
        bool changed = false;
        for (ROWCOL r = std::max(row, this->GetHeaderRows() + 1); r <= last; ++r) {
            // The due status is tested, not taken: DoMessages shows it and sees ESC.
            if (op.StatusDue()) {
                bool cancelled = false;
                if (op.DoMessages(cancelled) && cancelled)
                    break;
            }
            CGXStyle* style = this->CreateStyle();
            this->ComposeStyleRowCol(r, col, style);
            if (CGXControl* control = this->GetRegisteredControl(style->GetControl())) {
                state.pStyle = style;
                changed = control->ReplaceAll(state, r, col) || changed;
                state.pStyle = nullptr;
            }
            this->RecycleStyle(style);
            if (p->m_nEditMode != gxNoEdit && p->m_nEditRow == r) {
                std::string error;
                if (!Update(&error)) {
                    this->SetWarningText(error);
                    break;
                }
            }
        }
        UpdatePendingRecord();
        p->m_nLastSeenRecord = -1;
        p->m_bReplaceAllRunning = false;
        if (!changed)
            this->OnTextNotFound(state.strFind);
        this->Redraw(GX_INVALIDATE);
    }

    // A header column is never current: the first data column is (or the last column without one).
    bool SetCurrentCell(ROWCOL row, ROWCOL col, int flags = GX_SCROLLINVIEW | GX_UPDATENOW) override
    {
        if (BrowseParam() && col != GX_INVALID && col <= this->GetHeaderCols())
            col = this->GetColCount() > this->GetHeaderCols() ? this->GetHeaderCols() + 1 : this->GetColCount();
        return Base::SetCurrentCell(row, col, flags);
    }

    // Leaving a cell for another row writes the pending record; when that fails the warning is
    // shown and the move is refused. A cell still modified is written once its text is stored.
    bool CanSelectCurrentCell(bool selecting, ROWCOL row, ROWCOL col, ROWCOL oldRow, ROWCOL oldCol) override
    {
        if (!Base::CanSelectCurrentCell(selecting, row, col, oldRow, oldCol))
            return false;
        CGXBrowseParam* p = BrowseParam();
        if (selecting || !p || p->m_nEditMode == gxNoEdit || row == oldRow || row == GX_INVALID)
            return true;
        CGXControl* control = this->GetCurrentCellControl();
        if (control && control->GetModify()) {
            p->m_bUpdatePending = true;
            return true;
        }
        std::string error;
        if (Update(&error))
            return true;
        this->SetWarningText(error);
        return false;
    }

    // Right after an update the row that was written is drawn whole (the answer keeps the grid from
    // drawing the one cell).
    bool OnLeftCell(ROWCOL oldRow, ROWCOL oldCol, ROWCOL newRow, ROWCOL newCol) override
    {
        if (m_bJustUpdated && newRow != oldRow) {
            this->RedrawRowCol(oldRow, 0, oldRow, this->GetColCount(), GX_INVALIDATE);
            m_bJustUpdated = false;
            return false;
        }
        return Base::OnLeftCell(oldRow, oldCol, newRow, newCol);
    }

    // An edit that ends with no field changed ends the record edit.
    void OnEndEditing(ROWCOL row, ROWCOL col) override
    {
        CGXBrowseParam* p = BrowseParam();
        if (p && p->m_nEditMode != gxNoEdit &&
            std::none_of(p->m_fields.begin(), p->m_fields.end(), [](const auto& f) { return f.changed; }))
            CancelRecord();
        Base::OnEndEditing(row, col);
    }

    void OnMovedCurrentCell(ROWCOL row, ROWCOL col) override
    {
        CGXBrowseParam* p = BrowseParam();
        if (p && p->m_bUpdatePending && p->m_nEditMode != gxNoEdit && row != p->m_nEditRow) {
            std::string error;
            if (!Update(&error))
                this->SetWarningText(error);
        }
        const ROWCOL oldRow = p ? p->m_nEditRow : 0;
        if (p && p->m_nEditMode == gxNoEdit)
            p->m_nEditRow = row;
        const CGXProperties* properties = this->GetParam() ? this->GetParam()->GetProperties() : nullptr;
        if (p && oldRow != row && !(properties && properties->m_bMarkRowHeader)) {
            RedrawRowHeader(oldRow);
            RedrawRowHeader(row);
        }
        Base::OnMovedCurrentCell(row, col);
    }

    // Esc drops a new record (or, with undo switched off, the edited one) before anything else.
    bool Undo() override
    {
        CGXBrowseParam* p = BrowseParam();
        if (p && ((p->m_nEditMode == gxAddNew && p->GetUndoList().empty()) ||
                  (!p->IsEnableUndo() && p->m_nEditMode != gxNoEdit))) {
            CancelRecord();
            return true;
        }
        return Base::Undo();
    }

    bool ProcessKeys(GXWindowHandle sender, unsigned message, unsigned key, unsigned repeat,
                     unsigned flags) override
    {
        // Esc undoes (Undo drops a new or edited record first); while the mouse is captured it
        // ends the capture mode.
        if (message == GX_WM_KEYDOWN && key == 27 &&
            !(this->IsTrackingMouse() || (this->GridWnd() && this->GridWnd()->HasCapture()))) {
            Undo();
            return true;
        }
        if (message == GX_WM_KEYDOWN && key == 46 && !(this->GridWnd() && this->GridWnd()->IsKeyDown(0x10)) &&
            CanDeleteSelectedRecords()) {
            DeleteSelectedRecords();
            return true;
        }
        if (message == GX_WM_KEYDOWN &&
            (key == 9 || (key == 13 && this->GetParam() && this->GetParam()->m_wEnterDirection == 4)))
            if (MoveByTab(key == 9 && this->GridWnd() && this->GridWnd()->IsKeyDown(0x10)))
                return true;
        return Base::ProcessKeys(sender, message, key, repeat, flags);
    }

    // Tab moves right, at a row's end to the next row's start, after the last row to the top left;
    // backwards the other way round.
    bool MoveByTab(bool backwards)
    {
        ROWCOL row = 0, col = 0;
        if (!this->GetCurrentCell(row, col))
            return false;
        if (!this->TransferCurrentCell(true, GX_INVALIDATE, true))
            return true;
        if (!backwards) {
            if (col < this->GetColCount())
                this->MoveCurrentCell(GX_RIGHT);
            else if (row < this->GetRowCount()) {
                this->MoveCurrentCell(GX_MOSTLEFT);
                this->MoveCurrentCell(GX_DOWN);
            } else
                this->MoveCurrentCell(GX_TOPLEFT);
        } else {
            if (col > this->GetHeaderCols() + 1)
                this->MoveCurrentCell(GX_LEFT);
            else if (row > this->GetHeaderRows() + 1) {
                this->MoveCurrentCell(GX_MOSTRIGHT);
                this->MoveCurrentCell(GX_UP);
            } else
                this->MoveCurrentCell(GX_BOTTOMRIGHT);
        }
        this->UpdateNow();
        return true;
    }

    // ---- record navigation and deletion, for the hosting window's commands -----------------------

    enum : unsigned { kCmdRecordFirst = 0xE900, kCmdRecordLast = 0xE901, kCmdRecordNext = 0xE902,
                      kCmdRecordPrev = 0xE903 };

    // Runs a record navigation command; false for another command.
    bool OnRecordCommand(unsigned id)
    {
        const int direction = id == kCmdRecordFirst ? GX_TOP
                              : id == kCmdRecordLast ? GX_BOTTOM
                              : id == kCmdRecordNext ? GX_DOWN
                              : id == kCmdRecordPrev ? GX_UP
                                                     : 0;
        if (!direction)
            return false;
        this->MoveCurrentCell(direction);
        return true;
    }
    // First and previous unless on the first data row; next and last unless on the last row.
    bool IsRecordCommandEnabled(unsigned id)
    {
        ROWCOL row = 0, col = 0;
        const bool current = this->GetCurrentCell(row, col);
        if (id == kCmdRecordFirst || id == kCmdRecordPrev)
            return !current || row != this->GetHeaderRows() + 1;
        if (id == kCmdRecordNext || id == kCmdRecordLast)
            return !current || row != this->GetRowCount();
        return false;
    }
    // Deleting needs an updatable grid and a selection that leaves the append row out.
    bool CanDeleteSelectedRecords()
    {
        CGXRangeList list;
        if (!CanUpdate() || this->IsReadOnly() || !this->CopyRangeList(list, false))
            return false;
        const long append = GetAppendRow();
        if (append > 0)
            for (const CGXRange& range : list)
                if (range.IsTable() || range.IsCols() ||
                    (static_cast<long>(range.top) <= append && static_cast<long>(range.bottom) >= append))
                    return false;
        return true;
    }
    bool CanUndoRecord() const { return GetEditMode() != gxNoEdit; }

    virtual void DeleteSelectedRecords()
    {
        if (!CanDeleteSelectedRecords())
            return;
        std::vector<ROWCOL> firsts, lasts;
        if (this->GetSelectedRows(firsts, lasts, false) && !firsts.empty())
            DeleteRecords(firsts, lasts);
    }
    void DeleteRecords(ROWCOL from, ROWCOL to) { DeleteRecords(std::vector<ROWCOL>{from}, std::vector<ROWCOL>{to}); }
    void DeleteRecords(const CGXRange& range) { DeleteRecords(range.top, range.bottom); }
    // Removes the row intervals, the last first, as one step; the undo and redo lists are emptied.
    virtual void DeleteRecords(const std::vector<ROWCOL>& firsts, const std::vector<ROWCOL>& lasts)
    {
        if (this->IsActiveCurrentCell())
            this->TransferCurrentCell(true, GX_UPDATENOW);
        CGXGridParam* p = this->GetParam();
        if (p && p->IsEnableUndo()) {
            p->EmptyUndoList();
            p->EmptyRedoList();
        }
        std::vector<std::pair<ROWCOL, ROWCOL>> intervals;
        for (std::size_t i = 0; i < firsts.size() && i < lasts.size(); ++i)
            intervals.emplace_back(firsts[i], lasts[i]);
        std::sort(intervals.begin(), intervals.end());
        for (auto it = intervals.rbegin(); it != intervals.rend(); ++it)
            this->RemoveRows(it->first, it->second, GX_INVALIDATE);
        this->SetSelection(nullptr);
        this->Redraw(GX_INVALIDATE);
    }

    bool RemoveRows(ROWCOL first, ROWCOL last, int flags = GX_INVALIDATE, int undoType = 0) override
    {
        return RemoveWithoutUndo([&] { return Base::RemoveRows(first, last, flags, undoType); });
    }

    bool RemoveCols(ROWCOL first, ROWCOL last, int flags = GX_INVALIDATE, int undoType = 0) override
    {
        return RemoveWithoutUndo([&] { return Base::RemoveCols(first, last, flags, undoType); });
    }

    // Runs a removal with undo switched off; on success the undo and redo lists are emptied.
    template <class Removal>
    bool RemoveWithoutUndo(Removal remove)
    {
        CGXGridParam* p = this->GetParam();
        const bool undo = p && p->IsEnableUndo();
        if (p)
            p->EnableUndo(false);
        const bool ok = remove();
        if (p)
            p->EnableUndo(undo);
        if (ok && p && undo) {
            p->EmptyUndoList();
            p->EmptyRedoList();
        }
        return ok;
    }

    // ---- the index maps follow inserted, removed and moved rows and columns ---------------------

    bool StoreInsertRows(ROWCOL first, ROWCOL count, bool force) override
    {
        if (!UpdatePendingRecord())
            return false;
        InsertIntoMap(BrowseParam()->m_rowIndex, this->GetRowCount(), first, count);
        return Base::StoreInsertRows(first, count, force);
    }
    bool StoreInsertCols(ROWCOL first, ROWCOL count, bool force) override
    {
        if (!UpdatePendingRecord())
            return false;
        InsertIntoMap(BrowseParam()->m_colIndex, this->GetColCount(), first, count);
        const bool ok = Base::StoreInsertCols(first, count, force);
        ResetFields();
        return ok;
    }
    bool StoreRemoveRows(ROWCOL first, ROWCOL last, bool force) override
    {
        if (!UpdatePendingRecord())
            return false;
        RemoveFromMap(BrowseParam()->m_rowIndex, this->GetRowCount(), first, last);
        return Base::StoreRemoveRows(first, last, force);
    }
    bool StoreRemoveCols(ROWCOL first, ROWCOL last, bool force) override
    {
        if (!UpdatePendingRecord())
            return false;
        RemoveFromMap(BrowseParam()->m_colIndex, this->GetColCount(), first, last);
        const bool ok = Base::StoreRemoveCols(first, last, force);
        ResetFields();
        return ok;
    }
    bool StoreMoveRows(ROWCOL first, ROWCOL last, ROWCOL dest, bool alreadyMoved = false) override
    {
        if (!UpdatePendingRecord())
            return false;
        MoveInMap(BrowseParam()->m_rowIndex, this->GetRowCount(), first, last, dest);
        return Base::StoreMoveRows(first, last, dest, alreadyMoved);
    }
    bool StoreMoveCols(ROWCOL first, ROWCOL last, ROWCOL dest, bool alreadyMoved = false) override
    {
        if (!UpdatePendingRecord())
            return false;
        MoveInMap(BrowseParam()->m_colIndex, this->GetColCount(), first, last, dest);
        const bool ok = Base::StoreMoveCols(first, last, dest, alreadyMoved);
        ResetFields();
        return ok;
    }

    // ---- sorting: a whole-table sort covers the records only; the map follows the new order -------

    void SortRows(CGXRange range, CGXSortInfoArray& info, int flags = GX_INVALIDATE) override
    {
        if (!UpdatePendingRecord())
            return;
        long count = GetRecordCount();
        if (count == kGXRecordCountUnknown)
            count = BrowseParam()->m_nLastSeenRecord + 1;
        const ROWCOL lastRecord = static_cast<ROWCOL>(std::max(0L, count)) + this->GetHeaderRows();
        if (range.IsTable() || range.IsCols())
            range.SetRows(this->GetHeaderRows() + 1, lastRecord);
        else if (range.bottom > lastRecord)
            range.bottom = lastRecord;
        if (range.top > range.bottom || range.top <= this->GetHeaderRows())
            return;
        Base::SortRows(range, info, flags);
    }
    void SortCols(CGXRange range, CGXSortInfoArray& info, int flags = GX_INVALIDATE) override
    {
        if (!UpdatePendingRecord())
            return;
        if (range.IsTable() || range.IsRows())
            range.SetCols(this->GetHeaderCols() + 1, this->GetColCount());
        if (range.left > range.right || range.left <= this->GetHeaderCols())
            return;
        Base::SortCols(range, info, flags);
    }
    bool StoreMoveDataRows(const std::vector<ROWCOL>& order, const CGXRange& range) override
    {
        ReorderMap(BrowseParam()->m_rowIndex, this->GetRowCount(), range.top, order);
        return Base::StoreMoveDataRows(order, range);
    }
    bool StoreMoveDataCols(const std::vector<ROWCOL>& order, const CGXRange& range) override
    {
        ReorderMap(BrowseParam()->m_colIndex, this->GetColCount(), range.left, order);
        const bool ok = Base::StoreMoveDataCols(order, range);
        ResetFields();
        return ok;
    }
    // Line first + i takes the entry of line first + order[i].
    static void ReorderMap(std::vector<std::uint32_t>& map, ROWCOL count, ROWCOL first, const std::vector<ROWCOL>& order)
    {
        FillMap(map, std::max<ROWCOL>(count, first + static_cast<ROWCOL>(order.size())));
        const std::vector<std::uint32_t> old = map;
        for (std::size_t i = 0; i < order.size(); ++i)
            if (first + i < map.size() && first + static_cast<std::size_t>(order[i]) < old.size())
                map[first + i] = old[first + order[i]];
    }

    // The map grown to cover lines 0..count, unset entries holding their own numbers.
    static void FillMap(std::vector<std::uint32_t>& map, ROWCOL count)
    {
        const std::size_t size = static_cast<std::size_t>(count) + 1;
        if (map.size() < size)
            map.resize(size, 0);
        for (std::size_t i = 0; i < map.size(); ++i)
            if (map[i] == 0)
                map[i] = static_cast<std::uint32_t>(i);
    }
    // Inserted lines get new numbers after the largest one mapped.
    static void InsertIntoMap(std::vector<std::uint32_t>& map, ROWCOL count, ROWCOL first, ROWCOL n)
    {
        FillMap(map, count);
        std::uint32_t next = map.empty() ? 0 : *std::max_element(map.begin(), map.end());
        first = std::min<ROWCOL>(first, static_cast<ROWCOL>(map.size()));
        std::vector<std::uint32_t> added(n);
        for (auto& v : added)
            v = ++next;
        map.insert(map.begin() + first, added.begin(), added.end());
    }
    static void RemoveFromMap(std::vector<std::uint32_t>& map, ROWCOL count, ROWCOL first, ROWCOL last)
    {
        FillMap(map, count);
        if (first >= map.size() || last < first)
            return;
        last = std::min<ROWCOL>(last, static_cast<ROWCOL>(map.size() - 1));
        map.erase(map.begin() + first, map.begin() + last + 1);
    }
    // The block first..last moves so that it starts at dest (counted before the move).
    static void MoveInMap(std::vector<std::uint32_t>& map, ROWCOL count, ROWCOL first, ROWCOL last, ROWCOL dest)
    {
        FillMap(map, std::max({count, last, dest + (last - first)}));
        if (last < first || last >= map.size() || dest == first)
            return;
        std::vector<std::uint32_t> block(map.begin() + first, map.begin() + last + 1);
        map.erase(map.begin() + first, map.begin() + last + 1);
        dest = std::min<ROWCOL>(dest, static_cast<ROWCOL>(map.size()));
        map.insert(map.begin() + dest, block.begin(), block.end());
    }

protected:
    static ROWCOL Map(const std::vector<std::uint32_t>& map, ROWCOL line)
    {
        if (line >= 2147483647u || line >= map.size() || map[line] == 0)
            return line;
        return map[line];
    }
    // A record with changed fields is written before the layout changes.
    bool UpdatePendingRecord()
    {
        CGXBrowseParam* p = BrowseParam();
        if (!p || p->m_nEditMode == gxNoEdit ||
            std::none_of(p->m_fields.begin(), p->m_fields.end(), [](const auto& f) { return f.changed; }))
            return true;
        return Update();
    }
    void ResetFields()
    {
        CGXBrowseParam* p = BrowseParam();
        p->m_fields.assign(static_cast<std::size_t>(this->GetColCount()) + 1, {});
    }
    void RedrawRowHeader(ROWCOL row) { this->RedrawRowCol(row, 0, row, 0, GX_INVALIDATE); }

private:
    // Set by an update that wrote a record; cleared when the current cell leaves its row.
    bool m_bJustUpdated = false;
};

using CGXBrowserGrid = CGXBrowserGridT<CGXGridCore>;
