// The export file question as the user sees it (the real save dialog, offscreen), and texts cut to
// fit a width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QWidget>
#include <QFileSystemModel>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/encoding.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/qt_prompts.h"
#include "platform/command_target.h"
#include "project/attached_file.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/support/test_env.h"
#include "tests/support/wait_for.h"

namespace {

// A default application for worksheets on PATH for the life of the object.
class WorksheetProgram {
public:
    // Puts a stand-alone xdg-mime script first on PATH. It ignores its arguments, so whatever type
    // is asked about, the answer is calc.desktop.
    WorksheetProgram()
    {
        const char* old = std::getenv("PATH");
        m_old = old ? old : "";
        const auto file = m_dir / "xdg-mime";
        testenv::WriteFileBytes(file, "#!/bin/sh\necho calc.desktop\n");
        // Without the execute bit a PATH lookup would pass over the script.
        chmod(file.c_str(), 0755);
        // The old PATH stays behind the new folder, so other programs are still found.
        setenv("PATH", (m_dir.path().string() + ":" + m_old).c_str(), 1);
    }
    // The body runs before the members are destroyed, so PATH stops naming the folder before m_dir
    // goes.
    ~WorksheetProgram() { setenv("PATH", m_old.c_str(), 1); }

private:
    testenv::TempDir m_dir;
    std::string m_old;
};

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class EventCounter : public QObject {
public:
    int events = 0;
    // Counts user events and reports them handled; other types take QObject's normal handling.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++events;
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

TEST(ExportFileDialog, RealDialogWithCheckBoxTypeAndOverwriteQuestion)
{
    testenv::TempDir dir;
    WorksheetProgram worksheets;
    CMainApp& app = GetMainApp();
    app.WriteProfileString("EXPORT", "Path", dir.path().c_str(), false, true);
    app.WriteProfileInt("EXPORT", "Filetype", 1, false, true);
    // With this file already there, accepting the name "Levels" as a worksheet has something to
    // overwrite.
    testenv::WriteFileBytes(dir / "Levels.xls", "old");

    platform::QtPrompts prompts;
    platform::ScopedPrompts installed(prompts);
    PaintCounter behind;
    behind.resize(200, 100);
    behind.show();
    // Lets the window's first paint happen now, so that it isn't mistaken for the repaint
    // requested later.
    QApplication::processEvents();
    EventCounter receiver;

    bool filled = false, askedOverwrite = false;
    QString title, directory, firstFilter;
    QStringList filters;
    bool hadCheckBox = false;
    int paintsBefore = 0;
    QTimer poll;
    // ExportFileDialog blocks in a modal loop, so this timer plays the user from inside it. Each
    // tick acts on the topmost modal window: first the file dialog, then the overwrite question
    // that opens over it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            askedOverwrite = box->text().contains("Levels.xls");
            box->button(QMessageBox::Yes)->click();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // The file dialog can still be the active modal window on later ticks; the flag keeps it
        // from being filled in and accepted twice.
        if (!dialog || filled)
            return;
        filled = true;
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        firstFilter = dialog->selectedNameFilter();
        auto* check = dialog->findChild<QCheckBox*>("saveChooserCheckBox");
        hadCheckBox = check && check->text() == "Launch Spreadsheet program after save";
        if (check)
            check->setChecked(true);
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        // Setting the index from code does not emit activated, hence the two signals sent by hand.
        types->setCurrentIndex(1);
        emit types->activated(1); // as the user's choice in the list signals it
        emit types->textActivated(types->itemText(1));
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("Levels");
        // Work waiting when the dialog closes: a repaint of the window behind it and an event for
        // someone else, which must not be lost.
        paintsBefore = behind.paints;
        // update() only schedules the paint, so it is still pending when the dialog is accepted.
        behind.update();
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        // The overwrite question opens from here: outside this timer call, so that it comes round again.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll.start(20);

    const std::string answer = ExportFileDialog("Profile");
    poll.stop();
    // "Levels" was typed without an extension; ".xls" comes from the chosen type. The leading "*"
    // is expected here with the launch box ticked.
    EXPECT_EQ(answer, "*" + (dir / "Levels.xls").string());
    EXPECT_EQ(title, "Export Profile data to");
    EXPECT_EQ(directory.toStdString(), dir.path().string());
    EXPECT_EQ(filters, (QStringList{"Tab separated ASCII File (*.txt)", "Worksheet File (*.xls)"}));
    EXPECT_EQ(firstFilter, "Tab separated ASCII File (*.txt)");
    EXPECT_TRUE(hadCheckBox);
    EXPECT_TRUE(askedOverwrite);
    // Checked before the processEvents below, so the repaint must have been delivered by the time
    // ExportFileDialog returned.
    EXPECT_GT(behind.paints, paintsBefore);
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.events, 1);
    EXPECT_EQ(app.GetProfileString("EXPORT", "Path", "", false, true), dir.path().string());
    // The stored type counts from 1: list index 1 is saved as 2.
    EXPECT_EQ(app.GetProfileInt("EXPORT", "Filetype", 0, false, true), 2);
}

TEST(EllipsizeText, CutsWholeCharactersToFit)
{
    auto dc = platform::PainterContext::CreateImageContext(400, 100, 96, 96);
    dc->SelectFont(platform::Font(16, platform::FW_NORMAL, false, "Arial"));
    auto width = [&](const std::string& t) { return dc->GetTextExtent(t).cx; };
    const std::string text = "Sound pressure level";
    const int full = width(text);

    // The exact limit: text plus margin equals the width, so nothing is cut.
    EXPECT_EQ(EllipsizeText(*dc, text, full + 5, 5), text);
    EXPECT_EQ(EllipsizeText(*dc, "", 0, 0), "");
    // Even when the dots alone are too wide, the first character is kept.
    EXPECT_EQ(EllipsizeText(*dc, text, 1, 0), "S...");
    EXPECT_EQ(EllipsizeText(*dc, "L", 1, 0), "L...");

    // The longest front that fits with "..." and the margin.
    for (const std::string& sample :
         {text, std::string("\xC3\x84\xC3\x96\xC3\x9C \xE2\x82\xAC \xC3\x9F\xC3\xA9\xC3\xA8"
                            "\xC3\xA0\xC3\xA7 \xF0\x9F\x94\x8A level")}) {
        // Two thirds of the full width forces a cut: a sample 150 wide gets a limit of 100.
        const int limit = width(sample) * 2 / 3;
        const std::string cut = EllipsizeText(*dc, sample, limit, 3);
        ASSERT_GE(cut.size(), 4u);
        ASSERT_EQ(cut.substr(cut.size() - 3), "...");
        const std::string front = cut.substr(0, cut.size() - 3);
        // A cut inside a multi-byte character would leave an incomplete sequence here.
        EXPECT_TRUE(platform::IsValidUtf8(front)) << front;
        EXPECT_EQ(sample.compare(0, front.size(), front), 0);
        EXPECT_LE(width(front) + width("...") + 3, limit);
        std::size_t next = front.size() + 1;
        // UTF-8 continuation bytes have the top bits 10, so this steps to the end of the next
        // whole character. After a 5-byte front, a 3-byte character moves next from 6 to 8.
        while (next < sample.size() && (static_cast<unsigned char>(sample[next]) & 0xC0) == 0x80)
            ++next;
        // Together with the limit check above, this proves the cut is the longest possible, not
        // merely one that fits.
        EXPECT_GT(width(sample.substr(0, next)) + width("...") + 3, limit) << "one more character would fit";
    }
}

