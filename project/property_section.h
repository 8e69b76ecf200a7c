// The properties of one format id in a serialized property set, with an optional name dictionary
// (property id 0).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "project/property.h"

class CPropertySection : public platform::ArchiveObject {
public:
    CPropertySection() = default;
    explicit CPropertySection(const PropertyGuid& formatId) : m_formatId(formatId) {}

    // Sets the property with this id, or appends a new one. Fails when the type is not supported
    // (a new property is then not appended).
    bool Set(std::uint32_t id, const void* value, std::uint32_t type);
    // Changes the value of an existing property with a non-zero type, keeping its type.
    bool Set(std::uint32_t id, const void* value);
    const void* Get(std::uint32_t id, std::uint32_t* length = nullptr) const;

    void Remove(std::uint32_t id);
    void RemoveAll();
    // The first property with this id in list order, or null.
    CProperty* GetProperty(std::uint32_t id) const;
    // Appends the property; returns the new count.
    std::uint32_t AddProperty(std::unique_ptr<CProperty> property);

    // Names are kept lower-cased. SetName fails when the name is already in the table.
    bool SetName(std::uint32_t id, std::string_view name);
    bool GetID(std::string_view name, std::uint32_t* id) const;
    void SetSectionName(std::string name) { m_sectionName = std::move(name); }
    const std::string& GetSectionName() const { return m_sectionName; }
    const std::map<std::string, std::uint32_t>& GetNames() const { return m_names; }

    const PropertyGuid& GetFormatID() const { return m_formatId; }
    void SetFormatID(const PropertyGuid& formatId) { m_formatId = formatId; }
    // Size and count as last read or written; the count then follows additions and removals. A count
    // read counts the name dictionary too, which the list holds only once the section is written.
    std::uint32_t GetSize() const { return m_size; }
    std::uint32_t GetCount() const { return m_count; }
    const std::vector<std::unique_ptr<CProperty>>& GetList() const { return m_properties; }

    // Writes the section at the stream's position; the dictionary (property id 0) is always
    // written, and is appended to the list when it is not there.
    bool WriteToStream(platform::ByteStream& stream);
    bool ReadFromStream(platform::ByteStream& stream, std::uint64_t setStart);
    bool ReadFromStream(platform::ByteStream& stream, std::uint64_t setStart, PropertyReadContext& context);

private:
    bool WriteDictionary(platform::ByteStream& stream) const;
    bool ReadDictionary(platform::ByteStream& stream, PropertyReadContext& context);

    PropertyGuid m_formatId{};
    std::uint32_t m_size = 0;
    std::uint32_t m_count = 0;
    std::vector<std::unique_ptr<CProperty>> m_properties;
    std::map<std::string, std::uint32_t> m_names;
    std::string m_sectionName;
};

// Lower case of a UTF-8 text as the name dictionary compares names: ASCII and Latin-1 letters.
std::string PropertyNameLower(std::string_view name);
