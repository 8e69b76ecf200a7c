// The edit cell in a grid window offscreen: the editor's two layouts (wrapped lines, one line),
// line breaks, auto size, find and replace, the caret placed by a click, input methods, and text of
// any length or bytes cut to the maximum length.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_platform_hooks.h"
#include "grid/features/gx_float_cells.h"
#include "platform/messages.h"
#include "grid/engine/ui/gx_edit_box_qt.h"
#include "tests/support/test_env.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Hears what the edit cell tells the grid: presses in the selected text (with the selection at that
// moment) and the characters that reach the grid's own character handling.
class EditCellGrid : public CDemoGrid {
public:
    using CDemoGrid::CDemoGrid;
    void OnMouseDownInSelection(ROWCOL row, ROWCOL col) override
    {
        int start = 0, end = 0;
        if (auto* edit = dynamic_cast<CGXEditControl*>(GetCurrentCellControl()))
            edit->GetEditBox()->GetSel(start, end);
        pressesInSelection.push_back({row, col, start, end});
        if (deactivateOnPress)
            GetCurrentCellControl()->SetActive(false);
    }
    bool deactivateOnPress = false;
    bool OnGridChar(const std::string& text, unsigned repeat, unsigned flags) override
    {
        gridChars += text;
        return CDemoGrid::OnGridChar(text, repeat, flags);
    }
    void OnGridSetFocus(GXWindowHandle old) override
    {
        focusInIgnored.push_back(IsIgnoringFocusChange());
        CDemoGrid::OnGridSetFocus(old);
    }
    std::vector<bool> focusInIgnored;
    void OnGridKillFocus(GXWindowHandle now) override
    {
        focusOutIgnored.push_back(IsIgnoringFocusChange());
        CDemoGrid::OnGridKillFocus(now);
    }
    std::vector<bool> focusOutIgnored;
    struct Press {
        ROWCOL row, col;
        int selStart, selEnd;
    };
    std::vector<Press> pressesInSelection;
    std::string gridChars;
    // The fits asked of the grid: rows or columns, range, resize-covered flag, flags.
    struct Fit {
        bool rows;
        CGXRange range;
        bool covered;
        int flags;
    };
    std::vector<Fit> fits;
    bool ResizeRowHeightsToFit(const CGXRange& range, bool covered, int flags) override
    {
        fits.push_back({true, range, covered, flags});
        return CDemoGrid::ResizeRowHeightsToFit(range, covered, flags);
    }
    bool ResizeColWidthsToFit(const CGXRange& range, bool covered, int flags) override
    {
        fits.push_back({false, range, covered, flags});
        return CDemoGrid::ResizeColWidthsToFit(range, covered, flags);
    }
    // While set the grid stores no cell, and says no when an edit ends.
    bool refuseStore = false, refuseEnd = false;
    bool StoreStyleRowCol(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind) override
    {
        return !refuseStore && CDemoGrid::StoreStyleRowCol(row, col, style, modifyType, kind);
    }
    bool OnCanceledEditing(ROWCOL row, ROWCOL col) override
    {
        return !refuseEnd && CDemoGrid::OnCanceledEditing(row, col);
    }
    // While set the grid refuses to cancel an edit (so its Undo leaves the editor alone).
    bool refuseCancel = false;
    bool OnCancelEditing(ROWCOL row, ROWCOL col) override
    {
        return !refuseCancel && CDemoGrid::OnCancelEditing(row, col);
    }
};

