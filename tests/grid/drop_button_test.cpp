/*
 * Checks the drop button's geometry and its press tracking by calling the class directly, with no
 * window or grid. Layout takes the edit's client rectangle, returns what is left for the text and
 * fixes the button's own rectangle, so it runs before any press is tried. The click test then
 * replays scripted mouse steps on a fresh button for each case, comparing the returned value and
 * the pressed state after every step.
 */
#include <gtest/gtest.h>

#include "grid/controls/widgets/gx_drop_button.h"

namespace {

using DropRect = CGXBDropButton::Rect;

TEST(DropButton, TakesItsRoomAtEitherEndOfTheEdit)
{
    CGXBDropButton b;
    const DropRect client{0, 0, 100, 20};
    EXPECT_EQ(b.Layout(client), client) << "no bitmap, no button";
    EXPECT_FALSE(b.Press(95, 10));

    b.SetBitmapSize(10, 10); // the calculator bitmap
    EXPECT_EQ(b.ButtonWidth(), 16);
    // The 16 pixels come off the right end, 100 - 16 = 84, and the bitmap is centred vertically:
    // (20 - 10) / 2 = 5.
    EXPECT_EQ(b.Layout(client), (DropRect{0, 0, 84, 20}));
    EXPECT_EQ(b.ButtonRect(), (DropRect{84, 0, 100, 20}));
    int x = 0, y = 0;
    b.BitmapOrigin(x, y);
    EXPECT_EQ(x, 87);
    EXPECT_EQ(y, 5);

    b.SetButtonRight(false);
    b.SetButtonMargins(3, 5);
    // The left margin is packed in the low 16 bits and the right one above it. The width grows to
    // 22: 10 for the bitmap, 3 + 5 for the margins and 4 more.
    EXPECT_EQ(b.GetButtonMargins(), 3u | (5u << 16));
    EXPECT_EQ(b.Layout(client), (DropRect{22, 0, 100, 20}));
    EXPECT_EQ(b.ButtonRect(), (DropRect{0, 0, 22, 20}));

    b.SetBitmapSize(0, 0);
    EXPECT_EQ(b.Layout(client), client) << "removing the bitmap gives the width back";
}

TEST(DropButton, OneClickNotifiesOnceWhereverThePointerWentMeanwhile)
{
    struct Step {
        char what; // p press, m move, r release, c cancel
        int x;
        bool result;
        bool pressed;
    };
    struct Case {
        const char* name;
        std::initializer_list<Step> steps;
    };
    // With this layout the button covers x from 84 up to 100. A move reports true only when the
    // pressed look changes, so going from 50 to 60 gives false. Leaving the button keeps the click
    // alive, whereas a cancel ends it.
    const Case cases[] = {
        {"off and back on", {{'p', 90, true, true}, {'m', 50, true, false}, {'m', 60, false, false},
                             {'m', 92, true, true}, {'r', 92, true, false}}},
        {"released off", {{'p', 90, true, true}, {'m', 50, true, false}, {'r', 50, false, false}}},
        {"press beside the button", {{'p', 50, false, false}, {'r', 90, false, false}}},
        {"cancelled", {{'p', 90, true, true}, {'c', 0, false, false}, {'r', 90, false, false}}},
        {"second press while down", {{'p', 90, true, true}, {'p', 91, false, true}, {'r', 91, true, false}}},
    };
    for (const auto& c : cases) {
        CGXBDropButton b;
        b.SetBitmapSize(10, 10);
        b.Layout(DropRect{0, 0, 100, 20});
        int notifications = 0;
        for (const Step& s : c.steps) {
            bool result = false;
            switch (s.what) {
            case 'p':
                result = b.Press(s.x, 10);
                break;
            case 'm':
                result = b.Move(s.x, 10);
                break;
            case 'r':
                result = b.Release(s.x, 10);
                // A true release is the click's notification and counts as 1.
                notifications += result;
                break;
            default:
                b.Cancel();
                break;
            }
            EXPECT_EQ(result, s.result) << c.name << " " << s.what << s.x;
            EXPECT_EQ(b.IsPressed(), s.pressed) << c.name << " " << s.what << s.x;
        }
        EXPECT_LE(notifications, 1) << c.name;
    }
    EXPECT_TRUE(CGXBDropButton::IsDropKey(0x73, false));
    EXPECT_TRUE(CGXBDropButton::IsDropKey(0x28, true));
    // This key drops the list only when the second argument is true.
    EXPECT_FALSE(CGXBDropButton::IsDropKey(0x28, false));
}

} // namespace
