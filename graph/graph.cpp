/*
 * Maps data values to pixels and draws the axes, grid, title, cursors and selection of a plot, and
 * turns mouse positions back into index ranges of the display document. PreparePlot comes first:
 * it copies the document's settings and active data into members and derives the plot rectangle,
 * the clip region and the scale and offset factors, which the mapping and drawing methods then
 * read. TrackMouseCursor changes just the document, so a moved cursor becomes visible at the next
 * drawing that recomputes. The axis methods fill a descriptor for one of two shared axis painters,
 * and a time axis has a method of its own.
 */
#include "graph/graph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/contrast_colors.h"
#include "graph/auto_vector.h"
#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "graph/graph_axes.h"
#include "values/zr_time.h"
#include "platform/archive.h"
#include "platform/key_state.h"
#include "platform/drawing_context.h"
#include "project/ods.h"
#include "values/axis.h"
#include "values/engineering_number.h"
#include "values/zr_data.h"

IMPLEMENT_ARCHIVE_SERIAL(CGraph, CZRDocument, 1)

std::function<std::int32_t(const char*, const char*, std::int32_t)> CGraph::ProfileHook;
// Starts empty and is tested before use, so SetMouseCursor still returns its resource number in a
// program that installs no hook.
std::function<void(int)> CGraph::CursorHook;

namespace {

// trunc(v + 0.5) limited to the 16-bit range; NaN (which no caller should pass) gives 0.
std::int32_t ToPixel(double v)
{
    // Converting NaN to an integer is undefined in C++, so it is caught before the limiting.
    return std::isnan(v) ? 0 : CGraph::ClampPixel(v);
}

// The span of a transformed range, 1 when it is 0 or not finite (as auto-scaling does).
double Span(double a, double b)
{
    // PreparePlot divides by this value, so it must not be 0. The sign is kept: a range from 10 to
    // 0 gives -10 and therefore an axis that runs backwards.
    const double d = b - a;
    return (d != 0.0 && std::isfinite(d)) ? d : 1.0;
}

} // namespace

// The number of labelled ticks that fit on an axis: one per two character heights along a vertical
// axis, one per eight average character widths along a horizontal one, and a blend of both for a
// slanting one. With dx 600, dy 0 and a width of 7, 360000 / 56 / 600 = 10.7 gives 10. A zero
// length gives 0, and a metric of 0 or less drops its term instead of dividing by it.
int MaxTickCount(int dx, int dy, int charHeight, int aveCharWidth)
{
    dx = std::abs(dx);
    dy = std::abs(dy);
    const double len = std::sqrt(double(dx) * dx + double(dy) * dy);
    if (len <= 0.0)
        return 0;
    const double v = (charHeight > 0 ? double(dy) * dy / (2.0 * charHeight) : 0.0) +
                     (aveCharWidth > 0 ? double(dx) * dx / (8.0 * aveCharWidth) : 0.0);
    return static_cast<int>(std::trunc(v / len));
}

CGraph::CGraph()
{
    ReadSpectrumProfile();
}

// Margins in pixels. The left and bottom ones are the widest because the ticks and labels of the y
// and x axes are drawn there.
CGraph::CGraph(CDisplayDoc* doc) : m_pDoc(doc), m_nLeft(50), m_nTop(20), m_nRight(10), m_nBottom(35)
{
    ReadSpectrumProfile();
}

// Loads the FFT display options through the hook, with 0 as the default of each entry. Without a
// hook they all become 0. Both constructors call this, so the options are set before any drawing.
void CGraph::ReadSpectrumProfile()
{
    auto profile = [](const char* entry) -> std::int32_t {
        return ProfileHook ? ProfileHook("Spectrum", entry, 0) : 0;
    };
    m_bPostAWeighting = profile("Post A Weight") != 0 ? 1 : 0;
    m_nFFTScaling = profile("FFT Scaling");
    m_nFFTDisplayMode = profile("FFT dBEng");
    m_nFFTSystem = profile("FFT System");
    m_nFFTData = profile("FFT Data");
    // Stored values out of their ranges read as defaults.
    if (m_nFFTScaling < 0 || m_nFFTScaling > 5)
        m_nFFTScaling = 0;
    // The mode is compared with 1 by the axis painters to choose engineering units, so other
    // numbers must not survive.
    if (m_nFFTDisplayMode < 0 || m_nFFTDisplayMode > 1)
        m_nFFTDisplayMode = 0;
    if (m_nFFTSystem < 0 || m_nFFTSystem > 1)
        m_nFFTSystem = 0;
    if (m_nFFTData < 0 || m_nFFTData > 2)
        m_nFFTData = 0;
}

// Turns the document id, which is what the archive holds, into a pointer. It has to run after
// loading and once the document is registered. An id of 0 or a failed lookup leaves the pointer as
// it was; a document of another kind makes it null through the dynamic_cast.
void CGraph::ResolveDisplayDoc()
{
    CZRDocument* doc = nullptr;
    if (m_nDocId != 0 && COds::Instance().Lookup(static_cast<std::uint32_t>(m_nDocId), doc))
        m_pDoc = dynamic_cast<CDisplayDoc*>(static_cast<platform::Document*>(doc));
}

// The new graph starts with the constructor's margins and the stored profile; nothing set on this
// object is carried over.
std::unique_ptr<CGraph> CGraph::CreateGraph(CDisplayDoc* doc) const
{
    return std::make_unique<CGraph>(doc);
}