// A clipboard of its own, so that what the control puts there (and empties) is seen.
class OwnClipboard : public CGXControlClipboard {
public:
    bool IsFormatAvailable(const std::string& format) const override { return formats.count(format) != 0; }
    bool HasGridStyles() const override { return false; }
    std::optional<std::string> GetData(const std::string& format) const override
    {
        const auto it = formats.find(format);
        return it == formats.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool SetData(const std::string& format, const std::string& bytes) override
    {
        formats[format] = bytes;
        return true;
    }
    bool Empty() override
    {
        formats.clear();
        ++emptied;
        return true;
    }
    std::map<std::string, std::string> formats;
    int emptied = 0;
};

class EditCell : public ShownGridTest<EditCellGrid> {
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
        EXPECT_EQ((edit->GetEditStyle() & GX_ES_AUTOHSCROLL) == 0, c.multiLine) << row;
        EXPECT_EQ((edit->GetEditStyle() & platform::WS_VSCROLL) != 0, c.wrap && c.scrollBar) << row;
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

TEST_F(EditCell, PastedTextWrapsAtWordsAndARunWiderThanTheCellAnywhere)
{
    // The lines the editor shows after Ctrl+V, against the same text laid out at the same width
    // breaking at word boundaries, and inside a word only where the word is wider than the line.
    const QString run(3000, QLatin1Char('x'));
    const QString words = "one two three four five six seven eight nine ten eleven twelve thirteen";
    ROWCOL row = 2;
    for (const QString& text : {run, words}) {
        grid->SetRowHeight(row, row, 80);
        CGXStyle style;
        style.SetWrapText(true).SetValue("");
        Style(row, 2, style);
        Edit(row, 2);
        QApplication::clipboard()->setText(text);
        Key(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(QString::fromStdString(Text()), text) << row;
        QPlainTextEdit* editor = Box()->GetWidget();
        ASSERT_EQ(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth) << row;
        std::size_t shownLines = 0;
        for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* shown = block.layout();
            ASSERT_TRUE(shown && shown->lineCount() > 0) << row;
            QTextLayout expected(block.text(), editor->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            expected.setTextOption(option);
            expected.beginLayout();
            for (QTextLine line = expected.createLine(); line.isValid(); line = expected.createLine())
                line.setLineWidth(shown->lineAt(0).width());
            expected.endLayout();
            ASSERT_EQ(shown->lineCount(), expected.lineCount())
                << row << " " << block.text().left(20).toStdString();
            for (int i = 0; i < shown->lineCount(); ++i)
                EXPECT_EQ(shown->lineAt(i).textStart(), expected.lineAt(i).textStart())
                    << row << " line " << i;
            shownLines += static_cast<std::size_t>(shown->lineCount());
        }
        EXPECT_GT(shownLines, text == run ? 20u : 2u) << row << ": the text wraps";
        // While the editor holds a run wider than the cell its lines break anywhere, which breaks
        // them where the costly search for the words' ends would; other text breaks at its words.
        const QTextOption::WrapMode cheap =
            text == run ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
        EXPECT_EQ(editor->document()->defaultTextOption().wrapMode(), cheap) << row;
        Type(" a");
        EXPECT_EQ(editor->document()->defaultTextOption().wrapMode(), cheap) << row << " after typing";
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

// Laying the editor out again brings the caret's line back among the lines shown when the text was
// scrolled away from it, below or above; a caret already shown keeps the text where it is.
TEST_F(EditCell, LayingTheEditorOutScrollsTheCaretsLineBackIntoView)
{
    grid->SetRowHeight(3, 3, 60);
    std::string text = "line 0";
    for (int i = 1; i < 12; ++i)
        text += "\r\nline " + std::to_string(i);
    CGXStyle style;
    style.SetWrapText(true).SetAllowEnter(true).SetValue(text);
    Style(3, 2, style);
    CGXEditControl* edit = Edit(3, 2);
    ASSERT_TRUE(edit && edit->IsActive());
    ASSERT_TRUE(edit->IsMultiLineLayout());
    QPlainTextEdit* editor = Box()->GetWidget();
    QScrollBar* bar = editor->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "more lines than the cell shows";
    const auto caretShown = [&] {
        return editor->viewport()->rect().contains(editor->cursorRect().center());
    };
    const struct {
        const char* where;
        int caret;      // a position of the text
        int scrolledTo; // the first line shown after the user scrolled
    } cases[] = {
        {"caret below the lines shown", Box()->GetTextLength(), 0},
        {"caret above the lines shown", 0, bar->maximum()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Box()->SetSel(c.caret, c.caret);
        bar->setValue(c.scrolledTo);
        QApplication::processEvents();
        ASSERT_FALSE(caretShown());
        edit->UpdateEditStyle();
        QApplication::processEvents();
        EXPECT_TRUE(caretShown());
        const int caretLine = Box()->LineFromChar(c.caret);
        EXPECT_GE(caretLine, bar->value());
        EXPECT_LE(caretLine, edit->GetLastVisibleLine());
    }
    // The caret is shown now: nothing scrolls.
    const int first = bar->value();
    edit->UpdateEditStyle();
    EXPECT_EQ(bar->value(), first);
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

TEST_F(EditCell, APressInTheSelectedTextTellsTheGridThenPutsTheCaretWhereItWent)
{
    CGXStyle style;
    style.SetValue("abcdefghij");
    Style(3, 2, style);
    grid->SetColWidth(2, 2, 200);
    Edit(3, 2);
    Box()->SetSel(0, -1);
    QPlainTextEdit* editor = Box()->GetWidget();
    QWidget* viewport = editor->viewport();
    QTextCursor fourth(editor->document());
    fourth.setPosition(4);
    const QPoint point = editor->cursorRect(fourth).center();
    ASSERT_EQ(editor->cursorForPosition(point).position(), 4);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(point), viewport->mapToGlobal(QPointF(point)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
    // The grid heard of the press while the text was selected; then the caret went where the press
    // left it.
    ASSERT_EQ(grid->pressesInSelection.size(), 1u);
    EXPECT_EQ(grid->pressesInSelection[0].row, 3u);
    EXPECT_EQ(grid->pressesInSelection[0].col, 2u);
    EXPECT_EQ(grid->pressesInSelection[0].selStart, 0);
    EXPECT_EQ(grid->pressesInSelection[0].selEnd, 10);
    EXPECT_EQ(Sel(), std::make_pair(4, 4));
    // Where the grid moves on meanwhile the caret stays where the grid left it.
    grid->deactivateOnPress = true;
    Box()->SetSel(0, -1);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(point), viewport->mapToGlobal(QPointF(point)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
    EXPECT_EQ(grid->pressesInSelection.size(), 2u);
    EXPECT_EQ(Sel(), std::make_pair(0, 10));
    grid->deactivateOnPress = false;
    // A press outside the selection places the caret.
    Control()->SetActive(true);
    Box()->SetSel(0, 2);
    const QPoint outside(viewport->width() - 5, viewport->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(outside), viewport->mapToGlobal(QPointF(outside)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    EXPECT_EQ(Sel().first, Sel().second);
    EXPECT_EQ(grid->pressesInSelection.size(), 2u);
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

namespace {
// Gives the value upper-cased and refuses every text as a control text: a store writes what
// GetValue gives. Shows values in angle brackets.
class UpperValueControl : public CGXEditControl {
public:
    using CGXEditControl::CGXEditControl;
    bool GetValue(std::string& text) override
    {
        if (!CGXEditControl::GetValue(text))
            return false;
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return true;
    }
    bool ConvertControlTextToValue(std::string&, ROWCOL, ROWCOL, const CGXStyle*) override { return false; }
    bool GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                        const CGXStyle& style) override
    {
        CGXEditControl::GetControlText(text, row, col, value, style);
        text = "<" + text + ">";
        return true;
    }
};

// Counts its refreshes; starts editing without scrolling the cell into view itself.
class RefreshCounter : public CGXEditControl {
public:
    using CGXEditControl::CGXEditControl;
    bool OnStartEditing() override { return true; }
    void Refresh() override
    {
        ++refreshes;
        CGXEditControl::Refresh();
    }
    int refreshes = 0;
};

// Tells, for each drawing of its active cell, whether the whole editor was set up again (the
// read-only state is asked then) or the editor only moved, and where it was moved to.
class DrawRecorder : public CGXEditControl {
public:
    using CGXEditControl::CGXEditControl;
    bool IsReadOnly() override
    {
        ++readOnlyAsks;
        return CGXEditControl::IsReadOnly();
    }
    void Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
              const CGXStyle* standard) override
    {
        const bool editing = IsInitCell(row, col) && IsActive();
        const int asks = readOnlyAsks;
        CGXEditControl::Draw(dc, rect, row, col, style, standard);
        if (editing) {
            full.push_back(readOnlyAsks != asks);
            content = GetCellRect(row, col, &rect, &style);
        }
    }
    int readOnlyAsks = 0;
    std::vector<bool> full;
    GXRect content;
};

int CountRgb(const QImage& img, QRgb color)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return n;
}

// A packed 24-bit DIB of one colour (0xRRGGBB).
std::vector<std::uint8_t> OneColourDib(int width, int height, std::uint32_t rgb)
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
            const std::size_t at = 40 + static_cast<std::size_t>(y * stride + x * 3);
            dib[at] = rgb & 0xFF;
            dib[at + 1] = (rgb >> 8) & 0xFF;
            dib[at + 2] = (rgb >> 16) & 0xFF;
        }
    return dib;
}
} // namespace

TEST_F(EditCell, AnEditCellsWindowIsAnEditSoABitmapNameIsShownAsText)
{
    EXPECT_STREQ(Control()->GetWndRuntimeClass(), "CGXEditControl");
    GXBitmapResourceHook() = [](const GXResourceName& name) -> std::optional<std::vector<std::uint8_t>> {
        if (name.id == 20091)
            return OneColourDib(6, 6, 0xFF0000);
        return std::nullopt;
    };
    CGXStyle style;
    style.SetValue("#BMP(20091)");
    Style(3, 2, style);
    style.SetControl(52513); // a static cell shows the bitmap
    Style(3, 3, style);
    grid->SetCurrentCell(5, 5, 0);
    grid->repaint();
    const QImage shot = grid->grab().toImage();
    auto cellImage = [&](ROWCOL col) {
        const GXRect r = grid->CalcRectFromRowCol(3, col);
        return shot.copy(r.left, r.top, r.Width(), r.Height());
    };
    GXBitmapResourceHook() = nullptr;
    EXPECT_EQ(CountRgb(cellImage(3), qRgb(255, 0, 0)), 36) << "the static cell's bitmap";
    EXPECT_EQ(CountRgb(cellImage(2), qRgb(255, 0, 0)), 0) << "the edit cell shows the text";
    const QImage text = cellImage(2);
    int dark = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = text.width() / 2; x < text.width(); ++x)
            dark += qGray(text.pixel(x, y)) < 128;
    EXPECT_GT(dark, 10) << "text reaches past the middle of the cell";
}

// Cells never edited: the edit-based cells have no editor window yet, and still show a bitmap name as
// text; cells whose window part is not an edit show the bitmap.
TEST_F(EditCell, ABitmapNameInAnEditBasedCellNeverEditedIsShownAsText)
{
    GXBitmapResourceHook() = [](const GXResourceName& name) -> std::optional<std::vector<std::uint8_t>> {
        if (name.id == 20091)
            return OneColourDib(6, 6, 0xFF0000);
        return std::nullopt;
    };
    struct Case {
        unsigned control;
        const char* what;
        bool bitmap;
    };
    const Case cases[] = {
        {52512, "edit", false},        {52518, "hot-spot edit", false}, {52519, "spin edit", false},
        {52535, "masked edit", false}, {52517, "combo box", false},     {52545, "currency", false},
        {52513, "static", true},       {52528, "window combo", true},
    };
    ROWCOL row = 2;
    for (const Case& c : cases) {
        CGXStyle style;
        style.SetValue("#BMP(20091)").SetControl(c.control);
        Style(row++, 2, style);
    }
    grid->SetCurrentCell(row + 1, 5, 0);
    grid->repaint();
    const QImage shot = grid->grab().toImage();
    GXBitmapResourceHook() = nullptr;
    row = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GXRect r = grid->CalcRectFromRowCol(row++, 2);
        const QImage cell = shot.copy(r.left, r.top, r.Width(), r.Height());
        EXPECT_EQ(CountRgb(cell, qRgb(255, 0, 0)), c.bitmap ? 36 : 0);
        if (!c.bitmap) {
            int dark = 0;
            for (int y = 0; y < cell.height(); ++y)
                for (int x = 0; x < cell.width() / 2; ++x)
                    dark += qGray(cell.pixel(x, y)) < 128;
            EXPECT_GT(dark, 10) << "the text is drawn";
        }
    }
}

TEST_F(EditCell, StoringWritesTheValueTheControlGivesAndTheEditorCanShowStoredValues)
{
    grid->RegisterControl(30002, new UpperValueControl(grid.get(), 30002));
    CGXStyle style;
    style.SetControl(30002).SetValue("7");
    Style(2, 2, style);
    // The editor shows the display text, or the value itself where the grid asks for that.
    Edit(2, 2);
    EXPECT_EQ(Text(), "<7>");
    Key(Qt::Key_Escape);
    grid->GetParam()->m_wControlValue |= 0x02;
    Edit(2, 3);
    Edit(2, 2);
    EXPECT_EQ(Text(), "7");
    // Typed text is stored as GetValue gives it, as a value.
    Key(Qt::Key_End);
    Type("ab");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "7AB");
    EXPECT_FALSE(Control()->IsActive());
}

// An edit that cannot end (the store failed, or the grid said no after it) keeps the cell current with
// its editor active, holding the text as the user typed it, not as the cell holds it.
TEST_F(EditCell, AnEditThatCannotEndKeepsTheTypedText)
{
    grid->RegisterControl(30002, new UpperValueControl(grid.get(), 30002));
    struct Case {
        const char* name;
        unsigned control;
        bool refuseStore, refuseEnd;
    } cases[] = {
        {"a failed store", GX_IDS_CTRL_EDIT, true, false},
        {"the grid says no after the store", 30002, false, true},
    };
    ROWCOL row = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGXStyle style;
        style.SetControl(c.control).SetValue("7");
        Style(row, 2, style);
        Edit(row, 2);
        Key(Qt::Key_End);
        Type("ab");
        const std::string typed = Text();
        grid->refuseStore = c.refuseStore;
        grid->refuseEnd = c.refuseEnd;
        Key(Qt::Key_Down);
        grid->refuseStore = grid->refuseEnd = false;
        EXPECT_EQ(Current(), std::make_pair(row, ROWCOL{2}));
        ASSERT_NE(Control(), nullptr);
        EXPECT_TRUE(Control()->IsActive());
        EXPECT_TRUE(Control()->GetModify());
        EXPECT_EQ(Text(), typed);
        Key(Qt::Key_Escape);
        ++row;
    }
}

TEST_F(EditCell, HomeEndAndDeleteRefreshTheCellOnlyWhereNothingScrolled)
{
    auto* counter = new RefreshCounter(grid.get(), 30003);
    grid->RegisterControl(30003, counter);
    CGXStyle style;
    style.SetControl(30003).SetValue("abc");
    grid->SetStyleRange(CGXRange(2, 2, 90, 2), style, gxOverride, 0);
    // In view: the cell is refreshed.
    grid->SetCurrentCell(2, 2, 0);
    counter->refreshes = 0;
    Key(Qt::Key_Home);
    ASSERT_TRUE(counter->IsActive());
    EXPECT_EQ(counter->refreshes, 1);
    Key(Qt::Key_Escape);
    // Out of view: the scroll draws it.
    for (int key : {Qt::Key_Home, Qt::Key_End, Qt::Key_Delete}) {
        grid->SetTopRow(1);
        grid->SetCurrentCell(90, 2, 0);
        grid->SetTopRow(1);
        counter->refreshes = 0;
        Key(key);
        ASSERT_TRUE(counter->IsActive()) << key;
        EXPECT_GT(grid->GetTopRow(), 1u) << key;
        EXPECT_EQ(counter->refreshes, 0) << key;
        Key(Qt::Key_Escape);
    }
}

TEST_F(EditCell, CtrlKeysGoToTheGridAndTheClipboardKeysToTheControl)
{
    auto own = std::make_unique<OwnClipboard>();
    OwnClipboard* clipboard = own.get();
    std::unique_ptr<CGXControlClipboard> previous = GXSetControlClipboard(std::move(own));
    QApplication::clipboard()->setText("system");
    CGXStyle style;
    style.SetValue("abcdef");
    Style(2, 2, style);
    Edit(2, 2);
    // Ctrl+C with nothing selected empties the clipboard and copies what GetSelectedText gives
    // then: the whole text.
    clipboard->formats["CF_TEXT"] = std::string("old\0", 4);
    clipboard->formats["other"] = "kept?";
    Box()->SetSel(2, 2);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->emptied, 1);
    EXPECT_EQ(clipboard->formats.count("other"), 0u);
    EXPECT_EQ(clipboard->formats["CF_TEXT"], std::string("abcdef\0", 7));
    // Ctrl+C and Ctrl+X with a selection; Ctrl+V and Shift+Insert paste through the control.
    Box()->SetSel(1, 3);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->formats["CF_TEXT"], std::string("bc\0", 3));
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Text(), "adef");
    EXPECT_EQ(clipboard->emptied, 3);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "abcdef") << "pasted from the control's clipboard";
    Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Text(), "abcbcdef");
    // Shift+Delete cuts the selection.
    Box()->SetSel(0, 1);
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Text(), "bcbcdef");
    EXPECT_EQ(clipboard->formats["CF_TEXT"], std::string("a\0", 2));
    // Backspace deletes in the editor first, then reaches the grid's character handling.
    grid->gridChars.clear();
    Box()->SetSel(3, 3);
    Key(Qt::Key_Backspace, Qt::NoModifier, "\b");
    EXPECT_EQ(Text(), "bccdef");
    EXPECT_EQ(grid->gridChars, "\b");
    // Other Ctrl keys go to the grid: Ctrl+A selects nothing in the editor, and Ctrl+A and Ctrl+R
    // reach the grid's character handling.
    grid->gridChars.clear();
    Box()->SetSel(1, 1);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Sel(), std::make_pair(1, 1));
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(grid->gridChars, "\x01\x12");
    GXSetControlClipboard(std::move(previous));
}

