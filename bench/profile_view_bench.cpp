// The profile view's speed on a 24-hour measurement at 100 ms (864,000 samples, four level series,
// fixed seed):
// - export of every row (two time cells, four levels, five marker lists of 10,000 ranges) beside
//   CTabFile writing the same cells from ready arrays (aim: at most 1.5 times the baseline);
// - the view's data set-up (time axis, series copies, ranges) beside copying the same series;
// - the view opened on the measurement and painted at 1,920 x 1,080 beside the history graph's own
//   full redraw of the same data sets (aim: at most 2 times);
// - a cursor move: the curves are not drawn again and each other view gets one hint (no comparison).
// Each comparison alternates its sides in the same iterations (bench/side_by_side.h); every side's
// result is checked.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/image_digest.h"
#include "values/zr_data_vector.h"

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

// The digests of each side's file.
constexpr std::uint64_t kExportDigest = 0x683823b0cba3238a;
constexpr std::uint64_t kTabDigest = 0xb87ea091fbf5594e;

// The export beside CTabFile writing the same cells from ready arrays, alternating in the same
// iterations (bench/side_by_side.h); each file checked against the digest stored.
void BM_ProfileExportAgainstTabFile(benchmark::State& state)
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
    std::vector<CZRTime> times(kSamples);
    const CZRTime start(kStart);
    for (std::int32_t i = 0; i < kSamples; ++i)
        times[static_cast<std::size_t>(i)] = start + CZRTimeSpan(0.1 * i);
    auto ours = [&](benchside::Run& r) {
        r.Start();
        const bool written =
            ExportProfileToFile(*m.data, nullptr, columns, 0, kSamples - 1, Target("export.txt"), options) ==
            ProfileExportResult::written;
        r.Stop();
        if (!written)
            return r.Fail("export failed");
        benchside::Expect(r, "the export", benchside::FileDigest(Target("export.txt")), kExportDigest);
    };
    auto plain = [&](benchside::Run& r) {
        r.Start();
        CTabFile tab;
        platform::FileException error(platform::FileException::none);
        if (!tab.Open(Target("baseline.txt"), error))
            return r.Fail("cannot open");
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
        r.Stop();
        benchside::Expect(r, "the plain file", benchside::FileDigest(Target("baseline.txt")), kTabDigest);
    };
    // 864,000 rows of 11 cells written, a number formatted for each.
    benchside::SideBySide sideTimes(benchside::FloorMs(0, 864000.0 * 11));
    benchside::Compare(state, sideTimes, ours, plain);
    sideTimes.Report(state);
    state.SetItemsProcessed(state.iterations() * kSamples);
    platform::UnpinLocaleRecord();
}

// The view's data set-up beside copying the same series, alternating in the same iterations; the
// set-up must hold the four series whole, the copies every value.
void BM_ProfileSetupAgainstCopyingSeries(benchmark::State& state)
{
    Measurement& m = Data();
    // 4 series of 864,000 values of 8 bytes copied.
    benchside::SideBySide times(benchside::FloorMs(4 * 864000.0 * 8));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            CProfileModel model;
            model.LoadDataSets(*m.data, 1);
            model.Setup(*m.data, -1, -1);
            benchmark::DoNotOptimize(model.m_autoscaleRange);
            r.Stop();
            for (int i = 0; i < 4; ++i) {
                const auto set = model.MakeDataSet(i);
                const auto* v = set ? dynamic_cast<const CZRDataVector*>(set->GetAt(0)) : nullptr;
                if (!v || v->GetCount() != kSamples)
                    return r.Fail("the set-up does not hold the series whole");
            }
        },
        [&](benchside::Run& r) {
            r.Start();
            std::vector<std::vector<double>> copies;
            for (const auto& level : m.levels)
                copies.push_back(level);
            benchmark::DoNotOptimize(copies.data());
            r.Stop();
            for (std::size_t i = 0; i < copies.size(); ++i)
                if (copies[i] != m.levels[i])
                    r.Fail("the copies are not the series");
        });
    times.Report(state);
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

