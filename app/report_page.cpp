/*
 * Lays the report out as pages and draws them, with header, footer and logo, on a drawing context.
 * PaginateReport joins the text blocks into paragraphs, wraps them into lines and fills pages by
 * height; DrawReportPage later repeats the same height and tab arithmetic to place those lines.
 * Both therefore need the same geometry and a context of the same resolution and font metrics.
 * Sizes arrive in twips, 1440 to the inch, and are turned into device pixels here. Each drawing
 * function puts back the font, pen and text settings it changed.
 */
#include "app/report_page.h"

#include <algorithm>

#include "app/print_logo.h"
#include "platform/muldiv.h"
#include "platform/drawing_context.h"

using namespace platform;

namespace {

struct Area {
    int left, top, right, bottom; // device pixels
};

// Margins count from the paper's edge, but device coordinates start at the printer's offset, so
// the offset is taken off each edge. With a left margin of 1440 twips, 600 dpi and an offset of
// 100 pixels, left is 600 - 100 = 500. Margins that are too wide give right <= left or bottom <=
// top, which PaginateReport checks.
Area TextArea(const DrawingContext& dc, const ReportPageGeometry& g)
{
    int px = dc.GetDeviceCaps(LOGPIXELSX), py = dc.GetDeviceCaps(LOGPIXELSY);
    return {MulDiv(g.margins.left, px, 1440) - g.offsetX, MulDiv(g.margins.top, py, 1440) - g.offsetY,
            MulDiv(g.paperWidth - g.margins.right, px, 1440) - g.offsetX,
            MulDiv(g.paperHeight - g.margins.bottom, py, 1440) - g.offsetY};
}

// 200 twips are 10 points, or 83 pixels at 600 dpi. The negative height follows the GDI
// convention: it names the character height, not the cell height with its internal leading.
Font ReportFont(const DrawingContext& dc)
{
    return Font(-MulDiv(200, dc.GetDeviceCaps(LOGPIXELSY), 1440), FW_NORMAL, false, "Arial");
}

// Where a tab at x (pixels from the left margin) ends: the nearest of the report's stops beyond x, in
// whatever order the paragraph lists them (as a reader of the rich-text copy places them); one pixel on
// past the last stop.
int NextTabStop(int x, int px)
{
    int next = x + 1;
    bool found = false;
    // All stops are looked at because the first one beyond x need not be the nearest. At 1440 dpi
    // with x = 1000, 2400 is found first and then replaced by 1600.
    for (int stop : ReportTabStops()) {
        const int at = MulDiv(stop, px, 1440);
        if (at > x && (!found || at < next)) {
            next = at;
            found = true;
        }
    }
    return next;
}

// The width of a line with tabs expanded to the report's stops (from the left margin).
int LineWidth(const DrawingContext& dc, const std::string& line, int px)
{
    int x = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        // Without a further tab, tab - start is a huge count, which substr cuts to the rest of the
        // line. The running x matters because a tab's width depends on where it begins.
        x += dc.GetTextExtent(std::string_view(line).substr(start, tab - start)).cx;
        if (tab == std::string::npos)
            return x;
        x = NextTabStop(x, px);
        start = tab + 1;
    }
}

