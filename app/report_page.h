// Paging the report on a drawing context: text laid out between the margins with the report's tab
// stops, and the page layout's header and footer (lines, project name, page number) on every page.
#pragma once

#include <string>
#include <vector>

#include "app/print_settings.h"
#include "app/report_document.h"

namespace platform {
class DrawingContext;
}
class CLogoMetafile;

struct ReportPageGeometry {
    int paperWidth = 11906, paperHeight = 16838; // twips (A4 without a printer)
    PrintMargins margins{1440, 1440, 720, 720};  // twips
    int offsetX = 0, offsetY = 0;                // the printer's physical offsets, device pixels
};

// One page: the paragraphs' lines on it, as text with tabs, and the pictures among them (a picture
// is a line of its own, as high as its goal height).
struct ReportPage {
    std::vector<std::string> lines;
    std::vector<const ReportBlock*> pictures; // per line: the picture it shows, or null
};

// Splits the report into pages for the context's font metrics (Arial 10 pt). A page that would take
// no line ends the paging, so that no margins can make it endless; an empty list when the margins
// leave no printable area. A picture higher than the page gets a page of its own (cut at its bottom).
std::vector<ReportPage> PaginateReport(platform::DrawingContext& dc, const ReportDocument& report,
                                       const ReportPageGeometry& geometry);
// Draws one page's text (without header and footer).
void DrawReportPage(platform::DrawingContext& dc, const ReportPage& page, const ReportPageGeometry& geometry);
// The header and footer of page pageNumber (from 1) and the logo above the header line (when given
// and loaded); in preview the margins as dotted lines.
void DrawHeaderFooter(platform::DrawingContext& dc, const ReportPageGeometry& geometry,
                      const PageLayoutSettings& layout, const std::string& title, int pageNumber,
                      bool preview, const CLogoMetafile* logo = nullptr);
