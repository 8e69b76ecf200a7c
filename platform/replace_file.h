// Replacing a file safely: the new content goes to a temporary file beside the destination and is
// renamed over it only when complete, so that a refused write, a full disk or a cancelled export
// leaves the old file as it was. The destination itself is never opened: one that exists and is not
// a regular file (a pipe, a device, a folder) is refused at once, so nothing can block on it.
// A link to a file is kept: the new content replaces the file it points to.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "platform/exceptions.h"

namespace platform {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // discards a temporary file not committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file for destination and opens it as a stream with the given fopen
    // mode ("wb" or "w+b"). False, with the cause and the destination's name in error, when the
    // destination is not a regular file or the folder takes no new file.
    bool Open(const std::string& destination, const char* mode, FileException& error);
    bool IsOpen() const { return m_stream != nullptr; }
    std::FILE* Stream() const { return m_stream; }
    const std::string& Name() const { return m_name; } // the destination as given

    // Writes out what the stream holds and renames the temporary file over the destination. When
    // any of it fails, the temporary file is removed, the old file stays and FileException names
    // the cause and the destination.
    void Commit();
    // Closes and removes the temporary file; the old file stays. Nothing when not open.
    void Discard();

private:
    std::FILE* m_stream = nullptr;
    std::string m_name;
    std::string m_destination; // the file replaced (the target of a link)
    std::string m_temp;
    bool m_hasOld = false;
    struct stat m_old {};
};

// The whole of bytes as the new content of destination, through a ReplacingFile.
void ReplaceFileContent(const std::string& destination, const std::string& bytes);

// A new, empty file beside path ("<path>.~<pid>-<random>.tmp", pid and random bits in hexadecimal;
// a name too long for that is cut and followed by "~" and a digest of it), created exclusively and
// through no link, for reading and writing; its name in tempPath. The descriptor, or -1 with errno set
// (EEXIST when every name tried was taken). The file is locked (flock, exclusive) on that descriptor
// for as long as it stays open, which tells RemoveStaleSiblingFiles that it is in use: keep a
// descriptor of it open until it has its final name.
int CreateSiblingFile(const std::string& path, std::string* tempPath);
// The same for the file name in the opened folder folderFd: the new file's name there in tempName.
int CreateSiblingFileAt(int folderFd, const std::string& name, std::string* tempName);
// Makes a rename in the folder of path durable (best effort).
void SyncFolderOf(const std::string& path);

// Gives the new file fd, which is to replace the file whose attributes are old, that file's group and
// permission bits: a save keeps who may read the file. The group is kept where this user may set it
// (root, or a member of the group); the bits are set after it, as a change of group may clear some.
void KeepGroupAndMode(int fd, const struct stat& old);
// Gives the new file fd the owner of the file it replaces, whose attributes are old, where this
// process may (root saving another user's file): the file stays its owner's. Called just before the
// new file is renamed over the old one. Nothing changes where the owner cannot be kept.
void KeepOwner(int fd, const struct stat& old);
// Gives the new file fd, which is to replace the file oldFd, that file's access control list, or
// takes away the one the new file was given by its folder where the old file has none: who may and
// who may not read the file stays as it was. False, with errno set, where the list cannot be kept.
bool KeepAccessList(int fd, int oldFd);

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

} // namespace platform
