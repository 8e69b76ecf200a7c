// The spectrum and statistics graphs drawn into images and read out as a user sees them: stacked bars
// compared pixel for pixel with references the test draws itself, FFT cursors and read-outs, the Ln
// list, and a print to PDF read back with pdftotext.
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QPdfWriter>
#include <cmath>
#include <cstdio>

#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "graph/graph_spectrum.h"
#include "graph/graph_statistics.h"
#include "graph/spectrum_rules.h"
#include "platform/qt/painter_context.h"
#include "tests/support/test_env.h"
#include "values/axis.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"

using platform::PainterContext;

namespace {

const platform::Rect kSpectrumClient{0, 0, 600, 400};

// One data set of values over an element axis (a copy is made), with colour, bar flag and titles.
CDataSet* NewSet(const CAxis& axis, const std::vector<double>& values, std::uint32_t color,
                 const std::string& title, bool bar = true)
{
    auto* set = new CDataSet(CAxisLinear(1, 0.0, 1.0, CAxis::unitSecond));
    set->SetAt(0, std::make_unique<CZRDataVector>(axis, values.data()));
    set->SetIntAttribute("KEY_Power", 1);
    set->SetIntAttribute("KEY_Ratio", 1);
    set->SetStringAttribute("KEY_Title", title);
    set->SetStringAttribute("KEY_Title1", title + "1");
    set->m_color = color;
    set->m_bBar = bar ? 1 : 0;
    return set;
}

template <class G> struct GraphDoc {
    CDisplayDoc doc;
    G* graph = nullptr;
    GraphDoc()
    {
        auto g = std::make_unique<G>(&doc);
        graph = g.get();
        doc.SetGraph(std::move(g));
    }
    // Shows the sets over all their indices, levels lo..hi.
    void Show(const std::vector<CDataSet*>& sets, double lo, double hi)
    {
        for (CDataSet* s : sets)
            EXPECT_TRUE(doc.AddDataItem(s));
        doc.SetDisplayKind(2);
        doc.SetAxisMin(2, lo);
        doc.SetAxisMax(2, hi);
        const CAxis* axis = sets.front()->GetAt(0)->GetAxis();
        graph->SetIntervalMode(true);
        graph->SetDataRange(0, axis->GetCount() - 1);
        doc.SetAxisMin(3, axis->GetLowerEdge(0));
        doc.SetAxisMax(3, axis->GetUpperEdge(axis->GetCount() - 1));
    }
    QImage Paint(bool cursor = true, const platform::Rect& client = kSpectrumClient)
    {
        QImage img(client.right, client.bottom, QImage::Format_RGB32);
        img.fill(Qt::white);
        PainterContext dc(img);
        graph->FillBackground(dc, client);
        graph->Draw(dc, client);
        if (cursor)
            graph->DrawSelectionAndCursor(dc, client, true);
        return img;
    }
    std::string ReadOut()
    {
        std::string s;
        graph->GetReadOutText(s);
        return s;
    }
};

struct FFTDoc : GraphDoc<CGraphSpectrum> {
    CAxisLinear axis{FFT_LINE_COUNT, 0.0, 1.0, CAxis::unitHz};
    CFFTUnits units;
    explicit FFTDoc(const std::vector<std::vector<double>>& sets)
    {
        std::vector<CDataSet*> made;
        for (std::size_t k = 0; k < sets.size(); ++k)
            made.push_back(NewSet(axis, sets[k], k ? 0x0000FF : 0xFF0000, "S" + std::to_string(k)));
        units.SetScaling(0, 0, 0, 0, 0);
        graph->SetFFTMode(true);
        graph->SetFFTUnits(&units);
        Show(made, 0.0, 100.0);
    }
};

std::vector<double> Flat(double level)
{
    return std::vector<double>(FFT_LINE_COUNT, level);
}

} // namespace

