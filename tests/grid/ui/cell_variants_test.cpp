// The edit cell's variants in a grid window offscreen: spin arrows stepping within bounds (and
// repeating while held), password cells that never show or copy their text, the hot-spot button's
// place, and the progress bar's drawing and bounds.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <memory>
#include <vector>

#include "grid/controls/gx_edit_variants.h"
#include "grid/controls/gx_mask_control.h"
#include "grid/controls/gx_progress_ctrl.h"
#include "grid/engine/gx_child.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/ui/gx_edit_box_qt.h"
#include "platform/clock.h"
#include "platform/qt/painter_context.h"
#include "platform/system_metrics.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Each test gets its own grid, and the helpers act on the widget the way a user does: style a
// cell, make it current, send mouse events, then read the text. A stored value is read with
// GetValueRowCol instead, so the tests can tell an edit in progress from a finished one.
class CellVariants : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override { ShowGrid(20, 6); }
    void Style(ROWCOL row, ROWCOL col, const CGXStyle& style)
    {
        grid->SetStyleRange(CGXRange(row, col, row, col), style, gxOverride, 0);
    }
    // Makes the cell current and returns its control, or null when the control is of another
    // class, so callers check the result before using it. The repaint and the event loop run come
    // first because tests read child rectangles such as the spin buttons' straight afterwards.
    template <class Control> Control* Current(ROWCOL row, ROWCOL col)
    {
        grid->SetCurrentCell(row, col, 0);
        grid->repaint();
        QApplication::processEvents();
        return dynamic_cast<Control*>(grid->GetCurrentCellControl());
    }
    // Sends the event straight to the grid widget, with p in the widget's own coordinates. The
    // changed button is given as the left one throughout, while `buttons` is the state after the
    // event: left held for a press or a drag, none for a release.
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(p), grid->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    }
    static QPoint Centre(const GXRect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    void Click(QPoint p)
    {
        Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    // Reads what the control holds now, including typed text that is not yet stored in the grid.
    std::string Text(CGXControl* c)
    {
        std::string text;
        c->GetCurrentText(text);
        return text;
    }
};

// Builds a spin cell's style. An empty string leaves that attribute unset, which is how a case
// says "no such bound" as opposed to a bound of 0; the value is set even when empty. No argument
// may be null, since the first character of each bound is read.
CGXStyle SpinStyle(const char* minimum, const char* maximum, const char* wrap, const char* start,
                   const char* value)
{
    CGXStyle style;
    style.SetControl(52519).SetValue(value);
    if (*minimum)
        style.SetUserAttribute(51014, minimum);
    if (*maximum)
        style.SetUserAttribute(51015, maximum);
    if (*wrap)
        style.SetUserAttribute(51016, wrap);
    if (*start)
        style.SetUserAttribute(51021, start);
    return style;
}

} // namespace

TEST_F(CellVariants, SpinArrowsStepWithinTheBoundsAndWrapWhereAsked)
{
    // One click per case, with an empty string for an absent attribute. The cases from 17 show
    // that the bound is applied to the result of the step: 17 down is 16, still above 10, so 10 is
    // shown; 17 up gives 10 without wrapping and 0 with it.
    struct Case {
        const char *minimum, *maximum, *wrap, *start, *value;
        bool up;
        const char* shown;
    } cases[] = {
        {"0", "10", "0", "", "10", true, "10"},  // stays at the maximum
        {"0", "10", "0", "", "0", false, "0"},   // stays at the minimum
        {"0", "10", "1", "", "10", true, "0"},   // wraps to the minimum
        {"0", "10", "1", "", "0", false, "10"},  // wraps to the maximum
        {"", "5", "1", "", "5", true, "5"},      // wrap needs the other bound
        {"", "5", "1", "", "-40", false, "-41"}, // no minimum: no limit downwards
        {"0", "10", "0", "5", "", true, "5"},    // an empty cell starts at the start value
        {"0", "10", "0", "5", "", false, "5"},
        {"10", "20", "0", "5", "", false, "10"}, // a start value below the minimum is raised
        {"", "3", "0", "5", "", true, "3"},      // and one above the maximum lowered
        {"0", "10", "0", "", "17", true, "10"},  // a typed value above the maximum is clamped
        {"0", "10", "1", "", "17", true, "0"},
        {"0", "10", "0", "", "17", false, "10"},
        {"0", "10", "0", "", "abc", true, "1"}, // a text counts as 0
    };
    // A fresh row for each case keeps an earlier case's value and bounds out of the next one. The
    // fourteen cases use rows 2 to 15.
    ROWCOL row = 2;
    for (const Case& c : cases) {
        Style(row, 2, SpinStyle(c.minimum, c.maximum, c.wrap, c.start, c.value));
        auto* spin = Current<CGXSpinEdit>(row, 2);
        ASSERT_TRUE(spin) << row;
        // The rectangle is read after the cell became current. It is in grid coordinates, so its
        // centre can be clicked through the grid.
        const GXRect button = (c.up ? spin->UpButton() : spin->DownButton())->GetRect();
        Click(Centre(button));
        EXPECT_EQ(Text(spin), c.shown) << "row " << row;
        // The click on the arrow alone is enough to put the cell into editing.
        EXPECT_TRUE(spin->IsActive());
        // Ends the edit before the next case moves the current cell away.
        Key(Qt::Key_Escape);
        ++row;
    }
}

TEST_F(CellVariants, ASpinStepShowsTheWholeNumberBeyondTheMaximumLength)
{
    struct Case {
        const char* value;
        bool up;
        const char* shown;
    } cases[] = {{"99", true, "100"}, {"-9", false, "-10"}};
    ROWCOL row = 2;
    for (const Case& c : cases) {
        CGXStyle style = SpinStyle("", "", "", "", c.value);
        // Both results are one character longer than this limit of 2: 99 steps up to 100, and -9
        // steps down to -10, where the sign counts as a character. A step that respected the limit
        // would cut the number.
        style.SetMaxLength(2);
        Style(row, 2, style);
        auto* spin = Current<CGXSpinEdit>(row, 2);
        ASSERT_TRUE(spin) << row;
        Click(Centre((c.up ? spin->UpButton() : spin->DownButton())->GetRect()));
        EXPECT_EQ(Text(spin), c.shown) << c.value;
        Key(Qt::Key_Return);
        // The text above was the one being edited; after Return the stored value must be whole
        // too.
        EXPECT_EQ(grid->GetValueRowCol(row, 2), c.shown) << c.value;
        ++row;
    }
}

