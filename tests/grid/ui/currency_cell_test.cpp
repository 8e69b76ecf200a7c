// The money cell in a grid window offscreen: inactive cells show the currency form of their plain
// number value, typed amounts are stored as plain numbers, Space turns the sign.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "grid/controls/gx_currency_control.h"
#include "grid/controls/widgets/ui/gx_calculator_qt.h"
#include "grid/engine/gx_child.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_platform_hooks.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_sort_info.h"
#include "grid/controls/widgets/ui/gx_currency_cell_edit_qt.h"
#include "grid/controls/widgets/ui/gx_currency_edit_qt.h"
#include "tests/grid/grid_locale_fixture.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/support/wait_for.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class CurrencyCell : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        platform::PinLocaleRecord(grid_test::AmericanRecord());
        ShowGrid(20, 6);
    }
    void TearDown() override
    {
        ShownGridTest<CDemoGrid>::TearDown();
        platform::UnpinLocaleRecord();
    }
    void Money(ROWCOL row, ROWCOL col, const char* value,
               std::initializer_list<std::pair<unsigned, const char*>> attrs)
    {
        CGXStyle style;
        style.SetControl(52545).SetValue(value);
        for (auto [id, text] : attrs)
            style.SetUserAttribute(id, text);
        grid->SetStyleRange(CGXRange(row, col, row, col), style, gxOverride, 0);
    }
    CGXCurrencyEdit* Current(ROWCOL row, ROWCOL col)
    {
        grid->SetCurrentCell(row, col, 0);
        grid->repaint();
        QApplication::processEvents();
        return dynamic_cast<CGXCurrencyEdit*>(grid->GetCurrentCellControl());
    }
    // "$1,234.50" in cell (2, 2) of a 120-pixel column, current and painted.
    CGXCurrencyEdit* CurrentAmountToClick()
    {
        Money(2, 2, "1234.5", {});
        grid->SetColWidth(2, 2, 120);
        CGXCurrencyEdit* cell = Current(2, 2);
        grid->repaint();
        QApplication::processEvents();
        return cell;
    }
    std::string Shown(ROWCOL row, ROWCOL col)
    {
        CGXStyle composed;
        grid->ComposeStyleRowCol(row, col, &composed);
        std::string text;
        auto* control = dynamic_cast<CGXCurrencyEdit*>(grid->GetControl(row, col));
        if (control)
            control->GetControlText(text, row, col, nullptr, composed);
        return text;
    }
};

TEST_F(CurrencyCell, ShowsValuesInTheFormItsAttributesDescribe)
{
    struct Case {
        const char* value;
        std::initializer_list<std::pair<unsigned, const char*>> attrs;
        const char* shown;
    };
    const Case cases[] = {
        {"1234.5", {{51046, "11 1"}}, "$1,234.50"},
        {"1234.5", {{51045, "0,"}}, "$1234,50"},
        {"1234.5", {{51054, "0"}}, "1,234.50"},
        {"1234.5", {{51054, "EUR "}, {51047, "0"}}, "EUR 1,234.50"},
        {"-5", {{51048, "8"}}, "-5.00 $"},
        {"0.25", {{51046, "01 1"}}, "$.25"},
        {"0.25", {{51046, "0"}}, "$0.25"}, // a wrong length counts as "11 1"
        {"12.3", {{51049, "4"}, {51046, "1100"}, {51050, "1"}}, "$0012.3"},
        {"12.3", {{51049, "4"}, {51046, "1000"}}, "$0012.30"},
        {"7", {{51050, "0"}}, "$7"},
        {"abc", {}, "abc"},
        {"", {}, ""},
    };
    ROWCOL row = 2;
    for (const auto& c : cases) {
        Money(row, 2, c.value, c.attrs);
        EXPECT_EQ(Shown(row, 2), c.shown) << c.value << " row " << row;
        ++row;
    }
    // A raw value a caller gives comes back as it stands, with the cell's decimal separator.
    CGXStyle composed;
    grid->ComposeStyleRowCol(3, 2, &composed); // "0,": a comma as decimal separator
    auto* control = dynamic_cast<CGXCurrencyEdit*>(grid->GetControl(3, 2));
    ASSERT_TRUE(control);
    std::string text;
    const std::string amount = "1234.5", word = "abc";
    EXPECT_TRUE(control->GetControlText(text, 3, 2, &amount, composed));
    EXPECT_EQ(text, "1234,5");
    EXPECT_FALSE(control->GetControlText(text, 3, 2, &word, composed));
}

TEST_F(CurrencyCell, TypedAmountsAreStoredAsPlainNumbers)
{
    Money(2, 2, "1234.5", {{51045, "0,"}});
    Money(3, 2, "", {{51049, "4"}});
    Money(4, 2, "8", {});
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Type("99,5");
    ASSERT_TRUE(cell->IsActive());
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "99.50");
    EXPECT_EQ(Shown(2, 2), "$99,50");

    Current(3, 2);
    Type("123456");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(3, 2), "1234.00") << "a fixed width stores what it shows";
    EXPECT_EQ(Shown(3, 2), "$1,234.00");

    // Characters that are no part of an amount are not taken.
    cell = Current(4, 2);
    Type("x(");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(4, 2), "8");
}

// A digit given as the thousands separator groups nothing, so typed amounts keep every digit.
TEST_F(CurrencyCell, ADigitAsThousandsSeparatorKeepsEveryTypedDigit)
{
    struct Case {
        const char* separators;
        const char* typed;
        const char* stored;
        const char* shown;
    } const cases[] = {
        {"1.", "11234", "11234.00", "$11234.00"},
        {"9,", "91999", "91999.00", "$91999,00"},
    };
    ROWCOL row = 2;
    for (const Case& c : cases) {
        Money(row, 2, "5", {{51045, c.separators}});
        ASSERT_TRUE(Current(row, 2)) << c.separators;
        Type(c.typed);
        Key(Qt::Key_Return);
        EXPECT_EQ(grid->GetValueRowCol(row, 2), c.stored) << c.separators;
        EXPECT_EQ(Shown(row, 2), c.shown) << c.separators;
        ++row;
    }
}

// A digit given as the decimal separator cannot mark the fraction: the cell shows '.' (',' when '.'
// groups the thousands), typed digits stay digits and the stored amount keeps its value.
TEST_F(CurrencyCell, ADigitAsDecimalSeparatorMovesNoTypedDigit)
{
    struct Case {
        const char* separators;
        const char* before;
        const char* typed;
        const char* stored;
        const char* shown;
    } const cases[] = {
        {",1", "$1,234.15", "1111.11", "1111.11", "$1,111.11"},
        {".5", "$1.234,15", "5125,55", "5125.55", "$5.125,55"},
        {"09", "$1234.15", "9999.99", "9999.99", "$9999.99"},
    };
    ROWCOL row = 2;
    for (const Case& c : cases) {
        Money(row, 2, "1234.15", {{51045, c.separators}});
        EXPECT_EQ(Shown(row, 2), c.before) << c.separators;
        ASSERT_TRUE(Current(row, 2)) << c.separators;
        Type(c.typed);
        Key(Qt::Key_Return);
        EXPECT_EQ(grid->GetValueRowCol(row, 2), c.stored) << c.separators;
        EXPECT_EQ(Shown(row, 2), c.shown) << c.separators;
        ++row;
    }
}

