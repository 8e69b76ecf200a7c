#include "project/main_doc.h"

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/compound_file.h"
#include "platform/encoding.h"
#include "platform/folder_handles.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/replace_file.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info_hold.h"
#include "project/message_text.h"
#include "project/project_file_errors.h"
#include "project/project_root.h"
#include "project/tree_manager.h"
#include "values/zr_time.h"

IMPLEMENT_ARCHIVE_SERIAL(CMainDoc, platform::ArchiveObject, platform::kVersionableSchema | 1)

namespace fs = std::filesystem;

namespace {

constexpr unsigned IDS_ERROR_COPYING = 101;
constexpr unsigned IDS_TO = 103;
constexpr unsigned IDS_DELETE_EMBEDDED_FILE = 110;
constexpr unsigned IDS_UNTITLED = 163;
constexpr unsigned IDS_DELETE_EMBEDDED_CAPTION = 434;
constexpr unsigned IDP_FILE_NOT_FOUND = 1031;
constexpr unsigned IDP_ACCESS_DENIED = 1032;
constexpr unsigned IDP_TOO_MANY_OPEN_FILES = 1033;
constexpr unsigned IDP_SHARE_VIOLATION = 1034;
constexpr unsigned IDP_OLD_LIBRARY = 1035;
constexpr unsigned IDP_INSUFFICIENT_MEMORY = 1036;
constexpr unsigned IDP_NOT_A_STORAGE = 1037;
constexpr unsigned IDP_DISK_FULL = 1039;
constexpr unsigned IDP_ASK_TO_SAVE = 61699;
constexpr unsigned IDP_INVALID_FORMAT = 61709;

constexpr std::size_t kMaxPathInMessage = 259;

std::int32_t g_projectFlag = 0;

// A path as a message shows it: a long one keeps the file's own name whole and as much of the end of
// its folder as fits, cut where a character (and, where one lies there, a folder) starts, after "…";
// control and invisible characters shown escaped.
std::string CutPathInMessage(const std::string& path)
{
    if (path.size() <= kMaxPathInMessage)
        return path;
    static constexpr std::string_view kEllipsis = "\u2026";
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;                             // a name alone stays whole
    const std::string name = path.substr(slash); // "/name"
    const std::size_t room = kMaxPathInMessage > name.size() + kEllipsis.size()
                                 ? kMaxPathInMessage - name.size() - kEllipsis.size()
                                 : 0;
    std::size_t start = slash - std::min(room, slash);
    while (start < slash && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80)
        ++start;
    if (const std::size_t folder = path.find('/', start); folder < slash)
        start = folder;
    return std::string(kEllipsis) + path.substr(start, slash - start) + name;
}

std::string PathInMessage(const std::string& path)
{
    return platform::ShownInMessage(CutPathInMessage(path));
}

std::string WithPath(const std::string& text, const std::string& path)
{
    return FormatMessageText(text, PathInMessage(path));
}

void ShowMessage(const std::string& text)
{
    platform::CurrentPrompts().MessageBox(text, {}, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// The process-wide values a load changes, restored when it fails.
struct LoadState {
    std::int32_t projectFlag = g_projectFlag;
    std::int32_t archiveTimeOffset = CZRTime::GetArchiveTimeOffset();
    CMainDoc* openProject = GetMainApp().m_pOpenProject;
    CAttachedFileList* openList = GetOpenAttachedFileList();

    void Restore() const
    {
        g_projectFlag = projectFlag;
        CZRTime::SetArchiveTimeOffset(archiveTimeOffset);
        GetMainApp().m_pOpenProject = openProject;
        SetOpenAttachedFileList(openList);
    }
};

// Puts back the archive time offset found when it was made, on every way out.
class ArchiveTimeOffsetScope {
public:
    ArchiveTimeOffsetScope() = default;
    ~ArchiveTimeOffsetScope() { CZRTime::SetArchiveTimeOffset(m_saved); }
    ArchiveTimeOffsetScope(const ArchiveTimeOffsetScope&) = delete;
    ArchiveTimeOffsetScope& operator=(const ArchiveTimeOffsetScope&) = delete;

private:
    std::int32_t m_saved = CZRTime::GetArchiveTimeOffset();
};

bool SamePath(const std::string& a, const std::string& b)
{
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

// The beginning of an older flat project file, as the project's archive writes it: no embedded items,
// a version this program reads and the project's mark.
bool HasFlatProjectHeader(platform::CompoundStorage& storage)
{
    std::shared_ptr<platform::CompoundStream> stream;
    if (platform::StorageFailed(storage.OpenStream(
            CMainDoc::kContentsStream, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream)))
        return false;
    std::uint8_t head[12] = {};
    std::size_t read = 0;
    if (platform::StorageFailed(stream->ReadBytes(head, sizeof head, &read)) || read != sizeof head)
        return false;
    const auto word = [&head](int i) {
        return std::uint32_t(head[4 * i]) | std::uint32_t(head[4 * i + 1]) << 8 |
               std::uint32_t(head[4 * i + 2]) << 16 | std::uint32_t(head[4 * i + 3]) << 24;
    };
    return word(0) == 0 && word(1) >= 1 && word(1) <= CMainDoc::kVersion && word(2) == CMainDoc::kMagic;
}

} // namespace

CStorageStatusException::CStorageStatusException(platform::StorageStatus status, std::string why)
    : platform::Exception("storage status " + std::to_string(status)), m_sc(status), m_why(std::move(why))
{
}

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// ---- construction ----

CMainDoc::CMainDoc()
{
    m_pTreeManager = GetMainApp().GetTreeManager();
    if (!m_pTreeManager) {
        m_ownTree = std::make_unique<CTreeManager>();
        m_pTreeManager = m_ownTree.get();
    }
    InstallCommands();
}

CMainDoc::~CMainDoc()
{
    DeleteContents();
    if (GetMainApp().m_pOpenProject == this)
        GetMainApp().m_pOpenProject = nullptr;
    if (GetOpenAttachedFileList() == this)
        SetOpenAttachedFileList(nullptr);
}

void CMainDoc::InstallCommands()
{
    HandleCommand(ID_FILE_SAVE_PROJECT, [this] { DoFileSave(); });
    HandleCommand(ID_FILE_SAVE_PROJECT_AS, [this] { DoSaveAs(); });
    HandleCommand(ID_FILE_CLOSE_PROJECT, [this] {
        if (SaveModified())
            OnCloseDocument();
    });
    for (unsigned id : {ID_INSERT_RS232, ID_INSERT_PCCARD, ID_INSERT_APPLICATIONS})
        HandleCommand(id, [this, id] { RunImport(id); });
    HandleCommand(ID_IMPORT_RS232, [] {});
}

void CMainDoc::RunImport(unsigned command)
{
    CMeasurementBucket* bucket = m_pRoot ? m_pRoot->FindMeasurementBucket() : nullptr;
    if (!bucket)
        return;
    if (command == ID_INSERT_RS232)
        bucket->ImportViaRS232(true);
    else if (command == ID_INSERT_PCCARD)
        bucket->ImportFromPCCard(true);
    else
        bucket->ImportFromApplications(true);
}

// ---- attached files ----

std::int32_t CMainDoc::AddAttachedFile(const CAttachedFile& file)
{
    for (auto& entry : m_attachedFiles)
        if (*entry == file) {
            entry->SetRefCount(entry->GetRefCount() + 1);
            return entry->GetId();
        }
    std::int64_t id = 1;
    std::size_t at = m_attachedFiles.size();
    if (!m_attachedFiles.empty()) {
        id = static_cast<std::int64_t>(m_attachedFiles.back()->GetId()) + 1;
        for (std::size_t i = 0; i + 1 < m_attachedFiles.size(); ++i) {
            std::int64_t here = m_attachedFiles[i]->GetId();
            if (m_attachedFiles[i + 1]->GetId() > here + 1) {
                id = here + 1;
                at = i + 1;
                break;
            }
        }
        if (id > INT32_MAX) {
            // Every id up to the largest is taken in order: take the smallest positive one left.
            id = 1;
            while (FindAttachedFile(static_cast<std::int32_t>(id)))
                ++id;
            at = 0;
            while (at < m_attachedFiles.size() && m_attachedFiles[at]->GetId() < id)
                ++at;
        }
    }
    auto entry = std::make_unique<CAttachedFile>(file);
    entry->SetId(static_cast<std::int32_t>(id));
    entry->SetRefCount(1);
    entry->SetCopyPending(true);
    m_attachedFiles.insert(m_attachedFiles.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return static_cast<std::int32_t>(id);
}

bool CMainDoc::AddAttachedFileReference(std::int32_t id)
{
    CAttachedFile* entry = FindAttachedFile(id);
    if (entry)
        entry->SetRefCount(entry->GetRefCount() + 1);
    return entry != nullptr;
}

void CMainDoc::ReleaseAttachedFile(std::int32_t id)
{
    if (CAttachedFile* entry = FindAttachedFile(id))
        entry->SetRefCount(entry->GetRefCount() - 1);
}

CAttachedFile* CMainDoc::FindAttachedFile(std::int32_t id)
{
    for (auto& entry : m_attachedFiles)
        if (entry->GetId() == id)
            return entry.get();
    return nullptr;
}

// ---- the embedded-files folder ----

namespace {

// Removes the temporaries that saves of this user's cut short left beside the project file
// (platform::RemoveStaleSiblingFiles), in its folder and, for a link, in the folder of the file it
// leads to, where a save writes.
void RemoveLeftSaveTemporaries(const std::string& path)
{
    if (path.empty())
        return;
    std::vector<fs::path> files{fs::path(path)};
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        if (!SamePath(real, path))
            files.emplace_back(real);
        std::free(real);
    }
    for (const fs::path& file : files) {
        if (!file.has_filename())
            continue;
        std::error_code ec;
        const fs::path folder = fs::absolute(file, ec).parent_path();
        if (ec)
            continue;
        const platform::FolderHandle opened = platform::OpenChosenFolder(folder);
        if (opened)
            platform::RemoveStaleSiblingFiles(opened.Fd(), file.filename().string());
    }
}

// Copies the file source (the user's attachment) as the new file name in the opened folder folderFd:
// made there with O_CREAT|O_EXCL|O_NOFOLLOW (never over a name that is taken, never through a link)
// with the source's permission bits (no other user may write it); removed again when the copy fails.
// 0, or the error.
int CopyIntoFolder(const std::string& source, int folderFd, const std::string& name)
{
    // Looked at before it is opened, as every reader looks: what is no regular file is never opened.
    const int in = platform::OpenFileToRead(source);
    if (in < 0)
        return errno == ENXIO ? EINVAL : errno;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(in);
        return error;
    }
    const int out =
        ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        if (!platform::WriteWhole(out, std::string_view(buffer.data(), std::size_t(n)))) {
            error = errno ? errno : EIO;
            break;
        }
    }
    if (!error && ::fchmod(out, st.st_mode & 0755) != 0)
        error = errno;
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    if (error)
        ::unlinkat(folderFd, name.c_str(), 0);
    return error;
}

} // namespace

platform::FolderHandle CMainDoc::OpenEmbeddedFolder(bool make, bool say, platform::FolderHandle* madeIn)
{
    const fs::path folder = GetEmbeddedFolder();
    if (folder.empty() || !folder.has_filename())
        return {};
    const std::string name = folder.filename().string();
    auto refuse = [&](const std::string& why) {
        if (say && !m_bEmbeddedFolderRefused)
            ShowMessage("The folder \"" + folder.string() +
                        "\" is not used for the project's embedded files: " + why +
                        ". Nothing is copied into it or removed from it.");
        m_bEmbeddedFolderRefused = m_bEmbeddedFolderRefused || say;
        return platform::FolderHandle();
    };
    std::string why;
    platform::FolderHandle project = platform::OpenChosenFolder(folder.parent_path(), {}, &why);
    if (!project) {
        if (!make && errno == ENOENT)
            return {};
        if (say && !m_bEmbeddedFolderRefused)
            ShowMessage(why);
        m_bEmbeddedFolderRefused = m_bEmbeddedFolderRefused || say;
        return {};
    }
    bool madeNow = false;
    if (make) {
        if (::mkdirat(project.Fd(), name.c_str(), 0755) == 0)
            madeNow = true;
        else if (errno != EEXIST)
            return refuse(std::string("it cannot be made (") + std::strerror(errno) + ")");
    }
    platform::FolderHandle opened(
        ::openat(project.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened) {
        const int error = errno;
        if (error == ENOENT && !make)
            return {};
        struct stat entry {};
        if (::fstatat(project.Fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
            return refuse("it is a link");
        if (error == ENOTDIR)
            return refuse("it is not a folder");
        return refuse(std::strerror(error));
    }
    struct stat st {};
    if (::fstat(opened.Fd(), &st) != 0)
        return refuse(std::strerror(errno));
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return refuse("it belongs to another user");
    // A folder made here is 0755 whatever the umask.
    if (madeNow && st.st_uid == ::geteuid() &&
        (::fchmod(opened.Fd(), 0755) != 0 || ::fstat(opened.Fd(), &st) != 0))
        return refuse(std::strerror(errno));
    // Another user who may write it could rename a copy away and put a file of theirs in its place.
    if (!platform::ClosedToOthers(opened.Fd(), st))
        return refuse("other users may write it");
    if (madeNow && madeIn)
        *madeIn = std::move(project);
    return opened;
}

void CMainDoc::RemoveMadeEmbeddedFolder(MadeCopies& copies) const
{
    if (!copies.madeIn || !copies.folder)
        return;
    const std::string name = fs::path(GetEmbeddedFolder()).filename().string();
    // Only the folder this save made, while its name still leads to it; the system removes it only
    // when it is empty.
    struct stat made {
    }, named{};
    if (!name.empty() && ::fstat(copies.folder.Fd(), &made) == 0 &&
        ::fstatat(copies.madeIn.Fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(named.st_mode) && named.st_dev == made.st_dev && named.st_ino == made.st_ino)
        ::unlinkat(copies.madeIn.Fd(), name.c_str(), AT_REMOVEDIR);
    copies.madeIn = platform::FolderHandle();
}

std::string CMainDoc::GetEmbeddedFolder() const
{
    return EmbeddedFolderOf(m_strPath);
}

std::string CMainDoc::EmbeddedFolderOf(const std::string& projectPath)
{
    if (projectPath.empty())
        return {};
    fs::path path(projectPath);
    std::string file = path.filename().string();
    // The project's name: its file name up to the last dot, or the whole file name without one, so
    // that every project has a folder of its own.
    auto dot = file.rfind('.');
    std::string name = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    fs::path folder = path.parent_path() / (name + ".EMB");
    if (SamePath(folder.string(), projectPath))
        folder = path.parent_path() / (file + ".EMB");
    return folder.string();
}

bool CMainDoc::IsInsideEmbeddedFolder(const std::string& location) const
{
    std::string folder = GetEmbeddedFolder();
    if (folder.empty() || location.empty())
        return false;
    fs::path p = fs::path(location).lexically_normal();
    return IsPlainFileName(p.filename().string()) && SamePath(p.parent_path().string(), folder);
}

bool CMainDoc::NeedsCopy(const CAttachedFile& file) const
{
    return file.GetEmbedded() && IsPlainFileName(file.GetName()) &&
           !IsInsideEmbeddedFolder(file.GetLocation());
}

// ---- "Contents" ----

void CMainDoc::Serialize(platform::Archive& ar)
{
    if (ar.IsStoring()) {
        WriteContents(ar);
        return;
    }
    // A project read as an object inside another record that fails keeps nothing of what it read: the
    // nodes it made and no parent holds go at once (the others with them), so the references handed
    // out inside it do not keep the archive from discarding it (and the record around it).
    const std::uint32_t mark = ar.ReferenceMark();
    const std::uint32_t firstNode = CTreeItem::NextNodeId();
    // Its time stamps read with its own shift; what is read after it, with the shift found before it.
    const ArchiveTimeOffsetScope offset;
    try {
        ReadContents(ar);
    } catch (...) {
        CTreeItem::DeleteOrphansSince(firstNode);
        ar.ReturnToReferenceMark(mark);
        throw;
    }
}

void CMainDoc::WriteContents(platform::Archive& ar)
{
    std::uint32_t referenced = 0;
    for (auto& f : m_attachedFiles)
        if (f->GetRefCount() > 0)
            ++referenced;
    ar << std::uint32_t{0} << kVersion << kMagic << referenced;
    for (auto& f : m_attachedFiles)
        if (f->GetRefCount() > 0)
            f->WriteRecord(ar);
    ar << m_nTimeOffset;
    ar.WriteObject(m_pRoot);
    ar << kTrailer << g_projectFlag;
}

void CMainDoc::ReadContents(platform::Archive& ar)
{
    std::uint32_t items = 0, version = 0, magic = 0;
    ar >> items;
    // Projects hold no embedded OLE items; no class of this program could read one.
    if (items != 0)
        throw platform::ArchiveException(platform::ArchiveException::badClass);
    ar >> version;
    if (version < 1 || version > kVersion)
        throw platform::ArchiveException(platform::ArchiveException::badSchema);
    ar >> magic;
    if (magic != kMagic)
        throw platform::ArchiveException(platform::ArchiveException::badIndex);
    if (version == 3) {
        std::uint32_t count = 0;
        ar >> count;
        ar.CheckCount(count, 14); // two string lengths and three dwords at least
        std::vector<std::unique_ptr<CAttachedFile>> files;
        for (std::uint32_t i = 0; i < count; ++i) {
            auto f = std::make_unique<CAttachedFile>();
            f->ReadRecord(ar);
            f->SetRefCount(0);
            f->SetCopyPending(false);
            files.push_back(std::move(f));
        }
        // The list is kept ascending by id, as new ids are found in it.
        std::stable_sort(files.begin(), files.end(),
                         [](const auto& a, const auto& b) { return a->GetId() < b->GetId(); });
        m_attachedFiles = std::move(files);
    }
    if (version >= 2) {
        std::int32_t offset = 0;
        ar >> offset;
        m_nTimeOffset = offset;
        std::int64_t shift = offset == kNoTimeOffset ? 0 : std::int64_t{offset} - LocalTimeZoneOffset();
        CZRTime::SetArchiveTimeOffset(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(shift, INT32_MIN, INT32_MAX)));
    } else {
        // A project without a time offset is written back with none, which reads with no shift: its
        // time stamps are read so too, not with the shift of whichever project was loaded before.
        CZRTime::SetArchiveTimeOffset(0);
    }
    // The project's nodes go into its tree; the context before is back when the read ends, so a project
    // read inside another record (and deleted when that read fails) leaves no tree named behind.
    const CTreeItem::LoadContextScope loadContext(m_pTreeManager);
    auto* root = ar.ReadObjectAs<CProjectRoot>();
    if (!root)
        throw platform::ArchiveException(platform::ArchiveException::badClass);
    m_pRoot = root;
    std::uint32_t trailer = 0;
    std::int32_t flag = 0;
    ar >> trailer >> flag;
    g_projectFlag = flag;
}

// ---- new, open, save, close ----

bool CMainDoc::OnNewDocument()
{
    if (!platform::Document::OnNewDocument())
        return false;
    // A new project keeps its measurements' sub-storages in memory until it is saved to a file.
    m_rootStorage.reset();
    platform::CreateTemporaryCompoundFile(&m_rootStorage);
    if (!m_pRoot)
        m_pRoot =
            new CProjectRoot(m_pTreeManager, LoadResourceString(IDS_UNTITLED), 133, 132); // the tree owns it
    // The project's time offset is this computer's, so its time stamps are stored unshifted (the shift
    // a previous load left would be written into the stamps but not into the offset).
    m_nTimeOffset = LocalTimeZoneOffset();
    CZRTime::SetArchiveTimeOffset(0);
    g_projectFlag = 1;
    m_strPath.clear();
    if (m_strTitle.empty())
        platform::Document::SetTitle(LoadResourceString(IDS_UNTITLED));
    return m_pRoot->OnNewDocument();
}

bool CMainDoc::OnOpenDocument(const std::string& path)
{
    // Whatever the open meets is said, and the open fails: nothing it throws ends the program.
    try {
        std::shared_ptr<platform::CompoundStorage> storage;
        std::string error;
        platform::StorageStatus status = platform::OpenCompoundFile(
            path, platform::STGM_READWRITE | platform::STGM_TRANSACTED | platform::STGM_SHARE_DENY_WRITE,
            &storage, &error, kContentsStream);
        // A file that may not be written is opened to be read; one that is no project file, or is no
        // regular file, or was exchanged while it was opened, is not opened again.
        if (platform::StorageFailed(status) && status != platform::STG_E_FILEALREADYEXISTS &&
            error != platform::kNotARegularFile && error != platform::kTakenWhileOpened) {
            error.clear();
            status = platform::OpenCompoundFile(
                path, platform::STGM_READ | platform::STGM_TRANSACTED | platform::STGM_SHARE_DENY_WRITE,
                &storage, &error, kContentsStream);
        }
        if (status == platform::STG_E_ACCESSDENIED && error == platform::kNotARegularFile) {
            ShowMessage(WithPath("%1 is not a regular file and cannot be opened.", path));
            return false;
        }
        if (status == platform::STG_E_FILEALREADYEXISTS) {
            // Not a compound file: an older project file holds the project archive itself. It is read
            // as the stream "Contents", from the file opened and checked and only as far as the
            // archive asks, and saved as a compound file. Its beginning is checked first: any other
            // file is refused as a file of an invalid format before anything else of it is read.
            if (!storage || !HasFlatProjectHeader(*storage)) {
                ShowMessage(LoadResourceString(IDP_INVALID_FORMAT) + "\n" +
                            WithPath("%1 is damaged, or it is not a project file.", path));
                return false;
            }
            m_bFlatFile = true;
            if (!LoadFromStorage(storage, path)) {
                m_bFlatFile = false;
                return false;
            }
        } else if (platform::StorageFailed(status)) {
            // Where the file could not be opened for a cause its status names wrongly, the cause is
            // said (the reader's own descriptions and a file in use are said by their status).
            const bool saidByStatus = status == platform::STG_E_DOCFILECORRUPT ||
                                      status == platform::STG_E_INSUFFICIENTMEMORY ||
                                      status == platform::STG_E_SHAREVIOLATION;
            ReportStorageStatus(status, false, path, saidByStatus ? std::string() : error);
            return false;
        } else if (!LoadFromStorage(storage, path)) {
            return false;
        }
        m_strPath = path;
        SetPathName(path);
        // An embedded attachment whose copy was never made names its source: it is copied by the next
        // save.
        for (const auto& f : m_attachedFiles) {
            if (!f->GetEmbedded())
                continue;
            if (IsInsideEmbeddedFolder(f->GetLocation()))
                m_ownCopies.insert(f->GetLocation());
            else
                f->SetCopyPending(NeedsCopy(*f));
        }
        RemoveLeftSaveTemporaries(path);

        std::string folder = fs::path(path).parent_path().string();
        GetMainApp().WriteProfileString("Datapath", "Path", folder.c_str(), false, true);
        if (!folder.empty()) {
            std::error_code ec;
            fs::current_path(folder, ec);
        }
        return true;
    } catch (const std::exception& e) {
        ReportSaveLoadException(e, false, path);
        return false;
    }
}

bool CMainDoc::LoadFromStorage(std::shared_ptr<platform::CompoundStorage> storage, const std::string& path)
{
    platform::StorageStatus status = platform::S_OK;
    DeleteContents();
    m_rootStorage.reset();
    SetModifiedFlag(true);

    std::shared_ptr<platform::CompoundStream> stream;
    status =
        storage->OpenStream(kContentsStream, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream);
    if (platform::StorageFailed(status)) {
        SetModifiedFlag(false);
        ReportStorageStatus(status, false, path);
        return false;
    }

    const LoadState before;
    const std::uint32_t firstNode = CTreeItem::NextNodeId();
    GetMainApp().m_pOpenProject = this;
    SetOpenAttachedFileList(this);
    m_rootStorage = storage;
    try {
        // Headers let go during the read stay until the archive that may name them has ended.
        CMeasurementInfoHold hold;
        platform::Archive ar(*stream, platform::Archive::load);
        ar.m_pDocument = this;
        ReadContents(ar);
    } catch (const std::exception& e) {
        // Nothing of the failed read stays: its nodes, its list and the process-wide values.
        m_pRoot = nullptr;
        CTreeItem::DeleteOrphansSince(firstNode);
        m_attachedFiles.clear();
        m_nTimeOffset = kNoTimeOffset;
        m_rootStorage.reset();
        before.Restore();
        SetModifiedFlag(false);
        ReportSaveLoadException(e, false, path);
        return false;
    }
    // Nodes a damaged file placed beside the root belong to no project.
    CTreeItem::DeleteOrphansSince(firstNode, m_pRoot);
    SetModifiedFlag(false);
    return true;
}

bool CMainDoc::OnSaveDocument(const std::string& path)
{
    CTreeItem::WaitCursor wait;
    m_bEmbeddedFolderRefused = false;
    // A save that fails leaves the project where it was: its path and which of its attachments are
    // still to be copied, so that the next save does not copy every attachment again.
    const std::string previousPath = m_strPath;
    std::vector<std::pair<CAttachedFile*, bool>> previousPending;
    if (path != m_strPath)
        for (auto& f : m_attachedFiles) {
            previousPending.emplace_back(f.get(), f->IsCopyPending());
            f->SetCopyPending(true);
        }
    m_strPath = path;
    auto failed = [&] {
        m_strPath = previousPath;
        for (auto& [file, pending] : previousPending)
            file->SetCopyPending(pending);
        return false;
    };

    // A project read from an older flat file is written as a new compound file.
    const bool sameFile = m_rootStorage && !m_bFlatFile && path == GetPathName() &&
                          (m_rootStorage->Mode() & platform::STGM_READWRITE);
    std::shared_ptr<platform::CompoundStorage> storage = sameFile ? m_rootStorage : nullptr;
    if (!sameFile) {
        std::string error;
        platform::StorageStatus status =
            platform::CreateCompoundFile(path,
                                         platform::STGM_CREATE | platform::STGM_READWRITE |
                                             platform::STGM_TRANSACTED | platform::STGM_SHARE_DENY_WRITE,
                                         &storage, &error);
        if (platform::StorageFailed(status)) {
            if (error == platform::kNotARegularFile)
                ShowMessage(WithPath("%1 is not a regular file and cannot be written.", path));
            else if (status == platform::STG_E_SHAREVIOLATION && OpenedReadOnlyFrom(path))
                // What holds the file is this project's own read-only hold on it, not another program.
                ShowMessage(WithPath("%1 was opened read-only, so the project cannot be saved to it. "
                                     "Save Project As saves it to another file.",
                                     path));
            else
                ReportStorageStatus(status, true, path, error);
            return failed();
        }
    }
    try {
        SaveToStorage(*storage);
    } catch (const std::exception& e) {
        // The open file's storage keeps what was written: the measurements hold their sub-storages open
        // in it, and the next save writes it whole again. (A revert would take those sub-storages from
        // under them, and no later save could write them.)
        // The nodes' writers cleared their modified flags on the way: the project still needs saving.
        SetModifiedFlag(true);
        ReportSaveLoadException(e, true, path);
        return failed();
    }
    m_rootStorage = storage;
    m_bFlatFile = false;
    SetPathName(path);
    SetModifiedFlag(false);
    RemoveLeftSaveTemporaries(path);
    return true;
}

bool CMainDoc::OpenedReadOnlyFrom(const std::string& path) const
{
    if (!m_rootStorage || m_bFlatFile || (m_rootStorage->Mode() & platform::STGM_READWRITE) ||
        GetPathName().empty())
        return false;
    return path == GetPathName() || platform::SameFile(path, GetPathName());
}

void CMainDoc::SaveToStorage(platform::CompoundStorage& storage)
{
    // The nodes write into the storage being saved (the summary information among them).
    struct SaveStorageScope {
        platform::CompoundStorage*& slot;
        platform::CompoundStorage* previous;
        ~SaveStorageScope() { slot = previous; }
    } scope{m_pSaveStorage, m_pSaveStorage};
    m_pSaveStorage = &storage;
    std::shared_ptr<platform::CompoundStream> stream;
    platform::StorageStatus status = storage.CreateStream(
        kContentsStream, platform::STGM_CREATE | platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE,
        &stream);
    if (platform::StorageFailed(status)) {
        if (status == platform::STG_E_FILENOTFOUND)
            throw platform::ArchiveException(platform::ArchiveException::badSchema);
        throw platform::FileException(platform::FileException::genericException, status);
    }
    // The project's own file is tried first (its temporary made beside it and removed): a place that
    // refuses it is named as the cause, before any attachment is copied for it.
    if (status = storage.TryCommit(); platform::StorageFailed(status))
        throw CStorageStatusException(status, storage.CommitFailure());
    // The attachments still to copy are copied before their records are written, so that the file
    // never names a copy that was not made: one whose copy fails keeps its source location.
    std::vector<std::string> previous;
    for (auto& f : m_attachedFiles)
        previous.push_back(f->GetLocation());
    MadeCopies copies;
    CopyEmbeddedFiles(copies);
    // The file on disk still is the old one, and it names the old locations: the entries take them
    // back, the copies this save made go, and nothing else is deleted.
    auto undo = [this, &previous, &copies] {
        for (std::size_t i = 0; i < m_attachedFiles.size() && i < previous.size(); ++i)
            m_attachedFiles[i]->SetLocation(previous[i]);
        for (const std::string& name : copies.names)
            ::unlinkat(copies.folder.Fd(), name.c_str(), 0);
        RemoveMadeEmbeddedFolder(copies);
    };
    auto endSave = [this](bool succeeded) {
        if (m_pRoot && CTreeItem::IsLiveNode(m_pRoot))
            m_pRoot->EndSave(succeeded);
    };
    // A copy that the project made in its folder of embedded files under its former name and that
    // could not be copied under the new one is never named by the new file: that folder is the other
    // project's, whose saves may delete it. The save fails instead, and nothing is written; the
    // refusal names why the copy failed first (a full disk above all).
    for (auto& f : m_attachedFiles)
        if (f->GetRefCount() > 0 && f->GetEmbedded() && f->IsCopyPending() &&
            m_ownCopies.count(f->GetLocation()) && !IsInsideEmbeddedFolder(f->GetLocation())) {
            const std::string copy = f->GetLocation();
            const auto failure = copies.failed.find(copy);
            const int error = failure == copies.failed.end() ? 0 : failure->second;
            const bool full = error == ENOSPC || error == EDQUOT;
            undo();
            endSave(false);
            throw CMeasurementNotSaved(
                "", std::string(full ? "the disk is full, so " : "") + "the embedded file \"" + copy +
                        "\" could not be copied into the project's own folder of embedded files" +
                        (error && !full ? std::string(" (") + std::strerror(error) + ")" : std::string()) +
                        "; it lies in another project's folder, whose saves may delete it, so the project "
                        "does not name it there");
        }
    try {
        platform::Archive ar(*stream, platform::Archive::store);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Flush();
    } catch (...) {
        undo();
        endSave(false);
        throw;
    }
    stream.reset();

    status = storage.Commit(platform::STGC_ONLYIFCURRENT);
    if (platform::StorageFailed(status)) {
        undo();
        endSave(false);
        throw CStorageStatusException(status, storage.CommitFailure());
    }
    endSave(true);
    for (CAttachedFile* f : copies.entries)
        m_ownCopies.insert(f->GetLocation());
    for (auto& f : m_attachedFiles)
        f->SetCopyPending(NeedsCopy(*f));
    MergeDuplicates();
    DeleteUnreferencedCopies(m_strPath == GetPathName());
    m_attachedFiles.erase(std::remove_if(m_attachedFiles.begin(), m_attachedFiles.end(),
                                         [](const auto& f) { return f->GetRefCount() <= 0; }),
                          m_attachedFiles.end());
}

void CMainDoc::CopyEmbeddedFiles(MadeCopies& copies)
{
    const fs::path folder = GetEmbeddedFolder();
    if (folder.empty())
        return;
    // Copies already in the folder stand for themselves: a new copy never takes the name of one, nor
    // of any file in the folder (other projects may share it; the copy is made with O_EXCL).
    std::set<std::string> claims;
    for (auto& f : m_attachedFiles)
        if (f->GetEmbedded() && !f->IsCopyPending() && IsInsideEmbeddedFolder(f->GetLocation()))
            claims.insert(f->GetLocation());
    std::map<std::string, std::string> assigned; // source file -> its copy
    std::set<std::string> failed;                // sources whose copy failed (said once)
    // The folder is made or opened in the project's folder by its descriptor, and every copy is made
    // through it: a link planted under its name never takes a copy elsewhere.
    bool opened = false;
    for (auto& f : m_attachedFiles) {
        if (f->GetRefCount() <= 0 || !f->IsCopyPending() || !f->GetEmbedded() ||
            !IsPlainFileName(f->GetName()))
            continue;
        const std::string source = f->GetLocation();
        if (auto known = assigned.find(source); known != assigned.end()) {
            f->SetLocation(known->second); // the same file shares its copy
            copies.entries.push_back(f.get());
            continue;
        }
        if (failed.count(source))
            continue;
        if (!opened) {
            copies.folder = OpenEmbeddedFolder(true, true, &copies.madeIn);
            opened = true;
        }
        if (!copies.folder)
            return; // said once; every entry keeps its source and stays pending
        // Two different files with the same name get copies of different names.
        const fs::path name(f->GetName());
        std::string file, target;
        int error = EEXIST;
        for (int n = 1; error == EEXIST && n < 10000; ++n) {
            file = n == 1 ? name.string()
                          : name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string();
            target = (folder / file).string();
            if (!claims.count(target))
                error = CopyIntoFolder(source, copies.folder.Fd(), file);
        }
        if (error) {
            failed.insert(source);
            copies.failed[source] = error;
            ShowMessage(std::string(std::strerror(error)) + "\n" + LoadResourceString(IDS_ERROR_COPYING) +
                        " " + source + " " + LoadResourceString(IDS_TO) + " " + target);
            continue;
        }
        copies.names.push_back(file);
        claims.insert(target);
        assigned[source] = target;
        f->SetLocation(target);
        copies.entries.push_back(f.get());
    }
}

void CMainDoc::MergeDuplicates()
{
    for (std::size_t a = 0; a < m_attachedFiles.size(); ++a) {
        CAttachedFile& A = *m_attachedFiles[a];
        if (!A.GetEmbedded() || A.GetRefCount() == -1)
            continue;
        for (std::size_t b = a + 1; b < m_attachedFiles.size(); ++b) {
            CAttachedFile& B = *m_attachedFiles[b];
            if (!B.GetEmbedded() || A.GetName() != B.GetName() || A.GetLocation() != B.GetLocation())
                continue;
            std::int32_t ca = A.GetRefCount(), cb = B.GetRefCount();
            if (ca == -1 && cb == 0)
                B.SetRefCount(-1);
            else if (ca == 0 && (cb == -1 || cb > 0))
                A.SetRefCount(-1);
            else if ((ca > 0 || ca == 0) && cb == 0)
                B.SetRefCount(-1);
        }
    }
}

bool CMainDoc::CollectCopiesOfOtherProjects(std::set<std::string>& locations) const
{
    const std::string folder = GetEmbeddedFolder();
    if (folder.empty())
        return true;
    const fs::path directory = fs::path(m_strPath).parent_path();
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, ec);
    if (ec)
        return false;
    for (const fs::directory_entry& entry : it) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError))
            continue;
        const std::string other = (directory / entry.path().filename()).string();
        if (SamePath(other, m_strPath) || fs::equivalent(other, m_strPath, entryError) ||
            !SamePath(EmbeddedFolderOf(other), folder) || !platform::IsCompoundFile(other))
            continue;
        // Another project that keeps its copies in the same folder ("site1.phn", "site1.bak").
        std::shared_ptr<platform::CompoundStorage> storage;
        std::shared_ptr<platform::CompoundStream> stream;
        if (platform::StorageFailed(platform::OpenCompoundFile(
                other, platform::STGM_READ | platform::STGM_SHARE_DENY_WRITE, &storage)) ||
            platform::StorageFailed(storage->OpenStream(
                kContentsStream, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream)))
            return false;
        try {
            platform::Archive ar(*stream, platform::Archive::load);
            std::uint32_t items = 0, version = 0, magic = 0;
            ar >> items >> version >> magic;
            if (items != 0 || magic != kMagic)
                return false;
            if (version != 3)
                continue; // older projects have no attached files
            std::uint32_t count = 0;
            ar >> count;
            ar.CheckCount(count, 14);
            for (std::uint32_t i = 0; i < count; ++i) {
                CAttachedFile f;
                f.ReadRecord(ar);
                locations.insert(fs::path(f.GetLocation()).lexically_normal().string());
            }
        } catch (const platform::Exception&) {
            return false;
        }
    }
    return true;
}

