// The grid core reaching its installed features, headless: the settings a grid reads from the
// profile when it starts and the profile forms of styles and fonts, the copy of a parameter object,
// styles of older archives, the lists of features the factory installs, the record browser's
// count reset and field hook, the header pressed while its column is dragged, embedded-object
// attributes, merged spans around a range and the elapsed time of a long operation.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "grid/controls/gx_variant_attribute.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "grid/features/gx_covered_cells.h"
#include "grid/features/gx_grid_profile.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_mark_headers.h"
#include "grid/features/gx_merge_cells.h"
#include "grid/features/gx_old_drawing.h"
#include "grid/features/gx_param_copy.h"
#include "grid/features/gx_range_pools.h"
#include "grid/features/gx_record_browser.h"
#include "grid/features/gx_style_serialize_imp.h"
#include "platform/clock.h"
#include "tests/grid/drag_grid_fixture.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"
#include "tests/grid/memory_profile_store.h"

using grid_test::Bytes;

namespace {

using grid_test::MemoryStore;

// Gives each test an in-memory profile store of its own. The feature field is emptied in TearDown
// because it belongs to the global library state, which outlives the test; otherwise the next test
// would begin with the feature already installed.
class Profile : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        auto owned = std::make_unique<MemoryStore>();
        // The pointer has to be taken before the move, which leaves the unique_ptr empty. The
        // tests look into the store through it while the library holds the object.
        store = owned.get();
        GXSetProfileStore(std::move(owned));
    }
    void TearDown() override
    {
        GXSetProfileStore(nullptr);
        CGXLibraryState* state = GXGetLibraryState();
        // Installers fill only an empty field, so clearing it also lets the next test install the
        // feature again.
        state->m_pGridProfileImp = nullptr; // the object stays on the auto-delete list
    }
    MemoryStore* store = nullptr;
};

} // namespace

// A grid started without properties or styles map takes the saved ones; without the profile
// feature it keeps the defaults.
TEST_F(Profile, AStartingGridReadsItsSettingsAndBaseStylesWhenTheFeatureIsInstalled)
{
    // Has to come first: the two WriteProfile calls below go through the feature and would leave
    // the store empty without it.
    GXInstallGridProfile();
    {
        // The inner scope ends the life of the saved objects before a grid starts, so what the
        // grids show later can have come only from the store.
        CGXProperties saved;
        saved.m_bDisplayVertLines = false;
        saved.m_nFirstPage = 7;
        saved.WriteProfile();
        CGXStylesMap map;
        map.CreateStandardStyles();
        CGXStyle warm;
        warm.SetTextColor(0x0000FF).SetValue("warm");
        map.RegisterStyle("Warm", warm);
        map.WriteProfile();
    }
    // Stops here if nothing was saved, so that a failed write isn't mistaken for a failed read in
    // the cases below.
    ASSERT_FALSE(store->sections.empty());

    // The first row expects the saved values, false and 7, and the second the defaults, true and
    // -1. Both rows run against the same filled store, so the feature alone makes the difference.
    struct Case {
        const char* name;
        bool installed;
        bool vertLines;
        int firstPage;
        bool hasWarm;
    } cases[] = {
        {"with the profile feature", true, false, 7, true},
        {"without it", false, true, -1, false},
    };
    // Remembered so that the loop can switch the feature on and off by setting the field, without
    // installing it a second time.
    CGXAbstractGridProfileImp* imp = GXGetLibraryState()->m_pGridProfileImp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the grid is made, since the settings are read while it starts; changing the
        // field after OnGridInitialUpdate would come too late for this grid.
        GXGetLibraryState()->m_pGridProfileImp = c.installed ? imp : nullptr;
        grid_test::FakeWindow wnd;
        CGXGridCore grid(&wnd);
        grid.OnGridInitialUpdate();
        const CGXProperties& p = *grid.GetParam()->GetProperties();
        EXPECT_EQ(p.m_bDisplayVertLines, c.vertLines);
        EXPECT_EQ(p.m_nFirstPage, c.firstPage);
        const CGXStylesMap& map = *grid.GetParam()->GetStylesMap();
        // An unknown name gives id 0, which is how the second case shows that the style was not
        // loaded.
        const unsigned id = map.GetBaseStyleId("Warm");
        EXPECT_EQ(id != 0, c.hasWarm);
        const CGXStyle* style = nullptr;
        if (c.hasWarm && map.LookupStyle(id, style)) {
            EXPECT_EQ(style->GetValue(), "warm");
        }
    }
    // The last case leaves the field null, so the installed feature is put back.
    GXGetLibraryState()->m_pGridProfileImp = imp;
}

