/*
 * Draws complex values as a trace in a square plane and lets the user set cursors by clicking on
 * it. Drawing, cursors and clicks each start with PreparePlot, which sets the margins and derives
 * the horizontal scale from the level range; ValueToPixel relies on that scale, so it must not run
 * earlier. Cursor positions live in the document as index ranges. A click stores the index of the
 * nearest point there, and DrawSelectionAndCursor reads the ranges back to place its crosshairs.
 */
#include "graph/graph_nyquist.h"

#include <cmath>
#include <limits>

#include "graph/auto_vector.h"
#include "graph/display_doc.h"
#include "platform/key_state.h"
#include "platform/drawing_context.h"
#include "values/engineering_number.h"
#include "values/zr_data.h"

IMPLEMENT_ARCHIVE_SERIAL(CGraphNyquist, CGraph, 1)

namespace {

// Right and bottom edges are excluded: with left 10 and right 20, x = 19 is inside and x = 20 is
// not.
bool Inside(const platform::Point& p, const platform::Rect& r)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace

std::unique_ptr<CGraph> CGraphNyquist::CreateGraph(CDisplayDoc* doc) const
{
    return std::make_unique<CGraphNyquist>(doc);
}

void CGraphNyquist::PreparePlot(bool compute, bool flat, bool clip, platform::DrawingContext* dc,
                                const platform::Rect& rect)
{
    m_nLeft = 50;
    m_nTop = 20;
    m_nRight = 10;
    m_nBottom = 35;
    // The room left by the smallest margins, 50 + 10 across and 20 + 35 down. The longer side
    // gives up half the excess at each end: a 400 by 300 rectangle leaves 340 by 245, so e = 47,
    // the side margins become 97 and 57 and the plot 246 by 245. Integer halving can leave the
    // sides one pixel apart.
    const int w = (rect.right - rect.left) - 60;
    const int h = (rect.bottom - rect.top) - 55;
    if (h < w) {
        const int e = (w - h) / 2;
        m_nLeft += e;
        m_nRight += e;
    } else {
        const int e = (h - w) / 2;
        m_nTop += e;
        m_nBottom += e;
    }
    CGraph::PreparePlot(compute, flat, clip, dc, rect);
    // Without compute, the horizontal scale stays as the last full call left it.
    if (!compute)
        return;
    m_bLinearX = m_bLinearY;
    m_bXDrawable = m_bYDrawable;
    double lo = m_dYMin, hi = m_dYMax;
    // The limits must go through the same mapping as the values in RealToPixel, so the two have to
    // change together. Logarithmic mode takes precedence over dB.
    if (m_bLinearY == 0) {
        lo = std::log10(lo);
        hi = std::log10(hi);
    } else if (m_bIndB != 0) {
        lo = m_dDBFactor * std::log10(lo / m_dDBReference);
        hi = m_dDBFactor * std::log10(hi / m_dDBReference);
    }
    const double span = hi - lo;
    // Puts lo on the left edge and hi on the right one: a linear range of -1 to 1 on a plot from
    // 97 to 343 gives m_dSx = 246 / 2 = 123 and m_dOx = 97 + 123 = 220, the pixel of 0. An empty
    // range or a limit without a finite logarithm falls back to scale 1.
    m_dSx = (span != 0.0 && std::isfinite(span)) ? (m_plot.right - m_plot.left) / span : 1.0;
    m_dOx = std::isfinite(lo) ? m_plot.left - lo * m_dSx : m_plot.left;
    m_dKx = 0.0;
}

std::int32_t CGraphNyquist::RealToPixel(double v) const
{
    // Values without a position go two pixels left of the plot, where Inside rejects them.
    const double outside = m_plot.left - 2.0;
    double t = v;
    if (m_bLinearY == 0 || m_bIndB != 0) {
        // Written as a negation so that NaN is caught together with zero and negative values.
        if (!(v > 0.0) || !m_bYDrawable)
            return ClampPixel(outside);
        t = m_bLinearY == 0 ? std::log10(v) : m_dDBFactor * std::log10(v / m_dDBReference);
    }
    const double p = m_dOx + m_dSx * t;
    return ClampPixel(p == p ? p : outside);
}

platform::Point CGraphNyquist::ValueToPixel(const CComplex& z) const
{
    return {RealToPixel(z.RealRef()), YToPixel(z.ImagRef(), 0.0)};
}

std::vector<platform::Point> CGraphNyquist::CollapseOutsideRuns(const std::vector<platform::Point>& points,
                                                                const platform::Rect& plot)
{
    std::vector<platform::Point> out;
    out.reserve(points.size());
    bool previousOutside = false;
    for (const platform::Point& p : points) {
        const bool outside = !Inside(p, plot);
        // The points inside, O1, O2, O3, inside come out as inside, O3, inside. The back element
        // exists here, because previousOutside is set only after a point was stored.
        if (outside && previousOutside)
            out.back() = p;
        else
            out.push_back(p);
        previousOutside = outside;
    }
    return out;
}

int CGraphNyquist::HitTest(int x, int y, const platform::Rect& client) const
{
    // The margins are those of the last PreparePlot, so the hit areas follow the centred square.
    const int col = x < m_nLeft ? 0 : (x < client.right - client.left - m_nRight ? 1 : 2);
    const int row = y < m_nTop ? 0 : (y < client.bottom - client.top - m_nBottom ? 1 : 2);
    if (col == 1 && row == 1)
        return regionPlot;
    if ((col == 0 && row == 1) || (col == 1 && row == 2))
        return regionLeftAxis;
    if (col == 1 && row == 0)
        return regionTopMargin;
    return regionNone;
}

bool CGraphNyquist::GetValueRange(double& minimum, double& maximum, std::int32_t n)
{
    minimum = std::numeric_limits<double>::max();
    maximum = std::numeric_limits<double>::min();
    if (!m_pDoc)
        return false;
    CAutoVector v(*m_pDoc);
    if (!v.m_pComplex)
        return false;
    n = std::min(n, m_pDoc->GetSettings().pointCount[0]);
    for (std::int32_t i = 0; i < n; ++i) {
        for (double part : {v.m_pComplex[i].RealRef(), v.m_pComplex[i].ImagRef()}) {
            const double a = std::fabs(part);
            // NaN parts are skipped, but a vector holding nothing else still returns true, with
            // the starting values.
            if (std::isnan(a))
                continue;
            minimum = std::min(minimum, a);
            maximum = std::max(maximum, a);
        }
    }
    return n > 0;
}

void CGraphNyquist::Draw(platform::DrawingContext& dc, const platform::Rect& rect)
{
    // Comes before the early returns, so that the scale is current even when no trace is drawn.
    PreparePlot(true, true, true, &dc, rect);
    if (!m_pActive || !m_pDoc)
        return;
    if (m_pDoc->GetNyquistBandHide() && m_nCursorMode0 == 2)
        return;
    CAutoVector v(*m_pDoc);
    if (!v.m_pComplex)
        return;
    const std::int32_t n = std::min(m_pDoc->GetSettings().pointCount[0], m_nElementCount);
    std::vector<platform::Point> points;
    points.reserve(std::size_t(std::max(n, 0)));
    for (std::int32_t i = 0; i < n; ++i) {
        const double x = m_pElementAxis->GetValue(i);
        // The X range selects elements by their axis value, although this plot shows no such axis.
        // A NaN axis value fails the test and is dropped.
        if (!(x >= m_dXMin && x <= m_dXMax))
            continue;
        points.push_back(ValueToPixel(v.m_pComplex[i]));
    }
    const std::uint32_t color = DisplayColor(4);
    if (m_pDoc->GetNyquistPoints()) {
        for (const platform::Point& p : points)
            dc.SetPixel(p.x, p.y, color);
        return;
    }
    const std::vector<platform::Point> line = CollapseOutsideRuns(points, m_plot);
    const platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, color));
    if (line.size() >= 2)
        dc.Polyline(line.data(), int(line.size()));
    dc.SelectPen(old);
}

