// Where the installation tools put things on this system: the folder drive C stands for (the whole
// file system for root, the home folder for a user, or $INSTELLO_ROOT), the folders the setup's
// macros name, the desktop menu folders, the free space of a folder's file system, whether this
// process may write what an install writes (the setup's administrator check), and the machine
// settings folder an administrator's install makes its own.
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
    // Why this process cannot install at all: an ordinary user without a home to install into (none,
    // or one that does not exist). Empty otherwise.
    std::string cannotInstall;

    // Drive C is the home for an ordinary user: taken as the program takes it (platform::HomeFolder:
    // $HOME when given in full, else the account's), never a relative $HOME.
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

// Whether this process may write every one of folders: the folder itself, or, where it does not exist
// yet, the nearest folder above it that does (where it would be made).
bool MayWriteFolders(const std::vector<std::filesystem::path>& folders);

// Makes the machine settings folder root's own (this user's): made when missing, mode 0755 (a folder
// the previous version left 1777 is closed again), so that only its owner adds, removes or renames
// names in it. A settings or lock name of the store found belonging to another user (a file or a link)
// is moved aside (its bytes kept) into a new folder "refused-XXXXXXXXXXXX" (mode 0700, a random name)
// made inside it, each as "old -> new" in *renamed; other users' files are left as they are. The folder is never taken through a link nor changed when another user
// owns it. False, with the reason, when the folder cannot be made or changed.
bool PrepareMachineSettingsFolder(const std::filesystem::path& folder, std::vector<std::string>* renamed = nullptr,
                                  std::string* error = nullptr);

} // namespace install
