// The import wizard and the file dialog of the analyser's files, driven by clicks and keys: which page
// follows which, what the files page lists from the applications' settings, what the wizard hands
// back and remembers, and the whole command from the MEASUREMENTS node.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/main_app.h"
#include "convert/converter_registry.h"
#include "import/data_capture.h"
#include "import/ui/import_windows.h"
#include "import/ui/import_wizard.h"
#include "platform/qt/resources.h"
#include "platform/messages.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_doc.h"
#include "project/view_collection.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/ui/tree_ctrl_wnd.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"

namespace fs = std::filesystem;

namespace {

// Gives a test one temporary directory as drive C and another as the home folder, so the wizard
// reads settings and finds files that the test itself wrote. A test usually sets the profile,
// builds a wizard, hands Run a script of clicks and keys, and checks the wizard's fields and the
// remembered LastType once Run has returned.
class ImportWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // getenv may return null, and a std::string cannot be built from a null pointer, so an
        // unset HOME is kept as the empty string. The value is copied before the setenv below,
        // which may invalidate the pointer.
        m_oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("PHONARA_DRIVE_C", m_drive.path().c_str(), 1);
        setenv("HOME", m_home.path().c_str(), 1);
        // The null entry name drops the whole Import section, so a LastType left by an earlier
        // test cannot preselect an application. The tests that expect the first one to be checked
        // depend on this.
        GetMainApp().WriteProfileString("Import", nullptr, nullptr, false, true);
        // The applications' settings: the home folder of the table applications, their data paths.
        Put("WINDOWS/WIN.INI", "[ZR3710]\r\nHomedir=C:\\ZR3710\r\n");
        Put("ZR3710/3711.INI", "[Setup]\r\nDatapath=C:\\TAB\r\n");
        Put("ZR3710/3713.ini", "[setup]\r\ndatapath=C:\\Dosedata\\\r\n");
        // One byte is enough here, since the files page is tested for names and not for contents.
        // The mixed case of the names checks the match on the extension as well as the sort order,
        // and notes.txt must stay out of the list.
        for (const char* name :
             {"TAB/OVERALL/O1.DBF", "TAB/LOGGED/L1.DBF", "TAB/LOGGED/l2.dbf", "Dosedata/DOSE/week1.dbf",
              "Dosedata/DOSE/WEEK2.DBF", "Dosedata/DOSE/notes.txt"})
            Put(name, "x");
        // A directory whose name ends like a table: it matches the extension but must not be
        // listed, so a listing that forgot to ask for files alone would fail the tests.
        fs::create_directories(m_drive.path() / "Dosedata/DOSE/Old.dbf");
    }
    void TearDown() override
    {
        unsetenv("PHONARA_DRIVE_C");
        setenv("HOME", m_oldHome.c_str(), 1);
    }
    // Writes a file below the drive directory and makes its parent folders first. The path must
    // not begin with a slash, because joining an absolute path would replace the drive directory
    // instead of extending it. An existing file of that name gets the new bytes.
    void Put(const std::string& relative, const std::string& bytes)
    {
        const fs::path path = m_drive.path() / relative;
        fs::create_directories(path.parent_path());
        testenv::WriteFileBytes(path, bytes);
    }
    // The default of -1 tells "nothing remembered" apart from 0, which is the first application.
    int LastType() { return GetMainApp().GetProfileInt("Import", "LastType", -1, false, true); }

    // Runs the wizard; script drives it once it is shown.
    int Run(CImportWizard& wizard, const std::function<void(CImportWizard&)>& script)
    {
        // DoModal blocks until the wizard ends, so the script is queued first and runs from the
        // wizard's own event loop. The captures by reference hold because Run does not return
        // before DoModal does.
        QTimer::singleShot(0, [&] {
            script(wizard);
            // A failed ASSERT inside a script only returns from the script and leaves the wizard
            // open. Without the cancel here DoModal would not return and the whole test program
            // would hang.
            if (wizard.isVisible()) { // a script that did not end the wizard
                ADD_FAILURE() << "the wizard is still open";
                wizard.PressCancel();
            }
        });
        return wizard.DoModal();
    }
    static void Click(QWidget* w)
    {
        // The ASSERT returns from Click alone; the calling script goes on with its next step after
        // a missing widget has been reported.
        ASSERT_NE(w, nullptr);
        // Clicks five pixels from the left edge at half height, not in the middle. A radio button
        // reacts on its indicator and text only, and the middle of a wide one can lie beyond both.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
    }
    // Takes the page as well as the id because ids repeat between pages: 1256 and 1257 are
    // applications on the first page and categories on the category page. The result is null if
    // the id belongs to something other than a button.
    static QAbstractButton* Control(platform::PropertyPage& page, int id)
    {
        return qobject_cast<QAbstractButton*>(page.GetDlgItem(id));
    }
    static QStringList Listed(CImportWizard& wizard)
    {
        // Names come back in the order of the rows, so comparisons with a literal list also check
        // the sorting. A page that has no list yet gives an empty result and not a crash.
        QStringList names;
        QListWidget* list = wizard.m_page2.GetList();
        for (int i = 0; list && i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    static QString FolderShown(CImportWizard& wizard)
    {
        auto* edit = qobject_cast<QLineEdit*>(wizard.m_page2.GetDlgItem(1614));
        return edit ? edit->text() : QString();
    }
    static QPushButton* Finish(CImportWizard& w) { return w.Button(platform::ID_WIZFINISH); }
    static QPushButton* Next(CImportWizard& w) { return w.Button(platform::ID_WIZNEXT); }
    static QPushButton* Back(CImportWizard& w) { return w.Button(platform::ID_WIZBACK); }

    platform::ScriptedPrompts m_prompts;
    // Must be declared after m_prompts: members are built in order and destroyed in reverse, so
    // the scripted prompts exist for as long as they are installed.
    platform::ScopedPrompts m_scoped{m_prompts};
    testenv::TempDir m_drive;
    testenv::TempDir m_home;
    std::string m_oldHome;
};

} // namespace

