// Cell tips: the clipping tests and the placing of a tip.
#include "grid/features/gx_cell_tips.h"

#include <algorithm>
#include <cstring>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/drawing_context.h"
#include "platform/messages.h"
#include "platform/system_metrics.h"

namespace {
constexpr unsigned kEllipsisAttribute = 52792;
constexpr int kColorInfoText = 23, kColorInfoBack = 24;

bool StartsWithBitmap(const std::string& text)
{
    // compare() cuts the count to the text's length, so a text shorter than four characters just
    // does not match.
    return text.compare(0, 4, "#BMP") == 0;
}
} // namespace

// Decides whether "#BMP" at the start of a text means a picture: for controls derived from the
// edit control it is ordinary text.
bool CGXCellTipStatic::IsEditBased() const
{
    return dynamic_cast<const CGXEditControl*>(m_pControl) != nullptr;
}

std::string CGXCellTipStatic::GetTipText(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    std::string text;
    if (m_pControl)
        m_pControl->GetControlText(text, row, col, nullptr, style);
    return text;
}

platform::Size CGXCellTipStatic::Measure(const std::string& text, const CGXStyle& style)
{
    CGXGridCore* grid = m_pControl ? m_pControl->Grid() : nullptr;
    if (!grid)
        return {0, 0};
    // A context of its own is preferred and is freed on return. The grid's context is only
    // borrowed, which is why the previous font has to be selected back before leaving.
    std::unique_ptr<platform::DrawingContext> own = grid->CreateGridClientDC();
    platform::DrawingContext* dc = own ? own.get() : grid->GetGridDC();
    if (!dc)
        return {0, 0};
    // The tip shows the text at 100 percent, whatever the grid's zoom: it is measured so.
    std::optional<platform::Font> old;
    if (const CGXFont* font = style.GetFontPtr())
        old = dc->SelectFont(grid->GetFontObject(*font));
    const platform::Size size = dc->GetTextExtent(text);
    if (old)
        dc->SelectFont(*old);
    return size;
}

platform::Size CGXCellTipStatic::GetTipTextExtent(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    // Without a font the extent is empty, and NeedTextTip then finds the text neither too wide nor
    // too tall.
    if (!style.Includes(GX_FONT))
        return {0, 0};
    return Measure(GetTipText(row, col, style), style);
}

// Adds the grid window's screen origin. Without a window the rectangle comes back unshifted.
GXRect CGXCellTipStatic::ToScreen(const GXRect& r) const
{
    CGXGridCore* grid = m_pControl ? m_pControl->Grid() : nullptr;
    CGXGridWindow* wnd = grid ? grid->GridWnd() : nullptr;
    if (!wnd)
        return r;
    const GXRect window = wnd->GetWindowRect();
    return {r.left + window.left, r.top + window.top, r.right + window.left, r.bottom + window.top};
}

// Uses the control without a null test, as GetTextScreenRect does; NeedShowTip and InitCellTip
// test it before they get here.
GXRect CGXCellTipStatic::GetCellScreenRect(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    CGXGridCore* grid = m_pControl->Grid();
    GXRect r = grid->CalcRectFromRowColEx(row, col, row, col, true);
    // Inside the borders: left and top by their width, right and bottom by the width less one.
    const GXRect inner = grid->SubtractBorders(r, style, false);
    const int dl = inner.left - r.left, dt = inner.top - r.top;
    const int dr = r.right - inner.right, db = r.bottom - inner.bottom;
    r.left += dl;
    r.top += dt;
    // A right border of 3 pixels takes off 2, one of 1 pixel or none takes off nothing.
    r.right -= std::max(0, dr - 1);
    r.bottom -= std::max(0, db - 1);
    return ToScreen(r);
}

GXRect CGXCellTipStatic::GetTextScreenRect(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    CGXGridCore* grid = m_pControl->Grid();
    const GXRect cell = grid->CalcRectFromRowColEx(row, col, row, col, true);
    return ToScreen(m_pControl->GetCellRect(row, col, &cell, &style));
}

