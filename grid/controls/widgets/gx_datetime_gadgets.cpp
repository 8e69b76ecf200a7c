/*
 * Implements the parts of a date/time field row: each measures itself in CalcSize, draws itself in
 * the rectangle the owner then sets, and turns keys, characters and mouse events into
 * notifications. A new value is offered with kGXDTTest and goes on to kGXDTApply only when the
 * owner accepts it; steps, jumps and clicks are merely reported. Gadgets share one timer host and
 * one map from timer id to gadget, through which a fired timer finds its OnTimer. The list uses a
 * timer to forget typed letters, the spin to repeat while held. Initialise has to supply the owner
 * first, since without one notifications return false.
 */
#include "grid/controls/widgets/gx_datetime_gadgets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_library_state.h"
#include "platform/drawing_context.h"
#include "platform/messages.h"

namespace {

constexpr unsigned kMeasure = 0xE20; // single line, external leading, calc rect, no prefix
constexpr unsigned kLeft = 0xA20;
constexpr unsigned kCentre = 0xA21;

CGXBDTTimerHost* g_timerHost = nullptr;
// The map holds plain pointers, so a gadget must leave it before it dies; the base destructor sees
// to that through StopTimer.
std::map<unsigned, CGXBDTGadget*>& TimerMap()
{
    static std::map<unsigned, CGXBDTGadget*> map;
    return map;
}

std::uint32_t Sys(int index)
{
    return GXGetSysColor(index);
}
constexpr int kColorWindow = 5, kColorWindowFrame = 6, kColorWindowText = 8, kColorHighlight = 13,
              kColorHighlightText = 14, kColorBtnFace = 15, kColorBtnShadow = 16, kColorBtnHighlight = 20;

// Shrinks the caller's rectangle by the line just drawn, so successive calls nest and r ends up as
// the area inside the frames.
void Frame3d(platform::DrawingContext& dc, platform::Rect& r, std::uint32_t topLeft, std::uint32_t bottomRight)
{
    GXDraw3dRectEx(dc, r, 1, topLeft, bottomRight);
    r.Inflate(-1, -1);
}

// The parameter is unsigned because std::toupper is undefined for negative values other than EOF,
// which a plain char can give for bytes from 0x80 up.
int ToUpper(unsigned char c)
{
    return std::toupper(c);
}

bool StartsWithNoCase(const std::string& entry, const std::string& text)
{
    if (text.size() > entry.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ToUpper(static_cast<unsigned char>(entry[i])) != ToUpper(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// The length of the character that starts with this byte (UTF-8; a stray byte counts as one).
std::size_t CharLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    // 0xE0 to 0xEF start three bytes; 0xF8 and above can't start a character and count as one.
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    // Continuation bytes (0x80 to 0xBF) and 0xC0 and 0xC1 fail this test and count as one byte.
    if (lead >= 0xC2)
        return 2;
    return 1;
}

} // namespace

std::uint32_t CGXBDTGadgetOwner::GetBackgroundColor() const
{
    return Sys(kColorWindow);
}

// Running timers are not moved to the new host. Their ids stay in the map and StopTimer passes
// them to whichever host is installed at that time, so change hosts while no gadget has a timer.
CGXBDTTimerHost* GXSetGadgetTimerHost(CGXBDTTimerHost* host)
{
    CGXBDTTimerHost* previous = g_timerHost;
    g_timerHost = host;
    return previous;
}

void GXGadgetTimerFired(unsigned id)
{
    auto it = TimerMap().find(id);
    // OnTimer may call StopTimer, which erases this very entry, so the iterator must not be used
    // after the call.
    if (it != TimerMap().end())
        it->second->OnTimer();
}

// --- base -----------------------------------------------------------------------------------------

CGXBDTGadget::~CGXBDTGadget()
{
    StopTimer();
}

bool CGXBDTGadget::Initialise(CGXBDTGadgetOwner* owner, int fieldId)
{
    m_owner = owner;
    m_fieldId = fieldId;
    return true;
}

// The result tells whether the gadget can take the focus, not whether anything changed: setting
// the same state again returns true without a redraw.
bool CGXBDTGadget::SetFocus(bool focus)
{
    if (!(m_style & kEditable))
        return false;
    if (m_focus != focus) {
        m_focus = focus;
        Invalidate(false);
    }
    return true;
}

// With no owner the answer is false, so a kGXDTTest then counts as refused.
bool CGXBDTGadget::Notify(int code, int fieldId, int value)
{
    return m_owner && m_owner->OnGadgetNotify(code, fieldId, value);
}

void CGXBDTGadget::Invalidate(bool update)
{
    if (m_owner)
        m_owner->InvalidateGadget(this, update);
}

void CGXBDTGadget::CaptureMouse(bool capture)
{
    if (m_owner)
        m_owner->SetCaptureGadget(this, capture);
}

void CGXBDTGadget::Beep()
{
    if (m_owner)
        m_owner->Beep();
}

// Does not end a timer that is already running. StopTimer removes a single entry, so callers make
// sure the gadget has no timer before starting another.
void CGXBDTGadget::StartTimer(unsigned milliseconds)
{
    if (!g_timerHost)
        return;
    const unsigned id = g_timerHost->Start(milliseconds);
    if (id & 0xFFFF)
        TimerMap()[id] = this;
}

void CGXBDTGadget::StopTimer()
{
    auto& map = TimerMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second == this) {
            // The host is told first because the id is read from the entry that the next statement
            // destroys.
            if (g_timerHost)
                g_timerHost->Stop(it->first);
            map.erase(it);
            return;
        }
    }
}

