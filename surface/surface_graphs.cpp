/*
 * Draws a surface measurement as two graphs: a map of cells by row and column, and a bar spectrum
 * with a strip of status marks. The map keeps a window per axis (first key and count) that
 * scrolling, zooming and the cursor change; Layout turns it into a plot rectangle and a cell size,
 * which hit testing and ZoomIn read, so they need a layout first. For the spectrum,
 * SetupSurfaceSpectrumGraph loads the display document and the status words, FillBackground then
 * draws axes and marks, and Draw lays the bars over them.
 */
#include "surface/surface_graphs.h"

#include <algorithm>
#include <cmath>

#include "app/contrast_colors.h"
#include "app/utilities.h"
#include "graph/auto_vector.h"
#include "graph/data_set.h"
#include "graph/display_doc.h"
#include "graph/display_settings.h"
#include "graph/graph.h"
#include "graph/graph_axes.h"
#include "graph/spectrum_rules.h"
#include "platform/command_target.h"
#include "platform/scroll_bar.h"
#include "project/instrument_data.h"
#include "project/param_def.h"
#include "surface/intensity_spectrum.h"
#include "values/axis.h"
#include "values/db_value.h"
#include "values/engineering_number.h"
#include "values/zr_data_vector.h"
#include "views/spectrum_model.h"

using namespace platform;

namespace {

std::string Str(unsigned id, const char* fallback)
{
    // An empty text falls back to the given wording, so labels and read-outs do not lose their
    // words.
    std::string text = LoadResourceString(id);
    return text.empty() ? fallback : text;
}

// The grey that stands out against the graphs' first display colour: grid points, grid lines and
// the hatching of excluded bands on screen.
COLORREF ScreenGrey()
{
    return GetContrastGrayColor(CDisplaySettings().colors[0]);
}

// Pixel arithmetic kept within 16 bits.
int Clamp16(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, -30000, 30000));
}

} // namespace

// ---- the segment map ----

IMPLEMENT_ARCHIVE_SERIAL(CGraphSurface, CGraphHistory, 1)

CGraphSurface::CGraphSurface() = default;

CGraphSurface::CGraphSurface(CDisplayDoc* doc) : CGraphHistory(doc)
{
    SetMargins(kMarginLeft, kMarginTop, kMarginRight, kMarginBottom);
    // -1 stands for no cell, here and in the results of the cell lookups.
    m_nAnchor = m_nSelEnd = -1;
    m_bSelecting = 0;
}

std::unique_ptr<CGraph> CGraphSurface::CreateGraph(CDisplayDoc* doc) const
{
    return std::make_unique<CGraphSurface>(doc);
}

namespace {

// The divisor that brings the keys of an axis into the 16-bit range of scroll positions. A largest
// key of 100000 gives 100000 / 32768 + 1 = 4, and so positions up to 25000; keys up to 32767 give
// 1.
std::int64_t AxisScale(std::int64_t first, std::int64_t last)
{
    return std::max(first < 0 ? -first : first, last < 0 ? -last : last) / 32768 + 1;
}

// When high lies below low, low wins. That happens for a window longer than its axis, where the
// last possible start falls before the first key; std::clamp does not allow such bounds.
std::int64_t Clamp(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return std::max(low, std::min(value, std::max(low, high)));
}

// Describes the scroll bar for a window of count keys from start. Keys 0..19 with 10 shown from
// key 2 give the range 0..10 at position 2; reversed, the position is 8, because the top key
// shown, 11, lies 8 below 19. With the whole axis in the window, the bar is not shown and keeps
// its default values.
CGraphSurface::ScrollBarState AxisBar(std::int64_t first, std::int64_t last, std::int64_t start,
                                      std::int64_t count, bool reversed)
{
    CGraphSurface::ScrollBarState bar;
    bar.shown = start > first || start + count - 1 < last;
    if (!bar.shown)
        return bar;
    const std::int64_t scale = AxisScale(first, last);
    const std::int64_t lastStart = std::max(first, last - count + 1);
    if (reversed) {
        bar.minimum = 0;
        bar.maximum = static_cast<int>((lastStart - first) / scale);
        bar.position = static_cast<int>((last - (start + count - 1)) / scale);
    } else {
        bar.minimum = static_cast<int>(first / scale);
        bar.maximum = static_cast<int>(lastStart / scale);
        bar.position = static_cast<int>(start / scale);
    }
    // A window that reaches past the end of the axis would otherwise put the position outside the
    // bar's range.
    bar.position = static_cast<int>(Clamp(bar.position, bar.minimum, bar.maximum));
    bar.page = static_cast<int>(std::max<std::int64_t>(count / scale, 1));
    // A line moves a tenth of the window (at least one), a page the window less a line (at least one).
    const std::int64_t line = std::max<std::int64_t>(count / 10, 1);
    bar.line = static_cast<int>(std::max<std::int64_t>(line / scale, 1));
    bar.pageStep =
        static_cast<int>(std::max<std::int64_t>(std::max<std::int64_t>(count - line, 1) / scale, 1));
    return bar;
}

// The first key of a window of count keys moved by a scroll code within first..last; reversed (the
// rows) counts the positions down from the top and moves up on "line left".
std::int64_t ScrolledStart(int code, int position, std::int64_t first, std::int64_t last, std::int64_t start,
                           std::int64_t count, bool reversed)
{
    // Must be the divisor AxisBar used, or a thumb position would be turned back into the wrong
    // key.
    const std::int64_t scale = AxisScale(first, last);
    const std::int64_t line = std::max<std::int64_t>(count / 10, 1);
    const std::int64_t page = std::max<std::int64_t>(count - line, 1);
    // Rows are drawn with the higher keys further up, so a step towards the bar's start raises the
    // first key there and lowers it for columns.
    const std::int64_t sign = reversed ? -1 : 1;
    std::int64_t to = start;
    switch (code) {
    case platform::SB_LINELEFT:
        to = start - sign * line;
        break;
    case platform::SB_LINERIGHT:
        to = start + sign * line;
        break;
    case platform::SB_PAGELEFT:
        to = start - sign * page;
        break;
    case platform::SB_PAGERIGHT:
        to = start + sign * page;
        break;
    case platform::SB_THUMBPOSITION:
    case platform::SB_THUMBTRACK:
        // Undoes AxisBar's position. Reversed over keys 0..19 with 10 shown, position 8 gives 19 -
        // 8 - 9 = 2. With a scale above 1, the key is found to the nearest multiple the bar can
        // express.
        to = reversed ? last - std::int64_t(position) * scale - (count - 1) : std::int64_t(position) * scale;
        break;
    case platform::SB_LEFT:
        to = reversed ? last - count + 1 : first;
        break;
    case platform::SB_RIGHT:
        to = reversed ? first : last - count + 1;
        break;
    default:
        break;
    }
    // Holds the window within the axis whichever code came in; an unknown code leaves the start
    // where it was, apart from this limit.
    return Clamp(to, first, last - count + 1);
}

// The window of count keys around at within first..last, of at most k / 2 + 1 keys.
void ZoomedWindow(std::int64_t at, std::int64_t k, std::int64_t first, std::int64_t last, std::int32_t& start,
                  std::int32_t& count)
{
    // At an end of the axis the window is shifted, not shortened. For k = 9 and keys 0..19, key 10
    // gives 8..12 and key 19 gives 15..19, five keys both times; an axis shorter than that is
    // shown whole.
    const std::int64_t end = std::min(std::max(at - k / 4, first) + k / 2, last);
    const std::int64_t begin = std::max(end - k / 2, first);
    start = static_cast<std::int32_t>(begin);
    count = static_cast<std::int32_t>(end - begin + 1);
}

// The window doubled around its middle within first..last.
void DoubledWindow(std::int64_t start, std::int64_t count, std::int64_t first, std::int64_t last,
                   std::int32_t& newStart, std::int32_t& newCount)
{
    // Keys 8..12 on an axis of 0..19 start again at 8 - 2 = 6 and become 6..15. Near an end the
    // window slides back inside, and it is cut when the axis has fewer keys than the doubled
    // count.
    const std::int64_t end = std::min(std::max(start - count / 2, first) + 2 * count - 1, last);
    const std::int64_t begin = std::max(end - 2 * count + 1, first);
    newStart = static_cast<std::int32_t>(begin);
    newCount = static_cast<std::int32_t>(end - begin + 1);
}

// The whole axis first..last as a window (at most 2^20 keys).
void WholeAxis(std::int32_t first, std::int32_t last, std::int32_t& start, std::int32_t& count)
{
    start = first;
    // Computed in 64 bits, since the distance between two 32-bit keys may not fit in 32.
    count = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(last) - first + 1, 1 << 20));
    // A range whose last key lies before its first still gets a window of one key, so the count
    // stays positive.
    count = std::max(count, 1);
}

} // namespace