TEST_F(ImportWizardTest, TheLastApplicationIsPreselectedAndItsFilesAreListed)
{
    // LastType is a zero-based index into the first page's radio buttons, which start at 1256, so
    // 2 must preselect button 1258.
    GetMainApp().WriteProfileInt("Import", "LastType", 2, false, true);
    CImportWizard wizard;
    const int result = Run(wizard, [&](CImportWizard& w) {
        EXPECT_EQ(w.GetActiveIndex(), 0);
        EXPECT_TRUE(Control(w.m_page1, 1258)->isChecked());
        EXPECT_FALSE(Back(w)->isEnabled());
        Click(Next(w));
        // The Dose Tabulator goes straight to the files: only files of the extension, in any case.
        EXPECT_EQ(w.GetActiveIndex(), 1);
        // The order ignores case: sorted by character code, WEEK2.DBF would come first, since 'W'
        // precedes 'w'. The text file and the directory Old.dbf are absent.
        EXPECT_EQ(Listed(w), (QStringList{"week1.dbf", "WEEK2.DBF"}));
        EXPECT_EQ(FolderShown(w).toStdString(), (m_drive.path() / "Dosedata/DOSE").string() + "/");
        EXPECT_TRUE(Finish(w)->isVisible() && Finish(w)->isEnabled());
        // The first file is selected; a second one is added with Ctrl.
        QListWidget* list = w.m_page2.GetList();
        // The item rectangle is in the viewport's coordinates, so the click goes to the viewport
        // and not to the list widget, whose frame would shift it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->item(1)).center());
        Click(Finish(w));
    });
    EXPECT_EQ(result, platform::ID_WIZFINISH);
    EXPECT_EQ(wizard.m_nApplication, 2);
    // Every name is followed by a tab, the last one too, so two chosen files give two tabs. Code
    // that splits this string has to expect the empty piece at its end.
    EXPECT_EQ(wizard.m_strFileList, "week1.dbf\tWEEK2.DBF\t");
    EXPECT_EQ(wizard.m_strFolder, (m_drive.path() / "Dosedata/DOSE").string() + "/");
    EXPECT_EQ(LastType(), 2);
}

TEST_F(ImportWizardTest, TheTabulatorAsksForItsCategoryAndTheFolderFollowsIt)
{
    CImportWizard wizard;
    const int result = Run(wizard, [&](CImportWizard& w) {
        EXPECT_TRUE(Control(w.m_page1, 1256)->isChecked()); // nothing remembered: the first
        Click(Control(w.m_page1, 1257));
        Click(Next(w));
        // Page indexes do not follow the order in which pages are visited. The category page has
        // index 2 and the files page index 1, so this application runs 0, 2, 1 while the Dose
        // Tabulator runs 0, 1.
        EXPECT_EQ(w.GetActiveIndex(), 2);
        EXPECT_TRUE(Back(w)->isEnabled() && Next(w)->isEnabled());
        Click(Control(w.m_page3, 1257)); // Overall Records
        Click(Next(w));
        EXPECT_EQ(w.GetActiveIndex(), 1);
        EXPECT_TRUE(FolderShown(w).endsWith("/OVERALL/"));
        EXPECT_EQ(Listed(w), QStringList{"O1.DBF"});
        // Back to the category, the other one, and the files of its folder.
        Click(Back(w));
        EXPECT_EQ(w.GetActiveIndex(), 2);
        // The second pass must rebuild both folder and list. If the files page were filled on its
        // first showing only, O1.DBF from the overall records would still be listed here.
        Click(Control(w.m_page3, 1256));
        Click(Next(w));
        EXPECT_TRUE(FolderShown(w).endsWith("/LOGGED/"));
        EXPECT_EQ(Listed(w), (QStringList{"L1.DBF", "l2.dbf"}));
        Click(Finish(w));
    });
    EXPECT_EQ(result, platform::ID_WIZFINISH);
    EXPECT_EQ(wizard.m_nApplication, 1);
    EXPECT_EQ(wizard.m_nCategory, 0);
    // Just the first row is selected when the page is filled, so finishing without a click in the
    // list hands back L1.DBF and not l2.dbf.
    EXPECT_EQ(wizard.m_strFileList, "L1.DBF\t");
    EXPECT_EQ(LastType(), 1);
}

