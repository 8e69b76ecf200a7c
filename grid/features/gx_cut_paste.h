// The grid's clipboard commands: copy, cut, paste (through the system clipboard or directly inside
// the grid) and clearing cells, each one undoable step.
#pragma once

#include <string>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_range.h"

class CGXGridCore;

// The clipboard format that marks cells copied from a parameter object of this process.
inline constexpr const char* kGXDirectCopyFormat = "GX_DIRECTCOPY";

class CGXGridCutPasteImp : public CGXAbstractGridCutPasteImp {
public:
    bool CanCopy(CGXGridCore* grid) override;
    bool Copy(CGXGridCore* grid) override;
    // Puts the ranges on the clipboard in the text and style formats the grid's flags ask for.
    bool CopyRangesToClipboard(CGXGridCore* grid, const CGXRangeList& list) override;
    bool PutTextOnClipboard(CGXGridCore* grid, const CGXRangeList& list) override;
    bool PutStylesOnClipboard(CGXGridCore* grid, const CGXRangeList& list, unsigned flags) override;
    bool CanCut(CGXGridCore* grid) override;
    bool Cut(CGXGridCore* grid) override;
    bool CutRanges(CGXGridCore* grid, const CGXRangeList& list, unsigned flags) override;
    bool CanPaste(CGXGridCore* grid) override;
    bool IsPasteDataAvailable(CGXGridCore* grid) override;
    bool Paste(CGXGridCore* grid) override;
    // drop: the target range (a const CGXRange*) of a direct paste of the copied ranges.
    bool DropCells(CGXGridCore* grid, void* drop) override;
    // Pastes the clipboard's style or text data at the list's first range.
    bool PasteClipboardData(CGXGridCore* grid, const CGXRange& target) override;
    bool ConfirmSizeMismatch(CGXGridCore* grid) override;

    bool PasteDirect(CGXGridCore* grid, const CGXRange& target);
};

class CGXGridClearCellsImp : public CGXAbstractGridClearCellsImp {
public:
    bool CanClear(CGXGridCore* grid) override;
    bool Clear(CGXGridCore* grid, bool styles) override;
    bool ClearCells(CGXGridCore* grid, const CGXRangeList& list, bool styles) override;
};

// Installs the clipboard features into the grid (cut and paste, clearing, text and style exchange,
// direct copy and move of cells, moving rows and columns); nothing that is there already.
void GXInstallClipboardFeatures(CGXGridCore& grid);