TEST_F(Profile, StylesAndFontsWriteAndReadTheirEntriesThroughTheFeature)
{
    // The style and font go through two rounds: first with the feature field empty, where writing
    // is silently dropped and reading returns false, then with the feature installed, where fresh
    // objects must get the same values back.
    CGXStyle style;
    style.SetValue("7.5").SetHorizontalAlignment(2).SetChoiceList("a\nb");
    CGXFont font;
    font.SetFaceName("Courier New").SetSize(10).SetBold(true);

    // Without the feature nothing is written and nothing is read.
    style.WriteProfile("Cell", nullptr);
    font.WriteProfile("Fonts", "Title");
    EXPECT_TRUE(store->sections.empty());
    CGXStyle none;
    // The empty section check above already shows that nothing was written; this one shows that a
    // read without the feature also reports failure instead of success with an unchanged style.
    EXPECT_FALSE(none.ReadProfile("Cell", nullptr));
    CGXFont noFont;
    EXPECT_FALSE(noFont.ReadProfile("Fonts", "Title"));

    GXInstallGridProfile();
    style.WriteProfile("Cell", nullptr);
    font.WriteProfile("Fonts", "Title");
    CGXStyle back;
    ASSERT_TRUE(back.ReadProfile("Cell", nullptr));
    EXPECT_EQ(back.GetValue(), "7.5");
    EXPECT_EQ(back.GetHorizontalAlignment(), 2u);
    // The list was set with a bare line feed between a and b and comes back with carriage return
    // and line feed, so a comparison with the original text would fail.
    EXPECT_EQ(back.GetChoiceList(), "a\r\nb");
    CGXFont fontBack;
    ASSERT_TRUE(fontBack.ReadProfile("Fonts", "Title"));
    EXPECT_EQ(fontBack.GetFaceName(), "Courier New");
    EXPECT_EQ(fontBack.GetSize(), 10.0);
    EXPECT_TRUE(fontBack.GetBold());
    // The section exists by now, but a missing entry in it is still reported as false.
    EXPECT_FALSE(fontBack.ReadProfile("Fonts", "Missing"));
}

// ---- The parameter copy ----

