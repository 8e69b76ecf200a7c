// An OLE serialized property set in memory: the set header and its sections, read from and written
// to a stream of bytes (a compound file's stream, or memory).
#pragma once

#include <memory>
#include <vector>

#include "project/property_section.h"

class CPropertySet : public platform::ArchiveObject {
public:
    // The OS version written into new sets: Windows version 6.0 (low word: major, then minor) on the
    // 32-bit Windows platform (0x00020000).
    static constexpr std::uint32_t kDefaultOsVersion = 0x00020006;

    CPropertySet() = default;
    explicit CPropertySet(const PropertyGuid& classId) : m_classId(classId) {}

    // Sets the property in the section of this format id (appended when missing). Fails only for an
    // unsupported type.
    bool Set(const PropertyGuid& formatId, std::uint32_t id, const void* value, std::uint32_t type);
    // Changes the value of an existing property, keeping its type.
    bool Set(const PropertyGuid& formatId, std::uint32_t id, const void* value);
    const void* Get(const PropertyGuid& formatId, std::uint32_t id, std::uint32_t* length = nullptr) const;

    void RemoveProperty(const PropertyGuid& formatId, std::uint32_t id);
    void RemoveSection(const PropertyGuid& formatId);
    void RemoveAll();
    CPropertySection* GetSection(const PropertyGuid& formatId) const;
    // The section of this format id, appended when missing.
    CPropertySection* AddSection(const PropertyGuid& formatId);
    CProperty* GetProperty(const PropertyGuid& formatId, std::uint32_t id) const;
    void AddProperty(const PropertyGuid& formatId, std::unique_ptr<CProperty> property);

    std::uint16_t GetByteOrder() const { return m_byteOrder; }
    std::uint16_t GetFormatVersion() const { return m_formatVersion; }
    void SetFormatVersion(std::uint16_t version) { m_formatVersion = version; }
    std::uint32_t GetOSVersion() const { return m_osVersion; }
    void SetOSVersion(std::uint32_t version) { m_osVersion = version; }
    const PropertyGuid& GetClassID() const { return m_classId; }
    void SetClassID(const PropertyGuid& classId) { m_classId = classId; }
    // The number of sections as last read (the header's, also when a section fails) or written; it then
    // follows additions and removals.
    std::uint32_t GetCount() const { return m_sectionCount; }
    const std::vector<std::unique_ptr<CPropertySection>>& GetList() const { return m_sections; }

    // Writes the set at the stream's position; offsets count from there.
    bool WriteToStream(platform::ByteStream& stream);
    // Reads a set starting at the stream's position. On failure the sections and properties read so
    // far stay, and GetLastError tells why.
    bool ReadFromStream(platform::ByteStream& stream);
    PropertyError GetLastError() const { return m_lastError; }

private:
    std::uint16_t m_byteOrder = 0xFFFE;
    std::uint16_t m_formatVersion = 0;
    std::uint32_t m_osVersion = kDefaultOsVersion;
    PropertyGuid m_classId{};
    std::uint32_t m_sectionCount = 0;
    std::vector<std::unique_ptr<CPropertySection>> m_sections;
    PropertyError m_lastError = PropertyError::none;
};
