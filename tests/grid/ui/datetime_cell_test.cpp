// The date/time cell in a grid window offscreen (en-US pinned, UTC): stored forms, sort keys,
// display texts, typed and pasted input, search, and activation by real mouse and key events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "grid/controls/gx_datetime_control.h"
#include "grid/controls/widgets/ui/gx_calendar_qt.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_sort_info.h"
#include "platform/clock.h"
#include "platform/gdi.h"
#include "platform/locale_settings.h"
#include "platform/messages.h"
#include "platform/qt/painter_context.h"
#include "platform/system_metrics.h"
#include "tests/grid/grid_locale_fixture.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/support/wait_for.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class DateTimeCell : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        platform::PinLocaleRecord(grid_test::AmericanRecord());
        ReadLocaleSettings();
        CGXNoOleDateTimeImp::ResetSettings();
        ShowGrid(20, 6);
    }
    void TearDown() override
    {
        ShownGridTest<CDemoGrid>::TearDown();
        platform::UnpinLocaleRecord();
        ReadLocaleSettings();
        CGXNoOleDateTimeImp::ResetSettings();
    }
    void Cell(ROWCOL row, ROWCOL col, const char* value, const char* format, unsigned control = 52543)
    {
        CGXStyle style;
        style.SetControl(control).SetValue(value);
        if (format)
            style.SetUserAttribute(51039, format);
        grid->SetStyleRange(CGXRange(row, col, row, col), style, gxOverride, 0);
    }
    CGXDateTimeCtrl* Control(ROWCOL row, ROWCOL col)
    {
        return dynamic_cast<CGXDateTimeCtrl*>(grid->GetControl(row, col));
    }
    CGXDateTimeCtrl* Current(ROWCOL row, ROWCOL col)
    {
        grid->SetCurrentCell(row, col, 0);
        grid->repaint();
        QApplication::processEvents();
        return dynamic_cast<CGXDateTimeCtrl*>(grid->GetCurrentCellControl());
    }
    std::string Shown(ROWCOL row, ROWCOL col)
    {
        CGXStyle composed;
        grid->ComposeStyleRowCol(row, col, &composed);
        std::string text;
        if (CGXDateTimeCtrl* c = Control(row, col))
            c->GetControlText(text, row, col, nullptr, composed);
        return text;
    }
    std::string Stored(ROWCOL row, ROWCOL col)
    {
        CGXStyle composed;
        grid->ComposeStyleRowCol(row, col, &composed);
        return composed.GetValue();
    }
    QPoint Inside(ROWCOL row, ROWCOL col, int dx = 4)
    {
        const GXRect r = grid->CalcRectFromRowCol(row, col);
        return QPoint(r.left + dx, (r.top + r.bottom) / 2);
    }
};

TEST_F(DateTimeCell, ShowsStoresAndSortsValues)
{
    Cell(1, 2, "1/1/2000 12:00:00 PM", "yyyy-MM-dd HH:mm");
    Cell(2, 2, "2", "yyyy-MM-dd");
    Cell(3, 2, "36526.5", "d MMMM yyyy h tt");
    Cell(4, 2, "not a date", "yyyy");
    Cell(5, 2, "", "yyyy");
    EXPECT_EQ(Shown(1, 2), "2000-01-01 12:00");
    EXPECT_EQ(Shown(2, 2), "1900-01-01"); // a plain number is a day number
    EXPECT_EQ(Shown(3, 2), "1 January 2000 12 PM");
    EXPECT_EQ(Shown(4, 2), "");
    EXPECT_EQ(Shown(5, 2), "");

    CGXDateTimeCtrl* c = Control(1, 2);
    ASSERT_NE(c, nullptr);
    CGXStyle style;
    style.SetValue("1/1/2000");
    std::string key;
    c->GetSortKey(1, 2, CGXSortInfo(), style, key);
    EXPECT_EQ(key, "36526.000000");
    style.SetValue("abc");
    c->GetSortKey(1, 2, CGXSortInfo(), style, key);
    EXPECT_EQ(key, "abc");

    // Store-as-number writes the day number, otherwise the locale's form.
    double noon = 0;
    ASSERT_TRUE(GXMakeDate(2000, 1, 1, 12, 0, 0, noon));
    c->m_bStoreAsNumber = true;
    EXPECT_EQ(c->WriteValue(noon), "36526.5");
    c->m_bStoreAsNumber = false;
    EXPECT_EQ(c->WriteValue(noon), "1/1/2000 12:00:00 PM");
}

TEST_F(DateTimeCell, StoredTextsReadBackInEveryLocale)
{
    CGXDateTimeCtrl* c = Current(1, 1);
    Cell(1, 1, "", nullptr);
    c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    for (const char* name : {"en-US", "de_DE.UTF-8", "C"}) {
        if (std::string(name) != "en-US") {
            auto record = platform::LocaleRecord::FromLocaleName(name);
            ASSERT_TRUE(record) << name;
            platform::PinLocaleRecord(*record);
            ReadLocaleSettings();
            CGXNoOleDateTimeImp::ResetSettings();
        }
        for (const double v : {36526.0, 36526.5, 36979.6041666667, 0.25, -5.75, -300000.5}) {
            const std::string text = c->WriteValue(v); // "12/25/99" in C would read as 1999
            double back = -1;
            EXPECT_TRUE(CGXDateTimeCtrl::ReadValue(text, back)) << name << " " << text;
            EXPECT_NEAR(back, v, 1.0 / 86400) << name << " " << text;
        }
    }
}

