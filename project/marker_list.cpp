#include "project/marker_list.h"

#include <algorithm>
#include <iterator>

IMPLEMENT_ARCHIVE_SERIAL(CMarkerList, platform::ArchiveObject,
                         platform::kVersionableSchema | CMarkerList::kSchema)

namespace {

// Bounds are compared in 64 bits so that the merge gap cannot overflow at the ends of the index range.
using Index = std::int64_t;

CRange CopyWithBounds(const CRange& range, Index s, Index e)
{
    CRange copy(range);
    copy.SetBounds(static_cast<std::int32_t>(s), static_cast<std::int32_t>(e));
    return copy;
}

// Takes a range out of its list: it gives back its file there and then, as erasing it would.
void Discard(CRange& range)
{
    CRange gone(std::move(range));
}

// The range a list's load has just read (see Serialize).
thread_local CRange* t_readRange = nullptr;

bool TakeReadRange(const platform::ArchiveObject* object)
{
    if (object->IsKindOf(ARCHIVE_CLASS(CRange)))
        t_readRange = const_cast<CRange*>(static_cast<const CRange*>(object));
    return false;
}

} // namespace

CMarkerList::CMarkerList(std::int32_t separateTouching) : m_bSeparateTouching(separateTouching)
{
    m_settings.SetFunction(mfNoFunction);
}

CMarkerList::~CMarkerList() = default;

std::unique_ptr<CMarkerList> CMarkerList::CopyRange(const CMarkerList& source, std::int32_t spanStart,
                                                    std::int32_t spanEnd, bool rebase)
{
    auto copy = std::make_unique<CMarkerList>(source.m_bSeparateTouching);
    copy->m_settings = source.m_settings;
    const bool whole = spanStart == -1 && spanEnd == -1;
    const Index offset = rebase && !whole ? spanStart : 0;
    if (whole) {
        copy->m_ranges = source.m_ranges;
        return copy;
    }
    for (const CRange& c : source.m_ranges)
        if (c.start <= spanEnd && c.end >= spanStart)
            copy->m_ranges.push_back(CopyWithBounds(c, std::max<Index>(c.start, spanStart) - offset,
                                                    std::min<Index>(c.end, spanEnd) - offset));
    return copy;
}

void CMarkerList::Replace(std::size_t first, std::size_t end, std::vector<CRange>& pieces, CRange&& last)
{
    const std::size_t hole = end - first;
    const std::size_t count = pieces.size() + 1;
    auto at = [&](std::size_t k) -> CRange& { return k < pieces.size() ? pieces[k] : last; };
    std::size_t k = 0;
    for (; k < count && k < hole; ++k)
        m_ranges[first + k] = std::move(at(k));
    const auto position = m_ranges.begin() + static_cast<std::ptrdiff_t>(first + k);
    if (k < hole) {
        m_ranges.erase(position, m_ranges.begin() + static_cast<std::ptrdiff_t>(end));
    } else if (k + 1 == count) {
        m_ranges.insert(position, std::move(last));
    } else if (k < count) {
        pieces.push_back(std::move(last));
        m_ranges.insert(position, std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(k)),
                        std::make_move_iterator(pieces.end()));
    }
}

