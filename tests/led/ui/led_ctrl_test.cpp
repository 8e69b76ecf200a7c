// The LED control through its dispatch interface: property rules, lighting, colour ranges, ticks,
// decay and clicks. A paint into an image counts the rows, as a window's first paint does.
#include "led/led_ctrl.h"

#include "led_test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace platform;

TEST(LedCtrl, NewControlReportsTheDefaults)
{
    // Nothing has been painted and no site is set, so these properties must answer without a
    // window.
    CLEDCtrl c;
    EXPECT_EQ(GetD(c, dispidMinimumValue), -100000.0);
    EXPECT_EQ(GetD(c, dispidMaximumValue), 100000.0);
    EXPECT_EQ(GetD(c, dispidBaseValue), 0.0);
    EXPECT_EQ(GetI(c, dispidLeftNumberOfTicMarks), 10);
    EXPECT_EQ(GetI(c, dispidRightNumberOfTicMarks), 10);
    EXPECT_EQ(GetI(c, dispidCaptionColor), 0xFFFFFF);
    EXPECT_EQ(GetI(c, dispidDynamicNumberOfLeds), 1);
    EXPECT_EQ(GetD(c, dispidLogarithmicReferance), 1.0);
    EXPECT_EQ(Get(c, dispidLeftCaption).s, "");
}

TEST(LedCtrl, LimitSettersKeepMinimumBaseMaximumInOrder)
{
    // The rows run in order on one control and build on each other. After row two the minimum is
    // -10, after row four the maximum is 0, so a base of 5 is refused. The decay target is then
    // judged against -10 to 0: 1 is outside, -5 inside.
    struct Case { DISPID id; double v; double expect; } cases[] = {
        {dispidMinimumValue, 50.0, -100000.0},      // above the base: refused
        {dispidMinimumValue, -10.0, -10.0},
        {dispidMaximumValue, -20.0, 100000.0},      // below the base: refused
        {dispidMaximumValue, 0.0, 0.0},             // equal to the base: taken
        {dispidBaseValue, 5.0, 0.0},                // above the maximum: refused
        {dispidBaseValue, -10.0, -10.0},
        {dispidMinimumValue, std::nan(""), -10.0},  // not a number: refused
        {dispidValueDecayTarget, 1.0, 0.0},         // outside the range: refused
        {dispidValueDecayTarget, -5.0, -5.0},
    };
    CLEDCtrl c;
    for (const auto& k : cases) {
        // Put expects S_OK even for a refused value. Refusal is silent, and only reading the
        // property back shows it.
        Put(c, k.id, Variant::Double(k.v));
        EXPECT_EQ(GetD(c, k.id), k.expect) << "dispid " << k.id << " put " << k.v;
    }
}

TEST(LedCtrl, TickCountsAndStepsFollowTheirSidesType)
{
    CLEDCtrl c;
    // Fewer than two marks is not kept: a put of 1 is raised to 2 rather than refused.
    Put(c, dispidLeftNumberOfTicMarks, Variant::Short(1));
    EXPECT_EQ(GetI(c, dispidLeftNumberOfTicMarks), 2);
    // With the fixed-count type the step is an output. The 5 is dropped, and the step reads as the
    // range of 200000 divided by the count of 2, which is 100000.
    Put(c, dispidLeftTicMarkStepValue, Variant::Double(5));
    EXPECT_EQ(GetD(c, dispidLeftTicMarkStepValue), 200000.0 / 2); // derived from the fixed count
    // Type 3 is not accepted, so the type stays at 0.
    Put(c, dispidLeftTicMarkControlType, Variant::Short(3));
    EXPECT_EQ(GetI(c, dispidLeftTicMarkControlType), 0);
    Put(c, dispidLeftTicMarkControlType, Variant::Short(1));
    Put(c, dispidLeftNumberOfTicMarks, Variant::Short(7)); // refused: the count now follows the step
    // The step is still the 100000 derived above. Three marks that far apart span the range of
    // 200000 from end to end, so the count is 3 and not the 7 just put.
    EXPECT_EQ(GetI(c, dispidLeftNumberOfTicMarks), 3);
    // The base is still 0, and a minimum equal to the base is accepted.
    Put(c, dispidMinimumValue, Variant::Double(0));
    Put(c, dispidMaximumValue, Variant::Double(100));
    Put(c, dispidLeftTicMarkStepValue, Variant::Double(25));
    EXPECT_EQ(GetI(c, dispidLeftNumberOfTicMarks), 9);
    // A step of zero or below keeps the count.
    Put(c, dispidLeftTicMarkStepValue, Variant::Double(0));
    EXPECT_EQ(GetI(c, dispidLeftNumberOfTicMarks), 9);
    Put(c, dispidLeftTicMarkStepValue, Variant::Double(-3));
    EXPECT_EQ(GetI(c, dispidLeftNumberOfTicMarks), 9);
}

