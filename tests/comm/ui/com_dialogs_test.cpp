// The communication error box and the test dialog, driven by clicks and keys, the dialog on a
// simulated instrument behind a pseudo-terminal.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "comm/serial_link.h"
#include "platform/clock.h"
#include "platform/qt/mdi_frame_wnd.h"
#include "comm/ui/com_err.h"
#include "platform/qt/fit_text.h"
#include "comm/ui/com_test.h"
#include "tests/comm/sim/quiet_when_idle.h"
#include "tests/comm/sim/simulator.h"
#include "tests/comm/ui/cancel_on_exit.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"

namespace {

// Waits (processing events, at most 3 s of real time) until done() holds.
bool WaitUntil(const std::function<bool()>& done)
{
    // done() is asked before each wait, so a condition that already holds costs no time. A wait of
    // 10 ms, 300 times over, makes the 3 s.
    for (int i = 0; i < 300 && !done(); ++i)
        QTest::qWait(10);
    // Asked once more, because the last wait may have brought the condition about just as the
    // rounds ran out.
    return done();
}

// ---- the error box ----

struct BoxSeen {
    QString caption, text;
    // The flags start as false, so a look that is cut short by a failed ASSERT also fails the
    // checks made on them afterwards.
    bool stillOpenAfterHelp = false;
    bool textFits = false, titleFits = false, buttonsBelowText = false;
};

// A main window that notes the help it is asked for.
struct HelpNotingFrame : platform::MdiFrameWnd {
    // Pairs of data and command, in the order in which the help was asked for.
    std::vector<std::pair<unsigned, unsigned>> asked;
    void WinHelp(unsigned data, unsigned command) override { asked.emplace_back(data, command); }
};

// ShowCommError does not return while its box is open, so the look is queued first and runs inside
// the box's own event loop. What it sees is copied into BoxSeen, because the box is finished by
// the time the caller checks it.
BoxSeen ShowBoxAndLook(const std::string& text, const std::string& addition)
{
    BoxSeen seen;
    QTimer::singleShot(0, [&] {
        const CancelOnExit cancel;
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.caption = box->windowTitle();
        auto* help = box->findChild<QAbstractButton*>("ctrl9");
        ASSERT_NE(help, nullptr);
        // A missing label is no reason to stop: the text stays empty and the flags false, which
        // the caller reports, and the buttons are still clicked.
        if (auto* label = box->findChild<QLabel*>("ctrl1357")) {
            seen.text = label->text();
            // heightForWidth tells how high the wrapped text has to be at the label's present
            // width. If that is more than the label's height, the last lines are cut off.
            seen.textFits = label->heightForWidth(label->width()) <= label->height() &&
                            label->geometry().bottom() <= box->height();
            seen.buttonsBelowText = help->y() > label->geometry().bottom();
        }
        seen.titleFits = box->width() >= platform::TitleWidth(*box);
        // Help must not end the box, so its visibility is read straight after this click and
        // before ctrl1 is pressed.
        QTest::mouseClick(help, Qt::LeftButton);
        seen.stillOpenAfterHelp = box->isVisible();
        QTest::mouseClick(box->findChild<QAbstractButton*>("ctrl1"), Qt::LeftButton);
    });
    ShowCommError(text, addition);
    return seen;
}

TEST(CommErrorBox, CaptionTextAndHelp)
{
    InstallCommErrorBox();
    HelpNotingFrame frame;
    // The frame stands before the first box opens, since the help request of each box is expected
    // to arrive in its WinHelp.
    ASSERT_TRUE(frame.LoadFrame(128));
    // An empty text is replaced by the general sentence, and an empty addition leaves the caption
    // without its dash: "6150 Backup" gives "Communication Error - 6150 Backup", "" gives just
    // "Communication Error".
    struct Case {
        std::string text, addition;
        QString caption, shown;
    } cases[] = {
        {"", "", "Communication Error", "The communication via the RS 232 serial interface has failed"},
        {"", "6150 Backup", "Communication Error - 6150 Backup",
         "The communication via the RS 232 serial interface has failed"},
        {"Could not open COM 2.", "", "Communication Error", "Could not open COM 2."},
        // A message with its cause below, and a caption that says what happened: all of both shows.
        {"Could not open COM 2 (/dev/ttyUSB9). Please make sure the port is available and not used by "
         "another application.\n\nThe device /dev/ttyUSB9 does not exist: connect the serial adapter, or "
         "name the device of COM 2 in the setting \"Serial Ports\"/\"COM2\" or in PHONARA_COM2.",
         "File shorter than expected", "Communication Error - File shorter than expected",
         "Could not open COM 2 (/dev/ttyUSB9). Please make sure the port is available and not used by "
         "another application.\n\nThe device /dev/ttyUSB9 does not exist: connect the serial adapter, or "
         "name the device of COM 2 in the setting \"Serial Ports\"/\"COM2\" or in PHONARA_COM2."},
    };
    for (const Case& c : cases) {
        // One frame serves all cases. Without this, the second case would find two requests where
        // one is expected.
        frame.asked.clear();
        BoxSeen seen = ShowBoxAndLook(c.text, c.addition);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_TRUE(seen.stillOpenAfterHelp);
        EXPECT_TRUE(seen.textFits) << c.text;
        EXPECT_TRUE(seen.buttonsBelowText) << c.text;
        EXPECT_TRUE(seen.titleFits) << c.addition;
        // The whole list is compared, so a request sent twice for one click fails as well as a
        // wrong number.
        EXPECT_EQ(frame.asked, (std::vector<std::pair<unsigned, unsigned>>{{0x20306u, 1u}}));
    }
    // The installed box outlives this test unless it is taken out here, and would then open in
    // later tests that report a communication error.
    SetCommErrorBox(nullptr);
}

// A text from outside (a file's name, a reason) reads as it stands: markup is not taken as markup,
// and control characters are shown escaped, as in every message box.
TEST(CommErrorBox, ATextIsShownAsItStands)
{
    InstallCommErrorBox();
    QString shown;
    // Stays false if the lambda returns before it has looked at the label, so the check at the end
    // cannot pass by accident.
    bool plain = false;
    QTimer::singleShot(0, [&] {
        const CancelOnExit cancel;
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>("ctrl1357");
        ASSERT_NE(label, nullptr);
        shown = label->text();
        plain = label->textFormat() == Qt::PlainText;
        QTest::mouseClick(box->findChild<QAbstractButton*>("ctrl1"), Qt::LeftButton);
    });
    // The point after \x1b ends the hex escape, so the text holds the single byte 0x1B followed by
    // a full stop.
    ShowCommError("Could not write /tmp/<b>run</b>/A.S1\x1b.\nTry again.", "");
    SetCommErrorBox(nullptr);
    // The one control byte has become four visible characters, a backslash and x1B, while the line
    // break is kept as a line break and the <b> tags are still there to read.
    EXPECT_EQ(shown, "Could not write /tmp/<b>run</b>/A.S1\\x1B.\nTry again.");
    // Checked apart from the text: a QLabel left to detect the format itself could take the tags
    // for rich text, and text() would still return the same string.
    EXPECT_TRUE(plain);
}

// ---- the test dialog ----

struct TestDialog : ::testing::Test {
    // The order of these members matters. The clock comes before those that refer to it, and quiet
    // is bound to the sim pointer while that is still empty; Open fills it later. Destruction runs
    // backwards, so the dialog goes first, while its port, instrument and clock still exist.
    platform::ManualClock clock;
    platform::ScopedClock scopedClock{clock};
    std::unique_ptr<Simulator> sim;
    QuietWhenIdle quiet{clock, sim};
    PtyPortFactory factory;
    std::unique_ptr<CCOMTest> dialog;

