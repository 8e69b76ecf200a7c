/*
 * Implements ranges of cells, whole rows, whole columns or the entire table, and a list of them
 * that follows inserted, removed and moved rows and columns. The type decides which coordinates
 * count, so the code asks for it before comparing them. Row and column edits share helpers that
 * take the two affected coordinates as member pointers. Ranges emptied by a removal stay in the
 * list marked invalid, are passed over by the queries, and are dropped when the list is copied or
 * stored.
 */
#include "grid/engine/gx_range.h"

#include <algorithm>

IMPLEMENT_ARCHIVE_SERIAL(CGXRangeList, platform::ArchiveObject, 1)

CGXRange& CGXRange::SetCells(ROWCOL row1, ROWCOL col1, ROWCOL row2, ROWCOL col2)
{
    // The corners may come in any order: (5,4) and (2,1) give top 2, left 1, bottom 5, right 4.
    rtType = cells;
    top = std::min(row1, row2);
    left = std::min(col1, col2);
    bottom = std::max(row1, row2);
    right = std::max(col1, col2);
    m_bValid = 1;
    return *this;
}

CGXRange& CGXRange::SetRows(ROWCOL row1, ROWCOL row2)
{
    rtType = rows;
    top = std::min(row1, row2);
    bottom = std::max(row1, row2);
    // The columns of a row range carry no meaning. They are set to 0, and code that needs real
    // columns calls ExpandRange first.
    left = right = 0;
    m_bValid = 1;
    return *this;
}

CGXRange& CGXRange::SetCols(ROWCOL col1, ROWCOL col2)
{
    rtType = cols;
    left = std::min(col1, col2);
    right = std::max(col1, col2);
    top = bottom = 0;
    m_bValid = 1;
    return *this;
}

CGXRange& CGXRange::SetTable()
{
    // The coordinates keep their earlier values, so for a table they must not be read before
    // ExpandRange has set them.
    rtType = table;
    m_bValid = 1;
    return *this;
}

// Fills in only the open directions from the given bounds, then makes the range a plain cell
// range. Rows 2 to 4 with bounds 1,1,10,5 become top 2, left 1, bottom 4, right 5. A cell range is
// unchanged, and the validity flag is not touched.
CGXRange& CGXRange::ExpandRange(ROWCOL t, ROWCOL l, ROWCOL b, ROWCOL r)
{
    if (rtType == rows || rtType == table) {
        left = l;
        right = r;
    }
    if (rtType == cols || rtType == table) {
        top = t;
        bottom = b;
    }
    rtType = cells;
    return *this;
}

bool CGXRange::IsCellInRange(ROWCOL row, ROWCOL col) const
{
    if (!m_bValid)
        return false;
    if (rtType == table)
        return true;
    return (rtType == cols || (top <= row && row <= bottom)) &&
           (rtType == rows || (left <= col && col <= right));
}

// Starts a walk that GetNextCell continues. Both use bare coordinates, so row, column and table
// ranges have to go through ExpandRange beforehand.
bool CGXRange::GetFirstCell(ROWCOL& row, ROWCOL& col) const
{
    row = top;
    col = left;
    return m_bValid != 0;
}

// Steps to the next cell, taking row and col as the current position. For rows 2 to 3 and columns
// 1 to 2, alongRows visits (2,1), (2,2), (3,1), (3,2); otherwise the order is (2,1), (3,1), (2,2),
// (3,2). Past the end both are set to 0 and the answer is false.
bool CGXRange::GetNextCell(ROWCOL& row, ROWCOL& col, bool alongRows) const
{
    if (alongRows) {
        if (col < right) {
            ++col;
        } else {
            col = left;
            ++row;
        }
    } else {
        if (row < bottom) {
            ++row;
        } else {
            row = top;
            ++col;
        }
    }
    if (row > bottom || col > right) {
        row = col = 0;
        return false;
    }
    return row != 0 || col != 0;
}

