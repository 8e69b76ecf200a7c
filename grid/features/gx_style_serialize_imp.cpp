/*
 * Stores cell styles and their fonts, brushes and pens in an archive and reads them back. Each
 * Serialize method has a storing half and a reading half that must agree field by field, because
 * the data carries no names or lengths: a field skipped or read in the wrong width shifts
 * everything after it. Fonts and styles begin with a version and carry a mask telling which
 * optional fields follow, while brushes and pens have a fixed layout. Styles up to version 4 need
 * the object that GXInstallSerializeNW5Compatible installs, which turns their old user attributes
 * into the present map.
 */
#include "grid/features/gx_style_serialize_imp.h"

#include "grid/engine/gx_font_height.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_platform_hooks.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/archive.h"
#include "platform/muldiv.h"

namespace {

using platform::Archive;
using platform::ArchiveException;

// Never returns, so callers go on without a branch of their own after a bad version.
[[noreturn]] void BadSchema()
{
    throw ArchiveException(ArchiveException::badSchema);
}

// The reading helpers fix the width of each field by the type of the local variable, which selects
// the archive's operator.
std::uint8_t ReadByte(Archive& ar)
{
    std::uint8_t b = 0;
    ar >> b;
    return b;
}

std::uint16_t ReadWord(Archive& ar)
{
    std::uint16_t w = 0;
    ar >> w;
    return w;
}

std::uint32_t ReadDWord(Archive& ar)
{
    std::uint32_t d = 0;
    ar >> d;
    return d;
}

// The cast decides how many bytes are written and keeps only the low bits: 300 would be stored as
// 44.
void WriteByte(Archive& ar, unsigned v)
{
    ar << static_cast<std::uint8_t>(v);
}

void WriteWord(Archive& ar, unsigned v)
{
    ar << static_cast<std::uint16_t>(v);
}

void WriteDWord(Archive& ar, std::uint32_t v)
{
    ar << v;
}

} // namespace

