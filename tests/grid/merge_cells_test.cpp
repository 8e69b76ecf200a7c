// Merged cells headless, evaluated at once: which neighbours join (values only or whole styles,
// across and down), empty values, the mode's direction switches, covered cells, and spans that
// grow or split as values change.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_float_cells.h"
#include "grid/features/gx_hide_cells.h"
#include "grid/features/gx_merge_cells.h"
#include "grid/features/gx_span_drawing.h"
#include "grid/features/gx_style_compare.h"
#include "grid/features/gx_update_hint.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

class MergeGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid.InstallMergeCells();
        grid.InstallCoveredCells();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(6, 0);
        grid.SetColCount(6, 0);
        grid.SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
    }
    void Merge(const CGXRange& range, unsigned value)
    {
        CGXStyle style;
        style.SetMergeCell(value);
        ASSERT_TRUE(grid.SetStyleRange(range, style));
    }
    // The values of row 1 from column 1 on.
    void Row1(const std::vector<std::string>& values)
    {
        for (ROWCOL c = 0; c < values.size(); ++c)
            grid.SetValueRange(CGXRange(1, c + 1, 1, c + 1), values[c], 0, 0);
    }
    // The merged span of a cell as "t,l,b,r", or "-".
    std::string Span(ROWCOL row, ROWCOL col, int direction = -1)
    {
        CGXRange r;
        if (!grid.m_pMergeCellsImp->GetMergedCellsRowCol(&grid, row, col, r, direction))
            return "-";
        return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
               std::to_string(r.right);
    }

    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
};

TEST_F(MergeGrid, EqualValuesJoinAndTheSpanGrowsAndSplitsAsValuesChange)
{
    Merge(CGXRange(1, 1, 1, 4), GX_MERGE_HORZ | GX_MERGE_COMPVALUE);
    Row1({"A", "A", "B"});
    EXPECT_EQ(Span(1, 1), "1,1,1,2");
    EXPECT_EQ(Span(1, 2), "1,1,1,2");
    EXPECT_EQ(Span(1, 3), "-");

    Row1({"A", "A", "A"});
    EXPECT_EQ(Span(1, 3), "1,1,1,3") << "the third cell joins at once";

    Row1({"A", "A", "A", "A"});
    EXPECT_EQ(Span(1, 1), "1,1,1,4");
    grid.SetValueRange(CGXRange(1, 2, 1, 2), "X", 0, 0);
    EXPECT_EQ(Span(1, 1), "-") << "a changed middle cell splits the span";
    EXPECT_EQ(Span(1, 2), "-");
    EXPECT_EQ(Span(1, 3), "1,3,1,4");
}

// Redrawing cells evaluates their merged cells through the spanned-cell drawing's evaluation: a
// replacement that evaluates nothing leaves the queued cells unmerged; the installed one merges them
// and answers that it changed something.
TEST_F(MergeGrid, ARedrawEvaluatesThroughTheSpannedCellDrawing)
{
    struct Recording : CGXDrawSpannedCellsImp {
        bool evaluate = true;
        std::vector<bool> answers;
        bool EvalSpansInPanes(CGXGridCore* g, const CGXRange& r, std::uint32_t fr, std::uint32_t fc,
                              std::uint32_t tr, std::uint32_t lc, std::uint32_t br, std::uint32_t rc,
                              unsigned f, CGXRange* changed) override
        {
            const bool answer = evaluate && CGXDrawSpannedCellsImp::EvalSpansInPanes(g, r, fr, fc, tr, lc, br,
                                                                                     rc, f, changed);
            answers.push_back(answer);
            return answer;
        }
    };
    grid.SetMergeCellsMode(GX_MERGE_DELAYED, false);
    grid.GetParam()->m_bLockUpdate = true;
    Merge(CGXRange(1, 1, 1, 4), GX_MERGE_HORZ | GX_MERGE_COMPVALUE);
    Row1({"A", "A"});
    grid.GetParam()->m_bLockUpdate = false;
    CGXAbstractDrawSpannedCellsImp* installed = grid.m_pDrawSpannedCellsImp;
    for (const bool evaluate : {false, true}) {
        SCOPED_TRACE(evaluate);
        Recording recording;
        recording.evaluate = evaluate;
        grid.m_pDrawSpannedCellsImp = &recording;
        grid.RedrawRowCol(1, 1, 1, 4, GX_INVALIDATE);
        grid.m_pDrawSpannedCellsImp = installed;
        EXPECT_EQ(Span(1, 1), evaluate ? "1,1,1,2" : "-");
        EXPECT_EQ(recording.answers, std::vector<bool>{evaluate});
    }
}

