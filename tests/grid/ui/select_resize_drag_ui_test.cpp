// The mouse gestures in a shown grid driven by real mouse events: selecting by dragging, resizing a
// column by its header boundary, dragging a selected row, filling down with the handle; and, with
// the window's real fonts, the size a cell's text needs and which cells need a tip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>

#include "grid/engine/gx_control.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drag_line_wnd.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/ui/gx_tip_window_qt.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/features/gx_cell_tips.h"
#include "grid/features/gx_resize_cells.h"
#include "grid/features/gx_sheet_frame.h"
#include "platform/qt/painter_context.h"
#include "platform/system_metrics.h"
#include "tests/support/wait_for.h"
#include "tests/grid/ui/shown_grid_fixture.h"
#include "tests/tools/grid_demo_grid.h"

namespace {

class MouseGestures : public ShownGridTest<CDemoGrid> {
protected:
    void SetUp() override { ShowGrid(40, 8); }
    GXRect Cell(ROWCOL row, ROWCOL col) { return grid->CalcRectFromRowColEx(row, col, row, col); }
    QPoint Mid(ROWCOL row, ROWCOL col)
    {
        const GXRect r = Cell(row, col);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Send(QEvent::Type type, QPoint p, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(p), QPointF(grid->mapToGlobal(p)), button, buttons, mods);
        QApplication::sendEvent(grid.get(), &e);
        QApplication::processEvents();
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        Send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, mods);
        Send(QEvent::MouseMove, to, Qt::LeftButton, mods);
        Send(QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
    }
    // The drag-line window on the screen: a child widget of the grid window (null when none).
    QWidget* DragLineWidget()
    {
        const CGXDragLineWnd* wnd = grid->m_pDragLineWnd.get();
        if (!wnd)
            return nullptr;
        for (QWidget* w : grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (static_cast<const QWidget*>(w) == wnd->GetHandle())
                return w;
        return nullptr;
    }
    // Where the drag-line widget shows (empty while there is none or it is hidden).
    GXRect DragLine()
    {
        const QWidget* w = DragLineWidget();
        if (!w || !w->isVisible())
            return {};
        const QRect g = w->geometry();
        return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
    // The colours the widget paints, each once.
    static std::string Colours(QWidget* w)
    {
        const QImage image = w->grab().toImage();
        std::string out;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const std::string c = QColor(image.pixel(x, y)).name().toStdString();
                if (out.find(c) == std::string::npos)
                    out += (out.empty() ? "" : " ") + c;
            }
        return out;
    }
    std::string Selected()
    {
        const CGXRangeList& list = grid->GetParam()->m_selRects;
        if (list.IsEmpty())
            return "";
        const CGXRange& r = *list.begin();
        return std::to_string(r.top) + "," + std::to_string(r.left) + "-" + std::to_string(r.bottom) + "," +
               std::to_string(r.right) +
               (r.IsRows()   ? " rows"
                : r.IsCols() ? " cols"
                             : "");
    }
};

TEST_F(MouseGestures, DragSelectResizeAndMoveARowWithTheMouse)
{
    Drag(Mid(2, 2), Mid(5, 3));
    EXPECT_EQ(Selected(), "2,2-5,3");

    const int width = grid->GetColWidth(2);
    const GXRect header = Cell(0, 2);
    Drag(QPoint(header.right, Mid(0, 2).y()), QPoint(header.right + 40, Mid(0, 2).y()));
    EXPECT_EQ(grid->GetColWidth(2), width + 40);

    grid->SetValueRange(CGXRange(3, 1, 3, 1), "moved");
    Drag(Mid(3, 0), Mid(3, 0));
    EXPECT_EQ(Selected(), "3,0-3,0 rows");
    Drag(Mid(3, 0), Mid(8, 0));
    EXPECT_EQ(grid->GetValueRowCol(7, 1), "moved") << "dropped before row 8";
}

TEST_F(MouseGestures, TheInsertionLineScrollsWithItsRowAndStaysWhileTheTargetStays)
{
    grid->SetValueRange(CGXRange(3, 1, 3, 1), "moved");
    Drag(Mid(3, 0), Mid(3, 0));
    ASSERT_EQ(Selected(), "3,0-3,0 rows");
    const auto line = [this] { return DragLine(); };
    Send(QEvent::MouseButtonPress, Mid(3, 0), Qt::LeftButton);
    Send(QEvent::MouseMove, Mid(8, 0), Qt::LeftButton);
    // A child window one pixel high on the grid line above row 8, across the grid, in the dragging
    // line's colour (red).
    ASSERT_EQ(line(), (GXRect{0, Cell(8, 0).top, grid->GetGridRect().right, Cell(8, 0).top + 1}));
    const QPointer<QWidget> widget = DragLineWidget();
    EXPECT_EQ(Colours(widget), "#ff0000");
    // The grid scrolls under the pointer, as it does while the pointer rests at its edge. The line
    // is looked at before any queued event runs: the drag's own timer would place it again for the
    // row now under the resting pointer.
    ASSERT_TRUE(grid->SetTopRow(3, GX_UPDATENOW));
    EXPECT_EQ(line().top, Cell(8, 0).top) << "the line went with its row";
    Send(QEvent::MouseMove, Mid(8, 0), Qt::LeftButton);
    EXPECT_EQ(line().top, Cell(8, 0).top);
    ASSERT_TRUE(grid->SetTopRow(9, GX_UPDATENOW));
    EXPECT_TRUE(line().IsEmpty()) << "scrolled away with its row";
    Send(QEvent::MouseMove, Mid(12, 0), Qt::LeftButton);
    EXPECT_EQ(line().top, Cell(12, 0).top);
    EXPECT_EQ(DragLineWidget(), widget.data()) << "one window for the whole drag";
    Send(QEvent::MouseButtonRelease, Mid(12, 0), Qt::NoButton);
    EXPECT_EQ(grid->GetValueRowCol(11, 1), "moved") << "dropped before row 12";
    EXPECT_TRUE(widget.isNull()) << "the drop destroys the window";
}

// With the tabular view's column flags (2) and vertical grid lines, a column's moving boundary is a
// child window of the grid: over the whole height at the pointer, in the tracking line's colour,
// gone after the release and after Esc.
TEST_F(MouseGestures, TheResizedBoundaryIsAChildWindowUntilReleaseOrEsc)
{
    grid->GetParam()->m_wAllowTrackColWidth = 2;
    ASSERT_TRUE(grid->GetParam()->GetProperties()->m_bDisplayVertLines);
    const auto& resize = *static_cast<CGXGridUserResizeCellsImp*>(grid->m_pUserResizeCellsImp);
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "release");
        const int width = grid->GetColWidth(2);
        const int x = Cell(0, 2).right, y = Mid(0, 2).y();
        ASSERT_EQ(DragLineWidget(), nullptr);
        Send(QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton);
        Send(QEvent::MouseMove, QPoint(x + 30, y), Qt::LeftButton);
        const QPointer<QWidget> widget = DragLineWidget();
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), grid.get());
        const GXRect line = DragLine();
        EXPECT_EQ(line, resize.GetState().currentLine);
        EXPECT_EQ(line.left, x + 30);
        EXPECT_EQ(line.Width(), 1);
        EXPECT_EQ(line.top, 0) << "the whole height";
        EXPECT_GE(line.bottom, Cell(20, 0).bottom);
        EXPECT_EQ(Colours(widget), "#ff0000");
        if (escape) {
            QTest::keyClick(grid.get(), Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_EQ(grid->GetColWidth(2), width) << "cancelled";
        } else {
            Send(QEvent::MouseButtonRelease, QPoint(x + 30, y), Qt::NoButton);
            EXPECT_EQ(grid->GetColWidth(2), width + 30);
        }
        EXPECT_TRUE(widget.isNull()) << "the window is destroyed";
        EXPECT_EQ(grid->m_pDragLineWnd, nullptr);
    }
}

