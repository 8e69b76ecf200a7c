// A file attached to the project (usually a sound recording), shared by the marker ranges that refer to
// it by id. The project document owns the entries and counts the references (CAttachedFileList).
#pragma once

#include <cstdint>
#include <string>

#include "platform/archive.h"

class CAttachedFile : public platform::ArchiveObject {
    DECLARE_ARCHIVE_SERIAL(CAttachedFile)

public:
    CAttachedFile() = default;
    CAttachedFile(std::string name, std::int32_t soundOffset, std::int32_t embedded, std::string location)
        : m_strName(std::move(name)), m_nSoundOffset(soundOffset), m_bEmbedded(embedded),
          m_strLocation(std::move(location))
    {
    }
    CAttachedFile(const CAttachedFile&) = default;
    CAttachedFile& operator=(const CAttachedFile&) = default;

    // The attachment's file name (the path a range shows); also the name of the embedded copy.
    const std::string& GetName() const { return m_strName; }
    // Milliseconds into the file at which the referencing range starts.
    std::int32_t GetSoundOffset() const { return m_nSoundOffset; }
    // 1: copied into the project's embedded-files folder; 0: linked where it is.
    std::int32_t GetEmbedded() const { return m_bEmbedded; }
    // The full path that playback opens.
    const std::string& GetLocation() const { return m_strLocation; }
    void SetSoundOffset(std::int32_t offset) { m_nSoundOffset = offset; }
    void SetLocation(std::string location) { m_strLocation = std::move(location); }

    // The project document's bookkeeping (not stored).
    std::int32_t GetId() const { return m_nId; }
    void SetId(std::int32_t id) { m_nId = id; }
    std::int32_t GetRefCount() const { return m_nRefCount; }
    void SetRefCount(std::int32_t count) { m_nRefCount = count; }
    bool IsCopyPending() const { return m_bCopyPending; }
    void SetCopyPending(bool pending) { m_bCopyPending = pending; }

    // The name, upper-cased, contains ".WAV".
    bool IsSoundFile() const;
    // Equal sound offsets, embedded flags, names and locations (exact texts).
    bool operator==(const CAttachedFile& other) const;

    // The plain record: name, sound offset, embedded flag, location, id.
    void WriteRecord(platform::Archive& ar) const;
    void ReadRecord(platform::Archive& ar);
    // The same record; the stored schema is read and ignored.
    void Serialize(platform::Archive& ar) override;

private:
    std::string m_strName;
    std::int32_t m_nSoundOffset = 0;
    std::int32_t m_bEmbedded = 1;
    std::string m_strLocation;
    std::int32_t m_nRefCount = 0;
    std::int32_t m_nId = 0;
    bool m_bCopyPending = false;
};

// The open project's list of attached files, as the marker ranges reach it. The project document
// implements it; entries are shared among equal files and counted per reference.
class CAttachedFileList {
public:
    virtual ~CAttachedFileList() = default;
    // One more reference on an equal entry and its id, or a new entry with one reference and its id.
    virtual std::int32_t AddAttachedFile(const CAttachedFile& file) = 0;
    // One more reference on the entry with that id itself (not on an equal one); false without one.
    virtual bool AddAttachedFileReference(std::int32_t id) = 0;
    // One reference less on the entry with that id.
    virtual void ReleaseAttachedFile(std::int32_t id) = 0;
    // The entry with that id, or null. Entries stay at their address while the project is open.
    virtual CAttachedFile* FindAttachedFile(std::int32_t id) = 0;
};

// The attached-file list of the open project, or null when no project is open.
CAttachedFileList* GetOpenAttachedFileList();
void SetOpenAttachedFileList(CAttachedFileList* list);