TEST(SpectrumGraph, BarsStackAsLayersInsetAndStroked)
{
    // One band, three sets 50, 70, 60 over a level axis 0..100: a bar 30 pixels wide would be inset
    // 5; the plot here is wide, so the single bar is inset 10.
    const CAxisBarText axis({"1000"}, CAxis::unitHz);
    GraphDoc<CGraphSpectrum> g;
    const std::uint32_t colors[] = {0x0000FF, 0x00FF00, 0xFF0000};
    g.Show({NewSet(axis, {50.0}, colors[0], "a"), NewSet(axis, {70.0}, colors[1], "b"),
            NewSet(axis, {60.0}, colors[2], "c")},
           0.0, 100.0);
    const QImage img = g.Paint(false);
    const platform::Rect plot = g.graph->GetPlotRect();
    const int left = g.graph->XToPixel(-0.5, 0.0) + 10, right = g.graph->XToPixel(0.5, 0.0) - 10;
    const int y0 = g.graph->YToPixel(0.0, 0.0), y50 = g.graph->YToPixel(50.0, 0.0),
              y60 = g.graph->YToPixel(60.0, 0.0), y70 = g.graph->YToPixel(70.0, 0.0);
    // The reference: the same background, then the layers filled and stroked as the rules say.
    QImage ref = img.copy();
    {
        PainterContext dc(ref);
        const platform::Rect inner{left, y70, right, y0};
        dc.FillRect(inner, platform::Brush::Solid(0xFFFFFF));
        dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0));
        const struct {
            int top, bottom;
            std::uint32_t color;
        } layers[] = {{y50, y0, colors[0]}, {y60, y50, colors[2]}, {y70, y60, colors[1]}};
        for (const auto& l : layers) {
            dc.FillRect({left, l.top, right, l.bottom}, platform::Brush::Solid(l.color));
            dc.MoveTo(right, l.top);
            dc.LineTo(right, l.bottom);
        }
        dc.MoveTo(left, y70);
        dc.LineTo(right, y70);
    }
    // Only the bar's own pixels are compared (grid lines run behind it in both).
    for (int y = y70 - 2; y <= y0 + 1; ++y)
        for (int x = left - 2; x <= right + 2; ++x)
            ASSERT_EQ(img.pixel(x, y), ref.pixel(x, y)) << x << "," << y;
    // No stroke between the layers' tops except the topmost: the 60 layer's top row keeps its colour.
    EXPECT_EQ(QColor(img.pixel((left + right) / 2, y60)).red(), 0);
    EXPECT_EQ(g.graph->m_nBarsDrawn, 3);
    EXPECT_GT(plot.right, plot.left);
}

TEST(SpectrumGraph, NaNAndSpecialLevelsAndBadLabelsDrawWithoutHarm)
{
    const CAxisBarText axis({"", "x", "1000", "A"}, CAxis::unitHz);
    GraphDoc<CGraphSpectrum> g;
    g.graph->SetLoudnessContours(true);
    g.Show({NewSet(axis, {NAN, -327.0, 327.0, 60.0}, 0xFF, "a"),
            NewSet(axis, {1.0, NAN, 40.0, -326.0}, 0xFF00, "b")},
           0.0, 100.0);
    g.Paint();
    EXPECT_EQ(g.graph->GetContourLevel(0, 40.0), -326.0);
    EXPECT_EQ(g.graph->GetContourLevel(99, 40.0), -326.0);
    EXPECT_EQ(g.ReadOut(), ""); // cursor at a band without a label
    g.doc.SetIndexRange(0, 0, 3, 3);
    EXPECT_EQ(g.ReadOut(), "Cursor: (A)  a1=60.0 dB  b1=---");
    g.doc.SetIndexRange(0, 0, 2, 2);
    EXPECT_EQ(g.ReadOut(), "Cursor: 1000 Hz  a=+++  b=40.0 dB");
}

