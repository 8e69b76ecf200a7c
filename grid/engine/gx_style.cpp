/*
 * Implements a cell style as a sparse set of attributes: an attribute has a field for its value
 * and a bit in m_mask that says whether the style defines it. Setters write the field and turn the
 * bit on, while copying, merging and excluding consult the bits, so a field whose bit is off may
 * hold a leftover value. ChangeStyle merges two styles, and LoadBaseStyle uses it to fill gaps
 * from a chain of base styles. Comparison, archiving and profile storage are handed to objects
 * installed in the library state. A locked registry ties an archive to the styles map in force
 * while it is processed.
 */
#include "grid/engine/gx_style.h"
#include "grid/features/gx_grid_profile.h"

#include <bit>
#include <mutex>
#include <unordered_map>
#include <typeinfo>
#include <vector>

#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXStyle, platform::ArchiveObject, 0)

namespace {
// The enumerator is a bit position, not a mask, so it must stay below 32 for the shift to be
// defined.
constexpr std::uint32_t Bit(GXStyleBit b)
{
    return 1u << b;
}
} // namespace

CGXStyle::CGXStyle()
{
    m_interior.m_w0 = m_interior.m_w1 = 0;
}

// Goes further than Free: the plain fields are cleared too, and the font object is released
// instead of being kept for reuse.
void CGXStyle::Init()
{
    m_mask = 0;
    m_maxLength = 0;
    m_interior.m_w0 = m_interior.m_w1 = 0;
    m_control = 0;
    m_draw3d = m_mergeCell = m_hAlign = m_vAlign = m_textColorKind = m_valueType = 0;
    m_readOnly = m_vScroll = m_wrapText = m_allowEnter = m_enabled = m_triState = m_autoSize = m_floodCell =
        m_floatCell = false;
    m_textColor = 0;
    m_baseStyle = 0;
    m_format = m_places = 0;
    m_borders.reset();
    m_font.reset();
    m_value.clear();
    m_choices.reset();
    m_userAttrs.reset();
    m_cellData = 0;
}

CGXStyle::~CGXStyle() = default;

// Plain fields are copied whether or not their bits are set, but value, choice list, borders and
// font only when other includes them. The choice list is shared between the copies; pens, font and
// attribute map are duplicated, so each style owns its own.
CGXStyle::CGXStyle(const CGXStyle& other) : platform::ArchiveObject()
{
    m_mask = other.m_mask;
    m_maxLength = other.m_maxLength;
    m_interior = other.m_interior;
    m_control = other.m_control;
    m_draw3d = other.m_draw3d;
    m_mergeCell = other.m_mergeCell;
    m_hAlign = other.m_hAlign;
    m_vAlign = other.m_vAlign;
    m_textColorKind = other.m_textColorKind;
    m_valueType = other.m_valueType;
    m_readOnly = other.m_readOnly;
    m_vScroll = other.m_vScroll;
    m_wrapText = other.m_wrapText;
    m_allowEnter = other.m_allowEnter;
    m_enabled = other.m_enabled;
    m_triState = other.m_triState;
    m_autoSize = other.m_autoSize;
    m_floodCell = other.m_floodCell;
    m_floatCell = other.m_floatCell;
    m_textColor = other.m_textColor;
    m_baseStyle = other.m_baseStyle;
    m_format = other.m_format;
    m_places = other.m_places;
    m_cellData = other.m_cellData;
    if (other.Includes(GX_VALUE))
        m_value = other.m_value;
    if (other.Includes(GX_CHOICELIST))
        m_choices = other.m_choices;
    if (other.m_userAttrs)
        m_userAttrs = std::make_unique<CGXUserAttributeMap>(*other.m_userAttrs);
    if (other.Includes(GX_BORDERS) && other.m_borders)
        m_borders = std::make_unique<std::array<CGXPen, 4>>(*other.m_borders);
    if (other.Includes(GX_FONT) && other.m_font)
        m_font = std::make_unique<CGXFont>(*other.m_font);
}

