#include "platform/folder_handles.h"
#include "platform/path_walk.h"
#include "platform/replace_file.h"
#include "platform/encoding.h"
#include "platform/temp_folder.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <mutex>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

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

namespace {

bool RootsOrMine(const struct stat& st)
{
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

// Whether gid is the group of this user alone: the account's own group, named as the account, with no
// other member listed and no other account's primary group.
bool GroupOfThisUserAlone(gid_t gid)
{
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* account = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &account) != 0 || !account ||
        account->pw_gid != gid)
        return false;
    const AccountEntry user{account->pw_name ? account->pw_name : "", account->pw_uid, account->pw_gid};
    std::vector<char> groupBuffer(65536);
    group gr{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &gr, groupBuffer.data(), groupBuffer.size(), &found) != 0 || !found ||
        !found->gr_name)
        return false;
    std::vector<std::string> members;
    for (char** member = found->gr_mem; member && *member; ++member)
        members.emplace_back(*member);
    std::vector<AccountEntry> accounts;
    return ReadAccounts(accounts) && GroupOfUserAlone(gid, user, found->gr_name, members, accounts);
}

// How a walk takes each folder on its way.
enum class Rule {
    FollowOwnLinks, // folders and links of root's or this user's
    NoLinks,        // folders of root's or this user's, no link
    Private,        // folders of this user's closed to others, no link; made 0700
    PrivateAnchor,  // the same, reached through a link of root's or this user's
};

bool IsPrivate(Rule rule)
{
    return rule == Rule::Private || rule == Rule::PrivateAnchor;
}

// The folder name below parent, made first when it is missing and make is set (then *made is set).
// *why (when given) tells why none is returned.
FolderHandle StepInto(int parent, const std::string& name, Rule rule, bool make, bool* made, mode_t mode,
                      std::string* why = nullptr)
{
    auto refuse = [why](int err, const char* text) {
        if (why)
            *why = text ? text : std::strerror(err);
        errno = err;
        return FolderHandle();
    };
    *made = false;
    if (IsPrivate(rule))
        mode = 0700;
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), flags);
    if (fd < 0 && errno == ENOENT && make) {
        // Made closed to everyone else; its mode is set once it is open.
        if (::mkdirat(parent, name.c_str(), 0700) == 0)
            *made = true;
        else if (errno != EEXIST)
            return refuse(errno, nullptr);
        fd = ::openat(parent, name.c_str(), flags);
    }
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        // The link looked at is the one whose owner is checked and whose target is read.
        const int named = ::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat link {};
        if (named < 0 || ::fstat(named, &link) != 0) {
            const int err = errno;
            if (named >= 0)
                ::close(named);
            return refuse(err, nullptr);
        }
        EntryLookedAt(parent, name);
        if (!S_ISLNK(link.st_mode)) {
            ::close(named);
            return refuse(ENOTDIR, "it is not a folder");
        }
        const bool followed = rule == Rule::FollowOwnLinks || rule == Rule::PrivateAnchor;
        const char* notFollowed = followed ? WhyLinkIsNotFollowed(parent, link) : "it is a link";
        if (!notFollowed && *made)
            notFollowed = "it is a link of another user";
        std::vector<char> target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 2);
        const ssize_t length = notFollowed ? 0 : ::readlinkat(named, "", target.data(), target.size());
        const int err = errno;
        ::close(named);
        if (notFollowed)
            return refuse(ELOOP, notFollowed);
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return refuse(length < 0 ? err : ENOENT, nullptr);
        // Its target is walked part by part under the same rule (the one walk), never opened whole: a
        // link on the way there is followed only where the rule lets it be.
        const std::string text(target.data(), static_cast<std::size_t>(length));
        WalkedPath walked;
        if (!WalkFolder(parent, text, LinkRule::trusted, &walked, true)) {
            const int walkErr = errno;
            return refuse(walkErr, walked.why.empty() ? nullptr : walked.why.c_str());
        }
        fd = walked.TakeFolder();
        if ((::fcntl(fd, F_GETFL) & O_PATH) != 0) { // a folder this user may only pass through
            ::close(fd);
            return refuse(EACCES, nullptr);
        }
    }
    FolderHandle folder(fd);
    if (!folder)
        return refuse(errno, nullptr);
    struct stat st {};
    if (::fstat(folder.Fd(), &st) != 0)
        return refuse(errno, nullptr);
    if (*made) {
        if (::fchmod(folder.Fd(), mode) != 0)
            return refuse(errno, nullptr);
        st.st_mode = (st.st_mode & ~mode_t(07777)) | mode;
    }
    if (IsPrivate(rule) ? st.st_uid != ::geteuid() : !RootsOrMine(st))
        return refuse(EPERM, "it belongs to another user");
    if (IsPrivate(rule) && !ClosedToOthers(folder.Fd(), st))
        return refuse(EPERM, "other users may write it");
    return folder;
}

