/*
 * Runs a month calendar that paints itself: a title with buttons, a bar of day names and 42 day
 * panels, six weeks of seven. Create initialises the panels, fills them from the displayed month,
 * lays them out and fits the fonts. Mouse and key events become calls such as SelectDate,
 * ToggleMark or MoveDisplay, which change the dates the calendar holds and copy them into the
 * panels. SetDate refills the panels through Fill, so a panel may show another date after a change
 * of month. Effects outside the calendar go through callbacks that may be unset.
 */
#include "grid/controls/widgets/gx_calendar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_library_state.h"
#include "platform/drawing_context.h"
#include "platform/messages.h"

namespace {

constexpr int kColorWindowText = 8, kColorBtnFace = 15, kColorBtnShadow = 16, kColorGrayText = 17,
              kColorBtnHighlight = 20;
constexpr unsigned VK_NUMPAD2 = 0x62, VK_NUMPAD4 = 0x64, VK_NUMPAD6 = 0x66, VK_NUMPAD8 = 0x68,
                   VK_CANCEL = 0x03;

bool Parts(double date, GXDateParts& p)
{
    return GXSplitDate(date, p);
}

// Builds a date at noon. GXNormalizeDate and AddDays both end here, so the dates they return
// differ by day only and can be compared exactly.
double At(int y, int m, int d)
{
    double out = kGXInvalidDate;
    GXMakeDate(y, m, d, 12, 0, 0, out);
    return out;
}

// Exact comparison is enough because Fill, SelectDate and MarkDate normalise the dates they store
// to noon. An invalid date that is NaN equals nothing, not even another one.
bool SameDate(double a, double b)
{
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

// Panel rectangles name their last pixel as right and bottom; drawing and invalidating want the
// first pixel outside. {0, 0, 9, 9} becomes {0, 0, 10, 10}.
platform::Rect Exclusive(const platform::Rect& r)
{
    return {r.left, r.top, r.right + 1, r.bottom + 1};
}

// The size of a panel's content measured with a font selected in the context (the old one back).
template <class Measure>
platform::Size WithFont(platform::DrawingContext& dc, const platform::Font& font, Measure&& measure)
{
    const platform::Font old = dc.SelectFont(font);
    const platform::Size size = measure();
    dc.SelectFont(old);
    return size;
}

// Grows a font (height and width doubled) while the content it measures stays inside the rectangle,
// then shrinks it (each to min(trunc(value * factor), value - 1)) while the content sticks out, until
// stop says so. A width of 0 (the face's own) stays 0. A font that cannot grow (no height) or whose
// height passes the rectangle's stops growing; one that comes down to nothing stops shrinking.
template <class Measure, class Stop>
platform::Font FitToRect(platform::Font lf, const platform::Rect& rect, double factor, Measure&& measure,
                         Stop&& stop)
{
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    const bool width = lf.width > 0;
    platform::Size size = measure(lf);
    // Doubling finds a size that is too large in a few steps; the second loop then comes down in
    // small ones. The height test also ends the loop when the measured size does not grow with the
    // font.
    while (size.cx < W && size.cy < H && lf.height > 0 && lf.height <= H) {
        lf.height *= 2;
        if (width)
            lf.width *= 2;
        size = measure(lf);
    }
    while ((size.cx > W || size.cy > H) && lf.height >= 1 && (!width || lf.width >= 1)) {
        // Each pass takes off at least 1, so the loop ends: a height of 16 at factor 0.95 goes to
        // trunc(15.2) = 15.
        lf.height = std::min(static_cast<std::int32_t>(lf.height * factor), lf.height - 1);
        if (width)
            lf.width = std::min(static_cast<std::int32_t>(lf.width * factor), lf.width - 1);
        size = measure(lf);
        // The test comes after the change, so the font that made stop say yes is the one returned.
        if (stop(lf, size, width))
            break;
    }
    return lf;
}

// The stock system font as its LOGFONT reads: its height and its average character width.
platform::Font SystemLogFont(platform::DrawingContext& dc)
{
    platform::Font lf = platform::Font::Stock(platform::SYSTEM_FONT);
    const platform::Font old = dc.SelectFont(lf);
    // FitToRect scales the width only when it is above 0, so the measured average width is filled
    // in here.
    lf.width = dc.GetTextMetrics().aveCharWidth;
    dc.SelectFont(old);
    return lf;
}

} // namespace

// --- panels -----------------------------------------------------------------------------------------

bool CGXBPanel::Init(const platform::Rect& rect, CGXBCalendar* calendar, unsigned, unsigned, bool selected,
                     bool marked, unsigned panelStyle, unsigned calendarStyle, int bevelWidth)
{
    m_rect = rect;
    m_calendar = calendar;
    m_selected = selected;
    m_marked = marked;
    m_style = panelStyle;
    m_calStyle = calendarStyle;
    m_bevel = bevelWidth;
    m_initialised = true;
    // The insets depend on style, bevel width and the selected and marked flags. Code that changes
    // one of these sets m_stale, and ComputeInsets recalculates on the next use.
    m_stale = true;
    ComputeInsets();
    return true;
}

platform::Rect CGXBPanel::SetRect(const platform::Rect& rect)
{
    const platform::Rect previous = m_rect;
    m_rect = rect;
    m_stale = true;
    return previous;
}

platform::Rect CGXBPanel::GetInnerRect()
{
    ComputeInsets();
    const int w = m_rect.right - m_rect.left - 2 * m_contentInset;
    const int h = m_rect.bottom - m_rect.top - 2 * m_contentInset;
    // Borders wider than the panel give an empty rectangle here, whereas Content returns the
    // crossed edges as they are.
    if (w < 0 || h < 0)
        return {};
    return {m_rect.left + m_contentInset, m_rect.top + m_contentInset, m_rect.right - m_contentInset,
            m_rect.bottom - m_contentInset};
}

std::string CGXBPanel::SetText(const std::string& text)
{
    std::string previous = m_text;
    // Only the text is stored; nothing is repainted until the panel is next drawn.
    m_text = text;
    return previous;
}

unsigned CGXBPanel::SetStyle(unsigned style)
{
    const unsigned previous = m_style;
    m_style = style;
    m_stale = true;
    return previous;
}

unsigned CGXBPanel::SetCalendarStyle(unsigned style)
{
    const unsigned previous = m_calStyle;
    m_calStyle = style;
    m_stale = true;
    return previous;
}

int CGXBPanel::SetBevelWidth(int width)
{
    const int previous = m_bevel;
    m_bevel = width;
    m_stale = true;
    return previous;
}

void CGXBPanel::Redraw()
{
    // Painting is not done here: the calendar's callback is asked to invalidate the panel with one
    // pixel more on each side. Before Init there is no calendar to ask.
    if (m_initialised && m_calendar && m_calendar->invalidate) {
        platform::Rect r = Exclusive(m_rect);
        r.Inflate(1, 1);
        m_calendar->invalidate(&r);
    }
}

bool CGXBPanel::SetSelected(bool flag, bool redraw)
{
    m_stale = true;
    // Without kSelectable the flag stays as it was, for selecting and for deselecting alike.
    if (!(m_calStyle & CGXBCalendar::kSelectable))
        return false;
    m_selected = flag;
    if (redraw)
        Redraw();
    return true;
}

bool CGXBPanel::SetMarked(bool flag, bool redraw)
{
    m_stale = true;
    bool ok = true;
    if (m_calStyle & CGXBCalendar::kMarkable) {
        m_marked = flag;
    } else {
        // A panel that cannot be marked loses its mark whatever was asked for, and the caller gets
        // false. Fill relies on this for days of the neighbouring months.
        m_marked = false;
        ok = false;
    }
    if (redraw)
        Redraw();
    return ok;
}

std::uint32_t CGXBPanel::SetTextColor(std::uint32_t color)
{
    const std::uint32_t previous = m_textColor;
    m_textColor = color;
    return previous;
}

// The right and bottom edges do not count as hits, so points between neighbouring panels can
// belong to none of them.
bool CGXBPanel::HitTest(platform::Point point) const
{
    const int x = point.x, y = point.y;
    return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
}

void CGXBPanel::ComputeInsets()
{
    if (!m_stale)
        return;
    // The borders nest from the outside in: outline, bevel, mark, content, each inset measured
    // from the panel's edge. Every border has one style bit for the selected state and one for the
    // other. A selected and marked panel with style 0x22 and a bevel width of 2 gets a bevel inset
    // of 0, a mark inset of 0 + 2 and a content inset of 2 + 2 = 4.
    m_outlineInset = 0;
    m_bevelInset = (m_style & (m_selected ? 0x8 : 0x10)) ? 1 : 0;
    m_markInset = (m_style & (m_selected ? 0x2 : 0x4)) ? m_bevelInset + m_bevel : m_bevelInset;
    m_contentInset = m_marked && (m_style & (m_selected ? 0x20 : 0x40)) ? m_markInset + m_bevel : m_markInset;
    m_stale = false;
}

platform::Rect CGXBPanel::Content()
{
    ComputeInsets();
    return {m_rect.left + m_contentInset, m_rect.top + m_contentInset, m_rect.right - m_contentInset,
            m_rect.bottom - m_contentInset};
}

void CGXBPanel::DrawBands(platform::DrawingContext& dc, std::uint32_t topLeft, std::uint32_t bottomRight,
                          int from, int to)
{
    // Equal insets mean that this border is switched off.
    if (from == to)
        return;
    const std::uint32_t bk = dc.GetBkColor();
    platform::Rect r{m_rect.left + from, m_rect.top + from, m_rect.right - from + 1,
                     m_rect.bottom - from + 1};
    // Both ends are drawn: from 0 to 2 gives three rings one pixel wide, at 0, 1 and 2. The last
    // lies on the first pixel of the next layer inside.
    for (int i = from; i <= to && !r.IsEmpty(); ++i) {
        GXDraw3dRectEx(dc, r, 1, topLeft, bottomRight);
        r.Inflate(-1, -1);
    }
    // FillBackground paints with the background colour that Draw selected, so the rings must leave
    // it unchanged.
    dc.SetBkColor(bk);
}

bool CGXBPanel::Draw(platform::DrawingContext& dc)
{
    ComputeInsets();
    const std::uint32_t oldBk = dc.SetBkColor(GXGetSysColor(kColorBtnFace));
    const std::uint32_t oldText = dc.SetTextColor(m_textColor);
    // The order matters: background and text fill the content rectangle opaquely and cover the
    // innermost ring of outline and bevel, so the mark comes last to keep its own. Writing the
    // call before "&& ok" runs each step even after one has failed.
    bool ok = DrawOutline(dc);
    ok = DrawBevel(dc) && ok;
    ok = FillBackground(dc) && ok;
    ok = DrawText(dc) && ok;
    ok = DrawMark(dc) && ok;
    dc.SetBkColor(oldBk);
    dc.SetTextColor(oldText);
    return ok;
}

bool CGXBPanel::DrawOutline(platform::DrawingContext& dc)
{
    ComputeInsets();
    if (m_style & (m_selected ? 0x8 : 0x10))
        DrawBands(dc, m_outline, m_outline, m_outlineInset, m_bevelInset);
    return true;
}

bool CGXBPanel::DrawBevel(platform::DrawingContext& dc)
{
    ComputeInsets();
    if (!(m_style & (m_selected ? 0x2 : 0x4)))
        return true;
    const std::uint32_t shadow = GXGetSysColor(kColorBtnShadow), light = GXGetSysColor(kColorBtnHighlight);
    // A selected panel has shadow at the top left and light at the bottom right, which makes it
    // look pressed in; otherwise the colours are the other way round.
    if (m_selected)
        DrawBands(dc, shadow, light, m_bevelInset, m_markInset);
    else
        DrawBands(dc, light, shadow, m_bevelInset, m_markInset);
    return true;
}

// The content rectangle and one pixel more to the right and below, in the background colour.
bool CGXBPanel::FillBackground(platform::DrawingContext& dc)
{
    platform::Rect fill = Content();
    fill.right += 1;
    fill.bottom += 1;
    dc.ExtTextOut(0, 0, platform::ETO_OPAQUE, &fill, "");
    return true;
}

bool CGXBPanel::DrawMark(platform::DrawingContext& dc)
{
    ComputeInsets();
    if (m_marked && (m_style & (m_selected ? 0x20 : 0x40)))
        DrawBands(dc, m_markColor, m_markColor, m_markInset, m_contentInset);
    return true;
}

bool CGXBPanel::DrawText(platform::DrawingContext& dc)
{
    const platform::Rect c = Content();
    const platform::TextMetrics tm = dc.GetTextMetrics();
    unsigned old;
    int x, y;
    if (m_style & 0x80) {
        old = dc.SetTextAlign(platform::TA_CENTER | platform::TA_BASELINE);
        x = c.left + c.Width() / 2;
        // The y given is the baseline, so half the ascent below the middle centres the text: with
        // top 0, height 20 and ascent 12 it is 10 + 6 = 16.
        y = c.top + c.Height() / 2 + tm.ascent / 2;
    } else {
        old = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
        x = c.left + c.Width() / 10;
        y = c.top + c.Height() / 10;
    }
    dc.ExtTextOut(x, y, platform::ETO_OPAQUE, &c, m_text);
    dc.SetTextAlign(old);
    return true;
}

// --- title ------------------------------------------------------------------------------------------

bool CGXBCalTitle::Init(const platform::Rect& rect, CGXBCalendar* calendar, unsigned windowStyle, unsigned id,
                        bool selected, bool marked, unsigned panelStyle, unsigned calendarStyle,
                        int bevelWidth)
{
    // The base must run first, since PlaceButtons reads the rectangle and calendar style it
    // stores.
    CGXBPanel::Init(rect, calendar, windowStyle, id, selected, marked, panelStyle, calendarStyle, bevelWidth);
    const bool month = (calendarStyle & CGXBCalendar::kMonthButtons) != 0;
    const bool year = (calendarStyle & CGXBCalendar::kYearButtons) != 0;
    m_buttons[1].exists = m_buttons[2].exists = month;
    m_buttons[0].exists = m_buttons[3].exists = year;
    PlaceButtons();
    return true;
}

platform::Rect CGXBCalTitle::SetRect(const platform::Rect& rect)
{
    const platform::Rect previous = CGXBPanel::SetRect(rect);
    PlaceButtons();
    return previous;
}

void CGXBCalTitle::PlaceButtons()
{
    // The buttons leave a fifth of the title's height free above and below and are placed in
    // two-hundredths of its width. At a width of 200 with both kinds, buttons 0 to 3 span 10-30,
    // 30-50, 150-170 and 170-190. Without year buttons the month buttons move out to 10-30 and
    // 170-190.
    const platform::Rect r = m_rect;
    const int h = (r.bottom - r.top) / 5, W = r.right - r.left;
    const int top = r.top + h, bottom = r.bottom - h;
    const bool year = (m_calStyle & CGXBCalendar::kYearButtons) != 0;
    if (m_calStyle & CGXBCalendar::kMonthButtons) {
        const int outer = year ? W * 50 / 200 : W * 30 / 200;
        const int inner = year ? W * 30 / 200 : W * 10 / 200;
        m_buttons[1].rect = {r.left + inner, top, r.left + outer, bottom};
        m_buttons[2].rect = {r.right - outer, top, r.right - inner, bottom};
        m_buttons[1].shown = m_buttons[2].shown = m_showMonthButtons;
    }
    if (year) {
        m_buttons[0].rect = {r.left + W * 10 / 200, top, r.left + W * 30 / 200, bottom};
        m_buttons[3].rect = {r.right - W * 30 / 200, top, r.right - W * 10 / 200, bottom};
        m_buttons[0].shown = m_buttons[3].shown = m_showYearButtons;
    }
}

void CGXBCalTitle::SetDate(double date)
{
    // An invalid date leaves the old title standing.
    GXDateParts p;
    if (!Parts(date, p))
        return;
    std::string name;
    GXGetMonthName(name, p.month, (m_style & 0x10000000) != 0);
    char buf[32];
    std::snprintf(buf, sizeof buf, " %d", p.year);
    SetText(name + buf);
}

bool CGXBCalTitle::Draw(platform::DrawingContext& dc)
{
    // The panel fills its whole content, so the buttons have to be painted after it.
    CGXBPanel::Draw(dc);
    for (const Button& b : m_buttons) {
        if (!b.exists || !b.shown)
            continue;
        platform::Rect r = b.rect;
        dc.FillRect(r, platform::Brush(GXGetSysColor(kColorBtnFace)));
        GXDraw3dRectEx(dc, r, 1, GXGetSysColor(kColorBtnHighlight), GXGetSysColor(kColorBtnShadow));
        platform::Rect t = r;
        const std::uint32_t old = dc.SetTextColor(GXGetSysColor(kColorWindowText));
        const int mode = dc.SetBkMode(platform::TRANSPARENT);
        dc.DrawText(b.text, t, platform::DT_CENTER | platform::DT_VCENTER | platform::DT_SINGLELINE);
        dc.SetBkMode(mode);
        dc.SetTextColor(old);
    }
    return true;
}

platform::Size CGXBCalTitle::CalcSize(platform::DrawingContext& dc, CGXBCalendar* calendar,
                                      const platform::Font* logfont)
{
    CGXBCalendar* cal = calendar ? calendar : m_calendar;
    const platform::Font font = logfont ? *logfont : cal ? cal->GetTitleFont() : dc.GetFont();
    // September stands for the longest title, so the size does not change from month to month.
    // Style bit 0x10000000 chooses the long form here and in SetDate.
    const platform::Size e = WithFont(
        dc, font, [&] { return dc.GetTextExtent((m_style & 0x10000000) ? "September, 2000" : "Sep, 2000"); });
    // The larger factor leaves room for the buttons beside the text: an extent of 100 by 20
    // becomes 220 by 24.
    const double grow = (m_showYearButtons || m_showMonthButtons) ? 2.2 : 1.2;
    return {static_cast<int>(e.cx * grow), static_cast<int>(e.cy * 1.2)};
}

void CGXBCalTitle::FitFont(platform::Font& out, platform::DrawingContext& dc, const platform::Font* logfont,
                           const platform::Rect* rect)
{
    platform::Font lf = logfont ? *logfont : m_calendar ? m_calendar->GetTitleFont() : dc.GetFont();
    const platform::Rect r = rect ? *rect : Content();
    // Nothing fits a rectangle without area; the caller gets a font with height and width 0.
    if (r.right == r.left || r.bottom == r.top) {
        lf.height = lf.width = 0;
        out = lf;
        return;
    }
    out = FitToRect(
        lf, r, 0.95, [&](const platform::Font& f) { return CalcSize(dc, m_calendar, &f); },
        [](const platform::Font& f, platform::Size, bool width) {
            return f.height < 2 || (width && f.width < 2);
        });
}

unsigned CGXBCalTitle::ButtonAt(int x, int y) const
{
    // Hidden buttons are not hit. The caller takes 0 as "no button", so a button's command must
    // not be 0.
    for (const Button& b : m_buttons) {
        if (b.exists && b.shown && x >= b.rect.left && x < b.rect.right && y >= b.rect.top &&
            y < b.rect.bottom)
            return b.command;
    }
    return 0;
}

// --- day panels -------------------------------------------------------------------------------------

double CGXBDayBox::SetDate(double date)
{
    const double previous = m_date;
    m_date = date;
    return previous;
}

bool CGXBDayBox::SetOtherMonth(bool flag)
{
    const bool previous = m_otherMonth;
    m_otherMonth = flag;
    // Only this panel's copy of the calendar style changes. SetMarked and SetSelected test these
    // bits, so this call has to come before them, as it does in Fill. Going back to the displayed
    // month turns both bits on, whatever they were before.
    if (flag) {
        m_calStyle &= ~CGXBCalendar::kMarkable;
        if (!(m_calStyle & CGXBCalendar::kOtherMonthsSelectable))
            m_calStyle &= ~CGXBCalendar::kSelectable;
    } else {
        m_calStyle |= CGXBCalendar::kSelectable | CGXBCalendar::kMarkable;
    }
    m_stale = true;
    return previous;
}

bool CGXBDayBox::DrawText(platform::DrawingContext& dc)
{
    GXDateParts p;
    // A panel without a valid date writes no number.
    if (!Parts(m_date, p))
        return true;
    const platform::Rect c = Content();
    const std::string text = std::to_string(p.day);
    // Grey needs both the other-month flag and style bit 0x100.
    const std::uint32_t old = dc.SetTextColor(m_otherMonth && (m_style & 0x100) ? m_gray : m_textColor);
    const unsigned align = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    const platform::Size e = dc.GetTextExtent(text);
    int x, y;
    if (m_style & 0x80) {
        x = c.left + c.Width() / 2 - e.cx / 2;
        y = c.top + c.Height() / 2 - e.cy / 2;
    } else {
        x = c.left + c.Width() / 10;
        y = c.top + c.Height() / 10;
    }
    dc.ExtTextOut(x, y, platform::ETO_OPAQUE, &c, text);
    dc.SetTextAlign(align);
    dc.SetTextColor(old);
    return true;
}

void CGXBDayBox::OnClick(unsigned, platform::Point)
{
    // The panels may be refilled below: act on the date this panel showed.
    double date = m_date;
    // A click on a day of a neighbouring month first brings that month up. When SetDate refuses,
    // for instance because the month is fixed, nothing is selected.
    if (m_otherMonth && !(m_calStyle & CGXBCalendar::kOtherMonthsSelectable)) {
        if (!m_calendar->SetDate(m_date, true))
            return;
    }
    // With kClickSelects a repeated click keeps the day selected, which dragging depends on;
    // without it a second click takes the selection away.
    if (m_calStyle & CGXBCalendar::kClickSelects)
        m_calendar->SelectDate(date, true);
    else
        m_calendar->ToggleSelect(date);
}

void CGXBDayBox::OnRightClick(unsigned, platform::Point)
{
    double date = m_date;
    // A mark shows only on days of the displayed month, so that month is displayed first.
    if (m_otherMonth && !m_calendar->SetDate(date, true))
        return;
    m_calendar->ToggleMark(date);
}

void CGXBDayBox::OnDblClick(unsigned flags, platform::Point point)
{
    // The day is clicked only while unselected; where clicks toggle, another one would deselect it
    // just before the commit.
    if (!m_selected)
        OnClick(flags, point);
    if (m_calStyle & CGXBCalendar::kCommitOnClick)
        m_calendar->Commit(0, 0);
}

platform::Size CGXBDayBox::GetBorderSize()
{
    const bool selected = m_selected, marked = m_marked;
    // Both flags are set for a moment to measure the border of a selected and marked day. The
    // insets are then marked stale again, or the panel would be drawn with the borrowed ones. The
    // result is the inset of one side.
    m_selected = m_marked = true;
    m_stale = true;
    ComputeInsets();
    const int inset = m_contentInset;
    m_selected = selected;
    m_marked = marked;
    m_stale = true;
    return {inset, inset};
}

platform::Size CGXBDayBox::CalcSize(platform::DrawingContext& dc, CGXBCalendar* calendar,
                                    const platform::Font* logfont)
{
    CGXBCalendar* cal = calendar ? calendar : m_calendar;
    const platform::Font font = logfont ? *logfont : cal ? cal->GetDayFont() : dc.GetFont();
    // "88" stands for any day number, so all days get the same size. A quarter is added as margin,
    // and half as much again when the number is not centred: an extent of 16 grows to 20, then 30.
    const platform::Size e = WithFont(dc, font, [&] { return dc.GetTextExtent("88"); });
    int w = static_cast<int>(e.cx * 1.25), h = static_cast<int>(e.cy * 1.25);
    if (!(m_style & 0x80)) {
        w = static_cast<int>(w * 1.5);
        h = static_cast<int>(h * 1.5);
    }
    const platform::Size b = GetBorderSize();
    return {std::max(w, e.cx + b.cx), std::max(h, e.cy + b.cy)};
}

void CGXBDayBox::FitFont(platform::Font& out, platform::DrawingContext& dc, const platform::Font* logfont,
                         const platform::Rect* rect)
{
    platform::Font lf = logfont ? *logfont : m_calendar ? m_calendar->GetDayFont() : dc.GetFont();
    const platform::Rect r = rect ? *rect : m_rect;
    // An all-zero rectangle is what a panel has before Layout; it yields a font of size 0.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) {
        lf.height = lf.width = 0;
        out = lf;
        return;
    }
    out = FitToRect(
        lf, r, 0.9, [&](const platform::Font& f) { return CalcSize(dc, m_calendar, &f); },
        [](const platform::Font& f, platform::Size, bool width) {
            return f.height < 1 || (width && f.width < 1);
        });
}

