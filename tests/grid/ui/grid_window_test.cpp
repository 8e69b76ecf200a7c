// The grid window offscreen: generated values, headers, keys, editing with validation, the mouse,
// painting through the drawing context (runs, frames, buffered paint, PDF) and the start-up.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_styles_map.h"
#include "platform/prompts.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/qt_prompts.h"
#include "platform/window_classes.h"
#include "tests/support/test_env.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

// Each test gets a freshly shown grid of 1000 rows and 20 columns from `SetUp`. Tests that need
// another size change the counts themselves or build a grid of their own.
class GridWindow : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override { ShowGrid(1000, 20); }
    // Returns row and column as one pair, so that a test compares both at once. The result of
    // `GetCurrentCell` is not looked at; the pair stays 0,0 unless the call writes to it.
    std::pair<ROWCOL, ROWCOL> Current()
    {
        ROWCOL r = 0, c = 0;
        grid->GetCurrentCell(r, c);
        return {r, c};
    }
    // Repaints before grabbing. The fixed RGB32 format makes pixel reads independent of the format
    // the grab happens to have.
    QImage Shot()
    {
        grid->repaint();
        return grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void SaveShot(const QImage& image, const char* name)
    {
        // Screenshots for people to look at; the folder is outside the tests' own files.
        if (const char* dir = std::getenv("PHONARA_SHOTS_DIR"))
            image.save(QString::fromUtf8(dir) + "/" + name, "PNG");
    }
};

// Packs the pixel with red in the lowest byte and blue in the third, the order of a Windows
// COLORREF and of the grid's brushes. Yellow (255, 255, 0) is therefore 0x00FFFF and cyan is
// 0xFFFF00, the reverse of the usual RGB notation.
std::uint32_t WindowPx(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return static_cast<std::uint32_t>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}

} // namespace

TEST_F(GridWindow, HeadersShowLettersAndNumbersAndValuesComeFromTheOverride)
{
    // Row 0 holds the column letters and column 0 the row numbers. The letters count without a
    // zero digit: 26 is Z, 27 starts again at AA, 26 + 26 * 26 = 702 is ZZ, and 703 needs a third
    // letter.
    const struct {
        ROWCOL row, col;
        const char* text;
    } cases[] = {{0, 1, "A"},    {0, 26, "Z"},    {0, 27, "AA"}, {0, 28, "AB"},
                 {0, 702, "ZZ"}, {0, 703, "AAA"}, {7, 0, "7"}};
    // The fixture's 20 columns would not reach column 703 of the table.
    grid->SetColCount(800, 0);
    for (const auto& c : cases) {
        CGXStyle style;
        grid->ComposeStyleRowCol(c.row, c.col, &style, true);
        EXPECT_EQ(style.GetValue(), c.text) << c.row << "," << c.col;
    }
    EXPECT_EQ(grid->LookupStyleRowCol(3, 4).GetValue(), CDemoGrid::ValueAt(3, 4));
    // Header cells draw through the header control, data cells through the edit cell.
    EXPECT_STREQ(grid->GetRegisteredControl(grid->LookupStyleRowCol(0, 1).GetControl())->GetControlClass(),
                 "CGXHeader");
    EXPECT_STREQ(grid->GetRegisteredControl(grid->LookupStyleRowCol(2, 2).GetControl())->GetControlClass(),
                 "CGXEditControl");
}

TEST_F(GridWindow, ArrowsTabEnterPagesAndCtrlHomeEndMoveTheCurrentCell)
{
    // The grid starts at cell 1,1, so one step down and one to the right give 2,2. Each check
    // below builds on the position the previous key left behind.
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{2}, ROWCOL{2}));
    Key(Qt::Key_Tab);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{2}, ROWCOL{3}));
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{2}, ROWCOL{2}));
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{2}, ROWCOL{3})) << "Enter moves right by default";
    // Enter with a modifier has to leave the cell at 2,3, where the plain Enter has just put it.
    for (auto mod : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        Key(Qt::Key_Return, mod);
        EXPECT_EQ(Current(), std::make_pair(ROWCOL{2}, ROWCOL{3})) << mod;
    }
    Key(Qt::Key_PageDown);
    // How many rows a page covers depends on the window's height, so the test asks for movement
    // and scrolling instead of an exact row.
    EXPECT_GT(Current().first, ROWCOL{2});
    EXPECT_GT(grid->GetTopRow(), ROWCOL{1});
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{1000}, ROWCOL{20}));
    Key(Qt::Key_Home);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{1000}, ROWCOL{20})) << "Home alone does nothing";
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{1}, ROWCOL{1}));
    EXPECT_EQ(grid->GetTopRow(), ROWCOL{1});
}

