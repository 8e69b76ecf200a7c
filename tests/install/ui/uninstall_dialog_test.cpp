#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "install/uninstall/ui/uninstall_dialog.h"
#include "tests/support/wait_for.h"

using namespace install;

// The dialog comes with its template's texts, the program's icon and an empty text; the text goes into
// static 1009 and the icon onto the window when the dialog starts.
TEST(UninstallDialog, TextAndIconComeInWhenTheDialogStarts)
{
    CUninstallDlg dialog(103);
    EXPECT_EQ(dialog.TemplateId(), 103);
    EXPECT_TRUE(dialog.m_text.isEmpty());
    EXPECT_FALSE(dialog.Icon().isNull());
    auto* text = dialog.findChild<QLabel*>("1009");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "");
    dialog.m_text = "Deinstallieren wird Demo von Ihren Rechner entfernen.";
    QString shown;
    qint64 icon = 0;
    QTimer::singleShot(0, [&] {
        shown = text->text();
        icon = dialog.windowIcon().cacheKey();
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(shown, "Deinstallieren wird Demo von Ihren Rechner entfernen.");
    EXPECT_EQ(icon, dialog.Icon().cacheKey());
}

// The uninstaller's question shows the template and text it is given, and Next answers it.
TEST(UninstallDialog, ConfirmShowsTheTemplateWithItsText)
{
    QtUninstallUi ui;
    int shownTemplate = 0;
    QString shown;
    QTimer::singleShot(0, [&] {
        testenv::WaitFor([] { return dynamic_cast<CUninstallDlg*>(QApplication::activeModalWidget()) != nullptr; });
        auto* dialog = dynamic_cast<CUninstallDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownTemplate = dialog->TemplateId();
        shown = dialog->findChild<QLabel*>("1009")->text();
        QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    EXPECT_TRUE(ui.Confirm(104, "Désinstallation retirera Demo de votre ordinateur."));
    EXPECT_EQ(shownTemplate, 104);
    EXPECT_EQ(shown, "Désinstallation retirera Demo de votre ordinateur.");
}
