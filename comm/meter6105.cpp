/*
 * Fetches the stored results of a 6105 meter over a cable or a modem and turns its printed listing
 * into lines of comma-separated text. The two Download functions open the channel and leave it in
 * the session, which Run6105 needs before it can start. Run6105 quietens the meter, waits for its
 * prompt, sets the print formats and reads the listing: a logged one goes line by line through
 * LoggedListing, an overall one is collected whole and given to ConvertOverallResults. The text is
 * gathered in memory and written to the result file once, at the end, with "FAIL" or "NO DATA" in
 * place of results that did not come. CheckResultFile, OverallEntries and KeepTaggedRecords work
 * on that finished text.
 */
#include "comm/meter6105.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>

#include "app/main_app.h"
#include "comm/busy_wait.h"
#include "comm/local_files.h"
#include "comm/serial_link.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/serial_port.h"

namespace meter6105 {

using comm6150::Text;

namespace {
bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// n characters from pos, as many as there are.
std::string Sub(std::string_view s, std::size_t pos, std::size_t n = std::string_view::npos)
{
    return pos >= s.size() ? std::string() : std::string(s.substr(pos, n));
}
bool IsSeparator(std::string_view s, std::size_t pos) { return pos < s.size() && (s[pos] == ',' || s[pos] == '.'); }
// The same cuts as views into s (no copy).
std::string_view SubView(std::string_view s, std::size_t pos, std::size_t n = std::string_view::npos)
{
    return pos >= s.size() ? std::string_view() : s.substr(pos, n);
}
std::string_view RightView(std::string_view s, std::size_t n)
{
    // A text shorter than n is returned whole.
    return s.substr(s.size() > n ? s.size() - n : 0);
}
std::string_view StripQuotesView(std::string_view text)
{
    if (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    // One of each is taken, in this order, so a closing quote followed by "\r\n" goes completely:
    // the line feed first, then the carriage return, then the quote.
    for (char c : {'\n', '\r', '"'})
        if (!text.empty() && text.back() == c)
            text.remove_suffix(1);
    return text;
}
// atoi of at most n characters of s from pos, read from a copy ended by a zero byte.
int NumberAt(std::string_view s, std::size_t pos, std::size_t n)
{
    // A view has no zero byte at its end, which atoi needs. The copy holds seven characters at
    // most; a position past the end gives an empty copy and so 0.
    char digits[8] = {};
    const std::string_view part = SubView(s, pos, n);
    part.copy(digits, std::min(part.size(), sizeof digits - 1));
    return std::atoi(digits);
}

// A listing holds at most this many lines, an overall listing at most this many bytes: a meter that
// never stops sending is cut off.
constexpr long kMaxListingLines = 2000000;
constexpr std::size_t kMaxOverallBytes = 16u << 20;
// The quietening gives up after this long.
constexpr std::uint32_t kMaxQuietening = 30000;
} // namespace

// ---- the result files

std::string FormatDate6105(std::string_view text)
{
    // An opening quote moves every column by one. Without it the day is at 0, the month name at 3
    // and the year at 7, so "15 Jun 1998" becomes "19980615".
    const bool quoted = !text.empty() && text[0] == '"';
    const std::size_t base = quoted ? 1 : 0;
    const int day = NumberAt(text, base, 2);
    const std::string_view name = SubView(text, base + 3, 3);
    const int year = NumberAt(text, base + 7, 4);
    static const struct {
        const char* name;
        int month;
    } kMonths[] = {{"Jan", 1}, {"Ene", 1}, {"Gen", 1}, {"Feb", 2}, {"Fev", 2}, {"Mar", 3}, {"M\xDFr", 3},
                   {"Apr", 4}, {"Avr", 4}, {"Abr", 4}, {"May", 5}, {"Mai", 5}, {"Mag", 5}, {"Jun", 6},
                   {"Giu", 6}, {"Jul", 7}, {"Lug", 7}, {"Aug", 8}, {"Aou", 8}, {"Ago", 8}, {"Sep", 9},
                   {"Set", 9}, {"Oct", 10}, {"Okt", 10}, {"Ott", 10}, {"Nov", 11}, {"Dec", 12}, {"Dez", 12},
                   {"Dic", 12}};
    // A name that is not in the table, which is compared with its exact case, leaves the month at
    // 3.
    int month = 3;
    for (const auto& m : kMonths)
        if (name == m.name) {
            month = m.month;
            break;
        }
    // The year, then the month and the day each of at least two characters (a zero before a single
    // digit), as "%d%02d%02d" prints them.
    char buffer[40];
    char* at = buffer;
    char* const end = buffer + sizeof buffer;
    at = std::to_chars(at, end, year).ptr;
    for (const int part : {month, day}) {
        if (part >= 0 && part < 10)
            *at++ = '0';
        at = std::to_chars(at, end, part).ptr;
    }
    // to_chars writes no zero byte, so the string is built from the two ends.
    return std::string(buffer, at);
}

// Fields count from 1. The line is a copy, cut down from the front until the wanted field stands
// first.
std::string GetCsvField(std::string line, int n)
{
    // A tab in the line means that tabs part the fields and commas are decimal signs:
    // "a<tab>1,5<tab>b" is read as "a,1.5,b", whose field 2 is "1.5". Both are changed in one
    // pass, so a new comma is not taken for an old one.
    if (Contains(line, "\t"))
        for (char& c : line)
            c = c == ',' ? '.' : c == '\t' ? ',' : c;
    // The carriage return becomes a comma so that the last field is closed like the others.
    if (!line.empty() && line.back() == '\r')
        line.back() = ',';
    for (int i = 1; i < n; ++i) {
        const std::size_t comma = line.find(',');
        // With fewer fields than n the last one is kept: field 5 of "a,b" is "b".
        if (comma == std::string::npos || comma == 0)
            break;
        line.erase(0, comma + 1);
    }
    const std::size_t comma = line.find(',');
    if (comma != std::string::npos && comma > 0)
        line.erase(comma);
    if (!line.empty() && line.front() == '"')
        line.erase(0, 1);
    // A comma can still be here only when the line began with one, as a lone carriage return does
    // after the change above; that line then gives an empty field.
    if (!line.empty() && line.back() == ',')
        line.pop_back();
    if (!line.empty() && line.back() == '"')
        line.pop_back();
    return line;
}

// Takes the first line off text and answers it without its line feed; a carriage return before
// that stays. An empty text gives 26 ">" characters, so a loop looking for the closing ">" finds
// it at the end of the text too.
std::string NextLine(std::string& text)
{
    if (text.empty())
        return std::string(26, '>');
    const std::size_t lf = text.find('\n');
    std::string line = text.substr(0, lf);
    text.erase(0, lf == std::string::npos ? text.size() : lf + 1);
    return line;
}

void WriteKeyValue(std::string_view key, std::string_view value, std::string& out)
{
    // Leading blanks of the value are dropped and trailing ones kept. A value of blanks alone is
    // written as the key and its comma.
    const std::size_t first = value.find_first_not_of(' ');
    value = first == std::string_view::npos ? std::string_view() : value.substr(first);
    out.append(key).append(",").append(value) += '\n';
}

std::string StripQuotes(std::string text)
{
    return std::string(StripQuotesView(text));
}

bool ConvertLoggedLine(std::string_view view, std::string& out, int& counter)
{
    // Lines of three characters or fewer hold no sample; they are passed over without counting as
    // an error.
    if (view.size() <= 3)
        return true;
    std::string line(view);
    // A colon at 3 marks a row that carries its own time, behind one leading character: time at 1,
    // levels at 11, 17 and perhaps 23, each five characters with its decimal sign fourth. Both
    // forms end as six columns: time, three levels, the P mark and the O mark.
    if (line[3] == ':') {
        if (line.size() <= 6 || line[6] != ':' || !IsSeparator(line, 14) || !IsSeparator(line, 20))
            return false;
        // A decimal comma would split a level into two columns, so it is made a point. The check
        // at 20 has also shown that the line is long enough for both writes.
        line[14] = line[20] = '.';
        out += Sub(line, 1, 8) + "," + Sub(line, 11, 5) + "," + Sub(line, 17, 5) + ",";
        if (line.size() > 26 && IsSeparator(line, 26)) {
            line[26] = '.';
            out += Sub(line, 23, 5);
        }
    } else {
        if (!IsSeparator(line, 3))
            return false;
        // A row without a time is numbered in tenths from the caller's counter: 0 gives "0.0", 7
        // gives "0.7" and 12 gives "1.2". The counter moves on only for such rows.
        std::string number = std::to_string(counter++);
        number.insert(number.size() - 1, ".");
        if (number[0] == '.')
            number.insert(0, "0");
        line[3] = '.';
        out += number + "," + Sub(line, 0, 5) + ",,";
    }
    out += ",";
    if (Contains(line, "P"))
        out += "P";
    out += ",";
    // The search begins at the second character. Each of the three marks that is found adds an "O"
    // of its own.
    for (char c : {'O', 'S', '\xFC'})
        if (line.find(c, 1) != std::string::npos)
            out += "O";
    out += "\n";
    return true;
}

namespace {
// NextLine over a text read once from the front: the text itself is never shortened, and each line
// is a view into it.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}
    std::string_view Next()
    {
        // Matches what NextLine gives at the end of its text. It is static because the returned
        // view must outlive the call.
        static constexpr char kEnd[] = ">>>>>>>>>>>>>>>>>>>>>>>>>>";
        static_assert(sizeof kEnd == 27);
        if (m_at >= m_text.size())
            return std::string_view(kEnd, 26);
        const std::size_t lf = m_text.find('\n', m_at);
        const std::size_t end = lf == std::string_view::npos ? m_text.size() : lf;
        const std::string_view line = m_text.substr(m_at, end - m_at);
        m_at = lf == std::string_view::npos ? m_text.size() : lf + 1;
        return line;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};
} // namespace

namespace {
// The level lines' keys by the first four characters of the line, compared exactly.
struct LevelKey {
    // Four characters with no zero byte behind them, hence the memcmp in LevelOf.
    char head[4];
    std::string_view key;
};
// The blanks count: "L1" with two blanks is a different head from "L10" with one. Several
// spellings share a key, so that later code has a single name to look for.
constexpr LevelKey kLevels[] = {
    {{'L', 'i', 'm', ' '}, "LIM"},  {{'L', 'I', 'm', ' '}, "LIM"},  {{'L', 'I', 'M', ' '}, "LIM"},
    {{'L', 'e', 'q', ' '}, "LEQ"},  {{'S', 'E', 'L', ' '}, "SEL"},  {{'I', 'E', 'L', ' '}, "SEL"},
    {{'L', 'A', 'E', ' '}, "SEL"},  {{'L', 'C', 'E', ' '}, "SEL"},  {{'L', 'L', 'E', ' '}, "SEL"},
    {{'L', '1', ' ', ' '}, "L1"},   {{'L', '5', ' ', ' '}, "L5"},   {{'L', '1', '0', ' '}, "L10"},
    {{'L', '5', '0', ' '}, "L50"},  {{'L', '9', '0', ' '}, "L90"},  {{'L', '9', '5', ' '}, "L95"},
    {{'L', '9', '9', ' '}, "L99"},  {{'L', 'T', 'm', '3'}, "LTM3"}, {{'L', 'T', 'm', '5'}, "LTM5"},
    {{'L', 'a', 'v', '4'}, "LAV4"}, {{'L', 'a', 'v', '5'}, "LAV5"}, {{'L', 'E', 'P', 'd'}, "LEPD"},
    {{'L', 'E', 'X', 'd'}, "LEPD"}};

// The key of a level line, or null when its first four characters name none.
const LevelKey* LevelOf(std::string_view line)
{
    // memcmp reads four characters whatever the view's length.
    if (line.size() < 4)
        return nullptr;
    for (const LevelKey& level : kLevels)
        if (std::memcmp(line.data(), level.head, 4) == 0)
            return &level;
    return nullptr;
}
} // namespace

void ConvertOverallResults(std::string& out, const std::string& text)
{
    // Every line is a view into text; nothing is copied but what is written. The records take about
    // as many bytes as the listing: room for them is made once, not by copies as they grow.
    out.reserve(out.size() + text.size());
    LineReader lines(text);
    // Skips lines up to one holding "----"; false when a ">" line came first.
    auto skipToRule = [&lines] {
        for (;;) {
            const std::string_view line = lines.Next();
            if (Contains(line, ">"))
                return false;
            if (Contains(line, "----"))
                return true;
        }
    };
    // The first rule closes the heading of the listing; with none there, nothing is written. Each
    // record then opens with a rule of its own.
    if (!skipToRule())
        return;
    for (;;) {
        if (!skipToRule())
            return;
        // Element 0 stays unused, so that L[i] is the i-th line after the rule. If the listing
        // ends early, the reader fills the rest with its ">" lines.
        std::string_view L[14];
        for (int i = 1; i <= 13; ++i)
            L[i] = lines.Next();
        WriteKeyValue("INS_RANGE", StripQuotesView(RightView(L[1], 10)), out);
        WriteKeyValue("INS_DETECT", SubView(L[1], 0, 8), out);
        WriteKeyValue("INS_PEAK_F", StripQuotesView(RightView(L[2], 2)), out);
        const std::size_t colon = L[2].find(':');
        WriteKeyValue("INS_FILTER",
                      colon == std::string_view::npos ? std::string_view() : SubView(L[2], colon + 2, 8),
                      out);
        WriteKeyValue("RECORD", RightView(L[4], 2), out);
        WriteKeyValue("START_DATE", FormatDate6105(SubView(L[6], 0, 11)), out);
        WriteKeyValue("START_TIME", StripQuotesView(RightView(L[6], 9)), out);
        WriteKeyValue("ELAP_TIME", StripQuotesView(RightView(L[7], 11)), out);
        WriteKeyValue("PAUSES", StripQuotesView(RightView(L[8], 6)), out);
        WriteKeyValue("OVERLD_PCT", SubView(RightView(L[9], 9), 0, 8), out);
        // The values of the maximum, minimum and level lines stand in five columns from 16;
        // WriteKeyValue drops the blanks before shorter ones.
        WriteKeyValue("MAX_P", SubView(L[11], 16, 5), out);
        WriteKeyValue("MAX_L", SubView(L[12], 16, 5), out);
        WriteKeyValue("MIN_L", SubView(L[13], 16, 5), out);
        for (;;) {
            const std::string_view line = lines.Next();
            if (const LevelKey* level = LevelOf(line)) {
                WriteKeyValue(level->key, SubView(line, 16, 5), out);
                // The LEPD line carries a second value at column 9, which gets a line of its own
                // under the key TE.
                if (level->key == "LEPD")
                    WriteKeyValue("TE", SubView(line, 9, 5), out);
            }
            // A rule closes the record with ">" and the outer loop looks for the next one; a ">"
            // in the listing closes the last record with "[EOF]". OverallEntries and
            // KeepTaggedRecords depend on these two marks.
            if (Contains(line, "----")) {
                out += ">\n";
                break;
            }
            if (Contains(line, ">")) {
                out += "[EOF]\n";
                return;
            }
        }
    }
}

bool LoggedListing::Line(std::string_view line, std::string& out)
{
    switch (m_step) {
    case 0:
        if (Contains(line, "6105"))
            m_step = 1;
        return true;
    case 1:
        // Column 0 is left out, so FormatDate6105 gets the date without its quote.
        out += "START_DATE," + FormatDate6105(Sub(line, 1, 11)) + "\n";
        if (line.size() > 16)
            out += "START_TIME," + Sub(line, 15, 8) + "\n";
        break;
    case 3: {
        out += "INS_RATE," + GetCsvField(std::string(line), 1) + "\n";
        long a = 0, b = 0;
        char c = 0;
        const std::string text(line);
        // A whole number gives one or two items and is the rate itself: 60 followed by a blank and
        // a letter gives 60. A number with a decimal sign gives three items, and whatever its
        // digits, the rate becomes 0.1.
        const int items = std::sscanf(text.c_str(), "\"%li%c%li", &a, &c, &b);
        if (items == 3 && (c == '.' || c == ','))
            m_rate = 0.1;
        else if (items >= 1 && items < 3)
            m_rate = static_cast<double>(a);
        break;
    }
    case 4:
        out += "INS_DETECT," + GetCsvField(std::string(line), 1) + "\n";
        break;
    case 5: {
        const std::size_t colon = line.find(':');
        out += "INS_FILTER," + (colon == std::string_view::npos ? std::string() : Sub(line, colon + 1, 7)) + "\n";
        const std::string rest = colon == std::string_view::npos ? std::string() : Sub(line, colon + 2);
        const std::size_t second = rest.find(':');
        out += "INS_PEAK_F," + (second == std::string::npos ? std::string() : Sub(rest, second + 1, 1)) + "\n";
        break;
    }
    case 6:
        out += "INS_RANGE," + GetCsvField(std::string(line), 1) + "\n";
        break;
    case 8: {
        // The divisor is two for each parameter: 6 for three, 4 when the third field is a "Pause"
        // and 2 for a line that holds just one.
        int n = 6;
        if (line.size() < 12) {
            // Leaves out the first character and the last three: of a line of seven characters, 1
            // to 3 remain.
            out += "PARAM1," + (line.size() > 4 ? Sub(line, 1, line.size() - 4) : std::string()) + "\n";
            out += "PARAM2,\nPARAM3,\n";
            n = 2;
        } else {
            out += "PARAM1," + GetCsvField(std::string(line), 2) + "\n";
            out += "PARAM2," + GetCsvField(std::string(line), 3) + "\n";
            const std::string third = GetCsvField(std::string(line), 4);
            if (Contains(third, "Pause")) {
                out += "PARAM3,\n";
                n = 4;
            } else {
                out += "PARAM3," + third + "\n";
            }
        }
        // Over a cable a rate of 0 expects no samples (no division by it); a modem counts it as 0.1 s.
        double expected = 0;
        // The samples the memory can hold, less those the free time still has room for, are the
        // samples stored. With 130048 bytes, one parameter, a rate of 1 and 36000 free seconds
        // that is 65024 - 36000 = 29024.
        if (!(m_cable && m_rate <= 0))
            expected = static_cast<double>(m_memory / n) - static_cast<double>(m_free) / std::max(m_rate, 0.1);
        // The two figures are estimates from separate answers and may cross; a negative count
        // becomes 0.
        m_expected = expected > 0 ? static_cast<long long>(expected) : 0;
        break;
    }
    default:
        if (m_step >= 10 && !ConvertLoggedLine(line, out, m_counter))
            return false;
        break;
    }
    ++m_step;
    return true;
}

long long LoggedListing::Position() const
{
    // The ten stands for the lines before the samples. With 100 samples expected, step 60 gives 60
    // and step 500 gives 110, so a listing longer than the estimate holds the position at its end.
    return m_step > 10 ? std::min<long long>(m_step, m_expected + 10) : 0;
}

long long MemoryBytes(std::string_view verAnswer)
{
    std::string text(verAnswer);
    // The memory is named in the third line, so two are dropped. A shorter answer, or one without
    // the number, gives 0.
    NextLine(text);
    NextLine(text);
    const std::string line = text.empty() ? std::string() : NextLine(text);
    const std::size_t at = line.find("LOGGING MEMORY:");
    long long m = 0;
    if (at == std::string::npos || std::sscanf(line.c_str() + at, "LOGGING MEMORY: %lld", &m) != 1)
        return 0;
    // One part in 128, rounded down, is taken off before the change from kilobytes to bytes: 128
    // gives 127 * 1024 = 130048, while 64 loses nothing and gives 65536.
    return (m - m / 128) * 1024;
}

long long FreeSeconds(std::string_view freeAnswer)
{
    const std::string text(freeAnswer);
    const std::size_t at = text.find("FREE LOG (HHH:MM):");
    long long h = 0, n = 0;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "FREE LOG (HHH:MM): %lld:%lld", &h, &n) != 2)
        return 0;
    // Hours and minutes to seconds: "12:30" gives (720 + 30) * 60 = 45000. An answer without both
    // numbers gives 0.
    return (60 * h + n) * 60;
}

