/*
 * Packs brushes, pens and fonts into bit fields and turns them back into logical records, text
 * descriptions and archive data. Colours enter through GXStoreColor and leave through
 * GXStoredColorPlain or GXStoredColorTagged. A font's packed words are also the key of a
 * process-wide table of built GXLOGFONT records: GetSharedLogFont takes one reference per font,
 * and Release must give it back before the key bits change. The same table hands out small indices
 * for face names on first lookup. Archive and profile calls go to implementations held by the
 * library state and do nothing when none is set.
 */
#include "grid/engine/gx_font.h"
#include "grid/features/gx_grid_profile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "grid/engine/gx_collections.h"
#include "grid/engine/gx_font_height.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_platform_hooks.h"
#include "platform/muldiv.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXFont, platform::ArchiveObject, 0)

// ---- colour values -------------------------------------------------------------------------

GXStoredColor GXStoreColor(std::uint32_t color)
{
    const std::uint32_t top = color >> 24;
    if (top >= 0x41 && top <= 0xFE)
        return {254 - top, 3};
    return {color & 0xFFFFFF, top & 3};
}

// A system colour is looked up at each call, so the result follows the current system setting;
// other kinds get their kind back in the top byte.
std::uint32_t GXStoredColorPlain(std::uint32_t value, std::uint32_t kind)
{
    if (kind == 3)
        return GXGetSysColor(static_cast<int>(value));
    return value | (kind << 24);
}

// Keeps the identity of a system colour next to its current RGB: index 5 comes back with top byte
// 254 - 5 = 249, which GXStoreColor turns into index 5 again.
std::uint32_t GXStoredColorTagged(std::uint32_t value, std::uint32_t kind)
{
    if (kind == 3)
        return (GXGetSysColor(static_cast<int>(value)) & 0xFFFFFF) | (((254 - value) & 0xFF) << 24);
    return value | (kind << 24);
}

namespace {

// Reads up to max numbers separated by blanks; returns how many were read.
int ReadNumbers(const std::string& text, long* out, int max)
{
    int n = 0;
    const char* p = text.c_str();
    while (n < max) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // strtol leaves end at p when no digits follow, so "3 x 5" yields one number and the loop
        // cannot stall on the x.
        if (end == p)
            break;
        out[n++] = v;
        p = end;
    }
    return n;
}

// Wraps modulo 256, so 256 gives 0 and -1 gives 255; a number from a description can't spill into
// the neighbouring colour byte.
std::uint32_t ByteOf(long v)
{
    return static_cast<std::uint32_t>(v) & 0xFF;
}

} // namespace

// ---- brush ---------------------------------------------------------------------------------

CGXBrush::CGXBrush(std::uint32_t style, std::uint32_t color, std::uint32_t hatch)
{
    SetStyle(style).SetColor(color).SetHatch(hatch);
}

CGXBrush::CGXBrush(const GXLOGBRUSH& lb)
{
    SetStyle(lb.lbStyle).SetColor(lb.lbColor).SetHatch(lb.lbHatch);
}

// The style takes the top two bits of m_w1, above six bits of pattern index and 24 bits of
// background value. Larger styles are masked: 5 is stored as 1.
CGXBrush& CGXBrush::SetStyle(std::uint32_t style)
{
    m_w1 = (m_w1 & 0x3FFFFFFF) | ((style & 3) << 30);
    return *this;
}

CGXBrush& CGXBrush::SetHatch(std::uint32_t hatch)
{
    m_w0 = (m_w0 & ~7u) | (hatch & 7);
    return *this;
}

CGXBrush& CGXBrush::SetColor(std::uint32_t color)
{
    const GXStoredColor c = GXStoreColor(color);
    // The mask 0xCF keeps the hatch in the low bits and the background's kind in bits 6 and 7; the
    // foreground kind goes to bits 4 and 5 and its value to the upper 24 bits.
    m_w0 = (m_w0 & 0xCF) | (c.kind << 4) | (c.value << 8);
    return *this;
}

CGXBrush& CGXBrush::SetBkColor(std::uint32_t color)
{
    const GXStoredColor c = GXStoreColor(color);
    // The background is spread over both words: its kind sits in m_w0 beside the foreground's, its
    // value in the low 24 bits of m_w1 under the pattern index and style.
    m_w0 = (m_w0 & ~0xC0u) | (c.kind << 6);
    m_w1 = (m_w1 & 0xFF000000) | c.value;
    return *this;
}

CGXBrush& CGXBrush::SetPattern(unsigned index)
{
    index &= 63;
    m_w1 = (m_w1 & ~(63u << 24)) | (index << 24);
    SetStyle(3);
    // The pattern table keeps no hatch of its own.
    SetHatch(0);
    return *this;
}