TEST_F(MergeGrid, WhichNeighboursJoin)
{
    const struct {
        const char* what;
        unsigned mode, left, right;
        std::string a, b;
        bool boldRight;
        const char* expected; // "joined" (columns 1-2) or "-"
    } cases[] = {
        {"values only, equal", 2, 5, 5, "A", "A", false, "joined"},
        {"empty values never", 2, 5, 5, "", "", false, "-"},
        {"values only, differing case", 2, 5, 5, "a", "A", false, "-"},
        {"horizontal merging switched off", 2 | GX_MERGE_NOHORZ, 5, 5, "A", "A", false, "-"},
        {"vertical switched off leaves horizontal", 2 | GX_MERGE_NOVERT, 5, 5, "A", "A", false, "joined"},
        {"whole styles, one bold", 2, 1, 1, "A", "A", true, "-"},
        {"values only, one bold", 2, 5, 5, "A", "A", true, "joined"},
        {"only one compares values (whole styles differ)", 2, 5, 1, "A", "A", false, "-"},
        {"down only", 2, 2, 2, "A", "A", false, "-"},
        {"merging off", 0, 5, 5, "A", "A", false, "-"},
    };
    grid.SetRowCount(12, 0);
    ROWCOL row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++row; // each case on a row of its own
        grid.SetMergeCellsMode(0, false);
        grid.SetMergeCellsMode(c.mode, false);
        CGXStyle left, right;
        left.SetMergeCell(c.left).SetValue(c.a);
        right.SetMergeCell(c.right).SetValue(c.b);
        if (c.boldRight)
            right.SetFont(CGXFont().SetBold(true));
        grid.SetStyleRange(CGXRange(row, 1, row, 1), left);
        grid.SetStyleRange(CGXRange(row, 2, row, 2), right);
        const std::string expected = c.expected;
        EXPECT_EQ(Span(row, 1),
                  expected == "-" ? expected : std::to_string(row) + ",1," + std::to_string(row) + ",2");
    }
}

TEST_F(MergeGrid, EqualCellsDownAColumnJoinVertically)
{
    Merge(CGXRange(1, 1, 4, 1), GX_MERGE_VERT | GX_MERGE_COMPVALUE);
    for (ROWCOL r = 1; r <= 3; ++r)
        grid.SetValueRange(CGXRange(r, 1, r, 1), "dB", 0, 0);
    EXPECT_EQ(Span(2, 1, 1), "1,1,3,1");
    EXPECT_EQ(Span(2, 1, 0), "-");
    EXPECT_EQ(Span(4, 1), "-");
}

TEST_F(MergeGrid, ACoveredCellNeverMerges)
{
    Merge(CGXRange(1, 1, 2, 4), GX_MERGE_HORZ | GX_MERGE_COMPVALUE);
    ASSERT_TRUE(grid.SetCoveredCellsRowCol(1, 3, 2, 4, 0, 0));
    Row1({"A", "A", "A", "A"});
    EXPECT_EQ(Span(1, 1), "1,1,1,2");
    EXPECT_EQ(Span(1, 3), "-");
}

// Queued cells are evaluated when the grid draws them; a hidden column between equal cells is
// passed over and counts as merging.
TEST_F(MergeGrid, QueuedCellsAreEvaluatedWhenAskedAndHiddenColumnsDoNotStopAMerge)
{
    grid.InstallHideCells();
    grid.SetMergeCellsMode(GX_MERGE_DELAYED, false);
    // Changed cells that are shown are evaluated at once; while updates are locked they wait.
    grid.GetParam()->m_bLockUpdate = true;
    Merge(CGXRange(1, 1, 1, 4), GX_MERGE_HORZ | GX_MERGE_COMPVALUE);
    Row1({"A", "x", "A", "B"});
    ASSERT_TRUE(grid.HideCols(2, 2));
    grid.GetParam()->m_bLockUpdate = false;
    EXPECT_EQ(Span(1, 1), "-") << "nothing evaluated before drawing";
    EXPECT_TRUE(grid.EvalMergeCells(CGXRange(1, 1, 1, 4)));
    EXPECT_EQ(Span(1, 1), "1,1,1,3");
    EXPECT_EQ(Span(1, 4), "-");
    EXPECT_FALSE(grid.EvalMergeCells(CGXRange(1, 1, 1, 4))) << "evaluated cells are not evaluated again";
}

