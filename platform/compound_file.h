// Compound files (version 3, 512-byte sectors): opening and creating the root storage of a file.
// See compound_file_storage.h for storages and compound_file_stream.h for streams.
//
// Opening reads and checks the file's whole structure first; a damaged file is refused with
// STG_E_DOCFILECORRUPT (a file that is no compound file at all with STG_E_FILEALREADYEXISTS) and a
// description in *error. The file is never changed in place: a root with write access writes a new file
// and renames it over the old one when it is committed (and, in direct mode, also when it is created and
// released).
//
// Sharing between processes (advisory locks): a root with write access, or opened STGM_SHARE_EXCLUSIVE,
// excludes every other such root and every reader that denies writers (STGM_SHARE_DENY_WRITE); those
// readers exclude writers. The one refused gets STG_E_SHAREVIOLATION. Readers with
// STGM_SHARE_DENY_NONE are never refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/compound_file_status.h"
#include "platform/compound_file_storage.h"
#include "platform/compound_file_stream.h"

namespace platform {

// A new compound file at path. Without STGM_CREATE a name that is taken (a dangling link too) gives
// STG_E_FILEALREADYEXISTS, a direct-mode file is made at once with O_CREAT|O_EXCL|O_NOFOLLOW and
// no commit follows a link at path. In transacted mode nothing is written before the first commit.
// What is at path and is no regular file (a folder, a pipe, a socket, a device) is refused with
// STG_E_ACCESSDENIED and kNotARegularFile in *error.
StorageStatus CreateCompoundFile(const std::string& path, std::uint32_t mode,
                                 std::shared_ptr<CompoundStorage>* out, std::string* error = nullptr);

// What is at path is looked at before it is opened: anything but a regular file is refused, unopened,
// with STG_E_ACCESSDENIED and kNotARegularFile in *error. Links at path are followed one by one, only
// where a save follows them (path_walk.h: another is refused with STG_E_ACCESSDENIED and why in
// *error), and the entry they lead to is opened refusing a link and kept only when it is the file that
// was looked at; a file another program holds (a lease) gives STG_E_LOCKVIOLATION and
// kHeldByAnotherProgram; another put in its place in between (a link to a device) is refused, unopened, with
// STG_E_NOTCURRENT and kTakenWhileOpened in *error. Where opening fails for a cause its status names
// wrongly or not at all (a loop of links, a part of the path that is no folder), that cause in words is
// in *error.
// A regular file that is no compound file gives STG_E_FILEALREADYEXISTS; where plainStream is given,
// *out is then a root in memory holding one stream of that name whose bytes are the file's, read when
// they are asked for from the descriptor opened and checked (nothing is read before, so a file of any
// size costs no memory).
// The root's commits look the file's name up again through the folder it was opened in, and replace
// the file that was opened only (through a link too): where another file has taken the name since,
// STG_E_NOTCURRENT, and nothing is written.
StorageStatus OpenCompoundFile(const std::string& path, std::uint32_t mode,
                               std::shared_ptr<CompoundStorage>* out, std::string* error = nullptr,
                               const char* plainStream = nullptr);

inline constexpr const char* kNotARegularFile = "it is not a regular file";
inline constexpr const char* kTakenWhileOpened = "another file has taken its place while it was being opened";

// A compound file held in memory (read-only, or read-write with commits kept in memory).
StorageStatus OpenCompoundBytes(std::vector<std::uint8_t> bytes, std::uint32_t mode,
                                std::shared_ptr<CompoundStorage>* out, std::string* error = nullptr);

// An empty compound file that lives in memory only and is gone when released.
StorageStatus CreateTemporaryCompoundFile(std::shared_ptr<CompoundStorage>* out);

// True when the file at path begins with the compound-file signature.
bool IsCompoundFile(const std::string& path);

} // namespace platform
