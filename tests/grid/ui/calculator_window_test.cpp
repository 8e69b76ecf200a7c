// The pocket calculator's window driven by real clicks and keys offscreen: buttons run when
// released on them, keys press their buttons, and the popup hands its result over or closes
// without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/widgets/ui/gx_calculator_qt.h"
#include "grid/engine/gx_platform_hooks.h"
#include "platform/gdi.h"
#include "platform/muldiv.h"
#include "platform/qt/resources.h"

namespace {

using Model = CGXBCalculatorModel;

// Puts the calculator between two line edits in a shown dialog and gives it the focus, so that the
// tests can send real mouse and key events and see where the focus goes.
class CalculatorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(dialog.get());
        // Qt's tab chain follows the order in which the children are made: before, calc, after.
        // TabMovesTheFocusInADialog relies on this order, so keep it when adding widgets.
        before = new QLineEdit(dialog.get());
        calc = new CGXBCalculator(dialog.get());
        calc->Create(CGXBCalculator::kOwnFrame | CGXBCalculator::kVisible, 0, 0, dialog.get(), 1);
        after = new QLineEdit(dialog.get());
        layout->addWidget(before);
        layout->addWidget(calc);
        layout->addWidget(after);
        dialog->show();
        // The layout places its widgets while events are processed. Button rectangles and focus
        // changes are used only after this.
        QApplication::processEvents();
        calc->setFocus();
        QApplication::processEvents();
    }
    // Looks the button up by its command and clicks the middle of its rectangle. An unknown
    // command fails the assertion, which leaves this helper but not the calling test.
    void Click(int command)
    {
        const int i = calc->FindButton(command);
        ASSERT_GE(i, 0) << command;
        QTest::mouseClick(calc, Qt::LeftButton, {}, calc->GetButtonRect(i).center());
    }
    // Sends one key click per character up to the terminating null, including control characters
    // such as the backspace in "c12\b".
    void Type(const char* keys)
    {
        for (const char* k = keys; *k; ++k)
            QTest::keyClick(calc, *k);
    }
    // Owns the whole window. The three raw pointers below are its children and die with it, so no
    // test may delete them.
    std::unique_ptr<QWidget> dialog;
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;
    CGXBCalculator* calc = nullptr;
};

TEST_F(CalculatorWindow, ClickedAndTypedKeysCalculate)
{
    // 200 * 10 % by clicks.
    for (int c :
         std::initializer_list<int>{Model::kDigit0 + 2, Model::kDigit0, Model::kDigit0, Model::kMultiply,
                                    Model::kDigit0 + 1, Model::kDigit0, Model::kPercent})
        Click(c);
    // 200 * 10 / 100 = 20; a whole number is shown with a trailing point. Percent completes the
    // calculation, so no operator is left pending afterwards.
    EXPECT_EQ(calc->Display(), "20.");
    EXPECT_EQ(calc->Model().PendingOperator(), Model::kNone);

    struct Case {
        const char* keys;
        const char* shown;
    };
    // Each sequence starts with "c", which clears what the previous case left, as all cases share
    // one calculator. In "c5++" the second plus carries out the first with 5 on both sides, giving
    // 10; "c5+=" reaches the same sum through the equals key.
    const Case cases[] = {
        {"c200/10%", "20."}, {"c200+10%", "0."}, {"c5++", "10."},
        {"c5+=", "10."},     {"c1.5.5", "1.55"}, // a second point is ignored
        {"c12\b", "1."},                         // backspace
        {"c25e", "0."},                          // CE
        {"c0", "0."},
    };
    for (const auto& c : cases) {
        Type(c.keys);
        EXPECT_EQ(calc->Display(), c.shown) << c.keys;
    }
    // Delete presses "<-", Return presses Enter.
    Type("c46");
    QTest::keyClick(calc, Qt::Key_Delete);
    EXPECT_EQ(calc->Display(), "4.");
    // The 4 left by Delete is the operand now: 4 * 3 gives 12 when Return completes it.
    Type("*3");
    QTest::keyClick(calc, Qt::Key_Return);
    EXPECT_EQ(calc->Display(), "12.");
}

