/*
 * Stores one list of ranges per marker type, owned by the map, and derives new lists from them
 * over a span of samples. The lists come from an archive, from the saved defaults or from a
 * built-in table; the saved defaults pass through the same Serialize as an archive, which ends by
 * adding certain types the map lacks. Combine and BuildCorrections leave the stored lists
 * unchanged and add their outcome to a list of the caller's, using the complement of all user
 * ranges where unmarked samples count. A pointer from GetList or Lookup holds until its entry is
 * replaced or removed.
 */
#include "project/marker_map.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/byte_stream.h"
#include "project/marker_calculate.h"
#include "values/db_value.h"

IMPLEMENT_ARCHIVE_SERIAL(CMarkerMap, platform::ArchiveObject,
                         platform::kVersionableSchema | CMarkerMap::kSchema)

namespace {

std::string Str(unsigned id)
{
    return LoadResourceString(id);
}

constexpr std::uint32_t kBlack = MakeColor(0, 0, 0);
constexpr std::uint32_t kPurple = MakeColor(128, 0, 128);

std::unique_ptr<CMarkerList> NewList(std::int32_t separateTouching, const std::string& name,
                                     std::uint32_t color, std::int32_t function)
{
    auto list = std::make_unique<CMarkerList>(separateTouching);
    list->GetSettings().SetAll(name, color, function, 0.0, 0);
    return list;
}

bool IsManualCorrection(std::int32_t function)
{
    return function == mfManualCorrection || function == mfManualCorrection2;
}

} // namespace

CMarkerMap::CMarkerMap() = default;

// A type with no range inside the span still gets a list, empty but with its settings, so the copy
// has the same types as the source.
CMarkerMap::CMarkerMap(const CMarkerMap& source, std::int32_t spanStart, std::int32_t spanEnd, bool rebase)
{
    for (const auto& [id, list] : source.m_lists)
        m_lists[id] = CMarkerList::CopyRange(*list, spanStart, spanEnd, rebase);
}

CMarkerMap& CMarkerMap::operator=(const CMarkerMap& source)
{
    // Without this test RemoveAll would empty the source before it is copied.
    if (this == &source)
        return *this;
    RemoveAll();
    for (const auto& [id, list] : source.m_lists)
        m_lists[id] = CMarkerList::CopyRange(*list, -1, -1, false);
    return *this;
}

CMarkerMap::~CMarkerMap() = default;

// On failure the caller's pointer keeps its old value, so the return value must be tested first.
// The list handed out can be changed although the method is const.
bool CMarkerMap::Lookup(MarkerID id, CMarkerList*& list) const
{
    auto it = m_lists.find(id);
    if (it == m_lists.end())
        return false;
    list = it->second.get();
    return true;
}

CMarkerList* CMarkerMap::GetList(MarkerID id) const
{
    auto it = m_lists.find(id);
    return it == m_lists.end() ? nullptr : it->second.get();
}

// Takes ownership and frees a list already stored under the id, which ends pointers to it. The
// list must not be null, because copying and RestrictAll dereference each entry.
void CMarkerMap::SetAt(MarkerID id, std::unique_ptr<CMarkerList> list)
{
    m_lists[id] = std::move(list);
}

void CMarkerMap::RemoveKey(MarkerID id)
{
    m_lists.erase(id);
}

void CMarkerMap::RemoveAll()
{
    m_lists.clear();
}

// With rebasing, a span of 100..199 turns a range 150..160 into 50..60. Lists left without ranges
// stay in the map.
void CMarkerMap::RestrictAll(std::int32_t spanStart, std::int32_t spanEnd, bool rebase)
{
    for (auto& entry : m_lists)
        entry.second->Restrict(spanStart, spanEnd, rebase);
}

