/*
 * Saves grid properties, styles, fonts and maps of base styles as text entries in sections of a
 * store, and reads them back. The class methods fetch the one shared store anew on each call, so
 * replacing it redirects the next read or write. Saving a styles map clears its old subsections
 * and hands the styles it can name to the single-style writer; loading runs the single-style
 * reader on each subsection and registers the results. Entry names, the order of numbers and the
 * border table appear on both the writing and the reading side and must agree.
 */
#include "grid/features/gx_grid_profile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "grid/engine/gx_font.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/settings_store.h"

namespace {

// The parent of every section in the user's settings. Settings stored under one key are not found
// under another.
constexpr const char* kProgramKey = "software\\Zerant\\Phonara";

// The default store: a section becomes a key below kProgramKey and an entry a value in it. It
// keeps no copy of anything, so each call goes straight to the platform's user-scope settings.
class UserProfileStore : public CGXProfileStore {
public:
    std::optional<std::string> Read(const std::string& section, const std::string& entry) override
    {
        auto value = Store().Read(Key(section), entry);
        // A value of another type counts as missing, so callers only ever see text.
        if (!value || value->type != platform::kSettingsString)
            return std::nullopt;
        std::string text(value->data.begin(), value->data.end());
        // Stored strings can carry a terminating zero or bytes after it. The text ends at the
        // first zero: the four bytes "abc" and zero give the three characters "abc".
        if (const auto zero = text.find('\0'); zero != std::string::npos)
            text.resize(zero);
        return text;
    }
    void Write(const std::string& section, const std::string& entry, const std::string& text) override
    {
        Store().Write(Key(section), entry, platform::SettingsValue::String(text));
    }
    void Delete(const std::string& section, const std::string& entry) override
    {
        Store().DeleteValue(Key(section), entry);
    }
    void DeleteSection(const std::string& section) override { Store().DeleteKey(Key(section)); }
    bool SectionExists(const std::string& section) override { return Store().KeyExists(Key(section)); }
    std::vector<std::string> Subsections(const std::string& section) override
    {
        return Store().SubkeyNames(Key(section));
    }

private:
    static platform::SettingsStore& Store() { return platform::SettingsStore::ForScope(platform::SettingsScope::User); }
    // Sections are joined with a backslash, so a section "A\B" lies two levels below the program's
    // key.
    static std::string Key(const std::string& section) { return std::string(kProgramKey) + "\\" + section; }
};

// Holds the store in use, or null until one is needed. Being a static inside a function, it exists
// by the first call, even when that call comes from the set-up of another static object.
std::unique_ptr<CGXProfileStore>& StoreSlot()
{
    static std::unique_ptr<CGXProfileStore> store;
    return store;
}

// The number an entry's text starts with, read as C's atol reads: blanks skipped, a sign, then the
// digits up to the first other character (0 when there are none). None for an empty or missing entry,
// and for a number outside [low, high] (by default the range of an int, which every field holds).
std::optional<long long> Number(const std::optional<std::string>& text, long long low = INT_MIN,
                                long long high = INT_MAX)
{
    // An empty text is told apart from one without digits: "" gives none and the caller keeps its
    // value, while "abc" gives 0.
    if (!text || text->empty())
        return std::nullopt;
    std::size_t i = 0;
    const std::string& t = *text;
    // The cast to unsigned char is needed because isspace is undefined for negative values, which
    // a plain char above 127 can have.
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i])))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    long long value = 0;
    // The cap stops the growth before it can overflow: at most 1LL << 40 is multiplied by ten in a
    // step, which fits a long long easily. A text of fifty digits thus ends at the cap and fails
    // the range test below instead of wrapping into a plausible number.
    constexpr long long kBeyond = 1LL << 40; // past every range asked for
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        value = std::min(value * 10 + (t[i] - '0'), kBeyond);
    if (negative)
        value = -value;
    // The test comes after the sign is applied, so "-2147483648" passes the default range and
    // "2147483648" does not.
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// Up to count comma-separated numbers, each read as atol reads; a part outside the range of an int
// leaves its value, and so do the numbers missing at the end.
void Numbers(const std::optional<std::string>& text, std::int32_t* const* out, int count)
{
    if (!text || text->empty())
        return;
    std::size_t start = 0;
    // The test start <= size lets a trailing comma count as one more, empty part. With four
    // targets, "10,20," sets the first three to 10, 20 and 0 and leaves the fourth.
    for (int i = 0; i < count && start <= text->size(); ++i) {
        const std::size_t comma = text->find(',', start);
        const std::string part =
            text->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An empty part has to read as 0, as atol would have it, but Number gives none for an
        // empty text, so "0" stands in for it. "10,,30" sets 10, 0 and 30.
        if (auto v = Number(part.empty() ? std::string("0") : part))
            *out[i] = static_cast<std::int32_t>(*v);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

std::string Decimal(long value)
{
    return std::to_string(value);
}

std::string Unsigned(unsigned long value)
{
    return std::to_string(value);
}

// The key a base style is stored under: "#" and the id of its name's string, else its name.
std::string StyleKey(const CGXStylesMap& map, unsigned id)
{
    unsigned resource = 0;
    const std::string* name = map.LookupStyleName(id, resource);
    if (resource)
        return "#" + std::to_string(resource);
    return name ? *name : std::string();
}

} // namespace

std::unique_ptr<CGXProfileStore> GXCreateUserProfileStore()
{
    return std::make_unique<UserProfileStore>();
}

// Creates the user's store on the first call, or on the first one after null was set. The
// reference is good only until the next GXSetProfileStore, so take it for the length of one
// operation and do not keep it.
CGXProfileStore& GXGetProfileStore()
{
    if (!StoreSlot())
        StoreSlot() = GXCreateUserProfileStore();
    return *StoreSlot();
}

// The former store is destroyed here, along with any reference handed out for it. Null empties the
// slot, and the next GXGetProfileStore fills it with the user's store.
void GXSetProfileStore(std::unique_ptr<CGXProfileStore> store)
{
    StoreSlot() = std::move(store);
}

// Puts a list on a single line. Backslashes are doubled so that a backslash followed by "n" in the
// list itself can be told from an encoded line feed.
std::string GXEncodeChoiceList(const std::string& list)
{
    std::string out;
    for (char c : list) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// Undoes the encoding from left to right, taking each pair as a unit. Two backslashes and an "n"
// therefore give a backslash and an "n", not a line break. A backslash before any other character,
// or at the end, stands for itself. A list with bare line feeds comes back with carriage return
// and line feed.
std::string GXDecodeChoiceList(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test comes before the look at the next character, so a backslash at the very
        // end is copied as it is.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == 'n')) {
            out += text[i + 1] == 'n' ? "\r\n" : "\\";
            ++i;
        } else
            out += text[i];
    }
    return out;
}

