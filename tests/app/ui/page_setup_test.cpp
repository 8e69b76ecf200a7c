// The page layout and page setup dialogs: what they show, what OK stores, and every way out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/main_app.h"
#include "views/ui/html_help.h"
#include "app/print_settings.h"
#include "app/ui/page_layout.h"
#include "app/ui/page_setup.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "platform/qt/app_printer.h"
#include "tests/support/test_env.h"

namespace {

// Runs the page layout, margins and system page setup dialogs modally and works their controls
// from inside the running dialog. An action is queued with a zero timer before the dialog starts,
// runs in its event loop and has to leave the dialog, because the modal call returns only then.
// Leave provides the four ways out; in the layout test OK comes first, so the later passes see
// what it stored. Results are read from the dialog's return value, its fields, ReadPageLayout and
// the prompts object that collects messages and file requests.
enum class WayOut { Ok, Cancel, Escape, Close };

void Leave(QDialog& dlg, WayOut way, QAbstractButton* ok, QAbstractButton* cancel)
{
    switch (way) {
    case WayOut::Ok:
        ok->click();
        break;
    case WayOut::Cancel:
        cancel->click();
        break;
    case WayOut::Escape: {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent hands the key to the dialog directly and returns when it is handled, so
        // neither focus nor a queue is involved and the event can live on the stack.
        QApplication::sendEvent(&dlg, &esc);
        break;
    }
    case WayOut::Close:
        dlg.close();
        break;
    }
}

class PageSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("PHONARA_USER_SETTINGS_DIR", (dir / "user").c_str(), 1);
        setenv("PHONARA_MACHINE_SETTINGS_DIR", (dir / "machine").c_str(), 1);
    }
    void Shot(QWidget* w, const char* name)
    {
        if (const char* folder = std::getenv("PHONARA_SHOTS"))
            w->grab().save(QString(folder) + "/" + name + ".png");
    }
    QAbstractButton* Button(platform::Dialog& dlg, int id)
    {
        return dynamic_cast<QAbstractButton*>(dlg.GetDlgItem(id));
    }
    // Runs the dialog with the action done once it shows.
    int Run(platform::Dialog& dlg, const std::function<void()>& action)
    {
        // Queued before DoModal blocks, so it fires in the dialog's own event loop. Queued
        // afterwards it would run only once the dialog had gone.
        QTimer::singleShot(0, action);
        return dlg.DoModal();
    }

    testenv::TempDir dir;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped{prompts};
    // Built with the fixture, before SetUp sets the variables. The tests therefore rely on the
    // folders being looked up when a setting is read or written; the blocked folder test even
    // changes one later.
    CMainApp app;
};

TEST_F(PageSetupTest, LayoutProposesTheShippedGlobeAndEveryWayOutWorks)
{
    for (WayOut way : {WayOut::Ok, WayOut::Cancel, WayOut::Escape, WayOut::Close}) {
        CPageLayout dlg;
        dlg.m_strProgramFolder = "/opt/phonara";
        int result = Run(dlg, [&] {
            EXPECT_EQ(dlg.GetDlgItemText(CPageLayout::kLogoFile), "/opt/phonara/ZRGlobe.wmf");
            EXPECT_TRUE(Button(dlg, 1388)->isChecked()) << "upper right";
            // The first pass finds nothing stored, so the box is clear; its click and OK store the
            // line, and the three later passes find it checked.
            EXPECT_EQ(Button(dlg, CPageLayout::kHeaderLine)->isChecked(), way != WayOut::Ok)
                << "stored by the OK";
            if (way == WayOut::Ok) {
                Shot(&dlg, "page-layout");
                Button(dlg, CPageLayout::kHeaderLine)->click();
                Button(dlg, CPageLayout::kPageNumber)->click();
            }
            Leave(dlg, way, Button(dlg, 1), Button(dlg, 2));
        });
        EXPECT_EQ(result, way == WayOut::Ok ? platform::IDOK : platform::IDCANCEL);
        PageLayoutSettings stored = ReadPageLayout(app);
        if (way == WayOut::Ok) {
            EXPECT_EQ(stored.logoFile, "/opt/phonara/ZRGlobe.wmf");
            // The position is stored as a number: 1388, upper right, gives 2; the tests below show
            // 1387, upper left, as 1 and 1389, no logo, as 0.
            EXPECT_EQ(stored.useLogo, 2);
            EXPECT_TRUE(stored.headerLine);
            EXPECT_TRUE(stored.pageNumber);
            EXPECT_FALSE(stored.footerLine);
        }
    }
    // What OK stored comes back at the next start of the dialog.
    CPageLayout again;
    Run(again, [&] {
        EXPECT_TRUE(Button(again, CPageLayout::kHeaderLine)->isChecked());
        Button(again, 2)->click();
    });
}

