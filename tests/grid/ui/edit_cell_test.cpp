// The edit cell in a grid window offscreen: the editor's two layouts (wrapped lines, one line),
// line breaks, auto size, find and replace, the caret placed by a click, input methods, and text of
// any length or bytes cut to the maximum length.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/ui/gx_edit_box_qt.h"
#include "tests/support/test_env.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class EditCell : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override { ShowGrid(100, 8); }
    void Style(ROWCOL row, ROWCOL col, const CGXStyle& style)
    {
        grid->SetStyleRange(CGXRange(row, col, row, col), style, gxOverride, 0);
    }
    // Makes a cell current and starts editing it with F2 (caret at the end).
    CGXEditControl* Edit(ROWCOL row, ROWCOL col)
    {
        grid->SetCurrentCell(row, col, 0);
        Key(Qt::Key_F2);
        grid->repaint();
        return Control();
    }
    CGXEditControl* Control() const { return dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl()); }
    CGXEditBoxQt* Box() const
    {
        CGXEditControl* c = Control();
        return c ? dynamic_cast<CGXEditBoxQt*>(c->GetEditBox()) : nullptr;
    }
    std::string Text() const
    {
        std::string text;
        Control()->GetCurrentText(text);
        return text;
    }
    std::pair<int, int> Sel() const
    {
        int a = 0, b = 0;
        Box()->GetSel(a, b);
        return {a, b};
    }
    std::pair<ROWCOL, ROWCOL> Current()
    {
        ROWCOL r = 0, c = 0;
        grid->GetCurrentCell(r, c);
        return {r, c};
    }
    void Click(QPoint p)
    {
        for (auto [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)},
                                     std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)}}) {
            QMouseEvent e(type, QPointF(p), grid->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(grid.get(), &e);
        }
        QApplication::processEvents();
    }
    void Shot(const char* name)
    {
        grid->repaint();
        QApplication::processEvents();
        if (const char* dir = std::getenv("PHONARA_SHOTS_DIR"))
            grid->grab().save(QString::fromUtf8(dir) + "/" + name, "PNG");
    }
};

} // namespace

