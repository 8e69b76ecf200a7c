// The history graph's construction, plot set-up and drawing (background, axes, range boxes, markers
// and curves).
#include "graph/graph_history.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "app/contrast_colors.h"
#include "app/main_app.h"
#include "graph/auto_vector.h"
#include "graph/display_doc.h"
#include "platform/drawing_context.h"
#include "project/marker_map.h"
#include "project/tree_item.h"
#include "values/axis.h"
#include "values/db_value.h"
#include "values/zr_data.h"
#include "values/zr_data_vector.h"
#include "graph/data_set.h"

IMPLEMENT_ARCHIVE_SERIAL(CGraphHistory, CGraph, 1)

namespace {

// Drawing more visible samples than this shows the wait cursor.
constexpr std::int32_t kWaitCursorSamples = 65536;

// A stored colour outside 0x000000..0xFFFFFF reads as the default.
std::uint32_t ReadColor(const char* entry, std::uint32_t def)
{
    const std::int32_t v = GetMainApp().GetProfileInt("Settings", entry, std::int32_t(def), false, true);
    return (v >= 0 && v <= 0xFFFFFF) ? std::uint32_t(v) : def;
}

// Rectangles that do not meet give a result with left >= right or top >= bottom. The callers do
// not test for this; RunFill::Add drops such boxes.
platform::Rect Intersect(const platform::Rect& a, const platform::Rect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Rectangles of one row given in ascending order of their left edges, drawn as few rectangles: boxes
// that overlap or touch the run so far join it (same pixels, one call), so thousands of ranges that
// share pixel columns cost one fill.
template <class Draw> class RunFill {
public:
    explicit RunFill(Draw draw) : m_draw(draw) {}
    // The last run is drawn only here, so the object must go out of scope while the pen and brush
    // it draws with are still selected. That is why its users put it in a block of its own.
    ~RunFill() { Flush(); }
    void Add(const platform::Rect& box)
    {
        if (box.left >= box.right || box.top >= box.bottom)
            return;
        // With equal rows, 10..20 followed by 20..25 becomes one run 10..25, while a following
        // 27..30 draws that run and starts a new one.
        if (m_has && box.top == m_run.top && box.bottom == m_run.bottom && box.left <= m_run.right &&
            box.right >= m_run.left) {
            m_run.left = std::min(m_run.left, box.left);
            m_run.right = std::max(m_run.right, box.right);
            return;
        }
        Flush();
        m_run = box;
        m_has = true;
    }
    void Flush()
    {
        if (m_has)
            m_draw(m_run);
        // Clearing the flag keeps the destructor from drawing the same run a second time.
        m_has = false;
    }

private:
    Draw m_draw;
    platform::Rect m_run{};
    bool m_has = false;
};

} // namespace

CGraphHistory::CGraphHistory()
{
    SetTitle("dB");
}

CGraphHistory::CGraphHistory(CDisplayDoc* doc) : CGraph(doc)
{
    SetMargins(40, m_nDlgFrame + 42, 26, 20);
    SetTitle("dB");
}

CGraphHistory::~CGraphHistory() = default;

// The new graph receives the document only; the data range, marker map and range lists of this
// object are not carried over.
std::unique_ptr<CGraph> CGraphHistory::CreateGraph(CDisplayDoc* doc) const
{
    return std::make_unique<CGraphHistory>(doc);
}

void CGraphHistory::GetMarginTotals(std::int32_t& width, std::int32_t& height) const
{
    width = m_nLeft + m_nRight;
    height = m_nTop + m_nBottom;
}

std::int32_t CGraphHistory::ReadProfileResolution()
{
    const std::int32_t v = GetMainApp().GetProfileInt("Print Settings", "ProfileResolution",
                                                      kDefaultProfileResolution, false, true);
    // The stored count as it is; one that halves to no point (below 2) would divide by zero and reads as
    // the default.
    return v < 2 ? kDefaultProfileResolution : v;
}

// Splits n samples into buckets that yield two points each, so that no more than m points result
// once n exceeds m. For n = 1000 and m = 300 the bucket is 999 / 150 + 1 = 7 samples and there are
// 999 / 7 + 1 = 143 buckets, hence 286 points.
void CGraphHistory::DecimationFor(std::int32_t n, std::int32_t m, std::int32_t& bucket, std::int32_t& buckets)
{
    // Keeps m / 2 at 1 or more, as it is a divisor below.
    m = std::max(m, 2);
    if (n <= m || n <= 0) {
        bucket = 1;
        buckets = std::max(n, 0);
        return;
    }
    bucket = (n - 1) / (m / 2) + 1;
    buckets = (n - 1) / bucket + 1;
}

// Judges the stored context, not one passed in. With no context stored, the target counts as a
// screen.
bool CGraphHistory::IsPrinterOrMetafile() const
{
    return m_pDC && (m_pDC->IsPrinting() || m_pDC->IsMetafile());
}

// A screen is always in colour. Paper follows the document's setting and falls back to grey when
// there is no document.
bool CGraphHistory::UsesColor() const
{
    return !IsPrinterOrMetafile() || (m_pDoc && m_pDoc->GetColorOutput() != 0);
}

// The halved width is one less than the number of two-pixel columns: a plot 600 wide gives 299.
// DrawDataSet adds the one back when it decides on step drawing.
std::int32_t CGraphHistory::GetPlotWidth(bool half) const
{
    const std::int32_t w = m_plot.right - m_plot.left;
    return half ? w / 2 - 1 : w;
}

// The axis of the active data's first element serves as the x axis for all curves. Both members
// are set anew on each call, so missing data leaves a null axis, which the drawing methods test
// before use.
const CAxis* CGraphHistory::BindData()
{
    m_pActive = m_pDoc ? m_pDoc->GetActiveData() : nullptr;
    m_pElementAxis = nullptr;
    if (m_pActive && m_pActive->GetCount() > 0 && m_pActive->GetAt(0))
        m_pElementAxis = m_pActive->GetAt(0)->GetAxis();
    return m_pElementAxis;
}

void CGraphHistory::SetDataRange(std::int32_t first, std::int32_t last)
{
    m_nFirstData = first;
    m_nLastData = last;
}

// The map is used in place. With null, DrawMarkers draws nothing and GetBandRows returns no rows.
void CGraphHistory::SetMarkerMap(CMarkerMap* map)
{
    m_pMarkerMap = map;
}

void CGraphHistory::SetHighlightRanges(CMarkerList* list)
{
    m_pHighlight = list;
}

void CGraphHistory::SetGrayoutRanges(CMarkerList* list)
{
    m_pGrayout = list;
}

// ---- plot set-up ----

void CGraphHistory::PreparePlot(bool compute, bool flat, bool clip, platform::DrawingContext* dc,
                                const platform::Rect& rect)
{
    // Without a device nothing is set up: the mapping stays that of the last painting.
    if (!dc)
        return;
    if (m_pDoc && m_pDoc->GetNumberStyle(2) != 1)
        m_pDoc->SetNumberStyle(2, 1);
    const bool print = dc->IsPrinting() || dc->IsMetafile();
    // The base set-up places the plot inside the margins and sets text colour, font and background
    // mode; a printer keeps its own and uses the print margins from the rectangle's corner.
    if (print) {
        const platform::Font font = dc->GetFont();
        const platform::COLORREF text = dc->GetTextColor();
        const int bk = dc->GetBkMode();
        // The base set-up reads the margins from the members, so the print margins are swapped in
        // for that one call and the former ones put back; otherwise the next screen painting would
        // use the paper's margins.
        const platform::Rect margins = GetMargins();
        SetMargins(rect.left + m_rcPrintMargins.left, rect.top + m_rcPrintMargins.top, m_rcPrintMargins.right,
                   m_rcPrintMargins.bottom);
        CGraph::PreparePlot(compute, flat, false, dc, rect);
        SetMargins(margins.left, margins.top, margins.right, margins.bottom);
        dc->SelectFont(font);
        dc->SetTextColor(text);
        dc->SetBkMode(bk);
    } else {
        CGraph::PreparePlot(compute, flat, false, dc, rect);
    }
    // Measured after the printer's own font is selected again, so that the character width and
    // line height belong to the font the text is drawn with.
    const platform::TextMetrics tm = dc->GetTextMetrics();
    m_nCharWidth = tm.aveCharWidth;
    m_nLineHeight = tm.height + tm.externalLeading;
    if (clip && !dc->IsMetafile()) {
        // The right edge of a clip rectangle is exclusive, so one more column is needed for curve
        // points that fall on m_plot.right. A metafile gets no clipping; DrawDataSet limits the y
        // values there instead.
        const platform::Rect r{m_plot.left, m_plot.top, m_plot.right + 1, m_plot.bottom};
        dc->SelectClipRect(&r);
    }
    if (compute)
        FinishComputedSetup();
}

void CGraphHistory::FinishComputedSetup()
{
    BindData();
    m_nElementCount = m_pElementAxis ? m_pElementAxis->GetCount() : 0;
    // A window of no width (one sample outside interval mode) is widened to one unit, as
    // auto-scaling does (the mapping already takes a span of 0 as 1).
    if (m_dXMax == m_dXMin)
        m_dXMax = m_dXMin + 1.0;
}

void CGraphHistory::DrawAxes(const CAxisDescriptor& axis)
{
    DrawAxesHistoryForm(axis);
}

void CGraphHistory::DrawTimeAxis()
{
    DrawTimeAxisForm(m_pElementAxis, m_nFirstData);
}

// In interval mode a sample sits at its axis value, otherwise at its lower edge. Undecimated line
// curves and the point markers both use this mapping, which keeps the triangles aligned with their
// samples.
std::int32_t CGraphHistory::IndexToPixel(std::int32_t index) const
{
    if (!m_pElementAxis)
        return m_plot.left;
    return XToPixel(m_bIntervalMode ? m_pElementAxis->GetValue(index) : m_pElementAxis->GetLowerEdge(index),
                    0.0);
}

std::vector<CGraphHistory::AxisRecord> CGraphHistory::GetAxisLayout()
{
    std::vector<AxisRecord> out;
    std::int32_t a = 0, b = -1;
    if (!m_pElementAxis || !GetVisibleRange(a, b) || b < a)
        return out;
    // Both ends are inclusive: a visible range of 3 to 7 gives five records.
    out.reserve(std::size_t(b - a + 1));
    for (std::int32_t i = a; i <= b; ++i)
        out.push_back({XToPixel(m_pElementAxis->GetValue(i), 0.0), i});
    return out;
}

// ---- background ----

void CGraphHistory::FillBackground(platform::DrawingContext& dc, const platform::Rect& rect)
{
    const bool print = dc.IsPrinting() || dc.IsMetafile();
    if (print) {
        const platform::TextMetrics tm = dc.GetTextMetrics();
        const std::int32_t c = tm.aveCharWidth, l = tm.height + tm.externalLeading;
        // Margins scale with the printer font and must be set before PreparePlot, which reads
        // them. With c = 10 and l = 20 they are 80 left, 110 top, 50 right and 80 bottom, which
        // leaves room for the title and marker band above the plot and the curve legend below it.
        m_rcPrintMargins = {8 * c, 11 * l / 2, 5 * c, 4 * l};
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
        PreparePlot(true, true, false, &dc, rect);
    }
    dc.MoveTo(m_plot.left, m_plot.top);
    dc.LineTo(m_plot.right, m_plot.top);
    dc.LineTo(m_plot.right, m_plot.bottom);
    DrawTimeAxis();
    DrawYAxis();
    // Later calls paint over earlier ones: grayout boxes lie over highlight boxes, and the
    // hatching of excluded ranges from DrawMarkers lies over both.
    DrawRangeBox(dc, m_pHighlight, ReadColor("HIGHLIGHT_COLOR", kDefaultHighlightColor));
    DrawRangeBox(dc, m_pGrayout, ReadColor("GRAYOUT_COLOR", kDefaultGrayoutColor));
    DrawMarkers(dc, rect);
    const bool engineering = m_bFFTMode != 0 && m_nFFTDisplayMode == 1;
    dc.SetTextAlign(platform::TA_RIGHT | platform::TA_BOTTOM);
    dc.TextOut(m_plot.left - 3 * m_nCharWidth / 2, m_plot.top, engineering ? "" : "dB");
}

void CGraphHistory::DrawRangeBox(platform::DrawingContext& dc, const CMarkerList* list,
                                 platform::COLORREF color)
{
    if (!m_pActive || !m_pElementAxis || !list || list->IsEmpty())
        return;
    const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::Solid(color));
    const platform::Pen oldPen = dc.SelectPen(platform::Pen::Null());
    const int oldBk = dc.SetBkMode(platform::TRANSPARENT);
    if (!IsPrinterOrMetafile()) {
        // Ties the 8-pixel brush pattern to the first data sample, so the pattern moves along with
        // the data when the window scrolls. In C++ the remainder of a negative number is negative,
        // hence the extra + 8: x0 = -3 gives -3, then 5.
        const std::int32_t x0 = XToPixel(m_pElementAxis->GetLowerEdge(m_nFirstData), 0.0);
        dc.SetBrushOrg(((x0 % 8) + 8) % 8, ((m_plot.top % 8) + 8) % 8);
    }
    {
        RunFill fill([&](const platform::Rect& r) { dc.Rectangle(r.left, r.top, r.right, r.bottom); });
        for (const auto& r : *list) {
            platform::Rect box{XToPixel(m_pElementAxis->GetLowerEdge(r.start), 0.0), m_plot.top + 1,
                               XToPixel(m_pElementAxis->GetUpperEdge(r.end), 0.0), m_plot.bottom};
            // A box that starts exactly on the plot's left edge leaves that pixel column free,
            // just as the + 1 above leaves the top row free.
            if (box.left == m_plot.left)
                ++box.left;
            fill.Add(Intersect(box, m_plot));
        }
    }
    dc.SetBkMode(oldBk);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    // The boxes may have covered parts of the axes, so both are drawn again on top, after the
    // former pen and brush are back.
    DrawTimeAxis();
    DrawYAxis();
}