TEST_F(MouseGestures, ARowGrownPastTheWindowIsScrolledIntoView)
{
    grid->close();
    grid.reset();
    ShowGrid(50, 20);
    // The window ends a little below row 30, so its lower line can be grabbed and moved 10 px.
    grid->resize(640, 2000);
    QApplication::processEvents();
    const int rowsEnd = Cell(30, 0).bottom;
    ASSERT_GT(rowsEnd, 0);
    grid->resize(640, rowsEnd + 60);
    QApplication::processEvents();
    ASSERT_GE(grid->GetGridRect().bottom - 7, rowsEnd + 10);
    ASSERT_EQ(grid->GetTopRow(), 1u);
    Drag(Mid(1, 0), Mid(30, 0));
    ASSERT_EQ(Selected(), "1,0-30,0 rows");
    const int height = grid->GetRowHeight(30);
    const int line = Cell(30, 0).bottom;
    Drag(QPoint(Mid(30, 0).x(), line), QPoint(Mid(30, 0).x(), line + 10));
    EXPECT_EQ(grid->GetRowHeight(1), height + 10);
    EXPECT_EQ(grid->GetRowHeight(30), height + 10);
    EXPECT_GT(grid->GetTopRow(), 1u) << "the grid stayed at the first row";
    const GXRect row = Cell(30, 0);
    EXPECT_FALSE(row.IsEmpty());
    EXPECT_LE(row.bottom, grid->GetGridRect().bottom) << "row 30 ends below the window";
}

