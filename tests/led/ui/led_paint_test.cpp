// The LED control's painting, compared pixel by pixel with a picture the test draws itself from
// the cell pictures, the LED positions and the expected tick marks.
#include "led/led_ctrl.h"

#include "led_test_helpers.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>

using namespace platform;

namespace {
// The control's colours hold red in the lowest byte, while QRgb holds it in the third. For
// example, 0xFF8040 becomes red 0x40, green 0x80, blue 0xFF.
QRgb Rgb(std::uint32_t bgr) { return qRgb(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Background, then every LED of the column at (x, y + 6 i) in its state, then white 5-pixel ticks.
QImage Reference(const CLEDCtrl& c, int width, int height, int tickX, const std::vector<int>& tickYs)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Rgb(c.BackColor()));
    int x, y, n;
    // Position, count and LED states come from the control, so a comparison checks the drawing and
    // not the layout or the lighting.
    c.MainColumn().GetPosition(&x, &y, &n);
    for (int i = 0; i < n; ++i) {
        // The cell picture is stored row by row, so the pixel at row r and column k is at r *
        // kLedCellWidth + k. Rows past the bottom of the image are skipped.
        const std::uint32_t* px = LedCellPixels(c.MainColumn().Leds()[i].State());
        for (int r = 0; r < kLedCellHeight; ++r)
            for (int k = 0; k < kLedCellWidth; ++k)
                if (y + 6 * i + r < height) img.setPixel(x + k, y + 6 * i + r, Rgb(px[r * kLedCellWidth + k]));
    }
    for (int ty : tickYs)
        for (int k = 0; k < 5; ++k) img.setPixel(tickX + k, ty, qRgb(255, 255, 255));
    return img;
}

int Differences(const QImage& a, const QImage& b)
{
    int d = 0;
    // Walks the size of a, so b must be at least as large. The mask drops the alpha byte, which
    // need not agree between the two images.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) d += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return d;
}
} // namespace

TEST(LedPaint, BarMatchesTheCellsAtTheirRows)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    Call(c, dispidSetColor, {Variant::Double(60), Variant::Double(80), Variant::Short(kLedYellow)});
    Call(c, dispidSetColor, {Variant::Double(80), Variant::Double(100), Variant::Short(kLedRed)});
    for (double value : {0.0, 55.0, 85.0, 100.0}) {
        Put(c, dispidValue, Variant::Double(value));
        auto image = Paint(c, 20, 61);
        // The reference is built after the paint, from the states the control has just drawn.
        EXPECT_EQ(Differences(*image->GetImage(), Reference(c, 20, 61, 0, {})), 0) << value;
    }
}

TEST(LedPaint, TickMarksOfEachControlType)
{
    // Rows are y positions on a bar 60 pixels long. Five fixed marks leave four gaps of 15. Type 2
    // puts a mark at every LED edge, 6 pixels apart. A step of 25 on a range of 100 also gives
    // gaps of 15.
    struct Case { int type; int count; double step; std::vector<int> ys; } cases[] = {
        {0, 5, 0, {0, 15, 30, 45, 60}},
        {2, 0, 0, {0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60}},
        {1, 0, 25, {0, 15, 30, 45, 60}}, // 0, 25, ... 100 on a bar from 0 to 100
        {1, 0, 0, {}},                   // no step: no ticks
    };
    for (const auto& k : cases) {
        CLEDCtrl c;
        Bar0To100(c, 10);
        Put(c, dispidShowTicMarks, Variant::Boolean(true));
        Put(c, dispidShowLeftTicMarks, Variant::Boolean(true));
        // The type goes first, because it decides whether a count or a step is accepted.
        Put(c, dispidLeftTicMarkControlType, Variant::Short(static_cast<std::int16_t>(k.type)));
        if (k.type == 0) Put(c, dispidLeftNumberOfTicMarks, Variant::Short(static_cast<std::int16_t>(k.count)));
        if (k.type == 1) Put(c, dispidLeftTicMarkStepValue, Variant::Double(k.step));
        auto image = Paint(c, 20, 61);
        int x;
        c.MainColumn().GetPosition(&x, nullptr, nullptr);
        // The left marks take 5 pixels and the gap after them 2, so the LEDs start at 7 and the
        // marks at 0.
        EXPECT_EQ(x, 7);
        EXPECT_EQ(Differences(*image->GetImage(), Reference(c, 20, 61, 0, k.ys)), 0) << "type " << k.type;
        if (k.type == 2) {
            // Ten LEDs have eleven edges. The count is read after the paint, which knows the
            // number of LEDs.
            EXPECT_EQ(GetI(c, dispidLeftNumberOfTicMarks), 11);
        }
    }
}