std::uint32_t CGXBrush::GetColor() const
{
    const GXStoredColor c = GetStoredColor();
    return GXStoredColorPlain(c.value, c.kind);
}

std::uint32_t CGXBrush::GetBkColor() const
{
    const GXStoredColor c = GetStoredBkColor();
    return GXStoredColorPlain(c.value, c.kind);
}

std::uint32_t CGXBrush::GetColorTagged() const
{
    const GXStoredColor c = GetStoredColor();
    return GXStoredColorTagged(c.value, c.kind);
}

std::uint32_t CGXBrush::GetBkColorTagged() const
{
    const GXStoredColor c = GetStoredBkColor();
    return GXStoredColorTagged(c.value, c.kind);
}

GXLOGBRUSH CGXBrush::GetLogBrush() const
{
    GXLOGBRUSH lb;
    lb.lbStyle = GetStyle();
    lb.lbColor = GetColor();
    lb.lbHatch = GetHatch();
    // For style 3 the hatch field carries the pattern index instead. An index beyond the pattern
    // table falls back to style 1, so the caller never receives an index without a pattern.
    if (lb.lbStyle == 3) {
        if (GetPattern() < kGXPatternCount)
            lb.lbHatch = GetPattern();
        else
            lb.lbStyle = 1;
    }
    return lb;
}

std::string CGXBrush::GetDescription() const
{
    const GXStoredColor fg = GetStoredColor(), bg = GetStoredBkColor();
    // The tag follows the rule of GXStoreColor. For a system foreground the three colour bytes
    // hold the index rather than an RGB, which does no harm on reading because the tag alone
    // restores it: index 5 is written with tag 249.
    const std::uint32_t tag = fg.kind == 3 ? 254 - fg.value : fg.kind;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%lu %ld %d %d %d %d %d %d %d", static_cast<unsigned long>(GetStyle()),
                  static_cast<long>(GetStyle() == 3 ? GetPattern() : GetHatch()), int(fg.value & 0xFF),
                  int((fg.value >> 8) & 0xFF), int((fg.value >> 16) & 0xFF), int(bg.value & 0xFF),
                  int((bg.value >> 8) & 0xFF), int((bg.value >> 16) & 0xFF), int(tag & 0xFF));
    return buf;
}

// Reads as much as the text offers: one number sets the style, two add the pattern or hatch, five
// the foreground, eight the background, and the ninth is the foreground's tag. Parts that are
// missing keep their present values, and text without a leading number changes nothing.
CGXBrush& CGXBrush::SetDescription(const std::string& text)
{
    long n[9] = {};
    const int count = ReadNumbers(text, n, 9);
    if (count < 1)
        return *this;
    SetStyle(static_cast<std::uint32_t>(n[0]));
    if (count >= 2) {
        // The style must already be set here, since it decides whether the second number is a
        // pattern index or a hatch.
        if (GetStyle() == 3)
            SetPattern(static_cast<unsigned>(n[1]));
        else
            SetHatch(static_cast<std::uint32_t>(n[1]));
    }
    if (count >= 5) {
        const std::uint32_t tag = count >= 9 ? ByteOf(n[8]) : 0;
        std::uint32_t rgb = ByteOf(n[2]) | (ByteOf(n[3]) << 8) | (ByteOf(n[4]) << 16);
        // With tag 1 only the low 16 bits count: bytes 1, 2, 3 become 0x01000201 and the third
        // byte is dropped.
        if (tag == 1)
            rgb &= 0xFFFF;
        SetColor(rgb | (tag << 24));
    }
    if (count >= 8)
        SetBkColor(ByteOf(n[5]) | (ByteOf(n[6]) << 8) | (ByteOf(n[7]) << 16));
    return *this;
}

// ---- pen -----------------------------------------------------------------------------------

CGXPen::CGXPen(std::uint32_t style, std::int32_t width, std::uint32_t color)
{
    SetStyle(style).SetWidth(static_cast<std::uint32_t>(width)).SetColor(color);
}

CGXPen& CGXPen::SetStyle(std::uint32_t style)
{
    // The first word holds the style in bits 0 to 2, the width in bits 3 to 18 and the colour's
    // kind in bits 19 and 20; the colour value has the second word to itself.
    m_w0 = (m_w0 & ~7u) | (style & 7);
    return *this;
}

CGXPen& CGXPen::SetWidth(std::uint32_t width)
{
    m_w0 = (m_w0 & ~(0xFFFFu << 3)) | ((width & 0xFFFF) << 3);
    return *this;
}

CGXPen& CGXPen::SetColor(std::uint32_t color)
{
    const GXStoredColor c = GXStoreColor(color);
    m_w0 = (m_w0 & ~(3u << 19)) | (c.kind << 19);
    m_w1 = c.value;
    return *this;
}

