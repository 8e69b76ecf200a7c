/*
 * Loads kit files under a size limit and answers lookups in profile text already in memory. A
 * caller reads a whole file with ReadKitFile and hands the same text to FindProfileString or
 * ProfileString, which scan it from the top on each call, so no state is kept in between.
 * DecimalCount and CNumber turn text into numbers through the shared Digits.
 */
#include "install/setup/setup_settings.h"

#include <cerrno>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace install {

namespace {

std::string_view Trim(std::string_view text)
{
    const char* space = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Folds ASCII letters alone and ignores the locale: an umlaut matches only when its bytes are the
// same.
bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

bool ReadKitFile(const std::filesystem::path& path, std::size_t limit, std::string* text)
{
    text->clear();
    // Not waiting on a pipe or a device at the file's name: what is read is checked on the one
    // descriptor.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The stated size refuses a long file before a byte is read. The loop tests the limit again
    // because the file may grow meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit;
    char buffer[1 << 16];
    while (ok) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and leaves ok true; a negative count is a read error, and
        // the part read so far is dropped below.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text->append(buffer, std::size_t(n));
        ok = text->size() <= limit;
    }
    ::close(fd);
    if (!ok)
        text->clear();
    return ok;
}

std::string UpperAscii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

std::optional<std::string> FindProfileString(std::string_view text, std::string_view section,
                                             std::string_view key)
{
    bool inSection = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            // A header without its closing bracket is named by the rest of the line. A later
            // section of the same name opens the search again, so a key missing from the first is
            // still found there.
            std::size_t close = line.find(']');
            std::string_view name = close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
            inSection = SameText(Trim(name), section);
            continue;
        }
        if (!inSection)
            continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !SameText(Trim(line.substr(0, equals)), key))
            continue;
        std::string_view value = Trim(line.substr(equals + 1));
        // The length test keeps a lone quote from counting as both ends. Blanks inside the quotes
        // stay, as trimming came before.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

std::string ProfileString(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view fallback)
{
    std::string value = FindProfileString(text, section, key).value_or(std::string(fallback));
    // The cut counts bytes and applies to the fallback too.
    if (value.size() > kProfileValueChars)
        value.resize(kProfileValueChars);
    return value;
}

namespace {

std::uint32_t Digits(std::string_view text, unsigned base)
{
    std::uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            break;
        if (digit >= base)
            break;
        value = value * base + digit;
        // Stopping here keeps the 64-bit value from overflowing, however many digits follow.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return std::uint32_t(value);
}

} // namespace

std::uint32_t DecimalCount(std::string_view text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return Digits(text, 10);
}

std::uint32_t CNumber(std::string_view text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // "0x1F" gives 31 and "017" gives 15. A bare "0x" is too short for this branch and reads as
    // octal 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return Digits(text.substr(2), 16);
    if (!text.empty() && text[0] == '0')
        return Digits(text, 8);
    return Digits(text, 10);
}

} // namespace install