TEST_F(CellVariants, AHeldSpinArrowRepeatsAfterHalfASecondThenFasterButNeverCloserThan50Ms)
{
    // Time moves only when the test advances it, so three seconds of holding take no real waiting.
    // The clock is declared before the scope that installs it and therefore outlives it, as locals
    // are destroyed in reverse order.
    platform::ManualClock clock(1000);
    platform::ScopedClock scoped(clock);
    Style(2, 2, SpinStyle("", "", "", "", "0"));
    auto* spin = Current<CGXSpinEdit>(2, 2);
    ASSERT_TRUE(spin);
    const QPoint at = Centre(spin->UpButton()->GetRect());
    // The milliseconds after the press at which the number was seen to change.
    std::vector<int> fired;
    long last = 0;
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // The pass at 0 looks at the effect of the press itself. Each later pass advances 5 ms and
    // sends a move with the button still held over the arrow, so repeat times are seen to the
    // nearest 5 ms step.
    for (int ms = 0; ms <= 3000; ms += 5) {
        if (ms) {
            clock.Advance(5);
            Mouse(QEvent::MouseMove, at, Qt::LeftButton);
        }
        const long now = std::atol(Text(spin).c_str());
        if (now != last) {
            fired.push_back(ms);
            last = now;
        }
    }
    Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    // Guards the accesses below, which take the first five entries and the last two.
    ASSERT_GE(fired.size(), 6u);
    // The gaps are 500, 150, 145 and 140: one long delay, then each repeat 5 ms sooner than the
    // one before. If the gaps go on shrinking like that, they reach 50 at 2600 ms, so the 3000 ms
    // of the loop leave room to see the lower limit.
    EXPECT_EQ(std::vector<int>(fired.begin(), fired.begin() + 5), (std::vector<int>{0, 500, 650, 795, 935}));
    for (std::size_t i = 1; i < fired.size(); ++i)
        EXPECT_GE(fired[i] - fired[i - 1], 50) << i;
    // The last gap must sit exactly on the limit, which shows that the repeats did speed up all
    // the way and did not stop at a slower pace.
    EXPECT_EQ(fired[fired.size() - 1] - fired[fired.size() - 2], 50);
}

TEST_F(CellVariants, PasswordCellsShowStarsEditHiddenTextAndCopyNothing)
{
    CGXStyle style;
    style.SetControl(52537).SetValue("abcd");
    Style(3, 3, style);
    auto* password = Current<CGXPasswordControl>(3, 3);
    ASSERT_TRUE(password);
    std::string shown;
    CGXStyle composed;
    grid->ComposeStyleRowCol(3, 3, &composed);
    // Asks for the display text of the inactive cell; the four characters of abcd come back as
    // four stars.
    password->GetControlText(shown, 3, 3, nullptr, composed);
    EXPECT_EQ(shown, "****");

    // A marker text tells the two outcomes apart: a clipboard that was emptied reads "", one that
    // was left alone still reads "kept".
    QApplication::clipboard()->setText("kept");
    Key(Qt::Key_F2);
    auto* box = dynamic_cast<CGXEditBoxQt*>(password->GetEditBox());
    ASSERT_TRUE(box && password->IsActive());
    EXPECT_EQ(box->GetText(), "****") << "the editor shows stars too";
    // Puts the caret behind the stars so that the letters are appended. The hidden text becomes
    // abcdxy, and the Backspace after the check takes it to abcdx.
    Key(Qt::Key_End);
    Type("xy");
    EXPECT_EQ(box->GetText(), "******");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "") << "emptied, nothing copied";
    // The marker has to be set again, because Ctrl+C emptied the clipboard. The direct calls
    // report success and yet leave the clipboard as it is, unlike the keys.
    QApplication::clipboard()->setText("kept");
    EXPECT_TRUE(password->Copy());
    EXPECT_TRUE(password->Cut());
    EXPECT_EQ(QApplication::clipboard()->text(), "kept") << "Copy and Cut touch nothing";
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "") << "emptied, nothing cut";
    // Everything was selected when Ctrl+X came, yet all five characters are still there.
    EXPECT_EQ(box->GetText(), "*****");
    // Drops the selection; otherwise the paste would replace abcdx instead of adding to it.
    Key(Qt::Key_End);
    QApplication::clipboard()->setText("Zz");
    Key(Qt::Key_V, Qt::ControlModifier); // pasting works
    Key(Qt::Key_Return);
    // The real characters are stored, not the stars the editor displays.
    EXPECT_EQ(grid->GetValueRowCol(3, 3), "abcdxZz");
}

TEST_F(CellVariants, HotSpotButtonSitsInTheTopRightCornerAndTheTextNeverRunsUnderIt)
{
    // Only row 4 is made tall; row 5 keeps its height, so the loop covers both placements of the
    // button.
    grid->SetRowHeight(4, 4, 40);
    CGXStyle style;
    style.SetControl(52518).SetValue("text");
    Style(4, 2, style);
    Style(5, 2, style);
    for (ROWCOL row : {ROWCOL(4), ROWCOL(5)}) {
        auto* hot = Current<CGXHotSpotEdit>(row, 2);
        ASSERT_TRUE(hot);
        hot->Init(row, 2); // binding lays the button out in the cell
        const GXRect cell = grid->CalcRectFromRowCol(row, 2);
        const GXRect button = hot->GetChild(0)->GetRect();
        // The virtual call gives the area left for the text once the button has its room; it may
        // touch the button but not reach under it.
        const GXRect text = hot->GetCellRect(row, 2, &cell, &style);
        EXPECT_EQ(button.Width(), 13) << row;
        EXPECT_LE(text.right, button.left) << row;
        EXPECT_GE(button.right, cell.right - 3) << row;
        // The qualified call skips the hot-spot cell's own override, so this rectangle still
        // includes the button's room and can serve as the reference for the button's top.
        const GXRect inner = hot->CGXControl::GetCellRect(row, 2, &cell, &style); // less the borders
        const int below = button.top - inner.top;
        EXPECT_EQ(below, row == 4 ? 1 : 0) << "one pixel lower only in a cell taller than the button";
    }
}

