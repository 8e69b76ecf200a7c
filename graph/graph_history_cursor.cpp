// The history graph's visible window, cursor, selection, zoom, scrolling, read-out and marker hit test.
#include <algorithm>
#include <cmath>

#include "graph/auto_vector.h"
#include "graph/display_doc.h"
#include "graph/fft_units.h"
#include "graph/graph_history.h"
#include "graph/selection_model.h"
#include "platform/command_target.h"
#include "platform/key_state.h"
#include "platform/drawing_context.h"
#include "platform/scroll_bar.h"
#include "project/marker_map.h"
#include "project/range.h"
#include "values/axis.h"
#include "values/db_value.h"
#include "values/engineering_number.h"
#include "values/level_math.h"
#include "values/zr_data.h"
#include "values/zr_data_vector.h"
#include "values/zr_time.h"
#include "graph/data_set.h"

// Keeps the graph's visible window, cursor and selection, and turns mouse, key, zoom and scroll
// actions into changes of them. Window and cursor live in the display document, so the getters
// convert the stored axis values back to sample indexes on demand; only the selection's anchor,
// end and active flag are fields here. Most operations call BindData first, because the edge
// look-ups read the element axis, then store the new state and only then send a hint, so that the
// views find it in place. The window setters themselves send nothing. Read-out, marker hit test
// and value range read the same data without altering the window.
std::function<bool(CSelectionModel&)> CGraphHistory::SelectionDialogHook;

void CGraphHistory::SendHint(std::intptr_t hint, platform::ArchiveObject* object)
{
    if (m_pDoc)
        m_pDoc->UpdateAllViews(nullptr, hint, object);
}

// The range lives on the stack for this one call, so whoever receives the hint must copy the
// indexes and not keep the pointer.
void CGraphHistory::SendRangeHint(std::intptr_t hint, std::int32_t first, std::int32_t last)
{
    CRange range(first, last);
    SendHint(hint, &range);
}

std::int32_t CGraphHistory::ClampToData(std::int32_t index) const
{
    // The upper bound is raised to the first index because std::clamp is undefined when its bounds
    // are reversed; with no data (last below first) the result is the first index.
    return std::clamp(index, m_nFirstData, std::max(m_nFirstData, m_nLastData));
}

// ---- visible window ----

void CGraphHistory::SetVisibleFirst(std::int32_t index)
{
    // BindData refreshes m_pElementAxis, so it must run before the axis is used below.
    if (!m_pDoc || !BindData())
        return;
    m_pDoc->SetAxisMin(3, m_pElementAxis->GetLowerEdge(ClampToData(index)));
}

void CGraphHistory::SetVisibleLast(std::int32_t index)
{
    if (!m_pDoc || !BindData())
        return;
    index = ClampToData(index);
    // In interval mode a sample covers its whole width, so the window ends at its upper edge;
    // otherwise it ends at the lower edge. GetVisibleLast undoes this by mode, so a mode change
    // between storing and reading shifts the result.
    m_pDoc->SetAxisMax(3, m_bIntervalMode ? m_pElementAxis->GetUpperEdge(index)
                                          : m_pElementAxis->GetLowerEdge(index));
}

// Converts the stored minimum back to an index and corrects it against the exact edge, so that an
// index written by SetVisibleFirst reads back unchanged even if GetIndex lands on the neighbouring
// sample.
std::int32_t CGraphHistory::GetVisibleFirst()
{
    if (!m_pDoc || !BindData())
        return m_nFirstData;
    const CAxis& axis = *m_pElementAxis;
    const double lo = m_pDoc->GetAxisMin(3);
    std::int32_t i = std::max(axis.GetIndex(lo), m_nFirstData);
    // A window starting inside a sample begins at the next one, since that sample is not fully
    // shown. If GetIndex returned 4 for the lower edge of 5, the edge of 4 is smaller and the
    // index moves up to 5.
    if (m_bIntervalMode) {
        const double edge = axis.GetLowerEdge(i);
        if (lo > edge)
            ++i;
        else if (lo < edge)
            --i;
    } else if (i < m_nLastData && lo == axis.GetLowerEdge(i + 1)) {
        // The stored edge lies halfway between two sample centres: rounding noise must not read it
        // back as the sample before.
        ++i;
    }
    return ClampToData(i);
}

