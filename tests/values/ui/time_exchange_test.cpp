// Dialog data exchange of times, spans and times of day with an edit control of a described dialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>

#include "platform/prompts.h"
#include "platform/qt/dialog.h"
#include "tests/values/values_test_util.h"
#include "values/ui/time_exchange.h"

using values_test::Locale24;
using values_test::ScopedLocale;

namespace {

constexpr int kEdit = 105; // an edit control of the project summary page

// Hands the exchange step to a replaceable function, so one dialog class serves both tests. The
// function must be set before UpdateData runs, because calling an empty std::function throws.
struct ExchangeDialog : platform::Dialog {
    std::function<void(platform::DataExchange&)> exchange;
    ExchangeDialog() : platform::Dialog(104) { BuildControls(); }
    void DoDataExchange(platform::DataExchange& dx) override { exchange(dx); }
    // Gives null when the control is missing or is no line edit. SetUp asserts against that, so
    // the tests can use the pointer unchecked.
    QLineEdit* Edit() const { return qobject_cast<QLineEdit*>(GetDlgItem(kEdit)); }
};

class TimeExchange : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(dialog.Edit(), nullptr); }
    // Saves the edit's text through the exchange; the messages shown, if any, are in prompts.
    bool Save(const QString& text)
    {
        dialog.Edit()->setText(text);
        return dialog.UpdateData(true);
    }
    std::string LastMessage() const
    {
        // Prompts pile up over a whole test, so the newest one is at the back.
        auto asked = prompts.AskedSoFar();
        return asked.empty() ? std::string() : asked.back().text;
    }

    // Members are built in this order and destroyed in reverse. The locale is pinned before the
    // dialog exists, and the prompts outlive the scope that puts them to use.
    ScopedLocale locale{Locale24()};
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use{prompts};
    ExchangeDialog dialog;
};

} // namespace

TEST_F(TimeExchange, TimeStamps)
{
    CZRTime value(2024, 1, 31, 10, 30, 0, 250);
    bool allowEmpty = true;
    CZRTime minimum(0, 0), maximum(0, 0);
    // Everything is captured by reference, so changing allowEmpty or a limit between two saves
    // changes the next check without a new function.
    dialog.exchange = [&](platform::DataExchange& dx) {
        DDX_ZRTime(dx, kEdit, value, allowEmpty);
        DDV_ZRTime(dx, value, minimum, maximum);
    };
    // False moves the value into the edit; true, as in Save, moves the text into the value.
    ASSERT_TRUE(dialog.UpdateData(false));
    EXPECT_EQ(dialog.Edit()->text(), "31.01.2024 10:30:00.250");

    ASSERT_TRUE(Save(""));
    EXPECT_EQ(value.GetTime(), 0);
    minimum = CZRTime(2024, 1, 1, 0, 0, 0, 0);
    ASSERT_TRUE(Save("29.02.2024 23:59:58"));
    EXPECT_EQ(value, CZRTime(2024, 2, 29, 23, 59, 58, 0));
    ASSERT_TRUE(Save("01.06.2030 12:00:00")); // a maximum of zero checks only the minimum
    EXPECT_TRUE(prompts.AskedSoFar().empty());

    EXPECT_FALSE(Save("31.04.2024 10:00:00"));
    EXPECT_EQ(LastMessage(), "Invalid time format. Correct format is: dd.MM.yyyy HH:mm:ss[.ms]");
    allowEmpty = false;
    EXPECT_FALSE(Save(""));
    // Two refused saves so far, one message for each.
    EXPECT_EQ(prompts.AskedSoFar().size(), 2u);
    EXPECT_FALSE(Save("31.12.2023 23:59:59"));
    // The maximum is still zero and a zero time formats as empty text, so the message ends after
    // "and".
    EXPECT_EQ(LastMessage(), "Please insert a Time between 01.01.2024 00:00:00 and ");
    maximum = CZRTime(2024, 12, 31, 0, 0, 0, 500);
    // The maximum now has milliseconds, and that makes both limits appear with three decimals.
    EXPECT_FALSE(Save("01.01.2025 00:00:00"));
    EXPECT_EQ(LastMessage(),
              "Please insert a Time between 01.01.2024 00:00:00.000 and 31.12.2024 00:00:00.500");
}

TEST_F(TimeExchange, SpansAndTimesOfDay)
{
    CZRTimeSpan span(0, 0, 0, 12, 340);
    dialog.exchange = [&](platform::DataExchange& dx) {
        DDX_ZRTimeSpan(dx, kEdit, span);
        DDV_ZRTimeSpan(dx, span, CZRTimeSpan(0, 0), CZRTimeSpan(7200, 0));
    };
    ASSERT_TRUE(dialog.UpdateData(false));
    EXPECT_EQ(dialog.Edit()->text(), "0:00:12.340");
    ASSERT_TRUE(Save("1:02:03.5"));
    EXPECT_EQ(span, CZRTimeSpan(3723, 500));
    EXPECT_FALSE(Save(""));
    EXPECT_EQ(LastMessage(), "Invalid time format. Correct format is: HH:mm:ss[.ms]");
    // 2:00:01 is 7201 s, one second above the maximum of 7200.
    EXPECT_FALSE(Save("2:00:01"));
    EXPECT_EQ(LastMessage(), "Please insert a Value between 0:00:00 and 2:00:00");

    CZRDayTime day(13, 15, 0);
    dialog.exchange = [&](platform::DataExchange& dx) {
        DDX_ZRDayTime(dx, kEdit, day);
        DDV_ZRDayTime(dx, day, CZRDayTime(8, 0, 0), CZRDayTime(18, 0, 0));
    };
    ASSERT_TRUE(dialog.UpdateData(false));
    EXPECT_EQ(dialog.Edit()->text(), "13:15:00");
    ASSERT_TRUE(Save("09:30:00"));
    EXPECT_EQ(day.GetValue(), 9 * 3600 + 30 * 60);
    EXPECT_FALSE(Save("25:00:00"));
    EXPECT_EQ(LastMessage(), "Invalid time format. Correct format is: HH:mm:ss[.ms]");
    // The text itself is valid, so this refusal comes from the range check and not from the parse.
    EXPECT_FALSE(Save("19:00:00"));
    EXPECT_EQ(LastMessage(), "Please insert a Value between 08:00:00 and 18:00:00");
    EXPECT_EQ(day.GetValue(), 19 * 3600); // the exchange took the value before the check refused it
    // A refused save puts the focus back on the edit, ready for a correction.
    EXPECT_EQ(dialog.focusWidget(), dialog.Edit());
}
