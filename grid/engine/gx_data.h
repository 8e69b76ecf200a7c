// The grid's default store of cell contents: styles stored sparsely for cells, rows and columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"
#include "platform/archive.h"

// Owned styles by index (null: none stored); copies are deep.
class CGXStylePtrArray : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXStylePtrArray)
public:
    CGXStylePtrArray() = default;
    CGXStylePtrArray(const CGXStylePtrArray& other);
    CGXStylePtrArray& operator=(const CGXStylePtrArray& other);
    void Serialize(platform::Archive& ar) override;

    std::size_t GetSize() const { return m_items.size(); }
    CGXStyle* GetAt(std::size_t i) const { return i < m_items.size() ? m_items[i].get() : nullptr; }
    void SetAtGrow(std::size_t i, std::unique_ptr<CGXStyle> style);
    void SetSize(std::size_t n) { m_items.resize(n); }
    void DeleteAll() { m_items.clear(); }

    std::vector<std::unique_ptr<CGXStyle>> m_items;
};

// Owned style arrays by row; copies are deep.
class CGXStylePtrArrayPtrArray : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXStylePtrArrayPtrArray)
public:
    CGXStylePtrArrayPtrArray() = default;
    CGXStylePtrArrayPtrArray(const CGXStylePtrArrayPtrArray& other);
    CGXStylePtrArrayPtrArray& operator=(const CGXStylePtrArrayPtrArray& other);
    void Serialize(platform::Archive& ar) override;

    std::size_t GetSize() const { return m_items.size(); }
    CGXStylePtrArray* GetAt(std::size_t i) const { return i < m_items.size() ? m_items[i].get() : nullptr; }
    void SetSize(std::size_t n) { m_items.resize(n); }
    void DeleteAll() { m_items.clear(); }

    std::vector<std::unique_ptr<CGXStylePtrArray>> m_items;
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
    virtual bool StoreCopyCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol);
    virtual bool StoreMoveCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol);
    // kind -1: the whole row (row not 0) or column (row 0); other kinds the cell.
    virtual bool StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind);
    virtual bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) const;
    virtual bool StoreMoveDataRows(const void* sortKeys, const void* moveData);
    virtual bool StoreMoveDataCols(const void* sortKeys, const void* moveData);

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
    virtual void* GetDataUndoInfo() { return nullptr; }
    virtual bool ApplyDataUndoInfo(void*, bool, bool) { return false; }
    virtual int SetDataUndoMode(int) { return 0; }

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