// LastType is stored when the files page is reached, not when the wizard is finished. With 3
// remembered and the first application clicked, leaving from the first page keeps 3, while leaving
// after Next gives 0, although both runs end in IDCANCEL. Each way out is tried from both pages.
TEST_F(ImportWizardTest, LeavingTheWizardKeepsTheLastApplicationUntilTheFilesPageWasShown)
{
    const struct {
        const char* how;
        bool onFilesPage;
        std::function<void(CImportWizard&)> leave;
    } cases[] = {
        {"Cancel", false, [](CImportWizard& w) { Click(w.Button(platform::IDCANCEL)); }},
        {"Escape", false, [](CImportWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close button", false, [](CImportWizard& w) { w.close(); }},
        {"Cancel", true, [](CImportWizard& w) { Click(w.Button(platform::IDCANCEL)); }},
        {"Escape", true, [](CImportWizard& w) { QTest::keyClick(w.m_page2.GetList(), Qt::Key_Escape); }},
        {"close button", true, [](CImportWizard& w) { w.close(); }},
    };
    for (const auto& c : cases) {
        // Written anew for each case, because a case that reached the files page leaves 0 behind
        // and the next one would no longer start from 3.
        GetMainApp().WriteProfileInt("Import", "LastType", 3, false, true);
        CImportWizard wizard;
        const int result = Run(wizard, [&](CImportWizard& w) {
            Click(Control(w.m_page1, 1256)); // QM 4810
            if (c.onFilesPage)
                Click(Next(w));
            c.leave(w);
        });
        EXPECT_EQ(result, platform::IDCANCEL) << c.how;
        EXPECT_EQ(LastType(), c.onFilesPage ? 0 : 3) << c.how << (c.onFilesPage ? " on the files page" : "");
    }
}

TEST_F(ImportWizardTest, BrowsingListsTheChosenFolderAndAnEmptyOneCannotBeFinished)
{
    const std::string dose = (m_drive.path() / "Dosedata/DOSE").string();
    const fs::path empty = m_drive.path() / "empty";
    fs::create_directories(empty);
    // The answers are used up in order, one for each click on the browse button 1401: first the
    // empty folder, then the dose folder without and with a final slash. Adding or removing a
    // browse click below shifts the answers of the clicks after it.
    m_prompts.AnswerFolder(empty.string());
    m_prompts.AnswerFolder(dose);
    m_prompts.AnswerFolder(dose + "/");
    CImportWizard wizard;
    // The QM 4810's configuration file names no folder here: its files are looked for at home.
    Run(wizard, [&](CImportWizard& w) {
        Click(Next(w));
        EXPECT_EQ(FolderShown(w).toStdString(), m_home.path().string() + "/");
        EXPECT_TRUE(Listed(w).isEmpty());
        EXPECT_FALSE(Finish(w)->isEnabled());
        Click(Control(w.m_page2, 1401));
        EXPECT_TRUE(Listed(w).isEmpty());
        EXPECT_FALSE(Finish(w)->isEnabled());
        EXPECT_TRUE(Back(w)->isEnabled());
        Put("empty/A.NDM", "x"); // only the Dose Tabulator's tables are in the dose folder
        Click(Control(w.m_page2, 1401));
        EXPECT_TRUE(Listed(w).isEmpty());
        Click(Control(w.m_page2, 1401));
        EXPECT_EQ(FolderShown(w).toStdString(), dose + "/");
        // Going back and choosing another application makes the same folder show files: it held
        // nothing for the first application, but has two tables for the Dose Tabulator.
        Click(Back(w));
        EXPECT_EQ(w.GetActiveIndex(), 0);
        Click(Control(w.m_page1, 1258));
        Click(Next(w));
        m_prompts.AnswerFolder(dose);
        Click(Control(w.m_page2, 1401));
        // The dose folder is browsed twice, without and with the final slash, and both must give
        // the same list. The three answers queued at the start are used up by now, so each click
        // gets its own answer just before it.
        const QStringList without = Listed(w);
        m_prompts.AnswerFolder(dose + "/");
        Click(Control(w.m_page2, 1401));
        EXPECT_EQ(Listed(w), without);
        EXPECT_EQ(without, (QStringList{"week1.dbf", "WEEK2.DBF"}));
        EXPECT_TRUE(Finish(w)->isEnabled());
        Click(Finish(w));
    });
    // The folder is handed back with exactly one final slash, whichever way the chooser answered.
    EXPECT_EQ(wizard.m_strFolder, dose + "/");
    // The folder chooser has no title of its own.
    for (const auto& asked : m_prompts.AskedSoFar()) {
        if (asked.kind == platform::ScriptedPrompts::Kind::Folder) {
            EXPECT_EQ(asked.text, "");
        }
    }
}

TEST_F(ImportWizardTest, AFolderTypedIntoTheFieldIsListedAndHandedBack)
{
    const std::string dose = (m_drive.path() / "Dosedata/DOSE").string();
    CImportWizard wizard;
    const int result = Run(wizard, [&](CImportWizard& w) {
        Click(Control(w.m_page1, 1258));
        Click(Next(w));
        auto* edit = qobject_cast<QLineEdit*>(w.m_page2.GetDlgItem(1614));
        ASSERT_NE(edit, nullptr);
        ASSERT_FALSE(Listed(w).isEmpty());
        // A folder without tables empties the list and takes Finish away, as a browsed one does.
        edit->selectAll();
        // TAB exists but holds only the folders OVERALL and LOGGED, so there is nothing to list:
        // subfolders are not searched. No Enter is pressed, so the list has to follow the text as
        // it is typed.
        QTest::keyClicks(edit, QString::fromStdString((m_drive.path() / "TAB").string()));
        EXPECT_TRUE(Listed(w).isEmpty());
        EXPECT_FALSE(Finish(w)->isEnabled());
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(dose));
        EXPECT_EQ(Listed(w), (QStringList{"week1.dbf", "WEEK2.DBF"}));
        EXPECT_TRUE(Finish(w)->isEnabled());
        Click(Finish(w));
    });
    EXPECT_EQ(result, platform::ID_WIZFINISH);
    // The path was typed without a final slash and comes back with one, as a browsed folder does.
    // File names can therefore be appended directly to m_strFolder.
    EXPECT_EQ(wizard.m_strFolder, dose + "/");
    EXPECT_EQ(wizard.m_strFileList, "week1.dbf\t");
}

// Keys as they reach the wizard's window: a folder typed into the field and Enter (either key) list
// that folder and finish nothing; the user finishes once the files are seen.
TEST_F(ImportWizardTest, EnterInTheFolderFieldListsItAndFinishesNothing)
{
    const std::string logged = (m_drive.path() / "TAB/LOGGED").string();
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter. Each is tried on
    // a new wizard, since a finished one cannot be driven again by the script.
    for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        CImportWizard wizard;
        QString first;
        const int result = Run(wizard, [&](CImportWizard& w) {
            Click(Control(w.m_page1, 1258)); // the Dose Tabulator: its own folder is listed first
            Click(Next(w));
            auto* edit = qobject_cast<QLineEdit*>(w.m_page2.GetDlgItem(1614));
            ASSERT_NE(edit, nullptr);
            Click(edit);
            ASSERT_EQ(w.focusWidget(), edit) << "the keys go to the field";
            // Keys sent to the window travel through Qt's normal dispatch to whichever widget has
            // the focus, including shortcuts. Sent straight to the field, they would arrive there
            // even if the focus were elsewhere, which is why the focus is checked first.
            QWindow* window = w.windowHandle();
            ASSERT_NE(window, nullptr);
            QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
            for (char c : logged)
                QTest::keyClick(window, c);
            QTest::keyClick(window, enter);
            ASSERT_TRUE(w.isVisible()) << "Enter in the folder field finished the wizard";
            // The field keeps the text as it was typed, without a final slash; the slash appears
            // only in m_strFolder after Finish.
            EXPECT_EQ(FolderShown(w).toStdString(), logged);
            QStringList listed = Listed(w);
            ASSERT_EQ(listed.size(), 2);
            // Taken before the list is sorted, because Finish hands back the file in the first row
            // as shown. The sort is there so that the check of the names does not depend on the
            // order of the rows.
            first = listed[0];
            listed.sort(Qt::CaseInsensitive);
            EXPECT_EQ(listed, (QStringList{"L1.DBF", "l2.dbf"}));
            EXPECT_TRUE(Finish(w)->isEnabled());
            Click(Finish(w));
        });
        EXPECT_EQ(result, platform::ID_WIZFINISH) << enter;
        EXPECT_EQ(wizard.m_strFolder, logged + "/") << enter;
        EXPECT_EQ(wizard.m_strFileList, first.toStdString() + "\t") << enter;
    }
}

