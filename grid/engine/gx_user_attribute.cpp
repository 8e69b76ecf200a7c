/*
 * Stores typed values attached to styles under 16-bit ids, and the map that owns them. The base
 * class deals in text alone, while the value attribute keeps a kind with either eight raw bytes or
 * a string and converts when read. The map keeps its attributes sorted by id without duplicates,
 * which its binary searches depend on; each change either inserts at the right place or ends in
 * Sort. Archives carry the attributes as objects, whereas the profile receives just their text.
 */
#include "grid/engine/gx_user_attribute.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_grid_profile.h"

IMPLEMENT_ARCHIVE_SERIAL(CGXAbstractUserAttribute, platform::ArchiveObject, 0)
IMPLEMENT_ARCHIVE_SERIAL(CGXUserAttribute, CGXAbstractUserAttribute, 0)
IMPLEMENT_ARCHIVE_SERIAL(CGXEllipseUserAttribute, CGXAbstractUserAttribute, 0)
IMPLEMENT_ARCHIVE_SERIAL(CGXUserAttributeMap, platform::ArchiveObject, 0)
IMPLEMENT_ARCHIVE_SERIAL(CGXCollMapDWordToString, platform::ArchiveObject, 0)

// ---- base ----------------------------------------------------------------------------------

void CGXAbstractUserAttribute::Serialize(platform::Archive& ar)
{
    // The value travels as text through the virtual GetValue and SetValue, so a derived class that
    // overrides those two is archived without its own Serialize.
    if (ar.IsStoring()) {
        ar << GetValue();
    } else {
        std::string s;
        ar >> s;
        SetValue(s);
    }
}

// The base has no storage, so the text is dropped.
CGXAbstractUserAttribute& CGXAbstractUserAttribute::SetValue(const std::string&)
{
    return *this;
}

const std::string& CGXAbstractUserAttribute::GetValue() const
{
    static std::string empty;
    empty.clear();
    return empty;
}

// Takes the leading number of the text: "12px" gives 12, and text without a number gives 0.
long CGXAbstractUserAttribute::GetLongValue() const
{
    return std::atol(GetValue().c_str());
}

std::uint32_t CGXAbstractUserAttribute::GetDWordValue() const
{
    // Negative text wraps around, so "-1" gives 4294967295.
    return static_cast<std::uint32_t>(std::atol(GetValue().c_str()));
}

double CGXAbstractUserAttribute::GetDoubleValue() const
{
    return std::atof(GetValue().c_str());
}

// Compares id and text but not the class, so attributes of different classes can be equal here.
bool CGXAbstractUserAttribute::IsEqual(const CGXAbstractUserAttribute& other) const
{
    return m_nId == other.m_nId && GetValue() == other.GetValue();
}

// ---- value attribute -----------------------------------------------------------------------

CGXUserAttribute::CGXUserAttribute(std::uint32_t value) : m_kind(vtDWord)
{
    std::memcpy(m_bytes, &value, 4);
}

CGXUserAttribute::CGXUserAttribute(std::int32_t value) : m_kind(vtLong)
{
    std::memcpy(m_bytes, &value, 4);
}

CGXUserAttribute::CGXUserAttribute(double value) : m_kind(vtDouble)
{
    std::memcpy(m_bytes, &value, 8);
}

CGXUserAttribute::CGXUserAttribute(std::uint32_t word1, std::uint32_t word2) : m_kind(vtBinary)
{
    std::memcpy(m_bytes, &word1, 4);
    std::memcpy(m_bytes + 4, &word2, 4);
}

namespace {
// Must use the same format as the vtDouble case of GetValue, because SetValue relies on it to
// predict what GetValue will return.
std::string Format13g(double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.13g", d);
    return buf;
}
} // namespace