std::int32_t CGraphHistory::GetVisibleLast()
{
    if (!m_pDoc || !BindData())
        return m_nLastData;
    const CAxis& axis = *m_pElementAxis;
    const double hi = m_pDoc->GetAxisMax(3);
    std::int32_t i = axis.GetIndex(hi);
    // A negative index means the maximum has no sample. Below the data the window ends at the
    // first sample, otherwise at the last. The negated comparison also sends NaN to the first.
    if (i < 0 && !(hi >= axis.GetLowerEdge(m_nFirstData)))
        i = m_nFirstData;
    else if (i < 0)
        i = m_nLastData;
    i = std::min(i, m_nLastData);
    // The upper edge of sample 7 is also the lower edge of 8. If GetIndex answers 8, the maximum
    // is below the upper edge of 8 and the index steps back to 7; a partly covered last sample is
    // dropped in the same way.
    if (m_bIntervalMode) {
        const double edge = axis.GetUpperEdge(i);
        if (hi > edge)
            ++i;
        else if (hi < edge)
            --i;
    } else if (i < m_nLastData && hi == axis.GetLowerEdge(i + 1)) {
        ++i;
    }
    return ClampToData(i);
}

// Leaves both outputs untouched when it returns false, so callers must test the result or preset
// them.
bool CGraphHistory::GetVisibleRange(std::int32_t& first, std::int32_t& last)
{
    if (!m_pDoc || !m_pDoc->GetActiveData())
        return false;
    first = GetVisibleFirst();
    last = GetVisibleLast();
    return true;
}

void CGraphHistory::SetWindow(std::int32_t first, std::int32_t last)
{
    SetVisibleFirst(first);
    SetVisibleLast(last);
}

// ---- cursor and selection drawing ----

std::int32_t CGraphHistory::GetCursorIndex() const
{
    // Without a document the cursor counts as index 0; the second index of the document's range is
    // ignored.
    std::int32_t f = 0, l = 0;
    if (m_pDoc)
        m_pDoc->GetIndexRange(0, 0, f, l);
    return f;
}

void CGraphHistory::DrawSelectionAndCursor(platform::DrawingContext& dc, const platform::Rect& rect,
                                           bool compute)
{
    // Without compute, the pixel positions come from the last plot set-up, which must still match
    // the rectangle and window.
    if (compute)
        PreparePlot(true, true, false, &dc, rect);
    m_pDC = &dc;
    if (!m_pActive || !m_pElementAxis)
        return;
    // The inverted band appears only while a selection is being made. The anchor may lie right of
    // the end after a drag to the left, so the two are ordered first, then cut to the plot.
    if (m_bSelecting) {
        const std::int32_t lo = std::min(m_nAnchor, m_nSelEnd), hi = std::max(m_nAnchor, m_nSelEnd);
        const std::int32_t left = std::max(XToPixel(m_pElementAxis->GetLowerEdge(lo), 0.0), m_plot.left);
        const std::int32_t right = std::min(XToPixel(m_pElementAxis->GetUpperEdge(hi), 0.0), m_plot.right);
        if (left <= right)
            dc.InvertRect({left, m_plot.top + 1, right + 1, m_plot.bottom});
    }
    // The cursor line is skipped when its pixel falls outside the plot, as happens when the cursor
    // is scrolled out of view.
    const std::int32_t x = IndexToPixel(m_nCursor0);
    if (m_plot.left <= x && x <= m_plot.right) {
        const platform::COLORREF color = UsesColor() ? DisplayColor(5) : 0;
        const platform::Pen old = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, color));
        dc.MoveTo(x, m_plot.top);
        dc.LineTo(x, m_plot.bottom);
        dc.SelectPen(old);
    }
}

// ---- mouse and keys ----

void CGraphHistory::OnLButtonDown(std::uint32_t, int x, int y, const platform::Rect&)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !BindData())
        return;
    m_ptPress = {x, y};
    // The cursor is moved to the pointer first, since ClampCursorToData reads it back from the
    // document.
    TrackMouseCursor({x, y});
    const std::int32_t c = ClampCursorToData();
    // With a selection already under way, for example with Shift held, the click moves the far end
    // and keeps the anchor; otherwise it sets a new anchor.
    if (m_bSelecting)
        m_nSelEnd = c;
    else
        m_nAnchor = c;
    SendRangeHint(CDisplayDoc::kHintCursor, c, c);
}

