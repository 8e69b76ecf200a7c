// The month calendar in a window of its own, driven by real key and mouse events offscreen, and what
// its panels paint (en-US pinned).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "grid/controls/widgets/gx_calendar.h"
#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/controls/widgets/ui/gx_calendar_qt.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/ui/gx_grid_wnd.h"
#include "platform/qt/window.h"
#include "platform/sys_colors.h"
#include "tests/grid/grid_locale_fixture.h"
#include "tests/support/wait_for.h"

namespace {

double Noon(int y, int m, int d)
{
    double out = kGXInvalidDate;
    EXPECT_TRUE(GXMakeDate(y, m, d, 12, 0, 0, out));
    return out;
}

std::string Day(double v)
{
    GXDateParts p;
    if (!GXSplitDate(v, p))
        return "none";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

QColor Sys(int index)
{
    const std::uint32_t c = platform::GetSysColor(index);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

class CalendarWindow : public grid_test::PinnedLocale {
protected:
    void SetUp() override
    {
        Pin("en-US");
        GXInit(1536, 0, 0);
    }
    // The calendar in a shown window of 280 x 240 showing the month of date.
    void Show(CGXBCalendar& cal, CGXCalendarWnd& wnd, double date)
    {
        cal.beep = [this] { ++beeps; };
        wnd.resize(280, 240);
        cal.SetDate(date, false);
        cal.Create({0, 0, 280, 240});
        wnd.show();
        QApplication::processEvents();
    }
    int beeps = 0;
};

// The day panel showing a date.
int PanelOf(CGXBCalendar& cal, double date)
{
    for (int i = 0; i < 42; ++i) {
        if (cal.DayPanel(i).GetDate() == date)
            return i;
    }
    return -1;
}

// A calendar that records the moving steps the keys reach and the refusals it is told about.
class RecordingCalendar : public CGXBCalendar {
public:
    using CGXBCalendar::MoveSelection;
    bool NextDay(bool moveSelection) override
    {
        calls.push_back("NextDay");
        return CGXBCalendar::NextDay(moveSelection);
    }
    bool NextYear(bool moveSelection) override
    {
        calls.push_back("NextYear");
        return CGXBCalendar::NextYear(moveSelection);
    }
    bool MoveSelection(double span) override
    {
        calls.push_back("MoveSelection " + std::to_string(static_cast<int>(span)));
        return CGXBCalendar::MoveSelection(span);
    }
    void OnInvalidDate() override
    {
        ++invalid;
        CGXBCalendar::OnInvalidDate();
    }
    std::vector<std::string> calls;
    int invalid = 0;
};

} // namespace

// The calendar lays its panels out when it is made and when MoveCalendar moves its window; a window
// resized otherwise keeps the layout.
TEST_F(CalendarWindow, OnlyMoveCalendarLaysThePanelsOutAgain)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    CGXBCalendar cal;
    CGXCalendarWnd wnd(&cal, &parent);
    wnd.setGeometry(10, 20, 280, 240);
    cal.SetDate(Noon(2001, 3, 15), false);
    ASSERT_TRUE(cal.Create({0, 0, 280, 240}));
    wnd.show();
    QApplication::processEvents();
    const auto right = [&] { return cal.DayPanel(41).GetRect().right; };
    const auto bottom = [&] { return cal.DayPanel(41).GetRect().bottom; };
    ASSERT_EQ(right(), 279);
    ASSERT_EQ(bottom(), 239);

    wnd.resize(140, 120);
    QApplication::processEvents();
    EXPECT_EQ(right(), 279) << "a resize alone lays nothing out";
    EXPECT_EQ(cal.GetClientRect().Width(), 280);

    const platform::Rect previous = cal.MoveCalendar({30, 40, 230, 200});
    EXPECT_EQ(previous.left, 10);
    EXPECT_EQ(previous.top, 20);
    EXPECT_EQ(previous.right, 150);
    EXPECT_EQ(previous.bottom, 140);
    EXPECT_EQ(wnd.geometry(), QRect(30, 40, 200, 160));
    EXPECT_EQ(cal.GetClientRect().left, 0);
    EXPECT_EQ(cal.GetClientRect().Width(), 200);
    EXPECT_EQ(cal.GetClientRect().Height(), 160);
    EXPECT_EQ(right(), 199);
    EXPECT_EQ(bottom(), 159);

    CGXBCalendar unmade;
    EXPECT_TRUE(unmade.MoveCalendar({0, 0, 100, 100}).IsEmpty()) << "not made: no window to move";
}

// The keys move through the calendar's own overridable steps; a date out of range is told to
// OnInvalidDate, while a move without a selection and a refused month only beep.
TEST_F(CalendarWindow, KeysMoveThroughTheOverridableStepsAndOnlyRangeRefusalsAreInvalidDates)
{
    RecordingCalendar cal;
    CGXCalendarWnd wnd(&cal, nullptr);
    Show(cal, wnd, Noon(2001, 3, 15));
    cal.SelectDate(Noon(2001, 3, 15), true);
    wnd.activateWindow();
    QTest::keyClick(&wnd, Qt::Key_Right);
    EXPECT_EQ(Day(cal.GetSelectedDate()), "2001-03-16");
    QTest::keyClick(&wnd, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Day(cal.GetSelectedDate()), "2002-03-16");
    EXPECT_EQ(cal.calls,
              (std::vector<std::string>{"NextDay", "MoveSelection 1", "NextYear", "MoveSelection 365"}));

    struct Case {
        const char* what;
        std::function<void()> act;
        int beeps, invalid;
    } cases[] = {
        {"a year past 2400",
         [&] {
             cal.SetDate(Noon(2400, 6, 15), false);
             cal.SelectDate(Noon(2400, 6, 15), true);
             QTest::keyClick(&wnd, Qt::Key_Down, Qt::ControlModifier);
         },
         1, 1},
        {"a date out of range shown", [&] { cal.SetDate(Noon(1300, 1, 1), true); }, 1, 0},
        {"a fixed month",
         [&] {
             cal.SetFixedMonth(true);
             QTest::keyClick(&wnd, Qt::Key_PageUp, Qt::NoModifier);
             cal.SetFixedMonth(false);
         },
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        beeps = cal.invalid = 0;
        c.act();
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(cal.invalid, c.invalid);
    }

    RecordingCalendar none; // nothing selected: moving the selection beeps
    CGXCalendarWnd noneWnd(&none, nullptr);
    Show(none, noneWnd, Noon(2001, 3, 15));
    beeps = 0;
    QTest::keyClick(&noneWnd, Qt::Key_PageDown);
    QTest::keyClick(&noneWnd, Qt::Key_Right);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(none.invalid, 0);
}

// With bevel width 2 a selected day shows one outline pixel, two sunken bevel pixels and its content
// on every side, a day not selected a raised bevel, and a marked day a red band of three pixels
// inside its bevel.
TEST_F(CalendarWindow, DayPanelsShowTheirOutlineBevelAndMarkBands)
{
    CGXBCalendar cal;
    CGXCalendarWnd wnd(&cal, nullptr);
    Show(cal, wnd, Noon(2003, 6, 15));
    cal.SelectDate(Noon(2003, 6, 18), true);
    cal.MarkDate(Noon(2003, 6, 25), true);
    QApplication::processEvents();
    const QImage image = wnd.grab().toImage();
    const QColor black(0, 0, 0), red(255, 0, 0), face = Sys(15), shadow = Sys(16), light = Sys(20);
    struct Case {
        double date;
        // From the outer edge inwards, on the left, top, right and bottom sides.
        std::vector<QColor> leftTop, rightBottom;
    } cases[] = {
        {Noon(2003, 6, 18), {black, shadow, shadow, face}, {black, light, light, face}},
        {Noon(2003, 6, 17), {black, light, light, face}, {black, shadow, shadow, face}},
        {Noon(2003, 6, 25),
         {black, light, light, red, red, red, face},
         {black, shadow, shadow, red, red, red, face}},
    };
    for (const Case& c : cases) {
        const int i = PanelOf(cal, c.date);
        ASSERT_GE(i, 0);
        const platform::Rect r = cal.DayPanel(i).GetRect(); // right and bottom inclusive
        SCOPED_TRACE(Day(c.date));
        // Across the panel's lower part and down its right part, clear of the number at the top left.
        const int y = r.bottom - (r.bottom - r.top) / 4, x = r.right - (r.right - r.left) / 4;
        for (std::size_t k = 0; k < c.leftTop.size(); ++k) {
            const int d = static_cast<int>(k);
            EXPECT_EQ(QColor(image.pixel(r.left + d, y)), c.leftTop[k]) << "left " << d;
            EXPECT_EQ(QColor(image.pixel(x, r.top + d)), c.leftTop[k]) << "top " << d;
            EXPECT_EQ(QColor(image.pixel(r.right - d, y)), c.rightBottom[k]) << "right " << d;
            EXPECT_EQ(QColor(image.pixel(x, r.bottom - d)), c.rightBottom[k]) << "bottom " << d;
        }
    }
}

// A calendar made with its fonts fixed draws with the system font; one that fits its fonts draws the
// day numbers with a font made for its day panels.
TEST_F(CalendarWindow, OnlyACalendarThatFitsItsFontsChangesThemFromTheSystemFont)
{
    const platform::Font system = platform::Font::Stock(platform::SYSTEM_FONT);
    for (const bool fit : {false, true}) {
        SCOPED_TRACE(fit);
        CGXBCalendar cal;
        cal.SetAutoFitFont(fit);
        CGXCalendarWnd wnd(&cal, nullptr);
        Show(cal, wnd, Noon(2003, 6, 15));
        EXPECT_EQ(cal.GetDayFont() == system, !fit);
        EXPECT_EQ(cal.GetTitleFont() == system, !fit);
        EXPECT_EQ(cal.GetDayBarFont() == system, !fit);
    }
}

// Paging the dropped-down calendar to another month and pressing Return gives back the date that was
// selected, not the date that the selected day's panel shows in the new month.
TEST_F(CalendarWindow, PagingAwayFromTheSelectionAndReturnKeepsTheSelectedDate)
{
    GXInstallDateTimeWindows();
    CGXDateTimeWnd row(CGXBDateTimeCtrl::kButtonStyle, nullptr);
    row.Row().SetCustomFormat("M/d/yyyy");
    row.Row().SetDateTime(Noon(2001, 3, 15));
    row.resize(160, 24);
    row.show();
    QApplication::processEvents();
    QTest::keyClick(&row, Qt::Key_F4);
    auto* popup = dynamic_cast<CGXCalendarWnd*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    const platform::Rect next = popup->Calendar().Title().Buttons()[2].rect; // ">"
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier,
                      QPoint((next.left + next.right) / 2, (next.top + next.bottom) / 2));
    EXPECT_EQ(popup->Calendar().Title().GetText(), "Apr 2001");
    QTest::keyClick(popup, Qt::Key_Return);
    ASSERT_TRUE(testenv::WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(Day(row.Row().GetDateTime()), "2001-03-15");
}

// A double click on a day commits under commit-on-click when the class style takes double clicks; a
// calendar whose class style leaves them out takes the second click as another press.
TEST_F(CalendarWindow, ADoubleClickCommitsOnlyWhereTheClassStyleTakesDoubleClicks)
{
    struct NoDoubleClicks : CGXBCalendar {
        unsigned GetClassStyle() const override { return 0; }
    };
    CGXBCalendar plain;
    NoDoubleClicks single;
    CGXBPopupCalendar popup;
    EXPECT_EQ(plain.GetClassStyle(), 0x0008u);
    EXPECT_EQ(popup.GetClassStyle(), 0x0808u);
    struct Case {
        CGXBCalendar* cal;
        bool commits;
    } cases[] = {{&plain, true}, {&single, false}};
    for (const Case& c : cases) {
        std::vector<unsigned> posted;
        CGXCalendarWnd wnd(c.cal, nullptr);
        c.cal->SetCommitOnClick(true); // the panels take the style they are made with
        Show(*c.cal, wnd, Noon(2003, 6, 15));
        c.cal->post = [&posted](unsigned m, unsigned, std::intptr_t) { posted.push_back(m); };
        const platform::Rect r = c.cal->DayPanel(PanelOf(*c.cal, Noon(2003, 6, 18))).GetRect();
        QTest::mouseDClick(&wnd, Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 3, r.top + 3));
        EXPECT_EQ(std::count(posted.begin(), posted.end(), kGXCalCommit), c.commits ? 1 : 0);
        EXPECT_EQ(c.cal->IsVisible(), !c.commits);
    }
}

// Selecting a date and paging by weeks, months and years give the calendar the keyboard focus.
TEST_F(CalendarWindow, SelectingAndPagingTakeTheFocus)
{
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(&dialog);
    CGXBCalendar cal;
    auto* wnd = new CGXCalendarWnd(&cal, &dialog);
    wnd->setMinimumSize(280, 240);
    layout->addWidget(edit);
    layout->addWidget(wnd);
    cal.beep = [] {};
    cal.SetDate(Noon(2003, 6, 15), false);
    cal.Create({0, 0, 280, 240});
    dialog.show();
    ASSERT_TRUE(testenv::WaitForWindowActive(&dialog));
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"SelectDate", [&] { cal.SelectDate(Noon(2003, 6, 18), true); }},
        {"NextWeek", [&] { cal.NextWeek(false); }},
        {"PrevMonth", [&] { cal.PrevMonth(false); }},
        {"NextYear", [&] { cal.NextYear(true); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        edit->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), edit);
        step();
        EXPECT_EQ(QApplication::focusWidget(), wnd);
    }
}

