// The month calendar as a model: the six-week grid, paging within the year range, selection, marks,
// the keyboard and the messages it posts, en-US pinned.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/widgets/gx_calendar.h"
#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/engine/gx_library_state.h"
#include "platform/archive.h"
#include "platform/messages.h"
#include "values/zr_time.h"
#include "tests/grid/grid_locale_fixture.h"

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

class Calendar : public grid_test::PinnedLocale {
protected:
    // The names are those of the locale recorded at start-up: en-US, as the program would record it.
    void SetUp() override
    {
        Pin("en-US");
        GXInitNameLocale();
    }
    // A created calendar showing the month of date with date selected.
    void Open(CGXBCalendar& cal, double date, bool select = true)
    {
        cal.post = [this](unsigned m, unsigned w, std::intptr_t) { posted.push_back({m, w}); };
        cal.beep = [this] { ++beeps; };
        cal.SetDate(date, false);
        cal.Create({0, 0, 280, 240});
        if (select)
            cal.SelectDate(date, true);
        posted.clear();
    }
    struct Msg {
        unsigned message, wParam;
        bool operator==(const Msg&) const = default;
    };
    std::vector<Msg> posted;
    int beeps = 0;
};

TEST_F(Calendar, GridStartsOnTheFirstDayOfTheWeekAndGreysOtherMonths)
{
    CGXBCalendar cal;
    Open(cal, Noon(2003, 6, 15), false); // 1 June 2003 is a Sunday
    EXPECT_EQ(Day(cal.DayPanel(0).GetDate()), "2003-06-01");
    EXPECT_FALSE(cal.DayPanel(0).IsOtherMonth());
    EXPECT_EQ(Day(cal.DayPanel(29).GetDate()), "2003-06-30");
    EXPECT_TRUE(cal.DayPanel(30).IsOtherMonth());
    EXPECT_EQ(Day(cal.DayPanel(41).GetDate()), "2003-07-12");
    EXPECT_EQ(cal.DayPanel(41).GetStyle(), 0x101u); // no bands, grey number
    EXPECT_EQ(cal.Title().GetText(), "June 2003");

    cal.SetFirstDayOfWeek(2, false); // Monday first: the week before holds 26 ... 31 May
    EXPECT_EQ(Day(cal.DayPanel(0).GetDate()), "2003-05-26");
    EXPECT_EQ(cal.DayBar().ColumnName(1), "Mon");
    EXPECT_EQ(cal.DayBar().ColumnName(7), "Sun");

    // Other months' days cannot be marked; clicking one shows its month and selects it there.
    cal.SetFirstDayOfWeek(1, false);
    EXPECT_FALSE(cal.DayPanel(35).SetMarked(true, false));
    const platform::Rect r = cal.DayPanel(35).GetRect(); // 6 July
    cal.OnLButtonDown(r.left + 2, r.top + 2);
    EXPECT_EQ(cal.Title().GetText(), "July 2003");
    EXPECT_EQ(Day(cal.GetSelectedDate()), "2003-07-06");
}

// Day and month names come from the locale recorded at the library's start-up: a locale pinned
// later changes them only once it is recorded.
TEST_F(Calendar, DayAndMonthNamesAreThoseOfTheLocaleRecordedAtStartUp)
{
    platform::LocaleRecord french = grid_test::AmericanRecord();
    french.dayNames[0] = "dimanche";
    french.abbreviatedDayNames[1] = "lun.";
    french.monthNames[5] = "juin";
    french.abbreviatedMonthNames[5] = "juin";
    platform::PinLocaleRecord(french);
    std::string name;
    ASSERT_TRUE(GXGetDayName(name, 1, true));
    EXPECT_EQ(name, "Sunday") << "the locale recorded before";
    CGXBCalendar cal;
    Open(cal, Noon(2003, 6, 15), false);
    EXPECT_EQ(cal.Title().GetText(), "June 2003");

    GXInitLibrary(nullptr); // the start-up records the locale of now
    Pin("en-US");
    ASSERT_TRUE(GXGetDayName(name, 1, true));
    EXPECT_EQ(name, "dimanche");
    ASSERT_TRUE(GXGetDayName(name, 2, false));
    EXPECT_EQ(name, "lun.");
    ASSERT_TRUE(GXGetMonthName(name, 6, true));
    EXPECT_EQ(name, "juin");
    CGXBCalendar recorded;
    Open(recorded, Noon(2003, 6, 15), false);
    EXPECT_EQ(recorded.Title().GetText(), "juin 2003");

    GXInitNameLocale(); // en-US again for the tests that follow
    ASSERT_TRUE(GXGetMonthName(name, 6, true));
    EXPECT_EQ(name, "June");
}