// Steps through relative below current. *failed (when given) receives the part refused and *why why.
FolderHandle MakeEachBelow(FolderHandle current, const std::filesystem::path& relative, Rule rule, bool make,
                           bool* made, mode_t mode, std::filesystem::path* failed = nullptr,
                           std::string* why = nullptr)
{
    bool madeLast = false;
    std::filesystem::path walked;
    for (const auto& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "/")
            continue;
        walked /= part;
        if (!current)
            return {};
        if (name == "..") {
            if (failed)
                *failed = walked;
            if (why)
                *why = "it names a folder above";
            errno = EINVAL;
            return {};
        }
        current = StepInto(current.Fd(), name, rule, make, &madeLast, mode, why);
        if (!current && failed)
            *failed = walked;
    }
    if (made)
        *made = current && madeLast;
    return current;
}

FolderHandle Root()
{
    return FolderHandle(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A folder's path without "." and ".." parts and without a trailing separator.
std::filesystem::path NormalFolderPath(const std::filesystem::path& path)
{
    std::filesystem::path normal = path.lexically_normal();
    if (normal.filename().empty() && normal.has_relative_path())
        normal = normal.parent_path(); // a trailing separator
    return normal;
}

} // namespace

bool ClosedToOthers(const struct stat& st)
{
    if (st.st_mode & S_IWOTH)
        return false;
    return !(st.st_mode & S_IWGRP) || GroupOfThisUserAlone(st.st_gid);
}

FolderHandle MakeFolders(const std::filesystem::path& absolute, bool* made, mode_t mode)
{
    if (made)
        *made = false;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(absolute, ec);
    if (ec) {
        errno = EINVAL;
        return {};
    }
    FolderHandle root = Root();
    if (!root)
        return {};
    return MakeEachBelow(std::move(root), path.relative_path(), Rule::FollowOwnLinks, true, made, mode);
}

FolderHandle OpenFolder(const std::filesystem::path& path, std::filesystem::path* refusedAt)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        errno = EINVAL;
        return {};
    }
    FolderHandle root = Root();
    if (!root)
        return {};
    std::filesystem::path failed;
    FolderHandle folder = MakeEachBelow(std::move(root), absolute.relative_path(), Rule::FollowOwnLinks,
                                        false, nullptr, 0, &failed);
    if (!folder && refusedAt) {
        const int error = errno;
        *refusedAt = absolute.root_path() / failed;
        errno = error;
    }
    return folder;
}

FolderHandle MakeFoldersBelow(int base, const std::filesystem::path& relative, bool* made, mode_t mode)
{
    if (made)
        *made = false;
    return MakeEachBelow(FolderHandle(::fcntl(base, F_DUPFD_CLOEXEC, 0)), relative, Rule::NoLinks, true, made,
                         mode);
}