TEST_F(CellVariants, ProgressBarDrawsTheValueBetweenItsBoundsAndStoresOnlyValuesInside)
{
    CGXStyle style;
    style.SetControl(52536)
        .SetUserAttribute(51025, "0")
        .SetUserAttribute(51026, "100")
        .SetTextColor(0x000000)
        .SetInterior(CGXBrush().SetColor(0xFFFFFF))
        .SetValue("50");
    // The control is taken from the grid's registry and drawn directly, with no cell made current,
    // so what is drawn follows from the style handed to Draw.
    auto* progress = dynamic_cast<CGXProgressCtrl*>(grid->GetRegisteredControl(52536));
    ASSERT_TRUE(progress);
    // Draws into an offscreen image 20 pixels high and counts the dark pixels along row 10, its
    // middle. With black text colour on a white interior, that count is the length of the bar.
    auto dark = [&](const CGXStyle& s, int width) {
        auto dc = platform::PainterContext::CreateImageContext(width, 20, 96, 96);
        progress->Draw(*dc, GXRect{0, 0, width, 20}, 1, 1, s, nullptr);
        int n = 0;
        for (int x = 0; x < width; ++x)
            n += qGray(dc->GetImage()->pixel(x, 10)) < 128;
        return n;
    };
    // 50 is half of the range 0 to 100, so half of the 200 pixels are dark.
    EXPECT_EQ(dark(style, 200), 100);
    CGXStyle equal(style);
    // Both bounds are now 0 while the value is still 50. The range has no length to divide by, and
    // the bar has to come out empty.
    equal.SetUserAttribute(51026, "0");
    EXPECT_EQ(dark(equal, 200), 0) << "equal bounds draw an empty bar";
    CGXStyle below(style);
    below.SetValue("-20");
    EXPECT_EQ(dark(below, 200), 0);

    Style(6, 2, style);
    // A value outside the bounds is not rejected but moved to the nearer one: 150 is stored as 100
    // and -5 as 0, while 42 stays.
    for (auto [stored, kept] : {std::pair{"150", "100"}, std::pair{"-5", "0"}, std::pair{"42", "42"}}) {
        grid->SetValueRange(CGXRange(6, 2, 6, 2), stored);
        EXPECT_EQ(grid->GetValueRowCol(6, 2), kept) << stored;
    }
    // A value set through the control is stored as a number, kept within the bounds too.
    for (auto [set, kept] : {std::pair{40L, "40"}, std::pair{150L, "100"}}) {
        ASSERT_TRUE(CGXProgressCtrl::SetProgressValue(grid.get(), 6, 2, set));
        CGXStyle stored;
        grid->GetStyleRowCol(6, 2, stored, 0, 0);
        EXPECT_EQ(stored.GetValue(), kept) << set;
        EXPECT_EQ(stored.GetValueType(), 1u) << set;
    }
    // The value is 50 in each case. Flags, width and precision work as in printf: %6.3ld first
    // makes 050 and then pads it to six characters, and %#.4lx turns 50, hexadecimal 32, into
    // 0x0032. The closing bar in some formats makes trailing blanks visible.
    const struct {
        const char* format;
        const char* shown;
    } captions[] = {
        {"%ld%%", "50%"},    {"%s", "%s"}, // other conversions are not applied
        {"%.3ld%%", "050%"}, {"%6.3ld|", "   050|"}, {"%-5.1d|", "50   |"}, {"%#.4lx", "0x0032"},
    };
    for (const auto& c : captions)
        EXPECT_EQ(CGXProgressCtrl::FormatCaption(c.format, 50), c.shown) << c.format;
}

// The caption is drawn inverted over the bar; a raised frame gives a bar wider than a pixel its edge;
// printing without colours draws black on white.
TEST_F(CellVariants, ProgressCaptionIsInvertedOverTheBarAndPrintingWithoutColoursIsBlackOnWhite)
{
    CGXStyle style;
    style.SetControl(52536)
        .SetUserAttribute(51025, "0")
        .SetUserAttribute(51026, "100")
        .SetUserAttribute(51027, "%ld%%")
        .SetTextColor(0x0000FF)
        .SetInterior(CGXBrush().SetColor(0x00FF00))
        .SetValue("50");
    style.SetFont(CGXFont().SetSize(14), gxOverride);
    auto* progress = dynamic_cast<CGXProgressCtrl*>(grid->GetRegisteredControl(52536));
    ASSERT_TRUE(progress);
    // The image is copied before it is returned, because the drawing context that holds it is
    // destroyed at the end of the call.
    auto draw = [&](const CGXStyle& s) {
        auto dc = platform::PainterContext::CreateImageContext(200, 30, 96, 96);
        progress->Draw(*dc, GXRect{0, 0, 200, 30}, 1, 1, s, nullptr);
        return dc->GetImage()->copy();
    };
    // Colours found left and right of the bar's end (x 100), rows 1..28.
    auto colours = [](const QImage& image, int from, int to) {
        std::set<QRgb> found;
        for (int y = 1; y < 29; ++y)
            for (int x = from; x < to; ++x)
                found.insert(image.pixel(x, y) & 0xFFFFFF);
        return found;
    };
    const QRgb red = 0xFF0000, green = 0x00FF00; // the text colour 0x0000FF as RGB, the interior
    // The value is half the range, so the bar ends at x 100. Two pixels at each outer side are
    // left out, and each half has to contain both colours: one as background, the other as
    // caption.
    const std::set<QRgb> bar = colours(draw(style), 2, 100), rest = colours(draw(style), 100, 198);
    EXPECT_TRUE(bar.count(red) && bar.count(green)) << "bar in the text colour, caption in the interior's";
    EXPECT_TRUE(rest.count(red) && rest.count(green)) << "the rest and its caption the other way round";
    CGXStyle raised(style);
    raised.SetDraw3dFrame(1);
    EXPECT_NE(draw(raised).pixel(0, 0) & 0xFFFFFF, red) << "raised edge";
    // With 200 as the maximum and 1 as the value, the 200 pixel wide image gets a bar of exactly
    // one pixel. The corner pixel then shows the plain bar colour although the raised frame is
    // still set.
    raised.SetUserAttribute(51026, "200").SetValue("1");
    EXPECT_EQ(draw(raised).pixel(0, 0) & 0xFFFFFF, red) << "a one-pixel bar has no edge";

    // Printing is a state of the grid, not of the style, so the same style is drawn again. It is
    // switched off right after the drawing, before the results are checked.
    grid->SetPrinting(true);
    const QImage printed = draw(style);
    grid->SetPrinting(false);
    const std::set<QRgb> printedBar = colours(printed, 2, 100);
    EXPECT_TRUE(printedBar.count(0x000000) && printedBar.count(0xFFFFFF)) << "black bar, white caption";
    EXPECT_FALSE(printedBar.count(red) || printedBar.count(green));
    EXPECT_TRUE(colours(printed, 100, 198).count(0x000000))
        << "the caption's part over the empty part stays black";
    // The point lies in the empty half and near the top, away from the caption, so it shows the
    // background: white here, where the screen drawing would use the green interior.
    EXPECT_EQ(printed.pixel(150, 1) & 0xFFFFFF, 0xFFFFFFu) << "white empty part";
}

