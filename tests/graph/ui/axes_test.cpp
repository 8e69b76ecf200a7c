// The base form of the graph axes: labels of an oblique axis stay within the axis' extent.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "graph/display_doc.h"
#include "graph/graph.h"
#include "platform/qt/painter_context.h"

namespace {

// A painter context that keeps where each text went: the centre of its box and half its size.
class TextBoxContext : public platform::PainterContext {
public:
    using PainterContext::PainterContext;
    bool TextOut(int x, int y, std::string_view text) override
    {
        const platform::Size ext = GetTextExtent(text);
        const unsigned align = GetTextAlign();
        int centre = x;
        if ((align & platform::TA_CENTER) != platform::TA_CENTER)
            centre = (align & platform::TA_RIGHT) ? x - ext.cx / 2 : x + ext.cx / 2;
        labels.push_back({centre, y + ext.cy / 2, ext.cx / 2, ext.cy / 2});
        return PainterContext::TextOut(x, y, text);
    }
    struct Label {
        int x, y, halfWidth, halfHeight;
    };
    std::vector<Label> labels;
};

} // namespace

TEST(GraphAxes, LabelsOfAnObliqueAxisStayWithinItsExtent)
{
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {
        {100, 300, 300, 200}, // more horizontal than vertical: labels below the ticks
        {100, 300, 160, 100}, // more vertical: labels beside the ticks
    };
    for (const Case& c : cases) {
        CDisplayDoc doc;
        CGraph graph(&doc);
        QImage image(400, 400, QImage::Format_RGB32);
        TextBoxContext dc(image);
        graph.PreparePlot(true, true, false, &dc, {0, 0, 400, 400});
        CAxisDescriptor axis;
        axis.x0 = c.x0;
        axis.y0 = c.y0;
        axis.x1 = c.x1;
        axis.y1 = c.y1;
        axis.minimum = 0.0;
        axis.maximum = 1000.0;
        axis.labelSide = 1;
        graph.DrawAxes(axis);
        ASSERT_GE(dc.labels.size(), 2u) << c.x0 << "," << c.y0;
        const bool horizontal = c.x1 - c.x0 >= c.y0 - c.y1;
        // Each label's centre lies within the axis' ends less half the label.
        for (const auto& l : dc.labels) {
            if (horizontal) {
                EXPECT_GE(l.x, c.x0 + l.halfWidth);
                EXPECT_LE(l.x, c.x1 - l.halfWidth);
            } else {
                EXPECT_GE(l.y, c.y1 + l.halfHeight);
                EXPECT_LE(l.y, c.y0 - l.halfHeight);
            }
        }
    }
}
