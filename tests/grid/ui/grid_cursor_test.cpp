// The grid's cursors as Qt shows them, and the pitch rule of the column unit measured on real fonts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QPainter>
#include <QSplitter>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <vector>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/ui/gx_window_lookup.h"
#include "platform/document.h"
#include "platform/cursor.h"
#include "platform/qt/mdi_child_wnd.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/qt_cursor.h"
#include "platform/qt/view.h"
#include "tests/tools/grid_demo_grid.h"

TEST(GridCursor, ResourceCursorsAreDrawnWithAnOutlineAndPointAtTheirHotSpot)
{
    struct Case {
        unsigned id;
        int hotX, hotY;
    } cases[] = {{20190, 8, 8}, {20191, 8, 8},  {20192, 8, 8},  {20193, 8, 8},
                 {20194, 8, 8}, {20195, 8, 15}, {20196, 15, 8}, {20208, 8, 8}, {20209, 8, 8}};
    for (const Case& c : cases) {
        const QCursor cursor = platform::ToQCursor(platform::Cursor{c.id, 0});
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << c.id;
        EXPECT_EQ(cursor.hotSpot(), QPoint(c.hotX, c.hotY)) << c.id;
        const QImage image = platform::CursorResourceImage(c.id);
        ASSERT_FALSE(image.isNull()) << c.id;
        EXPECT_NE(qAlpha(image.pixel(c.hotX, c.hotY)), 0) << "the hot spot lies on the shape: " << c.id;
        // Every black pixel has no transparent neighbour: the white outline closes it.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != 0xFF000000u)
                    continue;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        ASSERT_NE(qAlpha(image.pixel(x + dx, y + dy)), 0) << c.id << " at " << x << "," << y;
            }
    }
    // The row boundary is the column boundary turned: a vertical bar becomes a horizontal one.
    const QImage col = platform::CursorResourceImage(20190), row = platform::CursorResourceImage(20191);
    EXPECT_EQ(col.pixel(8, 1), 0xFF000000u);
    EXPECT_EQ(row.pixel(1, 8), 0xFF000000u);
    EXPECT_TRUE(platform::CursorResourceImage(20197).isNull());
}

TEST(GridCursor, SystemCursorsMapToQtShapes)
{
    EXPECT_EQ(platform::ToQCursor(platform::Cursor{0, platform::IDC_SIZEWE}).shape(), Qt::SizeHorCursor);
    EXPECT_EQ(platform::ToQCursor(platform::Cursor{0, platform::IDC_SIZENS}).shape(), Qt::SizeVerCursor);
    EXPECT_EQ(platform::ToQCursor(platform::Cursor{0, platform::IDC_ARROW}).shape(), Qt::ArrowCursor);
}