// Style 7 marks a pen that is not included. Including such a pen gives it style 0, while a pen
// that already has another style keeps it.
CGXPen& CGXPen::SetInclude(bool include)
{
    if (include && GetStyle() == 7)
        SetStyle(0);
    else if (!include)
        SetStyle(7);
    return *this;
}

std::uint32_t CGXPen::GetColor() const
{
    return GXStoredColorPlain(m_w1 & 0xFFFFFF, (m_w0 >> 19) & 3);
}

std::uint32_t CGXPen::GetColorTagged() const
{
    return GXStoredColorTagged(m_w1 & 0xFFFFFF, (m_w0 >> 19) & 3);
}

GXLOGPEN CGXPen::GetLogPen() const
{
    return {GetStyle(), static_cast<std::int32_t>(GetWidth()), GetColor()};
}

// Supplies a brush for the line styles that are painted as filled strips. On false the brush is
// left untouched and the pen has to be drawn another way.
bool CGXPen::GetLineBrush(CGXBrush& brush, const CGXBrush& interior, bool horizontal, bool blackWhite) const
{
    const std::uint32_t style = GetStyle();
    if (style >= 1 && style <= 4) {
        brush = CGXBrush();
        // Styles 1 to 4 map to patterns 33 to 36 for horizontal lines and 37 to 40 for vertical
        // ones; a vertical line of style 2 uses pattern 38.
        brush.SetPattern((horizontal ? 32 : 36) + style);
        if (blackWhite) {
            brush.SetColor(0);
            brush.SetBkColor(0xFFFFFF);
        } else {
            brush.SetColor(GetColor());
            // The gaps of the line should match the cell behind it: an interior of style 0 shows
            // its foreground colour, other styles are represented by their background colour.
            brush.SetBkColor(interior.GetStyle() != 0 ? interior.GetBkColor() : interior.GetColor());
        }
        return true;
    }
    if (style == 5) {
        brush = interior;
        return true;
    }
    return false;
}

std::string CGXPen::GetDescription() const
{
    const std::uint32_t c = GetColorTagged();
    char buf[120];
    std::snprintf(buf, sizeof buf, "%lu %ld %d %d %d %d", static_cast<unsigned long>(GetStyle()),
                  static_cast<long>(GetWidth()), int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF),
                  int(c >> 24));
    return buf;
}

CGXPen& CGXPen::SetDescription(const std::string& text)
{
    long n[6] = {};
    const int count = ReadNumbers(text, n, 6);
    // Fewer than five numbers can't describe a pen, so the result is an excluded one with colour
    // 0. The sixth number, the colour's tag, may be missing and then counts as 0.
    if (count < 5) {
        SetStyle(7);
        SetColor(0);
        return *this;
    }
    SetStyle(static_cast<std::uint32_t>(n[0]) & 7);
    SetWidth(static_cast<std::uint32_t>(n[1]));
    const std::uint32_t tag = count >= 6 ? ByteOf(n[5]) : 0;
    SetColor(ByteOf(n[2]) | (ByteOf(n[3]) << 8) | (ByteOf(n[4]) << 16) | (tag << 24));
    // A full description always gives an included pen, so style 7 in the text ends up as style 0.
    SetInclude(true);
    return *this;
}

platform::Archive& operator<<(platform::Archive& ar, const CGXBrush& brush)
{
    // The same call serves storing and loading, hence the const_cast. Without an implementation
    // nothing reaches the archive, so the reading side needs the same setup to stay in step.
    if (auto* imp = GXGetLibraryState()->m_pStyleSerializeImp)
        imp->SerializeBrush(const_cast<CGXBrush&>(brush), ar);
    return ar;
}

platform::Archive& operator>>(platform::Archive& ar, CGXBrush& brush)
{
    if (auto* imp = GXGetLibraryState()->m_pStyleSerializeImp)
        imp->SerializeBrush(brush, ar);
    return ar;
}

platform::Archive& operator<<(platform::Archive& ar, const CGXPen& pen)
{
    if (auto* imp = GXGetLibraryState()->m_pStyleSerializeImp)
        imp->SerializePen(const_cast<CGXPen&>(pen), ar);
    return ar;
}

platform::Archive& operator>>(platform::Archive& ar, CGXPen& pen)
{
    if (auto* imp = GXGetLibraryState()->m_pStyleSerializeImp)
        imp->SerializePen(pen, ar);
    return ar;
}

// ---- face-name table and shared font records ------------------------------------------------