std::vector<std::string> OverallEntries(std::string_view text)
{
    std::vector<std::string> entries;
    std::string entry;
    int k = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        end = end == std::string_view::npos ? text.size() : end + 1;
        // The line keeps its line feed, and at most 249 characters of it are looked at; the whole
        // line is still taken off the text.
        const std::string line(text.substr(0, std::min<std::size_t>(end, 249)));
        text.remove_prefix(end);
        if (Contains(line, "RECORD")) {
            ++k;
            // Numbers up to 9 get two leading blanks, to line up with the wider ones in a list.
            entry = (k <= 9 ? "  " : "") + std::to_string(k);
        }
        // The positions are the lengths of the keys with their commas: 11 for START_DATE and
        // START_TIME, 10 for ELAP_TIME, 4 for LEQ and 5 for LAV4.
        if (Contains(line, "START_DATE"))
            entry += "  " + Sub(line, 11, 8);
        if (Contains(line, "START_TIME"))
            entry += "  " + Sub(line, 11, 8);
        if (Contains(line, "ELAP_TIME"))
            entry += "  " + Sub(line, 10, 10);
        if (Contains(line, "LEQ"))
            entry += "  " + Sub(line, 4);
        if (Contains(line, "LIM"))
            entry += "  " + Sub(line, 4);
        if (Contains(line, "LAV"))
            entry += "  " + Sub(line, 5);
        if (Contains(line, ">") || Contains(line, "[EOF]")) {
            // A level is taken up to the end of its line and brings the line feed along, which is
            // dropped before the unit is added. Text after the last closing mark makes no entry.
            if (!entry.empty())
                entry.pop_back();
            entries.push_back(entry + " dB");
            entry.clear();
        }
    }
    return entries;
}