// True only if nothing but the value would be lost by keeping the value alone. A derived class
// fails the typeid test, since it could carry more state. Fields are compared even though their
// bits are off, because leftovers count here. m_valueType is left out as part of the value, and
// m_font because Free may leave a font object behind without its bit.
bool CGXStyle::HoldsOnlyValue() const
{
    static const CGXStyle fresh;
    return typeid(*this) == typeid(CGXStyle) && m_mask == Bit(GX_VALUE) && m_maxLength == fresh.m_maxLength &&
           m_interior == fresh.m_interior && m_control == fresh.m_control && m_draw3d == fresh.m_draw3d &&
           m_mergeCell == fresh.m_mergeCell && m_hAlign == fresh.m_hAlign && m_vAlign == fresh.m_vAlign &&
           m_textColorKind == fresh.m_textColorKind && m_readOnly == fresh.m_readOnly &&
           m_vScroll == fresh.m_vScroll && m_wrapText == fresh.m_wrapText &&
           m_allowEnter == fresh.m_allowEnter && m_enabled == fresh.m_enabled &&
           m_triState == fresh.m_triState && m_autoSize == fresh.m_autoSize &&
           m_floodCell == fresh.m_floodCell && m_floatCell == fresh.m_floatCell &&
           m_textColor == fresh.m_textColor && m_baseStyle == fresh.m_baseStyle &&
           m_format == fresh.m_format && m_places == fresh.m_places && m_cellData == fresh.m_cellData &&
           !m_borders && !m_choices && (!m_userAttrs || m_userAttrs->IsEmpty());
}

CGXStyle& CGXStyle::operator=(const CGXStyle& other)
{
    // Without this test, assigning a style with an empty mask to itself would go to Free and lose
    // its leftover value and cell data.
    if (&other == this)
        return *this;
    // An empty source needs no field copies: Free turns the bits off, which makes the old plain
    // fields irrelevant, and keeps the font object for later use.
    if (other.m_mask == 0) {
        Free();
        return *this;
    }
    CopyFrom(other);
    return *this;
}

void CGXStyle::CopyFrom(const CGXStyle& other)
{
    // Plain fields, then the owned parts.
    std::unique_ptr<std::array<CGXPen, 4>> borders;
    // The copies of borders and attributes are built before any member changes, so a failed
    // allocation here leaves this style as it was. The value and font copies further down come
    // after the first changes and give no such guarantee.
    if (other.Includes(GX_BORDERS) && other.m_borders)
        borders = std::make_unique<std::array<CGXPen, 4>>(*other.m_borders);
    std::unique_ptr<CGXUserAttributeMap> attrs;
    if (other.m_userAttrs && !other.m_userAttrs->IsEmpty())
        attrs = std::make_unique<CGXUserAttributeMap>(*other.m_userAttrs);
    m_mask = other.m_mask;
    m_maxLength = other.m_maxLength;
    m_interior = other.m_interior;
    m_control = other.m_control;
    m_draw3d = other.m_draw3d;
    m_mergeCell = other.m_mergeCell;
    m_hAlign = other.m_hAlign;
    m_vAlign = other.m_vAlign;
    m_textColorKind = other.m_textColorKind;
    m_valueType = other.m_valueType;
    m_readOnly = other.m_readOnly;
    m_vScroll = other.m_vScroll;
    m_wrapText = other.m_wrapText;
    m_allowEnter = other.m_allowEnter;
    m_enabled = other.m_enabled;
    m_triState = other.m_triState;
    m_autoSize = other.m_autoSize;
    m_floodCell = other.m_floodCell;
    m_floatCell = other.m_floatCell;
    m_textColor = other.m_textColor;
    m_baseStyle = other.m_baseStyle;
    m_format = other.m_format;
    m_places = other.m_places;
    m_cellData = other.m_cellData;
    m_value = other.m_value;
    m_choices = other.m_choices;
    // Moved even when null, so pens this style held before do not survive a source without
    // borders.
    m_borders = std::move(borders);
    // When other has no font, the font object held here stays untouched; the mask copied above
    // already marks it as not included.
    if (other.Includes(GX_FONT) && other.m_font)
        StoreFont(*other.m_font);
    m_userAttrs = std::move(attrs);
}