// Every calendar answers its window's place on the screen in the one rectangle they share: a top
// window its frame, a child window its place inside its parent; a calendar without a window none.
TEST_F(CalendarWindow, EveryCalendarAnswersItsScreenPlaceInOneSharedRectangle)
{
    CGXBCalendar topCal, childCal, alone;
    CGXCalendarWnd top(&topCal, nullptr);
    Show(topCal, top, Noon(2001, 3, 15));
    top.move(40, 30);
    QWidget parent;
    parent.setGeometry(300, 200, 400, 300);
    CGXCalendarWnd child(&childCal, &parent);
    child.setGeometry(15, 25, 280, 240);
    parent.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&parent));
    ASSERT_TRUE(testenv::WaitFor([&] { return top.pos() == QPoint(40, 30); }));

    const QRect frame = top.frameGeometry();
    const platform::Rect& shared = topCal.GetScreenRect();
    EXPECT_EQ(shared, (platform::Rect{frame.left(), frame.top(), frame.left() + frame.width(),
                                      frame.top() + frame.height()}));
    const QPoint origin = parent.mapToGlobal(QPoint(15, 25));
    const platform::Rect& childRect = childCal.GetScreenRect();
    EXPECT_EQ(&childRect, &shared);
    EXPECT_EQ(shared, (platform::Rect{origin.x(), origin.y(), origin.x() + 280, origin.y() + 240}));
    EXPECT_EQ(&alone.GetScreenRect(), &shared);
    EXPECT_EQ(shared, platform::Rect{});
}