TEST(LedPaint, ValuePutsRepaintWithoutRebuildingTheImage)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    // Taken after Bar0To100 has painted once, so the first layout is not counted.
    const int before = c.Rebuilds();
    auto image = PainterContext::CreateImageContext(20, 61, 96, 96);
    Rect bounds{0, 0, 20, 61};
    for (int k = 0; k < 20; ++k) {
        Put(c, dispidValue, Variant::Double(k * 5));
        c.OnDraw(*image, bounds, bounds);
    }
    EXPECT_EQ(c.Rebuilds(), before);
    // Six more pixels make room for an eleventh LED, and this change of size is what must cause
    // exactly one rebuild.
    Rect taller{0, 0, 20, 67};
    c.OnDraw(*image, taller, taller);
    EXPECT_EQ(c.Rebuilds(), before + 1);
    EXPECT_EQ(GetI(c, dispidNumbersOfLeds), 11);
}

TEST(LedPaint, CaptionsDrawInTheirStripsOnly)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    Put(c, dispidShowLeftCaption, Variant::Boolean(true));
    Put(c, dispidShowRightCaption, Variant::Boolean(true));
    Put(c, dispidLeftCaption, Variant::String("LEFT"));
    Put(c, dispidRightCaption, Variant::String("RIGHT"));
    // 35 is 9 for the left caption, 2 of gap, 11 for the LEDs, 2 of gap and 11 for the right
    // caption.
    auto image = Paint(c, 35, 61);
    const QImage& img = *image->GetImage();
    // Setting LED_DUMP to a file name saves the picture for a look by eye.
    if (const char* dump = std::getenv("LED_DUMP")) img.save(dump);
    auto whiteIn = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < x1; ++x) n += qGray(img.pixel(x, y)) > qGray(Rgb(c.BackColor())) + 24;
        return n;
    };
    EXPECT_GT(whiteIn(0, 9), 10);    // the left caption's strip
    EXPECT_GT(whiteIn(24, 35), 10);  // the right caption's strip
    int x;
    c.MainColumn().GetPosition(&x, nullptr, nullptr);
    EXPECT_EQ(x, 11);
}

TEST(LedPaint, CaptionsAreSetSixPixelsACharacterWide)
{
    CLEDCtrl c;
    // Fifteen LEDs make the bar 91 pixels high, the same height as the image the expected text is
    // drawn into.
    Bar0To100(c, 15);
    Put(c, dispidShowLeftCaption, Variant::Boolean(true));
    Put(c, dispidShowRightCaption, Variant::Boolean(true));
    Put(c, dispidLeftCaption, Variant::String("INPUT"));
    Put(c, dispidRightCaption, Variant::String("OUTPUT"));
    auto image = Paint(c, 35, 91);
    // The length of the ink lighter than the background along a strip of an image.
    auto inkLength = [](const QImage& img, int x0, int x1, QRgb background) {
        // These start values make the first inked row set both ends. An image without ink gives
        // minus its height, which cannot pass for a real length.
        int top = img.height(), bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (qGray(img.pixel(x, y)) > qGray(background) + 24)
                    top = std::min(top, y), bottom = y;
        return bottom - top + 1;
    };
    // The same text turned upwards in the caption face, at an average character width.
    auto drawnLength = [&](const char* text, int width) {
        auto dc = PainterContext::CreateImageContext(20, 91, 96, 96);
        dc->FillRect({0, 0, 20, 91}, Brush::Solid(c.BackColor()));
        Font font(10, 100, false, "Small Font");
        font.width = width;
        // Escapement is in tenths of a degree, so 900 turns the text a quarter turn to read
        // upwards.
        font.escapement = 900;
        dc->SelectFont(font);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(0xFFFFFF);
        dc->SetTextAlign(TA_CENTER | TA_TOP);
        dc->TextOut(5, 45, text);
        return inkLength(*dc->GetImage(), 0, 20, Rgb(c.BackColor()));
    };
    for (auto [x0, x1, text] : {std::tuple{0, 9, "INPUT"}, std::tuple{24, 35, "OUTPUT"}}) {
        // Shows first that width 6 and the font's own width (0) give clearly different lengths. If
        // they did not, the comparison below would pass whichever width the control used.
        ASSERT_GT(std::abs(drawnLength(text, 6) - drawnLength(text, 0)), 4) << text;
        EXPECT_EQ(inkLength(*image->GetImage(), x0, x1, Rgb(c.BackColor())), drawnLength(text, 6)) << text;
    }
}