void CMainDoc::DeleteUnreferencedCopies(bool sameFile)
{
    if (!sameFile)
        return;
    // Only copies this project made itself, and that no other project sharing the folder names; when
    // another such project cannot be read, nothing is known to be free and nothing is deleted.
    std::set<std::string> others;
    bool othersKnown = false, othersRead = false;
    bool askEach = true;
    bool deleteAll = false;
    platform::FolderHandle folder;
    bool folderOpened = false;
    // A file that an entry still in use names is never deleted: the copy another entry shares, or the
    // source an attachment whose copy failed keeps.
    std::set<std::string> named;
    for (auto& f : m_attachedFiles)
        if (f->GetRefCount() > 0)
            named.insert(fs::path(f->GetLocation()).lexically_normal().string());
    for (auto& f : m_attachedFiles) {
        if (f->GetRefCount() != 0 || !f->GetEmbedded() || f->GetName().empty())
            continue;
        const std::string location = f->GetLocation();
        if (!IsInsideEmbeddedFolder(location) || !m_ownCopies.count(location) ||
            named.count(fs::path(location).lexically_normal().string()))
            continue;
        if (!othersRead) {
            othersKnown = CollectCopiesOfOtherProjects(others);
            othersRead = true;
        }
        if (!othersKnown || others.count(fs::path(location).lexically_normal().string()))
            continue;
        bool remove = deleteAll;
        if (askEach) {
            const CDeleteEmbedChoice choice = AskDeleteEmbedded(f->GetName());
            remove = choice.remove;
            if (choice.applyToAll) {
                askEach = false;
                deleteAll = choice.remove;
            }
        }
        if (remove) {
            // Removed through the folder's descriptor, only a plain file of this user's.
            if (!folderOpened) {
                folder = OpenEmbeddedFolder(false);
                folderOpened = true;
            }
            const std::string name = fs::path(location).filename().string();
            struct stat st {};
            if (folder && ::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                ::unlinkat(folder.Fd(), name.c_str(), 0) == 0)
                m_ownCopies.erase(location);
        }
    }
}

