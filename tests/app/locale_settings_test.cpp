/*
 * Pins a made-up locale record, has ReadLocaleSettings take it over, and checks the shared
 * settings and the month lookups that follow from it. The order matters: a record has to be pinned
 * before the read, and the results are looked at after it. The settings are shared between tests,
 * so each test that depends on them reads its own record first.
 */
#include <gtest/gtest.h>

#include "app/locale_settings.h"
#include "app/utilities.h"

namespace {

// Ties the pin to a scope, so a test that returns early still unpins. It doesn't read the settings
// itself; the test calls ReadLocaleSettings after pinning.
struct PinnedLocaleRecord {
    explicit PinnedLocaleRecord(const platform::LocaleRecord& record) { platform::PinLocaleRecord(record); }
    ~PinnedLocaleRecord() { platform::UnpinLocaleRecord(); }
};

// Sets only the month names; separators and formats keep the record's defaults unless a test
// replaces them.
platform::LocaleRecord English()
{
    platform::LocaleRecord r;
    r.monthNames = {"January", "February", "March",     "April",   "May",      "June",
                    "July",    "August",   "September", "October", "November", "December"};
    r.abbreviatedMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return r;
}

} // namespace

TEST(LocaleSettings, ValuesBeforeStartUp)
{
    // A fresh object rather than the shared one, so tests that ran earlier can't change the
    // result.
    LocaleSettings initial;
    EXPECT_EQ(initial.timeSeparator, ' ');
    EXPECT_EQ(initial.decimalSeparator, ' ');
    EXPECT_EQ(initial.is24Hour, ' ');
    EXPECT_EQ(initial.metric, 1);
    EXPECT_EQ(initial.timeFormatMs, " ");
    EXPECT_EQ(initial.monthNames[0], "");
}

TEST(LocaleSettings, TakenOverFromTheLocale)
{
    auto r = English();
    r.timeSeparator = ".";
    r.dateSeparator = "-";
    r.decimalSeparator = ",";
    r.timeFormat = "HH.mm.ss";
    r.shortDateFormat = "yyyy-MM-dd";
    r.is24Hour = true;
    r.metric = false;
    PinnedLocaleRecord pin(r);
    ReadLocaleSettings();
    const LocaleSettings& s = GetLocaleSettings();
    EXPECT_EQ(s.timeSeparator, '.');
    EXPECT_EQ(s.dateSeparator, '-');
    EXPECT_EQ(s.decimalSeparator, ',');
    // A character, not a bool: ' ' before any read, then '0' or '1'.
    EXPECT_EQ(s.is24Hour, '1');
    EXPECT_EQ(s.metric, 0);
    EXPECT_EQ(s.shortDateFormat, "yyyy-MM-dd");
    // The milliseconds part takes the locale's decimal separator, here a comma.
    EXPECT_EQ(s.timeFormatMs, "HH.mm.ss[,ms]");
    EXPECT_EQ(FormatDecimal(2.5, 1), "2,5");
    PinnedLocaleRecord english(English()); // leave the number formatting as the other tests expect it
    ReadLocaleSettings();
}

TEST(LocaleSettings, MillisecondsFollowTheSeconds)
{
    // The part goes directly behind the seconds, so before " tt"; a format without seconds gets it
    // at the end.
    const std::pair<const char*, const char*> cases[] = {
        {"HH:mm:ss", "HH:mm:ss[.ms]"}, {"h:mm:ss tt", "h:mm:ss[.ms] tt"}, {"hh:mm:ss tt", "hh:mm:ss[.ms] tt"},
        {"H:m:s", "H:m:s[.ms]"},       {"HH:mm", "HH:mm[.ms]"},
    };
    for (const auto& [format, expected] : cases) {
        auto r = English();
        r.timeFormat = format;
        r.is24Hour = false;
        PinnedLocaleRecord pin(r);
        ReadLocaleSettings();
        EXPECT_EQ(GetLocaleSettings().timeFormatMs, expected) << format;
        EXPECT_EQ(GetLocaleSettings().is24Hour, '0');
    }
}

TEST(LocaleSettings, SeparatorsOutsideAsciiAndLongNames)
{
    auto r = English();
    r.decimalSeparator = "\xD9\xAB"; // the Arabic decimal separator
    r.timeSeparator = "";
    r.monthNames[8] = "Septembermonthofthelongname"; // longer than 19 characters: kept whole
    PinnedLocaleRecord pin(r);
    ReadLocaleSettings();
    // The separator is two bytes in UTF-8 and the field holds one char, so a point stands in; the
    // empty time separator likewise becomes a colon.
    EXPECT_EQ(GetLocaleSettings().decimalSeparator, '.');
    EXPECT_EQ(GetLocaleSettings().timeSeparator, ':');
    EXPECT_EQ(MonthFromName("Septembermonthofthelongname"), 9);
    // The first 19 characters alone must not match.
    EXPECT_EQ(MonthFromName("Septembermonthofthe"), 0);
}

TEST(LocaleSettings, MonthsAreFoundByExactName)
{
    auto r = English();
    r.abbreviatedMonthNames[4] = "May"; // the same text as the full name: both find month 5
    PinnedLocaleRecord pin(r);
    ReadLocaleSettings();
    // 0 means not found: case counts, and an abbreviation is no full name.
    const std::pair<const char*, int> names[] = {{"January", 1}, {"December", 12}, {"january", 0},
                                                 {"Jan", 0},     {"", 0},          {"May", 5}};
    for (const auto& [text, month] : names)
        EXPECT_EQ(MonthFromName(text), month) << text;
    const std::pair<const char*, int> abbreviations[] = {{"Jan", 1}, {"Dec", 12}, {"DEC", 0}, {"January", 0}};
    for (const auto& [text, month] : abbreviations)
        EXPECT_EQ(MonthFromAbbreviation(text), month) << text;
}