std::string KeepTaggedRecords(std::string text, std::size_t entries, const std::vector<bool>& tagged)
{
    const std::size_t eof = text.find("[EOF]");
    // Makes the last record end in ">" like the others. The "EOF]" left behind it is not reached
    // as long as entries is the number of records.
    if (eof != std::string::npos)
        text[eof] = '>';
    std::string result;
    // Records are taken from the front; at is where the rest begins (the text is never shortened).
    std::size_t at = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t mark = text.find('>', at);
        // A view into text, which must not be changed from here on.
        const std::string_view record =
            std::string_view(text).substr(at, mark == std::string::npos ? std::string::npos : mark - at);
        // The ">" and its line end, whichever form it has.
        std::size_t next = mark == std::string::npos ? text.size() : mark + 1;
        if (next < text.size() && text[next] == '\r')
            ++next;
        if (next < text.size() && text[next] == '\n')
            ++next;
        at = next;
        if (i < tagged.size() && tagged[i]) {
            // The mark goes between kept records, so it is written only once something has been
            // kept.
            if (result.size() > 5)
                result += ">\n";
            result += record;
        }
    }
    // The end mark was broken up above and is put back here. From "A", ">", "B", "[EOF]" on four
    // lines with only the second tagged, "B" and "[EOF]" remain; with nothing tagged, "[EOF]"
    // alone.
    if (!Contains(result, "[EOF]"))
        result += "[EOF]\n";
    return result;
}

