// The "Cursors" page as a user works it: enabled controls by cursor type, the lists, the up-down
// controls and the checks when the page is left.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QTest>

#include "graph/ui/cursor_page.h"
#include "platform/prompts.h"

namespace {

// Holds a created page together with its scripted prompts. Members are built in this order and
// destroyed in reverse, so the prompts are in place before the page exists and until it is gone.
struct Page {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts use{prompts};
    CCursorProperties page;
    // The members are set before Create(), because the state of the controls built there follows
    // from them.
    explicit Page(int type, int toneAllowed = 0)
    {
        page.m_nCursorType = type;
        page.m_bToneAllowed = toneAllowed;
        EXPECT_TRUE(page.Create());
    }
    bool Enabled(int id) { return page.GetDlgItem(id)->isEnabled(); }
    QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(page.GetDlgItem(id)); }
    QComboBox* Combo(int id) { return qobject_cast<QComboBox*>(page.GetDlgItem(id)); }
    // Like a user's click, QAbstractButton::click() has no effect on a disabled button.
    void Click(int id) { qobject_cast<QAbstractButton*>(page.GetDlgItem(id))->click(); }
};

} // namespace

TEST(CursorPage, ControlsFollowTheCursorType)
{
    {
        // The disabled Tone button stays checked, so the stored choice is kept although it cannot
        // be picked.
        Page p(4, 0); // Tone chosen but not allowed
        EXPECT_FALSE(p.Enabled(1810));
        EXPECT_TRUE(qobject_cast<QRadioButton*>(p.page.GetDlgItem(1810))->isChecked());
        EXPECT_FALSE(p.Enabled(1493));
        EXPECT_FALSE(p.Enabled(1812));
    }
    // Type 3 enables the harmonic controls and leaves the delta ones off.
    Page p(3, 1);
    EXPECT_TRUE(p.Enabled(1810));
    for (int id : {1495, 1812, 1496, 1814})
        EXPECT_TRUE(p.Enabled(id)) << id;
    EXPECT_TRUE(p.page.m_pHarmonicSpin->isEnabled());
    for (int id : {1491, 1493})
        EXPECT_FALSE(p.Enabled(id)) << id;
    // Switching to Delta swaps the two groups of controls at once and writes type 2 to the member,
    // without leaving the page.
    p.Click(1808); // Delta
    EXPECT_TRUE(p.Enabled(1491));
    EXPECT_TRUE(p.Enabled(1493));
    EXPECT_FALSE(p.Enabled(1812));
    EXPECT_EQ(p.page.m_nCursorType, 2);
    p.Click(1807); // Reference: everything off
    for (int id : {1491, 1493, 1495, 1812, 1496, 1814})
        EXPECT_FALSE(p.Enabled(id)) << id;
    // Changing the type asks the user nothing.
    EXPECT_TRUE(p.prompts.AskedSoFar().empty());
}

TEST(CursorPage, ListsCarryTheirValues)
{
    Page p(2);
    // Set after Create(), so the list does not follow it and still shows entry 0 below.
    p.page.m_nDeltaBandMode = 1;
    ASSERT_EQ(p.Combo(1493)->count(), 2);
    EXPECT_EQ(p.Combo(1493)->itemText(0), "Centre and Width");
    EXPECT_EQ(p.Combo(1493)->itemText(1), "Start and End Point");
    EXPECT_EQ(p.Combo(1492)->itemText(0), "Off");
    EXPECT_EQ(p.Combo(1492)->itemText(1), "On");
    EXPECT_EQ(p.Combo(1493)->currentIndex(), 0);
    p.Combo(1493)->setCurrentIndex(1);
    // In Qt setCurrentIndex() does not emit activated(), which stands for a user's choice, so the
    // test emits it itself.
    emit p.Combo(1493)->activated(1);
    EXPECT_EQ(p.page.m_nDeltaBandMode, 1);
    p.Combo(1492)->setCurrentIndex(1);
    emit p.Combo(1492)->activated(1);
    EXPECT_EQ(p.page.m_bCorrectedFrequency, 1);
    p.Combo(1492)->setCurrentIndex(0);
    emit p.Combo(1492)->activated(0);
    EXPECT_EQ(p.page.m_bCorrectedFrequency, 0);
}

TEST(CursorPage, UpDownStopsAt1And100AndLeavingChecksTheRanges)
{
    Page p(3);
    auto* up = p.page.m_pHarmonicSpin->findChild<QToolButton*>("up");
    auto* down = p.page.m_pHarmonicSpin->findChild<QToolButton*>("down");
    // findChild() gives null when no child has that object name; the clicks below need both
    // buttons.
    ASSERT_TRUE(up && down);
    p.Edit(1812)->setText("99");
    // The first click goes from 99 to 100 and the next two are held there.
    up->click();
    up->click();
    up->click();
    EXPECT_EQ(p.Edit(1812)->text(), "100");
    p.Edit(1812)->setText("2");
    // Likewise at the lower end: 2 goes to 1, and the second click changes nothing.
    down->click();
    down->click();
    EXPECT_EQ(p.Edit(1812)->text(), "1");
    // The cursor harmonic reaches 100 by the control, above the count: refused when leaving.
    p.Edit(1812)->setText("10");
    p.Edit(1814)->setText("99");
    // A negative delta counts upwards here, from 99 to 100; the second call stays at the limit.
    p.page.OnUpDown(1815, -1);
    p.page.OnUpDown(1815, -1);
    EXPECT_EQ(p.Edit(1814)->text(), "100");
    EXPECT_TRUE(p.prompts.AskedSoFar().empty());
    // Cursor harmonic 100 with 10 harmonics keeps the page open and asks once; up to here the
    // arrows raised no prompt.
    EXPECT_FALSE(p.page.OnKillActive());
    EXPECT_EQ(p.prompts.AskedSoFar().size(), 1u);
    // A cursor harmonic equal to the count is accepted, and leaving then stores the edits in the
    // members.
    p.Edit(1814)->setText("10");
    EXPECT_TRUE(p.page.OnKillActive());
    EXPECT_EQ(p.page.m_nCursorAtHarmonic, 10);
    // 101 harmonics typed in: refused.
    p.Edit(1812)->setText("101");
    EXPECT_FALSE(p.page.OnKillActive());
    p.Edit(1812)->setText("100");
    // 100 is the highest count accepted.
    EXPECT_TRUE(p.page.OnKillActive());
    EXPECT_EQ(p.page.m_nHarmonicCount, 100);
}

TEST(CursorPage, UpDownControlsStayEnabledForEveryCursorType)
{
    // With the Main cursor the harmonic edits are disabled, but their arrows still move the numbers.
    Page p(0);
    // mouseClick() sends real mouse events to the middle of a widget, so the page is shown before
    // the arrows are clicked.
    p.page.show();
    EXPECT_FALSE(p.Enabled(1812));
    EXPECT_FALSE(p.Enabled(1814));
    QTest::mouseClick(p.page.m_pHarmonicSpin->findChild<QToolButton*>("up"), Qt::LeftButton);
    // The counts start at 10 harmonics and cursor harmonic 1, so one click gives 11 and 2.
    EXPECT_EQ(p.Edit(1812)->text(), "11");
    QTest::mouseClick(p.page.m_pCursorSpin->findChild<QToolButton*>("up"), Qt::LeftButton);
    EXPECT_EQ(p.Edit(1814)->text(), "2");
    p.Click(1808); // Delta
    EXPECT_TRUE(p.page.m_pHarmonicSpin->isEnabled());
    EXPECT_TRUE(p.page.m_pCursorSpin->isEnabled());
}