TEST(LedCtrl, NumberOfLedsNeedsFixedCountAndRoom)
{
    CLEDCtrl c;
    // A new control chooses its own number of LEDs, so a fixed count is ignored until that is
    // switched off.
    Put(c, dispidNumbersOfLeds, Variant::Short(20));
    EXPECT_EQ(GetI(c, dispidNumbersOfLeds), 0);
    Put(c, dispidDynamicNumberOfLeds, Variant::Boolean(false));
    // Before a paint the control knows no height and so has no rows to offer; even a fixed count
    // is refused.
    Put(c, dispidNumbersOfLeds, Variant::Short(20)); // before the first paint
    EXPECT_EQ(GetI(c, dispidNumbersOfLeds), 0);
    // LEDs sit 6 pixels apart and the last needs one pixel more, so 61 = 6 * 10 + 1 gives ten
    // rows.
    Paint(c, 20, 61);
    EXPECT_EQ(c.AvailableRows(), 10);
    Put(c, dispidNumbersOfLeds, Variant::Short(8));
    EXPECT_EQ(GetI(c, dispidNumbersOfLeds), 8);
    // One more than the ten rows available. The count is not cut down to fit; the earlier 8 stays.
    Put(c, dispidNumbersOfLeds, Variant::Short(11));
    EXPECT_EQ(GetI(c, dispidNumbersOfLeds), 8);
    Put(c, dispidNumbersOfLeds, Variant::Short(-1));
    EXPECT_EQ(GetI(c, dispidNumbersOfLeds), 8);
}

TEST(LedCtrl, SixtyOnePixelsWithBothIndicatorsLayEightLeds)
{
    CLEDCtrl c;
    Put(c, dispidShowOverloadIndicator, Variant::Boolean(true));
    Put(c, dispidShowUnderloadIndicator, Variant::Boolean(true));
    Put(c, dispidShowLoadIndicators, Variant::Boolean(true));
    // The 61 pixels hold ten rows. Each indicator takes one, which leaves eight for the bar.
    Paint(c, 20, 61);
    EXPECT_EQ(GetI(c, dispidNumbersOfLeds), 8);
    int x, y, n;
    c.OverloadColumn()->GetPosition(&x, &y, &n);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(n, 1);
    c.MainColumn().GetPosition(&x, &y, &n);
    // The bar starts one row below the overload LED. Its eighth LED is at 6 + 6 * 7 = 48, and the
    // underload LED follows one row later at 54.
    EXPECT_EQ(y, 6);
    EXPECT_EQ(y + 6 * (n - 1), 48);
    c.UnderloadColumn()->GetPosition(&x, &y, &n);
    EXPECT_EQ(y, 54);
}

TEST(LedCtrl, EveryShowOffLeavesTheColumnAlone)
{
    CLEDCtrl c;
    // With no ticks or captions the width is that of the LED column alone.
    EXPECT_EQ(c.LayoutWidth(), 11);
    Paint(c, 11, 61);
    int x, y;
    // GetPosition accepts null for an output the caller does not want.
    c.MainColumn().GetPosition(&x, &y, nullptr);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    for (DISPID id : {dispidShowTicMarks, dispidShowLeftTicMarks, dispidShowRightTicMarks, dispidShowLeftCaption,
                      dispidShowRightCaption})
        Put(c, id, Variant::Boolean(true));
    // From left to right: caption 9, gap 2, ticks 5, gap 2, LEDs 11, then the same mirrored, 47 in
    // all. The width follows the properties at once, without another paint.
    EXPECT_EQ(c.LayoutWidth(), 9 + 2 + 5 + 2 + 11 + 2 + 5 + 2 + 9);
}