TEST_F(MouseGestures, AColumnGrownPastTheWindowIsScrolledIntoView)
{
    grid->close();
    grid.reset();
    ShowGrid(20, 50);
    // The window ends a little right of column 10, so its right line can be grabbed and moved 10 px.
    grid->resize(2000, 480);
    QApplication::processEvents();
    const int colsEnd = Cell(0, 10).right;
    ASSERT_GT(colsEnd, 0);
    grid->resize(colsEnd + 60, 480);
    QApplication::processEvents();
    ASSERT_GE(grid->GetGridRect().right - 7, colsEnd + 10);
    ASSERT_EQ(grid->GetLeftCol(), 1u);
    Drag(Mid(0, 1), Mid(0, 10));
    ASSERT_NE(Selected().find(" cols"), std::string::npos) << Selected();
    const int width = grid->GetColWidth(10);
    const int line = Cell(0, 10).right;
    Drag(QPoint(line, Mid(0, 10).y()), QPoint(line + 10, Mid(0, 10).y()));
    EXPECT_EQ(grid->GetColWidth(1), width + 10);
    EXPECT_EQ(grid->GetColWidth(10), width + 10);
    EXPECT_GT(grid->GetLeftCol(), 1u) << "the grid stayed at the first column";
    const GXRect col = Cell(0, 10);
    EXPECT_FALSE(col.IsEmpty());
    EXPECT_LE(col.right, grid->GetGridRect().right) << "column 10 ends right of the window";
}

TEST_F(MouseGestures, FillingDownWithTheHandle)
{
    grid->GetParam()->SetSelectionFrameMode(1);
    grid->SetValueRange(CGXRange(2, 2, 2, 2), "a");
    grid->SetValueRange(CGXRange(3, 2, 3, 2), "b");
    Drag(Mid(2, 2), Mid(3, 2));
    ASSERT_EQ(Selected(), "2,2-3,2");
    const GXRect corner = Cell(3, 2);
    const QPoint handle(corner.right - 2, corner.bottom - 2);
    Drag(handle, QPoint(Mid(7, 2).x(), Cell(7, 2).bottom - 2));
    for (ROWCOL r = 4; r <= 7; ++r)
        EXPECT_EQ(grid->GetValueRowCol(r, 2), r % 2 == 0 ? "a" : "b") << r;
}

TEST_F(MouseGestures, TheSizeOfAnEmptyCellIsOneLineOfTheFont)
{
    auto dc = grid->CreateGridClientDC();
    ASSERT_TRUE(dc);
    CGXStyle style;
    grid->ComposeStyleRowCol(2, 2, &style);
    style.SetValue("");
    CGXControl* control = grid->GetControl(2, 2);
    ASSERT_TRUE(control);
    grid->LoadFont(*dc, style);
    const platform::TextMetrics tm = dc->GetTextMetrics();
    const platform::Size size = grid->m_pCalcSizeImp->CalcSize(grid.get(), control, *dc, 2, 2, style, true);
    EXPECT_EQ(size.cy, control->AddBorders({0, tm.height + tm.externalLeading + 1}, 2, 2, style).cy);
    // A text of two own lines is as wide as its wider line.
    style.SetValue("ab\r\nabcdef");
    const platform::Size text = grid->m_pCalcSizeImp->CalcSize(grid.get(), control, *dc, 2, 2, style, false);
    EXPECT_EQ(text.cx, control->AddBorders({dc->GetTextExtent("abcdef").cx, 0}, 2, 2, style).cx);
    // A static cell naming a bitmap of the pool needs the bitmap's size.
    CGXControl* staticText = grid->GetRegisteredControl(52513);
    const GXDIBBlock bitmap = GXGetDIBPool()->LookupDIB("#BMP(20028)");
    ASSERT_TRUE(bitmap && bitmap->size() >= 12);
    std::int32_t bw = 0, bh = 0;
    std::memcpy(&bw, bitmap->data() + 4, 4);
    std::memcpy(&bh, bitmap->data() + 8, 4);
    style.SetControl(52513).SetValue("#BMP(20028)");
    const platform::Size picture =
        grid->m_pCalcSizeImp->CalcSize(grid.get(), staticText, *dc, 2, 2, style, true);
    EXPECT_EQ(picture, staticText->AddBorders({bw, std::abs(bh)}, 2, 2, style));
}

