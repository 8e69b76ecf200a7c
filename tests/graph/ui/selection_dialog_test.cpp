// The "Selection" dialog as a user works it: opened over a range, edited, left by OK, Cancel, Escape
// or the close button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <string>

#include "graph/ui/selection_dialog.h"
#include "platform/prompts.h"
#include "platform/qt/window.h"
#include "tests/values/values_test_util.h"
#include "values/axis.h"

namespace {

constexpr double kStart2023 = 1685613600.0;

struct DialogRun {
    CAxisLinear axis{100, kStart2023, 1.0, CAxis::unitSecond};
    CSelectionDialog dlg;
    DialogRun(int selFirst, int selLast)
    {
        dlg.m_model.m_pAxis = &axis;
        dlg.m_model.m_nRangeFirst = 0;
        dlg.m_model.m_nRangeLast = 99;
        dlg.m_model.m_nSelFirst = selFirst;
        dlg.m_model.m_nSelLast = selLast;
    }
    QLineEdit* Edit(int id) { return dynamic_cast<QLineEdit*>(dlg.GetDlgItem(id)); }
    QCheckBox* All() { return dynamic_cast<QCheckBox*>(dlg.GetDlgItem(1103)); }
    // A click on the box itself (the check box takes clicks on its box and text only).
    void ClickAll() { QTest::mouseClick(All(), Qt::LeftButton, Qt::NoModifier, QPoint(6, All()->height() / 2)); }
};

} // namespace

TEST(SelectionDialog, WholeRangeOpensWithAllAndCancelKeepsTheIndices)
{
    DialogRun r(0, 99);
    bool checked = false, disabled = false;
    QTimer::singleShot(0, [&] {
        checked = r.All() && r.All()->isChecked();
        disabled = r.Edit(1100) && !r.Edit(1100)->isEnabled() && !r.Edit(1101)->isEnabled() &&
                   !r.Edit(1102)->isEnabled();
        r.dlg.SendMessage(platform::WM_COMMAND, platform::IDCANCEL, 0);
    });
    EXPECT_EQ(r.dlg.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(r.dlg.m_model.m_nSelFirst, 0);
    EXPECT_EQ(r.dlg.m_model.m_nSelLast, 99);
}

TEST(SelectionDialog, OkWithoutEditsGivesTheSelection)
{
    DialogRun r(20, 29);
    QTimer::singleShot(0, [&] { r.dlg.SendMessage(platform::WM_COMMAND, platform::IDOK, 0); });
    EXPECT_EQ(r.dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(r.dlg.m_model.m_nSelFirst, 20);
    EXPECT_EQ(r.dlg.m_model.m_nSelLast, 29);
}

TEST(SelectionDialog, EscapeAndCloseButtonCancel)
{
    {
        DialogRun r(20, 29);
        QTimer::singleShot(0, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&r.dlg, &press);
        });
        EXPECT_EQ(r.dlg.DoModal(), platform::IDCANCEL);
    }
    {
        DialogRun r(20, 29);
        QTimer::singleShot(0, [&] { r.dlg.close(); });
        EXPECT_EQ(r.dlg.DoModal(), platform::IDCANCEL);
        EXPECT_EQ(r.dlg.m_model.m_nSelFirst, 20);
    }
}

TEST(SelectionDialog, StartOnTheEndIsRefusedWithMessage305)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    prompts.AnswerMessage(platform::IDOK);
    DialogRun r(20, 29);
    int result = -1;
    QTimer::singleShot(0, [&] {
        // Start on the end: OK refuses and the dialog stays open.
        r.dlg.m_model.m_start = r.dlg.m_model.m_end;
        r.dlg.UpdateData(false);
        r.dlg.SendMessage(platform::WM_COMMAND, platform::IDOK, 0);
        result = r.dlg.isVisible() ? 1 : 0;
        r.dlg.SendMessage(platform::WM_COMMAND, platform::IDCANCEL, 0);
    });
    EXPECT_EQ(r.dlg.DoModal(), platform::IDCANCEL);
    EXPECT_EQ(result, 1);
    const auto asked = prompts.AskedSoFar();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().text, "Start time must be less than stop time");
    EXPECT_EQ(r.dlg.m_model.m_nSelFirst, 20);
}

