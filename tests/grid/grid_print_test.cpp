// Printing a grid: page bands in both page orders, user page breaks, the selection, the header and
// footer blocks with their tokens, and the printing pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_print_device.h"
#include "grid/features/gx_grid_print.h"
#include "grid/features/gx_long_operation.h"
#include "grid/features/gx_range_pools.h"
#include "platform/print_info.h"
#include "tests/app/recording_context.h"
#include "tests/grid/grid_core_fake_window.h"
#include "tests/grid/grid_test_util.h"

namespace {

using Starts = std::vector<std::uint32_t>;

// Lines of equal size: perPage of them fit on a page.
auto Fixed(std::uint32_t perPage, std::uint32_t count)
{
    return [=](std::uint32_t start) -> std::uint32_t {
        const std::uint64_t next = std::uint64_t{start} + perPage;
        return next > count ? GX_INVALID : static_cast<std::uint32_t>(next);
    };
}

} // namespace

TEST(GridPageBands, CutsLinesWithUserBreaksAndAlwaysClosesTheList)
{
    struct Case {
        const char* name;
        std::uint32_t first, last, perPage;
        Starts breaks, expected;
    } cases[] = {
        {"fits on one page", 1, 20, 30, {}, {1, 21}},
        {"three bands", 1, 13, 5, {}, {1, 6, 11, 14}},
        {"breaks at 5 and 25 with all fitting", 1, 20, 30, {5, 25}, {1, 5, 21}},
        {"every break inside the range", 1, 20, 30, {5, 10}, {1, 5, 10, 21}},
        {"a break shortens a band, one per band", 1, 20, 8, {3, 4}, {1, 3, 4, 12, 20, 21}},
        {"breaks at or before the start are passed", 4, 12, 5, {2, 4}, {4, 9, 13}},
        {"a line wider than the page still advances", 1, 3, 0, {}, {1, 2, 3, 4}},
        {"frozen lines fill the page", 3, 5, 0, {}, {3, 4, 5, 6}},
        {"an empty range is one page of headers", 5, 4, 10, {}, {5, 5}},
        {"breaks before the first line are passed", 4, 20, 30, {2, 3, 10}, {4, 10, 21}},
        {"a repeated break starts one page", 1, 20, 30, {10, 10, 15}, {1, 10, 15, 21}},
        {"a break repeated after the bands that fill pages", 1, 20, 8, {15, 15}, {1, 9, 15, 21}},
    };
    for (const Case& c : cases)
        for (const GXAppendUserBreaks append : {AppendUserColBreaks, AppendUserRowBreaks}) {
            const GXPageBands bands =
                GXCalcPageBands(c.first, c.last, c.breaks, 0, Fixed(c.perPage, c.last), append);
            EXPECT_EQ(bands.starts, c.expected)
                << c.name << (append == AppendUserColBreaks ? " (columns)" : " (rows)");
        }
}

TEST(GridPageBands, PagesRunAcrossOrDown)
{
    struct Case {
        int page, order;
        std::size_t row, col;
    } cases[] = {
        {1, 0, 0, 0}, {3, 0, 0, 2}, {4, 0, 1, 0}, {6, 0, 1, 2},
        {1, 1, 0, 0}, {2, 1, 1, 0}, {4, 1, 1, 1}, {6, 1, 1, 2},
    };
    for (const Case& c : cases) {
        const GXPagePosition p = GXPageToBands(c.page, c.order, 2, 3);
        EXPECT_EQ(p.rowBand, c.row) << "page " << c.page << " order " << c.order;
        EXPECT_EQ(p.colBand, c.col) << "page " << c.page << " order " << c.order;
    }
}

class GridPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        GXSetControlFactory(std::make_unique<CGXDefaultControlFactory>()); // cells draw their texts
        wnd.visible = false;
    }
    void TearDown() override { GXSetControlFactory(nullptr); }

    // rows x cols cells of 20 x 100 pixels holding "r<row>c<col>", printed without headers or
    // margins on a page of 500 x 300 pixels at the screen's resolution.
    std::unique_ptr<CGXGridCore> MakeGrid(ROWCOL rows, ROWCOL cols)
    {
        auto grid = std::make_unique<CGXGridCore>(&wnd);
        grid->OnGridInitialUpdate();
        grid->SetRowCount(rows, 0);
        grid->SetColCount(cols, 0);
        grid->SetRowHeight(1, rows, 20, nullptr, 0);
        grid->SetColWidth(1, cols, 100, nullptr, 0);
        for (ROWCOL r = 1; r <= rows; ++r)
            for (ROWCOL c = 1; c <= cols; ++c)
                grid->SetValueRange(CGXRange(r, c, r, c), "r" + std::to_string(r) + "c" + std::to_string(c));
        CGXProperties* p = grid->GetParam()->GetProperties();
        p->m_bPrintRowHeaders = p->m_bPrintColHeaders = false;
        p->m_nTopMargin = p->m_nLeftMargin = p->m_nBottomMargin = p->m_nRightMargin = 0;
        p->m_bCenterHorizontal = false;
        grid->InstallPrint();
        return grid;
    }

    // The cell texts drawn on each page, in drawing order.
    std::vector<std::vector<std::string>> PrintAll(CGXGridCore& grid, platform::PrintInfo& info)
    {
        std::vector<std::vector<std::string>> pages;
        testenv::RecordingContext dc(96, 500, 300);
        grid.OnGridBeginPrinting(dc, info);
        for (info.currentPage = info.minPage; info.currentPage <= info.maxPage; ++info.currentPage) {
            dc.log.clear();
            grid.OnPrepareDC(dc, true);
            grid.OnGridPrint(dc, info);
            std::vector<std::string> cells;
            for (const std::string& line : dc.log) {
                const auto at = line.find(" r");
                if (line.rfind("TextOut", 0) == 0 && at != std::string::npos &&
                    line.find('c', at) != std::string::npos)
                    cells.push_back(line.substr(at + 1, line.find(' ', at + 1) - at - 1));
            }
            pages.push_back(cells);
        }
        grid.OnGridEndPrinting(dc, info);
        return pages;
    }

    grid_test::FakeWindow wnd;
};

TEST_F(GridPrint, SixPagesInEitherOrder)
{
    auto grid = MakeGrid(25, 13); // rows 1-15 | 16-25, columns 1-5 | 6-10 | 11-13
    for (int order : {0, 1}) {
        grid->GetParam()->GetProperties()->m_nPageOrder = order;
        platform::PrintInfo info;
        const auto pages = PrintAll(*grid, info);
        ASSERT_EQ(info.maxPage, 6);
        EXPECT_EQ(info.pageDesc, " / 6");
        ASSERT_EQ(pages.size(), 6u);
        const std::string fourth = order == 0 ? "r16c1" : "r16c6";
        ASSERT_FALSE(pages[3].empty());
        EXPECT_EQ(pages[3].front(), fourth) << "order " << order;
        for (const auto& page : pages)
            EXPECT_EQ(std::count(page.begin(), page.end(), "r16c6") +
                              std::count(page.begin(), page.end(), "r1c1") <=
                          1,
                      true);
    }
}

TEST_F(GridPrint, EveryCellOnExactlyOnePageAndNoneCut)
{
    auto grid = MakeGrid(40, 12);
    grid->SetRowHeight(7, 7, 35, nullptr, 0);
    grid->SetColWidth(4, 4, 130, nullptr, 0);
    platform::PrintInfo info;
    const auto pages = PrintAll(*grid, info);
    std::vector<std::string> all;
    for (const auto& page : pages)
        all.insert(all.end(), page.begin(), page.end());
    EXPECT_EQ(all.size(), 40u * 12u);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
}

