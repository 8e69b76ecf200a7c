// Child parts of cell controls: buttons pressed and released by mouse and space bar, spin arrows
// repeating while held, and the glyphs drawn into images.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <utility>
#include <vector>

#include "grid/engine/gx_child.h"
#include "grid/engine/gx_control.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_library_state.h"
#include "platform/clock.h"
#include "platform/qt/painter_context.h"
#include "platform/sys_colors.h"
#include "tests/grid/grid_test_util.h"

namespace {

// Drives cell controls and their child buttons directly with mouse, key and draw calls, without a
// real window. The fixture binds a grid to a window stub that counts invalidations and updates,
// and the grid records each button click as a row and column. Small test controls place one child
// at known coordinates, so a press travels from the control to the child under the point, and a
// click comes back to the grid with the cell given to Init. A control has to be bound with Init
// before it is pressed. Drawing tests paint a child into a white image and read its pixels.
class QuietWindow : public CGXGridWindow {
public:
    int invalidations = 0;
    int updates = 0;
    bool focus = true;
    GXRect GetClientRect() const override { return {0, 0, 400, 200}; }
    void Invalidate(const GXRect*, bool) override { ++invalidations; }
    void UpdateWindow() override { ++updates; }
    void ScrollWindow(int, int, const GXRect&) override {}
    void SetScrollRange(int, int, int, int) override {}
    int SetScrollPos(int, int) override { return 0; }
    int GetScrollPos(int) const override { return 0; }
    // Both bounds are 0, so the grid sees an empty scroll range and positions stay at 0.
    void GetScrollRange(int, int& lo, int& hi) const override { lo = hi = 0; }
    void ShowScrollBar(int, bool) override {}
    // Fixed metrics whatever the font or zoom, so no result here depends on the fonts installed.
    bool GetFontMetrics(const CGXFont&, int, GXTextMetrics& out) const override
    {
        out = GXTextMetrics{15, 10, false};
        return true;
    }
    bool HasFocus() const override { return focus; }
};

class ClickCountingGrid : public CGXGridCore {
public:
    using CGXGridCore::CGXGridCore;
    // Records the cell instead of calling the base, in the order the clicks arrive; the tests
    // compare the whole list or its size and clear it between steps.
    void OnClickedButtonRowCol(ROWCOL row, ROWCOL col) override { clicks.emplace_back(row, col); }
    std::vector<std::pair<ROWCOL, ROWCOL>> clicks;
};

// A control with one child placed at (10, 10)-(30, 26) whatever the cell.
template <class Child> class OneChildControl : public CGXControl {
public:
    explicit OneChildControl(CGXGridCore* grid) : CGXControl(grid) { AddChild(child = new Child(this)); }
    // GXRect excludes its right and bottom edges: the child covers x 10 to 29 and y 10 to 25, so
    // (15, 15) hits it while (30, 26) and (5, 5) miss.
    void OnInitChildren(ROWCOL, ROWCOL, const GXRect&) override { child->SetRect(GXRect{10, 10, 30, 26}); }
    Child* child;
};

class ChildParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid_test::PinGridEnvironment();
        grid.OnGridInitialUpdate();
        grid.SetRowCount(5, 0);
        grid.SetColCount(3, 0);
    }
    // Declared before the grid, which receives its address: members are destroyed in reverse
    // order, so the window outlives the grid.
    QuietWindow wnd;
    ClickCountingGrid grid{&wnd};
};