// "Currency: Separators" holds two characters however many bytes each takes: a no-break space
// groups the thousands, shows and reads back whole; a decimal separator of more than one byte gives
// '.'; the same character for both groups nothing, so no typed digit is lost.
TEST_F(CurrencyCell, SeparatorsAreTwoCharactersOfAnyLength)
{
    struct Case {
        const char* separators;
        const char* before;
        const char* typed;
        const char* stored;
        const char* shown;
    } const cases[] = {
        {"\xC2\xA0,",
         "$1\xC2\xA0"
         "234,15",
         "12345,5", "12345.50",
         "$12\xC2\xA0"
         "345,50"},
        {"\xE2\x80\xAF.",
         "$1\xE2\x80\xAF"
         "234.15",
         "98765.4", "98765.40",
         "$98\xE2\x80\xAF"
         "765.40"},
        {"\xC2\xA0\xC2\xA0",
         "$1\xC2\xA0"
         "234.15",
         "4321", "4321.00",
         "$4\xC2\xA0"
         "321.00"},
        {"..", "$1234.15", "5555.55", "5555.55", "$5555.55"},
    };
    ROWCOL row = 2;
    for (const Case& c : cases) {
        Money(row, 2, "1234.15", {{51045, c.separators}});
        EXPECT_EQ(Shown(row, 2), c.before) << row;
        ASSERT_TRUE(Current(row, 2)) << row;
        Type(c.typed);
        Key(Qt::Key_Return);
        EXPECT_EQ(grid->GetValueRowCol(row, 2), c.stored) << row;
        EXPECT_EQ(Shown(row, 2), c.shown) << row;
        ++row;
    }
    // Without fractional digits the same character for both still reads every digit.
    Money(row, 2, "1234", {{51045, ".."}, {51050, "0"}});
    EXPECT_EQ(Shown(row, 2), "$1234");
    ASSERT_TRUE(Current(row, 2));
    Type("98765");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(row, 2), "98765");
    // Pasted text written with the separator reads as the amount it shows.
    auto* cell = dynamic_cast<CGXCurrencyEdit*>(grid->GetControl(2, 2));
    ASSERT_TRUE(cell);
    std::string pasted = "7\xC2\xA0"
                         "654\xC2\xA0"
                         "321,09";
    EXPECT_TRUE(cell->ConvertControlTextToValue(pasted, 2, 2, nullptr));
    EXPECT_EQ(pasted, "7654321.09");
}

// The calculator button is part of the cell's edit: it stays drawn while another window has the
// focus, and the pointer passing over another money cell leaves it where it is.
TEST_F(CurrencyCell, TheCalculatorButtonStaysWithTheEditedCell)
{
    Money(2, 2, "12", {{51046, "11 1"}});
    Money(3, 3, "7", {{51046, "11 1"}});
    grid->SetColWidth(2, 3, 120);
    grid->SetRowHeight(2, 3, 24);
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Type("5");
    ASSERT_TRUE(cell->IsActive());
    const GXRect r = grid->CalcRectFromRowCol(2, 2);
    auto drawn = [&] {
        grid->repaint();
        QApplication::processEvents();
        const QImage image = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.right - 16; x < r.right; ++x)
                if (image.pixel(x, y) == qRgb(0, 128, 128)) // the picture's display
                    return true;
        return false;
    };
    EXPECT_TRUE(drawn());
    const GXRect button = cell->GetCalculatorButton()->GetRect();
    ASSERT_GT(button.Width(), 0);

    const GXRect other = grid->CalcRectFromRowCol(3, 3);
    QTest::mouseMove(grid.get(), QPoint((other.left + other.right) / 2, (other.top + other.bottom) / 2));
    QApplication::processEvents();
    const GXRect after = cell->GetCalculatorButton()->GetRect();
    EXPECT_TRUE(after.left == button.left && after.top == button.top && after.right == button.right &&
                after.bottom == button.bottom)
        << after.left << "," << after.top << " " << after.right << "," << after.bottom;

    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    ASSERT_TRUE(testenv::WaitFor([&] { return elsewhere.hasFocus(); }));
    ASSERT_TRUE(cell->IsActive());
    EXPECT_TRUE(drawn()) << "the edit keeps its button without the focus";
}

// The button's picture is bitmap 20036 as loaded: its pixels, 10 × 10, are what the button shows.
TEST_F(CurrencyCell, TheCalculatorButtonShowsBitmap20036)
{
    GXBitmapResourceHook() = [](const GXResourceName& name) -> std::optional<std::vector<std::uint8_t>> {
        if (name.id != 20036)
            return std::nullopt;
        std::vector<std::uint8_t> dib(40 + 32 * 10, 0); // 24 bits, rows of 30 bytes and 2 of padding
        dib[0] = 40;
        dib[4] = dib[8] = 10;
        dib[12] = 1;
        dib[14] = 24;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) // blue, green, red: magenta
                dib[40 + static_cast<std::size_t>(y * 32 + x * 3)] =
                    dib[42 + static_cast<std::size_t>(y * 32 + x * 3)] = 255;
        return dib;
    };
    Money(2, 2, "12", {{51046, "11 1"}});
    grid->SetColWidth(2, 2, 120);
    grid->SetRowHeight(2, 2, 24);
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Type("5");
    ASSERT_TRUE(cell->IsActive());
    grid->repaint();
    QApplication::processEvents();
    const GXRect b = cell->GetCalculatorButton()->GetRect();
    const QImage image = grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int picture = 0;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            picture += image.pixel(x, y) == qRgb(255, 0, 255);
    GXBitmapResourceHook() = nullptr;
    EXPECT_EQ(picture, 100);
}

// The money edit losing the focus to another window of the grid's window tells the grid, which
// stores the edited amount and ends the editing.
TEST_F(CurrencyCell, TheEditLosingTheFocusTellsTheGrid)
{
    QWidget window;
    auto* beside = new QLineEdit(&window);
    beside->setGeometry(0, 0, 40, 16);
    grid->setParent(&window);
    grid->setGeometry(0, 20, 640, 400);
    window.resize(700, 450);
    window.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&window));
    struct Back {
        QWidget* grid;
        ~Back() { grid->setParent(nullptr); } // the fixture owns the grid
    } back{grid.get()};
    Money(2, 2, "12", {});
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Type("5");
    ASSERT_TRUE(cell->IsActive());
    beside->setFocus();
    ASSERT_TRUE(testenv::WaitFor([&] { return beside->hasFocus(); }));
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "5.00");
    EXPECT_FALSE(cell->IsActive());
}

