// Painting through the drawing context offscreen: the current cell's bands in an inverted
// selection, patterns and margins on a printer, changed-cells drawing, the grid's own context,
// fonts, and paints while printing or while the scroll bars change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_data.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/features/gx_old_drawing.h"
#include "platform/print_info.h"
#include "platform/qt/painter_context.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

constexpr QRgb kMagenta = 0xFFFF00FF;

std::uint32_t PaintPx(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return static_cast<std::uint32_t>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}

QImage Filled(int w, int h, QRgb color, int dpi = 96)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
    image.fill(color);
    return image;
}

void SaveShot(const QImage& image, const char* name)
{
    // Screenshots for people to look at; the folder is outside the tests' own files.
    if (const char* dir = std::getenv("PHONARA_SHOTS_DIR"))
        image.save(QString::fromUtf8(dir) + "/" + name, "PNG");
}

// A data store that reports a fixed set of cells as changed by the data.
class ChangedData : public CGXData {
public:
    std::set<std::pair<ROWCOL, ROWCOL>> changed;
    bool IsCellChangedByData(ROWCOL row, ROWCOL col) override
    {
        CGXData::IsCellChangedByData(row, col);
        return changed.count({row, col}) > 0;
    }
};

// A grid with a client context of its own that records which context each cell is drawn with.
class ContextGrid : public CDemoGrid {
public:
    struct ImageHolder {
        QImage image{8, 8, QImage::Format_RGB32};
    };
    // A context that owns the image it draws into.
    struct ClientContext : ImageHolder, platform::PainterContext {
        ClientContext() : platform::PainterContext(image) {}
    };
    int created = 0;
    std::vector<platform::DrawingContext*> drawnWith;
    std::set<std::pair<ROWCOL, ROWCOL>> ownBackground; // cells drawn with their own background
    std::unique_ptr<platform::DrawingContext> CreateGridClientDC() override
    {
        ++created;
        return std::make_unique<ClientContext>();
    }
    void DrawItem(platform::DrawingContext& dc, ROWCOL row, ROWCOL col, const GXRect& rect,
                  const CGXStyle& style) override
    {
        drawnWith.push_back(GetGridDC());
        if (GetDrawBackground())
            ownBackground.insert({row, col});
        CDemoGrid::DrawItem(dc, row, col, rect, style);
    }
    int zoom = 100;
    int GetZoom() const override { return zoom; }
    std::vector<std::array<int, 4>> reservedCalls;
    int ReservedFeatureB9(int a, int b, int c, int d) override
    {
        reservedCalls.push_back({a, b, c, d});
        return 0;
    }
    GXWindowHandle LastFocus() const { return m_pLastFocus; }
};

class GridPaintUi : public ShownGridTest<ContextGrid> {
protected:
    void SetUp() override { ShowGrid(1000, 20); }
    void Key(int key, const QString& text = QString()) { Press(key, Qt::NoModifier, text); }
    QImage Paint(QRgb background)
    {
        QImage image = Filled(grid->width(), grid->height(), background);
        QPainter painter(&image);
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        grid->OnGridDraw(dc);
        return image;
    }
};

} // namespace