TEST_F(GridWindow, TypingReplacesTheTextAndEnterStoresIt)
{
    grid->SetCurrentCell(3, 2, 0);
    Type("42");
    auto* edit = dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsActive());
    std::string text;
    // Reads the text out of the control while editing is still going on. The stored value is read
    // with `GetValueRowCol` after Enter, which shows the two stages separately.
    edit->GetCurrentText(text);
    EXPECT_EQ(text, "42");
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(3, 2), "42");
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{3}, ROWCOL{3}));
    // `edit` was fetched before Enter moved on to 3,3, so this asks the control that did the
    // editing whether leaving the cell ended it.
    EXPECT_FALSE(edit->IsActive());
}

TEST_F(GridWindow, F2StartsAndEndsEditingAndDeleteClears)
{
    grid->SetCurrentCell(4, 4, 0);
    const std::string before = CDemoGrid::ValueAt(4, 4);
    Key(Qt::Key_F2);
    auto* edit = dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl());
    ASSERT_TRUE(edit && edit->IsActive());
    std::string text;
    edit->GetCurrentText(text);
    EXPECT_EQ(text, before) << "F2 keeps the text";
    // The second F2 ends editing without leaving the cell, so the value must survive even when no
    // move to another cell follows.
    Key(Qt::Key_F2);
    EXPECT_FALSE(edit->IsActive());
    EXPECT_EQ(grid->GetValueRowCol(4, 4), before) << "an unchanged cell keeps its value";

    // Delete opens the editor with its text removed. The empty value is read back after Down has
    // left the cell and so ended the edit.
    Key(Qt::Key_Delete);
    EXPECT_TRUE(edit->IsActive());
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->GetValueRowCol(4, 4), "");
    EXPECT_EQ(Current().first, ROWCOL{5});
}

TEST_F(GridWindow, OutOfRangeValueIsRefusedOnceAndTheTextKept)
{
    CGXStyle column;
    // With these three attributes on the column, 150 is refused with the text given last, while 99
    // is accepted.
    column.SetUserAttribute(51011, "0")
        .SetUserAttribute(51012, "100")
        .SetUserAttribute(51013, "Out of range");
    // The style goes to the whole of column 2, so cell 5,2 gets it without a style of its own.
    grid->SetStyleRange(CGXRange().SetCols(2, 2), column, gxOverride, -1, 0);
    grid->SetCurrentCell(5, 2, 0);
    Type("150");
    Key(Qt::Key_Return);
    // A refused value keeps the current cell where it is; an accepted one would have moved Enter
    // on to 5,3.
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{5}, ROWCOL{2}));
    ASSERT_EQ(grid->Warnings().size(), 1u);
    EXPECT_EQ(grid->Warnings()[0], "Out of range");
    auto* edit = dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl());
    std::string text;
    edit->GetCurrentText(text);
    EXPECT_EQ(text, "150");
    EXPECT_TRUE(edit->IsActive());
    // The modified mark has to outlive the refusal, since the text still differs from what is
    // stored and the next attempt to leave must check it again.
    EXPECT_TRUE(edit->GetModify());
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->Warnings().size(), 2u) << "each refused try warns once";
    // A value inside the range is stored.
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    // The three backspaces have removed the three characters of the refused 150. Without them the
    // typed digits would join the old text instead of standing alone as 99.
    Type("99");
    Key(Qt::Key_Down);
    EXPECT_EQ(grid->GetValueRowCol(5, 2), "99");
    EXPECT_EQ(Current().first, ROWCOL{6});
}

