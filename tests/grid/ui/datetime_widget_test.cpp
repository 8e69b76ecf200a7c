// The date/time field row in a window of its own, driven by real key, focus and mouse events
// offscreen (en-US pinned).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <memory>
#include <string>

#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/controls/widgets/ui/gx_calendar_qt.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/locale_settings.h"
#include "platform/sys_colors.h"
#include "platform/system_metrics.h"
#include "tests/grid/grid_locale_fixture.h"
#include "tests/support/wait_for.h"

namespace {

class DateTimeWindow : public grid_test::PinnedLocale {
protected:
    void SetUp() override
    {
        Pin("en-US");
        GXInit(1536, 0, 0);
        GXInstallDateTimeWindows();
    }
    std::unique_ptr<CGXDateTimeWnd> Make(unsigned style, const char* format, int width = 220)
    {
        auto wnd = std::make_unique<CGXDateTimeWnd>(style, nullptr);
        wnd->Row().SetCustomFormat(format);
        double v = 0;
        GXMakeDate(2000, 1, 1, 9, 5, 0, v);
        wnd->Row().SetDateTime(v);
        wnd->resize(width, 24);
        wnd->show();
        QApplication::processEvents();
        return wnd;
    }
    static int Current(CGXDateTimeWnd& w) { return w.Row().Gadget(w.Row().GetCurrentField())->GetFieldId(); }
};

TEST_F(DateTimeWindow, ButtonAndSpinSitAtTheRightEdge)
{
    auto w = Make(CGXBDateTimeCtrl::kButtonStyle | CGXBDateTimeCtrl::kSpinStyle, "M/d/yyyy");
    const auto& g = w->Row().Gadgets();
    ASSERT_GE(g.size(), 3u);
    EXPECT_EQ(g[0]->GetFieldId(), kGXDTButton);
    EXPECT_EQ(g[0]->GetRect().right, 220);
    EXPECT_EQ(g[0]->GetRect().left, 204);
    EXPECT_EQ(g[0]->GetRect().bottom, 24);
    EXPECT_EQ(g[1]->GetFieldId(), kGXDTSpin);
    EXPECT_EQ(g[1]->GetRect().right, 204);
    EXPECT_EQ(g[2]->GetRect().left, 1);
    EXPECT_EQ(g[2]->GetRect().top, 1);
}

TEST_F(DateTimeWindow, TabEntersAtEitherEndAndKeysEditTheFields)
{
    auto w = Make(CGXBDateTimeCtrl::kSpinStyle, "M/d/yyyy");
    int changes = 0;
    w->Row().onChanged = [&] { ++changes; };
    QFocusEvent tabIn(QEvent::FocusIn, Qt::BacktabFocusReason);
    QApplication::sendEvent(w.get(), &tabIn);
    EXPECT_EQ(Current(*w), kGXDTYear4);
    QFocusEvent forward(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w.get(), &forward);
    EXPECT_EQ(Current(*w), kGXDTMonth);
    QTest::keyClicks(w.get(), "3/");
    EXPECT_EQ(Current(*w), kGXDTDay);
    QTest::keyClick(w.get(), Qt::Key_Up);
    QTest::keyClick(w.get(), Qt::Key_Tab);
    EXPECT_EQ(Current(*w), kGXDTYear4);
    QTest::keyClick(w.get(), Qt::Key_Home); // the minimum's year
    GXDateParts p;
    ASSERT_TRUE(GXSplitDate(w->Row().GetDateTime(), p));
    EXPECT_EQ(p.month, 3);
    EXPECT_EQ(p.day, 2);
    EXPECT_EQ(p.year, 100);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(w->Row().IsModifiedFirst());
    // F4 and Alt+Down open nothing without the calendar button.
    QTest::keyClick(w.get(), Qt::Key_F4);
    QTest::keyClick(w.get(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(DateTimeWindow, CalendarPickKeepsTheTimeOfDay)
{
    auto w = Make(CGXBDateTimeCtrl::kButtonStyle, "M/d/yyyy HH:mm");
    QTest::keyClick(w.get(), Qt::Key_F4);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    GXDateParts p;
    ASSERT_TRUE(GXSplitDate(w->Row().GetDateTime(), p));
    EXPECT_EQ(p.day, 8);
    EXPECT_EQ(p.hour, 9);
    EXPECT_EQ(p.minute, 5);
    // A click on the button opens it again.
    const QRect button(w->width() - 16, 0, 16, w->height());
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, button.center());
    popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Escape);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The drop-down is the row's own popup calendar, made by its popup making: below the window,
// left-aligned, in a sizing frame, reporting to the window. A click on a day hands that date over
// with the value's time of day; Escape and a click outside leave the value; each way out deletes the
// calendar and its window.
TEST_F(DateTimeWindow, TheDropDownIsTheRowsPopupCalendarInASizingFrame)
{
    auto w = Make(CGXBDateTimeCtrl::kButtonStyle, "M/d/yyyy HH:mm");
    const QRect button(w->width() - 16, 0, 16, w->height());
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, button.center());
    QPointer<CGXCalendarWnd> popup = dynamic_cast<CGXCalendarWnd*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    CGXBPopupCalendar* cal = w->Row().GetCalendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(&popup->Calendar(), cal);
    EXPECT_EQ(cal->GetNotifyWnd(), w.get());
    EXPECT_EQ(popup->parentWidget(), w.get());
    EXPECT_EQ(popup->pos(), w->mapToGlobal(QPoint(0, w->height())));
    const int frame = platform::GetSystemMetrics(platform::SM_CXFRAME);
    ASSERT_EQ(cal->GetFrameWidth(), frame);
    EXPECT_EQ(popup->size(),
              QSize(cal->GetClientRect().Width() + 2 * frame, cal->GetClientRect().Height() + 2 * frame));
    const GXSysColors& colors = GXGetLibraryState()->m_named;
    const auto rgb = [](std::uint32_t ref) {
        return qRgb(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
    };
    const QImage image = popup->grab().toImage();
    EXPECT_EQ(image.pixel(0, popup->height() / 2), rgb(colors.clrBtnLight));
    EXPECT_EQ(image.pixel(1, popup->height() / 2), rgb(colors.clrBtnHilite));
    EXPECT_EQ(image.pixel(frame - 1, popup->height() / 2), rgb(colors.clrBtnFace));
    // A click on 12 January.
    int twelfth = -1;
    for (int i = 0; i < 42 && twelfth < 0; ++i) {
        GXDateParts d;
        if (GXSplitDate(cal->DayPanel(i).GetDate(), d) && d.month == 1 && d.day == 12)
            twelfth = i;
    }
    ASSERT_GE(twelfth, 0);
    const platform::Rect& r = cal->DayPanel(twelfth).GetRect();
    const QPoint day((r.left + r.right) / 2 + frame, (r.top + r.bottom) / 2 + frame);
    QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, day);
    QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, day);
    ASSERT_TRUE(testenv::WaitFor([&] { return !w->Row().IsCalendarOpen(); }));
    EXPECT_FALSE(popup);
    GXDateParts p;
    ASSERT_TRUE(GXSplitDate(w->Row().GetDateTime(), p));
    EXPECT_EQ(p.day, 12);
    EXPECT_EQ(p.hour, 9);
    EXPECT_EQ(p.minute, 5);
    // Escape, a click outside and closing its window end it and keep the value.
    for (int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        QTest::keyClick(w.get(), Qt::Key_F4);
        popup = dynamic_cast<CGXCalendarWnd*>(QApplication::activePopupWidget());
        ASSERT_TRUE(popup);
        ASSERT_EQ(&popup->Calendar(), w->Row().GetCalendar());
        if (way == 0)
            QTest::keyClick(popup, Qt::Key_Escape);
        else if (way == 1)
            QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, QPoint(-30, popup->height() / 2));
        else
            popup->close();
        ASSERT_TRUE(testenv::WaitFor([&] { return !w->Row().IsCalendarOpen(); }));
        EXPECT_FALSE(popup);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_TRUE(GXSplitDate(w->Row().GetDateTime(), p));
        EXPECT_EQ(p.day, 12);
    }
    // The row's window going takes the open calendar with it.
    QTest::keyClick(w.get(), Qt::Key_F4);
    popup = dynamic_cast<CGXCalendarWnd*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    w.reset();
    EXPECT_FALSE(popup);
}

