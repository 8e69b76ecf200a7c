#include "surface/surface_graphs.h"

#include <algorithm>
#include <cmath>

#include "app/contrast_colors.h"
#include "app/utilities.h"
#include "graph/display_settings.h"
#include "graph/graph.h"
#include "graph/graph_axes.h"
#include "graph/spectrum_rules.h"
#include "project/param_def.h"
#include "surface/intensity_spectrum.h"
#include "values/db_value.h"
#include "values/engineering_number.h"

using namespace platform;

namespace {

std::string Str(unsigned id, const char* fallback)
{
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

void CGraphSurface::ShowWindowOf(const CSurfaceMap& map)
{
    ShowColumnsOf(map);
    ShowRowsOf(map);
}

void CGraphSurface::ShowColumnsOf(const CSurfaceMap& map)
{
    if (map.m_nZoomMode == 2) {
        m_nFirstCol = map.m_nZoomFirstCol;
        m_nColCount = static_cast<std::int32_t>(std::int64_t(map.m_nZoomLastCol) - map.m_nZoomFirstCol + 1);
    } else {
        m_nFirstCol = map.m_nMinCol;
        m_nColCount = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(map.m_nMaxCol) - map.m_nMinCol + 1, 1 << 20));
    }
    m_nColCount = std::max(m_nColCount, 1);
}

void CGraphSurface::ShowRowsOf(const CSurfaceMap& map)
{
    if (map.m_nRowZoomMode == 2) {
        m_nFirstRow = map.m_nZoomFirstRow;
        m_nRowCount = static_cast<std::int32_t>(std::int64_t(map.m_nZoomLastRow) - map.m_nZoomFirstRow + 1);
    } else {
        m_nFirstRow = map.m_nMinRow;
        m_nRowCount = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(map.m_nMaxRow) - map.m_nMinRow + 1, 1 << 20));
    }
    m_nRowCount = std::max(m_nRowCount, 1);
}

namespace {

std::int64_t AxisScale(std::int64_t first, std::int64_t last)
{
    return std::max(first < 0 ? -first : first, last < 0 ? -last : last) / 32768 + 1;
}

std::int64_t Clamp(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return std::max(low, std::min(value, std::max(low, high)));
}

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
    bar.position = static_cast<int>(Clamp(bar.position, bar.minimum, bar.maximum));
    bar.page = static_cast<int>(std::max<std::int64_t>(count / scale, 1));
    // A line moves a tenth of the window (at least one), a page the window less a line (at least one).
    const std::int64_t line = std::max<std::int64_t>(count / 10, 1);
    bar.line = static_cast<int>(std::max<std::int64_t>(line / scale, 1));
    bar.pageStep =
        static_cast<int>(std::max<std::int64_t>(std::max<std::int64_t>(count - line, 1) / scale, 1));
    return bar;
}

} // namespace

CGraphSurface::ScrollBarState CGraphSurface::ColumnBar(const CSurfaceMap& map) const
{
    return AxisBar(map.m_nMinCol, map.m_nMaxCol, m_nFirstCol, m_nColCount, false);
}

CGraphSurface::ScrollBarState CGraphSurface::RowBar(const CSurfaceMap& map) const
{
    return AxisBar(map.m_nMinRow, map.m_nMaxRow, m_nFirstRow, m_nRowCount, true);
}

void CGraphSurface::SetupScrollBars(const CSurfaceMap& map, ScrollBarState& horizontal,
                                    ScrollBarState& vertical) const
{
    horizontal = ColumnBar(map);
    vertical = RowBar(map);
}

void CGraphSurface::OnHScroll(const CSurfaceMap& map, std::int64_t position)
{
    const std::int64_t first = map.m_nMinCol, last = map.m_nMaxCol;
    const std::int64_t scale = AxisScale(first, last);
    m_nFirstCol = static_cast<std::int32_t>(Clamp(position * scale, first, last - m_nColCount + 1));
}

