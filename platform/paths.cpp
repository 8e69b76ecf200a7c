#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <mutex>
#include <set>
#include <random>
#include <stdexcept>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/command_edge.h"
#include "platform/encoding.h"
#include "platform/exceptions.h"
#include "platform/folder_handles.h"
#include "platform/prompts.h"
#include "platform/settings_store.h"
#include "platform/temp_folder.h"
#include "platform/user_folders.h"

namespace platform {

std::string AbsolutePath(std::string_view path)
{
    if (path.empty())
        return {};
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec)
        full = std::filesystem::path(path);
    std::filesystem::path out;
    for (const auto& part : full) {
        if (part == "." || (part.empty() && !out.empty()))
            continue;
        out /= part;
    }
    std::string text = out.string();
    // A trailing separator (a folder) is kept as given.
    if (path.back() == '/' && (text.empty() || text.back() != '/'))
        text += '/';
    return text;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The entry of folder whose name equals name but for letter case, or none.
std::optional<std::string> FindEntry(const std::filesystem::path& folder, const std::string& name)
{
    std::error_code ec;
    if (std::filesystem::symlink_status(folder / name, ec).type() != std::filesystem::file_type::not_found &&
        !ec)
        return name;
    std::optional<std::string> best;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualNoCase(entry, name) && (!best || entry < *best))
            best = entry;
    }
    return best;
}

} // namespace

std::filesystem::path DataFolder()
{
    return ProgramFolder(UserFolderKind::Data).value_or(std::filesystem::path());
}

std::filesystem::path StateFolder()
{
    return ProgramFolder(UserFolderKind::State).value_or(std::filesystem::path());
}

std::filesystem::path ResolvePathCase(const std::filesystem::path& path)
{
    std::filesystem::path result;
    bool resolving = true;
    for (const auto& part : path) {
        std::string name = part.string();
        if (!resolving || part == part.root_path() || part.has_root_name() || name == "/" || name == "." ||
            name == ".." || name.empty()) {
            result /= part;
            continue;
        }
        auto found = FindEntry(result, name);
        if (!found) {
            resolving = false;
            result /= part;
        } else {
            result /= *found;
        }
    }
    return result;
}

std::optional<std::filesystem::path> DriveFolder(char letter)
{
    if (!std::isalpha(static_cast<unsigned char>(letter)))
        return std::nullopt;
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // Every way a drive is mapped follows one rule: a folder given in full, of this user's, reached as
    // the user's own folders are, and every folder above it one no other user may rename or remove
    // entries in (as for the temporary folder: the drive is written by path). Otherwise the user is
    // told once, for each way and drive, why, and the drive goes on as if that way mapped nothing.
    auto usable = [upper](const std::string& dir, const std::string& source, std::string_view told_key) {
        std::string why;
        if (dir.empty() || dir[0] != '/') {
            why = "\"" + ShownInMessage(dir) + "\" is not a folder given in full";
        } else {
            const UserFolder opened = OpenUserFolder(dir, false);
            if (opened && FolderOnlyTrustedUsersChange(dir, &why))
                return true;
            if (!opened)
                why = opened.why;
        }
        static std::mutex toldMutex;
        static std::set<std::string> told;
        bool tell = false;
        {
            std::lock_guard lock(toldMutex);
            tell = told.insert(std::string(told_key) + upper).second;
        }
        if (tell)
            CurrentPrompts().MessageBox(source + " is not used for drive " + std::string(1, upper) + ": " +
                                            ShownInMessage(why) + ".",
                                        "Phonara", MB_OK | MB_ICONEXCLAMATION);
        return false;
    };
    const std::string var = std::string("PHONARA_DRIVE_") + upper;
    if (const char* dir = std::getenv(var.c_str());
        dir && *dir && usable(dir, "The variable " + var, "variable"))
        return std::filesystem::path(dir);
    auto value = SettingsStore::ForScope(SettingsScope::User)
                     .Read("software\\Zerant\\Phonara\\Drives", std::string(1, upper));
    if (value && value->type == kSettingsString && value->data.size() > 1) {
        std::string dir(value->data.begin(), value->data.end() - 1);
        dir = dir.substr(0, dir.find('\0'));
        if (!dir.empty() &&
            usable(dir, "The user setting \"Drives\" \"" + std::string(1, upper) + "\"", "setting"))
            return std::filesystem::path(dir);
    }
    if (upper != 'C')
        return std::nullopt;
    // The data folder's drive_c, a folder of this user's alone; when it cannot be used the user is told
    // once why, and drive C has no folder.
    const std::filesystem::path folder =
        DataFolder().empty() ? std::filesystem::path() : DataFolder() / "drive_c";
    const UserFolder opened = OpenUserFolder(folder);
    if (opened)
        return folder;
    static std::once_flag told;
    std::call_once(told, [&] {
        CurrentPrompts().MessageBox(
            "Drive C: has no folder, so nothing can be read from it or saved to it: " +
                ShownInMessage(opened.why) + ".",
            "Phonara", MB_OK | MB_ICONEXCLAMATION);
    });
    return std::nullopt;
}