// ---- the dialogue

namespace {
struct Dialogue {
    C6150Session& s;
    bool modem;
    CAnalyserChannel& port() { return *s.channel; }
    void Pause(std::uint32_t ms)
    {
        // The waits between commands are for the cable only.
        if (!modem)
            BusyWait(ms);
    }
    // One command and a read up to ">" whose result is not used.
    void Setup(const char* command)
    {
        std::string answer;
        port().RawWrite(command);
        port().RawReadUntil(answer, 200, 10000, ">");
    }
    std::string Ask(const char* command)
    {
        std::string first, second;
        port().RawWrite(command);
        // The first line that comes back is read and dropped; the answer is what follows, up to
        // the prompt's ">". MemoryBytes counts its lines from there.
        port().RawReadUntil(first, 200, 1000, "\n");
        port().RawReadUntil(second, 200, 1000, ">");
        return second;
    }
    void RestartAutolog()
    {
        std::string answer;
        port().RawWrite("Autol l\r");
        BusyWait(500);
        port().RawReadUntil(answer, 200, 20000, ">");
        port().RawWrite("cont\r");
    }
    void Quieten()
    {
        std::string text;
        // A read that does not fill up means the meter is not sending a stream, and no break is
        // sent.
        if (port().RawRead(text, 200, 333) != 0)
            return;
        // Control-C, to stop a listing or log that is still running.
        port().RawWrite("\x03");
        platform::Clock& clock = platform::CurrentClock();
        const std::uint32_t start = clock.TickCount();
        std::uint32_t last = start;
        for (;;) {
            const int rc = port().RawRead(text, 200, 333);
            // A line that is gone (or a transfer cancelled) has nothing left to quieten: the prompt's
            // read then says so.
            if (rc != RS232_OK && rc != RS232_TIMEOUT)
                break;
            const bool full = rc == RS232_OK;
            const std::uint32_t now = clock.TickCount();
            if (full)
                last = now;
            else if (now - last >= 1000)
                break;
            if (now - start >= kMaxQuietening)
                break;
        }
    }
};
} // namespace

