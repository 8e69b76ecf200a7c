// The combo-box cells in a grid window offscreen, driven by real keys and clicks: the value modes
// of the grid's own combo box, its popup list (accept, Escape, Tab, a click outside), the
// check-list combo's bit mask and the tabbed combo's key and text columns, completion and shared
// lookups; long lists and lines stay bounded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "grid/controls/gx_check_list_combo_box.h"
#include "grid/controls/gx_combo_box.h"
#include "grid/controls/gx_combo_box_wnd.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/controls/gx_tabbed_combo_box.h"
#include "grid/controls/gx_tabbed_combo_box_wnd.h"
#include "grid/engine/ui/gx_combo_window_qt.h"
#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QLineEdit>
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_child.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_platform_hooks.h"
#include "grid/engine/ui/gx_drop_down_list_qt.h"
#include "platform/qt/painter_context.h"
#include "platform/sys_colors.h"
#include "platform/messages.h"
#include "platform/system_metrics.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/support/wait_for.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

const char* const kColours = "Red\nGreen\nBlue";

class ComboCells : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override { ShowGrid(20, 6); }
    void Style(ROWCOL row, ROWCOL col, const CGXStyle& style)
    {
        grid->SetStyleRange(CGXRange(row, col, row, col), style, gxOverride, 0);
    }
    template <class Control> Control* Current(ROWCOL row, ROWCOL col)
    {
        grid->SetCurrentCell(row, col, 0);
        grid->repaint();
        QApplication::processEvents();
        return dynamic_cast<Control*>(grid->GetCurrentCellControl());
    }
    static CGXStyle Combo(unsigned id, const std::string& choices, const std::string& value = std::string())
    {
        CGXStyle s;
        s.SetControl(id).SetChoiceList(choices);
        s.SetValue(value);
        return s;
    }
    static QListWidget* List(CGXComboBox* c)
    {
        auto* list = dynamic_cast<CGXGridCombo*>(c->GetDropDown());
        return list ? list->GetListWidget() : nullptr;
    }
    // Alt+Down on the current cell opens its list.
    void Open() { Key(Qt::Key_Down, Qt::AltModifier); }
    std::string Value(ROWCOL row, ROWCOL col) { return grid->GetValueRowCol(row, col); }
    std::string Edit(CGXControl* c)
    {
        std::string text;
        c->GetCurrentText(text);
        return text;
    }
};

} // namespace

TEST_F(ComboCells, TypedTextIsStoredAsTheModeAsks)
{
    struct Case {
        unsigned id;
        const char* typed;
        const char* stored;
    } cases[] = {
        {52527, "gr", "Green"}, // text-fit
        {52532, "gr", "1"},     // index 0-based, the line shown
        {52531, "gr", "2"},     // index 1-based, the line shown
        {52517, "gr", "gr"},    // plain
        {52525, "gr", "gr"},    // index modes keep typed text
        {52527, "xyz", "old"},  // refused where the text must fit
        {52532, "xyz", "old"},
    };
    ROWCOL row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
        Style(row, 2, Combo(c.id, kColours, "old"));
        ASSERT_NE(Current<CGXComboBox>(row, 2), nullptr);
        Type(QString::fromLatin1(c.typed));
        Key(Qt::Key_Return);
        EXPECT_EQ(Value(row, 2), c.stored);
        ++row;
    }
}

TEST_F(ComboCells, DisplayChoiceModesShowTheLineOfTheStoredIndex)
{
    Style(1, 2, Combo(52531, kColours));
    auto* combo = Current<CGXComboBox>(1, 2);
    ASSERT_NE(combo, nullptr);
    CGXStyle style = Combo(52531, kColours);
    for (auto [value, shown] : {std::pair{"2", "Green"}, {"-1", ""}, {"4", ""}, {"1", "Red"}}) {
        std::string text = value;
        const std::string raw = value;
        combo->GetControlText(text, 1, 2, &raw, style);
        EXPECT_EQ(text, shown) << value;
    }
    std::string text = "x";
    const std::string empty;
    EXPECT_FALSE(combo->GetControlText(text, 1, 2, &empty, style));
    EXPECT_EQ(text, "");
}

TEST_F(ComboCells, DropDownHeightPlacementAndScreenEdges)
{
    const GXRect desktop{0, 0, 800, 600};
    const GXRect cell{100, 100, 180, 120};
    struct Case {
        GXRect list;
        int count;
        GXRect placed;
    } cases[] = {
        {{100, 120, 180, 220}, 3, {100, 120, 180, 176}},  // 3 × 16 + 16 / 2
        {{100, 120, 180, 220}, 20, {100, 120, 180, 220}}, // the drop-down height
        {{100, 120, 300, 220}, 3, {100, 120, 300, 176}},  // wider list, room on the right
        {{700, 120, 900, 220}, 3, {580, 120, 780, 176}},  // right edge: ends at the cell's right
        {{100, 560, 180, 660}, 20, {100, 440, 180, 540}}, // bottom: above the cell
    };
    for (const Case& c : cases) {
        GXRect cellAt = cell;
        if (c.list.left == 700)
            cellAt = GXRect{700, 100, 780, 120};
        if (c.list.top == 560)
            cellAt = GXRect{100, 540, 180, 560};
        EXPECT_EQ(CGXComboBox::PlaceDropDown(c.list, cellAt, c.count, 16, 16, desktop), c.placed);
    }
}

TEST_F(ComboCells, ListAcceptsEscapesAndTabsWithRealKeys)
{
    Style(1, 2, Combo(52517, kColours, "Red"));
    Style(1, 3, Combo(52517, kColours, "Red"));
    auto* combo = Current<CGXComboBox>(1, 2);
    ASSERT_NE(combo, nullptr);

    // Accept: Down moves to Green (shown at once), Enter accepts and keeps the cell active.
    Open();
    ASSERT_TRUE(combo->IsDroppedDown());
    EXPECT_TRUE(QApplication::activeWindow() == grid.get()) << "the popup never takes the activation";
    EXPECT_EQ(List(combo)->currentRow(), 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(Edit(combo), "Green");
    Key(Qt::Key_Return);
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_TRUE(combo->IsActive());
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(1, 2), "Green");

    // Escape keeps a selection already moved into the edit.
    Current<CGXComboBox>(1, 2);
    Open();
    Key(Qt::Key_Down); // Blue
    Key(Qt::Key_Escape);
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_TRUE(combo->IsActive());
    EXPECT_EQ(Edit(combo), "Blue");
    EXPECT_TRUE(combo->GetModify());

    // Tab accepts and then moves the current cell.
    Current<CGXComboBox>(1, 3);
    Open();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(Value(1, 3), "Blue");
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(col, 4u);
}

TEST_F(ComboCells, ShiftTabInTheListAcceptsAndMovesToThePreviousCell)
{
    Style(1, 3, Combo(52517, kColours, "Red"));
    auto* combo = Current<CGXComboBox>(1, 3);
    Open();
    ASSERT_TRUE(combo->IsDroppedDown());
    Key(Qt::Key_Down);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(Value(1, 3), "Green");
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(col, 2u);
}

TEST_F(ComboCells, EscapeInTheListOfAGridNoLongerActiveDiscardsWhatItShowed)
{
    Style(1, 2, Combo(52517, kColours, "Red"));
    auto* combo = Current<CGXComboBox>(1, 2);
    Open();
    Key(Qt::Key_Down); // Green shown in the cell
    ASSERT_EQ(Edit(combo), "Green");
    grid->OnActivateGrid(false); // another window of the program became active
    Key(Qt::Key_Escape);
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_FALSE(combo->IsActive());
    EXPECT_FALSE(combo->GetModify());
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(1, 2), "Red");
}

TEST_F(ComboCells, ClickOutsideClosesThePopupAndAClickOnALineAccepts)
{
    Style(1, 2, Combo(52517, kColours, "Red"));
    auto* combo = Current<CGXComboBox>(1, 2);
    Open();
    QListWidget* list = List(combo);
    ASSERT_NE(list, nullptr);
    const QPoint line = list->visualItemRect(list->item(2)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, line);
    QApplication::processEvents();
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(Edit(combo), "Blue");

    // A click outside: Qt closes the popup; the posted message closes the list keeping the edit.
    Open();
    ASSERT_TRUE(combo->IsDroppedDown());
    QWidget* popup = dynamic_cast<CGXGridCombo*>(combo->GetDropDown())->GetPopup();
    popup->close();
    QApplication::processEvents();
    EXPECT_FALSE(combo->IsDroppedDown());
}

TEST_F(ComboCells, CheckListStoresTheBitMaskOfItsCheckedItems)
{
    Style(1, 2, Combo(52542, "Options\nA\nB"));
    auto* check = Current<CGXCheckListComboBox>(1, 2);
    ASSERT_NE(check, nullptr);
    std::string caption;
    for (const char* value : {"", "3", "junk"}) {
        const std::string v = value;
        check->GetControlText(caption, 1, 2, &v, Combo(52542, "Options\nA\nB"));
        EXPECT_EQ(caption, "Options");
    }
    Type("a"); // typing does nothing
    EXPECT_EQ(Value(1, 2), "");
    EXPECT_FALSE(check->IsActive());

    Open();
    ASSERT_TRUE(check->IsDroppedDown());
    List(check)->setCurrentRow(0);
    Key(Qt::Key_Space);
    Key(Qt::Key_Down);
    Key(Qt::Key_Space);
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(1, 2), "3");

    // Escape stores like Enter: B only.
    Open();
    List(check)->setCurrentRow(0);
    Key(Qt::Key_Space);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Value(1, 2), "2");
    Open();
    EXPECT_EQ(List(check)->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(List(check)->item(1)->checkState(), Qt::Checked);
    List(check)->setCurrentRow(1);
    Key(Qt::Key_Space);
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(1, 2), "");
}

