/*
 * Gives each entry of a measurement its value: a stored total, a series of samples, or a function
 * computed from other entries; GetData returns whichever the entry has. A series is created with
 * its owner's sample count, loaded from a stream on first use, or read inline by Serialize.
 * Underneath, a thread's current pool hands out pieces of 2 MiB regions, blocks take such pieces,
 * and totals are placed inside blocks; regions and blocks are counted and go with their last
 * holder. Pools and WrittenHistories scopes hang on thread-local pointers and nest, so they must
 * end in the reverse order of their creation, on the same thread.
 */
#include "project/param_desc.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unordered_set>
#include <vector>

#include "project/pooled_memory.h"
#include "project/project_file_errors.h"
#include "values/direction_number.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "values/statistic.h"
#include "values/text.h"
#include "values/zr_time.h"

IMPLEMENT_ARCHIVE_SERIAL(CParamDesc, platform::ArchiveObject,
                         platform::kVersionableSchema | CParamDesc::kSchema)

namespace {

// The version assumed for an entry without an owner. From 5 on, series are read inline and SwapOut
// leaves them in memory.
constexpr std::int32_t kCurrentContainerVersion = 5;

// Sets the archive time offset of the owner's measurement while a value object is read or written, and
// restores the previous one afterwards, also on failure.
class TimeOffsetScope {
public:
    // Without an owner, or when the owner reports no offset, the offset already in force stays.
    // The destructor sets the saved value back in either case.
    explicit TimeOffsetScope(const CParamOwner* owner) : m_saved(CZRTime::GetArchiveTimeOffset())
    {
        std::int32_t offset;
        if (owner && owner->GetArchiveTimeOffset(offset))
            CZRTime::SetArchiveTimeOffset(offset);
    }
    ~TimeOffsetScope() { CZRTime::SetArchiveTimeOffset(m_saved); }
    TimeOffsetScope(const TimeOffsetScope&) = delete;
    TimeOffsetScope& operator=(const TimeOffsetScope&) = delete;

private:
    std::int32_t m_saved;
};

template <class T> std::unique_ptr<platform::ArchiveObject> SizedHistory(std::int32_t size)
{
    auto history = std::make_unique<CHistory<T>>();
    history->SetSize(size);
    return history;
}

} // namespace

namespace {
// The innermost pool of this thread, or null, in which case allocations come from the heap. Outer
// pools are reached through m_pOuter.
thread_local CParamBlock::Pool* t_pPool = nullptr;
std::atomic<std::size_t> g_mappedBytes{0};
} // namespace

// A region's header: how many hold it (the blocks made in it and the pool while it makes blocks there)
// and how much of it is taken. Blocks follow it.
struct CParamBlock::Pool::Region {
    static constexpr std::size_t kSize = std::size_t(2) << 20; // one huge page
    // Starts at 1 for the pool that maps the region, so objects freed while the pool still fills
    // it cannot unmap it.
    std::atomic<std::size_t> holders{1}; // a document may go on another thread than the one that made it
    // An offset from the region's start, header included. It only grows: room of a freed object is
    // not handed out again, and the memory returns as a whole.
    std::size_t used = Rounded(sizeof(Region));

