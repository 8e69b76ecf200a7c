// The uninstall list read back: every line whole (CR LF or LF), as many as the file holds, with the
// application's name and language word of its NA and LA records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace install {

struct UninstallRecord {
    std::string code;  // the first two characters
    std::string value; // from the fourth character on
};

struct UninstallListText {
    std::string appName;
    std::string languageWord;
    std::vector<UninstallRecord> records;
};

// Lists longer than this are not read.
inline constexpr std::size_t kMaxUninstallListBytes = std::size_t(64) << 20;

UninstallListText ParseUninstallList(std::string_view text);

} // namespace install
