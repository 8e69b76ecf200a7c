// The installer's view of DOS paths: drive letters stand for folders (drive C for a configurable
// root), components that exist are found whatever their letter case (the install script is upper
// case), new components are made as given.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <time.h>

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

    // Tells the lookup that this process made path (so that its folder's kept listing stays good).
    void NoteCreated(const std::filesystem::path& path) const;

private:
    struct Listing {
        std::map<std::string, std::string> names; // upper-case name -> name on disk
        timespec modified{};
        ino_t inode = 0;
        bool trusted = false;
    };
    std::optional<std::string> FindEntry(const std::filesystem::path& folder, const std::string& name) const;

    std::map<char, std::filesystem::path> m_drives;
    mutable std::map<std::string, Listing> m_listings;
};

// The first folder on the way from folder down to path (folder itself and path's last component not
// counted) that is a symbolic link; none when there is none or path does not lie below folder.
std::optional<std::filesystem::path> FolderLinkBelow(const std::filesystem::path& folder,
                                                     const std::filesystem::path& path);

// Ends a DOS folder name with one backslash.
std::string WithBackslash(std::string_view dosFolder);

} // namespace install