// A click on another window closes the open check list, which then stores its checks as Enter does.
TEST_F(ComboCells, CheckListStoresItsChecksWhenAClickElsewhereClosesIt)
{
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(testenv::WaitForWindowExposed(&other));
    grid->activateWindow();
    grid->setFocus();
    QApplication::processEvents();
    Style(1, 2, Combo(52542, "Options\nA\nB", "1"));
    auto* check = Current<CGXCheckListComboBox>(1, 2);
    ASSERT_NE(check, nullptr);
    Open();
    ASSERT_TRUE(check->IsDroppedDown());
    List(check)->setCurrentRow(1);
    Key(Qt::Key_Space);
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    ASSERT_TRUE(testenv::WaitFor([&] { return !check->IsDroppedDown(); }));
    EXPECT_EQ(Value(1, 2), "3");
}

TEST_F(ComboCells, CheckListReadsMasksFromTheHighBitUp)
{
    std::string choices = "Caption";
    for (int i = 0; i < 34; ++i)
        choices += "\nitem " + std::to_string(i);
    Style(1, 2, Combo(52542, choices, "2147483648")); // the 32nd item
    auto* check = Current<CGXCheckListComboBox>(1, 2);
    Open();
    QListWidget* list = List(check);
    ASSERT_EQ(list->count(), 34);
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ(list->item(i)->checkState() == Qt::Checked, i == 31) << i;
    list->setCurrentRow(0);
    Key(Qt::Key_Space);
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(1, 2), "2147483649");
    struct {
        const char* value;
        std::uint32_t mask;
    } parses[] = {{"4294967295", 0xFFFFFFFFu}, {"4294967296", 0}, {"abc", 0}, {"-1", 0}, {" 5", 5}};
    for (const auto& p : parses)
        EXPECT_EQ(CGXCheckListComboBox::ParseMask(p.value), p.mask) << p.value;
}

namespace {
CGXStyle Tabbed(const std::string& choices, int key, int text, const std::string& value = std::string())
{
    CGXStyle s;
    s.SetControl(52541).SetChoiceList(choices).SetValue(value);
    s.SetUserAttribute(51028, std::to_string(key));
    s.SetUserAttribute(51029, std::to_string(text));
    return s;
}
} // namespace

TEST_F(ComboCells, TabbedComboStoresTheKeyAndShowsTheText)
{
    Style(1, 2, Tabbed("a\t1\nb\t2", 1, 0, "1"));
    auto* tabbed = Current<CGXTabbedComboBox>(1, 2);
    ASSERT_NE(tabbed, nullptr);
    EXPECT_EQ(Edit(tabbed), "a");
    Open();
    ASSERT_TRUE(tabbed->IsDroppedDown());
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(1, 2), "2");
    std::string shown;
    const std::string two = "2";
    tabbed->GetControlText(shown, 1, 2, &two, Tabbed("a\t1\nb\t2", 1, 0));
    EXPECT_EQ(shown, "b");

    // Typing completes from the text column with the completed part selected.
    Style(2, 2, Tabbed("apple\tA\nbanana\tB", 1, 0, "A"));
    auto* other = Current<CGXTabbedComboBox>(2, 2);
    Type("b");
    EXPECT_EQ(Edit(other), "banana");
    int start = 0, end = 0;
    other->GetEditBox()->GetSel(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 6);
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(2, 2), "B");
}

TEST_F(ComboCells, TabbedTitlesWidthsAndSharedMaps)
{
    const std::vector<int> measured{30, 40, 50};
    EXPECT_EQ(CGXTabbedComboBox::ColumnWidths(measured, "50,,80", true, 0), (std::vector<int>{50, 80, 54}));
    EXPECT_EQ(CGXTabbedComboBox::ColumnWidths(measured, "", false, 1), (std::vector<int>{0, 44, 0}));
    // Numbers count only from where the text stands: one that starts with no number sets none.
    EXPECT_EQ(CGXTabbedComboBox::ColumnWidths(measured, ",50", true, 0), (std::vector<int>{34, 44, 54}));
    EXPECT_EQ(CGXTabbedComboBox::ColumnWidths(measured, "60 x", true, 0), (std::vector<int>{60, 44, 54}));

    CGXStyle titled = Tabbed("Name\tCode\nx\t1\ny\t2", 1, 0, "Code");
    titled.SetUserAttribute(51031, "1");
    Style(1, 2, titled);
    auto* tabbed = Current<CGXTabbedComboBox>(1, 2);
    EXPECT_EQ(Edit(tabbed), ""); // the titles line is no choice
    Open();
    auto* list = dynamic_cast<CGXGridCombo*>(tabbed->GetDropDown());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetListWidget()->count(), 2);
    EXPECT_TRUE(list->GetHeader()->isVisible());
    EXPECT_EQ(list->GetHeader()->mapToGlobal(QPoint(0, 0)).y() + list->GetHeader()->height(),
              list->GetListWidget()->mapToGlobal(QPoint(0, 0)).y());
    Key(Qt::Key_Escape);
    // The tab stops made for a count and set one by one (an index outside them changes nothing).
    tabbed->SetTabStopCount(3);
    tabbed->SetTabStop(1, 40);
    tabbed->SetTabStop(3, 99);
    EXPECT_EQ(tabbed->GetTabStops(), (std::vector<int>{0, 40, 0}));

    // Two cells with unique id 7 share one key map; a new choice list frees it.
    CGXStyle shared = Tabbed("a\t1\nb\t2", 1, 0, "2");
    shared.SetUserAttribute(51055, "7");
    Style(3, 2, shared);
    Style(4, 2, shared);
    ASSERT_NE(Current<CGXTabbedComboBox>(3, 2), nullptr);
    ASSERT_NE(Current<CGXTabbedComboBox>(4, 2), nullptr);
    CGXGridParam* param = grid->GetParam();
    ASSERT_EQ(param->m_keyChoiceMaps.count(7), 1u);
    EXPECT_EQ(param->m_keyChoiceMaps.at(7).size(), 2u);
    const int counter = param->m_nChoiceMapCounter;
    CGXStyle changed;
    changed.SetChoiceList("c\t3");
    grid->SetStyleRange(CGXRange(4, 2, 4, 2), changed, gxOverride, 0);
    EXPECT_GT(param->m_nChoiceMapCounter, counter);
}

TEST_F(ComboCells, LongListsAndLinesStayBounded)
{
    std::string many, wide(10000, 'w');
    for (int i = 0; i < 10000; ++i)
        many += "line " + std::to_string(i) + "\t" + std::to_string(i) + "\n";
    struct Case {
        unsigned id;
        std::string choices, value;
    } cases[] = {
        {52517, many, "line 9999"},
        {52531, wide + "\n" + wide, "2"},
        {52541, many, "9999"},
        {52541, "\t\t\t\n\t", "nothing"},
        {52542, "caption\n" + wide, "99999999999999999999"},
    };
    ROWCOL row = 1;
    for (const Case& c : cases) {
        CGXStyle s = Combo(c.id, c.choices, c.value);
        if (c.id == 52541)
            s.SetUserAttribute(51028, "1");
        Style(row, 2, s);
        auto* combo = Current<CGXComboBox>(row, 2);
        ASSERT_NE(combo, nullptr);
        Open();
        EXPECT_TRUE(combo->IsDroppedDown());
        QWidget* popup = dynamic_cast<CGXGridCombo*>(combo->GetDropDown())->GetPopup();
        EXPECT_LE(popup->height(), 100 + 40);
        Key(Qt::Key_Escape);
        EXPECT_FALSE(combo->IsDroppedDown());
        ++row;
    }
}

TEST_F(ComboCells, WindowComboIndexBaseAndTypedValues)
{
    Style(1, 2, Combo(52528, "one\ntwo\nthree\nfour", "3"));
    auto* combo = Current<CGXComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->GetComboWindow(), nullptr);
    combo->m_nIndexValue = 1;
    combo->Init(1, 2);
    EXPECT_EQ(combo->GetComboWindow()->GetCurSel(), 2);
    std::string value;
    EXPECT_TRUE(combo->GetValue(value));
    EXPECT_EQ(value, "3");
    Style(2, 2, Combo(52528, "one\ntwo\nthree\nfour", "9"));
    Current<CGXComboBoxWnd>(2, 2);
    EXPECT_EQ(combo->GetComboWindow()->GetCurSel(), -1);
    EXPECT_EQ(combo->GetComboWindow()->GetEditText(), "9"); // a drop-down shows what matches nothing
    combo->m_nIndexValue = -1;
}

TEST_F(ComboCells, AWindowComboTakesNoMoreCharactersThanTheCellsMaximumLength)
{
    CGXStyle limited = Combo(52528, "one\ntwo", "");
    limited.SetMaxLength(3);
    Style(1, 2, limited);
    Style(2, 2, Combo(52528, "one\ntwo", ""));
    for (ROWCOL row : {ROWCOL(1), ROWCOL(2)}) {
        auto* combo = Current<CGXComboBoxWnd>(row, 2);
        ASSERT_NE(combo, nullptr);
        Key(Qt::Key_Home);
        ASSERT_TRUE(combo->IsActive());
        grid->repaint();
        QApplication::processEvents();
        TypeKeys("abcdef");
        grid->SetCurrentCell(10, 1, 0);
    }
    EXPECT_EQ(Value(1, 2), "abc") << "the typed text stops at the cell's maximum length";
    EXPECT_EQ(Value(2, 2), "abcdef") << "a cell without one keeps no limit from the cell before";
}