TEST_F(DateTimeCell, FarDatesAndHugePicturesGiveDefinedTexts)
{
    Cell(1, 2, "1/1/2000", "yyyy");
    EXPECT_EQ(Shown(1, 2), "2000");
    struct Case {
        const char* value;
        const char* shown;
    } cases[] = {
        {"1e300", ""}, {"-1e300", ""}, {"3000000", ""},     {"-700000", ""},
        {"nan", ""},   {"inf", ""},    {"2958465", "9999"}, {"-657434", "100"},
    };
    for (const Case& k : cases) {
        Cell(2, 2, k.value, "yyyy");
        EXPECT_EQ(Shown(2, 2), k.shown) << k.value; // never the year of the cell shown before
    }
    std::string picture(10000, 'M');
    picture += "'unbalanced";
    Cell(3, 2, "3/15/2001", picture.c_str());
    const std::string shown = Shown(3, 2);
    EXPECT_EQ(shown.substr(0, 10), "MarchMarch");
    EXPECT_EQ(shown.substr(shown.size() - 10), "unbalanced");
    grid->repaint(); // the cells draw
    QApplication::processEvents();
}

TEST_F(DateTimeCell, FormatTypesAndTheCustomFormat)
{
    struct Case {
        const char* type;
        const char* custom;
        const char* shown;
    } cases[] = {
        {nullptr, nullptr, "3/15/2001"}, {"0", "yyyy", "2:30:00 PM"},
        {"1", "yyyy", "3/15/2001"},      {"2", nullptr, "Thursday, March 15, 2001"},
        {"4", "yyyy", "2001"}, // above 3 counts as custom
        {nullptr, "MMM d", "Mar 15"},
    };
    for (const Case& k : cases) {
        CGXStyle style;
        style.SetControl(52543).SetValue("3/15/2001 2:30 PM");
        if (k.type)
            style.SetUserAttribute(51038, k.type);
        if (k.custom)
            style.SetUserAttribute(51039, k.custom);
        grid->SetStyleRange(CGXRange(6, 2, 6, 2), style, gxOverride, 0);
        EXPECT_EQ(Shown(6, 2), k.shown) << (k.type ? k.type : "-") << " " << (k.custom ? k.custom : "-");
    }
}

TEST_F(DateTimeCell, PastedTokensFillTheFieldsInOrder)
{
    Cell(1, 2, "1/1/2000", "d M yyyy");
    CGXDateTimeCtrl* c = Control(1, 2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Shown(1, 2), "1 1 2000"); // the formatter now starts from this cell's value
    std::string text = "15 3 2001";
    ASSERT_TRUE(c->ConvertControlTextToValue(text, 1, 2, nullptr));
    EXPECT_EQ(text, "3/15/2001");
    text = "4/2/2003";
    ASSERT_TRUE(c->ConvertControlTextToValue(text, 1, 2, nullptr));
    EXPECT_EQ(text, "4/2/2003");
    text = " ,, ";
    EXPECT_FALSE(c->ConvertControlTextToValue(text, 1, 2, nullptr));
    text = "";
    EXPECT_TRUE(c->ConvertControlTextToValue(text, 1, 2, nullptr));
    EXPECT_EQ(text, "");
    std::vector<std::string> tokens;
    EXPECT_TRUE(c->SplitText("a,,b\r\nc ", CGXStyle(), tokens));
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));
}

// A text pasted over a cell that shows only a date is stored at midnight, and one over a cell that
// shows only a time on 1899-12-30, whatever cell of the kind was formatted last.
TEST_F(DateTimeCell, PastedTextTakesNoTimeOfDayOrDateFromTheCellFormattedLast)
{
    Cell(1, 1, "1/1/2000 3:45:00 PM", "d M yyyy h mm");
    Cell(2, 1, "1/1/2000", "d M yyyy");
    Cell(3, 1, "1/1/2000 8:00:00 AM", "h mm");
    struct Case {
        ROWCOL row;
        const char* pasted;
        const char* stored;
    } const cases[] = {{2, "15 3 2001", "3/15/2001"}, {3, "9 30", "9:30:00 AM"}};
    for (const Case& k : cases) {
        ASSERT_NE(Current(k.row, 1), nullptr);
        ASSERT_EQ(Shown(1, 1), "1 1 2000 3 45"); // the kind last formatted a date with a time
        QApplication::clipboard()->setText(QString::fromUtf8(k.pasted));
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Stored(k.row, 1), k.stored) << k.pasted;
    }
}