void CGraphSurface::SetGridRange(std::int32_t firstColumn, std::int32_t lastColumn, std::int32_t firstRow,
                                 std::int32_t lastRow)
{
    SetDataRange(firstColumn, lastColumn);
    m_nFirstRowKey = firstRow;
    m_nLastRowKey = lastRow;
    // This is the divisor of the columns. RowBar and OnVScroll work out the one for the rows from
    // the row keys themselves.
    m_nScrollScale = static_cast<std::int32_t>(AxisScale(firstColumn, lastColumn));
}

void CGraphSurface::SetAxisTitles(const std::string& screen, const std::string& print)
{
    m_strTitle = screen;
    m_strPrintTitle = print;
}

CGraphSurface::ScrollBarState CGraphSurface::ColumnBar() const
{
    return AxisBar(m_nFirstData, m_nLastData, m_nFirstCol, m_nColCount, false);
}

CGraphSurface::ScrollBarState CGraphSurface::RowBar() const
{
    // Reversed, because row keys grow upwards on the map while positions of a vertical bar grow
    // downwards.
    return AxisBar(m_nFirstRowKey, m_nLastRowKey, m_nFirstRow, m_nRowCount, true);
}

void CGraphSurface::SetupScrollBars(ScrollBarState& horizontal, ScrollBarState& vertical) const
{
    horizontal = ColumnBar();
    vertical = RowBar();
}

void CGraphSurface::OnHScroll(int code, int position, platform::ScrollBar* bar)
{
    if (code == platform::SB_ENDSCROLL)
        return;
    m_nFirstCol = static_cast<std::int32_t>(
        ScrolledStart(code, position, m_nFirstData, m_nLastData, m_nFirstCol, m_nColCount, false));
    // While the thumb is being dragged the bar is left alone, as the user holds it; the other
    // codes write back the position that results after limiting.
    if (bar && code != platform::SB_THUMBTRACK)
        bar->SetScrollPos(ColumnBar().position);
}

void CGraphSurface::OnVScroll(int code, int position, platform::ScrollBar* bar)
{
    if (code == platform::SB_ENDSCROLL)
        return;
    m_nFirstRow = static_cast<std::int32_t>(
        ScrolledStart(code, position, m_nFirstRowKey, m_nLastRowKey, m_nFirstRow, m_nRowCount, true));
    if (bar && code != platform::SB_THUMBTRACK)
        bar->SetScrollPos(RowBar().position);
}

// The selected cell, or -1 without a map or with an index outside its cells. A result of 0 or more
// therefore also proves that m_pMap is set, which the callers rely on.
std::int32_t CGraphSurface::GetCursorCell() const
{
    if (!m_pMap || m_pMap->m_nSelectedCell < 0 ||
        m_pMap->m_nSelectedCell >= static_cast<std::int32_t>(m_pMap->m_cells.size()))
        return -1;
    return m_pMap->m_nSelectedCell;
}

// Moves the window by the least amount that brings the cell in. With 10 columns shown from 0,
// column 12 moves the start to 12 - 10 + 1 = 3, and column 5 moves nothing. The result is true
// when the window moved; an invalid index moves nothing and gives false.
bool CGraphSurface::EnsureCursorVisible(std::int32_t index)
{
    if (!m_pMap || index < 0 || index >= static_cast<std::int32_t>(m_pMap->m_cells.size()))
        return false;
    const CSurfaceMap::Cell& c = m_pMap->m_cells[static_cast<std::size_t>(index)];
    const std::int32_t col = m_nFirstCol, row = m_nFirstRow;
    if (c.column < m_nFirstCol)
        m_nFirstCol = c.column;
    else if (std::int64_t(c.column) >= std::int64_t(m_nFirstCol) + m_nColCount)
        m_nFirstCol = static_cast<std::int32_t>(std::int64_t(c.column) - m_nColCount + 1);
    if (c.row < m_nFirstRow)
        m_nFirstRow = c.row;
    else if (std::int64_t(c.row) >= std::int64_t(m_nFirstRow) + m_nRowCount)
        m_nFirstRow = static_cast<std::int32_t>(std::int64_t(c.row) - m_nRowCount + 1);
    return col != m_nFirstCol || row != m_nFirstRow;
}

std::int32_t CGraphSurface::OnKeyDown(unsigned key)
{
    return m_pMap ? m_pMap->KeyTarget(GetCursorCell(), key) : -1;
}

std::int32_t CGraphSurface::FindCell(std::int32_t column, std::int32_t row) const
{
    return m_pMap ? m_pMap->FindCell(column, row) : -1;
}

Rect CGraphSurface::CellRect(std::int32_t index) const
{
    if (!m_pMap || index < 0 || index >= static_cast<std::int32_t>(m_pMap->m_cells.size()))
        return {};
    const CSurfaceMap::Cell& cell = m_pMap->m_cells[static_cast<std::size_t>(index)];
    // Distances from the window's first keys, in 64 bits because the keys may lie far apart. A
    // negative one, or one not below the count, is outside the window.
    const std::int64_t dc = std::int64_t(cell.column) - m_nFirstCol,
                       dr = std::int64_t(cell.row) - m_nFirstRow;
    if (dc < 0 || dr < 0 || dc >= m_nColCount || dr >= m_nRowCount)
        return {};
    const std::int64_t w = m_cell.width, h = m_cell.height;
    // Rows are stacked from the plot's bottom upwards. With left 50, bottom 300 and cells of 40 by
    // 20, the cell 2 columns and 0 rows into the window spans x 130..170 and y 280..300.
    Rect r{Clamp16(m_plot.left + w * dc), Clamp16(m_plot.bottom - h * (dr + 1)),
           Clamp16(m_plot.left + w * (dc + 1)), Clamp16(m_plot.bottom - h * dr)};
    // A cell that would stick out of the plot counts as not visible. Callers recognise this by the
    // empty rectangle.
    if (r.right > m_plot.right || r.top < m_plot.top)
        return {};
    return r;
}

std::int32_t CGraphSurface::CellFromPoint(int x, int y) const
{
    if (m_cell.width <= 0 || m_cell.height <= 0 || x < m_plot.left || y > m_plot.bottom)
        return -1;
    const int i = (x - m_plot.left) / m_cell.width;
    // A point on the line between two rows belongs to the lower row. With bottom 300 and height
    // 20, y 280 gives 20 / 20 - 1 = 0 while y 279 gives 1; the bottom line itself is row 0.
    const int j = (m_plot.bottom - y) / m_cell.height -
                  ((m_plot.bottom - y) % m_cell.height == 0 && y != m_plot.bottom ? 1 : 0);
    // The same limit as in CellRect: a cell that does not fit wholly into the plot is not drawn
    // and so cannot be hit.
    if (m_plot.left + (i + 1) * m_cell.width > m_plot.right ||
        m_plot.bottom - (j + 1) * m_cell.height < m_plot.top)
        return -1;
    if (i >= m_nColCount || j >= m_nRowCount || j < 0)
        return -1;
    return FindCell(static_cast<std::int32_t>(std::int64_t(m_nFirstCol) + i),
                    static_cast<std::int32_t>(std::int64_t(m_nFirstRow) + j));
}

int CGraphSurface::HitTest(int x, int y, const Rect& client) const
{
    const Rect margins = GetMargins();
    // Tested first, so the lower left corner counts as the bottom margin (2) and not as the left
    // one (3).
    if (y > client.bottom - margins.bottom)
        return 2;
    if (x < margins.left)
        return 3;
    // The top margin is not told apart: a point above the plot and left of the right margin also
    // gives 1. The right margin gives 0.
    if (x <= client.right - margins.right)
        return 1;
    return 0;
}

// ---- mouse and keys ----

void CGraphSurface::OnLButtonDown(std::uint32_t, int x, int y, const Rect&)
{
    m_ptPress = Point{x, y};
    m_nAnchor = m_nSelEnd = CellFromPoint(x, y);
    // A press just marks the cell as both ends of a possible selection. OnMouseMove starts the
    // selection, so a plain click selects no range.
    m_bSelecting = 0;
}

