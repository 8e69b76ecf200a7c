/*
 * Keeps a grid's styles in sparse arrays: one for whole rows, one for whole columns, and one of
 * row arrays for the cells. Rows and columns count from 1 with index 0 as a line of its own, so an
 * array that covers the full grid has m_nRows + 1 or m_nCols + 1 slots, though arrays may be
 * shorter than the counts. Plain text travels as a style, so value reads and writes end in the
 * style methods. Serialization, moves and copies of cells and sort moves are passed to
 * implementations looked up in the library state at the time of the call.
 */
#include "grid/engine/gx_data.h"

#include <algorithm>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_library_state.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXStylePtrArray, platform::ArchiveObject, 0)
IMPLEMENT_ARCHIVE_SERIAL(CGXStylePtrArrayPtrArray, platform::ArchiveObject, 0)
IMPLEMENT_ARCHIVE_SERIAL(CGXData, platform::ArchiveObject, 0)

// ---- arrays --------------------------------------------------------------------------------

CGXStylePtrArray::CGXStylePtrArray(const CGXStylePtrArray& other) : platform::ArchiveObject()
{
    *this = other;
}

// The copy is built aside and moved in at the end, so an exception while cloning leaves the old
// contents whole. Resizing first keeps trailing empty slots, which the loop over filled slots
// would lose.
CGXStylePtrArray& CGXStylePtrArray::operator=(const CGXStylePtrArray& other)
{
    if (&other == this)
        return *this;
    GXSparseSlots<CGXStyle> items;
    items.Resize(other.m_items.Size());
    for (const auto& [i, style] : other.m_items.Filled())
        if (style)
            items.Set(i, std::unique_ptr<CGXStyle>(style->Clone()));
    // The direct index holds pointers to entries of the map. They survive this move because a
    // moved std::map hands over its nodes without relocating them.
    m_items = std::move(items);
    return *this;
}

void CGXStylePtrArray::Serialize(platform::Archive& ar)
{
    // With no implementation installed nothing is read or written, and the caller gets no sign of
    // it.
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
    GXSparseSlots<CGXStylePtrArray> items;
    items.Resize(other.m_items.Size());
    // Copying a row array clones its styles, so the two stores share no style afterwards.
    for (const auto& [i, row] : other.m_items.Filled())
        if (row)
            items.Set(i, std::make_unique<CGXStylePtrArray>(*row));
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
    // In a destructor this call reaches CGXData's own version; an override in a derived store is
    // not run, as that part is already destroyed.
    DeleteContents();
}

void CGXData::Serialize(platform::Archive& ar)
{
    if (auto* imp = GXGetLibraryState()->m_pGridDocSerializeImp)
        imp->SerializeData(*this, ar);
}

// Drops the stored styles but leaves m_nRows and m_nCols as they are, so the grid keeps its
// dimensions and turns empty.
void CGXData::DeleteContents()
{
    m_apaRowBaseStyles.DeleteAll();
    m_apaColBaseStyles.DeleteAll();
    m_apapCellStyle.DeleteAll();
}

// Replaces styles and counts with deep copies. The scratch styles m_styleStatus and m_styleValue
// are not carried over.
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

// Reaches the new count by removing or adding rows at the end: from 10 to 7 it removes rows 8 to
// 10, from 10 to 12 it inserts 2 before row 11. The calls are virtual, so a derived store's own
// insert and remove take part.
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