// A cell kind of its own splits pasted text its own way and gives every row its own format: the
// conversion of a pasted text uses both.
TEST_F(DateTimeCell, AKindOfItsOwnSplitsAndFormatsPastedText)
{
    struct SemicolonCell : CGXDateTimeCtrl {
        using CGXDateTimeCtrl::CGXDateTimeCtrl;
        bool SplitText(const std::string& text, const CGXStyle& style,
                       std::vector<std::string>& tokens) const override
        {
            std::string spaced = text;
            std::replace(spaced.begin(), spaced.end(), ';', ' ');
            return CGXDateTimeCtrl::SplitText(spaced, style, tokens);
        }
        bool ApplyFormatAttributes(CGXBDateTimeCtrl& row, const CGXStyle&) override
        {
            row.UseFormat(CGXBDateTimeCtrl::Custom, "yyyy M d");
            return true;
        }
    };
    SemicolonCell cell(grid.get(), 52543);
    ASSERT_TRUE(cell.CreateControl(0));
    CGXStyle style;
    style.SetControl(52543).SetUserAttribute(51039, "d M yyyy");
    std::string text = "2001;3;15";
    ASSERT_TRUE(cell.ConvertControlTextToValue(text, 1, 1, &style));
    EXPECT_EQ(text, "3/15/2001"); // a date only: at midnight
}

TEST_F(DateTimeCell, TypedDigitsActivateAndFastInputMovesOn)
{
    Cell(1, 1, "1/1/2000", "d M yyyy");
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->IsActive());
    Type("15 3 2001");
    EXPECT_TRUE(c->IsActive());
    Key(Qt::Key_Return);
    // 15 fills the day and moves on; the space then moves past the month, so 3 starts the year
    // and the next space drops it; 2001 is the year.
    EXPECT_EQ(Stored(1, 1), "1/15/2001");

    Cell(2, 1, "1/1/2000", "M/d/yyyy");
    Current(2, 1);
    Type("7");
    Key(Qt::Key_Return);
    EXPECT_EQ(Stored(2, 1), "7/1/2000");
}

// A letter or a punctuation key typed after a half-typed number applies the number before its
// character is looked at.
TEST_F(DateTimeCell, ALetterAfterAHalfTypedNumberAppliesIt)
{
    for (const char key : std::string("x;'[`=?")) {
        SCOPED_TRACE(std::string(1, key));
        Cell(1, 1, "5/7/2000", "M/d/yyyy");
        CGXDateTimeCtrl* c = Current(1, 1);
        ASSERT_NE(c, nullptr);
        TypeKeys("1");
        // A punctuation key's code is its character's; a letter's is its capital's.
        Key(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key, Qt::NoModifier, QString(QChar(key)));
        EXPECT_TRUE(c->IsActive());
        Key(Qt::Key_Return);
        EXPECT_EQ(Stored(1, 1), "1/7/2000");
    }
}