// Text is stored as a number only if formatting that number gives back the same characters, so
// GetValue returns what was set. "1.5" becomes a vtDouble; "1.50" would come back as "1.5" and
// therefore stays text. Without the number formatting feature all nonempty text stays text.
CGXUserAttribute& CGXUserAttribute::SetValue(const std::string& text)
{
    m_text.clear();
    std::memset(m_bytes, 0, sizeof m_bytes);
    if (text.empty()) {
        m_kind = vtEmpty;
        return *this;
    }
    if (auto* nf = GXGetLibraryState()->m_pNumberFormattingImp; nf && nf->ParseNumber(text, nullptr, nullptr, nullptr)) {
        const double d = std::strtod(text.c_str(), nullptr);
        if (Format13g(d) == text) {
            m_kind = vtDouble;
            std::memcpy(m_bytes, &d, 8);
            return *this;
        }
    }
    // The limit is eight bytes: "abcdefgh" is vtShortString, one more character makes it vtString.
    // Both keep their text in m_text.
    m_kind = text.size() > 8 ? vtString : vtShortString;
    m_text = text;
    return *this;
}

// Takes kind and bytes unchecked. The text is cleared, so a string kind set this way reads as
// empty.
void CGXUserAttribute::SetRaw(std::uint32_t kind, const std::uint8_t bytes[8])
{
    m_kind = kind;
    m_text.clear();
    std::memcpy(m_bytes, bytes, 8);
}

// The result refers to m_text or m_formatted inside this object. A later call may rewrite
// m_formatted, so copy the string if it must last.
const std::string& CGXUserAttribute::GetValue() const
{
    char buf[64];
    std::uint32_t w1 = 0, w2 = 0;
    std::memcpy(&w1, m_bytes, 4);
    std::memcpy(&w2, m_bytes + 4, 4);
    switch (m_kind) {
    case vtEmpty:
        m_formatted.clear();
        return m_formatted;
    case vtDWord:
        std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(w1));
        break;
    case vtLong:
        // The cast through int32_t restores the sign where long has 64 bits: bytes of all ones
        // print as -1 and not 4294967295.
        std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(static_cast<std::int32_t>(w1)));
        break;
    case vtShortString:
    case vtString:
        return m_text;
    case vtDouble: {
        double d = 0;
        std::memcpy(&d, m_bytes, 8);
        std::snprintf(buf, sizeof buf, "%.13g", d);
        break;
    }
    case vtBinary:
        // Each word is padded to eight digits, so words 1 and 255 give "00000001000000ff".
        std::snprintf(buf, sizeof buf, "%08x%08x", w1, w2);
        break;
    default:
        // Reached for kinds outside the list, which SetRaw and Serialize both let through.
        std::snprintf(buf, sizeof buf, "Value?");
        break;
    }
    m_formatted = buf;
    return m_formatted;
}

long CGXUserAttribute::GetLongValue() const
{
    std::int32_t v = 0;
    double d = 0;
    switch (m_kind) {
    case vtDWord:
    case vtLong:
        // A vtDWord is read as signed too: 4294967295 gives -1, which GetDWordValue turns back
        // into 4294967295.
        std::memcpy(&v, m_bytes, 4);
        return v;
    case vtShortString:
    case vtString:
        return std::atol(m_text.c_str());
    case vtDouble:
        std::memcpy(&d, m_bytes, 8);
        // The fraction is cut off, so -2.7 gives -2. Values outside the 32-bit signed range give
        // 0, as does NaN, which fails both comparisons; converting them directly could be
        // undefined.
        return d >= -2147483648.0 && d < 2147483648.0 ? static_cast<long>(d) : 0;
    default:
        return 0;
    }
}

std::uint32_t CGXUserAttribute::GetDWordValue() const
{
    return static_cast<std::uint32_t>(GetLongValue());
}

double CGXUserAttribute::GetDoubleValue() const
{
    std::uint32_t u = 0;
    double d = 0;
    switch (m_kind) {
    case vtDWord:
        std::memcpy(&u, m_bytes, 4);
        // Read as unsigned, unlike in GetLongValue, so large values stay positive.
        return u;
    case vtLong:
        std::memcpy(&u, m_bytes, 4);
        return static_cast<std::int32_t>(u);
    case vtShortString:
    case vtString:
        return std::atof(m_text.c_str());
    case vtDouble:
        std::memcpy(&d, m_bytes, 8);
        return d;
    default:
        return 0;
    }
}

