// The profile view's speed on a 24-hour measurement at 100 ms (864,000 samples, four level series,
// fixed seed):
// - export of every row (two time cells, four levels, five marker lists of 10,000 ranges) beside
//   CTabFile writing the same cells from ready arrays (aim: at most 1.5 times the baseline);
// - the view's data set-up (time axis, series copies, ranges) beside copying the same series;
// - the view opened on the measurement and painted at 1,920 x 1,080 beside the history graph's own
//   full redraw of the same data sets (aim: at most 2 times);
// - a cursor move: the curves are not drawn again and each other view gets one hint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/tab_file.h"
#include "platform/locale_record.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "project/instrument_data.h"
#include "project/marker_list.h"
#include "project/param_desc.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"
#include "values/zr_time_span.h"
#include "views/profile_export.h"
#include "views/profile_model.h"
#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "platform/qt/painter_context.h"
#include "project/instrument_doc.h"
#include "graph/data_set.h"
#include "views/ui/history_view.h"

namespace {

constexpr std::int32_t kSamples = 864000;
constexpr double kStart = 1709251200.0; // 2024-03-01 00:00 UTC
constexpr int kLists = 5;
constexpr int kRangesPerList = 10000;

const CParamDef kLevels[4] = {CParamDef(15, 2, 3, 2, -327), CParamDef(17, 2, 3, 2, -327),
                              CParamDef(14, 2, 3, 2, -327), CParamDef(18, 2, 3, 2, -327)};

struct Measurement {
    CInstrumentData* data = new CInstrumentData(1);
    std::vector<std::vector<double>> levels;
    std::vector<std::vector<std::uint8_t>> marks; // per list, per sample
    explicit Measurement(bool withMarkers)
    {
        std::mt19937 rng(20261212);
        std::normal_distribution<double> level(55.0, 6.0);
        data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(kStart));
        data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(0.1));
        data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(kSamples));
        data->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
        for (const CParamDef& def : kLevels) {
            auto series = std::make_unique<CHistory<CNumber>>();
            std::vector<double> copy(kSamples);
            for (std::int32_t i = 0; i < kSamples; ++i)
                series->Add(copy[static_cast<std::size_t>(i)] = std::round(level(rng) * 10.0) / 10.0);
            levels.push_back(std::move(copy));
            data->AddData(def, CParamDesc::pkHistory, CParamDesc::pskNumber, std::move(series));
        }
        std::uniform_int_distribution<std::int32_t> length(1, 40);
        for (int l = 0; withMarkers && l < kLists; ++l) {
            auto list = std::make_unique<CMarkerList>();
            CMarkerSettings settings = list->GetSettings();
            settings.SetName("Marker " + std::to_string(l));
            list->SetSettings(settings);
            std::vector<std::uint8_t> mark(kSamples, 0);
            const std::int32_t spacing = kSamples / kRangesPerList;
            for (int r = 0; r < kRangesPerList; ++r) {
                const std::int32_t s = r * spacing + l;
                const std::int32_t e = s + length(rng);
                list->AddTail(CRange(s, e));
                for (std::int32_t i = s; i <= e && i < kSamples; ++i)
                    mark[static_cast<std::size_t>(i)] = 1;
            }
            marks.push_back(std::move(mark));
            data->SetMarkerList(static_cast<MarkerID>(l == 1 ? 5 : l), std::move(list));
        }
    }
    ~Measurement() { data->ExternalRelease(); }
};

Measurement& Data()
{
    static Measurement m(true);
    return m;
}

// The same levels without marker lists (the graph's marker band is measured apart).
Measurement& PlainData()
{
    static Measurement m(false);
    return m;
}

std::string Target(const char* name)
{
    static const std::filesystem::path folder = platform::MakeTempFolder("profile-view-bench");
    return (folder / name).string();
}

// Answers the size question with Yes.
class YesPrompts : public platform::ScriptedPrompts {
public:
    int MessageBox(const std::string&, const std::string&, unsigned) override { return platform::IDYES; }
};

