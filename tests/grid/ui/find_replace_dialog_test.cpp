// The find and replace dialogs on a shown grid, driven by clicks and keys: what their buttons do to
// the grid, and that every way out of a dialog leaves no dialog behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/ui/gx_find_replace_dialog_qt.h"
#include "platform/command_target.h"
#include "tests/grid/ui/shown_grid_fixture.h"

namespace {

// Real mouse and key events go to the dialogs, which are looked up among the application's
// top-level widgets by object name, and the outcome is read from the grid's current cell and
// values or from the state behind GXGetFindReplaceState(). That state is shared by the grids and
// outlives a test, so it is put back to its defaults before and after use. A closed dialog is
// deleted later through a posted event, so the tests flush those events before they check that it
// is gone. The fixture serves the tests with one grid; the tests with two grids build their own
// frame, because they depend on which grid was clicked last.
class FindReplaceDialog : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        // Text, flags or pointers kept from an earlier test would otherwise preset the dialog and
        // steer the search.
        GXGetFindReplaceState() = CGXFindReplaceState{};
        ShowGrid(8, 3);
        // Column 1 holds "level" in rows 2 and 4 in different case, and "banana" for repeated
        // matches within one cell. The "level" in row 6 stands in column 2, so a search that left
        // its column would show.
        grid->SetValueRange(CGXRange(2, 1, 2, 1), "Noise level");
        grid->SetValueRange(CGXRange(4, 1, 4, 1), "LEVEL high");
        grid->SetValueRange(CGXRange(5, 1, 5, 1), "banana");
        grid->SetValueRange(CGXRange(6, 2, 6, 2), "level elsewhere");
        // Filling the cells must not count as undoable steps: the Replace All test expects exactly
        // one entry in the list.
        grid->GetParam()->EmptyUndoList();
    }
    void TearDown() override
    {
        ShownGridTest<CDemoGrid>::TearDown();
        // No event loop runs around a test, so processEvents() alone would leave deferred
        // deletions pending; they have to be asked for by type. The state is cleared after that,
        // when nothing waiting for deletion can still refer to it.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GXGetFindReplaceState() = CGXFindReplaceState{};
    }
    // The open dialog of a kind, or none.
    static CGXFindReplaceDialogQt* Dialog(const char* name)
    {
        // A closed dialog stays in this list, hidden, until its deferred deletion runs. The
        // visibility check keeps it from being taken for an open one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return dynamic_cast<CGXFindReplaceDialogQt*>(w);
        return nullptr;
    }
    template <class T> static T* Child(QWidget* dialog, const char* name)
    {
        // Gives null when no child has both this type and this name, which the tests also use to
        // prove that a field is absent.
        return dialog->findChild<T*>(name);
    }
    static void Click(QWidget* dialog, const char* button)
    {
        QPushButton* b = Child<QPushButton>(dialog, button);
        // A failed ASSERT leaves this helper only; the calling test goes on with its next line.
        ASSERT_TRUE(b) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    static void Enter(QWidget* dialog, const char* field, const QString& text)
    {
        QLineEdit* edit = Child<QLineEdit>(dialog, field);
        ASSERT_TRUE(edit) << field;
        // The typed keys replace the selected text, so a preset text does not end up in front of
        // the new one. With an empty text no key is sent and the old content stays, so emptying a
        // field takes clear() instead.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    std::pair<ROWCOL, ROWCOL> Current()
    {
        ROWCOL r = 0, c = 0;
        grid->GetCurrentCell(r, c);
        return {r, c};
    }
    // Waits for a closed dialog's deletion; true when it is gone and the feature forgot it.
    static bool Gone(QPointer<CGXFindReplaceDialogQt>& dialog)
    {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        // The QPointer becomes null by itself when the dialog is destroyed, so the second
        // condition is the one that shows the feature dropped its own pointer.
        return dialog.isNull() && GXGetFindReplaceState().pFindReplaceDlg == nullptr;
    }
};

TEST_F(FindReplaceDialog, FindNextGoesDownTheColumnAndMatchCaseNarrowsIt)
{
    grid->OnShowFindReplaceDialog(true);
    CGXFindReplaceDialogQt* find = Dialog("findDialog");
    ASSERT_TRUE(find);
    // The lookup by type and name must come back null here, while the same name is found in the
    // replace dialog.
    EXPECT_FALSE(Child<QLineEdit>(find, "replaceWith")) << "the find dialog has no replacement";
    Enter(find, "findWhat", "level");
    Click(find, "findNext");
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{2}, ROWCOL{1}));
    Click(find, "findNext");
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{4}, ROWCOL{1})) << "capitals match without Match case";
    // With Match case the capitals are skipped; nothing more below: the current cell stays.
    grid->SetCurrentCell(1, 1);
    // Each click toggles the box: this one turns Match case on, and the same click before the
    // upward search turns it off again.
    QTest::mouseClick(Child<QCheckBox>(find, "matchCase"), Qt::LeftButton);
    Click(find, "findNext");
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{2}, ROWCOL{1}));
    grid->TransferCurrentCell();
    Click(find, "findNext");
    EXPECT_EQ(Current().first, 2u);
    // Upwards from the bottom.
    QTest::mouseClick(Child<QCheckBox>(find, "matchCase"), Qt::LeftButton);
    grid->TransferCurrentCell();
    grid->SetCurrentCell(8, 1);
    QTest::mouseClick(Child<QRadioButton>(find, "up"), Qt::LeftButton);
    Click(find, "findNext");
    // Going up from row 8, the first hit in column 1 is "LEVEL high" in row 4. This also shows
    // that Match case is off again, as row 2 would be the hit otherwise.
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{4}, ROWCOL{1}));
}