namespace {

// All ones in the ten-bit face field means no face. LookupFace stops handing out indices at 1022,
// so no real face can collide with it.
constexpr unsigned kNoFace = 1023;
constexpr std::size_t kMaxFaceName = 66;

struct FaceEntry {
    std::string name;
    // Length of the bare face name within a name such as "Arial (Greek)", here 5; 0 when the whole
    // name is the face name.
    std::size_t baseLength = 0;
    std::uint8_t pitchAndFamily = 0;
    std::uint8_t charSet = 0;
    std::uint32_t fontType = 0;
    bool plain = false;
    // Given on the first lookup and not when the face is listed, so that only faces in use take up
    // the 1023 places.
    unsigned index = kNoFace;
};

struct SharedFont {
    long refCount = 0;
    GXLOGFONT lf;
    // The record exists as soon as its key is first asked for; lf has its final content only once
    // this is set.
    bool built = false;
};

std::uint32_t HashFontKey(const std::uint64_t& key)
{
    // Takes the low word of the key, which has no face in it, so fonts that differ only in their
    // face share a hash value.
    return static_cast<std::uint32_t>(key);
}

using CGXMapFontData = GXHashTable<std::uint64_t, SharedFont, HashFontKey>;

struct FaceTable {
    // Owns the entries; the three lists below hold plain pointers into it and must be cleared
    // together with it.
    std::vector<std::unique_ptr<FaceEntry>> storage;
    std::vector<FaceEntry*> enumerated; // sorted by name
    std::vector<FaceEntry*> added;      // sorted by name
    std::vector<FaceEntry*> byIndex;
    std::array<std::string, 256> scriptNames;
    GXScreenDpi dpi;
    CGXMapFontData fontData{17, 10};
};

bool NameLess(const FaceEntry* e, const std::string& name)
{
    return e->name < name;
}

FaceEntry* FindIn(const std::vector<FaceEntry*>& list, const std::string& name)
{
    auto it = std::lower_bound(list.begin(), list.end(), name, NameLess);
    return it != list.end() && (*it)->name == name ? *it : nullptr;
}

FaceTable& BuildTable(FaceTable& t);

FaceTable& Table()
{
    // Lives to process exit and beyond every static that holds a font (never destroyed).
    static FaceTable* table = nullptr;
    // The pointer is set before the table is filled, so BuildTable and its helpers work on the
    // reference they are given.
    if (!table) {
        table = new FaceTable;
        BuildTable(*table);
    }
    return *table;
}

// Known names keep the character set and pitch they were listed with; the arguments count only for
// a name seen for the first time. Returns kNoFace for an empty name or when all indices are taken.
unsigned LookupFace(FaceTable& t, const std::string& rawName, std::uint8_t charSet, std::uint8_t pitch)
{
    if (rawName.empty())
        return kNoFace;
    // Listed names are cut to the same length, so an overlong name still finds its entry.
    const std::string name = rawName.substr(0, kMaxFaceName);
    FaceEntry* e = FindIn(t.enumerated, name);
    if (!e)
        e = FindIn(t.added, name);
    if (!e) {
        if (t.byIndex.size() >= kNoFace)
            return kNoFace;
        auto entry = std::make_unique<FaceEntry>();
        entry->name = name;
        entry->charSet = charSet;
        entry->pitchAndFamily = pitch;
        entry->plain = true;
        e = entry.get();
        t.storage.push_back(std::move(entry));
        // Inserting at the lower bound keeps the list sorted, which the binary search of FindIn
        // relies on.
        t.added.insert(std::lower_bound(t.added.begin(), t.added.end(), name, NameLess), e);
    }
    if (e->index == kNoFace && t.byIndex.size() < kNoFace) {
        e->index = static_cast<unsigned>(t.byIndex.size());
        t.byIndex.push_back(e);
    }
    return e->index;
}

FaceTable& BuildTable(FaceTable& t)
{
    t.storage.clear();
    t.enumerated.clear();
    t.added.clear();
    t.byIndex.clear();
    for (auto& s : t.scriptNames)
        s.clear();
    std::vector<GXFaceInfo> faces;
    if (GXFaceListHook())
        faces = GXFaceListHook()();
    std::string previous;
    for (const GXFaceInfo& f : faces) {
        if (f.faceName.empty())
            continue;
        auto add = [&](std::string name, std::size_t base, bool plain) {
            auto entry = std::make_unique<FaceEntry>();
            entry->name = name.substr(0, kMaxFaceName);
            entry->baseLength = std::min(base, entry->name.size());
            entry->pitchAndFamily = f.pitchAndFamily;
            entry->charSet = f.charSet;
            entry->fontType = f.fontType;
            entry->plain = plain;
            t.enumerated.push_back(entry.get());
            t.storage.push_back(std::move(entry));
        };
        // The plain name is added once per run of records with the same face, the combined name
        // for each record: Arial with scripts Western and Greek gives "Arial", "Arial (Western)"
        // and "Arial (Greek)".
        if (f.faceName != previous)
            add(f.faceName, 0, true);
        previous = f.faceName;
        t.scriptNames[f.charSet] = f.scriptName;
        add(f.faceName + " (" + f.scriptName + ")", f.faceName.size(), false);
    }
    // Lookup needs the order by name; the stable sort leaves equal names as they were reported,
    // and the first of them is the one found.
    std::stable_sort(t.enumerated.begin(), t.enumerated.end(),
                     [](const FaceEntry* a, const FaceEntry* b) { return a->name < b->name; });
    // The index list is empty at this point, so Arial always gets index 0. This has to follow the
    // sort, as it searches the list.
    LookupFace(t, "Arial", 0, 34);
    t.dpi = GXGetScreenDpi();
    t.fontData.RemoveAll();
    t.fontData.InitHashTable(1001, false);
    return t;
}

// Bit 0 only says whether a font holds a reference; leaving it out lets fonts with and without one
// reach the same record.
std::uint64_t FontKey(std::uint32_t a, std::uint32_t b)
{
    return (a & ~1u) | (static_cast<std::uint64_t>(b) << 32);
}

} // namespace