TEST(EditPositions, BytesAndEditorPositionsConvertBothWays)
{
    // Editor positions count UTF-16 units, a line break as one; stray bytes count one each.
    struct Case {
        std::string text;
        std::size_t byte;
        int pos;
    } cases[] = {
        {"abc", 2, 2},
        {"a\r\nb", 3, 2},            // after the line break
        {"\xC3\xA9x", 2, 1},         // é is two bytes, one unit
        {"\xF0\x9F\x98\x80x", 4, 2}, // an emoji is four bytes, two units
        {"\xFF\xFEz", 2, 2},         // bytes that are no character
        {"a\rb", 2, 2},              // a lone CR is a line break too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GXEditPosFromByte(c.text, c.byte), c.pos) << c.text;
        EXPECT_EQ(GXEditByteFromPos(c.text, c.pos), c.byte) << c.text;
    }
    EXPECT_EQ(GXEditLength("a\r\nb\xF0\x9F\x98\x80"), 5);
    // Cuts to a number of bytes never split a character or a CR LF.
    EXPECT_EQ(GXEditCut("ab\r\ncd", 3), "ab");
    EXPECT_EQ(GXEditCut("ab\r\ncd", 4), "ab\r\n");
    EXPECT_EQ(GXEditCut("a\xF0\x9F\x98\x80", 4), "a");
    EXPECT_EQ(GXEditCut("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 5), "\xC3\xA4\xC3\xB6");
    EXPECT_EQ(GXEditCut("abc", 0), "abc");
}

TEST_F(EditCell, WrappingCellsEditOnLinesOnlyWhereASecondLineFits)
{
    // The layout follows the wrap style and the height; the widget stays the same one.
    struct Case {
        bool wrap;
        int rowHeight;
        bool scrollBar;
        bool multiLine;
    } cases[] = {
        {false, 80, false, false},
        {true, 80, false, true},
        {true, 15, false, false}, // too low for a second line
        {true, 15, true, true},   // the scroll bar keeps it on lines
    };
    QPlainTextEdit* widget = nullptr;
    ROWCOL row = 2;
    for (const Case& c : cases) {
        grid->SetRowHeight(row, row, c.rowHeight);
        CGXStyle style;
        style.SetWrapText(c.wrap).SetValue("one two three four five six seven eight nine ten");
        if (c.scrollBar)
            style.SetVerticalScrollbar(true);
        Style(row, 2, style);
        CGXEditControl* edit = Edit(row, 2);
        ASSERT_TRUE(edit && edit->IsActive()) << row;
        EXPECT_EQ(edit->IsMultiLineLayout(), c.multiLine) << row;
        if (widget) {
            EXPECT_EQ(Box()->GetWidget(), widget) << "no new window";
        }
        widget = Box()->GetWidget();
        EXPECT_EQ(widget->lineWrapMode() == QPlainTextEdit::WidgetWidth, c.multiLine) << row;
        const GXRect cell = grid->CalcRectFromRowCol(row, 2);
        if (c.multiLine)
            EXPECT_GT(Box()->GetLineCount(), 1) << "the text wraps";
        else
            EXPECT_LT(widget->height(), 30) << "one line high";
        EXPECT_LE(widget->geometry().bottom(), cell.bottom);
        Key(Qt::Key_Escape);
        ++row;
    }
}

TEST_F(EditCell, EnterAndCtrlEnterBreakLinesOnlyWhereTheCellAllowsIt)
{
    struct Case {
        bool wrap, allowEnter;
        Qt::KeyboardModifiers mods;
        std::string text; // after typing "a", the key, "b"
        bool moved;       // Enter went to the grid
    } cases[] = {
        {false, false, Qt::NoModifier, "a", true},           {false, true, Qt::NoModifier, "a\r\nb", false},
        {true, false, Qt::ControlModifier, "a\r\nb", false}, {false, false, Qt::ControlModifier, "ab", false},
        {false, false, Qt::AltModifier, "ab", false},
    };
    ROWCOL row = 2;
    for (const Case& c : cases) {
        grid->SetRowHeight(row, row, 60);
        CGXStyle style;
        style.SetWrapText(c.wrap).SetAllowEnter(c.allowEnter);
        Style(row, 2, style);
        grid->SetCurrentCell(row, 2, 0);
        Type("a");
        Key(Qt::Key_Return, c.mods);
        if (c.moved) {
            EXPECT_EQ(grid->GetValueRowCol(row, 2), "a") << row;
            EXPECT_NE(Current(), std::make_pair(row, ROWCOL{2}));
        } else {
            Type("b");
            EXPECT_EQ(Text(), c.text) << row;
            EXPECT_EQ(Current().first, row);
            Key(Qt::Key_Escape);
        }
        row += 2;
    }
}

TEST_F(EditCell, UpAndDownMoveBetweenLinesBeforeLeavingTheCell)
{
    grid->SetRowHeight(3, 3, 80);
    CGXStyle style;
    style.SetWrapText(true).SetAllowEnter(true).SetValue("first\r\nsecond\r\nthird");
    Style(3, 2, style);
    CGXEditControl* edit = Edit(3, 2);
    ASSERT_TRUE(edit->IsActive());
    EXPECT_EQ(Text(), "first\r\nsecond\r\nthird");
    EXPECT_EQ(Box()->GetTextLength(), 18) << "a line break counts one";
    EXPECT_EQ(Box()->GetLineCount(), 3);
    Box()->SetSel(18, 18);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(Current().first, ROWCOL{3}) << "still lines above";
    EXPECT_EQ(Box()->LineFromChar(Sel().first), 0);
    Key(Qt::Key_Up);
    EXPECT_EQ(Current().first, ROWCOL{2}) << "from the first line the grid moves";
}

TEST_F(EditCell, LongTextFallsBackToLeftAlignment)
{
    CGXStyle style;
    style.SetHorizontalAlignment(2).SetValue("12");
    Style(2, 3, style);
    Edit(2, 3);
    EXPECT_TRUE(Box()->IsAligned());
    Type(QString(60, QLatin1Char('9')));
    EXPECT_FALSE(Box()->IsAligned()) << "wider than the cell: left, scrolled";
    EXPECT_EQ(Box()->GetWidget()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(Box()->GetLineCount(), 1);
}

TEST_F(EditCell, AutoSizeGrowsTheRowOfAWrappingCellAndTheColumnOfAnother)
{
    for (bool wrap : {true, false}) {
        const ROWCOL row = wrap ? 2 : 4, col = wrap ? 2 : 5;
        CGXStyle style;
        style.SetWrapText(wrap).SetAutoSize(true).SetValue("x");
        Style(row, col, style);
        const int height = grid->GetRowHeight(row), width = grid->GetColWidth(col);
        Edit(row, col);
        Type("a long text that cannot fit the cell as it is now");
        if (wrap) {
            EXPECT_GT(grid->GetRowHeight(row), height);
            EXPECT_EQ(grid->GetColWidth(col), width);
        } else {
            EXPECT_GT(grid->GetColWidth(col), width);
            EXPECT_EQ(grid->GetRowHeight(row), height);
        }
        Key(Qt::Key_Escape);
    }
    // Without the attribute nothing grows.
    const int width = grid->GetColWidth(6);
    Edit(3, 6);
    Type("a long text that cannot fit the cell as it is now");
    EXPECT_EQ(grid->GetColWidth(6), width);
}

TEST_F(EditCell, FindTextSelectsTheMatchAndMovesToAnotherCell)
{
    CGXStyle style;
    style.SetValue("Noise level LAeq");
    Style(5, 3, style);
    CGXEditControl* edit = Control();
    CGXFindReplaceState state;
    state.strFindUpper = "LAEQ";
    EXPECT_FALSE(edit->FindText(state, 6, 3, false, true)) << "not there";
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{1}, ROWCOL{1})) << "nothing moved";
    ASSERT_TRUE(edit->FindText(state, 5, 3, false, true));
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{5}, ROWCOL{3}));
    EXPECT_TRUE(Control()->IsActive());
    EXPECT_EQ(Sel(), std::make_pair(12, 16));
    std::string selected;
    EXPECT_TRUE(Control()->GetSelectedText(selected));
    EXPECT_EQ(selected, "LAeq");
    // Case-sensitive search of the upper-case form misses; in the active cell the next search
    // starts one character after the selection start.
    state.bCase = true;
    EXPECT_FALSE(Control()->FindText(state, 5, 3, true, true));
    state.bCase = false;
    state.strFindUpper = "E";
    Box()->SetSel(0, 0);
    ASSERT_TRUE(Control()->FindText(state, 5, 3, true, true));
    EXPECT_EQ(Sel().first, 4) << "the e of Noise";
    ASSERT_TRUE(Control()->FindText(state, 5, 3, false, true));
    EXPECT_EQ(Sel().first, 7) << "one character on: the e of level";
}

