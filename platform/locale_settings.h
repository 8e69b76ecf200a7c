// The program-wide notation for times, dates and decimal numbers, read once at start-up from the
// user's locale. Time texts, their parsing, number formatting, the filtering edits, the selection
// dialog and the page setup read these values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/locale_record.h"

struct LocaleSettings {
    char timeSeparator = ' ';
    char dateSeparator = ' ';
    char decimalSeparator = ' ';
    char is24Hour = ' ';     // '1' for a 24-hour clock, '0' for a 12-hour one
    std::int32_t metric = 1; // 1 when the locale measures metrically
    std::string shortDateFormat = " ";
    // The time format with a bracketed millisecond part behind its seconds: "HH:mm:ss[.ms]".
    std::string timeFormatMs = " ";
    std::array<std::string, 12> monthNames{}; // January first
    std::array<std::string, 12> abbreviatedMonthNames{};
};

// The values as read by the last ReadLocaleSettings (before that, the values above).
const LocaleSettings& GetLocaleSettings();

// Reads the user's locale (platform::CurrentLocaleRecord, which tests pin) into the values. Called once
// at start-up, before any window exists.
void ReadLocaleSettings();

// 1 to 12 for the first full month name that equals text exactly (letter case counts), else 0.
int MonthFromName(std::string_view text);
// 1 to 12 for the first abbreviated month name that equals text exactly, else 0.
int MonthFromAbbreviation(std::string_view text);