// --- day bar ----------------------------------------------------------------------------------------

std::string CGXBDayBar::ColumnName(int column) const
{
    std::string name;
    // Columns and days count from 1, and the remainder wraps the week: with first day 2, column 1
    // gives 1 % 7 + 1 = 2 and column 7 gives 7 % 7 + 1 = 1.
    GXGetDayName(name, (m_firstDay + column - 2) % 7 + 1, (m_style & 0x20000000) != 0);
    return name;
}

bool CGXBDayBar::DrawText(platform::DrawingContext& dc)
{
    // The same fractions as in Layout, so the names stand over their columns. The last is exactly
    // 1, which takes up the rounding of the others.
    static const double f[] = {0, 0.143, 0.286, 0.429, 0.572, 0.715, 0.858, 1.0};
    const platform::Rect c = Content();
    const int W = c.Width() - 1;
    for (int i = 1; i <= 7; ++i) {
        const platform::Rect r{c.left + static_cast<int>(W * f[i - 1]), c.top,
                               c.left + static_cast<int>(W * f[i]), c.bottom};
        DrawName(dc, r, ColumnName(i));
    }
    return true;
}

platform::Size CGXBDayBar::CalcSize(platform::DrawingContext& dc, CGXBCalendar* calendar,
                                    const platform::Font* logfont)
{
    CGXBCalendar* cal = calendar ? calendar : m_calendar;
    const platform::Font font = logfont ? *logfont : cal ? cal->GetDayBarFont() : dc.GetFont();
    std::string name;
    // The name of day 4 stands for all seven, and the bar is seven times as wide.
    GXGetDayName(name, 4, (m_style & 0x20000000) != 0);
    const platform::Size e = WithFont(dc, font, [&] { return dc.GetTextExtent(name); });
    return {7 * e.cx, e.cy};
}

