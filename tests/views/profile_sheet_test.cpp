#include <gtest/gtest.h>

#include "app/utilities.h"
#include "views/profile_sheet.h"
#include "views_test_helpers.h"

namespace {

using viewstest::kStart2024;

struct Sheet : ::testing::Test {
    CTimeAxis axis{100, kStart2024, 1.0, false};
    CProfileModel model;
    void SetUp() override
    {
        model.m_nFullFirst = 0;
        model.m_nFullLast = 99;
        model.m_bStep = 0;
        model.m_instrumentRange = {10.0, 110.0};
        model.m_userRange = {20.0, 130.0};
        model.m_autoscaleRange = {40.0, 90.0};
    }
};

TEST_F(Sheet, AxisPageShowsTheWindowsModeAndRangesWithTheOffset)
{
    model.m_dDBOffset = 5.0;
    ProfileAxisPage page = FillAxisPage(model, axis, 0, 99, 40, 19);
    EXPECT_EQ(page.xMode, 0);
    EXPECT_EQ(page.allFrom, axis.GetStart(0));
    EXPECT_EQ(page.allTo, axis.GetStart(99));
    EXPECT_EQ(page.instrument.min, 15.0);
    EXPECT_EQ(page.user.max, 135.0);
    EXPECT_EQ(page.autoscale.min, 40.0);

    // Best fit from the window's first sample, pulled back at the data's end.
    page = FillAxisPage(model, axis, 80, 95, 40, 19);
    EXPECT_EQ(page.lineFirst, 59);
    EXPECT_EQ(page.lineLast, 99);
    EXPECT_EQ(page.stepFirst, 80);
    EXPECT_EQ(page.stepLast, 99);
    EXPECT_EQ(page.xMode, 2);
    EXPECT_EQ(page.userFrom, axis.GetStart(80));
    // A window as long as the best fit of the graph's kind is "Best fit".
    EXPECT_EQ(FillAxisPage(model, axis, 10, 50, 40, 19).xMode, 1);
    model.m_bStep = 1;
    EXPECT_EQ(FillAxisPage(model, axis, 10, 50, 40, 19).xMode, 2);
    EXPECT_EQ(FillAxisPage(model, axis, 10, 29, 40, 19).xMode, 1);

    EXPECT_EQ(AxisFocusId(0), 1175);
    EXPECT_EQ(AxisFocusId(1), 1176);
    EXPECT_EQ(AxisFocusId(2), 1076);
}

TEST_F(Sheet, UserTimesOutsideTheDataBecomeItsEdgesAndOneSampleIsWidened)
{
    ProfileAxisPage page = FillAxisPage(model, axis, 0, 99, 40, 19);
    page.xMode = 2;
    page.userFrom = page.allFrom - 3600.0; // before the measurement
    page.userTo = axis.GetStart(30);
    EXPECT_FALSE(ApplyAxisPage(model, axis, page, 1));
    EXPECT_EQ(model.m_nZoomFirst, 0);
    EXPECT_EQ(model.m_nZoomLast, 30);

    page.userFrom = axis.GetStart(20);
    page.userTo = page.allTo + 1.0e6;
    ApplyAxisPage(model, axis, page, 1);
    EXPECT_EQ(model.m_nZoomFirst, 20);
    EXPECT_EQ(model.m_nZoomLast, 99);

    // An end before the start is taken as the start; a line graph widens one sample.
    struct Case {
        int from, to, step, first, last;
    } cases[] = {{50, 40, 0, 49, 50}, {50, 50, 0, 49, 50}, {0, 0, 0, 0, 1}, {50, 50, 1, 50, 50}};
    for (const Case& c : cases) {
        page.userFrom = axis.GetStart(c.from);
        page.userTo = axis.GetStart(c.to);
        page.step = c.step;
        ApplyAxisPage(model, axis, page, 1);
        EXPECT_EQ(model.m_nZoomFirst, c.first) << c.from;
        EXPECT_EQ(model.m_nZoomLast, c.last) << c.from;
    }
}

TEST_F(Sheet, AxisResultsModesStepRangeAndBestFit)
{
    model.m_dDBOffset = 5.0;
    ProfileAxisPage page = FillAxisPage(model, axis, 10, 30, 40, 19);
    page.yMode = 1;
    EXPECT_FALSE(ApplyAxisPage(model, axis, page, 0));
    EXPECT_EQ(model.m_nYMode, 0) << "nothing to autoscale";
    ApplyAxisPage(model, axis, page, 2);
    EXPECT_EQ(model.m_nYMode, 1);
    // The user range loses the offset it was shown with.
    page.yMode = 2;
    page.user = {25.0, 85.0};
    ApplyAxisPage(model, axis, page, 2);
    EXPECT_EQ(model.m_userRange.min, 20.0);
    EXPECT_EQ(model.m_userRange.max, 80.0);
    // Best fit takes the window of the new step flag's kind; a changed step flag asks for a set-up.
    page.xMode = 1;
    page.step = 1;
    EXPECT_TRUE(ApplyAxisPage(model, axis, page, 2));
    EXPECT_EQ(model.m_nZoomFirst, page.stepFirst);
    EXPECT_EQ(model.m_nZoomLast, page.stepLast);
    page.grid = 0;
    EXPECT_FALSE(ApplyAxisPage(model, axis, page, 2));
    EXPECT_EQ(model.m_bGrid, 0);
}

TEST_F(Sheet, LegendColoursAndIdentities)
{
    for (int i = 0; i < 4; ++i)
        model.m_slots[static_cast<std::size_t>(i)].color = GetStandardColor(i + 1);
    model.m_slots[0].def = viewstest::Level(15);
    model.m_slots[3].color = 0x123456; // not a standard colour
    const auto opened = OpenLegend(model);
    std::int32_t openedColor[4];
    ProfileLegendResult page;
    for (int i = 0; i < 4; ++i) {
        openedColor[i] = FindStandardColor(model.m_slots[static_cast<std::size_t>(i)].color);
        page.colorIndex[i] = openedColor[i];
    }
    page.chosen = {viewstest::Level(15)};
    std::int32_t count = -1;

    // Nothing changed (the odd colour passed through unselected): hint 4, the colour stays.
    EXPECT_EQ(ApplyLegend(model, page, opened, openedColor, count), 4);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(model.m_slots[3].color, 0x123456u);

    // Only a colour: a full set-up.
    page.colorIndex[1] = 9;
    EXPECT_EQ(ApplyLegend(model, page, opened, openedColor, count), 128);
    EXPECT_EQ(model.m_slots[1].color, GetStandardColor(9));

    // Selecting the odd colour's box takes the selected standard colour.
    page.colorSelected[3] = true;
    EXPECT_EQ(ApplyLegend(model, page, opened, openedColor, count), 128);
    EXPECT_EQ(model.m_slots[3].color, GetStandardColor(0));

    // A new identity is shown.
    model.m_slots[1].bShown = 0;
    page.chosen.push_back(viewstest::Level(17));
    EXPECT_EQ(ApplyLegend(model, page, opened, openedColor, count), 128);
    EXPECT_EQ(model.m_slots[1].def, viewstest::Level(17));
    EXPECT_EQ(model.m_slots[1].bShown, 1);
    EXPECT_EQ(count, 2);
}

TEST_F(Sheet, CursorSetsStopFollowingWhileOpenAndCancelRestoresThem)
{
    DataSetSlot& slot = model.m_slots[1];
    slot.def = CParamDef(15, 2, 3, 4, 30, -327.0, 1000.0);
    slot.bFollowCursor = 1;
    slot.nSavedWeighting = 4;
    slot.nSavedBandType = 3;
    model.m_nBandIndex = 30;
    const auto opened = OpenLegend(model);
    EXPECT_EQ(opened[1].Band, -200);
    EXPECT_EQ(opened[1].FreqWeighting, 4);
    EXPECT_EQ(opened[1].BandType, 3);
    EXPECT_EQ(slot.bFollowCursor, 0);

    CancelLegend(model);
    EXPECT_EQ(slot.bFollowCursor, 1);
    EXPECT_EQ(slot.def.Band, 30);
    EXPECT_EQ(slot.def.FreqWeighting, 4);

    // OK with the "(cursor)" entry kept: following again, placeholder identity, band asked for.
    const auto again = OpenLegend(model);
    ProfileLegendResult page;
    std::int32_t colors[4] = {};
    for (int i = 0; i < 4; ++i)
        page.colorIndex[i] = colors[i] = FindStandardColor(model.m_slots[static_cast<std::size_t>(i)].color);
    page.chosen.assign(again.begin(), again.end());
    std::int32_t count = 0;
    model.m_bBandRefreshPending = 0;
    ApplyLegend(model, page, again, colors, count);
    EXPECT_EQ(slot.bFollowCursor, 1);
    EXPECT_EQ(slot.dSavedFrequency, -327.0);
    EXPECT_EQ(slot.def, CursorPlaceholder(again[1]));
    EXPECT_EQ(model.m_bBandRefreshPending, 1);
}

} // namespace