FolderHandle OpenPrivateFolder(const std::filesystem::path& anchor, const std::filesystem::path& relative,
                               bool makeAnchor, bool makeBelow, FolderRefusal* refusal)
{
    std::filesystem::path failed;
    std::string why;
    auto refuse = [&](const std::filesystem::path& where) {
        const int err = errno;
        if (refusal)
            *refusal = {where, why.empty() ? std::string(std::strerror(err)) : why};
        errno = err;
        return FolderHandle();
    };
    const std::filesystem::path normal = NormalFolderPath(anchor);
    if (!normal.is_absolute() || normal.relative_path().empty()) {
        errno = EINVAL;
        why = "it is not a folder below the root given in full";
        return refuse(anchor);
    }
    const std::filesystem::path name = normal.filename();
    const std::filesystem::path above = normal.parent_path();
    bool made = false;
    // The folders above the anchor: root's or this user's, through their links alone.
    FolderHandle current = MakeEachBelow(Root(), above.relative_path(), Rule::FollowOwnLinks, makeAnchor,
                                         &made, 0700, &failed, &why);
    if (!current)
        return refuse(above.root_path() / failed);
    current =
        MakeEachBelow(std::move(current), name, Rule::PrivateAnchor, makeAnchor, &made, 0700, &failed, &why);
    if (!current)
        return refuse(above / name);
    current =
        MakeEachBelow(std::move(current), relative, Rule::Private, makeBelow, &made, 0700, &failed, &why);
    if (!current)
        return refuse(above / name / failed);
    return current;
}

} // namespace platform