TEST_F(ComboCells, DropDownListStepsByInitialAndDeleteEmptiesTheCell)
{
    const std::string fruit = "apple\nbanana\navocado\ncherry";
    struct {
        const char* value;
        const char* typed;
        int selected;
    } cases[] = {
        {"apple", "a", 2}, {"avocado", "a", 0}, {"cherry", "a", 0}, {"banana", "c", 3}, {"apple", "z", 0}};
    ROWCOL row = 1;
    for (const auto& c : cases) {
        Style(row, 2, Combo(52529, fruit, c.value));
        auto* combo = Current<CGXComboBoxWnd>(row, 2);
        ASSERT_NE(combo, nullptr);
        Type(c.typed);
        EXPECT_EQ(combo->GetComboWindow()->GetCurSel(), c.selected) << c.value << " " << c.typed;
        ++row;
    }
    Style(9, 2, Combo(52529, fruit, "banana"));
    auto* combo = Current<CGXComboBoxWnd>(9, 2);
    Key(Qt::Key_Home); // activates
    ASSERT_TRUE(combo->IsActive());
    Key(Qt::Key_Delete);
    EXPECT_EQ(Value(9, 2), "");
}

TEST_F(ComboCells, WindowComboTakesRoomForUpToEightRows)
{
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "item " + std::to_string(i) + "\n";
    ROWCOL row = 1;
    // The plain window combo: rows of a line and two borders and 2; the tabbed one rows of a line
    // and 2, and 3 more (and 1 for the grid line above the cell, which its window covers).
    struct Case {
        unsigned id;
        std::string choices;
        int rows, perRow, more;
    };
    for (const Case& c : {Case{52529, "a\nb\nc", 3, 2 * 3 + 2, 0}, Case{52529, twenty, 8, 2 * 3 + 2, 0},
                          Case{52540, "a\nb\nc", 3, 2, 3 + 1}}) {
        const auto& [id, choices, rows, perRow, more] = c;
        Style(row, 2, Combo(id, choices, "b"));
        auto* combo = Current<CGXComboBoxWnd>(row, 2);
        Key(Qt::Key_Home);
        grid->repaint();
        QApplication::processEvents();
        ASSERT_TRUE(combo->IsActive());
        EXPECT_EQ(combo->GetListRows(), rows);
        const GXRect cell = grid->CalcRectFromRowCol(row, 2);
        CGXStyle style;
        grid->ComposeStyleRowCol(row, 2, &style);
        GXTextMetrics tm;
        ASSERT_TRUE(grid->GridWnd()->GetFontMetrics(style.GetFont(), 100, tm));
        EXPECT_EQ(combo->GetComboRect().Height() - combo->CGXControl::GetCellRect(row, 2, &cell).Height(),
                  rows * (tm.lineHeight + perRow) + more)
            << id;
        Key(Qt::Key_Escape);
        row += 2;
    }
}

TEST_F(ComboCells, WindowComboReplaceAllGrowsPastAnyBufferSize)
{
    const std::string text(3000, 'a');
    Style(1, 2, Combo(52528, "x", text));
    Style(1, 3, Combo(52528, "x", "xyz"));
    auto* combo = Current<CGXComboBoxWnd>(1, 3);
    ASSERT_NE(combo, nullptr);
    CGXFindReplaceState state;
    state.strFind = state.strFindUpper = "A";
    state.strReplace = "bbbb";
    EXPECT_TRUE(combo->ReplaceAll(state, 1, 2));
    EXPECT_EQ(Value(1, 2), std::string(12000, 'b'));
    EXPECT_FALSE(combo->ReplaceAll(state, 1, 3)); // nothing to replace
    EXPECT_EQ(Value(1, 3), "xyz");
}

TEST_F(ComboCells, WindowComboFindsSelectsAndReplacesInItsText)
{
    Style(1, 2, Combo(52528, "banana split\ncherry pie", "banana split"));
    Style(2, 2, Combo(52528, "banana split\ncherry pie", "cherry pie"));
    auto* combo = Current<CGXComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    CGXFindReplaceState state;
    state.strFind = "pie";
    state.strFindUpper = "PIE";
    // Another cell's shown text: found there, it becomes current and the match is selected.
    EXPECT_FALSE(combo->FindText(state, 1, 2, true, false));
    ASSERT_TRUE(combo->FindText(state, 2, 2, true, true));
    ROWCOL row = 0, col = 0;
    grid->GetCurrentCell(row, col);
    EXPECT_EQ(row, 2u);
    ASSERT_TRUE(combo->IsActive());
    std::string selected;
    EXPECT_TRUE(combo->GetSelectedText(selected));
    EXPECT_EQ(selected, "pie");
    // The replacement goes over the selection and is selected itself.
    EXPECT_TRUE(combo->ReplaceSel("tart"));
    EXPECT_EQ(Edit(combo), "cherry tart");
    combo->GetSelectedText(selected);
    EXPECT_EQ(selected, "tart");
    // From the current position on: the match at the selection start counts only when asked.
    state.strFindUpper = "TART";
    EXPECT_TRUE(combo->FindText(state, 2, 2, true, false));
    EXPECT_FALSE(combo->FindText(state, 2, 2, false, false));
    // An empty selection reads to the end of the text.
    combo->GetComboWindow()->SetEditSel(3, 3);
    combo->GetSelectedText(selected);
    EXPECT_EQ(selected, "rry tart");
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(2, 2), "cherry tart");

    // With an index base the selection reads as the index.
    Style(3, 2, Combo(52529, "one\ntwo\nthree", "two"));
    combo = Current<CGXComboBoxWnd>(3, 2);
    Key(Qt::Key_Home);
    combo->m_nIndexValue = 1;
    combo->GetSelectedText(selected);
    EXPECT_EQ(selected, "2");
    combo->m_nIndexValue = -1;
    Key(Qt::Key_Escape);
}

TEST_F(ComboCells, WindowCombosCountTheirSelectionInCharactersNotBytes)
{
    // "ü", "ö" and "ß" take two bytes each: the keys, the search and the typing work on characters.
    Style(1, 2, Combo(52528, "x", "Zürich pie"));
    Style(2, 2, Combo(52528, "x", "Größe"));
    auto* combo = Current<CGXComboBoxWnd>(2, 2);
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_End);
    grid->repaint();
    QApplication::processEvents();
    ASSERT_TRUE(combo->IsActive());
    Key(Qt::Key_Right); // the caret is after the last character: the current cell moves on
    ROWCOL row = 0, col = 0;
    grid->GetCurrentCell(row, col);
    EXPECT_EQ(col, 3u);

    CGXFindReplaceState state;
    state.strFind = "pie";
    state.strFindUpper = "PIE";
    ASSERT_TRUE(combo->FindText(state, 1, 2, true, true));
    std::string selected;
    EXPECT_TRUE(combo->GetSelectedText(selected));
    EXPECT_EQ(selected, "pie");
    EXPECT_TRUE(combo->ReplaceSel("tart"));
    EXPECT_EQ(Edit(combo), "Zürich tart");
    combo->GetSelectedText(selected);
    EXPECT_EQ(selected, "tart");
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(1, 2), "Zürich tart");

    // The multi-column kind completes a typed beginning that holds such a character.
    CGXStyle towns = Combo(52539, "Name\tCode\nZug\tZG\nZürich\tZH", "ZG");
    towns.SetUserAttribute(51028, "1").SetUserAttribute(51029, "0").SetUserAttribute(51031, "1");
    Style(3, 2, towns);
    auto* tabbed = Current<CGXTabbedComboBoxWnd>(3, 2);
    ASSERT_NE(tabbed, nullptr);
    Key(Qt::Key_Home);
    grid->repaint();
    QApplication::processEvents();
    ASSERT_TRUE(tabbed->IsActive());
    auto* window = dynamic_cast<CGXComboWindowQt*>(tabbed->GetComboWindow());
    ASSERT_NE(window, nullptr);
    tabbed->GetComboWindow()->SetFocus();
    QApplication::processEvents();
    window->GetWidget()->lineEdit()->selectAll();
    Type(QString::fromUtf8("Zü"));
    EXPECT_EQ(window->GetWidget()->lineEdit()->text(), QString::fromUtf8("Zürich"));
    EXPECT_EQ(window->GetWidget()->lineEdit()->selectedText(), "rich");
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(3, 2), "ZH");
}

TEST_F(ComboCells, WindowComboSizesFitsTheTextAndOpensOnADoubleClick)
{
    Style(1, 2, Combo(52529, "a\nquite a long line of choice\nb", "a"));
    auto* combo = Current<CGXComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    CGXStyle style;
    grid->ComposeStyleRowCol(1, 2, &style);
    auto dc = platform::PainterContext::CreateImageContext(10, 10, 96, 96);
    const platform::Size size = combo->CalcSize(*dc, 1, 2, style, nullptr, false);
    combo->LoadFont(*dc, style);
    EXPECT_GE(size.cx, dc->GetTextExtent("quite a long line of choice").cx + 19)
        << "the widest line and the button";

    // Fit to text: in a tall cell the button takes the text's height, centred.
    grid->SetRowHeight(2, 2, 60);
    CGXStyle centred = Combo(52529, "x\ny", "x");
    centred.SetVerticalAlignment(platform::DT_VCENTER);
    Style(2, 2, centred);
    combo->m_bFitToText = true;
    combo = Current<CGXComboBoxWnd>(2, 2);
    combo->Init(2, 2);
    const GXRect cell = combo->CGXControl::GetCellRect(2, 2);
    const GXRect button = combo->GetChild(0)->GetRect();
    GXTextMetrics tm;
    ASSERT_TRUE(grid->GridWnd()->GetFontMetrics(style.GetFont(), 100, tm));
    EXPECT_EQ(button.Height(), tm.lineHeight + 2 + 2 * combo->m_nBorder - 1);
    EXPECT_NEAR((button.top + button.bottom) / 2, (cell.top + cell.bottom) / 2, 2);
    Key(Qt::Key_Home);
    grid->repaint();
    QApplication::processEvents();
    EXPECT_LT(combo->GetComboRect().top, cell.top + 30) << "the window sits at the text, not the cell's top";
    EXPECT_GT(combo->GetComboRect().top, cell.top + 10);
    combo->m_bFitToText = false;
    Key(Qt::Key_Escape);

    // A double click edits and opens the list when the activation flags ask for it.
    grid->GetParam()->m_wActivateCell = 8;
    Style(4, 2, Combo(52529, "x\ny", "x"));
    combo = Current<CGXComboBoxWnd>(4, 2);
    const GXRect r = grid->CalcRectFromRowCol(4, 2);
    QTest::mouseDClick(grid.get(), Qt::LeftButton, {}, QPoint(r.left + 10, (r.top + r.bottom) / 2));
    QApplication::processEvents();
    EXPECT_TRUE(combo->IsActive());
    EXPECT_TRUE(combo->GetComboWindow()->GetDroppedState());
    combo->GetComboWindow()->ShowDropDown(false);
    grid->GetParam()->m_wActivateCell = 1;
}