TEST_F(ImportWizardTest, EveryPageShowsTheWizardsPictureAtItsLeft)
{
    CImportWizard wizard;
    Run(wizard, [&](CImportWizard& w) {
        // Covers the first page and the files page. With nothing remembered the first application
        // is checked, and its Next leads directly to the files page without the category page
        // between them.
        for (int page = 0; page < 2; ++page) {
            QWidget* shown = w.GetActivePage();
            const QImage image = shown->grab().toImage();
            const QImage picture = platform::LoadBitmapResource(768);
            ASSERT_FALSE(picture.isNull());
            // The picture's corner and a point inside it, as drawn at (10, 10).
            for (QPoint p : {QPoint(0, 0), QPoint(74, 200), QPoint(147, 263)})
                EXPECT_EQ(image.pixelColor(p + QPoint(10, 10)), picture.pixelColor(p)) << page;
            if (page == 0)
                Click(Next(w));
        }
        Click(w.Button(platform::IDCANCEL));
    });
}

// The icons drawn on a page, top to bottom, as images.
static std::vector<QImage> PageIcons(QWidget* page)
{
    // The vertical position is kept beside each image because findChildren returns labels in the
    // order of the object tree, which need not be the order on the page. mapTo gives positions
    // relative to the page even for labels nested in other widgets.
    std::vector<std::pair<int, QImage>> found;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        const QPixmap pixmap = label->pixmap();
        if (!pixmap.isNull() && label->isVisible())
            found.emplace_back(label->mapTo(page, QPoint(0, 0)).y(),
                               pixmap.toImage().convertToFormat(QImage::Format_RGB32));
    }
    // Compares the positions alone: the default comparison of pairs would also need an ordering of
    // QImage, which does not exist.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QImage> images;
    for (auto& [y, image] : found)
        images.push_back(image);
    return images;
}

