// The old way of drawing a block of cells (row by row, each cell with its own background) and the
// joined filling of cell backgrounds used by the normal drawing: neighbouring cells with the same
// brush are filled with one rectangle.
#pragma once

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_core.h"

class CGXGridOldDrawingImp : public CGXAbstractGridOldDrawingImp {
public:
    bool DrawCellsOldStyle(CGXGridCore* grid, GXDrawingContext& ctx) override;
    void FillJoinedBackgrounds(CGXGridCore* grid, GXDrawingContext& ctx) override;

    // Set once the grid has drawn the old way; it then keeps drawing so.
    bool m_bDrawnOldStyle = false;
};

// The brush as it is drawn: in black and white a solid brush fills white, any other style draws
// black on white.
CGXBrush GXDrawnBrush(const CGXBrush& brush, bool color);
