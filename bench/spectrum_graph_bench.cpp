// Full paints of the spectrum and statistics graphs into a 1,920 x 1,080 image, each against a baseline
// that makes the very drawing calls the paint made (taken from it once: pens, brushes, fonts, rectangles,
// lines, polylines and texts with their points and strings) through the same drawing context, without
// the graph's work of laying them out; alternating in the same iterations (bench/side_by_side.h), and
// both must give the same image, pixel for pixel.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/image_digest.h"

#include <QApplication>
#include <QImage>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/utilities.h"
#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "graph/graph_spectrum.h"
#include "graph/graph_statistics.h"
#include "platform/qt/painter_context.h"
#include "values/axis.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"

#include "replay_context.h"

namespace {

const platform::Rect kTarget{0, 0, 1920, 1080};

QApplication& App()
{
    static int argc = 1;
    static char name[] = "spectrum_graph_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

CDataSet* NewSet(const CAxis& axis, const std::vector<double>& values, std::uint32_t color)
{
    auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
    set->SetAt(0, std::make_unique<CZRDataVector>(axis, values.data()));
    set->SetIntAttribute("KEY_Power", 1);
    set->SetIntAttribute("KEY_Ratio", 1);
    set->SetStringAttribute("KEY_Title", "set");
    set->m_color = color;
    set->m_bBar = 1;
    return set;
}

template <class G> struct Doc {
    CDisplayDoc doc;
    G* graph = nullptr;
    Doc()
    {
        auto g = std::make_unique<G>(&doc);
        graph = g.get();
        doc.SetGraph(std::move(g));
    }
    void Show(const CAxis& axis, double lo, double hi)
    {
        doc.SetDisplayKind(2);
        doc.SetAxisMin(2, lo);
        doc.SetAxisMax(2, hi);
        graph->SetIntervalMode(true);
        graph->SetDataRange(0, axis.GetCount() - 1);
        doc.SetAxisMin(3, axis.GetLowerEdge(0));
        doc.SetAxisMax(3, axis.GetUpperEdge(axis.GetCount() - 1));
    }
    void Paint(platform::DrawingContext& dc)
    {
        graph->FillBackground(dc, kTarget);
        graph->Draw(dc, kTarget);
        graph->DrawSelectionAndCursor(dc, kTarget, true);
    }
};

std::vector<std::string> ThirdOctaves()
{
    std::vector<std::string> out;
    for (int i = 14; i < 48; ++i) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", GetBandFrequency(i, BAND_TYPE_THIRD_OCTAVE));
        out.emplace_back(b);
    }
    out.emplace_back("A");
    out.emplace_back("L");
    return out;
}

struct ThirdOctave : Doc<CGraphSpectrum> {
    ThirdOctave()
    {
        const CAxisBarText axis(ThirdOctaves(), CAxis::unitHz);
        for (int k = 0; k < 4; ++k) {
            std::vector<double> v;
            for (int i = 0; i < axis.GetCount(); ++i)
                v.push_back(55.0 + 12.0 * std::sin(i * 0.35 + k) - 6.0 * k);
            doc.AddDataItem(NewSet(axis, v, 0x400000u * std::uint32_t(k + 1)));
        }
        Show(axis, 0.0, 120.0);
        graph->SetLoudnessContours(true);
    }
};

struct FFT : Doc<CGraphSpectrum> {
    CFFTUnits units;
    FFT()
    {
        const CAxisLinear axis(FFT_LINE_COUNT, 0.0, 1.0, CAxis::unitHz);
        std::vector<double> v(FFT_LINE_COUNT);
        for (int i = 0; i < FFT_LINE_COUNT; ++i)
            v[std::size_t(i)] = 40.0 + 20.0 * std::sin(i * 0.1);
        doc.AddDataItem(NewSet(axis, v, 0xC00000));
        units.SetScaling(0, 0, 0, 0, 0);
        graph->SetFFTMode(true);
        graph->SetFFTUnits(&units);
        Show(axis, 0.0, 100.0);
        doc.SetCursorMode(0, 3);
        doc.SetHarmonicCount(0, 10);
        doc.SetHarmonicCursor(1);
        doc.SetIndexRange(0, 3, 20, 20);
    }
};

struct Distribution : Doc<CGraphStatistics> {
    double levels[7] = {80, 75, 70, 60, 45, 40, -327};
    double percent[7] = {1, 5, 10, 50, 90, 95, 99};
    Distribution()
    {
        const CAxisLinear axis(1500, 0.05, 0.1, CAxis::unitNone);
        std::vector<double> v;
        for (int i = 0; i < 1500; ++i)
            v.push_back(5.0 * std::exp(-std::pow((i - 700) / 200.0, 2.0)));
        doc.AddDataItem(NewSet(axis, v, 0xC00000));
        Show(axis, 0.0, 6.0);
        graph->SetLnValues("Time", levels, percent, 7, "");
    }
};

// The graph's paint beside the replay of its drawing calls, 20 times each, alternating in the same
// iterations (bench/side_by_side.h); both images must be the same, pixel for pixel.
template <class Fixture> void BM_GraphAgainstReplay(benchmark::State& state)
{
    constexpr int kPaints = 20;
    App();
    Fixture f;
    QImage painted(1920, 1080, QImage::Format_RGB32);
    {
        platform::PainterContext first(painted); // the calls of a later paint are taken, as timed
        f.Paint(first);
    }
    std::vector<benchreplay::Call> calls;
    {
        benchreplay::RecordingPainter recorder(painted);
        f.Paint(recorder);
        calls = std::move(recorder.calls);
    }
    QImage ours(1920, 1080, QImage::Format_RGB32), replayed(1920, 1080, QImage::Format_RGB32);
    // The calls replayed 20 times, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, 20.0 * static_cast<double>(calls.size())));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            ours.fill(Qt::black);
            platform::PainterContext dc(ours);
            r.Start();
            for (int i = 0; i < kPaints; ++i)
                f.Paint(dc);
            r.Stop();
        },
        [&](benchside::Run& r) {
            replayed.fill(Qt::black);
            platform::PainterContext dc(replayed);
            r.Start();
            for (int i = 0; i < kPaints; ++i)
                for (const benchreplay::Call& call : calls)
                    call(dc);
            r.Stop();
        },
        [&] {
            return benchside::ImageDigest(ours) == benchside::ImageDigest(replayed) &&
                           benchside::ImageDigest(ours) == benchside::ImageDigest(painted)
                       ? std::string()
                       : std::string("the replay's image is not the graph's");
        });
    times.Report(state);
    state.counters["calls"] = double(calls.size());
}

} // namespace

// Third octaves: 36 bands of 4 layers with their labels, 13 contours of 38 points (a plot of 1,000
// pixels: 0 to 108 phon in steps of 9).
BENCHMARK(BM_GraphAgainstReplay<ThirdOctave>)
    ->Name("ThirdOctaveSpectrumAgainstReplay")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
// FFT: 429 bars of one layer, 10 ticks, the curve over them and 10 harmonic lines.
BENCHMARK(BM_GraphAgainstReplay<FFT>)
    ->Name("FFTSpectrumAgainstReplay")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
// Distribution: 16 ticks, the curve of 1,500 classes and the Ln list (7 rows of 3 texts).
BENCHMARK(BM_GraphAgainstReplay<Distribution>)
    ->Name("Distribution1500AgainstReplay")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);