TEST_F(ImportWizardTest, EachApplicationAndTheCategoryShowTheirIcons)
{
    // Converted to the same format as in PageIcons, because QImage's equality also compares the
    // format and would report two icons with equal pixels as different.
    auto icon = [](unsigned id) {
        return platform::LoadIconResource(id).convertToFormat(QImage::Format_RGB32);
    };
    // Checked before the comparisons below, since two images that failed to load would both be
    // null and would compare as equal.
    for (unsigned id : {769u, 770u, 771u, 375u})
        ASSERT_EQ(platform::LoadIconResource(id).size(), QSize(32, 32)) << "icon " << id;
    // Index 1 is the Tabulator, the application whose Next leads to the category page instead of
    // the files page.
    GetMainApp().WriteProfileInt("Import", "LastType", 1, false, true);
    CImportWizard wizard;
    Run(wizard, [&](CImportWizard& w) {
        // Beside the four applications, in their order: the dose meter's export files, the
        // Tabulator's, the Dose Tabulator's and the Witness tables.
        const std::vector<QImage> first = PageIcons(w.GetActivePage());
        ASSERT_EQ(first.size(), 4u);
        EXPECT_EQ(first[0], icon(769));
        EXPECT_EQ(first[1], icon(770));
        EXPECT_EQ(first[2], icon(771));
        EXPECT_EQ(first[3], icon(375));
        // The Tabulator's category page shows the Tabulator's icon.
        Click(Next(w));
        ASSERT_EQ(w.GetActivePage(), &w.m_page3);
        const std::vector<QImage> category = PageIcons(w.GetActivePage());
        ASSERT_EQ(category.size(), 1u);
        EXPECT_EQ(category[0], icon(770));
        Click(w.Button(platform::IDCANCEL));
    });
}

// ---- the file dialog of the analyser's files ----

TEST(PickDialog, OffersTheSevenFiltersMatchingEitherLetterCase)
{
    testenv::TempDir dir;
    for (const char* name :
         {"A.S1", "b.s1x", "C.S3", "d.s3d", "e.tom", "E.TOP", "f.Prp", "g.PRS", "H.FFT", "i.stp", "readme"})
        testenv::WriteFileBytes(dir.path() / name, "x");
    std::unique_ptr<QFileDialog> dialog(
        MakePickDialog("Open 6150 File", CDataCapture::PickFilter(), dir.path().string(), 0));
    const QStringList filters = dialog->nameFilters();
    ASSERT_EQ(filters.size(), 7);
    // Filters are numbered from one, with 0 meaning that none was chosen. 0 and the out-of-range 9
    // both fall back to filter 1, while 4 selects the fourth.
    EXPECT_EQ(SelectedPickFilter(*dialog), 1);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    // One row per filter, in the dialog's order. Files may belong to several rows: e.tom is
    // matched by the third filter, by the fourth and by the last. The name without an extension
    // appears under the last filter only, so that one must not require a dot.
    const QStringList expected[] = {
        {"A.S1", "b.s1x"},
        {"C.S3", "d.s3d"},
        {"e.tom"},
        {"e.tom", "E.TOP", "f.Prp", "g.PRS"},
        {"H.FFT"},
        {"i.stp"},
        {"A.S1", "b.s1x", "C.S3", "d.s3d", "e.tom", "E.TOP", "f.Prp", "g.PRS", "H.FFT", "i.stp", "readme"},
    };
    // Takes the last pair of parentheses at the end of the filter, so "Sound Analysis Files
    // (*.s1*)" gives "*.s1*". Several patterns are separated by spaces, and QDir matches them
    // without regard to case unless told otherwise.
    const QRegularExpression inParentheses("\\(([^()]*)\\)$");
    for (int i = 0; i < 7; ++i) {
        const QStringList patterns = inParentheses.match(filters[i]).captured(1).split(' ');
        QStringList found = QDir(QString::fromStdString(dir.path().string()))
                                .entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
        EXPECT_EQ(found, expected[i]) << filters[i].toStdString();
    }
    EXPECT_TRUE(filters[0].startsWith("Sound Analysis Files"));
    EXPECT_TRUE(filters[6].startsWith("All Files"));
    std::unique_ptr<QFileDialog> fourth(
        MakePickDialog("t", CDataCapture::PickFilter(), dir.path().string(), 4));
    EXPECT_EQ(SelectedPickFilter(*fourth), 4);
    std::unique_ptr<QFileDialog> beyond(
        MakePickDialog("t", CDataCapture::PickFilter(), dir.path().string(), 9));
    EXPECT_EQ(SelectedPickFilter(*beyond), 1);
    // The filters show the program's own descriptions; the patterns behind them are not shown.
    EXPECT_EQ(beyond->selectedNameFilter(), "Sound Analysis Files (*.s1*)");
}

