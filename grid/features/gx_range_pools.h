// Range pools: the ranges of floating and merged cells whose evaluation waits until their cells
// are drawn, and the spans of floated and merged blocks stored per row and per column so that the
// span holding a cell is found by direct lookups.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_range.h"
#include "platform/archive.h"

// Owned arrays of 32-bit entries by index; a missing element is null. Only present elements cost
// memory, so a stored size costs nothing by itself.
class CGXDWordArrayPtrArray {
public:
    using Array = std::vector<std::uint32_t>;

    CGXDWordArrayPtrArray() = default;
    CGXDWordArrayPtrArray(const CGXDWordArrayPtrArray& other) { *this = other; }
    CGXDWordArrayPtrArray& operator=(const CGXDWordArrayPtrArray& other);

    std::size_t GetSize() const { return m_items.Size(); }
    Array* GetAt(std::size_t i) const { return m_items.Get(i); }
    // The element at i, created empty when missing.
    Array& Obtain(std::size_t i);
    void RemoveAll() { m_items.Clear(); }
    // count missing elements before at (nothing when at lies beyond the array).
    void InsertAt(std::size_t at, std::size_t count) { m_items.InsertEmpty(at, count); }
    void RemoveAt(std::size_t first, std::size_t count) { m_items.Erase(first, count); }
    // Moves the elements first..last so that first lands at dest.
    void MoveBlock(std::uint32_t first, std::uint32_t last, std::uint32_t dest);
    // The elements present, by index.
    const GXSparseSlots<Array>::Map& Elements() const { return m_items.Filled(); }

    // Version WORD 1, size DWORD, each present element as index DWORD and its entries (count, then
    // the DWORDs), then 0xFFFFFFFF.
    void Serialize(platform::Archive& ar);

private:
    GXSparseSlots<Array> m_items;
};

// A range queued for evaluation and the rows of it evaluated so far: sorted, disjoint intervals,
// never touching each other.
class CGXDelayedRange : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXDelayedRange)
public:
    void Serialize(platform::Archive& ar) override;
    virtual void CopyFrom(const CGXDelayedRange& other);

    // Records the rows of range as evaluated and narrows range to those that were not; false when
    // every row was evaluated before.
    bool AddEvaluatedRows(CGXRange& range);
    void SetComplete();
    bool IsComplete() const { return m_bComplete; }
    bool HasEvaluatedRows() const { return !m_starts.empty(); }

    CGXRange m_range;
    std::vector<std::uint32_t> m_ends;
    std::vector<std::uint32_t> m_starts;
    bool m_bComplete = false;
};

class CGXDelayedRangePool : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXDelayedRangePool)
public:
    void Serialize(platform::Archive& ar) override;
    // Drops the complete entries, then appends a copy of every range of other.
    virtual void CopyFrom(const CGXDelayedRangePool& other);

    void DelayRange(const CGXRange& range);
    // Every pending range that reaches past range's columns is cut at them; the parts outside are
    // appended as ranges of their own with the same evaluated rows.
    void SplitAtColumns(const CGXRange& range);
    // True when cells of range are pending; then firstCols and lastCols hold, one entry a row of
    // range, the first and last pending column of that row (0xFFFFFFFF and 0 for none). The cells
    // returned count as evaluated from then on.
    bool GetRowsToEvaluate(const CGXRange& range, std::vector<std::uint32_t>& firstCols,
                           std::vector<std::uint32_t>& lastCols);
    void RemoveAll() { m_ranges.clear(); }
    void RemoveComplete();
    void LimitRows(std::uint32_t rows);
    void LimitCols(std::uint32_t cols);

    std::vector<std::unique_ptr<CGXDelayedRange>> m_ranges;
};

class CGXSpanCellPool : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXSpanCellPool)
public:
    void Serialize(platform::Archive& ar) override;
    // The span that holds the cell: its columns from the start-column array, its rows from the
    // start-row array; parts not found are left as they were. False when neither was found.
    virtual bool GetSpanCellsRowCol(std::uint32_t row, std::uint32_t col, CGXRange& range) const;
    // Stores (store true) or clears the span top..bottom, left..right; false when nothing changed
    // or memory ran out.
    virtual bool SetSpanCellsRowCol(std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                                    std::uint32_t right, bool store = true);
    virtual void InsertRows(std::uint32_t row, std::uint32_t count);
    virtual void RemoveRows(std::uint32_t first, std::uint32_t last);
    virtual void MoveRows(std::uint32_t first, std::uint32_t last, std::uint32_t dest);
    virtual void InsertCols(std::uint32_t col, std::uint32_t count);
    virtual void RemoveCols(std::uint32_t first, std::uint32_t last);
    virtual void MoveCols(std::uint32_t first, std::uint32_t last, std::uint32_t dest);
    // Forgets every entry from a row (column) on, so that no span keeps a start the lines moved
    // away from; a span that began before it keeps its part before it when that holds more than
    // one cell.
    void DropRowsFrom(std::uint32_t row);
    void DropColsFrom(std::uint32_t col);
    virtual void CopyFrom(const CGXSpanCellPool& other);

    void Empty();
    // Empties the pool and stores every range of list as a span, stopping at the first failure.
    bool InitFromRangeList(const CGXRangeList& list);

    // Indexed by column: for each cell of a span the span's first row, else 0xFFFFFFFF.
    CGXDWordArrayPtrArray m_startRows;
    // Indexed by row: for each cell of a span the span's first column, else 0xFFFFFFFF.
    CGXDWordArrayPtrArray m_startCols;
};

class CGXDelayedRangePoolImp : public CGXAbstractDelayedRangePoolImp {
public:
    CGXDelayedRangePool* CreateDelayedRangePool(const CGXDelayedRangePool& source) override;
    CGXDelayedRangePool* CreateDelayedRangePool() override;
    void CopyDelayedRangePool(CGXDelayedRangePool& target, const CGXDelayedRangePool& source) override;
};

class CGXSpanCellPoolImp : public CGXAbstractSpanCellPoolImp {
public:
    CGXSpanCellPool* CreateSpanCellPool(const CGXSpanCellPool& source) override;
    CGXSpanCellPool* CreateSpanCellPool() override;
    void CopySpanCellPool(CGXSpanCellPool& target, const CGXSpanCellPool& source) override;
    void InsertRows(CGXSpanCellPool* pool, std::uint32_t row, std::uint32_t count) override;
    void RemoveRows(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last) override;
    void MoveRows(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last, std::uint32_t dest) override;
    void InsertCols(CGXSpanCellPool* pool, std::uint32_t col, std::uint32_t count) override;
    void RemoveCols(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last) override;
    void MoveCols(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last, std::uint32_t dest) override;
    void DropRowsFrom(CGXSpanCellPool* pool, std::uint32_t row) override;
    void DropColsFrom(CGXSpanCellPool* pool, std::uint32_t col) override;
};