// Takes a copy of font, reusing the font object this style holds (kept after Free, so that
// composing styles cell after cell allocates no font).
void CGXStyle::StoreFont(const CGXFont& font)
{
    if (m_font)
        *m_font = font;
    else
        m_font = std::make_unique<CGXFont>(font);
}

// Turns the bits off and releases the owned parts, but leaves plain fields such as m_control or
// m_readOnly at their old values. Code that reads them must therefore check the bit first. The
// font is reset in place so that StoreFont can assign into it.
void CGXStyle::Free()
{
    m_borders.reset();
    if (m_font)
        *m_font = CGXFont();
    m_value.clear();
    m_choices.reset();
    m_cellData = 0;
    if (m_mask != 0) {
        m_mask = 0;
        m_userAttrs.reset();
    }
}

// Changes only the bit. Turning it off keeps the stored value, and turning it on again brings that
// value back into effect.
CGXStyle& CGXStyle::SetIncludeBit(GXStyleBit bit, bool on)
{
    if (on)
        m_mask |= Bit(bit);
    else
        m_mask &= ~Bit(bit);
    return *this;
}

// The bit is set for false as well as true: an explicit false differs from an undefined attribute
// and can override a true in another style.
CGXStyle& CGXStyle::SetFlag(bool& field, GXStyleBit bit, bool value)
{
    field = value;
    m_mask |= Bit(bit);
    return *this;
}

// The value is cut to its low 8 bits, so 256 would be stored as 0.
CGXStyle& CGXStyle::SetField(std::uint8_t& field, GXStyleBit bit, unsigned value)
{
    field = static_cast<std::uint8_t>(value);
    m_mask |= Bit(bit);
    return *this;
}

// Stores 1 and 2 as they are and anything else as 0, so 3 becomes 0.
CGXStyle& CGXStyle::SetHorizontalAlignment(unsigned align)
{
    return SetField(m_hAlign, GX_HORZALIGN, align == 1 ? 1 : align == 2 ? 2 : 0);
}

// The stored code differs from the argument: 4 is stored as 1, 8 as 2, and anything else as 0.
// These are equality tests, not bit tests, so 5 also gives 0.
CGXStyle& CGXStyle::SetVerticalAlignment(unsigned align)
{
    return SetField(m_vAlign, GX_VERTALIGN, align == 4 ? 1 : align == 8 ? 2 : 0);
}

// Only the low 16 bits are kept, so 65536 is stored as 0.
CGXStyle& CGXStyle::SetMaxLength(unsigned v)
{
    m_maxLength = static_cast<std::uint16_t>(v);
    m_mask |= Bit(GX_MAXLENGTH);
    return *this;
}

CGXStyle& CGXStyle::SetControl(unsigned id)
{
    m_control = static_cast<std::uint16_t>(id);
    m_mask |= Bit(GX_CONTROL);
    return *this;
}

CGXStyle& CGXStyle::SetItemDataPtr(std::uint32_t v)
{
    m_cellData = v;
    m_mask |= Bit(GX_ITEMDATA);
    return *this;
}

// Ids are kept in 8 bits, which is what lets LoadBaseStyle track visited ids in a table of 256
// bits.
CGXStyle& CGXStyle::SetBaseStyle(unsigned id)
{
    m_baseStyle = static_cast<std::uint8_t>(id);
    m_mask |= Bit(GX_BASESTYLE);
    return *this;
}

CGXStyle& CGXStyle::SetValue(const std::string& text)
{
    m_value = text;
    m_valueType = 0;
    m_mask |= Bit(GX_VALUE);
    return *this;
}

// The type is set after SetValue because SetValue resets it to 0. The number 42 is held as the
// text "42" with type 1.
CGXStyle& CGXStyle::SetValueNumber(unsigned long number)
{
    SetValue(std::to_string(number));
    m_valueType = 1;
    return *this;
}