bool CGXRange::IntersectRange(const CGXRange& a, const CGXRange& b)
{
    // Copies, because a or b may be this very range and the fields are overwritten below.
    const CGXRange ra = a, rb = b;
    if (ra.IsTable() || rb.IsTable()) {
        *this = ra.IsTable() ? rb : ra;
        m_bValid = 1;
        return true;
    }
    // Whole rows crossing whole columns leave a block of cells: rows 2 to 3 and columns 4 to 5
    // give top 2, left 4, bottom 3, right 5.
    if ((ra.IsRows() && rb.IsCols()) || (ra.IsCols() && rb.IsRows())) {
        const CGXRange& r = ra.IsRows() ? ra : rb;
        const CGXRange& c = ra.IsRows() ? rb : ra;
        SetCells(r.top, c.left, r.bottom, c.right);
        return true;
    }
    // The other range is now columns or cells, and its type and rows carry over. Columns 2 to 5
    // with cells in rows 1 to 3, columns 4 to 9, give cells in rows 1 to 3, columns 4 to 5.
    if (ra.IsCols() || rb.IsCols()) {
        const CGXRange& other = ra.IsCols() ? rb : ra;
        rtType = other.rtType;
        top = other.top;
        bottom = other.bottom;
        left = std::max(ra.left, rb.left);
        right = std::min(ra.right, rb.right);
        m_bValid = right >= left;
        return m_bValid;
    }
    if (ra.IsRows() || rb.IsRows()) {
        const CGXRange& other = ra.IsRows() ? rb : ra;
        rtType = other.rtType;
        left = other.left;
        right = other.right;
        top = std::max(ra.top, rb.top);
        bottom = std::min(ra.bottom, rb.bottom);
        m_bValid = bottom >= top;
        return m_bValid;
    }
    rtType = cells;
    top = std::max(ra.top, rb.top);
    left = std::max(ra.left, rb.left);
    bottom = std::min(ra.bottom, rb.bottom);
    right = std::min(ra.right, rb.right);
    // Without an overlap the crossed coordinates stay in the range, so callers have to go by the
    // answer or the validity flag.
    m_bValid = bottom >= top && right >= left;
    return m_bValid;
}

// Gives the smallest single range around both, which can include cells that lie in neither: cells
// (1,1) and (5,5) give the whole 5 by 5 block. Rows joined with columns become the table, and
// columns 2 to 3 with a cell in column 6 become columns 2 to 6.
bool CGXRange::UnionRange(const CGXRange& a, const CGXRange& b)
{
    const CGXRange ra = a, rb = b;
    if (ra.IsTable() || rb.IsTable() || (ra.IsRows() && rb.IsCols()) || (ra.IsCols() && rb.IsRows()))
        SetTable();
    else if (ra.IsCols() || rb.IsCols())
        SetCols(std::min(ra.left, rb.left), std::max(ra.right, rb.right));
    else if (ra.IsRows() || rb.IsRows())
        SetRows(std::min(ra.top, rb.top), std::max(ra.bottom, rb.bottom));
    else
        SetCells(std::min(ra.top, rb.top), std::min(ra.left, rb.left), std::max(ra.bottom, rb.bottom),
                 std::max(ra.right, rb.right));
    m_bValid = 1;
    return true;
}

void CGXRange::Write(platform::Archive& ar) const
{
    ar << top << left << bottom << right << static_cast<std::uint8_t>(rtType)
       << static_cast<std::uint8_t>(m_bValid);
}

void CGXRange::Read(platform::Archive& ar)
{
    // The type and the validity flag are stored as single bytes, so they are read through byte
    // variables of the same width as in Write.
    std::uint8_t type = 0, valid = 0;
    ar >> top >> left >> bottom >> right >> type >> valid;
    rtType = type;
    m_bValid = valid;
}

platform::Archive& operator<<(platform::Archive& ar, const CGXRange& range)
{
    range.Write(ar);
    return ar;
}

platform::Archive& operator>>(platform::Archive& ar, CGXRange& range)
{
    range.Read(ar);
    return ar;
}

CGXRangeList& CGXRangeList::operator=(const CGXRangeList& other)
{
    // Clearing the list below would empty the source as well if it were the same object.
    if (&other == this)
        return *this;
    m_list.clear();
    // Pushing to the front reverses the order: A, B, C is copied as C, B, A. This matters to
    // FindRange, which answers the first match.
    for (const CGXRange& r : other.m_list)
        if (r.IsValid())
            m_list.push_front(r);
    return *this;
}

// The excluded range is recognised by its position, so an equal range elsewhere in the list still
// counts.
bool CGXRangeList::IsCellInList(ROWCOL row, ROWCOL col, Position excluded) const
{
    for (auto it = m_list.begin(); it != m_list.end(); ++it)
        if (it != excluded && it->IsCellInRange(row, col))
            return true;
    return false;
}

bool CGXRangeList::IsCellInList(ROWCOL row, ROWCOL col) const
{
    return std::any_of(m_list.begin(), m_list.end(),
                       [&](const CGXRange& r) { return r.IsCellInRange(row, col); });
}

// Answers the end position of the list when no range contains the cell, so compare before
// dereferencing.
CGXRangeList::Position CGXRangeList::FindRange(ROWCOL row, ROWCOL col)
{
    return std::find_if(m_list.begin(), m_list.end(),
                        [&](const CGXRange& r) { return r.IsCellInRange(row, col); });
}

bool CGXRangeList::IsAnyCellFromCol(ROWCOL col) const
{
    return std::any_of(m_list.begin(), m_list.end(), [&](const CGXRange& r) {
        // Rows and tables cross every column and are accepted by type, since their left and right
        // hold no real columns.
        return r.IsValid() && (r.IsRows() || r.IsTable() || (r.left <= col && col <= r.right));
    });
}

