// Folders opened without following a link anywhere on the way, so that what was checked is what is
// used: a folder swapped for a link after a check is refused, not followed. Files in them are written
// relative to the opened folder, never through a link.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace platform {

// An open folder (or none); closed with it.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : m_fd(fd) {}
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int Fd() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Opens the absolute folder, each part from the root on opened with O_NOFOLLOW; none (errno set,
// ELOOP for a link) when a part is missing, no folder or a link.
FolderHandle OpenFolderWithoutLinks(const std::filesystem::path& absolute);
// Opens the folder relative below base the same way ("" or "." is base itself).
FolderHandle OpenFolderBelow(int base, const std::filesystem::path& relative);
// Opens a folder the way MakeFolders walks to it, making nothing: each part from the root on opened
// with O_NOFOLLOW; a link followed only when it is root's or this user's (a system's own folder links,
// a home behind a link). None (errno ELOOP for a link of anyone else, ENOTDIR, EPERM for a folder of
// another ordinary user, ENOENT) otherwise; *refusedAt then names the part that failed.
FolderHandle OpenFolder(const std::filesystem::path& path, std::filesystem::path* refusedAt = nullptr);

// Makes the absolute folder and every missing folder above it one level at a time, each relative to
// its opened parent: made with mkdirat, opened with O_NOFOLLOW and given mode on its own descriptor,
// whatever the umask. A link on the way is followed only when it is root's or this user's (a system's
// own folder links, a home behind a link); a link of anyone else (errno ELOOP), something that is no
// folder (ENOTDIR) or a folder of another ordinary user (EPERM) is refused and none is returned.
// *made tells whether this call made the folder itself.
FolderHandle MakeFolders(const std::filesystem::path& absolute, bool* made = nullptr, mode_t mode = 0755);
// The same below the opened folder base, where no link at all is followed.
FolderHandle MakeFoldersBelow(int base, const std::filesystem::path& relative, bool* made = nullptr,
                              mode_t mode = 0755);
// Why a private folder cannot be used: the folder (the first on the way that was refused) and why.
struct FolderRefusal {
    std::filesystem::path folder;
    std::string why;
};

// Opens the folder anchor/relative, private to this user (a home, an XDG base folder and the
// program's folders below it). The folders above anchor are taken with MakeFolders' rule (root's or
// this user's, and their links); anchor may lie behind such a link; anchor and every folder below it
// must be this user's and closed to others for writing, and no link is followed below anchor. Each
// missing folder (anchor and those above it only with makeAnchor, those below it only with makeBelow)
// is made one level at a time, its mode 0700 set on its descriptor whatever the umask. None, with errno
// and *refusal, otherwise.
FolderHandle OpenPrivateFolder(const std::filesystem::path& anchor, const std::filesystem::path& relative,
                               bool makeAnchor, bool makeBelow = true, FolderRefusal* refusal = nullptr);
// Whether a folder of this user's with these attributes is closed to other users for writing: neither
// others nor a group with another member may write it.
bool ClosedToOthers(const struct stat& st);

// Opens a file to write (truncated, or appended to with append) never through a link: a file made by
// this open gets mode; an existing one is used only when it is a plain file of root's or this user's
// with one name, looked at before it is opened (a pipe or a device at the name is never opened) and
// opened as the inode looked at. -1 with errno (ELOOP for a link, EPERM for a file of another user or
// what is no plain file) otherwise.
int OpenFileToWrite(const std::filesystem::path& path, bool append, mode_t mode);
// The same for the file name in the opened folder folderFd; with usersOnly an existing file must be
// this user's (root's is refused too).
int OpenFileToWriteAt(int folderFd, const std::string& name, bool append, mode_t mode,
                      bool usersOnly = false);

// Writes all of bytes to the file descriptor fd (again after an interruption); false with errno.
bool WriteWhole(int fd, std::string_view bytes);

// Writes name in the opened folder folderFd whole: a new temporary beside it made with
// O_CREAT|O_EXCL|O_NOFOLLOW (CreateSiblingFileAt: this user's alone), written, given mode, synced and
// renamed over name while it is still held open (its lock kept); no link is followed and nothing but
// name changes. With keepOld, a plain file of root's or this user's at name (GivesItsAttributes) gives
// the new one its group, mode and access control list instead, less any writing by others than its
// owner (KeptAttributes::withoutOthersWriting); mode is then a new file's only. False with errno (and
// the temporary removed) when it fails.
bool ReplaceFileAt(int folderFd, const std::string& name, std::string_view bytes, mode_t mode,
                   bool keepOld = false);

// --- Groups of one user, access control lists, folders of a writer ---

// An account of the password database, as the group check takes it.
struct AccountEntry {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};
// Every account of the password database (getpwent); false when it could not be read whole.
bool ReadAccounts(std::vector<AccountEntry>& accounts);
// Whether the group gid, named groupName and listing members, is the group of user alone: user's
// primary group, named as the account, listing no other member, and the primary group of no other
// account (another uid) of accounts.
bool GroupOfUserAlone(gid_t gid, const AccountEntry& user, const std::string& groupName,
                      const std::vector<std::string>& members, const std::vector<AccountEntry>& accounts);
// Whether an access control list in the layout of the attribute system.posix_acl_access (a version
// word, then entries of tag, permissions and id, little-endian) grants writing to a named user other
// than owner or to a named group, within its mask. A list that cannot be read as one does too.
bool AclLetsOthersWrite(std::string_view attribute, uid_t owner);
// ClosedToOthers for the opened file or folder fd whose attributes are st: its extended access
// control list (read on the descriptor) counts too.
bool ClosedToOthers(int fd, const struct stat& st);

// Opens the absolute folder a process writes its files in (a machine-wide settings folder), made first
// with make as MakeFolders makes it (mode set on each new folder's descriptor, whatever the umask). The
// folders above it are taken with MakeFolders' rule, and then walked as FolderOnlyTrustedUsersChange
// walks them (EPERM, naming the first that another user may change); the folder itself is opened with
// O_NOFOLLOW (a link there, whoever's, is refused with ELOOP) and must be root's or this user's (EPERM
// otherwise). None,
// with errno and *refusal (the folder refused, and why), when it cannot be; *made tells whether this
// call made the folder itself.
FolderHandle OpenWriterFolder(const std::filesystem::path& absolute, bool make, mode_t mode = 0755,
                              bool* made = nullptr, FolderRefusal* refusal = nullptr);

} // namespace platform