void CGraphSurface::OnMouseMove(int x, int y, const Rect&)
{
    if (m_nAnchor < 0)
        return;
    // Two pixels of sideways movement from the press are needed to begin. Once the selection runs,
    // this test is skipped, so it can shrink back to the starting cell.
    if (!m_bSelecting && std::abs(x - m_ptPress.x) < 2)
        return;
    m_bSelecting = 1;
    // Over a place without a cell, the selection keeps the last cell it reached.
    const std::int32_t cell = CellFromPoint(x, y);
    if (cell >= 0)
        m_nSelEnd = cell;
}

bool CGraphSurface::OnLButtonUp(std::uint32_t, int, int, const Rect&)
{
    // No selection was begun: the anchor is cleared so that later mouse moves do nothing. In the
    // other case the anchor and end stay set, and the caller told true can still read them.
    if (!m_bSelecting) {
        m_nAnchor = -1;
        return false;
    }
    m_bSelecting = 0;
    return true;
}

void CGraphSurface::OnShiftKey(bool down)
{
    const std::int32_t cursor = GetCursorCell();
    if (down) {
        // A repeated key-down during a selection keeps the anchor and just moves the end to the
        // cursor, which is how the range grows. Without a cursor cell no selection begins.
        if (!m_bSelecting) {
            m_nAnchor = cursor;
            m_bSelecting = cursor >= 0 ? 1 : 0;
        }
        m_nSelEnd = cursor;
        return;
    }
    m_bSelecting = 0;
}

// ---- zoom ----

void CGraphSurface::ZoomToSelection()
{
    // A negative first column marks a map without a selection; the window then stays as it is.
    if (!m_pMap || m_pMap->m_nSelFirstCol < 0)
        return;
    m_nFirstCol = m_pMap->m_nSelFirstCol;
    // Both ends belong to the selection: columns 3..7 make a window of 5.
    m_nColCount = m_pMap->m_nSelLastCol - m_pMap->m_nSelFirstCol + 1;
    m_nFirstRow = m_pMap->m_nSelFirstRow;
    m_nRowCount = m_pMap->m_nSelLastRow - m_pMap->m_nSelFirstRow + 1;
}

void CGraphSurface::ZoomIn()
{
    const std::int32_t cursor = GetCursorCell();
    if (cursor < 0 || m_cell.width <= 0 || m_cell.height <= 0)
        return;
    const CSurfaceMap::Cell& cell = m_pMap->m_cells[static_cast<std::size_t>(cursor)];
    // The size comes from the cells that fit into the plot, less one, and not from the window's
    // count. A plot 400 wide with cells of 40 gives k = 9 and a new window of 9 / 2 + 1 = 5
    // columns around the cursor.
    ZoomedWindow(cell.column, m_plot.Width() / m_cell.width - 1, m_nFirstData, m_nLastData, m_nFirstCol,
                 m_nColCount);
    ZoomedWindow(cell.row, m_plot.Height() / m_cell.height - 1, m_nFirstRowKey, m_nLastRowKey, m_nFirstRow,
                 m_nRowCount);
}

void CGraphSurface::ZoomOut()
{
    // The old start and count are passed by value, so the same fields can take the results without
    // disturbing the calculation.
    DoubledWindow(m_nFirstCol, m_nColCount, m_nFirstData, m_nLastData, m_nFirstCol, m_nColCount);
    DoubledWindow(m_nFirstRow, m_nRowCount, m_nFirstRowKey, m_nLastRowKey, m_nFirstRow, m_nRowCount);
}

void CGraphSurface::Unzoom()
{
    // A bar is shown as soon as a key lies outside the window, so after this both disappear unless
    // an axis exceeds the limit of WholeAxis.
    WholeAxis(m_nFirstData, m_nLastData, m_nFirstCol, m_nColCount);
    WholeAxis(m_nFirstRowKey, m_nLastRowKey, m_nFirstRow, m_nRowCount);
}

void CGraphSurface::OnUpdateUnzoom(platform::CmdUI* ui)
{
    if (ui)
        ui->Enable(ColumnBar().shown || RowBar().shown);
}

void CGraphSurface::OnUpdateZoomIn(platform::CmdUI* ui)
{
    // Zooming in needs a cursor cell to centre on, more than one key on at least one axis, and
    // cells still less than 100 wide.
    if (ui)
        ui->Enable(GetCursorCell() >= 0 &&
                   !(m_nFirstData == m_nLastData && m_nFirstRowKey == m_nLastRowKey) && m_cell.width <= 99);
}

// ---- drawing ----

void CGraphSurface::Layout(DrawingContext& dc, const Rect& target)
{
    // Selected before measuring, because the margins on paper, the label spacing and the tests for
    // fitting texts rest on this font's sizes.
    dc.SelectFont(Font::Stock(ANSI_VAR_FONT));
    const TextMetrics tm = dc.GetTextMetrics();
    m_nCharWidth = std::max(tm.aveCharWidth, 1);
    m_nLineHeight = std::max(tm.height, 1);
    const int cw = m_nCharWidth, lineHeight = m_nLineHeight;
    // On paper the margins follow the font: 8 characters left, 3 lines above, 5 characters right and
    // 4 lines below, inside a frame around the whole picture.
    m_plot = m_bPrinting ? Rect{target.left + 8 * cw, target.top + 3 * lineHeight, target.right - 5 * cw,
                                target.bottom - 4 * lineHeight}
                         : Rect{target.left + kMarginLeft, target.top + kMarginTop,
                                target.right - kMarginRight, target.bottom - kMarginBottom};
    // m_cell keeps its former value here. The drawing methods therefore test the plot, not the
    // cell size, before they use either.
    if (m_plot.IsEmpty())
        return;
    // On paper the widest cell grows with the device's resolution (per 150 dpi, from twice that on).
    const int perInch = m_bPrinting ? dc.GetDeviceCaps(LOGPIXELSX) / 150 : 1;
    // At 600 dpi the factor is 4; at 200 dpi the whole division gives 1, as on the screen.
    m_cell = SurfaceCellSize(m_plot.Width(), m_plot.Height(), m_nColCount, m_nRowCount,
                             perInch >= 2 ? perInch : 1);
}