TEST_F(CurrencyCell, DigitsEnterTheIntegerPartAndOverwriteTheFraction)
{
    Money(2, 2, "", {});
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    std::vector<std::string> shown;
    for (QString key : {"1", "2", "3", ".", "4", "5"}) {
        Type(key);
        shown.push_back(cell->GetEditBox()->GetText());
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{"$1.00", "$12.00", "$123.00", "$123.00", "$123.40", "$123.45"}));
    Key(Qt::Key_Backspace);
    EXPECT_EQ(cell->GetEditBox()->GetText(), "$123.40");
    Type("-");
    EXPECT_EQ(cell->GetEditBox()->GetText(), "($123.40)");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "-123.40");
}

TEST_F(CurrencyCell, SpaceTurnsTheSignOfTheCurrentCell)
{
    Money(2, 3, "5", {});
    auto* cell = Current(2, 3);
    ASSERT_TRUE(cell);
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    auto* box = cell->GetEditBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetText(), "($5.00)");
    EXPECT_TRUE(cell->GetModify());
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 3), "-5.00");
}

TEST_F(CurrencyCell, ConvertsPastedTextsAndSortsByAmount)
{
    Money(2, 4, "", {});
    auto* cell = Current(2, 4);
    ASSERT_TRUE(cell);
    CGXStyle composed;
    grid->ComposeStyleRowCol(2, 4, &composed);
    struct Case {
        const char* text;
        bool ok;
        const char* value;
    };
    const Case cases[] = {{"($3)", true, "-3.00"},
                          {"abc", false, "abc"},
                          {"", true, ""},
                          {"$1,234.5", true, "1234.50"},
                          {"7-", true, "-7.00"}};
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(cell->ConvertControlTextToValue(text, 2, 4, &composed), c.ok) << c.text;
        EXPECT_EQ(text, c.value) << c.text;
    }
}

TEST_F(CurrencyCell, ReplaceAllKeepsTheFractionOfTheCellsOwnSeparator)
{
    Money(2, 5, "1234.5", {{51045, "0,"}}); // shown $1234,50
    Money(3, 5, "1234.5", {});              // shown $1,234.50
    Money(4, 5, "1234.5", {});
    Current(1, 5); // replacing goes down the current column
    GXGetFindReplaceState() = CGXFindReplaceState{};
    grid->InstallFindReplace();
    grid->OnReplaceAll("34,5", "99", false);
    EXPECT_EQ(grid->GetValueRowCol(2, 5), "1299.00");
    EXPECT_EQ(grid->GetValueRowCol(3, 5), "1234.5");
    grid->OnReplaceAll("1,2", "7", false);
    EXPECT_EQ(grid->GetValueRowCol(3, 5), "734.50");
    grid->OnReplaceAll("$", "(", false); // "(734.50" is no amount: nothing stored
    EXPECT_EQ(grid->GetValueRowCol(3, 5), "734.50");
    GXGetFindReplaceState() = CGXFindReplaceState{};
}

TEST_F(CurrencyCell, GermanNotationComesFromTheLocale)
{
    auto record = platform::LocaleRecord::FromLocaleName("de_DE.UTF-8");
    ASSERT_TRUE(record) << "the German locale is not installed (scripts/setup makes it)";
    platform::PinLocaleRecord(*record);
    Money(2, 2, "1234.5", {});
    Money(3, 2, "-5", {});
    EXPECT_EQ(Shown(2, 2), "1.234,50 \u20ac");
    EXPECT_EQ(Shown(3, 2), "-5,00 \u20ac");
    Current(4, 2);
    Money(4, 2, "", {});
    Current(4, 2);
    Type("12,5");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(4, 2), "12.50");

    // The stored value's point is read as the decimal separator, not as the German grouping mark:
    // Space turns the sign of 1234.50, and the sort key is the amount.
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(cell->GetEditBox()->GetText(), "-1.234,50 \u20ac");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "-1234.50");
    CGXStyle composed;
    grid->ComposeStyleRowCol(3, 2, &composed);
    composed.SetValue("10.5");
    std::string key;
    cell->GetSortKey(3, 2, CGXSortInfo{}, composed, key);
    EXPECT_EQ(key, "10.50");

    // Sorted among plain numbers in German notation, the cells' own keys are read as written.
    grid->InstallSort();
    Money(1, 6, "1234.5", {});
    Money(2, 6, "99.5", {});
    grid->SetValueRange(CGXRange(3, 6, 3, 6), "100", 0, 0);
    CGXSortInfoArray info;
    info.InsertAt(0, CGXSortInfo(), 1);
    info[0].nRC = 6;
    grid->SortRows(CGXRange().SetRows(1, 3), info);
    EXPECT_EQ(grid->GetValueRowCol(1, 6) + " " + grid->GetValueRowCol(2, 6) + " " +
                  grid->GetValueRowCol(3, 6),
              "99.5 100 1234.5");
}

// The open calculator (a popup of the application), or null.
CGXBPopupCalculator* OpenCalculator()
{
    QApplication::processEvents();
    return dynamic_cast<CGXBPopupCalculator*>(QApplication::activePopupWidget());
}