// Finds where the cell's own text begins on the screen, so that the tip can lay its text exactly
// over it. Horizontal alignment is 0 left, 1 centred, 2 right; vertical is 0 top, 4 middle, 8
// bottom.
platform::Point CGXCellTipStatic::GetTipTextPos(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    const GXRect t = GetTextScreenRect(row, col, style);
    const unsigned h = style.GetHorizontalAlignment(), v = style.GetVerticalAlignment();
    // Left and top aligned text starts at the corner, so nothing needs measuring.
    if (h == 0 && v == 0)
        return {t.left, t.top};
    std::string text = GetTipText(row, col, style);
    platform::Size size = Measure(text, style);
    const bool dotted = style.GetIncludeUserAttribute(kEllipsisAttribute) &&
                        style.GetUserAttribute(kEllipsisAttribute).GetLongValue() == 1;
    // The start of such a text depends on its drawn width, so the cut has to be repeated here.
    // With 7-pixel characters and a width of 100, 20 characters (140) are cut to 14 (98); with
    // dots 9 pixels wide in all, to 13 (91 + 9 = 100). At least one character stays.
    if (h == 1 || h == 2) {
        // A centred or right-aligned text drawn cut loses characters from its end (dots added).
        while (size.cx > t.Width() && text.size() >= 2) {
            text.pop_back();
            size = Measure(dotted ? text + "..." : text, style);
        }
    }
    platform::Point p{t.left, t.top};
    // In an area from 10 to 110 a text 40 wide starts at 70 when right-aligned and at 40 when
    // centred. One that is still too wide starts at the left edge, never before it.
    if (h == 2)
        p.x = std::max(t.left, t.right - size.cx);
    else if (h == 1)
        p.x = t.left + std::max(0, (t.Width() - size.cx) / 2);
    if (v == 8)
        p.y = std::max(t.top, t.bottom - size.cy);
    else if (v == 4)
        p.y = t.top + std::max(0, (t.Height() - size.cy) / 2);
    return p;
}

// Reports each axis on its own, against the grid's client area and against the screen. The far
// edges are exclusive, so a rectangle that ends exactly on one is still inside.
unsigned CGXCellTipStatic::OffScreenFlags(const GXRect& r)
{
    unsigned flags = 0;
    CGXGridCore* grid = m_pControl ? m_pControl->Grid() : nullptr;
    if (grid && grid->GridWnd()) {
        const GXRect client = ToScreen(grid->GridWnd()->GetClientRect());
        if (r.left < client.left || r.right > client.right)
            flags |= GX_TIP_CLIENT_X;
        if (r.top < client.top || r.bottom > client.bottom)
            flags |= GX_TIP_CLIENT_Y;
    }
    if (r.left < 0 || r.right > platform::GetSystemMetrics(platform::SM_CXSCREEN))
        flags |= GX_TIP_SCREEN_X;
    if (r.top < 0 || r.bottom > platform::GetSystemMetrics(platform::SM_CYSCREEN))
        flags |= GX_TIP_SCREEN_Y;
    return flags;
}

// Compares the full extent of the text with the part that fits in the cell's text area; the result
// is a set of reason bits, 0 meaning no tip.
unsigned CGXCellTipStatic::NeedTextTip(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    if (style.Includes(GX_FONT) && style.GetFont().GetOrientation() != 0)
        return 0; // rotated text
    const platform::Size size = GetTipTextExtent(row, col, style);
    const platform::Point p = GetTipTextPos(row, col, style);
    const GXRect t = GetTextScreenRect(row, col, style);
    // A text 100 wide starting at 20 in an area that ends at 80 shows min(120, 80) - 20 = 60
    // pixels, so it counts as wider.
    const int visibleWidth = std::max(0, std::min(p.x + size.cx, t.right) - p.x);
    const int visibleHeight = std::max(0, std::min(p.y + size.cy, t.bottom) - p.y);
    unsigned reasons = 0;
    if (visibleWidth < size.cx)
        reasons |= GX_TIP_WIDER;
    if (visibleHeight < size.cy)
        reasons |= GX_TIP_TALLER;
    // Only the visible part is tested, so text cut off by its cell alone raises no client or
    // screen flag.
    return reasons | OffScreenFlags({p.x, p.y, p.x + visibleWidth, p.y + visibleHeight});
}

