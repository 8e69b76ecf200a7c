// Cells that span, drawn offscreen: a covered block, a merged run and a floating text each look
// exactly like one cell drawn by the test over their rectangle; floating text follows typing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_float_cells.h"
#include "grid/features/gx_merge_cells.h"
#include "grid/features/gx_span_drawing.h"
#include "platform/qt/painter_context.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

void SpannedSaveShot(const QImage& image, const char* name)
{
    if (const char* dir = std::getenv("PHONARA_SHOTS_DIR"))
        image.save(QString::fromUtf8(dir) + "/" + name, "PNG");
}

class SpannedCells : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        ShowGrid(30, 10);
        grid->SetCurrentCell(12, 8, 0);
        // Cells that may float and be floated over.
        CGXStyle floating;
        floating.SetFloatCell(true).SetFloodCell(true);
        ASSERT_TRUE(grid->SetStyleRange(CGXRange().SetTable(), floating));
    }
    QImage Paint()
    {
        QImage image(grid->width(), grid->height(), QImage::Format_RGB32);
        image.fill(0xFFFF00FF);
        QPainter painter(&image);
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        grid->OnGridDraw(dc);
        return image;
    }
    void Value(ROWCOL row, ROWCOL col, const std::string& text)
    {
        ASSERT_TRUE(grid->SetValueRange(CGXRange(row, col, row, col), text, 0, 0));
    }
    void Values(const CGXRange& range, const std::string& text)
    {
        for (ROWCOL r = range.top; r <= range.bottom; ++r)
            for (ROWCOL c = range.left; c <= range.right; ++c)
                Value(r, c, text);
    }
    std::string Floated(ROWCOL row, ROWCOL col)
    {
        CGXRange r;
        if (!grid->m_pFloatCellsImp->GetFloatedCellsRowCol(grid.get(), row, col, r))
            return "-";
        return std::to_string(r.left) + ".." + std::to_string(r.right);
    }
    // Widths of columns 2 to 6 such that text of row 8 column 2 needs two and a half of them.
    void SizeColumnsForText(const std::string& text)
    {
        platform::DrawingContext* dc = grid->GetGridDC();
        ASSERT_NE(dc, nullptr);
        const int need = dc->GetTextExtent(text).cx + 4;
        grid->ReleaseGridDC();
        ASSERT_TRUE(grid->SetColWidth(2, 6, need * 2 / 5, nullptr, GX_INVALIDATE));
    }
};

// The rectangle of one cell itself, not of a span it lies in.
GXRect OwnRect(CDemoGrid& grid, ROWCOL row, ROWCOL col)
{
    return grid.CalcRectFromRowColEx(row, col, row, col);
}

// The reference: the grid without spans and with the spans' cells empty, then, for each span, its
// rectangle filled and its top-left cell drawn over all of it, the outer line pixels kept.
void DrawOneCell(CDemoGrid& grid, QImage& image, const QImage& plain, const CGXRange& span)
{
    const GXRect a = OwnRect(grid, span.top, span.left);
    const GXRect b = OwnRect(grid, span.bottom, span.right);
    const GXRect rect{a.left, a.top, b.right, b.bottom};
    {
        QPainter painter(&image);
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        const CGXStyle& style = grid.LookupStyleRowCol(span.top, span.left);
        grid.FillBrushRect(dc, rect, style.GetInterior());
        grid.DrawItem(dc, span.top, span.left, rect, style);
    }
    // The outer edges keep their grid lines, but not where an inner line of the plain grid met them.
    auto nearInner = [](int v, const std::vector<int>& inner) {
        for (int i : inner)
            if (v == i)
                return true;
        return false;
    };
    std::vector<int> innerX, innerY;
    for (ROWCOL c = span.left + 1; c <= span.right; ++c)
        innerX.push_back(OwnRect(grid, span.top, c).left);
    for (ROWCOL r = span.top + 1; r <= span.bottom; ++r)
        innerY.push_back(OwnRect(grid, r, span.left).top);
    // (The neighbours' lines reach one pixel into the top and left edges, inner ones included.)
    for (int x = rect.left; x < rect.right; ++x) {
        image.setPixel(x, rect.top, plain.pixel(x, rect.top));
        if (!nearInner(x, innerX))
            image.setPixel(x, rect.bottom - 1, plain.pixel(x, rect.bottom - 1));
    }
    for (int y = rect.top; y < rect.bottom; ++y) {
        image.setPixel(rect.left, y, plain.pixel(rect.left, y));
        if (!nearInner(y, innerY))
            image.setPixel(rect.right - 1, y, plain.pixel(rect.right - 1, y));
    }
}

