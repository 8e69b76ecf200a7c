// The segment map without windows: cells, legend, zoom, exclusion, its spreadsheet exports, the
// keyboard walk and cell sizes; and the rules of the spectrum and text panes and the frame's split.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/tab_file.h"
#include "platform/messages.h"
#include "platform/scroll_bar.h"
#include "surface/surface_graphs.h"
#include "surface/surface_map.h"
#include "surface/surface_views_model.h"
#include "tests/support/test_env.h"
#include "tests/surface/surface_job_fixture.h"
#include "views/profile_model.h"

using namespace surfacetest;
namespace fs = std::filesystem;

namespace {

// The stream is opened in binary so that line ends reach the comparison as written, "\r\n"
// included. A file that can't be opened gives an empty string and no error, so a missing golden
// file shows up as a failed comparison.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Stores the legend as bytes and loads it back, so the tests go through the same parsing as a
// saved legend. The top and the legend are set before BuildMap, which fills the cells' texts from
// them. The map keeps a plain pointer to the job's top surface, so the job must outlive the map;
// the tests declare the job first for that reason.
void FillMap(CSurfaceMap& map, WallJob& job, const std::vector<CParamDef>& legend)
{
    map.m_pTop = job.top.get();
    const std::vector<std::uint8_t> stored = WriteParamDefList(legend);
    map.LoadLegend(stored.data(), stored.size(), CSurfaceMap::kDefaultColors, -2);
    map.BuildMap();
}

// Prepares the wall first and builds the map afterwards, because the cells take their marks from
// the segments at build time. The text indexes follow the legend order given to FillMap: text[1]
// belongs to parameter 27, text[2] to 46. FindCell takes the column before the row, the reverse of
// WallJob::Segment.
TEST(SurfaceMap, CellsCarryTheirQuantitiesAndMarks)
{
    WallJob job;
    job.wall->m_nCursorRow = 0;
    job.wall->m_nCursorColumn = 2;
    // Status bit 0x80 marks a segment as excluded. This is row 2, column 0, so the mark is looked
    // up below with FindCell(0, 2).
    job.Segment(2, 0)->m_nStatus |= 0x80;
    // A segment with a child of its own gives a cell flagged open, checked below with FindCell(1,
    // 2).
    job.Segment(2, 1)->AddChild(new CSurface(0, 0, "inner"));
    CSurfaceMap map;
    FillMap(map, job, {CParamDef(47, 2, 0, 2, -200), CParamDef(27), CParamDef(46), CParamDef(42)});
    // Three rows by three columns less the empty middle leave 8 cells.
    ASSERT_EQ(map.m_cells.size(), 8u);
    EXPECT_EQ(map.m_nMinRow, 0);
    EXPECT_EQ(map.m_nMaxCol, 2);
    // The saved cursor selects its cell and makes its segment current.
    ASSERT_GE(map.m_nSelectedCell, 0);
    const CSurfaceMap::Cell& cursor = map.m_cells[static_cast<std::size_t>(map.m_nSelectedCell)];
    EXPECT_EQ(cursor.column, 2);
    EXPECT_EQ(job.top->GetCurrentSurface(), cursor.segment);
    // The fixture gives this segment an overload of -1.0, which prints as "<0.1", and an area of
    // 0.2, which prints with four decimals. The segment at row 2, column 2 has an overload of
    // 327.0 and prints "+++".
    const CSurfaceMap::Cell& first = map.m_cells[static_cast<std::size_t>(map.FindCell(0, 0))];
    EXPECT_EQ(first.text[1], "<0.1");
    EXPECT_EQ(first.text[2], "0.2000");
    EXPECT_EQ(first.text[3], "     0");
    EXPECT_EQ(map.m_cells[static_cast<std::size_t>(map.FindCell(2, 2))].text[1], "+++");
    EXPECT_TRUE(map.m_cells[static_cast<std::size_t>(map.FindCell(0, 2))].excluded);
    EXPECT_TRUE(map.m_cells[static_cast<std::size_t>(map.FindCell(1, 2))].open);
    EXPECT_EQ(map.FindCell(1, 1), -1) << "the empty middle has no cell";
}

// A stored legend is used only if it can be read and names parameters that the job holds;
// otherwise the four items come from a default list filtered by m_holdsTotal. With no filter the
// list is 47, 48, 63, 64. When 64 is not held, 65 takes the fourth place. When just 66 and 61 are
// held, they fill the first two places and the other two read 1.
TEST(SurfaceMap, LegendFallsBackToTheDefaultList)
{
    WallJob job;
    // The ids are copied into a vector that the returned lambda captures by value. The array
    // behind an initializer_list ends with the call, so capturing the list itself would leave the
    // predicate reading dead memory.
    auto held = [](std::initializer_list<std::int32_t> ids) {
        std::vector<std::int32_t> list(ids);
        return [list](std::int32_t id) { return std::find(list.begin(), list.end(), id) != list.end(); };
    };
    const std::vector<std::uint8_t> foreign = WriteParamDefList({CParamDef(99), CParamDef(98)});
    const std::string damaged = "\x05\x00\x00\x00garbage";
    const struct {
        const char* what;
        const std::uint8_t* data;
        std::size_t bytes;
        std::function<bool(std::int32_t)> holds;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {"nothing stored", nullptr, 0, nullptr, {47, 48, 63, 64}},
        {"nothing held", foreign.data(), foreign.size(), held({47, 48, 61, 63, 65, 67}), {47, 48, 63, 65}},
        {"damaged",
         reinterpret_cast<const std::uint8_t*>(damaged.data()),
         damaged.size(),
         held({66, 61}),
         {66, 61, 1, 1}},
    };
    for (const auto& c : cases) {
        CSurfaceMap map;
        map.m_pTop = job.top.get();
        map.m_holdsTotal = c.holds;
        map.LoadLegend(c.data, c.bytes, CSurfaceMap::kDefaultColors, -2);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(map.m_items[i].def.ParamID, c.ids[i]) << c.what << " item " << i;
        // In each case the first item follows the band choice and has frequency weighting 2,
        // whichever parameter it ended up with.
        EXPECT_TRUE(map.m_bFollowBand[0]) << c.what;
        EXPECT_EQ(map.m_items[0].def.FreqWeighting, 2) << c.what;
    }
}

// The spectrum cursor counts bars, not bands: 0 to 2 are the three bands, 3 is the gap, 4 and 5
// are the bars labelled A and L. Cursor 2 gives band 29 + 2 = 31. The gap and positions outside
// the bars give 100, the same choice as bar 4, while bar 5 gives 101.
TEST(SurfaceMap, BandChoiceFromTheSpectrumCursor)
{
    WallJob job; // bands 29 to 31
    CSurfaceMap map;
    map.m_pTop = job.top.get();
    const struct {
        std::int32_t cursor, choice;
    } cases[] = {{-1, 100}, {0, 29}, {2, 31}, {3, 100}, {4, 100}, {5, 101}, {-7, 100}};
    for (const auto& c : cases) {
        map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, c.cursor);
        EXPECT_EQ(map.m_nBandChoice, c.choice) << c.cursor;
        const CParamDef def = map.ItemDef(0);
        // Choices from 100 up are totals, so the definition carries -327 in place of a band
        // number; only the frequency weighting, 6 for 101 and 2 otherwise, tells the two totals
        // apart.
        EXPECT_EQ(def.Band, c.choice >= 100 ? -327 : c.choice) << c.cursor;
        EXPECT_EQ(def.FreqWeighting, c.choice == 101 ? 6 : 2) << c.cursor;
    }
}