// A new format on a shown window of unchanged size: the new fields are laid out in one row from
// x = 1, drawn, and hit by the mouse.
TEST_F(DateTimeWindow, ANewFormatIsLaidOutDrawnAndHitWithoutAResize)
{
    auto w = Make(0, "M/d/yyyy");
    w->Row().SetCustomFormat("d MMMM yyyy");
    QApplication::processEvents();
    const auto& g = w->Row().Gadgets();
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[0]->GetRect().left, 1);
    for (std::size_t i = 0; i < g.size(); ++i) {
        EXPECT_GT(g[i]->GetRect().Width(), 0) << i;
        EXPECT_EQ(g[i]->GetRect().top, 1) << i;
        if (i > 0) {
            EXPECT_EQ(g[i]->GetRect().left, g[i - 1]->GetRect().right) << i;
        }
    }
    // The month's name is drawn in its field.
    const platform::Rect month = g[2]->GetRect();
    const QImage shot = w->grab().toImage();
    const QRgb base = w->palette().color(QPalette::Base).rgb();
    int ink = 0;
    for (int y = month.top; y < month.bottom; ++y)
        for (int x = month.left; x < month.right; ++x)
            ink += shot.pixel(x, y) != base;
    EXPECT_GT(ink, 10);
    // A click on the year's field makes it the current one.
    const platform::Rect year = g[4]->GetRect();
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier,
                      QPoint((year.left + year.right) / 2, (year.top + year.bottom) / 2));
    EXPECT_EQ(w->Row().GetCurrentField(), 4);
    EXPECT_EQ(Current(*w), kGXDTYear4);
}