// Stricter than the base: the kinds must match, so a vtDWord 5 and a vtLong 5 differ although both
// read as "5".
bool CGXUserAttribute::IsEqual(const CGXAbstractUserAttribute& other) const
{
    const auto* o = dynamic_cast<const CGXUserAttribute*>(&other);
    if (!o || m_nId != o->m_nId || m_kind != o->m_kind)
        return false;
    switch (m_kind) {
    case vtEmpty:
        return true;
    case vtDWord:
    case vtLong:
        return std::memcmp(m_bytes, o->m_bytes, 4) == 0;
    case vtShortString:
    case vtString:
        return m_text == o->m_text;
    case vtDouble:
        // Compared as numbers, not bytes: 0.0 equals -0.0, and NaN does not equal itself.
        return GetDoubleValue() == o->GetDoubleValue();
    case vtBinary:
        return std::memcmp(m_bytes, o->m_bytes, 8) == 0;
    default:
        return false;
    }
}

// The layout is one kind byte, then the text for the string kinds or all eight bytes for any other
// kind, even where four are used. Both branches must keep this order.
void CGXUserAttribute::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::uint8_t>(m_kind);
        if (m_kind == vtShortString || m_kind == vtString)
            ar << m_text;
        else
            ar.Write(m_bytes, 8);
    } else {
        std::uint8_t kind = 0;
        ar >> kind;
        m_text.clear();
        std::memset(m_bytes, 0, 8);
        if (kind == vtShortString || kind == vtString) {
            ar >> m_text;
            // The kind is derived again from the length, so the eight-byte rule of SetValue holds
            // whichever string kind was stored.
            m_kind = m_text.size() > 8 ? vtString : vtShortString;
        } else {
            ar.Read(m_bytes, 8);
            // An unknown kind is kept as read, so storing it again writes the same byte and data.
            m_kind = kind;
        }
    }
}

// ---- ellipsis attribute --------------------------------------------------------------------

bool CGXEllipseUserAttribute::IsEqual(const CGXAbstractUserAttribute& other) const
{
    const auto* o = dynamic_cast<const CGXEllipseUserAttribute*>(&other);
    // The id is not compared, unlike in the other attribute classes.
    return o && o->m_type == m_type;
}

void CGXEllipseUserAttribute::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::uint16_t>(m_type);
    } else {
        std::uint16_t t = 0;
        ar >> t;
        m_type = t;
    }
}

// ---- map -----------------------------------------------------------------------------------

CGXUserAttributeMap::CGXUserAttributeMap(const CGXUserAttributeMap& other) : platform::ArchiveObject()
{
    for (const auto& a : other.m_items) {
        if (CGXAbstractUserAttribute* c = a->Clone()) {
            // The id is set explicitly, so the copy does not depend on Clone carrying it over.
            // Attributes whose Clone returns null are left out, and the order stays sorted.
            c->m_nId = a->m_nId;
            m_items.emplace_back(c);
        }
    }
}

namespace {
bool IdLess(const std::unique_ptr<CGXAbstractUserAttribute>& a, unsigned id)
{
    return a->m_nId < id;
}
} // namespace

// Takes ownership of attribute; null changes nothing. The id is cut to 16 bits, so 65541 is stored
// under 5. An attribute already under that id is deleted and replaced.
void CGXUserAttributeMap::SetAttribute(unsigned id, CGXAbstractUserAttribute* attribute)
{
    std::unique_ptr<CGXAbstractUserAttribute> owned(attribute);
    if (!owned)
        return;
    owned->m_nId = static_cast<std::uint16_t>(id);
    auto it = std::lower_bound(m_items.begin(), m_items.end(), owned->m_nId, IdLess);
    if (it != m_items.end() && (*it)->m_nId == owned->m_nId)
        *it = std::move(owned);
    else
        m_items.insert(it, std::move(owned));
}

void CGXUserAttributeMap::SetAttributeCopy(unsigned id, const CGXAbstractUserAttribute& attribute)
{
    SetAttribute(id, attribute.Clone());
}

const CGXAbstractUserAttribute* CGXUserAttributeMap::GetAttribute(unsigned id) const
{
    // The mask matches the truncation in SetAttribute, so the id used for storing also finds the
    // attribute.
    auto it = std::lower_bound(m_items.begin(), m_items.end(), id & 0xFFFF, IdLess);
    return it != m_items.end() && (*it)->m_nId == (id & 0xFFFF) ? it->get() : nullptr;
}

