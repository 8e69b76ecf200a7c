#include "install/common/system_layout.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    const char* home = std::getenv("HOME");
    SystemLayout layout = Make(home && *home ? home : "/", false);
    layout.menus = DesktopMenuFolders::ForCurrentUser();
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

bool OpenMachineSettingsFolder(const fs::path& folder, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::error_code ec;
    if (folder.has_parent_path())
        fs::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return fail(std::strerror(errno));
    // The folder itself is never taken through a link, and only changed when this user owns it.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == ELOOP || errno == ENOTDIR ? "it is no folder (a link or a file)" : std::strerror(errno));
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    int err = errno;
    if (ok && st.st_uid != ::geteuid()) {
        ::close(fd);
        return fail("it belongs to another user");
    }
    if (ok) {
        mode_t mode = st.st_mode & 07777;
        // Every user may add a file of their own; the sticky bit keeps each user's files (and the
        // administrator's) from being removed or renamed over by another. A folder an administrator
        // shares through a group keeps its group, and gains the sticky bit too.
        mode_t wanted = (mode & S_ISGID) && (mode & S_IWGRP) ? mode | S_ISVTX : 01777;
        if (wanted != mode && ::fchmod(fd, wanted) != 0) {
            ok = false;
            err = errno;
        }
    }
    ::close(fd);
    return ok ? true : fail(std::strerror(err));
}

} // namespace install
