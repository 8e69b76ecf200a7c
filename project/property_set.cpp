/*
 * Keeps a list of property sections looked up by format id, and turns it into one block of bytes
 * and back: a header, a directory with one entry for each section, then the section bodies. Calls
 * on a single property find its section first and hand the work to it; those that can add a
 * property create the section on demand. Writer and reader share the rule that directory offsets
 * count from the stream position where the set began, so a set need not start at position 0.
 * Reading replaces the sections held before.
 */
#include "project/property_set.h"

#include <algorithm>
#include <cstring>

#include "platform/exceptions.h"

namespace {

// Byte order 2, format version 2, OS version 4, class id 16 and section count 4 bytes: 28.
constexpr std::size_t kHeaderSize = 28;
// A format id of 16 bytes and an offset of 4.
constexpr std::size_t kDirectoryEntrySize = 20;

} // namespace

// The section is created before the type is checked, so a call that fails for its type can still
// leave a new section behind.
bool CPropertySet::Set(const PropertyGuid& formatId, std::uint32_t id, const void* value, std::uint32_t type)
{
    return AddSection(formatId)->Set(id, value, type);
}

bool CPropertySet::Set(const PropertyGuid& formatId, std::uint32_t id, const void* value)
{
    CPropertySection* section = GetSection(formatId);
    return section && section->Set(id, value);
}

// Without a section of this id the result is null and *length is not written, so test the pointer
// before using the length.
const void* CPropertySet::Get(const PropertyGuid& formatId, std::uint32_t id, std::uint32_t* length) const
{
    CPropertySection* section = GetSection(formatId);
    return section ? section->Get(id, length) : nullptr;
}

void CPropertySet::RemoveProperty(const PropertyGuid& formatId, std::uint32_t id)
{
    if (CPropertySection* section = GetSection(formatId))
        section->Remove(id);
}

// Removes the first match alone. The reader appends sections without looking for duplicates, so a
// second one with the same id may remain and is then what GetSection finds.
void CPropertySet::RemoveSection(const PropertyGuid& formatId)
{
    auto it = std::find_if(m_sections.begin(), m_sections.end(),
                           [&formatId](const auto& s) { return s->GetFormatID() == formatId; });
    if (it == m_sections.end())
        return;
    m_sections.erase(it);
    // After a failed read the count can exceed the list (header says 3, one section read), so it
    // is stepped down, not recomputed. The test keeps the unsigned value from wrapping.
    if (m_sectionCount > 0)
        --m_sectionCount;
}

void CPropertySet::RemoveAll()
{
    m_sections.clear();
    m_sectionCount = 0;
}

CPropertySection* CPropertySet::GetSection(const PropertyGuid& formatId) const
{
    for (const auto& section : m_sections) {
        if (section->GetFormatID() == formatId)
            return section.get();
    }
    return nullptr;
}

// The set owns the section. The pointer survives growth of the list, which moves just the owning
// pointers, but not the section's removal, RemoveAll or a new read.
CPropertySection* CPropertySet::AddSection(const PropertyGuid& formatId)
{
    if (CPropertySection* section = GetSection(formatId))
        return section;
    m_sections.push_back(std::make_unique<CPropertySection>(formatId));
    ++m_sectionCount;
    return m_sections.back().get();
}

CProperty* CPropertySet::GetProperty(const PropertyGuid& formatId, std::uint32_t id) const
{
    CPropertySection* section = GetSection(formatId);
    return section ? section->GetProperty(id) : nullptr;
}

void CPropertySet::AddProperty(const PropertyGuid& formatId, std::unique_ptr<CProperty> property)
{
    AddSection(formatId)->AddProperty(std::move(property));
}

