/*
 * Checks the arithmetic of grid ranges and range lists: corner order, stepping through cells,
 * intersection and union, the shift of ranges when rows or columns change, merging into intervals,
 * and the archived bytes. The small helpers build row, column and table ranges, whose open sides
 * are what many of the cases turn on. Each test builds its own objects, but inside a test later
 * steps often work on the result of earlier ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <iterator>

#include <vector>

#include "grid/engine/gx_range.h"
#include "tests/grid/grid_test_util.h"

using grid_test::Bytes;

namespace {
CGXRange Rows(ROWCOL a, ROWCOL b)
{
    return CGXRange().SetRows(a, b);
}
CGXRange Cols(ROWCOL a, ROWCOL b)
{
    return CGXRange().SetCols(a, b);
}
CGXRange Table()
{
    return CGXRange().SetTable();
}
} // namespace

TEST(GridRange, SettersNormaliseCorners)
{
    // Each pair of corners is ordered by itself: rows 5 and 2 become 2..5, columns 7 and 3 become
    // 3..7.
    CGXRange r(5, 7, 2, 3);
    EXPECT_EQ(r, CGXRange().SetCells(2, 3, 5, 7));
    EXPECT_EQ(r.top, 2u);
    EXPECT_EQ(r.left, 3u);
    EXPECT_EQ(r.bottom, 5u);
    EXPECT_EQ(r.right, 7u);
    EXPECT_TRUE(r.IsValid());
    EXPECT_FALSE(CGXRange().IsValid());

    CGXRange table;
    // Writing the type directly skips the setter, so the range stays invalid and contains no cell,
    // whatever its type says.
    table.rtType = CGXRange::table;
    EXPECT_FALSE(table.IsCellInRange(1, 1)); // not valid
    EXPECT_TRUE(Table().IsCellInRange(99, 99));
    EXPECT_TRUE(Rows(3, 4).IsCellInRange(4, 1000));
    EXPECT_FALSE(Rows(3, 4).IsCellInRange(5, 1));
    EXPECT_TRUE(Cols(3, 4).IsCellInRange(1000, 3));

    // Expanding fills in only the open sides: rows 2..3 stay and take columns 1..8, while a table
    // takes all four bounds.
    EXPECT_EQ(Rows(2, 3).ExpandRange(1, 1, 9, 8), CGXRange(2, 1, 3, 8));
    EXPECT_EQ(Table().ExpandRange(1, 2, 9, 8), CGXRange(1, 2, 9, 8));
}

TEST(GridRange, StepsThroughCells)
{
    CGXRange r(1, 1, 2, 2);
    std::vector<std::pair<ROWCOL, ROWCOL>> along, down;
    ROWCOL row = 0, col = 0;
    for (bool ok = r.GetFirstCell(row, col); ok; ok = r.GetNextCell(row, col, true))
        along.emplace_back(row, col);
    for (bool ok = r.GetFirstCell(row, col); ok; ok = r.GetNextCell(row, col, false))
        down.emplace_back(row, col);
    EXPECT_EQ(along, (std::vector<std::pair<ROWCOL, ROWCOL>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    EXPECT_EQ(down, (std::vector<std::pair<ROWCOL, ROWCOL>>{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
    // The step that fails at the end sets both coordinates back to 0, so they can't be used as the
    // last cell visited.
    EXPECT_EQ(row, 0u);
    EXPECT_EQ(col, 0u);
}

TEST(GridRange, IntersectionAndUnion)
{
    struct Case {
        CGXRange a, b, intersection;
        bool valid;
    };
    // An open side takes the other range's bound: rows 3..5 with cells (1,2)..(4,6) give rows 3..4
    // and columns 2..6.
    const Case cases[] = {
        {Rows(3, 5), CGXRange(1, 2, 4, 6), CGXRange(3, 2, 4, 6), true},
        {Rows(3, 5), Cols(2, 4), CGXRange(3, 2, 5, 4), true},
        {Cols(2, 4), Rows(3, 5), CGXRange(3, 2, 5, 4), true},
        {Table(), Cols(2, 4), Cols(2, 4), true},
        {CGXRange(1, 1, 2, 2), CGXRange(3, 3, 4, 4), CGXRange(), false},
        {Cols(1, 3), Cols(2, 6), Cols(2, 3), true},
    };
    for (const Case& c : cases) {
        CGXRange r;
        EXPECT_EQ(r.IntersectRange(c.a, c.b), c.valid);
        if (c.valid) {
            EXPECT_EQ(r, c.intersection);
        }
    }
    CGXRange u;
    // Rows are open sideways and columns downwards, so only the whole table covers both.
    EXPECT_TRUE(u.UnionRange(Rows(1, 2), Cols(3, 4)));
    EXPECT_TRUE(u.IsTable());
    // A union is the bounding range, so the uncovered rows 3 and 4 between the two are included.
    u.UnionRange(Rows(1, 2), CGXRange(5, 5, 7, 7));
    EXPECT_EQ(u, Rows(1, 7));
    u.UnionRange(CGXRange(1, 4, 2, 5), CGXRange(5, 2, 7, 3));
    EXPECT_EQ(u, CGXRange(1, 2, 7, 5));
}

TEST(GridRangeList, StructuralChangesAdjustRanges)
{
    CGXRangeList list;
    list.AddTail(Rows(5, 5));
    list.AddTail(Rows(2, 8));
    list.AddTail(CGXRange(7, 1, 9, 1));
    // Three rows go. Row 5 lies wholly inside, so its range turns invalid but keeps its place in
    // the list; 2..8 shrinks to 2..5 and 7..9 moves up to 4..6.
    list.RemoveRows(4, 6, 100);
    auto it = list.begin();
    EXPECT_FALSE(it->IsValid());
    ++it;
    EXPECT_EQ(*it, Rows(2, 5));
    ++it;
    EXPECT_EQ(*it, CGXRange(4, 1, 6, 1));

    // A removal from row (column) 0 keeps what lies below it, starting at 0.
    CGXRangeList rowsFromZero, colsFromZero;
    rowsFromZero.AddTail(Rows(1, 5));
    colsFromZero.AddTail(Cols(2, 4));
    // Of rows 1..5 only 3..5 survive, renumbered 0..2.
    rowsFromZero.RemoveRows(0, 2, 100);
    colsFromZero.RemoveCols(0, 2, 100);
    EXPECT_EQ(rowsFromZero.GetHead(), Rows(0, 2));
    EXPECT_EQ(colsFromZero.GetHead(), Cols(0, 1));

    // Every range a removal meets ends at the last row (column) that is left.
    CGXRangeList cut;
    cut.AddTail(Rows(2, 20));
    cut.AddTail(CGXRange(1, 1, 3, 12));
    // Rows 2..20 would shrink to 2..17 and are then cut at 10, the last argument. Rows 1..3 lie
    // above the removal and keep their numbers.
    cut.RemoveRows(4, 6, 10);
    cut.RemoveCols(2, 2, 8);
    EXPECT_EQ(*cut.begin(), Rows(2, 10));
    EXPECT_EQ(*std::next(cut.begin()), CGXRange(1, 1, 3, 8));

    CGXRangeList ins;
    ins.AddTail(CGXRange(2, 2, 5, 5));
    // Two rows inserted inside 2..5 stretch it to 2..7; the column inserted at 6 lies past the
    // right edge 5 and changes nothing.
    ins.InsertRows(3, 2);
    ins.InsertCols(6, 1);
    EXPECT_EQ(ins.GetHead(), CGXRange(2, 2, 7, 5));

    CGXRangeList moved;
    moved.AddTail(Rows(2, 3)); // the block, moved down to 6
    moved.AddTail(Rows(4, 4)); // between block and destination
    moved.AddTail(Rows(9, 9)); // after the destination
    // The destination is the block's first row after the move: 2..3 become 6..7, and row 4 moves
    // up by the block's two rows to 2.
    moved.MoveRows(2, 3, 6, 100);
    auto m = moved.begin();
    EXPECT_EQ(*m++, Rows(6, 7));
    EXPECT_EQ(*m++, Rows(2, 2));
    EXPECT_EQ(*m++, Rows(9, 9));
}

TEST(GridRangeList, IntervalArraysJoinOverlapsAndNeighbours)
{
    CGXRangeList list;
    list.AddTail(Rows(1, 2));
    list.AddTail(Rows(4, 5));
    list.AddTail(CGXRange(3, 7, 3, 9));
    std::vector<ROWCOL> firsts, lasts;
    // With the last argument false the cell range counts too, and its row 3 closes the gap between
    // 1..2 and 4..5.
    EXPECT_TRUE(list.GetRowArray(100, firsts, lasts, false));
    EXPECT_EQ(firsts, std::vector<ROWCOL>{1});
    EXPECT_EQ(lasts, std::vector<ROWCOL>{5});
    // With true only the row ranges count, so the gap at row 3 remains. The arrays hold just this
    // call's result, not the earlier one's.
    EXPECT_TRUE(list.GetRowArray(100, firsts, lasts, true));
    EXPECT_EQ(firsts, (std::vector<ROWCOL>{1, 4}));
    EXPECT_EQ(lasts, (std::vector<ROWCOL>{2, 5}));
    // Row ranges span every column, so they give 0..20 and swallow the cell range's 7..9.
    EXPECT_TRUE(list.GetColArray(20, firsts, lasts, false));
    EXPECT_EQ(firsts, std::vector<ROWCOL>{0});
    EXPECT_EQ(lasts, std::vector<ROWCOL>{20});
    CGXRangeList empty;
    EXPECT_FALSE(empty.GetColArray(20, firsts, lasts, false));
    EXPECT_TRUE(list.IsAnyCellFromCol(50));
    EXPECT_TRUE(list.IsAnyCellFromRow(3));
    EXPECT_FALSE(list.IsAnyCellFromRow(6));
}

TEST(GridRangeList, CopyReversesAndArchiveDropsInvalidRanges)
{
    CGXRangeList list;
    list.AddTail(CGXRange(1, 1, 1, 1));
    list.AddTail(CGXRange(2, 2, 2, 2));
    list.AddTail(CGXRange(3, 3, 3, 3));
    CGXRangeList copy(list);
    EXPECT_EQ(copy.GetHead(), CGXRange(3, 3, 3, 3));
    EXPECT_EQ(copy.GetTail(), CGXRange(1, 1, 1, 1));

    // Storing removes the invalid range from the list itself, not just from the output: the count
    // drops from 3 to 2.
    list.GetHead().m_bValid = 0;
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { list.Serialize(ar); });
    EXPECT_EQ(list.GetCount(), 2);
    // A 16-bit version and a 32-bit count come first, then for each range top, left, bottom and
    // right, followed by two single bytes, the first of which is 0 for cells and 1 for rows.
    EXPECT_EQ(bytes, Bytes()
                         .u16(1)
                         .u32(2)
                         .u32(2)
                         .u32(2)
                         .u32(2)
                         .u32(2)
                         .u8(0)
                         .u8(1)
                         .u32(3)
                         .u32(3)
                         .u32(3)
                         .u32(3)
                         .u8(0)
                         .u8(1)
                         .get());
    // One range by itself has the same form.
    const CGXRange rows = Rows(4, 9);
    const std::string one = grid_test::Store([&](platform::Archive& ar) { ar << rows; });
    // The open column sides of a row range are stored as 0.
    EXPECT_EQ(one, Bytes().u32(4).u32(0).u32(9).u32(0).u8(1).u8(1).get());
    CGXRange read;
    grid_test::Load(one, [&](platform::Archive& ar) { ar >> read; });
    EXPECT_EQ(read, rows);

    CGXRangeList back;
    back.AddTail(Table());
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetCount(), 3); // appended behind what was there
    EXPECT_EQ(back.GetTail(), CGXRange(3, 3, 3, 3));

    EXPECT_EQ(
        grid_test::LoadCause(Bytes().u16(2).u32(0).get(), [&](platform::Archive& ar) { back.Serialize(ar); }),
        platform::ArchiveException::badSchema);
    // The count promises a million ranges but no data follows, so loading has to end with the
    // archive's end-of-file error.
    EXPECT_EQ(grid_test::LoadCause(Bytes().u16(1).u32(1000000).get(),
                                   [&](platform::Archive& ar) { back.Serialize(ar); }),
              platform::ArchiveException::endOfFile);
}