void CGraphSurface::OnVScroll(const CSurfaceMap& map, std::int64_t position)
{
    const std::int64_t first = map.m_nMinRow, last = map.m_nMaxRow;
    const std::int64_t scale = AxisScale(first, last);
    m_nFirstRow = static_cast<std::int32_t>(
        Clamp(last - position * scale - (m_nRowCount - 1), first, last - m_nRowCount + 1));
}

bool CGraphSurface::EnsureCursorVisible(const CSurfaceMap& map, std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(map.m_cells.size()))
        return false;
    const CSurfaceMap::Cell& c = map.m_cells[static_cast<std::size_t>(index)];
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

Rect CGraphSurface::CellRect(const CSurfaceMap& map, std::int32_t index) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(map.m_cells.size()))
        return {};
    const CSurfaceMap::Cell& cell = map.m_cells[static_cast<std::size_t>(index)];
    const std::int64_t dc = std::int64_t(cell.column) - m_nFirstCol,
                       dr = std::int64_t(cell.row) - m_nFirstRow;
    if (dc < 0 || dr < 0 || dc >= m_nColCount || dr >= m_nRowCount)
        return {};
    const std::int64_t w = m_cell.width, h = m_cell.height;
    Rect r{Clamp16(m_plot.left + w * dc), Clamp16(m_plot.bottom - h * (dr + 1)),
           Clamp16(m_plot.left + w * (dc + 1)), Clamp16(m_plot.bottom - h * dr)};
    if (r.right > m_plot.right || r.top < m_plot.top)
        return {};
    return r;
}

std::int32_t CGraphSurface::CellFromPoint(const CSurfaceMap& map, int x, int y) const
{
    if (m_cell.width <= 0 || m_cell.height <= 0 || x < m_plot.left || y > m_plot.bottom)
        return -1;
    const int i = (x - m_plot.left) / m_cell.width;
    const int j = (m_plot.bottom - y) / m_cell.height -
                  ((m_plot.bottom - y) % m_cell.height == 0 && y != m_plot.bottom ? 1 : 0);
    if (m_plot.left + (i + 1) * m_cell.width > m_plot.right ||
        m_plot.bottom - (j + 1) * m_cell.height < m_plot.top)
        return -1;
    if (i >= m_nColCount || j >= m_nRowCount || j < 0)
        return -1;
    return map.FindCell(static_cast<std::int32_t>(std::int64_t(m_nFirstCol) + i),
                        static_cast<std::int32_t>(std::int64_t(m_nFirstRow) + j));
}