TEST_F(GridPaintUi, CurrentCellInTheInvertedSelectionKeepsBandsOfItsOwnColour)
{
    // Pixels across the left, right, top and bottom edges of the cell (10, 10, 50, 40): white where
    // a band inverted the inverted cell back, black where the cell stays inverted.
    struct Case {
        bool rightBottom;
        int left, right, top, bottom; // band widths
    } cases[] = {{false, 3, 2, 3, 2}, {true, 2, 3, 2, 3}};
    grid->GetParam()->m_wCurrentCellFrameMode = 1;
    grid->SetCurrentCell(2, 2, 0);
    const GXRect cell{10, 10, 50, 40};
    for (const Case& c : cases) {
        grid->GetParam()->m_bLinesAtRightBottom = c.rightBottom;
        QImage image = Filled(60, 50, 0xFFFFFFFF);
        platform::PainterContext dc(image);
        grid->DrawInvertCell(dc, 2, 2, cell);
        const int midX = 30, midY = 25;
        EXPECT_EQ(PaintPx(image, cell.left + c.left - 1, midY), 0xFFFFFFu) << c.rightBottom;
        EXPECT_EQ(PaintPx(image, cell.left + c.left, midY), 0u) << c.rightBottom;
        EXPECT_EQ(PaintPx(image, cell.right - c.right, midY), 0xFFFFFFu) << c.rightBottom;
        EXPECT_EQ(PaintPx(image, cell.right - c.right - 1, midY), 0u) << c.rightBottom;
        EXPECT_EQ(PaintPx(image, midX, cell.top + c.top - 1), 0xFFFFFFu) << c.rightBottom;
        EXPECT_EQ(PaintPx(image, midX, cell.top + c.top), 0u) << c.rightBottom;
        EXPECT_EQ(PaintPx(image, midX, cell.bottom - c.bottom), 0xFFFFFFu) << c.rightBottom;
        EXPECT_EQ(PaintPx(image, midX, cell.bottom - c.bottom - 1), 0u) << c.rightBottom;
        // Every corner pixel belongs to exactly one band.
        for (auto [x, y] : {std::pair{10, 10}, {49, 10}, {10, 39}, {49, 39}})
            EXPECT_EQ(PaintPx(image, x, y), 0xFFFFFFu) << c.rightBottom << " " << x << "," << y;
    }
    grid->GetParam()->m_bLinesAtRightBottom = false;

    // In the default mode the current cell stays as it is; the others of the selection invert.
    grid->GetParam()->m_wCurrentCellFrameMode = 2;
    QImage image = Filled(60, 50, 0xFFFFFFFF);
    platform::PainterContext dc(image);
    grid->DrawInvertCell(dc, 2, 2, cell);
    EXPECT_EQ(PaintPx(image, 30, 25), 0xFFFFFFu);
    grid->DrawInvertCell(dc, 3, 2, cell);
    EXPECT_EQ(PaintPx(image, 30, 25), 0u);

    grid->GetParam()->m_wCurrentCellFrameMode = 1;
    grid->GetParam()->m_selRects.AddTail(CGXRange(2, 1, 4, 3));
    QImage shot = Paint(0xFFFFFFFF);
    SaveShot(shot, "gpaint-selection-current-bands.png");
    const GXRect current = grid->CalcRectFromRowCol(2, 2);
    EXPECT_EQ(PaintPx(shot, current.left + 1, current.top + 8), 0xFFFFFFu) << "band";
    EXPECT_NE(PaintPx(shot, current.left + 5, current.top + 8), 0xFFFFFFu) << "inverted inside";
}

