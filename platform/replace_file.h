// Replacing a file safely: the new content goes to a temporary file beside the destination and is
// renamed over it only when complete, so that a refused write, a full disk or a cancelled export
// leaves the old file as it was. The destination itself is never opened: one that exists and is not
// a regular file (a pipe, a device, a folder) is refused at once, so nothing can block on it.
// A link to a file is kept, and the new content replaces the file it points to, only where the link is
// root's or this user's and lies in a folder of root's or this user's; any other link is replaced
// itself (whoever else may write its folder may have put it there).
// Every temporary is made readable and writable by this user alone; the replaced file's owner, group,
// mode and access control list where that file is root's or this user's in a folder no other user may
// write (GivesItsAttributes; else, and for a name that held no file, what any new file of this user's
// gets there) are given to it only once
// its content is written, just before it takes the name.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "platform/exceptions.h"
#include "platform/path_walk.h"

namespace platform {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // discards a temporary file not committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file for destination and opens it as a stream with the given fopen
    // mode ("wb" or "w+b"). The path is walked (path_walk.h). False, with the cause and the
    // destination's name in error, when the destination is not a regular file, is a file this user may
    // not write (access denied, as the project's save says it; root may; error's system error EPERM
    // where it is marked immutable or append-only, and no other time), a folder on its path lies
    // behind a link that may not be followed (access denied, ELOOP) or the folder takes no new file.
    bool Open(const std::string& destination, const char* mode, FileException& error);
    bool IsOpen() const { return m_stream != nullptr; }
    std::FILE* Stream() const { return m_stream; }
    const std::string& Name() const { return m_name; } // the destination as given

    // Writes out what the stream holds, gives the temporary file the attributes of the file it
    // replaces (those it had when Open found it) and renames it over the destination. When any of it
    // fails (an access control list that cannot be kept included), the temporary file is removed, the
    // old file stays and FileException names the cause and the destination.
    void Commit();
    // Closes and removes the temporary file; the old file stays. Nothing when not open.
    void Discard();

private:
    void Close();

    std::FILE* m_stream = nullptr;
    std::string m_name;
    int m_folder = -1;   // the folder of the file replaced (a trusted link's target's)
    std::string m_entry; // the file replaced: its name there
    std::string m_temp;  // the temporary's name there
    bool m_hasOld = false;
    struct stat m_old {};
    int m_oldFd = -1; // the file replaced, for its access control list
};

// The whole of bytes as the new content of destination, through a ReplacingFile.
void ReplaceFileContent(const std::string& destination, const std::string& bytes);

// A new, empty file beside path ("<path>.~<pid>-<random>.tmp", pid and random bits in hexadecimal;
// a name too long for that is cut and followed by "~" and a digest of it), created exclusively and
// through no link, for reading and writing, with mode 0600 (a default access control list of its
// folder then has an empty mask: nobody it names gains anything); its name in tempPath. The
// descriptor, or -1 with errno set (EEXIST when every name tried was taken). The file is locked
// (flock, exclusive) on that descriptor for as long as it stays open, which tells
// RemoveStaleSiblingFiles that it is in use: keep a descriptor of it open until it has its final name.
int CreateSiblingFile(const std::string& path, std::string* tempPath);
// The same for the file name in the opened folder folderFd: the new file's name there in tempName.
int CreateSiblingFileAt(int folderFd, const std::string& name, std::string* tempName);
// Makes a rename in the folder of path durable (best effort).
void SyncFolderOf(const std::string& path);

// For tests: called with the folder and name of every temporary CreateSiblingFileAt makes, the moment
// it is made (before anything is written to it). Empty: none.
void SetSiblingFileMadeHook(std::function<void(int folderFd, const std::string& name)> hook);