TEST_F(GridWindow, TheRefusalIsAPlainMessageOfThePromptService)
{
    // The warning box has an OK button and no icon, and scripted prompts see it.
    platform::ScriptedPrompts prompts;
    // The scripted prompts answer in place of real boxes until this object goes out of scope, and
    // they record what was asked.
    platform::ScopedPrompts usePrompts(prompts);
    grid->SetShowMessageBoxes(true);
    QTimer closer; // a box of its own would wait for a click
    // A safety net: the timer repeats every 100 ms and closes whatever modal box is open. A box
    // shown past the prompt service then makes the count below fail instead of hanging the test.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    closer.start(100);
    CGXStyle column;
    column.SetUserAttribute(51011, "0")
        .SetUserAttribute(51012, "100")
        .SetUserAttribute(51013, "Out of range");
    grid->SetStyleRange(CGXRange().SetCols(2, 2), column, gxOverride, -1, 0);
    grid->SetCurrentCell(5, 2, 0);
    Type("150");
    Key(Qt::Key_Down);
    const auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, platform::ScriptedPrompts::Kind::Message);
    EXPECT_EQ(asked[0].text, "Out of range");
    // The style is compared as a whole, so any extra button or icon flag in it would fail here.
    EXPECT_EQ(asked[0].style, platform::MB_OK);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{5}, ROWCOL{2}));
}

TEST_F(GridWindow, TextIsCutToTheMaximumLength)
{
    CGXStyle column;
    column.SetMaxLength(4);
    grid->SetStyleRange(CGXRange().SetCols(3, 3), column, gxOverride, -1, 0);
    grid->SetCurrentCell(2, 3, 0);
    // Nine characters are typed, the fifth and the last of them outside ASCII. The limit of 4
    // stops the text before the first of those, leaving abcd.
    Type(QString::fromUtf8("abcdéfgh\xE2\x82\xAC"));
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->GetValueRowCol(2, 3), "abcd");
    // Text set from outside is cut the same way, never inside a character.
    grid->SetCurrentCell(3, 3, 0);
    // The limit counts UTF-8 bytes: abc takes three and the accented letter two, so the fourth
    // byte falls in the middle of that letter. The letter is dropped whole and abc remains, not
    // abc with half a character.
    grid->SetControlTextRowCol(3, 3,
                               "abc\xC3\xA9"
                               "d");
    EXPECT_EQ(grid->GetValueRowCol(3, 3), "abc");
}

TEST_F(GridWindow, WarningBoxLeavesByOkEscapeAndClose)
{
    platform::QtPrompts boxes; // the program's prompt service
    platform::ScopedPrompts useBoxes(boxes);
    grid->SetShowMessageBoxes(true);
    CGXStyle column;
    column.SetUserAttribute(51012, "10").SetUserAttribute(51013, "Too big");
    grid->SetStyleRange(CGXRange().SetCols(2, 2), column, gxOverride, -1, 0);
    grid->SetCurrentCell(5, 2, 0);
    Type("50");
    // One round each for the OK button, Escape and closing the window. The refused 50 stays in the
    // editor, so every Down tries to leave the cell again and brings up a new box.
    for (int way = 0; way < 3; ++way) {
        bool seen = false;
        // The timer must be set before the key is sent, because the box runs its own event loop
        // inside `Key` and nothing after that call happens until the box is gone. The lambda runs
        // within that loop, while the captured locals are still alive.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed assertion leaves just the lambda, not the test. `seen` then stays false and
            // the check after the key fails as well.
            ASSERT_NE(box, nullptr);
            seen = box->text() == "Too big";
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            if (way == 0)
                box->button(QMessageBox::Ok)->click();
            else if (way == 1) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &esc);
            } else
                box->close();
        });
        Key(Qt::Key_Down);
        EXPECT_TRUE(seen) << way;
        EXPECT_EQ(Current(), std::make_pair(ROWCOL{5}, ROWCOL{2}));
    }
}