void CGXBDayBar::FitFont(platform::Font& out, platform::DrawingContext& dc, const platform::Font* logfont,
                         const platform::Rect* rect)
{
    platform::Font lf = logfont ? *logfont : m_calendar ? m_calendar->GetDayBarFont() : dc.GetFont();
    const platform::Rect r = rect ? *rect : Content();
    if (r.right == r.left || r.bottom == r.top) {
        lf.height = lf.width = 0;
        out = lf;
        return;
    }
    out = FitToRect(
        lf, r, 0.9, [&](const platform::Font& f) { return CalcSize(dc, m_calendar, &f); },
        [](const platform::Font&, platform::Size size, bool) { return size.cx < 3 || size.cy < 3; });
}

void CGXBDayBar::DrawName(platform::DrawingContext& dc, const platform::Rect& r, const std::string& text)
{
    if (text.empty() || r.IsEmpty())
        return;
    const platform::TextMetrics tm = dc.GetTextMetrics();
    const unsigned align = dc.SetTextAlign(platform::TA_CENTER | platform::TA_BASELINE);
    const std::uint32_t bk = dc.SetBkColor(GXGetSysColor(kColorBtnFace));
    const std::uint32_t oldText = dc.SetTextColor(m_textColor);
    // The opaque rectangle paints the column's background together with the name, and the baseline
    // is found as in CGXBPanel::DrawText.
    dc.ExtTextOut((r.left + r.right) / 2, r.top + r.Height() / 2 + tm.ascent / 2, platform::ETO_OPAQUE, &r,
                  text);
    dc.SetTextColor(oldText);
    dc.SetBkColor(bk);
    dc.SetTextAlign(align);
}

