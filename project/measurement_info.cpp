/*
 * Stores a measurement's header fields in three tables, for texts, times and spans, each sorted by
 * field number, and moves them to and from archives. Setters go through Put and getters through a
 * binary search, so both rely on that order. A new entry also takes a rising insertion number,
 * which WriteOrder uses to arrange the stored records. Serialize reads older fixed layouts through
 * the setters and the keyed layout through ReadTable. Headers are shared by reference count: the
 * last release deletes the header, unless it is still being read or a hold on the thread postpones
 * the deletion.
 */
#include "project/measurement_info.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "app/grid_printout.h"
#include "app/utilities.h"
#include "platform/prompts.h"
#include "project/measurement_info_hold.h"
#include "project/tree_item.h"
#include "values/db_value.h"

IMPLEMENT_ARCHIVE_SERIAL(CMeasurementInfo, platform::ArchiveObject,
                         platform::kVersionableSchema | CMeasurementInfo::kSchema)

namespace {

// Every table entry takes at least its 4-byte key and its smallest value.
constexpr std::uint64_t kMinTextEntry = 4 + 1;
constexpr std::uint64_t kMinTimeEntry = 4 + 8;
// DWORD 1, time stamp, empty string, mark.
constexpr std::uint64_t kMinCicCheck = 4 + 8 + 1 + 1;

bool IsZero(const CZRTime& t)
{
    return t.GetTime() == 0 && t.GetMilliseconds() == 0;
}
bool IsZero(const CZRTimeSpan& s)
{
    return s.GetTotalSeconds() == 0 && s.GetMilliseconds() == 0;
}

} // namespace

CMeasurementInfo::CMeasurementInfo() = default;

std::function<int(CMeasurementInfo&, platform::PropertySheet*)> CMeasurementInfo::s_editProperties;

int CMeasurementInfo::EditProperties(platform::PropertySheet* sheet)
{
    if (!sheet || !s_editProperties)
        return platform::IDCANCEL;
    return s_editProperties(*this, sheet);
}

namespace {

// Gives the first entry whose field is not below the wanted one, which is the match if there is
// one and otherwise the place where a new entry keeps the table sorted. The caller has to check
// for the end and for the field itself.
template <class Entry, class Alloc> auto FindEntry(std::vector<Entry, Alloc>& table, std::int32_t field)
{
    return std::lower_bound(table.begin(), table.end(), field,
                            [](const Entry& entry, std::int32_t f) { return entry.field < f; });
}

template <class Entry, class Alloc>
const Entry* FindEntry(const std::vector<Entry, Alloc>& table, std::int32_t field)
{
    auto it = std::lower_bound(table.begin(), table.end(), field,
                               [](const Entry& entry, std::int32_t f) { return entry.field < f; });
    return it != table.end() && it->field == field ? &*it : nullptr;
}

} // namespace

// Replacing a value keeps the entry's insertion number and with it its place in the written order;
// only a new field takes the next number.
template <class Value> void CMeasurementInfo::Put(Table<Value>& table, std::int32_t field, const Value& value)
{
    auto it = FindEntry(table, field);
    if (it != table.end() && it->field == field) {
        it->value = value;
        return;
    }
    if constexpr (std::is_same_v<Value, std::string>) {
        // A header takes several texts: room for the usual number at once, not one by one.
        constexpr std::size_t kFirstTexts = 8;
        // Kept as an index because reserve and emplace_back may move the storage and invalidate
        // the iterator.
        const std::size_t at = static_cast<std::size_t>(it - table.begin());
        if (table.capacity() < kFirstTexts)
            table.reserve(kFirstTexts);
        // The text is copied once, into its place: the entries after it move up by one.
        table.emplace_back();
        it = table.begin() + static_cast<std::ptrdiff_t>(at);
        // With fields 1 and 5 held and 3 to insert, the index is 1: entry 5 moves into the new
        // last slot and slot 1 is free for 3. At the end of the table the range is empty and
        // nothing moves.
        std::move_backward(it, table.end() - 1, table.end());
        it->field = field;
        it->insertion = ++m_nInsertions;
        it->value = value;
    } else {
        table.insert(it, Entry<Value>{field, ++m_nInsertions, value});
    }
}