bool CGXBDTGadget::HasTimer() const
{
    for (const auto& [id, gadget] : TimerMap()) {
        if (gadget == this)
            return true;
    }
    return false;
}

// --- literal text -----------------------------------------------------------------------------------

bool CGXBDTStaticGadget::Initialise(CGXBDTGadgetOwner* owner, const std::string& text, int fieldId)
{
    CGXBDTGadget::Initialise(owner, fieldId);
    m_text = text;
    return true;
}

void CGXBDTStaticGadget::CalcSize(platform::DrawingContext& dc)
{
    platform::Rect r;
    dc.DrawText(m_text, r, kMeasure);
    m_rect = {0, 0, r.Width(), r.Height()};
}

void CGXBDTStaticGadget::Draw(platform::DrawingContext& dc)
{
    platform::Rect r = m_rect;
    dc.DrawText(m_text, r, kLeft);
}

// --- numbers ----------------------------------------------------------------------------------------

bool CGXBDTNumericGadget::Initialise(CGXBDTGadgetOwner* owner, int minimum, int maximum, int value,
                                     bool leadingZeros, int fieldId)
{
    CGXBDTGadget::Initialise(owner, fieldId);
    m_minimum = minimum;
    m_maximum = maximum;
    m_value = value;
    m_leadingZeros = leadingZeros;
    // The largest value sets the width: 9 gives 1 digit, 12 or 59 gives 2, 9999 gives 4. The count
    // also decides when a typing is complete.
    m_digits = maximum <= 9 ? 1 : maximum <= 99 ? 2 : maximum <= 999 ? 3 : 4;
    return true;
}

std::string CGXBDTNumericGadget::GetText() const
{
    // During a typing the unfinished number is shown in place of the value: with two digits and
    // leading zeros, a typed 1 appears as 01.
    const int shown = m_typedCount > 0 ? m_typedValue : m_value;
    char buf[32];
    if (m_leadingZeros)
        std::snprintf(buf, sizeof buf, "%0*d", m_digits, shown);
    else
        std::snprintf(buf, sizeof buf, "%d", shown);
    return buf;
}

void CGXBDTNumericGadget::CalcSize(platform::DrawingContext& dc)
{
    platform::Rect r;
    // Measures a row of zeros rather than the current number, so the size doesn't change with the
    // value.
    dc.DrawText(std::string(static_cast<std::size_t>(m_digits), '0'), r, kMeasure);
    m_rect = {0, 0, r.Width(), r.Height()};
}

