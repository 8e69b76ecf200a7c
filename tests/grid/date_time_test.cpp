/*
 * Checks how dates and times are parsed and formatted under pinned locales. The GX functions for
 * timestamps, tm records and settings work through the date/time object set in the shared library
 * state; a test puts in the own implementation, the platform one or none and compares the answers.
 * A locale is pinned first and the object installed after it, so that the settings come from that
 * locale. The parser for locale dates is tested by itself and gives an OLE date, which is turned
 * back into fields for the comparison.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "grid/features/gx_date_time.h"
#include "grid/features/gx_locale_items.h"
#include "tests/grid/grid_locale_fixture.h"

namespace {

// Gives a fixed layout for comparing whole records; a cleared record shows as "0000-00-00
// 00:00:00".
std::string Show(const GXTimestamp& s)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", s.year, s.month, s.day, s.hour, s.minute,
                  s.second);
    return buf;
}

// Installs one date/time object into the library state for the test.
class DateTimeTest : public grid_test::PinnedLocale {
protected:
    // Swaps the object and resets the settings with it, so none read for an earlier test or locale
    // carries over. Null is allowed and stands for no implementation.
    void Install(CGXAbstractDateTimeImp* imp)
    {
        GXGetLibraryState()->m_pDateTimeImp = imp;
        CGXNoOleDateTimeImp::ResetSettings();
    }
    void TearDown() override
    {
        // The two implementations are members and go with the fixture, so the shared state must
        // not keep pointing to them.
        GXGetLibraryState()->m_pDateTimeImp = m_before;
        grid_test::PinnedLocale::TearDown();
    }
    // Read while the fixture is being built, before a test can call Install, so it holds the
    // pointer found at the start.
    CGXAbstractDateTimeImp* m_before = GXGetLibraryState()->m_pDateTimeImp;
    CGXNoOleDateTimeImp m_own;
    CGXOleDateTimeImp m_platform;
};

TEST_F(DateTimeTest, OwnParserReadsDatesAndTimesInTheGivenOrder)
{
    Pin("en-US");
    Install(&m_own);
    // Order 0 reads day, month, year, order 1 month first, order 2 year first, and order 3 takes
    // the installed order; 5 is refused. Two digits count from 1900, so 03 is 1903, but 00 gives
    // year 0. A time alone falls on 1 January 1970. With AM or PM the hour may not exceed 12, and
    // 12 AM is hour 0. Refused texts have no record to compare.
    struct Case {
        const char* text;
        int order;
        bool ok;
        const char* record;
    } cases[] = {
        {"12/31/99 11:30 PM", 1, true, "1999-12-31 23:30:00"},
        {"12/31/99 11:30:05 am", 1, true, "1999-12-31 11:30:05"},
        {"  12/31/99 11:30:05 am", 1, true, "1999-12-31 11:30:05"},
        {"  11:30", 1, true, "1970-01-01 11:30:00"},
        {"1:2:3", 1, true, "1970-01-01 01:02:03"},
        {"10:5:30 PM", 1, true, "1970-01-01 22:05:30"},
        {"10:30 PM", 1, true, "1970-01-01 22:30:00"},
        {"12:00 AM", 1, true, "1970-01-01 00:00:00"},
        {"12:00 PM", 1, true, "1970-01-01 12:00:00"},
        {"13:00 PM", 1, false, nullptr},
        {"13:00 AM", 1, false, nullptr},
        {"23:59:59", 1, true, "1970-01-01 23:59:59"},
        {"24:00", 1, false, nullptr},
        {"10:60", 1, false, nullptr},
        {"10:30:61", 1, false, nullptr},
        {"12 PM", 1, false, nullptr},
        {"311299", 0, true, "1999-12-31 00:00:00"},
        {"31/02/2000", 0, false, nullptr},
        {"29/02/2000", 0, true, "2000-02-29 00:00:00"},
        {"29/02/1900", 0, false, nullptr},
        {"1/2/03", 0, true, "1903-02-01 00:00:00"},
        {"1/2/00", 0, true, "0000-02-01 00:00:00"},
        {"2003-03-05", 2, true, "2003-03-05 00:00:00"},
        {"1.2.2003x", 0, false, nullptr},
        {"1/2/20031", 0, false, nullptr},
        {"32/1/2003", 0, false, nullptr},
        {"1/13/2003", 0, false, nullptr},
        {"1/2/2003", 5, false, nullptr},
        {"12/31/1999", 3, true, "1999-12-31 00:00:00"},
        {"99999999999999999999:00", 1, false, nullptr},
        {"", 1, true, "0000-00-00 00:00:00"},
    };
    for (const Case& c : cases) {
        GXTimestamp s;
        // A leftover would show: empty text counts as parsed and must clear the record, so the 77
        // has to be gone.
        s.year = 77;
        EXPECT_EQ(GXParseTimestamp(s, c.text, c.order), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(Show(s), c.record) << c.text;
        }
    }
    std::tm tm{};
    // Years in struct tm count from 1900. "1999" gives 99, and "120" is taken as it stands. With
    // order 0, "1/2" is 1 February, hence month 1 counted from 0.
    ASSERT_TRUE(GXParseTm(tm, "1/2/00", 0));
    EXPECT_EQ(tm.tm_year, 100) << "00 is 2000 in struct tm";
    EXPECT_EQ(tm.tm_mon, 1);
    ASSERT_TRUE(GXParseTm(tm, "1/2/1999", 0));
    EXPECT_EQ(tm.tm_year, 99);
    ASSERT_TRUE(GXParseTm(tm, "1/2/120", 0));
    EXPECT_EQ(tm.tm_year, 120);
    ASSERT_TRUE(GXParseTm(tm, "11:15", 0));
    EXPECT_EQ(tm.tm_year * 100 + tm.tm_mon, 7000) << "a time alone falls on 1 January 1970";
    EXPECT_EQ(tm.tm_hour, 11);
}

TEST_F(DateTimeTest, OwnSettingsComeFromTheLocaleAndFormatRecords)
{
    bool four = false;
    char sep = 0;
    Pin("de-DE");
    Install(&m_own);
    EXPECT_EQ(GXGetDateOrder(false, four, sep), 0);
    EXPECT_TRUE(four);
    EXPECT_EQ(sep, '.');
    EXPECT_EQ(GXGetTimeSeparator(false), ':');
    Pin("en-US");
    // Passing true reads the settings again, so the newly pinned locale counts without another
    // Install.
    EXPECT_EQ(GXGetDateOrder(true, four, sep), 1);
    EXPECT_EQ(sep, '/');

    // Day, month and a two-digit year with "." and ":".
    platform::LocaleRecord record = grid_test::AmericanRecord();
    record.shortDateFormat = "dd.MM.yy";
    // A changed record takes effect through three calls in this order: pin it, reread the locale
    // settings, then update the date/time settings.
    platform::PinLocaleRecord(record);
    ReadLocaleSettings();
    GXUpdateDateTimeSettings();
    GXTimestamp s;
    s.year = 2003, s.month = 3, s.day = 5, s.hour = 14, s.minute = 7, s.second = 9;
    std::string text = "old";
    GXFormatTimestamp(text, s);
    EXPECT_EQ(text, "05.03.03 14:07:09");
    s.month = 0;
    GXFormatTimestamp(text, s);
    EXPECT_EQ(text, "14:07:09") << "month 0: the time alone";
    GXFormatTimestamp(text, GXTimestamp{});
    EXPECT_EQ(text, "");
    // Round trip through the own parser in the installed order.
    s.month = 3;
    GXFormatTimestamp(text, s);
    GXTimestamp back;
    // Order 3 follows the installed pattern, so 05.03.03 is read with the day first.
    ASSERT_TRUE(GXParseTimestamp(back, text, 3));
    EXPECT_EQ(Show(back), "1903-03-05 14:07:09") << "two digits read back as the 1900s";
    // A pattern of letters only has no separator; years beyond four digits still print.
    record.shortDateFormat = "yyyyMMdd";
    platform::PinLocaleRecord(record);
    ReadLocaleSettings();
    GXUpdateDateTimeSettings();
    s.year = 10000, s.hour = s.minute = s.second = 0;
    GXFormatTimestamp(text, s);
    // The parts run together as 10000, 03 and 05. The time is left out because hour, minute and
    // second are zero.
    EXPECT_EQ(text, "100000305");
}

TEST_F(DateTimeTest, PlatformImplementationAndNoImplementation)
{
    Pin("en-US");
    Install(&m_platform);
    bool four = false;
    char sep = 'x';
    // This implementation leaves the order to the platform: it answers 3 and does not touch the
    // separator, which keeps its 'x'.
    EXPECT_EQ(GXGetDateOrder(true, four, sep), 3);
    EXPECT_EQ(sep, 'x');
    EXPECT_EQ(GXGetTimeSeparator(true), '\0');
    GXTimestamp s;
    // Order 0 would read 12/31 with the day first and fail; the text is accepted because the
    // platform goes by the en-US locale instead.
    ASSERT_TRUE(GXParseTimestamp(s, "12/31/1999 11:30 PM", 0));
    EXPECT_EQ(Show(s), "1999-12-31 23:30:00");
    EXPECT_FALSE(GXParseTimestamp(s, "not a date", 0));
    EXPECT_EQ(Show(s), "0000-00-00 00:00:00") << "cleared";
    std::string text;
    s.year = 2003, s.month = 3, s.day = 5, s.hour = 14, s.minute = 7;
    GXFormatTimestamp(text, s);
    EXPECT_EQ(text, "3/5/2003 2:07:00 PM");
    // The own parser with order 3 finds no order in the platform implementation.
    EXPECT_FALSE(m_own.ParseTimestamp(s, "1/2/2003", 3));

    // With nothing installed the queries give fixed answers, parsing fails and the formatters
    // leave the text as it was.
    Install(nullptr);
    EXPECT_EQ(GXGetDateOrder(true, four, sep), 3);
    EXPECT_EQ(GXGetTimeSeparator(true), ':');
    EXPECT_FALSE(GXParseTimestamp(s, "1/2/2003", 0));
    std::tm tm{};
    EXPECT_FALSE(GXParseTm(tm, "1/2/2003", 0));
    text = "kept";
    GXFormatTimestamp(text, s);
    GXFormatTime(text, 0);
    EXPECT_EQ(text, "kept");
}

TEST_F(DateTimeTest, HugeAndOddTextsGiveAnAnswer)
{
    Pin("en-US");
    Install(&m_own);
    // Long runs of digits, blanks and colons, and a number too large for an integer. The last text
    // is given its length of 9, so the zero character stays inside it and does not end it.
    const std::string texts[] = {std::string(1000000, '1'), std::string(1000000, ' ') + "1/2/2003",
                                 std::string(500000, ':'), "1/2/2003 " + std::string(1000000, '9') + ":00",
                                 std::string("1/2\0/2003", 9)};
    for (const std::string& text : texts) {
        GXTimestamp s;
        std::tm tm{};
        double date = 0;
        (void)GXParseTimestamp(s, text, 0);
        (void)GXParseTm(tm, text, 1);
        const int answer = GXParseLocaleDate(text, date);
        // Only the text that starts with blanks holds a real date after them.
        EXPECT_EQ(answer, text[0] == ' ' ? 1 : 0) << text.substr(0, 20);
        // The fields must stay in range even when the text is refused.
        EXPECT_LE(s.month, 12);
        EXPECT_LE(s.hour, 23);
    }
    GXTimestamp s;
    EXPECT_TRUE(GXParseTimestamp(s, std::string(1000000, ' ') + "1/2/2003", 1)) << "leading blanks go";
    EXPECT_EQ(Show(s), "2003-01-02 00:00:00");
}

TEST_F(DateTimeTest, LocaleDatesAreReadInTheLocalesOrder)
{
    // Answer 1 means a date was read and 0 that the text is none; year 0 gives -1. Two-digit years
    // are split here, unlike in the own parser: 03 is 2003 and 45 is 1945. A time alone falls on
    // 30 December 1899, day zero of OLE dates. Plain, signed and decimal numbers are not dates.
    struct Case {
        const char* locale;
        const char* text;
        int answer;
        const char* date; // yyyy-mm-dd hh:mm:ss
    } cases[] = {
        {"en-US", "12/31/1999 11:30 PM", 1, "1999-12-31 23:30:00"},
        {"en-US", "3/5/03", 1, "2003-03-05 00:00:00"},
        {"en-US", "3/5/45", 1, "1945-03-05 00:00:00"},
        {"en-US", "Mar 5, 2003", 1, "2003-03-05 00:00:00"},
        {"en-US", "2003-03-05 14:07:09", 1, "2003-03-05 14:07:09"},
        {"en-US", "14:07", 1, "1899-12-30 14:07:00"},
        {"en-US", "10", 0, nullptr},
        {"en-US", "100", 0, nullptr},
        {"en-US", "10a", 0, nullptr},
        {"en-US", "-12", 0, nullptr},
        {"en-US", "-1-2", 0, nullptr},
        {"en-US", "1.5", 0, nullptr},
        {"en-US", "1,234", 0, nullptr},
        {"en-US", "2/30/2003", 0, nullptr},
        {"en-US", "12/31/1999 24:00", 0, nullptr},
        {"en-US", "1/1/0000", -1, nullptr},
        {"en-US", "1/1/10000", 0, nullptr},
        {"en-US", "1/2/", 0, nullptr},
        {"de-DE", "31.12.1999", 1, "1999-12-31 00:00:00"},
        {"de-DE", "5. Mär 2003", 1, "2003-03-05 00:00:00"},
        {"de-DE", "12/31/1999", 0, nullptr},
    };
    for (const Case& c : cases) {
        Pin(c.locale);
        // As an OLE date, -99 is a day in September 1899 that no case expects, so a value left
        // unwritten would fail the comparison.
        double date = -99;
        EXPECT_EQ(GXParseLocaleDate(c.text, date), c.answer) << c.locale << " " << c.text;
        if (c.answer == 1) {
            GXOleTime t;
            ASSERT_TRUE(GXOleDateToTime(date, t));
            char buf[64];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                          t.minute, t.second);
            EXPECT_EQ(std::string(buf), c.date) << c.text;
        }
    }
}

} // namespace
