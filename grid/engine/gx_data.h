// The grid's default store of cell contents: styles stored sparsely for cells, rows and columns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"
#include "platform/archive.h"

class CGXGridCore;

// Owned objects by index: an array of Size() slots in which only the filled slots are kept, so that
// inserting, removing and moving slots costs in proportion to the filled ones, not to the size. The
// low slots are also found through a direct index (entries point into the kept slots, whose places
// stay put), as long as it stays within a few times the filled slots: a page of cells looks up every
// cell, row and column.
template <class T> class GXSparseSlots {
public:
    using Map = std::map<std::size_t, std::unique_ptr<T>>;

    std::size_t Size() const { return m_size; }
    T* Get(std::size_t i) const
    {
        if (i < m_index.size()) {
            const std::unique_ptr<T>* slot = m_index[i];
            return slot ? slot->get() : nullptr;
        }
        // Past the last filled slot (a line not yet stored, read before it is) nothing is found.
        if (m_filled.empty() || m_filled.rbegin()->first < i)
            return nullptr;
        const auto it = m_filled.find(i);
        return it == m_filled.end() ? nullptr : it->second.get();
    }
    // The slot at i, the array growing to hold it.
    std::unique_ptr<T>& At(std::size_t i)
    {
        // A kept slot is found through the direct index; a new one after the last is appended.
        if (i < m_index.size() && m_index[i])
            return *m_index[i];
        m_size = std::max(m_size, i + 1);
        const bool last = m_filled.empty() || m_filled.rbegin()->first < i;
        std::unique_ptr<T>& slot = last ? m_filled.emplace_hint(m_filled.end(), i, nullptr)->second
                                        : m_filled.try_emplace(i).first->second;
        if (i < m_index.size())
            m_index[i] = &slot;
        else if (i == m_index.size() && i < IndexLimit())
            m_index.push_back(&slot);
        else if (i < IndexLimit())
            IndexUpTo(i + 1);
        return slot;
    }
    void Set(std::size_t i, std::unique_ptr<T> value) { At(i) = std::move(value); }
    // Hints for reading slot i soon, one step of the way to its object at a time (nothing changes):
    // the place of its entry in the direct index, its entry, and its object. Each step reads only
    // what the step before asked for.
    const void* IndexPlace(std::size_t i) const { return i < m_index.size() ? &m_index[i] : nullptr; }
    const void* EntryPlace(std::size_t i) const { return i < m_index.size() ? m_index[i] : nullptr; }
    const void* ObjectPlace(std::size_t i) const
    {
        const std::unique_ptr<T>* slot = i < m_index.size() ? m_index[i] : nullptr;
        return slot ? slot->get() : nullptr;
    }
    // How many slots the direct index covers, and the entry of slot i below that (null: none filled).
    std::size_t Indexed() const { return m_index.size(); }
    std::unique_ptr<T>* IndexedEntry(std::size_t i) const { return m_index[i]; }
    std::unique_ptr<T> Take(std::size_t i)
    {
        const auto it = m_filled.find(i);
        if (it == m_filled.end())
            return nullptr;
        std::unique_ptr<T> value = std::move(it->second);
        if (i < m_index.size())
            m_index[i] = nullptr;
        m_filled.erase(it);
        return value;
    }
    // Grows with empty slots or drops the slots from n on.
    void Resize(std::size_t n)
    {
        m_filled.erase(m_filled.lower_bound(n), m_filled.end());
        if (m_index.size() > n)
            m_index.resize(n);
        m_size = n;
    }
    void Clear()
    {
        m_filled.clear();
        m_index.clear();
        m_size = 0;
    }
    // count empty slots before slot at (nothing when at is beyond the end).
    void InsertEmpty(std::size_t at, std::size_t count)
    {
        if (at >= m_size || count == 0)
            return;
        Shift(at, count, true);
        m_size += count;
        Reindex(at);
    }
    // Removes count slots from slot from (kept to the array).
    void Erase(std::size_t from, std::size_t count)
    {
        if (from >= m_size)
            return;
        count = std::min(count, m_size - from);
        const std::size_t indexed = m_index.size();
        m_index.resize(std::min(indexed, from));
        m_filled.erase(m_filled.lower_bound(from), m_filled.lower_bound(from + count));
        Shift(from + count, count, false);
        m_size -= count;
        IndexUpTo(std::min({indexed, m_size, IndexLimit()}));
    }
    // The filled slots in rising order of their index. Their contents may change; slots are added and
    // removed through the members above only.
    const Map& Filled() const { return m_filled; }
    Map& Filled() { return m_filled; }

private:
    // Moves every filled slot from index first on up or down by n.
    void Shift(std::size_t first, std::size_t n, bool up)
    {
        std::vector<typename Map::node_type> moved;
        for (auto it = m_filled.lower_bound(first); it != m_filled.end();)
            moved.push_back(m_filled.extract(it++));
        for (auto& node : moved) {
            node.key() = up ? node.key() + n : node.key() - n;
            m_filled.insert(std::move(node));
        }
    }
    // The direct index covers at most this many slots.
    std::size_t IndexLimit() const { return std::max<std::size_t>(4096, 4 * m_filled.size()); }
    // Extends the direct index to the slots below n.
    void IndexUpTo(std::size_t n)
    {
        const std::size_t from = m_index.size();
        if (n <= from)
            return;
        m_index.resize(n, nullptr);
        for (auto it = m_filled.lower_bound(from); it != m_filled.end() && it->first < n; ++it)
            m_index[it->first] = &it->second;
    }
    // Indexes the slots from first on anew after they moved, as far as the index went.
    void Reindex(std::size_t first)
    {
        const std::size_t indexed = m_index.size();
        if (first >= indexed)
            return;
        m_index.resize(first);
        IndexUpTo(std::min({indexed, m_size, IndexLimit()}));
    }

    Map m_filled;
    std::vector<std::unique_ptr<T>*> m_index; // slot i's entry in m_filled, or null; below Size()
    std::size_t m_size = 0;
};