void CGXStyleSerializeImp::SerializeFont(CGXFont& font, Archive& ar)
{
    if (ar.IsStoring()) {
        WriteWord(ar, 2);
        // Bits 0 to 2 tell that italic, underline and strikeout are set, bits 3 to 5 hold their
        // values, and bits 6 to 9 announce the fields that follow. Italic switched on plus a
        // weight gives 1 + 8 + 64 = 73, followed by one word.
        std::uint32_t mask = 0;
        if (font.GetIncludeItalic())
            mask |= 1u | (font.GetItalic() ? 8u : 0u);
        if (font.GetIncludeUnderline())
            mask |= 2u | (font.GetUnderline() ? 16u : 0u);
        if (font.GetIncludeStrikeOut())
            mask |= 4u | (font.GetStrikeOut() ? 32u : 0u);
        if (font.GetIncludeWeight())
            mask |= 1u << 6;
        if (font.GetIncludeSize())
            mask |= 1u << 7;
        if (font.GetIncludeOrientation())
            mask |= 1u << 8;
        if (font.GetIncludeFaceName())
            mask |= 1u << 9;
        WriteDWord(ar, mask);
        if (mask & (1u << 6))
            WriteWord(ar, static_cast<unsigned>(font.GetWeight()));
        // The size code is in quarter points and the archive holds tenths: code 40, which is 10
        // points, is written as 100.
        if (mask & (1u << 7))
            WriteWord(ar, font.SizeCode() * 10 / 4);
        if (mask & (1u << 8))
            WriteWord(ar, static_cast<unsigned>(font.GetOrientation()));
        // The face index is not stored; the name, pitch and character set are, and reading finds
        // the index again from them.
        if (mask & (1u << 9)) {
            ar << font.GetFaceName();
            WriteByte(ar, GXGetFontPitchAndFamily(font.FaceIndex()));
            WriteByte(ar, GXGetFontCharSet(font.FaceIndex()));
        }
        return;
    }
    // Version 0 records have the version-1 layout; only versions above 2 are unknown.
    const std::uint16_t version = ReadWord(ar);
    if (version > 2)
        BadSchema();
    // Reading fills a fresh font and assigns it only at the end. An exception on the way leaves
    // the caller's font as it was, and no attribute of the old font survives a complete read.
    CGXFont result;
    if (version == 2) {
        const std::uint32_t mask = ReadDWord(ar);
        if (mask & 1)
            result.SetItalic(mask & 8);
        if (mask & 2)
            result.SetUnderline(mask & 16);
        if (mask & 4)
            result.SetStrikeOut(mask & 32);
        if (mask & (1u << 6))
            result.SetWeight(ReadWord(ar));
        if (mask & (1u << 7)) {
            // Turns tenths back into quarters, 100 into 40. A word can yield up to 26214, so the
            // code is capped at 1023.
            const unsigned code = ReadWord(ar) * 4u / 10u;
            result.SetSizeCode(code > 1023 ? 1023 : code);
        }
        if (mask & (1u << 8))
            result.SetOrientation(ReadWord(ar));
        if (mask & (1u << 9)) {
            std::string name;
            ar >> name;
            const std::uint8_t pitch = ReadByte(ar);
            const std::uint8_t charSet = ReadByte(ar);
            result.SetFaceIndex(GXGetFontFaceIndex(name, charSet, pitch));
        }
    } else {
        // In the older layout these fields are present whatever the flags say, and the flags come
        // after them, so everything has to be read before it is known what applies.
        const auto height = static_cast<std::int32_t>(ReadDWord(ar));
        const auto weight = static_cast<std::int32_t>(ReadDWord(ar));
        const std::uint8_t italic = ReadByte(ar);
        const std::uint8_t underline = ReadByte(ar);
        const std::uint8_t pitch = ReadByte(ar);
        std::string name;
        ar >> name;
        if (name.size() > 32)
            name.resize(32);
        const std::uint32_t flags = ReadDWord(ar);
        if (flags & 1)
            result.SetWeight(weight);
        if (flags & 2)
            result.SetItalic(italic != 0);
        if (flags & 4)
            result.SetUnderline(underline != 0);
        // This layout has no strikeout value, so its flag can only set strikeout to off.
        if (flags & 8)
            result.SetStrikeOut(false);
        // A height of 0 leaves the size unset.
        if ((flags & 16) && height != 0) {
            const std::int32_t magnitude = GXFontHeightMagnitude(height);
            // Pixels become quarter points, 288 being 4 times 72: a magnitude of 16 at 96 dots per
            // inch gives 48, or 12 points. A negative or too large result ends up as 1023.
            const std::int32_t code = platform::MulDiv(magnitude, 288, GXGetScreenDpi().y);
            result.SetSizeCode(code < 0 || code > 1023 ? 1023 : static_cast<unsigned>(code));
        }
        // The record has no character set, so 0 is passed.
        if (flags & 32)
            result.SetFaceIndex(GXGetFontFaceIndex(name, 0, pitch));
        // The orientation is in the archive only if its flag is set; reading it without the flag
        // would swallow the start of the next field.
        result.SetOrientation((flags & 64) ? static_cast<std::int32_t>(ReadDWord(ar)) : 0);
    }
    font = result;
}

void CGXStyleSerializeImp::SerializeBrush(CGXBrush& brush, Archive& ar)
{
    // All five fields are written whatever the brush style is, so a brush takes 20 bytes.
    if (ar.IsStoring()) {
        WriteDWord(ar, brush.GetStyle());
        WriteDWord(ar, brush.GetColorTagged());
        WriteDWord(ar, brush.GetHatch());
        WriteDWord(ar, brush.GetPattern());
        WriteDWord(ar, brush.GetBkColorTagged());
        return;
    }
    const std::uint32_t style = ReadDWord(ar);
    const std::uint32_t color = ReadDWord(ar);
    const std::uint32_t hatch = ReadDWord(ar);
    const std::uint32_t pattern = ReadDWord(ar);
    const std::uint32_t bk = ReadDWord(ar);
    CGXBrush b;
    b.SetStyle(style).SetColor(color).SetHatch(hatch).SetBkColor(bk);
    // Puts the pattern number into bits 24 to 29 directly, so it is kept even for a brush style
    // that does not use it. Only six bits fit: 70 would become 6.
    b.m_w1 = (b.m_w1 & ~(63u << 24)) | ((pattern & 63) << 24);
    // Style 3 is the one that needs a pattern. A number outside the pattern table turns the brush
    // into style 1, so no later lookup meets an unknown pattern.
    if (b.GetStyle() == 3) {
        if ((pattern & 63) < kGXPatternCount)
            b.SetPattern(pattern & 63);
        else
            b.SetStyle(1);
    }
    brush = b;
}