platform::Size CGXCellTipStatic::BitmapSize(const std::string& text) const
{
    CGXDIBPool* pool = GXGetDIBPool();
    const GXDIBBlock block = pool ? pool->LookupDIB(text) : nullptr;
    // Width and height are read from bytes 4 and 8, as in a DIB's info header, so a block under 12
    // bytes counts as no bitmap.
    if (!block || block->size() < 12)
        return {0, 0};
    std::int32_t width = 0, height = 0;
    std::memcpy(&width, block->data() + 4, 4);
    std::memcpy(&height, block->data() + 8, 4);
    // A top-down DIB stores its height as a negative number, hence the absolute value; a negative
    // width is treated as no bitmap.
    return {std::max(0, width), std::abs(height)};
}

platform::Point CGXCellTipStatic::GetBitmapTipPos(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    const platform::Size size = BitmapSize(GetTipText(row, col, style));
    // The point (0, 0) also stands for "no bitmap", so a caller must check the size itself, as
    // NeedBitmapTip does.
    if (size.cx == 0 || size.cy == 0)
        return {0, 0};
    const GXRect c = GetCellScreenRect(row, col, style);
    platform::Point p{c.left, c.top};
    const unsigned h = style.GetHorizontalAlignment(), v = style.GetVerticalAlignment();
    // A bitmap too wide to centre stays at the left edge. Right alignment has no such limit: in a
    // cell from 10 to 50 a bitmap 60 wide starts at 50 - 60 - 1 = -11.
    if (h == 1 && size.cx < c.Width())
        p.x += (c.Width() - size.cx) / 2;
    else if (h == 2)
        p.x = c.right - size.cx - 1;
    if (v == 4 && size.cy < c.Height())
        p.y += (c.Height() - size.cy) / 2;
    else if (v == 8)
        p.y = c.bottom - size.cy - 1;
    return p;
}

unsigned CGXCellTipStatic::NeedBitmapTip(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    const platform::Size size = BitmapSize(GetTipText(row, col, style));
    if (size.cx == 0 || size.cy == 0)
        return 0;
    const GXRect c = GetCellScreenRect(row, col, style);
    const platform::Point p = GetBitmapTipPos(row, col, style);
    unsigned reasons = 0;
    if (c.Width() < size.cx)
        reasons |= GX_TIP_WIDER;
    if (c.Height() < size.cy)
        reasons |= GX_TIP_TALLER;
    // Unlike the text test, this takes the whole bitmap, so one that overhangs its cell can raise
    // the client and screen flags too.
    return reasons | OffScreenFlags({p.x, p.y, p.x + size.cx, p.y + size.cy});
}

unsigned CGXCellTipStatic::NeedShowTip(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    if (!m_pControl)
        return 0;
    // Tested before the wrap setting, so wrapping suppresses the tip of a text but not that of a
    // bitmap.
    if (!IsEditBased() && StartsWithBitmap(GetTipText(row, col, style)))
        return NeedBitmapTip(row, col, style);
    if (style.GetWrapText())
        return 0;
    return NeedTextTip(row, col, style);
}

// Returns 1 for text and 2 for a bitmap. The test must stay the same as in NeedShowTip, and the
// tip window must be of the matching class, because InitCellTip casts it by this kind.
int CGXCellTipStatic::GetTipKind(ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    if (!m_pControl)
        return 1;
    return !IsEditBased() && StartsWithBitmap(GetTipText(row, col, style)) ? 2 : 1;
}

