// What the 6150 analyser answers, taken apart: directory listings, the measurement path, the frame
// length, the trailer of a data block, and the names that may be used for local files. All of it is
// outside input: nothing here reads outside its text, whatever the analyser sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace comm6150 {

// The path answer used when the analyser's answer lacks ":SE:M_PAT ".
inline constexpr std::string_view kDefaultPathAnswer = ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n";

// Takes one entry (a name and a type field) from the front of a directory text ending in a comma:
// the name (with its quotes) goes to name, the text keeps what follows the entry. True when the
// entry is a folder (its type holds "DIR" in quote characters). A field without a comma is empty
// and leaves the text unchanged.
bool ParseDirEntry(std::string& text, std::string& name);

// The listing of a directory answer: the text after its first comma, with a comma appended (empty
// when the answer has no comma).
std::string ListingOf(std::string_view answer);

// One row of the transfer page's file list.
struct ListItem {
    std::string name;     // without quotes; a file's name in upper case
    std::string size;     // files: the info from its character 18 on
    std::string modified; // files: the first 17 characters of the info
    int image = 0;        // 0 file, 1 folder
    int data = 0;         // 1 the transfer fetches it, 0 a folder that can only be opened
    bool operator==(const ListItem&) const = default;
};

// The rows of a directory answer (import or backup mode). Names that are not plain (see
// IsPlainName) are left out and appended to *refused when given.
std::vector<ListItem> ListingItems(std::string_view answer, bool backup,
                                   std::vector<std::string>* refused = nullptr);

// A name that may be requested, become a local file or folder name and travel in the download list:
// not empty, not ".", no ".." anywhere, no blank, no "/", "\", ":" and no control character.
bool IsPlainName(std::string_view name);

// The entries of the directory box for an analyser folder such as C:\DATA\MEAS1: the other medium
// ("[Memory Card]" on the internal disk, else "[Internal Disk]"), each parent folder, then the folder.
std::vector<std::string> DirectoryBoxEntries(std::string_view current, bool internalDisk);

// The parent of an analyser folder ("C:\DATA" of "C:\DATA\MEAS1", "C:\" of "C:\DATA"); the folder
// itself when it is a drive root (3 characters or fewer).
std::string ParentFolder(std::string_view folder);

// The analyser folder shown first: the path answer without ":SE:M_PAT ", the quotes and the line
// feed; "C:\" for a path on drive A or an answer too short to hold a path.
std::string FolderOfPathAnswer(std::string_view answer);

// The frame length in an answer to the frame-length query: the number after the first blank
// (leading blanks skipped). None when there is no number or it lies outside 4 to 1000.
std::optional<int> FrameLengthOfAnswer(std::string_view answer);

// Whether a data block's trailer ("," and the number, read as decimal, octal after 0 or hexadecimal
// after 0x) carries the given 16-bit sum.
bool TrailerMatches(std::string_view trailer, std::uint16_t sum);

// The 16-bit sum of bytes, each taken as unsigned.
std::uint16_t Sum16(std::uint16_t start, const unsigned char* bytes, std::size_t count);
// The 16-bit sum of bytes, each taken as signed (-128 to 127).
std::uint16_t SignedSum16(std::uint16_t start, const unsigned char* bytes, std::size_t count);

// The segment names of a list "0001.sgm 0002.sgm ", in order.
std::vector<std::string> SplitNames(std::string_view list);

} // namespace comm6150