// ---- properties -------------------------------------------------------------------------------

void CGXGridProfileImp::WriteProperties(const CGXProperties& p)
{
    CGXProfileStore& store = GXGetProfileStore();
    const std::string& section = p.m_sSection;
    // Names and values are two parallel arrays; stopping at the shorter one keeps the index inside
    // both.
    for (std::size_t i = 0; i < p.m_colorNames.size() && i < p.m_colorValues.size(); ++i)
        store.Write(section, p.m_colorNames[i], Unsigned(p.m_colorValues[i]));
    store.Write(section, "MarkColumnHeader", Decimal(p.m_bMarkColHeader));
    store.Write(section, "MarkRowHeader", Decimal(p.m_bMarkRowHeader));
    store.Write(section, "3dHeader", Decimal(p.m_b3dButtons));
    store.Write(section, "HorizontalLines", Decimal(p.m_bDisplayHorzLines));
    store.Write(section, "VerticalLines", Decimal(p.m_bDisplayVertLines));
    // Only properties whose style holds a value are written, each under "UP" and its id, so id 7
    // goes to "UP7".
    for (const auto& [id, property] : p.m_userProperties)
        if (property.style && property.style->Includes(GX_VALUE))
            store.Write(section, "UP" + std::to_string(id), property.style->GetValue());
    store.Write(section, "Page Order", Decimal(p.m_nPageOrder));
    store.Write(section, "Print Vertical Lines", Decimal(p.m_bPrintVertLines));
    store.Write(section, "Print Horizontal Lines", Decimal(p.m_bPrintHorzLines));
    store.Write(section, "Print Only Black&White", Decimal(p.m_bBlackWhite));
    store.Write(section, "Print Row Headers", Decimal(p.m_bPrintRowHeaders));
    store.Write(section, "Print Column Headers", Decimal(p.m_bPrintColHeaders));
    store.Write(section, "Center Vertical", Decimal(p.m_bCenterVertical));
    store.Write(section, "Center Horizontal", Decimal(p.m_bCenterHorizontal));
    store.Write(section, "Print Frame", Decimal(p.m_bPrintFrame));
    char text[64];
    // The order top, left, bottom, right is the one ReadProperties expects. The buffer is large
    // enough: four numbers of up to 11 characters, three commas and the end take 48 of the 64
    // bytes.
    std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", static_cast<long>(p.m_nTopMargin),
                  static_cast<long>(p.m_nLeftMargin), static_cast<long>(p.m_nBottomMargin),
                  static_cast<long>(p.m_nRightMargin));
    store.Write(section, "Margins", text);
    store.Write(section, "Start Page Numbering", Decimal(p.m_nFirstPage));
    std::snprintf(text, sizeof text, "%ld,%ld", static_cast<long>(p.m_nDistTop), static_cast<long>(p.m_nDistBottom));
    store.Write(section, "Distances", text);
}