TEST(LedCtrl, ValueLightsTheStretchFromTheBase)
{
    // Each of the ten LEDs stands for 10 units, and the strings run from the top. Value 55 lights
    // the five LEDs up to 50 and leaves the half-covered sixth dark. Base 50 with value 20 lights
    // the three between 20 and 50, so the stretch may run downwards. Huge values are held at the
    // limits.
    struct Case { double base, value; const char* lit; } cases[] = {
        {0, 55, "0000011111"},   {0, 100, "1111111111"}, {0, 0, "0000000000"},
        {50, 20, "0000011100"},  {50, 50, "0000000000"}, {0, 1e300, "1111111111"},
        {0, -1e300, "0000000000"},
    };
    for (const auto& k : cases) {
        // A new control for each row, so no LED state carries over from the row before.
        CLEDCtrl c;
        Bar0To100(c, 10);
        Put(c, dispidBaseValue, Variant::Double(k.base));
        Put(c, dispidValue, Variant::Double(k.value));
        EXPECT_EQ(LitPattern(c.MainColumn()), k.lit) << "base " << k.base << " value " << k.value;
    }
}

TEST(LedCtrl, ColourRangesSplitAndCutEachOther)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    EXPECT_TRUE(Call(c, dispidSetColor, {Variant::Double(0), Variant::Double(100), Variant::Short(kLedGreen)}));
    // Yellow falls inside the green range and splits it into 0 to 60 and 80 to 100. The red call
    // that follows covers the upper piece entirely and replaces it.
    EXPECT_TRUE(Call(c, dispidSetColor, {Variant::Double(60), Variant::Double(80), Variant::Short(kLedYellow)}));
    EXPECT_TRUE(Call(c, dispidSetColor, {Variant::Double(80), Variant::Double(100), Variant::Short(kLedRed)}));
    EXPECT_EQ(c.MainColumn().ColorRanges(),
              (std::vector<LedRange>{{0, 60, kLedGreen}, {60, 80, kLedYellow}, {80, 100, kLedRed}}));
    EXPECT_EQ(ColourPattern(c.MainColumn()), "rryyGGGGGG"); // top first
    EXPECT_TRUE(Call(c, dispidSetColor, {Variant::Double(20), Variant::Double(40), Variant::Short(kLedRed)}));
    // The list is in order of change, not of value. Cutting 20 to 40 out of the green 0 to 60
    // shortens that entry to 0 to 20 where it stands, appends the remaining 40 to 60, and puts the
    // new red range last.
    EXPECT_EQ(c.MainColumn().ColorRanges(), (std::vector<LedRange>{{0, 20, kLedGreen}, {60, 80, kLedYellow},
                                                                   {80, 100, kLedRed}, {40, 60, kLedGreen},
                                                                   {20, 40, kLedRed}}));
    EXPECT_EQ(ColourPattern(c.MainColumn()), "rryyGGrrGG");
    Put(c, dispidValue, Variant::Double(55));
    // The same five LEDs light as on a bar without colour ranges: colour does not decide what is
    // lit.
    EXPECT_EQ(LitPattern(c.MainColumn()), "0000011111");
}

TEST(LedCtrl, ActivateAndSetColorRefuseRangesOffTheBar)
{
    CLEDCtrl fresh;
    // Below the minimum of -100000, so refused for its limits. The next call is within the limits
    // and fails only because an unpainted control has no LEDs.
    EXPECT_FALSE(Call(fresh, dispidSetColor, {Variant::Double(-200000), Variant::Double(0), Variant::Short(0)}));
    EXPECT_FALSE(Call(fresh, dispidSetColor, {Variant::Double(-10), Variant::Double(0), Variant::Short(0)})); // no LEDs yet
    CLEDCtrl c;
    Bar0To100(c, 10);
    Put(c, dispidValue, Variant::Double(100));
    // Switches off LEDs that the value had lit. The range 20 to 40 covers the third and fourth
    // LEDs from the bottom, the two zeros in the pattern.
    EXPECT_TRUE(Call(c, dispidActivate, {Variant::Double(20), Variant::Double(40), Variant::Boolean(false)}));
    EXPECT_EQ(LitPattern(c.MainColumn()), "1111110011");
    // A range that runs past the maximum is refused whole, not cut to 20 to 100, so the pattern
    // below is unchanged.
    EXPECT_FALSE(Call(c, dispidActivate, {Variant::Double(20), Variant::Double(140), Variant::Boolean(false)}));
    EXPECT_FALSE(Call(c, dispidActivate, {Variant::Double(std::nan("")), Variant::Double(40), Variant::Boolean(true)}));
    EXPECT_EQ(LitPattern(c.MainColumn()), "1111110011");
}

