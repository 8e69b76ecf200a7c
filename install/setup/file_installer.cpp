#include "install/setup/file_installer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "install/setup/szdd.h"
#include "install/setup/version_resource.h"

namespace install {

namespace fs = std::filesystem;

namespace {

bool ReadAll(const fs::path& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    auto size = in.tellg();
    if (size < 0)
        return false;
    bytes.resize(std::size_t(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    bytes.resize(std::size_t(in.gcount()));
    return !in.bad();
}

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

std::uint32_t DiskFileInstaller::Install(std::uint32_t flags, const fs::path& source,
                                         const fs::path& destination, std::string* temporary)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadAll(source, bytes))
        return kInstallCannotReadSource;
    if (IsSzdd(bytes)) {
        auto expanded = ExpandSzdd(bytes);
        if (!expanded)
            return kInstallCannotReadSource;
        bytes = std::move(*expanded);
    }
    // A link at the destination is replaced, never looked through.
    struct stat destStat {};
    bool exists = ::lstat(destination.c_str(), &destStat) == 0 && !S_ISLNK(destStat.st_mode);
    if (exists && !(flags & kInstallForce)) {
        std::optional<FileVersionInfo> installed;
        std::vector<std::uint8_t> current;
        if (ReadAll(destination, current))
            installed = ReadFileVersionInfo(current);
        auto incoming = ReadFileVersionInfo(bytes);
        if (installed && incoming) {
            if (VersionText(*incoming) < VersionText(*installed))
                return kInstallSourceOld;
            if (installed->language.value_or(0) != incoming->language.value_or(0))
                return kInstallDiffLanguage;
        }
    }
    if (exists) {
        struct stat st {};
        if (::stat(destination.c_str(), &st) == 0 && !(st.st_mode & 0222))
            return kInstallWriteProtected;
    }
    struct stat sourceStat {};
    mode_t mode = ::stat(source.c_str(), &sourceStat) == 0 ? (sourceStat.st_mode & 07777) : 0644;

    std::string pattern = (destination.parent_path() / "~insXXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return kInstallCannotCreate;
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(pattern.c_str());
        return kInstallCannotCreate;
    }
    if (::rename(pattern.c_str(), destination.c_str()) != 0) {
        int error = errno;
        if (temporary)
            *temporary = fs::path(pattern).filename().string();
        return (error == ETXTBSY || error == EBUSY ? kInstallFileInUse : kInstallCannotRename) |
               kInstallTempFile;
    }
    return 0;
}

} // namespace install