// User page breaks before the printed range's first line, or given twice, start no page twice and no
// page before the one printed last: the selection prints on one page per band, each cell once.
TEST_F(GridPrint, BreaksBeforeTheRangeOrGivenTwiceStartEachPageOnce)
{
    auto grid = MakeGrid(14, 3); // the selected lines and every line after them fit on one page
    CGXProperties* p = grid->GetParam()->GetProperties();
    p->m_pageBreaks2 = {3, 12, 12};
    p->m_pageBreaks1 = {1, 2, 2};
    grid->GetParam()->m_selRects.AddTail(CGXRange(10, 2, 14, 3));
    platform::PrintInfo info;
    info.printSelection = true;
    const auto pages = PrintAll(*grid, info);
    using Cells = std::vector<std::string>;
    EXPECT_EQ(pages, (std::vector<Cells>{{"r10c2", "r10c3", "r11c2", "r11c3"},
                                         {"r12c2", "r12c3", "r13c2", "r13c3", "r14c2", "r14c3"}}));
}

TEST_F(GridPrint, OnePageGridAndFrozenRowsRepeat)
{
    auto small = MakeGrid(3, 2);
    platform::PrintInfo one;
    one.pageDesc = "Page 1";
    EXPECT_EQ(PrintAll(*small, one).size(), 1u);
    EXPECT_EQ(one.pageDesc, "Page 1 / 1");

    auto grid = MakeGrid(30, 2);
    grid->SetFrozenRows(1, 0, 0);
    platform::PrintInfo info;
    const auto pages = PrintAll(*grid, info);
    ASSERT_GE(pages.size(), 2u);
    ASSERT_FALSE(pages[1].empty());
    EXPECT_EQ(pages[1].front(), "r1c1") << "the frozen row heads every page";
}

TEST_F(GridPrint, SelectionPrintsTheLastRangeWithoutFrozenLines)
{
    auto grid = MakeGrid(30, 8);
    grid->SetFrozenRows(1, 0, 0);
    grid->GetParam()->m_selRects.AddTail(CGXRange(2, 2, 3, 3));
    grid->GetParam()->m_selRects.AddTail(CGXRange(20, 6, 21, 7));
    platform::PrintInfo info;
    info.printSelection = true;
    const auto pages = PrintAll(*grid, info);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (std::vector<std::string>{"r20c6", "r20c7", "r21c6", "r21c7"}));
}

TEST_F(GridPrint, SelectionChosenWithNothingSelectedPrintsTheVisiblePart)
{
    auto grid = MakeGrid(100, 20);
    grid->SetTopRow(40, 0);
    grid->SetLeftCol(3, 0);
    platform::PrintInfo info;
    info.printSelection = true;
    const auto pages = PrintAll(*grid, info);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(info.maxPage, 1);
    EXPECT_EQ(pages[0].front(), "r40c3");
    EXPECT_EQ(pages[0].back(), "r54c7");
}

TEST_F(GridPrint, TokensAndPageNumbers)
{
    auto grid = MakeGrid(2, 2);
    CGXProperties& p = *grid->GetParam()->GetProperties();
    grid->GetParam()->m_sSheetName = "Survey";
    p.m_tokenTexts[2] = "7";
    p.m_tokenTexts[3] = "9";
    testenv::RecordingContext dc;
    platform::PrintInfo info;
    grid->OnGridBeginPrinting(dc, info); // the properties reach the grid's print feature now
    char year[8];
    const std::time_t now = std::time(nullptr);
    std::strftime(year, sizeof year, "%Y", std::localtime(&now));
    char full[256];
    std::strftime(full, sizeof full, "%c", std::localtime(&now));
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        {"$P/$N", "7/9"},
        {"$p of $n", "7 of 9"},
        {"$D{%Y}", year},
        {"$D", full},
        {"$D{%Y", std::string(full) + "{%Y"},
        {"no tokens $", "no tokens $"},
        {"$X$", "$X$"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.ReplaceTokens(c.text), c.expected) << c.text;
    // The argument in braces is taken from the rest with its braces; without a closing brace there
    // is none and the rest stays.
    const struct Argument {
        const char* rest;
        const char* argument;
        const char* left;
    } arguments[] = {{"{%Y} page", "%Y", " page"}, {"{%Y page", "", "{%Y page"}, {" {%Y}", "", " {%Y}"}};
    for (const Argument& a : arguments) {
        std::string rest = a.rest;
        EXPECT_EQ(p.TakeTokenArgument(rest), a.argument) << a.rest;
        EXPECT_EQ(rest, a.left) << a.rest;
    }

    info.currentPage = 2;
    info.minPage = 1;
    info.maxPage = 4;
    p.m_nFirstPage = 5;
    p.PrintHeaderFooter(dc, info, "Report", grid->GetParam());
    EXPECT_EQ(p.ReplaceTokens("$P/$N $F $R $A"), "6/4 Report Survey Phonara");
    p.m_nFirstPage = -1;
    p.PrintHeaderFooter(dc, info, "Report", grid->GetParam());
    EXPECT_EQ(p.ReplaceTokens("$P"), "2");
    grid->OnGridEndPrinting(dc, info);
    EXPECT_EQ(GXGetLibraryState()->GetFirstGrid(&p), grid.get())
        << "the grid stays the user of its properties that it has been since its initial update";
}