// In the error state digits are refused with a beep, whether typed or clicked, and the display
// stays. Clear entry is enough to leave that state, after which digits are taken again.
TEST_F(CalculatorWindow, DivisionByZeroBlocksTheKeysUntilClear)
{
    int beeps = 0;
    calc->Model().beep = [&] { ++beeps; };
    Type("8/0=");
    // The error text ends in a blank where a whole number has its point, so the comparison has to
    // include it.
    EXPECT_EQ(calc->Display(), "Error ");
    Type("5");
    Click(Model::kDigit0 + 7);
    // One beep for the typed 5 and one for the clicked 7. The division itself adds none.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(calc->Display(), "Error ");
    Click(Model::kClearEntry);
    EXPECT_EQ(calc->Display(), "0.");
    Type("7");
    EXPECT_EQ(calc->Display(), "7.");
}

// Follows one press through leaving the button and coming back. The pressed look tracks the
// pointer while the mouse is held, and the place of the release decides whether the command runs.
TEST_F(CalculatorWindow, AButtonRunsOnlyWhenReleasedOnIt)
{
    const int seven = calc->FindButton(Model::kDigit0 + 7);
    const QRect r = calc->GetButtonRect(seven);
    const QPoint off = calc->GetButtonRect(calc->FindButton(Model::kAdd)).center();
    QTest::mousePress(calc, Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(calc->IsButtonPressed(seven));
    QTest::mouseMove(calc, off);
    EXPECT_FALSE(calc->IsButtonPressed(seven)) << "dragged off, the button pops up";
    QTest::mouseMove(calc, r.center());
    EXPECT_TRUE(calc->IsButtonPressed(seven));
    QTest::mouseMove(calc, off);
    QTest::mouseRelease(calc, Qt::LeftButton, {}, off);
    EXPECT_EQ(calc->Display(), "0.")
        << "released off it: nothing runs (and the button under the release does not)";
    // Leaving the button does not give up the press: back on it before the release, the 7 is
    // entered once.
    QTest::mousePress(calc, Qt::LeftButton, {}, r.center());
    QTest::mouseMove(calc, off);
    QTest::mouseMove(calc, r.center());
    QTest::mouseRelease(calc, Qt::LeftButton, {}, r.center());
    EXPECT_EQ(calc->Display(), "7.");
    EXPECT_FALSE(calc->IsButtonPressed(seven));
}

TEST_F(CalculatorWindow, LayoutIsFourCellsWideAndSixRowsHigh)
{
    const QRect c = calc->GetButtonRect(calc->FindButton(Model::kClear));
    const QRect zero = calc->GetButtonRect(calc->FindButton(Model::kDigit0));
    const QRect enter = calc->GetButtonRect(calc->FindButton(Model::kEquals));
    EXPECT_EQ(zero.width(), 2 * c.width());
    EXPECT_EQ(enter.width(), 4 * c.width());
    EXPECT_EQ(enter.left(), c.left());
    // Each row takes a button's height plus one pixel of gap. With buttons 20 pixels high the
    // Enter key starts 5 * 21 = 105 pixels below Clear, which makes it the sixth row.
    EXPECT_EQ(enter.top(), c.top() + 5 * (c.height() + 1));
    // The text is drawn two pixels inside the display at top and bottom, so a height of 4 or less
    // would leave it no room.
    EXPECT_GT(calc->GetDisplayRect().height(), 4);
    EXPECT_GT(calc->Model().GetDigitsThatFit(), 0);
}

TEST_F(CalculatorWindow, TabMovesTheFocusInADialog)
{
    QTest::keyClick(calc, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    // The first Tab moved the focus to the edit after the calculator, so it has to come back
    // before the other direction is tried. Qt reports Shift+Tab as its own key, Key_Backtab.
    calc->setFocus();
    QTest::keyClick(calc, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
}

// Made as a dialog's child: a value set before the window keeps showing, the window takes its
// place, id and style, and the pad's cells are 16 × 14 dialog units of the bold button font
// (MulDiv rounding), for fonts of several sizes.
TEST(CalculatorCreation, KeepsAValueSetBeforeAndSizesItsCellsInDialogUnits)
{
    QWidget dialog;
    dialog.resize(400, 400);
    auto* calc = new CGXBCalculator(&dialog);
    // The object exists before its window does. The value set here has to survive Create, and the
    // decimals are accepted unchanged because no display width limits them yet.
    calc->SetValue(25);
    EXPECT_EQ(calc->SetDecimals(20), 20) << "not limited before the window is made";
    ASSERT_TRUE(calc->Create(CGXBCalculator::kOwnFrame | CGXBCalculator::kVisible, 7, 9, &dialog, 1234));
    EXPECT_EQ(calc->GetValue(), 25);
    EXPECT_EQ(calc->Display(), "25.");
    EXPECT_EQ(calc->pos(), QPoint(7, 9));
    EXPECT_EQ(calc->GetDlgCtrlID(), 1234);
    // Create adds the child style itself: it was not among the styles passed.
    EXPECT_EQ(calc->GetStyle(),
              CGXBCalculator::kOwnFrame | CGXBCalculator::kVisible | CGXBCalculator::kChild);
    EXPECT_EQ(calc->GetClassStyle(), 0u);
    // With a window there is a display of known width, so the same request for 20 decimals now
    // returns the number of digits that fit.
    EXPECT_EQ(calc->SetDecimals(20), calc->Model().GetDigitsThatFit()) << "limited once it is made";
    calc->Reset();
    EXPECT_EQ(calc->GetValue(), 0) << "a made window's reset clears the value";

    for (int pixels = 9; pixels <= 20; ++pixels) {
        QFont font = dialog.font();
        font.setPixelSize(pixels);
        dialog.setFont(font);
        // Declared after the dialog, this child is destroyed first and takes itself off the
        // parent, so the dialog does not delete an object on the stack.
        CGXBCalculator sized(&dialog);
        ASSERT_TRUE(sized.Create(0, 0, 0, &dialog, 1));
        QFont bold = font;
        bold.setWeight(QFont::Bold);
        const QFontMetrics fm(bold);
        // The average letter width, rounded to the nearest pixel by adding half of the 52 letters.
        // A total of 390 pixels gives (390 + 26) / 52 = 8.
        const int w =
            (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) +
             26) /
            52;
        const int h = fm.height() + fm.leading();
        const QRect c = sized.GetButtonRect(sized.FindButton(Model::kClear));
        // A horizontal dialog unit is a quarter of the average width and a vertical one an eighth
        // of the font height. An average width of 8 makes the cell 16 * 8 / 4 = 32 pixels wide; a
        // height of 17 gives 14 * 17 / 8 = 29.75, rounded to 30.
        EXPECT_EQ(c.width(), MulDiv(16, w, 4)) << pixels;
        EXPECT_EQ(c.height(), MulDiv(14, h, 8)) << pixels;
        EXPECT_EQ(GXDialogUnitsToPixels(16, 14, &bold), c.size()) << pixels;
    }
}

// A packed 24-bit DIB of one colour (0xRRGGBB).
std::vector<std::uint8_t> PlainDib(int width, int height, std::uint32_t rgb)
{
    // DIB rows are padded to a multiple of four bytes: 17 pixels take 51 bytes, and (51 + 3) & ~3
    // makes that 52.
    const int stride = (width * 3 + 3) & ~3;
    // A 40-byte header with the pixels directly after it, since 24-bit images need no colour
    // table. The zero fill leaves the remaining header fields at 0, which includes "uncompressed",
    // and clears the row padding.
    std::vector<std::uint8_t> dib(40 + static_cast<std::size_t>(stride * height), 0);
    dib[0] = 40;
    // Only the low byte of width and height is written, so both have to stay below 256.
    dib[4] = static_cast<std::uint8_t>(width);
    dib[8] = static_cast<std::uint8_t>(height);
    dib[12] = 1;
    dib[14] = 24;
    // The bytes of a pixel are stored blue, green, red, which is the order the shifts by 0, 8 and
    // 16 take them from 0xRRGGBB. The rows need no turning upside down because all are alike.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < 3; ++i)
                dib[40 + static_cast<std::size_t>(y * stride + x * 3 + i)] =
                    static_cast<std::uint8_t>(rgb >> (8 * i));
    return dib;
}

// The Enter key shows bitmap 20037 beside its label; a bitmap that does not load leaves the key
// with its label alone, still running.
TEST(CalculatorCreation, TheEnterKeyShowsItsGlyphBitmap)
{
    bool broken = false;
    // The hook is global and its lambda refers to the local flag, so it is taken out again at the
    // end of the test. Other resource names get no bitmap from it.
    GXBitmapResourceHook() = [&](const GXResourceName& name) -> std::optional<std::vector<std::uint8_t>> {
        if (name.id != 20037)
            return std::nullopt;
        // Three bytes cannot even hold the 40-byte header, so this bitmap has to fail to load.
        return broken ? std::vector<std::uint8_t>{1, 2, 3} : PlainDib(17, 10, 0xFF00FF);
    };
    for (bool b : {false, true}) {
        // Set before Create, so that the hook answers for this round whenever the calculator asks
        // for the bitmap.
        broken = b;
        QWidget dialog;
        auto* calc = new CGXBCalculator(&dialog);
        ASSERT_TRUE(calc->Create(CGXBCalculator::kOwnFrame | CGXBCalculator::kVisible, 0, 0, &dialog, 1));
        dialog.show();
        QApplication::processEvents();
        const QRect enter = calc->GetButtonRect(calc->FindButton(Model::kEquals));
        const QImage image = calc->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(enter);
        // Counts the pixels of exactly the bitmap's colour inside the Enter key. All 17 * 10 = 170
        // must be found, so the glyph is drawn unscaled, uncovered and without blending.
        int glyph = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                glyph += image.pixel(x, y) == qRgb(255, 0, 255);
        EXPECT_EQ(glyph, b ? 0 : 17 * 10) << b;
        calc->setFocus();
        QTest::keyClicks(calc, "6*7");
        QTest::mouseClick(calc, Qt::LeftButton, {}, enter.center());
        EXPECT_EQ(calc->Display(), "42.") << b;
    }
    GXBitmapResourceHook() = nullptr;
}

// Without a font the system's dialog base units convert; a calculator made without a parent takes
// its button font from the system font.
TEST(CalculatorCreation, WithoutAFontTheSystemsDialogBaseUnitsCount)
{
    const QFont system = platform::StockFont(platform::SYSTEM_FONT);
    EXPECT_EQ(GXDialogUnitsToPixels(16, 14, nullptr),
              QSize(platform::DialogUnitsX(system, 16), platform::DialogUnitsY(system, 14)));
    QWidget dialog;
    QFont small = dialog.font();
    // A dialog font of 30 pixels makes a mix-up visible: buttons sized from the parent's font
    // would differ from those sized from the system font.
    small.setPixelSize(30);
    dialog.setFont(small);
    auto* calc = new CGXBCalculator(&dialog);
    // Making the buttons without a parent first fixes their font. Create is then given a dialog
    // with another font, yet the cells keep the size that follows from the bold system font.
    ASSERT_TRUE(calc->CreateBtns(nullptr));
    ASSERT_TRUE(calc->Create(0, 0, 0, &dialog, 1));
    QFont bold = system;
    bold.setWeight(QFont::Bold);
    EXPECT_EQ(calc->GetButtonRect(0).size(), GXDialogUnitsToPixels(16, 14, &bold));
}

// The display's text ends at the display's inner right edge; a held button's label moves 2 pixels
// right and down.
TEST_F(CalculatorWindow, TheDisplayTextEndsAtItsInnerEdgeAndAHeldButtonsLabelMovesTwoPixels)
{
    Type("7");
    ASSERT_EQ(calc->Display(), "7.");
    // Moves the display rectangle by the origin of the contents area to get widget coordinates,
    // then takes off two pixels on each side.
    const QRect inner =
        calc->GetDisplayRect().translated(calc->contentsRect().topLeft()).adjusted(2, 2, -2, -2);
    // The expected picture is painted here with the same font, colours and alignment and compared
    // pixel by pixel. Both images use the same format, so a text shifted by a single pixel fails.
    QImage expected(inner.size(), QImage::Format_RGB32);
    expected.fill(calc->palette().color(QPalette::Button));
    {
        QPainter p(&expected);
        QFont font = dialog->font();
        font.setWeight(QFont::Normal);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(0, 0), inner.size()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   QStringLiteral("7."));
    }
    EXPECT_EQ(calc->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(inner), expected);

    const int seven = calc->FindButton(Model::kDigit0 + 7);
    const QRect button = calc->GetButtonRect(seven);
    const QRgb face = calc->palette().color(QPalette::Button).rgb();
    // Returns the bounding box of the pixels that differ from the button face. The outer four
    // pixels are left out so that the button's edges, which change when it is pressed, do not
    // count as label. The box starts empty and grows by uniting it with each pixel found.
    auto ink = [&] {
        const QImage image = calc->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect box;
        const QRect area = button.adjusted(4, 4, -4, -4);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != face)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect released = ink();
    QTest::mousePress(calc, Qt::LeftButton, {}, button.center());
    ASSERT_TRUE(calc->IsButtonPressed(seven));
    const QRect held = ink();
    // Ends the press without running the 7. The image of the held button has been taken by then.
    calc->CancelMode();
    // Two empty boxes would have equal sizes, so the label must have been found for the comparison
    // to mean anything. An unchanged size shows that the label moved as a whole and was not cut
    // off.
    ASSERT_FALSE(released.isEmpty());
    EXPECT_EQ(held.topLeft() - released.topLeft(), QPoint(2, 2));
    EXPECT_EQ(held.size(), released.size());
}

// A calculator without the focus ignores a press on its own frame; one inside takes the focus.
TEST_F(CalculatorWindow, APressOnTheFrameOfAnUnfocusedCalculatorIsIgnored)
{
    // The fixture focuses the calculator, so the focus is moved away first. The point (1, 1) lies
    // on the frame, while the middle of the display lies inside it.
    after->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(calc, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(calc->hasFocus());
    QTest::mouseClick(calc, Qt::LeftButton, {}, calc->GetDisplayRect().center());
    EXPECT_TRUE(calc->hasFocus());
}

// The separator above the display (style 2) is two pixels high: highlight over shadow.
TEST(CalculatorCreation, TheSeparatorIsARaisedLineTwoPixelsHigh)
{
    QWidget dialog;
    auto* calc = new CGXBCalculator(&dialog);
    ASSERT_TRUE(calc->Create(CGXBCalculator::kSeparator | CGXBCalculator::kVisible, 0, 0, &dialog, 1));
    const QImage image = calc->grab().toImage();
    const QPalette& pal = calc->palette();
    // Rows 3 and 4 are the line and row 5 is the face colour again. The display starts at row 8,
    // three pixels below the line.
    EXPECT_EQ(image.pixel(10, 3), pal.color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(10, 4), pal.color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(10, 5), pal.color(QPalette::Button).rgb());
    EXPECT_EQ(calc->GetDisplayRect().top(), 8);
}

// The border and the edge styles frame the client area: a border in the window-frame colour, a
// sunken static edge, a two-pixel sunken client edge, each widening the window; the own frame
// replaces them.
TEST(CalculatorCreation, BorderAndEdgeStylesDrawTheirFrame)
{
    QWidget dialog;
    // The calculator without any frame is the measure for the others: their size and button
    // positions are compared with it.
    auto* plain = new CGXBCalculator(&dialog);
    ASSERT_TRUE(plain->Create(CGXBCalculator::kVisible, 0, 0, &dialog, 1));
    struct Case {
        unsigned style, exStyle;
        int frame;
        // One pair of colours per pixel ring, from the outside inwards: the first for the left and
        // top sides, the second for the right and bottom.
        std::vector<std::pair<QPalette::ColorRole, QPalette::ColorRole>> rings; // top-left, bottom-right
    };
    // Border and edge add up: a border of 1 and a client edge of 2 make a frame of 3, with the
    // border outermost.
    const std::vector<Case> cases = {
        {CGXBCalculator::kBorder, 0, 1, {{QPalette::WindowText, QPalette::WindowText}}},
        {0, CGXBCalculator::kStaticEdge, 1, {{QPalette::Dark, QPalette::Light}}},
        {0,
         CGXBCalculator::kClientEdge,
         2,
         {{QPalette::Dark, QPalette::Light}, {QPalette::Shadow, QPalette::Midlight}}},
        {CGXBCalculator::kBorder,
         CGXBCalculator::kClientEdge,
         3,
         {{QPalette::WindowText, QPalette::WindowText},
          {QPalette::Dark, QPalette::Light},
          {QPalette::Shadow, QPalette::Midlight}}},
    };
    for (const Case& c : cases) {
        auto* calc = new CGXBCalculator(&dialog);
        ASSERT_TRUE(calc->CreateEx(c.exStyle, c.style | CGXBCalculator::kChild | CGXBCalculator::kVisible, 0,
                                   0, &dialog, 2));
        SCOPED_TRACE(c.frame);
        // The frame counts on both sides, so a frame of 3 adds 6 pixels to width and height, while
        // the buttons move by 3.
        EXPECT_EQ(calc->size(), plain->size() + QSize(2 * c.frame, 2 * c.frame));
        EXPECT_EQ(calc->GetButtonRect(0), plain->GetButtonRect(0).translated(c.frame, c.frame));
        const QImage image = calc->grab().toImage();
        const QPalette& pal = calc->palette();
        const int w = image.width(), h = image.height();
        // Ring i lies i pixels in from every side and is probed at the middle of each. In a window
        // 100 pixels wide, ring 1 is at column 1 on the left and at column 98 on the right.
        for (int i = 0; i < static_cast<int>(c.rings.size()); ++i) {
            EXPECT_EQ(image.pixel(i, h / 2), pal.color(c.rings[i].first).rgb()) << i;
            EXPECT_EQ(image.pixel(w / 2, i), pal.color(c.rings[i].first).rgb()) << i;
            EXPECT_EQ(image.pixel(w - 1 - i, h / 2), pal.color(c.rings[i].second).rgb()) << i;
            EXPECT_EQ(image.pixel(w / 2, h - 1 - i), pal.color(c.rings[i].second).rgb()) << i;
        }
        EXPECT_EQ(image.pixel(c.frame, h / 2), pal.color(QPalette::Button).rgb()) << "the client area begins";
    }
    auto* own = new CGXBCalculator(&dialog);
    ASSERT_TRUE(own->CreateEx(CGXBCalculator::kClientEdge,
                              CGXBCalculator::kOwnFrame | CGXBCalculator::kBorder | CGXBCalculator::kVisible,
                              0, 0, &dialog, 3));
    // The own frame takes two pixels per side, 4 in all. Had the border and the client edge
    // counted as well, another 6 would have been added.
    EXPECT_EQ(own->size(), plain->size() + QSize(4, 4)) << "the own frame replaces border and edges";
}

// A held button whose mouse mode is cancelled (explicitly, or by the window being hidden or
// disabled) is released unpressed and its command does not run, not even on a later release.
TEST_F(CalculatorWindow, ACancelledMouseModeReleasesTheHeldButtonWithoutRunningIt)
{
    const int seven = calc->FindButton(Model::kDigit0 + 7);
    const QPoint at = calc->GetButtonRect(seven).center();
    // Hiding and disabling are undone at once, so the next round can press the button again.
    const std::vector<std::function<void()>> cancels = {
        [&] { calc->CancelMode(); },
        [&] {
            calc->hide();
            calc->show();
        },
        [&] {
            calc->setEnabled(false);
            calc->setEnabled(true);
        },
    };
    for (std::size_t i = 0; i < cancels.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::mousePress(calc, Qt::LeftButton, {}, at);
        ASSERT_TRUE(calc->IsButtonPressed(seven));
        cancels[i]();
        EXPECT_FALSE(calc->IsButtonPressed(seven));
        // The release comes over the same button, where it would normally enter the 7. The display
        // still shows 0 because the cancel has already ended the press.
        QTest::mouseRelease(calc, Qt::LeftButton, {}, at);
        EXPECT_EQ(calc->Display(), "0.");
    }
    // After three cancelled presses an ordinary click still works, so no stale mouse state
    // remains.
    QTest::mouseClick(calc, Qt::LeftButton, {}, at);
    EXPECT_EQ(calc->Display(), "7.");
}

// Opens popup calculators over a small shown window and collects each result they hand over, so a
// test can tell a close with a result from one without.
class PopupCalculator : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_unique<QWidget>();
        owner->resize(300, 200);
        owner->show();
        QApplication::processEvents();
    }
    // The popup deletes itself after closing, so callers keep the returned pointer in a QPointer,
    // which turns null at that moment, and do not free it.
    CGXBPopupCalculator* Open(double value, const QRect& anchor = QRect(50, 50, 100, 20))
    {
        auto* popup = new CGXBPopupCalculator(owner.get());
        popup->m_bAutoDelete = true;
        popup->SetValue(value);
        popup->onResult = [this](const std::string& text) { results.push_back(text); };
        popup->CreatePopup(CGXBCalculator::kOwnFrame | CGXBCalculator::kNotifyOnEquals |
                               CGXBCalculator::kVisible,
                           anchor, owner.get());
        popup->SetValue(value);
        QApplication::processEvents();
        return popup;
    }
    std::unique_ptr<QWidget> owner;
    std::vector<std::string> results;
};