TEST_F(ChildParts, AButtonClicksWhenReleasedOverItOnly)
{
    OneChildControl<CGXButton> control(&grid);
    control.Init(2, 2);
    EXPECT_TRUE(control.OnLButtonDown(0, 15, 15));
    EXPECT_EQ(control.GetFocusChild(), control.child);
    EXPECT_TRUE(control.child->IsPressed());
    control.OnMouseMove(0, 50, 50);
    EXPECT_FALSE(control.child->IsPressed()) << "off the button";
    control.OnMouseMove(0, 20, 20);
    EXPECT_TRUE(control.child->IsPressed()) << "back over it";
    control.OnLButtonUp(0, 20, 20);
    // The cell is the one passed to Init, not one worked out from the mouse position.
    EXPECT_EQ(grid.clicks, (std::vector<std::pair<ROWCOL, ROWCOL>>{{2, 2}}));
    EXPECT_FALSE(control.child->IsPressed());

    grid.clicks.clear();
    control.OnLButtonDown(0, 15, 15);
    control.OnMouseMove(0, 30, 26); // right and bottom edges lie outside
    control.OnLButtonUp(0, 30, 26);
    EXPECT_TRUE(grid.clicks.empty()) << "released outside";
    EXPECT_FALSE(control.OnLButtonDown(0, 5, 5)) << "no child there";

    // The space bar presses and releases the focus child like the mouse.
    EXPECT_FALSE(control.ProcessKeys(GX_WM_KEYDOWN, 13, 1, 0));
    // The press at (5, 5) hit nothing but left the focus child of the earlier press in place, so
    // the space bar still reaches the button.
    EXPECT_TRUE(control.ProcessKeys(GX_WM_KEYDOWN, 32, 1, 0));
    EXPECT_TRUE(control.child->IsPressed());
    EXPECT_TRUE(control.ProcessKeys(GX_WM_KEYUP, 32, 1, 0));
    // The list was emptied before the drag that ended outside, so this one click comes from the
    // space bar's release.
    EXPECT_EQ(grid.clicks.size(), 1u);
    EXPECT_FALSE(control.ProcessKeys(GX_WM_KEYUP, 32, 1, 0)) << "not pressed any more";

    // Cancel mode drops the pressed state without a click.
    control.OnLButtonDown(0, 15, 15);
    // Taken after the press, so the increase checked below can come from the cancel alone.
    const int before = wnd.invalidations;
    control.OnGridCancelMode();
    EXPECT_FALSE(control.child->IsPressed());
    EXPECT_FALSE(control.child->IsTracking());
    EXPECT_GT(wnd.invalidations, before);
    // The release after a cancel finds no press to finish, and the count stays at the space bar's
    // single click.
    control.OnLButtonUp(0, 15, 15);
    EXPECT_EQ(grid.clicks.size(), 1u);
}

TEST_F(ChildParts, APressOnAButtonOfAnActiveControlPaintsAtOnce)
{
    // Answers IsActive from a plain flag, so the test can switch between the active and inactive
    // case without starting an edit in the grid.
    struct Active : OneChildControl<CGXButton> {
        using OneChildControl::OneChildControl;
        bool active = true;
        bool IsActive() const override { return active; }
    } control(&grid);
    control.Init(2, 2);
    // The press repaints the grid window at once, whether or not the button refreshes itself.
    for (bool redraw : {true, false}) {
        SCOPED_TRACE(redraw ? "redraw on change" : "no redraw on change");
        control.child->SetRedrawOnChange(redraw);
        // Both counters are read again for each pass and checked before the release, so the
        // repaint measured belongs to the press alone.
        wnd.updates = 0;
        const int before = wnd.invalidations;
        control.OnLButtonDown(0, 15, 15);
        EXPECT_EQ(wnd.updates, 1);
        // The invalidation depends on the redraw setting, while the window update above happens in
        // both passes.
        EXPECT_EQ(wnd.invalidations > before, redraw);
        control.OnLButtonUp(0, 15, 15);
    }
    control.active = false;
    wnd.updates = 0;
    control.OnLButtonDown(0, 15, 15);
    EXPECT_EQ(wnd.updates, 0) << "an inactive control waits for the next paint";
}