TEST_F(CellVariants, EachVariantIsAnEditCellInItsClassRecords)
{
    // The class question is answered from the control's class records, which are separate from the
    // C++ inheritance that dynamic_cast sees, so each id is asked on its own.
    for (unsigned id : {52518u, 52519u, 52521u, 52537u}) {
        CGXControl* c = grid->GetRegisteredControl(id);
        ASSERT_TRUE(c) << id;
        EXPECT_TRUE(c->IsKindOfControlClass(GXControlClassCGXEditControl)) << id;
        EXPECT_FALSE(c->CanFloatCell(1, 1, CGXStyle(), true)) << id;
    }
    EXPECT_FALSE(grid->GetRegisteredControl(52536)->IsKindOfControlClass(GXControlClassCGXStatic));
}

// The control factory makes the masked and the currency cells with their editor windows; the other
// edit cells get theirs when first bound to a cell.
TEST_F(CellVariants, MaskedAndCurrencyCellsAreMadeWithTheirWindows)
{
    CGXDefaultControlFactory factory;
    for (const unsigned id : {52535u, 52545u, 52512u, 52519u}) {
        // These controls are made directly and not registered with the grid, so the test owns them
        // and destroys each at the end of its pass.
        std::unique_ptr<CGXControl> made(factory.CreateControl(id, grid.get()));
        ASSERT_TRUE(made) << id;
        EXPECT_EQ(made->HasWindow(), id == 52535u || id == 52545u) << id;
    }
}

namespace {
// Builds a masked cell's style with the mask in attribute 51023. The free-text tests set no such
// attribute and build their style themselves.
CGXStyle MaskStyle(const char* mask, const char* value)
{
    CGXStyle style;
    style.SetControl(52535).SetUserAttribute(51023, mask).SetValue(value);
    return style;
}
} // namespace

TEST_F(CellVariants, MaskedCellShowsPromptsWhileEditedAndStoresTheEnteredCharactersAlone)
{
    Style(2, 2, MaskStyle("(###) ###-####", ""));
    auto* mask = Current<CGXMaskControl>(2, 2);
    ASSERT_TRUE(mask);
    // Starts with a text that must disappear; a call that left the string untouched would
    // otherwise pass as showing nothing.
    std::string shown = "x";
    CGXStyle composed;
    grid->ComposeStyleRowCol(2, 2, &composed);
    mask->GetControlText(shown, 2, 2, nullptr, composed);
    EXPECT_EQ(shown, "") << "an empty cell shows nothing while inactive";
    // Typing starts the edit without F2. The ten digits fill the ten positions, and the brackets,
    // blank and hyphen come from the mask.
    Type("555x1234567"); // the letter is refused
    auto* box = dynamic_cast<CGXEditBoxQt*>(mask->GetEditBox());
    ASSERT_TRUE(box && mask->IsActive());
    EXPECT_EQ(box->GetText(), "(555) 123-4567");
    Key(Qt::Key_Backspace);
    EXPECT_EQ(box->GetText(), "(555) 123-456_");
    Key(Qt::Key_Home);
    // The Backspace freed the last position, and that makes the insertion possible: 555123456 with
    // a 9 in front is 9555123456. In a full mask there would be no room to shift into.
    Type("9"); // inserting shifts the rest right
    EXPECT_EQ(box->GetText(), "(955) 512-3456");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "9555123456");
    // The style is composed again because the earlier copy was taken before the number was stored.
    grid->ComposeStyleRowCol(2, 2, &composed);
    mask->GetControlText(shown, 2, 2, nullptr, composed);
    EXPECT_EQ(shown, "(955) 512-3456");

    // Display text and entered characters give the same value.
    for (std::string text : {std::string("(555) 123-4567"), std::string("5551234567")}) {
        ASSERT_TRUE(mask->ConvertControlTextToValue(text, 2, 2, &composed));
        EXPECT_EQ(text, "5551234567");
    }
    // One wrong character in a digit position fails the whole text, even though the literals
    // match.
    std::string bad = "(55x) 123-4567";
    EXPECT_FALSE(mask->ConvertControlTextToValue(bad, 2, 2, &composed));
}