namespace platform {

int OpenFileToWrite(const std::filesystem::path& path, bool append, mode_t mode)
{
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
    FolderHandle folder = OpenFolder(parent);
    if (!folder)
        return -1;
    return OpenFileToWriteAt(folder.Fd(), path.filename().string(), append, mode);
}

int OpenFileToWriteAt(int folderFd, const std::string& name, bool append, mode_t mode, bool usersOnly)
{
    const int extra = append ? O_APPEND : 0;
    int fd =
        ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | extra, mode);
    if (fd >= 0) {
        ::fchmod(fd, mode); // made by this open: its mode whatever the umask
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    // What is there is looked at first, through a descriptor that only names it: a link, a pipe, a
    // device or another user's file is refused without being opened; a plain file is then opened as the
    // inode looked at (ReopenForReading).
    const int named = ::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (named < 0)
        return -1;
    struct stat st {};
    if (::fstat(named, &st) != 0 || S_ISLNK(st.st_mode)) {
        ::close(named);
        errno = ELOOP;
        return -1;
    }
    EntryLookedAt(folderFd, name);
    if (!S_ISREG(st.st_mode) || (st.st_uid != ::geteuid() && (usersOnly || st.st_uid != 0)) ||
        st.st_nlink != 1) {
        ::close(named);
        errno = EPERM;
        return -1;
    }
    fd = ReopenForReading(named, folderFd, name, O_WRONLY | extra);
    const int err = errno;
    ::close(named);
    if (fd < 0) {
        errno = err;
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

bool WriteWhole(int fd, std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// The plain file name in the opened folder folderFd, as the walk finds it (path_walk.h: looked at
// through a descriptor that only names it, no link followed) and opened as that inode (one this user
// may not read is only named): its descriptor, its attributes in *st; -1 where there is none, or where
// what was opened is not what was looked at.
int OpenReplacedFile(int folderFd, const std::string& name, struct stat* st)
{
    WalkedPath walked;
    if (!WalkPath(folderFd, name, LinkRule::none, &walked) || !walked.exists || !S_ISREG(walked.st.st_mode)) {
        errno = ENOENT;
        return -1;
    }
    *st = walked.st;
    return OpenReplacedEntry(walked);
}

} // namespace

bool ReplaceFileAt(int folderFd, const std::string& name, std::string_view bytes, mode_t mode, bool keepOld)
{
    // The file replaced, as it is when the write begins: a plain file looked at and opened through the
    // folder, never a link.
    struct stat old {};
    const int oldFd = keepOld ? OpenReplacedFile(folderFd, name, &old) : -1;
    keepOld = oldFd >= 0 && GivesItsAttributes(folderFd, old);
    // What earlier writes of this name left when their process was killed.
    RemoveStaleSiblingFiles(folderFd, name);
    std::string temp;
    const int fd = CreateSiblingFileAt(folderFd, name, &temp);
    if (fd < 0) {
        const int err = errno;
        if (oldFd >= 0)
            ::close(oldFd);
        errno = err;
        return false;
    }
    // This user's alone until written; then the old file's attributes, less others' writing, or mode.
    bool ok = WriteWhole(fd, bytes) &&
              (keepOld ? KeepAttributes(fd, old, oldFd, KeptAttributes::withoutOthersWriting)
                       : ::fchmod(fd, mode) == 0) &&
              ::fsync(fd) == 0;
    int err = errno;
    if (oldFd >= 0)
        ::close(oldFd);
    // The temporary's lock (CreateSiblingFileAt) is held on a duplicate until it has the name: closed
    // before, another write's cleaning of left temporaries could take it for one.
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && (err = RenameTemporaryIntoPlace(folderFd, temp, name)) != 0)
        ok = false;
    if (!ok)
        ::unlinkat(folderFd, temp.c_str(), 0);
    if (held >= 0)
        ::close(held);
    if (!ok) {
        errno = err;
        return false;
    }
    ::fsync(folderFd);
    return true;
}

} // namespace platform

// --- Groups of one user, access control lists, folders of a writer ---

namespace platform {

bool ReadAccounts(std::vector<AccountEntry>& accounts)
{
    // The database's enumeration is one for the whole process.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    accounts.clear();
    std::vector<char> buffer(16384);
    bool complete = true;
    ::setpwent();
    for (;;) {
        passwd pw{};
        passwd* entry = nullptr;
        const int err = ::getpwent_r(&pw, buffer.data(), buffer.size(), &entry);
        if (err == ERANGE && buffer.size() < (std::size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2); // the same entry again, with room for it
            continue;
        }
        if (err == ENOENT || (err == 0 && !entry))
            break;
        if (err != 0) {
            complete = false;
            break;
        }
        accounts.push_back({entry->pw_name ? entry->pw_name : "", entry->pw_uid, entry->pw_gid});
    }
    ::endpwent();
    return complete;
}

bool GroupOfUserAlone(gid_t gid, const AccountEntry& user, const std::string& groupName,
                      const std::vector<std::string>& members, const std::vector<AccountEntry>& accounts)
{
    if (user.gid != gid || user.name.empty() || groupName != user.name)
        return false;
    for (const std::string& member : members)
        if (member != user.name)
            return false;
    for (const AccountEntry& account : accounts)
        if (account.gid == gid && account.uid != user.uid)
            return false;
    return true;
}

bool AclLetsOthersWrite(std::string_view attribute, uid_t owner)
{
    // Tags of the entries; the permission bit 2 is writing.
    constexpr unsigned kNamedUser = 0x02, kNamedGroup = 0x08, kMask = 0x10;
    auto word = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(attribute[at + std::size_t(i)]);
        return value;
    };
    if (attribute.size() < 4 || (attribute.size() - 4) % 8 != 0 || word(0, 4) != 2)
        return true;
    bool namedWrites = false;
    unsigned mask = 07;
    for (std::size_t at = 4; at < attribute.size(); at += 8) {
        const unsigned tag = word(at, 2), permissions = word(at + 2, 2);
        const std::uint32_t id = word(at + 4, 4);
        if (tag == kMask)
            mask = permissions;
        else if ((tag == kNamedUser && id != owner) || tag == kNamedGroup)
            namedWrites = namedWrites || (permissions & 02);
    }
    return namedWrites && (mask & 02);
}

namespace {
// ClosedToOthers with the extended access list that read(buffer, size) gives, as getxattr does.
template <class Read> bool ClosedToOthersWithList(const struct stat& st, Read read)
{
    if (!ClosedToOthers(st))
        return false;
    std::string attribute(256, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t n = read(attribute.data(), attribute.size());
        if (n >= 0) {
            attribute.resize(std::size_t(n));
            return !AclLetsOthersWrite(attribute, st.st_uid);
        }
        if (errno == ENODATA || errno == ENOTSUP)
            return true; // no list: the mode alone tells
        if (errno != ERANGE)
            return false;
        const ssize_t size = read(nullptr, 0);
        if (size < 0 && errno == ENODATA)
            return true;
        if (size < 0 || size > 65536)
            return false;
        attribute.resize(std::size_t(size));
    }
    return false;
}
constexpr char kAccessList[] = "system.posix_acl_access";
} // namespace

bool ClosedToOthers(int fd, const struct stat& st)
{
    return ClosedToOthersWithList(
        st, [fd](void* to, std::size_t size) { return ::fgetxattr(fd, kAccessList, to, size); });
}

namespace {
std::optional<std::filesystem::path> OnlyTrustedUsersChange(const std::filesystem::path& path, bool folder,
                                                            std::string* why, struct stat* found,
                                                            FolderRefusal* refusal = nullptr);
} // namespace

FolderHandle OpenWriterFolder(const std::filesystem::path& absolute, bool make, mode_t mode, bool* made,
                              FolderRefusal* refusal)
{
    if (made)
        *made = false;
    std::filesystem::path failed;
    std::string why;
    auto refuse = [&](const std::filesystem::path& where) {
        const int err = errno;
        if (refusal)
            *refusal = {where, why.empty() ? std::string(std::strerror(err)) : why};
        errno = err;
        return FolderHandle();
    };
    const std::filesystem::path normal = NormalFolderPath(absolute);
    if (!normal.is_absolute() || normal.relative_path().empty()) {
        errno = EINVAL;
        why = "it is not a folder below the root given in full";
        return refuse(absolute);
    }
    const std::filesystem::path above = normal.parent_path();
    bool madeHere = false;
    FolderHandle current = MakeEachBelow(Root(), above.relative_path(), Rule::FollowOwnLinks, make, &madeHere,
                                         mode, &failed, &why);
    if (!current)
        return refuse(above.root_path() / failed);
    current = MakeEachBelow(std::move(current), normal.filename(), Rule::NoLinks, make, &madeHere, mode,
                            &failed, &why);
    if (!current)
        return refuse(normal);
    // Every folder above it is taken as the process's temporary folder's are (FolderOnlyTrustedUsersChange):
    // one that another user may rename or remove entries in (a folder open to all, or to a group) could
    // have the folder swapped behind the program's back.
    FolderRefusal onTheWay;
    if (!OnlyTrustedUsersChange(above, true, nullptr, nullptr, &onTheWay)) {
        errno = EPERM;
        why = onTheWay.why;
        return refuse(onTheWay.folder);
    }
    if (made)
        *made = madeHere;
    return current;
}

} // namespace platform