// A last row or column given with a queued range cuts every range waiting for evaluation: a cell
// below the last row is not evaluated (a row's downward pair is evaluated once, not followed).
TEST_F(MergeGrid, ALastRowOrColumnCutsTheRangesWaitingForEvaluation)
{
    const struct {
        const char* what;
        ROWCOL lastRow, lastCol;
        const char* down;   // the span of column 1
        const char* across; // the span of row 6
    } cases[] = {
        {"nothing cut", GX_INVALID, GX_INVALID, "1,1,5,1", "6,1,6,4"},
        {"rows cut at 2", 2, GX_INVALID, "1,1,3,1", "-"},
        {"columns cut at 0", GX_INVALID, 0, "-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        grid.SetMergeCellsMode(0, false);
        grid.SetMergeCellsMode(GX_MERGE_DELAYED, false);
        grid.GetParam()->m_bLockUpdate = true;
        Merge(CGXRange(1, 1, 6, 4), GX_MERGE_HORZ | GX_MERGE_VERT | GX_MERGE_COMPVALUE);
        ASSERT_TRUE(grid.SetValueRange(CGXRange(1, 1, 5, 1), "A"));
        ASSERT_TRUE(grid.SetValueRange(CGXRange(6, 1, 6, 4), "B"));
        grid.GetParam()->m_bLockUpdate = false;
        grid.DelayMergeCells(CGXRange(1, 1, 1, 1), c.lastRow, c.lastCol);
        grid.EvalMergeCells(CGXRange().SetTable());
        EXPECT_EQ(Span(1, 1, 1), c.down);
        EXPECT_EQ(Span(6, 1, 0), c.across);
    }
}

// The grid's own answers, whether a cell may merge and whether two cells merge, are the ones the
// evaluation takes.
TEST(MergeGridAnswers, TheGridsOwnAnswersDecide)
{
    struct Answering : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        ROWCOL refusedCol = 0;
        bool stylesMerge = true;
        bool CanMergeCell(const CGXStyle& style, ROWCOL row, ROWCOL col, const CGXStyle& other,
                          int direction) override
        {
            return col != refusedCol && CGXGridCore::CanMergeCell(style, row, col, other, direction);
        }
        bool CanMergeStyles(const CGXStyle& style, const CGXStyle& other) override
        {
            return stylesMerge && CGXGridCore::CanMergeStyles(style, other);
        }
    };
    const struct {
        ROWCOL refusedCol;
        bool stylesMerge;
        const char* span; // of cell (1, 1)
    } cases[] = {{0, true, "1..4"}, {3, true, "1..2"}, {0, false, "-"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.refusedCol) + (c.stylesMerge ? " styles merge" : " styles apart"));
        grid_test::PinGridEnvironment();
        grid_test::FakeWindow wnd;
        Answering grid(&wnd);
        grid.InstallMergeCells();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(2, 0);
        grid.SetColCount(4, 0);
        grid.refusedCol = c.refusedCol;
        grid.stylesMerge = c.stylesMerge;
        grid.SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
        CGXStyle style;
        style.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_COMPVALUE).SetValue("A");
        ASSERT_TRUE(grid.SetStyleRange(CGXRange(1, 1, 1, 4), style));
        CGXRange r;
        EXPECT_EQ(grid.GetMergedCellsRowCol(1, 1, r) ? std::to_string(r.left) + ".." + std::to_string(r.right)
                                                     : "-",
                  c.span);
    }
}

} // namespace

