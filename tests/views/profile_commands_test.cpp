/*
 * Checks four independent helpers behind the profile view's commands: removing marker ranges that
 * a selection overlaps, sizing a copied picture, shortening tooltip text and finding the next
 * shown pane. Each test builds its own input, and no state passes between them.
 */
#include <gtest/gtest.h>

#include "project/marker_list.h"
#include "views/profile_commands.h"

namespace {

TEST(ProfileCommands, SelectionRemovesWholeOverlappingRanges)
{
    CMarkerList list(1);
    list.AddTail(CRange(0, 9, "a"));
    list.AddTail(CRange(20, 29, "b"));
    list.AddTail(CRange(40, 49, "c"));
    list.AddTail(CRange(60, 69, "d"));
    // Touches b at its end and c at its start; a and d stay whole.
    EXPECT_EQ(RemoveOverlappingRanges(list, CRange(29, 40)), 2);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetRanges().front().GetName(), "a");
    EXPECT_EQ(list.GetRanges().front().end, 9);
    EXPECT_EQ(list.GetRanges().back().start, 60);
    // With inclusive ends, 10 to 59 fits exactly between the remaining ranges 0 to 9 and 60 to 69.
    EXPECT_EQ(RemoveOverlappingRanges(list, CRange(10, 59)), 0);
}

TEST(ProfileCommands, PictureLayoutOfTheCopy)
{
    // 160 x 110 mm at 254 ppi (no printer): 1,600 x 1,100 pixels.
    const PictureLayout screen = ComputePictureLayout(16000, 11000, 254, 254);
    EXPECT_EQ(screen.width, 1600);
    EXPECT_EQ(screen.height, 1100);
    EXPECT_EQ(screen.fontHeight, -(254 * 7 / 72)); // trunc(1600 / 211.582) = 7 points
    EXPECT_EQ(screen.xExtent, 16080);
    EXPECT_EQ(screen.yExtent, 11080);
    const PictureLayout printer = ComputePictureLayout(16000, 11000, 600, 300);
    // Sizes are hundredths of a millimetre and each axis has its own resolution: 16000 * 600 /
    // 2540 = 3779.5, cut to 3779.
    EXPECT_EQ(printer.width, 3779);
    EXPECT_EQ(printer.height, 1299);
    EXPECT_EQ(ComputePictureLayout(16000, 11000, 0, 0).width, 0);
}

TEST(ProfileCommands, TooltipKeepsTheFirst79Characters)
{
    const std::string ascii(100, 'x');
    EXPECT_EQ(MarkerTooltipText(ascii), std::string(79, 'x'));
    EXPECT_EQ(MarkerTooltipText("short"), "short");
    std::string umlauts;
    for (int i = 0; i < 90; ++i)
        umlauts += "\xC3\xA4"; // ä
    // 79 characters of two bytes each.
    EXPECT_EQ(MarkerTooltipText(umlauts).size(), 158u);
}

TEST(ProfileCommands, TabSkipsCollapsedPanes)
{
    EXPECT_EQ(NextShownView({true, true, false, true}, 0), 1u);
    EXPECT_EQ(NextShownView({true, true, false, true}, 1), 3u);
    // From the last pane the search wraps around to the first.
    EXPECT_EQ(NextShownView({true, true, false, true}, 3), 0u);
    EXPECT_EQ(NextShownView({true, false, false}, 0), 0u) << "alone: the same view";
    EXPECT_EQ(NextShownView({true}, 0), 0u);
}

} // namespace