// Moves the block from..to so that its first slot ends at index dest; the slots between make room.
template <class T> void BlockMove(GXSparseSlots<T>& v, ROWCOL from, ROWCOL to, ROWCOL dest)
{
    if (to < from || from == dest)
        return;
    std::size_t count = static_cast<std::size_t>(to) - from + 1;
    std::size_t f = from, d = dest;
    // Source and target both lie past the stored slots, so only empty slots would trade places;
    // leaving here avoids growing the array for nothing.
    if (f >= v.Size() && d >= v.Size())
        return;
    // Room is made before the block is taken out, so one index must allow for it. Moving 5..6 to 2
    // opens slots 2 and 3 and pushes the block to 7..8. Moving 2..3 to 5 opens the gap at 7, and
    // the final erase of 2..3 brings the block down to 5..6.
    if (d < f)
        f += count;
    else if (f < d)
        d += count;
    // InsertEmpty does nothing at or beyond the end, so there the array has to be grown instead.
    if (d >= v.Size())
        v.Resize(d + count);
    else
        v.InsertEmpty(d, count);
    // The block is collected before it is stored again, because Set adds entries to the very map
    // being walked.
    std::vector<std::pair<std::size_t, std::unique_ptr<T>>> block;
    for (auto it = v.Filled().lower_bound(f); it != v.Filled().end() && it->first < f + count; ++it)
        block.emplace_back(it->first - f + d, std::move(it->second));
    for (auto& [at, value] : block)
        if (value)
            v.Set(at, std::move(value));
    // Also discards the emptied entries that the moved-out values left behind.
    v.Erase(f, count);
}

} // namespace

bool CGXData::StoreInsertRows(ROWCOL row, ROWCOL count)
{
    // Where the array ends before this row nothing shifts, yet the count below still grows: rows
    // without styles need no slots.
    m_apaRowBaseStyles.m_items.InsertEmpty(row, count);
    m_apapCellStyle.m_items.InsertEmpty(row, count);
    m_nRows += count;
    return true;
}

bool CGXData::StoreInsertCols(ROWCOL col, ROWCOL count)
{
    m_apaColBaseStyles.m_items.InsertEmpty(col, count);
    // Each row has an array of its own length, and one that ends before col is left unchanged.
    for (auto& [index, row] : m_apapCellStyle.m_items.Filled())
        if (row)
            row->m_items.InsertEmpty(col, count);
    m_nCols += count;
    return true;
}

bool CGXData::StoreRemoveRows(ROWCOL from, ROWCOL to)
{
    // Having nothing to remove counts as success. The check also protects the subtraction below:
    // with 10 rows and from 12, it would otherwise not yield a count of removed rows.
    if (from > m_nRows || to < from)
        return true;
    m_apaRowBaseStyles.m_items.Erase(from, std::size_t(to) - from + 1);
    m_apapCellStyle.m_items.Erase(from, std::size_t(to) - from + 1);
    // Only the rows that exist are removed.
    m_nRows -= std::min(to, m_nRows) - from + 1;
    return true;
}

bool CGXData::StoreRemoveCols(ROWCOL from, ROWCOL to)
{
    if (from > m_nCols || to < from)
        return true;
    m_apaColBaseStyles.m_items.Erase(from, std::size_t(to) - from + 1);
    for (auto& [index, row] : m_apapCellStyle.m_items.Filled())
        if (row)
            row->m_items.Erase(from, std::size_t(to) - from + 1);
    // Clipped like the rows: with 10 columns, removing 8 to 20 takes away 3 and leaves 7.
    m_nCols -= std::min(to, m_nCols) - from + 1;
    return true;
}

bool CGXData::StoreMoveRows(ROWCOL from, ROWCOL to, ROWCOL dest)
{
    // Row styles and cells must move by the same arguments, or a row's base style would part from
    // its cells. The row count stays the same.
    BlockMove(m_apaRowBaseStyles.m_items, from, to, dest);
    BlockMove(m_apapCellStyle.m_items, from, to, dest);
    return true;
}

bool CGXData::StoreMoveCols(ROWCOL from, ROWCOL to, ROWCOL dest)
{
    BlockMove(m_apaColBaseStyles.m_items, from, to, dest);
    for (auto& [index, row] : m_apapCellStyle.m_items.Filled())
        if (row)
            BlockMove(row->m_items, from, to, dest);
    return true;
}

CGXGridCore* CGXData::GetFirstGrid() const
{
    return GXGetLibraryState()->GetFirstGrid(this);
}