TEST_F(ChildParts, ArrowsStepAtThePressAndRepeatFasterWhileHeld)
{
    // Time moves only through Sleep on this clock, so the repeat delays are exact and the test
    // does not really wait.
    platform::ManualClock clock(1000);
    platform::ScopedClock useClock(clock);
    OneChildControl<CGXUpArrowButton> control(&grid);
    control.Init(1, 1);
    control.OnLButtonDown(0, 15, 15);
    EXPECT_EQ(grid.clicks.size(), 1u) << "one step at the press";
    // One millisecond short of the 500 that must pass before the first repeat; the first wait of 1
    // in the loop below completes it.
    clock.Sleep(499);
    control.OnMouseMove(0, 15, 15);
    EXPECT_EQ(grid.clicks.size(), 1u);
    std::vector<std::uint32_t> intervals;
    // Each wait is at least the interval then in force, so each move makes one step and shortens
    // the next interval by 5: after the wait of 1 it is 150, after 150 it is 145, after 150 it is
    // 140, after 145 it is 135 and after 140 it is 130. With the step at the press that makes 6
    // clicks.
    for (std::uint32_t wait : {1u, 150u, 150u, 145u, 140u}) {
        clock.Sleep(wait);
        control.OnMouseMove(0, 15, 15);
        intervals.push_back(control.child->GetInterval());
    }
    EXPECT_EQ(grid.clicks.size(), 6u);
    EXPECT_EQ(intervals, (std::vector<std::uint32_t>{150, 145, 140, 135, 130}));
    // From 130 it takes 16 steps of 5 to reach 50; the other 24 rounds show that the interval
    // stays there.
    for (int i = 0; i < 40; ++i) {
        clock.Sleep(200);
        control.OnMouseMove(0, 15, 15);
    }
    EXPECT_EQ(control.child->GetInterval(), 50u) << "never below 50 ms";
    clock.Sleep(1000);
    control.OnMouseMove(0, 100, 100);
    const std::size_t held = grid.clicks.size();
    control.OnLButtonUp(0, 15, 15);
    EXPECT_EQ(grid.clicks.size(), held) << "no step off the button nor at the release";
}

// Rows of black pixels (with their widths) inside the rectangle of an image.
std::vector<int> BlackRows(const QImage& img, const GXRect& r)
{
    std::vector<int> rows;
    for (int y = r.top; y < r.bottom; ++y) {
        // Counts exact black pixels, wherever they stand in the row; grey or smoothed pixels do
        // not count.
        int n = 0;
        for (int x = r.left; x < r.right; ++x)
            n += img.pixel(x, y) == qRgb(0, 0, 0);
        // Rows without black are left out, so the result gives the glyph's shape from top to
        // bottom but not its vertical position.
        if (n)
            rows.push_back(n);
    }
    return rows;
}

template <class Child>
QImage DrawChild(CGXGridCore& grid, const GXRect& rect, bool focused, bool press = false)
{
    auto dc = platform::PainterContext::CreateImageContext(60, 40, 96, 96);
    dc->GetImage()->fill(Qt::white);
    OneChildControl<Child> control(&grid);
    // Init comes first because binding a control forgets its focus child; the rectangle and the
    // focus child set after it are the ones the drawing sees.
    control.Init(1, 1);
    control.child->SetRect(rect);
    control.SetFocusChild(control.child);
    if (press)
        control.child->OnGridKeyDown(32, 1, 0);
    control.child->Draw(*dc, focused);
    // Returned by value, so the picture remains valid after the drawing context is destroyed.
    return *dc->GetImage();
}