// Without the values-only bit whole composed styles are compared: equal values with different
// colours stay apart.
TEST(MergeWholeStyles, NeighboursMergeOnlyWhenTheirComposedStylesAreEqual)
{
    grid_test::PinGridEnvironment();
    GXInstallStyleCompareSubset();
    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
    grid.InstallMergeCells();
    grid.OnGridInitialUpdate();
    grid.SetRowCount(4, 0);
    grid.SetColCount(4, 0);
    grid.SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
    CGXStyle merge;
    merge.SetMergeCell(GX_MERGE_HORZ);
    ASSERT_TRUE(grid.SetStyleRange(CGXRange(1, 1, 3, 4), merge));
    struct Case {
        const char* second;
        bool red;
        bool merged;
    } cases[] = {{"A", false, true}, {"A", true, false}, {"B", false, false}};
    ROWCOL row = 1;
    for (const Case& c : cases) {
        if (c.red) {
            CGXStyle red;
            red.SetTextColor(0x0000FF);
            ASSERT_TRUE(grid.SetStyleRange(CGXRange(row, 2, row, 2), red));
        }
        grid.SetValueRange(CGXRange(row, 1, row, 1), "A", 0, 0);
        grid.SetValueRange(CGXRange(row, 2, row, 2), c.second, 0, 0);
        CGXRange span;
        EXPECT_EQ(grid.m_pMergeCellsImp->GetMergedCellsRowCol(&grid, row, 1, span, 0) != nullptr, c.merged)
            << c.second << " " << c.red;
        ++row;
    }
}

namespace {

// A grid that writes down every redraw the merged cells ask for (one per span stored or removed,
// widened to the span now there) instead of drawing.
class RecordingGrid : public CGXGridCore {
public:
    explicit RecordingGrid(CGXGridWindow* window) : CGXGridCore(window)
    {
        MarkPlainStyleReader(typeid(RecordingGrid)); // reads and composes styles as the core does
    }
    void RedrawRowCol(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, int, bool) override
    {
        log += std::to_string(top) + "," + std::to_string(left) + "," + std::to_string(bottom) + "," +
               std::to_string(right) + ";";
        ++redraws;
    }
    std::string log;
    int redraws = 0;
};

std::uint64_t Fnv(const std::string& text)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

} // namespace

// The stores an evaluation makes, in their order, and the spans it leaves, over a table of short
// runs, empty cells, whole-style and values-only cells, one-way cells, a bold cell, a covered block
// and a hidden row and column: evaluated at once, evaluated again after values changed (spans split
// and grow), and queued. The fingerprint is that of the evaluation as first written; a faster
// evaluation must make the same stores in the same order.
TEST(MergeStores, AnEvaluationMakesTheSameStoresInTheSameOrder)
{
    grid_test::PinGridEnvironment();
    GXInstallStyleCompareSubset();
    grid_test::FakeWindow wnd;
    RecordingGrid grid{&wnd};
    grid.InstallMergeCells();
    grid.InstallCoveredCells();
    grid.InstallHideCells();
    grid.OnGridInitialUpdate();
    constexpr ROWCOL kRows = 40, kCols = 12;
    grid.SetRowCount(kRows, 0);
    grid.SetColCount(kCols, 0);
    grid.GetParam()->m_bLockUpdate = true; // the table is built without evaluating
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const char* values[] = {"A", "A", "B", "", "C"};
    const unsigned merges[] = {7, 7, 7, 3, 5, 6, 1};
    auto fill = [&] {
        for (ROWCOL r = 1; r <= kRows; ++r)
            for (ROWCOL c = 1; c <= kCols; ++c) {
                // Runs: most cells repeat their left or upper neighbour's value.
                CGXStyle style;
                style.SetMergeCell(merges[next(7)]);
                if (next(4) != 0)
                    style.SetValue(values[(r / 3 + c / 4 + next(2)) % 5]);
                else
                    style.SetValue(values[next(5)]);
                if (next(23) == 0)
                    style.SetFont(CGXFont().SetBold(true));
                ASSERT_TRUE(grid.SetStyleRange(CGXRange(r, c, r, c), style, gxOverride));
            }
    };
    fill();
    ASSERT_TRUE(grid.SetCoveredCellsRowCol(5, 5, 6, 7, 0, 0));
    ASSERT_TRUE(grid.HideRows(9, 9, true, nullptr, 0));
    ASSERT_TRUE(grid.HideCols(3, 3, true, nullptr, 0));
    grid.GetParam()->m_bLockUpdate = false;
    grid.log.clear();

    std::string spans;
    auto readSpans = [&] {
        for (ROWCOL r = 1; r <= kRows; ++r)
            for (ROWCOL c = 1; c <= kCols; ++c)
                for (int direction = 0; direction < 2; ++direction) {
                    CGXRange span;
                    if (grid.GetMergedCellsRowCol(r, c, span, direction))
                        spans += std::to_string(span.top) + "," + std::to_string(span.left) + "," +
                                 std::to_string(span.bottom) + "," + std::to_string(span.right) + ";";
                }
        spans += "|";
    };
    auto evaluate = [&] {
        CGXRange changed;
        const bool any = grid.EvalMergeCells(CGXRange().SetTable(), true, &changed);
        grid.log += any ? "changed " : "unchanged ";
        grid.log += std::to_string(changed.top) + "," + std::to_string(changed.left) + "," +
                    std::to_string(changed.bottom) + "," + std::to_string(changed.right) + "|";
        readSpans();
    };
    grid.SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
    evaluate();
    grid.GetParam()->m_bLockUpdate = true;
    fill();
    grid.GetParam()->m_bLockUpdate = false;
    evaluate();
    grid.SetMergeCellsMode(GX_MERGE_DELAYED, false);
    evaluate();
    grid.SetMergeCellsMode(GX_MERGE_EVALUATEONCE | GX_MERGE_NOVERT, false);
    evaluate();

    EXPECT_GT(grid.redraws, 100) << grid.log;
    EXPECT_EQ(Fnv(grid.log), 2291785465806174314u) << grid.log;
    EXPECT_EQ(Fnv(spans), 14183492692053146419u) << spans;
}