CDeleteEmbedChoice CMainDoc::AskDeleteEmbedded(const std::string& name)
{
    if (s_askDeleteEmbedded)
        return s_askDeleteEmbedded(name);
    // Without the dialog: the question through the prompts, one entry at a time.
    const int answer = platform::CurrentPrompts().MessageBox(
        LoadResourceString(IDS_DELETE_EMBEDDED_FILE) + name, LoadResourceString(IDS_DELETE_EMBEDDED_CAPTION),
        platform::MB_YESNO | platform::MB_ICONQUESTION);
    return {answer == platform::IDYES, false};
}

bool CMainDoc::IsModified() const
{
    return platform::Document::IsModified() || (m_pRoot && m_pRoot->IsModified());
}

void CMainDoc::DeleteContents()
{
    if (CProjectRoot* root = m_pRoot) {
        m_pRoot = nullptr;
        if (CTreeItem::IsLiveNode(root)) {
            root->DeleteContents();
            root->OnCloseDocument(); // deletes the root with its subtree
        }
    }
    m_attachedFiles.clear();
    m_ownCopies.clear();
}

void CMainDoc::OnCloseDocument()
{
    DeleteContents();
    m_rootStorage.reset();
    if (GetMainApp().m_pOpenProject == this)
        GetMainApp().m_pOpenProject = nullptr;
    if (GetOpenAttachedFileList() == this)
        SetOpenAttachedFileList(nullptr);
    platform::Document::OnCloseDocument();
}