int Download6105(C6150Session& s, std::string_view command, const std::filesystem::path& path)
{
    // The old channel must be closed first, as the same port may be opened again below. The
    // setting counts ports from 1 and OpenChannel from 0.
    comm6150::ClosePort(s);
    const int port = GetMainApp().GetProfileInt("ASK6105", "COM Port", 2, true, false) - 1;
    const std::int32_t rate = GetMainApp().GetProfileInt("ASK6105", "Baud Rate", 9600, true, false);
    s.owned = comm6150::OpenChannel(port, rate, {1, 1, 1, 0, 0});
    if (!s.owned) {
        ShowCommError(PortOpenFailureText(port), "");
        return 0;
    }
    // The session owns the channel through s.owned; s.channel only points to it and is valid until
    // the port is closed.
    s.channel = s.owned.get();
    return Run6105(s, command, path, false, false);
}

int Download6105ByModem(C6150Session& s, std::string_view command, const std::filesystem::path& path,
                        bool restartAutolog)
{
    comm6150::ClosePort(s);
    // The settings are read anew for each call, with those in the session as the starting values
    // passed in.
    s.modem = comm6150::LoadModemSettings(s.modem);
    s.owned = comm6150::OpenChannel(s.modem.port, s.modem.rate, {1, 1, 0, 1, 0});
    if (!s.owned) {
        ShowCommError(PortOpenFailureText(s.modem.port), "");
        return 0;
    }
    s.channel = s.owned.get();
    return Run6105(s, command, path, true, restartAutolog);
}

