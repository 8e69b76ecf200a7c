// Merged cells: neighbouring cells that show the same thing are drawn as one. Whether two
// neighbours merge follows from their styles (MergeCell: 1 across, 2 down, 4 values only); the
// resulting runs are kept as spans in the parameter object's two span pools, horizontal and
// vertical. Evaluation is queued until drawing (delayed mode) or done at once (immediate mode).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"

class CGXGridCore;
class CGXSpanCellPool;

// Mode bits of the merged cells.
inline constexpr unsigned GX_MERGE_DISABLED = 0, GX_MERGE_DELAYED = 1, GX_MERGE_EVALUATEONCE = 2,
                          GX_MERGE_NOVERT = 4, GX_MERGE_NOHORZ = 8;
// MergeCell style values.
inline constexpr unsigned GX_MERGE_HORZ = 1, GX_MERGE_VERT = 2, GX_MERGE_COMPVALUE = 4;

class CGXGridMergeCellsImp : public CGXAbstractGridMergeCellsImp {
public:
    // Whether the cell may merge in direction (0 across, 1 down); other is not used.
    bool CanMergeCell(CGXGridCore* grid, const CGXStyle& style, std::uint32_t row, std::uint32_t col,
                      const CGXStyle& other, int direction) override;
    bool CanMergeCells(CGXGridCore* grid, const CGXStyle& style, const CGXStyle& other) override;
    CGXRange* GetMergedCellsRowCol(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, CGXRange& range,
                                   int direction) override;
    void DelayMergeCells(CGXGridCore* grid, const CGXRange& range, std::uint32_t lastRow,
                         std::uint32_t lastCol) override;
    void SetMergeCellsMode(CGXGridCore* grid, unsigned mode, bool redraw) override;
    bool EvalMergeCells(CGXGridCore* grid, const CGXRange& range, bool noLock, CGXRange* changed,
                        bool direct) override;
    // Row by row widened by the horizontal spans met, then column by column by the vertical ones.
    CGXRange ExpandRangeToMergedCells(CGXGridCore* grid, const CGXRange& range) override;

    // Stores (bottom, right differ from top, left) or removes the span of direction that starts
    // at (top, left); false when the pool refuses.
    bool UpdateMergedCellsRange(CGXGridCore* grid, int direction, std::uint32_t top, std::uint32_t left,
                                std::uint32_t bottom, std::uint32_t right, int flags) override;
    // Unless redraws are locked, redraws the range widened to the merged span at (top, left); with
    // sendHint the other views do the same.
    void RedrawMergedCells(CGXGridCore* grid, std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                           std::uint32_t right, int flags, bool sendHint) override;

private:
    bool EvalMergeCell(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, CGXRange* changed, bool direct);
    bool EvalMergePair(CGXGridCore* grid, bool horizontal, std::uint32_t line, std::uint32_t first,
                       std::uint32_t second, CGXRange* changed, bool direct);
    // The pair of cells (row, left) and (row, right) in a row, and (upper, col) and (lower, col) in a
    // column.
    bool EvalMergePairH(CGXGridCore* grid, std::uint32_t row, std::uint32_t left, std::uint32_t right,
                        CGXRange* changed, bool direct);
    bool EvalMergePairV(CGXGridCore* grid, std::uint32_t col, std::uint32_t upper, std::uint32_t lower,
                        CGXRange* changed, bool direct);
    struct CachedCell;
    // The pair that EvalMergePair did not find settled, with what it read: the pool, the first
    // cell's window entry and the line's count of stores (null where pairs are not kept settled).
    bool EvalUnsettledPair(CGXGridCore* grid, bool horizontal, std::uint32_t line, std::uint32_t first,
                           std::uint32_t second, CGXRange* changed, bool direct, CGXSpanCellPool& pool,
                           CachedCell* cellA, std::uint64_t* lineStores);
    // A cell's composed style and whether it may merge across and down (-1 not asked yet).
    struct CachedCell {
        CGXStyle style;
        std::uint32_t row = 0xFFFFFFFFu;
        std::int8_t canMerge[2] = {-1, -1};
        // Whether style is its column's composition with the cell's value and MergeCell.
        bool fromColumn = false;
        // Per direction: the second cell of the pair (this cell first) last found settled, and
        // the count of stores in its line then plus one (0: none).
        std::uint32_t settledSecond[2] = {0, 0};
        std::uint64_t settledAt[2] = {0, 0};
    };
    // Stores asked for during the evaluation: across (all rows), and down per column of the window.
    std::uint64_t m_horzStores = 0;
    std::vector<std::uint64_t> m_vertStores;
    // The count of stores of the line, or null for a column outside the window.
    std::uint64_t* LineStores(bool horizontal, std::uint32_t line);
    // The cell's entry in the row window of the evaluation, composed when it holds another cell;
    // null outside the window, outside an evaluation and with direct styles.
    CachedCell* CachedCellOf(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, bool direct);
    // Composes the cell into its window entry, which forgets what it held for another row.
    void ComposeCachedCell(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, CachedCell& cell);
    const CGXStyle& StyleOf(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, bool direct);
    // CanMergeCell, asked once per cell and direction in the window.
    bool CellCanMerge(CGXGridCore* grid, CachedCell* cell, const CGXStyle& style, std::uint32_t row,
                      std::uint32_t col, int direction);
    CGXSpanCellPool* Pool(CGXGridCore* grid, bool horizontal) const;

