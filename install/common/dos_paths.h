// The installer's view of DOS paths: drive letters stand for folders (drive C for a configurable
// root), components that exist are found whatever their letter case (the install script is upper
// case), new components are made as given.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace install {

class DosPaths {
public:
    DosPaths() = default;
    // Drive C stands for root.
    explicit DosPaths(std::filesystem::path root) { MapDrive('C', std::move(root)); }

    void MapDrive(char letter, std::filesystem::path folder);
    // "C:\DIR\FILE.TXT" as a path below drive C's folder, resolved for letter case; none for a path
    // without a mapped drive letter or one that climbs above its drive ("..").
    std::optional<std::filesystem::path> Map(std::string_view dosPath) const;

private:
    std::map<char, std::filesystem::path> m_drives;
};

// Ends a DOS folder name with one backslash.
std::string WithBackslash(std::string_view dosFolder);

} // namespace install
