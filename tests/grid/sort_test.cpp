// Sorting headless: how automatic keys become numbers, dates or texts, stable order, several keys,
// column sorts, header double clicks and one undo step for a whole sort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_sort_imp.h"
#include "platform/command_target.h"
#include "platform/prompts.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_locale_fixture.h"
#include "tests/grid/grid_test_util.h"

namespace {

class Sorting : public grid_test::PinnedLocale {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        Pin("en-US");
        grid.InstallCommandFactory();
        grid.InstallSort();
        grid.OnGridInitialUpdate();
    }
    // Column 1 holds the row's number, columns 2 and on the texts of each row.
    void Fill(const std::vector<std::vector<std::string>>& rows)
    {
        grid.SetRowCount(static_cast<ROWCOL>(rows.size()), 0);
        grid.SetColCount(4, 0);
        for (ROWCOL r = 1; r <= rows.size(); ++r) {
            grid.SetValueRange(CGXRange(r, 1, r, 1), std::to_string(r), 0, 0);
            for (ROWCOL c = 0; c < rows[r - 1].size(); ++c)
                grid.SetValueRange(CGXRange(r, c + 2, r, c + 2), rows[r - 1][c], 0, 0);
        }
        grid.GetParam()->EmptyUndoList();
    }
    void FillColumn(const std::vector<std::string>& keys)
    {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& k : keys)
            rows.push_back({k});
        Fill(rows);
    }
    // The former row numbers in their order now.
    std::string Order()
    {
        std::string out;
        for (ROWCOL r = 1; r <= grid.GetRowCount(); ++r)
            out += (r > 1 ? "," : "") + grid.GetValueRowCol(r, 1);
        return out;
    }
    void SortBy(std::vector<ROWCOL> cols, std::vector<bool> descending = {})
    {
        CGXSortInfoArray info;
        info.InsertAt(0, CGXSortInfo(), cols.size()); // keys made new
        for (std::size_t i = 0; i < cols.size(); ++i) {
            info[i].nRC = cols[i];
            info[i].bDescending = i < descending.size() && descending[i];
        }
        CGXRange table;
        table.SetTable();
        grid.SortRows(table, info);
        m_lastTypes.clear();
        for (const CGXSortInfo& k : info)
            m_lastTypes.push_back(k.sortType);
    }

    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
    std::vector<int> m_lastTypes;
};

TEST_F(Sorting, AutomaticKeysBecomeNumbersDatesOrTexts)
{
    struct Case {
        std::vector<std::string> keys;
        int type; // 0 number, 1 text, 2 date
        const char* order;
    } cases[] = {
        {{"10", "9", "100"}, 0, "2,1,3"},
        {{"10", "9", "100", "10a"}, 1, "1,3,4,2"},
        {{"20", "-12", "3"}, 0, "2,3,1"},
        {{"20", "-1-2", "3"}, 1, "2,1,3"},
        {{"5", "", "-1"}, 0, "3,2,1"},       // empty keys count 0 and leave the type alone
        {{"1,234", "999", "2"}, 0, "3,2,1"}, // "," groups digits
        {{"1.5", "1.25", "-0.5e1"}, 0, "3,2,1"},
        {{"e", "5", "1"}, 0, "1,3,2"}, // texts of number characters without a digit read 0
        {{"-", "5", "1"}, 0, "1,3,2"},
        {{" ", "5", "1"}, 0, "1,3,2"},
        {{"-", "10", "9"}, 0, "1,3,2"}, // "-" as a placeholder keeps a column of numbers
        {{"12/31/1999", "1/5/2000", "3/5/1998"}, 2, "3,1,2"},
        {{"12/31/1999 6:00 PM", "12/31/1999 8:00 AM", "11:00"}, 2, "3,2,1"},
        {{"Zebra", "apple", "Apple", "banana"}, 1, "2,3,4,1"}, // letter case ignored, equal keys stay
    };
    for (const Case& c : cases) {
        FillColumn(c.keys);
        SortBy({2});
        EXPECT_EQ(Order(), c.order) << c.keys[0] << "," << c.keys[1] << "...";
        ASSERT_EQ(m_lastTypes.size(), 1u);
        EXPECT_EQ(m_lastTypes[0], c.type) << c.keys[0] << "," << c.keys[1] << "...";
    }
}

