/*
 * Checks points in time, spans and times of day: their arithmetic, their text forms and the bytes
 * they leave in an archive. The expected numbers assume that local time is Europe/Berlin, so
 * another process time zone breaks the calendar and clock cases. Text depends on a locale that the
 * tests pin through scoped helpers, whose destructors let go of it again. The archive offset is
 * shared by the whole time class, and the test that sets it puts it back to 0 by hand.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "platform/archive.h"
#include "platform/clock.h"
#include "values/date_time.h"
#include "values/zr_day_time.h"
#include "values/zr_time.h"
#include "values/zr_time_span.h"
#include "values_test_util.h"

using values_test::Bytes;
using values_test::Locale12;
using values_test::Locale24;
using values_test::ScopedLocale;
using values_test::ScopedTimeLocale;

TEST(ZRTime, DoubleConstructorRoundsMillisecondsAndCarries)
{
    // The fraction 0.9996 s is 999.6 ms, which rounds to 1000. The constructor carries that into
    // the seconds, while SetTime below leaves the 1000 standing next to second 12.
    CZRTime t(12.9996);
    EXPECT_EQ(t.GetTime(), 13);
    EXPECT_EQ(t.GetMilliseconds(), 0);
    CZRTime raw;
    raw.SetTime(12.9996); // the same without normalisation
    EXPECT_EQ(raw.GetTime(), 12);
    EXPECT_EQ(raw.GetMilliseconds(), 1000);
    // A negative millisecond part borrows a second here: 100 s minus 1 ms is 99 s and 999 ms.
    CZRTime borrow(100, -1);
    EXPECT_EQ(borrow.GetTime(), 99);
    EXPECT_EQ(borrow.GetMilliseconds(), 999);
}

TEST(ZRTimeSpan, MillisecondsTakeTheSignOfTheWholeSpan)
{
    // A span is normalised so that both parts share one sign. 1 s with -1500 ms is -500 ms in
    // total; the whole seconds are then 0, so only the millisecond part still shows that the span
    // is negative. 2 s with 1500 ms carries to 3 s and 500 ms.
    struct Case {
        int seconds, ms, wantSeconds, wantMs;
    } cases[] = {{-1, -500, -1, -500}, {1, -1500, 0, -500}, {-1, 500, 0, -500}, {2, 1500, 3, 500}};
    for (const Case& c : cases) {
        CZRTimeSpan s(0, 0, 0, c.seconds, c.ms);
        EXPECT_EQ(s.GetTotalSeconds(), c.wantSeconds) << c.seconds << " " << c.ms;
        EXPECT_EQ(s.GetMilliseconds(), c.wantMs) << c.seconds << " " << c.ms;
    }
    // 86400 + 7200 + 180 + 4 = 93784. GetHours is the remainder within the day, 2, while
    // GetTotalHours counts the day as well: 24 + 2 = 26.
    CZRTimeSpan d(1, 2, 3, 4, 0);
    EXPECT_EQ(d.GetTotalSeconds(), 93784);
    EXPECT_EQ(d.GetDays(), 1);
    EXPECT_EQ(d.GetHours(), 2);
    EXPECT_EQ(d.GetMinutes(), 3);
    EXPECT_EQ(d.GetSeconds(), 4);
    EXPECT_EQ(d.GetTotalHours(), 26);
    EXPECT_EQ(CZRTimeSpan(-1.5).GetTotalMilliseconds(), -1500);
}

TEST(ZRTime, CurrentTimeReadsTheProgramClock)
{
    // The wall time is given in milliseconds, so it splits into 1700000000 s and 123 ms. The clock
    // is declared before the scope that installs it and therefore outlives it.
    platform::ManualClock clock(0, 1700000000123LL);
    platform::ScopedClock scoped(clock);
    CZRTime now = CZRTime::GetCurrentTime();
    EXPECT_EQ(now.GetTime(), 1700000000);
    EXPECT_EQ(now.GetMilliseconds(), 123);
    CZRTime utc = CZRTime::GetCurrentTimeUTC(); // UTC wall clock in local fields (Berlin: UTC+1)
    // The instant is 22:13:20 UTC. Read as Berlin winter time, the same fields name an instant one
    // hour earlier, hence 3600 less.
    EXPECT_EQ(utc.GetTime(), 1700000000 - 3600);
    EXPECT_EQ(utc.GetHour(), now.GetGmtTm().tm_hour);
}

TEST(ZRTime, ArithmeticAndComparisonLookAtMillisecondsOnlyOnEqualSeconds)
{
    CZRTime a(1000, 900), b(1001, 100);
    // 1001.100 s minus 1000.900 s leaves 0.200 s, so the seconds must give one up. Below, a < b
    // holds although 900 is more than 100, because the differing seconds decide first.
    CZRTimeSpan d = b - a;
    EXPECT_EQ(d.GetTotalSeconds(), 0);
    EXPECT_EQ(d.GetMilliseconds(), 200);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(CZRTime(5, 1) > CZRTime(5, 0));
    EXPECT_EQ(a + CZRTimeSpan(0, 200), b);
    CZRTime c = b;
    // 1001.100 s minus 1.500 s is 999.600 s, again with a borrow.
    c -= CZRTimeSpan(0, 0, 0, 1, 500);
    EXPECT_EQ(c, CZRTime(999, 600));
}

TEST(ZRTime, CalendarFieldsAreLocal)
{
    ScopedLocale locale(Locale24());
    CZRTime t(2024, 1, 31, 10, 30, 0, 250);
    EXPECT_EQ(t.GetTime(), 1706693400); // 09:30 UTC (Europe/Berlin, winter)
    EXPECT_EQ(t.GetHour(), 10);
    // Days of the week count from 1 for Sunday.
    EXPECT_EQ(t.GetDayOfWeek(), 4); // Wednesday
    CZRTime summer(2024, 7, 1, 12, 0, 0, 0);
    // Berlin is two hours ahead of UTC in July but one hour in January, so 12:00 local is 10:00
    // UTC here.
    EXPECT_EQ(summer.GetGmtTm().tm_hour, 10);
    // DOS date and time words: 2024-01-31 10:30:20.
    CZRTime dos(static_cast<std::uint16_t>(((2024 - 1980) << 9) | (1 << 5) | 31),
                static_cast<std::uint16_t>((10 << 11) | (30 << 5) | 10));
    // The DOS time word counts seconds in steps of two, so its field value 10 means 20 s. That is
    // 20 more than the count for 10:30:00 above.
    EXPECT_EQ(dos.GetTime(), 1706693420);
    SystemTimeRecord st;
    // A 32-bit count of seconds from 1970 reaches back only to December 1901. The year 1850 gives
    // the zero time, not a wrapped number.
    st.wYear = 1850;
    EXPECT_EQ(CZRTime(st).GetTime(), 0);
}

TEST(ZRTime, FormatUsesTheLocaleAndAddsMilliseconds)
{
    ScopedLocale locale(Locale24());
    CZRTime t(2024, 1, 31, 10, 30, 5, 25);
    // The second argument is the number of millisecond digits: 25 ms with three digits is .025,
    // and 0 leaves the fraction out.
    EXPECT_EQ(t.Format("%x %X", 3), "31.01.2024 10:30:05.025");
    EXPECT_EQ(t.Format("%X", 0), "10:30:05");
    EXPECT_EQ(t.Format("100%% %Y", 0), "100% 2024");
    EXPECT_EQ(t.FormatSimple("%d.%m. %H:%M", 2), "31.01. 10:30.25");
    EXPECT_EQ(CZRTime(0, 0).Format("%x %X", 3), "");
    ScopedLocale twelve(Locale12());
    // A quarter past midnight has hour 0, which the 12-hour notation writes as 12 AM.
    EXPECT_EQ(CZRTime(2024, 1, 31, 0, 15, 0, 0).Format("%X", 0), "12:15:00 AM");
}

TEST(ZRTimeSpan, Format)
{
    ScopedLocale locale(Locale24());
    // With no decimals asked for, 12.340 s still shows its milliseconds, while 62.340 s on the
    // next line drops them.
    EXPECT_EQ(CZRTimeSpan(0, 0, 0, 12, 340).Format("", 0), "0:00:12.340");
    EXPECT_EQ(CZRTimeSpan(0, 0, 1, 2, 340).Format("", 0), "0:01:02");
    EXPECT_EQ(CZRTimeSpan(0, 0, 1, 2, 340).Format("", 3), "0:01:02.340");
    EXPECT_EQ(CZRTimeSpan(0, 0, 0, 12, 0).Format("", 0), "0:00:12");
    // Hours are not reduced by whole days in this layout, so 25 hours stay 25. The %D picture at
    // the end of the test splits the days off.
    EXPECT_EQ(CZRTimeSpan(0, 25, 0, 0, 0).Format("", 0).substr(0, 3), "25:");
    // Fewer decimals are the leading ones of the milliseconds: 1.005 s is never shown as 1.05 s.
    EXPECT_EQ(CZRTimeSpan(0, 0, 0, 1, 5).Format("", 2), "0:00:01.00");
    EXPECT_EQ(CZRTimeSpan(0, 0, 0, 1, 345).Format("", 2), "0:00:01.34");
    EXPECT_EQ(CZRTimeSpan(0, 0, 0, 1, 345).Format("", 1), "0:00:01.3");
    // 45 ms is 045 in three digits, so two decimals give 04. Surplus digits are cut, not rounded.
    EXPECT_EQ(CZRTimeSpan(0, 0, 0, 1, 45).Format("", 2), "0:00:01.04");
    EXPECT_EQ(CZRTimeSpan(1, 2, 3, 4, 0).Format("%D d %H:%M:%S", 0), "1 d 02:03:04");
}

TEST(ZRTimeSpan, Parse)
{
    ScopedLocale locale(Locale24());
    // The fields count from the right: seconds, minutes, hours, days. "1:02:03.5" is 3600 + 120 +
    // 3 s and 500 ms. A field may carry its own sign, so "2:-30" is 120 - 30 = 90 s. Decimals
    // after the third are dropped, and "abc" succeeds with 0.
    struct Case {
        const char* text;
        int seconds, ms;
    } cases[] = {
        {"1:02:03.5", 3723, 500}, {"90", 90, 0}, {"abc", 0, 0},    {"0.25", 0, 250}, {"12.1234", 12, 123},
        {"1:0:0:0", 86400, 0},    {"-5", -5, 0}, {"2:-30", 90, 0}, {".5", 0, 500}};
    for (const Case& c : cases) {
        CZRTimeSpan s(0, 0);
        ASSERT_TRUE(s.Parse(c.text)) << c.text;
        EXPECT_EQ(s.GetTotalSeconds(), c.seconds) << c.text;
        EXPECT_EQ(s.GetMilliseconds(), c.ms) << c.text;
    }
    CZRTimeSpan kept(0, 0, 0, 7, 0);
    EXPECT_FALSE(kept.Parse(""));
    EXPECT_EQ(kept.GetTotalSeconds(), 7);
}

TEST(ZRTime, ParseDateTimeIn24HourLocale)
{
    ScopedLocale locale(Locale24());
    CZRTime t;
    // A two-digit year is accepted although the picture says yyyy: 24 becomes 2024, and 75 below
    // becomes 1975. The fraction .25 is 250 ms.
    ASSERT_TRUE(t.ParseDateTime("31.01.24 10:30:00.25"));
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 1);
    EXPECT_EQ(t.GetDay(), 31);
    EXPECT_EQ(t.GetHour(), 10);
    EXPECT_EQ(t.GetMinute(), 30);
    EXPECT_EQ(t.GetSecond(), 0);
    EXPECT_EQ(t.GetMilliseconds(), 250);

    ASSERT_TRUE(t.ParseDateTime("29.02.2024 10:00:00"));
    EXPECT_EQ(t.GetDay(), 29);
    ASSERT_TRUE(t.ParseDateTime("01.06.75 23:59:59"));
    EXPECT_EQ(t.GetYear(), 1975);

    CZRTime kept(1000, 0);
    // The texts fail on a day the month does not have, on month 13, on minute 61 or on missing
    // parts. A failed parse must leave the target as it was, so a caller can keep its old value.
    for (const char* bad : {"29.02.2023 10:00:00", "31.04.2024 10:00:00", "31.13.2024 10:00:00",
                            "01.01.2024 10:61:00", "01.01.2024", "01.01.2024 10:00", "garbage", ""}) {
        EXPECT_FALSE(kept.ParseDateTime(bad)) << bad;
        EXPECT_EQ(kept, CZRTime(1000, 0)) << bad;
    }
}

TEST(ZRTime, ParseDateTimeReadsMonthNamesAndPicturesWithoutSeparator)
{
    platform::LocaleRecord l = Locale24();
    // MMM asks for a month name, and both the abbreviation and the full name are accepted for it.
    l.shortDateFormat = "dd.MMM.yyyy";
    {
        ScopedLocale locale(l);
        CZRTime t;
        ASSERT_TRUE(t.ParseDateTime("05.Mar.2024 08:00:00"));
        EXPECT_EQ(t.GetMonth(), 3);
        ASSERT_TRUE(t.ParseDateTime("05.September.2024 08:00:00"));
        EXPECT_EQ(t.GetMonth(), 9);
        EXPECT_FALSE(t.ParseDateTime("05.mar.2024 08:00:00")); // names compare exactly
    }
    l = Locale24();
    l.shortDateFormat = "yyyy-MM-dd";
    l.dateSeparator = "-";
    l.timeFormat = "ss:mm:HH"; // the order of the fields follows the picture
    {
        ScopedLocale locale(l);
        CZRTime t;
        // With this picture the text means second 5, minute 30, hour 10.
        ASSERT_TRUE(t.ParseDateTime("2024-01-31 05:30:10"));
        EXPECT_EQ(t.GetHour(), 10);
        EXPECT_EQ(t.GetSecond(), 5);
    }
    // Without a date separator the fields are cut where the picture's letter changes.
    TimeLocale none;
    // The runs of letters cut "20240131" after four, two and two characters. The members not set
    // here keep their defaults, and those still read the time with colons.
    none.shortDateFormat = "yyyyMMdd";
    none.dateSeparator = "";
    {
        ScopedTimeLocale locale(none);
        CZRTime t;
        ASSERT_TRUE(t.ParseDateTime("20240131 10:30:00"));
        EXPECT_EQ(t.GetYear(), 2024);
        EXPECT_EQ(t.GetMonth(), 1);
        EXPECT_EQ(t.GetDay(), 31);
        EXPECT_EQ(t.GetHour(), 10);
    }
}

// 12 AM is a quarter past midnight, 12 PM a quarter past noon.
TEST(ZRTime, ParseDateTimeIn12HourLocale)
{
    ScopedLocale locale(Locale12());
    // Hour 12 is the special case: 12 AM is hour 0 and 12 PM stays 12, while 1 pm becomes 1 + 12 =
    // 13. Designators match in upper or lower case and come after any decimals.
    struct Case {
        const char* text;
        int hour, minute;
    } cases[] = {{"01.02.2024 12:15:00 AM", 0, 15},
                 {"01.02.2024 12:15:00 PM", 12, 15},
                 {"01.02.2024 1:15:00 pm", 13, 15},
                 {"01.02.2024 11:59:00 am", 11, 59},
                 {"01.02.2024 3:00:00.5 PM", 15, 0}};
    for (const Case& c : cases) {
        CZRTime t;
        ASSERT_TRUE(t.ParseDateTime(c.text)) << c.text;
        EXPECT_EQ(t.GetHour(), c.hour) << c.text;
        EXPECT_EQ(t.GetMinute(), c.minute) << c.text;
    }
    CZRTime t;
    EXPECT_FALSE(t.ParseDateTime("01.02.2024 1:15:00"));     // both designators exist
    EXPECT_FALSE(t.ParseDateTime("01.02.2024 13:15:00 PM")); // hour above 12

    ScopedLocale withoutAm(Locale12(), "", "PM");
    ASSERT_TRUE(t.ParseDateTime("01.02.2024 1:15:00"));
    EXPECT_EQ(t.GetHour(), 1);
}

TEST(ZRDayTime, ParseAndFormat)
{
    {
        ScopedLocale locale(Locale24());
        CZRDayTime d;
        ASSERT_TRUE(d.Parse("10:30:15"));
        // The value is the number of seconds since midnight: 36000 + 1800 + 15.
        EXPECT_EQ(d.GetValue(), 37815);
        EXPECT_EQ(d.Format(), "10:30:15");
        // Seconds are required, and neither failed parse may disturb the stored 37815.
        EXPECT_FALSE(d.Parse("10:30"));
        EXPECT_FALSE(d.Parse("25:00:00"));
        EXPECT_EQ(d.GetValue(), 37815);
        EXPECT_TRUE(CZRDayTime(0, 0, 59) < CZRTimeSpan(0, 0, 1, 0, 0));
        EXPECT_EQ((CZRDayTime(1, 0, 0) + 60).GetValue(), 3660);
        // The time of day is taken from the local fields, so summer time does not shift it.
        EXPECT_EQ(CZRDayTime(CZRTime(2024, 7, 1, 13, 14, 15, 0)).GetValue(), 13 * 3600 + 14 * 60 + 15);
    }
    {
        ScopedLocale locale(Locale12());
        CZRDayTime d;
        ASSERT_TRUE(d.Parse("1:15:00 PM"));
        EXPECT_EQ(d.GetValue(), 13 * 3600 + 15 * 60);
        EXPECT_EQ(d.Format(), "1:15:00 PM");
        ASSERT_TRUE(d.Parse("12:05:00 AM"));
        EXPECT_EQ(d.GetValue(), 5 * 60);
        EXPECT_FALSE(d.Parse("1:15:00"));
    }
}

TEST(ZRTime, ArchiveShiftsNonZeroTimesByTheArchiveOffset)
{
    // Storing adds the offset and loading subtracts it. Zero times and spans are left alone, as a
    // span is no point in time.
    CZRTime::SetArchiveTimeOffset(3600);
    CZRTime t(1700000000, 123), zero(0, 0);
    std::string bytes;
    {
        platform::MemoryStream stream;
        platform::Archive ar(stream, platform::Archive::store);
        ar << t << zero << CZRTimeSpan(-5, -250);
        ar.Flush();
        bytes = stream.ToString();
    }
    EXPECT_EQ(bytes, Bytes().i32(1700003600).i32(123).i32(0).i32(0).i32(-5).i32(-250).str());
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    CZRTime a, b;
    CZRTimeSpan s;
    ar >> a >> b >> s;
    // The reset must follow the load: read with offset 0, the first time would stay 1700003600.
    // Without a reset the offset would leak into later tests.
    CZRTime::SetArchiveTimeOffset(0);
    EXPECT_EQ(a, t);
    EXPECT_EQ(b, zero);
    EXPECT_EQ(s, CZRTimeSpan(-5, -250));
}

namespace {

constexpr std::int32_t kMax = INT32_MAX;
constexpr std::int32_t kMin = INT32_MIN;

// Builds a value from raw archive numbers and so gets past the constructors, which would normalise
// them. Times come out unchanged only while the archive offset is 0.
template <class T> T ReadPair(std::int32_t seconds, std::int32_t milliseconds)
{
    platform::MemoryStream stream(Bytes().i32(seconds).i32(milliseconds).str());
    platform::Archive ar(stream, platform::Archive::load);
    T value;
    ar >> value;
    return value;
}

} // namespace

// Doubles that have no 32-bit second count saturate at its ends; not-a-number is 0.
TEST(ZRTime, DoublesBeyondTheSecondsRangeSaturate)
{
    // 2147483647.9996 would round to 1000 ms and carry past the last second, so it stops at 999
    // ms. The CDateTime check compares seconds alone, since that class cuts milliseconds where
    // CZRTime rounds them.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        std::int32_t seconds, milliseconds;
    } cases[] = {{std::nan(""), 0, 0},     {inf, kMax, 0},    {-inf, kMin, 0},
                 {1e300, kMax, 0},         {-1e300, kMin, 0}, {2147483647.9996, kMax, 999},
                 {-2147483649.0, kMin, 0}, {12.5, 12, 500}};
    for (const Case& c : cases) {
        const CZRTime time(c.x);
        EXPECT_EQ(time.GetTime(), c.seconds) << c.x;
        EXPECT_EQ(time.GetMilliseconds(), c.milliseconds) << c.x;
        const CZRTimeSpan span(c.x);
        EXPECT_EQ(span.GetTotalSeconds(), c.seconds) << c.x;
        EXPECT_EQ(CDateTime(c.x).GetTime().GetTime(), c.seconds) << c.x;
    }
}

// Times and spans read from files may hold any 32-bit numbers; their sums and differences are taken
// in 64 bits and saturate instead of overflowing.
TEST(ZRTimeSpan, SumsAndDifferencesOfStoredValuesSaturate)
{
    // The longest plus the shortest span is 2147483647 - 2147483648 = -1 s, with 999 - 999 = 0 ms,
    // so nothing saturates there. 2000000 stored milliseconds are 2000 s more and push the sum
    // over the end.
    const auto longest = ReadPair<CZRTimeSpan>(kMax, 999);
    const auto shortest = ReadPair<CZRTimeSpan>(kMin, -999);
    struct Case {
        CZRTimeSpan got;
        std::int32_t seconds, milliseconds;
    } cases[] = {
        {longest + longest, kMax, 999},
        {shortest + shortest, kMin, -999},
        {longest - shortest, kMax, 999},
        {shortest - longest, kMin, -999},
        {longest + shortest, -1, 0},
        {ReadPair<CZRTimeSpan>(kMax, 2000000) + CZRTimeSpan(0, 0), kMax, 999},
        {CZRTimeSpan(kMax, kMax, kMax, kMax, kMax), kMax, 999},
        {ReadPair<CZRTime>(kMax, 500) - ReadPair<CZRTime>(kMin, 0), kMax, 999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.GetTotalSeconds(), c.seconds);
        EXPECT_EQ(c.got.GetMilliseconds(), c.milliseconds);
    }
    CZRTime late = ReadPair<CZRTime>(kMax, 999);
    late += longest;
    EXPECT_EQ(late.GetTime(), kMax);
    EXPECT_EQ((ReadPair<CZRTime>(kMin, 0) - longest).GetTime(), kMin);
    ScopedLocale locale(Locale24());
    CZRTimeSpan parsed;
    // 99999999 days alone are about 8.6e12 seconds, far above the 32-bit end.
    ASSERT_TRUE(parsed.Parse("99999999:99999999:99999999:99999999"));
    EXPECT_EQ(parsed.GetTotalSeconds(), kMax);
    EXPECT_EQ((CZRDayTime(kMax) + 10).GetValue(), kMax);
    EXPECT_EQ((CZRDayTime(kMin) - 10).GetValue(), kMin);
}

// The designators are read from the locale record at every parse and format, not once at start-up.
TEST(ZRDayTime, DesignatorsComeFromTheLocaleRecordAtEveryCall)
{
    ScopedLocale locale(Locale12(), "vorm.", "nachm.");
    CZRDayTime d(13, 15, 0);
    EXPECT_EQ(d.Format(), "1:15:00 nachm.");
    ASSERT_TRUE(d.Parse("2:00:00 vorm."));
    EXPECT_EQ(d.GetValue(), 2 * 3600);

    platform::LocaleRecord changed = Locale12();
    // These designators begin with a blank, yet the text below with a single blank before "p.m."
    // still matches.
    changed.amDesignator = " a.m.";
    changed.pmDesignator = " p.m.";
    platform::PinLocaleRecord(changed); // no ReadLocaleSettings in between
    ASSERT_TRUE(d.Parse("1:15:00 p.m."));
    EXPECT_EQ(d.GetValue(), 13 * 3600 + 15 * 60);
    CZRTime t;
    ASSERT_TRUE(t.ParseDateTime("01.02.2024 1:15:00 p.m."));
    EXPECT_EQ(t.GetHour(), 13);
    // The record of the "C" locale is looked up by name and does not follow the pinned one.
    EXPECT_EQ(platform::LocaleRecord::FromLocaleName("C")->amDesignator, "AM");
    EXPECT_EQ(platform::LocaleRecord::FromLocaleName("C")->pmDesignator, "PM");
}
