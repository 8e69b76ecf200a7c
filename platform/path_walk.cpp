#include "platform/path_walk.h"

#include "platform/folder_handles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::function<void(int, const std::string&)>& LookedAtHook()
{
    static std::function<void(int, const std::string&)> hook;
    return hook;
}

bool RootsOrMine(uid_t uid)
{
    return uid == 0 || uid == ::geteuid();
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Whether another user than root and this user may put or rename entries in the opened folder folder,
// whose attributes are st: its mode (with an access control list, the group's bits are its mask) or its
// list lets another write it (ClosedToOthers).
bool OthersMayChange(int folder, const struct stat& st)
{
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return false;
    const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return true; // its list cannot be read: taken as open
    const bool closed = ClosedToOthers(readable, st);
    ::close(readable);
    return !closed;
}

// The words for a path whose links are too many (or loop).
constexpr const char* kTooManyLinks = "its path has too many levels of links";

// Whether this user may remove the entry whose attributes are entry from the opened folder folder: in a
// sticky folder only the entry's owner, the folder's owner and root may.
bool MayRemoveIn(int folder, const struct stat& entry)
{
    if (::geteuid() == 0 || entry.st_uid == ::geteuid())
        return true;
    struct stat st {};
    return ::fstat(folder, &st) == 0 && (!(st.st_mode & S_ISVTX) || st.st_uid == ::geteuid());
}

// The path as the walk has reached it, for messages.
std::string Join(const std::string& shown, const std::string& name)
{
    if (shown.empty())
        return name;
    return shown.back() == '/' ? shown + name : shown + "/" + name;
}

// Puts the parts of text on todo, the first part last (the next to walk is todo's back). A text that
// ends in "/" ends in "." (a folder, never a file's name).
void PushParts(std::vector<std::string>& todo, std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t slash = text.find('/', at);
        const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
        if (end > at)
            parts.emplace_back(text.substr(at, end - at));
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    if (!text.empty() && text.back() == '/')
        parts.emplace_back(".");
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// The opened folder fd (O_PATH) for reading where this user may, else as it is.
int ReadableFolder(int fd)
{
    const int readable = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return fd;
    ::close(fd);
    return readable;
}

bool Walk(int from, const std::string& path, LinkRule rule, bool ownFoldersAbove, bool wantFolder,
          WalkedPath* out)
{
    out->Reset();
    int cur = -1;
    // The link met first at the last name: replaced as a name where what it leads to is not there.
    int linkFolder = -1;
    std::string linkName;
    struct stat linkSt {};
    auto refuse = [&](int err, const std::string& at, std::string why) {
        CloseFd(cur);
        CloseFd(linkFolder);
        out->refusedAt = at;
        out->why = why.empty() ? std::string(std::strerror(err)) : std::move(why);
        errno = err;
        return false;
    };
    auto answer = [&](int folder, std::string name, const struct stat& st) {
        if (folder != cur)
            CloseFd(cur);
        if (folder != linkFolder)
            CloseFd(linkFolder);
        out->folder = ReadableFolder(folder);
        out->name = std::move(name);
        out->st = st;
        return true;
    };
    if (path.empty())
        return refuse(ENOENT, path, {});
    std::string shown;
    if (path[0] == '/') {
        cur = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        shown = "/";
    } else {
        cur = ::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (cur < 0)
        return refuse(errno, path, {});
    std::vector<std::string> todo;
    PushParts(todo, path);
    if (todo.empty() && !wantFolder)
        return refuse(EISDIR, path, "it is a folder");
    while (!todo.empty()) {
        std::string name = std::move(todo.back());
        todo.pop_back();
        const bool last = todo.empty();
        if (name == "." || name == "..") {
            if (last && !wantFolder)
                return refuse(EISDIR, Join(shown, name), "it is a folder");
            if (name == "..") {
                const int up = ::openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (up < 0)
                    return refuse(errno, Join(shown, name), {});
                ::close(cur);
                cur = up;
            }
            shown = Join(shown, name);
            continue;
        }
        const std::string at = Join(shown, name);
        int fd = ::openat(cur, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) != 0) {
            const int err = errno;
            CloseFd(fd);
            errno = err;
        }
        if (fd < 0) {
            const int err = errno;
            if ((err == ENOENT || err == ENOTDIR) && linkFolder >= 0) {
                // A link that leads nowhere: the link itself is replaced.
                out->link = true;
                return answer(linkFolder, linkName, linkSt);
            }
            if (err == ENOENT && last && !wantFolder)
                return answer(cur, name, st); // nothing there: the name gets a new file
            return refuse(err, at, {});
        }
        EntryLookedAt(cur, name);
        if (S_ISLNK(st.st_mode)) {
            // Its owner and its target come from this one inode, whatever takes the name meanwhile.
            const bool atLastName = last && !wantFolder;
            const char* notFollowed = rule == LinkRule::any || (atLastName && rule == LinkRule::none)
                                          ? nullptr
                                          : WhyLinkIsNotFollowed(cur, st);
            const bool follow =
                rule == LinkRule::any || (!(atLastName && rule == LinkRule::none) && !notFollowed);
            if (!follow) {
                CloseFd(fd);
                if (atLastName && linkFolder < 0) {
                    // Replaced as a name, where this user may remove it from its folder.
                    if (!MayRemoveIn(cur, st))
                        return refuse(EACCES, at, kLinkNotReplaceable);
                    out->link = true;
                    if (notFollowed)
                        out->why = notFollowed;
                    return answer(cur, name, st);
                }
                if (atLastName) {
                    out->link = true;
                    return answer(linkFolder, linkName, linkSt);
                }
                return refuse(ELOOP, at, notFollowed ? notFollowed : "it is a link of another user");
            }
            if (++out->links > 40) {
                CloseFd(fd);
                return refuse(ELOOP, path, kTooManyLinks);
            }
            std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
            const ssize_t length = ::readlinkat(fd, "", target.data(), target.size());
            const int err = errno;
            CloseFd(fd);
            if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
                return refuse(length < 0 ? err : ENOENT, at, {});
            if (atLastName && linkFolder < 0) {
                linkFolder = ::fcntl(cur, F_DUPFD_CLOEXEC, 0);
                linkName = name;
                linkSt = st;
                if (linkFolder < 0)
                    return refuse(errno, at, {});
            }
            const std::string_view text(target.data(), static_cast<std::size_t>(length));
            if (text[0] == '/') {
                const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (root < 0)
                    return refuse(errno, at, {});
                ::close(cur);
                cur = root;
                shown = "/";
            }
            PushParts(todo, text);
            if (todo.empty() && !wantFolder)
                return refuse(EISDIR, at, "it is a folder");
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (last && !wantFolder) {
                CloseFd(fd);
                if (linkFolder >= 0)
                    return refuse(EISDIR, linkName, "it is a link to a folder");
                return refuse(EISDIR, at, "it is a folder");
            }
            if (ownFoldersAbove && !last && !RootsOrMine(st.st_uid)) {
                CloseFd(fd);
                return refuse(EPERM, at, "it belongs to another user");
            }
            ::close(cur);
            cur = fd;
            shown = at;
            continue;
        }
        if (!last || wantFolder) {
            CloseFd(fd);
            if (linkFolder >= 0 && !last) {
                out->link = true;
                return answer(linkFolder, linkName, linkSt);
            }
            return refuse(ENOTDIR, at, "it is not a folder");
        }
        if (linkFolder >= 0) {
            // The link followed at the name is still the one read: else another entry took its place.
            struct stat now {};
            if (::fstatat(linkFolder, linkName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                now.st_dev != linkSt.st_dev || now.st_ino != linkSt.st_ino) {
                CloseFd(fd);
                return refuse(EINVAL, linkName, "another file has taken its place");
            }
        }
        out->exists = true;
        out->entry = fd;
        return answer(cur, name, st);
    }
    // A folder walked to its end.
    struct stat st {};
    if (::fstat(cur, &st) != 0)
        return refuse(errno, shown, {});
    return answer(cur, {}, st);
}

} // namespace

const char* WhyLinkIsNotFollowed(int folder, const struct stat& link)
{
    struct stat folderSt {};
    if (!RootsOrMine(link.st_uid))
        return "it is a link of another user";
    if (::fstat(folder, &folderSt) != 0 || !RootsOrMine(folderSt.st_uid))
        return "it is a link in a folder of another user";
    // Whoever may write the folder may have put the link there: a rename of one of root's links into
    // it, say, which the sticky bit does not keep out (it guards only the entries already there). Who
    // owns a link says nothing of who put it where it is.
    if (OthersMayChange(folder, folderSt))
        return kLinkInAChangeableFolder;
    return nullptr;
}

bool OthersMayChangeFolder(int folder)
{
    struct stat st {};
    return ::fstat(folder, &st) != 0 || OthersMayChange(folder, st);
}

WalkedPath::~WalkedPath()
{
    Reset();
}

void WalkedPath::Reset()
{
    CloseFd(folder);
    CloseFd(entry);
    name.clear();
    exists = link = false;
    st = {};
    links = 0;
    refusedAt.clear();
    why.clear();
}

int WalkedPath::TakeFolder()
{
    const int fd = folder;
    folder = -1;
    return fd;
}

bool WalkPath(int from, const std::string& path, LinkRule rule, WalkedPath* out, bool ownFoldersAbove)
{
    return Walk(from, path, rule, ownFoldersAbove, false, out);
}

bool WalkFolder(int from, const std::string& path, LinkRule rule, WalkedPath* out, bool ownFoldersAbove)
{
    return Walk(from, path, rule, ownFoldersAbove, true, out);
}

namespace {

// What OpenByHandle answers where no handle can be used here.
constexpr int kNoHandle = -2;

// The regular file pathFd opened by its inode's handle, with an ordinary descriptor of folder (on the
// same mount) as the mount's: -1 with errno where the open failed (EWOULDBLOCK: another program holds
// the file), kNoHandle where no handle can be used here (the file system gives none, the process may
// not open by handle, the folder is on another mount).
int OpenByHandle(int pathFd, int folder, int flags)
{
    struct {
        file_handle handle;
        unsigned char bytes[MAX_HANDLE_SZ];
    } held{};
    held.handle.handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    struct statx folderSt {};
    if (::name_to_handle_at(pathFd, "", &held.handle, &mountId, AT_EMPTY_PATH) != 0 ||
        ::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &folderSt) != 0 ||
        !(folderSt.stx_mask & STATX_MNT_ID) || folderSt.stx_mnt_id != static_cast<std::uint64_t>(mountId))
        return kNoHandle;
    // A descriptor that only names the folder is no mount descriptor.
    const int mountFd = (::fcntl(folder, F_GETFL) & O_PATH) == 0
                            ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0)
                            : ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mountFd < 0)
        return kNoHandle;
    const int fd = ::open_by_handle_at(mountFd, &held.handle, flags);
    const int err = errno;
    ::close(mountFd);
    if (fd < 0 && (err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EBADF || err == ESTALE ||
                   err == EINVAL))
        return kNoHandle;
    errno = err;
    return fd;
}