TEST_F(GridPaintUi, PatternsReachAPrinterAsABitmapStretchedFromScreenPixels)
{
    const CGXBrush brush = CGXBrush().SetPattern(5).SetColor(0x0000FF).SetBkColor(0xFFFFFF);
    QImage screen = Filled(16, 16, 0xFF00FF00);
    {
        platform::PainterContext dc(screen);
        grid->FillBrushRect(dc, {0, 0, 16, 16}, brush);
    }
    std::set<std::uint32_t> colours;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            colours.insert(PaintPx(screen, x, y));
    ASSERT_EQ(colours, (std::set<std::uint32_t>{0x0000FFu, 0xFFFFFFu})) << "a two-colour pattern";

    // A 384-dpi printer prepared by the grid: each screen pixel of the pattern is 4 x 4 device pixels.
    QImage printed = Filled(64, 64, 0xFF00FF00, 384);
    {
        QPainter painter(&printed);
        platform::PainterContext dc(painter, platform::DeviceKind::Printer);
        grid->OnPrepareDC(dc, true);
        grid->FillBrushRect(dc, {0, 0, 16, 16}, brush);
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(PaintPx(printed, 4 * x + 1, 4 * y + 2), PaintPx(screen, x, y)) << x << "," << y;
}

TEST_F(GridPaintUi, PrintMarginsMoveTheDrawingRectangleInDevicePixels)
{
    CGXProperties* properties = grid->GetParam()->GetProperties();
    properties->m_nLeftMargin = 96;
    properties->m_nTopMargin = 144;
    properties->m_nRightMargin = 48;
    properties->m_nBottomMargin = 24;
    struct Case {
        int dpi;
        bool prepared;
        platform::Rect expected;
    } cases[] = {{192, true, {192, 288, 1504, 1952}}, {192, false, {96, 144, 1552, 1976}}};
    for (const Case& c : cases) {
        QImage device = Filled(8, 8, 0xFFFFFFFF, c.dpi);
        QPainter painter(&device);
        platform::PainterContext dc(painter, platform::DeviceKind::Printer);
        if (c.prepared)
            grid->OnPrepareDC(dc, true);
        platform::PrintInfo info;
        info.drawRect = {0, 0, 1600, 2000};
        grid->AddPrintMargins(dc, info);
        EXPECT_EQ(info.drawRect, c.expected) << c.prepared;
    }
}

TEST_F(GridPaintUi, OnlyChangedCellsAreDrawnAndTheirRowsQueued)
{
    auto* data = new ChangedData;
    grid->GetParam()->SetData(data, true);
    data->StoreRowCount(1000);
    data->StoreColCount(20);
    data->changed = {{2, 3}, {4, 1}};
    grid->GetParam()->m_reevaluate.DeleteAll();
    grid->m_bRefreshOnlyChangedCells = true;
    QImage image = Filled(grid->width(), grid->height(), kMagenta);
    {
        QPainter painter(&image);
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        grid->OnDrawTopLeftBottomRight(1, 1, 5, 4, dc);
    }
    grid->m_bRefreshOnlyChangedCells = false;
    auto painted = [&](ROWCOL r, ROWCOL c) {
        const GXRect rect = grid->CalcRectFromRowCol(r, c);
        return PaintPx(image, rect.left + rect.Width() / 2, rect.top + rect.Height() / 2) != 0xFF00FFu;
    };
    for (ROWCOL r = 1; r <= 5; ++r)
        for (ROWCOL c = 1; c <= 4; ++c) {
            const bool expected = (r == 2 && c >= 3) || r == 4;
            EXPECT_EQ(painted(r, c), expected) << r << "," << c;
        }
    // The cells left of the first changed one of a drawn row, and all cells of other rows, keep
    // their pixels in a buffered paint.
    EXPECT_EQ(grid->GetExcludeRects().size(), 20u - 2u - 4u);
    std::vector<std::pair<ROWCOL, ROWCOL>> queued;
    for (const CGXRange& range : grid->GetParam()->m_reevaluate)
        queued.emplace_back(range.top, range.left);
    EXPECT_EQ(queued, (std::vector<std::pair<ROWCOL, ROWCOL>>{{2, 5}, {4, 5}})) << "row, next column";
    grid->GetParam()->m_reevaluate.DeleteAll();
}

TEST_F(GridPaintUi, GridContextIsTheDrawingsWhileOneRunsElseACachedClientContext)
{
    // The grid measured its size units in a context of its own while it was set up.
    grid->ReleaseGridDC();
    grid->created = 0;
    platform::DrawingContext* outside = grid->GetGridDC();
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(grid->GetGridDC(), outside);
    EXPECT_EQ(grid->created, 1);
    EXPECT_EQ(outside->GetFont().faceName, grid->GetFontObject(grid->GetStandardStyle().GetFont()).faceName);

    QImage image = Filled(grid->width(), grid->height(), 0xFFFFFFFF);
    platform::PainterContext dc(image);
    grid->drawnWith.clear();
    grid->OnDrawTopLeftBottomRight(1, 1, 2, 2, dc);
    ASSERT_FALSE(grid->drawnWith.empty());
    for (platform::DrawingContext* used : grid->drawnWith)
        EXPECT_EQ(used, &dc);

    grid->ReleaseGridDC();
    EXPECT_NE(grid->GetGridDC(), nullptr);
    EXPECT_EQ(grid->created, 2) << "made again after a release";
    grid->FreeDrawingObjects();
    EXPECT_EQ(grid->GetCachedDrawingObjectCount(), 0u);
}

TEST_F(GridPaintUi, FontsAreSkippedWhenEqualAndZoomedOtherwise)
{
    QImage image = Filled(8, 8, 0xFFFFFFFF);
    platform::PainterContext dc(image);
    CGXStyle arial, courier, plain;
    arial.SetFont(CGXFont().SetFaceName("Arial").SetSize(10));
    courier.SetFont(CGXFont().SetFaceName("Courier New").SetSize(10));
    const platform::Font before = dc.GetFont();
    EXPECT_FALSE(grid->LoadFont(dc, arial, &arial).has_value()) << "the same font";
    EXPECT_FALSE(grid->LoadFont(dc, plain, &arial).has_value()) << "no font of its own";
    EXPECT_EQ(dc.GetFont().faceName, before.faceName);
    const std::optional<platform::Font> old = grid->LoadFont(dc, courier, &arial);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->faceName, before.faceName);
    EXPECT_EQ(dc.GetFont().faceName, "Courier New");

    grid->zoom = 150;
    grid->LoadFont(dc, arial);
    EXPECT_EQ(dc.GetFont().height, grid->GetFontObject(CGXFont().SetFaceName("Arial").SetSize(15)).height);
}

