/*
 * Keeps the hidden state of rows and columns as bit arrays in the grid's parameter object, one bit
 * a line, where a line beyond the array's end counts as shown. A request to hide or show is turned
 * into runs of lines, which are applied to the bits after the former sizes and runs have been
 * taken. The grid is then updated and, where undo is recorded, a command holding the former runs
 * is added. Undoing passes through the grid's own hide operation again, and so along the same
 * path. Other functions shift the bits when lines are inserted, removed or moved.
 */
#include "grid/features/gx_hide_cells.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/features/gx_command_factory.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_range_pools.h"
#include "platform/string_table.h"

namespace {

// A bit array as flags and back, over the lines it touches.
std::vector<bool> Unpack(const std::vector<std::uint8_t>& bits, std::size_t size)
{
    // The size may exceed what the array holds; the lines beyond it come out as shown.
    std::vector<bool> flags(size);
    for (std::size_t i = 0; i < size; ++i)
        flags[i] = GXGetHiddenBit(bits, static_cast<std::uint32_t>(i));
    return flags;
}

void Pack(std::vector<std::uint8_t>& bits, const std::vector<bool>& flags)
{
    // Rounded up to whole bytes, so nine flags take two. Starting from zero bytes means that only
    // hidden lines need writing and the spare bits at the end read as shown.
    bits.assign((flags.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            bits[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
}

using Runs = std::vector<GXLineRun>;

// Former sizes go with an update only for blocks a window can show; a larger block is redrawn whole.
constexpr std::uint64_t kMaxRememberedSizes = 65536;

// Showing again (or hiding again) the lines of a hide: the runs of lines that were hidden before.
class CGXHideLinesCmd : public CGXCommand {
public:
    // Both ends belong to the block. No former runs means that every line of it was shown.
    CGXHideLinesCmd(bool rows, std::uint32_t first, std::uint32_t last, Runs former)
        : m_bRows(rows), m_nFirst(first), m_nLast(last), m_former(std::move(former))
    {
    }
    bool Execute(CGXGridCore* grid, int mode) override;
    std::string GetName() const override
    {
        // An id without a string gives an empty name.
        const std::string* text = platform::FindResourceString(m_bRows ? 20170 : 20171);
        return text ? *text : std::string();
    }

private:
    bool m_bRows;
    std::uint32_t m_nFirst, m_nLast;
    Runs m_former;
};

// Fixes the direction to rows; everything else is in the base class.
class CGXHideRowsCmd final : public CGXHideLinesCmd {
public:
    CGXHideRowsCmd(std::uint32_t first, std::uint32_t last, Runs former)
        : CGXHideLinesCmd(true, first, last, std::move(former))
    {
    }
};

class CGXHideColsCmd final : public CGXHideLinesCmd {
public:
    CGXHideColsCmd(std::uint32_t first, std::uint32_t last, Runs former)
        : CGXHideLinesCmd(false, first, last, std::move(former))
    {
    }
};

// Asks the grid, not the bits, so that lines hidden by the header rules are counted as well.
bool IsHidden(CGXGridCore* grid, bool rows, std::uint32_t n)
{
    return rows ? grid->IsRowHidden(n) : grid->IsColHidden(n);
}

// The hidden runs of first..last as the grid tells them: the header lines one by one (their own
// rules may hide them), the others from the bit array.
Runs HiddenRuns(CGXGridCore* grid, bool rows, std::uint32_t first, std::uint32_t last)
{
    Runs runs;
    const CGXGridParam& param = *grid->GetParam();
    const std::uint32_t headers = rows ? grid->GetHeaderRows() : grid->GetHeaderCols();
    std::uint32_t n = first;
    for (; n <= last && n <= headers; ++n)
        if (IsHidden(grid, rows, n)) {
            if (!runs.empty() && runs.back().last + 1 == n)
                runs.back().last = n;
            else
                runs.push_back({n, n});
        }
    // The block ended within the headers, so there is nothing to take from the bits.
    if (n > last || n < first)
        return runs;
    for (const GXLineRun& r : GXHiddenRuns(rows ? param.m_abHiddenRows : param.m_abHiddenCols, n, last)) {
        // A run can cross from the headers into the other lines: header 0 hidden and bits 1 to 3
        // set give the single run 0 to 3.
        if (!runs.empty() && runs.back().last + 1 == r.first)
            runs.back().last = r.last;
        else
            runs.push_back(r);
    }
    return runs;
}

// Sets first..last to the hidden runs given (every other line of the block shown), run by run,
// and records the runs it replaced for undo.
bool ApplyHidden(CGXGridCore* grid, bool rows, std::uint32_t first, std::uint32_t last, const Runs& hidden,
                 int flags, int cmdType)
{
    CGXLongOperation op;
    CGXGridParam& param = *grid->GetParam();
    // Counted in 64 bits, since a block from 0 to 4294967295 has one line more than 32 bits can
    // hold and would come out as 0.
    const std::uint64_t count = std::uint64_t(last) - first + 1;
    std::vector<int> sizes;
    // The sizes have to be taken before the bits change, because the update below is given the
    // sizes as they were. A larger block gets a null pointer in their place.
    if (count <= kMaxRememberedSizes) {
        sizes.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t n = static_cast<std::uint32_t>(first + i);
            sizes.push_back(rows ? grid->GetRowHeight(n) : grid->GetColWidth(n));
        }
    }
    // Must be read before the bits are cleared, or undo would find every line of the block shown.
    Runs former = HiddenRuns(grid, rows, first, last);
    std::vector<std::uint8_t>& bits = rows ? param.m_abHiddenRows : param.m_abHiddenCols;
    // Clearing the block first is what shows every line outside the given runs. For block 3 to 10
    // with the run 5 to 6, all eight lines are cleared and then two are set.
    GXSetHiddenBits(bits, first, last, false);
    op.NeedMessages();
    for (const GXLineRun& r : hidden) {
        // Cuts a run to the block. A run wholly outside it ends up with its last line before its
        // first, which GXSetHiddenBits ignores: 1 to 2 against block 5 to 9 becomes 5 to 2.
        GXSetHiddenBits(bits, std::max(r.first, first), std::min(r.last, last), true);
        op.NeedMessages();
    }
    // Either pool may be absent; one that exists is given the whole changed block.
    for (CGXDelayedRangePool* pool : {param.m_pFloatDelayedScreen.get(), param.m_pMergeDelayed.get()})
        if (pool)
            pool->DelayRange(rows ? CGXRange().SetRows(first, last) : CGXRange().SetCols(first, last));
    const int* old = sizes.empty() ? nullptr : sizes.data();
    if (rows)
        grid->UpdateChangedRowHeights(first, last, old, flags, true);
    else
        grid->UpdateChangedColWidths(first, last, old, flags, true);
    if (grid->RecordsUndo(cmdType)) {
        CGXAbstractCommandFactory* factory = grid->m_pCommandFactory;
        // The former runs are moved, not copied, and must not be used after this. Only the chosen
        // branch runs, so they are moved once.
        grid->AddCommand(rows ? factory->CreateHideRowsCmd(first, last, std::move(former), cmdType)
                              : factory->CreateHideColsCmd(first, last, std::move(former), cmdType),
                         cmdType);
    }
    if (cmdType == 2 || cmdType == 3) {
        // An undo or redo shows the first line it changed, in the current cell's column (row).
        std::uint32_t row = 0, col = 0;
        // Without a current cell, the top row and left column of the view supply the other
        // coordinate.
        if (!grid->GetCurrentCell(row, col)) {
            row = grid->GetTopRow();
            col = grid->GetLeftCol();
        }
        grid->ShowUndoneCell(rows ? first : row, rows ? col : first, false);
    }
    return true;
}

// Puts the former state of the block back and passes the mode on as the command type. ApplyHidden
// then records the state it replaces in turn, if the grid records undo for that mode.
bool CGXHideLinesCmd::Execute(CGXGridCore* grid, int mode)
{
    if (!grid->GetParam() || m_nLast < m_nFirst)
        return false;
    // Through the grid's own operation, with the former flags one a line (all hidden or all shown
    // need none).
    auto hide = [&](bool hidden, const bool* flags) {
        return m_bRows ? grid->HideRows(m_nFirst, m_nLast, hidden, flags, GX_INVALIDATE, mode)
                       : grid->HideCols(m_nFirst, m_nLast, hidden, flags, GX_INVALIDATE, mode);
    };
    // The two simple cases avoid the array of flags, which takes a byte for each line and can be
    // very large for a big block.
    if (m_former.empty())
        return hide(false, nullptr);
    if (m_former.size() == 1 && m_former[0].first <= m_nFirst && m_former[0].last >= m_nLast)
        return hide(true, nullptr);
    std::unique_ptr<bool[]> flags;
    try {
        // The array starts out all false, so only hidden lines need to be marked.
        flags = std::make_unique<bool[]>(std::size_t(m_nLast) - m_nFirst + 1);
    } catch (const std::bad_alloc&) {
        return false; // kept at the head of its list, to be tried again
    }
    for (const GXLineRun& r : m_former)
        for (std::uint64_t n = std::max(r.first, m_nFirst); n <= std::min(r.last, m_nLast); ++n)
            flags[static_cast<std::size_t>(n - m_nFirst)] = true;
    // HideLines looks at flags before it looks at the hide argument, so false has no effect when
    // flags are given.
    return hide(false, flags.get());
}

// Brings the three kinds of request into one form for ApplyHidden: flags become runs, a plain hide
// becomes one run over the block, and a plain show becomes no runs at all.
bool HideLines(CGXGridCore* grid, bool rows, std::uint32_t first, std::uint32_t last, bool hide,
               const bool* hideFlags, int flags, int cmdType)
{
    if (last == 0)
        last = first;
    if (last < first || !grid->GetParam())
        return false;
    Runs hidden;
    if (hideFlags) {
        // The caller's flags, one a line, become runs.
        for (std::uint64_t n = first; n <= last; ++n) {
            if (!hideFlags[n - first])
                continue;
            const auto line = static_cast<std::uint32_t>(n);
            if (!hidden.empty() && hidden.back().last + 1 == line)
                hidden.back().last = line;
            else
                hidden.push_back({line, line});
        }
    } else if (hide) {
        hidden.push_back({first, last});
    }
    return ApplyHidden(grid, rows, first, last, hidden, flags, cmdType);
}

} // namespace

// ApplyHidden calls this through the abstract factory and so never names the command class itself.
// The runs go on into the command without being copied.
std::unique_ptr<CGXCommand> CGXCommandFactory::CreateHideRowsCmd(std::uint32_t first, std::uint32_t last,
                                                                 std::vector<GXLineRun> formerHidden, int)
{
    return std::make_unique<CGXHideRowsCmd>(first, last, std::move(formerHidden));
}

// The counterpart for columns; only the class made differs.
std::unique_ptr<CGXCommand> CGXCommandFactory::CreateHideColsCmd(std::uint32_t first, std::uint32_t last,
                                                                 std::vector<GXLineRun> formerHidden, int)
{
    return std::make_unique<CGXHideColsCmd>(first, last, std::move(formerHidden));
}

bool GXGetHiddenBit(const std::vector<std::uint8_t>& bits, std::uint32_t n)
{
    return n / 8 < bits.size() && (bits[n / 8] >> (n % 8)) & 1;
}

// Grows the array for a line beyond its end, whether the line is hidden or shown.
void GXSetHiddenBit(std::vector<std::uint8_t>& bits, std::uint32_t n, bool hidden)
{
    if (n / 8 >= bits.size())
        bits.resize(n / 8 + 1, 0);
    if (hidden)
        bits[n / 8] |= static_cast<std::uint8_t>(1u << (n % 8));
    else
        bits[n / 8] &= static_cast<std::uint8_t>(~(1u << (n % 8)));
}

void GXSetHiddenBits(std::vector<std::uint8_t>& bits, std::uint32_t first, std::uint32_t last, bool hidden)
{
    if (last < first)
        return;
    // Hiding grows the array with zero bytes to hold the last line; showing clears the bits the array
    // holds (those beyond its end are clear already) and keeps its length.
    if (!hidden) {
        // The whole block lies beyond the array and is shown already.
        if (std::size_t(first) / 8 >= bits.size())
            return;
        last = static_cast<std::uint32_t>(std::min<std::uint64_t>(last, std::uint64_t(bits.size()) * 8 - 1));
    } else if (std::size_t(last) / 8 >= bits.size()) {
        bits.resize(std::size_t(last) / 8 + 1, 0);
    }
    std::uint64_t n = first;
    // One past the last line, in 64 bits so that it does not wrap for the highest line number.
    const std::uint64_t end = std::uint64_t(last) + 1;
    auto single = [&](std::uint64_t i) {
        const auto mask = static_cast<std::uint8_t>(1u << (i % 8));
        if (hidden)
            bits[static_cast<std::size_t>(i / 8)] |= mask;
        else
            bits[static_cast<std::size_t>(i / 8)] &= static_cast<std::uint8_t>(~mask);
    };
    for (; n < end && n % 8 != 0; ++n)
        single(n);
    const std::uint64_t whole = (end - n) / 8;
    if (whole > 0) {
        std::fill_n(bits.begin() + static_cast<std::ptrdiff_t>(n / 8), static_cast<std::ptrdiff_t>(whole),
                    static_cast<std::uint8_t>(hidden ? 0xFF : 0));
        n += whole * 8;
    }
    for (; n < end; ++n)
        single(n);
}

namespace {

// The 64 lines from line n (a multiple of 64) all have the other bit than the one asked for.
bool WordWithout(const std::vector<std::uint8_t>& bits, std::uint64_t n, bool set)
{
    // Needs eight bytes from n / 8 on, which the callers make sure of. Copying them avoids any
    // demand on alignment, and as the word is compared only with all zeros or all ones, the byte
    // order does not matter.
    std::uint64_t word = 0;
    std::memcpy(&word, bits.data() + n / 8, sizeof word);
    return word == (set ? 0 : ~std::uint64_t{0});
}

// The first line at or after n (up to end) whose bit equals the one asked for; end when none.
// Long runs are passed 64 lines at a time.
std::uint64_t NextWithBit(const std::vector<std::uint8_t>& bits, std::uint64_t n, std::uint64_t end, bool set)
{
    const std::uint64_t size = std::uint64_t(bits.size()) * 8;
    while (n < end) {
        // Lines beyond the array are shown, so a search for a hidden line ends without a find and
        // a search for a shown line ends right here.
        if (n >= size)
            return set ? end : n;
        // The jump needs a full word inside the array, but may pass the end asked for; the final
        // min brings it back. From 64 with end 70, it lands on 128 and 70 is returned.
        if (n % 64 == 0 && n + 64 <= size && WordWithout(bits, n, set)) {
            n += 64;
            continue;
        }
        const std::uint8_t byte = bits[static_cast<std::size_t>(n / 8)];
        if (n % 8 == 0 && byte == (set ? 0x00 : 0xFF)) {
            n += 8; // a whole byte without the bit asked for
            continue;
        }
        if (((byte >> (n % 8)) & 1) == (set ? 1 : 0))
            return n;
        ++n;
    }
    return std::min(n, end);
}

} // namespace

std::vector<GXLineRun> GXHiddenRuns(const std::vector<std::uint8_t>& bits, std::uint32_t first,
                                    std::uint32_t last)
{
    std::vector<GXLineRun> runs;
    const std::uint64_t end = std::uint64_t(last) + 1;
    std::uint64_t n = first;
    while (n < end) {
        n = NextWithBit(bits, n, end, true);
        if (n >= end)
            break;
        const std::uint64_t stop = NextWithBit(bits, n, end, false);
        runs.push_back({static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(stop - 1)});
        n = stop;
    }
    return runs;
}

std::uint32_t GXHiddenRunStart(const std::vector<std::uint8_t>& bits, std::uint32_t n, std::uint32_t floor)
{
    // A shown line is its own start, so the caller gets n back in that case.
    if (!GXGetHiddenBit(bits, n))
        return n;
    std::uint32_t start = n;
    while (start > floor) {
        // The subtraction cannot wrap: start is above the floor and a multiple of 64, so it is at
        // least 64.
        if (start % 64 == 0 && start - 64 >= floor && WordWithout(bits, start - 64, false)) {
            start -= 64; // 64 hidden lines
            continue;
        }
        const std::uint32_t below = start - 1;
        const std::uint8_t byte = bits[below / 8];
        if (below % 8 == 7 && byte == 0xFF && below - 7 >= floor) {
            start -= 8; // a whole byte of hidden lines
            continue;
        }
        if (!((byte >> (below % 8)) & 1))
            break;
        start = below;
    }
    return start;
}

// The forward counterpart of GXHiddenRunStart. A run that reaches beyond the ceiling gives the
// ceiling, and a shown line, or one at or above the ceiling, is returned as it is.
std::uint32_t GXHiddenRunEnd(const std::vector<std::uint8_t>& bits, std::uint32_t n, std::uint32_t ceiling)
{
    if (!GXGetHiddenBit(bits, n) || n >= ceiling)
        return n;
    // Line n is hidden, so the first shown line lies after it and the line before that is the end
    // of the run.
    const std::uint64_t stop = NextWithBit(bits, n, std::uint64_t(ceiling) + 1, false);
    return static_cast<std::uint32_t>(stop - 1);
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
    // A block beyond the array's end moved to a place beyond it moves nothing but unset bits.
    if (std::size_t(first) >= bits.size() * 8 && std::size_t(dest) >= bits.size() * 8)
        return;
    const std::size_t n = std::size_t(last) - first + 1;
    // Room is needed for both the old and the new place of the block, as either may lie beyond the
    // array. Moving 2 to 3 to 5 needs at least seven flags.
    const std::size_t size = std::max<std::size_t>(bits.size() * 8, std::max<std::size_t>(last, dest + n - 1) + 1);
    std::vector<bool> flags = Unpack(bits, size);
    // Both cases rotate just the stretch between the old and the new place, so the lines outside
    // it keep their state.
    if (dest < first)
        std::rotate(flags.begin() + dest, flags.begin() + first, flags.begin() + last + 1);
    else
        std::rotate(flags.begin() + first, flags.begin() + last + 1, flags.begin() + dest + n);
    Pack(bits, flags);
}

// Keeps the hidden bits in step with the rows when some are removed. Like the other Store methods
// here, it changes the bits alone, without a redraw or an undo command, and does nothing when the
// grid has no parameter object.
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

// Takes a count of rows, whereas removing takes the last row.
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

// Follows the rule of GXMoveHiddenBits for the destination: the row number of the block after the
// move.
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

// The full operation, with update and undo, in contrast to StoreHideRow, which only sets the bit.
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
    // Printing and screen have separate rules. On screen all header lines of a pane are affected;
    // without a window none are.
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

// A row is hidden by either the header rule or its bit, so showing a header row by its bit does
// not override the rule. Without a parameter object no row counts as hidden.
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

// Sets the bit of a single row directly; the result is true in every case.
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

void CGXGridCore::InstallHideCells()
{
    CGXGridCore& grid = *this;
    // A grid that already has an implementation keeps it, so calling this again changes nothing.
    if (grid.m_pHideCellsImp)
        return;
    auto* imp = new CGXGridHideCellsImp;
    grid.m_pHideCellsImp = imp;
    // The object is used through the bare pointer, which is not deleted here but handed to the
    // grid's list of objects to delete.
    grid.AddAutoDeleteObject(imp);
}
