// The "Selection" dialog as a user works it: opened over a range, edited, left by OK, Cancel, Escape
// or the close button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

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
    void ClickAll()
    {
        QTest::mouseClick(All(), Qt::LeftButton, Qt::NoModifier, QPoint(6, All()->height() / 2));
    }
};

// How many connections the application's focusChanged signal has.
struct FocusWatches : QObject {
    static int Count()
    {
        int (QObject::*receivers)(const char*) const = &FocusWatches::receivers;
        return (qApp->*receivers)(SIGNAL(focusChanged(QWidget*, QWidget*)));
    }
};

// The Selection dialog, saying when it begins to be taken down (before its own part ends).
struct WatchedSelectionDialog : CSelectionDialog {
    std::function<void()> takenDown;
    ~WatchedSelectionDialog() override { takenDown(); }
};

// A child of the dialog, saying when it goes: while the dialog's window is taken down, after the
// dialog's own part has ended.
struct DialogChild : QObject {
    std::function<void()> gone;
    ~DialogChild() override { gone(); }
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
        enabled.push_back(r.Edit(1100)->isEnabled() && r.Edit(1101)->isEnabled() &&
                          r.Edit(1102)->isEnabled());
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

// The duration field takes only digits, spaces and the locale's time and decimal separators: letters
// typed over the whole field leave the duration as it was, so leaving the field moves no end.
TEST(SelectionDialog, LettersTypedIntoTheDurationAreRefused)
{
    values_test::ScopedLocale locale(values_test::Locale24());
    DialogRun r(0, 99);
    std::string before, after, endBefore, endAfter;
    QTimer::singleShot(0, [&] {
        r.dlg.activateWindow();
        QApplication::setActiveWindow(&r.dlg);
        r.ClickAll();
        before = r.Edit(1101)->text().toStdString();
        endBefore = r.Edit(1102)->text().toStdString();
        r.Edit(1101)->setFocus();
        QTest::keyClick(r.Edit(1101), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(r.Edit(1101), "abc-/");
        QTest::keyClick(r.Edit(1101), Qt::Key_Tab);
        after = r.Edit(1101)->text().toStdString();
        endAfter = r.Edit(1102)->text().toStdString();
        QTest::mouseClick(r.dlg.GetDlgItem(1), Qt::LeftButton);
    });
    EXPECT_EQ(r.dlg.DoModal(), platform::IDOK);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(after, before);
    EXPECT_EQ(endAfter, endBefore);
    EXPECT_EQ(r.dlg.m_model.m_nSelFirst, 0);
    EXPECT_EQ(r.dlg.m_model.m_nSelLast, 99);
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

// The dialog's focus watch ends with the dialog's own part. Its window and fields are taken down
// afterwards, and the focus leaving a field then must not reach a dialog that is half destroyed: a field
// keeps the focus with a refused text in it, as when the user cancels after a refusal. The test's own
// watch of the focus comes first; a focus change while the dialog is taken down notes how many watches
// are left and ends the dialog's, so that a watch left running is said, never run.
TEST(SelectionDialog, TheFocusWatchEndsBeforeTheWindowIsTakenDown)
{
    values_test::ScopedLocale locale(values_test::Locale24());
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    prompts.AnswerMessage(platform::IDOK);
    QObject testWatch;
    QObject* dialog = nullptr;
    bool down = false;
    std::vector<int> watchesWhileDown;
    auto noteWatches = [&] {
        watchesWhileDown.push_back(FocusWatches::Count());
        QObject::disconnect(qApp, SIGNAL(focusChanged(QWidget*, QWidget*)), dialog, nullptr);
    };
    QObject::connect(qApp, &QApplication::focusChanged, &testWatch, [&](QWidget*, QWidget*) {
        if (down)
            noteWatches();
    });
    const int before = FocusWatches::Count();
    int running = -1;
    {
        CAxisLinear axis{100, kStart2023, 1.0, CAxis::unitSecond};
        WatchedSelectionDialog dlg;
        dialog = &dlg;
        dlg.m_model.m_pAxis = &axis;
        dlg.m_model.m_nRangeFirst = 0;
        dlg.m_model.m_nRangeLast = 99;
        dlg.m_model.m_nSelFirst = 20;
        dlg.m_model.m_nSelLast = 29;
        dlg.takenDown = [&] { down = true; };
        auto* child = new DialogChild;
        child->gone = noteWatches;
        child->setParent(&dlg);
        QTimer::singleShot(0, [&] {
            running = FocusWatches::Count();
            auto* start = dynamic_cast<QLineEdit*>(dlg.GetDlgItem(1100));
            dlg.activateWindow();
            QApplication::setActiveWindow(&dlg);
            start->setFocus();
            QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(start, "noon");
            QTest::mouseClick(dlg.GetDlgItem(1), Qt::LeftButton);
            dlg.SendMessage(platform::WM_COMMAND, platform::IDCANCEL, 0);
        });
        EXPECT_EQ(dlg.DoModal(), platform::IDCANCEL);
    }
    EXPECT_EQ(running, before + 1) << "the dialog watches the focus while it runs";
    ASSERT_FALSE(watchesWhileDown.empty());
    for (int watches : watchesWhileDown)
        EXPECT_EQ(watches, before) << "the dialog's focus watch was left running while it was taken down";
}