TEST_F(GridPaintUi, PrintingStoresTheEditAndPaintsNothingOnScreen)
{
    grid->SetCurrentCell(2, 2, 0);
    Key(Qt::Key_F2);
    Key(0, "4");
    Key(0, "2");
    CGXControl* control = grid->GetCurrentCellControl();
    ASSERT_TRUE(control && control->IsActive());
    grid->SetPrinting(true);
    EXPECT_FALSE(control->IsActive());
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "42");
    const QImage image = Paint(kMagenta);
    EXPECT_EQ(image, Filled(grid->width(), grid->height(), kMagenta)) << "nothing painted while printing";
    grid->SetPrinting(false);
    EXPECT_NE(Paint(kMagenta), image);
}

TEST_F(GridPaintUi, AGivenGridRectangleIsFramedOnAllFourSidesDirectOrBuffered)
{
    const GXRect rect{20, 20, 300, 200};
    grid->SetGridRect(true, &rect);
    const int midX = 160, midY = 110;
    const struct Case {
        bool buffered;
        int right, bottom; // where the right and bottom lines lie
    } cases[] = {{false, rect.right, rect.bottom}, {true, rect.right - 1, rect.bottom - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffered ? "buffered" : "direct");
        grid->SetBufferedDrawing(c.buffered);
        Paint(0xFFFFFFFF); // the first paint may only set the scroll bars for the new rectangle
        const QImage image = Paint(0xFFFFFFFF);
        EXPECT_EQ(PaintPx(image, rect.left - 1, midY), 0u) << "left";
        EXPECT_EQ(PaintPx(image, midX, rect.top - 1), 0u) << "top";
        EXPECT_EQ(PaintPx(image, c.right, midY), 0u) << "right";
        EXPECT_EQ(PaintPx(image, midX, c.bottom), 0u) << "bottom";
        EXPECT_EQ(PaintPx(image, rect.left - 2, midY), 0xFFFFFFu) << "one pixel wide";
        EXPECT_EQ(PaintPx(image, midX, rect.top - 2), 0xFFFFFFu) << "one pixel wide";
    }
}

TEST_F(GridPaintUi, EveryPaintCallsTheReservedFrontEndAndForgetsTheLastFocusWindow)
{
    QWidget otherWindow; // a window that is not the grid
    const GXWindowHandle other = static_cast<const QWidget*>(&otherWindow);
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "update lock set" : "update lock off");
        grid->GetParam()->m_bLockUpdate = locked;
        grid->OnGridSetFocus(other);
        ASSERT_EQ(grid->LastFocus(), other);
        grid->reservedCalls.clear();
        Paint(kMagenta);
        EXPECT_EQ(grid->reservedCalls, (std::vector<std::array<int, 4>>{{0, 0, 1, 0}}));
        EXPECT_EQ(grid->LastFocus(), nullptr);
    }
    grid->GetParam()->m_bLockUpdate = false;
}