namespace {

// A span pool of another class: the evaluation asks it through its own lookups and stores.
class OtherPool : public CGXSpanCellPool {};

struct PoolSeed {
    const char* name;
    // Spans in the pools before the evaluation: pool 0 across, 1 down; top, left, bottom, right.
    std::vector<std::array<ROWCOL, 5>> spans;
};

// The redraws, changed ranges and spans of an evaluation (of the whole table, or row by row across)
// of a table whose pools start with seed's spans, in pools of the plain class or of another, and
// of the evaluations of the cells as new values are stored. Locked, the evaluation holds the
// redraws back itself and nothing sees its stores until it ends.
std::string EvaluateWithPools(const PoolSeed& seed, bool otherPools, bool rowByRow, bool locked)
{
    grid_test::FakeWindow wnd;
    RecordingGrid grid{&wnd};
    grid.InstallMergeCells();
    grid.OnGridInitialUpdate();
    constexpr ROWCOL kRows = 16, kCols = 9;
    grid.SetRowCount(kRows, 0);
    grid.SetColCount(kCols, 0);
    grid.GetParam()->m_bLockUpdate = true;
    std::uint32_t state = 777;
    auto fill = [&] {
        for (ROWCOL r = 1; r <= kRows; ++r)
            for (ROWCOL c = 1; c <= kCols; ++c) {
                state = state * 1103515245u + 12345u;
                CGXStyle style;
                style.SetMergeCell((state >> 20) % 5 == 0 ? 5 : 7);
                style.SetValue((state >> 16) % 3 == 0 ? "B" : "A");
                grid.SetStyleRange(CGXRange(r, c, r, c), style, gxOverride);
            }
    };
    fill();
    // Row by row across only: each row's changed range shows the rows of the spans its pairs met.
    grid.SetMergeCellsMode(rowByRow ? GX_MERGE_EVALUATEONCE | GX_MERGE_NOVERT : GX_MERGE_EVALUATEONCE, false);
    CGXGridParam* param = grid.GetParam();
    if (otherPools) {
        param->m_pMergedPool1 = std::make_unique<OtherPool>();
        param->m_pMergedPool2 = std::make_unique<OtherPool>();
    }
    for (const auto& s : seed.spans)
        (s[0] == 0 ? param->m_pMergedPool1 : param->m_pMergedPool2)
            ->SetSpanCellsRowCol(s[1], s[2], s[3], s[4]);
    param->m_bLockUpdate = false;
    grid.log.clear();
    std::string out;
    auto evaluate = [&](const CGXRange& range) {
        CGXRange changed;
        out += grid.EvalMergeCells(range, !locked, &changed) ? "changed " : "unchanged ";
        out += std::to_string(changed.top) + "," + std::to_string(changed.left) + "," +
               std::to_string(changed.bottom) + "," + std::to_string(changed.right) + ": " + grid.log + "\n";
        grid.log.clear();
    };
    auto readSpans = [&] {
        for (ROWCOL r = 1; r <= kRows; ++r)
            for (ROWCOL c = 1; c <= kCols; ++c)
                for (int direction = 0; direction < 2; ++direction) {
                    CGXRange span;
                    if (grid.GetMergedCellsRowCol(r, c, span, direction))
                        out += std::to_string(span.top) + "," + std::to_string(span.left) + "," +
                               std::to_string(span.bottom) + "," + std::to_string(span.right) + ";";
                }
        out += "\n";
    };
    if (rowByRow)
        for (ROWCOL r = 1; r <= kRows; ++r)
            evaluate(CGXRange(r, 1, r, kCols));
    else
        evaluate(CGXRange().SetTable());
    readSpans();
    // New values: each stored cell is evaluated at once.
    fill();
    out += grid.log;
    readSpans();
    return out;
}

} // namespace