namespace {

// A window that records the messages posted to it.
class MessageLog : public platform::Window {
public:
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM) override
    {
        messages.push_back({msg, static_cast<unsigned>(wp)});
        return 0;
    }
    std::vector<std::pair<unsigned, unsigned>> messages;
};

} // namespace

// The calendar's messages go to its notification window: the parent it was made in, then any
// window it is given; once that window is gone nothing is posted. A cancel hides the calendar.
TEST_F(CalendarWindow, MessagesGoToTheNotificationWindowItIsGiven)
{
    MessageLog parent;
    CGXBCalendar cal;
    CGXCalendarWnd wnd(&cal, &parent);
    EXPECT_EQ(cal.GetNotifyWnd(), &parent);
    parent.resize(300, 260);
    parent.show();
    Show(cal, wnd, Noon(2001, 3, 15));
    ASSERT_TRUE(wnd.isVisible());
    cal.SelectDate(Noon(2001, 3, 20), true);
    ASSERT_TRUE(testenv::WaitFor([&] { return !parent.messages.empty(); }));
    EXPECT_EQ(parent.messages.front(), (std::pair<unsigned, unsigned>{kGXCalSelect, 1}));

    auto other = std::make_unique<MessageLog>();
    cal.SetNotifyWnd(other.get());
    EXPECT_EQ(cal.GetNotifyWnd(), other.get());
    parent.messages.clear();
    wnd.setFocus();
    QTest::keyClick(&wnd, Qt::Key_Escape);
    ASSERT_TRUE(testenv::WaitFor([&] { return !other->messages.empty(); }));
    EXPECT_EQ(other->messages.front(), (std::pair<unsigned, unsigned>{kGXCalCancel, 0}));
    EXPECT_TRUE(parent.messages.empty());
    EXPECT_FALSE(wnd.isVisible()); // the cancel hides the calendar

    other.reset();
    wnd.show();
    ASSERT_TRUE(wnd.isVisible());
    QTest::keyClick(&wnd, Qt::Key_Escape);
    EXPECT_FALSE(wnd.isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(parent.messages.empty());
}

// CreatePopup sizes the calendar to its content and opens it beside the anchor (below-left with
// style bit 0, below-right without), owned by the given window and reporting to it; it takes the
// focus, Escape cancels and hides it, and deleting the calendar destroys its window.
TEST_F(CalendarWindow, CreatePopupOpensBesideTheAnchorOwnedByItsParent)
{
    GXInstallDateTimeWindows();
    MessageLog owner;
    owner.setGeometry(50, 50, 400, 300);
    owner.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&owner));
    const platform::Rect anchor{100, 100, 200, 120};
    struct Case {
        unsigned style;
        QPoint place;
    };
    for (const Case& c : {Case{1, {100, 120}}, Case{0, {200, 120}}}) {
        SCOPED_TRACE(c.style);
        owner.messages.clear();
        auto cal = std::make_unique<CGXBPopupCalendar>();
        cal->SetDate(Noon(2001, 3, 15), false);
        EXPECT_TRUE(cal->IsFixedSize());
        ASSERT_TRUE(
            cal->CreatePopup(CGXBPopupCalendar::kStylePopup | CGXBPopupCalendar::kStyleVisible | c.style,
                             anchor, &owner, nullptr));
        EXPECT_FALSE(cal->IsFixedSize());
        EXPECT_TRUE(cal->IsCreated());
        EXPECT_EQ(cal->GetNotifyWnd(), &owner);
        QPointer<QWidget> popup = QApplication::activePopupWidget();
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->parentWidget(), &owner);
        EXPECT_EQ(popup->pos(), c.place);
        EXPECT_EQ(popup->size(), QSize(cal->GetClientRect().Width(), cal->GetClientRect().Height()));
        EXPECT_GT(popup->width(), 0);
        ASSERT_TRUE(testenv::WaitFor([&] { return QApplication::focusWidget() == popup; }));

        QTest::keyClick(popup, Qt::Key_Escape);
        ASSERT_TRUE(testenv::WaitFor([&] { return !owner.messages.empty(); }));
        EXPECT_EQ(owner.messages.front(), (std::pair<unsigned, unsigned>{kGXCalCancel, 0}));
        EXPECT_FALSE(popup->isVisible());
        cal.reset();
        EXPECT_FALSE(popup);
    }
}