TEST(GridCursor, TheGridWindowShowsTheChosenCursor)
{
    GXInit(1536, 0, 0);
    CDemoGrid grid;
    grid.SetShowMessageBoxes(false);
    grid.Setup(50, 8, 640, 400);
    grid.show();
    QApplication::processEvents();
    const GXRect rowHeader = grid.CalcRectFromRowCol(3, 0), data = grid.CalcRectFromRowCol(3, 3);
    ASSERT_TRUE(
        grid.OnGridSetCursor((rowHeader.left + rowHeader.right) / 2, (rowHeader.top + rowHeader.bottom) / 2));
    EXPECT_EQ(grid.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(grid.cursor().hotSpot(), QPoint(15, 8)) << "the row-selecting arrow";
    ASSERT_TRUE(grid.OnGridSetCursor((data.left + data.right) / 2, (data.top + data.bottom) / 2));
    EXPECT_EQ(grid.cursor().shape(), Qt::ArrowCursor);

    if (const char* dir = std::getenv("PHONARA_SHOTS_DIR")) {
        // The nine cursors side by side, magnified, on a grey band.
        QImage sheet(9 * 40, 40, QImage::Format_RGB32);
        sheet.fill(QColor(128, 128, 128));
        QPainter p(&sheet);
        const unsigned ids[] = {20190, 20191, 20192, 20193, 20194, 20195, 20196, 20208, 20209};
        for (int i = 0; i < 9; ++i)
            p.drawImage(QRect(i * 40 + 3, 3, 34, 34), platform::CursorResourceImage(ids[i]));
        p.end();
        sheet.save(QString::fromUtf8(dir) + "/gtrack-cursors.png", "PNG");
    }
}

// Two child frames each holding a view with a grid: with cursors kept to the active view, the pointer
// over a row header of the grid whose view is not the active one shows the default arrow; over the
// active view's grid it shows the row-selecting arrow. Without the switch both grids show it.
TEST(GridCursor, KeptToTheActiveViewAGridElsewhereShowsTheDefaultCursor)
{
    GXInit(1536, 0, 0);
    platform::Document doc;
    platform::MdiFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128));
    CDemoGrid* grids[2] = {nullptr, nullptr};
    platform::MdiChildWnd* children[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        children[i] = new platform::MdiChildWnd;
        platform::CreateContext context{&doc, nullptr, [&grids, i](QWidget* parent) {
                                            auto* view = new platform::View(parent);
                                            grids[i] = new CDemoGrid(view);
                                            return view;
                                        }};
        ASSERT_TRUE(children[i]->LoadFrame(context));
        frame.MdiArea()->addSubWindow(children[i]);
        grids[i]->SetShowMessageBoxes(false);
        grids[i]->Setup(50, 8, 300, 200);
        children[i]->setGeometry(i * 320, 0, 310, 240);
    }
    frame.resize(800, 600);
    frame.show();
    for (platform::MdiChildWnd* child : children)
        child->show();
    frame.activateWindow();
    QTRY_VERIFY(frame.isActiveWindow());

    // The first grid takes the focus: its view becomes the active view.
    frame.MdiArea()->setActiveSubWindow(children[0]);
    grids[0]->setFocus();
    QTRY_COMPARE(GXGetActiveView(), grids[0]->parentWidget());
    ASSERT_EQ(QApplication::focusWidget(), grids[0]);

    auto rowHeaderCursor = [&](CDemoGrid* grid) {
        const GXRect header = grid->CalcRectFromRowCol(3, 0);
        const QPoint at((header.left + header.right) / 2, (header.top + header.bottom) / 2);
        // Moved there from a data cell, so that the cursor is set anew.
        const GXRect data = grid->CalcRectFromRowCol(3, 3);
        QTest::mouseMove(grid, QPoint((data.left + data.right) / 2, (data.top + data.bottom) / 2));
        QTest::mouseMove(grid, at);
        QApplication::processEvents();
        return grid->cursor();
    };
    EXPECT_EQ(rowHeaderCursor(grids[1]).shape(), Qt::BitmapCursor) << "only with the switch on";

    for (CDemoGrid* grid : grids)
        grid->GetParam()->m_bActiveViewOnly = true;
    EXPECT_EQ(rowHeaderCursor(grids[1]).shape(), Qt::ArrowCursor) << "not the active view";
    const QCursor active = rowHeaderCursor(grids[0]);
    EXPECT_EQ(active.shape(), Qt::BitmapCursor) << "the active view";
    EXPECT_EQ(active.hotSpot(), QPoint(15, 8));

    // The second grid takes the focus: the roles change over.
    frame.MdiArea()->setActiveSubWindow(children[1]);
    grids[1]->setFocus();
    QTRY_COMPARE(GXGetActiveView(), grids[1]->parentWidget());
    EXPECT_EQ(rowHeaderCursor(grids[0]).shape(), Qt::ArrowCursor);
    EXPECT_EQ(rowHeaderCursor(grids[1]).shape(), Qt::BitmapCursor);

    // The active view's grid while the focus is in no frame of it: a window of its own has it.
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &elsewhere);
    ASSERT_EQ(GXGetActiveView(), grids[1]->parentWidget());
    EXPECT_EQ(rowHeaderCursor(grids[1]).shape(), Qt::ArrowCursor) << "the focus lies in another frame";
}

