// The setup run: defaults, the kit's settings (SETUP.INI, section "Setup"), platform and rights checks,
// language, wizard, disk space, the install script, the records and the finish message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/common/dos_paths.h"
#include "install/common/install_records.h"
#include "install/common/program_manager.h"
#include "install/common/system_layout.h"
#include "install/setup/file_copier.h"
#include "install/setup/install_script.h"
#include "install/setup/setup_ui.h"
#include "platform/settings_store.h"

namespace install {

// What the setup asks of the system; each part can be replaced in tests.
struct SetupServices {
    // "CommonFilesDir" or "ProgramFilesDir" of the administrator's settings (key kFolderSettingsKey);
    // empty when it cannot be had.
    std::function<std::string(const std::string& name)> readFolderSetting;
    // The administrator check: whether this user may do what the install does (write the destination
    // folder, a DOS path, and the system's folders and settings it writes).
    std::function<bool(const std::string& destination)> isAdministrator;
    // Before anything is made: readies the settings the install writes (root's: the machine settings
    // folder made root's alone, names other users took there set aside, each named in *setAside) and
    // checks they can be written now (their lock taken within the bounded wait); false, with the reason,
    // stops the setup.
    std::function<bool(std::string* error, std::vector<std::string>* setAside)> prepareMachineSettings;
    // Once every check passed, before the script runs: makes the system's program and library folders.
    std::function<void()> makeSystemFolders;
    // Why this user cannot install at all (no home to install into); empty when nothing stands in the
    // way. Said in place of the administrator check's message.
    std::function<std::string()> cannotInstall;
    // The file system of a DOS folder; none when it cannot be had.
    std::function<std::optional<VolumeSpace>(const std::string& dosFolder)> volume;
    // Where the uninstall entry goes; none: no entry.
    platform::SettingsStore* machine = nullptr;
};

enum class SetupOutcome { Installed, Failed, Ended };

// Where the system's folders are kept in the administrator's settings (HKEY_LOCAL_MACHINE).
inline constexpr const char* kFolderSettingsKey = "Setup\\Folders";
// The help command of a request for a window's help (WinHelp's command word).
inline constexpr unsigned kHelpContext = 1;

class CSetupApp : public SetupFileOperations, public InstallerUi, public ProgramGroupOperations {
public:
    CSetupApp(const DosPaths& paths, SetupUi& ui, ProgramManager& manager, ServerRegistrar& registrar,
              FileInstaller& installer, SetupServices services, std::string winDir, std::string winSysDir,
              std::filesystem::path traceFile = {});
    ~CSetupApp() override = default;

    // The whole run; source is the kit's DOS folder.
    SetupOutcome InitInstance(const std::string& source);

    void SetDefaults(const std::string& source);
    int ReadSystemPaths();
    int ReadSetupIni();
    // 1 when this user may install (the destination and what the install writes), else 0.
    int IsAdministrator();
    // The language dialog: the language becomes the chosen button's position plus one.
    void ChooseLanguage();
    int CheckDiskSpace();
    // The free bytes of the file system that holds the DOS path; 0 when it cannot be had.
    std::uint64_t GetFreeSpace(const std::string& path);
    // A string of the settings: root "HKEY_LOCAL_MACHINE" reads the administrator's settings (the only
    // root the setup reads); empty on any failure.
    std::string ReadRegistryString(const std::string& root, const std::string& key, const std::string& name);
    // Says that the setting could not be read and that fallback is used instead.
    void ReportRegistryDefault(const std::string& root, const std::string& key, const std::string& name,
                               const std::string& fallback);
    // The folder chooser opened in start: the chosen folder up to and including its last backslash,
    // start unchanged when none was chosen.
    std::string BrowseForDirectory(const std::string& start);
    // The application's help entry: any help request shows the instructions.
    virtual void WinHelp(std::uint32_t data, unsigned command);
    void ShowFailureMessage();
    void ShowFinishMessage();
    void FinishSetup();

    // The install records (the uninstall-list and install-log texts).
    // "NA" + the application's name and the LA record of the language, to the uninstall list.
    void WriteLogHeader();
    // Install-log lines: name=value, and the platform line.
    void LogSetting(const std::string& name, const std::string& value);
    void LogPlatform(std::uint32_t platformId, bool win95, bool nt, bool nt4);
    // The file installer's call, and a registration's or unregistration's outcome (the copies and the
    // script log them here).
    void LogVerInstallFile(std::uint32_t result, std::uint32_t flags, const std::string& sourceName,
                           const std::string& destName, const std::string& sourceDir,
                           const std::string& destDir) override;
    void LogRegistration(bool ok, const std::string& path) override;
    void LogUnregistration(bool ok, const std::string& path) override;
    // Adds "CP" + destination + "INSTALL.LOG", then writes the install log there; a failure is said.
    void WriteInstallLog();
    // Adds "CP" + destination + "UNINST.LST", writes the uninstall list there and, once it is written,
    // the uninstall entry for it (WriteUninstallEntry); a failure is said.
    void WriteUninstallList();
    // The system's uninstall entry of the application for the list at listPath (a DOS path); a failure
    // is said.
    void WriteUninstallEntry(const std::string& listPath);

