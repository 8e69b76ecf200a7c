// The dose-meter set-up sheet and the wizard that sends the set-ups, driven by clicks and keys; the
// wizard talks to the simulated meter on a pseudo-terminal on a pinned clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/main_app.h"
#include "comm/dose_meter_setup.h"
#include "comm/ui/dosimeter_setup.h"
#include "comm/ui/get6150data.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "platform/settings_store.h"
#include "tests/comm/sim/dose_meter_sim.h"
#include "tests/comm/sim/pty.h"
#include "tests/comm/sim/quiet_when_idle.h"
#include "tests/comm/ui/cancel_on_exit.h"
#include "tests/comm/ui/painted.h"
#include "tests/support/wait_for.h"

// Readable texts in failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {
// A file that cannot be opened reads as an empty string, so two missing files compare equal.
// Binary mode keeps line endings as they are on disk.
std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Both scopes go into one string, so a single comparison notices a change in either file. It
// compares bytes: an entry rewritten with its old value does not count as a change.
std::string SettingsFiles()
{
    return FileBytes(platform::SettingsStore::ForScope(platform::SettingsScope::Machine).FilePath()) + "\n--\n" +
           FileBytes(platform::SettingsStore::ForScope(platform::SettingsScope::User).FilePath());
}

// ASSERT needs a function returning void, so a wrong id or widget type is recorded with EXPECT and
// the null pointer is still returned. Pass the class the page really uses for the control.
template <class T> T* Get(platform::PropertyPage& page, int id)
{
    T* w = qobject_cast<T*>(page.GetDlgItem(id));
    EXPECT_TRUE(w) << "control " << id;
    return w;
}

// A click on the box itself (the control may be wider than its text).
void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

QString Text(platform::PropertyPage& page, int id) { return page.GetDlgItemText(id); }

// Moves a closed drop-down list to the row with the keyboard, as a user would.
void Choose(QComboBox* combo, int row)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. The check matters
    // because keys sent to a disabled list would change nothing.
    ASSERT_TRUE(combo->isEnabled()) << combo->objectName().toStdString();
    // The current row is read again before each key, so the walk goes the right way even if the
    // page moves the selection itself. All rows in between are really selected and the page reacts
    // to each of them. The limit of 32 keys ends the loop when the row cannot be reached, and the
    // check below then reports it.
    for (int steps = 0; combo->currentIndex() != row && steps < 32; ++steps)
        QTest::keyClick(combo, combo->currentIndex() < row ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(combo->currentIndex(), row) << combo->objectName().toStdString();
}

// Selecting everything first makes the first key replace the old text. The keys arrive one by one,
// so corrections made while typing run as they would for a user. The edit is not left here:
// corrections that wait for that need Leave or a move to another edit. An empty text would leave
// the old content in place.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Tab moves the focus on, which is what triggers the corrections made when an edit is left, such
// as "12" becoming "12.0".
void Leave(QLineEdit* edit)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
}

// The spin control is found by its object name, "ctrl" plus the id, and its arrow by the object
// name given as direction, "up" or "down". Each click is one step.
void Spin(platform::PropertyPage& page, int id, const char* direction, int times = 1)
{
    QWidget* spin = page.findChild<QWidget*>(QString("ctrl%1").arg(id));
    ASSERT_TRUE(spin) << id;
    auto* button = spin->findChild<QToolButton*>(direction);
    ASSERT_TRUE(button);
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(button, Qt::LeftButton);
}

