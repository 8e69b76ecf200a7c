// The cell style: every attribute optional, an include mask of one bit per attribute (in the
// archived bit order), merged under the four modify types.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "grid/engine/gx_font.h"
#include "platform/archive.h"

class CGXStylesMap;
class CGXUserAttributeMap;
class CGXAbstractUserAttribute;

// Include bits, as archived.
enum GXStyleBit : std::uint32_t {
    GX_HORZALIGN = 0,
    GX_VERTALIGN,
    GX_READONLY,
    GX_CONTROL,
    GX_INTERIOR,
    GX_TEXTCOLOR,
    GX_WRAPTEXT,
    GX_ALLOWENTER,
    GX_BORDERS,
    GX_FONT,
    GX_VALUE,
    GX_CHOICELIST,
    GX_VSCROLL,
    GX_MAXLENGTH,
    GX_BASESTYLE,
    GX_ENABLED,
    GX_TRISTATE,
    GX_DRAW3DFRAME,
    GX_USERATTRIBUTES,
    GX_AUTOSIZE,
    GX_ITEMDATA,
    GX_FLOATCELL,
    GX_FLOODCELL,
    GX_MERGECELL,
    GX_FORMAT,
    GX_PLACES
};

// Modify types of ChangeStyle.
enum GXModifyType { gxOverride = 0, gxApplyNew = 1, gxCopy = 2, gxExclude = 3, gxRemove = 4 };

constexpr std::uint16_t GX_IDS_CTRL_EDIT = 52512;
constexpr std::uint16_t GX_IDS_CTRL_HEADER = 52520;

