/*
 * Keeps track of two things about cell areas: which ones still have to be evaluated, and which
 * cells belong to a span. A delayed pool takes areas through DelayRange and hands them out through
 * GetRowsToEvaluate, which records the returned rows as done. The span pool describes a span
 * twice, as start columns by row and as start rows by column, so its row and column edits have to
 * touch both arrays. The implementation classes at the end create, copy and edit pools for callers
 * that work through an interface.
 */
#include "grid/features/gx_range_pools.h"

#include <algorithm>
#include <new>

#include "platform/exceptions.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXDelayedRange, platform::ArchiveObject, 1)
IMPLEMENT_ARCHIVE_SERIAL(CGXDelayedRangePool, platform::ArchiveObject, 1)
IMPLEMENT_ARCHIVE_SERIAL(CGXSpanCellPool, platform::ArchiveObject, 1)

namespace {

using platform::Archive;
using platform::ArchiveException;

// Marks an entry that belongs to no span. It also ends the array list in the archive and stands
// for "no column yet" in GetRowsToEvaluate. It cannot clash with a stored start, because
// SetSpanCellsRowCol refuses values with the top bit set.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Where index lands when the block first..last moves so that first lands at dest.
std::uint64_t MovedIndex(std::uint64_t index, std::uint64_t first, std::uint64_t last, std::uint64_t dest)
{
    // Moving 2..3 to 5 gives n = 2: 2 and 3 become 5 and 6, while 4, 5 and 6 close up to 2, 3 and
    // 4. So dest is where first ends up after the move, not a gap in the old numbering. The
    // arithmetic is 64-bit so that dest + n cannot wrap.
    const std::uint64_t n = last - first + 1;
    if (index >= first && index <= last)
        return dest + (index - first);
    if (dest < first && index >= dest && index < first)
        return index + n;
    if (dest > first && index > last && index < dest + n)
        return index - n;
    return index;
}

// The same move on an array whose entries beyond its end count as kNone; trailing kNone entries
// are dropped afterwards.
void MoveEntries(std::vector<std::uint32_t>& v, std::uint32_t first, std::uint32_t last, std::uint32_t dest)
{
    if (last < first || first == dest)
        return;
    const std::uint64_t n = std::uint64_t(last) - first + 1;
    // Nothing outside lo..hi changes place. Moving 2..3 to 5 gives lo = 2 and hi = 6.
    const std::uint64_t lo = std::min<std::uint64_t>(first, dest);
    const std::uint64_t hi = std::max<std::uint64_t>(last, dest + n - 1);
    if (v.size() <= lo)
        return;
    // The rotation needs real entries over the whole window, so the missing tail is filled in
    // first; the trimming below takes unused filler off again.
    if (v.size() <= hi)
        v.resize(hi + 1, kNone);
    // Moving up, the block is rotated in front of the entries from dest on. Moving down, the
    // entries behind the block are rotated in front of it: for 2..3 to 5, entries 4..6 go to 2..4
    // and the block to 5..6.
    if (dest < first)
        std::rotate(v.begin() + dest, v.begin() + first, v.begin() + last + 1);
    else
        std::rotate(v.begin() + first, v.begin() + last + 1, v.begin() + (dest + n));
    while (!v.empty() && v.back() == kNone)
        v.pop_back();
}

void InsertEntries(std::vector<std::uint32_t>& v, std::uint32_t at, std::uint32_t count)
{
    // At or past the end nothing has to be inserted, since entries there already count as kNone.
    if (at < v.size())
        v.insert(v.begin() + at, count, kNone);
}

void RemoveEntries(std::vector<std::uint32_t>& v, std::uint32_t first, std::uint32_t last)
{
    if (first >= v.size() || last < first)
        return;
    // The array may end before last, so the erased part is cut to its size.
    const std::size_t end = std::min<std::size_t>(std::size_t(last) + 1, v.size());
    v.erase(v.begin() + first, v.begin() + end);
}

void DWords(Archive& ar, std::vector<std::uint32_t>& values)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(values.size()));
        for (std::uint32_t v : values)
            ar << v;
        return;
    }
    const std::uint32_t count = ar.ReadCount();
    // The count is checked at four bytes a value before the vector is sized from it.
    ar.CheckCount(count, 4);
    values.assign(count, 0);
    for (std::uint32_t& v : values)
        ar >> v;
}

