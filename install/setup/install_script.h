// The install script: the "[DOINSTALL]" section of the kit's SETUP.INI, one command per line (make
// folders, copy files, ask, switch disks, program groups and items, register components).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "install/common/dos_paths.h"
#include "install/common/install_records.h"
#include "install/common/program_manager.h"
#include "install/common/server_registrar.h"
#include "install/setup/file_copier.h"
#include "install/setup/installer_ui.h"

namespace install {

// The folders and facts the script's macros and conditions use. Folders are DOS paths ending in a
// backslash (the common-files folder without one).
struct SetupEnvironment {
    std::string destination;
    std::string source;
    std::string winDir;
    std::string winSysDir;
    std::string commonFilesDir;
    std::string programGroup;
    bool win95 = false;
    bool nt = true;
    bool nt4 = true;
    int language = kEnglish;
};

// The parts of one script line after upper-casing, splitting and macros.
struct ScriptLine {
    std::string command;
    std::string fields[4];
};
// Splits and expands a line ("original" in its own case, for the fields that keep it).
ScriptLine ParseScriptLine(const std::string& original, const SetupEnvironment& environment);

// Scripts longer than this are refused.
inline constexpr std::size_t kMaxScriptBytes = std::size_t(16) << 20;

// Where the script's program groups and items go: the setup application's members.
class ProgramGroupOperations {
public:
    virtual ~ProgramGroupOperations() = default;
    // A group made (or opened) and recorded; true when the program manager accepted it.
    virtual bool CreateProgManGroup(std::string_view name, std::string_view groupFile = {}) = 0;
    // An item of the active group added and recorded; true when accepted.
    virtual bool AddProgManItem(std::string_view commandLine, std::string_view itemName) = 0;
};

class CInstallScript {
public:
    CInstallScript(SetupEnvironment& environment, CInstallRecords& records, const DosPaths& paths,
                   InstallerUi& ui, CFileCopier& copier, CProgManClient& programs,
                   ServerRegistrar& registrar);

    // Reads source + "SETUP.INI", makes the destination and runs the script: 1 when every line ran,
    // 0 when it stopped.
    int RunInstallScript();
    // The same on a script text already read.
    int RunScriptText(std::string_view text);

    // Makes a folder (not a drive's root); records MD for every level of it that it made, unless noRecord.
    int MakeDirectory(const std::string& path, bool noRecord);
    // 1 once the file is there, 0 when the user cancels.
    int PromptForDisk(int disk, const std::string& path);
    Registration RegisterServer(const std::string& path, bool reg);
    // Whether the DOS path names a file.
    bool FileExists(const std::string& dosPath) const;
    // The status window with the program-group text of the language, left open (showing it keeps it
    // on the screen for a moment).
    void ShowProgManStatus();
    // The program groups and items go through groups from now on (else to the client, recorded in
    // the records).
    void SetProgramGroups(ProgramGroupOperations& groups) { m_groups = &groups; }

private:
    bool RunLine(const std::string& original, int number);
    bool Copy(const ScriptLine& line, std::uint32_t flags);
    bool NextDisk(const ScriptLine& line);
    // MAKEREADONLY (remove false) or DELETE of the file dosPath names, in its folder opened the way
    // the copies open theirs: empty when done or when there is nothing to change, else why nothing
    // was changed.
    std::string ChangeFile(const std::string& dosPath, bool remove);
    int Message(const std::string& text, unsigned style) { return m_ui.MessageBox(text, style); }

    SetupEnvironment& m_env;
    CInstallRecords& m_records;
    const DosPaths& m_paths;
    InstallerUi& m_ui;
    CFileCopier& m_copier;
    CProgManClient& m_programs;
    ProgramGroupOperations* m_groups = nullptr;
    ServerRegistrar& m_registrar;
    bool m_inSection = false;
    bool m_x1 = false;
    bool m_x2 = false;
};

} // namespace install