TEST_F(CellVariants, MaskedCellKeepsCaseBlanksAndLiteralsAsItsMaskSays)
{
    // L turns its letter into lower case and U into upper case, so Ab is stored as aB.
    Style(3, 2, MaskStyle("LU", ""));
    Style(4, 2, MaskStyle("###", ""));
    // The mask itself reads \##: the backslash makes the first # a literal and the second is a
    // digit position. Typing 7 therefore shows #7, and only the 7 is stored.
    Style(5, 2, MaskStyle("\\##", ""));
    Current<CGXMaskControl>(3, 2);
    Type("Ab");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(3, 2), "aB");
    Current<CGXMaskControl>(4, 2);
    Type("1 3");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(4, 2), "1 3") << "a blank in a digit position";
    auto* hash = Current<CGXMaskControl>(5, 2);
    Type("7");
    EXPECT_EQ(Text(hash), "#7");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(5, 2), "7");
}

TEST_F(CellVariants, MaskedCellCopiesItsEnteredCharactersAndPastesEitherForm)
{
    Style(2, 3, MaskStyle("(###) ###-####", "5551234567"));
    auto* mask = Current<CGXMaskControl>(2, 3);
    Key(Qt::Key_F2);
    ASSERT_TRUE(mask->IsActive());
    // F2 left the whole text selected, so one copy gives two forms: the entered characters in the
    // cell's own format, and the display text with its literals as plain text.
    Key(Qt::Key_C, Qt::ControlModifier);
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    ASSERT_TRUE(clipboard);
    // A missing format becomes an empty string and fails the comparison. Going through c_str ends
    // the compared text at the first zero character.
    EXPECT_EQ(clipboard->GetData("GX_MASKDATA").value_or("").c_str(), std::string("5551234567"));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "(555) 123-4567");
    Key(Qt::Key_Delete); // the selection goes
    EXPECT_EQ(Text(mask), "(___) ___-____");
    // This replaces what the cell copied, so the paste has only bare digits to work with and the
    // mask supplies the literals around them.
    QApplication::clipboard()->setText("4449876543");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(mask), "(444) 987-6543");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 3), "4449876543");
}

TEST_F(CellVariants, FreeTextMaskedCellTakesALongPasteAtOnce)
{
    CGXStyle style;
    // No mask attribute is set, so the cell takes free text and has no positions that could limit
    // its length.
    style.SetControl(52535).SetValue("");
    Style(6, 2, style);
    auto* mask = Current<CGXMaskControl>(6, 2);
    Key(Qt::Key_F2);
    ASSERT_TRUE(mask->IsActive());
    const std::string text(100000, 'q');
    ASSERT_TRUE(mask->ReplaceSel(text));
    EXPECT_EQ(Text(mask).size(), 100000u);
    // Leaves the long text unstored.
    Key(Qt::Key_Escape);
}

TEST_F(CellVariants, MaskedCellShiftHomeAndShiftEndSelectFromTheSelectionsStart)
{
    Style(7, 2, MaskStyle("(###) ###-####", ""));
    auto* mask = Current<CGXMaskControl>(7, 2);
    // The positions are: bracket 0, digits 1 to 3, bracket 4, blank 5, digits 6 to 8, hyphen 9,
    // digits 10 to 13. After three digits the caret skips both literals and lands on 6.
    Type("123"); // the caret on the next editable position, 6
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Left, Qt::ShiftModifier); // anchor 6, caret 4
    // Puts the ends in ascending order, because the caret may lie before the anchor.
    auto sel = [&] {
        int a = 0, b = 0;
        mask->GetEditBox()->GetSel(a, b);
        return std::pair<int, int>(std::min(a, b), std::max(a, b));
    };
    ASSERT_EQ(sel(), std::pair(4, 6));
    Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(sel(), std::pair(4, 14)) << "from the selection's start to the last position";
    // The selection is now 4 to 14, so its start is still 4 and the result is 0 to 4. Selecting
    // from the original anchor would have given 0 to 6.
    Key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(sel(), std::pair(0, 4)) << "from the start to the selection's start";
    EXPECT_EQ(Text(mask), "(123) ___-____");
}

TEST_F(CellVariants, MaskedCellLeavesCtrlZToTheGridsUndo)
{
    Style(8, 2, MaskStyle("###", ""));
    Current<CGXMaskControl>(8, 2);
    Type("12");
    // The first edit is stored so that the grid has something to undo. The second edit below
    // changes nothing, which leaves that store as the step Ctrl+Z takes back.
    Key(Qt::Key_Return);
    ASSERT_EQ(grid->GetValueRowCol(8, 2), "12");
    auto* mask = Current<CGXMaskControl>(8, 2);
    Key(Qt::Key_F2);
    ASSERT_TRUE(mask->IsActive());
    Key(Qt::Key_Z, Qt::ControlModifier, QString(QChar(26)));
    EXPECT_EQ(grid->GetValueRowCol(8, 2), "") << "the store of 12 undone";
}

TEST_F(CellVariants, MaskedCellPastesPlainTextButOffersOnlyItsOwnFormat)
{
    Style(9, 2, MaskStyle("###", "123"));
    auto* mask = Current<CGXMaskControl>(9, 2);
    Key(Qt::Key_F2);
    ASSERT_TRUE(mask->IsActive());
    QApplication::clipboard()->setText("456");
    // CanPaste answers for the cell's own format only, so false here does not mean that Ctrl+V
    // would refuse the text.
    EXPECT_FALSE(mask->CanPaste()) << "plain text alone";
    Key(Qt::Key_C, Qt::ControlModifier); // the whole text is selected
    EXPECT_TRUE(mask->CanPaste()) << "the cell's own format";
    Key(Qt::Key_Escape);
}