    // A region aligned to its size (so that a huge page can back it whole), or null.
    static Region* Map()
    {
        // Twice the size is mapped because mmap aligns only to pages; a range of kSize aligned to
        // kSize then always lies inside. With kSize 0x200000 and a mapping at 0x300000, aligned
        // becomes 0x400000; the 0x100000 bytes before it and the 0x100000 bytes from 0x600000 to
        // 0x700000 are given back.
        void* mapped = ::mmap(nullptr, 2 * kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        const auto at = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (at + kSize - 1) & ~(kSize - 1);
        if (aligned > at)
            ::munmap(mapped, aligned - at);
        if (aligned + kSize < at + 2 * kSize)
            ::munmap(reinterpret_cast<void*>(aligned + kSize), at + 2 * kSize - (aligned + kSize));
        // The result of madvise is not checked, as it is only a hint: on ordinary pages the region
        // works the same.
        void* region = reinterpret_cast<void*>(aligned);
        ::madvise(region, kSize, MADV_HUGEPAGE); // where the system offers them
        g_mappedBytes += kSize;
        return ::new (region) Region;
    }
    // The last holder unmaps the region, whichever thread it runs on. The header lies inside the
    // mapping, so nothing of the region may be touched after munmap; kSize and the counter live
    // outside it.
    void Release()
    {
        if (--holders > 0)
            return;
        this->~Region();
        ::munmap(this, kSize);
        g_mappedBytes -= kSize;
    }
};

// The sum over all threads in whole regions, however little of them is used: three regions count
// as 6291456 bytes. Memory taken from the heap is not included.
std::size_t CParamBlock::Pool::MappedBytes()
{
    return g_mappedBytes;
}

namespace {
// The header before every object of pooled memory: its region, or null on the heap.
constexpr std::size_t kObjectHeader = CParamBlock::Rounded(sizeof(void*));
} // namespace

// Puts a hidden header holding the region's address before the object, so that Free needs neither
// the size nor the pool. Without a pool, for a large object, or when no region can be mapped, the
// memory comes from the heap and the header is null.
void* CParamBlock::Pool::Allocate(std::size_t size)
{
    const std::size_t total = Rounded(kObjectHeader + size);
    void* memory = nullptr;
    Region* region = nullptr;
    // The limit is 2097152 / 16 = 131072 bytes, header included. Larger objects go to the heap,
    // which bounds the room left unused at a region's end when the next object does not fit.
    if (Pool* pool = t_pPool; pool && total <= Region::kSize / 16) {
        region = pool->m_pRegion;
        if (!region || total > Region::kSize - region->used) // else the current region has room
            region = pool->RegionFor(total);
        if (region) {
            memory = reinterpret_cast<char*>(region) + region->used;
            region->used += total;
            // The object's own hold: it keeps the region mapped after the pool has ended or moved
            // on to another region.
            ++region->holders;
        }
    }
    if (!memory)
        memory = ::operator new(total);
    *static_cast<Region**>(memory) = region;
    return static_cast<char*>(memory) + kObjectHeader;
}

// Finds the region through the header, not through t_pPool, so an object may be freed after its
// pool has ended or on another thread. Only pointers from Allocate may come here, since the bytes
// before the object are read as the header.
void CParamBlock::Pool::Free(void* object) noexcept
{
    if (!object)
        return;
    void* memory = static_cast<char*>(object) - kObjectHeader;
    if (Region* region = *static_cast<Region**>(memory))
        region->Release();
    else
        ::operator delete(memory);
}

void* pooled::Allocate(std::size_t size)
{
    return CParamBlock::Pool::Allocate(size);
}

void pooled::Free(void* object) noexcept
{
    CParamBlock::Pool::Free(object);
}

// Returns a region with at least total bytes free, or null when none can be mapped. The caller
// must keep total within what a fresh region offers beside its header; both callers do so by their
// limit of a sixteenth.
CParamBlock::Pool::Region* CParamBlock::Pool::RegionFor(std::size_t total)
{
    Region* region = m_pRegion;
    if (!region || total > Region::kSize - region->used) {
        // The new region is mapped before the old one is given up. If that fails, the old one
        // stays current and can still serve smaller requests.
        Region* fresh = Region::Map();
        if (!fresh)
            return nullptr;
        // Only the pool's hold goes: the old region stays mapped while objects or blocks in it
        // live, and is unmapped here if there are none.
        if (region)
            region->Release();
        m_pRegion = region = fresh;
    }
    return region;
}

CParamBlock::Pool::Pool() : m_pOuter(t_pPool)
{
    t_pPool = this;
}

// Drops the pool's hold and makes the enclosing pool current again. Objects made in the pool
// outlive it.
CParamBlock::Pool::~Pool()
{
    if (m_pRegion)
        m_pRegion->Release();
    t_pPool = m_pOuter;
}

// Lays out the block's header and its room as one piece, in the pool's region or else on the heap.
// The region, null for the heap, is passed to the block because Release must know which way to
// give the memory back.
CParamBlock* CParamBlock::Make(std::size_t bytes)
{
    const std::size_t total = Rounded(sizeof(CParamBlock)) + Rounded(bytes);
    if (Pool* pool = t_pPool; pool && total <= Pool::Region::kSize / 16) {
        if (Pool::Region* region = pool->RegionFor(total)) {
            void* memory = reinterpret_cast<char*>(region) + region->used;
            region->used += total;
            ++region->holders;
            return ::new (memory) CParamBlock(bytes, region);
        }
    }
    void* memory = ::operator new(total);
    return ::new (memory) CParamBlock(bytes, nullptr);
}

// Hands out the next piece of the block's room, or null if it does not fit, in which case nothing
// changes. Each piece counts as a holder and needs one Release; its room is not reused before the
// whole block goes.
void* CParamBlock::Take(std::size_t size)
{
    size = Rounded(size);
    if (size > m_nSize - m_nUsed)
        return nullptr;
    void* room = reinterpret_cast<char*>(this) + Rounded(sizeof(CParamBlock)) + m_nUsed;
    m_nUsed += size;
    ++m_nHolders;
    return room;
}

void CParamBlock::Release()
{
    if (--m_nHolders > 0)
        return;
    // Copied first, because the member is gone once the destructor has run.
    Pool::Region* region = m_pRegion;
    this->~CParamBlock();
    if (region)
        region->Release();
    else
        ::operator delete(this);
}

// Places the entry in the block when there is room, otherwise on the heap; the caller deletes both
// the same way. No owner is passed to the constructor, so no data is created and the value is
// still to be set.
std::unique_ptr<CParamDesc> CParamDesc::MakeTotal(CParamBlock* block, const CParamDef& def, std::int32_t subKind)
{
    void* room = block ? block->Take(sizeof(CParamDesc)) : nullptr;
    if (!room)
        return std::make_unique<CParamDesc>(def, pkTotal, subKind, nullptr);
    CParamDesc* entry;
    try {
        entry = ::new (room) CParamDesc(def, pkTotal, subKind, nullptr);
    } catch (...) {
        // Take has already counted this entry as a holder. With no entry to release it later, the
        // block would never be freed.
        block->Release();
        throw;
    }
    // Ties the entry to its block. Without this, operator delete would treat the entry as a heap
    // object and pass it an address inside the block.
    entry->m_pData.get_deleter().bits = reinterpret_cast<std::uintptr_t>(block);
    return std::unique_ptr<CParamDesc>(entry);
}

// A destroying delete: the delete expression does not run the destructor, so it is called here.
// The block must be asked for before that, as it is read from the entry; its release comes last
// because it may free the memory the entry lay in.
void CParamDesc::operator delete(CParamDesc* entry, std::destroying_delete_t)
{
    CParamBlock* block = entry->Block();
    entry->~CParamDesc();
    if (block)
        block->Release();
    else
        ::operator delete(entry);
}

// The room for one total and its value. Both sizes are rounded separately because Take rounds each
// piece separately.
std::size_t CParamDesc::BlockRoom(std::size_t valueSize)
{
    return CParamBlock::Rounded(sizeof(CParamDesc)) + CParamBlock::Rounded(valueSize);
}

// While set, it collects the entries made by the default constructor. Their destructor takes them
// out again, so the list holds no entry that has been destroyed.
thread_local std::vector<CParamDesc*>* CParamDesc::s_pCreatedByName = nullptr;
thread_local CParamDesc::WrittenHistories* CParamDesc::s_pWritten = nullptr;

CParamDesc::WrittenHistories::WrittenHistories() : m_pOuter(s_pWritten)
{
    s_pWritten = this;
}

// Completes the series while the scope is still current, then returns to the enclosing one.
CParamDesc::WrittenHistories::~WrittenHistories()
{
    // Growing within the room reserved at creation moves and allocates nothing.
    Complete();
    s_pWritten = m_pOuter;
}

// Compares addresses before the history is used: if the entry has since dropped or replaced its
// value, the recorded pointer may be stale and null is returned.
inline CHistory<CNumber>* CParamDesc::WrittenHistories::Held(const Entry& entry)
{
    return entry.param->m_pData.get() == entry.history ? entry.history : nullptr;
}

// Brings the recorded series to count samples, but not beyond the number reserved for each, and
// never shortens one. With 100 reserved, a count of 40 gives 40 and a count of 250 gives 100; a
// series already at 60 stays at 60 for a count of 40.
void CParamDesc::WrittenHistories::GrowTo(std::int32_t count)
{
    for (const Entry& entry : m_entries) {
        const std::int32_t size = std::min(count, entry.samples);
        CHistory<CNumber>* history = Held(entry);
        if (history && history->GetSize() < size)
            history->SetSize(size); // within the room reserved
    }
}

// The largest count leaves the reserved number as the only limit. Once the list is cleared, a
// second call, such as the destructor's, does nothing.
void CParamDesc::WrittenHistories::Complete()
{
    GrowTo(INT32_MAX);
    m_entries.clear();
}

CParamDesc::CParamDesc() : m_def(1)
{
    if (s_pCreatedByName)
        s_pCreatedByName->push_back(this);
}

CParamDesc::CParamDesc(const CParamDef& def, std::int32_t kind, std::int32_t subKind, CParamOwner* owner)
    : m_def(def), m_nKind(kind), m_nSubKind(subKind), m_pOwner(owner)
{
    if (owner)
        CreateData();
}

// Makes a derived entry. It creates no data even with an owner, since GetData asks the function,
// which is cloned so that each entry has its own.
CParamDesc::CParamDesc(const CParamDef& def, std::int32_t kind, std::int32_t subKind, CParamOwner* owner,
                       CFunction& prototype, CParamDesc* source, CParamDesc* second)
    : m_def(def), m_nKind(kind), m_nSubKind(subKind), m_pOwner(owner)
{
    Derived& derived = Derivation();
    derived.source = source;
    derived.second = second;
    derived.function = prototype.Clone(this);
}

const std::string& CParamDesc::NoStreamName()
{
    static const std::string none;
    return none;
}

// Allocates m_pApart on first use; it holds both the derivation and the stream place, so plain
// entries do without it. Code that only looks should test m_pApart rather than call this.
CParamDesc::Derived& CParamDesc::Derivation()
{
    if (!m_pApart)
        m_pApart = std::make_unique<Apart>();
    return m_pApart->derived;
}

CParamDesc::StreamPlace& CParamDesc::Stream()
{
    if (!m_pApart)
        m_pApart = std::make_unique<Apart>();
    return m_pApart->stream;
}

// Removes the entry from every enclosing scope, not just the current one, since it may have been
// recorded in an outer scope. Otherwise GrowTo would follow a pointer to a destroyed entry.
CParamDesc::~CParamDesc()
{
    if (s_pCreatedByName)
        std::erase(*s_pCreatedByName, this);
    for (WrittenHistories* scope = s_pWritten; scope; scope = scope->m_pOuter)
        std::erase_if(scope->m_entries, [this](const WrittenHistories::Entry& e) { return e.param == this; });
}

const platform::ArchiveClass* CParamDesc::ValueClass(std::int32_t subKind)
{
    switch (subKind) {
    case pskStatistic:
        return ARCHIVE_CLASS(CStatistic);
    case pskText:
        return ARCHIVE_CLASS(CText);
    case pskDateTime:
        return ARCHIVE_CLASS(CDateTime);
    case pskNumber:
        return ARCHIVE_CLASS(CNumber);
    case pskSpectrum:
        return ARCHIVE_CLASS(CSpectrum);
    case pskDirectionNumber:
        return ARCHIVE_CLASS(CDirectionNumber);
    default:
        return nullptr;
    }
}

namespace {

// A static inside the function is built on first use, so classes can be registered from static
// initializers of other files whatever their order.
std::vector<std::pair<std::int32_t, const platform::ArchiveClass*>>& TotalClasses()
{
    static std::vector<std::pair<std::int32_t, const platform::ArchiveClass*>> classes;
    return classes;
}

} // namespace

void CParamDesc::RegisterTotalClass(std::int32_t subKind, const platform::ArchiveClass* cls)
{
    TotalClasses().emplace_back(subKind, cls);
}

// Guards loading: the value's class must match the stored sub-kind, through ValueClass or through
// any class registered for that sub-kind.
bool CParamDesc::IsAcceptedTotal(std::int32_t subKind, const platform::ArchiveObject& value)
{
    // Only the classes named for the sub-kind: a sub-kind without one holds no value object.
    const platform::ArchiveClass* expected = ValueClass(subKind);
    if (expected && value.IsKindOf(expected))
        return true;
    for (const auto& [kind, cls] : TotalClasses())
        if (kind == subKind && value.IsKindOf(cls))
            return true;
    return false;
}

// Texts and direction numbers exist as totals but not as series: they, and unknown sub-kinds, give
// null, which callers must expect.
std::unique_ptr<platform::ArchiveObject> CParamDesc::NewHistory(std::int32_t subKind, std::int32_t size)
{
    switch (subKind) {
    case pskStatistic:
        return SizedHistory<CStatistic>(size);
    case pskDateTime:
        return SizedHistory<CDateTime>(size);
    case pskNumber:
        return SizedHistory<CNumber>(size);
    case pskSpectrum:
        return SizedHistory<CSpectrum>(size);
    default:
        return nullptr;
    }
}

std::int32_t CParamDesc::ContainerVersion() const
{
    return m_pOwner ? m_pOwner->GetContainerVersion() : kCurrentContainerVersion;
}

// Replaces the value by a fresh one for a series and merely drops it for other kinds. A negative
// sample count is taken as 0.
void CParamDesc::CreateData()
{
    if (m_nKind != pkHistory) {
        m_pData.reset();
        return;
    }
    const std::int32_t samples = m_pOwner ? std::max(m_pOwner->GetSampleCount(), 0) : 0;
    // Inside a WrittenHistories scope a number series starts empty with its full room reserved, so
    // that GrowTo can lengthen it as samples arrive without moving them.
    if (s_pWritten && m_pOwner && m_nSubKind == pskNumber) {
        auto history = std::make_unique<CHistory<CNumber>>();
        history->Reserve(samples);
        // The address is recorded while the local pointer still owns the history, so a failing
        // push_back frees it.
        s_pWritten->m_entries.push_back({this, history.get(), samples});
        HoldValue(std::move(history));
        return;
    }
    HoldValue(NewHistory(m_nSubKind, samples));
}

// The function comes first, then the value in memory, then the stream. Ranges and target reach
// only the function; stored values come back whole. Null means that there is no value or that it
// could not be read.
platform::ArchiveObject* CParamDesc::GetData(const CMarkerList* ranges, const CParamDef* target)
{
    if (CFunction* function = GetFunction())
        return function->Evaluate(m_pApart->derived.source, m_pApart->derived.second,
                                  m_pOwner ? m_pOwner->GetInstrumentData() : nullptr, ranges, target);
    if (m_pData)
        return m_pData.get();
    if (!m_pApart || !m_pApart->stream.storage)
        return nullptr;
    try {
        std::unique_ptr<platform::ByteStream> stream = m_pApart->stream.storage->OpenStream(m_pApart->stream.name, false);
        if (!stream)
            return nullptr;
        // The status is not needed: on failure LoadData leaves m_pData null, so null is returned
        // and the next call tries the stream again.
        LoadData(*stream);
    } catch (const platform::Exception&) {
        m_pData.reset();
    } catch (const std::bad_alloc&) {
        m_pData.reset();
    }
    return m_pData.get();
}

platform::StorageStatus CParamDesc::LoadData(platform::ByteStream& stream)
{
    TimeOffsetScope offset(m_pOwner);
    try {
        stream.Seek(0);
        // Sized by what the stream holds, not by the sample count the owner read from the file.
        HoldValue(m_nKind == pkHistory ? NewHistory(m_nSubKind, 0) : nullptr);
        // Null for every kind but a series, and for sub-kinds without one: only series are kept in
        // streams.
        if (!m_pData)
            return platform::STG_E_READFAULT;
        platform::Archive ar(stream, platform::Archive::load);
        m_pData->Serialize(ar);
        return platform::S_OK;
    } catch (const platform::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    // Drops a partly read series, so that GetData does not return it as if it were complete.
    m_pData.reset();
    return platform::STG_E_READFAULT;
}

platform::StorageStatus CParamDesc::SaveData(platform::ByteStream& stream)
{
    if (!m_pData)
        return platform::STG_E_WRITEFAULT;
    TimeOffsetScope offset(m_pOwner);
    try {
        stream.Seek(0);
        // Cuts the old content off first; a shorter series would otherwise leave old bytes behind
        // its end.
        stream.SetLength(0);
        platform::Archive ar(stream, platform::Archive::store);
        m_pData->Serialize(ar);
        // Flushed within the try block, so that a failure to write the buffered bytes shows in the
        // status, on which SwapOut relies before dropping the values.
        ar.Flush();
        return platform::S_OK;
    } catch (const platform::Exception&) {
        return platform::STG_E_WRITEFAULT;
    }
}

// Frees the memory of a series of an older container after writing it to its stream, from which
// GetData reloads it. True also covers the cases with nothing to do: other kinds, no value in
// memory, or version 5 and up. False means that the values are still in memory.
bool CParamDesc::SwapOut()
{
    if (m_nKind != pkHistory || !m_pData || ContainerVersion() >= 5)
        return true;
    std::unique_ptr<platform::ByteStream> stream;
    try {
        if (m_pApart && m_pApart->stream.storage)
            stream = m_pApart->stream.storage->OpenStream(m_pApart->stream.name, true);
    } catch (const platform::Exception&) {
        stream.reset();
    }
    if (!stream)
        return false;
    // A history that could not be written keeps its values in memory.
    if (SaveData(*stream) != platform::S_OK)
        return false;
    m_pData.reset();
    return true;
}

// Zero is a wildcard in the pattern only, so the call is not symmetric: a pattern of kind 0
// matches a total, but an entry of kind 0 does not match a pattern for totals.
bool CParamDesc::Matches(const CParamDesc& pattern) const
{
    return m_def.Matches(pattern.m_def) && (pattern.m_nKind == 0 || pattern.m_nKind == m_nKind) &&
           (pattern.m_nSubKind == 0 || pattern.m_nSubKind == m_nSubKind);
}

// Follows both sources of each entry, directly and through others. If C is computed from B and B
// from A, C is popped and B pushed, then B is popped and A found. An entry does not depend on
// itself unless a cycle leads back to it.
bool CParamDesc::DependsOn(const CParamDesc* entry) const
{
    if (!entry)
        return false;
    // Sources read from a damaged archive may form a cycle: every entry is visited once.
    std::unordered_set<const CParamDesc*> seen{this};
    std::vector<const CParamDesc*> pending{this};
    while (!pending.empty()) {
        const CParamDesc* current = pending.back();
        pending.pop_back();
        for (const CParamDesc* source : {current->GetSource(), current->GetSecondSource()}) {
            if (!source)
                continue;
            if (source == entry)
                return true;
            if (seen.insert(source).second)
                pending.push_back(source);
        }
    }
    return false;
}

// Both halves must keep the same order: identity, kind and sub-kind, the value of a total, stream
// name, owner, function, two sources, and last the series.
void CParamDesc::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        m_def.Serialize(ar);
        ar << static_cast<std::uint16_t>(m_nKind) << static_cast<std::uint16_t>(m_nSubKind);
        if (m_nKind == pkTotal)
            ar.WriteObject(m_pData.get());
        ar << GetStreamName();
        ar.WriteObject(m_pOwner);
        ar.WriteObject(GetFunction());
        ar.WriteObject(GetSource());
        ar.WriteObject(GetSecondSource());
        if (m_nKind == pkHistory && !GetFunction()) {
            // Histories are always written inline, also those that wait in their streams.
            platform::ArchiveObject* history = GetData();
            std::unique_ptr<platform::ArchiveObject> empty;
            if (!history) {
                // Null for a sub-kind without a series class. Then nothing is written, just as the
                // reading half, which also asks NewHistory, reads nothing.
                empty = NewHistory(m_nSubKind, 0);
                // Values that wait in a stream and cannot be read now would be lost by writing an
                // empty series: the save fails and the file keeps its old stream.
                if (empty && m_pApart && (m_pApart->stream.storage || !m_pApart->stream.name.empty()))
                    throw CMeasurementNotSaved({}, "the values of \"" + m_def.GetName() +
                                                       "\" kept in the file's stream \"" + m_pApart->stream.name +
                                                       "\" cannot be read, and saving would lose them");
                history = empty.get();
            }
            if (history)
                history->Serialize(ar);
        }
        return;
    }

