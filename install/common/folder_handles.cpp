/*
 * Opens and makes folders one path component at a time, each relative to the descriptor of the one
 * before, so that what was checked is also what is used afterwards. The making calls and
 * OpenFolder share one walk, which also checks who owns each level; OpenFolderBelow has a plainer
 * walk that refuses links and leaves owners unchecked. The file calls build on an open folder.
 * Failure comes back as an empty handle or -1, with the reason in errno.
 */
#include "install/common/folder_handles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace install {

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FolderHandle OpenFolderBelow(int base, const std::filesystem::path& relative)
{
    // Works on a duplicate, so the caller keeps its own base open; an empty relative path simply
    // returns that duplicate.
    FolderHandle current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "/")
            continue;
        if (name == "..") {
            errno = EINVAL;
            return {};
        }
        if (!current)
            return {};
        // The new level is opened before the assignment closes the old one, which openat still
        // needs.
        current = FolderHandle(
            ::openat(current.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

FolderHandle OpenFolderWithoutLinks(const std::filesystem::path& absolute)
{
    if (!absolute.is_absolute()) {
        errno = EINVAL;
        return {};
    }
    FolderHandle root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return {};
    return OpenFolderBelow(root.Fd(), absolute.relative_path());
}

namespace {

bool RootsOrMine(const struct stat& st)
{
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

// The folder name below parent, made first when it is missing (then *made is set).
FolderHandle StepInto(int parent, const std::string& name, bool followOwnLinks, bool* made, mode_t mode,
                      bool create = true)
{
    *made = false;
    // With these flags a link fails as ELOOP or ENOTDIR, depending on the system, so both are
    // looked into below.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        // Made closed to everyone else; its mode is set once it is open.
        if (::mkdirat(parent, name.c_str(), 0700) == 0)
            *made = true;
        else if (errno != EEXIST)
            return {};
        fd = ::openat(parent, name.c_str(), flags);
    }
    // A plain file can fail the same way as a link, so the entry itself is examined to tell them
    // apart.
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        struct stat link {};
        if (::fstatat(parent, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
            return {};
        if (!S_ISLNK(link.st_mode)) {
            errno = ENOTDIR;
            return {};
        }
        // A link is refused in a folder this call just made, and when its owner is neither root
        // nor the effective user.
        if (!followOwnLinks || *made || !RootsOrMine(link)) {
            errno = ELOOP;
            return {};
        }
        // Here the link is followed; the owner test below then applies to the folder it leads to.
        fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    FolderHandle folder(fd);
    if (!folder)
        return {};
    struct stat st {};
    if (::fstat(folder.Fd(), &st) != 0)
        return {};
    if (!RootsOrMine(st)) {
        errno = EPERM;
        return {};
    }
    // Only a folder made here gets the mode, and fchmod ignores the umask; an existing folder
    // keeps its own.
    if (*made && ::fchmod(folder.Fd(), mode) != 0)
        return {};
    return folder;
}

// Takes over current and walks relative from it. *made speaks of the last component only: for a/b
// with a made and b already there it is false. The early returns leave *made unset, so callers
// clear it first.
FolderHandle MakeEachBelow(FolderHandle current, const std::filesystem::path& relative, bool followOwnLinks,
                           bool* made, mode_t mode, bool create = true, std::filesystem::path* reached = nullptr)
{
    bool madeLast = false;
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "/")
            continue;
        if (name == "..") {
            errno = EINVAL;
            return {};
        }
        if (!current)
            return {};
        // Extended before the step, so after a failure it ends with the component that could not
        // be entered.
        if (reached)
            *reached /= name;
        current = StepInto(current.Fd(), name, followOwnLinks, &madeLast, mode, create);
    }
    if (made)
        *made = current && madeLast;
    return current;
}

} // namespace

FolderHandle MakeFolders(const std::filesystem::path& absolute, bool* made, mode_t mode)
{
    if (made)
        *made = false;
    std::error_code ec;
    // Resolves against the working directory without removing "..", which the walk then refuses
    // with EINVAL.
    const std::filesystem::path path = std::filesystem::absolute(absolute, ec);
    if (ec) {
        errno = EINVAL;
        return {};
    }
    FolderHandle root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return {};
    return MakeEachBelow(std::move(root), path.relative_path(), true, made, mode);
}

FolderHandle OpenFolder(const std::filesystem::path& path, std::filesystem::path* refusedAt)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        errno = EINVAL;
        return {};
    }
    FolderHandle root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return {};
    std::filesystem::path reached = "/";
    bool made = false;
    // With create false nothing is made, so the mode 0 is never applied.
    FolderHandle folder = MakeEachBelow(std::move(root), absolute.relative_path(), true, &made, 0, false, &reached);
    if (!folder && refusedAt) {
        // Copying the path may change errno, which the caller needs.
        const int error = errno;
        *refusedAt = reached;
        errno = error;
    }
    return folder;
}

FolderHandle MakeFoldersBelow(int base, const std::filesystem::path& relative, bool* made, mode_t mode)
{
    if (made)
        *made = false;
    // Unlike MakeFolders, this follows no link below base, not even one of root or the user.
    return MakeEachBelow(FolderHandle(::fcntl(base, F_DUPFD_CLOEXEC, 0)), relative, false, made, mode);
}

} // namespace install

namespace install {

int OpenFileToWrite(const std::filesystem::path& path, bool append, mode_t mode)
{
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
    FolderHandle folder = OpenFolder(parent);
    if (!folder)
        return -1;
    return OpenFileToWriteAt(folder.Fd(), path.filename().string(), append, mode);
}

// Tries to create the file first, since O_EXCL proves that a success is a new file; only an
// existing name goes on to the second open and its checks. The caller closes the returned
// descriptor.
int OpenFileToWriteAt(int folderFd, const std::string& name, bool append, mode_t mode)
{
    const int extra = append ? O_APPEND : 0;
    int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | extra, mode);
    if (fd >= 0) {
        ::fchmod(fd, mode); // made by this open: its mode whatever the umask
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    // O_NONBLOCK keeps the open from waiting on a pipe without a reader. O_TRUNC is left out
    // because the file has not been checked yet.
    fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extra);
    if (fd < 0)
        return -1;
    // A link count above one means the same contents appear under another name too, which writing
    // would change.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != 0 && st.st_uid != ::geteuid()) ||
        st.st_nlink != 1) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    // Emptied only after the checks, so a refused file keeps its contents.
    if (!append && ::ftruncate(fd, 0) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace install
