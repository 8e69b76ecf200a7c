// The install script's file copying: version and language comparison against an installed file, the
// installer's results turned into messages, the records of what was installed, and the copy dialog's
// percentage of the kit's bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "install/common/dos_paths.h"
#include "install/common/folder_handles.h"
#include "install/common/install_records.h"
#include "install/setup/file_installer.h"
#include "install/setup/installer_ui.h"

namespace install {

// Copy flags.
inline constexpr std::uint32_t kCopyNoRecord = 1;
inline constexpr std::uint32_t kCopyKeepExisting = 2;
inline constexpr std::uint32_t kCopyRegister = 4;

// What became of a registration: done, failed (the script stops), or failed and passed over by the
// user (the script goes on).
enum class Registration { Registered, Failed, Skipped };

// "p%" with p = copied × 100 / total rounded; "100%" for an empty kit.
std::string PercentText(std::uint32_t copied, std::uint32_t total);
// p of PercentText.
std::uint32_t Percent(std::uint32_t copied, std::uint32_t total);

// The setup application's operations that the copies and the script call: the install log's lines
// of the file installer and of registrations, the file queries and the append. The copier serves them
// itself (a copier on its own) until the setup gives its application object (SetApplication).
class SetupFileOperations {
public:
    virtual ~SetupFileOperations() = default;
    virtual void LogVerInstallFile(std::uint32_t result, std::uint32_t flags, const std::string& sourceName,
                                   const std::string& destName, const std::string& sourceDir,
                                   const std::string& destDir) = 0;
    virtual void LogRegistration(bool ok, const std::string& path) = 0;
    virtual void LogUnregistration(bool ok, const std::string& path) = 0;
    virtual std::string GetFileVersionText(const std::string& path) = 0;
    virtual std::uint16_t GetFileLanguage(const std::string& path) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    virtual std::uint32_t GetFileLength(const std::string& path) = 0;
    virtual int AppendFile(std::string_view sourceDir, std::string_view destDir, std::string_view sourceName,
                           std::string_view destName) = 0;
};

class CFileCopier : public SetupFileOperations {
public:
    CFileCopier(CInstallRecords& records, const DosPaths& paths, InstallerUi& ui, FileInstaller& installer)
        : m_records(records), m_paths(paths), m_ui(ui), m_installer(installer)
    {
    }

    // The operations the copies call go through app from now on.
    void SetApplication(SetupFileOperations& app) { m_app = &app; }
    SetupFileOperations& Application() { return *m_app; }

    void SetLanguage(int language) { m_language = language; }
    void SetTotalBytes(std::uint32_t total) { m_total = total; }
    std::uint32_t CopiedBytes() const { return m_copied; }
    // Registers an installed component (DOS path).
    void SetRegisterServer(std::function<Registration(const std::string&)> registerServer)
    {
        m_register = std::move(registerServer);
    }

    // The installation's folder (DOS): no file below it is written through a folder link.
    void SetTargetFolder(std::string dosFolder) { m_target = std::move(dosFolder); }
    // Why the last copy or append failed when no message said so; empty when one did (or the user
    // chose to stop).
    const std::string& FailureReason() const { return m_failure; }

    // Directories are DOS folders, names file names. 1 to go on (also for a file skipped or kept),
    // 0 to stop the script.
    int CopySetupFile(std::string_view sourceDir, std::string_view destDir, std::string_view sourceName,
                      std::string_view destName, std::uint32_t flags);
    int AppendFile(std::string_view sourceDir, std::string_view destDir, std::string_view sourceName,
                   std::string_view destName) override;

    // Of a file named by its DOS path: its version text ("%05d,%05d,%05d,%05d", or from the companion
    // of a compressed program; empty when it has none), its language id (0 when none is found),
    // whether it can be opened for reading, and its length in bytes (0 when it cannot be had).
    std::string GetFileVersionText(const std::string& dosPath) override;
    std::uint16_t GetFileLanguage(const std::string& dosPath) override;
    bool FileExists(const std::string& dosPath) override;
    std::uint32_t GetFileLength(const std::string& dosPath) override;

    // The install log's lines (CInstallRecords).
    void LogVerInstallFile(std::uint32_t result, std::uint32_t flags, const std::string& sourceName,
                           const std::string& destName, const std::string& sourceDir,
                           const std::string& destDir) override;
    void LogRegistration(bool ok, const std::string& path) override;
    void LogUnregistration(bool ok, const std::string& path) override;

    // The folder of dest (the place destPath names), opened for a script command that changes it;
    // none, with the reason in FailureReason, when it cannot be or lies behind another user's link.
    FolderHandle OpenDestinationFolder(const std::string& destPath, const std::filesystem::path& dest);

private:
    // While the source is missing: Abort (0), Ignore (1) or Retry; none when it is there.
    std::optional<int> MissingSourcePrompt(const std::string& sourcePath);
    // The companion file of a compressed program named dosPath (see CompanionName), as the drive
    // mapping finds it; none for another name.
    std::optional<std::filesystem::path> Companion(const std::string& dosPath) const;
    bool Registered(const std::string& destPath);
    // False, with the reason kept, when dest cannot be had or lies behind a folder link below the
    // installation's folder.
    bool UsableDestination(const std::string& destPath, const std::optional<std::filesystem::path>& dest);
    void ShowProgress(const std::string& source, const std::string& dest);

    CInstallRecords& m_records;
    const DosPaths& m_paths;
    InstallerUi& m_ui;
    FileInstaller& m_installer;
    std::function<Registration(const std::string&)> m_register;
    SetupFileOperations* m_app = this;
    int m_language = kEnglish;
    std::uint32_t m_total = 0;
    std::uint32_t m_copied = 0;
    std::string m_target;
    std::string m_failure;
};

} // namespace install
