// Copying and moving cell blocks inside one grid, and moving whole rows and columns with what hangs
// on their numbers (sizes, hidden states, selection, spans, the current cell), each one undo step.
#pragma once

#include <cstdint>
#include <memory>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_param.h"

class CGXGridCore;

class CGXGridDirectCopyMoveCellsImp : public CGXAbstractGridDirectCopyMoveCellsImp {
public:
    bool CopyCellsTo(CGXGridCore* grid, const CGXRange& range, std::uint32_t row, std::uint32_t col,
                     int flags, int cmdType) override;
    bool CopyCellsInData(CGXGridCore* grid, const CGXRange& range, std::uint32_t row, std::uint32_t col,
                         int flags) override;
    bool MoveCellsTo(CGXGridCore* grid, const CGXRange& range, std::uint32_t row, std::uint32_t col,
                     int flags, int cmdType) override;
    bool MoveCellsInData(CGXGridCore* grid, const CGXRange& range, std::uint32_t row, std::uint32_t col,
                         std::unique_ptr<CGXDataUndoMoveCellsInfo>& undoInfo, bool createUndo,
                         int cmdType) override;

    // The move with the styles an earlier move overwrote (put back after it); the styles this move
    // overwrites go to the undo command it records.
    static bool MoveCells(CGXGridCore* grid, const CGXRange& range, std::uint32_t row, std::uint32_t col,
                          std::unique_ptr<CGXDataUndoMoveCellsInfo> info, int flags, int cmdType);
};

class CGXGridMoveRowsColsImp : public CGXAbstractGridMoveRowsColsImp {
public:
    bool StoreMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest,
                       bool alreadyMoved) override;
    void UpdateMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest, int flags,
                        bool createHint) override;
    bool StoreMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest,
                       bool alreadyMoved) override;
    void UpdateMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest, int flags,
                        bool createHint) override;
    bool MoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest, int flags,
                  int cmdType) override;
    bool MoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest, int flags,
                  int cmdType) override;
};

// Where row (column) r lands when the block first..last moves so that first lands at dest.
std::uint32_t GXMovedLine(std::uint32_t r, std::uint32_t first, std::uint32_t last, std::uint32_t dest);