// ---- Files the program names itself, and programs it starts ----
namespace platform {

// Makes the file path new and writes bytes to it: made with O_CREAT|O_EXCL|O_NOFOLLOW, so that a name
// already taken (by a file or a link, dangling or not) is refused with EEXIST and nothing is written
// through a link; mode set on its descriptor. False with errno (and nothing left behind) otherwise.
bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// Whether the file path and every folder above it (links on the way included, and what they lead to)
// belong to root or this user and are closed to others for writing (ClosedToOthers; a folder may
// also be root's and sticky, as /tmp, where no other user can remove or rename its entries), so that
// no other user can change or replace what is started from it. The path with its links resolved, or none with
// the reason in *why.
std::optional<std::filesystem::path> FileOnlyTrustedUsersChange(const std::filesystem::path& path,
                                                                std::string* why = nullptr);

} // namespace platform

// ---- Files written by name into a folder the user chose (downloads from an instrument) ----
namespace platform {

// Whether name can stand for one file in a folder: not empty, no "/", not "." or "..".
bool IsSingleFileName(std::string_view name);

// Opens the folder a user chose to keep files in, then the folder below in it. folder is walked as
// every written path is (WalkFolder, path_walk.h): the folders above it must be root's or this user's,
// a link on the way is followed only where it is root's or this user's and lies in a folder of theirs;
// folder itself may be any folder the user can write in; below is walked without following any link
// and without "..". None, with errno and *why (a sentence naming the folder refused and the reason),
// otherwise.
FolderHandle OpenChosenFolder(const std::filesystem::path& folder, const std::filesystem::path& below = {},
                              std::string* why = nullptr);

// A file written whole into an opened folder under one name: the bytes go to a new temporary beside
// the name (CreateSiblingFileAt: O_CREAT|O_EXCL|O_NOFOLLOW, this user's alone), which Commit flushes to
// the disk and renames over the name while it still holds it open (the folder flushed after it), so
// that no other write's cleaning of left temporaries takes it for one, nothing is ever written
// through a link and a power cut leaves the old file or the whole new one. A name already there is
// replaced only when it is a plain file of this user's; a link (dangling or not), a folder or another
// user's file is left as it is and the file is refused. Once its content is written, the new file gets
// the group, mode and access control list of the file it replaces (KeepAttributes), where that is the
// same file that stood under the name when Begin looked; otherwise what any new file of this user's
// gets in the folder (GiveNewFileDefaults). An uncommitted temporary is removed.
class FileInFolder {
public:
    FileInFolder() = default;
    ~FileInFolder();
    FileInFolder(const FileInFolder&) = delete;
    FileInFolder& operator=(const FileInFolder&) = delete;

    // Begins name in the opened folder folderFd (kept open until the end); false with Why().
    bool Begin(int folderFd, std::string_view name);
    // Begins name in folder/below, opened as OpenChosenFolder opens it.
    bool Begin(const std::filesystem::path& folder, const std::filesystem::path& below,
               std::string_view name);
    bool IsOpen() const { return m_fd >= 0; }
    // Appends bytes; false with Why() (the file is then given up).
    bool Write(std::string_view bytes);
    // Puts the file in place under its name; false with Why() (and the temporary removed).
    bool Commit();
    // Gives the file up: the temporary is removed, what stood under the name is unchanged.
    void Discard();
    // Why the last step failed: a sentence naming the file.
    const std::string& Why() const { return m_why; }

private:
    bool BeginIn(int folderFd, std::string_view name);
    bool Fail(const std::string& reason);

    FolderHandle m_folder;
    int m_fd = -1;
    int m_oldFd = -1;     // the file under the name when Begin looked (-1: none)
    struct stat m_old {}; // its attributes
    std::string m_name, m_temp, m_shown, m_why;
};

// Writes name whole into folder/below (FileInFolder's Begin, Write and Commit); false with *why.
bool WriteFileInFolder(const std::filesystem::path& folder, const std::filesystem::path& below,
                       std::string_view name, std::string_view bytes, std::string* why = nullptr);
// Makes the folder name in folder/below (opened as OpenChosenFolder opens it) unless it is there: made
// with mkdirat as any new folder of the user's (the umask applies) and opened without following a link.
// None, with errno and *why, otherwise.
FolderHandle MakeFolderIn(const std::filesystem::path& folder, const std::filesystem::path& below,
                          std::string_view name, std::string* why = nullptr);
// Removes name from folder/below when it is a plain file of this user's; a link, a folder or another
// user's file is left. True when nothing of this user's is left under the name.
bool RemoveFileInFolder(const std::filesystem::path& folder, const std::filesystem::path& below,
                        std::string_view name);

} // namespace platform