    // Ports count from 0, so port 2 is COM 3. Without an instrument of its own, a test gets a
    // plain Simulator.
    void Open(int port = 0, int kind = 0, std::unique_ptr<Simulator> instrument = nullptr)
    {
        sim = instrument ? std::move(instrument) : std::make_unique<Simulator>();
        sim->Start();
        // Attached before Create, because the dialog opens its port as it comes up. Just port 0
        // leads to the simulator here; a test that wants another port there attaches it itself.
        factory.Attach(0, sim->SlavePath(), sim->Lines());
        dialog = std::make_unique<CCOMTest>();
        dialog->m_nPort = port;
        dialog->m_nKind = kind;
        ASSERT_TRUE(dialog->Create());
        dialog->show();
    }
    QWidget* Item(int id) const { return dialog->GetDlgItem(id); }
    QAbstractButton* Button(int id) const { return qobject_cast<QAbstractButton*>(Item(id)); }
    // The rows from top to bottom. A missing list gives no rows instead of a crash, so the
    // comparison in the test is what fails.
    QStringList ListTexts() const
    {
        QStringList texts;
        auto* list = qobject_cast<QListWidget*>(Item(1384));
        for (int i = 0; list && i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    // Return in the edit field is what sends the text, so one call stands for one line sent.
    void Type(const QString& text)
    {
        auto* edit = Item(1614);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

TEST_F(TestDialog, TypedTextAndByteCodesAreSent)
{
    Open();
    // A number sign and a code stand for that one byte: #13 sends a carriage return alone, with no
    // line end added, as the single byte received shows.
    Type("#13");
    EXPECT_EQ(sim->ReceivedAtLeast(1), "\r");
    Type("hi");
    // What the simulator received adds up over the test: 1 byte from before, then "hi" and its
    // carriage return make 4, and "x" with a line feed makes 6.
    EXPECT_EQ(sim->ReceivedAtLeast(4), "\rhi\r");
    EXPECT_EQ(qobject_cast<QLineEdit*>(Item(1614))->text(), "");
    QTest::mouseClick(Button(1271), Qt::LeftButton); // Use <LF>
    Type("x");
    EXPECT_EQ(sim->ReceivedAtLeast(6), "\rhi\rx\n");
    // In a run where no window gets the focus there is no focus widget at all, which is accepted
    // too; what must not happen is that the focus moves to another control.
    EXPECT_TRUE(Item(1614)->hasFocus() || !QApplication::focusWidget());
}

TEST_F(TestDialog, ReceivedBytesAreShownWithOrWithoutCodes)
{
    Open();
    sim->Send("plain\r\n");
    ASSERT_TRUE(WaitUntil([&] { return ListTexts() == QStringList{"plain"}; })) << ListTexts().join("|").toStdString();
    QTest::mouseClick(Button(1265), Qt::LeftButton); // View Codes
    // With codes shown, the carriage return is written into the row and the line feed ends it. So
    // "A<13>B<10>" is one row, and "part" begins the next without waiting for its end. The row
    // received earlier keeps its form.
    sim->Send("A\rB\npart");
    ASSERT_TRUE(WaitUntil([&] { return ListTexts().size() == 3; }));
    EXPECT_EQ(ListTexts(), (QStringList{"plain", "A<13>B<10>", "part"}));
    sim->Send(std::string(60, 'w'));
    ASSERT_TRUE(WaitUntil([&] { return ListTexts().size() == 4; }));
    // The long line is broken: "part" and 47 of the 60 letters fill a row of 51 characters, and
    // the other 13 letters go to the fourth row.
    EXPECT_EQ(ListTexts()[2], "part" + QString(47, 'w'));
    QTest::mouseClick(Button(1385), Qt::LeftButton); // C
    EXPECT_TRUE(ListTexts().isEmpty());
}

// "C" empties the list, not the line being received: it shows again, and what comes next ends it.
TEST_F(TestDialog, ClearKeepsTheLineBeingReceived)
{
    Open();
    sim->Send("first\npart");
    ASSERT_TRUE(testenv::WaitFor([&] {
        return ListTexts() == QStringList({"first", "part"});
    })) << ListTexts().join("|").toStdString();
    QTest::mouseClick(Button(1385), Qt::LeftButton); // C
    // The unfinished row comes back a little after the click, hence the wait. The exact comparison
    // also makes sure that "first" stays away.
    EXPECT_TRUE(testenv::WaitFor([&] { return ListTexts() == QStringList{"part"}; }))
        << ListTexts().join("|").toStdString();
    // The first three letters complete the kept "part" to "partial"; had the click thrown it away,
    // the row would read "ial".
    sim->Send("ial\nnext");
    ASSERT_TRUE(testenv::WaitFor([&] { return ListTexts().size() == 2; }))
        << ListTexts().join("|").toStdString();
    EXPECT_EQ(ListTexts(), (QStringList{"partial", "next"}));
}

TEST_F(TestDialog, LineBoxesFollowTheInstrumentAndDriveItsLines)
{
    Open();
    const auto& lines = sim->Lines();
    // The dialog has raised both output lines by opening the port; the test has not touched them
    // yet.
    EXPECT_EQ(lines->Get(&SideChannel::dtr), 1);
    EXPECT_EQ(lines->Get(&SideChannel::rts), 1);
    EXPECT_TRUE(Button(1266)->isChecked());
    lines->Set(&SideChannel::dcd, 1);
    // One input is low between two high ones, so a box that follows the wrong line shows up: 1268
    // has to stay unchecked while 1269 and 1270 are checked.
    lines->Set(&SideChannel::dsr, 0);
    lines->Set(&SideChannel::cts, 1);
    ASSERT_TRUE(WaitUntil([&] { return Button(1270)->isChecked(); }));
    EXPECT_FALSE(Button(1268)->isChecked());
    EXPECT_TRUE(Button(1269)->isChecked());
    // A click on a shown line only shows it again.
    QTest::mouseClick(Button(1270), Qt::LeftButton);
    // A check box toggles itself when clicked. This one mirrors an input line, so the dialog has
    // to put the mark back while the line is still high.
    EXPECT_TRUE(Button(1270)->isChecked());
    QTest::mouseClick(Button(1266), Qt::LeftButton);
    EXPECT_EQ(lines->Get(&SideChannel::dtr), 0);
    QTest::mouseClick(Button(1267), Qt::LeftButton);
    EXPECT_EQ(lines->Get(&SideChannel::rts), 0);
    // Raised again so that Close has something to drop: at that point dtr is already low and rts
    // is high.
    QTest::mouseClick(Button(1267), Qt::LeftButton);
    EXPECT_EQ(lines->Get(&SideChannel::rts), 1);
    // Close drops both lines and closes the port.
    std::uint32_t before = clock.TickCount();
    QTest::mouseClick(Button(2), Qt::LeftButton);
    EXPECT_EQ(lines->Get(&SideChannel::dtr), 0);
    EXPECT_EQ(lines->Get(&SideChannel::rts), 0);
    EXPECT_EQ(dialog->GetPort(), nullptr);
    // Measured on the manual clock, so the exact figure does not depend on the speed of the
    // machine.
    EXPECT_EQ(clock.TickCount() - before, 200u);
    EXPECT_FALSE(dialog->isVisible());
}

// The status line names the device tried and the likely cause, in the words of the error box.
TEST_F(TestDialog, PortsThatCannotBeOpenedAndOnesThatCan)
{
    testenv::TempDir dir;
    // Just a name in the fresh directory, with no file made for it, while "plain" below does exist
    // but is an ordinary file. That gives two different causes.
    const std::string missing = (dir / "ttyUSB7").string();
    const std::string plain = (dir / "plain").string();
    testenv::WriteFileBytes(plain, "x");
    ::setenv("PHONARA_COM3", missing.c_str(), 1);
    ::setenv("PHONARA_COM4", plain.c_str(), 1);
    struct Unset {
        // Runs also when a failed ASSERT returns early; otherwise later tests in the same process
        // would find COM 3 and COM 4 pointing into a deleted directory.
        ~Unset()
        {
            ::unsetenv("PHONARA_COM3");
            ::unsetenv("PHONARA_COM4");
        }
    } unset;
    Open(2);
    const QString com3 = QString::fromStdString(
        "Could not open COM 3 (" + missing + ")\nThe device " + missing +
        " does not exist: connect the serial adapter, or name the device of COM 3 in the setting "
        "\"Serial Ports\"/\"COM3\" or in PHONARA_COM3.");
    EXPECT_EQ(ListTexts(), QStringList{com3});
    // The cause reads as in the communication error box of the transfers.
    const std::string box = PortOpenFailureText(2);
    // Both sides lose their first part. The list has one line break before the cause and the box
    // has an empty line, so the box's text is cut 2 characters after the place where "\n\n"
    // starts.
    EXPECT_EQ(ListTexts()[0].section('\n', 1).toStdString(), box.substr(box.find("\n\n") + 2));
    // The whole status shows: it wraps inside the list instead of running out of it.
    auto* list = qobject_cast<QListWidget*>(Item(1384));
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->visualItemRect(list->item(0)).right(), list->viewport()->width());
    // The text holds one line break of its own and so needs two lines in any case. More than two
    // line heights proves that it was wrapped.
    EXPECT_GT(list->visualItemRect(list->item(0)).height(), 2 * list->fontMetrics().height());
    // With no port open there is no line to show, so neither the outputs nor the inputs may look
    // active.
    for (int id : {1266, 1267, 1268, 1269, 1270})
        EXPECT_FALSE(Button(id)->isChecked()) << id;
    factory.Attach(1, sim->SlavePath(), sim->Lines());
    auto* ports = qobject_cast<QComboBox*>(Item(1258));
    ports->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to make the dialog act.
    emit ports->activated(1);
    EXPECT_EQ(ListTexts(), QStringList{"COM 2 OK."});
    EXPECT_TRUE(Button(1266)->isChecked());
    EXPECT_TRUE(Button(1267)->isChecked());
    ports->setCurrentIndex(3);
    emit ports->activated(3);
    EXPECT_EQ(ListTexts(), QStringList{QString::fromStdString("Could not open COM 4 (" + plain + ")\n" + plain +
                                                              " is not a serial device.")});
    // The rate list reopens at the chosen rate.
    auto* rates = qobject_cast<QComboBox*>(Item(1259));
    // The list starts on entry 3, and entry 5 is 76800. COM 4 is still the chosen port, so the
    // check looks at the rate asked of the factory and not at an open port.
    EXPECT_EQ(rates->currentIndex(), 3);
    rates->setCurrentIndex(5);
    emit rates->activated(5);
    ASSERT_FALSE(factory.Requests().empty());
    EXPECT_EQ(factory.Requests().back().baud, 76800);
}

TEST_F(TestDialog, TestConnectionRunsUnderTheWaitCursorAndReportsItsLines)
{
    // The dialog's kind and the simulated instrument have to match, or the test dialog would talk
    // to an instrument that answers in another way.
    Open(0, 2, MakeInstrumentSimulator(2));
    EXPECT_TRUE(Button(1393)->isVisible());
    EXPECT_TRUE(Button(1271)->isChecked()); // the analyser's line end is a line feed
    QTest::mouseClick(Button(1393), Qt::LeftButton);
    // The click returns while the test is still going on, which is what lets the cursor be looked
    // at here and the end be waited for below.
    EXPECT_TRUE(dialog->IsTestRunning());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ASSERT_TRUE(WaitUntil([&] { return !dialog->IsTestRunning(); }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QStringList shown = ListTexts();
    EXPECT_EQ(shown.front(), "Testing connection to 6150");
    EXPECT_EQ(shown.count("PASSED"), 2) << shown.join("|").toStdString();
    EXPECT_TRUE(dialog->IsTestDone());
    // The receive display has stopped.
    sim->Send("late\n");
    // Real time in which events are handled: a display that was still receiving would add the row
    // "late" and so differ from the rows kept above.
    QTest::qWait(300);
    EXPECT_EQ(ListTexts(), shown);
}

// While a test has the port the dialog takes nothing from the user: Escape, Enter and a click on
// Close or on Test again leave the test running to its end, in a dialog still open.
TEST_F(TestDialog, DuringATestTheDialogTakesNoEscapeEnterOrClick)
{
    Open(0, 2, MakeInstrumentSimulator(2));
    QTest::mouseClick(Button(1393), Qt::LeftButton);
    ASSERT_TRUE(dialog->IsTestRunning());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QTest::keyClick(Item(1614), Qt::Key_Return);
    QTest::mouseClick(Button(1393), Qt::LeftButton);
    QTest::mouseClick(Button(2), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return !dialog->IsTestRunning(); }));
    EXPECT_TRUE(dialog->isVisible());
    // A click on Close that was merely delayed would have given up the port by now.
    EXPECT_NE(dialog->GetPort(), nullptr);
    // Two, as in a run that nobody disturbs: the second click on Test has neither added a run nor
    // broken the first.
    EXPECT_EQ(ListTexts().count("PASSED"), 2) << ListTexts().join("|").toStdString();
    // Afterwards the dialog answers again.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // Shows that the block ends with the test and that the Escape above was refused because of it,
    // not because the dialog ignores the key.
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(TestDialog, KindZeroHasNoTest)
{
    Open();
    // The button exists but is hidden; with kind 2 the tests above find it visible.
    EXPECT_FALSE(Button(1393)->isVisible());
}

} // namespace