TEST(LedCtrl, EqualLimitsLightNothing)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    Put(c, dispidValue, Variant::Double(55));
    // The base is 0, and a maximum equal to it is accepted. The range is now empty, with no span
    // to share out among the LEDs.
    Put(c, dispidMaximumValue, Variant::Double(0));
    EXPECT_EQ(GetD(c, dispidMaximumValue), 0.0);
    Put(c, dispidMinimumValue, Variant::Double(0));
    EXPECT_EQ(GetD(c, dispidMinimumValue), 0.0);
    // Held at the maximum of 0, which is also the base, so nothing is lit even though 55 had lit
    // five LEDs before.
    Put(c, dispidValue, Variant::Double(5));
    EXPECT_EQ(GetD(c, dispidValue), 0.0);
    EXPECT_EQ(LitPattern(c.MainColumn()), "0000000000");
}

TEST(LedCtrl, OverloadLatchesOnlyWhenShown)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    // The value is held at 100, and going over leaves no latch while the indicator is hidden.
    Put(c, dispidValue, Variant::Double(101));
    EXPECT_EQ(GetD(c, dispidValue), 100.0);
    EXPECT_EQ(GetI(c, dispidOverloadIndicator), 0);
    Put(c, dispidShowOverloadIndicator, Variant::Boolean(true));
    Put(c, dispidShowLoadIndicators, Variant::Boolean(true));
    // 67 pixels give eleven rows: one for the indicator and ten for the bar.
    Paint(c, 20, 67);
    // Showing the indicator does not latch the earlier overload; the value has to go over the
    // maximum again.
    Put(c, dispidValue, Variant::Double(101));
    EXPECT_EQ(GetI(c, dispidOverloadIndicator), 1);
    // A value back in range does not clear the latch.
    Put(c, dispidValue, Variant::Double(50));
    EXPECT_EQ(GetI(c, dispidOverloadIndicator), 1);
    EXPECT_TRUE(c.OverloadColumn()->Leds()[0].IsLit());
    EXPECT_EQ(c.OverloadColumn()->Leds()[0].State(), kLedRedLit);
}

TEST(LedCtrl, ClickClearsTheOverloadOnlyWhenClickable)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    Put(c, dispidShowOverloadIndicator, Variant::Boolean(true));
    Put(c, dispidShowLoadIndicators, Variant::Boolean(true));
    Paint(c, 20, 67);
    // Sets the latch directly, without driving the value over the maximum.
    Put(c, dispidOverloadIndicator, Variant::Boolean(true));
    // The point is on the indicator, but clicks are not enabled yet.
    c.OnLButtonDown(5, 3);
    EXPECT_EQ(GetI(c, dispidOverloadIndicator), 1);
    Put(c, dispidLoadIndicatorsClickable, Variant::Boolean(true));
    c.OnLButtonDown(5, 30); // on the bar, not the indicator
    EXPECT_EQ(GetI(c, dispidOverloadIndicator), 1);
    // The edges count as part of the indicator: x 11 is the column's full width, and y 6 is where
    // the bar begins.
    c.OnLButtonDown(11, 6);
    EXPECT_EQ(GetI(c, dispidOverloadIndicator), 0);
    // The LED goes dark with the click itself, with no paint in between.
    EXPECT_FALSE(c.OverloadColumn()->Leds()[0].IsLit());
}

TEST(LedCtrl, DecaySettlesAtTheTarget)
{
    ManualSite site;
    CLEDCtrl c;
    Bar0To100(c, 10);
    c.SetSite(&site);
    Put(c, dispidValue, Variant::Double(80));
    Put(c, dispidValueDecayTarget, Variant::Double(60));
    // Takes the period in milliseconds and the amount to drop at each tick. The manual site only
    // records the period, so the test fires the ticks itself through OnTimer.
    EXPECT_TRUE(Call(c, dispidSetValueDecrementor, {Variant::Long(100), Variant::Double(2.0)}));
    EXPECT_EQ(site.period, 100);
    std::vector<double> seen;
    for (int k = 0; k < 12; ++k) {
        c.OnTimer();
        seen.push_back(GetD(c, dispidValue));
    }
    // From 80 in steps of 2 the target of 60 is reached on the tenth tick; the last two ticks must
    // not go below it.
    EXPECT_EQ(seen, (std::vector<double>{78, 76, 74, 72, 70, 68, 66, 64, 62, 60, 60, 60}));
    EXPECT_EQ(LitPattern(c.MainColumn()), "0000111111");
    // A window made again while the decay runs keeps its period.
    EXPECT_TRUE(Call(c, dispidSetValueDecrementor, {Variant::Long(250), Variant::Double(2.0)}));
    // Takes the window away while the decay is running. Attaching the next site must start its
    // timer without another SetValueDecrementor call.
    c.SetSite(nullptr);
    ManualSite again;
    c.SetSite(&again);
    EXPECT_TRUE(again.running);
    EXPECT_EQ(again.period, 250);
    // Moves the control off again, which is destroyed before c because it was declared after it.
    c.SetSite(&site);
    // A step of 0 is a valid request that stops the timer, so the call returns true.
    EXPECT_TRUE(Call(c, dispidSetValueDecrementor, {Variant::Long(100), Variant::Double(0.0)}));
    EXPECT_FALSE(site.running);
    // When the site cannot start a timer the call reports false and the decay stays off: a stray
    // tick leaves 90 alone although the target is 60.
    site.refuse = true;
    EXPECT_FALSE(Call(c, dispidSetValueDecrementor, {Variant::Long(100), Variant::Double(2.0)}));
    Put(c, dispidValue, Variant::Double(90));
    c.OnTimer();
    EXPECT_EQ(GetD(c, dispidValue), 90.0);
    c.SetSite(nullptr);
}

