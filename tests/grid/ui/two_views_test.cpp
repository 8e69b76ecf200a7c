// Two views of one grid, shown side by side: what the user does in one view (selecting with the
// mouse, clearing the selection with a click, typing into a cell, moving the current cell, sorting,
// moving or copying cells directly) shows in the other at once, so that the other window holds the
// same pixels as it would after a full repaint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <string>

#include "grid/engine/gx_grid_param.h"
#include "platform/document.h"
#include "tests/grid/ui/image_difference.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// A document view that shows one grid window and passes it the document's hints.
class TwoViewsGridView : public platform::DocumentView {
public:
    explicit TwoViewsGridView(CGXGridCore* grid) : m_grid(grid) {}
    void OnDocumentUpdate(platform::DocumentView* sender, std::intptr_t hint,
                          platform::ArchiveObject* object) override
    {
        m_grid->OnGridUpdate(sender, hint, object);
    }

private:
    CGXGridCore* m_grid;
};

class TwoViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        GXInit(1536, 0, 0);
        first = std::make_unique<CDemoGrid>();
        second = std::make_unique<CDemoGrid>();
        first->m_bLabels = second->m_bLabels = true;
        first->Setup(30, 6, 420, 300);
        second->SetParam(first->GetParam(), false);
        second->Setup(30, 6, 420, 300);
        int i = 0;
        for (CDemoGrid* g : {first.get(), second.get()}) {
            views[i] = std::make_unique<TwoViewsGridView>(g);
            g->SetShowMessageBoxes(false);
            g->SetDocument(&doc);
            g->SetViewID(1);
            g->SetHintView(views[i].get());
            g->SetHintSwitch(true);
            doc.AddView(views[i].get());
            g->move(20 + 440 * i, 20);
            g->show();
            ++i;
        }
        first->activateWindow();
        first->setFocus();
        QApplication::processEvents();
        first->SetCurrentCell(1, 1, 0);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        for (auto& v : views)
            doc.RemoveView(v.get());
        first->close();
        second->close();
    }
    // What the second window shows now, as the screen holds it (no repaint).
    QImage Shown()
    {
        QApplication::processEvents();
        QWidget* top = second->window();
        return top->screen()->grabWindow(top->winId()).toImage();
    }
    // What a full repaint of the second window shows.
    QImage Repainted()
    {
        second->repaint();
        return Shown();
    }
    // Where the second window shows what a full repaint would not ("none": nowhere).
    std::string Stale()
    {
        const QImage shown = Shown();
        return Differing(shown, Repainted());
    }
    QPoint Mid(ROWCOL row, ROWCOL col)
    {
        const GXRect r = first->CalcRectFromRowColEx(row, col, row, col);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons, QWidget* window = nullptr)
    {
        QWidget* target = window ? window : first.get();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(target->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
        QApplication::processEvents();
    }
    void Click(QWidget* window, QPoint p)
    {
        Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, window);
        Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton, window);
    }
    void DoubleClick(QWidget* window, QPoint p)
    {
        Click(window, p);
        Mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, window);
        Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton, window);
    }
    void Drag(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // A key pressed and released in the window that has the focus, or in the given grid window
    // (in its editor while one is active there).
    void Key(int key, const QString& text = QString(), CDemoGrid* grid = nullptr)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : first.get();
        if (grid)
            target = grid->focusWidget() ? grid->focusWidget() : grid;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    }

    // A letter key with Ctrl held, in the first window; Ctrl is let go after it.
    void CtrlKey(int key)
    {
        QWidget* target = first->focusWidget() ? first->focusWidget() : first.get();
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::sendEvent(target, &release);
        QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(target, &ctrlUp);
        QApplication::processEvents();
    }

    // Digits typed with their own keys.
    void TypeDigits(const std::string& digits, CDemoGrid* grid = nullptr)
    {
        for (char ch : digits)
            Key(Qt::Key_0 + (ch - '0'), QString(QChar(ch)), grid);
    }
    // A grid's current cell as "row,col" ("none" without one).
    static std::string Current(CDemoGrid& grid)
    {
        ROWCOL row = 0, col = 0;
        if (!grid.GetCurrentCell(row, col))
            return "none";
        return std::to_string(row) + "," + std::to_string(col);
    }

    platform::Document doc;
    std::unique_ptr<CDemoGrid> first, second;
    std::unique_ptr<TwoViewsGridView> views[2];
};

} // namespace