// Returns one rectangle for each user list that is not empty, in ascending id order. These are the
// rows DrawMarkers paints in the screen band; the band on paper lies elsewhere.
std::vector<platform::Rect> CGraphHistory::GetBandRows() const
{
    std::vector<platform::Rect> rows;
    if (!m_pMarkerMap)
        return rows;
    int t = 0;
    for (MarkerID id = midFirstUser; id <= midLastUser; ++id)
        if (const CMarkerList* l = m_pMarkerMap->GetList(id); l && !l->IsEmpty())
            ++t;
    if (t == 0)
        return rows;
    const std::int32_t h = (m_nBandBottom - m_nBandTop) - 2;
    std::int32_t y = m_nBandTop + 1;
    for (int r = 0; r < t; ++r) {
        // Taking differences of rounded-down products spreads the remainder so that the rows fill
        // h exactly. For h = 20 and t = 3 the heights are 13 - 6 = 7, 20 - 13 = 7 and 26 - 20 = 6.
        // DrawMarkers uses the same formula, and the two must stay equal or the returned rows no
        // longer match the drawn ones.
        const std::int32_t rh = ((r + 2) * h) / t - ((r + 1) * h) / t;
        rows.push_back({m_plot.left, y, m_plot.right, y + rh});
        y += rh;
    }
    return rows;
}