TEST_F(PopupCalculator, ReturnSendsTheCompletedResultAndCloses)
{
    QPointer<CGXBPopupCalculator> popup = Open(25);
    EXPECT_EQ(popup->Display(), "25.");
    QTest::keyClicks(popup, "*3");
    QTest::keyClick(popup, Qt::Key_Return);
    QApplication::processEvents();
    // Return first carries out the pending 25 * 3 and then hands over the display text, trailing
    // point included.
    EXPECT_EQ(results, std::vector<std::string>{"75."});
    EXPECT_TRUE(popup.isNull()) << "the popup deletes itself once closed";
}

TEST_F(PopupCalculator, EscapeAndAnErrorCloseWithoutAResult)
{
    QPointer<CGXBPopupCalculator> popup = Open(5);
    QTest::keyClick(popup, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(popup.isNull());
    popup = Open(8);
    QTest::keyClicks(popup, "/0");
    QTest::keyClick(popup, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(popup.isNull());
    // Covers both closes: neither Escape nor the division by zero has handed anything over.
    EXPECT_TRUE(results.empty());
}

// Without auto-delete the popup outlives its window: a caller that owns it frees it once.
TEST_F(PopupCalculator, WithoutAutoDeleteThePopupOutlivesItsWindow)
{
    auto* own = new CGXBPopupCalculator(owner.get());
    EXPECT_FALSE(own->m_bAutoDelete);
    ASSERT_TRUE(own->CreatePopup(CGXBCalculator::kVisible, QRect(50, 50, 100, 20), owner.get()));
    QPointer<CGXBPopupCalculator> popup = own;
    QApplication::processEvents();
    QTest::keyClick(own, Qt::Key_Escape);
    QApplication::processEvents();
    // A delete that was merely posted would go unnoticed by the next check, so pending ones are
    // delivered first.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(popup.isNull());
    EXPECT_FALSE(own->isVisible());
    // With auto-delete off, freeing the popup is left to its creator.
    delete own;
}

TEST_F(PopupCalculator, TheEnterButtonAndAltDownHandTheResultOver)
{
    QPointer<CGXBPopupCalculator> popup = Open(2.5);
    QTest::keyClicks(popup, "+1");
    QTest::mouseClick(popup, Qt::LeftButton, {},
                      popup->GetButtonRect(popup->FindButton(Model::kEquals)).center());
    QApplication::processEvents(); // the close is posted
    // A deferred delete can still be waiting after processEvents, so it is delivered explicitly
    // before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    popup = Open(-4);
    QTest::keyClick(popup, Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    // 2.5 + 1 is handed over as "3.5", which has its point already. Alt+Down hands over the value
    // as it stands, with no calculation pending.
    EXPECT_EQ(results, (std::vector<std::string>{"3.5", "-4."}));
}

TEST_F(PopupCalculator, OpensBelowTheAnchorOrAboveItAtTheScreenBottom)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QPointer<CGXBPopupCalculator> popup = Open(0, QRect(40, 60, 120, 20));
    // The popup starts at the anchor's left edge and directly under it: 60 + 20 = 80.
    EXPECT_EQ(popup->pos(), QPoint(40, 80));
    // Measured while the popup is open, because it is gone after closing. The second popup is
    // expected to have the same size.
    const int h = popup->height(), w = popup->width();
    popup->close();
    // On a screen of 800 by 600 the last pixel is (799, 599), so the anchor starts at (769, 574)
    // and ends before x = 789. There is no room below or to the right: the popup sits on top of
    // the anchor at 574 - h and ends at x = 789 too.
    popup = Open(0, QRect(screen.right() - 30, screen.bottom() - 25, 20, 20));
    EXPECT_EQ(popup->y(), screen.bottom() - 25 - h);
    EXPECT_EQ(popup->x() + w, screen.right() - 10);
    popup->close();
}

// The steps that make the pad and its display font and that hand the result over can be replaced
// by a derived calculator.
TEST_F(PopupCalculator, ItsMakingAndHandingOverStepsCanBeReplaced)
{
    // Writes a line to the log in each replaced step and then calls the base step, so the popup
    // still works as usual.
    struct Logging : CGXBPopupCalculator {
        using CGXBPopupCalculator::CGXBPopupCalculator;
        std::vector<std::string>* log = nullptr;
        bool CreateBtns(QWidget* parent) override
        {
            log->push_back("buttons");
            return CGXBPopupCalculator::CreateBtns(parent);
        }
        bool CreateDisplayFont(QWidget* parent) override
        {
            log->push_back("display font");
            return CGXBPopupCalculator::CreateDisplayFont(parent);
        }
        void NotifyOwner() override
        {
            log->push_back("notify " + Display());
            CGXBPopupCalculator::NotifyOwner();
        }
    };
    std::vector<std::string> log;
    auto* popup = new Logging(owner.get());
    popup->m_bAutoDelete = true;
    // The overrides use the log without checking it, so it is set before CreatePopup runs the
    // first of them.
    popup->log = &log;
    popup->onResult = [this](const std::string& text) { results.push_back(text); };
    popup->CreatePopup(CGXBCalculator::kOwnFrame | CGXBCalculator::kNotifyOnEquals | CGXBCalculator::kVisible,
                       QRect(50, 50, 100, 20), owner.get());
    popup->SetValue(4);
    QApplication::processEvents();
    QPointer<CGXBPopupCalculator> alive(popup);
    EXPECT_EQ(popup->GetButtonCount(), 20);
    QTest::keyClicks(popup, "*3");
    QTest::keyClick(popup, Qt::Key_Return);
    QApplication::processEvents();
    // Buttons are made before the display font, each once. The notification already sees 12, so
    // the calculation is completed before the owner is told.
    EXPECT_EQ(log, (std::vector<std::string>{"buttons", "display font", "notify 12."}));
    EXPECT_EQ(results, std::vector<std::string>{"12."});
    EXPECT_TRUE(alive.isNull());
}

// Return completes the calculation without the keys' error check: in the error state it closes
// without a result and without a beep.
TEST_F(PopupCalculator, ReturnInTheErrorStateClosesWithoutABeep)
{
    QPointer<CGXBPopupCalculator> popup = Open(8);
    EXPECT_EQ(popup->GetClassStyle(), CGXBCalculator::kSaveBits);
    int beeps = 0;
    popup->Model().beep = [&beeps] { ++beeps; };
    // The "*" carries out the pending 8 / 0 and brings about the error. It is not itself a refused
    // key, so it does not beep, and the popup stays open.
    QTest::keyClicks(popup, "/0*");
    ASSERT_TRUE(popup);
    ASSERT_TRUE(popup->Model().IsError());
    QTest::keyClick(popup, Qt::Key_Return);
    QApplication::processEvents();
    // A digit typed in this state would beep, as DivisionByZeroBlocksTheKeysUntilClear shows;
    // Return does not.
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(popup.isNull());
    EXPECT_TRUE(results.empty());
}

} // namespace