TEST_F(GridWindow, ClickMakesACellCurrentAndDragsAreTracked)
{
    const GXRect cell = grid->CalcRectFromRowCol(3, 4);
    // `button` is the one that caused the event and `held` the set still down after it. A left
    // press therefore passes the left button in both, a move has no causing button, and a release
    // of the last button has an empty set.
    auto press = [&](QEvent::Type type, Qt::MouseButton button, QPoint p, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), grid->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &e);
    };
    const QPoint inside(cell.left + 3, cell.top + 3);
    press(QEvent::MouseButtonPress, Qt::LeftButton, inside, Qt::LeftButton);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{3}, ROWCOL{4}));
    EXPECT_TRUE(grid->IsTracking());
    // Below the grid the drag reports the last row shown.
    press(QEvent::MouseMove, Qt::NoButton, QPoint(inside.x(), grid->height() + 50), Qt::LeftButton);
    EXPECT_EQ(grid->GetTrackRow(), grid->GetLastVisibleRow());
    // A right press cancels the drag.
    press(QEvent::MouseButtonPress, Qt::RightButton, inside, Qt::LeftButton | Qt::RightButton);
    // The left button is still held here, so the drag ended through the right press and not
    // through a release. The late left release that follows must not move the current cell.
    EXPECT_FALSE(grid->IsTracking());
    press(QEvent::MouseButtonRelease, Qt::LeftButton, inside, Qt::NoButton);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{3}, ROWCOL{4}));

    // With few rows, dragging below them reports the last data row.
    grid->SetRowCount(5, GX_INVALIDATE);
    press(QEvent::MouseButtonPress, Qt::LeftButton, inside, Qt::LeftButton);
    // This point lies inside the window but below the five rows that are left, unlike the earlier
    // drag, which went past the window's edge.
    press(QEvent::MouseMove, Qt::NoButton, QPoint(inside.x(), grid->height() - 30), Qt::LeftButton);
    EXPECT_EQ(grid->GetTrackRow(), ROWCOL{5});
    press(QEvent::MouseButtonRelease, Qt::LeftButton, inside, Qt::NoButton);
    EXPECT_FALSE(grid->IsTracking());
}

TEST_F(GridWindow, EscapeCancelsADragAndSwallowsOtherKeys)
{
    const GXRect cell = grid->CalcRectFromRowCol(2, 2);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(cell.left + 2, cell.top + 2), QPointF(),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.get(), &down);
    ASSERT_TRUE(grid->IsTracking());
    // During a drag the key is swallowed: the current cell stays at 2,2, where the press put it,
    // instead of moving to 3,2.
    Key(Qt::Key_Down);
    EXPECT_EQ(Current(), std::make_pair(ROWCOL{2}, ROWCOL{2}));
    Key(Qt::Key_Escape);
    EXPECT_FALSE(grid->IsTracking());
}

TEST_F(GridWindow, CurrentCellHasAThinInvertedFrameOnlyWithTheFocus)
{
    grid->SetCurrentCell(2, 2, 0);
    const GXRect cell = grid->CalcRectFromRowCol(2, 2);
    // The frame lies inside the cell's borders, so the borders are taken off first; otherwise the
    // samples could hit a grid line. `right` is exclusive, which is why the last column of pixels
    // is `right - 1`.
    const GXRect inner = grid->SubtractBorders(cell, grid->LookupStyleRowCol(2, 2), true);
    QImage focused = Shot();
    SaveShot(focused, "current-cell-focused.png");
    // The frame's pixels are the inverted white of the cell; the pixel inside stays white.
    EXPECT_EQ(WindowPx(focused, inner.left, inner.top + 4), 0x000000u);
    EXPECT_EQ(WindowPx(focused, inner.right - 1, inner.top + 4), 0x000000u);
    EXPECT_EQ(WindowPx(focused, inner.left + 1, inner.top + 4), 0xFFFFFFu);
    grid->clearFocus();
    // Lets events that follow the loss of focus run before the second picture is taken.
    QApplication::processEvents();
    QImage unfocused = Shot();
    EXPECT_EQ(WindowPx(unfocused, inner.left, inner.top + 4), 0xFFFFFFu);
}

namespace {
// Counts the opaque fills inside a band of rows.
class FillCounter : public platform::PainterContext {
public:
    using platform::PainterContext::PainterContext;
    int fills = 0;
    // The band in which fills are counted, set by the caller before painting. While all three are
    // 0 nothing counts, as no rectangle higher than 2 pixels fits between top 0 and bottom 0.
    int top = 0, bottom = 0, right = 0;
    // A background fill arrives as an opaque call with a rectangle and no text. Rectangles of 2
    // pixels or less in either direction are left out, so that thin lines do not count. The call
    // is still passed on, because the test also checks the painted pixels.
    bool ExtTextOut(int x, int y, unsigned options, const platform::Rect* rect,
                    std::string_view text) override
    {
        if ((options & platform::ETO_OPAQUE) && text.empty() && rect && rect->Height() > 2 &&
            rect->Width() > 2 && rect->top >= top && rect->bottom <= bottom && rect->right <= right)
            ++fills;
        return platform::PainterContext::ExtTextOut(x, y, options, rect, text);
    }
};
} // namespace