void CGraphSurface::Draw(DrawingContext& dc, const Rect& target, const CSurfaceMap& map)
{
    dc.SelectFont(Font::Stock(ANSI_VAR_FONT));
    const TextMetrics tm = dc.GetTextMetrics();
    m_charWidth = std::max(tm.aveCharWidth, 1);
    const int cw = m_charWidth, lineHeight = std::max(tm.height, 1);
    dc.FillRect(target, Brush(RGB(255, 255, 255)));
    // On paper the margins follow the font: 8 characters left, 3 lines above, 5 characters right and
    // 4 lines below, inside a frame around the whole picture.
    m_plot = m_bPrinting ? Rect{target.left + 8 * cw, target.top + 3 * lineHeight, target.right - 5 * cw,
                                target.bottom - 4 * lineHeight}
                         : Rect{target.left + kMarginLeft, target.top + kMarginTop,
                                target.right - kMarginRight, target.bottom - kMarginBottom};
    if (m_plot.IsEmpty())
        return;
    if (m_bPrinting) {
        dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
        dc.SelectBrush(Brush::Null());
        dc.Rectangle(target.left, target.top, target.right, target.bottom);
    }
    // On paper the widest cell grows with the device's resolution (per 150 dpi, from twice that on).
    const int perInch = m_bPrinting ? dc.GetDeviceCaps(LOGPIXELSX) / 150 : 1;
    m_cell = SurfaceCellSize(m_plot.Width(), m_plot.Height(), m_nColCount, m_nRowCount,
                             perInch >= 2 ? perInch : 1);
    const int w = m_cell.width, h = m_cell.height;

    // Axes: column numbers below, row numbers left, ticks at the boundaries.
    dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.MoveTo(m_plot.left, m_plot.bottom);
    dc.LineTo(m_plot.right, m_plot.bottom);
    dc.MoveTo(m_plot.left, m_plot.bottom);
    dc.LineTo(m_plot.left, m_plot.top);
    int lastRight = INT32_MIN;
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    for (int i = 0; i < m_nColCount && m_plot.left + w * (i + 1) <= m_plot.right; ++i) {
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
    int lastCentre = INT32_MAX;
    for (int j = 0; j < m_nRowCount && m_plot.bottom - h * (j + 1) >= m_plot.top; ++j) {
        const std::string label = std::to_string(std::int64_t(m_nFirstRow) + j + 1);
        const Size size = dc.GetTextExtent(label);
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
        for (int i = 1; i < m_nColCount && m_plot.left + w * i < m_plot.right; ++i)
            for (int j = 1; j < m_nRowCount && m_plot.bottom - h * j > m_plot.top; ++j)
                dc.FillRect(Rect{m_plot.left + w * i - half, m_plot.bottom - h * j - half,
                                 m_plot.left + w * i + half + 1, m_plot.bottom - h * j + half + 1},
                            point);
    }
    dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
    dc.TextOut(m_plot.left + cw, m_plot.top - cw / 4, m_strTitle);

    // On paper the cursor cell's read-out goes under the legend.
    if (m_bPrinting) {
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        dc.TextOut(target.left + cw, target.bottom - 5 * lineHeight / 4, ReadOut(map));
    }

    // On a printer the cells are clipped to the plot (a picture keeps no clip); the legend below the
    // plot is written through the clip moved down by 3 lines, which is moved back after it.
    const int savedClip = dc.IsPrinting() ? dc.SaveDC() : 0;
    if (savedClip) {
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
        const Rect r = CellRect(map, static_cast<std::int32_t>(index));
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
        if (cell.open && w > 7) {
            const int cx = r.left + w / 2, cy = r.top + h / 2, d = w / 8;
            const Point triangle[3] = {{cx - d, cy - d}, {cx + d, cy - d}, {cx, cy + d}};
            dc.SelectPen(Pen(PS_SOLID, 1, RGB(192, 192, 192)));
            dc.SelectBrush(Brush(RGB(192, 192, 192)));
            dc.Polygon(triangle, 3);
            dc.SelectBrush(Brush::Null());
        }
        int takenTop = 0, takenBottom = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const SurfaceLegendItem& item = map.m_items[k];
            if (!map.m_bPresent[k] || !item.bShown)
                continue;
            const std::string& text = cell.text[k];
            COLORREF color = item.color;
            if (k == 0 && text.rfind("(-)", 0) == 0)
                color = RGB(0, 0, 255);
            if (m_bMonochrome)
                color = RGB(0, 0, 0);
            dc.SetTextColor(color);
            const int tw = dc.GetTextExtent(text).cx;
            bool fits = false;
            bool right = k >= 2, bottom = k == 1 || k == 3;
            const int taken = bottom ? takenBottom : takenTop;
            const bool heightFits =
                bottom ? r.top + 2 * lineHeight + 4 < r.bottom : lineHeight + r.top + 2 < r.bottom;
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
                const int x0 = right ? r.right - mark : r.left + 2;
                const int y0 = bottom ? r.bottom - mark : r.top + 2;
                dc.FillRect(Rect{x0, y0, x0 + mark - 2, y0 + mark - 2}, Brush(color));
                if (!right)
                    (bottom ? takenBottom : takenTop) = mark;
            }
        }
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

    // Selection and cursor.
    // The selection spans the columns and rows of its two cells, either of which may lie outside the
    // window: what lies within the plot is inverted.
    const auto cells = static_cast<std::int32_t>(map.m_cells.size());
    if (m_bSelecting && m_nAnchor >= 0 && m_nEnd >= 0 && m_nAnchor < cells && m_nEnd < cells) {
        const CSurfaceMap::Cell& a = map.m_cells[static_cast<std::size_t>(m_nAnchor)];
        const CSurfaceMap::Cell& b = map.m_cells[static_cast<std::size_t>(m_nEnd)];
        const std::int64_t c1 = std::int64_t(std::min(a.column, b.column)) - m_nFirstCol,
                           c2 = std::int64_t(std::max(a.column, b.column)) - m_nFirstCol,
                           r1 = std::int64_t(std::min(a.row, b.row)) - m_nFirstRow,
                           r2 = std::int64_t(std::max(a.row, b.row)) - m_nFirstRow;
        const Rect spanned{Clamp16(m_plot.left + w * c1), Clamp16(m_plot.bottom - h * (r2 + 1)),
                           Clamp16(m_plot.left + w * (c2 + 1)), Clamp16(m_plot.bottom - h * r1)};
        Rect shown;
        if (shown.Intersect(spanned, m_plot))
            dc.InvertRect(shown);
    }
    const Rect c = CellRect(map, map.m_nSelectedCell);
    if (!c.IsEmpty()) {
        // On paper the frame is a fortieth of an inch wide, black without colours.
        const int pw = m_bPrinting ? std::max(dc.GetDeviceCaps(LOGPIXELSX) / 40, 1) : 2;
        dc.SelectPen(Pen(PS_SOLID, pw, m_bMonochrome ? RGB(0, 0, 0) : m_cursorColor));
        dc.SelectBrush(Brush::Null());
        dc.Rectangle(c.left - pw / 2 + 1, c.top + 1 - pw / 2, c.right + pw / 2, c.bottom + pw / 2);
    }
}