TEST_F(DateTimeCell, TabMovesBetweenFieldsOnlyWithItsSwitchAndLeavesAfterTheLast)
{
    for (bool fields : {false, true}) {
        SCOPED_TRACE(fields);
        Cell(1, 1, "3/15/2001", "M/d/yyyy");
        Cell(1, 2, "x", nullptr, 52512);
        CGXDateTimeCtrl* c = Current(1, 1);
        ASSERT_NE(c, nullptr);
        c->m_bTabMovesBetweenFields = fields;
        Key(Qt::Key_Home);
        ASSERT_TRUE(c->IsActive());
        Key(Qt::Key_Backspace); // does nothing
        EXPECT_TRUE(c->IsActive());
        Key(Qt::Key_Tab);
        ROWCOL row = 0, col = 0;
        grid->GetCurrentCell(row, col);
        if (!fields) {
            EXPECT_EQ(col, 2u);
            continue;
        }
        EXPECT_EQ(col, 1u);
        EXPECT_EQ(c->Editor().Gadget(c->Editor().GetCurrentField())->GetFieldId(), kGXDTDay);
        Key(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(c->Editor().Gadget(c->Editor().GetCurrentField())->GetFieldId(), kGXDTMonth);
        Key(Qt::Key_Tab);
        Key(Qt::Key_Tab);
        grid->GetCurrentCell(row, col);
        EXPECT_EQ(col, 1u);
        EXPECT_EQ(c->Editor().Gadget(c->Editor().GetCurrentField())->GetFieldId(), kGXDTYear4);
        Key(Qt::Key_Tab); // on the last field the cell is left
        grid->GetCurrentCell(row, col);
        EXPECT_EQ(col, 2u);
        c->m_bTabMovesBetweenFields = false;
    }
    EXPECT_EQ(Stored(1, 1), "3/15/2001");
}

TEST_F(DateTimeCell, DeleteEmptiesTheCellAndWithTheWholeCellClipboardLeavesTheKeyToTheGrid)
{
    // The direct copy of cells is another switch: the cell still empties itself under it.
    for (bool directCopy : {false, true}) {
        grid->GetParam()->m_bDirectCopy = directCopy;
        Cell(1, 1, "1/1/2000", "M/d/yyyy");
        CGXDateTimeCtrl* control = Current(1, 1);
        ASSERT_NE(control, nullptr);
        Key(Qt::Key_Delete);
        EXPECT_EQ(Stored(1, 1), "") << directCopy;
        EXPECT_FALSE(control->IsActive());
    }
    grid->GetParam()->m_bDirectCopy = false;

    // With the whole-cell clipboard the grid clears: the whole selection, not the current cell alone.
    grid->GetParam()->m_wControlValue = 1;
    Cell(2, 1, "1/1/2000", "M/d/yyyy");
    Cell(2, 2, "2/2/2000", "M/d/yyyy");
    Current(2, 1);
    grid->SelectRange(CGXRange(2, 1, 2, 2));
    Key(Qt::Key_Delete);
    EXPECT_EQ(Stored(2, 1), "");
    EXPECT_EQ(Stored(2, 2), "");
    grid->GetParam()->m_wControlValue = 0;
}

// Delete on a date cell with a neighbour selected: an editable cell is emptied and the key goes on
// to the grid, whose own Delete clears the selection's other cell; a read-only current cell stays as
// it is while the other cell is cleared all the same.
TEST_F(DateTimeCell, DeleteEmptiesTheCellAndGoesOnToTheGridForTheSelectionsOtherCells)
{
    const struct {
        bool readOnly;
        const char* kept;
    } cases[] = {{false, ""}, {true, "1/1/2000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readOnly ? "read-only" : "editable");
        grid->SetValueRange(CGXRange(1, 1, 1, 1), "x", gxOverride, 0);
        Cell(1, 2, "1/1/2000", "M/d/yyyy");
        grid->SetStyleRange(CGXRange(1, 2, 1, 2), CGXStyle().SetReadOnly(c.readOnly), gxOverride, 0);
        CGXDateTimeCtrl* control = Current(1, 2);
        ASSERT_NE(control, nullptr);
        grid->SelectRange(CGXRange(1, 1, 1, 2));
        Key(Qt::Key_Delete);
        EXPECT_EQ(Stored(1, 2), c.kept);
        EXPECT_EQ(Stored(1, 1), "");
        EXPECT_FALSE(control->IsActive());
    }
}

TEST_F(DateTimeCell, DeleteInTheOpenEditorOfAReadOnlyCellClosesItAndKeepsTheValue)
{
    Cell(1, 1, "1/1/2000", "M/d/yyyy");
    grid->SetStyleRange(CGXRange(1, 1, 1, 1), CGXStyle().SetReadOnly(true), gxApplyNew, 0);
    CGXDateTimeCtrl* control = Current(1, 1);
    ASSERT_NE(control, nullptr);
    QTest::mouseDClick(grid.get(), Qt::LeftButton, Qt::NoModifier, Inside(1, 1));
    QApplication::processEvents();
    ASSERT_TRUE(control->IsActive());
    Key(Qt::Key_Delete);
    EXPECT_FALSE(control->IsActive());
    EXPECT_EQ(Stored(1, 1), "1/1/2000");
    EXPECT_EQ(Shown(1, 1), "1/1/2000");
}

TEST_F(DateTimeCell, ClicksActivateOnlyCellsWithValuesUnlessDoubled)
{
    Cell(1, 1, "", "M/d/yyyy");
    Cell(2, 1, "1/1/2000", "M/d/yyyy");
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, Inside(1, 1));
    QApplication::processEvents();
    EXPECT_FALSE(c->IsActive());
    QTest::mouseDClick(grid.get(), Qt::LeftButton, Qt::NoModifier, Inside(1, 1));
    QApplication::processEvents();
    EXPECT_TRUE(c->IsActive());

    Current(2, 1);
    QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, Inside(2, 1));
    QApplication::processEvents();
    c = dynamic_cast<CGXDateTimeCtrl*>(grid->GetCurrentCellControl());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->IsActive());
    EXPECT_EQ(c->Editor().Gadget(c->Editor().GetCurrentField())->GetFieldId(), kGXDTMonth);
}

TEST_F(DateTimeCell, TheEditedCellIsFilledSolidInItsInteriorColour)
{
    // A hatched red-on-white interior: a cell not edited shows the hatch; the edited one shows solid red.
    CGXStyle style;
    style.SetControl(52544).SetValue("").SetUserAttribute(51039, "M/d/yyyy");
    style.SetInterior(CGXBrush(platform::BS_HATCHED, 0x0000FF, platform::HS_CROSS).SetBkColor(0xFFFFFF));
    grid->SetStyleRange(CGXRange(1, 2, 2, 2), style, gxOverride, 0);
    CGXDateTimeCtrl* c = Current(2, 2);
    ASSERT_NE(c, nullptr);
    QTest::mouseDClick(grid.get(), Qt::LeftButton, Qt::NoModifier, Inside(2, 2));
    QApplication::processEvents();
    ASSERT_TRUE(c->IsActive());
    grid->repaint();
    const QImage image = grid->grab().toImage();
    int fieldsEnd = grid->CalcRectFromRowCol(2, 2).right; // the spin button's own face is left out
    for (const auto& g : c->Editor().Gadgets())
        if (g->GetKind() == CGXBDTGadget::Spin || g->GetKind() == CGXBDTGadget::Button)
            fieldsEnd = std::min(fieldsEnd, g->GetRect().left);
    auto whites = [&](ROWCOL row) {
        const GXRect r = grid->CalcRectFromRowCol(row, 2);
        int count = 0;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + 2; x < r.right - 2; ++x)
                if (x < fieldsEnd && image.pixel(x, y) == qRgb(255, 255, 255))
                    ++count;
        return count;
    };
    EXPECT_GT(whites(1), 0) << "the hatch of a cell not edited";
    EXPECT_EQ(whites(2), 0) << "no white between hatch lines behind the edited fields";
}