TEST_F(EditCell, TextTypedThroughTheGridIntoTheActiveCellIsInsertedOnlyWhenValid)
{
    grid->RegisterControl(30001, new NoXControl(grid.get(), 30001));
    CGXStyle style;
    style.SetControl(30001).SetValue("ab");
    Style(2, 2, style);
    grid->SetCurrentCell(2, 2, 0);
    auto* control = dynamic_cast<NoXControl*>(grid->GetCurrentCellControl());
    ASSERT_NE(control, nullptr);
    Key(Qt::Key_End);
    ASSERT_TRUE(control->IsActive());
    EXPECT_TRUE(control->OnGridCharString("c", 1, 0));
    EXPECT_TRUE(control->OnGridCharString("x", 1, 0)) << "taken though refused";
    EXPECT_EQ(Text(), "abc");
    EXPECT_EQ(control->rejected, "") << "only a typed character is a rejected one";
}

TEST_F(EditCell, TheFocusMovesBetweenGridAndEditorWithoutAFocusChange)
{
    // Placing the editor gives it the focus; hiding it gives the focus back to the grid.
    grid->focusOutIgnored.clear();
    Edit(2, 2);
    ASSERT_TRUE(Box()->HasFocus());
    EXPECT_EQ(grid->focusOutIgnored, std::vector<bool>{true});
    grid->focusInIgnored.clear();
    Control()->Hide();
    EXPECT_FALSE(Box()->IsVisible());
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->focusInIgnored, std::vector<bool>{true});
    EXPECT_FALSE(grid->IsIgnoringFocusChange());
}