unsigned GXGetFontFaceIndex(const std::string& name, std::uint8_t charSet, std::uint8_t pitchAndFamily)
{
    return LookupFace(Table(), name, charSet, pitchAndFamily);
}

// Null for kNoFace and other unknown indices. The pointer leads into the table and ends with the
// next GXResetFontFaceTable.
const std::string* GXGetFontFaceName(unsigned index)
{
    FaceTable& t = Table();
    return index < t.byIndex.size() ? &t.byIndex[index]->name : nullptr;
}

std::uint8_t GXGetFontCharSet(unsigned index)
{
    FaceTable& t = Table();
    return index < t.byIndex.size() ? t.byIndex[index]->charSet : 0;
}

std::uint8_t GXGetFontPitchAndFamily(unsigned index)
{
    FaceTable& t = Table();
    return index < t.byIndex.size() ? t.byIndex[index]->pitchAndFamily : 0;
}

std::uint32_t GXGetFontType(unsigned index)
{
    FaceTable& t = Table();
    return index < t.byIndex.size() ? t.byIndex[index]->fontType : 0;
}

// Indices are given out anew by first use, so only index 0 is sure to keep its meaning. The screen
// resolution used for font heights is read again too.
void GXResetFontFaceTable()
{
    BuildTable(Table());
}

int GXGetSharedFontCount()
{
    return Table().fontData.GetCount();
}

std::uint32_t GXGetFontDataHashSize()
{
    return Table().fontData.GetHashTableSize();
}

bool GXFontDataHasBuckets()
{
    return Table().fontData.HasBucketArray();
}

// Counts quarter points, cut and without sign: 10.3 becomes 41, which is 10.25 points. The limit
// is 1023, or 255.75 points.
unsigned GXFontSizeToCode(double points)
{
    double q = std::fabs(std::trunc(points * 4.0));
    // Written as a negation so that a NaN also ends at the limit instead of reaching the integer
    // cast.
    if (!(q < 1023.0))
        q = 1023.0;
    return static_cast<unsigned>(q);
}

unsigned GXFontOrientationToCode(int tenths)
{
    long long a = tenths;
    // Brings negative angles into 0 to 3599 tenths: -900 becomes 3599 - 899 = 2700 and is stored
    // as 270 whole degrees.
    if (a < 0)
        a = 3599 - ((3599 - a) % 3600);
    return static_cast<unsigned>(a / 10) & 511;
}

// ---- font description ----------------------------------------------------------------------

CGXFont::CGXFont(const CGXFont& other) : platform::ArchiveObject(), m_a(other.m_a & ~1u), m_b(other.m_b)
{
    if (other.HoldsReference())
        (void)GetSharedLogFont();
}

CGXFont::~CGXFont()
{
    Release();
}

CGXFont& CGXFont::operator=(const CGXFont& other)
{
    // Also covers self-assignment, where Release would clear the flag of other as well and the
    // reference would not be taken again.
    if (*this == other)
        return *this;
    Release();
    m_a = other.m_a & ~1u;
    m_b = other.m_b;
    if (other.HoldsReference())
        (void)GetSharedLogFont();
    return *this;
}

// The key is computed from the present bits, so every setter calls this before it changes them;
// afterwards the key would lead to another record. The last holder removes the record. Calling it
// again is harmless, as the flag is clear by then.
void CGXFont::Release() const
{
    if (!HoldsReference())
        return;
    FaceTable& t = Table();
    const std::uint64_t key = FontKey(m_a, m_b);
    if (auto* a = t.fontData.Find(key)) {
        if (std::atomic_ref<long>(a->value.refCount).fetch_sub(1) == 1) {
            t.fontData.RemoveKey(key);
            if (t.fontData.IsEmpty())
                t.fontData.RemoveAll();
        }
    }
    m_a &= ~1u;
}

