#include "platform/replace_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileException Failure(int err, const std::string& name)
{
    FileException::Cause cause = FileException::CauseFromErrno(err);
    if (cause == FileException::none)
        cause = FileException::hardIO;
    return FileException(cause, err, name);
}

} // namespace

int CreateSiblingFile(const std::string& path, std::string* tempPath)
{
    return CreateSiblingFileAt(AT_FDCWD, path, tempPath);
}

int CreateSiblingFileAt(int folderFd, const std::string& name, std::string* tempName)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".~%x-%x.tmp", static_cast<unsigned>(::getpid()), ++counter);
        *tempName = name + suffix;
        int fd =
            ::openat(folderFd, tempName->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void SyncFolderOf(const std::string& path)
{
    std::string dir = std::filesystem::path(path).parent_path().string();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

ReplacingFile::~ReplacingFile()
{
    Discard();
}

bool ReplacingFile::Open(const std::string& destination, const char* mode, FileException& error)
{
    Discard();
    m_name = destination;
    m_destination = destination;
    if (char* target = ::realpath(destination.c_str(), nullptr)) {
        m_destination = target;
        std::free(target);
    }
    // Only the name of the destination is looked at, never its content: opening a pipe or a device
    // could wait for ever.
    struct stat old {};
    const bool exists = ::stat(m_destination.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = FileException(FileException::invalidFile, EINVAL, destination);
        return false;
    }
    const int fd = CreateSiblingFile(m_destination, &m_temp);
    if (fd < 0) {
        error = Failure(errno, destination);
        m_temp.clear();
        return false;
    }
    if (exists)
        ::fchmod(fd, old.st_mode & 07777);
    m_stream = ::fdopen(fd, mode);
    if (!m_stream) {
        error = Failure(errno, destination);
        ::close(fd);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    return true;
}

void ReplacingFile::Commit()
{
    if (!m_stream)
        throw FileException(FileException::genericException, 0, m_name);
    int err = 0;
    errno = 0;
    if (std::fflush(m_stream) != 0)
        err = errno ? errno : EIO;
    // Some file systems tell of a full disk only here.
    if (!err && ::fsync(::fileno(m_stream)) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    errno = 0;
    if (std::fclose(m_stream) != 0 && !err)
        err = errno ? errno : EIO;
    m_stream = nullptr;
    if (!err && ::rename(m_temp.c_str(), m_destination.c_str()) != 0)
        err = errno;
    if (err) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
        throw Failure(err, m_name);
    }
    m_temp.clear();
    SyncFolderOf(m_destination);
}

void ReplacingFile::Discard()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

void ReplaceFileContent(const std::string& destination, const std::string& bytes)
{
    ReplacingFile file;
    FileException error(FileException::none);
    if (!file.Open(destination, "wb", error))
        throw error;
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size()) {
        const int err = errno ? errno : EIO;
        file.Discard();
        throw Failure(err, destination);
    }
    file.Commit();
}

} // namespace platform