TEST_F(EditCell, CtrlZTakesBackTheLastChangeASecondBringsItBackThenTheGridUndoes)
{
    struct Case {
        const char* typed; // typed at the end of "abcd"; '<' is a Backspace
        const char* undone;
        const char* redone;
    } cases[] = {
        {"xy", "abcd", "abcdxy"}, // typing on at the caret is one change
        {"x<", "abcdx", "abcd"},  // a deletion is a change of its own
    };
    // A grid that refuses to cancel the edit: its Undo (Ctrl+Z goes on to it) changes nothing,
    // so the editor's own one level shows.
    grid->refuseCancel = true;
    ROWCOL row = 3;
    for (const Case& c : cases) {
        CGXStyle style;
        style.SetValue("abcd");
        Style(row, 2, style);
        Edit(row, 2);
        Key(Qt::Key_End);
        for (const char* p = c.typed; *p; ++p)
            if (*p == '<')
                Key(Qt::Key_Backspace);
            else
                Type(QString(QChar(*p)));
        grid->gridChars.clear();
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Text(), c.undone) << c.typed;
        EXPECT_EQ(grid->gridChars, "\x1a") << "the character goes on to the grid";
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Text(), c.redone) << c.typed;
        Key(Qt::Key_Return);
        EXPECT_EQ(grid->GetValueRowCol(row, 2), c.redone) << c.typed;
        ++row;
    }
    // A text set from outside leaves nothing to take back.
    Edit(row, 2);
    Control()->SetCurrentText("new");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "new");
    // Where the grid agrees, its Undo then discards the whole edit.
    grid->refuseCancel = false;
    CGXStyle style;
    style.SetValue("abcd");
    Style(row + 1, 2, style);
    Edit(row + 1, 2);
    Type("x");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "abcd");
    EXPECT_FALSE(Control()->GetModify());
}