bool CGXGridProfileImp::ReadProperties(CGXProperties& p)
{
    CGXProfileStore& store = GXGetProfileStore();
    const std::string& section = p.m_sSection;
    // Must come before the reads. Without it, a section that does not exist would blank the user
    // properties below, whose missing entries are read as empty texts.
    if (!store.SectionExists(section))
        return false;
    auto read = [&](const std::string& entry) { return store.Read(section, entry); };
    // Any number except 0 turns a flag on, so "2" is true here. A missing or empty entry leaves
    // the field as it was.
    auto flag = [&](const char* entry, bool& field) {
        if (auto v = Number(read(entry)))
            field = *v != 0;
    };
    // A colour is written unsigned: a system colour's tag fills the top byte.
    for (std::size_t i = 0; i < p.m_colorNames.size() && i < p.m_colorValues.size(); ++i)
        if (auto v = Number(read(p.m_colorNames[i]), INT_MIN, 0xFFFFFFFFLL))
            p.m_colorValues[i] = static_cast<std::uint32_t>(*v);
    flag("MarkColumnHeader", p.m_bMarkColHeader);
    flag("MarkRowHeader", p.m_bMarkRowHeader);
    flag("3dHeader", p.m_b3dButtons);
    flag("HorizontalLines", p.m_bDisplayHorzLines);
    flag("VerticalLines", p.m_bDisplayVertLines);
    // Only properties already in the map are looked up; an "UP" entry for an unknown id is
    // ignored. Unlike the other fields, a missing entry sets an empty text here.
    for (auto& [id, property] : p.m_userProperties)
        if (property.style)
            property.style->SetValue(read("UP" + std::to_string(id)).value_or(std::string()));
    if (auto v = Number(read("Page Order")))
        p.m_nPageOrder = static_cast<std::int32_t>(*v);
    flag("Print Vertical Lines", p.m_bPrintVertLines);
    flag("Print Horizontal Lines", p.m_bPrintHorzLines);
    flag("Print Only Black&White", p.m_bBlackWhite);
    flag("Print Row Headers", p.m_bPrintRowHeaders);
    flag("Print Column Headers", p.m_bPrintColHeaders);
    flag("Center Vertical", p.m_bCenterVertical);
    flag("Center Horizontal", p.m_bCenterHorizontal);
    flag("Print Frame", p.m_bPrintFrame);
    // Pointers let Numbers fill the fields one by one, so "100,200" changes the top and left
    // margins and keeps the other two.
    std::int32_t* const margins[] = {&p.m_nTopMargin, &p.m_nLeftMargin, &p.m_nBottomMargin, &p.m_nRightMargin};
    Numbers(read("Margins"), margins, 4);
    if (auto v = Number(read("Start Page Numbering")))
        p.m_nFirstPage = static_cast<std::int32_t>(*v);
    std::int32_t* const distances[] = {&p.m_nDistTop, &p.m_nDistBottom};
    Numbers(read("Distances"), distances, 2);
    return true;
}

// ---- fonts and styles -------------------------------------------------------------------------

void CGXGridProfileImp::WriteFont(const CGXFont& font, const std::string& section, const std::string& entry)
{
    if (section.empty() || entry.empty())
        return;
    GXGetProfileStore().Write(section, entry, font.GetDescription());
}

// Leaves the font untouched when it returns false, so the caller can tell a stored font from none.
bool CGXGridProfileImp::ReadFont(CGXFont& font, const std::string& section, const std::string& entry)
{
    if (section.empty() || entry.empty())
        return false;
    const auto text = GXGetProfileStore().Read(section, entry);
    if (!text || text->empty())
        return false;
    font.SetDescription(*text);
    return true;
}