TEST_F(PageSetupTest, LayoutHelpWithoutABrowserSaysWhereThePagesAre)
{
    std::vector<QUrl> asked;
    // Returning false plays the part of a system that cannot open the page; the address is kept
    // for comparison with the message.
    SetHelpUrlOpener([&](const QUrl& url) {
        asked.push_back(url);
        return false;
    });
    CPageLayout dlg;
    Run(dlg, [&] {
        Button(dlg, 9)->click();
        Button(dlg, 2)->click();
    });
    // The opener outlives this test and holds a reference to the local asked, so it has to be
    // taken out before asked goes.
    SetHelpUrlOpener({});
    ASSERT_EQ(asked.size(), 1u);
    const auto messages = prompts.AskedSoFar();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("could not be shown"), std::string::npos) << messages[0].text;
    // The message names the folder, not the page: RemoveFilename cuts the address after its last
    // slash, so for a page /a/b/x.htm the text must contain /a/b/.
    EXPECT_NE(messages[0].text.find(asked[0].adjusted(QUrl::RemoveFilename).toLocalFile().toStdString()),
              std::string::npos)
        << messages[0].text;
}

TEST_F(PageSetupTest, ALogoFileMustBeAMetafileUnlessThereIsNoLogo)
{
    CPageLayout dlg;
    int result = Run(dlg, [&] {
        dlg.SetDlgItemText(CPageLayout::kLogoFile, "  /srv/logo.png");
        Button(dlg, 1387)->click(); // upper left
        Button(dlg, 1)->click();
        // The refused OK leaves the dialog running, so the same action can go on, choose 1389 and
        // press OK again.
        EXPECT_TRUE(dlg.isVisible()) << "stays open";
        ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
        EXPECT_EQ(prompts.AskedSoFar()[0].text, "File must have extension .WMF");
        EXPECT_TRUE(dlg.GetDlgItem(CPageLayout::kLogoFile)->hasFocus() ||
                    QApplication::focusWidget() == nullptr); // offscreen windows may have no focus
        Button(dlg, 1389)->click();                          // "No logo": accepted as it is
        Button(dlg, 1)->click();
    });
    EXPECT_EQ(result, platform::IDOK);
    EXPECT_EQ(ReadPageLayout(app).logoFile, "/srv/logo.png") << "leading blanks removed";
    EXPECT_EQ(ReadPageLayout(app).useLogo, 0);

    // Clearing the name stores "UseLogo" 0; a lower-case ".wmf" is a metafile too.
    CPageLayout cleared;
    Run(cleared, [&] {
        cleared.SetDlgItemText(CPageLayout::kLogoFile, "");
        // A position is chosen but there is no name to go with it. OK accepts this and stores 0 in
        // place of the 2 that 1388 stands for.
        Button(cleared, 1388)->click();
        Button(cleared, 1)->click();
    });
    EXPECT_EQ(ReadPageLayout(app).useLogo, 0);
    CPageLayout lower;
    Run(lower, [&] {
        lower.SetDlgItemText(CPageLayout::kLogoFile, "/srv/site.wmf");
        Button(lower, 1387)->click();
        Button(lower, 1)->click();
    });
    EXPECT_EQ(ReadPageLayout(app).useLogo, 1);
}

