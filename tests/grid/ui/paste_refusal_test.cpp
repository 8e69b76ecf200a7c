// A pasted text that a cell refuses, pasted with Ctrl+V into a shown grid: the paste stops at that
// cell, the user is told once which cell refused which text, and Undo takes back what was pasted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <string>
#include <vector>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "tests/grid/grid_locale_fixture.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Puts text on the clipboard, sends real Ctrl+V and Ctrl+Z keys to a shown grid, and compares cell
// values and recorded warnings before and after. The fixture pins a locale and shows the grid, and
// a helper then lays out the target cells, so every test must call it before pasting. The tests
// cover a refusal at the first, a middle and no position, down a column and along a row, and the
// length of the message.
class PasteRefusal : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        platform::PinLocaleRecord(grid_test::AmericanRecord());
        ShowGrid(20, 6);
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        // The grid is taken down while the locale is still pinned, so it does not see the locale
        // change under it.
        ShownGridTest<CDemoGrid>::TearDown();
        platform::UnpinLocaleRecord();
    }
    // Money cells holding 7.00 over rows 2..4 of column 2 and columns 2..4 of row 2.
    void MoneyCells()
    {
        CGXStyle money;
        money.SetControl(52545).SetValue("7.00");
        grid->SetStyleRange(CGXRange(2, 2, 4, 2), money, gxOverride, 0);
        grid->SetStyleRange(CGXRange(2, 3, 2, 4), money, gxOverride, 0);
        // With the setup forgotten, Ctrl+Z can reach nothing older than the paste. It matters for
        // "zz", where the paste stores nothing that could be undone instead.
        grid->GetParam()->EmptyUndoList();
    }
    std::vector<std::string> Values(const std::vector<std::pair<ROWCOL, ROWCOL>>& cells) const
    {
        std::vector<std::string> out;
        for (auto [r, c] : cells)
            out.push_back(grid->GetValueRowCol(r, c));
        return out;
    }
};

TEST_F(PasteRefusal, ARefusedTextStopsThePasteIsSaidOnceAndUndoTakesBackTheRest)
{
    using Cells = std::vector<std::pair<ROWCOL, ROWCOL>>;
    struct Case {
        // A line break moves one row down, a tab one column right.
        const char* pasted;
        Cells cells;
        // A third cell left at 7.00 shows the stop, since its "3" is accepted in the last case.
        std::vector<std::string> after;
        const char* refusedAt; // empty when every text is taken
    } cases[] = {
        {"1\r\nabc\r\n3", {{2, 2}, {3, 2}, {4, 2}}, {"1.00", "7.00", "7.00"}, "Row 3, column 2"},
        {"1\tabc\t3", {{2, 2}, {2, 3}, {2, 4}}, {"1.00", "7.00", "7.00"}, "Row 2, column 3"},
        {"zz\r\n5", {{2, 2}, {3, 2}}, {"7.00", "7.00"}, "Row 2, column 2"},
        {"1\r\n2\r\n3", {{2, 2}, {3, 2}, {4, 2}}, {"1.00", "2.00", "3.00"}, ""},
    };
    for (const Case& c : cases) {
        MoneyCells();
        const std::vector<std::string> before = Values(c.cells);
        // Warnings pile up over the cases, as they share one grid, so the difference is checked.
        const std::size_t warnings = grid->Warnings().size();
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        grid->SetCurrentCell(2, 2, 0);
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Values(c.cells), c.after) << c.pasted;
        const std::string refusedAt = c.refusedAt;
        if (refusedAt.empty()) {
            EXPECT_EQ(grid->Warnings().size(), warnings) << c.pasted;
        } else {
            ASSERT_EQ(grid->Warnings().size(), warnings + 1) << c.pasted;
            const std::string& said = grid->Warnings().back();
            EXPECT_NE(said.find(refusedAt), std::string::npos) << said;
            const std::string field = std::string(c.pasted).find("abc") != std::string::npos ? "\"abc\"" : "\"zz\"";
            EXPECT_NE(said.find(field), std::string::npos) << said;
            EXPECT_NE(said.find("stopped"), std::string::npos) << said;
        }
        // Undo takes back what the paste stored, and nothing else.
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Values(c.cells), before) << c.pasted;
    }
}

TEST_F(PasteRefusal, ALongRefusedTextIsShortenedInTheMessage)
{
    MoneyCells();
    const std::string pasted = "1\r\n" + std::string(500, 'q') + "\r\n3";
    QApplication::clipboard()->setText(QString::fromStdString(pasted));
    grid->SetCurrentCell(2, 2, 0);
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(grid->Warnings().size(), 1u);
    // The 500 letters alone would exceed this limit.
    EXPECT_LT(grid->Warnings().back().size(), 300u);
    EXPECT_NE(grid->Warnings().back().find("qqq..."), std::string::npos);
}

} // namespace
