#include "install/common/folder_handles.h"

#include <cerrno>
#include <fcntl.h>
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