// Splits a paragraph into lines no wider than width, at blanks where it can, else inside a word.
void WrapParagraph(const DrawingContext& dc, const std::string& text, int width, int px,
                   std::vector<std::string>& out)
{
    std::string rest = text;
    while (LineWidth(dc, rest, px) > width) {
        // The longest prefix that fits, then back to its last blank.
        std::size_t lo = 0, hi = rest.size();
        // Binary search for the number of bytes that fit. Rounding mid up makes lo = mid always
        // advance; rounding down would loop forever once hi is lo + 1.
        while (lo < hi) {
            std::size_t mid = (lo + hi + 1) / 2;
            if (LineWidth(dc, rest.substr(0, mid), px) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        while (lo > 0 && lo < rest.size() && (static_cast<unsigned char>(rest[lo]) & 0xC0) == 0x80)
            --lo; // never inside a character
        // At least one byte leaves rest on each pass, even when nothing fits; otherwise the outer
        // loop would not end.
        if (lo == 0)
            lo = 1;
        // The search starts at lo itself, the first byte that did not fit, so a blank just past
        // the edge still counts. For "ab cd" with lo = 2 the cut is at 2, the line becomes "ab "
        // and "cd" remains. A blank at position 0 is no break point, as it would give a line
        // holding only that blank.
        std::size_t cut = rest.rfind(' ', lo);
        if (cut != std::string::npos && cut > 0)
            lo = cut + 1;
        out.push_back(rest.substr(0, lo));
        rest.erase(0, lo);
    }
    out.push_back(rest);
}

} // namespace

std::vector<ReportPage> PaginateReport(DrawingContext& dc, const ReportDocument& report,
                                       const ReportPageGeometry& geometry)
{
    Area a = TextArea(dc, geometry);
    if (a.right <= a.left || a.bottom <= a.top)
        return {};
    // The font must be selected before the metrics are read and the lines measured, since both
    // depend on it. Each return below puts the old font back.
    Font old = dc.SelectFont(ReportFont(dc));
    TextMetrics tm = dc.GetTextMetrics();
    const int lineHeight = std::max(1, tm.height + tm.externalLeading);
    const int areaHeight = a.bottom - a.top;
    std::vector<ReportPage> pages;
    if (areaHeight / lineHeight <= 0) {
        dc.SelectFont(old);
        return pages;
    }
    const int px = dc.GetDeviceCaps(LOGPIXELSX), py = dc.GetDeviceCaps(LOGPIXELSY);
    std::vector<std::string> lines;
    // Runs parallel to lines, with null for a text line. The pointers lead into the report's own
    // blocks and are passed on in the pages, so the report must outlive the pages and not be
    // changed while they are in use.
    std::vector<const ReportBlock*> pictures;
    auto wrap = [&](const std::string& paragraph) {
        WrapParagraph(dc, paragraph, a.right - a.left, px, lines);
        // WrapParagraph adds one or more lines; growing pictures to the same length gives the new
        // ones null and keeps the indexes in step.
        pictures.resize(lines.size(), nullptr);
    };
    // A picture sits in a paragraph of its own: the line break after it ends that paragraph.
    std::string paragraph;
    bool afterPicture = false;
    for (const ReportBlock& block : report.Blocks()) {
        if (block.kind == ReportBlock::Kind::Picture) {
            if (!paragraph.empty())
                wrap(paragraph);
            paragraph.clear();
            lines.emplace_back();
            pictures.push_back(&block);
            afterPicture = true;
            continue;
        }
        // The paragraph is not cleared at the start of a block, so an unfinished one goes on into
        // the next text block.
        const std::string& text = block.text;
        std::size_t start = 0;
        while (true) {
            std::size_t end = text.find_first_of("\r\n", start);
            paragraph.append(text, start, end == std::string::npos ? std::string::npos : end - start);
            if (end == std::string::npos)
                break;
            // The break right after a picture only ends the picture's paragraph and adds no blank
            // line: "a", a picture and "\r\nb" give three lines. Any other empty paragraph is kept
            // as an empty line.
            if (!(afterPicture && paragraph.empty()))
                wrap(paragraph);
            paragraph.clear();
            afterPicture = false;
            start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
    }
    if (!paragraph.empty())
        wrap(paragraph);

    ReportPage page;
    int y = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // This must match the height DrawReportPage steps by, or lines would run past the bottom.
        const int h = pictures[i] ? std::max(1, MulDiv(pictures[i]->goalHeight, py, 1440)) : lineHeight;
        // A line opens a new page only if the current one already holds something, so an oversized
        // picture is placed once and not pushed on forever. With an area of 1000 and lines of 300,
        // three lines fit; the fourth would reach 1200 and starts the next page.
        if (y + h > areaHeight && !page.lines.empty()) {
            pages.push_back(std::move(page));
            page = {};
            y = 0;
        }
        page.lines.push_back(std::move(lines[i]));
        page.pictures.push_back(pictures[i]);
        y += h;
    }
    // A report without lines still gives one empty page, so header and footer have a page to stand
    // on.
    if (!page.lines.empty() || pages.empty())
        pages.push_back(std::move(page));
    dc.SelectFont(old);
    return pages;
}

void DrawReportPage(DrawingContext& dc, const ReportPage& page, const ReportPageGeometry& geometry)
{
    Area a = TextArea(dc, geometry);
    int px = dc.GetDeviceCaps(LOGPIXELSX), py = dc.GetDeviceCaps(LOGPIXELSY);
    Font old = dc.SelectFont(ReportFont(dc));
    unsigned oldAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);
    int oldMode = dc.SetBkMode(TRANSPARENT);
    TextMetrics tm = dc.GetTextMetrics();
    int lineHeight = std::max(1, tm.height + tm.externalLeading);
    int y = a.top;
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
        const ReportBlock* picture = i < page.pictures.size() ? page.pictures[i] : nullptr;
        if (picture) {
            const int w = MulDiv(picture->goalWidth, px, 1440),
                      h = std::max(1, MulDiv(picture->goalHeight, py, 1440));
            // The clip keeps a large picture inside the text area, and saving and restoring the
            // context lifts it again for the next line. The extra pixel is there because GDI
            // leaves a clip rectangle's right and bottom edges out.
            dc.SaveDC();
            dc.IntersectClipRect({a.left, y, a.right + 1, a.bottom + 1});
            dc.PlayPicture(picture->picture, {a.left, y, a.left + w, y + h});
            dc.RestoreDC(-1);
            y += h;
            continue;
        }
        const std::string& line = page.lines[i];
        int x = 0;
        std::size_t start = 0;
        while (true) {
            std::size_t tab = line.find('\t', start);
            std::string_view piece = std::string_view(line).substr(start, tab - start);
            if (!piece.empty())
                dc.TextOut(a.left + x, y, piece);
            // Advances exactly as LineWidth measured, so a drawn line ends where wrapping expected
            // it to.
            x += dc.GetTextExtent(piece).cx;
            if (tab == std::string::npos)
                break;
            x = NextTabStop(x, px);
            start = tab + 1;
        }
        y += lineHeight;
    }
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.SelectFont(old);
}

