// Update hints: keeps several views of one grid in step. An operation that changed the shared data
// in one view sends a hint through the document; the other views of the same grid repeat the
// display part of the operation, without sending hints again.
#pragma once

#include <cstdint>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_hint.h"

class CGXGridUpdateHintImp : public CGXAbstractGridUpdateHintImp {
public:
    // Takes a CGXGridHint addressed to every view or to this grid's view id; ignores anything else.
    void OnHint(CGXGridCore* grid, platform::DocumentView* sender, std::intptr_t hint,
                platform::ArchiveObject* hintObject) override;

    bool HintReadOnly(CGXGridCore* grid, bool oldReadOnly) override;
    bool HintSetCurrentCell(CGXGridCore* grid, std::uint32_t row, std::uint32_t col, int flags) override;
    // The receivers' answers ANDed (TRUE when no view answers).
    bool HintTransferCurrentCell(CGXGridCore* grid, bool store, int flags) override;
    bool HintRowCount(CGXGridCore* grid, std::uint32_t firstChanged, int flags) override;
    bool HintColCount(CGXGridCore* grid, std::uint32_t firstChanged, int flags) override;
    bool HintFrozenCols(CGXGridCore* grid, std::uint32_t oldFrozen, std::uint32_t oldHeader, int flags) override;
    bool HintFrozenRows(CGXGridCore* grid, std::uint32_t oldFrozen, std::uint32_t oldHeader, int flags) override;
    // Scroll synchronisation of splitter panes: the top row (left column) goes to the pane that
    // scrolls with the sender's; a grid that is no such pane sends nothing.
    bool HintTopRow(CGXGridCore* grid, std::uint32_t row, int flags) override;
    bool HintLeftCol(CGXGridCore* grid, std::uint32_t col, int flags) override;
    bool HintInsertRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags) override;
    bool HintInsertCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t count, int flags) override;
    bool HintRedrawRowCol(CGXGridCore* grid, const CGXRange& range, int flags) override;
    bool HintRedraw(CGXGridCore* grid, int flags) override;
    bool HintRecalc(CGXGridCore* grid, bool force) override;
    bool HintSheetName(CGXGridCore* grid, std::uintptr_t wParam) override;
    // After a scroll of the type (1 to 4): the grid's top row (vertical) or left column
    // (horizontal) with flags 2 to the pane that scrolls with it; nothing outside a splitter.
    bool HintSyncScroll(CGXGridCore* grid, int scrollType) override;
    bool HintSelectionList(CGXGridCore* grid, const CGXRange& range, const CGXRangeList* oldList) override;
    bool HintLockSelectionFrame(CGXGridCore* grid, bool lock, bool redraw) override;
    bool HintChangedSelection(CGXGridCore* grid, const CGXRange* oldRange, const CGXRange* newRange) override;
    bool HintSelectionReset(CGXGridCore* grid) override;
    bool HintChangedRowHeights(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, const int* oldSizes,
                               int flags) override;
    bool HintChangedColWidths(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, const int* oldSizes,
                              int flags) override;
    bool HintSetZoom(CGXGridCore* grid, int zoom) override;
    bool HintZoom(CGXGridCore* grid, int oldZoom, int flags) override;
    bool HintStyleRange(CGXGridCore* grid, const CGXRange& range, const CGXStyle* style, int modifyType, int kind,
                        int flags) override;
    bool HintStylesMap(CGXGridCore* grid, int flags) override;
    bool HintProperties(CGXGridCore* grid, int flags) override;
    bool HintBaseStyle(CGXGridCore* grid, unsigned id, int flags) override;
    bool HintCoveredCells(CGXGridCore* grid, const CGXRange& range, int flags) override;
    bool HintFloatedCells(CGXGridCore* grid, const CGXRange& range, int flags) override;
    bool HintMergedCells(CGXGridCore* grid, const CGXRange& range, int flags) override;
    bool HintMoveDataRows(CGXGridCore* grid, const CGXRange& range, int flags) override;
    bool HintMoveDataCols(CGXGridCore* grid, const CGXRange& range, int flags) override;
    bool HintRemoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, const int* oldHeights,
                        int flags) override;
    bool HintRemoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, const int* oldWidths,
                        int flags) override;
    bool HintMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest,
                      int flags) override;
    bool HintMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest,
                      int flags) override;

private:
    // Gives the hint the grid's view id and passes it to the document's views.
    static bool Send(CGXGridCore* grid, CGXGridHint& hint);
};