void CGraphNyquist::FillBackground(platform::DrawingContext& dc, const platform::Rect& rect)
{
    CGraph::FillBackground(dc, rect);
    DrawTitle();
    DrawYAxis();
    DrawLevelUnitLabel(true);
    if (!m_pActive || !m_pDoc)
        return;
    std::string title = "[";
    // With a reference that formats as 1 and the unit V the title reads [dB/1V], without dB [V].
    if (m_bLinearY && m_bIndB) {
        std::string ref;
        FormatNumberF(m_dDBReference, m_pDoc->GetDigits(2), m_pDoc->GetNumberStyle(2), ref);
        title += "dB/" + ref;
    }
    title += m_pDoc->GetUnitText() + "]";
    dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
    dc.TextOut((m_plot.left + m_plot.right) / 2, m_plot.bottom + 20, title);

    // The bottom axis takes the level range and dB settings, matching the mapping of the real
    // part. gridDy is negative because pixel rows grow downwards.
    CAxisDescriptor a;
    a.x0 = m_plot.left;
    a.y0 = m_plot.bottom;
    a.x1 = m_plot.right;
    a.y1 = m_plot.bottom;
    a.minimum = m_dYMin;
    a.maximum = m_dYMax;
    a.linear = m_bLinearY;
    a.dB = m_bIndB;
    a.dBReference = m_dDBReference;
    a.numberStyle = m_pDoc->GetNumberStyle(2);
    a.digits = m_pDoc->GetLabelDigits(2);
    a.gridDy = m_plot.top - m_plot.bottom;
    DrawAxes(a);
}

