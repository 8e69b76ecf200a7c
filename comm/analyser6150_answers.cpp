/*
 * Takes apart the text lines an analyser answers with and checks the sum of a data block; it opens
 * no port and keeps no state between calls. A directory answer is a head, a comma, then pairs of
 * name and info fields, which are either walked pair by pair over a shrinking string or turned
 * into list rows in one go. The other routines work out folder paths, read a frame length, compare
 * block sums with their trailer and split a blank-separated list.
 */
#include "comm/analyser6150_answers.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>

namespace comm6150 {

namespace {
constexpr std::string_view kDirWord = "\"DIR\"";

// The text before the first comma; the text keeps what follows it. No comma: empty, text unchanged.
std::string TakeField(std::string& text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return {};
    std::string field = text.substr(0, comma);
    text.erase(0, comma + 1);
    return field;
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
} // namespace

// Takes one pair off the front of text, so repeated calls walk a listing. The name keeps its
// quotes. Once no comma is left, name comes back empty and text stays as it is, so a caller's loop
// must stop on the empty name.
bool ParseDirEntry(std::string& text, std::string& name)
{
    name = TakeField(text);
    const std::string type = TakeField(text);
    return Contains(type, kDirWord);
}

std::string ListingOf(std::string_view answer)
{
    const std::size_t comma = answer.find(',');
    if (comma == std::string_view::npos)
        return {};
    std::string listing(answer.substr(comma + 1));
    // TakeField only yields a field that a comma follows; without this one the last field would
    // never come out.
    listing += ',';
    return listing;
}

bool IsPlainName(std::string_view name)
{
    // An inner blank cannot travel in the download list (its names are separated by blanks), and
    // ".." anywhere in a name is refused with "." itself.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    // The bytes are unsigned so that those from 0x80 up pass; as signed values they would be
    // negative and fail the blank test. Separators and the colon are refused so that a name cannot
    // carry a path.
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    return true;
}

// Folders keep their letter case and are listed in both modes; files need one of the four
// extensions. Names that are not plain go to refused, if given, but a file without a fetched
// extension is dropped before that test and is not reported. An empty name ends the listing.
std::vector<ListItem> ListingItems(std::string_view answer, bool backup, std::vector<std::string>* refused)
{
    std::vector<ListItem> items;
    const std::size_t first = answer.find(',');
    if (first == std::string_view::npos)
        return items;
    // The text after the first comma; the comma appended by the callers is the end of the text.
    std::string_view rest = answer.substr(first + 1);
    items.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), ',')) / 2 + 1);
    bool ended = false;
    auto take = [&rest, &ended]() -> std::string_view {
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            // The last field runs to the end (where the appended comma stands).
            if (ended)
                return {};
            ended = true;
            const std::string_view field = rest;
            rest = {};
            return field;
        }
        const std::string_view field = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);
        return field;
    };
    auto strip = [](std::string_view s) { return s.size() < 2 ? std::string_view() : s.substr(1, s.size() - 2); };
    while (!ended || !rest.empty()) {
        const std::string_view rawName = take();
        const std::string_view rawInfo = take();
        const bool folder = Contains(rawInfo, kDirWord);
        const std::string_view nameView = strip(rawName);
        std::string_view info = strip(rawInfo);
        // On the last field a line end may follow the quote: strip then takes the line feed, and
        // the closing quote is still there to remove.
        if (!info.empty() && info.back() == '"')
            info.remove_suffix(1);
        if (nameView.empty())
            break;
        // One pass: the name (a file's in upper case), whether it is plain, and the fetched
        // extensions it holds.
        std::string name(nameView);
        bool plain = IsPlainName(nameView);
        int matches = 0;
        if (!folder) {
            for (char& c : name)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            // Each of the four texts counts once, however often the name holds it.
            unsigned found = 0;
            for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
                const std::string_view after = std::string_view(name).substr(dot + 1);
                unsigned bit = 1;
                for (std::string_view ext : {"TOM", "S3", "S1", "FFT"}) {
                    if (after.substr(0, ext.size()) == ext)
                        found |= bit;
                    bit <<= 1;
                }
            }
            matches = std::popcount(found);
            if (matches == 0)
                continue;
        }
        if (!plain) {
            if (refused)
                refused->push_back(std::move(name));
            continue;
        }
        if (folder) {
            const bool tagged = Contains(name, ".SI") || (backup && Contains(name, ".BA"));
            items.push_back({std::move(name), {}, {}, 1, tagged ? 1 : 0});
            continue;
        }
        if (!backup && info.empty())
            continue;
        // The first 17 characters and those from 18 on become two columns, and the one between is
        // dropped. The size test matters because substr(18) throws on a shorter text.
        ListItem row{std::move(name), info.size() > 18 ? std::string(info.substr(18)) : std::string(),
                     std::string(info.substr(0, 17)), 0, 1};
        // In import mode a file gets one row for each extension found: "X.S1.TOM" is listed twice,
        // "X.TOM.TOM" once. Backup lists it once.
        for (int i = 1; i < (backup ? 1 : matches); ++i)
            items.push_back(row);
        items.push_back(std::move(row));
    }
    return items;
}

