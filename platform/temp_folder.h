// More of the process's temporary folder (platform/paths.h): removal through its descriptor, the walk
// that decides which folders it may be made in, and seams for tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace platform {

// The walk of FileOnlyTrustedUsersChange (platform/folder_handles.h) for a folder: the folder and
// every folder above it (and the links on the way) are root's or this user's and no other user can
// remove or rename an entry in them (closed to others, or sticky and root's), so that a path below it
// leads where it led when it was checked for as long as root and this user leave it so. The path with
// its links resolved (and in *found the folder's attributes), or none with the reason in *why.
// ProcessTempFolder() takes $TMPDIR (else /tmp) only by this walk, and checks its own folder by it
// again (the same device and inode, this user's, 0700) each time it hands the path out; a refusal is
// a FileRefusal (platform/command_edge.h) naming the folder, said once at the command's edge.
std::optional<std::filesystem::path> FolderOnlyTrustedUsersChange(const std::filesystem::path& path,
                                                                  std::string* why = nullptr,
                                                                  struct stat* found = nullptr);

// Removes path (a file, or a folder with everything in it) when it lies below ProcessTempFolder(),
// walking down from the process folder's descriptor without following a link; nothing outside the
// process folder is touched. True when nothing is left under the name.
bool RemoveInTempFolder(const std::filesystem::path& path);

// For tests: the process folder is forgotten (left where it is, for the process that made it), so
// that the next ProcessTempFolder() makes a new one as a new process would (in a child forked from
// a test).
void ForgetProcessTempFolderForTests();
// For tests: hook is called while a new process folder is there under the name it has while it is made
// and its lock file is made but not yet locked (nullptr: none).
void SetProcessFolderVisibleHookForTests(void (*hook)());
// For tests: hook is called while a new process folder is there under the name it has while it is made,
// still empty and not yet opened (nullptr: none).
void SetProcessFolderMadeHookForTests(void (*hook)());
// For tests: hook is called while a folder another run left is being removed, its entries removed and
// the folder itself not yet (nullptr: none).
void SetLeftFolderEmptiedHookForTests(void (*hook)());
// For tests: while error is not 0, ProcessTempFolder() fails as when no folder can be made, with
// that error (ENOSPC: a full disk).
void FailProcessTempFolderForTests(int error);

} // namespace platform