TEST_F(ComboCells, TabbedWindowComboStoresTheKeyShowsTheTextAndCompletes)
{
    const std::string fruit = "Name\tCode\napple\t1\nbanana\t2\navocado\t3";
    auto tabbed = [&](unsigned id, const char* value) {
        CGXStyle s = Combo(id, fruit, value);
        s.SetUserAttribute(51028, "1").SetUserAttribute(51029, "0").SetUserAttribute(51031, "1");
        return s;
    };
    Style(1, 2, tabbed(52539, "2"));
    Style(2, 2, tabbed(52539, "3"));
    Style(3, 2, tabbed(52540, "1"));
    auto* combo = Current<CGXTabbedComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->GetComboWindow(), nullptr);
    EXPECT_FALSE(combo->m_bDropOnClick);

    // Inactive cells show the text field of their key; conversions go the other way.
    CGXStyle composed;
    grid->ComposeStyleRowCol(2, 2, &composed);
    std::string text;
    EXPECT_TRUE(combo->GetControlText(text, 2, 2, nullptr, composed));
    EXPECT_EQ(text, "avocado");
    struct Case {
        const char* typed;
        bool ok;
        const char* key;
    };
    for (const Case& c : {Case{"banana", true, "2"}, Case{"Name", false, "Name"},
                          Case{"cherry", false, "cherry"}, Case{"", true, ""}}) {
        std::string t = c.typed;
        EXPECT_EQ(combo->ConvertControlTextToValue(t, 2, 2, &composed), c.ok) << c.typed;
        EXPECT_EQ(t, c.key) << c.typed;
    }

    // The current cell: the selection field shows only the text field; the titles stay out of the list.
    Key(Qt::Key_Home);
    ASSERT_TRUE(combo->IsActive());
    auto* window = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWidget()->lineEdit()->text(), "banana");
    EXPECT_EQ(combo->GetComboWindow()->GetCount(), 3);
    EXPECT_EQ(combo->GetTitleLine(), "Name\tCode");
    // Opened: the titles in a header above the entries, the list as wide as every column.
    Key(Qt::Key_F4);
    combo->GetComboWindow()->ShowDropDown(true);
    QApplication::processEvents();
    ASSERT_NE(window->GetHeader(), nullptr);
    EXPECT_TRUE(window->GetHeader()->isVisible());
    EXPECT_GE(window->GetWidget()->view()->width(), combo->GetTotalWidth());
    EXPECT_EQ(combo->GetTabStops().size(), 1u);
    combo->GetComboWindow()->ShowDropDown(false);

    // Typing completes from the entries; a character no entry continues is refused.
    combo->GetComboWindow()->SetFocus();
    QApplication::processEvents();
    window->GetWidget()->lineEdit()->selectAll();
    Type("a");
    EXPECT_EQ(window->GetWidget()->lineEdit()->text(), "apple");
    EXPECT_EQ(window->GetWidget()->lineEdit()->selectedText(), "pple");
    Type("v");
    EXPECT_EQ(window->GetWidget()->lineEdit()->text(), "avocado");
    Type("x");
    EXPECT_EQ(window->GetWidget()->lineEdit()->text(), "avocado");
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(1, 2), "3");

    // Escape puts the cell's value back and leaves the editing.
    combo = Current<CGXTabbedComboBoxWnd>(2, 2);
    Key(Qt::Key_Home);
    ASSERT_TRUE(combo->IsActive());
    combo->GetComboWindow()->SetFocus();
    QApplication::processEvents();
    window->GetWidget()->lineEdit()->selectAll();
    Type("b");
    EXPECT_EQ(window->GetWidget()->lineEdit()->text(), "banana");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(combo->IsActive());
    EXPECT_EQ(Value(2, 2), "3");
    EXPECT_EQ(Edit(combo), "avocado");

    // The drop-down list kind: a letter steps to the entry; its key is stored.
    combo = Current<CGXTabbedComboBoxWnd>(3, 2);
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->m_bDropOnClick);
    Type("b");
    EXPECT_EQ(Edit(combo), "banana");
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(3, 2), "2");

    // Typed on the current cell before it edits: completed the same way.
    combo = Current<CGXTabbedComboBoxWnd>(2, 2);
    Type("ban");
    ASSERT_TRUE(combo->IsActive());
    EXPECT_EQ(window->GetWidget()->lineEdit()->text(), "banana");
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(2, 2), "2");
}

TEST_F(ComboCells, WhileAWindowCombosListIsOpenTheGridLeavesTheCellAlone)
{
    Style(1, 2, Combo(52528, "one\ntwo", "one"));
    auto* combo = Current<CGXComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_Home);
    ASSERT_TRUE(combo->IsActive());
    ASSERT_FALSE(GXGetLibraryState()->m_bPopupActive);
    combo->GetComboWindow()->ShowDropDown(true);
    QApplication::processEvents();
    EXPECT_TRUE(GXGetLibraryState()->m_bPopupActive);
    grid->OnActivateGrid(false);
    EXPECT_TRUE(combo->IsActive()) << "the open list keeps the cell active";
    combo->GetComboWindow()->ShowDropDown(false);
    QApplication::processEvents();
    EXPECT_FALSE(GXGetLibraryState()->m_bPopupActive);
    grid->OnActivateGrid(false);
    EXPECT_FALSE(combo->IsActive());
}

TEST_F(ComboCells, WhileACellsPopupIsOpenTheGridLeavesTheCellAlone)
{
    // The grid's own combo box with its list, a money cell with its calculator, a date cell with
    // its calendar: each opened by Alt+Down.
    Style(1, 2, Combo(52517, kColours, "Red"));
    CGXStyle money;
    money.SetControl(52545).SetValue("12").SetUserAttribute(51046, "11 1");
    Style(2, 2, money);
    CGXStyle date;
    date.SetControl(52543).SetValue("3/15/2001").SetUserAttribute(51039, "M/d/yyyy");
    Style(3, 2, date);
    for (const ROWCOL row : {1u, 2u, 3u}) {
        SCOPED_TRACE(row);
        CGXControl* control = Current<CGXControl>(row, 2);
        ASSERT_NE(control, nullptr);
        ASSERT_FALSE(GXGetLibraryState()->m_bPopupActive);
        Press(Qt::Key_Down, Qt::AltModifier);
        const QPointer<QWidget> popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(GXGetLibraryState()->m_bPopupActive);
        ASSERT_TRUE(control->IsActive());
        grid->OnActivateGrid(false);
        EXPECT_TRUE(control->IsActive()) << "the cell keeps editing";
        EXPECT_EQ(QApplication::activePopupWidget(), popup) << "and its popup stays open";
        Key(Qt::Key_Escape);
        ASSERT_TRUE(testenv::WaitFor([&] { return !QApplication::activePopupWidget(); }));
        EXPECT_FALSE(GXGetLibraryState()->m_bPopupActive) << "the popup gives the flag back";
        Key(Qt::Key_Escape);
    }
}

TEST_F(ComboCells, TabbedWindowListNearTheScreensRightEdgeAlignsWithTheCellsRightEdge)
{
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    grid->move(desk.right() - grid->width() + 1, grid->y());
    QApplication::processEvents();
    CGXStyle style = Combo(52539, "a wide first column of text\tx\tanother wide column here\nb\ty\tz", "x");
    style.SetUserAttribute(51028, "1").SetUserAttribute(51032, "300,100,300");
    grid->SetColWidth(6, 6, 80);
    Style(2, 6, style);
    auto* combo = Current<CGXTabbedComboBoxWnd>(2, 6);
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_Home);
    grid->repaint();
    QApplication::processEvents();
    combo->GetComboWindow()->ShowDropDown(true);
    QApplication::processEvents();
    auto* window = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow());
    ASSERT_NE(window, nullptr);
    QComboBox* box = window->GetWidget();
    QWidget* popup = box->view()->window();
    EXPECT_GE(popup->width(), 700);
    const int comboRight = box->mapToGlobal(QPoint(box->width(), 0)).x();
    EXPECT_NEAR(popup->x() + popup->width(), comboRight, 3) << "the list's frame may add a pixel or two";
    combo->GetComboWindow()->ShowDropDown(false);
    Key(Qt::Key_Escape);
}

// A packed 24-bit bitmap of one colour.
std::vector<std::uint8_t> SolidBitmap(int width, int height, std::uint32_t rgb)
{
    const int stride = (width * 3 + 3) & ~3;
    std::vector<std::uint8_t> dib(40 + static_cast<std::size_t>(stride * height), 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<std::uint32_t>(width));
    put32(8, static_cast<std::uint32_t>(height));
    dib[12] = 1;
    dib[14] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = dib.data() + 40 + y * stride + x * 3;
            px[0] = static_cast<std::uint8_t>(rgb & 0xFF); // blue
            px[1] = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
            px[2] = static_cast<std::uint8_t>((rgb >> 16) & 0xFF); // red
        }
    return dib;
}

