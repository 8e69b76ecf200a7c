// The sheet tab strip without a window: geometry, scroll buttons and their repeat on a manual
// clock, selection and marks, rename requests, removal rules and the tab window's layout rules.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/controls/widgets/gx_tab_beam.h"
#include "platform/clock.h"
#include "tests/app/recording_context.h"

namespace {

class Owner : public CGXTabBeamOwner {
public:
    std::vector<std::pair<unsigned, int>> posted, sent;
    long refuse = 0;
    void PostTabMessage(unsigned m, int i) override { posted.emplace_back(m, i); }
    long SendTabMessage(unsigned m, int i) override
    {
        sent.emplace_back(m, i);
        return m == GX_TAB_CANSWITCH ? refuse : 0;
    }
};

// Tabs 53 pixels wide (46 + slant), buttons of 16 pixels.
std::unique_ptr<CGXTabBeam> Strip(int tabs, int width, Owner& owner)
{
    auto beam = std::make_unique<CGXTabBeam>(16);
    beam->SetNotifyWindow(&owner);
    beam->SetClientWidth(width);
    beam->SetMeasure([](const std::string&, const platform::Font&) { return 46; });
    for (int i = 0; i < tabs; ++i)
        beam->AddTab(false, "Sheet" + std::to_string(i + 1), nullptr, false, -1, 0);
    return beam;
}

} // namespace

TEST(TabBeam, GeometryOfTabsAndButtons)
{
    Owner owner;
    auto beam = Strip(3, 600, owner);
    EXPECT_EQ(beam->GetCurrentTab(), 0); // the first tab added becomes current
    EXPECT_EQ(beam->GetTab(0).width, 53);
    EXPECT_EQ(beam->GetTabPos(0), 33); // buttons width + 1
    EXPECT_EQ(beam->GetTabPos(1), 33 + 60);
    struct Case {
        int x, tab;
    };
    for (const Case c : {Case{33, -1}, Case{34, 0}, Case{93, 0}, Case{94, 1}, Case{212, 2}, Case{213, -1}})
        EXPECT_EQ(beam->TabFromPoint(c.x), c.tab) << c.x;
    EXPECT_EQ(beam->LastVisibleTab(), 2);
    // All tabs fit: every button is grey and does nothing.
    for (int b = 1; b <= 2; ++b)
        EXPECT_FALSE(beam->IsButtonEnabled(b));
    EXPECT_EQ(beam->ButtonHit(20, 5, -1), -1);
    EXPECT_EQ(beam->GetFirstVisible(), 0);
}

TEST(TabBeam, HoldingNextRepeatsOnTheClock)
{
    Owner owner;
    auto beam = Strip(40, 200, owner);
    platform::ManualClock clock(1000);
    std::vector<std::uint32_t> scrolled;
    int first = beam->GetFirstVisible();
    beam->OnLButtonDown(20, 5, false, false, clock.TickCount()); // "next" (slot 1)
    ASSERT_TRUE(beam->IsTracking());
    if (beam->GetFirstVisible() != first)
        scrolled.push_back(0);
    first = beam->GetFirstVisible();
    for (int t = 0; t < 1100; t += 10) {
        clock.Advance(10);
        beam->OnTick(clock.TickCount());
        if (beam->GetFirstVisible() != first) {
            scrolled.push_back(clock.TickCount() - 1000);
            first = beam->GetFirstVisible();
        }
    }
    EXPECT_EQ(scrolled, (std::vector<std::uint32_t>{0, 200, 380, 540, 680, 800, 900, 1000, 1100}));
    // Moving off the button stops the scrolling, released it ends.
    beam->OnMouseMove(100, 5);
    clock.Advance(500);
    beam->OnTick(clock.TickCount());
    EXPECT_EQ(beam->GetFirstVisible(), first);
    beam->OnLButtonUp();
    EXPECT_FALSE(beam->IsTracking());
    // "previous" is enabled now; at the end "next" stops where the last tab is at the right edge.
    EXPECT_TRUE(beam->IsButtonEnabled(1));
    for (int i = 0; i < 60; ++i)
        beam->ScrollTabs(2);
    EXPECT_EQ(beam->LastVisibleTab(), 39);
    const int last = beam->GetFirstVisible();
    beam->ScrollTabs(2);
    EXPECT_EQ(beam->GetFirstVisible(), last);
}

