// Full paints of the spectrum and statistics graphs into a 1,920 x 1,080 image, each against a plain
// loop that draws the same kind and number of rectangles, lines and texts through the drawing context.
#include <benchmark/benchmark.h>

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

// The plain loop: background, frame, n bars of `layers` layers (fill and three strokes each), `ticks`
// ticks, grid lines and labels, 10 level ticks and labels, `polylines` polylines of `points` points and
// `texts` more texts.
void PlainLoop(platform::DrawingContext& dc, int n, int layers, int ticks, int polylines, int points,
               int texts)
{
    const platform::Rect plot{80, 40, 1860, 1040};
    dc.FillRect(kTarget, platform::Brush::Solid(0xFFFFFF));
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0));
    dc.MoveTo(plot.left, plot.top);
    dc.LineTo(plot.right, plot.top);
    dc.LineTo(plot.right, plot.bottom);
    const double w = n > 0 ? double(plot.right - plot.left) / n : 0.0;
    for (int i = 0; i < n; ++i) {
        const int l = plot.left + int(i * w), r = plot.left + int((i + 1) * w);
        int bottom = plot.bottom;
        for (int k = 0; k < layers; ++k) {
            const int top = bottom - 100 - 10 * k;
            dc.FillRect({l + 1, top, r - 1, bottom}, platform::Brush::Solid(0x0000FF * (k + 1)));
            dc.MoveTo(l + 1, bottom);
            dc.LineTo(l + 1, top);
            dc.MoveTo(l + 1, top);
            dc.LineTo(r - 1, top);
            dc.MoveTo(r - 1, top);
            dc.LineTo(r - 1, bottom);
            bottom = top;
        }
    }
    for (int i = 0; i < ticks; ++i) {
        const int x = plot.left + (i * (plot.right - plot.left)) / std::max(ticks, 1);
        dc.MoveTo(x, plot.bottom);
        dc.LineTo(x, plot.bottom + 6);
        dc.MoveTo(x, plot.top);
        dc.LineTo(x, plot.bottom);
        dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
        dc.TextOut(x, plot.bottom + 8, std::to_string(i * 100));
    }
    for (int i = 0; i < 10; ++i) {
        const int y = plot.bottom - i * 100;
        dc.MoveTo(plot.left, y);
        dc.LineTo(plot.left - 6, y);
        dc.MoveTo(plot.left, y);
        dc.LineTo(plot.right, y);
        dc.SetTextAlign(platform::TA_RIGHT | platform::TA_TOP);
        dc.TextOut(plot.left - 8, y - 6, std::to_string(i * 10));
    }
    std::vector<platform::Point> pts(std::size_t(std::max(points, 0)));
    for (int p = 0; p < polylines; ++p) {
        for (int i = 0; i < points; ++i)
            pts[std::size_t(i)] = {plot.left + i * (plot.right - plot.left) / std::max(points - 1, 1),
                                   plot.bottom - 100 - (i * 37 + p * 50) % 800};
        if (points >= 2)
            dc.Polyline(pts.data(), points);
    }
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    for (int t = 0; t < texts; ++t)
        dc.TextOut(plot.right + 4, plot.top + 14 * t, "L99.9 = 45.0 dB");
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

template <class Fixture> void BM_Graph(benchmark::State& state)
{
    App();
    Fixture f;
    QImage img(1920, 1080, QImage::Format_RGB32);
    platform::PainterContext dc(img);
    for (auto _ : state)
        f.Paint(dc);
}

void BM_PlainLoop(benchmark::State& state)
{
    App();
    QImage img(1920, 1080, QImage::Format_RGB32);
    platform::PainterContext dc(img);
    for (auto _ : state)
        PlainLoop(dc, int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)),
                  int(state.range(4)), int(state.range(5)));
}

} // namespace

// Third octaves: 36 bands of 4 layers with their labels, 13 contours of 38 points (a plot of 1,000
// pixels: 0 to 108 phon in steps of 9).
BENCHMARK(BM_Graph<ThirdOctave>)->Name("ThirdOctaveSpectrum")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)
    ->Name("ThirdOctaveBaseline")
    ->Args({36, 4, 36, 13, 38, 0})
    ->Unit(benchmark::kMicrosecond);
// FFT: 429 bars of one layer, 10 ticks, the curve over them and 10 harmonic lines.
BENCHMARK(BM_Graph<FFT>)->Name("FFTSpectrum")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Name("FFTBaseline")->Args({429, 1, 10, 11, 429, 0})->Unit(benchmark::kMicrosecond);
// Distribution: 16 ticks, the curve of 1,500 classes and the Ln list (7 rows of 3 texts).
BENCHMARK(BM_Graph<Distribution>)->Name("Distribution1500")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)
    ->Name("DistributionBaseline")
    ->Args({0, 0, 16, 1, 1500, 21})
    ->Unit(benchmark::kMicrosecond);
