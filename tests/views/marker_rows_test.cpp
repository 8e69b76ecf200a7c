/*
 * Checks how the ranges stored in a marker map become table rows and then clipboard text. The
 * fixture's tests put lists into the map, let BuildMarkerRows turn them into rows for an axis and
 * a data range, and compare the cells or pass the rows on to MarkerListText or FindMarkerRow.
 * Expected times rest on the fixture's own time notation, which is installed before a test body
 * runs and taken out after it. The last test needs no map and checks the function texts and
 * default names directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "project/marker_map.h"
#include "values/time_locale.h"
#include "views/marker_rows.h"
#include "views/time_axis.h"
#include "views_test_helpers.h"

namespace {

using viewstest::kStart2024;

class MarkerRowsTest : public ::testing::Test {
protected:
    void SetUp() override { OverrideTimeLocale(&m_notation); }
    // The override holds a pointer into this fixture, so it must be cleared before the fixture is
    // destroyed; otherwise later tests would format times through a dangling pointer.
    void TearDown() override { OverrideTimeLocale(nullptr); }

    // Puts a new list for the type into the map and returns it so that a test can append ranges.
    // Function 1 is the "No function" kind, and the adjustment is the dB value shown by the
    // correction kinds.
    CMarkerList& List(MarkerID type, const std::string& name, std::int32_t function = 1,
                      double adjustment = 0.0)
    {
        auto list = std::make_unique<CMarkerList>(0);
        list->GetSettings().SetAll(name, 0, function, adjustment, 0);
        // Taken before the move, because the unique_ptr is null afterwards while the list itself
        // stays at the same address.
        CMarkerList& ref = *list;
        m_map.SetAt(type, std::move(list));
        return ref;
    }

    TimeLocale m_notation;
    CMarkerMap m_map;
};

// Counts tabs plus one, so empty fields count too: "a\t\tb" has three fields and an empty line has
// one.
std::size_t Fields(const std::string& line)
{
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
}

// Splits at CR LF. The pair ends a line rather than separating two, so a final CR LF adds no empty
// line. Text left without an ending fails the test and is dropped, which also stops the loop.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST_F(MarkerRowsTest, RowsOfUserTypesInOrderClippedToTheData)
{
    // Samples of 1 s from 2024-03-01 01:00:00 local time; the data are samples 10..99.
    CTimeAxis axis(200, kStart2024, 1.0, true);
    // Types 0, 14 and 50 get a range well inside the data, so their absence from the rows can only
    // come from their type.
    List(0, "Pause").AddTail(CRange(20, 30));
    List(14, "Block").AddTail(CRange(20, 30));
    List(50, "Unmarked").AddTail(CRange(20, 30));
    CMarkerList& sound = List(13, "Sound");
    sound.AddTail(CRange(40, 41, "voice"));
    CMarkerList& exclude = List(3, "Exclude", 0);
    exclude.AddTail(CRange(0, 5));    // before the data: not listed, but counted
    exclude.AddTail(CRange(5, 12));   // starts before the data: listed from 10
    exclude.AddTail(CRange(95, 150)); // ends after the data: listed up to 99
    exclude.AddTail(CRange(0, 150));  // both ends outside: not listed
    List(4, "Correction", 3, 2.5).AddTail(CRange(50, 59, "a remark"));

    std::vector<CMarkerRow> rows;
    BuildMarkerRows(m_map, axis, 10, 99, false, rows);
    ASSERT_EQ(rows.size(), 4u);
    // An item value is the type times 1000000 plus the position of the range in its list. The
    // first Exclude range is skipped but keeps position 0, so the first row is 3000001. Type 13
    // comes last although its list was added before those of types 3 and 4.
    const std::int64_t items[] = {3000001, 3000002, 4000000, 13000000};
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].itemValue, items[i]) << i;
    // The range 5..12 is cut to 10..12. Both bounds are inclusive, so that is three samples of 1
    // s, giving 0:00:03 from second 10.
    EXPECT_EQ(rows[0].cells,
              (std::vector<std::string>{"01.03.2024 01:00:10", "0:00:03", "Exclude", "", "", "Exclude"}));
    EXPECT_EQ(rows[1].cells[0], "01.03.2024 01:01:35");
    EXPECT_EQ(rows[1].cells[1], "0:00:05");
    EXPECT_EQ(rows[2].cells, (std::vector<std::string>{"01.03.2024 01:00:50", "0:00:10", "Correction",
                                                       "a remark", "", "Manual Correction 2.5 dB"}));
    EXPECT_EQ(rows[3].cells[3], "voice");
    EXPECT_EQ(rows[3].cells[5], "No function");

    // Read-only: no remarks column.
    rows.clear();
    BuildMarkerRows(m_map, axis, 10, 99, true, rows);
    ASSERT_EQ(rows.size(), 4u);
    // The remark cell is left out rather than blanked, so index 3 is now the attached file, which
    // is empty, and not "a remark".
    EXPECT_EQ(rows[2].cells.size(), 5u);
    EXPECT_EQ(rows[2].cells[3], "");
    const auto columns = MarkerColumns(true, "Remarks");
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0].title, "Start time");
    EXPECT_EQ(columns[0].width, 130);
    EXPECT_EQ(columns[4].width, 200);
}

TEST_F(MarkerRowsTest, MillisecondsShowThreeDecimalsOnlyWhenPresent)
{
    CTimeAxis axis(100, kStart2024, 0.25, false);
    CMarkerList& list = List(5, "Quarter");
    // Inclusive bounds again: 4..7 is four samples of 0.25 s, exactly 1 s, so no decimals appear.
    // The single sample 9..9 lasts 250 ms, not zero.
    list.AddTail(CRange(4, 7)); // 1 s from a whole second
    list.AddTail(CRange(9, 9)); // 0.25 s from 2.25 s
    std::vector<CMarkerRow> rows;
    BuildMarkerRows(m_map, axis, 0, 99, false, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[0], "01.03.2024 01:00:01");
    EXPECT_EQ(rows[0].cells[1], "0:00:01");
    EXPECT_EQ(rows[1].cells[0], "01.03.2024 01:00:02.250");
    EXPECT_EQ(rows[1].cells[1], "0:00:00.250");
}

// Pasted columns line up only if the header and the rows have equally many fields. The header
// therefore carries an empty field after "Start time", where the rows have the time of day. With
// remarks there are six columns and seven fields; read-only gives five and six.
TEST_F(MarkerRowsTest, ClipboardTextHasAFieldForEveryColumnInHeaderAndRows)
{
    CTimeAxis axis(100, kStart2024, 1.0, true);
    CMarkerList& list = List(3, "Exclude", 0);
    list.AddTail(CRange(1, 2));
    list.AddTail(CRange(5, 6, "  padded remark  "));
    for (bool readOnly : {false, true}) {
        std::vector<CMarkerRow> rows;
        BuildMarkerRows(m_map, axis, 0, 99, readOnly, rows);
        const auto columns = MarkerColumns(readOnly, "Remarks");
        const auto lines = Lines(MarkerListText(columns, rows));
        // One header and two ranges. This has to stop the test on failure, since the lines are
        // indexed below.
        ASSERT_EQ(lines.size(), 3u);
        // The start time takes two fields (date and time).
        for (const auto& line : lines)
            EXPECT_EQ(Fields(line), columns.size() + 1) << line;
        EXPECT_EQ(lines[0], readOnly ? "Start time\t\tDuration\tName\tAttached File\tFunction"
                                     : "Start time\t\tDuration\tName\tRemarks\tAttached File\tFunction");
        EXPECT_EQ(lines[1], readOnly ? "01.03.2024\t01:00:01\t0:00:02\tExclude\t\tExclude"
                                     : "01.03.2024\t01:00:01\t0:00:02\tExclude\t\t\tExclude");
        if (!readOnly) {
            // The spaces around the stored remark are gone by the time it reaches the text.
            // Read-only text has no remark field to look at.
            EXPECT_NE(lines[2].find("\tpadded remark\t"), std::string::npos);
        }
    }
}

TEST_F(MarkerRowsTest, FindsTheRowOfARangeByItsBounds)
{
    CTimeAxis axis(100, kStart2024, 1.0, true);
    List(3, "A").AddTail(CRange(1, 2));
    CMarkerList& b = List(6, "B");
    b.AddTail(CRange(200, 300)); // outside: no row, but position 0
    b.AddTail(CRange(10, 20));
    b.AddTail(CRange(30, 40));
    std::vector<CMarkerRow> rows;
    BuildMarkerRows(m_map, axis, 0, 99, false, rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].itemValue, 6000002);
    // The result is an index into rows, not a position in a list: CRange(10, 20) would be row 1
    // because the range of type 3 comes first. Both bounds have to match, so CRange(1, 3) finds
    // nothing although a range starts at 1.
    EXPECT_EQ(FindMarkerRow(rows, m_map, CRange(30, 40)), 2);
    EXPECT_EQ(FindMarkerRow(rows, m_map, CRange(1, 2)), 0);
    EXPECT_EQ(FindMarkerRow(rows, m_map, CRange(1, 3)), -1);
}

TEST_F(MarkerRowsTest, MapsFromFilesWithOddContentsGiveRowsWithoutFault)
{
    // Ranges reversed or far outside, kinds no table knows, long names, an empty axis.
    CTimeAxis axis(50, kStart2024, 1.0, true);
    CMarkerList& odd = List(7, std::string(5000, 'x'), 77, 1e300);
    odd.AddTail(CRange(40, 10));
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int.
    // With both ends outside the data this range gives no row, which leaves two rows for type 7
    // and one for type 13.
    odd.AddTail(CRange(-2147483647 - 1, 2147483647));
    odd.AddTail(CRange(49, 49, std::string(100000, 'r')));
    List(13, "", -5).AddTail(CRange(0, 0));
    std::vector<CMarkerRow> rows;
    BuildMarkerRows(m_map, axis, 0, 49, false, rows);
    ASSERT_EQ(rows.size(), 3u);
    // Kind 77 has no text, so the huge adjustment is not shown either.
    EXPECT_EQ(rows[0].cells[5], "");
    EXPECT_EQ(rows[1].cells[3].size(), 100000u);
    EXPECT_FALSE(MarkerListText(MarkerColumns(false, "R"), rows).empty());
    CTimeAxis empty(0, 0.0, 0.0, false);
    rows.clear();
    // A last sample of -1 below a first of 0 means no data. The map still holds its lists, yet no
    // row may result.
    BuildMarkerRows(m_map, empty, 0, -1, true, rows);
    EXPECT_TRUE(rows.empty());
}

TEST(MarkerTexts, FunctionTextsAndDefaultNames)
{
    // These kinds ignore the adjustment passed along with them; kinds without a text, negative
    // ones included, give an empty string. The correction kinds checked after the loop append it
    // with one decimal, even when it is zero.
    const std::pair<std::int32_t, const char*> kinds[] = {
        {0, "Exclude"}, {1, "No function"},         {2, "Specific"}, {4, "Residual"}, {5, "Background"},
        {6, ""},        {10, "Impulse Correction"}, {11, ""},        {-1, ""},
    };
    for (const auto& [kind, text] : kinds)
        EXPECT_EQ(MarkerFunctionText(kind, 3.0), text) << kind;
    EXPECT_EQ(MarkerFunctionText(7, -1.5), "Manual Correction #2 -1.5 dB");
    EXPECT_EQ(MarkerFunctionText(8, 0.0), "Result Correction 0.0 dB");
    EXPECT_EQ(MarkerFunctionText(9, 4.0), "Result Correction #2 4.0 dB");
    // Types 3 to 12 are numbered from 1, so the number is the type minus 2.
    EXPECT_EQ(DefaultMarkerName(3), "Marker 1");
    EXPECT_EQ(DefaultMarkerName(7), "Marker 5");
    EXPECT_EQ(DefaultMarkerName(12), "Marker 10");
    EXPECT_EQ(DefaultMarkerName(13), "Sound");
    EXPECT_EQ(DefaultMarkerName(50), "");
}

} // namespace
