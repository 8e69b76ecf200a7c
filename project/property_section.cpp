/*
 * Holds one section of a property set, its properties and a dictionary from names to ids, and
 * moves it to and from a stream. A section is its size, a count, a table of id and offset pairs
 * and then the values, with offsets counted from the section's first byte. Id 0 in the table means
 * the dictionary. Writing leaves room for the table and goes back to fill it in; reading follows
 * the offsets and charges everything to one budget, so that overlapping structures are refused.
 */
#include "project/property_section.h"

#include <algorithm>
#include <new>

#include "platform/encoding.h"
#include "platform/exceptions.h"

namespace {

// Dictionary entries are at most this long when written, and longer ones are refused when read.
constexpr std::uint32_t kMaxWrittenNameLength = 255;
constexpr std::uint32_t kMaxReadNameLength = 256;

bool ReadDword(platform::ByteStream& stream, std::uint32_t& value)
{
    return stream.Read(&value, 4) == 4;
}

void WriteDword(platform::ByteStream& stream, std::uint32_t value)
{
    stream.Write(&value, 4);
}

// A stream position as a 32-bit offset from `base`.
bool OffsetFrom(std::uint64_t position, std::uint64_t base, std::uint32_t& offset)
{
    // Refuses a position before the base or more than 32 bits can express after it, and then
    // leaves offset unchanged.
    if (position < base || position - base > 0xFFFFFFFFu)
        return false;
    offset = static_cast<std::uint32_t>(position - base);
    return true;
}

} // namespace