TEST_F(FindReplaceDialog, ReplaceAllChangesTheColumnAndUndoesAsOneStep)
{
    grid->OnShowFindReplaceDialog(false);
    CGXFindReplaceDialogQt* replace = Dialog("replaceDialog");
    ASSERT_TRUE(replace);
    Enter(replace, "findWhat", "level");
    Enter(replace, "replaceWith", "dB");
    Click(replace, "replaceAll");
    EXPECT_EQ(grid->GetValueRowCol(2, 1), "Noise dB");
    EXPECT_EQ(grid->GetValueRowCol(4, 1), "dB high");
    EXPECT_EQ(grid->GetValueRowCol(6, 2), "level elsewhere") << "another column";
    // Two cells changed but one entry was recorded. The test stops here if not, since the single
    // Undo below has to restore both rows.
    ASSERT_EQ(grid->GetParam()->GetUndoList().size(), 1u);
    platform::CmdUI ui(1);
    // CanUndo puts the description of the entry in place of %1, so "&Undo %1" comes back as "&Undo
    // Replace All".
    ui.m_strText = "&Undo %1";
    grid->m_sUndoFormat.clear();
    EXPECT_TRUE(grid->CanUndo(&ui));
    EXPECT_EQ(ui.m_strText, "&Undo Replace All");
    grid->Undo();
    EXPECT_EQ(grid->GetValueRowCol(2, 1), "Noise level");
    EXPECT_EQ(grid->GetValueRowCol(4, 1), "LEVEL high");
    // Replace: one match at a time, then on to the next.
    grid->SetCurrentCell(5, 1);
    Enter(replace, "findWhat", "a");
    Enter(replace, "replaceWith", "aa");
    Click(replace, "replaceAll");
    // Each of the three a's is doubled once: b-aa-n-aa-n-aa. A scan that resumed inside the
    // inserted text would find another "a" every time and would not come to an end.
    EXPECT_EQ(grid->GetValueRowCol(5, 1), "baanaanaa") << "inserted text is not scanned again";
}

