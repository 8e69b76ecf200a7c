/*
 * Lays out, draws and operates a strip of slanted tabs with scroll buttons at its left. Tab
 * positions are not stored: they are summed from the tab widths, starting at the first visible
 * tab, so changing a width or m_nFirstVisible moves what follows. A press first goes to ButtonHit,
 * which scrolls as well as tests, and otherwise marks or selects a tab. While a button is held,
 * OnTick repeats the press through OnMouseMove until OnLButtonUp. The owner is asked before a tab
 * is selected and told afterwards.
 */
#include "grid/controls/widgets/gx_tab_beam.h"

#include <algorithm>

#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "platform/drawing_context.h"
#include "platform/messages.h"
#include "platform/sys_colors.h"
#include "platform/system_metrics.h"

namespace {

constexpr int kColorScrollbar = 0, kColorWindow = 5, kColorWindowFrame = 6, kColorWindowText = 8,
              kColorBtnFace = 15, kColorBtnShadow = 16, kColorBtnHighlight = 20;

void Fill(platform::DrawingContext& dc, int x, int y, int w, int h, std::uint32_t color)
{
    // An empty or negative size draws nothing, so callers can pass results such as w - 3
    // unchecked.
    if (w > 0 && h > 0)
        dc.FillRect(platform::Rect{x, y, x + w, y + h}, platform::Brush::Solid(color));
}

} // namespace

int GXTabWidthRatioAfterResize(int ratio, int buttonsWidth, int cx, int lastWidth)
{
    // A ratio of 0 means no width chosen yet: the strip gets half the window, so cx = 800 gives
    // 40000.
    if (ratio == 0)
        return (cx / 2) * 100;
    if (lastWidth == 0)
        return ratio;
    const int c = (buttonsWidth - 20) * 100;
    // Only the part beyond c scales. With ratio 20000, buttonsWidth 32, lastWidth 400 and cx 800,
    // c is 1200 and the result is 800 * 18800 / 400 + 1200 = 38800, or 388 pixels. The product is
    // formed in 64 bits because it can exceed an int.
    return static_cast<int>(static_cast<long long>(cx) * (ratio - c) / lastWidth + c);
}

int GXTabAfterRemoval(int current, int removed, int count)
{
    if (count <= 1)
        return -1;
    if (removed < current)
        return current - 1;
    if (removed > current)
        return current;
    // count still includes the removed tab, so the new last index is count - 2: removing current
    // tab 4 of 5 gives 3, removing current tab 2 of 5 keeps 2, now the right neighbour.
    return std::min(current, count - 2);
}

CGXTabInfo::~CGXTabInfo()
{
    // The deleter is the one AddTab copied into the tab, so a later SetSheetDeleter does not reach
    // tabs that already exist.
    if (ownsSheet && sheet && deleteSheet)
        deleteSheet(sheet);
}

platform::ArchiveObject* CGXTabBeam::CreateObject()
{
    return new CGXTabBeam;
}
const platform::ArchiveClass CGXTabBeam::kClass{"CGXTabBeam", platform::kNoSchema, &CGXTabBeam::CreateObject,
                                                &GXWndRuntimeClass};
// The comma expression registers the class during static initialisation. It stands after kClass
// because objects of one source file are initialised in the order of their definitions.
static const bool tabBeamRegistered = (platform::ArchiveClass::Register(&CGXTabBeam::kClass), true);

CGXTabBeam::CGXTabBeam(int stripHeight)
    : m_nStripHeight(stripHeight), m_nButtonWidth(stripHeight), m_nButtonsWidth(2 * stripHeight)
{
    // The fonts take their height from m_nStripHeight, which the initialiser list has already set.
    // SetColors gives the colour members their first values, so nothing may read them before it.
    CreateFonts();
    SetColors();
}

