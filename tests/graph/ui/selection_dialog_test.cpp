// The "Selection" dialog as a user works it: opened over a range, edited, left by OK, Cancel, Escape
// or the close button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "graph/ui/selection_dialog.h"
#include "platform/prompts.h"
#include "platform/qt/window.h"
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
