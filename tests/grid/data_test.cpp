/*
 * Exercises the grid's cell store, its sparse slot container, the properties object and the
 * parameter object, mostly by storing something, changing it and reading it back. The archive
 * tests write an object to a string with grid_test::Store, load that into a second object with
 * Load and often store the second one again, expecting identical bytes; LoadCause gives the
 * exception cause for malformed input. Tests on the GridData fixture start from the pinned grid
 * environment, while the sparse slot test needs no fixture and compares against a plain map. The
 * library state is shared by the whole program, so a test that puts a feature into it has to mind
 * which pointer it leaves behind.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_covered_cells.h"
#include "tests/grid/grid_test_util.h"
#include "grid/engine/gx_library_state.h"
#include "tests/support/test_env.h"

using grid_test::Bytes;

namespace {

// The values of rows 1..n as one text, "-" for an empty row.
std::string RowValues(CGXData& data, ROWCOL n)
{
    // Only column 1 is read, so callers put their values there. The "-" stands for a fetch that
    // returned false; a stored style with an empty value would add nothing and shorten the text.
    std::string out;
    for (ROWCOL r = 1; r <= n; ++r) {
        // A new style for each row, so a value fetched for one row cannot show up in the next.
        CGXStyle s;
        out += data.GetStyleRowCol(r, 1, s, gxCopy, 0) ? s.GetValue() : "-";
    }
    return out;
}

// Puts one letter into column 1 of rows 1 to 6: row 1 gets 'A' + 1 - 1, which is "A", and row 6
// gets "F". The row count becomes 6 as a result.
void FillAtoF(CGXData& data)
{
    for (ROWCOL r = 1; r <= 6; ++r)
        data.StoreValueRowCol(r, 1, std::string(1, static_cast<char>('A' + r - 1)), gxOverride, 0);
}

// A minimal formatting feature for the shared library state. It answers only whether a text is a
// number and leaves the out pointers unwritten, so a caller must not rely on them.
struct NumberParser : CGXAbstractNumberFormattingImp {
    void FormatText(std::string& result, const CGXStyle&, const std::string* value, unsigned) override
    {
        result = value ? *value : "";
    }
    bool ParseNumber(const std::string& text, double*, unsigned*, unsigned*) override
    {
        char* end = nullptr;
        std::strtod(text.c_str(), &end);
        // The whole text must be consumed: "12.5" passes, "12x" stops at the x. Empty text needs
        // its own test, because strtod then leaves end at the terminator and *end == 0 would hold.
        return !text.empty() && *end == 0;
    }
};

} // namespace

// Pins the grid environment before each test body, so the objects a body creates are built after
// it.
class GridData : public ::testing::Test {
protected:
    void SetUp() override { grid_test::PinGridEnvironment(); }
};

TEST_F(GridData, StoreAndFetchCountsAndRemoval)
{
    CGXData data;
    CGXStyle s;
    s.SetValue("x");
    data.StoreStyleRowCol(5, 3, &s, gxOverride, 0);
    // The counts follow the farthest stored cell: one cell at row 5, column 3 of an empty store
    // gives 5 rows and 3 columns.
    EXPECT_EQ(data.GetRowCount(), 5u);
    EXPECT_EQ(data.GetColCount(), 3u);
    CGXStyle out;
    EXPECT_FALSE(data.GetStyleRowCol(6, 1, out, gxCopy, 0));
    EXPECT_TRUE(data.GetStyleRowCol(5, 3, out, gxCopy, 0));
    EXPECT_EQ(data.GetValueRowCol(5, 3, 0), "x");

    // A null style with gxOverride clears the cell, so the fetch that succeeded a moment ago now
    // returns false.
    data.StoreStyleRowCol(5, 3, nullptr, gxOverride, 0);
    EXPECT_FALSE(data.GetStyleRowCol(5, 3, out, gxCopy, 0));
    // gxExclude into an empty cell leaves it empty.
    data.StoreStyleRowCol(2, 2, &s, gxExclude, 0);
    EXPECT_FALSE(data.GetStyleRowCol(2, 2, out, gxCopy, 0));

    CGXStyle row;
    row.SetControl(52513);
    // Column 0 addresses the style of a whole row and row 0 that of a whole column. A fetch with
    // -1 as its last argument takes these in as well, so (4, 1) is found below although no cell
    // was stored there.
    data.StoreStyleRowCol(4, 0, &row, gxOverride, -1);
    data.StoreStyleRowCol(0, 2, &row, gxOverride, -1);
    EXPECT_TRUE(data.GetStyleRowCol(4, 9, out, gxCopy, -1) == false); // column 9 beyond the count
    EXPECT_TRUE(data.GetStyleRowCol(4, 1, out, gxCopy, -1));
    EXPECT_TRUE(data.GetStyleRowCol(0, 2, out, gxCopy, -1));
    // Column 1 has no style of its own, so once the style of row 4 is gone nothing is left to
    // answer for (4, 1).
    data.StoreStyleRowCol(4, 0, nullptr, gxOverride, -1);
    EXPECT_FALSE(data.GetStyleRowCol(4, 1, out, gxCopy, -1));
}

TEST_F(GridData, RowCountsAndRemoval)
{
    CGXData data;
    data.StoreRowCount(10);
    data.StoreValueRowCol(9, 1, "nine", gxOverride, 0);
    // Rows 12 to 14 lie wholly beyond the 10 rows, so nothing changes.
    data.StoreRemoveRows(12, 14);
    EXPECT_EQ(data.GetRowCount(), 10u);
    // A range reaching past the end is cut to it: only rows 9 and 10 exist, so 10 - 2 = 8 rows
    // remain and the value in row 9 goes with them.
    data.StoreRemoveRows(9, 14);
    EXPECT_EQ(data.GetRowCount(), 8u);
    data.StoreRowCount(2);
    EXPECT_EQ(data.GetRowCount(), 2u);
    // Growing the count again must bring up empty rows, never the content of rows removed before;
    // row 9 therefore reads as empty.
    data.StoreRowCount(12);
    EXPECT_EQ(data.GetRowCount(), 12u);
    EXPECT_EQ(data.GetValueRowCol(9, 1, 0), "");
}

TEST_F(GridData, MovesOfRows)
{
    struct Case {
        ROWCOL from, to, dest;
        const char* rows;
    };
    // The destination counts rows after the block has been taken out. For 2..3 to 5, ABCDEF-
    // without BC is ADEF-, and BC then starts at row 5: ADEFBC-. With 6 as destination the block
    // lands behind the empty row instead.
    const Case cases[] = {{2, 3, 5, "ADEFBC-"}, {5, 6, 2, "AEFBCD-"}, {2, 3, 6, "ADEF-BC"}};
    for (const Case& c : cases) {
        CGXData data;
        FillAtoF(data);
        // The seventh row stays empty. It gives the third case room, as a block of two rows
        // starting at row 6 ends at row 7.
        data.StoreRowCount(7);
        data.StoreMoveRows(c.from, c.to, c.dest);
        EXPECT_EQ(RowValues(data, 7), c.rows) << c.from << ".." << c.to << " to " << c.dest;
    }
}

TEST_F(GridData, ColumnsInsertedShiftEveryStoredRow)
{
    CGXData data;
    data.StoreValueRowCol(1, 2, "b", gxOverride, 0);
    data.StoreValueRowCol(3, 3, "c", gxOverride, 0);
    // Two columns go in before column 2, so b moves from 2 to 4 and c from 3 to 5, and 3 columns
    // become 5. The two values sit in different rows to show that the shift reaches both.
    data.StoreInsertCols(2, 2);
    EXPECT_EQ(data.GetColCount(), 5u);
    EXPECT_EQ(data.GetValueRowCol(1, 4, 0), "b");
    EXPECT_EQ(data.GetValueRowCol(3, 5, 0), "c");
    EXPECT_EQ(data.GetValueRowCol(1, 2, 0), "");
    // Takes the two empty columns out again, which brings b back from column 4 to 2.
    data.StoreRemoveCols(2, 3);
    EXPECT_EQ(data.GetValueRowCol(1, 2, 0), "b");
    data.StoreMoveCols(2, 2, 3);
    EXPECT_EQ(data.GetValueRowCol(1, 3, 0), "b");
}

TEST_F(GridData, AssignCopiesDeeply)
{
    CGXData data;
    data.StoreValueRowCol(4, 2, "sparse", gxOverride, 0);
    CGXData copy;
    copy.Assign(data);
    // Would also change the source if both stores shared one style object.
    copy.StoreValueRowCol(4, 2, "changed", gxOverride, 0);
    EXPECT_EQ(data.GetValueRowCol(4, 2, 0), "sparse");
    // Row 3 never got a cell, so it has no array of its own, and copying must keep that gap
    // instead of filling it in.
    EXPECT_EQ(copy.m_apapCellStyle.GetAt(3), nullptr);
    EXPECT_EQ(copy.GetRowCount(), 4u);
}

TEST_F(GridData, NumbersAreMarkedOnlyWithTheFormattingFeature)
{
    CGXData data;
    CGXStyle v;
    v.SetValue("12.5");
    // Three equal stores differ in two conditions, a parser being installed and the last argument
    // being 1 rather than 0. Only the second store, at (1, 2), meets both and gets value type 1;
    // this first one lacks the parser.
    data.StoreStyleRowCol(1, 1, &v, gxOverride, 1);
    CGXStyle out;
    data.GetStyleRowCol(1, 1, out, gxCopy, 1);
    EXPECT_EQ(out.GetValueType(), 0u);
    NumberParser numbers;
    GXGetLibraryState()->m_pNumberFormattingImp = &numbers;
    data.StoreStyleRowCol(1, 2, &v, gxOverride, 1);
    data.StoreStyleRowCol(1, 3, &v, gxOverride, 0);
    // The parser is a local object, so the shared state must stop pointing to it before the test
    // ends.
    GXGetLibraryState()->m_pNumberFormattingImp = nullptr;
    data.GetStyleRowCol(1, 2, out, gxCopy, 1);
    EXPECT_EQ(out.GetValueType(), 1u);
    data.GetStyleRowCol(1, 3, out, gxCopy, 0);
    EXPECT_EQ(out.GetValueType(), 0u);
    // Without the copy feature (another test of this program may have installed it).
    testenv::KeepValue keepMoves(GXGetLibraryState()->m_pDataCopyMoveCellsImp);
    GXGetLibraryState()->m_pDataCopyMoveCellsImp = nullptr;
    // Without the feature there is nothing to hand the copy to, and the call answers false.
    EXPECT_FALSE(data.StoreCopyCells(CGXRange(1, 1, 1, 1), 2, 2, 0));
    // With it, the copy gets the call's range, destination and flags.
    struct Recorder : CGXAbstractDataCopyMoveCellsImp {
        std::uint32_t flags = 0, row = 0, col = 0;
        bool CopyCells(CGXData&, const CGXRange& range, std::uint32_t r, std::uint32_t c,
                       std::uint32_t f) override
        {
            row = r, col = c, flags = f;
            // The answer depends on the range, so the true result expected below also shows that
            // the range arrived with top 1.
            return range.top == 1;
        }
        bool MoveCells(CGXData&, const CGXRange&, std::uint32_t, std::uint32_t,
                       std::unique_ptr<CGXDataUndoMoveCellsInfo>&, bool) override
        {
            return false;
        }
    } recorder;
    GXGetLibraryState()->m_pDataCopyMoveCellsImp = &recorder;
    EXPECT_TRUE(data.StoreCopyCells(CGXRange(1, 1, 1, 1), 4, 5, 0x21));
    EXPECT_EQ(recorder.row, 4u);
    EXPECT_EQ(recorder.col, 5u);
    EXPECT_EQ(recorder.flags, 0x21u);
    // The recorder is local too, so its pointer is taken out of the shared state here.
    GXGetLibraryState()->m_pDataCopyMoveCellsImp = nullptr;
}

TEST_F(GridData, ArchiveRoundTripAndHostileSizes)
{
    CGXData data;
    data.StoreValueRowCol(3, 2, "c", gxOverride, 0);
    CGXStyle row;
    row.SetControl(52513);
    data.StoreStyleRowCol(2, 0, &row, gxOverride, -1);
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { data.Serialize(ar); });
    CGXData back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetValueRowCol(3, 2, 0), "c");
    EXPECT_EQ(back.GetRowCount(), 3u);
    // Comparing the bytes also covers what the two lookups above leave out, such as the style of
    // row 2.
    EXPECT_EQ(grid_test::Store([&](platform::Archive& ar) { back.Serialize(ar); }), bytes);

    // A huge stored size with one entry far out: the index is not an allocation size, and the array
    // writes back as it was read.
    CGXStyle one;
    one.SetValue("far");
    const std::string far = grid_test::Store([&](platform::Archive& ar) {
        // The layout written by hand is a 16-bit schema of 1, the 32-bit size, then pairs of index
        // and style object, closed by the index 0xFFFFFFFF.
        ar << std::uint16_t(1) << std::uint32_t(0xFFFFFFF0u) << std::uint32_t(0xFFFFFF00u);
        ar.WriteObject(&one);
        ar << 0xFFFFFFFFu;
    });
    CGXStylePtrArray array;
    grid_test::Load(far, [&](platform::Archive& ar) { array.Serialize(ar); });
    ASSERT_NE(array.GetAt(0xFFFFFF00u), nullptr);
    EXPECT_EQ(array.GetAt(0xFFFFFF00u)->GetValue(), "far");
    EXPECT_EQ(array.GetSize(), 0xFFFFFFF0u);
    EXPECT_EQ(grid_test::Store([&](platform::Archive& ar) { array.Serialize(ar); }), far);
    // An index at or beyond the stored size is refused.
    const std::string outside = grid_test::Store([&](platform::Archive& ar) {
        // Size 2 allows the indexes 0 and 1, so index 2 is the first one refused.
        ar << std::uint16_t(1) << std::uint32_t(2) << std::uint32_t(2);
        ar.WriteObject(&one);
        ar << 0xFFFFFFFFu;
    });
    EXPECT_EQ(grid_test::LoadCause(outside, [&](platform::Archive& ar) { array.Serialize(ar); }),
              platform::ArchiveException::badIndex);
    // The two bytes of the schema are the whole input, so the refusal has to come from the number
    // 2 itself, before a size is read.
    EXPECT_EQ(grid_test::LoadCause(Bytes().u16(2).get(), [&](platform::Archive& ar) { array.Serialize(ar); }),
              platform::ArchiveException::badSchema);
    // A wrong class where a style belongs.
    const std::string wrong = grid_test::Store([&](platform::Archive& ar) {
        // The index 1 fits the size 5 and the object is written in full, which leaves the class as
        // the only reason to refuse this input.
        ar << std::uint16_t(1) << std::uint32_t(5) << std::uint32_t(1);
        CGXRangeList notAStyle;
        ar.WriteObject(&notAStyle);
        ar << 0xFFFFFFFFu;
    });
    EXPECT_EQ(grid_test::LoadCause(wrong, [&](platform::Archive& ar) { array.Serialize(ar); }),
              platform::ArchiveException::badClass);
}

// Whatever the store holds, however far out, writes and reads back to the same bytes.
TEST_F(GridData, EveryStoreWrittenReadsBack)
{
    struct Case {
        const char* what;
        std::vector<std::pair<ROWCOL, ROWCOL>> cells; // each gets a value
        std::pair<ROWCOL, ROWCOL> rowsAndCols;        // the counts then set
    };
    // The counts lie at or beyond the farthest cell of their case, so setting them after the cells
    // cuts nothing off.
    const Case cases[] = {
        {"empty", {}, {0, 0}},
        {"near", {{1, 1}, {2, 3}}, {5, 5}},
        {"far row", {{1, 1}, {3000000, 2}}, {3000000, 4}},
        {"far column", {{4, 2000000}}, {4, 2000000}},
        {"far corner", {{0xFFFFFF00u, 0xFFFFFF00u}}, {0xFFFFFFF0u, 0xFFFFFFF0u}},
    };
    for (const Case& c : cases) {
        CGXData data;
        for (auto [row, col] : c.cells) {
            data.StoreValueRowCol(row, col, "v", gxOverride, 0);
            // The row and the column of each cell also get a style as a whole, so row 0 and column
            // 0 take part in the round trip at far indexes too.
            CGXStyle whole;
            whole.SetControl(52513);
            data.StoreStyleRowCol(row, 0, &whole, gxOverride, -1);
            data.StoreStyleRowCol(0, col, &whole, gxOverride, -1);
        }
        data.StoreRowCount(c.rowsAndCols.first);
        data.StoreColCount(c.rowsAndCols.second);
        const std::string bytes = grid_test::Store([&](platform::Archive& ar) { data.Serialize(ar); });
        // Counts near 2^32 must still give a small archive, which holds only if filled slots are
        // written and not one place per row or column.
        ASSERT_LT(bytes.size(), 4096u) << c.what;
        CGXData back;
        ASSERT_EQ(grid_test::LoadCause(bytes, [&](platform::Archive& ar) { back.Serialize(ar); }),
                  platform::ArchiveException::none)
            << c.what;
        for (auto [row, col] : c.cells)
            EXPECT_EQ(back.GetValueRowCol(row, col, 0), "v") << c.what;
        EXPECT_EQ(grid_test::Store([&](platform::Archive& ar) { back.Serialize(ar); }), bytes) << c.what;
    }
}

// Inserting, removing and moving rows and columns in a huge store costs what is stored, not the count.
TEST_F(GridData, HugeCountsCostWhatIsStored)
{
    CGXData data;
    data.StoreValueRowCol(2, 2, "kept", gxOverride, 0);
    data.StoreValueRowCol(5, 5, "far", gxOverride, 0);
    CGXStyle whole;
    whole.SetControl(52513);
    data.StoreStyleRowCol(5, 0, &whole, gxOverride, -1);
    ASSERT_TRUE(data.StoreRowCount(0x10));
    ASSERT_TRUE(data.StoreColCount(0x10));
    // Rows from 3 on move down by 0xFFFFFF00: 16 rows become 0xFFFFFF10, and "far" goes from row 5
    // to row 0xFFFFFF05. Row 2 lies before the insertion and stays. The columns behave in the same
    // way.
    data.StoreInsertRows(3, 0xFFFFFF00u);
    data.StoreInsertCols(3, 0xFFFFFF00u);
    EXPECT_EQ(data.GetRowCount(), 0xFFFFFF10u);
    EXPECT_EQ(data.GetValueRowCol(0xFFFFFF05u, 0xFFFFFF05u, 0), "far");
    EXPECT_EQ(data.GetValueRowCol(2, 2, 0), "kept");
    CGXStyle row;
    EXPECT_TRUE(data.GetStyleRowCol(0xFFFFFF05u, 0, row, gxCopy, -1));
    // The far row becomes row 1, which pushes "kept" from row 2 to row 3; the columns of both
    // values stay as they were.
    data.StoreMoveRows(0xFFFFFF05u, 0xFFFFFF05u, 1);
    EXPECT_EQ(data.GetValueRowCol(1, 0xFFFFFF05u, 0), "far");
    EXPECT_EQ(data.GetValueRowCol(3, 2, 0), "kept");
    // Removing rows 4 to the last leaves 3. The next call takes out 0xFFFFFF01 columns, so "far"
    // falls from column 0xFFFFFF05 to 0xFFFFFF05 - 0xFFFFFF01 = 4.
    data.StoreRemoveRows(4, 0xFFFFFF10u);
    data.StoreRemoveCols(4, 0xFFFFFF04u);
    EXPECT_EQ(data.GetRowCount(), 3u);
    EXPECT_EQ(data.GetValueRowCol(1, 4, 0), "far");
    // A count of 0 must drop the stored rows themselves and not merely hide them; Filled() shows
    // what the array still holds.
    data.StoreRowCount(0);
    EXPECT_EQ(data.m_apapCellStyle.m_items.Filled().size(), 0u);
}

// Slots stored, taken, inserted before, removed and cut off, low (found directly) and high (searched),
// read back as a plain map of the filled slots says they should, after every step.
TEST(GridSparseSlots, EveryStepReadsBackLikeAPlainMap)
{
    GXSparseSlots<int> slots;
    // The model knows only filled slots. The size is kept beside it, because an empty slot can
    // raise the size without leaving an entry in the map.
    std::map<std::size_t, int> model;
    std::size_t size = 0;
    // A fixed seed repeats the same steps in each run, so the step number in a failure message
    // leads back to the same state.
    std::mt19937 rng(11);
    auto index = [&](std::size_t bound) { return std::size_t(rng() % bound); };
    for (int step = 0; step < 3000; ++step) {
        // One step in three draws from 20000 slots and the others from 300, so many steps meet
        // slots already filled while some reach far out.
        const std::size_t bound = step % 3 == 0 ? 20000 : 300;
        const int what = int(rng() % 10);
        if (what < 5) {
            const std::size_t i = index(bound);
            slots.Set(i, std::make_unique<int>(step));
            model[i] = step;
            size = std::max(size, i + 1);
        } else if (what == 5) {
            const std::size_t i = index(bound);
            // Taking a slot empties it but leaves the size alone, even for the last slot. The
            // index may lie beyond the size, and then nothing happens.
            slots.Take(i);
            model.erase(i);
        } else if (what == 6) {
            const std::size_t at = index(bound), count = 1 + index(50);
            slots.InsertEmpty(at, count);
            // Inserting at or past the end changes nothing, not even the size. Otherwise the slots
            // from the given place on move up: with at 5 and count 2, slot 5 becomes 7 and slot 4
            // stays.
            if (at < size) {
                std::map<std::size_t, int> moved;
                for (auto [k, v] : model)
                    moved[k >= at ? k + count : k] = v;
                model = moved;
                size += count;
            }
        } else if (what == 7) {
            const std::size_t from = index(bound), count = 1 + index(50);
            slots.Erase(from, count);
            if (from < size) {
                // The removal is cut to the end: with size 10, from 8 and count 5, n is 2 and the
                // size becomes 8. Starting at or past the end removes nothing.
                const std::size_t n = std::min(count, size - from);
                std::map<std::size_t, int> kept;
                for (auto [k, v] : model)
                    if (k < from)
                        kept[k] = v;
                    else if (k >= from + n)
                        kept[k - n] = v;
                model = kept;
                size -= n;
            }
        } else if (what == 8 && step % 50 == 0) {
            // Resizing runs only on steps divisible by 50, as frequent cuts would keep the store
            // nearly empty; the other draws of 8 fall through to the last branch. The new size may
            // also be larger than the old one.
            const std::size_t n = index(bound);
            slots.Resize(n);
            model.erase(model.lower_bound(n), model.end());
            size = n;
        } else {
            const std::size_t i = index(bound);
            // At raises the size to cover the slot although it stays empty, whereas Get below only
            // looks and must leave the size as it is.
            slots.At(i); // a slot asked for and left as it was
            size = std::max(size, i + 1);
        }
        ASSERT_EQ(slots.Size(), size) << step;
        // The first 400 slots are checked one by one, so a slot filled by mistake is noticed as
        // well as a missing one, and slots past the size must answer null. Beyond them only the
        // entries of the model are looked up.
        for (std::size_t i = 0; i < 400; ++i) {
            const auto it = model.find(i);
            const int* got = slots.Get(i);
            ASSERT_EQ(got != nullptr, it != model.end()) << step << " slot " << i;
            if (got) {
                ASSERT_EQ(*got, it->second) << step << " slot " << i;
            }
        }
        for (auto [k, v] : model)
            ASSERT_TRUE(slots.Get(k) && *slots.Get(k) == v) << step << " slot " << k;
    }
}

TEST_F(GridData, PropertiesDefaultsAndArchive)
{
    CGXProperties p;
    EXPECT_EQ(p.m_nTopMargin, 144);
    EXPECT_EQ(p.m_nLeftMargin, 96);
    EXPECT_EQ(p.m_nBottomMargin, 144);
    EXPECT_EQ(p.m_nRightMargin, 96);
    EXPECT_EQ(p.m_nDistTop, 38);
    EXPECT_EQ(p.m_nDistBottom, 38);
    EXPECT_EQ(p.GetColorNames().at(4), "Background");
    // Adding a name that is already registered returns its index and keeps the present colour, so
    // 0x123 does not show up in the next line.
    EXPECT_EQ(p.AddColorProperty(std::string("Grid Lines"), 0x123), 0);
    EXPECT_EQ(p.GetColor(0), 0xED000000u); // system colour 17, stored as 3976200192
    // An index past the end gives 0 instead of failing.
    EXPECT_EQ(p.GetColor(99), 0u);
    // The indexes 0 to 4 are taken, so the new colour gets 5. Added by number and not by name, it
    // is called "COLOR" followed by that number.
    EXPECT_EQ(p.AddColorProperty(60003u, 1), 5);
    EXPECT_EQ(p.GetColorNames().at(5), "COLOR60003");
    EXPECT_EQ(p.m_dataHeader.GetValueRowCol(1, 2, 0), "$R");
    EXPECT_EQ(p.m_dataFooter.GetValueRowCol(1, 3, 0), "$P/$N");
    p.AddDefaultUserProperties();
    EXPECT_EQ(p.GetUserProperty(51005).GetValue(), "Invert Thin.");
    EXPECT_EQ(p.GetUserProperty(51005).GetChoiceList(),
              "Invert Thin.\nInvert Thick.\nThin Border.\nThick Border.\nNo Border.");

    p.m_nZoom = 150;
    p.m_pageBreaks1 = {10, 20};
    p.m_bPrintColHeaders = false;
    p.SetColor(2, 0x00FF00);
    p.SetColor(3, 0xEE000000); // system colour 16 is kept as stored
    // The object now stores six colours, the five it started with and COLOR60003, while a new
    // object registers only five names. The size check after loading rests on this difference.
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { p.Serialize(ar); });
    CGXProperties back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.m_nZoom, 150);
    EXPECT_EQ(back.m_pageBreaks1, (std::vector<std::uint32_t>{10, 20}));
    EXPECT_EQ(back.GetColor(2), 0x00FF00u);
    EXPECT_EQ(back.GetColor(3), 0xEE000000u);
    EXPECT_EQ(back.GetUserProperty(51005).GetValue(), "Invert Thin.");
    EXPECT_TRUE(back.m_bPrintColHeaders);     // version 3 does not carry it
    EXPECT_EQ(back.m_colorValues.size(), 5u); // cut to the names this object registers

    // Fewer colours stored than names: the missing ones keep their defaults.
    const std::string fewer =
        grid_test::Store([&](platform::Archive& ar) {
            // Replaces the head of the stored object: schema 3, a count of 1, one colour and a
            // second count of 0. The substr below skips the original head of 2 + 2 + 24 + 2 = 30
            // bytes, so the remainder fits on behind. A change to the number of colours in p must
            // be followed in that sum.
            ar << std::uint16_t(3);
            ar.WriteCount(1);
            ar << std::uint32_t(0x111111);
            ar.WriteCount(0);
        }) +
        bytes.substr(2 + 2 + 6 * 4 + 2); // the rest of a stored properties object (six colours)
    CGXProperties padded;
    grid_test::Load(fewer, [&](platform::Archive& ar) { padded.Serialize(ar); });
    ASSERT_EQ(padded.m_colorValues.size(), 5u);
    EXPECT_EQ(padded.GetColor(0), 0x111111u);
    EXPECT_EQ(padded.GetColor(4), 0xEF000000u);
    // A colour filled in from the defaults can be set like one that was stored.
    padded.SetColor(4, 7);
    EXPECT_EQ(padded.GetColor(4), 7u);
}

TEST_F(GridData, ParameterObject)
{
    CGXGridParam param;
    EXPECT_TRUE(param.IsEnableSelection(1));
    EXPECT_TRUE(param.IsEnableTrackColWidth(0x10));
    EXPECT_FALSE(param.IsEnableTrackColWidth(1));
    EXPECT_FALSE(param.IsSpecialMode(0xFFFF));
    // Switching user actions off stops the tracking of sizes and the moving of rows but leaves
    // selection allowed.
    param.EnableUserActions(false);
    EXPECT_TRUE(param.IsEnableSelection(255));
    EXPECT_FALSE(param.IsEnableTrackRowHeight(0xFFFF));
    EXPECT_FALSE(param.IsEnableMoveRows());
    param.EnableUserActions(true);
    EXPECT_TRUE(param.IsEnableTrackRowHeight(0x80));
    std::int32_t h = 0;
    // A new parameter object already has an entry for row 0. As h starts at 0, the 1400 can only
    // come from the lookup.
    EXPECT_TRUE(param.m_RowHeights.Lookup(0, h));
    EXPECT_EQ(h, 1400);
    EXPECT_EQ(param.m_RowHeights.GetHashTableSize(), 1021u);

    param.GetUndoList().push_back(std::make_unique<CGXCommand>());
    param.m_nUndoCounter = 3;
    // Emptying the redo list must leave the undo counter alone; only emptying the undo list puts
    // it back to 0.
    param.EmptyRedoList();
    EXPECT_EQ(param.m_nUndoCounter, 3u);
    param.EmptyUndoList();
    EXPECT_EQ(param.m_nUndoCounter, 0u);
    param.SetSelectionFrameMode(2);
    EXPECT_TRUE(param.m_bSelectionFrame);
    EXPECT_TRUE(param.m_bHideCurrentCellFrame);
}

TEST_F(GridData, ParameterArchiveRoundTrip)
{
    CGXGridParam param;
    // The map, the data store and the properties are handed over without a false behind the
    // pointer, so the parameter object owns them and the test deletes none of them.
    auto* map = new CGXStylesMap;
    map->CreateStandardStyles();
    CGXStyle mine;
    mine.SetValue("m");
    // The cell refers to its base style by this id, so the id has to come back unchanged or the
    // loaded cell would point to another style.
    const unsigned mineId = map->RegisterStyle("Mine", mine);
    param.SetStylesMap(map);
    auto* data = new CGXData;
    CGXStyle cell;
    cell.SetValue("cell").SetBaseStyle(mineId);
    data->StoreStyleRowCol(2, 2, &cell, gxOverride, 0);
    param.SetData(data);
    param.SetProperties(new CGXProperties);
    param.m_sSheetName = "Sheet";
    param.m_nFrozenRows = 2;
    param.m_selRects.AddTail(CGXRange(1, 1, 3, 3));
    param.m_ColWidths[5] = 777;
    param.m_abHiddenRows = {0, 1};
    param.m_wControlValue = 9;
    // Written as an object and not through Serialize, so the reading side creates the parameter
    // object itself and hands it over as a unique_ptr.
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { ar.WriteObject(&param); });

    std::unique_ptr<CGXGridParam> back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back = ar.ReadOwnedObject<CGXGridParam>(); });
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_sSheetName, "Sheet");
    EXPECT_EQ(back->m_nFrozenRows, 2u);
    EXPECT_EQ(back->m_selRects.GetHead(), CGXRange(1, 1, 3, 3));
    std::int32_t w = 0;
    EXPECT_TRUE(back->m_ColWidths.Lookup(5, w));
    EXPECT_EQ(w, 777);
    EXPECT_EQ(back->m_abHiddenRows, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(back->m_wControlValue, 9u);
    ASSERT_TRUE(back->GetStylesMap());
    ASSERT_TRUE(back->GetData());
    CGXStyle out;
    ASSERT_TRUE(back->GetData()->GetStyleRowCol(2, 2, out, gxCopy, 0));
    EXPECT_EQ(out.GetBaseStyle(), mineId);
    EXPECT_EQ(grid_test::Store([&](platform::Archive& ar) { ar.WriteObject(back.get()); }), bytes);

    // A parameter object that owns nothing archives no objects.
    CGXGridParam bare;
    const std::string plain = grid_test::Store([&](platform::Archive& ar) { bare.Serialize(ar); });
    CGXGridParam plainBack;
    grid_test::Load(plain, [&](platform::Archive& ar) { plainBack.Serialize(ar); });
    EXPECT_EQ(plainBack.GetData(), nullptr);
    // The schema number 10 is the whole input, so the refusal rests on that number alone.
    EXPECT_EQ(
        grid_test::LoadCause(Bytes().u16(10).get(), [&](platform::Archive& ar) { plainBack.Serialize(ar); }),
        platform::ArchiveException::badSchema);
}

// A parameter object has its covered-cell pool from construction on, so coverings read from an
// archive answer from the pool at once, and a covering the pool cannot hold leaves the list there.
TEST_F(GridData, ANewOrLoadedParameterObjectHasItsCoveredCellPool)
{
    // The feature has to be installed before the object is built, because the constructor is what
    // sets the pool pointer.
    GXGetLibraryState()->InstallCoveredCellPool();
    CGXGridParam fresh;
    EXPECT_NE(fresh.m_pCoveredCellPool, nullptr);

    CGXGridParam param;
    // Both ranges go straight into the list, and the archive carries them as they are. Reading
    // sorts out the single cell, which is why one covering is left of two.
    param.m_coveredCells.AddTail(CGXRange(2, 2, 4, 5));
    param.m_coveredCells.AddTail(CGXRange(7, 7, 7, 7)); // a single cell covers nothing
    const std::string bytes = grid_test::Store([&](platform::Archive& ar) { param.Serialize(ar); });
    CGXGridParam back;
    grid_test::Load(bytes, [&](platform::Archive& ar) { back.Serialize(ar); });
    ASSERT_NE(back.m_pCoveredCellPool, nullptr);
    // Cell (3, 4) is neither a corner nor an edge of rows 2..4 and columns 2..5, so the pool must
    // answer for inner cells too.
    const CGXRange* covering = back.m_pCoveredCellPool->Lookup(3, 4);
    ASSERT_NE(covering, nullptr);
    EXPECT_EQ(*covering, CGXRange(2, 2, 4, 5));
    EXPECT_EQ(back.m_coveredCells.GetCount(), 1);

    // Without the feature there is none.
    CGXLibraryState* state = GXGetLibraryState();
    CGXAbstractCoveredCellPoolImp* imp = state->m_pCoveredCellPoolImp;
    state->m_pCoveredCellPoolImp = nullptr;
    CGXGridParam bare;
    // Put back as soon as the object is built and before the check, so later tests find the
    // feature installed whatever the outcome.
    state->m_pCoveredCellPoolImp = imp;
    EXPECT_EQ(bare.m_pCoveredCellPool, nullptr);
}

// Reading an archive deletes only the objects the parameter object owns: a styles map or data store
// lent by the caller stays where the archive brings none, and is replaced, never deleted, where it
// brings its own.
TEST_F(GridData, ReadingAnArchiveKeepsWhatTheCallerLent)
{
    CGXStylesMap lentMap;
    lentMap.CreateStandardStyles();
    CGXData lentData;
    CGXGridParam param;
    // The false marks the map as lent, and likewise the data store below. Both are local objects
    // declared before the parameter object, so they outlive it and must not be deleted by it.
    param.SetStylesMap(&lentMap, false);
    param.SetData(&lentData, false);
    param.SetProperties(new CGXProperties);

    CGXGridParam bare;
    // This archive brings no objects at all: the lent pointers stay, while the owned properties
    // are deleted and the pointer becomes null.
    grid_test::Load(grid_test::Store([&](platform::Archive& ar) { bare.Serialize(ar); }),
                    [&](platform::Archive& ar) { param.Serialize(ar); });
    EXPECT_EQ(param.GetStylesMap(), &lentMap);
    EXPECT_EQ(param.GetData(), &lentData);
    EXPECT_EQ(param.GetProperties(), nullptr) << "the owned properties went";

    CGXGridParam owning;
    auto* data = new CGXData;
    CGXStyle cell;
    cell.SetValue("kept");
    data->StoreStyleRowCol(1, 1, &cell, gxOverride, 0);
    owning.SetData(data);
    const std::string withData = grid_test::Store([&](platform::Archive& ar) { owning.Serialize(ar); });
    // A second read into the same object. This archive brings a data store but no styles map, so
    // only the data pointer changes, to a new store with the cell in it.
    grid_test::Load(withData, [&](platform::Archive& ar) { param.Serialize(ar); });
    ASSERT_NE(param.GetData(), nullptr);
    EXPECT_NE(param.GetData(), &lentData);
    CGXStyle out;
    ASSERT_TRUE(param.GetData()->GetStyleRowCol(1, 1, out, gxCopy, 0));
    EXPECT_EQ(out.GetValue(), "kept");
    EXPECT_EQ(param.GetStylesMap(), &lentMap);

    // A read that fails among the owned flags, after them or inside the data store leaves nothing
    // lent owned (the destructor frees the rest).
    for (std::size_t cut : {std::size_t{13}, std::size_t{30}, withData.size() / 2}) {
        // Built anew for each cut and destroyed at the end of each round. If a failed read left
        // the lent store marked as owned, the destructor would delete a local object here.
        CGXGridParam again;
        again.SetData(&lentData, false);
        EXPECT_THROW(
            grid_test::Load(withData.substr(0, cut), [&](platform::Archive& ar) { again.Serialize(ar); }),
            platform::ArchiveException)
            << cut;
    }
}
