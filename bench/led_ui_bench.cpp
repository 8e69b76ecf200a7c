// A value put on the LED bar and the repaint that follows, beside blitting the kept image alone
// into the same window-sized target (the least a flicker-free repaint can cost).
#include "led/led_ctrl.h"
#include "platform/qt/painter_context.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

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
} // namespace

// Values that jump across the bar: most LEDs change between puts.
static void BM_ValuePutAndRepaint(benchmark::State& state)
{
    auto target = PainterContext::CreateImageContext(kWidth, kHeight, 96, 96);
    CLEDCtrl c;
    Setup(c, *target);
    const Rect bounds{0, 0, kWidth, kHeight};
    const int rebuildsBefore = c.Rebuilds();
    int k = 0;
    for (auto _ : state) {
        Variant v[1] = {Variant::Double((k++ * 37) % 101)};
        c.Invoke(dispidValue, DISPATCH_PROPERTYPUT, v, nullptr);
        c.OnDraw(*target, bounds, bounds);
    }
    state.counters["rebuilds"] = c.Rebuilds() - rebuildsBefore;
}

// A meter reading that moves a little between puts, as a level does at 5 Hz: one LED or none changes.
static void BM_SlowValuePutAndRepaint(benchmark::State& state)
{
    auto target = PainterContext::CreateImageContext(kWidth, kHeight, 96, 96);
    CLEDCtrl c;
    Setup(c, *target);
    const Rect bounds{0, 0, kWidth, kHeight};
    const int rebuildsBefore = c.Rebuilds();
    int k = 0;
    for (auto _ : state) {
        const int step = k++ % 200;
        Variant v[1] = {Variant::Double(step < 100 ? step : 200 - step)};
        c.Invoke(dispidValue, DISPATCH_PROPERTYPUT, v, nullptr);
        c.OnDraw(*target, bounds, bounds);
    }
    state.counters["rebuilds"] = c.Rebuilds() - rebuildsBefore;
}

static void BM_BlitKeptImageAlone(benchmark::State& state)
{
    auto target = PainterContext::CreateImageContext(kWidth, kHeight, 96, 96);
    auto kept = target->CreateCompatible(kWidth, kHeight);
    for (auto _ : state) target->BitBlt(0, 0, kWidth, kHeight, *kept, 0, 0, SRCCOPY);
}

BENCHMARK(BM_ValuePutAndRepaint);
BENCHMARK(BM_SlowValuePutAndRepaint);
BENCHMARK(BM_BlitKeptImageAlone);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
