/*
 * Registers named base styles and hands out their 16-bit ids. m_styles holds the entries by id,
 * while m_names and m_resourceIds lead from a name or a string resource id to that id, so
 * registering and removing must keep the three in step. Both RegisterStyle overloads settle the id
 * first and then pass through StoreEntry, which stores a clone. Copying, archiving and profile
 * access are handed to features installed in the library state and do nothing when the feature is
 * absent. Control names and user attributes sit in separate tables, filled from the string table.
 */
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_grid_profile.h"

#include <cstdio>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/resource_exception.h"
#include "platform/string_table.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXStylesMap, platform::ArchiveObject, 0)

namespace {
std::string Formatted(const char* format, unsigned id)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, id);
    return buf;
}
} // namespace

CGXStylesMap::CGXStylesMap(const platform::ArchiveClass* styleClass)
    : m_pStyleClass(styleClass ? styleClass : ARCHIVE_CLASS(CGXStyle))
{
}

CGXStylesMap::~CGXStylesMap() = default;

// The copy is the installed parameter copy's; without it nothing is copied.
CGXStylesMap::CGXStylesMap(const CGXStylesMap& other) : m_pStyleClass(ARCHIVE_CLASS(CGXStyle))
{
    // The style class is already set to CGXStyle here, so CreateStyle works even if no copy
    // feature is installed.
    if (auto* imp = GXGetLibraryState()->m_pParamCopyOperatorImp)
        imp->CopyStylesMap(*this, other);
}

CGXStylesMap& CGXStylesMap::operator=(const CGXStylesMap& other)
{
    if (&other != this)
        if (auto* imp = GXGetLibraryState()->m_pParamCopyOperatorImp)
            imp->CopyStylesMap(*this, other);
    return *this;
}

CGXGridCore* CGXStylesMap::GetFirstGrid() const
{
    return GXGetLibraryState()->GetFirstGrid(this);
}

void CGXStylesMap::Serialize(platform::Archive& ar)
{
    if (auto* imp = GXGetLibraryState()->m_pGridDocSerializeImp)
        imp->SerializeStylesMap(*this, ar);
}

// Builds the object through the archive class, so a map made for a derived style class gets
// objects of that class. If the class is not derived from CGXStyle or the object fails the cast, a
// plain CGXStyle is returned.
std::unique_ptr<CGXStyle> CGXStylesMap::CreateStyle() const
{
    if (m_pStyleClass && m_pStyleClass->IsDerivedFrom(ARCHIVE_CLASS(CGXStyle))) {
        std::unique_ptr<platform::ArchiveObject> obj(m_pStyleClass->CreateObject());
        if (auto* style = dynamic_cast<CGXStyle*>(obj.get())) {
            // Ownership is given up after the cast has succeeded; on a failed cast obj still owns
            // the object and deletes it.
            obj.release();
            return std::unique_ptr<CGXStyle>(style);
        }
    }
    return std::make_unique<CGXStyle>();
}

// One scratch style serves all three registrations, which works because StoreEntry keeps a clone
// and not the object passed in.
void CGXStylesMap::CreateStandardStyles()
{
    std::unique_ptr<CGXStyle> style = CreateStyle();
    style->SetDefault();
    style->SetFont(CGXFont().SetDefault().SetSize(8));
    m_wStyleStandard = static_cast<std::uint16_t>(RegisterStyle(GX_IDS_STYLE_STANDARD, *style, true));

    const CGXLibraryState* state = GXGetLibraryState();
    // Both look entries must be nonzero before the header styles get explicit borders of pen style
    // 5.
    const bool nullBorders = state->m_nLook[0] != 0 && state->m_nLook[2] != 0;
    const CGXBrush face = CGXBrush().SetColor(0xEF000000); // system colour 15, button face
    style->Free();
    if (nullBorders)
        style->SetBorders(-1, CGXPen().SetStyle(5));
    style->SetFont(CGXFont().SetWeight(700));
    style->SetInterior(face);
    style->SetHorizontalAlignment(1);
    style->SetVerticalAlignment(4);
    style->SetControl(GX_IDS_CTRL_HEADER);
    m_wStyleColHeader = static_cast<std::uint16_t>(RegisterStyle(GX_IDS_STYLE_COLHEADER, *style, true));

    style->Free();
    if (nullBorders)
        style->SetBorders(-1, CGXPen().SetStyle(5));
    style->SetControl(GX_IDS_CTRL_HEADER);
    style->SetInterior(face);
    m_wStyleRowHeader = static_cast<std::uint16_t>(RegisterStyle(GX_IDS_STYLE_ROWHEADER, *style, true));
}

