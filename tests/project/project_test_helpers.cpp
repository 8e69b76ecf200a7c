/*
 * Gives the project tests a reference-counted list of attached files and turns objects into byte
 * strings and back, so that archives can be compared with bytes built by hand. Store and Load
 * handle an object's Serialize content alone, while StoreObject writes through WriteObject and
 * pairs with the header's LoadObject. List entries are never erased, so an id keeps its meaning
 * after its last release.
 */
#include "project_test_helpers.h"

#include <cstring>

#include <gtest/gtest.h>

#include "app/locale_settings.h"

namespace {

// Names, units and header rows use the locale's separators and formats, read as at start-up.
class LocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ReadLocaleSettings(); }
};
// Registered during static initialization, so the locale is read before the first test without a
// custom main.
const ::testing::Environment* const kLocaleEnvironment =
    ::testing::AddGlobalTestEnvironment(new LocaleEnvironment); // gtest owns it

} // namespace

namespace projecttest {

std::int32_t TestAttachedFileList::AddAttachedFile(const CAttachedFile& file)
{
    // Equal files share one entry: a second add raises the count and returns the same id.
    for (auto& [id, entry] : m_entries)
        if (*entry.file == file) {
            ++entry.references;
            return id;
        }
    // Takes the lowest free id from 1 up, so 0 is never handed out.
    std::int32_t id = 1;
    while (m_entries.count(id))
        ++id;
    m_entries[id] = Entry{std::make_unique<CAttachedFile>(file), 1};
    return id;
}

bool TestAttachedFileList::AddAttachedFileReference(std::int32_t id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return false;
    ++it->second.references;
    return true;
}

void TestAttachedFileList::ReleaseAttachedFile(std::int32_t id)
{
    // The entry stays at count 0, so FindAttachedFile still finds it; an unknown id is ignored.
    auto it = m_entries.find(id);
    if (it != m_entries.end())
        --it->second.references;
}

CAttachedFile* TestAttachedFileList::FindAttachedFile(std::int32_t id)
{
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second.file.get();
}

std::int32_t TestAttachedFileList::References(std::int32_t id) const
{
    auto it = m_entries.find(id);
    return it == m_entries.end() ? 0 : it->second.references;
}

std::int32_t TestAttachedFileList::TotalReferences() const
{
    std::int32_t total = 0;
    for (const auto& entry : m_entries)
        total += entry.second.references;
    return total;
}

std::string Store(platform::ArchiveObject& object)
{
    platform::MemoryStream stream;
    {
        // The inner scope ends the archive before the stream is read.
        platform::Archive ar(stream, platform::Archive::store);
        object.Serialize(ar);
        ar.Flush();
    }
    return stream.ToString();
}

std::string StoreObject(const platform::ArchiveObject* object)
{
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        ar.WriteObject(object);
        ar.Flush();
    }
    return stream.ToString();
}

void Load(platform::ArchiveObject& object, const std::string& bytes)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    object.Serialize(ar);
}

std::string U8(std::uint8_t v)
{
    return std::string(1, char(v));
}

std::string U16(std::uint16_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8)};
}

std::string U32(std::uint32_t v)
{
    // Low half first: 0x11223344 becomes 44 33 22 11.
    return U16(v & 0xFFFF) + U16(v >> 16);
}

std::string F64(double v)
{
    std::string bytes(8, '\0');
    // Copies the host's byte order, so the result is little-endian only on a little-endian host.
    std::memcpy(bytes.data(), &v, 8);
    return bytes;
}

std::string Text(const std::string& s)
{
    // The length is a single byte, so "abc" becomes 03 61 62 63.
    return std::string(1, char(s.size())) + s;
}

std::string ClassRecord(const std::string& name, std::uint16_t schema)
{
    return U16(0xFFFF) + U16(schema) + U16(static_cast<std::uint16_t>(name.size())) + name;
}

} // namespace projecttest