// ---- the commands from the MEASUREMENTS node ----

class ImportCommandWindowsTest : public ImportWizardTest {
protected:
    void SetUp() override
    {
        ImportWizardTest::SetUp();
        CDataCapture::Register(); // as the program's start-up does
        InstallImportWindows();
        m_project = std::make_unique<CMainDoc>();
        // The unique_ptr owns the document, so the document must not delete itself as well.
        m_project->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = m_project.get();
        SetOpenAttachedFileList(m_project.get());
        ASSERT_TRUE(m_project->OnNewDocument());
        m_bucket = m_project->GetProjectRoot()->GetMeasurementBucket();
        CTreeItem::s_showFrame = [this](CTreeItem& node) {
            m_opened.push_back(node.GetName());
            return true;
        };
        // The converter reads nothing from the file and names its result after the file and
        // record, for example "week1.dbf#3". No other converter fills m_paths, so the .s1 files
        // that the tests below find there have also gone through one of these two.
        for (const char* key : {"3713", ".S3"})
            ConverterRegistry::Register(key, [this](ConvertRequest& request) -> CInstrumentDoc* {
                m_paths.push_back(request.path);
                return new CTotalDoc(2, request.collection,
                                     request.name + "#" + std::to_string(request.record));
            });
    }
    void TearDown() override
    {
        // The converters and s_showFrame hold lambdas that capture this fixture, and static hooks
        // outlive it, so they are removed here. The global pointers to the project are cleared
        // before the project is destroyed, and the base class goes last, after everything that
        // used its folders.
        ConverterRegistry::Unregister("3713");
        ConverterRegistry::Unregister(".S3");
        CDataCapture::s_pickFiles = nullptr;
        CDataCapture::s_runImportWizard = nullptr;
        CDataCapture::s_waitCursor = nullptr;
        CTreeItem::s_showFrame = nullptr;
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
        m_project.reset();
        ImportWizardTest::TearDown();
    }
    std::vector<std::string> Collections() const
    {
        std::vector<std::string> names;
        for (CTreeItem* node = m_bucket->GetFirstChild(); node; node = node->GetNextSibling())
            names.push_back(node->GetName());
        return names;
    }

    std::unique_ptr<CMainDoc> m_project;
    CMeasurementBucket* m_bucket = nullptr;
    std::vector<std::string> m_opened;
    std::vector<std::string> m_paths;
};

TEST_F(ImportCommandWindowsTest, TheWizardsChoiceBecomesOneCollectionPerRecord)
{
    // A Dose Tabulator table of three records, chosen in the wizard.
    std::string table = "\x03\x63\x01\x01";
    // The lengths are passed explicitly because a literal with zero bytes would otherwise end at
    // the first of them. The sizes must agree: 32 header bytes, 32 for the field and one 0x0D make
    // 65, the 0x41 written here, and each record such as " DOSE    " is 9 bytes long. Changing the
    // field means changing these numbers too.
    table += std::string("\x03\x00\x00\x00", 4) + std::string("\x41\x00\x09\x00", 4) + std::string(20, '\0');
    std::string field(32, '\0');
    field.replace(0, 8, "CATEGORY");
    field[11] = 'C';
    field[16] = 8;
    table += field + "\x0D" + " DOSE    " + " DOSE    " + " DOSE    " + "\x1A";
    Put("Dosedata/DOSE/week1.dbf", table);
    GetMainApp().WriteProfileInt("Import", "LastType", 2, false, true);
    // The command builds its own wizard and blocks until it ends, so the script is queued
    // beforehand and finds the wizard as the active modal widget. Next and Finish suffice, because
    // the application is remembered and the first file, week1.dbf, is already selected.
    QTimer::singleShot(0, [] {
        auto* wizard = dynamic_cast<CImportWizard*>(QApplication::activeModalWidget());
        ASSERT_NE(wizard, nullptr);
        Click(wizard->Button(platform::ID_WIZNEXT));
        Click(wizard->Button(platform::ID_WIZFINISH));
    });
    m_bucket->OnCmdMsg(CMeasurementBucket::ID_IMPORT_APPLICATIONS, 0, nullptr);
    EXPECT_EQ(Collections(), std::vector<std::string>(3, "WEEK1.DBF"));
    // Three records give three conversions and three collections, but a frame is opened for the
    // last one alone. Records of a table count from 1, hence "#3".
    EXPECT_EQ(m_opened, std::vector<std::string>{"week1.dbf#3"});
    ASSERT_EQ(m_paths.size(), 3u);
    EXPECT_EQ(m_paths[0], (m_drive.path() / "Dosedata/DOSE/week1.dbf").string());
}