void CGraphSurface::FillBackground(DrawingContext& dc, const Rect& target)
{
    // Has to come before the drawing below, and in a print it also serves the later Draw, which
    // then makes no layout of its own.
    Layout(dc, target);
    const int cw = m_nCharWidth, lineHeight = m_nLineHeight;
    dc.FillRect(target, Brush(RGB(255, 255, 255)));
    if (m_plot.IsEmpty())
        return;
    if (m_bPrinting) {
        dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
        dc.SelectBrush(Brush::Null());
        dc.Rectangle(target.left, target.top, target.right, target.bottom);
    }
    const int w = m_cell.width, h = m_cell.height;
    // Axes: column numbers below, row numbers left, ticks at the boundaries.
    dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.MoveTo(m_plot.left, m_plot.bottom);
    dc.LineTo(m_plot.right, m_plot.bottom);
    dc.MoveTo(m_plot.left, m_plot.bottom);
    dc.LineTo(m_plot.left, m_plot.top);
    // The end of the last label written. A number closer to it than half a character is left out,
    // so narrow columns are numbered with gaps; the starting value lets the first one through.
    int lastRight = INT32_MIN;
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    for (int i = 0; i < m_nColCount && m_plot.left + w * (i + 1) <= m_plot.right; ++i) {
        // Keys count from 0 and the labels from 1, in the row axis and the read-out as well.
        const std::string label = std::to_string(std::int64_t(m_nFirstCol) + i + 1);
        const int width = dc.GetTextExtent(label).cx;
        // A wide number may reach past the plot's ends by a few characters at most.
        const int centre =
            std::max(std::min(m_plot.left + w * (i + 1) - w / 2, m_plot.right + 4 * cw - width / 2),
                     m_plot.left + width / 2 - 6 * cw);
        const int left = centre - width / 2;
        if (left - cw / 2 > lastRight) {
            dc.TextOut(left, m_plot.bottom + cw, label);
            lastRight = left + width;
        }
        if (i > 0) {
            dc.MoveTo(m_plot.left + w * i, m_plot.bottom);
            dc.LineTo(m_plot.left + w * i, m_plot.bottom + 6);
        }
    }
    // Rows are walked upwards, so the centres get smaller and the distance is taken the other way
    // round. A label is left out when it is too near the one below it.
    int lastCentre = INT32_MAX;
    for (int j = 0; j < m_nRowCount && m_plot.bottom - h * (j + 1) >= m_plot.top; ++j) {
        const std::string label = std::to_string(std::int64_t(m_nFirstRow) + j + 1);
        const Size size = dc.GetTextExtent(label);
        // The middle of the row: with bottom 300 and height 20, row 0 of the window is centred at
        // 280 + 10 = 290.
        const int centre = m_plot.bottom - h * (j + 1) + h / 2;
        if (lastCentre - centre >= cw + size.cy / 2) {
            dc.TextOut(m_plot.left - 2 * cw - size.cx, centre - size.cy / 2, label);
            lastCentre = centre;
        }
        if (j > 0) {
            dc.MoveTo(m_plot.left, m_plot.bottom - h * j);
            dc.LineTo(m_plot.left - 6, m_plot.bottom - h * j);
        }
    }
    if (m_bGrid) {
        // Grid points: 3 x 3 grey on screen, 5 x 5 black on paper.
        const Brush point(m_bPrinting ? RGB(0, 0, 0) : ScreenGrey());
        const int half = m_bPrinting ? 2 : 1;
        // Starting at 1 and stopping before the plot's far edges puts points on the inner
        // crossings alone. The right and bottom of a filled rectangle are not included, so half +
        // 1 on those sides gives the odd sizes 3 and 5.
        for (int i = 1; i < m_nColCount && m_plot.left + w * i < m_plot.right; ++i)
            for (int j = 1; j < m_nRowCount && m_plot.bottom - h * j > m_plot.top; ++j)
                dc.FillRect(Rect{m_plot.left + w * i - half, m_plot.bottom - h * j - half,
                                 m_plot.left + w * i + half + 1, m_plot.bottom - h * j + half + 1},
                            point);
    }
    dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    // On paper an empty print title falls back to the screen title.
    dc.TextOut(m_plot.left + cw, m_plot.top - cw / 4,
               m_bPrinting && !m_strPrintTitle.empty() ? m_strPrintTitle : m_strTitle);

    // On paper the cursor cell's read-out goes under the legend.
    if (m_bPrinting) {
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        std::string readOut;
        GetReadOutText(readOut);
        dc.TextOut(target.left + cw, target.bottom - 5 * lineHeight / 4, readOut);
    }
}

void CGraphSurface::Draw(DrawingContext& dc, const Rect& target)
{
    // A print goes on with the plot and cell size that FillBackground found, so the background has
    // to be drawn first.
    if (!m_bPrinting)
        Layout(dc, target);
    if (!m_pMap || m_plot.IsEmpty())
        return;
    const CSurfaceMap& map = *m_pMap;
    const int cw = m_nCharWidth, lineHeight = m_nLineHeight;
    const int w = m_cell.width, h = m_cell.height;
    dc.SetBkMode(TRANSPARENT);

    // On a printer the cells are clipped to the plot (a picture keeps no clip); the legend below the
    // plot is written through the clip moved down by 3 lines, which is moved back after it.
    const int savedClip = dc.IsPrinting() ? dc.SaveDC() : 0;
    if (savedClip) {
        // One pixel wider than the plot, because the border of the last column is drawn at the
        // plot's right edge itself.
        const Rect clip{m_plot.left, m_plot.top, m_plot.right + 1, m_plot.bottom};
        dc.SelectClipRect(&clip);
    }
    // On paper the legend of the quantities along the bottom, each at its place in the list of those
    // held (20 characters apart, a hidden one keeping its place).
    if (m_bPrinting) {
        if (savedClip)
            dc.OffsetClipRgn(0, 3 * lineHeight);
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        const int y = target.bottom - 5 * lineHeight / 2;
        int k = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            if (!map.m_bPresent[i])
                continue;
            if (map.m_items[i].bShown) {
                dc.SetTextColor(m_bMonochrome ? RGB(0, 0, 0) : map.m_items[i].color);
                dc.TextOut(m_plot.left + cw * 20 * k, y, map.m_items[i].def.GetName());
            }
            ++k;
        }
        dc.SetTextColor(RGB(0, 0, 0));
        if (savedClip)
            dc.OffsetClipRgn(0, -3 * lineHeight);
    }

    // Cells.
    const int mark = h < 5 ? 0 : h <= 9 ? h / 2 : 5;
    dc.SelectBrush(Brush::Null());
    for (std::size_t index = 0; index < map.m_cells.size(); ++index) {
        const Rect r = CellRect(static_cast<std::int32_t>(index));
        if (r.IsEmpty())
            continue;
        const CSurfaceMap::Cell& cell = map.m_cells[index];
        // A position shows one cell, the one its lookup gives (the hit test, the cursor and the
        // exports take that one too): the texts of a second cell there would fall on its corners.
        if (map.FindCell(cell.column, cell.row) != static_cast<std::int32_t>(index))
            continue;
        dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
        dc.SelectBrush(Brush::Null());
        dc.Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
        // At a width of 7 or less, w / 8 is 0 and the triangle would shrink to a point.
        if (cell.open && w > 7) {
            const int cx = r.left + w / 2, cy = r.top + h / 2, d = w / 8;
            const Point triangle[3] = {{cx - d, cy - d}, {cx + d, cy - d}, {cx, cy + d}};
            dc.SelectPen(Pen(PS_SOLID, 1, RGB(192, 192, 192)));
            dc.SelectBrush(Brush(RGB(192, 192, 192)));
            dc.Polygon(triangle, 3);
            dc.SelectBrush(Brush::Null());
        }
        // Width used at the left of the top and bottom line. Quantities 0 and 1 stand left and
        // fill these in, 2 and 3 stand right and must fit beside them, so the order of the loop
        // matters.
        int takenTop = 0, takenBottom = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const SurfaceLegendItem& item = map.m_items[k];
            if (!map.m_bPresent[k] || !item.bShown)
                continue;
            const std::string& text = cell.text[k];
            COLORREF color = item.color;
            // The first quantity turns blue when its text begins with "(-)". The monochrome test
            // has to follow, or a black print would keep the blue.
            if (k == 0 && text.rfind("(-)", 0) == 0)
                color = RGB(0, 0, 255);
            if (m_bMonochrome)
                color = RGB(0, 0, 0);
            dc.SetTextColor(color);
            const int tw = dc.GetTextExtent(text).cx;
            bool fits = false;
            bool right = k >= 2, bottom = k == 1 || k == 3;
            const int taken = bottom ? takenBottom : takenTop;
            // A bottom text needs room for two lines, so that it cannot run into the one above.
            // With a line height of 13, a top text fits cells higher than 15 and a bottom text
            // those higher than 30.
            const bool heightFits =
                bottom ? r.top + 2 * lineHeight + 4 < r.bottom : lineHeight + r.top + 2 < r.bottom;
            // A right-hand text must leave one character's width after the left one. With 6 for
            // the character, 30 for the text and 25 taken, the cell must be wider than 63.
            if (!right)
                fits = tw + r.left + 1 < r.right && heightFits;
            else
                fits = cw + tw + taken + r.left + 2 < r.right && heightFits;
            const int y = bottom ? r.bottom - lineHeight - 1 : r.top + 1;
            if (fits) {
                dc.SetTextAlign((right ? TA_RIGHT : TA_LEFT) | TA_TOP);
                dc.TextOut(right ? r.right - 1 : r.left + 1, y, text);
                if (!right)
                    (bottom ? takenBottom : takenTop) = tw;
            } else if (!text.empty() && text != "---" && mark > 0) {
                // In place of a text that does not fit, a square in its colour marks the corner.
                // Empty texts and "---" get none, so a square means that there is something to
                // read there.
                const int x0 = right ? r.right - mark : r.left + 2;
                const int y0 = bottom ? r.bottom - mark : r.top + 2;
                dc.FillRect(Rect{x0, y0, x0 + mark - 2, y0 + mark - 2}, Brush(color));
                if (!right)
                    (bottom ? takenBottom : takenTop) = mark;
            }
        }
        // Crossed out after the texts, so the cross lies on top of them.
        if (cell.excluded) {
            dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
            dc.MoveTo(r.left, r.top);
            dc.LineTo(r.right, r.bottom);
            dc.MoveTo(r.left, r.bottom);
            dc.LineTo(r.right, r.top);
        }
    }
    if (savedClip)
        dc.RestoreDC(savedClip);
}