namespace {
std::mutex g_cursorMutex;
WaitCursorShower g_quieteningCursor;
} // namespace

WaitCursorShower SetQuieteningCursor(WaitCursorShower shower)
{
    std::lock_guard lock(g_cursorMutex);
    // The swap hands back the former function, so that a caller can restore it afterwards.
    std::swap(shower, g_quieteningCursor);
    return shower;
}

int Run6105(C6150Session& s, std::string_view commandText, const std::filesystem::path& path, bool modem,
            bool restartAutolog)
{
    // Answers 1 when the result file was written and 0 on a failure or a cancel. s.channel must be
    // open by now.
    Dialogue d{s, modem};
    // The dial-up's status window stays open until the routine returns.
    std::unique_ptr<comm6150::DialStatus> status;
    if (modem) {
        s.ConnectedByModem = false;
        if (!comm6150::DialRemoteSite(s, &status))
            return 0;
        status->SetText(Text(710));
        WaitCursorShower cursor;
        {
            // The function is copied under the lock and called outside it, so it may call
            // SetQuieteningCursor itself without a deadlock.
            std::lock_guard lock(g_cursorMutex);
            cursor = g_quieteningCursor;
        }
        if (cursor)
            cursor(true);
        d.Quieten();
        if (cursor)
            cursor(false);
    } else {
        d.Quieten();
    }
    std::string answer;
    d.port().RawWrite("\r");
    // Without a prompt nothing further is sent, and the result file has not been touched.
    if (d.port().RawReadUntil(answer, 200, 10000, ">") != 0) {
        ShowCommError("", Text(1040));
        return 0;
    }
    d.Setup("PAUSE\r");
    d.Pause(400);
    d.Setup("autolog off\r");
    if (!modem) {
        d.Pause(400);
        d.Setup("Ha x\r");
    }
    d.Pause(400);
    d.Setup("Format L_R SP SH\r");
    d.Pause(400);
    d.Setup("Format O_R SH\r");

    // Begun before the listing is asked for, so that a folder that cannot be written is found
    // before a long transfer and not after it.
    platform::FileInFolder file;
    if (!comm6150::BeginLocalFile(file, path)) {
        ShowCommError("", Text(1041));
        return 0;
    }
    const std::string command(commandText);
    const bool logged = Contains(command, "PRINT L_R");
    const bool overall = !modem && Contains(command, "PRINT ALL");
    // Every way out from here on passes through this once: it writes and commits the text, and
    // drops DTR on a modem line. A failed write turns a success into 0 but adds no second message
    // to a failure.
    auto finish = [&](const std::string& text, int result) {
        const bool written = file.Write(text) && file.Commit();
        if (modem)
            d.port().SetDTR(0);
        if (!written && result != 0) {
            // The answer arrived but could not be kept: said, and not a success.
            ShowCommError(file.Why(), Text(1041));
            return 0;
        }
        return result;
    };
    // A command that asks for neither listing still leaves an empty file and counts as done.
    if (!logged && !overall)
        return finish("", 1);

    if (overall) {
        d.Pause(400);
        d.port().RawWrite("Print all\r");
        BusyWait(500);
        std::string listing, piece;
        int pieces = 0;
        // The listing has no end mark of its own to wait for: the loop runs until a read brings no
        // carriage return in time, and what that read holds should be the prompt.
        while (d.port().RawReadUntil(piece, 200, 1000, "\r") == 0) {
            ++pieces;
            listing += piece;
            if (listing.size() > kMaxOverallBytes)
                break;
        }
        listing += "\n";
        const std::string last = piece;
        std::string off;
        d.port().RawWrite("off\r");
        BusyWait(2);
        d.port().RawReadUntil(off, 200, 5000, "OFF");
        // No prompt in the last read means that the listing broke off, and a part of it is not
        // passed on as a result.
        if (!Contains(last, "> ") || listing.size() > kMaxOverallBytes)
            return finish("FAIL", 0);
        std::string out;
        // Four pieces or fewer are taken as a listing without records.
        if (pieces > 4)
            ConvertOverallResults(out, listing);
        else
            out = "NO DATA\n";
        return finish(out, 1);
    }

    d.Pause(400);
    // Both answers are needed before the listing starts, since LoggedListing estimates the number
    // of samples from them.
    const long long memory = MemoryBytes(d.Ask("VER\r"));
    d.Pause(400);
    const long long freeSeconds = FreeSeconds(d.Ask("FREE\r"));
    d.Pause(400);
    d.port().RawWrite("Print L_R");
    BusyWait(1);
    // What has come in so far is thrown away before the carriage return starts the printing, so it
    // cannot be read as the first line of the listing.
    d.port().RawFlushInput();
    d.port().RawWrite("\r");
    std::unique_ptr<platform::Progress> progress = platform::CurrentPrompts().BeginTransferProgress(Text(691), true);
    LoggedListing listing(memory, freeSeconds, !modem);
    std::string out, line;
    long lines = 0;
    bool cancelled = false;
    while (d.port().RawReadUntil(line, 200, 1000, "\n") == 0) {
        if (progress->IsCancelled()) {
            cancelled = true;
            break;
        }
        if (Contains(line, "ERROR")) {
            if (modem)
                d.RestartAutolog();
            else
                d.port().RawWrite("off\n");
            BusyWait(1000);
            finish(out + "NO DATA\n", 0);
            progress.reset();
            platform::CurrentPrompts().MessageBox(Text(674), "", platform::MB_OK);
            return 0;
        }
        if (!listing.Line(line, out)) {
            finish("FAIL", 0);
            ShowCommError("", "");
            return 0;
        }
        // The counts are 64 bits wide and the progress bar takes 32, so they are capped and not
        // cut off.
        progress->SetRange(0, static_cast<std::int32_t>(std::min<long long>(listing.RangeEnd(), INT32_MAX)));
        progress->SetPosition(static_cast<std::int32_t>(std::min<long long>(listing.Position(), INT32_MAX)));
        if (++lines > kMaxListingLines)
            return finish("FAIL", 0);
    }
    // Asked again after the loop, because a cancel can also end the read itself. The lines
    // converted so far are still written, with 0 as the result.
    if (cancelled || progress->IsCancelled() || d.port().IsCancelled()) {
        d.port().BeginStop();
        d.port().RawWrite("\x03");
        d.port().RawFlushInput();
        return finish(out, 0);
    }
    progress->SetPosition(static_cast<std::int32_t>(std::min<long long>(listing.RangeEnd(), INT32_MAX)));
    progress.reset();
    if (!modem) {
        const std::string last = line;
        std::string off;
        d.port().RawWrite("off\r");
        d.port().RawReadUntil(off, 200, 5000, "OFF");
        // Over a cable the read that ended the loop must hold the prompt, as for the overall
        // listing; over a modem this is not asked.
        if (!Contains(last, "> "))
            return finish("FAIL", 0);
        return finish(out, 1);
    }
    if (restartAutolog) {
        if (status)
            status->SetText(Text(711));
        d.RestartAutolog();
        BusyWait(1000);
    }
    return finish(out, 1);
}

ResultCheck CheckResultFile(const std::filesystem::path& path, bool emptyIsFail)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ResultCheck::Unreadable;
    std::string line;
    char c = 0;
    // Only the first line counts, and no more than 100 characters of it. That is enough, as
    // Run6105 writes "FAIL" as the whole text.
    while (line.size() < 100 && in.get(c) && c != '\n')
        line += c;
    // An empty first line is what a command without a listing leaves, so the caller says whether
    // that is a failure.
    if (Contains(line, "FAIL") || (emptyIsFail && line.empty()))
        return ResultCheck::Fail;
    if (Contains(line, "NO DATA"))
        return ResultCheck::NoData;
    return ResultCheck::Good;
}

} // namespace meter6105