TEST_F(EditCell, AutoSizeFitsTheCellsRowsOrColumnsThroughTheGridUnlessFloatingTextMoved)
{
    for (bool wrap : {true, false}) {
        const ROWCOL row = wrap ? 2 : 4, col = wrap ? 2 : 5;
        CGXStyle style;
        style.SetWrapText(wrap).SetAutoSize(true).SetValue("x");
        Style(row, col, style);
        Edit(row, col);
        grid->fits.clear();
        Type("ab");
        ASSERT_EQ(grid->fits.size(), 2u) << "one fit a change";
        for (const auto& fit : grid->fits) {
            EXPECT_EQ(fit.rows, wrap);
            EXPECT_EQ(fit.range.top, row);
            EXPECT_EQ(fit.range.bottom, row);
            EXPECT_EQ(fit.range.left, col);
            EXPECT_EQ(fit.range.right, col);
            EXPECT_TRUE(fit.covered);
            EXPECT_EQ(fit.flags, 10) << "grow only, painted at once";
        }
        Key(Qt::Key_Escape);
    }
    // A change that makes the text float over its empty neighbours fits nothing.
    grid->SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
    for (ROWCOL c = 3; c <= 6; ++c) {
        CGXStyle empty;
        empty.SetValue("");
        Style(6, c, empty);
    }
    CGXStyle style;
    style.SetAutoSize(true).SetValue("x");
    Style(6, 2, style);
    const int width = grid->GetColWidth(2);
    Edit(6, 2);
    grid->fits.clear();
    Control()->ReplaceSel(" and a text far too long for its cell");
    EXPECT_TRUE(grid->fits.empty());
    EXPECT_EQ(grid->GetColWidth(2), width);
}