bool Intersects(const CGXRange& a, const CGXRange& b)
{
    // Bounds are inclusive, so two ranges that share a single row and column already intersect.
    return a.top <= b.bottom && b.top <= a.bottom && a.left <= b.right && b.left <= a.right;
}

bool ContainsCell(const CGXRange& r, std::uint32_t row, std::uint32_t col)
{
    return row >= r.top && row <= r.bottom && col >= r.left && col <= r.right;
}

// Tests the top bit, so values from 0x80000000 up count as negative.
bool Negative(std::uint32_t v)
{
    return static_cast<std::int32_t>(v) < 0;
}

} // namespace

// ---- CGXDWordArrayPtrArray -------------------------------------------------------------------

CGXDWordArrayPtrArray& CGXDWordArrayPtrArray::operator=(const CGXDWordArrayPtrArray& other)
{
    // On itself, Clear would destroy the arrays before they are copied.
    if (this == &other)
        return *this;
    m_items.Clear();
    for (const auto& [index, array] : other.m_items.Filled())
        if (array)
            m_items.Set(index, std::make_unique<Array>(*array));
    // The length can reach beyond the last filled slot, so it is set separately after the arrays.
    m_items.Resize(other.m_items.Size());
    return *this;
}

// Gives the array at an index, creating an empty one where the slot is null; reading code uses
// GetAt instead, so that looking up does not fill slots.
CGXDWordArrayPtrArray::Array& CGXDWordArrayPtrArray::Obtain(std::size_t i)
{
    std::unique_ptr<Array>& slot = m_items.At(i);
    if (!slot)
        slot = std::make_unique<Array>();
    return *slot;
}

// Does for whole lines what MoveEntries does for the entries within a line, with the same window
// lo..hi, but visits just the filled slots.
void CGXDWordArrayPtrArray::MoveBlock(std::uint32_t first, std::uint32_t last, std::uint32_t dest)
{
    if (last < first || first == dest)
        return;
    const std::uint64_t n = std::uint64_t(last) - first + 1;
    const std::uint64_t lo = std::min<std::uint64_t>(first, dest);
    const std::uint64_t hi = std::max<std::uint64_t>(last, dest + n - 1);
    if (m_items.Size() <= lo)
        return;
    std::vector<std::pair<std::uint64_t, std::unique_ptr<Array>>> moved;
    auto& filled = m_items.Filled();
    std::vector<std::size_t> keys;
    // Keys are gathered first because taking items out while walking the container would disturb
    // the iteration.
    for (auto it = filled.lower_bound(lo); it != filled.end() && it->first <= hi; ++it)
        keys.push_back(it->first);
    for (std::size_t key : keys)
        moved.emplace_back(MovedIndex(key, first, last, dest), m_items.Take(key));
    const std::size_t size = m_items.Size();
    for (auto& [at, array] : moved)
        if (array)
            m_items.Set(at, std::move(array));
    if (m_items.Size() < size)
        m_items.Resize(size);
}