TEST_F(Calendar, PagingKeepsWithinTheYearRange)
{
    struct Case {
        double from;
        bool (CGXBCalendar::*move)(bool);
        const char* to; // "beep" when refused
    } cases[] = {
        {Noon(2399, 6, 15), &CGXBCalendar::NextYear, "2400-06-15"},
        {Noon(2399, 12, 31), &CGXBCalendar::NextYear, "beep"},
        {Noon(2400, 3, 1), &CGXBCalendar::NextYear, "beep"},
        {Noon(1400, 6, 15), &CGXBCalendar::PrevYear, "beep"},
        {Noon(1400, 12, 15), &CGXBCalendar::PrevYear, "1399-12-15"},
        {Noon(2000, 2, 29), &CGXBCalendar::NextYear, "2001-02-28"},
        {Noon(2000, 2, 29), &CGXBCalendar::PrevYear, "1999-02-28"},
        {Noon(2001, 1, 31), &CGXBCalendar::NextMonth, "2001-02-01"},
        {Noon(2001, 3, 15), &CGXBCalendar::PrevMonth, "2001-02-01"},
        {Noon(2001, 12, 31), &CGXBCalendar::NextDay, "2002-01-01"},
        {Noon(1900, 3, 1), &CGXBCalendar::PrevWeek, "1900-02-22"},
    };
    for (const Case& c : cases) {
        CGXBCalendar cal;
        Open(cal, c.from);
        beeps = 0;
        const bool moved = (cal.*c.move)(true);
        if (std::string(c.to) == "beep") {
            EXPECT_FALSE(moved) << Day(c.from);
            EXPECT_EQ(beeps, 1) << Day(c.from);
            EXPECT_EQ(Day(cal.GetSelectedDate()), Day(c.from));
        } else {
            EXPECT_TRUE(moved) << Day(c.from);
            EXPECT_EQ(Day(cal.GetSelectedDate()), c.to) << Day(c.from);
            EXPECT_EQ(Day(cal.GetDate()).substr(0, 7), std::string(c.to).substr(0, 7));
        }
    }
    CGXBCalendar none; // moving a selection that does not exist beeps
    Open(none, Noon(2001, 3, 15), false);
    EXPECT_FALSE(none.NextMonth(true));
    EXPECT_EQ(beeps, 1);
}

TEST_F(Calendar, KeysSelectPageCommitAndCancel)
{
    CGXBCalendar cal;
    Open(cal, Noon(2001, 3, 15));
    EXPECT_TRUE(cal.OnKeyDown(platform::VK_NEXT, false));
    EXPECT_EQ(Day(cal.GetSelectedDate()), "2001-04-01");
    cal.OnKeyDown(platform::VK_END, false);
    EXPECT_EQ(Day(cal.GetSelectedDate()), "2001-04-30");
    cal.OnKeyDown(platform::VK_RIGHT, true); // Ctrl: a month
    EXPECT_EQ(Day(cal.GetSelectedDate()), "2001-05-01");
    cal.OnKeyDown(platform::VK_DOWN, false);
    EXPECT_EQ(Day(cal.GetSelectedDate()), "2001-05-08");
    cal.OnKeyDown(platform::VK_HOME, false);
    EXPECT_EQ(Day(cal.GetSelectedDate()), "2001-05-01");
    posted.clear();
    cal.OnKeyDown(platform::VK_RETURN, false);
    EXPECT_EQ(posted, (std::vector<Msg>{{kGXCalCommit, 0}}));
    EXPECT_FALSE(cal.IsVisible());

    CGXBCalendar esc;
    Open(esc, Noon(2001, 3, 15));
    esc.OnKeyDown(platform::VK_ESCAPE, false);
    EXPECT_EQ(posted, (std::vector<Msg>{{kGXCalCancel, 0}}));
    EXPECT_FALSE(esc.IsVisible());

    CGXBCalendar never; // Return before any selection cancels
    Open(never, Noon(2001, 3, 15), false);
    never.OnKeyDown(platform::VK_RETURN, false);
    EXPECT_EQ(posted, (std::vector<Msg>{{kGXCalCancel, 0}}));

    CGXBCalendar deaf; // without the keyboard bit keys do nothing at all
    Open(deaf, Noon(2001, 3, 15));
    EXPECT_TRUE(deaf.SetKeyboard(false) == false);
    EXPECT_FALSE(deaf.OnKeyDown(platform::VK_ESCAPE, false));
    EXPECT_FALSE(deaf.OnKeyDown(platform::VK_NEXT, false));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(Day(deaf.GetSelectedDate()), "2001-03-15");
}

