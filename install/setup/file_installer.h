// Installing one file over another: the source (expanded when it is compressed) goes to a temporary
// name beside the destination and is renamed into place, 0755 when the source has an execute bit,
// else 0644. Unless
// forced, an older source or one of another language is not installed. Results are bit sets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace install {

inline constexpr std::uint32_t kInstallForce = 0x1;

inline constexpr std::uint32_t kInstallTempFile = 0x1;     // a temporary file was left behind
inline constexpr std::uint32_t kInstallSourceOld = 0x4;    // the destination is newer
inline constexpr std::uint32_t kInstallDiffLanguage = 0x8; // the two differ in language
inline constexpr std::uint32_t kInstallWriteProtected = 0x40;
inline constexpr std::uint32_t kInstallFileInUse = 0x80;
inline constexpr std::uint32_t kInstallCannotCreate = 0x800;
inline constexpr std::uint32_t kInstallCannotRename = 0x2000;
inline constexpr std::uint32_t kInstallCannotReadSource = 0x10000;

class FileInstaller {
public:
    virtual ~FileInstaller() = default;
    // Installs source as the file name in the opened folder folderFd (nothing is looked up by the
    // folder's path again). *temporary receives the name (within that folder) of a file left behind.
    virtual std::uint32_t Install(std::uint32_t flags, const std::filesystem::path& source, int folderFd,
                                  const std::string& name, std::string* temporary) = 0;
};

class DiskFileInstaller : public FileInstaller {
public:
    std::uint32_t Install(std::uint32_t flags, const std::filesystem::path& source, int folderFd,
                          const std::string& name, std::string* temporary) override;
};

} // namespace install