std::string CGraphSurface::ReadOut(const CSurfaceMap& map) const
{
    if (map.m_nSelectedCell < 0)
        return Str(310, "Cursor:");
    const CSurfaceMap::Cell& cell = map.m_cells[static_cast<std::size_t>(map.m_nSelectedCell)];
    std::string text = Str(601, "Row") + ": " + std::to_string(std::int64_t(cell.row) + 1) + " " +
                       Str(618, "Column") + ": " + std::to_string(std::int64_t(cell.column) + 1);
    for (std::size_t k = 0; k < 4; ++k) {
        const SurfaceLegendItem& item = map.m_items[k];
        if (!map.m_bPresent[k])
            continue;
        text += "  " + item.def.GetName() + "=" + cell.text[k];
        const std::string unit = item.def.GetUnitText(false);
        if (cell.text[k] != "---" && cell.text[k] != "+++" && !unit.empty())
            text += " " + unit;
    }
    return text;
}

// ---- the surface spectrum ----

std::vector<std::uint32_t> CGraphSurfaceSpectrum::PresentKinds(const SurfaceSpectrumData& data)
{
    std::vector<std::uint32_t> kinds;
    for (std::uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u, 0x800u})
        if (std::any_of(data.status.begin(), data.status.end(),
                        [bit](std::uint32_t w) { return (w & bit) != 0; }))
            kinds.push_back(bit);
    return kinds;
}

std::int32_t CGraphSurfaceSpectrum::VisibleFirst(const SurfaceSpectrumData& data) const
{
    const std::int32_t n = data.BarCount();
    if (m_nFirstBar < 0 || m_nLastBar < m_nFirstBar || n <= 0)
        return 0;
    return std::min(m_nFirstBar, n - 1);
}

std::int32_t CGraphSurfaceSpectrum::VisibleCount(const SurfaceSpectrumData& data) const
{
    const std::int32_t n = data.BarCount();
    if (m_nFirstBar < 0 || m_nLastBar < m_nFirstBar || n <= 0)
        return n;
    const std::int32_t first = VisibleFirst(data);
    return std::min(m_nLastBar, n - 1) - first + 1;
}

void CGraphSurfaceSpectrum::ZoomTo(const SurfaceSpectrumData& data, std::int32_t first, std::int32_t last)
{
    const std::int32_t n = data.BarCount();
    if (n <= 0)
        return;
    if (first > last)
        std::swap(first, last);
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, first, n - 1);
    if (first == 0 && last == n - 1)
        Unzoom();
    else
        m_nFirstBar = first, m_nLastBar = last;
}

