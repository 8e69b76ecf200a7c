/*
 * Shows the levels of the document's data sets over a band or FFT line axis, as bars, as the base
 * class's curve or as both, and words the cursor values as text. FillBackground comes first: it
 * measures the font, lays out the plot and draws axes, contours and titles, and the bar drawing
 * reuses its character sizes and, for a metafile, its layout. Draw then adds the data and
 * DrawSelectionAndCursor the FFT cursors. Cursor drawing and read-out take index ranges from the
 * document and share GetPeakAtLine and the harmonic formula, so that lines and text agree.
 */
#include "graph/graph_spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/contrast_colors.h"
#include "app/main_app.h"
#include "app/utilities.h"
#include "graph/auto_vector.h"
#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "graph/spectrum_rules.h"
#include "platform/drawing_context.h"
#include "values/axis.h"
#include "values/db_value.h"
#include "values/engineering_number.h"
#include "graph/data_set.h"

IMPLEMENT_ARCHIVE_SERIAL(CGraphSpectrum, CGraphHistory, 1)

namespace {

// The listening condition the user chose for the equal-loudness contours.
bool DiffuseField()
{
    return GetMainApp().GetProfileInt("Settings", "ISO_DIFFUSE", 0, false, true) != 0;
}

// The format must take exactly one double. Text longer than 63 characters is cut off by snprintf.
std::string Printf(const char* format, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// A level as a 1/100 dB code, truncated; NaN and levels beyond the code range give the undefined code.
std::int16_t LevelCode(double level)
{
    const double c = std::trunc(level * 100.0);
    // The negated test also catches NaN, which then fails the comparison below and becomes the
    // undefined code. A level of 400 gives 40000 and the over-range code, -400 the undefined code,
    // and 60.129 the code 6012.
    if (!(c > -32768.0 && c < 32767.0))
        return c >= 32767.0 ? FFT_CODE_OVER_RANGE : FFT_CODE_UNDEFINED;
    return static_cast<std::int16_t>(c);
}

// " " + opening + items (a space between them) + closing.
std::string List(const std::string& opening, const std::vector<std::string>& items,
                 const std::string& closing)
{
    // List("f=[", {"a", "b"}, "]Hz") gives " f=[a b]Hz"; without items the brackets stay empty.
    std::string s = " " + opening;
    for (std::size_t i = 0; i < items.size(); ++i)
        s += (i ? " " : "") + items[i];
    return s + closing;
}

// The number of characters of a text (not of its bytes: "µ" and "²" are one character each).
std::size_t CharacterCount(const std::string& text)
{
    // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 marks the continuation
    // of a character. "µ" is C2 B5: C2 counts, B5 does not.
    return std::size_t(std::count_if(
        text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

// Null for a null axis as well as for an axis of another type, so callers need a single test.
const CAxisBarText* BarAxis(const CAxis* axis)
{
    return dynamic_cast<const CAxisBarText*>(axis);
}

} // namespace

// One data set with its values. It owns the vector but not the set, and set is null when the
// document's item is no CDataSet. At answers NaN for an index without a value, so callers need no
// range check.
struct CGraphSpectrum::SetValues {
    CDataSet* set = nullptr;
    std::unique_ptr<CAutoVector> vector;
    std::int32_t count = 0;
    double At(std::int32_t i) const
    {
        return (vector && vector->m_pReal && i >= 0 && i < count) ? vector->m_pReal[i] : std::nan("");
    }
};

CGraphSpectrum::CGraphSpectrum()
{
    m_bFFTMode = 0;
}

CGraphSpectrum::CGraphSpectrum(CDisplayDoc* doc) : CGraphHistory(doc)
{
    SetMargins(40, kDialogFrame + 14, 26, 20);
}

std::unique_ptr<CGraph> CGraphSpectrum::CreateGraph(CDisplayDoc* doc) const
{
    return std::make_unique<CGraphSpectrum>(doc);
}

void CGraphSpectrum::GetName(std::string& name) const
{
    name = LoadResourceString(1301);
}

int CGraphSpectrum::HitTest(int x, int y, const platform::Rect& client) const
{
    // The bottom margin is tested first, so the lower left corner counts as bottom axis. The strip
    // above the plot has no region of its own and counts as plot or left axis.
    if (y > client.bottom - m_nBottom)
        return regionBottomAxis;
    if (x < m_nLeft)
        return regionLeftAxis;
    if (x <= client.right - m_nRight)
        return regionPlot;
    return regionNone;
}

void CGraphSpectrum::SetAxisTitles(const std::string& screenTitle, const std::string& printTitle)
{
    m_strScreenTitle = screenTitle;
    // An empty print title falls back to the screen title.
    m_strPrintTitle = printTitle.empty() ? screenTitle : printTitle;
}

double CGraphSpectrum::LineFrequency(std::int32_t line) const
{
    return FFTLineToFrequency(line, FFTSpanFromZoom(m_nFFTZoom), m_dFFTStartFrequency);
}

double CGraphSpectrum::GetContourLevel(std::int32_t band, double loudness) const
{
    // Reads the profile setting on each call; a loop over many bands does better to read it once
    // and use the other overload, as DrawContours does.
    return GetContourLevel(band, loudness, DiffuseField());
}

double CGraphSpectrum::GetContourLevel(std::int32_t band, double loudness, bool diffuseField) const
{
    const CAxisBarText* axis = BarAxis(m_pElementAxis);
    // -326.0 stands for "no level", and DrawContours compares with exactly this value to break a
    // curve, so the two places must keep the same number.
    if (!axis || band < 0 || band >= axis->GetCount())
        return -326.0;
    return ContourLevelForLabel(axis->GetShownLabel(band, false), loudness, diffuseField);
}

// Refines the peak at line n from its level and those of its two neighbours. Returns 1 with
// interpolated results, or 0 with the plain line frequency and the level cut to 1/100 dB. For an n
// outside 0 to 428 or beyond the levels it returns 0 and leaves both outputs untouched, so callers
// should use them only after a 1.
int CGraphSpectrum::GetPeakAtLine(std::int32_t n, const double* levels, std::int32_t count, double& frequency,
                                  double& level) const
{
    if (n < 0 || n > 428 || !levels || n >= count)
        return 0;
    // A neighbour beyond either end of the levels is passed as undefined instead of being read.
    const std::int16_t left = n > 0 ? LevelCode(levels[n - 1]) : FFT_CODE_UNDEFINED;
    const std::int16_t centre = LevelCode(levels[n]);
    const std::int16_t right = n + 1 < count ? LevelCode(levels[n + 1]) : FFT_CODE_UNDEFINED;
    double offset = 0.0;
    std::int16_t correction = 0;
    if (InterpolateFFTPeak(left, centre, right, static_cast<std::int16_t>(m_nFFTWindow), offset,
                           correction)) {
        // The offset is in lines, and a line is 46.875 Hz wide divided by 2 to the power of the
        // zoom. At zoom 3 that is 5.859375 Hz, so an offset of 0.25 adds about 1.46 Hz.
        frequency = LineFrequency(n) + offset * std::ldexp(46.875, -m_nFFTZoom);
        // The correction is in 1/100 dB like the codes. The added 0.5 makes up for half a step
        // lost when a positive level was truncated: centre 6012 with correction 30 gives 60.425.
        level = (centre + 0.5 + correction) * 0.01;
        return 1;
    }
    frequency = LineFrequency(n);
    level = centre * 0.01;
    return 0;
}

// Collects the values of the sets to draw, in document order. Hidden sets are dropped, so a
// position in the result is not an index into the document's items. An item that is no CDataSet
// cannot be hidden and stays in, with a null set.
std::vector<CGraphSpectrum::SetValues> CGraphSpectrum::ShownSets() const
{
    std::vector<SetValues> out;
    if (!m_pDoc)
        return out;
    const std::int32_t points = m_pDoc->GetSettings().pointCount[0];
    for (CZRDataSet* item : m_pDoc->GetDataItems()) {
        auto* set = dynamic_cast<CDataSet*>(item);
        if (set && !set->m_bShown)
            continue;
        SetValues v;
        v.set = set;
        v.vector = std::make_unique<CAutoVector>(*m_pDoc, m_nCursor1, item);
        // A count of zero makes At return NaN throughout for a set without real values.
        v.count = v.vector->m_pReal ? points : 0;
        out.push_back(std::move(v));
    }
    return out;
}

// ---- bars ----

void CGraphSpectrum::Draw(platform::DrawingContext& dc, const platform::Rect& rect)
{
    // Reset before the early returns, so that a call that draws nothing also reports zero bars.
    m_nBarsDrawn = 0;
    if (!m_pDoc || !m_pDoc->GetActiveData() || m_bSuppressDrawing)
        return;
    const auto& items = m_pDoc->GetDataItems();
    auto* first = items.empty() ? nullptr : dynamic_cast<CDataSet*>(items.front());
    // The first item alone decides for all sets. If it is not shown as bars, the base class draws
    // everything; otherwise bars are drawn, and in FFT mode the base class draws on top of them.
    if (first && !first->m_bBar) {
        CGraphHistory::Draw(dc, rect);
        return;
    }
    DrawBars(dc, rect);
    if (m_bFFTMode)
        CGraphHistory::Draw(dc, rect);
}

void CGraphSpectrum::DrawBars(platform::DrawingContext& dc, const platform::Rect& rect)
{
    const bool metafile = dc.IsMetafile();
    const bool printing = dc.IsPrinting();
    // A metafile keeps the layout FillBackground made and gets just the drawing context, so
    // FillBackground must have run before.
    if (!metafile)
        PreparePlot(true, true, true, &dc, rect);
    else
        m_pDC = &dc;
    if (!m_pElementAxis)
        return;
    const std::vector<SetValues> sets = ShownSets();
    // The screen is always in colour; printers and metafiles follow the document's setting and
    // otherwise get a hatch per set. brushes and colors run parallel to sets.
    const bool color = !(printing || metafile) || m_pDoc->GetColorOutput() != 0;
    std::vector<platform::Brush> brushes;
    std::vector<platform::COLORREF> colors;
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const platform::COLORREF c = sets[k].set ? sets[k].set->m_color : 0;
        colors.push_back(c);
        brushes.push_back(color ? platform::Brush::Solid(c)
                                : platform::Brush::Hatch(BarHatchStyle(int(k)), 0x000000));
    }
    const platform::Pen oldPen = dc.GetPen();
    const platform::Brush oldBrush = dc.GetBrush();
    const std::int32_t cw = m_nCharWidth, lh = m_nLineHeight;

    // Legend (printing and pictures).
    if (printing || metafile) {
        // The legend lies below the plot, so the clip region is moved down three lines while it is
        // drawn and moved back by the same amount afterwards. The two calls must stay paired.
        if (printing)
            dc.OffsetClipRgn(0, 3 * lh);
        for (std::size_t k = 0; k < sets.size(); ++k) {
            // Each legend entry takes 24 character widths: a box of 6, a gap of 1 and then the
            // title. At 8 pixels a character the second entry starts 192 pixels right of the
            // first.
            const int x = m_plot.left + int(k) * 24 * cw;
            const int bottom = rect.bottom - 3 * lh / 2;
            dc.SelectBrush(brushes[k]);
            dc.Rectangle(x, bottom - lh, x + 6 * cw, bottom);
            std::string title;
            if (sets[k].set)
                sets[k].set->GetStringAttribute("KEY_Title", title);
            dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
            dc.TextOut(x + 7 * cw, bottom - lh, title);
        }
        if (printing)
            dc.OffsetClipRgn(0, -3 * lh);
    }

    const std::int32_t a = GetVisibleFirst(), b = GetVisibleLast();
    const std::int32_t yBase = YToPixel(m_dYMin, 0.0);
    const platform::Pen outline(platform::PS_SOLID, 0, 0x000000);
    dc.SelectPen(outline);
    int inset = 0;
    // Sized once and refilled for each band, with NaN where a set has no value.
    std::vector<double> values(sets.size());
    for (std::int32_t e = a; e <= b; ++e) {
        for (std::size_t k = 0; k < sets.size(); ++k)
            values[k] = sets[k].At(e);
        const std::vector<int> order = BarOrder(values, m_bFFTMode != 0);
        std::int32_t left = XToPixel(m_pElementAxis->GetLowerEdge(e), 0.0);
        std::int32_t right = XToPixel(m_pElementAxis->GetUpperEdge(e), 0.0);
        if (e == a) {
            // The inset comes from the first band's width and is kept for all later ones, so bars
            // stay evenly spaced even where rounding makes bands differ by a pixel. Without an
            // inset, the first bar starts one pixel further right.
            inset = BarInset(right - left);
            if (inset == 0)
                ++left;
        }
        left += inset;
        right -= inset;
        // In FFT mode the plot's left and right edges are drawn when the loop reaches the first
        // and the last line, before the bars of that line.
        if (m_bFFTMode && (e == a || e == b)) {
            dc.SelectPen(outline);
            const int x = e == a ? m_plot.left : m_plot.right;
            dc.MoveTo(x, m_plot.top);
            dc.LineTo(x, m_plot.bottom);
        }
        // The sets of one band are stacked as visible parts: each begins where the one before
        // ended. With the base at 300 and tops at 250 and then 180, the first fills 250 to 300 and
        // the second 180 to 250.
        std::int32_t bottom = yBase;
        for (std::size_t j = 0; j < order.size(); ++j) {
            const std::size_t k = std::size_t(order[j]);
            std::int32_t top = YToPixel(values[k], 0.0);
            // Bars that are too high are cut by hand in a metafile, since the clipping asked of
            // PreparePlot is skipped for it.
            if (metafile && top < m_plot.top)
                top = m_plot.top;
            // A set whose top is not above the part already drawn adds nothing, and a band
            // narrowed to no width is left out.
            if (top >= bottom || left >= right)
                continue;
            // In FFT mode the outline takes the bar's own colour, so dense lines are not covered
            // by black edges.
            const platform::Pen pen = m_bFFTMode ? platform::Pen(platform::PS_SOLID, 0, colors[k]) : outline;
            dc.SelectPen(pen);
            if (printing) {
                dc.SelectBrush(brushes[k]);
                // Rectangle leaves out its right and bottom edge, hence the + 1 on both. It also
                // draws the outline, while FillRect in the other branch only fills.
                dc.Rectangle(left, top, right + 1, bottom + 1);
            } else {
                dc.FillRect({left, top, right, bottom},
                            m_bFFTMode ? platform::Brush::Solid(colors[k]) : brushes[k]);
            }
            ++m_nBarsDrawn;
            // The first band gets no left line of its own, as it begins at the plot's edge.
            if (e != a) {
                dc.MoveTo(left, bottom);
                dc.LineTo(left, top);
            }
            // The top line belongs to the last set in the order; lower parts end where the next
            // one starts.
            if (j + 1 == order.size()) {
                dc.MoveTo(left, top);
                dc.LineTo(right, top);
            }
            dc.MoveTo(right, top);
            dc.LineTo(right, bottom);
            bottom = top;
        }
    }
    // Drawn after the bars, so that the top and bottom edges lie over them.
    if (metafile) {
        dc.SelectPen(outline);
        dc.MoveTo(m_plot.left, m_plot.top);
        dc.LineTo(m_plot.right, m_plot.top);
        dc.MoveTo(m_plot.left, m_plot.bottom);
        dc.LineTo(m_plot.right, m_plot.bottom);
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

// ---- background, axes, contours ----

void CGraphSpectrum::FillBackground(platform::DrawingContext& dc, const platform::Rect& rect)
{
    const bool print = dc.IsPrinting() || dc.IsMetafile();
    if (!print)
        dc.SelectFont(platform::Font::Stock(platform::ANSI_VAR_FONT));
    if (m_bFFTMode)
        SetMargins(40, kDialogFrame + 14, 26, 20);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    const std::int32_t c = tm.aveCharWidth, l = tm.height + tm.externalLeading;
    // Kept for DrawBars and DrawBandAxis, which place legend and labels in these units.
    m_nCharWidth = c;
    m_nLineHeight = l;
    if (print) {
        // Print margins grow with the font: at 8 by 16 pixels they are 64, 48, 40 and 64. They
        // have to be set before PreparePlot lays out the plot.
        m_rcPrintMargins = {8 * c, 3 * l, 5 * c, 4 * l};
        dc.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
        PreparePlot(true, true, false, &dc, rect);
        if (m_bPrintReadout) {
            std::string text;
            GetReadOutText(text);
            dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
            dc.TextOut(rect.left + c, rect.bottom - 5 * l / 4, text);
        }
        if (m_bPrintTitle && m_pDoc) {
            dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
            dc.TextOut((rect.left + rect.right) / 2, rect.top + c / 4, m_pDoc->GetTitle());
        }
    } else {
        dc.FillRect(rect, platform::Brush::Solid(DisplayColor(1)));
        // No clipping is requested here, because titles and axis labels lie outside the plot.
        PreparePlot(true, true, false, &dc, rect);
    }
    const platform::Pen oldPen = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, ContrastTextColor()));
    // Top and right edge only; DrawBandAxis adds the bottom line after the grid and contours.
    dc.MoveTo(m_plot.left, m_plot.top);
    dc.LineTo(m_plot.right, m_plot.top);
    dc.LineTo(m_plot.right, m_plot.bottom);
    DrawBandAxis();
    if (m_bFFTMode) {
        const unsigned id = FFTScalingNameId(m_nFFTScaling);
        m_strScalingName = id ? LoadResourceString(id) : std::string();
        const std::string unit = m_pFFTUnits ? m_pFFTUnits->GetUnitText() : std::string();
        m_strFFTYTitle = m_strScalingName + "     (" + unit + ")";
        // Display mode 1 shows engineering values, so its title gets no "dB ". The title must be
        // complete before DrawYAxis and GetTitle below.
        if (m_nFFTDisplayMode != 1)
            m_strFFTYTitle = "dB " + m_strFFTYTitle;
        SetTitle(m_strFFTYTitle);
    }
    DrawYAxis();
    const std::string& title = GetTitle();
    const std::size_t n = CharacterCount(title);
    // The longer the title, the further it extends to the right, so that it does not run far into
    // the left margin. Up to 6 characters end 1.5 character widths left of the plot, 7 to 11 are
    // centred there, and 12 or more start 7.5 widths left of it.
    if (n < 7) {
        dc.SetTextAlign(platform::TA_RIGHT | platform::TA_BOTTOM);
        dc.TextOut(m_plot.left - 3 * c / 2, m_plot.top, title);
    } else if (n < 12) {
        dc.SetTextAlign(platform::TA_CENTER | platform::TA_BOTTOM);
        dc.TextOut(m_plot.left - 3 * c / 2, m_plot.top, title);
    } else {
        dc.SetTextAlign(platform::TA_LEFT | platform::TA_BOTTOM);
        dc.TextOut(m_plot.left - 15 * c / 2, m_plot.top, title);
    }
    const std::string& axisTitle = print ? m_strPrintTitle : m_strScreenTitle;
    // In FFT mode the axis title moves right by the length of the level title plus one character,
    // as both stand on nearly the same row: 20 characters of 8 pixels give 168.
    const int offset = m_bFFTMode ? int(CharacterCount(m_strFFTYTitle) + 1) * c : c;
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_BOTTOM);
    dc.TextOut(m_plot.left + offset, m_plot.top - c / 4, axisTitle);
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    dc.TextOut(m_plot.right + c, m_plot.bottom + c, "Hz");
    DrawMarkers(dc, rect);
    dc.SelectPen(oldPen);
}

// Index -1 draws a line for each record. Otherwise a pixel other than -1 is used as it stands, and
// the record's position is the fallback; an index outside the records draws nothing.
void CGraphSpectrum::DrawGridLine(const std::vector<AxisRecord>& records, std::int32_t index,
                                  std::int32_t pixel)
{
    if (!m_pDC || !m_pDoc || !m_pDoc->GetGridLines())
        return;
    platform::DrawingContext& dc = *m_pDC;
    const platform::Pen old =
        dc.SelectPen(IsPrinterOrMetafile() ? platform::Pen(platform::PS_DOT, 0, 0x000000)
                                           : platform::Pen(platform::PS_SOLID, 0, ContrastGrayColor()));
    auto line = [&](std::int32_t x) {
        dc.MoveTo(x, m_plot.top);
        dc.LineTo(x, m_plot.bottom);
    };
    if (index == -1) {
        for (const AxisRecord& r : records)
            line(r.x);
    } else if (pixel != -1) {
        line(pixel);
    } else if (index >= 0 && std::size_t(index) < records.size()) {
        line(records[std::size_t(index)].x);
    }
    dc.SelectPen(old);
}

void CGraphSpectrum::DrawBandAxis()
{
    if (!m_pDC)
        return;
    platform::DrawingContext& dc = *m_pDC;
    const std::vector<AxisRecord> records = GetAxisLayout();
    const std::int32_t c = m_nCharWidth;
    const bool anyData = m_pDoc && !m_pDoc->GetDataItems().empty();
    // positions, widths and labels run parallel, one entry for each tick.
    std::vector<std::int32_t> positions, widths;
    std::vector<std::string> labels;
    if (m_bFFTMode) {
        // The ticks are derived from the first and last shown line, which do not exist when the
        // layout is empty.
        if (!records.empty()) {
            for (const FFTAxisTick& t :
                 FFTAxisTicks(records.front().index, records.back().index, m_nFFTZoom, m_dFFTStartFrequency,
                              m_dXMin, m_dXMax, m_plot.left, m_plot.right - m_plot.left)) {
                positions.push_back(t.pixel);
                labels.push_back(t.label);
            }
        }
    } else if (const CAxisBarText* axis = BarAxis(m_pElementAxis)) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            positions.push_back(records[i].x);
            labels.push_back(axis->GetShownLabel(records[i].index, i != 0));
        }
    } else {
        // An axis without bar labels still gets its ticks; the empty labels keep the lists equally
        // long.
        for (const AxisRecord& r : records) {
            positions.push_back(r.x);
            labels.emplace_back();
        }
    }
    for (const std::string& s : labels)
        widths.push_back(s.empty() ? 0 : dc.GetTextExtent(s).cx);
    // Each tick gets a place for its label or the mark kBandLabelSkipped. A skipped label does not
    // remove the tick or its grid line.
    const std::vector<std::int32_t> places = PlaceBandLabels(positions, widths, c, m_plot.left, m_plot.right);
    const platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, ContrastTextColor()));
    dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (places[i] != kBandLabelSkipped)
            dc.TextOut(places[i], m_plot.bottom + c, labels[i]);
        dc.MoveTo(positions[i], m_plot.bottom);
        dc.LineTo(positions[i], m_plot.bottom + 6);
        if (anyData) {
            // The pixel is passed along because i counts ticks, which in FFT mode do not
            // correspond to the records.
            DrawGridLine(records, std::int32_t(i), positions[i]);
            dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, ContrastTextColor()));
        }
    }
    // Comes after the grid and before the axis line, so that the line covers the ends of both.
    DrawContours();
    dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, ContrastTextColor()));
    dc.MoveTo(m_plot.left, m_plot.bottom);
    dc.LineTo(m_plot.right, m_plot.bottom);
    dc.SelectPen(old);
}

