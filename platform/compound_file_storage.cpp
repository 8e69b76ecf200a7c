#include "platform/compound_file_storage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/compound_file_name.h"
#include "platform/compound_file_node.h"
#include "platform/compound_file_stream.h"
#include "platform/compound_file_writer.h"
#include "platform/path_walk.h"
#include "platform/replace_file.h"

namespace platform {

using compound::Node;

namespace {

std::string FolderOfPath(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::uint32_t Access(std::uint32_t mode)
{
    return mode & 3u;
}

void InsertSorted(Node& parent, std::shared_ptr<Node> child)
{
    // Numbered names are made in increasing order: most go after the last child.
    if (parent.children.empty() || CompareElementNames(parent.children.back()->name, child->name) < 0) {
        parent.children.push_back(std::move(child));
        return;
    }
    auto at = std::lower_bound(
        parent.children.begin(), parent.children.end(), child,
        [](const auto& a, const auto& b) { return CompareElementNames(a->name, b->name) < 0; });
    parent.children.insert(at, std::move(child));
}

// The number an element name holds for the numbering of sub-storages: one to eight hexadecimal digits
// in either letter case (element names ignore it), without a leading zero.
bool NumberOfName(std::u16string_view name, std::uint32_t* number)
{
    if (name.empty() || name.size() > 8 || (name.size() > 1 && name[0] == u'0'))
        return false;
    std::uint32_t value = 0;
    for (char16_t c : name) {
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    *number = value;
    return true;
}

constexpr std::uint64_t kNumberEnd = std::uint64_t{1} << 32;

// Takes n out of the free runs.
void TakeNumber(std::map<std::uint32_t, std::uint64_t>& free, std::uint32_t n)
{
    auto it = free.upper_bound(n);
    if (it == free.begin())
        return;
    --it;
    const std::uint32_t first = it->first;
    const std::uint64_t end = it->second;
    if (n >= end)
        return;
    if (first < n) {
        it->second = n; // the run keeps its start
        if (std::uint64_t{n} + 1 < end)
            free.emplace_hint(std::next(it), n + 1, end);
    } else if (std::uint64_t{n} + 1 < end) {
        // The run's first number is taken (as by every new numbered storage): its node moves on by one.
        auto node = free.extract(it);
        node.key() = n + 1;
        free.insert(std::move(node));
    } else {
        free.erase(it);
    }
}

// Gives n back to the free runs, joining its neighbours.
void FreeNumber(std::map<std::uint32_t, std::uint64_t>& free, std::uint32_t n)
{
    std::uint32_t first = n;
    std::uint64_t end = std::uint64_t{n} + 1;
    auto next = free.upper_bound(n);
    if (next != free.begin()) {
        auto previous = std::prev(next);
        if (previous->second > n)
            return; // free already
        if (previous->second == n) {
            first = previous->first;
            free.erase(previous);
        }
    }
    if (next != free.end() && next->first == end) {
        end = next->second;
        free.erase(next);
    }
    free.emplace(first, end);
}

} // namespace

CompoundStorage::CompoundStorage(Parts parts)
    : m_parent(std::move(parts.parent)), m_base(std::move(parts.base)), m_node(std::move(parts.node)),
      m_root(std::move(parts.root)), m_mode(parts.mode)
{
}

CompoundStorage::~CompoundStorage()
{
    if (m_base)
        m_base->open = false;
    if (m_root) {
        if (!m_root->transacted && Writable())
            CommitRoot(); // direct mode: the changes reach the file when the root is released
        if (m_root->deleteOnRelease && !m_root->path.empty())
            ::unlink(m_root->path.c_str());
    }
}

bool CompoundStorage::IsRoot() const
{
    return m_root != nullptr;
}

std::string CompoundStorage::CommitFailure() const
{
    return m_root ? m_root->failure : std::string();
}

bool CompoundStorage::Reverted() const
{
    return (m_base && m_base->reverted) || m_node->reverted;
}

bool CompoundStorage::Writable() const
{
    return Access(m_mode) != STGM_READ;
}

StorageStatus CompoundStorage::CheckChange() const
{
    if (Reverted())
        return STG_E_REVERTED;
    return Writable() ? S_OK : STG_E_ACCESSDENIED;
}

StorageStatus CompoundStorage::CheckOpen(std::string_view name, std::uint32_t mode,
                                         std::u16string* name16) const
{
    if (Reverted())
        return STG_E_REVERTED;
    if (Access(mode) == 3)
        return STG_E_INVALIDFLAG;
    if (!IsValidElementName(name))
        return STG_E_INVALIDNAME;
    if (Access(mode) != STGM_READ && !Writable())
        return STG_E_ACCESSDENIED;
    *name16 = ElementNameToUtf16(name);
    return S_OK;
}

StorageStatus CompoundStorage::PrepareCreate(const std::u16string& name, std::uint32_t mode)
{
    if (!Writable())
        return STG_E_ACCESSDENIED;
    if (auto existing = m_node->Find(name)) {
        if (existing->open)
            return STG_E_ACCESSDENIED;
        if (!(mode & STGM_CREATE))
            return STG_E_FILEALREADYEXISTS;
        NameRemoved(existing->name);
        m_node->Remove(existing.get());
    }
    return S_OK;
}

std::shared_ptr<Node> CompoundStorage::AddChild(std::u16string name, bool storage)
{
    NameAdded(name);
    auto child = std::make_shared<Node>();
    child->name = std::move(name);
    child->isStorage = storage;
    InsertSorted(*m_node, child);
    return child;
}

void CompoundStorage::NameAdded(std::u16string_view name)
{
    std::uint32_t n = 0;
    if (m_numbersKnown && NumberOfName(name, &n))
        TakeNumber(m_freeNumbers, n);
}

void CompoundStorage::NameRemoved(std::u16string_view name)
{
    std::uint32_t n = 0;
    if (m_numbersKnown && NumberOfName(name, &n))
        FreeNumber(m_freeNumbers, n);
}

StorageStatus CompoundStorage::CreateNumberedStorage(std::uint32_t mode,
                                                     std::shared_ptr<CompoundStorage>* out, std::string* name)
{
    if (!m_numbersKnown && !Reverted()) {
        m_freeNumbers.clear();
        m_freeNumbers.emplace(0, kNumberEnd);
        for (const auto& child : m_node->children) {
            std::uint32_t n = 0;
            if (NumberOfName(child->name, &n))
                TakeNumber(m_freeNumbers, n);
        }
        m_numbersKnown = true;
    }
    for (;;) {
        const std::uint32_t n = m_freeNumbers.empty() ? 0 : m_freeNumbers.begin()->first;
        char text[16];
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(n));
        *name = text;
        if (m_freeNumbers.empty())
            return STG_E_INSUFFICIENTMEMORY; // every number is taken
        const StorageStatus status = CreateStorage(*name, mode, out);
        if (StorageSucceeded(status))
            return status;
        out->reset();
        // A storage that refuses every change refuses every name; another failure than a name in use
        // ends the numbering as well.
        if ((status != STG_E_FILEALREADYEXISTS && status != STG_E_ACCESSDENIED) ||
            StorageFailed(CheckChange()))
            return status;
        TakeNumber(m_freeNumbers, n); // held by an element after all
    }
}

StorageStatus CompoundStorage::CreateStream(std::string_view name, std::uint32_t mode,
                                            std::shared_ptr<CompoundStream>* out)
{
    std::u16string name16;
    if (StorageStatus s = CheckOpen(name, mode, &name16); StorageFailed(s))
        return s;
    if (StorageStatus s = PrepareCreate(name16, mode); StorageFailed(s))
        return s;
    auto child = AddChild(std::move(name16), false);
    child->open = true;
    *out = std::make_shared<CompoundStream>(shared_from_this(), child, mode);
    return S_OK;
}

StorageStatus CompoundStorage::OpenStream(std::string_view name, std::uint32_t mode,
                                          std::shared_ptr<CompoundStream>* out)
{
    std::u16string name16;
    if (StorageStatus s = CheckOpen(name, mode, &name16); StorageFailed(s))
        return s;
    auto child = m_node->Find(name16);
    if (!child || child->isStorage)
        return STG_E_FILENOTFOUND;
    if (child->open)
        return STG_E_ACCESSDENIED;
    child->open = true;
    *out = std::make_shared<CompoundStream>(shared_from_this(), child, mode);
    return S_OK;
}

StorageStatus CompoundStorage::OpenChildStorage(const std::shared_ptr<Node>& child, std::uint32_t mode,
                                                std::shared_ptr<CompoundStorage>* out)
{
    child->open = true;
    Parts parts;
    parts.parent = shared_from_this();
    parts.base = child;
    parts.node = (mode & STGM_TRANSACTED) ? child->Clone() : child;
    parts.mode = mode;
    *out = std::make_shared<CompoundStorage>(std::move(parts));
    return S_OK;
}

StorageStatus CompoundStorage::CreateStorage(std::string_view name, std::uint32_t mode,
                                             std::shared_ptr<CompoundStorage>* out)
{
    std::u16string name16;
    if (StorageStatus s = CheckOpen(name, mode, &name16); StorageFailed(s))
        return s;
    if (StorageStatus s = PrepareCreate(name16, mode); StorageFailed(s))
        return s;
    return OpenChildStorage(AddChild(std::move(name16), true), mode, out);
}

StorageStatus CompoundStorage::OpenStorage(std::string_view name, std::uint32_t mode,
                                           std::shared_ptr<CompoundStorage>* out)
{
    std::u16string name16;
    if (StorageStatus s = CheckOpen(name, mode, &name16); StorageFailed(s))
        return s;
    auto child = m_node->Find(name16);
    if (!child || !child->isStorage)
        return STG_E_FILENOTFOUND;
    if (child->open)
        return STG_E_ACCESSDENIED;
    return OpenChildStorage(child, mode, out);
}

StorageStatus CompoundStorage::DestroyElement(std::string_view name)
{
    if (StorageStatus s = CheckChange(); StorageFailed(s))
        return s;
    if (!IsValidElementName(name))
        return STG_E_INVALIDNAME;
    auto child = m_node->Find(ElementNameToUtf16(name));
    if (!child)
        return STG_E_FILENOTFOUND;
    if (child->open)
        return STG_E_ACCESSDENIED;
    NameRemoved(child->name);
    m_node->Remove(child.get());
    return S_OK;
}

StorageStatus CompoundStorage::RenameElement(std::string_view oldName, std::string_view newName)
{
    if (StorageStatus s = CheckChange(); StorageFailed(s))
        return s;
    if (!IsValidElementName(oldName) || !IsValidElementName(newName))
        return STG_E_INVALIDNAME;
    std::u16string to = ElementNameToUtf16(newName);
    auto child = m_node->Find(ElementNameToUtf16(oldName));
    if (!child)
        return STG_E_FILENOTFOUND;
    if (auto other = m_node->Find(to); other && other != child)
        return STG_E_FILEALREADYEXISTS;
    if (child->open)
        return STG_E_ACCESSDENIED;
    NameRemoved(child->name);
    m_node->Remove(child.get());
    NameAdded(to);
    child->name = std::move(to);
    InsertSorted(*m_node, child);
    return S_OK;
}

StorageStatus CompoundStorage::EnumElements(std::vector<ElementStat>* out) const
{
    if (Reverted())
        return STG_E_REVERTED;
    out->clear();
    for (const auto& child : m_node->children) {
        ElementStat st;
        st.name = ElementNameFromUtf16(child->name);
        st.type = child->isStorage ? STGTY_STORAGE : STGTY_STREAM;
        st.size = child->isStorage ? 0 : child->content->Size();
        st.clsid = child->clsid;
        st.stateBits = child->stateBits;
        st.created = child->created;
        st.modified = child->modified;
        out->push_back(std::move(st));
    }
    return S_OK;
}

StorageStatus CompoundStorage::SetClass(const ClassId& clsid)
{
    if (StorageStatus s = CheckChange(); StorageFailed(s))
        return s;
    m_node->clsid = clsid;
    return S_OK;
}

StorageStatus CompoundStorage::Stat(ElementStat* out) const
{
    if (Reverted())
        return STG_E_REVERTED;
    *out = ElementStat{};
    out->name = m_root ? m_root->path : ElementNameFromUtf16(m_node->name);
    out->type = STGTY_STORAGE;
    out->clsid = m_node->clsid;
    out->stateBits = m_node->stateBits;
    out->created = m_node->created;
    out->modified = m_node->modified;
    out->mode = m_mode;
    return S_OK;
}

StorageStatus CompoundStorage::Commit(std::uint32_t /*flags*/)
{
    if (Reverted())
        return STG_E_REVERTED;
    if (m_root)
        return CommitRoot(); // in direct mode too: the file then holds what was written so far
    if (m_base == m_node || !Writable())
        return S_OK;
    // Transacted: the private copy becomes the parent's.
    auto copy = m_node->Clone();
    m_base->children = std::move(copy->children);
    m_base->clsid = m_node->clsid;
    m_base->stateBits = m_node->stateBits;
    m_base->modified = m_node->modified;
    return S_OK;
}

StorageStatus CompoundStorage::TryCommit()
{
    if (Reverted())
        return STG_E_REVERTED;
    return m_root ? CommitRoot(true) : S_OK;
}

StorageStatus CompoundStorage::Revert()
{
    if (Reverted())
        return STG_E_REVERTED;
    m_numbersKnown = false;
    if (m_root) {
        if (!m_root->transacted)
            return S_OK;
        m_node->MarkDescendantsReverted();
        m_node = m_root->committed->Clone();
    } else if (m_base != m_node) {
        m_node->MarkDescendantsReverted();
        m_node = m_base->Clone();
    }
    return S_OK;
}

void CompoundStorage::SetCommitWriteHook(std::function<bool(std::uint64_t)> hook)
{
    if (m_root)
        m_root->writeHook = std::move(hook);
}

StorageStatus CompoundStorage::CommitRoot(bool onlyTry)
{
    if (!Writable())
        return STG_E_ACCESSDENIED;
    if (m_root->path.empty()) {
        if (!onlyTry)
            m_root->committed = m_node->Clone();
        return S_OK;
    }
    m_root->failure.clear();
    // The name is walked again from the folder the file was opened in (path_walk.h). A link there is
    // followed only where it is root's or this user's and lies in a folder of theirs, and the new file
    // replaces the file it leads to only when that is the file that was opened: another file that has
    // taken the name since (a link put in its place by whoever may change the folder) is never
    // written. A name that held no file when it was chosen follows no link: one there is replaced.
    const std::string start = m_root->name.empty() ? m_root->path : m_root->name;
    const int startFd = m_root->folderFd >= 0 ? m_root->folderFd : AT_FDCWD;
    const bool follow = m_root->followLink && m_root->identityKnown;
    WalkedPath walked;
    if (!WalkPath(startFd, start, follow ? LinkRule::trusted : LinkRule::none, &walked)) {
        const int err = errno;
        // EINVAL: a link that was no link any more when it was read.
        if ((m_root->identityKnown && (err == ENOENT || err == EISDIR)) || err == EINVAL) {
            m_root->failure = "another file has taken its place since it was opened";
            return STG_E_NOTCURRENT;
        }
        if ((err == ELOOP || err == EPERM) && walked.why != compound::CauseFromErrno(ELOOP)) {
            m_root->failure =
                "the folder \"" + walked.refusedAt + "\" on its path cannot be used: " + walked.why;
            return STG_E_ACCESSDENIED;
        }
        m_root->failure = compound::CauseFromErrno(err, startFd, start);
        return compound::StatusFromErrno(err, STG_E_WRITEFAULT);
    }
    const int dir = walked.folder;
    const std::string name = walked.name;
    const struct stat old = walked.st;
    bool hasOld = walked.exists;
    if (walked.link && m_root->identityKnown) {
        // The file opened is no longer what the name leads to: a link that leads nowhere, or one that
        // is not followed.
        m_root->failure = "another file has taken its place since it was opened";
        return STG_E_NOTCURRENT;
    }
    if (hasOld && (!S_ISREG(old.st_mode) || (m_root->identityKnown && (old.st_dev != m_root->device ||
                                                                       old.st_ino != m_root->inode)))) {
        m_root->failure = S_ISREG(old.st_mode) ? "another file has taken its place since it was opened"
                                               : "it is not a regular file";
        return STG_E_NOTCURRENT;
    }
    // A file that has been made read-only since it was opened is refused as at its opening, and so is
    // a file whose folder, as its path shows it now, lies on a file system mounted read-only since.
    if (hasOld && ::faccessat(dir, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        m_root->failure = compound::CauseFromErrno(err, dir, name);
        return err == EROFS ? STG_E_DISKISWRITEPROTECTED : STG_E_ACCESSDENIED;
    }
    if (struct statvfs shown{};
        ::statvfs(FolderOfPath(m_root->path).c_str(), &shown) == 0 && (shown.f_flag & ST_RDONLY))
        return STG_E_DISKISWRITEPROTECTED;
    // Its attributes go to the new file only where it is the file that was opened, or that was there
    // when the name was chosen and is root's or this user's: a file that has appeared at a name that
    // held none since (another user's, say) gives the new file nothing, which then gets what any new
    // file of this user's gets.
    const bool keepOld = hasOld && m_root->identityKnown && m_root->keepsOldAttributes;
    // Its access control list is read from the file the walk found, as that inode, never a link.
    int oldFd = -1;
    if (keepOld) {
        oldFd = OpenReplacedEntry(walked);
        if (oldFd < 0 && errno == kReplaceableInItsFolder) {
            m_root->failure = kNotOpenedSafely;
            return STG_E_ACCESSDENIED;
        }
        if (oldFd < 0 && errno == EWOULDBLOCK) {
            m_root->failure = kHeldByAnotherProgram;
            return STG_E_LOCKVIOLATION;
        }
        if (oldFd < 0) {
            m_root->failure = "another file has taken its place since it was opened";
            return STG_E_NOTCURRENT;
        }
    }
    struct OldScope {
        int fd;
        ~OldScope()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } oldScope{oldFd};

    std::string temp;
    int fd = CreateSiblingFileAt(dir, name, &temp);
    if (fd < 0) {
        const int err = errno;
        // The folder is there (it is held open): one that makes no file in it (a system folder such as
        // /proc answers that the new name is missing) refuses the file, it does not lack a folder.
        if (err == ENOENT) {
            m_root->failure = kFolderTakesNoFile;
            return STG_E_ACCESSDENIED;
        }
        m_root->failure = compound::CauseFromErrno(err);
        return compound::StatusFromErrno(err, STG_E_WRITEFAULT);
    }
    if (onlyTry) {
        ::close(fd);
        ::unlinkat(dir, temp.c_str(), 0);
        return S_OK;
    }
    StorageStatus status = S_OK;
    compound::LockFile(fd, m_root->lock); // the new file is ours before anyone can open it

    compound::FileSink sink(fd, m_root->writeHook);
    std::vector<compound::PlacedStream> placed;
    int failed = 0; // the errno of a failed step
    if (StorageSucceeded(status))
        status = compound::WriteCompoundFile(*m_node, sink, &placed);
    if (StorageSucceeded(status))
        status = sink.Flush();
    if (StorageFailed(status))
        failed = sink.Error();
    // The new file, this user's alone while it was written, gets the old one's owner, group, mode and
    // list (or what a new file of this user's gets) only now that its content is written.
    if (StorageSucceeded(status) && keepOld && !KeepAttributes(fd, old, oldFd)) {
        m_root->failure = std::string("its access control list cannot be given to the new file (") +
                          std::strerror(errno) + "), so the file is as it was";
        status = STG_E_ACCESSDENIED;
    }
    if (StorageSucceeded(status) && !keepOld && !GiveNewFileDefaults(fd, dir))
        status = compound::StatusFromErrno(failed = errno, STG_E_WRITEFAULT);
    if (StorageSucceeded(status) && ::fsync(fd) != 0)
        status = compound::StatusFromErrno(failed = errno, STG_E_WRITEFAULT);
    if (StorageSucceeded(status) && (failed = RenameTemporaryIntoPlace(dir, temp, name)) != 0) {
        status = compound::StatusFromErrno(failed, STG_E_WRITEFAULT);
        // Busy: a file is mounted on the name (neither the disk nor another program).
        if (failed == EBUSY)
            m_root->failure = kMountedOnIt;
    }
    if (StorageFailed(status) && failed != 0 && m_root->failure.empty())
        m_root->failure = compound::CauseFromErrno(failed, dir, name);
    if (StorageFailed(status)) {
        ::close(fd);
        ::unlinkat(dir, temp.c_str(), 0);
        return status;
    }
    ::fsync(dir);
    if (m_root->lock == 0)
        ::flock(fd, LOCK_UN); // the temporary's own lock (CreateSiblingFileAt), held until it had the name
    // The file written is the one later commits replace.
    struct stat made {};
    if (::fstat(fd, &made) == 0) {
        m_root->identityKnown = true;
        m_root->keepsOldAttributes = true;
        m_root->device = made.st_dev;
        m_root->inode = made.st_ino;
    }

    // From now on unchanged streams read from the new file.
    auto source = std::make_shared<compound::FileSource>(fd, sink.BytesWritten());
    for (const auto& p : placed) {
        std::uint64_t size = p.node->content->Size();
        p.node->content = std::make_shared<compound::Content>(
            source, std::vector<compound::Extent>{{p.offset, size}}, size);
    }
    m_root->source = source;
    m_root->committed = m_node->Clone();
    if (m_root->replacedFd >= 0) {
        ::close(m_root->replacedFd);
        m_root->replacedFd = -1;
    }
    return S_OK;
}

} // namespace platform