void CGraphSurface::DrawSelectionAndCursor(DrawingContext& dc, const Rect& target, bool compute)
{
    // Without compute the last layout is reused, which has to belong to the same target and
    // window.
    if (compute)
        Layout(dc, target);
    if (!m_pMap || m_pMap->m_cells.empty() || m_plot.IsEmpty())
        return;
    const CSurfaceMap& map = *m_pMap;
    const int w = m_cell.width, h = m_cell.height;
    // The selection spans the columns and rows of its two cells, either of which may lie outside the
    // window: what lies within the plot is inverted.
    const auto cells = static_cast<std::int32_t>(map.m_cells.size());
    if (m_bSelecting != 0 && m_nAnchor >= 0 && m_nSelEnd >= 0 && m_nAnchor < cells && m_nSelEnd < cells) {
        const CSurfaceMap::Cell& a = map.m_cells[static_cast<std::size_t>(m_nAnchor)];
        const CSurfaceMap::Cell& b = map.m_cells[static_cast<std::size_t>(m_nSelEnd)];
        // The second cell may lie in either direction from the anchor, so the ends are sorted for
        // columns and rows apart.
        const std::int64_t c1 = std::int64_t(std::min(a.column, b.column)) - m_nFirstCol,
                           c2 = std::int64_t(std::max(a.column, b.column)) - m_nFirstCol,
                           r1 = std::int64_t(std::min(a.row, b.row)) - m_nFirstRow,
                           r2 = std::int64_t(std::max(a.row, b.row)) - m_nFirstRow;
        // The highest row gives the upper edge, since rows grow upwards. Clamp16 keeps cells far
        // outside the window within pixel range until the intersection cuts them off.
        const Rect spanned{Clamp16(m_plot.left + w * c1), Clamp16(m_plot.bottom - h * (r2 + 1)),
                           Clamp16(m_plot.left + w * (c2 + 1)), Clamp16(m_plot.bottom - h * r1)};
        Rect shown;
        // Inverting the same area a second time restores the picture, so a selection can be
        // removed by drawing it again.
        if (shown.Intersect(spanned, m_plot))
            dc.InvertRect(shown);
    }
    const Rect c = CellRect(map.m_nSelectedCell);
    if (!c.IsEmpty()) {
        // On paper the frame is a fortieth of an inch wide, black without colours.
        const int pw = m_bPrinting ? std::max(dc.GetDeviceCaps(LOGPIXELSX) / 40, 1) : 2;
        dc.SelectPen(Pen(PS_SOLID, pw, m_bMonochrome ? RGB(0, 0, 0) : m_cursorColor));
        dc.SelectBrush(Brush::Null());
        // Shifted by half the pen's width, so that a thicker frame grows mostly outwards and
        // leaves the cell's texts readable.
        dc.Rectangle(c.left - pw / 2 + 1, c.top + 1 - pw / 2, c.right + pw / 2, c.bottom + pw / 2);
    }
}

void CGraphSurface::GetReadOutText(std::string& out)
{
    // From here on m_pMap and its selected index are known to be valid.
    if (GetCursorCell() < 0) {
        out = Str(310, "Cursor:");
        return;
    }
    const CSurfaceMap& map = *m_pMap;
    const CSurfaceMap::Cell& cell = map.m_cells[static_cast<std::size_t>(map.m_nSelectedCell)];
    std::string text = Str(601, "Row") + ": " + std::to_string(std::int64_t(cell.row) + 1) + " " +
                       Str(618, "Column") + ": " + std::to_string(std::int64_t(cell.column) + 1);
    for (std::size_t k = 0; k < 4; ++k) {
        const SurfaceLegendItem& item = map.m_items[k];
        // Presence alone is tested, so a quantity hidden on the map is still read out.
        if (!map.m_bPresent[k])
            continue;
        text += "  " + item.def.GetName() + "=" + cell.text[k];
        const std::string unit = item.def.GetUnitText(false);
        // The placeholders "---" and "+++" stand without a unit.
        if (cell.text[k] != "---" && cell.text[k] != "+++" && !unit.empty())
            text += " " + unit;
    }
    out = text;
}

// ---- the surface spectrum ----

IMPLEMENT_ARCHIVE_SERIAL(CGraphSurfaceSpectrum, CGraphSpectrum, 1)

CGraphSurfaceSpectrum::CGraphSurfaceSpectrum(CDisplayDoc* doc) : CGraphSpectrum(doc)
{
    SetMargins(40, kDialogFrame + 49, 26, 20);
}

std::unique_ptr<CGraph> CGraphSurfaceSpectrum::CreateGraph(CDisplayDoc* doc) const
{
    return std::make_unique<CGraphSurfaceSpectrum>(doc);
}

std::vector<std::uint32_t> CGraphSurfaceSpectrum::PresentKinds(const std::vector<std::uint32_t>& words,
                                                               std::int32_t first, std::int32_t last)
{
    std::vector<std::uint32_t> kinds;
    // The range is cut to the words there are. Without words the last index becomes -1, the loops
    // do not run and the list stays empty.
    first = std::max(first, 0);
    last = std::min<std::int64_t>(last, std::int64_t(words.size()) - 1);
    // The result follows the order of this list and not that of the bands, with one entry per
    // kind: the words 0x8 and 0x9 give 0x1, 0x8. Bit 0x1000 is not a kind of the strip.
    for (std::uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u, 0x800u})
        for (std::int32_t i = first; i <= last; ++i)
            if (words[static_cast<std::size_t>(i)] & bit) {
                kinds.push_back(bit);
                break;
            }
    return kinds;
}

std::vector<std::uint32_t> CGraphSurfaceSpectrum::PresentKinds(const SurfaceSpectrumData& data)
{
    return PresentKinds(data.status, 0, static_cast<std::int32_t>(data.status.size()) - 1);
}

std::int32_t CGraphSurfaceSpectrum::VisibleFirst(const SurfaceSpectrumData& data) const
{
    const std::int32_t n = data.BarCount();
    // A negative start or an end before the start means that no zoom window is set, and the bars
    // are shown from the first.
    if (m_nFirstBar < 0 || m_nLastBar < m_nFirstBar || n <= 0)
        return 0;
    // The window may come from data with more bars, so its start is held to the last bar there is.
    return std::min(m_nFirstBar, n - 1);
}

std::int32_t CGraphSurfaceSpectrum::VisibleCount(const SurfaceSpectrumData& data) const
{
    const std::int32_t n = data.BarCount();
    if (m_nFirstBar < 0 || m_nLastBar < m_nFirstBar || n <= 0)
        return n;
    const std::int32_t first = VisibleFirst(data);
    // A window of 5..30 over 21 bars shows 20 - 5 + 1 = 16 of them. One of 40..50 starts at bar 20
    // by VisibleFirst and shows just that one.
    return std::min(m_nLastBar, n - 1) - first + 1;
}

void CGraphSurfaceSpectrum::ZoomWindowTo(const SurfaceSpectrumData& data, std::int32_t first,
                                         std::int32_t last)
{
    const std::int32_t n = data.BarCount();
    if (n <= 0)
        return;
    // The ends may be given in either order, as a selection drawn from right to left would have
    // them.
    if (first > last)
        std::swap(first, last);
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, first, n - 1);
    // A window over the whole range is not stored as numbers but handed to UnzoomWindow.
    if (first == 0 && last == n - 1)
        UnzoomWindow();
    else
        m_nFirstBar = first, m_nLastBar = last;
}

void CGraphSurfaceSpectrum::ZoomWindowIn(const SurfaceSpectrumData& data)
{
    const std::int32_t count = VisibleCount(data);
    if (count <= 1)
        return;
    const std::int32_t first = VisibleFirst(data);
    const std::int32_t cursor = GetCursorBar();
    // Zooms around the cursor while it is in view, else around the middle of the window.
    const std::int32_t at = cursor >= first && cursor < first + count ? cursor : first + count / 2;
    const std::int32_t half = std::max(count / 2, 1);
    // With 21 bars in view and the cursor at 10, half is 10 and the start 10 - 5 = 5, which gives
    // bars 5..14. The upper limit, here 11, keeps the window its full length near the end.
    const std::int32_t start = std::clamp(at - half / 2, 0, std::max(data.BarCount() - half, 0));
    ZoomWindowTo(data, start, start + half - 1);
}

