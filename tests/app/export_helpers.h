// Readers the export tests check written files with: a walk over worksheet records of our own, and
// the independent readers from Debian (python3-xlrd, LibreOffice headless, plain python3).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace exporttest {

struct Record {
    std::uint16_t type;
    std::string data;
};
// The worksheet's records in order; fails the test when a record runs past the end.
std::vector<Record> ReadRecords(const std::string& bytes);

// Cells by (row, column) as "n:<python repr of the number>" or "s:<text as UTF-8>".
using Cells = std::map<std::pair<int, int>, std::string>;

// The worksheet's cells as python3-xlrd reads them (code page 1252).
Cells XlrdCells(const std::filesystem::path& file);

// Runs a command through the shell; its standard output, and its exit code in code.
std::string RunShell(const std::string& command, int& code);

// Runs /usr/bin/python3 on a script with arguments; standard output.
std::string RunPython(const std::filesystem::path& folder, const std::string& script,
                      const std::vector<std::string>& args, int& code);

// The rows LibreOffice reads from a file, converted to CSV (UTF-8) by soffice headless; infilter
// picks the import filter (empty: by the file's type). Empty when soffice is missing or fails.
std::vector<std::vector<std::string>> LibreOfficeRows(const std::filesystem::path& file,
                                                      const std::string& infilter);
// The same for several files (file, infilter) at once: the conversions run side by side, which
// takes about the time of one.
std::vector<std::vector<std::vector<std::string>>> LibreOfficeRowsOf(
    const std::vector<std::pair<std::filesystem::path, std::string>>& files);

// A shell-quoted argument.
std::string Quote(const std::string& text);

} // namespace exporttest