void CGraph::SetMargins(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
{
    m_nLeft = l;
    m_nTop = t;
    m_nRight = r;
    m_nBottom = b;
}

// Sets the level axis directly and switches dB off. The flags are set before UpdateLevelMode, the
// same order as in PreparePlot. A later computing PreparePlot reloads m_bLinearY and m_bIndB from
// the settings, whereas m_bLinearYAxis keeps this choice for the history axis.
void CGraph::SetLinearYAxis(bool linear)
{
    m_bLinearYAxis = linear ? 1 : 0;
    m_bIndB = 0;
    m_bLinearY = m_bLinearYAxis;
    UpdateLevelMode();
}

// The base part comes first, then the four margins and the document id. Storing and loading must
// keep the same order, as the archive has no field names here.
void CGraph::Serialize(platform::Archive& ar)
{
    SerializeBase(ar, 0);
    if (ar.IsStoring()) {
        ar << m_nLeft << m_nTop << m_nRight << m_nBottom << m_nDocId;
    } else {
        ar >> m_nLeft >> m_nTop >> m_nRight >> m_nBottom >> m_nDocId;
        // A margin outside 0 to 10000 pixels, as from a damaged archive, becomes 0 so that the
        // plot arithmetic stays within sensible numbers.
        for (std::int32_t* m : {&m_nLeft, &m_nTop, &m_nRight, &m_nBottom})
            if (*m < 0 || *m > 10000)
                *m = 0;
    }
}

// ---- plot set-up and mapping ----

void CGraph::PreparePlot(bool compute, bool flat, bool clip, platform::DrawingContext* dc,
                         const platform::Rect& rect)
{
    // With compute false only the device state, plot rectangle, depth factors, dB factor and clip
    // region are renewed. Axis ranges, cursors, data pointers and the scale factors stay from the
    // last computing call, so that call must have used the same rectangle and the same flat
    // setting.
    m_pSettings = m_pDoc ? &m_pDoc->GetSettings() : nullptr;
    m_pDC = dc;
    if (dc) {
        dc->SetTextColor(ContrastTextColor());
        dc->SelectFont(platform::Font::Stock(platform::ANSI_VAR_FONT));
        dc->SetBkMode(platform::TRANSPARENT);
    }
    // The left and top margins are taken as coordinates and not added to rect.left and rect.top,
    // so the rectangle is expected to start at 0, 0.
    m_plot = {m_nLeft, m_nTop, rect.right - m_nRight, rect.bottom - m_nBottom};
    // Default settings stand in when there is no document, so the rest needs no null tests on
    // them.
    const CDisplaySettings def;
    const CDisplaySettings& s = m_pSettings ? *m_pSettings : def;
    m_nDepthDirection = s.depthDirection;
    // The share of the plot's width and height that the x and y axes take; the remainder is the
    // shift from the nearest to the farthest depth. With 0.8 and a width of 500, the x axis gets
    // 400 pixels and depth shifts by up to 100. Flat plots use the full size.
    const double fx = flat ? 1.0 : s.depthFactorX;
    const double fy = flat ? 1.0 : s.depthFactorY;
    m_dDBFactor = s.dBFactor;

    if (clip && dc && !dc->IsMetafile()) {
        if (flat) {
            dc->SelectClipRect(&m_plot);
        } else {
            const int W = m_plot.right - m_plot.left;
            const int h = m_plot.bottom - m_plot.top;
            // The height of the y minimum at the farthest depth. With a plot 200 high and a factor
            // of 0.75 it lies 150 below the top, so the farthest base line is 50 above the
            // nearest.
            const int a = m_plot.top + int(std::trunc(h * fy));
            const int fw = int(std::trunc(W * fx));
            platform::Point pts[5];
            // Depth runs up and to the right, so the lower right corner lies outside the drawn
            // space and is cut off by the polygon. In the other direction it is the lower left
            // corner.
            if (m_nDepthDirection == 0) {
                pts[0] = {m_plot.left, m_plot.bottom};
                pts[1] = {m_plot.left, m_plot.top};
                pts[2] = {m_plot.right, m_plot.top};
                pts[3] = {m_plot.right, a};
                pts[4] = {m_plot.left + fw, m_plot.bottom};
            } else {
                pts[0] = {m_plot.left, a};
                pts[1] = {m_plot.left, m_plot.top};
                pts[2] = {m_plot.right, m_plot.top};
                pts[3] = {m_plot.right, m_plot.bottom};
                pts[4] = {m_plot.right - fw, m_plot.bottom};
            }
            dc->SelectClipPolygon(pts, 5, platform::ALTERNATE);
        }
    }
    if (!compute)
        return;

    // The per-axis arrays of the settings run x, depth, y, so index 1 is the depth axis and index
    // 2 the level axis.
    m_bLinearX = s.linear[0];
    m_bLinearZ = s.linear[1];
    m_bLinearY = s.linear[2];
    m_bIndB = s.levelIndB;
    m_dDBReference = m_pDoc ? m_pDoc->GetdBReference() : s.dBReference;
    m_dXMin = s.axisMin[0];
    m_dXMax = s.axisMax[0];
    m_dYMin = s.axisMin[2];
    m_dYMax = s.axisMax[2];
    // A logarithmic or dB axis takes its lower limit from the upper one, which keeps it above 0
    // for positive inputs. A maximum of 1 with a ratio of 1000 gives 0.001, or a range of 60 dB at
    // a dB factor of 20.
    if (m_bLinearY == 0 || m_bIndB != 0)
        m_dYMin = m_dYMax / s.levelRangeRatio;
    m_dZMin = s.axisMin[1];
    m_dZMax = s.axisMax[1];
    m_nCursorMode0 = s.cursorMode[0];
    m_nCursorMode1 = s.cursorMode[1];
    // The ranges are indexed by cursor mode, then by axis, then first or last. A mode outside the
    // array falls back to entry 0, so it cannot index past the end.
    auto level = [](std::int32_t mode) { return (mode >= 0 && mode < CDisplaySettings::kLevels) ? mode : 0; };
    // Entry 0 holds the main cursor, whatever the mode is; the first and last indices beside it
    // belong to the current mode.
    m_nCursor0 = s.ranges[0][0][0];
    m_nRange0First = s.ranges[std::size_t(level(m_nCursorMode0))][0][0];
    m_nRange0Last = s.ranges[std::size_t(level(m_nCursorMode0))][0][1];
    m_nCursor1 = s.ranges[0][1][0];
    m_nRange1First = s.ranges[std::size_t(level(m_nCursorMode1))][1][0];
    m_nRange1Last = s.ranges[std::size_t(level(m_nCursorMode1))][1][1];

    // The set axis belongs to the active data, the element axis to the set that cursor 1 points
    // at. If that index is out of range or the set is missing, the element axis stays null and the
    // element count 0, which DrawSelectionAndCursor and TrackMouseCursor test.
    m_pActive = m_pDoc ? m_pDoc->GetActiveData() : nullptr;
    m_pElementAxis = nullptr;
    m_pSetAxis = nullptr;
    m_nElementCount = m_nSetCount = 0;
    if (m_pActive) {
        m_pSetAxis = m_pActive->GetAxis();
        if (m_nCursor1 >= 0 && m_nCursor1 < m_pActive->GetCount() && m_pActive->GetAt(m_nCursor1))
            m_pElementAxis = m_pActive->GetAt(m_nCursor1)->GetAxis();
        m_nElementCount = m_pElementAxis ? m_pElementAxis->GetCount() : 0;
        m_nSetCount = m_pSetAxis ? m_pSetAxis->GetCount() : 0;
    }

    // Transformed ranges; a log axis with a limit <= 0 cannot show data.
    double x0 = m_dXMin, x1 = m_dXMax;
    m_bXDrawable = true;
    if (m_bLinearX == 0) {
        // The substitute range 0 to 1 keeps the factors finite; XToPixel looks at the flag and
        // puts every point outside the plot.
        m_bXDrawable = x0 > 0.0 && x1 > 0.0;
        x0 = m_bXDrawable ? std::log10(x0) : 0.0;
        x1 = m_bXDrawable ? std::log10(x1) : 1.0;
    }
    double y0 = m_dYMin, y1 = m_dYMax;
    m_bYDrawable = true;
    if (m_bLinearY == 0 || m_bIndB != 0) {
        m_bYDrawable = y0 > 0.0 && y1 > 0.0 && m_dDBReference > 0.0;
        if (!m_bYDrawable) {
            y0 = 0.0;
            y1 = 1.0;
        } else if (m_bLinearY == 0) {
            y0 = std::log10(y0);
            y1 = std::log10(y1);
        } else {
            y0 = m_dDBFactor * std::log10(y0 / m_dDBReference);
            y1 = m_dDBFactor * std::log10(y1 / m_dDBReference);
        }
    }
    UpdateLevelMode();
    // Two pixels below the plot, the place for levels that cannot be shown, so that the clip
    // region hides them.
    m_dYBelow = m_plot.bottom + 2.0;
    const double W = m_plot.right - m_plot.left;
    // Negative, since pixel rows grow downwards; the y and depth factors built from it therefore
    // move larger values up.
    const double H = m_plot.top - m_plot.bottom;
    const double D = Span(m_dZMin, m_dZMax);
    const double dx = Span(x0, x1);
    const double dy = Span(y0, y1);
    const double zmin = std::isfinite(m_dZMin) ? m_dZMin : 0.0;
    // Pixels per unit of the transformed x. For a flat plot from 50 to 650 and x from 0 to 100
    // this is 6 and the offset becomes 50, so x = 25 lands on 50 + 6 * 25 = 200.
    m_dSx = W * fx / dx;
    double bx = m_plot.left;
    m_dKx = W * (1.0 - fx) / D;
    // Depth shifts to the left here, so the nearest set starts at the right part of the plot and
    // the slope is negative.
    if (m_nDepthDirection == 1) {
        m_dKx = (1.0 - fx) * (m_plot.left - m_plot.right) / D;
        bx = W * (1.0 - fx) + m_plot.left;
    }
    // Folds the start of both ranges into one offset, so that mapping a point takes just offset +
    // scale * value + slope * depth. At the x minimum and the smallest depth the sum is exactly
    // bx.
    m_dOx = bx - x0 * m_dSx - m_dKx * zmin;
    m_dSy = H * fy / dy;
    m_dKy = (1.0 - fy) * H / D;
    m_dOy = m_plot.bottom - y0 * m_dSy - m_dKy * zmin;
    // A second mapping that lays depth itself along the vertical: the smallest depth at the plot's
    // bottom, the largest at the fy share of the height above it.
    m_dSz = H * fy / D;
    m_dOz = m_plot.bottom - m_dSz * zmin;
    if (flat) {
        // No depth shift at all (also for a zero depth span).
        m_dKx = m_dKy = 0.0;
    }
}

// A value that has no place on the axis (NaN, or 0 and below on a logarithmic one) goes two pixels
// left of the plot, moved along with its depth. Other values are not limited to the plot, so those
// beyond the axis range rely on the clip region. A depth that is not finite counts as no shift.
std::int32_t CGraph::XToPixel(double v, double depth) const
{
    const double shift = std::isfinite(depth) ? m_dKx * depth : 0.0;
    const double outside = m_plot.left - 2.0 + shift;
    double t;
    if (std::isnan(v) || (m_bLinearX == 0 && !(v > 0.0)) || !m_bXDrawable)
        return ToPixel(outside);
    t = m_bLinearX == 0 ? std::log10(v) : v;
    const double p = m_dOx + m_dSx * t + shift;
    if (std::isnan(p))
        return ToPixel(outside);
    return ToPixel(p);
}

// Maps a level with every special case handled. NaN goes below the plot, as do 0 and negative
// values on a logarithmic or dB axis; on a plain linear axis those are ordinary values.
std::int32_t CGraph::YOutside(double v, double depth) const
{
    const double shift = std::isfinite(depth) ? m_dKy * depth : 0.0;
    const bool logOrDb = m_bLinearY == 0 || m_bIndB != 0;
    if (std::isnan(v) || (logOrDb && (!(v > 0.0) || !m_bYDrawable)))
        return ToPixel(m_plot.bottom + 2.0 + shift);
    double t = v;
    // The same transformation as for the limits in PreparePlot. In dB with factor 20 and reference
    // 0.00002, a value of 1 becomes 20 * log10(50000), about 94.
    if (m_bLinearY == 0)
        t = std::log10(v);
    else if (m_bIndB != 0)
        t = m_dDBFactor * std::log10(v / m_dDBReference);
    const double p = m_dOy + m_dSy * t + shift;
    return std::isnan(p) ? ToPixel(m_plot.bottom + 2.0 + shift) : ToPixel(p);
}

void CGraph::PointToPixelOffset(double x, double y, double depth, platform::Point& p) const
{
    p.x = XToPixel(x, depth);
    p.y = YToPixel(y, depth);
}

// The inverse of XToPixel for a flat plot, since it uses the full plot width and no depth. Points
// beyond the plot are extrapolated. Halfway along a logarithmic axis from 10 to 1000 the result is
// 100. A plot of zero width, or a logarithmic axis with a limit of 0 or below, gives the minimum.
double CGraph::PixelToX(const platform::Point& p) const
{
    const double span = m_plot.right - m_nLeft;
    const double b = span != 0.0 ? (p.x - m_nLeft) / span : 0.0;
    if (m_bLinearX != 0)
        return m_dXMin + b * (m_dXMax - m_dXMin);
    if (!(m_dXMin > 0.0) || !(m_dXMax > 0.0))
        return m_dXMin;
    return std::pow(10.0, std::log10(m_dXMin) + b * (std::log10(m_dXMax) - std::log10(m_dXMin)));
}

// Divides the client area into three columns and three rows by the margins, taking x and y
// relative to its corner. A point exactly on the left or top margin already belongs to the plot,
// one on the right or bottom limit no longer does. The corners at the left and the whole right
// column are no region.
int CGraph::HitTest(int x, int y, const platform::Rect& client) const
{
    const int col = x < m_nLeft ? 0 : (x < client.right - client.left - m_nRight ? 1 : 2);
    const int row = y < m_nTop ? 0 : (y < client.bottom - client.top - m_nBottom ? 1 : 2);
    if (col == 0 && row == 1)
        return regionLeftAxis;
    if (col == 1)
        return row == 0 ? regionTopMargin : (row == 1 ? regionPlot : regionBottomAxis);
    return regionNone;
}

// The cases are the numeric values of the region constants that HitTest returns, so both have to
// change together. The first parameter is not used.
int CGraph::SetMouseCursor(std::uint32_t, int x, int y, const platform::Rect& client)
{
    int resource = -1;
    switch (HitTest(x, y, client)) {
    case 0:
        resource = 0;
        break;
    case 1:
        resource = 144;
        break;
    case 2:
        resource = 149;
        break;
    case 3:
    case 4:
        resource = 148;
        break;
    case 5:
        resource = 145;
        break;
    case 6:
        resource = 146;
        break;
    case 7:
        resource = 143;
        break;
    default:
        break;
    }
    // Resource 0 is passed on like the others; -1, for a region without a cursor, is returned
    // without calling the hook.
    if (resource >= 0 && CursorHook)
        CursorHook(resource);
    return resource;
}

// The range of the magnitudes of the first n points, limited to the points the document has. The
// values -3, 1, NaN and 2 give 1 to 3. When there is no document, no vector or no number among the
// points, it returns false and leaves both outputs unchanged.
bool CGraph::GetValueRange(double& minimum, double& maximum, std::int32_t n)
{
    if (!m_pDoc)
        return false;
    CAutoVector v(*m_pDoc);
    if (!v.m_pReal)
        return false;
    const CDisplaySettings& s = m_pDoc->GetSettings();
    n = std::min(n, s.pointCount[0]);
    bool any = false;
    double lo = 0.0, hi = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double a = std::fabs(v.m_pReal[i]);
        if (std::isnan(a))
            continue;
        // The first number sets both ends; starting from 0 would force the minimum to 0.
        if (!any) {
            lo = hi = a;
            any = true;
        } else {
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
    }
    if (!any)
        return false;
    minimum = lo;
    maximum = hi;
    return true;
}

// ---- drawing ----

std::uint32_t CGraph::DisplayColor(int index) const
{
    // As used here, index 0 is the plot area, 1 the area around it, 5 the main cursor and 6 the
    // selection. Without a document the index goes straight into the default array, so it must be
    // within that.
    return m_pDoc ? m_pDoc->GetColor(index) : CDisplaySettings{}.colors[std::size_t(index)];
}

// Contrasts with the colour around the plot, because tick labels and titles are written in the
// margins. The gray below contrasts with the plot area, where the grid lies.
platform::COLORREF CGraph::ContrastTextColor() const
{
    return GetContrastTextColor(DisplayColor(1));
}

platform::COLORREF CGraph::ContrastGrayColor() const
{
    return GetContrastGrayColor(DisplayColor(0));
}

// The style is the caller's choice despite the name; DrawVerticalAt also passes a dashed one.
void CGraph::SelectSolidPen(std::uint32_t style, platform::COLORREF color)
{
    if (m_pDC)
        m_pDC->SelectPen(platform::Pen(style, 0, color));
}

// Sets up the plot without clipping, since the margins are painted too, and fills the plot over
// the outer colour. The set-up is a computing one, so a flat drawing into the same rectangle can
// follow with compute false.
void CGraph::FillBackground(platform::DrawingContext& dc, const platform::Rect& rect)
{
    PreparePlot(true, true, false, &dc, rect);
    dc.FillRect(rect, platform::Brush::Solid(DisplayColor(1)));
    dc.FillRect(m_plot, platform::Brush::Solid(DisplayColor(0)));
}

// Expects a device context from PreparePlot; it does not test for one.
void CGraph::DrawCursorCross(double x, double y)
{
    platform::Point p;
    PointToPixel(x, y, p);
    m_pDC->MoveTo(p.x, m_plot.top);
    m_pDC->LineTo(p.x, m_plot.bottom);
    m_pDC->MoveTo(m_plot.left, p.y);
    m_pDC->LineTo(m_plot.right, p.y);
}

void CGraph::DrawVerticalAt(double x, std::uint32_t style)
{
    SelectSolidPen(style, DisplayColor(6));
    const std::int32_t px = XToPixel(x, 0.0);
    m_pDC->MoveTo(px, m_plot.top);
    m_pDC->LineTo(px, m_plot.bottom);
}

void CGraph::DrawSelectionAndCursor(platform::DrawingContext& dc, const platform::Rect& rect, bool compute)
{
    PreparePlot(compute, true, true, &dc, rect);
    if (!m_pActive || !m_pElementAxis || !m_pDoc)
        return;
    CAutoVector v(*m_pDoc);
    const std::int32_t n = m_nElementCount;
    // Gives NaN for an index beyond the element count, the document's points or a missing vector,
    // so that a stale cursor index does not read outside the data.
    auto value = [&](std::int32_t i) {
        return (v.m_pReal && i >= 0 && i < n && i < m_pDoc->GetSettings().pointCount[0]) ? v.m_pReal[i]
                                                                                         : std::nan("");
    };
    const platform::Pen old = dc.GetPen();
    SelectSolidPen(platform::PS_SOLID, DisplayColor(5));
    DrawCursorCross(m_pElementAxis->GetValue(m_nCursor0), value(m_nCursor0));
    const std::int32_t f = m_nRange0First, l = m_nRange0Last;
    switch (m_nCursorMode0) {
    case 1:
        SelectSolidPen(platform::PS_SOLID, DisplayColor(6));
        DrawCursorCross(m_pElementAxis->GetValue(f), value(f));
        break;
    case 2: {
        // The band reaches from the lower edge of its first element to the upper edge of its last,
        // so both end elements are covered in full.
        const std::int32_t x1 = XToPixel(m_pElementAxis->GetLowerEdge(f), 0.0);
        const std::int32_t x2 = XToPixel(m_pElementAxis->GetUpperEdge(l), 0.0);
        DrawStippledRect({x1, m_plot.top, x2, m_plot.bottom}, DisplayColor(6));
        SelectSolidPen(platform::PS_SOLID, DisplayColor(6));
        for (std::int32_t x : {x1, x2}) {
            dc.MoveTo(x, m_plot.top);
            dc.LineTo(x, m_plot.bottom);
        }
        break;
    }
    case 3: {
        const std::int32_t count = m_pDoc->GetHarmonicCount(0);
        // The cursor marks the highest harmonic, and the fundamental is derived from it: at 300
        // with a count of 3 the lines stand at 100, 200 and 300.
        const double F = m_pElementAxis->GetValue(f);
        if (count > 0)
            for (std::int32_t k = 1; k <= count; ++k)
                DrawVerticalAt(k * F / count, platform::PS_DASH);
        break;
    }
    case 5: {
        const double F1 = m_pElementAxis->GetValue(f);
        DrawVerticalAt(F1, platform::PS_SOLID);
        const std::int32_t count = m_pDoc->GetSidebandCount(0);
        if (count < 1)
            break;
        // The second cursor marks the outermost upper sideband. With a centre of 1000, an outer
        // line at 1060 and a count of 3 the spacing is 20, giving 1020, 1040 and 1060 above and
        // 980, 960 and 940 below.
        const double F2 = m_pElementAxis->GetValue(l);
        for (std::int32_t k = 1; k <= count; ++k) {
            DrawVerticalAt(F1 + k * (F2 - F1) / count, platform::PS_DASH);
            DrawVerticalAt(F1 - k * (F2 - F1) / count, platform::PS_DASH);
        }
        break;
    }
    default:
        break;
    }
    dc.SelectPen(old);
}

// Paints a quarter of the pixels so that the curve beneath stays visible. A colour of -1 selects
// the selection colour; the 64-bit parameter keeps -1 distinct from every 32-bit colour.
void CGraph::DrawStippledRect(const platform::Rect& rect, std::int64_t color)
{
    if (!m_pDC)
        return;
    platform::Rect r = rect;
    // The edges arrive swapped when an axis runs backwards, which would otherwise give a negative
    // width.
    r.Normalize();
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    const platform::COLORREF c =
        color == -1 ? DisplayColor(6) : static_cast<platform::COLORREF>(color & 0xFFFFFFFF);
    // The colour and the pattern are prepared in two off-screen contexts and combined in one
    // transfer. If either cannot be created, nothing is drawn.
    auto source = m_pDC->CreateCompatible(w, h);
    auto mask = m_pDC->CreateCompatible(w, h);
    if (!source || !mask)
        return;
    source->FillRect({0, 0, w, h}, platform::Brush::Solid(c));
    // Rows alternate between bytes 0x11 and 0x44: pixel x of row y is set when (x + 2 (y odd)) % 4 == 3.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t pattern = (y % 2 == 0) ? 0x11 : 0x44;
        for (int x = 0; x < w; ++x)
            if (pattern & (0x80 >> (x % 8)))
                mask->SetPixel(x, y, 0xFFFFFF);
    }
    m_pDC->MaskBlt(r.left, r.top, w, h, *source, 0, 0, *mask, 0, 0, platform::MASKBLT_SRCCOPY_WHERE_SET);
}

