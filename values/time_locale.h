// The notation the time texts and time parsers use: the program-wide locale settings read at start-up
// (separators, date picture, time picture, 24-hour flag, month names) and the AM/PM designators, which
// are read from the locale record at every use.
#pragma once

#include <array>
#include <ctime>
#include <string>

struct TimeLocale {
    // Empty when the locale has none.
    std::string timeSeparator = ":";
    std::string dateSeparator = ".";
    std::string decimalSeparator = ".";
    // Pictures in the usual letters: d dd ddd dddd M MM MMM MMMM y yy yyyy; h hh H HH m mm s ss t tt;
    // text in single quotes is copied.
    std::string shortDateFormat = "dd.MM.yyyy";
    std::string timeFormat = "HH:mm:ss";
    bool clock24 = true;
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";
    std::array<std::string, 12> monthNames{"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
    std::array<std::string, 12> abbreviatedMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
};

// The notation now in force: the override when one is set, else the program's locale settings
// (ReadLocaleSettings) with the AM and PM designators of the user's locale record as it stands at the
// call (platform::CurrentLocaleRecord). An empty separator is the character 0 there.
const TimeLocale& GetTimeLocale();
// Replaces the whole notation (tests, and notations the locale settings cannot express); null goes
// back to the locale settings.
void OverrideTimeLocale(const TimeLocale* locale);

// The text of one conversion character of a time format ("x" short date, "X" time, "p" designator,
// "c" both, "B"/"b" month names from the locale, anything else as the C library writes it).
std::string FormatTimeConversion(const std::tm& tm, char conversion, const TimeLocale& locale);
// A whole format with %-conversions, each through FormatTimeConversion ("%%" is "%").
std::string FormatTimeText(const std::tm& tm, const std::string& format, const TimeLocale& locale);
// A date or time picture ("dd.MM.yyyy", "h:mm:ss tt").
std::string FormatTimePicture(const std::tm& tm, const std::string& picture, const TimeLocale& locale);