TEST(SpectrumGraph, FFTLinesBeyondTheGridDrawWithoutHarm)
{
    // 600 lines (more than 429) with NaN and special levels, cursors beyond the last line.
    GraphDoc<CGraphSpectrum> g;
    const CAxisLinear axis(600, 0.0, 1.0, CAxis::unitHz);
    std::vector<double> v(600, 40.0);
    v[3] = NAN;
    v[4] = 327.0;
    v[5] = -327.0;
    CFFTUnits units;
    g.graph->SetFFTMode(true);
    g.graph->SetFFTUnits(&units);
    g.Show({NewSet(axis, v, 0xFF, "a")}, 0.0, 100.0);
    g.doc.SetHarmonicCount(0, 100);
    g.doc.SetHarmonicCursor(100);
    g.doc.SetCorrectedFrequency(1);
    for (int mode : {0, 1, 2, 3, 4}) {
        g.doc.SetCursorMode(0, mode);
        for (int level : {0, 1, 2, 3})
            g.doc.SetIndexRange(0, level, 2, 599);
        g.Paint();
        const std::string s = g.ReadOut();
        EXPECT_EQ(s.rfind("Cursor:", 0), 0u) << mode;
    }
    g.graph->SetFFTDisplayMode(1);
    g.doc.SetCursorMode(0, 2);
    EXPECT_NE(g.ReadOut().find("Ltot=[---]"), std::string::npos); // a special level in the band
}

TEST(SpectrumGraph, FirstSetWithoutBarFlagDrawsAsHistory)
{
    const CAxisBarText axis({"100", "200", "400"}, CAxis::unitHz);
    GraphDoc<CGraphSpectrum> g;
    g.Show(
        {NewSet(axis, {50.0, 70.0, 60.0}, 0xFF, "a", false), NewSet(axis, {20.0, 30.0, 40.0}, 0xFF00, "b")},
        0.0, 100.0);
    QImage spectrum(600, 400, QImage::Format_RGB32), history(600, 400, QImage::Format_RGB32);
    spectrum.fill(Qt::white);
    history.fill(Qt::white);
    {
        PainterContext dc(spectrum);
        g.graph->Draw(dc, kSpectrumClient);
    }
    EXPECT_EQ(g.graph->m_nBarsDrawn, 0);
    {
        PainterContext dc(history);
        g.graph->CGraphHistory::Draw(dc, kSpectrumClient);
    }
    EXPECT_EQ(spectrum, history);
}

TEST(SpectrumGraph, HitRegionsIncludeTheTopMargin)
{
    GraphDoc<CGraphSpectrum> g;
    const platform::Rect m = g.graph->GetMargins();
    EXPECT_EQ(m, (platform::Rect{40, 17, 26, 20}));
    EXPECT_EQ(g.graph->HitTest(300, 5, kSpectrumClient), 1);
    EXPECT_EQ(g.graph->HitTest(300, 395, kSpectrumClient), 2);
    EXPECT_EQ(g.graph->HitTest(10, 100, kSpectrumClient), 3);
    EXPECT_EQ(g.graph->HitTest(590, 100, kSpectrumClient), 0);
    std::string name;
    g.graph->GetName(name);
    EXPECT_EQ(name, "Spectrum");
}

TEST(SpectrumGraph, FFTReadOutsDeltaBandHarmonicsAndReference)
{
    std::vector<double> a = Flat(20.0);
    a[100] = a[101] = a[102] = 60.0;
    FFTDoc f({a});
    f.doc.SetIndexRange(0, 0, 100, 100);
    f.doc.SetCursorMode(0, 2);
    f.doc.SetDeltaBandSymmetric(1);
    f.doc.SetIndexRange(0, 2, 100, 102);
    const std::string rect = f.ReadOut();
    EXPECT_NE(rect.find("Cursor: f=[4687.5]Hz L=[60.0]dB  "), std::string::npos) << rect;
    EXPECT_NE(rect.find(" Delta: Centre=4734.4Hz Width=93.8Hz Ltot=[64.8]dB  "), std::string::npos) << rect;
    f.graph->SetFFTWindowKind(FFT_WINDOW_HANNING);
    EXPECT_NE(f.ReadOut().find("Ltot=[63.0]"), std::string::npos);
    f.graph->SetFFTScaling(FFT_SCALING_PEAK);
    EXPECT_NE(f.ReadOut().find("Ltot=[---]"), std::string::npos);
    f.graph->SetFFTScaling(17); // outside the six scalings: no name, no crash
    f.Paint();
    EXPECT_EQ(f.graph->GetFFTYTitle(), "dB      (" + f.units.GetUnitText() + ")");

    // Harmonics: an 80-dB fundamental at line 40 and 60-dB harmonics at 80 and 120.
    std::vector<double> h = Flat(-327.0);
    h[40] = 80.0;
    h[80] = h[120] = 60.0;
    FFTDoc k({h});
    k.graph->SetFFTScaling(0);
    k.doc.SetCursorMode(0, 3);
    k.doc.SetHarmonicCount(0, 3);
    k.doc.SetHarmonicCursor(1);
    k.doc.SetIndexRange(0, 3, 40, 40);
    std::string s = k.ReadOut();
    EXPECT_NE(s.find(" Harmonic:  Fund=[1875.0]Hz  THD=[14.0]%  "), std::string::npos) << s;
    EXPECT_EQ(s.find("#"), std::string::npos);
    // The cursor at harmonic 2 (line 80): visited 2, 3, 1.
    k.doc.SetHarmonicCursor(2);
    k.doc.SetIndexRange(0, 3, 80, 80);
    s = k.ReadOut();
    EXPECT_NE(s.find("Fund=[1875.0]Hz #2=[3750.0]Hz  THD=[14.0]%"), std::string::npos) << s;
    // A harmonic beyond line 428 reads "---".
    k.doc.SetHarmonicCount(0, 20);
    EXPECT_NE(k.ReadOut().find("THD=[---]"), std::string::npos);

    // Reference cursor: level differences.
    k.doc.SetHarmonicCount(0, 3);
    k.doc.SetCursorMode(0, 1);
    k.doc.SetIndexRange(0, 0, 40, 40);
    k.doc.SetIndexRange(0, 1, 80, 80);
    s = k.ReadOut();
    EXPECT_NE(s.find(" Reference:  f=[3750.0]Hz Delta-L=[-20.0]dB  "), std::string::npos) << s;
}