void CGXDWordArrayPtrArray::Serialize(Archive& ar)
{
    if (ar.IsStoring()) {
        // Layout: version 1, the length, then an index and its values for the non-null arrays,
        // closed by kNone as an index. Empty slots take no room.
        ar << static_cast<std::uint16_t>(1) << static_cast<std::uint32_t>(m_items.Size());
        for (const auto& [index, array] : m_items.Filled()) {
            if (!array)
                continue;
            ar << static_cast<std::uint32_t>(index);
            DWords(ar, *array);
        }
        ar << kNone;
        return;
    }
    std::uint16_t version = 0;
    ar >> version;
    if (version != 1)
        throw ArchiveException(ArchiveException::badSchema);
    m_items.Clear();
    std::uint32_t size = 0;
    ar >> size;
    for (;;) {
        std::uint32_t index = 0;
        ar >> index;
        if (index == kNone)
            break;
        // An index outside the stored length means damaged data and is refused before its array is
        // read. The previous contents are gone by then.
        if (index >= size)
            throw ArchiveException(ArchiveException::badIndex);
        auto array = std::make_unique<Array>();
        DWords(ar, *array);
        m_items.Set(index, std::move(array));
    }
    m_items.Resize(size);
}

// ---- CGXDelayedRange ---------------------------------------------------------------------------

void CGXDelayedRange::Serialize(Archive& ar)
{
    if (ar.IsStoring()) {
        m_range.Write(ar);
        DWords(ar, m_starts);
        DWords(ar, m_ends);
        return;
    }
    m_range.Read(ar);
    DWords(ar, m_starts);
    DWords(ar, m_ends);
    m_bComplete = false;
    // The evaluation relies on sorted, disjoint intervals of the range's rows.
    bool sound = m_starts.size() == m_ends.size();
    // Neighbouring intervals need at least one row between them: 2..4 and 6..7 pass, while 2..4
    // and 5..7 are refused because AddEvaluatedRows would have joined them.
    for (std::size_t i = 0; sound && i < m_starts.size(); ++i)
        sound = m_starts[i] <= m_ends[i] && (i == 0 || std::uint64_t(m_ends[i - 1]) + 1 < m_starts[i]);
    if (!sound)
        throw ArchiveException(ArchiveException::genericException);
}

void CGXDelayedRange::CopyFrom(const CGXDelayedRange& other)
{
    m_bComplete = other.m_bComplete;
    m_range = other.m_range;
    m_ends = other.m_ends;
    m_starts = other.m_starts;
}

// The flag replaces the interval lists, which are no longer needed. The object stays in its pool
// until RemoveComplete takes it out or DelayRange reuses it.
void CGXDelayedRange::SetComplete()
{
    m_starts.clear();
    m_ends.clear();
    m_bComplete = true;
}

// Records the rows of the given range as evaluated and shrinks the range to what the caller still
// has to do. Returns false when one interval already holds all the rows. Just the first interval
// met is cut off, and only at an end: with 10..20 recorded, 15..25 becomes 21..25, but 5..25 stays
// whole.
bool CGXDelayedRange::AddEvaluatedRows(CGXRange& range)
{
    const std::uint64_t top = range.top, bottom = range.bottom;
    std::size_t i = 0;
    // Skips intervals that end before the new rows without touching them. The 64-bit sum keeps an
    // end of 0xFFFFFFFF from wrapping to 0.
    while (i < m_starts.size() && std::uint64_t(m_ends[i]) + 1 < top)
        ++i;
    if (i < m_starts.size() && m_starts[i] <= bottom + 1) {
        // Joined with the first interval that overlaps or touches the new rows.
        const std::uint64_t s = m_starts[i], e = m_ends[i];
        if (s <= top && bottom <= e)
            return false;
        if (top >= s)
            range.top = static_cast<std::uint32_t>(std::max(top, e + 1));
        // Here s is greater than top, since the other case has returned above, so s - 1 cannot
        // wrap. With 10..20 recorded, rows 5..15 shrink to 5..9.
        if (bottom <= e)
            range.bottom = static_cast<std::uint32_t>(std::min(bottom, s - 1));
        m_starts[i] = static_cast<std::uint32_t>(std::min(s, top));
        m_ends[i] = static_cast<std::uint32_t>(std::max(e, bottom));
    } else {
        try {
            // Inserting at i keeps the lists sorted, which the search above and the joining below
            // depend on.
            m_starts.insert(m_starts.begin() + i, range.top);
            m_ends.insert(m_ends.begin() + i, range.bottom);
        } catch (const std::bad_alloc&) {
            // If the second insertion fails, the two lists differ in length; SetComplete empties
            // both.
            SetComplete(); // evaluation is skipped rather than repeated
            return true;
        }
    }
    // Intervals that now overlap or touch the one before are joined with it.
    std::size_t out = 0;
    // There is at least one interval at this point, so out = 0 is valid. With 2..4 and 8..9
    // recorded, adding 5..7 first makes 2..7, and this pass joins it with 8..9 to 2..9.
    for (std::size_t k = 1; k < m_starts.size(); ++k) {
        if (std::uint64_t(m_starts[k]) <= std::uint64_t(m_ends[out]) + 1) {
            m_ends[out] = std::max(m_ends[out], m_ends[k]);
        } else {
            ++out;
            m_starts[out] = m_starts[k];
            m_ends[out] = m_ends[k];
        }
    }
    m_starts.resize(out + 1);
    m_ends.resize(out + 1);
    // One interval over all rows of the range means there is nothing left to evaluate.
    if (m_starts.size() == 1 && m_starts[0] <= m_range.top && m_ends[0] >= m_range.bottom)
        SetComplete();
    return true;
}