// Works from back to front: hatching in the plot, the band's frame, the range rows with their
// legend, time block lines, then the triangles. Pens, brushes and alignment change on the way, so
// the state found on entry is kept and put back at the end.
void CGraphHistory::DrawMarkers(platform::DrawingContext& dc, const platform::Rect& page)
{
    if (!m_pActive || !m_pElementAxis || !m_pMarkerMap)
        return;
    const bool print = IsPrinterOrMetafile();
    const platform::Pen oldPen = dc.GetPen();
    const platform::Brush oldBrush = dc.GetBrush();
    const int oldBk = dc.SetBkMode(platform::TRANSPARENT);
    const unsigned oldAlign = dc.GetTextAlign();
    // A range runs from the lower edge of its first sample to the upper edge of its last, so a
    // range of one sample still covers that sample's width.
    auto lower = [&](std::int32_t i) { return XToPixel(m_pElementAxis->GetLowerEdge(i), 0.0); };
    auto upper = [&](std::int32_t i) { return XToPixel(m_pElementAxis->GetUpperEdge(i), 0.0); };

    // 1. Excluded ranges, hatched over the plot.
    {
        CMarkerList excluded;
        m_pMarkerMap->Combine(0, excluded, m_nFirstData, m_nLastData, 0.0);
        if (!excluded.IsEmpty()) {
            dc.SelectBrush(platform::Brush::Hatch(platform::HS_BDIAGONAL, print ? 0 : ContrastGrayColor()));
            dc.SelectPen(platform::Pen::Null());
            if (!print)
                dc.SetBrushOrg(((lower(m_nFirstData) % 8) + 8) % 8, ((m_plot.top % 8) + 8) % 8);
            RunFill fill([&](const platform::Rect& r) { dc.Rectangle(r.left, r.top, r.right, r.bottom); });
            for (const auto& r : excluded)
                fill.Add(Intersect({lower(r.start), m_plot.top, upper(r.end), m_plot.bottom}, m_plot));
        }
    }
    // 2. Colour or grey levels.
    const bool color = UsesColor();
    // 3. The band.
    const std::int32_t c = m_nCharWidth, l = m_nLineHeight;
    // On paper the band hangs from the top of the page: with l = 20 it spans 55 to 95, above the
    // plot with its top margin of 110. On screen it uses the fixed band members.
    platform::Rect band{m_plot.left - 1, print ? page.top + 11 * l / 4 : m_nBandTop, m_plot.right + 1,
                        print ? page.top + 19 * l / 4 : m_nBandBottom};
    // The hatching step may have left a null pen and a hatch brush selected; the frame needs the
    // ones from entry.
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    dc.Rectangle(band.left, band.top, band.right, band.bottom);
    // Without the frame's side columns the band has the plot's width again, which the clipping of
    // ranges and block lines below relies on.
    band.left += 1;
    band.right -= 1;

    // 4. Range markers.
    int t = 0;
    for (MarkerID id = midFirstUser; id <= midLastUser; ++id)
        if (const CMarkerList* list = m_pMarkerMap->GetList(id); list && !list->IsEmpty())
            ++t;
    // The row height is divided by t, so a map without user ranges must skip the legend and the
    // rows.
    if (t >= 1) {
        std::int32_t x = m_plot.left;
        const std::int32_t y = print ? page.top + 5 * l / 2 : m_nBandTop - 1;
        const std::int32_t swatch = color ? 2 * c : 4 * c;
        const platform::TextMetrics tm = dc.GetTextMetrics();
        // The ascent less the internal leading comes close to the height of capital letters, so a
        // swatch standing on the baseline looks as tall as the text beside it.
        const std::int32_t cap = tm.ascent - tm.internalLeading;
        const std::int32_t h = (band.bottom - band.top) - 2;
        std::int32_t rowTop = band.top + 1;
        int r = 0;
        dc.SetTextAlign(platform::TA_LEFT | platform::TA_BASELINE);
        for (MarkerID id = midFirstUser; id <= midLastUser; ++id) {
            const CMarkerList* list = m_pMarkerMap->GetList(id);
            if (!list || list->IsEmpty())
                continue;
            // r counts only lists that are not empty, so the rows follow each other without gaps.
            const std::int32_t rh = ((r + 2) * h) / t - ((r + 1) * h) / t;
            // Id 3 gives 205, id 4 gives 190, and each further id is 15 darker. Id 16 is the last
            // one with a level above zero.
            const int g = 205 - 15 * (int(id) - 3);
            const platform::COLORREF fill =
                color ? platform::COLORREF(list->GetSettings().GetColor() & 0xFFFFFF)
                      : platform::RGB(g, g, g);
            // Legend.
            if (!color)
                dc.SelectPen(platform::Pen::Null());
            dc.FillRect({x, y - cap, x + swatch, y}, platform::Brush::Solid(fill));
            const std::string name = list->GetSettings().GetName();
            dc.TextOut(x + c + swatch, y, name);
            // Moves on by the gap, swatch, name and spacing: with c = 10, a colour swatch and a
            // name 60 wide, the next entry starts 10 + 20 + 60 + 25 = 115 pixels further right.
            x += c + swatch + dc.GetTextExtent(name).cx + 5 * c / 2;
            // Ranges.
            {
                const platform::Brush brush = platform::Brush::Solid(fill);
                RunFill boxes([&](const platform::Rect& r) { dc.FillRect(r, brush); });
                for (const auto& range : *list) {
                    std::int32_t x0 = lower(range.start), x1 = upper(range.end);
                    // In a long window a short range can shrink to no width, and RunFill would
                    // drop it. One pixel keeps it visible.
                    if (x1 <= x0)
                        x1 = x0 + 1;
                    boxes.Add(Intersect({x0, rowTop, x1, rowTop + rh},
                                        {band.left, band.top, band.right, band.bottom}));
                }
            }
            rowTop += rh;
            ++r;
        }
    }
    // 5. Time blocks.
    if (const CMarkerList* blocks = m_pMarkerMap->GetList(midTimeBlock); blocks && !blocks->IsEmpty()) {
        dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0x808080));
        // Both edges of a block get a line, except those that fall on or beyond the sides of the
        // band.
        for (const auto& range : *blocks)
            for (std::int32_t x : {lower(range.start), upper(range.end)})
                if (x > band.left && x < band.right) {
                    dc.MoveTo(x, band.top);
                    dc.LineTo(x, band.bottom);
                }
    }
    // 6. Point markers below the band.
    const std::int32_t d = c / 2;
    dc.SelectPen(platform::Pen::Null());
    for (MarkerID id = midPause; id <= midUnderrange; ++id) {
        const CMarkerList* list = m_pMarkerMap->GetList(id);
        if (!list || list->IsEmpty())
            continue;
        // Each id has a row of its own below the band, d pixels under the one before. A triangle
        // is d high with its tip down, so neighbouring rows touch without overlapping: with c = 10
        // on screen, id 3 starts 15 pixels below the band.
        const std::int32_t y = band.bottom + (print ? c / 4 : 0) + std::int32_t(id) * d;
        const platform::COLORREF fill =
            color ? platform::COLORREF(list->GetSettings().GetColor() & 0xFFFFFF) : 0;
        dc.SelectBrush(platform::Brush::Solid(fill));
        dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, fill));
        // Only the visible indexes can place a triangle inside the plot; a triangle at the x of the
        // one before it would cover the same pixels.
        std::int32_t a = m_nFirstData, b = m_nLastData;
        // The result is not tested: a and b already hold the whole data range, which is used if
        // the call leaves them unchanged.
        GetVisibleRange(a, b);
        std::int32_t previous = INT32_MIN;
        for (const auto& range : *list) {
            // Stopping here relies on the list being in ascending order of start; an unsorted list
            // would lose markers.
            if (range.start > b)
                break;
            // Only the part inside the window is walked: a range of 10 to 500 in a window of 100
            // to 200 visits 100 to 200.
            const std::int32_t from = std::max(range.start, a), to = std::min(range.end, b);
            for (std::int32_t i = from; i <= to; ++i) {
                const std::int32_t x = IndexToPixel(i);
                if (x < m_plot.left || x > m_plot.right || x == previous)
                    continue;
                previous = x;
                const platform::Point tri[3] = {{x - d, y}, {x + d, y}, {x, y + d}};
                dc.Polygon(tri, 3);
            }
        }
    }
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldBk);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