// One negative limit is enough to drop the whole stored zoom, as the second case shows with a
// single -1 among valid limits. A complete zoom is also ignored when m_bSaveZoom is off. Unzoomed
// means the full extent of the wall, here from column 0 to row 2.
TEST(SurfaceMap, StoredZoomWithAnUnsetLimitOpensUnzoomed)
{
    const struct {
        std::array<std::int32_t, 4> zoom;
        bool save;
        int mode;
    } cases[] = {{{0, 1, 1, 2}, true, 2},
                 {{0, -1, 1, 2}, true, 0},
                 {{-1, -1, -1, -1}, true, 0},
                 {{0, 1, 1, 2}, false, 0}};
    for (const auto& c : cases) {
        // Each case gets its own job, so nothing that one map does to the wall's saved zoom can
        // reach the next case.
        WallJob job;
        job.wall->m_zoom = c.zoom;
        CSurfaceMap map;
        map.m_pTop = job.top.get();
        map.m_bSaveZoom = c.save;
        map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -2);
        map.BuildMap();
        EXPECT_EQ(map.m_nZoomMode, c.mode) << c.zoom[1];
        if (c.mode == 0) {
            EXPECT_EQ(map.m_nZoomFirstCol, 0);
            EXPECT_EQ(map.m_nZoomLastRow, 2);
        } else {
            EXPECT_EQ(map.m_nZoomFirstCol, 1);
            EXPECT_EQ(map.m_nZoomLastRow, 1);
        }
    }
}

