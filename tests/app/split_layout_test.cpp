// The pane arithmetic of the measurement split frames, without windows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "project/split_layout.h"
#include "project/split_position.h"

// The profile takes 40 % of the height if there is a bottom row and 60 % if not, and the second
// row takes 40 % of what is left. At height 400 that is 160 and 240 * 0.4 = 96, or 240 and 160 *
// 0.4 = 64. Fractions are cut off, and a row never gets less than 20 in these cases.
TEST(SplitLayout, DefaultSizesFollowTheClientAndTheBottomRow)
{
    struct Case {
        int cx, cy;
        bool statistics, spectrum;
        int profile, second, column;
    };
    for (const Case& c : {
             Case{600, 400, true, true, 160, 96, 291},   // 40 % with a bottom row
             Case{600, 400, false, false, 240, 64, 291}, // 60 % without
             Case{100, 40, true, false, 20, 20, 47},     // rows 20/20 with a bottom row
             Case{100, 40, false, false, 24, 20, 47},    // 24/20 without
             Case{114, 52, false, true, 20, 20, 48},     // 20.8 -> 20; (52-20)*0.4 = 12.8 -> 20
         }) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " bottom " << (c.statistics || c.spectrum));
        // The flags say which data exists: profile, statistics, spectrum, tone. Either statistics
        // or spectrum is enough for a bottom row.
        CSplitLayout layout(true, c.statistics, c.spectrum, false);
        // Init returns true only when it took over a saved position, so false here means that the
        // defaults are in use.
        EXPECT_FALSE(layout.Init(c.cx, c.cy, nullptr));
        EXPECT_EQ(layout.m_nProfileHeight, c.profile);
        EXPECT_EQ(layout.m_nSecondHeight, c.second);
        EXPECT_EQ(layout.m_nColumnWidth, c.column);
        EXPECT_TRUE(layout.m_bShown[CSplitLayout::Profile]);
        EXPECT_TRUE(layout.m_bShown[CSplitLayout::Text]);
        EXPECT_EQ(layout.m_bShown[CSplitLayout::Statistics], c.statistics);
        EXPECT_EQ(layout.m_bShown[CSplitLayout::Spectrum], c.spectrum);
    }
}

TEST(SplitLayout, RowsOfTheOuterSplitter)
{
    // The text row is always counted, with one more for the profile and one for the bottom row. If
    // text would be the only row, the result is 0 and not 1.
    EXPECT_EQ(CSplitLayout(true, true, true, false).OuterRows(), 3);
    EXPECT_EQ(CSplitLayout(true, false, false, false).OuterRows(), 2);
    EXPECT_EQ(CSplitLayout(false, true, false, false).OuterRows(), 2);
    EXPECT_EQ(CSplitLayout(false, false, false, true).OuterRows(), 0) << "one view, no splitter";
    // Spectrum without statistics still gets the inner splitter, but statistics without spectrum
    // does not.
    EXPECT_TRUE(CSplitLayout(true, false, true, true).HasInnerSplitter());
    EXPECT_FALSE(CSplitLayout(true, true, false, true).HasInnerSplitter());
}

TEST(SplitLayout, SavedPositionsComeBackAndBadOnesGiveTheDefaults)
{
    CSplitPosition saved;
    // 0 marks the position as filled in.
    saved.m_bUnset = 0;
    saved.m_topFraction = 0.25;
    saved.m_secondFraction = 0.3;
    saved.m_sideFraction = 0.6;
    saved.m_paneFlags[0] = 1;
    saved.m_paneFlags[1] = 0; // spectrum hidden
    saved.m_paneFlags[2] = 1;
    saved.m_paneFlags[3] = 1;
    CSplitLayout layout(true, true, true, false);
    // Both row fractions refer to the whole client height, unlike the default for the second row:
    // 0.25 * 402 = 100.5 and 0.3 * 402 = 120.6. The column is 0.6 * 501.
    EXPECT_TRUE(layout.Init(501, 402, &saved));
    EXPECT_EQ(layout.m_nProfileHeight, 101); // 100.5 rounds away from zero
    EXPECT_EQ(layout.m_nSecondHeight, 121);  // 120.6
    EXPECT_EQ(layout.m_nColumnWidth, 301);   // 300.6
    EXPECT_FALSE(layout.m_bShown[CSplitLayout::Spectrum]);
    EXPECT_TRUE(layout.m_bShown[CSplitLayout::Statistics]);

    // NaN needs its own case because every ordered comparison with it is false, so a test for
    // "below 0 or above 1" lets it through.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), -0.1, 1.5}) {
        SCOPED_TRACE(bad);
        CSplitPosition damaged = saved;
        damaged.m_secondFraction = bad;
        CSplitLayout fresh(true, true, true, false);
        // One bad fraction discards the whole position: the profile returns to 160, not to 0.25 *
        // 400 = 100, and the hidden spectrum is shown again.
        EXPECT_FALSE(fresh.Init(600, 400, &damaged));
        EXPECT_EQ(fresh.m_nProfileHeight, 160);
        EXPECT_TRUE(fresh.m_bShown[CSplitLayout::Spectrum]);
    }
}