TEST_F(FindReplaceDialog, EveryWayOutLeavesNoDialog)
{
    // Each way out is run for both kinds of dialog. The function gets a plain pointer that may be
    // dangling once the deletion has run, so the checks afterwards use the QPointer.
    struct Way {
        const char* name;
        std::function<void(CGXFindReplaceDialogQt*)> leave;
    } ways[] = {
        {"Cancel", [](CGXFindReplaceDialogQt* d) { Click(d, "cancel"); }},
        {"ESC", [](CGXFindReplaceDialogQt* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](CGXFindReplaceDialogQt* d) { d->close(); }},
        {"the other dialog",
         [this](CGXFindReplaceDialogQt* d) {
             // Asks for the kind that is not open: from "findDialog" the argument is false and the
             // replace dialog comes up, from "replaceDialog" it is true.
             grid->OnShowFindReplaceDialog(d->objectName() != "findDialog");
         }},
    };
    for (bool findOnly : {true, false}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.name) + (findOnly ? " (find)" : " (replace)"));
            grid->OnShowFindReplaceDialog(findOnly);
            QPointer<CGXFindReplaceDialogQt> dialog = Dialog(findOnly ? "findDialog" : "replaceDialog");
            ASSERT_TRUE(dialog);
            // Asking for the same kind again shows the same dialog.
            grid->OnShowFindReplaceDialog(findOnly);
            // Compares addresses, so a second dialog of the same name in place of the first would
            // fail.
            EXPECT_EQ(Dialog(findOnly ? "findDialog" : "replaceDialog"), dialog.data());
            way.leave(dialog);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
            EXPECT_TRUE(dialog.isNull()) << "the dialog is deleted";
            // The text is compared as std::string, because comparing two char pointers would
            // compare addresses.
            if (std::string(way.name) == "the other dialog") {
                CGXFindReplaceDialogQt* other = Dialog(findOnly ? "replaceDialog" : "findDialog");
                ASSERT_TRUE(other);
                // The state keeps a pointer to the CGXFindReplaceDialog base, so the dialog is
                // converted to that base before the comparison.
                EXPECT_EQ(GXGetFindReplaceState().pFindReplaceDlg, static_cast<CGXFindReplaceDialog*>(other));
                EXPECT_EQ(GXGetFindReplaceState().bFindOnly, !findOnly);
                QPointer<CGXFindReplaceDialogQt> second = other;
                // The dialog that took over is closed as well, so the next way starts with none
                // open.
                second->close();
                EXPECT_TRUE(Gone(second));
            } else {
                EXPECT_EQ(GXGetFindReplaceState().pFindReplaceDlg, nullptr);
            }
        }
    }
    // Closing the grid's window takes the dialog with it.
    grid->OnShowFindReplaceDialog(false);
    QPointer<CGXFindReplaceDialogQt> dialog = Dialog("replaceDialog");
    ASSERT_TRUE(dialog);
    // Destroys the grid while its dialog is open. The fixture's grid pointer is empty from here
    // on, so nothing after this may use it.
    grid.reset();
    EXPECT_TRUE(Gone(dialog));
}

TEST_F(FindReplaceDialog, TheTextToFindPresetsTheNextDialog)
{
    grid->OnShowFindReplaceDialog(true);
    CGXFindReplaceDialogQt* find = Dialog("findDialog");
    ASSERT_TRUE(find);
    // Enter() cannot empty a field, hence the direct clear(). The button has to follow the change
    // of text without a click in between.
    Child<QLineEdit>(find, "findWhat")->clear();
    EXPECT_FALSE(Child<QPushButton>(find, "findNext")->isEnabled()) << "nothing to find";
    Enter(find, "findWhat", "banana");
    EXPECT_TRUE(Child<QPushButton>(find, "findNext")->isEnabled());
    Click(find, "findNext");
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{5}, ROWCOL{1}));
    Click(find, "cancel");
    grid->TransferCurrentCell();
    grid->SetCurrentCell(3, 2);
    grid->OnShowFindReplaceDialog(false);
    CGXFindReplaceDialogQt* replace = Dialog("replaceDialog");
    ASSERT_TRUE(replace);
    // The last search was for "banana", so finding the text of cell (3, 2) here shows that the
    // current cell takes precedence. The expected text is read from the grid, which keeps the test
    // independent of what the demo fills in.
    EXPECT_EQ(Child<QLineEdit>(replace, "findWhat")->text().toStdString(), grid->GetValueRowCol(3, 2))
        << "the current cell's text";
}

