/*
 * Finds the user's home and base folders and keeps files in them. OpenUserFolder turns a path into
 * an open folder handle or a reason, and the write, append and remove functions then work by name
 * through that handle's descriptor, not by the full path. Errors travel in errno beside the text
 * in why, so errno is saved wherever a later step could change it.
 */
#include "platform/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/encoding.h"

namespace platform {

namespace fs = std::filesystem;

std::optional<fs::path> HomeFolder()
{
    // An unset, empty or relative HOME is passed over for the account's own entry.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return fs::path(home);
    // The strings of pw point into this buffer, so the path is copied out before it goes.
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* account = nullptr;
    // getpwuid_r also returns 0 when there is no such account, with account left null, so both are
    // tested.
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &account) == 0 && account && account->pw_dir &&
        account->pw_dir[0] == '/')
        return fs::path(account->pw_dir);
    return std::nullopt;
}

std::optional<fs::path> UserBaseFolder(UserFolderKind kind)
{
    const char* variable = kind == UserFolderKind::Config ? "XDG_CONFIG_HOME"
                           : kind == UserFolderKind::Data ? "XDG_DATA_HOME"
                                                          : "XDG_STATE_HOME";
    // A relative value is ignored as if the variable were unset.
    if (const char* given = std::getenv(variable); given && *given == '/')
        return fs::path(given);
    const auto home = HomeFolder();
    if (!home)
        return std::nullopt;
    switch (kind) {
    case UserFolderKind::Config:
        return *home / ".config";
    case UserFolderKind::Data:
        return *home / ".local" / "share";
    case UserFolderKind::State:
        break;
    }
    return *home / ".local" / "state";
}

std::optional<fs::path> ProgramFolder(UserFolderKind kind)
{
    auto base = UserBaseFolder(kind);
    if (base)
        *base /= "phonara";
    return base;
}

namespace {

fs::path Normal(const fs::path& path)
{
    fs::path normal = path.lexically_normal();
    // lexically_normal keeps a trailing slash, which would make "/a/b/" and "/a/b" unequal in the
    // comparisons of OpenUserFolder. The root has no relative part and stays "/".
    if (normal.filename().empty() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

} // namespace

UserFolder OpenUserFolder(const fs::path& folder, bool make)
{
    UserFolder out;
    out.path = folder;
    if (folder.empty()) {
        out.why = "there is no home folder (HOME is not set and the account has none)";
        out.noHome = true;
        // RemoveUserFile reads this ENOENT as nothing there to remove.
        errno = ENOENT;
        return out;
    }
    if (!folder.is_absolute()) {
        out.why = "the folder \"" + ShownInMessage(folder.string()) + "\" is not given in full";
        errno = EINVAL;
        return out;
    }
    const fs::path normal = Normal(folder);
    FolderRefusal refusal;
    // Below the home, the home and every folder on the way down are the user's; elsewhere the folder
    // itself is the first that must be.
    std::optional<fs::path> home = HomeFolder();
    fs::path relative;
    if (home) {
        *home = Normal(*home);
        // With the home /home/u, /home/u/.config/phonara gives ".config/phonara", while /srv/x
        // gives "../../srv/x", whose leading ".." marks it as outside the home.
        relative = normal.lexically_relative(*home);
        if (relative.empty() || *relative.begin() == "..")
            home.reset();
    }
    out.handle = home ? OpenPrivateFolder(*home, relative, false, make, &refusal)
                      : OpenPrivateFolder(normal, {}, make, make, &refusal);
    if (!out.handle) {
        // Building the paths and messages below may change errno, which callers read after a
        // failure.
        const int err = errno;
        // The home is never made: a missing home, or a missing folder on the way to it, is no home.
        if (home && err == ENOENT) {
            const fs::path missing = Normal(refusal.folder);
            // A path from the missing folder down to the home without a leading ".." means the
            // missing one is the home or lies above it: /home missing gives "u". For
            // /home/u/.config missing it is "..", so the home is there.
            const fs::path rest = home->lexically_relative(missing);
            out.noHome = missing == *home || (!rest.empty() && *rest.begin() != "..");
        }
        out.why = out.noHome ? "the home folder \"" + ShownInMessage(home->string()) + "\" does not exist"
                             : "the folder \"" + ShownInMessage(refusal.folder.string()) +
                                   "\" cannot be used: " + ShownInMessage(refusal.why);
        errno = err;
    }
    return out;
}

bool WriteUserFileAt(int folderFd, const std::string& name, std::string_view bytes, mode_t mode, bool* changed)
{
    if (changed)
        *changed = false;
    // The same bytes in a plain file of this user's: nothing to write.
    const int old = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old >= 0) {
        struct stat st {};
        // The size is compared first, so the content is read only when it can match. The mode of
        // the old file plays no part.
        bool same = ::fstat(old, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    std::uintmax_t(st.st_size) == bytes.size();
        if (same) {
            std::string text(bytes.size(), '\0');
            std::size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::read(old, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                // An error or an early end leaves done short, so the file counts as different and
                // is replaced.
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            same = done == text.size() && text == bytes;
        }
        ::close(old);
        if (same)
            return true;
    }
    if (!ReplaceFileAt(folderFd, name, bytes, mode))
        return false;
    if (changed)
        *changed = true;
    return true;
}

bool WriteUserFile(const fs::path& folder, const std::string& name, std::string_view bytes, mode_t mode,
                   bool* changed, std::string* why)
{
    if (changed)
        *changed = false;
    UserFolder opened = OpenUserFolder(folder);
    if (!opened) {
        if (why)
            *why = opened.why;
        return false;
    }
    if (WriteUserFileAt(opened.handle.Fd(), name, bytes, mode, changed))
        return true;
    if (why)
        *why = "the file \"" + ShownInMessage((folder / name).string()) +
               "\" cannot be written: " + std::strerror(errno);
    return false;
}

bool AppendUserFile(const fs::path& folder, const std::string& name, std::string_view bytes, bool restart,
                    std::string* why)
{
    UserFolder opened = OpenUserFolder(folder);
    if (!opened) {
        if (why)
            *why = opened.why;
        return false;
    }
    // Takes the error as a value, before building the message can disturb errno, and returns false
    // so that callers can return its result directly.
    auto fail = [&](int err) {
        if (why)
            *why = "the file \"" + ShownInMessage((folder / name).string()) + "\" cannot be written: " +
                   (err == EPERM ? std::string("it is not a plain file of this user's") : std::strerror(err));
        return false;
    };
    if (restart)
        return ReplaceFileAt(opened.handle.Fd(), name, bytes, 0600) || fail(errno);
    const int fd = OpenFileToWriteAt(opened.handle.Fd(), name, true, 0600, true);
    if (fd < 0)
        return fail(errno);
    const bool ok = WriteWhole(fd, bytes);
    // The write's error is kept because close may overwrite it.
    const int err = errno;
    // close comes first in the test, so it runs even after a failed write. Its own failure counts
    // too, since some file systems report a write error only then; the write's error wins when
    // both fail.
    if (::close(fd) != 0 || !ok)
        return fail(ok ? errno : err);
    return true;
}

bool RemoveUserFile(const fs::path& folder, const std::string& name)
{
    UserFolder opened = OpenUserFolder(folder, false);
    // False: the folder is not made just to remove a file from it. A missing folder or file counts
    // as success, as the file is gone either way.
    if (!opened)
        return errno == ENOENT;
    return ::unlinkat(opened.handle.Fd(), name.c_str(), 0) == 0 || errno == ENOENT;
}

} // namespace platform
