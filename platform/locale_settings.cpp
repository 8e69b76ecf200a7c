#include "platform/locale_settings.h"

#include "platform/string_table.h"

namespace {

LocaleSettings g_settings;

// The first character of a locale value. The program's parsers work on single bytes, so a value
// that starts with a character outside ASCII (or is empty) gives the usual one instead.
char FirstCharacter(const std::string& value, char usual)
{
    return !value.empty() && static_cast<unsigned char>(value[0]) < 0x80 ? value[0] : usual;
}

// format with "[", the decimal separator, "ms" and "]" behind its seconds field.
std::string WithMilliseconds(const std::string& format, char decimal)
{
    const std::string* ms = platform::FindResourceString(348);
    std::string part = "[" + std::string(1, decimal) + (ms ? *ms : std::string("ms")) + "]";
    std::size_t pos = format.find("ss");
    if (pos != std::string::npos)
        pos += 2;
    else if ((pos = format.find('s')) != std::string::npos)
        pos += 1;
    else
        pos = format.size(); // no seconds at all: the milliseconds close the format
    return format.substr(0, pos) + part + format.substr(pos);
}

int FindMonth(const std::array<std::string, 12>& names, std::string_view text)
{
    for (int i = 0; i < 12; ++i)
        if (names[i] == text)
            return i + 1;
    return 0;
}

} // namespace

const LocaleSettings& GetLocaleSettings()
{
    return g_settings;
}

void ReadLocaleSettings()
{
    platform::LocaleRecord record = platform::CurrentLocaleRecord();
    LocaleSettings s;
    // In the order the values are asked for: separators, formats, clock, measurement, months.
    s.timeSeparator = FirstCharacter(record.timeSeparator, ':');
    s.dateSeparator = FirstCharacter(record.dateSeparator, '/');
    s.decimalSeparator = FirstCharacter(record.decimalSeparator, '.');
    s.shortDateFormat = record.shortDateFormat;
    s.timeFormatMs = WithMilliseconds(record.timeFormat, s.decimalSeparator);
    s.is24Hour = record.is24Hour ? '1' : '0';
    s.metric = record.metric ? 1 : 0;
    s.monthNames = record.monthNames;
    s.abbreviatedMonthNames = record.abbreviatedMonthNames;
    g_settings = std::move(s);
}

int MonthFromName(std::string_view text)
{
    return FindMonth(g_settings.monthNames, text);
}

int MonthFromAbbreviation(std::string_view text)
{
    return FindMonth(g_settings.abbreviatedMonthNames, text);
}