// Number keys are read as the user's regional settings write numbers: their decimal mark and their
// digit-group mark. A header double click sorts them.
TEST_F(Sorting, NumberKeysReadWithTheUsersDecimalAndGroupMarks)
{
    struct Case {
        const char* locale;
        std::vector<std::string> keys;
        const char* order;
    } cases[] = {
        {"de-DE", {"10", "1,5", "2"}, "2,3,1"},      // "," is the decimal mark
        {"de-DE", {"1.234", "999", "2,5"}, "3,2,1"}, // "." groups
        {"de-DE", {"-1,25", "-1,5", "0,75"}, "2,1,3"},
        {"en-US", {"1,234", "999", "2.5"}, "3,2,1"}, // "," groups, "." is the decimal mark
        {"en-US", {"10", "1,5", "2"}, "3,1,2"},      // 15, 2, 10: "," groups here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.keys[0] + "," + c.keys[1] + "," + c.keys[2]);
        Pin(c.locale);
        FillColumn(c.keys);
        grid.GetParam()->m_bFeatureSwitch[1] = true;
        grid.GetParam()->m_nLastSortColKey = -1;
        EXPECT_TRUE(grid.OnLButtonDblClkRowCol(0, 2, 0, 0, 0));
        EXPECT_EQ(Order(), c.order);
    }
}

TEST_F(Sorting, EqualKeysKeepTheirOrderInBothDirectionsAndWithSeveralKeys)
{
    Fill({{"b", "2", "x"}, {"a", "1", "y"}, {"b", "1", "z"}, {"a", "1", "x"}, {"b", "2", "w"}});
    SortBy({2});
    EXPECT_EQ(Order(), "2,4,1,3,5");
    Fill({{"b", "2", "x"}, {"a", "1", "y"}, {"b", "1", "z"}, {"a", "1", "x"}, {"b", "2", "w"}});
    SortBy({2}, {true});
    EXPECT_EQ(Order(), "1,3,5,2,4");
    Fill({{"b", "2", "x"}, {"a", "1", "y"}, {"b", "1", "z"}, {"a", "1", "x"}, {"b", "2", "w"}});
    SortBy({2, 3, 4}, {false, true, false});
    EXPECT_EQ(Order(), "4,2,5,1,3");
    EXPECT_EQ(m_lastTypes, (std::vector<int>{1, 0, 1}));
    // The cells travel with their rows.
    EXPECT_EQ(grid.GetValueRowCol(1, 4), "x");
    EXPECT_EQ(grid.GetValueRowCol(3, 4), "w");
}

// A key text is what the cell's control makes of its composed style: the control and value of the
// cell's column, unless its row's style or the cell's own style gives another control.
TEST_F(Sorting, KeyTextsComeFromEachCellsComposedControlAndValue)
{
    struct Negating : CGXStatic {
        using CGXStatic::CGXStatic;
        void GetSortKey(ROWCOL, ROWCOL, const CGXSortInfo&, const CGXStyle& style, std::string& text) override
        {
            text = "-" + style.GetValue();
        }
    };
    constexpr unsigned kNegating = 4801, kPlain = 4802;
    grid.RegisterControl(kNegating, new Negating(&grid));
    grid.RegisterControl(kPlain, new CGXStatic(&grid));
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> rows;
        int rowStyled, cellStyled; // the row with a style of its own, the row whose key cell has one
        const char* order;
    } cases[] = {
        {"the column's control", {{"1"}, {"3"}, {"2"}}, 0, 0, "2,3,1"},
        {"a row's control", {{"1"}, {"3"}, {"2"}}, 2, 0, "3,1,2"},
        {"a cell's own control", {{"1"}, {"3"}, {"2"}}, 0, 3, "2,1,3"},
        {"the column's value", {{}, {"3"}, {"2"}}, 0, 0, "1,2,3"},
    };
    for (const Case& c : cases) {
        Fill(c.rows);
        grid.SetStyleRange(CGXRange().SetCols(2, 2), CGXStyle().SetControl(kNegating).SetValue("5"),
                           gxOverride, -1, 0);
        if (c.rowStyled)
            grid.SetStyleRange(CGXRange().SetRows(c.rowStyled, c.rowStyled), CGXStyle().SetControl(kPlain),
                               gxOverride, -1, 0);
        if (c.cellStyled)
            grid.SetStyleRange(CGXRange(c.cellStyled, 2, c.cellStyled, 2), CGXStyle().SetControl(kPlain),
                               gxOverride, 0, 0);
        SortBy({2});
        EXPECT_EQ(Order(), c.order) << c.what;
        grid.SetStyleRange(CGXRange().SetCols(2, 2), CGXStyle(), gxOverride, -1, 0);
        for (ROWCOL r = 1; r <= 3; ++r)
            grid.SetStyleRange(CGXRange().SetRows(r, r), CGXStyle(), gxOverride, -1, 0);
    }
}

