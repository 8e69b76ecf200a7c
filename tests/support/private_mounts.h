// A mount namespace of a forked child's own, in which a test mounts a small file system, hides /proc
// or makes a folder read-only, none of which reaches the rest of the machine; as root or as an
// ordinary user.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testenv {

namespace privatemounts {

inline bool WriteWhole(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// The id a file of a user the namespace does not map shows there (65534 unless set otherwise).
inline unsigned OverflowId(const char* path)
{
    char text[32] = {};
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0)
        ::close(fd);
    return n > 0 ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 65534u;
}

inline std::string Failed(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Makes every folder from below /tmp down to path (0700, the child's own).
inline bool MakeFoldersBelowTmp(const std::filesystem::path& path)
{
    std::filesystem::path at = "/tmp";
    for (const auto& part : path.lexically_relative("/tmp")) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace privatemounts

// Makes the calling process (a child forked for the purpose) a mount namespace of its own, every
// mount in it private, and answers an empty string; else why not (the caller then skips, saying so).
//
// Root gets a mount namespace. An ordinary user gets a user namespace of its own as well, in which it
// may mount. There every file of a user the namespace does not map (root's among them) shows as the
// overflow id (nobody); the child takes that id, so that the folders above its own (/, /usr) still
// show as folders only it may change, as the program's checks of a path need, and its own files stay
// its own. /tmp shows there as a folder every user may write that is not root's, which those checks
// refuse: a closed file system of the child's own is put over /tmp, and the folders of keep, $TMPDIR
// and $HOME that lie below /tmp are each put back at their place in it.
inline std::string EnterPrivateMounts(std::vector<std::filesystem::path> keep = {})
{
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return privatemounts::Failed("no mount namespace can be made");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return privatemounts::Failed("the mounts cannot be made private");
        return {};
    }
    const unsigned uidInside = privatemounts::OverflowId("/proc/sys/kernel/overflowuid");
    const unsigned gidInside = privatemounts::OverflowId("/proc/sys/kernel/overflowgid");
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    for (const char* variable : {"TMPDIR", "HOME"})
        if (const char* value = std::getenv(variable); value && *value == '/')
            keep.emplace_back(value);
    // Each folder below /tmp to put back; none below another.
    std::vector<std::pair<std::filesystem::path, int>> below;
    for (const auto& path : keep) {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(path, ec);
        const auto rest = real.lexically_relative("/tmp");
        if (ec || rest.empty() || *rest.begin() == ".." || *rest.begin() == ".")
            continue;
        below.emplace_back(real, -1);
    }
    std::sort(below.begin(), below.end());
    std::vector<std::pair<std::filesystem::path, int>> put;
    for (const auto& [path, fd] : below) {
        if (!put.empty()) {
            const auto rest = path.lexically_relative(put.back().first);
            if (!rest.empty() && *rest.begin() != "..")
                continue; // inside a folder already put back
        }
        put.emplace_back(path, -1);
    }
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return privatemounts::Failed("an ordinary user may make no user namespace (run as root to mount "
                                     "without one)");
    if (!privatemounts::WriteWhole("/proc/self/setgroups", "deny") ||
        !privatemounts::WriteWhole("/proc/self/uid_map",
                                   std::to_string(uidInside) + " " + std::to_string(uid) + " 1") ||
        !privatemounts::WriteWhole("/proc/self/gid_map",
                                   std::to_string(gidInside) + " " + std::to_string(gid) + " 1"))
        return privatemounts::Failed("the user namespace's ids cannot be set");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return privatemounts::Failed("the mounts cannot be made private");
    // Opened in this namespace (a mount of another cannot be bound here) before /tmp is covered.
    for (auto& [path, fd] : put) {
        fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return privatemounts::Failed("\"" + path.string() + "\" cannot be opened");
    }
    if (!put.empty()) {
        if (::mount("tmpfs", "/tmp", "tmpfs", 0, "size=64k,mode=0755") != 0)
            return privatemounts::Failed("no file system of its own can be put over /tmp");
        for (const auto& [path, fd] : put) {
            const std::string from = "/proc/self/fd/" + std::to_string(fd);
            if (!privatemounts::MakeFoldersBelowTmp(path) ||
                ::mount(from.c_str(), path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
                return privatemounts::Failed("\"" + path.string() + "\" cannot be put back below /tmp");
            ::close(fd);
        }
    }
    return {};
}

struct PrivateMountsRun {
    int status = -1;     // the child's exit status (128 + the signal that ended it)
    std::string skipped; // why the child could not have mounts of its own, when it could not
};

// Runs body in a forked child that first enters mounts of its own (EnterPrivateMounts(keep)), and
// answers body's answer as the child's exit status, or why the child could not have them.
inline PrivateMountsRun RunWithPrivateMounts(const std::vector<std::filesystem::path>& keep,
                                             const std::function<int()>& body)
{
    PrivateMountsRun run;
    int reason[2];
    if (::pipe2(reason, O_CLOEXEC) != 0) {
        run.skipped = privatemounts::Failed("no pipe");
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(reason[0]);
        const std::string why = EnterPrivateMounts(keep);
        if (!why.empty()) {
            [[maybe_unused]] const ssize_t n = ::write(reason[1], why.data(), why.size());
            ::_exit(77);
        }
        ::_exit(body());
    }
    ::close(reason[1]);
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(reason[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            run.skipped.append(buffer, static_cast<std::size_t>(n));
    ::close(reason[0]);
    int status = 0;
    if (child < 0) {
        run.skipped = "no child process";
        return run;
    }
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

} // namespace testenv
