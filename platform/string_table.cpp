/*
 * Turns the embedded text into a map by id and a list of rejected lines, both built together on
 * the first call that needs either. After that the table is constant, which is why a pointer into
 * it can be handed out. A bad line is recorded and skipped, so the lines after it still load.
 */
#include "platform/string_table.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace platform {

extern const unsigned char kStringTableData[];
extern const std::size_t kStringTableSize;

namespace {

// Works in one pass from the left, so a pair of backslashes is used up before the letter after it
// is looked at: \\n gives a backslash and an n, not a line break. An unknown escape or a lone
// final backslash stays as written.
std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[i + 1];
            if (n == 'n' || n == 't' || n == '\\') {
                out += n == 'n' ? '\n' : n == 't' ? '\t' : '\\';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

struct Table {
    std::unordered_map<unsigned, std::string> texts;
    std::vector<std::string> problems;

    Table()
    {
        std::string_view data(reinterpret_cast<const char*>(kStringTableData), kStringTableSize);
        std::size_t lineNo = 0;
        while (!data.empty()) {
            std::size_t end = data.find('\n');
            std::string_view line = data.substr(0, end);
            data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
            ++lineNo;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty() || line.front() == '#')
                continue;
            std::size_t tab = line.find('\t');
            unsigned id = 0;
            // Without a tab the range is empty and the parse fails. An id such as 12x parses as 12
            // but stops short of the tab, which the ptr test below refuses.
            auto [ptr, ec] =
                std::from_chars(line.data(), line.data() + (tab == std::string_view::npos ? 0 : tab), id);
            if (tab == std::string_view::npos || tab == 0 || ec != std::errc() || ptr != line.data() + tab) {
                problems.push_back("not \"id<TAB>text\": " + std::string(line));
                continue;
            }
            if (!texts.emplace(id, Unescape(line.substr(tab + 1))).second)
                problems.push_back("id " + std::to_string(id) + " given twice: " + std::string(line));
        }
    }
};

const Table& TheTable()
{
    static const Table table; // parsed once, on first use
    return table;
}

} // namespace

const std::string* FindResourceString(unsigned id)
{
    const auto& texts = TheTable().texts;
    auto it = texts.find(id);
    return it == texts.end() ? nullptr : &it->second;
}

std::vector<std::string> StringTableProblems()
{
    return TheTable().problems;
}

} // namespace platform
