#include "platform/compound_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/compound_file_node.h"
#include "platform/compound_file_reader.h"
#include "platform/compound_file_writer.h"

namespace platform {

namespace {

// Opens name in the folder dirFd without waiting on it (a pipe or a device would never answer a
// blocking open) and keeps it only when it is a regular file: -1 with errno set otherwise (ENXIO for
// what is no regular file). What the name is, is looked at first: a device is never opened, in no
// mode, as opening some (a terminal's master) has an effect of its own.
int OpenRegularFileAt(int dirFd, const std::string& name, int flags)
{
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, 0) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    const int fd = ::openat(dirFd, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The folder of path, opened, with the file's name there in *name; where path names no file in a
// folder (it ends in "/", ".", ".."), AT_FDCWD and the path itself.
int OpenFolderOf(const std::string& path, std::string* name)
{
    const std::filesystem::path p(path);
    const std::string last = p.filename().string();
    if (last.empty() || last == "." || last == "..") {
        *name = path;
        return AT_FDCWD;
    }
    const std::string folder = p.parent_path().string();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *name = path;
        return AT_FDCWD;
    }
    *name = last;
    return fd;
}

// Where a root's file lies and which file it is: its commits replace that file only.
struct Place {
    int folderFd = AT_FDCWD;
    std::string name;
    bool identityKnown = false;
    std::uint64_t device = 0, inode = 0;

    explicit Place(const std::string& path) { folderFd = OpenFolderOf(path, &name); }
    ~Place()
    {
        if (folderFd >= 0)
            ::close(folderFd);
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    void Identify(int fd)
    {
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            identityKnown = true;
            device = st.st_dev;
            inode = st.st_ino;
        }
    }
};

} // namespace


namespace {

std::string DirectoryOf(const std::string& path)
{
    std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

std::shared_ptr<compound::Node> EmptyRoot()
{
    auto root = std::make_shared<compound::Node>();
    root->isRoot = true;
    root->isStorage = true;
    root->name = u"Root Entry";
    return root;
}

std::shared_ptr<CompoundStorage> MakeRoot(std::string path, std::shared_ptr<const compound::Source> source,
                                          std::shared_ptr<compound::Node> tree, std::uint32_t mode,
                                          int replacedFd = -1, bool followLink = true, Place* place = nullptr)
{
    auto state = std::make_shared<compound::RootState>();
    if (place) {
        state->folderFd = place->folderFd;
        place->folderFd = AT_FDCWD;
        state->name = place->name;
        state->identityKnown = place->identityKnown;
        state->device = place->device;
        state->inode = place->inode;
    }
    state->replacedFd = replacedFd;
    state->followLink = followLink;
    state->lock = path.empty() ? 0 : compound::LockForMode(mode);
    state->path = std::move(path);
    state->source = std::move(source);
    state->committed = tree;
    state->transacted = (mode & STGM_TRANSACTED) != 0;
    state->deleteOnRelease = (mode & STGM_DELETEONRELEASE) != 0;
    CompoundStorage::Parts parts;
    parts.node = tree->Clone();
    parts.root = std::move(state);
    parts.mode = mode;
    return std::make_shared<CompoundStorage>(std::move(parts));
}

} // namespace

StorageStatus CreateCompoundFile(const std::string& path, std::uint32_t mode,
                                 std::shared_ptr<CompoundStorage>* out, std::string* error)
{
    if ((mode & 3u) == 3u || (mode & 3u) == STGM_READ)
        return STG_E_INVALIDFLAG;
    if (path.empty())
        return STG_E_INVALIDNAME;
    const bool replaces = (mode & STGM_CREATE) != 0;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) { // a folder, a pipe, a device: never replaced, never opened
            if (error)
                *error = kNotARegularFile;
            return STG_E_ACCESSDENIED;
        }
        if (!replaces)
            return STG_E_FILEALREADYEXISTS;
    }
    // A new file takes no name that is taken, not even by a dangling link.
    if (!replaces && ::lstat(path.c_str(), &st) == 0)
        return STG_E_FILEALREADYEXISTS;
    std::string dir = DirectoryOf(path);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return STG_E_PATHNOTFOUND;
    if (::access(dir.c_str(), W_OK) != 0)
        return errno == EROFS ? STG_E_DISKISWRITEPROTECTED : STG_E_ACCESSDENIED;
    // A file the user may not write is not replaced behind its mode (and the lock below would only
    // meet this process's own read-only handle on it).
    if (replaces && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return errno == EROFS ? STG_E_DISKISWRITEPROTECTED : STG_E_ACCESSDENIED;
    if (!replaces && !(mode & STGM_TRANSACTED)) {
        // Direct mode: the name is this file's from now on, made new and never through a link.
        const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made < 0)
            return errno == EEXIST ? STG_E_FILEALREADYEXISTS : compound::StatusFromErrno(errno, STG_E_ACCESSDENIED);
        ::close(made);
    }
    // A file that is replaced must not be open elsewhere; it stays locked until it is replaced. Its
    // commits replace that file, or where there was none, the name in its folder itself.
    Place place(path);
    int replaced = OpenRegularFileAt(place.folderFd, place.name, O_RDONLY);
    if (replaced >= 0 && !compound::LockFile(replaced, LOCK_EX)) {
        ::close(replaced);
        return STG_E_SHAREVIOLATION;
    }
    place.Identify(replaced);
    auto root = MakeRoot(path, nullptr, EmptyRoot(), mode, replaced, replaces, &place);
    if (!(mode & STGM_TRANSACTED)) {
        // Direct mode: the file exists from now on.
        if (StorageStatus s = root->Commit(); StorageFailed(s)) {
            return s;
        }
    }
    *out = std::move(root);
    return S_OK;
}

