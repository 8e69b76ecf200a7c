#include "platform/compound_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/compound_file_name.h"
#include "platform/compound_file_node.h"
#include "platform/compound_file_reader.h"
#include "platform/compound_file_writer.h"
#include "platform/replace_file.h"

namespace platform {

namespace {

// Opens name in the folder dirFd without waiting on it (a pipe or a device would never answer a
// blocking open) and keeps it only when it is a regular file: -1 with errno set otherwise (ENXIO for
// what is no regular file). What the name is, is looked at first: a device is never opened, in no
// mode, as opening some has an effect of its own (a terminal's master makes a terminal, a serial port
// raises its lines). Links are followed here, each looked up through the folder it lies in, and the
// entry they lead to is opened refusing a link and kept only when it is the one looked at: an entry
// put in its place in between (a link to a device) is never opened, and *taken says so. Only one who
// may make a device node could put a device itself there.
int OpenRegularFileAt(int dirFd, const std::string& name, int flags, bool* taken)
{
    *taken = false;
    std::string last = name;
    struct stat looked {};
    int links = 0;
    const int folder = ResolveEntryAt(dirFd, &last, &looked, true, &links);
    if (folder < 0) {
        *taken = errno == EINVAL; // a link that was no link any more when it was read
        if (errno == EISDIR)      // a link to a folder
            errno = ENXIO;
        return -1;
    }
    if (!S_ISREG(looked.st_mode)) {
        ::close(folder);
        errno = ENXIO;
        return -1;
    }
    const int fd = ::openat(folder, last.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const int err = errno;
    ::close(folder);
    if (fd < 0) {
        *taken = err == ELOOP; // a link put in its place
        errno = err;
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino ||
        !S_ISREG(opened.st_mode)) {
        ::close(fd);
        *taken = true;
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
    if (const int found = ::stat(dir.c_str(), &st) != 0 ? errno
                          : S_ISDIR(st.st_mode)         ? 0
                                                        : ENOTDIR;
        found != 0) {
        if (error)
            *error = compound::CauseFromErrno(found);
        return STG_E_PATHNOTFOUND;
    }
    if (::access(dir.c_str(), W_OK) != 0)
        return errno == EROFS ? STG_E_DISKISWRITEPROTECTED : STG_E_ACCESSDENIED;
    // A file the user may not write is not replaced behind its mode (and the lock below would only
    // meet this process's own read-only handle on it).
    if (replaces && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        const int err = errno;
        if (error)
            *error = compound::CauseFromErrno(err, AT_FDCWD, path);
        return err == EROFS ? STG_E_DISKISWRITEPROTECTED : STG_E_ACCESSDENIED;
    }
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
    bool taken = false;
    int replaced = OpenRegularFileAt(place.folderFd, place.name, O_RDONLY, &taken);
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
                               const char* plainStream)
{
    if ((mode & 3u) == 3u)
        return STG_E_INVALIDFLAG;
    bool writable = (mode & 3u) != STGM_READ;
    Place place(path);
    bool taken = false;
    int fd = OpenRegularFileAt(place.folderFd, place.name, writable ? O_RDWR : O_RDONLY, &taken);
    if (fd < 0) {
        int err = errno;
        if (taken) {
            if (error)
                *error = kTakenWhileOpened;
            return STG_E_NOTCURRENT;
        }
        if (err == ENXIO) {
            if (error)
                *error = kNotARegularFile;
            return STG_E_ACCESSDENIED;
        }
        if (error)
            *error = compound::CauseFromErrno(err, place.folderFd, place.name);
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
        if (s == STG_E_FILEALREADYEXISTS && plainStream) {
            // The file opened and checked is read, never another one that has taken its name since,
            // and only as far as its reader asks. It is not held locked: it is read like bytes in
            // memory, and a save may replace it.
            ::flock(fd, LOCK_UN);
            auto plain = EmptyRoot();
            auto stream = std::make_shared<compound::Node>();
            stream->name = ElementNameToUtf16(plainStream);
            stream->content = std::make_shared<compound::Content>(
                source, std::vector<compound::Extent>{{0, source->Size()}}, source->Size());
            plain->children.push_back(std::move(stream));
            *out = MakeRoot({}, source, std::move(plain), STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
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
    bool taken = false;
    int fd = OpenRegularFileAt(place.folderFd, place.name, O_RDONLY, &taken);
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
