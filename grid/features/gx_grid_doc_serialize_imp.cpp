/*
 * Stores and loads the styles map and the data store with its sparse style arrays. One method
 * serves both directions, so the order and width of the fields must agree between its storing and
 * loading branches. Each layout opens with its own 16-bit version, and loading throws on one it
 * does not know. SerializeData writes its sizes and then hands over to the array methods, which
 * nest: an array of rows holds one style array per filled row. Loading works in place, so an
 * exception halfway leaves the target partly loaded.
 */
#include "grid/features/gx_grid_doc_serialize_imp.h"

#include <algorithm>
#include <cstdio>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_styles_map.h"
#include "platform/archive.h"
#include "platform/string_table.h"

namespace {

using platform::Archive;
using platform::ArchiveException;

[[noreturn]] void BadSchema()
{
    throw ArchiveException(ArchiveException::badSchema);
}

std::string Formatted(const char* format, unsigned id)
{
    // The longest result here, STYLE and a ten-digit id, takes 16 bytes with its terminator, well
    // inside the buffer.
    char buf[32];
    std::snprintf(buf, sizeof buf, format, id);
    return buf;
}

// Style arrays are sparse: a stored size or index costs nothing by itself, so every array the writer
// writes reads back.
void ReadStyleArray(CGXStylePtrArray& styles, Archive& ar)
{
    std::uint16_t version = 0;
    ar >> version;
    if (version != 1)
        BadSchema();
    styles.DeleteAll();
    std::uint32_t size = 0;
    ar >> size;
    for (;;) {
        std::uint32_t index = 0;
        ar >> index;
        // The end mark must be tested before the range check, which would otherwise reject it as a
        // bad index.
        if (index == 0xFFFFFFFFu)
            break;
        if (index >= size)
            throw ArchiveException(ArchiveException::badIndex);
        std::unique_ptr<CGXStyle> style = ar.ReadOwnedObject<CGXStyle>();
        if (style)
            styles.SetAtGrow(index, std::move(style));
    }
    // The entries do not tell how many empty places follow the last one: with size 10 and the last
    // style at 2, the size has to be set separately.
    styles.SetSize(size);
}

// Stores the size, then an index and an object for each style present, then the end mark. An array
// of 5 with styles at 1 and 3 gives version 1, size 5, index 1, style, index 3, style, 0xFFFFFFFF.
// Empty places take no room.
void WriteStyleArray(const CGXStylePtrArray& styles, Archive& ar)
{
    ar << static_cast<std::uint16_t>(1) << static_cast<std::uint32_t>(styles.m_items.Size());
    for (const auto& [index, style] : styles.m_items.Filled()) {
        if (style) {
            ar << static_cast<std::uint32_t>(index);
            ar.WriteObject(style.get());
        }
    }
    ar << 0xFFFFFFFFu;
}

} // namespace