void CGXBDTNumericGadget::Draw(platform::DrawingContext& dc)
{
    const std::uint32_t oldText = dc.GetTextColor(), oldBk = dc.GetBkColor();
    const int oldMode = dc.GetBkMode();
    if (m_focus) {
        dc.SetTextColor(Sys(kColorHighlightText));
        dc.SetBkColor(Sys(kColorHighlight));
        dc.SetBkMode(platform::OPAQUE);
    } else {
        dc.SetTextColor(Sys(kColorWindowText));
        dc.SetBkColor(m_owner ? m_owner->GetBackgroundColor() : Sys(kColorWindow));
    }
    platform::Rect r = m_rect;
    dc.DrawText(GetText(), r, kCentre);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBk);
    dc.SetBkMode(oldMode);
}

// The count is cleared first, so GetText already shows the stored value while the owner handles
// the notifications, and a focus change or cancel made from there can't commit a second time. The
// value is stored before kGXDTApply goes out. Typing 0 follows in both outcomes, pairing with the
// typing 1 that OnChar sent.
bool CGXBDTNumericGadget::CommitTyping()
{
    m_typedCount = 0;
    bool ok = false;
    if (Notify(kGXDTTest, m_fieldId, m_typedValue)) {
        m_value = m_typedValue;
        Notify(kGXDTApply, m_fieldId, m_typedValue);
        ok = true;
    } else {
        Beep();
        Invalidate(false);
    }
    Notify(kGXDTTyping, m_fieldId, 0);
    return ok;
}

void CGXBDTNumericGadget::OnKeyDown(unsigned key)
{
    const bool digit = (key >= '0' && key <= '9') || (key >= platform::VK_NUMPAD0 && key <= platform::VK_NUMPAD0 + 9);
    // A key other than a digit first ends the typing, so Up after a typed 5 steps from 5. If the
    // number is refused, the key is dropped as well. Digits pass through, because OnChar collects
    // them.
    if (m_typedCount > 0 && !digit && !CommitTyping())
        return;
    switch (key) {
    case platform::VK_END: Notify(kGXDTLast, m_fieldId, 0); break;
    case platform::VK_HOME: Notify(kGXDTFirst, m_fieldId, 0); break;
    case platform::VK_UP:
    case platform::VK_ADD: Notify(kGXDTStepUp, m_fieldId, 0); break;
    case platform::VK_DOWN:
    case platform::VK_SUBTRACT: Notify(kGXDTStepDown, m_fieldId, 0); break;
    default: break;
    }
}

void CGXBDTNumericGadget::OnChar(unsigned char ch)
{
    if (ch >= '0' && ch <= '9') {
        // The first digit opens the typing and resets the number, which still holds the one typed
        // before.
        if (m_typedCount == 0) {
            Notify(kGXDTTyping, m_fieldId, 1);
            m_typedValue = 0;
        }
        // The first zero does count; only further zeros are skipped. In a two-digit field 0 then 7
        // commits 7, while 0, 0 leaves the count at 1 and waits for another digit.
        if (m_typedCount > 0 && ch == '0' && m_typedValue == 0) {
            // a leading zero during a typing is not counted
        } else {
            m_typedValue = m_typedValue * 10 + (ch - '0');
            ++m_typedCount;
        }
        // A full field commits without waiting for another key. kGXDTTyped follows only an
        // accepted number, after CommitTyping has already reported the end of the typing.
        if (m_typedCount >= m_digits && CommitTyping())
            Notify(kGXDTTyped, m_fieldId, 0);
        Invalidate(true);
        return;
    }
    // Any other character abandons the typing: the number is dropped untested and the field shows
    // its stored value again.
    if (m_typedCount > 0) {
        Beep();
        m_typedCount = 0;
        Invalidate(false);
        Notify(kGXDTTyping, m_fieldId, 0);
    }
}

