// Services of the grid engine that its features call: the copy of a range's stored styles that a
// direct copy keeps for undo, and a style's user attributes written into the profile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"
#include "grid/features/gx_cut_paste.h"
#include "grid/features/gx_grid_profile.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"
#include "tests/grid/memory_profile_store.h"

namespace {

// A grid that notes each copy of stored styles asked of it.
class CopyNotingGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    struct Call {
        CGXRange range;
        int kind;
    };
    std::vector<Call> calls;
    std::vector<std::unique_ptr<CGXStyle>> GetStyleRangeCopy(const CGXRange& range, int kind,
                                                             CGXLongOperation* op) override
    {
        // Noting the arguments first and then calling the base keeps the copy real, so the styles
        // that undo later restores come from the grid's own code.
        calls.push_back({range, kind});
        return CGXGridCore::GetStyleRangeCopy(range, kind, op);
    }
};

class StyleRangeCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid.InstallCommandFactory();
        grid.InstallDirectCopyMoveCells();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(6, 0);
        grid.SetColCount(4, 0);
        // Each cell holds row * 10 + column, so a value names the cell it came from: 22 is row 2,
        // column 2, and 54 is row 5, column 4.
        for (ROWCOL r = 1; r <= 6; ++r)
            for (ROWCOL c = 1; c <= 4; ++c)
                ASSERT_TRUE(grid.SetValueRange(CGXRange(r, c, r, c), std::to_string(r * 10 + c), 0, 0));
        // Drops whatever undo entries the filling above may have left, so that Undo in a test
        // reaches the direct copy and not a setup step.
        grid.GetParam()->EmptyUndoList();
    }
    // Declared ahead of the grid, which takes its address. Members are destroyed in reverse order,
    // so the window outlives the grid.
    grid_test::FakeWindow wnd;
    CopyNotingGrid grid{&wnd};
};

} // namespace

TEST_F(StyleRangeCopy, ADirectCopyKeepsTheDestinationThroughTheGridsCopyWithItsStylePasteKind)
{
    grid.m_nStylePasteKind = 1;
    // The 2 by 2 source placed at 4,3 ends at row 4 + 1 = 5 and column 3 + 1 = 4. Source cell 2,2
    // therefore lands on 5,4, which held 54 before.
    ASSERT_TRUE(grid.CopyCellsTo(CGXRange(1, 1, 2, 2), 4, 3));
    ASSERT_EQ(grid.calls.size(), 1u);
    EXPECT_EQ(grid.calls[0].range, CGXRange(4, 3, 5, 4)) << "the destination's present styles";
    EXPECT_EQ(grid.calls[0].kind, 1) << "the grid's style-paste argument";
    EXPECT_EQ(grid.GetValueRowCol(5, 4), "22");

    // What the copy kept is what undo gives back.
    ASSERT_TRUE(grid.Undo());
    EXPECT_EQ(grid.GetValueRowCol(4, 3), "43");
    EXPECT_EQ(grid.GetValueRowCol(5, 4), "54");

    // Without undo nothing is kept.
    grid.calls.clear();
    grid.GetParam()->EnableUndo(false);
    ASSERT_TRUE(grid.CopyCellsTo(CGXRange(1, 1, 2, 2), 4, 3));
    EXPECT_TRUE(grid.calls.empty());
}

TEST(UserAttributeProfile, EachAttributeIsWrittenAsAnEntryNamedByItsIdOnlyWithTheProfileFeature)
{
    grid_test::PinGridEnvironment();
    GXInstallGridProfile();
    auto owned = std::make_unique<grid_test::MemoryStore>();
    // Ownership moves to the library in the next line, so the plain pointer is kept for reading
    // the sections. It is used only before the store is reset to null at the end.
    grid_test::MemoryStore* store = owned.get();
    GXSetProfileStore(std::move(owned));

    CGXUserAttributeMap map;
    map.SetAttribute(60000, new CGXUserAttribute(std::string("text value")));
    map.SetAttribute(52792, new CGXUserAttribute(std::int32_t{-7}));
    map.SetAttribute(52793, new CGXUserAttribute(2.5));
    map.WriteProfile("Grid\\Cell");
    const std::map<std::string, std::string> expected{
        {"UA52792", "-7"}, {"UA52793", "2.5"}, {"UA60000", "text value"}};
    EXPECT_EQ(store->sections["Grid\\Cell"], expected);

    // Without the profile feature nothing is written.
    CGXLibraryState* state = GXGetLibraryState();
    // The feature pointer sits in library-wide state. It is saved here and put back right after
    // the write, so later tests in the same process still find the feature.
    CGXAbstractGridProfileImp* installed = state->m_pGridProfileImp;
    state->m_pGridProfileImp = nullptr;
    map.WriteProfile("Other");
    state->m_pGridProfileImp = installed;
    EXPECT_EQ(store->sections.count("Other"), 0u);
    GXSetProfileStore(nullptr);
}

TEST_F(StyleRangeCopy, ACellIsSelectedWhenTheGivenListHoldsIt)
{
    CGXRangeList list;
    list.AddTail(CGXRange(2, 2, 3, 3));
    // A range given by rows alone spans every column, which is why 5,4 counts as selected although
    // no column was named. 4,3 lies just below the first block and is not.
    list.AddTail(CGXRange().SetRows(5, 5));
    struct Case {
        ROWCOL row, col;
        bool selected;
    } cases[] = {{2, 2, true}, {3, 3, true}, {4, 3, false}, {5, 4, true}, {1, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(grid.IsCellSelected(c.row, c.col, list), c.selected) << c.row << "," << c.col;
    EXPECT_FALSE(grid.IsCellSelected(2, 2, CGXRangeList()));
}