// For an id that exists, the style alone is replaced: name, resource id and system flag stay as
// first stored, whatever the caller passes. The clone is made before reset deletes the old style,
// so passing the entry's own style works.
void CGXStylesMap::StoreEntry(std::uint16_t id, std::uint32_t resourceId, const std::string& name,
                              const CGXStyle& style, bool system)
{
    auto it = m_styles.find(id);
    if (it != m_styles.end()) {
        it->second.style.reset(style.Clone());
        return;
    }
    StyleEntry& e = m_styles[id];
    e.id = id;
    e.resourceId = resourceId;
    e.name = name;
    e.style.reset(style.Clone());
    e.system = system ? 1 : 0;
}

// Reuses the id when the resource id is known, otherwise takes the next one. Without a string
// resource the name is built from the number, so 52768 becomes "UA52768". If the name already led
// to another id, it now leads to this one, and the other entry stays reachable by its id.
unsigned CGXStylesMap::RegisterStyle(unsigned resourceId, const CGXStyle& style, bool system)
{
    const std::string* text = platform::FindResourceString(resourceId);
    const std::string name = text ? *text : Formatted("UA%u", resourceId);
    std::uint16_t id;
    auto r = m_resourceIds.find(resourceId);
    if (r != m_resourceIds.end())
        id = r->second;
    else
        id = m_nNextId++;
    m_resourceIds[resourceId] = id;
    m_names[name] = id;
    StoreEntry(id, resourceId, name, style, system);
    return id;
}

// A name first registered through a resource id keeps that entry and its resource id; just the
// style changes. New entries get resource id 0 and are not listed in m_resourceIds.
unsigned CGXStylesMap::RegisterStyle(const std::string& name, const CGXStyle& style, bool system)
{
    std::uint16_t id;
    auto n = m_names.find(name);
    if (n != m_names.end())
        id = n->second;
    else
        id = m_nNextId++;
    m_names[name] = id;
    StoreEntry(id, 0, name, style, system);
    return id;
}

// An unknown name gives 0, which is also the first id an empty map hands out.
unsigned CGXStylesMap::GetBaseStyleId(const std::string& name) const
{
    auto it = m_names.find(name);
    return it != m_names.end() ? it->second : 0;
}

unsigned CGXStylesMap::GetBaseStyleIdFromResource(unsigned resourceId) const
{
    auto it = m_resourceIds.find(resourceId);
    return it != m_resourceIds.end() ? it->second : 0;
}

const std::string* CGXStylesMap::LookupStyleName(unsigned id, unsigned& resourceId) const
{
    auto it = m_styles.find(static_cast<std::uint16_t>(id));
    // The range test rejects ids that the cast would fold onto a real entry: 65536 becomes 0 and
    // could otherwise find style 0.
    if (it == m_styles.end() || id > 0xFFFF) {
        resourceId = 0;
        return nullptr;
    }
    resourceId = it->second.resourceId;
    return &it->second.name;
}

// The position is a name and not an iterator, so changing the map between steps cannot leave it
// dangling. If the named style is removed meanwhile, GetNextStyle finds nothing and the walk ends.
CGXStylesMap::StylePosition CGXStylesMap::GetStartPosition() const
{
    return m_names.empty() ? StylePosition() : StylePosition(m_names.begin()->first);
}

void CGXStylesMap::GetNextStyle(StylePosition& position, unsigned& id, std::string& name, const CGXStyle*& style,
                                unsigned& resourceId) const
{
    id = 0;
    resourceId = 0;
    style = nullptr;
    name.clear();
    auto it = position ? m_names.find(*position) : m_names.end();
    if (it == m_names.end()) {
        position.reset();
        return;
    }
    id = it->second;
    name = it->first;
    // A name without an entry is still reported, with a null style and resource id 0.
    if (auto entry = m_styles.find(it->second); entry != m_styles.end()) {
        style = entry->second.style.get();
        resourceId = entry->second.resourceId;
    }
    ++it;
    position = it == m_names.end() ? StylePosition() : StylePosition(it->first);
}

// On failure style is left untouched, so callers must test the result before using it.
bool CGXStylesMap::LookupStyle(unsigned id, const CGXStyle*& style) const
{
    auto it = id <= 0xFFFF ? m_styles.find(static_cast<std::uint16_t>(id)) : m_styles.end();
    if (it == m_styles.end())
        return false;
    style = it->second.style.get();
    return true;
}