// With the parameter object's size-by-value bit, the size is that of the stored value, not of the
// text the cell's style shows.
TEST_F(MouseGestures, TheSizeByValueBitMeasuresTheStoredValue)
{
    auto dc = grid->CreateGridClientDC();
    ASSERT_TRUE(dc);
    grid->SetValueRange(CGXRange(2, 2, 2, 2), "abcdefghijkl", 0, 0);
    CGXStyle style;
    grid->ComposeStyleRowCol(2, 2, &style);
    style.SetValue("ab");
    CGXControl* control = grid->GetControl(2, 2);
    ASSERT_TRUE(control);
    grid->LoadFont(*dc, style);
    for (const bool byValue : {false, true}) {
        SCOPED_TRACE(byValue);
        grid->GetParam()->m_wControlValue = byValue ? 0x02 : 0;
        const platform::Size size =
            grid->m_pCalcSizeImp->CalcSize(grid.get(), control, *dc, 2, 2, style, false);
        const char* measured = byValue ? "abcdefghijkl" : "ab";
        EXPECT_EQ(size.cx, control->AddBorders({dc->GetTextExtent(measured).cx, 0}, 2, 2, style).cx);
    }
    grid->GetParam()->m_wControlValue = 0;
}

TEST_F(MouseGestures, CellTipsAnswerWhatIsCut)
{
    grid->SetColWidth(2, 2, 60);
    grid->SetColWidth(3, 8, 150);
    CGXControl* control = grid->GetRegisteredControl(52513);
    ASSERT_TRUE(control);
    auto* tip = dynamic_cast<CGXCellTipStatic*>(control->GetCellTip());
    ASSERT_TRUE(tip) << "static text cells carry a tip object";
    auto dc = grid->CreateGridClientDC();
    CGXStyle style;
    grid->ComposeStyleRowCol(2, 2, &style);
    style.SetControl(52513);
    grid->LoadFont(*dc, style);
    // The longest text that fits the cell, then one character more.
    const GXRect inner = control->GetCellRect(2, 2, nullptr, &style);
    std::string fits;
    while (dc->GetTextExtent(fits + "m").cx <= inner.Width())
        fits += "m";
    struct Case {
        const char* what;
        std::string text;
        bool wrap;
        int orientation;
        unsigned reasons;
    };
    const Case cases[] = {
        {"fits", fits, false, 0, 0},
        {"one character more", fits + "m", false, 0, GX_TIP_WIDER},
        {"wrapped", fits + "mmmm", true, 0, 0},
        {"rotated", fits + "mmmm", false, 900, 0},
    };
    for (const Case& c : cases) {
        CGXStyle s = style;
        s.SetValue(c.text).SetWrapText(c.wrap);
        if (c.orientation) {
            CGXFont font = s.GetFont();
            font.SetOrientation(c.orientation);
            s.SetFont(font);
        }
        EXPECT_EQ(tip->NeedShowTip(2, 2, s), c.reasons) << c.what;
    }
    // A cell cut by the window's right edge: the text fits the cell but runs past the window.
    const ROWCOL last = grid->GetLastVisibleCol();
    const GXRect lastInner = control->GetCellRect(2, last, nullptr, &style);
    const int clientRight = grid->GridWnd()->GetClientRect().right;
    ASSERT_GT(lastInner.right, clientRight);
    ASSERT_LT(lastInner.left, clientRight);
    std::string past = "m";
    while (lastInner.left + dc->GetTextExtent(past).cx <= clientRight)
        past += "m";
    ASSERT_LE(dc->GetTextExtent(past).cx, lastInner.Width());
    CGXStyle s = style;
    s.SetValue(past).SetWrapText(false);
    EXPECT_EQ(tip->NeedShowTip(2, last, s), GX_TIP_CLIENT_X);
}