TEST(TabBeam, ClicksSelectMarkAndAskTheOwner)
{
    Owner owner;
    auto beam = Strip(10, 250, owner);
    beam->SetFirstVisible(3);
    // The slanted area right of the buttons selects the tab left of the first visible one.
    beam->OnLButtonDown(35, 5, false, false, 0);
    EXPECT_EQ(beam->GetCurrentTab(), 2);
    EXPECT_EQ(beam->GetFirstVisible(), 2);
    ASSERT_FALSE(owner.posted.empty());
    EXPECT_EQ(owner.posted.back(), std::make_pair(GX_TAB_ACTIVATED, 2));
    EXPECT_EQ(owner.sent.back(), std::make_pair(GX_TAB_CANSWITCH, 2));
    // Ctrl toggles a mark and keeps the current tab; a click on an unmarked tab clears the marks.
    const int x3 = beam->GetTabPos(3) + 20;
    beam->OnLButtonDown(x3, 5, true, false, 0);
    EXPECT_TRUE(beam->GetTab(3).marked);
    EXPECT_EQ(beam->GetCurrentTab(), 2);
    beam->OnLButtonDown(x3, 5, false, false, 0); // a marked tab: the marks stay
    EXPECT_TRUE(beam->GetTab(3).marked);
    beam->OnLButtonDown(beam->GetTabPos(2) + 20, 5, false, false, 0);
    EXPECT_FALSE(beam->GetTab(3).marked);
    // The owner refuses to leave the sheet: the current tab stays.
    owner.refuse = 1;
    beam->OnLButtonDown(x3, 5, false, false, 0);
    EXPECT_EQ(beam->GetCurrentTab(), 2);
    owner.refuse = 0;
    // A double click asks to rename the current tab.
    owner.posted.clear();
    beam->OnLButtonDown(x3, 5, false, false, 0);
    beam->OnLButtonDblClk(x3, 5, 0);
    EXPECT_EQ(owner.posted,
              (std::vector<std::pair<unsigned, int>>{{GX_TAB_ACTIVATED, 3}, {GX_TAB_RENAME, 3}}));
}

TEST(TabBeam, RemovingTabsKeepsTheCurrentIndexRight)
{
    struct Case {
        int tabs, current, removed, expectCurrent;
    };
    const Case cases[] = {
        {3, 2, 2, 0}, // the current goes: the first becomes current
        {3, 2, 0, 1}, // one before it goes: the same tab stays current
        {3, 0, 2, 0},
        {1, 0, 0, -1}, // none left
    };
    for (const Case& c : cases) {
        Owner owner;
        auto beam = Strip(c.tabs, 600, owner);
        beam->SetCurrent(c.current);
        beam->RemoveTab(c.removed);
        EXPECT_EQ(beam->GetCurrentTab(), c.expectCurrent) << c.tabs << " " << c.current << " " << c.removed;
        EXPECT_EQ(beam->GetTabCount(), c.tabs - 1);
    }
    // The tab window's choice after removing a sheet.
    EXPECT_EQ(GXTabAfterRemoval(2, 2, 3), 1); // the last, current: the middle one
    EXPECT_EQ(GXTabAfterRemoval(2, 0, 3), 1); // the first: the last stays (now at 1)
    EXPECT_EQ(GXTabAfterRemoval(1, 3, 5), 1);
    EXPECT_EQ(GXTabAfterRemoval(1, 1, 5), 1);  // its right neighbour moves in
    EXPECT_EQ(GXTabAfterRemoval(0, 0, 1), -1); // the only sheet stays
}

