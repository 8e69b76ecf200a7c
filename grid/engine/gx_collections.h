// The grid's sparse maps and owning containers: a bucket array allocated on first insertion,
// associations taken from blocks and recycled through a free list, iteration in bucket order (the
// most recently inserted key of a bucket first).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <vector>

#include "platform/archive.h"

// An iteration position: null ends, kGXStartPosition starts.
using GXPOSITION = void*;
inline GXPOSITION const kGXStartPosition = reinterpret_cast<GXPOSITION>(static_cast<std::intptr_t>(-1));

// The map machinery shared by every map of the grid. Hash gives the bucket of a key (before the
// modulo by the bucket count).
template <class Key, class Value, std::uint32_t (*Hash)(const Key&)> class GXHashTable {
public:
    struct Assoc {
        Assoc* next;
        std::uint32_t bucket;
        Key key;
        Value value;
    };

    explicit GXHashTable(std::uint32_t buckets = 17, int blockSize = 10)
        : m_nHashTableSize(buckets ? buckets : 17), m_nBlockSize(blockSize > 0 ? blockSize : 10)
    {
    }
    ~GXHashTable() { RemoveAll(); }
    GXHashTable(const GXHashTable&) = delete;
    GXHashTable& operator=(const GXHashTable&) = delete;

    std::uint32_t GetHashTableSize() const { return m_nHashTableSize; }
    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    bool HasBucketArray() const { return !m_buckets.empty(); }

    // Frees the bucket array and, when asked, allocates a zeroed one of that size.
    void InitHashTable(std::uint32_t size, bool allocNow = true)
    {
        m_buckets.clear();
        m_buckets.shrink_to_fit();
        m_nHashTableSize = size ? size : 1;
        if (allocNow)
            m_buckets.assign(m_nHashTableSize, nullptr);
    }

    Assoc* Find(const Key& key) const
    {
        if (m_buckets.empty())
            return nullptr;
        for (Assoc* a = m_buckets[Hash(key) % m_nHashTableSize]; a; a = a->next)
            if (a->key == key)
                return a;
        return nullptr;
    }

    bool Lookup(const Key& key, Value& value) const
    {
        if (Assoc* a = Find(key)) {
            value = a->value;
            return true;
        }
        return false;
    }

    Value& operator[](const Key& key)
    {
        if (Assoc* a = Find(key))
            return a->value;
        return InsertNew(key)->value;
    }

    // A new association for a key known to be absent (no search).
    Assoc* InsertNew(const Key& key)
    {
        if (m_buckets.empty())
            m_buckets.assign(m_nHashTableSize, nullptr);
        const std::uint32_t b = Hash(key) % m_nHashTableSize;
        Assoc* a = NewAssoc();
        a->key = key;
        a->bucket = b;
        a->next = m_buckets[b];
        m_buckets[b] = a;
        return a;
    }

    bool RemoveKey(const Key& key)
    {
        if (m_buckets.empty())
            return false;
        Assoc** link = &m_buckets[Hash(key) % m_nHashTableSize];
        for (Assoc* a = *link; a; link = &a->next, a = a->next) {
            if (a->key == key) {
                *link = a->next;
                FreeAssoc(a);
                return true;
            }
        }
        return false;
    }

    void RemoveAll()
    {
        m_buckets.clear();
        m_buckets.shrink_to_fit();
        m_nCount = 0;
        m_pFreeList = nullptr;
        m_blocks.clear();
    }

    GXPOSITION GetStartPosition() const { return m_nCount ? kGXStartPosition : nullptr; }

    // Returns the entry at pos and moves pos to the next one (null at the end).
    const Assoc* GetNextAssoc(GXPOSITION& pos) const
    {
        Assoc* a = static_cast<Assoc*>(pos);
        if (pos == kGXStartPosition) {
            a = nullptr;
            for (std::uint32_t b = 0; b < m_buckets.size() && !a; ++b)
                a = m_buckets[b];
        }
        if (!a) {
            pos = nullptr;
            return nullptr;
        }
        Assoc* next = a->next;
        for (std::uint32_t b = a->bucket + 1; !next && b < m_buckets.size(); ++b)
            next = m_buckets[b];
        pos = next;
        return a;
    }

    // Gives every entry the key mapKey(key, newKey) sets, or frees it where mapKey returns false.
    // The new keys must be distinct. Entries keep their memory; each bucket then lists its entries
    // in the order the map held them before.
    template <class F> void Rekey(F&& mapKey)
    {
        Assoc* all = nullptr;
        Assoc** tail = &all;
        for (Assoc*& head : m_buckets) {
            *tail = head;
            while (*tail)
                tail = &(*tail)->next;
            head = nullptr;
        }
        for (Assoc* a = all; a;) {
            Assoc* const next = a->next;
            Key newKey = a->key;
            if (mapKey(a->key, newKey)) {
                const std::uint32_t b = Hash(newKey) % m_nHashTableSize;
                a->key = newKey;
                a->bucket = b;
                a->next = m_buckets[b];
                m_buckets[b] = a;
            } else {
                FreeAssoc(a);
            }
            a = next;
        }
        for (Assoc*& head : m_buckets) {
            Assoc* reversed = nullptr;
            while (head) {
                Assoc* const next = head->next;
                head->next = reversed;
                reversed = head;
                head = next;
            }
            head = reversed;
        }
    }

    template <class F> void ForEach(F&& f) const
    {
        for (Assoc* head : m_buckets)
            for (Assoc* a = head; a; a = a->next)
                f(a->key, a->value);
    }

private:
    Assoc* NewAssoc()
    {
        if (!m_pFreeList) {
            auto block = std::make_unique<Assoc[]>(static_cast<std::size_t>(m_nBlockSize));
            for (int i = m_nBlockSize - 1; i >= 0; --i) {
                block[static_cast<std::size_t>(i)].next = m_pFreeList;
                m_pFreeList = &block[static_cast<std::size_t>(i)];
            }
            m_blocks.push_back(std::move(block));
        }
        Assoc* a = m_pFreeList;
        m_pFreeList = a->next;
        ++m_nCount;
        a->key = Key{};
        a->value = Value{};
        return a;
    }
    void FreeAssoc(Assoc* a)
    {
        a->value = Value{};
        a->next = m_pFreeList;
        m_pFreeList = a;
        --m_nCount;
    }

    std::vector<Assoc*> m_buckets;
    std::uint32_t m_nHashTableSize;
    int m_nCount = 0;
    Assoc* m_pFreeList = nullptr;
    std::vector<std::unique_ptr<Assoc[]>> m_blocks;
    int m_nBlockSize;
};

