// The headless side of painting: the drawing-object caches, the printing mode, the read-only
// state, the refresh of changed cells and the views of the grid's document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_old_drawing.h"
#include "platform/document.h"
#include "tests/grid/grid_test_util.h"

namespace {

class PaintWindow : public CGXGridWindow {
public:
    GXRect client{0, 0, 400, 200};
    int invalidations = 0, updates = 0;
    // Indexed by the bar number the grid passes, so only 0 and 1 are valid.
    int min[2] = {0, 0}, max[2] = {0, 0}, pos[2] = {0, 0};
    // The first number becomes the grid's row height unit and the second its column width unit: 15
    // and 10 here.
    GXTextMetrics metrics{15, 10, false};
    std::vector<std::string> messages;

    GXRect GetClientRect() const override { return client; }
    void Invalidate(const GXRect*, bool) override { ++invalidations; }
    void UpdateWindow() override { ++updates; }
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int bar, int lo, int hi, int) override
    {
        min[bar] = lo;
        max[bar] = hi;
    }
    // Returns the position held before the call, not the new one.
    int SetScrollPos(int bar, int p) override { return std::exchange(pos[bar], p); }
    int GetScrollPos(int bar) const override { return pos[bar]; }
    void GetScrollRange(int bar, int& lo, int& hi) const override
    {
        lo = min[bar];
        hi = max[bar];
    }
    void ShowScrollBar(int, bool) override {}
    // Font and the integer argument are ignored, so every font measures alike until a test
    // replaces metrics.
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = metrics;
        return true;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// A data store with computed cells: it can be busy (a status value), report an error after a
// recompute, and records the hooks it is told.
class ComputingData : public CGXData {
public:
    bool busy = false;
    std::string error;
    int resets = 0, updates = 0;
    std::vector<std::pair<ROWCOL, ROWCOL>> shown;

    // The busy state travels only through m_styleStatus; the result stays false either way. The
    // status is set after the base call, so whatever the base does to it cannot overwrite "busy".
    bool IsCellChangedByData(ROWCOL row, ROWCOL col) override
    {
        CGXData::IsCellChangedByData(row, col);
        if (busy)
            m_styleStatus.SetValue("busy");
        return false;
    }
    void OnComputedCellShown(ROWCOL row, ROWCOL col, bool) override { shown.emplace_back(row, col); }
    void UpdateComputedCells(bool) override { ++updates; }
    void ResetComputedCells() override { ++resets; }
    // An empty error means none: text is still assigned, but the result is false.
    bool GetComputedCellsError(std::string& text) override
    {
        text = error;
        return !error.empty();
    }
};

class Listener : public platform::DocumentView {
public:
    std::vector<std::intptr_t> hints;
    void OnDocumentUpdate(DocumentView*, std::intptr_t hint, platform::ArchiveObject*) override
    {
        hints.push_back(hint);
    }
};

} // namespace

class GridPaint : public ::testing::Test {
protected:
    void SetUp() override { grid_test::PinGridEnvironment(); }
    // The grid keeps using wnd, a fixture member, which outlives the grids because they are locals
    // of the test body. The counts are set after the initial update, on a grid that is already set
    // up.
    std::unique_ptr<CGXGridCore> MakeGrid(ROWCOL rows, ROWCOL cols, platform::Document* document = nullptr)
    {
        auto grid = std::make_unique<CGXGridCore>(&wnd, document);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(rows, 0);
        grid->SetColCount(cols, 0);
        return grid;
    }
    PaintWindow wnd;
};

TEST_F(GridPaint, DrawingObjectsAreCachedByTheirRecordsUntilFreed)
{
    auto grid = MakeGrid(5, 5);
    CGXFont font;
    font.SetFaceName("Arial").SetSize(10);
    CGXFont same(font);
    same.GetSharedLogFont(); // holds a shared record: the reference bit differs, the font does not
    const platform::Font& f = grid->GetFontObject(font);
    // Comparing addresses, not values, proves a cache hit rather than an equal second object.
    EXPECT_EQ(&grid->GetFontObject(same), &f);
    EXPECT_EQ(f.faceName, "Arial");
    EXPECT_NE(&grid->GetFontObject(CGXFont(font).SetSize(12)), &f);

    // A system colour (window text, 8) is resolved when the object is built.
    const platform::Brush& brush = grid->LookupOrCreateBrush(CGXBrush(0, GXGetSysColor(8), 0));
    EXPECT_EQ(brush.style, platform::BS_SOLID);
    const platform::Pen& pen = grid->LookupOrCreatePen(CGXPen(2, 3, 0x0000FF));
    EXPECT_TRUE(pen.IsGeometric());
    EXPECT_EQ(pen.style & platform::PS_ENDCAP_MASK, platform::PS_ENDCAP_SQUARE);
    EXPECT_EQ(pen.style & platform::PS_STYLE_MASK, 2u);
    EXPECT_EQ(pen.width, 3);
    EXPECT_EQ(pen.color, 0x0000FFu);
    // Two fonts (sizes 10 and 12), one brush and one pen; the lookup of the equal font added
    // nothing.
    EXPECT_EQ(grid->GetCachedDrawingObjectCount(), 4u);
    // A system without geometric pens gets an ordinary pen of the record's style, width and colour.
    CGXLibraryState* state = GXGetLibraryState();
    // This flag belongs to the whole library, so it is put back right after the lookup, before any
    // check can be affected by it.
    state->m_bWin32s = true;
    const platform::Pen ordinary = grid->LookupOrCreatePen(CGXPen(1, 1, 0x00FF00));
    state->m_bWin32s = false;
    EXPECT_EQ(ordinary, platform::Pen(1, 1, 0x00FF00));
    EXPECT_EQ(grid->GetCachedDrawingObjectCount(), 5u);

    // With the flag up, freeing does nothing and the count stays at 5; with it down, the same call
    // empties the cache. The references f, brush and pen point at cached objects, so none is read
    // after that.
    grid->m_bKeepGDIObjects = true; // as while scrolling
    grid->FreeDrawingObjects();
    EXPECT_EQ(grid->GetCachedDrawingObjectCount(), 5u);
    grid->m_bKeepGDIObjects = false;
    grid->FreeDrawingObjects();
    EXPECT_EQ(grid->GetCachedDrawingObjectCount(), 0u);
    EXPECT_EQ(grid->GetGridDC(), nullptr) << "a headless window gives no client context";
}

