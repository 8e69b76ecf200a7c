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
    std::error_code ec;
    fs::create_directories(folder, ec);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error)
            *error = ec ? ec.message() : std::string(std::strerror(errno));
        return false;
    }
    mode_t mode = st.st_mode & 07777;
    if ((mode & S_ISGID) && (mode & S_IWGRP))
        return true; // shared through a group
    mode_t wanted = (mode | 0777) & ~mode_t(S_ISVTX);
    if (wanted != mode && ::chmod(folder.c_str(), wanted) != 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace install