// Does not check the button itself, so the caller must call it only while dragging, or plain
// movement would start a selection.
void CGraphHistory::OnMouseMove(int x, int y, const platform::Rect&)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !BindData())
        return;
    // One pixel of sideways movement still counts as a click. Once set, the flag stays on even if
    // the pointer returns to the press point.
    if (std::abs(x - m_ptPress.x) > 1)
        m_bSelecting = 1;
    TrackMouseCursor({x, y});
    m_nSelEnd = ClampCursorToData();
    SendRangeHint(CDisplayDoc::kHintCursor, m_nSelEnd, m_nSelEnd);
}

bool CGraphHistory::OnLButtonUp(std::uint32_t, int, int, const platform::Rect&)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !m_bSelecting)
        return false;
    // The flag goes down before the hint, so a view redrawing in response no longer shows the
    // inverted band. Anchor and end keep their values for ZoomToSelection and SelectRange.
    m_bSelecting = 0;
    SendRangeHint(CDisplayDoc::kHintSelection, std::min(m_nAnchor, m_nSelEnd),
                  std::max(m_nAnchor, m_nSelEnd));
    return true;
}

// Limits the cursor to the data, writes it back and returns the index the document then holds, so
// callers use the same value as the document. The second index of the range is passed through
// unchanged.
std::int32_t CGraphHistory::ClampCursorToData()
{
    if (!m_pDoc)
        return 0;
    std::int32_t f = 0, l = 0;
    m_pDoc->GetIndexRange(0, 0, f, l);
    if (f >= m_nLastData)
        f = m_nLastData;
    else if (f <= m_nFirstData)
        f = m_nFirstData;
    m_pDoc->SetIndexRange(0, 0, f, l);
    std::int32_t stored = f, ignored = 0;
    m_pDoc->GetIndexRange(0, 0, stored, ignored);
    return stored;
}

void CGraphHistory::OnShiftKey(bool down)
{
    if (!m_pDoc || m_pDoc->GetCursorMode(0) != 0)
        return;
    if (down) {
        const std::int32_t c = ClampToData(GetCursorIndex());
        // Repeated key-down events must not move the anchor, so it is taken only when no selection
        // is active; the end follows the cursor each time.
        if (!m_bSelecting) {
            m_nAnchor = c;
            m_bSelecting = 1;
        }
        m_nSelEnd = c;
    } else if (m_bSelecting) {
        m_bSelecting = 0;
        SendRangeHint(CDisplayDoc::kHintSelection, std::min(m_nAnchor, m_nSelEnd),
                      std::max(m_nAnchor, m_nSelEnd));
    }
}

void CGraphHistory::ClearSelection()
{
    m_bSelecting = 0;
}

// Accepts the range in either order and widens the window just enough to contain it; a selection
// already inside leaves the window alone. It shows visible 100..199 as 50..199 for a selection of
// 50..80.
void CGraphHistory::SetSelection(const CRange& range)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !BindData())
        return;
    m_bSelecting = 1;
    m_nAnchor = ClampToData(std::min(range.start, range.end));
    m_nSelEnd = ClampToData(std::max(range.start, range.end));
    const std::int32_t a = GetVisibleFirst(), b = GetVisibleLast();
    bool changed = false;
    if (m_nAnchor < a) {
        SetVisibleFirst(m_nAnchor);
        changed = true;
    }
    if (m_nSelEnd > b) {
        SetVisibleLast(m_nSelEnd);
        changed = true;
    }
    // The selecting flag is still up here so that views drawing on this hint show the inverted
    // band; it is cleared before the final selection is announced.
    SendHint(changed ? CDisplayDoc::kHintWindow : CDisplayDoc::kHintRedraw);
    m_bSelecting = 0;
    SendRangeHint(CDisplayDoc::kHintSelection, m_nAnchor, m_nSelEnd);
}