// Pools of the plain class are read and edited line by line, pairs found settled are not asked
// again, and under the evaluation's own lock a run is stored once it stops growing; pools of
// another class are asked through their own calls. Both make the same redraws and changes and
// leave the same spans, from pools holding spans of earlier evaluations, and from pools holding a
// block across both directions.
TEST(MergeStores, PlainPoolsEvaluateAsPoolsOfAnotherClass)
{
    grid_test::PinGridEnvironment();
    GXInstallStyleCompareSubset();
    const PoolSeed seeds[] = {
        {"spans of earlier evaluations",
         {{0, 2, 2, 2, 6}, {0, 5, 1, 5, 3}, {1, 3, 4, 9, 4}, {1, 10, 7, 14, 7}}},
        {"spans stored over others",
         {{0, 4, 2, 4, 7},
          {0, 4, 3, 4, 4},
          {0, 9, 1, 9, 5},
          {0, 9, 4, 9, 8},
          {1, 2, 8, 9, 8},
          {1, 3, 8, 5, 8},
          {1, 6, 2, 12, 2},
          {1, 8, 2, 10, 2}}},
        {"a block across both directions",
         {{0, 2, 2, 2, 6}, {0, 7, 3, 8, 5}, {1, 3, 4, 9, 4}, {1, 11, 1, 12, 2}}},
    };
    for (const PoolSeed& seed : seeds)
        for (bool rowByRow : {false, true})
            for (bool locked : {false, true}) {
                const std::string plain = EvaluateWithPools(seed, false, rowByRow, locked);
                EXPECT_NE(plain.find("changed "), std::string::npos) << seed.name;
                EXPECT_EQ(plain, EvaluateWithPools(seed, true, rowByRow, locked))
                    << seed.name << (rowByRow ? ", row by row" : "") << (locked ? ", locked" : "");
            }
}

namespace {

std::string RangeText(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right)
{
    return std::to_string(top) + "," + std::to_string(left) + "," + std::to_string(bottom) + "," +
           std::to_string(right) + ";";
}

// Each hears of every span stored: a merged-cells class of its own, the other views (update
// hints) and the floating cells' queue.
struct OwnMergeStores : CGXGridMergeCellsImp {
    bool UpdateMergedCellsRange(CGXGridCore* grid, int direction, ROWCOL top, ROWCOL left, ROWCOL bottom,
                                ROWCOL right, int flags) override
    {
        seen += RangeText(top, left, bottom, right);
        return CGXGridMergeCellsImp::UpdateMergedCellsRange(grid, direction, top, left, bottom, right, flags);
    }
    std::string seen;
};
struct MergeHints : CGXGridUpdateHintImp {
    bool HintMergedCells(CGXGridCore*, const CGXRange& r, int) override
    {
        seen += RangeText(r.top, r.left, r.bottom, r.right);
        return true;
    }
    std::string seen;
};
struct FloatQueue : CGXGridFloatCellsImp {
    void DelayFloatCells(CGXGridCore* grid, const CGXRange& r, std::uint32_t lastCol) override
    {
        seen += RangeText(r.top, r.left, r.bottom, r.right);
        CGXGridFloatCellsImp::DelayFloatCells(grid, r, lastCol);
    }
    std::string seen;
};

// A grid that reads the span of cell (1, 1) whenever it is asked whether a cell of row 1 from
// column 2 on may merge across.
struct SpanReadingGrid : CGXGridCore {
    using CGXGridCore::CGXGridCore;
    bool CanMergeCell(const CGXStyle& style, ROWCOL row, ROWCOL col, const CGXStyle& other, int direction) override
    {
        if (reads && row == 1 && col >= 2 && direction == 0) {
            CGXRange span;
            seen += GetMergedCellsRowCol(1, 1, span, 0) ? RangeText(span.top, span.left, span.bottom, span.right)
                                                        : "-;";
        }
        return CGXGridCore::CanMergeCell(style, row, col, other, direction);
    }
    bool reads = false;
    std::string seen;
};

} // namespace

