#include "app/grid_printout.h"

#include <algorithm>

#include "app/main_app.h"
#include "platform/muldiv.h"

using namespace platform;

std::function<std::unique_ptr<DrawingContext>()> CPrintout::s_printerDevice;
std::function<std::unique_ptr<DrawingContext>(int dpi)> CPrintout::s_screenDevice;
std::function<CPrintout::Recording(const DrawingContext&, int, int)> CPrintout::s_recordPicture;
std::function<std::unique_ptr<CPrintout::Window>(CPrintout&, DocumentView&)> CPrintout::s_createWindow;

CPrintout::CPrintout(DocumentView* window)
{
    if (window && s_createWindow)
        m_pWindow = s_createWindow(*this, *window);
}

CPrintout::~CPrintout() = default;

namespace {

// The cells of a row, split at the tabs (an empty cell counts).
std::vector<std::string_view> Cells(std::string_view row)
{
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = row.find('\t', start);
        cells.push_back(
            row.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return cells;
        start = tab + 1;
    }
}

constexpr int kFooterColumns = 5;

// The text as it fits in width on the device: whole, or cut after a whole character and ended with
// "..."; empty when not even one character fits with the dots.
std::string Fitted(const DrawingContext& dc, std::string_view text, int width)
{
    if (dc.GetTextExtent(text).cx <= width)
        return std::string(text);
    // The places after each whole character; the longest start that fits with the dots is found by
    // halving (a longer start is never narrower).
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ends.push_back(i);
    std::size_t lo = 0, hi = ends.size(); // ends[0, lo) fit, ends[hi, size) do not
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (dc.GetTextExtent(std::string(text.substr(0, ends[mid])) + "...").cx <= width)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == 0 ? std::string() : std::string(text.substr(0, ends[lo - 1])) + "...";
}

} // namespace

void CGridPrintout::Reset()
{
    m_pen.reset();
    m_titleFont.reset();
    m_textFont.reset();
    m_nColumns = m_nHeaderRows = m_nFixedColumns = 0;
    m_rows.clear();
    m_footerRows.clear();
    m_alignments.clear();
    m_columnEdges.clear();
    m_footerEdges.clear();
    m_pageEnds.clear();
    m_strTitle.clear();
}

Size CGridPrintout::GetPrintableSize(const DrawingContext& dc) const
{
    const int width = dc.GetDeviceCaps(HORZRES), height = dc.GetDeviceCaps(VERTRES);
    const int physWidth = dc.GetDeviceCaps(PHYSICALWIDTH), physHeight = dc.GetDeviceCaps(PHYSICALHEIGHT);
    const int offX = dc.GetDeviceCaps(PHYSICALOFFSETX), offY = dc.GetDeviceCaps(PHYSICALOFFSETY);
    const int borderRight = physWidth ? physWidth - offX - width : 0;
    const int borderBottom = physHeight ? physHeight - height - offY : 0;
    const PrintMargins m = m_margins ? *m_margins : GetPrintMargins(GetMainApp(), 0);
    const int px = dc.GetDeviceCaps(LOGPIXELSX), py = dc.GetDeviceCaps(LOGPIXELSY);
    auto margin = [](int thousandths, int ppi, int border) {
        return std::max(0, MulDiv(thousandths, ppi, 1000) - border);
    };
    return {width - margin(m.left, px, offX) - margin(m.right, px, borderRight),
            height - margin(m.top, py, offY) - margin(m.bottom, py, borderBottom)};
}