// The rectangle spans columns 0 and 1 by rows 0 to 2, which is six positions, and the empty middle
// leaves five segments. ExcludeSelection returns how many segments changed, not how many are
// selected: including all eight again at the end also returns 5, because the other three were
// never excluded.
TEST(SurfaceMap, ExcludingARectangleChangesOnlyPresentSegments)
{
    WallJob job;
    CSurfaceMap map;
    FillMap(map, job, {});
    // Rows 1 to 3 of columns 1 and 2 (1-based): covers the empty middle.
    map.SetSelection(map.FindCell(0, 0), map.FindCell(1, 2));
    // The argument is the wanted state. Nothing is excluded yet, so excluding is on offer and
    // including is not.
    EXPECT_TRUE(map.CanExcludeSelection(true));
    EXPECT_FALSE(map.CanExcludeSelection(false));
    EXPECT_EQ(map.ExcludeSelection(true), 5);
    int crossed = 0;
    for (const CSurfaceMap::Cell& c : map.m_cells)
        crossed += c.excluded;
    EXPECT_EQ(crossed, 5);
    EXPECT_EQ(map.m_cells.size(), 8u) << "no segment appears at the empty position";
    // Row 0, column 2 lies just outside the rectangle and must keep its status.
    EXPECT_EQ(job.Segment(0, 2)->m_nStatus & 0x80, 0u);
    map.SetSelection(map.FindCell(0, 0), map.FindCell(2, 2));
    EXPECT_EQ(map.ExcludeSelection(false), 5);
}