TEST_F(DateTimeCell, FunctionKeysOfAnEditedCellGoToTheGrid)
{
    Cell(1, 1, "3/15/2001", "M/d/yyyy");
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    Key(Qt::Key_Home);
    ASSERT_TRUE(c->IsActive());
    Key(Qt::Key_F4);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "F4 opens no calendar";
    Key(Qt::Key_Escape);
}

TEST_F(DateTimeCell, CalendarDropsDownAndEveryWayOutClosesIt)
{
    Cell(1, 1, "3/15/2001", "M/d/yyyy");
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    auto open = [this] {
        Press(Qt::Key_Down, Qt::AltModifier);
        QApplication::processEvents();
        return QApplication::activePopupWidget();
    };
    auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    // The popup is the editor's own calendar. Escape cancels, and so does a popup closed by a click
    // elsewhere.
    QWidget* popup = open();
    ASSERT_NE(popup, nullptr);
    auto* shown = dynamic_cast<CGXCalendarWnd*>(popup);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(c->Editor().GetCalendar(), nullptr);
    EXPECT_EQ(&shown->Calendar(), c->Editor().GetCalendar());
    QTest::keyClick(popup, Qt::Key_Escape);
    settle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(testenv::WaitFor([&] { return !c->Editor().IsCalendarOpen(); }));
    popup = open();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(-30, popup->height() / 2));
    settle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(testenv::WaitFor([&] { return !c->Editor().IsCalendarOpen(); }));
    // Opened again, Right and Return pick the next day; the time of day stays.
    popup = open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Right);
    QTest::keyClick(popup, Qt::Key_Return);
    settle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    Key(Qt::Key_Return);
    EXPECT_EQ(Stored(1, 1), "3/16/2001");
    // A click on a day commits at once.
    Current(1, 1);
    popup = open();
    ASSERT_NE(popup, nullptr);
    const QPoint day(popup->width() * 5 / 7 + 4, popup->height() * 70 / 100); // a Friday in the fourth week
    QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, day);
    QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, day);
    settle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    Key(Qt::Key_Return);
    EXPECT_EQ(Stored(1, 1), "3/23/2001");
}