bool CGXCellTipStatic::NeedsCellTip(ROWCOL row, ROWCOL col, const std::string&)
{
    // The passed text is ignored; the style is looked up afresh and the text taken from the
    // control.
    return m_pControl && NeedShowTip(row, col, m_pControl->Grid()->LookupStyleRowCol(row, col)) != 0;
}

int CGXCellTipStatic::GetCellTipKind(ROWCOL row, ROWCOL col, const std::string&)
{
    return m_pControl ? GetTipKind(row, col, m_pControl->Grid()->LookupStyleRowCol(row, col)) : 1;
}

// Gives the tip its content, its screen rectangle and the place of the content inside it. A tip
// window whose class does not fit the cell's kind is left untouched.
void CGXCellTipStatic::InitCellTip(CGXCellTipWnd* tip, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    if (!m_pControl || !tip)
        return;
    const int screenW = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    const int screenH = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    const GXRect c = GetCellScreenRect(row, col, style);
    const GXRect t = GetTextScreenRect(row, col, style);
    const std::string text = GetTipText(row, col, style);
    if (GetTipKind(row, col, style) == 2) {
        auto* wnd = dynamic_cast<CGXStaticBitmapCellTipWnd*>(tip);
        CGXDIBPool* pool = GXGetDIBPool();
        const GXDIBBlock bitmap = pool ? pool->LookupDIB(text) : nullptr;
        const platform::Size b = BitmapSize(text);
        if (!wnd || !bitmap || b.cx == 0)
            return;
        wnd->m_bitmap = bitmap;
        const int w = std::max(b.cx + 1, c.right - t.left + 1);
        const int h = std::max(b.cy + 1, c.bottom - t.top - 1);
        // Moved left or up where it would pass the work area of a full-screen window.
        const int workW = platform::GetSystemMetrics(platform::SM_CXFULLSCREEN);
        const int workH = platform::GetSystemMetrics(platform::SM_CYFULLSCREEN);
        // With a work width of 1000 and a tip 300 wide, a cell at 800 gets its tip at 700. A tip
        // wider than the work area starts at 0, or at the cell's left if that is negative.
        int left = std::min(c.left, std::max(0, workW - w));
        int top = std::min(c.top, std::max(0, workH - h));
        const unsigned align = style.GetHorizontalAlignment(), valign = style.GetVerticalAlignment();
        // A bottom-aligned bitmap that fills the cell's height or more grows upwards from the
        // cell's bottom; this replaces the limit applied just before.
        if (valign == 8 && b.cy >= c.Height())
            top = c.bottom - h;
        wnd->MoveWindow({left, top, left + w, top + h});
        // Inside, a bitmap smaller than the cell lies as the cell aligns it.
        int x = 0, y = 0;
        if (b.cx < c.Width())
            x = align == 1 ? (w - b.cx) / 2 : align == 2 ? w - b.cx - 1 : 0;
        if (b.cy < c.Height())
            y = valign == 4 ? (h - b.cy) / 2 : valign == 8 ? h - b.cy - 1 : 0;
        wnd->m_bitmapRect = {x, y, x + b.cx, y + b.cy};
        return;
    }
    auto* wnd = dynamic_cast<CGXTextCellTipWnd*>(tip);
    if (!wnd)
        return;
    wnd->m_text = text;
    wnd->m_font = style.GetFont();
    const platform::Size extent = GetTipTextExtent(row, col, style);
    const int w = extent.cx + 6, h = extent.cy + 2;
    const platform::Point p = GetTipTextPos(row, col, style);
    const unsigned r = NeedTextTip(row, col, style);
    const bool centred = style.GetHorizontalAlignment() == 1, middle = style.GetVerticalAlignment() == 4;
    // Reaches from the text area's left edge to the end of the text plus margin: with t.left and
    // p.x at 10 and w at 106, that is 106. It is then widened to cover the cell, to 191 for a cell
    // ending at 200. Text that leaves the screen keeps the bare width w, and uncentred text that
    // leaves the client area is not widened.
    int width = p.x + w - t.left;
    if (r & GX_TIP_SCREEN_X)
        width = w;
    else if (!((r & GX_TIP_CLIENT_X) && !centred))
        width = std::max(width, std::min(screenW - t.left + 1, c.right - t.left + 1));
    int height = p.y + h - t.top;
    if (r & GX_TIP_SCREEN_Y)
        height = h;
    else if (!((r & GX_TIP_CLIENT_Y) && !middle))
        height = std::max(height, std::min(screenH - t.top, c.bottom - t.top));
    int left = c.left, top = c.top;
    // Past the right edge the tip is pulled back to end there: on a screen 1000 wide, 106 pixels
    // starting at 950 move to 894. Otherwise the text left the screen on the other side, and the
    // tip starts at 0.
    if (r & GX_TIP_SCREEN_X)
        left = left + width > screenW ? screenW - width : 0;
    if (r & GX_TIP_SCREEN_Y)
        top = top + height > screenH ? screenH - height : 0;
    // std::clamp requires that its upper bound is not below the lower one; the inner max ensures
    // this for a tip larger than the screen, which then starts at 0.
    left = std::clamp(left, 0, std::max(0, screenW - width));
    top = std::clamp(top, 0, std::max(0, screenH - height));
    wnd->MoveWindow({left, top, left + width, top + height});
    GXRect inside{0, 0, width, height};
    // Subtracting the tip's origin from the text's screen position keeps the text over the cell's
    // own: p.x 12 in a tip at 10 gives 2. A tip moved for the screen no longer lines up, so it
    // uses a fixed margin of 2.
    inside.left = (r & GX_TIP_SCREEN_X) ? 2 : std::min(p.x, screenW - w + 2) - left;
    if (!(r & GX_TIP_SCREEN_Y))
        inside.top = std::min(p.y, screenH - h + 2) - top;
    if (style.GetVerticalAlignment() == 8)
        inside.top = std::max(0, inside.top - 1);
    wnd->m_textRect = inside;
}

