// The size a cell needs is measured over the block it spans, wherever the cell lies: a check box
// or rich-text cell covering two columns fits its row as one cell as wide as both, shown or
// scrolled out of view; an auto-size edit cell typed into grows its covered block as a wide cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

constexpr const char* kText = "a label long enough to wrap over several lines in a narrow column";

class SpanSizes : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        ShowGrid(100, 6);
        // Columns 2 and 3 together are as wide as column 5.
        grid->SetColWidth(2, 3, 70);
        grid->SetColWidth(5, 5, 140);
        grid->SetCurrentCell(1, 1, 0);
    }
    enum class Place { Shown, Above, Below };
    // Fits row `row` to its cells with the row scrolled as told, and answers its height.
    int FitRow(ROWCOL row, Place place)
    {
        if (place == Place::Shown)
            grid->ScrollCellInView(row, 1);
        else
            grid->SetTopRow(place == Place::Above ? row + 20 : 1);
        QApplication::processEvents();
        const bool shown = row >= grid->GetTopRow() && row <= grid->GetLastVisibleRow();
        EXPECT_EQ(shown, place == Place::Shown) << "row " << row;
        grid->ResizeRowHeightsToFit(CGXRange(row, 1, row, grid->GetColCount()), true);
        return grid->GetRowHeight(row);
    }
};

TEST_F(SpanSizes, CheckBoxAndRichTextCellsFitTheirRowOverTheirSpanWhereverTheyLie)
{
    CGXStyle checkBox, richText;
    checkBox.SetControl(52516).SetChoiceList(kText).SetWrapText(true).SetValue("1");
    richText.SetControl(52534).SetValue(std::string("{") + kText + "}");
    struct Kind {
        const char* name;
        const CGXStyle& style;
    } kinds[] = {{"check box", checkBox}, {"rich text", richText}};
    ROWCOL row = 30;
    for (const Kind& kind : kinds) {
        // The measure: the same cell alone in the wide column, shown.
        grid->SetStyleRange(CGXRange(row, 5, row, 5), kind.style, gxOverride, 0);
        const int wide = FitRow(row, Place::Shown);
        EXPECT_GT(wide, 2 * grid->GetDefaultRowHeight()) << kind.name << ": the text wraps";
        row += 2;
        for (bool covered : {false, true}) {
            for (Place place : {Place::Shown, Place::Above, Place::Below}) {
                if (covered) {
                    grid->SetStyleRange(CGXRange(row, 2, row, 2), kind.style, gxOverride, 0);
                    ASSERT_TRUE(grid->SetCoveredCellsRowCol(row, 2, row, 3));
                } else {
                    grid->SetStyleRange(CGXRange(row, 5, row, 5), kind.style, gxOverride, 0);
                }
                EXPECT_EQ(FitRow(row, place), wide) << kind.name << (covered ? ", covered" : ", alone")
                                                    << ", place " << static_cast<int>(place);
                row += 2;
            }
        }
    }
}

TEST_F(SpanSizes, AnAutoSizeEditCellGrowsItsCoveredBlockAsOneWideCell)
{
    const std::string typed = "a long text that cannot fit the cell as it is now, not even twice";
    for (bool wrap : {true, false}) {
        CGXStyle style;
        style.SetWrapText(wrap).SetAutoSize(true).SetValue("x");
        // The same typing into the wide column alone, and into the covered block of two columns.
        const ROWCOL alone = wrap ? 4 : 8, block = wrap ? 6 : 10;
        grid->SetStyleRange(CGXRange(alone, 5, alone, 5), style, gxOverride, 0);
        grid->SetStyleRange(CGXRange(block, 2, block, 2), style, gxOverride, 0);
        ASSERT_TRUE(grid->SetCoveredCellsRowCol(block, 2, block, 3));
        for (auto [row, col] : {std::pair{alone, ROWCOL{5}}, std::pair{block, ROWCOL{2}}}) {
            grid->SetCurrentCell(row, col, 0);
            Key(Qt::Key_F2);
            grid->repaint();
            TypeKeys(typed);
            Key(Qt::Key_Escape);
        }
        if (wrap) {
            EXPECT_GT(grid->GetRowHeight(alone), grid->GetDefaultRowHeight());
            EXPECT_EQ(grid->GetRowHeight(block), grid->GetRowHeight(alone));
            EXPECT_EQ(grid->GetColWidth(2) + grid->GetColWidth(3), 140);
        } else {
            EXPECT_GT(grid->GetColWidth(5), 140);
            EXPECT_EQ(grid->GetColWidth(2), 70) << "the block's last column takes what it lacks";
            EXPECT_EQ(grid->GetColWidth(2) + grid->GetColWidth(3), grid->GetColWidth(5));
            EXPECT_EQ(grid->GetRowHeight(block), grid->GetDefaultRowHeight());
        }
    }
}

} // namespace