namespace platform {

bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0 && WriteWhole(fd, bytes);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(path.c_str()); // the file this call made
        errno = err;
    }
    return ok;
}

namespace {

// The walk of FileOnlyTrustedUsersChange and FolderOnlyTrustedUsersChange: the path with its links
// resolved when it and everything on the way is trusted and it is a file (or, with folder, a folder);
// *found receives its attributes.
std::optional<std::filesystem::path> OnlyTrustedUsersChange(const std::filesystem::path& path, bool folder,
                                                            std::string* why, struct stat* found,
                                                            FolderRefusal* refusal)
{
    auto refuse = [why, refusal](const std::filesystem::path& where, const std::string& reason) {
        if (why)
            *why = "\"" + ShownInMessage(where.string()) + "\" " + reason;
        if (refusal)
            *refusal = {where, reason};
        return std::optional<std::filesystem::path>();
    };
    if (!path.is_absolute())
        return refuse(path, "is not a path given in full");
    // A sticky folder of root's (/tmp) lets no other user remove or rename what root or this user
    // put there: a folder of that kind may stand on the way.
    auto trusted = [&](const struct stat& st,
                       const std::filesystem::path& entry) -> std::optional<std::string> {
        if (!RootsOrMine(st))
            return std::string("belongs to another user");
        const bool stickyRoots = S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX);
        // The entry was looked at by lstat as this walk goes; only root or this user can change it.
        const bool closed = ClosedToOthersWithList(st, [&](void* to, std::size_t size) {
            return ::lgetxattr(entry.c_str(), kAccessList, to, size);
        });
        if (!closed && !stickyRoots)
            return std::string("may be changed by other users");
        return std::nullopt;
    };
    // The parts still to walk, the next one last.
    std::vector<std::string> todo;
    auto push = [&todo](const std::filesystem::path& p) {
        std::vector<std::string> parts;
        for (const auto& part : p.relative_path())
            parts.push_back(part.string());
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    push(path);
    std::filesystem::path at = "/";
    struct stat st {};
    if (::lstat("/", &st) != 0)
        return refuse(at, std::strerror(errno));
    if (auto reason = trusted(st, at))
        return refuse(at, *reason);
    int links = 0;
    while (!todo.empty()) {
        const std::string name = todo.back();
        todo.pop_back();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            at = at.parent_path(); // already taken on the way here
            continue;
        }
        const std::filesystem::path next = at / name;
        if (::lstat(next.c_str(), &st) != 0)
            return refuse(next, std::strerror(errno));
        if (S_ISLNK(st.st_mode)) {
            // A link in a folder others cannot change: only its owner (root or this user) can.
            if (!RootsOrMine(st))
                return refuse(next, "is a link of another user");
            if (++links > 40)
                return refuse(path, std::strerror(ELOOP));
            std::vector<char> target(PATH_MAX + 1);
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size() - 1);
            if (n < 0)
                return refuse(next, std::strerror(errno));
            const std::filesystem::path to(std::string(target.data(), static_cast<std::size_t>(n)));
            if (to.is_absolute())
                at = "/";
            push(to);
            continue;
        }
        if (auto reason = trusted(st, next))
            return refuse(next, *reason);
        if (!todo.empty() && !S_ISDIR(st.st_mode))
            return refuse(next, "is not a folder");
        at = next;
    }
    if (::lstat(at.c_str(), &st) != 0 || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)))
        return refuse(path, folder ? "is not a folder" : "is not a file");
    if (found)
        *found = st;
    return at;
}

} // namespace

