// Shared pieces of the project tests: an attached-file list standing in for the open project, and
// archive round trips.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "project/attached_file.h"

namespace projecttest {

// The open project's attached-file list while the object lives: entries by id with reference counts.
class TestAttachedFileList : public CAttachedFileList {
public:
    TestAttachedFileList() { SetOpenAttachedFileList(this); }
    ~TestAttachedFileList() override { SetOpenAttachedFileList(nullptr); }

    std::int32_t AddAttachedFile(const CAttachedFile& file) override;
    bool AddAttachedFileReference(std::int32_t id) override;
    void ReleaseAttachedFile(std::int32_t id) override;
    CAttachedFile* FindAttachedFile(std::int32_t id) override;

    std::int32_t References(std::int32_t id) const;
    // The sum of all reference counts.
    std::int32_t TotalReferences() const;
    std::size_t EntryCount() const { return m_entries.size(); }

private:
    struct Entry {
        std::unique_ptr<CAttachedFile> file;
        std::int32_t references = 0;
    };
    std::map<std::int32_t, Entry> m_entries;
};

// Writes the object's Serialize form (or, with asObject, the object with its class record) into bytes.
std::string Store(platform::ArchiveObject& object);
std::string StoreObject(const platform::ArchiveObject* object);
// Reads bytes into the object's Serialize form.
void Load(platform::ArchiveObject& object, const std::string& bytes);

// Reads one object of class T with its class record; the caller owns it.
template <class T> std::unique_ptr<T> LoadObject(const std::string& bytes)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    return std::unique_ptr<T>(ar.ReadOwnedObject<T>());
}

// Little-endian byte builders for hand-made archives.
std::string U8(std::uint8_t v);
std::string U16(std::uint16_t v);
std::string U32(std::uint32_t v);
std::string F64(double v);
// The archive string form of a short text.
std::string Text(const std::string& s);
// A new class record tag: 0xFFFF, schema, name length, name.
std::string ClassRecord(const std::string& name, std::uint16_t schema);

} // namespace projecttest