TEST_F(GridPrint, TokensAreReplacedThroughTheTokenTextOfADerivedProperties)
{
    struct TitledProperties : CGXProperties {
        std::string GetTokenText(int index, std::string& rest) override
        {
            return index == 0 ? "Site 4" : CGXProperties::GetTokenText(index, rest);
        }
    };
    auto* param = new CGXGridParam;
    param->SetProperties(new TitledProperties);
    CGXGridCore grid(&wnd);
    grid.SetParam(param);
    grid.OnGridInitialUpdate();
    grid.InstallPrint();
    CGXProperties& p = *param->GetProperties();
    p.m_tokenTexts[2] = "3";
    EXPECT_EQ(p.ReplaceTokens("[$F] $P"), "[Site 4] 3");
}

TEST_F(GridPrint, FooterEndsAtItsDistanceAboveThePageBottom)
{
    auto grid = MakeGrid(2, 2);
    CGXProperties& p = *grid->GetParam()->GetProperties();
    p.m_nBottomMargin = 100; // the grid area ends at 200
    p.m_nDistBottom = 20;    // the footer's last line ends at 280
    testenv::RecordingContext dc(96, 500, 300);
    platform::PrintInfo info;
    grid->OnGridBeginPrinting(dc, info);
    auto topOf = [&](const std::string& text) {
        for (const std::string& line : dc.log)
            if (line.rfind("TextOut " + text + " ", 0) == 0)
                return std::stoi(line.substr(line.rfind(',') + 1));
        return -1;
    };
    dc.log.clear();
    grid->OnGridPrint(dc, info);
    const int oneLine = topOf("1/1");

    // A footer taller than the room below the grid area starts at the grid area's bottom; its
    // lines give the line height.
    for (ROWCOL row = 2; row <= 10; ++row)
        p.m_dataFooter.StoreValueRowCol(row, 3, "line" + std::to_string(row), gxOverride, 0);
    dc.log.clear();
    grid->OnGridPrint(dc, info);
    EXPECT_EQ(topOf("1/1"), 200);
    const int lineHeight = topOf("line2") - 200;
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(topOf("line10"), 200 + 9 * lineHeight);
    // The one line ended at the footer distance above the page's bottom edge.
    EXPECT_EQ(oneLine, 280 - lineHeight);
    grid->OnGridEndPrinting(dc, info);
}