TEST_F(CellVariants, MaskedCellRefusesAPasteOrTextThatDoesNotFitWhole)
{
    Style(10, 2, MaskStyle("###", "7"));
    auto* mask = Current<CGXMaskControl>(10, 2);
    Key(Qt::Key_F2);
    ASSERT_TRUE(mask->IsActive());
    Key(Qt::Key_Delete); // the whole text was selected
    ASSERT_EQ(Text(mask), "___");
    QApplication::clipboard()->setText("123456");
    // Six digits meet three positions, and not even the first three are taken. The two digits
    // pasted next do fit and leave one prompt.
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(mask), "___") << "nothing of a paste that does not fit";
    QApplication::clipboard()->setText("12");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(mask), "12_");
    Key(Qt::Key_Escape);

    // Texts set into cells through the grid: the mask's display form, entered characters, free text.
    CGXStyle phone = MaskStyle("(###) ###-####", "");
    // No mask here, just a length limit: abc fits into 3 characters, abcd does not.
    CGXStyle free;
    free.SetControl(52535).SetMaxLength(3);
    struct Case {
        const CGXStyle* style;
        std::string text;
        bool ok;
    } cases[] = {{&phone, "(555) 123-4567", true},
                 {&phone, "(555) 123-45678", false},
                 {&phone, "55512345678", false},
                 {&free, "abc", true},
                 {&free, "abcd", false}};
    // The style passed in decides, not the one of cell (10, 2), whose mask has only three
    // positions. The phone mask takes ten digits, with or without literals, so eleven are refused
    // in both forms.
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(mask->ConvertControlTextToValue(text, 10, 2, c.style), c.ok) << c.text;
    }
}

namespace {

// Mask data that keeps every letter in upper case.
class UpperMaskData : public CGXMaskData {
public:
    // The factory that the class record below points to; the masked cell is given only the record
    // and gets its mask data made from it.
    static platform::ArchiveObject* CreateObject() { return new UpperMaskData; }
    static const platform::ArchiveClass kClass;
    const platform::ArchiveClass* GetRuntimeClass() const override { return &kClass; }
    // The character is passed by reference, so a check may also rewrite it. The base class decides
    // first whether it is allowed at this position; after that only the letters a to z are changed
    // and other bytes stay as they are.
    bool IsValidChar(int position, std::string& character) const override
    {
        if (!CGXMaskData::IsValidChar(position, character))
            return false;
        for (char& c : character)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return true;
    }
};
// Names the base record as the last entry, which ties this class to CGXMaskData for kind checks.
const platform::ArchiveClass UpperMaskData::kClass{"UpperMaskData", platform::kNoSchema,
                                                   &UpperMaskData::CreateObject, &CGXMaskData::kClass};

// A grid that counts its warning sounds.
class BeepingGrid : public CDemoGrid {
public:
    void MessageBeep(unsigned) override { ++beeps; }
    int beeps = 0;
};

class MaskedCells : public ShownGridTest<BeepingGrid> {
protected:
    void SetUp() override { ShowGrid(20, 6); }
    // Styles the cell and makes it current, but does not start editing; the tests do that by
    // typing, with a key or with the mouse. Returns null when the cell's control is not a masked
    // one.
    CGXMaskControl* Edit(ROWCOL row, ROWCOL col, const CGXStyle& style)
    {
        grid->SetStyleRange(CGXRange(row, col, row, col), style, gxOverride, 0);
        grid->SetCurrentCell(row, col, 0);
        QApplication::processEvents();
        return dynamic_cast<CGXMaskControl*>(grid->GetCurrentCellControl());
    }
};

} // namespace

TEST_F(MaskedCells, MaskDataIsMadeFromTheClassTheCellIsGiven)
{
    // The third argument is the class record of the mask data, and the control is registered under
    // an id of its own so that a style can name it.
    auto* mask = new CGXMaskControl(grid.get(), 52613, &UpperMaskData::kClass);
    grid->RegisterControl(52613, mask);
    CGXStyle style;
    style.SetControl(52613).SetUserAttribute(51023, "&&&");
    ASSERT_EQ(Edit(2, 2, style), mask);
    EXPECT_TRUE(mask->EditingData().IsKindOf(&UpperMaskData::kClass));
    Type("abc");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "ABC");

    // Exchanges the mask data of the same control. The next cell uses the same mask and the same
    // typing, so abc staying in lower case comes from the data class alone.
    mask->CreateMaskData(&CGXMaskData::kClass);
    ASSERT_EQ(Edit(3, 2, style), mask);
    Type("abc");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(3, 2), "abc");
}

TEST_F(MaskedCells, OnlyACharacterWithNoPlaceLeftBeeps)
{
    CGXStyle style;
    style.SetControl(52535).SetUserAttribute(51023, "##");
    auto* mask = Edit(2, 3, style);
    ASSERT_TRUE(mask);
    Type("12");
    ASSERT_TRUE(mask->GetInsertMode());
    Key(Qt::Key_Home);
    Type("3"); // insert mode, no room: nothing, silently
    // The caret is on an editable position, but both positions are full and nothing can shift
    // right. The 3 is dropped without a sound; only the 4 typed behind the last position raises
    // the count to 1.
    EXPECT_EQ(grid->beeps, 0);
    Key(Qt::Key_End);
    Type("4"); // no editable position after the caret
    EXPECT_EQ(grid->beeps, 1);
    std::string text;
    mask->GetCurrentText(text);
    EXPECT_EQ(text, "12");
}

