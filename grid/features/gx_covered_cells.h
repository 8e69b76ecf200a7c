// Covered cells: a block of cells joined into one, shown by its top-left cell. The coverings live in
// the parameter object (a list in the order they were added, and a pool for lookups), so every
// view of one grid shares them. Setting, enlarging and removing them is undoable.
#pragma once

#include <cstdint>
#include <string>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"

class CGXGridCore;

// The covered-cell pool of a parameter object (installed into the library state).
class CGXCoveredCellPoolImp : public CGXAbstractCoveredCellPoolImp {
public:
    CGXCoveredCellPool* CreatePool(CGXGridParam& param) override;
    // Refills the parameter object's pool from its covered-cells list.
    void RebuildPool(CGXGridParam& param) override;
};

class CGXGridCoveredCellsImp : public CGXAbstractGridCoveredCellsImp {
public:
    // Sets the covering top, left, bottom, right; bottom = top and right = left removes the one
    // that starts there. False (nothing changed, nothing recorded) when refused.
    bool SetCoveredCellsRowCol(CGXGridCore* grid, std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                               std::uint32_t right, int flags, int cmdType) override;
    CGXRange* GetCoveredCellsRowCol(CGXGridCore* grid, std::uint32_t row, std::uint32_t col,
                                    CGXRange& range) override;
    // Stores a new covering or enlarges the one with the same top-left cell; refuses a range that
    // meets another covering (also one that would lie wholly inside it) or would shrink one.
    bool StoreCoveredCellsRowCol(CGXGridCore* grid, std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                                 std::uint32_t right, bool set) override;
    void UpdateCoveredCellsRowCol(CGXGridCore* grid, std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                                  std::uint32_t right, int flags, bool createHint) override;
    // The range widened by every covering it meets, also those met only through the widening.
    CGXRange ExpandRangeToCoveredCells(CGXGridCore* grid, const CGXRange& range) override;
    bool AdjustForRemovedRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, int& flags,
                              int cmdType) override;
    bool AdjustForRemovedCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, int& flags,
                              int cmdType) override;

    // As SetCoveredCellsRowCol; with replace a covering that starts at (top, left) is removed first,
    // so its extent may also shrink (undo and redo of a changed extent).
    bool SetCovering(CGXGridCore* grid, std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                     std::uint32_t right, int flags, int cmdType, bool replace);

private:
    bool AdjustForRemoved(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, int& flags, int cmdType,
                          bool rows);
};

// The undo command of a covering change: sets (or with bottom = top and right = left removes) the
// covering that starts at (top, left); with replace the covering there is removed first.
class CGXSetCoveredCellsCmd : public CGXCommand {
public:
    CGXSetCoveredCellsCmd(const CGXRange& range, bool replace) : m_range(range), m_bReplace(replace) {}
    bool Execute(CGXGridCore* grid, int mode) override;
    std::string GetName() const override;

    CGXRange m_range;
    bool m_bReplace;
};