bool CMainDoc::SaveModified()
{
    if (!IsModified())
        return true;
    std::string title = GetTitle().empty() ? LoadResourceString(IDS_UNTITLED) : GetTitle();
    int answer =
        s_askSaveChanges
            ? s_askSaveChanges(title)
            : platform::CurrentPrompts().MessageBox(WithPath(LoadResourceString(IDP_ASK_TO_SAVE), title), {},
                                                    platform::MB_YESNOCANCEL | platform::MB_ICONEXCLAMATION);
    if (answer == platform::IDCANCEL)
        return false;
    if (answer == platform::IDYES)
        return DoFileSave();
    return true;
}

bool CMainDoc::DoFileSave()
{
    if (GetPathName().empty())
        return DoSaveAs();
    return OnSaveDocument(GetPathName());
}

bool CMainDoc::DoSaveAs()
{
    platform::FileRequest request;
    request.open = false;
    request.filter = "Phonara Files (*.phn)|*.phn||";
    request.defaultExtension = "phn";
    request.initialPath = GetPathName();
    if (request.initialPath.empty()) // a new project starts in the data folder
        request.initialPath = GetMainApp().GetProfileString("Datapath", "Path", "", false, true);
    auto files = platform::CurrentPrompts().ChooseFiles(request);
    if (!files || files->empty())
        return false;
    const std::string chosen = platform::AbsolutePath(files->front());
    if (!OnSaveDocument(chosen))
        return false;
    // Every save under a new name makes the file the latest recent file.
    GetMainApp().AddToRecentFileList(chosen);
    std::string folder = fs::path(chosen).parent_path().string();
    GetMainApp().WriteProfileString("Datapath", "Path", folder.c_str(), false, true);
    if (!folder.empty()) {
        std::error_code ec;
        fs::current_path(folder, ec);
    }
    return true;
}