// Finds or creates the record for this font's bits and fills it on first use; attributes that are
// not included keep the defaults of GXLOGFONT. The reference returned should not be kept across a
// setter of this font, since Release may remove the record.
const GXLOGFONT& CGXFont::GetSharedLogFont() const
{
    FaceTable& t = Table();
    const std::uint64_t key = FontKey(m_a, m_b);
    SharedFont& rec = t.fontData[key];
    // However often it is called, a font counts once, which matches the single decrement in
    // Release.
    if (!HoldsReference()) {
        std::atomic_ref<long>(rec.refCount).fetch_add(1);
        m_a |= 1u;
    }
    if (!rec.built) {
        GXLOGFONT lf;
        if (GetIncludeItalic())
            lf.lfItalic = GetItalic();
        if (GetIncludeUnderline())
            lf.lfUnderline = GetUnderline();
        if (GetIncludeStrikeOut())
            lf.lfStrikeOut = GetStrikeOut();
        // The code counts quarter points, so the divisor is 72 * 4 = 288: 10 points are code 40
        // and give a height of -13 at 96 dpi.
        if (GetIncludeSize())
            lf.lfHeight = -platform::MulDiv(static_cast<std::int32_t>(SizeCode()), t.dpi.y, 288);
        if (GetIncludeWeight())
            lf.lfWeight = GetWeight();
        if (GetIncludeOrientation())
            lf.lfEscapement = lf.lfOrientation = GetOrientation();
        if (GetIncludeFaceName() && FaceIndex() < t.byIndex.size()) {
            const FaceEntry* e = t.byIndex[FaceIndex()];
            // An entry such as "Arial (Greek)" passes on only "Arial"; the script is expressed by
            // the character set of the entry.
            lf.lfFaceName = e->baseLength ? e->name.substr(0, e->baseLength) : e->name;
            lf.lfCharSet = e->charSet;
            lf.lfPitchAndFamily =
                static_cast<std::uint8_t>(e->pitchAndFamily + (GetOrientation() > 0 ? 4 : 0));
        }
        rec.lf = lf;
        rec.built = true;
    }
    return rec.lf;
}

GXLOGFONT CGXFont::GetLogFont(int zoom) const
{
    GXLOGFONT lf = GetSharedLogFont();
    // Zoom is in percent and the result is cut towards zero: -13 at 150 becomes -19. Only the copy
    // is scaled, so all zooms share one record, and the wide product can't overflow.
    lf.lfHeight = static_cast<std::int32_t>(static_cast<long long>(lf.lfHeight) * zoom / 100);
    return lf;
}

std::string CGXFont::GetFaceName() const
{
    const std::string* name = GXGetFontFaceName(FaceIndex());
    return name ? *name : std::string();
}

void CGXFont::SetSizeCode(unsigned code)
{
    Release();
    // The size takes bits 8 to 17 of m_a; code 0 stands for no size.
    m_a = (m_a & ~(1023u << 8)) | ((code & 1023) << 8);
}

void CGXFont::SetWeightCode(unsigned code)
{
    Release();
    // The weight takes bits 4 to 7, with 15 for no weight.
    m_a = (m_a & ~(15u << 4)) | ((code & 15) << 4);
}

void CGXFont::SetOrientationCode(unsigned code)
{
    Release();
    // The orientation takes bits 21 to 29, with 511 for none; real angles stay below it at 0 to
    // 359 degrees for negative or single-turn input.
    m_a = (m_a & ~(511u << 21)) | ((code & 511) << 21);
}

CGXFont& CGXFont::SetFaceName(const std::string& name)
{
    return SetFaceIndex(GXGetFontFaceIndex(name));
}

CGXFont& CGXFont::SetFaceIndex(unsigned index)
{
    Release();
    m_b = index & 1023;
    return *this;
}

CGXFont& CGXFont::SetSize(double points)
{
    SetSizeCode(GXFontSizeToCode(points));
    return *this;
}

CGXFont& CGXFont::SetWeight(int weight)
{
    SetWeightCode(GXFontWeightToCode(weight));
    return *this;
}

namespace {
// Setting a flag to false still includes it: "not italic" is a statement of its own and differs
// from saying nothing about italic.
void SetFlag(std::uint32_t& a, int includeBit, int valueBit, bool flag)
{
    a |= 1u << includeBit;
    if (flag)
        a |= 1u << valueBit;
    else
        a &= ~(1u << valueBit);
}
} // namespace

CGXFont& CGXFont::SetItalic(bool flag)
{
    Release();
    SetFlag(m_a, 1, 18, flag);
    return *this;
}

CGXFont& CGXFont::SetUnderline(bool flag)
{
    Release();
    SetFlag(m_a, 2, 19, flag);
    return *this;
}