// Leaves its own pen selected; DrawSelectionAndCursor saves the earlier pen before the first
// crosshair and restores it after the last.
void CGraphNyquist::DrawCrosshair(const CComplex& z, std::uint32_t color)
{
    const platform::Point p = ValueToPixel(z);
    // On a linear scale the line from the origin shows magnitude as length and phase as angle. In
    // logarithmic or dB mode zero has no position, so the line starts left of the plot.
    const platform::Point o = ValueToPixel(CComplex(0.0, 0.0));
    m_pDC->SelectPen(platform::Pen(platform::PS_SOLID, 0, color));
    m_pDC->MoveTo(p.x, m_plot.bottom);
    m_pDC->LineTo(p.x, m_plot.top);
    m_pDC->MoveTo(m_plot.left, p.y);
    m_pDC->LineTo(m_plot.right, p.y);
    m_pDC->MoveTo(o.x, o.y);
    m_pDC->LineTo(p.x, p.y);
}

void CGraphNyquist::DrawSelectionAndCursor(platform::DrawingContext& dc, const platform::Rect& rect,
                                           bool compute)
{
    PreparePlot(compute, true, true, &dc, rect);
    if (!m_pActive || !m_pDoc)
        return;
    CAutoVector v(*m_pDoc);
    if (!v.m_pComplex)
        return;
    const std::int32_t n = m_pDoc->GetSettings().pointCount[0];
    // An index outside the elements has no point and no crosshair.
    auto at = [&](std::int32_t i, CComplex& z) {
        if (i < 0 || i >= n)
            return false;
        z = v.m_pComplex[i];
        return true;
    };
    const platform::Pen old = dc.GetPen();
    std::int32_t first = 0, last = 0;
    m_pDoc->GetIndexRange(0, 0, first, last);
    CComplex z;
    if (at(first, z))
        DrawCrosshair(z, DisplayColor(5));
    if (m_nCursorMode0 == 1) {
        m_pDoc->GetIndexRange(0, 1, first, last);
        if (at(first, z))
            DrawCrosshair(z, DisplayColor(6));
    } else if (m_nCursorMode0 == 2) {
        m_pDoc->GetIndexRange(0, 2, first, last);
        CComplex a, b;
        if (at(first, a) && at(last, b)) {
            const platform::Point pa = ValueToPixel(a), pb = ValueToPixel(b);
            // Only the part within the plot is tinted (a far point must not make the tint huge).
            const platform::Rect band{
                std::max(std::min(pa.x, pb.x), m_plot.left), std::max(std::min(pa.y, pb.y), m_plot.top),
                std::min(std::max(pa.x, pb.x), m_plot.right), std::min(std::max(pa.y, pb.y), m_plot.bottom)};
            // If both points lie beyond the same side, the clipped rectangle is empty or inverted
            // and the tint is left out; the crosshairs are drawn all the same.
            if (band.left < band.right && band.top < band.bottom)
                DrawStippledRect(band, DisplayColor(6));
            DrawCrosshair(a, DisplayColor(6));
            DrawCrosshair(b, DisplayColor(6));
        }
    }
    dc.SelectPen(old);
}

