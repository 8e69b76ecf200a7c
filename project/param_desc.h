// One entry of a measurement's data: a quantity (its identity) as a history over the logged samples or
// as one total, with the value object that holds the numbers. The value is stored (in the container's
// archive, or for histories of older files in a stream of its own) or derived: then the entry holds a
// function and the one or two entries it is computed from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "platform/compound_file_status.h"
#include "project/param_def.h"
#include "project/param_owner.h"
#include "values/function.h"

class CMarkerList;
class CNumber;
template <class T> class CHistory;

// Room for the entries of one container and their values, made in one allocation: a container that
// knows how many totals it adds reserves a block (CInstrumentData::ReserveParams), and the entries and
// values it then adds are made in it one after the other, not each on its own. Every object made in
// the block and the maker hold it; it goes with the last of them. Objects that find no room left are
// made on the heap as usual.
class CParamBlock {
public:
    // A block with room for `bytes`, held by the caller until it calls Release().
    static CParamBlock* Make(std::size_t bytes);
    CParamBlock(const CParamBlock&) = delete;
    CParamBlock& operator=(const CParamBlock&) = delete;

    // Room for `size` bytes (aligned for any object), held until Release(); null when the block has
    // not that much left.
    void* Take(std::size_t size);
    void Release();

    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t Rounded(std::size_t size) { return (size + kAlign - 1) / kAlign * kAlign; }

    // While one lives on this thread, blocks are made one after the other in regions of 2 MiB mapped
    // for them and advised for huge pages, not each on the heap: a conversion of thousands of records
    // then first touches a few large pages in place of many small ones, each a fault of its own. A
    // region goes with the last block made in it; the end of the scope leaves the blocks as they are.
    class Pool {
    public:
        Pool();
        ~Pool();
        Pool(const Pool&) = delete;
        Pool& operator=(const Pool&) = delete;
        // The bytes of the regions mapped now, by all pools of the process.
        static std::size_t MappedBytes();
        // Memory for one object, in this thread's pool while one lives (pooled_memory.h).
        static void* Allocate(std::size_t size);
        static void Free(void* object) noexcept;

    private:
        friend class CParamBlock;
        struct Region;
        // The region with room for total bytes (a new one when the current has not), or null.
        Region* RegionFor(std::size_t total);
        Region* m_pRegion = nullptr; // where blocks are made now, held by the pool
        Pool* m_pOuter;
    };

private:
    CParamBlock(std::size_t size, Pool::Region* region) : m_nSize(size), m_pRegion(region) {}
    ~CParamBlock() = default;

    std::size_t m_nHolders = 1;
    std::size_t m_nUsed = 0;
    std::size_t m_nSize;
    Pool::Region* m_pRegion; // null: the block is on the heap
};

class CParamDesc : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CParamDesc)

