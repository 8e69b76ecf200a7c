/*
 * Holds a sample interval with an optional name and a counted reference to an entry in the open
 * project's attached-file list. Register adds a record and TakeReference joins an existing entry
 * by id; both overwrite the id and pointer, so a range that already has a file must go through
 * ReleaseFile first. The getters read through the pointer and give empty or 0 without one.
 * Serialize stores just the id, so the record itself lives in the list.
 */
#include "project/range.h"

#include "project/attached_file.h"

// Serialize picks the layout by this schema number, so a change to the stored fields needs a new
// number and a branch of its own.
IMPLEMENT_ARCHIVE_SERIAL(CRange, platform::ArchiveObject, platform::kVersionableSchema | CRange::kSchema)

CRange::CRange() = default;

CRange::CRange(std::int32_t s, std::int32_t e, const std::string& name, const std::string& path,
               std::int32_t soundOffset, std::int32_t embedded, const std::string& secondText)
    : CRangeTemplate(s, e)
{
    SetName(name);
    Register(CAttachedFile(path, soundOffset, embedded, secondText));
}

CRange::CRange(std::int32_t s, std::int32_t e, const std::string& name) : CRange(s, e, name, {}, 0, 1, {}) {}

CRange::CRange(const CRange& other) : CRangeTemplate(other.start, other.end)
{
    if (other.m_pName)
        m_pName = std::make_unique<std::string>(*other.m_pName);
    TakeReference(other.m_nFileId);
}

CRange::CRange(CRange&& other) noexcept
    : CRangeTemplate(other.start, other.end), m_pName(std::move(other.m_pName)), m_nFileId(other.m_nFileId),
      m_pFile(other.m_pFile)
{
    // Without this the source's destructor would give back the reference that now belongs to this
    // range.
    other.m_nFileId = -1;
    other.m_pFile = nullptr;
}

CRange& CRange::operator=(const CRange& other)
{
    // On self-assignment ReleaseFile would reset the id to -1 before TakeReference could read it,
    // and the file would be lost.
    if (this == &other)
        return *this;
    start = other.start;
    end = other.end;
    SetName(other.GetName());
    ReleaseFile();
    TakeReference(other.m_nFileId);
    return *this;
}

CRange& CRange::operator=(CRange&& other) noexcept
{
    if (this == &other)
        return *this;
    start = other.start;
    end = other.end;
    m_pName = std::move(other.m_pName);
    // Must come before the new id is stored, since it releases by the present m_nFileId.
    ReleaseFile();
    m_nFileId = other.m_nFileId;
    m_pFile = other.m_pFile;
    other.m_nFileId = -1;
    other.m_pFile = nullptr;
    return *this;
}

void CRange::SetName(const std::string& name)
{
    if (name.empty())
        m_pName.reset();
    else if (m_pName)
        *m_pName = name;
    else
        m_pName = std::make_unique<std::string>(name);
}

CRange::~CRange()
{
    ReleaseFile();
}

void CRange::Register(const CAttachedFile& file)
{
    m_nFileId = -1;
    m_pFile = nullptr;
    if (CAttachedFileList* list = GetOpenAttachedFileList()) {
        m_nFileId = list->AddAttachedFile(file);
        m_pFile = list->FindAttachedFile(m_nFileId);
    }
}

void CRange::ReleaseFile()
{
    // The pointer, not the id, shows that a reference is held. An id of 7 taken without an open
    // project leaves the pointer null, so nothing is given back for it.
    if (m_pFile)
        if (CAttachedFileList* list = GetOpenAttachedFileList())
            list->ReleaseAttachedFile(m_nFileId);
    m_pFile = nullptr;
    m_nFileId = -1;
}

void CRange::TakeReference(std::int32_t id)
{
    // Kept even when no entry is found, so copying and storing the range still pass the id on.
    m_nFileId = id;
    m_pFile = nullptr;
    CAttachedFileList* list = GetOpenAttachedFileList();
    if (!list || id == -1)
        return;
    // The entry with this id, also where an equal entry comes first in the list: the stored id is
    // what the project's list keeps and merges by.
    if (list->AddAttachedFileReference(id))
        m_pFile = list->FindAttachedFile(id);
}

bool CRange::HasAttachedFile() const
{
    // The pointer alone is not enough: a range built without a file still registers a record with
    // an empty path.
    return m_pFile && !m_pFile->GetName().empty();
}

bool CRange::HasSoundFile() const
{
    return m_pFile && m_pFile->IsSoundFile();
}

std::string CRange::GetAttachedFilePath() const
{
    return m_pFile ? m_pFile->GetName() : std::string();
}

std::string CRange::GetAttachedFileText() const
{
    return m_pFile ? m_pFile->GetLocation() : std::string();
}

std::int32_t CRange::GetSoundOffset() const
{
    return m_pFile ? m_pFile->GetSoundOffset() : 0;
}

std::int32_t CRange::IsAttachedFileEmbedded() const
{
    return m_pFile ? m_pFile->GetEmbedded() : 0;
}

void CRange::SetSoundOffset(std::int32_t milliseconds)
{
    if (!m_pFile)
        return;
    // Copied before the release, which clears m_pFile and may give back the entry's last
    // reference. Other ranges on the old entry keep their offset, and this range may get another
    // id.
    CAttachedFile changed = *m_pFile;
    changed.SetSoundOffset(milliseconds);
    ReleaseFile();
    Register(changed);
}

void CRange::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << start << end << GetName() << m_nFileId;
        return;
    }
    // Every schema reads: a range of another version than 1 to 4 gives its start, its end and, above
    // version 1, its name.
    const std::uint32_t schema = ar.GetObjectSchema();
    // Every schema starts without a file; schemas 1 and 2 leave it so. Schema 1 also leaves the
    // name untouched.
    ReleaseFile();
    ar >> start >> end;
    if (schema >= 2) {
        std::string name;
        ar >> name;
        SetName(name);
    }
    if (schema == 3) {
        std::string path, secondText;
        std::int32_t soundOffset, embedded;
        ar >> path >> soundOffset >> embedded >> secondText;
        Register(CAttachedFile(path, soundOffset, embedded, secondText));
    } else if (schema == 4) {
        // The attached-file list has to be loaded by now. Otherwise the id is kept, but the range
        // has no file.
        std::int32_t id;
        ar >> id;
        TakeReference(id);
    }
}
