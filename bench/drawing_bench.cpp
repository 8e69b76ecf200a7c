// MaskBlt of a 1,000 x 600 stipple (the cursor overlay while dragging) beside a plain BitBlt of the
// same size: the source and the mask come from memory contexts and land in a window-sized image, each
// side its own; alternating in the same iterations, each target checked against the digest stored.
#include <benchmark/benchmark.h>

#include "bench/image_digest.h"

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

// Two scenes: each side draws into its own target.
Scene& TheScene(int side)
{
    static int argc = 1;
    static char name[] = "drawing_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
    static Scene scenes[2];
    return scenes[side];
}

// The digests of each side's target after its blits.
constexpr std::uint64_t kMaskDigest = 0x296d59809e29a613;
constexpr std::uint64_t kPlainDigest = 0x627c095fbd480bd3;

void BM_MaskBltAgainstBitBlt(benchmark::State& state)
{
    constexpr int kBlits = 20;
    Scene& ours = TheScene(0);
    Scene& plain = TheScene(1);
    // 20 copies of 600,000 pixels of 4 bytes.
    benchside::SideBySide times(benchside::FloorMs(20 * 600000.0 * 4));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            for (int i = 0; i < kBlits; ++i) {
                ours.dc->MaskBlt(20, 20, kWidth, kHeight, *ours.source, 0, 0, *ours.mask, 0, 0,
                                 MASKBLT_SRCCOPY_WHERE_SET);
                benchmark::DoNotOptimize(ours.target.constBits());
            }
            r.Stop();
            benchside::Expect(r, "the masked copy", benchside::ImageDigest(ours.target), kMaskDigest);
        },
        [&](benchside::Run& r) {
            r.Start();
            for (int i = 0; i < kBlits; ++i) {
                plain.dc->BitBlt(20, 20, kWidth, kHeight, *plain.source, 0, 0, SRCCOPY);
                benchmark::DoNotOptimize(plain.target.constBits());
            }
            r.Stop();
            benchside::Expect(r, "the plain copy", benchside::ImageDigest(plain.target), kPlainDigest);
        });
    times.Report(state);
}
BENCHMARK(BM_MaskBltAgainstBitBlt)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