// Two grid panes side by side in one child frame, the focus in the first: with cursors kept to the
// active view, the pointer over a row header of the other pane (same frame, focus in that frame, but
// not the active view) shows the default arrow; the focused pane shows the row-selecting arrow.
TEST(GridCursor, KeptToTheActiveViewTheOtherPaneOfTheSameFrameShowsTheDefaultCursor)
{
    GXInit(1536, 0, 0);
    class TwoPanes : public platform::MdiChildWnd {
    public:
        bool OnCreateClient(platform::CreateContext& context) override
        {
            auto* splitter = new QSplitter(this);
            for (CDemoGrid*& grid : grids) {
                platform::View* view = CreateView(context, splitter);
                grid = new CDemoGrid(view);
            }
            setWidget(splitter);
            return true;
        }
        CDemoGrid* grids[2] = {nullptr, nullptr};
    };
    platform::Document doc;
    platform::MdiFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(128));
    auto* child = new TwoPanes;
    platform::CreateContext context{&doc, nullptr, [](QWidget* parent) { return new platform::View(parent); }};
    ASSERT_TRUE(child->LoadFrame(context));
    frame.MdiArea()->addSubWindow(child);
    for (CDemoGrid* grid : child->grids) {
        grid->SetShowMessageBoxes(false);
        grid->Setup(50, 8, 300, 200);
        grid->GetParam()->m_bActiveViewOnly = true;
    }
    child->setGeometry(0, 0, 700, 300);
    frame.resize(800, 600);
    frame.show();
    child->show();
    frame.activateWindow();
    QTRY_VERIFY(frame.isActiveWindow());
    frame.MdiArea()->setActiveSubWindow(child);
    child->grids[1]->setFocus();
    child->grids[0]->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), child->grids[0]);
    QTRY_COMPARE(GXGetActiveView(), child->grids[0]->parentWidget());

    auto rowHeaderCursor = [&](CDemoGrid* grid) {
        const GXRect header = grid->CalcRectFromRowCol(3, 0), data = grid->CalcRectFromRowCol(3, 3);
        QTest::mouseMove(grid, QPoint((data.left + data.right) / 2, (data.top + data.bottom) / 2));
        QTest::mouseMove(grid, QPoint((header.left + header.right) / 2, (header.top + header.bottom) / 2));
        QApplication::processEvents();
        return grid->cursor();
    };
    EXPECT_EQ(rowHeaderCursor(child->grids[1]).shape(), Qt::ArrowCursor) << "the other pane";
    const QCursor active = rowHeaderCursor(child->grids[0]);
    EXPECT_EQ(active.shape(), Qt::BitmapCursor) << "the pane with the focus";
    EXPECT_EQ(active.hotSpot(), QPoint(15, 8));
}

TEST(GridCursor, TheColumnUnitOfAVariablePitchFontIsHalfAgainItsAverageWidth)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    platform::PainterContext dc(image);
    CGXGridCore grid;
    for (const char* face : {"DejaVu Sans", "DejaVu Sans Mono"}) {
        dc.SelectFont(platform::Font(-13, platform::FW_NORMAL, false, face));
        const platform::TextMetrics tm = dc.GetTextMetrics();
        const bool variable = (tm.pitchAndFamily & platform::TMPF_FIXED_PITCH) != 0;
        EXPECT_EQ(variable, std::string(face) == "DejaVu Sans") << face;
        int colUnit = 0, rowUnit = 0;
        grid.GetFontMetrics(dc, colUnit, rowUnit);
        EXPECT_EQ(rowUnit, tm.height + tm.externalLeading) << face;
        EXPECT_EQ(colUnit, variable ? tm.aveCharWidth * 3 / 2 : tm.aveCharWidth) << face;
    }
}

namespace {

// A grid that notes the hit codes of the points its cursor is chosen for.
class HitNotingGrid : public CDemoGrid {
public:
    std::vector<int> codes;
    int HitTest(int x, int y, ROWCOL& row, ROWCOL& col, GXRect* cellRect) override
    {
        codes.push_back(CDemoGrid::HitTest(x, y, row, col, cellRect));
        return codes.back();
    }
};

} // namespace

// In selection-frame mode the current cell covering (2, 2)..(3, 3) is framed at the edges of its
// block: the drag cursor shows at the block's left edge, and not where (2, 2) meets (2, 3) inside
// it. The cursor is chosen through the grid's own hit test.
TEST(GridCursor, ACoveredCurrentCellIsFramedAtTheEdgesOfItsBlock)
{
    GXInit(1536, 0, 0);
    HitNotingGrid grid;
    grid.SetShowMessageBoxes(false);
    grid.Setup(50, 8, 640, 400);
    grid.show();
    QApplication::processEvents();
    grid.GetParam()->SetSelectionFrameMode(1);
    ASSERT_TRUE(grid.SetCoveredCellsRowCol(2, 2, 3, 3, 0, 0));
    grid.SetCurrentCell(2, 2, 0);
    const GXRect first = grid.CalcRectFromClientRowCol(grid.GetClientRow(2), grid.GetClientCol(2));
    const int midY = (first.top + first.bottom) / 2;
    struct Case {
        int x;
        int code;
        bool dragCursor;
    } cases[] = {{first.left + 2, GX_HITSELEDGE, true}, {first.right - 2, GX_HITCELL, false}};
    for (const Case& c : cases) {
        grid.codes.clear();
        ASSERT_TRUE(grid.OnGridSetCursor(c.x, midY));
        EXPECT_EQ(grid.codes, std::vector<int>{c.code}) << c.x;
        EXPECT_EQ(grid.cursor().shape() == Qt::BitmapCursor, c.dragCursor) << c.x;
    }
}