template <class Value, class ReadEntry>
void CMeasurementInfo::ReadTable(Table<Value>& table, std::uint32_t count, ReadEntry readEntry)
{
    // Each entry read is stored as a new entry is: it takes the next insertion number and so heads its
    // bucket's chain (a table written and read again walks each bucket the other way round). Sorted
    // once at the end, a field read again keeps the entry (and number) it had first and takes the value
    // read last.
    struct Settle {
        Table<Value>& table;
        // Done in a destructor so that a read that throws half-way still leaves the table sorted
        // and without duplicate fields, as FindEntry needs it.
        ~Settle()
        {
            std::stable_sort(table.begin(), table.end(),
                             [](const Entry<Value>& a, const Entry<Value>& b) { return a.field < b.field; });
            std::size_t kept = 0;
            // Fields 7, 2, 7 read with values a, b, c and numbers 1, 2, 3 sort to 2, 7, 7 and
            // settle as 2 with b and number 2, and 7 with c and number 1. This needs the stable
            // sort, which leaves equal fields in reading order.
            for (std::size_t i = 0; i < table.size();) {
                std::size_t last = i;
                while (last + 1 < table.size() && table[last + 1].field == table[i].field)
                    ++last;
                if (last != i)
                    table[i].value = std::move(table[last].value);
                // Skips the self-move while nothing has been dropped yet, since moving a string
                // onto itself may lose its text.
                if (kept != i)
                    table[kept] = std::move(table[i]);
                ++kept;
                i = last + 1;
            }
            table.erase(table.begin() + static_cast<std::ptrdiff_t>(kept), table.end());
        }
    } settle{table};
    // The numbers are taken up front: with 4 used and a count of 3 the entries get 5, 6 and 7.
    // Gaps after a failed read do no harm, as only the order counts.
    const std::uint64_t first = m_nInsertions + 1;
    m_nInsertions += count;
    for (std::uint32_t i = 0; i < count; ++i) {
        Entry<Value> entry{0, first + i, Value{}};
        readEntry(entry.field, entry.value);
        table.push_back(std::move(entry));
    }
}

// Orders the entries by bucket and, inside a bucket, newest first. The pointers refer into the
// table and hold only until it is next changed.
template <class Value>
std::vector<const CMeasurementInfo::Entry<Value>*>
CMeasurementInfo::WriteOrder(const Table<Value>& table) const
{
    std::vector<const Entry<Value>*> entries;
    entries.reserve(table.size());
    for (const auto& entry : table)
        entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry<Value>* a, const Entry<Value>* b) {
        if (BucketOf(a->field) != BucketOf(b->field))
            return BucketOf(a->field) < BucketOf(b->field);
        return a->insertion > b->insertion;
    });
    return entries;
}

namespace {

thread_local int t_holdDepth = 0;
// Headers without a holder, kept while a hold lasts (each once).
thread_local std::vector<CMeasurementInfo*>* t_held = nullptr;

} // namespace

CMeasurementInfo::~CMeasurementInfo()
{
    // A header deleted by other means during a hold must leave the list, or the end of the hold
    // would touch a dead object.
    if (t_held)
        t_held->erase(std::remove(t_held->begin(), t_held->end(), this), t_held->end());
}

std::int32_t CMeasurementInfo::ExternalAddRef()
{
    return ++m_nReferences;
}

CMeasurementInfoHold::CMeasurementInfoHold()
{
    if (t_holdDepth++ == 0)
        t_held = new std::vector<CMeasurementInfo*>;
}

CMeasurementInfoHold::~CMeasurementInfoHold()
{
    if (--t_holdDepth > 0)
        return;
    std::vector<CMeasurementInfo*>* held = t_held;
    // Cleared before the loop so that the destructors of the headers do not erase from the vector
    // being walked.
    t_held = nullptr;
    // A header that found a new holder during the hold has a positive count again and is left
    // alone.
    for (CMeasurementInfo* header : *held)
        if (header->GetReferenceCount() <= 0)
            delete header;
    delete held;
}

