// Where the installation tools put things on this system: the folder drive C stands for (the whole
// file system for root, the home folder for a user, or $INSTELLO_ROOT), the folders the setup's
// macros name, the desktop menu folders, the free space of a folder's file system, and who counts as
// an administrator (effective user 0, or a member of the administrators' group, "sudo" unless
// $INSTELLO_ADMIN_GROUP names another).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/common/desktop_menus.h"

namespace install {

struct SystemLayout {
    std::filesystem::path driveC;
    // DOS folders ending in a backslash.
    std::string winDir;
    std::string winSysDir;
    // DOS folders without a trailing backslash, as the settings give them.
    std::string programFilesDir;
    std::string commonFilesDir;
    DesktopMenuFolders menus;

    static SystemLayout ForThisProcess();
    // The layout of a process with effective user id euid whose drive C is root.
    static SystemLayout Make(std::filesystem::path root, bool systemWide);
};

// A file system and its free bytes.
struct VolumeSpace {
    std::uint64_t device = 0;
    std::uint64_t freeBytes = 0;
};
// The file system of a folder (of the nearest folder above it that exists); none when none does.
std::optional<VolumeSpace> VolumeOf(const std::filesystem::path& folder);

struct AccountFacts {
    unsigned effectiveUid = 0;
    std::vector<std::string> groups;
};
AccountFacts CurrentAccount();
std::string AdministratorGroup();
bool IsAdministrator(const AccountFacts& account, std::string_view adminGroup);

} // namespace install