TEST_F(CurrencyCell, TheCalculatorOpensFromTheButtonF2AndAltDownAndItsResultBecomesTheAmount)
{
    Money(2, 2, "12", {{51046, "11 1"}});
    Money(3, 2, "12", {});
    Money(4, 2, "2", {{51046, "1100"}});
    grid->SetColWidth(2, 2, 120);

    // Alt+Down on the current cell.
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Key(Qt::Key_Down, Qt::AltModifier);
    QPointer<CGXBPopupCalculator> calc = OpenCalculator();
    ASSERT_TRUE(calc);
    EXPECT_TRUE(cell->IsActive());
    EXPECT_EQ(calc->Display(), "12.");
    // The popup has no frame of its own (style WS_POPUP | WS_VISIBLE | 0x10).
    EXPECT_EQ(calc->GetStyle() & (CGXBCalculator::kOwnFrame | CGXBCalculator::kSeparator), 0u);
    EXPECT_TRUE(calc->GetStyle() & CGXBCalculator::kNotifyOnEquals);
    EXPECT_EQ(calc->contentsRect(), calc->rect());
    const GXRect r = grid->CalcRectFromRowCol(2, 2);
    EXPECT_EQ(calc->pos(), grid->mapToGlobal(QPoint(r.left, r.bottom))) << "right under the cell";
    QTest::keyClicks(calc, "*2");
    QTest::keyClick(calc, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(calc.isNull());
    auto* box = cell->GetEditBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetText(), "$24.00");
    EXPECT_TRUE(cell->GetModify());
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "12") << "not stored before the cell is left";
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "24.00");

    // F2 in the edited cell; Escape closes without a result.
    cell = Current(2, 2);
    Type("5");
    Key(Qt::Key_F2);
    calc = OpenCalculator();
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->Display(), "5.");
    QTest::keyClick(calc, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(calc.isNull());
    EXPECT_EQ(box->GetText(), "$5.00");

    // The button in the current cell; the Enter key of the pad hands the result over.
    cell = Current(2, 2);
    grid->repaint();
    QApplication::processEvents();
    // The button takes the cell's right 16 pixels inside its border.
    const GXRect r2 = grid->CalcRectFromRowCol(2, 2);
    const QPoint centre(r2.right - 10, (r2.top + r2.bottom) / 2);
    const GXRect text = cell->GetCellRect(2, 2, &r2);
    EXPECT_LE(text.right, r2.right - 16) << "the text never runs under the button";
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, centre);
    calc = OpenCalculator();
    ASSERT_TRUE(calc);
    QTest::keyClicks(calc, "+1");
    QTest::mouseClick(calc, Qt::LeftButton, {},
                      calc->GetButtonRect(calc->FindButton(CGXBCalculatorModel::kEquals)).center());
    QApplication::processEvents();
    EXPECT_EQ(box->GetText(), "$6.00") << "the edited 5 plus 1";
    Key(Qt::Key_Escape);

    // No button: F2 and Alt+Down open nothing; "1100" (fourth character '0') hides it as well.
    for (ROWCOL row : {ROWCOL(3), ROWCOL(4)}) {
        cell = Current(row, 2);
        Key(Qt::Key_Down, Qt::AltModifier);
        Type("1");
        Key(Qt::Key_F2);
        EXPECT_FALSE(OpenCalculator()) << row;
        const GXRect whole = grid->CalcRectFromRowCol(row, 2);
        EXPECT_GT(cell->GetCellRect(row, 2, &whole).right, whole.right - 16) << row;
        Key(Qt::Key_Escape);
    }
}

TEST_F(CurrencyCell, CalculatorResultsFollowTheCellsSeparatorAndReadOnlyCellsIgnoreThem)
{
    Money(2, 2, "1", {{51046, "11 1"}, {51045, ".,"}}); // shown $1,00
    Money(3, 2, "7", {{51046, "11 1"}});
    CGXStyle readOnly;
    readOnly.SetReadOnly(true);
    grid->SetStyleRange(CGXRange(3, 2, 3, 2), readOnly, gxApplyNew, 0);
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Key(Qt::Key_Down, Qt::AltModifier);
    QPointer<CGXBPopupCalculator> calc = OpenCalculator();
    ASSERT_TRUE(calc);
    QTest::keyClicks(calc, "+1.5");
    QTest::keyClick(calc, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(cell->GetEditBox()->GetText(), "$2,50");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "2.50");

    cell = Current(3, 2);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->OnCalculatorResult("99."));
    EXPECT_EQ(grid->GetValueRowCol(3, 2), "7");
    EXPECT_FALSE(cell->GetModify());
}

TEST_F(CurrencyCell, AClickPutsTheCaretWhereItFallsInTheAmount)
{
    auto* cell = CurrentAmountToClick();
    ASSERT_TRUE(cell);
    const GXRect r = grid->CalcRectFromRowCol(2, 2);
    // Find the x that falls before the "2" (index 3) and click there.
    int x = r.left;
    while (x < r.right && cell->CalcCharFromPoint(x, (r.top + r.bottom) / 2) < 3)
        ++x;
    ASSERT_LT(x, r.right);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, QPoint(x + 1, (r.top + r.bottom) / 2));
    QApplication::processEvents();
    ASSERT_TRUE(cell->IsActive());
    Type("9");
    EXPECT_EQ(cell->GetEditBox()->GetText(), "$19,234.50");
}

// A drawing object that finds every point before the fourth character of the whole text.
class FourthCharDrawing : public CGXDrawingAndFormatting {
public:
    explicit FourthCharDrawing(std::vector<std::pair<std::string, int>>* asked) : asked(asked) {}
    int GetCharIndexAtPoint(platform::DrawingContext&, std::string_view text, int length,
                            const platform::Rect&, unsigned, int, int) override
    {
        asked->emplace_back(std::string(text), length);
        return 3;
    }
    std::vector<std::pair<std::string, int>>* asked;
};

// The cell asks the drawing object which character lies under the click, in the whole shown text:
// a click at the end of "$1,234.50" that the object places before the "2" types there.
TEST_F(CurrencyCell, TheCharacterUnderAClickComesFromTheDrawingObject)
{
    auto* cell = CurrentAmountToClick();
    ASSERT_TRUE(cell);
    std::vector<std::pair<std::string, int>> asked;
    GXSetDrawingAndFormatting(new FourthCharDrawing(&asked));
    const GXRect r = grid->CalcRectFromRowCol(2, 2);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, QPoint(r.right - 4, (r.top + r.bottom) / 2));
    QApplication::processEvents();
    GXSetDrawingAndFormatting(nullptr);
    ASSERT_TRUE(cell->IsActive());
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), std::make_pair(std::string("$1,234.50"), -1));
    Type("9");
    EXPECT_EQ(cell->GetEditBox()->GetText(), "$19,234.50");
}

TEST_F(CurrencyCell, NumericSearchMatchesEqualWholeNumbers)
{
    Money(2, 3, "1234.5", {});
    Money(3, 3, "1234.99", {});
    Money(4, 3, "123", {});
    Money(5, 3, "0", {});
    auto* cell = dynamic_cast<CGXCurrencyEdit*>(grid->GetRegisteredControl(52545));
    ASSERT_TRUE(cell);
    cell->m_bNumericSearch = true;
    CGXFindReplaceState state;
    struct Case {
        const char* search;
        ROWCOL row;
        bool found;
    };
    const Case cases[] = {
        {"1234", 2, true}, // "$1,234.50" is read as an amount, not up to its separator
        {"1", 2, false},   {"1,234", 3, true}, {"123", 4, true},
        {"$123", 4, true}, {"124", 4, false},  {"0", 5, false}, // zero never matches
    };
    for (const auto& c : cases) {
        state.strFindUpper = c.search;
        EXPECT_EQ(cell->FindText(state, c.row, 3, false, false), c.found) << c.search << " row " << c.row;
    }
    // The edited cell skips its symbol, selects everything and does not match twice in one row.
    Current(3, 3);
    Type("5"); // a typed digit replaces the whole amount: $5.00
    cell = dynamic_cast<CGXCurrencyEdit*>(grid->GetCurrentCellControl());
    ASSERT_TRUE(cell && cell->IsActive());
    cell->m_bNumericSearch = true;
    state.strFindUpper = "$5";
    EXPECT_TRUE(cell->FindText(state, 3, 3, true, true));
    int a = 0, b = 0;
    cell->GetEditBox()->GetSel(a, b);
    EXPECT_EQ(std::max(a, b) - std::min(a, b), cell->GetEditBox()->GetTextLength());
    EXPECT_FALSE(cell->FindText(state, 3, 3, true, true)) << "found in this row already";
    cell->m_bNumericSearch = false;
    // Text search in the edited cell skips a leading symbol of the search text.
    state.strFindUpper = "$5";
    EXPECT_TRUE(cell->FindText(state, 3, 3, true, true));
    cell->GetEditBox()->GetSel(a, b);
    EXPECT_EQ(std::min(a, b), 1) << "the 5 after the symbol is selected";
    Key(Qt::Key_Escape);
}