bool CGXBDTNumericGadget::SetFocus(bool focus)
{
    // Runs on gaining as well as losing the focus. The result is ignored, so a refused number does
    // not hold the focus back.
    if (m_typedCount > 0)
        CommitTyping();
    return CGXBDTGadget::SetFocus(focus);
}

void CGXBDTNumericGadget::OnCancelMode()
{
    if (m_typedCount > 0)
        CommitTyping();
}

// --- name lists -------------------------------------------------------------------------------------

bool CGXBDTListGadget::Initialise(CGXBDTGadgetOwner* owner, const std::vector<std::string>& entries, int index,
                                  int fieldId)
{
    CGXBDTGadget::Initialise(owner, fieldId);
    m_entries = entries;
    m_value = index;
    return true;
}

std::string CGXBDTListGadget::GetText() const
{
    // Initialise and SetValue don't check the index, so one out of range is shown as empty text
    // here.
    if (m_value < 0 || m_value >= static_cast<int>(m_entries.size()))
        return {};
    return m_entries[static_cast<std::size_t>(m_value)];
}

void CGXBDTListGadget::CalcSize(platform::DrawingContext& dc)
{
    // Takes the widest and the tallest entry, so the size holds whichever one is selected. An
    // empty list gives 0 by 0.
    int width = 0, height = 0;
    for (const std::string& e : m_entries) {
        platform::Rect r;
        dc.DrawText(e, r, kMeasure);
        width = std::max(width, r.Width());
        height = std::max(height, r.Height());
    }
    m_rect = {0, 0, width, height};
}

void CGXBDTListGadget::Draw(platform::DrawingContext& dc)
{
    const std::uint32_t oldText = dc.GetTextColor(), oldBk = dc.GetBkColor();
    const int oldMode = dc.GetBkMode();
    if (m_focus) {
        dc.SetTextColor(Sys(kColorHighlightText));
        dc.SetBkColor(Sys(kColorHighlight));
        dc.SetBkMode(platform::OPAQUE);
    }
    platform::Rect r = m_rect;
    dc.DrawText(GetText(), r, kCentre);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBk);
    dc.SetBkMode(oldMode);
}

void CGXBDTListGadget::OnKeyDown(unsigned key)
{
    int code = 0;
    switch (key) {
    case platform::VK_END: code = kGXDTLast; break;
    case platform::VK_HOME: code = kGXDTFirst; break;
    case platform::VK_UP:
    case platform::VK_ADD: code = kGXDTStepUp; break;
    case platform::VK_DOWN:
    case platform::VK_SUBTRACT: code = kGXDTStepDown; break;
    // Leaves before the timer is touched, so the key press belonging to a typed letter does not
    // stop the running prefix timer.
    default: return;
    }
    StopTimer();
    m_timerRuns = false;
    Notify(code, m_fieldId, 0);
}

// The owner is asked only about entries whose text matches. The gadget's own value is not set
// here; that is left to whoever handles kGXDTApply.
int CGXBDTListGadget::FindMatch(const std::string& text, int start)
{
    const int n = static_cast<int>(m_entries.size());
    // A start one past the last entry, as m_value + 1 gives on the last one, becomes 0. Starting
    // at m_value + 1 therefore tries the current entry last.
    if (start < 0 || start >= n)
        start = 0;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (StartsWithNoCase(m_entries[static_cast<std::size_t>(i)], text) && Notify(kGXDTTest, m_fieldId, i)) {
            Notify(kGXDTApply, m_fieldId, i);
            return i;
        }
    }
    return -1;
}

