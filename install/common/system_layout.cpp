#include "install/common/system_layout.h"

#include <cstdlib>
#include <grp.h>
#include <pwd.h>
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

AccountFacts CurrentAccount()
{
    AccountFacts account;
    account.effectiveUid = ::geteuid();
    int count = ::getgroups(0, nullptr);
    std::vector<gid_t> ids(count > 0 ? std::size_t(count) : 0);
    if (count > 0)
        count = ::getgroups(count, ids.data());
    ids.resize(count > 0 ? std::size_t(count) : 0);
    ids.push_back(::getegid());
    for (gid_t id : ids)
        if (const group* entry = ::getgrgid(id))
            account.groups.emplace_back(entry->gr_name);
    return account;
}

std::string AdministratorGroup()
{
    const char* configured = std::getenv("INSTELLO_ADMIN_GROUP");
    return configured && *configured ? configured : "sudo";
}

bool IsAdministrator(const AccountFacts& account, std::string_view adminGroup)
{
    if (account.effectiveUid == 0)
        return true;
    for (const auto& group : account.groups)
        if (group == adminGroup)
            return true;
    return false;
}

} // namespace install