TEST_F(ComboCells, BitmapFieldsOfTabbedListsAreMeasuredAndDrawnAsTheirBitmaps)
{
    GXGetDIBPool()->RemoveAll();
    GXBitmapResourceHook() = [](const GXResourceName& name) -> std::optional<std::vector<std::uint8_t>> {
        if (name.id == 20031)
            return SolidBitmap(30, 24, 0xFF0000);
        return std::nullopt;
    };
    const std::string choices = "a\t#BMP(20031)\nb\tx";
    CGXStyle style = Combo(52540, choices, "b");
    style.SetUserAttribute(51028, "0").SetUserAttribute(51029, "1");
    Style(1, 2, style);
    auto* combo = Current<CGXTabbedComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    // The bitmap column is as wide as the bitmap (plus the 4 of every measured column).
    ASSERT_EQ(combo->GetTabStops().size(), 1u);
    const int second =
        combo->GetTotalWidth() - combo->GetTabStops()[0] - platform::GetSystemMetrics(platform::SM_CXVSCROLL);
    EXPECT_EQ(second, 34);
    // Sizing a cell whose text field is a bitmap: its width and height.
    CGXStyle composed;
    grid->ComposeStyleRowCol(1, 2, &composed);
    auto dc = platform::PainterContext::CreateImageContext(10, 10, 96, 96);
    const platform::Size size = combo->CalcSize(*dc, 1, 2, composed, nullptr, false);
    EXPECT_GE(size.cx, 30);
    EXPECT_GE(size.cy, 24);
    // Opened, the entry shows the bitmap in a line tall enough for it.
    Key(Qt::Key_Home);
    auto* window = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow());
    ASSERT_NE(window, nullptr);
    combo->GetComboWindow()->ShowDropDown(true);
    QApplication::processEvents();
    QAbstractItemView* view = window->GetWidget()->view();
    EXPECT_GE(view->sizeHintForRow(0), 24);
    const QImage shot = view->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            red += shot.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_EQ(red, 30 * 24);
    combo->GetComboWindow()->ShowDropDown(false);
    Key(Qt::Key_Escape);
    GXBitmapResourceHook() = nullptr;
    GXGetDIBPool()->RemoveAll();
}

// The multi-column window combo opened under its cell, titles above the records; written only when
// PHONARA_SHOTS_DIR names a folder (run under Xvfb).
TEST_F(ComboCells, ScreenshotOfTheTabbedWindowComboOpen)
{
    const char* dir = std::getenv("PHONARA_SHOTS_DIR");
    if (!dir)
        GTEST_SKIP() << "no folder for screenshots";
    CGXStyle style = Combo(52539, "Meter\tClass\tCode\nType A\t1\tA1\nType B\t2\tB2\nType C\t1\tC1", "B2");
    style.SetUserAttribute(51028, "2").SetUserAttribute(51029, "0").SetUserAttribute(51031, "1");
    Style(3, 2, style);
    auto* combo = Current<CGXTabbedComboBoxWnd>(3, 2);
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_Home);
    grid->repaint();
    QApplication::processEvents();
    combo->GetComboWindow()->ShowDropDown(true);
    QApplication::processEvents();
    auto* window = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow());
    ASSERT_NE(window, nullptr);
    QWidget* popup = window->GetWidget()->view()->window();
    popup->repaint();
    QApplication::processEvents();
    const QPoint origin = grid->mapToGlobal(QPoint(0, 0));
    const QRect area = QRect(origin, grid->size()).united(popup->geometry());
    QPixmap screen =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (screen.isNull()) {
        screen = QPixmap(area.size());
        screen.fill(Qt::white);
        QPainter p(&screen);
        p.drawPixmap(origin - area.topLeft(), grid->grab());
        p.drawPixmap(popup->pos() - area.topLeft(), popup->grab());
    }
    screen.save(QString::fromUtf8(dir) + "/tabbed-window-combo-open.png", "PNG");
    combo->GetComboWindow()->ShowDropDown(false);
    Key(Qt::Key_Escape);
}

TEST_F(ComboCells, TabbedWindowCombosOpenByTheirButtonOrByAClickAsTheirKindSays)
{
    Style(1, 2, Combo(52539, "a\t1\nb\t2", "a"));
    Style(3, 2, Combo(52540, "a\t1\nb\t2", "a"));
    auto click = [this](ROWCOL row, bool onButton) {
        const GXRect r = grid->CalcRectFromRowCol(row, 2);
        QTest::mouseClick(grid.get(), Qt::LeftButton, {},
                          QPoint(onButton ? r.right - 8 : r.left + 5, (r.top + r.bottom) / 2));
        QApplication::processEvents();
    };
    // The drop-down kind: a click on its text leaves it; its arrow button edits it and opens the list.
    auto* combo = Current<CGXTabbedComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    click(1, false);
    EXPECT_FALSE(combo->IsActive());
    click(1, true);
    EXPECT_TRUE(combo->IsActive());
    EXPECT_TRUE(combo->GetComboWindow()->GetDroppedState());
    combo->GetComboWindow()->ShowDropDown(false);
    Key(Qt::Key_Escape);

    // The drop-down-list kind opens on a click anywhere in the cell.
    combo = Current<CGXTabbedComboBoxWnd>(3, 2);
    ASSERT_NE(combo, nullptr);
    click(3, false);
    EXPECT_TRUE(combo->IsActive());
    EXPECT_TRUE(combo->GetComboWindow()->GetDroppedState());
    combo->GetComboWindow()->ShowDropDown(false);
    Key(Qt::Key_Escape);
}

TEST_F(ComboCells, WindowCombosShowTheirButtonInOtherCellsWhenAlwaysShown)
{
    // 52528 the plain window combo, 52539 and 52540 the tabbed ones; the current cell is elsewhere.
    const unsigned ids[] = {52528, 52539, 52540};
    for (ROWCOL col = 2; col <= 4; ++col) {
        const unsigned id = ids[col - 2];
        Style(2, col, Combo(id, "a\tb\nc\td", ""));
        auto* control = dynamic_cast<CGXComboBoxWnd*>(grid->GetRegisteredControl(id));
        ASSERT_NE(control, nullptr) << id;
        control->m_bDispBtn = true;
    }
    grid->SetCurrentCell(5, 5, 0);
    grid->Redraw(GX_INVALIDATE, false);
    grid->repaint();
    QApplication::processEvents();
    const QImage shot = grid->grab().toImage();
    const std::uint32_t c = platform::GetSysColor(15); // 0x00BBGGRR
    const QRgb face = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    for (ROWCOL col = 2; col <= 4; ++col) {
        const GXRect cell = grid->CalcRectFromRowCol(2, col);
        // Inside the button, clear of its edge and its arrow: the button face.
        EXPECT_EQ(shot.pixel(cell.right - 13, cell.top + 3), face) << "control " << ids[col - 2];
    }
}

// The dropped records of the tabbed window combo are painted in the cell's colours; the selected
// record keeps the highlight.
TEST_F(ComboCells, TabbedWindowListShowsItsRecordsInTheCellsColours)
{
    CGXStyle style = Combo(52540, "a\t1\nb\t2\nc\t3", "a");
    style.SetInterior(CGXBrush().SetColor(0x00FFFF)).SetTextColor(0xFF0000); // yellow, blue text
    Style(1, 2, style);
    auto* combo = Current<CGXTabbedComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_Home);
    ASSERT_TRUE(combo->IsActive());
    grid->repaint();
    QApplication::processEvents();
    auto* window = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow());
    ASSERT_NE(window, nullptr);
    combo->GetComboWindow()->ShowDropDown(true);
    QApplication::processEvents();
    QAbstractItemView* view = window->GetWidget()->view();
    const QImage shot = view->viewport()->grab().toImage();
    ASSERT_EQ(combo->GetComboWindow()->GetCurSel(), 0);
    auto count = [&](QRect r, auto is) {
        int n = 0;
        r = r.intersected(shot.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += is(QColor(shot.pixel(x, y)));
        return n;
    };
    auto yellow = [](const QColor& c) { return c == QColor(255, 255, 0); };
    // Text is smoothed: its darkest pixels are blue.
    auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 120 && c.green() < 120; };
    for (int row : {1, 2}) {
        const QRect item = view->visualRect(view->model()->index(row, 0));
        ASSERT_FALSE(item.isEmpty());
        EXPECT_GT(count(item, yellow), item.width() * item.height() / 2) << row;
        EXPECT_GT(count(item, blue), 0) << row;
    }
    const QRect first = view->visualRect(view->model()->index(0, 0));
    EXPECT_EQ(count(first, yellow), 0);
    combo->GetComboWindow()->ShowDropDown(false);
    Key(Qt::Key_Escape);
}

// The active tabbed window combo covers the grid line above its cell and the one left of it where
// the grid draws them.
TEST_F(ComboCells, TabbedWindowComboCoversTheGridLinesItsCellShows)
{
    Style(1, 2, Combo(52539, "a\t1\nb\t2", "a"));
    CGXProperties* properties = grid->GetParam()->GetProperties();
    ASSERT_NE(properties, nullptr);
    struct Case {
        bool horz, vert;
        int dx, dy;
    };
    for (const Case& c : {Case{true, true, -1, -1}, Case{false, false, 0, 0}, Case{true, false, 0, -1},
                          Case{false, true, -1, 0}}) {
        properties->m_bDisplayHorzLines = c.horz;
        properties->m_bDisplayVertLines = c.vert;
        grid->SetCurrentCell(3, 3, 0);
        auto* combo = Current<CGXTabbedComboBoxWnd>(1, 2);
        ASSERT_NE(combo, nullptr);
        Key(Qt::Key_Home);
        ASSERT_TRUE(combo->IsActive());
        grid->repaint();
        QApplication::processEvents();
        auto* window = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow());
        ASSERT_NE(window, nullptr);
        CGXStyle composed;
        grid->ComposeStyleRowCol(1, 2, &composed);
        const GXRect cell = grid->CalcRectFromRowCol(1, 2);
        const GXRect content = combo->CGXControl::GetCellRect(1, 2, &cell, &composed);
        const QRect box = window->GetWidget()->geometry();
        EXPECT_EQ(box.left(), content.left + c.dx) << c.horz << c.vert;
        EXPECT_EQ(box.top(), content.top + c.dy) << c.horz << c.vert;
        Key(Qt::Key_Escape);
    }
    properties->m_bDisplayHorzLines = properties->m_bDisplayVertLines = true;
}