void CGXTabBeam::SetColors()
{
    m_tabColor = platform::GetSysColor(kColorBtnFace);
    m_currentTabColor = platform::GetSysColor(kColorWindow);
    m_stripColor = platform::GetSysColor(kColorScrollbar);
    m_textColor = m_currentTextColor = platform::GetSysColor(kColorWindowText);
    // Tabs without a colour of their own are drawn with these shared brushes and so follow a new
    // system colour; tabs flagged in colorFlags keep theirs.
    SetBrushes();
    m_frameBrush = platform::Brush::Solid(0);
    m_shadowPen = platform::Pen(platform::PS_SOLID, 1, platform::GetSysColor(kColorBtnShadow));
}

void CGXTabBeam::SetBrushes()
{
    m_tabBrush = platform::Brush::Solid(m_tabColor);
    m_currentTabBrush = platform::Brush::Solid(m_currentTabColor);
}

void CGXTabBeam::CreateFonts()
{
    DeleteFonts();
    platform::Font font(0, platform::FW_NORMAL, false, "Arial");
    if (platform::GetSystemMetrics(platform::SM_DBCSENABLED))
        font = platform::Font::Stock(platform::DEFAULT_GUI_FONT);
    // The stock font may bring its own style, so the fields are set explicitly before the normal
    // and bold copies are made. A strip 16 high gives a font height of 14.
    font.italic = font.underline = false;
    font.height = m_nStripHeight - 2;
    font.weight = platform::FW_NORMAL;
    m_pNormalFont = std::make_unique<platform::Font>(font);
    font.weight = platform::FW_BOLD;
    m_pBoldFont = std::make_unique<platform::Font>(font);
}

void CGXTabBeam::DeleteFonts()
{
    m_pNormalFont.reset();
    m_pBoldFont.reset();
}

void CGXTabBeam::SetStripHeight(int height)
{
    if (height <= 0 || height == m_nStripHeight)
        return;
    m_nStripHeight = m_nButtonWidth = height;
    m_nButtonsWidth = m_bShowButtons ? m_nButtonCount * height : 0;
    // The fonts must be made before the loop, since RecalcTabWidth measures with the bold one. The
    // loop also replaces widths that were passed explicitly to AddTab.
    CreateFonts();
    for (int i = 0; i < GetTabCount(); ++i)
        RecalcTabWidth(i);
    Invalidate();
}

void CGXTabBeam::SetButtons(bool show, int count)
{
    m_bShowButtons = show;
    m_nButtonCount = show ? count : 0;
    // TabStart is derived from this width, so showing or hiding the buttons also shifts the tabs
    // and their hit areas.
    m_nButtonsWidth = show ? count * m_nButtonWidth : 0;
    Invalidate();
}

void CGXTabBeam::SetTabColor(int index, std::uint32_t color)
{
    GetTab(index).color = color;
    GetTab(index).brush = platform::Brush::Solid(color);
    // The flag is what makes DrawTab use the tab's own brush; without it the colour stored here
    // would have no effect on the drawing.
    GetTab(index).colorFlags |= 1;
    Invalidate();
}

void CGXTabBeam::SetTabCurrentColor(int index, std::uint32_t color)
{
    GetTab(index).currentColor = color;
    GetTab(index).currentBrush = platform::Brush::Solid(color);
    GetTab(index).colorFlags |= 2;
    Invalidate();
}

int CGXTabBeam::GetTabPos(int index) const
{
    // Neighbours overlap by one slant, so each step is width + m_nSlant. With a start of 33,
    // widths of 60 and a slant of 7, tab 2 lies at 33 + 2 * 67 = 167. Once tab 2 is the first
    // visible one, tab 0 lies at 33 - 134 = -101.
    int x = TabStart();
    for (int i = m_nFirstVisible; i < index && i < GetTabCount(); ++i)
        x += GetTab(i).width + m_nSlant;
    for (int i = index; i < m_nFirstVisible; ++i)
        x -= GetTab(i).width + m_nSlant;
    return x;
}

int CGXTabBeam::TabFromPoint(int x) const
{
    int edge = TabStart();
    for (int i = m_nFirstVisible; i < GetTabCount(); ++i) {
        // A tab owns the points after its left edge up to and including the next tab's left edge.
        // A point at or before TabStart therefore gives the tab hidden just left of the first
        // visible one, or -1 when the first visible tab is 0.
        if (edge >= x)
            return i - 1;
        edge += GetTab(i).width + m_nSlant;
    }
    return x < edge ? GetTabCount() - 1 : -1;
}