std::optional<std::filesystem::path> MapDosPath(std::string_view dosPath)
{
    std::string rest(dosPath);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    char drive = 0;
    if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        drive = rest[0];
        rest.erase(0, 2);
    } else if (!rest.empty() && rest[0] == '/' && !(rest.size() > 1 && rest[1] == '/')) {
        drive = 'C';
    } else {
        return std::filesystem::path(rest);
    }
    auto folder = DriveFolder(drive);
    if (!folder)
        return std::nullopt;
    while (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    return ResolvePathCase(*folder / rest);
}

namespace {

// The process folder and the folder it was made in, both open for the whole run.
struct ProcessFolder {
    std::mutex mutex;
    bool made = false;
    pid_t maker = 0; // the process that made it: a child forked from it never removes it
    std::filesystem::path path;
    std::string name;
    FolderHandle base, folder;
    int lock = -1; // the folder's lock file, locked while the run lasts
    dev_t device = 0;
    ino_t inode = 0;
    int failWith = 0; // tests: making it fails with this error
};

ProcessFolder& TempState()
{
    static ProcessFolder* state = new ProcessFolder; // used by the exit handler: never destroyed
    return *state;
}

// Removes everything in the opened folder fd (closed here), never through a link.
void RemoveEntriesAt(int fd)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    for (const std::string& name : names) {
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM))
            continue;
        const int below =
            ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0)
            RemoveEntriesAt(below);
        ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(dir);
}

void RemoveTempFolder()
{
    ProcessFolder& state = TempState();
    std::lock_guard lock(state.mutex);
    if (!state.made || state.maker != ::getpid())
        return;
    const int fd = ::fcntl(state.folder.Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd >= 0)
        RemoveEntriesAt(fd);
    ::unlinkat(state.base.Fd(), state.name.c_str(), AT_REMOVEDIR);
    state.made = false;
}

// A name no other process guesses: prefix and six letters or digits.
std::string RandomName(std::string_view prefix)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex mutex;
    static std::random_device device;
    std::string name(prefix);
    std::replace(name.begin(), name.end(), '/', '_');
    std::lock_guard lock(mutex);
    for (int i = 0; i < 6; ++i)
        name += kLetters[device() % (sizeof kLetters - 1)];
    return name;
}

// Makes a new folder named from prefix in the opened folder parent, mode 0700 set on its descriptor
// whatever the umask; its name in *name. None with errno otherwise.
void (*g_folderMadeHook)() = nullptr; // tests: a run's new folder is there by its name, not yet opened