TEST_F(Sorting, UndoRestoresTheFormerOrderInOneStep)
{
    FillColumn({"c", "a", "d", "b"});
    SortBy({2});
    EXPECT_EQ(Order(), "2,4,1,3");
    ASSERT_EQ(grid.GetParam()->GetUndoList().size(), 1u);
    platform::CmdUI ui(1);
    ui.m_strText = "&Undo %1";
    grid.m_sUndoFormat.clear();
    EXPECT_TRUE(grid.CanUndo(&ui));
    EXPECT_EQ(ui.m_strText, "&Undo Sort Rows");
    EXPECT_TRUE(grid.Undo());
    EXPECT_EQ(Order(), "1,2,3,4");
    EXPECT_EQ(grid.GetValueRowCol(1, 2), "c");
    EXPECT_TRUE(grid.Redo());
    EXPECT_EQ(Order(), "2,4,1,3");
}

TEST_F(Sorting, HeaderDoubleClicksSortAscendingThenDescending)
{
    FillColumn({"2", "3", "1"});
    EXPECT_FALSE(grid.OnLButtonDblClkRowCol(0, 2, 0, 0, 0)) << "off unless the parameter object allows it";
    EXPECT_EQ(Order(), "1,2,3");
    grid.GetParam()->m_bFeatureSwitch[1] = true;
    const char* expected[] = {"3,1,2", "2,1,3", "3,1,2"};
    for (const char* order : expected) {
        EXPECT_TRUE(grid.OnLButtonDblClkRowCol(0, 2, 0, 0, 0));
        EXPECT_EQ(Order(), order);
    }
    EXPECT_EQ(grid.GetParam()->m_nLastSortColKey, 2);
    EXPECT_EQ(grid.GetParam()->m_nLastSortRowKey, -1);
    // Another column starts ascending again.
    grid.OnLButtonDblClkRowCol(0, 1, 0, 0, 0);
    EXPECT_EQ(Order(), "1,2,3");
    // A row header sorts the columns when the other switch is on.
    EXPECT_FALSE(grid.OnLButtonDblClkRowCol(1, 0, 0, 0, 0));
    grid.GetParam()->m_bFeatureSwitch[0] = true;
    grid.SetValueRange(CGXRange(1, 1, 1, 4), "", 0, 0);
    for (ROWCOL c = 1; c <= 4; ++c)
        grid.SetValueRange(CGXRange(1, c, 1, c), std::to_string(10 - c), 0, 0);
    EXPECT_TRUE(grid.OnLButtonDblClkRowCol(1, 0, 0, 0, 0));
    EXPECT_EQ(grid.GetValueRowCol(1, 1), "6");
    EXPECT_EQ(grid.GetValueRowCol(1, 4), "9");
    EXPECT_EQ(grid.GetParam()->m_nLastSortRowKey, 1);
}

TEST_F(Sorting, SmallGridsAndRangesDoNotSort)
{
    FillColumn({"b"});
    SortBy({2});
    EXPECT_EQ(Order(), "1");
    EXPECT_TRUE(grid.GetParam()->GetUndoList().empty());
    // A range of rows sorts only those rows.
    FillColumn({"d", "c", "b", "a"});
    CGXSortInfoArray info;
    info.InsertAt(0, CGXSortInfo(), 1); // keys made new
    info[0].nRC = 2;
    grid.SortRows(CGXRange().SetRows(2, 3), info);
    EXPECT_EQ(Order(), "1,3,2,4");
}

