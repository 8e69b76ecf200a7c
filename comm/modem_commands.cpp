/*
 * Turns stored modem settings and modem answers into the strings and numbers a dial-up works with.
 * The functions keep no state and do no port access, so they can be called in any order;
 * DialCommand builds on SplitSiteEntry, and the button functions go by positions in kModemRates.
 */
#include "comm/modem_commands.h"

namespace modem {

std::vector<std::string> InitPieces(std::string_view init)
{
    std::string text(init);
    const std::string_view tail = std::string_view(text).substr(text.size() >= 4 ? text.size() - 4 : 0);
    // The tail is at most four characters, so a hit means the text already ends in the mark. The
    // loop below drops whatever follows the last mark, so this step keeps the final piece; an
    // empty init gives one empty piece.
    if (tail.find("<cr>") == std::string_view::npos)
        text += "<cr>";
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cr = text.find("<cr>", start);
        if (cr == std::string::npos)
            break;
        pieces.push_back(text.substr(start, cr - start));
        start = cr + 4;
    }
    return pieces;
}

int RegisterS7(std::string_view answer)
{
    if (answer.substr(0, 5) == "ATS7?")
        answer.remove_prefix(5);
    // The order matters, as each check drops at most one character: "\r\r\n050" loses all three
    // control characters and gives 50.
    for (char c : {'\n', '\r', '\n', '\r', '\n', ' ', ' '})
        if (!answer.empty() && answer.front() == c)
            answer.remove_prefix(1);
    answer = answer.substr(0, 3);
    int value = 0;
    std::size_t i = 0;
    while (i < answer.size() && answer[i] == ' ')
        ++i;
    for (; i < answer.size() && answer[i] >= '0' && answer[i] <= '9'; ++i)
        value = value * 10 + (answer[i] - '0');
    return value;
}

std::uint32_t CarrierWait(int s7)
{
    // Widened before adding, so a large S7 cannot overflow; 50 gives 52000, while 28 or less gives
    // 30000.
    const std::int64_t wait = (static_cast<std::int64_t>(s7) + 2) * 1000;
    return wait < 30000 ? 30000u : static_cast<std::uint32_t>(wait);
}

std::pair<std::string, std::string> SplitSiteEntry(std::string_view entry)
{
    const std::size_t slash = entry.find('\\');
    if (slash == std::string_view::npos)
        return {std::string(), std::string(entry)};
    return {std::string(entry.substr(0, slash)), std::string(entry.substr(slash + 1))};
}

std::string DialCommand(std::string_view dialString, std::string_view siteEntry)
{
    const auto [prefix, number] = SplitSiteEntry(siteEntry);
    return std::string(dialString) + prefix + " " + number;
}

std::vector<std::string> SiteNames(std::string_view list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = list.find('\\', start);
        if (slash == std::string_view::npos)
            break;
        names.emplace_back(list.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

std::string SiteListText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + "\\";
    return text;
}

int ModemRateButton(std::int32_t rate)
{
    // Relies on the table falling: 57600 passes 115200 and 76800 and gives 2.
    for (std::size_t i = 0; i < kModemRates.size(); ++i)
        if (kModemRates[i] <= rate)
            return static_cast<int>(i);
    return 0;
}

std::int32_t DialRate(std::int32_t rate) { return rate <= 0 ? 115200 : rate; }

int ModemTestIndex(int button)
{
    static constexpr int kIndex[] = {6, 5, 4, 3, 3, 2, 1, 0};
    return button >= 0 && button < 8 ? kIndex[button] : 3;
}

int ModemButtonOfTestIndex(int index)
{
    // 2400, 4800, 9600, 19200, 38400, 76800, 115200.
    static constexpr int kButton[] = {7, 6, 5, 4, 2, 1, 0};
    // Index 3 gives button 4, so button 3 does not survive a round trip through ModemTestIndex.
    return index >= 0 && index < 7 ? kButton[index] : -1;
}

} // namespace modem