// The fields take the parent's font, and a font set on the shown window measures them again.
TEST_F(DateTimeWindow, FieldsAreMeasuredInTheWindowsFont)
{
    QWidget parent;
    QFont big = QApplication::font();
    big.setPixelSize(2 * QFontInfo(QApplication::font()).pixelSize());
    parent.setFont(big);
    auto* w = new CGXDateTimeWnd(0, &parent);
    w->Row().SetCustomFormat("d/M/yyyy");
    w->setGeometry(0, 0, 300, 60);
    parent.resize(300, 60);
    parent.show();
    QApplication::processEvents();
    const auto dayWidth = [&] {
        const CGXBDTGadget* day = w->Row().Gadget(0);
        EXPECT_EQ(day->GetFieldId(), kGXDTDay);
        return day->GetRect().Width();
    };
    EXPECT_EQ(dayWidth(), QFontMetrics(w->font()).horizontalAdvance(QStringLiteral("00")));
    const int before = dayWidth();
    const int hintBefore = w->sizeHint().height();
    QFont bigger = big;
    bigger.setPixelSize(3 * QFontInfo(QApplication::font()).pixelSize());
    w->setFont(bigger);
    QApplication::processEvents();
    EXPECT_GT(dayWidth(), before);
    EXPECT_EQ(dayWidth(), QFontMetrics(bigger).horizontalAdvance(QStringLiteral("00")));
    EXPECT_GT(w->sizeHint().height(), hintBefore);
    EXPECT_EQ(w->sizeHint().height(), w->Row().Gadget(0)->GetRect().Height() + 2);
}

// The size of the content does not grow with the window: the full-height button and spin do not
// count, the first field does.
TEST_F(DateTimeWindow, SizeHintIsAsHighAsTheFirstField)
{
    auto w = Make(CGXBDateTimeCtrl::kButtonStyle | CGXBDateTimeCtrl::kSpinStyle, "M/d/yyyy");
    w->resize(200, 60);
    QApplication::processEvents();
    const int fixed = w->Row().GetFixedCount();
    ASSERT_EQ(fixed, 2);
    EXPECT_EQ(w->Row().Gadget(0)->GetRect().Height(), 60);
    const int field = w->Row().Gadget(fixed)->GetRect().Height();
    EXPECT_GT(field, 0);
    EXPECT_EQ(w->sizeHint().height(), field + 2);
    w->SizeToContent();
    EXPECT_EQ(w->size(), w->sizeHint());
    // Three pixels, the button and the spin, and the fields laid out from x = 1.
    EXPECT_EQ(w->width(), 3 + w->Row().GetFixedWidth() + w->Row().Gadgets().back()->GetRect().right - 1);
}