TEST_F(GridWindow, EqualBackgroundsAreFilledOncePerRowAlternatingOnesPerCell)
{
    grid->SetColCount(6, 0);
    grid->SetRowCount(1, 0);
    grid->SetCurrentCell(1, 1, 0);
    CGXStyle yellow;
    yellow.SetInterior(CGXBrush(0, 0x00FFFF, 0));
    grid->SetStyleRange(CGXRange().SetRows(1, 1), yellow, gxOverride, -1, 0);
    // Paints row 1 into a new image and returns the number of fills. The cached objects are
    // dropped first, so that each count starts from the same state. The sampled pixel is in column
    // 1, which stays yellow in both patterns.
    auto countFills = [&] {
        QImage image(grid->width(), grid->height(), QImage::Format_RGB32);
        FillCounter dc(image);
        const GXRect first = grid->CalcRectFromRowCol(1, 1);
        dc.top = first.top;
        dc.bottom = first.bottom;
        dc.right = grid->CalcRectFromRowCol(1, 6).right;
        grid->FreeObjectCache();
        grid->OnDrawTopLeftBottomRight(1, 1, 1, 6, dc);
        EXPECT_EQ(WindowPx(image, first.right - 2, first.bottom - 2), 0x00FFFFu);
        return dc.fills;
    };
    // The grid's own drawing fills a run of equal cells once; the installed older drawing first fills
    // the whole block with the standard background and then each joined run (the same pixels).
    CGXAbstractGridOldDrawingImp* older = grid->m_pOldDrawingImp;
    ASSERT_NE(older, nullptr);
    // Expected fills for six equal cells and for six alternating ones. The grid's own drawing
    // needs 1 and 6; the older one adds a fill of the whole block, giving 1 + 1 = 2 and 1 + 6 = 7.
    struct Case {
        bool olderDrawing;
        int run, alternating;
    } cases[] = {{false, 1, 6}, {true, 2, 7}};
    CGXStyle cyan;
    cyan.SetInterior(CGXBrush(0, 0xFFFF00, 0));
    for (const Case& c : cases) {
        grid->m_pOldDrawingImp = c.olderDrawing ? older : nullptr;
        // Makes all six cells yellow again, since the previous round left columns 2, 4 and 6 cyan.
        grid->SetStyleRange(CGXRange(1, 1, 1, 6), yellow, gxOverride, 0, 0);
        EXPECT_EQ(countFills(), c.run) << c.olderDrawing;
        for (ROWCOL col = 2; col <= 6; col += 2)
            grid->SetStyleRange(CGXRange(1, col, 1, col), cyan, gxOverride, 0, 0);
        EXPECT_EQ(countFills(), c.alternating) << "no runs: each cell paints its own background";
    }
    grid->m_pOldDrawingImp = older;
}

TEST_F(GridWindow, ASingleLineEditorIsOneLineHighWhereTheAlignmentPutsIt)
{
    // A row of 60 pixels leaves a one-line editor enough free space for its three positions to
    // differ clearly.
    grid->SetRowHeight(2, 2, 60);
    std::vector<int> tops;
    int height = 0;
    for (unsigned align : {0u, 4u, 8u}) {
        CGXStyle style;
        style.SetVerticalAlignment(align).SetWrapText(false);
        grid->SetStyleRange(CGXRange(2, 2, 2, 2), style, gxOverride, 0);
        // Going to 1,1 first makes the step to 2,2 a real change of cell in every round, after the
        // new alignment has been set.
        grid->SetCurrentCell(1, 1, 0);
        grid->SetCurrentCell(2, 2, 0);
        Key(Qt::Key_F2);
        grid->repaint();
        // The editor's widget holds the focus while editing, which is how the test gets hold of
        // it.
        auto* line = dynamic_cast<QPlainTextEdit*>(QApplication::focusWidget());
        ASSERT_NE(line, nullptr) << align;
        tops.push_back(line->geometry().top());
        height = line->geometry().height();
        Key(Qt::Key_Escape);
    }
    const GXRect cell = grid->CalcRectFromRowCol(2, 2);
    EXPECT_GT(height, 10);
    EXPECT_LT(height, 30) << "one line, not the whole row";
    EXPECT_LT(tops[0], tops[1]) << "top, centred";
    // Half of the free height lies above a centred editor: in a 60 pixel cell a 20 pixel editor
    // would start 20 pixels down. Two pixels of rounding and border are allowed.
    EXPECT_NEAR(tops[1] - cell.top, (cell.Height() - height) / 2, 2);
    EXPECT_NEAR(tops[2] + height, cell.bottom, 3) << "bottom";
}

