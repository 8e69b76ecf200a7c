/*
 * Holds the setup's checks and small calculations that need no window: whether a typed destination
 * is acceptable, how a group list splits into names, and how a percentage text becomes the filled
 * part of a progress bar. The functions keep no state, and the path check learns about drives
 * through a callback.
 */
#include "install/setup/setup_checks.h"

namespace install {

namespace {

std::string UpperPath(std::string_view text)
{
    std::string upper;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') {
            upper += char(c - 'a' + 'A');
        } else if (c == '\xC3' && i + 1 < text.size() &&
                   (text[i + 1] == '\xA4' || text[i + 1] == '\xB6' || text[i + 1] == '\xBC')) {
            // ä ö ü in UTF-8 become Ä Ö Ü
            upper += c;
            // Both bytes are consumed in one step: ü, C3 BC, becomes C3 9C.
            upper += char(text[++i] - 0x20);
        } else {
            upper += c;
        }
    }
    return upper;
}

// The length of the allowed character at text[i], 0 when it is not allowed.
std::size_t AllowedAt(std::string_view text, std::size_t i)
{
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
        return 1;
    // Neither the dot nor the colon is in this set, so "APP.1" is refused.
    if (std::string_view("\\ !#$%&'()-@^_{}~`").find(char(c)) != std::string_view::npos)
        return 1;
    if (c == 0xC3 && i + 1 < text.size()) {
        // ü ä ö Ä Ö Ü ß
        unsigned char d = static_cast<unsigned char>(text[i + 1]);
        if (d == 0xBC || d == 0xA4 || d == 0xB6 || d == 0x84 || d == 0x96 || d == 0x9C || d == 0x9F)
            return 2;
    }
    return 0;
}

} // namespace

// Works on a trimmed, upper-case copy and returns just the verdict. A path with a drive is refused
// when driveExists is empty.
bool IsValidSetupPath(std::string_view typed, const std::function<bool(char drive)>& driveExists)
{
    std::string path = UpperPath(typed);
    std::size_t first = path.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    path = path.substr(first, path.find_last_not_of(' ') - first + 1);
    if (path.size() >= 2 && path[1] == ':' && !(driveExists && driveExists(path[0])))
        return false;
    if (path.find_first_of("*?") != std::string::npos)
        return false;
    // With the backslash added, "C:" and "C:\" look alike to the root check.
    if (path.back() != '\\')
        path += '\\';
    if (path.size() == 3 && path[1] == ':' && path[0] >= 'A' && path[0] <= 'Z')
        return false; // the bare root of a drive
    if (path.find("\\\\") != std::string::npos)
        return false;
    std::size_t start = 0;
    // Skips the drive, whose colon AllowedAt would refuse.
    if (path.size() >= 2 && path[1] == ':')
        start = 2;
    if (start < path.size() && path[start] == '\\')
        ++start;
    for (std::size_t i = start; i < path.size();) {
        std::size_t length = AllowedAt(path, i);
        if (!length)
            return false;
        i += length;
    }
    return true;
}

std::vector<std::string> SplitGroupList(std::string_view groups)
{
    std::vector<std::string> names;
    while (!groups.empty()) {
        std::size_t end = groups.find_first_of("\r\n");
        std::string_view name = groups.substr(0, end);
        // "A\r\nB" yields an empty piece between the two line-end characters, dropped here.
        if (!name.empty())
            names.emplace_back(name);
        if (end == std::string_view::npos)
            break;
        groups.remove_prefix(end + 1);
    }
    return names;
}

int PercentOfText(std::string_view text)
{
    if (text.empty())
        return 0;
    // Drops the last character, whatever it is: "45%" gives 45. Stopping at 100 also keeps long
    // digit strings from overflowing.
    text.remove_suffix(1);
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value >= 100)
            return 100;
    }
    return value;
}

BarRect CopyBarRect(BarRect frame, int percent)
{
    if (percent <= 0)
        return {};
    if (percent > 100)
        percent = 100;
    int width = frame.right - frame.left;
    // For a frame from 10 to 212, 50 percent fills 12 to 110 and 100 percent ends at 210, two
    // short of the edge.
    return {frame.left + 2, frame.top + 2, frame.left + (width - 2) * percent / 100, frame.bottom - 2};
}

} // namespace install
