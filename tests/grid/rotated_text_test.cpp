// Text drawn at an angle: the angle brought into a turn and the start point in each quadrant.
#include <gtest/gtest.h>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/features/gx_rotated_text.h"
#include "platform/gdi.h"
#include "tests/app/recording_context.h"
#include "tests/grid/grid_test_util.h"

TEST(RotatedText, AnglesComeIntoOneTurn)
{
    struct Case {
        int orientation;
        double angle;
    } cases[] = {{-900, 270}, {3600, 0}, {0, 0}, {450, 45}, {-3600, 0}, {7250, 5}, {2700, 270}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GXRotatedTextAngle(c.orientation), c.angle) << c.orientation;
}

TEST(RotatedText, StartPointsByQuadrantAndAlignment)
{
    using namespace platform;
    const Rect r{10, 20, 110, 220}; // W 100, H 200
    struct Case {
        int orientation;
        unsigned format;
        Point expected;
    } cases[] = {
        {0, DT_LEFT, {10, 25}},                  // y = T + cy/2
        {0, DT_RIGHT, {40, 25}},                 // L + W - cx - cy
        {0, DT_CENTER | DT_VCENTER, {25, 120}},  // L + (W - cx)/2 - cy/2, T + H/2
        {0, DT_BOTTOM, {10, 215}},               // T + H - cy/2
        {900, DT_LEFT, {10, 85}},                // cx sin 90 = 60
        {-900, DT_LEFT, {20, 20}},               // 270: x0 = L + cx cos 90 + cy
        {2700, DT_LEFT, {20, 20}},
        {3600, DT_LEFT, {10, 25}},
        {1800, DT_LEFT, {80, 20}},               // L + cx + cy at 180
        {1800, DT_BOTTOM, {80, 210}},            // T + H - 0 - cy
    };
    for (const Case& c : cases) {
        const Point p = GXRotatedTextOrigin(r, c.format, c.orientation, 60, 10);
        EXPECT_EQ(p.x, c.expected.x) << c.orientation << " " << c.format;
        EXPECT_EQ(p.y, c.expected.y) << c.orientation << " " << c.format;
    }
}

TEST(RotatedText, DrawingObjectDrawsThroughTheInstalledFeatureClipped)
{
    grid_test::PinGridEnvironment();
    testenv::RecordingContext dc;
    const platform::Rect cell{0, 0, 100, 50};
    CGXDrawingAndFormatting drawing;
    GXInstallDrawRotatedText();
    drawing.DrawRotatedText(dc, "abc", cell, 0, -900, nullptr);
    ASSERT_GE(dc.log.size(), 2u);
    EXPECT_EQ(dc.log[0], "IntersectClipRect 0,0 100,50");
    EXPECT_EQ(dc.log[1].rfind("TextOut abc", 0), 0u) << dc.log[1];
}
