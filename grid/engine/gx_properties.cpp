/*
 * Holds a grid's display and print settings, and passes copying, archiving, profile access and
 * header or footer printing to features installed elsewhere. The constructor fills in margins,
 * colours, tokens and the default header and footer; copies start from that state too. Colours and
 * tokens are addressed by their position in parallel vectors, so the order of adding matters,
 * while user properties are keyed by a 16-bit id.
 */
#include "grid/engine/gx_properties.h"
#include "grid/features/gx_grid_profile.h"

#include <cstdio>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_platform_hooks.h"
#include "platform/resource_exception.h"
#include "platform/string_table.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXProperties, platform::ArchiveObject, 0)

namespace {
// A missing or empty resource text gives a name built from the id, such as COLOR52232, so
// different ids still get different names. The formats used here fit the 32-byte buffer even with
// ten digits.
std::string ResourceOr(unsigned id, const char* format)
{
    const std::string* text = platform::FindResourceString(id);
    if (text && !text->empty())
        return *text;
    char buf[32];
    std::snprintf(buf, sizeof buf, format, id);
    return buf;
}
} // namespace

CGXProperties::CGXProperties()
{
    const int dpi = GXGetScreenDpi().x;
    // At 96 dpi the top and bottom margins are 144, the left and right ones 96, and the two
    // distances 38, cut down from 38.4.
    m_nTopMargin = static_cast<std::int32_t>(1.5 * dpi);
    m_nLeftMargin = dpi;
    m_nBottomMargin = static_cast<std::int32_t>(1.5 * dpi);
    m_nRightMargin = dpi;
    m_nDistTop = static_cast<std::int32_t>(0.4 * dpi);
    m_nDistBottom = static_cast<std::int32_t>(0.4 * dpi);

    // The order of these calls sets the indices that GetColor takes. With distinct names, 52232
    // gets index 0, and 52236 gets 3 ahead of 52235 with 4.
    AddColorProperty(52232, 0xED000000); // system colour 17, grey text
    AddColorProperty(52233, 0xFC000000); // system colour 2, active caption
    AddColorProperty(52234, 0x000000FF);
    AddColorProperty(52236, 0x000000FF);
    AddColorProperty(52235, 0xEF000000); // system colour 15, button face

    // A missing text is stored as an empty name, so the later names keep their positions.
    for (unsigned id : {51006u, 51007u, 51008u, 51009u, 20059u}) {
        const std::string* text = platform::FindResourceString(id);
        m_markingNames.push_back(text ? *text : std::string());
    }

    for (const char* token : {"$F", "$A", "$P", "$N", "$D", "$R"})
        AddToken(token);

    // Both blocks have ten rows and three columns. The title goes into the middle column of the
    // header's first row, and the footer's first row uses the outer two columns.
    m_dataHeader.StoreRowCount(10);
    m_dataHeader.StoreColCount(3);
    m_dataFooter.StoreRowCount(10);
    m_dataFooter.StoreColCount(3);
    CGXStyle title;
    title.SetValue("$R").SetFont(CGXFont().SetBold(true).SetSize(16));
    m_dataHeader.StoreStyleRowCol(1, 2, &title, gxOverride, 0);
    m_dataFooter.StoreValueRowCol(1, 1, "$D", gxOverride, 0);
    m_dataFooter.StoreValueRowCol(1, 3, "$P/$N", gxOverride, 0);
}

CGXProperties::~CGXProperties()
{
    RemoveAll();
}

// The copy is the installed parameter copy's; without it the copy keeps its defaults.
CGXProperties::CGXProperties(const CGXProperties& other) : CGXProperties()
{
    // The delegated constructor has already filled in the default colours and tokens, so
    // CopyProperties gets a populated object, not an empty one.
    if (auto* imp = GXGetLibraryState()->m_pParamCopyOperatorImp)
        imp->CopyProperties(*this, other);
}

CGXProperties& CGXProperties::operator=(const CGXProperties& other)
{
    if (&other != this)
        if (auto* imp = GXGetLibraryState()->m_pParamCopyOperatorImp)
            imp->CopyProperties(*this, other);
    return *this;
}

void CGXProperties::Serialize(platform::Archive& ar)
{
    if (auto* imp = GXGetLibraryState()->m_pGridDocSerializeImp)
        imp->SerializeProperties(*this, ar);
}

// Joins the marking names with line feeds into one choice list and preselects the first. Calling
// it again puts this default style back, because AddUserProperty replaces the style of an id it
// knows.
void CGXProperties::AddDefaultUserProperties()
{
    CGXStyle style;
    style.SetControl(52529);
    std::string choices;
    for (std::size_t i = 0; i < m_markingNames.size(); ++i)
        choices += (i ? "\n" : "") + m_markingNames[i];
    style.SetChoiceList(choices);
    style.SetValue(m_markingNames.empty() ? std::string() : m_markingNames[0]);
    AddUserProperty(51005, style);
}

namespace {
// The print feature of the grid that uses the properties object.
CGXAbstractGridPrintImp* PrintImpOf(const CGXProperties* properties)
{
    // Looked up on every call, so the result follows whichever grid is found first for this object
    // at that moment.
    CGXGridCore* grid = GXGetLibraryState()->GetFirstGrid(properties);
    return grid ? grid->m_pPrintImp : nullptr;
}
} // namespace

