// The shell's dialogs as the user sees them: no control covers another and every label and button
// shows its text whole (pictures in PHONARA_SHOTS_DIR when it is set).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/main_app.h"
#include "app/ui/about_dlg.h"
#include "app/ui/page_layout.h"
#include "app/ui/page_setup.h"
#include "app/ui/progress_dialog.h"
#include "platform/prompts.h"
#include "platform/qt/dialog.h"
#include "tests/support/control_overlaps.h"
#include "tests/support/test_env.h"

namespace {

// Holds what a dialog needs in order to run in a test. The prompts are declared before the scope
// object that refers to them, so they are destroyed after it.
class ShellDialogLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points both settings folders into the temporary folder, replacing values already set.
        // The members, app included, are constructed before this runs.
        setenv("PHONARA_USER_SETTINGS_DIR", (dir / "user").c_str(), 1);
        setenv("PHONARA_MACHINE_SETTINGS_DIR", (dir / "machine").c_str(), 1);
    }
    // Runs the dialog modally, checks it once it shows and leaves it by Escape.
    void Check(platform::Dialog& dlg, const std::string& shot, int atLeast = 10)
    {
        // The timer must be set before DoModal, which blocks until the dialog is left. Its
        // callback runs from the modal event loop, when the dialog is up, and the references it
        // captures stay valid because DoModal hasn't returned yet.
        QTimer::singleShot(0, [&] {
            testenv::ExpectNoControlOverlaps(&dlg, shot.c_str(), atLeast);
            testenv::ExpectTextsShownWhole(&dlg, shot.c_str());
            // Without this key the modal loop would not end and the test would hang.
            QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        dlg.DoModal();
    }

    testenv::TempDir dir;
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped{prompts};
    CMainApp app;
};

TEST_F(ShellDialogLayout, TheShellsDialogsShowEveryControlAndTextWhole)
{
    // The selection, print selection, loudness page and view page by their descriptions alone.
    for (unsigned id : {337u, 1558u, 1686u, 1557u}) {
        platform::Dialog dlg(id);
        Check(dlg, "dialog-" + std::to_string(id));
    }
    CAboutDlg about;
    about.m_strText = AboutText("1.0.0.1");
    Check(about, "about", 3);
    CPageLayout layout;
    layout.m_strProgramFolder = "/opt/phonara";
    Check(layout, "page-layout");
    for (int metric : {0, 1}) {
        CPageSetDlg margins;
        margins.m_bMetric = metric;
        // One inch in either unit: 2540 hundredths of a millimetre or 1000 thousandths of an inch.
        margins.m_nLeft = margins.m_nTop = metric ? 2540 : 1000;
        Check(margins, metric ? "page-setup-metric" : "page-setup-inches");
    }
}

TEST_F(ShellDialogLayout, TheAboutBoxIsLeftByOkEnterEscapeAndTheCloseButton)
{
    for (const char* way : {"ok", "enter", "escape", "close"}) {
        CAboutDlg about;
        about.m_strText = AboutText("1.0.0.1");
        // A new dialog and timer are used for each way, since every pass ends its own modal loop.
        QTimer::singleShot(0, [&] {
            const std::string w = way;
            if (w == "ok")
                QTest::mouseClick(dynamic_cast<QAbstractButton*>(about.GetDlgItem(1)), Qt::LeftButton);
            else if (w == "enter")
                QTest::keyClick(&about, Qt::Key_Return);
            else if (w == "escape")
                QTest::keyClick(&about, Qt::Key_Escape);
            else
                about.close();
        });
        // OK and Enter must accept, Escape and the close button must cancel.
        EXPECT_EQ(about.DoModal(), std::string(way) == "ok" || std::string(way) == "enter" ? platform::IDOK
                                                                                            : platform::IDCANCEL)
            << way;
        EXPECT_FALSE(about.isVisible()) << way;
    }
}

TEST_F(ShellDialogLayout, TheTransferBoxShowsItsLinesWhole)
{
    QWidget main;
    main.resize(600, 400);
    main.show();
    // Replaces the clock with fixed ticks, so the lines of the box don't depend on how fast the
    // test runs. The box is created at 0 and moved to 300 of 1000 at 1500.
    CProgressDialog::SetTickSource([] { return 0u; });
    auto box = std::make_unique<CProgressDialog>(&main);
    box->SetText("Now transferring: LOG20.FFT");
    box->SetRange(0, 1000);
    CProgressDialog::SetTickSource([] { return 1500u; });
    box->SetPos(300, 3);
    testenv::ExpectNoControlOverlaps(box.get(), "transfer-box", 6);
    testenv::ExpectTextsShownWhole(box.get(), "transfer-box");
    // The box is destroyed first, so it doesn't outlive the fixed clock, and before its parent
    // window goes.
    box.reset();
    // The source is shared by all boxes and would otherwise stay fixed for later tests.
    CProgressDialog::SetTickSource({});
}

} // namespace