void CGXStyleSerializeImp::SerializePen(CGXPen& pen, Archive& ar)
{
    // SerializeStyle does not use this layout; it writes border pens as description texts.
    if (ar.IsStoring()) {
        WriteDWord(ar, pen.GetStyle());
        WriteWord(ar, pen.GetWidth());
        WriteWord(ar, pen.GetInclude() ? 1 : 0);
        WriteDWord(ar, pen.GetColorTagged());
        return;
    }
    const std::uint32_t style = ReadDWord(ar);
    const std::uint16_t width = ReadWord(ar);
    const std::uint16_t set = ReadWord(ar);
    const std::uint32_t color = ReadDWord(ar);
    CGXPen p;
    p.SetStyle(style).SetWidth(width).SetColor(color);
    // Done after the setters, so the pen ends up unset whatever they do to its include state.
    if (!set)
        p.SetInclude(false);
    pen = p;
}

void CGXStyleSerializeImp::SerializeStyle(CGXStyle& style, Archive& ar, const CGXStylesMap* stylesMap)
{
    if (ar.IsStoring()) {
        WriteWord(ar, kGXStyleVersion);
        // The include flags go first because they tell the reader which of the following fields
        // exist. The order below is the format itself and must match the reading half.
        WriteDWord(ar, style.GetIncludeFlags());
        auto has = [&](GXStyleBit b) { return style.Includes(b); };
        if (has(GX_HORZALIGN))
            WriteDWord(ar, style.GetHorizontalAlignment());
        if (has(GX_VERTALIGN))
            WriteDWord(ar, style.GetVerticalAlignment());
        if (has(GX_READONLY))
            WriteByte(ar, style.GetReadOnly());
        if (has(GX_CONTROL))
            WriteDWord(ar, style.GetControl());
        if (has(GX_INTERIOR)) {
            CGXBrush interior = style.GetInterior();
            SerializeBrush(interior, ar);
        }
        // Only the 24 colour bits are stored; the tag of a system colour is dropped, so it comes
        // back as a plain colour.
        if (has(GX_TEXTCOLOR))
            WriteDWord(ar, style.GetTextColor() & 0xFFFFFF);
        if (has(GX_WRAPTEXT))
            WriteByte(ar, style.GetWrapText());
        if (has(GX_ALLOWENTER))
            WriteByte(ar, style.GetAllowEnter());
        if (has(GX_FONT))
            ar.WriteObject(style.GetFontPtr());
        if (has(GX_VALUE))
            ar << style.GetValue();
        if (has(GX_CHOICELIST))
            ar << style.GetChoiceList();
        if (has(GX_VSCROLL))
            WriteByte(ar, style.GetVerticalScrollbar());
        if (has(GX_MAXLENGTH))
            WriteWord(ar, style.GetMaxLength());
        if (has(GX_ENABLED))
            WriteByte(ar, style.GetEnabled());
        if (has(GX_TRISTATE))
            WriteByte(ar, style.GetTriState());
        if (has(GX_DRAW3DFRAME))
            WriteByte(ar, style.GetDraw3dFrame());
        if (has(GX_AUTOSIZE))
            WriteByte(ar, style.GetAutoSize());
        // The word 1 or 0 is written in either case. After a 1 come four entries, each a word and,
        // for a set pen, its description.
        if (has(GX_BORDERS)) {
            // Without a border array the four pens are written as unset.
            WriteWord(ar, 1);
            for (int e = 0; e < 4; ++e) {
                const CGXPen pen = style.GetBorderArray() ? style.GetBorders(e) : CGXPen();
                if (pen.GetInclude()) {
                    WriteWord(ar, 1);
                    ar << pen.GetDescription();
                } else {
                    WriteWord(ar, 0);
                }
            }
        } else {
            WriteWord(ar, 0);
        }
        // The id of the base style is not written. A nonzero resource id stands alone; otherwise
        // the name follows, empty if there is no map or the lookup finds none.
        if (has(GX_BASESTYLE)) {
            unsigned resourceId = 0;
            const std::string* name =
                stylesMap ? stylesMap->LookupStyleName(style.GetBaseStyle(), resourceId) : nullptr;
            WriteDWord(ar, resourceId);
            if (resourceId == 0)
                ar << (name ? *name : std::string());
        }
        // Written without asking for an include bit, and the reader expects it in every record
        // from version 5 on.
        ar.WriteObject(style.GetUserAttributeMap());
        if (has(GX_FLOATCELL))
            WriteByte(ar, style.GetFloatCell());
        if (has(GX_FLOODCELL))
            WriteByte(ar, style.GetFloodCell());
        if (has(GX_MERGECELL))
            WriteByte(ar, style.GetMergeCell());
        if (has(GX_ITEMDATA))
            WriteDWord(ar, style.GetCellData());
        if (has(GX_FORMAT))
            WriteByte(ar, style.GetFormat());
        if (has(GX_PLACES))
            WriteByte(ar, style.GetPlaces());
        // The value's type stands at the very end, far from the value itself, because only records
        // from version 4 on have it.
        if (has(GX_VALUE))
            WriteByte(ar, style.GetValueType());
        return;
    }

    const std::uint16_t version = ReadWord(ar);
    if (version > kGXStyleVersion)
        BadSchema();
    CGXLibraryState* state = GXGetLibraryState();
    // Checked before anything else is read: the user attributes of these versions are read through
    // this pointer further down, where it is no longer tested.
    if (version <= 4 && !state->m_pNW5CompatibleImp)
        BadSchema();
    // Keeps the low 26 bits, 0 to 25; has below tests this mask and not the style, whose bits the
    // setters may change.
    const std::uint32_t mask = ReadDWord(ar) & 0x03FFFFFFu;
    style.SetIncludeFlags(mask);
    auto has = [&](GXStyleBit b) { return (mask >> b) & 1u; };
    auto keep = [&](GXStyleBit b) { style.SetIncludeBit(b, true); };
    if (has(GX_HORZALIGN))
        style.SetHorizontalAlignment(ReadDWord(ar));
    if (has(GX_VERTALIGN))
        style.SetVerticalAlignment(ReadDWord(ar));
    if (has(GX_READONLY))
        style.SetReadOnly(ReadByte(ar) != 0);
    if (has(GX_CONTROL))
        style.SetControl(ReadDWord(ar));
    if (has(GX_INTERIOR)) {
        CGXBrush interior;
        SerializeBrush(interior, ar);
        style.SetInterior(interior);
    }
    if (has(GX_TEXTCOLOR))
        style.SetTextColor(ReadDWord(ar) & 0xFFFFFF);
    if (has(GX_WRAPTEXT))
        style.SetWrapText(ReadByte(ar) != 0);
    if (has(GX_ALLOWENTER))
        style.SetAllowEnter(ReadByte(ar) != 0);
    // The bit promises an object, but the object may be null; the font then counts as not set.
    if (has(GX_FONT)) {
        std::unique_ptr<CGXFont> font = ar.ReadOwnedObject<CGXFont>();
        if (font)
            style.SetFont(*font, gxCopy);
        style.SetIncludeBit(GX_FONT, font != nullptr);
    }
    if (has(GX_VALUE)) {
        std::string value;
        ar >> value;
        style.SetValue(value);
    }
    if (has(GX_CHOICELIST)) {
        std::string choices;
        ar >> choices;
        style.SetChoiceList(choices);
    }
    if (has(GX_VSCROLL))
        style.SetVerticalScrollbar(ReadByte(ar) != 0);
    if (has(GX_MAXLENGTH))
        style.SetMaxLength(ReadWord(ar));
    if (has(GX_ENABLED))
        style.SetEnabled(ReadByte(ar) != 0);
    if (has(GX_TRISTATE))
        style.SetTriState(ReadByte(ar) != 0);
    if (has(GX_DRAW3DFRAME))
        style.SetDraw3dFrame(ReadByte(ar));
    if (has(GX_AUTOSIZE))
        style.SetAutoSize(ReadByte(ar) != 0);
    // Read whatever the border bit says, since the writer always puts this word here.
    if (ReadWord(ar) != 0) {
        std::array<CGXPen, 4> pens;
        for (CGXPen& pen : pens) {
            // A 0 means that no text follows, and the pen stays as constructed.
            if (ReadWord(ar) != 0) {
                std::string text;
                ar >> text;
                pen.SetDescription(text);
            }
        }
        style.SetBorders(&pens);
        // The border bit survives only if the mask had it and at least one pen is set; four unset
        // pens clear it.
        bool any = false;
        for (const CGXPen& pen : pens)
            any = any || pen.GetInclude();
        style.SetIncludeBit(GX_BORDERS, any && has(GX_BORDERS));
    } else {
        style.SetBorders(nullptr);
    }
    if (has(GX_BASESTYLE)) {
        // A nonzero id is not followed by a name, so the name may be read only after 0.
        const std::uint32_t resourceId = ReadDWord(ar);
        std::string name;
        if (resourceId == 0)
            ar >> name;
        // Without a map the fields are still consumed to keep the position, but no base style is
        // assigned. An empty name gives id 0.
        if (stylesMap) {
            unsigned id = 0;
            if (resourceId != 0)
                id = stylesMap->GetBaseStyleIdFromResource(resourceId);
            else if (!name.empty())
                id = stylesMap->GetBaseStyleId(name);
            style.SetBaseStyle(id);
        }
        // Sets the bit in every case, also when no map was given.
        keep(GX_BASESTYLE);
    }
    if (version >= 5) {
        std::unique_ptr<CGXUserAttributeMap> map = ar.ReadOwnedObject<CGXUserAttributeMap>();
        // Worked out before the map is moved away in the next statement. The bit follows the map
        // found, not the mask: an empty or null map clears it.
        const bool any = map && !map->IsEmpty();
        style.AdoptUserAttributeMap(any ? std::move(map) : nullptr);
        style.SetIncludeBit(GX_USERATTRIBUTES, any);
    } else {
        state->m_pNW5CompatibleImp->ReadOldUserAttributes(style, ar);
    }
    // From here on each field depends on the version as well as its bit. In an older record the
    // bit may be set, but the bytes are not there.
    if (version >= 2) {
        if (has(GX_FLOATCELL))
            style.SetFloatCell(ReadByte(ar) != 0);
        if (has(GX_FLOODCELL))
            style.SetFloodCell(ReadByte(ar) != 0);
        if (has(GX_MERGECELL))
            style.SetMergeCell(ReadByte(ar));
    }
    if (version >= 3 && has(GX_ITEMDATA))
        style.SetItemDataPtr(ReadDWord(ar));
    // Version 6 has a bit each for format and places. In versions 4 and 5 the format bit alone
    // announces both bytes.
    if (version == 6) {
        if (has(GX_FORMAT))
            style.SetFormat(ReadByte(ar));
        if (has(GX_PLACES))
            style.SetPlaces(ReadByte(ar));
    } else if (version >= 4 && has(GX_FORMAT)) {
        style.SetFormat(ReadByte(ar));
        style.SetPlaces(ReadByte(ar));
    }
    if (version >= 4 && has(GX_VALUE))
        style.SetValueType(ReadByte(ar));
}