CGXCellTipWnd::CGXCellTipWnd(CGXGridCore* grid, int kind) : m_pGrid(grid), m_nKind(kind) {}

CGXCellTipWnd::~CGXCellTipWnd() = default;

std::function<std::unique_ptr<CGXTipWindow>(CGXTipWindowOwner*)>& GXTipWindowHook()
{
    // A static inside the function is built on first use, so the hook can be set from another
    // file's static initialiser whatever the order.
    static std::function<std::unique_ptr<CGXTipWindow>(CGXTipWindowOwner*)> hook;
    return hook;
}

bool CGXCellTipWnd::CreateTipWindow()
{
    // False also means that the window already exists, not just that none could be made.
    if (m_pWnd || !GXTipWindowHook())
        return false;
    m_pWnd = GXTipWindowHook()(this);
    // MoveWindow may have run before there was a window; the rectangle it stored is applied now.
    if (m_pWnd)
        m_pWnd->Move(m_rect);
    return m_pWnd != nullptr;
}

void CGXCellTipWnd::MoveWindow(const GXRect& screen)
{
    m_rect = screen;
    if (m_pWnd)
        m_pWnd->Move(screen);
}

bool CGXCellTipWnd::ShowTip()
{
    if (m_pWnd && !m_pWnd->IsVisible()) {
        m_rcSaved = m_rect;
        // Shown before UpdateWindow, because the Qt window skips an immediate repaint while it is
        // hidden.
        m_pWnd->Invalidate();
        m_pWnd->Show(true);
        m_pWnd->UpdateWindow();
    }
    return true;
}