// ---- CGXDelayedRangePool -------------------------------------------------------------------------

void CGXDelayedRangePool::Serialize(Archive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(m_ranges.size()));
        for (const auto& range : m_ranges)
            ar.WriteObject(range.get());
        return;
    }
    m_ranges.clear();
    const std::uint32_t count = ar.ReadCount();
    ar.CheckCount(count, 2); // every object reference takes at least a WORD
    for (std::uint32_t i = 0; i < count; ++i)
        if (std::unique_ptr<CGXDelayedRange> range = ar.ReadOwnedObject<CGXDelayedRange>())
            m_ranges.push_back(std::move(range));
}

void CGXDelayedRangePool::CopyFrom(const CGXDelayedRangePool& other)
{
    // On itself the loop would append to the list it is walking.
    if (this == &other)
        return;
    RemoveComplete();
    for (const auto& range : other.m_ranges) {
        auto copy = std::make_unique<CGXDelayedRange>();
        copy->CopyFrom(*range);
        m_ranges.push_back(std::move(copy));
    }
}

// Notes an area for later evaluation while keeping the pool small: it widens an untouched
// neighbour, reuses a finished entry or one that the new area swallows, and adds a new entry only
// when none of these applies.
void CGXDelayedRangePool::DelayRange(const CGXRange& range)
{
    CGXDelayedRange* reusable = nullptr;
    CGXDelayedRange* replaced = nullptr;
    for (const auto& entry : m_ranges) {
        CGXDelayedRange& r = *entry;
        if (r.IsComplete()) {
            reusable = &r;
            continue;
        }
        // Two opposite corners inside the new area mean the whole entry is inside. It is marked
        // complete, as the new entry will cover its cells.
        if (ContainsCell(range, r.m_range.top, r.m_range.left) &&
            ContainsCell(range, r.m_range.bottom, r.m_range.right)) {
            r.SetComplete();
            if (!replaced)
                replaced = &r;
            continue;
        }
        // An entry with evaluated rows must not be widened, or those rows would count as done for
        // the new columns too. For an untouched entry over columns 1..3, an area with the same
        // rows and columns 4..5 just makes it 1..5.
        if (!r.HasEvaluatedRows()) {
            if (std::uint64_t(range.left) == std::uint64_t(r.m_range.right) + 1)
                r.m_range.right = range.right;
            if (std::uint64_t(range.top) == std::uint64_t(r.m_range.bottom) + 1)
                r.m_range.bottom = range.bottom;
            if (ContainsCell(r.m_range, range.top, range.left) && ContainsCell(r.m_range, range.bottom, range.right))
                return;
        }
    }
    if (!reusable)
        reusable = replaced;
    // A reused entry loses its intervals and its complete flag, so the new area starts with no row
    // evaluated.
    if (reusable) {
        reusable->m_range = range;
        reusable->m_starts.clear();
        reusable->m_ends.clear();
        reusable->m_bComplete = false;
        return;
    }
    try {
        auto entry = std::make_unique<CGXDelayedRange>();
        entry->m_range = range;
        m_ranges.insert(m_ranges.begin(), std::move(entry));
    } catch (const std::bad_alloc&) {
        // The pool stays as it was.
    }
}