int CGXTabBeam::LastVisibleTab() const
{
    if (GetTabCount() == 0)
        return -1;
    // pos is the right tip of the last tab counted, both slants included. With a start of 33,
    // widths of 60 and a right edge of 200 it goes 107, 174, 241; the loop stops with i = 3, tab 2
    // sticks out, and i - 2 = 1 is the last tab that fits.
    int pos = TabStart() + GetTab(m_nFirstVisible).width + 2 * m_nSlant;
    int i = m_nFirstVisible + 1;
    for (; i < GetTabCount() && pos < m_nClientRight; ++i)
        pos += GetTab(i).width + m_nSlant;
    if (pos <= m_nClientRight)
        return GetTabCount() - 1;
    return std::max(m_nFirstVisible, i - 2);
}

void CGXTabBeam::EnsureVisible(int index)
{
    if (index < 0 || index >= GetTabCount())
        return;
    if (index < m_nFirstVisible) {
        m_nFirstVisible = index;
        Invalidate();
        return;
    }
    if (LastVisibleTab() < index) {
        Invalidate();
        // Scrolls one tab at a time until the tab fits. The second condition ends the loop when
        // the strip is too narrow even for that tab, which then becomes the first visible one.
        while (LastVisibleTab() < index && m_nFirstVisible < index)
            ++m_nFirstVisible;
    }
}

void CGXTabBeam::RecalcTabWidth(int index)
{
    const std::string& label = GetTab(index).label;
    // Measured in bold, the font of the current tab, so a tab need not change its width when it
    // becomes current. Without a measuring function "Sheet1" counts 6 * 7 = 42, and the slant
    // makes it 49.
    const int extent =
        m_measure && m_pBoldFont ? m_measure(label, *m_pBoldFont) : 7 * static_cast<int>(label.size());
    GetTab(index).width = extent + m_nSlant;
    Invalidate();
}

void CGXTabBeam::AddTab(bool insert, const std::string& label, void* sheet, bool ownsSheet, int width,
                        std::uintptr_t menu)
{
    auto tab = std::make_unique<CGXTabInfo>();
    tab->label = label;
    tab->colorFlags = 0;
    tab->width = width;
    tab->sheet = sheet;
    tab->ownsSheet = ownsSheet;
    tab->deleteSheet = m_deleteSheet;
    tab->menu = menu;
    tab->color = m_tabColor;
    tab->currentColor = m_currentTabColor;
    tab->brush = platform::Brush::Solid(m_tabColor);
    tab->currentBrush = platform::Brush::Solid(m_currentTabColor);
    // Inserted before the current tab, the new tab takes the current index.
    const int at = insert && m_nCurrent >= 0 ? m_nCurrent : GetTabCount();
    m_tabs.insert(m_tabs.begin() + at, std::move(tab));
    // The tab must already be in the list, because RecalcTabWidth finds it by index.
    if (width < 0)
        RecalcTabWidth(at);
    Invalidate();
    // The first tab of an empty strip becomes current by itself, and the owner gets no activation
    // message for it.
    if (m_nCurrent < 0) {
        m_nCurrent = GetTabCount() - 1;
        EnsureVisible(m_nCurrent);
    }
}

void CGXTabBeam::RemoveTab(int index)
{
    if (index < 0 || index >= GetTabCount())
        return;
    // Erasing destroys the tab and with it a sheet it owns, before the indexes below are
    // corrected.
    m_tabs.erase(m_tabs.begin() + index);
    const int count = GetTabCount();
    if (index == m_nCurrent) {
        // This does not follow GXTabAfterRemoval: the first tab becomes current, without a
        // message. A caller that wants the neighbour has to select it.
        m_nCurrent = count > 0 ? 0 : -1;
        m_nFirstVisible = 0;
    } else if (index < m_nCurrent) {
        --m_nCurrent; // the same tab stays current
    }
    if (m_nFirstVisible >= count)
        m_nFirstVisible = std::max(count - 1, 0);
    Invalidate();
}

