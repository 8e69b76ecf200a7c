// The money cell in a grid window offscreen: inactive cells show the currency form of their plain
// number value, typed amounts are stored as plain numbers, Space turns the sign.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <string>
#include <vector>

#include "grid/controls/gx_currency_control.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/ui/gx_edit_box_qt.h"
#include "tests/grid/grid_locale_fixture.h"
#include "tests/grid/ui/shown_grid_fixture.h"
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
    void Money(ROWCOL row, ROWCOL col, const char* value, std::initializer_list<std::pair<unsigned, const char*>> attrs)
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

TEST_F(CurrencyCell, DigitsEnterTheIntegerPartAndOverwriteTheFraction)
{
    Money(2, 2, "", {});
    auto* cell = Current(2, 2);
    ASSERT_TRUE(cell);
    std::vector<std::string> shown;
    for (QString key : {"1", "2", "3", ".", "4", "5"}) {
        Type(key);
        shown.push_back(dynamic_cast<CGXEditBoxQt*>(cell->GetEditBox())->GetText());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"$1.00", "$12.00", "$123.00", "$123.00", "$123.40", "$123.45"}));
    Key(Qt::Key_Backspace);
    EXPECT_EQ(dynamic_cast<CGXEditBoxQt*>(cell->GetEditBox())->GetText(), "$123.40");
    Type("-");
    EXPECT_EQ(dynamic_cast<CGXEditBoxQt*>(cell->GetEditBox())->GetText(), "($123.40)");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "-123.40");
}

TEST_F(CurrencyCell, SpaceTurnsTheSignOfTheCurrentCell)
{
    Money(2, 3, "5", {});
    auto* cell = Current(2, 3);
    ASSERT_TRUE(cell);
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    auto* box = dynamic_cast<CGXEditBoxQt*>(cell->GetEditBox());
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
    const Case cases[] = {{"($3)", true, "-3.00"}, {"abc", false, "abc"}, {"", true, ""},
                          {"$1,234.5", true, "1234.50"}, {"7-", true, "-7.00"}};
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
        const std::string typed = dynamic_cast<CGXEditBoxQt*>(cell->GetEditBox())->GetText();
        EXPECT_EQ(typed, std::string(locale) == "de-DE" ? "123,45 \u20ac" : "$123.45");
        shoot(std::string(locale) == "de-DE" ? "currency-cells-de.png" : "currency-cells-en.png");
        Key(Qt::Key_Escape);
    }
}

} // namespace