TEST_F(GridWindow, BufferedPaintKeepsTheEditorsPixels)
{
    grid->SetBufferedDrawing(true);
    grid->SetCurrentCell(2, 2, 0);
    Key(Qt::Key_F2);
    auto* edit = dynamic_cast<CGXEditControl*>(grid->GetCurrentCellControl());
    ASSERT_TRUE(edit && edit->IsActive());
    grid->repaint();
    ASSERT_FALSE(grid->GetExcludeRects().size() > 0) << "emptied after each paint";
    auto* line = dynamic_cast<QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    const QRect g = line->geometry();
    const GXRect cell = grid->CalcRectFromRowCol(2, 2);
    EXPECT_TRUE(QRect(cell.left, cell.top, cell.Width(), cell.Height()).contains(g));
    // The grid's own paint leaves the editor's area alone: paint the grid into an image holding a
    // marker colour and see that the marker survives inside the editor's rectangle.
    QImage image(grid->width(), grid->height(), QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    {
        QPainter painter(&image);
        platform::PainterContext dc(painter, platform::DeviceKind::Display);
        grid->OnGridDraw(dc);
    }
    EXPECT_EQ(WindowPx(image, g.center().x(), g.center().y()), 0xFF00FFu);
    // The counterpart to the marker check: a pixel beside the cell must have been painted over.
    // Without it, a paint that drew nothing at all would pass too.
    EXPECT_EQ(WindowPx(image, cell.right + 10, cell.top + 5) == 0xFF00FFu, false);
    SaveShot(Shot(), "editing-buffered.png");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(edit->IsActive());
}

TEST_F(GridWindow, BlockDrawnIntoAPdfReadsBackInColumns)
{
    testenv::TempDir dir;
    const std::string pdf = (dir / "grid.pdf").string();
    {
        // The inner block matters: the context and then the writer are destroyed at its end, which
        // completes the PDF before pdftotext opens it.
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(96);
        platform::PainterContext dc(writer);
        grid->OnDrawTopLeftBottomRight(0, 0, 4, 3, dc);
    }
    const std::string txt = (dir / "grid.txt").string();
    const std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "'";
    // Needs pdftotext on the machine; if the tool is not found, the shell returns a non-zero
    // status and the test fails here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = testenv::ReadFileBytes(txt);
    // The header row, then rows of values in their columns.
    EXPECT_NE(text.find("A"), std::string::npos);
    for (ROWCOL r = 1; r <= 4; ++r) {
        const std::string a = CDemoGrid::ValueAt(r, 1), b = CDemoGrid::ValueAt(r, 2),
                          c = CDemoGrid::ValueAt(r, 3);
        // Each search starts where the previous value was found, so the three values must come in
        // column order. Sharing the same next line break then proves that they stand on one line.
        const std::size_t pa = text.find(a), pb = text.find(b, pa), pc = text.find(c, pb);
        ASSERT_NE(pa, std::string::npos) << text;
        ASSERT_NE(pb, std::string::npos) << text;
        ASSERT_NE(pc, std::string::npos) << text;
        EXPECT_EQ(text.find('\n', pa), text.find('\n', pc)) << "row " << r << " on one line:\n" << text;
    }
}

TEST_F(GridWindow, StartUpRegistersTheFormatAndTheControlFactory)
{
    EXPECT_EQ(GXGetStyleClipboardFormatName(), "Grid Styles 00400000");
    EXPECT_TRUE(platform::IsWindowClassRegistered("GXWND"));
    std::unique_ptr<CGXControl> arrow(GXGetControlFactory()->CreateControl(52530, grid.get()));
    auto* edit = dynamic_cast<CGXEditControl*>(arrow.get());
    ASSERT_NE(edit, nullptr);
    // Asking for 52530 yields an edit control that reports 52512 as its own id, so the id
    // requested and the id carried may differ.
    EXPECT_EQ(edit->GetControlId(), 52512u);
    EXPECT_EQ(GXGetControlFactory()->CreateControl(20132, grid.get()), nullptr);
    // An id the factory gives nothing for falls to the default control.
    EXPECT_EQ(grid->GetRegisteredControl(20132), grid->GetRegisteredControl(0));
}

TEST_F(GridWindow, FactoryControlsCarryACellTipObjectByKind)
{
    struct Case {
        unsigned id;
        bool tip;
    } cases[] = {
        {52512, true},  {52530, true},  {60000, true},  {52513, true},  {52517, true},  {52518, true},
        {52519, true},  {52520, true},  {52522, true},  {52525, true},  {52526, true},  {52527, true},
        {52531, true},  {52532, true},  {52535, true},  {52541, true},  {52542, true},  {52543, true},
        {52544, true},  {52545, true},  {52514, false}, {52515, false}, {52516, false}, {52521, false},
        {52523, false}, {52524, false}, {52528, false}, {52529, false}, {52534, false}, {52536, false},
        {52537, false}, {52539, false}, {52540, false}, {20128, false}, {20130, false}, {20131, false},
        {20136, false}, {20137, false},
    };
    for (const Case& c : cases) {
        // Every control is created just for its check and deleted at the end of the round.
        std::unique_ptr<CGXControl> control(GXGetControlFactory()->CreateControl(c.id, grid.get()));
        ASSERT_NE(control, nullptr) << c.id;
        EXPECT_EQ(control->GetCellTip() != nullptr, c.tip) << c.id;
    }
}

TEST_F(GridWindow, ExceptionsNeverLeaveThePaintEvent)
{
    struct Throwing : CDemoGrid {
        using CDemoGrid::CDemoGrid;
        // Stays off during `Setup` and the first show, so that the exception comes from the
        // repaint under test.
        bool boom = false;
        bool GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int mt, int kind) override
        {
            if (boom && row == 2 && col == 2)
                throw std::runtime_error("no data");
            return CDemoGrid::GetStyleRowCol(row, col, style, mt, kind);
        }
    } g;
    g.Setup(10, 5, 300, 200);
    g.show();
    g.boom = true;
    g.FreeObjectCache();
    g.repaint(); // reported, not thrown
    // The drawing state must be reset even though the exception cut the paint short; the grab
    // below then paints the same grid once more.
    EXPECT_FALSE(g.IsDrawing());
    g.boom = false;
    QImage ok = g.grab().toImage();
    EXPECT_FALSE(ok.isNull());
}