// --- the calendar -----------------------------------------------------------------------------------

platform::ArchiveObject* CGXBCalendar::CreateObject()
{
    return new CGXBCalendar;
}
const platform::ArchiveClass CGXBCalendar::kClass{"CGXBCalendar", 0x100, &CGXBCalendar::CreateObject,
                                                  &GXWndRuntimeClass};
// The comma expression registers the class while statics are initialised; the flag itself only
// gives it a place to run.
static const bool calendarRegistered = (platform::ArchiveClass::Register(&CGXBCalendar::kClass), true);
IMPLEMENT_ARCHIVE_SERIAL(CGXBPopupCalendar, CGXBCalendar, 0x100)
IMPLEMENT_ARCHIVE_SERIAL(CGXBPanel, platform::ArchiveObject, 0x100)
IMPLEMENT_ARCHIVE_SERIAL(CGXBCalTitle, CGXBPanel, 0x100)
IMPLEMENT_ARCHIVE_SERIAL(CGXBDayBox, CGXBPanel, 0x100)

void CGXBCalendar::Serialize(platform::Archive&) {}

const platform::Rect& CGXBCalendar::GetScreenRect() const
{
    // One rectangle serves all calendars. A caller that needs the value beyond the next call must
    // copy it.
    static platform::Rect shared;
    shared = windowRect ? windowRect() : platform::Rect{};
    return shared;
}

double CGXBCalendar::DateOfTime(const CZRTime& time)
{
    const std::tm t = time.GetLocalTm();
    double out = kGXInvalidDate;
    // std::tm counts years from 1900 and months from 0.
    if (!GXMakeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, out))
        return kGXInvalidDate;
    return out;
}

double CGXBCalendar::DaysOfSpan(const CZRTimeSpan& span)
{
    // Hours, minutes and seconds become a fraction of a day: 1 day and 12 hours give 1 + 43200 /
    // 86400 = 1.5. AddSpan later rounds that to whole days.
    return span.GetDays() +
           (span.GetHours() * 3600.0 + span.GetMinutes() * 60.0 + span.GetSeconds()) / 86400.0;
}

bool CGXBCalendar::MoveSelection(const CZRTimeSpan& span)
{
    return MoveSelection(DaysOfSpan(span));
}

bool CGXBCalendar::MoveDisplay(const CZRTimeSpan& span)
{
    return MoveDisplay(DaysOfSpan(span));
}

bool CGXBCalendar::MarkDate(const CZRTime& date, bool mark)
{
    return MarkDate(DateOfTime(date), mark);
}

bool CGXBCalendar::SelectDate(const CZRTime& date, bool select)
{
    return SelectDate(DateOfTime(date), select);
}

bool CGXBCalendar::ToggleSelect(const CZRTime& date)
{
    return ToggleSelect(DateOfTime(date));
}

bool CGXBCalendar::ToggleMark(const CZRTime& date)
{
    return ToggleMark(DateOfTime(date));
}

bool CGXBCalendar::SetDate(const CZRTime& date, bool redraw)
{
    return SetDate(DateOfTime(date), redraw);
}

