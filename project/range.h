// One marked stretch of a measurement's samples: a closed interval of sample indexes with a name and an
// optional attached file (usually the sound recording of the stretch).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/archive.h"

class CAttachedFile;

// Start and end of an interval; no archive form of its own.
template <class TStart, class TEnd> class CRangeTemplate : public platform::ArchiveObject {
public:
    CRangeTemplate() = default;
    CRangeTemplate(TStart s, TEnd e) : start(s), end(e) {}

    TStart start{};
    TEnd end{};
};

// A range that holds an attached-file id holds one reference on that entry of the open project's
// attached-file list (GetOpenAttachedFileList): construction, copying and assignment take one,
// assignment and destruction give it back; moving hands the reference on and leaves the source
// without a file. Without an open project a range has no file. A range is kept small (marker lists
// hold hundreds of thousands of them side by side): a name is held apart only when it is not empty.
class CRange : public CRangeTemplate<std::int32_t, std::int32_t> {
    DECLARE_ARCHIVE_SERIAL(CRange)

public:
    static constexpr std::uint32_t kSchema = 4;

    // 0..0, no name, no file (id -1).
    CRange();
    // Registers the attached-file record (path, sound offset, embedded flag, second text) with the open
    // project, also with an empty path: callers that want no file pass "", 0, 1, "".
    CRange(std::int32_t start, std::int32_t end, const std::string& name, const std::string& path,
           std::int32_t soundOffset, std::int32_t embedded, const std::string& secondText);
    // A range without a file: the record "", 0, 1, "".
    CRange(std::int32_t start, std::int32_t end, const std::string& name = {});
    CRange(const CRange& other);
    CRange(CRange&& other) noexcept;
    CRange& operator=(const CRange& other);
    CRange& operator=(CRange&& other) noexcept;
    ~CRange() override;

    std::string GetName() const { return m_pName ? *m_pName : std::string(); }
    void SetName(const std::string& name);
    void SetBounds(std::int32_t s, std::int32_t e)
    {
        start = s;
        end = e;
    }

    std::int32_t GetAttachedFileId() const { return m_nFileId; }
    // An entry whose path is not empty.
    bool HasAttachedFile() const;
    // An entry whose path, upper-cased, contains ".WAV".
    bool HasSoundFile() const;
    std::string GetAttachedFilePath() const;
    std::string GetAttachedFileText() const;
    std::int32_t GetSoundOffset() const;
    // The same: the start of the marked stretch in the attached file, in milliseconds.
    std::int32_t GetFileOffset() const { return GetSoundOffset(); }
    std::int32_t IsAttachedFileEmbedded() const;
    // Registers a copy of the entry with the new offset (entries are shared, never changed in place).
    void SetSoundOffset(std::int32_t milliseconds);

    void Serialize(platform::Archive& ar) override;

private:
    void Register(const CAttachedFile& file);
    void ReleaseFile();
    // Takes a reference of its own on the entry with that id, when the open project has it.
    void TakeReference(std::int32_t id);

    std::unique_ptr<std::string> m_pName; // null for an empty name
    std::int32_t m_nFileId = -1;
    CAttachedFile* m_pFile = nullptr;
};
