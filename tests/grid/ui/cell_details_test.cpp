// Details of the windowless and edit-variant cells seen on screen: where a press in a password
// cell leaves the caret, its Ctrl+Z, and what a list-box cell lower than one line shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <vector>

#include "grid/controls/gx_edit_variants.h"
#include "grid/controls/gx_list_box.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/ui/gx_edit_box_qt.h"
#include "platform/qt/painter_context.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// A grid that can refuse to cancel an edit (its Undo then leaves the editor alone) and hears the
// characters that reach its own character handling.
class DetailsGrid : public CDemoGrid {
public:
    bool refuseCancel = false;
    std::string gridChars;
    int modifiedCalls = 0;
    bool OnModifyCell(ROWCOL row, ROWCOL col) override
    {
        ++modifiedCalls;
        return CDemoGrid::OnModifyCell(row, col);
    }
    bool OnCancelEditing(ROWCOL row, ROWCOL col) override
    {
        return !refuseCancel && CDemoGrid::OnCancelEditing(row, col);
    }
    bool OnGridChar(const std::string& text, unsigned repeat, unsigned flags) override
    {
        gridChars += text;
        return CDemoGrid::OnGridChar(text, repeat, flags);
    }
};

class CellDetails : public ShownGridTest<DetailsGrid> {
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
    static void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(CellDetails, APressInsideAPasswordCellsSelectedStarsPlacesTheCaret)
{
    CGXStyle style;
    style.SetControl(52537).SetValue("abcdefgh");
    grid->SetColWidth(3, 3, 200);
    Style(3, 3, style);
    auto* password = Current<CGXPasswordControl>(3, 3);
    ASSERT_TRUE(password);
    Key(Qt::Key_F2);
    auto* box = dynamic_cast<CGXEditBoxQt*>(password->GetEditBox());
    ASSERT_TRUE(box && password->IsActive());
    box->SetSel(0, -1);
    QPlainTextEdit* editor = box->GetWidget();
    const QPoint at(editor->fontMetrics().horizontalAdvance("****") + 2,
                    editor->cursorRect(editor->textCursor()).center().y());
    Mouse(editor->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(editor->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    int start = -1, end = -1;
    box->GetSel(start, end);
    EXPECT_EQ(start, end) << "the selection is not kept";
    ASSERT_GT(start, 0);
    ASSERT_LT(start, 8);
    Type("x");
    Key(Qt::Key_Return);
    std::string expected = "abcdefgh";
    expected.insert(static_cast<std::size_t>(start), "x");
    EXPECT_EQ(grid->GetValueRowCol(3, 3), expected) << "typed where the press put the caret";
}

TEST_F(CellDetails, AListBoxCellLowerThanALineShowsItsFirstShownLineCutAtItsBottom)
{
    auto* list = dynamic_cast<CGXListBox*>(grid->GetRegisteredControl(52522));
    ASSERT_TRUE(list);
    struct Case {
        const char* value;
        bool inverted; // the value's line is shown, inverted
    } cases[] = {{"Beta", true}, {"none", false}};
    for (const Case& c : cases) {
        CGXStyle style;
        style.SetControl(52522)
            .SetChoiceList("Alpha\nBeta")
            .SetValue(c.value)
            .SetTextColor(0)
            .SetInterior(CGXBrush().SetColor(0xFFFFFF));
        auto dc = platform::PainterContext::CreateImageContext(100, 30, 96, 96);
        dc->GetImage()->fill(Qt::white);
        const int cellHeight = 8; // lower than a line of text
        list->Draw(*dc, GXRect{0, 0, 100, cellHeight}, 9, 9, style, nullptr);
        const QImage& image = *dc->GetImage();
        int dark = 0, below = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x)
                if (y < cellHeight)
                    dark += qGray(image.pixel(x, y)) < 128;
                else if (y > cellHeight) // the cell's text may reach its closing grid line
                    below += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(dark, 0) << c.value << ": the line is drawn";
        if (c.inverted)
            EXPECT_GT(dark, 100 * cellHeight / 2) << c.value;
        else
            EXPECT_LT(dark, 100 * cellHeight / 2) << c.value;
        EXPECT_EQ(below, 0) << c.value << ": nothing drawn or inverted below the cell";
    }
}

namespace {

// The process-wide drawing object, noting each text it draws in a rectangle.
struct TextNotingDrawing : CGXDrawingAndFormatting {
    struct Text {
        std::string text;
        int length;
        platform::Rect rect, clip;
        unsigned flags;
    };
    std::vector<Text>* texts;
    explicit TextNotingDrawing(std::vector<Text>* to) : texts(to) {}
    int DrawTextInRect(platform::DrawingContext& dc, std::string_view text, int length, platform::Rect rect,
                       unsigned flags, const platform::Rect* clip) override
    {
        texts->push_back({std::string(text), length, rect, clip ? *clip : platform::Rect{}, flags});
        return CGXDrawingAndFormatting::DrawTextInRect(dc, text, length, rect, flags, clip);
    }
};

} // namespace

// An inactive list-box cell draws each shown line through the drawing object's text-in-rectangle
// drawing, one line high, clipped to the cell; with five lines, room for two and the fourth line
// as the value, the third and fourth are drawn.
TEST_F(CellDetails, AListBoxCellDrawsItsShownLinesThroughTheDrawingObject)
{
    auto* list = dynamic_cast<CGXListBox*>(grid->GetRegisteredControl(52522));
    ASSERT_TRUE(list);
    std::vector<TextNotingDrawing::Text> texts;
    GXSetDrawingAndFormatting(new TextNotingDrawing(&texts));
    CGXStyle style;
    style.SetControl(52522).SetChoiceList("1\n2\n3\n4\n5").SetValue("4");
    auto dc = platform::PainterContext::CreateImageContext(100, 300, 96, 96);
    list->Draw(*dc, GXRect{0, 0, 100, 300}, 9, 9, style, nullptr);
    ASSERT_EQ(texts.size(), 5u) << "a tall cell shows every line";
    const platform::Rect first = texts[0].rect;
    const int h = first.Height();
    ASSERT_GT(h, 0);
    texts.clear();
    const GXRect cell{0, 0, 100, first.top + 2 * h};
    list->Draw(*dc, cell, 9, 9, style, nullptr);
    GXSetDrawingAndFormatting(nullptr);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "3");
    EXPECT_EQ(texts[1].text, "4");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].length, -1);
        EXPECT_EQ(texts[i].rect, (platform::Rect{first.left, first.top + static_cast<int>(i) * h, first.right,
                                                 first.top + static_cast<int>(i + 1) * h}));
        EXPECT_EQ(texts[i].clip, (platform::Rect{0, 0, 100, first.top + 2 * h}));
        EXPECT_TRUE(texts[i].flags & platform::DT_SINGLELINE);
    }
}