CGXFont& CGXFont::SetStrikeOut(bool flag)
{
    Release();
    SetFlag(m_a, 3, 20, flag);
    return *this;
}

CGXFont& CGXFont::SetOrientation(int tenths)
{
    SetOrientationCode(GXFontOrientationToCode(tenths));
    return *this;
}

// In this and the other SetInclude methods true has no effect, because an attribute becomes
// included only by setting its value.
CGXFont& CGXFont::SetIncludeWeight(bool flag)
{
    if (!flag)
        SetWeightCode(15);
    return *this;
}

CGXFont& CGXFont::SetIncludeSize(bool flag)
{
    if (!flag)
        SetSizeCode(0);
    return *this;
}

CGXFont& CGXFont::SetIncludeItalic(bool flag)
{
    if (!flag) {
        Release();
        m_a &= ~(1u << 1);
    }
    return *this;
}

CGXFont& CGXFont::SetIncludeUnderline(bool flag)
{
    if (!flag) {
        Release();
        m_a &= ~(1u << 2);
    }
    return *this;
}

CGXFont& CGXFont::SetIncludeStrikeOut(bool flag)
{
    if (!flag) {
        Release();
        m_a &= ~(1u << 3);
    }
    return *this;
}

CGXFont& CGXFont::SetIncludeOrientation(bool flag)
{
    if (!flag)
        SetOrientationCode(511);
    return *this;
}

CGXFont& CGXFont::SetIncludeFaceName(bool flag)
{
    if (!flag)
        SetFaceIndex(kNoFace);
    return *this;
}

void CGXFont::SetLogFont(const GXLOGFONT& lf)
{
    Release();
    FaceTable& t = Table();
    std::string face = lf.lfFaceName;
    // Character sets other than 0 and 1 are looked up under the combined name that BuildTable
    // makes, so the index tells the scripts of one face apart.
    if (lf.lfCharSet != 0 && lf.lfCharSet != 1 && !face.empty())
        face += " (" + t.scriptNames[lf.lfCharSet] + ")";
    m_b = LookupFace(t, face, lf.lfCharSet, lf.lfPitchAndFamily);
    const std::int32_t height = GXFontHeightMagnitude(lf.lfHeight);
    // Turns pixels back into quarter points: a height of 13 at 96 dpi gives 39, or 9.75 points, so
    // a 10-point font does not come back exactly. Height 0 gives code 0, no size.
    const std::int32_t size = lf.lfHeight == 0 ? 0 : platform::MulDiv(height, 288, t.dpi.y);
    SetSizeCode(size < 0 || size > 1023 ? 1023 : static_cast<unsigned>(size));
    SetWeightCode(GXFontWeightToCode(lf.lfWeight));
    SetOrientationCode(GXFontOrientationToCode(lf.lfOrientation));
    SetStrikeOut(lf.lfStrikeOut != 0);
    SetUnderline(lf.lfUnderline != 0);
    SetItalic(lf.lfItalic != 0);
}

CGXFont& CGXFont::SetDefault()
{
    Release();
    GXLOGFONT lf;
    lf.lfFaceName = "Arial";
    lf.lfPitchAndFamily = 34;
    // A height in pixels, so the size in points depends on the screen: 33 quarters, or 8.25
    // points, at 96 dpi.
    lf.lfHeight = -11;
    lf.lfWeight = 400;
    SetLogFont(lf);
    return *this;
}

// Type 2 copies the other font whole, type 3 removes the attributes the other includes, type 0
// lets the other's attributes replace those here, and remaining types only fill in what is not
// included yet.
CGXFont& CGXFont::ChangeFont(const CGXFont& other, int type)
{
    if (type == 2) {
        *this = other;
        return *this;
    }
    // Needed before the branches below, since some of them write m_a and m_b directly.
    Release();
    if (type == 3) {
        if (other.GetIncludeWeight())
            SetWeightCode(15);
        if (other.GetIncludeItalic())
            m_a &= ~(1u << 1);
        if (other.GetIncludeUnderline())
            m_a &= ~(1u << 2);
        if (other.GetIncludeStrikeOut())
            m_a &= ~(1u << 3);
        if (other.GetIncludeSize())
            SetSizeCode(0);
        if (other.GetIncludeOrientation())
            SetOrientationCode(511);
        if (other.GetIncludeFaceName())
            m_b = kNoFace;
        return *this;
    }
    const bool over = type == 0;
    if (other.GetIncludeWeight() && (over || !GetIncludeWeight()))
        SetWeightCode(other.WeightCode());
    if (other.GetIncludeItalic() && (over || !GetIncludeItalic()))
        SetItalic(other.GetItalic());
    if (other.GetIncludeUnderline() && (over || !GetIncludeUnderline()))
        SetUnderline(other.GetUnderline());
    if (other.GetIncludeStrikeOut() && (over || !GetIncludeStrikeOut()))
        SetStrikeOut(other.GetStrikeOut());
    if (other.GetIncludeSize() && (over || !GetIncludeSize()))
        SetSizeCode(other.SizeCode());
    if (other.GetIncludeOrientation() && (over || !GetIncludeOrientation()))
        SetOrientationCode(other.OrientationCode());
    if (other.GetIncludeFaceName() && (over || !GetIncludeFaceName()))
        m_b = other.m_b;
    return *this;
}

