// Merged cells: neighbouring cells that show the same thing are drawn as one. Whether two
// neighbours merge follows from their styles (MergeCell: 1 across, 2 down, 4 values only); the
// resulting runs are kept as spans in the parameter object's two span pools, horizontal and
// vertical. Evaluation is queued until drawing (delayed mode) or done at once (immediate mode).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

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
    bool CanMergeStyles(CGXGridCore* grid, const CGXStyle& style, const CGXStyle& other) override;
    CGXRange* GetMergedCellsRowCol(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, CGXRange& range,
                                   int direction) override;
    void DelayMergeCells(CGXGridCore* grid, const CGXRange& range, std::uint32_t maxRowCol) override;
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
    const CGXStyle& StyleOf(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, bool direct);
    CGXSpanCellPool* Pool(CGXGridCore* grid, bool horizontal) const;

    // The span last stored (valid after a store).
    CGXRange m_change;
    // Composed styles of the rows being evaluated and their neighbours, by row and column; rows
    // above the one evaluated are dropped after each row, all of them after the evaluation.
    bool m_bCaching = false;
    std::map<std::uint64_t, std::unique_ptr<CGXStyle>> m_rowStyles;
    // Styles composed for a pair outside the row cache.
    CGXStyle m_scratch[2];
    int m_nextScratch = 0;
};
