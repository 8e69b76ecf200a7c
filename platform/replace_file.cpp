#include "platform/replace_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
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
        const int dir = ::openat(folderFd, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        int fd =
            ::openat(folderFd, tempName->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return fd;
        if (fd >= 0 && HoldTemporary(fd))
            return fd;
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

void KeepGroupAndMode(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_gid != old.st_gid)
        static_cast<void>(::fchown(fd, uid_t(-1), old.st_gid)); // refused unless this user may
    ::fchmod(fd, old.st_mode & 07777);
}

void KeepOwner(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_uid == old.st_uid)
        return;
    // Only root may give a file away; for anyone else nothing changes.
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        ::fchmod(fd, old.st_mode & 07777); // a change of owner clears the set-id bits
}

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

bool NoAccessLists(int err)
{
    return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP;
}

} // namespace

bool KeepAccessList(int fd, int oldFd)
{
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::fgetxattr(oldFd, kAccessList, nullptr, 0);
        if (size < 0) {
            if (!NoAccessLists(errno))
                return false;
            // The old file has none: neither has the new one, whatever its folder would give it.
            if (::fremovexattr(fd, kAccessList) != 0 && !NoAccessLists(errno))
                return false;
            return true;
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(oldFd, kAccessList, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) // changed in between: asked again
            return false;
    }
    return ::fsetxattr(fd, kAccessList, list.data(), list.size(), 0) == 0;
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
        int next = ::openat(text[0] == '/' ? AT_FDCWD : dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0 && errno == EACCES)
            next = ::openat(text[0] == '/' ? AT_FDCWD : dir, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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
template <class StemOf>
int RemoveStaleTemporaries(int folderFd, StemOf stemOf)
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
        struct stat st {
        }, opened{};
        if (::fstatat(folderFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const int fd =
            ::openat(folderFd, candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

bool ReplacingFile::Open(const std::string& destination, const char* mode, FileException& error)
{
    Discard();
    m_name = destination;
    m_destination = destination;
    if (char* target = ::realpath(destination.c_str(), nullptr)) {
        m_destination = target;
        std::free(target);
    }
    // Only the name of the destination is looked at, never its content: opening a pipe or a device
    // could wait for ever.
    struct stat old {};
    const bool exists = ::stat(m_destination.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = FileException(FileException::invalidFile, EINVAL, destination);
        return false;
    }
    const int fd = CreateSiblingFile(m_destination, &m_temp);
    if (fd < 0) {
        error = Failure(errno, destination);
        m_temp.clear();
        return false;
    }
    m_hasOld = exists;
    m_old = old;
    if (exists) {
        KeepGroupAndMode(fd, old);
        // Who may read the file stays as it was: its access control list goes to the new one. A file
        // this user may not read keeps what its mode says.
        const int oldFd = ::open(m_destination.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat opened {};
        bool kept = true;
        if (oldFd >= 0) {
            if (::fstat(oldFd, &opened) == 0 && opened.st_dev == old.st_dev && opened.st_ino == old.st_ino)
                kept = KeepAccessList(fd, oldFd);
            const int err = errno;
            ::close(oldFd);
            errno = err;
        }
        if (!kept) {
            error = Failure(errno, destination);
            ::close(fd);
            ::unlink(m_temp.c_str());
            m_temp.clear();
            return false;
        }
    }
    m_stream = ::fdopen(fd, mode);
    if (!m_stream) {
        error = Failure(errno, destination);
        ::close(fd);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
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
    // Some file systems tell of a full disk only here.
    if (!err && ::fsync(::fileno(m_stream)) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    if (!err && m_hasOld)
        KeepOwner(::fileno(m_stream), m_old);
    // The temporary's lock (CreateSiblingFile) is held until it has the file's name.
    const int held = ::fcntl(::fileno(m_stream), F_DUPFD_CLOEXEC, 0);
    errno = 0;
    if (std::fclose(m_stream) != 0 && !err)
        err = errno ? errno : EIO;
    m_stream = nullptr;
    if (!err && ::rename(m_temp.c_str(), m_destination.c_str()) != 0)
        err = errno;
    if (held >= 0)
        ::close(held);
    if (err) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
        throw Failure(err, m_name);
    }
    m_temp.clear();
    SyncFolderOf(m_destination);
}

void ReplacingFile::Discard()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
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
