#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exceptions.h"
#include "platform/prompts.h"
#include "platform/settings_store.h"
#include "platform/user_folders.h"

namespace platform {

std::string AbsolutePath(std::string_view path)
{
    if (path.empty())
        return {};
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec)
        full = std::filesystem::path(path);
    std::filesystem::path out;
    for (const auto& part : full) {
        if (part == "." || (part.empty() && !out.empty()))
            continue;
        out /= part;
    }
    std::string text = out.string();
    // A trailing separator (a folder) is kept as given.
    if (path.back() == '/' && (text.empty() || text.back() != '/'))
        text += '/';
    return text;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The entry of folder whose name equals name but for letter case, or none.
std::optional<std::string> FindEntry(const std::filesystem::path& folder, const std::string& name)
{
    std::error_code ec;
    if (std::filesystem::symlink_status(folder / name, ec).type() != std::filesystem::file_type::not_found &&
        !ec)
        return name;
    std::optional<std::string> best;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualNoCase(entry, name) && (!best || entry < *best))
            best = entry;
    }
    return best;
}

} // namespace

std::filesystem::path DataFolder()
{
    return ProgramFolder(UserFolderKind::Data).value_or(std::filesystem::path());
}

std::filesystem::path StateFolder()
{
    return ProgramFolder(UserFolderKind::State).value_or(std::filesystem::path());
}

std::filesystem::path ResolvePathCase(const std::filesystem::path& path)
{
    std::filesystem::path result;
    bool resolving = true;
    for (const auto& part : path) {
        std::string name = part.string();
        if (!resolving || part == part.root_path() || part.has_root_name() || name == "/" || name == "." ||
            name == ".." || name.empty()) {
            result /= part;
            continue;
        }
        auto found = FindEntry(result, name);
        if (!found) {
            resolving = false;
            result /= part;
        } else {
            result /= *found;
        }
    }
    return result;
}

std::optional<std::filesystem::path> DriveFolder(char letter)
{
    if (!std::isalpha(static_cast<unsigned char>(letter)))
        return std::nullopt;
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    std::string var = std::string("PHONARA_DRIVE_") + upper;
    if (const char* dir = std::getenv(var.c_str()); dir && *dir)
        return std::filesystem::path(dir);
    auto value = SettingsStore::ForScope(SettingsScope::User)
                     .Read("software\\Zerant\\Phonara\\Drives", std::string(1, upper));
    if (value && value->type == kSettingsString && value->data.size() > 1) {
        std::string dir(value->data.begin(), value->data.end() - 1);
        dir = dir.substr(0, dir.find('\0'));
        if (!dir.empty())
            return std::filesystem::path(dir);
    }
    if (upper != 'C')
        return std::nullopt;
    // The data folder's drive_c, a folder of this user's alone; when it cannot be used the user is told
    // once why, and drive C has no folder.
    const std::filesystem::path folder = DataFolder().empty() ? std::filesystem::path() : DataFolder() / "drive_c";
    const UserFolder opened = OpenUserFolder(folder);
    if (opened)
        return folder;
    static std::once_flag told;
    std::call_once(told, [&] {
        CurrentPrompts().MessageBox("Drive C: has no folder, so nothing can be read from it or saved to it: " +
                                        opened.why + ".",
                                    "Phonara", MB_OK | MB_ICONEXCLAMATION);
    });
    return std::nullopt;
}

std::optional<std::filesystem::path> MapDosPath(std::string_view dosPath)
{
    std::string rest(dosPath);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    char drive = 0;
    if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        drive = rest[0];
        rest.erase(0, 2);
    } else if (!rest.empty() && rest[0] == '/' && !(rest.size() > 1 && rest[1] == '/')) {
        drive = 'C';
    } else {
        return std::filesystem::path(rest);
    }
    auto folder = DriveFolder(drive);
    if (!folder)
        return std::nullopt;
    while (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    return ResolvePathCase(*folder / rest);
}

namespace {

std::filesystem::path g_tempFolder;

void RemoveTempFolder()
{
    std::error_code ec;
    if (!g_tempFolder.empty())
        std::filesystem::remove_all(g_tempFolder, ec);
}

// $TMPDIR when no other user can put anything else in place of what is made there: given in full,
// reached as MakeFolders walks (folders and links of root's or this user's) and either closed to
// others or sticky and root's, so that no other user can remove or rename entries in it; else /tmp.
// It is no setting of the user's: another folder is taken without a word.
std::filesystem::path TempFolderBase()
{
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp || *tmp != '/')
        return "/tmp";
    FolderHandle folder = OpenFolder(tmp);
    struct stat st {};
    if (!folder || ::fstat(folder.Fd(), &st) != 0)
        return "/tmp";
    const bool stickyRoots = st.st_uid == 0 && (st.st_mode & S_ISVTX);
    return stickyRoots || ClosedToOthers(folder.Fd(), st) ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

} // namespace

const std::filesystem::path& ProcessTempFolder()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::string tmpl =
            (TempFolderBase() / ("phonara-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data()))
            throw FileException(FileException::CauseFromErrno(errno), errno, tmpl);
        g_tempFolder = tmpl;
        std::atexit(RemoveTempFolder);
    });
    return g_tempFolder;
}

std::filesystem::path MakeTempFolder(std::string_view prefix)
{
    std::string tmpl = (ProcessTempFolder() / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        throw FileException(FileException::CauseFromErrno(errno), errno, tmpl);
    return tmpl;
}

} // namespace platform