int CGXTabBeam::FindTab(const void* sheet) const
{
    for (int i = 0; i < GetTabCount(); ++i)
        if (GetTab(i).sheet == sheet)
            return i;
    return -1;
}

bool CGXTabBeam::IsButtonEnabled(int button) const
{
    if (GetTabCount() < 2)
        return false;
    if (button <= 1)
        return m_nFirstVisible > 0;
    // The tabs can scroll on while one of them still covers the right edge; TabFromPoint gives -1
    // when they all end before it.
    return TabFromPoint(m_nClientRight) != -1;
}

int CGXTabBeam::ButtonHit(int x, int y, int expected)
{
    // With the buttons hidden m_nButtonsWidth is 0, so no point passes this test.
    if (y < 0 || y > m_nStripHeight || x < 0 || x >= m_nButtonsWidth || m_nButtonWidth <= 0)
        return -1;
    int button = x / m_nButtonWidth;
    // With two buttons the slots stand for previous and next, so slot 0 becomes button 1. At a
    // button width of 16, x = 20 is slot 1 and gives button 2.
    if (m_nButtonCount == 2)
        ++button;
    if (!IsButtonEnabled(button) || (expected != -1 && expected != button))
        return -1;
    ScrollTabs(button);
    return button;
}

void CGXTabBeam::ScrollTabs(int button)
{
    // The rename is cancelled even if the tabs then turn out not to move.
    if (m_pOwner)
        m_pOwner->SendTabMessage(GX_TAB_CANCELRENAME, 0);
    const int count = GetTabCount();
    if (count == 0)
        return;
    int target = button == 0   ? 0
                 : button == 1 ? m_nFirstVisible - 1
                 : button == 2 ? m_nFirstVisible + 1
                               : count - 1;
    // The last first tab that still fills the strip.
    int i = count - 1;
    int used = GetTab(i).width + 2 * m_nSlant;
    const int area = m_nClientRight - TabStart();
    // Walks back from the last tab while the tabs still fit, to find the furthest useful scroll
    // position. With five tabs 60 wide and an area of 167, used goes from 74 to 141, and 208 would
    // be too much, so i ends at 3. The loop stops at m_nFirstVisible, so the limit never pulls the
    // strip back to the left.
    while (i > m_nFirstVisible && GetTab(i - 1).width + used + m_nSlant < area) {
        used += GetTab(i - 1).width + m_nSlant;
        --i;
    }
    target = std::max(0, std::min(target, std::max(i, 0)));
    if (target == m_nFirstVisible)
        return;
    m_nFirstVisible = target;
    Invalidate();
}

void CGXTabBeam::SelectTabAt(int x, int)
{
    if (x < m_nButtonsWidth)
        return;
    int target;
    // The first slant's width shows the right end of the tab hidden to the left, so a click there
    // selects that tab and scrolls it into view. If nothing is hidden, it selects tab 0.
    if (x < TabStart() + m_nSlant)
        target = std::max(m_nFirstVisible - 1, 0);
    else
        target = TabFromPoint(x);
    if (target < 0 || target >= GetTabCount())
        return;
    // Sent rather than posted because the answer is needed before any state changes.
    if (m_pOwner && m_pOwner->SendTabMessage(GX_TAB_CANSWITCH, target) != 0)
        return;
    const bool changed = target != m_nCurrent;
    m_nCurrent = target;
    // Selecting an unmarked tab drops the whole group of marks, while selecting a marked one keeps
    // the group.
    if (!GetTab(target).marked)
        for (auto& t : m_tabs)
            t->marked = false;
    EnsureVisible(target);
    if (changed)
        Invalidate();
    // Posted even when the tab was already current, so the owner must accept repeated activations.
    if (m_pOwner)
        m_pOwner->PostTabMessage(GX_TAB_ACTIVATED, m_nCurrent);
}