TEST_F(GridPrint, PrintingPoolsLiveFromBeginToEndAndLeaveTheScreensAlone)
{
    GXGetLibraryState()->InstallSpanCellPool();
    GXGetLibraryState()->InstallDelayedRangePool();
    auto grid = MakeGrid(5, 5);
    CGXGridParam* param = grid->GetParam();
    param->m_pFloatedScreen = std::make_unique<CGXSpanCellPool>();
    param->m_pFloatedScreen->SetSpanCellsRowCol(1, 1, 1, 3);
    const CGXSpanCellPool* screen = param->m_pFloatedScreen.get();
    testenv::RecordingContext dc;
    platform::PrintInfo info;
    grid->OnGridBeginPrinting(dc, info);
    EXPECT_NE(param->m_pFloatedPrinter, nullptr);
    EXPECT_NE(param->m_pFloatDelayedPrinter, nullptr);
    grid->OnGridPrint(dc, info);
    grid->OnGridEndPrinting(dc, info);
    EXPECT_EQ(param->m_pFloatedPrinter, nullptr);
    EXPECT_EQ(param->m_pFloatDelayedPrinter, nullptr);
    EXPECT_EQ(param->m_pFloatedScreen.get(), screen);
    CGXRange span;
    EXPECT_TRUE(param->m_pFloatedScreen->GetSpanCellsRowCol(1, 2, span));
    EXPECT_EQ(span.left, 1u);
    EXPECT_EQ(span.right, 3u);
}

namespace {
// A print device whose printer context maps in a mode of its own.
class MappedPrinter : public CGXPrintDevice {
public:
    explicit MappedPrinter(int mode) : printer(300, 500, 300, false) { printer.SetMapMode(mode); }
    platform::DrawingContext* GetPrinterDC() override { return &printer; }
    testenv::RecordingContext printer;
};
} // namespace

// On screen the grid takes its print device's mapping only while it shows printer metrics; a
// printout always maps the screen's resolution to the printer's.
TEST_F(GridPrint, ScreenContextsTakeThePrinterMappingWithPrinterMetrics)
{
    auto grid = MakeGrid(2, 2);
    CGXGridParam* param = grid->GetParam();
    param->SetPrintDevice(new MappedPrinter(platform::MM_ISOTROPIC));
    struct Case {
        bool metrics, printing;
        int mode;
    };
    for (const Case& c :
         {Case{false, false, platform::MM_TEXT}, Case{true, false, platform::MM_ISOTROPIC},
          Case{false, true, platform::MM_ANISOTROPIC}, Case{true, true, platform::MM_ANISOTROPIC}}) {
        SCOPED_TRACE(std::to_string(c.metrics) + " " + std::to_string(c.printing));
        param->m_bPrinterMetrics = c.metrics;
        testenv::RecordingContext dc(144, 500, 300, false);
        grid->OnPrepareDC(dc, c.printing);
        EXPECT_EQ(dc.GetMapMode(), c.mode);
        if (c.mode != platform::MM_TEXT) {
            EXPECT_EQ(dc.GetWindowExt(), (platform::Size{96, 96}));
            EXPECT_EQ(dc.GetViewportExt(), (platform::Size{144, 144}));
        }
    }
}

namespace {
// Counts the requests to fetch every row and column.
class FetchingGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    int fetches = 0;
    void PrepareRowCol(ROWCOL row, ROWCOL col) override
    {
        fetches += row == GX_MAXROWCOL && col == GX_MAXROWCOL;
    }
};
} // namespace

// The grid's print preparation mode decides whether a printout that begins fetches the grid's rows
// first: mode 1 always, mode 2 (the default) not for a preview, other modes never.
TEST_F(GridPrint, ThePrintPreparationModeDecidesWhetherRowsAreFetched)
{
    struct Case {
        std::uint32_t mode;
        bool preview;
        int fetches;
    };
    for (const Case& c : {Case{2, false, 1}, Case{2, true, 0}, Case{1, true, 1}, Case{1, false, 1},
                          Case{0, false, 0}, Case{3, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.preview ? " preview" : " print"));
        FetchingGrid grid(&wnd);
        grid.OnGridInitialUpdate();
        grid.SetRowCount(3, 0);
        grid.SetColCount(3, 0);
        grid.InstallPrint();
        EXPECT_EQ(grid.m_nPrintPrepareMode, 2u);
        grid.m_nPrintPrepareMode = c.mode;
        testenv::RecordingContext dc(96, 500, 300, false);
        platform::PrintInfo info;
        info.preview = c.preview;
        grid.OnGridBeginPrinting(dc, info);
        EXPECT_EQ(grid.fetches, c.fetches);
        grid.OnGridEndPrinting(dc, info);
    }
}