void CGraphSpectrum::DrawContours()
{
    if (!m_bLoudnessContours || !m_pActive || !m_pElementAxis || !m_pDC)
        return;
    platform::DrawingContext& dc = *m_pDC;
    const std::vector<AxisRecord> records = GetAxisLayout();
    if (records.empty())
        return;
    const platform::Pen old = dc.SelectPen(platform::Pen(
        platform::PS_SOLID, 0, IsPrinterOrMetafile() ? 0x000000 : GetContrastGrayColor(DisplayColor(3))));
    const std::int32_t n = m_pElementAxis->GetCount();
    // The shown bands with the band before the first and the one after the last.
    std::vector<std::int32_t> bands, xs;
    // One neighbour on each side lets the curves run on to the plot's edges, where ClipPolyline
    // cuts them. For shown bands 5 to 10 these are 4 and 11; at the ends of the axis the missing
    // neighbour is left out.
    const std::int32_t before = records.front().index - 1, after = records.back().index + 1;
    if (before >= 0) {
        bands.push_back(before);
        xs.push_back(XToPixel(m_pElementAxis->GetValue(before), 0.0));
    }
    for (const AxisRecord& r : records) {
        bands.push_back(r.index);
        xs.push_back(r.x);
    }
    if (after < n) {
        bands.push_back(after);
        xs.push_back(XToPixel(m_pElementAxis->GetValue(after), 0.0));
    }
    // Read once, as the loops below ask for a level per band and contour.
    const bool diffuse = DiffuseField();
    for (int value : ContourValues(m_plot.bottom - m_plot.top)) {
        std::vector<platform::Point> points;
        std::vector<bool> valid;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const double level = GetContourLevel(bands[i], value, diffuse);
            // A band without a level stays in the list, marked invalid, so that points and xs keep
            // the same index. Its height of 0 is a mere filler.
            valid.push_back(level != -326.0);
            points.push_back({xs[i], valid.back() ? YToPixel(level, 0.0) : 0});
        }
        const platform::Rect plot{m_plot.left, m_plot.top, m_plot.right, m_plot.bottom};
        // A contour can fall into several pieces, and a piece of one point has no line to draw.
        for (const auto& piece : ClipPolyline(points, valid, plot))
            if (piece.size() >= 2)
                dc.Polyline(piece.data(), int(piece.size()));
    }
    dc.SelectPen(old);
}

