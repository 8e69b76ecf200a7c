// A program manager on the desktop's application menus (freedesktop menu and desktop entries): a
// group is a directory entry with a merged menu file that shows it as a submenu, an item a desktop
// entry in that submenu. The group list is read back from the directory entries this backend wrote;
// the active group (the one new items go to) is kept in a small file, so that separate runs share it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "install/common/dos_paths.h"
#include "install/common/program_manager.h"

namespace install {

struct DesktopMenuFolders {
    std::filesystem::path data;   // desktop-directories/, applications/ and the active-group file below
    std::filesystem::path config; // menus/applications-merged/ below
    // The user's base folders as platform/user_folders.h finds them (UserBaseFolder: $XDG_DATA_HOME
    // and $XDG_CONFIG_HOME when given in full, else below the home), or the system's (/usr/share,
    // /etc/xdg) for root. Without a home both are empty: the menus are then not
    // changed, and that is said. A user's files are written and removed there as the
    // program's own (WriteUserFile, RemoveUserFile), never through a link.
    static DesktopMenuFolders ForCurrentUser();
};

class DesktopMenuProgramManager : public ProgramManager {
public:
    // paths maps the DOS command lines of items onto programs.
    DesktopMenuProgramManager(DesktopMenuFolders folders, const DosPaths& paths);

    // Where this backend's own message goes (the program's message box with its caption); without one,
    // the process's prompts.
    void SetMessageBox(std::function<int(const std::string& text, unsigned style)> messageBox)
    {
        m_messageBox = std::move(messageBox);
    }

    bool Execute(const std::string& command) override;
    std::optional<std::string> Groups() override;

    // Where a group's and an item's files go.
    std::filesystem::path DirectoryEntryPath(const std::string& group) const;
    std::filesystem::path MenuFilePath(const std::string& group) const;
    std::filesystem::path DesktopEntryPath(const std::string& group, const std::string& item) const;

private:
    bool CreateGroup(const std::string& name);
    bool ShowGroup(const std::string& name);
    bool DeleteGroup(const std::string& name);
    bool AddItem(const std::string& commandLine, const std::string& name);
    bool DeleteItem(const std::string& name);
    std::optional<std::string> GroupNamed(const std::string& name);
    std::string ActiveGroup() const;
    bool SetActiveGroup(const std::string& name);
    std::optional<std::string> ExecLine(const std::string& commandLine) const;

    DesktopMenuFolders m_folders;
    const DosPaths& m_paths;
    bool m_toldNoFolders = false;
    std::function<int(const std::string&, unsigned)> m_messageBox;
};

} // namespace install