// The "All" box works as the user clicks it: checked it disables the three fields and shows the whole
// range, cleared it gives them back with the caller's selection.
TEST(SelectionDialog, ClickingAllSwitchesTheFieldsAndTheRange)
{
    values_test::ScopedLocale locale(values_test::Locale24());
    DialogRun r(20, 29);
    std::vector<bool> enabled;
    std::vector<std::string> start;
    auto note = [&] {
        enabled.push_back(r.Edit(1100)->isEnabled() && r.Edit(1101)->isEnabled() && r.Edit(1102)->isEnabled());
        start.push_back(r.Edit(1100)->text().toStdString());
    };
    QTimer::singleShot(0, [&] {
        note();
        r.ClickAll();
        note();
        r.ClickAll();
        note();
        r.ClickAll(); // checked again: OK takes the whole range
        QTest::mouseClick(r.dlg.GetDlgItem(1), Qt::LeftButton);
    });
    EXPECT_EQ(r.dlg.DoModal(), platform::IDOK);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
    ASSERT_EQ(start.size(), 3u);
    EXPECT_NE(start[1], start[0]) << "checked, the start is the range's";
    EXPECT_EQ(start[2], start[0]) << "cleared, the start is the caller's selection again";
    EXPECT_EQ(r.dlg.m_model.m_nSelFirst, 0);
    EXPECT_EQ(r.dlg.m_model.m_nSelLast, 99);
}

// A whole-range selection opens with "All"; clearing it lets a range be typed.
TEST(SelectionDialog, ClearingAllLetsADurationBeTyped)
{
    values_test::ScopedLocale locale(values_test::Locale24());
    DialogRun r(0, 99);
    bool enabledAfterClear = false;
    QTimer::singleShot(0, [&] {
        r.dlg.activateWindow();
        QApplication::setActiveWindow(&r.dlg);
        r.ClickAll();
        enabledAfterClear = r.Edit(1101)->isEnabled();
        r.Edit(1101)->setFocus();
        QTest::keyClick(r.Edit(1101), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(r.Edit(1101), "0:00:10");
        QTest::keyClick(r.Edit(1101), Qt::Key_Tab); // on to the end field: the end follows
        QTest::mouseClick(r.dlg.GetDlgItem(1), Qt::LeftButton);
    });
    EXPECT_EQ(r.dlg.DoModal(), platform::IDOK);
    EXPECT_TRUE(enabledAfterClear);
    EXPECT_EQ(r.dlg.m_model.m_nSelFirst, 0);
    EXPECT_EQ(r.dlg.m_model.m_nSelLast, 9);
}

// A text that is no time (an emptied duration, the only one its field's keys let through) is refused
// with the format to use, the seconds followed by their milliseconds: a date and time for the start
// and end, a span for the duration. The dialog stays open, and Cancel then closes it with the refused
// text still in its field.
TEST(SelectionDialog, AnUnreadableFieldNamesTheFormatWithMilliseconds)
{
    values_test::ScopedLocale locale(values_test::Locale24());
    const struct {
        int edit;
        const char* typed;
        std::string message;
    } cases[] = {
        {1100, "noon", "Invalid time format. Correct format is: dd.MM.yyyy HH:mm:ss[.ms]"},
        {1102, "noon", "Invalid time format. Correct format is: dd.MM.yyyy HH:mm:ss[.ms]"},
        {1101, "", "Invalid time format. Correct format is: HH:mm:ss[.ms]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        platform::ScriptedPrompts prompts;
        platform::ScopedPrompts scope(prompts);
        prompts.AnswerMessage(platform::IDOK);
        DialogRun r(20, 29);
        bool stayed = false;
        QTimer::singleShot(0, [&] {
            r.dlg.activateWindow();
            QApplication::setActiveWindow(&r.dlg);
            r.Edit(c.edit)->setFocus();
            QTest::keyClick(r.Edit(c.edit), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(r.Edit(c.edit), Qt::Key_Backspace);
            QTest::keyClicks(r.Edit(c.edit), c.typed);
            QTest::mouseClick(r.dlg.GetDlgItem(1), Qt::LeftButton);
            stayed = r.dlg.isVisible();
            r.dlg.SendMessage(platform::WM_COMMAND, platform::IDCANCEL, 0);
        });
        EXPECT_EQ(r.dlg.DoModal(), platform::IDCANCEL);
        EXPECT_TRUE(stayed);
        const auto asked = prompts.AskedSoFar();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front().text, c.message);
        EXPECT_EQ(r.dlg.m_model.m_nSelFirst, 20);
    }
}
