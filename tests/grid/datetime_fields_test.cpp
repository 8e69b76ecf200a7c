// The date/time field row as a model: format pictures into fields, the rules of each field, the range
// check, typing, type-ahead of names and the spin's repeat on a manual clock, en-US pinned, UTC zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "grid/controls/widgets/gx_calendar.h"
#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/engine/gx_library_state.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "tests/grid/grid_locale_fixture.h"

namespace {

// Builds the date number that the tests start from and compare with. A refused date is recorded
// with EXPECT because ASSERT cannot be used in a function that returns a value, so the test goes
// on with whatever out holds.
double D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    double out = kGXInvalidDate;
    EXPECT_TRUE(GXMakeDate(y, mo, d, h, mi, s, out)) << y << "-" << mo << "-" << d;
    return out;
}

// Turns a date number into fixed-width text, so results are compared to the second and not as raw
// doubles. A number that GXSplitDate refuses becomes "invalid", which the tests use as an expected
// result too.
std::string Show(double v)
{
    GXDateParts p;
    if (!GXSplitDate(v, p))
        return "invalid";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

// Periodic timers on a manual clock: Run fires every timer that is due, in time order.
class ManualTimers : public CGXBDTTimerHost {
public:
    // Keeps a reference to the clock, so the clock has to outlive this host.
    explicit ManualTimers(platform::ManualClock& clock) : m_clock(clock) {}
    unsigned Start(unsigned ms) override
    {
        // Ids start at 1, which leaves 0 free to mean that no timer is due in Advance.
        const unsigned id = ++m_next;
        // The first firing comes one whole period after the start, measured on the manual clock.
        m_timers[id] = {ms, m_clock.TickCount() + ms};
        return id;
    }
    void Stop(unsigned id) override { m_timers.erase(id); }
    // Moves the clock from one due time to the next and fires there. With one timer of 100 ms,
    // Advance(250) fires at 100 and at 200 and leaves the clock at 250. A period has to be above
    // 0, or the timer stays due and the loop does not end.
    void Advance(unsigned ms)
    {
        const std::uint32_t end = m_clock.TickCount() + ms;
        // The map is searched afresh on each pass because a fired handler may start or stop
        // timers, which would upset an iterator kept across the call.
        for (;;) {
            unsigned due = 0;
            // One past the end, so that a timer due exactly at the end still passes the strict
            // comparison below. Of two timers due at the same tick the lower id fires first, as
            // the map is ordered by id.
            std::uint32_t when = end + 1;
            for (auto& [id, t] : m_timers) {
                if (t.due <= end && t.due < when) {
                    when = t.due;
                    due = id;
                }
            }
            if (!due)
                break;
            // The clock reaches the due time before the handler runs, so a timer started inside
            // the handler counts from that tick and not from the end of the whole advance.
            m_clock.Advance(when - m_clock.TickCount());
            // The next due time is set before the handler is called. The handler may stop this
            // timer, and indexing the map after that would create it again as an empty entry.
            // Adding to the old due time also keeps the period free of drift.
            m_timers[due].due += m_timers[due].period;
            GXGadgetTimerFired(due);
        }
        // Covers what is left after the last firing, or the whole span if nothing was due.
        m_clock.Advance(end - m_clock.TickCount());
    }

private:
    // The period is a length in milliseconds, while due is an absolute tick count of the clock.
    struct Timer {
        unsigned period;
        std::uint32_t due;
    };
    platform::ManualClock& m_clock;
    std::map<unsigned, Timer> m_timers;
    unsigned m_next = 0;
};

// Shared ground for the tests: the locale, the zone, the clock and the timer host are fixed here,
// so no result depends on the machine or on real waiting time.
class DateTimeFields : public grid_test::PinnedLocale {
protected:
    void SetUp() override
    {
        Pin("en-US");
        // The C library takes up the new zone with tzset, so the call has to follow setenv.
        setenv("TZ", "UTC", 1);
        tzset();
        // The host that was there before is kept, because the one installed here is a member and
        // dies with the fixture.
        m_previous = GXSetGadgetTimerHost(&m_timers);
    }
    void TearDown() override
    {
        // The old host goes back while m_timers still exists, so the library is not left with a
        // pointer to a destroyed object.
        GXSetGadgetTimerHost(m_previous);
        grid_test::PinnedLocale::TearDown();
    }
    // A row with the custom format, showing value, its current field the first with that id.
    void Make(CGXBDateTimeCtrl& row, const std::string& format, double value, unsigned style = 0)
    {
        // The format and the value are given before CreateEx, so the row is created with both.
        // This order matters for a value that cannot be shown: it is stored here, while a row
        // already shown keeps its old date.
        row.SetCustomFormat(format);
        row.SetDateTime(value);
        row.CreateEx(style);
        // Beeps are counted in the fixture and not per row, so a test with two rows sees their
        // sum.
        row.onBeep = [this] { ++beeps; };
    }
    // Finds the first gadget with the id, or gives -1. A format may hold an id twice: "hhh" gives
    // two gadgets with id 1, and the first is the one found.
    static int IndexOf(const CGXBDateTimeCtrl& row, int fieldId)
    {
        for (int i = 0; i < static_cast<int>(row.Gadgets().size()); ++i) {
            if (row.Gadgets()[static_cast<std::size_t>(i)]->GetFieldId() == fieldId)
                return i;
        }
        return -1;
    }
    // Makes the field current as well as returning it, since characters sent to the row go to its
    // current field. The format has to contain the id.
    static CGXBDTGadget& Field(CGXBDateTimeCtrl& row, int fieldId)
    {
        const int i = IndexOf(row, fieldId);
        EXPECT_GE(i, 0);
        row.SetCurrentField(i);
        return *row.Gadget(i);
    }
    // Joins the gadget texts in row order, literals included, which gives the text a user would
    // read.
    static std::string Text(const CGXBDateTimeCtrl& row)
    {
        std::string text;
        for (const auto& g : row.Gadgets())
            text += g->GetText();
        return text;
    }

    // The order of these members matters. The scope and the timer host both refer to the clock, so
    // it is built first and destroyed last.
    platform::ManualClock m_clock{0, 0};
    platform::ScopedClock m_scoped{m_clock};
    ManualTimers m_timers{m_clock};
    CGXBDTTimerHost* m_previous = nullptr;
    int beeps = 0;
};

TEST_F(DateTimeFields, FormatPicturesBecomeFieldsAndLiterals)
{
    // Literals have the id -1. A run of letters longer than the longest picture splits: "ddddd" is
    // read as dddd and d, giving Sunday and 7, and "hhh" as hh and h, giving 02 and 2. A doubled
    // quote adds no text, "gg" leaves no field, and an unclosed quote runs to the end of the
    // format. Quoted text and a space beside it stay two literals.
    struct Case {
        const char* format;
        std::vector<int> ids;
        const char* text; // of 2000-05-07 14:05:09 (a Sunday)
    } cases[] = {
        {"M/d/yyyy", {128, -1, 32, -1, 1024}, "5/7/2000"},
        {"h:mm:ss tt", {1, -1, 4, -1, 8, -1, 16}, "2:05:09 PM"},
        {"ddddd", {64, 32}, "Sunday7"},
        {"yyyyy", {1024, 512}, "20000"},
        {"hhh", {1, 1}, "022"},
        {"'on' ddd", {-1, -1, 64}, "on Sun"},
        {"d' of 'MMMM", {32, -1, 256}, "7 of May"},
        {"d.''M", {32, -1, 128}, "7.5"},
        {"''dd", {32}, "07"},
        {"gg MMM", {-1, 256}, " May"},
        {"t", {16}, "P"},
        {"dd 'open", {32, -1, -1}, "07 open"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        CGXBDateTimeCtrl row;
        Make(row, c.format, D(2000, 5, 7, 14, 5, 9));
        std::vector<int> ids;
        for (const auto& g : row.Gadgets())
            ids.push_back(g->GetFieldId());
        EXPECT_EQ(ids, c.ids) << c.format;
        EXPECT_EQ(Text(row), c.text) << c.format;
    }
    CGXBDateTimeCtrl time;
    time.SetFormat(CGXBDateTimeCtrl::Time);
    time.CreateEx(0);
    EXPECT_FALSE(time.FormatHasDate());
    CGXBDateTimeCtrl date;
    // This row keeps its default format, which has a date. The current field starts past the two
    // fixed gadgets, at index 2.
    date.CreateEx(3);
    EXPECT_TRUE(date.FormatHasDate());
    EXPECT_EQ(date.GetFixedCount(), 2);
    EXPECT_EQ(date.GetCurrentField(), 2);
}

TEST_F(DateTimeFields, HugeAndUnbalancedPicturesStayDefined)
{
    CGXBDateTimeCtrl row;
    // The 10,000 letters split into names of four letters each, and the unclosed quote turns the
    // 500 letters after it into one literal instead of 125 years.
    Make(row, std::string(10000, 'd') + "\"" + std::string(500, 'y'), D(2000, 1, 1));
    EXPECT_EQ(row.Gadgets().size(), 2500u + 1u); // 2,500 day names, then the literal rest
    CGXBDateTimeCtrl shown;
    Make(shown, "yyyy", D(2000, 1, 1));
    // The number lies far past 2958465, the last day of the year 9999, so it cannot be split into
    // a date.
    EXPECT_TRUE(shown.SetDateTime(1e12)); // answered true, but a shown row keeps a date it can show
    EXPECT_EQ(Show(shown.GetDateTime()), "2000-01-01 00:00:00");
    // The invalid marker is answered with false, unlike the number above that is merely too large.
    EXPECT_FALSE(shown.SetDateTime(kGXInvalidDate));
    CGXBDateTimeCtrl far; // before the row is shown the value is stored as it is
    Make(far, "yyyy", 1e12);
    EXPECT_EQ(Show(far.GetDateTime()), "invalid");
    // A step starts from the parts of the present date. This value has none, so the step is
    // refused and the year shows as 0.
    EXPECT_FALSE(far.OnGadgetNotify(kGXDTStepUp, kGXDTYear4, 0));
    EXPECT_EQ(Text(far), "0");
    // A date it can show replaces it, and every field shows the new date.
    EXPECT_TRUE(far.SetDateTime(D(2003, 4, 5)));
    EXPECT_EQ(Show(far.GetDateTime()), "2003-04-05 00:00:00");
    EXPECT_EQ(Text(far), "2003");
}

TEST_F(DateTimeFields, FieldRulesStepTypeAndJump)
{
    // Steps wrap inside their field and carry nothing over: 31 January goes up to 1 January, and
    // 23:00 to 00:00 of the same day. A spin that passes the end of the hours lands on the other
    // end, so 0 less 5 gives 23 and not 19, but a year stops at 100 or 9999. A new month or year
    // pulls the day back to one that exists. Month names count from 0, month numbers from 1. A
    // weekday moves within its week from Sunday to Saturday, and a two-digit year keeps its
    // century.
    struct Case {
        const char* format;
        double start;
        int fieldId, code, value;
        bool pm;
        bool ok;
        const char* result;
    } cases[] = {
        {"d", D(2000, 1, 31), 32, kGXDTStepUp, 0, false, true, "2000-01-01 00:00:00"},
        {"d", D(2000, 3, 1), 32, kGXDTStepDown, 0, false, true, "2000-03-31 00:00:00"},
        {"d", D(2000, 4, 1), 32, kGXDTStepDown, 0, false, true, "2000-04-30 00:00:00"},
        {"d", D(2000, 4, 10), 32, kGXDTLast, 0, false, true, "2000-04-30 00:00:00"},
        {"d", D(2000, 2, 10), 32, kGXDTApply, 30, false, false, "2000-02-10 00:00:00"},
        {"M", D(2000, 1, 31), 128, kGXDTStepUp, 0, false, true, "2000-02-29 00:00:00"},
        {"M", D(2001, 1, 31), 128, kGXDTApply, 2, false, true, "2001-02-28 00:00:00"},
        {"M", D(2001, 1, 15), 128, kGXDTApply, 13, false, false, "2001-01-15 00:00:00"},
        {"M", D(2001, 12, 15), 128, kGXDTStepUp, 0, false, true, "2001-01-15 00:00:00"},
        {"MMMM", D(2001, 1, 15), 256, kGXDTApply, 5, false, true, "2001-06-15 00:00:00"},
        {"yyyy", D(2000, 2, 29), 1024, kGXDTApply, 2001, false, true, "2001-02-28 00:00:00"},
        {"yyyy", D(9999, 2, 1), 1024, kGXDTSpinUp, 5, false, true, "9999-02-01 00:00:00"},
        {"yyyy", D(102, 2, 1), 1024, kGXDTSpinDown, 5, false, true, "0100-02-01 00:00:00"},
        {"yy", D(1999, 6, 1), 512, kGXDTApply, 5, false, true, "1905-06-01 00:00:00"},
        {"yy", D(2005, 6, 1), 512, kGXDTApply, 5, false, true, "2005-06-01 00:00:00"},
        {"h", D(2000, 1, 1, 9), 1, kGXDTApply, 12, false, true, "2000-01-01 00:00:00"},
        {"h", D(2000, 1, 1, 9), 1, kGXDTApply, 12, true, true, "2000-01-01 12:00:00"},
        {"h", D(2000, 1, 1, 9), 1, kGXDTApply, 13, false, false, "2000-01-01 09:00:00"},
        {"H", D(2000, 1, 1, 23), 2, kGXDTStepUp, 0, false, true, "2000-01-01 00:00:00"},
        {"H", D(2000, 1, 1, 0), 2, kGXDTSpinDown, 5, false, true, "2000-01-01 23:00:00"},
        {"mm", D(2000, 1, 1, 0, 59), 4, kGXDTStepUp, 0, false, true, "2000-01-01 00:00:00"},
        {"ss", D(2000, 1, 1, 0, 0, 0), 8, kGXDTLast, 0, false, true, "2000-01-01 00:00:59"},
        {"tt", D(2000, 1, 1, 3), 16, kGXDTStepDown, 0, false, true, "2000-01-01 15:00:00"},
        {"tt", D(2000, 1, 1, 15), 16, kGXDTFirst, 0, false, true, "2000-01-01 03:00:00"},
        {"dddd", D(2000, 5, 7), 64, kGXDTApply, 3, false, true, "2000-05-10 00:00:00"},
        {"dddd", D(2000, 5, 13), 64, kGXDTApply, 3, false, true, "2000-05-10 00:00:00"},
        {"dddd", D(2000, 5, 10), 64, kGXDTLast, 0, false, true, "2000-05-13 00:00:00"},
        {"dddd", D(2000, 5, 10), 64, kGXDTFirst, 0, false, true, "2000-05-07 00:00:00"},
    };
    for (const Case& c : cases) {
        CGXBDateTimeCtrl row;
        Make(row, c.format, c.start);
        // The row keeps its AM/PM choice apart from the value. Putting the start back to 09:00
        // does not undo the choice, so a 12 applied next means 12:00, where a row without it gives
        // 00:00. The comma keeps both calls under the condition.
        if (c.pm)
            row.OnGadgetNotify(kGXDTApply, kGXDTAmPm, 1), row.SetDateTime(c.start);
        EXPECT_EQ(row.OnGadgetNotify(c.code, c.fieldId, c.value), c.ok) << c.format << " " << Show(c.start);
        EXPECT_EQ(Show(row.GetDateTime()), c.result) << c.format << " " << Show(c.start);
        // A refused change leaves the row unmodified, and the dates set by the test itself do not
        // count as a change.
        EXPECT_EQ(row.IsModifiedFirst(), c.ok);
    }
}

TEST_F(DateTimeFields, RangeModesClampOntoTheLimitOrRefuse)
{
    CGXBDateTimeCtrl row;
    Make(row, "yyyy-MM-dd HH:mm", D(2001, 3, 15));
    ASSERT_TRUE(row.SetMinMax(D(2000, 6, 1), D(2010, 1, 1), 3));
    // One year down would be 2000-03-15, which is before the minimum, so the value lands on the
    // minimum and the step still counts as done.
    EXPECT_TRUE(row.OnGadgetNotify(kGXDTStepDown, kGXDTYear4, 0));
    EXPECT_EQ(Show(row.GetDateTime()), "2000-06-01 00:00:00");
    // The value already stands on the minimum, so another step down has nowhere to go and is
    // refused.
    EXPECT_FALSE(row.OnGadgetNotify(kGXDTStepDown, kGXDTYear4, 0));
    EXPECT_EQ(Show(row.GetDateTime()), "2000-06-01 00:00:00");

    CGXBDateTimeCtrl time;
    // Pure times lie on 1899-12-30, day 0 of the date numbers, so the limits have to be given on
    // that day too.
    Make(time, "HH:mm:ss", D(1899, 12, 30, 10, 31, 0));
    ASSERT_TRUE(time.SetMinMax(D(1899, 12, 30, 10, 30, 45), D(1899, 12, 30, 18, 0, 0), 1));
    // One minute down is 10:30:00, 45 seconds... short of the minimum, so the seconds move as well
    // and the result is 10:30:45.
    EXPECT_TRUE(time.OnGadgetNotify(kGXDTStepDown, kGXDTMinute, 0));
    EXPECT_EQ(Show(time.GetDateTime()), "1899-12-30 10:30:45");
    // The first minute would give 10:00:45, which is again pulled onto the minimum. The jump is
    // answered with true although the value does not change, unlike the refused step of the year
    // above.
    EXPECT_TRUE(time.OnGadgetNotify(kGXDTFirst, kGXDTMinute, 0));
    EXPECT_EQ(Show(time.GetDateTime()), "1899-12-30 10:30:45");

    CGXBDateTimeCtrl none;
    Make(none, "yyyy", D(2001, 1, 1));
    // Mode 0 stores the limits without applying them, so the step to 2002 goes through.
    ASSERT_TRUE(none.SetMinMax(D(2000, 1, 1), D(2000, 12, 31), 0));
    EXPECT_TRUE(none.OnGadgetNotify(kGXDTStepUp, kGXDTYear4, 0));
    EXPECT_EQ(Show(none.GetDateTime()), "2002-01-01 00:00:00");
    EXPECT_FALSE(none.SetMinMax(D(2001, 1, 1), D(2000, 1, 1), 3)); // minimum after maximum
    EXPECT_FALSE(none.SetMinMax(kGXInvalidDate, D(2000, 1, 1), 3));
    // A value outside the range is set as it is.
    ASSERT_TRUE(none.SetMinMax(D(2000, 1, 1), D(2000, 12, 31), 2));
    // The limits bind changes made through the fields and not a date set by the program.
    EXPECT_TRUE(none.SetDateTime(D(1990, 1, 1)));
    EXPECT_EQ(Show(none.GetDateTime()), "1990-01-01 00:00:00");
}

TEST_F(DateTimeFields, TypingDigitsFillsTheFieldAndMovesOn)
{
    CGXBDateTimeCtrl row;
    Make(row, "M/d/yyyy", D(2000, 1, 1));
    CGXBDTGadget& month = Field(row, kGXDTMonth);
    month.SetFocus(true);
    // Leading zeros do not use up the two places of the month: after two zeros the 7 still counts
    // and gives July.
    for (char c : std::string("007"))
        row.OnChar(static_cast<unsigned char>(c));
    EXPECT_EQ(Show(row.GetDateTime()), "2000-07-01 00:00:00");
    EXPECT_EQ(row.Gadget(row.GetCurrentField())->GetFieldId(), kGXDTDay); // fast input moved on

    // A 3 can still become 30 or 31, so the field waits for another digit and the date is not yet
    // changed.
    row.OnChar('3');
    EXPECT_TRUE(row.IsTyping());
    row.OnKeyDown(platform::VK_RIGHT, false); // one digit, then away: the digit applies
    EXPECT_EQ(Show(row.GetDateTime()), "2000-07-03 00:00:00");
    EXPECT_FALSE(row.IsTyping());

    // The right arrow has left the day, so it is made current again before more digits are typed.
    Field(row, kGXDTDay);
    row.OnChar('1');
    row.OnChar('x'); // a letter drops the typing
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Show(row.GetDateTime()), "2000-07-03 00:00:00");
    row.OnChar('/'); // the separator moves on
    EXPECT_EQ(row.Gadget(row.GetCurrentField())->GetFieldId(), kGXDTYear4);
    // The four digits fill the year, and the day and month entered before stay as they are.
    row.OnChar('1');
    row.OnChar('9');
    row.OnChar('9');
    row.OnChar('9');
    EXPECT_EQ(Show(row.GetDateTime()), "1999-07-03 00:00:00");

    CGXBDateTimeCtrl refused;
    // A 3 alone could still begin a day, so the refusal comes with the second digit. The old day
    // 10 stays, and the count of 2 includes the beep from the first row.
    Make(refused, "d", D(2001, 2, 10));
    Field(refused, kGXDTDay).SetFocus(true);
    refused.OnChar('3');
    refused.OnChar('0'); // 30 February does not exist
    EXPECT_EQ(Show(refused.GetDateTime()), "2001-02-10 00:00:00");
    EXPECT_EQ(beeps, 2);
}

TEST_F(DateTimeFields, MonthNamesTypeAheadAndPause)
{
    CGXBDateTimeCtrl row;
    Make(row, "MMMM", D(2000, 1, 15));
    Field(row, kGXDTMonthName).SetFocus(true);
    // The first name that begins with m after January is March.
    row.OnChar('m');
    EXPECT_EQ(Text(row), "March");
    // No month begins with "mm", so the repeated letter moves on to the next name with m.
    row.OnChar('m');
    EXPECT_EQ(Text(row), "May");
    m_timers.Advance(2000); // the pause ends the search
    // The search goes on from the name shown, so j after May finds June and not January.
    row.OnChar('j');
    EXPECT_EQ(Text(row), "June");
    // The letters now join into a prefix: "ju" still fits June, and "jul" moves on to July.
    row.OnChar('u');
    EXPECT_EQ(Text(row), "June");
    row.OnChar('l');
    EXPECT_EQ(Text(row), "July");
    EXPECT_EQ(beeps, 0);
    // No month fits with this letter added, so the gadget beeps.
    row.OnChar('q');
    EXPECT_EQ(beeps, 1);

    CGXBDTListGadget empty;
    // Takes the place of the row as the gadget's owner, so the beep is counted without one.
    struct Owner : CGXBDTGadgetOwner {
        bool OnGadgetNotify(int, int, int) override { return true; }
        void Beep() override { ++count; }
        int count = 0;
    } owner;
    // With no names in the list the search has nothing to match, so it has to end by itself with a
    // single beep.
    empty.Initialise(&owner, {}, 0, kGXDTMonthName);
    empty.OnChar('a');
    EXPECT_EQ(owner.count, 1);
}

TEST_F(DateTimeFields, HeldSpinRepeatsFasterAndStopsOffTheButton)
{
    struct Owner : CGXBDTGadgetOwner {
        bool OnGadgetNotify(int code, int, int value) override
        {
            // The sign records the direction and the size the step value, so one list shows both.
            // A code other than spin up counts as down.
            steps.push_back(code == kGXDTSpinUp ? value : -value);
            return true;
        }
        std::vector<int> steps;
    } owner;
    CGXBDTSpinGadget spin;
    spin.Initialise(&owner, kGXDTSpin);
    spin.SetRect({0, 0, 16, 20});
    // The press steps at once, before a timer has fired. The rectangle is 20 high, so y 2 lies in
    // the upper half and means up.
    spin.OnLButtonDown(0, 5, 2); // upper half
    ASSERT_EQ(owner.steps, std::vector<int>{1});
    // One millisecond short of the first delay, so the press is still the sole step.
    m_timers.Advance(499);
    EXPECT_EQ(owner.steps.size(), 1u);
    m_timers.Advance(1);
    EXPECT_EQ(owner.steps.size(), 2u); // 500 ms later
    // After the first delay the repeat comes each 100 ms: 60 more steps, with the press and the
    // step at 500 ms, make 62. Index 0 is the press, so an index above it is the number of the
    // timer step.
    m_timers.Advance(100 * 60);
    ASSERT_EQ(owner.steps.size(), 62u);
    // Timer step n (the first at 500 ms) carries 1 below 21, 2 below 51, then 5.
    EXPECT_EQ(owner.steps[20], 1);
    EXPECT_EQ(owner.steps[21], 2);
    EXPECT_EQ(owner.steps[50], 2);
    EXPECT_EQ(owner.steps[51], 5);
    spin.OnMouseMove(0, 40, 40); // dragged off: the repeat stops
    const std::size_t off = owner.steps.size();
    m_timers.Advance(1000);
    EXPECT_EQ(owner.steps.size(), off);
    // The button is still held, so coming back resumes the repeat without a new press. The long
    // first delay is not repeated, and the growth of the step starts over.
    spin.OnMouseMove(0, 5, 2); // back: 100 ms at step 1
    m_timers.Advance(100);
    EXPECT_EQ(owner.steps.size(), off + 1);
    EXPECT_EQ(owner.steps.back(), 1);
    // The release ends the repeat and gives the timer back, so a further second adds nothing.
    spin.OnLButtonUp(0, 5, 2);
    m_timers.Advance(1000);
    EXPECT_EQ(owner.steps.size(), off + 1);
    EXPECT_FALSE(spin.HasTimer());
}

TEST_F(DateTimeFields, ButtonReportsOnlyAReleaseOverItself)
{
    struct Owner : CGXBDTGadgetOwner {
        bool OnGadgetNotify(int code, int, int) override
        {
            // The comparison adds 1 for a click and 0 for another code, so other notices do not
            // disturb the count.
            clicks += code == kGXDTClicked;
            return true;
        }
        int clicks = 0;
    } owner;
    CGXBDTButtonGadget button;
    button.Initialise(&owner, 20028, kGXDTButton);
    button.SetRect({0, 0, 16, 20});
    button.OnLButtonDown(0, 3, 3);
    // Leaving the button while the mouse is held lifts it, which lets the user call off a press.
    button.OnMouseMove(0, 30, 3);
    EXPECT_FALSE(button.IsPressed());
    button.OnLButtonUp(0, 30, 3);
    EXPECT_EQ(owner.clicks, 0);
    button.OnLButtonDown(0, 3, 3);
    // The release may be at another point than the press, as long as it is over the button.
    button.OnLButtonUp(0, 4, 4);
    EXPECT_EQ(owner.clicks, 1);
}

// A row of its own kind makes its own calendar: F4, Alt+Down and the button all ask for it, with
// the popup transition on while it is made. The row prepares it from its value, opens it through
// its popup making below the row in a sizing frame, and takes a committed date with its own time.
TEST_F(DateTimeFields, ARowOfItsOwnKindMakesItsCalendar)
{
    // Counts the calls and then leaves the making to the base class, so the rest of the test works
    // on a real calendar.
    struct OwnCalendar : CGXBDateTimeCtrl {
        int made = 0;
        bool transition = false;
        CGXBPopupCalendar* CreateCalendar() override
        {
            ++made;
            // The state has to be read in here, since it is on just while the calendar is being
            // made.
            transition = GXIsPopupTransition();
            return CGXBDateTimeCtrl::CreateCalendar();
        }
    } row;
    // The window maker captures nothing, so what it receives is left in statics for the checks
    // below.
    static unsigned style = 0;
    static platform::Rect anchor;
    static void* parent = nullptr;
    GXSetPopupCalendarWindowMaker(
        [](CGXBPopupCalendar& cal, unsigned s, const platform::Rect& a, void* p, void*) {
            style = s;
            anchor = a;
            parent = p;
            return cal.Create({0, 0, 200, 160});
        });
    // The address of this variable serves as the window handle. It is compared as the parent and
    // its content is not read.
    int window = 0;
    row.SetWindow(&window, [] { return platform::Rect{10, 20, 110, 40}; });
    Make(row, "M/d/yyyy HH:mm", D(2000, 1, 1, 9, 5), CGXBDateTimeCtrl::kButtonStyle);
    row.OnKeyDown(0x73, false); // F4
    EXPECT_EQ(row.made, 1);
    EXPECT_TRUE(row.transition);
    ASSERT_TRUE(row.IsCalendarOpen());
    CGXBPopupCalendar* cal = row.GetCalendar();
    EXPECT_EQ(style, 0x90040001u);
    EXPECT_EQ(anchor.top, 20);
    EXPECT_EQ(anchor.bottom, 40);
    EXPECT_EQ(parent, &window);
    // Selecting a date does not end the calendar by itself, which is why the test calls Commit
    // after SelectDate.
    EXPECT_FALSE(cal->GetAutoCommit());
    EXPECT_EQ(cal->GetCalendarStyle(), 0x39C100u | 0x1000200u | CGXBCalendar::kSizeToContent);
    EXPECT_EQ(cal->GetOtherMonthStyle(), 0x181u | 0x102u);
    ASSERT_NE(cal->GetSelectedPanel(), nullptr);
    // The calendar holds its date at noon although the row stands at 09:05. The time of the row
    // has to come back in when the date is taken over.
    EXPECT_EQ(Show(cal->GetSelectedDate()), "2000-01-01 12:00:00");
    // A message that comes while the calendar still shows is not its end.
    EXPECT_TRUE(row.OnCalendarMessage(kGXCalCommit));
    EXPECT_TRUE(row.IsCalendarOpen());
    // The chosen date is at midnight, so the 09:05 found afterwards can come from the row alone.
    cal->SelectDate(D(2000, 1, 8), true);
    cal->Commit();
    EXPECT_TRUE(row.OnCalendarMessage(kGXCalCommit));
    EXPECT_FALSE(row.IsCalendarOpen());
    EXPECT_EQ(Show(row.GetDateTime()), "2000-01-08 09:05:00");
    EXPECT_TRUE(row.IsModifiedFirst());
    // The second opening makes a new calendar and does not reuse the first one.
    row.OnSysKeyDown(platform::VK_DOWN);
    EXPECT_EQ(row.made, 2);
    row.GetCalendar()->Cancel();
    EXPECT_TRUE(row.OnCalendarMessage(kGXCalCancel));
    EXPECT_FALSE(row.IsCalendarOpen());
    EXPECT_EQ(Show(row.GetDateTime()), "2000-01-08 09:05:00");
    // Without a window side no popup is made: the calendar is deleted at once.
    GXSetPopupCalendarWindowMaker(nullptr);
    // The click is answered with true and the calendar is asked for, even though no popup comes of
    // it.
    EXPECT_TRUE(row.OnGadgetNotify(kGXDTClicked, kGXDTButton, 0));
    EXPECT_EQ(row.made, 3);
    EXPECT_FALSE(row.IsCalendarOpen());
}

TEST_F(DateTimeFields, NonEditableFieldsNeverTakeTheKeyboard)
{
    CGXBDateTimeCtrl row;
    // Set before the row is created, so the day and the year are closed to the keyboard from the
    // start.
    row.SetNoEdit(CGXBDateTimeCtrl::kNoYear | CGXBDateTimeCtrl::kNoDay);
    Make(row, "'at' d MMM yyyy", D(2000, 1, 1));
    // Starts on the literal at the front, so that NextField has to pass over literals as well as
    // closed fields.
    row.SetCurrentField(0);
    std::vector<int> visited;
    while (row.NextField())
        visited.push_back(row.Gadget(row.GetCurrentField())->GetFieldId());
    EXPECT_EQ(visited, std::vector<int>{kGXDTMonthName});
    // With the day and the year closed the month is the sole stop, so it is the first and the last
    // field at once.
    EXPECT_TRUE(row.IsLastField());
    EXPECT_TRUE(row.IsFirstField());
}

TEST_F(DateTimeFields, NowComesFromTheProgramClockInTheLocalZone)
{
    m_clock.Advance(0);
    platform::ManualClock noon(0, 946728000000LL); // 2000-01-01 12:00 UTC
    // Covers the clock of the fixture until the test ends. It is declared after the clock it
    // installs, so it is undone first.
    platform::ScopedClock scoped(noon);
    CGXBDateTimeCtrl row;
    // A row that was given no date starts with the present time.
    EXPECT_EQ(Show(row.GetDateTime()), "2000-01-01 12:00:00");
    // The whole part counts the days from 1899-12-30 and the half is noon.
    EXPECT_DOUBLE_EQ(row.GetDateTime(), 36526.5);
}

TEST_F(DateTimeFields, SplittingFollowsTheAutomationDate)
{
    // Weekdays count from Sunday as 1 to Saturday as 7. In a negative number the fraction still
    // runs forward from midnight: -1.25 is day -1, 29 December, at 06:00. The last value is less
    // than a millisecond short of midnight, so it rounds into the next day and takes that day's
    // weekday. A time after midnight on the last day is already refused.
    struct Case {
        double value;
        const char* shown;
        int dayOfWeek;
    } cases[] = {
        {0.0, "1899-12-30 00:00:00", 7},
        {2.0, "1900-01-01 00:00:00", 2},
        {36526.5, "2000-01-01 12:00:00", 7},
        {-1.25, "1899-12-29 06:00:00", 6},
        {-657434.0, "0100-01-01 00:00:00", 6},
        {2958465.0, "9999-12-31 00:00:00", 6},
        {2958465.5, "invalid", 0},
        {-657435.0, "invalid", 0},
        {36526.99999999, "2000-01-02 00:00:00", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Show(c.value), c.shown) << c.value;
        GXDateParts p;
        // A refused number has no parts to compare, so the weekday 0 in those cases is not looked
        // at.
        if (GXSplitDate(c.value, p)) {
            EXPECT_EQ(p.dayOfWeek, c.dayOfWeek) << c.value;
        }
    }
}

} // namespace
