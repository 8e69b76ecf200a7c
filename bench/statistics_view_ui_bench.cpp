// The statistics pane beside the profile view on a 24-hour measurement at 100 ms (864,000 samples,
// four level series, fixed seed) holding a total level distribution of 1,500 classes:
// - the profile and statistics views opened on the measurement and painted at 1,920 x 1,080 each,
//   beside the history graph's own full redraw of the same four series (aim: at most 2 times);
// - the profile view alone and the statistics view alone, opened and painted;
// - spectrum band hints: a repeated band binds nothing, each new band binds once (counted).
// Each opening benchmark opens and paints once before it is timed: the first opening in a process
// pays for memory the process touches for the first time and for Qt's first paint (about 90 ms with
// both views, 75 ms with the profile view alone), which no later opening pays again.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/image_digest.h"

#include <QApplication>
#include <QImage>

#include <random>
#include <vector>

#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "platform/qt/painter_context.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/param_desc.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"
#include "values/statistic.h"
#include "graph/data_set.h"
#include "views/profile_model.h"
#include "views/ui/history_view.h"
#include "views/ui/statistics_view.h"

namespace {

constexpr std::int32_t kSamples = 864000;
constexpr std::int32_t kClasses = 1500;
constexpr double kStart = 1709251200.0; // 2024-03-01 00:00 UTC

const CParamDef kLevels[4] = {CParamDef(15, 2, 3, 2, -327), CParamDef(17, 2, 3, 2, -327),
                              CParamDef(14, 2, 3, 2, -327), CParamDef(18, 2, 3, 2, -327)};

struct Measurement {
    CInstrumentData* data = new CInstrumentData(1);
    Measurement()
    {
        std::mt19937 rng(20261212);
        std::normal_distribution<double> level(55.0, 6.0);
        data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(kStart));
        data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(0.1));
        data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(kSamples));
        data->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
        data->AddTotalNumber(CParamDef(28), std::make_unique<CNumber>(86400.0));
        // 0.1 dB classes from 0 dB: the distribution of the first series.
        std::vector<std::uint32_t> counts(kClasses, 0);
        for (const CParamDef& def : kLevels) {
            auto series = std::make_unique<CHistory<CNumber>>();
            for (std::int32_t i = 0; i < kSamples; ++i) {
                const double v = std::round(level(rng) * 10.0) / 10.0;
                series->Add(v);
                if (&def == &kLevels[0] && v >= 0.0 && v < 150.0)
                    ++counts[static_cast<std::size_t>(v * 10.0)];
            }
            data->AddData(def, CParamDesc::pkHistory, CParamDesc::pskNumber, std::move(series));
        }
        data->AddTotalStatistic(CParamDef(15, 2, 3, 2, -327, -1.0),
                                std::make_unique<CStatistic>(0, 0, kSamples, 0.0, 0.1, counts, 1));
        data->AddTotalStatistic(CParamDef(15, 2, 3, 4, 30, -1.0),
                                std::make_unique<CStatistic>(0, 0, kSamples, 0.0, 0.1, counts, 1));
        data->AddParam(CParamDef(15, 2, 3, 4, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum);
    }
    ~Measurement() { data->ExternalRelease(); }
};

Measurement& Data()
{
    static Measurement m;
    return m;
}

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "statistics_view_ui_bench";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv); // lives for the whole run
    }
}

CProfileDoc& Node()
{
    static CProfileDoc* doc = nullptr;
    if (!doc) {
        Data().data->ExternalAddRef();
        doc = new CProfileDoc(nullptr, nullptr, Data().data, "Day");
    }
    return *doc;
}

void OpenProfile(CHistoryView& profile, CProfileDoc& doc)
{
    profile.resize(1920, 1080);
    profile.AttachDocument(&doc);
    profile.OnInitialUpdate();
}

void OpenStatistics(CStatisticsView& statistics, CProfileDoc& doc)
{
    statistics.resize(1920, 1080);
    statistics.AttachDocument(&doc);
    statistics.OnInitialUpdate();
}

void Paint(CHistoryView& view, QImage& target)
{
    platform::PainterContext dc(target);
    view.Compose(dc);
}

void OpenBothAndPaint(CProfileDoc& doc, QImage& target)
{
    CHistoryView profile;
    OpenProfile(profile, doc);
    CStatisticsView statistics;
    OpenStatistics(statistics, doc);
    Paint(profile, target);
    Paint(statistics, target);
    statistics.AttachDocument(nullptr);
    profile.AttachDocument(nullptr);
}

void OpenProfileAndPaint(CProfileDoc& doc, QImage& target)
{
    CHistoryView profile;
    OpenProfile(profile, doc);
    Paint(profile, target);
    profile.AttachDocument(nullptr);
}

void OpenStatisticsAndPaint(CProfileDoc& doc, QImage& target)
{
    CStatisticsView statistics;
    OpenStatistics(statistics, doc);
    Paint(statistics, target);
    statistics.AttachDocument(nullptr);
}

