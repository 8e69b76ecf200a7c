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

// Opens path without waiting on it (a pipe or a device would never answer a blocking open) and keeps
// it only when it is a regular file: -1 with errno set otherwise (ENXIO for what is no regular file).
int OpenRegularFile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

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
                                          int replacedFd = -1, bool followLink = true)
{
    auto state = std::make_shared<compound::RootState>();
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
                                 std::shared_ptr<CompoundStorage>* out)
{
    if ((mode & 3u) == 3u || (mode & 3u) == STGM_READ)
        return STG_E_INVALIDFLAG;
    if (path.empty())
        return STG_E_INVALIDNAME;
    const bool replaces = (mode & STGM_CREATE) != 0;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) // a folder, a pipe, a device: never replaced, never opened
            return STG_E_ACCESSDENIED;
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
    // A file that is replaced must not be open elsewhere; it stays locked until it is replaced.
    int replaced = OpenRegularFile(path, O_RDONLY);
    if (replaced >= 0 && !compound::LockFile(replaced, LOCK_EX)) {
        ::close(replaced);
        return STG_E_SHAREVIOLATION;
    }
    auto root = MakeRoot(path, nullptr, EmptyRoot(), mode, replaced, replaces);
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
                               std::shared_ptr<CompoundStorage>* out, std::string* error)
{
    if ((mode & 3u) == 3u)
        return STG_E_INVALIDFLAG;
    bool writable = (mode & 3u) != STGM_READ;
    int fd = OpenRegularFile(path, writable ? O_RDWR : O_RDONLY);
    if (fd < 0) {
        int err = errno;
        if (err == ENXIO) {
            if (error)
                *error = "not a regular file";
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
            *error = "not a regular file";
        return STG_E_ACCESSDENIED;
    }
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
    if (StorageStatus s = compound::ReadCompoundFile(source, &tree, error); StorageFailed(s))
        return s;
    *out = MakeRoot(path, std::move(source), std::move(tree), mode);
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
    int fd = OpenRegularFile(path, O_RDONLY);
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