StorageStatus OpenCompoundFile(const std::string& path, std::uint32_t mode,
                               std::shared_ptr<CompoundStorage>* out, std::string* error,
                               std::vector<std::uint8_t>* plainBytes)
{
    if ((mode & 3u) == 3u)
        return STG_E_INVALIDFLAG;
    bool writable = (mode & 3u) != STGM_READ;
    Place place(path);
    int fd = OpenRegularFileAt(place.folderFd, place.name, writable ? O_RDWR : O_RDONLY);
    if (fd < 0) {
        int err = errno;
        if (err == ENXIO) {
            if (error)
                *error = kNotARegularFile;
            return STG_E_ACCESSDENIED;
        }
        if (error)
            *error = std::strerror(err);
        return compound::StatusFromErrno(err, STG_E_FILENOTFOUND);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = kNotARegularFile;
        return STG_E_ACCESSDENIED;
    }
    place.Identify(fd);
    if (writable && ::access(DirectoryOf(path).c_str(), W_OK) != 0) {
        // A commit writes a new file beside this one.
        ::close(fd);
        if (error)
            *error = "the folder cannot be written";
        return STG_E_ACCESSDENIED;
    }
    // Sharing as the mode asks; a file open elsewhere in a conflicting way is refused.
    if (!compound::LockFile(fd, compound::LockForMode(mode))) {
        ::close(fd);
        if (error)
            *error = "the file is in use";
        return STG_E_SHAREVIOLATION;
    }
    auto source = std::make_shared<compound::FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
    std::shared_ptr<compound::Node> tree;
    if (StorageStatus s = compound::ReadCompoundFile(source, &tree, error); StorageFailed(s)) {
        if (s == STG_E_FILEALREADYEXISTS && plainBytes) {
            // The file opened and checked is read, never another one that has taken its name since.
            plainBytes->resize(static_cast<std::size_t>(source->Size()));
            if (!plainBytes->empty() && !source->ReadAt(0, plainBytes->data(), plainBytes->size())) {
                plainBytes->clear();
                if (error)
                    *error = "it could not be read";
                return STG_E_READFAULT;
            }
        }
        return s;
    }
    *out = MakeRoot(path, std::move(source), std::move(tree), mode, -1, true, &place);
    return S_OK;
}