bool CGXData::StoreCopyCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol, std::uint32_t flags)
{
    auto* imp = GXGetLibraryState()->m_pDataCopyMoveCellsImp;
    return imp && imp->CopyCells(*this, range, destRow, destCol, flags);
}

bool CGXData::StoreMoveCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol)
{
    // The undo variable only satisfies the signature, since no undo information is asked for.
    std::unique_ptr<CGXDataUndoMoveCellsInfo> none;
    return MoveCells(range, destRow, destCol, none, false);
}

bool CGXData::CopyCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol)
{
    auto* imp = GXGetLibraryState()->m_pDataCopyMoveCellsImp;
    return imp && imp->CopyCells(*this, range, destRow, destCol, 0);
}

bool CGXData::MoveCells(const CGXRange& range, ROWCOL destRow, ROWCOL destCol,
                        std::unique_ptr<CGXDataUndoMoveCellsInfo>& undoInfo, bool createUndo)
{
    auto* imp = GXGetLibraryState()->m_pDataCopyMoveCellsImp;
    return imp && imp->MoveCells(*this, range, destRow, destCol, undoInfo, createUndo);
}

bool CGXData::StoreMoveDataRows(const CGXRange& range, const std::vector<ROWCOL>& order)
{
    auto* imp = GXGetLibraryState()->m_pSortMoveDataImp;
    return imp && imp->MoveDataRows(*this, range, order);
}

bool CGXData::StoreMoveDataCols(const CGXRange& range, const std::vector<ROWCOL>& order)
{
    auto* imp = GXGetLibraryState()->m_pSortMoveDataImp;
    return imp && imp->MoveDataCols(*this, range, order);
}

namespace {

// Merges into a stored style or clones the new one into an empty slot. gxExclude on an empty slot
// leaves it null, so callers must drop the entry they created to reach it.
void MergeOrStore(std::unique_ptr<CGXStyle>& slot, const CGXStyle& style, int mode)
{
    if (slot)
        slot->ChangeStyle(style, mode);
    else if (mode != gxExclude)
        slot.reset(style.Clone());
}

} // namespace

// A null style clears the target, and other styles are combined with what is stored according to
// mode. The counts grow to include the position first, even when clearing.
bool CGXData::StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int mode, int kind)
{
    m_nRows = std::max(m_nRows, row);
    m_nCols = std::max(m_nCols, col);
    if (kind == -1) {
        // Row 0 selects the column styles, so kind -1 with row 0 and column 3 addresses column 3
        // as a whole.
        CGXStylePtrArray& array = row != 0 ? m_apaRowBaseStyles : m_apaColBaseStyles;
        const std::size_t index = row != 0 ? row : col;
        if (style)
            MergeOrStore(array.m_items.At(index), *style, mode);
        if (!style || !array.m_items.Get(index))
            array.m_items.Take(index); // an empty slot keeps no entry
        return true;
    }
    if (!style) {
        if (CGXStylePtrArray* cells = m_apapCellStyle.GetAt(row))
            cells->m_items.Take(col);
        return true;
    }
    // Resize drops slots when given a smaller size, so it is called only to grow.
    if (m_apapCellStyle.m_items.Size() < static_cast<std::size_t>(m_nRows) + 1)
        m_apapCellStyle.m_items.Resize(static_cast<std::size_t>(m_nRows) + 1);
    auto& rowSlot = m_apapCellStyle.m_items.At(row);
    if (!rowSlot)
        rowSlot = std::make_unique<CGXStylePtrArray>();
    if (rowSlot->m_items.Size() < static_cast<std::size_t>(m_nCols) + 1)
        rowSlot->m_items.Resize(static_cast<std::size_t>(m_nCols) + 1);
    auto& slot = rowSlot->m_items.At(col);
    bool number = false;
    // The text is tested on the incoming style, but the type is set after the merge on the stored
    // one, because the caller's style is const.
    if (auto* nf = GXGetLibraryState()->m_pNumberFormattingImp;
        nf && mode != gxExclude && kind == 1 && style->Includes(GX_VALUE) && style->GetValueType() != 1)
        number = GXGetDrawingAndFormatting()->IsNumber(style->GetValue(), nullptr, nullptr, nullptr);
    MergeOrStore(slot, *style, mode);
    if (number && slot)
        slot->SetValueType(1);
    if (!slot)
        rowSlot->m_items.Take(col);
    return true;
}