bool CGridPrintout::Layout(DrawingContext& dc)
{
    const Size printable = GetPrintableSize(dc);
    m_rectPrint = {0, 0, printable.cx, printable.cy};
    const int px = dc.GetDeviceCaps(LOGPIXELSX), py = dc.GetDeviceCaps(LOGPIXELSY);
    m_pen = Pen(PS_SOLID, MulDiv(px, 2, 254), 0);
    m_textFont = Font(-MulDiv(py, 10, 72), FW_NORMAL, false, "Arial");
    m_titleFont = Font(-MulDiv(py, 12, 72), FW_NORMAL, false, "Arial");
    const int width = m_rectPrint.right - m_rectPrint.left;

    Font old = dc.SelectFont(*m_titleFont);
    m_strTitle = Fitted(dc, m_strTitle, width);

    dc.SelectFont(*m_textFont);
    const TextMetrics tm = dc.GetTextMetrics();
    m_nRowHeight = std::max(1, tm.height + tm.externalLeading);
    m_nCellMargin = tm.aveCharWidth;
    m_nWidestChar = tm.maxCharWidth;
    m_nRowsPerPage = (m_rectPrint.bottom - m_rectPrint.top) / m_nRowHeight;

    const int columns = std::max(m_nColumns, 0);
    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    for (const std::string& row : m_rows) {
        std::vector<std::string_view> cells = Cells(row);
        for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], dc.GetTextExtent(cells[c]).cx);
    }
    const int margin2 = 2 * m_nCellMargin;
    m_columnEdges.assign(widths.size(), 0);
    m_pageEnds.clear();
    const int fixed = std::clamp(m_nFixedColumns, 0, columns);
    int fixedRight = 0;
    for (int c = 0; c < fixed; ++c)
        m_columnEdges[c] = fixedRight += widths[c] + margin2;
    if (fixed > 0 && fixedRight >= width) {
        dc.SelectFont(old);
        return false;
    }
    // Every column page starts with the fixed columns: a column is at most as wide as the room
    // beside them, and its cells' texts that are wider end in "..." (PrintCell). So every column
    // lies on the paper, and no column page is left without a column of its own.
    const int widest = std::max(0, width - fixedRight - margin2);
    for (int c = fixed; c < columns; ++c)
        widths[c] = std::min(widths[c], widest);

    // First pass: the spare space of every column page but the last.
    std::vector<int> spare, counts;
    int used = fixedRight, count = 0;
    for (int c = fixed; c < columns; ++c) {
        const int cw = widths[c] + margin2;
        if (used + cw > width && count > 0) {
            spare.push_back(width - used);
            counts.push_back(count);
            used = fixedRight;
            count = 0;
        }
        used += cw;
        ++count;
    }
    // Second pass: the edges, the spare space spread so that the pixels add up exactly.
    std::size_t page = 0;
    used = fixedRight;
    count = 0;
    int edge = fixedRight;
    for (int c = fixed; c < columns; ++c) {
        const int cw = widths[c] + margin2;
        if (used + cw > width && count > 0) {
            m_pageEnds.push_back(c - 1);
            ++page;
            used = edge = fixedRight;
            count = 0;
        }
        used += cw;
        ++count;
        int extra = 0;
        if (page < spare.size()) {
            const std::int64_t s = spare[page], n = counts[page];
            extra = static_cast<int>(s * count / n - s * (count - 1) / n);
        }
        m_columnEdges[c] = edge += cw + extra;
    }
    m_pageEnds.push_back(columns);

    m_footerEdges.clear();
    if (!m_footerRows.empty()) {
        std::vector<int> footerWidths(kFooterColumns, 0);
        for (const std::string& row : m_footerRows) {
            std::vector<std::string_view> cells = Cells(row);
            for (std::size_t c = 0; c < cells.size() && c < footerWidths.size(); ++c)
                footerWidths[c] = std::max(footerWidths[c], dc.GetTextExtent(cells[c]).cx);
        }
        // On the paper too: a footer column past the printable width is cut at it.
        int right = 0;
        for (int w : footerWidths)
            m_footerEdges.push_back(right = std::min(right + w + margin2, width));
    }
    dc.SelectFont(old);
    return true;
}

void CGridPrintout::PrintCell(DrawingContext& dc, const Rect& r, std::string_view text, int alignment)
{
    if (text.empty())
        return;
    // A text wider than its cell ends in "..." within the cell's margins, as the title does, so that
    // no text runs off its cell or the paper.
    const int room = r.right - r.left - (alignment >= 0 && alignment <= 3 ? 2 * m_nCellMargin : 0);
    const std::string shown = Fitted(dc, text, room);
    if (shown.empty())
        return;
    text = shown;
    // Bottom-aligned at the cell's bottom edge, clipped to the cell; the text alignment in force
    // before the cell is back after it.
    const unsigned before = dc.GetTextAlign();
    int x = r.left;
    switch (alignment) {
    case 0:
        dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
        x = r.left + m_nCellMargin;
        break;
    case 2:
        dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
        x = (r.left + r.right) / 2;
        break;
    case 1:
    case 3:
        dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
        x = r.right - m_nCellMargin;
        break;
    default:
        break; // at the left edge with the alignment in force
    }
    dc.ExtTextOut(x, r.bottom, ETO_CLIPPED, &r, text);
    dc.SetTextAlign(before);
}