std::int32_t CMeasurementInfo::ExternalRelease()
{
    const std::int32_t left = --m_nReferences;
    // A header whose own read is still going on is the archive's until that read ends (a failed read
    // discards it, a whole one hands it to its reader): a holder read inside it that lets go, as a
    // failed project read inside an old header does, deletes nothing.
    if (left == 0 && m_nReading > 0)
        return left;
    if (left == 0) {
        // The last holder let go: the header is shared by reference count, not owned.
        if (!t_held)
            delete this;
        else if (std::find(t_held->begin(), t_held->end(), this) == t_held->end())
            t_held->push_back(this);
    }
    // The count comes from the local copy, since the object may be gone by now.
    return left;
}

CMeasurementInfo::FieldTable CMeasurementInfo::TableOf(std::int32_t field)
{
    switch (field) {
    case fnStartTime:
    case fnEndTime:
    case fnCalibrationTime:
    case fnFirstMeasurement:
    case fnLastMeasurement:
    case fnPIIndexVerified:
        return FieldTable::time;
    case fnElapsedTime:
    case fnRunTime:
    case fnExposureTime:
    case fnLoggingRate:
    case fnEventRate:
    case fnStartPrePost:
    case fnStartDuration:
    case fnStopPrePost:
    case fnStopDuration:
    case fnDoseDuration1:
    case fnDoseDuration2:
        return FieldTable::span;
    // A field number not listed above counts as text.
    default:
        return FieldTable::text;
    }
}

// An empty text is ignored and does not clear the field: a value already held stays. The time and
// span setters treat zero the same way.
void CMeasurementInfo::SetText(std::int32_t field, const std::string& text)
{
    if (!text.empty())
        Put(m_texts, field, text);
}

void CMeasurementInfo::SetTime(std::int32_t field, const CZRTime& time)
{
    if (!IsZero(time))
        Put(m_times, field, time);
}

void CMeasurementInfo::SetTimeSpan(std::int32_t field, const CZRTimeSpan& span)
{
    if (!IsZero(span))
        Put(m_spans, field, span);
}

// Searches texts, then times, then spans, and the first hit wins. Times and spans are formatted on
// the way out; a field in no table clears the text and gives false.
bool CMeasurementInfo::GetFieldText(std::int32_t field, std::string& text) const
{
    if (const auto* entry = FindEntry(m_texts, field)) {
        text = entry->value;
        return true;
    }
    if (const auto* entry = FindEntry(m_times, field)) {
        text = entry->value.Format("%x %X", 0);
        return true;
    }
    if (const auto* entry = FindEntry(m_spans, field)) {
        text = entry->value.Format("", 0);
        return true;
    }
    text.clear();
    return false;
}

std::string CMeasurementInfo::GetText(std::int32_t field) const
{
    std::string text;
    GetFieldText(field, text);
    return text;
}

bool CMeasurementInfo::GetTime(std::int32_t field, CZRTime& time) const
{
    const auto* entry = FindEntry(m_times, field);
    if (!entry)
        return false;
    time = entry->value;
    return true;
}

bool CMeasurementInfo::GetTimeSpan(std::int32_t field, CZRTimeSpan& span) const
{
    const auto* entry = FindEntry(m_spans, field);
    if (!entry)
        return false;
    span = entry->value;
    return true;
}

// The value is consumed from the archive even when SetText ignores it, so the position stays right
// for the next field.
void CMeasurementInfo::ReadTextField(platform::Archive& ar, std::int32_t field)
{
    std::string text;
    ar >> text;
    SetText(field, text);
}

void CMeasurementInfo::ReadTimeField(platform::Archive& ar, std::int32_t field)
{
    CZRTime time;
    ar >> time;
    SetTime(field, time);
}

void CMeasurementInfo::ReadSpanField(platform::Archive& ar, std::int32_t field)
{
    CZRTimeSpan span;
    ar >> span;
    SetTimeSpan(field, span);
}

void CMeasurementInfo::ReadLevelField(platform::Archive& ar, std::int32_t field)
{
    double level;
    ar >> level;
    SetText(field, CdBValue(level).Format(true));
}

