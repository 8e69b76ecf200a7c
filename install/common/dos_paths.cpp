#include "install/common/dos_paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace install {

namespace {

// The entry of folder named name in any ASCII letter case: the exact name when it exists, else the
// first such entry in byte order; none when there is none.
std::optional<std::string> FindEntry(const std::filesystem::path& folder, const std::string& name)
{
    struct stat st {};
    if (::lstat((folder / name).c_str(), &st) == 0)
        return name;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> best;
    while (dirent* entry = ::readdir(dir))
        if (::strcasecmp(entry->d_name, name.c_str()) == 0 && (!best || entry->d_name < *best))
            best = entry->d_name;
    ::closedir(dir);
    return best;
}

} // namespace

void DosPaths::MapDrive(char letter, std::filesystem::path folder)
{
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    m_drives[letter] = std::move(folder);
}

std::optional<std::filesystem::path> DosPaths::Map(std::string_view dosPath) const
{
    if (dosPath.size() < 2 || dosPath[1] != ':')
        return std::nullopt;
    char letter = dosPath[0];
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    auto drive = m_drives.find(letter);
    if (drive == m_drives.end())
        return std::nullopt;
    std::filesystem::path result = drive->second;
    std::string_view rest = dosPath.substr(2);
    bool resolving = true;
    while (!rest.empty()) {
        std::size_t end = rest.find_first_of("\\/");
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == ".." || part.find('\0') != std::string_view::npos)
            return std::nullopt;
        std::string name(part);
        // Below a component that does not exist, nothing is looked up.
        if (resolving) {
            auto found = FindEntry(result, name);
            resolving = found.has_value();
            if (found)
                name = *found;
        }
        result /= name;
    }
    return result;
}

std::string WithBackslash(std::string_view dosFolder)
{
    std::string folder(dosFolder);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

} // namespace install