void CMarkerMap::BuildBuiltInDefaults()
{
    RemoveAll();
    static const struct {
        MarkerID id;
        unsigned name;
        const char* suffix;
        std::uint32_t color;
        std::int32_t function;
        bool inUse;
    } kDefaults[] = {
        {0, 326, "", MakeColor(0, 0, 255), mfNoFunction, false},
        {1, 327, "", MakeColor(255, 0, 0), mfNoFunction, false},
        {2, 328, "", MakeColor(0, 255, 0), mfNoFunction, false},
        {3, 371, "", MakeColor(255, 0, 0), mfExclude, true},
        {4, 374, " 1", MakeColor(0, 255, 0), mfSpecific, true},
        {5, 374, " 2", MakeColor(0, 0, 255), mfSpecific, true},
        {6, 374, " 3", MakeColor(255, 0, 255), mfSpecific, true},
        {7, 373, " 1", MakeColor(0, 255, 255), mfNoFunction, true},
        {8, 373, " 2", MakeColor(255, 255, 0), mfNoFunction, true},
        {9, 377, "", MakeColor(128, 0, 0), mfResidual, true},
        {10, 378, "", MakeColor(0, 128, 0), mfBackground, true},
        {11, 1909, "", MakeColor(0, 0, 128), mfNoFunction, false},
        {12, 1910, "", kBlack, mfNoFunction, false},
        {50, 333, "", kBlack, mfNoFunction, true},
    };
    // Rows may share a name string: ids 4, 5 and 6 all use 374 and differ by their suffix. NewList
    // leaves the in-use flag to be set from the row afterwards.
    for (const auto& d : kDefaults) {
        auto list = NewList(0, Str(d.name) + d.suffix, d.color, d.function);
        list->SetInUse(d.inUse);
        m_lists[d.id] = std::move(list);
    }
    // These two lists keep touching ranges apart: 0..9 and 10..19 stay two ranges here, while the
    // lists from the table would merge them into 0..19.
    m_lists[midTimeBlock] = NewList(1, Str(381), kBlack, mfTimeBlock);
    m_lists[midSound] = NewList(1, Str(1911), kPurple, mfNoFunction);
}

void CMarkerMap::LoadDefaults()
{
    RemoveAll();
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    if (GetMainApp().GetProfileBinary("Marker", "Init", data, bytes, false, true) && bytes > 0) {
        try {
            platform::MemoryStream stream(std::vector<std::uint8_t>(data.get(), data.get() + bytes));
            platform::Archive ar(stream, platform::Archive::load);
            Serialize(ar);
            return;
        } catch (const platform::Exception&) {
            // A damaged saved set must not stop new measurements: the built-in set stands in for it.
        }
    }
    // Reached when nothing is saved or when reading failed. A failed read can leave some lists
    // behind, but the call empties the map first, so the two sets never mix.
    BuildBuiltInDefaults();
}

bool CMarkerMap::SaveDefaults() const
{
    platform::MemoryStream stream;
    {
        // Serialize is not const because it also loads, hence the cast. Its closing UpgradeTypes
        // can add missing types to this map even while saving. The block ends the archive before
        // the stream's bytes are used.
        platform::Archive ar(stream, platform::Archive::store);
        const_cast<CMarkerMap*>(this)->Serialize(ar);
        ar.Flush();
    }
    const auto& bytes = stream.Data();
    return GetMainApp().WriteProfileBinary("Marker", "Init", bytes.data(),
                                           static_cast<std::uint32_t>(bytes.size()), false, true);
}

// Carries the adjustment of one list over to the other user lists with the same function, for the
// two result correction functions alone. Empty lists neither give nor receive a value.
void CMarkerMap::SyncAdjustments(MarkerID id)
{
    CMarkerList* source = GetList(id);
    if (!source || source->IsEmpty())
        return;
    const CMarkerSettings& s = source->GetSettings();
    const std::int32_t function = s.GetFunction();
    if (function != mfResultCorrection && function != mfResultCorrection2)
        return;
    const double adjustment = s.GetAdjustment();
    for (MarkerID other = midFirstUser; other <= midLastUser; ++other) {
        CMarkerList* list = GetList(other);
        if (!list || list == source || list->IsEmpty() || list->GetSettings().GetFunction() != function)
            continue;
        CMarkerSettings& t = list->GetSettings();
        // The list's own name and function are passed back so that the adjustment is what changes.
        t.Set(t.GetName(), t.GetFunction(), adjustment);
    }
}

