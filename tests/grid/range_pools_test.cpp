/*
 * Checks the bookkeeping of cell ranges and the moving of cell data. Delayed range pools hand out,
 * row by row, the columns still to be evaluated and forget what they have handed out; span pools
 * find a span from the cells it covers and follow inserted, removed and moved lines. Both are
 * tested directly, inside a grid and through archives, including damaged ones. The data tests
 * copy, move and reorder cells of a CGXData through implementations reached by pointers in the
 * global library state. Those pointers must be set before the calls and cleared or restored
 * afterwards, since the data answers false without them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/features/gx_data_moves.h"
#include "grid/features/gx_range_pools.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"
#include "grid/engine/gx_library_state.h"
#include "tests/support/test_env.h"

using grid_test::Bytes;
using platform::ArchiveException;

namespace {

// This value has two uses here: as a row's first column it says that nothing is pending in that
// row, and in a stored span pool it ends the list of entries of one array.
constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

// Completed ranges can remain in m_ranges as entries for reuse, so the size of the pool is no
// measure of the work left. This returns the unfinished ones in pool order.
std::vector<CGXRange> Pending(const CGXDelayedRangePool& pool)
{
    std::vector<CGXRange> out;
    for (const auto& r : pool.m_ranges)
        if (!r->IsComplete())
            out.push_back(r->m_range);
    return out;
}

// Gives a span as "top,left,bottom,right", or "-" when the pool finds none.
std::string Span(const CGXSpanCellPool& pool, ROWCOL row, ROWCOL col)
{
    // The range starts as zeros because the pool may fill only one half of it: a span within one
    // row has no column part and reads "0,1,0,6".
    CGXRange r(0, 0, 0, 0);
    if (!pool.GetSpanCellsRowCol(row, col, r))
        return "-";
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

} // namespace

TEST(GridDelayedRanges, AdjoiningRangesJoinAndTheWholeTableReplacesEverything)
{
    CGXDelayedRangePool pool;
    pool.DelayRange(CGXRange(1, 1, 10, 5));
    // Rows 11..20 follow directly on 1..10 with the same columns 1..5, so the two become a single
    // entry for rows 1..20.
    pool.DelayRange(CGXRange(11, 1, 20, 5));
    EXPECT_EQ(Pending(pool), (std::vector<CGXRange>{CGXRange(1, 1, 20, 5)}));

    // Neither of these two ranges touches another one, in rows or in columns, so each needs an
    // entry of its own.
    pool.DelayRange(CGXRange(40, 7, 50, 9));
    pool.DelayRange(CGXRange(60, 2, 61, 3));
    ASSERT_EQ(pool.m_ranges.size(), 3u);
    pool.DelayRange(CGXRange(0, 0, 0xFFFFFFFEu, 0xFFFFFFFEu));
    EXPECT_EQ(pool.m_ranges.size(), 3u); // one entry reused, nothing added
    // The two other entries are still in the vector but count as complete, which is why three
    // entries give one pending range.
    EXPECT_EQ(Pending(pool), (std::vector<CGXRange>{CGXRange(0, 0, 0xFFFFFFFEu, 0xFFFFFFFEu)}));
}

TEST(GridDelayedRanges, RowsAreReturnedOnceAndAFinishedRangeIsDeleted)
{
    CGXDelayedRangePool pool;
    pool.DelayRange(CGXRange(1, 2, 20, 4));
    std::vector<std::uint32_t> first, last;
    // The answer has one element per requested row. The request covers columns 1..9 but only 2..4
    // were delayed, so each of the rows 5..8 gets 2 and 4.
    ASSERT_TRUE(pool.GetRowsToEvaluate(CGXRange(5, 1, 8, 9), first, last));
    EXPECT_EQ(first, (std::vector<std::uint32_t>{2, 2, 2, 2}));
    EXPECT_EQ(last, (std::vector<std::uint32_t>{4, 4, 4, 4}));
    // Asking also marks the rows as done, so the same question finds nothing the second time.
    EXPECT_FALSE(pool.GetRowsToEvaluate(CGXRange(5, 1, 8, 9), first, last));

    // Rows 7..10 are new only at 9..10.
    ASSERT_TRUE(pool.GetRowsToEvaluate(CGXRange(7, 1, 10, 9), first, last));
    EXPECT_EQ(first, (std::vector<std::uint32_t>{kNoEntry, kNoEntry, 2, 2}));
    // A row without work has a last column of 0 beside the first column kNoEntry. First is then
    // greater than last, and a loop from first to last does nothing.
    EXPECT_EQ(last, (std::vector<std::uint32_t>{0, 0, 4, 4}));

    ASSERT_TRUE(pool.GetRowsToEvaluate(CGXRange(1, 1, 4, 9), first, last));
    EXPECT_EQ(first, (std::vector<std::uint32_t>{2, 2, 2, 2}));
    // Rows 1..10 are finished by now and 11..20 are not, so the entry has to stay. The next
    // request covers the rest and removes it.
    ASSERT_EQ(pool.m_ranges.size(), 1u);
    ASSERT_TRUE(pool.GetRowsToEvaluate(CGXRange(11, 1, 20, 9), first, last));
    EXPECT_TRUE(pool.m_ranges.empty());
    EXPECT_FALSE(pool.GetRowsToEvaluate(CGXRange(9, 9, 3, 3), first, last)); // an empty range
}

TEST(GridDelayedRanges, AskingForSomeColumnsLeavesTheOthersPending)
{
    CGXDelayedRangePool pool;
    pool.DelayRange(CGXRange(1, 1, 4, 10));
    std::vector<std::uint32_t> first, last;
    // Only columns 4..6 of rows 2..3 are taken, which leaves work on both sides of them.
    ASSERT_TRUE(pool.GetRowsToEvaluate(CGXRange(2, 4, 3, 6), first, last));
    EXPECT_EQ(first, (std::vector<std::uint32_t>{4, 4}));
    EXPECT_EQ(last, (std::vector<std::uint32_t>{6, 6}));
    // Columns 1..3 and 7..10 of rows 2..3 are still to come, and every column of rows 1 and 4.
    ASSERT_TRUE(pool.GetRowsToEvaluate(CGXRange(1, 1, 4, 10), first, last));
    // A row's answer is a single interval and can't express a gap. Rows 2 and 3 therefore get
    // 1..10, which includes the columns 4..6 handed out before: a caller may be given a cell
    // twice, but never misses one.
    EXPECT_EQ(first, (std::vector<std::uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(last, (std::vector<std::uint32_t>{10, 10, 10, 10}));
    EXPECT_FALSE(pool.GetRowsToEvaluate(CGXRange(1, 1, 4, 10), first, last));

    pool.DelayRange(CGXRange(5, 5, 30, 30));
    pool.LimitRows(20);
    pool.LimitCols(8);
    // The limits cut a pending range instead of dropping it: rows 5..30 end at 20 and columns
    // 5..30 end at 8.
    EXPECT_EQ(Pending(pool).back(), CGXRange(5, 5, 20, 8));
}

TEST(GridSpanCells, ASpanIsFoundFromEachOfItsCells)
{
    CGXSpanCellPool pool;
    ASSERT_TRUE(pool.SetSpanCellsRowCol(3, 2, 5, 4));
    // All nine cells must lead to the same four numbers, not just the top left one.
    for (ROWCOL row = 3; row <= 5; ++row)
        for (ROWCOL col = 2; col <= 4; ++col)
            EXPECT_EQ(Span(pool, row, col), "3,2,5,4") << row << "," << col;
    EXPECT_EQ(Span(pool, 2, 3), "-");
    EXPECT_EQ(Span(pool, 4, 5), "-");
    // A row number of 2^31 is answered like any other cell outside the span.
    EXPECT_EQ(Span(pool, 0x80000000u, 3), "-");

    EXPECT_FALSE(pool.SetSpanCellsRowCol(7, 7, 7, 7)); // a single cell is not stored
    EXPECT_EQ(Span(pool, 7, 7), "-");

    // A span stored over an older one cuts off the older one's rest.
    ASSERT_TRUE(pool.SetSpanCellsRowCol(4, 2, 4, 3));
    CGXRange r(0, 0, 0, 0);
    ASSERT_TRUE(pool.GetSpanCellsRowCol(4, 4, r));
    EXPECT_EQ(r.left, 0u); // the row part is gone, the column part (rows 3..5) stays
    EXPECT_EQ(r.top, 3u);

    // With false as the last argument the call removes the span. It answers whether there was
    // something to remove, so the repetition below is false.
    ASSERT_TRUE(pool.SetSpanCellsRowCol(3, 2, 5, 4, false));
    EXPECT_EQ(Span(pool, 3, 3), "-");
    EXPECT_FALSE(pool.SetSpanCellsRowCol(3, 2, 5, 4, false));

    CGXRangeList list;
    list.AddTail(CGXRange(1, 1, 2, 2));
    list.AddTail(CGXRange(8, 8, 9, 10));
    ASSERT_TRUE(pool.InitFromRangeList(list));
    EXPECT_EQ(Span(pool, 2, 2), "1,1,2,2");
    EXPECT_EQ(Span(pool, 9, 10), "8,8,9,10");
}

TEST(GridSpanCells, RowAndColumnEditsMoveTheEntries)
{
    struct Case {
        const char* name;
        void (*edit)(CGXSpanCellPool&);
        // Each case uses a fresh pool with the span of rows 3..5 and columns 2..4.
        ROWCOL row, col;       // a cell of the span afterwards
        ROWCOL oldRow, oldCol; // a cell of it before, now outside
    };
    // Inserting 2 rows at row 1 shifts the span to rows 5..7, so row 7 is inside and row 3 is not.
    // The third argument of a move is where the first moved line ends up: MoveRows(3, 5, 8) gives
    // rows 8..10. Moving rows 7..8 to row 1 pushes the span down by two, to 5..7. Columns work
    // alike: 2..4 moved to 6 become 6..8.
    const Case cases[] = {
        {"insert rows above", [](CGXSpanCellPool& p) { p.InsertRows(1, 2); }, 7, 3, 3, 3},
        {"remove rows above", [](CGXSpanCellPool& p) { p.RemoveRows(1, 2); }, 1, 3, 4, 3},
        {"move rows down", [](CGXSpanCellPool& p) { p.MoveRows(3, 5, 8); }, 10, 3, 3, 3},
        {"move other rows up", [](CGXSpanCellPool& p) { p.MoveRows(7, 8, 1); }, 7, 3, 3, 3},
        {"insert columns", [](CGXSpanCellPool& p) { p.InsertCols(2, 3); }, 4, 7, 4, 2},
        {"remove columns", [](CGXSpanCellPool& p) { p.RemoveCols(1, 1); }, 4, 1, 4, 4},
        {"move columns", [](CGXSpanCellPool& p) { p.MoveCols(2, 4, 6); }, 4, 8, 4, 2},
    };
    for (const Case& c : cases) {
        CGXSpanCellPool pool;
        ASSERT_TRUE(pool.SetSpanCellsRowCol(3, 2, 5, 4));
        c.edit(pool);
        // Only the presence of a span is checked, because the start stored in an entry may still
        // be the one from before the edit.
        EXPECT_NE(Span(pool, c.row, c.col), "-") << c.name;
        EXPECT_EQ(Span(pool, c.oldRow, c.oldCol), "-") << c.name;
    }

    // The implementation forwards to a pool and ignores none.
    CGXSpanCellPoolImp imp;
    CGXSpanCellPool pool;
    pool.SetSpanCellsRowCol(3, 2, 5, 4);
    // A null pool must be accepted, so that a caller can forward an edit without first checking
    // whether the pool exists.
    imp.InsertRows(nullptr, 1, 1);
    imp.InsertRows(&pool, 1, 1);
    EXPECT_EQ(Span(pool, 6, 2), "3,2,6,4"); // the stored start row stays until the span is evaluated again
    // The copy is a new object that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<CGXSpanCellPool> copy(imp.CreateSpanCellPool(pool));
    EXPECT_EQ(Span(*copy, 6, 2), Span(pool, 6, 2));
}

TEST(GridSpanCells, TheGridKeepsItsPoolsInStepWithInsertedAndRemovedLines)
{
    grid_test::PinGridEnvironment();
    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
    grid.OnGridInitialUpdate();
    grid.SetRowCount(10, 0);
    grid.SetColCount(6, 0);
    CGXGridParam& param = *grid.GetParam();
    // The pool is filled by hand, so what is found after the edits comes from the grid passing
    // them on to it.
    param.m_pMergedPool1 = std::make_unique<CGXSpanCellPool>();
    param.m_pMergedPool1->SetSpanCellsRowCol(3, 2, 5, 4);
    grid.InsertRows(1, 2);
    // Two rows inserted at row 1 move the span from rows 3..5 to 5..7. The first character is the
    // start row, which may be out of date until the next evaluation, so it is left out of the
    // comparison.
    EXPECT_EQ(Span(*param.m_pMergedPool1, 7, 4).substr(1), ",2,7,4");
    grid.RemoveCols(1, 1);
    // Spans along the rows are dropped from the removed column on, to be evaluated again.
    EXPECT_EQ(Span(*param.m_pMergedPool1, 7, 3), "-");
    EXPECT_EQ(Span(*param.m_pMergedPool1, 7, 4), "-");
}

TEST(GridRangePoolArchives, PoolsComeBackEqualWithTheParameterObject)
{
    grid_test::PinGridEnvironment(); // the parameter object is stored by the installed serialiser
    CGXGridParam param;
    param.m_pMergedPool1 = std::make_unique<CGXSpanCellPool>();
    param.m_pMergedPool1->SetSpanCellsRowCol(3, 2, 5, 4);
    // This pool stays empty on purpose: an existing pool without spans has to survive the archive
    // too, which the byte comparison at the end covers.
    param.m_pMergedPool2 = std::make_unique<CGXSpanCellPool>();
    param.m_pMergeDelayed = std::make_unique<CGXDelayedRangePool>();
    param.m_pMergeDelayed->DelayRange(CGXRange(1, 1, 20, 3));
    std::vector<std::uint32_t> first, last;
    // Evaluating rows 5..8 over all delayed columns splits the work, so the archive also has to
    // carry a partly finished range.
    param.m_pMergeDelayed->GetRowsToEvaluate(CGXRange(5, 1, 8, 3), first, last);
    param.m_pFloatedScreen = std::make_unique<CGXSpanCellPool>();
    param.m_pFloatedScreen->SetSpanCellsRowCol(9, 1, 9, 6);
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { ar.WriteObject(&param); });

    std::unique_ptr<CGXGridParam> back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back = ar.ReadOwnedObject<CGXGridParam>(); });
    ASSERT_TRUE(back && back->m_pMergedPool1 && back->m_pMergeDelayed && back->m_pFloatedScreen);
    EXPECT_EQ(Span(*back->m_pMergedPool1, 4, 3), "3,2,5,4");
    // The span lies within row 9 and has only a row part, so its top and bottom stay 0 here,
    // before storing as well as after.
    EXPECT_EQ(Span(*back->m_pFloatedScreen, 9, 6), "0,1,0,6");
    ASSERT_EQ(back->m_pMergeDelayed->m_ranges.size(), 1u);
    // The finished rows are kept as intervals in two parallel vectors: start 5 and end 8 stand for
    // rows 5..8.
    EXPECT_EQ(back->m_pMergeDelayed->m_ranges[0]->m_starts, (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(back->m_pMergeDelayed->m_ranges[0]->m_ends, (std::vector<std::uint32_t>{8}));
    // Storing the loaded object again has to give the same bytes, which also covers the members
    // not compared one by one.
    EXPECT_EQ(grid_test::Store([&](platform::Archive& ar) { ar.WriteObject(back.get()); }), bytes);
}

TEST(GridRangePoolArchives, AnOlderParameterArchiveHasItsPoolsRebuilt)
{
    grid_test::PinGridEnvironment(); // the parameter object is stored by the installed serialiser
    CGXGridParam param;
    param.m_pMergedPool1 = std::make_unique<CGXSpanCellPool>();
    param.m_pMergedPool1->SetSpanCellsRowCol(3, 2, 5, 4);
    param.m_pMergeDelayed = std::make_unique<CGXDelayedRangePool>();
    param.m_pMergeDelayed->DelayRange(CGXRange(1, 1, 20, 3));
    param.m_pFloatDelayedScreen = std::make_unique<CGXDelayedRangePool>();
    // Serialize is called directly and not through WriteObject, so the data begins with the
    // version number that the loop overwrites.
    const std::string v9 = grid_test::Store([&](platform::Archive& ar) { param.Serialize(ar); });
    // Versions 6 and 7 end before the three highlight flags and the control value.
    for (std::uint16_t version : {6, 7}) {
        // The last 5 bytes hold the fields that the older versions do not have; left in place they
        // would not belong to the format being read.
        std::string older = v9.substr(0, v9.size() - 5);
        // The version is stored with its low byte first, so the number goes into byte 0 and byte 1
        // becomes 0.
        older[0] = static_cast<char>(version);
        older[1] = 0;
        CGXGridParam back;
        grid_test::Load(older, [&](platform::Archive& ar) { back.Serialize(ar); });
        ASSERT_TRUE(back.m_pMergeDelayed && back.m_pMergedPool1 && back.m_pFloatDelayedScreen) << version;
        const CGXRange whole(0, 0, 0xFFFFFFFEu, 0xFFFFFFFEu);
        // The contents of version 6 pools are not taken over: the merged spans are gone and the
        // whole table is pending, even for the floated pool that was stored with nothing delayed.
        // Version 7 keeps the pools as stored.
        if (version == 6) {
            EXPECT_EQ(Pending(*back.m_pMergeDelayed), (std::vector<CGXRange>{whole}));
            EXPECT_EQ(Pending(*back.m_pFloatDelayedScreen), (std::vector<CGXRange>{whole}));
            EXPECT_EQ(Span(*back.m_pMergedPool1, 4, 3), "-");
        } else {
            EXPECT_EQ(Pending(*back.m_pMergeDelayed), (std::vector<CGXRange>{CGXRange(1, 1, 20, 3)}));
            EXPECT_EQ(Span(*back.m_pMergedPool1, 4, 3), "3,2,5,4");
        }
    }
}

TEST(GridRangePoolArchives, HostileBytesRaiseTheArchiveException)
{
    struct Case {
        const char* name;
        std::string bytes;
        int cause;
    };
    // Writes the front part of one delayed range: the four bounds 1, 1, 2, 2 and two single bytes.
    // The cases append the lists of starts and ends, each with a 16-bit count in front.
    auto range = [](Bytes b) { return b.u32(1).u32(1).u32(2).u32(2).u8(0).u8(1); };
    // A span array is stored as a version, a size and then groups of index, count and values until
    // kNoEntry. With size 2 the valid indexes are 0 and 1, so index 2 is refused. A count of
    // 0xFFFF announces that the real count follows in 32 bits; here it promises far more values
    // than the single one present.
    const Case spanCases[] = {
        {"another version", Bytes().u16(2).u32(0).u32(kNoEntry).get(), ArchiveException::badSchema},
        {"index past the size", Bytes().u16(1).u32(2).u32(2).u16(0).u32(kNoEntry).get(),
         ArchiveException::badIndex},
        {"entries past the bytes", Bytes().u16(1).u32(9).u32(1).u16(0xFFFF).u32(0x7FFFFFFF).u32(1).get(),
         ArchiveException::endOfFile},
        {"no end mark", Bytes().u16(1).u32(9).u32(1).u16(1).u32(5).get(), ArchiveException::endOfFile},
    };
    for (const Case& c : spanCases) {
        CGXSpanCellPool pool;
        EXPECT_EQ(grid_test::LoadCause(c.bytes, [&](platform::Archive& ar) { pool.Serialize(ar); }), c.cause)
            << c.name;
    }
    // 2^31 missing elements cost nothing.
    CGXSpanCellPool big;
    // The pool consists of two such arrays, each with its own version, a size of 2^31 and no
    // groups. Loading must remember the size without allocating room for it.
    grid_test::Load(Bytes().u16(1).u32(0x80000000u).u32(kNoEntry).u16(1).u32(0x80000000u).u32(kNoEntry).get(),
                    [&](platform::Archive& ar) { big.Serialize(ar); });
    EXPECT_EQ(big.m_startCols.GetSize(), 0x80000000u);
    // This index lies inside the announced size but has no element, so the lookup has to answer
    // "no span" and not read one.
    EXPECT_EQ(Span(big, 0x7FFFFFFFu, 1), "-");

    // Starts and ends must pair up and ascend. One start with no end fails, and so do the starts
    // 5, 1 with the ends 6, 2, which make the intervals 5..6 and 1..2 in the wrong order.
    const Case rangeCases[] = {
        {"2^31 ranges", Bytes().u16(0xFFFF).u32(0x80000000u).get(), ArchiveException::endOfFile},
        {"starts past the bytes", range(Bytes()).u16(0xFFFF).u32(0x40000000u).get(),
         ArchiveException::endOfFile},
        {"starts without ends", range(Bytes()).u16(1).u32(1).u16(0).get(),
         ArchiveException::genericException},
        {"intervals out of order", range(Bytes()).u16(2).u32(5).u32(1).u16(2).u32(6).u32(2).get(),
         ArchiveException::genericException},
    };
    for (const Case& c : rangeCases) {
        CGXDelayedRangePool pool;
        CGXDelayedRange range;
        // The first case is the archive of a whole pool, the others are that of a single range, so
        // the name selects which object reads the bytes.
        const bool whole = std::string(c.name) == "2^31 ranges";
        EXPECT_EQ(grid_test::LoadCause(c.bytes,
                                       [&](platform::Archive& ar) {
                                           if (whole)
                                               pool.Serialize(ar);
                                           else
                                               range.Serialize(ar);
                                       }),
                  c.cause)
            << c.name;
    }
}

// ---- data moves -------------------------------------------------------------------------------

class GridDataMoves : public ::testing::Test {
protected:
    // The library state receives plain pointers to members of this fixture. CGXData reaches its
    // copy, move and reorder code through them, so they are set before each test.
    void SetUp() override
    {
        GXGetLibraryState()->m_pDataCopyMoveCellsImp = &m_moves;
        GXGetLibraryState()->m_pSortMoveDataImp = &m_sort;
    }
    void TearDown() override
    {
        // The members die with the fixture, so the global pointers must not outlast it.
        GXGetLibraryState()->m_pDataCopyMoveCellsImp = nullptr;
        GXGetLibraryState()->m_pSortMoveDataImp = nullptr;
    }
    // The values of rows 1..n of a column, "-" for an empty cell.
    std::string Column(ROWCOL col, ROWCOL n)
    {
        // Values are single characters in these tests, so the position in the string is the row
        // number minus 1.
        std::string out;
        for (ROWCOL r = 1; r <= n; ++r)
            out += m_data.GetValueRowCol(r, col, 0).empty() ? "-" : m_data.GetValueRowCol(r, col, 0);
        return out;
    }
    void Fill(ROWCOL col, const std::string& values)
    {
        // A '-' stores nothing, which leaves a cell that was never filled, unlike one holding an
        // empty text.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] != '-')
                m_data.StoreValueRowCol(static_cast<ROWCOL>(i + 1), col, std::string(1, values[i]),
                                        gxOverride, 0);
    }

    CGXDataCopyMoveCellsImp m_moves;
    CGXGridSortMoveDataImp m_sort;
    CGXData m_data;
};

TEST_F(GridDataMoves, CopiesReadTheSourceBeforeWriting)
{
    struct Case {
        CGXRange range;
        ROWCOL row, col;
        std::string column1, column2;
    };
    // In the first case rows 1..5 go to rows 3..7 and overlap in 3..5. Copying downwards cell by
    // cell would read the A just written to row 3 and give "ABABABA-"; reading everything first
    // gives "ABABCDE-". The second case overlaps in the other direction.
    const Case cases[] = {
        {CGXRange(1, 1, 5, 1), 3, 1, "ABABCDE-", "abcdefgh"}, // down onto itself
        {CGXRange(3, 1, 7, 1), 1, 1, "CDEFGFG-", "abcdefgh"}, // up onto itself
        {CGXRange(1, 1, 2, 2), 6, 1, "ABCDEAB-", "abcdeabh"},
        {CGXRange(6, 1, 8, 1), 1, 2, "ABCDEFG-", "FG-defgh"}, // an empty source cell empties its target
    };
    for (const Case& c : cases) {
        m_data.DeleteContents();
        Fill(1, "ABCDEFG-");
        Fill(2, "abcdefgh");
        ASSERT_TRUE(m_data.CopyCells(c.range, c.row, c.col));
        EXPECT_EQ(Column(1, 8), c.column1) << c.range.top << "->" << c.row;
        EXPECT_EQ(Column(2, 8), c.column2) << c.range.top << "->" << c.row;
    }
    // A copy owns its styles: changing the source leaves it.
    m_data.StoreValueRowCol(1, 1, "Z", gxOverride, 0);
    EXPECT_EQ(m_data.GetValueRowCol(1, 2, 0), "F");
}

TEST_F(GridDataMoves, AMoveOntoFilledCellsIsUndoneAndRedone)
{
    Fill(1, "ABCDE");
    Fill(2, "vwxyz");
    std::unique_ptr<CGXDataUndoMoveCellsInfo> info;
    // The move empties rows 1..2 of column 1 and overwrites y and z in column 2. Those two former
    // cells go into info, which is why it has two entries.
    ASSERT_TRUE(m_data.MoveCells(CGXRange(1, 1, 2, 1), 4, 2, info, true));
    EXPECT_EQ(Column(1, 5), "--CDE");
    EXPECT_EQ(Column(2, 5), "vwxAB");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_entries.size(), 2u);

    // Undo: the block goes back and what it overwrote returns.
    ASSERT_TRUE(m_data.MoveCells(CGXRange(4, 2, 5, 2), 1, 1, info, true));
    EXPECT_EQ(Column(1, 5), "ABCDE");
    EXPECT_EQ(Column(2, 5), "vwxyz");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->m_entries.empty());

    // Redo, then an overlapping move within one column.
    ASSERT_TRUE(m_data.MoveCells(CGXRange(1, 1, 2, 1), 4, 2, info, true));
    EXPECT_EQ(Column(2, 5), "vwxAB");
    std::unique_ptr<CGXDataUndoMoveCellsInfo> none;
    // C, D and E move up one row and overlap their own source. Only row 5 is vacated, and with
    // false as the last argument no undo information is made.
    ASSERT_TRUE(m_data.MoveCells(CGXRange(3, 1, 5, 1), 2, 1, none, false));
    EXPECT_EQ(Column(1, 5), "-CDE-");
    EXPECT_FALSE(none);
}

TEST_F(GridDataMoves, ReorderingMovesRowsAndColumnsAndRefusesABadOrder)
{
    Fill(1, "ABCDEFGHI");
    CGXStyle rowStyle;
    rowStyle.SetValue("r2");
    // Column 0 holds the style of the row itself. It is stored to see whether a reordering takes
    // it along with the cells.
    m_data.StoreStyleRowCol(2, 0, &rowStyle, gxOverride, -1);
    // Rows 10..12 are empty: reordering them leaves rows 1..9 as they were.
    ASSERT_TRUE(m_data.StoreMoveDataRows(CGXRange(10, 1, 12, 1), {2, 0, 1}));
    EXPECT_EQ(Column(1, 12), "ABCDEFGHI---");
    // Size 10 covers the indexes 0..9, so handling the empty rows 10..12 has not made the array
    // grow.
    EXPECT_EQ(m_data.m_apapCellStyle.GetSize(), 10u);

    // Each element names the source of its position, counted from the first row of the range. For
    // rows 2..4 holding B, C, D the order {2, 0, 1} gives D, B, C. Former row 2 is now row 3, and
    // its row style is looked for there.
    ASSERT_TRUE(m_data.StoreMoveDataRows(CGXRange(2, 1, 4, 1), {2, 0, 1}));
    EXPECT_EQ(Column(1, 9), "ADBCEFGHI");
    CGXStyle out;
    EXPECT_TRUE(m_data.GetStyleRowCol(3, 0, out, gxCopy, -1));
    EXPECT_EQ(out.GetValue(), "r2");
    // A row without stored cells and a filled one change places, and back.
    ASSERT_TRUE(m_data.StoreRowCount(10));
    ASSERT_TRUE(m_data.StoreMoveDataRows(CGXRange(8, 1, 10, 1), {2, 1, 0}));
    EXPECT_EQ(Column(1, 10), "ADBCEFG-IH");
    ASSERT_TRUE(m_data.StoreMoveDataRows(CGXRange(8, 1, 10, 1), {2, 1, 0}));
    EXPECT_EQ(Column(1, 10), "ADBCEFGHI-");

    Fill(2, "abc");
    Fill(3, "xyz");
    // Whole columns change places although the range names only row 1: all three values of columns
    // 1 and 3 are exchanged.
    ASSERT_TRUE(m_data.StoreMoveDataCols(CGXRange(1, 1, 1, 3), {2, 1, 0}));
    EXPECT_EQ(Column(1, 3), "xyz");
    EXPECT_EQ(Column(3, 3), "ADB");

    // An order has to name each line exactly once. {0, 0, 1} repeats 0 and leaves out 2, while {0,
    // 3, 1} points past the last index 2. Both are refused before anything is moved, as the
    // unchanged column shows.
    for (const std::vector<std::uint32_t>& bad :
         {std::vector<std::uint32_t>{0, 0, 1}, std::vector<std::uint32_t>{0, 3, 1}}) {
        EXPECT_FALSE(m_data.StoreMoveDataRows(CGXRange(1, 1, 3, 1), bad));
        EXPECT_FALSE(m_data.StoreMoveDataCols(CGXRange(1, 1, 3, 1), bad));
    }
    EXPECT_EQ(Column(1, 3), "xyz");
    // The range has one row but the order has two elements, so the call is refused, here with a
    // row number near the upper limit.
    EXPECT_FALSE(m_data.StoreMoveDataRows(CGXRange(0xFFFFFFFEu, 1, 0xFFFFFFFEu, 1), {1, 0}));
}

TEST(GridDataMoveFrontEnds, AnswerFalseWithoutTheImplementation)
{
    // Other tests of this program may have installed the features: this one runs without them.
    testenv::KeepValue keepMoves(GXGetLibraryState()->m_pDataCopyMoveCellsImp);
    testenv::KeepValue keepSort(GXGetLibraryState()->m_pSortMoveDataImp);
    // Both pointers are cleared only after the two keepers above have been constructed with them.
    GXGetLibraryState()->m_pDataCopyMoveCellsImp = nullptr;
    GXGetLibraryState()->m_pSortMoveDataImp = nullptr;
    CGXData data;
    std::unique_ptr<CGXDataUndoMoveCellsInfo> info;
    // Ranges and orders are valid in all four calls, so the false can only come from the absent
    // implementation.
    EXPECT_FALSE(data.CopyCells(CGXRange(1, 1, 1, 1), 2, 2));
    EXPECT_FALSE(data.MoveCells(CGXRange(1, 1, 1, 1), 2, 2, info, true));
    EXPECT_FALSE(data.StoreMoveDataRows(CGXRange(1, 1, 2, 1), {1, 0}));
    EXPECT_FALSE(data.StoreMoveDataCols(CGXRange(1, 1, 1, 2), {1, 0}));
}

// While printing the floated ranges are the printer's: without a printer pool there are none, never
// the screen's, whose widths are the screen's.
TEST(GridSpanCells, PrintingUsesThePrintersFloatedRangesOnly)
{
    grid_test::PinGridEnvironment();
    grid_test::FakeWindow wnd;
    CGXGridCore grid{&wnd};
    grid.OnGridInitialUpdate();
    CGXGridParam& param = *grid.GetParam();
    param.m_pFloatedScreen = std::make_unique<CGXSpanCellPool>();
    // The printer pool is removed explicitly, so that the first request while printing meets a
    // grid that has only the screen's pool.
    param.m_pFloatedPrinter.reset();
    EXPECT_EQ(grid.GetFloatedCellsPool(), param.m_pFloatedScreen.get());
    grid.SetPrinting(true);
    // Null is the expected answer here, so code that asks for the pool while printing has to be
    // ready for it.
    EXPECT_EQ(grid.GetFloatedCellsPool(), nullptr);
    param.m_pFloatedPrinter = std::make_unique<CGXSpanCellPool>();
    EXPECT_EQ(grid.GetFloatedCellsPool(), param.m_pFloatedPrinter.get());
    // The choice is made at each request: switching printing off brings the screen's pool back
    // although a printer pool now exists.
    grid.SetPrinting(false);
    EXPECT_EQ(grid.GetFloatedCellsPool(), param.m_pFloatedScreen.get());
}
