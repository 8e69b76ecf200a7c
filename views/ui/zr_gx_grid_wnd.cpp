/*
 * Shows and edits a table whose contents belong to row objects, and draws its column headers. A
 * grid row goes through m_rowMap to a map entry, the context turns that entry into a CGridObject,
 * and a column number becomes a column id; style lookup, editing, keys and clicks all start from
 * this pair. Clicking a column header reorders only the map, not the data. OnStartEditing records
 * the text that OnValidateCell later compares against. Mouse messages the grid doesn't take are
 * passed to the parent widget.
 */
#include "views/ui/zr_gx_grid_wnd.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "platform/messages.h"
#include "platform/qt/painter_context.h"
#include "platform/sys_colors.h"

namespace {

constexpr int kColorWindowText = 8;
constexpr int kColorBtnHighlight = 20;
constexpr unsigned kVkDelete = 0x2E, kVkLeft = 0x25, kVkRight = 0x27;

std::uint32_t Rgb(int r, int g, int b)
{
    // Red sits in the lowest byte: Rgb(255, 255, 0) gives 0x0000FFFF.
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16);
}

} // namespace

std::uint32_t CZRGXGridWnd::ColorOfIndex(int index)
{
    static const std::uint32_t table[8] = {Rgb(255, 255, 255), Rgb(255, 255, 0), Rgb(128, 128, 255),
                                           Rgb(128, 128, 128), Rgb(255, 0, 0),   Rgb(255, 255, 255),
                                           Rgb(240, 240, 240), Rgb(0, 0, 0)};
    // An index outside 0 to 7 falls back to entry 0, white.
    return index >= 0 && index < 8 ? table[index] : table[0];
}

std::string& CZRGXGridWnd::StartText()
{
    static std::string text;
    return text;
}

// ---- header ----

CZRGXHeader::CZRGXHeader(CZRGXGridWnd* grid) : CGXHeader(grid), m_pGridWnd(grid) {}

void CZRGXHeader::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                       const CGXStyle& style, const CGXStyle* standard)
{
    // Only row 0, the column headers, gets the custom frame; other header cells keep the engine's
    // drawing.
    if (row != 0) {
        CGXHeader::Draw(dc, rect, row, col, style, standard);
        return;
    }
    DrawBackground(dc, rect, style, false);
    // A raised frame one pixel wide; the right and bottom edges one pixel inside the cell.
    const platform::Pen highlight(platform::PS_SOLID, 1, platform::GetSysColor(kColorBtnHighlight));
    const platform::Pen black(platform::PS_SOLID, 1, 0);
    const platform::Pen old = dc.SelectPen(highlight);
    dc.MoveTo(rect.left, rect.bottom - 1);
    dc.LineTo(rect.left, rect.top);
    dc.LineTo(rect.right - 1, rect.top);
    // Black is drawn after the highlight, so it wins at the corners the two strokes share.
    dc.SelectPen(black);
    dc.MoveTo(rect.right - 1, rect.top);
    dc.LineTo(rect.right - 1, rect.bottom - 1);
    dc.LineTo(rect.left - 1, rect.bottom - 1);
    // The pen goes back before the early return for empty text; font, background mode and text
    // colour are changed only after it and are restored at the end.
    dc.SelectPen(old);
    std::string text;
    GetControlText(text, row, col, nullptr, style);
    if (text.empty())
        return;
    const platform::Font oldFont = dc.GetFont();
    m_pGrid->LoadFont(dc, style);
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    const auto oldColor = dc.SetTextColor(GXColorToRGB(style.GetTextColor()));
    unsigned format = 0;
    if (style.GetHorizontalAlignment() == 1)
        format |= platform::DT_CENTER;
    else if (style.GetHorizontalAlignment() == 2)
        format |= platform::DT_RIGHT;
    // The mask lets through only the vertical centre and bottom flags, so other bits of the
    // style's value can't change how the text is drawn.
    format |= style.GetVerticalAlignment() & (platform::DT_VCENTER | platform::DT_BOTTOM);
    platform::Rect r = GXToRect(rect);
    dc.DrawText(text, r, format);
    dc.SetTextColor(oldColor);
    dc.SetBkMode(oldMode);
    dc.SelectFont(oldFont);
}

// ---- window ----

