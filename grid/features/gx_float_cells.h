// Floating cells: a text wider than its cell flows to the right over empty neighbours of the same
// row. The runs it covers are kept as spans (one row each) in the parameter object's floated-cells
// pool; evaluation waits until the cells are drawn (delayed mode) or is done at once (immediate).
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
class CGXDelayedRangePool;

inline constexpr unsigned GX_FLOAT_DISABLED = 0, GX_FLOAT_DELAYED = 1, GX_FLOAT_IMMEDIATE = 2;

class CGXGridFloatCellsImp : public CGXAbstractGridFloatCellsImp {
public:
    // Source: whether the cell's text floats; target: whether a text may float over the cell.
    bool CanFloatCell(CGXGridCore* grid, CGXControl* control, std::uint32_t row, std::uint32_t col,
                      const CGXStyle& style, bool source) override;
    bool CanStaticCellFloat(CGXGridCore* grid, CGXControl* control, std::uint32_t row, std::uint32_t col,
                            const CGXStyle& style, bool source) override;
    CGXRange* GetFloatedCellsRowCol(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                    CGXRange& range) override;
    void DelayFloatCells(CGXGridCore* grid, const CGXRange& range, std::uint32_t lastCol) override;
    bool EvalFloatCells(CGXGridCore* grid, const CGXRange& range, bool noLock, CGXRange* changed,
                        bool direct) override;
    void SetFloatCellsMode(CGXGridCore* grid, unsigned mode, bool redraw) override;

    // Stores the span top..bottom, left..right (a single cell removes the span that starts there)
    // and redraws the old and new extent; false when the pool refuses.
    bool UpdateFloatedCellsRange(CGXGridCore* grid, std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                                 std::uint32_t right, int flags) override;
    void RedrawFloatedCells(CGXGridCore* grid, std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                            std::uint32_t right, int flags, bool sendHint) override;
    // The range widened by every floated span it meets.
    CGXRange ExpandRangeToFloatedCells(CGXGridCore* grid, const CGXRange& range) override;
    // Every shown cell of the range (immediate mode), or the queued cells of its rows (delayed).
    bool EvalFloatCellsImmediate(CGXGridCore* grid, const CGXRange& range, bool noLock, CGXRange* changed,
                                 bool direct) override;
    bool EvalFloatCellsDelayed(CGXGridCore* grid, const CGXRange& range, bool noLock, CGXRange* changed,
                               bool direct) override;
    // The cell's own span and its left neighbour's, in the order that lets each take its room.
    bool EvalFloatCell(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, CGXRange* changed,
                       bool direct) override;
    // How far the text of the span holding (row, col) reaches now; stored when that changed.
    bool EvalFloatSpan(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, CGXRange* changed,
                       bool direct) override;
    // Stores (set) or removes the span in the pool in use; false with floating off.
    bool StoreFloatedSpan(CGXGridCore* grid, std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                          std::uint32_t right, bool set) override;

private:
    // The rows of r (cells firsts..lasts of each row in delayed mode) evaluated under the redraw lock.
    bool EvalRows(CGXGridCore* grid, const CGXRange& r, const std::vector<std::uint32_t>* firsts,
                  const std::vector<std::uint32_t>* lasts, bool noLock, CGXRange* changed, bool direct);
    const CGXStyle& StyleOf(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, bool direct);
    int TextWidth(CGXGridCore* grid, CGXControl* control, std::uint32_t row, std::uint32_t col,
                  const CGXStyle& style);
    CGXSpanCellPool* Pool(CGXGridCore* grid) const;
    CGXDelayedRangePool* DelayedPool(CGXGridCore* grid) const;

    // Composed styles of the row being evaluated, by column, and its measured text widths.
    std::uint32_t m_cacheRow = 0xFFFFFFFFu;
    std::map<std::uint32_t, std::unique_ptr<CGXStyle>> m_rowStyles;
    std::uint32_t m_widthRow = 0xFFFFFFFFu;
    std::map<std::uint32_t, int> m_widths;
    CGXStyle m_scratch[3];
    int m_nextScratch = 0;
};
