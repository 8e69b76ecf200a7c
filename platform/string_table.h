// The program's string table: texts by id, embedded from resources/strings/*.tsv at build time.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The text of string id, or null when the table has none. Escapes \n, \t and \\ are already
// undone. The text lives as long as the process.
const std::string* FindResourceString(unsigned id);

// Lines of the embedded table that are not "id<TAB>text" or repeat an id already given (the first
// one wins), described for a test to show; empty when the table is sound.
std::vector<std::string> StringTableProblems();

} // namespace platform