// Beginning a printout shows the wait cursor after the rows are fetched, to its end; an exception
// ends it too.
TEST_F(GridPrint, BeginningAPrintoutShowsTheWaitCursorUntilItsEnd)
{
    const GXLongOperationHooks saved = GXGetLongOperationHooks();
    std::vector<std::string> events;
    GXGetLongOperationHooks().waitCursor = [&](bool on) { events.push_back(on ? "wait" : "wait ends"); };
    struct LoggingGrid : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        std::vector<std::string>* events = nullptr;
        bool fail = false;
        void PrepareRowCol(ROWCOL, ROWCOL) override
        {
            if (events)
                events->push_back("fetch");
        }
        void FreeObjectCache() override
        {
            CGXGridCore::FreeObjectCache();
            if (!events || !IsPrinting())
                return;
            events->push_back("measure");
            if (fail)
                throw std::runtime_error("no printer");
        }
    };
    for (const bool fail : {false, true}) {
        events.clear();
        LoggingGrid grid(&wnd);
        grid.OnGridInitialUpdate();
        grid.SetRowCount(3, 0);
        grid.SetColCount(3, 0);
        grid.InstallPrint();
        grid.events = &events;
        grid.fail = fail;
        testenv::RecordingContext dc(96, 500, 300, false);
        platform::PrintInfo info;
        if (fail)
            EXPECT_THROW(grid.OnGridBeginPrinting(dc, info), std::runtime_error);
        else
            grid.OnGridBeginPrinting(dc, info);
        EXPECT_EQ(events, (std::vector<std::string>{"fetch", "wait", "measure", "wait ends"})) << fail;
        EXPECT_FALSE(grid.IsPrinting());
        grid.OnGridEndPrinting(dc, info);
    }
    GXGetLongOperationHooks() = saved;
}

namespace {

// The standard font is measured through the grid when a printout begins and when each page prints:
// a grid of its own measures its own way; the grid's measure takes the line height with its
// leading and widens the average character by half for a proportional font. Named ranges are kept
// by no feature here.
TEST_F(GridPrint, TheGridMeasuresTheStandardFontOfEveryPrintoutAndPage)
{
    struct MeasuringGrid : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        int measured = 0;
        void MeasureStandardFont(platform::DrawingContext& dc, int& charWidth, int& lineHeight) override
        {
            ++measured;
            CGXGridCore::MeasureStandardFont(dc, charWidth, lineHeight);
        }
    };
    MeasuringGrid grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(3, 0);
    grid.SetColCount(3, 0);
    grid.InstallPrint();
    testenv::RecordingContext dc(96, 500, 300);
    platform::PrintInfo info;
    grid.OnGridBeginPrinting(dc, info);
    EXPECT_EQ(grid.measured, 1);
    info.currentPage = 1;
    grid.OnPrepareDC(dc, true);
    grid.OnGridPrint(dc, info);
    EXPECT_EQ(grid.measured, 2);
    grid.OnGridEndPrinting(dc, info);

    struct Proportional : testenv::RecordingContext {
        using testenv::RecordingContext::RecordingContext;
        platform::TextMetrics GetTextMetrics() const override
        {
            platform::TextMetrics tm = testenv::RecordingContext::GetTextMetrics();
            tm.externalLeading = 2;
            tm.pitchAndFamily |= platform::TMPF_FIXED_PITCH;
            return tm;
        }
    };
    const platform::TextMetrics fixed = dc.GetTextMetrics();
    Proportional proportional(96, 500, 300);
    int charWidth = 0, lineHeight = 0;
    grid.CGXGridCore::MeasureStandardFont(dc, charWidth, lineHeight);
    EXPECT_EQ(charWidth, fixed.aveCharWidth);
    EXPECT_EQ(lineHeight, fixed.height + fixed.externalLeading);
    grid.CGXGridCore::MeasureStandardFont(proportional, charWidth, lineHeight);
    EXPECT_EQ(charWidth, fixed.aveCharWidth * 3 / 2);
    EXPECT_EQ(lineHeight, fixed.height + 2);

