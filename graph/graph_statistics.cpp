/*
 * Draws everything around the curve of a level distribution: frame, axes, titles and the
 * percentile list beside the plot, and builds the read-out text. FillBackground is the centre: it
 * measures the text, decides whether the list fits, sets the margins, has the plot laid out and
 * then draws into m_plot. The margin widths it measures stay in members, where GetMarginTotals
 * picks them up, so those sizes follow the last drawing. SetLnValues stores bare pointers that
 * FillBackground reads at a later time, while GetReadOutText goes to the document for its values.
 */
#include "graph/graph_statistics.h"

#include <algorithm>
#include <cmath>

#include "app/utilities.h"
#include "graph/auto_vector.h"
#include "graph/display_doc.h"
#include "graph/spectrum_rules.h"
#include "platform/drawing_context.h"
#include "values/axis.h"
#include "values/db_value.h"
#include "graph/data_set.h"

IMPLEMENT_ARCHIVE_SERIAL(CGraphStatistics, CGraphHistory, 1)

CGraphStatistics::CGraphStatistics(CDisplayDoc* doc) : CGraphHistory(doc)
{
    SetMargins(40, kDialogFrame + 14, 75, 20);
}

std::unique_ptr<CGraph> CGraphStatistics::CreateGraph(CDisplayDoc* doc) const
{
    return std::make_unique<CGraphStatistics>(doc);
}

void CGraphStatistics::SetLnValues(const std::string& screenTitle, const double* levels,
                                   const double* percentages, std::int32_t count,
                                   const std::string& printTitle)
{
    m_pLnLevels = levels;
    m_pLnPercentages = percentages;
    // A missing array or a negative count gives 0 rows, so the list drawing can index both arrays
    // without testing the pointers.
    m_nLnCount = levels && percentages ? std::max(count, 0) : 0;
    SetAxisTitles(screenTitle, printTitle);
}

void CGraphStatistics::SetAxisTitles(const std::string& screenTitle, const std::string& printTitle)
{
    m_strScreenTitle = screenTitle;
    m_strPrintTitle = printTitle.empty() ? screenTitle : printTitle;
}

void CGraphStatistics::GetMarginTotals(std::int32_t& width, std::int32_t& height) const
{
    // The base call is kept for the height; its width is replaced below.
    CGraphHistory::GetMarginTotals(width, height);
    // The margins the graph always draws with: the Ln list comes where the width allows.
    width = m_nLeft + m_nBareMargin;
}

int CGraphStatistics::HitTest(int x, int y, const platform::Rect& client) const
{
    const int region = CGraphHistory::HitTest(x, y, client);
    return region >= 7 ? regionNone : region;
}

