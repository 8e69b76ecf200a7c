#include "install/common/system_layout.h"

#include "install/common/folder_handles.h"
#include "platform/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace install {

namespace fs = std::filesystem;

SystemLayout SystemLayout::Make(fs::path root, bool systemWide)
{
    SystemLayout layout;
    layout.driveC = root;
    if (systemWide) {
        layout.winDir = "C:\\usr\\local\\bin\\";
        layout.winSysDir = "C:\\usr\\local\\lib\\";
        layout.programFilesDir = "C:\\opt";
        layout.commonFilesDir = "C:\\usr\\local\\share";
        layout.menus = {root / "usr" / "share", root / "etc" / "xdg"};
    } else {
        layout.winDir = "C:\\.local\\bin\\";
        layout.winSysDir = "C:\\.local\\lib\\";
        layout.programFilesDir = "C:\\opt";
        layout.commonFilesDir = "C:\\.local\\share";
        layout.menus = {root / ".local" / "share", root / ".config"};
    }
    return layout;
}

SystemLayout SystemLayout::ForThisProcess()
{
    bool systemWide = ::geteuid() == 0;
    const char* configured = std::getenv("INSTELLO_ROOT");
    if (configured && *configured)
        return Make(configured, systemWide);
    if (systemWide)
        return Make("/", true);
    const std::optional<fs::path> home = platform::HomeFolder();
    SystemLayout layout = Make(home ? *home : fs::path("/"), false);
    layout.menus = DesktopMenuFolders::ForCurrentUser();
    struct stat st {};
    if (!home)
        layout.cannotInstall = "there is no home folder to install into (HOME is not given in full and the "
                               "account has none)";
    else if (::stat(home->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        layout.cannotInstall = "the home folder \"" + home->string() + "\" does not exist";
    return layout;
}

std::optional<VolumeSpace> VolumeOf(const fs::path& folder)
{
    fs::path probe = folder;
    for (int depth = 0; depth < 4096; ++depth) {
        struct stat st {};
        struct statvfs vfs {};
        if (::stat(probe.c_str(), &st) == 0 && ::statvfs(probe.c_str(), &vfs) == 0)
            return VolumeSpace{std::uint64_t(st.st_dev), std::uint64_t(vfs.f_bavail) * vfs.f_frsize};
        if (!probe.has_relative_path() || probe.parent_path() == probe)
            return std::nullopt;
        probe = probe.parent_path();
    }
    return std::nullopt;
}

bool MayWriteFolders(const std::vector<fs::path>& folders)
{
    for (const auto& folder : folders) {
        fs::path probe = folder;
        bool found = false;
        for (int depth = 0; depth < 4096 && !found; ++depth) {
            struct stat st {};
            if (::stat(probe.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode) || ::faccessat(AT_FDCWD, probe.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
                    return false;
                found = true;
            } else if (errno != ENOENT || !probe.has_relative_path() || probe.parent_path() == probe) {
                return false;
            } else {
                probe = probe.parent_path();
            }
        }
        if (!found)
            return false;
    }
    return true;
}

namespace {

// A new folder below parent, mode 0700, named prefix and twelve letters or digits from the system's
// random source; none (errno set) when no such folder could be made.
FolderHandle MakePrivateFolder(int parent, const std::string& prefix, std::string& name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[12];
        if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
            return {};
        name = prefix;
        for (unsigned char b : bytes)
            name += letters[b % 36];
        if (::mkdirat(parent, name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        FolderHandle made(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!made || ::fstat(made.Fd(), &st) != 0)
            return {};
        if (st.st_uid != ::geteuid()) {
            errno = EPERM;
            return {};
        }
        if (::fchmod(made.Fd(), 0700) != 0)
            return {};
        return made;
    }
    errno = EEXIST;
    return {};
}

} // namespace

bool PrepareMachineSettingsFolder(const fs::path& folder, std::vector<std::string>* renamed, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    // The folders above it are made one level at a time (0755 whatever the umask), never through
    // another user's link; the folder itself is never taken through a link, and only changed when
    // this user owns it (platform::OpenWriterFolder, as the settings store opens it).
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    if (ec)
        return fail(ec.message());
    platform::FolderRefusal refusal;
    FolderHandle opened = platform::OpenWriterFolder(absolute, true, 0755, nullptr, &refusal);
    if (!opened)
        return fail(refusal.folder.lexically_normal() == absolute.lexically_normal()
                        ? refusal.why
                        : "the folder " + refusal.folder.string() + " cannot be used: " + refusal.why);
    const int fd = opened.Fd();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(std::strerror(errno));
    if (st.st_uid != ::geteuid())
        return fail("it belongs to another user");
    // Written by its owner alone, read by every user; a folder the previous version opened to every
    // user (sticky, 1777) is closed again first, so that no other user adds a name from here on.
    if ((st.st_mode & 07777) != 0755 && ::fchmod(fd, 0755) != 0) {
        const int err = errno;
        return fail(std::strerror(err));
    }
    // A name of the store another user took before the owner wrote it (a file or a link) goes aside,
    // its bytes kept, into a folder made for this run with a name nobody can guess, in the folder that
    // is now closed to every other user: no name there can have been taken first, so the setup always
    // goes on. Other users' own files are left as they are.
    FolderHandle aside;
    std::string asideName;
    for (const char* name : {"machine.settings", ".machine.settings.lock"}) {
        struct stat entry {};
        if (::fstatat(fd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || entry.st_uid == ::geteuid())
            continue;
        if (!aside) {
            aside = MakePrivateFolder(fd, "refused-", asideName);
            if (!aside) {
                const int err = errno;
                return fail((folder / name).string() + " belongs to another user and cannot be set aside: " +
                            std::strerror(err));
            }
        }
        if (::renameat(fd, name, aside.Fd(), name) != 0) {
            const int err = errno;
            return fail((folder / name).string() + " belongs to another user and cannot be set aside: " +
                        std::strerror(err));
        }
        if (renamed)
            renamed->push_back((folder / name).string() + " -> " + (folder / asideName / name).string());
    }
    return true;
}

} // namespace install
