/*
 * Drives the setup's and the uninstaller's Qt windows with simulated clicks and keys, then checks
 * texts, dialog results and single pixels. Controls are found by object name, mostly the decimal
 * form of a number. A WizardState goes into the wizard by way of the test and carries the chosen
 * folder and group back when the wizard is finished. Modal dialogs block in exec(), so their input
 * is queued with a zero timer beforehand and runs inside the dialog's own event loop. The last
 * test instead hooks its steps into the sleeps of a replaced clock, to see what is on the screen
 * while the setup waits.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "install/setup/installer_ui.h"
#include "install/setup/ui/setup_windows.h"
#include "install/uninstall/ui/uninstall_dialog.h"
#include "platform/clock.h"

#include <functional>
#include <utility>

using namespace install;

namespace {

// Looks a control up by its number written as text, so 1002 finds the object named "1002". The
// search goes through all descendants and gives null when no T has that name; most callers use the
// result at once, so the id must exist in the page they pass.
template <typename T>
T* Control(QWidget* parent, int id)
{
    return parent->findChild<T*>(QString::number(id));
}

// The QColor made from a pixel value drops alpha and is opaque, so it compares equal to a plain
// QColor(r, g, b). The point must lie inside the image.
QColor At(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

// Gives each test the same starting state, with only the language differing. Each group name ends
// in CR LF, and the end after "Games" must not count as a third, empty group. Of the drives, only
// an upper case 'C' exists.
WizardState Demo(int language)
{
    WizardState state;
    state.language = language;
    state.appName = "Demo";
    state.directory = "C:\\PROGRAMS\\Zerant\\ENV";
    state.group = "Zerant Applications";
    state.groupList = "Accessories\r\nGames\r\n";
    state.driveExists = [](char d) { return d == 'C'; };
    return state;
}

} // namespace

TEST(SetupBackground, PlainAndGradientStyles)
{
    QImage plain = RenderSetupBackground(QSize(800, 600), false);
    // Row 550 crosses a bar that is black at the left and red at the right. Rows 544 and 563 are
    // background again at column 10, which bounds the bar's height there.
    EXPECT_EQ(At(plain, 700, 550), QColor(192, 0, 0));
    EXPECT_EQ(At(plain, 10, 550), QColor(0, 0, 0));
    EXPECT_EQ(At(plain, 10, 10), QColor(192, 220, 192));
    EXPECT_EQ(At(plain, 10, 544), QColor(192, 220, 192));
    EXPECT_EQ(At(plain, 10, 563), QColor(192, 220, 192));
    // The small logo's white leaves the background (source AND destination) 170 pixels from the right.
    EXPECT_EQ(At(plain, 631, 564), QColor(192, 220, 192));
    QImage wide = RenderSetupBackground(QSize(1024, 768), false);
    // 768 / 32 is 24, so the row sampled is 768 - 75 - 24 = 669. Columns 683 and 684 are
    // neighbours, which pins the change from black to red to exactly 340 pixels from the right
    // edge, whatever the screen width.
    int d = 768 / 32;
    EXPECT_EQ(At(wide, 1024 - 341, 768 - 75 - d), QColor(0, 0, 0));
    EXPECT_EQ(At(wide, 1024 - 340, 768 - 75 - d), QColor(192, 0, 0));

    QImage gradient = RenderSetupBackground(QSize(640, 512), true);
    // The logo is merged in at the top left: its white leaves the blue, its letters brighten it.
    EXPECT_EQ(At(gradient, 600, 1), QColor(0, 0, 255));
    // With 512 rows for 256 blues, each shade lasts two rows: row 1 is still 255, row 2 is 254 and
    // row 511 is 0, as 255 - y / 2 gives. Column 600 is clear of the logo.
    EXPECT_EQ(At(gradient, 600, 2), QColor(0, 0, 254));
    EXPECT_EQ(At(gradient, 600, 511), QColor(0, 0, 0));
}

TEST(CopyDialog, BarFillsItsShareOfTheFrame)
{
    CCopyProgressDlg dialog;
    // A fixed frame makes the bar's pixels predictable. At 57 % the samples pin its left edge at x
    // = 12, its right edge at x = 121 (110 columns) and its last row at y = 117; one pixel further
    // on each of these sides must not be bar coloured.
    dialog.BarFrame()->setGeometry(10, 100, 200, 20);
    dialog.SetTexts("C:\\SRC\\A", "C:\\DEST\\A", "57%");
    QImage shot = dialog.grab().toImage();
    QColor bar(0, 0, 192);
    EXPECT_EQ(At(shot, 12, 102), bar);
    EXPECT_EQ(At(shot, 121, 117), bar);
    EXPECT_NE(At(shot, 122, 110), bar);
    EXPECT_NE(At(shot, 11, 110), bar);
    EXPECT_NE(At(shot, 50, 118), bar);

    // 0 % shows the picture instead of a bar.
    dialog.SetTexts("", "", "0%");
    // The earlier image is a snapshot, so the dialog has to be grabbed again after its texts
    // change.
    shot = dialog.grab().toImage();
    EXPECT_NE(At(shot, 12, 110), bar);
    EXPECT_EQ(At(shot, 15, 15), QColor(SetupBitmap(131).pixel(0, 0)));
}

TEST(SetupWizard, PagesSpeakTheLanguageAndCheckTheDestination)
{
    WizardState state = Demo(3);
    ScriptedInstallerUi ui;
    // The wizard works on the caller's state, which is why the choices can be read from it at the
    // end. No browse callback is given, as this test never presses the browse button.
    CInfoWizard wizard(state, ui, nullptr);
    wizard.show();
    EXPECT_EQ(Control<QLabel>(wizard.currentPage(), 1000)->text().toStdString(),
              "Willkommen beim Zerant-Setup-Programm. Dieses Programm installiert Demo auf Ihrem Rechner.");
    QTest::mouseClick(wizard.findChild<QPushButton*>("next"), Qt::LeftButton);
    QWidget* page2 = wizard.currentPage();
    EXPECT_EQ(Control<QLabel>(page2, 1001)->text().toStdString(),
              "Setup wird Demo in folgendem Verzeichnis installieren.");
    EXPECT_EQ(Control<QPushButton>(page2, 1003)->text().toStdString(), "Blättern...");
    auto* edit = Control<QLineEdit>(page2, 1002);
    edit->clear();
    QTest::keyClicks(edit, "C:\\MY.APP");
    QTest::mouseClick(wizard.findChild<QPushButton*>("next"), Qt::LeftButton);
    // A refused path leaves the same page object current and reports through the ui, so the user
    // can correct the field and press Next again.
    EXPECT_EQ(wizard.currentPage(), page2);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Dies ist kein gültiger Pfadname auf diesem Computer!"});
    edit->clear();
    QTest::keyClicks(edit, "c:\\tools");
    QTest::mouseClick(wizard.findChild<QPushButton*>("next"), Qt::LeftButton);
    QWidget* page3 = wizard.currentPage();
    // Stops the test here if the page did not change, since the controls looked up below exist
    // only on the third page and would be null.
    ASSERT_NE(page3, page2);
    EXPECT_EQ(Control<QLabel>(page3, 1026)->text().toStdString(), "Vorhandene Gruppen:");
    auto* list = Control<QListWidget>(page3, 1005);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "Games");
    // Item rectangles are in viewport coordinates, so the mouse events must go to the viewport and
    // not to the list itself.
    QRect games = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, games.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, games.center());
    EXPECT_EQ(Control<QLineEdit>(page3, 1004)->text(), "Games");
    QTest::mouseClick(wizard.findChild<QPushButton*>("finish"), Qt::LeftButton);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // The folder is stored as typed, in lower case, although driveExists says yes to 'C' alone.
    EXPECT_EQ(state.directory, "c:\\tools");
    EXPECT_EQ(state.group, "Games");
}

TEST(SetupWizard, FolderChooserSpeaksTheLanguageAndCancelKeepsTheTypedFolder)
{
    struct Case {
        int language;
        const char* title;
        const char* cancel;
    };
    // Titles and button texts are compared exactly, including the trailing spaces and the '&' that
    // marks a shortcut key.
    const Case cases[] = {{1, "Select Directory", "Cancel"},
                          {2, "Répertoire/unité ", "&Annuler"},
                          {3, "Datei wählen", "Abbrechen"},
                          {4, "Scrivete il drive (path) ", "&Annulla"},
                          {5, "Entre el lector (vía de datos) ", "&Cancelar"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        WizardState state = Demo(c.language);
        ScriptedInstallerUi ui;
        // Declared outside the callback because the queued lambda reaches the chooser by
        // reference, and the test keeps it until the wizard is gone.
        std::unique_ptr<QFileDialog> shown;
        bool cancelled = false;
        // The setup program's browse: the chooser, and the typed folder back unless OK chose one.
        CInfoWizard wizard(state, ui, [&](const std::string& typed) {
            shown = MakeFolderChooser(c.language, QDir::tempPath());
            // Must be queued before exec(), which does not return until the dialog closes; the
            // chooser's event loop then runs the click on Cancel.
            QTimer::singleShot(0, [&] {
                auto* box = shown->findChild<QDialogButtonBox*>();
                ASSERT_NE(box, nullptr);
                QPushButton* cancel = box->button(QDialogButtonBox::Cancel);
                ASSERT_NE(cancel, nullptr);
                EXPECT_EQ(cancel->text().toStdString(), c.cancel);
                EXPECT_EQ(shown->windowTitle().toStdString(), c.title);
                QTest::mouseClick(cancel, Qt::LeftButton);
            });
            cancelled = shown->exec() != QDialog::Accepted;
            // The "D:\\" stands for a chosen folder: had the chooser been accepted, it would turn
            // up in the edit field and fail the check below.
            return cancelled ? typed : std::string("D:\\");
        });
        wizard.show();
        QTest::mouseClick(wizard.findChild<QPushButton*>("next"), Qt::LeftButton);
        QWidget* page2 = wizard.currentPage();
        QTest::mouseClick(Control<QPushButton>(page2, 1003), Qt::LeftButton);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(Control<QLineEdit>(page2, 1002)->text().toStdString(), "C:\\PROGRAMS\\Zerant\\ENV");
    }
}

// The chooser holds the file name "0.1" and has no read-only box; a folder name typed and entered
// goes into it with "0.1" kept, and OK gives that name in the folder gone to.
TEST(SetupWizard, FolderChooserHoldsTheFileName01AndOKGivesItInTheFolderGoneTo)
{
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkdir("SUB"));
    auto chooser = MakeFolderChooser(1, temp.path());
    auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(chooser->findChildren<QCheckBox*>().isEmpty());
    // The values are collected while the chooser is open and checked after exec() has returned.
    QString shown, afterEntering, okText;
    QTimer::singleShot(0, [&] {
        shown = name->text();
        // Selecting everything first lets the typed name replace "0.1" instead of being added to
        // it.
        name->selectAll();
        QTest::keyClicks(name, "SUB");
        // Return on a folder's name must enter the folder and put "0.1" back, not close the
        // chooser; the click on OK below is what accepts.
        QTest::keyClick(name, Qt::Key_Return);
        afterEntering = name->text();
        QPushButton* ok = nullptr;
        for (QAbstractButton* button : chooser->findChild<QDialogButtonBox*>()->buttons())
            if (chooser->findChild<QDialogButtonBox*>()->buttonRole(button) == QDialogButtonBox::AcceptRole)
                ok = qobject_cast<QPushButton*>(button);
        // Without an OK button the chooser is rejected, so exec() ends and the check on its result
        // fails instead of the test hanging.
        if (!ok) {
            chooser->reject();
            return;
        }
        okText = ok->text();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_EQ(chooser->exec(), QDialog::Accepted);
    EXPECT_EQ(shown.toStdString(), "0.1");
    EXPECT_EQ(afterEntering.toStdString(), "0.1");
    EXPECT_EQ(okText.toStdString(), "OK");
    ASSERT_EQ(chooser->selectedFiles().size(), 1);
    EXPECT_EQ(chooser->selectedFiles().first(), QDir(temp.path()).filePath("SUB/0.1"));
}

// The chooser's Help button and F1 in the wizard are help requests of the setup; Help leaves the
// chooser open.
TEST(SetupWizard, HelpButtonOfTheChooserAndF1AskTheSetupsHelp)
{
    WizardState state = Demo(3);
    int helps = 0;
    // With a help callback set, F1 calls it and no message box appears, which the last check of
    // this test confirms. The same callback is handed to the chooser, so one counter sees both
    // sources.
    state.help = [&] { ++helps; };
    ScriptedInstallerUi ui;
    bool stillOpen = false;
    QString helpText;
    CInfoWizard wizard(state, ui, [&](const std::string& typed) {
        auto chooser = MakeFolderChooser(state.language, QDir::tempPath(), nullptr, state.help);
        QTimer::singleShot(0, [&] {
            if (auto* help = chooser->findChild<QPushButton*>("1038")) {
                helpText = help->text();
                QTest::mouseClick(help, Qt::LeftButton);
                // Read before the reject() below, which would close the chooser in any case and
                // hide whether Help had done so.
                stillOpen = chooser->isVisible();
            }
            chooser->reject();
        });
        chooser->exec();
        return typed;
    });
    wizard.show();
    QTest::keyClick(&wizard, Qt::Key_F1);
    EXPECT_EQ(helps, 1);
    QTest::mouseClick(wizard.findChild<QPushButton*>("next"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>(wizard.currentPage(), 1003), Qt::LeftButton);
    EXPECT_EQ(helps, 2);
    // The Help button keeps its English text even though the language here is 3.
    EXPECT_EQ(helpText, "&Help");
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(ui.messages.empty());
}

// F1 in the language and finish dialogs is a help request of the setup.
TEST(SetupDialogs, F1InTheLanguageAndFinishDialogsAsksTheSetupsHelp)
{
    int helps = 0;
    auto help = [&] { ++helps; };
    CLanguageDlg language(nullptr, help);
    QTimer::singleShot(0, [&] {
        // The key goes to a radio button inside the dialog, so F1 has to work from a child control
        // as well as from the dialog itself.
        QTest::keyClick(language.findChild<QRadioButton*>("1022"), Qt::Key_F1);
        QTest::mouseClick(language.findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    language.exec();
    EXPECT_EQ(helps, 1);
    // No radio button was clicked, and accepting the dialog that way gives index 0.
    EXPECT_EQ(language.Index(), 0);
    CFinishDlg finish("The installation is complete.", nullptr, help);
    QTimer::singleShot(0, [&] {
        QTest::keyClick(&finish, Qt::Key_F1);
        QTest::mouseClick(finish.findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    finish.exec();
    EXPECT_EQ(helps, 2);
}

TEST(SetupWizard, EnglishTemplateTextsStay)
{
    WizardState state = Demo(1);
    ScriptedInstallerUi ui;
    // The browse callback answers with a fixed folder, so the test shows that whatever it returns
    // lands in the edit field, trailing backslash included.
    CInfoWizard wizard(state, ui, [](const std::string&) { return std::string("C:\\CHOSEN\\"); });
    wizard.show();
    wizard.next();
    QWidget* page2 = wizard.currentPage();
    EXPECT_EQ(Control<QLabel>(page2, 1001)->text().toStdString(), "Setup will install Demo in the following directory.");
    QTest::mouseClick(Control<QPushButton>(page2, 1003), Qt::LeftButton);
    EXPECT_EQ(Control<QLineEdit>(page2, 1002)->text(), "C:\\CHOSEN\\");
    QTest::keyClick(&wizard, Qt::Key_F1);
    // This state has no help callback, so F1 falls back to showing the help text through the ui.
    EXPECT_EQ(ui.messages, std::vector<std::string>{SetupHelpText()});
    EXPECT_EQ(SetupHelpText(), "Follow the instructions and fill out the required information\n\nClick on Next (or "
                               "Finish) when done.\n\nCancel will abort the installation.");
    wizard.next();
    EXPECT_EQ(Control<QLabel>(wizard.currentPage(), 1026)->text(), "Exsisting Groups:");
}

TEST(LanguageDialog, ChosenButtonGivesTheIndex)
{
    CLanguageDlg dialog;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(dialog.findChild<QRadioButton*>("1025"), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    dialog.exec();
    // Button 1025 gives index 4 once the dialog is accepted.
    EXPECT_EQ(dialog.Index(), 4);
    CLanguageDlg closed;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(closed.findChild<QRadioButton*>("1023"), Qt::LeftButton);
        closed.reject();
    });
    closed.exec();
    // Button 1023 was chosen, but rejecting the dialog discards the choice and leaves index 0.
    EXPECT_EQ(closed.Index(), 0);
}

TEST(UninstallDialog, TemplatesByLanguage)
{
    CUninstallDlg german(103);
    EXPECT_EQ(german.windowTitle(), "Deinstallierfunktion von Zerant.");
    EXPECT_EQ(german.findChild<QPushButton*>("1")->text(), "Nächste >");
    EXPECT_EQ(german.findChild<QPushButton*>("3")->text(), "< Zurück");
    CUninstallDlg french(104);
    EXPECT_EQ(french.findChild<QPushButton*>("2")->text(), "Annuler");
    // Buttons depend on the template: 104 has no back button at all, while 103 has one.
    EXPECT_EQ(french.findChild<QPushButton*>("3"), nullptr);
    CUninstallDlg italian(106);
    EXPECT_EQ(italian.windowTitle(), "Zerant Un-install");

    // The same dialog object is run twice, so a rejected run must not affect the result of the
    // next one.
    QTimer::singleShot(0, [&] { QTest::mouseClick(german.findChild<QPushButton*>("2"), Qt::LeftButton); });
    EXPECT_EQ(german.exec(), QDialog::Rejected);
    QTimer::singleShot(0, [&] { QTest::mouseClick(german.findChild<QPushButton*>("1"), Qt::LeftButton); });
    EXPECT_EQ(german.exec(), QDialog::Accepted);
}

// The dialog is a wizard's only page: "< Back" is shown enabled, and a click on it does nothing.
TEST(UninstallDialog, BackIsEnabledAndDoesNothing)
{
    CUninstallDlg dialog(102);
    auto* back = dialog.findChild<QPushButton*>("3");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), "< Back");
    EXPECT_TRUE(back->isEnabled());
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(back, Qt::LeftButton);
        QTest::keyClick(back, Qt::Key_Space);
        // A result of 0 is also what Rejected means, so visibility is needed to tell an open
        // dialog from a cancelled one.
        stillOpen = dialog.isVisible() && dialog.result() == 0;
        // Ends exec(), which the two presses of the back button are expected not to do.
        QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(stillOpen);
}

namespace {

// A clock whose next sleep first runs a task (a screenshot taken while the setup waits).
class TaskClock : public platform::ManualClock {
public:
    void Sleep(std::uint32_t milliseconds) override
    {
        // The task is moved out before it runs, so it runs once and may store a follow-up in the
        // member without destroying the function being executed. Each Sleep therefore runs at most
        // one step of a chain.
        if (auto run = std::exchange(task, {}))
            run();
        ManualClock::Sleep(milliseconds);
    }
    std::function<void()> task;
};

// Holds back the first expose event of the status window and hands it on when released, as a window
// manager does that maps the window a moment later: a paint before then is lost.
class LateExposure : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Qt names a widget's native window after the widget plus "Window", so this matches the
        // widget named "134". Returning true stops delivery; once held is set, later expose events
        // pass.
        if (event->type() == QEvent::Expose && object->objectName() == "134Window" && !held) {
            held = qobject_cast<QWindow*>(object);
            return true;
        }
        return false;
    }
    void Release()
    {
        // Posts a new expose event covering the whole window, since the original no longer exists
        // by now. It is delivered only when events are processed, so the waiting code must do that
        // for the window to be painted.
        if (held)
            QCoreApplication::postEvent(held, new QExposeEvent(QRegion(QRect(QPoint(), held->size()))));
    }
    // Becomes null by itself if the window is destroyed, and Release then does nothing.
    QPointer<QWindow> held;
};

// What the screen shows of a window.
QImage OnScreen(QWidget* window)
{
    // Reads the pixels from the screen. QWidget::grab() would paint the widget afresh and so hide
    // a paint that never reached the screen.
    return QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
}

// Pixels of a region darker than the dialog's face (text and icon strokes).
int DarkPixels(const QImage& image, QRect region)
{
    // The bounds are inclusive, as QRect defines right() and bottom(): QRect(56, 8, 296, 52)
    // covers columns 56 to 351 and rows 8 to 59. Parts beyond the image's right or bottom edge are
    // left out.
    int dark = 0;
    for (int y = region.top(); y <= region.bottom() && y < image.height(); ++y)
        for (int x = region.left(); x <= region.right() && x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++dark;
    return dark;
}

} // namespace

// The status window is on the screen with its text and icon while the setup waits after showing it,
// and the copy dialog shows its first state (the picture at 0 %) as soon as it is opened.
TEST(StatusWindow, StaysPaintedWhileTheSetupWaits)
{
    TaskClock clock;
    platform::ScopedClock scoped(clock);
    QtSetupUi ui;
    ui.ShowBackground(true);
    LateExposure late;
    qApp->installEventFilter(&late);
    QImage during;
    const std::uint32_t begun = clock.TickCount();
    // Three steps on three successive sleeps: release the expose event, request a repaint, take
    // the picture. Keeping them apart gives the wait a chance to process the events of one step
    // before the next begins.
    clock.task = [&] {
        late.Release();
        clock.task = [&] {
            // Something makes the window paint again during the wait (another window moving over it).
            ui.StatusWindow()->update();
            clock.task = [&] { during = OnScreen(ui.StatusWindow()); };
        };
    };
    // Showing the status window waits 1500 ms with the window on the screen.
    ui.ShowStatus("Calling Program Manager to create new group and icon for the application.");
    EXPECT_GE(clock.TickCount() - begun, 1500u);
    qApp->removeEventFilter(&late);
    // Proves that an expose event really was held back; otherwise the late mapping would not have
    // been tried.
    EXPECT_TRUE(late.held);
    CStatusDlg* status = ui.StatusWindow();
    ASSERT_NE(status, nullptr);
    ASSERT_FALSE(during.isNull());
    QImage rendered = status->grab().toImage();
    // The fresh rendering shows that the dialog has enough dark strokes in this area, so a low
    // count in the screen picture would mean a missing paint and not a missing text.
    EXPECT_GT(DarkPixels(rendered, QRect(56, 8, 296, 52)), 50);
    EXPECT_GT(DarkPixels(during.convertToFormat(QImage::Format_RGB32), QRect(56, 8, 296, 52)), 50);
    EXPECT_EQ(during.convertToFormat(QImage::Format_RGB32).pixel(5, 5), rendered.pixel(5, 5));

    // No task is set here, so the screen is read as soon as the call returns and the dialog must
    // already be painted.
    ui.ShowCopyDialog();
    QImage copy = OnScreen(ui.CopyDialog()).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(QColor(copy.pixel(15, 15)), QColor(SetupBitmap(131).pixel(0, 0)));
    // A second point, at the same offset of 15 as the first, shows that the picture is drawn at
    // its own size and not only that its corner matches.
    EXPECT_EQ(QColor(copy.pixel(15 + 100, 15 + 200)), QColor(SetupBitmap(131).pixel(100, 200)));
}