FolderHandle MakeNewFolderIn(int parent, std::string_view prefix, std::string* name, void (*made)() = nullptr)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = RandomName(prefix);
        if (::mkdirat(parent, name->c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        if (made)
            made();
        FolderHandle made(::openat(parent, name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!made || ::fchmod(made.Fd(), 0700) != 0) {
            const int err = errno;
            ::unlinkat(parent, name->c_str(), AT_REMOVEDIR);
            errno = err;
            return {};
        }
        return made;
    }
    errno = EEXIST;
    return {};
}

// The lock file each run keeps in its own folder, locked while the run lasts, and what it holds once
// locked: the folder's device and inode, so that a folder copied, or one that merely has the name, is
// never taken for a run's own.
constexpr const char* kLockFile = "phonara.lock";

std::string FolderIdentity(const struct stat& folder)
{
    return "phonara process folder " + std::to_string(static_cast<unsigned long long>(folder.st_dev)) + " " +
           std::to_string(static_cast<unsigned long long>(folder.st_ino)) + "\n";
}

void (*g_folderVisibleHook)() = nullptr; // tests: the new folder is there by its name, not yet locked

// Whether the opened folder fd is a run's own folder that no run holds any more: a folder of this
// user's (0700) holding its lock file, a plain file of this user's with one name, whose lock is free
// and which names the folder itself. Liveness is told by the lock alone: a run in another PID
// namespace, whose process id means nothing here, still holds its lock.
bool IsLeftProcessFolder(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) != 0700)
        return false;
    const int lock = ::openat(fd, kLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (lock < 0)
        return false;
    struct stat held {};
    bool left = ::fstat(lock, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
                held.st_nlink == 1 && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    if (left) {
        const std::string identity = FolderIdentity(st);
        std::string text(identity.size() + 1, '\0');
        const ssize_t n = ::pread(lock, text.data(), text.size(), 0);
        left = n == static_cast<ssize_t>(identity.size()) && text.compare(0, identity.size(), identity) == 0;
    }
    ::close(lock);
    return left;
}

// The name a run's folder has while it is made: no run's name, so that no cleaning takes it for a run's
// folder before its lock file is locked and names it.
constexpr std::string_view kMakingPrefix = ".phonara-new-";

bool IsMakingName(std::string_view name)
{
    return name.starts_with(kMakingPrefix) && name.size() == kMakingPrefix.size() + 6;
}

// Opens the folder name of the opened folder baseFd, following no link, when it is a folder of this
// user's open to nobody else; -1 otherwise.
int OpenOwnClosedFolder(int baseFd, const std::string& name)
{
    const int fd = ::openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the folder name of the opened folder baseFd that a run cut short left while it made it: a
// folder of this user's, open to nobody else, that holds nothing or only its lock file (a plain file of
// this user's with one name) whose lock nobody holds. A run still making it holds the lock from the
// moment its lock file is named on, or (before) finds its folder or its lock file gone and makes
// another. A folder that holds anything else stays.
void RemoveLeftMakingFolder(int baseFd, const std::string& name)
{
    const int fd = OpenOwnClosedFolder(baseFd, name);
    if (fd < 0)
        return;
    const int lock = ::openat(fd, kLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (lock >= 0) {
        struct stat held {};
        if (::fstat(lock, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            held.st_nlink == 1 && ::flock(lock, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(fd, kLockFile, 0); // while the lock is held here: its maker cannot lock it meanwhile
        ::close(lock);
    }
    ::close(fd);
    ::unlinkat(baseFd, name.c_str(), AT_REMOVEDIR); // only where nothing is left in it
}

// The name a left folder takes before it is emptied: no run's name, and one every run finishes, so that
// a run killed while it empties it leaves nothing that no later run removes.
constexpr std::string_view kRemovingPrefix = ".phonara-gone-";

bool IsRemovingName(std::string_view name)
{
    return name.starts_with(kRemovingPrefix) && name.size() == kRemovingPrefix.size() + 6;
}

void (*g_leftFolderEmptiedHook)() = nullptr; // tests: a left folder is empty, not yet removed

// Empties and removes the folder name of the opened folder baseFd that a cleaning renamed for removal
// (kRemovingPrefix) and may not have finished: only a folder of this user's, open to nobody else.
void FinishRemovingFolder(int baseFd, const std::string& name)
{
    const int fd = OpenOwnClosedFolder(baseFd, name);
    if (fd < 0)
        return;
    RemoveEntriesAt(fd);
    if (g_leftFolderEmptiedHook)
        g_leftFolderEmptiedHook();
    ::unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
}

// Takes the left folder name (opened as fd, whose attributes are st) of the opened folder baseFd away
// from its run's name, to a name of kRemovingPrefix, before anything in it is removed. The new name, or
// empty where it could not be renamed (another cleaning took it first).
std::string RenameForRemoval(int baseFd, const std::string& name, int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string removing = RandomName(kRemovingPrefix);
        if (::renameat2(baseFd, name.c_str(), baseFd, removing.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL)
                return {};
            // A file system without the flag: the name is checked first.
            struct stat taken {};
            if (::fstatat(baseFd, removing.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            if (::renameat(baseFd, name.c_str(), baseFd, removing.c_str()) != 0)
                return {};
        }
        // The folder looked at is the one renamed; else what was renamed goes back.
        struct stat now {};
        if (::fstatat(baseFd, removing.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            return removing;
        ::renameat2(baseFd, removing.c_str(), baseFd, name.c_str(), RENAME_NOREPLACE);
        return {};
    }
    return {};
}

// Removes from the opened folder baseFd the folders "phonara-<pid>-<six letters>" that runs of this
// user's cut short left (a signal ends a run before its exit handler), as IsLeftProcessFolder tells
// them, the folders such a run left while it made its own, and the folders a cleaning cut short left
// while it removed them; never through a link. A folder that only has such a name is left as it is,
// with all it holds. A left folder is renamed for removal before it is emptied, so that a cleaning
// killed at any point leaves a folder the next one finishes.
void RemoveStaleProcessFolders(int baseFd)
{
    const int listFd = ::openat(baseFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* list = ::fdopendir(listFd);
    if (!list) {
        ::close(listFd);
        return;
    }
    static constexpr std::string_view kPrefix = "phonara-";
    std::vector<std::string> stale, making, removing;
    while (const dirent* entry = ::readdir(list)) {
        const std::string_view name = entry->d_name;
        if (IsMakingName(name))
            making.emplace_back(name);
        if (IsRemovingName(name))
            removing.emplace_back(name);
        if (!name.starts_with(kPrefix))
            continue;
        const std::size_t dash = name.find('-', kPrefix.size());
        if (dash == std::string_view::npos || dash == kPrefix.size() || dash - kPrefix.size() > 9 ||
            name.size() != dash + 7)
            continue;
        pid_t pid = 0;
        bool digits = true;
        for (char c : name.substr(kPrefix.size(), dash - kPrefix.size())) {
            digits = digits && c >= '0' && c <= '9';
            pid = pid * 10 + (c - '0');
        }
        if (digits && pid > 0)
            stale.emplace_back(name);
    }
    ::closedir(list);
    for (const std::string& name : making)
        RemoveLeftMakingFolder(baseFd, name);
    for (const std::string& name : removing)
        FinishRemovingFolder(baseFd, name);
    for (const std::string& name : stale) {
        const int fd = ::openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        const std::string renamed =
            IsLeftProcessFolder(fd) ? RenameForRemoval(baseFd, name, fd) : std::string();
        ::close(fd);
        if (!renamed.empty())
            FinishRemovingFolder(baseFd, renamed);
    }
}

// Gives the new folder fd (whose attributes are st) its lock file, locked and naming the folder before
// the folder takes its run's name, so that no folder by a run's name lacks it. The lock file's
// descriptor, or -1 with errno set (ENOENT where a cleaning took the folder before it was locked).
int LockProcessFolder(int fd, const struct stat& st)
{
    const int lock = ::openat(fd, kLockFile, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0)
        return -1;
    if (g_folderVisibleHook)
        g_folderVisibleHook();
    // Another run's cleaning holds it at most while it reads it, and finds it names no folder yet; a
    // cleaning that took the folder being made (its lock free a moment ago) has removed the file.
    while (::flock(lock, LOCK_EX) != 0)
        if (errno != EINTR) {
            const int err = errno;
            ::close(lock);
            errno = err;
            return -1;
        }
    if (struct stat held{}; ::fstat(lock, &held) != 0 || held.st_nlink == 0) {
        ::close(lock);
        errno = ENOENT;
        return -1;
    }
    const std::string identity = FolderIdentity(st);
    if (::pwrite(lock, identity.data(), identity.size(), 0) != static_cast<ssize_t>(identity.size())) {
        const int err = errno ? errno : ENOSPC;
        ::close(lock);
        errno = err;
        return -1;
    }
    return lock;
}

FileRefusal NoTempFolder(const std::filesystem::path& where, int err, const std::string& why)
{
    return FileRefusal(err ? FileException::CauseFromErrno(err) : FileException::accessDenied,
                       err ? err : EPERM, where.string(),
                       "No temporary folder can be made in \"" + ShownInMessage(where.string()) +
                           "\": " + ShownInMessage(why) + ".");
}

// $TMPDIR when no other user can put anything else in place of what is made there: given in full, and
// it and every folder on the way to it (links included) root's or this user's, each either closed to
// others or sticky and root's, so that no other user can remove or rename an entry on the way; else
// /tmp. It is no setting of the user's: another folder is taken without a word.
std::filesystem::path TempFolderBase()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp == '/')
        if (auto resolved = FolderOnlyTrustedUsersChange(tmp))
            return *resolved;
    return "/tmp";
}

void MakeProcessFolder(ProcessFolder& state)
{
    const std::filesystem::path wanted = TempFolderBase();
    std::string why;
    const auto base = FolderOnlyTrustedUsersChange(wanted, &why);
    if (!base)
        throw NoTempFolder(wanted, 0, why);
    if (state.failWith)
        throw NoTempFolder(*base, state.failWith, std::strerror(state.failWith));
    // The path has no link left and nobody else can change a folder on it: opened as it was checked.
    FolderHandle opened = OpenFolderWithoutLinks(*base);
    if (!opened) {
        const int err = errno;
        throw NoTempFolder(*base, err, std::strerror(err));
    }
    std::string name;
    FolderHandle folder;
    struct stat st {};
    int lock = -1;
    // Made under a name no cleaning takes for a run's, given its lock file, locked and naming it, and
    // only then named as the run's: a run cut short at any moment leaves either a folder a cleaning
    // removes by its lock, or one being made that holds nothing but its unlocked lock file.
    for (int attempt = 0; lock < 0; ++attempt) {
        std::string making;
        folder = MakeNewFolderIn(opened.Fd(), kMakingPrefix, &making, g_folderMadeHook);
        if (!folder || ::fstat(folder.Fd(), &st) != 0) {
            const int err = errno;
            // Another run's cleaning took it while it was still empty: it is made again.
            if (!folder && err == ENOENT && attempt < 100)
                continue;
            throw NoTempFolder(*base, err, std::strerror(err));
        }
        // Held while the run lasts: a folder whose lock is free belongs to no run.
        lock = LockProcessFolder(folder.Fd(), st);
        int err = lock < 0 ? errno : 0;
        for (int tries = 0; lock >= 0 && tries < 100; ++tries) {
            name = RandomName("phonara-" + std::to_string(::getpid()) + "-");
            if (::renameat2(opened.Fd(), making.c_str(), opened.Fd(), name.c_str(), RENAME_NOREPLACE) == 0) {
                err = 0;
                break;
            }
            err = errno;
            if (err == EINVAL) { // a file system without the flag: the name is checked first
                struct stat taken {};
                if (::fstatat(opened.Fd(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
                    err = EEXIST;
                else if (::renameat(opened.Fd(), making.c_str(), opened.Fd(), name.c_str()) == 0)
                    err = 0;
                else
                    err = errno;
                if (err == 0)
                    break;
            }
            if (err != EEXIST)
                break;
        }
        if (lock >= 0 && err == 0)
            break;
        // Taken by a cleaning while it was made (ENOENT: made again), or refused.
        if (lock >= 0)
            ::close(lock);
        lock = -1;
        ::unlinkat(folder.Fd(), kLockFile, 0);
        ::unlinkat(opened.Fd(), making.c_str(), AT_REMOVEDIR);
        if (err != ENOENT || attempt >= 100)
            throw NoTempFolder(*base, err, std::strerror(err));
    }
    RemoveStaleProcessFolders(opened.Fd());
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(RemoveTempFolder); });
    state.base = std::move(opened);
    state.folder = std::move(folder);
    state.name = name;
    if (state.lock >= 0)
        ::close(state.lock);
    state.lock = lock;
    state.path = *base / name;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.maker = ::getpid();
    state.made = true;
}

// The process folder's path is used by name only while it still leads to the folder made, through
// folders no other user can change.
void RecheckProcessFolder(const ProcessFolder& state)
{
    if (state.failWith)
        throw NoTempFolder(state.path.parent_path(), state.failWith, std::strerror(state.failWith));
    std::string why;
    struct stat st {};
    const auto now = FolderOnlyTrustedUsersChange(state.path, &why, &st);
    if (now && *now == state.path && st.st_dev == state.device && st.st_ino == state.inode &&
        st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700)
        return;
    if (now)
        why = "\"" + ShownInMessage(state.path.string()) + "\" is no longer the folder made for this run";
    // Named as a folder (a trailing separator): what cannot be used is the folder itself.
    throw FileRefusal(FileException::accessDenied, EPERM, (state.path / "").string(),
                      "The temporary folder \"" + ShownInMessage(state.path.string()) +
                          "\" can no longer be used: " + ShownInMessage(why) + ".");
}

} // namespace

const std::filesystem::path& ProcessTempFolder()
{
    ProcessFolder& state = TempState();
    std::lock_guard lock(state.mutex);
    if (!state.made)
        MakeProcessFolder(state);
    else
        RecheckProcessFolder(state);
    return state.path;
}

std::filesystem::path MakeTempFolder(std::string_view prefix)
{
    const std::filesystem::path mine = ProcessTempFolder();
    ProcessFolder& state = TempState();
    std::lock_guard lock(state.mutex);
    std::string name;
    if (!MakeNewFolderIn(state.folder.Fd(), prefix, &name)) {
        const int err = errno;
        throw FileRefusal(FileException::CauseFromErrno(err), err, (mine / name).string(),
                          "No temporary folder can be made in \"" + ShownInMessage(mine.string()) +
                              "\": " + std::strerror(err) + ".");
    }
    return mine / name;
}

bool RemoveInTempFolder(const std::filesystem::path& path)
{
    ProcessFolder& state = TempState();
    std::lock_guard lock(state.mutex);
    if (!state.made)
        return false;
    std::filesystem::path target = path.lexically_normal();
    if (target.filename().empty())
        target = target.parent_path(); // a trailing separator
    const std::filesystem::path relative = target.lexically_relative(state.path);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return false;
    // Walked down from the process folder's descriptor; no link is followed on the way.
    std::filesystem::path folderPart = relative.parent_path();
    const std::string name = relative.filename().string();
    FolderHandle folder = folderPart.empty() ? FolderHandle(::fcntl(state.folder.Fd(), F_DUPFD_CLOEXEC, 0))
                                             : OpenFolderBelow(state.folder.Fd(), folderPart);
    if (!folder || name.empty())
        return errno == ENOENT;
    if (::unlinkat(folder.Fd(), name.c_str(), 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    const int below = ::openat(folder.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below >= 0)
        RemoveEntriesAt(below);
    return ::unlinkat(folder.Fd(), name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

void ForgetProcessTempFolderForTests()
{
    ProcessFolder& state = TempState();
    std::lock_guard lock(state.mutex);
    state.made = false;
    state.base = {};
    state.folder = {};
    state.path.clear();
    if (state.lock >= 0)
        ::close(state.lock); // the lock stays with the process that made the folder
    state.lock = -1;
}

void SetProcessFolderVisibleHookForTests(void (*hook)())
{
    g_folderVisibleHook = hook;
}

void SetLeftFolderEmptiedHookForTests(void (*hook)())
{
    g_leftFolderEmptiedHook = hook;
}

void SetProcessFolderMadeHookForTests(void (*hook)())
{
    g_folderMadeHook = hook;
}

void FailProcessTempFolderForTests(int error)
{
    ProcessFolder& state = TempState();
    std::lock_guard lock(state.mutex);
    state.failWith = error;
}

} // namespace platform