// A full drawing of the active cell places the editor again while it stays shown: it keeps the
// focus and its caret, and the drawing asks for no further drawing of the cell (an editor hidden
// and shown again during the drawing would have the grid draw it again and again).
TEST_F(EditCell, AFullDrawingPlacesTheEditorAgainAndAsksForNoFurtherDrawing)
{
    auto* control = new DrawRecorder(grid.get(), 30005);
    grid->RegisterControl(30005, control);
    CGXStyle style;
    style.SetControl(30005).SetValue("abc");
    Style(3, 2, style);
    Edit(3, 2);
    ASSERT_TRUE(control->IsActive());
    QWidget* editor = Box()->GetWidget();
    ASSERT_TRUE(editor->isVisible());
    const QRect before = editor->geometry();
    const bool focused = editor->hasFocus();
    control->full.clear();
    grid->SetColWidth(1, 1, grid->GetColWidth(1) + 30);
    grid->RedrawRowCol(3, 2, 3, 2, GX_UPDATENOW);
    QApplication::processEvents();
    ASSERT_FALSE(control->full.empty());
    EXPECT_TRUE(control->full.front());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->geometry().left(), before.left() + 30) << "shown in its new place";
    EXPECT_EQ(editor->hasFocus(), focused);
    const std::size_t drawn = control->full.size();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(control->full.size(), drawn);
    Key(Qt::Key_End);
    Type("d");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(3, 2), "abcd");
}