namespace {
// Where the combo boxes are pressed.
class PressRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            presses.push_back(static_cast<QMouseEvent*>(e)->position().toPoint());
        return false;
    }
    std::vector<QPoint> presses;
};
} // namespace

// The window combos open their list as a click of their own would: a click is posted to the combo
// box: on its own arrow where the cell's arrow button was clicked (and where a click opens a tabbed
// drop-down-list cell), at its corner where a click opens a plain drop-down-list cell.
TEST_F(ComboCells, WindowCombosOpenThroughAClickPostedToTheComboBox)
{
    struct Case {
        unsigned id;
        bool onButton, atArrow;
    };
    ROWCOL row = 1;
    for (const Case& c : {Case{52528, true, true}, Case{52529, false, false}, Case{52539, true, true},
                          Case{52540, false, true}}) {
        Style(row, 2, Combo(c.id, "a\t1\nb\t2\nc\t3", "a"));
        auto* combo = Current<CGXComboBoxWnd>(row, 2);
        ASSERT_NE(combo, nullptr) << c.id;
        auto* window = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow());
        ASSERT_NE(window, nullptr);
        PressRecorder recorder;
        window->GetWidget()->installEventFilter(&recorder);
        const GXRect r = grid->CalcRectFromRowCol(row, 2);
        QTest::mouseClick(grid.get(), Qt::LeftButton, {},
                          QPoint(c.onButton ? r.right - 8 : r.left + 5, (r.top + r.bottom) / 2));
        EXPECT_TRUE(testenv::WaitFor([&] { return combo->GetComboWindow()->GetDroppedState(); })) << c.id;
        EXPECT_TRUE(window->GetWidget()->isVisible()) << c.id << ": the list drops from a shown combo box";
        ASSERT_EQ(recorder.presses.size(), 1u) << c.id;
        const QPoint at = recorder.presses[0];
        if (c.atArrow) {
            QStyleOptionComboBox option;
            option.initFrom(window->GetWidget());
            option.editable = window->GetWidget()->isEditable();
            option.subControls = QStyle::SC_All;
            EXPECT_EQ(window->GetWidget()->style()->hitTestComplexControl(QStyle::CC_ComboBox, &option, at,
                                                                          window->GetWidget()),
                      QStyle::SC_ComboBoxArrow)
                << c.id << " pressed at " << at.x() << "," << at.y();
        } else {
            EXPECT_EQ(at, QPoint(0, 0)) << c.id;
        }
        window->GetWidget()->removeEventFilter(&recorder);
        combo->GetComboWindow()->ShowDropDown(false);
        Key(Qt::Key_Escape);
        row += 2;
    }
}

// The arrow button of an active tabbed drop-down cell posts its click to the combo box and lets the
// one drawing of the cell that comes before the click is read leave the window as it stands.
TEST_F(ComboCells, TabbedWindowComboButtonSkipsOneDrawingBeforeItsPostedClick)
{
    Style(1, 2, Combo(52539, "a\t1\nb\t2", "a"));
    auto* combo = Current<CGXTabbedComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_Home);
    grid->repaint();
    QApplication::processEvents();
    ASSERT_TRUE(combo->IsActive());
    QWidget* box = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow())->GetWidget();
    ASSERT_TRUE(box->isVisible());
    const QRect placed = box->geometry();
    box->move(placed.topLeft() + QPoint(0, 7)); // where no drawing of the cell would put it
    combo->OnClickedButton(combo->GetChild(0));
    const GXRect cell = grid->CalcRectFromRowCol(1, 2);
    grid->repaint(QRect(cell.left, cell.top, cell.Width(), cell.Height()));
    EXPECT_EQ(box->geometry().topLeft(), placed.topLeft() + QPoint(0, 7)) << "the first drawing is skipped";
    EXPECT_TRUE(testenv::WaitFor([&] { return combo->GetComboWindow()->GetDroppedState(); }));
    combo->GetComboWindow()->ShowDropDown(false);
    grid->repaint(QRect(cell.left, cell.top, cell.Width(), cell.Height()));
    QApplication::processEvents();
    EXPECT_EQ(box->geometry().topLeft(), placed.topLeft()) << "the next one places the window again";
    Key(Qt::Key_Escape);
}

// A value set while the list is open selects its record there (found by its key, however many
// fields the records have); Enter then stores it.
TEST_F(ComboCells, TabbedComboValueSetWhileTheListIsOpenSelectsItsRecord)
{
    Style(1, 2, Tabbed("a\t1\nb\t2\nc\t3", 1, 0, "1"));
    auto* tabbed = Current<CGXTabbedComboBox>(1, 2);
    ASSERT_NE(tabbed, nullptr);
    Open();
    ASSERT_TRUE(tabbed->IsDroppedDown());
    EXPECT_EQ(List(tabbed)->currentRow(), 0);
    tabbed->SetValue("3");
    EXPECT_EQ(Edit(tabbed), "c");
    EXPECT_EQ(List(tabbed)->currentRow(), 2);
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(1, 2), "3");
}

// A drop-down-list cell has no edit part: it remembers the selection a find leaves, so that the
// next find goes on after the last match; its selection starts over at every cell.
TEST_F(ComboCells, DropDownListCellsFindOnFromTheSelectionTheyRemember)
{
    Style(1, 2, Combo(52529, "banana\ncherry", "banana"));
    auto* combo = Current<CGXComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_Home);
    ASSERT_TRUE(combo->IsActive());
    CGXFindReplaceState state;
    state.strFind = "an";
    state.strFindUpper = "AN";
    int start = 0, end = 0;
    for (int at : {1, 3}) {
        ASSERT_TRUE(combo->FindText(state, 1, 2, false, true)) << at;
        combo->GetEditSel(start, end);
        EXPECT_EQ(start, at);
        EXPECT_EQ(end, at + 2);
    }
    EXPECT_FALSE(combo->FindText(state, 1, 2, false, true)) << "no match after the last one";
    combo->SetEditSel(-4, 2);
    combo->GetEditSel(start, end);
    EXPECT_EQ(start, 0) << "a negative start reads as 0";
    Key(Qt::Key_Escape);
    Style(2, 2, Combo(52529, "banana\ncherry", "cherry"));
    Current<CGXComboBoxWnd>(2, 2);
    combo->GetEditSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, -1);
}

// A tabbed window combo made read-only opens no list and takes no typing; made writable again it
// opens.
TEST_F(ComboCells, TabbedWindowComboSetReadOnlyKeepsItsListAndEditShut)
{
    Style(1, 2, Combo(52539, "apple\t1\nbanana\t2", "apple"));
    auto* combo = Current<CGXTabbedComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_End);
    ASSERT_TRUE(combo->IsActive());
    combo->SetReadOnly(true);
    Key(Qt::Key_F4);
    EXPECT_FALSE(combo->GetComboWindow()->GetDroppedState());
    Type("x");
    EXPECT_EQ(combo->GetComboText(), "apple");
    combo->SetReadOnly(false);
    Key(Qt::Key_F4);
    EXPECT_TRUE(combo->GetComboWindow()->GetDroppedState());
    combo->GetComboWindow()->ShowDropDown(false);
    Key(Qt::Key_Escape);
}

// The titles' header is as tall as its tallest title bitmap (plus 4) where that outgrows the line,
// in the grid's own list and in the window combo's.
TEST_F(ComboCells, TabbedComboHeaderGrowsToItsTallestTitleBitmap)
{
    GXGetDIBPool()->RemoveAll();
    GXBitmapResourceHook() = [](const GXResourceName& name) -> std::optional<std::vector<std::uint8_t>> {
        if (name.id == 20031)
            return SolidBitmap(30, 40, 0xFF0000);
        return std::nullopt;
    };
    CGXStyle titled = Tabbed("#BMP(20031)\tName\n1\tx\n2\ty", 0, 1, "1");
    titled.SetUserAttribute(51031, "1");
    Style(1, 2, titled);
    auto* tabbed = Current<CGXTabbedComboBox>(1, 2);
    ASSERT_NE(tabbed, nullptr);
    Open();
    ASSERT_TRUE(tabbed->IsDroppedDown());
    auto* list = dynamic_cast<CGXGridCombo*>(tabbed->GetDropDown());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetHeader()->height(), 40 + 4);
    EXPECT_EQ(list->GetHeader()->mapToGlobal(QPoint(0, 0)).y() + list->GetHeader()->height(),
              list->GetListWidget()->mapToGlobal(QPoint(0, 0)).y());
    Key(Qt::Key_Escape);

    // The window combo's header likewise.
    titled.SetControl(52540);
    Style(3, 2, titled);
    auto* combo = Current<CGXTabbedComboBoxWnd>(3, 2);
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_Home);
    combo->GetComboWindow()->ShowDropDown(true);
    QApplication::processEvents();
    QWidget* header = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow())->GetHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), 40 + 4);
    combo->GetComboWindow()->ShowDropDown(false);
    Key(Qt::Key_Escape);
    GXBitmapResourceHook() = nullptr;
    GXGetDIBPool()->RemoveAll();
}

// The character that starts editing a tabbed drop-down cell becomes its text as typed, the caret
// after it; the characters typed into the edit after it are completed.
TEST_F(ComboCells, TabbedWindowComboTakesTheStartingCharacterAsTypedAndCompletesTheNext)
{
    Style(1, 2, Combo(52539, "apple\t1\nbanana\t2", "apple"));
    auto* combo = Current<CGXTabbedComboBoxWnd>(1, 2);
    ASSERT_NE(combo, nullptr);
    Type("b");
    ASSERT_TRUE(combo->IsActive());
    QLineEdit* edit = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow())->GetWidget()->lineEdit();
    EXPECT_EQ(edit->text(), "b");
    EXPECT_EQ(edit->cursorPosition(), 1);
    EXPECT_FALSE(edit->hasSelectedText());
    Type("a");
    EXPECT_EQ(edit->text(), "banana");
    EXPECT_EQ(edit->selectedText(), "nana");
    Key(Qt::Key_Return);
    EXPECT_EQ(Value(1, 2), "banana");
}