TEST_F(GridPaintUi, APaintThatChangesTheScrollRangeOnlyInvalidates)
{
    EXPECT_NE(Paint(kMagenta).pixel(100, 100), kMagenta);
    grid->SetRowCount(5, 0); // stored without a redraw: the scroll bar still shows 1,000 rows
    EXPECT_EQ(Paint(kMagenta), Filled(grid->width(), grid->height(), kMagenta));
    const QImage next = Paint(kMagenta);
    EXPECT_NE(next.pixel(100, 30), kMagenta) << "the next paint draws the new layout";
}

TEST_F(GridPaintUi, NeighboursOfOneColourShareOneBackgroundFillAndTheOldWayDrawsTheSamePixels)
{
    // A red block of two rows and three columns, a lone blue cell and a green one beside it, and
    // texts in every cell of the painted area.
    auto colour = [&](ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right, std::uint32_t rgb) {
        CGXStyle style;
        style.SetInterior(CGXBrush().SetColor(rgb));
        grid->SetStyleRange(CGXRange(top, left, bottom, right), style, gxOverride, 0);
    };
    colour(2, 2, 3, 4, 0x0000FF);
    colour(5, 2, 5, 2, 0xFF0000);
    colour(5, 3, 5, 3, 0x00FF00);
    for (ROWCOL r = 1; r <= 6; ++r)
        for (ROWCOL c = 1; c <= 5; ++c)
            grid->SetValueRange(CGXRange(r, c, r, c), std::to_string(r * 10 + c), gxOverride, 0);
    grid->SetCurrentCell(8, 8, 0);

    auto paint = [&] {
        grid->ownBackground.clear();
        QImage image = Filled(grid->width(), grid->height(), kMagenta);
        QPainter painter(&image);
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        grid->OnDrawTopLeftBottomRight(0, 0, 8, 6, dc);
        return image;
    };
    const QImage rowRuns = paint();
    grid->InstallOldDrawing();
    const QImage joined = paint();

    // The block and the run are filled once; the lone cells paint their own background.
    for (ROWCOL r = 2; r <= 3; ++r)
        for (ROWCOL c = 2; c <= 4; ++c)
            EXPECT_FALSE(grid->ownBackground.count({r, c})) << r << "," << c;
    EXPECT_TRUE(grid->ownBackground.count({5, 2}));
    EXPECT_TRUE(grid->ownBackground.count({5, 3}));
    const GXRect first = grid->CalcRectFromRowCol(2, 2), last = grid->CalcRectFromRowCol(3, 4);
    EXPECT_EQ(PaintPx(joined, first.left + 1, first.top + 1), 0x0000FFu);
    EXPECT_EQ(PaintPx(joined, last.right - 3, last.bottom - 3), 0x0000FFu);
    EXPECT_TRUE(rowRuns == joined) << "joined fills give the pixels of row-by-row fills";

    // The old way: every cell draws its own background, with the same texts and pixels.
    grid->GetParam()->m_bOldDrawing = true;
    const QImage oldStyle = paint();
    grid->GetParam()->m_bOldDrawing = false;
    SaveShot(oldStyle, "old-style.png");
    SaveShot(joined, "joined-backgrounds.png");
    int differing = 0;
    for (int y = 0; y < joined.height(); ++y)
        for (int x = 0; x < joined.width(); ++x)
            differing += PaintPx(joined, x, y) != PaintPx(oldStyle, x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(PaintPx(oldStyle, first.left + 1, first.top + 1), 0x0000FFu);
}

TEST_F(GridPaintUi, AJoinedRunGrowsRightThenDownWhileEveryCellOfItsColumnsMatches)
{
    // Cells coloured red (r) or blue (b) in rows 2-4, columns 2-4; the expected cells that still
    // paint their own background after the joined fills.
    struct Case {
        const char* name;
        std::vector<std::string> layout; // rows 2-4, columns 2-4; '.' the standard background
        std::set<std::pair<ROWCOL, ROWCOL>> own;
    } cases[] = {
        {"an L joins its top row, the foot stays alone", {"rr.", "r..", "..."}, {{3, 2}}},
        {"a square joins", {"rr.", "rr.", "..."}, {}},
        {"another colour ends the run", {"rbr", "...", "..."}, {{2, 2}, {2, 3}, {2, 4}}},
        {"a run goes down until a column differs", {"rr.", "rr.", "rb."}, {{4, 2}, {4, 3}}},
        {"single column runs join downwards", {"r..", "r..", "r.b"}, {{4, 4}}},
    };
    for (const Case& c : cases) {
        CGXStyle standard;
        standard.SetInterior(grid->GetStandardStyle().GetInterior());
        grid->SetStyleRange(CGXRange(1, 1, 6, 6), standard, gxOverride, 0);
        for (ROWCOL r = 0; r < 3; ++r)
            for (ROWCOL k = 0; k < 3; ++k) {
                const char ch = c.layout[r][k];
                if (ch == '.')
                    continue;
                CGXStyle style;
                style.SetInterior(CGXBrush().SetColor(ch == 'r' ? 0x0000FF : 0xFF0000));
                grid->SetStyleRange(CGXRange(r + 2, k + 2, r + 2, k + 2), style, gxOverride, 0);
            }
        grid->InstallOldDrawing();
        grid->ownBackground.clear();
        QImage image = Filled(grid->width(), grid->height(), kMagenta);
        {
            QPainter painter(&image);
            platform::PainterContext dc(painter, platform::DeviceKind::Display);
            grid->OnDrawTopLeftBottomRight(1, 1, 5, 5, dc);
        }
        std::set<std::pair<ROWCOL, ROWCOL>> own;
        for (const auto& cell : grid->ownBackground)
            if (cell.first >= 2 && cell.first <= 4 && cell.second >= 2 && cell.second <= 4)
                own.insert(cell);
        EXPECT_EQ(own, c.own) << c.name;
        for (ROWCOL r = 0; r < 3; ++r)
            for (ROWCOL k = 0; k < 3; ++k) {
                const GXRect rect = grid->CalcRectFromRowCol(r + 2, k + 2);
                const char ch = c.layout[r][k];
                const std::uint32_t want = ch == 'r' ? 0x0000FFu : ch == 'b' ? 0xFF0000u : 0xFFFFFFu;
                EXPECT_EQ(PaintPx(image, rect.right - 4, rect.top + rect.Height() / 2), want)
                    << c.name << " " << r << k;
            }
    }
}

TEST_F(GridPaintUi, BordersAreDrawnWhereTheGridLinesAreNotShown)
{
    // Cell (2, 2) has a red bottom and a green right border; no grid line of either direction is
    // shown. Drawn by the grid itself and by the old-drawing feature.
    CGXProperties* properties = grid->GetParam()->GetProperties();
    properties->m_bDisplayHorzLines = properties->m_bDisplayVertLines = false;
    CGXStyle style;
    style.SetBorders(3, CGXPen(0, 1, 0x0000FF)).SetBorders(1, CGXPen(0, 1, 0x00FF00));
    grid->SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0);
    for (const bool oldDrawing : {false, true}) {
        if (oldDrawing) {
            grid->InstallOldDrawing();
            grid->GetParam()->m_bOldDrawing = true;
        }
        const QImage image = Paint(0xFFFFFFFF);
        const GXRect cell = grid->CalcRectFromRowCol(2, 2);
        EXPECT_EQ(PaintPx(image, (cell.left + cell.right) / 2, cell.bottom - 1), 0x0000FFu) << oldDrawing;
        EXPECT_EQ(PaintPx(image, cell.right - 1, (cell.top + cell.bottom) / 2), 0x00FF00u) << oldDrawing;
        const GXRect plain = grid->CalcRectFromRowCol(4, 4);
        EXPECT_EQ(PaintPx(image, (plain.left + plain.right) / 2, plain.top), 0xFFFFFFu)
            << "no grid line " << oldDrawing;
    }
}

