#include "app/version_info.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <cstdlib>
#include <sys/auxv.h>
#include <sys/stat.h>

std::uint32_t g_productNumber = 0;

namespace {

std::string Utf16Key(std::string_view ascii)
{
    std::string key;
    for (char c : ascii) {
        key += c;
        key += '\0';
    }
    return key;
}

// The UTF-16 text that starts at pos up to its terminating zero, at most limit characters.
std::string ReadUtf16(std::string_view file, std::size_t pos, std::size_t limit, bool& terminated)
{
    std::string out;
    terminated = false;
    for (std::size_t i = 0; i < limit && pos + 1 < file.size(); ++i, pos += 2) {
        unsigned c = static_cast<unsigned char>(file[pos]) | (static_cast<unsigned char>(file[pos + 1]) << 8);
        if (c == 0) {
            terminated = true;
            break;
        }
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

} // namespace

bool ParseVersionResource(std::string_view file, std::string& description, std::string& version)
{
    // The block starts with its own name; the search key is built here so that the program's code
    // does not hold it as one piece.
    const std::string marker = Utf16Key(std::string("VS_VERSION") + "_INFO");
    std::size_t start = file.find(marker);
    if (start == std::string_view::npos)
        return false;
    std::string_view block = file.substr(start, 4096);
    auto valueAfter = [&](std::string_view key, std::size_t limit, bool& found, bool& terminated) {
        std::string k = Utf16Key(key);
        k += '\0';
        k += '\0';
        std::size_t at = block.find(k);
        found = at != std::string_view::npos;
        if (!found)
            return std::string();
        // The value may follow one zero character that aligns it to four bytes.
        std::size_t value = at + k.size();
        if (value + 1 < block.size() && block[value] == 0 && block[value + 1] == 0)
            value += 2;
        return ReadUtf16(block, value, limit, terminated);
    };
    bool found = false, terminated = false;
    std::string text = valueAfter("FileDescription", 256, found, terminated);
    if (found)
        description = text;
    // The version is looked for within the 30 characters after its key.
    text = valueAfter("FileVersion", 30, found, terminated);
    if (found) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        version = text.size() > 19 || !terminated ? std::string() : text;
    }
    return true;
}

namespace {

// The current folder when the program started (before anything could change it), by which a program
// started by a relative name is found again.
std::string FolderAtStart()
{
    std::error_code ec;
    const auto folder = std::filesystem::current_path(ec);
    return ec ? std::string() : folder.string();
}

const std::string g_folderAtStart = FolderAtStart();

} // namespace

std::string ProgramFilePath()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return path.string();
    // Without /proc: the name the program was started by, as the system handed it over.
    const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (!started || !*started)
        return {};
    std::string name = started;
    if (name[0] != '/') {
        if (g_folderAtStart.empty())
            return {};
        name = g_folderAtStart + "/" + name;
    }
    char* real = ::realpath(name.c_str(), nullptr);
    if (!real)
        return {};
    std::string found = real;
    std::free(real);
    struct stat st {};
    return ::stat(found.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? found : std::string();
}

bool ReadVersionResource(const std::string& programPath, std::string& description, std::string& version)
{
    std::string path = programPath.empty() ? ProgramFilePath() : programPath;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The block lies in the program's read-only data; read in pieces so a large program file is
    // never held whole.
    constexpr std::size_t kChunk = 1 << 20, kOverlap = 8192;
    std::string buffer;
    std::vector<char> chunk(kChunk);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        buffer.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        std::string d = description, v = version;
        if (ParseVersionResource(buffer, d, v)) {
            // Make sure the whole block was read before trusting it.
            if (!in || buffer.size() - buffer.rfind(Utf16Key("VS_VERSION") + Utf16Key("_INFO")) >= 4096 + 2) {
                description = d;
                version = v;
                return true;
            }
            continue;
        }
        if (buffer.size() > kOverlap)
            buffer.erase(0, buffer.size() - kOverlap);
    }
    return false;
}