TEST(SurfaceMap, SpreadsheetExportMatchesItsGoldenFile)
{
    WallJob job;
    CSurfaceMap map;
    FillMap(map, job, {CParamDef(47, 2, 0, 2, -200), CParamDef(27), CParamDef(46), CParamDef(44)});
    testenv::TempDir dir;
    const fs::path file = dir / "map.txt";
    CTabFile tab;
    platform::FileException error(platform::FileException::none);
    ASSERT_TRUE(tab.Open(file.string(), error));
    map.ExportToSpreadsheet(tab, {"Project", "Job", "Room 12", "Pump"});
    tab.Close();
    const std::string written = ReadFile(file);
    const fs::path golden = testenv::SourcePath("tests/surface/golden/map_export.txt");
    // With this variable set, the golden file is overwritten before the comparison, so that run
    // passes whatever was exported. Check the changed golden file by eye before keeping it.
    if (std::getenv("PHONARA_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << written;
    EXPECT_EQ(written, ReadFile(golden));
    // "(+)" and "(-)" hold each value once: the inward band sits only in "(-)".
    EXPECT_NE(written.find("(-)"), std::string::npos);
}

// Up leads to higher row numbers, and a step passes over empty positions: from row 0, column 1 it
// lands on row 2, since the middle is missing. Home and End go to the first and last cell of the
// row. KeyTarget returns -1 when no cell lies in that direction.
TEST(SurfaceMap, KeysWalkToTheNearestCell)
{
    WallJob job;
    CSurfaceMap map;
    FillMap(map, job, {});
    // Swaps the arguments, so the table can be written row first although FindCell wants the
    // column first.
    auto at = [&](std::int32_t row, std::int32_t column) { return map.FindCell(column, row); };
    const struct {
        std::int32_t row, column;
        unsigned key;
        std::int32_t toRow, toColumn; // -1: nowhere
    } cases[] = {
        {1, 0, platform::VK_RIGHT, 1, 2},   // over the empty middle
        {0, 2, platform::VK_RIGHT, -1, -1}, // no cell further right in any row
        {2, 2, platform::VK_RIGHT, -1, -1}, {0, 1, platform::VK_UP, 2, 1},   {2, 1, platform::VK_UP, -1, -1},
        {1, 0, platform::VK_UP, 2, 0},      {1, 2, platform::VK_LEFT, 1, 0}, {0, 0, platform::VK_END, 0, 2},
        {0, 2, platform::VK_HOME, 0, 0},
    };
    for (const auto& c : cases) {
        const std::int32_t target = map.KeyTarget(at(c.row, c.column), c.key);
        // A negative toRow is compared as plain -1 and is not looked up as a position.
        EXPECT_EQ(target, c.toRow < 0 ? -1 : at(c.toRow, c.toColumn))
            << c.row << "," << c.column << " key " << c.key;
    }
}

// Both axes get the same range and window, so one table row tests both bars. In the last case the
// scale is 100000 / 32768 + 1 = 4 keys a step: the last possible start, 100000 - 1000 + 1 = 99001,
// gives maximum 24750, the start 40000 gives position 10000, and scrolling to position 2 gives key
// 8.
TEST(SurfaceMap, ScrollBarsKeepTheWindowWithinTheSurface)
{
    struct Axis {
        std::int32_t first, last, start, count;
    };
    const struct {
        const char* what;
        Axis axis;
        bool shown;
        int minimum, maximum, page, position;
        std::int64_t scrollTo;
        std::int32_t startAfter;
    } cases[] = {
        {"whole axis", {0, 5, 0, 6}, false, 0, 0, 1, 0, 3, 0},
        {"two of six", {0, 5, 2, 2}, true, 0, 4, 1, 2, 9, 4},
        {"window at the far end", {3, 9, 8, 2}, true, 3, 8, 1, 8, -5, 3},
        {"keys beyond 32768 count in steps", {0, 100000, 40000, 1000}, true, 0, 24750, 1, 10000, 2, 8},
    };
    for (const auto& c : cases) {
        CSurfaceMap map;
        map.m_nMinCol = map.m_nMinRow = c.axis.first;
        map.m_nMaxCol = map.m_nMaxRow = c.axis.last;
        CGraphSurface graph;
        graph.m_nFirstCol = graph.m_nFirstRow = c.axis.start;
        graph.m_nColCount = graph.m_nRowCount = c.axis.count;
        graph.SetGridRange(map.m_nMinCol, map.m_nMaxCol, map.m_nMinRow, map.m_nMaxRow);
        const CGraphSurface::ScrollBarState columns = graph.ColumnBar();
        EXPECT_EQ(columns.shown, c.shown) << c.what;
        if (c.shown) {
            EXPECT_EQ(columns.minimum, c.minimum) << c.what;
            EXPECT_EQ(columns.maximum, c.maximum) << c.what;
            EXPECT_EQ(columns.position, c.position) << c.what;
            EXPECT_GE(columns.page, c.page) << c.what;
            // Rows count down from the top: the top window is position 0.
            const CGraphSurface::ScrollBarState rows = graph.RowBar();
            EXPECT_EQ(rows.minimum, 0) << c.what;
            const std::int64_t scale = std::max(c.axis.first, c.axis.last) / 32768 + 1;
            // The row position is the distance from the window's top row to the last row. For two
            // of six rows starting at 2 the window ends at row 3, so the position is 5 - 3 = 2.
            EXPECT_EQ(rows.position, (c.axis.last - (c.axis.start + c.axis.count - 1)) / scale) << c.what;
        }
        // The scroll is sent even when the bar is hidden; with the whole axis in view the start
        // must stay where it is. Targets beyond either end are clamped: 9 becomes 4 in the second
        // case, and -5 becomes 3 in the third.
        graph.OnHScroll(platform::SB_THUMBPOSITION, static_cast<int>(c.scrollTo), nullptr);
        EXPECT_EQ(graph.m_nFirstCol, c.startAfter) << c.what;
        EXPECT_GE(graph.m_nFirstCol, c.axis.first) << c.what;
        // The sum is taken in 64 bits so that a start near the end of the 32-bit range can't
        // overflow. The limit also allows a window that is larger than the axis.
        EXPECT_LE(std::int64_t(graph.m_nFirstCol) + graph.m_nColCount - 1,
                  std::max(c.axis.last, c.axis.first + c.axis.count - 1))
            << c.what;
        // Scrolling the rows to position 0 shows the top rows.
        graph.OnVScroll(platform::SB_THUMBPOSITION, 0, nullptr);
        EXPECT_EQ(graph.m_nFirstRow, std::max(c.axis.first, c.axis.last - c.axis.count + 1)) << c.what;
    }
}

// Cells keep a shape of about three to two. In the first case 400 / 10 gives width 40 and height
// 26. In the second, cells 26 high would need 520 for 20 rows but only 300 is there, so the height
// becomes 15 and the width 22. A cell is at least 1 by 1, and a single cell in a huge plot stops
// at 100 by 66.
TEST(SurfaceMap, CellSizeFollowsThePlot)
{
    const struct {
        int width, height, columns, rows, cellWidth, cellHeight;
    } cases[] = {{400, 1000, 10, 1, 40, 26},
                 {400, 300, 10, 20, 22, 15},
                 {10, 10, 150, 150, 1, 1},
                 {5000, 5000, 1, 1, 100, 66}};
    for (const auto& c : cases) {
        const SurfaceCellLayout layout = SurfaceCellSize(c.width, c.height, c.columns, c.rows);
        EXPECT_EQ(layout.width, c.cellWidth) << c.width << "x" << c.height;
        EXPECT_EQ(layout.height, c.cellHeight) << c.width << "x" << c.height;
    }
}

// Mostly a test that building and both exports get through bad levels on a large wall. Apart from
// the cell count, the first part checks no output.
TEST(SurfaceMap, HostileSurfacesBuildAndExport)
{
    testenv::TempDir dir;
    const struct {
        const char* what;
        std::function<void(CSurface&)> spoil;
    } cases[] = {
        {"bands missing",
         [](CSurface& s) {
             s.SetSpectrum(1, Bands(4, 29, {-326.0, -327.0, -326.0}));
         }},
        {"excluded", [](CSurface& s) { s.m_nStatus |= 0x80; }},
        {"NaN levels",
         [](CSurface& s) {
             s.SetSpectrum(1, Bands(4, 29, {std::nan(""), std::nan(""), 1e308}));
         }},
    };
    for (const auto& c : cases) {
        auto top = MakeTop(4, 29, 3);
        auto* wall = new CSurface(0, 0, "Wall");
        top->AddChild(wall);
        // 150 rows by 150 columns give the 22500 cells expected below. Each segment is spoiled
        // after AddMeasuredSegment has filled it, so the bad values replace the good ones.
        for (int row = 0; row < 150; ++row)
            for (int column = 0; column < 150; ++column)
                c.spoil(*AddMeasuredSegment(*wall, row, column, 60.0));
        top->SetCurrentSurface(wall);
        CSurfaceMap map;
        map.m_pTop = top.get();
        // Cursor 0 chooses the single band 29 and not a total, so the first legend item reads a
        // spoiled band directly.
        map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, 0);
        map.BuildMap();
        ASSERT_EQ(map.m_cells.size(), 22500u) << c.what;
        CTabFile tab;
        platform::FileException error(platform::FileException::none);
        ASSERT_TRUE(tab.Open((dir / "big.txt").string(), error));
        map.ExportToSpreadsheet(tab, {});
        map.ExportForMapping(tab);
        tab.Close();
    }
    // Positions at the ends of the 32-bit range: the exports walk only the keys present.
    auto top = MakeTop(4, 29, 3);
    auto* wall = new CSurface(0, 0, "Wall");
    top->AddChild(wall);
    AddMeasuredSegment(*wall, INT32_MIN, INT32_MIN, 60.0);
    AddMeasuredSegment(*wall, INT32_MAX, INT32_MAX, 60.0);
    top->SetCurrentSurface(wall);
    CSurfaceMap map;
    map.m_pTop = top.get();
    map.LoadLegend(nullptr, 0, CSurfaceMap::kDefaultColors, -2);
    map.BuildMap();
    CTabFile tab;
    platform::FileException error(platform::FileException::none);
    ASSERT_TRUE(tab.Open((dir / "far.txt").string(), error));
    map.ExportToSpreadsheet(tab, {});
    map.ExportForMapping(tab);
    tab.Close();
    // A loop over every row or column between the two segments would take about four billion
    // steps; the small file shows that the empty keys between them are not written.
    EXPECT_LT(fs::file_size(dir / "far.txt"), 100000u);
    // The two cells share neither row nor column, so a walk may change rows to find its target.
    // The distance between them doesn't fit in 32 bits, so a narrow subtraction would turn the
    // direction round.
    EXPECT_EQ(map.KeyTarget(0, platform::VK_RIGHT), 1);
    EXPECT_EQ(map.KeyTarget(0, platform::VK_LEFT), -1);
    EXPECT_EQ(map.KeyTarget(0, platform::VK_UP), 1);
}

// The top pane takes two fifths of the height but at least 20: 400 gives 160, while 40 would give
// 16 and is raised. The map takes half the width less 9 but at least 47: 600 gives 291, 114 gives
// 48, and 100 would give 41 and is raised.
TEST(SurfaceFrameRules, FirstSplitWithoutSavedPlacement)
{
    const struct {
        int height, width, top, map;
    } cases[] = {
        {400, 600, 160, 291}, {40, 100, 20, 47}, {0, 0, 20, 47}, {1000, 112, 400, 47}, {1000, 114, 400, 48}};
    for (const auto& c : cases) {
        const SurfaceFrameLayout layout = InitialSurfaceFrameLayout(c.height, c.width);
        EXPECT_EQ(layout.topHeight, c.top) << c.height << "x" << c.width;
        EXPECT_EQ(layout.mapWidth, c.map) << c.height << "x" << c.width;
    }
}

// The bar rule is the one the map uses for its band choice, called here directly with three bands
// starting at 29.
TEST(SurfaceSpectrumRules, BarsBandChoiceAndLevelRange)
{
    const struct {
        std::int32_t bar, choice;
    } bars[] = {{0, 29}, {2, 31}, {3, 100}, {4, 100}, {5, 101}, {-1, 100}, {6, 100}};
    for (const auto& c : bars)
        EXPECT_EQ(SurfaceBarBandChoice(c.bar, 3, 29), c.choice) << c.bar;
    // With no bands, bar 0 is not a band, so the choice falls back to 100.
    EXPECT_EQ(SurfaceBarBandChoice(0, 0, 29), 100);

    // The limits are even numbers one step of 2 beyond the levels: 40.5 is cut to 40 and lowered
    // to 38, 71.3 is cut to 70 and raised to 72. Cutting goes toward zero, so -3.0 becomes -2 and
    // then -4. A NaN level counts as 0 before the cut in the bottom limit here, and two missing
    // levels still give a range one unit high.
    const struct {
        double smallest, largest, bottom, top;
    } ranges[] = {
        {-327, -327, -130, -129}, {40.5, 71.3, 38, 72}, {-3.0, 2.5, -4, 4}, {std::nan(""), 60, 0, 62}};
    for (const auto& c : ranges) {
        double bottom = 0, top = 0;
        SurfaceSpectrumLevelRange(c.smallest, c.largest, bottom, top);
        EXPECT_EQ(bottom, c.bottom) << c.smallest;
        EXPECT_EQ(top, c.top) << c.largest;
    }
}

// Six bars are the three bands, the gap, A and L. Segment (0, 2) is the one whose middle band the
// fixture marks with 0x1000, so that bit must appear in status[1]. The gap holds -326.0 and not 0,
// which could pass for a real level.
TEST(SurfaceSpectrumRules, SpectrumOfASegment)
{
    WallJob job;
    const SurfaceSpectrumData data =
        BuildSurfaceSpectrum(*job.top, *job.Segment(0, 2), SurfaceSpectrumItems(nullptr, 0, nullptr),
                             {128, 32768, 255, 0}, nullptr);
    ASSERT_EQ(data.BarCount(), 6);
    EXPECT_EQ(data.labels, (std::vector<std::string>{"", "1000", "", "", "A", "L"}));
    EXPECT_EQ(data.status[1] & 0x1000, 0x1000u) << "the inward band";
    ASSERT_EQ(data.sets.size(), 4u);
    EXPECT_EQ(data.sets[0].values[3], -326.0) << "the gap";
    EXPECT_EQ(data.title.substr(0, 3), "Row");
    // Excluding bands beyond the list is cut to it.
    SetBandsExcluded(*job.top, 1, 10, true);
    EXPECT_EQ(job.top->m_bandMask.GetSize(), 3);
    EXPECT_TRUE(job.top->IsBandExcluded(2));
    EXPECT_FALSE(job.top->IsBandExcluded(0));
}

// Row and column print counted from one, so row 0, column 2 gives 1 and 3 and the name s13. A
// parameter with no text for a segment gives an empty string, unlike a known quantity without a
// usable value, which gives "---".
TEST(SurfaceTextRules, CellTexts)
{
    WallJob job;
    CSurface& s = *job.Segment(0, 2);
    s.m_dOverload = -1.0;
    const struct {
        CParamDef def;
        const char* text;
    } cases[] = {{CParamDef(42), "     1"}, {CParamDef(43), "     3"}, {CParamDef(27), "<0.1"},
                 {CParamDef(44), "s13"},    {CParamDef(2), ""},        {CParamDef(58), "     2"}};
    for (const auto& c : cases)
        EXPECT_EQ(SurfaceTextValue(s, c.def, 100, 4), c.text) << c.def.ParamID;
    // Changed only after the table, since the segment is shared by all the checks. A zero area
    // prints as dashes and not as a number.
    s.SetSegmentArea(0.0);
    EXPECT_EQ(SurfaceTextValue(s, CParamDef(46), 100, 4), "---");
    EXPECT_NE(SurfaceTextTime(s, CParamDef(57), 1).find("12"), std::string::npos);
    // -326.0 stands for a missing value, so the time that printed a 12 a moment ago now prints
    // dashes.
    s.m_dScanTime = -326.0;
    EXPECT_EQ(SurfaceTextTime(s, CParamDef(57), 1), "---");
    // Kind 5 keeps the key it is given, while kind 11 replaces it with a key of its own, so the
    // two do not share saved text settings.
    EXPECT_EQ(SurfaceTextParamKey(5, "TextView PDefs"), "TextView PDefs");
    EXPECT_EQ(SurfaceTextParamKey(11, "TextView PDefs"), "RI Text PDefs");
}

} // namespace

