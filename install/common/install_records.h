// The records an installation leaves behind: the uninstall list "UNINST.LST" (what the uninstaller
// undoes) and the install log "INSTALL.LOG" (a readable account of the run). Both are built in memory,
// one whole record at a time, each ending in CR LF, and written into the destination folder at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "install/common/dos_paths.h"

namespace install {

// The setup's languages, numbered as its settings file gives them.
enum SetupLanguage { kEnglish = 1, kFrench = 2, kGerman = 3, kItalian = 4, kSpanish = 5 };
// "English", "French", "German", "Italian" or "Spanish"; English for any other number.
const char* LanguageWord(int language);

enum class FolderResult { Created, Existed, Failed };

// Makes a DOS folder and every missing folder above it one level at a time (MakeFolders of
// folder_handles.h: each made folder 0755 whatever the umask, no link of another user followed).
// Below installationFolder (a DOS folder, when given) no link at all is followed. Created only when
// this call made the folder itself; Failed with the reason in *error. *madeLevels (when given)
// receives each folder this call made, from the top down, as the DOS folder it was given up to that
// level, with a backslash.
FolderResult MakeDosFolder(const DosPaths& paths, std::string_view dosFolder,
                           std::string_view installationFolder = {}, std::string* error = nullptr,
                           std::vector<std::string>* madeLevels = nullptr);

class CInstallRecords {
public:
    const std::string& UninstallList() const { return m_uninstallList; }
    const std::string& InstallLog() const { return m_installLog; }

    // "NA name" and "LA language".
    void WriteLogHeader(std::string_view appName, int language);

    // Uninstall-list records. A folder is recorded only when this run made it and a file only when
    // this run installed it: the uninstaller deletes what the list names.
    void RecordCreatedFolder(std::string_view dosFolder);
    void RecordInstalledFile(std::string_view dosPath);
    // "MG name" for a group this run made, "SG name" for one that existed before.
    void RecordGroup(std::string_view name, bool created);
    void RecordItem(std::string_view name);

    // Install-log lines.
    void LogLine(std::string_view text);
    void LogSetting(std::string_view name, std::string_view value);
    void LogPlatform(std::uint32_t platformId, bool win95, bool nt, bool nt4);
    void LogVerInstallFile(std::uint32_t result, std::uint32_t flags, std::string_view sourceName,
                           std::string_view destName, std::string_view sourceDir, std::string_view destDir);
    // A registration that was made also adds "RG path" to the uninstall list: the uninstaller
    // unregisters the module before it deletes the file. An unregistration that was made takes the
    // module's last RG record back out.
    void LogRegistration(bool ok, std::string_view path);
    void LogUnregistration(bool ok, std::string_view path);

    // MakeDosFolder; "MD folder\" is recorded for every level this run made (the uninstaller removes
    // no folder the list does not record).
    FolderResult MakeFolder(const DosPaths& paths, std::string_view dosFolder, std::string* error = nullptr);

    // Each adds its own "CP" record to the uninstall list, then writes the whole text into
    // destination + "INSTALL.LOG" (+ "UNINST.LST"). False with the reason in *error when the file could
    // not be written whole.
    bool WriteInstallLog(const DosPaths& paths, std::string_view dosDestination,
                         std::string* error = nullptr);
    bool WriteUninstallList(const DosPaths& paths, std::string_view dosDestination,
                            std::string* error = nullptr);

private:
    void AddRecord(std::string_view code, std::string_view value);
    bool WriteText(const DosPaths& paths, const std::string& dosPath, const std::string& text,
                   std::string* error);

    std::string m_uninstallList;
    std::string m_installLog;
};

} // namespace install