void CGraphSurfaceSpectrum::ZoomIn(const SurfaceSpectrumData& data)
{
    const std::int32_t count = VisibleCount(data);
    if (count <= 1)
        return;
    const std::int32_t first = VisibleFirst(data);
    const std::int32_t at =
        m_nCursorBar >= first && m_nCursorBar < first + count ? m_nCursorBar : first + count / 2;
    const std::int32_t half = std::max(count / 2, 1);
    const std::int32_t start = std::clamp(at - half / 2, 0, std::max(data.BarCount() - half, 0));
    ZoomTo(data, start, start + half - 1);
}

void CGraphSurfaceSpectrum::ZoomOut(const SurfaceSpectrumData& data)
{
    const std::int32_t count = VisibleCount(data), first = VisibleFirst(data);
    const std::int32_t n = data.BarCount();
    const std::int32_t last = std::min(std::max(first - count / 2, 0) + 2 * count - 1, n - 1);
    ZoomTo(data, std::max(last - 2 * count + 1, 0), last);
}

int CGraphSurfaceSpectrum::BarLeft(std::int32_t bar, const SurfaceSpectrumData& data) const
{
    const int count = std::max(VisibleCount(data), 1);
    return m_plot.left + static_cast<int>(std::int64_t(m_plot.Width()) * (bar - VisibleFirst(data)) / count);
}

int CGraphSurfaceSpectrum::LevelY(double level, const SurfaceSpectrumData& data) const
{
    const double span = data.top - data.bottom;
    if (!(span > 0) || !std::isfinite(level))
        return m_plot.bottom;
    const double t = std::clamp((level - data.bottom) / span, 0.0, 1.0);
    return m_plot.bottom - static_cast<int>(std::lround(t * m_plot.Height()));
}

std::int32_t CGraphSurfaceSpectrum::BarFromPoint(const SurfaceSpectrumData& data, int x) const
{
    if (!data.HasBars() || x < m_plot.left || x >= m_plot.right)
        return -1;
    const std::int32_t first = VisibleFirst(data), end = first + VisibleCount(data);
    for (std::int32_t bar = first; bar < end; ++bar)
        if (x >= BarLeft(bar, data) && x < BarLeft(bar + 1, data))
            return bar;
    return -1;
}