// The sunken edge of the extended style: two pixels on every side, the fields inside it (drawn and
// hit there). Under the old shell the window draws the old look itself; under the new one the
// system's look.
TEST_F(DateTimeWindow, AClientEdgeIsDrawnInTheOldLookUnderTheOldShell)
{
    CGXLibraryState* state = GXGetLibraryState();
    const std::uint32_t version = ((state->m_wVersion >> 8) & 0xFFu) | ((state->m_wVersion & 0xFFu) << 8) |
                                  (state->m_bNotNT ? 0x80000000u : 0u);
    struct Restore {
        CGXLibraryState* state;
        std::uint32_t version;
        ~Restore()
        {
            state->SetVersion(version);
            platform::ResetSysColors();
            state->UpdateSysColors();
        }
    } restore{state, version};
    // Colours that tell the old look's inner frame from the system's.
    platform::SetSysColor(6, 0x0000C0);  // window frame
    platform::SetSysColor(21, 0x400000); // dark shadow
    platform::SetSysColor(22, 0x00E000); // light
    const auto rgb = [](std::uint32_t ref) {
        return qRgb(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                    static_cast<int>((ref >> 16) & 0xFF));
    };
    struct Case {
        const char* what;
        unsigned exStyle;
        std::uint32_t version;
    };
    const Case cases[] = {
        {"no edge", 0, 4},
        {"edge, new shell", CGXDateTimeWnd::kClientEdge, 4},
        {"edge, old shell", CGXDateTimeWnd::kClientEdge, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state->SetVersion(c.version);
        state->UpdateSysColors();
        const GXSysColors& named = state->m_named;
        auto w = std::make_unique<CGXDateTimeWnd>(
            CGXBDateTimeCtrl::kButtonStyle | CGXBDateTimeCtrl::kSpinStyle, nullptr, c.exStyle);
        w->Row().SetCustomFormat("M/d/yyyy");
        double v = 0;
        GXMakeDate(2000, 1, 1, 9, 5, 0, v);
        w->Row().SetDateTime(v);
        w->resize(220, 24);
        w->show();
        QApplication::processEvents();
        const int e = c.exStyle ? 2 : 0;
        EXPECT_EQ(w->ClientRect(), QRect(e, e, 220 - 2 * e, 24 - 2 * e));
        const auto& g = w->Row().Gadgets();
        ASSERT_GE(g.size(), 5u);
        EXPECT_EQ(g[0]->GetRect().right, 220 - 2 * e) << "the button inside the edge";
        EXPECT_EQ(g[0]->GetRect().bottom, 24 - 2 * e);
        EXPECT_EQ(w->sizeHint().height(), g[2]->GetRect().Height() + 2 + 2 * e);
        const QImage shot = w->grab().toImage();
        if (c.exStyle) {
            EXPECT_EQ(shot.pixel(0, 0) | 0xFF000000u, rgb(named.clrBtnShadow));
            EXPECT_EQ(shot.pixel(219, 23) | 0xFF000000u, rgb(named.clrBtnHilite));
            const bool oldShell = c.version < 4;
            EXPECT_EQ(shot.pixel(1, 1) | 0xFF000000u,
                      rgb(oldShell ? named.clrWindowFrame : named.clrBtnDkShadow));
            EXPECT_EQ(shot.pixel(218, 22) | 0xFF000000u,
                      rgb(oldShell ? named.clrBtnFace : named.clrBtnLight));
        }
        // A click on the day field (the third field gadget) in window coordinates makes it current.
        const CGXBDTGadget& day = *g[4];
        ASSERT_EQ(day.GetFieldId() & 0x60, day.GetFieldId()) << "the day field";
        QTest::mouseClick(w.get(), Qt::LeftButton, {},
                          QPoint(e + (day.GetRect().left + day.GetRect().right) / 2,
                                 e + (day.GetRect().top + day.GetRect().bottom) / 2));
        QApplication::processEvents();
        EXPECT_EQ(Current(*w), day.GetFieldId());
    }
}

// A quoted word is a literal of its own: the blank before it is a separator that the space bar
// passes, as the blank of any picture.
TEST_F(DateTimeWindow, TheBlankBeforeAQuotedWordIsPassedWithTheSpaceBar)
{
    auto w = Make(0, "d 'de' MMMM");
    w->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(Current(*w), kGXDTDay);
    QTest::keyClick(w.get(), Qt::Key_1);
    QTest::keyClick(w.get(), Qt::Key_Space);
    EXPECT_EQ(Current(*w), kGXDTMonthName);
}

// A separator of several bytes moves on as a one-byte separator does, and the typed number before
// it is kept.
TEST_F(DateTimeWindow, TypingASeparatorOfSeveralBytesMovesOn)
{
    auto w = Make(0, "yyyy'\xE5\xB9\xB4'M'\xE6\x9C\x88'd'\xE6\x97\xA5'");
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w.get(), &tabIn);
    ASSERT_EQ(Current(*w), kGXDTYear4);
    QTest::keyClick(w.get(), Qt::Key_Right);
    ASSERT_EQ(Current(*w), kGXDTMonth);
    QTest::keyClick(w.get(), Qt::Key_3);
    QKeyEvent month(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xE6\x9C\x88"));
    QApplication::sendEvent(w.get(), &month);
    EXPECT_EQ(Current(*w), kGXDTDay);
    GXDateParts p;
    ASSERT_TRUE(GXSplitDate(w->Row().GetDateTime(), p));
    EXPECT_EQ(p.month, 3);
}

// Home on the AM/PM field in the morning (End in the afternoon) has nothing to do: no change is
// made or reported.
TEST_F(DateTimeWindow, HomeOnTheMorningChangesNothing)
{
    auto w = Make(0, "h:mm tt");
    int changes = 0;
    w->Row().onChanged = [&] { ++changes; };
    QFocusEvent last(QEvent::FocusIn, Qt::BacktabFocusReason);
    QApplication::sendEvent(w.get(), &last);
    ASSERT_EQ(Current(*w), kGXDTAmPm);
    const double before = w->Row().GetDateTime();
    QTest::keyClick(w.get(), Qt::Key_Home);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(w->Row().IsModified());
    EXPECT_EQ(w->Row().GetDateTime(), before);
    QTest::keyClick(w.get(), Qt::Key_End);
    QTest::keyClick(w.get(), Qt::Key_End);
    EXPECT_EQ(changes, 1);
    bool first = false, second = true;
    w->Row().IsModified(first, second);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    GXDateParts p;
    ASSERT_TRUE(GXSplitDate(w->Row().GetDateTime(), p));
    EXPECT_EQ(p.hour, 21);
}

} // namespace