// In a grid of several rows (columns) a range of one goes through the sort: it keeps its place,
// and the sort is recorded as the last one and as one undo step.
TEST_F(Sorting, ARangeOfOneRowOrColumnIsSortedInALargerGrid)
{
    FillColumn({"b", "a", "c"});
    CGXSortInfoArray info;
    info.InsertAt(0, CGXSortInfo(), 1); // keys made new
    info[0].nRC = 2;
    grid.SortRows(CGXRange().SetRows(2, 2), info);
    EXPECT_EQ(Order(), "1,2,3");
    EXPECT_EQ(grid.GetParam()->m_nLastSortColKey, 2);
    EXPECT_EQ(grid.GetParam()->m_nLastSortRowKey, -1);
    EXPECT_EQ(grid.GetParam()->GetUndoList().size(), 1u);

    info[0].nRC = 1;
    grid.SortCols(CGXRange().SetCols(3, 3), info);
    EXPECT_EQ(grid.GetValueRowCol(1, 2), "b");
    EXPECT_EQ(grid.GetParam()->m_nLastSortRowKey, 1);
    EXPECT_EQ(grid.GetParam()->m_nLastSortColKey, -1);
    EXPECT_EQ(grid.GetParam()->GetUndoList().size(), 2u);
}

TEST_F(Sorting, TextsFollowTheLocalesCollation)
{
    FillColumn({"Zebra", "Äpfel", "apfel", "Birne"});
    SortBy({2});
    EXPECT_EQ(Order(), "3,4,1,2") << "code point order without a language";
    Pin("de-DE");
    FillColumn({"Zebra", "Äpfel", "apfel", "Birne"});
    SortBy({2});
    EXPECT_EQ(Order(), "3,2,4,1");
    // Dates in the German order.
    FillColumn({"31.12.1999", "1.5.2000", "3.5.1998"});
    SortBy({2});
    EXPECT_EQ(Order(), "3,1,2");
    EXPECT_EQ(m_lastTypes[0], 2);
}

TEST_F(Sorting, ARangeTooLargeToSortSaysSoAndReordersNothing)
{
    FillColumn({"b", "a"});
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use(prompts);
    CGXSortInfoArray info;
    info.InsertAt(0, CGXSortInfo(), 1); // keys made new
    info[0].nRC = 2;
    grid.SetRowCount(0x80000000u, 0);
    grid.GetParam()->EmptyUndoList();
    grid.SortRows(CGXRange().SetTable(), info);
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Not enough memory");
    EXPECT_EQ(prompts.AskedSoFar()[0].style, platform::MB_OK) << "no icon";
    EXPECT_EQ(grid.GetValueRowCol(1, 2), "b");
    EXPECT_EQ(grid.GetValueRowCol(2, 2), "a");
    EXPECT_TRUE(grid.GetParam()->GetUndoList().empty());
}

// A store that computes its cells is asked to recalculate the range a sort reordered.
class RecalcLog : public CGXData {
public:
    std::vector<CGXRange>* log = nullptr;
    bool RecalcComputedRange(const CGXRange& range, bool flag) override
    {
        if (log)
            log->push_back(range);
        return CGXData::RecalcComputedRange(range, flag);
    }
};

TEST_F(Sorting, TheStoreRecalculatesTheReorderedRange)
{
    std::vector<CGXRange> log;
    auto* data = new RecalcLog;
    grid.GetParam()->SetData(data, true);
    FillColumn({"c", "a", "b"});
    data->log = &log;
    SortBy({2});
    EXPECT_EQ(Order(), "2,3,1");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0] == CGXRange().SetRows(1, 3));
    CGXSortInfoArray info;
    info.InsertAt(0, CGXSortInfo(), 1); // keys made new
    info[0].nRC = 1;
    grid.SortCols(CGXRange().SetCols(2, 4), info);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[1] == CGXRange().SetCols(2, 4));
    data->log = nullptr;
}

// Two converted records compare by dates on a continuous scale (before the epoch the time of day
// counts forward from the whole day), by numbers, and by the locale's collation of texts.
TEST_F(Sorting, RecordsCompareKeyByKey)
{
    CGXSortInfoArray info;
    info.InsertAt(0, CGXSortInfo(), 2); // keys made new
    info[0].sortType = CGXSortInfo::datetime;
    info[1].sortType = CGXSortInfo::alphanumeric;
    auto record = [&](std::uint32_t start, double date, std::string text) {
        CGXSortKey r;
        r.nIndex = start;
        r.pInfo = &info;
        r.keys = {"", std::move(text)};
        r.SetNumber(0, date, 2);
        return r;
    };
    EXPECT_LT(CompareSortRecords(record(0, -1.25, ""), record(1, -1.5, "")), 0)
        << "6:00 before 12:00 of the day before the epoch";
    EXPECT_GT(CompareSortRecords(record(0, -0.9, ""), record(1, -1.75, "")), 0);
    EXPECT_LT(CompareSortRecords(record(0, -0.5, ""), record(1, 0.75, "")), 0);
    EXPECT_LT(CompareSortRecords(record(0, 2, "b"), record(1, 2, "C")), 0) << "letter case ignored";
    EXPECT_GT(CompareSortRecords(record(3, 2, "a"), record(1, 2, "A")), 0) << "equal records by their start";
    info[1].bCase = 1;
    const int x = CompareSortRecords(record(1, 2, "a"), record(3, 2, "A"));
    const int y = CompareSortRecords(record(3, 2, "a"), record(1, 2, "A"));
    EXPECT_EQ(x < 0, y < 0) << "the letter case decides, not the start";
    info[0].bDescending = 1;
    EXPECT_GT(CompareSortRecords(record(0, -1.25, ""), record(1, -1.5, "")), 0);
}

