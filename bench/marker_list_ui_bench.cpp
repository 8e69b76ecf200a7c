// The marker list with 10,000 ranges: filling the list and painting it, against formatting the rows'
// texts in a loop (the baseline). Figures: the two times and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTableView>

#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/marker_list.h"
#include "views/marker_rows.h"
#include "views/time_axis.h"
#include "views/ui/marker_list_dlg.h"
#include "tests/views/views_test_helpers.cpp"
#include "values/zr_time.h"

namespace {

constexpr int kRanges = 10000;
constexpr double kStart = 1709251200.0;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "marker_list_ui_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// 20,000 samples of 0.5 s and 10,000 ranges of type 4 with remarks.
struct Source {
    CInstrumentData& data = *new CInstrumentData(1); // kept for the run
    CTimeAxis axis{2 * kRanges, kStart, 0.5, true};
    Source()
    {
        viewstest::AddRegularTime(data, kStart, 0.5, 2 * kRanges);
        auto list = std::make_unique<CMarkerList>(0);
        list->GetSettings().SetAll("Traffic", 0xFF, 3, 2.5, 0);
        for (int i = 0; i < kRanges; ++i)
            list->AddTail(CRange(2 * i, 2 * i, "remark " + std::to_string(i)));
        data.SetMarkerList(4, std::move(list));
    }
};

Source& TheSource()
{
    static Source* source = new Source;
    return *source;
}

void BM_FormatTextsBaseline(benchmark::State& state)
{
    Source& s = TheSource();
    const CMarkerList* list = s.data.GetMarkerMap().GetList(4);
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& range : *list) {
            const CZRTime start(s.axis.GetLowerEdge(range->start));
            const CZRTime end(s.axis.GetUpperEdge(range->end));
            const CZRTimeSpan duration = end - start;
            const int digits = start.GetMilliseconds() > 0 ? 3 : 0;
            bytes += start.Format("%x %X", digits).size();
            bytes += duration.Format("", duration.GetMilliseconds() > 0 ? 3 : 0).size();
            bytes += list->GetSettings().GetName().size() + range->GetName().size();
            bytes += range->GetAttachedFilePath().size();
            bytes +=
                MarkerFunctionText(list->GetSettings().GetFunction(), list->GetSettings().GetAdjustment())
                    .size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_FormatTextsBaseline)->Unit(benchmark::kMillisecond);

void BM_ListAndPaint(benchmark::State& state)
{
    App();
    Source& s = TheSource();
    CMarkerDialog dialog(&s.axis, &s.data, 0, nullptr);
    dialog.Create();
    dialog.resize(900, 600);
    QImage image(900, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        dialog.FillList();
        dialog.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = static_cast<double>(dialog.GetRows().size());
}
BENCHMARK(BM_ListAndPaint)->Unit(benchmark::kMillisecond);

} // namespace
