#include "install/common/dos_paths.h"

#include "platform/paths.h"

namespace install {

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
    while (!rest.empty()) {
        std::size_t end = rest.find_first_of("\\/");
        std::string_view part = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == ".." || part.find('\0') != std::string_view::npos)
            return std::nullopt;
        result /= std::string(part);
    }
    return platform::ResolvePathCase(result);
}

std::string WithBackslash(std::string_view dosFolder)
{
    std::string folder(dosFolder);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

} // namespace install