// The current cell edits in the self-drawn money edit: its context menu, one-step undo and its
// clipboard rules work in the cell, and what it ends with is stored.
TEST_F(CurrencyCell, TheCurrentCellEditsInTheMoneyEditWithItsMenuUndoAndPasteRules)
{
    Money(2, 2, "12.5", {});
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Type("7"); // replaces the whole amount
    Type("8");
    auto* box = dynamic_cast<CGXCurrencyEditBoxQt*>(cell->GetEditBox());
    ASSERT_TRUE(box);
    CGXBCurrencyEditWnd* edit = box->GetWidget();
    ASSERT_TRUE(edit->isVisible());
    // The window part's record is the one the cell names, over the money edit's.
    EXPECT_STREQ(edit->GetRuntimeClass()->m_lpszClassName, cell->GetWndRuntimeClass());
    EXPECT_STREQ(cell->GetWndRuntimeClass(), "CGXCurrencyEdit");
    EXPECT_EQ(edit->GetRuntimeClass()->m_pBaseClass, &CGXBCurrencyEditWnd::kClass);
    EXPECT_EQ(edit->parentWidget(), grid.get());
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->GetWindowText(), "$78.00");

    // Shift+F10 opens the widget's menu for the cell; with "hello" on the clipboard Paste is grey.
    using W = CGXBCurrencyEditWnd;
    QApplication::clipboard()->setText("hello");
    std::map<int, bool> items;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    items[a->data().toInt()] = a->isEnabled();
            menu->close();
        }
    });
    QTest::keyClick(edit, Qt::Key_F10, Qt::ShiftModifier);
    const std::map<int, bool> expected{{W::kUndo, true},   {W::kCut, false},   {W::kCopy, false},
                                       {W::kPaste, false}, {W::kClear, false}, {W::kSelectAll, true}};
    EXPECT_EQ(items, expected);

    // Ctrl+Z takes back one step, a second one redoes it.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->GetWindowText(), "$7.00");
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->GetWindowText(), "$78.00");
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);

    // Pasting a text without an amount changes nothing; an amount over the whole text is taken.
    edit->SetSel(0, -1);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->GetWindowText(), "$7.00");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "7.00");

    cell = Current(2, 2);
    Type("1");
    edit->SetSel(0, -1);
    QApplication::clipboard()->setText("$3.50");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->GetWindowText(), "$3.50");
    EXPECT_TRUE(cell->GetModify());
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "3.50");
}

// Delete in the active cell marks it modified even when no digit follows the caret.
// The money format is the money edit's own nested class, by its run-time type name too: a format
// made alone, the ones of the money edit's rules and window, and the one of the window the current
// cell edits in.
TEST_F(CurrencyCell, TheMoneyFormatIsTheMoneyEditsNestedClass)
{
    const auto typeName = [](const std::type_info& type) {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> name(
            abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
        return status == 0 && name ? std::string(name.get()) : std::string();
    };
    const CGXBCurrencyEdit::Format format(false);
    EXPECT_EQ(typeName(typeid(format)), "CGXBCurrencyEdit::Format");
    const CGXBCurrencyEdit rules(format);
    EXPECT_EQ(typeName(typeid(rules.GetFormat())), "CGXBCurrencyEdit::Format");
    const CGXBCurrencyEditWnd window(format, nullptr);
    EXPECT_EQ(typeName(typeid(window.GetFormat())), "CGXBCurrencyEdit::Format");
    Money(2, 2, "12.5", {});
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    auto* box = dynamic_cast<CGXCurrencyEditBoxQt*>(cell->GetEditBox());
    ASSERT_TRUE(box);
    EXPECT_EQ(typeName(typeid(box->GetWidget()->GetFormat())), "CGXBCurrencyEdit::Format");
}

TEST_F(CurrencyCell, DeleteMarksTheCellModified)
{
    Money(2, 2, "12.5", {});
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Key(Qt::Key_End);
    ASSERT_TRUE(cell->IsActive());
    auto* edit = dynamic_cast<CGXCurrencyEditBoxQt*>(cell->GetEditBox())->GetWidget();
    QTest::keyClick(edit, Qt::Key_End);
    ASSERT_FALSE(cell->GetModify());
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->GetWindowText(), "$12.50");
    EXPECT_TRUE(cell->GetModify());
}

// Amounts as a user sees them, in American and German notation, one being typed; written only when
// PHONARA_SHOTS_DIR names a folder (run under Xvfb).
TEST_F(CurrencyCell, ScreenshotsOfAmountsShownAndTyped)
{
    auto shoot = [&](const char* name) {
        grid->repaint();
        QApplication::processEvents();
        if (const char* dir = std::getenv("PHONARA_SHOTS_DIR"))
            grid->grab().save(QString::fromUtf8(dir) + "/" + name, "PNG");
    };
    for (const char* locale : {"en-US", "de-DE"}) {
        if (std::string(locale) == "de-DE") {
            auto record = platform::LocaleRecord::FromLocaleName("de_DE.UTF-8");
            ASSERT_TRUE(record);
            platform::PinLocaleRecord(*record);
        }
        grid->SetColWidth(2, 3, 110);
        Money(2, 2, "1234567.891", {});
        Money(3, 2, "-5", {});
        Money(4, 2, "12.3", {{51049, "4"}, {51046, "1100"}});
        Money(5, 2, "0.25", {{51046, "01 1"}});
        Money(6, 2, "1234.5", {{51045, "0,"}, {51054, "0"}});
        Money(7, 2, "", {});
        auto* cell = Current(7, 2);
        ASSERT_TRUE(cell);
        Type("123");
        Type(std::string(locale) == "de-DE" ? "," : ".");
        Type("45");
        const std::string typed = cell->GetEditBox()->GetText();
        EXPECT_EQ(typed, std::string(locale) == "de-DE" ? "123,45 \u20ac" : "$123.45");
        shoot(std::string(locale) == "de-DE" ? "currency-cells-de.png" : "currency-cells-en.png");
        Key(Qt::Key_Escape);

        // The calculator dropped down under a cell with its button, part way through a sum.
        Money(8, 2, "1234.5", {{51046, "11 1"}});
        Current(8, 2);
        Key(Qt::Key_Down, Qt::AltModifier);
        QPointer<CGXBPopupCalculator> calc = OpenCalculator();
        ASSERT_TRUE(calc);
        QTest::keyClicks(calc, "+10");
        grid->repaint();
        calc->repaint();
        QApplication::processEvents();
        if (const char* dir = std::getenv("PHONARA_SHOTS_DIR")) {
            const QPoint origin = grid->mapToGlobal(QPoint(0, 0));
            const QRect area = QRect(origin, grid->size()).united(calc->geometry());
            QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                          area.height());
            if (screen.isNull()) { // no window system to read back: the two windows composed
                screen = QPixmap(area.size());
                screen.fill(Qt::white);
                QPainter p(&screen);
                p.drawPixmap(origin - area.topLeft(), grid->grab());
                p.drawPixmap(calc->pos() - area.topLeft(), calc->grab());
            }
            screen.save(QString::fromUtf8(dir) + (std::string(locale) == "de-DE" ? "/calculator-open-de.png"
                                                                                 : "/calculator-open-en.png"),
                        "PNG");
        }
        QTest::keyClick(calc, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(dynamic_cast<CGXCurrencyEdit*>(grid->GetCurrentCellControl())->GetEditBox()->GetText(),
                  std::string(locale) == "de-DE" ? "1.244,50 \u20ac" : "$1,244.50");
        Key(Qt::Key_Escape);
    }
}