void CGXTabBeam::OnLButtonDown(int x, int y, bool ctrl, bool shift, std::uint32_t now)
{
    // The first scroll step has already happened when this call returns; what follows only
    // prepares the repeats.
    const int b = ButtonHit(x, y, -1);
    m_nPressed = b;
    if (b != -1) {
        m_bOver = true;
        m_nMouseX = x;
        m_nMouseY = y;
        m_lastRepeat = now;
        Invalidate(); // drawn pressed
        m_bTracking = true;
        TrackButton(platform::WM_LBUTTONUP);
        return;
    }
    // Marking leaves the current tab as it is and sends the owner no activation. Ctrl takes
    // precedence when both keys are down.
    if (shift || ctrl) {
        const int i = TabFromPoint(x);
        if (i < 0)
            return;
        if (ctrl)
            GetTab(i).marked = !GetTab(i).marked;
        else if (m_nCurrent >= 0 && m_nCurrent != i)
            for (int k = i; k < m_nCurrent; ++k) // from the clicked tab up to, not including, the current one
                GetTab(k).marked = true;
        Invalidate();
        return;
    }
    SelectTabAt(x, y);
}

void CGXTabBeam::TrackButton(unsigned endMessage)
{
    m_nEndMessage = endMessage;
    m_delay = 200; // the first repeat 200 ms after the press
}

void CGXTabBeam::OnMouseMove(int x, int y)
{
    m_nMouseX = x;
    m_nMouseY = y;
    if (!m_bTracking)
        return;
    // ButtonHit scrolls on success, so each call made over the held button is another step. When
    // the end is reached the button becomes disabled, the result is -1 and the button is drawn up.
    const bool over = ButtonHit(x, y, m_nPressed) != -1;
    if (over != m_bOver) {
        m_bOver = over;
        Invalidate();
    }
}

void CGXTabBeam::OnTick(std::uint32_t now)
{
    if (!m_bTracking)
        return;
    // The unsigned difference stays right when the clock wraps. A late tick catches up on missed
    // repeats, which fall 200, 380, 540, 680, 800 and 900 ms after the press, then every 100 ms.
    // Tracking is tested on each pass because scrolling calls the owner, which may end it.
    while (m_bTracking && now - m_lastRepeat >= m_delay) {
        m_lastRepeat += m_delay;
        if (m_delay > 100)
            m_delay -= 20;
        OnMouseMove(m_nMouseX, m_nMouseY); // scrolls again while over the pressed button
    }
}

void CGXTabBeam::OnLButtonUp()
{
    if (m_bTracking) {
        m_bTracking = false;
        Invalidate();
    }
    m_bOver = false;
    m_nPressed = -1;
}

void CGXTabBeam::OnLButtonDblClk(int x, int y, std::uint32_t now)
{
    // The rename applies to the current tab, provided it is not hidden to the left. A double click
    // elsewhere counts as another press, so fast clicking on a scroll button loses no step.
    if (x >= m_nButtonsWidth && TabFromPoint(x) != -1 && m_nCurrent >= m_nFirstVisible) {
        if (m_pOwner)
            m_pOwner->PostTabMessage(GX_TAB_RENAME, m_nCurrent);
        return;
    }
    OnLButtonDown(x, y, false, false, now);
}

void CGXTabBeam::DrawButtonFrame(platform::DrawingContext& dc, int x, int y, int w, int h, bool pressed)
{
    const std::uint32_t face = platform::GetSysColor(kColorBtnFace),
                        shadow = platform::GetSysColor(kColorBtnShadow),
                        light = platform::GetSysColor(kColorBtnHighlight),
                        frame = platform::GetSysColor(kColorWindowFrame);
    Fill(dc, x, y, w, 1, frame);
    Fill(dc, x + 1, y + h, w - 1, 1, frame);
    Fill(dc, x, y + 1, 1, h - 1, frame);
    // The right frame lies in column x + w, which is also the next button's left frame. Two
    // buttons 16 wide thus end at column 32, which is why TabStart adds 1.
    Fill(dc, x + w, y + 1, 1, h - 1, frame);
    Fill(dc, x + 1, y + 1, w - 1, h - 1, face);
    if (pressed) {
        Fill(dc, x + 1, y + 1, 1, h - 1, shadow);
        Fill(dc, x + 1, y + 1, w - 1, 2, shadow);
        Fill(dc, x + w - 1, y + 1, 1, h - 1, shadow);
        Fill(dc, x + 1, y + h - 1, w - 1, 1, shadow);
    } else {
        Fill(dc, x + 2, y + 2, 1, h - 3, light);
        Fill(dc, x + 2, y + 2, w - 3, 1, light);
        Fill(dc, x + w - 1, y + 2, 1, h - 2, shadow);
        Fill(dc, x + 2, y + h - 2, w - 2, 1, shadow);
    }
    Fill(dc, x, h - 1, w, 1, 0);
}