// Two table views in one window: the dialog's Find Next searches the one the user clicked into last.
TEST(FindReplaceTwoGrids, FindNextSearchesTheGridClickedIntoLast)
{
    GXInit(1536, 0, 0);
    GXGetFindReplaceState() = CGXFindReplaceState{};
    QWidget frame;
    frame.resize(900, 300);
    // The frame owns both grids as their parent and deletes them when it goes out of scope.
    CDemoGrid* grids[2] = {new CDemoGrid(&frame), new CDemoGrid(&frame)};
    for (int i = 0; i < 2; ++i) {
        grids[i]->SetShowMessageBoxes(false);
        grids[i]->Setup(8, 2, 420, 280);
        // Left edges at 10 and 450 put the grids side by side, so a click meant for one does not
        // land on the other.
        grids[i]->move(10 + 440 * i, 10);
    }
    // The marker stands in row 5 of the first grid and row 7 of the second, so the row reached
    // tells which grid was searched.
    grids[0]->SetValueRange(CGXRange(5, 1, 5, 1), "marker");
    grids[1]->SetValueRange(CGXRange(7, 1, 7, 1), "marker");
    frame.show();
    frame.activateWindow();
    QApplication::processEvents();
    // A click into a cell, with the window activated first as the window manager does.
    auto clickInto = [&](CDemoGrid* grid, ROWCOL row, ROWCOL col) {
        frame.activateWindow();
        QApplication::processEvents();
        // The click goes to the middle of the cell, in the grid's own coordinates, away from the
        // borders between cells.
        const GXRect r = grid->CalcRectFromRowCol(row, col);
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        QApplication::processEvents();
    };
    auto current = [](CDemoGrid* grid) {
        ROWCOL r = 0, c = 0;
        grid->GetCurrentCell(r, c);
        return std::make_pair(r, c);
    };
    auto findNext = [] {
        CGXFindReplaceDialogQt* find = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "findDialog" && w->isVisible())
                find = dynamic_cast<CGXFindReplaceDialogQt*>(w);
        ASSERT_TRUE(find);
        QTest::mouseClick(find->findChild<QPushButton*>("findNext"), Qt::LeftButton);
        QApplication::processEvents();
    };

    clickInto(grids[0], 1, 1);
    // Opened from the first grid and not opened again: the later searches use the same dialog with
    // the text typed once below.
    grids[0]->OnShowFindReplaceDialog(true);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "findDialog" && w->isVisible()) {
            auto* edit = w->findChild<QLineEdit*>("findWhat");
            ASSERT_TRUE(edit);
            edit->selectAll();
            QTest::keyClicks(edit, "marker");
        }
    findNext();
    EXPECT_EQ(current(grids[0]), std::make_pair(ROWCOL{5}, ROWCOL{1}));

    clickInto(grids[1], 2, 1);
    findNext();
    EXPECT_EQ(current(grids[1]), std::make_pair(ROWCOL{7}, ROWCOL{1})) << "the grid clicked into is searched";
    EXPECT_EQ(current(grids[0]), std::make_pair(ROWCOL{5}, ROWCOL{1})) << "the grid left is not";

    // The click moves the first grid from row 5 back to row 1. Reaching row 5 again therefore
    // proves a new search, while the second grid must stay on row 7.
    clickInto(grids[0], 1, 1);
    findNext();
    EXPECT_EQ(current(grids[0]), std::make_pair(ROWCOL{5}, ROWCOL{1}));
    EXPECT_EQ(current(grids[1]), std::make_pair(ROWCOL{7}, ROWCOL{1}));

    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "findDialog")
            w->close();
    // The dialog is deleted before the state is reset and before the frame takes the grids with
    // it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GXGetFindReplaceState() = CGXFindReplaceState{};
}

