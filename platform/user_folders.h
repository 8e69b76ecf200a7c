// The program's per-user folders (configuration, data, state) and the one way files are written in
// them.
//
// Where: $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_STATE_HOME when they are absolute, else ~/.config,
// ~/.local/share and ~/.local/state of the home: $HOME when it is absolute, else the home the password
// database gives the effective user. Never a shared folder such as /tmp: without a home there is none.
//
// How: a folder is opened from the root one level at a time. Below the home (or, for a folder outside
// the home, from the folder itself on) every folder must be this user's and closed to others for
// writing, and no link is followed; above it only folders and links of root's or this user's are
// taken. A missing folder is made there with mode 0700 set on its descriptor, whatever the umask (the
// home itself is never made). Files are written relative to the opened folder: a new temporary made
// with O_CREAT|O_EXCL|O_NOFOLLOW, then renamed over the name; an append opens only a plain file of
// this user's with one name, never through a link.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/folder_handles.h"

namespace platform {

enum class UserFolderKind { Config, Data, State };

// The user's home: $HOME when it is absolute, else the password database's home of the effective
// user when it is absolute; none otherwise.
std::optional<std::filesystem::path> HomeFolder();
// The user's base folder of a kind ($XDG_DATA_HOME, else ~/.local/share, ...); none without a home.
std::optional<std::filesystem::path> UserBaseFolder(UserFolderKind kind);
// The program's own folder of a kind: "phonara" in the base folder; none without a home.
std::optional<std::filesystem::path> ProgramFolder(UserFolderKind kind);

// An opened folder of the user's, or why it cannot be used.
struct UserFolder {
    FolderHandle handle;
    std::filesystem::path path; // the folder asked for
    std::string why;            // when it cannot be used: a sentence naming the folder refused
    bool noHome = false;        // it cannot be used because there is no home, or the home does not exist
    explicit operator bool() const { return bool(handle); }
};

// Opens the absolute folder as one of this user's, making missing folders when make is set (see
// above). Without make a missing folder gives errno ENOENT and a sentence in why all the same. A
// folder below a home that does not exist (an account's home such as /nonexistent, or one whose
// parent is missing) gives ENOENT and noHome, as an empty folder (no home at all) does.
UserFolder OpenUserFolder(const std::filesystem::path& folder, bool make = true);

// Writes name in the user's folder whole (see above), made with mode, unless it already holds
// bytes. False with the reason (naming the folder or the file) in *why when it cannot be written;
// *changed (when given) tells whether the file was written.
bool WriteUserFile(const std::filesystem::path& folder, const std::string& name, std::string_view bytes,
                   mode_t mode, bool* changed = nullptr, std::string* why = nullptr);
// The same in an opened folder.
bool WriteUserFileAt(int folderFd, const std::string& name, std::string_view bytes, mode_t mode,
                     bool* changed = nullptr);
// Appends bytes to name in the user's folder (made 0600 when missing); with restart the file is
// written anew instead. False with the reason in *why.
bool AppendUserFile(const std::filesystem::path& folder, const std::string& name, std::string_view bytes,
                    bool restart = false, std::string* why = nullptr);
// Removes name from the user's folder (never through a link); true when it is gone.
bool RemoveUserFile(const std::filesystem::path& folder, const std::string& name);

} // namespace platform