public:
    static constexpr std::uint32_t kSchema = 2;
    // Kinds (0: any, in a search pattern).
    enum Kind : std::int32_t { pkAny = 0, pkHistory = 1, pkTotal = 2 };
    // Sub-kinds: the type of the values (0: any, in a search pattern).
    enum SubKind : std::int32_t {
        pskAny = 0,
        pskStatistic = 2,
        pskText = 3,
        pskDateTime = 4,
        pskNumber = 5,
        pskSpectrum = 6,
        pskDirectionNumber = 7,
    };

    // The entry created by class name: identity (1, 0, 0, 2, -327, -327.0, -327.0), nothing else.
    CParamDesc();
    // A stored entry; with an owner its empty value object is created at once.
    CParamDesc(const CParamDef& def, std::int32_t kind, std::int32_t subKind, CParamOwner* owner);
    // A derived entry: a clone of the prototype computes it from the sources.
    CParamDesc(const CParamDef& def, std::int32_t kind, std::int32_t subKind, CParamOwner* owner,
               CFunction& prototype, CParamDesc* source, CParamDesc* second);
    CParamDesc(const CParamDesc&) = delete;
    CParamDesc& operator=(const CParamDesc&) = delete;
    ~CParamDesc() override;

    // The value object, or null. A derived entry evaluates its function on every call over the ranges
    // (null: the whole measurement) for the identity asked for; a swapped-out history is read from its
    // stream on first use.
    platform::ArchiveObject* GetData(const CMarkerList* ranges = nullptr, const CParamDef* target = nullptr);
    // Writes a loaded history of a container older than version 5 back to its stream and frees it.
    // False only when the stream cannot be opened or written; every other entry stays as it is.
    bool SwapOut();
    // Write and read the value object on an open stream: S_OK, or STG_E_WRITEFAULT / STG_E_READFAULT.
    platform::StorageStatus SaveData(platform::ByteStream& stream);
    platform::StorageStatus LoadData(platform::ByteStream& stream);
    // An empty value object of the entry's kind and sub-kind (null for totals); only while there is none.
    void CreateData();

    // The identity matches the pattern's, and the pattern's kind and sub-kind are 0 or equal.
    bool Matches(const CParamDesc& pattern) const;
    // The entry is a source of this one, directly or through its sources.
    bool DependsOn(const CParamDesc* entry) const;

    void Serialize(platform::Archive& ar) override;

    const CParamDef& GetDef() const { return m_def; }
    CParamDef& GetDef() { return m_def; }
    std::int32_t GetKind() const { return m_nKind; }
    std::int32_t GetSubKind() const { return m_nSubKind; }
    CParamOwner* GetOwner() const { return m_pOwner; }
    void SetOwner(CParamOwner* owner) { m_pOwner = owner; }
    CFunction* GetFunction() const { return m_pApart ? m_pApart->derived.function.get() : nullptr; }
    CParamDesc* GetSource() const { return m_pApart ? m_pApart->derived.source : nullptr; }
    CParamDesc* GetSecondSource() const { return m_pApart ? m_pApart->derived.second : nullptr; }
    const std::string& GetStreamName() const { return m_pApart ? m_pApart->stream.name : NoStreamName(); }
    void SetStreamName(const std::string& name) { Stream().name = name; }
    // Whether a value object is held now (not derived, not swapped out).
    bool IsDataLoaded() const { return m_pData != nullptr; }
    // Replaces the stored value object (the container's add operations set totals this way).
    void SetData(std::unique_ptr<platform::ArchiveObject> data) { HoldValue(std::move(data)); }
    void SetStorage(std::shared_ptr<CParamStorage> storage)
    {
        if (storage || m_pApart)
            Stream().storage = std::move(storage);
    }
    void ReleaseStorage()
    {
        if (m_pApart)
            m_pApart->stream.storage.reset();
    }

    // A stored total, in the block while it has room (else on the heap like any other entry); its value
    // then goes there too with EmplaceData. Deleting the entry gives its room back to the block.
    static std::unique_ptr<CParamDesc> MakeTotal(CParamBlock* block, const CParamDef& def, std::int32_t subKind);
    static void operator delete(CParamDesc* entry, std::destroying_delete_t);
    // The room an entry takes in a block with a value of that size.
    static std::size_t BlockRoom(std::size_t valueSize);
    // Makes the stored value in the entry's block (on the heap when the entry has none or it is full),
    // replacing the one held.
    template <class T, class... Args> T* EmplaceData(Args&&... args)
    {
        static_assert(std::is_base_of_v<platform::ArchiveObject, T>);
        CParamBlock* block = Block();
        void* room = block ? block->Take(sizeof(T)) : nullptr;
        if (!room) {
            auto value = std::make_unique<T>(std::forward<Args>(args)...);
            T* made = value.get();
            HoldValue(std::move(value));
            return made;
        }
        T* made;
        try {
            made = ::new (room) T(std::forward<Args>(args)...);
        } catch (...) {
            block->Release();
            throw;
        }
        HoldValueInBlock(made);
        return made;
    }

    // While set, every entry created by class name is listed here until it is destroyed: a reader that
    // owns the entries it reads finds those of a failed or incomplete read through it.
    static thread_local std::vector<CParamDesc*>* s_pCreatedByName;

    // The class of the values of a sub-kind (CNumber for 5, ...), null for other sub-kinds.
    static const platform::ArchiveClass* ValueClass(std::int32_t subKind);
    // A further class whose objects a stored total of the sub-kind may hold (a folder above this one
    // registers its own data objects at start-up, such as the surface tree under sub-kind 7).
    static void RegisterTotalClass(std::int32_t subKind, const platform::ArchiveClass* cls);
    static bool IsAcceptedTotal(std::int32_t subKind, const platform::ArchiveObject& value);
    // An empty history of the sub-kind (2, 4, 5 or 6), null for other sub-kinds.
    static std::unique_ptr<platform::ArchiveObject> NewHistory(std::int32_t subKind, std::int32_t size);

    // Histories of numbers that a converter writes itself, element by element in order. While one
    // lives on this thread, a history of numbers created for an entry with an owner starts with no
    // elements and room for the owner's samples, instead of that many zeros the converter would
    // overwrite: its memory is first touched by the converter's own writes. GrowTo and Complete bring
    // such histories up to a number of elements with zeros, so that every element the converter did
    // not write reads 0 as in a history sized at once; the end of the scope completes them too.
    class WrittenHistories {
    public:
        WrittenHistories();
        ~WrittenHistories();
        WrittenHistories(const WrittenHistories&) = delete;
        WrittenHistories& operator=(const WrittenHistories&) = delete;

        // Each history created in the scope to at least that many elements (at most its samples):
        // element count - 1 may then be written in place.
        void GrowTo(std::int32_t count);
        // Each history created in the scope to at least its samples; the histories are then left as
        // they are, whatever is done with them afterwards.
        void Complete();

    private:
        friend class CParamDesc;
        struct Entry {
            CParamDesc* param;
            CHistory<CNumber>* history;
            std::int32_t samples;
        };
        // The history the entry created, while the entry still holds it.
        static CHistory<CNumber>* Held(const Entry& entry);

        std::vector<Entry> m_entries;
        WrittenHistories* m_pOuter;
    };
    // The innermost scope of histories written by their converter on this thread, or null.
    static thread_local WrittenHistories* s_pWritten;

