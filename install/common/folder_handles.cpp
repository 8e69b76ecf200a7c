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

FolderHandle OpenFolder(const std::filesystem::path& path)
{
    return FolderHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace install

namespace install {

int OpenFileToWrite(const std::filesystem::path& path, bool append, mode_t mode)
{
    const int extra = append ? O_APPEND : 0;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | extra, mode);
    if (fd >= 0) {
        ::fchmod(fd, mode); // made by this open: its mode whatever the umask
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extra);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != 0 && st.st_uid != ::geteuid()) ||
        st.st_nlink != 1) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    if (!append && ::ftruncate(fd, 0) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace install