TEST_F(SpannedCells, CoveredMergedAndFloatingCellsLookLikeOneCellOverTheirRectangles)
{
    const std::string text = "Noise floor measured at night";
    SizeColumnsForText(text);
    const CGXRange covered(2, 2, 4, 4), merged(6, 2, 6, 4), floated(8, 2, 8, 4);
    CGXStyle merge;
    merge.SetMergeCell(GX_MERGE_HORZ | GX_MERGE_COMPVALUE);
    ASSERT_TRUE(grid->SetStyleRange(merged, merge));
    Values(covered, "");
    Values(merged, "");
    Values(CGXRange(8, 2, 8, 6), "");
    QImage plain = Paint();

    Value(2, 2, "Covered block");
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(covered.top, covered.left, covered.bottom, covered.right));
    grid->SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
    Values(merged, "A");
    grid->SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
    Value(8, 2, text);
    ASSERT_EQ(Floated(8, 3), "2..4");
    QImage spanned = Paint();
    SpannedSaveShot(spanned, "spanned-cells.png");

    QImage reference = plain.copy();
    for (const CGXRange& span : {covered, merged, floated})
        DrawOneCell(*grid, reference, plain, span);
    SpannedSaveShot(reference, "spanned-cells-reference.png");
    int differing = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            if (spanned.pixel(x, y) != reference.pixel(x, y) && ++differing < 10)
                ADD_FAILURE() << x << "," << y << " " << std::hex << spanned.pixel(x, y) << " "
                              << reference.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // The inner grid lines are gone: the plain grid has a line inside the block where the
    // covered one has the cell's interior.
    const GXRect inner = OwnRect(*grid, 3, 3);
    int linePixels = 0;
    for (int x = inner.left; x < inner.right; ++x)
        linePixels += plain.pixel(x, inner.top) != spanned.pixel(x, inner.top);
    EXPECT_GT(linePixels, 0);
}

// Every cell of a covered block, a merged run and a floating text has the span's whole rectangle;
// a cell outside them keeps its own.
TEST_F(SpannedCells, EveryCellOfASpanHasTheSpansRectangle)
{
    const std::string text = "Noise floor measured at night";
    SizeColumnsForText(text);
    const CGXRange covered(2, 2, 4, 4), merged(6, 2, 6, 4), floated(8, 2, 8, 4);
    ASSERT_TRUE(grid->SetStyleRange(merged, CGXStyle().SetMergeCell(GX_MERGE_HORZ | GX_MERGE_COMPVALUE)));
    Values(CGXRange(8, 2, 8, 6), "");
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(covered.top, covered.left, covered.bottom, covered.right));
    grid->SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
    Values(merged, "A");
    grid->SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
    Value(8, 2, text);
    ASSERT_EQ(Floated(8, 3), "2..4");
    for (const CGXRange& span : {covered, merged, floated}) {
        const GXRect whole = grid->CalcRectFromRowColEx(span.top, span.left, span.bottom, span.right);
        ASSERT_GT(whole.Width(), grid->GetColWidth(span.left));
        for (ROWCOL r = span.top; r <= span.bottom; ++r)
            for (ROWCOL c = span.left; c <= span.right; ++c)
                EXPECT_EQ(grid->CalcRectFromRowCol(r, c), whole) << r << "," << c;
    }
    EXPECT_EQ(grid->CalcRectFromRowCol(10, 3), grid->CalcRectFromRowColEx(10, 3, 10, 3));
    EXPECT_EQ(grid->CalcRectFromRowCol(8, 5), grid->CalcRectFromRowColEx(8, 5, 8, 5)) << "past the text";
}