// Owned styles by index (null: none stored); copies are deep.
class CGXStylePtrArray : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXStylePtrArray)
public:
    CGXStylePtrArray() = default;
    CGXStylePtrArray(const CGXStylePtrArray& other);
    CGXStylePtrArray& operator=(const CGXStylePtrArray& other);
    void Serialize(platform::Archive& ar) override;

    std::size_t GetSize() const { return m_items.Size(); }
    CGXStyle* GetAt(std::size_t i) const { return m_items.Get(i); }
    void SetAtGrow(std::size_t i, std::unique_ptr<CGXStyle> style) { m_items.Set(i, std::move(style)); }
    void SetSize(std::size_t n) { m_items.Resize(n); }
    void DeleteAll() { m_items.Clear(); }

    GXSparseSlots<CGXStyle> m_items;
};

// Owned style arrays by row; copies are deep.
class CGXStylePtrArrayPtrArray : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXStylePtrArrayPtrArray)
public:
    CGXStylePtrArrayPtrArray() = default;
    CGXStylePtrArrayPtrArray(const CGXStylePtrArrayPtrArray& other);
    CGXStylePtrArrayPtrArray& operator=(const CGXStylePtrArrayPtrArray& other);
    void Serialize(platform::Archive& ar) override;

    std::size_t GetSize() const { return m_items.Size(); }
    CGXStylePtrArray* GetAt(std::size_t i) const { return m_items.Get(i); }
    void SetSize(std::size_t n) { m_items.Resize(n); }
    void DeleteAll() { m_items.Clear(); }

    GXSparseSlots<CGXStylePtrArray> m_items;
};

// The styles that a move of cells overwrote, with their cells: kept by the move's undo command.
class CGXDataUndoMoveCellsInfo {
public:
    struct Entry {
        ROWCOL row = 0, col = 0;
        std::unique_ptr<CGXStyle> style;
    };
    std::vector<Entry> m_entries;
};