TEST_F(GridPaint, PrintingModeUsesItsOwnRectangleUnitsAndTopLeftCell)
{
    auto grid = MakeGrid(100, 20);
    grid->SetFrozenRows(2, 0, 0);
    grid->SetFrozenCols(1, 0, 0);
    grid->SetTopRow(40, 0);
    grid->SetLeftCol(7, 0);
    const GXRect explicitRect{10, 10, 110, 60};
    grid->SetGridRect(true, &explicitRect);
    // Window size and metrics change before printing is switched on, so that values taken for the
    // printer differ from those the screen already holds.
    wnd.client = {0, 0, 640, 480};
    wnd.metrics = {20, 8, false};
    grid->SetPrinting(true, true);
    EXPECT_TRUE(grid->IsPrinting());
    EXPECT_TRUE(grid->GetParam()->GetProperties()->m_bPrinting);
    EXPECT_EQ(grid->GetGridRect(), (GXRect{0, 0, 640, 480})) << "the print rectangle beats the explicit one";
    // Printing starts at the first line that is not frozen, whatever the screen has scrolled to: 2
    // frozen rows give row 3, 1 frozen column gives column 2.
    EXPECT_EQ(grid->GetTopRow(), 3u);
    EXPECT_EQ(grid->GetLeftCol(), 2u);
    EXPECT_EQ(grid->GetRowHeightUnit(), 20);
    EXPECT_EQ(grid->GetColWidthUnit(), 8);

    grid->SetPrinting(false);
    EXPECT_FALSE(grid->GetParam()->GetProperties()->m_bPrinting);
    EXPECT_EQ(grid->GetTopRow(), 40u);
    EXPECT_EQ(grid->GetLeftCol(), 7u);
    // The window still reports 20 at this point, so 15 shows that the screen's unit is stored
    // apart from the printer's.
    EXPECT_EQ(grid->GetRowHeightUnit(), 15) << "the screen's units are left alone";
}

TEST_F(GridPaint, ReadOnlyReachesStylesComposedBeforeTheChange)
{
    auto grid = MakeGrid(5, 5);
    grid->SetCurrentCell(2, 2, 0);
    // These first lookups matter: they compose both styles while the grid is writable, so the
    // later ones would expose a stale style.
    EXPECT_FALSE(grid->LookupStyleRowCol(2, 2).GetReadOnly());
    EXPECT_FALSE(grid->LookupStyleRowCol(3, 3).GetReadOnly());
    EXPECT_TRUE(grid->SetReadOnly(true));
    EXPECT_TRUE(grid->IsReadOnly());
    EXPECT_TRUE(grid->LookupStyleRowCol(2, 2).GetReadOnly()) << "the current cell";
    EXPECT_TRUE(grid->LookupStyleRowCol(3, 3).GetReadOnly()) << "a cached cell";
    EXPECT_FALSE(grid->UpdateReadOnly(true, true)) << "no hint feature answers";

    CGXGridCore bare(&wnd);
    EXPECT_FALSE(bare.SetReadOnly(true)) << "nothing to store without a parameter object";
    EXPECT_FALSE(bare.IsReadOnly());
}

