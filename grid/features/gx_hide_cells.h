// Hidden rows and columns: one bit a row (column) in the parameter object, kept in step with
// inserted, removed and moved lines; hiding and showing are undoable.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"

class CGXGridCore;

// Bit arrays: bit (n mod 8) of byte n/8 belongs to line n; bytes past the end count as 0.
bool GXGetHiddenBit(const std::vector<std::uint8_t>& bits, std::uint32_t n);
void GXSetHiddenBit(std::vector<std::uint8_t>& bits, std::uint32_t n, bool hidden);
// Sets or clears the bits of lines first..last (a cleared array drops its trailing zero bytes).
void GXSetHiddenBits(std::vector<std::uint8_t>& bits, std::uint32_t first, std::uint32_t last, bool hidden);
// A run of hidden lines, first to last.
struct GXLineRun {
    std::uint32_t first;
    std::uint32_t last;
};
// The runs of set bits between first and last, found a byte at a time over long runs.
std::vector<GXLineRun> GXHiddenRuns(const std::vector<std::uint8_t>& bits, std::uint32_t first,
                                    std::uint32_t last);
// The first (last) line of the run of set bits that holds line n, not before floor (past ceiling);
// n itself when its bit is clear.
std::uint32_t GXHiddenRunStart(const std::vector<std::uint8_t>& bits, std::uint32_t n,
                               std::uint32_t floor = 0);
std::uint32_t GXHiddenRunEnd(const std::vector<std::uint8_t>& bits, std::uint32_t n,
                             std::uint32_t ceiling = 0xFFFFFFFF);
void GXInsertHiddenBits(std::vector<std::uint8_t>& bits, std::uint32_t at, std::uint32_t count);
void GXRemoveHiddenBits(std::vector<std::uint8_t>& bits, std::uint32_t first, std::uint32_t last);
void GXMoveHiddenBits(std::vector<std::uint8_t>& bits, std::uint32_t first, std::uint32_t last, std::uint32_t dest);

class CGXGridHideCellsImp : public CGXAbstractGridHideCellsImp {
public:
    void StoreRemoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last) override;
    void StoreRemoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last) override;
    void StoreInsertRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t count) override;
    void StoreInsertCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t count) override;
    void StoreMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest) override;
    void StoreMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, std::uint32_t dest) override;
    bool HideRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, bool hide, const bool* hideFlags,
                  int flags, int cmdType) override;
    bool IsRowHidden(CGXGridCore* grid, std::uint32_t row) override;
    bool StoreHideRow(CGXGridCore* grid, std::uint32_t row, bool hide) override;
    bool HideCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, bool hide, const bool* hideFlags,
                  int flags, int cmdType) override;
    bool IsColHidden(CGXGridCore* grid, std::uint32_t col) override;
    bool StoreHideCol(CGXGridCore* grid, std::uint32_t col, bool hide) override;
};