TEST(LedCtrl, BadArgumentsAreRefusedWithoutChange)
{
    CLEDCtrl c;
    Bar0To100(c, 10);
    // Text is not parsed as a number, nor a number turned into text. 70000 does not fit the 16-bit
    // count, whose largest value is 32767. Infinity and not-a-number have no integer or boolean
    // form and count as overflow, while an empty Variant is a type mismatch.
    struct Case { DISPID id; Variant v; HRESULT hr; } cases[] = {
        {dispidValue, Variant::String("12"), DISP_E_TYPEMISMATCH},
        {dispidLeftCaption, Variant::Double(3), DISP_E_TYPEMISMATCH},
        {dispidNumbersOfLeds, Variant::Long(70000), DISP_E_OVERFLOW},
        {dispidNumbersOfLeds, Variant::Double(std::numeric_limits<double>::infinity()), DISP_E_OVERFLOW},
        {dispidShowTicMarks, Variant::Double(std::nan("")), DISP_E_OVERFLOW},
        {dispidValue, Variant(), DISP_E_TYPEMISMATCH},
    };
    for (const auto& k : cases) {
        // Calls Invoke directly, because the Put helper expects S_OK.
        Variant v[1] = {k.v};
        EXPECT_EQ(c.Invoke(k.id, DISPATCH_PROPERTYPUT, v, nullptr), k.hr) << k.id;
    }
    EXPECT_EQ(c.Invoke(999, DISPATCH_PROPERTYGET, {}, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(c.Invoke(dispidSetColor, DISPATCH_METHOD, {}, nullptr), DISP_E_BADPARAMCOUNT);
    // Here the type is right, so the call succeeds; the control ignores the number and keeps 0.
    Put(c, dispidValue, Variant::Double(std::nan("")));
    EXPECT_EQ(GetD(c, dispidValue), 0.0);
    // Only the calls and the following paint have to succeed; the test does not check what an
    // infinite limit or value leaves behind.
    Put(c, dispidMinimumValue, Variant::Double(-std::numeric_limits<double>::infinity()));
    Put(c, dispidValue, Variant::Double(-std::numeric_limits<double>::infinity()));
    Paint(c, 20, 61);
    std::string big(10000, 'x');
    Put(c, dispidLeftCaption, Variant::String(big));
    // The caption is stored whole, however little of it a strip could show.
    EXPECT_EQ(Get(c, dispidLeftCaption).s.size(), 10000u);
}

TEST(LedCtrl, NamesBindCaseInsensitivelyAndTypeInfoKeepsItsSpelling)
{
    CLEDCtrl c;
    DISPID id = 0;
    EXPECT_EQ(c.GetIDsOfNames("minimumvalue", id), S_OK);
    EXPECT_EQ(id, 1);
    // The type information lists this spelling, yet it does not bind as a name. Correcting the
    // spelling there, or accepting it here, would break one of these two checks.
    EXPECT_EQ(c.GetIDsOfNames("MinumumValue", id), DISP_E_UNKNOWNNAME);
    EXPECT_STREQ(c.TypeInfo()[0].typeName, "MinumumValue");
    // Each id from 1 to 31 must be listed. Ids beyond that range would not fail the test.
    for (DISPID k = 1; k <= 31; ++k) EXPECT_TRUE(std::any_of(c.TypeInfo().begin(), c.TypeInfo().end(),
                                                             [k](const DispatchMember& m) { return m.id == k; }));
}
