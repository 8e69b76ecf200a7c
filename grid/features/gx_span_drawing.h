// Drawing of cells that span several rows or columns: covered blocks, merged runs and floated text
// are drawn as one cell with the style of their top-left cell, without grid lines inside.
#pragma once

#include <cstdint>

#include "grid/engine/gx_abstract_imp.h"

class CGXRange;

// Flag words of the cells of a span in the drawing matrix: a covered block, a merged or floated
// run, and every cell after the one that draws the span.
inline constexpr unsigned GX_CF_COVERED = 0x00C0, GX_CF_MERGEDORFLOATED = 0x0040, GX_CF_SPANFOLLOWER = 0x0100;

class CGXDrawSpannedCellsImp : public CGXAbstractDrawSpannedCellsImp {
public:
    // Marks the visible cells of the span that holds the matrix cell (r, c): they take the style of
    // the span's top-left cell and the span's flag word. TRUE for every cell of a span.
    bool PrepareSpannedCell(CGXGridCore* grid, GXDrawingContext& ctx, std::uint32_t r,
                            std::uint32_t c) override;
    // The first marked cell of a span draws the whole span, clipped to its pane; the others draw
    // nothing. FALSE for a cell outside any span.
    bool DrawSpannedCell(CGXGridCore* grid, GXDrawingContext& ctx, std::uint32_t r, std::uint32_t c,
                         unsigned flags) override;
    // Evaluates merged and then floating cells in each pane's part of the range.
    bool EvalSpansInPanes(CGXGridCore* grid, const CGXRange& range, std::uint32_t frozenRows,
                          std::uint32_t frozenCols, std::uint32_t topRow, std::uint32_t leftCol,
                          std::uint32_t lastRow, std::uint32_t lastCol, unsigned flags,
                          CGXRange* changed) override;
};