namespace {

// A grid whose cell (1, 1) takes the control a caller gives, and which notes the contexts it
// measures its size units in.
class MeasuredGrid : public CDemoGrid {
public:
    unsigned firstCellControl = 0;
    std::vector<const platform::DrawingContext*> measuredIn;
    std::map<std::pair<ROWCOL, ROWCOL>, int> composed; // cell styles read, per cell
    void GetFontMetrics(platform::DrawingContext& dc, int& colUnit, int& rowUnit) override
    {
        measuredIn.push_back(&dc);
        CDemoGrid::GetFontMetrics(dc, colUnit, rowUnit);
    }
    bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind) override
    {
        const bool found = CDemoGrid::GetStyleRowCol(row, col, style, modifyType, kind);
        if (kind == 0)
            ++composed[{row, col}];
        if (kind >= 0 && row == 1 && col == 1 && firstCellControl) {
            style.SetControl(firstCellControl);
            return true;
        }
        return found;
    }
};

class GridPaintCaches : public ShownGridTest<MeasuredGrid> {
protected:
    void SetUp() override { ShowGrid(100, 20); }
};

} // namespace

TEST_F(GridPaintCaches, FreeingTheCachesLetsGoOfTheGridContextAndTheCurrentCellsControl)
{
    // The grid's own context carries the standard font at the zoom of its making: a zoom makes a
    // new one with the larger font.
    const int before = grid->GetGridDC()->GetTextMetrics().height;
    grid->SetZoom(200);
    EXPECT_GT(grid->GetGridDC()->GetTextMetrics().height, before * 3 / 2);

    // The current cell's style names another control: once the caches are freed, the cell's
    // control is the one its style now names.
    CGXControl* edit = grid->GetCurrentCellControl();
    ASSERT_EQ(edit, grid->GetRegisteredControl(GX_IDS_CTRL_EDIT));
    grid->firstCellControl = GX_IDS_CTRL_HEADER;
    grid->Redraw(GX_INVALIDATE);
    EXPECT_EQ(grid->GetCurrentCellControl(), grid->GetRegisteredControl(GX_IDS_CTRL_HEADER));
}