// ---- messages ----

void CMainDoc::ReportStorageStatus(platform::StorageStatus status, bool saving, const std::string& path,
                                   const std::string& cause)
{
    if (!cause.empty()) {
        // A name something is mounted on cannot be replaced, whatever is written.
        // A file another user can exchange, which cannot be opened safely, was not opened at all.
        const char* said = cause == platform::kNotOpenedSafely ? "%1 was not opened: "
                           : !saving                           ? "%1 cannot be opened: "
                           : cause == platform::kMountedOnIt   ? "%1 cannot be replaced: "
                                                               : "%1 cannot be written: ";
        ShowMessage(WithPath(said + cause + ".", path));
        return;
    }
    // A save to a place that cannot be written says so, not that a file was not found.
    if (saving) {
        const char* why = nullptr;
        switch (static_cast<std::uint32_t>(status)) {
        case 0x80030002: // file not found
        case 0x80030003: // path not found
            why = "the folder does not exist";
            break;
        case 0x80030005:
            why = "access was denied";
            break;
        case 0x80030013: // write-protected
            why = "it is on a read-only file system";
            break;
        case 0x8003001D: // write fault
            why = "the disk could not be written";
            break;
        case 0x800300FC: // a name the file system does not take
            why = "its name is too long";
            break;
        default:
            break;
        }
        if (why) {
            ShowMessage(WithPath(std::string("%1 cannot be written: ") + why + ".", path));
            return;
        }
    }
    unsigned id = 0;
    switch (static_cast<std::uint32_t>(status)) {
    case 0x80030002:
        id = IDP_FILE_NOT_FOUND;
        break;
    case 0x80030005:
        id = IDP_ACCESS_DENIED;
        break;
    case 0x80030004:
        id = IDP_TOO_MANY_OPEN_FILES;
        break;
    case 0x80030020:
        id = IDP_SHARE_VIOLATION;
        break;
    case 0x80030105:
        id = IDP_OLD_LIBRARY;
        break;
    case 0x80030008:
        id = IDP_INSUFFICIENT_MEMORY;
        break;
    case 0x80030050:
        id = IDP_NOT_A_STORAGE;
        break;
    case 0x80030070:
        id = IDP_DISK_FULL;
        break;
    default:
        break;
    }
    // Every other status is said in words too, with the file's name (never as its code).
    ShowMessage(id ? WithPath(LoadResourceString(id), path)
                   : WithPath(saving ? "%1 cannot be saved: " : "%1 cannot be opened: ", path) +
                         DescribeStorageStatus(status, saving) + ".");
}