// Stores presence as well as value: an attribute the style includes is written, one it lacks has
// its entry deleted. Writing over an older style in the same section therefore leaves none of that
// style's attributes behind among the entries handled here.
void CGXGridProfileImp::WriteStyle(const CGXStyle& style, const std::string& section, const CGXStylesMap* map)
{
    CGXProfileStore& store = GXGetProfileStore();
    // The value is worked out before the call, so the getter runs even for an attribute the style
    // does not include; the bit alone decides whether it is stored.
    auto put = [&](const char* entry, GXStyleBit bit, unsigned long value) {
        if (style.Includes(bit))
            store.Write(section, entry, Unsigned(value));
        else
            store.Delete(section, entry);
    };
    auto text = [&](const char* entry, GXStyleBit bit, const std::string& value) {
        if (style.Includes(bit))
            store.Write(section, entry, value);
        else
            store.Delete(section, entry);
    };
    put("HorizontalAlignment", GX_HORZALIGN, style.GetHorizontalAlignment());
    put("VerticalAlignment", GX_VERTALIGN, style.GetVerticalAlignment());
    put("ReadOnly", GX_READONLY, style.GetReadOnly());
    put("FloatCell", GX_FLOATCELL, style.GetFloatCell());
    put("FloodCell", GX_FLOODCELL, style.GetFloodCell());
    put("MergeCell", GX_MERGECELL, style.GetMergeCell());
    put("Draw3dFrame", GX_DRAW3DFRAME, style.GetDraw3dFrame());
    put("ControlId", GX_CONTROL, style.GetControl());
    put("MaxLength", GX_MAXLENGTH, style.GetMaxLength());
    put("VerticalScrollbar", GX_VSCROLL, style.GetVerticalScrollbar());
    // A base style the map has no name for is written as an empty text, which ReadStyle passes
    // over.
    if (map && style.Includes(GX_BASESTYLE))
        store.Write(section, "BaseStyle", StyleKey(*map, style.GetBaseStyle()));
    else
        store.Delete(section, "BaseStyle"); // without a styles map the base style has no name
    if (style.Includes(GX_TEXTCOLOR)) {
        // Turned into plain colour parts first, then written from the low byte up: 0x00C08040
        // becomes "64 128 192". ReadStyle puts the parts together in the same order.
        const std::uint32_t c = GXColorToRGB(style.GetTextColor());
        char rgb[32];
        std::snprintf(rgb, sizeof rgb, "%d %d %d", static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                      static_cast<int>((c >> 16) & 0xFF));
        store.Write(section, "TextColor", rgb);
    } else
        store.Delete(section, "TextColor");
    put("WrapText", GX_WRAPTEXT, style.GetWrapText());
    put("AutoSize", GX_AUTOSIZE, style.GetAutoSize());
    put("AllowEnter", GX_ALLOWENTER, style.GetAllowEnter());
    put("Enabled", GX_ENABLED, style.GetEnabled());
    put("TriState", GX_TRISTATE, style.GetTriState());
    text("Value", GX_VALUE, style.GetValue());
    text("Interior", GX_INTERIOR, style.GetInterior().GetDescription());
    put("Format", GX_FORMAT, style.GetFormat());
    put("Places", GX_PLACES, style.GetPlaces());
    text("ChoicesList", GX_CHOICELIST, GXEncodeChoiceList(style.GetChoiceList()));
    // ReadStyle looks for the font under this same entry, by way of ReadFont.
    if (style.Includes(GX_FONT))
        WriteFont(style.GetFont(), section, "Font");
    else
        store.Delete(section, "Font");
    // The border array is left, right, top, bottom; its pens go under "Top", "Left", "Bottom" and
    // "Right" in that order.
    static const char* const kEdges[4] = {"Top", "Left", "Bottom", "Right"};
    if (style.Includes(GX_BORDERS)) {
        // The "1" is the switch ReadStyle tests before it looks at the four pens; without it they
        // are ignored.
        store.Write(section, "Borders", "1");
        for (int e = 0; e < 4; ++e) {
            if (style.GetIncludeBorder(e))
                store.Write(section, kEdges[e], style.GetBorders(e).GetDescription());
            else
                store.Delete(section, kEdges[e]);
        }
    } else {
        store.Delete(section, "Borders");
        // The pens are deleted along with the switch, so that a later style with only some borders
        // does not find old ones.
        for (const char* edge : kEdges)
            store.Delete(section, edge);
    }
    if (const CGXUserAttributeMap* attributes = style.GetUserAttributeMap())
        attributes->WriteProfile(section);
}

