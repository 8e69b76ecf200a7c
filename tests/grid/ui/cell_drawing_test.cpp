// Cell drawing checked by pixels: the focus frame of the drawing context, header and static cells.
#include <gtest/gtest.h>

#include <string>

#include <QImage>

#include "platform/qt/painter_context.h"
#include "platform/qt/picture.h"

using namespace platform;

namespace {

QImage WhiteImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

bool IsBlack(const QImage& img, int x, int y)
{
    return (img.pixel(x, y) & 0xFFFFFF) == 0;
}

// The frame's pixels as text: '#' black, '.' white, row by row.
std::string Pixels(const QImage& img)
{
    std::string s;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            s += IsBlack(img, x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// A context that keeps the interface's own focus frame instead of the painter's.
class DefaultFocusContext : public PainterContext {
public:
    using PainterContext::PainterContext;
    void DrawFocusRect(const Rect& rect) override { DrawingContext::DrawFocusRect(rect); }
};

const char* const kFocusFrame = // the rectangle (1, 1, 8, 6) on a white 9 x 7 image
    ".........\n"
    ".#.#.#.#.\n"
    ".........\n"
    ".#.....#.\n"
    ".........\n"
    ".#.#.#.#.\n"
    ".........\n";

TEST(FocusRect, DottedExclusiveOrFrameThatASecondCallRemoves)
{
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        QImage img = WhiteImage(9, 7);
        auto draw = [&] {
            if (way == 0) {
                PainterContext dc(img);
                dc.DrawFocusRect({1, 1, 8, 6});
            } else if (way == 1) {
                DefaultFocusContext dc(img);
                dc.DrawFocusRect({1, 1, 8, 6});
                // The default leaves the context's state as it found it.
                EXPECT_EQ(dc.GetBrush().style, BS_SOLID);
                EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
            } else {
                PictureRecorder recorder(9, 7);
                recorder.DrawFocusRect({1, 1, 8, 6});
                const Picture picture = recorder.Close();
                PainterContext dc(img);
                dc.PlayPicture(picture, {0, 0, 9, 7});
            }
        };
        draw();
        EXPECT_EQ(Pixels(img), kFocusFrame);
        draw();
        EXPECT_EQ(Pixels(img), std::string(Pixels(WhiteImage(9, 7))));
    }
}

TEST(FocusRect, InvertsWhatLiesBeneathAndKeepsNarrowFramesSingle)
{
    // On black the dots come out white; a frame one pixel high is one line, not inverted twice.
    QImage img(6, 3, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        PainterContext dc(img);
        dc.DrawFocusRect({0, 0, 6, 1});
        dc.DrawFocusRect({0, 2, 1, 3});
    }
    EXPECT_EQ(Pixels(img), ".#.#.#\n"
                           "######\n"
                           ".#####\n");
}

} // namespace
