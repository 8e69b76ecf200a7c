// The spectrum pane over 24 hours of 1-s spectra (86,400 time slots of 31 third-octave bands, or of
// 429 FFT lines): a time-slot change repaints the pane at 1,920 x 1,080, against the spectrum graph's
// own full paint of the same bars, alternating in the same iterations (bench/side_by_side.h). Cursor
// moves over totals, the set-up alone and the repaint alone: counters of what was drawn, no comparison.
//
//   QT_QPA_PLATFORM=offscreen build/bench/spectrum_view_ui_bench
#include <benchmark/benchmark.h>

#include "bench/image_digest.h"

#include <QApplication>
#include <QImage>
#include <cmath>
#include <memory>

#include "graph/display_doc.h"
#include "graph/graph_spectrum.h"
#include "platform/qt/painter_context.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/param_desc.h"
#include "values/date_time.h"
#include "values/history.h"
#include "values/number.h"
#include "values/spectrum.h"
#include "views/ui/spectrum_view.h"

namespace {

constexpr std::int32_t kSlots = 86400;

void App()
{
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "spectrum_view_ui_bench";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives for the whole run
    }
}

// 24 h of 1-s spectra: third octaves 13..43 with A values, or 429 FFT lines.
struct Day {
    CProfileDoc* doc = nullptr;
    explicit Day(bool fft)
    {
        auto* data = new CInstrumentData(1);
        data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(1709251200.0));
        data->AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(1.0));
        data->AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(kSlots));
        data->AddTotalNumber(CParamDef(13), std::make_unique<CNumber>(1.0));
        const std::int32_t type = fft ? 5 : 4, first = fft ? 0 : 13, count = fft ? 429 : 31;
        if (fft) {
            data->AddTotalNumber(CParamDef(84), std::make_unique<CNumber>(1.0));
            data->AddTotalNumber(CParamDef(85), std::make_unique<CNumber>(0.0));
        }
        auto series = std::make_unique<CHistory<CSpectrum>>();
        std::uint32_t seed = 12345;
        for (std::int32_t t = 0; t < kSlots; ++t) {
            CSpectrum s(type, first);
            s.Fill(0.0, count);
            for (std::int32_t i = 0; i < count; ++i) {
                seed = seed * 1664525u + 1013904223u;
                s.GetValues()[i] = std::round((40.0 + 20.0 * std::sin(i * 0.3) + (seed >> 28)) * 10.0) / 10.0;
            }
            series->Add(s);
        }
        data->AddData(CParamDef(15, 1, 3, type, -100), CParamDesc::pkHistory, CParamDesc::pskSpectrum,
                      std::move(series));
        if (!fft) {
            auto a = std::make_unique<CHistory<CNumber>>();
            for (std::int32_t t = 0; t < kSlots; ++t)
                a->Add(60.0 + t % 20);
            data->AddData(CParamDef(15, 2, 3, 2, -327), CParamDesc::pkHistory, CParamDesc::pskNumber,
                          std::move(a));
        }
        doc = new CProfileDoc(nullptr, nullptr, data, "Day");
    }
    ~Day() { delete doc; }
};

std::unique_ptr<CSpectrumView> OpenView(CProfileDoc& doc)
{
    auto view = std::make_unique<CSpectrumView>();
    view->resize(1920, 1080);
    view->AttachDocument(&doc);
    view->OnInitialUpdate();
    view->show();
    QApplication::processEvents();
    view->repaint();
    return view;
}