class CGXData : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXData)
public:
    CGXData();
    ~CGXData() override;
    CGXData(const CGXData&) = delete;
    CGXData& operator=(const CGXData&) = delete;

    void Serialize(platform::Archive& ar) override;
    virtual void DeleteContents();
    virtual void Assign(const CGXData& other);
    virtual void InitParam(void*) {}
    virtual ROWCOL GetRowCount() const { return m_nRows; }
    virtual ROWCOL GetColCount() const { return m_nCols; }
    virtual bool StoreRowCount(ROWCOL count);
    virtual bool StoreColCount(ROWCOL count);
    virtual bool StoreInsertRows(ROWCOL row, ROWCOL count);
    virtual bool StoreInsertCols(ROWCOL col, ROWCOL count);
    virtual bool StoreRemoveRows(ROWCOL from, ROWCOL to);
    virtual bool StoreRemoveCols(ROWCOL from, ROWCOL to);
    virtual bool StoreMoveRows(ROWCOL from, ROWCOL to, ROWCOL dest);
    virtual bool StoreMoveCols(ROWCOL from, ROWCOL to, ROWCOL dest);
    // Hands the call's flags on to the installed copy feature.
    virtual bool StoreCopyCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol, std::uint32_t flags);
    virtual bool StoreMoveCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol);
    // kind -1: the whole row (row not 0) or column (row 0); other kinds the cell.
    virtual bool StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind);
    virtual bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) const;
    // Front ends of the installed data moves: each answers false without the implementation.
    virtual bool CopyCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol);
    virtual bool MoveCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol,
                           std::unique_ptr<CGXDataUndoMoveCellsInfo>& undoInfo, bool createUndo);
    // The rows (columns) of a range reordered after a sort, through the installed sort data move.
    virtual bool StoreMoveDataRows(const CGXRange& range, const std::vector<ROWCOL>& order);
    virtual bool StoreMoveDataCols(const CGXRange& range, const std::vector<ROWCOL>& order);

    // Computed-cell hooks and their neutral answers.
    virtual bool IsCellChangedByData(ROWCOL, ROWCOL)
    {
        m_styleStatus.SetValue("");
        m_styleStatus.SetIncludeBit(GX_VALUE, false);
        return false;
    }
    virtual void OnComputedCellShown(ROWCOL, ROWCOL, bool) {}
    virtual void OnComputedRangeStored(const CGXRange&) {}
    virtual void UpdateComputedCells(bool) {}
    virtual void ResetComputedCells() {}
    virtual bool GetComputedCellsError(std::string&) { return false; }
    // A store that keeps its own undo log: while the mode is on (SetDataUndoMode answers the former
    // mode) it records what it changes, and GetDataUndoInfo hands that over (none when there is
    // nothing). ApplyDataUndoInfo (info, record undo, first pass) is called before and after lines
    // are inserted again and takes the information over on the second pass; the first pass answers
    // whether the changed cells need a refresh. FreeDataUndoInfo deletes information handed out; what
    // is never given back (a command dropped from the lists) the store keeps until it goes.
    virtual void* GetDataUndoInfo() { return nullptr; }
    virtual bool ApplyDataUndoInfo(void*, bool, bool) { return false; }
    virtual int SetDataUndoMode(int) { return 0; }
    virtual void FreeDataUndoInfo(void*) {}
    // Further hooks for stores that compute their cells: a cell's computed state, a range's and a
    // cell's recalculation (a sort asks for its reordered range's); the base answers false.
    virtual bool GetComputedCellState(ROWCOL, ROWCOL, CGXStyle*) { return false; }
    virtual bool RecalcComputedRange(const CGXRange&, bool) { return false; }
    virtual bool RecalcComputedCell(ROWCOL, ROWCOL, bool) { return false; }

    // The first grid that uses this store (none).
    CGXGridCore* GetFirstGrid() const;

    // Asks the processor to fetch the stored cell (row, col) ahead of reading it, in five steps
    // taken some rows apart (0: the row's entry, 1: the row's array, 2: its index entry for the
    // column, 3: the cell's entry, 4: the lines of the cell's style that hold its flags and value).
    // A hint: nothing changes, and each step reads only what the steps before fetched.
    static constexpr int kPrefetchSteps = 5;
    // The stored style of cell (row, col) as it is, or nullptr where none is stored; what
    // CGXData::GetStyleRowCol copies for a cell, without the copy.
    const CGXStyle* StoredCellStyle(ROWCOL row, ROWCOL col) const;
    void PrefetchCell(ROWCOL row, ROWCOL col, int step) const;
    // The same step for the cells firstCol to lastCol of a row.
    void PrefetchCells(ROWCOL row, ROWCOL firstCol, ROWCOL lastCol, int step) const;

    bool StoreValueRowCol(ROWCOL row, ROWCOL col, const std::string& text, int modifyType, int kind,
                          CGXStyle* style = nullptr);
    std::string GetValueRowCol(ROWCOL row, ROWCOL col, int kind, CGXStyle* style = nullptr);

    ROWCOL m_nRows = 0;
    ROWCOL m_nCols = 0;
    CGXStylePtrArray m_apaRowBaseStyles;
    CGXStylePtrArray m_apaColBaseStyles;
    CGXStylePtrArrayPtrArray m_apapCellStyle;
    CGXStyle m_styleStatus;
    CGXStyle m_styleValue;
};