// The locale changes while the window is open: a short-date row is built again in the new order.
TEST_F(DateTimeWindow, ALocaleChangeRebuildsTheFieldsInTheNewOrder)
{
    auto w = std::make_unique<CGXDateTimeWnd>(CGXBDateTimeCtrl::kSpinStyle, nullptr);
    w->Row().SetFormat(CGXBDateTimeCtrl::ShortDate);
    double v = 0;
    GXMakeDate(2000, 1, 2, 0, 0, 0, v);
    w->Row().SetDateTime(v);
    w->resize(220, 24);
    w->show();
    QApplication::processEvents();
    EXPECT_EQ(Current(*w), kGXDTMonth);
    platform::LocaleRecord iso = grid_test::AmericanRecord();
    iso.shortDateFormat = "yyyy-MM-dd";
    iso.dateSeparator = "-";
    platform::PinLocaleRecord(iso);
    ReadLocaleSettings();
    CGXNoOleDateTimeImp::ResetSettings();
    QEvent changed(QEvent::LocaleChange);
    QApplication::sendEvent(w.get(), &changed);
    EXPECT_EQ(Current(*w), kGXDTYear4) << "the year comes first now";
    EXPECT_EQ(w->Row().GetDateTime(), v) << "the value is kept";
}

namespace {
// A row whose disabled background is the desktop's window-frame colour.
class FramedWhenDisabled : public CGXBDateTimeCtrl {
public:
    FramedWhenDisabled() { m_disabledColorIndex = 6; }
};

// Inside the sunken edge the fields, the button and the spin look as in a window of the client
// area's size without an edge: each is drawn two pixels in from the window's corner.
TEST_F(DateTimeWindow, InsideAnEdgeTheRowIsDrawnAsWithoutOne)
{
    const auto make = [](unsigned exStyle, int width, int height) {
        auto w = std::make_unique<CGXDateTimeWnd>(
            CGXBDateTimeCtrl::kButtonStyle | CGXBDateTimeCtrl::kSpinStyle, nullptr, exStyle);
        w->Row().SetCustomFormat("M/d/yyyy");
        double v = 0;
        GXMakeDate(2000, 1, 1, 9, 5, 0, v);
        w->Row().SetDateTime(v);
        w->resize(width, height);
        w->show();
        QApplication::processEvents();
        return w;
    };
    const auto edged = make(CGXDateTimeWnd::kClientEdge, 220, 24);
    const auto plain = make(0, 216, 20);
    const QImage inside = edged->grab().toImage(), alone = plain->grab().toImage();
    int differing = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 216; ++x)
            differing += inside.pixel(x + 2, y + 2) != alone.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

} // namespace