// Without a print feature the answer is an empty string, not the text with its tokens left in.
std::string CGXProperties::ReplaceTokens(const std::string& text)
{
    auto* imp = PrintImpOf(this);
    return imp ? imp->SubstituteTokens(*this, text) : std::string();
}

std::string CGXProperties::GetTokenText(int index, std::string& rest)
{
    auto* imp = PrintImpOf(this);
    return imp ? imp->GetTokenValue(*this, index, rest) : std::string();
}

std::string CGXProperties::TakeTokenArgument(std::string& rest)
{
    auto* imp = PrintImpOf(this);
    return imp ? imp->ReadTokenArgument(*this, rest) : std::string();
}

void CGXProperties::PrintHeaderFooter(platform::DrawingContext& dc, platform::PrintInfo& info,
                                      const std::string& documentTitle, CGXGridParam* param)
{
    if (auto* imp = PrintImpOf(this))
        imp->PrintHeaderFooter(*this, dc, info, documentTitle, param);
}

int CGXProperties::CalcHeaderFooterHeight(platform::DrawingContext& dc, CGXData& block, CGXStylesMap* stylesMap)
{
    auto* imp = PrintImpOf(this);
    return imp ? imp->CalcHeaderFooterHeight(*this, dc, block, stylesMap) : 0;
}

void CGXProperties::PrintHeaderFooterRows(platform::DrawingContext& dc, platform::PrintInfo& info,
                                          const GXRect& rect, CGXData& block, CGXStylesMap* stylesMap)
{
    if (auto* imp = PrintImpOf(this))
        imp->DrawHeaderFooter(*this, dc, info, rect, block, stylesMap);
}

int CGXProperties::AddColorProperty(unsigned resourceId, std::uint32_t color)
{
    return AddColorProperty(ResourceOr(resourceId, "COLOR%u"), color);
}

// Names are unique. Adding a known name returns its index and ignores the new colour: if "A" holds
// 5 at index 0, adding "A" with 9 returns 0 and leaves 5. SetColor is the way to change it.
int CGXProperties::AddColorProperty(const std::string& name, std::uint32_t color)
{
    for (std::size_t i = 0; i < m_colorNames.size(); ++i)
        if (m_colorNames[i] == name)
            return static_cast<int>(i);
    m_colorNames.push_back(name);
    m_colorValues.push_back(color);
    return static_cast<int>(m_colorNames.size() - 1);
}

// An index out of range answers 0, which is also a possible stored colour. The sign is tested
// before the cast, since a negative index would turn into a huge one.
std::uint32_t CGXProperties::GetColor(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_colorValues.size()
               ? m_colorValues[static_cast<std::size_t>(index)]
               : 0;
}

void CGXProperties::SetColor(int index, std::uint32_t color)
{
    if (index >= 0 && static_cast<std::size_t>(index) < m_colorValues.size())
        m_colorValues[static_cast<std::size_t>(index)] = color;
}

// Unlike colours, tokens are not checked for duplicates. An empty text is added with each name to
// keep both vectors the same length.
int CGXProperties::AddToken(const std::string& name)
{
    m_tokenNames.push_back(name);
    m_tokenTexts.emplace_back();
    return static_cast<int>(m_tokenNames.size() - 1);
}

void CGXProperties::AddUserProperty(unsigned id, const CGXStyle& style)
{
    // Lookups in the getter and setter narrow the id to 16 bits in the same way, so the keys
    // agree.
    const auto key = static_cast<std::uint16_t>(id);
    auto it = m_userProperties.find(key);
    // A known id keeps its entry and name; only the style is exchanged for a clone that the entry
    // owns.
    if (it != m_userProperties.end()) {
        it->second.style.reset(style.Clone());
        return;
    }
    UserProperty& p = m_userProperties[key];
    p.id = key;
    p.name = ResourceOr(key, "USERPROP%u");
    p.style.reset(style.Clone());
}

// The reference points into this object, so it must not be kept across a later AddUserProperty for
// the same id or a RemoveAll.
const CGXStyle& CGXProperties::GetUserProperty(unsigned id) const
{
    auto it = m_userProperties.find(static_cast<std::uint16_t>(id));
    return it != m_userProperties.end() && it->second.style ? *it->second.style : m_emptyStyle;
}

void CGXProperties::SetUserProperty(unsigned id, const CGXStyle& style)
{
    auto it = m_userProperties.find(static_cast<std::uint16_t>(id));
    if (it == m_userProperties.end())
        throw platform::ResourceException("no user property " + std::to_string(id));
    // Applies the given style to the stored one, where AddUserProperty would replace the whole
    // style.
    it->second.style->ChangeStyle(style, gxOverride);
}

// Empties the colour names and values together so their indices still match. Tokens, marking
// names, header and footer stay.
void CGXProperties::RemoveAll()
{
    m_colorNames.clear();
    m_colorValues.clear();
    m_userProperties.clear();
}

void CGXProperties::WriteProfile() const
{
    if (CGXAbstractGridProfileImp* imp = GXGetLibraryState()->m_pGridProfileImp)
        imp->WriteProperties(*this);
}

bool CGXProperties::ReadProfile()
{
    CGXAbstractGridProfileImp* imp = GXGetLibraryState()->m_pGridProfileImp;
    return imp && imp->ReadProperties(*this);
}