namespace {

// A header of one or two lines gives no line of its own, but the empty row after the header block
// is written all the same; without a header the tab file begins with the data.
TEST(SurfaceSpectrumRules, BothExportsEndEveryHeaderWithAnEmptyRow)
{
    WallJob job;
    CSurfaceMap map;
    FillMap(map, job, {CParamDef(47, 2, 0, 2, -200)});
    const SurfaceSpectrumData data =
        BuildSurfaceSpectrum(*job.top, *job.Segment(0, 2), SurfaceSpectrumItems(nullptr, 0, nullptr),
                             {128, 32768, 255, 0}, nullptr);
    const struct {
        std::vector<std::string> header;
        const char* begins; // the file's first characters
    } cases[] = {
        {{"Project"}, "\r\n"},
        {{"Project", "Job"}, "\r\n"},
        {{"Project", "Job", "Room 12"}, "Room 12\r\n\r\n"},
        {{}, ""},
    };
    testenv::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.size());
        // Pane 0 is the map's export and pane 1 the spectrum's; both must follow the same header
        // rule. They write to the same path in turn, so each file is read back before the next is
        // opened.
        for (int pane = 0; pane < 2; ++pane) {
            const fs::path file = dir / "export.txt";
            CTabFile tab;
            platform::FileException error(platform::FileException::none);
            ASSERT_TRUE(tab.Open(file.string(), error));
            if (pane == 0)
                map.ExportToSpreadsheet(tab, c.header);
            else
                ExportSurfaceSpectrum(tab, data, c.header, "dB");
            tab.Close();
            const std::string written = ReadFile(file);
            const std::string begins = c.begins;
            // Compares one character more than the header block, so an extra empty row would fail
            // too. For three header lines that is 11 characters plus the first of the data, "I"
            // for the map and "d" for the spectrum; without a header the data must start at the
            // very first character.
            EXPECT_EQ(written.substr(0, begins.size() + 1), begins + (pane == 0 ? "I" : "d"))
                << (pane == 0 ? "map" : "spectrum");
        }
    }
}

// Uses the segment with one inward band between two outward ones, so the golden file covers both
// signs in a single spectrum.
TEST(SurfaceSpectrumRules, SpreadsheetExportPutsInwardBandsInTheMinusColumn)
{
    WallJob job;
    const SurfaceSpectrumData data =
        BuildSurfaceSpectrum(*job.top, *job.Segment(0, 2), SurfaceSpectrumItems(nullptr, 0, nullptr),
                             {128, 32768, 255, 0}, nullptr);
    testenv::TempDir dir;
    CTabFile tab;
    platform::FileException error(platform::FileException::none);
    ASSERT_TRUE(tab.Open((dir / "spectrum.txt").string(), error));
    ExportSurfaceSpectrum(tab, data, {"Project", "Job", "Room 12"}, "dB");
    tab.Close();
    const std::string written = ReadFile(dir / "spectrum.txt");
    const fs::path golden = testenv::SourcePath("tests/surface/golden/spectrum_export.txt");
    if (std::getenv("PHONARA_WRITE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << written;
    EXPECT_EQ(written, ReadFile(golden));
}

} // namespace
