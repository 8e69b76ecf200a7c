/*
 * Checks how a measurement header keeps its fields, goes through an archive and turns into rows of
 * text. The first tests set and get fields directly and follow the reference count that decides
 * when a header is deleted. The archive tests build records byte by byte, load them, and compare
 * either the fields or the bytes stored again, so the order of the pieces in each string is the
 * format itself. The HeaderRows tests set the two codes and some texts, then compare the rows
 * exactly, tabs and trailing spaces included. Static counters and the archive time offset outlive
 * a single test, so the code that uses them brings them back to zero.
 */
#include <gtest/gtest.h>

#include "platform/document.h"
#include "project/measurement_info.h"
#include "project/measurement_info_hold.h"
#include "project/tree_item.h"
#include "project/tree_manager.h"
#include "project_test_helpers.h"
#include "values/zr_time.h"

using namespace projecttest;

namespace {

// Ends each row with CR LF, the last one too, which is how GetAllText joins its rows. A final ""
// in the list therefore stands for a blank row at the end of the text: Rows({"a", ""}) gives
// "a\r\n\r\n".
std::string Rows(std::initializer_list<const char*> rows)
{
    std::string text;
    for (const char* row : rows)
        text += std::string(row) + "\r\n";
    return text;
}

// Covers the difference between a field that is absent and one that holds a value, as seen through
// the setters and the three kinds of getter.
TEST(MeasurementInfo, FieldsByName)
{
    CMeasurementInfo info;
    info.SetText(fnInstrument, "6105");
    // An empty text is not stored and does not clear the field: "6105" from the line before must
    // still be there. SetText can therefore not be used to blank a field.
    info.SetText(fnInstrument, "");
    EXPECT_EQ(info.GetText(fnInstrument), "6105");
    // A time of 0 seconds and 0 milliseconds counts as no time. GetTime then answers false and
    // leaves the caller's variable as it was, here (123, 4), so the result must be tested before
    // the variable is used.
    info.SetTime(fnStartTime, CZRTime(0, 0));
    CZRTime kept(123, 4);
    EXPECT_FALSE(info.GetTime(fnStartTime, kept));
    EXPECT_EQ(kept, CZRTime(123, 4));
    info.SetTimeSpan(fnElapsedTime, CZRTimeSpan(0, 0));
    std::string text = "x";
    // Unlike GetTime, GetFieldText does write to its output when the field is absent: the "x" put
    // there beforehand is gone afterwards, although the call answers false.
    EXPECT_FALSE(info.GetFieldText(fnElapsedTime, text));
    EXPECT_EQ(text, "");
    info.SetTimeSpan(fnElapsedTime, CZRTimeSpan(12, 340));
    // GetText reaches beyond the text table. A span is formatted with an empty format string and a
    // time with "%x %X", so the expected values are built with the same calls instead of literals,
    // which would depend on the locale.
    EXPECT_EQ(info.GetText(fnElapsedTime), CZRTimeSpan(12, 340).Format("", 0));
    const CZRTime start(2024, 1, 31, 10, 30, 0, 250);
    info.SetTime(fnStartTime, start);
    EXPECT_EQ(info.GetText(fnStartTime), start.Format("%x %X", 0));
    EXPECT_EQ(info.GetText(fnKeywords), "");
    // Each field id belongs to one of three tables: times, spans or texts. The stored record has
    // the same three tables, so a field that changes table here also moves in the file.
    EXPECT_EQ(CMeasurementInfo::TableOf(fnCalibrationTime), CMeasurementInfo::FieldTable::time);
    EXPECT_EQ(CMeasurementInfo::TableOf(fnStopDuration), CMeasurementInfo::FieldTable::span);
    EXPECT_EQ(CMeasurementInfo::TableOf(fnStopLevel), CMeasurementInfo::FieldTable::text);
}

// A new header starts at a count of 0, not 1, so whoever creates it must take a reference before a
// release can delete it. ExternalRelease returns the count that is left: from four holders the
// calls give 3, 2, 1 and 0.
TEST(MeasurementInfo, SharedByReferenceCount)
{
    auto* info = new CMeasurementInfo; // deleted by its last release
    EXPECT_EQ(info->GetReferenceCount(), 0);
    for (int holder = 0; holder < 4; ++holder)
        info->ExternalAddRef();
    EXPECT_EQ(info->ExternalRelease(), 3);
    info->SetText(fnInstrument, "still alive");
    EXPECT_EQ(info->GetText(fnInstrument), "still alive");
    EXPECT_EQ(info->ExternalRelease(), 2);
    EXPECT_EQ(info->ExternalRelease(), 1);
    // The release that returns 0 has deleted the object, since no hold is open here. The pointer
    // must not be used after this line.
    EXPECT_EQ(info->ExternalRelease(), 0);
}

// While a project is read, a header whose last holder lets go stays until the read ends (a later record
// may still refer back to it); one that gains a holder again stays for good.
TEST(MeasurementInfo, AHeaderLetGoDuringAReadGoesWhenTheReadEnds)
{
    // Static because a member function of a local class cannot use the automatic variables of the
    // function around it.
    static int deleted = 0;
    struct Counted : CMeasurementInfo {
        ~Counted() override { ++deleted; }
    };
    // Needed when the test runs more than once in a process: the static keeps its value from the
    // run before, and the counts below are absolute.
    deleted = 0;
    auto* gone = new Counted;
    auto* taken = new Counted;
    {
        // While this object lives, a count that falls to 0 does not delete the header. The
        // decision is put off to the end of the block and depends on the count at that time:
        // "gone" is still at 0 there and is deleted, "taken" is back at 1 and stays.
        CMeasurementInfoHold read;
        gone->ExternalAddRef();
        taken->ExternalAddRef();
        {
            CMeasurementInfoHold nested; // a read inside the read ends nothing
        }
        // The nested hold has already ended here. If its end had closed the outer hold too, this
        // release would delete the header at once and the check for 0 deletions below would fail.
        EXPECT_EQ(gone->ExternalRelease(), 0);
        EXPECT_EQ(taken->ExternalRelease(), 0);
        EXPECT_EQ(deleted, 0);
        taken->ExternalAddRef();
    }
    EXPECT_EQ(deleted, 1);
    // With no hold open, the same release deletes at once, which brings the counter from 1 to 2.
    // Having survived a read leaves no lasting mark on the header.
    EXPECT_EQ(taken->ExternalRelease(), 0);
    EXPECT_EQ(deleted, 2);
}

TEST(MeasurementInfo, Version9RoundTrip)
{
    // A header on the stack works as long as nobody takes and releases a reference to it: its
    // count stays at 0 and the last release, which would delete it, never comes.
    CMeasurementInfo info;
    info.InstrumentCode = 6;
    info.ApplicationCode = 11;
    info.SetText(fnInstrument, "6118");
    info.SetText(fnLocation, "Yard\r\nGate 2");
    info.SetTime(fnStartTime, CZRTime(1700000000, 125));
    info.SetTimeSpan(fnElapsedTime, CZRTimeSpan(3600, 5));
    info.CicPresent = 1;
    info.CicReferencePresent = 1;
    info.CicReferenceTime = CZRTime(1600000000, 0);
    info.CicReferenceRatio = "1.02";
    // The order in the braces is time, value, mark. The mark is a single byte, not a text.
    info.CicChecks.push_back({CZRTime(1600000100, 0), "0.1 dB", '*'});

    const std::string bytes = StoreObject(&info);
    // The record names its own class, so the load creates the object itself and does not fill one
    // that the test supplies.
    auto loaded = LoadObject<CMeasurementInfo>(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->InstrumentCode, 6);
    EXPECT_EQ(loaded->ApplicationCode, 11);
    EXPECT_EQ(loaded->GetText(fnLocation), "Yard\r\nGate 2");
    CZRTime t;
    ASSERT_TRUE(loaded->GetTime(fnStartTime, t));
    EXPECT_EQ(t, CZRTime(1700000000, 125));
    CZRTimeSpan s;
    ASSERT_TRUE(loaded->GetTimeSpan(fnElapsedTime, s));
    EXPECT_EQ(s, CZRTimeSpan(3600, 5));
    EXPECT_EQ(loaded->CicReferenceRatio, "1.02");
    ASSERT_EQ(loaded->CicChecks.size(), 1u);
    EXPECT_EQ(loaded->CicChecks.front().mark, '*');
    EXPECT_EQ(loaded->CicChecks.front().value, "0.1 dB");
    // Compares the two headers as they are displayed, which also covers shown fields that have no
    // check of their own here, such as the instrument text and the CIC reference time.
    EXPECT_EQ(loaded->GetAllText(), info.GetAllText());

    // Table times are raw: the archive time offset moves only the CIC times.
    CZRTime::SetArchiveTimeOffset(3600);
    auto shifted = LoadObject<CMeasurementInfo>(bytes);
    // The offset is static and applies to later loads as well, so it goes back to 0 right after
    // the one load that needs it. Left at 3600, it would move the CIC times in every later test
    // that reads them.
    CZRTime::SetArchiveTimeOffset(0);
    ASSERT_TRUE(shifted->GetTime(fnStartTime, t));
    EXPECT_EQ(t, CZRTime(1700000000, 125));
    // The offset is subtracted: 1600000000 in the record becomes 1599996400 in the header. The
    // start time from the time table, checked above, is still 1700000000.
    EXPECT_EQ(shifted->CicReferenceTime, CZRTime(1600000000 - 3600, 0));
}

TEST(MeasurementInfo, Version9KeepsEmptyTexts)
{
    // The version 9 layout in its smallest useful form: version, then the text, time and span
    // tables, each led by a 16-bit count. After them come the instrument code, the application
    // code and the CIC block, which is two flags, a time of two numbers, the ratio text and the
    // number of checks. Here the text table holds field 3 with "" and field 0 with "x".
    const std::string bytes = ClassRecord("CMeasurementInfo", 9) + U32(9) + U16(2) + U32(3) + Text("") +
                              U32(0) + Text("x") + U16(0) + U16(0) + U32(1) + U32(2) + U32(0) + U32(0) +
                              U32(0) + U32(0) + Text("") + U32(0);
    auto info = LoadObject<CMeasurementInfo>(bytes);
    std::string text;
    // An empty text that comes from a record counts as present, so GetFieldText answers true.
    // SetText treats an empty text differently and ignores it, so reading a table through SetText
    // would lose this field.
    EXPECT_TRUE(info->GetFieldText(fnOperator, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(info->GetText(fnInstrument), "x");
}

// The fixed list of texts, spans and times that records before version 9 begin with.
std::string FixedList(bool withStatistic)
{
    std::string b;
    // The records that begin with this list carry no field ids. A value is known only by its
    // position, so one text too many or too few shifts everything after it. The ten texts here go
    // to fields from 0 on, in this order.
    const char* texts[] = {"Inst", "App", "Loc", "Op", "Site", "Key", "F", "S", "A", "C"};
    for (const char* t : texts)
        b += Text(t);
    // These two belong between the ten texts and the first span, not at the end. Version 1 lacks
    // them, and the other callers of this function pass true.
    if (withStatistic)
        b += Text("stT") + Text("stF");
    b += U32(60) + U32(0); // span 16
    // A time that is absent still takes its eight bytes, as two zeros. Leaving them out would make
    // the next text start in the wrong place.
    b += U32(0) + U32(0);  // time 18, absent
    b += Text("1/3") + Text("") + Text("20-140");
    b += U32(0) + U32(0); // time 17
    b += Text("123") + Text("456") + Text("Direct") + Text("200 V") + Text("Free");
    b += U32(0) + U32(0); // time 35
    for (const char* t : {"94 dB", "-26.3", "4189", "x50", "7", "90", "80", "3", "1 s", "ID"})
        b += Text(t);
    b += U32(0) + U32(0); // span 57
    return b;
}

TEST(MeasurementInfo, OlderVersions)
{
    // Version 1: a leading object (here a null reference), no texts 14 and 15, no CIC block.
    auto v1 = LoadObject<CMeasurementInfo>(ClassRecord("CMeasurementInfo", 9) + U32(1) + U16(0) +
                                           FixedList(false) + U32(2) + U32(1));
    // Instrument is the first text and the id number the last one of the list. With the range from
    // the middle, the checks show that the reader kept in step over the whole list although two
    // texts are missing from it.
    EXPECT_EQ(v1->GetText(fnInstrument), "Inst");
    EXPECT_EQ(v1->GetText(fnPeaksOver), "");
    std::string text;
    // A field that the old version did not have is absent, not present and empty, as the false
    // shows.
    EXPECT_FALSE(v1->GetFieldText(fnStatisticTime, text));
    EXPECT_EQ(v1->GetText(fnRange), "20-140");
    EXPECT_EQ(v1->GetText(fnIdNumber), "ID");
    EXPECT_EQ(v1->GetText(fnObsolete50), "x50");
    EXPECT_EQ(v1->InstrumentCode, 2);

    // Version 6: CIC block, logging block, intensity block without a stored application.
    std::string v6 = ClassRecord("CMeasurementInfo", 9) + U32(6) + FixedList(true) + U32(1) + U32(4);
    // The CIC block: present, no reference, a zero time, an empty ratio and two checks. The 2 at
    // the end must agree with the two entries appended next.
    v6 += U32(1) + U32(0) + U32(0) + U32(0) + Text("") + U32(2);
    v6 += U32(1) + U32(1000) + U32(0) + Text("0.5") + U8(' ');
    v6 += U32(1) + U32(2000) + U32(0) + Text("0.7") + U8('!');
    // The logging block. Its flags and levels are numbers in the record, but they come out as
    // texts: a flag of 1 gives "Yes" for logging, while a flag of 0 leaves the events field absent
    // instead of setting it to "No".
    v6 += U32(1) + U32(10) + U32(0) + Text("LAeq") + Text("CPB") + U32(0) + U32(0) + U32(0) + Text("") +
          Text("") + Text("Level");
    // The trigger's start and stop values, with the levels as doubles. 85.0 comes out as "85.0 dB"
    // with one decimal, and -327.0 as "---", so a reader of the stop level must expect a text that
    // is no number.
    v6 += U32(1) + U32(0) + F64(85.0) + U32(2) + U32(0) + U32(3) + U32(0) + F64(-327.0) + U32(4) + U32(0);
    // The intensity block of version 6 goes straight from its numbers to the standard, with no
    // text for the application. The reader fills that field with "Sound Power", as the check below
    // expects.
    v6 += U32(1) + U32(0) + U32(0) + U32(0) + U32(0) + Text("ISO 9614-2") + Text("2") + Text("12 mm") +
          F64(10.0) + Text("P1") + U32(0) + U32(0);
    auto info = LoadObject<CMeasurementInfo>(v6);
    EXPECT_EQ(info->GetText(fnStatisticFrequency), "stF");
    EXPECT_EQ(info->CicChecks.size(), 2u);
    EXPECT_EQ(info->CicChecks.back().mark, '!');
    EXPECT_EQ(info->GetText(fnLogging), "Yes");
    EXPECT_FALSE(info->GetFieldText(fnEvents, text));
    EXPECT_EQ(info->GetText(fnTriggerType), "Level");
    EXPECT_EQ(info->GetText(fnStartLevel), "85.0 dB");
    EXPECT_EQ(info->GetText(fnStopLevel), "---");
    EXPECT_EQ(info->GetText(fnIntensityJob), "Yes");
    EXPECT_EQ(info->GetText(fnIntensityApplication), "Sound Power");
    EXPECT_EQ(info->GetText(fnBiasErrorFactor), "10.0 dB");
    EXPECT_EQ(info->GetText(fnProbeSerial), "P1");

    // Version 8 adds texts 100 to 108 after the version 7 application.
    std::string v8 = ClassRecord("CMeasurementInfo", 9) + U32(8) + FixedList(true) + U32(0) + U32(0);
    // A block whose flag is 0 is still written in full. The CIC, logging and intensity blocks have
    // no length of their own, so the reader has to go through each value to find the start of the
    // next block.
    v8 += U32(0) + U32(0) + U32(0) + U32(0) + Text("") + U32(0);
    v8 += U32(0) + U32(0) + U32(0) + Text("") + Text("") + U32(0) + U32(0) + U32(0) + Text("") + Text("") +
          Text("") + U32(0) + U32(0) + F64(0) + U32(0) + U32(0) + U32(0) + U32(0) + F64(0) + U32(0) + U32(0);
    // The application text stands between the numbers and the standard. In the version 6 record
    // above nothing is stored at this place, which is why that one needs a default.
    v8 += U32(1) + U32(0) + U32(0) + U32(0) + U32(0) + Text("Sound Reduction") + Text("ISO 140") + Text("") +
          Text("") + F64(0) + Text("") + U32(0) + U32(0);
    // Each text carries its own field id, such as "t102" for field 102, so a reader that is off by
    // one place would show the wrong number in the checks at the end.
    for (int f = 100; f <= 108; ++f)
        v8 += Text("t" + std::to_string(f));
    auto v8info = LoadObject<CMeasurementInfo>(v8);
    EXPECT_EQ(v8info->GetText(fnIntensityApplication), "Sound Reduction");
    EXPECT_EQ(v8info->GetText(fnObsolete102), "t102");
    EXPECT_EQ(v8info->GetText(fnExtendedHighFrequency), "t108");
}

// Two numbers must not be mixed up here: the class record carries schema 8, while the record's own
// version, the first number after it, is 9.
TEST(MeasurementInfo, ClassRecordHasSchema8AndTablesGoBucketByBucket)
{
    CMeasurementInfo info;
    // Buckets of 17 by the field id shifted right by 4: 0..15 share bucket 0, 16..31 bucket 1, 272 wraps
    // to bucket 0; in a bucket the field inserted last comes first.
    info.SetText(fnInstrument, "a");         // 0, bucket 0
    info.SetText(30, "b");                   // bucket 1
    info.SetText(fnLocation, "c");           // 2, bucket 0
    info.SetText(272, "d");                  // bucket 0
    info.SetText(fnInstrument, "a2");        // replaced in place
    info.SetTime(35, CZRTime(1000, 1));      // bucket 2
    info.SetTime(17, CZRTime(2000, 2));      // bucket 1
    info.SetTimeSpan(57, CZRTimeSpan(3, 0)); // bucket 3
    info.SetTimeSpan(16, CZRTimeSpan(4, 0)); // bucket 1
    // The texts come out as 272, 2, 0 and then 30. The last three lines of setup for bucket 0
    // explain this: 272 >> 4 is 17, and 17 modulo 17 is 0, so 272 joins 0 and 2 and stands first
    // as the latest. Field 0 stays last although its value was set again. The times and spans come
    // by bucket too: 17 before 35, and 16 before 57, against the order they were set in.
    const std::string expected = ClassRecord("CMeasurementInfo", 8) + U32(9) + U16(4) + U32(272) + Text("d") +
                                 U32(2) + Text("c") + U32(0) + Text("a2") + U32(30) + Text("b") + U16(2) +
                                 U32(17) + U32(2000) + U32(2) + U32(35) + U32(1000) + U32(1) + U16(2) +
                                 U32(16) + U32(4) + U32(0) + U32(57) + U32(3) + U32(0) + U32(0) + U32(0) +
                                 U32(0) + U32(0) + U32(0) + U32(0) + Text("") + U32(0);
    EXPECT_EQ(StoreObject(&info), expected);

    // Each entry read goes to the head of its bucket's chain, as a new entry does: a header read and
    // written again comes out reversed within each bucket (fields 0 and 1, instrument and application,
    // share bucket 0), and back in the first order at the next round. A record written with the class
    // schema 9 of earlier builds reads too. A field set after the read goes first.
    const std::string reversed = ClassRecord("CMeasurementInfo", 8) + U32(9) + U16(4) + U32(0) + Text("a2") +
                                 U32(2) + Text("c") + U32(272) + Text("d") + U32(30) + Text("b") +
                                 expected.substr(expected.find(U16(2) + U32(17)));
    for (std::uint16_t schema : {8, 9}) {
        // Puts a class record with the schema under test in front of the unchanged body. The body
        // is what follows the class record in the expected bytes, so its length is what has to be
        // cut off.
        auto loaded =
            LoadObject<CMeasurementInfo>(ClassRecord("CMeasurementInfo", schema) +
                                         expected.substr(ClassRecord("CMeasurementInfo", 8).size()));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetText(272), "d");
        // The header is always stored with class schema 8, also when it was read from a record
        // with schema 9.
        EXPECT_EQ(StoreObject(loaded.get()), reversed);
        // Two rounds bring the first order back: one load turns 272, 2, 0 into 0, 2, 272 and the
        // next turns it again. Comparing stored bytes after a single round would show a difference
        // although no value has changed.
        EXPECT_EQ(StoreObject(LoadObject<CMeasurementInfo>(StoreObject(loaded.get())).get()), expected);
        loaded->SetText(fnApplication, "e");
        // Field 1 shares bucket 0 with the others and is new, so it goes to the head: 1, 0, 2 and
        // then 272. The comparison stops before 272, as the order of the first three is enough to
        // show it.
        const std::string prefix = ClassRecord("CMeasurementInfo", 8) + U32(9) + U16(5) + U32(fnApplication) +
                                   Text("e") + U32(0) + Text("a2") + U32(2) + Text("c");
        EXPECT_EQ(StoreObject(loaded.get()).substr(0, prefix.size()), prefix);
    }
}

// A field read twice keeps the place it took first and the value read last; a field stored in two tables
// keeps its place in each; a read that stops in the middle of a table keeps what it read. Each entry
// read goes ahead of those read before it in its bucket.
TEST(MeasurementInfo, RepeatedAndSharedFieldsKeepTheOrderTheyWereReadIn)
{
    // The count is 3, but field 2 comes twice. Reading 2 gives the chain 2, reading 0 gives 0, 2,
    // and the second 2 changes the value in place to "c2". Two entries are left, so the count
    // stored afterwards is 2 and not 3.
    const std::string texts = U32(9) + U16(3) + U32(2) + Text("c") + U32(0) + Text("a") + U32(2) + Text("c2");
    const std::string rest = U16(1) + U32(0) + U32(1000) + U32(1) + U16(0) + U32(0) + U32(0) + U32(0) +
                             U32(0) + U32(0) + U32(0) + Text("") + U32(0);
    auto whole = LoadObject<CMeasurementInfo>(ClassRecord("CMeasurementInfo", 8) + texts + rest);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetText(2), "c2");
    const std::string once = ClassRecord("CMeasurementInfo", 8) + U32(9) + U16(2) + U32(0) + Text("a") +
                             U32(2) + Text("c2") + U16(1);
    EXPECT_EQ(StoreObject(whole.get()).substr(0, once.size()), once);

    // Field 0 also in the time table after the texts: the texts keep their own order.
    const std::string tail = U16(1) + U32(0) + U32(1000) + U32(1) + U16(0) + U32(0) + U32(0) + U32(0) +
                             U32(0) + U32(0) + U32(0) + Text("") + U32(0);
    const std::string shared = U32(9) + U16(2) + U32(2) + Text("c") + U32(0) + Text("a") + tail;
    auto both = LoadObject<CMeasurementInfo>(ClassRecord("CMeasurementInfo", 8) + shared);
    ASSERT_TRUE(both);
    // The whole record is compared here, not just its beginning. The tail is the same on both
    // sides because its time table has one entry, which a load cannot reorder.
    EXPECT_EQ(StoreObject(both.get()), ClassRecord("CMeasurementInfo", 8) + U32(9) + U16(2) + U32(0) +
                                           Text("a") + U32(2) + Text("c") + tail);
    both->SetText(fnOperator, "o"); // a later field goes ahead of both
    const std::string prefix = ClassRecord("CMeasurementInfo", 8) + U32(9) + U16(3) + U32(fnOperator) +
                               Text("o") + U32(0) + Text("a") + U32(2) + Text("c");
    EXPECT_EQ(StoreObject(both.get()).substr(0, prefix.size()), prefix);

    // Cut inside the fourth text of four.
    const std::string cut =
        U32(9) + U16(4) + U32(2) + Text("c") + U32(0) + Text("a") + U32(2) + Text("c2") + U32(5);
    CMeasurementInfo partial;
    platform::MemoryStream stream(cut);
    platform::Archive ar(stream, platform::Archive::load);
    // Serialize is called on an object that the test owns, so the header can still be looked at
    // after the exception. It reads the body alone, which is why these bytes begin with the
    // version and not with a class record.
    EXPECT_ANY_THROW(partial.Serialize(ar));
    EXPECT_EQ(partial.GetText(2), "c2");
    EXPECT_EQ(partial.GetText(0), "a");
    // Field 5 must not appear with an empty text: an entry is made once its value has been read,
    // not when its id has.
    EXPECT_EQ(partial.GetText(5), "");
    const std::string kept = ClassRecord("CMeasurementInfo", 8) + U32(9) + U16(2) + U32(0) + Text("a") +
                             U32(2) + Text("c2") + U16(0);
    EXPECT_EQ(StoreObject(&partial).substr(0, kept.size()), kept);
}

// Anything from version 9 up has the version 9 layout. The value 0xFFFFFFFF matters because the
// same bits are -1 as a signed number, and a signed comparison would send the record to one of the
// old layouts.
TEST(MeasurementInfo, LaterVersionsReadAsVersion9)
{
    const std::string body = U16(1) + U32(fnInstrument) + Text("x") + U16(0) + U16(0) + U32(1) + U32(2) +
                             U32(0) + U32(0) + U32(0) + U32(0) + Text("") + U32(0);
    for (std::uint32_t version : {9u, 10u, 0xFFFFFFFFu}) {
        auto info = LoadObject<CMeasurementInfo>(ClassRecord("CMeasurementInfo", 8) + U32(version) + body);
        ASSERT_TRUE(info) << version;
        EXPECT_EQ(info->GetText(fnInstrument), "x");
        EXPECT_EQ(info->ApplicationCode, 2);
    }
}

// Counts its living instances; the object that old header records begin with.
class CDroppedProbe : public platform::ArchiveObject {
    // Makes the class known to the archive by name, so that a record with "CDroppedProbe" and
    // schema 1 can create one. Both have to match the IMPLEMENT macro below.
    DECLARE_ARCHIVE_SERIAL(CDroppedProbe)
public:
    CDroppedProbe() { ++s_alive; }
    ~CDroppedProbe() override { --s_alive; }
    // Reads nothing, so the object takes no bytes beyond its class record, and the fixed list can
    // follow directly in the headers built below.
    void Serialize(platform::Archive&) override {}
    static inline int s_alive = 0;
};
IMPLEMENT_ARCHIVE_SERIAL(CDroppedProbe, platform::ArchiveObject, 1)

TEST(MeasurementInfo, TheDroppedObjectBelongsToTheArchiveAlone)
{
    // A version 2 header that begins with a new object, then a back reference to that object (the
    // header's class record and the header take the indexes 1 and 2, the probe's class 3, the probe 4).
    const std::string header = ClassRecord("CMeasurementInfo", 8) + U32(2) + ClassRecord("CDroppedProbe", 1) +
                               FixedList(true) + U32(2) + U32(1);
    {
        // The trailing 4 is a back reference to the probe's index. It is not part of the header
        // and is read by the separate ReadObject call below.
        platform::MemoryStream stream(header + U16(4));
        platform::Archive ar(stream, platform::Archive::load);
        CMeasurementInfo* info = nullptr;
        ar >> info;
        ASSERT_NE(info, nullptr);
        // Takes the one reference that the release further down gives back. Until then the header,
        // and not this raw pointer, decides its lifetime.
        info->ExternalAddRef();
        EXPECT_EQ(CDroppedProbe::s_alive, 1);
        // Nothing can take the dropped object over.
        try {
            ar.ReadObject();
            ADD_FAILURE() << "a back reference to the dropped object was handed out";
        } catch (const platform::ArchiveException& e) {
            // Index 4 was given out during this very load, yet it is refused like an index that
            // never existed. Handing the object out would give it a second owner beside the
            // archive.
            EXPECT_EQ(e.m_cause, platform::ArchiveException::badIndex);
        }
        info->ExternalRelease();
        // The release has just deleted the header, and the probe is still alive. This shows that
        // the header does not own what it dropped: only the end of the block, which destroys the
        // archive, brings the count to 0.
        EXPECT_EQ(CDroppedProbe::s_alive, 1) << "the archive keeps it to the end of the load";
    }
    EXPECT_EQ(CDroppedProbe::s_alive, 0);
}

// A document that counts its living instances and stores nothing: as the project, data and graph
// documents that stand in no tree.
class CDroppedDocumentProbe : public platform::Document, public platform::ArchiveObject {
    // Being both a document and an archive object, this class is deleted through a base class
    // pointer by its owner. The counter falls only if the overridden destructor really runs.
    DECLARE_ARCHIVE_SERIAL(CDroppedDocumentProbe)
public:
    CDroppedDocumentProbe() { ++s_alive; }
    ~CDroppedDocumentProbe() override { --s_alive; }
    void Serialize(platform::Archive&) override {}
    static inline int s_alive = 0;
};
IMPLEMENT_ARCHIVE_SERIAL(CDroppedDocumentProbe, platform::ArchiveObject, 1)

// What an old header drops goes with the archive, unless it is a tree node that stands in the tree it
// was read into: that tree keeps it.
TEST(MeasurementInfo, ADroppedObjectGoesWithTheArchiveUnlessItStandsInATree)
{
    const std::string head = ClassRecord("CMeasurementInfo", 8) + U32(2);
    // Shared by both records of this test. The object under test stands between the version number
    // and this part, so swapping it changes nothing else in the header.
    const std::string tail = FixedList(true) + U32(2) + U32(1);
    const std::string document = head + ClassRecord("CDroppedDocumentProbe", 1) + tail;
    {
        platform::MemoryStream stream(document);
        platform::Archive ar(stream, platform::Archive::load);
        // Moves the header into a plain unique_ptr, which deletes it directly instead of through a
        // release. That fits here because no one has taken a reference. At the end of the block
        // the header goes first, then the archive and with it the document, in reverse order of
        // declaration.
        std::unique_ptr<CMeasurementInfo> info(ar.ReadOwnedObject<CMeasurementInfo>().release());
        ASSERT_TRUE(info);
        EXPECT_EQ(CDroppedDocumentProbe::s_alive, 1);
    }
    EXPECT_EQ(CDroppedDocumentProbe::s_alive, 0) << "a document in no tree has no other owner";

    // A tree node (version 5, no children, no links) read where the load context names a tree.
    const std::string node = head + ClassRecord("CMeasurementBucket", 1) + U32(5) + U32(0) + Text("kept") +
                             Text("kept") + U32(134) + U32(135) + U32(0) + U32(1) + U32(0) + tail;
    // The tree is declared before the scope that names it as the load context, so the scope ends
    // while the tree still exists. It also outlives the archive in the block below, which is what
    // lets the node be looked up afterwards.
    CTreeManager tree;
    const CTreeItem::LoadContextScope context(&tree);
    {
        platform::MemoryStream stream(node);
        platform::Archive ar(stream, platform::Archive::load);
        // The header is held by a temporary and is gone at the end of this statement. The node
        // must survive that, and the end of the archive after it.
        ASSERT_TRUE(ar.ReadOwnedObject<CMeasurementInfo>());
    }
    // The node is looked up through the tree control and not through a pointer saved during the
    // load: what is tested is that the tree itself still has it.
    CTreeItem* kept = tree.GetNode(tree.GetTreeControl().GetRootItem());
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(CTreeItem::IsLiveNode(kept));
    EXPECT_EQ(kept->GetName(), "kept");
}

TEST(MeasurementInfo, ImpossibleRecordsRaise)
{
    const std::string head = ClassRecord("CMeasurementInfo", 9);
    const std::string cases[] = {
        head + U32(10), // a later record reads as version 9, and this one ends early
        head + U32(9) + U16(0xFFFF) + U32(0x20000000),
        head + U32(9) + U16(0) + U16(0xFFFF) + U32(0x01000000),
        head + U32(9) + U16(0) + U16(0) + U16(0) + U32(0) + U32(0) + U32(1) + U32(0) + U32(0) + U32(0) +
            Text("") + U32(0x40000000),
        head + U32(9) + U16(1) + U32(0),
    };
    for (const auto& bytes : cases)
        EXPECT_THROW(LoadObject<CMeasurementInfo>(bytes), platform::ArchiveException);
}

// ReadFixedHeader reads a bare list: no class record, no version and no codes. The layout is that
// of FixedList(false), ended after the third text that follows its last time.
TEST(MeasurementInfo, FixedHeader)
{
    std::string b;
    for (const char* t : {"I", "A", "L", "O", "S", "K", "1", "2", "3", "4"})
        b += Text(t);
    b += U32(5) + U32(0) + U32(0) + U32(0) + Text("BW") + Text("PO") + Text("R") + U32(0) + U32(0);
    for (const char* t : {"s1", "s2", "in", "pv", "si"})
        b += Text(t);
    b += U32(0) + U32(0) + Text("cl") + Text("se") + Text("mt");
    CMeasurementInfo info;
    platform::MemoryStream stream(b);
    platform::Archive ar(stream, platform::Archive::load);
    info.ReadFixedHeader(ar);
    // Nothing may be left over. A value skipped by the reader would shift the texts after it or
    // leave bytes at the end.
    EXPECT_EQ(stream.BytesLeft(), 0u);
    // The bytes hold no codes, so 2 and 6 are set by ReadFixedHeader itself.
    EXPECT_EQ(info.InstrumentCode, 2);
    EXPECT_EQ(info.ApplicationCode, 6);
    EXPECT_EQ(info.GetText(fnMicrophoneType), "mt");
    EXPECT_EQ(info.GetText(fnBandwidth), "BW");
}

// Golden text rows, one per instrument kind.

TEST(HeaderRows, SoundLevelMeter)
{
    CMeasurementInfo info;
    info.InstrumentCode = 2;
    info.ApplicationCode = 1;
    info.SetText(fnInstrument, "6105");
    info.SetText(fnApplication, "Logging");
    info.SetText(fnBandwidth, "Broadband");
    info.SetText(fnLogRate, "1 s");
    info.SetText(fnRange, "30-110 dB");
    info.SetText(fnDetector1Time, "F");
    info.SetText(fnDetector1Frequency, "A");
    info.SetText(fnDetector2Frequency, "C");
    info.SetText(fnInstrumentSerial, "123"); // the 6105 shows no instrument group
    std::vector<std::string> rows;
    std::vector<std::int32_t> columns;
    info.GetInfoRows(rows, columns);
    // The columns come back in the second output of GetInfoRows, apart from the rows. GetAllText
    // gives the text alone, so this is checked here.
    EXPECT_EQ(columns, (std::vector<std::int32_t>{0, 2, 1}));
    // A row without a value keeps its label, as Start Time does. A tab separates cells: a single
    // value stands after two tabs, in the last column, while the detector rows use both columns.
    // "Peak" has no time set and so shows two tabs before its "C".
    EXPECT_EQ(info.GetAllText(),
              Rows({"", "", "Instrument:\t\t6105", "Application:\t\tLogging", "Start Time:\t\t",
                    "End Time:\t\t", "Elapsed Time:\t\t", "Bandwidth:\t\tBroadband", "Log Rate\t\t1 s",
                    "Range:\t\t30-110 dB", "", "\tTime\tFrequency", "RMS\tF\tA", "Peak\t\tC", ""}));
}

TEST(HeaderRows, DoseMeter8310)
{
    CMeasurementInfo info;
    info.InstrumentCode = 4;
    info.ApplicationCode = 7;
    info.SetText(fnInstrument, "8310");
    info.SetTimeSpan(fnElapsedTime, CZRTimeSpan(3725, 0));
    info.SetTimeSpan(fnRunTime, CZRTimeSpan(60, 0));
    info.SetText(fnIdNumber, "17");
    info.SetText(fnExchangeRate, "3 dB");
    info.SetText(fnSensitivity, "0.2 dB");
    const std::string elapsed = CZRTimeSpan(3725, 0).Format("", 0), run = CZRTimeSpan(60, 0).Format("", 0);
    // The run time shares a row with the elapsed time, and that row has a lone LF inside it. Only
    // its end is CR LF, so it is added by hand between two calls of Rows. Some of the empty values
    // further down are a single space and others nothing at all, and the comparison is exact.
    const std::string expected =
        Rows({"", "", "Instrument:\t\t8310", "Application:\t\t", "Start Time:\t\t", "End Time:\t\t"}) +
        "Elapsed and Run Time:\n\t" + elapsed + "\t" + run + "\r\n" +
        Rows({"Bandwidth:\t\t", "Log Rate\t\t", "Range:\t\t", "", "\tTime\tFrequency", "RMS\t\t", "Peak\t\t",
              "", "8310 ID Number:\t\t17", "Setup Number:\t\t", "Microphone:\t\t", "Exchange Rate\t\t3 dB",
              "Threshold:\t\t", "8 Hour 100% Level:\t\t", "Calibration Adjustment:\t\t0.2 dB",
              "Calibration Time:\t\t ", "Instrument Serial Number:\t\t ", "Microphone Serial Number:\t\t"});
    EXPECT_EQ(info.GetAllText(), expected);
}

TEST(HeaderRows, ScanningModule)
{
    CMeasurementInfo info;
    info.InstrumentCode = 6;
    info.ApplicationCode = 10;
    info.SetText(fnInstrument, "6118");
    info.SetText(fnNumberOfScans, "4");
    info.SetText(fnDwellTime, "2 s");
    info.SetText(fnSpectrumTime, "S");
    info.SetText(fnBroadbandFrequency, "A");
    info.SetText(fnCriterionLevel, "85 dB"); // no dose group for the scanning module
    info.SetText(fnWindscreenCorrection, "On");
    // With instrument code 6, application code 10 brings the rows for the scans and the dwell time
    // and has no Log Rate row. The criterion level is set, yet no row shows it; the next test has
    // the same instrument code with application code 11, and there it opens the dose group.
    EXPECT_EQ(info.GetAllText(), Rows({"",
                                       "",
                                       "Instrument:\t\t6118",
                                       "Application:\t\t",
                                       "Start Time:\t\t",
                                       "End Time:\t\t",
                                       "Elapsed Time:\t\t",
                                       "Bandwidth:\t\t",
                                       "Range:\t\t",
                                       "No. of Scans:\t\t4",
                                       "Dwell Time:\t\t2 s",
                                       "",
                                       "\tTime\tFrequency",
                                       "Spectrum:\tS\t",
                                       "Broad-band:\t\tA",
                                       "",
                                       "Instrument Serial Number:\t\t ",
                                       "Microphone Serial Number:\t\t ",
                                       "Input:\t\t",
                                       "Windscreen Correction:\t\tOn",
                                       "S. I. Correction:\t\t",
                                       "",
                                       "Calibration Time:\t\t ",
                                       "Calibration Level:\t\t",
                                       "Sensitivity:\t\t",
                                       "Microphone:\t\t"}));
}

TEST(HeaderRows, SoundLevelMeter6118WithDoseAndCic)
{
    CMeasurementInfo info;
    info.InstrumentCode = 6;
    info.ApplicationCode = 11;
    info.SetText(fnDetector1Kind, "RMS");
    info.SetText(fnDetector2Kind, "Peak");
    info.SetText(fnStatisticTime, "F");
    info.SetText(fnCriterionLevel, "85 dB");
    info.CicPresent = 1;
    // Used as the common beginning of three comparisons. The header is changed step by step after
    // this, and each step may alter only the CIC rows at the end.
    std::string expected = Rows({"",
                                 "",
                                 "Instrument:\t\t",
                                 "Application:\t\t",
                                 "Start Time:\t\t",
                                 "End Time:\t\t",
                                 "Elapsed Time:\t\t",
                                 "Bandwidth:\t\t",
                                 "Detector 1/2\tRMS\tPeak",
                                 "Range:\t\t",
                                 "",
                                 "\tTime\tFrequency",
                                 "Detector 1:\t\t",
                                 "Detector 2:\t\t",
                                 "Statistic\tF\t",
                                 "",
                                 "Criterion Level:\t\t85 dB",
                                 "Threshold:\t\t",
                                 "Exchange Rate\t\t",
                                 "Exposure Time:\t\t",
                                 "Peaks Over:\t\t",
                                 "",
                                 "Instrument Serial Number:\t\t ",
                                 "Microphone Serial Number:\t\t ",
                                 "Input:\t\t",
                                 "Windscreen Correction:\t\t",
                                 "S. I. Correction:\t\t",
                                 "",
                                 "Calibration Time:\t\t ",
                                 "Calibration Level:\t\t",
                                 "Sensitivity:\t\t",
                                 "Microphone:\t\t"});
    // The CIC flag is set without a reference, which gives one row that says so. Once the
    // reference flag is set, that row is replaced by the time and the ratio.
    EXPECT_EQ(info.GetAllText(), expected + Rows({"No CIC Reference\t\t\t"}));

    info.CicReferencePresent = 1;
    info.CicReferenceTime = CZRTime(2024, 3, 1, 8, 0, 0, 0);
    info.CicReferenceRatio = "1.000";
    const std::string refTime = info.CicReferenceTime.Format("%x %X", 0);
    EXPECT_EQ(info.GetAllText(),
              expected + "CIC Reference Time:\t\t" + refTime + "\r\nCIC Reference Ratio:\t\t1.000\r\n");

    const CZRTime checkTime(2024, 3, 1, 9, 0, 0, 500);
    info.CicChecks.push_back({checkTime, "+0.1 dB", 'x'});
    // The first check brings a blank row and a heading with it. A check is shown as time, mark and
    // value, a different order from the braces above, where the value comes before the mark.
    EXPECT_EQ(info.GetAllText(),
              expected + "CIC Reference Time:\t\t" + refTime +
                  "\r\nCIC Reference Ratio:\t\t1.000\r\n\r\nCIC Time\t\tCIC Deviation\r\n" +
                  checkTime.Format("%x %X", 0) + "\tx\t+0.1 dB\r\n");

    // The mark is a Windows-1252 character; 0 marks nothing.
    struct Mark {
        std::uint8_t byte;
        const char* shown;
    };
    // 0x80 is the telling case: it is the euro sign in Windows-1252 but a control character in
    // Latin-1, while 0xB1 is the same sign in both. A mark of 0 leaves its cell empty, with two
    // tabs side by side.
    for (const Mark& m : {Mark{0xB1, "\u00B1"}, Mark{0x80, "\u20AC"}, Mark{0x00, ""}, Mark{'*', "*"}}) {
        info.CicChecks.clear();
        info.CicChecks.push_back({checkTime, "v", m.byte});
        const std::string text = info.GetAllText();
        // The cast makes a failure print the byte as a number; a std::uint8_t would be printed as
        // a character.
        EXPECT_NE(text.find(checkTime.Format("%x %X", 0) + "\t" + m.shown + "\tv\r\n"), std::string::npos)
            << int(m.byte);
        // A mark of 0 must not be copied as it is: the text would then hold a NUL, and code that
        // treats it as a C string would stop there.
        EXPECT_EQ(text.find('\0'), std::string::npos);
    }
}

TEST(HeaderRows, MainAnalyserWithLoggingAndEvents)
{
    CMeasurementInfo info;
    info.InstrumentCode = 1;
    info.ApplicationCode = 4;
    info.SetText(fnLogging, "Yes");
    info.SetTimeSpan(fnLoggingRate, CZRTimeSpan(1, 0));
    info.SetText(fnEvents, "Yes");
    info.SetText(fnEventBroadband, "LAF");
    info.SetText(fnTriggerType, "Manual");
    info.SetText(fnPolarisationVoltage, "200 V");
    const std::string rate = CZRTimeSpan(1, 0).Format("", 0);
    EXPECT_EQ(info.GetAllText(),
              Rows({"", "", "Instrument:\t\t", "Application:\t\t", "Start Time:\t\t", "End Time:\t\t",
                    "Elapsed Time:\t\t", "Bandwidth:\t\t", "Peaks Over:\t\t", "Range:\t\t", "",
                    "\tTime\tFrequency", "Broad-band measurements:\t\t", "Broad-band statistics:\t\t",
                    "Octave measurements:\t\t", "", "\tBackground\tEvent"}) +
                  "Log Rate:\t" + rate + "\t\r\n" +
                  Rows({"Broadband Parameters:\t\tLAF", "Spectrum Parameters:\t\t", "",
                        "Trigger Type:\t\tManual", "\tStart\tStop", "Pre/Post:\t\t", "",
                        "Instrument Serial Number:\t\t ", "Microphone Serial Number:\t\t ", "Input:\t\t",
                        "Pol. Voltage:\t\t200 V", "S. I. Correction:\t\t", "", "Calibration Time:\t\t ",
                        "Calibration Level:\t\t", "Sensitivity:\t\t", "WQ7731:\t\t"}));
}

TEST(HeaderRows, LoggingWithoutEventsAndTriggerVariants)
{
    CMeasurementInfo info;
    info.InstrumentCode = 3;
    info.SetText(fnLogging, "Yes");
    std::vector<std::string> rows;
    std::vector<std::int32_t> columns;
    info.GetInfoRows(rows, columns);
    // Compares the end of the list alone, so the rows that belong to the instrument may differ.
    // Without events there is one Logging column, and its empty cells hold a space.
    const std::vector<std::string> tail(rows.end() - 5, rows.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"\tLogging\t ", "Log Rate:\t\t ", "Broadband Parameters:\t\t ",
                                              "Spectrum Parameters:\t\t ", ""}));

    info.SetText(fnEvents, "Yes");
    info.SetText(fnTriggerType, "Off");
    rows.clear();
    info.GetInfoRows(rows, columns);
    // With the trigger off, the type is the last row before the blank one: the Start and Stop
    // heading and the rows under it are left out.
    EXPECT_EQ(std::vector<std::string>(rows.end() - 2, rows.end()),
              (std::vector<std::string>{"Trigger Type:\t\tOff", ""}));

    CMeasurementInfo level;
    level.SetText(fnLogging, "Yes");
    level.SetText(fnEvents, "Yes");
    level.SetText(fnTriggerType, "Level");
    level.SetText(fnStartLevel, "80.0 dB");
    rows.clear();
    level.GetInfoRows(rows, columns);
    // A level trigger adds the Level and Duration rows after Pre/Post. Only the start level is
    // set, so the cell after the second tab stays empty.
    EXPECT_EQ(std::vector<std::string>(rows.end() - 6, rows.end()),
              (std::vector<std::string>{"Trigger Type:\t\tLevel", "\tStart\tStop", "Pre/Post:\t\t",
                                        "Level:\t80.0 dB\t", "Duration:\t\t", ""}));
}