// A tip shows its text at 100 percent whatever the grid's zoom, and measures it so.
TEST_F(MouseGestures, ATipMeasuresItsTextAtFullSizeWhateverTheZoom)
{
    CGXControl* control = grid->GetRegisteredControl(52513);
    ASSERT_TRUE(control);
    auto* tip = dynamic_cast<CGXCellTipStatic*>(control->GetCellTip());
    ASSERT_TRUE(tip);
    CGXStyle style;
    grid->ComposeStyleRowCol(2, 2, &style);
    style.SetControl(52513).SetValue("MMMMMMMMMMMM");
    const platform::Size full = tip->GetTipTextExtent(2, 2, style);
    ASSERT_GT(full.cx, 0);
    grid->SetZoom(200, 0);
    const platform::Size zoomed = tip->GetTipTextExtent(2, 2, style);
    grid->SetZoom(100, 0);
    EXPECT_EQ(zoomed.cx, full.cx);
    EXPECT_EQ(zoomed.cy, full.cy);
}

// A bitmap tip lies where the cell draws the bitmap: its alignment decides which part of the cell
// the bitmap covers, whether it leaves the window, and where it lies inside the tip window.
TEST_F(MouseGestures, ABitmapTipFollowsTheBitmapsAlignment)
{
    grid->SetColWidth(2, 8, 200);
    CGXControl* control = grid->GetRegisteredControl(52513);
    auto* tip = dynamic_cast<CGXCellTipStatic*>(control->GetCellTip());
    ASSERT_TRUE(tip);
    const GXDIBBlock bitmap = GXGetDIBPool()->LookupDIB("#BMP(20028)");
    ASSERT_TRUE(bitmap && bitmap->size() >= 12);
    std::int32_t bw = 0, bh = 0;
    std::memcpy(&bw, bitmap->data() + 4, 4);
    std::memcpy(&bh, bitmap->data() + 8, 4);
    bh = std::abs(bh);
    CGXStyle style;
    grid->ComposeStyleRowCol(2, 2, &style);
    style.SetControl(52513).SetValue("#BMP(20028)");
    const GXRect c = tip->GetCellScreenRect(2, 2, style);
    ASSERT_GT(c.Width(), bw + 2);
    ASSERT_GT(c.Height(), bh + 2);
    struct Case {
        unsigned h, v;
        int x, y;
    };
    const Case cases[] = {
        {0, 0, c.left, c.top},
        {1, 4, c.left + (c.Width() - bw) / 2, c.top + (c.Height() - bh) / 2},
        {2, 8, c.right - bw - 1, c.bottom - bh - 1},
    };
    for (const Case& k : cases) {
        CGXStyle s = style;
        s.SetHorizontalAlignment(k.h).SetVerticalAlignment(k.v);
        const platform::Point p = tip->GetBitmapTipPos(2, 2, s);
        EXPECT_EQ(p.x, k.x) << k.h;
        EXPECT_EQ(p.y, k.y) << k.v;
        CGXStaticBitmapCellTipWnd wnd(grid.get());
        tip->InitCellTip(&wnd, 2, 2, s);
        ASSERT_TRUE(wnd.m_bitmap);
        // Inside the window the bitmap takes the same alignment.
        const int w = wnd.GetWindowRect().Width(), h = wnd.GetWindowRect().Height();
        EXPECT_EQ(wnd.m_bitmapRect.left, k.h == 1 ? (w - bw) / 2 : k.h == 2 ? w - bw - 1 : 0) << k.h;
        EXPECT_EQ(wnd.m_bitmapRect.top, k.v == 4 ? (h - bh) / 2 : k.v == 8 ? h - bh - 1 : 0) << k.v;
        EXPECT_EQ(wnd.m_bitmapRect.Width(), bw);
    }
    // In the cell the window cuts: at its left the bitmap shows, at its right it lies past the window.
    const int right = grid->GridWnd()->GetClientRect().right;
    ROWCOL last = 2;
    while (last < 8 && grid->CalcRectFromRowColEx(2, last + 1, 2, last + 1).left + bw + 10 < right)
        ++last;
    grid->SetColWidth(last, last, right - grid->CalcRectFromRowColEx(2, last, 2, last).left + bw + 20);
    const GXRect cut = tip->GetCellScreenRect(2, last, style);
    const int clientRight = grid->GridWnd()->GetWindowRect().left + right;
    ASSERT_LT(cut.left + bw, clientRight);
    ASSERT_GT(cut.right - bw - 1, clientRight);
    CGXStyle s = style;
    EXPECT_EQ(tip->NeedShowTip(2, last, s.SetHorizontalAlignment(0)), 0u);
    EXPECT_EQ(tip->NeedShowTip(2, last, s.SetHorizontalAlignment(2)), GX_TIP_CLIENT_X);
    // A tip that would pass the work area of a full-screen window moves up.
    platform::SetSystemMetric(platform::SM_CYFULLSCREEN, c.top + 5);
    CGXStaticBitmapCellTipWnd wnd(grid.get());
    tip->InitCellTip(&wnd, 2, 2, style);
    platform::ResetSystemMetrics();
    EXPECT_EQ(wnd.GetWindowRect().bottom, c.top + 5);
}