void CGXBDTListGadget::OnChar(unsigned char byte)
{
    // Characters arrive byte by byte. For the two bytes C3 A9, C3 is held here and A9 completes
    // the character below, so that the search never sees half a character.
    if (m_pending.empty() && CharLength(byte) > 1) {
        m_pending.push_back(static_cast<char>(byte));
        return;
    }
    std::string c = m_pending;
    c.push_back(static_cast<char>(byte));
    if (!m_pending.empty() && c.size() < CharLength(static_cast<unsigned char>(c[0]))) {
        m_pending = c;
        return;
    }
    m_pending.clear();
    if (m_prefix.empty()) {
        // Starts after the current entry, so a letter moves on even when the current entry begins
        // with it too.
        if (FindMatch(c, m_value + 1) < 0) {
            Beep();
        } else {
            Invalidate(true);
            m_prefix = c;
            // Timers are periodic and StartTimer adds to the map, so the old one has to go first.
            // Each accepted character thus gives the user a fresh two seconds.
            StopTimer();
            StartTimer(2000);
            m_timerRuns = true;
        }
    } else if (m_prefix.size() == CharLength(static_cast<unsigned char>(m_prefix[0])) &&
               StartsWithNoCase(m_prefix, c) && c.size() == m_prefix.size()) {
        // The same single character again steps to the next match instead of extending the prefix:
        // with English month names, J from January goes to June, then July, then back to January.
        FindMatch(m_prefix, m_value + 1);
        Invalidate(true);
        StopTimer();
        StartTimer(2000);
        m_timerRuns = true;
    } else {
        // A longer prefix starts at the current entry, which may still fit. With June selected by
        // J, adding U stays on June and adding L moves to July. This relies on the owner having
        // updated the value on kGXDTApply.
        m_prefix += c;
        if (FindMatch(m_prefix, m_value) < 0) {
            StopTimer();
            m_timerRuns = false;
            Beep();
            // The character that failed is not tried as the start of a new prefix; the next one
            // typed begins afresh.
            m_prefix.clear();
        } else {
            StopTimer();
            StartTimer(2000);
            m_timerRuns = true;
            Invalidate(true);
        }
    }
}

void CGXBDTListGadget::OnTimer()
{
    // The timer would keep firing, so it is ended by hand once the pause has closed the prefix.
    StopTimer();
    m_timerRuns = false;
    m_prefix.clear();
}

bool CGXBDTListGadget::SetFocus(bool focus)
{
    StopTimer();
    m_timerRuns = false;
    return CGXBDTGadget::SetFocus(focus);
}

// --- calendar button --------------------------------------------------------------------------------

bool CGXBDTButtonGadget::Initialise(CGXBDTGadgetOwner* owner, unsigned bitmapId, int fieldId)
{
    CGXBDTGadget::Initialise(owner, fieldId);
    m_bitmapId = bitmapId;
    return true;
}

void CGXBDTButtonGadget::CalcSize(platform::DrawingContext&)
{
    // Until the owner replaces the bottom of -1 through SetRect, no point lies inside the
    // rectangle.
    m_rect = {0, 0, 16, -1};
}

void CGXBDTButtonGadget::DrawFace(platform::DrawingContext& dc, platform::Rect r, bool pressed)
{
    if (pressed) {
        Frame3d(dc, r, Sys(kColorBtnShadow), Sys(kColorBtnShadow));
        Frame3d(dc, r, Sys(kColorBtnFace), Sys(kColorBtnFace));
    } else {
        Frame3d(dc, r, Sys(kColorBtnFace), Sys(kColorWindowFrame));
        Frame3d(dc, r, Sys(kColorBtnHighlight), Sys(kColorBtnShadow));
    }
    dc.FillRect(r, platform::Brush(Sys(kColorBtnFace)));
    // The 7 x 4 picture: a black downward triangle.
    int x = r.left + (r.Width() - 7) / 2, y = r.top + (r.Height() - 4) / 2;
    if (pressed) {
        ++x;
        ++y;
    }
    // Each row loses a pixel at both ends, giving widths of 7, 5, 3 and 1.
    for (int row = 0; row < 4; ++row)
        dc.FillRect({x + row, y + row, x + 7 - row, y + row + 1}, platform::Brush(Sys(18)));
}

void CGXBDTButtonGadget::Draw(platform::DrawingContext& dc)
{
    DrawFace(dc, m_rect, (m_state & 2) != 0);
}

void CGXBDTButtonGadget::OnLButtonDown(unsigned, int, int)
{
    m_state |= 3;
    Invalidate(false);
    // With the capture, moves and the release outside the button should still arrive here.
    CaptureMouse(true);
}