TEST_F(ImportCommandWindowsTest, FilesPickedInTheDialogAreImportedAndTheFilterIsRemembered)
{
    for (const char* name : {"card/a.s1", "card/B.S1", "card/c.txt"})
        Put(name, "x");
    GetMainApp().WriteProfileString("PC-CARD", "Path", (m_drive.path() / "card").c_str(), true, false);
    GetMainApp().WriteProfileInt("PC-CARD", "Filetype", 2, true, false);
    // A key typed while the dialog closes does not reach the window behind it.
    QLineEdit behind;
    behind.show();
    QTimer::singleShot(0, [&behind] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Whatever happens below, the dialog does not stay open.
        QTimer::singleShot(5000, dialog, [dialog] {
            ADD_FAILURE() << "the dialog is still open";
            dialog->reject();
        });
        EXPECT_EQ(SelectedPickFilter(*dialog), 2);
        dialog->selectNameFilter(dialog->nameFilters()[0]);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setFocus();
        // Several names in one field are written in quotes with a space between them, the form in
        // which QFileDialog accepts more than one file.
        name->setText("\"a.s1\" \"B.S1\"");
        // The dialog reads the folder in the background; Open is enabled once it knows the files.
        auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(box, nullptr);
        QPushButton* open = box->button(QDialogButtonBox::Open);
        // Waits at most 300 times 10 ms, three seconds, which is less than the five seconds after
        // which the dialog is rejected.
        for (int i = 0; i < 300 && !(open && open->isEnabled()); ++i)
            QTest::qWait(10);
        QTest::keyClick(name, Qt::Key_Return);
        // Posted and not sent, so the key is still in the queue while the dialog closes. The event
        // queue takes ownership of the event, so nothing deletes it here.
        QCoreApplication::postEvent(&behind, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    });
    m_bucket->OnCmdMsg(CMeasurementBucket::ID_IMPORT_PCCARD, 0, nullptr);
    // Delivers whatever is still queued. Without this the field behind could be empty merely
    // because the key had not arrived yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(behind.text(), "");
    EXPECT_EQ(Collections(), (std::vector<std::string>{"6150", "6150"}));
    ASSERT_EQ(m_paths.size(), 2u);
    EXPECT_EQ(m_paths[0], (m_drive.path() / "card/a.s1").string());
    EXPECT_EQ(m_opened, std::vector<std::string>{"B.S1#0"});
    // The dialog opened with filter 2 and was switched to the first, so the number stored for next
    // time is 1, counted from one.
    EXPECT_EQ(GetMainApp().GetProfileInt("PC-CARD", "Filetype", 0, true, false), 1);
}

// Names typed into the dialog are imported, every one, also those its filter does not show.
TEST_F(ImportCommandWindowsTest, EveryTypedNameIsImportedWhateverTheFilterShows)
{
    for (const char* name : {"s1/WBV.S1", "s1/LOG4S.S3", "s1/M2.S1"})
        Put(name, "x");
    GetMainApp().WriteProfileString("PC-CARD", "Path", (m_drive.path() / "s1").c_str(), true, false);
    GetMainApp().WriteProfileInt("PC-CARD", "Filetype", 1, true, false);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_TRUE(name && box && model);
        // Typed once the dialog lists what its filter shows (the two ".S1" files), as a user types.
        testenv::WaitFor([&] { return model->rowCount(model->index(dialog->directory().path())) >= 2; });
        name->setFocus();
        QTest::keyClicks(name, "\"WBV.S1\" \"LOG4S.S3\"");
        QPushButton* open = box->button(QDialogButtonBox::Open);
        testenv::WaitFor([&] { return open && open->isEnabled(); });
        QTest::keyClick(name, Qt::Key_Return);
    });
    m_bucket->OnCmdMsg(CMeasurementBucket::ID_IMPORT_PCCARD, 0, nullptr);
    // Both typed files arrive in the order typed, although the .S3 file is hidden by the filter,
    // and M2.S1 is left alone because it was not typed. The remembered filter stays 1.
    EXPECT_EQ(m_paths, (std::vector<std::string>{(m_drive.path() / "s1/WBV.S1").string(),
                                                 (m_drive.path() / "s1/LOG4S.S3").string()}));
    EXPECT_EQ(Collections(), (std::vector<std::string>{"6150", "6150"}));
    EXPECT_EQ(GetMainApp().GetProfileInt("PC-CARD", "Filetype", 0, true, false), 1);
}