CZRGXGridWnd::CZRGXGridWnd(CGridContext* context, QWidget* parent) : CGXGridWnd(parent), m_pContext(context)
{
}

int CZRGXGridWnd::GetRowMapEntry(ROWCOL row) const
{
    return row < m_rowMap.size() ? m_rowMap[row] : -1;
}

CGridObject* CZRGXGridWnd::RowObjectOf(ROWCOL row)
{
    // A row outside the map asks the context for entry -1, so GetRowObject has to accept that
    // value. Callers treat null as a row without an object.
    return m_pContext ? m_pContext->GetRowObject(GetRowMapEntry(row)) : nullptr;
}

int CZRGXGridWnd::ColumnIdOf(ROWCOL col)
{
    // Grid column 0 is the row header and has no id; data columns start at 1, so column 1 asks the
    // context for index 0. The upper limit keeps the cast to int from overflowing.
    if (!m_pContext || col == 0 || col > 0x7FFFFFFFu)
        return -1;
    return m_pContext->GetColumnId(static_cast<int>(col - 1));
}

void CZRGXGridWnd::OnGridInitialUpdate()
{
    CGXGridWnd::OnGridInitialUpdate();
    RegisterControl(kHeaderControl, new CZRGXHeader(this), false, true);
    if (CGXGridParam* param = GetParam())
        if (CGXProperties* properties = param->GetProperties())
            properties->m_bMarkColHeader = false;
}

bool CZRGXGridWnd::GetStyleRowCol(ROWCOL row, ROWCOL col, CGXStyle& style, int modifyType, int kind)
{
    // The engine fills in the style first and the row object's values then overwrite its colours,
    // alignment and text. Header cells, negative kinds and cells without an object or column id
    // keep the engine's style and result.
    const bool result = CGXGridWnd::GetStyleRowCol(row, col, style, modifyType, kind);
    if (kind < 0 || row == 0 || col == 0)
        return result;
    const int columnId = ColumnIdOf(col);
    CGridObject* object = columnId == -1 ? nullptr : RowObjectOf(row);
    if (!object)
        return result;
    style.SetInterior(CGXBrush(0, ColorOfIndex(object->GetColorIndex(columnId)), 0));
    style.SetTextColor(platform::GetSysColor(kColorWindowText));
    const int alignment = object->GetAlignment(columnId);
    // Only 1 (centred) and 2 (right) are passed on; any other value from the object becomes 0,
    // which the header drawing also treats as neither.
    style.SetHorizontalAlignment(alignment == 1 ? 1u : alignment == 2 ? 2u : 0u);
    style.SetValue(object->GetText(columnId));
    return true;
}

bool CZRGXGridWnd::SetRowCount(ROWCOL count, int flags)
{
    // The map is rebuilt before the engine learns the new count, so cells it looks up during that
    // call already find their row objects. Passing the selected column keeps the chosen order when
    // the count changes. Without a context the map holds just the header's -1.
    if (m_pContext)
        BuildRowMap(m_rowMap, count, *m_pContext, m_nSelectedColumn);
    else
        m_rowMap.assign(1, -1);
    return CGXGridWnd::SetRowCount(count, flags);
}

bool CZRGXGridWnd::SetCurrentCell(ROWCOL row, ROWCOL col, int flags)
{
    if (!CGXGridWnd::SetCurrentCell(row, col, flags))
        return false;
    ROWCOL current = 0, currentCol = 0;
    // The position is read back from the engine instead of taken from the arguments, and the
    // object is told the grid row, not its map entry.
    if (GetCurrentCell(current, currentCol))
        if (CGridObject* object = RowObjectOf(current))
            object->OnCurrentCellMoved(static_cast<int>(current));
    return true;
}

bool CZRGXGridWnd::ProcessKeys(GXWindowHandle sender, unsigned message, unsigned key, unsigned repeat,
                               unsigned flags)
{
    if (IsGridWindow(sender) && message == GX_WM_KEYDOWN &&
        (key == kVkDelete || key == kVkLeft || key == kVkRight)) {
        ROWCOL row = 0, col = 0;
        CGridObject* object = GetCurrentCell(row, col) ? RowObjectOf(row) : nullptr;
        if (object) {
            // With a row object present, its answer to Delete is final, even when false, and the
            // engine doesn't see the key. Left and Right still go to the engine when the context
            // returns false.
            if (key == kVkDelete)
                return object->OnDeleteKey();
            if (m_pContext && m_pContext->OnKeyLeftRight(key == kVkRight))
                return true;
        }
    }
    // The messages waiting in the queue are left alone: none of them is dropped.
    return CGXGridWnd::ProcessKeys(sender, message, key, repeat, flags);
}