// The string is static, so a reference to it stays valid after the call.
const std::string& CGXStyle::EmptyText()
{
    static const std::string empty;
    return empty;
}

// Empty text is held as a null pointer but still turns the bit on, so an explicitly empty list can
// override another one. A new string is made on each change rather than editing the old one, which
// copies of this style may share.
CGXStyle& CGXStyle::SetChoiceList(const std::string& text)
{
    if (text.empty())
        m_choices.reset();
    else
        m_choices = std::make_shared<const std::string>(text);
    m_mask |= Bit(GX_CHOICELIST);
    return *this;
}

// The colour is split into a value and a kind that are only meaningful together; GetTextColor
// joins them again, and any code that copies one must copy the other.
CGXStyle& CGXStyle::SetTextColor(std::uint32_t color)
{
    const GXStoredColor c = GXStoreColor(color);
    m_textColor = c.value;
    m_textColorKind = static_cast<std::uint8_t>(c.kind);
    m_mask |= Bit(GX_TEXTCOLOR);
    return *this;
}

std::uint32_t CGXStyle::GetTextColor() const
{
    return GXStoredColorTagged(m_textColor, m_textColorKind);
}

CGXStyle& CGXStyle::SetInterior(const CGXBrush& brush)
{
    m_interior = brush;
    m_mask |= Bit(GX_INTERIOR);
    return *this;
}

// Creates the four pens on first use but leaves GX_BORDERS alone; callers decide whether the bit
// is to be set.
std::array<CGXPen, 4>& CGXStyle::Borders()
{
    if (!m_borders)
        m_borders = std::make_unique<std::array<CGXPen, 4>>();
    return *m_borders;
}

// The group bit is on when at least one pen is included. If only pen 2 was included and it is then
// excluded, the bit goes off.
void CGXStyle::RecomputeBordersBit()
{
    bool any = false;
    if (m_borders)
        for (const CGXPen& p : *m_borders)
            any = any || p.GetInclude();
    SetIncludeBit(GX_BORDERS, any);
}

// Edge -1 means all four edges. The pen is stored with its own include flag as it stands, so
// GX_BORDERS being on does not mean that a given edge counts; GetIncludeBorder checks both.
CGXStyle& CGXStyle::SetBorders(int edge, const CGXPen& pen)
{
    auto& b = Borders();
    if (edge == -1)
        b.fill(pen);
    else if (edge >= 0 && edge < 4)
        b[static_cast<std::size_t>(edge)] = pen;
    m_mask |= Bit(GX_BORDERS);
    return *this;
}

CGXStyle& CGXStyle::SetBorders(const std::array<CGXPen, 4>* pens)
{
    if (pens) {
        Borders() = *pens;
        m_mask |= Bit(GX_BORDERS);
    } else {
        m_borders.reset();
        m_mask &= ~Bit(GX_BORDERS);
    }
    return *this;
}

// With -1 all pens agree, so the group bit simply follows flag. A single edge needs the recount,
// because the other pens may still be included.
CGXStyle& CGXStyle::SetIncludeBorders(int edge, bool flag)
{
    auto& b = Borders();
    if (edge == -1) {
        for (CGXPen& p : b)
            p.SetInclude(flag);
        SetIncludeBit(GX_BORDERS, flag);
    } else if (edge >= 0 && edge < 4) {
        b[static_cast<std::size_t>(edge)].SetInclude(flag);
        RecomputeBordersBit();
    }
    return *this;
}

bool CGXStyle::GetIncludeBorder(int edge) const
{
    return Includes(GX_BORDERS) && m_borders && edge >= 0 && edge < 4 &&
           (*m_borders)[static_cast<std::size_t>(edge)].GetInclude();
}

// Returns the stored pen whether or not it is included, and a default pen when there are none or
// the edge is out of range. Use GetIncludeBorder to tell whether the pen applies.
CGXPen CGXStyle::GetBorders(int edge) const
{
    return m_borders && edge >= 0 && edge < 4 ? (*m_borders)[static_cast<std::size_t>(edge)] : CGXPen();
}