// A time-slot change from the profile view, repainted at once (ten of them), beside the spectrum
// graph's own full paint of the same bars into an image of the same size (ten times), alternating in
// the same iterations (bench/side_by_side.h). Each change must take the new slot and render the pane
// once; the graph's paint must draw its bars.
void BM_TimeSlotChangeAgainstGraphFullPaint(benchmark::State& state)
{
    constexpr int kChanges = 10;
    App();
    Day day(state.range(0) != 0);
    auto view = OpenView(*day.doc);
    CHistoryView profile;
    CGraphSpectrum* graph = view->GetSpectrumGraph();
    const platform::Rect rect = view->GraphRect();
    QImage image(rect.right, rect.bottom, QImage::Format_RGB32),
        blank(rect.right, rect.bottom, QImage::Format_RGB32);
    blank.fill(Qt::black);
    const benchside::Digest nothing = benchside::ImageDigest(blank);
    std::int32_t slot = 0;
    const std::int64_t before = view->GetCacheRenders();
    std::int64_t changes = 0;
    // A pane of bars painted ten times, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, 10.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            const std::int64_t renders = view->GetCacheRenders();
            r.Start();
            for (int i = 0; i < kChanges; ++i) {
                slot = (slot + 7919) % kSlots;
                CRange range(slot, slot);
                view->OnUpdate(&profile, 32, &range);
                view->repaint();
            }
            r.Stop();
            changes += kChanges;
            if (view->GetSpectrumModel().m_nTimeSlot != slot || view->GetCacheRenders() - renders != kChanges)
                r.Fail("the pane did not take every slot");
        },
        [&](benchside::Run& r) {
            image.fill(Qt::black);
            r.Start();
            for (int i = 0; i < kChanges; ++i) {
                platform::PainterContext dc(image);
                graph->FillBackground(dc, rect);
                graph->Draw(dc, rect);
                graph->DrawSelectionAndCursor(dc, rect, true);
            }
            r.Stop();
            if (benchside::ImageDigest(image) == nothing)
                r.Fail("the graph drew nothing");
        });
    times.Report(state);
    state.counters["full renders per change"] =
        changes ? double(view->GetCacheRenders() - before) / double(changes) : 0.0;
    view.reset();
}

// Totals: a profile cursor move draws nothing here; a spectrum cursor move draws no bar.
void BM_CursorMovesOverTotals(benchmark::State& state)
{
    App();
    auto* data = new CInstrumentData(1);
    data->AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(1709251200.0));
    CSpectrum s(4, 13);
    s.Fill(50.0, 31);
    data->AddData(CParamDef(15, 1, 3, 4, -100), CParamDesc::pkTotal, CParamDesc::pskSpectrum,
                  std::make_unique<CSpectrum>(s));
    data->AddTotalNumber(CParamDef(15, 2, 3, 2, -327), std::make_unique<CNumber>(70.0));
    CProfileDoc doc(nullptr, nullptr, data, "Totals");
    auto view = OpenView(doc);
    CHistoryView profile;
    const std::int64_t renders = view->GetCacheRenders();
    std::int32_t i = 0;
    for (auto _ : state) {
        CRange range(i, i);
        view->OnUpdate(&profile, 32, &range);
        view->OnKeyDown(++i % 2 ? CDisplayDoc::VK_LEFT : CDisplayDoc::VK_RIGHT, 1, 0);
        view->OnKeyUp(CDisplayDoc::VK_LEFT, 1, 0);
        view->repaint();
    }
    // Bars are drawn only when the cached image is drawn again.
    state.counters["renders with bars"] = double(view->GetCacheRenders() - renders);
    view.reset();
}

} // namespace

BENCHMARK(BM_TimeSlotChangeAgainstGraphFullPaint)
    ->Unit(benchmark::kMillisecond)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(15);
BENCHMARK(BM_CursorMovesOverTotals)->Unit(benchmark::kMicrosecond)->Iterations(200);

namespace {
// The parts of a time-slot change: the set-up alone, and the repaint alone.
void BM_SetupOnly(benchmark::State& state)
{
    App();
    Day day(false);
    auto view = OpenView(*day.doc);
    std::int32_t slot = 0;
    for (auto _ : state) {
        slot = (slot + 7919) % kSlots;
        view->GetSpectrumModel().m_nTimeSlot = slot;
        view->SetupGraph(-1, -1);
    }
}
void BM_RepaintOnly(benchmark::State& state)
{
    App();
    Day day(false);
    auto view = OpenView(*day.doc);
    for (auto _ : state) {
        view->OnDisplayUpdate(CDisplayDoc::kHintRedraw, nullptr);
        view->repaint();
    }
}
} // namespace
BENCHMARK(BM_SetupOnly)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMillisecond)->Iterations(100);