// Notes the flag word each cell of a span is drawn with.
class FlagsSeen : public CGXDrawSpannedCellsImp {
public:
    std::map<std::pair<ROWCOL, ROWCOL>, unsigned> seen;
    bool DrawSpannedCell(CGXGridCore* grid, GXDrawingContext& ctx, std::uint32_t r, std::uint32_t c,
                         unsigned flags) override
    {
        seen[{ctx.row[r], ctx.col[c]}] = flags;
        return CGXDrawSpannedCellsImp::DrawSpannedCell(grid, ctx, r, c, flags);
    }
};

TEST_F(SpannedCells, EachCellOfASpanIsDrawnWithItsFlagWord)
{
    const CGXRange merged(6, 2, 6, 4);
    ASSERT_TRUE(grid->SetStyleRange(merged, CGXStyle().SetMergeCell(GX_MERGE_HORZ | GX_MERGE_COMPVALUE)));
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(2, 2, 3, 3));
    grid->SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
    Values(merged, "A");
    FlagsSeen seen;
    CGXAbstractDrawSpannedCellsImp* const installed = grid->m_pDrawSpannedCellsImp;
    grid->m_pDrawSpannedCellsImp = &seen;
    const QImage withFlags = Paint();
    grid->m_pDrawSpannedCellsImp = installed;
    EXPECT_EQ(withFlags, Paint()) << "drawn as without the observer";
    constexpr unsigned kSpanBits = GX_CF_COVERED | GX_CF_SPANFOLLOWER;
    const struct {
        ROWCOL row, col;
        unsigned bits;
    } cases[] = {
        {2, 2, GX_CF_COVERED},
        {2, 3, GX_CF_COVERED | GX_CF_SPANFOLLOWER},
        {3, 2, GX_CF_COVERED | GX_CF_SPANFOLLOWER},
        {6, 2, GX_CF_MERGEDORFLOATED},
        {6, 4, GX_CF_MERGEDORFLOATED | GX_CF_SPANFOLLOWER},
        {5, 2, 0},
    };
    for (const auto& c : cases) {
        const auto found = seen.seen.find({c.row, c.col});
        ASSERT_NE(found, seen.seen.end()) << c.row << "," << c.col;
        EXPECT_EQ(found->second & kSpanBits, c.bits) << c.row << "," << c.col;
    }
}

TEST_F(SpannedCells, ACoveredBlockKeepsTheBordersOfTheCellsAlongItsEdges)
{
    const CGXPen red(0, 3, 0x0000FF), blue(0, 2, 0xFF0000);
    ASSERT_TRUE(grid->SetStyleRange(CGXRange(4, 2, 4, 2), CGXStyle().SetBorders(3, red)));
    ASSERT_TRUE(grid->SetStyleRange(CGXRange(3, 3, 3, 3), CGXStyle().SetBorders(1, blue)));
    // A border inside the block is not an edge of it.
    ASSERT_TRUE(grid->SetStyleRange(CGXRange(2, 2, 2, 2), CGXStyle().SetBorders(3, red)));
    ASSERT_TRUE(grid->SetCoveredCellsRowCol(2, 2, 4, 3));
    const QImage image = Paint();
    SpannedSaveShot(image, "covered-block-borders.png");
    auto count = [&](const GXRect& strip, QRgb color) {
        int n = 0;
        for (int y = strip.top; y < strip.bottom; ++y)
            for (int x = strip.left; x < strip.right; ++x)
                n += image.pixel(x, y) == color;
        return n;
    };
    const QRgb redPixel = qRgb(255, 0, 0), bluePixel = qRgb(0, 0, 255);
    const GXRect bottomLeft = OwnRect(*grid, 4, 2), bottomRight = OwnRect(*grid, 4, 3);
    const GXRect underCol2{bottomLeft.left + 1, bottomLeft.bottom - 3, bottomLeft.right - 1,
                           bottomLeft.bottom};
    EXPECT_EQ(count(underCol2, redPixel), underCol2.Width() * 3) << "the bottom border of (4,2)";
    const GXRect underCol3{bottomRight.left + 1, bottomRight.top, bottomRight.right - 1, bottomRight.bottom};
    EXPECT_EQ(count(underCol3, redPixel), 0) << "(4,3) has no border";
    const GXRect topLeft = OwnRect(*grid, 2, 2);
    EXPECT_EQ(count({topLeft.left, topLeft.top, topLeft.right, topLeft.bottom + 1}, redPixel), 0)
        << "the top-left cell's bottom border lies inside the block";
    const GXRect middleRight = OwnRect(*grid, 3, 3);
    const GXRect rightOfRow3{middleRight.right - 2, middleRight.top + 1, middleRight.right,
                             middleRight.bottom - 1};
    EXPECT_EQ(count(rightOfRow3, bluePixel), rightOfRow3.Height() * 2) << "the right border of (3,3)";
    const GXRect rightOfRow2 = OwnRect(*grid, 2, 3);
    EXPECT_EQ(count(rightOfRow2, bluePixel), 0);
}

