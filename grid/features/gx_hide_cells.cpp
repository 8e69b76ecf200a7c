#include "grid/features/gx_hide_cells.h"

#include <algorithm>
#include <memory>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_range_pools.h"
#include "platform/string_table.h"

namespace {

// A bit array as flags and back, over the lines it touches.
std::vector<bool> Unpack(const std::vector<std::uint8_t>& bits, std::size_t size)
{
    std::vector<bool> flags(size);
    for (std::size_t i = 0; i < size; ++i)
        flags[i] = GXGetHiddenBit(bits, static_cast<std::uint32_t>(i));
    return flags;
}

void Pack(std::vector<std::uint8_t>& bits, const std::vector<bool>& flags)
{
    bits.assign((flags.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            bits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
}

// Showing again (or hiding again) the lines of a hide, with their former states.
class CGXHideLinesCmd : public CGXCommand {
public:
    CGXHideLinesCmd(bool rows, std::uint32_t first, std::uint32_t last, std::vector<bool> former)
        : m_bRows(rows), m_nFirst(first), m_nLast(last), m_former(std::move(former))
    {
    }
    bool Execute(CGXGridCore* grid, int mode) override
    {
        std::unique_ptr<bool[]> flags(new bool[m_former.size()]);
        std::copy(m_former.begin(), m_former.end(), flags.get());
        return m_bRows ? grid->HideRows(m_nFirst, m_nLast, false, flags.get(), GX_INVALIDATE, mode)
                       : grid->HideCols(m_nFirst, m_nLast, false, flags.get(), GX_INVALIDATE, mode);
    }
    std::string GetName() const override
    {
        const std::string* text = platform::FindResourceString(m_bRows ? 20170 : 20171);
        return text ? *text : std::string();
    }

private:
    bool m_bRows;
    std::uint32_t m_nFirst, m_nLast;
    std::vector<bool> m_former;
};

bool HideLines(CGXGridCore* grid, bool rows, std::uint32_t first, std::uint32_t last, bool hide,
               const bool* hideFlags, int flags, int cmdType)
{
    if (last == 0)
        last = first;
    if (last < first || !grid->GetParam())
        return false;
    CGXLongOperation op;
    std::vector<int> heights;
    std::vector<bool> former;
    const std::uint64_t count = std::uint64_t(last) - first + 1;
    heights.reserve(static_cast<std::size_t>(count));
    former.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t n = static_cast<std::uint32_t>(first + i);
        heights.push_back(rows ? grid->GetRowHeight(n) : grid->GetColWidth(n));
        former.push_back(rows ? grid->IsRowHidden(n) : grid->IsColHidden(n));
        const bool now = hideFlags ? hideFlags[i] : hide;
        if (rows)
            grid->StoreHideRow(n, now);
        else
            grid->StoreHideCol(n, now);
        op.NeedMessages();
    }
    CGXGridParam& param = *grid->GetParam();
    for (CGXDelayedRangePool* pool : {param.m_pFloatDelayedScreen.get(), param.m_pMergeDelayed.get()})
        if (pool)
            pool->DelayRange(rows ? CGXRange().SetRows(first, last) : CGXRange().SetCols(first, last));
    if (rows)
        grid->UpdateChangedRowHeights(first, last, heights.data(), flags, true);
    else
        grid->UpdateChangedColWidths(first, last, heights.data(), flags, true);
    if (grid->RecordsUndo(cmdType))
        grid->AddCommand(std::make_unique<CGXHideLinesCmd>(rows, first, last, std::move(former)), cmdType);
    return true;
}

} // namespace

bool GXGetHiddenBit(const std::vector<std::uint8_t>& bits, std::uint32_t n)
{
    return n / 8 < bits.size() && (bits[n / 8] >> (n % 8)) & 1;
}

void GXSetHiddenBit(std::vector<std::uint8_t>& bits, std::uint32_t n, bool hidden)
{
    if (n / 8 >= bits.size()) {
        if (!hidden)
            return;
        bits.resize(n / 8 + 1, 0);
    }
    if (hidden)
        bits[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
    else
        bits[n / 8] &= static_cast<std::uint8_t>(~(1u << (n % 8)));
}

void GXInsertHiddenBits(std::vector<std::uint8_t>& bits, std::uint32_t at, std::uint32_t count)
{
    const std::size_t size = bits.size() * 8;
    if (at >= size || count == 0)
        return;
    std::vector<bool> flags = Unpack(bits, size);
    flags.insert(flags.begin() + at, count, false);
    Pack(bits, flags);
}

void GXRemoveHiddenBits(std::vector<std::uint8_t>& bits, std::uint32_t first, std::uint32_t last)
{
    const std::size_t size = bits.size() * 8;
    if (first >= size || last < first)
        return;
    std::vector<bool> flags = Unpack(bits, size);
    flags.erase(flags.begin() + first, flags.begin() + std::min<std::size_t>(size, std::size_t(last) + 1));
    Pack(bits, flags);
}

void GXMoveHiddenBits(std::vector<std::uint8_t>& bits, std::uint32_t first, std::uint32_t last, std::uint32_t dest)
{
    if (first == dest || last < first)
        return;
    const std::size_t n = std::size_t(last) - first + 1;
    const std::size_t size = std::max<std::size_t>(bits.size() * 8, std::max<std::size_t>(last, dest + n - 1) + 1);
    std::vector<bool> flags = Unpack(bits, size);
    if (dest < first)
        std::rotate(flags.begin() + dest, flags.begin() + first, flags.begin() + last + 1);
    else
        std::rotate(flags.begin() + first, flags.begin() + last + 1, flags.begin() + dest + n);
    Pack(bits, flags);
    while (!bits.empty() && bits.back() == 0)
        bits.pop_back();
}

void CGXGridHideCellsImp::StoreRemoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last)
{
    if (CGXGridParam* p = grid->GetParam())
        GXRemoveHiddenBits(p->m_abHiddenRows, first, last);
}

void CGXGridHideCellsImp::StoreRemoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last)
{
    if (CGXGridParam* p = grid->GetParam())
        GXRemoveHiddenBits(p->m_abHiddenCols, first, last);
}

