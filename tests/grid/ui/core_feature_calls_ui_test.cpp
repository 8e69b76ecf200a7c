// Shown grids that keep what they show in step with what changed: a second view of one grid holds
// the pixels of its own full repaint after settings change, undo and redo run and floating text
// moves; floating and merged cells after each change (and its undo) are what a fresh evaluation
// gives; undo and redo bring into view what they changed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/features/gx_float_cells.h"
#include "grid/features/gx_merge_cells.h"
#include "platform/document.h"
#include "tests/grid/ui/image_difference.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// A document view that shows one grid window and passes it the document's hints.
class GridView : public platform::DocumentView {
public:
    explicit GridView(CGXGridCore* grid) : m_grid(grid) {}
    void OnDocumentUpdate(platform::DocumentView* sender, std::intptr_t hint,
                          platform::ArchiveObject* object) override
    {
        m_grid->OnGridUpdate(sender, hint, object);
    }

private:
    CGXGridCore* m_grid;
};

const char* const kLongText = "a text far wider than its own cell";

class ShownChanges : public ::testing::Test {
protected:
    // Two views of a grid side by side, or one grid in a window large enough to show all of it
    // (with a larger font too).
    void Open(ROWCOL rows, ROWCOL cols, bool twoViews)
    {
        GXInit(1536, 0, 0);
        first = std::make_unique<CDemoGrid>();
        first->m_bLabels = true;
        first->Setup(rows, cols, twoViews ? 420 : 1400, twoViews ? 320 : 700);
        if (twoViews) {
            second = std::make_unique<CDemoGrid>();
            second->m_bLabels = true;
            second->SetParam(first->GetParam(), false);
            second->Setup(rows, cols, 420, 320);
        }
        int i = 0;
        for (CDemoGrid* g : {first.get(), second.get()}) {
            if (!g)
                continue;
            views[i] = std::make_unique<GridView>(g);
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
            if (v)
                doc.RemoveView(v.get());
        if (second)
            second->close();
        if (first)
            first->close();
        second.reset();
        first.reset();
    }
    // Floating text in row 3 (from column 1) and row 5 (from column 2), a merged run down column 5
    // (rows 2 to 7) and one along row 9 (columns 2 to 5); every other cell of rows 1 to 10 empty.
    // Both features evaluate when the cells are drawn.
    void FloatingAndMerged()
    {
        first->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
        first->SetMergeCellsMode(GX_MERGE_DELAYED, false);
        CGXStyle table;
        table.SetFloatCell(true).SetFloodCell(true).SetMergeCell(GX_MERGE_HORZ | GX_MERGE_VERT | GX_MERGE_COMPVALUE);
        first->SetStyleRange(CGXRange().SetTable(), table, gxOverride, -1, 0);
        first->SetValueRange(CGXRange(1, 1, 10, first->GetColCount()), "");
        first->SetValueRange(CGXRange(3, 1, 3, 1), kLongText);
        first->SetValueRange(CGXRange(5, 2, 5, 2), kLongText);
        first->SetValueRange(CGXRange(2, 5, 7, 5), "V");
        first->SetValueRange(CGXRange(9, 2, 9, 5), "H");
        first->GetParam()->EmptyUndoList();
        Settle();
    }
    void Settle()
    {
        for (CDemoGrid* g : {first.get(), second.get()})
            if (g)
                g->repaint();
        QApplication::processEvents();
    }
    // What the second window shows now, as the screen holds it (no repaint of its own), once the
    // paints already asked for are done (a paint that finds the scroll range changed asks for
    // another one).
    QImage Shown()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        QWidget* top = second->window();
        return top->screen()->grabWindow(top->winId()).toImage();
    }
    // Where the second window shows what its own full repaint would not ("none": nowhere).
    std::string Stale()
    {
        const QImage shown = Shown();
        second->repaint();
        return Differing(shown, Shown());
    }
    // The floated and merged blocks of the first grid's cells, as drawn now ("t,l,b,r" once each).
    std::string Blocks()
    {
        first->repaint();
        QApplication::processEvents();
        std::string out;
        for (ROWCOL r = 1; r <= first->GetRowCount(); ++r)
            for (ROWCOL c = 1; c <= first->GetColCount(); ++c) {
                CGXRange f, m;
                auto add = [&](const char* kind, const CGXRange& s) {
                    if (s.top == r && s.left == c)
                        out += std::string(kind) + std::to_string(s.top) + "," + std::to_string(s.left) + "," +
                               std::to_string(s.bottom) + "," + std::to_string(s.right) + " ";
                };
                if (first->m_pFloatCellsImp->GetFloatedCellsRowCol(first.get(), r, c, f))
                    add("F", f);
                if (first->m_pMergeCellsImp->GetMergedCellsRowCol(first.get(), r, c, m, -1))
                    add("M", m);
            }
        return out;
    }
    // The blocks a fresh evaluation gives: both features switched off and on.
    std::string Fresh()
    {
        first->SetFloatCellsMode(GX_FLOAT_DISABLED, false);
        first->SetMergeCellsMode(GX_MERGE_DISABLED, false);
        first->SetFloatCellsMode(GX_FLOAT_DELAYED, false);
        first->SetMergeCellsMode(GX_MERGE_DELAYED, false);
        first->Redraw(GX_INVALIDATE);
        return Blocks();
    }
    // A key pressed and released in the first window (in its editor while one is active).
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = first->focusWidget() ? first->focusWidget() : first.get();
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    }
    void Undo() { Key(Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { Key(Qt::Key_R, Qt::ControlModifier); }

    platform::Document doc;
    std::unique_ptr<CDemoGrid> first, second;
    std::unique_ptr<GridView> views[2];
};

TEST_F(ShownChanges, TheSecondViewShowsWhatTheFirstChangedAsItsOwnRepaintDoes)
{
    Open(30, 6, true);
    FloatingAndMerged();
    ASSERT_EQ(Stale(), "none");
    CGXStyle yellow, blueText;
    yellow.SetInterior(CGXBrush().SetColor(0x00FFFF));
    blueText.SetTextColor(0xFF0000);
    const struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"the standard style's interior", [&] { first->ChangeStandardStyle(yellow, gxOverride); }},
        {"the row headers' text colour", [&] { first->ChangeRowHeaderStyle(blueText, gxOverride); }},
        {"no horizontal lines",
         [&] {
             CGXProperties properties(*first->GetParam()->GetProperties());
             properties.m_bDisplayHorzLines = false;
             first->ChangeProperties(properties);
         }},
        {"the undo of the properties", [&] { Undo(); }},
        {"a styles map with another column header",
         [&] {
             CGXStylesMap map(*first->GetParam()->GetStylesMap());
             map.GetStyle(map.m_wStyleColHeader)->SetInterior(CGXBrush().SetColor(0xC0FFC0));
             first->ChangeStylesMap(map);
         }},
        {"a block of two changes undone",
         [&] {
             first->BeginTrans("Two");
             first->SetValueRange(CGXRange(2, 2, 2, 2), "one");
             first->SetValueRange(CGXRange(12, 4, 12, 4), "two");
             first->CommitTrans();
             Settle();
             Undo();
         }},
        {"and redone", [&] { Redo(); }},
        {"floating text cut short by a typed neighbour", [&] { first->SetValueRange(CGXRange(3, 3, 3, 3), "x"); }},
        {"and its neighbour emptied again", [&] { Undo(); }},
        {"a column narrowed under floating text", [&] { first->SetColWidth(2, 2, 20); }},
        {"and widened by undo", [&] { Undo(); }},
        {"a row inserted into the merged run", [&] { first->InsertRows(4, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(Stale(), "none");
    }
}

TEST_F(ShownChanges, FloatingAndMergedCellsAfterEachChangeAreWhatAFreshEvaluationGives)
{
    const struct Case {
        const char* what;
        std::function<bool(CDemoGrid&)> change;
    } cases[] = {
        {"a column narrowed", [](CDemoGrid& g) { return g.SetColWidth(2, 2, 15); }},
        {"a column widened", [](CDemoGrid& g) { return g.SetColWidth(2, 2, 200); }},
        {"a column inserted under floating text", [](CDemoGrid& g) { return g.InsertCols(2, 1); }},
        {"the first column of the horizontal run removed", [](CDemoGrid& g) { return g.RemoveCols(2, 2); }},
        {"a row inserted into the vertical run", [](CDemoGrid& g) { return g.InsertRows(4, 1); }},
        {"rows removed from the vertical run", [](CDemoGrid& g) { return g.RemoveRows(3, 4); }},
        {"columns frozen under floating text", [](CDemoGrid& g) { return g.SetFrozenCols(2); }},
        {"a narrower default width", [](CDemoGrid& g) { return g.SetDefaultColWidth(25); }},
        {"a larger standard font",
         [](CDemoGrid& g) {
             CGXStyle large;
             large.SetFont(CGXFont().SetSize(16));
             return g.ChangeStandardStyle(large, gxOverride);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        Open(12, 6, false);
        FloatingAndMerged();
        const std::string before = Blocks();
        ASSERT_TRUE(c.change(*first));
        const std::string after = Blocks();
        EXPECT_EQ(after, Fresh()) << "after the change";
        Undo();
        EXPECT_EQ(Blocks(), before) << "after undo";
        Redo();
        EXPECT_EQ(Blocks(), after) << "after redo";
    }
    // The zoom is no undoable change.
    TearDown();
    Open(12, 6, false);
    FloatingAndMerged();
    first->SetZoom(40);
    const std::string zoomed = Blocks();
    EXPECT_EQ(zoomed, Fresh()) << "after zooming out";
}

TEST_F(ShownChanges, UndoAndRedoBringWhatTheyChangedIntoView)
{
    Open(200, 6, false);
    const struct Case {
        const char* what;
        std::function<void(CDemoGrid&)> change;
        bool current; // the changed cell becomes the current cell
    } cases[] = {
        {"a row height", [](CDemoGrid& g) { g.SetRowHeight(5, 5, 40); }, false},
        {"a hidden row", [](CDemoGrid& g) { g.HideRows(5, 5); }, false},
        {"inserted rows", [](CDemoGrid& g) { g.InsertRows(5, 2); }, false},
        {"removed rows", [](CDemoGrid& g) { g.RemoveRows(5, 6); }, false},
        {"a cell's value", [](CDemoGrid& g) { g.SetValueRange(CGXRange(5, 3, 5, 3), "new"); }, true},
    };
    // (A redo makes current again the cell that was current when the change was undone.)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first->SetCurrentCell(140, 1, 0);
        c.change(*first);
        first->SetTopRow(120);
        QApplication::processEvents();
        ASSERT_GT(first->GetTopRow(), 5u);
        Undo();
        EXPECT_LE(first->GetTopRow(), 5u) << "row 5 is shown";
        ROWCOL row = 0, col = 0;
        first->GetCurrentCell(row, col);
        EXPECT_EQ(row == 5 && col == 3, c.current);
        first->GetParam()->EmptyRedoList();
    }
}

} // namespace
