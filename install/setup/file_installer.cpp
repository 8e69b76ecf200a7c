/*
 * Reads the whole source into memory and expands it if compressed before anything in the
 * destination folder changes. The refusals follow: a lower version or another language unless
 * forced, and a file without a write bit. After them a new temporary file is written, given its
 * mode and renamed over the destination, so a failed write leaves the installed file as it was.
 * The destination is reached by name through the open folder descriptor throughout.
 */
#include "install/setup/file_installer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "install/setup/szdd.h"
#include "install/setup/version_resource.h"

namespace install {

namespace fs = std::filesystem;

namespace {

// The rest of the open file fd into bytes (emptied first); fd is closed.
bool ReadRest(int fd, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

// The bytes of the plain file at path, and its mode, from one open.
bool ReadAll(const fs::path& path, std::vector<std::uint8_t>& bytes, mode_t& mode)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; the fstat below then turns away whatever
    // is not a plain file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    mode = st.st_mode;
    bytes.reserve(std::size_t(st.st_size));
    return ReadRest(fd, bytes);
}

bool ReadAllAt(int folderFd, const std::string& name, std::vector<std::uint8_t>& bytes)
{
    int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    return ReadRest(fd, bytes);
}

// A write may take fewer bytes than asked, so the loop goes on from done; fd stays open for the
// caller to close.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

std::uint32_t DiskFileInstaller::Install(std::uint32_t flags, const fs::path& source, int folderFd,
                                         const std::string& name, std::string* temporary)
{
    std::vector<std::uint8_t> bytes;
    mode_t sourceMode = 0;
    if (!ReadAll(source, bytes, sourceMode))
        return kInstallCannotReadSource;
    if (IsSzdd(bytes)) {
        auto expanded = ExpandSzdd(bytes);
        if (!expanded)
            return kInstallCannotReadSource;
        bytes = std::move(*expanded);
    }
    // A link at the destination is replaced, never looked through.
    struct stat destStat {};
    bool exists = ::fstatat(folderFd, name.c_str(), &destStat, AT_SYMLINK_NOFOLLOW) == 0 &&
                  !S_ISLNK(destStat.st_mode);
    if (exists && !(flags & kInstallForce)) {
        std::optional<FileVersionInfo> installed;
        std::vector<std::uint8_t> current;
        if (S_ISREG(destStat.st_mode) && ReadAllAt(folderFd, name, current))
            installed = ReadFileVersionInfo(current);
        auto incoming = ReadFileVersionInfo(bytes);
        // Unless both files carry version information neither check applies and the source may
        // replace the file; a missing language counts as 0.
        if (installed && incoming) {
            if (VersionText(*incoming) < VersionText(*installed))
                return kInstallSourceOld;
            if (installed->language.value_or(0) != incoming->language.value_or(0))
                return kInstallDiffLanguage;
        }
    }
    // kInstallForce does not lift this: a destination of mode 0444 is refused either way.
    if (exists && !(destStat.st_mode & 0222))
        return kInstallWriteProtected;
    // A program (any execute bit in the kit) is installed 0755, everything else 0644: never
    // set-user-id, set-group-id or writable by others, whatever the kit's modes.
    const mode_t mode = (sourceMode & 0111) ? 0755 : 0644;

    std::string temp;
    int fd = -1;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[32];
        // Process 0x1234 on its first try gives ~ins01234001; if O_EXCL finds that name taken, the
        // next number is tried.
        std::snprintf(suffix, sizeof suffix, "~ins%05x%03x", unsigned(::getpid()) & 0xFFFFF, ++counter & 0xFFF);
        temp = suffix;
        fd = ::openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return kInstallCannotCreate;
    // The file is created 0600 and gets its final mode by fchmod, which the umask does not reduce.
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlinkat(folderFd, temp.c_str(), 0);
        return kInstallCannotCreate;
    }
    if (::renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0) {
        // Kept before the string assignment, which may change errno; the result bits depend on it.
        int error = errno;
        if (temporary)
            *temporary = temp;
        return (error == ETXTBSY || error == EBUSY ? kInstallFileInUse : kInstallCannotRename) |
               kInstallTempFile;
    }
    return 0;
}

} // namespace install