class CGXStyle : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CGXStyle)
public:
    // Nothing included, the interior record all zero, no borders, font or user attributes.
    CGXStyle();
    CGXStyle(const CGXStyle& other);
    ~CGXStyle() override;
    virtual CGXStyle& operator=(const CGXStyle& other);

    virtual CGXStyle* Clone() const { return new CGXStyle(*this); }
    // Makes this style what the default constructor makes (its borders, font and user attributes
    // go with their owners).
    void Init();
    virtual CGXStyle& SetDefault();
    virtual bool IsSubSet(const CGXStyle& other) const;
    void Serialize(platform::Archive& ar) override { Serialize(ar, nullptr); }
    virtual void Serialize(platform::Archive& ar, const CGXStylesMap* stylesMap);
    // The style's profile section, through the installed profile feature (nothing, false without
    // it); reading answers whether the section was there.
    virtual void WriteProfile(const std::string& section, const CGXStylesMap* stylesMap) const;
    virtual bool ReadProfile(const std::string& section, const CGXStylesMap* stylesMap);
    // Applies the chain of base styles (apply new); stops at an id it has met before.
    virtual void LoadBaseStyle(const CGXStylesMap& stylesMap);
    virtual CGXStyle& ChangeStyle(const CGXStyle& other, int modifyType);
    virtual void Free();

    std::uint32_t GetIncludeFlags() const { return m_mask; }
    // Asks the processor to fetch what GetIncludeFlags and GetValue read of this style, ahead of
    // reading it (a hint: nothing is read or changed).
    void PrefetchFlagsAndValue() const
    {
        __builtin_prefetch(&m_mask);
        __builtin_prefetch(&m_value);
        __builtin_prefetch(reinterpret_cast<const char*>(&m_value + 1) - 1);
    }
    CGXStyle& SetIncludeFlags(std::uint32_t mask)
    {
        m_mask = mask & 0x03FFFFFFu;
        return *this;
    }
    bool Includes(GXStyleBit bit) const { return (m_mask >> bit) & 1u; }
    CGXStyle& SetIncludeBit(GXStyleBit bit, bool on);

    // Attributes.
    CGXStyle& SetHorizontalAlignment(unsigned align);
    unsigned GetHorizontalAlignment() const { return m_hAlign; }
    CGXStyle& SetVerticalAlignment(unsigned align);
    unsigned GetVerticalAlignment() const { return m_vAlign == 1 ? 4u : m_vAlign == 2 ? 8u : 0u; }
    CGXStyle& SetReadOnly(bool f) { return SetFlag(m_readOnly, GX_READONLY, f); }
    bool GetReadOnly() const { return m_readOnly; }
    CGXStyle& SetWrapText(bool f) { return SetFlag(m_wrapText, GX_WRAPTEXT, f); }
    bool GetWrapText() const { return m_wrapText; }
    CGXStyle& SetAllowEnter(bool f) { return SetFlag(m_allowEnter, GX_ALLOWENTER, f); }
    bool GetAllowEnter() const { return m_allowEnter; }
    CGXStyle& SetVerticalScrollbar(bool f) { return SetFlag(m_vScroll, GX_VSCROLL, f); }
    bool GetVerticalScrollbar() const { return m_vScroll; }
    CGXStyle& SetEnabled(bool f) { return SetFlag(m_enabled, GX_ENABLED, f); }
    bool GetEnabled() const { return m_enabled; }
    CGXStyle& SetTriState(bool f) { return SetFlag(m_triState, GX_TRISTATE, f); }
    bool GetTriState() const { return m_triState; }
    CGXStyle& SetAutoSize(bool f) { return SetFlag(m_autoSize, GX_AUTOSIZE, f); }
    bool GetAutoSize() const { return m_autoSize; }
    CGXStyle& SetFloatCell(bool f) { return SetFlag(m_floatCell, GX_FLOATCELL, f); }
    bool GetFloatCell() const { return m_floatCell; }
    CGXStyle& SetFloodCell(bool f) { return SetFlag(m_floodCell, GX_FLOODCELL, f); }
    bool GetFloodCell() const { return m_floodCell; }
    CGXStyle& SetMergeCell(unsigned v) { return SetField(m_mergeCell, GX_MERGECELL, v & 7); }
    unsigned GetMergeCell() const { return m_mergeCell; }
    CGXStyle& SetDraw3dFrame(unsigned v) { return SetField(m_draw3d, GX_DRAW3DFRAME, v & 3); }
    unsigned GetDraw3dFrame() const { return m_draw3d; }
    CGXStyle& SetFormat(unsigned v) { return SetField(m_format, GX_FORMAT, v & 31); }
    unsigned GetFormat() const { return m_format; }
    CGXStyle& SetPlaces(unsigned v) { return SetField(m_places, GX_PLACES, v & 15); }
    unsigned GetPlaces() const { return m_places; }
    CGXStyle& SetMaxLength(unsigned v);
    unsigned GetMaxLength() const { return m_maxLength; }
    CGXStyle& SetControl(unsigned id);
    unsigned GetControl() const { return m_control; }
    CGXStyle& SetItemDataPtr(std::uint32_t v);
    CGXStyle& SetCellData(std::uint32_t v) { return SetItemDataPtr(v); }
    std::uint32_t GetCellData() const { return m_cellData; }
    CGXStyle& SetBaseStyle(unsigned id);
    unsigned GetBaseStyle() const { return m_baseStyle; }

    virtual CGXStyle& SetValue(const std::string& text);
    // The number as its decimal text, value type number.
    CGXStyle& SetValueNumber(unsigned long number);
    const std::string& GetValue() const { return m_value; }
    // 0 text, 1 number.
    unsigned GetValueType() const { return m_valueType; }
    CGXStyle& SetValueType(unsigned type)
    {
        m_valueType = type & 7;
        return *this;
    }
    // Whether this is a plain style that holds a value and nothing else, every other field as a new
    // style has it: a new style given the same value and value type equals it.
    bool HoldsOnlyValue() const;
    CGXStyle& SetChoiceList(const std::string& text);
    const std::string& GetChoiceList() const { return m_choices ? *m_choices : EmptyText(); }
    // The choice list's text as copies of the style share it (lists are long and styles are
    // copied for every cell drawn); null when empty.
    const std::shared_ptr<const std::string>& GetChoiceListText() const { return m_choices; }

    CGXStyle& SetTextColor(std::uint32_t color);
    std::uint32_t GetTextColor() const;
    CGXStyle& SetInterior(const CGXBrush& brush);
    const CGXBrush& GetInterior() const { return m_interior; }

    // edge: 0 left, 1 right, 2 top, 3 bottom, -1 all.
    CGXStyle& SetBorders(int edge, const CGXPen& pen);
    CGXStyle& SetBorders(const std::array<CGXPen, 4>* pens);
    CGXStyle& SetIncludeBorders(int edge, bool flag);
    bool GetIncludeBorder(int edge) const;
    CGXPen GetBorders(int edge) const;
    const std::array<CGXPen, 4>* GetBorderArray() const { return m_borders.get(); }

    CGXStyle& SetFont(const CGXFont& font, int modifyType = gxOverride);
    const CGXFont* GetFontPtr() const { return Includes(GX_FONT) ? m_font.get() : nullptr; }
    CGXFont GetFont() const { return Includes(GX_FONT) && m_font ? *m_font : CGXFont(); }

    bool GetIncludeUserAttribute(unsigned id) const;
    const CGXAbstractUserAttribute& GetUserAttribute(unsigned id) const;
    CGXStyle& SetUserAttribute(unsigned id, const CGXAbstractUserAttribute& attribute);
    CGXStyle& SetUserAttribute(unsigned id, const std::string& text);
    CGXStyle& SetUserAttributePtr(unsigned id, CGXAbstractUserAttribute* attribute);
    CGXStyle& SetUserAttributes(const CGXUserAttributeMap* map);
    CGXStyle& SetIncludeUserAttribute(unsigned id, bool flag);
    const CGXUserAttributeMap* GetUserAttributeMap() const { return m_userAttrs.get(); }
    // The map the archive reader installs (it adopts map).
    void AdoptUserAttributeMap(std::unique_ptr<CGXUserAttributeMap> map);