// ---- FFT cursors ----

void CGraphSpectrum::DrawSelectionAndCursor(platform::DrawingContext& dc, const platform::Rect& rect,
                                            bool compute)
{
    // The base class draws its own part in all modes; what follows is added for FFT spectra only.
    CGraphHistory::DrawSelectionAndCursor(dc, rect, compute);
    if (!m_bFFTMode || !m_pDoc || !m_pActive)
        return;
    const platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0x000000));
    std::int32_t first = 0, last = 0;
    // x is a line number on the element axis, not a frequency in Hz; fractions fall between lines.
    auto vertical = [&](double x, std::int32_t top, std::int32_t bottom) {
        const std::int32_t px = XToPixel(x, 0.0);
        dc.MoveTo(px, bottom);
        dc.LineTo(px, top);
    };
    switch (m_pDoc->GetCursorMode(0)) {
    case 1:
        m_pDoc->GetIndexRange(0, 1, first, last);
        vertical(first, YToPixel(m_dYMax, 0.0), YToPixel(m_dYMin, 0.0));
        break;
    case 2: {
        m_pDoc->GetIndexRange(0, 2, first, last);
        // Half a line is added at both ends so that the band encloses its outer lines: 10 to 12
        // reaches from 9.5 to 12.5.
        const std::int32_t x1 = XToPixel(first - 0.5, 0.0), x2 = XToPixel(last + 0.5, 0.0);
        vertical(first - 0.5, m_plot.top, m_plot.bottom);
        vertical(last + 0.5, m_plot.top, m_plot.bottom);
        // A metafile gets dashes of 100 units in rows 100 apart instead of single pixels, which
        // keeps the number of records small. A dash that would reach the right border is left out.
        if (dc.IsMetafile()) {
            int k = 0;
            for (int y = m_plot.top; y < m_plot.bottom; y += 100)
                for (int x = x1 + 1; x < x2; x += 100, ++k)
                    if (k % 2 == 0 && x + 100 < x2) {
                        dc.MoveTo(x, y);
                        dc.LineTo(x + 100, y);
                    }
        } else {
            int row = 0;
            // Dots every second row and every fourth column, shifted by two columns in alternate
            // rows.
            for (int y = m_plot.top + 1; y < m_plot.bottom; y += 2, ++row)
                for (int x = x1 + (row % 2 ? 3 : 1); x < x2; x += 4)
                    dc.SetPixel(x, y, 0x000000);
        }
        break;
    }
    case 3: {
        m_pDoc->GetIndexRange(0, 3, first, last);
        const std::int32_t c = m_pDoc->GetHarmonicCursor();
        const std::int32_t n = m_pDoc->GetHarmonicCount(0);
        // c is the number of the harmonic under the cursor and divides below, so zero must not get
        // through.
        if (c < 1)
            break;
        double fc = LineFrequency(first);
        // Any error in fc grows with the harmonic number, so the interpolated peak frequency is
        // used where one is found.
        if (m_pDoc->GetCorrectedFrequency()) {
            CAutoVector v(*m_pDoc);
            double f = 0.0, level = 0.0;
            if (GetPeakAtLine(first, v.m_pReal, v.m_pReal ? m_pDoc->GetSettings().pointCount[0] : 0, f,
                              level))
                fc = f;
        }
        dc.SelectPen(platform::Pen(platform::PS_DASH, 0, 0x000000));
        const std::int32_t a = GetVisibleFirst(), b = GetVisibleLast();
        const double span = FFTSpanFromZoom(m_nFFTZoom);
        for (int h : HarmonicOrder(c, n)) {
            // The fundamental is fc / c, so harmonic h lies at h * fc / c: with c = 2 and fc =
            // 1000 Hz, h = 1 is 500 Hz and h = 3 is 1500 Hz. The cursor's own harmonic takes its
            // line directly, so rounding cannot move it to a neighbour.
            const std::int32_t line =
                h == c ? first : FrequencyToFFTLine(h * fc / c, span, m_dFFTStartFrequency);
            if (line >= a && line <= b)
                vertical(line, m_plot.top, m_plot.bottom);
        }
        break;
    }
    default:
        break;
    }
    dc.SelectPen(old);
}