private:
    std::int32_t ContainerVersion() const;

    // Deletes a value object: on the heap, or in place in the block the entry lies in. It keeps the
    // entry's block (or null) whatever value it holds, with the lowest bit set while the value lies in
    // that block (blocks are aligned), so the entry needs no field of its own for it.
    struct ValueDelete {
        std::uintptr_t bits;
        ValueDelete() noexcept : bits(0) {}
        CParamBlock* Block() const noexcept { return reinterpret_cast<CParamBlock*>(bits & ~std::uintptr_t{1}); }
        void operator()(platform::ArchiveObject* value) const noexcept
        {
            if (!(bits & 1)) {
                delete value;
                return;
            }
            value->~ArchiveObject();
            Block()->Release();
        }
    };
    using ValuePtr = std::unique_ptr<platform::ArchiveObject, ValueDelete>;

    // What only a derived entry has: the function and its sources.
    struct Derived {
        std::unique_ptr<CFunction> function;
        CParamDesc* source = nullptr;
        CParamDesc* second = nullptr;
    };
    // What only an entry with a stream of its own has: the stream's name and the storage it lies in.
    struct StreamPlace {
        std::string name;
        std::shared_ptr<CParamStorage> storage;
    };
    struct Apart {
        Derived derived;
        StreamPlace stream;
    };
    static const std::string& NoStreamName();
    Derived& Derivation();
    StreamPlace& Stream();
    // The block the entry lies in, or null (on the heap).
    CParamBlock* Block() const { return m_pData.get_deleter().Block(); }
    // Holds a value on the heap (or none) / a value made in the entry's block, deleting the one held.
    void HoldValue(std::unique_ptr<platform::ArchiveObject> value)
    {
        m_pData.reset(value.release());
        m_pData.get_deleter().bits &= ~std::uintptr_t{1};
    }
    void HoldValueInBlock(platform::ArchiveObject* value)
    {
        m_pData.reset(value);
        m_pData.get_deleter().bits |= 1;
    }

    // A project holds many entries, most of them neither derived nor kept in a stream: those parts
    // are held apart, made when first set.
    CParamDef m_def;
    std::int32_t m_nKind = 0;
    std::int32_t m_nSubKind = 0;
    ValuePtr m_pData;
    CParamOwner* m_pOwner = nullptr;
    std::unique_ptr<Apart> m_pApart;
};