// A character string given to the active masked cell goes in at the selection's start, inserted
// even in overwrite mode and leaving the selection; a literal or a full mask there takes nothing.
TEST_F(MaskedCells, ACharacterStringInTheActiveCellIsInsertedAtTheSelectionsStart)
{
    // Position 0 is the opening bracket, 1 to 4 are digits and 5 is the closing bracket. After 12
    // the text is (12__).
    auto* mask = Edit(2, 4, MaskStyle("(####)", ""));
    ASSERT_TRUE(mask);
    Type("12");
    Key(Qt::Key_Insert);
    ASSERT_FALSE(mask->GetInsertMode());
    Key(Qt::Key_Home);
    auto* box = dynamic_cast<CGXEditBoxQt*>(mask->GetEditBox());
    ASSERT_TRUE(box && mask->IsActive());
    EXPECT_TRUE(mask->OnGridCharString("9", 1, 0));
    // Inserted, the 9 shifts 12 to the right. Overwriting would have given (92__).
    EXPECT_EQ(box->GetText(), "(912_)");
    int start = -1, end = -1;
    box->GetSel(start, end);
    EXPECT_EQ(start, 2) << "the caret after the character";
    EXPECT_TRUE(mask->OnGridCharString("x", 1, 0)) << "refused, but taken";
    EXPECT_EQ(box->GetText(), "(912_)");
    box->SetSel(0, 0); // the opening bracket
    EXPECT_TRUE(mask->OnGridCharString("5", 1, 0));
    EXPECT_EQ(box->GetText(), "(912_)");
    box->SetSel(2, 4); // "12" selected
    EXPECT_TRUE(mask->OnGridCharString("7", 1, 0));
    // The 7 goes in at position 2 and pushes the selected 12 along. Replacing the selection would
    // have left (97__).
    EXPECT_EQ(box->GetText(), "(9712)") << "the selection is kept";
    box->SetSel(1, 1);
    EXPECT_TRUE(mask->OnGridCharString("3", 1, 0));
    EXPECT_EQ(box->GetText(), "(9712)") << "no room";
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 4), "9712");
}

// The masked editor is one text line high and placed in its cell by the masked cell's line height,
// text height plus external leading plus one: centred it moves down by half of what the cell has
// beyond that line, bottom-aligned it sits that line's height above the bottom.
TEST_F(MaskedCells, TheEditorIsPlacedByTheMaskedCellsLineHeight)
{
    // Two heights that differ by one pixel make the space left over odd in one case and even in
    // the other, so the rounding of the half is checked as well.
    const struct {
        unsigned align;
        int rowHeight;
    } cases[] = {{platform::DT_BOTTOM, 60}, {platform::DT_VCENTER, 60}, {platform::DT_VCENTER, 61}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowHeight);
        grid->SetRowHeight(4, 4, c.rowHeight);
        CGXStyle style = MaskStyle("(###) ###-####", "5551234567");
        style.SetVerticalAlignment(c.align).SetWrapText(false);
        auto* mask = Edit(4, 2, style);
        ASSERT_TRUE(mask);
        Key(Qt::Key_End);
        ASSERT_TRUE(mask->IsActive());
        grid->repaint();
        QApplication::processEvents();
        auto* box = dynamic_cast<CGXEditBoxQt*>(mask->GetEditBox());
        ASSERT_TRUE(box);
        const QWidget* widget = box->GetWidget();
        const GXRect content = mask->GetCellRect(4, 2);
        const int text = widget->height(); // one text line
        // The bounds confirm that the widget is one line high: an editor filling the 60 pixel row
        // would fail here, before its position is compared.
        ASSERT_GT(text, 5);
        ASSERT_LT(text, 30);
        const int line = text + 1;
        // For example, a text height of 16 gives a line of 17; in a content area 58 high, centring
        // moves the editor down by (58 - 17) / 2 = 20, the half pixel dropped.
        const int top = c.align == platform::DT_BOTTOM
                            ? content.bottom - line
                            : content.top + (content.bottom - content.top - line) / 2;
        EXPECT_EQ(widget->geometry().top(), top);
        Key(Qt::Key_Escape);
        // Moves away so that the next case enters the cell anew with its own height and alignment.
        grid->SetCurrentCell(1, 1, 0);
        QApplication::processEvents();
    }
}

// A click in the editor of an active masked cell leaves the caret where input may go: after the
// last entered character, or on the editable position after a literal it hit.
TEST_F(MaskedCells, AClickInTheActiveEditorPutsTheCaretWhereInputMayGo)
{
    grid->SetColWidth(2, 2, 220);
    auto* mask = Edit(4, 2, MaskStyle("(###) ###-####", "12345"));
    ASSERT_TRUE(mask);
    Key(Qt::Key_End);
    ASSERT_TRUE(mask->IsActive());
    grid->repaint();
    QApplication::processEvents();
    auto* box = dynamic_cast<CGXEditBoxQt*>(mask->GetEditBox());
    ASSERT_TRUE(box);
    QPlainTextEdit* editor = box->GetWidget();
    ASSERT_EQ(editor->toPlainText(), "(123) 45_-____");
    // In (123) 45_-____ the last entered character is at position 7, so input continues at 8.
    // Clicks further right are brought back to 8, while clicks on a literal further left go on to
    // the next digit position.
    const struct {
        int clicked; // the editor position clicked at
        int caret;   // where the caret ends
    } cases[] = {
        {3, 3},  // between entered digits: stays
        {0, 1},  // before the bracket: the first digit
        {5, 6},  // between the bracket and the space: the digit after the space
        {9, 8},  // on the hyphen after the prompts: just after the last entered character
        {12, 8}, // among the prompts: the same
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicked);
        QTextCursor at(editor->document());
        at.setPosition(c.clicked);
        const QPoint point = editor->cursorRect(at).center();
        // Confirms that the point really hits the intended position before the click, so a wrong
        // caret afterwards is due to the cell and not to the geometry.
        ASSERT_EQ(editor->cursorForPosition(point).position(), c.clicked);
        // cursorRect gives viewport coordinates, so both events go to the viewport and not to the
        // editor widget around it.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(point), editor->viewport()->mapToGlobal(QPointF(point)),
                          Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(editor->viewport(), &e);
        }
        EXPECT_FALSE(editor->textCursor().hasSelection());
        EXPECT_EQ(editor->textCursor().position(), c.caret);
    }
    // The last click left the caret at 8, and the 6 typed there completes 123456 with no gap.
    Type("6");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(4, 2), "123456");
}

