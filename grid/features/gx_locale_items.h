// The locale items the grid's formats, date parsers and sorting read: the short-date pattern, the
// time separator, the locale's date, time and date-and-time forms, date parsing in the locale's
// order and text collation. They come from the process locale through the program's locale record
// (platform::CurrentLocaleRecord and the settings read from it), which tests pin.
#pragma once

#include <string>
#include <string_view>

// The short-date pattern in the usual picture letters ("MM/dd/yyyy", "dd.MM.yyyy").
std::string GXLocaleShortDatePattern();
// The locale's time separator; empty when the locale has none.
std::string GXLocaleTimeSeparator();

// A broken-down time of an automation date (whole days since 30 December 1899, the fraction the
// time of day, counted forward from the whole day also for negative dates).
struct GXOleTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    int dayOfWeek = 6; // 0 Sunday
    int dayOfYear = 363; // 0 for 1 January
};
// False for NaN and dates outside 1 January 100 to 31 December 9999 (the platform's date range).
bool GXOleDateToTime(double date, GXOleTime& time);
// The automation date of a broken-down time (no range check).
double GXOleDateFromTime(int year, int month, int day, int hour, int minute, int second);

// A date through a strftime pattern with the locale's month names and day-period designators.
std::string GXFormatOleTime(const GXOleTime& time, const std::string& pattern);
// The locale's form of a date with no flags: the short date, then the time; the date is left out
// when its day is 30 December 1899 and the time when it is midnight (a date of 0 shows the time).
std::string GXFormatOleDateLocale(double date, const GXOleTime& time);

// Reads a date and time text as the locale writes it: a date of two or three numbers in the
// locale's order (separators "/", "-", "." or the locale's own; year-month-day when the first
// number has four digits), a month name or abbreviation in place of the month, and a time of
// hours and minutes (seconds optional) with an optional day-period designator. Answers 1 and the
// automation date for a date, 0 for a text that is no date, -1 for a date out of range.
int GXParseLocaleDate(std::string_view text, double& date);

// Compares two texts by the collation of the process locale (LC_COLLATE), ignoring letter case
// unless asked not to: -1, 0 or 1.
int GXCompareLocaleText(const std::string& a, const std::string& b, bool caseSensitive);
// A key whose plain comparison orders texts as GXCompareLocaleText does (computed once per text).
std::wstring GXLocaleCollationKey(const std::string& text, bool caseSensitive);
// Pins the collation locale by name ("en_US.UTF-8"); an empty name goes back to the environment.
// False when the locale is not installed (the collation then stays as it was).
bool GXPinCollationLocale(const std::string& name);

// The locale's money notation, one character per separator as the currency format keeps them.
struct GXLocaleCurrency {
    std::string symbol = "$";
    std::string grouping = "3;0";
    std::string thousandsSeparator = ","; // the locale's text; the format takes its first character
    char decimalSeparator = '.';
    int positivePattern = 0;
    int negativePattern = 0;
    int digits = 2;
};
// The money notation of the program's locale record. A decimal separator the locale writes with more
// than one byte is taken as '.'; the thousands separator is given as the locale writes it.
GXLocaleCurrency GXLocaleCurrencyItems();
