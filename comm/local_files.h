// Files a transfer keeps on this computer: written whole into the download folder by name, that
// folder opened once and no link followed (platform::FileInFolder). The names come from the
// instrument or from this program; a name that is no single file name is refused, never used as a path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/folder_handles.h"

namespace comm6150 {

// Begins the local file path (its folder and its name) to be written piece by piece.
bool BeginLocalFile(platform::FileInFolder& file, const std::filesystem::path& path);
// Writes the local file path whole; false with *why (a sentence naming the file and the reason).
bool WriteLocalFile(const std::filesystem::path& path, std::string_view bytes, std::string* why = nullptr);
// Removes the local file path when it is a plain file of this user's; anything else is left.
void RemoveLocalFile(const std::filesystem::path& path);
// Makes the local folder path (or finds it there); true when it can be used.
bool MakeLocalFolder(const std::filesystem::path& path);

} // namespace comm6150
