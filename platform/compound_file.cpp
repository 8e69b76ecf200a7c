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
#include "platform/path_walk.h"
#include "platform/replace_file.h"

namespace platform {

namespace {

// The words for a walk refused at a folder on the way (a link that may not be followed), or empty
// where the walk failed for another cause (which its errno says).
std::string FolderRefusal(const WalkedPath& walked, int err)
{
    if ((err != ELOOP && err != EPERM) || walked.why == compound::CauseFromErrno(ELOOP))
        return {};
    return "the folder \"" + walked.refusedAt + "\" on its path cannot be used: " + walked.why;
}

// Opens name in the folder dirFd without waiting on it (a pipe or a device would never answer a
// blocking open) and keeps it only when it is a regular file: -1 with errno set otherwise (ENXIO for
// what is no regular file). The path is walked (path_walk.h) with rule, each entry looked at before it
// is opened: a device is never opened, in no mode, as opening some has an effect of its own (a
// terminal's master makes a terminal, a serial port raises its lines). The entry the walk found is
// opened as that inode and kept only while its name still holds it: an entry put in its place in
// between (a link to a device) is never opened, and *taken says so. Only one who may make a device
// node could put a device itself there. *refusal (where given) names a folder on the way that was
// refused.
int OpenRegularFileAt(int dirFd, const std::string& name, int flags, bool* taken, LinkRule rule,
                      std::string* refusal = nullptr)
{
    *taken = false;
    WalkedPath walked;
    if (!WalkPath(dirFd, name, rule, &walked)) {
        const int err = errno;
        *taken = err == EINVAL; // a link that was no link any more when it was read
        if (refusal)
            *refusal = FolderRefusal(walked, err);
        errno = err == EISDIR ? ENXIO : err; // a folder, or a link to one
        return -1;
    }
    if (!walked.exists) {
        // A link that is not followed is not read through either.
        if (walked.link && !walked.why.empty()) {
            if (refusal)
                *refusal = walked.why;
            errno = ELOOP;
            return -1;
        }
        errno = ENOENT;
        return -1;
    }
    if (!S_ISREG(walked.st.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    const int fd = OpenWalkedFile(walked, flags);
    if (fd < 0) {
        const int err = errno;
        *taken = err == ENXIO; // another entry has taken the name
        errno = err;
        return -1;
    }
    return fd;
}

// The folder of path, walked with rule, with the file's name there in *name; where path names no file
// in a folder (it ends in "/", ".", ".."), or its folder cannot be walked to, AT_FDCWD and the path
// itself (whose walk then says why).
int OpenFolderOf(const std::string& path, LinkRule rule, std::string* name)
{
    const std::filesystem::path p(path);
    const std::string last = p.filename().string();
    if (last.empty() || last == "." || last == "..") {
        *name = path;
        return AT_FDCWD;
    }
    const std::string folder = p.parent_path().string();
    WalkedPath walked;
    if (!WalkFolder(AT_FDCWD, folder.empty() ? "." : folder, rule, &walked)) {
        *name = path;
        return AT_FDCWD;
    }
    *name = last;
    return walked.TakeFolder();
}

// Where a root's file lies and which file it is: its commits replace that file only.
struct Place {
    int folderFd = AT_FDCWD;
    std::string name;
    bool identityKnown = false;
    std::uint64_t device = 0, inode = 0;
    bool keepsOldAttributes = true;

    Place(const std::string& path, LinkRule rule) { folderFd = OpenFolderOf(path, rule, &name); }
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
        state->keepsOldAttributes = place->keepsOldAttributes;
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
    // The path is walked to its name (path_walk.h): a link there that another user could have put
    // there is replaced as a name, never followed, and a folder on the way reached only through such
    // a link is refused.
    Place place(path, LinkRule::trusted);
    WalkedPath walked;
    if (!WalkPath(place.folderFd, place.name, LinkRule::trusted, &walked)) {
        const int err = errno;
        std::string why = FolderRefusal(walked, err);
        StorageStatus status = STG_E_ACCESSDENIED;
        if (err == EISDIR) {
            why = kNotARegularFile; // a folder: never replaced
        } else if (err == EINVAL) {
            why = kTakenWhileOpened;
            status = STG_E_NOTCURRENT;
        } else if (why.empty() && walked.why == kLinkNotReplaceable) {
            why = kLinkNotReplaceable; // a link at the name this user may not remove
        } else if (why.empty()) {
            why = compound::CauseFromErrno(err);
            status = err == ENOENT || err == ENOTDIR ? STG_E_PATHNOTFOUND
                                                     : compound::StatusFromErrno(err, STG_E_ACCESSDENIED);
        }
        if (error)
            *error = why;
        return status;
    }
    if (walked.exists && !S_ISREG(walked.st.st_mode)) { // a pipe, a device: never replaced, never opened
        if (error)
            *error = kNotARegularFile;
        return STG_E_ACCESSDENIED;
    }
    // A new file takes no name that is taken, not even by a dangling link.
    if (!replaces && (walked.exists || walked.link))
        return STG_E_FILEALREADYEXISTS;
    if (::faccessat(walked.folder, ".", W_OK, AT_EACCESS) != 0)
        return errno == EROFS ? STG_E_DISKISWRITEPROTECTED : STG_E_ACCESSDENIED;
    // A file the user may not write is not replaced behind its mode (and the lock below would only
    // meet this process's own read-only handle on it).
    if (walked.exists &&
        ::faccessat(walked.folder, walked.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
        errno != ENOENT) {
        const int err = errno;
        if (error)
            *error = compound::CauseFromErrno(err, walked.folder, walked.name);
        return err == EROFS ? STG_E_DISKISWRITEPROTECTED : STG_E_ACCESSDENIED;
    }
    if (!replaces && !(mode & STGM_TRANSACTED)) {
        // Direct mode: the name is this file's from now on, made new and never through a link.
        const int made = ::openat(walked.folder, walked.name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made < 0)
            return errno == EEXIST ? STG_E_FILEALREADYEXISTS
                                   : compound::StatusFromErrno(errno, STG_E_ACCESSDENIED);
        ::close(made);
    }
    // A file that is replaced must not be open elsewhere; it stays locked until it is replaced. Its
    // commits replace that file, or where there was none (or a link not followed), the name in its
    // folder itself.
    const int replaced = walked.exists ? OpenWalkedFile(walked, O_RDONLY) : -1;
    if (replaced < 0 && walked.exists && errno == EWOULDBLOCK) {
        if (error)
            *error = kHeldByAnotherProgram;
        return STG_E_LOCKVIOLATION;
    }
    if (replaced < 0 && walked.exists && errno == kReplaceableInItsFolder) {
        if (error)
            *error = kNotOpenedSafely;
        return STG_E_ACCESSDENIED;
    }
    if (replaced >= 0 && !compound::LockFile(replaced, LOCK_EX)) {
        ::close(replaced);
        return STG_E_SHAREVIOLATION;
    }
    place.Identify(replaced);
    // Its owner and mode go to the new file only where it is root's or this user's in a folder no other
    // user may write: a file another user put at a name the user did not open (a Save As asks nothing
    // for a new name) gives nothing.
    place.keepsOldAttributes = replaced >= 0 && GivesItsAttributes(walked.folder, walked.st);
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
    // Read or written, the path is walked as a save walks it (its commits write there): a link is
    // followed only where the rule lets a save follow it, and refused otherwise.
    Place place(path, LinkRule::trusted);
    bool taken = false;
    std::string refusal;
    int fd = OpenRegularFileAt(place.folderFd, place.name, writable ? O_RDWR : O_RDONLY, &taken,
                               LinkRule::trusted, &refusal);
    if (fd < 0) {
        int err = errno;
        if (err == EWOULDBLOCK) {
            if (error)
                *error = kHeldByAnotherProgram;
            return STG_E_LOCKVIOLATION;
        }
        if (err == kReplaceableInItsFolder) {
            if (error)
                *error = kNotOpenedSafely;
            return STG_E_ACCESSDENIED;
        }
        if (!refusal.empty()) {
            if (error)
                *error = refusal;
            return STG_E_ACCESSDENIED;
        }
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
    Place place(path, LinkRule::trusted);
    bool taken = false;
    int fd = OpenRegularFileAt(place.folderFd, place.name, O_RDONLY, &taken, LinkRule::trusted);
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