TEST_F(ImportCommandWindowsTest, APickedPathThatIsNoRegularFileIsNamedBesideTheGoodOne)
{
    Put("card/a.s1", "x");
    // A named pipe has a name that fits the filter but is no regular file, and opening it for
    // reading could block without a writer.
    ASSERT_EQ(::mkfifo((m_drive.path() / "card/pipe.s1").c_str(), 0600), 0);
    GetMainApp().WriteProfileString("PC-CARD", "Path", (m_drive.path() / "card").c_str(), true, false);
    GetMainApp().WriteProfileInt("PC-CARD", "Filetype", 1, true, false);
    // Installed over the fixture's own prompts for the length of this test, so the messages
    // collected below come from this command.
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTimer::singleShot(5000, dialog, [dialog] {
            ADD_FAILURE() << "the dialog is still open";
            dialog->reject();
        });
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setFocus();
        auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(box, nullptr);
        QPushButton* open = box->button(QDialogButtonBox::Open);
        // Typed once the dialog lists the folder (both files, where it lists the pipe), as a user types.
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // Gives up after three seconds without a failure, since the dialog need not list the pipe;
        // the names are then typed all the same.
        for (int i = 0; i < 300 && model->rowCount(model->index(dialog->directory().path())) < 2; ++i)
            QTest::qWait(10);
        QTest::keyClicks(name, "\"a.s1\" \"pipe.s1\"");
        for (int i = 0; i < 300 && !(open && open->isEnabled()); ++i)
            QTest::qWait(10);
        QTest::keyClick(name, Qt::Key_Return);
    });
    m_bucket->OnCmdMsg(CMeasurementBucket::ID_IMPORT_PCCARD, 0, nullptr);
    // The pipe does not stop the import: the regular file is converted, and the one message names
    // the pipe by its file name without the folder.
    EXPECT_EQ(m_paths, std::vector<std::string>{(m_drive.path() / "card/a.s1").string()});
    std::vector<std::string> messages;
    for (const auto& asked : prompts.AskedSoFar())
        if (asked.kind == platform::ScriptedPrompts::Kind::Message)
            messages.push_back(asked.text);
    EXPECT_EQ(messages, std::vector<std::string>{"This is not a file that can be imported: pipe.s1"});
}

TEST_F(ImportCommandWindowsTest, BothCommandsRunFromTheNodesContextMenuAndFromTheInsertMenu)
{
    CTreeCtrlWnd wnd;
    wnd.resize(300, 300);
    wnd.SetTreeManager(m_bucket->GetTreeManager());
    wnd.show();
    // The node's label must be visible to be clicked, so its parent is expanded first.
    m_bucket->GetParent()->Expand(platform::TVE_EXPAND);
    QStringList offered;
    QString choose;
    // Takes the place of running the menu, which would block. It notes the enabled entries and
    // returns the one whose text equals choose, or null as if the menu had been dismissed. The
    // texts include the '&' of the mnemonic, so choose must have it too.
    wnd.m_trackPopup = [&](QMenu& menu, const QPoint&) -> QAction* {
        offered.clear();
        QAction* chosen = nullptr;
        for (QAction* a : menu.actions())
            if (a->isEnabled()) {
                offered << a->text();
                if (a->text() == choose)
                    chosen = a;
            }
        return chosen;
    };
    auto rightClick = [&] {
        const QPoint label = wnd.LabelRect(wnd.ItemOf(m_bucket->GetItemHandle())).center();
        QTest::mouseClick(wnd.viewport(), Qt::RightButton, {}, label);
    };
    // Which window came up, and how it is left.
    QString seen;
    // Must be called before the action that opens the window, because that action does not return
    // until the window is closed. leave is copied into the timer's lambda since the parameter is
    // gone when the timer fires, while seen is taken by reference so that the title reaches the
    // test.
    auto leaveWith = [&](std::function<void(QWidget*)> leave) {
        QTimer::singleShot(0, [&seen, leave] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            seen = modal->windowTitle();
            leave(modal);
        });
    };

    Put("card/A.S1", "x");
    GetMainApp().WriteProfileString("PC-CARD", "Path", (m_drive.path() / "card").c_str(), true, false);
    choose = "New &Measurement (via PC-CARD)...";
    leaveWith([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    rightClick();
    EXPECT_TRUE(offered.contains("New &Measurement (via PC-CARD)..."));
    EXPECT_TRUE(offered.contains("&Data from other Zerant applications..."));
    EXPECT_EQ(seen, "Open 6150 File");

    choose = "&Data from other Zerant applications...";
    leaveWith([](QWidget* wizard) { wizard->close(); });
    rightClick();
    EXPECT_EQ(seen, "Wizard");

    // The Insert menu's commands reach the same imports through the project.
    seen.clear();
    leaveWith([](QWidget* dialog) {
        auto* file = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(file, nullptr);
        QTest::mouseClick(file->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    m_project->OnCmdMsg(CMainDoc::ID_INSERT_PCCARD, platform::CN_COMMAND, nullptr);
    EXPECT_EQ(seen, "Open 6150 File");
    seen.clear();
    leaveWith(
        [](QWidget* wizard) { Click(static_cast<CImportWizard*>(wizard)->Button(platform::IDCANCEL)); });
    m_project->OnCmdMsg(CMainDoc::ID_INSERT_APPLICATIONS, platform::CN_COMMAND, nullptr);
    EXPECT_EQ(seen, "Wizard");
    // All four windows were left without a choice, so no collection may have been made and no
    // converter called.
    EXPECT_TRUE(Collections().empty());
    EXPECT_TRUE(m_paths.empty());
    // Detaches the window from the project's tree before the window is destroyed here and the
    // project in TearDown.
    wnd.SetTreeManager(nullptr);
}
