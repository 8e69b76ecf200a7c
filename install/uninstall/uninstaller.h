// The uninstaller: reads an installation's uninstall list, asks once, unregisters the modules the
// installation registered while their files are still there, and takes back in three passes what the
// list records (files and group display; folders and items; groups), then the uninstall entry. It deletes only files that lie in the installation's own folder (where the list itself lies,
// never a drive's root or a folder right below it) and the uninstaller's own copy; folders the list
// says the installation made go only when they are empty. Every other record is left alone and named
// to the user.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "install/common/dos_paths.h"
#include "install/common/program_manager.h"
#include "install/common/server_registrar.h"
#include "install/uninstall/uninstall_list.h"
#include "platform/settings_store.h"

namespace install {

class UninstallUi {
public:
    virtual ~UninstallUi() = default;
    // A message box captioned "Zerant Uninstall"; the answer is an IDxxx of platform/prompts.h.
    virtual int MessageBox(const std::string& text, unsigned style) = 0;
    // The confirmation dialog of a template (102 ... 106) with the text of static 1009; true for Next.
    virtual bool Confirm(int templateId, const std::string& text) = 0;
};

// 103 German, 104 French, 105 Spanish, 106 Italian, 102 any other word.
int UninstallTemplate(const std::string& languageWord);

// Refused: the list lies where no installation has its own folder, or a link stands at its name
// (nothing was removed).
enum class UninstallOutcome { Removed, AlreadyRemoved, Unreadable, Cancelled, Refused };

class CUninstallApp {
public:
    // winDir: the DOS folder the setup copies the uninstaller into; registrar (when given) unregisters
    // the modules the installation registered.
    CUninstallApp(const DosPaths& paths, UninstallUi& ui, ProgramManager& manager,
                  platform::SettingsStore* machine, std::string winDir, ServerRegistrar* registrar = nullptr);

    // listArgument: the list's DOS path, or its absolute path on this system.
    UninstallOutcome InitInstance(const std::string& listArgument);

    // The steps of the run (paths as InitInstance takes the list's, and as the list names files and
    // folders).
    // 1 when the list can be opened for reading (a plain file at its name, not through a link), else 0.
    int CheckUninstallLog(const std::string& path);
    // Reads the list whole (its records, the application's name and language word) through the one
    // descriptor whose owner and mode decide how far it is believed; 0 when it cannot be opened or
    // read.
    int ReadUninstallLog(const std::string& path);
    // Deletes the file the list names when it is this installation's: it lies in the installation's
    // own folder (or is the uninstaller's own copy), it can be opened for reading without following a
    // link, and what is open is a plain file of the list's owner, still under that name. Checked and
    // deleted through the one opened folder; a file that is not there is passed over. Returns 1; a
    // file left alone is named among Skipped().
    int DeleteLoggedFile(const std::string& path);
    // Unregisters the module an RG record names (through its DllUnregisterServer) when it is a file
    // this installation installed and may delete (a CP record names it; checked as DeleteLoggedFile
    // checks, and no other user may change it), loaded from the file checked. Returns 1; a module left
    // registered is named among Skipped().
    int UnregisterLoggedServer(const std::string& path);
    // Removes the folder (one the list says the installation made) and its empty parents as far as the
    // list says the installation made them (a folder it records, or one inside such a folder), never
    // the drive's root. 1 when the path has a
    // drive letter, else 0 without doing anything; a folder not believed to be the installation's is
    // named among Skipped().
    int RemoveDirectoryChain(const std::string& directory);

    // The records left alone, as "CODE value".
    const std::vector<std::string>& Skipped() const { return m_skipped; }
    const UninstallListText& List() const { return m_list; }

private:
    std::optional<std::filesystem::path> ListPath(const std::string& argument) const;
    // Opens the list named by path in its folder without following a link at its name: a descriptor,
    // or -1 with errno (m_listIsLink set for a link).
    int OpenList(const std::string& path);
    // Says that the list is a link and that nothing was removed.
    void RefuseLinkedList(const std::string& argument);
    std::optional<std::filesystem::path> Place(const std::string& dosPath) const;
    bool Inside(const std::filesystem::path& path, const std::filesystem::path& folder) const;
    bool MayDeleteFile(const std::filesystem::path& path) const;
    bool IsInstallationFolder(const std::filesystem::path& folder) const;
    bool MadeByInstallation(const std::filesystem::path& folder) const;
    void RemoveFolderChain(const std::filesystem::path& folder);
    void Skip(const UninstallRecord& record);

    const DosPaths& m_paths;
    UninstallUi& m_ui;
    ProgramManager& m_manager;
    platform::SettingsStore* m_machine;
    std::string m_winDir;
    ServerRegistrar* m_registrar;
    UninstallListText m_list;
    std::filesystem::path m_destination;
    std::filesystem::path m_driveRoot;
    std::vector<std::filesystem::path> m_madeFolders;
    // What the list's descriptor said of it when it was read.
    bool m_listRead = false;
    bool m_listIsLink = false;
    // Whether the installation's folder is known and was found to be one (files and folders may go).
    bool m_reachKnown = false;
    uid_t m_listOwner = 0;
    bool m_listTrusted = false;
    std::optional<std::filesystem::path> m_ownCopy;
    std::vector<std::string> m_skipped;
    mutable std::map<std::string, std::optional<std::filesystem::path>> m_folderCache;
    mutable std::map<std::string, std::map<std::string, std::string>> m_listingCache;
};

} // namespace install
