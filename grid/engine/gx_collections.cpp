/*
 * Saves, loads, renumbers, copies and empties maps that attach values to 32-bit keys and objects
 * to row and column pairs. Renumbering hands Rekey a rule that gives an old key its new number or
 * drops the entry. Storing writes a count and then the entries; loading reads them in the same
 * order and adds them to what the map already holds. The object containers hold raw pointers, so
 * the delete functions free the objects before the entries go.
 */
#include "grid/engine/gx_collections.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXCollMapDWordToLong, platform::ArchiveObject, 0)
IMPLEMENT_ARCHIVE_SERIAL(CGXMapDWordToLong, CGXCollMapDWordToLong, 0)
IMPLEMENT_ARCHIVE_SERIAL(CMapNdxToOb, platform::ArchiveObject, 0)
IMPLEMENT_ARCHIVE_SERIAL(CGXMapCellToOb, CMapNdxToOb, 0)
IMPLEMENT_ARCHIVE_DYNAMIC(CGXMapByte8ToPtr, platform::ArchiveObject)
IMPLEMENT_ARCHIVE_DYNAMIC(CGXPtrArrayPtrArray, platform::ArchiveObject)

void CGXCollMapDWordToLong::GetNextAssoc(GXPOSITION& pos, std::uint32_t& key, std::int32_t& value) const
{
    // When no entry comes back, key and value keep what the caller put there.
    if (const auto* a = m_map.GetNextAssoc(pos)) {
        key = a->key;
        value = a->value;
    }
}

void CGXCollMapDWordToLong::InsertKeys(std::uint32_t first, std::uint32_t count)
{
    // With first 5 and count 2, key 4 stays and 5 becomes 7.
    Rekey([&](std::uint32_t key, std::uint32_t& newKey) {
        newKey = key >= first ? key + count : key;
        return true;
    });
}

void CGXCollMapDWordToLong::RemoveKeys(std::uint32_t first, std::uint32_t last)
{
    Rekey([&](std::uint32_t key, std::uint32_t& newKey) {
        if (key < first) {
            newKey = key;
            return true;
        }
        // With first 3 and last 5, keys 3 to 5 are dropped and 6 becomes 3, closing the gap.
        if (key <= last)
            return false;
        newKey = key - (last - first + 1);
        return true;
    });
}

// dest is where the block starts after the move, and the keys it passes shift by n the other way.
// Moving keys 2 and 3 to dest 5 turns them into 5 and 6, while 4, 5 and 6 become 2, 3 and 4, so no
// two keys collide.
void CGXCollMapDWordToLong::Move(std::uint32_t first, std::uint32_t last, std::uint32_t dest)
{
    if (last < first || dest == first)
        return;
    const std::uint32_t n = last - first + 1;
    Rekey([&](std::uint32_t key, std::uint32_t& newKey) {
        newKey = key;
        if (key >= first && key <= last) {
            newKey = key - first + dest;
        } else if (dest > first) {
            // 64 bits keep dest + n from wrapping near the top of the key range, which would leave
            // the passed keys unshifted.
            const std::uint64_t e = static_cast<std::uint64_t>(dest) + n;
            if (key > last && key < e)
                newKey = key - n;
        } else if (key >= dest && key < first) {
            newKey = key + n;
        }
        return true;
    });
}

void CGXCollMapDWordToLong::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(m_map.GetCount()));
        m_map.ForEach([&](std::uint32_t key, std::int32_t value) { ar << key << value; });
    } else {
        const std::uint32_t count = ar.ReadCount();
        // An entry takes 8 bytes, 4 for the key and 4 for the value.
        ar.CheckCount(count, 8);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t key = 0;
            std::int32_t value = 0;
            ar >> key >> value;
            m_map[key] = value;
        }
    }
}

void CGXMapDWordToLong::Copy(const CGXMapDWordToLong& other)
{
    // Copying a map onto itself would empty it before it is read.
    if (&other == this)
        return;
    m_map.RemoveAll();
    m_map.InitHashTable(other.m_map.GetHashTableSize(), false);
    // Refilled in reverse bucket order within each bucket, so that the copy iterates alike.
    std::vector<std::pair<std::uint32_t, std::int32_t>> entries;
    other.m_map.ForEach([&](std::uint32_t key, std::int32_t value) { entries.emplace_back(key, value); });
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        m_map.InsertNew(it->first)->value = it->second;
}

void CMapNdxToOb::GetNextAssoc(GXPOSITION& pos, std::uint32_t& row, std::uint32_t& col,
                               platform::ArchiveObject*& ob) const
{
    if (const auto* a = m_map.GetNextAssoc(pos)) {
        row = a->key.row;
        col = a->key.col;
        ob = a->value;
    }
}

void CMapNdxToOb::DeleteAll()
{
    m_map.ForEach([](const GXCellKey&, platform::ArchiveObject* ob) { delete ob; });
    m_map.RemoveAll();
}

void CMapNdxToOb::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(m_map.GetCount()));
        m_map.ForEach([&](const GXCellKey& key, platform::ArchiveObject* ob) {
            ar << key.row << key.col;
            ar.WriteObject(ob);
        });
    } else {
        const std::uint32_t count = ar.ReadCount();
        ar.CheckCount(count, 10);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t row = 0, col = 0;
            ar >> row >> col;
            // The unique_ptr owns the object until the slot takes it, so a lookup that throws does
            // not leak it.
            std::unique_ptr<platform::ArchiveObject> ob = ar.ReadOwnedObject();
            platform::ArchiveObject*& slot = m_map[{row, col}];
            delete slot; // an entry read twice keeps the later object
            slot = ob.release();
        }
    }
}

void CGXPtrArrayPtrArray::DeleteAll()
{
    for (auto* p : m_items)
        delete p;
    m_items.clear();
}

void DeleteAllInMap(CMapNdxToOb& map)
{
    map.DeleteAll();
}

void DeleteAllInList(std::list<platform::ArchiveObject*>& list)
{
    // Clearing the list frees only the pointers, so the objects are deleted first. A pointer may
    // be held only once, or it would be deleted twice.
    for (auto* p : list)
        delete p;
    list.clear();
}

void DeleteAllInArray(std::vector<platform::ArchiveObject*>& array)
{
    for (auto* p : array)
        delete p;
    array.clear();
}
