/*
 * Turns names written under DOS rules into paths this machine can use, and splits text into lines.
 * Letter case is compared and changed for ASCII letters only, byte by byte, so the result does not
 * depend on the locale and other bytes pass unchanged. The folder lookups ask the disk afresh at
 * each call.
 */
#include "convert/file_names.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/paths.h"

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::filesystem::path JoinFolderName(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    // The last character is left in place so that "/" stays the root; "/data//" shrinks to
    // "/data".
    while (!joined.empty() && (joined.back() == '/' || joined.back() == '\\') && joined.size() > 1)
        joined.pop_back();
    std::string tail(name);
    std::replace(tail.begin(), tail.end(), '\\', '/');
    if (joined.empty())
        return tail;
    if (joined != "/")
        joined += '/';
    return joined + tail;
}

std::filesystem::path ResolveInFolder(const std::filesystem::path& folder, std::string_view name)
{
    std::error_code ec;
    std::filesystem::path exact = folder / std::string(name);
    // The link itself is tested, not its target, so a dangling link of the exact name still wins
    // over a name in other letter case.
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec)))
        return exact;
    std::vector<std::string> matches;
    // An unreadable folder gives no match, and the exact path is returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualIgnoringCase(entry, name))
            matches.push_back(entry);
    }
    if (matches.empty())
        return exact;
    // Directory order is unspecified; taking the smallest name gives the same file each time,
    // "DATA.ALL" before "data.all".
    return folder / *std::min_element(matches.begin(), matches.end());
}

std::string TrimBlanks(std::string_view text)
{
    const char* blanks = " \t";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

bool IsPlainDownloadName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Unsigned, so that bytes above 0x7F are not taken for negative control values and UTF-8
        // names pass.
        auto b = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || b < 0x20 || b == 0x7F;
    });
}

bool LineReader::Next(std::string& line)
{
    // Text ending in a line feed gives no extra empty line: "a\nb\n" has two lines.
    if (m_pos >= m_text.size())
        return false;
    std::size_t end = m_text.find('\n', m_pos);
    std::string_view raw =
        m_text.substr(m_pos, end == std::string_view::npos ? std::string_view::npos : end - m_pos);
    m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
    line.clear();
    for (char c : raw)
        if (c != '\r')
            line += c;
    return true;
}

std::string LocalFolderOf(const std::string& folderText)
{
    namespace fs = std::filesystem;
    std::optional<fs::path> local;
    if (!folderText.empty() && folderText.front() == '/') { // a folder of this machine
        std::string text = folderText;
        std::replace(text.begin(), text.end(), '\\', '/');
        local = platform::ResolvePathCase(text);
    }
    else if (!EqualIgnoringCase(folderText, "C:\\"))
        local = platform::MapDosPath(folderText);
    std::error_code ec;
    // A failed mapping, an empty path or something that is no directory all lead home, and to "/"
    // when HOME is unset or empty.
    if (!local || local->empty() || !fs::is_directory(*local, ec)) {
        const char* home = std::getenv("HOME");
        local = fs::path(home && *home ? home : "/");
    }
    std::string folder = local->string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}
