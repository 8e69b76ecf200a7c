#include "grid/features/gx_grid_doc_serialize_imp.h"

#include <algorithm>
#include <cstdio>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_style_serialize_imp.h"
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
    char buf[32];
    std::snprintf(buf, sizeof buf, format, id);
    return buf;
}

// The slots that reading sparse style arrays may allocate, in proportion to the bytes of the
// archive: a stored index or size is never an allocation size by itself.
thread_local int t_budgetDepth = 0;
thread_local std::uint64_t t_slotBudget = 0;

class SlotBudgetScope {
public:
    explicit SlotBudgetScope(const Archive& ar)
    {
        if (t_budgetDepth++ == 0)
            t_slotBudget = 65536 + 64 * ar.BytesLeft();
    }
    ~SlotBudgetScope() { --t_budgetDepth; }
    SlotBudgetScope(const SlotBudgetScope&) = delete;
    SlotBudgetScope& operator=(const SlotBudgetScope&) = delete;
};

// Grows an array to its stored size when the archive's budget allows it (trailing empty entries
// change nothing but keep a re-stored archive equal to the one read).
template <class T> void GrowToStoredSize(std::vector<T>& items, std::uint32_t size)
{
    if (size <= items.size())
        return;
    const std::uint64_t grow = size - items.size();
    if (grow > t_slotBudget)
        return;
    t_slotBudget -= grow;
    items.resize(size);
}

// Takes the slots an array grows by to reach index; raises when the archive cannot justify them.
void TakeSlots(std::size_t currentSize, std::uint32_t index)
{
    if (index < currentSize)
        return;
    const std::uint64_t grow = static_cast<std::uint64_t>(index) + 1 - currentSize;
    if (grow > t_slotBudget)
        throw ArchiveException(ArchiveException::genericException);
    t_slotBudget -= grow;
}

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
        if (index == 0xFFFFFFFFu)
            break;
        if (index >= size)
            throw ArchiveException(ArchiveException::badIndex);
        std::unique_ptr<CGXStyle> style = ar.ReadOwnedObject<CGXStyle>();
        TakeSlots(styles.m_items.size(), index);
        styles.SetAtGrow(index, std::move(style));
    }
    GrowToStoredSize(styles.m_items, size);
}

void WriteStyleArray(const CGXStylePtrArray& styles, Archive& ar)
{
    ar << static_cast<std::uint16_t>(1) << static_cast<std::uint32_t>(styles.m_items.size());
    for (std::size_t i = 0; i < styles.m_items.size(); ++i) {
        if (styles.m_items[i]) {
            ar << static_cast<std::uint32_t>(i);
            ar.WriteObject(styles.m_items[i].get());
        }
    }
    ar << 0xFFFFFFFFu;
}

} // namespace

void CGXGridDocSerializeImp::SerializeStylesMap(CGXStylesMap& map, Archive& ar)
{
    CGXStyleSerializeImp* styleImp = nullptr;
    CGXStyleSerializeImp local;
    styleImp = &local;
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
            styleImp->SerializeStyle(*entry.style, ar, &map);
        }
        ar << map.m_nNextId;
        ar.WriteCount(static_cast<std::uint32_t>(map.m_userAttributes.size()));
        for (const auto& [id, entry] : map.m_userAttributes) {
            ar << static_cast<std::uint32_t>(id);
            styleImp->SerializeStyle(*entry.style, ar, &map);
        }
        return;
    }
    std::uint16_t version = 0;
    ar >> version;
    if (version > 2)
        BadSchema();
    map.RemoveAll();
    ar >> map.m_sSection;
    std::uint32_t count = ar.ReadCount();
    ar.CheckCount(count, 5);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        std::string name;
        ar >> id >> name;
        map.m_controlNames[id] = name;
    }
    count = ar.ReadCount();
    ar.CheckCount(count, 3);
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
        styleImp->SerializeStyle(*style, ar, &map);
        if (resourceId != 0) {
            const std::string* text = platform::FindResourceString(resourceId);
            name = text ? *text : Formatted("STYLE%u", resourceId);
            map.m_resourceIds[resourceId] = id;
        }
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
            styleImp->SerializeStyle(*style, ar, &map);
            const auto key = static_cast<std::uint16_t>(id);
            const std::string* text = platform::FindResourceString(key);
            CGXStylesMap::UserAttributeEntry& e = map.m_userAttributes[key];
            e.id = key;
            e.name = text ? *text : Formatted("UA%u", key);
            e.style = std::move(style);
        }
    }
    map.LookupStandardIds();
}

void CGXGridDocSerializeImp::SerializeData(CGXData& data, Archive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::uint16_t>(1) << data.m_nRows << data.m_nCols;
        SerializeStyleRowArray(data.m_apapCellStyle, ar);
        SerializeStyleArray(data.m_apaRowBaseStyles, ar);
        SerializeStyleArray(data.m_apaColBaseStyles, ar);
        return;
    }
    SlotBudgetScope budget(ar);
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
        ar << static_cast<std::uint16_t>(1) << static_cast<std::uint32_t>(rows.m_items.size());
        for (std::size_t i = 0; i < rows.m_items.size(); ++i) {
            if (rows.m_items[i]) {
                ar << static_cast<std::uint32_t>(i);
                WriteStyleArray(*rows.m_items[i], ar);
            }
        }
        ar << 0xFFFFFFFFu;
        return;
    }
    SlotBudgetScope budget(ar);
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
        auto row = std::make_unique<CGXStylePtrArray>();
        ReadStyleArray(*row, ar);
        TakeSlots(rows.m_items.size(), index);
        if (index >= rows.m_items.size())
            rows.m_items.resize(static_cast<std::size_t>(index) + 1);
        rows.m_items[index] = std::move(row);
    }
    GrowToStoredSize(rows.m_items, size);
}

void CGXGridDocSerializeImp::SerializeStyleArray(CGXStylePtrArray& styles, Archive& ar)
{
    if (ar.IsStoring()) {
        WriteStyleArray(styles, ar);
        return;
    }
    SlotBudgetScope budget(ar);
    ReadStyleArray(styles, ar);
}
