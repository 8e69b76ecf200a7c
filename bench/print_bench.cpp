// Printing: a 10,000 x 10 grid printout laid out and recorded as pictures beside measuring each of
// its cells once in the same font; paging a 10,000-line report beside QTextDocument laying out the
// same text at the same width and font. Each pair alternates in the same iterations
// (bench/side_by_side.h); each side's result is checked.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFont>
#include <QTextDocument>
#include <QTextOption>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/grid_printout.h"
#include "app/report_page.h"
#include "views/ui/print_devices.h"
#include "platform/muldiv.h"
#include "platform/qt/painter_context.h"

using namespace platform;

namespace {

constexpr int kRows = 10000, kColumns = 10;

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "print_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    static bool installed = (InstallPrintDevices(), true);
    (void)installed;
}

const std::vector<std::string>& Rows()
{
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> out{"", ""};
        for (int r = 0; r < kRows; ++r) {
            std::string row;
            for (int c = 0; c < kColumns; ++c)
                row += (c ? "\t" : "") + std::to_string(r * 37 % 1000 + c) + (c % 3 ? ".5 dB" : " s");
            out.push_back(row);
        }
        return out;
    }();
    return rows;
}

// The digests of each side's result: the printout's page count, the sum of the cells' widths, the
// report's page count.
constexpr std::uint64_t kPrintoutDigest = 0xcae77f721618dda1;
constexpr std::uint64_t kExtentsDigest = 0x1af3b6ffafe7c320;
constexpr std::uint64_t kReportDigest = 0xb0bdd07585605efa;

// Ours: the whole printout, laid out and every page recorded (no printer: 254 pixels per inch),
// beside each cell measured once with the same font on the same device, alternating in the same
// iterations (bench/side_by_side.h).
void BM_GridPrintoutRecordedAgainstMeasuringEveryCell(benchmark::State& state)
{
    EnsureApp();
    auto dc = CPrintout::s_screenDevice(254);
    dc->SelectFont(Font(-MulDiv(254, 10, 72), FW_NORMAL, false, "Arial"));
    std::size_t pages = 0;
    // 100,000 texts measured.
    benchside::SideBySide times(benchside::FloorMs(0, 100000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            CGridPrintout printout;
            printout.m_margins = PrintMargins{};
            printout.m_strTitle = "Bench";
            printout.m_rows = Rows();
            printout.m_nColumns = kColumns;
            printout.m_nFixedColumns = 1;
            std::vector<Picture> out;
            printout.CopyAsMetafile(out);
            pages = out.size();
            benchmark::DoNotOptimize(out.data());
            r.Stop();
            benchside::Expect(r, "the printout's pages", benchside::Digest().Number(pages), kPrintoutDigest);
        },
        [&](benchside::Run& r) {
            r.Start();
            long long total = 0;
            for (const std::string& row : Rows()) {
                std::size_t start = 0;
                while (true) {
                    std::size_t tab = row.find('\t', start);
                    total += dc->GetTextExtent(std::string_view(row).substr(start, tab - start)).cx;
                    if (tab == std::string::npos)
                        break;
                    start = tab + 1;
                }
            }
            benchmark::DoNotOptimize(total);
            r.Stop();
            benchside::Expect(r, "the cells' widths", benchside::Digest().Number(total), kExtentsDigest);
        });
    times.Report(state);
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_GridPrintoutRecordedAgainstMeasuringEveryCell)->Unit(benchmark::kMillisecond)->Iterations(7);

const ReportDocument& Report()
{
    static const ReportDocument report = [] {
        ReportDocument r;
        std::string text;
        for (int i = 0; i < 10000; ++i)
            text += "Line " + std::to_string(i) + "\tLAeq\t" + std::to_string(40 + i % 50) +
                    ".3 dB measured at the north gate of the harbour site\r\n";
        r.AppendText(text);
        return r;
    }();
    return report;
}

// Ours: the report paged on an A4 page at 150 pixels per inch with the default margins, beside
// QTextDocument laying out the same text at the same width in the same font, alternating in the same
// iterations; the report's page count is checked against the one stored, the document must hold every
// line.
void BM_PaginateReportAgainstQTextDocument(benchmark::State& state)
{
    EnsureApp();
    auto dc = PainterContext::CreateImageContext(1240, 1754, 150, 150);
    ReportPageGeometry g;
    std::size_t pages = 0;
    QString text = QString::fromStdString(Report().PlainText()).replace("\r\n", "\n");
    QImage device(1240, 1754, QImage::Format_RGB32);
    device.setDotsPerMeterX(static_cast<int>(150 / 0.0254));
    device.setDotsPerMeterY(static_cast<int>(150 / 0.0254));
    // The width between the default margins (1 inch left, half an inch right) of A4 at 150 ppi.
    const double width = MulDiv(11906 - 720, 150, 1440) - MulDiv(1440, 150, 1440);
    // 10,000 lines laid out.
    benchside::SideBySide times(benchside::FloorMs(0, 10000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            pages = PaginateReport(*dc, Report(), g).size();
            benchmark::DoNotOptimize(pages);
            r.Stop();
            benchside::Expect(r, "the report's pages", benchside::Digest().Number(pages), kReportDigest);
        },
        [&](benchside::Run& r) {
            r.Start();
            QTextDocument doc;
            doc.documentLayout()->setPaintDevice(&device);
            QFont font("Liberation Sans");
            font.setPixelSize(MulDiv(200, 150, 1440));
            doc.setDefaultFont(font);
            doc.setDocumentMargin(0);
            doc.setPlainText(text);
            doc.setTextWidth(width);
            const double height = doc.documentLayout()->documentSize().height();
            benchmark::DoNotOptimize(height);
            r.Stop();
            if (doc.blockCount() < 10000 || !(height > 0))
                r.Fail("the document did not lay out every line");
        });
    times.Report(state);
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_PaginateReportAgainstQTextDocument)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace
