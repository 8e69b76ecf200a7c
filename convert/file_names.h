// Names of the files converters and imports open. Names come from instruments, tables and other
// programs' settings, written for a file system that ignores letter case and uses backslashes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The folder and the name joined with one separator, whichever of '/' and '\' the folder ends in (or
// none); backslashes inside the name become separators.
std::filesystem::path JoinFolderName(std::string_view folder, std::string_view name);
// The file of that name in the folder: the exact name when it exists, else the first entry (in byte
// order) whose name equals it ignoring ASCII letter case, else the name as given.
std::filesystem::path ResolveInFolder(const std::filesystem::path& folder, std::string_view name);
// A text of a table without the blanks (and tabs) that pad it at either end.
std::string TrimBlanks(std::string_view text);
// The text with its letters a to z in capitals (how file names are compared and shown).
std::string UpperCase(std::string text);
// Whether a name is a plain name of a file inside its folder: not empty, not "." or "..", no '/' or
// '\', no drive ("C:") and no control character.
bool IsPlainDownloadName(std::string_view name);
// The local folder (ending in '/') for a folder text of the settings: "C:\" (nothing set) and a text
// that names no local folder give the user's home folder.
std::string LocalFolderOf(const std::string& folderText);

// Reads a text file line by line; a CR before the line end (or anywhere) is dropped.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}
    // False at the end; otherwise the next line without its end.
    bool Next(std::string& line);

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};