// Excluding only alters a font that is already included and leaves GX_FONT as it is. In the other
// modes an included font is merged according to modifyType, while a font object without its bit is
// a leftover and is overwritten as a whole.
CGXStyle& CGXStyle::SetFont(const CGXFont& font, int modifyType)
{
    if (modifyType == gxExclude) {
        if (Includes(GX_FONT) && m_font)
            m_font->ChangeFont(font, gxExclude);
        return *this;
    }
    if (Includes(GX_FONT) && m_font)
        m_font->ChangeFont(font, modifyType);
    else
        StoreFont(font);
    m_mask |= Bit(GX_FONT);
    return *this;
}

bool CGXStyle::GetIncludeUserAttribute(unsigned id) const
{
    return m_userAttrs && m_userAttrs->GetAttribute(id);
}

// A missing id yields a shared empty attribute, so the caller gets a usable reference;
// GetIncludeUserAttribute tells a missing attribute from an empty one.
const CGXAbstractUserAttribute& CGXStyle::GetUserAttribute(unsigned id) const
{
    static const CGXAbstractUserAttribute empty;
    const CGXAbstractUserAttribute* a = m_userAttrs ? m_userAttrs->GetAttribute(id) : nullptr;
    return a ? *a : empty;
}

CGXStyle& CGXStyle::SetUserAttribute(unsigned id, const CGXAbstractUserAttribute& attribute)
{
    return SetUserAttributePtr(id, attribute.Clone());
}

CGXStyle& CGXStyle::SetUserAttribute(unsigned id, const std::string& text)
{
    return SetUserAttributePtr(id, new CGXUserAttribute(text));
}

// The pointer is passed on to the map and not deleted here, so it must be an object made for this
// call, as the Clone and new in the two overloads above provide.
CGXStyle& CGXStyle::SetUserAttributePtr(unsigned id, CGXAbstractUserAttribute* attribute)
{
    if (!m_userAttrs)
        m_userAttrs = std::make_unique<CGXUserAttributeMap>();
    m_userAttrs->SetAttribute(id, attribute);
    m_mask |= Bit(GX_USERATTRIBUTES);
    return *this;
}

// A null or empty map removes the attributes together with their bit.
CGXStyle& CGXStyle::SetUserAttributes(const CGXUserAttributeMap* map)
{
    if (map && !map->IsEmpty()) {
        if (!m_userAttrs)
            m_userAttrs = std::make_unique<CGXUserAttributeMap>();
        m_userAttrs->ChangeMap(*map, gxCopy);
        m_mask |= Bit(GX_USERATTRIBUTES);
    } else {
        m_userAttrs.reset();
        m_mask &= ~Bit(GX_USERATTRIBUTES);
    }
    return *this;
}

// An attribute that already exists keeps its content when it is included again; only a missing one
// is created empty. On exclusion the emptiness test must follow the removal, so that the group bit
// goes off with the last attribute. The empty map itself stays allocated.
CGXStyle& CGXStyle::SetIncludeUserAttribute(unsigned id, bool flag)
{
    if (flag) {
        if (!GetIncludeUserAttribute(id))
            SetUserAttributePtr(id, new CGXUserAttribute());
    } else if (m_userAttrs && m_userAttrs->RemoveAttribute(id) && m_userAttrs->IsEmpty()) {
        m_mask &= ~Bit(GX_USERATTRIBUTES);
    }
    return *this;
}

// Replaces the map without touching GX_USERATTRIBUTES, so the caller has to keep the bit in step
// with the new map.
void CGXStyle::AdoptUserAttributeMap(std::unique_ptr<CGXUserAttributeMap> map)
{
    m_userAttrs = std::move(map);
}