// A text set into the bound cell is read as an amount and shown in the cell's form; a text that
// is no amount leaves the shown amount; either way the cell becomes active and modified.
TEST_F(CurrencyCell, SetCurrentTextShowsAmountsInTheCellsFormOnly)
{
    Money(2, 2, "12.5", {});
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {{"$5", "$5.00"}, {"abc", "$5.00"}, {"(7.25)", "($7.25)"}, {"1,234", "$1,234.00"}};
    for (const auto& c : cases) {
        cell->SetCurrentText(c.text);
        EXPECT_TRUE(cell->IsActive()) << c.text;
        EXPECT_EQ(cell->GetEditBox()->GetText(), c.shown) << c.text;
        EXPECT_TRUE(cell->GetModify()) << c.text;
    }
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "1234.00");
}

// Keys on the current cell while it is not edited: Delete is the grid's (the cell is cleared),
// a character of more than one byte is swallowed, Alt+Down edits a cell without the calculator
// button, a digit replaces the amount.
TEST_F(CurrencyCell, KeysOnTheInactiveCurrentCell)
{
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        bool active;
        const char* stored; // after moving to another cell
    } cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, "", false, ""},
        {0, Qt::NoModifier, "\xc3\xa9", false, "1234.5"},
        {Qt::Key_Down, Qt::AltModifier, "", true, "1234.5"},
        {Qt::Key_7, Qt::NoModifier, "7", true, "7.00"},
    };
    for (const auto& c : cases) {
        Money(3, 2, "1234.5", {});
        auto* cell = Current(3, 2);
        ASSERT_TRUE(cell);
        ASSERT_FALSE(cell->IsActive());
        Key(c.key, c.mods, QString::fromUtf8(c.text));
        EXPECT_EQ(cell->IsActive(), c.active) << c.key << " " << c.text;
        EXPECT_TRUE(cell->IsActive() || !QApplication::activePopupWidget());
        Current(5, 2);
        EXPECT_EQ(grid->GetValueRowCol(3, 2), c.stored) << c.key << " " << c.text;
    }
}

// Alt+Up gives the cell's edit the keyboard: an inactive current cell is edited first.
TEST_F(CurrencyCell, AltUpGivesTheEditTheKeyboard)
{
    Money(3, 2, "1234.5", {});
    auto* cell = Current(3, 2);
    ASSERT_TRUE(cell);
    ASSERT_FALSE(cell->IsActive());
    Key(Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(cell->IsActive());
    ASSERT_TRUE(cell->GetEditBox());
    EXPECT_TRUE(cell->GetEditBox()->HasFocus());
    ROWCOL row = 0, col = 0;
    EXPECT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 3u) << "the current cell stays";
    Type("7");
    EXPECT_EQ(cell->GetEditBox()->GetText(), "$7.00") << "typed keys reach the edit";
}

// The edit is one text line high and placed in its cell by the money cell's line height, text
// height plus external leading plus one: centred it moves down by half of what the cell has
// beyond that line, bottom-aligned it sits that line's height above the bottom.
TEST_F(CurrencyCell, TheEditIsPlacedByTheMoneyCellsLineHeight)
{
    const struct {
        unsigned align;
        int rowHeight;
    } cases[] = {{platform::DT_BOTTOM, 60}, {platform::DT_VCENTER, 60}, {platform::DT_VCENTER, 61}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowHeight);
        grid->SetRowHeight(4, 4, c.rowHeight);
        Money(4, 2, "1234.5", {});
        CGXStyle align;
        align.SetVerticalAlignment(c.align).SetWrapText(false);
        grid->SetStyleRange(CGXRange(4, 2, 4, 2), align, gxOverride, 0);
        auto* cell = Current(4, 2);
        ASSERT_TRUE(cell);
        Key(Qt::Key_End);
        ASSERT_TRUE(cell->IsActive());
        auto* box = dynamic_cast<CGXCurrencyEditBoxQt*>(cell->GetEditBox());
        ASSERT_TRUE(box);
        const QWidget* widget = box->GetWidget();
        const GXRect content = cell->GetCellRect(4, 2);
        const int text = widget->height(); // one text line
        ASSERT_GT(text, 5);
        ASSERT_LT(text, 30);
        const int line = text + 1;
        const int top = c.align == platform::DT_BOTTOM
                            ? content.bottom - line
                            : content.top + (content.bottom - content.top - line) / 2;
        EXPECT_EQ(widget->geometry().top(), top);
        Key(Qt::Key_Escape);
        Current(1, 1);
    }
}

// In a tall cell the amount is laid out as it is drawn, vertically centred: a click on it puts the
// caret where it falls.
TEST_F(CurrencyCell, AClickOnTheAmountOfATallCentredCellPutsTheCaretThere)
{
    Money(4, 2, "1234.5", {});
    grid->SetRowHeight(4, 4, 60);
    grid->SetColWidth(2, 2, 120);
    CGXStyle align;
    align.SetVerticalAlignment(platform::DT_VCENTER).SetWrapText(false);
    grid->SetStyleRange(CGXRange(4, 2, 4, 2), align, gxOverride, 0);
    auto* cell = Current(4, 2);
    ASSERT_TRUE(cell);
    grid->repaint();
    QApplication::processEvents();
    const GXRect r = grid->CalcRectFromRowCol(4, 2);
    const int mid = (r.top + r.bottom) / 2;
    int x = r.left;
    while (x < r.right && cell->CalcCharFromPoint(x, mid) < 3)
        ++x;
    ASSERT_LT(x, r.right);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, QPoint(x + 1, mid));
    QApplication::processEvents();
    ASSERT_TRUE(cell->IsActive());
    Type("9");
    EXPECT_EQ(cell->GetEditBox()->GetText(), "$19,234.50");
}

