/*
 * Checks how strftime formats become date and time pictures, and how a locale's conventions are
 * gathered into one record: by locale name, from the environment, or pinned by the program. The
 * test of real locales compiles them itself and changes LOCPATH, LANG and LC_ variables of the
 * whole process on the way. A pinned record goes before the environment until it is unpinned.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/locale_record.h"
#include "tests/support/test_env.h"

using platform::LocaleRecord;

namespace {

// Compiles the named locales into a private folder for LOCPATH; false when the system cannot.
bool MakeLocales(const std::filesystem::path& folder, std::initializer_list<const char*> names)
{
    // Stops at the first name that fails. A shell that finds no localedef returns a non-zero
    // status too, so a missing tool and a missing locale source end alike.
    for (const char* name : names) {
        // The slash in the output path makes localedef write a folder there instead of adding to
        // the system's locale archive. "de_DE" becomes "de_DE.UTF-8", the name asked for later.
        std::string cmd = std::string("localedef -i ") + name + " -f UTF-8 '" + (folder / name).string() +
                          ".UTF-8' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            return false;
    }
    return true;
}

} // namespace

TEST(LocaleRecord, StrftimeFormatsBecomePictures)
{
    // A literal letter is quoted, as a bare h would read as an hour: "%H h %M" gives "HH 'h' mm".
    // The weekday is dropped together with the space after it, so "%a %d" leaves "dd". The
    // space-padded %e and %l become the one-letter d and h.
    const std::pair<const char*, const char*> cases[] = {
        {"%d.%m.%Y", "dd.MM.yyyy"},     {"%m/%d/%y", "MM/dd/yy"},
        {"%Y-%m-%d", "yyyy-MM-dd"},     {"%F", "yyyy-MM-dd"},
        {"%e %B %Y", "d MMMM yyyy"},    {"%T", "HH:mm:ss"},
        {"%I:%M:%S %p", "hh:mm:ss tt"}, {"%l.%M %P", "h.mm tt"},
        {"%H h %M", "HH 'h' mm"},       {"%a %d", "dd"},
        {"%-d/%-m/%Y", "d/M/yyyy"},     {"100%%", "100%"},
    };
    for (const auto& [format, picture] : cases)
        EXPECT_EQ(platform::PictureFromStrftime(format), picture) << format;
}

TEST(LocaleRecord, TheCLocale)
{
    auto c = LocaleRecord::FromLocaleName("C");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->timeSeparator, ":");
    EXPECT_EQ(c->dateSeparator, "/");
    EXPECT_EQ(c->decimalSeparator, ".");
    EXPECT_EQ(c->shortDateFormat, "MM/dd/yy");
    EXPECT_EQ(c->timeFormat, "HH:mm:ss");
    EXPECT_TRUE(c->is24Hour);
    EXPECT_EQ(c->monthNames[0], "January");
    EXPECT_EQ(c->monthNames[11], "December");
    EXPECT_EQ(c->abbreviatedMonthNames[8], "Sep");
    EXPECT_EQ(LocaleRecord::FromLocaleName("xx_NOWHERE.UTF-8"), std::nullopt);
}

TEST(LocaleRecord, ReadFromTheUsersLocale)
{
    testenv::TempDir dir;
    if (!MakeLocales(dir.path(), {"de_DE", "en_US"}))
        GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
    // Must come before the first lookup by name: glibc searches this folder for compiled locales.
    setenv("LOCPATH", dir.path().c_str(), 1);

    auto de = LocaleRecord::FromLocaleName("de_DE.UTF-8");
    ASSERT_TRUE(de);
    EXPECT_EQ(de->decimalSeparator, ",");
    EXPECT_EQ(de->thousandsSeparator, ".");
    EXPECT_EQ(de->dateSeparator, ".");
    EXPECT_EQ(de->timeSeparator, ":");
    EXPECT_EQ(de->shortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(de->timeFormat, "HH:mm:ss");
    EXPECT_TRUE(de->is24Hour);
    EXPECT_TRUE(de->metric);
    EXPECT_EQ(de->monthNames[2], "M\xC3\xA4rz");
    EXPECT_EQ(de->abbreviatedMonthNames[9], "Okt");

    auto us = LocaleRecord::FromLocaleName("en_US.UTF-8");
    ASSERT_TRUE(us);
    EXPECT_EQ(us->decimalSeparator, ".");
    EXPECT_EQ(us->thousandsSeparator, ",");
    EXPECT_EQ(us->shortDateFormat, "MM/dd/yyyy");
    EXPECT_EQ(us->timeFormat, "hh:mm:ss tt");
    EXPECT_FALSE(us->is24Hour);
    EXPECT_FALSE(us->metric);

    // The environment chooses per category; the test environment's LC_ALL must step aside.
    std::string oldAll = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    unsetenv("LC_ALL");
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
    setenv("LC_TIME", "de_DE.UTF-8", 1);
    setenv("LC_MEASUREMENT", "no_SUCH.UTF-8", 1); // a missing locale spoils none of the others
    platform::UnpinLocaleRecord();
    LocaleRecord mixed = platform::CurrentLocaleRecord();
    // The comma and the German month come from LC_NUMERIC and LC_TIME; LANG alone would give a
    // point and "January".
    EXPECT_EQ(mixed.decimalSeparator, ",");
    EXPECT_EQ(mixed.monthNames[0], "Januar");
    setenv("LC_ALL", oldAll.c_str(), 1);
    unsetenv("LC_NUMERIC");
    unsetenv("LC_TIME");
    unsetenv("LC_MEASUREMENT");
    unsetenv("LOCPATH");
}

TEST(LocaleRecord, APinnedRecordStaysUntilUnpinned)
{
    // Values that C.UTF-8 does not have, so the equality below can come from the pin alone.
    LocaleRecord pinned;
    pinned.decimalSeparator = ",";
    pinned.timeSeparator = ".";
    pinned.monthNames[0] = "Tammikuu";
    platform::PinLocaleRecord(pinned);
    EXPECT_EQ(platform::CurrentLocaleRecord(), pinned);
    platform::UnpinLocaleRecord();
    // The test environment runs in C.UTF-8.
    EXPECT_EQ(platform::CurrentLocaleRecord().monthNames[0], "January");
}
