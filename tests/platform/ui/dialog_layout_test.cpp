// Every dialog description laid out in the fonts a desktop may give the program: each label, check box
// and radio button shows its whole text inside the rectangle the description gives it, and the
// window is wide enough for its title. Titles made at run time (a caption with an addition, a
// progress box's) show whole too.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <fstream>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTimer>
#include <QRegularExpression>
#include <string>
#include <vector>

#include "platform/qt/dialog.h"
#include "platform/qt/fit_text.h"
#include "platform/qt/qt_prompts.h"
#include "platform/qt/resources.h"
#include "tests/support/test_env.h"

namespace {

// Restores the application's font when it ends.
struct FontScope {
    // The initialiser of saved runs before the constructor body, so it holds the font from before
    // setFont. The destructor also runs when an ASSERT leaves the test early, so the next test
    // starts with that font again.
    QFont saved = QApplication::font();
    explicit FontScope(const QFont& font) { QApplication::setFont(font); }
    ~FontScope() { QApplication::setFont(saved); }
};

// What of a control's text does not fit its rectangle; empty when it all fits.
std::string Clipped(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QString text = label->text();
        // A label without text, or one that shows a picture, has nothing to clip and counts as
        // fitting.
        if (text.isEmpty() || !label->pixmap().isNull())
            return {};
        const QFontMetrics metrics(label->font());
        int widest = 0;
        // Wrapping breaks between words, so the widest single word sets the least width the label
        // can have.
        for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        const int needed = label->heightForWidth(label->width());
        // Wrapping cannot help a word wider than the label, and wrapped text taller than the label
        // loses its last lines. A 120-pixel word in a label 100 wide, with 16 needed in height,
        // reports "label needs 120x16".
        if (widest > label->width() || needed > label->height())
            return "label needs " + std::to_string(std::max(widest, label->width())) + "x" +
                   std::to_string(needed);
        return {};
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        // The size hint counts the indicator and its spacing as well as the text, which the text's
        // advance alone would leave out.
        const QSize needed = w->sizeHint();
        if (needed.width() > w->width())
            return "button needs width " + std::to_string(needed.width());
    }
    // Other kinds of control report nothing, so the caller may pass in whatever widget it finds.
    return {};
}

} // namespace

TEST(DialogLayout, EveryTextFitsItsControlInTheDesktopFonts)
{
    // The numbers come from the resource names, 774.dlg giving 774, so a new description is tested
    // without a change here.
    std::vector<unsigned> ids;
    QDirIterator it(":/phonara/dialogs", QDir::Files);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.suffix() == "dlg")
            ids.push_back(file.completeBaseName().toUInt());
    }
    // An empty or wrong resource folder would let the loops below pass without testing anything.
    ASSERT_GT(ids.size(), 10u);
    // The fonts the program meets: the tests' own, and the usual desktop defaults at two sizes.
    const QFont fonts[] = {QFont("Liberation Sans", 9), QFont("DejaVu Sans", 9), QFont("DejaVu Sans", 11)};
    for (const QFont& font : fonts) {
        // A widget takes the application's font when it is created, so the scope has to open
        // before the dialogs of this pass are built.
        FontScope scope(font);
        for (unsigned id : ids) {
            platform::Dialog dialog(id);
            ASSERT_TRUE(dialog.BuildControls()) << id;
            int checked = 0;
            // The search goes down through nested children and also meets widgets that Qt makes
            // for itself; ctrlId marks the controls to check.
            for (QWidget* w : dialog.findChildren<QWidget*>()) {
                if (!w->property("ctrlId").isValid())
                    continue;
                ++checked;
                const std::string clipped = Clipped(w);
                QString text;
                if (auto* label = qobject_cast<QLabel*>(w))
                    text = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(w))
                    text = button->text();
                EXPECT_EQ(clipped, "") << font.family().toStdString() << " " << font.pointSize() << ", dialog "
                                       << id << ": \"" << text.toStdString() << "\" in "
                                       << w->width() << "x" << w->height();
            }
            // Without a single marked child the loop above would have passed unnoticed.
            EXPECT_GT(checked, 0) << id;
            if (!dialog.windowTitle().isEmpty()) {
                EXPECT_GE(dialog.width(), platform::TitleWidth(dialog))
                << font.family().toStdString() << " " << font.pointSize() << ", dialog " << id << ": title \""
                << dialog.windowTitle().toStdString() << "\" in " << dialog.width();
            }
        }
    }
}