void BM_ProfileExport(benchmark::State& state)
{
    platform::LocaleRecord record;
    platform::PinLocaleRecord(record);
    Measurement& m = Data();
    YesPrompts prompts;
    platform::ScopedPrompts scope(prompts);
    std::vector<CParamDef> columns = {CParamDef(2)};
    columns.insert(columns.end(), std::begin(kLevels), std::end(kLevels));
    ProfileExportOptions options;
    options.freeSpace = [](const std::string&) { return UINT64_MAX; };
    for (auto _ : state) {
        if (ExportProfileToFile(*m.data, nullptr, columns, 0, kSamples - 1, Target("export.txt"), options) !=
            ProfileExportResult::written)
            state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    platform::UnpinLocaleRecord();
}

void BM_TabFileSameCells(benchmark::State& state)
{
    platform::LocaleRecord record;
    platform::PinLocaleRecord(record);
    Measurement& m = Data();
    std::vector<CZRTime> times(kSamples);
    const CZRTime start(kStart);
    for (std::int32_t i = 0; i < kSamples; ++i)
        times[static_cast<std::size_t>(i)] = start + CZRTimeSpan(0.1 * i);
    for (auto _ : state) {
        CTabFile tab;
        platform::FileException error(platform::FileException::none);
        if (!tab.Open(Target("baseline.txt"), error))
            state.SkipWithError("cannot open");
        tab.SetHeaderRows(0);
        for (std::int32_t i = 0; i < kSamples; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            if (i == 0) {
                tab.WriteHeader("Start date");
                tab.WriteHeader("Start time");
                for (const CParamDef& def : kLevels)
                    tab.WriteHeader(def.GetName());
                for (int l = 0; l < kLists; ++l)
                    tab.WriteHeader("Marker " + std::to_string(l));
            }
            tab.WriteDate(times[k]);
            tab.WriteText(times[k].Format("%X", 3));
            for (const auto& level : m.levels)
                tab.WriteLevel(CdBValue(level[k]), 1);
            for (const auto& mark : m.marks)
                tab.WriteLong(mark[k]);
            tab.EndRow();
        }
        tab.Close();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    platform::UnpinLocaleRecord();
}

void BM_ProfileSetup(benchmark::State& state)
{
    Measurement& m = Data();
    for (auto _ : state) {
        CProfileModel model;
        model.LoadDataSets(*m.data, 1);
        model.Setup(*m.data, -1, -1);
        benchmark::DoNotOptimize(model.m_autoscaleRange);
    }
}

void BM_CopySeriesBaseline(benchmark::State& state)
{
    Measurement& m = Data();
    for (auto _ : state) {
        std::vector<std::vector<double>> copies;
        for (const auto& level : m.levels)
            copies.push_back(level);
        benchmark::DoNotOptimize(copies.data());
    }
}

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "profile_view_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv); // lives for the whole run
    }
}

// The measurement nodes the views open; a node takes a reference on its data.
CProfileDoc& Node(bool withMarkers)
{
    static CProfileDoc* docs[2] = {};
    CProfileDoc*& doc = docs[withMarkers ? 1 : 0];
    if (!doc) {
        Measurement& m = withMarkers ? Data() : PlainData();
        m.data->ExternalAddRef();
        doc = new CProfileDoc(nullptr, nullptr, m.data, "Day");
    }
    return *doc;
}

void BM_ViewOpenAndPaint(benchmark::State& state)
{
    EnsureApplication();
    CProfileDoc& doc = Node(state.range(0) != 0);
    QImage target(1920, 1080, QImage::Format_RGB32);
    using Clock = std::chrono::steady_clock;
    double open = 0, paint = 0, close = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto view = std::make_unique<CHistoryView>();
        view->resize(1920, 1080);
        view->AttachDocument(&doc);
        view->OnInitialUpdate();
        const auto t1 = Clock::now();
        {
            platform::PainterContext dc(target);
            view->Compose(dc);
        }
        const auto t2 = Clock::now();
        view->AttachDocument(nullptr);
        view.reset();
        const auto t3 = Clock::now();
        open += std::chrono::duration<double, std::milli>(t1 - t0).count();
        paint += std::chrono::duration<double, std::milli>(t2 - t1).count();
        close += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    // Milliseconds per view of the three phases.
    const double n = double(state.iterations());
    state.counters["open_ms"] = open / n;
    state.counters["paint_ms"] = paint / n;
    state.counters["close_ms"] = close / n;
}

