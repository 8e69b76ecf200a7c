// The sound-file folder question as the imports ask it: driven by clicks and keys on the dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/main_app.h"
#include "convert/sound_recordings.h"
#include "platform/prompts.h"
#include "sound/ui/sound_file_path.h"
#include "tests/support/wait_for.h"

namespace {

// What the dialog showed when it opened, before a test touched it. Ask fills the fields from
// inside the open dialog and the test reads them once Ask has returned. The flags start false, so
// only a true flag or a non-empty text shows that the callback got this far.
struct Seen {
    bool folderEnabled = false, browseEnabled = false, embedChecked = false, linkChecked = false;
    QString folderText;
};

// Asks the installed question; act runs on the open dialog (after what it shows is noted).
SoundFilePathAnswer Ask(bool locked, const std::string& folder, Seen& seen,
                        const std::function<void(QDialog*)>& act)
{
    // Armed before the question is asked, because AskSoundFilePath returns only after the dialog
    // is left. The timer fires in the dialog's own event loop, while the locals captured by
    // reference still live in Ask's frame.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT returns from this callback only, not from Ask or the test, and act is
        // then not run.
        ASSERT_NE(box, nullptr);
        auto* edit = box->findChild<QLineEdit*>("ctrl1614");
        ASSERT_NE(edit, nullptr);
        seen.folderEnabled = edit->isEnabled();
        seen.folderText = edit->text();
        // Controls are found by object name, "ctrl" plus the control number: 1614 is the folder
        // field, 1769 browses, 1770 embeds and 1771 links.
        seen.browseEnabled = box->findChild<QAbstractButton*>("ctrl1769")->isEnabled();
        seen.embedChecked = box->findChild<QAbstractButton*>("ctrl1770")->isChecked();
        seen.linkChecked = box->findChild<QAbstractButton*>("ctrl1771")->isChecked();
        act(box);
    });
    return AskSoundFilePath(locked, folder);
}

// Presses a button by its control number, so 1771 looks up "ctrl1771" and 1 looks up "ctrl1", the
// OK button. The button has to exist, since the lookup result is used unchecked.
void Click(QDialog* box, int id)
{
    QTest::mouseClick(box->findChild<QAbstractButton*>(QString("ctrl%1").arg(id)), Qt::LeftButton);
}

} // namespace