void CGraphSurfaceSpectrum::Draw(DrawingContext& dc, const Rect& target, const SurfaceSpectrumData& data)
{
    dc.SelectFont(Font::Stock(ANSI_VAR_FONT));
    const TextMetrics tm = dc.GetTextMetrics();
    const int cw = std::max(tm.aveCharWidth, 1), lineHeight = std::max(tm.height, 1);
    // Output on paper or into a picture: margins and strip by the line height, the legend of the data
    // sets along the bottom, and (without colours) black brushes and the strip's greys.
    const bool print = m_bPrinting, mono = m_bPrinting && m_bMonochrome;
    dc.FillRect(target, Brush(RGB(255, 255, 255)));
    m_plot = print ? Rect{target.left + 8 * cw, target.top + 11 * lineHeight / 2, target.right - 5 * cw,
                          target.bottom - 4 * lineHeight}
                   : Rect{target.left + kMarginLeft, target.top + kMarginTop, target.right - kMarginRight,
                          target.bottom - kMarginBottom};
    if (m_plot.IsEmpty())
        return;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
    dc.SelectBrush(Brush::Null());
    if (print)
        dc.Rectangle(target.left, target.top, target.right, target.bottom);
    dc.Rectangle(m_plot.left, m_plot.top, m_plot.right + 1, m_plot.bottom + 1);
    if (print) {
        // On paper: the document's title, a space and the graph's title.
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        dc.TextOut((target.left + target.right) / 2, target.top + cw / 4, m_strDocTitle + " " + data.title);
    } else {
        dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
        dc.TextOut(m_plot.left + cw, m_plot.top - cw / 4, data.title);
    }
    if (!data.HasBars())
        return;

    // The brushes of the data sets: their colours, the mark brush pure blue; without colours the first
    // set cross-hatched in black with a hollow mark brush, the others solid black.
    auto setBrush = [&](std::size_t k) {
        if (!mono)
            return Brush(data.sets[k].color);
        return k == 0 ? Brush::Hatch(HS_DIAGCROSS, RGB(0, 0, 0)) : Brush(RGB(0, 0, 0));
    };
    const Brush markBrush = mono ? Brush::Null() : Brush(RGB(0, 0, 255));

    // On paper, the legend of every data set along the bottom.
    if (print) {
        const int bottom = target.bottom - 3 * lineHeight / 2, top = bottom - lineHeight;
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        dc.SetTextColor(RGB(0, 0, 0));
        for (std::size_t k = 0; k < data.sets.size(); ++k) {
            const int x = m_plot.left + static_cast<int>(k) * 24 * cw;
            dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
            dc.SelectBrush(setBrush(k));
            dc.Rectangle(x, top, x + 6 * cw, bottom);
            dc.TextOut(x + 7 * cw, top, data.sets[k].title);
        }
        dc.SelectBrush(Brush::Null());
        dc.TextOut(target.left + cw, target.bottom - 5 * lineHeight / 4, ReadOut(data));
    }

    const int firstBar = VisibleFirst(data), endBar = firstBar + VisibleCount(data);
    const int barWidth = m_plot.Width() / std::max(endBar - firstBar, 1);
    m_nInset = data.status.empty() ? 0 : barWidth >= 51 ? 10 : barWidth > 25 ? 5 : barWidth > 5 ? 1 : 0;

    // Level axis as the history graphs draw theirs: as many steps as the plot's height has room for
    // (at least 10 dB above a span of 30, 5 above 10), a tick one character width long and the label
    // one and a half to the left, kept within the axis' extent; a level line across the plot per step.
    {
        dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
        dc.MoveTo(m_plot.left, m_plot.bottom);
        dc.LineTo(m_plot.left, m_plot.top);
        const int maxTicks = MaxTickCount(0, m_plot.top - m_plot.bottom, tm.height, cw);
        const AxisTicks ticks = HistoryAxisTicks(maxTicks, data.bottom, data.top, true, false, false);
        auto tickY = [&](double pos) {
            return m_plot.bottom + static_cast<int>(std::trunc(pos * (m_plot.top - m_plot.bottom)));
        };
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        for (std::size_t k = 0; k < ticks.majorValues.size(); ++k) {
            std::string text;
            FormatNumber(ticks.majorValues[k], 3, 0, true, text);
            const int y = tickY(ticks.majorPositions[k]);
            dc.MoveTo(m_plot.left, y);
            dc.LineTo(m_plot.left - cw, y);
            const int half = dc.GetTextExtent(text).cy / 2;
            const int lo = m_plot.top + half, hi = m_plot.bottom - half;
            dc.TextOut(m_plot.left - 3 * cw / 2, (lo <= hi ? std::clamp(y, lo, hi) : y) - half, text);
        }
        if (m_bGrid) {
            dc.SelectPen(print ? Pen(PS_DOT, 0, RGB(0, 0, 0)) : Pen(PS_SOLID, 1, ScreenGrey()));
            for (double pos : ticks.majorPositions)
                if (pos > 0.0 && pos < 1.0) {
                    dc.MoveTo(m_plot.left + 1, tickY(pos));
                    dc.LineTo(m_plot.right, tickY(pos));
                }
        }
    }
    dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc.TextOut(m_plot.left - cw * 3 / 2, m_plot.top, "dB");
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(m_plot.right + cw, m_plot.bottom + cw, "Hz");

    // Band labels, centred under their bars as the spectrum's band axis places them: a label that
    // would touch the one written before it is left out.
    {
        std::vector<std::int32_t> centres, widths;
        for (int bar = firstBar; bar < endBar; ++bar) {
            const std::string& label = data.labels[static_cast<std::size_t>(bar)];
            centres.push_back((BarLeft(bar, data) + BarLeft(bar + 1, data)) / 2);
            widths.push_back(label.empty() ? 0 : dc.GetTextExtent(label).cx);
        }
        const std::vector<std::int32_t> places =
            PlaceBandLabels(centres, widths, cw, m_plot.left, m_plot.right);
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        for (int bar = firstBar; bar < endBar; ++bar)
            if (const std::int32_t at = places[static_cast<std::size_t>(bar - firstBar)];
                at != kBandLabelSkipped)
                dc.TextOut(at, m_plot.bottom + 3, data.labels[static_cast<std::size_t>(bar)]);
    }

    // Bars of the first set, a level line of the second.
    if (!data.sets.empty() && data.sets[0].shown) {
        const SurfaceSpectrumSet& set = data.sets[0];
        const Brush barBrush = setBrush(0);
        for (int bar = firstBar; bar < endBar; ++bar) {
            const double v = set.values[static_cast<std::size_t>(bar)];
            if (!std::isfinite(v) || v <= data.bottom || v == -326.0 || v == -327.0)
                continue;
            int left = BarLeft(bar, data) + m_nInset, right = BarLeft(bar + 1, data) - m_nInset;
            if (m_nInset == 0 && bar == firstBar)
                ++left;
            const bool negative = (data.status[static_cast<std::size_t>(bar)] & 0x1000) != 0;
            const int y = LevelY(v, data);
            dc.FillRect(Rect{left, y, right, m_plot.bottom}, negative ? markBrush : barBrush);
            dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
            if (bar > firstBar) {
                dc.MoveTo(left, m_plot.bottom);
                dc.LineTo(left, y);
            }
            dc.MoveTo(left, y);
            dc.LineTo(right, y);
            dc.LineTo(right, m_plot.bottom);
        }
    }
    if (data.sets.size() > 1 && data.sets[1].shown) {
        const SurfaceSpectrumSet& set = data.sets[1];
        // Three times the whole steps of 150 pixels per inch (a pen of width 0 draws one pixel).
        const int width = print ? std::max(3 * (dc.GetDeviceCaps(LOGPIXELSX) / 150), 1) : 3;
        dc.SelectPen(Pen(PS_SOLID, width, mono ? RGB(0, 0, 0) : set.color));
        for (int bar = firstBar; bar < endBar; ++bar) {
            const double v = set.values[static_cast<std::size_t>(bar)];
            if (!std::isfinite(v) || v <= data.bottom || v == -326.0 || v == -327.0)
                continue;
            const int y = LevelY(v, data);
            if (y <= m_plot.top)
                continue;
            dc.MoveTo(BarLeft(bar, data) + m_nInset, y);
            dc.LineTo(BarLeft(bar + 1, data) - m_nInset, y);
        }
    }

    // Excluded bands hatched over the plot (black on paper).
    for (int bar = firstBar; bar < endBar; ++bar)
        if ((data.status[static_cast<std::size_t>(bar)] & 0x1) ||
            (static_cast<std::size_t>(bar) < data.excluded.size() &&
             data.excluded[static_cast<std::size_t>(bar)])) {
            dc.SelectPen(Pen(PS_NULL, 0, 0));
            dc.SelectBrush(Brush::Hatch(HS_BDIAGONAL, print ? RGB(0, 0, 0) : ScreenGrey()));
            dc.Rectangle(BarLeft(bar, data) + m_nInset, m_plot.top, BarLeft(bar + 1, data) - m_nInset + 1,
                         m_plot.bottom + 1);
        }
    dc.SelectBrush(Brush::Null());

    // The status strip with its legend.
    const Rect strip =
        print ? Rect{m_plot.left - 1, target.top + 11 * lineHeight / 4, m_plot.right + 1,
                     target.top + 19 * lineHeight / 4}
              : Rect{m_plot.left - 1, target.top + kStripTop, m_plot.right + 1, target.top + kStripBottom};
    dc.SelectPen(Pen(PS_SOLID, 1, RGB(0, 0, 0)));
    dc.Rectangle(strip.left, strip.top, strip.right, strip.bottom);
    const std::vector<std::uint32_t> kinds = PresentKinds(data);
    if (!kinds.empty()) {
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
        auto textOf = [this](std::uint32_t bit) {
            switch (bit) {
            case 0x1:
                return Str(640, "Excluded band");
            case 0x2:
                return Str(641, "Dynamic Capability");
            case 0x4:
                return m_nMeasurementKind == 3 ? Str(645, "Convergence") : Str(642, "Repeatability");
            case 0x8:
                return Str(643, "Extraneous noise");
            default:
                return Str(644, "A-Weighted contain high levels");
            }
        };
        // The legend: each kind's box, its whole name one character width after it, then 5/2 of a
        // character width of space.
        const int box = (mono ? 4 : 2) * cw, gap = 5 * cw / 2;
        int x = m_plot.left;
        const int baseline = print ? target.top + 5 * lineHeight / 2 : strip.top - 1;
        dc.SetTextAlign(TA_LEFT | TA_BASELINE);
        const int boxHeight = std::max(tm.ascent - tm.internalLeading, 1);
        for (std::uint32_t bit : kinds) {
            const std::string text = textOf(bit);
            dc.FillRect(Rect{x, baseline - boxHeight, x + box, baseline}, Brush(colorOf(bit)));
            x += box + cw;
            dc.TextOut(x, baseline, text);
            x += dc.GetTextExtent(text).cx + gap;
        }
        const int inner = strip.Height() - 2;
        const int rows = static_cast<int>(kinds.size());
        for (int k = 0; k < rows; ++k) {
            const int top = strip.top + 1 + inner * k / rows, bottom = strip.top + 1 + inner * (k + 1) / rows;
            for (int bar = firstBar; bar < endBar; ++bar)
                if (data.status[static_cast<std::size_t>(bar)] & kinds[static_cast<std::size_t>(k)]) {
                    const int left = BarLeft(bar, data) + m_nInset;
                    const int right = std::max(BarLeft(bar + 1, data) - m_nInset, left + 1);
                    dc.FillRect(Rect{left, top, right, bottom},
                                Brush(colorOf(kinds[static_cast<std::size_t>(k)])));
                }
        }
    }

    // The cursor: a line down the middle of its bar in the cursor colour (black on paper without
    // colours).
    if (m_nCursorBar >= firstBar && m_nCursorBar < endBar) {
        const int x = (BarLeft(m_nCursorBar, data) + BarLeft(m_nCursorBar + 1, data)) / 2;
        dc.SelectPen(Pen(PS_SOLID, 0, mono ? RGB(0, 0, 0) : m_cursorColor));
        dc.MoveTo(x, m_plot.top);
        dc.LineTo(x, m_plot.bottom);
    }
}

std::string CGraphSurfaceSpectrum::ReadOut(const SurfaceSpectrumData& data) const
{
    if (!data.HasBars() || m_nCursorBar < 0 || m_nCursorBar >= data.BarCount())
        return {};
    const std::string& label = data.labels[static_cast<std::size_t>(m_nCursorBar)];
    if (label.empty())
        return {};
    const bool total = m_nCursorBar > data.bandCount;
    std::string text = Str(310, "Cursor:");
    text += total ? " (" + label + ")" : " " + label + " Hz";
    const std::uint32_t status = data.status[static_cast<std::size_t>(m_nCursorBar)];
    text += " " + CParamDef(61).GetName() + "=" + StatusCodesToText(status, 0);
    for (std::size_t i = 0; i < data.sets.size(); ++i) {
        const SurfaceSpectrumSet& set = data.sets[i];
        const double v = set.values[static_cast<std::size_t>(m_nCursorBar)];
        text += "  " + (total ? set.title1 : set.title) + "=";
        if (i == 0 && v != -326.0 && (status & 0x1000))
            text += "(-)";
        text += CdBValue(std::isfinite(v) ? v : -326.0).Format(true);
    }
    return text;
}