// The history graph's own full redraw of the view's four series (the baseline of the view's opening
// and redraw), set up once.
struct GraphRedraw {
    CProfileModel model;
    CDisplayDoc display;
    CGraphHistory* graph = nullptr;
    QImage target{1920, 1080 - CHistoryView::kBandHeight, QImage::Format_RGB32};
    platform::Rect rect{0, 0, 1920, 1080 - CHistoryView::kBandHeight};
    explicit GraphRedraw(Measurement& m)
    {
        model.LoadDataSets(*m.data, 1);
        model.Setup(*m.data, -1, -1);
        display.SetGraph(std::make_unique<CGraphHistory>(&display));
        for (int i = 0; i < 4; ++i)
            display.AddDataItem(model.MakeDataSet(i).release());
        display.SetActiveData(display.GetDataItems().front());
        display.SetDisplayKind(2);
        graph = dynamic_cast<CGraphHistory*>(display.GetGraph());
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
    }
    ~GraphRedraw() { display.RemoveAllDataItems(); }
    void Draw(benchside::Run& r, std::uint64_t stored)
    {
        target.fill(Qt::black);
        r.Start();
        {
            platform::PainterContext dc(target);
            graph->FillBackground(dc, rect);
            graph->Draw(dc, rect);
        }
        r.Stop();
        benchside::Expect(r, "the graph's redraw", benchside::ImageDigest(target), stored);
    }
};

// The digests of the images, without (index 0) and with the marker lists (1): the view opened and
// painted, the view's redraw, the graph's redraw.
constexpr std::uint64_t kOpenDigest[2] = {0x9c2981c2e0acc7b4, 0x0a2b94bada76afd5};
constexpr std::uint64_t kViewRedrawDigest[2] = {0x9c2981c2e0acc7b4, 0x0a2b94bada76afd5};
constexpr std::uint64_t kGraphDigest[2] = {0x42397d87d965f072, 0x166eb78e13c75ccf};

// The view opened on the measurement and painted, and the open view's own full redraw (curves drawn
// again into its cached image, then composed; suffix _redraw), each beside the graph's full redraw;
// three sides in alternating order (ours first, then last). Every image checked against the digest
// stored.
void BM_ViewAgainstGraphFullRedraw(benchmark::State& state)
{
    EnsureApplication();
    const int markers = state.range(0) != 0 ? 1 : 0;
    CProfileDoc& doc = Node(markers != 0);
    GraphRedraw baseline(markers ? Data() : PlainData());
    QImage target(1920, 1080, QImage::Format_RGB32), redrawn(1920, 1080, QImage::Format_RGB32);
    CHistoryView open;
    open.resize(1920, 1080);
    open.AttachDocument(&doc);
    open.OnInitialUpdate();
    auto openAndPaint = [&](benchside::Run& r) {
        target.fill(Qt::black);
        r.Start();
        auto view = std::make_unique<CHistoryView>();
        view->resize(1920, 1080);
        view->AttachDocument(&doc);
        view->OnInitialUpdate();
        {
            platform::PainterContext dc(target);
            view->Compose(dc);
        }
        view->AttachDocument(nullptr);
        view.reset();
        r.Stop();
        benchside::Expect(r, "the opened view", benchside::ImageDigest(target), kOpenDigest[markers]);
    };
    auto redraw = [&](benchside::Run& r) {
        redrawn.fill(Qt::black);
        r.Start();
        open.OnUpdate(nullptr, 1, nullptr);
        {
            platform::PainterContext dc(redrawn);
            open.Compose(dc);
        }
        r.Stop();
        benchside::Expect(r, "the view's redraw", benchside::ImageDigest(redrawn),
                          kViewRedrawDigest[markers]);
    };
    auto graph = [&](benchside::Run& r) { baseline.Draw(r, kGraphDigest[markers]); };
    // Four series of 864,000 samples of 8 bytes read to be drawn decimated.
    benchside::SideBySide openTimes(benchside::FloorMs(4 * 864000 * 8.0)), redrawTimes(benchside::FloorMs(4 * 864000 * 8.0));
    for (auto _ : state) {
        benchside::Run o, d, g;
        benchside::Span so, sd, sg;
        if (openTimes.OursFirst()) {
            so = benchside::TimeSide(openAndPaint, o);
            sd = benchside::TimeSide(redraw, d);
            sg = benchside::TimeSide(graph, g);
        } else {
            sg = benchside::TimeSide(graph, g);
            sd = benchside::TimeSide(redraw, d);
            so = benchside::TimeSide(openAndPaint, o);
        }
        const std::string error = o.Error() + d.Error() + g.Error();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        openTimes.Add(so, sg);
        redrawTimes.Add(sd, sg);
    }
    openTimes.Report(state);
    redrawTimes.Report(state, "_redraw");
    open.AttachDocument(nullptr);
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
BENCHMARK(BM_ViewAgainstGraphFullRedraw)->Unit(benchmark::kMillisecond)->Iterations(9)->Arg(0)->Arg(1);
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ProfileExportAgainstTabFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ProfileSetupAgainstCopyingSeries)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