// Needs the element axis and the x range of an earlier computing PreparePlot. Plain movement sets
// the main cursor, while shift and ctrl adjust the range of the current mode.
void CGraph::TrackMouseCursor(const platform::Point& point)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !m_pElementAxis)
        return;
    const bool shift = platform::IsShiftDown();
    const bool ctrl = platform::IsControlDown();
    m_pDoc->SetReservedFlag(1);
    const std::int32_t i = m_pElementAxis->GetIndex(PixelToX(point));
    std::int32_t f = 0, l = 0;
    auto main = [&] { m_pDoc->SetIndexRange(0, 0, i, i); };
    switch (m_pDoc->GetCursorMode(0)) {
    case 1:
        if (shift || ctrl)
            m_pDoc->SetIndexRange(0, 1, i, i);
        else
            main();
        break;
    case 2:
        m_pDoc->GetIndexRange(0, 2, f, l);
        if (shift) {
            if (m_pDoc->GetDeltaBandSymmetric()) {
                // Shift moves the whole band so that it is centred on the mouse: 10 to 20 with the
                // mouse at 30 becomes 25 to 35.
                const std::int32_t h = (l - f) / 2;
                m_pDoc->SetIndexRange(0, 2, i - h, i + h);
            } else {
                m_pDoc->SetIndexRange(0, 2, i, l);
            }
        } else if (ctrl) {
            if (m_pDoc->GetDeltaBandSymmetric()) {
                // Ctrl keeps the centre and places one edge at the mouse and the other opposite.
                // For 10 to 20 the centre is 15, so index 22 gives 8 to 22 and index 12 gives 12
                // to 18.
                const std::int32_t c = (f + l) / 2;
                if (i < c)
                    m_pDoc->SetIndexRange(0, 2, i, 2 * c - i);
                else
                    m_pDoc->SetIndexRange(0, 2, 2 * c - i, i);
            } else {
                m_pDoc->SetIndexRange(0, 2, f, i);
            }
        } else {
            main();
        }
        break;
    case 3:
        m_pDoc->GetIndexRange(0, 3, f, l);
        if (shift || ctrl)
            m_pDoc->SetIndexRange(0, 3, i, l);
        else
            main();
        break;
    case 4: // the tone cursor: shift leaves it, otherwise as the main cursor
        if (shift)
            break;
        [[fallthrough]];
    case 0:
        // Ctrl leaves the cursor where it is, for the tone cursor as well since that case falls
        // through to here.
        if (!ctrl)
            main();
        break;
    case 5:
        m_pDoc->GetIndexRange(0, 5, f, l);
        // Shift moves the centre and keeps the distance to the outer sideband: 100 and 110 with
        // the mouse at 120 become 120 and 130. Ctrl keeps the centre and sets the outer one,
        // mirrored upwards when the mouse is below: 90 becomes 110.
        if (shift)
            m_pDoc->SetIndexRange(0, 5, i, l + i - f);
        else if (ctrl)
            m_pDoc->SetIndexRange(0, 5, f, i < f ? 2 * f - i : i);
        else
            main();
        break;
    default:
        break;
    }
}

