#include "comm/analyser6150_answers.h"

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

std::string StripEnds(std::string_view s)
{
    if (s.size() < 2)
        return {};
    return std::string(s.substr(1, s.size() - 2));
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
} // namespace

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
    listing += ',';
    return listing;
}

bool IsPlainName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.front() == ' ' || name.back() == ' ')
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    return true;
}

std::vector<ListItem> ListingItems(std::string_view answer, bool backup, std::vector<std::string>* refused)
{
    static constexpr std::string_view kFetched[] = {".TOM", ".S3", ".S1", ".FFT"};
    std::vector<ListItem> items;
    const std::string text = ListingOf(answer);
    std::string_view rest(text);
    // One field from the front of rest, as TakeField does, without copying what is left.
    auto take = [&rest]() -> std::string_view {
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos)
            return {};
        const std::string_view field = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);
        return field;
    };
    while (!rest.empty()) {
        const std::string_view rawName = take();
        const std::string_view rawInfo = take();
        if (rawName.empty() && rawInfo.empty() && rest.find(',') == std::string_view::npos)
            break;
        const bool folder = Contains(rawInfo, kDirWord);
        std::string name = StripEnds(rawName);
        std::string info = StripEnds(rawInfo);
        if (!info.empty() && info.back() == '"')
            info.pop_back();
        if (name.empty())
            break;
        if (!folder)
            name = Upper(std::move(name));
        const bool fetched = !folder && [&] {
            for (std::string_view ext : kFetched)
                if (Contains(name, ext))
                    return true;
            return false;
        }();
        if (!folder && !fetched)
            continue;
        if (!IsPlainName(name)) {
            if (refused)
                refused->push_back(name);
            continue;
        }
        if (folder) {
            const bool tagged = Contains(name, ".SI") || (backup && Contains(name, ".BA"));
            items.push_back({name, {}, {}, 1, tagged ? 1 : 0});
            continue;
        }
        ListItem file{name, info.size() > 18 ? info.substr(18) : std::string(), info.substr(0, 17), 0, 1};
        if (backup) {
            items.push_back(std::move(file));
            continue;
        }
        if (info.empty())
            continue;
        for (std::string_view ext : kFetched)
            if (Contains(name, ext))
                items.push_back(file);
    }
    return items;
}

std::vector<std::string> DirectoryBoxEntries(std::string_view current, bool internalDisk)
{
    std::vector<std::string> entries;
    entries.emplace_back(internalDisk ? "[Memory Card]" : "[Internal Disk]");
    std::string text(current);
    while (text.size() > 3) {
        const std::size_t slash = text.rfind('\\');
        if (slash == std::string::npos)
            break;
        text.erase(slash);
        if (!text.empty() && text.back() == ':')
            text += '\\';
        entries.push_back(text);
    }
    entries.emplace_back(current);
    return entries;
}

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
    const long long value = std::strtoll(number.c_str(), &end, 0);
    if (end == number.c_str() || errno == ERANGE)
        return false;
    return value == static_cast<long long>(sum);
}

std::uint16_t Sum16(std::uint16_t start, const unsigned char* bytes, std::size_t count)
{
    std::uint32_t sum = start;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<std::uint16_t>(sum);
}

std::vector<std::string> SplitNames(std::string_view list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t blank = list.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? list.size() : blank;
        if (end > start)
            names.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace comm6150