bool CGXUserAttributeMap::RemoveAttribute(unsigned id)
{
    auto it = std::lower_bound(m_items.begin(), m_items.end(), id & 0xFFFF, IdLess);
    if (it == m_items.end() || (*it)->m_nId != (id & 0xFFFF))
        return false;
    m_items.erase(it);
    return true;
}

// Type 3 removes the ids found in other, 2 replaces the whole map, 0 overwrites and adds, and any
// other type adds just the missing ids. With ids 1 and 2 here and 2 and 3 in other, types 0 and 1
// both end with 1, 2, 3, but 2 comes from other under type 0 and stays under type 1; type 3 leaves
// 1.
void CGXUserAttributeMap::ChangeMap(const CGXUserAttributeMap& other, int type)
{
    // Returning here also protects the loops below, which would otherwise change the list they
    // walk.
    if (&other == this)
        return;
    if (type == 3) {
        for (const auto& a : other.m_items)
            RemoveAttribute(a->m_nId);
        return;
    }
    if (type == 2) {
        m_items.clear();
        type = 0;
    }
    // New attributes wait here because appending them at once would break the sorted order that
    // lower_bound needs in the next round.
    std::vector<std::unique_ptr<CGXAbstractUserAttribute>> added;
    for (const auto& a : other.m_items) {
        auto it = std::lower_bound(m_items.begin(), m_items.end(), a->m_nId, IdLess);
        const bool present = it != m_items.end() && (*it)->m_nId == a->m_nId;
        if (present && type != 0)
            continue;
        std::unique_ptr<CGXAbstractUserAttribute> c(a->Clone());
        if (!c)
            continue;
        c->m_nId = a->m_nId;
        if (present)
            *it = std::move(c);
        else
            added.push_back(std::move(c));
    }
    for (auto& c : added)
        m_items.push_back(std::move(c));
    Sort();
}

void CGXUserAttributeMap::Sort()
{
    // The sort must be stable, since equal ids have to keep their reading order for the last one
    // to win: 5, 3, 5 becomes 3 and the second 5.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const auto& a, const auto& b) { return a->m_nId < b->m_nId; });
    // Of equal ids the last one read wins.
    std::vector<std::unique_ptr<CGXAbstractUserAttribute>> kept;
    for (auto& a : m_items) {
        if (!kept.empty() && kept.back()->m_nId == a->m_nId)
            kept.back() = std::move(a);
        else
            kept.push_back(std::move(a));
    }
    m_items = std::move(kept);
}

void CGXUserAttributeMap::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(m_items.size()));
        for (const auto& a : m_items) {
            ar.WriteObject(a.get());
            ar << a->m_nId;
        }
    } else {
        m_items.clear();
        const std::uint32_t count = ar.ReadCount();
        ar.CheckCount(count, 4);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<CGXAbstractUserAttribute> a = ar.ReadOwnedObject<CGXAbstractUserAttribute>();
            std::uint16_t id = 0;
            ar >> id;
            // Tested after the id has been read, so that a null object still consumes its id and
            // the next one starts at the right place.
            if (!a)
                continue;
            a->m_nId = id;
            m_items.push_back(std::move(a));
        }
        // The order in the archive is not relied on; sorting restores what the binary searches
        // need.
        Sort();
    }
}

void CGXCollMapDWordToString::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<std::uint32_t>(m_map.GetCount()));
        m_map.ForEach([&](std::uint32_t key, const std::string& value) { ar << key << value; });
    } else {
        // The map is not cleared first: entries read are added to those present, and a key already
        // there gets the new text.
        const std::uint32_t count = ar.ReadCount();
        ar.CheckCount(count, 5);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t key = 0;
            std::string value;
            ar >> key >> value;
            m_map[key] = value;
        }
    }
}

void CGXUserAttributeMap::WriteProfile(const std::string& section) const
{
    if (!GXGetLibraryState()->m_pGridProfileImp)
        return;
    CGXProfileStore& store = GXGetProfileStore();
    // The key is "UA" and the decimal id, for example "UA7". The class and kind are not written,
    // just the text.
    for (const auto& attribute : m_items)
        store.Write(section, "UA" + std::to_string(attribute->m_nId), attribute->GetValue());
}