// Free comes first so that no bit from before survives. Zero and empty values still go through the
// setters because those also turn the bits on, which makes the defaults count when this style is
// merged into another. Borders are the exception: the null argument leaves them undefined.
CGXStyle& CGXStyle::SetDefault()
{
    Free();
    SetHorizontalAlignment(0);
    SetVerticalAlignment(0);
    SetReadOnly(false);
    SetControl(GX_IDS_CTRL_EDIT);
    SetInterior(CGXBrush().SetColor(0xF9000000)); // system colour 5, the window
    SetBorders(nullptr);
    SetDraw3dFrame(0);
    SetMaxLength(0);
    SetVerticalScrollbar(false);
    SetTextColor(0xF6000000); // system colour 8, window text
    SetWrapText(true);
    SetAllowEnter(false);
    SetEnabled(true);
    SetTriState(false);
    SetAutoSize(false);
    SetFont(CGXFont().SetDefault());
    SetValue("");
    SetChoiceList("");
    SetItemDataPtr(0);
    SetFloatCell(true);
    SetFloodCell(true);
    SetMergeCell(0);
    SetFormat(0);
    SetPlaces(13);
    return *this;
}

// With no comparer installed the answer is false, whatever the two styles hold.
bool CGXStyle::IsSubSet(const CGXStyle& other) const
{
    if (auto* imp = GXGetLibraryState()->m_pStyleCompareSubsetImp)
        return imp->IsSubSet(*this, other);
    return false;
}