TEST(SpectrumGraph, CorrectedFrequenciesAreMarked)
{
    // A Hanning peak between lines 100 and 101.
    std::vector<double> a = Flat(0.0);
    a[99] = 50.0;
    a[100] = 60.0;
    a[101] = 60.0;
    a[102] = 50.0;
    FFTDoc f({a});
    f.graph->SetFFTWindowKind(FFT_WINDOW_HANNING);
    f.doc.SetCorrectedFrequency(1);
    f.doc.SetIndexRange(0, 0, 100, 100);
    double freq = 0.0, level = 0.0;
    const int ok = f.graph->GetPeakAtLine(100, a.data(), int(a.size()), freq, level);
    ASSERT_EQ(ok, 1);
    EXPECT_GT(freq, f.graph->LineFrequency(100));
    EXPECT_LT(freq, f.graph->LineFrequency(101));
    const std::string s = f.ReadOut();
    EXPECT_NE(s.find("f=[c"), std::string::npos) << s;
    EXPECT_NE(s.find("L=[c"), std::string::npos) << s;
    f.doc.SetCorrectedFrequency(0);
    EXPECT_EQ(f.ReadOut().find("[c"), std::string::npos);
    // Outside the lines nothing is written.
    freq = level = -1.0;
    EXPECT_EQ(f.graph->GetPeakAtLine(429, a.data(), int(a.size()), freq, level), 0);
    EXPECT_EQ(f.graph->GetPeakAtLine(-1, a.data(), int(a.size()), freq, level), 0);
    EXPECT_EQ(freq, -1.0);
}

TEST(SpectrumGraph, DeltaBandDotsAndHarmonicLinesMatchAReference)
{
    FFTDoc f({Flat(40.0)});
    f.doc.SetIndexRange(0, 0, 10, 10);
    f.doc.SetCursorMode(0, 2);
    f.doc.SetIndexRange(0, 2, 200, 210);
    const QImage with = f.Paint(true);
    const QImage without = f.Paint(false);
    const platform::Rect plot = f.graph->GetPlotRect();
    const int x1 = f.graph->XToPixel(199.5, 0.0), x2 = f.graph->XToPixel(210.5, 0.0);
    QImage ref = without.copy();
    {
        PainterContext dc(ref);
        // The history graph's cursor first, drawn by the graph itself into the reference too.
        f.graph->CGraphHistory::DrawSelectionAndCursor(dc, kSpectrumClient, true);
        dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0));
        for (int x : {x1, x2}) {
            dc.MoveTo(x, plot.bottom);
            dc.LineTo(x, plot.top);
        }
        int row = 0;
        for (int y = plot.top + 1; y < plot.bottom; y += 2, ++row)
            for (int x = x1 + (row % 2 ? 3 : 1); x < x2; x += 4)
                dc.SetPixel(x, y, 0);
    }
    EXPECT_EQ(with, ref);
}