    const std::uint32_t schema = ar.GetObjectSchema();
    if (schema < 1 || schema > kSchema)
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    if (schema == 1)
        m_def.SerializeOldForm(ar);
    else
        m_def.Serialize(ar);
    std::uint16_t kind, subKind;
    ar >> kind >> subKind;
    m_nKind = kind;
    m_nSubKind = subKind;
    m_pData.reset();
    if (m_nKind == pkTotal) {
        // A refused value is never this entry's: it goes before the exception passes on.
        std::unique_ptr<platform::ArchiveObject> value = ar.ReadOwnedObject();
        if (value && !IsAcceptedTotal(m_nSubKind, *value))
            throw platform::ArchiveException(platform::ArchiveException::badClass);
        HoldValue(std::move(value));
    }
    {
        std::string name;
        ar >> name;
        // An empty name is stored only if m_pApart exists already, where it must replace an
        // earlier one; otherwise plain entries would each allocate it for nothing.
        if (!name.empty() || m_pApart)
            Stream().name = std::move(name);
    }

    // The owner maps itself before its list: a reference to it, never a new object.
    if (ar.PeekObject() == platform::Archive::ObjectRef::newObject)
        throw platform::ArchiveException(platform::ArchiveException::badIndex);
    platform::ArchiveObject* owner = ar.ReadObject();
    m_pOwner = dynamic_cast<CParamOwner*>(owner);
    // No owner at all is accepted; an object of another class is refused.
    if (owner && !m_pOwner)
        throw platform::ArchiveException(platform::ArchiveException::badClass);

    // The parts of a derived entry are kept as each is read (a later one may fail).
    if (m_pApart)
        m_pApart->derived = Derived();
    // Derivation is called only for parts that are present, so an entry without function and
    // sources allocates nothing here.
    if (std::unique_ptr<CFunction> function = ar.ReadOwnedObject<CFunction>())
        Derivation().function = std::move(function);
    if (auto* source = static_cast<CParamDesc*>(ar.ReadObject(ARCHIVE_CLASS(CParamDesc))))
        Derivation().source = source;
    if (auto* second = static_cast<CParamDesc*>(ar.ReadObject(ARCHIVE_CLASS(CParamDesc))))
        Derivation().second = second;

    // Comes after the owner and the function because the condition depends on both. For an older
    // container the value stays null, to be loaded by GetData from the stream.
    if (m_nKind == pkHistory && !GetFunction() && ContainerVersion() >= 5) {
        HoldValue(NewHistory(m_nSubKind, 0));
        if (m_pData)
            m_pData->Serialize(ar);
    }
}
