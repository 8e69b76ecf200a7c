/*
 * Builds the uninstall list and the install log as two growing strings and makes the folders an
 * installation needs. MakeDosFolder walks a DOS path level by level and reports the levels it
 * made, which MakeFolder turns into records. Registrations touch both texts: the log tells of each
 * attempt, while the list holds what is to be undone. WriteInstallLog has to run before
 * WriteUninstallList, because it adds a record to the list, and a record added after the list is
 * written does not reach the file.
 */
#include "install/common/install_records.h"

#include "install/common/folder_handles.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace install {

namespace {

std::string Hex(std::uint32_t value)
{
    // Eight digits and the terminator are the most a 32-bit value needs; 255 gives "ff", without a
    // prefix.
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

const char* Flag(bool value)
{
    return value ? "TRUE" : "FALSE";
}

} // namespace

const char* LanguageWord(int language)
{
    switch (language) {
    case kFrench:
        return "French";
    case kGerman:
        return "German";
    case kItalian:
        return "Italian";
    case kSpanish:
        return "Spanish";
    default:
        return "English";
    }
}

// Code, one space, value, CR LF. LogUnregistration searches for exactly this form, so the two must
// change together.
void CInstallRecords::AddRecord(std::string_view code, std::string_view value)
{
    m_uninstallList.append(code).append(" ").append(value).append("\r\n");
}

void CInstallRecords::WriteLogHeader(std::string_view appName, int language)
{
    AddRecord("NA", appName);
    AddRecord("LA", LanguageWord(language));
}

void CInstallRecords::RecordCreatedFolder(std::string_view dosFolder)
{
    // The backslash is added only when missing, so "C:\GAME" and "C:\GAME\" give the same record.
    AddRecord("MD", WithBackslash(dosFolder));
}

void CInstallRecords::RecordInstalledFile(std::string_view dosPath)
{
    AddRecord("CP", dosPath);
}

void CInstallRecords::RecordGroup(std::string_view name, bool created)
{
    AddRecord(created ? "MG" : "SG", name);
}

void CInstallRecords::RecordItem(std::string_view name)
{
    AddRecord("MI", name);
}

void CInstallRecords::LogLine(std::string_view text)
{
    m_installLog.append(text).append("\r\n");
}

void CInstallRecords::LogSetting(std::string_view name, std::string_view value)
{
    m_installLog.append(name).append("=").append(value).append("\r\n");
}

void CInstallRecords::LogPlatform(std::uint32_t platformId, bool win95, bool nt, bool nt4)
{
    // For platform 1 with only win95 set this gives
    // "PlatFormId=1,Win95=TRUE,WinNT=FALSE,WinNT4=FALSE".
    LogLine("PlatFormId=" + std::to_string(platformId) + ",Win95=" + Flag(win95) + ",WinNT=" + Flag(nt) +
            ",WinNT4=" + Flag(nt4));
}

void CInstallRecords::LogVerInstallFile(std::uint32_t result, std::uint32_t flags,
                                        std::string_view sourceName, std::string_view destName,
                                        std::string_view sourceDir, std::string_view destDir)
{
    std::string line = "VerInstallFile(0x" + Hex(flags) + " , ";
    line.append(sourceDir).append(sourceName).append(" , ").append(destDir).append(destName);
    line += ") = 0x" + Hex(result);
    LogLine(line);
}

void CInstallRecords::LogRegistration(bool ok, std::string_view path)
{
    LogLine(std::string(ok ? "Registered " : "Failed To Register ").append(path));
    if (ok)
        AddRecord("RG", path);
}

void CInstallRecords::LogUnregistration(bool ok, std::string_view path)
{
    LogLine(std::string(ok ? "Unregistered " : "Failed To Unregister ").append(path));
    // A module the run took back is no longer the installation's to unregister.
    const std::string record = std::string("RG ").append(path).append("\r\n");
    // Searches from the end and takes out one record at most, so a module registered twice keeps
    // its earlier record. The path must be spelled as it was when registered.
    for (std::size_t at = m_uninstallList.rfind(record); ok && at != std::string::npos;
         at = at == 0 ? std::string::npos : m_uninstallList.rfind(record, at - 1))
        if (at == 0 || m_uninstallList[at - 1] == '\n') {
            m_uninstallList.erase(at, record.size());
            break;
        }
}

FolderResult MakeDosFolder(const DosPaths& paths, std::string_view dosFolder, std::string_view installationFolder,
                           std::string* error, std::vector<std::string>* madeLevels)
{
    // Tests the whole path first: an unmapped drive or a ".." fails here, before any folder is
    // made.
    auto folder = paths.Map(dosFolder);
    if (!folder) {
        if (error)
            *error = "no folder stands for " + std::string(dosFolder);
        return FolderResult::Failed;
    }
    // The folder's levels below the drive (each DOS folder with its backslash, and its place), made
    // one after the other so that each level this call makes is known.
    std::vector<std::pair<std::string, std::filesystem::path>> levels;
    // For "C:\GAME\DATA" the separators at 2 and 7 give the levels "C:\GAME\" and "C:\GAME\DATA\".
    // Doubled or trailing separators give an empty part, which is skipped. All levels are mapped
    // before the first one is made.
    for (std::size_t at = dosFolder.find_first_of("\\/"); at != std::string_view::npos && at < dosFolder.size();) {
        std::size_t end = dosFolder.find_first_of("\\/", at + 1);
        std::string_view part = dosFolder.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        const std::size_t stop = end == std::string_view::npos ? dosFolder.size() : end;
        if (!part.empty() && part != ".") {
            std::string text = std::string(dosFolder.substr(0, stop)) + "\\";
            auto place = paths.Map(text);
            if (!place) {
                if (error)
                    *error = "no folder stands for " + text;
                return FolderResult::Failed;
            }
            levels.emplace_back(std::move(text), std::move(*place));
        }
        at = end;
    }
    std::optional<std::filesystem::path> installation;
    if (!installationFolder.empty())
        installation = paths.Map(installationFolder);
    bool made = false;
    FolderHandle handle;
    FolderHandle base;
    // "C:\" has no level below the drive, so the drive's own folder is opened, or made when
    // missing.
    if (levels.empty())
        handle = MakeFolders(*folder, &made);
    for (const auto& [text, place] : levels) {
        bool levelMade = false;
        std::filesystem::path below;
        if (installation)
            below = place.lexically_normal().lexically_relative(installation->lexically_normal());
        // The relative path is "." for the installation folder itself and starts with ".." outside
        // it; both go to MakeFolders. With C:\GAME as the installation, C:\GAME\DATA gives "DATA"
        // and is made from the base handle.
        if (!below.empty() && *below.begin() != "." && *below.begin() != "..") {
            // Below the installation's folder no link at all is followed.
            if (!base)
                base = MakeFolders(*installation);
            handle = base ? MakeFoldersBelow(base.Fd(), below, &levelMade) : FolderHandle();
        } else {
            handle = MakeFolders(place, &levelMade);
        }
        if (!handle)
            break;
        if (levelMade && madeLevels)
            madeLevels->push_back(text);
        // Overwritten at each level, so the result speaks of the last folder alone: a new C:\A
        // above an existing C:\A\B would still give Existed.
        made = levelMade;
    }
    if (!handle) {
        if (error) {
            // Read before the string is assigned, which could change errno. ELOOP and EPERM are
            // the codes the folder walk sets for a refused link and a foreign owner.
            const int why = errno;
            *error = why == ELOOP ? "a link stands on the way; the setup makes no folder through it"
                     : why == EPERM ? "a folder on the way belongs to another user"
                                    : std::strerror(why);
        }
        return FolderResult::Failed;
    }
    return made ? FolderResult::Created : FolderResult::Existed;
}

FolderResult CInstallRecords::MakeFolder(const DosPaths& paths, std::string_view dosFolder,
                                         std::string* error)
{
    std::vector<std::string> levels;
    // Passes no installation folder, so each level goes through MakeFolders, which follows links
    // of root or this user. The levels come back from the top down, and the records keep that
    // order.
    FolderResult result = MakeDosFolder(paths, dosFolder, {}, error, &levels);
    if (result != FolderResult::Failed)
        for (const std::string& level : levels)
            RecordCreatedFolder(level);
    return result;
}

bool CInstallRecords::WriteText(const DosPaths& paths, const std::string& dosPath, const std::string& text,
                                std::string* error)
{
    auto path = paths.Map(dosPath);
    if (!path) {
        if (error)
            *error = "no folder stands for " + dosPath;
        return false;
    }
    // Never written through a link, nor into a file another user placed; a file that was there gets
    // the same mode as a new one, on its descriptor.
    int fd = OpenFileToWrite(*path, false, 0644);
    if (fd >= 0)
        ::fchmod(fd, 0644);
    // From here the stream owns the descriptor and fclose closes it; only when fdopen fails must
    // it be closed by hand. "wb" does not empty the file here, as OpenFileToWrite already has.
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int saved = errno;
    // Buffered text may reach the disk only now, so a full disk can first show here. The error of
    // an earlier failed write is kept in preference to this one.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok && error)
        *error = std::strerror(saved);
    return ok;
}

bool CInstallRecords::WriteInstallLog(const DosPaths& paths, std::string_view dosDestination,
                                      std::string* error)
{
    std::string path = WithBackslash(dosDestination) + "INSTALL.LOG";
    // Goes into the uninstall list, not the log being written, and stays there even if the write
    // fails.
    AddRecord("CP", path);
    return WriteText(paths, path, m_installLog, error);
}

bool CInstallRecords::WriteUninstallList(const DosPaths& paths, std::string_view dosDestination,
                                         std::string* error)
{
    std::string path = WithBackslash(dosDestination) + "UNINST.LST";
    // Must come before the write, since the list written is the one that has to name itself.
    AddRecord("CP", path);
    return WriteText(paths, path, m_uninstallList, error);
}

} // namespace install