// Answers false and leaves style untouched when nothing is stored there. A cell lookup does not
// fall back to row or column styles; gxCopy replaces style, other modes merge into it.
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

// The store keeps ownership, so the pointer must not be used after the cell is cleared or its row
// removed.
const CGXStyle* CGXData::StoredCellStyle(ROWCOL row, ROWCOL col) const
{
    if (row > m_nRows || col > m_nCols)
        return nullptr;
    const CGXStylePtrArray* cells = m_apapCellStyle.GetAt(row);
    return cells ? cells->GetAt(col) : nullptr;
}

void CGXData::PrefetchCell(ROWCOL row, ROWCOL col, int step) const
{
    const void* place = nullptr;
    if (step == 0) {
        place = m_apapCellStyle.m_items.EntryPlace(row);
    } else if (step == 1) {
        // Steps 0 and 1 go through the direct index alone, so a row beyond it gives no place and
        // no hint.
        place = m_apapCellStyle.m_items.ObjectPlace(row);
    } else if (const CGXStylePtrArray* cells = m_apapCellStyle.GetAt(row)) {
        place = step == 2   ? cells->m_items.IndexPlace(col)
                : step == 3 ? cells->m_items.EntryPlace(col)
                            : cells->m_items.ObjectPlace(col);
    }
    if (!place)
        return;
    // The cast holds because step 4 takes its place from a row's cell slots, whose objects are
    // CGXStyle.
    if (step == 4) // of a style, the lines its flags and value lie in
        static_cast<const CGXStyle*>(place)->PrefetchFlagsAndValue();
    else
        __builtin_prefetch(place);
}

void CGXData::PrefetchCells(ROWCOL row, ROWCOL firstCol, ROWCOL lastCol, int step) const
{
    // The first two steps concern the row alone, so one request serves all its columns.
    if (step < 2) {
        PrefetchCell(row, firstCol, step);
        return;
    }
    const CGXStylePtrArray* cells = m_apapCellStyle.GetAt(row);
    if (!cells)
        return;
    // The 64-bit counter can pass lastCol even when that is the largest value of a narrower
    // ROWCOL, so the loop ends.
    for (std::uint64_t col = firstCol; col <= lastCol; ++col) {
        const void* place = step == 2   ? cells->m_items.IndexPlace(col)
                            : step == 3 ? cells->m_items.EntryPlace(col)
                                        : cells->m_items.ObjectPlace(col);
        if (!place)
            continue;
        if (step == 4)
            static_cast<const CGXStyle*>(place)->PrefetchFlagsAndValue();
        else
            __builtin_prefetch(place);
    }
}

bool CGXData::StoreValueRowCol(ROWCOL row, ROWCOL col, const std::string& text, int mode, int kind,
                               CGXStyle* style)
{
    // Without a style from the caller the shared m_styleValue is used, which GetValueRowCol
    // overwrites too. Freeing it first keeps attributes of an earlier use out of the merge.
    CGXStyle& s = style ? *style : m_styleValue;
    s.Free();
    s.SetValue(text);
    return StoreStyleRowCol(row, col, &s, mode, kind);
}

std::string CGXData::GetValueRowCol(ROWCOL row, ROWCOL col, int kind, CGXStyle* style)
{
    CGXStyle& s = style ? *style : m_styleValue;
    s.Free();
    // The result can be ignored: if nothing is stored, s stays as Free left it and its value is
    // returned.
    GetStyleRowCol(row, col, s, gxOverride, kind);
    return s.GetValue();
}