TEST_F(PageSetupTest, LocateAsksForAWindowsMetafile)
{
    prompts.AnswerFiles(std::vector<std::string>{"/srv/Logos/Site.WMF"});
    CPageLayout dlg;
    Run(dlg, [&] {
        Button(dlg, CPageLayout::kLocate)->click();
        EXPECT_EQ(dlg.GetDlgItemText(CPageLayout::kLogoFile), "/srv/Logos/Site.WMF");
        Button(dlg, 2)->click();
    });
    auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.title, "Locate Windows Metafile");
    EXPECT_EQ(asked[0].request.defaultExtension, "WMF");
    EXPECT_EQ(asked[0].request.filter, "Windows Metafiles (*.WMF)|*.WMF|All Files (*.*)|*.*||");
}

TEST_F(PageSetupTest, AFailedLayoutWriteIsReported)
{
    // The machine-wide folder is a file: nothing can be written there.
    testenv::WriteFileBytes(dir / "blocked", "x");
    // Replaces the folder from SetUp. Nothing can be created below a plain file, so the write
    // fails even for an account that ignores permissions.
    setenv("PHONARA_MACHINE_SETTINGS_DIR", (dir / "blocked").c_str(), 1);
    CPageLayout dlg;
    // The failed write does not keep the dialog open: it still ends with OK, and the user learns
    // of it by a message.
    EXPECT_EQ(Run(dlg, [&] { Button(dlg, 1)->click(); }), platform::IDOK);
    auto asked = prompts.AskedSoFar();
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().text.find("could not be stored"), std::string::npos) << asked.back().text;
}

TEST_F(PageSetupTest, MarginsDialogShowsTheLocaleUnitsAndChecksTheRange)
{
    EXPECT_EQ(MarginGroupText("Page Margins (inches/centimeters)", true), "Page Margins (centimeters)");
    EXPECT_EQ(MarginGroupText("Page Margins (inches/centimeters)", false), "Page Margins (inches)");
    for (WayOut way : {WayOut::Ok, WayOut::Cancel, WayOut::Escape, WayOut::Close}) {
        CPageSetDlg dlg;
        dlg.m_bMetric = 1;
        // The margins are whole numbers, here in thousandths of a centimetre: 2540 shows as 2.54.
        dlg.m_nLeft = 2540;
        dlg.m_nTop = 2540;
        dlg.m_nRight = 1270;
        dlg.m_nBottom = 1270;
        int result = Run(dlg, [&] {
            EXPECT_EQ(qobject_cast<QGroupBox*>(dlg.GetDlgItem(CPageSetDlg::kGroup))->title(),
                      "Page Margins (centimeters)");
            EXPECT_EQ(dlg.GetDlgItemText(CPageSetDlg::kLeft), "2.54");
            if (way == WayOut::Ok) {
                Shot(&dlg, "page-setup-margins");
                // The limit is 22 inches: 22 * 2.54 = 55.88 cm. 60 is above it, so OK is refused
                // and the dialog stays for the next value.
                dlg.SetDlgItemText(CPageSetDlg::kLeft, "60");
                Button(dlg, 1)->click();
                EXPECT_TRUE(dlg.isVisible()) << "past 55.88 cm";
                // 3.0015 * 1000 = 3001.5; the half is cut off, so 3001 is expected and not 3002.
                dlg.SetDlgItemText(CPageSetDlg::kLeft, "3.0015");
            }
            Leave(dlg, way, Button(dlg, 1), Button(dlg, 2));
        });
        EXPECT_EQ(result, way == WayOut::Ok ? platform::IDOK : platform::IDCANCEL);
        if (way == WayOut::Ok) {
            EXPECT_EQ(dlg.m_nLeft, 3001) << "truncated";
        }
    }
    CPageSetDlg inches;
    Run(inches, [&] {
        EXPECT_EQ(qobject_cast<QGroupBox*>(inches.GetDlgItem(CPageSetDlg::kGroup))->title(),
                  "Page Margins (inches)");
        inches.SetDlgItemText(CPageSetDlg::kTop, "23");
        Button(inches, 1)->click();
        EXPECT_TRUE(inches.isVisible()) << "past 22 inches";
        Button(inches, 2)->click();
    });
}

