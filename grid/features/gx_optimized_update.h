// Updates after inserting, removing or resizing rows and columns that move the unchanged part of the
// window by scrolling it and repaint only the lines that changed. Frozen lines and spanned cells
// (covered, merged or floating) fall back to a full redraw.
#pragma once

#include <cstdint>

#include "grid/engine/gx_abstract_imp.h"

class CGXGridOptimizedUpdateImp : public CGXAbstractGridOptimizedUpdateImp {
public:
    void UpdateInsertRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags) override;
    void UpdateInsertCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags) override;
    void UpdateRemoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, const int* oldHeights,
                          int flags) override;
    void UpdateRemoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, const int* oldWidths,
                          int flags) override;
    void UpdateChangedRowHeights(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, const int* oldHeights,
                                 int flags) override;
    void UpdateChangedColWidths(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, const int* oldWidths,
                                int flags) override;
};
