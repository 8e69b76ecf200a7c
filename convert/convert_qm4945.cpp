/*
 * Turns the bytes of a job tree into a blank-separated list of segment file names.
 * ListSegmentFiles checks the file's name and size before reading it whole, then hands the bytes
 * to SegmentFilesOf, which hops from record to record by each record's length field. A record that
 * breaks the layout ends the walk, and the names gathered so far are kept.
 */
#include "convert/convert_qm4945.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
// Tree files are small; a larger file is not a tree file.
constexpr std::uintmax_t kMaxTreeFile = 16u << 20;
constexpr std::size_t kHeaderWindow = 100;
} // namespace

std::string CConvertQM4945::SegmentFilesOf(const std::string& content)
{
    if (content.find("ZR6150 QM4945") == std::string::npos)
        return {};
    std::size_t start = 0;
    // The module header may stand anywhere in the text; only content that begins with ZR6150 has a
    // heading to skip, up to its first empty line.
    if (content.compare(0, 6, "ZR6150") == 0) {
        const std::size_t blank = content.find("\n\n");
        if (blank == std::string::npos)
            return {};
        start = blank + 2;
    }
    std::string names;
    const std::size_t length = content.size();
    while (length > 5 && start < length - 5) {
        const std::string window = content.substr(start, kHeaderWindow);
        const std::size_t blank = window.find(' ');
        if (blank == std::string::npos || window.compare(0, blank, "CSurface") != 0)
            break;
        const std::size_t brace = window.find('{');
        // The length field starts ten characters before the brace, so a smaller position would
        // wrap below zero.
        if (brace == std::string::npos || brace < 10)
            break;
        const std::size_t data = start + brace + 2;
        // The length field: the decimal number in the ten characters before the brace.
        std::size_t i = brace - 10;
        while (i < brace && window[i] == ' ')
            ++i;
        std::uint64_t blockLength = 0;
        for (; i < brace && window[i] >= '0' && window[i] <= '9'; ++i)
            blockLength = blockLength * 10 + static_cast<unsigned>(window[i] - '0');
        if (data + 55 > length)
            break;
        // Low byte first, signed: 0x2C then 0x01 is 300 and gives "0300.sgm ".
        const auto number = static_cast<std::int16_t>(static_cast<unsigned char>(content[data + 53]) |
                                                      static_cast<unsigned char>(content[data + 54]) << 8);
        char name[16];
        std::snprintf(name, sizeof name, "%0*i.sgm ", 4, static_cast<int>(number));
        names += name;
        // Keeps the sum below from wrapping on a huge length; the name of this record is already
        // listed.
        if (blockLength > length)
            break;
        start = data + static_cast<std::size_t>(blockLength) + 4;
    }
    return names;
}

std::string CConvertQM4945::ListSegmentFiles(const std::string& treePath) const
{
    std::string fileName = std::filesystem::path(treePath).filename().string();
    for (char& c : fileName)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (fileName != "TREE.SRF")
        return {};
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(treePath, ec);
    if (ec || size > kMaxTreeFile)
        return {};
    std::ifstream in(treePath, std::ios::binary);
    if (!in)
        return {};
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return SegmentFilesOf(content);
}