// Returns true whenever a section is named, even if it holds no entries. Without a map, the base
// style and the user attributes are not read.
bool CGXGridProfileImp::ReadStyle(CGXStyle& style, const std::string& section, const CGXStylesMap* map)
{
    if (section.empty())
        return false;
    CGXProfileStore& store = GXGetProfileStore();
    // Comes before the reads, so that it cannot undo an attribute set from an entry.
    style.Free();
    auto read = [&](const char* entry) { return store.Read(section, entry); };
    // Each number as atol reads it, taken as the unsigned value the attribute holds.
    auto number = [&](const char* entry) -> std::optional<unsigned long> {
        if (auto v = Number(read(entry)))
            return static_cast<unsigned long>(static_cast<unsigned>(static_cast<int>(*v)));
        return std::nullopt;
    };
    if (auto v = number("HorizontalAlignment"))
        style.SetHorizontalAlignment(static_cast<unsigned>(*v));
    if (auto v = number("VerticalAlignment"))
        style.SetVerticalAlignment(static_cast<unsigned>(*v));
    // Only the low bit counts for the switches of a style: "3" is on and "2" is off, unlike the
    // flags of ReadProperties.
    if (auto v = number("ReadOnly"))
        style.SetReadOnly(*v & 1);
    if (auto v = number("FloatCell"))
        style.SetFloatCell(*v & 1);
    if (auto v = number("FloodCell"))
        style.SetFloodCell(*v & 1);
    // Keeps the low three bits, so 9 is taken as 1. The frame below keeps two bits, so 5 becomes
    // 1.
    if (auto v = number("MergeCell"))
        style.SetMergeCell(static_cast<unsigned>(*v & 7));
    if (auto v = number("Draw3dFrame"))
        style.SetDraw3dFrame(static_cast<unsigned>(*v & 3));
    if (auto v = number("ControlId"))
        style.SetControl(static_cast<unsigned>(*v));
    if (auto v = number("MaxLength"))
        style.SetMaxLength(static_cast<unsigned>(*v));
    if (auto v = number("VerticalScrollbar"))
        style.SetVerticalScrollbar(*v & 1);
    if (auto key = read("BaseStyle"); key && !key->empty() && map) {
        unsigned id = 0;
        // Reverses StyleKey: "#12" is looked up by the number 12, any other text by name.
        if ((*key)[0] == '#') {
            if (auto resource = Number(key->substr(1)))
                id = map->GetBaseStyleIdFromResource(static_cast<unsigned>(*resource));
        } else
            id = map->GetBaseStyleId(*key);
        // An id of 0 stands for a base style that was not found; the style then gets none.
        if (id)
            style.SetBaseStyle(id);
    }
    if (auto rgb = read("TextColor")) {
        // Three numbers, each found after the blank that ends the one before (leading blanks
        // skipped), each read as atol reads; each colour takes the low byte of its number.
        std::uint32_t parts[3] = {0, 0, 0};
        std::size_t at = 0;
        int found = 0;
        for (; found < 3; ++found) {
            if (found > 0) {
                // The search starts on the number just read, so it stops at the blank behind it.
                // The next step skips further blanks, which lets parts be separated by more than
                // one.
                at = rgb->find(' ', at);
                if (at == std::string::npos)
                    break;
            }
            at = rgb->find_first_not_of(' ', at);
            if (at == std::string::npos)
                break;
            const auto v = Number(rgb->substr(at, 24));
            if (!v)
                break;
            // A part above 255 is cut, not refused: 300 becomes 44.
            parts[found] = static_cast<std::uint32_t>(*v) & 0xFF;
        }
        // All three parts or nothing: "64 128" leaves the text colour unset, while "64 128 192"
        // gives 0x00C08040.
        if (found == 3)
            style.SetTextColor(parts[0] | parts[1] << 8 | parts[2] << 16);
    }
    if (auto v = number("WrapText"))
        style.SetWrapText(*v & 1);
    if (auto v = number("AutoSize"))
        style.SetAutoSize(*v & 1);
    if (auto v = number("AllowEnter"))
        style.SetAllowEnter(*v & 1);
    if (auto v = number("Enabled"))
        style.SetEnabled(*v & 1);
    if (auto v = number("TriState"))
        style.SetTriState(*v & 1);
    // An empty text is treated like a missing entry, here and for the interior, the choice list
    // and the pens.
    if (auto v = read("Value"); v && !v->empty())
        style.SetValue(*v);
    if (auto v = read("Interior"); v && !v->empty())
        style.SetInterior(CGXBrush().SetDescription(*v));
    if (auto v = number("Format"))
        style.SetFormat(static_cast<unsigned>(*v));
    if (auto v = number("Places"))
        style.SetPlaces(static_cast<unsigned>(*v));
    if (auto v = read("ChoicesList"); v && !v->empty())
        style.SetChoiceList(GXDecodeChoiceList(*v));
    // Read into a font of its own first, so that the style takes on a font only when one was
    // stored.
    CGXFont font;
    if (ReadFont(font, section, "Font"))
        style.SetFont(font);
    if (read("Borders").value_or("") == "1") {
        // Must stay the same table as in WriteStyle. The names do not match the positions of the
        // array, but as both sides pair them alike, each pen returns to the index it came from.
        static const char* const kEdges[4] = {"Top", "Left", "Bottom", "Right"};
        for (int e = 0; e < 4; ++e)
            if (auto pen = read(kEdges[e]); pen && !pen->empty())
                style.SetBorders(e, CGXPen(*pen));
    }
    // The map decides which attributes are looked for: each id it knows is read from "UA" and the
    // id, and an entry for any other id is left alone.
    if (map)
        for (const auto& [id, entry] : map->m_userAttributes)
            if (auto v = store.Read(section, "UA" + std::to_string(id)); v && !v->empty())
                style.SetUserAttribute(id, *v);
    return true;
}