// Insert and InsertAligned walk the ranges from the first one the new range can meet. The ranges it
// passes stay where they are until the first one it takes in; from there on what stays and what is
// cut off goes to `pieces`, and the stretch is put back in one step, so that a range that takes in
// many others costs one move of the ranges behind them.
void CMarkerList::Insert(const CRange& range)
{
    const Index g = GetMergeGap();
    CRange n(range);
    // The ranges lie in order: one that starts clear of every range but the last can only meet the
    // last, so appending in order takes constant time.
    std::size_t j = 0;
    const std::size_t size = m_ranges.size();
    if (size >= 2) {
        const CRange& last = m_ranges[size - 1];
        if (Index(n.start) >= Index(last.start) && Index(n.start) > Index(m_ranges[size - 2].end) + g)
            j = size - 1;
    }
    std::size_t first = j; // ranges before it stay as they are
    std::vector<CRange> pieces;
    for (; j < m_ranges.size(); ++j) {
        CRange& c = m_ranges[j];
        if (Index(n.end) < Index(c.start) - g)
            break;
        if (Index(n.start) > Index(c.end) + g) {
            if (first == j)
                ++first;
            else
                pieces.push_back(std::move(c));
            continue;
        }
        if (n.HasAttachedFile() && c.HasAttachedFile()) {
            // The two attachments stay apart.
            if (n.start < c.start) {
                pieces.push_back(CopyWithBounds(n, n.start, Index(c.start) - g));
                n = CopyWithBounds(c, c.start, std::max(n.end, c.end));
            } else {
                if (Index(n.start) - g >= c.start)
                    pieces.push_back(CopyWithBounds(c, c.start, Index(n.start) - g));
                n.SetBounds(n.start, std::max(n.end, c.end));
            }
        } else {
            CRange m = CopyWithBounds(n.HasAttachedFile() ? n : c, std::min(n.start, c.start), std::max(n.end, c.end));
            if (c.GetName() != n.GetName())
                m.SetName(c.GetName() + (n.GetName().empty() ? std::string() : " " + n.GetName()));
            n = std::move(m);
        }
        Discard(c);
    }
    Replace(first, j, pieces, std::move(n));
    SetInUse(true);
}

void CMarkerList::InsertAligned(const CRange& range, const CSampleTimes& times)
{
    const Index g = GetMergeGap();
    auto elapsed = [&times](std::int32_t from, std::int32_t to) {
        return static_cast<std::int32_t>(times.GetIntervalStartMilliseconds(to) -
                                         times.GetIntervalStartMilliseconds(from));
    };
    CRange n(range);
    std::size_t j = 0, first = 0;
    std::vector<CRange> pieces;
    for (; j < m_ranges.size(); ++j) {
        CRange& c = m_ranges[j];
        if (Index(n.end) < Index(c.start) - g)
            break;
        if (Index(n.start) > Index(c.end) + g) {
            if (first == j)
                ++first;
            else
                pieces.push_back(std::move(c));
            continue;
        }
        const Index s = Index(c.start) - g;
        if (n.start < s) {
            pieces.push_back(CopyWithBounds(n, n.start, s));
            if (Index(n.end) <= Index(c.end) + g) {
                n = CopyWithBounds(c, c.start, std::max(n.end, c.end));
            } else {
                // The new range reaches past the existing one: it resumes at the existing one's end.
                pieces.push_back(CRange(c));
                n.SetSoundOffset(n.GetSoundOffset() + elapsed(n.start, c.end));
                n.SetBounds(c.end, n.end);
            }
        } else if (n.start > s) {
            if (Index(n.start) - g >= c.start)
                pieces.push_back(CopyWithBounds(c, c.start, Index(n.start) - g));
            if (Index(c.end) + g <= n.end) {
                n.SetBounds(n.start, std::max(n.end, c.end));
            } else {
                // The existing range reaches past the new one: it resumes at the new one's end.
                pieces.push_back(CRange(n));
                CRange resumed(c);
                resumed.SetSoundOffset(resumed.GetSoundOffset() + elapsed(c.start, n.end));
                resumed.SetBounds(n.end, c.end);
                n = std::move(resumed);
            }
        } else if (Index(c.end) + g > n.end) {
            n = CRange(c);
        }
        Discard(c);
    }
    Replace(first, j, pieces, std::move(n));
    SetInUse(true);
}

