// A shown grid after lines are inserted, removed or resized: the window, scrolled and partly
// repainted, shows the same pixels as a window painted anew.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <string>

#include "grid/engine/gx_range.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/grid/ui/image_difference.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class OptimizedUpdateShown : public ShownGridTest<CDemoGrid> {
protected:
    // What the window shows now, as the screen holds it (no repaint).
    QImage Shown()
    {
        // Delivers the paint events still waiting, so that the grab does not catch a half-updated
        // window.
        QApplication::processEvents();
        QWidget* top = grid->window();
        // Grabs from the screen because QWidget::grab would render the widget afresh and so hide
        // stale pixels left by a wrong scroll.
        return top->screen()->grabWindow(top->winId()).toImage();
    }
    // What a full repaint of the window shows.
    QImage Repainted()
    {
        grid->repaint();
        return Shown();
    }
    void Fill(ROWCOL rows, ROWCOL cols)
    {
        // Each cell gets a text of its own as long as there are fewer than 100 columns: row 3,
        // column 2 shows 302. A line drawn in the wrong place therefore changes pixels.
        for (ROWCOL r = 1; r <= rows; ++r)
            for (ROWCOL c = 1; c <= cols; ++c)
                grid->SetValueRange(CGXRange(r, c, r, c), std::to_string(r * 100 + c));
        grid->repaint();
        QApplication::processEvents();
    }
};

TEST_F(OptimizedUpdateShown, TheScrolledAndPartlyRepaintedWindowEqualsAFullRepaint)
{
    struct Case {
        const char* what;
        // The scroll position before the change. With top at 10, a change at row 2 or 3 lies above
        // the rows in view.
        ROWCOL top, left;
        std::function<bool(CGXGridCore&)> change;
    } cases[] = {
        {"rows inserted in the window", 1, 1,
         [](CGXGridCore& g) { return g.InsertRows(4, 2, nullptr, nullptr, nullptr, 0, GX_UPDATENOW, 0); }},
        {"rows inserted above the top row", 10, 1,
         [](CGXGridCore& g) { return g.InsertRows(3, 3, nullptr, nullptr, nullptr, 0, GX_UPDATENOW, 0); }},
        {"rows removed in the window", 1, 1, [](CGXGridCore& g) { return g.RemoveRows(3, 5, GX_UPDATENOW, 0); }},
        {"rows removed above the top row", 10, 1,
         [](CGXGridCore& g) { return g.RemoveRows(2, 4, GX_UPDATENOW, 0); }},
        {"columns inserted in the window", 1, 1,
         [](CGXGridCore& g) { return g.InsertCols(2, 1, nullptr, nullptr, nullptr, 0, GX_UPDATENOW, 0); }},
        {"columns removed in the window", 1, 1, [](CGXGridCore& g) { return g.RemoveCols(2, 2, GX_UPDATENOW, 0); }},
        {"a row grown", 1, 1, [](CGXGridCore& g) { return g.SetRowHeight(3, 3, 60, nullptr, GX_UPDATENOW, 0); }},
        {"a row shrunk", 1, 1, [](CGXGridCore& g) { return g.SetRowHeight(3, 3, 6, nullptr, GX_UPDATENOW, 0); }},
        {"a column widened", 1, 1,
         [](CGXGridCore& g) { return g.SetColWidth(2, 2, 150, nullptr, GX_UPDATENOW, 0); }},
    };
    for (const Case& c : cases) {
        ShowGrid(60, 12);
        // Without this object the cases would not exercise the optimized update at all.
        ASSERT_NE(grid->m_pOptimizedUpdateImp, nullptr);
        Fill(60, 12);
        grid->SetTopRow(c.top, GX_UPDATENOW);
        grid->SetLeftCol(c.left, GX_UPDATENOW);
        // Keeps the current cell away from the changed lines, which all lie in rows 2 to 5 or in
        // column 2.
        grid->SetCurrentCell(20, 8, 0);
        const QImage before = Shown();
        ASSERT_TRUE(c.change(*grid)) << c.what;
        // Must be grabbed before Repainted() runs, since the full repaint overwrites what the
        // partial update left.
        const QImage after = Shown();
        // Guards against a comparison that passes because nothing moved. It is left out for
        // changes above the top row, where the view need not look different.
        if (c.top == 1) {
            EXPECT_NE(Differing(after, before), "none") << c.what; // the lines under the change moved
        }
        EXPECT_EQ(Differing(after, Repainted()), "none") << c.what;
        // Ends this case's grid before ShowGrid makes the next. GoogleTest calls TearDown again
        // after the body, so it has to stand a second call.
        TearDown();
    }
}

} // namespace
