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
// Opens a folder the way the system finds it (links followed), for a starting point that may
// lawfully lie behind a link.
FolderHandle OpenFolder(const std::filesystem::path& path);

} // namespace install

namespace install {

// Opens a file to write (truncated, or appended to with append) never through a link: a file made by
// this open gets mode; an existing one is used only when it is a plain file of root's or this user's
// with one name. -1 with errno (ELOOP for a link, EPERM for a file of another user) otherwise.
int OpenFileToWrite(const std::filesystem::path& path, bool append, mode_t mode);

} // namespace install