TEST_F(EditCell, ReplaceAllReplacesEveryMatchInOneStore)
{
    CGXStyle style;
    style.SetValue("dB dB(A) db");
    Style(4, 2, style);
    CGXFindReplaceState state;
    state.strFindUpper = "DB";
    state.strReplace = "dBdB"; // holds the search text: replacing goes on after it
    EXPECT_TRUE(Control()->ReplaceAll(state, 4, 2));
    EXPECT_EQ(grid->GetValueRowCol(4, 2), "dBdB dBdB(A) dBdB");
    state.strFindUpper = "XYZ";
    EXPECT_FALSE(Control()->ReplaceAll(state, 4, 2));
    EXPECT_EQ(grid->GetValueRowCol(4, 2), "dBdB dBdB(A) dBdB");
    // In the active cell only the text from the selection start on is replaced.
    style.SetValue("a-b-c-d");
    Style(6, 2, style);
    Edit(6, 2);
    Box()->SetSel(3, 3);
    state.strFindUpper = "-";
    state.strReplace = "+";
    EXPECT_TRUE(Control()->ReplaceAll(state, 6, 2));
    EXPECT_EQ(grid->GetValueRowCol(6, 2), "a-b+c+d");
}

TEST_F(EditCell, AClickPutsTheCaretAtTheCharacterUnderThePoint)
{
    CGXStyle style;
    style.SetValue("abcdefghij");
    Style(3, 2, style);
    grid->SetColWidth(2, 2, 200);
    grid->SetCurrentCell(3, 2, 0);
    const GXRect cell = grid->CalcRectFromRowCol(3, 2);
    const int y = (cell.top + cell.bottom) / 2;
    std::vector<int> carets;
    for (int dx : {4, 30, 50}) {
        Click(QPoint(cell.left + dx, y));
        CGXEditControl* edit = Control();
        ASSERT_TRUE(edit->IsActive()) << dx;
        EXPECT_EQ(Sel().first, Sel().second);
        carets.push_back(Sel().first);
        Key(Qt::Key_Escape);
    }
    EXPECT_EQ(carets[0], 0);
    EXPECT_GT(carets[1], 0);
    EXPECT_GT(carets[2], carets[1]);
    EXPECT_LT(carets[2], 10);
    // Past the end of the text there is no character: the cell stays inactive.
    Click(QPoint(cell.right - 4, y));
    EXPECT_FALSE(Control()->IsActive());
    // With activation on any click, a click past the text selects it all.
    grid->GetParam()->m_wActivateCell = 2;
    Click(QPoint(cell.right - 4, y));
    ASSERT_TRUE(Control()->IsActive());
    EXPECT_EQ(Sel(), std::make_pair(0, 10));
}