TEST(SortKeys, NumberRecognitionAndValues)
{
    struct Case {
        const char* text;
        bool number;
        double value;
    } cases[] = {
        {"12", true, 12},      {"-12", true, -12}, {"1,234.5", true, 1234.5},
        {"1.5e3", true, 1500}, {"-1-2", false, 0}, {"1-2", true, 1},
        {"e", true, 0},        {"-", true, 0},     {" ", true, 0},
        {"", false, 0},        {"12a", false, 0},  {" 7 ", true, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GXIsSortNumber(c.text), c.number) << c.text;
        if (c.number) {
            EXPECT_DOUBLE_EQ(GXSortNumber(c.text), c.value) << c.text;
        }
    }
    EXPECT_EQ(GXSortNumber(std::string(100000, '1') + "e-99999"),
              GXSortNumber(std::string(100000, '1') + "e-99999"));
    // A key made new detects its type; the list grows by zero-filled keys.
    EXPECT_EQ(CGXSortInfo().sortType, CGXSortInfo::autodetect);
    EXPECT_EQ(CGXSortInfo().bAllNumbers, 1);
    CGXSortInfoArray fresh(3);
    fresh.SetAtGrow(5, CGXSortInfo());
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
        const CGXSortInfo& k = fresh[i];
        EXPECT_EQ(k.nRC, 0u);
        EXPECT_EQ(k.sortType, CGXSortInfo::numeric) << i;
        EXPECT_EQ(k.bDescending + k.bCase + k.reserved + k.bAllNumbers + k.bAllDates, 0) << i;
    }
    EXPECT_EQ(fresh[5].sortType, CGXSortInfo::autodetect);
}

// The key list's editing: the keys as their columns, "1 2 3".
TEST(SortKeys, TheKeyListAppendsInsertsRemovesAndGrows)
{
    const auto key = [](std::uint32_t column) {
        CGXSortInfo k;
        k.nRC = column;
        return k;
    };
    const auto columns = [](const CGXSortInfoArray& list) {
        std::string out;
        for (const CGXSortInfo& k : list)
            out += (out.empty() ? "" : " ") + std::to_string(k.nRC);
        return out;
    };
    CGXSortInfoArray list, other;
    list.Add(key(1));
    list.Add(key(2));
    other.Add(key(7));
    other.Add(key(8));
    EXPECT_EQ(list.Append(other), 2u);
    EXPECT_EQ(columns(list), "1 2 7 8");
    list.Append(list);
    EXPECT_EQ(columns(list), "1 2 7 8 1 2 7 8") << "a list appended to itself";
    list.RemoveAt(2, 4);
    EXPECT_EQ(columns(list), "1 2 7 8");
    list.RemoveAt(3, 9);
    EXPECT_EQ(columns(list), "1 2 7") << "only the keys that exist go";
    list.InsertAt(1, key(5), 2);
    EXPECT_EQ(columns(list), "1 5 5 2 7");
    list.InsertAt(0, other);
    EXPECT_EQ(columns(list), "7 8 1 5 5 2 7");
    list.Copy(other);
    EXPECT_EQ(columns(list), "7 8");
    list.SetAtGrow(4, key(9));
    EXPECT_EQ(columns(list), "7 8 0 0 9");
    EXPECT_EQ(list[3].sortType, CGXSortInfo::numeric) << "a key the list grew by is zero-filled";
    list.FreeExtra();
    EXPECT_EQ(list.GetSize(), 5u);
}

} // namespace