TEST_F(TwoViews, TheSecondViewShowsTheSelectionAndTheEditsMadeInTheFirst)
{
    ASSERT_EQ(Stale(), "none");

    // A block selected by dragging the mouse.
    Drag(Mid(2, 2), Mid(5, 4));
    ASSERT_TRUE(second->GetParam()->m_selRects.IsCellInList(4, 3)) << "the views share the selection";
    EXPECT_EQ(Stale(), "none") << "after the drag";

    // Another drag: the new block takes the old one's place.
    Drag(Mid(8, 1), Mid(10, 2));
    EXPECT_EQ(Stale(), "none") << "after the second drag";

    // A plain click clears the selection.
    Mouse(QEvent::MouseButtonPress, Mid(12, 5), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Mid(12, 5), Qt::NoButton);
    ASSERT_FALSE(second->GetParam()->m_selRects.IsCellInList(4, 3));
    EXPECT_EQ(Stale(), "none") << "after the click";

    // A value typed into the current cell.
    first->SetCurrentCell(3, 3, 0);
    TypeDigits("42");
    Key(Qt::Key_Return);
    ASSERT_EQ(second->GetValueRowCol(3, 3), "42");
    EXPECT_EQ(Stale(), "none") << "after the edit";
}

TEST_F(TwoViews, WithTheCurrentCellRememberedTheSecondViewFollowsItsMovesAndStoresItsOwnEdit)
{
    first->GetParam()->m_bRememberCurrentCell = true;

    // A click makes a cell current in both views; the first window keeps the focus.
    Click(first.get(), Mid(4, 2));
    EXPECT_EQ(Current(*second), "4,2");
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == first.get() || first->isAncestorOf(focus)) << "the second view takes no focus";
    EXPECT_EQ(Stale(), "none") << "after the click";

    // Arrow keys.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    EXPECT_EQ(Current(*first), "6,3");
    EXPECT_EQ(Current(*second), "6,3");
    EXPECT_EQ(Stale(), "none") << "after the arrow keys";

    // An edit left open in the second window is stored when the first moves on.
    Click(second.get(), Mid(6, 3));
    Key(Qt::Key_End, QString(), second.get());
    TypeDigits("5", second.get());
    ASSERT_TRUE(second->IsActiveCurrentCell());
    Click(first.get(), Mid(9, 4));
    EXPECT_EQ(first->GetValueRowCol(6, 3), "R6C35");
    EXPECT_FALSE(second->IsActiveCurrentCell());
    EXPECT_EQ(Current(*second), "9,4");
    EXPECT_EQ(Stale(), "none") << "after the edit was stored";
}

TEST_F(TwoViews, AnEditLeftOpenInTheSecondViewIsStoredBeforeTheFirstSortsTheRows)
{
    first->SetRowCount(4);
    const char* keys[] = {"4", "3", "2", "1"};
    for (ROWCOL r = 1; r <= 4; ++r)
        first->SetValueRange(CGXRange(r, 1, r, 1), keys[r - 1]);
    first->GetParam()->m_bFeatureSwitch[1] = true; // column headers sort the rows

    // The user types into row 2 of the second window and leaves the edit open ...
    Click(second.get(), Mid(2, 2));
    Key(Qt::Key_End, QString(), second.get());
    TypeDigits("7", second.get());
    ASSERT_TRUE(second->IsActiveCurrentCell());

    // ... then sorts the rows by column 1 in the first window: row 2 (key 3) becomes row 3.
    DoubleClick(first.get(), Mid(0, 1));
    ASSERT_EQ(first->GetValueRowCol(1, 1), "1");
    ASSERT_EQ(first->GetValueRowCol(3, 1), "3");
    EXPECT_EQ(first->GetValueRowCol(3, 2), "R2C27") << "the typed value moved with its row";
    EXPECT_EQ(first->GetValueRowCol(2, 2), "R2C2");
    EXPECT_FALSE(second->IsActiveCurrentCell());
    EXPECT_EQ(Stale(), "none") << "after the sort";
}