// True when each attribute that o includes is included here with an equal value; extra attributes
// here don't matter, and an o with nothing included always passes.
bool CGXFont::IsSubSet(const CGXFont& o) const
{
    if (o.GetIncludeWeight() && (!GetIncludeWeight() || GetWeight() != o.GetWeight()))
        return false;
    if (o.GetIncludeItalic() && (!GetIncludeItalic() || GetItalic() != o.GetItalic()))
        return false;
    if (o.GetIncludeUnderline() && (!GetIncludeUnderline() || GetUnderline() != o.GetUnderline()))
        return false;
    if (o.GetIncludeStrikeOut() && (!GetIncludeStrikeOut() || GetStrikeOut() != o.GetStrikeOut()))
        return false;
    if (o.GetIncludeSize() && (!GetIncludeSize() || GetSize() != o.GetSize()))
        return false;
    if (o.GetIncludeOrientation() && (!GetIncludeOrientation() || GetOrientation() != o.GetOrientation()))
        return false;
    if (o.GetIncludeFaceName() && (!GetIncludeFaceName() || FaceIndex() != o.FaceIndex()))
        return false;
    return true;
}

// Seven fields with six commas, empty where an attribute is not included: Arial at 10 points and
// nothing else gives "Arial,10,,,,,". Sizes are written as whole numbers.
std::string CGXFont::GetDescription() const
{
    std::string s;
    if (GetIncludeFaceName())
        s += GetFaceName();
    s += ',';
    if (GetIncludeSize())
        s += std::to_string(static_cast<int>(GetSize()));
    s += ',';
    if (GetIncludeWeight())
        s += std::to_string(GetWeight());
    s += ',';
    if (GetIncludeItalic())
        s += GetItalic() ? "1" : "0";
    s += ',';
    if (GetIncludeUnderline())
        s += GetUnderline() ? "1" : "0";
    s += ',';
    if (GetIncludeStrikeOut())
        s += GetStrikeOut() ? "1" : "0";
    s += ',';
    if (GetIncludeOrientation())
        s += std::to_string(GetOrientation());
    return s;
}

CGXFont& CGXFont::SetDescription(const std::string& text)
{
    Release();
    // The state with nothing included: orientation 511, weight 15, size 0 and all flags clear.
    // Empty fields of the text therefore stay excluded.
    m_a = 0x3FE000F0;
    m_b = kNoFace;
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos || items.size() == 7)
            break;
        start = comma + 1;
    }
    // A short text is padded with empty items, so the fixed indices below are valid; text after
    // the seventh item has been dropped.
    items.resize(7);
    auto number = [](const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); };
    if (!items[0].empty())
        SetFaceName(items[0]);
    if (!items[1].empty())
        SetSize(std::strtod(items[1].c_str(), nullptr));
    if (!items[2].empty())
        SetWeight(static_cast<int>(number(items[2])));
    if (!items[3].empty())
        SetItalic(number(items[3]) != 0);
    if (!items[4].empty())
        SetUnderline(number(items[4]) != 0);
    if (!items[5].empty())
        SetStrikeOut(number(items[5]) != 0);
    if (!items[6].empty())
        SetOrientation(static_cast<int>(number(items[6])));
    return *this;
}

void CGXFont::Serialize(platform::Archive& ar)
{
    if (auto* imp = GXGetLibraryState()->m_pStyleSerializeImp)
        imp->SerializeFont(*this, ar);
}

platform::Archive& operator<<(platform::Archive& ar, const CGXFont& font)
{
    const_cast<CGXFont&>(font).Serialize(ar);
    return ar;
}

platform::Archive& operator>>(platform::Archive& ar, CGXFont& font)
{
    font.Serialize(ar);
    return ar;
}

void CGXFont::WriteProfile(const std::string& section, const std::string& key) const
{
    if (CGXAbstractGridProfileImp* imp = GXGetLibraryState()->m_pGridProfileImp)
        imp->WriteFont(*this, section, key);
}

bool CGXFont::ReadProfile(const std::string& section, const std::string& key)
{
    CGXAbstractGridProfileImp* imp = GXGetLibraryState()->m_pGridProfileImp;
    // False also when there is no implementation; the font is then unchanged.
    return imp && imp->ReadFont(*this, section, key);
}