TEST_F(GridPaintCaches, APaintMeasuresTheSizeUnitsInTheContextItPaints)
{
    // The first paint may only set the scroll bars; the second draws.
    for (int i = 0; i < 2; ++i) {
        QImage image = Filled(grid->width(), grid->height(), kMagenta);
        QPainter painter(&image);
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        grid->measuredIn.clear();
        grid->OnGridDraw(dc);
        if (i == 1) {
            const std::vector<const platform::DrawingContext*> painted{&dc};
            EXPECT_EQ(grid->measuredIn, painted);
        }
    }
}

TEST_F(GridPaintCaches, AZoomGivesTheSizeUnitsThatTheNextPaintMeasures)
{
    // The units measured when the zoom changes are the ones the window's next paint finds, also
    // where a zoomed font's size is rounded.
    for (const int zoom : {35, 80, 150, 100}) {
        grid->SetZoom(zoom);
        const std::pair<int, int> zoomed{grid->GetRowHeightUnit(), grid->GetColWidthUnit()};
        grid->measuredIn.clear();
        grid->repaint();
        ASSERT_FALSE(grid->measuredIn.empty()) << zoom;
        EXPECT_EQ(std::make_pair(grid->GetRowHeightUnit(), grid->GetColWidthUnit()), zoomed) << zoom;
    }
}

TEST_F(GridPaintCaches, ScrollingKeepsTheStylesOfTheOldTopRowAndLeftColumn)
{
    QScrollBar* bars[] = {grid->VScrollBar(), grid->HScrollBar()};
    for (QScrollBar* bar : bars) {
        grid->repaint();
        ASSERT_TRUE(bar->isVisible());
        const ROWCOL top = grid->GetTopRow(), left = grid->GetLeftCol();
        // The scroll paints the row or column scrolled in, and frees the caches as every paint does.
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        ASSERT_TRUE(grid->GetTopRow() != top || grid->GetLeftCol() != left);
        grid->composed.clear();
        struct Cell {
            ROWCOL row, col;
            int composed;
        } cells[] = {{top, left + 3, 0}, {top + 5, left, 0}, {top + 5, left + 3, 1}};
        for (const Cell& c : cells) {
            grid->LookupStyleRowCol(c.row, c.col);
            EXPECT_EQ(grid->composed[std::make_pair(c.row, c.col)], c.composed) << c.row << "," << c.col;
        }
    }
}