TEST_F(TwoViews, AnEditTheSecondViewRefusesToStoreHoldsBackTheFirstViewsEnter)
{
    CGXStyle limit;
    limit.SetUserAttribute(51012, "10").SetUserAttribute(51013, "At most 10");
    first->SetStyleRange(CGXRange(2, 2, 2, 2), limit);
    first->SetValueRange(CGXRange(2, 2, 2, 2), "5");

    // "59" typed into the second window, over the cell's limit.
    Click(second.get(), Mid(2, 2));
    Key(Qt::Key_End, QString(), second.get());
    TypeDigits("9", second.get());
    ASSERT_TRUE(second->IsActiveCurrentCell());

    // Enter in the first window stores the edits of both views first: the second refuses and says
    // why, and the first keeps its current cell.
    first->activateWindow();
    first->setFocus();
    Key(Qt::Key_Return, QString(), first.get());
    EXPECT_EQ(Current(*first), "1,1");
    ASSERT_EQ(second->Warnings().size(), 1u);
    EXPECT_EQ(second->Warnings().back(), "At most 10");
    EXPECT_TRUE(second->IsActiveCurrentCell()) << "the typed text stays for the user to mend";
    EXPECT_EQ(first->GetValueRowCol(2, 2), "5");
}

TEST_F(TwoViews, ACountChangedWhileUpdatesAreLockedClosesTheSecondViewsEditOnACellThatIsGone)
{
    const struct Case {
        const char* what;
        bool rows;
        ROWCOL row, col;
    } cases[] = {{"rows", true, 8, 2}, {"columns", false, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The user leaves an edit open in the second window ...
        Click(second.get(), Mid(c.row, c.col));
        TypeDigits("7", second.get());
        ASSERT_TRUE(second->IsActiveCurrentCell());
        const QWidget* editor = second->findChild<QPlainTextEdit*>();
        ASSERT_TRUE(editor && editor->isVisible());

        // ... while a batch of changes under the lock takes the table down to 5 rows (2 columns).
        CGXGridParam* param = first->GetParam();
        param->m_bLockUpdate = true;
        if (c.rows) {
            ASSERT_TRUE(first->StoreRowCount(5));
            first->UpdateChangedRowCount(30, GX_INVALIDATE, true);
        } else {
            ASSERT_TRUE(first->StoreColCount(2));
            first->UpdateChangedColCount(6, GX_INVALIDATE, true);
        }
        param->m_bLockUpdate = false;
        first->Redraw(GX_UPDATENOW);
        EXPECT_FALSE(editor->isVisible()) << "the edit on the cell that is gone is closed";
        EXPECT_EQ(Current(*second), "none");

        first->StoreRowCount(30);
        first->StoreColCount(6);
        first->Redraw(GX_UPDATENOW);
    }
}

TEST_F(TwoViews, CellsMovedOrCopiedDirectlyInTheFirstViewShowInTheSecond)
{
    first->SetValueRange(CGXRange(2, 2, 2, 2), "moved");
    first->GetParam()->m_bDirectCut = true;
    Drag(Mid(2, 2), Mid(3, 2));
    CtrlKey(Qt::Key_X);
    Drag(Mid(8, 4), Mid(9, 4));
    CtrlKey(Qt::Key_V);
    ASSERT_EQ(second->GetValueRowCol(8, 4), "moved");
    EXPECT_EQ(Stale(), "none") << "after the move";
    CtrlKey(Qt::Key_Z);
    ASSERT_EQ(second->GetValueRowCol(2, 2), "moved");
    EXPECT_EQ(Stale(), "none") << "after the undo";

    // Copied directly, the cells stay and show in the new place too.
    first->GetParam()->m_bDirectCut = false;
    first->GetParam()->m_bDirectCopy = true;
    Drag(Mid(2, 2), Mid(3, 2));
    CtrlKey(Qt::Key_C);
    Drag(Mid(12, 5), Mid(13, 5));
    CtrlKey(Qt::Key_V);
    ASSERT_EQ(second->GetValueRowCol(12, 5), "moved");
    EXPECT_EQ(Stale(), "none") << "after the copy";
}