// ---- axes and titles ----

void CGraph::DrawAxes(const CAxisDescriptor& a)
{
    if (!m_pDC)
        return;
    platform::DrawingContext& dc = *m_pDC;
    const platform::Pen old = dc.GetPen();
    SelectSolidPen(platform::PS_SOLID, ContrastTextColor());
    dc.MoveTo(a.x0, a.y0);
    dc.LineTo(a.x1, a.y1);

    double lo = a.minimum, hi = a.maximum;
    // Ticks are chosen on the dB scale so that they fall on round dB values. A limit or reference
    // of 0 or below has no logarithm and leaves that limit as it is.
    if (a.linear && a.dB) {
        const double f = m_dDBFactor;
        lo = a.minimum > 0.0 && a.dBReference > 0.0 ? f * std::log10(a.minimum / a.dBReference) : lo;
        hi = a.maximum > 0.0 && a.dBReference > 0.0 ? f * std::log10(a.maximum / a.dBReference) : hi;
    }
    const platform::TextMetrics tm = dc.GetTextMetrics();
    const int maxTicks = MaxTickCount(a.x1 - a.x0, a.y1 - a.y0, tm.height, tm.aveCharWidth);
    const AxisTicks ticks = a.linear ? CalcLinearTicks(maxTicks, lo, hi, 0) : CalcLogTicks(maxTicks, lo, hi);
    const bool horizontal = a.y0 == a.y1;
    const bool vertical = a.x0 == a.x1 && !horizontal;
    // Fewer than two major ticks would not show a scale, so no label is drawn then; the grid below
    // does not depend on this.
    if (ticks.majorValues.size() >= 2) {
        for (std::size_t k = 0; k < ticks.majorValues.size(); ++k) {
            double value = ticks.majorValues[k];
            int style = a.numberStyle;
            if (vertical && m_bFFTMode && m_nFFTDisplayMode == 1 && m_pFFTUnits) {
                // The tick value is in dB and the conversion takes codes of 0.01 dB, so 93.5
                // becomes 9350. The limiting comes before the cast because converting a double
                // beyond the integer range is undefined.
                value = m_pFFTUnits->LongLevelToValue(static_cast<std::int32_t>(
                    std::clamp(std::trunc(value * 100.0 + 0.5), -2147483648.0, 2147483647.0)));
                style = 0;
            }
            std::string text;
            FormatNumber(value, a.digits, style, true, text);
            const platform::Size ext = dc.GetTextExtent(text);
            const double pos = ticks.majorPositions[k];
            if (horizontal) {
                const int x = a.x0 + int(std::trunc(pos * (a.x1 - a.x0)));
                dc.MoveTo(x, a.y0);
                dc.LineTo(x, a.y0 + 6);
                // Keeps the label's centre half a text width inside the axis: from 50 to 650 with
                // a text 40 wide it stays within 70 to 630. If the text is longer than the axis
                // the limits cross, which std::clamp does not allow, so the tick position is used.
                const int lo2 = std::min(a.x0, a.x1) + ext.cx / 2, hi2 = std::max(a.x0, a.x1) - ext.cx / 2;
                const int cx = lo2 <= hi2 ? std::clamp(x, lo2, hi2) : x;
                dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
                dc.TextOut(cx, a.y0 + 8, text);
            } else if (vertical) {
                const int y = a.y0 + int(std::trunc(pos * (a.y1 - a.y0)));
                const int dir = a.labelSide ? -1 : 1;
                dc.MoveTo(a.x0, y);
                dc.LineTo(a.x0 + dir * 6, y);
                const int lo2 = std::min(a.y0, a.y1) + ext.cy / 2, hi2 = std::max(a.y0, a.y1) - ext.cy / 2;
                const int cy = lo2 <= hi2 ? std::clamp(y, lo2, hi2) : y;
                dc.SetTextAlign((a.labelSide ? platform::TA_RIGHT : platform::TA_LEFT) | platform::TA_TOP);
                dc.TextOut(a.x0 + dir * 8, cy - ext.cy / 2, text);
            } else {
                const int x = a.x0 + int(std::trunc(pos * (a.x1 - a.x0)));
                const int y = a.y0 + int(std::trunc(pos * (a.y1 - a.y0)));
                // As on the straight axes, a label stays within the axis' extent.
                if (std::abs(a.x1 - a.x0) >= std::abs(a.y1 - a.y0)) {
                    // A slanting axis that is at least as wide as high is labelled below, like a
                    // horizontal one; a steeper one is labelled at the side.
                    dc.MoveTo(x, y);
                    dc.LineTo(x, y + 6);
                    const int lo2 = std::min(a.x0, a.x1) + ext.cx / 2,
                              hi2 = std::max(a.x0, a.x1) - ext.cx / 2;
                    dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
                    dc.TextOut(lo2 <= hi2 ? std::clamp(x, lo2, hi2) : x, y + 8, text);
                } else {
                    const int dir = a.labelSide ? -1 : 1;
                    dc.MoveTo(x, y);
                    dc.LineTo(x + dir * 6, y);
                    const int lo2 = std::min(a.y0, a.y1) + ext.cy / 2,
                              hi2 = std::max(a.y0, a.y1) - ext.cy / 2;
                    const int cy = lo2 <= hi2 ? std::clamp(y, lo2, hi2) : y;
                    dc.SetTextAlign((a.labelSide ? platform::TA_RIGHT : platform::TA_LEFT) |
                                    platform::TA_TOP);
                    dc.TextOut(x + dir * 10, cy - ext.cy / 2, text);
                }
            }
        }
    }
    if (m_pDoc && m_pDoc->GetGridLines()) {
        SelectSolidPen(platform::PS_SOLID, ContrastGrayColor());
        const auto& positions = m_pDoc->GetMinorGridLines() ? ticks.minorPositions : ticks.majorPositions;
        for (double pos : positions) {
            // Positions are fractions of the axis length. The two ends are left out, as their
            // lines would lie on the border of the plot; the negated test also drops NaN.
            if (!(pos > 0.0 && pos < 1.0))
                continue;
            const int x = a.x0 + int(std::trunc(pos * (a.x1 - a.x0)));
            const int y = a.y0 + int(std::trunc(pos * (a.y1 - a.y0)));
            dc.MoveTo(x, y);
            dc.LineTo(x + a.gridDx, y + a.gridDy);
            // A second section lets a grid line bend and continue in another direction, starting
            // where the first one ends.
            if (a.grid2Dx != 0 || a.grid2Dy != 0)
                dc.LineTo(x + a.gridDx + a.grid2Dx, y + a.gridDy + a.grid2Dy);
        }
    }
    dc.SelectPen(old);
}