TEST_F(GridPaint, ChangedCellsRefreshFollowsTheDataStore)
{
    auto grid = MakeGrid(5, 5);
    auto* data = new ComputingData;
    grid->GetParam()->SetData(data, true);
    // The new store replaces the one MakeGrid sized, so it needs its own counts; a grid of no rows
    // and columns refuses to refresh, as the end of this test shows.
    data->StoreRowCount(5);
    data->StoreColCount(5);

    // Plain refresh: the window is updated, then repainted at once; the queued ranges are told.
    grid->GetParam()->m_reevaluate.AddTail(CGXRange(3, 6, 3, 6));
    // Building the grid may already have invalidated the window, so only the difference is
    // compared.
    const int before = wnd.invalidations;
    EXPECT_TRUE(grid->RefreshChangedCells());
    EXPECT_EQ(wnd.invalidations, before + 1);
    EXPECT_EQ(wnd.updates, 2);
    EXPECT_EQ(data->shown, (std::vector<std::pair<ROWCOL, ROWCOL>>{{3, 6}}));
    EXPECT_TRUE(grid->GetParam()->m_reevaluate.IsEmpty());
    // Both flags hold only during the refresh. Left up, m_bKeepGDIObjects would stop
    // FreeDrawingObjects from freeing anything.
    EXPECT_FALSE(grid->m_bRefreshOnlyChangedCells);
    EXPECT_FALSE(grid->m_bKeepGDIObjects);

    // Errors after a recompute go to the target, else to the user; both give FALSE.
    data->error = "Circular reference";
    std::string target;
    EXPECT_FALSE(grid->RefreshChangedCells(true, &target));
    EXPECT_EQ(target, "Circular reference");
    EXPECT_EQ(data->updates, 1);
    EXPECT_EQ(data->resets, 2) << "before recomputing and after the error";
    EXPECT_TRUE(wnd.messages.empty());
    EXPECT_FALSE(grid->RefreshChangedCells(true));
    EXPECT_EQ(wnd.messages, std::vector<std::string>{"Circular reference"});
    // The error text is still set here, so the result depends on the recompute argument alone.
    EXPECT_TRUE(grid->RefreshChangedCells(false)) << "without recomputing no error is asked for";

    // A busy data store (a status value for cell 1,1) is not repainted at all.
    data->busy = true;
    const int invalidated = wnd.invalidations;
    EXPECT_FALSE(grid->RefreshChangedCells(true));
    EXPECT_EQ(wnd.invalidations, invalidated);

    auto empty = MakeGrid(0, 0);
    EXPECT_FALSE(empty->RefreshChangedCells());
}

TEST_F(GridPaint, HintsReachTheDocumentsOtherViewsOnlyWhileSwitchedOn)
{
    platform::Document document;
    Listener self, other;
    document.AddView(&self);
    document.AddView(&other);
    auto grid = MakeGrid(3, 3, &document);
    // The switch is off on a new grid, so this first call reaches nobody.
    grid->UpdateAllViews(&self, 7, nullptr);
    EXPECT_TRUE(other.hints.empty());
    grid->SetHintSwitch(true);
    grid->UpdateAllViews(&self, 7, nullptr);
    EXPECT_EQ(other.hints, std::vector<std::intptr_t>{7});
    EXPECT_TRUE(self.hints.empty());
    // The listeners are destroyed before the document, which was declared first, so they are taken
    // off its list while all are alive.
    document.RemoveView(&self);
    document.RemoveView(&other);

    auto alone = MakeGrid(3, 3);
    alone->SetHintSwitch(true);
    alone->UpdateAllViews(nullptr, 1, nullptr); // no document: nothing happens
}

TEST(GridPaintBrushes, BlackAndWhiteFillsSolidBrushesWhiteAndDrawsOthersBlackOnWhite)
{
    // Foreground and background differ from each other and from black and white, so a swapped or
    // unconverted colour shows up.
    const CGXBrush red = CGXBrush().SetColor(0x0000FF).SetBkColor(0x00FF00);
    const CGXBrush hatched = CGXBrush(2, 0x0000FF, 3).SetBkColor(0x00FF00);
    const CGXBrush pattern = CGXBrush().SetPattern(5).SetColor(0x0000FF).SetBkColor(0x00FF00);
    struct Case {
        const char* name;
        CGXBrush brush;
        bool color;
        // Expected values after the mapping. Solid red on green, 0x0000FF and 0x00FF00, turns into
        // 0xFFFFFF and 0x000000; the hatched brush with the same colours gets the reverse,
        // 0x000000 and 0xFFFFFF. The style is kept in each case.
        std::uint32_t style, fore, back;
    } cases[] = {
        {"colour keeps a solid brush", red, true, 0, 0x0000FF, 0x00FF00},
        {"solid fills white", red, false, 0, 0xFFFFFF, 0x000000},
        {"hatched is black on white", hatched, false, 2, 0x000000, 0xFFFFFF},
        {"pattern is black on white", pattern, false, pattern.GetStyle(), 0x000000, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        const CGXBrush drawn = GXDrawnBrush(c.brush, c.color);
        EXPECT_EQ(drawn.GetStyle(), c.style) << c.name;
        EXPECT_EQ(drawn.GetColor(), c.fore) << c.name;
        EXPECT_EQ(drawn.GetBkColor(), c.back) << c.name;
    }
    // Only the colours are replaced: hatch 3 survives the mapping.
    EXPECT_EQ(GXDrawnBrush(hatched, false).GetHatch(), 3u);
}
