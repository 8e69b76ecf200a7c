// The program's version texts: its description and version, read from the version block built into
// the program file (the version note that install/kit/version-note.py writes from the project's
// version, with the UTF-16 strings "FileDescription", "FileVersion", "InternalName", ...), and the
// product title and number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "Phonara Type 3790": product name, the word "Type" and the product's type number.
inline constexpr const char* kProductTitle = "Phonara Type 3790";
// The process-wide product number, set by start-up; project files carry it as their magic number.
extern std::uint32_t g_productNumber;

// Reads the texts from the bytes of a program file: the description as stored, the version in capital
// letters, empty when longer than 19 characters. Each output stays unchanged when its key is missing;
// false when the bytes hold no version block.
bool ParseVersionResource(std::string_view file, std::string& description, std::string& version);
// The same for a program file on disk (the running program's when the path is empty).
bool ReadVersionResource(const std::string& programPath, std::string& description, std::string& version);
// The path of the running program file.
std::string ProgramFilePath();
