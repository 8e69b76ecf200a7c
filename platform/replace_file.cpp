#include "platform/replace_file.h"

#include "platform/path_walk.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

FileException Failure(int err, const std::string& name)
{
    FileException::Cause cause = FileException::CauseFromErrno(err);
    if (cause == FileException::none)
        cause = FileException::hardIO;
    return FileException(cause, err, name);
}

} // namespace

namespace {

std::function<void(int, const std::string&)> g_siblingMade;

} // namespace

void SetSiblingFileMadeHook(std::function<void(int folderFd, const std::string& name)> hook)
{
    g_siblingMade = std::move(hook);
}

int CreateSiblingFile(const std::string& path, std::string* tempPath)
{
    return CreateSiblingFileAt(AT_FDCWD, path, tempPath);
}

namespace {

// Random bits from the system's source, for names nobody can guess ahead.
std::uint64_t RandomBits()
{
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits))
        return bits;
    // Without the system's source (never expected): a clock and a counter, still created exclusively.
    static std::atomic<std::uint64_t> fallback{0};
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (++fallback * 0x9E3779B97F4A7C15ULL);
}

// The longest name a folder takes (255 on the usual file systems).
std::size_t NameLimit(int folderFd)
{
    const long limit = ::fpathconf(folderFd, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// The longest suffix a temporary has: ".~" pid (8 hex) "-" random (16 hex) ".tmp".
constexpr std::size_t kLongestSuffix = 2 + 8 + 1 + 16 + 4;
// What a long name is cut to, before a digest of the whole name: "~" and 8 hex digits.
constexpr std::size_t kDigestPart = 1 + 8;

std::uint32_t NameDigest(std::string_view name)
{
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

void (*g_temporaryVisibleHook)() = nullptr; // tests: a new temporary is there, not yet locked

// Locks the new temporary fd for as long as it is open, which tells every cleaning of left
// temporaries (RemoveStaleSiblingFiles) that it is in use. False, fd closed, where a cleaning took it
// first (it holds the lock, or has removed the file): another name is then tried.
bool HoldTemporary(int fd)
{
    if (g_temporaryVisibleHook)
        g_temporaryVisibleHook();
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
        return true;
    ::close(fd);
    errno = EEXIST;
    return false;
}

} // namespace

void SetTemporaryVisibleHookForTests(void (*hook)())
{
    g_temporaryVisibleHook = hook;
}

namespace {

std::function<void(int, const std::string&, const std::string&)> g_beforeRename;

} // namespace

void SetBeforeTemporaryRenamedHookForTests(
    std::function<void(int folderFd, const std::string& temp, const std::string& name)> hook)
{
    g_beforeRename = std::move(hook);
}

int RenameTemporaryIntoPlace(int folderFd, const std::string& temp, const std::string& name)
{
    if (g_beforeRename)
        g_beforeRename(folderFd, temp, name);
    return ::renameat(folderFd, temp.c_str(), folderFd, name.c_str()) == 0 ? 0 : errno;
}

std::string SiblingStem(std::string_view name, std::size_t limit)
{
    if (limit < kLongestSuffix + kDigestPart + 1)
        limit = kLongestSuffix + kDigestPart + 1;
    if (name.size() + kLongestSuffix <= limit)
        return std::string(name);
    // Cut where a character starts, and tell the whole name by its digest.
    std::size_t cut = limit - kLongestSuffix - kDigestPart;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    char digest[16];
    std::snprintf(digest, sizeof digest, "~%08x", NameDigest(name));
    return std::string(name.substr(0, cut)) + digest;
}

int CreateSiblingFileAt(int folderFd, const std::string& name, std::string* tempName)
{
    // The temporary's name is the file's (cut with a digest where it would be too long), the process
    // id (so that one whose process ended is known as stale) and random bits.
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::size_t limit = 255;
    if (folderFd != AT_FDCWD && folder.empty()) {
        limit = NameLimit(folderFd);
    } else {
        const int dir =
            ::openat(folderFd, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            limit = NameLimit(dir);
            ::close(dir);
        }
    }
    const std::string stem = SiblingStem(base, limit);
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".~%x-%016llx.tmp", static_cast<unsigned>(::getpid()),
                      static_cast<unsigned long long>(RandomBits()));
        *tempName = folder + stem + suffix;
        // This user's alone until it has its content and takes the name: whoever opened it before
        // its attributes were set would keep reading what is written to it.
        int fd =
            ::openat(folderFd, tempName->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return fd;
        if (fd >= 0 && HoldTemporary(fd)) {
            if (g_siblingMade) {
                const int err = errno;
                g_siblingMade(folderFd, *tempName);
                errno = err;
            }
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

void SyncFolderOf(const std::string& path)
{
    std::string dir = std::filesystem::path(path).parent_path().string();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";

bool NoAccessLists(int err)
{
    return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP;
}

// Reads the attribute name of the open file fd whole into *value. A descriptor that only names its file
// (O_PATH: a file this user may not read, a folder it may only pass) is read through /proc. 1 when
// read, 0 where the file has none (or its file system keeps none), -1 with errno set otherwise.
int ReadAttribute(int fd, const char* name, std::vector<char>* value)
{
    char viaProc[64];
    std::snprintf(viaProc, sizeof viaProc, "/proc/self/fd/%d", fd);
    bool byPath = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t size = byPath ? ::getxattr(viaProc, name, nullptr, 0) : ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0 && errno == EBADF && !byPath) {
            byPath = true;
            continue;
        }
        if (size < 0)
            return NoAccessLists(errno) ? 0 : -1;
        value->resize(static_cast<std::size_t>(size));
        size = byPath ? ::getxattr(viaProc, name, value->data(), value->size())
                      : ::fgetxattr(fd, name, value->data(), value->size());
        if (size >= 0) {
            value->resize(static_cast<std::size_t>(size));
            return 1;
        }
        if (errno != ERANGE) // changed in between: asked again
            return NoAccessLists(errno) ? 0 : -1;
    }
    errno = ERANGE;
    return -1;
}

// The entries of a list in the layout of system.posix_acl_access: a version word, then entries of tag
// (16 bits), permissions (16 bits) and id (32 bits), little-endian.
constexpr std::size_t kListHeader = 4, kListEntry = 8;
constexpr unsigned kTagUserObj = 0x01, kTagGroupObj = 0x04, kTagMask = 0x10, kTagOther = 0x20;

bool WellFormedList(const std::vector<char>& list)
{
    return list.size() >= kListHeader && (list.size() - kListHeader) % kListEntry == 0;
}

unsigned ListField16(const std::vector<char>& list, std::size_t at)
{
    return static_cast<unsigned char>(list[at]) |
           (static_cast<unsigned>(static_cast<unsigned char>(list[at + 1])) << 8);
}

void SetListField16(std::vector<char>& list, std::size_t at, unsigned value)
{
    list[at] = static_cast<char>(value & 0xFF);
    list[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Takes away the permissions in remove from every entry of list for which applies(tag) holds.
template <class Applies> void ClearPermissions(std::vector<char>& list, unsigned remove, Applies applies)
{
    for (std::size_t at = kListHeader; at + kListEntry <= list.size(); at += kListEntry)
        if (applies(ListField16(list, at)))
            SetListField16(list, at + 2, ListField16(list, at + 2) & ~remove);
}

// The process's umask, without changing it (another thread may be making a file): from /proc, else by
// setting it and back.
mode_t CurrentUmask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(status);
                return static_cast<mode_t>(mask & 0777);
            }
        }
        std::fclose(status);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

bool KeepAttributes(int fd, const struct stat& old, int oldFd, KeptAttributes kept)
{
    const bool all = kept == KeptAttributes::all;
    mode_t mode = old.st_mode & 07777;
    if (!all)
        mode &= ~mode_t(S_IWGRP | S_IWOTH);
    // Owner and group first, while the file is still this user's alone; a change of owner clears the
    // set-id bits, which the mode below sets again.
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    bool groupKept = true;
    if (all && now.st_uid != old.st_uid && ::fchown(fd, old.st_uid, old.st_gid) == 0) {
        // Only root may give a file away; for anyone else nothing changes.
    } else if (now.st_gid != old.st_gid && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // Refused unless this user may (root, or a member of the group): the group bits would let
        // another group in.
        mode &= ~mode_t(S_IRWXG);
        groupKept = false;
    }
    // Then who may read and write it by name: the old list, or none where the old file has none.
    std::vector<char> list;
    int read = -1;
    int readError = ENOENT; // no descriptor of the old file: its list is not known
    if (oldFd >= 0) {
        read = ReadAttribute(oldFd, kAccessList, &list);
        readError = errno;
    }
    const bool known = (read > 0 && WellFormedList(list)) || read == 0;
    if (read < 0 && readError != EACCES && readError != EBADF && readError != ENOENT && readError != EPERM) {
        errno = readError;
        return false;
    }
    if (known && read > 0) {
        if (!all)
            ClearPermissions(list, S_IWOTH, [](unsigned tag) { return tag != kTagUserObj; });
        // The group's and the mask's entries stay (a list needs them), granting nothing where the
        // group is not kept: the new file's group is this user's, which the old list did not name.
        if (!groupKept)
            ClearPermissions(list, S_IRWXO,
                             [](unsigned tag) { return tag == kTagGroupObj || tag == kTagMask; });
        if (::fsetxattr(fd, kAccessList, list.data(), list.size(), 0) != 0)
            return false;
    } else {
        // A list that cannot be read (the old file is not this user's to read and /proc is absent)
        // may narrow what its mode's group bits say: the group gets nothing rather than more.
        if (!known)
            mode &= ~mode_t(S_IRWXG);
        // Whatever list the folder's default gave the new file goes.
        if (::fremovexattr(fd, kAccessList) != 0 && !NoAccessLists(errno))
            return false;
    }
    // Last the permission bits, which with a list set the owner's, mask's and others' entries.
    return ::fchmod(fd, mode) == 0;
}

bool GiveNewFileDefaults(int fd, int folderFd)
{
    std::vector<char> list;
    const int read = ReadAttribute(folderFd, kDefaultList, &list);
    if (read > 0 && WellFormedList(list)) {
        // As the system gives a folder's default list to a file made with mode 0666: the owner's, the
        // mask's (the owning group's where there is no mask) and others' entries lose execution.
        bool hasMask = false;
        for (std::size_t at = kListHeader; at + kListEntry <= list.size(); at += kListEntry)
            hasMask = hasMask || ListField16(list, at) == kTagMask;
        ClearPermissions(list, S_IXOTH, [hasMask](unsigned tag) {
            return tag == kTagUserObj || tag == kTagOther || tag == (hasMask ? kTagMask : kTagGroupObj);
        });
        return ::fsetxattr(fd, kAccessList, list.data(), list.size(), 0) == 0;
    }
    return ::fchmod(fd, 0666 & ~CurrentUmask()) == 0;
}

bool GivesItsAttributes(int folderFd, const struct stat& old)
{
    return (old.st_uid == 0 || old.st_uid == ::geteuid()) && !OthersMayChangeFolder(folderFd);
}

bool GiveReplacingAttributes(int fd, int folderFd, const struct stat* old, int oldFd, KeptAttributes kept)
{
    return old && GivesItsAttributes(folderFd, *old) ? KeepAttributes(fd, *old, oldFd, kept)
                                                     : GiveNewFileDefaults(fd, folderFd);
}

int ResolveEntryAt(int folderFd, std::string* name, struct stat* st, bool followLinks, int* links)
{
    *links = 0;
    int dir = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        dir = ::openat(folderFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    for (;;) {
        if (::fstatat(dir, name->c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            ::close(dir);
            errno = err;
            return -1;
        }
        EntryLookedAt(dir, *name);
        if (!S_ISLNK(st->st_mode) || !followLinks)
            return dir;
        if (++*links > 40) {
            ::close(dir);
            errno = ELOOP;
            return -1;
        }
        std::vector<char> target(static_cast<std::size_t>(st->st_size > 0 ? st->st_size : 255) + 2);
        const ssize_t length = ::readlinkat(dir, name->c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            const int err = length < 0 ? errno : ENOENT; // empty, or changed while it was read
            ::close(dir);
            errno = err;
            return -1;
        }
        const std::string text(target.data(), static_cast<std::size_t>(length));
        const std::size_t slash = text.rfind('/');
        std::string folder = slash == std::string::npos ? "." : text.substr(0, slash + 1);
        std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
        if (last.empty() || last == "." || last == "..") {
            // A link to a folder (or to one's parent) leads to no file.
            ::close(dir);
            errno = EISDIR;
            return -1;
        }
        int next =
            ::openat(text[0] == '/' ? AT_FDCWD : dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0 && errno == EACCES)
            next =
                ::openat(text[0] == '/' ? AT_FDCWD : dir, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int err = errno;
        ::close(dir);
        if (next < 0) {
            errno = err;
            return -1;
        }
        dir = next;
        *name = std::move(last);
    }
}

namespace {

// The process id of a sibling temporary of name ("<name>.~<pid>-<n>.tmp", both numbers hexadecimal
// as CreateSiblingFile writes them); 0 when entry is no such name.
pid_t SiblingProcess(std::string_view entry, std::string_view name)
{
    if (name.empty())
        return 0;
    constexpr std::string_view kMark = ".~", kEnd = ".tmp";
    if (entry.size() <= name.size() + kMark.size() + kEnd.size() || !entry.starts_with(name) ||
        entry.substr(name.size(), kMark.size()) != kMark || !entry.ends_with(kEnd))
        return 0;
    const std::string_view numbers =
        entry.substr(name.size() + kMark.size(), entry.size() - name.size() - kMark.size() - kEnd.size());
    const auto dash = numbers.find('-');
    if (dash == std::string_view::npos)
        return 0;
    auto hex = [](std::string_view digits, std::size_t most, unsigned long long& value) {
        if (digits.empty() || digits.size() > most)
            return false;
        value = 0;
        for (char c : digits) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                return false;
            value = value * 16 + unsigned(d);
        }
        return true;
    };
    unsigned long long pid = 0, counter = 0;
    if (!hex(numbers.substr(0, dash), 8, pid) || !hex(numbers.substr(dash + 1), 16, counter) || pid == 0 ||
        pid > 0x7fffffffULL)
        return 0;
    return static_cast<pid_t>(pid);
}

} // namespace

namespace {

// Removes the entries of folderFd for which stemOf gives the name part a temporary was made beside
// (empty: none), where that temporary's process has ended, as RemoveStaleSiblingFiles says.
template <class StemOf> int RemoveStaleTemporaries(int folderFd, StemOf stemOf)
{
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return 0;
    DIR* list = ::fdopendir(listFd);
    if (!list) {
        ::close(listFd);
        return 0;
    }
    std::vector<std::pair<std::string, pid_t>> candidates;
    while (const dirent* entry = ::readdir(list)) {
        const std::string stem = stemOf(std::string_view(entry->d_name));
        if (const pid_t pid = stem.empty() ? 0 : SiblingProcess(entry->d_name, stem); pid != 0)
            candidates.emplace_back(entry->d_name, pid);
    }
    ::closedir(list);

    int removed = 0;
    for (const auto& [candidate, pid] : candidates) {
        // The process that made a temporary holds its lock while it writes it: one whose lock is free
        // was left. Liveness is told by the lock alone (a process in another PID namespace has an id
        // that means nothing here). Only a plain file of this user's is opened, never through a link.
        // Looked at through a descriptor that only names it (O_PATH): what is no plain file of this
        // user's is never opened; the file is then opened for its lock as that very inode.
        const int named = ::openat(folderFd, candidate.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {
        }, opened{};
        if (named < 0)
            continue;
        if (::fstat(named, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(named);
            continue;
        }
        EntryLookedAt(folderFd, candidate);
        const int fd = ReopenForReading(named, folderFd, candidate);
        ::close(named);
        if (fd < 0)
            continue;
        if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == opened.st_dev && st.st_ino == opened.st_ino &&
            ::unlinkat(folderFd, candidate.c_str(), 0) == 0)
            ++removed;
        ::close(fd); // the lock goes with it, after the name
    }
    return removed;
}

} // namespace

int RemoveStaleSiblingFiles(int folderFd, const std::string& name)
{
    if (folderFd < 0 || name.empty() || name.find('/') != std::string::npos)
        return 0;
    // A long name's temporaries carry it cut short with its digest.
    const std::string stem = SiblingStem(name, NameLimit(folderFd));
    return RemoveStaleTemporaries(folderFd, [&](std::string_view) { return stem; });
}

int RemoveStaleTemporariesOfKind(int folderFd, std::string_view extension)
{
    if (folderFd < 0 || extension.empty())
        return 0;
    return RemoveStaleTemporaries(folderFd, [&](std::string_view entry) {
        const std::size_t mark = entry.rfind(".~");
        if (mark == std::string_view::npos || mark <= extension.size() ||
            entry.substr(mark - extension.size(), extension.size()) != extension)
            return std::string();
        return std::string(entry.substr(0, mark));
    });
}

ReplacingFile::~ReplacingFile()
{
    Discard();
}

void ReplacingFile::Close()
{
    if (m_oldFd >= 0)
        ::close(m_oldFd);
    m_oldFd = -1;
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
    m_hasOld = false;
}

bool ReplacingFile::Open(const std::string& destination, const char* mode, FileException& error)
{
    Discard();
    m_name = destination;
    auto fail = [&](int err, FileException::Cause cause = FileException::none) {
        error =
            cause == FileException::none ? Failure(err, destination) : FileException(cause, err, destination);
        if (!m_temp.empty() && m_folder >= 0)
            ::unlinkat(m_folder, m_temp.c_str(), 0);
        m_temp.clear();
        Close();
        return false;
    };
    // The path the user chose, walked to its last name (path_walk.h). Only the name of the destination
    // is looked at, never its content: opening a pipe or a device could wait for ever.
    WalkedPath walked;
    if (!WalkPath(AT_FDCWD, destination, LinkRule::trusted, &walked)) {
        const int err = errno;
        if (err == EISDIR)
            return fail(err, FileException::invalidFile);
        if (err == ELOOP && walked.refusedAt != destination) // a folder on the way behind another's link
            return fail(ELOOP, FileException::accessDenied);
        return fail(err);
    }
    // The old file itself, as the walk saw it, for its access control list (a file this user may not
    // read is only named).
    const bool exists = walked.exists;
    if (exists && S_ISREG(walked.st.st_mode)) {
        m_oldFd = OpenReplacedEntry(walked);
        if (m_oldFd < 0 && errno == kReplaceableInItsFolder)
            return fail(kReplaceableInItsFolder, FileException::accessDenied);
    }
    m_folder = walked.TakeFolder();
    m_entry = walked.name;
    if (exists && !S_ISREG(walked.st.st_mode))
        return fail(EINVAL, FileException::invalidFile);
    // A file this user may not write is not replaced behind its mode, as a project is not.
    if (exists && ::faccessat(m_folder, m_entry.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        // EPERM stays only for a file marked immutable or append-only, which is said as such.
        if (err == EPERM && MarkedUnchangeable(m_folder, m_entry))
            return fail(EPERM, FileException::accessDenied);
        return fail(err == EROFS ? EROFS : EACCES, FileException::accessDenied);
    }
    // What earlier writes of this name left when their process was killed.
    RemoveStaleSiblingFiles(m_folder, m_entry);
    const int fd = CreateSiblingFileAt(m_folder, m_entry, &m_temp);
    if (fd < 0) {
        m_temp.clear();
        return fail(errno);
    }
    m_hasOld = exists;
    m_old = walked.st;
    m_stream = ::fdopen(fd, mode);
    if (!m_stream) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    return true;
}

void ReplacingFile::Commit()
{
    if (!m_stream)
        throw FileException(FileException::genericException, 0, m_name);
    int err = 0;
    errno = 0;
    if (std::fflush(m_stream) != 0)
        err = errno ? errno : EIO;
    // Only now, with its content written, does the new file get what the old one allowed, where that is
    // root's or this user's (or what any new file of this user's gets).
    errno = 0;
    if (!err && !GiveReplacingAttributes(::fileno(m_stream), m_folder, m_hasOld ? &m_old : nullptr, m_oldFd))
        err = errno ? errno : EIO;
    // Some file systems tell of a full disk only here.
    if (!err && ::fsync(::fileno(m_stream)) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    // The temporary's lock (CreateSiblingFile) is held until it has the file's name.
    const int held = ::fcntl(::fileno(m_stream), F_DUPFD_CLOEXEC, 0);
    errno = 0;
    if (std::fclose(m_stream) != 0 && !err)
        err = errno ? errno : EIO;
    m_stream = nullptr;
    if (!err)
        err = RenameTemporaryIntoPlace(m_folder, m_temp, m_entry);
    if (err)
        ::unlinkat(m_folder, m_temp.c_str(), 0);
    if (held >= 0)
        ::close(held);
    if (err) {
        m_temp.clear();
        // EPERM stays only for a file marked immutable or append-only (see Open).
        if (err == EPERM && !MarkedUnchangeable(m_folder, m_entry))
            err = EACCES;
        Close();
        throw Failure(err, m_name);
    }
    m_temp.clear();
    ::fsync(m_folder); // the rename made durable (best effort)
    Close();
}

void ReplacingFile::Discard()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_temp.empty() && m_folder >= 0)
        ::unlinkat(m_folder, m_temp.c_str(), 0);
    m_temp.clear();
    Close();
}

void ReplaceFileContent(const std::string& destination, const std::string& bytes)
{
    ReplacingFile file;
    FileException error(FileException::none);
    if (!file.Open(destination, "wb", error))
        throw error;
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size()) {
        const int err = errno ? errno : EIO;
        file.Discard();
        throw Failure(err, destination);
    }
    file.Commit();
}

} // namespace platform