bool CZRGXGridWnd::OnValidateCell(ROWCOL row, ROWCOL col)
{
    CGridObject* object = RowObjectOf(row);
    if (!object)
        return CGXGridWnd::OnValidateCell(row, col);
    const int columnId = ColumnIdOf(col);
    if (columnId == -1)
        return false;
    std::string text;
    if (CGXControl* control = GetCurrentCellControl())
        control->GetCurrentText(text);
    // Text that is the same as when editing began passes without being checked, so leaving a cell
    // untouched can't be refused even if its object would reject that value. Without a control the
    // text compared is empty.
    if (text != StartText() && !object->ValidateText(columnId, text)) {
        QApplication::beep();
        ++m_nBeeps;
        return false;
    }
    return true;
}

bool CZRGXGridWnd::OnStartEditing(ROWCOL row, ROWCOL col)
{
    CGridObject* object = RowObjectOf(row);
    const int columnId = ColumnIdOf(col);
    if (!object || columnId == -1 || !object->CanEdit(columnId))
        return false;
    if (CGXControl* control = GetCurrentCellControl()) {
        // The start text is read back from the control, not copied from the object, so any change
        // the control makes to the text on the way in doesn't count as an edit.
        control->SetCurrentText(object->GetEditText(columnId));
        control->GetCurrentText(StartText());
    }
    return true;
}

bool CZRGXGridWnd::OnLButtonClickedRowCol(ROWCOL row, ROWCOL col, unsigned flags, int x, int y)
{
    if (row != 0)
        return CGXGridWnd::OnLButtonClickedRowCol(row, col, flags, x, y);
    // A click in the corner cell gives column id -1, which is stored and passed on like any other.
    m_nSelectedColumn = ColumnIdOf(col);
    if (m_pContext) {
        // The context hears of the new column before the sort, so its row comparisons can already
        // rely on it.
        m_pContext->OnColumnSelected(m_nSelectedColumn);
        SortRowMap(m_rowMap, *m_pContext, m_nSelectedColumn);
    }
    Redraw(GX_INVALIDATE);
    ROWCOL currentRow = 0, currentCol = 0;
    // If there was a current cell, it moves to the first data row in the same column; this goes
    // through the override above, so the object now in that row is notified.
    if (GetCurrentCell(currentRow, currentCol))
        SetCurrentCell(1, currentCol, GX_SCROLLINVIEW | GX_UPDATENOW);
    return true;
}

bool CZRGXGridWnd::OnRButtonClickedRowCol(ROWCOL row, ROWCOL col, unsigned flags, int x, int y)
{
    const int columnId = ColumnIdOf(col);
    CGridObject* object = columnId == -1 ? nullptr : RowObjectOf(row);
    // False, whether from the object or because the cell has none, marks the click as not taken.
    return object && object->OnRightClick(columnId, flags, x, y);
}

bool CZRGXGridWnd::OnLButtonDblClkRowCol(ROWCOL row, ROWCOL col, unsigned flags, int x, int y)
{
    const int columnId = ColumnIdOf(col);
    CGridObject* object = columnId == -1 ? nullptr : RowObjectOf(row);
    return object && object->OnDoubleClick(columnId, flags, x, y);
}

void CZRGXGridWnd::ForwardToParent(unsigned message, unsigned flags, QPoint point)
{
    // A parent that isn't a MessageHandlers, or no parent at all, means the message is dropped.
    // Otherwise the parent handles it within this call, not through a queue.
    auto* parent = dynamic_cast<platform::MessageHandlers*>(parentWidget());
    if (!parent)
        return;
    // Masking to 16 bits keeps a negative x from spilling into y: the point (-5, 20) packs as
    // 0x0014FFFB, and the view's OnMessage restores both signs.
    const auto packed =
        static_cast<platform::LPARAM>((static_cast<std::uint32_t>(point.x()) & 0xFFFFu) |
                                      ((static_cast<std::uint32_t>(point.y()) & 0xFFFFu) << 16));
    parent->WindowProc(message, flags, packed);
}