    EXPECT_EQ(grid.SetRangeName("Total", CGXRange(1, 1, 2, 2)), 0);
    EXPECT_EQ(grid.DeleteRangeName("Total"), 0);
}

// The printed area is the page less the margins that the grid's own margin operation takes (in the
// printer's pixels), so a grid of its own may print with margins of its own.
TEST_F(GridPrint, ThePrintedAreaIsThePageLessTheMarginsOfTheGridsMarginOperation)
{
    struct OwnMarginsGrid : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        bool keepBottom = false;
        GXRect Printed() const { return m_rectPrint; }
        void AddPrintMargins(platform::DrawingContext& dc, platform::PrintInfo& info) override
        {
            const int bottom = info.drawRect.bottom;
            CGXGridCore::AddPrintMargins(dc, info);
            if (keepBottom)
                info.drawRect.bottom = bottom;
        }
    };
    // 24 rows of 20 units on a page of 500 x 300 units printed at twice the screen's resolution;
    // margins of 50 units at the top and the bottom leave room for 10 rows, the top one alone for 12.
    const struct {
        bool keepBottom;
        GXRect printed;
        int pages;
    } cases[] = {{false, {0, 50, 500, 250}, 3}, {true, {0, 50, 500, 300}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keepBottom ? "the grid's own margins" : "the properties' margins");
        OwnMarginsGrid grid(&wnd);
        grid.keepBottom = c.keepBottom;
        grid.OnGridInitialUpdate();
        grid.SetRowCount(24, 0);
        grid.SetColCount(2, 0);
        grid.SetRowHeight(1, 24, 20, nullptr, 0);
        grid.SetColWidth(1, 2, 100, nullptr, 0);
        CGXProperties* p = grid.GetParam()->GetProperties();
        p->m_bPrintRowHeaders = p->m_bPrintColHeaders = false;
        p->m_nLeftMargin = p->m_nRightMargin = 0;
        p->m_nTopMargin = p->m_nBottomMargin = 50;
        grid.InstallPrint();
        testenv::RecordingContext dc(192, 1000, 600);
        platform::PrintInfo info;
        grid.OnGridBeginPrinting(dc, info);
        EXPECT_EQ(info.maxPage, c.pages);
        const GXRect printed = grid.Printed();
        EXPECT_TRUE(printed == c.printed)
            << printed.left << "," << printed.top << "," << printed.right << "," << printed.bottom;
        grid.OnGridEndPrinting(dc, info);
    }
}

// Each page's header and footer go through the grid, so a grid of its own may print its own.
TEST_F(GridPrint, EachPagesHeaderAndFooterArePrintedThroughTheGrid)
{
    struct HeaderGrid : CGXGridCore {
        using CGXGridCore::CGXGridCore;
        std::vector<int> pages;
        void PrintHeaderFooter(platform::DrawingContext& dc, platform::PrintInfo& info) override
        {
            pages.push_back(info.currentPage);
            CGXGridCore::PrintHeaderFooter(dc, info);
        }
    };
    HeaderGrid grid(&wnd);
    grid.OnGridInitialUpdate();
    grid.SetRowCount(3, 0);
    grid.SetColCount(3, 0);
    grid.InstallPrint();
    testenv::RecordingContext dc(96, 500, 300);
    platform::PrintInfo info;
    grid.OnGridBeginPrinting(dc, info);
    info.currentPage = 1;
    grid.OnPrepareDC(dc, true);
    grid.OnGridPrint(dc, info);
    grid.OnGridEndPrinting(dc, info);
    EXPECT_EQ(grid.pages, std::vector<int>{1});
}

} // namespace
