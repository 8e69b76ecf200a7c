// Printing: a 10,000 x 10 grid printout laid out and recorded as pictures beside measuring each of
// its cells once in the same font; paging a 10,000-line report beside QTextDocument laying out the
// same text at the same width and font.
#include <benchmark/benchmark.h>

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

// Ours: the whole printout, laid out and every page recorded (no printer: 254 pixels per inch).
void BM_GridPrintoutRecorded(benchmark::State& state)
{
    EnsureApp();
    std::size_t pages = 0;
    for (auto _ : state) {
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
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_GridPrintoutRecorded)->Unit(benchmark::kMillisecond);

// The baseline: each cell measured once with the same font on the same device.
void BM_MeasureEveryCellOnce(benchmark::State& state)
{
    EnsureApp();
    auto dc = CPrintout::s_screenDevice(254);
    dc->SelectFont(Font(-MulDiv(254, 10, 72), FW_NORMAL, false, "Arial"));
    for (auto _ : state) {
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
    }
}
BENCHMARK(BM_MeasureEveryCellOnce)->Unit(benchmark::kMillisecond);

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

// Ours: the report paged on an A4 page at 150 pixels per inch with the default margins.
void BM_PaginateReport(benchmark::State& state)
{
    EnsureApp();
    auto dc = PainterContext::CreateImageContext(1240, 1754, 150, 150);
    ReportPageGeometry g;
    std::size_t pages = 0;
    for (auto _ : state) {
        pages = PaginateReport(*dc, Report(), g).size();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_PaginateReport)->Unit(benchmark::kMillisecond);

// The baseline: QTextDocument laying out the same text at the same width in the same font.
void BM_QTextDocumentLayout(benchmark::State& state)
{
    EnsureApp();
    QString text = QString::fromStdString(Report().PlainText()).replace("\r\n", "\n");
    QImage device(1240, 1754, QImage::Format_RGB32);
    device.setDotsPerMeterX(static_cast<int>(150 / 0.0254));
    device.setDotsPerMeterY(static_cast<int>(150 / 0.0254));
    // The width between the default margins (1 inch left, half an inch right) of A4 at 150 ppi.
    const double width = MulDiv(11906 - 720, 150, 1440) - MulDiv(1440, 150, 1440);
    for (auto _ : state) {
        QTextDocument doc;
        doc.documentLayout()->setPaintDevice(&device);
        QFont font("Liberation Sans");
        font.setPixelSize(MulDiv(200, 150, 1440));
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        doc.setPlainText(text);
        doc.setTextWidth(width);
        benchmark::DoNotOptimize(doc.documentLayout()->documentSize().height());
    }
}
BENCHMARK(BM_QTextDocumentLayout)->Unit(benchmark::kMillisecond);

} // namespace
