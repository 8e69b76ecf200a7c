#include "project/marker_list.h"

#include <algorithm>
#include <iterator>

IMPLEMENT_ARCHIVE_SERIAL(CMarkerList, platform::ArchiveObject,
                         platform::kVersionableSchema | CMarkerList::kSchema)

namespace {

// Bounds are compared in 64 bits so that the merge gap cannot overflow at the ends of the index range.
using Index = std::int64_t;

std::unique_ptr<CRange> CopyWithBounds(const CRange& range, Index s, Index e)
{
    auto copy = std::make_unique<CRange>(range);
    copy->SetBounds(static_cast<std::int32_t>(s), static_cast<std::int32_t>(e));
    return copy;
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
    for (const auto& c : source.m_ranges) {
        if (whole) {
            copy->m_ranges.push_back(std::make_unique<CRange>(*c));
        } else if (c->start <= spanEnd && c->end >= spanStart) {
            copy->m_ranges.push_back(CopyWithBounds(*c, std::max<Index>(c->start, spanStart) - offset,
                                                    std::min<Index>(c->end, spanEnd) - offset));
        }
    }
    return copy;
}

void CMarkerList::Insert(const CRange& range)
{
    const Index g = GetMergeGap();
    auto n = std::make_unique<CRange>(range);
    // The ranges lie in order: one that starts clear of every range but the last can only meet the
    // last, so appending in order takes constant time.
    auto it = m_ranges.begin();
    if (m_ranges.size() >= 2) {
        auto last = std::prev(m_ranges.end());
        if (Index(n->start) >= Index((*last)->start) && Index(n->start) > Index((*std::prev(last))->end) + g)
            it = last;
    }
    while (it != m_ranges.end()) {
        const CRange& c = **it;
        if (Index(n->end) < Index(c.start) - g) {
            m_ranges.insert(it, std::move(n));
            SetInUse(true);
            return;
        }
        if (Index(n->start) > Index(c.end) + g) {
            ++it;
            continue;
        }
        if (n->HasAttachedFile() && c.HasAttachedFile()) {
            // The two attachments stay apart.
            if (n->start < c.start) {
                m_ranges.insert(it, CopyWithBounds(*n, n->start, Index(c.start) - g));
                n = CopyWithBounds(c, c.start, std::max(n->end, c.end));
            } else {
                if (Index(n->start) - g >= c.start)
                    m_ranges.insert(it, CopyWithBounds(c, c.start, Index(n->start) - g));
                n->SetBounds(n->start, std::max(n->end, c.end));
            }
        } else {
            auto m = CopyWithBounds(n->HasAttachedFile() ? *n : c, std::min(n->start, c.start),
                                    std::max(n->end, c.end));
            if (c.GetName() != n->GetName())
                m->SetName(c.GetName() + (n->GetName().empty() ? std::string() : " " + n->GetName()));
            n = std::move(m);
        }
        it = m_ranges.erase(it);
    }
    m_ranges.push_back(std::move(n));
    SetInUse(true);
}

void CMarkerList::InsertAligned(const CRange& range, const CSampleTimes& times)
{
    const Index g = GetMergeGap();
    auto elapsed = [&times](std::int32_t from, std::int32_t to) {
        return static_cast<std::int32_t>(times.GetIntervalStartMilliseconds(to) -
                                         times.GetIntervalStartMilliseconds(from));
    };
    auto n = std::make_unique<CRange>(range);
    for (auto it = m_ranges.begin(); it != m_ranges.end();) {
        const CRange& c = **it;
        if (Index(n->end) < Index(c.start) - g) {
            m_ranges.insert(it, std::move(n));
            SetInUse(true);
            return;
        }
        if (Index(n->start) > Index(c.end) + g) {
            ++it;
            continue;
        }
        const Index s = Index(c.start) - g;
        if (n->start < s) {
            m_ranges.insert(it, CopyWithBounds(*n, n->start, s));
            if (Index(n->end) <= Index(c.end) + g) {
                n = CopyWithBounds(c, c.start, std::max(n->end, c.end));
            } else {
                // The new range reaches past the existing one: it resumes at the existing one's end.
                m_ranges.insert(it, std::make_unique<CRange>(c));
                n->SetSoundOffset(n->GetSoundOffset() + elapsed(n->start, c.end));
                n->SetBounds(c.end, n->end);
            }
        } else if (n->start > s) {
            if (Index(n->start) - g >= c.start)
                m_ranges.insert(it, CopyWithBounds(c, c.start, Index(n->start) - g));
            if (Index(c.end) + g <= n->end) {
                n->SetBounds(n->start, std::max(n->end, c.end));
            } else {
                // The existing range reaches past the new one: it resumes at the new one's end.
                m_ranges.insert(it, std::make_unique<CRange>(*n));
                auto resumed = std::make_unique<CRange>(c);
                resumed->SetSoundOffset(resumed->GetSoundOffset() + elapsed(c.start, n->end));
                resumed->SetBounds(n->end, c.end);
                n = std::move(resumed);
            }
        } else if (Index(c.end) + g > n->end) {
            n = std::make_unique<CRange>(c);
        }
        it = m_ranges.erase(it);
    }
    m_ranges.push_back(std::move(n));
    SetInUse(true);
}

void CMarkerList::Remove(const CRange& r)
{
    for (auto it = m_ranges.begin(); it != m_ranges.end();) {
        auto next = std::next(it);
        CRange& q = **it;
        if (r.end < q.start)
            return;
        if (q.end < r.start) {
            it = next;
            continue;
        }
        if (r.start <= q.start && q.end <= r.end) {
            m_ranges.erase(it);
        } else if (r.start <= q.start) {
            q.start = r.end + 1;
        } else if (q.end > r.end) {
            m_ranges.insert(next, CopyWithBounds(q, Index(r.end) + 1, q.end));
            q.end = r.start - 1;
        } else {
            q.end = r.start - 1;
        }
        it = next;
    }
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
    for (const auto& r : m_ranges)
        if (r->start <= index && r->end >= index)
            return r.get();
    return nullptr;
}

void CMarkerList::AddTail(const CRange& range)
{
    m_ranges.push_back(std::make_unique<CRange>(range));
}

std::unique_ptr<CRange> CMarkerList::RemoveAt(std::size_t position)
{
    if (position >= m_ranges.size())
        return nullptr;
    auto it = m_ranges.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(position));
    std::unique_ptr<CRange> range = std::move(*it);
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
        for (const auto& r : m_ranges)
            ar.WriteObject(r.get());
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
        auto range = ar.ReadOwnedObject<CRange>();
        if (!range)
            throw platform::ArchiveException(platform::ArchiveException::badClass);
        m_ranges.push_back(std::move(range));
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
    return std::equal(m_ranges.begin(), m_ranges.end(), o.m_ranges.begin(), [](const auto& a, const auto& b) {
        return a->start == b->start && a->end == b->end && a->GetName() == b->GetName();
    });
}