TEST_F(CellDetails, AListBoxCellsWindowPartAnswersItsClassRecord)
{
    auto* list = dynamic_cast<CGXListBox*>(grid->GetRegisteredControl(52522));
    ASSERT_TRUE(list);
    list->Init(1, 1); // makes the window part
    EXPECT_TRUE(list->IsKindOf("CGXListBox"));
}

TEST_F(CellDetails, CtrlZInAPasswordCellTakesBackTheLastChangeAndASecondBringsItBack)
{
    struct Case {
        const char* typed; // typed at the end of "abcd"; '<' is a Backspace
        const char* undone;
        const char* redone;
    } cases[] = {
        {"xy", "abcd", "abcdxy"}, // typing on at the caret is one change
        {"x<", "abcdx", "abcd"},  // a deletion is a change of its own
    };
    // Ctrl+Z goes on to the grid's Undo, which here refuses to cancel the edit.
    grid->refuseCancel = true;
    ROWCOL row = 3;
    for (const Case& c : cases) {
        CGXStyle style;
        style.SetControl(52537).SetValue("abcd");
        Style(row, 3, style);
        auto* password = Current<CGXPasswordControl>(row, 3);
        ASSERT_TRUE(password);
        Key(Qt::Key_F2);
        Key(Qt::Key_End);
        for (const char* p = c.typed; *p; ++p)
            if (*p == '<')
                Key(Qt::Key_Backspace);
            else
                Type(QString(QChar(*p)));
        grid->gridChars.clear();
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(grid->gridChars, "\x1a") << "the character reaches the grid";
        std::string text;
        password->GetCurrentText(text);
        EXPECT_EQ(text, c.undone) << c.typed;
        auto* box = dynamic_cast<CGXEditBoxQt*>(password->GetEditBox());
        EXPECT_EQ(box->GetText(), std::string(text.size(), '*')) << "the editor still shows stars";
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Return);
        EXPECT_EQ(grid->GetValueRowCol(row, 3), c.redone) << c.typed;
        ++row;
    }
    // Where the grid agrees, its Undo discards the whole edit.
    grid->refuseCancel = false;
    CGXStyle style;
    style.SetControl(52537).SetValue("abcd");
    Style(row, 3, style);
    auto* password = Current<CGXPasswordControl>(row, 3);
    ASSERT_TRUE(password);
    Key(Qt::Key_F2);
    Type("x");
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(password->IsActive()) << "the edit is discarded";
    EXPECT_FALSE(password->GetModify());
    EXPECT_EQ(grid->GetValueRowCol(row, 3), "abcd");
}

namespace {

// A list-box cell that counts the list windows it makes.
class CountingListBox : public CGXListBox {
public:
    using CGXListBox::CGXListBox;
    void CreateControl() override
    {
        ++made;
        CGXListBox::CreateControl();
    }
    int made = 0;
};

} // namespace

// A text set into a list-box cell becomes the list window's own text: the selected line stays and
// is what leaving the cell stores, but the cell counts as changed. Its window is made through the
// control's own CreateControl, once.
TEST_F(CellDetails, ATextSetIntoAListBoxCellKeepsTheSelectedLineAndMarksTheCellChanged)
{
    auto* counting = new CountingListBox(grid.get(), 52522);
    grid->RegisterControl(52614, counting);
    CGXStyle style;
    style.SetControl(52614).SetChoiceList("Alpha\nBeta\nGamma").SetValue("Alpha");
    Style(2, 2, style);
    Style(3, 2, style);
    ASSERT_EQ(Current<CGXListBox>(2, 2), counting);
    EXPECT_EQ(counting->made, 1);
    ASSERT_TRUE(counting->GetListWindow());
    grid->modifiedCalls = 0;
    counting->SetCurrentText("Beta");
    grid->repaint();
    QApplication::processEvents();
    ASSERT_TRUE(counting->IsActive());
    EXPECT_TRUE(counting->GetModify());
    EXPECT_EQ(grid->modifiedCalls, 1);
    EXPECT_EQ(counting->GetListWindow()->GetWindowText(), "Beta");
    std::string text;
    counting->GetCurrentText(text);
    EXPECT_EQ(text, "Alpha") << "the selection does not change";
    ASSERT_EQ(Current<CGXListBox>(3, 2), counting); // stores the cell left
    EXPECT_EQ(grid->GetValueRowCol(2, 2), "Alpha");
    EXPECT_EQ(counting->made, 1) << "the window is made once";
}