// Each named behaviour bit: its setter answers the bit's previous state and its query reads it back
// (the two "fixed" queries answer the bit cleared), and the bit is the one the calendar acts on.
TEST_F(Calendar, NamedStyleBitsAnswerTheirPreviousStateAndAct)
{
    struct Bit {
        unsigned bit;
        bool (CGXBCalendar::*set)(bool);
        bool (CGXBCalendar::*get)() const;
        bool inverted; // the query answers true when the bit is clear
    };
    const Bit bits[] = {
        {CGXBCalendar::kFitFonts, &CGXBCalendar::SetAutoFitFont, &CGXBCalendar::IsFixedFont, true},
        {CGXBCalendar::kSizeToContent, &CGXBCalendar::SetSizeToContent, &CGXBCalendar::IsFixedSize, true},
        {CGXBCalendar::kCommitOnSelect, &CGXBCalendar::SetCommitOnSelect, &CGXBCalendar::GetCommitOnSelect,
         false},
        {CGXBCalendar::kMonthButtons, &CGXBCalendar::SetMonthButtons, &CGXBCalendar::GetMonthButtons, false},
        {CGXBCalendar::kYearButtons, &CGXBCalendar::SetYearButtons, &CGXBCalendar::GetYearButtons, false},
        {CGXBCalendar::kFixedMonth, &CGXBCalendar::SetFixedMonth, &CGXBCalendar::GetFixedMonth, false},
        {CGXBCalendar::kCommitOnClick, &CGXBCalendar::SetCommitOnClick, &CGXBCalendar::GetCommitOnClick,
         false},
    };
    for (const Bit& b : bits) {
        SCOPED_TRACE(b.bit);
        CGXBCalendar cal;
        const bool was = (cal.GetCalendarStyle() & b.bit) != 0;
        EXPECT_EQ((cal.*b.set)(!was), was);
        EXPECT_EQ((cal.GetCalendarStyle() & b.bit) != 0, !was);
        EXPECT_EQ((cal.*b.get)(), b.inverted ? was : !was);
        EXPECT_EQ(cal.GetCalendarStyle() & ~b.bit, 0x39C000u & ~b.bit); // no other bit moved
    }
    CGXBCalendar keys;
    EXPECT_TRUE(keys.GetKeyboard());
    EXPECT_FALSE(keys.SetKeyboard(false)); // the previous state inverted
    EXPECT_FALSE(keys.GetKeyboard());
    EXPECT_TRUE(keys.SetKeyboard(true));

    // The fixed month holds the shown month once the calendar is made.
    CGXBCalendar fixed;
    Open(fixed, Noon(2001, 3, 15));
    fixed.SetFixedMonth(true);
    EXPECT_FALSE(fixed.SetDate(Noon(2001, 7, 1), false));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Day(fixed.GetDate()), "2001-03-15");
    fixed.SetFixedMonth(false);
    EXPECT_TRUE(fixed.SetDate(Noon(2001, 7, 1), false));
    EXPECT_EQ(Day(fixed.GetDate()), "2001-07-01");
}

