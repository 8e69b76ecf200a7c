// Files and paths: names whose letter case differs from the disk, DOS drive paths and temporary
// folders private to the process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The path with each component that exists on disk in another letter case replaced by the disk's
// spelling (an exact match wins; among several others the first in byte order). Components that do
// not exist, and everything after them, are kept as given, so a new file in an existing folder keeps
// the name the caller chose. An empty path stays empty.
std::filesystem::path ResolvePathCase(const std::filesystem::path& path);

// The path made absolute against the current folder as it enters the program (command line, dialogs,
// drops, recent files), so that a later change of the current folder does not move it. "."
// components and repeated separators are dropped; ".." stays, since a link may stand before it.
// An empty path stays empty.
std::string AbsolutePath(std::string_view path);

// Whether two paths name the same existing file (same device and inode): another spelling, "./"
// or a link. False when either does not exist.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The folder that stands for a DOS drive letter: $PHONARA_DRIVE_<LETTER> (e.g. PHONARA_DRIVE_C) when
// it is given in full and is a folder of this user's as platform/user_folders.h opens one (otherwise
// the user is told once, naming the variable, why it is not taken, and it counts as unset); else the
// string value named by the letter in the user settings key "software\Zerant\Phonara\Drives", else
// for drive C the folder drive_c in Phonara's data folder, made (0700) when first asked for. None for
// other unmapped drives, and for drive C when its folder cannot be used as one of this user's: the
// user is then told once why, naming the folder.
std::optional<std::filesystem::path> DriveFolder(char letter);

// A path as the program's texts give it: "C:\DIR\FILE.TXT" becomes the drive's folder with
// "DIR/FILE.TXT" below it, resolved for letter case; "\DIR\FILE" counts as drive C; other paths only
// have their backslashes turned into slashes. None when the drive has no folder.
std::optional<std::filesystem::path> MapDosPath(std::string_view dosPath);

// The program's data folder ($XDG_DATA_HOME/phonara, else ~/.local/share/phonara) and state folder
// for logs ($XDG_STATE_HOME/phonara, else ~/.local/state/phonara), as platform/user_folders.h finds
// them: names only, made when a file is first written there; empty without a home.
std::filesystem::path DataFolder();
std::filesystem::path StateFolder();

// A folder only this process uses (mode 0700, made with a name nobody guesses), made on first use below
// $TMPDIR and removed with everything in it, through its descriptor, when the process that made it
// ends normally. It is made under a name of its own, given its lock file (locked until the process
// ends, and naming the folder) and only then named as the run's folder; a folder another run of this
// user's left (that run cut short) is removed when it is made only where its lock file names it and
// its lock is free, and one left while it was made only where it holds nothing but its unlocked lock
// file: a folder that merely has such a name, and another user's, stay as they are. $TMPDIR is taken only
// when it is given in full and it and every folder and link on the way are root's or this user's and no other
// user can remove or rename an entry in them (closed to others, or sticky and root's); else /tmp, without a
// word, taken by the same rule. Each call checks the folder's path again before handing it out
// (platform/temp_folder.h). Throws a FileRefusal (platform/command_edge.h, a sentence naming the folder and
// the reason) when no folder can be made or the one made can no longer be used. Files the program names
// itself in it are made new (O_EXCL|O_NOFOLLOW, WriteNewFile).
const std::filesystem::path& ProcessTempFolder();
// A new, empty folder (0700) inside ProcessTempFolder(), named from prefix, made through the process
// folder's descriptor; throws as ProcessTempFolder() does.
std::filesystem::path MakeTempFolder(std::string_view prefix);

} // namespace platform
