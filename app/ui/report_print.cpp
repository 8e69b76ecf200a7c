/*
 * Draws a report page by page on a Qt printer, for real output and for the preview window alike.
 * GeometryForPrinter reads the paper, PrintReport paginates against it and draws each page with
 * header and footer, and PreviewReport calls PrintReport for each paint request.
 */
#include "app/ui/report_print.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <filesystem>

#include "app/print_logo.h"
#include "app/version_info.h"
#include "platform/qt/painter_context.h"

ReportPageGeometry GeometryForPrinter(QPrinter& printer, const PrintMargins& marginsTwips)
{
    ReportPageGeometry g;
    QRectF paper = printer.paperRect(QPrinter::Point);
    QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // A point is 20 twips, so a width of 595 points becomes 11900. An empty paper rectangle leaves
    // the geometry's default size.
    if (paper.width() > 0 && paper.height() > 0) {
        g.paperWidth = static_cast<int>(std::lround(paper.width() * 20));
        g.paperHeight = static_cast<int>(std::lround(paper.height() * 20));
    }
    g.margins = marginsTwips;
    // Outside full-page mode Qt puts the painter's origin at the corner of the printable area, so
    // its distance from the paper's edge is recorded, in device pixels.
    if (!printer.fullPage()) {
        g.offsetX = static_cast<int>(page.left());
        g.offsetY = static_cast<int>(page.top());
    }
    return g;
}

bool PrintReport(QPrinter& printer, const ReportDocument& report, const PageLayoutSettings& layout,
                 const PrintMargins& marginsTwips, bool preview)
{
    ReportPageGeometry g = GeometryForPrinter(printer, marginsTwips);
    // The logo is read once for the job; a missing or bad one is not drawn.
    const std::string exe = ProgramFilePath();
    const std::string logoFile = LogoFileToDraw(
        layout, exe.empty() ? std::string() : std::filesystem::path(exe).parent_path().string());
    const CLogoMetafile logo(logoFile);
    platform::PainterContext dc(printer);
    std::vector<ReportPage> pages = PaginateReport(dc, report, g);
    if (pages.empty())
        return false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The job already starts on its first page; calling newPage for it would put out a blank
        // one.
        if (i > 0 && !printer.newPage())
            return false;
        DrawReportPage(dc, pages[i], g);
        DrawHeaderFooter(dc, g, layout, report.title, static_cast<int>(i + 1), preview, &logo);
    }
    return true;
}

int PreviewReport(QPrinter& printer, const ReportDocument& report, const PageLayoutSettings& layout,
                  const PrintMargins& marginsTwips, QWidget* parent)
{
    QPrintPreviewDialog dialog(&printer, parent);
    // Capturing by reference is sound because exec() returns before the arguments go out of scope.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { PrintReport(*target, report, layout, marginsTwips, true); });
    return dialog.exec();
}