void CGridPrintout::PrintRow(DrawingContext& dc, const std::string& row, const std::vector<int>& edges,
                             RowKind kind, int y, int columnPage)
{
    const bool footer = kind == RowKind::Footer;
    const int lastColumn = footer ? kFooterColumns - 1 : m_pageEnds[columnPage];
    const int previousEnd = columnPage > 0 ? m_pageEnds[columnPage - 1] : -1;
    const int fixed = footer ? 0 : std::clamp(m_nFixedColumns, 0, m_nColumns);
    const int top = y, bottom = y + m_nRowHeight;
    std::vector<std::string_view> cells = Cells(row);
    std::vector<int> lefts;
    int right = 0;
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        if (c > lastColumn || c >= static_cast<int>(edges.size()))
            break;
        if (!(columnPage == 0 || c > previousEnd || c < fixed))
            continue;
        int left = c > 0 ? edges[c - 1] : 0;
        if (!footer && columnPage > 0 && c == previousEnd + 1 && c >= fixed)
            left = fixed > 0 ? edges[fixed - 1] : 0;
        const Rect r{m_rectPrint.left + left, top, m_rectPrint.left + edges[c], bottom};
        lefts.push_back(r.left);
        right = r.right;
        int alignment = 0;
        if (kind == RowKind::FirstHeader || kind == RowKind::Header)
            alignment = 2;
        else if (kind == RowKind::Data)
            alignment = c < static_cast<int>(m_alignments.size()) ? m_alignments[c] : 0;
        else
            alignment = c == 0 ? 0 : 1;
        PrintCell(dc, r, cells[c], alignment);
    }
    if (footer || lefts.empty())
        return;
    // The cells' frames. The printed cells lie side by side, so the row's outline is drawn once and
    // the sides between cells once each. The first header row is open at the bottom, further header
    // rows at the top, so that the header rows form one box; data rows are closed boxes.
    const int left = lefts.front();
    switch (kind) {
    case RowKind::FirstHeader:
        dc.MoveTo(left, bottom);
        dc.LineTo(left, top);
        dc.LineTo(right, top);
        dc.LineTo(right, bottom);
        break;
    case RowKind::Header:
        dc.MoveTo(left, top);
        dc.LineTo(left, bottom);
        dc.LineTo(right, bottom);
        dc.LineTo(right, top);
        break;
    default:
        dc.MoveTo(left, top);
        dc.LineTo(right, top);
        dc.LineTo(right, bottom);
        dc.LineTo(left, bottom);
        dc.LineTo(left, top);
        break;
    }
    for (std::size_t i = 1; i < lefts.size(); ++i) {
        dc.MoveTo(lefts[i], top);
        dc.LineTo(lefts[i], bottom);
    }
}