// Styles stored into the current cell while it is edited: new currency attributes show the edited
// amount in their form, a new value leaves an edited amount alone, and an unedited cell takes a
// new value.
TEST_F(CurrencyCell, StoredStylesKeepAnEditedAmountAndGiveItTheirForm)
{
    Money(4, 2, "12.5", {});
    auto* cell = Current(4, 2);
    ASSERT_TRUE(cell);
    Type("7");
    ASSERT_EQ(cell->GetEditBox()->GetText(), "$7.00");
    CGXStyle shape;
    shape.SetUserAttribute(51047, "1");
    grid->SetStyleRange(CGXRange(4, 2, 4, 2), shape, gxApplyNew, 0);
    EXPECT_EQ(cell->GetEditBox()->GetText(), "7.00$");
    EXPECT_TRUE(cell->GetModify());
    CGXStyle value;
    value.SetValue("99");
    grid->SetStyleRange(CGXRange(4, 2, 4, 2), value, gxOverride, 0);
    EXPECT_EQ(cell->GetEditBox()->GetText(), "7.00$");
    EXPECT_TRUE(cell->IsActive());
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(4, 2), "7.00");

    cell = Current(4, 2);
    grid->SetStyleRange(CGXRange(4, 2, 4, 2), value, gxOverride, 0);
    EXPECT_FALSE(cell->IsActive());
    EXPECT_FALSE(cell->GetModify());
    EXPECT_EQ(Shown(4, 2), "99.00$");
}

// Keys held with Ctrl in the edited cell are the edit's: the caret keys move the caret as without
// Ctrl, and none of them moves the current cell.
TEST_F(CurrencyCell, CtrlKeysInTheEditedCellStayInTheEdit)
{
    Money(2, 2, "12.5", {});
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Type("7");
    Type("8");
    auto* edit = dynamic_cast<CGXCurrencyEditBoxQt*>(cell->GetEditBox())->GetWidget();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    ASSERT_EQ(edit->GetWindowText(), "$78.00");
    edit->SetCaret(3);
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
                    Qt::Key_PageDown, Qt::Key_Tab}) {
        SCOPED_TRACE(key);
        const int caret = edit->GetCaret();
        Key(key, Qt::ControlModifier);
        ROWCOL row = 0, col = 0;
        grid->GetCurrentCell(row, col);
        EXPECT_EQ(std::make_pair(row, col), std::make_pair(ROWCOL{2}, ROWCOL{2}));
        EXPECT_TRUE(cell->IsActive());
        if (key == Qt::Key_Left) {
            EXPECT_EQ(edit->GetCaret(), caret - 1);
        } else if (key == Qt::Key_Home) {
            EXPECT_EQ(edit->GetCaret(), 0);
        }
    }
    EXPECT_EQ(edit->GetWindowText(), "$78.00");
}

// A change of the symbol or the separators while the cell is edited gives the edited amount the new
// form at once: the amount stays what was typed, also when the cell is stored afterwards.
TEST_F(CurrencyCell, ASymbolOrSeparatorChangeWhileEditingKeepsTheTypedAmount)
{
    Money(4, 2, "12.5", {});
    auto* cell = Current(4, 2);
    ASSERT_TRUE(cell);
    Type("7");
    ASSERT_EQ(cell->GetEditBox()->GetText(), "$7.00");
    CGXStyle symbol;
    symbol.SetUserAttribute(51054, "EUR");
    grid->SetStyleRange(CGXRange(4, 2, 4, 2), symbol, gxApplyNew, 0);
    CGXStyle separators;
    separators.SetUserAttribute(51045, "0,");
    grid->SetStyleRange(CGXRange(4, 2, 4, 2), separators, gxApplyNew, 0);
    EXPECT_EQ(cell->GetEditBox()->GetText(), "EUR7,00");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(4, 2), "7.00");
}

// Replace All with the numeric search: cells whose amount is the same whole number take the
// replacement amount, others stay; a replacement that is no amount replaces nothing.
TEST_F(CurrencyCell, NumericReplaceAllReplacesEqualWholeNumbers)
{
    Money(2, 3, "1234.5", {});
    Money(3, 3, "1234", {});
    Money(4, 3, "99.5", {});
    Current(1, 3); // replacing goes down the current column
    auto* money = dynamic_cast<CGXCurrencyEdit*>(grid->GetRegisteredControl(52545));
    ASSERT_TRUE(money);
    money->m_bNumericSearch = true;
    GXGetFindReplaceState() = CGXFindReplaceState{};
    grid->InstallFindReplace();
    grid->OnReplaceAll("1234", "abc", false);
    EXPECT_EQ(grid->GetValueRowCol(2, 3), "1234.5");
    grid->OnReplaceAll("1234", "$7.5", false);
    EXPECT_EQ(grid->GetValueRowCol(2, 3), "7.50");
    EXPECT_EQ(grid->GetValueRowCol(3, 3), "7.50");
    EXPECT_EQ(grid->GetValueRowCol(4, 3), "99.5");
    money->m_bNumericSearch = false;
    GXGetFindReplaceState() = CGXFindReplaceState{};
}

// A derived money cell gives its amounts its own form through ApplyStyle, shown and edited.
TEST_F(CurrencyCell, ADerivedCellGivesItsOwnFormThroughApplyStyle)
{
    struct Euro : CGXCurrencyEdit {
        using CGXCurrencyEdit::CGXCurrencyEdit;
        void ApplyStyle(CGXBCurrencyEdit::Format& format, const CGXStyle& style) const override
        {
            CGXCurrencyEdit::ApplyStyle(format, style);
            format.symbol = "EUR";
        }
    };
    grid->RegisterControl(30545, new Euro(grid.get(), 30545));
    CGXStyle style;
    style.SetControl(30545).SetValue("1234.5");
    grid->SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0);
    EXPECT_EQ(Shown(2, 2), "EUR1,234.50");
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    Type("7");
    EXPECT_EQ(cell->GetEditBox()->GetText(), "EUR7.00");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "7.00");
}

} // namespace