void CGraphNyquist::OnLButtonDown(std::uint32_t, int x, int y, const platform::Rect& client)
{
    const bool shift = platform::IsShiftDown();
    const bool control = platform::IsControlDown();
    PreparePlot(true, true, false, nullptr, client);
    if (!m_pActive || !m_pDoc)
        return;
    std::int32_t e = 0, unused = 0;
    // The present main index remains the result when there are no values to search.
    m_pDoc->GetIndexRange(0, 0, e, unused);
    {
        CAutoVector v(*m_pDoc);
        const std::int32_t n = v.m_pComplex ? m_pDoc->GetSettings().pointCount[0] : 0;
        std::int64_t best = -1;
        for (std::int32_t i = 0; i < n; ++i) {
            const platform::Point p = ValueToPixel(v.m_pComplex[i]);
            const std::int64_t dx = std::int64_t(p.x) - x, dy = std::int64_t(p.y) - y;
            // Needs 64 bits, as a 32-bit square overflows from a difference of 46341. On equal
            // distances the lower index wins, because only a smaller d replaces best.
            const std::int64_t d = dx * dx + dy * dy;
            if (best < 0 || d < best) {
                best = d;
                e = i;
            }
        }
    }
    switch (m_nCursorMode0) {
    case 1:
        m_pDoc->SetIndexRange(0, (shift || control) ? 1 : 0, e, e);
        break;
    case 2: {
        std::int32_t first = 0, last = 0;
        m_pDoc->GetIndexRange(0, 2, first, last);
        const bool symmetric = m_pDoc->GetDeltaBandSymmetric() != 0;
        if (shift) {
            if (symmetric) {
                // Moves the band and keeps its half width: for 10 to 20, a click on element 40
                // gives 35 to 45.
                const std::int32_t h = (last - first) / 2;
                m_pDoc->SetIndexRange(0, 2, e - h, e + h);
            } else {
                m_pDoc->SetIndexRange(0, 2, e, last);
            }
        } else if (control) {
            if (symmetric) {
                // Keeps the centre and moves both ends: for 10 to 20, m = 15, and a click on 12 or
                // on 18 gives 12 to 18.
                const std::int32_t m = (first + last) / 2;
                if (e < m)
                    m_pDoc->SetIndexRange(0, 2, e, 2 * m - e);
                else
                    m_pDoc->SetIndexRange(0, 2, 2 * m - e, e);
            } else {
                m_pDoc->SetIndexRange(0, 2, first, e);
            }
        } else {
            m_pDoc->SetIndexRange(0, 0, e, e);
        }
        break;
    }
    case 0:
    case 3:
    case 5:
        if (!shift && !control)
            m_pDoc->SetIndexRange(0, 0, e, e);
        break;
    default:
        break;
    }
}