double GXNormalizeDate(double date)
{
    GXDateParts p;
    if (!Parts(date, p))
        return kGXInvalidDate;
    return At(p.year, p.month, p.day);
}

double CGXBCalendar::AddDays(double date, long long days)
{
    GXDateParts p;
    if (!Parts(date, p))
        return kGXInvalidDate;
    int y, m, d;
    // Going through a running day number takes care of month ends and leap years: 31 January plus
    // 1 is 1 February. The time of day is dropped and the result is at noon.
    GXCivilFromDays(GXDaysFromCivil(p.year, p.month, p.day) + days, y, m, d);
    return At(y, m, d);
}

CGXBCalendar::CGXBCalendar()
{
    m_displayed = At(1970, 1, 1);
    CGXBCalendar::UpdateColors();
    // The system font, and templates of the fonts the fitting makes.
    const platform::Font system = platform::Font::Stock(platform::SYSTEM_FONT);
    m_titleLogFont = m_dayBarLogFont = m_dayLogFont = system;
    m_titleFont = m_dayBarFont = m_dayFont = system;
    m_titleLogFont.faceName = m_dayBarLogFont.faceName = m_dayLogFont.faceName = "Arial";
    m_titleLogFont.height *= 2;
    m_titleLogFont.width *= 2;
}

void CGXBCalendar::UpdateColors()
{
    m_textColor = GXGetSysColor(kColorWindowText);
    m_grayColor = GXGetSysColor(kColorGrayText);
}

bool CGXBCalendar::IsValidDate(int year, int month, int day) const
{
    // Month and day may be unreduced sums from a move, so what overflows is carried roughly into
    // the year: 2000, 12, 31 counts as 2000 + (12 + 1) / 12 = 2001. This is a range check only and
    // does not tell whether the day exists.
    const int y = year + (month + day / 28) / 12;
    return y >= 1400 && y <= 2400;
}

void CGXBCalendar::OnInvalidDate()
{
    Beep();
}

void CGXBCalendar::Beep()
{
    if (beep)
        beep();
}

void CGXBCalendar::TakeFocus()
{
    if (takeFocus)
        takeFocus();
}

double CGXBCalendar::AddSpan(double date, double span)
{
    // The fraction is rounded to a whole day with halves going up: 2.5 moves 2 + 1 = 3 days, 1.4
    // moves 1 and -1.5 moves -1.
    const double whole = std::trunc(span);
    return AddDays(date,
                   static_cast<long long>(whole) + static_cast<long long>(std::floor(0.5 + (span - whole))));
}

void CGXBCalendar::Post(unsigned message, unsigned wParam, std::intptr_t lParam)
{
    if (post)
        post(message, wParam, lParam);
}

bool CGXBCalendar::Create(const platform::Rect& client)
{
    UpdateColors();
    m_client = client;
    for (CGXBDayBox& day : m_days)
        day.Init({}, this, 0, 0, true, false, m_otherStyle, m_calStyle, m_bevel);
    // The title and the day bar must not react as days do, so they lose the bits for selecting and
    // marking.
    const unsigned reduced = m_calStyle & ~(kSelectable | kMarkable);
    m_dayBar.Init({}, this, 0, 0, false, false, m_monthStyle, reduced, m_bevel);
    m_title.Init({}, this, 0, 0, true, false, m_monthStyle | 0x80, reduced, m_bevel);
    // The panels must be initialised by now because this fills them. m_created is still false,
    // which lets the first date through even when kFixedMonth is set and keeps select messages
    // from being posted. Layout has to precede FitFonts, which measures against the panel
    // rectangles.
    SetDate(m_displayed, false);
    Layout();
    FitFonts();
    m_title.SetTextColor(m_textColor);
    m_dayBar.SetTextColor(m_textColor);
    for (CGXBDayBox& day : m_days) {
        day.SetTextColor(m_textColor);
        day.SetGrayColor(m_grayColor);
    }
    m_created = true;
    TakeFocus();
    return true;
}

platform::Rect CGXBCalendar::MoveCalendar(const platform::Rect& rect)
{
    if (!m_created)
        return {};
    platform::Rect previous = m_client;
    // With a window, rect is the outer rectangle and the client area starts at 0, 0 without the
    // frame: 200 by 150 with a frame of 1 leaves 198 by 148. The result is then the window's
    // previous rectangle, otherwise the previous client area.
    if (moveWindow) {
        previous = moveWindow(rect);
        m_client = {0, 0, std::max(0, rect.Width() - 2 * m_frame), std::max(0, rect.Height() - 2 * m_frame)};
    } else {
        m_client = rect;
    }
    Layout();
    FitFonts();
    return previous;
}

void CGXBCalendar::FitFonts(platform::DrawingContext* dc)
{
    if (!(m_calStyle & kFitFonts))
        return;
    // Without a context from the caller one is borrowed from the window for the duration of the
    // call; when there is none, the fonts stay as they are.
    std::unique_ptr<platform::DrawingContext> own;
    if (!dc) {
        if (windowDC)
            own = windowDC();
        if (!own)
            return;
        dc = own.get();
    }
    const platform::Font system = SystemLogFont(*dc);
    // Each fit starts from the system font's size, so the result depends on the present rectangles
    // and not on the fit before.
    for (platform::Font* lf : {&m_dayLogFont, &m_titleLogFont, &m_dayBarLogFont}) {
        lf->height = system.height;
        lf->width = system.width;
    }
    platform::Font out;
    CGXBDayBox& first = m_days[0];
    // The first panel stands for all 42, which share one font.
    first.FitFont(out, *dc, &m_dayLogFont, &first.GetRect());
    m_dayLogFont = m_dayFont = out;
    m_title.FitFont(out, *dc, &m_titleLogFont);
    m_titleLogFont = m_titleFont = out;
    m_dayBar.FitFont(out, *dc, &m_dayBarLogFont);
    m_dayBarLogFont = m_dayBarFont = out;
}

void CGXBCalendar::SizeToContent(platform::Rect& rect, platform::DrawingContext* dc)
{
    if (!(m_calStyle & kSizeToContent))
        return;
    std::unique_ptr<platform::DrawingContext> own;
    if (!dc) {
        if (windowDC)
            own = windowDC();
        if (!own)
            return;
        dc = own.get();
    }
    CGXBDayBox& first = m_days[0];
    // The first panel does the measuring, so it gets the calendar's current styles; its size
    // depends on them through centring and borders.
    first.SetCalendarStyle(m_calStyle);
    first.SetStyle(m_otherStyle);
    first.SetBevelWidth(m_bevel);
    const platform::Size day = first.CalcSize(*dc, this, nullptr);
    const platform::Size bar = m_dayBar.CalcSize(*dc, this, nullptr);
    const platform::Size title = m_title.CalcSize(*dc, this, nullptr);
    // Left and top stay. The width is that of the widest of title, day bar and seven days; the
    // height adds title, bar and six weeks.
    rect.right = rect.left + std::max({title.cx, bar.cx, 7 * day.cx});
    rect.bottom = rect.top + title.cy + bar.cy + 6 * day.cy;
}

void CGXBCalendar::Layout()
{
    const platform::Rect& c = m_client;
    const int H = c.bottom - c.top, W = c.right - c.left, h = H - 1;
    m_title.SetRect({c.left, c.top, c.right - 1, c.top + static_cast<int>(0.175 * h)});
    m_dayBar.SetRect(
        {c.left, c.top + static_cast<int>(0.175 * h), c.right - 1, c.top + static_cast<int>(0.25 * h)});
    static const double ys[] = {0.25, 0.375, 0.5, 0.625, 0.75, 0.875};
    static const double xs[] = {0, 0.143, 0.286, 0.429, 0.572, 0.715, 0.858, 1.0};
    // Row 6 is only asked for as the end of the last row. It returns the full height, since ys has
    // no entry for it: at a height of 80 the rows start at 20, 30, 40, 50, 60 and 70 and the last
    // ends at 79.
    auto y = [&](int r) { return r == 6 ? H : static_cast<int>(H * ys[r]); };
    for (int i = 0; i < 42; ++i) {
        // Panels run row by row, so 16 is column 2 of row 2. One pixel is taken off right and
        // bottom because panel rectangles include their last pixel.
        const int col = i % 7, row = i / 7;
        m_days[static_cast<std::size_t>(i)].SetRect({c.left + static_cast<int>(W * xs[col]), c.top + y(row),
                                                     c.left + static_cast<int>(W * xs[col + 1]) - 1,
                                                     c.top + y(row + 1) - 1});
    }
}