void CMeasurementInfo::ReadPresenceFlag(platform::Archive& ar, std::int32_t field)
{
    std::uint32_t flag;
    ar >> flag;
    // The flag becomes a resource text when set; when clear, nothing is stored for the field.
    if (flag != 0)
        SetText(field, LoadResourceString(195));
}

void CMeasurementInfo::ReadCicBlock(platform::Archive& ar)
{
    ar >> CicPresent >> CicReferencePresent >> CicReferenceTime >> CicReferenceRatio;
    std::uint32_t count;
    ar >> count;
    ar.CheckCount(count, kMinCicCheck);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t ignored;
        CicCheck check;
        ar >> ignored >> check.time >> check.value >> check.mark;
        CicChecks.push_back(std::move(check));
    }
}

void CMeasurementInfo::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << kVersion;
        ar.WriteCount(static_cast<std::uint32_t>(m_texts.size()));
        for (const auto* entry : WriteOrder(m_texts))
            ar << entry->field << entry->value;
        ar.WriteCount(static_cast<std::uint32_t>(m_times.size()));
        for (const auto* entry : WriteOrder(m_times)) { // raw: no archive time offset
            const CZRTime& time = entry->value;
            ar << entry->field << time.GetTime() << time.GetMilliseconds();
        }
        ar.WriteCount(static_cast<std::uint32_t>(m_spans.size()));
        for (const auto* entry : WriteOrder(m_spans)) {
            const CZRTimeSpan& span = entry->value;
            ar << entry->field << span.GetTotalSeconds() << span.GetMilliseconds();
        }
        // The number of checks is written as a plain DWORD, not by WriteCount, because
        // ReadCicBlock reads it back that way.
        ar << InstrumentCode << ApplicationCode << CicPresent << CicReferencePresent << CicReferenceTime
           << CicReferenceRatio << static_cast<std::uint32_t>(CicChecks.size());
        for (const CicCheck& check : CicChecks)
            ar << std::uint32_t(1) << check.time << check.value << check.mark;
        return;
    }

    // Raises the reading depth for the whole read and lowers it again even when an exception ends
    // it; ExternalRelease looks at it to decide whether it may delete.
    struct Reading {
        std::int32_t& depth;
        explicit Reading(std::int32_t& d) : depth(d) { ++depth; }
        ~Reading() { --depth; }
    } reading(m_nReading);
    std::uint32_t version;
    ar >> version;
    if (version > kVersion)
        version = kVersion; // a later record reads as the current one
    if (version < 3) {
        // Read and dropped: the archive keeps it for the rest of the load and then deletes it. Only a
        // tree node that stands in the tree it was read into belongs to that tree; any other object
        // (a project, a data or graph document) has no other owner.
        ar.ReadAndDropObject([](const platform::ArchiveObject* obj) {
            const auto* node = dynamic_cast<const CTreeItem*>(obj);
            return node && node->GetTreeManager() && node->GetItemHandle();
        });
    }
    // From version 9 on the fields come as three keyed tables, in the order texts, times, spans.
    // These entries bypass the setters, so an empty text or zero time in the record still gets an
    // entry.
    if (version >= 9) {
        std::uint32_t count = ar.ReadCount();
        ar.CheckCount(count, kMinTextEntry);
        ReadTable(m_texts, count, [&ar](std::int32_t& field, std::string& text) { ar >> field >> text; });
        count = ar.ReadCount();
        ar.CheckCount(count, kMinTimeEntry);
        ReadTable(m_times, count, [&ar](std::int32_t& field, CZRTime& time) {
            std::int32_t seconds, milliseconds;
            ar >> field >> seconds >> milliseconds;
            time = CZRTime(seconds, milliseconds);
        });
        count = ar.ReadCount();
        ar.CheckCount(count, kMinTimeEntry);
        ReadTable(m_spans, count, [&ar](std::int32_t& field, CZRTimeSpan& span) {
            std::int32_t seconds, milliseconds;
            ar >> field >> seconds >> milliseconds;
            span = CZRTimeSpan(seconds, milliseconds);
        });
    } else {
        // Older records carry no field keys, so the order of these calls is the file layout and
        // must not be tidied up: field 18, for instance, stands before 17.
        for (std::int32_t f : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13})
            ReadTextField(ar, f);
        if (version >= 2) {
            ReadTextField(ar, 14);
            ReadTextField(ar, 15);
        }
        ReadSpanField(ar, 16);
        ReadTimeField(ar, 18);
        for (std::int32_t f : {19, 20, 21})
            ReadTextField(ar, f);
        ReadTimeField(ar, 17);
        for (std::int32_t f : {30, 31, 32, 33, 34})
            ReadTextField(ar, f);
        ReadTimeField(ar, 35);
        for (std::int32_t f : {36, 37, 38, 50, 51, 52, 53, 54, 55, 56})
            ReadTextField(ar, f);
        ReadSpanField(ar, 57);
    }
    ar >> InstrumentCode >> ApplicationCode;
    if (version >= 4)
        ReadCicBlock(ar);
    // The later blocks build on each other: a version 6 record has fields 70 to 84 and 90 to 99
    // but not 100 to 108. From version 9 on such fields come from the tables.
    if (version < 9) {
        if (version >= 5) {
            ReadPresenceFlag(ar, 70);
            ReadSpanField(ar, 71);
            ReadTextField(ar, 72);
            ReadTextField(ar, 73);
            ReadPresenceFlag(ar, 74);
            ReadSpanField(ar, 75);
            for (std::int32_t f : {76, 77, 78})
                ReadTextField(ar, f);
            ReadSpanField(ar, 79);
            ReadLevelField(ar, 80);
            ReadSpanField(ar, 81);
            ReadSpanField(ar, 82);
            ReadLevelField(ar, 83);
            ReadSpanField(ar, 84);
        }
        if (version >= 6) {
            ReadPresenceFlag(ar, 90);
            ReadTimeField(ar, 91);
            ReadTimeField(ar, 92);
            // A version 6 record does not contain field 93, so the field gets a fixed resource
            // text and nothing is read for it.
            if (version >= 7)
                ReadTextField(ar, 93);
            else
                SetText(93, LoadResourceString(281));
            for (std::int32_t f : {94, 95, 96})
                ReadTextField(ar, f);
            ReadLevelField(ar, 97);
            ReadTextField(ar, 98);
            ReadTimeField(ar, 99);
        }
        if (version >= 8)
            for (std::int32_t f = 100; f <= 108; ++f)
                ReadTextField(ar, f);
    }
}

