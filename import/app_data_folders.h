// Where the other applications keep the data the import wizard lists: their own settings files (an
// INI file per application, named from WIN.INI, and the QM 4810 software's configuration file) name
// the folder. Those files come from outside: they are read within a size limit, a file with binary
// bytes is refused with a message naming it, and a missing folder falls back to the user's home.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace importfolders {

// The applications of the wizard, in the order of its first page.
enum Application { kQm4810 = 0, kTabulator = 1, kDoseTabulator = 2, kWitness = 3 };
// The Tabulator's result categories.
enum Category { kLoggedHistory = 0, kOverallRecords = 1 };

// Settings files larger than this are not read.
constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;
// Texts read from settings files are cut to this many characters.
constexpr std::size_t kMaxSettingsText = 399;
// Bytes read of the QM 4810 configuration file.
constexpr std::size_t kMaxConfigBytes = 256;

// The value of key in section of an INI file (both compared ignoring letter case; the first match
// wins), blanks around it removed and cut to kMaxSettingsText; def when the file, the section or the
// key is missing. A file too large or holding binary bytes is reported by name and gives def.
std::string ReadIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                          std::string_view def);
// The same value, none where ReadIniString gives def.
std::optional<std::string> FindIniValue(const std::filesystem::path& file, std::string_view section,
                                        std::string_view key);
// A value of the system's initialisation file, C:\WINDOWS\WIN.INI (through the DOS drive mapping); none
// without the file, the section or the key.
std::optional<std::string> ReadWinIniValue(std::string_view section, std::string_view key);

// The folder text of the QM 4810 configuration file: its first byte is the length n of the text in
// bytes 1 to n (no more than the file holds; empty for n = 0). "C:\" when the file cannot be read or is
// empty; a text with control bytes is reported by name and gives "C:\".
std::string ReadConfigFolder(const std::filesystem::path& file);

// The folder and name joined with exactly one backslash.
std::string JoinDos(std::string_view folder, std::string_view name);

// The application's data folder as its settings name it (a DOS or local path text, ending in a
// backslash unless it is "C:\"), before it is mapped to a local folder.
std::string DataFolderText(int application, int category);
// The extension of the application's files (".NDM" or ".DBF").
std::string_view DataExtension(int application);
// The local folder (ending in '/') for a folder text: "C:\" (nothing set) and a text that names no
// local folder give the user's home folder.
std::string LocalFolder(const std::string& folderText);
// Both: the local data folder of the application.
std::string DataFolder(int application, int category);

// The names of the regular files in the folder whose names end in the extension (ignoring letter
// case), sorted ignoring letter case. Folders, pipes and devices are left out.
std::vector<std::string> MatchingFiles(const std::filesystem::path& folder, std::string_view extension);

} // namespace importfolders