void CGraphHistory::SelectRange(bool fromVisible)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !BindData())
        return;
    const bool adjusting = !fromVisible;
    // Adjusting an existing selection shows it behind the dialog. Cancelling must take the flag
    // down again below, while confirming leaves that to SetSelection.
    if (adjusting) {
        m_bSelecting = 1;
        SendHint(CDisplayDoc::kHintRedraw);
    }
    CSelectionModel model;
    model.m_pAxis = m_pElementAxis;
    model.m_nRangeFirst = m_nFirstData;
    model.m_nRangeLast = m_nLastData;
    if (fromVisible) {
        model.m_nSelFirst = GetVisibleFirst();
        model.m_nSelLast = GetVisibleLast();
    } else {
        model.m_nSelFirst = ClampToData(std::min(m_nAnchor, m_nSelEnd));
        model.m_nSelLast = ClampToData(std::max(m_nAnchor, m_nSelEnd));
    }
    if (SelectionDialogHook && SelectionDialogHook(model)) {
        SetSelection(CRange(model.m_nSelFirst, model.m_nSelLast));
    } else if (adjusting) {
        m_bSelecting = 0;
        SendHint(CDisplayDoc::kHintRedraw);
    }
}

// Passes the index on without limiting it to the data; callers that cannot guarantee the range use
// ClampCursorToData afterwards.
void CGraphHistory::SetCursorIndex(std::int32_t index)
{
    if (!m_pDoc)
        return;
    m_pDoc->SetIndexRange(0, 0, index, index);
    SendRangeHint(CDisplayDoc::kHintCursor, index, index);
}

// ---- zoom ----

void CGraphHistory::Unzoom()
{
    SetWindow(m_nFirstData, m_nLastData);
    SendHint(CDisplayDoc::kHintWindow);
}

// Halves the window around the cursor, or around its middle when the cursor is out of view.
// Visible 0..99 with the cursor at 40 gives start 15 and last 65, so 15..65.
void CGraphHistory::ZoomIn()
{
    const std::int32_t a = GetVisibleFirst(), b = GetVisibleLast();
    const std::int32_t n = b - a + 1;
    const std::int32_t half = n / 2;
    std::int32_t c = m_nCursor0;
    if (c < a || c > b)
        c = a + half;
    const std::int32_t start = std::max(c - n / 4, m_nFirstData);
    const std::int32_t last = std::min(m_nLastData, start + half);
    // Recomputing the first index from the last keeps the width at the end of the data: with last
    // data index 99 and the cursor at 90, start 65 is pulled back to 49.
    const std::int32_t first = std::max(m_nFirstData, last - half);
    SetWindow(first, last);
    SendHint(CDisplayDoc::kHintWindow);
}

// Doubles the window about its middle: 100..199 becomes 50..249. At either end of the data the
// other side takes up the rest, and the 64-bit arithmetic keeps the doubled count from
// overflowing.
void CGraphHistory::ZoomOut()
{
    const std::int32_t a = GetVisibleFirst(), b = GetVisibleLast();
    const std::int64_t n = std::int64_t(b) - a + 1;
    const std::int32_t start = std::int32_t(std::max<std::int64_t>(m_nFirstData, a - n / 2));
    const std::int32_t last = std::int32_t(std::min<std::int64_t>(m_nLastData, start + 2 * n - 1));
    const std::int32_t first = std::int32_t(std::max<std::int64_t>(m_nFirstData, last - 2 * n + 1));
    SetWindow(first, last);
    SendHint(CDisplayDoc::kHintWindow);
}

void CGraphHistory::ZoomToSelection()
{
    std::int32_t lo = ClampToData(std::min(m_nAnchor, m_nSelEnd));
    const std::int32_t hi = ClampToData(std::max(m_nAnchor, m_nSelEnd));
    if (m_bIntervalMode) {
        SetVisibleLast(hi);
    } else {
        // Outside interval mode the window ends at a lower edge, so one more sample is taken to
        // show the last selected one in full. Selecting only 5 gives 5..6; at the end of the data,
        // where there is no next sample, the start moves back instead so that the window keeps a
        // width.
        const std::int32_t last = std::min(m_nLastData, hi + 1);
        SetVisibleLast(last);
        if (lo == last)
            lo = std::max(m_nFirstData, last - 1);
    }
    SetVisibleFirst(lo);
    SendHint(CDisplayDoc::kHintWindow);
}

void CGraphHistory::OnUpdateZoomIn(platform::CmdUI* ui)
{
    if (!ui)
        return;
    std::int32_t a = 0, b = -1;
    // Four visible samples still zoom to three; with three or fewer the command is disabled.
    ui->Enable(GetVisibleRange(a, b) && b - a + 1 > 3);
}