TEST_F(EditCell, TypingThatMovesFloatingTextOnlyMovesTheEditorAtTheNextDrawing)
{
    auto* control = new DrawRecorder(grid.get(), 30004);
    grid->RegisterControl(30004, control);
    grid->SetFloatCellsMode(GX_FLOAT_IMMEDIATE, false);
    for (ROWCOL c = 3; c <= 6; ++c) {
        CGXStyle empty;
        empty.SetValue("");
        Style(6, c, empty);
    }
    CGXStyle style;
    style.SetControl(30004).SetValue("x");
    Style(6, 2, style);
    Edit(6, 2);
    ASSERT_TRUE(control->IsActive());
    Key(Qt::Key_End);
    // Typed on until the text floats over its neighbours: that keystroke draws the cell at once,
    // and the editor is only moved to the cell's content rectangle.
    const QString more = " and a text far too long for its cell";
    int typed = 0;
    control->full.clear();
    while (typed < more.size() && control->full.empty())
        Type(more.mid(typed++, 1));
    ASSERT_FALSE(control->full.empty()) << "the row was drawn again once the text floated";
    EXPECT_FALSE(control->full.front()) << "only the editor moved";
    const QRect geometry = Box()->GetWidget()->geometry();
    EXPECT_EQ(geometry, QRect(control->content.left, control->content.top, control->content.Width(),
                              control->content.Height()));
    EXPECT_EQ(Text(), "x" + more.left(typed).toStdString());
    // The next drawing sets the editor up whole again.
    control->full.clear();
    grid->RedrawRowCol(6, 2, 6, 2, GX_UPDATENOW);
    ASSERT_FALSE(control->full.empty());
    EXPECT_TRUE(control->full.back());
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(6, 2), "x" + more.left(typed).toStdString());
}
