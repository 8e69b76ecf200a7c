#include "grid/engine/gx_data.h"

#include <algorithm>

#include "grid/engine/gx_library_state.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXStylePtrArray, platform::ArchiveObject, 0)
IMPLEMENT_ARCHIVE_SERIAL(CGXStylePtrArrayPtrArray, platform::ArchiveObject, 0)
IMPLEMENT_ARCHIVE_SERIAL(CGXData, platform::ArchiveObject, 0)

// ---- arrays --------------------------------------------------------------------------------

CGXStylePtrArray::CGXStylePtrArray(const CGXStylePtrArray& other) : platform::ArchiveObject()
{
    *this = other;
}

CGXStylePtrArray& CGXStylePtrArray::operator=(const CGXStylePtrArray& other)
{
    if (&other == this)
        return *this;
    std::vector<std::unique_ptr<CGXStyle>> items(other.m_items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (other.m_items[i])
            items[i].reset(other.m_items[i]->Clone());
    m_items = std::move(items);
    return *this;
}

void CGXStylePtrArray::SetAtGrow(std::size_t i, std::unique_ptr<CGXStyle> style)
{
    if (i >= m_items.size())
        m_items.resize(i + 1);
    m_items[i] = std::move(style);
}

void CGXStylePtrArray::Serialize(platform::Archive& ar)
{
    if (auto* imp = GXGetLibraryState()->m_pGridDocSerializeImp)
        imp->SerializeStyleArray(*this, ar);
}

CGXStylePtrArrayPtrArray::CGXStylePtrArrayPtrArray(const CGXStylePtrArrayPtrArray& other)
    : platform::ArchiveObject()
{
    *this = other;
}

CGXStylePtrArrayPtrArray& CGXStylePtrArrayPtrArray::operator=(const CGXStylePtrArrayPtrArray& other)
{
    if (&other == this)
        return *this;
    std::vector<std::unique_ptr<CGXStylePtrArray>> items(other.m_items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (other.m_items[i])
            items[i] = std::make_unique<CGXStylePtrArray>(*other.m_items[i]);
    m_items = std::move(items);
    return *this;
}

void CGXStylePtrArrayPtrArray::Serialize(platform::Archive& ar)
{
    if (auto* imp = GXGetLibraryState()->m_pGridDocSerializeImp)
        imp->SerializeStyleRowArray(*this, ar);
}

// ---- data store ----------------------------------------------------------------------------

CGXData::CGXData() = default;

CGXData::~CGXData()
{
    DeleteContents();
}

void CGXData::Serialize(platform::Archive& ar)
{
    if (auto* imp = GXGetLibraryState()->m_pGridDocSerializeImp)
        imp->SerializeData(*this, ar);
}

void CGXData::DeleteContents()
{
    m_apaRowBaseStyles.DeleteAll();
    m_apaColBaseStyles.DeleteAll();
    m_apapCellStyle.DeleteAll();
}

void CGXData::Assign(const CGXData& other)
{
    if (&other == this)
        return;
    m_apapCellStyle = other.m_apapCellStyle;
    m_apaRowBaseStyles = other.m_apaRowBaseStyles;
    m_apaColBaseStyles = other.m_apaColBaseStyles;
    m_nRows = other.m_nRows;
    m_nCols = other.m_nCols;
}

bool CGXData::StoreRowCount(ROWCOL count)
{
    if (count < m_nRows)
        StoreRemoveRows(count + 1, m_nRows);
    else if (count > m_nRows)
        StoreInsertRows(m_nRows + 1, count - m_nRows);
    return true;
}

bool CGXData::StoreColCount(ROWCOL count)
{
    if (count < m_nCols)
        StoreRemoveCols(count + 1, m_nCols);
    else if (count > m_nCols)
        StoreInsertCols(m_nCols + 1, count - m_nCols);
    return true;
}

namespace {

// Inserts count empty entries at index at (nothing beyond the end: unstored entries are empty).
template <class T> void InsertEmpty(std::vector<std::unique_ptr<T>>& v, std::size_t at, std::size_t count)
{
    if (at >= v.size() || count == 0)
        return;
    const std::size_t old = v.size();
    v.resize(old + count);
    std::move_backward(v.begin() + static_cast<std::ptrdiff_t>(at),
                       v.begin() + static_cast<std::ptrdiff_t>(old), v.end());
}

template <class T> void InsertNulls(std::vector<std::unique_ptr<T>>& v, ROWCOL at, ROWCOL count)
{
    InsertEmpty(v, at, count);
}

// Removes from..to (clipped to the array), deleting what they hold.
template <class T> void RemoveRange(std::vector<std::unique_ptr<T>>& v, ROWCOL from, ROWCOL to)
{
    if (from >= v.size() || to < from)
        return;
    const std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(to) + 1, v.size());
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(end));
}

// Moves the block from..to so that its first entry ends at index dest.
template <class T> void BlockMove(std::vector<std::unique_ptr<T>>& v, ROWCOL from, ROWCOL to, ROWCOL dest)
{
    if (to < from || from == dest)
        return;
    std::size_t count = static_cast<std::size_t>(to) - from + 1;
    std::size_t f = from, d = dest;
    if (f >= v.size() && d >= v.size())
        return;
    if (d < f)
        f += count;
    else if (f < d)
        d += count;
    if (d >= v.size())
        v.resize(d + count);
    else
        InsertEmpty(v, d, count);
    for (std::size_t i = 0; i < count && f + i < v.size(); ++i)
        if (v[f + i])
            v[d + i] = std::move(v[f + i]);
    if (f < v.size())
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(f),
                v.begin() + static_cast<std::ptrdiff_t>(f + std::min(count, v.size() - f)));
}

} // namespace