void CGraphHistory::OnUpdateUnzoom(platform::CmdUI* ui)
{
    if (!ui)
        return;
    bool on = false;
    if (m_pDoc && m_pDoc->GetActiveData() && BindData()) {
        // Compares the stored axis values rather than indexes, so a window cut within a sample
        // also counts as zoomed. The end edge must follow the same mode rule as SetVisibleLast, or
        // the command would stay enabled after Unzoom.
        const double lo = m_pDoc->GetAxisMin(3), hi = m_pDoc->GetAxisMax(3);
        const double edge = m_bIntervalMode ? m_pElementAxis->GetUpperEdge(m_nLastData)
                                            : m_pElementAxis->GetLowerEdge(m_nLastData);
        on = lo > m_pElementAxis->GetLowerEdge(m_nFirstData) || hi < edge;
    }
    ui->Enable(on);
}

void CGraphHistory::OnUpdateZoomOut(platform::CmdUI* ui)
{
    OnUpdateUnzoom(ui);
}

// ---- scroll bar ----

void CGraphHistory::SetupScrollBar(platform::ScrollBar* bar)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !BindData())
        return;
    // One stepped data set puts the whole graph in interval mode. This must be settled before the
    // window is read, because the getters interpret the edges by mode.
    m_bIntervalMode = 0;
    for (CZRDataSet* item : m_pDoc->GetDataItems())
        if (const auto* ds = dynamic_cast<const CDataSet*>(item); ds && ds->m_bStep)
            m_bIntervalMode = 1;
    const std::int32_t a = GetVisibleFirst(), b = GetVisibleLast();
    // Keeps scroll positions at or below 32767: a last index of 100000 gives scale 4 and a largest
    // position of 25000. It is set even without a bar, since OnHScroll and KeepCursorVisible use
    // it.
    m_nScrollScale = std::max(m_nLastData, 0) / 32768 + 1;
    if (!bar)
        return;
    // With the whole data visible there is nothing to scroll, so the bar is hidden and shrunk to
    // nothing.
    if (a <= m_nFirstData && b >= m_nLastData) {
        bar->ShowScrollBar(false);
        bar->MoveWindow({0, 0, 0, 0});
        return;
    }
    const std::int32_t s = m_nScrollScale;
    bar->SetScrollInfo(m_nFirstData / s, m_nLastData / s, (b - a + 1) / s, a / s);
    bar->ShowScrollBar(true);
}

void CGraphHistory::OnHScroll(int code, int position, platform::ScrollBar* bar)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !BindData() || code == platform::SB_ENDSCROLL)
        return;
    const std::int32_t a = GetVisibleFirst(), b = GetVisibleLast();
    // A line is a tenth of the window and a page is the rest, so paging keeps one line of overlap:
    // 100 visible samples move by 10 or 90. Both are at least 1, so tiny windows still scroll.
    const std::int32_t line = std::max(1, (b - a + 1) / 10);
    const std::int32_t page = std::max(1, b - a - line + 1);
    std::int64_t first = a;
    switch (code) {
    case platform::SB_LINELEFT:
        first = std::int64_t(a) - line;
        break;
    case platform::SB_LINERIGHT:
        first = std::int64_t(a) + line;
        break;
    case platform::SB_PAGELEFT:
        first = std::int64_t(a) - page;
        break;
    case platform::SB_PAGERIGHT:
        first = std::int64_t(a) + page;
        break;
    case platform::SB_THUMBPOSITION:
    case platform::SB_THUMBTRACK:
        // Bar positions are in scaled units, so the thumb reaches only multiples of the scale.
        first = std::int64_t(position) * m_nScrollScale;
        break;
    case platform::SB_LEFT:
        first = m_nFirstData;
        break;
    case platform::SB_RIGHT:
        first = std::int64_t(a) + m_nLastData - b;
        break;
    default:
        break;
    }
    auto clamp = [&](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, m_nFirstData, std::max(m_nFirstData, m_nLastData)));
    };
    // The end is limited first and the start derived from it again, which keeps the width at the
    // right edge. With data 0..999 and 880..979 visible, a page right aims at 970 and settles on
    // 900..999.
    std::int32_t f = clamp(first);
    const std::int32_t last = clamp(std::int64_t(f) + (b - a));
    f = std::max(m_nFirstData, last - (b - a));
    SetWindow(f, last);
    // During thumb tracking the user is holding the thumb, so its position is not set until
    // another scroll code arrives.
    if (bar && code != platform::SB_THUMBTRACK)
        bar->SetScrollPos(f / m_nScrollScale);
    SendHint(CDisplayDoc::kHintShifted);
}