bool CGXBCalendar::SetDate(double date, bool redraw)
{
    GXDateParts p;
    // Once the calendar exists, a fixed month refuses each change, even one within the same month.
    // A refusal beeps and leaves date, title and panels alone.
    if ((m_created && (m_calStyle & kFixedMonth)) || !Parts(date, p) ||
        !IsValidDate(p.year, p.month, p.day)) {
        Beep();
        return false;
    }
    m_displayed = GXNormalizeDate(date);
    m_title.SetDate(m_displayed);
    Fill();
    if (redraw && invalidate)
        invalidate(nullptr);
    return true;
}

void CGXBCalendar::SetFirstDayOfWeek(int day, bool redraw)
{
    // The day must be one that dayOfWeek can take, because Fill steps back until the two are
    // equal. Before Create it is only stored.
    m_dayBar.SetFirstDay(day);
    if (m_created) {
        Fill();
        if (redraw && invalidate)
            invalidate(nullptr);
    }
}

void CGXBCalendar::Fill()
{
    m_focus = m_displayed;
    GXDateParts p;
    if (!Parts(m_displayed, p))
        return;
    double d = At(p.year, p.month, 1);
    GXDateParts q;
    Parts(d, q);
    // Steps back from the first of the month to the first day of the week, at most six days. When
    // the two coincide, the month starts in the first panel.
    while (q.dayOfWeek != m_dayBar.GetFirstDay()) {
        d = AddDays(d, -1);
        if (!Parts(d, q))
            return;
    }
    bool inMonth = false;
    for (CGXBDayBox& panel : m_days) {
        d = GXNormalizeDate(d);
        if (!Parts(d, q))
            break;
        // Each first of a month flips the flag: the displayed month's switches it on, the next
        // month's switches it off. The 42 panels hold up to 6 leading days and 31 of the month, so
        // at least 5 of the next month follow.
        if (q.day == 1)
            inMonth = !inMonth;
        panel.SetDate(d);
        if (inMonth) {
            panel.SetStyle(m_monthStyle);
            panel.SetOtherMonth(false);
        } else {
            panel.SetStyle(m_otherStyle);
            panel.SetOtherMonth(true);
        }
        panel.SetMarked(IsMarkedDate(d), false);
        // The keyboard focus goes to the selected day if it is among the panels, otherwise it
        // stays on the displayed date.
        if (m_hasSelection && SameDate(m_selected, d)) {
            m_focus = d;
            panel.SetSelected(true, false);
        } else {
            panel.SetSelected(false, false);
        }
        d = AddDays(d, 1);
    }
}

bool CGXBCalendar::SelectDate(double date, bool select)
{
    date = GXNormalizeDate(date);
    if (std::isnan(date))
        return false;
    // The selection is remembered even when no panel shows the date; Fill highlights it once its
    // month comes up. Deselecting clears only the flag and keeps the last date.
    if (select) {
        m_focus = m_selected = date;
        m_hasSelection = true;
    } else {
        m_hasSelection = false;
    }
    for (CGXBDayBox& panel : m_days) {
        if (SameDate(panel.GetDate(), date)) {
            panel.SetSelected(select, true);
            // Set when deselecting as well, so it means the panel last touched, not that something
            // is selected. The messages carry this pointer into m_days.
            m_selectedPanel = &panel;
            if (m_created) {
                Post(kGXCalSelect, select ? 1u : 0u, reinterpret_cast<std::intptr_t>(&panel));
                if (m_calStyle & kCommitOnSelect)
                    Post(kGXCalCommit, select ? 1u : 0u, reinterpret_cast<std::intptr_t>(&panel));
            }
        } else if (panel.IsSelected()) {
            panel.SetSelected(false, true);
        }
    }
    if (m_created)
        TakeFocus();
    return true;
}

bool CGXBCalendar::ToggleSelect(double& date)
{
    // The caller's variable is normalised too. Only a date shown in a panel can be toggled; for
    // others the result is false.
    date = GXNormalizeDate(date);
    for (CGXBDayBox& panel : m_days) {
        if (SameDate(panel.GetDate(), date)) {
            SelectDate(date, !panel.IsSelected());
            if (m_calStyle & kCommitOnSelect)
                Commit(0, 0);
            return true;
        }
    }
    return false;
}

bool CGXBCalendar::IsMarkedDate(double date) const
{
    for (double d : m_marked) {
        if (SameDate(d, date))
            return true;
        // The list is sorted, so the search can end at the first later date.
        if (d > date)
            return false;
    }
    return false;
}

bool CGXBCalendar::MarkDate(double& date, bool mark)
{
    date = GXNormalizeDate(date);
    if (std::isnan(date))
        return false;
    for (CGXBDayBox& panel : m_days) {
        if (SameDate(panel.GetDate(), date)) {
            panel.SetMarked(mark, true);
            Post(kGXCalMark, mark ? 1u : 0u, reinterpret_cast<std::intptr_t>(&panel));
        }
    }
    if (mark) {
        // Inserting at the lower bound keeps the list sorted, as IsMarkedDate needs, and the
        // comparison keeps a date from being entered twice. Dates without a panel are listed as
        // well and show their mark when Fill reaches them.
        auto it = std::lower_bound(m_marked.begin(), m_marked.end(), date);
        if (it == m_marked.end() || *it != date)
            m_marked.insert(it, date);
    } else {
        m_marked.erase(std::remove(m_marked.begin(), m_marked.end(), date), m_marked.end());
    }
    return true;
}

bool CGXBCalendar::ToggleMark(double& date)
{
    date = GXNormalizeDate(date);
    // Works on displayed dates only, and returns true whether or not a panel matched.
    for (CGXBDayBox& panel : m_days) {
        if (SameDate(panel.GetDate(), date)) {
            MarkDate(date, !panel.IsMarked());
            break;
        }
    }
    return true;
}

int CGXBCalendar::GetMarkedDates(double* out, int n) const
{
    // The earliest marks come first because the list is sorted; a negative n copies nothing and
    // returns 0.
    const int count = std::min(n, GetMarkedCount());
    for (int i = 0; i < count; ++i)
        out[i] = m_marked[static_cast<std::size_t>(i)];
    return std::max(count, 0);
}

// The date last selected while there is one: the selected panel shows another date once the month
// changed.
double CGXBCalendar::GetSelectedDate() const
{
    if (!m_selectedPanel)
        return kGXInvalidDate;
    return m_hasSelection ? m_selected : m_selectedPanel->GetDate();
}

int CGXBCalendar::SetPanelStyleLevel(int n)
{
    const int previous = GetPanelStyleLevel();
    // The level sits in bits 16 to 19 of the month style, so 5 is stored as 0x50000 and only the
    // low four bits of n count.
    m_monthStyle = (m_monthStyle & ~0xF0000u) | ((static_cast<unsigned>(n) & 0xF) << 16);
    return previous;
}

bool CGXBCalendar::SetStyleBit(unsigned bit, bool on)
{
    const bool previous = (m_calStyle & bit) != 0;
    // Changes the calendar's own style word; the copies handed to the panels in Create are not
    // touched here.
    m_calStyle = on ? m_calStyle | bit : m_calStyle & ~bit;
    return previous;
}