TEST(SpectrumGraph, CursorMoveRepaintsNoBar)
{
    FFTDoc f({Flat(40.0)});
    f.Paint(false);
    EXPECT_GT(f.graph->m_nBarsDrawn, 0);
    f.graph->m_nBarsDrawn = 0;
    QImage img(600, 400, QImage::Format_RGB32);
    PainterContext dc(img);
    f.doc.SetIndexRange(0, 0, 50, 50);
    f.graph->DrawSelectionAndCursor(dc, kSpectrumClient, true);
    EXPECT_EQ(f.graph->m_nBarsDrawn, 0);
}

TEST(StatisticsGraph, LnListReadOutAndRegions)
{
    // Classes of 1 dB from 30 to 90 dB.
    const CAxisLinear axis(60, 30.5, 1.0, CAxis::unitNone);
    std::vector<double> percent(60, 0.0);
    percent[30] = 12.5;
    GraphDoc<CGraphStatistics> g;
    g.Show({NewSet(axis, percent, 0xFF, "50% %s %n")}, 0.0, 20.0);
    const double levels[7] = {80.0, 75.0, 70.0, 60.0, 45.0, 40.0, -327.0};
    const double pct[7] = {1, 5, 10, 50, 90, 95, 99};
    g.graph->SetLnValues("Time", levels, pct, 7, "");
    EXPECT_EQ(g.graph->GetPrintTitle(), "Time");
    g.Paint();
    EXPECT_EQ(g.graph->m_nLnRowsDrawn, 7);
    // A low plot holds fewer rows.
    g.Paint(true, {0, 0, 600, 90});
    EXPECT_LT(g.graph->m_nLnRowsDrawn, 7);
    EXPECT_GT(g.graph->m_nLnRowsDrawn, 0);

    g.doc.SetIndexRange(0, 0, 30, 30);
    EXPECT_EQ(g.ReadOut(), "Cursor: [60.0 ; 61.0[ dB   50% %s %n: 12.5%   ");
    // The top margin hits nothing.
    EXPECT_EQ(g.graph->HitTest(300, 2, kSpectrumClient), 0);
    EXPECT_EQ(g.graph->HitTest(300, 200, kSpectrumClient), 1);
}