// An inactive scroll-bar edit cell lays its text out as its editor does: a wrapping cell's text
// leaves room for the editor's scroll bar, a single-line cell's takes the whole cell, the same
// before any cell was edited and after.
TEST_F(CellVariants, ScrollBarEditCellsLeaveRoomForTheBarOnlyWhereTheTextWraps)
{
    // Row 2 wraps and row 3 does not; both use the same control and the same text.
    for (ROWCOL row : {2u, 3u}) {
        CGXStyle style;
        style.SetControl(52521).SetWrapText(row == 2).SetValue("a text long enough to wrap over its lines");
        Style(row, 2, style);
    }
    auto* control = dynamic_cast<CGXVScrollEdit*>(grid->GetRegisteredControl(52521));
    ASSERT_TRUE(control);
    const int bar = platform::GetSystemMetrics(platform::SM_CXVSCROLL);
    ASSERT_GT(bar, 0);
    // How much narrower the cell's text area is than that of a plain edit cell. The qualified call
    // gives the plain width and the virtual one the control's own, for the same cell and style.
    const auto narrowing = [&](ROWCOL row) {
        const CGXStyle& style = grid->LookupStyleRowCol(row, 2);
        const GXRect cell = grid->CalcRectFromRowCol(row, 2);
        return control->CGXEditControl::GetCellRect(row, 2, &cell, &style).right -
               control->GetCellRect(row, 2, &cell, &style).right;
    };
    // The second pass measures after the edit that ended the first, so a width that depended on
    // the editor having existed would differ between the two.
    for (const char* when : {"before any edit", "after an edit"}) {
        SCOPED_TRACE(when);
        EXPECT_EQ(narrowing(2), bar) << "wrapping";
        EXPECT_EQ(narrowing(3), 0) << "single line";
        // Edit the wrapping cell, then leave it.
        ASSERT_EQ(Current<CGXVScrollEdit>(2, 2), control);
        Key(Qt::Key_End);
        ASSERT_TRUE(control->IsActive());
        grid->repaint();
        QApplication::processEvents();
        Key(Qt::Key_Escape);
        grid->SetCurrentCell(5, 5, 0);
        QApplication::processEvents();
    }
}

// Where a double click starts editing, a double click on a literal of a masked cell puts the caret
// on the editable position after it.
TEST_F(MaskedCells, ADoubleClickOnALiteralStartsEditingOnTheNextEditablePosition)
{
    grid->SetColWidth(2, 2, 220);
    grid->GetParam()->m_wActivateCell = 8;
    auto* mask = Edit(4, 2, MaskStyle("(###) ###-####", "12345"));
    ASSERT_TRUE(mask);
    // The cell is current but not being edited, so the double click has to start the edit itself.
    ASSERT_FALSE(mask->IsActive());
    const GXRect cell = grid->CalcRectFromRowCol(4, 2);
    const GXRect text = mask->GetCellRect(4, 2);
    // One pixel inside the text's left edge, at half the cell's height; the next check makes sure
    // that this is character 0, the bracket.
    const QPoint bracket(text.left + 1, (cell.top + cell.bottom) / 2);
    ASSERT_EQ(mask->CalcCharFromPoint(bracket.x(), bracket.y()), 0);
    QTest::mouseDClick(grid.get(), Qt::LeftButton, Qt::NoModifier, bracket);
    QApplication::processEvents();
    ASSERT_TRUE(mask->IsActive());
    auto* box = dynamic_cast<CGXEditBoxQt*>(mask->GetEditBox());
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->GetWidget()->textCursor().hasSelection());
    EXPECT_EQ(box->GetWidget()->textCursor().position(), 1);
}

TEST_F(CellVariants, EachCellKindAnswersTheClassOfItsOwnWindowPart)
{
    const struct {
        unsigned id;
        const char* windowClass;
    } kinds[] = {
        {52512, "CGXEditControl"},       {52535, "CGXMaskControl"},    {52517, "CGXComboBox"},
        {52528, "CGXComboBoxWnd"},       {52541, "CGXTabbedComboBox"}, {52539, "CGXTabbedComboBoxWnd"},
        {52542, "CGXCheckListComboBox"}, {52545, "CGXCurrencyEdit"},   {52543, "CGXDateTimeCtrl"},
        {52522, "CGXListBox"},           {52534, "CGXRichEditCtrl"},
    };
    for (const auto& kind : kinds) {
        CGXControl* control = grid->GetRegisteredControl(kind.id);
        ASSERT_TRUE(control) << kind.id;
        const char* shown = control->GetWndRuntimeClass();
        // The name has to match exactly: a control that merely inherited the answer would give its
        // base class's name and fail.
        EXPECT_STREQ(shown ? shown : "(none)", kind.windowClass) << kind.id;
    }
}

TEST_F(CellVariants, NoCopyKeyEverPutsAPasswordOnTheClipboard)
{
    CGXStyle style;
    style.SetControl(52537).SetValue("secret");
    Style(3, 3, style);
    // Ctrl+C and Ctrl+X empty the clipboard (the cell copies nothing into it); Ctrl+Insert leaves
    // it alone, while editing and on the current cell alone.
    const struct {
        int key;
        bool editing;
        // Null means that the clipboard's content is left open for that case; only the absence of
        // the password is checked.
        const char* left;
    } keys[] = {
        {Qt::Key_C, true, ""},       {Qt::Key_X, true, ""},       {Qt::Key_Insert, true, "kept"},
        {Qt::Key_C, false, nullptr}, {Qt::Key_X, false, nullptr}, {Qt::Key_Insert, false, nullptr},
    };
    for (const auto& k : keys) {
        auto* password = Current<CGXPasswordControl>(3, 3);
        ASSERT_TRUE(password);
        if (k.editing && !password->IsActive())
            Key(Qt::Key_F2);
        ASSERT_EQ(password->IsActive(), k.editing) << k.key;
        // Selects the whole password first, since a copy with nothing selected would prove
        // nothing.
        if (k.editing)
            Key(Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText("kept");
        Key(k.key, Qt::ControlModifier);
        const QString text = QApplication::clipboard()->text();
        EXPECT_FALSE(text.contains("secret")) << k.key << " " << k.editing;
        if (k.left) {
            EXPECT_EQ(text.toStdString(), k.left) << k.key;
        }
        // Ends the edit so that the next case starts from an inactive cell; the cases without
        // editing depend on that.
        if (password->IsActive())
            Key(Qt::Key_Escape);
        EXPECT_EQ(grid->GetValueRowCol(3, 3), "secret") << "nothing was cut " << k.key;
    }
}