// Adds to what the result already holds. Ranges of matching types go in at full length; the span
// bounds just the unmarked stretches. The adjustment must match exactly, with no tolerance.
void CMarkerMap::Combine(std::int32_t function, CMarkerList& result, std::int32_t spanStart,
                         std::int32_t spanEnd, double adjustment) const
{
    CMarkerList unmarked(0);
    CMarkerCalculate calc(spanStart, spanEnd, unmarked);
    const CMarkerList* list50 = GetList(midUnmarked);
    const bool unmarkedCounts = list50 && list50->GetSettings().GetFunction() == function &&
                                list50->GetSettings().GetAdjustment() == adjustment;
    // A range lying beyond every bound in the result (and its merge gap) would be walked past all
    // of them and appended: it is appended at once. `reach` is at least every bound in the result.
    std::int64_t reach = INT64_MIN / 2;
    // The caller's ranges count too, so that a new range cannot be appended in front of them. For
    // an empty result, reach stays below every 32-bit index and the first range is appended.
    for (const auto& r : result)
        reach = std::max<std::int64_t>({reach, r.start, r.end});
    auto insert = [&result, &reach](const CRange& r) {
        // With reach 40 and merge gap 1, a range starting at 41 must go through Insert to be
        // merged, while one starting at 42 can be appended.
        if (std::min(r.start, r.end) > reach + result.GetMergeGap()) {
            result.AddTail(r);
            // AddTail does not set the flag as Insert does.
            result.SetInUse(true);
        } else {
            result.Insert(r);
        }
        reach = std::max<std::int64_t>({reach, r.start, r.end});
    };
    for (MarkerID id = midFirstUser; id <= midLastUser; ++id) {
        const CMarkerList* list = GetList(id);
        if (!list)
            continue;
        if (unmarkedCounts && !list->IsEmpty())
            calc.Add(*CMarkerList::CopyRange(*list, -1, -1, false));
        if (list->GetSettings().GetFunction() == function &&
            list->GetSettings().GetAdjustment() == adjustment)
            for (const auto& r : *list)
                insert(r);
    }
    // Must come after the last Add, since it replaces the gathered union by its gaps. For span
    // 0..99 and user ranges 10..19 and 15..29 the gaps are 0..9 and 30..99.
    calc.Complement();
    if (unmarkedCounts)
        for (const auto& r : unmarked)
            insert(r);
}

// Splits the span wherever a manual correction starts or ends and gives each segment the sum of
// the adjustments that apply there. Ranges of one type share one adjustment, taken from its list's
// settings.
void CMarkerMap::BuildCorrections(CMarkerList& result, std::int32_t spanStart, std::int32_t spanEnd) const
{
    CMarkerList unmarked(0);
    CMarkerCalculate calc(spanStart, spanEnd, unmarked);
    std::map<MarkerID, std::unique_ptr<CMarkerList>> work;
    const CMarkerList* list50 = GetList(midUnmarked);
    const bool unmarkedCounts = list50 && IsManualCorrection(list50->GetSettings().GetFunction());
    for (MarkerID id = midFirstUser; id <= midLastUser; ++id) {
        const CMarkerList* list = GetList(id);
        if (!list || list->IsEmpty())
            continue;
        if (unmarkedCounts)
            calc.Add(*CMarkerList::CopyRange(*list, -1, -1, false));
        // The loop below uses these lists up, so it needs copies. Every non-empty user list counts
        // as marked above, but just those with a manual correction function supply an adjustment.
        if (IsManualCorrection(list->GetSettings().GetFunction()))
            work[id] = CMarkerList::CopyRange(*list, spanStart, spanEnd, false);
    }
    calc.Complement();
    if (unmarkedCounts) {
        auto stretches = CMarkerList::CopyRange(unmarked, spanStart, spanEnd, false);
        // The unmarked stretches carry the correction of type 50.
        stretches->SetSettings(list50->GetSettings());
        work[midUnmarked] = std::move(stretches);
    }
    // Ranges whose end lies below their start (possible only in damaged archives) could never be cut
    // away and would keep the loop below from ending.
    for (auto& entry : work) {
        CMarkerList& list = *entry.second;
        // Copying and then emptying the list keeps its settings, whose adjustment is summed later.
        auto kept = CMarkerList::CopyRange(list, -1, -1, false);
        kept->DeleteAll();
        for (const auto& r : list)
            if (r.start <= r.end)
                kept->AddTail(r);
        entry.second = std::move(kept);
    }

    // Each round cuts one segment off the front of the lists. With 0..9 at 1.0 and 5..14 at 2.0
    // the segments are 0..4 with 1.0, 5..9 with 3.0 and 10..14 with 2.0. At least one list loses
    // its first index each time, so the loop ends.
    while (!work.empty()) {
        // Lists used up in the last round go first, because front() below needs at least one
        // range.
        for (auto it = work.begin(); it != work.end();)
            it = it->second->IsEmpty() ? work.erase(it) : std::next(it);
        if (work.empty())
            break;
        std::int32_t f = work.begin()->second->GetRanges().front().start;
        for (const auto& entry : work)
            f = std::min(f, entry.second->GetRanges().front().start);
        std::int64_t g = INT64_MAX;
        for (const auto& entry : work) {
            const CRange& first = entry.second->GetRanges().front();
            // The segment ends at the nearest change: the end of a range that starts at f, or the
            // index before a later start. Some list starts at f, so g is at least f and fits 32
            // bits again.
            g = std::min<std::int64_t>(g, first.start == f ? first.end : std::int64_t(first.start) - 1);
        }
        double sum = 0.0;
        for (const auto& entry : work) {
            const CRange& first = entry.second->GetRanges().front();
            // As g lies before any later start, this picks exactly the lists whose first range
            // starts at f.
            if (first.start <= g && first.end >= f)
                sum += entry.second->GetSettings().GetAdjustment();
        }
        CRange segment;
        segment.SetBounds(f, static_cast<std::int32_t>(g));
        for (auto& entry : work)
            entry.second->Remove(segment);
        if (f >= spanStart && f <= spanEnd && g >= spanStart && g <= spanEnd) {
            std::ostringstream name;
            name << CdBValue(sum); // the level's text form: one decimal
            // Neighbouring segments touch, so they stay separate only if the result keeps touching
            // ranges apart; otherwise Insert joins their bounds and names.
            result.Insert(CRange(f, static_cast<std::int32_t>(g), name.str()));
        }
    }
}