void CGXTabBeam::DrawButton(platform::DrawingContext& dc, int button, bool pressed) const
{
    const int s = Slot(button);
    const int w = m_nButtonWidth, h = m_nStripHeight, x = s * w;
    DrawButtonFrame(dc, x, 0, w, h, pressed);
    const std::uint32_t arrow = IsButtonEnabled(button) ? 0 : 0x606060;
    // The arrow is built from columns 1, 3, 5, 7 and 9 pixels high; a strip lower than 20 leaves
    // out the tallest one (k = 1). A pressed button moves the arrow one pixel right and down.
    const int L = x, R = x + w, H = h, k = H < 20 ? 1 : 0, aw = 8 - k, p = pressed ? 1 : 0,
              y0 = p + (H - 9) / 2;
    if (button <= 1) {
        const int x0 = L + (R - aw - L) / 2 - (1 - p);
        Fill(dc, x0 + 2, y0 + 4, 1, 1, arrow);
        Fill(dc, x0 + 3, y0 + 3, 1, 3, arrow);
        Fill(dc, x0 + 4, y0 + 2, 1, 5, arrow);
        Fill(dc, x0 + 5, y0 + 1, 1, 7, arrow);
        if (k == 0)
            Fill(dc, x0 + 6, y0, 1, 9, arrow);
        if (button == 0)
            Fill(dc, x0, (H + 2 * k - 9) / 2, 1, 7 + 2 * (1 - k), arrow);
    } else {
        const int x1 = p + R - (R - aw - L) / 2;
        Fill(dc, x1 - 2, y0 + 4, 1, 1, arrow);
        Fill(dc, x1 - 3, y0 + 3, 1, 3, arrow);
        Fill(dc, x1 - 4, y0 + 2, 1, 5, arrow);
        Fill(dc, x1 - 5, y0 + 1, 1, 7, arrow);
        if (k == 0)
            Fill(dc, x1 - 6, y0, 1, 9, arrow);
        if (button == 3)
            Fill(dc, x1, (H + 2 * k - 9) / 2, 1, 7 + 2 * (1 - k), arrow);
    }
}

void CGXTabBeam::DrawTab(platform::DrawingContext& dc, int index) const
{
    const CGXTabInfo& tab = GetTab(index);
    const int x = GetTabPos(index), h = m_nStripHeight, w = tab.width, s = m_nSlant;
    const bool current = index == m_nCurrent;
    // 1. The fill, 2. the black frame: the trapezoid's outline.
    const platform::Brush& fill = (current || tab.marked)
                                      ? ((tab.colorFlags & 2) ? tab.currentBrush : m_currentTabBrush)
                                      : ((tab.colorFlags & 1) ? tab.brush : m_tabBrush);
    // The tab is wide at the top, where it meets the sheet, and narrows downwards. With x = 33, w
    // = 60 and s = 7 the top runs from 33 to 107 and the bottom from 40 to 100.
    const platform::Point pts[4] = {{x, 0}, {x + w + 2 * s, 0}, {x + s + w, h}, {x + s, h}};
    const platform::Brush oldBrush = dc.SelectBrush(fill);
    const platform::Pen oldPen = dc.SelectPen(platform::Pen(platform::PS_SOLID, 1, m_frameBrush.color));
    dc.Polygon(pts, 4);
    // 3. The current tab joins the sheet above.
    if (current)
        Fill(dc, x, 0, w + 2 * s, 1, m_currentTabColor);
    // 4. The shadow along the bottom and up the right slant.
    dc.SelectPen(m_shadowPen);
    dc.MoveTo(x + s + 1, h - 1);
    dc.LineTo(x + s + w - 1, h - 1);
    dc.LineTo(x + w + 2 * s - 2, 0);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    // 5. The label, the current one in bold, centred below half the room the font leaves.
    const int d = std::max(0, (m_nStripHeight - dc.GetTextExtent("t").cy) / 2);
    // The offset d was measured before this font change, in the font the caller had selected. Draw
    // selects the normal font, so bold and normal labels get the same offset.
    const platform::Font old = dc.SelectFont(current && m_pBoldFont ? *m_pBoldFont
                                             : m_pNormalFont        ? *m_pNormalFont
                                                                    : platform::Font());
    dc.SetTextColor(current ? m_currentTextColor : m_textColor);
    dc.SetBkMode(platform::TRANSPARENT);
    platform::Rect r{x + s, d, x + s + w, m_nStripHeight};
    dc.DrawText(tab.label, r, platform::DT_CENTER | platform::DT_VCENTER | platform::DT_SINGLELINE);
    dc.SelectFont(old);
}

