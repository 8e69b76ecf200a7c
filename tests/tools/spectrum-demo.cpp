// Shows the spectrum, statistics and Nyquist graphs with made-up data, one window each, and the
// "Cursors" page; with an output folder it also saves each window as a PNG (grabbed from the screen)
// and prints all four graphs to "graphs.pdf" there.
//
//   spectrum-demo [OUTPUT-FOLDER]
// (with a folder, run it on a screen at least 3,200 x 1,000 pixels large, e.g. under xvfb-run)
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/utilities.h"
#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "graph/graph_nyquist.h"
#include "graph/graph_spectrum.h"
#include "graph/graph_statistics.h"
#include "graph/ui/cursor_page.h"
#include "platform/qt/painter_context.h"
#include "platform/qt/property_sheet.h"
#include "values/axis.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"
#include "tests/tools/tool_options.h"

namespace {

// Each graph has a builder that makes up values, wraps them in a CDataSet and returns a
// CDisplayDoc set up with ranges and cursors. A GraphWindow then owns that document and paints it,
// through the same Paint() for the screen and for the PDF. Main builds the four windows and the
// cursor sheet, then either leaves them to the user or lets timers grab, print and quit. NewSet()
// makes the one-entry sets for the three builders with real-valued data; Nyquist() builds its
// complex set itself.
CDataSet* NewSet(const CAxis& axis, const std::vector<double>& values, std::uint32_t color,
                 const std::string& title)
{
    auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
    set->SetAt(0, std::make_unique<CZRDataVector>(axis, values.data()));
    set->SetIntAttribute("KEY_Power", 1);
    set->SetIntAttribute("KEY_Ratio", 1);
    set->SetStringAttribute("KEY_Title", title);
    set->SetStringAttribute("KEY_Title1", title);
    set->m_color = color;
    set->m_bBar = 1;
    return set;
}

// A window that paints one graph of its display document.
class GraphWindow : public QWidget {
public:
    GraphWindow(const QString& title, std::unique_ptr<CDisplayDoc> doc) : m_doc(std::move(doc))
    {
        setWindowTitle(title);
        resize(760, 460);
    }
    // The order matters: the background would cover the graph, and the selection and cursor must
    // lie on top. The rectangle comes from the caller, so one method serves both a window and a
    // printed page.
    void Paint(platform::DrawingContext& dc, const platform::Rect& r)
    {
        CGraph* g = m_doc->GetGraph();
        g->FillBackground(dc, r);
        g->Draw(dc, r);
        g->DrawSelectionAndCursor(dc, r, true);
    }
    CDisplayDoc& doc() { return *m_doc; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        platform::PainterContext dc(*this);
        Paint(dc, {0, 0, width(), height()});
    }

private:
    std::unique_ptr<CDisplayDoc> m_doc;
};

// Axis 2 gets the value limits and axis 3 the outer edges of the first and last class, so that the
// end bars show whole. The data range is inclusive: 32 bands give 0 to 31.
void ShowAll(CDisplayDoc& doc, CGraphHistory& g, const CAxis& axis, double lo, double hi)
{
    doc.SetDisplayKind(2);
    doc.SetAxisMin(2, lo);
    doc.SetAxisMax(2, hi);
    g.SetIntervalMode(true);
    g.SetDataRange(0, axis.GetCount() - 1);
    doc.SetAxisMin(3, axis.GetLowerEdge(0));
    doc.SetAxisMax(3, axis.GetUpperEdge(axis.GetCount() - 1));
}

std::unique_ptr<CDisplayDoc> BandSpectrum()
{
    // 32 labels: indices 0 to 29 are the bands, 30 and 31 the "A" and "L" bars, which the value
    // formula below tests with i >= 30.
    static const char* labels[] = {"25",   "31.5", "40",    "50",    "63",    "80",    "100",  "125",
                                   "160",  "200",  "250",   "315",   "400",   "500",   "630",  "800",
                                   "1000", "1250", "1600",  "2000",  "2500",  "3150",  "4000", "5000",
                                   "6300", "8000", "10000", "12500", "16000", "20000", "A",    "L"};
    const CAxisBarText axis(std::vector<std::string>(std::begin(labels), std::end(labels)), CAxis::unitHz);
    auto doc = std::make_unique<CDisplayDoc>();
    auto g = std::make_unique<CGraphSpectrum>(doc.get());
    // Taken before the pointer is moved into the document; the graph itself stays where it is, so
    // the reference holds as long as the document keeps it.
    CGraphSpectrum& graph = *g;
    doc->SetGraph(std::move(g));
    const std::uint32_t colors[] = {0x0000C0, 0x00A000, 0xC00000, 0x00C0C0};
    const char* names[] = {"LZeq", "LZFmax", "LZFmin", "LZ90"};
    for (int k = 0; k < 4; ++k) {
        std::vector<double> v;
        // Each curve lies 6 lower than the one before and is shifted in phase. The values stay
        // between 25 (55 - 12 - 18) and 77 (55 + 12 + 10), inside the 0 to 100 shown.
        for (int i = 0; i < axis.GetCount(); ++i)
            v.push_back(55.0 + 12.0 * std::sin(i * 0.35 + k) - 6.0 * k + (i >= 30 ? 10.0 : 0.0));
        doc->AddDataItem(NewSet(axis, v, colors[k], names[k]));
    }
    ShowAll(*doc, graph, axis, 0.0, 100.0);
    graph.SetLoudnessContours(true);
    graph.SetAxisTitles("1/3 octave", "");
    // Index 16 is the "1000" band.
    doc->SetIndexRange(0, 0, 16, 16);
    return doc;
}

CFFTUnits& Units()
{
    // Static, because the graph is given its address and goes on being used after the builder has
    // returned.
    static CFFTUnits units;
    units.SetScaling(0, 0, 0, 0, 0);
    return units;
}

std::unique_ptr<CDisplayDoc> FFTSpectrum()
{
    const CAxisLinear axis(FFT_LINE_COUNT, 0.0, 1.0, CAxis::unitHz);
    auto doc = std::make_unique<CDisplayDoc>();
    auto g = std::make_unique<CGraphSpectrum>(doc.get());
    CGraphSpectrum& graph = *g;
    doc->SetGraph(std::move(g));
    std::vector<double> v(FFT_LINE_COUNT);
    for (int i = 0; i < FFT_LINE_COUNT; ++i)
        v[i] = 30.0 + 5.0 * std::sin(i * 0.7);
    for (int h = 1; h <= 10; ++h)
        v[std::size_t(21 * h)] = 85.0 - 4.0 * h;
    doc->AddDataItem(NewSet(axis, v, 0xC00000, "FFT"));
    graph.SetFFTMode(true);
    graph.SetFFTUnits(&Units());
    ShowAll(*doc, graph, axis, 0.0, 100.0);
    doc->SetCursorMode(0, 3);
    doc->SetHarmonicCount(0, 10);
    doc->SetHarmonicCursor(1);
    doc->SetIndexRange(0, 0, 21, 21);
    doc->SetIndexRange(0, 3, 21, 21);
    return doc;
}

// The graph receives raw pointers into the caller's two vectors, so the caller keeps them alive
// and unchanged in size for as long as the graph may read them.
std::unique_ptr<CDisplayDoc> Distribution(std::vector<double>& levels, std::vector<double>& percentages)
{
    const CAxisLinear axis(80, 20.5, 1.0, CAxis::unitNone);
    auto doc = std::make_unique<CDisplayDoc>();
    auto g = std::make_unique<CGraphStatistics>(doc.get());
    CGraphStatistics& graph = *g;
    doc->SetGraph(std::move(g));
    std::vector<double> v;
    // A bell with its top of 8.0 at class 35, falling to about 2.9 eight classes to either side,
    // so it fits the 0 to 10 range.
    for (int i = 0; i < axis.GetCount(); ++i)
        v.push_back(8.0 * std::exp(-std::pow((i - 35) / 8.0, 2.0)));
    doc->AddDataItem(NewSet(axis, v, 0xC00000, "LAF"));
    ShowAll(*doc, graph, axis, 0.0, 10.0);
    double ln[LN_VALUE_COUNT];
    GetLnSettings(ln);
    percentages.assign(ln, ln + LN_VALUE_COUNT);
    // Needs at least LN_VALUE_COUNT entries, since that count is passed with the pointer below.
    levels = {66.0, 63.0, 61.2, 55.0, 48.8, 47.0, -327.0};
    graph.SetLnValues("Time", levels.data(), percentages.data(), LN_VALUE_COUNT, "");
    doc->SetIndexRange(0, 0, 40, 40);
    return doc;
}

std::unique_ptr<CDisplayDoc> Nyquist()
{
    std::vector<CComplex> z;
    for (int i = 0; i < 200; ++i) {
        const double w = 0.05 * i;
        // The curve starts at 1 + 0j. The divisor is never zero: its imaginary part vanishes only
        // at w = 0, where the real part is 1. The magnitude peaks at about 1.47 near i = 31, well
        // inside the limits of -3 to 3 and next to the first cursor at 30.
        z.push_back(CComplex(1.0, 0.0) / CComplex(1.0 - 0.3 * w * w, 0.4 * w));
    }
    auto doc = std::make_unique<CDisplayDoc>();
    auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
    set->SetAt(0, std::make_unique<CZRDataVector>(CAxisLinear(200, 0.0, 1.0, CAxis::unitHz), z.data()));
    set->SetIntAttribute("KEY_Power", 1);
    set->SetIntAttribute("KEY_Ratio", 0);
    set->SetStringAttribute("KEY_Title", "Transfer function");
    doc->AddDataItem(set);
    doc->SetDisplayKind(4);
    doc->SetNyquistPoints(0);
    doc->SetAxisMin(0, 0.0);
    doc->SetAxisMax(0, 200.0);
    doc->SetAxisMin(2, -3.0);
    doc->SetAxisMax(2, 3.0);
    doc->SetCursorMode(0, 1);
    doc->SetIndexRange(0, 0, 30, 30);
    doc->SetIndexRange(0, 1, 60, 60);
    return doc;
}

} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: spectrum-demo [OUT_DIR]\n"
                                 "Shows the spectrum, distribution and Nyquist graphs, or writes them as images\n"
                                 "into OUT_DIR.\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage, {}, tooloptions::kQt); status >= 0)
        return status;
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Declared before the windows and so destroyed after them, because the distribution graph was
    // given pointers into both.
    std::vector<double> levels, percentages;
    std::vector<std::unique_ptr<GraphWindow>> windows;
    windows.push_back(std::make_unique<GraphWindow>("Band spectrum", BandSpectrum()));
    windows.push_back(std::make_unique<GraphWindow>("FFT spectrum", FFTSpectrum()));
    windows.push_back(std::make_unique<GraphWindow>("Distribution", Distribution(levels, percentages)));
    windows.push_back(std::make_unique<GraphWindow>("Nyquist", Nyquist()));
    // Matched to the windows by index, so the order must follow the push_back calls above.
    const char* files[] = {"band-spectrum.png", "fft-spectrum.png", "distribution.png", "nyquist.png"};
    // Side by side, so that each can be grabbed from the screen whole.
    int x = 0;
    for (auto& w : windows) {
        w->move(x, 0);
        w->show();
        // Windows 760 wide at steps of 800 leave gaps of 40; the last one ends at 3160.
        x += 800;
    }
    platform::PropertySheet sheet("Spectrum Properties");
    CCursorProperties page;
    // The same cursor type, harmonic count and harmonic as FFTSpectrum() sets.
    page.m_nCursorType = 3;
    page.m_nHarmonicCount = 10;
    page.m_nCursorAtHarmonic = 1;
    sheet.AddPage(&page);
    if (out.isEmpty()) {
        sheet.show();
        return app.exec();
    }
    // Queued so that the modal sheet opens once app.exec() runs; its own event loop still delivers
    // the 800 ms timer below. At y = 520 it lies under the 460 high graphs.
    QTimer::singleShot(0, [&] {
        sheet.move(0, 520);
        sheet.DoModal();
    });
    QTimer::singleShot(800, [&] {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            windows[i]->raise();
            // Lets the raise and any repaint be handled before the grab, which copies what the
            // screen shows.
            QApplication::processEvents();
            QScreen* screen = windows[i]->screen();
            screen->grabWindow(windows[i]->winId()).save(out + "/" + files[i]);
        }
        sheet.screen()->grabWindow(sheet.winId()).save(out + "/cursors-page.png");
        QPdfWriter writer(out + "/graphs.pdf");
        writer.setResolution(300);
        {
            // The inner block ends the painting context before the writer goes and before the
            // program is told to quit.
            platform::PainterContext dc(writer, platform::DeviceKind::Printer);
            for (std::size_t i = 0; i < windows.size(); ++i) {
                // The writer already starts on a first page, so a new one is needed only between
                // graphs: four graphs, four pages, each using the upper half.
                if (i)
                    writer.newPage();
                windows[i]->Paint(dc, {0, 0, writer.width(), writer.height() / 2});
            }
        }
        // Closes the modal sheet so that its DoModal() can return; quit() then ends the outer
        // loop.
        sheet.PressCancel();
        app.quit();
    });
    return app.exec();
}