std::optional<std::filesystem::path> FileOnlyTrustedUsersChange(const std::filesystem::path& path,
                                                                std::string* why)
{
    return OnlyTrustedUsersChange(path, false, why, nullptr);
}

std::optional<std::filesystem::path> FolderOnlyTrustedUsersChange(const std::filesystem::path& path,
                                                                  std::string* why, struct stat* found)
{
    return OnlyTrustedUsersChange(path, true, why, found);
}

} // namespace platform

namespace platform {

bool IsSingleFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

namespace {
std::string Quote(const std::filesystem::path& path)
{
    return "\"" + ShownInMessage(path.string()) + "\"";
}

std::string WhyFolderRefused(int error)
{
    switch (error) {
    case ELOOP:
        return "it is a link of another user";
    case EPERM:
        return "it belongs to another user";
    case ENOTDIR:
        return "it is not a folder";
    case EINVAL:
        return "it names a folder above";
    default:
        return std::strerror(error);
    }
}

// Why the entry name in the opened folder parent could not be opened as a folder without following
// a link (errno error): a link there is named as one, whatever the system answered (a folder opened
// with O_NOFOLLOW answers ENOTDIR for a link).
std::string WhyEntryRefused(int parent, const std::string& name, int error)
{
    struct stat st {};
    if ((error == ELOOP || error == ENOTDIR) &&
        ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return "it is a link";
    return error == ELOOP ? "it is a link" : WhyFolderRefused(error);
}
} // namespace

FolderHandle OpenChosenFolder(const std::filesystem::path& folder, const std::filesystem::path& below,
                              std::string* why)
{
    auto refuse = [why](const std::filesystem::path& where, int error, const std::string& reason) {
        if (why)
            *why = "The folder " + Quote(where) + " cannot be used: " + reason + ".";
        errno = error;
        return FolderHandle();
    };
    std::error_code ec;
    const std::filesystem::path normal = NormalFolderPath(std::filesystem::absolute(folder, ec));
    if (ec || folder.empty())
        return refuse(folder, EINVAL, "it is no folder given in full");
    // The folders above it must be root's or this user's; the chosen folder itself may be anyone's.
    // A link on the way is followed only where it is root's or this user's and lies in a folder of
    // theirs (path_walk.h).
    WalkedPath walk;
    if (!WalkFolder(AT_FDCWD, normal.string(), LinkRule::trusted, &walk, true)) {
        const int error = errno;
        return refuse(walk.refusedAt.empty() ? normal : std::filesystem::path(walk.refusedAt), error,
                      walk.why);
    }
    FolderHandle chosen(walk.TakeFolder());
    // Below it no link at all is followed; the part refused is named.
    std::filesystem::path walked = normal;
    for (const auto& part : below) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "/")
            continue;
        walked /= part;
        if (name == "..")
            return refuse(walked, EINVAL, WhyFolderRefused(EINVAL));
        FolderHandle inner(
            ::openat(chosen.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner) {
            const int error = errno;
            const std::string reason = WhyEntryRefused(chosen.Fd(), name, error);
            return refuse(walked, reason == "it is a link" ? ELOOP : error, reason);
        }
        chosen = std::move(inner);
    }
    return chosen;
}

FileInFolder::~FileInFolder()
{
    Discard();
}

bool FileInFolder::Fail(const std::string& reason)
{
    const int error = errno;
    Discard();
    m_why = "The file " + Quote(m_shown) + " was not written: " + reason + ".";
    errno = error;
    return false;
}

bool FileInFolder::Begin(int folderFd, std::string_view name)
{
    Discard();
    m_shown = std::string(name);
    return BeginIn(folderFd, name);
}

bool FileInFolder::BeginIn(int folderFd, std::string_view name)
{
    m_why.clear();
    m_name = std::string(name);
    if (!IsSingleFileName(name)) {
        errno = EINVAL;
        m_why = "The name " + Quote(m_name) + " is not used for a file: it is no single file name.";
        return false;
    }
    m_folder = FolderHandle(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!m_folder)
        return Fail(std::strerror(errno));
    // The file the new one may replace, as it is now: only this same file gives its attributes.
    m_oldFd = OpenReplacedFile(m_folder.Fd(), m_name, &m_old);
    if (m_oldFd < 0 && errno == kReplaceableInItsFolder) {
        const std::string shown = Quote(m_shown);
        Discard();
        m_why = shown + " was not opened: " + kNotOpenedSafely + ".";
        errno = kReplaceableInItsFolder;
        return false;
    }
    // What earlier writes of this name left when their process was killed.
    RemoveStaleSiblingFiles(m_folder.Fd(), m_name);
    // This user's alone until its content is written; never through a link.
    m_fd = CreateSiblingFileAt(m_folder.Fd(), m_name, &m_temp);
    if (m_fd < 0) {
        m_temp.clear();
        return Fail(std::strerror(errno));
    }
    return true;
}

bool FileInFolder::Begin(const std::filesystem::path& folder, const std::filesystem::path& below,
                         std::string_view name)
{
    Discard();
    m_shown = (folder / below / std::string(name)).lexically_normal().string();
    std::string why;
    FolderHandle opened = OpenChosenFolder(folder, below, &why);
    if (!opened) {
        m_why = why;
        return false;
    }
    const bool begun = BeginIn(opened.Fd(), name);
    if (!begun && !IsSingleFileName(name))
        m_why = "The name " + Quote(std::string(name)) + " is not used for a file in the folder " +
                Quote(folder / below) + ": it is no single file name.";
    return begun;
}

bool FileInFolder::Write(std::string_view bytes)
{
    if (m_fd < 0) {
        errno = EBADF;
        return m_why.empty() ? Fail(std::strerror(EBADF)) : false;
    }
    if (!WriteWhole(m_fd, bytes))
        return Fail(std::strerror(errno));
    return true;
}

bool FileInFolder::Commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return m_why.empty() ? Fail(std::strerror(EBADF)) : false;
    }
    struct stat st {};
    bool replacesOld = false;
    if (::fstatat(m_folder.Fd(), m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // What stands under the name is replaced only when it is a plain file of this user's.
        errno = EEXIST;
        if (S_ISLNK(st.st_mode))
            return Fail("a symbolic link has its name; it is left as it is");
        if (S_ISDIR(st.st_mode))
            return Fail("a folder has its name");
        if (!S_ISREG(st.st_mode))
            return Fail("something that is no plain file has its name");
        if (st.st_uid != ::geteuid())
            return Fail("a file of another user has its name");
        // The file Begin found there, as it is now.
        replacesOld = m_oldFd >= 0 && st.st_dev == m_old.st_dev && st.st_ino == m_old.st_ino &&
                      ::fstat(m_oldFd, &m_old) == 0;
    } else if (errno != ENOENT) {
        return Fail(std::strerror(errno));
    }
    // Only with its content written does the new file get what the file it replaces allowed, or what
    // any new file of this user's gets there.
    errno = 0;
    if (!GiveReplacingAttributes(m_fd, m_folder.Fd(), replacesOld ? &m_old : nullptr, m_oldFd))
        return Fail(std::strerror(errno ? errno : EIO));
    const int fd = m_fd;
    m_fd = -1;
    // The bytes reach the disk before the name does, so that a power cut never leaves an empty or
    // partial file under the name; some file systems tell of a full disk only here.
    int error = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    // The temporary's lock (CreateSiblingFileAt) is held on a duplicate until it has the name: closed
    // before, another write's cleaning of left temporaries could take it for one.
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error)
        error = RenameTemporaryIntoPlace(m_folder.Fd(), m_temp, m_name);
    if (error) {
        ::unlinkat(m_folder.Fd(), m_temp.c_str(), 0);
        m_temp.clear();
        if (held >= 0)
            ::close(held);
        errno = error;
        return Fail(std::strerror(error));
    }
    if (held >= 0)
        ::close(held);
    m_temp.clear();
    // And the rename itself is made durable.
    ::fsync(m_folder.Fd());
    Discard();
    return true;
}