// The styles are serialized with the map itself as context. User attributes come last because they
// were added with version 2, so older archives simply end before them.
void CGXGridDocSerializeImp::SerializeStylesMap(CGXStylesMap& map, Archive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::uint16_t>(2) << map.m_sSection;
        ar.WriteCount(static_cast<std::uint32_t>(map.m_controlNames.size()));
        for (const auto& [id, name] : map.m_controlNames)
            ar << id << name;
        ar.WriteCount(static_cast<std::uint32_t>(map.m_names.size()));
        for (const auto& [name, id] : map.m_names)
            ar << id << name;
        ar.WriteCount(static_cast<std::uint32_t>(map.m_styles.size()));
        for (const auto& [id, entry] : map.m_styles) {
            ar << entry.id << entry.resourceId << entry.name << entry.system;
            entry.style->Serialize(ar, &map);
        }
        ar << map.m_nNextId;
        ar.WriteCount(static_cast<std::uint32_t>(map.m_userAttributes.size()));
        for (const auto& [id, entry] : map.m_userAttributes) {
            ar << static_cast<std::uint32_t>(id);
            entry.style->Serialize(ar, &map);
        }
        return;
    }
    std::uint16_t version = 0;
    ar >> version;
    // The version is checked before the map is cleared, so an unknown one leaves the map as it
    // was.
    if (version > 2)
        BadSchema();
    map.RemoveAll();
    ar >> map.m_sSection;
    std::uint32_t count = ar.ReadCount();
    // Each count is checked against a least size per record before its loop starts; here that is a
    // 4-byte id and at least one byte of string.
    ar.CheckCount(count, 5);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        std::string name;
        ar >> id >> name;
        map.m_controlNames[id] = name;
    }
    count = ar.ReadCount();
    ar.CheckCount(count, 3);
    // These pairs are read only to bring the archive to the style entries behind them.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t id = 0;
        std::string name;
        ar >> id >> name; // the name index is rebuilt from the entries
    }
    count = ar.ReadCount();
    ar.CheckCount(count, 14);
    unsigned highestId = 0;
    bool anyStyle = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t id = 0;
        std::uint32_t resourceId = 0;
        std::string name;
        std::uint8_t system = 0;
        ar >> id >> resourceId >> name >> system;
        std::unique_ptr<CGXStyle> style = map.CreateStyle();
        style->Serialize(ar, &map);
        // A style with a resource id takes its name from the current string table, not from the
        // archive. Without such a string, resource id 300 becomes STYLE300.
        if (resourceId != 0) {
            const std::string* text = platform::FindResourceString(resourceId);
            name = text ? *text : Formatted("STYLE%u", resourceId);
            map.m_resourceIds[resourceId] = id;
        }
        // Names and ids are both keys here: when either repeats in the archive, the later entry
        // takes its place.
        map.m_names[name] = id;
        CGXStylesMap::StyleEntry& e = map.m_styles[id];
        e.id = id;
        e.resourceId = resourceId;
        e.name = name;
        e.style = std::move(style);
        e.system = system;
        highestId = std::max<unsigned>(highestId, id);
        anyStyle = true;
    }
    // If the highest id read is 12 and the stored next id is 10, the next id becomes 13. The limit
    // of 0xFFFF keeps the 16-bit cast from wrapping round to 0.
    ar >> map.m_nNextId;
    // A stored next id at or below a used one would let a new style take that id.
    if (anyStyle && map.m_nNextId <= highestId)
        map.m_nNextId = static_cast<std::uint16_t>(std::min<unsigned>(highestId + 1, 0xFFFF));
    if (version >= 2) {
        count = ar.ReadCount();
        ar.CheckCount(count, 10);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t id = 0;
            ar >> id;
            std::unique_ptr<CGXStyle> style = map.CreateStyle();
            style->Serialize(ar, &map);
            // The id takes 32 bits in the archive but 16 in the map, so only its low half counts.
            // The name is not stored: it is looked up by the key, and key 5 without a string
            // becomes UA5.
            const auto key = static_cast<std::uint16_t>(id);
            const std::string* text = platform::FindResourceString(key);
            CGXStylesMap::UserAttributeEntry& e = map.m_userAttributes[key];
            e.id = key;
            e.name = text ? *text : Formatted("UA%u", key);
            e.style = std::move(style);
        }
    }
    // This comes last, when the names, resource ids and styles have all been filled in.
    map.LookupStandardIds();
}

void CGXGridDocSerializeImp::SerializeData(CGXData& data, Archive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::uint16_t>(1) << data.m_nRows << data.m_nCols;
        // The order is cells, row base styles, column base styles, the same as in the loading
        // branch below; each array carries its own version and end mark.
        SerializeStyleRowArray(data.m_apapCellStyle, ar);
        SerializeStyleArray(data.m_apaRowBaseStyles, ar);
        SerializeStyleArray(data.m_apaColBaseStyles, ar);
        return;
    }
    std::uint16_t version = 0;
    ar >> version;
    if (version != 1)
        BadSchema();
    ar >> data.m_nRows >> data.m_nCols;
    SerializeStyleRowArray(data.m_apapCellStyle, ar);
    SerializeStyleArray(data.m_apaRowBaseStyles, ar);
    SerializeStyleArray(data.m_apaColBaseStyles, ar);
}

void CGXGridDocSerializeImp::SerializeStyleRowArray(CGXStylePtrArrayPtrArray& rows, Archive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::uint16_t>(1) << static_cast<std::uint32_t>(rows.m_items.Size());
        // A row that exists is stored even if it holds no styles, while a missing row is skipped.
        // The row's own end mark closes it, and the next number read is then an index of the outer
        // array.
        for (const auto& [index, row] : rows.m_items.Filled()) {
            if (row) {
                ar << static_cast<std::uint32_t>(index);
                WriteStyleArray(*row, ar);
            }
        }
        ar << 0xFFFFFFFFu;
        return;
    }
    std::uint16_t version = 0;
    ar >> version;
    if (version != 1)
        BadSchema();
    rows.DeleteAll();
    std::uint32_t size = 0;
    ar >> size;
    for (;;) {
        std::uint32_t index = 0;
        ar >> index;
        if (index == 0xFFFFFFFFu)
            break;
        if (index >= size)
            throw ArchiveException(ArchiveException::badIndex);
        // The row is read completely before it enters the array, so an exception while reading
        // frees it and leaves no half-read row behind.
        auto row = std::make_unique<CGXStylePtrArray>();
        ReadStyleArray(*row, ar);
        rows.m_items.Set(index, std::move(row));
    }
    rows.SetSize(size);
}

void CGXGridDocSerializeImp::SerializeStyleArray(CGXStylePtrArray& styles, Archive& ar)
{
    if (ar.IsStoring()) {
        WriteStyleArray(styles, ar);
        return;
    }
    ReadStyleArray(styles, ar);
}
