// MaskBlt of a 1,000 x 600 stipple (the cursor overlay while dragging) beside a plain BitBlt of the
// same size: the source and the mask come from memory contexts and land in a window-sized image.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QImage>

#include "platform/qt/painter_context.h"

using namespace platform;

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 600;

struct Scene {
    QImage target{kWidth + 40, kHeight + 40, QImage::Format_RGB32};
    std::unique_ptr<PainterContext> dc;
    std::unique_ptr<DrawingContext> source;
    std::unique_ptr<DrawingContext> mask;

    Scene()
    {
        target.fill(Qt::white);
        dc = std::make_unique<PainterContext>(target, DeviceKind::Display);
        source = dc->CreateCompatible(kWidth, kHeight);
        source->FillRect({0, 0, kWidth, kHeight}, Brush::Solid(RGB(0, 0, 255)));
        source->FillRect({100, 100, 900, 500}, Brush::Solid(RGB(255, 128, 0)));
        // A stipple: every other pixel set, shifted on every other row.
        mask = dc->CreateCompatible(kWidth, kHeight);
        mask->SetBkColor(RGB(0, 0, 0));
        mask->SetTextColor(RGB(255, 255, 255));
        mask->FillRect({0, 0, kWidth, kHeight},
                       Brush::Pattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}));
    }
};

Scene& TheScene()
{
    static int argc = 1;
    static char name[] = "drawing_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
    static Scene scene;
    return scene;
}

void BM_BitBlt(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        s.dc->BitBlt(20, 20, kWidth, kHeight, *s.source, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(s.target.constBits());
    }
}
BENCHMARK(BM_BitBlt)->Unit(benchmark::kMillisecond);

void BM_MaskBlt(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        s.dc->MaskBlt(20, 20, kWidth, kHeight, *s.source, 0, 0, *s.mask, 0, 0, MASKBLT_SRCCOPY_WHERE_SET);
        benchmark::DoNotOptimize(s.target.constBits());
    }
}
BENCHMARK(BM_MaskBlt)->Unit(benchmark::kMillisecond);

} // namespace