void FileInFolder::Discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty() && m_folder)
        ::unlinkat(m_folder.Fd(), m_temp.c_str(), 0);
    m_temp.clear();
    if (m_oldFd >= 0) {
        ::close(m_oldFd);
        m_oldFd = -1;
    }
    m_folder = FolderHandle();
}

bool WriteFileInFolder(const std::filesystem::path& folder, const std::filesystem::path& below,
                       std::string_view name, std::string_view bytes, std::string* why)
{
    FileInFolder file;
    const bool ok = file.Begin(folder, below, name) && file.Write(bytes) && file.Commit();
    if (!ok && why)
        *why = file.Why();
    return ok;
}

FolderHandle MakeFolderIn(const std::filesystem::path& folder, const std::filesystem::path& below,
                          std::string_view name, std::string* why)
{
    const std::filesystem::path shown = (folder / below / std::string(name)).lexically_normal();
    auto refuse = [&](int error, const std::string& reason) {
        if (why)
            *why = "The folder " + Quote(shown) + " cannot be used: " + reason + ".";
        errno = error;
        return FolderHandle();
    };
    if (!IsSingleFileName(name))
        return refuse(EINVAL, "it is no single folder name");
    FolderHandle opened = OpenChosenFolder(folder, below, why);
    if (!opened)
        return {};
    const std::string made(name);
    if (::mkdirat(opened.Fd(), made.c_str(), 0777) != 0 && errno != EEXIST)
        return refuse(errno, std::strerror(errno));
    FolderHandle inner(::openat(opened.Fd(), made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner) {
        const int error = errno;
        const std::string reason = WhyEntryRefused(opened.Fd(), made, error);
        return refuse(reason == "it is a link" ? ELOOP : error, reason);
    }
    return inner;
}

bool RemoveFileInFolder(const std::filesystem::path& folder, const std::filesystem::path& below,
                        std::string_view name)
{
    if (!IsSingleFileName(name))
        return false;
    FolderHandle opened = OpenChosenFolder(folder, below);
    if (!opened)
        return errno == ENOENT;
    const std::string file(name);
    struct stat st {};
    if (::fstatat(opened.Fd(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return ::unlinkat(opened.Fd(), file.c_str(), 0) == 0 || errno == ENOENT;
}

} // namespace platform