TEST(ParamCopy, AnAssignedParameterObjectGetsItsOwnCopiesOfEveryPartAndSetting)
{
    grid_test::PinGridEnvironment();
    // The copy operator and the three pool features are all needed: the source below makes its
    // pools through the state's fields, and dereferences two of them directly.
    GXInstallParamCopyOperator();
    GXGetLibraryState()->InstallCoveredCellPool();
    CGXLibraryState* state = GXGetLibraryState();
    state->InstallSpanCellPool();
    state->InstallDelayedRangePool();

    // On the heap so that the source can be destroyed before the copy is checked.
    auto source = std::make_unique<CGXGridParam>();
    auto* map = new CGXStylesMap;
    map->CreateStandardStyles();
    map->RegisterStyle("Warm", CGXStyle().SetValue("warm"));
    // The map, like the properties and data below, is made with new and handed over with true as
    // second argument; the test does not delete them itself.
    source->SetStylesMap(map, true);
    auto* properties = new CGXProperties;
    properties->m_bDisplayHorzLines = false;
    properties->SetColor(0, 0x123456);
    source->SetProperties(properties, true);
    auto* data = new CGXData;
    data->StoreRowCount(4);
    data->StoreColCount(3);
    data->StoreValueRowCol(2, 3, "kept", gxOverride, 0);
    source->SetData(data, true);
    source->m_sSheetName = "Night";
    source->m_nFrozenRows = 2;
    source->m_bUndoEnabled = false;
    source->m_nDefaultRowHeight = 900;
    source->m_selRects.AddTail(CGXRange(1, 1, 2, 2));
    source->m_coveredCells.AddTail(CGXRange(3, 1, 4, 2));
    // Called after the covering was added to the list, so that the pool has the range to take in.
    // The copy is later asked for cell (4, 2), the far corner of that range.
    source->CreateCoveredCellPool();
    source->m_RowHeights[3] = 2000;
    source->m_abHiddenCols = {0, 1};
    source->m_wMergeCellsMode = 1;
    source->m_pMergedPool1.reset(state->m_pSpanCellPoolImp->CreateSpanCellPool());
    // Row 1, columns 1 to 3 form one span in the first pool. The second pool is deliberately left
    // null, to see that the copy makes no part the source lacks.
    ASSERT_TRUE(source->m_pMergedPool1->SetSpanCellsRowCol(1, 1, 1, 3));
    source->m_pMergeDelayed.reset(state->m_pDelayedRangePoolImp->CreateDelayedRangePool());

    CGXGridParam target;
    target = *source;
    // An assignment that released its own parts before reading them would lose everything here.
    target = target; // assigning itself changes nothing
    // From here on a part that was shared instead of copied would be a dangling pointer, so the
    // checks below test ownership as well as values.
    source.reset();  // the copy owns its own parts

    ASSERT_NE(target.GetStylesMap(), nullptr);
    const CGXStyle* warm = nullptr;
    ASSERT_TRUE(target.GetStylesMap()->LookupStyle(target.GetStylesMap()->GetBaseStyleId("Warm"), warm));
    EXPECT_EQ(warm->GetValue(), "warm");
    EXPECT_EQ(target.GetStylesMap()->m_wStyleColHeader, 1u);
    ASSERT_NE(target.GetProperties(), nullptr);
    EXPECT_FALSE(target.GetProperties()->m_bDisplayHorzLines);
    EXPECT_EQ(target.GetProperties()->GetColor(0), 0x123456u);
    ASSERT_NE(target.GetData(), nullptr);
    EXPECT_EQ(target.GetData()->GetValueRowCol(2, 3, 0), "kept");
    EXPECT_EQ(target.m_sSheetName, "Night");
    EXPECT_EQ(target.m_nFrozenRows, 2u);
    EXPECT_FALSE(target.m_bUndoEnabled);
    EXPECT_EQ(target.m_nDefaultRowHeight, 900);
    EXPECT_EQ(target.m_selRects.GetCount(), 1);
    ASSERT_NE(target.m_pCoveredCellPool, nullptr);
    // Cell (4, 2) is not the top left cell of the covering, so finding it needs a pool that knows
    // the whole range, not just its first cell.
    const CGXRange* covering = target.m_pCoveredCellPool->Lookup(4, 2);
    ASSERT_NE(covering, nullptr);
    EXPECT_EQ(*covering, CGXRange(3, 1, 4, 2));
    std::int32_t height = 0;
    EXPECT_TRUE(target.m_RowHeights.Lookup(3, height));
    EXPECT_EQ(height, 2000);
    EXPECT_EQ(target.m_abHiddenCols, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(target.m_wMergeCellsMode, 1u);
    ASSERT_NE(target.m_pMergedPool1, nullptr);
    // Starts as the single cell (1, 2), so the wider range expected below must have been written
    // by the lookup.
    CGXRange span(1, 2, 1, 2);
    EXPECT_TRUE(target.m_pMergedPool1->GetSpanCellsRowCol(1, 2, span));
    EXPECT_EQ(span, CGXRange(1, 1, 1, 3));
    EXPECT_NE(target.m_pMergeDelayed, nullptr);
    // Null in the source, null in the copy.
    EXPECT_EQ(target.m_pMergedPool2, nullptr);
}

// ---- Styles of older archives ----

// A style of versions 0 to 4 keeps its user attributes as an id-to-text table; each entry becomes
// a user attribute. Without the compatible reader such a style is refused.
TEST(OldStyleArchives, VersionsZeroToFourReadTheirUserAttributeTable)
{
    grid_test::PinGridEnvironment();
    CGXCollMapDWordToString table;
    table[51022] = "tip";
    table[51011] = "12";
    // The table and the null object are serialised by the archive itself, so their bytes carry the
    // object header that the style's reader expects in that place.
    const std::string tableBytes = grid_test::Store([&](platform::Archive& ar) { ar.WriteObject(&table); });
    const std::string nullObject = grid_test::Store([&](platform::Archive& ar) { ar.WriteObject(nullptr); });
    // Bits 10 and 18 give 0x00040400. The mask tells the reader which parts follow, so it has to
    // agree with the fields the archive lambda writes.
    const std::uint32_t mask = (1u << 10) | (1u << 18); // value, user attributes

    CGXLibraryState* state = GXGetLibraryState();
    for (std::uint16_t version = 0; version <= 4; ++version) {
        SCOPED_TRACE(version);
        // version 4 and later: the value type byte after the attributes
        auto archive = [&](const std::string& attributes) {
            Bytes b;
            b.u16(version).u32(mask).str("v").u16(0).bytes(attributes); // no borders
            if (version >= 4)
                b.u8(0);
            return b.get();
        };
        // Cleared in each round, since the previous round installed the reader; without this,
        // versions 1 to 4 would never meet the refusal.
        state->m_pNW5CompatibleImp = nullptr;
        CGXStyle refused;
        // The refusal is an archive exception with the cause badSchema, not a style that is
        // quietly left without its attributes.
        EXPECT_EQ(grid_test::LoadCause(archive(tableBytes),
                                       [&](platform::Archive& ar) { refused.Serialize(ar, nullptr); }),
                  platform::ArchiveException::badSchema);

        GXInstallSerializeNW5Compatible();
        CGXStyle style;
        grid_test::Load(archive(tableBytes), [&](platform::Archive& ar) { style.Serialize(ar, nullptr); });
        EXPECT_EQ(style.GetValue(), "v");
        EXPECT_TRUE(style.GetIncludeUserAttribute(51022));
        EXPECT_EQ(style.GetUserAttribute(51022).GetValue(), "tip");
        // The table holds the text "12"; the number comes from converting that text when it is
        // asked for.
        EXPECT_EQ(style.GetUserAttribute(51011).GetLongValue(), 12);

        // The mask still has bit 18 set here, but a null object stands where the table would be.
        // The style must load its value and not claim to include user attributes.
        CGXStyle without;
        grid_test::Load(archive(nullObject), [&](platform::Archive& ar) { without.Serialize(ar, nullptr); });
        EXPECT_EQ(without.GetValue(), "v");
        EXPECT_FALSE(without.Includes(GX_USERATTRIBUTES)) << "no table, no user attributes";
    }
}

// ---- The factory's lists of features ----

TEST(FeatureLists, TheFactoryInstallsEveryLibraryAndGridFeatureInItsOrder)
{
    grid_test::PinGridEnvironment();
    CGXLibraryState* state = GXGetLibraryState();
    // Empties the state first. Installers skip filled fields, so features left from the earlier
    // set-up would stay and the auto-delete list would not show the factory's own order.
    state->Terminate();
    // Overrides only the pure control creation, so the base class's own installation of features
    // is what runs.
    struct Factory : CGXControlFactory {
        CGXControl* CreateControl(unsigned, CGXGridCore*) override { return nullptr; }
    };
    GXInitLibrary(std::make_unique<Factory>());
    // Every field is filled; the auto-delete list holds them newest first, so its reverse is the
    // order of installation (the document serialisation brings the pools ahead of their turn).
    const std::vector<const void*> expected = {
        state->m_pPrintDeviceImp,     state->m_pStyleCompareSubsetImp, state->m_pStyleSerializeImp,
        state->m_pNW5CompatibleImp,   state->m_pGridProfileImp,        state->m_pGridDocSerializeImp,
        state->m_pSpanCellPoolImp,    state->m_pDelayedRangePoolImp,   state->m_pParamCopyOperatorImp,
        state->m_pDrawRotatedTextImp, state->m_pNumberFormattingImp,   state->m_pDateTimeImp,
        state->m_pSortMoveDataImp,    state->m_pDataCopyMoveCellsImp,  state->m_pLongOperationImp,
        state->m_pCoveredCellPoolImp};
    // Tested one by one before the comparison, so that a failure names the index of the empty
    // field.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(expected[i], nullptr) << "library feature " << i;
    // Features are added at the head of the list, so walking it from the back gives the oldest
    // first. The comparison is by address, and a feature missing, doubled or out of turn makes it
    // fail.
    std::vector<const void*> installed;
    for (auto it = state->m_autoDeleteList.rbegin(); it != state->m_autoDeleteList.rend(); ++it)
        installed.push_back(*it);
    EXPECT_EQ(installed, expected);

    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    // Read straight after construction, before OnGridInitialUpdate: the grid has its features from
    // the factory as soon as it exists.
    const std::vector<const void*> slots = {grid.m_pFindReplaceImp,
                                            grid.m_pHideCellsImp,
                                            grid.m_pResizeToFitImp,
                                            grid.m_pCalcSizeImp,
                                            grid.m_pUpdateHintImp,
                                            grid.m_pCommandFactory,
                                            grid.m_pSortImp,
                                            grid.m_pOldDrawingImp,
                                            grid.m_pCoveredCellsImp,
                                            grid.m_pDrawSpannedCellsImp,
                                            grid.m_pMergeCellsImp,
                                            grid.m_pFloatCellsImp,
                                            grid.m_pPrintImp,
                                            grid.m_pUserSelectRangeImp,
                                            grid.m_pExcelLikeFrameImp,
                                            grid.m_pUserDragSelectRangeImp,
                                            grid.m_pMoveRowsColsImp,
                                            grid.m_pUserResizeCellsImp,
                                            grid.m_pOptimizedUpdateImp,
                                            grid.m_pMarkEditHeaderImp,
                                            grid.m_pFreezeMenuHelperImp,
                                            grid.m_pDirectCopyMoveCellsImp,
                                            grid.m_pTextDataExchangeImp,
                                            grid.m_pStyleDataExchangeImp,
                                            grid.m_pCutPasteImp,
                                            grid.m_pClearCellsImp,
                                            grid.m_pExcelLikeFillImp};
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_NE(slots[i], nullptr) << "grid feature " << i;
    EXPECT_NE(grid.m_pAutoScrollPlugin, nullptr);

    // A grid given a parameter object with coverings gets its pool from the library's feature.
    grid.OnGridInitialUpdate();
    grid.SetRowCount(5, 0);
    grid.SetColCount(5, 0);
    // Setting a covering needs both halves: the grid's covered cells feature and the library's
    // pool feature, which supplies the pool checked on the next line.
    ASSERT_TRUE(grid.SetCoveredCellsRowCol(1, 1, 2, 2, 0, 0));
    EXPECT_NE(grid.GetParam()->m_pCoveredCellPool, nullptr);
    // Ends the library with this test's factory and sets up the usual environment again for the
    // tests that follow. The grid and its window are locals, so they are destroyed after both
    // calls.
    GXTerminate();
    grid_test::PinGridEnvironment();
}

// ---- The record browser ----

namespace {

// A data source that keeps the values of its second field (column 2) out of the record.
class FilteringBrowser : public CGXBrowserGrid {
public:
    using CGXBrowserGrid::CGXBrowserGrid;
    // Called with each value on its way into the record being edited; returning false keeps the
    // value out. The value is noted before the decision, so refused ones appear in the list too.
    bool OnStoreFieldStyle(const CGXStyle& style, ROWCOL field) override
    {
        seen.push_back(style.GetValue());
        return field == 1;
    }
    std::vector<std::string> seen;
};

} // namespace

TEST(RecordBrowserHooks, TheFieldHookKeepsAValueOutAndResettingTheCountCountsAgain)
{
    grid_test::PinGridEnvironment();
    grid_test::FakeWindow wnd;
    FilteringBrowser grid(&wnd);
    grid.OnGridInitialUpdate();
    // The data object is filled directly, without going through the hook, so the list of seen
    // values is still empty when editing begins.
    grid.GetData()->StoreColCount(2);
    grid.GetData()->StoreRowCount(3);
    for (ROWCOL c = 1; c <= 2; ++c)
        grid.GetData()->StoreValueRowCol(2, c, "old", gxOverride, 0);
    // Opens record 2 for editing. The values set next go to the record being edited, and Update
    // then writes it to the data.
    ASSERT_TRUE(grid.Edit(2));
    EXPECT_TRUE(grid.SetValueRange(CGXRange(2, 1, 2, 1), "one"));
    // The call reports success although the hook refuses the value; a caller learns of the refusal
    // only by reading the cell again, which still gives "old".
    EXPECT_TRUE(grid.SetValueRange(CGXRange(2, 2, 2, 2), "two"));
    EXPECT_EQ(grid.seen, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(grid.GetValueRowCol(2, 2), "old") << "the hook took the value away";
    ASSERT_TRUE(grid.Update());
    EXPECT_EQ(grid.GetData()->GetValueRowCol(2, 1, 0), "one");
    EXPECT_EQ(grid.GetData()->GetValueRowCol(2, 2, 0), "old");

    // The reset cancels the current cell's edit and forgets the last record seen.
    grid.BrowseParam()->m_nLastSeenRecord = 41;
    ASSERT_TRUE(grid.SetCurrentCell(3, 1, 0));
    // Leaves typed text in the current cell, giving the reset an edit to cancel.
    grid.SetControlTextRowCol(3, 1, "typed", 0, nullptr);
    grid.ResetRecordCount();
    EXPECT_EQ(grid.BrowseParam()->m_nLastSeenRecord, -1);
    // Accepts both outcomes: no current control at all, or one that is no longer marked as
    // modified.
    EXPECT_FALSE(grid.GetCurrentCellControl() && grid.GetCurrentCellControl()->GetModify());
}

// ---- The header of a row or column being resized ----

namespace {

// Adds the header marking to the mouse grid of the base fixture and asks that feature directly
// which headers look pressed, so nothing has to be drawn.
class PressedHeaders : public grid_test::MouseGridTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because it provides the grid the features are
        // installed on.
        MouseGridTest::SetUp();
        grid->InstallCoveredCells();
        grid->InstallMarkEditHeader();
    }
    bool Pressed(ROWCOL row, ROWCOL col)
    {
        return grid->m_pMarkEditHeaderImp->GetHeaderPressedState(grid.get(), nullptr, row, col);
    }
};

} // namespace

