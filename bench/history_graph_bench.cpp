// The history graph on a 24-hour history at 100 ms (864,000 samples, fixed seed) in a 1,920 x 1,080
// image: a full redraw (background, axes and the decimated curve) beside two baselines into the same
// image: the points the redraw draws, taken from it once, drawn as one polyline with QPainter directly
// (the decimation and the axes are the graph's own work over that), and every sample as one polyline;
// a redraw of a window of 1/100 of the data; and a cursor move in the history view, which recomposes
// cursor and selection over its cached image.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/image_digest.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "graph/display_doc.h"
#include "graph/graph_history.h"
#include "platform/qt/painter_context.h"
#include "project/marker_map.h"
#include "project/range.h"
#include "values/axis.h"
#include "values/zr_data.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"
#include "views/ui/history_view.h"

namespace {

constexpr std::int32_t kSamples = 864000;
constexpr double kStart = 1685577600.0; // 2023-06-01
const platform::Rect kRect{0, 0, 1920, 1080};

CDataSet* MakeHistory()
{
    std::mt19937_64 rng(7);
    std::normal_distribution<double> noise(0.0, 3.0);
    auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
    auto v = std::make_unique<CZRDataVector>(CAxisLinear(kSamples, kStart, 0.1, CAxis::unitSecond), 0);
    for (std::int32_t i = 0; i < kSamples; ++i)
        v->SetAt(i, 60.0 + 10.0 * std::sin(i / 20000.0) + noise(rng));
    set->SetAt(0, std::move(v));
    set->m_color = 0x0000C0;
    return set;
}

QApplication& App()
{
    static int argc = 1;
    static char name[] = "history_graph_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

struct History {
    CDisplayDoc doc;
    CGraphHistory* graph;
    QImage image{kRect.right, kRect.bottom, QImage::Format_RGB32};
    History()
    {
        App();
        doc.SetGraph(std::make_unique<CGraphHistory>(&doc));
        graph = static_cast<CGraphHistory*>(doc.GetGraph());
        doc.AddDataItem(MakeHistory());
        doc.SetDisplayKind(2);
        doc.SetAxisMin(2, 20.0);
        doc.SetAxisMax(2, 100.0);
        graph->SetDataRange(0, kSamples - 1);
        graph->BindData();
        graph->Unzoom();
    }
};

// The same with five marker types of 10,000 ranges each in the band (and one excluded type).
void BM_HistoryFullRedrawManyMarkers(benchmark::State& state)
{
    History h;
    CMarkerMap map;
    map.RemoveAll();
    for (MarkerID id = 3; id < 8; ++id) {
        auto list = std::make_unique<CMarkerList>();
        list->GetSettings().SetAll("M", 0x00FF00, id == 3 ? 0 : 1, 0.0, 0);
        for (std::int32_t k = 0; k < 10000; ++k)
            list->AddTail(CRange(k * 86 + id, k * 86 + id + 20));
        map.SetAt(id, std::move(list));
    }
    h.graph->SetMarkerMap(&map);
    for (auto _ : state) {
        platform::PainterContext dc(h.image);
        h.graph->FillBackground(dc, kRect);
        h.graph->Draw(dc, kRect);
    }
}
BENCHMARK(BM_HistoryFullRedrawManyMarkers)->Unit(benchmark::kMillisecond);

// A drawing context that keeps the longest polyline it draws (the curve; the axes have short ones).
class CapturingContext : public platform::PainterContext {
public:
    using platform::PainterContext::PainterContext;
    std::vector<QPoint> points;
    bool Polyline(const platform::Point* p, int count) override
    {
        if (std::size_t(count) > points.size()) {
            points.clear();
            for (int i = 0; i < count; ++i)
                points.emplace_back(p[i].x, p[i].y);
        }
        return platform::PainterContext::Polyline(p, count);
    }
};

// The digests of the images: the full redraw, the decimated points drawn with QPainter, every sample.
constexpr std::uint64_t kRedrawDigest = 0xf018a6293916f0b5;
constexpr std::uint64_t kPointsDigest = 0xd1b92d61c5e54aad;
constexpr std::uint64_t kEveryDigest = 0x43d2451d0110ea44;

// A full redraw beside two baselines into images of their own, in alternating order (ours first, then
// last): the decimated points of a full redraw drawn with QPainter directly, after the same background
// fill, with the same pen (suffix _points), and every sample as one polyline, its pixels mapped
// beforehand (suffix _every). Each image is checked against the digest stored.
void BM_HistoryFullRedrawAgainstPolylines(benchmark::State& state)
{
    History h, pointsSide, everySide;
    std::vector<QPoint> points;
    {
        CapturingContext dc(pointsSide.image);
        pointsSide.graph->FillBackground(dc, kRect);
        pointsSide.graph->Draw(dc, kRect);
        points = std::move(dc.points);
    }
    if (points.size() != std::size_t(pointsSide.graph->m_nLastPointsDrawn)) {
        state.SkipWithError("the redraw did not draw its curve as one polyline");
        return;
    }
    {
        platform::PainterContext dc(everySide.image);
        everySide.graph->PreparePlot(true, true, false, &dc, kRect);
    }
    const CAxis* axis = everySide.graph->BindData();
    const double* values =
        static_cast<const CZRDataVector*>(everySide.doc.GetActiveData()->GetAt(0))->GetValues();
    std::vector<platform::Point> samples(kSamples);
    for (std::int32_t i = 0; i < kSamples; ++i)
        samples[std::size_t(i)] = {everySide.graph->XToPixel(axis->GetLowerEdge(i), 0.0),
                                   everySide.graph->YToPixel(values[i], 0.0)};
    auto redraw = [&](benchside::Run& r) {
        h.image.fill(Qt::black);
        r.Start();
        {
            platform::PainterContext dc(h.image);
            h.graph->FillBackground(dc, kRect);
            h.graph->Draw(dc, kRect);
        }
        r.Stop();
        benchside::Expect(r, "the redraw", benchside::ImageDigest(h.image), kRedrawDigest);
    };
    auto decimated = [&](benchside::Run& r) {
        pointsSide.image.fill(Qt::black);
        r.Start();
        {
            QPainter painter(&pointsSide.image);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillRect(QRect(0, 0, kRect.right, kRect.bottom), QColor(255, 255, 255));
            painter.setPen(QPen(QColor(0xC0, 0, 0), 0));
            painter.drawPolyline(points.data(), int(points.size()));
        }
        r.Stop();
        benchside::Expect(r, "the decimated points", benchside::ImageDigest(pointsSide.image), kPointsDigest);
    };
    auto every = [&](benchside::Run& r) {
        everySide.image.fill(Qt::black);
        r.Start();
        {
            platform::PainterContext dc(everySide.image);
            dc.FillRect(kRect, platform::Brush::Solid(0xFFFFFF));
            dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0x0000C0));
            dc.Polyline(samples.data(), kSamples);
        }
        r.Stop();
        benchside::Expect(r, "every sample", benchside::ImageDigest(everySide.image), kEveryDigest);
    };
    // 1,920 x 1,080 pixels of 4 bytes filled and a polyline drawn.
    const double floorMs = benchside::FloorMs(1920.0 * 1080 * 4);
    benchside::SideBySide pointsTimes(floorMs), everyTimes(floorMs);
    for (auto _ : state) {
        benchside::Run o, p, e;
        benchside::Span so, sp, se;
        if (pointsTimes.OursFirst()) {
            so = benchside::TimeSide(redraw, o);
            sp = benchside::TimeSide(decimated, p);
            se = benchside::TimeSide(every, e);
        } else {
            se = benchside::TimeSide(every, e);
            sp = benchside::TimeSide(decimated, p);
            so = benchside::TimeSide(redraw, o);
        }
        const std::string error = o.Error() + p.Error() + e.Error();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        pointsTimes.Add(so, sp);
        everyTimes.Add(so, se);
    }
    pointsTimes.Report(state, "_points");
    everyTimes.Report(state, "_every");
    state.counters["points"] = double(points.size());
}
BENCHMARK(BM_HistoryFullRedrawAgainstPolylines)->Unit(benchmark::kMillisecond)->Iterations(9);