bool CGXData::StoreInsertRows(ROWCOL row, ROWCOL count)
{
    InsertNulls(m_apaRowBaseStyles.m_items, row, count);
    InsertNulls(m_apapCellStyle.m_items, row, count);
    m_nRows += count;
    return true;
}

bool CGXData::StoreInsertCols(ROWCOL col, ROWCOL count)
{
    InsertNulls(m_apaColBaseStyles.m_items, col, count);
    for (auto& row : m_apapCellStyle.m_items)
        if (row)
            InsertNulls(row->m_items, col, count);
    m_nCols += count;
    return true;
}

bool CGXData::StoreRemoveRows(ROWCOL from, ROWCOL to)
{
    if (from > m_nRows || to < from)
        return true;
    RemoveRange(m_apaRowBaseStyles.m_items, from, to);
    RemoveRange(m_apapCellStyle.m_items, from, to);
    // Only the rows that exist are removed.
    m_nRows -= std::min(to, m_nRows) - from + 1;
    return true;
}

bool CGXData::StoreRemoveCols(ROWCOL from, ROWCOL to)
{
    if (from > m_nCols || to < from)
        return true;
    RemoveRange(m_apaColBaseStyles.m_items, from, to);
    for (auto& row : m_apapCellStyle.m_items)
        if (row)
            RemoveRange(row->m_items, from, to);
    m_nCols -= std::min(to, m_nCols) - from + 1;
    return true;
}

bool CGXData::StoreMoveRows(ROWCOL from, ROWCOL to, ROWCOL dest)
{
    BlockMove(m_apaRowBaseStyles.m_items, from, to, dest);
    BlockMove(m_apapCellStyle.m_items, from, to, dest);
    return true;
}

bool CGXData::StoreMoveCols(ROWCOL from, ROWCOL to, ROWCOL dest)
{
    BlockMove(m_apaColBaseStyles.m_items, from, to, dest);
    for (auto& row : m_apapCellStyle.m_items)
        if (row)
            BlockMove(row->m_items, from, to, dest);
    return true;
}

bool CGXData::StoreCopyCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol)
{
    auto* imp = GXGetLibraryState()->m_pDataCopyMoveCellsImp;
    return imp && imp->StoreCopyCells(*this, range, destRow, destCol);
}