void CGraph::DrawXAxis()
{
    CAxisDescriptor a;
    a.x0 = m_plot.left;
    a.y0 = m_plot.bottom;
    a.x1 = m_plot.right;
    a.y1 = m_plot.bottom;
    a.minimum = m_dXMin;
    a.maximum = m_dXMax;
    a.linear = m_bLinearX;
    a.numberStyle = m_pDoc ? m_pDoc->GetNumberStyle(0) : 0;
    a.digits = m_pDoc ? m_pDoc->GetLabelDigits(0) : 3;
    // Negative, so the grid lines rise from the axis to the top of the plot.
    a.gridDy = m_plot.top - m_plot.bottom;
    DrawAxes(a);
}

void CGraph::DrawYAxis()
{
    CAxisDescriptor a;
    a.x0 = m_plot.left;
    // The axis runs from bottom to top, so position 0 is the minimum.
    a.y0 = m_plot.bottom;
    a.x1 = m_plot.left;
    a.y1 = m_plot.top;
    a.minimum = m_dYMin;
    a.maximum = m_dYMax;
    a.linear = m_bLinearY;
    a.dB = m_bIndB;
    a.dBReference = m_dDBReference;
    a.labelSide = 1;
    a.numberStyle = m_pDoc ? m_pDoc->GetNumberStyle(2) : 0;
    a.digits = m_pDoc ? m_pDoc->GetLabelDigits(2) : 3;
    a.gridDx = m_plot.right - m_plot.left;
    DrawAxes(a);
}