// Pressing a boundary in the headers starts the drag: the header of the dragged row or column looks
// pressed until the release, unless the tracking flags hold 16; no current cell is needed.
TEST_F(PressedHeaders, TheHeaderOfTheLineBeingResizedLooksPressedWhileTheDragLasts)
{
    // Pairs are row and column, so {0, 3} is the header of column 3 and {3, 0} that of row 3. The
    // plain lists hold the neighbours and the header with the same number on the other axis, which
    // would catch rows and columns being mixed up. The third case has flags 2 | 16 = 18.
    struct Case {
        const char* name;
        bool columns;
        ROWCOL line;
        std::uint16_t flags;
        std::vector<std::pair<ROWCOL, ROWCOL>> pressed, plain;
    } cases[] = {
        {"a column", true, 3, 2, {{0, 3}}, {{0, 2}, {0, 4}, {3, 0}}},
        {"a row", false, 4, 2, {{4, 0}}, {{3, 0}, {0, 4}}},
        {"flag 16 keeps it plain", true, 3, 2 | 16, {}, {{0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Param().m_wAllowTrackColWidth = Param().m_wAllowTrackRowHeight = c.flags;
        // Asked for in each round, since an earlier drag may have moved the edges. A column is
        // gripped at the right edge of its header cell and a row at the bottom edge, with the
        // other coordinate in the middle of the header.
        const GXRect cell = c.columns ? Cell(0, c.line) : Cell(c.line, 0);
        const int x = c.columns ? cell.right : MidX(0), y = c.columns ? MidY(0) : cell.bottom;
        Press(x, y);
        // Without this the flag 16 case would prove nothing: a header also stays plain when no
        // drag has begun.
        ASSERT_TRUE(grid->m_pUserResizeCellsImp->IsTracking(grid.get()));
        for (auto [r, k] : c.pressed)
            EXPECT_TRUE(Pressed(r, k)) << r << "," << k;
        for (auto [r, k] : c.plain)
            EXPECT_FALSE(Pressed(r, k)) << r << "," << k;
        // Moves 10 pixels along the axis being resized and releases at the same point; the other
        // coordinate stays as it was.
        Move(x + (c.columns ? 10 : 0), y + (c.columns ? 0 : 10));
        Release(x + (c.columns ? 10 : 0), y + (c.columns ? 0 : 10));
        for (auto [r, k] : c.pressed)
            EXPECT_FALSE(Pressed(r, k)) << "after the release " << r << "," << k;
    }
}

// ---- Embedded-object attributes ----

TEST(VariantAttributes, EqualOnlyToThemselves)
{
    // Attributes of this kind compare by identity, not by content. All objects here share the id
    // 52794, so a differing id can't be the reason for a false result.
    CGXOleVarUserAttribute a(CGXOleVarUserAttribute::kByteArray, {1, 2, 3});
    a.m_nId = 52794;
    CGXOleVarUserAttribute sameBytes(CGXOleVarUserAttribute::kByteArray, {1, 2, 3});
    sameBytes.m_nId = 52794;
    std::unique_ptr<CGXAbstractUserAttribute> clone(a.Clone());
    CGXUserAttribute text(std::string("x"));
    text.m_nId = 52794;
    struct Case {
        const char* name;
        // A reference, so that the first row really passes the object itself and not a copy, which
        // would compare unequal like the clone.
        const CGXAbstractUserAttribute& other;
        bool equal;
    } cases[] = {
        {"itself", a, true},
        {"another object with the same bytes", sameBytes, false},
        {"its clone", *clone, false},
        {"a text attribute of the same id", text, false},
    };
    for (const Case& c : cases) {
        // Both ways of comparing have to agree, whichever one a caller uses.
        EXPECT_EQ(a.IsEqualVariant(c.other), c.equal) << c.name;
        EXPECT_EQ(a.IsEqual(c.other), c.equal) << c.name;
    }
}

// Cells holding different embedded objects do not merge (they did when every two compared equal).
TEST(VariantAttributes, CellsWithDifferentObjectsDoNotMerge)
{
    grid_test::PinGridEnvironment();
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    grid.InstallMergeCells();
    grid.OnGridInitialUpdate();
    grid.SetRowCount(2, 0);
    grid.SetColCount(3, 0);
    grid.SetMergeCellsMode(2, false);
    // The two cells agree in merge flag and value and differ only in the attribute's byte, 1
    // against 2. If the values differed as well, the cells would stay apart for that reason and
    // the test would say nothing about the objects.
    for (ROWCOL c = 1; c <= 2; ++c) {
        CGXStyle style;
        style.SetMergeCell(1).SetValue("picture");
        style.SetUserAttribute(52794, CGXOleVarUserAttribute(CGXOleVarUserAttribute::kByteArray,
                                                             {static_cast<std::uint8_t>(c)}));
        ASSERT_TRUE(grid.SetStyleRange(CGXRange(1, c, 1, c), style));
    }
    CGXRange span;
    // A null result means that cell (1, 1) belongs to no merged span.
    EXPECT_EQ(grid.m_pMergeCellsImp->GetMergedCellsRowCol(&grid, 1, 1, span, -1), nullptr);
}

// ---- Merged spans around a range ----

TEST(MergedRanges, ARangeWidensOverTheSpansItMeetsAcrossThenDown)
{
    grid_test::PinGridEnvironment();
    grid_test::FakeWindow wnd;
    CGXGridCore grid(&wnd);
    // Tried in three states: without the feature, with it but merging off, and with merging on. In
    // the first two the range has to come back unchanged.
    EXPECT_EQ(grid.ExpandMergedCells(CGXRange(2, 2, 2, 2)), CGXRange(2, 2, 2, 2)) << "no feature";
    grid.InstallMergeCells();
    grid.OnGridInitialUpdate();
    grid.SetRowCount(8, 0);
    grid.SetColCount(8, 0);
    EXPECT_EQ(grid.ExpandMergedCells(CGXRange(2, 2, 2, 2)), CGXRange(2, 2, 2, 2)) << "merging off";
    grid.SetMergeCellsMode(2, false);
    // Row 2, columns 2..4 merge across; column 5, rows 1..6 merge down.
    CGXStyle across;
    across.SetMergeCell(1).SetValue("A");
    ASSERT_TRUE(grid.SetStyleRange(CGXRange(2, 2, 2, 4), across));
    CGXStyle down;
    down.SetMergeCell(2).SetValue("D");
    ASSERT_TRUE(grid.SetStyleRange(CGXRange(1, 5, 6, 5), down));
    // The last row shows both passes. Range (2,4)-(3,5) meets the span in row 2 and widens left to
    // column 2; column 5 then meets the vertical span and stretches it to rows 1 to 6, giving
    // (1,2)-(6,5). In the row before it column 5 is not touched, so the vertical span stays out.
    struct Case {
        CGXRange in, out;
    } cases[] = {
        {CGXRange(2, 3, 2, 3), CGXRange(2, 2, 2, 4)},
        {CGXRange(3, 3, 3, 3), CGXRange(3, 3, 3, 3)},
        {CGXRange(4, 5, 4, 5), CGXRange(1, 5, 6, 5)},
        // The horizontal span reaches column 4; the vertical pass then walks the widened range.
        {CGXRange(2, 3, 2, 4), CGXRange(2, 2, 2, 4)},
        {CGXRange(2, 4, 3, 5), CGXRange(1, 2, 6, 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.ExpandMergedCells(c.in), c.out)
            << c.in.top << "," << c.in.left << "-" << c.in.bottom << "," << c.in.right;
}

// ---- The elapsed time of a long operation ----

TEST(LongOperationTime, TheElapsedWholeSecondsFormatAsATimeSpan)
{
    platform::ManualClock clock;
    // Put in place before the operation is made, so that a start time it takes comes from the
    // manual clock too.
    platform::ScopedClock use(clock);
    CGXLongOperation op;
    // Part seconds are cut off: 3,723,500 ms are 3,723 s, or 1 h 2 min 3 s. 90,061 s are one day
    // plus 01:01:01; without a format the day isn't shown, and %D brings it out. A doubled percent
    // sign prints one.
    struct Case {
        std::uint32_t ms;
        const char* format;
        const char* text;
    } cases[] = {
        {0, nullptr, "00:00:00"},
        {999, nullptr, "00:00:00"},
        {3'723'500, nullptr, "01:02:03"},
        {90'061'000, nullptr, "01:01:01"},
        {90'061'000, "%D days, %H:%M:%S", "1 days, 01:01:01"},
        {61'000, "%M'%S'' 100%%", "01'01'' 100%"},
    };
    std::uint32_t now = 0;
    for (const Case& c : cases) {
        // The clock moves by differences while the table holds totals. The last step goes
        // backwards: 61,000 - 90,061,000 wraps in 32 bits to 4,204,967,296, so the expected
        // 01'01'' depends on the elapsed milliseconds being counted modulo 2^32.
        clock.Advance(c.ms - now);
        now = c.ms;
        std::string text;
        op.FormatElapsedTime(text, c.format);
        EXPECT_EQ(text, c.text) << c.ms;
    }
}
