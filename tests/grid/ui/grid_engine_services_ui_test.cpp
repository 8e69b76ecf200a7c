// The grid's cell background service, drawn offscreen: a covered block's background is filled
// through the grid's own (overridable) background drawing, once, over the whole block.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "grid/engine/gx_style.h"
#include "platform/qt/painter_context.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Notes each rectangle the grid passes to its overridable background drawing, then lets the base
// class draw it, so the test can check both the calls and the pixels. The fixture paints the shown
// grid into an image, and the noted list then holds the calls since that paint began.
class BackgroundNotingGrid : public CDemoGrid {
public:
    using CDemoGrid::CDemoGrid;
    std::vector<GXRect> backgrounds;
    void DrawCellBackground(platform::DrawingContext& dc, const GXRect& rect, const CGXStyle& style) override
    {
        backgrounds.push_back(rect);
        CDemoGrid::DrawCellBackground(dc, rect, style);
    }
};

class CellBackground : public ShownGridTest<BackgroundNotingGrid> {
protected:
    void SetUp() override { ShowGrid(20, 8); }
    QImage Paint()
    {
        QImage image(grid->width(), grid->height(), QImage::Format_RGB32);
        // Magenta differs from the block's red, so an unpainted pixel cannot pass for a filled
        // one.
        image.fill(0xFFFF00FF);
        QPainter painter(&image);
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        // Drops rectangles noted by earlier drawing, which would upset the count.
        grid->backgrounds.clear();
        grid->OnGridDraw(dc);
        return image;
    }
};

} // namespace

TEST_F(CellBackground, ACoveredBlockIsFilledThroughTheGridsBackgroundDrawingOverItsWholeRectangle)
{
    CGXStyle red;
    // Red sits in the low byte here: 0x0000FF reads back as qRgb(255, 0, 0).
    red.SetInterior(CGXBrush(0, 0x0000FF, 0)).SetValue("");
    // Only the top-left cell is red, so red in cell (5, 4) must come from the block's fill.
    ASSERT_TRUE(grid->SetStyleRange(CGXRange(3, 2, 3, 2), red));
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(3, 2, 5, 4));
    // Keeps the current cell outside rows 3-5, columns 2-4.
    grid->SetCurrentCell(10, 6, 0);

    const QImage image = Paint();
    const GXRect first = grid->CalcRectFromRowColEx(3, 2, 3, 2);
    const GXRect last = grid->CalcRectFromRowColEx(5, 4, 5, 4);
    const GXRect block{first.left, first.top, last.right, last.bottom};
    // Must stop the test on an empty list, since the next check reads element 0.
    ASSERT_EQ(grid->backgrounds.size(), 1u) << "one fill for the block, none for plain cells";
    EXPECT_EQ(grid->backgrounds[0], block);
    EXPECT_EQ(image.pixel(block.right - 4, block.bottom - 4), qRgb(255, 0, 0))
        << "the block's interior reaches its far corner";
}
