#include "grid/features/gx_data_moves.h"

#include <algorithm>

#include "grid/engine/gx_data.h"

namespace {

constexpr std::uint64_t kLastIndex = 0xFFFFFFFEu;

struct PlacedStyle {
    ROWCOL row, col;
    std::unique_ptr<CGXStyle> style;
};

// Calls f(row, col, slot) for every stored cell style of the block (slots may be emptied by f).
template <class F>
void ForEachCell(CGXData& data, std::uint64_t top, std::uint64_t left, std::uint64_t bottom, std::uint64_t right, F f)
{
    auto& rows = data.m_apapCellStyle.m_items.Filled();
    for (auto r = rows.lower_bound(top); r != rows.end() && r->first <= bottom; ++r) {
        if (!r->second)
            continue;
        auto& cols = r->second->m_items.Filled();
        for (auto c = cols.lower_bound(left); c != cols.end() && c->first <= right; ++c)
            if (c->second)
                f(static_cast<ROWCOL>(r->first), static_cast<ROWCOL>(c->first), c->second);
    }
}

// Detaches every style of the block, leaving its cells empty.
std::vector<PlacedStyle> TakeBlock(CGXData& data, std::uint64_t top, std::uint64_t left, std::uint64_t bottom,
                                   std::uint64_t right)
{
    std::vector<PlacedStyle> taken;
    ForEachCell(data, top, left, bottom, right, [&](ROWCOL row, ROWCOL col, std::unique_ptr<CGXStyle>& slot) {
        taken.push_back({row, col, std::move(slot)});
    });
    // Drop the emptied slots so that the arrays keep only filled ones.
    for (const PlacedStyle& p : taken)
        if (CGXStylePtrArray* cells = data.m_apapCellStyle.GetAt(p.row))
            cells->m_items.Take(p.col);
    return taken;
}

void Put(CGXData& data, ROWCOL row, ROWCOL col, std::unique_ptr<CGXStyle> style)
{
    std::unique_ptr<CGXStylePtrArray>& cells = data.m_apapCellStyle.m_items.At(row);
    if (!cells)
        cells = std::make_unique<CGXStylePtrArray>();
    cells->SetAtGrow(col, std::move(style));
}

bool EmptyBlock(const CGXRange& range)
{
    return range.bottom < range.top || range.right < range.left;
}

// True when order holds each of 0..n-1 once and the rows first..first+n-1 exist as indexes.
bool IsPermutation(const std::vector<std::uint32_t>& order, std::uint64_t first)
{
    const std::size_t n = order.size();
    if (n == 0 || first + n - 1 > kLastIndex)
        return n == 0;
    std::vector<bool> seen(n, false);
    for (std::uint32_t k : order) {
        if (k >= n || seen[k])
            return false;
        seen[k] = true;
    }
    return true;
}

// Entry i of the slots first + order[i] moves to first + i; the pointers move, nothing is copied.
// A kept slot whose place stays filled takes its new entry where it is; only places that become
// empty or filled are removed or added.
template <class T> void Reorder(GXSparseSlots<T>& slots, std::uint64_t first, const std::vector<std::uint32_t>& order)
{
    const std::size_t n = order.size();
    auto& filled = slots.Filled();
    std::vector<std::unique_ptr<T>> taken(n);
    std::vector<std::pair<std::size_t, std::unique_ptr<T>>> added;
    std::vector<std::size_t> emptied;
    // Places the taken entry of order[i] at first + i, where slot is its entry (null: none filled).
    const auto place = [&](std::size_t i, std::unique_ptr<T>* slot) {
        std::unique_ptr<T>& value = taken[order[i]];
        if (slot) {
            if (!value)
                emptied.push_back(first + i);
            *slot = std::move(value);
        } else if (value) {
            added.emplace_back(first + i, std::move(value));
        }
    };
    if (first + n <= slots.Indexed()) {
        // Through the direct index, each entry asked for some places ahead of its turn: the entries
        // lie scattered in memory, and a walk of the map waits for each in turn.
        constexpr std::size_t kAhead = 8;
        const auto ahead = [&](std::size_t i) {
            if (i + kAhead < n)
                if (const std::unique_ptr<T>* entry = slots.IndexedEntry(first + i + kAhead))
                    __builtin_prefetch(entry);
        };
        for (std::size_t i = 0; i < n; ++i) {
            ahead(i);
            if (std::unique_ptr<T>* slot = slots.IndexedEntry(first + i))
                taken[i] = std::move(*slot);
        }
        for (std::size_t i = 0; i < n; ++i) {
            ahead(i);
            place(i, slots.IndexedEntry(first + i));
        }
    } else {
        const auto begin = filled.lower_bound(first), end = filled.lower_bound(first + n);
        for (auto it = begin; it != end; ++it)
            taken[it->first - first] = std::move(it->second);
        auto it = begin;
        for (std::size_t i = 0; i < n; ++i) {
            const bool kept = it != end && it->first == first + i;
            place(i, kept ? &it->second : nullptr);
            if (kept)
                ++it;
        }
    }
    for (std::size_t at : emptied)
        slots.Take(at);
    if (slots.Size() < first + n)
        slots.Resize(first + n);
    for (auto& [at, value] : added)
        slots.Set(at, std::move(value));
    if (slots.Size() == first + n) {
        // The array ends after its last stored entry.
        std::size_t end = 0;
        for (auto it = slots.Filled().rbegin(); it != slots.Filled().rend(); ++it)
            if (it->second) {
                end = it->first + 1;
                break;
            }
        slots.Resize(end);
    }
}

} // namespace