TEST(LedPaint, RepaintsOfChangedLedsMatchAWholePaint)
{
    // Each step goes to a control painted after every step and to a fresh control painted once.
    using Step = std::function<void(CLEDCtrl&)>;
    // The order matters. Value 130 is over the maximum and latches the overload, and the later
    // click at (3, 2) clears it. Showing the left ticks moves the LED column, so the last step is
    // painted at the new place.
    const std::vector<Step> steps = {
        [](CLEDCtrl& c) { Put(c, dispidValue, Variant::Double(40)); },
        [](CLEDCtrl& c) { Call(c, dispidSetColor, {Variant::Double(60), Variant::Double(100), Variant::Short(kLedRed)}); },
        [](CLEDCtrl& c) { Put(c, dispidValue, Variant::Double(130)); },
        [](CLEDCtrl& c) { Call(c, dispidActivate, {Variant::Double(10), Variant::Double(30), Variant::Boolean(false)}); },
        [](CLEDCtrl& c) { c.OnLButtonDown(3, 2); },
        [](CLEDCtrl& c) { Put(c, dispidBaseValue, Variant::Double(50)); },
        [](CLEDCtrl& c) { Put(c, dispidValue, Variant::Double(20)); },
        [](CLEDCtrl& c) { Put(c, dispidShowTicMarks, Variant::Boolean(true)); },
        [](CLEDCtrl& c) { Put(c, dispidShowLeftTicMarks, Variant::Boolean(true)); },
        [](CLEDCtrl& c) { Put(c, dispidValue, Variant::Double(90)); },
    };
    auto prepare = [](CLEDCtrl& c) {
        Put(c, dispidShowOverloadIndicator, Variant::Boolean(true));
        Put(c, dispidShowLoadIndicators, Variant::Boolean(true));
        Put(c, dispidLoadIndicatorsClickable, Variant::Boolean(true));
        // This paint is 61 pixels high with the indicator already on, which leaves nine LEDs for
        // the bar. The 67-pixel paints below lay out ten, so a fresh control also takes its steps
        // through a change of height.
        Bar0To100(c, 10);
    };
    CLEDCtrl kept;
    prepare(kept);
    // One image for the whole run: whatever a partial repaint fails to refresh stays in it and
    // shows up as a difference.
    auto target = PainterContext::CreateImageContext(20, 67, 96, 96);
    const Rect bounds{0, 0, 20, 67};
    for (std::size_t n = 1; n <= steps.size(); ++n) {
        steps[n - 1](kept);
        kept.OnDraw(*target, bounds, bounds);
        CLEDCtrl fresh;
        prepare(fresh);
        // Replays steps 1 to n with no paint between them, whereas kept takes one new step per
        // round and is painted each time.
        for (std::size_t k = 0; k < n; ++k) steps[k](fresh);
        auto whole = Paint(fresh, 20, 67);
        EXPECT_EQ(Differences(*target->GetImage(), *whole->GetImage()), 0) << "after step " << n;
    }
}