    // Of a file named by its DOS path (the copies and the script ask here): its version text, its
    // language id, whether it can be opened for reading, its length in bytes.
    std::string GetFileVersionText(const std::string& path) override;
    std::uint16_t GetFileLanguage(const std::string& path) override;
    bool FileExists(const std::string& path) override;
    std::uint32_t GetFileLength(const std::string& path) override;
    // Appends the source file to the destination file (the script's APPEND): 1 or 0.
    int AppendFile(std::string_view sourceDir, std::string_view destDir, std::string_view sourceName,
                   std::string_view destName) override;

    // The copy dialog, the message boxes, the waits and the status window of the run (the copies and
    // the script show them through these).
    bool IsCopyDialogOpen() override { return m_ui.IsCopyDialogOpen(); }
    void ShowCopyDialog() override { m_ui.ShowCopyDialog(); }
    void UpdateCopyDialog(const std::string& source, const std::string& destination,
                          const std::string& percent) override
    {
        m_ui.UpdateCopyDialog(source, destination, percent);
    }
    void CloseCopyDialog() override { m_ui.CloseCopyDialog(); }
    int MessageBox(const std::string& text, unsigned style) override { return m_ui.MessageBox(text, style); }
    void Wait(int milliseconds) override { m_ui.Wait(milliseconds); }
    void ShowStatus(const std::string& text) override { m_ui.ShowStatus(text); }
    void CloseStatus() override { m_ui.CloseStatus(); }
    // The script's program group and items, through the run's program-manager client; what was made
    // goes to the uninstall list.
    bool CreateProgManGroup(std::string_view name, std::string_view groupFile = {}) override
    {
        return m_programs.CreateProgManGroup(m_records, name, groupFile);
    }
    bool AddProgManItem(std::string_view commandLine, std::string_view itemName) override
    {
        return m_programs.AddProgManItem(m_records, commandLine, itemName);
    }

    const CInstallRecords& Records() const { return m_records; }
    const std::string& AppName() const { return m_appName; }
    const std::string& Destination() const { return m_destination; }
    const std::string& ProgramGroup() const { return m_programGroup; }
    int Language() const { return m_language; }
    bool GradientBackground() const { return m_gradient; }
    std::uint32_t TotalBytes() const { return m_totalBytes; }
    std::uint32_t SpaceNeeded() const { return m_spaceNeeded; }
    std::uint32_t SystemSpaceNeeded() const { return m_systemSpaceNeeded; }
    std::uint32_t TraceMask() const { return m_traceMask; }
    const std::string& Source() const { return m_env.source; }

private:
    int Message(const std::string& text, unsigned style) { return m_ui.MessageBox(text, style); }
    // The end of a run that stops before the wizard's answer is used: the background goes.
    void EndRun() { m_ui.CloseBackground(); }
    // A new copier for a run, calling this application's operations.
    void NewCopier();

    const DosPaths& m_paths;
    SetupUi& m_ui;
    ProgramManager& m_manager;
    ServerRegistrar& m_registrar;
    FileInstaller& m_installer;
    SetupServices m_services;
    std::filesystem::path m_traceFile;
    CProgManClient m_programs;

    CInstallRecords m_records;
    std::unique_ptr<CFileCopier> m_copier;
    SetupEnvironment m_env;
    std::string m_appName;
    std::string m_destination;
    std::string m_programGroup;
    std::string m_winDir;
    std::string m_winSysDir;
    std::string m_commonFilesDir;
    std::string m_programFilesDir;
    std::string m_settingsText;
    int m_language = 0;
    std::uint32_t m_totalBytes = 0;
    std::uint32_t m_spaceNeeded = 0;
    std::uint32_t m_systemSpaceNeeded = 0;
    std::uint32_t m_traceMask = 255;
    bool m_win95 = false;
    bool m_nt = true;
    bool m_nt4 = true;
    bool m_gradient = true;
    bool m_settingsUnreadable = false;
};

// The failure message of a language.
std::string SetupFailureText(int language);

} // namespace install