TEST_F(PageSetupTest, SystemPageSetupHasALayoutButton)
{
    for (WayOut way : {WayOut::Ok, WayOut::Cancel, WayOut::Escape, WayOut::Close}) {
        QPrinter printer;
        // PDF output needs no printer installed on the machine that runs the test.
        printer.setOutputFormat(QPrinter::PdfFormat);
        CCustomPageSetupDlg dlg(&printer);
        QTimer::singleShot(0, [&] {
            auto* box = dlg.findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            QPushButton* layout = nullptr;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "Layout...")
                    layout = qobject_cast<QPushButton*>(b);
            ASSERT_NE(layout, nullptr);
            if (way == WayOut::Ok) {
                Shot(&dlg, "page-setup");
                // Layout... opens the page layout dialog over this one.
                QTimer::singleShot(0, [] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* inner = dynamic_cast<CPageLayout*>(w); inner && inner->isVisible())
                            dynamic_cast<QAbstractButton*>(inner->GetDlgItem(2))->click();
                });
                // The click returns only when the inner dialog has ended. The timer queued above
                // fires in that dialog's loop and cancels it; without it the test would hang here.
                layout->click();
            }
            Leave(dlg, way, box->button(QDialogButtonBox::Ok), box->button(QDialogButtonBox::Cancel));
        });
        EXPECT_EQ(dlg.exec(), way == WayOut::Ok ? QDialog::Accepted : QDialog::Rejected);
    }
}

} // namespace

// Printer... in page setup offers the system's printers and a PDF file; the PDF file chosen, with its
// name typed, becomes the application's printer.
TEST_F(PageSetupTest, PrinterChoiceOffersAPdfFileBesideTheSystemsPrinters)
{
    testenv::TempDir dir;
    QPrinter& app = platform::ApplicationPrinter();
    // ApplicationPrinter gives a reference to a shared object, so its state is noted here and put
    // back after the dialog.
    const QPrinter::OutputFormat format = app.outputFormat();
    const QString file = app.outputFileName(), name = app.printerName();
    const std::string target = (dir / "pages.pdf").string();
    CPageSetDlg dlg;
    QStringList offered;
    Run(dlg, [&] {
        // A second timer inside the action: the click on the printer button below blocks in the
        // choice window, and this is what works that window.
        QTimer::singleShot(0, [&] {
            QWidget* choice = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "PrinterChoice" && w->isVisible())
                    choice = w;
            ASSERT_NE(choice, nullptr);
            auto* printers = choice->findChild<QComboBox*>("printers");
            auto* pdfFile = choice->findChild<QLineEdit*>("pdfFile");
            ASSERT_TRUE(printers && pdfFile);
            for (int i = 0; i < printers->count(); ++i)
                offered << printers->itemText(i);
            // The PDF entry by the keyboard (it is the last), then its file name typed.
            printers->setFocus();
            QTest::keyClick(printers, Qt::Key_End);
            pdfFile->setFocus();
            // The field may offer the file of an earlier print: the typed name replaces it.
            QTest::keyClick(pdfFile, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(pdfFile, QString::fromStdString(target));
            QTest::keyClick(pdfFile, Qt::Key_Return);
        });
        Button(dlg, CPageSetDlg::kPrinter)->click();
        // The margins dialog is cancelled, yet the printer chosen in the inner window is expected
        // to stay in force.
        Button(dlg, 2)->click();
    });
    // Both results are copied before the printer is put back, as that overwrites them; the checks
    // follow afterwards.
    const bool pdf = app.outputFormat() == QPrinter::PdfFormat;
    const QString chosen = app.outputFileName();
    if (format == QPrinter::PdfFormat)
        platform::SetPdfFile(app, file);
    else
        app.setPrinterName(name);
    QStringList expected = QPrinterInfo::availablePrinterNames();
    expected << platform::kPdfPrinterName;
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(pdf);
    EXPECT_EQ(chosen.toStdString(), target);
}