// Merges other into this style. Copy replaces everything, override takes what other includes,
// apply new takes only what is undefined here, and exclude removes what other includes. Plain
// attributes are decided by mask arithmetic, whereas borders, font and user attributes are merged
// piece by piece.
CGXStyle& CGXStyle::ChangeStyle(const CGXStyle& other, int type)
{
    if (&other == this)
        return *this;
    // When this style is empty, override and apply new amount to a plain copy, and exclude has
    // nothing to remove. Copy from an empty style must also be handled here, as the next test
    // would return without clearing anything.
    if (type == gxCopy || m_mask == 0) {
        if (type == gxCopy || type == gxOverride || type == gxApplyNew)
            *this = other;
        return *this;
    }
    const std::uint32_t om = other.m_mask;
    if (om == 0)
        return *this;
    if (type == gxExclude) {
        // Starts with each bit other includes, then takes out the three composite groups, since
        // only some of their parts may have to go.
        std::uint32_t clear = om;
        if (other.Includes(GX_BORDERS)) {
            clear &= ~Bit(GX_BORDERS);
            if (Includes(GX_BORDERS) && other.m_borders) {
                // With pens 0 and 1 included here and only pen 1 in other, pen 0 stays included
                // and the recount keeps GX_BORDERS on.
                for (int e = 0; e < 4; ++e)
                    if (other.GetIncludeBorder(e))
                        Borders()[static_cast<std::size_t>(e)].SetInclude(false);
                RecomputeBordersBit();
            }
        }
        if (other.Includes(GX_FONT)) {
            clear &= ~Bit(GX_FONT);
            if (Includes(GX_FONT) && m_font && other.m_font)
                m_font->ChangeFont(*other.m_font, gxExclude);
        }
        if (other.Includes(GX_VALUE))
            m_value.clear();
        if (other.Includes(GX_USERATTRIBUTES)) {
            clear &= ~Bit(GX_USERATTRIBUTES);
            if (m_userAttrs && other.m_userAttrs && !other.m_userAttrs->IsEmpty())
                m_userAttrs->ChangeMap(*other.m_userAttrs, gxExclude);
        }
        m_mask &= ~clear;
        return *this;
    }
    const bool over = type == gxOverride;
    // The plain attributes to take: every one other includes (override) or only those this style
    // lacks (apply new). Borders, font and user attributes merge below.
    constexpr std::uint32_t kMerged = Bit(GX_BORDERS) | Bit(GX_FONT) | Bit(GX_USERATTRIBUTES);
    // If this mask is binary 0011 and other's is 0110, override takes 0110 and apply new takes
    // 0100. The result includes 0111 either way; the difference is whose value the shared
    // attribute ends up with.
    const std::uint32_t takeMask = (over ? om : (om & ~m_mask)) & ~kMerged;
    // Straight conditional copies: composing a page takes the same ones cell after cell.
    auto take = [takeMask](GXStyleBit bit) { return (takeMask >> bit) & 1u; };
    if (take(GX_HORZALIGN))
        m_hAlign = other.m_hAlign;
    if (take(GX_VERTALIGN))
        m_vAlign = other.m_vAlign;
    if (take(GX_READONLY))
        m_readOnly = other.m_readOnly;
    if (take(GX_FLOATCELL))
        m_floatCell = other.m_floatCell;
    if (take(GX_FLOODCELL))
        m_floodCell = other.m_floodCell;
    if (take(GX_MERGECELL))
        m_mergeCell = other.m_mergeCell;
    if (take(GX_DRAW3DFRAME))
        m_draw3d = other.m_draw3d;
    if (take(GX_MAXLENGTH))
        m_maxLength = other.m_maxLength;
    if (take(GX_VSCROLL))
        m_vScroll = other.m_vScroll;
    if (take(GX_TEXTCOLOR)) { // the stored form, so a system colour stays a system colour
        m_textColor = other.m_textColor;
        m_textColorKind = other.m_textColorKind;
    }
    if (take(GX_WRAPTEXT))
        m_wrapText = other.m_wrapText;
    if (take(GX_AUTOSIZE))
        m_autoSize = other.m_autoSize;
    if (take(GX_ALLOWENTER))
        m_allowEnter = other.m_allowEnter;
    if (take(GX_ENABLED))
        m_enabled = other.m_enabled;
    if (take(GX_TRISTATE))
        m_triState = other.m_triState;
    if (take(GX_CONTROL))
        m_control = other.m_control;
    if (take(GX_INTERIOR))
        m_interior = other.m_interior;
    // Text and type travel together, or a number could end up marked as text.
    if (take(GX_VALUE)) {
        m_value = other.m_value;
        m_valueType = other.m_valueType;
    }
    if (take(GX_FORMAT))
        m_format = other.m_format;
    if (take(GX_PLACES))
        m_places = other.m_places;
    if (take(GX_BASESTYLE))
        m_baseStyle = other.m_baseStyle;
    if (take(GX_CHOICELIST))
        m_choices = other.m_choices;
    if (take(GX_ITEMDATA))
        m_cellData = other.m_cellData;
    m_mask |= takeMask;
    if (other.Includes(GX_BORDERS) && other.m_borders) {
        // Must be read before the loop, because SetBorders turns GX_BORDERS on at the first pen
        // taken. From then on GetIncludeBorder would also honour stale include flags on pens kept
        // while the bit was off, and apply new would skip those edges.
        const bool had = Includes(GX_BORDERS) && m_borders;
        for (int e = 0; e < 4; ++e) {
            if (!other.GetIncludeBorder(e))
                continue;
            if (over || !had || !GetIncludeBorder(e))
                SetBorders(e, (*other.m_borders)[static_cast<std::size_t>(e)]);
        }
    }
    if (other.Includes(GX_FONT) && other.m_font) {
        // Only an included font is merged; a leftover object without its bit is overwritten by
        // StoreFont.
        if (Includes(GX_FONT) && m_font) {
            m_font->ChangeFont(*other.m_font, type);
        } else {
            StoreFont(*other.m_font);
            m_mask |= Bit(GX_FONT);
        }
    }
    // Looks at the map itself rather than at other's GX_USERATTRIBUTES bit, and sets the bit here
    // once something has been merged.
    if (other.m_userAttrs && !other.m_userAttrs->IsEmpty()) {
        if (!m_userAttrs)
            m_userAttrs = std::make_unique<CGXUserAttributeMap>();
        m_userAttrs->ChangeMap(*other.m_userAttrs, type);
        m_mask |= Bit(GX_USERATTRIBUTES);
    }
    return *this;
}