// Reads a header that has no version word: the fields of a version 1 record up to 38, in the same
// order. The two codes are not in the archive here and are set to constants. Storing does nothing.
void CMeasurementInfo::ReadFixedHeader(platform::Archive& ar)
{
    if (ar.IsStoring())
        return;
    for (std::int32_t f : {0, 1, 2, 3, 4, 5, 10, 11, 12, 13})
        ReadTextField(ar, f);
    ReadSpanField(ar, 16);
    ReadTimeField(ar, 18);
    for (std::int32_t f : {19, 20, 21})
        ReadTextField(ar, f);
    ReadTimeField(ar, 17);
    for (std::int32_t f : {30, 31, 32, 33, 34})
        ReadTextField(ar, f);
    ReadTimeField(ar, 35);
    for (std::int32_t f : {36, 37, 38})
        ReadTextField(ar, f);
    InstrumentCode = 2;
    ApplicationCode = 6;
}

platform::Archive& operator>>(platform::Archive& ar, CMeasurementInfo*& info)
{
    // A header that fails half-way has no holder yet and goes with the failure.
    info = static_cast<CMeasurementInfo*>(
        ar.ReadObject(ARCHIVE_CLASS(CMeasurementInfo), platform::Archive::FailedRead::discard));
    return ar;
}

// Lays the header out in three columns without header rows, with the notes as footer rows. The
// result is true whatever the rows hold.
bool CMeasurementInfo::PrintAsGrid(std::vector<platform::Picture>& pages, const std::string& caption) const
{
    CGridPrintout printout;
    printout.m_strTitle = caption;
    GetInfoRows(printout.m_rows, printout.m_alignments);
    GetNoteRows(printout.m_footerRows);
    printout.m_nColumns = 3;
    printout.m_nHeaderRows = 0;
    printout.CopyAsMetafile(pages);
    return true;
}