void CGXTabBeam::Draw(platform::DrawingContext& dc) const
{
    Draw(dc, platform::Rect{0, 0, m_nClientRight, m_nStripHeight});
}

void CGXTabBeam::Draw(platform::DrawingContext& dc, const platform::Rect& clipBox) const
{
    platform::Rect clip = clipBox;
    if (m_nDragMarker >= 0)
        clip.left = std::max(0, m_nDragMarker - 1);
    const int start = TabStart();
    const platform::Font oldFont = dc.SelectFont(m_pNormalFont ? *m_pNormalFont : platform::Font());
    // A marker of -2 repaints the buttons whatever the clip box covers.
    if (m_bShowButtons && (m_nDragMarker == -2 || clip.left < start)) {
        if (m_nButtonCount == 4)
            for (int b = 0; b < 4; ++b)
                DrawButton(dc, b, m_bTracking && m_bOver && b == m_nPressed);
        else
            for (int b = 1; b <= 2; ++b)
                DrawButton(dc, b, m_bTracking && m_bOver && b == m_nPressed);
    }
    // From here on nothing may be painted left of TabStart, or the tabs would run over the
    // buttons.
    clip.left = std::max(clip.left, start);
    const int right = std::min(clip.right, m_nClientRight);
    if (right > clip.left) {
        Fill(dc, clip.left, 1, right - clip.left, m_nStripHeight - 1, m_stripColor);
        Fill(dc, clip.left, 0, right - clip.left, 1, 0);
    }
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(platform::Rect{clip.left, 0, std::max(clip.left, right), m_nStripHeight});
    // The extra slant takes in a tab that begins just beyond the edge; -1 means the tabs end
    // before it, so drawing starts at the last one.
    int last = TabFromPoint(right + m_nSlant);
    if (last == -1)
        last = GetTabCount() - 1;
    // The tab left of the first visible one shows its right slant over the first tab's left slant.
    const int from = std::max(0, TabFromPoint(clip.left) - 1);
    // Drawn from right to left, so each tab's right slant covers the left slant of its neighbour.
    // The current tab comes last and lies over both neighbours.
    for (int i = last; i >= from; --i)
        if (i != m_nCurrent)
            DrawTab(dc, i);
    if (m_nCurrent >= from && m_nCurrent <= last)
        DrawTab(dc, m_nCurrent);
    dc.RestoreDC(saved);
    dc.SelectFont(oldFont);
}

bool CGXTabBeam::OnEraseBkgnd(platform::DrawingContext& dc) const
{
    if (m_nDragMarker < 0)
        return false;
    // The same left edge as in Draw, so erasing and drawing cover the same part during a drag.
    const int left = std::max(0, m_nDragMarker - 1);
    if (m_nClientRight > left)
        Fill(dc, left, 1, m_nClientRight - left, m_nStripHeight - 1, m_stripColor);
    return true;
}