TEST(StatisticsGraph, PrintedToPdfHoldsTheTexts)
{
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext is missing";
    testenv::TempDir dir;
    const std::string pdf = (dir / "graphs.pdf").string();
    const CAxisLinear axis(60, 30.5, 1.0, CAxis::unitNone);
    GraphDoc<CGraphStatistics> stat;
    stat.Show({NewSet(axis, std::vector<double>(60, 1.0), 0xFF, "Dist")}, 0.0, 20.0);
    const double levels[7] = {80.0, 75.0, 70.0, 60.0, 45.0, 40.0, -327.0};
    const double pct[7] = {1, 5, 10, 50, 90, 95, 99};
    stat.graph->SetLnValues("Time", levels, pct, 7, "");
    FFTDoc fft({Flat(40.0)});
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(300);
        PainterContext dc(writer, platform::DeviceKind::Printer);
        const platform::Rect page{0, 0, writer.width(), writer.height() / 2};
        stat.graph->FillBackground(dc, page);
        stat.graph->Draw(dc, page);
        writer.newPage();
        fft.graph->FillBackground(dc, page);
        fft.graph->Draw(dc, page);
    }
    const std::string txt = (dir / "graphs.txt").string();
    ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + txt + "'").c_str()), 0);
    // pdftotext gives runs of blanks as one.
    auto squeeze = [](std::string t) {
        t.erase(std::unique(t.begin(), t.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                t.end());
        return t;
    };
    const std::string text = squeeze(testenv::ReadFileBytes(txt));
    // The Ln percentages in the locale's number form (a zero fraction is left out).
    for (const std::string& want :
         {std::string("Hz"), std::string("%"), std::string("L99 < 30.0 dB"), std::string("L50 = 60.0 dB"),
          std::string("L1 = 80.0 dB"), squeeze(fft.graph->GetFFTYTitle())})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

namespace {

// Paints like the screen and keeps the box of every text written (alignment and extent applied).
class TextBoxes : public PainterContext {
public:
    using PainterContext::PainterContext;
    std::vector<std::pair<std::string, QRect>> boxes;

    bool TextOut(int x, int y, std::string_view text) override
    {
        const platform::Size ext = GetTextExtent(text);
        const unsigned align = GetTextAlign();
        const int left = (align & platform::TA_CENTER) == platform::TA_CENTER ? x - ext.cx / 2
                         : (align & platform::TA_RIGHT)                       ? x - ext.cx
                                                                              : x;
        const int top = (align & platform::TA_BOTTOM) ? y - ext.cy : y;
        if (!text.empty())
            boxes.emplace_back(std::string(text), QRect(left, top, ext.cx, ext.cy));
        return PainterContext::TextOut(x, y, text);
    }
    QRect Box(const std::string& text) const
    {
        for (const auto& [t, r] : boxes)
            if (t == text)
                return r;
        return {};
    }
};

} // namespace

// The texts at the plot's corners keep clear of the axis labels: "%" above the top label of the
// percentage axis, "dB" beside the last label of the level axis.
TEST(StatisticsGraph, CornerTextsStayClearOfTheEndLabels)
{
    const CAxisLinear axis(60, 30.5, 1.0, CAxis::unitNone);
    GraphDoc<CGraphStatistics> g;
    g.Show({NewSet(axis, std::vector<double>(60, 1.0), 0xFF, "Level")}, 0.0, 100.0);
    const double levels[7] = {80.0, 75.0, 70.0, 60.0, 45.0, 40.0, 35.0};
    const double pct[7] = {1, 5, 10, 50, 90, 95, 99};
    g.graph->SetLnValues("Time", levels, pct, 7, "");
    for (const platform::Rect client : {kSpectrumClient, platform::Rect{0, 0, 340, 220}}) {
        QImage img(client.right, client.bottom, QImage::Format_RGB32);
        TextBoxes dc(img);
        g.graph->FillBackground(dc, client);
        const QRect percent = dc.Box("%"), top = dc.Box("100"), dB = dc.Box("dB"), last = dc.Box("90");
        ASSERT_FALSE(percent.isNull());
        ASSERT_FALSE(top.isNull()) << "the percentage axis is labelled up to 100";
        EXPECT_FALSE(percent.intersects(top)) << "\"%\" at " << percent.y() << ", \"100\" at " << top.y();
        EXPECT_GE(top.top(), g.graph->GetPlotRect().top) << "the top label stays beside the axis";
        ASSERT_FALSE(dB.isNull());
        if (!last.isNull()) {
            EXPECT_FALSE(dB.intersects(last)) << "\"dB\" at " << dB.x() << ", \"90\" at " << last.x();
        }
    }
}

// In a narrow pane the Ln list keeps off the plot and the axis labels: where the list does not fit
// beside a plot, it is left out and the plot keeps the width; a wide pane shows it right of the plot.
TEST(StatisticsGraph, TheLnListKeepsOffThePlotAndItsLabelsInANarrowPane)
{
    const CAxisLinear axis(60, 30.5, 1.0, CAxis::unitNone);
    GraphDoc<CGraphStatistics> g;
    g.Show({NewSet(axis, std::vector<double>(60, 1.0), 0xFF, "Level")}, 0.0, 100.0);
    const double levels[7] = {80.0, 75.0, 70.0, 60.0, 45.0, 40.0, 35.0};
    const double pct[7] = {1, 5, 10, 50, 90, 95, 99};
    g.graph->SetLnValues("Time", levels, pct, 7, "");
    for (int width : {114, 124, 134, 144, 154, 180, 240, 600}) {
        SCOPED_TRACE(width);
        const platform::Rect client{0, 0, width, 300};
        QImage img(client.right, client.bottom, QImage::Format_RGB32);
        TextBoxes dc(img);
        g.graph->FillBackground(dc, client);
        const platform::Rect plot = g.graph->GetPlotRect();
        EXPECT_GT(plot.right, plot.left) << "a plot is left";
        std::vector<std::pair<std::string, QRect>> list, labels; // the axis labels, "%" and "dB"
        for (const auto& [text, box] : dc.boxes)
            (text[0] == 'L' || text == "=" || text.find(" dB") != std::string::npos ? list : labels)
                .emplace_back(text, box);
        const QRect plotBox(plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);
        for (const auto& [text, box] : list) {
            EXPECT_FALSE(box.intersects(plotBox)) << text << " over the plot";
            for (const auto& [label, at] : labels)
                EXPECT_FALSE(box.intersects(at)) << text << " over the label " << label;
            EXPECT_LE(box.right(), width) << text << " cut at the edge";
        }
        if (g.graph->m_nLnRowsDrawn > 0) {
            EXPECT_GE(g.graph->m_rcLnList.left, plot.right);
        } else {
            EXPECT_LT(width, 200) << "a wide pane shows the list";
        }
        if (width >= g.graph->GetListMarginWidth() + 60) {
            EXPECT_EQ(g.graph->m_nLnRowsDrawn, 7) << "the list where the pane has its need";
        }
    }
}

// The axis title of an FFT spectrum stands (FFT y title length + 1) character widths right of the plot's
// left edge, the length counted in characters: "µ" is one.
TEST(SpectrumGraph, TheAxisTitleFollowsTheFFTTitleByItsCharacters)
{
    FFTDoc f({Flat(50.0)});
    f.graph->SetAxisTitles("Spectrum A", "");
    QImage img(kSpectrumClient.right, kSpectrumClient.bottom, QImage::Format_RGB32);
    img.fill(Qt::white);
    TextBoxes dc(img);
    f.graph->FillBackground(dc, kSpectrumClient);
    ASSERT_EQ(f.graph->GetFFTYTitle(), "dB RMS     (re 20\u00B5Pa)");
    const QRect title = dc.Box("Spectrum A");
    ASSERT_FALSE(title.isNull());
    EXPECT_EQ(title.left(), f.graph->GetPlotRect().left + 22 * f.graph->GetCharWidth());

    // A level title of 11 characters (12 bytes) is centred 1.5 character widths left of the plot.
    f.graph->SetFFTMode(false);
    f.graph->SetTitle("dB re 20\u00B5Pa");
    TextBoxes band(img);
    f.graph->FillBackground(band, kSpectrumClient);
    const QRect level = band.Box("dB re 20\u00B5Pa");
    ASSERT_FALSE(level.isNull());
    const int width = band.GetTextExtent("dB re 20\u00B5Pa").cx;
    EXPECT_EQ(level.left(), f.graph->GetPlotRect().left - 3 * f.graph->GetCharWidth() / 2 - width / 2);
}

TEST(SpectrumGraph, EngineeringListsOfOnlyDashesCloseInDecibels)
{
    // Engineering display: a list closes with the unit text only when it holds an engineering value.
    std::vector<double> a = Flat(40.0);
    a[120] = -327.0;
    FFTDoc f({a});
    f.graph->SetFFTDisplayMode(1);
    f.doc.SetIndexRange(0, 0, 100, 100);
    f.doc.SetIndexRange(0, 2, 100, 102);
    const std::string unit = "]" + f.units.GetUnitText() + "  ";
    struct Case {
        int mode, referenceLine, scaling;
        std::string list;
    } cases[] = {
        {1, 110, 0, "Delta-L=[0.00" + unit},
        {1, 120, 0, "Delta-L=[---]dB  "}, // a special level at the reference line
        {2, 0, 0, "Ltot=[3.46m" + unit},
        {2, 0, FFT_SCALING_PEAK, "Ltot=[---]dB  "},
    };
    for (const Case& c : cases) {
        f.doc.SetCursorMode(0, c.mode);
        f.doc.SetIndexRange(0, 1, c.referenceLine, c.referenceLine);
        f.graph->SetFFTScaling(c.scaling);
        const std::string s = f.ReadOut();
        EXPECT_NE(s.find("L=[2.00m" + unit), std::string::npos) << s;
        EXPECT_NE(s.find(c.list), std::string::npos) << s;
    }
}