// ---- read-out ----

void CGraphSpectrum::GetReadOutText(std::string& out)
{
    // Cleared first, so each early return below leaves an empty text.
    out.clear();
    if (!m_pDoc || !m_pDoc->GetActiveData() || m_bSuppressDrawing)
        return;
    if (!m_pElementAxis) {
        // The text may be asked for before anything was drawn, when the axis is not bound yet.
        BindData();
        if (!m_pElementAxis)
            return;
    }
    std::int32_t w = 0, unused = 0;
    m_pDoc->GetIndexRange(0, 0, w, unused);
    const std::int32_t points = m_pDoc->GetSettings().pointCount[0];
    // All items are listed here, including sets that ShownSets leaves out. vectors runs parallel
    // to items and must outlive the lambdas, which read through it.
    std::vector<CZRDataSet*> items(m_pDoc->GetDataItems().begin(), m_pDoc->GetDataItems().end());
    std::vector<std::unique_ptr<CAutoVector>> vectors;
    for (CZRDataSet* item : items)
        vectors.push_back(std::make_unique<CAutoVector>(*m_pDoc, m_nCursor1, item));
    auto value = [&](std::size_t k, std::int32_t i) {
        const double* v = vectors[k]->m_pReal;
        return (v && i >= 0 && i < points) ? v[i] : std::nan("");
    };
    std::string text = LoadResourceString(310);

    if (!m_bFFTMode) {
        const CAxisBarText* axis = BarAxis(m_pElementAxis);
        const std::string label = axis && w >= 0 && w < axis->GetCount() ? axis->GetShownLabel(w, false) : "";
        if (label.empty())
            return;
        // A label equal to one of the strings 544 to 548 is no frequency: it is put in brackets
        // without "Hz", and the sets are then named by KEY_Title1. Other labels read like " 1k
        // Hz".
        bool broadband = false;
        for (unsigned id = 544; id <= 548; ++id)
            broadband = broadband || label == LoadResourceString(id);
        text += broadband ? " (" + label + ")" : " " + label + " Hz";
        for (std::size_t k = 0; k < items.size(); ++k) {
            std::string name;
            items[k]->GetStringAttribute(broadband ? "KEY_Title1" : "KEY_Title", name);
            text += "  " + name + "=" + CdBValue(value(k, w)).Format(true);
        }
        out = text;
        return;
    }

    // Being true implies that m_pFFTUnits is set, which engineeringValue relies on.
    const bool engineering = m_nFFTDisplayMode == 1 && m_pFFTUnits;
    const bool corrected = m_pDoc->GetCorrectedFrequency() != 0;
    const std::string unitText = m_pFFTUnits ? m_pFFTUnits->GetUnitText() : std::string();
    auto engineeringValue = [&](double level) {
        // Rounds to the nearest 1/100 dB for positive levels, 60.126 to 6013, and clamps to the
        // range of the cast. Callers must sort out NaN and special levels first, because clamping
        // does not remove NaN.
        const double code = std::clamp(std::trunc(level * 100.0 + 0.5), -32768.0, 32767.0);
        return m_pFFTUnits->LevelToValue(static_cast<std::int16_t>(code));
    };
    auto engineeringText = [](double v) {
        std::string s;
        FormatNumber(v, 3, ENG_PREFIX, false, s);
        return s;
    };
    // Frequency and level items of one set at a line.
    struct LineItem {
        std::string frequency, level;
        double value = 0.0;
        bool special = true, engineeringItem = false;
    };
    auto lineItem = [&](std::size_t k, std::int32_t line) {
        LineItem item;
        double f = LineFrequency(line), level = value(k, line);
        std::string mark;
        const double* v = vectors[k]->m_pReal;
        double pf = 0.0, pl = 0.0;
        // A corrected item replaces both frequency and level and is marked with "c" in front; its
        // frequency has two decimals instead of one.
        if (corrected && GetPeakAtLine(line, v, v ? points : 0, pf, pl)) {
            mark = "c";
            f = pf;
            level = pl;
            item.frequency = mark + Printf("%.2f", f);
        } else {
            item.frequency = Printf("%.1f", f);
        }
        // Stays in dB even when the text shows an engineering value, so that the cursor modes
        // below can calculate with it.
        item.value = level;
        // The negated comparison makes NaN special too, so it is shown as "---".
        item.special = IsSpecialLevel(level) || !(std::fabs(level) < 327.0);
        if (item.special) {
            item.level = mark + "---";
        } else if (engineering) {
            item.level = mark + engineeringText(engineeringValue(level));
            item.engineeringItem = true;
        } else {
            item.level = mark + Printf("%.1f", level);
        }
        return item;
    };
    std::vector<LineItem> main;
    std::vector<std::string> fs, ls;
    bool anyEngineering = false;
    for (std::size_t k = 0; k < items.size(); ++k) {
        main.push_back(lineItem(k, w));
        fs.push_back(main.back().frequency);
        ls.push_back(main.back().level);
        anyEngineering = anyEngineering || main.back().engineeringItem;
    }
    // A list closes with "dB", or with the unit text once it holds an engineering value.
    auto closing = [&](bool engineeringItem) {
        return "]" + (engineeringItem ? unitText : std::string("dB")) + "  ";
    };
    // Two sets give for example " f=[1000.0 1000.0]Hz L=[60.1 58.3]dB  ".
    text += List("f=[", fs, "]Hz");
    text += List("L=[", ls, closing(anyEngineering));

    std::int32_t first = 0, last = 0;
    switch (m_pDoc->GetCursorMode(0)) {
    case 1: {
        m_pDoc->GetIndexRange(0, 1, first, last);
        std::vector<std::string> rf, rl;
        bool engineeringItem = false;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const LineItem r = lineItem(k, first);
            rf.push_back(r.frequency);
            // A difference needs both levels; a special one on either side gives "---".
            if (r.special || main[k].special) {
                rl.push_back("---");
            } else if (engineering) {
                // Both levels are converted before subtracting, since a dB difference is a ratio
                // and has no engineering value. In dB, 60 at this cursor and 54 at the main one
                // give 6.0.
                rl.push_back(engineeringText(engineeringValue(r.value) - engineeringValue(main[k].value)));
                engineeringItem = true;
            } else {
                rl.push_back(Printf("%.1f", r.value - main[k].value));
            }
        }
        text += List(LoadResourceString(3085) + " f=[", rf, "]Hz");
        text += List(LoadResourceString(3098) + "-L=[", rl, closing(engineeringItem));
        break;
    }
    case 2: {
        m_pDoc->GetIndexRange(0, 2, first, last);
        text += LoadResourceString(3094);
        const double f1 = LineFrequency(first), f2 = LineFrequency(last);
        // A symmetric band is described by centre and width, any other by its limits: 100 and 200
        // Hz read as 150.0Hz and 100.0Hz, or as the two limits themselves.
        if (m_pDoc->GetDeltaBandSymmetric()) {
            text += LoadResourceString(3087) + Printf("%.1fHz", (f1 + f2) / 2.0);
            text += LoadResourceString(3088) + Printf("%.1fHz", f2 - f1);
        } else {
            text += LoadResourceString(3092) + Printf("%.1fHz", f1);
            text += LoadResourceString(3093) + Printf("%.1fHz", f2);
        }
        std::vector<std::string> totals;
        bool engineeringItem = false;
        // Keeps the sum within the 429 lines and the points present; a band wholly outside leaves
        // levels empty.
        const std::int32_t a = std::max(first, 0), b = std::min(last, std::min(points, 429) - 1);
        for (std::size_t k = 0; k < items.size(); ++k) {
            std::vector<double> levels;
            for (std::int32_t i = a; i <= b; ++i)
                levels.push_back(value(k, i));
            const auto code =
                DeltaBandTotalCode(levels, m_nFFTScaling, m_nFFTWindow, FFTSpanFromZoom(m_nFFTZoom));
            if (!code) {
                totals.push_back("---");
            } else if (engineering) {
                totals.push_back(engineeringText(
                    m_pFFTUnits->LevelToValue(static_cast<std::int16_t>(std::clamp(*code, -32768, 32767)))));
                engineeringItem = true;
            } else {
                // The total is a code in 1/100 dB: 6543 is shown as 65.4. Without a code the set
                // shows "---".
                totals.push_back(Printf("%.1f", *code * 0.01));
            }
        }
        text += List("L" + LoadResourceString(3089) + "=[", totals, closing(engineeringItem));
        break;
    }
    case 3: {
        m_pDoc->GetIndexRange(0, 3, first, last);
        text += LoadResourceString(3095);
        // Raised to at least 1, because the harmonic frequencies are divided by it.
        const std::int32_t c = std::max(1, m_pDoc->GetHarmonicCursor());
        const std::int32_t n = m_pDoc->GetHarmonicCount(0);
        const double span = FFTSpanFromZoom(m_nFFTZoom);
        std::vector<std::string> fund, cursor, thd;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const double* v = vectors[k]->m_pReal;
            // Worked out per set, as each set can have its own interpolated peak at the cursor
            // line.
            double fc = LineFrequency(first), pf = 0.0, pl = 0.0;
            if (corrected && GetPeakAtLine(first, v, v ? points : 0, pf, pl))
                fc = pf;
            double e1Level = std::nan("");
            std::vector<double> others;
            bool outside = false;
            std::string fundText = "---", cursorText = "---";
            for (int h : HarmonicOrder(c, n)) {
                const std::int32_t line =
                    h == c ? first : FrequencyToFFTLine(h * fc / c, span, m_dFFTStartFrequency);
                // One harmonic beyond the lines makes the distortion "---", since the sum would be
                // incomplete. The loop goes on, so that the fundamental and cursor frequencies are
                // still found.
                if (line < 0 || line > 428 || line >= points) {
                    outside = true;
                    continue;
                }
                const LineItem item = lineItem(k, line);
                // The fundamental is kept apart as the reference for the distortion; all other
                // harmonics go into the sum.
                if (h == 1) {
                    fundText = item.frequency;
                    e1Level = item.value;
                } else {
                    others.push_back(item.value);
                }
                if (h == c)
                    cursorText = item.frequency;
            }
            fund.push_back(fundText);
            cursor.push_back(cursorText);
            thd.push_back(outside ? std::string("---")
                                  : FormatTenth(TotalHarmonicDistortion(e1Level, others)));
        }
        text += List(LoadResourceString(3090) + "=[", fund, "]Hz");
        // With c = 1 the cursor stands on the fundamental, and a second list would repeat the
        // first.
        if (c != 1)
            text += List(LoadResourceString(3099) + std::to_string(c) + "=[", cursor, "]Hz");
        text += List(LoadResourceString(3091) + "=[", thd, "]%  ");
        break;
    }
    default:
        break;
    }
    out = text;
}
