// Texts the project file cannot hold (characters outside its code page) are refused where the user
// types them: the rename in the tree, the project's summary page, the measurement information sheet;
// the user is told which characters, and what was there before stays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>
#include <filesystem>
#include <string>

#include "app/main_app.h"
#include "app/ui/main_frame.h"
#include "platform/prompts.h"
#include "platform/qt/property_sheet.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/summary_info.h"
#include "project/ui/tree_ctrl_bar.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "project/view_collection.h"

namespace {

// The literal is split before "d" because d is a hex digit and would otherwise be read into the
// \xB3 escape.
const std::string kUnheld = "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x9C\x93"; // L stroke, o acute, d, z acute, check
// Lists the refused characters in the order they stand in kUnheld. The o acute, the d and the
// space are missing because the code page holds them, so the whole-text comparison also proves
// that held characters are not blamed.
const std::string kRefusal = "The project file cannot hold these characters: \xC5\x81\xC5\xBA\xE2\x9C\x93";
const std::string kHeld = "K\xC3\xB6ln \xE2\x82\xAC"; // o umlaut and the euro sign are in the file's code page

// Delivers the key straight to the widget, so no window focus is needed, then runs the event loop
// so that whatever the key queued is done before the caller looks at the result.
void UnheldKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::processEvents();
}

// Runs the whole application for each test with its prompts answered by a script. Member order
// matters: prompts is built before usePrompts, which refers to it, and both outlive app because
// members are destroyed in reverse.
struct UnheldCharacters : ::testing::Test {
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts usePrompts{prompts};
    CMainApp app;
    // Taken before InitInstance runs, so TearDown can put the process back where it was for the
    // next test.
    std::filesystem::path startFolder = std::filesystem::current_path();

    void SetUp() override
    {
        app.WriteProfileString("General", nullptr, nullptr, false, true);
        ASSERT_TRUE(app.InitInstance(platform::SW_SHOWNORMAL, {}));
        app.GetMainFrame()->resize(1000, 720);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        app.GetMainFrame()->close();
        app.ExitInstance();
        std::filesystem::current_path(startFolder);
    }
    CProjectRoot* Root() { return app.m_pOpenProject->GetProjectRoot(); }
    CTreeCtrlWnd& Tree() { return *static_cast<CTreeCtrlWnd*>(app.GetMainFrame()->GetTreeBar()->GetTreeCtrl()); }
    // Returns everything asked since the test began, not just the latest prompt, so comparing it
    // with a single refusal also shows that nothing else was asked.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> texts;
        for (const auto& asked : prompts.AskedSoFar())
            texts.push_back(asked.text);
        return texts;
    }
    // Runs the node's properties sheet: the unheld text typed into the control is refused at OK, then
    // fix is typed and OK closes the sheet.
    void RefusedThenFixed(CTreeItem* node, unsigned command, int page, int control, const QString& fix)
    {
        bool stayedOpen = false;
        // Queued before the command because OnCmdMsg does not return while the sheet is modal; the
        // timer fires inside the sheet's own event loop. Capturing locals by reference works for
        // the same reason: this function is still waiting while the lambda runs.
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<platform::PropertySheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            QWidget* edit = sheet->GetPage(page)->GetDlgItem(control);
            auto setText = [edit](const QString& text) {
                if (auto* line = qobject_cast<QLineEdit*>(edit))
                    line->setText(text);
                else if (auto* lines = qobject_cast<QPlainTextEdit*>(edit))
                    lines->setPlainText(text);
            };
            setText(QString::fromStdString(kUnheld));
            sheet->Button(platform::IDOK)->click();
            QApplication::processEvents();
            // Compares pointers only. If OK had closed the sheet, sheet and edit might be gone, so
            // the early return below leaves them untouched.
            stayedOpen = QApplication::activeModalWidget() == sheet;
            if (!stayedOpen)
                return;
            EXPECT_TRUE(edit->hasFocus() || QApplication::focusWidget() == edit) << "the refused field has the focus";
            setText(fix);
            sheet->Button(platform::IDOK)->click();
        });
        node->OnCmdMsg(command, platform::CN_COMMAND, nullptr);
        EXPECT_TRUE(stayedOpen) << "the refused text stays in the sheet";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Still one message after the second OK, so the fix was accepted without a prompt.
        EXPECT_EQ(Messages(), std::vector<std::string>{kRefusal});
    }
};

} // namespace

TEST_F(UnheldCharacters, TheTreeKeepsTheNameAndSaysWhichCharactersCannotBeStored)
{
    CTreeItem* bucket = new CZRViewCollection(Root()->GetMeasurementBucket(), "Harbour", 307, 307);
    const std::string before = bucket->GetName();
    // Cleared after the node is built, so a set flag later can only come from the rename.
    bucket->SetModifiedFlag(false);
    bucket->Select(platform::TVGN_CARET);
    // The refused text must come first: it is checked against the original name, which the
    // accepted text then replaces.
    for (const std::string& typed : {kUnheld, kHeld}) {
        UnheldKey(&Tree(), Qt::Key_F2);
        QLineEdit* editor = Tree().GetLabelEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::fromStdString(typed));
        UnheldKey(editor, Qt::Key_Return);
        if (typed == kUnheld) {
            EXPECT_EQ(bucket->GetName(), before);
            // The label is checked apart from the name, since the tree could show the typed text
            // while the node kept its old one.
            EXPECT_EQ(Tree().ItemOf(bucket->GetItemHandle())->text(0).toStdString(), before);
            EXPECT_FALSE(bucket->IsModified());
            EXPECT_EQ(Messages(), std::vector<std::string>{kRefusal});
        }
    }
    EXPECT_EQ(bucket->GetName(), kHeld) << "a name the file holds is taken";
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(UnheldCharacters, TheSummaryPageRefusesThemAndKeepsTheSheetOpen)
{
    RefusedThenFixed(Root(), CProjectRoot::ID_PROJECT_PROPERTIES, 0, 109, QString::fromStdString(kHeld));
    EXPECT_EQ(Root()->GetSummaryInfo()->GetSubject(), kHeld);
}

TEST_F(UnheldCharacters, TheMeasurementSheetRefusesThemAndKeepsTheSheetOpen)
{
    auto* site = new CZRViewCollection(Root()->GetMeasurementBucket(), "Harbour", 307, 307);
    auto* header = new CMeasurementInfo;
    header->InstrumentCode = 6;
    header->ApplicationCode = 1;
    // A starting text different from the fix, so a sheet that closed without storing anything
    // would fail the last check.
    header->SetText(2, "Quay");
    site->SetMeasurementInfo(header);
    auto* profile = new CProfileDoc(1, site, "Night", 136, 136);
    // Site and profile share this one header, and the test reads the result through the same
    // pointer, so the sheet has to write into this very object.
    profile->SetMeasurementInfo(header);
    // The location's edit on the general information page.
    RefusedThenFixed(profile, CInstrumentDoc::ID_PROPERTIES, 0, 1015, QString::fromStdString(kHeld));
    EXPECT_EQ(header->GetText(2), kHeld);
}
