// Texts the user gives for the project file (names, notes, summary fields), which stores them in
// Windows-1252.
#pragma once

#include <string>

inline constexpr unsigned IDS_PROJECT_FILE_CANNOT_HOLD = 61741;

// True when the project file can hold every character of text; otherwise the user is told which
// characters it cannot hold, and the answer is false.
bool ProjectFileCanHold(const std::string& text);