TEST_F(SpannedCells, TheCurrentCellInsideAMergedRunFramesTheWholeRun)
{
    const CGXRange merged(6, 2, 6, 4);
    ASSERT_TRUE(grid->SetStyleRange(merged, CGXStyle().SetMergeCell(GX_MERGE_HORZ | GX_MERGE_COMPVALUE)));
    grid->SetMergeCellsMode(GX_MERGE_EVALUATEONCE, false);
    Values(merged, "A");
    const QImage elsewhere = Paint();
    grid->SetCurrentCell(6, 3, 0);
    ASSERT_FALSE(grid->IsActiveCurrentCell());
    const QImage current = Paint();
    SpannedSaveShot(current, "merged-run-current.png");
    // The frame runs along the run's left edge, in column 2, away from the current cell's own column.
    const GXRect first = grid->CalcRectFromRowCol(6, 2);
    int framed = 0;
    for (int y = first.top + 2; y < first.bottom - 2; ++y)
        for (int x = first.left; x < first.left + 4; ++x)
            framed += current.pixel(x, y) != elsewhere.pixel(x, y);
    EXPECT_GT(framed, 0) << "no frame around the merged run";
}

TEST_F(SpannedCells, FloatingTextStopsAtFilledCellsFrozenColumnsAndTypedText)
{
    const std::string text = "Noise floor measured at night";
    SizeColumnsForText(text);
    grid->SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
    Values(CGXRange(8, 2, 8, 6), "");
    Value(8, 2, text);
    EXPECT_EQ(Floated(8, 2), "2..4") << "two and a half columns: over two of the three neighbours";
    Value(8, 9, "fits");
    EXPECT_EQ(Floated(8, 9), "-") << "a text that fits its cell makes no span";

    // Typing into the second neighbour cuts the span at once, before the edit ends.
    grid->SetCurrentCell(8, 4);
    Type("x");
    EXPECT_EQ(Floated(8, 2), "2..3");
    Key(Qt::Key_Escape);
    EXPECT_EQ(Floated(8, 2), "2..4") << "cancelled: the text floats on again";

    // A filled neighbour stops it; emptied again, the text floats on.
    Value(8, 3, "y");
    EXPECT_EQ(Floated(8, 2), "-");
    Value(8, 3, "");
    EXPECT_EQ(Floated(8, 2), "2..4");

    // Never into the first column after the frozen columns.
    ASSERT_TRUE(grid->SetFrozenCols(2, 0));
    Values(CGXRange(10, 1, 10, 4), "");
    Value(10, 1, text);
    EXPECT_EQ(Floated(10, 1), "1..2") << "inside the frozen columns it floats";
    Value(10, 1, "");
    Value(10, 2, text);
    EXPECT_EQ(Floated(10, 2), "-") << "column 3 is the first after the frozen columns";

    // Header cells never float, and with the mode off nothing does.
    grid->SetFloatCellsMode(GX_FLOAT_DISABLED, false);
    EXPECT_EQ(Floated(8, 2), "-");

    // Another mode is stored but keeps no pools: nothing floats, and the grid still draws.
    grid->SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
    grid->SetFloatCellsMode(3, false);
    EXPECT_EQ(grid->GetFloatCellsMode(), 3u);
    EXPECT_EQ(grid->GetParam()->m_pFloatedScreen, nullptr);
    Value(8, 3, "");
    Paint();
    EXPECT_EQ(Floated(8, 2), "-");
}