// Cuts unfinished entries at the left and right edge of the range, so that evaluated rows can be
// recorded for the columns inside alone. An entry over columns 1..10 asked for 4..6 ends up as
// 1..3, 4..6 and 7..10, and the outer parts inherit the rows evaluated so far.
void CGXDelayedRangePool::SplitAtColumns(const CGXRange& range)
{
    // The count is taken before the loop because the parts added at the end lie outside the
    // range's columns and need no visit.
    const std::size_t count = m_ranges.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The reference is to the object behind the pointer, so it stays valid when push_back
        // moves the vector's storage.
        CGXDelayedRange& r = *m_ranges[i];
        if (r.IsComplete() || !Intersects(r.m_range, range))
            continue;
        const std::uint32_t left = std::max(r.m_range.left, range.left);
        const std::uint32_t right = std::min(r.m_range.right, range.right);
        if (r.m_range.left < left) {
            auto part = std::make_unique<CGXDelayedRange>();
            part->CopyFrom(r);
            part->m_range.right = left - 1;
            r.m_range.left = left;
            m_ranges.push_back(std::move(part));
        }
        if (r.m_range.right > right) {
            auto part = std::make_unique<CGXDelayedRange>();
            part->CopyFrom(r);
            part->m_range.left = right + 1;
            r.m_range.right = right;
            m_ranges.push_back(std::move(part));
        }
    }
}

