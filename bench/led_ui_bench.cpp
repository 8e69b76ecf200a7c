// A value put on the LED bar and the repaint that follows, beside blitting the kept image alone
// into the same window-sized target (the least a flicker-free repaint can cost), alternating in the
// same iterations (bench/side_by_side.h).
#include "led/led_ctrl.h"
#include "platform/qt/painter_context.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include "bench/image_digest.h"

using namespace platform;

namespace {
constexpr int kWidth = 20;
constexpr int kHeight = 6 * 20 + 1; // 20 LEDs

void Setup(CLEDCtrl& c, DrawingContext& target)
{
    Variant min[1] = {Variant::Double(0)}, max[1] = {Variant::Double(100)};
    c.Invoke(dispidMinimumValue, DISPATCH_PROPERTYPUT, min, nullptr);
    c.Invoke(dispidMaximumValue, DISPATCH_PROPERTYPUT, max, nullptr);
    Rect bounds{0, 0, kWidth, kHeight};
    c.OnDraw(target, bounds, bounds);
}

// The digests of the bar's image after each run of puts, and of the target after the blits.
constexpr std::uint64_t kJumpDigest = 0x8fb5e84c2f0b0aa1;
constexpr std::uint64_t kSlowDigest = 0x6d3f21674b1596c8;
constexpr std::uint64_t kBlitDigest = 0xd3a473190b0e3208;

// 1,000 puts of VALUE(k), each with its repaint, beside 1,000 blits of the kept image alone, in
// alternating order; the bar's image after the puts and the target after the blits checked against
// the ones stored.
template <class Value> void PutsAgainstBlits(benchmark::State& state, Value value, std::uint64_t stored)
{
    constexpr int kPuts = 1000;
    auto target = PainterContext::CreateImageContext(kWidth, kHeight, 96, 96);
    CLEDCtrl c;
    Setup(c, *target);
    const Rect bounds{0, 0, kWidth, kHeight};
    auto blitTarget = PainterContext::CreateImageContext(kWidth, kHeight, 96, 96);
    auto kept = blitTarget->CreateCompatible(kWidth, kHeight);
    const int rebuildsBefore = c.Rebuilds();
    // 1,000 blits of 20 x 121 pixels of 4 bytes.
    benchside::SideBySide times(benchside::FloorMs(1000.0 * 20 * 121 * 4));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            for (int k = 0; k < kPuts; ++k) {
                Variant v[1] = {Variant::Double(value(k))};
                c.Invoke(dispidValue, DISPATCH_PROPERTYPUT, v, nullptr);
                c.OnDraw(*target, bounds, bounds);
            }
            r.Stop();
            benchside::Expect(r, "the bar", benchside::ImageDigest(*target->GetImage()), stored);
        },
        [&](benchside::Run& r) {
            r.Start();
            for (int k = 0; k < kPuts; ++k)
                blitTarget->BitBlt(0, 0, kWidth, kHeight, *kept, 0, 0, SRCCOPY);
            r.Stop();
            benchside::Expect(r, "the blits", benchside::ImageDigest(*blitTarget->GetImage()), kBlitDigest);
        });
    times.Report(state);
    state.counters["rebuilds"] = c.Rebuilds() - rebuildsBefore;
}
} // namespace

// Values that jump across the bar: most LEDs change between puts.
static void BM_ValuePutAndRepaintAgainstBlit(benchmark::State& state)
{
    PutsAgainstBlits(
        state, [](int k) { return double((k * 37) % 101); }, kJumpDigest);
}

// A meter reading that moves a little between puts, as a level does at 5 Hz: one LED or none changes.
static void BM_SlowValuePutAndRepaintAgainstBlit(benchmark::State& state)
{
    PutsAgainstBlits(
        state,
        [](int k) {
            const int step = k % 200;
            return double(step < 100 ? step : 200 - step);
        },
        kSlowDigest);
}

BENCHMARK(BM_ValuePutAndRepaintAgainstBlit)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_SlowValuePutAndRepaintAgainstBlit)->Unit(benchmark::kMillisecond)->Iterations(9);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