bool CGXRangeList::IsAnyCellFromRow(ROWCOL row) const
{
    return std::any_of(m_list.begin(), m_list.end(), [&](const CGXRange& r) {
        return r.IsValid() && (r.IsCols() || r.IsTable() || (r.top <= row && row <= r.bottom));
    });
}

namespace {

// Inserts first..last into the sorted interval list, widening the first interval it overlaps.
void AddInterval(std::vector<ROWCOL>& firsts, std::vector<ROWCOL>& lasts, ROWCOL first, ROWCOL last)
{
    std::size_t i = 0;
    for (; i < firsts.size(); ++i) {
        // The last two tests catch a new interval that encloses the old one, where neither of its
        // own ends lies inside.
        const bool overlap =
            (first >= firsts[i] && first <= lasts[i]) || (last >= firsts[i] && last <= lasts[i]) ||
            (firsts[i] >= first && firsts[i] <= last) || (lasts[i] >= first && lasts[i] <= last);
        if (overlap) {
            // Only this one interval is widened, so it may now run into the next: 1-3 and 6-8 with
            // 2-7 added become 1-7 and 6-8. JoinAdjacent then makes them 1-8.
            firsts[i] = std::min(firsts[i], first);
            lasts[i] = std::max(lasts[i], last);
            return;
        }
        if (firsts[i] > first)
            break;
    }
    firsts.insert(firsts.begin() + static_cast<std::ptrdiff_t>(i), first);
    lasts.insert(lasts.begin() + static_cast<std::ptrdiff_t>(i), last);
}

// Merges neighbours that overlap or touch, so 1-3 and 4-6 become 1-6. It relies on the order by
// first value that AddInterval keeps. After a merge the index stays put, so that the widened
// interval is checked against the next one.
void JoinAdjacent(std::vector<ROWCOL>& firsts, std::vector<ROWCOL>& lasts)
{
    for (std::size_t i = 1; i < firsts.size();) {
        // Compared in 64 bits so that adding 1 to the largest coordinate can't wrap to 0.
        if (static_cast<std::uint64_t>(firsts[i]) <= static_cast<std::uint64_t>(lasts[i - 1]) + 1) {
            lasts[i - 1] = std::max(lasts[i - 1], lasts[i]);
            firsts.erase(firsts.begin() + static_cast<std::ptrdiff_t>(i));
            lasts.erase(lasts.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

} // namespace

// Lists the columns touched by the ranges as sorted, separate intervals. Columns 2 to 3 and cells
// in columns 4 to 6 give 2-6, but only 2-3 with onlyWholeCols. The answer is false when no range
// contributed.
bool CGXRangeList::GetColArray(ROWCOL lastCol, std::vector<ROWCOL>& firsts, std::vector<ROWCOL>& lasts,
                               bool onlyWholeCols) const
{
    firsts.clear();
    lasts.clear();
    bool any = false;
    for (const CGXRange& r : m_list) {
        if (!r.IsValid() || (onlyWholeCols && !r.IsCols() && !r.IsTable()))
            continue;
        const bool open = r.IsRows() || r.IsTable();
        AddInterval(firsts, lasts, open ? 0 : r.left, open ? lastCol : r.right);
        any = true;
    }
    JoinAdjacent(firsts, lasts);
    return any;
}

bool CGXRangeList::GetRowArray(ROWCOL lastRow, std::vector<ROWCOL>& firsts, std::vector<ROWCOL>& lasts,
                               bool onlyWholeRows) const
{
    firsts.clear();
    lasts.clear();
    bool any = false;
    for (const CGXRange& r : m_list) {
        if (!r.IsValid() || (onlyWholeRows && !r.IsRows() && !r.IsTable()))
            continue;
        // Columns and tables have no row limits, so they count as 0 to lastRow.
        const bool open = r.IsCols() || r.IsTable();
        AddInterval(firsts, lasts, open ? 0 : r.top, open ? lastRow : r.bottom);
        any = true;
    }
    JoinAdjacent(firsts, lasts);
    return any;
}

namespace {

// Inserting 2 at 3 turns 2-5 into 2-7, moves 3-5 to 5-7 and leaves 1-2 alone. A range grows only
// if it starts before the insertion point.
void InsertIn(std::list<CGXRange>& list, ROWCOL at, ROWCOL count, ROWCOL CGXRange::*lo, ROWCOL CGXRange::*hi)
{
    for (CGXRange& r : list) {
        if (r.*lo >= at)
            r.*lo += count;
        if (r.*hi >= at)
            r.*hi += count;
    }
}

// Removing 3 to 5 turns 4-8 into 3-5 and 2-4 into 2-2.
void RemoveIn(std::list<CGXRange>& list, ROWCOL from, ROWCOL to, ROWCOL last, ROWCOL CGXRange::*lo,
              ROWCOL CGXRange::*hi)
{
    if (to < from)
        return;
    const ROWCOL n = to - from + 1;
    for (CGXRange& r : list) {
        if (!r.IsValid())
            continue;
        if (r.*lo >= from && r.*hi <= to) {
            // Marked and not erased, so list positions held elsewhere stay usable.
            r.m_bValid = 0;
        } else {
            // max(max(lo, to) - n, from), without wrapping below row 0 when from is 0.
            if (r.*lo >= from)
                r.*lo = r.*lo > to ? r.*lo - n : from;
            // An end inside the removed block moves to from - 1. That can't wrap when from is 0,
            // because such a range lies wholly in the block and was caught above.
            if (r.*hi >= from)
                r.*hi = std::max(r.*hi, to) - n;
            r.m_bValid = r.*hi >= r.*lo;
        }
        r.*hi = std::min(r.*hi, last);
    }
}

// dest is where the block starts after the move. The first coordinate alone decides how a range
// shifts, and its last one follows by the same amount, so a range keeps its size until the end is
// cut at last.
void MoveIn(std::list<CGXRange>& list, ROWCOL from, ROWCOL to, ROWCOL dest, ROWCOL last, ROWCOL CGXRange::*lo,
            ROWCOL CGXRange::*hi)
{
    if (to < from)
        return;
    const ROWCOL n = to - from + 1;
    const bool down = dest > from;
    // Turns dest into a position before the move. Moving 2 to 3 to 5 gives dest 7: the block
    // shifts by 3 to 5 to 6, and ranges starting at 4 to 6 go back by 2.
    if (down)
        dest += n;
    for (CGXRange& r : list) {
        const ROWCOL t = r.*lo;
        // Signed and 64 bits wide, because ranges may shift in either direction.
        std::int64_t shift = 0;
        if (t >= from && t <= to) {
            if (down)
                shift = static_cast<std::int64_t>(dest) - to - 1;
            else if (dest < from)
                shift = static_cast<std::int64_t>(dest) - from;
        } else if (down && t > to && t < dest) {
            shift = -static_cast<std::int64_t>(n);
        } else if (!down && t >= dest && t < from) {
            shift = n;
        }
        r.*lo = static_cast<ROWCOL>(r.*lo + shift);
        r.*hi = static_cast<ROWCOL>(r.*hi + shift);
        r.*hi = std::min(r.*hi, last);
    }
}

} // namespace

void CGXRangeList::InsertRows(ROWCOL row, ROWCOL count)
{
    InsertIn(m_list, row, count, &CGXRange::top, &CGXRange::bottom);
}

void CGXRangeList::InsertCols(ROWCOL col, ROWCOL count)
{
    InsertIn(m_list, col, count, &CGXRange::left, &CGXRange::right);
}

void CGXRangeList::RemoveRows(ROWCOL from, ROWCOL to, ROWCOL lastRow)
{
    RemoveIn(m_list, from, to, lastRow, &CGXRange::top, &CGXRange::bottom);
}

void CGXRangeList::RemoveCols(ROWCOL from, ROWCOL to, ROWCOL lastCol)
{
    RemoveIn(m_list, from, to, lastCol, &CGXRange::left, &CGXRange::right);
}

void CGXRangeList::MoveRows(ROWCOL from, ROWCOL to, ROWCOL dest, ROWCOL lastRow)
{
    MoveIn(m_list, from, to, dest, lastRow, &CGXRange::top, &CGXRange::bottom);
}

void CGXRangeList::MoveCols(ROWCOL from, ROWCOL to, ROWCOL dest, ROWCOL lastCol)
{
    MoveIn(m_list, from, to, dest, lastCol, &CGXRange::left, &CGXRange::right);
}

void CGXRangeList::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        // Storing alters the list itself: invalid ranges are erased first so that the count
        // matches the records written, and positions pointing to them end here.
        m_list.remove_if([](const CGXRange& r) { return !r.IsValid(); });
        ar << static_cast<std::uint16_t>(1) << static_cast<std::uint32_t>(m_list.size());
        for (const CGXRange& r : m_list)
            r.Write(ar);
    } else {
        std::uint16_t version = 0;
        ar >> version;
        if (version != 1)
            throw platform::ArchiveException(platform::ArchiveException::badSchema);
        std::uint32_t count = 0;
        ar >> count;
        // One record takes 18 bytes, four coordinates and two single bytes, so a count beyond the
        // remaining data is refused before the loop adds anything.
        ar.CheckCount(count, 18);
        // Records are appended behind the ranges already in the list, in their stored order.
        for (std::uint32_t i = 0; i < count; ++i)
            m_list.emplace_back().Read(ar);
    }
}