void CGraphHistory::DrawHorizontalLine(platform::DrawingContext& dc, double value)
{
    if (!m_pActive)
        return;
    // A value exactly on a limit gets no line, and neither does NaN, which fails both comparisons.
    if (!(m_dYMin < value && value < m_dYMax))
        return;
    const std::int32_t y = YToPixel(value, 0.0);
    if (y < m_plot.top || y > m_plot.bottom)
        return;
    const platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, DisplayColor(7)));
    dc.MoveTo(m_plot.left, y);
    dc.LineTo(m_plot.right, y);
    dc.SelectPen(old);
}

// ---- curves ----

void CGraphHistory::Draw(platform::DrawingContext& dc, const platform::Rect& rect)
{
    // Reset before the early returns, so a painting without curves reports zero. DrawDataSet then
    // adds the points of each data set.
    m_nLastPointsDrawn = 0;
    if (m_bSuppressDrawing)
        return;
    // Printing keeps the mapping and data binding of an earlier computed set-up, such as the one
    // in FillBackground, and a metafile skips this set-up entirely. For both, the background
    // therefore has to be drawn first.
    if (!dc.IsMetafile())
        PreparePlot(!dc.IsPrinting(), true, true, &dc, rect);
    // IsPrinterOrMetafile and UsesColor look at this member, so it must be set before they are
    // called below.
    m_pDC = &dc;
    if (!m_pActive || !m_pElementAxis || !m_pDoc)
        return;
    std::int32_t a = 0, b = -1;
    if (!GetVisibleRange(a, b) || b < a)
        return;
    // A long window takes a while to draw: the wait cursor until the end.
    std::optional<CTreeItem::WaitCursor> wait;
    // Counted in 64 bits, since b - a + 1 could overflow 32 bits for a very large range.
    if (std::int64_t(b) - a + 1 > kWaitCursorSamples)
        wait.emplace();
    const bool print = IsPrinterOrMetafile();
    const bool metafile = dc.IsMetafile();
    const bool color = UsesColor();
    const std::int32_t m = print ? ReadProfileResolution() : kScreenPoints;
    const platform::Pen oldPen = dc.GetPen();
    int drawn = 0;
    for (CZRDataSet* item : m_pDoc->GetDataItems()) {
        // An item that is not a CDataSet has no display settings here: it is drawn as shown, in
        // black and without steps.
        const CDataSet* ds = dynamic_cast<const CDataSet*>(item);
        if (ds && ds->m_bShown == 0)
            continue;
        const bool step = ds && ds->m_bStep != 0;
        platform::Pen pen;
        if (color) {
            // Scales the line with the printer's resolution: 600 dots per inch give a width of 4.
            // Below 150 the result is 0, which in GDI means a line one pixel wide.
            const std::int32_t width = print ? dc.GetDeviceCaps(platform::LOGPIXELSX) / 150 : 0;
            pen = platform::Pen(platform::PS_SOLID, width, ds ? (ds->m_color & 0xFFFFFF) : 0);
        } else {
            // Five line styles; later sets take them again in turn.
            std::uint32_t style = std::uint32_t(drawn % 5);
            // The remainder serves directly as pen style, which GDI numbers from 0 to 4 as solid,
            // dash, dot, dash-dot and dash-dot-dot. With grid lines on, dash-dot takes the place
            // of dot.
            if (style == platform::PS_DOT && m_pDoc->GetGridLines())
                style = platform::PS_DASHDOT;
            pen = platform::Pen(style, 0, 0);
        }
        dc.SelectPen(pen);
        CAutoVector v(*m_pDoc, 0, item);
        const CZRData* element = item->GetCount() > 0 ? item->GetAt(0) : nullptr;
        // The count is 0 without an element axis, and the call below also passes 0 without values;
        // DrawDataSet then treats each sample as missing and does not read the array.
        const std::int32_t count = (element && element->GetAxis()) ? element->GetAxis()->GetCount() : 0;
        DrawDataSet(dc, item, v.m_pReal, v.m_pReal ? count : 0, a, b, step, m, metafile);
        if (print) {
            // Legend below the plot.
            const std::int32_t c = m_nCharWidth, l = m_nLineHeight;
            // The legend lies below the plot and thus outside the clip region set for the curves.
            // The region is moved down for the legend and moved back afterwards, or the next curve
            // would be clipped in the wrong place.
            if (dc.IsPrinting())
                dc.OffsetClipRgn(0, 3 * l);
            // Each legend entry takes 24 character widths: with c = 10 the third curve's entry
            // starts 480 pixels right of the plot's left edge.
            const std::int32_t x = m_plot.left + 24 * drawn * c, y = rect.bottom - 2 * l;
            dc.MoveTo(x, y);
            dc.LineTo(x + 6 * c, y);
            std::string title;
            item->GetStringAttribute("KEY_Title", title);
            dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
            dc.TextOut(x + 7 * c, y - l / 2, title);
            if (dc.IsPrinting())
                dc.OffsetClipRgn(0, -3 * l);
        }
        // Hidden sets are skipped before this point, so they use up neither a line style nor a
        // place in the legend.
        ++drawn;
    }
    // In a metafile, values beyond the limits are moved onto the top or bottom edge, so curves can
    // run over these two frame lines. They are drawn again on top.
    if (metafile) {
        dc.SelectPen(oldPen);
        dc.MoveTo(m_plot.left, m_plot.top);
        dc.LineTo(m_plot.right, m_plot.top);
        dc.MoveTo(m_plot.left, m_plot.bottom);
        dc.LineTo(m_plot.right, m_plot.bottom);
    }
    dc.SelectPen(oldPen);
}