// Whether no one but root and this user can put another entry at a name in the folder folder, where
// the entry there is entry: a folder of root's or this user's that no group, other or access-list
// entry may write (with a list, the group's bits are its mask), or one whose sticky bit keeps others
// from renaming or removing an entry of root's or this user's.
bool OnlyOwnersChangeNamesIn(int folder, const struct stat& entry)
{
    struct stat st {};
    if (::fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || !RootsOrMine(st.st_uid))
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || ((st.st_mode & S_ISVTX) && RootsOrMine(entry.st_uid));
}

} // namespace

int ReopenForReading(int pathFd, int folder, const std::string& name, int flags)
{
    struct stat seen {};
    if (pathFd < 0 || ::fstat(pathFd, &seen) != 0)
        return -1;
    // The type is told by the look: what is no regular file (a pipe, a device) is never opened.
    if (!S_ISREG(seen.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    const int extra = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // The very inode the descriptor holds: through /proc where there is one, else by its handle.
    char viaProc[64];
    std::snprintf(viaProc, sizeof viaProc, "/proc/self/fd/%d", pathFd);
    int fd = ::open(viaProc, flags | extra);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR)
        return -1;
    if (fd < 0 && (fd = OpenByHandle(pathFd, folder, flags | extra)) == -1)
        return -1; // EWOULDBLOCK among others: another program holds the file
    if (fd < 0) {
        // By its name, only where no other user can put anything else there; still looked at first.
        struct stat now {};
        if (!OnlyOwnersChangeNamesIn(folder, seen)) {
            errno = kReplaceableInItsFolder;
            return -1;
        }
        if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
            now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) {
            errno = ENXIO;
            return -1;
        }
        fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | extra);
        if (fd < 0) {
            if (errno == ELOOP) // a link put in its place
                errno = ENXIO;
            return -1;
        }
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

// Whether the name the walk ended at still holds the inode it saw.
bool NameStillHolds(const WalkedPath& walked)
{
    struct stat now {};
    return ::fstatat(walked.folder, walked.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == walked.st.st_dev && now.st_ino == walked.st.st_ino;
}

} // namespace

int OpenWalkedFile(const WalkedPath& walked, int flags)
{
    if (!walked.exists || walked.entry < 0 || !S_ISREG(walked.st.st_mode)) {
        errno = walked.exists ? ENXIO : ENOENT;
        return -1;
    }
    // Refused where another entry has taken the name since the look; else the entry the walk looked at
    // is opened, never what its name holds by then.
    if (!NameStillHolds(walked)) {
        errno = ENXIO;
        return -1;
    }
    return ReopenForReading(walked.entry, walked.folder, walked.name, flags);
}

int OpenFileToRead(const std::string& path, std::string* why)
{
    WalkedPath walked;
    if (!WalkPath(AT_FDCWD, path, LinkRule::trusted, &walked)) {
        const int err = errno;
        // The words of a refusal by the rule; a loop of links or a system error is told by errno alone.
        if (why && (err == ELOOP || err == EPERM || err == EACCES) && walked.why != kTooManyLinks &&
            walked.why != std::strerror(err))
            *why = walked.why;
        errno = err == EISDIR ? ENXIO : err; // a folder, or a link to one
        return -1;
    }
    if (!walked.exists) {
        if (why)
            *why = walked.why;
        errno = walked.link && !walked.why.empty() ? ELOOP : ENOENT;
        return -1;
    }
    return OpenWalkedFile(walked, O_RDONLY);
}

int OpenReplacedEntry(const WalkedPath& walked)
{
    if (!walked.exists || walked.entry < 0 || !S_ISREG(walked.st.st_mode)) {
        errno = walked.exists ? ENXIO : ENOENT;
        return -1;
    }
    int fd = ReopenForReading(walked.entry, walked.folder, walked.name);
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        fd = ::fcntl(walked.entry, F_DUPFD_CLOEXEC, 0); // named only: its list is read through /proc
    if (fd >= 0 && !NameStillHolds(walked)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    return fd;
}

bool MarkedUnchangeable(int folder, const std::string& name)
{
    struct statx attributes {};
    constexpr std::uint64_t kUnchangeable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    return !name.empty() &&
           ::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &attributes) == 0 &&
           (attributes.stx_attributes & attributes.stx_attributes_mask & kUnchangeable) != 0;
}

void SetEntryLookedAtForTests(std::function<void(int folderFd, const std::string& name)> hook)
{
    LookedAtHook() = std::move(hook);
}

void EntryLookedAt(int folderFd, const std::string& name)
{
    if (LookedAtHook()) {
        const int err = errno;
        LookedAtHook()(folderFd, name);
        errno = err;
    }
}

} // namespace platform