// The open view's own full redraw (curves drawn again into its cached image, then composed).
void BM_ViewRedraw(benchmark::State& state)
{
    EnsureApplication();
    CProfileDoc& doc = Node(state.range(0) != 0);
    QImage target(1920, 1080, QImage::Format_RGB32);
    CHistoryView view;
    view.resize(1920, 1080);
    view.AttachDocument(&doc);
    view.OnInitialUpdate();
    for (auto _ : state) {
        view.OnUpdate(nullptr, 1, nullptr);
        platform::PainterContext dc(target);
        view.Compose(dc);
    }
    view.AttachDocument(nullptr);
}

void BM_GraphFullRedraw(benchmark::State& state)
{
    EnsureApplication();
    Measurement& m = state.range(0) != 0 ? Data() : PlainData();
    CProfileModel model;
    model.LoadDataSets(*m.data, 1);
    model.Setup(*m.data, -1, -1);
    CDisplayDoc display;
    display.SetGraph(std::make_unique<CGraphHistory>(&display));
    for (int i = 0; i < 4; ++i)
        display.AddDataItem(model.MakeDataSet(i).release());
    display.SetActiveData(display.GetDataItems().front());
    display.SetDisplayKind(2);
    auto* graph = dynamic_cast<CGraphHistory*>(display.GetGraph());
    graph->SetDataRange(0, kSamples - 1);
    graph->SetMarkerMap(&m.data->GetMarkerMap()); // the same marker lists as the view shows
    graph->SetIntervalMode(true);
    graph->BindData();
    double min = 0, max = 0;
    model.GetXRange(min, max);
    display.SetAxisMin(3, min);
    display.SetAxisMax(3, max);
    display.SetAxisMin(2, model.GetYRange().min);
    display.SetAxisMax(2, model.GetYRange().max);
    QImage target(1920, 1080 - CHistoryView::kBandHeight, QImage::Format_RGB32);
    const platform::Rect rect{0, 0, target.width(), target.height()};
    for (auto _ : state) {
        platform::PainterContext dc(target);
        graph->FillBackground(dc, rect);
        graph->Draw(dc, rect);
    }
    display.RemoveAllDataItems();
}

// Counts the hints of the measurement document.
struct HintCounter : platform::DocumentView {
    std::int64_t cursorHints = 0;
    void OnDocumentUpdate(platform::DocumentView*, std::intptr_t hint, platform::ArchiveObject*) override
    {
        cursorHints += hint == 32;
    }
};

void BM_CursorMove(benchmark::State& state)
{
    EnsureApplication();
    CProfileDoc& doc = Node(false);
    CHistoryView view;
    view.resize(1920, 1080);
    view.AttachDocument(&doc);
    view.OnInitialUpdate();
    HintCounter other;
    doc.AddView(&other);
    QImage target(1920, 1080, QImage::Format_RGB32);
    {
        platform::PainterContext dc(target);
        view.Compose(dc);
    }
    const std::int64_t renders = view.GetCacheRenders();
    std::int64_t moves = 0;
    for (auto _ : state) {
        view.OnKeyDown(CDisplayDoc::VK_RIGHT, 1, 0);
        view.OnKeyUp(CDisplayDoc::VK_RIGHT, 1, 0);
        platform::PainterContext dc(target);
        view.Compose(dc);
        ++moves;
    }
    state.counters["curve_redraws"] = double(view.GetCacheRenders() - renders);
    state.counters["hints_per_move"] = moves ? double(other.cursorHints) / double(moves) : 0.0;
    doc.RemoveView(&other);
    view.AttachDocument(nullptr);
}

// Argument 1: with five marker lists of 10,000 ranges in the marker band.
BENCHMARK(BM_ViewOpenAndPaint)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(0)->Arg(1);
BENCHMARK(BM_GraphFullRedraw)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(0)->Arg(1);
BENCHMARK(BM_ViewRedraw)->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(0)->Arg(1);
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ProfileExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TabFileSameCells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProfileSetup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopySeriesBaseline)->Unit(benchmark::kMillisecond);

} // namespace