TEST_F(GridWindow, PaintingPreparesTheContextFirstAndNothingBeforeTheInitialUpdate)
{
    struct Noting : CDemoGrid {
        using CDemoGrid::CDemoGrid;
        std::vector<std::string> steps;
        void OnPrepareDC(platform::DrawingContext& dc, bool printing) override
        {
            steps.push_back(printing ? "prepare printing" : "prepare");
            CDemoGrid::OnPrepareDC(dc, printing);
        }
        void OnGridDraw(platform::DrawingContext& dc) override
        {
            steps.push_back("draw");
            CDemoGrid::OnGridDraw(dc);
        }
    } g;
    // The size is set directly because `Setup`, which otherwise gives it, must not have run yet.
    g.resize(300, 200);
    g.show();
    g.grab(); // no initial update yet: nothing is drawn and nothing thrown
    EXPECT_TRUE(g.steps.empty());
    g.Setup(10, 5, 300, 200);
    // Drops whatever `Setup` itself caused to be painted, so that the list holds the steps of one
    // grab.
    g.steps.clear();
    g.grab();
    EXPECT_EQ(g.steps, (std::vector<std::string>{"prepare", "draw"}));
}

TEST_F(GridWindow, ThePrintingStepsOfTheWindowReachTheGrid)
{
    struct Noting : CDemoGrid {
        using CDemoGrid::CDemoGrid;
        std::vector<std::string> steps;
        void OnGridBeginPrinting(platform::DrawingContext&, platform::PrintInfo&) override
        {
            steps.push_back("begin");
        }
        void OnGridPrint(platform::DrawingContext&, platform::PrintInfo& info) override
        {
            steps.push_back("page " + std::to_string(info.currentPage));
        }
        void OnGridEndPrinting(platform::DrawingContext&, platform::PrintInfo&) override
        {
            steps.push_back("end");
        }
    } g;
    // The calls go through the base class, as a printing window would make them, and must arrive
    // at the overrides above. Page number 2 shows that the print information is handed through.
    CGXGridWnd& window = g;
    QImage page(64, 64, QImage::Format_RGB32);
    platform::PainterContext dc(page);
    platform::PrintInfo info;
    info.currentPage = 2;
    window.OnBeginPrinting(dc, info);
    window.OnPrint(dc, info);
    window.OnEndPrinting(dc, info);
    EXPECT_EQ(g.steps, (std::vector<std::string>{"begin", "page 2", "end"}));
}