int CGXBCalendar::SetAutoCommit(int mode)
{
    const int previous = m_autoCommit ? 1 : 2;
    // Mode 1 switches it on and any other value off; the previous state is reported as 1 or 2.
    m_autoCommit = mode == 1;
    return previous;
}

std::uint32_t CGXBCalendar::SetTextColor(std::uint32_t color)
{
    const std::uint32_t previous = m_textColor;
    m_textColor = color;
    return previous;
}

// --- moving -----------------------------------------------------------------------------------------

bool CGXBCalendar::MoveSelection(double span)
{
    if (!m_selectedPanel) {
        Beep();
        return false;
    }
    const double b = m_selectedPanel->GetDate();
    GXDateParts p;
    // Written as a negated comparison so that NaN is refused too. The bound also keeps the
    // conversion to int in range.
    if (!Parts(b, p) || !(std::fabs(span) < 1e7))
        return false;
    const int days = static_cast<int>(span);
    // A rough split for the range check alone: 400 days are 1 year, 1 month of 28 days and 7 days.
    // Integer division truncates towards zero, so negative spans split the same way. The true
    // target comes from AddSpan.
    const int years = days / 365, rest = days - 365 * years, months = rest / 28, d = rest - 28 * months;
    if (!IsValidDate(p.year + years, p.month + months, p.day + d)) {
        OnInvalidDate();
        return false;
    }
    const double t = AddSpan(b, span);
    GXDateParts q;
    if (!Parts(t, q))
        return false;
    // The new month has to be displayed first, or SelectDate would find no panel for the date.
    if (q.month != p.month || q.year != p.year)
        SetDate(t, true);
    SelectDate(t, true);
    return true;
}

bool CGXBCalendar::MoveDisplay(double span)
{
    GXDateParts p;
    if (!Parts(m_displayed, p) || !(std::fabs(span) < 1e7))
        return false;
    // The same rough split as in MoveSelection, here from the displayed date; the selection is
    // left alone.
    const int days = static_cast<int>(span);
    const int years = days / 365, rest = days - 365 * years, months = rest / 28, d = rest - 28 * months;
    if (!IsValidDate(p.year + years, p.month + months, p.day + d)) {
        OnInvalidDate();
        return false;
    }
    SetDate(AddSpan(m_displayed, span), true);
    return true;
}

namespace {
int DaysBetween(double a, double b)
{
    GXDateParts p, q;
    if (!GXSplitDate(a, p) || !GXSplitDate(b, q))
        return 0;
    // Counts from a to b in calendar days, negative when b is earlier; the time of day plays no
    // part.
    return static_cast<int>(GXDaysFromCivil(q.year, q.month, q.day) -
                            GXDaysFromCivil(p.year, p.month, p.day));
}
} // namespace

bool CGXBCalendar::NextDay(bool moveSelection)
{
    return moveSelection ? MoveSelection(1) : MoveDisplay(1);
}
bool CGXBCalendar::PrevDay(bool moveSelection)
{
    return moveSelection ? MoveSelection(-1) : MoveDisplay(-1);
}
bool CGXBCalendar::NextWeek(bool moveSelection)
{
    TakeFocus();
    return moveSelection ? MoveSelection(7) : MoveDisplay(7);
}
bool CGXBCalendar::PrevWeek(bool moveSelection)
{
    TakeFocus();
    return moveSelection ? MoveSelection(-7) : MoveDisplay(-7);
}

bool CGXBCalendar::NextMonth(bool moveSelection)
{
    if (moveSelection && !m_selectedPanel) {
        Beep();
        return false;
    }
    const double base = moveSelection ? m_selectedPanel->GetDate() : m_displayed;
    GXDateParts p;
    if (!Parts(base, p))
        return false;
    // The target is the first of the next month, not the same day in it. The 28th exists in every
    // month, so at most four steps follow: from 15 March the search goes from 28 March to 1 April,
    // a span of 17.
    double t = AddDays(At(p.year, p.month, 1), 27);
    GXDateParts q;
    while (Parts(t, q) && q.day != 1)
        t = AddDays(t, 1);
    const int span = DaysBetween(base, t);
    TakeFocus();
    return moveSelection ? MoveSelection(span) : MoveDisplay(span);
}

bool CGXBCalendar::PrevMonth(bool moveSelection)
{
    if (moveSelection && !m_selectedPanel) {
        Beep();
        return false;
    }
    const double base = moveSelection ? m_selectedPanel->GetDate() : m_displayed;
    GXDateParts p;
    if (!Parts(base, p))
        return false;
    // 27 days before the first always lies in the previous month, as none is shorter than 28 days.
    // From 15 April the search goes from 5 March to 1 March, a span of -45.
    double t = AddDays(At(p.year, p.month, 1), -27);
    GXDateParts q;
    while (Parts(t, q) && q.day != 1)
        t = AddDays(t, -1);
    const int span = DaysBetween(base, t);
    TakeFocus();
    return moveSelection ? MoveSelection(span) : MoveDisplay(span);
}

bool CGXBCalendar::NextYear(bool moveSelection)
{
    if (moveSelection && !m_selectedPanel) {
        Beep();
        return false;
    }
    const double base = moveSelection ? m_selectedPanel->GetDate() : m_displayed;
    GXDateParts p;
    if (!Parts(base, p))
        return false;
    // IsValidDate carries month 12 with day 31 into the following year, so this tests the year
    // being moved to: 2399 passes as 2400, while 2400 is refused.
    if (!IsValidDate(p.year, 12, 31)) {
        OnInvalidDate();
        return false;
    }
    // 29 February has no counterpart in the next year, so the 28th is used.
    const int day = p.month == 2 && p.day == 29 ? 28 : p.day;
    const double t = At(p.year + 1, p.month, day);
    const int span = DaysBetween(base, t);
    TakeFocus();
    return moveSelection ? MoveSelection(span) : MoveDisplay(span);
}

bool CGXBCalendar::PrevYear(bool moveSelection)
{
    if (moveSelection && !m_selectedPanel) {
        Beep();
        return false;
    }
    const double base = moveSelection ? m_selectedPanel->GetDate() : m_displayed;
    GXDateParts p;
    if (!Parts(base, p))
        return false;
    if (!IsValidDate(p.year - 1, 12, 31)) {
        OnInvalidDate();
        return false;
    }
    const int day = p.month == 2 && p.day == 29 ? 28 : p.day;
    const double t = At(p.year - 1, p.month, day);
    // A negative span of 365 or 366 days, handed on so that the move uses the same path as the
    // others.
    const int span = DaysBetween(base, t);
    TakeFocus();
    return moveSelection ? MoveSelection(span) : MoveDisplay(span);
}

// --- events -----------------------------------------------------------------------------------------

CGXBDayBox* CGXBCalendar::PanelAt(int x, int y)
{
    for (CGXBDayBox& panel : m_days) {
        if (panel.HitTest({x, y}))
            return &panel;
    }
    return nullptr;
}

bool CGXBCalendar::InClient(int x, int y) const
{
    return x >= m_client.left && x < m_client.right && y >= m_client.top && y < m_client.bottom;
}

void CGXBCalendar::OnLButtonDown(int x, int y)
{
    // The title's buttons come first and neither select a day nor start a drag.
    if (const unsigned command = m_title.ButtonAt(x, y)) {
        OnCommand(command);
        return;
    }
    CGXBDayBox* panel = PanelAt(x, y);
    if (!panel)
        return;
    GXDateParts s, d;
    // The old selection is saved before the click changes it, and only if it lies in the displayed
    // month. OnLButtonUp and OnCancelMode return to it when the drag is abandoned.
    m_restore = m_hasSelection && Parts(m_selected, s) && Parts(m_displayed, d) && s.month == d.month &&
                s.year == d.year;
    if (m_restore)
        m_saved = m_selected;
    panel->OnClick(0, {x, y});
    if (panel->IsSelected() && (m_calStyle & kClickSelects))
        m_capturing = true;
}

