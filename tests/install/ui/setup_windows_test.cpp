#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "install/setup/installer_ui.h"
#include "install/setup/ui/setup_windows.h"
#include "install/uninstall/ui/uninstall_dialog.h"

using namespace install;

namespace {

template <typename T>
T* Control(QWidget* parent, int id)
{
    return parent->findChild<T*>(QString::number(id));
}

QColor At(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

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
    EXPECT_EQ(At(plain, 700, 550), QColor(192, 0, 0));
    EXPECT_EQ(At(plain, 10, 550), QColor(0, 0, 0));
    EXPECT_EQ(At(plain, 10, 10), QColor(192, 220, 192));
    EXPECT_EQ(At(plain, 10, 544), QColor(192, 220, 192));
    EXPECT_EQ(At(plain, 10, 563), QColor(192, 220, 192));
    // The small logo's white leaves the background (source AND destination) 170 pixels from the right.
    EXPECT_EQ(At(plain, 631, 564), QColor(192, 220, 192));
    QImage wide = RenderSetupBackground(QSize(1024, 768), false);
    int d = 768 / 32;
    EXPECT_EQ(At(wide, 1024 - 341, 768 - 75 - d), QColor(0, 0, 0));
    EXPECT_EQ(At(wide, 1024 - 340, 768 - 75 - d), QColor(192, 0, 0));

    QImage gradient = RenderSetupBackground(QSize(640, 512), true);
    // The logo is merged in at the top left: its white leaves the blue, its letters brighten it.
    EXPECT_EQ(At(gradient, 600, 1), QColor(0, 0, 255));
    EXPECT_EQ(At(gradient, 600, 2), QColor(0, 0, 254));
    EXPECT_EQ(At(gradient, 600, 511), QColor(0, 0, 0));
}

TEST(CopyDialog, BarFillsItsShareOfTheFrame)
{
    CCopyProgressDlg dialog;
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
    shot = dialog.grab().toImage();
    EXPECT_NE(At(shot, 12, 110), bar);
    EXPECT_EQ(At(shot, 15, 15), QColor(SetupBitmap(131).pixel(0, 0)));
}

TEST(SetupWizard, PagesSpeakTheLanguageAndCheckTheDestination)
{
    WizardState state = Demo(3);
    ScriptedInstallerUi ui;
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
    EXPECT_EQ(wizard.currentPage(), page2);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Dies ist kein gültiger Pfadname auf diesem Computer!"});
    edit->clear();
    QTest::keyClicks(edit, "c:\\tools");
    QTest::mouseClick(wizard.findChild<QPushButton*>("next"), Qt::LeftButton);
    QWidget* page3 = wizard.currentPage();
    ASSERT_NE(page3, page2);
    EXPECT_EQ(Control<QLabel>(page3, 1026)->text().toStdString(), "Vorhandene Gruppen:");
    auto* list = Control<QListWidget>(page3, 1005);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "Games");
    QRect games = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, games.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, games.center());
    EXPECT_EQ(Control<QLineEdit>(page3, 1004)->text(), "Games");
    QTest::mouseClick(wizard.findChild<QPushButton*>("finish"), Qt::LeftButton);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(state.directory, "c:\\tools");
    EXPECT_EQ(state.group, "Games");
}

TEST(SetupWizard, EnglishTemplateTextsStay)
{
    WizardState state = Demo(1);
    ScriptedInstallerUi ui;
    CInfoWizard wizard(state, ui, [](const std::string&) { return std::string("C:\\CHOSEN\\"); });
    wizard.show();
    wizard.next();
    QWidget* page2 = wizard.currentPage();
    EXPECT_EQ(Control<QLabel>(page2, 1001)->text().toStdString(), "Setup will install Demo in the following directory.");
    QTest::mouseClick(Control<QPushButton>(page2, 1003), Qt::LeftButton);
    EXPECT_EQ(Control<QLineEdit>(page2, 1002)->text(), "C:\\CHOSEN\\");
    QTest::keyClick(&wizard, Qt::Key_F1);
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
    EXPECT_EQ(dialog.Index(), 4);
    CLanguageDlg closed;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(closed.findChild<QRadioButton*>("1023"), Qt::LeftButton);
        closed.reject();
    });
    closed.exec();
    EXPECT_EQ(closed.Index(), 0);
}

TEST(UninstallDialog, TemplatesByLanguage)
{
    CUninstallDlg german(103, "Deinstallieren wird Demo von Ihren Rechner entfernen.");
    EXPECT_EQ(german.windowTitle(), "Deinstallierfunktion von Zerant.");
    EXPECT_EQ(german.findChild<QPushButton*>("1")->text(), "Nächste >");
    EXPECT_EQ(german.findChild<QPushButton*>("3")->text(), "< Zurück");
    EXPECT_EQ(german.findChild<QLabel*>("1009")->text(), "Deinstallieren wird Demo von Ihren Rechner entfernen.");
    CUninstallDlg french(104, "x");
    EXPECT_EQ(french.findChild<QPushButton*>("2")->text(), "Annuler");
    EXPECT_EQ(french.findChild<QPushButton*>("3"), nullptr);
    CUninstallDlg italian(106, "x");
    EXPECT_EQ(italian.windowTitle(), "Zerant Un-install");

    QTimer::singleShot(0, [&] { QTest::mouseClick(german.findChild<QPushButton*>("2"), Qt::LeftButton); });
    EXPECT_EQ(german.exec(), QDialog::Rejected);
    QTimer::singleShot(0, [&] { QTest::mouseClick(german.findChild<QPushButton*>("1"), Qt::LeftButton); });
    EXPECT_EQ(german.exec(), QDialog::Accepted);
}