void CGraphSurfaceSpectrum::ZoomWindowOut(const SurfaceSpectrumData& data)
{
    const std::int32_t count = VisibleCount(data), first = VisibleFirst(data);
    const std::int32_t n = data.BarCount();
    // Doubles the window around its middle and slides it inside the range: bars 5..14 of 21 start
    // at 5 - 5 = 0 and end at 19. ZoomWindowTo turns a window that reaches both ends into no
    // window.
    const std::int32_t last = std::min(std::max(first - count / 2, 0) + 2 * count - 1, n - 1);
    ZoomWindowTo(data, std::max(last - 2 * count + 1, 0), last);
}

std::int32_t CGraphSurfaceSpectrum::GetCursorBar() const
{
    if (!m_pDoc || !m_pDoc->GetActiveData())
        return -1;
    std::int32_t first = 0, last = 0;
    // The document holds the cursor as an index range, whose first end is taken as the bar.
    m_pDoc->GetIndexRange(0, 0, first, last);
    return first;
}

// A band without a status word counts as 0 and so gets no marks, which lets the callers pass
// indices unchecked.
std::uint32_t CGraphSurfaceSpectrum::StatusOf(std::int32_t band) const
{
    return band >= 0 && static_cast<std::size_t>(band) < m_status.size()
               ? m_status[static_cast<std::size_t>(band)]
               : 0u;
}

std::int32_t CGraphSurfaceSpectrum::LowerPixel(std::int32_t band) const
{
    return XToPixel(m_pElementAxis->GetLowerEdge(band), 0.0);
}

std::int32_t CGraphSurfaceSpectrum::UpperPixel(std::int32_t band) const
{
    return XToPixel(m_pElementAxis->GetUpperEdge(band), 0.0);
}

bool CGraphSurfaceSpectrum::IsMonochrome(const DrawingContext& dc) const
{
    // The screen is drawn in colour. A print or picture is monochrome unless the document asks for
    // colour output, and also when there is no document.
    return (dc.IsPrinting() || dc.IsMetafile()) && !(m_pDoc && m_pDoc->GetColorOutput() != 0);
}

std::int32_t CGraphSurfaceSpectrum::BarFromPoint(int x)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !BindData() || x < m_plot.left || x >= m_plot.right)
        return -1;
    // The bands' edges over the plot of the last drawing and the window as it is now (a zoom since
    // then is not drawn yet).
    const double lo = m_pDoc->GetAxisMin(3), hi = m_pDoc->GetAxisMax(3);
    // Also refuses a range with a NaN end, and prevents the division by zero below.
    if (!(hi > lo))
        return -1;
    const double scale = (m_plot.right - m_plot.left) / (hi - lo);
    auto pixel = [&](double v) { return ClampPixel(m_plot.left + (v - lo) * scale); };
    const std::int32_t a = GetVisibleFirst(), b = GetVisibleLast();
    // The lower edge belongs to a band and the upper one does not, so a pixel shared by two
    // neighbours goes to the right-hand one.
    for (std::int32_t band = a; band <= b; ++band)
        if (x >= pixel(m_pElementAxis->GetLowerEdge(band)) && x < pixel(m_pElementAxis->GetUpperEdge(band)))
            return band;
    return -1;
}

void CGraphSurfaceSpectrum::FillBackground(DrawingContext& dc, const Rect& rect)
{
    const bool print = dc.IsPrinting() || dc.IsMetafile();
    // A print or picture keeps the font already selected in the context, and its margins are
    // measured from that one.
    if (!print)
        dc.SelectFont(Font::Stock(ANSI_VAR_FONT));
    const TextMetrics tm = dc.GetTextMetrics();
    const std::int32_t cw = tm.aveCharWidth;
    m_nCharWidth = cw;
    if (print) {
        const std::int32_t lh = tm.height + tm.externalLeading;
        m_nLineHeight = lh;
        // Set before PreparePlot, which lays out the plot. For a line height of 20 this leaves 110
        // above the plot for title, legend and strip, and 80 below it.
        m_rcPrintMargins = {8 * cw, 11 * lh / 2, 5 * cw, 4 * lh};
        dc.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
        PreparePlot(true, true, false, &dc, rect);
        if (m_bPrintReadout) {
            std::string text;
            GetReadOutText(text);
            dc.SetTextAlign(TA_LEFT | TA_TOP);
            dc.TextOut(rect.left + cw, rect.bottom - 5 * lh / 4, text);
        }
        if (m_bPrintTitle && m_pDoc) {
            dc.SetTextAlign(TA_CENTER | TA_TOP);
            dc.TextOut((rect.left + rect.right) / 2, rect.top + cw / 4,
                       m_pDoc->GetTitle() + " " + m_strPrintTitle);
        }
    } else {
        dc.FillRect(rect, Brush::Solid(DisplayColor(1)));
        PreparePlot(true, true, false, &dc, rect);
    }
    // Set again after PreparePlot, so that the labels, the strip and the later Draw count in the
    // width measured above.
    m_nCharWidth = cw;
    // A target too small for the margins has no plot: nothing more is drawn.
    if (m_plot.right <= m_plot.left || m_plot.bottom <= m_plot.top)
        return;
    const Pen oldPen = dc.SelectPen(Pen(PS_SOLID, 0, ContrastTextColor()));
    dc.MoveTo(m_plot.left, m_plot.top);
    dc.LineTo(m_plot.right, m_plot.top);
    dc.LineTo(m_plot.right, m_plot.bottom);
    // The bar inset from the width of one band.
    m_nInset = 0;
    // The width of a band in whole pixels decides the gap beside its bar. A plot 400 wide over 20
    // bands gives 20 and an inset of 1; 26 to 50 pixels give 5, more give 10, and up to 5 give
    // none so that thin bars do not vanish.
    const double span = std::trunc(m_dXMax - m_dXMin);
    if (!m_status.empty() && span >= 1.0) {
        const double b = std::trunc((m_plot.right - m_plot.left) / span);
        m_nInset = b >= 51 ? 10 : b > 25 ? 5 : b > 5 ? 1 : 0;
    }
    DrawBandAxis();
    DrawYAxis();
    dc.SelectPen(Pen(PS_SOLID, 0, ContrastTextColor()));
    dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc.TextOut(m_plot.left - 3 * cw / 2, m_plot.top, "dB");
    if (!print) {
        dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
        dc.TextOut(m_plot.left + cw, m_plot.top - cw / 4, m_strScreenTitle);
    }
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(m_plot.right + cw, m_plot.bottom + cw, "Hz");
    // Part of the background, so that the hatching of excluded bands lies behind the bars Draw
    // adds.
    DrawMarkers(dc, rect);
    dc.SelectPen(oldPen);
}

