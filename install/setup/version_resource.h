// Version information of program files: the version block of a PE file's resources (its fixed file
// information and its translation table), and the version text the copy compares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace install {

struct FileVersionInfo {
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    // The first entry of the translation table; none without a table.
    std::optional<std::uint16_t> language;
};

// The version block (VS_VERSIONINFO) of a PE file's resources, as bytes; none when the bytes are
// no PE file or carry no version block.
std::optional<std::vector<std::uint8_t>> FindVersionBlock(std::span<const std::uint8_t> file);
// The version block our own programs carry in their ELF note ".note.phonara.version"; none when the
// bytes are no such file or carry no note.
std::optional<std::vector<std::uint8_t>> FindElfVersionBlock(std::span<const std::uint8_t> file);
// The fixed file information and translation of a version block; none when the block is malformed.
std::optional<FileVersionInfo> ParseVersionBlock(std::span<const std::uint8_t> block);
// Both steps on a file's bytes (a PE file's resources, or our own programs' note).
std::optional<FileVersionInfo> ReadFileVersionInfo(std::span<const std::uint8_t> file);

// "%05d,%05d,%05d,%05d" of the file version's four 16-bit parts.
std::string VersionText(const FileVersionInfo& info);

// The companion of a compressed program ("*.EX_*", upper case as the install script names files):
// name with its last three characters "VER" (TOOL.EX_ gives TOOL.VER); none for any other name.
std::optional<std::string> CompanionName(std::string_view name);

// The version text and language of a file: from its version block, else from its companion file
// (when there is one) whose first line reads "VERSION_INFO,<version text>,<language in hex>". Empty
// text and language 0 when neither.
std::string FileVersionText(const std::filesystem::path& path, const std::optional<std::filesystem::path>& companion);
std::uint16_t FileLanguage(const std::filesystem::path& path, const std::optional<std::filesystem::path>& companion);
// The same for a file whose companion lies beside it under CompanionName of its path.
std::string FileVersionText(const std::filesystem::path& path);
std::uint16_t FileLanguage(const std::filesystem::path& path);

} // namespace install