namespace {

// An owner-drawn window combo that paints each item in a colour of its own and keeps what it was
// asked to draw.
class SwatchCombo : public CGXComboBoxWnd {
public:
    using CGXComboBoxWnd::CGXComboBoxWnd;
    void DrawItem(GXDrawItemStruct& item) override
    {
        items.push_back(item);
        const GXRect& r = item.rcItem;
        GXPatBlt(*item.hDC, platform::Rect{r.left, r.top, r.right, r.bottom}, 0x0000FF); // red (0x00BBGGRR)
    }
    std::vector<GXDrawItemStruct> items;
};

} // namespace

// Inactive cells of an owner-drawn window combo are drawn by the combo's item drawing: the stored
// index as the item, drawn whole and selected, with its data word, inside a one-pixel frame
// (black top and left, white bottom and right) unless the cell has a 3D frame; such a combo
// measures no size of its own and keeps no strings for find and replace.
TEST_F(ComboCells, OwnerDrawnWindowCombosDrawTheirInactiveCellsThroughTheItemDrawing)
{
    constexpr unsigned kId = 30612;
    auto* combo = new SwatchCombo(grid.get());
    grid->RegisterControl(kId, combo);
    ASSERT_TRUE(combo->CreateComboWindow(
        platform::WS_VSCROLL | platform::CBS_DROPDOWNLIST | platform::CBS_OWNERDRAWFIXED, kId));
    EXPECT_TRUE(combo->IsOwnerDrawn());
    EXPECT_FALSE(combo->m_bPlainStrings);
    Style(2, 2, Combo(kId, "zero\none\ntwo", "2"));
    Style(3, 2, Combo(kId, "zero\none\ntwo"));
    CGXStyle framed = Combo(kId, "zero\none\ntwo", "1");
    framed.SetDraw3dFrame(1);
    Style(4, 2, framed);
    ASSERT_EQ(Current<SwatchCombo>(2, 2), combo); // binding fills the list
    EXPECT_EQ(combo->SetItemData(2, 77), 0);
    EXPECT_EQ(combo->SetItemData(3, 1), -1);
    grid->SetCurrentCell(6, 5, 0);
    combo->items.clear();
    grid->Redraw(GX_INVALIDATE, false);
    grid->repaint();
    QApplication::processEvents();
    const QImage shot = grid->grab().toImage();

    auto drawn = [&](ROWCOL row) -> const GXDrawItemStruct* {
        const GXRect cell = grid->CalcRectFromRowCol(row, 2);
        for (const GXDrawItemStruct& item : combo->items)
            if (item.rcItem.top >= cell.top && item.rcItem.bottom <= cell.bottom)
                return &item;
        return nullptr;
    };
    const GXDrawItemStruct* two = drawn(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->CtlType, platform::ODT_COMBOBOX);
    EXPECT_EQ(two->CtlID, kId);
    EXPECT_EQ(two->itemID, 2);
    EXPECT_EQ(two->itemAction, platform::ODA_DRAWENTIRE);
    EXPECT_EQ(two->itemState, platform::ODS_SELECTED);
    EXPECT_EQ(two->hwndItem, combo->GetWndPtr());
    EXPECT_EQ(two->itemData, 77u);
    const GXDrawItemStruct* none = drawn(3);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->itemID, 0); // no value: the first item
    EXPECT_EQ(none->itemData, 0u);

    // The frame and the item inside it; a 3D-framed cell gives the item its whole text area.
    const GXRect text = combo->GetCellRect(2, 2, nullptr, nullptr);
    EXPECT_EQ(two->rcItem.left, text.left + 2);
    EXPECT_EQ(two->rcItem.top, text.top + 2);
    EXPECT_EQ(shot.pixel(text.left, text.top + 4), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(text.left + 4, text.top), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(text.right - 1, text.top + 4), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(text.left + 4, text.bottom - 1), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(text.left + 4, text.top + 4), qRgb(255, 0, 0));
    const GXDrawItemStruct* one = drawn(4);
    ASSERT_NE(one, nullptr);
    const GXRect text4 = combo->GetCellRect(4, 2, nullptr, nullptr);
    EXPECT_EQ(one->itemID, 1);
    EXPECT_EQ(one->rcItem.left, text4.left);
    EXPECT_EQ(one->rcItem.top, text4.top);

    // No size of its own; find and replace leave its items alone.
    CGXStyle composed;
    grid->ComposeStyleRowCol(2, 2, &composed);
    auto dc = platform::PainterContext::CreateImageContext(10, 10, 96, 96);
    const platform::Size size = combo->CalcSize(*dc, 2, 2, composed, nullptr, false);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    CGXFindReplaceState state;
    state.strFind = state.strFindUpper = "2"; // the cell's shown text
    EXPECT_FALSE(combo->FindText(state, 2, 2, true, false));
    state.strReplace = "1";
    EXPECT_FALSE(combo->ReplaceAll(state, 2, 2));
    EXPECT_EQ(Value(2, 2), "2");
}

namespace {

// An owner-drawn window combo whose list items are 24 pixels high and that keeps what it was asked
// to draw and to measure.
class TallSwatchCombo : public SwatchCombo {
public:
    using SwatchCombo::SwatchCombo;
    void MeasureItem(GXMeasureItemStruct& item) override
    {
        measured.push_back(item);
        item.itemHeight = 24;
    }
    std::vector<GXMeasureItemStruct> measured;
};

} // namespace

// The open list of an owner-drawn window combo, opened by a click, has each shown item drawn by the
// combo's item drawing (with its index, state and data word, in the list's own window) and measured
// by its item measuring; the selection field's item is drawn through it too.
TEST_F(ComboCells, OwnerDrawnWindowCombosDrawAndMeasureTheItemsOfTheirOpenList)
{
    constexpr unsigned kId = 30613;
    auto* combo = new TallSwatchCombo(grid.get());
    grid->RegisterControl(kId, combo);
    ASSERT_TRUE(combo->CreateComboWindow(
        platform::WS_VSCROLL | platform::CBS_DROPDOWNLIST | platform::CBS_OWNERDRAWVARIABLE, kId));
    Style(2, 2, Combo(kId, "zero\none\ntwo", "one"));
    ASSERT_EQ(Current<TallSwatchCombo>(2, 2), combo);
    EXPECT_EQ(combo->SetItemData(2, 77), 0);
    auto* window = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow());
    ASSERT_NE(window, nullptr);
    combo->items.clear();
    const GXRect r = grid->CalcRectFromRowCol(2, 2);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, QPoint(r.left + 5, (r.top + r.bottom) / 2));
    ASSERT_TRUE(testenv::WaitFor([&] { return combo->GetComboWindow()->GetDroppedState(); }));
    QAbstractItemView* list = window->GetWidget()->view();
    ASSERT_TRUE(testenv::WaitFor([&] { return list->isVisible(); }));
    combo->items.clear(); // what the grid drew of the cell
    list->viewport()->repaint();
    window->GetWidget()->repaint();
    auto drawnInList = [&](int index) -> const GXDrawItemStruct* {
        for (const GXDrawItemStruct& item : combo->items)
            if (item.itemID == index && !(item.itemState & platform::ODS_COMBOBOXEDIT))
                return &item;
        return nullptr;
    };
    ASSERT_TRUE(testenv::WaitFor([&] {
        QApplication::processEvents();
        return drawnInList(0) && drawnInList(1) && drawnInList(2);
    }));
    for (int index = 0; index < 3; ++index) {
        const GXDrawItemStruct* item = drawnInList(index);
        EXPECT_EQ(item->CtlType, platform::ODT_COMBOBOX);
        EXPECT_EQ(item->CtlID, kId);
        EXPECT_EQ(item->itemAction, platform::ODA_DRAWENTIRE);
        EXPECT_EQ((item->itemState & platform::ODS_SELECTED) != 0, index == 1) << index;
        EXPECT_EQ(item->hwndItem, combo->GetWndPtr());
        EXPECT_NE(item->hDC, nullptr);
        EXPECT_EQ(item->itemData, index == 2 ? 77u : 0u) << index;
        const QRect shown = list->visualRect(list->model()->index(index, 0));
        EXPECT_EQ(item->rcItem.Height(), 24) << index;
        EXPECT_EQ(shown.height(), 24) << index;
        EXPECT_EQ(item->rcItem.top, shown.top()) << index;
    }
    EXPECT_TRUE(
        std::any_of(combo->measured.begin(), combo->measured.end(), [&](const GXMeasureItemStruct& m) {
            return m.CtlType == platform::ODT_COMBOBOX && m.CtlID == kId && m.itemID == 2 &&
                   m.itemData == 77u && m.itemHeight > 0;
        }));
    // The list's items show the owner's painting, not their texts.
    const QImage shot = list->viewport()->grab().toImage();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    EXPECT_EQ(shot.pixel(first.center()), qRgb(255, 0, 0));
    EXPECT_TRUE(std::any_of(combo->items.begin(), combo->items.end(), [](const GXDrawItemStruct& item) {
        return (item.itemState & platform::ODS_COMBOBOXEDIT) && item.itemID == 1;
    })) << "the selection field's item";
    combo->GetComboWindow()->ShowDropDown(false);
    Key(Qt::Key_Escape);
}

namespace {

// A tabbed window combo that keeps what its item drawing was asked to draw.
class RecordingTabbedCombo : public CGXTabbedComboBoxWnd {
public:
    using CGXTabbedComboBoxWnd::CGXTabbedComboBoxWnd;
    void DrawItem(GXDrawItemStruct& item) override
    {
        items.push_back(item);
        CGXTabbedComboBoxWnd::DrawItem(item);
    }
    std::vector<GXDrawItemStruct> items;
};

} // namespace