void CMainDoc::ReportSaveLoadException(const std::exception& e, bool saving, const std::string& path)
{
    if (dynamic_cast<const platform::UserException*>(&e))
        return;
    if (auto* storage = dynamic_cast<const CStorageStatusException*>(&e)) {
        ReportStorageStatus(storage->m_sc, saving, path, storage->m_why);
        return;
    }
    if (dynamic_cast<const CMeasurementNotSaved*>(&e)) {
        std::error_code ec;
        ShowMessage(WithPath(fs::exists(path, ec) ? "%1 was not saved, and the file is as it was before: "
                                                  : "%1 was not saved, and no file was written: ",
                             path) +
                    DescribeProjectFailure(e, true) + ".");
        return;
    }
    if (!saving && dynamic_cast<const platform::ArchiveException*>(&e)) {
        ShowMessage(LoadResourceString(IDP_INVALID_FORMAT) + "\n" +
                    WithPath("%1 is damaged, or it is not a project file.", path));
        return;
    }
    ShowMessage(WithPath(saving ? "%1 cannot be saved: " : "%1 cannot be opened: ", path) +
                DescribeProjectFailure(e, saving) + ".");
}

// ---- state ----

platform::CompoundStorage* CMainDoc::GetRootStorage() const
{
    return m_pSaveStorage ? m_pSaveStorage : m_rootStorage.get();
}