// Fills one first and last column for each requested row and records those rows as evaluated, so
// the caller must really evaluate what it is given. For rows 5..8 and columns 1..10 with a delayed
// area of rows 1..6 and columns 2..4, firstCols is 2, 2, kNone, kNone and lastCols is 4, 4, 0, 0.
// Returns false when nothing is due, the range is empty or the output lists cannot be allocated.
bool CGXDelayedRangePool::GetRowsToEvaluate(const CGXRange& range, std::vector<std::uint32_t>& firstCols,
                                            std::vector<std::uint32_t>& lastCols)
{
    if (range.bottom < range.top || range.right < range.left)
        return false;
    const std::size_t rows = std::size_t(range.bottom) - range.top + 1;
    try {
        firstCols.assign(rows, kNone);
        lastCols.assign(rows, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    SplitAtColumns(range);
    bool any = false;
    for (const auto& entry : m_ranges) {
        CGXDelayedRange& r = *entry;
        if (r.IsComplete() || !Intersects(r.m_range, range))
            continue;
        CGXRange part;
        part.top = std::max(r.m_range.top, range.top);
        part.bottom = std::min(r.m_range.bottom, range.bottom);
        part.left = std::max(r.m_range.left, range.left);
        part.right = std::min(r.m_range.right, range.right);
        // Shrinks part to the rows that are newly due, or reports that there are none.
        if (!r.AddEvaluatedRows(part))
            continue;
        any = true;
        // The counter is 64-bit so that the loop ends even if bottom is the largest 32-bit value.
        for (std::uint64_t row = part.top; row <= part.bottom; ++row) {
            const std::size_t k = row - range.top;
            // Several areas on one row merge into a single stretch, gaps included: columns 2..3
            // and 7..8 give 2..8.
            firstCols[k] = std::min(firstCols[k], r.m_range.left);
            lastCols[k] = std::max(lastCols[k], r.m_range.right);
        }
    }
    // Finished entries are removed after the loop, since erasing inside it would invalidate the
    // iteration.
    if (any)
        RemoveComplete();
    return any;
}

void CGXDelayedRangePool::RemoveComplete()
{
    std::erase_if(m_ranges, [](const std::unique_ptr<CGXDelayedRange>& r) { return r->IsComplete(); });
}

// Clamps both ends to the given row. An area wholly beyond it shrinks to that row and stays in the
// pool: with a limit of 10, rows 12..20 become 10..10.
void CGXDelayedRangePool::LimitRows(std::uint32_t rows)
{
    for (const auto& r : m_ranges) {
        r->m_range.top = std::min(r->m_range.top, rows);
        r->m_range.bottom = std::min(r->m_range.bottom, rows);
    }
}

void CGXDelayedRangePool::LimitCols(std::uint32_t cols)
{
    for (const auto& r : m_ranges) {
        r->m_range.left = std::min(r->m_range.left, cols);
        r->m_range.right = std::min(r->m_range.right, cols);
    }
}

// ---- CGXSpanCellPool -----------------------------------------------------------------------------

namespace {

// Stores or clears a span in one direction: for each line first..last (rows of the start-column
// array, columns of the start-row array) the entries from..to.
bool EditSpans(CGXDWordArrayPtrArray& lines, std::uint32_t first, std::uint32_t last, std::uint32_t from,
               std::uint32_t to, bool store)
{
    if (from == to)
        return false; // a span one cell wide needs no entry
    bool edited = false;
    for (std::uint64_t line = first; line <= last; ++line) {
        if (store) {
            std::vector<std::uint32_t>& v = lines.Obtain(line);
            // The old start is read before the fill overwrites it, because the loop after the fill
            // needs it.
            const std::uint32_t before = from < v.size() ? v[from] : kNone;
            if (v.size() <= to && v.capacity() > to) {
                // A few entries more within the capacity (a span growing down a column).
                while (v.size() <= to)
                    v.push_back(kNone);
            } else if (v.size() <= to) {
                v.resize(std::size_t(to) + 1, kNone);
            }
            std::fill(v.begin() + from, v.begin() + to + 1, from);
            // When a longer span was stored here, its remainder past to is cleared. Storing 2..4
            // over 2..6 empties entries 5 and 6.
            for (std::size_t k = std::size_t(to) + 1; k < v.size() && v[k] == before && before != kNone; ++k)
                v[k] = kNone;
            edited = true;
        } else if (std::vector<std::uint32_t>* v = lines.GetAt(line); v && from < v->size() && (*v)[from] != kNone) {
            // Clearing follows the stored span, not to: with 2..6 stored, clearing from 2 empties
            // all five entries whatever to says.
            const std::uint32_t value = (*v)[from];
            for (std::size_t k = from; k < v->size() && (*v)[k] == value; ++k)
                (*v)[k] = kNone;
            edited = true;
        }
    }
    return edited;
}

// The first and last index around at whose entry holds the same start as at's, or false.
bool SpanAlong(const CGXDWordArrayPtrArray& lines, std::uint32_t line, std::uint32_t at, std::uint32_t& start,
               std::uint32_t& end)
{
    const std::vector<std::uint32_t>* v = lines.GetAt(line);
    if (!v || at >= v->size() || (*v)[at] == kNone)
        return false;
    // The entry itself names the start; the end is found by walking on while the start stays the
    // same. With 2 at entries 2..4, asking at 3 gives 2 and 4.
    start = (*v)[at];
    std::size_t k = at;
    while (k + 1 < v->size() && (*v)[k + 1] == start)
        ++k;
    end = static_cast<std::uint32_t>(k);
    return true;
}

} // namespace

void CGXSpanCellPool::Serialize(Archive& ar)
{
    m_startCols.Serialize(ar);
    m_startRows.Serialize(ar);
}

// Looks the cell up in both directions and sets just the sides for which it finds a span. The
// caller should preset the range to the cell, because the other sides, or the whole range on
// false, are left as they were.
bool CGXSpanCellPool::GetSpanCellsRowCol(std::uint32_t row, std::uint32_t col, CGXRange& range) const
{
    if (Negative(row) || Negative(col))
        return false;
    std::uint32_t start = 0, end = 0;
    bool found = false;
    if (SpanAlong(m_startCols, row, col, start, end)) {
        range.left = start;
        range.right = end;
        found = true;
    }
    if (SpanAlong(m_startRows, col, row, start, end)) {
        range.top = start;
        range.bottom = end;
        found = true;
    }
    return found;
}

bool CGXSpanCellPool::SetSpanCellsRowCol(std::uint32_t top, std::uint32_t left, std::uint32_t bottom,
                                         std::uint32_t right, bool store)
{
    if (Negative(top) || Negative(left) || Negative(bottom) || Negative(right) || bottom < top || right < left)
        return false;
    try {
        // Both results are kept in variables so that the second edit runs whatever the first
        // returns; a direct || would skip it after a true.
        const bool cols = EditSpans(m_startCols, top, bottom, left, right, store);
        const bool rows = EditSpans(m_startRows, left, right, top, bottom, store);
        return cols || rows;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CGXSpanCellPool::InsertRows(std::uint32_t row, std::uint32_t count)
{
    // A row is a line in m_startCols but an entry inside the arrays of m_startRows, so one array
    // shifts its lines and the other its entries. The column edits below do the same with the
    // roles swapped.
    m_startCols.InsertAt(row, count);
    for (const auto& [col, array] : m_startRows.Elements())
        if (array)
            InsertEntries(*array, row, count);
}

void CGXSpanCellPool::RemoveRows(std::uint32_t first, std::uint32_t last)
{
    if (last < first)
        return;
    m_startCols.RemoveAt(first, std::size_t(last) - first + 1);
    for (const auto& [col, array] : m_startRows.Elements())
        if (array)
            RemoveEntries(*array, first, last);
}

void CGXSpanCellPool::MoveRows(std::uint32_t first, std::uint32_t last, std::uint32_t dest)
{
    m_startCols.MoveBlock(first, last, dest);
    for (const auto& [col, array] : m_startRows.Elements())
        if (array)
            MoveEntries(*array, first, last, dest);
}

void CGXSpanCellPool::InsertCols(std::uint32_t col, std::uint32_t count)
{
    m_startRows.InsertAt(col, count);
    for (const auto& [row, array] : m_startCols.Elements())
        if (array)
            InsertEntries(*array, col, count);
}

void CGXSpanCellPool::RemoveCols(std::uint32_t first, std::uint32_t last)
{
    if (last < first)
        return;
    m_startRows.RemoveAt(first, std::size_t(last) - first + 1);
    for (const auto& [row, array] : m_startCols.Elements())
        if (array)
            RemoveEntries(*array, first, last);
}

void CGXSpanCellPool::MoveCols(std::uint32_t first, std::uint32_t last, std::uint32_t dest)
{
    m_startRows.MoveBlock(first, last, dest);
    for (const auto& [row, array] : m_startCols.Elements())
        if (array)
            MoveEntries(*array, first, last, dest);
}

namespace {

// Cuts every line's entries at index at; a span reaching across keeps its part before at when that
// holds more than one cell. The lines from at on (the other array) are forgotten whole.
void DropFrom(CGXDWordArrayPtrArray& along, CGXDWordArrayPtrArray& across, std::uint32_t at)
{
    for (const auto& [line, array] : along.Elements()) {
        if (!array || array->size() <= at)
            continue;
        std::vector<std::uint32_t>& v = *array;
        // Looks at v[at], so it must run before the resize. With at = 4, a span over 3..6 would
        // keep just cell 3 and is cleared, while one over 2..6 keeps 2..3.
        if (at > 0 && v[at - 1] != kNone && v[at - 1] == v[at] && v[at - 1] == at - 1)
            v[at - 1] = kNone;
        v.resize(at);
    }
    if (across.GetSize() > at)
        across.RemoveAt(at, across.GetSize() - at);
}

} // namespace

void CGXSpanCellPool::DropRowsFrom(std::uint32_t row)
{
    // Rows are the entries of m_startRows and the lines of m_startCols, hence this argument order;
    // DropColsFrom swaps it.
    DropFrom(m_startRows, m_startCols, row);
}

void CGXSpanCellPool::DropColsFrom(std::uint32_t col)
{
    DropFrom(m_startCols, m_startRows, col);
}

void CGXSpanCellPool::CopyFrom(const CGXSpanCellPool& other)
{
    m_startRows = other.m_startRows;
    m_startCols = other.m_startCols;
}

void CGXSpanCellPool::Empty()
{
    m_startRows.RemoveAll();
    m_startCols.RemoveAll();
}

// Rebuilds the pool from a list and stops with false at the first range that stores nothing, a
// single cell included. Ranges stored before that stay in the pool.
bool CGXSpanCellPool::InitFromRangeList(const CGXRangeList& list)
{
    Empty();
    for (const CGXRange& r : list)
        if (!SetSpanCellsRowCol(r.top, r.left, r.bottom, r.right, true))
            return false;
    return true;
}

// ---- implementations -----------------------------------------------------------------------------

CGXDelayedRangePool* CGXDelayedRangePoolImp::CreateDelayedRangePool(const CGXDelayedRangePool& source)
{
    // The caller owns the returned pool; the same holds for the other create functions here.
    auto* pool = new CGXDelayedRangePool;
    pool->CopyFrom(source);
    return pool;
}

CGXDelayedRangePool* CGXDelayedRangePoolImp::CreateDelayedRangePool()
{
    return new CGXDelayedRangePool;
}

void CGXDelayedRangePoolImp::CopyDelayedRangePool(CGXDelayedRangePool& target, const CGXDelayedRangePool& source)
{
    target.CopyFrom(source);
}

CGXSpanCellPool* CGXSpanCellPoolImp::CreateSpanCellPool(const CGXSpanCellPool& source)
{
    auto* pool = new CGXSpanCellPool;
    pool->CopyFrom(source);
    return pool;
}

CGXSpanCellPool* CGXSpanCellPoolImp::CreateSpanCellPool()
{
    return new CGXSpanCellPool;
}

void CGXSpanCellPoolImp::CopySpanCellPool(CGXSpanCellPool& target, const CGXSpanCellPool& source)
{
    target.CopyFrom(source);
}

// A null pool is accepted, here and in the edits below, so callers need not check whether the pool
// exists.
void CGXSpanCellPoolImp::InsertRows(CGXSpanCellPool* pool, std::uint32_t row, std::uint32_t count)
{
    if (pool)
        pool->InsertRows(row, count);
}

void CGXSpanCellPoolImp::RemoveRows(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last)
{
    if (pool)
        pool->RemoveRows(first, last);
}

void CGXSpanCellPoolImp::MoveRows(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last, std::uint32_t dest)
{
    if (pool)
        pool->MoveRows(first, last, dest);
}

void CGXSpanCellPoolImp::InsertCols(CGXSpanCellPool* pool, std::uint32_t col, std::uint32_t count)
{
    if (pool)
        pool->InsertCols(col, count);
}

void CGXSpanCellPoolImp::RemoveCols(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last)
{
    if (pool)
        pool->RemoveCols(first, last);
}

void CGXSpanCellPoolImp::MoveCols(CGXSpanCellPool* pool, std::uint32_t first, std::uint32_t last, std::uint32_t dest)
{
    if (pool)
        pool->MoveCols(first, last, dest);
}

void CGXSpanCellPoolImp::DropRowsFrom(CGXSpanCellPool* pool, std::uint32_t row)
{
    if (pool)
        pool->DropRowsFrom(row);
}

void CGXSpanCellPoolImp::DropColsFrom(CGXSpanCellPool* pool, std::uint32_t col)
{
    if (pool)
        pool->DropColsFrom(col);
}