// The records of a tabbed window combo are painted by its item drawing: each record of the open
// list and the selection field of the drop-down-list kind go through it. A selected record is
// painted in the highlight colours, the others in the item colours with separator lines between
// the columns; the selection field and a list that shows only one column show only the first
// field; item -1 paints nothing.
TEST_F(ComboCells, TabbedWindowComboPaintsItsRecordsThroughItsItemDrawing)
{
    constexpr unsigned kId = 30614;
    auto* combo = new RecordingTabbedCombo(grid.get());
    grid->RegisterControl(kId, combo);
    ASSERT_TRUE(combo->CreateComboWindow(platform::CBS_DROPDOWNLIST, kId));
    combo->m_bDropOnClick = true;
    Style(2, 2, Combo(kId, "alpha\tWWWWWWWW\nbeta\tWWWWWWWW\ngamma\tWWWWWWWW", "beta"));
    ASSERT_EQ(Current<RecordingTabbedCombo>(2, 2), combo);
    auto* window = dynamic_cast<CGXComboWindowQt*>(combo->GetComboWindow());
    ASSERT_NE(window, nullptr);
    const GXRect r = grid->CalcRectFromRowCol(2, 2);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, QPoint(r.left + 5, (r.top + r.bottom) / 2));
    ASSERT_TRUE(testenv::WaitFor([&] { return combo->GetComboWindow()->GetDroppedState(); }));
    QAbstractItemView* list = window->GetWidget()->view();
    ASSERT_TRUE(testenv::WaitFor([&] { return list->isVisible(); }));
    combo->items.clear();
    list->viewport()->repaint();
    window->GetWidget()->repaint();
    auto drawn = [&](int index, bool field) {
        return std::any_of(combo->items.begin(), combo->items.end(), [&](const GXDrawItemStruct& item) {
            return item.itemID == index && ((item.itemState & platform::ODS_COMBOBOXEDIT) != 0) == field &&
                   item.CtlType == platform::ODT_COMBOBOX && item.CtlID == kId &&
                   item.itemAction == platform::ODA_DRAWENTIRE && item.hwndItem == combo->GetWndPtr();
        });
    };
    EXPECT_TRUE(drawn(0, false) && drawn(1, false) && drawn(2, false)) << "every record of the list";
    EXPECT_TRUE(drawn(1, true)) << "the selection field";
    EXPECT_TRUE(std::any_of(combo->items.begin(), combo->items.end(), [](const GXDrawItemStruct& item) {
        return item.itemAction == platform::ODA_FOCUS && (item.itemState & platform::ODS_FOCUS);
    })) << "the focus item's focus";
    EXPECT_EQ(static_cast<CGXComboBoxWnd*>(combo)->CompareItem(GXCompareItemStruct{}), -1);
    combo->GetComboWindow()->ShowDropDown(false);
    Key(Qt::Key_Escape);

    // The painting itself, into an image.
    ASSERT_EQ(Current<RecordingTabbedCombo>(2, 2), combo);
    ASSERT_FALSE(combo->GetTabStops().empty());
    const int stop = combo->GetTabStops()[0];
    combo->m_rgbItemBack = 0x00FFFF; // yellow
    combo->m_rgbItemText = 0xFF0000; // blue
    const int width = stop + 120, height = 20;
    auto paint = [&](int index, unsigned state) {
        auto dc = platform::PainterContext::CreateImageContext(width, height, 96, 96);
        GXPatBlt(*dc, platform::Rect{0, 0, width, height}, 0x00FF00); // green: untouched
        GXDrawItemStruct item;
        item.CtlType = platform::ODT_COMBOBOX;
        item.itemID = index;
        item.itemAction = platform::ODA_DRAWENTIRE;
        item.itemState = state;
        item.hDC = dc.get();
        item.rcItem = GXRect{0, 0, width, height};
        combo->DrawItem(item);
        return dc->GetImage()->copy();
    };
    auto count = [&](const QImage& image, int from, int to, QRgb colour) {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = from; x < to; ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    };
    const QImage none = paint(-1, 0);
    EXPECT_EQ(count(none, 0, width, qRgb(0, 255, 0)), width * height) << "item -1 paints nothing";
    const QImage plain = paint(0, 0);
    EXPECT_EQ(plain.pixel(stop - 2, height / 2) & 0xFFFFFF, qRgb(192, 192, 192) & 0xFFFFFF) << "separator";
    EXPECT_GT(count(plain, stop, width, qRgb(0, 0, 255)), 0) << "the second column in the item text colour";
    EXPECT_EQ(plain.pixel(stop + 100, 1) & 0xFFFFFF, qRgb(255, 255, 0) & 0xFFFFFF) << "item background";
    const QColor highlight(QRgb(0xFF000000u | ((platform::GetSysColor(13) & 0xFF) << 16) |
                                (platform::GetSysColor(13) & 0xFF00) |
                                ((platform::GetSysColor(13) >> 16) & 0xFF)));
    const QImage field = paint(1, platform::ODS_SELECTED | platform::ODS_COMBOBOXEDIT);
    EXPECT_EQ(field.pixel(width - 2, 1) & 0xFFFFFF, highlight.rgb() & 0xFFFFFF) << "highlight background";
    EXPECT_EQ(count(field, stop, width, highlight.rgb()), (width - stop) * height)
        << "the selection field shows only the first field";
    combo->m_bShowAllCols = false;
    const QImage oneColumn = paint(0, 0);
    EXPECT_EQ(count(oneColumn, stop, width, qRgb(255, 255, 0)), (width - stop) * height)
        << "one column shown: only the first field";
}

// Tab in the open check list stores the checks and then moves the current cell on; a read-only
// cell opens and toggles but stores nothing.
TEST_F(ComboCells, CheckListTabStoresAndMovesOnAndAReadOnlyCellStoresNothing)
{
    Style(1, 2, Combo(52542, "Options\nA\nB"));
    auto* check = Current<CGXCheckListComboBox>(1, 2);
    ASSERT_NE(check, nullptr);
    Open();
    ASSERT_TRUE(check->IsDroppedDown());
    List(check)->setCurrentRow(1);
    Key(Qt::Key_Space);
    Key(Qt::Key_Tab);
    testenv::WaitFor([&] { return !check->IsDroppedDown(); });
    EXPECT_EQ(Value(1, 2), "2");
    ROWCOL row = 0, col = 0;
    QApplication::processEvents();
    grid->GetCurrentCell(row, col);
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(col, 3u);

    CGXStyle locked = Combo(52542, "Options\nA\nB", "1");
    locked.SetReadOnly(true);
    Style(2, 2, locked);
    check = Current<CGXCheckListComboBox>(2, 2);
    Open();
    ASSERT_TRUE(check->IsDroppedDown());
    EXPECT_EQ(List(check)->item(0)->checkState(), Qt::Checked);
    List(check)->setCurrentRow(1);
    Key(Qt::Key_Space);
    EXPECT_EQ(List(check)->item(1)->checkState(), Qt::Checked);
    Key(Qt::Key_Return);
    EXPECT_FALSE(check->IsDroppedDown());
    EXPECT_EQ(Value(2, 2), "1");
}

namespace {

// A grid that notes the update flags of every value stored into its cells.
class ValueFlagsGrid : public CDemoGrid {
public:
    using CDemoGrid::SetStyleRange;
    bool SetStyleRange(const CGXRange& range, const CGXStyle* style, int modifyType, int kind,
                       const std::vector<std::unique_ptr<CGXStyle>>* restore, int flags, int cmdType,
                       void* dataUndoInfo) override
    {
        if (style && style->Includes(GX_VALUE))
            valueFlags.push_back(flags);
        return CDemoGrid::SetStyleRange(range, style, modifyType, kind, restore, flags, cmdType, dataUndoInfo);
    }
    std::vector<int> valueFlags;
};

class ComboStoreUpdates : public ShownGridTest<ValueFlagsGrid> {
protected:
    void SetUp() override { ShowGrid(20, 6); }
    template <class Control> Control* CurrentCombo(ROWCOL row, ROWCOL col, unsigned id, const char* value)
    {
        CGXStyle s;
        s.SetControl(id).SetChoiceList("Options\nA\nB").SetValue(value);
        grid->SetStyleRange(CGXRange(row, col, row, col), s, gxOverride, 0);
        grid->SetCurrentCell(row, col, 0);
        grid->repaint();
        QApplication::processEvents();
        grid->valueFlags.clear();
        return dynamic_cast<Control*>(grid->GetCurrentCellControl());
    }
};

} // namespace

// Delete in an open drop-down list cell and the closing check list store their value with the
// cell drawn again at once, not only invalidated.
TEST_F(ComboStoreUpdates, DeleteInADropDownListAndAClosingCheckListRedrawTheCellAtOnce)
{
    auto* combo = CurrentCombo<CGXComboBoxWnd>(1, 2, 52529, "A");
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_Home); // activates
    ASSERT_TRUE(combo->IsActive());
    Key(Qt::Key_Delete);
    EXPECT_EQ(grid->GetValueRowCol(1, 2), "");
    EXPECT_EQ(grid->valueFlags, std::vector<int>{GX_UPDATENOW});

    auto* check = CurrentCombo<CGXCheckListComboBox>(2, 2, 52542, "");
    ASSERT_NE(check, nullptr);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(check->IsDroppedDown());
    auto* list = dynamic_cast<CGXGridCombo*>(check->GetDropDown());
    ASSERT_TRUE(list && list->GetListWidget());
    list->GetListWidget()->setCurrentRow(1);
    Key(Qt::Key_Space);
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "2");
    EXPECT_EQ(grid->valueFlags, std::vector<int>{GX_UPDATENOW});
}