// The dropped calendar's client area is sized to its content, inside the sizing frame.
TEST_F(DateTimeCell, TheDroppedCalendarTakesTheSizeOfItsContent)
{
    Cell(1, 1, "3/15/2001", "M/d/yyyy");
    Current(1, 1);
    Press(Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    auto* wnd = dynamic_cast<CGXCalendarWnd*>(QApplication::activePopupWidget());
    ASSERT_NE(wnd, nullptr);
    CGXBCalendar& cal = wnd->Calendar();
    EXPECT_FALSE(cal.IsFixedSize());
    const std::unique_ptr<platform::PainterContext> dc =
        platform::PainterContext::CreateImageContext(1, 1, grid->logicalDpiX(), grid->logicalDpiY());
    // A calendar of the same styles, not yet made, measures the size the window was given.
    CGXBPopupCalendar like;
    like.SetCalendarStyle(cal.GetCalendarStyle());
    like.SetOtherMonthStyle(cal.GetOtherMonthStyle());
    like.SetDate(cal.GetDate(), false);
    platform::Rect content{0, 0, 0, 0};
    like.SizeToContent(content, dc.get());
    const int frame = platform::GetSystemMetrics(platform::SM_CXFRAME);
    EXPECT_EQ(cal.GetFrameWidth(), frame);
    EXPECT_EQ(wnd->size(), QSize(content.Width() + 2 * frame, content.Height() + 2 * frame));
    QTest::keyClick(wnd, Qt::Key_Escape);
}

// The dropped calendar fits its fonts to its panels: a smaller calendar draws with smaller fonts,
// each of which its panels hold, while a calendar whose fonts are fixed keeps the system font. An
// empty rectangle fits a font of height and width 0.
TEST_F(DateTimeCell, TheDroppedCalendarFitsItsFontsToItsPanels)
{
    Cell(1, 1, "3/15/2001", "M/d/yyyy");
    Current(1, 1);
    Press(Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    auto* wnd = dynamic_cast<CGXCalendarWnd*>(QApplication::activePopupWidget());
    ASSERT_NE(wnd, nullptr);
    CGXBCalendar& cal = wnd->Calendar();
    ASSERT_FALSE(cal.IsFixedFont());
    const std::unique_ptr<platform::DrawingContext> dc = cal.windowDC();
    ASSERT_NE(dc, nullptr);
    // Each fitted font lets its panel's content fit the panel.
    auto fits = [&] {
        CGXBDayBox& day = cal.DayPanel(0);
        const platform::Size d = day.CalcSize(*dc, &cal, nullptr);
        EXPECT_LE(d.cx, day.GetRect().Width());
        EXPECT_LE(d.cy, day.GetRect().Height());
        const platform::Size t = cal.Title().CalcSize(*dc, &cal, nullptr);
        EXPECT_LE(t.cx, cal.Title().GetInnerRect().Width());
        EXPECT_LE(t.cy, cal.Title().GetInnerRect().Height());
        const platform::Size b = cal.DayBar().CalcSize(*dc, &cal, nullptr);
        EXPECT_LE(b.cx, cal.DayBar().GetInnerRect().Width());
        EXPECT_LE(b.cy, cal.DayBar().GetInnerRect().Height());
    };
    const platform::Font system = platform::Font::Stock(platform::SYSTEM_FONT);
    const platform::Font day = cal.GetDayFont(), title = cal.GetTitleFont(), bar = cal.GetDayBarFont();
    EXPECT_NE(day, system);
    EXPECT_EQ(day, cal.GetDayLogFont());
    fits();
    const QSize large = wnd->size();
    auto resize = [&](QSize size) {
        const QPoint at = wnd->geometry().topLeft();
        cal.MoveCalendar({at.x(), at.y(), at.x() + size.width(), at.y() + size.height()});
        EXPECT_EQ(cal.GetClientRect().Width(), size.width() - 2 * cal.GetFrameWidth());
        ASSERT_TRUE(testenv::WaitFor([&] { return wnd->size() == size; }));
    };
    resize(large * 2 / 3);
    EXPECT_LT(cal.GetDayFont().height, day.height);
    EXPECT_LT(cal.GetTitleFont().height, title.height);
    EXPECT_LT(cal.GetDayBarFont().height, bar.height);
    fits();
    resize(large);
    EXPECT_EQ(cal.GetDayFont(), day);
    // An empty rectangle fits a font of nothing.
    platform::Font out = system;
    const platform::Rect empty{10, 10, 10, 30};
    cal.Title().FitFont(out, *dc, nullptr, &empty);
    EXPECT_EQ(out.height, 0);
    EXPECT_EQ(out.width, 0);
    const platform::Rect none{0, 0, 0, 0};
    out = system;
    cal.DayPanel(0).FitFont(out, *dc, nullptr, &none);
    EXPECT_EQ(out.height, 0);
    EXPECT_EQ(out.width, 0);
    // Fixed fonts: the calendar keeps drawing with the fonts it has.
    EXPECT_TRUE(cal.SetAutoFitFont(false));
    EXPECT_TRUE(cal.IsFixedFont());
    resize(large / 2);
    EXPECT_EQ(cal.GetDayFont(), day);
    EXPECT_EQ(cal.GetTitleFont(), title);
    QTest::keyClick(wnd, Qt::Key_Escape);
    ASSERT_TRUE(testenv::WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
}

TEST_F(DateTimeCell, SpinClickStepsTheCurrentFieldAndReturnStoresIt)
{
    Cell(1, 1, "3/28/2001 2:30 PM", "ddd d MMM yyyy HH:mm");
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    Key(Qt::Key_Home);
    Key(Qt::Key_Right);
    ASSERT_TRUE(c->IsActive());
    const GXRect r = grid->CalcRectFromRowCol(1, 1);
    const QPoint up(r.right - 16 - 8, r.top + 3); // the spin's upper half, left of the button
    QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, up);
    QApplication::processEvents();
    Key(Qt::Key_Return);
    EXPECT_EQ(Stored(1, 1), "3/29/2001 2:30:00 PM");
    EXPECT_EQ(Shown(1, 1), "Thu 29 Mar 2001 14:30");
}

// A caller's Store writes the edited value and closes the editor; the modified flag stays until the
// control is bound anew.
TEST_F(DateTimeCell, StoreWritesTheEditedValueAndKeepsTheModifiedFlag)
{
    Cell(1, 1, "3/28/2001 2:30 PM", "ddd d MMM yyyy HH:mm");
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    Key(Qt::Key_Home);
    Key(Qt::Key_Right);
    const GXRect r = grid->CalcRectFromRowCol(1, 1);
    QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right - 16 - 8, r.top + 3));
    QApplication::processEvents();
    ASSERT_TRUE(c->GetModify());
    EXPECT_TRUE(c->Store());
    EXPECT_EQ(Stored(1, 1), "3/29/2001 2:30:00 PM");
    EXPECT_FALSE(c->IsActive());
    EXPECT_TRUE(c->GetModify());
}

TEST_F(DateTimeCell, SearchMatchesWholeNumbersAndNamePrefixes)
{
    Cell(1, 2, "1/1/2000", "d MMMM yyyy");
    CGXDateTimeCtrl* c = Control(1, 2);
    ASSERT_NE(c, nullptr);
    struct Case {
        const char* find;
        bool matchCase;
        bool found;
    } cases[] = {
        {"2000", false, true}, {"20", false, false}, {"ja", false, true}, {"ja", true, false},
        {"Ja", true, true},    {"1", false, true},   {"x", false, false},
    };
    for (const Case& k : cases) {
        CGXFindReplaceState state;
        state.strFind = k.find;
        state.bCase = k.matchCase;
        EXPECT_EQ(c->FindText(state, 1, 2, true, false), k.found) << k.find;
    }
}