// Where something sees the stores one by one, a run is stored at every cell it grows by, also
// while the evaluation holds the redraws back; a span read during the evaluation is the one
// stored so far.
TEST(MergeStores, EveryGrowthIsStoredWhereSomethingSeesIt)
{
    const struct {
        const char* observer;
        const char* seen;
    } cases[] = {{"a class of its own", "1,1,1,2;1,1,1,3;1,1,1,4;"},
                 {"update hints", "1,1,1,2;1,1,1,3;1,1,1,4;"},
                 {"floating cells", "1,1,1,2;1,1,1,3;1,1,1,4;"},
                 {"a grid reading spans", "-;1,1,1,2;1,1,1,3;1,1,1,4;"}};
    for (int observer = 0; observer < 4; ++observer) {
        SCOPED_TRACE(cases[observer].observer);
        grid_test::PinGridEnvironment();
        OwnMergeStores own;
        MergeHints hints;
        FloatQueue floats;
        grid_test::FakeWindow wnd;
        SpanReadingGrid grid{&wnd};
        if (observer == 0)
            grid.m_pMergeCellsImp = &own;
        grid.InstallMergeCells();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(2, 0);
        grid.SetColCount(5, 0);
        CGXStyle style;
        style.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_COMPVALUE).SetValue("A");
        ASSERT_TRUE(grid.SetStyleRange(CGXRange(1, 1, 1, 4), style));
        if (observer == 1) {
            grid.m_pUpdateHintImp = &hints;
            grid.SetHintSwitch(true);
        }
        if (observer == 2)
            grid.m_pFloatCellsImp = &floats;
        grid.reads = observer == 3;
        grid.SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
        EXPECT_TRUE(grid.EvalMergeCells(CGXRange().SetTable()));
        const std::string seen[] = {own.seen, hints.seen, floats.seen, grid.seen};
        EXPECT_EQ(seen[observer], cases[observer].seen);
        CGXRange span;
        ASSERT_TRUE(grid.GetMergedCellsRowCol(1, 1, span, 0));
        EXPECT_EQ(span.right, 4u);
    }
}

namespace {

TEST_F(MergeGrid, ACoveringThatSplitsASpanShowsTheWholeFormerSpanAnew)
{
    Merge(CGXRange(1, 1, 2, 6), GX_MERGE_HORZ | GX_MERGE_COMPVALUE);
    Row1({"A", "A", "A", "A"});
    ASSERT_EQ(Span(1, 1), "1,1,1,4");
    wnd.invalidated.clear();

    ASSERT_TRUE(grid.SetCoveredCellsRowCol(1, 3, 2, 3, GX_INVALIDATE, 0));
    EXPECT_EQ(Span(1, 1), "1,1,1,2") << "the covering splits the span at once";
    EXPECT_EQ(Span(1, 4), "-");
    // The cells of the former span outside the covering are redrawn too.
    for (ROWCOL col : {1u, 4u}) {
        const GXRect cell = grid.CalcRectFromRowCol(1, col);
        const bool shown = std::any_of(wnd.invalidated.begin(), wnd.invalidated.end(), [&](const GXRect& r) {
            return r.left <= cell.left && r.right >= cell.right && r.top <= cell.top &&
                   r.bottom >= cell.bottom;
        });
        EXPECT_TRUE(shown) << "column " << col;
    }
}

} // namespace