TEST_F(ChildParts, GlyphsFollowTheButtonHeight)
{
    // Heights of 6 and 8 pixels at the same width of 12: the arrow gets 3 rows in the first and 4
    // in the second, each row 2 pixels wider than the one nearer the tip.
    const GXRect six{10, 10, 22, 16}, eight{10, 10, 22, 18};
    // Without the edge's dark bottom and right lines, the only black is the glyph's.
    auto inner = [](const GXRect& r) { return GXRect{r.left, r.top, r.right - 1, r.bottom - 1}; };
    EXPECT_EQ(BlackRows(DrawChild<CGXUpArrowButton>(grid, six, true), inner(six)),
              (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(BlackRows(DrawChild<CGXUpArrowButton>(grid, eight, true), inner(eight)),
              (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(BlackRows(DrawChild<CGXDownArrowButton>(grid, eight, true), inner(eight)),
              (std::vector<int>{7, 5, 3, 1}));
    // This button is 4 pixels high, from 10 to 14.
    EXPECT_TRUE(
        BlackRows(DrawChild<CGXUpArrowButton>(grid, GXRect{10, 10, 22, 14}, true), GXRect{10, 10, 21, 13})
            .empty())
        << "under 5 pixels no glyph";
    // Not focused: no glyph, no face.
    const QImage none = DrawChild<CGXUpArrowButton>(grid, eight, false);
    EXPECT_TRUE(BlackRows(none, GXRect{0, 0, 60, 40}).empty());
    EXPECT_EQ(none.pixel(15, 12), qRgb(255, 255, 255));
    // A hot-spot button lower than 12 pixels shows the face only.
    const QImage low = DrawChild<CGXHotSpotButton>(grid, GXRect{10, 10, 30, 21}, true);
    // The area read is 2 pixels inside the button on each side, which keeps its dark edge lines
    // out of the count.
    EXPECT_TRUE(BlackRows(low, GXRect{12, 12, 28, 19}).empty());
    EXPECT_NE(low.pixel(15, 15), qRgb(255, 255, 255)) << "the face is there";
    const QImage tall = DrawChild<CGXHotSpotButton>(grid, GXRect{10, 10, 30, 30}, true);
    // The last four rows, 7, 5, 3 and 1, narrow downwards like the down arrow's glyph above.
    EXPECT_EQ(BlackRows(tall, GXRect{12, 12, 28, 28}), (std::vector<int>{6, 6, 3, 3, 7, 5, 3, 1}));
}

// A combo-box control of either option whose drop-down button fills the cell's right end.
const CGXControlClass kComboRecord{"CGXComboBox", &GXControlClassCGXControl};
class ComboControl : public CGXControl {
public:
    ComboControl(CGXGridCore* grid, bool always) : CGXControl(grid), always(always)
    {
        AddChild(button = new CGXComboBoxButton(this));
    }
    // The name and the class record both present this control as a combo box, although it derives
    // straight from CGXControl; the record's parent is CGXControl's, as in the C++ hierarchy.
    const char* GetControlClass() const override { return "CGXComboBox"; }
    const CGXControlClass& GetControlClassRecord() const override { return kComboRecord; }
    bool GetShowButtonAlways() const override { return always; }
    bool IsActive() const override { return active; }
    void OnInitChildren(ROWCOL, ROWCOL, const GXRect& rect) override
    {
        // Takes the last 16 pixels of the width at full height: a cell ending at x = 100 gets its
        // button from 84 to 100.
        button->SetRect(GXRect{rect.right - 16, rect.top, rect.right, rect.bottom});
    }
    CGXComboBoxButton* button;
    bool always;
    bool active = false;
};

TEST_F(ChildParts, DropDownButtonsShowInOtherCellsOnlyWhenAlwaysShown)
{
    auto drawn = [&](bool always, bool focused, bool active) {
        auto dc = platform::PainterContext::CreateImageContext(60, 40, 96, 96);
        dc->GetImage()->fill(Qt::white);
        ComboControl control(&grid, always);
        control.active = active;
        // The control is never bound here, so the button gets its rectangle by hand.
        control.button->SetRect(GXRect{30, 5, 46, 25});
        control.button->Draw(*dc, focused);
        // (38, 8) is the middle of the button's width, 3 pixels below its top; the image starts
        // out white, so another colour there means the button was painted.
        return dc->GetImage()->pixel(38, 8) != qRgb(255, 255, 255);
    };
    EXPECT_FALSE(drawn(false, false, false)) << "another cell, option off";
    EXPECT_TRUE(drawn(true, false, false)) << "another cell, option on";
    EXPECT_TRUE(drawn(false, true, false)) << "the focused current cell";
    // Both other reasons to draw are switched on here, which shows that being active overrides
    // them.
    EXPECT_FALSE(drawn(true, true, true)) << "an active control shows its own";
}

// A control may keep its child parts and its focus child itself: the base's presses, moves,
// releases, keys, drawing and notices reach the children it answers with.
class WatchedButton : public CGXButton {
public:
    using CGXButton::CGXButton;
    int draws = 0, colours = 0, settings = 0, hovers = 0, cancels = 0;
    void Draw(platform::DrawingContext& dc, bool focused) override
    {
        ++draws;
        CGXButton::Draw(dc, focused);
    }
    void OnGridSysColorChange() override { ++colours; }
    void OnGridWinIniChange(const std::string&) override { ++settings; }
    // Calls the base after counting, so that the button's own cancel handling still runs; the two
    // notices above are merely counted.
    void OnGridCancelMode() override
    {
        ++cancels;
        CGXButton::OnGridCancelMode();
    }
    // Counts the call and reports it as handled in one expression, since the raised counter is
    // above 0.
    bool OnMouseMoveOver(ROWCOL, ROWCOL, unsigned, int, int) override { return ++hovers > 0; }
};

class KeptChildren : public CGXControl {
public:
    // The call in the constructor body reaches the AddChild of this class, and the vector is
    // already constructed by then, so the child lands in it.
    explicit KeptChildren(CGXGridCore* grid) : CGXControl(grid) { AddChild(child = new WatchedButton(this)); }
    int AddChild(CGXChild* c) override
    {
        // The unique_ptr takes ownership of the raw pointer; the index returned is the child's
        // place in the vector, 0 for the first.
        kept.emplace_back(c);
        return static_cast<int>(kept.size()) - 1;
    }
    CGXChild* GetChild(int i) const override
    {
        // An index below 0 or past the end gives null; the check comes before the cast to an
        // unsigned type.
        return i >= 0 && i < GetCount() ? kept[static_cast<std::size_t>(i)].get() : nullptr;
    }
    int GetCount() const override { return static_cast<int>(kept.size()); }
    CGXChild* GetFocusChild() const override { return focus; }
    void SetFocusChild(CGXChild* c) override { focus = c; }
    void OnInitChildren(ROWCOL, ROWCOL, const GXRect&) override { child->SetRect(GXRect{10, 10, 30, 26}); }
    std::vector<std::unique_ptr<CGXChild>> kept;
    // Points at a child owned by the vector and does not own it.
    CGXChild* focus = nullptr;
    WatchedButton* child = nullptr;
};

TEST_F(ChildParts, TheBaseWalksTheChildrenAControlKeepsItself)
{
    KeptChildren control(&grid);
    // Set before Init so that the check after it can show the binding clearing it.
    control.focus = control.child;
    control.Init(2, 2);
    EXPECT_EQ(control.focus, nullptr) << "binding forgets the focus child";

    EXPECT_TRUE(control.OnLButtonDown(0, 15, 15));
    EXPECT_EQ(control.focus, control.child);
    EXPECT_TRUE(control.child->IsPressed());
    // No child lies at (50, 50), so a search by position would find none; the move arrives because
    // the pressed button is the focus child.
    control.OnMouseMove(0, 50, 50);
    EXPECT_FALSE(control.child->IsPressed()) << "moves reach the focus child";
    control.OnMouseMove(0, 20, 20);
    control.OnLButtonUp(0, 20, 20);
    EXPECT_EQ(grid.clicks, (std::vector<std::pair<ROWCOL, ROWCOL>>{{2, 2}}));

    EXPECT_TRUE(control.ProcessKeys(GX_WM_KEYDOWN, 32, 1, 0)) << "keys reach the focus child";
    EXPECT_TRUE(control.ProcessKeys(GX_WM_KEYUP, 32, 1, 0));
    EXPECT_EQ(grid.clicks.size(), 2u);

    // Cleared so that the double click itself has to set it again.
    control.focus = nullptr;
    control.OnLButtonDblClk(0, 15, 15);
    EXPECT_EQ(control.focus, control.child) << "a double click makes the child hit the focus child";

    EXPECT_TRUE(control.OnMouseMoveOver(2, 2, 0, 15, 15));
    EXPECT_EQ(control.child->hovers, 1);
    control.OnGridSysColorChange();
    control.OnGridWinIniChange("intl");
    control.OnGridCancelMode();
    EXPECT_EQ(control.child->colours, 1);
    EXPECT_EQ(control.child->settings, 1);
    EXPECT_EQ(control.child->cancels, 1);

    auto dc = platform::PainterContext::CreateImageContext(60, 40, 96, 96);
    control.Draw(*dc, GXRect{0, 0, 60, 40}, 2, 2, grid.LookupStyleRowCol(2, 2), nullptr);
    // Nothing earlier in the test paints, as the window stub just counts its invalidations, so the
    // one drawing comes from the control's Draw.
    EXPECT_EQ(control.child->draws, 1);
}

} // namespace