std::int32_t CMainDoc::GetProjectFlag()
{
    return g_projectFlag;
}

namespace {

thread_local std::optional<std::int32_t> t_keptTimeZone;

} // namespace

std::int32_t CMainDoc::LocalTimeZoneOffset()
{
    if (t_keptTimeZone)
        return *t_keptTimeZone;
    tzset();
    return static_cast<std::int32_t>(timezone);
}

void CMainDoc::KeepLocalTimeZone(bool keep)
{
    t_keptTimeZone.reset();
    if (keep)
        t_keptTimeZone = LocalTimeZoneOffset();
}

// ---- the one open project ----

CMainDoc* CMainDoc::NewProject()
{
    CMainApp& app = GetMainApp();
    if (!CloseProject())
        return nullptr;
    auto* doc = new CMainDoc;
    app.m_pOpenProject = doc;
    SetOpenAttachedFileList(doc);
    if (!doc->OnNewDocument()) {
        doc->OnCloseDocument();
        return nullptr;
    }
    return doc;
}

CMainDoc* CMainDoc::OpenProject(const std::string& path)
{
    CMainApp& app = GetMainApp();
    CMainDoc* old = app.m_pOpenProject;
    if (old && !old->GetPathName().empty() && old->GetPathName() == path)
        return old; // already open
    if (old && !old->SaveModified())
        return nullptr;
    auto* doc = new CMainDoc;
    if (!doc->OnOpenDocument(path)) {
        delete doc; // the project open before stays as it was
        return nullptr;
    }
    // The old project goes with its own attached-file list in place.
    app.m_pOpenProject = old;
    SetOpenAttachedFileList(old);
    if (old)
        old->OnCloseDocument();
    app.m_pOpenProject = doc;
    SetOpenAttachedFileList(doc);
    return doc;
}

bool CMainDoc::CloseProject()
{
    CMainDoc* old = GetMainApp().m_pOpenProject;
    if (!old)
        return true;
    if (!old->SaveModified())
        return false;
    old->OnCloseDocument();
    return true;
}