// A tip window over a cell that cuts its bitmap: a top-level tool window that takes neither the
// activation nor the focus, painted with the whole bitmap on the tool-tip background in a black
// frame; what the mouse and the keyboard do on it reaches the grid as if it were not there.
TEST_F(MouseGestures, ABitmapTipOverItsCellShowsTheBitmapAndPassesTheMouseToTheGrid)
{
    const GXDIBBlock bitmap = GXGetDIBPool()->LookupDIB("#BMP(20028)");
    ASSERT_TRUE(bitmap && bitmap->size() >= 12);
    std::int32_t bw = 0, bh = 0;
    std::memcpy(&bw, bitmap->data() + 4, 4);
    std::memcpy(&bh, bitmap->data() + 8, 4);
    bh = std::abs(bh);
    grid->SetColWidth(3, 3, bw / 2);
    grid->SetRowHeight(4, 4, bh + 20);
    grid->SetStyleRange(CGXRange(4, 3, 4, 3), CGXStyle().SetControl(52513).SetValue("#BMP(20028)"));
    CGXControl* control = grid->GetControl(4, 3);
    ASSERT_TRUE(control);
    ASSERT_TRUE(control->NeedsCellTip(4, 3, ""));
    ASSERT_EQ(control->GetCellTipKind(4, 3, ""), 2);

    CGXStaticBitmapCellTipWnd tip(grid.get());
    ASSERT_TRUE(tip.CreateTipWindow());
    EXPECT_FALSE(tip.CreateTipWindow()) << "made once";
    control->InitCellTip(&tip, 4, 3, grid->LookupStyleRowCol(4, 3));
    QWidget* w = GXTipWidget(tip.GetWindow());
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible()) << "placed hidden";
    ASSERT_TRUE(tip.ShowTip());
    ASSERT_TRUE(testenv::WaitFor([&] { return w->isVisible(); }));
    EXPECT_TRUE(w->isWindow());
    EXPECT_NE(QApplication::activeWindow(), w);
    EXPECT_EQ(QApplication::focusWidget(), grid.get());
    const GXRect placed = tip.GetWindowRect();
    EXPECT_EQ(w->geometry(), QRect(placed.left, placed.top, placed.Width(), placed.Height()));
    const QPoint cellOnScreen = grid->mapToGlobal(QPoint(Cell(4, 3).left, Cell(4, 3).top));
    EXPECT_LE(std::abs(w->x() - cellOnScreen.x()), 2);
    EXPECT_LE(std::abs(w->y() - cellOnScreen.y()), 2);

    // The painting: the frame, the background below the bitmap, the bitmap whole.
    const QImage shown = w->grab().toImage();
    const auto colour = [](std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() - 1), QColor(Qt::black));
    const GXRect b = tip.m_bitmapRect;
    ASSERT_EQ(b.Width(), bw);
    ASSERT_GT(shown.height() - 1, b.bottom + 1);
    EXPECT_EQ(shown.pixelColor(b.left + 1, b.bottom + 1), colour(GXGetSysColor(24)));
    QImage alone(bw, bh, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        platform::PainterContext dc(alone);
        GXDrawDIB(dc, bitmap, platform::Rect{0, 0, bw, bh}, 0, 0);
    }
    int differing = 0;
    for (int y = 1; y < bh; ++y)
        for (int x = 1; x < bw; ++x)
            differing += shown.pixel(b.left + x, b.top + y) != alone.pixel(x, y);
    EXPECT_EQ(differing, 0);

    // A mouse move and a character on the tip reach the grid at the same place.
    const QPoint inTip(bw - 3, 5);
    QMouseEvent move(QEvent::MouseMove, QPointF(inTip), QPointF(w->mapToGlobal(inTip)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    int mx = -1, my = -1;
    ASSERT_TRUE(grid->GridWnd()->GetCursorPos(mx, my));
    EXPECT_EQ(QPoint(mx, my), grid->mapFromGlobal(w->mapToGlobal(inTip)));
    grid->SetCurrentCell(6, 2, 0);
    QTest::keyClick(w, Qt::Key_X, Qt::NoModifier);
    ASSERT_TRUE(testenv::WaitFor([&] { return grid->IsActiveCurrentCell(); }));
    std::string typed;
    grid->GetControl(6, 2)->GetCurrentText(typed);
    EXPECT_EQ(typed, "x");
    grid->TransferCurrentCell(false);
    // A press on the tip, over the next cell the bitmap covers, makes that cell current.
    const QPoint overNext(Cell(4, 4).left + 4 - Cell(4, 3).left, 5);
    ASSERT_LT(overNext.x(), w->width());
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, overNext);
    QTest::mouseRelease(grid.get(), Qt::LeftButton, Qt::NoModifier,
                        grid->mapFromGlobal(w->mapToGlobal(overNext)));
    ROWCOL row = 0, col = 0;
    ASSERT_TRUE(grid->GetCurrentCell(row, col));
    EXPECT_EQ(row, 4u);
    EXPECT_EQ(col, 4u);

    EXPECT_TRUE(tip.HideTip());
    EXPECT_FALSE(w->isVisible());
}