TEST_F(Calendar, MarksStayAscendingWithoutDuplicates)
{
    CGXBCalendar cal;
    Open(cal, Noon(2001, 3, 15));
    cal.MarkDate(Noon(2001, 3, 20), true);
    cal.MarkDate(Noon(2001, 3, 2), true);
    cal.MarkDate(Noon(2001, 3, 20), true);
    cal.MarkDate(Noon(1999, 1, 1), true); // not shown: only the list
    double out[8];
    ASSERT_EQ(cal.GetMarkedDates(out, 8), 3);
    EXPECT_EQ(Day(out[0]), "1999-01-01");
    EXPECT_EQ(Day(out[1]), "2001-03-02");
    EXPECT_EQ(Day(out[2]), "2001-03-20");
    EXPECT_EQ(cal.GetMarkedDates(out, 1), 1);
    const std::vector<Msg> marks{{kGXCalMark, 1}, {kGXCalMark, 1}, {kGXCalMark, 1}};
    EXPECT_EQ(posted, marks);
    cal.ToggleMark(Noon(2001, 3, 20));
    EXPECT_EQ(cal.GetMarkedCount(), 2);
    CGXBCalendar empty;
    EXPECT_EQ(empty.GetMarkedDates(out, 8), 0);

    // Marking and toggling set the caller's date to 12:00 of its day.
    const std::pair<const char*, bool (*)(CGXBCalendar&, double&)> calls[] = {
        {"MarkDate", [](CGXBCalendar& c, double& d) { return c.MarkDate(d, true); }},
        {"ToggleMark", [](CGXBCalendar& c, double& d) { return c.ToggleMark(d); }},
        {"ToggleSelect", [](CGXBCalendar& c, double& d) { return c.ToggleSelect(d); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        double evening = Noon(2001, 3, 21) + 0.3; // 19:12
        EXPECT_TRUE(call(cal, evening));
        EXPECT_EQ(evening, Noon(2001, 3, 21));
    }
}

TEST_F(Calendar, PopupCommitsOrCancelsWhenItLosesActivation)
{
    CGXBPopupCalendar on;
    Open(on, Noon(2001, 3, 15));
    on.OnDeactivate();
    EXPECT_EQ(posted, (std::vector<Msg>{{kGXCalCommit, 0}}));
    posted.clear();
    CGXBPopupCalendar off;
    Open(off, Noon(2001, 3, 15));
    EXPECT_EQ(off.SetAutoCommit(2), 1);
    off.OnDeactivate();
    EXPECT_EQ(posted, (std::vector<Msg>{{kGXCalCancel, 0}}));

    // Placed below the anchor, above it near the bottom, leftwards near the right edge.
    const platform::Size size{200, 150}, screen{1024, 768};
    struct Case {
        platform::Rect anchor;
        platform::Rect placed;
    } cases[] = {
        {{100, 100, 300, 120}, {100, 120, 300, 270}},
        {{100, 700, 300, 720}, {100, 550, 300, 700}},
        {{900, 100, 1000, 120}, {800, 120, 1000, 270}},
    };
    for (const Case& c : cases) {
        const platform::Rect r = CGXBPopupCalendar::PlacePopup(c.anchor, size, screen, 1);
        EXPECT_EQ(r.left, c.placed.left);
        EXPECT_EQ(r.top, c.placed.top);
        EXPECT_EQ(r.right, c.placed.right);
        EXPECT_EQ(r.bottom, c.placed.bottom);
    }
}

TEST_F(Calendar, PanelsComputeTheirBandsAndTitleButtons)
{
    CGXBCalendar owner;
    CGXBPanel panel;
    panel.Init({0, 0, 30, 20}, &owner, 0, 0, true, true, 0x17F, 0x39C000, 2);
    EXPECT_EQ(panel.GetBevelInset(), 1);
    EXPECT_EQ(panel.GetMarkInset(), 3);
    EXPECT_EQ(panel.GetContentInset(), 5);
    panel.SetSelected(false, false);
    EXPECT_EQ(panel.GetContentInset(), 5);
    panel.SetStyle(0x101);
    EXPECT_EQ(panel.GetContentInset(), 0);
    EXPECT_FALSE(panel.HitTest({30, 10})); // the right edge does not hit
    EXPECT_TRUE(panel.HitTest({29, 19}));
    EXPECT_EQ(panel.GetBevelWidth(), 2);

    // A day's border is the content inset it has when selected and marked; its state stays.
    CGXBDayBox day;
    day.Init({0, 0, 30, 20}, &owner, 0, 0, false, false, 0x17F, 0x39C000, 2);
    EXPECT_EQ(day.GetBorderSize().cx, 5);
    EXPECT_EQ(day.GetBorderSize().cy, 5);
    EXPECT_FALSE(day.IsSelected());
    EXPECT_FALSE(day.IsMarked());
    EXPECT_EQ(day.GetContentInset(), 3);

    CGXBCalendar cal;
    Open(cal, Noon(2001, 3, 15));
    cal.Title().SetRect({0, 0, 200, 50});
    const auto& b = cal.Title().Buttons();
    EXPECT_EQ(b[0].rect.left, 10); // "<<" 5 % to 15 %
    EXPECT_EQ(b[0].rect.right, 30);
    EXPECT_EQ(b[1].rect.left, 30); // "<" 15 % to 25 %
    EXPECT_EQ(b[2].rect.right, 170);
    EXPECT_EQ(b[3].rect.right, 190);
    EXPECT_EQ(b[0].rect.top, 10);
    EXPECT_EQ(b[0].rect.bottom, 40);
    cal.OnCommand(kGXCalNextYear);
    EXPECT_EQ(cal.Title().GetText(), "March 2002");
}

// The forms taking a time stamp (its local date) or a time span (days, hours, minutes, seconds) leave
// the calendar as the date forms do: selection, display, marks and the messages posted.
TEST_F(Calendar, TheTimeStampAndTimeSpanFormsActAsTheDateForms)
{
    struct Case {
        const char* name;
        std::function<bool(CGXBCalendar&)> byTime, byDate;
        double start = Noon(2001, 3, 15);
    };
    // 00:30 local on 21 March (the test zone is east of Greenwich, so its UTC day is the 20th).
    const CZRTime pastMidnight(2001, 3, 21, 0, 30, 0, 0);
    const Case cases[] = {
        {"MoveSelection 40 days",
         [](CGXBCalendar& c) { return c.MoveSelection(CZRTimeSpan(40, 0, 0, 0, 0)); },
         [](CGXBCalendar& c) { return c.MoveSelection(40.0); }},
        {"MoveSelection 36 hours",
         [](CGXBCalendar& c) { return c.MoveSelection(CZRTimeSpan(0, 36, 0, 0, 0)); },
         [](CGXBCalendar& c) { return c.MoveSelection(1.5); }},
        {"MoveSelection back 3 days 23:59:59",
         [](CGXBCalendar& c) { return c.MoveSelection(CZRTimeSpan(-3, -23, -59, -59, 0)); },
         [](CGXBCalendar& c) { return c.MoveSelection(-(3 + 86399.0 / 86400)); }},
        {"MoveSelection out of range",
         [](CGXBCalendar& c) { return c.MoveSelection(CZRTimeSpan(700, 0, 0, 0, 0)); },
         [](CGXBCalendar& c) { return c.MoveSelection(700.0); }, Noon(2399, 3, 15)},
        {"MoveDisplay a year", [](CGXBCalendar& c) { return c.MoveDisplay(CZRTimeSpan(365, 0, 0, 0, 0)); },
         [](CGXBCalendar& c) { return c.MoveDisplay(365.0); }},
        {"SelectDate", [&](CGXBCalendar& c) { return c.SelectDate(pastMidnight, true); },
         [](CGXBCalendar& c) { return c.SelectDate(Noon(2001, 3, 21), true); }},
        {"ToggleSelect", [&](CGXBCalendar& c) { return c.ToggleSelect(pastMidnight); },
         [](CGXBCalendar& c) { return c.ToggleSelect(Noon(2001, 3, 21)); }},
        {"MarkDate", [&](CGXBCalendar& c) { return c.MarkDate(pastMidnight, true); },
         [](CGXBCalendar& c) { return c.MarkDate(Noon(2001, 3, 21), true); }},
        {"ToggleMark", [&](CGXBCalendar& c) { return c.ToggleMark(pastMidnight); },
         [](CGXBCalendar& c) { return c.ToggleMark(Noon(2001, 3, 21)); }},
        {"SetDate", [](CGXBCalendar& c) { return c.SetDate(CZRTime(2002, 7, 1, 0, 10, 0, 0), false); },
         [](CGXBCalendar& c) { return c.SetDate(Noon(2002, 7, 1), false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGXBCalendar byTime, byDate;
        Open(byTime, c.start);
        const bool answer = c.byTime(byTime);
        const std::vector<Msg> timePosts = posted;
        const int timeBeeps = beeps;
        Open(byDate, c.start);
        beeps = 0;
        EXPECT_EQ(answer, c.byDate(byDate));
        EXPECT_EQ(timePosts, posted);
        EXPECT_EQ(timeBeeps, beeps);
        EXPECT_EQ(answer, c.start == Noon(2001, 3, 15));
        EXPECT_EQ(Day(byTime.GetDate()), Day(byDate.GetDate()));
        EXPECT_EQ(Day(byTime.GetSelectedDate()), Day(byDate.GetSelectedDate()));
        EXPECT_EQ(byTime.GetSelectedPanel() - &byTime.DayPanel(0),
                  byDate.GetSelectedPanel() - &byDate.DayPanel(0));
        double a[4], b[4];
        ASSERT_EQ(byTime.GetMarkedDates(a, 4), byDate.GetMarkedDates(b, 4));
        for (int i = 0; i < byTime.GetMarkedCount(); ++i)
            EXPECT_EQ(a[i], b[i]);
        beeps = 0;
    }
    EXPECT_EQ(CGXBCalendar::DaysOfSpan(CZRTimeSpan(2, 6, 0, 0, 0)), 2.25);
    EXPECT_EQ(Day(CGXBCalendar::DateOfTime(pastMidnight)), "2001-03-21");
}

// The panels have run-time class records with schema 0x100 and are made by name; the day bar
// reports the panel's record.
TEST_F(Calendar, PanelsHaveClassRecordsAndAreMadeByName)
{
    EXPECT_EQ(CGXBPanel::kClass.m_pBaseClass, &platform::ArchiveObject::kClass);
    for (const char* name : {"CGXBPanel", "CGXBCalTitle", "CGXBDayBox"}) {
        SCOPED_TRACE(name);
        const platform::ArchiveClass* found = platform::ArchiveClass::FromName(name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->m_wSchema, 0x100u);
        std::unique_ptr<platform::ArchiveObject> made(found->CreateObject());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetRuntimeClass(), found);
        EXPECT_TRUE(made->IsKindOf(&CGXBPanel::kClass));
        EXPECT_NE(dynamic_cast<CGXBPanel*>(made.get()), nullptr);
    }
    EXPECT_TRUE(CGXBDayBox().IsKindOf(&CGXBPanel::kClass));
    EXPECT_EQ(CGXBDayBar().GetRuntimeClass(), &CGXBPanel::kClass);
}

// The calendar and its popup form have run-time class records with schema 0x100, are made by name,
// and write nothing to an archive.
TEST_F(Calendar, ClassRecordsMakeCalendarsByNameThatArchiveNothing)
{
    const platform::ArchiveClass& cal = CGXBCalendar::kClass;
    EXPECT_STREQ(cal.m_lpszClassName, "CGXBCalendar");
    EXPECT_EQ(cal.m_wSchema, 0x100u);
    ASSERT_NE(cal.m_pBaseClass, nullptr);
    EXPECT_STREQ(cal.m_pBaseClass->m_lpszClassName, "CWnd");
    const platform::ArchiveClass& popup = CGXBPopupCalendar::kClass;
    EXPECT_STREQ(popup.m_lpszClassName, "CGXBPopupCalendar");
    EXPECT_EQ(popup.m_wSchema, 0x100u);
    EXPECT_EQ(popup.m_pBaseClass, &cal);

    for (const char* name : {"CGXBCalendar", "CGXBPopupCalendar"}) {
        SCOPED_TRACE(name);
        const platform::ArchiveClass* found = platform::ArchiveClass::FromName(name);
        ASSERT_NE(found, nullptr);
        std::unique_ptr<platform::ArchiveObject> made(found->CreateObject());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetRuntimeClass(), found);
        EXPECT_TRUE(made->IsKindOf(&CGXBCalendar::kClass));
        EXPECT_TRUE(made->IsKindOf(&GXWndRuntimeClass));
        EXPECT_TRUE(made->IsSerializable());
        auto* made_cal = dynamic_cast<CGXBCalendar*>(made.get());
        ASSERT_NE(made_cal, nullptr);
        const bool isPopup = found == &popup;
        EXPECT_EQ(made_cal->GetCalendarStyle(), isPopup ? 0x39C100u : 0x39C000u);
        EXPECT_EQ(made_cal->GetClassStyle(), isPopup ? 0x808u : 0x8u);

        platform::MemoryStream stream;
        {
            platform::Archive out(stream, platform::Archive::store);
            made->Serialize(out);
        }
        EXPECT_EQ(stream.GetLength(), 0u);
        stream.Seek(0);
        platform::Archive in(stream, platform::Archive::load);
        EXPECT_NO_THROW(made->Serialize(in));
    }
    EXPECT_FALSE(CGXBCalendar().IsKindOf(&CGXBPopupCalendar::kClass));
}

} // namespace