// What a new file keeps of the file it replaces.
enum class KeptAttributes {
    // Owner (where this process may give a file away: root), group (where this user may set it),
    // permission bits and access control list: who may read and write the file stays as it was.
    all,
    // Group, permission bits and access control list, less any writing by others than the owner
    // (group and other bits, and every entry of the list but the owner's): the file becomes the
    // writer's and no other user changes it.
    withoutOthersWriting,
};
// Gives the new file fd, whose content is written, the attributes of the file it replaces, whose
// attributes are old (as they were when its name was chosen), read from oldFd (-1 where that file could
// not be opened). The access control list goes first (the one the folder's default gave the new file
// is taken away where the old file has none, or its list could not be read), then the permission bits,
// so that at no moment may anyone read the new file whom the old one's mode and list did not allow.
// A group that cannot be kept keeps no group permission. False, with errno set, where the list cannot
// be kept (the new file is then as this user's alone as it was made).
bool KeepAttributes(int fd, const struct stat& old, int oldFd, KeptAttributes kept = KeptAttributes::all);
// Gives the new file fd, made in the opened folder folderFd (for a name that held no file), what any
// new file of this user's gets there: mode 0666 less the umask, or where the folder has a default
// access control list, that list as the system gives it to a new file of mode 0666. False, with errno
// set, where that cannot be given.
bool GiveNewFileDefaults(int fd, int folderFd);
// Whether the file a new one replaces in the opened folder folderFd, whose attributes are old, gives the
// new file its owner, group, mode and access control list: only a file of root's or this user's does,
// in a folder no other user may write. Another user's file at the name, even one the user chose to
// replace, gives nothing (its owner would be given the user's data, and so would whom its mode and list
// let in); nor does any file in a folder another user may write, sticky or not (whoever may write it
// may have renamed or linked one of root's files to the name): the new file gets what any new file of
// this user's gets there. The one rule of every routine that replaces a file (a project's Save As takes
// it when the name is chosen; a project that was opened keeps what it had, outside such a folder).
bool GivesItsAttributes(int folderFd, const struct stat& old);
// Gives the new file fd, made in the opened folder folderFd, what it gets in place of the file it
// replaces (old: its attributes, nullptr where the name held none; oldFd as KeepAttributes takes it):
// KeepAttributes(kept) where that file GivesItsAttributes, GiveNewFileDefaults otherwise. False, with
// errno set, as those.
bool GiveReplacingAttributes(int fd, int folderFd, const struct stat* old, int oldFd,
                             KeptAttributes kept = KeptAttributes::all);

// Follows *name in the opened folder folderFd (AT_FDCWD: the current folder) to the entry that is no
// link: each link (where followLinks; at most 40) is read and its target looked up through the
// descriptor of the folder it lies in. Answers a new descriptor of the folder that entry lies in, with
// its name there in *name and its own attributes (not a link's) in *st, or -1 with errno set (ENOENT
// where a name is missing, ELOOP for a chain too long). *links counts the links followed.
int ResolveEntryAt(int folderFd, std::string* name, struct stat* st, bool followLinks, int* links);
// The part of a temporary's name before ".~" for the file name given, in a folder whose names may
// be limit bytes long: the name itself, or where name and suffix would not fit, the name cut where a
// character starts, then "~" and eight hexadecimal digits of a digest of the whole name.
std::string SiblingStem(std::string_view name, std::size_t limit);

// Removes from the opened folder folderFd the temporaries that CreateSiblingFile made beside name
// ("<name>.~<pid>-<n>.tmp") and left there because their process ended before it could remove them
// (a save or a print cut short). Each is looked up and removed relative to the folder (unlinkat),
// never through a link, and only when it is a plain file of this user's whose lock nobody holds: one
// whose maker still writes it (in whatever PID namespace), of another user, a link or anything that
// is no plain file stays. Answers how many were removed.
int RemoveStaleSiblingFiles(int folderFd, const std::string& name);
// The same for every file of the kind whose names end in extension (".pdf"): their temporaries'
// names are "<name><extension>.~<pid>-<n>.tmp". Answers how many were removed.
int RemoveStaleTemporariesOfKind(int folderFd, std::string_view extension);

// For tests: hook is called while a new temporary is there by its name, not yet locked (nullptr: none).
void SetTemporaryVisibleHookForTests(void (*hook)());

// The words for a name a new file cannot take because something is mounted on it (its rename is refused
// as busy): "<name> cannot be replaced: " and these.
inline constexpr const char* kMountedOnIt = "something is mounted on it";
// The words for a file whose name another file took between its look and its use.
inline constexpr const char* kTakenWhileWritten =
    "another file has taken its place while it was being written";

// Renames the temporary temp (CreateSiblingFileAt) over name in the opened folder folderFd: 0, or the
// errno of the rename. The caller keeps a descriptor of the temporary open until this has returned:
// its lock tells every cleaning of left temporaries (RemoveStaleSiblingFiles, run by another write of
// the same name) that it is in use, and one closed before its rename may be taken for a leftover.
int RenameTemporaryIntoPlace(int folderFd, const std::string& temp, const std::string& name);
// For tests: called by RenameTemporaryIntoPlace with its folder, temporary and name just before it
// renames (empty: nothing is called). It may be called from several threads at once.
void SetBeforeTemporaryRenamedHookForTests(
    std::function<void(int folderFd, const std::string& temp, const std::string& name)> hook);

} // namespace platform