// Shifts the window by the least needed to bring the cursor in, keeping its width: 100..199 with
// the cursor at 250 becomes 151..250. It sends no hint; true tells the caller that the window
// moved.
bool CGraphHistory::KeepCursorVisible(platform::ScrollBar* bar)
{
    if (!m_pDoc || !m_pDoc->GetActiveData() || !BindData())
        return false;
    const std::int32_t c = GetCursorIndex();
    const std::int32_t a = GetVisibleFirst(), b = GetVisibleLast();
    std::int32_t f = a;
    if (c < a)
        f = c;
    else if (c > b)
        f = c - (b - a);
    else
        return false;
    f = ClampToData(f);
    SetWindow(f, ClampToData(f + (b - a)));
    if (bar)
        bar->SetScrollPos(f / m_nScrollScale);
    return true;
}

// ---- read-out ----

void CGraphHistory::GetReadOutText(std::string& out)
{
    out.clear();
    if (!m_pDoc || !m_pDoc->GetActiveData() || !BindData())
        return;
    const std::int32_t i = GetCursorIndex();
    const double t1 = m_pElementAxis->GetLowerEdge(i), t2 = m_pElementAxis->GetUpperEdge(i);
    // Both times share the setting chosen from the sample's duration: 0 from 1.0 upwards, 3 below.
    const int d = t2 - t1 >= 1.0 ? 0 : 3;
    out = "Cursor:" + CZRTime(t1).Format(" %x %X", d) + CZRTime(t2).Format(" - %X", d);
    const bool engineering = m_bFFTMode != 0 && m_nFFTDisplayMode == 1 && m_pFFTUnits;
    for (CZRDataSet* item : m_pDoc->GetDataItems()) {
        std::string title;
        item->GetStringAttribute("KEY_Title", title);
        CAutoVector v(*m_pDoc, 0, item);
        const CZRData* element = item->GetCount() > 0 ? item->GetAt(0) : nullptr;
        const std::int32_t count = (element && element->GetAxis()) ? element->GetAxis()->GetCount() : 0;
        // Data sets may be shorter than the time axis or lack real values, so the index is checked
        // against this element's own count; a miss is formatted as no value.
        const double value = (v.m_pReal && i >= 0 && i < count) ? v.m_pReal[i] : DB_NO_VALUE;
        std::string text;
        if (engineering && !IsSpecialLevel(value) && std::isfinite(value)) {
            // The level is passed on in hundredths, so 85.234 becomes 8523. Limiting it first
            // matters because converting an out-of-range double to a 16-bit integer is undefined.
            const double code = std::clamp(std::trunc(value * 100.0 + 0.5), -32768.0, 32767.0);
            FormatNumber(m_pFFTUnits->LevelToValue(static_cast<std::int16_t>(code)), 3, ENG_PREFIX, false,
                         text);
            text += m_pFFTUnits->GetUnitText();
        } else {
            text = CdBValue(value).Format(true);
        }
        out += "  " + title + "=" + text;
    }
}

// ---- markers ----

std::int32_t CGraphHistory::HitTestMarker(const platform::Point& point, CRange& range, platform::Rect& rect,
                                          bool* hit)
{
    rect = {0, 0, 0, 0};
    if (hit)
        *hit = false;
    if (!m_pDoc || !m_pDoc->GetActiveData() || !m_pMarkerMap || !BindData())
        return 0;
    const std::vector<platform::Rect> rows = GetBandRows();
    if (rows.empty())
        return 0;
    std::size_t row = rows.size();
    // The first row ending at or below the point wins, so a point above the band counts as the top
    // row.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].bottom >= point.y) {
            row = r;
            break;
        }
    if (row >= rows.size() || row > 10)
        return 0;
    const std::int32_t e = m_pElementAxis->GetIndex(PixelToX(point));
    std::int32_t ordinal = 0;
    std::size_t r = 0;
    for (MarkerID id = midFirstUser; id <= midLastUser; ++id) {
        const CMarkerList* list = m_pMarkerMap->GetList(id);
        if (!list || list->IsEmpty())
            continue;
        // Empty lists have no row, so only filled ones advance the row count. Their markers add to
        // the ordinal: after rows of 3 and 2 markers, the second marker of the third row is number
        // 6.
        if (r < row) {
            ordinal += std::int32_t(list->GetCount());
            ++r;
            continue;
        }
        for (const auto& candidate : *list) {
            // Stopping here relies on the list being sorted by start: no later marker can then
            // cover the sample.
            if (candidate.start > e)
                return 0;
            if (candidate.end >= e) {
                range = candidate;
                // The row's points lie one below the previous row's bottom down to its own bottom.
                rect = {XToPixel(m_pElementAxis->GetLowerEdge(candidate.start), 0.0), rows[row].top + 1,
                        XToPixel(m_pElementAxis->GetUpperEdge(candidate.end), 0.0), rows[row].bottom};
                if (hit)
                    *hit = true;
                return ordinal;
            }
            ++ordinal;
        }
        return 0;
    }
    return 0;
}

// Prefers a marker with a sound file at the cursor, then the next one after it. Failing both,
// range holds a marker at the cursor without sound, or else just the cursor index.
void CGraphHistory::FindSoundMarker(CRange& range)
{
    const std::int32_t c = GetCursorIndex();
    CMarkerList* list = m_pMarkerMap ? m_pMarkerMap->GetList(midSound) : nullptr;
    if (!list || list->IsEmpty()) {
        range = CRange();
        return;
    }
    range = CRange(c, c);
    for (const auto& r : *list)
        if (r.start <= c && c <= r.end) {
            // A covering marker without a sound file is remembered, but the search goes on in case
            // an overlapping one has a file.
            range = r;
            if (r.HasSoundFile())
                return;
        }
    for (const auto& r : *list)
        if (r.start > c && r.HasSoundFile()) {
            range = r;
            // Only this forward jump moves the cursor; a marker already under it leaves the cursor
            // alone.
            if (m_pDoc) {
                m_pDoc->SetIndexRange(0, 0, r.start, r.start);
                SendRangeHint(CDisplayDoc::kHintCursor, r.start, r.start);
            }
            return;
        }
}

// ---- hit regions and value range ----

int CGraphHistory::HitTest(int x, int y, const platform::Rect& client) const
{
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (y < m_nTop) {
        if (x >= m_nLeft && x < w - m_nRight && y >= m_nBandTop + 1 && y < m_nBandBottom - 1)
            return regionMarkerBand;
        return regionTopMargin;
    }
    if (y > h - m_nBottom)
        return regionBottomAxis;
    if (x < m_nLeft)
        return regionLeftAxis;
    if (x <= w - m_nRight)
        return regionPlot;
    return regionNone;
}

bool CGraphHistory::GetValueRange(double& minimum, double& maximum, std::int32_t)
{
    bool any = false;
    double lo = 2.0, hi = 8.0;
    if (m_pDoc) {
        for (CZRDataSet* item : m_pDoc->GetDataItems()) {
            const auto* v =
                item->GetCount() > 0 ? dynamic_cast<const CZRDataVector*>(item->GetAt(0)) : nullptr;
            if (!v || !v->GetValues() || !v->GetAxis())
                continue;
            const double* values = v->GetValues();
            const std::int32_t count = v->GetAxis()->GetCount();
            // Another data set may have fewer samples than element 0, so the data range is also
            // cut to this vector's count.
            const std::int32_t from = std::max(m_nFirstData, 0), to = std::min(m_nLastData, count - 1);
            for (std::int32_t i = from; i <= to; ++i) {
                const double x = values[i];
                // No value, not defined, the invalid minimum and NaN are not levels.
                if (x == DB_NO_VALUE || x == DB_UNDEFINED || x == DB_INVALID_MINIMUM || x != x)
                    continue;
                // The first usable level replaces the defaults instead of being merged with them:
                // levels 40 and 55 give 40..55, not 2..55.
                if (!any) {
                    lo = hi = x;
                    any = true;
                } else {
                    hi = std::max(hi, x);
                    lo = std::min(lo, x);
                }
            }
        }
    }
    minimum = lo;
    maximum = hi;
    return true;
}
