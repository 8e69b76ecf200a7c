// The user's regional notation: separators, date and time format pictures, the clock and measurement
// systems and the month names. Read from the process environment's locale (LC_ALL, LC_TIME,
// LC_NUMERIC, LC_MEASUREMENT, LANG) without changing the C library's global locale; tests pin it.
//
// Format pictures use the letters the program's formatting code expects: d dd (day), M MM MMM MMMM
// (month), yy yyyy (year), h hh (12-hour), H HH (24-hour), m mm, s ss, tt (AM/PM); other text is
// copied, with letters among those quoted in single quotes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct LocaleRecord {
    std::string timeSeparator = ":";
    std::string dateSeparator = "/";
    std::string decimalSeparator = ".";
    std::string thousandsSeparator = ","; // of numbers; empty when the locale groups no digits
    std::string shortDateFormat = "MM/dd/yyyy";
    std::string timeFormat = "HH:mm:ss";
    bool is24Hour = true;
    bool metric = true;
    std::string amDesignator = "AM"; // as the locale writes them; empty when the locale has none
    std::string pmDesignator = "PM";
    std::array<std::string, 12> monthNames{};            // January first, as a month stands alone
    std::array<std::string, 12> abbreviatedMonthNames{}; // the same, abbreviated
    std::array<std::string, 7> dayNames{};               // Sunday first
    std::array<std::string, 7> abbreviatedDayNames{};
    std::string longDateFormat = "dddd, MMMM d, yyyy";
    // Money: the symbol, the digit grouping ("3;0": a separator every 3 integer digits, "0;0":
    // none), the separators, the positive (0 "$1", 1 "1$", 2 "$ 1", 3 "1 $") and negative shape
    // (0 "($1)" ... 15 "(1 $)", in the order of the currency format's table) and the digits after
    // the separator.
    std::string currencySymbol = "$";
    std::string currencyGrouping = "3;0";
    std::string currencyThousandsSeparator = ",";
    std::string currencyDecimalSeparator = ".";
    int positiveCurrencyPattern = 0;
    int negativeCurrencyPattern = 0;
    int currencyDigits = 2;

    bool operator==(const LocaleRecord&) const = default;

    // The record of a named locale ("de_DE.UTF-8"); none when it is not installed.
    static std::optional<LocaleRecord> FromLocaleName(const std::string& name);
    // The record of the user's locale from the environment; the "C" locale's when that one is missing.
    static LocaleRecord FromEnvironment();
};

// A strftime-style format ("%d.%m.%Y") as a format picture ("dd.MM.yyyy").
std::string PictureFromStrftime(const std::string& format);

// The user's locale record: read from the environment on first use unless pinned.
LocaleRecord CurrentLocaleRecord();
// The AM and PM designators of the current record (CurrentLocaleRecord without copying the rest).
void CurrentTimeDesignators(std::string& am, std::string& pm);
// Pins the record that CurrentLocaleRecord gives from now on (tests).
void PinLocaleRecord(const LocaleRecord& record);
// Drops a pin: the next CurrentLocaleRecord reads the environment again.
void UnpinLocaleRecord();
// A number that changes whenever the record may have changed (a pin or an unpin), so that callers
// can keep a copy of what they read from it.
std::uint64_t LocaleRecordGeneration();

} // namespace platform