// Turns the samples a to b, both included, into one polyline. More than m samples are reduced to
// two points per bucket, step drawing uses two points per sample, and the rest one point per
// sample. The x positions come from the active data's axis, whichever data set is being drawn.
void CGraphHistory::DrawDataSet(platform::DrawingContext& dc, CZRDataSet*, const double* values,
                                std::int32_t count, std::int32_t a, std::int32_t b, bool step, std::int32_t m,
                                bool clampY)
{
    const CAxis& axis = *m_pElementAxis;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A data set may hold fewer values than the axis has samples. Indexes beyond them go to
    // YToPixel as NaN instead of being read past the end of the array.
    auto y = [&](std::int32_t i) {
        const std::int32_t p = YToPixel((i >= 0 && i < count) ? values[i] : nan, 0.0);
        return clampY ? std::clamp(p, m_plot.top, m_plot.bottom) : p;
    };
    const std::int32_t n = b - a + 1;
    std::vector<platform::Point> pts;
    bool stepDrawing = false;
    if (n > m) {
        std::int32_t k = 1, q = 0;
        // Each bucket keeps its lowest and highest pixel, so a peak of a single sample survives
        // the reduction, which plain skipping of samples would lose.
        DecimationFor(n, m, k, q);
        pts.reserve(std::size_t(q) * 2);
        // On a linear level axis the rows of stored samples come from one tight loop: the same
        // arithmetic as YToPixel's, with the axis constants held in registers.
        const bool linear = m_eYMode == LevelMode::linear;
        // A change to YToPixel's arithmetic has to be repeated in the loop below. The first sample
        // of a bucket still goes through y, and the two would otherwise disagree within one
        // bucket.
        const double oy = m_dOy, sy = m_dSy, shift = m_dKy * 0.0, below = m_dYBelow;
        const std::int32_t top = m_plot.top, bottom = m_plot.bottom;
        for (std::int32_t s = a; s <= b; s += k) {
            // The last bucket may be shorter: 1000 samples in buckets of 7 leave 6 for the last.
            const std::int32_t e = std::min(b, s + k - 1);
            std::int32_t iLow = s, iHigh = s;
            std::int32_t yLow = y(s), yHigh = yLow;
            // The index range is checked once per bucket, so the inner loop can read the values
            // without a test for each. A bucket that reaches past the values takes the slower path
            // through y.
            if (linear && s >= 0 && e < count) {
                for (std::int32_t i = s + 1; i <= e; ++i) {
                    const double q = oy + sy * values[i] + shift;
                    // Only NaN differs from itself, so missing values take the position in below.
                    // This q is the pixel position and hides the bucket count of the same name
                    // outside.
                    std::int32_t p = ClampPixel(q == q ? q : below);
                    if (clampY)
                        p = std::clamp(p, top, bottom);
                    // Pixels count downwards, so the larger p is the lower point on screen. On
                    // equal pixels the first sample wins.
                    if (p > yLow) {
                        yLow = p;
                        iLow = i;
                    }
                    if (p < yHigh) {
                        yHigh = p;
                        iHigh = i;
                    }
                }
            } else {
                for (std::int32_t i = s + 1; i <= e; ++i) {
                    const std::int32_t p = y(i);
                    if (p > yLow) {
                        yLow = p;
                        iLow = i;
                    }
                    if (p < yHigh) {
                        yHigh = p;
                        iHigh = i;
                    }
                }
            }
            // In index order; the lowest point first when both are the same sample.
            const platform::Point low{XToPixel(axis.GetValue(iLow), 0.0), yLow};
            const platform::Point high{XToPixel(axis.GetValue(iHigh), 0.0), yHigh};
            pts.push_back(iLow <= iHigh ? low : high);
            pts.push_back(iLow <= iHigh ? high : low);
        }
    } else if (step && n < m / 2 && GetPlotWidth(true) + 1 >= n) {
        // Steps need about two pixels per sample: a plot 600 wide allows 299 + 1 = 300 samples,
        // and n must also be below m / 2. Beyond that, the curve is drawn as a plain line.
        pts.reserve(std::size_t(n) * 2);
        for (std::int32_t i = a; i <= b; ++i) {
            const std::int32_t p = y(i);
            // Two points at the same height make the flat part of the step; the polyline itself
            // adds the upright to the next sample.
            pts.push_back({XToPixel(axis.GetLowerEdge(i), 0.0), p});
            pts.push_back({XToPixel(axis.GetUpperEdge(i), 0.0), p});
        }
        stepDrawing = true;
    } else {
        pts.reserve(std::size_t(n));
        for (std::int32_t i = a; i <= b; ++i)
            pts.push_back({IndexToPixel(i), y(i)});
    }
    // In interval mode (not for step drawing) the curve leads to the samples beside the window, decimated
    // or not.
    if (m_bIntervalMode && !stepDrawing && !pts.empty()) {
        // The line meets the plot's edge halfway between the heights of the two samples: pixels
        // 100 and 140 give 120. The condition ensures that the sample a - 1 belongs to the data
        // range.
        if (m_nFirstData < a) {
            dc.MoveTo(m_plot.left, (y(a - 1) + y(a)) / 2);
            dc.LineTo(pts.front().x, pts.front().y);
        }
        if (b < m_nLastData) {
            dc.MoveTo(m_plot.right, (y(b + 1) + y(b)) / 2);
            dc.LineTo(pts.back().x, pts.back().y);
        }
    }
    if (pts.size() == 1) {
        // A single sample is a dot.
        const platform::Point p = pts.front();
        // A polyline needs two points. LineTo leaves out its end pixel, so going to x + 1 marks
        // just the one pixel.
        dc.MoveTo(p.x, p.y);
        dc.LineTo(p.x + 1, p.y);
    } else if (!pts.empty()) {
        dc.Polyline(pts.data(), int(pts.size()));
    }
    // The lines leading to the samples beside the window are not counted.
    m_nLastPointsDrawn += std::int64_t(pts.size());
}
