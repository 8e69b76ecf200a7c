// 800 cell texts through the grid's text routine into a 1280 x 800 image, beside the same texts
// drawn with QPainter::drawText at the same places, alternating in the same iterations; each image
// checked against the one stored (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include "bench/image_digest.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "platform/qt/painter_context.h"

namespace {

// The one QGuiApplication of the process, built on the first call and kept by the function's
// static, since Qt needs it before fonts and text drawing work.
QGuiApplication& App()
{
    // Static because QGuiApplication keeps a reference to argc and uses argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "grid_ui_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        // std::to_string rounds to six decimals before the cut to four characters, so i = 3 gives
        // "40.300000" and then "40.3 dB". From i = 600 the value has three whole digits, and
        // "100.000000" becomes "100. dB". The stored digests depend on these exact texts.
        for (int i = 0; i < 800; ++i)
            t.push_back(std::to_string(40.0 + i * 0.1).substr(0, 4) + " dB");
        return t;
    }();
    return texts;
}

// The digests of the images each side draws.
constexpr std::uint64_t kOursDigest = 0x99780e04057addf3;
constexpr std::uint64_t kPlainDigest = 0x88532cee33948ad3;

void BM_GridDrawTextAgainstQPainter(benchmark::State& state)
{
    App();
    QImage image(1280, 800, QImage::Format_RGB32), plainImage(1280, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    plainImage.fill(Qt::white);
    CGXDrawingAndFormatting* helpers = GXGetDrawingAndFormatting();
    QFont font("Arial");
    font.setPixelSize(11);
    // Converted ahead of the timed part, so the QPainter side is not charged for making QStrings.
    std::vector<QString> texts;
    for (const std::string& t : Texts())
        texts.push_back(QString::fromStdString(t));
    // 800 texts drawn.
    benchside::SideBySide times(benchside::FloorMs(0, 800.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            // Cleared before the timer starts; text left from the last iteration would otherwise
            // blend with the new and change the digest.
            image.fill(Qt::white);
            r.Start();
            platform::PainterContext dc(image);
            dc.SelectFont(platform::Font(-11, 400, false, "Arial"));
            dc.SetBkMode(platform::TRANSPARENT);
            for (int i = 0; i < 800; ++i) {
                // Twenty cells of 64 x 20 pixels per line and forty lines fill the image: i = 799
                // lands at x = 1216, y = 780.
                const int x = (i % 20) * 64, y = (i / 20) * 20;
                helpers->DrawText(dc, Texts()[static_cast<std::size_t>(i)],
                                  platform::Rect{x, y, x + 63, y + 19},
                                  platform::DT_RIGHT | platform::DT_VCENTER, nullptr);
            }
            r.Stop();
            benchside::Expect(r, "the grid's texts", benchside::ImageDigest(image), kOursDigest);
        },
        [&](benchside::Run& r) {
            plainImage.fill(Qt::white);
            r.Start();
            QPainter painter(&plainImage);
            painter.setFont(font);
            for (int i = 0; i < 800; ++i) {
                const int x = (i % 20) * 64, y = (i / 20) * 20;
                painter.drawText(QRect(x, y, 64, 20), Qt::AlignRight | Qt::AlignVCenter,
                                 texts[static_cast<std::size_t>(i)]);
            }
            // Ends painting inside the timed part and before the digest reads the image.
            painter.end();
            r.Stop();
            benchside::Expect(r, "QPainter's texts", benchside::ImageDigest(plainImage), kPlainDigest);
        });
    times.Report(state);
    state.SetItemsProcessed(state.iterations() * 800);
}
BENCHMARK(BM_GridDrawTextAgainstQPainter)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