// Two grids in one window, the Find dialog opened from the first, the second clicked into last and
// then destroyed (its window destroyed, or the grid deleted): the state names no destroyed grid, and
// Find Next searches the grid the state still names. A grid whose window owns the dialog takes the
// dialog with it.
TEST(FindReplaceTwoGrids, AGridDestroyedAfterItWasClickedIntoIsForgotten)
{
    GXInit(1536, 0, 0);
    for (bool deleteIt : {false, true}) {
        SCOPED_TRACE(deleteIt ? "grid deleted" : "window destroyed");
        GXGetFindReplaceState() = CGXFindReplaceState{};
        QWidget frame;
        frame.resize(900, 300);
        CDemoGrid* grids[2] = {new CDemoGrid(&frame), new CDemoGrid(&frame)};
        for (int i = 0; i < 2; ++i) {
            grids[i]->SetShowMessageBoxes(false);
            grids[i]->Setup(8, 2, 420, 280);
            grids[i]->move(10 + 440 * i, 10);
            // Gives row 5 in the first grid and row 6 in the second.
            grids[i]->SetValueRange(CGXRange(static_cast<ROWCOL>(5 + i), 1, static_cast<ROWCOL>(5 + i), 1), "marker");
        }
        frame.show();
        frame.activateWindow();
        QApplication::processEvents();
        auto clickInto = [&](CDemoGrid* grid, ROWCOL row, ROWCOL col) {
            frame.activateWindow();
            QApplication::processEvents();
            const GXRect r = grid->CalcRectFromRowCol(row, col);
            QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier,
                              QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            QApplication::processEvents();
        };
        auto findDialog = []() -> CGXFindReplaceDialogQt* {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "findDialog" && w->isVisible())
                    return dynamic_cast<CGXFindReplaceDialogQt*>(w);
            return nullptr;
        };

        clickInto(grids[0], 1, 1);
        grids[0]->OnShowFindReplaceDialog(true);
        // Held in a QPointer because the dialog has to outlive the second grid but not the first,
        // and both are checked after the fact.
        QPointer<CGXFindReplaceDialogQt> find = findDialog();
        ASSERT_TRUE(find);
        QLineEdit* edit = find->findChild<QLineEdit*>("findWhat");
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "marker");
        clickInto(grids[1], 2, 1);
        // The precondition of the test: unless the state names the second grid now, the checks
        // after its destruction would prove nothing.
        ASSERT_EQ(GXGetFindReplaceState().pActiveGrid, static_cast<CGXGridCore*>(grids[1]));

        // Keeps the address for comparison only and is not dereferenced. It is converted to the
        // base type while the grid still exists.
        CGXGridCore* gone = grids[1];
        if (deleteIt) {
            // Qt takes a deleted child out of its parent's list, so the frame does not delete this
            // grid a second time.
            delete grids[1];
        } else {
            grids[1]->DestroyWindow();
        }
        grids[1] = nullptr;
        // Checked before Find Next, which would reach a freed grid otherwise.
        ASSERT_NE(GXGetFindReplaceState().pActiveGrid, gone);
        ASSERT_NE(GXGetFindReplaceState().pOwner, gone);
        ASSERT_TRUE(find) << "the dialog belongs to the first grid and stays";
        QTest::mouseClick(find->findChild<QPushButton*>("findNext"), Qt::LeftButton);
        QApplication::processEvents();
        ROWCOL r = 0, c = 0;
        grids[0]->GetCurrentCell(r, c);
        // Row 5 is the first grid's marker, so the search has gone back to the grid that is left.
        EXPECT_EQ(std::make_pair(r, c), std::make_pair(ROWCOL{5}, ROWCOL{1})) << "the grid the state names";

        // The grid whose window owns the dialog closes it as it goes.
        if (deleteIt)
            delete grids[0];
        else
            grids[0]->DestroyWindow();
        // Destroying the grid closes the dialog, but its deletion is only posted, so it has to be
        // flushed before the QPointer can be null.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_TRUE(find.isNull()) << "the dialog is closed";
        EXPECT_EQ(GXGetFindReplaceState().pFindReplaceDlg, nullptr);
        EXPECT_EQ(GXGetFindReplaceState().pOwner, nullptr);
        GXGetFindReplaceState() = CGXFindReplaceState{};
    }
}

} // namespace