    // A run being grown one cell at a time along a line (a row across, a column down), from and
    // to along it, not yet in its pool. Only where no one sees the stores one by one (see
    // m_bDeferRuns) a run is kept here while it grows and stored once: when anything else is stored
    // in its line, when another run starts, when any span is asked for through
    // GetMergedCellsRowCol, and when the evaluation ends. The pairs of its line read it in place of
    // the pool.
    struct PendingRun {
        bool active = false;
        std::uint32_t line = 0, from = 0, to = 0;
        CGXSpanCellPool* pool = nullptr;
    };
    // Set for an evaluation when this class's own stores go to the span pools with nothing to
    // redraw, no view to tell and no floating cells to queue.
    bool m_bDeferRuns = false;
    std::size_t m_pendingRuns = 0;
    // The run across (of any row), and one run down per column of the window.
    PendingRun m_runAcross;
    std::vector<PendingRun> m_runsDown;
    // The slot of the line's run (null for a column outside the window), and the line's pending run.
    PendingRun* RunSlot(bool horizontal, std::uint32_t line);
    // The slot of the line whose count of stores is lineStores (from LineStores).
    PendingRun& RunSlotOf(bool horizontal, const std::uint64_t* lineStores);
    PendingRun* RunOf(bool horizontal, std::uint32_t line);
    // Stores the run in its pool (when the pool is still the grid's) and forgets it.
    void StoreRun(CGXGridCore* grid, bool horizontal, PendingRun& run);
    void StoreRuns(CGXGridCore* grid);
    // What UpdateMergedCellsRange does to the pool: the span (or, for a single cell, its removal)
    // stored over the old one; false when the pool refuses; old is the former extent.
    bool StoreInPool(CGXSpanCellPool& pool, int direction, std::uint32_t top, std::uint32_t left,
                     std::uint32_t bottom, std::uint32_t right, CGXRange& old);
    // Counts a store asked for during the evaluation in the lines it touches.
    void CountStore(int direction, std::uint32_t left, std::uint32_t right);

    // The span last stored (valid after a store).
    CGXRange m_change;
    // Composed styles of the rows being evaluated and their neighbours. The row evaluated and the
    // rows above and below it are kept in a window of three rows (row mod 3) over the columns from
    // m_windowFirstCol on, each entry marked with its row; other cells are kept by row and column
    // in m_rowStyles, whose rows above the one evaluated are dropped after each row. All of them go
    // after the evaluation.
    bool m_bCaching = false;
    // Whether CanMergeCell is this class's own, so that its answer for a cell may be kept.
    bool m_bKeepCanMerge = false;
    std::uint32_t m_evalRow = 0;
    std::uint32_t m_windowFirstCol = 0;
    std::vector<CachedCell> m_window[3];
    // The window's width (0 outside an evaluation), and its rows for the rows m_evalRow - 1,
    // m_evalRow and m_evalRow + 1.
    std::size_t m_windowWidth = 0;
    CachedCell* m_windowRows[3] = {nullptr, nullptr, nullptr};
    // Where the grid reads its store plainly (CGXGridCore::ReadsStoredCellStyles), a cell of a row
    // without a style whose own style holds at most a value and a MergeCell takes its column's
    // composition (CGXGridCore::ComposeColumnStyle, once per column of the window) with them.
    struct ColumnStyle {
        bool known = false, alike = false;
        CGXStyle style;
    };
    bool ComposeFromColumn(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, CachedCell& cell);
    bool m_bByColumn = false;
    std::vector<ColumnStyle> m_columns;
    // Per window row (row mod 3): the row it is about and whether that row has no style.
    std::uint32_t m_plainRowOf[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    bool m_plainRow[3] = {false, false, false};
    std::map<std::uint64_t, std::unique_ptr<CGXStyle>> m_rowStyles;
    // Styles composed for a pair outside the row cache.
    CGXStyle m_scratch[2];
    int m_nextScratch = 0;
};