CGXStyle* CGXStylesMap::GetStyle(unsigned id)
{
    auto it = id <= 0xFFFF ? m_styles.find(static_cast<std::uint16_t>(id)) : m_styles.end();
    return it != m_styles.end() ? it->second.style.get() : nullptr;
}

bool CGXStylesMap::IsSystemStyle(unsigned id) const
{
    auto it = id <= 0xFFFF ? m_styles.find(static_cast<std::uint16_t>(id)) : m_styles.end();
    return it != m_styles.end() && it->second.system;
}

bool CGXStylesMap::RemoveStyle(unsigned id)
{
    auto it = id <= 0xFFFF ? m_styles.find(static_cast<std::uint16_t>(id)) : m_styles.end();
    if (it == m_styles.end())
        return false;
    auto n = m_names.find(it->second.name);
    // The name may have been taken over by a later registration; it is erased only while it still
    // leads to this id. The resource id below gets the same test.
    if (n != m_names.end() && n->second == it->first)
        m_names.erase(n);
    auto r = m_resourceIds.find(it->second.resourceId);
    if (r != m_resourceIds.end() && r->second == it->first)
        m_resourceIds.erase(r);
    // Erased last, because the lookups above read the name and resource id from this entry. The id
    // is not handed out again until RemoveAll restarts the numbering.
    m_styles.erase(it);
    return true;
}

void CGXStylesMap::RemoveAll()
{
    m_styles.clear();
    m_objects.clear();
    m_names.clear();
    m_resourceIds.clear();
    // Numbering restarts at 0, while the three standard id members keep their values until
    // CreateStandardStyles or LookupStandardIds sets them.
    m_nNextId = 0;
    m_controlNames.clear();
    m_userAttributes.clear();
}

void CGXStylesMap::AddControlName(unsigned id)
{
    // A known id returns before the string lookup, so repeating a registration cannot throw.
    if (m_controlNames.count(id))
        return;
    const std::string* text = platform::FindResourceString(id);
    if (!text)
        throw platform::ResourceException("no text for control " + std::to_string(id));
    m_controlNames[id] = *text;
}

void CGXStylesMap::AddUserAttribute(unsigned id, const CGXStyle* defaultStyle)
{
    const auto key = static_cast<std::uint16_t>(id);
    if (m_userAttributes.count(key))
        return;
    // The text is fetched before the entry is created, so a throw leaves no half-filled entry
    // behind.
    const std::string* text = platform::FindResourceString(id);
    if (!text)
        throw platform::ResourceException("no text for user attribute " + std::to_string(id));
    UserAttributeEntry& e = m_userAttributes[key];
    e.id = key;
    e.name = *text;
    e.style = CreateStyle();
    // Assigned and not cloned, so the entry's object keeps the map's style class whatever class
    // defaultStyle has.
    if (defaultStyle)
        *e.style = *defaultStyle;
}

namespace {
// The library's own lists, for a map filled while no factory is installed.
class CGXLibraryLists : public CGXControlFactory {
public:
    CGXControl* CreateControl(unsigned, CGXGridCore*) override { return nullptr; }
};
} // namespace

void CGXStylesMap::RegisterDefaultControls()
{
    // An installed factory takes precedence and decides the whole list; the library's lists are
    // not added to it.
    if (CGXControlFactory* factory = GXGetControlFactory())
        factory->RegisterAllControls(*this);
    else
        CGXLibraryLists().RegisterAllControls(*this);
}

void CGXStylesMap::RegisterDefaultUserAttributes()
{
    if (CGXControlFactory* factory = GXGetControlFactory())
        factory->RegisterAllUserAttributes(*this);
    else
        CGXLibraryLists().RegisterAllUserAttributes(*this);
}

// A standard style that is not registered gets id 0.
void CGXStylesMap::LookupStandardIds()
{
    m_wStyleStandard = static_cast<std::uint16_t>(GetBaseStyleIdFromResource(GX_IDS_STYLE_STANDARD));
    m_wStyleColHeader = static_cast<std::uint16_t>(GetBaseStyleIdFromResource(GX_IDS_STYLE_COLHEADER));
    m_wStyleRowHeader = static_cast<std::uint16_t>(GetBaseStyleIdFromResource(GX_IDS_STYLE_ROWHEADER));
}

void CGXStylesMap::WriteProfile()
{
    if (CGXAbstractGridProfileImp* imp = GXGetLibraryState()->m_pGridProfileImp)
        imp->WriteStylesMap(*this);
}

bool CGXStylesMap::ReadProfile()
{
    CGXAbstractGridProfileImp* imp = GXGetLibraryState()->m_pGridProfileImp;
    return imp && imp->ReadStylesMap(*this);
}