// A disabled row is drawn on the system colour its disabled colour index names (the button face,
// read when it is painted); an enabled one on the window colour.
TEST_F(DateTimeWindow, ADisabledRowIsDrawnOnItsDisabledColour)
{
    auto w = Make(0, "M/d/yyyy", 160);
    const QColor face(12, 200, 34);
    platform::SetSysColor(15, 34u << 16 | 200u << 8 | 12u);
    GXGetLibraryState()->UpdateSysColors();
    w->setEnabled(false);
    QApplication::processEvents();
    const QImage image = w->grab().toImage();
    // The right end of the client area holds no field.
    EXPECT_EQ(QColor(image.pixel(150, 12)), face);
    platform::ResetSysColors();
    GXGetLibraryState()->UpdateSysColors();

    FramedWhenDisabled row;
    row.SetEnabled(false);
    EXPECT_EQ(row.GetBackgroundColor(), GXGetSysColor(6));
    row.SetEnabled(true);
    EXPECT_EQ(row.GetBackgroundColor(), GXGetSysColor(5));
}

// Any key but a digit applies a half-typed number before it does its own work: a letter, Delete,
// Backspace and a function key each leave the typed month in place. A modifier pressed alone is no such
// key: where a digit needs Shift, the modifier's own press comes between two digits.
TEST_F(DateTimeWindow, AKeyOtherThanADigitAppliesTheHalfTypedNumber)
{
    const struct Case {
        std::vector<Qt::Key> keys;
        int month;
    } cases[] = {
        {{Qt::Key_1, Qt::Key_X}, 1},
        {{Qt::Key_1, Qt::Key_Delete}, 1},
        {{Qt::Key_1, Qt::Key_Backspace}, 1},
        {{Qt::Key_1, Qt::Key_F2}, 1},
        {{Qt::Key_1, Qt::Key_Shift, Qt::Key_2, Qt::Key_Tab}, 12},
        {{Qt::Key_1, Qt::Key_Control, Qt::Key_2, Qt::Key_Tab}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys[1]);
        auto w = Make(0, "M/d/yyyy");
        double v = 0;
        GXMakeDate(2000, 5, 7, 0, 0, 0, v);
        w->Row().SetDateTime(v);
        w->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(Current(*w), kGXDTMonth);
        for (const Qt::Key key : c.keys)
            QTest::keyClick(w.get(), key);
        GXDateParts p;
        ASSERT_TRUE(GXSplitDate(w->Row().GetDateTime(), p));
        EXPECT_EQ(p.month, c.month);
        EXPECT_EQ(p.day, 7);
        EXPECT_EQ(p.year, 2000);
    }
}

// A punctuation key is a key like a letter: its press applies the half-typed month before its
// character arrives (the separator's character then moves on, any other does nothing more).
TEST_F(DateTimeWindow, APunctuationKeyAppliesTheHalfTypedNumber)
{
    for (const char key : std::string(";:'\"[]{}\\|`~=_<>?/-.,")) {
        SCOPED_TRACE(std::string(1, key));
        auto w = Make(0, "M/d/yyyy");
        double v = 0;
        GXMakeDate(2000, 5, 7, 0, 0, 0, v);
        w->Row().SetDateTime(v);
        w->setFocus();
        QApplication::processEvents();
        QTest::keyClick(w.get(), '1');
        QTest::keyClick(w.get(), key);
        GXDateParts p;
        ASSERT_TRUE(GXSplitDate(w->Row().GetDateTime(), p));
        EXPECT_EQ(p.month, 1);
        EXPECT_EQ(p.day, 7);
        EXPECT_FALSE(w->Row().IsTyping());
        EXPECT_EQ(Current(*w), key == '/' ? kGXDTDay : kGXDTMonth);
    }
}