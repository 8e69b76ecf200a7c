// Program files with a version block, built byte by byte for the copy tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace installtest {

struct VersionFixture {
    std::uint16_t version[4] = {2, 0, 0, 1};
    std::uint16_t language = 0x0407;
    bool translation = true;
    // Strings of the string table ("FileVersion", "Comments", ...).
    std::vector<std::pair<std::string, std::string>> strings = {{"FileVersion", "2.0.0.1"}};
};

// The version block alone.
std::vector<std::uint8_t> VersionBlock(const VersionFixture& fixture);
// A 32-bit PE file whose only resource is that block.
std::vector<std::uint8_t> ProgramFile(const VersionFixture& fixture);

} // namespace installtest