QStringList Items(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

QStringList Lines(QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// The click goes through the tab bar and not through a page-changing call, so the page is left
// just as a user leaves it, without the focus moving out of an edit.
void ClickTab(platform::PropertySheet& sheet, int index)
{
    QTabBar* bar = sheet.findChild<QTabWidget*>()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

QStringList TabTexts(platform::PropertySheet& sheet)
{
    QStringList texts;
    QTabWidget* tabs = sheet.findChild<QTabWidget*>();
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Transfer is the one ending that answers IDOK; the other three answer IDCANCEL. The tests expect
// the edited settings to be kept with all four.
enum class Ending { Transfer, Close, Escape, CloseButton };

void End(platform::PropertySheet& sheet, Ending ending)
{
    switch (ending) {
    case Ending::Transfer: QTest::mouseClick(sheet.Button(platform::IDOK), Qt::LeftButton); break;
    case Ending::Close: QTest::mouseClick(sheet.Button(platform::IDCANCEL), Qt::LeftButton); break;
    case Ending::Escape: {
        // Escape is sent to the first line edit of the page where that is visible, so the key has
        // to find its way from a child control up to the sheet. Pages without a visible edit get
        // the key themselves.
        QWidget* focus = sheet.GetActivePage()->findChild<QLineEdit*>();
        if (!focus || !focus->isVisible())
            focus = sheet.GetActivePage();
        QTest::keyClick(focus, Qt::Key_Escape);
        break;
    }
    case Ending::CloseButton: sheet.close(); break;
    }
}

std::string SetupSection(int model, int n) { return DoseSetupSection(model, n); }
// The fallback of -1 marks an entry that is not there, so a missing entry cannot pass for a stored
// 0.
int Stored(const std::string& section, const char* entry) { return DoseSetupInt(section, entry, -1); }

// Gives each test empty dose-meter settings and scripted prompts, so messages are recorded for
// AskedSoFar instead of waiting for a user. Run opens a sheet and lets the test act inside its
// modal loop. What the test stored can be read back with Stored, during the run or after it.
class DoseSetupSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The null entry and value clear the whole section. Tests that loop over cases also call
        // SetUp themselves, since otherwise the settings of one case would carry over into the
        // next.
        for (const char* section : {"Dosimeter Setup", "ASK8322", "ASK8323", "ASK832x"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
    }
    void TearDown() override { SetUp(); }

    // Opens the model's sheet (as the shell does), runs body in it and answers the sheet's result.
    int Run(int model, const std::function<void(CDosimeterSetup&)>& body)
    {
        // The model is set in two places, in the stored settings and in the sheet's own member,
        // and both must agree. 1 stands for the 8323 and 0 for the 8322.
        WriteDoseSetupInt("Dosimeter Setup", "Instrument", model);
        CDosimeterSetup sheet(model ? 758u : 759u, nullptr);
        sheet.m_nModel = model;
        bool ran = false;
        // DoModal blocks until the sheet ends, so the body is queued beforehand and runs as soon
        // as the modal event loop turns. Capturing by reference is sound because the locals
        // outlive that loop.
        QTimer::singleShot(0, [&] {
            const CancelOnExit cancel{sheet};
            ran = true;
            sheet.activateWindow();
            EXPECT_TRUE(testenv::WaitForWindowActive(&sheet));
            body(sheet);
            // A body that only looks at the sheet need not end it. Without this press DoModal
            // would keep waiting; a sheet already ended by the body is left alone.
            if (sheet.isVisible())
                sheet.PressCancel();
        });
        const int result = sheet.DoModal();
        // Expectations inside the body count only if it ran, so a sheet that returns before the
        // timer fires must fail here.
        EXPECT_TRUE(ran);
        return result;
    }
    // Answers the page without activating it. Its controls report themselves visible only while
    // the page is the active one, so use Show before asking for visibility on another page.
    static platform::PropertyPage& Page(CDosimeterSetup& sheet, int index) { return *sheet.GetPage(index); }
    static platform::PropertyPage& Show(CDosimeterSetup& sheet, int index)
    {
        ClickTab(sheet, index);
        EXPECT_EQ(sheet.GetActiveIndex(), index);
        return *sheet.GetPage(index);
    }

    // The order matters: scripted refers to prompts, so prompts has to be constructed first and
    // destroyed last.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
};
} // namespace

TEST_F(DoseSetupSheet, FirstOpeningWritesTheDefaultsAndEveryEndingKeepsTheSettings)
{
    // Each ending starts from empty settings, so the defaults checked below were written by this
    // very run and not by the one before.
    for (Ending ending : {Ending::Transfer, Ending::Close, Ending::Escape, Ending::CloseButton}) {
        SetUp();
        // Stored as 1 on purpose: the check below expects 0, so a request to clear the memory must
        // not survive from an earlier session.
        WriteDoseSetupInt(DoseGlobalSection(1), "Clear NDM", 1);
        QStringList tabs;
        int firstPage = -1;
        const int result = Run(1, [&](CDosimeterSetup& sheet) {
            tabs = TabTexts(sheet);
            firstPage = sheet.GetActiveIndex();
            EXPECT_EQ(sheet.windowTitle(), "Dose Meter 8323 Setup");
            EXPECT_EQ(sheet.Button(platform::IDOK)->text(), "&Transfer");
            EXPECT_EQ(sheet.Button(platform::IDCANCEL)->text(), "&Close");
            Show(sheet, 3);
            End(sheet, ending);
        });
        EXPECT_EQ(result, ending == Ending::Transfer ? platform::IDOK : platform::IDCANCEL);
        EXPECT_EQ(tabs, (QStringList{"Global Settings", "OSHA", "DOD", "ISO85", "ISO90", "USER1", "USER2", "USER3",
                                     "SLM", "Timers"}));
        EXPECT_EQ(firstPage, 0);
        // The eight set-ups are counted from 1 and match pages 1 to 8, between the global page 0
        // and the timers page 9.
        for (int n = 1; n <= 8; ++n) {
            const DoseSetupValues d = DefaultDoseSetup(1, n);
            EXPECT_EQ(DoseSetupString(SetupSection(1, n), "Name", ""), d.name);
            EXPECT_EQ(Stored(SetupSection(1, n), "Criterion"), d.criterion);
            EXPECT_EQ(Stored(SetupSection(1, n), "Range"), 2);
            // Percentiles are stored in tenths of a percent, so 990 is 99.0 %.
            EXPECT_EQ(Stored(SetupSection(1, n), "Percentile 5"), 990);
        }
        EXPECT_EQ(Stored(DoseGlobalSection(1), "Clear NDM"), 0);
        // The page open at the end is remembered, here page 3 from the Show call, and the second
        // opening below must start there.
        EXPECT_EQ(Stored(DoseGlobalSection(1), "Active Page"), 3);
        EXPECT_EQ(Stored(DoseGlobalSection(1), "Serial number"), 0);
        EXPECT_EQ(Stored("Dosimeter Setup", "Instrument"), 1);

        // Opened again and left the same way without a change: the settings files stay as they were.
        const std::string before = SettingsFiles();
        int reopenedAt = -1;
        Run(1, [&](CDosimeterSetup& sheet) {
            reopenedAt = sheet.GetActiveIndex();
            End(sheet, ending);
        });
        EXPECT_EQ(reopenedAt, 3);
        EXPECT_EQ(SettingsFiles(), before) << static_cast<int>(ending);
    }
}

TEST_F(DoseSetupSheet, LevelsPercentilesAndNameAreCorrectedAsTyped)
{
    QStringList afterThree, afterThreeFour;
    // A text is placed on the clipboard first so that the test can prove that correcting the edits
    // does not go through the user's clipboard.
    QApplication::clipboard()->setText("the user's own text");
    Run(1, [&](CDosimeterSetup& sheet) {
        platform::PropertyPage& user1 = Show(sheet, 5);
        // Threshold spun to the bottom shows "None".
        Spin(user1, 1553, "down", 10);
        // The ten steps down from 75 would reach 65, but the lowest position is "None", which is
        // stored as 0.
        EXPECT_EQ(Text(user1, 1278), "None");
        // Percentiles: a step from 10.0, whole percents when left, one decimal at once, letters dropped,
        // and 100 % held at 99.9 %.
        Spin(user1, 1548, "up");
        EXPECT_EQ(Text(user1, 1617), "10.1");
        Type(Get<QLineEdit>(user1, 1618), "12");
        Leave(Get<QLineEdit>(user1, 1618));
        EXPECT_EQ(Text(user1, 1618), "12.0");
        Type(Get<QLineEdit>(user1, 1619), "12.34");
        // The second decimal is dropped while typing, without leaving the edit. Whole numbers get
        // their ".0" only on leaving, as with "12" above.
        EXPECT_EQ(Text(user1, 1619), "12.3");
        Type(Get<QLineEdit>(user1, 1620), "4x5");
        EXPECT_EQ(Text(user1, 1620), "45");
        Leave(Get<QLineEdit>(user1, 1620));
        Type(Get<QLineEdit>(user1, 1621), "100");
        Leave(Get<QLineEdit>(user1, 1621));
        // 100 becomes 99.9 only when the edit is left, and it is stored as 999.
        EXPECT_EQ(Text(user1, 1621), "99.9");
        // The exchange rate decides the last parameter entry.
        afterThree = Items(Get<QComboBox>(user1, 1266));
        Choose(Get<QComboBox>(user1, 1463), 1);
        afterThreeFour = Items(Get<QComboBox>(user1, 1265));
        // The name takes capitals, letters and digits; the tab follows it.
        Type(Get<QLineEdit>(user1, 1601), "ab-1");
        EXPECT_EQ(Text(user1, 1601), "AB1");
        // Tab 5 is USER1. The hyphen of "ab-1" is refused and the letters are raised, so edit and
        // tab both read "AB1".
        EXPECT_EQ(TabTexts(sheet)[5], "AB1");

        platform::PropertyPage& user2 = Show(sheet, 6);
        Type(Get<QLineEdit>(user2, 1278), "95");
        // A threshold typed above the highest level turns into the word "Off". The next Type
        // selects the whole text, so the word is replaced and not added to.
        EXPECT_EQ(Text(user2, 1278), "Off");
        Type(Get<QLineEdit>(user2, 1278), "80");
        Type(Get<QLineEdit>(user2, 1525), "75");
        // The criterion does not go below 80, so a typed 75 is raised.
        EXPECT_EQ(Text(user2, 1525), "80");

        // The two levels limit each other when spun. Twenty steps up from 75 stop at the criterion
        // of 85, and after that the criterion cannot be spun below the threshold, which is now 85
        // too.
        platform::PropertyPage& user3 = Show(sheet, 7); // criterion 85, threshold 75
        Spin(user3, 1553, "up", 20);
        EXPECT_EQ(Text(user3, 1278), "85");
        Spin(user3, 1554, "down", 10);
        EXPECT_EQ(Text(user3, 1525), "85");
        End(sheet, Ending::Close);
    });
    EXPECT_EQ(afterThree, (QStringList{"Lpk(MaxP)", "LMax", "Leq", "L10.1%", "L12.0%", "L12.3%", "L45.0%", "L99.9%"}));
    EXPECT_EQ(QApplication::clipboard()->text(), "the user's own text");
    ASSERT_EQ(afterThreeFour.size(), 9);
    EXPECT_EQ(afterThreeFour.back(), "Lav");
    const std::string user1 = SetupSection(1, 5);
    EXPECT_EQ(DoseSetupString(user1, "Name", ""), "AB1");
    EXPECT_EQ(Stored(user1, "Threshold"), 0);
    EXPECT_EQ(Stored(user1, "Exchange Rate"), 1);
    // Tenths of a percent again: 10.1, 12.0, 12.3, 45.0 and 99.9 as shown in the list become 101,
    // 120, 123, 450 and 999.
    EXPECT_EQ((std::vector<int>{Stored(user1, "Percentile 1"), Stored(user1, "Percentile 2"),
                                Stored(user1, "Percentile 3"), Stored(user1, "Percentile 4"),
                                Stored(user1, "Percentile 5")}),
              (std::vector<int>{101, 120, 123, 450, 999}));
    EXPECT_EQ(Stored(SetupSection(1, 6), "Threshold"), 80);
    EXPECT_EQ(Stored(SetupSection(1, 6), "Criterion"), 80);
    EXPECT_EQ(Stored(SetupSection(1, 7), "Threshold"), 85);
    // Typed "Off" is stored as 255.
    Run(1, [&](CDosimeterSetup& sheet) {
        platform::PropertyPage& user2 = Show(sheet, 6);
        Type(Get<QLineEdit>(user2, 1278), "95");
        End(sheet, Ending::Transfer);
    });
    // The words have numbers of their own in the settings: "None" is 0 and "Off" is 255.
    EXPECT_EQ(Stored(SetupSection(1, 6), "Threshold"), 255);
}

// Checks how the parameter lists, the number of profile functions and the number of active
// percentiles affect each other, and that the corrected state is what gets stored.
TEST_F(DoseSetupSheet, LoggedParametersFollowTheirRules)
{
    int count = -1;
    bool secondEnabled = true;
    int percentilesAfter = -1;
    Run(1, [&](CDosimeterSetup& sheet) {
        platform::PropertyPage& user1 = Show(sheet, 5);
        Choose(Get<QComboBox>(user1, 1263), 2);
        Choose(Get<QComboBox>(user1, 1267), 2);
        // Rows 0 to 2 are the fixed parameters and rows 3 to 7 the five percentiles, so row 6 is
        // the fourth percentile. Choosing it must raise the active percentiles from 2 to 4, as a
        // logged percentile has to be an active one.
        Choose(Get<QComboBox>(user1, 1266), 6); // the fourth percentile, while two are active
        percentilesAfter = Get<QComboBox>(user1, 1263)->currentIndex();
        // Choosing the first function's parameter again makes the page fall back to one profile
        // function and disable the second list. That is why the count and the enabled state are
        // read right after it.
        Choose(Get<QComboBox>(user1, 1265), 6); // the same parameter twice
        count = Get<QComboBox>(user1, 1267)->currentIndex();
        secondEnabled = Get<QComboBox>(user1, 1265)->isEnabled();
        platform::PropertyPage& user2 = Show(sheet, 6);
        // The order is needed: row 8, "Lav", exists only after the exchange rate has left its
        // first row, and Choose demands an enabled function list, hence a profile function count
        // of at least 1.
        Choose(Get<QComboBox>(user2, 1463), 2);
        Choose(Get<QComboBox>(user2, 1267), 1);
        Choose(Get<QComboBox>(user2, 1266), 8);
        End(sheet, Ending::Transfer);
    });
    EXPECT_EQ(percentilesAfter, 4);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(secondEnabled);
    const auto asked = prompts.AskedSoFar();
    // Choose steps through every row on its way to row 6, so a single message also shows that the
    // rows passed over raised none.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Both Profile Functions cannot be the same.\nProfile Function 2 has been disabled");
    EXPECT_EQ(asked[0].caption, "Invalid selection");
    EXPECT_EQ(Stored(SetupSection(1, 5), "Functions 1"), 6);
    EXPECT_EQ(Stored(SetupSection(1, 5), "Profile Functions"), 1);
    EXPECT_EQ(Stored(SetupSection(1, 5), "Active Percentiles"), 4);
    EXPECT_EQ(Stored(SetupSection(1, 5), "Sampling Interval"), 5);
    EXPECT_EQ(Stored(SetupSection(1, 6), "Functions 1"), 8);

    // The "L" "av" entry is chosen again when the page reopens.
    int reopened = -1;
    // Row 8 depends on the exchange rate, so the page must have built the longer list before it
    // selects the stored row.
    Run(1, [&](CDosimeterSetup& sheet) { reopened = Get<QComboBox>(Show(sheet, 6), 1266)->currentIndex(); });
    EXPECT_EQ(reopened, 8);
}

TEST_F(DoseSetupSheet, FixedSetupsTheSoundLevelMeterSetupAndThe8322ShowWhatTheyMayChange)
{
    // Visibility and enabled state have to be noted while the sheet is open, because a closed
    // sheet's controls all count as hidden. The checks follow after Run.
    struct Seen {
        bool thresholdEdit = false, nameEdit = false, statistics = false, profiles = false, threshold = false;
        QString thresholdAfterSpin;
        QStringList ranges;
        int range = -1;
    };
    Seen osha, slm, meter8322;
    int pages8322 = 0;
    bool control8322 = true;
    Run(1, [&](CDosimeterSetup& sheet) {
        platform::PropertyPage& page = Show(sheet, 1);
        osha.thresholdEdit = Get<QLineEdit>(page, 1278)->isEnabled();
        osha.nameEdit = Get<QLineEdit>(page, 1601)->isEnabled();
        // The edit of a fixed set-up refuses typing, but its spin arrows still work: one step
        // takes the threshold from 80 to 79.
        Spin(page, 1553, "down");
        osha.thresholdAfterSpin = Text(page, 1278);
        osha.ranges = Items(Get<QComboBox>(page, 1695));
        osha.range = Get<QComboBox>(page, 1695)->currentIndex();
        platform::PropertyPage& soundLevel = Show(sheet, 8);
        slm.nameEdit = Get<QLineEdit>(soundLevel, 1601)->isEnabled();
        // The sound level meter page hides threshold, statistics and profile functions altogether,
        // while a fixed set-up such as OSHA only disables its edits.
        slm.threshold = Get<QLineEdit>(soundLevel, 1278)->isVisible();
        slm.statistics = Get<QGroupBox>(soundLevel, 2012)->isVisible();
        slm.profiles = Get<QComboBox>(soundLevel, 1267)->isVisible();
    });
    EXPECT_FALSE(osha.thresholdEdit);
    EXPECT_FALSE(osha.nameEdit);
    EXPECT_EQ(osha.thresholdAfterSpin, "79");
    EXPECT_EQ(osha.ranges, (QStringList{"30-100 dB", "50-120 dB", "70-140 dB"}));
    EXPECT_EQ(osha.range, 2);
    EXPECT_FALSE(slm.nameEdit);
    EXPECT_FALSE(slm.threshold);
    EXPECT_FALSE(slm.statistics);
    EXPECT_FALSE(slm.profiles);

    Run(0, [&](CDosimeterSetup& sheet) {
        // The 8322 has no timers page, so its sheet has nine pages and not ten, and the
        // measurement control is hidden on the global page.
        pages8322 = sheet.GetPageCount();
        control8322 = Get<QComboBox>(Page(sheet, 0), 1260)->isVisible();
        platform::PropertyPage& page = Show(sheet, 5);
        meter8322.ranges = Items(Get<QComboBox>(page, 1695));
        meter8322.range = Get<QComboBox>(page, 1695)->currentIndex();
        meter8322.statistics = Get<QGroupBox>(page, 2012)->isVisible();
        meter8322.threshold = Get<QLineEdit>(page, 1278)->isVisible();
    });
    EXPECT_EQ(pages8322, 9);
    EXPECT_FALSE(control8322);
    EXPECT_EQ(meter8322.ranges, (QStringList{"50-120 dB", "70-140 dB"}));
    // Stored ranges are row numbers in the model's own list. 70-140 dB is row 1 of the two ranges
    // here but row 2 of the 8323's three, so a range number means nothing without its model.
    EXPECT_EQ(meter8322.range, 1);
    EXPECT_FALSE(meter8322.statistics);
    EXPECT_TRUE(meter8322.threshold);
    EXPECT_EQ(Stored(SetupSection(0, 1), "Range"), 1);
}

TEST_F(DoseSetupSheet, GlobalPageMeasurementControlAndStartupSetup)
{
    bool presetShown = false, presetAfterManual = true;
    int enableAfterPreset = -1;
    QStringList startupNames;
    Run(1, [&](CDosimeterSetup& sheet) {
        // The reference stays valid while other tabs are shown; the test returns to this page
        // later and uses it again.
        platform::PropertyPage& global = *sheet.GetPage(0);
        Choose(Get<QComboBox>(global, 1260), 1);
        presetShown = Get<QComboBox>(global, 1101)->isVisible();
        // Read while the sheet is still open: the timer switch must be stored as soon as the
        // measurement control changes, not when the sheet ends.
        enableAfterPreset = Stored(DoseTimerSwitchSection(1), "Global Timer Enable");
        Choose(Get<QComboBox>(global, 1101), 7);
        // Back to manual hides the preset list and switches the timers off, yet the preset chosen
        // before stays stored as 7.
        Choose(Get<QComboBox>(global, 1260), 0);
        presetAfterManual = Get<QComboBox>(global, 1101)->isVisible();
        Click(Get<QCheckBox>(global, 1556));
        platform::PropertyPage& user2 = Show(sheet, 6);
        Type(Get<QLineEdit>(user2, 1601), "NIGHT");
        // Coming back to the global page must refill the start-up list, so that it shows the name
        // just typed on the USER2 page.
        Show(sheet, 0);
        startupNames = Items(Get<QComboBox>(global, 1560));
        // Load Setup is a row counted from 0, while set-up sections count from 1: row 5 is the
        // renamed sixth set-up, NIGHT.
        Choose(Get<QComboBox>(global, 1560), 5);
        End(sheet, Ending::Close);
    });
    EXPECT_TRUE(presetShown);
    EXPECT_EQ(enableAfterPreset, 1);
    EXPECT_FALSE(presetAfterManual);
    EXPECT_EQ(Stored(DoseTimerSwitchSection(1), "Global Timer Enable"), 0);
    EXPECT_EQ(Stored(DoseGlobalSection(1), "Measurement Control"), 0);
    EXPECT_EQ(Stored(DoseGlobalSection(1), "Preset Timer"), 7);
    EXPECT_EQ(Stored(DoseGlobalSection(1), "Set Clock"), 1);
    EXPECT_EQ(Stored(DoseGlobalSection(1), "Load Setup"), 5);
    EXPECT_EQ(startupNames, (QStringList{"OSHA", "DOD", "ISO85", "ISO90", "USER1", "NIGHT", "USER3", "SLM"}));

    // Timers stored as off show "Manual" whatever the measurement control says.
    WriteDoseSetupInt(DoseGlobalSection(1), "Measurement Control", 2);
    int shown = -1;
    // The first run left Global Timer Enable at 0. That wins over the measurement control of 2
    // written just above, so row 0 is shown.
    Run(1, [&](CDosimeterSetup& sheet) { shown = Get<QComboBox>(Page(sheet, 0), 1260)->currentIndex(); });
    EXPECT_EQ(shown, 0);
}

TEST_F(DoseSetupSheet, TimersPageEditsTheSixteenTimers)
{
    // Without the timers measurement control only the information text shows.
    bool infoShown = false, chooserShown = true;
    Run(1, [&](CDosimeterSetup& sheet) {
        platform::PropertyPage& timers = Show(sheet, 9);
        infoShown = Get<QLabel>(timers, 1566)->isVisible();
        chooserShown = Get<QComboBox>(timers, 1564)->isVisible();
    });
    EXPECT_TRUE(infoShown);
    EXPECT_FALSE(chooserShown);

    // The timers page shows its controls only with both settings in place: measurement control 2
    // and the global timer switch at 1.
    WriteDoseSetupInt(DoseGlobalSection(1), "Measurement Control", 2);
    WriteDoseSetupInt(DoseTimerSwitchSection(1), "Global Timer Enable", 1);
    // Timer 5 is prepared in the settings so that the list has a second line that does not come
    // from this session's edits.
    WriteDoseSetupInt(DoseTimerSection(1, 5), "Enabled", 1);
    WriteDoseSetupInt(DoseTimerSection(1, 5), "StartDay", 31);
    WriteDoseSetupInt(DoseTimerSection(1, 5), "StopDay", 31);
    QStringList lines, afterDoubleClick, afterDisableAll;
    QString dayAfter45, dayAfter0, group;
    bool dayEditsWhenDaily = true;
    Run(1, [&](CDosimeterSetup& sheet) {
        platform::PropertyPage& timers = Show(sheet, 9);
        // Rows count from 0 and timers from 1, so row 2 is timer 3, as the group title confirms.
        Choose(Get<QComboBox>(timers, 1564), 2);
        group = Get<QGroupBox>(timers, 1570)->title();
        Click(Get<QCheckBox>(timers, 1563));
        // Days stop at 31: after the 4 the 5 would make 45 and is refused, so "4" remains. This
        // edit is the start day; 1579 is the stop day, where 0 is raised to 1.
        Type(Get<QLineEdit>(timers, 1580), "45");
        dayAfter45 = Text(timers, 1580);
        Type(Get<QLineEdit>(timers, 1579), "0");
        dayAfter0 = Text(timers, 1579);
        // Daily timers need no days, so the day edits are disabled. The days entered before are
        // still stored, 4 and 1 in the check below.
        Click(Get<QCheckBox>(timers, 1565));
        dayEditsWhenDaily = Get<QLineEdit>(timers, 1580)->isEnabled();
        auto* start = Get<QTimeEdit>(timers, 1155);
        start->setFocus();
        // A time edit sends typed digits to its selected section only, so hours and minutes are
        // selected and typed one after the other.
        start->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClicks(start, "08");
        start->setSelectedSection(QDateTimeEdit::MinuteSection);
        QTest::keyClicks(start, "00");
        auto* stop = Get<QTimeEdit>(timers, 1156);
        stop->setFocus();
        stop->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClicks(stop, "16");
        stop->setSelectedSection(QDateTimeEdit::MinuteSection);
        QTest::keyClicks(stop, "30");
        auto* list = Get<QListWidget>(timers, 1576);
        lines = Lines(list);
        // The rectangle is in the coordinates of the list's viewport, so the clicks must go to the
        // viewport and not to the list widget. Row 1 is timer 5, because the list holds enabled
        // timers only.
        const QPoint second = list->visualItemRect(list->item(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
        // A double click switches the timer off and its line disappears. Its other values stay, as
        // the stored start day of 31 shows.
        afterDoubleClick = Lines(list);
        QTest::mouseClick(Get<QPushButton>(timers, 1578), Qt::LeftButton);
        afterDisableAll = Lines(list);
        // Disabling all timers clears only their enabled state. Timer 3 is switched on again
        // without new input and must still have its days and times.
        Choose(Get<QComboBox>(timers, 1564), 2);
        Click(Get<QCheckBox>(timers, 1563)); // timer 3 on again
        End(sheet, Ending::Transfer);
    });
    EXPECT_EQ(group, "Timer 03 Settings");
    EXPECT_EQ(dayAfter45, "4");
    EXPECT_EQ(dayAfter0, "1");
    EXPECT_FALSE(dayEditsWhenDaily);
    EXPECT_EQ(lines, (QStringList{"03, Start : Daily at 08:00, Stop : 16:30",
                                  "05, Start : 31  - 00:00, Stop : 31  - 00:00"}));
    EXPECT_EQ(afterDoubleClick, (QStringList{"03, Start : Daily at 08:00, Stop : 16:30"}));
    EXPECT_TRUE(afterDisableAll.isEmpty());
    const std::string t3 = DoseTimerSection(1, 3), t5 = DoseTimerSection(1, 5);
    EXPECT_EQ((std::vector<int>{Stored(t3, "Enabled"), Stored(t3, "EveryDay"), Stored(t3, "StartDay"),
                                Stored(t3, "StartHour"), Stored(t3, "StartMinute"), Stored(t3, "StopDay"),
                                Stored(t3, "StopHour"), Stored(t3, "StopMinute")}),
              (std::vector<int>{1, 1, 4, 8, 0, 1, 16, 30}));
    EXPECT_EQ(Stored(t5, "Enabled"), 0);
    EXPECT_EQ(Stored(t5, "StartDay"), 31);
    // Timer 16 was never touched, so finding an entry here shows that the timers are written even
    // when the user does not edit them.
    EXPECT_EQ(Stored(DoseTimerSection(1, 16), "StopDay"), 2);
}

TEST_F(DoseSetupSheet, SpoiledStoredValuesOpenWithDefaultsAndOneMessage)
{
    // Complete defaults are written first, so the three entries spoiled below are the only bad
    // ones.
    for (int n = 1; n <= 8; ++n)
        WriteDefaultDoseSetup(1, n);
    // Three kinds of bad value: a number out of range, a text where a number belongs, and an
    // impossible hour in a timer.
    WriteDoseSetupInt(SetupSection(1, 5), "Threshold", 300);
    WriteDoseSetupString(SetupSection(1, 5), "Criterion", "x");
    WriteDoseSetupInt(DoseTimerSection(1, 1), "StartHour", 99);
    QString threshold, criterion;
    Run(1, [&](CDosimeterSetup& sheet) {
        platform::PropertyPage& user1 = Show(sheet, 5);
        threshold = Text(user1, 1278);
        criterion = Text(user1, 1525);
    });
    EXPECT_EQ(threshold, "75");
    EXPECT_EQ(criterion, "85");
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    // All bad entries share one message, set-ups before timers.
    EXPECT_NE(asked[0].text.find("Setup 5: Threshold\nSetup 5: Criterion\nTimer 01: StartHour"), std::string::npos);
    // A second opening must stay silent: the first one replaced the bad values in the settings, so
    // nothing is left to report.
    Run(1, [](CDosimeterSetup&) {});
    EXPECT_EQ(prompts.AskedSoFar().size(), 1u);
}

// ======================================================================= the wizard

namespace {
// Adds a simulated meter and a pinned clock to the sheet fixture, whose cleared settings and
// scripted prompts it reuses. A test first calls Meter for the device, then Store for the settings
// the wizard will send, then Transfer.
class DoseSetupWizard : public DoseSetupSheet {
protected:
    // The model code is what the meter answers with: 420 goes with model 0, the 8322, and 460 with
    // model 1, the 8323. Calling it again replaces the meter, so everything the old one recorded
    // is gone.
    void Meter(int modelCode, const std::string& serial = "000123")
    {
        sim = std::make_unique<DoseMeterSim>(modelCode);
        {
            std::lock_guard lock(sim->mutex);
            sim->serial = serial;
        }
        // Ports count from 0 here: a stored COM port of 3 leads to a request for port 2. Port 1 is
        // the one the wizard asks for when no port is stored.
        factory.Attach(1, sim->SlavePath(), sim->Lines());
    }
    // Writes the model, all eight default set-ups and the global entries given. Other global
    // entries stay as they were, so a loop whose cases must not affect each other calls SetUp
    // first.
    void Store(int model, std::initializer_list<std::pair<const char*, int>> global)
    {
        WriteDoseSetupInt("Dosimeter Setup", "Instrument", model);
        for (int n = 1; n <= 8; ++n)
            WriteDefaultDoseSetup(model, n);
        for (const auto& [entry, value] : global)
            WriteDoseSetupInt(DoseGlobalSection(model), entry, value);
    }
    // Runs the wizard: Next on step 1, then step2 (on step 2), Next, then step3 (on step 3), Finish.
    struct Outcome {
        int result = 0;
        // Counts from 0, so 1 means that the first Next reached the second step. It stays at -1 if
        // the queued steps never ran.
        int stepAfterFirstNext = -1;
        QString results;
        // The codes in the order the meter received them, repeats included, while blocks is keyed
        // by code. 0x0204 carries the set-ups, 0x0205 the timers, 0x0206 the clock and 0x0207 the
        // instrument number.
        std::vector<int> commands;
        std::map<int, DoseBlock> blocks;
    };
    Outcome Transfer(const std::function<void(CDosimeterSetupDlg&)>& step2 = {},
                     const std::function<void(CDosimeterSetupDlg&)>& step3 = {})
    {
        CDosimeterSetupDlg wizard(763u, nullptr);
        Outcome out;
        QTimer::singleShot(0, [&] {
            const CancelOnExit cancel{wizard};
            QTest::mouseClick(wizard.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            out.stepAfterFirstNext = wizard.GetActiveIndex();
            // The first Next checks the meter. If it is refused, the wizard stays on step 1 and
            // has to be cancelled here, or DoModal would not return; results then stays empty.
            if (out.stepAfterFirstNext != 1) {
                QTest::mouseClick(wizard.Button(platform::IDCANCEL), Qt::LeftButton);
                return;
            }
            if (step2)
                step2(wizard);
            // This Next does the whole transfer before the click returns, so the result text can
            // be read on the following line.
            QTest::mouseClick(wizard.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            out.results = wizard.GetPage(2)->GetDlgItemText(1577);
            if (step3)
                step3(wizard);
            QTest::mouseClick(wizard.Button(platform::ID_WIZFINISH), Qt::LeftButton);
        });
        out.result = wizard.DoModal();
        // The simulator's records are shared, so they are copied under its mutex. This happens on
        // the cancelled path too, where tests check that no command was sent.
        std::lock_guard lock(sim->mutex);
        out.commands = sim->setupCommands;
        out.blocks = sim->setupBlocks;
        return out;
    }

    // Members are destroyed in reverse order, so the clock outlives its pin, and quiet goes before
    // the clock and the meter it refers to. quiet is handed the still empty pointer itself,
    // because Meter fills and replaces it later.
    platform::ManualClock clock{1000, 1'260'000'000'000};
    platform::ScopedClock pinned{clock};
    PtyPortFactory factory;
    std::unique_ptr<DoseMeterSim> sim;
    QuietWhenIdle quiet{clock, sim};
};
} // namespace

TEST_F(DoseSetupWizard, The8322GetsNoTimersAndStepThreeReportsEachAction)
{
    Meter(420);
    Store(0, {{"Set Clock", 1}});
    const Outcome out = Transfer();
    EXPECT_EQ(out.result, platform::ID_WIZFINISH);
    // Set-ups and clock are sent, but no 0x0205, as the 8322 has no timers.
    EXPECT_EQ(out.commands, (std::vector<int>{0x0204, 0x0206}));
    EXPECT_EQ(out.results, "Actions performed :\n\nOK :Dose Meter set up transferred\n\nOK :Clock set");
    EXPECT_EQ(out.blocks.at(0x0204)[10], 7);
    EXPECT_EQ(Stored(DoseGlobalSection(0), "Serial number"), 0);
    EXPECT_EQ(Stored(DoseStatusSection(0), "Setups"), 1);
    EXPECT_EQ(Stored(DoseStatusSection(0), "Timers"), 0);
    // The last entry is the most recent request to open the port, so it shows the line settings
    // the wizard used.
    EXPECT_EQ(factory.Requests().back().baud, 9600);
    EXPECT_EQ(factory.Requests().back().stopBits, 2);
}

TEST_F(DoseSetupWizard, The8323InManualStillGetsItsTimersWithoutATimersLine)
{
    struct Case {
        int control;
        const char* text;
    } cases[] = {
        {0, "Actions performed :\n\nOK :Dose Meter set up transferred"},
        {2, "Actions performed :\n\nOK :Dose Meter set up transferred\n\nOK :Timers set up"},
    };
    for (const Case& c : cases) {
        Meter(460);
        Store(1, {{"Measurement Control", c.control}});
        const Outcome out = Transfer();
        // The timers block is sent in both cases. The measurement control only decides whether the
        // result text mentions it.
        EXPECT_EQ(out.commands, (std::vector<int>{0x0204, 0x0205}));
        EXPECT_EQ(out.results, c.text);
    }
}

TEST_F(DoseSetupWizard, AFailedBlockIsReportedAsAnErrorLine)
{
    Meter(460);
    Store(1, {{"Set Serial number", 1}, {"Clear NDM", 1}});
    {
        std::lock_guard lock(sim->mutex);
        // The meter refuses both the set-ups and the clearing of its memory, while the instrument
        // number still works. One failure must not stop the actions after it.
        sim->failCommands = {0x0204};
        sim->clearFails = true;
    }
    const Outcome out = Transfer();
    EXPECT_EQ(out.results, "Actions performed :\n\nError :Memory Cleared\n\nError :Dose Meter set up transferred"
                           "\n\nOK :Instrument Number set");
    // The status entries record success per action: 0 for the refused set-ups, 1 for the number
    // that was set.
    EXPECT_EQ(Stored(DoseStatusSection(1), "Setups"), 0);
    EXPECT_EQ(Stored(DoseStatusSection(1), "Serial Number"), 1);
}

TEST_F(DoseSetupWizard, AutoIncrementSendsTheNextInstrumentNumber)
{
    struct Case {
        const char* meter;
        const char* sent;
    } cases[] = {{"000123", "000124"}, {"999999", "000000"}};
    for (const Case& c : cases) {
        // Needed because the first case stores Auto increment as 1. Without the reset the second
        // case would open with the box checked, and the click would turn it off.
        SetUp();
        Meter(460, c.meter);
        Store(1, {{"Set Serial number", 1}});
        QString shownNumber;
        const Outcome out = Transfer([&](CDosimeterSetupDlg& wizard) {
            platform::PropertyPage& step2 = *wizard.GetPage(1);
            shownNumber = step2.GetDlgItemText(1573);
            Click(Get<QCheckBox>(step2, 1574));
        });
        // The page shows the number without leading zeros, so "000123" appears as 123. The block
        // sent has six digits again, and 999999 wraps to 000000.
        EXPECT_EQ(shownNumber, QString::number(std::stoi(c.meter)));
        // The ASSERT guards the lookup below, as at() throws when no instrument number was sent.
        ASSERT_TRUE(out.blocks.count(0x0207));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.blocks.at(0x0207).data() + 10), 6), c.sent);
        EXPECT_EQ(Stored(DoseGlobalSection(1), "Auto increment"), 1);
    }
}

TEST_F(DoseSetupWizard, BackFromTheResultsAndNextTransfersAgain)
{
    Meter(420);
    Store(0, {});
    QString hint;
    const Outcome out = Transfer([&](CDosimeterSetupDlg& wizard) { hint = wizard.GetPage(1)->GetDlgItemText(1207); },
                                 [](CDosimeterSetupDlg& wizard) {
                                     // After the transfer there is nothing left to cancel, so the
                                     // last step hides the button. Back stays available.
                                     EXPECT_FALSE(wizard.Button(platform::IDCANCEL)->isVisible());
                                     QTest::mouseClick(wizard.Button(platform::ID_WIZBACK), Qt::LeftButton);
                                     EXPECT_EQ(wizard.GetActiveIndex(), 1);
                                     QTest::mouseClick(wizard.Button(platform::ID_WIZNEXT), Qt::LeftButton);
                                     EXPECT_EQ(wizard.GetActiveIndex(), 2);
                                 });
    EXPECT_EQ(hint, "Press next to transfer setup.");
    // Two set-up blocks show that going back and pressing Next sends everything anew instead of
    // showing the old results again.
    EXPECT_EQ(out.commands, (std::vector<int>{0x0204, 0x0204}));
}

// Every step shows the meter chosen, whole: the 8322's picture for the 8322, the 8323's for the 8323.
TEST_F(DoseSetupWizard, EveryStepShowsTheWholePictureOfTheMeterChosen)
{
    // The 8322 comes first and again last, so a picture kept from the 8323 in between would be
    // noticed.
    const struct {
        int code;
        int model;
        unsigned picture;
    } cases[] = {{420, 0, 732}, {460, 1, 733}, {420, 0, 732}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        SetUp();
        Meter(c.code);
        Store(c.model, {{"Set Serial number", 1}});
        CDosimeterSetupDlg wizard(763u, nullptr);
        std::vector<int> steps;
        std::vector<bool> shown;
        QTimer::singleShot(0, [&] {
            const CancelOnExit cancel{wizard};
            for (int step = 0; step < 3; ++step) {
                steps.push_back(wizard.GetActiveIndex());
                // The picture is checked before the step is left, which is why this test drives
                // the wizard itself and does not use Transfer.
                shown.push_back(ShowsWholePicture(wizard.GetActivePage(), c.picture));
                if (step < 2)
                    QTest::mouseClick(wizard.Button(platform::ID_WIZNEXT), Qt::LeftButton);
            }
            QTest::mouseClick(wizard.Button(platform::ID_WIZFINISH), Qt::LeftButton);
        });
        EXPECT_EQ(wizard.DoModal(), platform::ID_WIZFINISH);
        EXPECT_EQ(steps, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(shown, (std::vector<bool>{true, true, true}));
    }
}

TEST_F(DoseSetupWizard, AMeterOfTheOtherModelOrNoPortKeepsStepOne)
{
    // The meter is an 8322 while the settings ask for an 8323. The wizard must stay on step 1 and
    // send nothing to it.
    Meter(420);
    Store(1, {});
    Outcome out = Transfer();
    EXPECT_EQ(out.stepAfterFirstNext, 0);
    EXPECT_EQ(out.result, platform::IDCANCEL);
    EXPECT_TRUE(out.commands.empty());
    auto asked = prompts.AskedSoFar();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().text, "Invalid Instrument");
    EXPECT_EQ(asked.back().caption, "Communication Error");

    // A port that cannot be opened is named as the user counts it.
    WriteDoseSetupInt("ASK8323", "COM Port", 3);
    // Messages add up over the whole test, so the count taken here is also the index of the first
    // message the second attempt raises.
    const std::size_t before = prompts.AskedSoFar().size();
    out = Transfer();
    EXPECT_EQ(out.stepAfterFirstNext, 0);
    asked = prompts.AskedSoFar();
    ASSERT_GT(asked.size(), before);
    EXPECT_NE(asked[before].text.find("Could not open COM 3 ("), std::string::npos);
    EXPECT_EQ(factory.Requests().back().port, 2);
}

TEST_F(DoseSetupWizard, LeavingTheWizardEarlyChangesNoSettings)
{
    Meter(460);
    Store(1, {});
    for (int way = 0; way < 3; ++way) {
        // Taken before the wizard is constructed, so a write made merely by opening it would count
        // as a change too.
        const std::string before = SettingsFiles();
        CDosimeterSetupDlg wizard(763u, nullptr);
        QTimer::singleShot(0, [&] {
            const CancelOnExit cancel{wizard};
            if (way == 0)
                QTest::mouseClick(wizard.Button(platform::IDCANCEL), Qt::LeftButton);
            else if (way == 1)
                QTest::keyClick(wizard.GetPage(0), Qt::Key_Escape);
            else
                wizard.close();
        });
        EXPECT_EQ(wizard.DoModal(), platform::IDCANCEL) << way;
        EXPECT_EQ(SettingsFiles(), before) << way;
    }
}

TEST_F(DoseSetupWizard, StoredProfilesInTheMeterAreWarnedAbout)
{
    struct Case {
        // The two numbers are the profile functions of set-up 6 and the request to clear the
        // memory. With both set, only the warning about deletion is expected; with neither, there
        // is none, although the meter holds a run.
        int profiles, clear;
        std::vector<std::string> warnings;
    } cases[] = {
        {2, 0, {"The set-ups going to be transferred include definitions of profiles."}},
        {2, 1, {"Please note that proceeding will delete all profile data from the Dose Meter."}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        Meter(460);
        {
            std::lock_guard lock(sim->mutex);
            DoseRun run;
            run.records = {DoseHeaderRecord()};
            sim->runs = {run}; // the meter's two memory values differ
        }
        Store(1, {{"Clear NDM", c.clear}});
        WriteDoseSetupInt(SetupSection(1, 6), "Profile Functions", c.profiles);
        const std::size_t before = prompts.AskedSoFar().size();
        const Outcome out = Transfer();
        EXPECT_EQ(out.stepAfterFirstNext, 1);
        std::vector<std::string> warnings;
        const auto asked = prompts.AskedSoFar();
        // Only messages raised in this case are collected, since the recorded prompts grow over
        // the loop. Each is cut at its first line break, and a message without one is compared
        // whole.
        for (std::size_t i = before; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].caption, "WARNING!");
            warnings.push_back(asked[i].text.substr(0, asked[i].text.find('\n')));
        }
        EXPECT_EQ(warnings, c.warnings) << c.profiles << " " << c.clear;
    }
}

TEST_F(DoseSetupWizard, SetupButtonOpensThePortSettingsOfTheModel)
{
    Meter(460);
    Store(1, {});
    std::vector<int> models;
    // The runner takes the place of the real port settings dialog and records which model it is
    // asked for. It is given the type number, 8323, and not the stored model 1.
    SetInstrumentSetupRunner([&](int model, bool, bool) { models.push_back(model); });
    CDosimeterSetupDlg wizard(763u, nullptr);
    QTimer::singleShot(0, [&] {
        const CancelOnExit cancel{wizard};
        QTest::mouseClick(Get<QPushButton>(*wizard.GetPage(0), 1581), Qt::LeftButton);
        EXPECT_EQ(wizard.GetActiveIndex(), 0);
        QTest::mouseClick(wizard.Button(platform::IDCANCEL), Qt::LeftButton);
    });
    wizard.DoModal();
    // The runner refers to a local variable of this test, so it has to be removed before the test
    // ends.
    SetInstrumentSetupRunner({});
    EXPECT_EQ(models, std::vector<int>{8323});
}

TEST_F(DoseSetupSheet, EveryPageLeftEveryWayKeepsTheSettingsFilesAsTheyWere)
{
    for (int model : {1, 0}) {
        Run(model, [](CDosimeterSetup&) {}); // the first opening writes the defaults
        // The 8322 lacks the timers page, so it has nine pages to visit.
        const int pages = model ? 10 : 9;
        for (int page = 0; page < pages; ++page) {
            // This run only moves to the page and stores it as the active one. The files are read
            // afterwards, so the next four openings start on that page and must not change a byte.
            Run(model, [&](CDosimeterSetup& sheet) {
                Show(sheet, page);
                End(sheet, Ending::Transfer);
            });
            const std::string before = SettingsFiles();
            for (Ending ending : {Ending::Transfer, Ending::Close, Ending::Escape, Ending::CloseButton}) {
                int shown = -1;
                const int result = Run(model, [&](CDosimeterSetup& sheet) {
                    shown = sheet.GetActiveIndex();
                    End(sheet, ending);
                });
                EXPECT_EQ(shown, page);
                EXPECT_EQ(result, ending == Ending::Transfer ? platform::IDOK : platform::IDCANCEL);
                EXPECT_EQ(SettingsFiles(), before) << "model " << model << " page " << page << " ending "
                                                   << static_cast<int>(ending);
            }
        }
    }
}

TEST_F(DoseSetupWizard, EveryStepCanBeLeftByCancelEscapeOrTheCloseButton)
{
    Meter(460);
    Store(1, {});
    // Steps count from 0. The first step is tested separately, together with its settings.
    for (int step : {1, 2})
        for (int way = 0; way < 3; ++way) {
            if (step == 2 && way == 0)
                continue; // the last step has no Cancel button
            CDosimeterSetupDlg wizard(763u, nullptr);
            int reached = -1;
            QTimer::singleShot(0, [&] {
                const CancelOnExit cancel{wizard};
                // One click per step: a single Next reaches step 1, two reach step 2. The second
                // one performs the transfer.
                for (int i = 0; i < step; ++i)
                    QTest::mouseClick(wizard.Button(platform::ID_WIZNEXT), Qt::LeftButton);
                reached = wizard.GetActiveIndex();
                if (way == 0)
                    QTest::mouseClick(wizard.Button(platform::IDCANCEL), Qt::LeftButton);
                else if (way == 1)
                    QTest::keyClick(wizard.GetPage(step), Qt::Key_Escape);
                else
                    wizard.close();
            });
            // Leaving the last step by Escape or the close button answers IDCANCEL even though the
            // transfer has already been done; only Finish gives ID_WIZFINISH.
            EXPECT_EQ(wizard.DoModal(), platform::IDCANCEL) << step << " " << way;
            EXPECT_EQ(reached, step);
        }
}

TEST_F(DoseSetupSheet, APageLeftByItsTabStoresWhatItsEditsWouldShowOnceLeft)
{
    Run(1, [&](CDosimeterSetup& sheet) {
        platform::PropertyPage& user3 = Show(sheet, 7);
        // A single digit may be the start of a longer number, so it stays as typed while the edit
        // has the focus. Changing the tab does not take that focus, and the page must therefore
        // correct the values when it stores them.
        Type(Get<QLineEdit>(user3, 1278), "7");
        Type(Get<QLineEdit>(user3, 1525), "9");
        Type(Get<QLineEdit>(user3, 1617), "12");
        Show(sheet, 0); // the tab takes no focus: the edits are never left
        End(sheet, Ending::Close);
    });
    const std::string user3 = SetupSection(1, 7);
    // The same results as after leaving the edits: 7 is below the lowest level and becomes "None",
    // stored as 0, 9 is raised to the lowest criterion of 80, and 12 % is stored as 120 tenths.
    EXPECT_EQ(Stored(user3, "Threshold"), 0);
    EXPECT_EQ(Stored(user3, "Criterion"), 80);
    EXPECT_EQ(Stored(user3, "Percentile 1"), 120);
}

TEST_F(DoseSetupSheet, LevelEditsRefuseTypedLettersAndReadTheirWordsAsNumbers)
{
    using Keys = std::function<void(QLineEdit*)>;
    auto keys = [](std::initializer_list<Qt::Key> list) {
        // The keys are copied into a vector because the array behind an initializer list is gone
        // by the time the stored function runs.
        return Keys([keys = std::vector<Qt::Key>(list)](QLineEdit* e) {
            for (Qt::Key k : keys)
                QTest::keyClick(e, k);
        });
    };
    auto paste = [](const char* text) {
        // Pasting brings in the whole text at once, so it gets past the refusal of single typed
        // letters and tests how a word is read. The pointer is kept, not the text, so pass string
        // literals only.
        return Keys([text](QLineEdit* e) {
            QApplication::clipboard()->setText(text);
            e->selectAll();
            QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        });
    };
    // The start text is typed over everything, then the extra keys follow, and both text and caret
    // are compared. For instance, 60 turns into "None"; a digit typed before it leaves "None" with
    // the caret at the end, 4, while a letter is refused outright and the caret stays at 0.
    struct Case {
        const char* what;
        int edit;
        const char* start; // typed over the whole text first
        Keys then;
        QString shown;
        int caret;
    };
    // The threshold is 85 for the criterion's cases.
    const Case cases[] = {
        {"a letter in the criterion", 1525, "8x5", keys({}), "85", 2},
        {"a pasted word in the criterion", 1525, "90", paste("Off"), "80", 2},
        {"Backspace after None", 1278, "60", keys({Qt::Key_End, Qt::Key_Backspace}), "None", 4},
        {"Backspace after Off", 1278, "95", keys({Qt::Key_Backspace}), "None", 4},
        {"a digit after None", 1278, "60", keys({Qt::Key_End, Qt::Key_7}), "None", 4},
        {"a digit before None", 1278, "60", keys({Qt::Key_Home, Qt::Key_8}), "None", 4},
        {"a letter before None", 1278, "60", keys({Qt::Key_Home, Qt::Key_X}), "None", 0},
        {"a letter among digits", 1278, "7a5", keys({}), "75", 2},
    };
    Run(1, [&](CDosimeterSetup& sheet) {
        platform::PropertyPage& user3 = Show(sheet, 7); // criterion 85, threshold 75
        // Sets the threshold the criterion cases rely on. All cases share this one page, and the
        // threshold cases after them change it, so the order of the table matters.
        Type(Get<QLineEdit>(user3, 1278), "85");
        for (const Case& c : cases) {
            QLineEdit* edit = Get<QLineEdit>(user3, c.edit);
            Type(edit, c.start);
            c.then(edit);
            EXPECT_EQ(edit->text(), c.shown) << c.what;
            EXPECT_EQ(edit->cursorPosition(), c.caret) << c.what;
        }
        End(sheet, Ending::Close);
    });
}
