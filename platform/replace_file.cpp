#include "platform/replace_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include <dirent.h>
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

void KeepGroupAndMode(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_gid != old.st_gid)
        static_cast<void>(::fchown(fd, uid_t(-1), old.st_gid)); // refused unless this user may
    ::fchmod(fd, old.st_mode & 07777);
}

namespace {

// The process id of a sibling temporary of name ("<name>.~<pid>-<n>.tmp", both numbers hexadecimal
// as CreateSiblingFile writes them); 0 when entry is no such name.
pid_t SiblingProcess(std::string_view entry, std::string_view name)
{
    constexpr std::string_view kMark = ".~", kEnd = ".tmp";
    if (entry.size() <= name.size() + kMark.size() + kEnd.size() || !entry.starts_with(name) ||
        entry.substr(name.size(), kMark.size()) != kMark || !entry.ends_with(kEnd))
        return 0;
    const std::string_view numbers =
        entry.substr(name.size() + kMark.size(), entry.size() - name.size() - kMark.size() - kEnd.size());
    const auto dash = numbers.find('-');
    if (dash == std::string_view::npos)
        return 0;
    auto hex = [](std::string_view digits, unsigned long long& value) {
        if (digits.empty() || digits.size() > 8)
            return false;
        value = 0;
        for (char c : digits) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                return false;
            value = value * 16 + unsigned(d);
        }
        return true;
    };
    unsigned long long pid = 0, counter = 0;
    if (!hex(numbers.substr(0, dash), pid) || !hex(numbers.substr(dash + 1), counter) || pid == 0 ||
        pid > 0x7fffffffULL)
        return 0;
    return static_cast<pid_t>(pid);
}

} // namespace

int RemoveStaleSiblingFiles(int folderFd, const std::string& name)
{
    if (folderFd < 0 || name.empty() || name.find('/') != std::string::npos)
        return 0;
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return 0;
    DIR* list = ::fdopendir(listFd);
    if (!list) {
        ::close(listFd);
        return 0;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(list))
        if (SiblingProcess(entry->d_name, name) != 0)
            candidates.emplace_back(entry->d_name);
    ::closedir(list);

    int removed = 0;
    for (const std::string& candidate : candidates) {
        const pid_t pid = SiblingProcess(candidate, name);
        // A process that runs, or one this user may not signal, still owns its temporary.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        if (::fstatat(folderFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(folderFd, candidate.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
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
        KeepGroupAndMode(fd, old);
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