void CZRGXGridWnd::OnRButtonUp(unsigned flags, QPoint point)
{
    // The grid's release reaches the row object of the cell; a release the grid leaves goes to the view.
    if (!SendMouse(platform::WM_RBUTTONUP, flags, point))
        ForwardToParent(platform::WM_RBUTTONUP, flags, point);
}

void CZRGXGridWnd::OnLButtonDblClk(unsigned flags, QPoint point)
{
    // A boundary's double click sizes its column, a cell's is its row object's (or a new press);
    // only what the grid leaves goes to the view.
    if (!SendMouse(platform::WM_LBUTTONDBLCLK, flags, point))
        ForwardToParent(platform::WM_LBUTTONDBLCLK, flags, point);
}

void CZRGXGridWnd::mousePressEvent(QMouseEvent* e)
{
    CGXGridWnd::mousePressEvent(e);
    // Qt hands an ignored mouse event to the parent widget, so the event is accepted after the
    // engine's handler, whatever that handler left it as. The release and double click handlers do
    // the same.
    e->accept();
}

void CZRGXGridWnd::mouseReleaseEvent(QMouseEvent* e)
{
    CGXGridWnd::mouseReleaseEvent(e);
    e->accept();
}

void CZRGXGridWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    CGXGridWnd::mouseDoubleClickEvent(e);
    e->accept();
}

void CZRGXGridWnd::ResizeRowHeightsToFit(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right)
{
    // The small image is only a surface to measure fonts on; nothing is painted. 3780 dots per
    // metre is about 96 per inch (3780 x 0.0254 = 96.01), so the result doesn't depend on the
    // screen's resolution.
    QImage image(8, 8, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    platform::PainterContext dc(image);
    // The range includes both ends and is cut to the grid, so callers may pass a bottom or right
    // beyond the last cell.
    bottom = std::min(bottom, GetRowCount());
    right = std::min(right, GetColCount());
    for (ROWCOL row = top; row <= bottom; ++row) {
        int height = 0;
        for (ROWCOL col = left; col <= right; ++col) {
            const CGXStyle& style = LookupStyleRowCol(row, col);
            LoadFont(dc, style);
            const int lineHeight = dc.GetTextMetrics().height;
            const std::string& text = style.GetValue();
            const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            // Only line breaks in the text count, not wrapping: two breaks with a line height of
            // 13 give 3 x 13 + 4 = 43. Empty text counts as one line, and the tallest cell decides
            // the row.
            height = std::max(height, lines * lineHeight + 4);
        }
        // The height stays 0 when the column range is empty, and the row then keeps its height.
        if (height > 0)
            SetRowHeight(row, row, height, nullptr, GX_INVALIDATE);
    }
    FreeObjectCache();
}

void CZRGXGridWnd::ResizeColWidthsToFit(ROWCOL top, ROWCOL left, ROWCOL bottom, ROWCOL right)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    platform::PainterContext dc(image);
    bottom = std::min(bottom, GetRowCount());
    right = std::min(right, GetColCount());
    for (ROWCOL col = left; col <= right; ++col) {
        int width = 0;
        for (ROWCOL row = top; row <= bottom; ++row) {
            const CGXStyle& style = LookupStyleRowCol(row, col);
            LoadFont(dc, style);
            const std::string& text = style.GetValue();
            std::size_t from = 0;
            // The condition allows from to equal the size, so empty text still gets one pass and
            // the column at least the 12 pixels of margin. "a\r\nbc" is measured as "a" and then
            // "bc": the carriage return is dropped, from goes from 0 to 3 to 6, and the loop ends
            // past size 5.
            while (from <= text.size()) {
                std::size_t end = text.find('\n', from);
                if (end == std::string::npos)
                    end = text.size();
                std::string line = text.substr(from, end - from);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                width = std::max(width, dc.GetTextExtent(line).cx + 12);
                from = end + 1;
            }
        }
        if (width > 0)
            SetColWidth(col, col, width, nullptr, GX_INVALIDATE);
    }
    FreeObjectCache();
}