// No comparison below: the redraw's cost with many markers, zoomed, and a cursor move.
void BM_HistoryZoomedRedraw(benchmark::State& state)
{
    History h;
    h.graph->SetVisibleFirst(400000);
    h.graph->SetVisibleLast(400000 + kSamples / 100 - 1);
    for (auto _ : state) {
        platform::PainterContext dc(h.image);
        h.graph->FillBackground(dc, kRect);
        h.graph->Draw(dc, kRect);
    }
    state.counters["points"] = double(h.graph->m_nLastPointsDrawn);
}
BENCHMARK(BM_HistoryZoomedRedraw)->Unit(benchmark::kMillisecond);

// The history view after a cursor move: the cached image is copied and cursor and selection drawn
// over it; the curves are not drawn again.
void BM_HistoryViewCursorMove(benchmark::State& state)
{
    App();
    CHistoryView view;
    view.resize(kRect.right, kRect.bottom);
    view.ShowHistory({MakeHistory()}, nullptr);
    QImage target(kRect.right, kRect.bottom, QImage::Format_RGB32);
    {
        platform::PainterContext dc(target);
        view.Compose(dc);
    }
    const std::int64_t renders = view.GetCacheRenders();
    std::int32_t cursor = 1000;
    for (auto _ : state) {
        view.GetGraph()->SetCursorIndex(cursor);
        cursor = (cursor + 997) % kSamples;
        platform::PainterContext dc(target);
        view.Compose(dc);
    }
    state.counters["cache_renders"] = double(view.GetCacheRenders() - renders);
}
BENCHMARK(BM_HistoryViewCursorMove)->Unit(benchmark::kMillisecond);

} // namespace