bool CGXCellTipWnd::HideTip()
{
    if (m_pWnd && m_pWnd->IsVisible()) {
        m_rcSaved = {};
        m_pWnd->Show(false);
        m_pWnd->UpdateWindow();
    }
    return true;
}

// Moves a point from the tip's coordinates to the grid window's by way of the screen: (5, 3) in a
// tip at (200, 100) over a grid at (150, 80) becomes (55, 23).
void CGXCellTipWnd::ForwardMouseMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    CGXGridWindow* grid = m_pGrid ? m_pGrid->GridWnd() : nullptr;
    if (!grid)
        return;
    const GXRect tip = m_pWnd ? m_pWnd->GetWindowRect() : m_rect;
    const GXRect window = grid->GetWindowRect();
    // The 16-bit cast restores the sign, since a point left of or above the tip is negative.
    const int x = static_cast<std::int16_t>(lParam & 0xFFFF) + tip.left - window.left;
    const int y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF) + tip.top - window.top;
    const auto point = static_cast<std::intptr_t>((static_cast<std::uint32_t>(x) & 0xFFFFu) |
                                                  ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16));
    grid->SendMessage(message, wParam, point);
}

void CGXCellTipWnd::ForwardMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (CGXGridWindow* grid = m_pGrid ? m_pGrid->GridWnd() : nullptr)
        grid->SendMessage(message, wParam, lParam);
}

void CGXCellTipWnd::OnTipMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case platform::WM_MOUSEMOVE:
    case platform::WM_LBUTTONDOWN:
    case platform::WM_MBUTTONDOWN:
    case platform::WM_RBUTTONDOWN:
        ForwardMouseMessage(message, wParam, lParam);
        break;
    case platform::WM_CHAR:
        // The parameters hold no position, so they pass unchanged.
        ForwardMessage(message, wParam, lParam);
        break;
    default:
        break;
    }
}

bool CGXTextCellTipWnd::CreateTipWindow()
{
    // The brush is made before the window, so that it is ready for the first paint.
    m_brBack = platform::Brush::Solid(GXGetSysColor(kColorInfoBack));
    return CGXCellTipWnd::CreateTipWindow();
}

void CGXTextCellTipWnd::OnTipPaint(platform::DrawingContext& dc, const GXRect& client)
{
    dc.FillRect(GXToRect(client), m_brBack);
    // Zoom 100 matches the size that Measure worked with.
    const platform::Font old = dc.SelectFont(GXPlatformFont(m_font, 100));
    dc.SetBkMode(platform::TRANSPARENT);
    dc.SetTextColor(GXGetSysColor(kColorInfoText));
    platform::Rect r = GXToRect(m_textRect);
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter. As nothing
    // clips the text, the frame is drawn last to stay on top.
    dc.DrawText(m_text, r, platform::DT_NOPREFIX | platform::DT_NOCLIP);
    dc.SelectFont(old);
    dc.FrameRect(GXToRect(client), platform::Brush::Solid(platform::RGB(0, 0, 0)));
}

bool CGXStaticBitmapCellTipWnd::CreateTipWindow()
{
    m_brBack = platform::Brush::Solid(GXGetSysColor(kColorInfoBack));
    return CGXCellTipWnd::CreateTipWindow();
}

void CGXStaticBitmapCellTipWnd::OnTipPaint(platform::DrawingContext& dc, const GXRect& client)
{
    if (!m_bitmap)
        return;
    dc.FillRect(GXToRect(client), m_brBack);
    GXDrawDIB(dc, m_bitmap, GXToRect(m_bitmapRect), 0, 0);
    dc.FrameRect(GXToRect(client), platform::Brush::Solid(platform::RGB(0, 0, 0)));
}

void CGXControl::EnableCellTip()
{
    // A tip that is already set is kept, including one of another class. The new one gets a
    // pointer back to this control.
    if (!GetCellTip())
        SetCellTip(std::make_unique<CGXCellTipStatic>(this));
}