void DrawHeaderFooter(DrawingContext& dc, const ReportPageGeometry& g, const PageLayoutSettings& layout,
                      const std::string& title, int pageNumber, bool preview, const CLogoMetafile* logo)
{
    int py = dc.GetDeviceCaps(LOGPIXELSY);
    Area a = TextArea(dc, g);
    int paperHeight = MulDiv(g.paperHeight, py, 1440);
    COLORREF color = dc.GetTextColor();
    if (preview) {
        Pen oldPen = dc.SelectPen(Pen(PS_DOT, 0, color));
        for (int y : {a.top, a.bottom}) {
            dc.MoveTo(0, y);
            dc.LineTo(10000, y);
        }
        for (int x : {a.left, a.right}) {
            dc.MoveTo(x, 0);
            dc.LineTo(x, 10000);
        }
        dc.SelectPen(oldPen);
    }
    int h = MulDiv(200, py, 1440);
    // The line width follows the resolution: 4 pixels at 600 dpi. Below 150 dpi the division gives
    // 0, which GDI draws one pixel wide.
    Pen oldPen = dc.SelectPen(Pen(PS_SOLID, py / 150, color));
    Font oldFont = dc.SelectFont(ReportFont(dc));
    unsigned oldAlign = dc.GetTextAlign();
    int oldMode = dc.SetBkMode(TRANSPARENT);
    // The header position is worked out even when its line is switched off, because the title and
    // the logo are placed from it.
    int header = std::max(a.top - h, 0); // not above the printer's top offset
    if (layout.headerLine) {
        dc.MoveTo(a.left, header);
        dc.LineTo(a.right, header);
    }
    if (layout.projectName && !title.empty()) {
        dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
        dc.TextOut((a.left + a.right) / 2, header - h / 3, title);
    }
    // The footer lies 200 twips below the text area, but no lower than the paper height less the
    // offset at the top and an equal one at the bottom.
    int footer = std::min(a.bottom + h, paperHeight - 2 * g.offsetY);
    if (layout.footerLine) {
        dc.MoveTo(a.left, footer);
        dc.LineTo(a.right, footer);
    }
    if (layout.pageNumber) {
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        dc.TextOut(a.right, footer + h / 3, std::to_string(pageNumber));
    }
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.SelectFont(oldFont);
    dc.SelectPen(oldPen);
    // 1 puts the logo at the left margin and 2 at the right; other values draw none. Its bottom
    // edge is 50 twips above the header position, 21 pixels at 600 dpi.
    if (logo && (layout.useLogo == 1 || layout.useLogo == 2)) {
        const int bottom = header - MulDiv(50, py, 1440);
        if (layout.useLogo == 1)
            logo->Draw(dc, {a.left, bottom}, CLogoMetafile::kBottomEdge);
        else
            logo->Draw(dc, {a.right, bottom}, CLogoMetafile::kRightEdge | CLogoMetafile::kBottomEdge);
    }
}