TEST(SplitLayout, TheLastShownPaneCannotBeHidden)
{
    CSplitLayout layout(true, true, true, false);
    layout.Init(600, 400, nullptr);
    for (auto pane :
         {CSplitLayout::Profile, CSplitLayout::Text, CSplitLayout::Spectrum, CSplitLayout::Statistics})
        EXPECT_TRUE(layout.IsEnabled(pane)) << pane;
    EXPECT_FALSE(layout.IsEnabled(CSplitLayout::Tone, true)) << "no tone data";
    // Leaves statistics as the only shown pane. It can no longer be switched off, while the hidden
    // spectrum can still be switched on.
    layout.m_bShown[CSplitLayout::Profile] = layout.m_bShown[CSplitLayout::Text] = false;
    layout.m_bShown[CSplitLayout::Spectrum] = false;
    EXPECT_FALSE(layout.IsEnabled(CSplitLayout::Statistics));
    EXPECT_TRUE(layout.IsEnabled(CSplitLayout::Spectrum));

    CSplitLayout tone(true, false, true, true);
    tone.Init(600, 400, nullptr);
    // Tone needs both the data flag from the constructor and the second argument.
    EXPECT_FALSE(tone.IsEnabled(CSplitLayout::Tone, false)) << "parameter 110 is not 1";
    EXPECT_TRUE(tone.IsEnabled(CSplitLayout::Tone, true));
    EXPECT_FALSE(CSplitLayout(false, true, true, false).IsEnabled(CSplitLayout::Profile));
}

TEST(SplitLayout, ADragRecordsShownPanesAndSizes)
{
    CSplitLayout layout(true, true, true, false);
    layout.Init(600, 400, nullptr);
    // A size of 0 means that the pane was dragged shut. Here text and spectrum are hidden, and
    // their earlier sizes 96 and 291 stay remembered for when they are shown again, while the
    // profile takes its new height of 150.
    const int rows[3] = {150, 0, 250};
    const int cols[2] = {0, 600};
    layout.Record(rows, cols);
    EXPECT_TRUE(layout.m_bLayoutChanged);
    EXPECT_EQ(layout.m_nProfileHeight, 150);
    EXPECT_FALSE(layout.m_bShown[CSplitLayout::Text]);
    EXPECT_EQ(layout.m_nSecondHeight, 96) << "a hidden row keeps its remembered height";
    EXPECT_FALSE(layout.m_bShown[CSplitLayout::Spectrum]);
    EXPECT_TRUE(layout.m_bShown[CSplitLayout::Statistics]);
    EXPECT_EQ(layout.m_nColumnWidth, 291);
}

TEST(SplitLayout, SplitPositionKeepsFractionsAndAnEmptyClientKeepsThePreviousOne)
{
    CSplitLayout layout(true, true, true, false);
    layout.Init(600, 400, nullptr);
    const int rows[3] = {160, 96, 144};
    const int cols[2] = {291, 309};
    CSplitPosition position;
    // The sizes are stored as shares of the client, so they can be applied to a window of another
    // size.
    layout.FillSplitPosition(position, rows, cols, 600, 400);
    EXPECT_EQ(position.m_bUnset, 0);
    EXPECT_EQ(position.m_topFraction, 160.0 / 400);
    EXPECT_EQ(position.m_secondFraction, 96.0 / 400);
    EXPECT_EQ(position.m_sideFraction, 291.0 / 600);
    EXPECT_EQ(position.m_paneFlags[0], 1);

    const CSplitPosition before = position;
    const int none[3] = {0, 0, 0};
    const int noCols[2] = {0, 0};
    // A width or height of 0 would mean a division by zero. One zero side is enough to keep all
    // three earlier fractions, even the one whose own side is not zero.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{600, 0}, std::pair{0, 400}}) {
        layout.FillSplitPosition(position, none, noCols, w, h);
        EXPECT_EQ(position.m_topFraction, before.m_topFraction);
        EXPECT_EQ(position.m_secondFraction, before.m_secondFraction);
        EXPECT_EQ(position.m_sideFraction, before.m_sideFraction);
        EXPECT_TRUE(std::isfinite(position.m_topFraction));
    }
    CSplitLayout again(true, true, true, false);
    // The position is still usable after the empty clients: 0.4 * 400 gives 160 again.
    EXPECT_TRUE(again.Init(600, 400, &position));
    EXPECT_EQ(again.m_nProfileHeight, 160);
}

TEST(SplitLayout, ResizeScalesRoundingHalfAwayFromZero)
{
    // The arguments are the value, the previous size and the new size: 160 * 200 / 400 = 80.
    EXPECT_EQ(CSplitLayout::Scale(160, 400, 200), 80);
    EXPECT_EQ(CSplitLayout::Scale(5, 2, 3), 8); // 7.5
    EXPECT_EQ(CSplitLayout::Scale(160, 0, 200), 160) << "no previous size: unchanged";
}
