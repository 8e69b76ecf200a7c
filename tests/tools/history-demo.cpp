// Shows the history view on a generated 2-hour history at 1 s (two level curves) with range markers,
// an excluded range, time blocks and point markers, and saves what it shows:
//   history-demo whole|zoomed|selection|band OUT.png      the view (800 x 450) as an image
//   history-demo print OUT.pdf                            the graph printed on a PDF page
//   history-demo show                                     the view in a window until it is closed
#include <QApplication>
#include <QImage>
#include <QPdfWriter>
#include <QPixmap>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "platform/locale_settings.h"
#include "platform/qt/painter_context.h"
#include "project/marker_map.h"
#include "project/range.h"
#include "values/axis.h"
#include "values/db_value.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"
#include "views/ui/history_view.h"
#include "tests/tools/tool_options.h"

namespace {

// At one sample a second this makes two hours, indices 0 to 7199. The marker ranges in MakeMarkers
// are written as indices into this span and must be adapted when it changes.
constexpr int kSamples = 7200;
constexpr double kStart = 1685606400.0; // 2023-06-01 08:00:00 UTC

// Builds a one-element set whose element 0 is the vector of all samples. The fixed seed gives the
// same curve on every run. The result is a raw pointer from new, which main hands straight to
// ShowHistory and does not delete.
CDataSet* MakeHistory(const char* title, std::uint32_t color, double base, unsigned seed)
{
    const CAxisLinear axis(kSamples, kStart, 1.0, CAxis::unitSecond);
    auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
    auto v = std::make_unique<CZRDataVector>(axis, 0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 2.5);
    for (int i = 0; i < kSamples; ++i) {
        // The sine repeats every 2 * pi * 900, about 5655 samples, so the history shows roughly
        // one and a quarter slow swings of 8 either way.
        double level = base + 8.0 * std::sin(i / 900.0) + noise(rng);
        // True for the last 99 samples of each full 1500: 1401-1499, 2901-2999, 4401-4499 and
        // 5901-5999. The "Traffic" ranges in MakeMarkers repeat these numbers, so change both
        // together.
        if (i % 1500 > 1400)
            level += 18.0; // passing trucks
        // Two samples without a value leave a gap in the curve. The noise was already drawn above,
        // so the gap does not shift the random sequence of later samples.
        if (i == 3000 || i == 3001)
            level = DB_NO_VALUE;
        v->SetAt(i, level);
    }
    set->SetAt(0, std::move(v));
    set->SetStringAttribute("KEY_Title", title);
    set->m_color = color;
    return set;
}

void AddList(CMarkerMap& map, MarkerID id, const char* name, std::uint32_t color, int function,
             std::initializer_list<std::pair<int, int>> ranges)
{
    auto list = std::make_unique<CMarkerList>();
    list->GetSettings().SetAll(name, color, function, 0.0, 0);
    for (auto [a, b] : ranges)
        list->Insert(CRange(a, b));
    // The map takes over the list here, so settings and ranges have to be filled in before.
    map.SetAt(id, std::move(list));
}

std::unique_ptr<CMarkerMap> MakeMarkers()
{
    auto map = std::make_unique<CMarkerMap>();
    // Only the lists added below remain, whatever a new map starts with.
    map->RemoveAll();
    AddList(*map, 0, "Pause", 0xFF0000, 1, {{1200, 1230}});
    AddList(*map, 1, "Overload", 0x0000FF, 1, {{4410, 4415}});
    AddList(*map, 3, "Exclude", 0x0000FF, 0, {{2500, 2900}});
    AddList(*map, 4, "Traffic", 0x00C000, 1, {{1401, 1499}, {2901, 2999}, {4401, 4499}, {5901, 5999}});
    AddList(*map, 7, "Aircraft", 0xC0C000, 1, {{3300, 3500}});
    AddList(*map, 9, "Residual", 0x000080, 1, {{100, 1000}, {6000, 7000}});
    // The two blocks meet at 3599/3600 and together cover all 7200 samples.
    AddList(*map, 14, "Blocks", 0x808080, 1, {{0, 3599}, {3600, 7199}});
    return map;
}

} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: history-demo [show]\n"
                                 "       history-demo whole|zoomed|selection|band|print OUT\n"
                                 "Shows a history graph, or writes it to OUT (an image, or a PDF for print).\n";
    // A status of 0 or more ends the program before QApplication is created; a negative one lets
    // it go on.
    if (const int status = tooloptions::Check(argc, argv, kUsage, {}, tooloptions::kQt); status >= 0)
        return status;
    QApplication app(argc, argv);
    ReadLocaleSettings();
    const std::string mode = argc > 1 ? argv[1] : "show";
    const std::string out = argc > 2 ? argv[2] : "";
    const bool known = mode == "show" || mode == "whole" || mode == "zoomed" || mode == "selection" ||
                       mode == "band" || mode == "print";
    // Every mode except show writes a file and so needs OUT.
    if (!known || (mode != "show" && out.empty()))
        return tooloptions::Usage(kUsage);
    // Declared before the view, which gets only a raw pointer to the map, so the map is destroyed
    // after it.
    auto markers = MakeMarkers();
    CHistoryView view;
    view.resize(800, 450);
    view.ShowHistory({MakeHistory("LAeq", 0x0000C0, 58.0, 1), MakeHistory("LAFmax", 0x008000, 66.0, 2)},
                     markers.get());
    CDisplayDoc& doc = view.GetDisplayDoc();
    // The fixed range holds both curves: without noise the upper one stays below 66 + 8 + 18 = 92.
    doc.SetAxisMin(2, 30.0);
    doc.SetAxisMax(2, 100.0);
    doc.SetTitle("Site 1 - east fence");
    CGraphHistory* graph = view.GetGraph();
    graph->SetCursorIndex(1450);
    view.show();
    // Handles the pending show and layout events before the graph is zoomed and its plot rectangle
    // is read.
    QApplication::processEvents();

    if (mode == "zoomed" || mode == "band" || mode == "selection") {
        graph->ZoomIn();
        // The band and selection images are zoomed in two steps, zoomed only one.
        if (mode != "zoomed")
            graph->ZoomIn();
        QApplication::processEvents();
    }
    if (mode == "selection") {
        const platform::Rect client = view.GraphRect();
        const int y = graph->GetPlotRect().top + 40;
        const int x0 = graph->GetPlotRect().left + 120, x1 = x0 + 200;
        // A drag 200 pixels wide inside the plot. No button release follows, so the image is taken
        // with the drag still in progress.
        view.OnLButtonDown(0x1, QPoint(x0, y));
        view.OnMouseMove(0x1, QPoint(x1, y));
        (void)client;
        QApplication::processEvents();
    }
    if (mode == "show")
        return app.exec();
    if (mode == "print") {
        QPdfWriter pdf(QString::fromStdString(out));
        pdf.setPageOrientation(QPageLayout::Landscape);
        // The font height below depends on this: 10 points are 10 / 72 * 300 = 41.7, rounded to
        // 42.
        pdf.setResolution(300);
        platform::PainterContext dc(pdf);
        // A 10-point font at the page's resolution, as a printout selects before it draws.
        dc.SelectFont(platform::Font(42, platform::FW_NORMAL, false, "Arial"));
        view.RenderGraph(dc, {0, 0, pdf.width(), pdf.height()});
        return 0;
    }
    QImage image = view.grab().toImage();
    // Keeps the strip from the top of the view to 20 pixels below the plot's upper edge, at double
    // size: with the edge at 60, 80 rows become 160.
    if (mode == "band")
        image = image.copy(0, 0, image.width(), graph->GetPlotRect().top + 20)
                    .scaled(image.width() * 2, (graph->GetPlotRect().top + 20) * 2);
    return image.save(QString::fromStdString(out)) ? 0 : 1;
}
