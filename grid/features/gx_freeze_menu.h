// The freeze commands: the selected columns (rows) move to the left (top) edge of the grid and
// freeze there; unfreezing moves them back to where they came from.
#pragma once

#include "grid/engine/gx_abstract_imp.h"

class CGXGridFreezeMenuHelperImp : public CGXAbstractGridFreezeMenuHelperImp {
public:
    // Nothing frozen yet and the selected whole columns (rows) form exactly one block.
    bool CanFreezeCols(CGXGridCore* grid) override;
    bool CanUnfreezeCols(CGXGridCore* grid) override;
    void FreezeCols(CGXGridCore* grid) override;
    // One undo step: the block moves back and nothing stays frozen.
    void UnfreezeCols(CGXGridCore* grid) override;
    bool CanFreezeRows(CGXGridCore* grid) override;
    bool CanUnfreezeRows(CGXGridCore* grid) override;
    void FreezeRows(CGXGridCore* grid) override;
    // Two undo steps: the rows stop being frozen, then the block moves back.
    void UnfreezeRows(CGXGridCore* grid) override;
};