void CGraphStatistics::FillBackground(platform::DrawingContext& dc, const platform::Rect& rect)
{
    const bool print = dc.IsPrinting() || dc.IsMetafile();
    // The font must be chosen before anything is measured, because the margins and the list
    // columns derive from its sizes. On paper and in metafiles the font already selected in the
    // context is used.
    if (!print)
        dc.SelectFont(platform::Font::Stock(platform::ANSI_VAR_FONT));
    const platform::TextMetrics tm = dc.GetTextMetrics();
    const std::int32_t c = tm.aveCharWidth;
    const platform::Size sampleL = dc.GetTextExtent("L99.9");
    const std::int32_t wL = sampleL.cx, hL = sampleL.cy;
    const std::int32_t wV = dc.GetTextExtent("=000.0 dB").cx;
    // The three spare character widths are the gap between plot and list, the gap between the two
    // columns, and the space right of the list.
    m_nListMargin = wL + 3 * c + wV;
    // The Ln list stands right of the plot, off it and its axis labels: in a target too narrow for the
    // list beside a plot of three rows' width, the list is left out and the plot takes its room (the
    // margin keeps "dB").
    const std::int32_t left = print ? 8 * c : m_nLeft;
    // The plot must keep at least three text rows of width. With a left margin of 40, a list
    // margin of 130 and rows 16 high, the list appears from a width of 218 upwards (40 + 130 +
    // 48).
    const bool listFits = rect.right - rect.left - left - m_nListMargin >= 3 * hL;
    // "dB" starts one character right of the plot, which leaves one more character free after it.
    m_nBareMargin = dc.GetTextExtent("dB").cx + 2 * c;
    const std::int32_t right = listFits ? m_nListMargin : m_nBareMargin;
    m_nCharWidth = c;
    if (print) {
        const std::int32_t l = tm.height + tm.externalLeading;
        m_nLineHeight = l;
        // Three text lines are kept free above the plot and four below it. The margins have to be
        // stored before PreparePlot, and m_plot is read only after that call.
        m_rcPrintMargins = {left, 3 * l, right, 4 * l};
        dc.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
        PreparePlot(true, true, false, &dc, rect);
        if (m_bPrintReadout) {
            std::string text;
            GetReadOutText(text);
            dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
            // The read-out starts one and a quarter lines above the bottom edge: with lines of 16
            // it starts 20 above the edge and leaves 4 free below it.
            dc.TextOut(rect.left + c, rect.bottom - 5 * l / 4, text);
        }
        if (m_bPrintTitle && m_pDoc) {
            dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
            dc.TextOut((rect.left + rect.right) / 2, rect.top + c / 4, m_pDoc->GetTitle());
        }
    } else {
        dc.FillRect(rect, platform::Brush::Solid(DisplayColor(1)));
        // The right margin is set again at every screen drawing, since a resized window can gain
        // or lose the list.
        SetMargins(m_nLeft, m_nTop, right, m_nBottom);
        PreparePlot(true, true, false, &dc, rect);
    }
    // This pen also stays selected for the axes; the previous one is put back at the end. Just the
    // top and right sides of the frame are drawn here.
    const platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, ContrastTextColor()));
    dc.MoveTo(m_plot.left, m_plot.top);
    dc.LineTo(m_plot.right, m_plot.top);
    dc.LineTo(m_plot.right, m_plot.bottom);
    DrawXAxis();
    DrawYAxis();
    dc.SetTextAlign(platform::TA_RIGHT | platform::TA_BOTTOM);
    dc.TextOut(m_plot.left - 3 * c / 2, m_plot.top, "%");
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_BOTTOM);
    dc.TextOut(m_plot.left + c, m_plot.top - c / 4, print ? m_strPrintTitle : m_strScreenTitle);
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    dc.TextOut(m_plot.right + c, m_plot.bottom + c, "dB");

    // Reset before the test, so a drawing without the list reports no rows and an empty rectangle.
    m_nLnRowsDrawn = 0;
    m_rcLnList = {};
    if (listFits && m_pActive && m_pElementAxis && m_nLnCount > 0) {
        const std::int32_t rows = LnRowCount(m_nLnCount, m_plot.top, m_plot.bottom, hL);
        const std::int32_t x0 = m_plot.right + c;
        // The outer edges of the shown classes stand in for percentile levels that lie outside the
        // measurable range, see LnRowEntry.
        const double lower = m_pElementAxis->GetLowerEdge(m_nFirstData);
        const double upper = m_pElementAxis->GetUpperEdge(m_nLastData);
        for (std::int32_t i = 0; i < rows; ++i) {
            const std::int32_t y = m_plot.top + i * hL;
            const LnEntry entry = LnRowEntry(m_pLnLevels[i], lower, upper);
            dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
            dc.TextOut(x0, y, "L" + FormatDecimal(m_pLnPercentages[i], 1));
            dc.TextOut(x0 + wL + c / 2, y, entry.sign);
            dc.SetTextAlign(platform::TA_RIGHT | platform::TA_TOP);
            // The value is right-aligned to a fixed column, so numbers of different length line up
            // at their unit.
            dc.TextOut(x0 + wL + wV + c, y, CdBValue(entry.value).Format(true));
        }
        m_nLnRowsDrawn = rows;
        if (rows > 0)
            m_rcLnList = {x0, m_plot.top, x0 + wL + wV + c, m_plot.top + rows * hL};
    }
    dc.SelectPen(old);
}

void CGraphStatistics::GetReadOutText(std::string& out)
{
    out.clear();
    if (!m_pDoc || !m_pDoc->GetActiveData() || m_bSuppressDrawing)
        return;
    // The text can be asked for before the axis is bound. It is bound here on demand, and without
    // an axis the text stays empty.
    if (!m_pElementAxis) {
        BindData();
        if (!m_pElementAxis)
            return;
    }
    std::int32_t k = 0, unused = 0;
    m_pDoc->GetIndexRange(0, 0, k, unused);
    char bracket[96];
    // The reversed second bracket marks a half-open class: with edges 60 and 61 the text shows
    // [60.0 ; 61.0[, so a level of 61.0 belongs to the next class.
    std::snprintf(bracket, sizeof bracket, " [%.1f ; %.1f[ dB   ", m_pElementAxis->GetLowerEdge(k),
                  m_pElementAxis->GetUpperEdge(k));
    out = LoadResourceString(310) + bracket;
    const std::int32_t points = m_pDoc->GetSettings().pointCount[0];
    for (CZRDataSet* item : m_pDoc->GetDataItems()) {
        // Items that are not a CDataSet have no shown flag to test and stay in the text.
        auto* set = dynamic_cast<CDataSet*>(item);
        if (set && !set->m_bShown)
            continue;
        std::string title;
        item->GetStringAttribute("KEY_Title", title);
        CAutoVector v(*m_pDoc, m_nCursor1, item);
        // A set without real values, or a class index outside the document's points, yields NaN,
        // so the set keeps its title in the read-out and nothing is read out of bounds.
        const double value = (v.m_pReal && k >= 0 && k < points) ? v.m_pReal[k] : std::nan("");
        out += StatisticsReadOutItem(title, value);
    }
}