// The edited cell takes clipboard text itself, unless the whole-cell clipboard leaves pasting to
// the grid; a cell that is not edited, or is read-only, takes none.
TEST_F(DateTimeCell, PastingIntoTheEditedCellAndWhenTheGridPastesInstead)
{
    Cell(1, 1, "1/1/2000", "M/d/yyyy");
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    QApplication::clipboard()->setText("4/2/2003");
    EXPECT_FALSE(c->CanPaste()) << "not edited";
    Key(Qt::Key_Home);
    ASSERT_TRUE(c->IsActive());
    EXPECT_TRUE(c->CanPaste());
    grid->GetParam()->m_wControlValue = 1;
    EXPECT_FALSE(c->CanPaste());
    EXPECT_FALSE(c->Paste());
    EXPECT_EQ(Stored(1, 1), "1/1/2000");
    grid->GetParam()->m_wControlValue = 0;
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Stored(1, 1), "4/2/2003");

    CGXStyle locked;
    locked.SetControl(52543).SetValue("1/1/2000").SetUserAttribute(51039, "M/d/yyyy").SetReadOnly(true);
    grid->SetStyleRange(CGXRange(2, 1, 2, 1), locked, gxOverride, 0);
    CGXDateTimeCtrl* r = Current(2, 1);
    ASSERT_NE(r, nullptr);
    Key(Qt::Key_Home);
    EXPECT_FALSE(r->CanPaste());
    EXPECT_FALSE(r->Paste());
}

// Replace All in the edited cell finds a name by its beginning, as a search does, and replaces the
// cell's value.
TEST_F(DateTimeCell, ReplacingTheTextStoresOnlyInTheCurrentCellAndHonoursReadOnly)
{
    Cell(1, 1, "1/1/2000", "M/d/yyyy");
    Cell(2, 1, "1/1/2000", "M/d/yyyy");
    Cell(3, 1, "1/1/2000", "M/d/yyyy");
    grid->SetStyleRange(CGXRange(3, 1, 3, 1), CGXStyle().SetReadOnly(true), gxApplyNew, 0);
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->ReplaceSel("2/2/2002"));
    EXPECT_EQ(Shown(1, 1), "2/2/2002");

    c->Init(2, 1); // bound, but not the current cell
    EXPECT_FALSE(c->ReplaceSel("2/2/2002"));
    EXPECT_EQ(Shown(2, 1), "1/1/2000");

    c = Current(3, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->ReplaceSel("2/2/2002"));
    EXPECT_EQ(Shown(3, 1), "1/1/2000");
}

TEST_F(DateTimeCell, ReplaceAllInTheEditedCellMatchesAsTheSearchDoes)
{
    Cell(1, 1, "1/1/2000", "d MMMM yyyy");
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    Key(Qt::Key_Home);
    ASSERT_TRUE(c->IsActive());
    CGXFindReplaceState state;
    state.strFind = "jan";
    state.strReplace = "3/3/2003";
    EXPECT_TRUE(c->ReplaceAll(state, 1, 1));
    EXPECT_EQ(Stored(1, 1), "3/3/2003");
}

// The attribute editor shows the fast-input switch as a check box centred both ways.
TEST_F(DateTimeCell, FastInputIsEditedInACentredCheckBox)
{
    CGXStylesMap map;
    CGXDateTimeCtrl::AddUserAttributes(map);
    const CGXStyle& check = *map.m_userAttributes.at(51044).style;
    EXPECT_EQ(check.GetControl(), 52523u);
    EXPECT_EQ(check.GetHorizontalAlignment(), platform::DT_CENTER);
    EXPECT_EQ(check.GetVerticalAlignment(), platform::DT_VCENTER);
}

// A cell scrolled out of sight comes back into view when the grid passes Alt+Down or a typed
// character to it.
TEST_F(DateTimeCell, AltDownAndTypingScrollTheCellIntoView)
{
    grid->SetRowCount(300);
    Cell(1, 1, "3/15/2001", "M/d/yyyy");
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    grid->SetTopRow(120);
    ASSERT_EQ(grid->GetTopRow(), 120u);
    EXPECT_TRUE(c->OnGridSysKeyDown(platform::VK_DOWN, 1, 0));
    EXPECT_EQ(grid->GetTopRow(), 1u);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    Key(Qt::Key_Home);
    ASSERT_TRUE(c->IsActive());
    grid->SetTopRow(120);
    ASSERT_EQ(grid->GetTopRow(), 120u);
    EXPECT_TRUE(c->OnGridChar("4", 1, 0));
    EXPECT_EQ(grid->GetTopRow(), 1u);
    Key(Qt::Key_Return);
    EXPECT_EQ(Stored(1, 1), "4/15/2001");
}