// ---- styles map -------------------------------------------------------------------------------

void CGXGridProfileImp::WriteStylesMap(CGXStylesMap& map)
{
    CGXProfileStore& store = GXGetProfileStore();
    // Old styles are removed first; otherwise one that has since left the map would come back at
    // the next load. Subsections hands over a list of its own, so deleting during the loop does
    // not disturb it.
    for (const std::string& old : store.Subsections(map.m_sSection))
        store.DeleteSection(map.m_sSection + "\\" + old);
    for (const auto& [id, entry] : map.m_styles) {
        const std::string key = StyleKey(map, id);
        // A key that would name a section below another is not stored.
        if (key.empty() || key.find('\\') != std::string::npos || !entry.style)
            continue;
        // The map goes along so that the base style can be written by name.
        WriteStyle(*entry.style, map.m_sSection + "\\" + key, &map);
    }
}

bool CGXGridProfileImp::ReadStylesMap(CGXStylesMap& map)
{
    CGXProfileStore& store = GXGetProfileStore();
    const std::vector<std::string> keys = store.Subsections(map.m_sSection);
    // With nothing stored the map is left exactly as it was, and the defaults below are not
    // applied.
    if (keys.empty())
        return false;
    for (const std::string& key : keys) {
        std::unique_ptr<CGXStyle> style = map.CreateStyle();
        ReadStyle(*style, map.m_sSection + "\\" + key, &map);
        if (key[0] == '#') {
            // A number is needed from 1 up, so keys such as "#0" or "#abc" are dropped. The upper
            // limit admits the whole range of a 32-bit unsigned id.
            if (auto resource = Number(key.substr(1), 1, 0xFFFFFFFFLL))
                map.RegisterStyle(static_cast<unsigned>(*resource), *style);
        } else
            map.RegisterStyle(key, *style);
    }
    // Runs once all stored styles are registered and before m_wStyleStandard is used to find the
    // standard style, which is then combined with a default style in the gxApplyNew mode.
    map.LookupStandardIds();
    if (CGXStyle* standard = map.GetStyle(map.m_wStyleStandard)) {
        CGXStyle defaults;
        defaults.SetDefault();
        standard->ChangeStyle(defaults, gxApplyNew);
    }
    return true;
}

void GXInstallGridProfile()
{
    CGXLibraryState* state = GXGetLibraryState();
    // The library state gets the slot and a function that makes the object, so nothing is created
    // unless InstallFeature calls it.
    state->InstallFeature(state->m_pGridProfileImp, [] { return new CGXGridProfileImp; });
}