void CGraph::DrawTitle()
{
    if (!m_pDC || !m_pActive)
        return;
    std::string title;
    m_pActive->GetStringAttribute("KEY_Title", title);
    m_pDC->SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
    m_pDC->TextOut((m_plot.left + m_plot.right) / 2, m_plot.top - 16, title);
}

void CGraph::DrawLevelUnitLabel(bool left)
{
    if (!m_pDC || !m_pActive || !m_pDoc)
        return;
    std::string text = "[";
    // Both flags are needed, because a logarithmic axis ignores dB. The text then reads like
    // "[dB/reference unit]", otherwise just the unit in brackets.
    if (m_bLinearY && m_bIndB) {
        std::string ref;
        FormatNumberF(m_dDBReference, m_pDoc->GetDigits(2), m_pDoc->GetNumberStyle(2), ref);
        text += "dB/" + ref;
    }
    text += " " + m_pDoc->GetUnitText() + "]";
    if (left) {
        m_pDC->SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
        m_pDC->TextOut(8, 4, text);
    } else {
        m_pDC->SetTextAlign(platform::TA_RIGHT | platform::TA_TOP);
        // The plot's right edge plus the right margin is the edge of the drawing area; the text
        // ends 8 pixels before it.
        m_pDC->TextOut(m_plot.right + m_nRight - 8, 4, text);
    }
}