TEST(TabBeam, StripWidthFollowsTheWindow)
{
    EXPECT_EQ(GXTabWidthRatioAfterResize(15000, 32, 600, 300) / 100, 288);
    EXPECT_EQ(GXTabWidthRatioAfterResize(0, 32, 600, 300), 30000);
    EXPECT_EQ(GXTabWidthRatioAfterResize(15000, 32, 300, 300), 15000);
    EXPECT_EQ(GXTabWidthRatioAfterResize(15000, 32, 600, 0), 15000); // no last width: the ratio stays
}

// A tab keeps the sheet, its ownership and the menu it was added with; inserted, it goes before the
// current tab and takes its index. A tab that owns its sheet deletes it when it goes.
TEST(TabBeam, AddedTabsKeepTheirSheetOwnershipAndMenu)
{
    static std::vector<int> deleted;
    deleted.clear();
    int sheets[4] = {0, 1, 2, 3};
    {
        Owner owner;
        auto beam = Strip(0, 600, owner);
        beam->SetSheetDeleter([](void* sheet) { deleted.push_back(*static_cast<int*>(sheet)); });
        beam->AddTab(false, "A", &sheets[0], true, -1, 0x51);
        beam->AddTab(false, "B", &sheets[1], false, 80, 0);
        beam->AddTab(false, "C", &sheets[2], true, -1, 0);
        EXPECT_EQ(beam->GetCurrentTab(), 0);
        EXPECT_EQ(beam->GetTab(0).menu, 0x51u);
        EXPECT_TRUE(beam->GetTab(0).ownsSheet);
        EXPECT_FALSE(beam->GetTab(1).ownsSheet);
        EXPECT_EQ(beam->GetTab(1).width, 80);
        EXPECT_EQ(beam->GetTab(2).width, 53); // measured: label extent + slant
        beam->SetCurrent(1);
        beam->AddTab(true, "Inserted", &sheets[3], false, -1, 0);
        ASSERT_EQ(beam->GetTabCount(), 4);
        EXPECT_EQ(beam->GetTab(1).label, "Inserted");
        EXPECT_EQ(beam->GetTab(2).label, "B");
        EXPECT_EQ(beam->GetCurrentTab(), 1); // the index stays: it names the new tab
        beam->RemoveTab(2);                  // not owned
        EXPECT_TRUE(deleted.empty());
        beam->RemoveTab(0); // owned
        EXPECT_EQ(deleted, std::vector<int>{0});
    }
    EXPECT_EQ(deleted, (std::vector<int>{0, 2})); // the strip goes with its tabs
}

namespace {

// A strip whose drawing and button tracking are replaced.
class CountingStrip : public CGXTabBeam {
public:
    using CGXTabBeam::CGXTabBeam;
    mutable std::vector<int> tabs, buttons;
    std::vector<unsigned> tracked;
    void DrawTab(platform::DrawingContext& dc, int index) const override
    {
        tabs.push_back(index);
        CGXTabBeam::DrawTab(dc, index);
    }
    void DrawButton(platform::DrawingContext& dc, int button, bool pressed) const override
    {
        buttons.push_back(button);
        CGXTabBeam::DrawButton(dc, button, pressed);
    }
    void TrackButton(unsigned endMessage) override
    {
        tracked.push_back(endMessage);
        CGXTabBeam::TrackButton(endMessage);
    }
};

} // namespace