// Fills the attributes this style lacks from its base style, then from that style's base, and so
// on. As each step applies only new attributes, the nearest style in the chain wins.
void CGXStyle::LoadBaseStyle(const CGXStylesMap& stylesMap)
{
    // A stored chain may come back to a style already applied; it ends there.
    std::uint64_t seen[4] = {}; // one bit per 8-bit id
    const CGXStyle* current = this;
    while (current->Includes(GX_BASESTYLE)) {
        const unsigned id = current->m_baseStyle;
        // The upper two bits of the id choose the word and the lower six the bit: id 130 is bit 2
        // of seen[2].
        const std::uint64_t bit = std::uint64_t(1) << (id & 63);
        if (seen[id >> 6] & bit)
            break;
        seen[id >> 6] |= bit;
        const CGXStyle* base = nullptr;
        // An unknown id ends the walk; what was merged from earlier links stays.
        if (!stylesMap.LookupStyle(id, base) || !base)
            break;
        // The walk advances through current, so this style's own base id is held fixed across the
        // merge and still names the first link afterwards.
        const bool hadBase = Includes(GX_BASESTYLE);
        const std::uint8_t ownBase = m_baseStyle;
        ChangeStyle(*base, gxApplyNew);
        SetIncludeBit(GX_BASESTYLE, hadBase);
        m_baseStyle = ownBase;
        current = base;
    }
}

// An explicit map wins over the one registered for the archive. Without an installed serializer
// nothing is read or written.
void CGXStyle::Serialize(platform::Archive& ar, const CGXStylesMap* stylesMap)
{
    if (auto* imp = GXGetLibraryState()->m_pStyleSerializeImp)
        imp->SerializeStyle(*this, ar, stylesMap ? stylesMap : GXGetArchiveStylesMap(ar));
}

namespace {
// Guards the registry below, so it must be held around each use of ArchiveMaps. It is not
// recursive: a function holding it must not call GXGetArchiveStylesMap.
std::mutex g_archiveMapsLock;
std::unordered_map<const platform::Archive*, const CGXStylesMap*>& ArchiveMaps()
{
    static std::unordered_map<const platform::Archive*, const CGXStylesMap*> maps;
    return maps;
}
} // namespace

// Returns null if no map is registered. The lock covers the lookup only, so the styles map has to
// outlive the scope that registered it.
const CGXStylesMap* GXGetArchiveStylesMap(const platform::Archive& ar)
{
    std::lock_guard lock(g_archiveMapsLock);
    auto it = ArchiveMaps().find(&ar);
    return it != ArchiveMaps().end() ? it->second : nullptr;
}

// The previous map is fetched in the initializer list, before the lock is taken here, because that
// lookup takes the same lock. Scopes on one archive must nest: with A outside and B inside,
// lookups give B until the inner scope ends, then A again.
GXArchiveStylesMapScope::GXArchiveStylesMapScope(const platform::Archive& ar, const CGXStylesMap* map)
    : m_ar(ar), m_previous(GXGetArchiveStylesMap(ar))
{
    std::lock_guard lock(g_archiveMapsLock);
    ArchiveMaps()[&ar] = map;
}

// With no previous map the entry is erased rather than left behind, as the key is just an address
// that a later archive may reuse.
GXArchiveStylesMapScope::~GXArchiveStylesMapScope()
{
    std::lock_guard lock(g_archiveMapsLock);
    if (m_previous)
        ArchiveMaps()[&m_ar] = m_previous;
    else
        ArchiveMaps().erase(&m_ar);
}

// Does nothing when no profile implementation is installed.
void CGXStyle::WriteProfile(const std::string& section, const CGXStylesMap* stylesMap) const
{
    if (CGXAbstractGridProfileImp* imp = GXGetLibraryState()->m_pGridProfileImp)
        imp->WriteStyle(*this, section, stylesMap);
}

// False means that no implementation is installed or that it reported failure; the two cases are
// not told apart.
bool CGXStyle::ReadProfile(const std::string& section, const CGXStylesMap* stylesMap)
{
    CGXAbstractGridProfileImp* imp = GXGetLibraryState()->m_pGridProfileImp;
    return imp && imp->ReadStyle(*this, section, stylesMap);
}
