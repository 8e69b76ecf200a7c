/*
 * Translates between a page's rate buttons and the test's rate indexes through one table per
 * button set, read forwards by button and searched backwards by index.
 */
#include "comm/com_settings.h"

namespace comsettings {

namespace {
// Test indexes of buttons 0 to 4.
constexpr int kFast[5] = {6, 4, 3, 2, 1};
constexpr int kMedium[5] = {3, 2, 1, 0, 0};
constexpr int kSlow[5] = {2, 1, 0, 3, 3};
// How many buttons take an index back.
constexpr int kBack(RateButtons b) { return b == RateButtons::Fast ? 5 : b == RateButtons::Medium ? 4 : 3; }
const int* Table(RateButtons b)
{
    return b == RateButtons::Fast ? kFast : b == RateButtons::Medium ? kMedium : kSlow;
}
} // namespace

int TestIndexOfButton(RateButtons buttons, int button)
{
    // Fixed has no table of its own, and Table would hand it kSlow, so it is answered first.
    if (buttons == RateButtons::Fixed)
        return 2;
    if (button < 0 || button > 4)
        return 3;
    return Table(buttons)[button];
}

int ButtonOfTestIndex(RateButtons buttons, int index)
{
    if (buttons == RateButtons::Fixed)
        return -1;
    const int* table = Table(buttons);
    // Only the first kBack entries count: Slow button 3 gives index 3, yet index 3 gives -1,
    // because its search ends after button 2.
    for (int b = 0; b < kBack(buttons); ++b)
        if (table[b] == index)
            return b;
    return -1;
}

} // namespace comsettings