namespace {
bool Inside(const platform::Rect& r, int x, int y)
{
    // The right and bottom edges are outside, so adjoining rectangles never both claim a point.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
} // namespace

// While tracking, the button looks pressed only as long as the pointer is over it; a redraw is
// asked for only when that changes.
void CGXBDTButtonGadget::OnMouseMove(unsigned, int x, int y)
{
    if (!(m_state & 1))
        return;
    const unsigned pressed = Inside(m_rect, x, y) ? 2u : 0u;
    if ((m_state & 2) != pressed) {
        m_state = (m_state & ~2u) | pressed;
        Invalidate(false);
    }
}

void CGXBDTButtonGadget::OnLButtonUp(unsigned, int x, int y)
{
    if (!(m_state & 1))
        return;
    CaptureMouse(false);
    // Tracking ends before the click is reported, so mouse or cancel calls made while the owner
    // handles it are ignored. The pressed look stays until that call returns.
    m_state &= ~1u;
    if (Inside(m_rect, x, y))
        Notify(kGXDTClicked, m_fieldId, 0);
    if (m_state & 2) {
        m_state &= ~2u;
        Invalidate(false);
    }
}

// Undoes the press like a release does, but reports no click.
void CGXBDTButtonGadget::OnCancelMode()
{
    if (!(m_state & 1))
        return;
    CaptureMouse(false);
    m_state &= ~1u;
    if (m_state & 2) {
        m_state &= ~2u;
        Invalidate(false);
    }
}

// --- spin -------------------------------------------------------------------------------------------

void CGXBDTSpinGadget::CalcSize(platform::DrawingContext&)
{
    m_rect = {0, 0, 16, -1};
}

int CGXBDTSpinGadget::HitTest(int x, int y) const
{
    if (!Inside(m_rect, x, y))
        return -1;
    // The middle row belongs to the upper half: in a rectangle from 0 to 20, y = 10 gives 0 and y
    // = 11 gives 1.
    return y > m_rect.top + (m_rect.bottom - m_rect.top) / 2 ? 1 : 0;
}

void CGXBDTSpinGadget::DrawSpinArrowButton(platform::DrawingContext& dc, platform::Rect r, bool down, bool pressed)
{
    if (pressed) {
        Frame3d(dc, r, Sys(kColorBtnShadow), Sys(kColorBtnHighlight));
        Frame3d(dc, r, Sys(kColorWindowFrame), Sys(kColorBtnFace));
    } else {
        Frame3d(dc, r, Sys(kColorBtnFace), Sys(kColorWindowFrame));
        Frame3d(dc, r, Sys(kColorBtnHighlight), Sys(kColorBtnShadow));
    }
    const int H = r.bottom - r.top;
    // e is the arrow's height in rows and 2e - 1 its width. An inner height of 10 gives 3 rows and
    // 5 columns; from 12 up it stays at 4 rows, and below 4 it is 1, drawn as a single pixel.
    const int e = H / 4 < 4 ? H / 4 + 1 : 4;
    int apex = down ? r.bottom - (H - e) / 2 - 1 : r.top + (H - e) / 2;
    int x0 = r.left + (r.right - r.left - 2 * e + 1) / 2;
    if (pressed) {
        ++x0;
        ++apex;
    }
    if (e < 2) {
        dc.SetPixel(x0, apex, 0);
        return;
    }
    const int base = down ? apex - (e - 1) : apex + (e - 1);
    const platform::Point pts[3] = {{x0 + e - 1, apex}, {x0 + 2 * e - 2, base}, {x0, base}};
    const int oldFill = dc.SetPolyFillMode(platform::WINDING);
    // Uses the pen and brush already selected in the context; Paint selects them, and any other
    // caller has to do the same.
    dc.Polygon(pts, 3);
    dc.SetPolyFillMode(oldFill);
}

void CGXBDTSpinGadget::Paint(platform::DrawingContext& dc, const platform::Rect& r, unsigned state)
{
    dc.FillRect(r, platform::Brush(Sys(kColorBtnFace)));
    const platform::Pen oldPen = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0));
    const platform::Brush oldBrush = dc.SelectBrush(platform::Brush(0));
    // With an odd height the halves leave one row of button face between them: 21 gives two
    // buttons of 10 rows and row 10 free.
    const int h = (r.bottom - r.top) / 2;
    DrawSpinArrowButton(dc, {r.left, r.top, r.right, r.top + h}, false, (state & 1) != 0);
    DrawSpinArrowButton(dc, {r.left, r.bottom - h, r.right, r.bottom}, true, (state & 2) != 0);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

