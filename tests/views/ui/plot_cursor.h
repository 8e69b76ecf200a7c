// The mouse cursor of a measurement view, read back after the window system's own mouse moves: the
// cross over the plot, the default arrow over the axes, the margins and the band below the graph.
#pragma once

#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>
#include <map>
#include <utility>
#include <vector>

#include "graph/graph_history.h"
#include "views/ui/history_view.h"

namespace viewstest {

inline void ExpectTheCrossOnlyOverThePlot(CHistoryView& view)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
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

} // namespace viewstest