// A caption made longer at run time, and a progress box's, as the communication error and the
// transfer show them.
TEST(DialogLayout, TitlesMadeAtRunTimeShowWhole)
{
    const QFont fonts[] = {QFont("Liberation Sans", 9), QFont("DejaVu Sans", 11)};
    for (const QFont& font : fonts) {
        FontScope scope(font);
        struct Captioned : platform::Dialog {
            Captioned() : platform::Dialog(774) {}
            bool OnInitDialog() override
            {
                // The base call goes first, so that the addition is appended to the title it
                // leaves behind.
                platform::Dialog::OnInitDialog();
                setWindowTitle(windowTitle() + " - File shorter than expected");
                return true;
            }
        } box;
        int width = 0, needed = 0;
        // DoModal returns once the box is closed, so the measuring is queued beforehand and runs
        // inside the box's event loop. The call to done ends that loop; without it the test would
        // hang.
        QTimer::singleShot(0, [&] {
            width = box.width();
            needed = platform::TitleWidth(box);
            box.done(0);
        });
        box.DoModal();
        EXPECT_GE(width, needed) << font.family().toStdString();

        platform::QtPrompts prompts;
        auto progress = prompts.BeginProgress("Now transferring: A.S1", true);
        // The cast gives null when no modal widget is active or when it is of another type. The
        // visible progress box among the top-level windows then stands in for it.
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        QProgressDialog* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(top); p && p->isVisible())
                shown = p;
        if (!dialog)
            dialog = shown;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Now transferring: A.S1");
        EXPECT_GE(dialog->width(), platform::TitleWidth(*dialog)) << font.family().toStdString();
    }
}

// The open dialog's detail view: the Size, Type and Date columns as wide as what they show.
TEST(DialogLayout, TheOpenDialogsColumnsShowTheirWholeTexts)
{
    testenv::TempDir dir;
    for (const char* name : {"harbour night.phn", "b.phn"}) {
        std::ofstream out(dir / name);
        out << std::string(123456, 'x');
    }
    platform::QtPrompts prompts;
    platform::FileRequest request;
    request.open = true;
    request.filter = "Projects (*.phn)|*.phn||";
    request.initialPath = dir.path().string();
    std::vector<std::string> clipped;
    int rows = 0;
    // ChooseFiles blocks while its dialog is open, so the inspection is queued first and hands its
    // findings out through rows and clipped.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        if (!dialog)
            return;
        dialog->setViewMode(QFileDialog::Detail); // the "Detail View" button
        QTreeView* view = dialog->findChild<QTreeView*>("treeView");
        if (view) {
            // The file model fills in the background. The loop waits at most 100 times 20 ms,
            // about two seconds, for both files to appear.
            for (int i = 0; i < 100 && view->model()->rowCount(view->rootIndex()) < 2; ++i)
                QTest::qWait(20);
            QTest::qWait(50);
            const QFontMetrics metrics(view->font());
            const QModelIndex root = view->rootIndex();
            rows = view->model()->rowCount(root);
            // Column 0, the name, is left out; the other columns compare their display text with
            // the width of their header section.
            for (int row = 0; row < rows; ++row)
                for (int column = 1; column < view->header()->count(); ++column) {
                    const QString text = view->model()->index(row, column, root).data().toString();
                    if (metrics.horizontalAdvance(text) > view->header()->sectionSize(column))
                        clipped.push_back(text.toStdString());
                }
        }
        // Rejecting ends the modal loop and makes ChooseFiles report that nothing was chosen, as
        // expected below.
        dialog->reject();
    });
    EXPECT_FALSE(prompts.ChooseFiles(request));
    EXPECT_EQ(rows, 2);
    // The message is built even when the check passes, and front() on an empty vector is
    // undefined, hence the condition.
    EXPECT_TRUE(clipped.empty()) << (clipped.empty() ? "" : clipped.front());
}