private:
    CGXStyle& SetFlag(bool& field, GXStyleBit bit, bool value);
    CGXStyle& SetField(std::uint8_t& field, GXStyleBit bit, unsigned value);
    void CopyFrom(const CGXStyle& other);
    void StoreFont(const CGXFont& font);
    std::array<CGXPen, 4>& Borders();
    void RecomputeBordersBit();

    std::uint32_t m_mask = 0;
    std::uint16_t m_maxLength = 0;
    CGXBrush m_interior;
    std::uint16_t m_control = 0;
    std::uint8_t m_draw3d = 0, m_mergeCell = 0, m_hAlign = 0, m_vAlign = 0, m_textColorKind = 0,
                 m_valueType = 0;
    bool m_readOnly = false, m_vScroll = false, m_wrapText = false, m_allowEnter = false, m_enabled = false,
         m_triState = false, m_autoSize = false, m_floodCell = false, m_floatCell = false;
    std::uint32_t m_textColor = 0;
    std::uint8_t m_baseStyle = 0;
    std::uint8_t m_format = 0, m_places = 0;
    std::unique_ptr<std::array<CGXPen, 4>> m_borders;
    std::unique_ptr<CGXFont> m_font;
    std::string m_value;
    std::shared_ptr<const std::string> m_choices;
    std::unique_ptr<CGXUserAttributeMap> m_userAttrs;
    static const std::string& EmptyText();
    std::uint32_t m_cellData = 0;
};

// The styles map that grid archives resolve base styles through while it is set for an archive.
const CGXStylesMap* GXGetArchiveStylesMap(const platform::Archive& ar);
class GXArchiveStylesMapScope {
public:
    GXArchiveStylesMapScope(const platform::Archive& ar, const CGXStylesMap* map);
    ~GXArchiveStylesMapScope();
    GXArchiveStylesMapScope(const GXArchiveStylesMapScope&) = delete;
    GXArchiveStylesMapScope& operator=(const GXArchiveStylesMapScope&) = delete;

private:
    const platform::Archive& m_ar;
    const CGXStylesMap* m_previous;
};
