// The state that all views of one grid share: data store, styles map, properties, selection,
// sizes, frozen and header rows and columns, undo lists and the user-interaction switches.
#pragma once

#include <map>
#include <unordered_map>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_collections.h"
#include "grid/engine/gx_print_device.h"
#include "grid/engine/gx_range.h"
#include "grid/features/gx_range_pools.h"
#include "platform/archive.h"

class CGXData;
class CGXProperties;

// The most row runs all coverings of one grid may use in its pool (about 64 bytes each).
inline constexpr std::uint32_t GX_MAXCOVEREDRUNS = 1u << 20;
// Rows and columns from here on are never covered.
inline constexpr std::uint32_t GX_COVERLIMIT = 0x7FFFFFFF;
class CGXStylesMap;

// Covered cells by row: the value stored for a cell is the covering it belongs to, kept as runs of
// columns with the same value per row, so a lookup costs one search in the row and memory grows
// with the rows covered, not with the columns. Never archived: it is rebuilt from the list.
class CGXCoveredCellPool : public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CGXCoveredCellPool)
public:
    // The value stored for the cell: the covering it belongs to, or nullptr.
    const CGXRange* Lookup(ROWCOL row, ROWCOL col) const;
    // With a value: for each row from top to bottom, stops (false, the rows before stay written)
    // when (row, left) holds another value, else writes the value into columns left to right and
    // clears the columns after right that still hold it (a covering grown narrower). A single cell
    // is not stored (false). Refused before anything is written when the rows would take the pool
    // past its budget of GX_MAXCOVEREDRUNS row runs.
    // Without a value: in each row the value at (row, left), when there is one, is cleared from
    // left on as far as it reaches. Answers whether any row was written or cleared.
    bool SetRange(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, const CGXRange* value);
    // Whether any cell of the block holds a value.
    bool Meets(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right) const;
    void RemoveAll()
    {
        m_rows.clear();
        m_nRuns = 0;
    }
    std::size_t RunsInUse() const { return m_nRuns; }

private:
    struct Run {
        ROWCOL right;
        CGXRange value;
    };
    using Row = std::map<ROWCOL, Run>; // first column of a run -> run
    // The run that holds the column, or end().
    static Row::iterator RunAt(Row& row, ROWCOL col);
    // Clears columns from..to of the row (runs reaching into them are cut).
    void Clear(Row& row, ROWCOL from, ROWCOL to);

    std::map<ROWCOL, Row> m_rows;
    std::size_t m_nRuns = 0;
};
class CGXGridCore;
class CGXGridParam;
// One recorded change that can be reversed: executing it performs the inverse operation with the
// given mode (0 normal, 1 rollback, 2 undo, 3 redo), which records its own inverse in turn.
class CGXCommand {
public:
    CGXCommand() = default;
    CGXCommand(const CGXCommand&) = delete;
    CGXCommand& operator=(const CGXCommand&) = delete;
    // Frees the data store's undo information the command still holds.
    virtual ~CGXCommand();
    virtual bool Execute(CGXGridCore*, int) { return false; }
    virtual std::string GetName() const { return {}; }
    // Whether the command carries the data store's undo information, in m_pDataUndoInfo or with
    // its own arguments; one that carries some takes no more when it is recorded.
    virtual bool HasDataUndoInfo() const { return m_pDataUndoInfo != nullptr; }
    // The grid whose data store the information came from: what the command still holds when it
    // goes is freed by that store (unless another store replaced it meanwhile).
    void SetDataUndoOwner(CGXGridParam* param);

    // The grid's current cell when the command was recorded.
    ROWCOL m_nRow = 0, m_nCol = 0;
    bool m_bCell = false;
    // The data store's own undo information that came with the change: handed back to the store
    // (which takes it over) when the command executes.
    void* m_pDataUndoInfo = nullptr;

protected:
    // Frees information of the owner's data store.
    void FreeDataUndoInfo(void* info);

private:
    CGXGridParam* m_pUndoOwner = nullptr;
    std::uint64_t m_nUndoOwnerStore = 0;
};