// The first entry names the other disk, then come the parents, nearest first, and last the current
// folder. "C:\DATA\JOBS" gives "C:\DATA", "C:\", "C:\DATA\JOBS" after the disk entry.
std::vector<std::string> DirectoryBoxEntries(std::string_view current, bool internalDisk)
{
    std::vector<std::string> entries;
    entries.emplace_back(internalDisk ? "[Memory Card]" : "[Internal Disk]");
    std::string text(current);
    while (text.size() > 3) {
        const std::size_t slash = text.rfind('\\');
        if (slash == std::string::npos)
            break;
        std::string parent = text.substr(0, slash);
        // A bare "C:" would mean the drive's current folder, so the root gets its backslash back.
        if (!parent.empty() && parent.back() == ':')
            parent += '\\';
        // A long drive part ("AB:\") is its own parent: the walk ends there.
        if (parent == text)
            break;
        text = std::move(parent);
        entries.push_back(text);
    }
    entries.emplace_back(current);
    return entries;
}

// "C:\DATA" gives "C:\"; a root, or a text without a backslash, comes back unchanged.
std::string ParentFolder(std::string_view folder)
{
    std::string text(folder);
    if (text.size() <= 3)
        return text;
    const std::size_t slash = text.rfind('\\');
    if (slash == std::string::npos)
        return text;
    text.erase(slash);
    if (!text.empty() && text.back() == ':')
        text += '\\';
    return text;
}

std::string FolderOfPathAnswer(std::string_view answer)
{
    const std::size_t at = answer.find(":SE:M_PAT ");
    if (at != std::string_view::npos)
        answer.remove_prefix(at);
    if (answer.size() < 13)
        return "C:\\";
    // The 10 characters of the head and the opening quote go in front, the closing quote and the
    // line end behind: an answer of 20 characters with "C:\DATA" in quotes leaves 7. An empty
    // folder or one starting with "A" falls back to "C:\".
    std::string folder(answer.substr(11, answer.size() - 13));
    if (folder.empty() || folder.front() == 'A')
        return "C:\\";
    return folder;
}

std::optional<int> FrameLengthOfAnswer(std::string_view answer)
{
    const std::size_t blank = answer.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    std::size_t i = blank;
    while (i < answer.size() && answer[i] == ' ')
        ++i;
    long value = 0;
    std::size_t digits = 0;
    // Nine digits at most keep the value within a 32-bit long.
    while (i < answer.size() && answer[i] >= '0' && answer[i] <= '9' && digits < 9) {
        value = value * 10 + (answer[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || value < 4 || value > 1000)
        return std::nullopt;
    return static_cast<int>(value);
}

bool TrailerMatches(std::string_view trailer, std::uint16_t sum)
{
    if (trailer.empty() || trailer.front() != ',')
        return false;
    const std::string number(trailer.substr(1));
    if (number.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 also accepts "0x1F" as 31 and reads a leading zero as octal. Text after the number,
    // such as a line end, is ignored; errno is cleared first because strtoll sets it only on
    // failure.
    const long long value = std::strtoll(number.c_str(), &end, 0);
    if (end == number.c_str() || errno == ERANGE)
        return false;
    return value == static_cast<long long>(sum);
}

// Passing the last result as start lets a block be summed in pieces with the same outcome as in
// one run. Only the low 16 bits are kept, so 65535 plus a byte of 1 gives 0.
std::uint16_t Sum16(std::uint16_t start, const unsigned char* bytes, std::size_t count)
{
    std::uint32_t sum = start;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<std::uint16_t>(sum);
}

// Bytes from 0x80 up count as negative: a single 0xFF from start 0 gives 65535, where Sum16 gives
// 255.
std::uint16_t SignedSum16(std::uint16_t start, const unsigned char* bytes, std::size_t count)
{
    std::uint32_t sum = start;
    for (std::size_t i = 0; i < count; ++i)
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(bytes[i])));
    return static_cast<std::uint16_t>(sum);
}

std::vector<std::string> SplitNames(std::string_view list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t blank = list.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? list.size() : blank;
        // Several blanks in a row, or one at either end, yield no empty names.
        if (end > start)
            names.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace comm6150