// The text tip over a cell that cuts its text: on the tool-tip background in a black frame, the
// text runs on past the cell's right edge.
TEST_F(MouseGestures, ATextTipShowsTheTextTheCellCuts)
{
    grid->SetColWidth(3, 3, 40);
    grid->SetStyleRange(CGXRange(4, 3, 4, 3),
                        CGXStyle().SetControl(52513).SetWrapText(false).SetValue("MMMMMMMMMMMMMMMM"));
    CGXControl* control = grid->GetControl(4, 3);
    ASSERT_TRUE(control);
    auto* cellTip = dynamic_cast<CGXCellTipStatic*>(control->GetCellTip());
    ASSERT_TRUE(cellTip);
    CGXStyle style;
    grid->ComposeStyleRowCol(4, 3, &style);
    ASSERT_EQ(cellTip->NeedShowTip(4, 3, style), GX_TIP_WIDER);
    ASSERT_EQ(cellTip->GetTipKind(4, 3, style), 1);
    CGXTextCellTipWnd tip(grid.get());
    ASSERT_TRUE(tip.CreateTipWindow());
    control->InitCellTip(&tip, 4, 3, style);
    EXPECT_EQ(tip.m_text, "MMMMMMMMMMMMMMMM");
    ASSERT_TRUE(tip.ShowTip());
    QWidget* w = GXTipWidget(tip.GetWindow());
    ASSERT_TRUE(w);
    ASSERT_TRUE(testenv::WaitFor([&] { return w->isVisible(); }));
    const QImage shown = w->grab().toImage();
    ASSERT_GT(shown.width(), 60);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() - 1), QColor(Qt::black));
    const std::uint32_t back = GXGetSysColor(24), ink = GXGetSysColor(23);
    const QColor backColour(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF);
    const QColor inkColour(ink & 0xFF, (ink >> 8) & 0xFF, (ink >> 16) & 0xFF);
    EXPECT_EQ(shown.pixelColor(shown.width() - 2, 1), backColour);
    int inkPastTheCell = 0;
    for (int y = 1; y < shown.height() - 1; ++y)
        for (int x = 45; x < shown.width() - 1; ++x)
            inkPastTheCell += shown.pixelColor(x, y) == inkColour;
    EXPECT_GT(inkPastTheCell, 0);
    EXPECT_TRUE(tip.HideTip());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MouseGestures, RowsAndColumnsFitTheirTextsInOneUndoStep)
{
    grid->GetParam()->EmptyUndoList();
    grid->SetValueRange(CGXRange(3, 3, 3, 3), "a rather long text for one column");
    grid->GetParam()->EmptyUndoList();
    auto dc = grid->CreateGridClientDC();
    CGXStyle style;
    grid->ComposeStyleRowCol(3, 3, &style);
    CGXControl* control = grid->GetRegisteredControl(style.GetControl());
    grid->LoadFont(*dc, style);
    const int needed = control->CalcSize(*dc, 3, 3, style, nullptr, false).cx;
    const int before = grid->GetColWidth(3);
    ASSERT_TRUE(grid->ResizeColWidthsToFit(CGXRange().SetCols(3, 3)));
    EXPECT_EQ(grid->GetColWidth(3), needed);
    EXPECT_GT(needed, before);
    // Growing only: a narrower need leaves the wider column.
    grid->SetColWidth(4, 4, 300);
    grid->GetParam()->EmptyUndoList();
    ASSERT_TRUE(grid->ResizeColWidthsToFit(CGXRange().SetCols(3, 4), true, 8));
    EXPECT_EQ(grid->GetColWidth(4), 300);
    // A wrapped text in a narrow column makes its row higher; one undo puts both sizes back.
    grid->SetColWidth(5, 5, 40);
    grid->SetStyleRange(CGXRange(6, 5, 6, 5), CGXStyle().SetWrapText(true).SetValue("one two three four"));
    grid->GetParam()->EmptyUndoList();
    const int rowBefore = grid->GetRowHeight(6);
    ASSERT_TRUE(grid->ResizeRowHeightsToFit(CGXRange(5, 1, 6, 8)));
    EXPECT_GT(grid->GetRowHeight(6), rowBefore * 2);
    grid->Undo();
    EXPECT_EQ(grid->GetRowHeight(6), rowBefore);
}