void CGraphSurfaceSpectrum::Draw(DrawingContext& dc, const Rect& rect)
{
    m_nBarsDrawn = 0;
    if (!m_pDoc || !m_pDoc->GetActiveData())
        return;
    const bool metafile = dc.IsMetafile(), printing = dc.IsPrinting();
    // For a picture the plot is kept as it was last laid out and only the context is set, so its
    // background has to be drawn beforehand.
    if (!metafile)
        PreparePlot(true, true, true, &dc, rect);
    else
        m_pDC = &dc;
    if (!m_pElementAxis)
        BindData();
    if (!m_pElementAxis || m_plot.right <= m_plot.left || m_plot.bottom <= m_plot.top)
        return;
    const bool mono = IsMonochrome(dc);
    const std::vector<CZRDataSet*> items(m_pDoc->GetDataItems().begin(), m_pDoc->GetDataItems().end());
    std::vector<CDataSet*> sets;
    std::vector<Brush> brushes;
    for (std::size_t k = 0; k < items.size(); ++k) {
        auto* set = dynamic_cast<CDataSet*>(items[k]);
        // Null for a data item of another type. It keeps its place in the list and its legend
        // entry, but the tests below draw no values for it.
        sets.push_back(set);
        const COLORREF color = set ? set->m_color : 0;
        // Without colours, the first set is told apart by cross hatching and the others are black.
        brushes.push_back(!mono    ? Brush::Solid(color)
                          : k == 0 ? Brush::Hatch(HS_DIAGCROSS, RGB(0, 0, 0))
                                   : Brush::Solid(RGB(0, 0, 0)));
    }
    // For bars with status bit 0x1000: blue in colour, left empty without colours.
    const Brush markBrush = mono ? Brush::Null() : Brush::Solid(RGB(0, 0, 255));
    const Pen oldPen = dc.GetPen();
    const Brush oldBrush = dc.GetBrush();
    const Pen black(PS_SOLID, 0, RGB(0, 0, 0));
    const std::int32_t cw = m_nCharWidth, lh = m_nLineHeight;

    // On paper and in pictures the legend of every data set under the plot (a printer writes it
    // through the plot's clip moved down by 3 lines).
    if (printing || metafile) {
        if (printing)
            dc.OffsetClipRgn(0, 3 * lh);
        dc.SelectPen(black);
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        for (std::size_t k = 0; k < items.size(); ++k) {
            const int x = m_plot.left + static_cast<int>(k) * 24 * cw;
            const int bottom = rect.bottom - 3 * lh / 2;
            dc.SelectBrush(brushes[k]);
            dc.Rectangle(x, bottom - lh, x + 6 * cw, bottom);
            std::string title;
            items[k]->GetStringAttribute("KEY_Title", title);
            dc.TextOut(x + 7 * cw, bottom - lh, title);
        }
        if (printing)
            dc.OffsetClipRgn(0, -3 * lh);
    }

    const std::int32_t a = GetVisibleFirst(), b = GetVisibleLast();
    const std::int32_t points = m_pDoc->GetSettings().pointCount[0];
    // Vectors are made for the first two sets alone: the first is drawn as bars, the second as a
    // line per band. The legend above lists further sets as well.
    std::vector<std::unique_ptr<CAutoVector>> vectors;
    for (std::size_t k = 0; k < items.size() && k < 2; ++k)
        vectors.push_back(std::make_unique<CAutoVector>(*m_pDoc, m_nCursor1, items[k]));
    // A missing vector or an index past the points gives NaN, which the comparisons below treat as
    // nothing to draw.
    auto value = [&](std::size_t k, std::int32_t i) {
        const double* v = vectors[k]->m_pReal;
        return (v && i >= 0 && i < points) ? v[i] : std::nan("");
    };
    const std::int32_t yBase = YToPixel(m_dYMin, 0.0);
    if (!sets.empty() && sets[0] && sets[0]->m_bShown) {
        for (std::int32_t i = a; i <= b; ++i) {
            std::int32_t left = LowerPixel(i) + m_nInset, right = UpperPixel(i) - m_nInset;
            // With no inset, the first bar is moved one pixel off the plot's left edge.
            if (m_nInset == 0 && i == a)
                ++left;
            const double v = value(0, i);
            std::int32_t top = YToPixel(v, 0.0);
            // Keeps a bar higher than the axis inside the plot of a picture.
            if (metafile && top < m_plot.top)
                top = m_plot.top;
            // Written as a negation so that NaN is skipped too; v <= m_dYMin would let it through.
            if (!(v > m_dYMin) || top >= yBase || left >= right)
                continue;
            const Brush& brush = (StatusOf(i) & 0x1000) ? markBrush : brushes[0];
            dc.SelectPen(black);
            // Rectangle leaves out its right and bottom edge, hence the added pixel on a printer.
            // The filled bar gets its outline from the lines below.
            if (printing) {
                dc.SelectBrush(brush);
                dc.Rectangle(left, top, right + 1, yBase + 1);
            } else {
                dc.FillRect({left, top, right, yBase}, brush);
            }
            ++m_nBarsDrawn;
            // The first visible bar gets no left side of its own here.
            if (i != a) {
                dc.MoveTo(left, yBase);
                dc.LineTo(left, top);
            }
            dc.MoveTo(left, top);
            dc.LineTo(right, top);
            dc.LineTo(right, yBase);
        }
    }
    if (sets.size() > 1 && sets[1] && sets[1]->m_bShown) {
        // Three times the whole steps of 150 pixels per inch (below 150 one pixel, as a pen of width 0).
        const int width = (printing || metafile) ? std::max(3 * (dc.GetDeviceCaps(LOGPIXELSX) / 150), 1) : 3;
        // At 600 dpi the pen is 3 * 4 = 12 wide, at 200 dpi 3, and at 100 dpi the whole division
        // gives 0, so 1 is taken.
        dc.SelectPen(Pen(PS_SOLID, width, mono ? RGB(0, 0, 0) : sets[1]->m_color));
        for (std::int32_t i = a; i <= b; ++i) {
            const double v = value(1, i);
            if (!(v > m_dYMin))
                continue;
            const std::int32_t y = YToPixel(v, 0.0);
            // A value at or above the plot's top has no line, unlike a bar, which can be seen even
            // when it is cut.
            if (y <= m_plot.top)
                continue;
            std::int32_t left = LowerPixel(i) + m_nInset;
            if (m_nInset == 0 && i == a)
                ++left;
            dc.MoveTo(left, y);
            dc.LineTo(UpperPixel(i) - m_nInset, y);
        }
    }
    if (metafile) {
        // Drawn last, so that the edges of the plot lie over the bars that touch them.
        dc.SelectPen(black);
        dc.MoveTo(m_plot.left, m_plot.top);
        dc.LineTo(m_plot.right, m_plot.top);
        dc.MoveTo(m_plot.left, m_plot.bottom);
        dc.LineTo(m_plot.right, m_plot.bottom);
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

void CGraphSurfaceSpectrum::DrawMarkers(DrawingContext& dc, const Rect& rect)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !m_pElementAxis || m_plot.right <= m_plot.left ||
        m_plot.bottom <= m_plot.top)
        return;
    const bool print = dc.IsPrinting() || dc.IsMetafile(), mono = IsMonochrome(dc);
    const std::int32_t first = GetFirstDataIndex(), last = GetLastDataIndex();
    const Pen oldPen = dc.GetPen();
    const Brush oldBrush = dc.GetBrush();
    const int oldBk = dc.GetBkMode();

    // Excluded bands hatched over the plot's height.
    {
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(Rect{m_plot.left, m_plot.top, m_plot.right + 1, m_plot.bottom + 1});
        dc.SelectPen(Pen(PS_NULL, 0, 0));
        dc.SelectBrush(Brush::Hatch(HS_BDIAGONAL, print ? RGB(0, 0, 0) : ContrastGrayColor()));
        dc.SetBkMode(TRANSPARENT);
        // A hatch pattern repeats every 8 pixels. Tying its origin to the plot makes the lines
        // keep their place on the bands wherever the plot lies.
        if (!dc.IsMetafile())
            dc.SetBrushOrg(LowerPixel(first) % 8, m_plot.top % 8);
        for (std::int32_t i = first; i <= last; ++i)
            if (StatusOf(i) & 0x1)
                dc.Rectangle(LowerPixel(i) + m_nInset, m_plot.top, UpperPixel(i) - m_nInset + 1,
                             m_plot.bottom + 1);
        dc.RestoreDC(saved);
    }

    // The strip and its frame.
    const std::int32_t lh = m_nLineHeight, cw = m_nCharWidth;
    // On paper the strip stands between its legend and the plot. With a line height of 20 it runs
    // from 55 to 95 below the target's top, the legend's baseline is at 50 and the plot starts at
    // 110.
    const Rect strip =
        print ? Rect{m_plot.left - 1, rect.top + 11 * lh / 4, m_plot.right + 1, rect.top + 19 * lh / 4}
              : Rect{m_plot.left - 1, m_nStripTop, m_plot.right + 1, m_nStripBottom};
    dc.SelectPen(Pen(PS_SOLID, 0, RGB(0, 0, 0)));
    dc.SelectBrush(Brush::Null());
    dc.Rectangle(strip.left, strip.top, strip.right, strip.bottom);
    // Kinds are collected over the data range in use, so a mark that occurs just outside it takes
    // up neither a row nor a legend entry.
    const std::vector<std::uint32_t> kinds = PresentKinds(m_status, first, last);
    if (!kinds.empty()) {
        // Legend and rows take their colours from here and so agree. The greys get darker by 15
        // per kind, from 205 to 145, to stay distinct in monochrome.
        auto colorOf = [mono](std::uint32_t bit) {
            switch (bit) {
            case 0x1:
                return mono ? RGB(205, 205, 205) : RGB(255, 0, 0);
            case 0x2:
                return mono ? RGB(190, 190, 190) : RGB(0, 255, 0);
            case 0x4:
                return mono ? RGB(175, 175, 175) : RGB(0, 0, 255);
            case 0x8:
                return mono ? RGB(160, 160, 160) : RGB(255, 0, 255);
            default:
                return mono ? RGB(145, 145, 145) : RGB(0, 255, 255);
            }
        };
        // Data kind 3 gives bit 0x4 another name; its colour and row stay the same.
        const bool convergence = m_pMeasurement && m_pMeasurement->GetDataKind() == 3;
        auto textOf = [convergence](std::uint32_t bit) {
            switch (bit) {
            case 0x1:
                return Str(640, "Excluded band");
            case 0x2:
                return Str(641, "Dynamic Capability");
            case 0x4:
                return convergence ? Str(645, "Convergence") : Str(642, "Repeatability");
            case 0x8:
                return Str(643, "Extraneous noise");
            default:
                return Str(644, "A-Weighted contain high levels");
            }
        };
        // The legend: each kind's box, its name one character width after it, then 5/2 character
        // widths of space.
        const TextMetrics tm = dc.GetTextMetrics();
        const int box = (mono ? 4 : 2) * cw, gap = 5 * cw / 2;
        const int baseline = print ? rect.top + 5 * lh / 2 : strip.top - 1;
        // About the height of a capital letter, so the box stands level with its text; at least
        // one pixel for very small fonts.
        const int boxHeight = std::max(tm.ascent - tm.internalLeading, 1);
        int x = m_plot.left;
        dc.SetTextAlign(TA_LEFT | TA_BASELINE);
        for (std::uint32_t bit : kinds) {
            const std::string text = textOf(bit);
            dc.FillRect(Rect{x, baseline - boxHeight, x + box, baseline}, Brush::Solid(colorOf(bit)));
            x += box + cw;
            dc.TextOut(x, baseline, text);
            x += dc.GetTextExtent(text).cx + gap;
        }
        // The rows, one per kind present.
        const int saved = dc.SaveDC();
        dc.IntersectClipRect(strip);
        const int inner = strip.Height() - 2, rows = static_cast<int>(kinds.size());
        for (int k = 0; k < rows; ++k) {
            // Multiplying before dividing spreads the remainder, so the rows meet without gaps. An
            // inner height of 20 for 3 kinds gives 0..6, 6..13 and 13..20.
            const int top = strip.top + 1 + inner * k / rows, bottom = strip.top + 1 + inner * (k + 1) / rows;
            const std::uint32_t bit = kinds[static_cast<std::size_t>(k)];
            for (std::int32_t i = first; i <= last; ++i)
                if (StatusOf(i) & bit) {
                    const int left = LowerPixel(i) + m_nInset;
                    // At least one pixel wide, so the mark of a very narrow band can still be
                    // seen.
                    const int right = std::max(UpperPixel(i) - m_nInset, left + 1);
                    dc.FillRect(Rect{left, top, right, bottom}, Brush::Solid(colorOf(bit)));
                }
        }
        dc.RestoreDC(saved);
    }
    dc.SetBkMode(oldBk);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

void CGraphSurfaceSpectrum::GetReadOutText(std::string& out)
{
    // Cleared first, so each early return below leaves an empty text and not that of an earlier
    // cursor.
    out.clear();
    if (!m_pDoc || !m_pDoc->GetActiveData())
        return;
    if (!m_pElementAxis)
        BindData();
    const auto* axis = dynamic_cast<const CAxisBarText*>(m_pElementAxis);
    const std::int32_t w = GetCursorBar();
    if (!axis || w < 0 || w >= axis->GetCount())
        return;
    const std::string label = axis->GetShownLabel(w, false);
    if (label.empty())
        return;
    // Labels that name a total instead of a frequency are shown in brackets and without "Hz": the
    // label 500 reads "Cursor: 500 Hz", the label w reads "Cursor: (w)".
    bool broadband = label == Str(637, "w");
    for (unsigned id = 544; id <= 548; ++id)
        broadband = broadband || label == LoadResourceString(id);
    std::string text = Str(310, "Cursor:");
    text += broadband ? " (" + label + ")" : " " + label + " Hz";
    const std::uint32_t status = StatusOf(w);
    text += " " + CParamDef(61).GetName() + "=" + StatusCodesToText(status, 0);
    const std::int32_t points = m_pDoc->GetSettings().pointCount[0];
    bool firstItem = true;
    for (CZRDataSet* item : m_pDoc->GetDataItems()) {
        const CAutoVector vector(*m_pDoc, m_nCursor1, item);
        // -326 stands for no value, when the vector is missing or the bar lies past its points.
        const double v = vector.m_pReal && w < points ? vector.m_pReal[w] : -326.0;
        std::string name;
        item->GetStringAttribute(broadband ? "KEY_Title1" : "KEY_Title", name);
        text += "  " + name + "=";
        // The sign belongs to the first set alone and follows the same status bit that picks the
        // bar's mark brush; a missing value gets none.
        if (firstItem && v != -326.0 && (status & 0x1000))
            text += "(-)";
        // A NaN or infinite value is shown in the same way as a missing one.
        text += CdBValue(std::isfinite(v) ? v : -326.0).Format(true);
        firstItem = false;
    }
    out = text;
}

void SetupSurfaceSpectrumGraph(CDisplayDoc& doc, CGraphSurfaceSpectrum& graph,
                               const SurfaceSpectrumData& data)
{
    // Old data sets go first, so that setting up again replaces them instead of adding to them.
    doc.RemoveAllDataItems();
    graph.m_status = data.status;
    graph.SetAxisTitles(data.title, data.title);
    // Without bars the document is left with no data sets, which makes the graph's Draw return at
    // once. Axis 2 gets a fixed range, and the cursor is hidden as there is nothing to point at.
    if (!data.HasBars()) {
        doc.ShowCursor(0);
        doc.SetAxisMin(2, 20.0);
        doc.SetAxisMax(2, 130.0);
        return;
    }
    // A data set per spectrum over the bars' labels, drawn as bars; the data sets share a one-point
    // axis.
    static const CAxisLogarithmic kSetAxis(1, 1e-16, 5.0, 0);
    SpectrumBarAxis bars;
    bars.labels = data.labels;
    bars.shown.assign(data.labels.size(), 1);
    const std::unique_ptr<CAxisBarText> axis = MakeAxis(bars);
    for (const SurfaceSpectrumSet& spectrum : data.sets) {
        // The vector below gets a bare pointer and takes its length from the axis, so a set with
        // fewer values than labels would be read past its end. Sets of another length are left
        // out.
        if (spectrum.values.size() != data.labels.size())
            continue;
        auto set = std::make_unique<CDataSet>(kSetAxis);
        set->SetAt(0, std::make_unique<CZRDataVector>(*axis, spectrum.values.data()));
        set->SetStringAttribute("KEY_Domain", "What is this");
        set->SetStringAttribute("KEY_Title", spectrum.title);
        set->SetStringAttribute("KEY_Title1", spectrum.title1);
        set->m_bShown = spectrum.shown ? 1 : 0;
        set->m_color = spectrum.color;
        set->m_bStep = 1;
        set->m_bBar = 1;
        // The document takes ownership when it accepts the set; a refused one is still held here
        // and deleted at the end of the round.
        if (doc.AddDataItem(set.get()))
            set.release();
    }
    // When no set was accepted there is no active data, and drawing, cursor and read-out all do
    // nothing.
    if (!doc.GetDataItems().empty())
        doc.SetActiveData(doc.GetDataItems().front());
    doc.SetGraphKind(2);
    doc.SetAxisMin(2, data.bottom);
    doc.SetAxisMax(2, data.top);
    graph.SetDataRange(0, data.BarCount() - 1);
    graph.SetIntervalMode(true);
    graph.BindData();
    const std::int32_t first = graph.VisibleFirst(data);
    // Bar i covers i - 0.5 to i + 0.5, so a window of 10 bars from bar 5 spans 4.5 to 14.5.
    // BarFromPoint reads the same limits to find the bar under the mouse.
    doc.SetAxisMin(3, first - 0.5);
    doc.SetAxisMax(3, first + graph.VisibleCount(data) - 0.5);
    doc.ShowCursor(1);
}