bool CPropertySet::WriteToStream(platform::ByteStream& stream)
{
    // Taken from the list, because the count may still be the one a failed read left.
    m_sectionCount = static_cast<std::uint32_t>(m_sections.size());
    std::uint8_t header[kHeaderSize];
    std::memcpy(header, &m_byteOrder, 2);
    std::memcpy(header + 2, &m_formatVersion, 2);
    std::memcpy(header + 4, &m_osVersion, 4);
    std::memcpy(header + 8, m_classId.data(), 16);
    std::memcpy(header + 24, &m_sectionCount, 4);
    try {
        const std::uint64_t start = stream.GetPosition();
        stream.Write(header, sizeof header);
        if (m_sectionCount == 0)
            return true;
        const std::uint64_t directory = stream.GetPosition();
        // Leaves room for the directory, as an offset is known only once its section's start is
        // reached. With two sections the directory fills bytes 28 to 67 and the first body starts
        // at offset 68.
        stream.Seek(directory + kDirectoryEntrySize * m_sections.size());
        for (std::size_t i = 0; i < m_sections.size(); ++i) {
            CPropertySection& section = *m_sections[i];
            const std::uint64_t sectionStart = stream.GetPosition();
            // Offsets count from the start of the set, as the reader takes them.
            if (sectionStart - start > 0xFFFFFFFFu || !section.WriteToStream(stream))
                return false;
            const auto offset = static_cast<std::uint32_t>(sectionStart - start);
            const std::uint64_t end = stream.GetPosition();
            stream.Seek(directory + kDirectoryEntrySize * i);
            stream.Write(section.GetFormatID().data(), 16);
            stream.Write(&offset, 4);
            // Returns from the directory entry to the end of the body, where the next section
            // starts; after the last one the stream stands behind the whole set.
            stream.Seek(end);
        }
    } catch (const platform::Exception&) {
        return false;
    }
    return true;
}

bool CPropertySet::ReadFromStream(platform::ByteStream& stream)
{
    m_lastError = PropertyError::none;
    RemoveAll();
    const std::uint64_t start = stream.GetPosition();
    const std::uint64_t streamLength = stream.GetLength();
    PropertyReadContext context{stream.BytesLeft()};
    auto fail = [this, &context](PropertyError error) {
        context.Fail(error);
        m_lastError = context.error;
        return false;
    };
    try {
        std::uint8_t header[kHeaderSize];
        if (stream.Read(header, sizeof header) != sizeof header)
            return fail(PropertyError::shortRead);
        context.Charge(kHeaderSize);
        std::uint32_t count = 0;
        std::memcpy(&m_byteOrder, header, 2);
        std::memcpy(&m_formatVersion, header + 2, 2);
        std::memcpy(&m_osVersion, header + 4, 4);
        std::memcpy(m_classId.data(), header + 8, 16);
        std::memcpy(&count, header + 24, 4);
        // Set before any section is read, so the count can be larger than the list when a later
        // entry fails.
        m_sectionCount = count; // as read, like the rest of the header
        const std::uint64_t directory = start + kHeaderSize;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Computed in 64 bits, so a huge count cannot wrap the position; the loop stops at the
            // first entry that does not fit in the stream.
            const std::uint64_t entryPosition = directory + kDirectoryEntrySize * std::uint64_t(i);
            if (entryPosition + kDirectoryEntrySize > streamLength)
                return fail(PropertyError::shortRead);
            // The context starts with the bytes left in the stream. Header and entries are charged
            // to it and the sections get the same context; a refused charge here ends the read as
            // overlapping.
            if (!context.Charge(kDirectoryEntrySize))
                return fail(PropertyError::overlapping);
            std::uint8_t entry[kDirectoryEntrySize];
            stream.Seek(entryPosition);
            if (stream.Read(entry, sizeof entry) != sizeof entry)
                return fail(PropertyError::shortRead);
            PropertyGuid formatId;
            std::uint32_t offset = 0;
            std::memcpy(formatId.data(), entry, 16);
            std::memcpy(&offset, entry + 16, 4);
            if (start + offset >= streamLength)
                return fail(PropertyError::offsetOutsideStream);
            stream.Seek(start + offset);
            auto section = std::make_unique<CPropertySection>(formatId);
            bool read = section->ReadFromStream(stream, start, context);
            // Appended before the result is tested, which is what keeps the properties of a
            // section that failed halfway.
            m_sections.push_back(std::move(section));
            if (!read)
                return fail(context.error);
        }
    } catch (const platform::Exception&) {
        return fail(PropertyError::shortRead);
    }
    return true;
}
