// Every property sheet and wizard the shell opens closes by OK, Cancel, Escape and the window's close
// button, and the program with its open project goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/ui/main_app_commands.h"
#include "app/ui/main_frame.h"
#include "platform/prompts.h"
#include "platform/qt/property_sheet.h"
#include "project/main_doc.h"
#include "project/project_root.h"
#include "project/ui/summ_page.h"
#include "tests/support/test_env.h"

namespace {

enum class SheetLeave { OK, Cancel, Escape, Close };

const char* Name(SheetLeave how)
{
    switch (how) {
    case SheetLeave::OK:
        return "OK";
    case SheetLeave::Cancel:
        return "Cancel";
    case SheetLeave::Escape:
        return "Escape";
    case SheetLeave::Close:
        return "Close";
    }
    return "?";
}

// Leaves every sheet that runs modally the same way and notes the captions in the order they came.
class SheetCloser {
public:
    explicit SheetCloser(SheetLeave how) : m_how(how)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    std::vector<std::string> captions;

private:
    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        auto* sheet = dynamic_cast<platform::PropertySheet*>(modal);
        // A box a step puts up on its way (the port of a meter that is not there): the user says OK.
        if (auto* box = qobject_cast<QDialog*>(modal); box && !sheet) {
            box->reject();
            return;
        }
        if (!sheet || sheet == m_last)
            return;
        m_last = sheet;
        captions.push_back(sheet->windowTitle().toStdString());
        // The user looks at every page first, clicking its tab, and comes back to the first.
        if (auto* tabs = sheet->findChild<QTabBar*>()) {
            for (int i : {1, 0})
                if (i < tabs->count())
                    Click(tabs, tabs->tabRect(i).center());
        }
        // PHONARA_SHOTS names a folder for a picture of each sheet as the user sees it.
        if (const char* shots = std::getenv("PHONARA_SHOTS"))
            sheet->grab().save(QString("%1/%2-%3.png").arg(shots, sheet->windowTitle(), Name(m_how)));
        switch (m_how) {
        case SheetLeave::OK:
            if (sheet->IsWizard()) {
                sheet->SetWizardButtons(platform::PSWIZB_FINISH);
                sheet->Button(platform::ID_WIZFINISH)->click();
            } else {
                sheet->Button(platform::IDOK)->click();
            }
            break;
        case SheetLeave::Cancel:
            sheet->Button(platform::IDCANCEL)->click();
            break;
        case SheetLeave::Escape: {
            // The key goes where the user's focus is: a control of the page, else the sheet.
            QWidget* target = sheet->focusWidget() ? sheet->focusWidget() : sheet;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            break;
        }
        case SheetLeave::Close:
            sheet->close();
            break;
        }
    }
    static void Click(QWidget* w, QPoint at)
    {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        }
    }
    SheetLeave m_how;
    QTimer m_timer;
    platform::PropertySheet* m_last = nullptr;
};

struct Case {
    const char* what;
    unsigned command;
    std::vector<std::string> sheetsOnOK; // the captions of the sheets that run when each ends by OK
};

} // namespace

TEST(ShellSheets, EveryPropertySheetAndWizardClosesEveryWay)
{
    const std::vector<Case> cases = {
        {"Options", ID_TOOLS_OPTIONS, {"Options"}},
        {"Instrument setup", ID_TOOLS_SLM_SETUP, {"Instrument Setup"}},
        {"Default markers", ID_FORMAT_DEFAULT_MARKERS, {"Properties for Markers"}},
        {"Backup 6150 data", ID_TOOLS_BACKUP_6150, {"Wizard"}},
        {"Dose meter 8322", ID_TOOLS_DOSE_8322, {"Dose Meter 8322 Setup", "Dose Meter Setup Transfer Wizard Step 1 of 3"}},
        {"Dose meter 8323", ID_TOOLS_DOSE_8323, {"Dose Meter 8323 Setup", "Dose Meter Setup Transfer Wizard Step 1 of 3"}},
        {"Project properties", CProjectRoot::ID_PROJECT_PROPERTIES, {"Project Properties"}},
    };
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts(prompts);
    CMainApp app;
    ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
    // A project saved and opened again, as a user comes back to one.
    const std::filesystem::path startFolder = std::filesystem::current_path();
    testenv::TempDir dir;
    ASSERT_TRUE(app.m_pOpenProject->OnSaveDocument((dir / "site.phn").string()));
    ASSERT_NE(app.OpenDocumentFile(nullptr), nullptr);
    CMainDoc* project = app.OpenDocumentFile((dir / "site.phn").c_str());
    ASSERT_NE(project, nullptr);
    ASSERT_FALSE(project->IsModified());
    for (const Case& c : cases)
        for (SheetLeave how : {SheetLeave::OK, SheetLeave::Cancel, SheetLeave::Escape, SheetLeave::Close}) {
            SCOPED_TRACE(std::string(c.what) + " left by " + Name(how));
            SheetCloser closer(how);
            app.GetMainFrame()->SendMessage(platform::WM_COMMAND, c.command, 0);
            std::vector<std::string> expected = c.sheetsOnOK;
            if (how != SheetLeave::OK)
                expected.resize(1); // only OK goes on to the wizard
            EXPECT_EQ(closer.captions, expected);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_EQ(app.m_pOpenProject, project);
            if (c.command == CProjectRoot::ID_PROJECT_PROPERTIES && how != SheetLeave::OK) {
                EXPECT_FALSE(project->IsModified()) << "only OK changes the project";
            }
            project->SetModifiedFlag(false);
            project->GetProjectRoot()->SetModifiedFlag(false);
        }
    app.GetMainFrame()->close();
    app.ExitInstance();
    std::filesystem::current_path(startFolder);
}

TEST(ShellSheets, EnterInAOneLineFieldPressesTheSheetsDefaultButton)
{
    CSummPage summary;
    platform::PropertySheet sheet("Project Properties");
    sheet.AddPage(&summary);
    QTimer::singleShot(0, [&] {
        auto* edit = qobject_cast<QLineEdit*>(summary.GetDlgItem(105));
        ASSERT_NE(edit, nullptr);
        edit->setText("Noise Survey Team");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        if (QApplication::activeModalWidget() == &sheet)
            sheet.PressCancel(); // Enter did nothing: end the sheet so that the test goes on
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDOK);
    EXPECT_EQ(summary.m_strAuthor, "Noise Survey Team");
}