void CMarkerMap::UpgradeTypes()
{
    // A list that exists is never replaced: a list just read may still be named by the archive (the
    // ranges inside it), and the lists of a damaged map keep what they hold.
    if (!GetList(8)) {
        static const std::uint32_t kColors[] = {MakeColor(255, 255, 0), MakeColor(128, 0, 0),
                                                MakeColor(0, 128, 0), MakeColor(0, 0, 128), kBlack};
        // A missing type 8 marks a set that needs these types. The names are consecutive strings,
        // so type 11 gets 1909, as in the built-in table.
        for (MarkerID id = 8; id <= 12; ++id)
            if (!GetList(id))
                m_lists[id] = NewList(0, Str(1906 + (id - 8)), kColors[id - 8], mfNoFunction);
    }
    // Both answers are taken before anything is added. A list under the sound key without one
    // under the time block key holds time blocks and has to move; with both present nothing
    // changes, so running this again has no effect.
    const bool hasSound = GetList(midSound) != nullptr;
    const bool hasTimeBlock = GetList(midTimeBlock) != nullptr;
    if (!hasSound) {
        m_lists[midSound] = NewList(0, Str(1911), kPurple, mfNoFunction);
        if (!hasTimeBlock)
            m_lists[midTimeBlock] = NewList(1, Str(381), kBlack, mfTimeBlock);
    } else if (!hasTimeBlock) {
        // Older archives kept the time blocks at 13.
        m_lists[midTimeBlock] = std::move(m_lists[midSound]);
        // The move left a null pointer under the sound key, which must be filled before anything
        // walks the map.
        m_lists[midSound] = NewList(0, Str(1911), kPurple, mfNoFunction);
    }
}

void CMarkerMap::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(m_lists.size()));
        for (const auto& [id, list] : m_lists) {
            // The key precedes its list, and loading reads them in that order.
            ar << id;
            ar.WriteObject(list.get());
        }
    } else {
        // Loading replaces the whole content. If it throws, the map holds the lists read so far
        // and UpgradeTypes has not run, so the caller has to rebuild it, as LoadDefaults does.
        RemoveAll();
        const std::uint32_t count = ar.ReadCount();
        ar.CheckCount(count, 4); // a 2-byte key and at least a 2-byte object tag per entry
        for (std::uint32_t i = 0; i < count; ++i) {
            MarkerID id;
            ar >> id;
            auto list = ar.ReadOwnedObject<CMarkerList>();
            if (!list)
                throw platform::ArchiveException(platform::ArchiveException::badClass);
            // A map holds one list per type: a type stored twice is refused (keeping one of the two
            // would free a list whose ranges the archive may still name).
            if (m_lists.count(id))
                throw platform::ArchiveException(platform::ArchiveException::badIndex);
            m_lists[id] = std::move(list);
        }
    }
    // Written as it is; then, read or written, brought up to the current types.
    UpgradeTypes();
}
