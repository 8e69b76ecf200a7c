/*
 * Checks the small value classes (number, text, date-time) and the growing series of them, mostly
 * through the bytes they write. Store and Load run an object's own Serialize and see the bare
 * content, while RoundTripObject goes through the object archive, which puts a class record in
 * front. The expected bytes are built by hand, so a change of layout fails even if reading and
 * writing still agree with each other.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/encoding.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"
#include "values/text.h"
#include "values_test_util.h"

using values_test::Bytes;
using values_test::Load;
using values_test::RoundTripObject;
using values_test::Store;

TEST(Number, StoresTheBareDouble)
{
    CNumber n(-327.0);
    EXPECT_EQ(Store(n), Bytes().f64(-327.0).str());
    std::string bytes;
    std::unique_ptr<CNumber> back(RoundTripObject(n, &bytes));
    EXPECT_EQ(back->GetValue(), -327.0);
    // The class name appears only in this form, because the object archive needs it to create the
    // right class on reading.
    EXPECT_NE(bytes.find("CNumber"), std::string::npos);
    EXPECT_EQ(CNumber().GetValue(), 0.0);
}

TEST(Text, StoresTheFrameworkStringForm)
{
    CText empty;
    EXPECT_EQ(Store(empty), std::string(1, '\0'));
    CText longText(std::string(300, 'x'));
    // One length byte is enough for short texts. 300 does not fit in it, so the marker 0xFF is
    // followed by a 16-bit length.
    EXPECT_EQ(Store(longText), Bytes().u8(0xFF).u16(300).text(std::string(300, 'x')).str());
    CText umlaut("Lärm");
    std::unique_ptr<CText> back(RoundTripObject(umlaut));
    EXPECT_EQ(back->GetText(), "Lärm");
    // In memory the text is UTF-8 with two bytes for the umlaut; the archive holds one, so the
    // stored length is 4.
    EXPECT_EQ(Store(umlaut), Bytes().u8(4).text("L\xE4rm").str()); // Windows-1252 in the archive
}

TEST(DateTime, DoubleConstructorTruncatesMilliseconds)
{
    // 999.6 ms are cut to 999 here, whereas CZRTime rounds the same number up to 13 s.
    CDateTime d(12.9996);
    EXPECT_EQ(d.GetTime().GetTime(), 12);
    EXPECT_EQ(d.GetTime().GetMilliseconds(), 999);
    EXPECT_DOUBLE_EQ(d.GetValue(), 12.999);
    EXPECT_EQ(Store(d), Bytes().i32(12).i32(999).str());
    std::unique_ptr<CDateTime> back(RoundTripObject(d));
    EXPECT_EQ(back->GetTime(), d.GetTime());
}

TEST(History, NumbersStoreCountAndDoubles)
{
    CHistory<CNumber> h;
    h.Add(1.0);
    h.Add(-327.0);
    h.Add(65.3);
    EXPECT_EQ(Store(h), Bytes().u16(3).f64(1.0).f64(-327.0).f64(65.3).str());

    CHistory<CNumber> big;
    // 70000 is too large for a 16-bit count. The marker 0xFFFF comes first, then a 32-bit count,
    // then 70000 * 8 = 560000 bytes of doubles.
    big.SetSize(70000, 1024);
    for (int i = 0; i < 70000; ++i)
        big[i] = i * 0.5;
    std::string bytes = Store(big);
    ASSERT_EQ(bytes.size(), 2u + 4u + 560000u);
    EXPECT_EQ(bytes.substr(0, 6), Bytes().u16(0xFFFF).u32(70000).str());
    CHistory<CNumber> back;
    // Zero bytes left over shows that the reader consumed exactly what was written.
    EXPECT_EQ(Load(back, bytes), 0u);
    ASSERT_EQ(back.GetSize(), 70000);
    EXPECT_EQ(back[69999], 69999 * 0.5);
}

TEST(History, ClassRecordsKeepTheSeriesKindsApart)
{
    CHistory<CNumber> numbers;
    numbers.Add(42.0);
    std::string bytes;
    std::unique_ptr<CHistory<CNumber>> back(RoundTripObject(numbers, &bytes));
    // Reading finds the class by this stored name, so each series kind needs a distinct one.
    EXPECT_NE(bytes.find("classCHistoryCNumber"), std::string::npos);
    EXPECT_EQ(back->GetRuntimeClass(), ARCHIVE_CLASS(CHistory<CNumber>));
    EXPECT_EQ((*back)[0], 42.0);
    EXPECT_FALSE(back->IsKindOf(ARCHIVE_CLASS(CHistory<double>)));

    CHistory<double> doubles;
    doubles.Add(1.5);
    std::unique_ptr<CHistory<double>> d(RoundTripObject(doubles, &bytes));
    EXPECT_NE(bytes.find("classCHistorydouble"), std::string::npos);
    EXPECT_FALSE(d->IsKindOf(ARCHIVE_CLASS(CHistory<CNumber>)));
    EXPECT_EQ(platform::ArchiveClass::FromName("classCHistoryCDateTime"), ARCHIVE_CLASS(CHistory<CDateTime>));
}

TEST(History, DateTimesAreShiftedByTheArchiveOffset)
{
    CHistory<CDateTime> h;
    h.Add(CDateTime(CZRTime(1700000000, 5)));
    h.Add(CDateTime(CZRTime(0, 0)));
    CZRTime::SetArchiveTimeOffset(3600);
    std::string bytes = Store(h);
    CHistory<CDateTime> back;
    Load(back, bytes);
    // Both storing and loading need the offset, so it is reset only after them and before the
    // checks.
    CZRTime::SetArchiveTimeOffset(0);
    EXPECT_EQ(bytes, Bytes().u16(2).i32(1700003600).i32(5).i32(0).i32(0).str());
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[0].GetTime(), CZRTime(1700000000, 5));
    EXPECT_EQ(back[1].GetTime(), CZRTime(0, 0));
}

TEST(History, ArrayOperations)
{
    CHistory<double> h;
    h.Add(1);
    h.Add(3);
    // The series goes from 1, 3 to 1, 2, 3 and, after the removal, to 2, 3.
    h.InsertAt(1, 2);
    h.RemoveAt(0);
    ASSERT_EQ(h.GetSize(), 2);
    EXPECT_EQ(h.GetAt(0), 2);
    EXPECT_EQ(h.GetUpperBound(), 1);
    CHistory<double> copy;
    copy.Copy(h);
    EXPECT_EQ(copy[1], 3);
}

// A count that the stream cannot hold raises the archive exception before anything is allocated.
TEST(History, CountsBeyondTheStreamAreRefused)
{
    // The first case claims 2147483647 numbers with 8 bytes behind the count, the second claims 3
    // numbers with 16 bytes where 24 are needed.
    struct Case {
        std::string bytes;
    } cases[] = {{Bytes().u16(0xFFFF).u32(0x7FFFFFFF).f64(1).str()}, {Bytes().u16(3).f64(1).f64(2).str()}};
    for (const Case& c : cases) {
        CHistory<CNumber> h;
        try {
            Load(h, c.bytes);
            FAIL() << "no exception";
        } catch (const platform::ArchiveException& e) {
            EXPECT_EQ(e.m_cause, platform::ArchiveException::endOfFile);
        }
    }
    CHistory<CDateTime> times;
    // A million date-times would take 8 bytes each, and none follow.
    EXPECT_THROW(Load(times, Bytes().u16(0xFFFF).u32(1000000).str()), platform::ArchiveException);
}

// A stored text with every byte from 0x80 to 0x9F (the five unassigned ones of Windows-1252 among
// them) reads as valid UTF-8 and writes back byte for byte, so opening and saving changes nothing.
TEST(Text, BytesFrom0x80To0x9FComeBackUnchanged)
{
    std::string raw;
    for (int b = 0x80; b <= 0x9F; ++b)
        raw += static_cast<char>(b);
    // The 32 raw bytes fit the short form with a single length byte.
    const std::string stored = Bytes().u8(static_cast<std::uint8_t>(raw.size())).text(raw).str();
    CText text;
    Load(text, stored);
    EXPECT_TRUE(platform::IsValidUtf8(text.GetText()));
    EXPECT_EQ(text.GetText().substr(0, 3), "\xE2\x82\xAC"); // 0x80 is the euro sign
    EXPECT_EQ(Store(text), stored);
}