bool CGXDataCopyMoveCellsImp::CopyCells(CGXData& data, const CGXRange& range, std::uint32_t destRow,
                                        std::uint32_t destCol, std::uint32_t /*flags: nothing to choose here*/)
{
    if (EmptyBlock(range))
        return true;
    const std::uint64_t height = std::uint64_t(range.bottom) - range.top;
    const std::uint64_t width = std::uint64_t(range.right) - range.left;
    std::vector<PlacedStyle> copies;
    ForEachCell(data, range.top, range.left, range.bottom, range.right,
                [&](ROWCOL row, ROWCOL col, std::unique_ptr<CGXStyle>& slot) {
                    const std::uint64_t r = std::uint64_t(destRow) + (row - range.top);
                    const std::uint64_t c = std::uint64_t(destCol) + (col - range.left);
                    if (r <= kLastIndex && c <= kLastIndex)
                        copies.push_back({static_cast<ROWCOL>(r), static_cast<ROWCOL>(c),
                                          std::unique_ptr<CGXStyle>(slot->Clone())});
                });
    // Whatever the destination held goes; empty source cells leave empty destination cells.
    (void)TakeBlock(data, destRow, destCol, destRow + height, destCol + width);
    for (PlacedStyle& p : copies)
        Put(data, p.row, p.col, std::move(p.style));
    return true;
}

bool CGXDataCopyMoveCellsImp::MoveCells(CGXData& data, const CGXRange& range, std::uint32_t destRow,
                                        std::uint32_t destCol, std::unique_ptr<CGXDataUndoMoveCellsInfo>& undoInfo,
                                        bool createUndo)
{
    std::vector<PlacedStyle> moved;
    std::vector<PlacedStyle> overwritten;
    if (!EmptyBlock(range)) {
        const std::uint64_t height = std::uint64_t(range.bottom) - range.top;
        const std::uint64_t width = std::uint64_t(range.right) - range.left;
        moved = TakeBlock(data, range.top, range.left, range.bottom, range.right);
        overwritten = TakeBlock(data, destRow, destCol, destRow + height, destCol + width);
        for (PlacedStyle& p : moved) {
            const std::uint64_t r = std::uint64_t(destRow) + (p.row - range.top);
            const std::uint64_t c = std::uint64_t(destCol) + (p.col - range.left);
            if (r <= kLastIndex && c <= kLastIndex)
                Put(data, static_cast<ROWCOL>(r), static_cast<ROWCOL>(c), std::move(p.style));
        }
    }
    if (undoInfo) {
        // What an earlier move overwrote comes back.
        for (CGXDataUndoMoveCellsInfo::Entry& e : undoInfo->m_entries)
            if (e.style)
                Put(data, e.row, e.col, std::move(e.style));
        undoInfo->m_entries.clear();
    }
    if (createUndo) {
        if (!undoInfo)
            undoInfo = std::make_unique<CGXDataUndoMoveCellsInfo>();
        for (PlacedStyle& p : overwritten)
            undoInfo->m_entries.push_back({p.row, p.col, std::move(p.style)});
    }
    return true;
}

bool CGXGridSortMoveDataImp::MoveDataRows(CGXData& data, const CGXRange& range, const std::vector<std::uint32_t>& order)
{
    if (!IsPermutation(order, range.top))
        return false;
    Reorder(data.m_apapCellStyle.m_items, range.top, order);
    Reorder(data.m_apaRowBaseStyles.m_items, range.top, order);
    return true;
}

bool CGXGridSortMoveDataImp::MoveDataCols(CGXData& data, const CGXRange& range, const std::vector<std::uint32_t>& order)
{
    if (!IsPermutation(order, range.left))
        return false;
    Reorder(data.m_apaColBaseStyles.m_items, range.left, order);
    for (auto& [row, cells] : data.m_apapCellStyle.m_items.Filled())
        if (cells)
            Reorder(cells->m_items, range.left, order);
    return true;
}