void CGXBDTSpinGadget::Draw(platform::DrawingContext& dc)
{
    Paint(dc, m_rect, m_state);
}

void CGXBDTSpinGadget::OnLButtonDown(unsigned, int x, int y)
{
    const int half = HitTest(x, y);
    if (half < 0)
        return;
    // Bits 1 and 2 mean the upper or lower arrow is drawn pressed; 4 and 8 remember which one the
    // press began on. So 5 is upper and 10 is lower.
    m_state = (m_state & ~0xFu) | (half == 0 ? 5u : 10u);
    // The first step goes out at once; the timer only supplies the repeats.
    Notify(half == 0 ? kGXDTSpinUp : kGXDTSpinDown, m_fieldId, 1);
    Invalidate(false);
    CaptureMouse(true);
    StopTimer();
    StartTimer(500);
    // 0x10 says the repeat timer runs, 0x20 that it is still in its first, longer wait.
    m_state |= 0x30;
    m_ticks = 0;
}

void CGXBDTSpinGadget::OnTimer()
{
    // The first tick ends the 500 ms wait and changes to a repeat every 100 ms.
    if (m_state & 0x20) {
        StopTimer();
        StartTimer(100);
        m_state &= ~0x20u;
    }
    ++m_ticks;
    // Ticks 1 to 20 step by 1, 21 to 50 by 2, and from 51 on by 5, so a long hold speeds up.
    const int step = m_ticks < 21 ? 1 : m_ticks < 51 ? 2 : 5;
    // OnMouseMove stops the timer when neither arrow is pressed, so a clear bit 1 means the lower
    // one.
    Notify((m_state & 1) ? kGXDTSpinUp : kGXDTSpinDown, m_fieldId, step);
}

void CGXBDTSpinGadget::OnMouseMove(unsigned, int x, int y)
{
    if (!(m_state & 0xC))
        return;
    const unsigned before = m_state;
    const int half = HitTest(x, y);
    // Only the arrow the press began on can go down again; sliding onto the other half releases it
    // and doesn't switch direction.
    if (m_state & 4)
        m_state = (m_state & ~1u) | (half == 0 ? 1u : 0u);
    else
        m_state = (m_state & ~2u) | (half == 1 ? 2u : 0u);
    if ((before & 3) != (m_state & 3))
        Invalidate(false);
    const bool timer = (m_state & 0x10) != 0;
    // Coming back resumes at 100 ms without the first wait, and with the tick count at 0 the steps
    // start at 1 again.
    if ((m_state & 3) && !timer) {
        StartTimer(100);
        m_ticks = 0;
        m_state = (m_state | 0x10) & ~0x20u;
    } else if (!(m_state & 3) && timer) {
        StopTimer();
        m_state &= ~0x30u;
    }
}

// Shared by release and cancel, and does nothing when no press is being tracked. No notification
// is sent, because the steps went out while the button was held.
void CGXBDTSpinGadget::EndTracking()
{
    if (!(m_state & 0xC))
        return;
    CaptureMouse(false);
    if (m_state & 3)
        Invalidate(false);
    m_state &= ~0xFu;
    if (m_state & 0x10) {
        StopTimer();
        m_state &= ~0x30u;
    }
}

void CGXBDTSpinGadget::OnLButtonUp(unsigned, int, int)
{
    EndTracking();
}

void CGXBDTSpinGadget::OnCancelMode()
{
    EndTracking();
}