void CGXBCalendar::OnMouseMove(int x, int y)
{
    if (!m_capturing)
        return;
    if (CGXBDayBox* panel = PanelAt(x, y)) {
        // Skipping a day already selected avoids a new select message for each small movement of
        // the mouse.
        if (!panel->IsSelected())
            panel->OnClick(0, {x, y});
    } else if (!InClient(x, y) && m_selectedPanel && m_selectedPanel->IsSelected()) {
        SelectDate(m_selectedPanel->GetDate(), false);
    }
}

void CGXBCalendar::OnLButtonUp(int x, int y)
{
    if (!m_capturing)
        return;
    m_capturing = false;
    if (CGXBDayBox* panel = PanelAt(x, y)) {
        // The release selects the day under the mouse once more, so the commit that may follow
        // refers to it.
        panel->OnClick(0, {x, y});
        if (m_calStyle & kCommitOnClick)
            Commit(0, 0);
    } else if (InClient(x, y)) {
        if (m_calStyle & kCommitOnClick)
            Commit(0, 0);
    } else if (m_restore) {
        SelectDate(m_saved, true);
    }
}

void CGXBCalendar::OnCancelMode()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    if (m_restore)
        SelectDate(m_saved, true);
}

void CGXBCalendar::OnLButtonDblClk(int x, int y)
{
    for (CGXBDayBox& panel : m_days) {
        if (panel.HitTest({x, y}))
            panel.OnDblClick(0, {x, y});
    }
}

void CGXBCalendar::OnRButtonDown(int x, int y)
{
    if (CGXBDayBox* panel = PanelAt(x, y))
        panel->OnRightClick(0, {x, y});
}

void CGXBCalendar::Commit(unsigned wParam, std::intptr_t lParam)
{
    Post(kGXCalCommit, wParam, lParam);
    m_visible = false;
}

void CGXBCalendar::Cancel()
{
    Post(kGXCalCancel, 0, 0);
    m_visible = false;
}

void CGXBCalendar::OnDeactivate()
{
    // Closing by a click elsewhere counts as a commit only with auto-commit on and after some day
    // has been selected or deselected; otherwise it cancels.
    if (m_autoCommit && m_selectedPanel)
        Commit(0, 0);
    else
        Cancel();
}

void CGXBCalendar::OnCommand(unsigned command)
{
    switch (command) {
    case kGXCalNextMonth:
        // The title's buttons move the displayed month, not the selection.
        NextMonth(false);
        break;
    case kGXCalPrevMonth:
        PrevMonth(false);
        break;
    case kGXCalNextYear:
        NextYear(false);
        break;
    case kGXCalPrevYear:
        PrevYear(false);
        break;
    default:
        break;
    }
}

bool CGXBCalendar::OnKeyDown(unsigned key, bool ctrl)
{
    // False means that the key was not used and the caller may handle it.
    if (!(m_calStyle & kKeyboard))
        return false;
    GXDateParts d;
    switch (key) {
    case platform::VK_ESCAPE:
    case VK_CANCEL:
        Cancel();
        return true;
    case platform::VK_RETURN:
        // Enter commits only if a panel has been touched by a selection.
        if (m_selectedPanel)
            Commit(0, 0);
        else
            Cancel();
        return true;
    case platform::VK_SPACE:
        ToggleSelect(m_focus);
        return true;
    case platform::VK_HOME:
        if (Parts(m_displayed, d))
            SelectDate(At(d.year, d.month, 1), true);
        return true;
    case platform::VK_END:
        if (Parts(m_displayed, d)) {
            // Four days after the 28th is always in the next month; stepping back then finds the
            // last day. For a 31-day month that is one step from the 1st, for a 28-day February
            // four steps from 4 March.
            double t = AddDays(At(d.year, d.month, 28), 4);
            GXDateParts q;
            while (Parts(t, q) && q.month != d.month)
                t = AddDays(t, -1);
            SelectDate(t, true);
        }
        return true;
    default:
        break;
    }
    switch (key) {
    case platform::VK_LEFT:
    case VK_NUMPAD4:
        // These moves start from the selected panel; before the first selection they beep, but the
        // key still counts as used.
        ctrl ? PrevMonth(true) : PrevDay(true);
        return true;
    case platform::VK_RIGHT:
    case VK_NUMPAD6:
        ctrl ? NextMonth(true) : NextDay(true);
        return true;
    case platform::VK_UP:
    case VK_NUMPAD8:
        ctrl ? PrevYear(true) : PrevWeek(true);
        return true;
    case platform::VK_DOWN:
    case VK_NUMPAD2:
        ctrl ? NextYear(true) : NextWeek(true);
        return true;
    case platform::VK_PRIOR:
        ctrl ? PrevYear(true) : PrevMonth(true);
        return true;
    case platform::VK_NEXT:
        ctrl ? NextYear(true) : NextMonth(true);
        return true;
    default:
        return false;
    }
}

void CGXBCalendar::Draw(platform::DrawingContext& dc)
{
    const platform::Font old = dc.SelectFont(m_titleFont);
    // Parts outside the area to be repainted are skipped. Each kind of panel needs its own font
    // selected beforehand, since the panels draw with the context's current font.
    if (dc.RectVisible(Exclusive(m_title.GetRect())))
        m_title.Draw(dc);
    dc.SelectFont(m_dayBarFont);
    if (dc.RectVisible(Exclusive(m_dayBar.GetRect())))
        m_dayBar.Draw(dc);
    dc.SelectFont(m_dayFont);
    for (CGXBDayBox& panel : m_days) {
        if (dc.RectVisible(Exclusive(panel.GetRect())))
            panel.Draw(dc);
    }
    dc.SelectFont(old);
}

// --- popup ------------------------------------------------------------------------------------------

CGXBPopupCalendar::CGXBPopupCalendar()
{
    m_calStyle = 0x39C100;
    // Both styles centre the day numbers (0x80). The month's 0x2 gives a selected day its bevel,
    // and the 0x100 of the other style turns days of neighbouring months grey.
    m_monthStyle = 0x83;
    m_otherStyle = 0x181;
    m_autoCommit = true;
}

CGXBPopupCalendar::~CGXBPopupCalendar()
{
    // The window goes first, while the calendar's members still exist.
    m_window.reset();
}

namespace {
GXPopupCalendarWindowMaker g_windowMaker = nullptr;
} // namespace

void GXSetPopupCalendarWindowMaker(GXPopupCalendarWindowMaker maker)
{
    g_windowMaker = maker;
}

bool CGXBPopupCalendar::CreatePopup(unsigned style, const platform::Rect& anchor, void* parent, void* param)
{
    // Set before the maker runs, because SizeToContent does nothing without it.
    m_calStyle |= kSizeToContent;
    if (!g_windowMaker || !g_windowMaker(*this, style, anchor, parent, param))
        return false;
    TakeFocus();
    return true;
}

platform::Rect CGXBPopupCalendar::PlacePopup(const platform::Rect& anchor, platform::Size size,
                                             platform::Size screen, unsigned style)
{
    int x;
    // Bit 1 lines the popup up with the anchor's left edge, or with its right edge if it would
    // reach the screen's edge. Without it the popup stands to the right of the anchor, or else to
    // the left. With a screen 1000 wide, a popup 200 wide and an anchor from 850 to 950, x is 750
    // with the bit and 650 without.
    if (style & 1)
        x = anchor.left + size.cx >= screen.cx ? anchor.right - size.cx : anchor.left;
    else
        x = anchor.right + size.cx >= screen.cx ? anchor.left - size.cx : anchor.right;
    // Below the anchor if there is room, otherwise above it.
    const int y = anchor.bottom + size.cy >= screen.cy ? anchor.top - size.cy : anchor.bottom;
    return {x, y, x + size.cx, y + size.cy};
}