TEST_F(SpannedCells, ActivatingAnEditCellEvaluatesItsFloatingTextAtOnce)
{
    const std::string text = "Noise floor measured at night";
    SizeColumnsForText(text);
    Values(CGXRange(8, 2, 8, 6), "");
    grid->SetCurrentCell(8, 2, 0);
    Value(8, 2, text);
    grid->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
    ASSERT_EQ(Floated(8, 2), "-") << "nothing before drawing";
    auto* edit = dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl());
    ASSERT_NE(edit, nullptr);
    edit->SetActive(true);
    EXPECT_EQ(Floated(8, 2), "2..4");
}

// Text set into the active editor from outside (SetCurrentText, SetValue) floats at once.
TEST_F(SpannedCells, TextSetIntoTheActiveEditCellFloatsAtOnce)
{
    const std::string text = "Noise floor measured at night";
    SizeColumnsForText(text);
    Values(CGXRange(8, 2, 8, 6), "");
    grid->SetCurrentCell(8, 2, 0);
    grid->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
    auto* edit = dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl());
    ASSERT_NE(edit, nullptr);
    edit->SetActive(true);
    ASSERT_EQ(Floated(8, 2), "-");
    edit->SetCurrentText(text);
    EXPECT_EQ(Floated(8, 2), "2..4");
    edit->SetValue("");
    EXPECT_EQ(Floated(8, 2), "-");
    edit->SetValue(text);
    EXPECT_EQ(Floated(8, 2), "2..4");
}

// Notes the ranges queued for floating.
class DelaysSeen : public CGXGridFloatCellsImp {
public:
    std::vector<CGXRange> delayed;
    void DelayFloatCells(CGXGridCore* grid, const CGXRange& range, std::uint32_t lastCol) override
    {
        delayed.push_back(range);
        CGXGridFloatCellsImp::DelayFloatCells(grid, range, lastCol);
    }
};

// Where the grid agrees to a cancelled edit, the cell's floating text is queued again.
TEST_F(SpannedCells, ACancelledEditQueuesTheCellsFloatingText)
{
    grid->SetCurrentCell(8, 2, 0);
    auto* edit = dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl());
    ASSERT_NE(edit, nullptr);
    DelaysSeen seen;
    CGXAbstractGridFloatCellsImp* const installed = grid->m_pFloatCellsImp;
    grid->m_pFloatCellsImp = &seen;
    const bool agreed = edit->OnCanceledEditing();
    grid->m_pFloatCellsImp = installed;
    EXPECT_TRUE(agreed);
    ASSERT_EQ(seen.delayed.size(), 1u);
    EXPECT_EQ(seen.delayed[0], CGXRange(8, 2, 8, 2));
}

TEST_F(SpannedCells, DelayedFloatingIsEvaluatedWhenTheRowIsDrawn)
{
    const std::string text = "Noise floor measured at night";
    SizeColumnsForText(text);
    Values(CGXRange(8, 2, 8, 6), "");
    Value(8, 2, text);
    grid->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
    EXPECT_EQ(Floated(8, 2), "-") << "nothing before drawing";
    Paint();
    EXPECT_EQ(Floated(8, 2), "2..4");
}