TEST_F(GridWindow, PaintRectangleMessageKeepsACopy)
{
    {
        GXRect rect{1, 2, 30, 40};
        grid->SendMessage(CGXGridWnd::GX_WM_PAINTRECT, reinterpret_cast<platform::WPARAM>(&rect), 0);
        // Had the grid kept the pointer from the message, the check below would read four nines or
        // memory that is no longer valid.
        rect = {9, 9, 9, 9}; // the caller's rectangle changes and goes away
    }
    ASSERT_TRUE(grid->GetPaintRect().has_value());
    EXPECT_EQ(*grid->GetPaintRect(), (GXRect{1, 2, 30, 40}));
    // A message without a rectangle takes the stored one away again.
    grid->SendMessage(CGXGridWnd::GX_WM_PAINTRECT, 0, 0);
    EXPECT_FALSE(grid->GetPaintRect().has_value());
}

TEST_F(GridWindow, WindowClosesAndGridDemoDrawsItsScreen)
{
    EXPECT_TRUE(grid->close());
    EXPECT_FALSE(grid->isVisible());
    testenv::TempDir dir;
    const std::string png = (dir / "demo.png").string();
    const std::string command = std::string(GRID_DEMO) + " 1000000 20 --shot '" + png + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    QImage shot(QString::fromStdString(png));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(900, 600));
}

TEST_F(GridWindow, TheRowHeaderHoldsTheLargestRowNumber)
{
    // One digit against seven: the short number tests the lower end of the header's width, the
    // long one whether it grows with the row count.
    for (ROWCOL rows : {ROWCOL{9}, ROWCOL{1000000}}) {
        CDemoGrid big;
        big.Setup(rows, 20, 640, 400);
        const CGXStyle& header = big.LookupStyleRowCol(rows, 0);
        ASSERT_NE(header.GetFontPtr(), nullptr);
        // The small image is just for measuring, with the header's own font selected, so its size
        // does not matter.
        auto dc = platform::PainterContext::CreateImageContext(10, 10, 96, 96);
        dc->SelectFont(GXPlatformFont(*header.GetFontPtr(), 100));
        const int text = dc->GetTextExtent(std::to_string(rows)).cx;
        // The header needs room for the number plus two average characters. If the number measured
        // 49 pixels and a character 7, the column would have to be at least 63 wide.
        EXPECT_GE(big.GetColWidth(0), text + 2 * dc->GetTextMetrics().aveCharWidth) << rows;
    }
}

TEST_F(GridWindow, ScrollBarActionsReachTheGridAsScrollCodes)
{
    QScrollBar* bar = grid->VScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Triggering the action drives the bar as a user's click would, so the test covers the way
    // from the bar to the grid and not just the grid's scrolling.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(grid->GetTopRow(), ROWCOL{2});
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_GT(grid->GetTopRow(), ROWCOL{10});
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(grid->GetTopRow(), ROWCOL{1});
    // The bar holds the grid's scroll position divided by the scale, so the two must agree after
    // this division and not directly.
    EXPECT_EQ(bar->value(),
              static_cast<int>(grid->GetScrollPos(GX_SB_VERT) / grid->GetScrollScale(GX_SB_VERT)));
}