StorageStatus OpenCompoundBytes(std::vector<std::uint8_t> bytes, std::uint32_t mode,
                                std::shared_ptr<CompoundStorage>* out, std::string* error)
{
    if ((mode & 3u) == 3u)
        return STG_E_INVALIDFLAG;
    auto source = std::make_shared<compound::MemorySource>(std::move(bytes));
    std::shared_ptr<compound::Node> tree;
    if (StorageStatus s = compound::ReadCompoundFile(source, &tree, error); StorageFailed(s))
        return s;
    *out = MakeRoot({}, std::move(source), std::move(tree), mode);
    return S_OK;
}

StorageStatus CreateTemporaryCompoundFile(std::shared_ptr<CompoundStorage>* out)
{
    *out = MakeRoot({}, nullptr, EmptyRoot(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
    return S_OK;
}

bool IsCompoundFile(const std::string& path)
{
    Place place(path);
    int fd = OpenRegularFileAt(place.folderFd, place.name, O_RDONLY);
    if (fd < 0)
        return false;
    std::uint8_t head[8];
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return n == sizeof head && compound::HasCompoundFileSignature(head, sizeof head);
}

const char* StorageStatusName(StorageStatus status)
{
    switch (status) {
    case S_OK:
        return "S_OK";
    case S_FALSE:
        return "S_FALSE";
    case STG_E_INVALIDFUNCTION:
        return "STG_E_INVALIDFUNCTION";
    case STG_E_FILENOTFOUND:
        return "STG_E_FILENOTFOUND";
    case STG_E_PATHNOTFOUND:
        return "STG_E_PATHNOTFOUND";
    case STG_E_TOOMANYOPENFILES:
        return "STG_E_TOOMANYOPENFILES";
    case STG_E_ACCESSDENIED:
        return "STG_E_ACCESSDENIED";
    case STG_E_DISKISWRITEPROTECTED:
        return "STG_E_DISKISWRITEPROTECTED";
    case STG_E_INSUFFICIENTMEMORY:
        return "STG_E_INSUFFICIENTMEMORY";
    case STG_E_INVALIDPOINTER:
        return "STG_E_INVALIDPOINTER";
    case STG_E_WRITEFAULT:
        return "STG_E_WRITEFAULT";
    case STG_E_READFAULT:
        return "STG_E_READFAULT";
    case STG_E_SHAREVIOLATION:
        return "STG_E_SHAREVIOLATION";
    case STG_E_LOCKVIOLATION:
        return "STG_E_LOCKVIOLATION";
    case STG_E_FILEALREADYEXISTS:
        return "STG_E_FILEALREADYEXISTS";
    case STG_E_INVALIDPARAMETER:
        return "STG_E_INVALIDPARAMETER";
    case STG_E_MEDIUMFULL:
        return "STG_E_MEDIUMFULL";
    case STG_E_INVALIDHEADER:
        return "STG_E_INVALIDHEADER";
    case STG_E_INVALIDNAME:
        return "STG_E_INVALIDNAME";
    case STG_E_UNKNOWN:
        return "STG_E_UNKNOWN";
    case STG_E_INVALIDFLAG:
        return "STG_E_INVALIDFLAG";
    case STG_E_NOTCURRENT:
        return "STG_E_NOTCURRENT";
    case STG_E_REVERTED:
        return "STG_E_REVERTED";
    case STG_E_OLDDLL:
        return "STG_E_OLDDLL";
    case STG_E_DOCFILECORRUPT:
        return "STG_E_DOCFILECORRUPT";
    default:
        return nullptr;
    }
}

} // namespace platform