class CGXGridParam : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXGridParam)
public:
    CGXGridParam();
    ~CGXGridParam() override;
    CGXGridParam(const CGXGridParam&) = delete;
    virtual CGXGridParam& operator=(const CGXGridParam& other);

    void Serialize(platform::Archive& ar) override;

    void SetProperties(CGXProperties* properties, bool owned = true);
    void SetStylesMap(CGXStylesMap* map, bool owned = true);
    void SetData(CGXData* data, bool owned = true);
    void SetPrintDevice(CGXPrintDevice* device, bool owned = true);
    CGXProperties* GetProperties() const { return m_pProperties; }
    CGXStylesMap* GetStylesMap() const { return m_pStylesMap; }
    CGXData* GetData() const { return m_pData; }
    // Changes each time another data store takes the place of the current one.
    std::uint64_t GetDataStoreSerial() const { return m_nDataStoreSerial; }
    CGXPrintDevice* GetPrintDevice() const { return m_pPD; }
    // Forgets and deletes the owned styles map, data store, properties and print device.
    void DeleteOwnedObjects();

    std::list<std::unique_ptr<CGXCommand>>& GetUndoList() { return m_undoList; }
    std::list<std::unique_ptr<CGXCommand>>& GetRedoList() { return m_redoList; }
    void EmptyUndoList();
    void EmptyRedoList();
    void EnableUndo(bool flag) { m_bUndoEnabled = flag; }
    bool IsEnableUndo() const { return m_bUndoEnabled; }
    // The most undo commands kept (the list may hold one more).
    std::uint32_t GetUndoLimit() const { return m_nOptionValue; }

    void EnableSelection(std::uint16_t flags) { m_wAllowSelection = flags; }
    bool IsEnableSelection(std::uint16_t bits) const { return (m_wAllowSelection & bits) != 0; }
    void EnableTrackRowHeight(std::uint16_t flags) { m_wAllowTrackRowHeight = flags; }
    bool IsEnableTrackRowHeight(std::uint16_t bits) const { return (m_wAllowTrackRowHeight & bits) != 0; }
    void EnableTrackColWidth(std::uint16_t flags) { m_wAllowTrackColWidth = flags; }
    bool IsEnableTrackColWidth(std::uint16_t bits) const { return (m_wAllowTrackColWidth & bits) != 0; }
    void SetSpecialMode(std::uint16_t flags) { m_wSpecialMode = flags; }
    bool IsSpecialMode(std::uint16_t bits) const { return (m_wSpecialMode & bits) != 0; }
    void EnableMoveCols(bool flag) { m_bAllowMoveCols = flag; }
    bool IsEnableMoveCols() const { return m_bAllowMoveCols; }
    void EnableMoveRows(bool flag) { m_bAllowMoveRows = flag; }
    bool IsEnableMoveRows() const { return m_bAllowMoveRows; }
    // A column pulled open from hidden by its boundary is shown through HideCols (an undoable step of
    // its own, with its hint) instead of being marked shown in the store.
    void EnableUnhideCols(bool flag) { m_bUnhideCols = flag; }
    bool IsEnableUnhideCols() const { return m_bUnhideCols; }
    void EnableThumbTrack(bool flag) { m_bThumbTrack = flag; }
    bool IsEnableThumbTrack() const { return m_bThumbTrack; }
    void SetQueryFlag(bool flag) { m_bQueryFlag = flag; }
    void EnableUserActions(bool flag);
    void SetSelectionFrameMode(std::int32_t mode);
    // The pool made when missing, then filled from the list, both through the installed covered-cell
    // pool feature (nothing without it).
    void CreateCoveredCellPool();
    // Refills the pool from the covered-cells list; coverings the pool cannot hold (a single cell,
    // rows or columns from 0x7FFFFFFF on, past the pool's budget of row runs, overlapping an earlier
    // one) leave the list too, so the list and the pool always agree. Nothing without a pool.
    void RebuildCoveredCellPool();
    // The first grid core registered as a user of this object with the library state, or nullptr.
    CGXGridCore* GetFirstGrid() const;
    // Calls f with each span-cell pool present (floated and merged cells, screen and printer).
    template <class F> void ForEachSpanCellPool(F&& f)
    {
        for (CGXSpanCellPool* pool :
             {m_pFloatedScreen.get(), m_pFloatedPrinter.get(), m_pMergedPool1.get(), m_pMergedPool2.get()})
            if (pool)
                f(pool);
    }

    // Switches and values, in declared order.
    bool m_bNumberedRowHeaders = true;
    bool m_bNumberedColHeaders = true;
    std::int32_t m_nDropDownHeight = 100;
    // The tabbed combo boxes' shared lookups by unique choice-list id (> 0): key field to line and
    // text field to line; the counter grows whenever maps are freed.
    std::map<int, std::unordered_map<std::string, std::string>> m_keyChoiceMaps, m_textChoiceMaps;
    int m_nChoiceMapCounter = 0;
    bool m_bActiveViewOnly = false;
    bool m_bOldDrawing = false;
    std::uint16_t m_wRemoveRowsFlags = 3, m_wRemoveColsFlags = 3;
    std::int32_t m_nMinTrackRowHeight = 0, m_nMinTrackColWidth = 0;
    std::uint16_t m_wActivateCell = 1;
    std::uint16_t m_wAllowSelection = 255;
    bool m_bAllowMoveCols = true, m_bAllowMoveRows = true;
    bool m_bUnhideCols = false;
    std::uint16_t m_wAllowTrackRowHeight = 178, m_wAllowTrackColWidth = 178;
    std::uint16_t m_wSpecialMode = 0;
    bool m_bThumbTrack = true;
    bool m_bLockReadOnly = true;
    bool m_bUpdateOnResize = true;
    std::uint16_t m_wFloatCellsMode = 0, m_wMergeCellsMode = 0;
    bool m_bPrinterMetrics = false;
    // Every view of the grid follows a zoom; while clear, only the panes of the splitter window of
    // the view that zoomed.
    bool m_bZoomAllViews = false;
    std::uint16_t m_wCurrentCellFrameMode = 2;
    std::uint16_t m_wStylePreloadMode = 0;
    std::uint32_t m_nHeaderRows = 0, m_nHeaderCols = 0;
    bool m_bMoveLimit = true;
    std::string m_sSheetName;
    std::uint32_t m_nFrozenRows = 0, m_nFrozenCols = 0;
    // The frozen blocks of the freeze commands: where each was moved to, how many lines it holds
    // and where it came from.
    std::uint32_t m_nFreezeRowsTo = 0, m_nFreezeRowsCount = 0, m_nFreezeRowsFrom = 0;
    std::uint32_t m_nFreezeColsTo = 0, m_nFreezeColsCount = 0, m_nFreezeColsFrom = 0;
    std::uint32_t m_nOptions[3] = {0, 0, 0};
    bool m_bRememberCurrentCell = false;
    std::uint32_t m_nRememberedRow = 1, m_nRememberedCol = 1;
    std::uint32_t m_nOptionValue = 512;
    std::uint16_t m_wEnterDirection = 4;
    CGXRangeList m_selRects;
    CGXRangeList m_coveredCells;
    std::unique_ptr<CGXCoveredCellPool> m_pCoveredCellPool;
    std::unique_ptr<CGXDelayedRangePool> m_pFloatDelayedScreen, m_pFloatDelayedPrinter;
    std::unique_ptr<CGXSpanCellPool> m_pFloatedScreen, m_pFloatedPrinter;
    std::unique_ptr<CGXSpanCellPool> m_pMergedPool1, m_pMergedPool2;
    std::unique_ptr<CGXDelayedRangePool> m_pMergeDelayed;
    bool m_bReadOnly = false;
    bool m_bQueryFlag = true;
    std::uint32_t m_nUndoCounter = 0;
    bool m_bUndoEnabled = true;
    std::vector<std::uint8_t> m_abHiddenRows, m_abHiddenCols;
    CGXMapDWordToLong m_RowHeights;
    CGXMapDWordToLong m_ColWidths;
    std::int32_t m_nDefaultRowHeight = 1200, m_nDefaultColWidth = 10000;
    bool m_bLockUpdate = false;
    bool m_bLinesAtRightBottom;
    std::uint16_t m_wGridLineStyle;
    bool m_bHideCurrentCellFrame = false;
    bool m_bSelectionFrame = false;
    std::int32_t m_nFillHandleMode = 0;
    // A plain click leaves the clicked cell selected.
    bool m_bKeepSelection = false;
    // Sorting by a double click on a row header (index 0) or a column header (index 1).
    bool m_bFeatureSwitch[2] = {false, false};
    // The last sort: the key column of the last row sort, the key row of the last column sort (-1
    // after a sort of the other kind) and whether it was ascending.
    std::int32_t m_nLastSortColKey = -1, m_nLastSortRowKey = -1;
    bool m_bLastSortAscending = false;
    std::int32_t m_nFeatureValue1[2] = {-1, -1};
    std::int32_t m_nFeatureValue2[2] = {0, 0};
    std::uint8_t m_feature16[16] = {};
    std::int32_t m_nFeatureExtra[2] = {0, 0};
    bool m_bHighlight[4] = {false, false, false, false};
    CGXRangeList m_highlightRanges;
    std::uint16_t m_wControlValue = 0;
    CGXRangeList m_reevaluate;
    // The ranges of the last copy or cut; direct copy and direct cut within the grid; a direct cut
    // waiting for the paste that moves its cells.
    CGXRangeList m_copiedRanges;
    bool m_bDirectCopy = false, m_bDirectCut = false, m_bCutPending = false;

private:
    friend class CGXGridDocSerializeImp;
    CGXProperties* m_pProperties = nullptr;
    bool m_bOwnProperties = false;
    CGXStylesMap* m_pStylesMap = nullptr;
    bool m_bOwnStylesMap = false;
    CGXData* m_pData = nullptr;
    bool m_bOwnData = false;
    std::uint64_t m_nDataStoreSerial = 0;
    CGXPrintDevice* m_pPD = nullptr;
    bool m_bOwnPD = false;
    std::list<std::unique_ptr<CGXCommand>> m_undoList;
    std::list<std::unique_ptr<CGXCommand>> m_redoList;
};