bool CGridPrintout::PrintPage(DrawingContext* dc, Size& size)
{
    if (!m_textFont || !m_titleFont || !m_pen) {
        size = {};
        return false; // not laid out
    }
    const int savedPage = m_nColumnPage, savedHeader = m_nHeaderRow, savedData = m_nDataRow,
              savedFooter = m_nFooterRow;
    Font oldFont;
    Pen oldPen;
    int oldMode = 0;
    if (dc) {
        oldMode = dc->SetBkMode(TRANSPARENT);
        oldFont = dc->SelectFont(*m_titleFont);
        const unsigned oldAlign = dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
        if (!m_strTitle.empty())
            dc->TextOut(m_rectPrint.left, m_rectPrint.top + 2 * m_nRowHeight, m_strTitle);
        dc->SetTextAlign(oldAlign);
        dc->SelectFont(*m_textFont);
        oldPen = dc->SelectPen(*m_pen);
    }
    const int rows = static_cast<int>(m_rows.size());
    const int headers = std::clamp(m_nHeaderRows, 0, std::min(rows, 2));
    const int firstY = m_rectPrint.top + 3 * m_nRowHeight;
    const int bottom = m_rectPrint.bottom;
    const int pages = static_cast<int>(m_pageEnds.size());
    int y = firstY;
    bool pageEnd = false;
    while (m_nColumnPage < pages && !pageEnd) {
        const int block = (rows + m_nHeaderRows - 1) * m_nRowHeight;
        if (firstY + block <= bottom && y + block > bottom) {
            pageEnd = true;
            break;
        }
        for (int h = 0; h < headers; ++h) {
            if (dc)
                PrintRow(*dc, m_rows[h], m_columnEdges, h == 0 ? RowKind::FirstHeader : RowKind::Header, y,
                         m_nColumnPage);
            y += m_nRowHeight;
        }
        while (m_nDataRow < rows && y + m_nRowHeight <= bottom) {
            if (dc)
                PrintRow(*dc, m_rows[m_nDataRow], m_columnEdges, RowKind::Data, y, m_nColumnPage);
            y += m_nRowHeight;
            ++m_nDataRow;
        }
        if (m_nDataRow >= rows) {
            y += m_nRowHeight;
            ++m_nColumnPage;
            m_nDataRow = 2;
        } else {
            pageEnd = true;
        }
    }
    const int footers = static_cast<int>(m_footerRows.size());
    if (!pageEnd && m_nColumnPage >= pages && m_nFooterRow < footers) {
        const int need = (footers - m_nFooterRow) * m_nRowHeight;
        // Footer rows that do not fit under the table go to the next page; on a page of their own
        // they take what fits.
        if (!(y + need > bottom && y > firstY)) {
            while (m_nFooterRow < footers && y + m_nRowHeight <= bottom) {
                if (dc)
                    PrintRow(*dc, m_footerRows[m_nFooterRow], m_footerEdges, RowKind::Footer, y, 0);
                y += m_nRowHeight;
                ++m_nFooterRow;
            }
        }
    }
    const bool more = m_nColumnPage < pages || m_nFooterRow < footers;
    if (dc) {
        dc->SelectPen(oldPen);
        dc->SelectFont(oldFont);
        dc->SetBkMode(oldMode);
    } else {
        size = {m_rectPrint.right - m_rectPrint.left, y};
        m_nColumnPage = savedPage;
        m_nHeaderRow = savedHeader;
        m_nDataRow = savedData;
        m_nFooterRow = savedFooter;
    }
    return more;
}

bool CGridPrintout::CopyAsMetafile(std::vector<Picture>& pages, Size size)
{
    std::unique_ptr<DrawingContext> device = s_printerDevice ? s_printerDevice() : nullptr;
    if (!device && s_screenDevice)
        device = s_screenDevice(254);
    bool ok = device != nullptr && s_recordPicture != nullptr;
    if (ok && Layout(*device)) {
        const int px = device->GetDeviceCaps(LOGPIXELSX), py = device->GetDeviceCaps(LOGPIXELSY);
        m_nColumnPage = 0;
        m_nHeaderRow = 0;
        m_nDataRow = 2;
        m_nFooterRow = 0;
        bool more = true;
        while (more) {
            Size pictureSize{MulDiv(size.cx, px, 2540), MulDiv(size.cy, py, 2540)};
            if (size.cx == 0 && size.cy == 0) {
                PrintPage(nullptr, pictureSize);
                pictureSize.cx += m_rectPrint.left;
                pictureSize.cy += m_rectPrint.top;
            }
            const auto before = std::tuple(m_nColumnPage, m_nDataRow, m_nFooterRow);
            Recording recording =
                s_recordPicture(*device, std::max(pictureSize.cx, 1), std::max(pictureSize.cy, 1));
            if (!recording.dc) {
                ok = false;
                break;
            }
            recording.dc->SetMapMode(MM_ANISOTROPIC);
            recording.dc->SetWindowExt(pictureSize.cx, pictureSize.cy);
            recording.dc->SetViewportExt(pictureSize.cx, pictureSize.cy);
            more = PrintPage(recording.dc.get(), pictureSize);
            pages.push_back(recording.close());
            // A page that took no row or footer row would come again forever.
            if (more && before == std::tuple(m_nColumnPage, m_nDataRow, m_nFooterRow)) {
                ok = false;
                break;
            }
        }
    } else {
        ok = false;
    }
    Reset();
    return ok;
}