// The painting goes through the overridable DrawTab and DrawButton, in the strip's own fonts: the
// other tabs right to left, then the current one; a press on a scroll button through TrackButton.
TEST(TabBeam, PaintingAndTrackingGoThroughTheOverridableSteps)
{
    Owner owner;
    CountingStrip beam(16);
    beam.SetNotifyWindow(&owner);
    beam.SetClientWidth(200);
    beam.SetMeasure([](const std::string&, const platform::Font&) { return 46; });
    for (int i = 0; i < 6; ++i)
        beam.AddTab(false, "S" + std::to_string(i), nullptr, false, -1, 0);
    beam.SetCurrent(1);
    ASSERT_NE(beam.GetBoldFont(), nullptr);
    ASSERT_NE(beam.GetNormalFont(), nullptr);
    EXPECT_EQ(*beam.GetNormalFont(), platform::Font(14, 400, false, "Arial"));
    EXPECT_EQ(*beam.GetBoldFont(), platform::Font(14, 700, false, "Arial"));
    testenv::RecordingContext dc;
    beam.Draw(dc);
    EXPECT_EQ(beam.buttons, (std::vector<int>{1, 2}));
    EXPECT_EQ(beam.tabs, (std::vector<int>{2, 0, 1})); // the third tab reaches past the right edge
    beam.OnLButtonDown(20, 5, false, false, 0);        // "next"
    EXPECT_EQ(beam.tracked, std::vector<unsigned>{0x0202});
    EXPECT_EQ(beam.GetFirstVisible(), 1);
}

// A tab's trapezoid reaches the strip's bottom edge; the label's rectangle starts half the room
// the font leaves below the top; the current tab's top row is in the current tab colour from its
// left corner on.
TEST(TabBeam, ATabIsDrawnAsTheStripIsHigh)
{
    Owner owner;
    auto beam = Strip(2, 600, owner);
    testenv::RecordingContext dc;
    beam->Draw(dc);
    const std::vector<std::string>& log = dc.log;
    const int x = beam->GetTabPos(0); // 33, width 53, slant 7
    EXPECT_NE(std::find(log.begin(), log.end(), "Polygon 33,0 100,0 93,16 40,16"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawText Sheet1 40,1"), log.end()); // (16 - 14) / 2
    EXPECT_NE(std::find(log.begin(), log.end(), "FillRect " + std::to_string(x) + ",0 100,1"), log.end());
}

// While the splitter is dragged the owner's drag marker widens the repaint to start one pixel left
// of it; the buttons are drawn when the box reaches into them or at the final repaint (-2); the
// erase step fills from the marker on and does nothing while it is negative.
TEST(TabBeam, TheDragMarkerWidensTheRepaintAndTheFinalOneDrawsTheButtons)
{
    Owner owner;
    CountingStrip beam(16);
    beam.SetNotifyWindow(&owner);
    beam.SetClientWidth(400);
    beam.SetMeasure([](const std::string&, const platform::Font&) { return 46; }); // tabs at 33 + 60 i
    for (int i = 0; i < 6; ++i)
        beam.AddTab(false, "S" + std::to_string(i), nullptr, false, -1, 0);
    ASSERT_EQ(beam.GetCurrentTab(), 0);
    const struct {
        int marker;
        std::vector<int> buttons, tabs;
    } cases[] = {
        {-1, {}, {5, 4, 3, 2, 1}},
        {100, {}, {5, 4, 3, 2, 1, 0}},
        {-2, {1, 2}, {5, 4, 3, 2, 1}},
        {20, {1, 2}, {5, 4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        beam.m_nDragMarker = c.marker;
        beam.buttons.clear();
        beam.tabs.clear();
        testenv::RecordingContext dc;
        beam.Draw(dc, platform::Rect{200, 0, 400, 16});
        EXPECT_EQ(beam.buttons, c.buttons);
        EXPECT_EQ(beam.tabs, c.tabs);
        testenv::RecordingContext erased;
        EXPECT_EQ(beam.OnEraseBkgnd(erased), c.marker >= 0);
        const std::vector<std::string> fill =
            c.marker == 100 ? std::vector<std::string>{"FillRect 99,1 400,16"} : std::vector<std::string>{};
        if (c.marker < 0 || c.marker == 100) {
            EXPECT_EQ(erased.log, fill);
        }
    }
}