// Folds ASCII and the capitals from U+00C0 to U+00DE, and leaves other characters alone. SetName
// and GetID both use it, so lookups ignore case and the dictionary is written with folded names.
// The UTF-8 bytes C3 84 become C3 A4, for example; the length never changes.
std::string PropertyNameLower(std::string_view name)
{
    std::string lower(name);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        auto c = static_cast<unsigned char>(lower[i]);
        if (c >= 'A' && c <= 'Z') {
            lower[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < lower.size()) {
            // U+00C0 to U+00DE (without U+00D7, the multiplication sign): the second byte 0x80-0x9E
            auto d = static_cast<unsigned char>(lower[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97)
                lower[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
    return lower;
}

bool CPropertySection::Set(std::uint32_t id, const void* value, std::uint32_t type)
{
    // An existing property is changed in place and keeps its position. With an unsupported type it
    // stays in the list but loses its value, whereas a new property is not added at all.
    if (CProperty* property = GetProperty(id))
        return property->Set(value, type);
    auto property = std::make_unique<CProperty>();
    if (!property->Set(id, value, type))
        return false;
    AddProperty(std::move(property));
    return true;
}

bool CPropertySection::Set(std::uint32_t id, const void* value)
{
    CProperty* property = GetProperty(id);
    // The value is interpreted by the type already stored, and an empty property has none to go
    // by.
    if (!property || property->GetType() == VT_EMPTY)
        return false;
    return property->Set(value, property->GetType());
}

const void* CPropertySection::Get(std::uint32_t id, std::uint32_t* length) const
{
    const CProperty* property = GetProperty(id);
    return property ? property->Get(length) : nullptr;
}

void CPropertySection::Remove(std::uint32_t id)
{
    // Takes out the first property with this id. A name that points to the id stays in the
    // dictionary.
    auto it = std::find_if(m_properties.begin(), m_properties.end(),
                           [id](const auto& p) { return p->GetPropertyID() == id; });
    if (it == m_properties.end())
        return;
    m_properties.erase(it);
    // After a read the count can differ from the number of properties, so it is kept from wrapping
    // below zero.
    if (m_count > 0)
        --m_count;
}

void CPropertySection::RemoveAll()
{
    // The names and the section name are kept; only the properties go.
    m_properties.clear();
    m_count = 0;
}

CProperty* CPropertySection::GetProperty(std::uint32_t id) const
{
    // With duplicate ids, the first in the list wins.
    for (const auto& property : m_properties) {
        if (property->GetPropertyID() == id)
            return property.get();
    }
    return nullptr;
}

std::uint32_t CPropertySection::AddProperty(std::unique_ptr<CProperty> property)
{
    // Takes ownership and does not look for a property with the same id; Set does that before it
    // calls this.
    m_properties.push_back(std::move(property));
    return ++m_count;
}

bool CPropertySection::SetName(std::uint32_t id, std::string_view name)
{
    try {
        // A name already present keeps its first id and the answer is false. "Title" and "TITLE"
        // are the same name here.
        return m_names.emplace(PropertyNameLower(name), id).second;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CPropertySection::GetID(std::string_view name, std::uint32_t* id) const
{
    auto it = m_names.find(PropertyNameLower(name));
    if (it == m_names.end())
        return false;
    if (id)
        *id = it->second;
    return true;
}

// ---- Writing ----

bool CPropertySection::WriteDictionary(platform::ByteStream& stream) const
{
    auto writeEntry = [&stream](std::uint32_t id, const std::string& utf8) {
        std::string name = platform::Utf8ToAnsi(utf8);
        name.push_back('\0');
        // The length counts the terminating zero, 4 for "abc". A name too long for the limit is
        // cut and loses that zero, which ReadDictionary accepts.
        auto length = static_cast<std::uint32_t>(std::min<std::size_t>(name.size(), kMaxWrittenNameLength));
        WriteDword(stream, id);
        WriteDword(stream, length);
        stream.Write(name.data(), length);
    };
    // One more than the names, for the section name. It goes first with id 0, even when empty,
    // since ReadDictionary knows it by that place and id.
    WriteDword(stream, static_cast<std::uint32_t>(m_names.size() + 1));
    writeEntry(0, m_sectionName);
    for (const auto& [name, id] : m_names)
        writeEntry(id, name);
    return true;
}

bool CPropertySection::WriteToStream(platform::ByteStream& stream)
{
    // The dictionary needs an entry in the table, so an empty property with id 0 holds its place.
    // It stays in the section afterwards.
    if (!GetProperty(0))
        AddProperty(std::make_unique<CProperty>());
    try {
        // Counted afresh, because a read leaves the dictionary in m_count. A table of three
        // entries, one of them the dictionary, gives two properties and a count of 3; the
        // placeholder raises that to 4, and this line sets it back to 3.
        m_count = static_cast<std::uint32_t>(m_properties.size());
        const std::uint64_t start = stream.GetPosition();
        // Stands in for the size, which is known only after the last value is written.
        WriteDword(stream, 0);
        WriteDword(stream, m_count);
        if (m_count == 0)
            return true;
        const std::uint64_t table = stream.GetPosition();
        // Leaves the table free for now. With three properties the values begin 8 + 24 = 32 bytes
        // after the section's start.
        stream.Seek(table + 8 * std::uint64_t(m_count));
        for (std::uint32_t i = 0; i < m_count; ++i) {
            const CProperty& property = *m_properties[i];
            const std::uint64_t valueStart = stream.GetPosition();
            bool written =
                property.GetPropertyID() == 0 ? WriteDictionary(stream) : property.WriteToStream(stream);
            std::uint32_t offset = 0;
            if (!written || !OffsetFrom(valueStart, start, offset))
                return false;
            // Remembered before going back to the table, because the next value has to follow this
            // one.
            const std::uint64_t end = stream.GetPosition();
            stream.Seek(table + 8 * std::uint64_t(i));
            WriteDword(stream, property.GetPropertyID());
            WriteDword(stream, offset);
            stream.Seek(end);
        }
        const std::uint64_t end = stream.GetPosition();
        if (!OffsetFrom(end, start, m_size))
            return false;
        stream.Seek(start);
        WriteDword(stream, m_size);
        WriteDword(stream, m_count);
        // Leaves the stream behind the section, so that whatever is written next does not
        // overwrite it.
        stream.Seek(end);
    } catch (const platform::Exception&) {
        return false;
    }
    return true;
}

// ---- Reading ----

bool CPropertySection::ReadDictionary(platform::ByteStream& stream, PropertyReadContext& context)
{
    std::uint32_t entries = 0;
    if (!ReadDword(stream, entries))
        return context.Fail(PropertyError::shortRead);
    if (!context.Charge(4))
        return false;
    // Each entry costs at least 8 bytes of the budget, so a count that is too large ends the read
    // instead of looping on.
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::uint32_t id = 0, length = 0;
        if (!ReadDword(stream, id) || !ReadDword(stream, length))
            return context.Fail(PropertyError::shortRead);
        if (length > kMaxReadNameLength)
            return context.Fail(PropertyError::nameTooLong);
        std::string bytes(length, '\0');
        if (stream.Read(bytes.data(), length) != length)
            return context.Fail(PropertyError::shortRead);
        if (!context.Charge(8 + std::uint64_t(length)))
            return false;
        // Cuts at the first zero byte. Without one, find returns the largest value there is and
        // min picks the full size.
        bytes.resize(std::min(bytes.find('\0'), bytes.size()));
        std::string name = platform::AnsiToUtf8(bytes);
        // Only a first entry with id 0 names the section. Any other goes through SetName, where a
        // repeated name keeps its earlier id.
        if (i == 0 && id == 0)
            m_sectionName = std::move(name);
        else
            SetName(id, name);
    }
    return true;
}

bool CPropertySection::ReadFromStream(platform::ByteStream& stream, std::uint64_t setStart)
{
    PropertyReadContext context{stream.BytesLeft()};
    return ReadFromStream(stream, setStart, context);
}

bool CPropertySection::ReadFromStream(platform::ByteStream& stream, std::uint64_t setStart,
                                      PropertyReadContext& context)
{
    RemoveAll();
    const std::uint64_t start = stream.GetPosition();
    const std::uint64_t streamLength = stream.GetLength();
    std::uint32_t size = 0, count = 0;
    if (!ReadDword(stream, size) || !ReadDword(stream, count))
        return context.Fail(PropertyError::shortRead);
    if (!context.Charge(8))
        return false;
    // Size and count are kept as read: the count names the dictionary too, which is no property here.
    m_size = size;
    m_count = count;
    const std::uint64_t table = start + 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0, offset = 0;
        const std::uint64_t entry = table + 8 * std::uint64_t(i);
        // Computed in 64 bits, so a large count cannot wrap around; it fails at the first entry
        // beyond the stream.
        if (entry + 8 > streamLength)
            return context.Fail(PropertyError::shortRead);
        if (!context.Charge(8))
            return false;
        stream.Seek(entry); // never past the end: seeking there may grow a writable stream
        if (!ReadDword(stream, id) || !ReadDword(stream, offset))
            return context.Fail(PropertyError::shortRead);
        // An offset exactly at the end is refused too, as no byte of a value could follow.
        if (start + offset >= streamLength)
            return context.Fail(PropertyError::offsetOutsideStream);
        stream.Seek(start + offset);
        if (id == 0) {
            if (!ReadDictionary(stream, context))
                return false;
            continue;
        }
        auto property = std::make_unique<CProperty>();
        property->SetPropertyID(id);
        // A context of its own keeps an unsupported type out of the caller's error, which holds on
        // to the first failure. The remaining budget is copied back, so the bytes read still
        // count.
        PropertyReadContext propertyContext{context.budget};
        bool read = property->ReadFromStream(stream, propertyContext);
        context.budget = propertyContext.budget;
        // Added directly, as AddProperty would raise the count already taken from the header. This
        // comes before the error check, so after a failed read the damaged property is in the list
        // as well.
        m_properties.push_back(std::move(property));
        // A value of an unsupported type fails for that property only; it stays with its id and
        // type. Anything else is a damaged stream.
        if (!read && propertyContext.error != PropertyError::unsupportedType)
            return context.Fail(propertyContext.error);
    }
    return true;
}
