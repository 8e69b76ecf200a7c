// The user's documents folder as the desktop's user-dirs.dirs names it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a user-dirs.dirs text says of the documents folder: the last line that names it
// ('XDG_DOCUMENTS_DIR="$HOME/Documents"', or an absolute folder; a backslash takes the character after
// it as it is), with $HOME put as home. A value holding a control character (a NUL byte, a carriage
// return, ESC, or one of U+0080..U+009F) or bytes that are not UTF-8 is refused: refused is set, with
// what it holds in why, and no folder is named.
struct DocumentsDirValue {
    std::optional<std::filesystem::path> folder;
    bool refused = false;
    std::string why; // of a refused value: what its name holds
};
DocumentsDirValue DocumentsDirLine(std::string_view text, const std::filesystem::path& home);

// The user's documents folder: as user-dirs.dirs in the user's own configuration folder names it (that
// folder opened as the settings' is, the file a plain one of this user's that no other user may change,
// at most 64 KiB; a link there is followed only when it is this user's own, each link read through its
// folder's descriptor and the last entry opened refusing links), else "Documents" in the home; empty
// without a home. A file there that is not read is said once in the run, naming it and why. The folder is found by
// opening it, its links and ".." taken as the file system takes them (a folder that cannot be opened is
// answered as named). A refused value is said once in the run, naming the file.
std::filesystem::path DocumentsFolderPath();

} // namespace platform