bool CGXData::StoreMoveCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol)
{
    auto* imp = GXGetLibraryState()->m_pDataCopyMoveCellsImp;
    return imp && imp->StoreMoveCells(*this, range, destRow, destCol);
}

bool CGXData::StoreMoveDataRows(const void* sortKeys, const void* moveData)
{
    auto* imp = GXGetLibraryState()->m_pSortMoveDataImp;
    return imp && imp->StoreMoveDataRows(*this, sortKeys, moveData);
}

bool CGXData::StoreMoveDataCols(const void* sortKeys, const void* moveData)
{
    auto* imp = GXGetLibraryState()->m_pSortMoveDataImp;
    return imp && imp->StoreMoveDataCols(*this, sortKeys, moveData);
}

namespace {

void MergeOrStore(std::unique_ptr<CGXStyle>& slot, const CGXStyle& style, int mode)
{
    if (slot)
        slot->ChangeStyle(style, mode);
    else if (mode != gxExclude)
        slot.reset(style.Clone());
}

} // namespace

bool CGXData::StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int mode, int kind)
{
    m_nRows = std::max(m_nRows, row);
    m_nCols = std::max(m_nCols, col);
    if (kind == -1) {
        CGXStylePtrArray& array = row != 0 ? m_apaRowBaseStyles : m_apaColBaseStyles;
        const std::size_t index = row != 0 ? row : col;
        if (style) {
            if (index >= array.m_items.size())
                array.m_items.resize(index + 1);
            MergeOrStore(array.m_items[index], *style, mode);
        } else if (index < array.m_items.size()) {
            array.m_items[index].reset();
        }
        return true;
    }
    if (!style) {
        if (CGXStylePtrArray* cells = m_apapCellStyle.GetAt(row); cells && col < cells->m_items.size())
            cells->m_items[col].reset();
        return true;
    }
    if (m_apapCellStyle.m_items.size() < static_cast<std::size_t>(m_nRows) + 1)
        m_apapCellStyle.m_items.resize(static_cast<std::size_t>(m_nRows) + 1);
    auto& rowSlot = m_apapCellStyle.m_items[row];
    if (!rowSlot)
        rowSlot = std::make_unique<CGXStylePtrArray>();
    if (rowSlot->m_items.size() < static_cast<std::size_t>(m_nCols) + 1)
        rowSlot->m_items.resize(static_cast<std::size_t>(m_nCols) + 1);
    auto& slot = rowSlot->m_items[col];
    bool number = false;
    if (auto* nf = GXGetLibraryState()->m_pNumberFormattingImp;
        nf && mode != gxExclude && kind == 1 && style->Includes(GX_VALUE) && style->GetValueType() != 1)
        number = nf->IsNumber(style->GetValue());
    MergeOrStore(slot, *style, mode);
    if (number && slot)
        slot->SetValueType(1);
    return true;
}

bool CGXData::GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int mode, int kind) const
{
    if (row > m_nRows || col > m_nCols)
        return false;
    const CGXStyle* stored = nullptr;
    if (kind == -1)
        stored = row != 0 ? m_apaRowBaseStyles.GetAt(row) : m_apaColBaseStyles.GetAt(col);
    else if (const CGXStylePtrArray* cells = m_apapCellStyle.GetAt(row))
        stored = cells->GetAt(col);
    if (!stored)
        return false;
    if (mode == gxCopy)
        style = *stored;
    else
        style.ChangeStyle(*stored, mode);
    return true;
}

bool CGXData::StoreValueRowCol(ROWCOL row, ROWCOL col, const std::string& text, int mode, int kind,
                               CGXStyle* style)
{
    CGXStyle& s = style ? *style : m_styleValue;
    s.Free();
    s.SetValue(text);
    return StoreStyleRowCol(row, col, &s, mode, kind);
}

std::string CGXData::GetValueRowCol(ROWCOL row, ROWCOL col, int kind, CGXStyle* style)
{
    CGXStyle& s = style ? *style : m_styleValue;
    s.Free();
    GetStyleRowCol(row, col, s, gxOverride, kind);
    return s.GetValue();
}
