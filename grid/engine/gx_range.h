// Cell ranges (a block of cells, whole rows, whole columns, the table) and owning lists of them.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "platform/archive.h"

using ROWCOL = std::uint32_t;

class CGXRange {
public:
    enum Type : std::uint32_t { cells = 0, rows = 1, cols = 2, table = 3 };

    CGXRange() = default;
    explicit CGXRange(const CGXRange* other)
    {
        if (other)
            *this = *other;
    }
    CGXRange(ROWCOL row1, ROWCOL col1, ROWCOL row2, ROWCOL col2) { SetCells(row1, col1, row2, col2); }

    CGXRange& SetCells(ROWCOL row1, ROWCOL col1, ROWCOL row2, ROWCOL col2);
    CGXRange& SetRows(ROWCOL row1, ROWCOL row2);
    CGXRange& SetCols(ROWCOL col1, ROWCOL col2);
    CGXRange& SetTable();
    CGXRange& ExpandRange(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right);

    bool IsCells() const { return rtType == cells; }
    bool IsRows() const { return rtType == rows; }
    bool IsCols() const { return rtType == cols; }
    bool IsTable() const { return rtType == table; }
    bool IsValid() const { return m_bValid != 0; }

    bool IsCellInRange(ROWCOL row, ROWCOL col) const;
    bool GetFirstCell(ROWCOL& row, ROWCOL& col) const;
    bool GetNextCell(ROWCOL& row, ROWCOL& col, bool alongRows = true) const;

    // This range becomes the intersection (union) of a and b; returns its valid flag.
    bool IntersectRange(const CGXRange& a, const CGXRange& b);
    bool UnionRange(const CGXRange& a, const CGXRange& b);

    friend bool operator==(const CGXRange&, const CGXRange&) = default;

    // DWORD top, left, bottom, right, BYTE type, BYTE valid.
    void Write(platform::Archive& ar) const;
    void Read(platform::Archive& ar);

    std::uint32_t rtType = cells;
    ROWCOL top = 0;
    ROWCOL left = 0;
    ROWCOL bottom = 0;
    ROWCOL right = 0;
    std::uint32_t m_bValid = 0;
};

// The range's archive form.
platform::Archive& operator<<(platform::Archive& ar, const CGXRange& range);
platform::Archive& operator>>(platform::Archive& ar, CGXRange& range);

// An ordered list of ranges that the list owns.
class CGXRangeList : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXRangeList)
public:
    using Position = std::list<CGXRange>::iterator;

    CGXRangeList() = default;
    CGXRangeList(const CGXRangeList& other) : platform::ArchiveObject() { *this = other; }
    // Copies every valid range of other, each added at the head (the copy is in reverse order).
    CGXRangeList& operator=(const CGXRangeList& other);

    int GetCount() const { return static_cast<int>(m_list.size()); }
    bool IsEmpty() const { return m_list.empty(); }
    CGXRange& AddTail(const CGXRange& range) { return m_list.emplace_back(range); }
    CGXRange& AddHead(const CGXRange& range) { return m_list.emplace_front(range); }
    CGXRange& GetHead() { return m_list.front(); }
    CGXRange& GetTail() { return m_list.back(); }
    Position begin() { return m_list.begin(); }
    Position end() { return m_list.end(); }
    std::list<CGXRange>::const_iterator begin() const { return m_list.begin(); }
    std::list<CGXRange>::const_iterator end() const { return m_list.end(); }

    void DeleteAll() { m_list.clear(); }
    void DeleteAt(Position pos) { m_list.erase(pos); }
    void DeleteTail()
    {
        if (!m_list.empty())
            m_list.pop_back();
    }

    // excluded: the range not to test (end() for none).
    bool IsCellInList(ROWCOL row, ROWCOL col, Position excluded) const;
    bool IsCellInList(ROWCOL row, ROWCOL col) const;
    // The first range from the head that holds the cell, or end().
    Position FindRange(ROWCOL row, ROWCOL col);
    bool IsAnyCellFromCol(ROWCOL col) const;
    bool IsAnyCellFromRow(ROWCOL row) const;

    bool GetColArray(ROWCOL lastCol, std::vector<ROWCOL>& firsts, std::vector<ROWCOL>& lasts,
                     bool onlyWholeCols) const;
    bool GetRowArray(ROWCOL lastRow, std::vector<ROWCOL>& firsts, std::vector<ROWCOL>& lasts,
                     bool onlyWholeRows) const;

    void InsertRows(ROWCOL row, ROWCOL count);
    void InsertCols(ROWCOL col, ROWCOL count);
    void RemoveRows(ROWCOL from, ROWCOL to, ROWCOL lastRow);
    void RemoveCols(ROWCOL from, ROWCOL to, ROWCOL lastCol);
    void MoveRows(ROWCOL from, ROWCOL to, ROWCOL dest, ROWCOL lastRow);
    void MoveCols(ROWCOL from, ROWCOL to, ROWCOL dest, ROWCOL lastCol);

    void Serialize(platform::Archive& ar) override;

private:
    std::list<CGXRange> m_list;
};
