// The file choosers as the user meets them (offscreen, real keys): what they read to show a folder, and
// what they answer for the names typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/qt_prompts.h"
#include "tests/support/opened_files.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"

namespace {

// The file dialog that is open, once it is.
QFileDialog* OpenDialog()
{
    QFileDialog* dialog = nullptr;
    testenv::WaitFor([&] {
        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr;
    });
    return dialog;
}

// The type the dialog shows for a file of its folder, once it shows one (empty if it never does).
QString ShownType(QFileDialog& dialog, const QString& name)
{
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return {};
    const QString path = dialog.directory().absoluteFilePath(name);
    QString type;
    testenv::WaitFor([&] {
        type = model->index(path, 2).data().toString();
        return !type.isEmpty();
    });
    return type;
}

} // namespace

// Opening a folder, the open and the save chooser show every file with a type, deciding it from the
// name: no file of the folder is opened (a file that answers a reader only when it has something to
// say, as the kernel's message log does, would hold the dialog for ever).
TEST(FileChooser, ShowsTypesWithoutOpeningAnyFile)
{
    testenv::TempDir dir;
    // Names that say nothing of their content, and one that does.
    testenv::WriteFileBytes(dir / "notes", "harbour night, second run\n");
    testenv::WriteFileBytes(dir / "LOG4S", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
    testenv::WriteFileBytes(dir / "table.txt", "a\tb\n");
    platform::QtPrompts prompts;
    const struct {
        const char* what;
        std::function<void(const platform::FileRequest&)> ask;
    } choosers[] = {
        {"open chooser", [&](const platform::FileRequest& r) { EXPECT_FALSE(prompts.ChooseFiles(r)); }},
        {"save chooser", [&](const platform::FileRequest& r) { EXPECT_FALSE(prompts.ChooseSaveFile(r)); }},
    };
    for (const auto& c : choosers) {
        SCOPED_TRACE(c.what);
        testenv::OpenedFiles opened(dir.path().string(), IN_OPEN | IN_ACCESS);
        ASSERT_TRUE(opened.Watching());
        platform::FileRequest request;
        request.filter = "All Files (*)|*||"; // names without a dot too
        request.initialPath = dir.path().string();
        QString notes, image, table;
        QTimer::singleShot(0, [&] {
            QFileDialog* dialog = OpenDialog();
            ASSERT_NE(dialog, nullptr);
            notes = ShownType(*dialog, "notes");
            image = ShownType(*dialog, "LOG4S");
            table = ShownType(*dialog, "table.txt");
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        c.ask(request);
        EXPECT_EQ(notes, "File");
        EXPECT_EQ(image, "File");
        EXPECT_FALSE(table.isEmpty());
        EXPECT_NE(table, "File");
        EXPECT_EQ(opened.Names(), std::vector<std::string>{});
    }
}

// Names typed into the open chooser come back, every one, whether the filter shows them or not; the
// chooser starts with the filter asked for and answers the one the user left selected.
TEST(FileChooser, AnswersEveryTypedNameAndTheFilterLeftSelected)
{
    testenv::TempDir dir;
    for (const char* name : {"wbv.s1", "log4s.s3", "m2.s1"})
        testenv::WriteFileBytes(dir / name, "x");
    const std::string filter = "Sound Analysis Files (*.s1*)|*.s1*|Sound Analysis Files (*.s3*)|*.s3*|"
                               "All Files (*.*)|*.*||";
    const struct {
        const char* what;
        int asked; // the request's filter
        int downs; // Down keys in the type list before the names are typed
        int shown; // the filter the chooser starts with
        const char* typed;
        std::vector<std::string> names;
        int answered;
    } cases[] = {
        {"the first filter hides the second name",
         1,
         0,
         1,
         "\"wbv.s1\" \"log4s.s3\"",
         {"wbv.s1", "log4s.s3"},
         1},
        {"the second filter, asked for, hides both but one",
         2,
         0,
         2,
         "\"m2.s1\" \"log4s.s3\" \"wbv.s1\"",
         {"m2.s1", "log4s.s3", "wbv.s1"},
         2},
        {"no filter asked for: the first; the user goes to the third",
         0,
         2,
         1,
         "\"log4s.s3\" \"m2.s1\"",
         {"log4s.s3", "m2.s1"},
         3},
    };
    platform::QtPrompts prompts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FileRequest request;
        request.multiple = true;
        request.filter = filter;
        request.filterIndex = c.asked;
        request.initialPath = dir.path().string();
        int shown = 0;
        QTimer::singleShot(0, [&] {
            QFileDialog* dialog = OpenDialog();
            ASSERT_NE(dialog, nullptr);
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
            ASSERT_TRUE(types && name && box);
            shown = types->currentIndex() + 1;
            for (int i = 0; i < c.downs; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            // Typed once the chooser lists its folder, as a user types.
            auto* model = dialog->findChild<QFileSystemModel*>();
            ASSERT_NE(model, nullptr);
            testenv::WaitFor([&] { return model->rowCount(model->index(dialog->directory().path())) > 0; });
            QTest::keyClicks(name, c.typed);
            QTest::keyClick(name, Qt::Key_Return);
        });
        const auto choice = prompts.ChooseOpenFiles(request);
        EXPECT_EQ(shown, c.shown);
        ASSERT_TRUE(choice);
        std::vector<std::string> expected;
        for (const std::string& n : c.names)
            expected.push_back((dir / n).string());
        EXPECT_EQ(choice->paths, expected);
        EXPECT_EQ(choice->filterIndex, c.answered);
    }
}