TEST(HeaderRows, FftShowsItsOwnRowsOnly)
{
    CMeasurementInfo info;
    info.InstrumentCode = 1;
    info.ApplicationCode = 15;
    info.SetText(fnInput, "Vibration");
    info.SetText(fnMeasurementStart, "Manual");
    info.SetText(fnNumberOfLogs, "-");
    info.SetText(fnLogging, "Yes"); // ignored by the FFT layout
    info.SetText(fnIntensityJob, "Yes");
    info.CicPresent = 1;
    // Both headers below must begin with these rows. Logging, the intensity job and the CIC flag
    // are set in the first one and leave no trace in them.
    const std::string head = Rows({"",
                                   "",
                                   "Instrument:\t\t",
                                   "Application:\t\t",
                                   "Start Time:\t\t",
                                   "End Time:\t\t",
                                   "Elapsed Time:\t\t",
                                   "",
                                   "Full Scale:\t\t",
                                   "Frequency Span:\t\t",
                                   "Centre Frequency:\t\t",
                                   "Record Length:\t\t",
                                   "Frequency Resolution:\t\t",
                                   "Noise Bandwidth:\t\t",
                                   "Window:\t\t",
                                   "",
                                   "Instrument Serial Number:\t\t",
                                   "Transducer Serial No:\t\t",
                                   "",
                                   "Input Type:\t\tVibration",
                                   "Pre-weighting:\t\t",
                                   "High Pass Filter:\t\t",
                                   "",
                                   "Calibration Time:\t\t ",
                                   "Calibration Level:\t\t",
                                   "Sensitivity:\t\t",
                                   ""});
    EXPECT_EQ(info.GetAllText(), head + Rows({"Measurement Start:\t\tManual", "Averaging:\t\t",
                                              "Avg. Spectra\t\t", "Avg. Time:\t\t", ""}));

    CMeasurementInfo triggered;
    // The instrument code is left at 0 here, while the first header has 1. The rows are the same,
    // so application code 15 alone selects this layout.
    triggered.ApplicationCode = 15;
    triggered.SetText(fnInput, "Vibration");
    triggered.SetText(fnSignalType, "Continuous");
    triggered.SetText(fnSpectraPerTrigger, "4");
    EXPECT_EQ(triggered.GetAllText(),
              head + Rows({"Measurement Start:\t\t", "Signal Type:\t\tContinuous", "No. of Triggers:\t\t",
                           "Spectra per Trigger:\t\t4", "Avg. Time:\t\t", "Total Avg. Time:\t\t", ""}));
}