// ---- history form ----

void CGraph::SelectHistoryGridPen()
{
    if (!m_pDC)
        return;
    // Paper and metafiles get dotted black lines, the screen a solid gray that depends on the
    // plot's colour.
    if (m_pDC->IsPrinting() || m_pDC->IsMetafile())
        m_pDC->SelectPen(platform::Pen(platform::PS_DOT, 0, 0));
    else
        m_pDC->SelectPen(platform::Pen(platform::PS_SOLID, 0, ContrastGrayColor()));
}

// The counterpart of DrawAxes with ticks from HistoryAxisTicks and with tick lengths measured in
// character widths, so they follow the font. Slanting axes get their line and grid but no ticks or
// labels.
void CGraph::DrawAxesHistoryForm(const CAxisDescriptor& a)
{
    if (!m_pDC)
        return;
    platform::DrawingContext& dc = *m_pDC;
    const platform::Pen old = dc.GetPen();
    SelectSolidPen(platform::PS_SOLID, ContrastTextColor());
    dc.MoveTo(a.x0, a.y0);
    dc.LineTo(a.x1, a.y1);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    const int c = tm.aveCharWidth;
    const int maxTicks = MaxTickCount(a.x1 - a.x0, a.y1 - a.y0, tm.height, c);
    const bool horizontal = a.y0 == a.y1;
    const bool vertical = a.x0 == a.x1 && !horizontal;
    const AxisTicks ticks =
        HistoryAxisTicks(maxTicks, a.minimum, a.maximum, vertical, m_bFFTMode != 0, m_bLinearYAxis != 0);
    const bool engineering = m_bFFTMode != 0 && m_nFFTDisplayMode == 1 && m_pFFTUnits;
    for (std::size_t k = 0; k < ticks.majorValues.size() && (horizontal || vertical); ++k) {
        double value = ticks.majorValues[k];
        int style = a.numberStyle;
        if (vertical && engineering) {
            // This conversion takes a 16-bit code, so tick values beyond about 327.67 dB are held
            // at the limit before the cast.
            value = m_pFFTUnits->LevelToValue(
                static_cast<std::int16_t>(std::clamp(std::trunc(value * 100.0 + 0.5), -32768.0, 32767.0)));
            style = 0;
        }
        std::string text;
        FormatNumber(value, a.digits, style, true, text);
        const double pos = ticks.majorPositions[k];
        // A label stays within the axis' extent, so that the end labels leave the texts beyond the
        // plot's corners ("dB", "%") free.
        const platform::Size ext = dc.GetTextExtent(text);
        if (horizontal) {
            const int x = a.x0 + int(std::trunc(pos * (a.x1 - a.x0)));
            dc.MoveTo(x, a.y0);
            dc.LineTo(x, a.y0 + c);
            const int lo = std::min(a.x0, a.x1) + ext.cx / 2, hi = std::max(a.x0, a.x1) - ext.cx / 2;
            dc.SetTextAlign(platform::TA_CENTER | platform::TA_TOP);
            dc.TextOut(lo <= hi ? std::clamp(x, lo, hi) : x, a.y0 + c, text);
        } else {
            const int y = a.y0 + int(std::trunc(pos * (a.y1 - a.y0)));
            const int dir = a.labelSide ? -1 : 1;
            dc.MoveTo(a.x0, y);
            dc.LineTo(a.x0 + dir * c, y);
            const int lo = std::min(a.y0, a.y1) + ext.cy / 2, hi = std::max(a.y0, a.y1) - ext.cy / 2;
            dc.SetTextAlign((a.labelSide ? platform::TA_RIGHT : platform::TA_LEFT) | platform::TA_TOP);
            // One and a half character widths from the axis leave a gap of half a character after
            // the tick: with a width of 7 the tick ends at 7 and the text starts at 10.
            dc.TextOut(a.x0 + dir * (3 * c / 2), (lo <= hi ? std::clamp(y, lo, hi) : y) - ext.cy / 2, text);
        }
    }
    if (m_pDoc && m_pDoc->GetGridLines()) {
        SelectHistoryGridPen();
        // An FFT display uses the minor positions even when the document has minor grid lines
        // switched off.
        const auto& positions =
            (m_pDoc->GetMinorGridLines() || m_bFFTMode) ? ticks.minorPositions : ticks.majorPositions;
        for (double pos : positions) {
            if (!(pos > 0.0 && pos < 1.0))
                continue;
            const int x = a.x0 + int(std::trunc(pos * (a.x1 - a.x0)));
            const int y = a.y0 + int(std::trunc(pos * (a.y1 - a.y0)));
            dc.MoveTo(x, y);
            dc.LineTo(x + a.gridDx, y + a.gridDy);
            if (a.grid2Dx != 0 || a.grid2Dy != 0)
                dc.LineTo(x + a.gridDx + a.grid2Dx, y + a.gridDy + a.grid2Dy);
        }
    }
    dc.SelectPen(old);
}

