// Reads the structure of a compound file (header, allocation tables, directory, mini stream) into a
// tree of element nodes whose streams read their bytes from the source on demand. Everything is
// checked before it is used: a damaged or hostile file gives STG_E_FILEALREADYEXISTS (not a compound
// file) or STG_E_DOCFILECORRUPT with a description, never a hang, and nothing is allocated beyond
// what the source's size can hold.
#pragma once

#include <memory>
#include <string>

#include "platform/compound_file_node.h"

namespace platform::compound {

// Storages nested deeper than this are refused as corrupt.
inline constexpr int kMaxStorageDepth = 256;

StorageStatus ReadCompoundFile(const std::shared_ptr<const Source>& source, std::shared_ptr<Node>* root,
                               std::string* error);

// True when the first bytes are a compound file's signature.
bool HasCompoundFileSignature(const std::uint8_t* bytes, std::size_t size);

} // namespace platform::compound