// A cell kind of its own draws the gadgets of cells that are not edited: the fields of a cell with
// a value, the button and the spin of the current cell.
TEST_F(DateTimeCell, AKindOfItsOwnDrawsTheGadgetsOfCellsNotEdited)
{
    struct OwnDrawn : CGXDateTimeCtrl {
        OwnDrawn(CGXGridCore* grid, unsigned id) : CGXDateTimeCtrl(grid, id) { CreateControl(3); }
        std::vector<int> numbers;
        int lists = 0, literals = 0, buttons = 0, spins = 0;
        void DrawNumericGadget(platform::DrawingContext& dc, CGXBDTGadget& g,
                               const platform::Rect& cell) override
        {
            numbers.push_back(g.GetFieldId());
            CGXDateTimeCtrl::DrawNumericGadget(dc, g, cell);
        }
        void DrawListGadget(platform::DrawingContext&, CGXBDTGadget&, const platform::Rect&) override
        {
            ++lists;
        }
        void DrawStaticGadget(platform::DrawingContext&, CGXBDTGadget&, const platform::Rect&) override
        {
            ++literals;
        }
        void DrawButtonGadget(platform::DrawingContext&, CGXBDTGadget&, const platform::Rect&) override
        {
            ++buttons;
        }
        void DrawSpinGadget(platform::DrawingContext&, CGXBDTGadget&, const platform::Rect&) override
        {
            ++spins;
        }
    };
    auto* own = new OwnDrawn(grid.get(), 30052);
    grid->RegisterControl(30052, own);
    grid->SetColWidth(1, 1, 400);
    Cell(1, 1, "", "d MMMM yyyy", 30052);
    Cell(2, 1, "3/15/2001", "d MMMM yyyy", 30052);
    Current(1, 1);
    own->numbers.clear();
    own->lists = own->literals = own->buttons = own->spins = 0;
    grid->repaint();
    QApplication::processEvents();
    EXPECT_EQ(own->numbers, (std::vector<int>{kGXDTDay, kGXDTYear4}));
    EXPECT_EQ(own->lists, 1);
    EXPECT_EQ(own->literals, 2);
    EXPECT_EQ(own->buttons, 1) << "the current cell only";
    EXPECT_EQ(own->spins, 1);
}

TEST_F(DateTimeCell, NonEditableAttributeFollowsTheCheckListItems)
{
    struct Case {
        unsigned checks;
        unsigned mask;
    } cases[] = {
        {0, 0},
        {1, 0x3F},
        {2, CGXBDateTimeCtrl::kNoYear},
        {4, CGXBDateTimeCtrl::kNoMonth},
        {8, CGXBDateTimeCtrl::kNoDay},
        {0x40, CGXBDateTimeCtrl::kNoSecond},
        {0x7E, 0x3F},
        {0xFFFFFF80u, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CGXDateTimeCtrl::NoEditMask(k.checks), k.mask) << k.checks;

    CGXStyle style;
    style.SetControl(52543)
        .SetValue("1/1/2000")
        .SetUserAttribute(51039, "d M yyyy")
        .SetUserAttribute(51034, "2");
    grid->SetStyleRange(CGXRange(1, 1, 1, 1), style, gxOverride, 0);
    CGXDateTimeCtrl* c = Current(1, 1);
    ASSERT_NE(c, nullptr);
    Type("9");
    Key(Qt::Key_Tab);
    EXPECT_EQ(c->Editor().GetNoEdit(), CGXBDateTimeCtrl::kNoYear); // "Fixed Year" fixes the year
}

} // namespace

// The widget and the cell's window part carry run-time class records with no schema: the window
// part is "CGXDateTimeCtrl" on "CGXBDateTimeCtrl" on "CWnd", and neither is made by name.
TEST_F(DateTimeCell, TheRowAndTheCellsWindowPartHaveTheirRunTimeClassRecords)
{
    Cell(2, 2, "", "M/d/yyyy");
    CGXDateTimeCtrl* cell = Current(2, 2);
    ASSERT_NE(cell, nullptr);
    const platform::ArchiveClass* part = cell->Editor().GetRuntimeClass();
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part->m_lpszClassName, "CGXDateTimeCtrl");
    EXPECT_STREQ(cell->GetWndRuntimeClass(), "CGXDateTimeCtrl");
    EXPECT_TRUE(cell->Editor().IsKindOf(ARCHIVE_CLASS(CGXBDateTimeCtrl)));
    ASSERT_EQ(part->m_pBaseClass, ARCHIVE_CLASS(CGXBDateTimeCtrl));
    EXPECT_STREQ(CGXBDateTimeCtrl::kClass.m_lpszClassName, "CGXBDateTimeCtrl");
    ASSERT_NE(CGXBDateTimeCtrl::kClass.m_pBaseClass, nullptr);
    EXPECT_STREQ(CGXBDateTimeCtrl::kClass.m_pBaseClass->m_lpszClassName, "CWnd");
    CGXBDateTimeCtrl plain;
    EXPECT_EQ(plain.GetRuntimeClass(), ARCHIVE_CLASS(CGXBDateTimeCtrl));
    EXPECT_FALSE(plain.IsKindOf(part));
    for (const platform::ArchiveClass* r : {part, ARCHIVE_CLASS(CGXBDateTimeCtrl)}) {
        SCOPED_TRACE(r->m_lpszClassName);
        EXPECT_EQ(r->m_wSchema, platform::kNoSchema);
        EXPECT_EQ(r->m_pfnCreateObject, nullptr);
        EXPECT_FALSE(plain.IsSerializable());
        EXPECT_EQ(platform::ArchiveClass::FromName(r->m_lpszClassName), nullptr);
    }
}