// The digests of each side's image: both views (the statistics view painted over the profile), the
// profile view alone, the statistics view alone, the graph's redraw.
constexpr std::uint64_t kBothDigest = 0x99583225b1b9d9d8;
constexpr std::uint64_t kProfileDigest = 0x9c2981c2e0acc7b4;
constexpr std::uint64_t kStatisticsDigest = 0x99583225b1b9d9d8;
constexpr std::uint64_t kGraphDigest = 0x42397d87d965f072;

// The views opened and painted (both, the profile view alone, the statistics view alone) beside the
// baseline: the history graph's own full redraw of the four series; four sides in alternating order
// (ours first, then last), each opened and painted once untimed first. Ratios: _both, _profile and
// _statistics, each over the graph's redraw; every image checked against the digest stored.
void BM_OpenAndPaintAgainstGraphFullRedraw(benchmark::State& state)
{
    EnsureApplication();
    CProfileDoc& doc = Node();
    Measurement& m = Data();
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
    graph->SetMarkerMap(&m.data->GetMarkerMap());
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
    {
        platform::PainterContext dc(target); // warm-up, not timed
        graph->FillBackground(dc, rect);
        graph->Draw(dc, rect);
    }
    struct Opening {
        void (*open)(CProfileDoc&, QImage&);
        const char* what;
        std::uint64_t stored;
        QImage target{1920, 1080, QImage::Format_RGB32};
    } openings[3] = {{OpenBothAndPaint, "both views", kBothDigest},
                     {OpenProfileAndPaint, "the profile view", kProfileDigest},
                     {OpenStatisticsAndPaint, "the statistics view", kStatisticsDigest}};
    for (Opening& o : openings)
        o.open(doc, o.target);
    auto open = [&](Opening& o, benchside::Run& r) {
        o.target.fill(Qt::black);
        r.Start();
        o.open(doc, o.target);
        r.Stop();
        benchside::Expect(r, o.what, benchside::ImageDigest(o.target), o.stored);
    };
    auto redraw = [&](benchside::Run& r) {
        target.fill(Qt::black);
        r.Start();
        {
            platform::PainterContext dc(target);
            graph->FillBackground(dc, rect);
            graph->Draw(dc, rect);
        }
        r.Stop();
        benchside::Expect(r, "the graph's redraw", benchside::ImageDigest(target), kGraphDigest);
    };
    // Series of 864,000 samples of 8 bytes read to be drawn decimated (at least one a pane).
    benchside::SideBySide both(benchside::FloorMs(864000 * 8.0)), profile(benchside::FloorMs(864000 * 8.0)),
        statistics(benchside::FloorMs(864000 * 8.0));
    benchside::SideBySide* times[3] = {&both, &profile, &statistics};
    for (auto _ : state) {
        benchside::Run runs[4];
        benchside::Span spans[4];
        const bool oursFirst = both.OursFirst();
        if (!oursFirst)
            spans[3] = benchside::TimeSide(redraw, runs[3]);
        for (int i = 0; i < 3; ++i) {
            auto side = [&](benchside::Run& r) { open(openings[i], r); };
            spans[i] = benchside::TimeSide(side, runs[i]);
        }
        if (oursFirst)
            spans[3] = benchside::TimeSide(redraw, runs[3]);
        std::string error;
        for (const benchside::Run& r : runs)
            error += r.Error();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (int i = 0; i < 3; ++i)
            times[i]->Add(spans[i], spans[3]);
    }
    both.Report(state, "_both");
    profile.Report(state, "_profile");
    statistics.Report(state, "_statistics");
    display.RemoveAllDataItems();
}

// A spectrum pane as the statistics view sees it.
class SpectrumStandIn : public CHistoryView {
public:
    bool IsSpectrumView() const override { return true; }
};

void BM_BandHints(benchmark::State& state)
{
    EnsureApplication();
    CProfileDoc& doc = Node();
    CStatisticsView statistics;
    statistics.resize(1920, 1080);
    statistics.AttachDocument(&doc);
    statistics.OnInitialUpdate();
    SpectrumStandIn spectrum;
    const std::int64_t start = statistics.GetStatModel().m_nBinds;
    std::int64_t hints = 0, newBands = 0;
    std::int32_t band = 100;
    for (auto _ : state) {
        // Every tenth hint carries a new band (30 and 100 in turn), the rest repeat it.
        if (hints % 10 == 0) {
            band = band == 100 ? 30 : 100;
            ++newBands;
        }
        CRange range(band, band);
        statistics.OnUpdate(&spectrum, 32, &range);
        ++hints;
    }
    state.counters["binds_per_new_band"] =
        newBands ? double(statistics.GetStatModel().m_nBinds - start) / double(newBands) : 0.0;
    state.counters["hints"] = double(hints);
    statistics.AttachDocument(nullptr);
}

BENCHMARK(BM_OpenAndPaintAgainstGraphFullRedraw)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_BandHints)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