// Converts the old map from ids to texts into a map of attribute objects. A null object leaves the
// style without user attributes and with the bit cleared.
void CGXSerializeNW5CompatibleImp::ReadOldUserAttributes(CGXStyle& style, platform::Archive& ar)
{
    std::unique_ptr<CGXCollMapDWordToString> old = ar.ReadOwnedObject<CGXCollMapDWordToString>();
    if (!old) {
        style.AdoptUserAttributeMap(nullptr);
        style.SetIncludeBit(GX_USERATTRIBUTES, false);
        return;
    }
    auto map = std::make_unique<CGXUserAttributeMap>();
    old->ForEach([&](std::uint32_t id, const std::string& text) { map->SetAttribute(id, new CGXUserAttribute(text)); });
    // Sorted once after filling, because the style comparison matches user attributes by position
    // and needs both maps in id order.
    map->Sort();
    const bool any = !map->IsEmpty();
    style.AdoptUserAttributeMap(any ? std::move(map) : nullptr);
    style.SetIncludeBit(GX_USERATTRIBUTES, any);
}

// Must have run before a style of version 4 or lower is read; without it SerializeStyle rejects
// such a record as a bad schema.
void GXInstallSerializeNW5Compatible()
{
    CGXLibraryState* state = GXGetLibraryState();
    state->InstallFeature(state->m_pNW5CompatibleImp, [] { return new CGXSerializeNW5CompatibleImp; });
}
