// Folders opened without following a link anywhere on the way, so that what was checked is what is
// used: a folder swapped for a link after a check is refused, not followed.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace install {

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

} // namespace install

namespace install {

// Opens a file to write (truncated, or appended to with append) never through a link: a file made by
// this open gets mode; an existing one is used only when it is a plain file of root's or this user's
// with one name. -1 with errno (ELOOP for a link, EPERM for a file of another user) otherwise.
int OpenFileToWrite(const std::filesystem::path& path, bool append, mode_t mode);
// The same for the file name in the opened folder folderFd.
int OpenFileToWriteAt(int folderFd, const std::string& name, bool append, mode_t mode);

} // namespace install