TEST_F(EditCell, ADoubleClickActivatesWhereOnlyDoubleClicksMay)
{
    CGXStyle style;
    style.SetValue("abcdefghij");
    Style(3, 2, style);
    grid->SetColWidth(2, 2, 200);
    grid->GetParam()->m_wActivateCell = 8;
    grid->SetCurrentCell(3, 2, 0);
    const GXRect cell = grid->CalcRectFromRowCol(3, 2);
    const QPoint p(cell.left + 4, (cell.top + cell.bottom) / 2);
    Click(p);
    EXPECT_FALSE(Control()->IsActive()) << "a single click does not";
    // The grid's double click (the window's message; see the report on the Qt press that follows it).
    grid->CGXGridCore::OnGridLButtonDblClk(0, p.x(), p.y());
    ASSERT_TRUE(Control()->IsActive());
    EXPECT_EQ(Sel(), std::make_pair(0, 0));
}

TEST_F(EditCell, APressInTheSelectedTextKeepsTheSelection)
{
    CGXStyle style;
    style.SetValue("abcdefghij");
    Style(3, 2, style);
    grid->SetColWidth(2, 2, 200);
    Edit(3, 2);
    Box()->SetSel(0, -1);
    QWidget* viewport = Box()->GetWidget()->viewport();
    const QPoint point(10, viewport->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(point), viewport->mapToGlobal(QPointF(point)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
    EXPECT_EQ(Sel(), std::make_pair(0, 10));
    // A press outside the selection places the caret.
    Box()->SetSel(0, 2);
    const QPoint outside(viewport->width() - 5, viewport->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(outside), viewport->mapToGlobal(QPointF(outside)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    EXPECT_EQ(Sel().first, Sel().second);
}

TEST_F(EditCell, ComposedCharactersArriveWholeAndThePreeditIsShown)
{
    Edit(2, 2);
    Box()->SetSel(0, -1);
    QWidget* widget = Box()->GetWidget();
    QInputMethodEvent preedit(QString::fromUtf8("\xE3\x81\xAB"), {});
    QApplication::sendEvent(widget, &preedit);
    EXPECT_TRUE(Box()->IsComposing());
    EXPECT_TRUE(CGXEditControl::IsComposing());
    EXPECT_TRUE(Box()->GetWidget()->textCursor().block().layout()->preeditAreaText().size() > 0)
        << "the preedit is shown";
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
    QApplication::sendEvent(widget, &commit);
    EXPECT_FALSE(CGXEditControl::IsComposing());
    EXPECT_EQ(Text(), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_TRUE(Control()->GetModify());
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "\xE6\x97\xA5\xE6\x9C\xAC");
}

namespace {
// Refuses every text holding an "x"; records what typing it refused.
class NoXControl : public CGXEditControl {
public:
    using CGXEditControl::CGXEditControl;
    bool ValidateString(const std::string& text) override { return text.find('x') == std::string::npos; }
    void OnCharRejected(const std::string& text) override { rejected += text; }
    std::string rejected;
};
} // namespace

TEST_F(EditCell, TypedPastedAndComposedTextIsCutToTheMaximumLength)
{
    CGXStyle style;
    // The maximum length counts the bytes of the stored text.
    style.SetMaxLength(7).SetValue("");
    Style(2, 2, style);
    Style(3, 2, style);
    Style(4, 2, style);
    // Typing: a character that does not fit is dropped whole; a smaller one after it still fits.
    grid->SetCurrentCell(2, 2, 0);
    Type(QString::fromUtf8("ab\xF0\x9F\x98\x80\xF0\x9F\x98\x80z"));
    EXPECT_EQ(Text(), "ab\xF0\x9F\x98\x80z");
    Key(Qt::Key_Escape);
    // Pasting a huge text, and inserting bytes that are no characters.
    Edit(3, 2);
    QApplication::clipboard()->setText(QString(200000, QLatin1Char('p')));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "ppppppp");
    Box()->SetSel(0, -1);
    Control()->ReplaceSel(std::string("\xFF\x00\xFE zzzzzz", 10));
    EXPECT_LE(Text().size(), 7u);
    EXPECT_EQ(Text().substr(0, 3), "\xEF\xBF\xBD") << "shown as a replacement character";
    Key(Qt::Key_Escape);
    // Committed composition.
    Edit(4, 2);
    QInputMethodEvent commit;
    commit.setCommitString(QString(1000, QChar(0x65E5)));
    QApplication::sendEvent(Box()->GetWidget(), &commit);
    EXPECT_EQ(Text(), "\xE6\x97\xA5\xE6\x97\xA5");
    Key(Qt::Key_Escape);
    // Set from outside: cut the same way.
    grid->SetControlTextRowCol(4, 2, "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4");
    EXPECT_EQ(grid->GetValueRowCol(4, 2), "\xC3\xA4\xC3\xB6\xC3\xBC");
    // One cell's limit never cuts the next cell's text.
    Edit(4, 2);
    CGXStyle longer;
    longer.SetValue("0123456789abc");
    Style(5, 2, longer);
    Edit(5, 2);
    EXPECT_EQ(Text(), "0123456789abc");
}

TEST_F(EditCell, ARefusedKeyDropsOnlyItselfAndPasteIsValidatedAsTheWholeText)
{
    grid->RegisterControl(30001, new NoXControl(grid.get(), 30001));
    CGXStyle style;
    style.SetControl(30001).SetValue("");
    Style(2, 2, style);
    grid->SetCurrentCell(2, 2, 0);
    auto* control = dynamic_cast<NoXControl*>(grid->GetCurrentCellControl());
    ASSERT_NE(control, nullptr);
    Type("abxcd");
    EXPECT_EQ(Text(), "abcd") << "x refused, the keys after it typed";
    EXPECT_EQ(control->rejected, "x");
    QApplication::clipboard()->setText("1x2");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "abcd") << "a paste that makes the text invalid is not inserted";
}

TEST_F(EditCell, ScreenshotsOfSingleAndMultiLineEditing)
{
    grid->SetRowHeight(3, 3, 90);
    grid->SetColWidth(3, 3, 180);
    CGXStyle wrap;
    wrap.SetWrapText(true).SetAllowEnter(true).SetValue("");
    Style(3, 3, wrap);
    grid->SetCurrentCell(3, 3, 0);
    Type("Measured on the north facade, LAeq over fifteen minutes");
    Key(Qt::Key_Return);
    Type("second paragraph");
    EXPECT_GT(Box()->GetLineCount(), 2);
    Shot("gedit-multi-line.png");
    Key(Qt::Key_Escape);
    grid->SetCurrentCell(2, 2, 0);
    Type("A single line that is longer than its cell");
    EXPECT_EQ(Box()->GetLineCount(), 1);
    Shot("gedit-single-line.png");
}