// A grid window with no room of its own limits what it fits to the room of its parent, else of the
// child window on top of it.
TEST_F(MouseGestures, WithoutRoomOfItsOwnTheGridFitsToItsParentsOrTopChildsRoom)
{
    const std::string words = "one two three four five six seven eight nine ten eleven twelve thirteen";
    grid->SetColWidth(2, 2, 30);
    grid->SetStyleRange(CGXRange(6, 2, 6, 2), CGXStyle().SetWrapText(true).SetValue(words));
    std::string line;
    for (int i = 0; i < 12; ++i)
        line += words + " ";
    grid->SetStyleRange(CGXRange(2, 7, 2, 7), CGXStyle().SetWrapText(false).SetValue(line));
    struct Case {
        const char* what;
        bool parent, rows;
        int room;
    } cases[] = {
        {"rows in a parent", true, true, 150},
        {"rows under a top child", false, true, 120},
        {"columns in a parent", true, false, 260},
    };
    for (const Case& c : cases) {
        QWidget parent;
        parent.resize(c.room, c.room);
        if (c.parent)
            grid->setParent(&parent);
        std::unique_ptr<QWidget> child;
        if (!c.parent) {
            child = std::make_unique<QWidget>(grid.get());
            child->resize(c.room, c.room);
        }
        grid->resize(c.rows ? 500 : 0, c.rows ? 0 : 500);
        ASSERT_EQ(c.rows ? grid->GetGridRect().Height() : grid->GetGridRect().Width(), 0) << c.what;
        const bool fitted = c.rows ? grid->ResizeRowHeightsToFit(CGXRange(6, 1, 6, 3))
                                   : grid->ResizeColWidthsToFit(CGXRange(1, 7, 3, 7));
        // Measured with room again (a shown grid shows no line larger than its room).
        grid->setParent(nullptr);
        grid->resize(640, 400);
        ASSERT_TRUE(fitted) << c.what;
        if (c.rows)
            EXPECT_EQ(grid->GetRowHeight(6), c.room - grid->GetRowHeight(0) - 1) << c.what;
        else
            EXPECT_EQ(grid->GetColWidth(7), c.room - grid->GetColWidth(0) - 1) << c.what;
        grid->Undo();
    }
}

} // namespace