void CMarkerList::Remove(const CRange& range)
{
    // Only the bounds count, and the range may be one of this list's own.
    const CRangeTemplate<std::int32_t, std::int32_t> r(range.start, range.end);
    // The ranges that stay move down over those taken out; w is where the next one goes.
    std::size_t w = 0, j = 0;
    auto keep = [&](std::size_t k) {
        if (w != k)
            m_ranges[w] = std::move(m_ranges[k]);
        ++w;
    };
    for (; j < m_ranges.size(); ++j) {
        CRange& q = m_ranges[j];
        if (r.end < q.start)
            break;
        if (q.end < r.start) {
            keep(j);
            continue;
        }
        if (r.start <= q.start && q.end <= r.end) {
            Discard(q);
        } else if (r.start <= q.start) {
            q.start = r.end + 1;
            keep(j);
        } else if (q.end > r.end) {
            // The range is cut in two; the walk goes on behind its second part.
            CRange second = CopyWithBounds(q, Index(r.end) + 1, q.end);
            q.end = r.start - 1;
            keep(j);
            if (w <= j) {
                m_ranges[w++] = std::move(second);
            } else {
                m_ranges.insert(m_ranges.begin() + static_cast<std::ptrdiff_t>(j + 1), std::move(second));
                ++j;
                ++w;
            }
        } else {
            q.end = r.start - 1;
            keep(j);
        }
    }
    m_ranges.erase(m_ranges.begin() + static_cast<std::ptrdiff_t>(w),
                   m_ranges.begin() + static_cast<std::ptrdiff_t>(j));
}

void CMarkerList::Restrict(std::int32_t spanStart, std::int32_t spanEnd, bool rebase)
{
    auto cut = CopyRange(*this, spanStart, spanEnd, rebase);
    m_ranges = std::move(cut->m_ranges);
}

void CMarkerList::DeleteAll()
{
    m_ranges.clear();
}

const CRange* CMarkerList::FindRange(std::int32_t index) const
{
    for (const CRange& r : m_ranges)
        if (r.start <= index && r.end >= index)
            return &r;
    return nullptr;
}

void CMarkerList::AddTail(const CRange& range)
{
    m_ranges.push_back(range);
}

std::unique_ptr<CRange> CMarkerList::RemoveAt(std::size_t position)
{
    if (position >= m_ranges.size())
        return nullptr;
    const auto it = m_ranges.begin() + static_cast<std::ptrdiff_t>(position);
    auto range = std::make_unique<CRange>(std::move(*it));
    m_ranges.erase(it);
    return range;
}

bool CMarkerList::SetSettings(const CMarkerSettings& settings)
{
    m_settings = settings;
    return true;
}

void CMarkerList::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(m_ranges.size()));
        for (const CRange& r : m_ranges)
            ar.WriteObject(&r);
        m_settings.Serialize(ar);
        ar << m_bSeparateTouching;
        return;
    }
    std::uint32_t schema = ar.GetObjectSchema();
    if (schema < 1)
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    if (schema > kSchema)
        schema = kSchema; // a later list reads as the current one
    DeleteAll();
    const std::uint32_t count = ar.ReadCount();
    ar.CheckCount(count, 2); // every range takes at least its 2-byte object tag
    for (std::uint32_t i = 0; i < count; ++i) {
        if (ar.PeekObject() != platform::Archive::ObjectRef::newObject) {
            // A reference to an object read before has an owner already; null is no range.
            auto range = ar.ReadOwnedObject<CRange>();
            if (!range)
                throw platform::ArchiveException(platform::ArchiveException::badClass);
            m_ranges.push_back(std::move(*range));
            continue;
        }
        // The object read stays the archive's until the load ends (its index names nothing later):
        // its contents move into the list.
        t_readRange = nullptr;
        ar.ReadAndDropObject(&TakeReadRange);
        if (!t_readRange)
            throw platform::ArchiveException(platform::ArchiveException::badClass);
        m_ranges.push_back(std::move(*t_readRange));
        t_readRange = nullptr;
    }
    if (schema == 1)
        m_settings.SerializeOld(ar);
    else
        m_settings.Serialize(ar);
    if (schema == 3)
        ar >> m_bSeparateTouching;
    else
        m_bSeparateTouching = 0;
}

bool CMarkerList::operator==(const CMarkerList& o) const
{
    if (m_settings != o.m_settings || m_bSeparateTouching != o.m_bSeparateTouching ||
        m_ranges.size() != o.m_ranges.size())
        return false;
    return std::equal(m_ranges.begin(), m_ranges.end(), o.m_ranges.begin(), [](const CRange& a, const CRange& b) {
        return a.start == b.start && a.end == b.end && a.GetName() == b.GetName();
    });
}