inline std::uint32_t GXHashDWord(const std::uint32_t& key)
{
    return key >> 4;
}

// Row heights and column widths by row or column number.
class CGXCollMapDWordToLong : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXCollMapDWordToLong)
public:
    using Table = GXHashTable<std::uint32_t, std::int32_t, GXHashDWord>;
    explicit CGXCollMapDWordToLong(int blockSize = 10) : m_map(17, blockSize) {}

    void InitHashTable(std::uint32_t size, bool allocNow = true) { m_map.InitHashTable(size, allocNow); }
    std::uint32_t GetHashTableSize() const { return m_map.GetHashTableSize(); }
    int GetCount() const { return m_map.GetCount(); }
    bool IsEmpty() const { return m_map.IsEmpty(); }
    bool Lookup(std::uint32_t key, std::int32_t& value) const { return m_map.Lookup(key, value); }
    std::int32_t& operator[](std::uint32_t key) { return m_map[key]; }
    void SetAt(std::uint32_t key, std::int32_t value) { m_map[key] = value; }
    bool RemoveKey(std::uint32_t key) { return m_map.RemoveKey(key); }
    void RemoveAll() { m_map.RemoveAll(); }
    GXPOSITION GetStartPosition() const { return m_map.GetStartPosition(); }
    void GetNextAssoc(GXPOSITION& pos, std::uint32_t& key, std::int32_t& value) const;

    // Every key at or after first grows by count.
    void InsertKeys(std::uint32_t first, std::uint32_t count);
    // Keys inside first..last are dropped, keys after last shrink by last - first + 1.
    void RemoveKeys(std::uint32_t first, std::uint32_t last);
    // Moves the block first..last so that its first key becomes dest.
    void Move(std::uint32_t first, std::uint32_t last, std::uint32_t dest);

    void Serialize(platform::Archive& ar) override;

protected:
    // Maps every key (mapKey returns false to drop an entry); the mapping must not give two
    // entries one key.
    template <class F> void Rekey(F&& mapKey) { m_map.Rekey(mapKey); }
    Table m_map;
};