void CGXGridHideCellsImp::StoreInsertRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t count)
{
    if (CGXGridParam* p = grid->GetParam())
        GXInsertHiddenBits(p->m_abHiddenRows, first, count);
}

void CGXGridHideCellsImp::StoreInsertCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t count)
{
    if (CGXGridParam* p = grid->GetParam())
        GXInsertHiddenBits(p->m_abHiddenCols, first, count);
}

void CGXGridHideCellsImp::StoreMoveRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                        std::uint32_t dest)
{
    if (CGXGridParam* p = grid->GetParam())
        GXMoveHiddenBits(p->m_abHiddenRows, first, last, dest);
}

void CGXGridHideCellsImp::StoreMoveCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last,
                                        std::uint32_t dest)
{
    if (CGXGridParam* p = grid->GetParam())
        GXMoveHiddenBits(p->m_abHiddenCols, first, last, dest);
}

bool CGXGridHideCellsImp::HideRows(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, bool hide,
                                   const bool* hideFlags, int flags, int cmdType)
{
    return HideLines(grid, true, first, last, hide, hideFlags, flags, cmdType);
}

bool CGXGridHideCellsImp::HideCols(CGXGridCore* grid, std::uint32_t first, std::uint32_t last, bool hide,
                                   const bool* hideFlags, int flags, int cmdType)
{
    return HideLines(grid, false, first, last, hide, hideFlags, flags, cmdType);
}

namespace {

// The headers' own rules: a splitter pane shows no header rows (columns) unless it keeps them; a
// printout leaves out the column (row) headers that the properties do not print.
bool HeaderHidden(CGXGridCore* grid, const CGXGridParam& p, std::uint32_t n, bool rows)
{
    if (!grid->IsPrinting()) {
        const CGXGridWindow* wnd = grid->GridWnd();
        return wnd && wnd->IsSplitterPane() && !grid->m_bKeepHeadersInPane &&
               n <= (rows ? grid->GetHeaderRows() : grid->GetHeaderCols());
    }
    const CGXProperties* properties = p.GetProperties();
    return n == 0 && properties && properties->m_bPrinting &&
           !(rows ? properties->m_bPrintColHeaders : properties->m_bPrintRowHeaders);
}

} // namespace

bool CGXGridHideCellsImp::IsRowHidden(CGXGridCore* grid, std::uint32_t row)
{
    const CGXGridParam* p = grid->GetParam();
    return p && (HeaderHidden(grid, *p, row, true) || GXGetHiddenBit(p->m_abHiddenRows, row));
}

bool CGXGridHideCellsImp::IsColHidden(CGXGridCore* grid, std::uint32_t col)
{
    const CGXGridParam* p = grid->GetParam();
    return p && (HeaderHidden(grid, *p, col, false) || GXGetHiddenBit(p->m_abHiddenCols, col));
}

bool CGXGridHideCellsImp::StoreHideRow(CGXGridCore* grid, std::uint32_t row, bool hide)
{
    if (CGXGridParam* p = grid->GetParam())
        GXSetHiddenBit(p->m_abHiddenRows, row, hide);
    return true;
}

bool CGXGridHideCellsImp::StoreHideCol(CGXGridCore* grid, std::uint32_t col, bool hide)
{
    if (CGXGridParam* p = grid->GetParam())
        GXSetHiddenBit(p->m_abHiddenCols, col, hide);
    return true;
}

void GXInstallHideCells(CGXGridCore& grid)
{
    if (grid.m_pHideCellsImp)
        return;
    auto* imp = new CGXGridHideCellsImp;
    grid.m_pHideCellsImp = imp;
    grid.AddAutoDeleteObject(imp);
}
