// One walk for every path the program writes or replaces (a project's save, an export, a printed or
// rich-text file, a download, a settings file): from the first part of the chosen folder to the last
// name, every entry is opened O_PATH|O_NOFOLLOW and its attributes read from that descriptor, so that
// what is checked is what is used.
//
// A link on the way is followed only where it belongs to root or to this user and lies in a folder of
// root's or this user's that no other user may change, sticky or not (whoever else may write a folder
// may put a link there, or rename one of root's into it: WhyLinkIsNotFollowed); its owner and its
// target are read from the same inode (fstat and readlinkat on the link's own descriptor), and its
// target is walked part by part under the same rule. A link that may not be followed is refused, with
// its reason, in the folder part; at the last name it is left to be replaced as a name, never followed,
// where this user may remove it from its folder, and refused otherwise. Reading follows the same rule.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace platform {

// Which links a walk follows.
enum class LinkRule {
    none,    // no link at the last name (the folder part follows links as trusted does)
    trusted, // links WhyLinkIsNotFollowed lets be followed
    any,     // every link (what is only read, never written)
};

// Where a walk ended. Owns its descriptors.
class WalkedPath {
public:
    WalkedPath() = default;
    ~WalkedPath();
    WalkedPath(const WalkedPath&) = delete;
    WalkedPath& operator=(const WalkedPath&) = delete;

    // The folder the last entry lies in (opened for reading where this user may, else O_PATH), or the
    // folder walked to; -1 after a refusal.
    int folder = -1;
    std::string name; // the last entry's name in folder
    // A file, folder, pipe or device is there (not a link): its attributes, read from entry.
    bool exists = false;
    int entry = -1; // that entry, opened O_PATH|O_NOFOLLOW
    // The name holds a link that is not followed (another user's, or one that leads nowhere): it is
    // replaced as a name. Its own attributes in st; why it is not followed in why (empty for one that
    // leads nowhere, or where the rule follows no link there).
    bool link = false;
    struct stat st {};
    int links = 0; // links followed
    // A refusal: the part of the path refused (as the walk reached it) and why, in words.
    std::string refusedAt, why;

    // The folder, handed over to the caller (who closes it).
    int TakeFolder();
    void Reset();
};

// The words for a link of root's or this user's in a folder another user may change.
inline constexpr const char* kLinkInAChangeableFolder = "it is a link in a folder another user can change";
// The words for a link at the last name that is not followed and that this user may not remove (another
// user's, in a sticky folder of another user's).
inline constexpr const char* kLinkNotReplaceable =
    "it is a link of another user in a sticky folder, which this user may not replace";
// Why the link whose own attributes are link, in the opened folder folder, is not followed: "it is a
// link of another user", "it is a link in a folder of another user", kLinkInAChangeableFolder (a folder
// another user may write, sticky or not); nullptr where it is followed.
const char* WhyLinkIsNotFollowed(int folder, const struct stat& link);
// Whether another user than root and this user may put, rename or remove entries in the opened folder
// folder: its mode or its access control list lets them write it (sticky or not). True where it cannot
// be told.
bool OthersMayChangeFolder(int folder);

// Walks path (from the opened folder from, AT_FDCWD for the current one, or from the root where path
// begins with "/") to its last name. False, with errno, out->refusedAt and out->why, where a part of
// the folder part is missing, no folder, a link that may not be followed (ELOOP, with the words of
// WhyLinkIsNotFollowed), or, with ownFoldersAbove, a folder of
// another ordinary user that is not the last folder (EPERM: "it belongs to another user"); and where
// the last name is a folder (EISDIR) or the links are too many (ELOOP).
bool WalkPath(int from, const std::string& path, LinkRule rule, WalkedPath* out,
              bool ownFoldersAbove = false);
// Walks the folder path to its end the same way: out->folder is that folder, out->name empty.
bool WalkFolder(int from, const std::string& path, LinkRule rule, WalkedPath* out,
                bool ownFoldersAbove = false);

// Opens the entry the walk found (a regular file) as that very inode (ReopenForReading; flags: O_RDONLY
// or O_RDWR), never by what its name holds by then; refused where another entry has taken the name
// since the look. -1 with errno where the entry is no regular file, cannot be opened, another has taken
// its place (ENXIO) or it cannot be opened safely (kReplaceableInItsFolder).
int OpenWalkedFile(const WalkedPath& walked, int flags = O_RDONLY);
// The file replaced at the walk's end, for its attributes, opened as the very inode the walk saw
// (ReopenForReading), or where this user may not read it, the walk's O_PATH descriptor of it (its
// access control list is then read through /proc where there is one); kept only while the name still
// holds it. -1 where the entry is no regular file, was exchanged, or cannot be opened safely
// (kReplaceableInItsFolder). The caller closes it.
int OpenReplacedEntry(const WalkedPath& walked);

// The one way a file that was looked at is opened: reopens the regular file pathFd (O_PATH, in the
// opened folder folder under name) with flags (O_RDONLY, O_WRONLY or O_RDWR; O_APPEND), without waiting. Its
// type is told by pathFd itself, so that what is no regular file is never opened. Then the very inode pathFd
// holds is opened: through /proc/self/fd where there is one, else by its handle (where the file system gives
// handles and the process may open by them); else by its name, only in a folder where no other user
// can put anything at the name (a folder of root's or this user's that no group, other or access-list
// entry may write, or a sticky one where the file is root's or this user's), and kept only where it is
// that inode. -1 with errno (ENXIO: no regular file, or exchanged; EACCES: this user may not open it;
// kReplaceableInItsFolder: none of those ways is safe).
int ReopenForReading(int pathFd, int folder, const std::string& name, int flags = O_RDONLY);
// Opens the regular file path (relative to the current folder) for reading, as every reader does: the
// path is walked (WalkPath, LinkRule::trusted), the entry looked at, and only a regular file opened, as
// the inode looked at (OpenWalkedFile). -1 with errno: ENOENT or ENOTDIR (nothing there), ENXIO (no
// regular file, or another entry took its place), ELOOP (a link that is not followed), EWOULDBLOCK
// (another program holds the file: kHeldByAnotherProgram), or the walk's or the open's own; *why
// (where given) the walk's words, where it has them.
int OpenFileToRead(const std::string& path, std::string* why = nullptr);
// The words for a file another program holds (a lease: an open refused with EWOULDBLOCK), which may be
// tried again.
inline constexpr const char* kHeldByAnotherProgram = "another program holds the file; try again";
// The errno of a file that cannot be reopened safely: another user can replace it in its folder, and
// neither /proc nor a handle reaches its inode.
inline constexpr int kReplaceableInItsFolder = EXDEV;
// The words for it, after "<name> was not opened: ".
inline constexpr const char* kNotOpenedSafely =
    "another user can replace it in its folder, and it cannot be opened safely there";

// Whether the entry name in folder is marked immutable or append-only (a write refused with EPERM).
bool MarkedUnchangeable(int folder, const std::string& name);
// The words for a file that is marked so.
inline constexpr const char* kMarkedUnchangeable =
    "it is marked immutable or append-only, so it cannot be changed";

// For tests: called with the folder's descriptor and the name each time a walk (or an opening of a
// replaced file) has looked at an entry, before it reads the link or uses the entry: the moment another
// process could exchange the entry. Null (the default): nothing is called.
void SetEntryLookedAtForTests(std::function<void(int folderFd, const std::string& name)> hook);
// Calls that hook (where set).
void EntryLookedAt(int folderFd, const std::string& name);

} // namespace platform