namespace {

// A grid that records what its money edit had selected when a press fell inside the selection.
class PressGrid : public CDemoGrid {
public:
    void OnMouseDownInSelection(ROWCOL row, ROWCOL col) override
    {
        calls.push_back({row, col});
        int a = 0, b = 0;
        if (CGXControl* control = GetCurrentCellControl())
            if (auto* edit = dynamic_cast<CGXEditControl*>(control); edit && edit->GetEditBox())
                edit->GetEditBox()->GetSel(a, b);
        selections.push_back({a, b});
    }
    std::vector<std::pair<ROWCOL, ROWCOL>> calls;
    std::vector<std::pair<int, int>> selections;
};

class CurrencyCellPress : public ShownGridTest<PressGrid> {
protected:
    void SetUp() override
    {
        platform::PinLocaleRecord(grid_test::AmericanRecord());
        ShowGrid(20, 6);
    }
    void TearDown() override
    {
        ShownGridTest<PressGrid>::TearDown();
        platform::UnpinLocaleRecord();
    }
};

} // namespace

// The edit shows the cell's colours: its interior behind the amount and its text colour for
// positive and negative amounts alike.
TEST_F(CurrencyCell, TheEditShowsTheCellsInteriorAndTextColour)
{
    constexpr unsigned interior = 0x80FFFF, ink = 0xC00000; // light yellow, dark blue (BGR)
    Money(2, 2, "1234.5", {{51048, "1"}});                  // negatives as -$1,234.50
    CGXStyle colours;
    colours.SetInterior(CGXBrush().SetColor(interior)).SetTextColor(ink);
    grid->SetStyleRange(CGXRange(2, 2, 2, 2), colours, gxOverride, 0);
    grid->SetColWidth(2, 2, 120);
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    const GXRect r = grid->CalcRectFromRowCol(2, 2);
    grid->repaint();
    QApplication::processEvents();
    const int mid = (r.top + r.bottom) / 2;
    int x = r.left;
    while (x < r.right && cell->CalcCharFromPoint(x, mid) < 3)
        ++x;
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, QPoint(x + 1, mid)); // on the amount
    QApplication::processEvents();
    ASSERT_TRUE(cell->IsActive());
    auto* box = dynamic_cast<CGXCurrencyEditBoxQt*>(cell->GetEditBox());
    ASSERT_TRUE(box);
    QWidget* widget = box->GetWidget();
    cell->GetEditBox()->SetSel(0, 0); // nothing selected: every character in the text colour
    auto count = [&](unsigned bgr) {
        const QImage image = widget->grab().toImage();
        const QColor want(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, y)) == want;
        return std::pair<int, int>(n, image.width() * image.height());
    };
    for (const bool negative : {false, true}) {
        SCOPED_TRACE(negative);
        if (negative) {
            Key(Qt::Key_Space);
            cell->GetEditBox()->SetSel(0, 0);
            ASSERT_EQ(cell->GetEditBox()->GetText(), "-$1,234.50");
        }
        const auto [back, all] = count(interior);
        EXPECT_GT(back, all / 2) << "the interior behind the amount";
        EXPECT_GT(count(ink).first, 10) << "the amount in the cell's text colour";
    }
    Key(Qt::Key_Escape);
}

// A press inside the selected amount: the grid hears of it while the selection is there, then
// the caret stays where the press put it.
TEST_F(CurrencyCellPress, APressInsideTheSelectionTellsTheGridThenLeavesTheCaretThere)
{
    CGXStyle style;
    style.SetControl(52545).SetValue("1234.5");
    grid->SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0);
    grid->SetColWidth(2, 2, 120);
    grid->SetCurrentCell(2, 2, 0);
    grid->repaint();
    QApplication::processEvents();
    auto* cell = dynamic_cast<CGXCurrencyEdit*>(grid->GetCurrentCellControl());
    ASSERT_TRUE(cell);
    Key(Qt::Key_End);
    ASSERT_TRUE(cell->IsActive());
    Key(Qt::Key_Home, Qt::ShiftModifier); // "$1,234.50" selected
    int a = 0, b = 0;
    cell->GetEditBox()->GetSel(a, b);
    ASSERT_EQ(std::make_pair(a, b), std::make_pair(0, 9));
    auto* box = dynamic_cast<CGXCurrencyEditBoxQt*>(cell->GetEditBox());
    ASSERT_TRUE(box);
    CGXBCurrencyEditWnd* widget = box->GetWidget();
    const int y = widget->height() / 2;
    int x = 0;
    while (x < widget->width() && widget->CharFromPoint(QPoint(x, y)) < 3)
        ++x;
    ASSERT_LT(x, widget->width());
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(x, y)); // before the "2"
    QApplication::processEvents();
    ASSERT_EQ(grid->calls.size(), 1u);
    EXPECT_EQ(grid->calls[0], std::make_pair(ROWCOL(2), ROWCOL(2)));
    EXPECT_EQ(grid->selections[0], std::make_pair(0, 9)) << "the selection is there while the grid hears";
    cell->GetEditBox()->GetSel(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(3, 3)) << "then the caret where the press left it";
    Type("9");
    EXPECT_EQ(cell->GetEditBox()->GetText(), "$19,234.50");

    // A press outside any selection tells the grid nothing.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(x, y));
    QApplication::processEvents();
    EXPECT_EQ(grid->calls.size(), 1u);
    Key(Qt::Key_Escape);
}

// Alt+Down on the current cell: the cell is edited, its edit shown at once and the calculator
// opened; the key is left to the grid, which does nothing more with it.
TEST_F(CurrencyCell, AltDownOpensTheCalculatorAndLeavesTheKeyToTheGrid)
{
    Money(2, 2, "12", {{51046, "11 1"}});
    Money(3, 2, "12", {});
    grid->SetColWidth(2, 2, 120);
    for (const ROWCOL row : {ROWCOL(2), ROWCOL(3)}) {
        SCOPED_TRACE(row);
        auto* cell = Current(row, 2);
        ASSERT_TRUE(cell);
        ASSERT_FALSE(cell->IsActive());
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
        QApplication::sendEvent(grid.get(), &press);
        EXPECT_FALSE(press.isAccepted()) << "the grid leaves the key";
        EXPECT_TRUE(cell->IsActive());
        ASSERT_TRUE(cell->GetEditBox());
        EXPECT_TRUE(cell->GetEditBox()->IsVisible()) << "the edit is shown at once";
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::AltModifier);
        QApplication::sendEvent(grid.get(), &release);
        QPointer<CGXBPopupCalculator> calc = OpenCalculator();
        EXPECT_EQ(calc != nullptr, row == 2) << "the calculator with the button only";
        ROWCOL r = 0, c = 0;
        ASSERT_TRUE(grid->GetCurrentCell(r, c));
        EXPECT_EQ(std::make_pair(r, c), std::make_pair(row, ROWCOL(2))) << "the current cell stays";
        if (calc) {
            EXPECT_EQ(calc->Display(), "12.");
            QTest::keyClick(calc, Qt::Key_Escape);
            QApplication::processEvents();
        }
        EXPECT_EQ(cell->GetEditBox()->GetText(), "$12.00");
        Key(Qt::Key_Escape);
    }
}