// A change of what a delayed floating text may cover queues the text again: the next paint gives
// the span a fresh evaluation of the table gives.
TEST_F(SpannedCells, ChangesThatMoveFloatingTextQueueItForTheNextPaint)
{
    const std::string text = "Noise floor measured at night";
    SizeColumnsForText(text);
    Values(CGXRange(8, 2, 8, 9), "");
    Value(8, 2, text);
    // Here the standard style lets cells float and be floated over; the changes take the second
    // from it, so the text has no neighbour to cover.
    CGXStyle floating;
    floating.SetFloatCell(true).SetFloodCell(true);
    ASSERT_TRUE(grid->SetStyleRange(CGXRange().SetTable(), floating, gxExclude));
    ASSERT_TRUE(grid->ChangeStandardStyle(floating, gxOverride));
    auto noFlood = [](CGXStylesMap& map) { map.GetStyle(map.m_wStyleStandard)->SetFloodCell(false); };
    const struct Case {
        const char* what;
        std::function<void(CDemoGrid&)> change;
    } cases[] = {
        {"styles map",
         [&](CDemoGrid& g) {
             CGXStylesMap map(*g.GetParam()->GetStylesMap());
             noFlood(map);
             ASSERT_TRUE(g.ChangeStylesMap(map));
         }},
        {"base style",
         [](CDemoGrid& g) {
             CGXStyle flood;
             flood.SetFloodCell(false);
             ASSERT_TRUE(g.ChangeStandardStyle(flood, gxOverride));
         }},
        {"frozen columns", [](CDemoGrid& g) { ASSERT_TRUE(g.SetFrozenCols(2, 0)); }},
    };
    const CGXStylesMap original(*grid->GetParam()->GetStylesMap());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
        Paint();
        const std::string before = Floated(8, 2);
        ASSERT_EQ(before, "2..4");
        c.change(*grid);
        Paint();
        const std::string queued = Floated(8, 2);
        // A fresh evaluation of the whole table.
        grid->SetFloatCellsMode(GX_FLOAT_DISABLED, false);
        grid->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
        Paint();
        const std::string fresh = Floated(8, 2);
        EXPECT_NE(fresh, before) << "the change moves the text's span";
        EXPECT_EQ(queued, fresh);
        // Back to the start.
        grid->SetFrozenCols(0, 0);
        grid->ChangeStylesMap(original);
        grid->SetFloatCellsMode(GX_FLOAT_DISABLED, false);
    }
}

} // namespace

namespace {

// Text widths change with the zoom: a zoom queues floating text again, so that the next paint
// gives the span a fresh evaluation at that zoom gives.
TEST_F(SpannedCells, AZoomQueuesFloatingTextForTheNextPaint)
{
    const std::string text = "Noise floor measured at night";
    SizeColumnsForText(text);
    Values(CGXRange(8, 2, 8, 9), "");
    Value(8, 2, text);
    auto fresh = [&] {
        grid->SetFloatCellsMode(GX_FLOAT_DISABLED, false);
        grid->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
        Paint();
        return Floated(8, 2);
    };
    // The text's row and column stay in the window at every zoom.
    grid->SetTopRow(8, 0);
    grid->SetLeftCol(2, 0);
    grid->SetZoom(100);
    const std::string at100 = fresh();
    ASSERT_NE(at100, "-");
    int moved = 0; // zooms whose span is not the one at 100 %
    // (Above 300 % the text's span leaves the window, and what the window does not show is not
    // evaluated.)
    for (int zoom = 25; zoom <= 300; zoom += 5) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        grid->SetZoom(100);
        ASSERT_EQ(fresh(), at100);
        grid->SetZoom(zoom);
        Paint();
        const std::string queued = Floated(8, 2);
        const std::string evaluated = fresh();
        EXPECT_EQ(queued, evaluated);
        moved += evaluated != at100 ? 1 : 0;
    }
    EXPECT_GT(moved, 0) << "some zoom moves the text's span";
    grid->SetZoom(100);
}

} // namespace