class CGXMapDWordToLong : public CGXCollMapDWordToLong {
    DECLARE_ARCHIVE_SERIAL(CGXMapDWordToLong)
public:
    using CGXCollMapDWordToLong::CGXCollMapDWordToLong;
    // Makes this map an exact copy of other (nothing for the map itself).
    void Copy(const CGXMapDWordToLong& other);
};

struct GXCellKey {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    friend bool operator==(const GXCellKey&, const GXCellKey&) = default;
};

inline std::uint32_t GXHashCell(const GXCellKey& key)
{
    return ((key.col % 65536u) * 4096u) | ((key.row % 65536u) / 16u);
}

// Objects by cell. The map does not own its objects (DeleteAllInMap deletes them).
class CMapNdxToOb : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CMapNdxToOb)
public:
    using Table = GXHashTable<GXCellKey, platform::ArchiveObject*, GXHashCell>;
    explicit CMapNdxToOb(int blockSize = 10) : m_map(17, blockSize) {}

    void InitHashTable(std::uint32_t size, bool allocNow = true) { m_map.InitHashTable(size, allocNow); }
    int GetCount() const { return m_map.GetCount(); }
    bool Lookup(std::uint32_t row, std::uint32_t col, platform::ArchiveObject*& value) const
    {
        return m_map.Lookup({row, col}, value);
    }
    platform::ArchiveObject*& operator()(std::uint32_t row, std::uint32_t col) { return m_map[{row, col}]; }
    void SetAt(std::uint32_t row, std::uint32_t col, platform::ArchiveObject* ob) { m_map[{row, col}] = ob; }
    bool RemoveKey(std::uint32_t row, std::uint32_t col) { return m_map.RemoveKey({row, col}); }
    void RemoveAll() { m_map.RemoveAll(); }
    GXPOSITION GetStartPosition() const { return m_map.GetStartPosition(); }
    void GetNextAssoc(GXPOSITION& pos, std::uint32_t& row, std::uint32_t& col,
                      platform::ArchiveObject*& ob) const;

    // Deletes every object held, then empties the map.
    void DeleteAll();

    void Serialize(platform::Archive& ar) override;

protected:
    Table m_map;
};

class CGXMapCellToOb : public CMapNdxToOb {
    DECLARE_ARCHIVE_SERIAL(CGXMapCellToOb)
public:
    using CMapNdxToOb::CMapNdxToOb;
};

inline std::uint32_t GXHashByte8(const std::uint64_t& key)
{
    return static_cast<std::uint32_t>(key);
}

// Pointers by a two-word value record (the low word is the first word).
class CGXMapByte8ToPtr : public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CGXMapByte8ToPtr)
public:
    using Table = GXHashTable<std::uint64_t, void*, GXHashByte8>;
    explicit CGXMapByte8ToPtr(int blockSize = 10) : m_map(17, blockSize) {}
    void InitHashTable(std::uint32_t size, bool allocNow = true) { m_map.InitHashTable(size, allocNow); }
    int GetCount() const { return m_map.GetCount(); }
    bool Lookup(std::uint32_t w0, std::uint32_t w1, void*& value) const
    {
        return m_map.Lookup(Key(w0, w1), value);
    }
    void SetAt(std::uint32_t w0, std::uint32_t w1, void* value) { m_map[Key(w0, w1)] = value; }
    bool RemoveKey(std::uint32_t w0, std::uint32_t w1) { return m_map.RemoveKey(Key(w0, w1)); }
    void RemoveAll() { m_map.RemoveAll(); }
    static std::uint64_t Key(std::uint32_t w0, std::uint32_t w1)
    {
        return w0 | (static_cast<std::uint64_t>(w1) << 32);
    }

private:
    Table m_map;
};

// An array of pointers to objects that it deletes when destroyed.
class CGXPtrArrayPtrArray : public platform::ArchiveObject {
    DECLARE_ARCHIVE_DYNAMIC(CGXPtrArrayPtrArray)
public:
    CGXPtrArrayPtrArray() = default;
    ~CGXPtrArrayPtrArray() override { DeleteAll(); }
    CGXPtrArrayPtrArray(const CGXPtrArrayPtrArray&) = delete;
    CGXPtrArrayPtrArray& operator=(const CGXPtrArrayPtrArray&) = delete;
    void DeleteAll();
    std::vector<platform::ArchiveObject*> m_items; // owned
};

// Delete every object held, then empty the container.
void DeleteAllInMap(CMapNdxToOb& map);
void DeleteAllInList(std::list<platform::ArchiveObject*>& list);
void DeleteAllInArray(std::vector<platform::ArchiveObject*>& array);
