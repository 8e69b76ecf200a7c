// The mouse cursor of a measurement view, read back after the window system's own mouse moves: the
// cross over the plot, the default arrow over the axes, the margins and the band below the graph.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QTest>
#include <map>
#include <utility>
#include <vector>

#include "graph/graph_history.h"
#include "views/ui/history_sheet.h"
#include "views/ui/history_view.h"
#include "tests/support/wait_for.h"

namespace viewstest {

inline void ExpectTheCrossOnlyOverThePlot(CHistoryView& view)
{
    view.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&view));
    CGraphHistory* graph = view.GetGraph();
    ASSERT_NE(graph, nullptr);
    const platform::Rect r = view.GetGraphRect();
    // One point of every region the graph reports, from a walk over its area.
    std::map<int, QPoint> regions;
    for (int y = 2; y < r.bottom - 2; y += 5)
        for (int x = 2; x < r.right - 2; x += 5)
            regions.emplace(graph->HitTest(x, y, r), QPoint(x, y));
    ASSERT_EQ(regions.count(CGraph::regionPlot), 1u);
    ASSERT_GE(regions.size(), 3u) << "the plot and at least two axes";
    const QPoint plot = regions[CGraph::regionPlot];
    std::vector<std::pair<QPoint, bool>> moves;
    for (const auto& [region, point] : regions) {
        moves.emplace_back(plot + QPoint(1, 1), true);
        moves.emplace_back(point, region == CGraph::regionPlot);
    }
    // The band with the legend's check boxes below the graph.
    moves.emplace_back(plot, true);
    moves.emplace_back(QPoint(view.width() - 3, r.bottom + 3), false);
    for (const auto& [point, cross] : moves) {
        QTest::mouseMove(&view, point);
        // The cursor shown is the one of the widget under the mouse: the view or one of its controls.
        QWidget* under = view.childAt(point);
        EXPECT_EQ((under ? under : &view)->cursor().shape(), cross ? Qt::CrossCursor : Qt::ArrowCursor)
            << "at " << point.x() << "," << point.y() << " region " << graph->HitTest(point.x(), point.y(), r);
    }
}

// A point of the plot (the graph's hit region 1), found by a walk over the graph's area.
inline QPoint PointInThePlot(CHistoryView& view)
{
    const platform::Rect r = view.GetGraphRect();
    for (int y = r.top + 10; y < r.bottom - 10; y += 5)
        for (int x = r.left + 10; x < r.right - 10; x += 5)
            if (view.GetGraph()->HitTest(x, y, r) == CGraph::regionPlot &&
                view.GetGraph()->HitTest(x + 60, y, r) == CGraph::regionPlot)
                return QPoint(x, y);
    return QPoint(-1, -1);
}

// A double click on the plot opens the properties; the button comes up over the sheet, which the user
// closes with Escape. Moving the mouse afterwards with no button held selects nothing and moves no
// cursor, and the view does not hold the mouse.
inline void ExpectNoDragAfterPropertiesByDoubleClick(CHistoryView& view)
{
    view.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&view));
    CGraphHistory* graph = view.GetGraph();
    ASSERT_NE(graph, nullptr);
    const QPoint plot = PointInThePlot(view);
    ASSERT_GE(plot.x(), 0);
    QTest::mouseMove(&view, plot);
    bool opened = false;
    CHistorySheet::s_whileOpen = [&](CHistorySheet& sheet) {
        opened = true;
        QTest::mouseRelease(&sheet, Qt::LeftButton, Qt::NoModifier, sheet.rect().center());
        QTest::keyClick(&sheet, Qt::Key_Escape);
    };
    // The window system's order: press, release, the second press, the double click, and the second
    // release, which here comes while the sheet is open.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, plot);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, plot);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, plot);
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, plot);
    CHistorySheet::s_whileOpen = nullptr;
    ASSERT_TRUE(opened) << "the double click opened the properties";
    QApplication::processEvents();
    const std::int32_t cursor = graph->GetCursorIndex();
    QTest::mouseMove(&view, plot + QPoint(60, 0));
    QApplication::processEvents();
    EXPECT_FALSE(graph->IsSelecting()) << "no selection follows the mouse";
    EXPECT_EQ(graph->GetCursorIndex(), cursor) << "the cursor stays";
    EXPECT_EQ(platform::Window::GetCapture(), nullptr) << "the mouse is free";
}

// A modal window that opens during a drag takes the mouse: the drag ends there, its selection dropped,
// and moves after the window closed select nothing.
inline void ExpectAModalWindowEndsADrag(CHistoryView& view)
{
    view.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&view));
    CGraphHistory* graph = view.GetGraph();
    ASSERT_NE(graph, nullptr);
    const QPoint plot = PointInThePlot(view);
    ASSERT_GE(plot.x(), 0);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, plot);
    QTest::mouseMove(&view, plot + QPoint(30, 0));
    ASSERT_EQ(platform::Window::GetCapture(), &view);
    QDialog prompt;
    prompt.setModal(true);
    prompt.show();
    QApplication::processEvents();
    EXPECT_EQ(platform::Window::GetCapture(), nullptr) << "the modal window took the mouse";
    EXPECT_FALSE(graph->IsSelecting()) << "the drag's selection is dropped";
    QTest::mouseRelease(&prompt, Qt::LeftButton, Qt::NoModifier, prompt.rect().center());
    QTest::keyClick(&prompt, Qt::Key_Escape);
    ASSERT_FALSE(prompt.isVisible());
    const std::int32_t cursor = graph->GetCursorIndex();
    QTest::mouseMove(&view, plot + QPoint(60, 0));
    QApplication::processEvents();
    EXPECT_FALSE(graph->IsSelecting());
    EXPECT_EQ(graph->GetCursorIndex(), cursor);
}

} // namespace viewstest
