// Every dialog description laid out in the fonts a desktop may give the program: each label, check box
// and radio button shows its whole text inside the rectangle the description gives it, and the
// window is wide enough for its title. Titles made at run time (a caption with an addition, a
// progress box's) show whole too.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFileInfo>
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

namespace {

// Restores the application's font when it ends.
struct FontScope {
    QFont saved = QApplication::font();
    explicit FontScope(const QFont& font) { QApplication::setFont(font); }
    ~FontScope() { QApplication::setFont(saved); }
};

// What of a control's text does not fit its rectangle; empty when it all fits.
std::string Clipped(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QString text = label->text();
        if (text.isEmpty() || !label->pixmap().isNull())
            return {};
        const QFontMetrics metrics(label->font());
        int widest = 0;
        for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        const int needed = label->heightForWidth(label->width());
        if (widest > label->width() || needed > label->height())
            return "label needs " + std::to_string(std::max(widest, label->width())) + "x" +
                   std::to_string(needed);
        return {};
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        const QSize needed = w->sizeHint();
        if (needed.width() > w->width())
            return "button needs width " + std::to_string(needed.width());
    }
    return {};
}

} // namespace

TEST(DialogLayout, EveryTextFitsItsControlInTheDesktopFonts)
{
    std::vector<unsigned> ids;
    QDirIterator it(":/phonara/dialogs", QDir::Files);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.suffix() == "dlg")
            ids.push_back(file.completeBaseName().toUInt());
    }
    ASSERT_GT(ids.size(), 10u);
    // The fonts the program meets: the tests' own, and the usual desktop defaults at two sizes.
    const QFont fonts[] = {QFont("Liberation Sans", 9), QFont("DejaVu Sans", 9), QFont("DejaVu Sans", 11)};
    for (const QFont& font : fonts) {
        FontScope scope(font);
        for (unsigned id : ids) {
            platform::Dialog dialog(id);
            ASSERT_TRUE(dialog.BuildControls()) << id;
            int checked = 0;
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
            EXPECT_GT(checked, 0) << id;
            if (!dialog.windowTitle().isEmpty())
                EXPECT_GE(dialog.width(), platform::TitleWidth(dialog))
                << font.family().toStdString() << " " << font.pointSize() << ", dialog " << id << ": title \""
                << dialog.windowTitle().toStdString() << "\" in " << dialog.width();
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
                platform::Dialog::OnInitDialog();
                setWindowTitle(windowTitle() + " - File shorter than expected");
                return true;
            }
        } box;
        int width = 0, needed = 0;
        QTimer::singleShot(0, [&] {
            width = box.width();
            needed = platform::TitleWidth(box);
            box.done(0);
        });
        box.DoModal();
        EXPECT_GE(width, needed) << font.family().toStdString();

        platform::QtPrompts prompts;
        auto progress = prompts.BeginProgress("Now transferring: A.S1", true);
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