TEST(SoundFilePathDialog, LockedFolderAndStorageChoiceStoredOnOk)
{
    // Makes the real dialog the question that AskSoundFilePath asks. The question is shared by the
    // whole program, so each test here puts an empty one back at its end.
    InstallSoundFilePathDialog();
    CMainApp& app = GetMainApp();
    // Fixes the starting choice to embedding (0), so the result does not depend on what an earlier
    // test stored.
    app.WriteProfileInt("Path", "Embed", 0, false, true);
    Seen seen;
    SoundFilePathAnswer answer = Ask(true, "/data/rec/", seen, [](QDialog* box) {
        Click(box, 1771);
        Click(box, 1);
    });
    EXPECT_FALSE(seen.folderEnabled);
    EXPECT_FALSE(seen.browseEnabled);
    EXPECT_EQ(seen.folderText, "/data/rec/");
    EXPECT_TRUE(seen.embedChecked && !seen.linkChecked);
    EXPECT_EQ(answer.folder, "/data/rec/");
    // Storage 1 means link and 0 means embed, the same numbers the profile keeps.
    EXPECT_EQ(answer.storage, 1);
    EXPECT_EQ(app.GetProfileInt("Path", "Embed", 0, false, true), 1);

    // The stored choice is the next start; closing with Escape keeps what the dialog holds, unstored.
    answer = Ask(true, "/data/rec/", seen, [](QDialog* box) {
        Click(box, 1770);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_TRUE(seen.linkChecked && !seen.embedChecked);
    // The click on Embed does not reach the answer: storage is still the 1 the dialog started
    // with, not 0.
    EXPECT_EQ(answer.storage, 1);
    EXPECT_EQ(app.GetProfileInt("Path", "Embed", 0, false, true), 1);
    SetSoundFilePathQuestion({});
}

TEST(SoundFilePathDialog, AnOpenFolderIsTypedOrBrowsedAndTheBrowsedOneIsStored)
{
    InstallSoundFilePathDialog();
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts installed(prompts);
    CMainApp& app = GetMainApp();
    // A known stored folder, so the reads below can tell whether an answer was written over it.
    app.WriteProfileString("Path", "AttachedSoundFile", "C:\\", false, true);
    Seen seen;
    SoundFilePathAnswer answer = Ask(false, "C:\\", seen, [](QDialog* box) {
        auto* edit = box->findChild<QLineEdit*>("ctrl1614");
        // Without the selection the typed keys would be added to "C:\" instead of replacing it.
        edit->selectAll();
        QTest::keyClicks(edit, "/data/typed");
        Click(box, 1);
    });
    EXPECT_TRUE(seen.folderEnabled && seen.browseEnabled);
    // A typed folder comes back exactly as typed, with no slash added, and the profile keeps its
    // old value.
    EXPECT_EQ(answer.folder, "/data/typed");
    EXPECT_EQ(app.GetProfileString("Path", "AttachedSoundFile", "", false, true), "C:\\");

    // Queued before the dialog opens, because the click on Browse takes this answer while Ask is
    // still waiting.
    prompts.AnswerFolder(std::string("/data/browsed"));
    answer = Ask(false, "C:\\", seen, [](QDialog* box) {
        Click(box, 1769);
        Click(box, 1);
    });
    // The chosen "/data/browsed" gains a closing slash, in the answer and in the profile alike.
    EXPECT_EQ(answer.folder, "/data/browsed/");
    EXPECT_EQ(app.GetProfileString("Path", "AttachedSoundFile", "", false, true), "/data/browsed/");
    SetSoundFilePathQuestion({});
}

TEST(SoundFilePathDialog, EmbedComesFirstAndOnlyOkStoresTheChoiceHoweverTheDialogIsLeft)
{
    InstallSoundFilePathDialog();
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts installed(prompts);
    CMainApp& app = GetMainApp();
    app.WriteProfileString("Path", nullptr, nullptr, false, true); // a user who never chose anything
    // The order of the rows matters, as they share one profile. OK stores 1, Enter brings it back
    // to 0, and the last two pick Link and must leave that 0. Had a 1 been stored before them, a
    // wrongly stored Link could not be noticed.
    struct Case {
        const char* way;
        std::function<void(QDialog*)> leave;
        int stored; // "Path"/"Embed" afterwards (-1: not written)
    } cases[] = {
        {"OK",
         [](QDialog* box) {
             Click(box, 1771);
             Click(box, 1);
         },
         1},
        {"Enter",
         [](QDialog* box) {
             Click(box, 1770);
             QTest::keyClick(box, Qt::Key_Return);
         },
         0},
        {"Escape",
         [](QDialog* box) {
             Click(box, 1771);
             QTest::keyClick(box, Qt::Key_Escape);
         },
         0},
        {"close button",
         [](QDialog* box) {
             Click(box, 1771);
             box->close();
         },
         0},
    };
    // Only the first pass meets an empty profile. Later ones start from the choice stored before
    // them, so the two checks on a fresh start apply once.
    bool first = true;
    for (const Case& c : cases) {
        Seen seen;
        bool closed = false;
        int storedWhileOpen = 0;
        const SoundFilePathAnswer answer = Ask(false, "/data/rec/", seen, [&](QDialog* box) {
            // The default -1 tells a missing entry from a stored 0, which a default of 0 would
            // hide.
            storedWhileOpen = app.GetProfileInt("Path", "Embed", -1, false, true);
            // Saves a picture of the untouched dialog if the variable names a folder. It has to
            // come before leave, which closes the dialog.
            if (const char* shots = std::getenv("PHONARA_SHOTS_DIR"); shots && first)
                box->grab().save(QString("%1/sound-file-path.png").arg(shots));
            c.leave(box);
            // Read inside the callback, so the dialog must already be hidden when the key or click
            // returns, not just when Ask does.
            closed = !box->isVisible();
        });
        if (first) {
            EXPECT_TRUE(seen.embedChecked && !seen.linkChecked) << "embedding preselected";
            EXPECT_EQ(storedWhileOpen, -1) << "nothing stored by opening";
            first = false;
        }
        EXPECT_TRUE(closed) << c.way;
        EXPECT_EQ(answer.folder, "/data/rec/") << c.way;
        EXPECT_EQ(app.GetProfileInt("Path", "Embed", -1, false, true), c.stored) << c.way;
    }
    // Browsing and cancelling the folder chooser keeps the folder (and stores it as it was).
    prompts.AnswerFolder(std::nullopt);
    Seen seen;
    const SoundFilePathAnswer answer = Ask(false, "/data/rec/", seen, [](QDialog* box) {
        Click(box, 1769);
        Click(box, 1);
    });
    EXPECT_EQ(answer.folder, "/data/rec/");
    // The folder already ends in a slash and gets no second one. The default is empty, so this
    // text can only come from the profile.
    EXPECT_EQ(app.GetProfileString("Path", "AttachedSoundFile", "", false, true), "/data/rec/");
    SetSoundFilePathQuestion({});
}

// However the question is left, the window the user was typing in has the keyboard again: the keys
// typed next reach the control that had them before.
TEST(SoundFilePathDialog, TheKeyboardGoesBackToTheWindowThatHadIt)
{
    InstallSoundFilePathDialog();
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts installed(prompts);
    QMainWindow window;
    auto* name = new QLineEdit(&window);
    window.setCentralWidget(name);
    window.show();
    window.activateWindow();
    // The window must be active before the first question, or there would be no keyboard focus to
    // give back.
    ASSERT_TRUE(testenv::WaitForWindowActive(&window));
    name->setFocus();
    const struct Case {
        const char* way;
        std::function<void(QDialog*)> leave;
    } cases[] = {
        {"OK", [](QDialog* box) { Click(box, 1); }},
        {"Enter", [](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); }},
        {"Escape", [](QDialog* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"close button", [](QDialog* box) { box->close(); }},
    };
    for (const Case& c : cases) {
        // Empties the field for each pass, otherwise the second one would read "Night 2Night 2".
        name->clear();
        Seen seen;
        bool owned = false;
        Ask(false, "/data/rec/", seen, [&](QDialog* box) {
            // Noted before leave, while the dialog is certainly still there to be asked for its
            // parent.
            owned = box->parentWidget() == &window;
            c.leave(box);
        });
        EXPECT_TRUE(owned) << c.way << ": the question belongs to the window";
        // The keyboard's keys go to the window the system gives the focus.
        ASSERT_TRUE(testenv::WaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }))
            << c.way << ": no window has the keyboard";
        // The keys go to whichever window has the focus, not straight to the field. They arrive in
        // name only if both the window and the control inside it got the focus back.
        for (char key : std::string("Night 2"))
            QTest::keyClick(QGuiApplication::focusWindow(), key);
        EXPECT_EQ(name->text(), "Night 2") << c.way;
    }
    SetSoundFilePathQuestion({});
}
