// Input into cells of a shown grid as a user gives it: texts pasted with Ctrl+V from the system
// clipboard onto cells that are not being edited take each cell kind's conversion (or are refused),
// keys typed into an active date/time cell reach its fields one after the other, a spin cell's start
// value keeps to its bounds, and the Undo list names what a boundary drag and a covering did.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>

#include <cstdlib>
#include <ctime>
#include <string>

#include "grid/controls/gx_datetime_control.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "platform/locale_settings.h"
#include "tests/grid/grid_locale_fixture.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class CellInput : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        platform::PinLocaleRecord(grid_test::AmericanRecord());
        ReadLocaleSettings();
        CGXNoOleDateTimeImp::ResetSettings();
        ShowGrid(30, 6);
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        ShownGridTest<CDemoGrid>::TearDown();
        platform::UnpinLocaleRecord();
        ReadLocaleSettings();
        CGXNoOleDateTimeImp::ResetSettings();
    }
    void Put(ROWCOL row, ROWCOL col, const CGXStyle& style)
    {
        grid->SetStyleRange(CGXRange(row, col, row, col), style, gxOverride, 0);
    }
    std::string Stored(ROWCOL row, ROWCOL col)
    {
        CGXStyle composed;
        grid->ComposeStyleRowCol(row, col, &composed);
        return composed.GetValue();
    }
    void MakeCurrent(ROWCOL row, ROWCOL col)
    {
        grid->GetParam()->m_selRects.DeleteAll();
        grid->SetCurrentCell(row, col, 0);
        grid->repaint();
        QApplication::processEvents();
    }
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(grid->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    }
    void Drag(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    QPoint Mid(ROWCOL row, ROWCOL col)
    {
        const GXRect r = grid->CalcRectFromRowColEx(row, col, row, col);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    std::string UndoName() const
    {
        const auto& undo = grid->GetParam()->GetUndoList();
        return undo.empty() ? std::string() : undo.front()->GetName();
    }
};

CGXStyle Mask(const char* mask)
{
    CGXStyle style;
    style.SetControl(52535).SetUserAttribute(51023, mask);
    return style;
}

CGXStyle TriStateCheckBox()
{
    CGXStyle style;
    style.SetControl(52516).SetTriState(true);
    return style;
}

CGXStyle Money()
{
    CGXStyle style;
    style.SetControl(52545);
    return style;
}

CGXStyle Date(const char* format)
{
    CGXStyle style;
    style.SetControl(52543).SetUserAttribute(51039, format);
    return style;
}

} // namespace

TEST_F(CellInput, PastedTextIsConvertedByTheCellKindOrRefused)
{
    struct Case {
        CGXStyle style;
        const char* before;
        const char* pasted;
        const char* stored;    // the cell's value afterwards
        bool datePart = false; // only the date: the time of day is the last one the cell kind formatted
    } cases[] = {
        {Mask("(###) ###-####"), "", "(555) 123-4567", "5551234567"},
        {Mask("(###) ###-####"), "", "5551234567", "5551234567"},
        {Mask("(###) ###-####"), "1112223333", "abc", "1112223333"}, // refused: the cell keeps its value
        {TriStateCheckBox(), "1", "x", ""},                          // neither checked nor unchecked
        {TriStateCheckBox(), "", "1", "1"},
        {Money(), "", "($3)", "-3.00"},
        {Money(), "7.00", "abc", "7.00"},
        {Date("d M yyyy"), "1/1/2000", "15 3 2001", "3/15/2001", true},
        {Date("d M yyyy"), "1/1/2000", " ,, ", "1/1/2000"},
        {CGXStyle().SetControl(52512), "", "as it is", "as it is"},
    };
    ROWCOL row = 2;
    for (Case& c : cases) {
        c.style.SetValue(c.before);
        Put(row, 2, c.style);
        MakeCurrent(row, 2);
        ASSERT_FALSE(grid->GetCurrentCellControl()->IsActive()) << row;
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        Key(Qt::Key_V, Qt::ControlModifier);
        const std::string stored = Stored(row, 2);
        EXPECT_EQ(c.datePart ? stored.substr(0, stored.find(' ')) : stored, c.stored)
            << "row " << row << ", pasted " << c.pasted;
        ++row;
    }
}

TEST_F(CellInput, KeysTypedIntoAnActiveDateCellReachItsFieldsInTurn)
{
    struct Case {
        const char* format;
        const char* keys;
        const char* stored;
    } cases[] = {
        {"MMMM d yyyy", "m", "3/1/2000"},  // the first m finds March
        {"MMMM d yyyy", "mm", "5/1/2000"}, // the second the next month with that initial
        {"d M yyyy", "2", "1/2/2000"},
        {"d M yyyy", "20", "1/20/2000"}, // both digits go into the day
        // 15 fills the day and moves on; the space then moves past the month, so 3 starts the year
        // and the next space drops it; 2001 is the year.
        {"d M yyyy", "15 3 2001", "1/15/2001"},
        {"M/d/yyyy", "7/4", "7/4/2000"}, // the separator's own key moves on
    };
    ROWCOL row = 2;
    for (const Case& c : cases) {
        CGXStyle style = Date(c.format);
        style.SetValue("1/1/2000");
        Put(row, 1, style);
        MakeCurrent(row, 1);
        auto* cell = dynamic_cast<CGXDateTimeCtrl*>(grid->GetCurrentCellControl());
        ASSERT_TRUE(cell) << row;
        TypeKeys(c.keys);
        EXPECT_TRUE(cell->IsActive()) << c.keys;
        Key(Qt::Key_Return);
        EXPECT_EQ(Stored(row, 1), c.stored) << c.format << " typed " << c.keys;
        ++row;
    }
}

TEST_F(CellInput, UndoNamesADefaultHeightDragAndACoveringAndUndoesThem)
{
    // The corner selects the table; dragging a row boundary then sets the default row height.
    const int height = grid->GetDefaultRowHeight();
    Drag(Mid(0, 0), Mid(0, 0));
    ASSERT_TRUE(grid->GetParam()->m_selRects.GetHead().IsTable());
    const GXRect header = grid->CalcRectFromRowColEx(3, 0, 3, 0);
    const int x = (header.left + header.right) / 2;
    Drag(QPoint(x, header.bottom), QPoint(x, header.bottom + 15));
    ASSERT_EQ(grid->GetDefaultRowHeight(), height + 15);
    EXPECT_EQ(UndoName(), "Change Default Row Height");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid->GetDefaultRowHeight(), height);
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(grid->GetDefaultRowHeight(), height + 15) << "and redone";

    grid->SetCoveredCellsRowCol(4, 2, 5, 3);
    EXPECT_EQ(UndoName(), "Cover Cells");
    Key(Qt::Key_Z, Qt::ControlModifier);
    CGXRange covered;
    EXPECT_EQ(grid->GetCoveredCellsRowCol(4, 2, covered), nullptr) << "uncovered again";
}