// Ticks and axis line are drawn with the pen the caller has selected; only the grid selects its
// own and restores the old one.
void CGraph::DrawTimeAxisForm(const CAxis* timeAxis, std::int32_t firstIndex)
{
    if (!m_pDC)
        return;
    platform::DrawingContext& dc = *m_pDC;
    double duration = 0.0;
    // The length of one element, from its edges, is passed to the tick calculation. It stays 0
    // without data, without an axis or for an index outside it.
    if (m_pActive && timeAxis && firstIndex >= 0 && firstIndex < timeAxis->GetCount())
        duration = timeAxis->GetUpperEdge(firstIndex) - timeAxis->GetLowerEdge(firstIndex);
    const TimeAxisTicks ticks = CalcTimeAxisTicks(m_dXMin, m_dXMax, duration, m_plot.left, m_plot.right);
    // Without ticks nothing is drawn, not even the axis line.
    if (ticks.ticks.empty())
        return;
    const int c = dc.GetTextMetrics().aveCharWidth;
    // All texts are formatted and measured before any is drawn, because the placement needs every
    // width at once. Texts, widths and left edges share the index of their tick.
    std::vector<std::string> texts;
    std::vector<std::int32_t> widths;
    for (const CAxisInfo& t : ticks.ticks) {
        texts.push_back(CZRTime(t.time).Format("%X", ticks.decimals));
        widths.push_back(dc.GetTextExtent(texts.back()).cx);
    }
    const std::vector<std::int32_t> lefts =
        PlaceTimeLabels(ticks.ticks, widths, c, m_plot.left, m_plot.right);
    // The placement returns left edges, so the alignment must be left.
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    for (std::size_t i = 0; i < ticks.ticks.size(); ++i) {
        dc.MoveTo(ticks.ticks[i].x, m_plot.bottom);
        dc.LineTo(ticks.ticks[i].x, m_plot.bottom + c);
        // A label without room is dropped, but its tick and its grid line remain.
        if (lefts[i] != kLabelSkipped)
            dc.TextOut(lefts[i], m_plot.bottom + c, texts[i]);
    }
    dc.MoveTo(m_plot.left, m_plot.bottom);
    dc.LineTo(m_plot.right, m_plot.bottom);
    if (m_pDoc && m_pDoc->GetGridLines()) {
        const platform::Pen old = dc.GetPen();
        SelectHistoryGridPen();
        for (const CAxisInfo& t : ticks.ticks) {
            dc.MoveTo(t.x, m_plot.top);
            dc.LineTo(t.x, m_plot.bottom);
        }
        dc.SelectPen(old);
    }
}
