// Copying and moving cell blocks inside the data store, and reordering its rows and columns after a
// sort. Moves and reorders hand style pointers on; only copies clone styles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"

class CGXDataCopyMoveCellsImp : public CGXAbstractDataCopyMoveCellsImp {
public:
    // The source block is read whole before anything is written, so a destination that overlaps the
    // source receives the source as it was.
    bool CopyCells(CGXData& data, const CGXRange& range, std::uint32_t destRow, std::uint32_t destCol,
                   std::uint32_t flags) override;
    bool MoveCells(CGXData& data, const CGXRange& range, std::uint32_t destRow, std::uint32_t destCol,
                   std::unique_ptr<CGXDataUndoMoveCellsInfo>& undoInfo, bool createUndo) override;
};

class CGXGridSortMoveDataImp : public CGXAbstractGridSortMoveDataImp {
public:
    // False, and nothing moved, unless order holds each of 0..n-1 once.
    bool MoveDataRows(CGXData& data, const CGXRange& range, const std::vector<std::uint32_t>& order) override;
    bool MoveDataCols(CGXData& data, const CGXRange& range, const std::vector<std::uint32_t>& order) override;
};