TEST(HeaderRows, IntensityJob)
{
    CMeasurementInfo info;
    info.InstrumentCode = 0;
    info.SetText(fnIntensityJob, "Yes");
    info.SetText(fnIntensityApplication, "Sound Reduction");
    info.SetText(fnStandard, "None");
    info.SetText(fnBiasErrorFactor, "10.0 dB");
    info.SetText(fnInput, "Microphone");
    info.SetText(fnInput2, "Accelerometer");
    info.SetText(fnProbeSerial, "P1");
    info.SetText(fnMicrophoneSerial, "M2");
    // An intensity job shows the first and last measurement in place of the start, end and elapsed
    // times. "Application" comes twice, from two different fields. Sound reduction adds the rows
    // S, Sb2 and V2, and the standard "None" gives the bias error factor. With two inputs the
    // probe serial is shown for channel 1 and the microphone serial for channel 2.
    EXPECT_EQ(info.GetAllText(), Rows({"",
                                       "",
                                       "Instrument:\t\t",
                                       "Application:\t\t",
                                       "First Measurement:\t\t ",
                                       "Last Measurement:\t\t ",
                                       "",
                                       "Application:\t\tSound Reduction",
                                       "Standard:\t\tNone",
                                       "Bias Error Factor:\t\t10.0 dB",
                                       "S:\t\t",
                                       "Sb2:\t\t",
                                       "V2:\t\t",
                                       "Spacer:\t\t",
                                       "Bandwidth:\t\t",
                                       "",
                                       "Instrument Serial Number:\t\t ",
                                       "Microphone Ch1:\t\t P1",
                                       "Transducer Ch2:\t\t M2",
                                       "Input Ch1/Ch2:\tMicrophone\tAccelerometer",
                                       "Pol. Voltage:\t\t",
                                       "p-Res. I index Verified:\t\t "}));

    CMeasurementInfo probe;
    probe.SetText(fnIntensityJob, "Yes");
    probe.SetText(fnStandard, "ISO 9614-2");
    probe.SetText(fnGrade, "2");
    probe.SetText(fnInput, "Probe");
    probe.SetText(fnExtendedHighFrequency, "On");
    // With a named standard the grade takes the place of the bias error factor, and the input
    // "Probe" gives one Input row with the usual serial number labels instead of the two channels.
    EXPECT_EQ(probe.GetAllText(), Rows({"",
                                        "",
                                        "Instrument:\t\t",
                                        "Application:\t\t",
                                        "First Measurement:\t\t ",
                                        "Last Measurement:\t\t ",
                                        "",
                                        "Application:\t\t",
                                        "Standard:\t\tISO 9614-2",
                                        "Grade:\t\t2",
                                        "Extended High Freq.\t\tOn",
                                        "Spacer:\t\t",
                                        "Bandwidth:\t\t",
                                        "",
                                        "Instrument Serial Number:\t\t ",
                                        "Microphone Serial Number:\t\t ",
                                        "Probe Serial No:\t\t ",
                                        "Input:\t\tProbe",
                                        "Pol. Voltage:\t\t",
                                        "p-Res. I index Verified:\t\t "}));
}

// Multi-line notes split at CR LF, at a lone LF and at a lone CR alike.
TEST(HeaderRows, NoteRows)
{
    CMeasurementInfo info;
    info.SetText(fnLocation, "a\r\nb");
    info.SetText(fnOperator, "first\nsecond\rthird");
    info.SetText(fnKeywords, "one\r\n\r\nthree\r\n");
    std::vector<std::string> rows;
    info.GetNoteRows(rows);
    // Each note is a blank row, its title and its lines. CR LF counts as one break, so "a\r\nb"
    // gives no empty row, while the two breaks after "one" give exactly one. The break at the very
    // end of the keywords adds no row.
    EXPECT_EQ(rows, (std::vector<std::string>{"", "Location:", "a", "b", "", "Operator:", "first", "second",
                                              "third", "", "Keywords:", "one", "", "three"}));
}

} // namespace
