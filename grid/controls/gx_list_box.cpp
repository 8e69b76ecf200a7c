/*
 * Shows a cell's choice list as lines of text and, during editing, places a list window over the
 * cell. The choices are one text in the style, which Lines splits for measuring, painting and
 * filling the window alike. A click or key only makes the cell active and asks for a repaint; Draw
 * then fills, positions and shows the window. m_bFilled and m_bClickPending carry the outstanding
 * work to that Draw. A changed selection sets m_bModified, and Store writes the selected line to
 * the grid only if that flag is set.
 */
#include "grid/controls/gx_list_box.h"

#include <algorithm>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "platform/drawing_context.h"
#include "platform/messages.h"
#include "platform/system_metrics.h"

const CGXControlClass GXControlClassCGXListBox{"CGXListBox", &GXControlClassCGXControl};

namespace {

// A style without a choice list gives empty text, which Lines turns into no lines at all.
std::string Choices(const CGXStyle& style)
{
    return style.Includes(GX_CHOICELIST) ? style.GetChoiceList() : std::string();
}

// Only centre, right and bottom add a flag. A missing setting or any other value adds nothing,
// which for text drawing means left and top.
unsigned Alignment(const CGXStyle& style)
{
    unsigned a = 0;
    if (style.Includes(GX_HORZALIGN)) {
        const unsigned h = style.GetHorizontalAlignment();
        a |= h == platform::DT_CENTER  ? platform::DT_CENTER
             : h == platform::DT_RIGHT ? platform::DT_RIGHT
                                       : 0u;
    }
    if (style.Includes(GX_VERTALIGN)) {
        const unsigned v = style.GetVerticalAlignment();
        a |= v == platform::DT_VCENTER  ? platform::DT_VCENTER
             : v == platform::DT_BOTTOM ? platform::DT_BOTTOM
                                        : 0u;
    }
    return a;
}

// A missing parameter object or missing properties count as printing in colour.
bool BlackWhitePrinting(CGXGridCore& grid)
{
    CGXGridParam* param = grid.GetParam();
    CGXProperties* properties = param ? param->GetProperties() : nullptr;
    return grid.IsPrinting() && properties && properties->m_bBlackWhite;
}

} // namespace

CGXListBox::CGXListBox(CGXGridCore* grid, unsigned id) : CGXControl(grid), m_nId(id) {}

CGXListBox::~CGXListBox() = default;

// "a\r\n\r\nb\n" gives "a", "" and "b": an empty line in the middle is kept, while a break at the
// very end adds no further line.
std::vector<std::string> CGXListBox::Lines(const std::string& choices)
{
    std::vector<std::string> lines;
    if (choices.empty())
        return lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = choices.find_first_of("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(choices.substr(from));
            break;
        }
        lines.push_back(choices.substr(from, end - from));
        // "\r\n" is one break and skips two characters; a lone "\r" or "\n" skips one. Without
        // this each Windows line end would add an empty line.
        from = end + (choices.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (from >= choices.size())
            break;
    }
    return lines;
}

std::size_t CGXListBox::FirstVisibleLine(const std::vector<std::string>& lines, const std::string& value,
                                         int visible)
{
    std::size_t skip = 0;
    bool found = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (static_cast<long long>(i - skip) >= visible) {
            if (found)
                break;
            ++skip;
        }
        if (lines[i] == value)
            found = true;
    }
    return found ? skip : 0;
}

int CGXListBox::Margin()
{
    const int half = platform::GetSystemMetrics(platform::SM_CXFRAME) / 2;
    // A frame width of 8 gives 4 and one of 6 gives 3; anything below 6 gives the minimum of 2.
    return half >= 3 ? half : 2;
}

GXRect CGXListBox::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    GXRect r = CGXControl::GetCellRect(row, col, rect, style);
    const int m = Margin();
    // The right side gets half the left margin: with a margin of 4 the content loses 4 and 2
    // pixels. AddBorders adds the same 6 back, so the two must change together.
    r.left += m;
    r.right -= m / 2;
    return r;
}

platform::Size CGXListBox::AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    const int m = Margin();
    size.cx += m + m / 2;
    return CGXControl::AddBorders(size, row, col, style);
}

platform::Size CGXListBox::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                    const CGXStyle& style, const CGXStyle*, bool)
{
    const platform::Font oldFont = LoadFont(dc, style);
    // The widest line sets the width and all lines together the height. Two lines of 30 and 50 by
    // 16 make 54 by 36 before the borders; an empty list makes 4 by 4.
    int width = 0, height = 0;
    for (const std::string& line : Lines(Choices(style))) {
        const platform::Size e = dc.GetTextExtent(line);
        width = std::max(width, e.cx);
        height += e.cy;
    }
    dc.SelectFont(oldFont);
    return AddBorders(platform::Size{width + 4, height + 4}, row, col, style);
}

void CGXListBox::SetActive(bool active)
{
    if (active && !m_bActive) {
        if (!m_pList)
            return; // no window: never active
        // Editing starts from a freshly read style, so that choices or colours changed since the
        // last read are seen.
        FreeStyle(true);
        GetCachedStyle();
    }
    // Clearing m_bFilled makes the next activation fill the list again, and a click that was not
    // yet replayed is dropped.
    if (!active) {
        m_bFilled = false;
        m_bClickPending = false;
    }
    m_bActive = active;
}

void CGXListBox::CreateControl()
{
    // Without a grid window m_pList stays null. SetActive then refuses to activate the cell, and
    // the other methods test the pointer before they use it.
    if (GridWnd())
        m_pList = GridWnd()->CreateListBox(m_nId);
}

void CGXListBox::Init(ROWCOL row, ROWCOL col)
{
    CGXControl::Init(row, col);
    // The window is created once and then reused for whichever cell the control moves to.
    if (!m_pList)
        CreateControl();
    GetCachedStyle();
    SetActive(false);
    m_bModified = false;
}

bool CGXListBox::Store()
{
    // In a read-only cell a pending change is dropped: Init starts the cell over, and with
    // m_bModified false nothing is written below.
    if (m_bInit && IsReadOnly()) {
        Init(m_nRow, m_nCol);
        m_bModified = false;
        Refresh();
    }
    // The selection has to be read before SetActive(false), because it counts only while the cell
    // is active. If no line is selected, a modified cell stores empty text.
    std::string value;
    if (m_bActive && m_pList && m_pList->GetCurSel() >= 0)
        value = m_pList->GetText(m_pList->GetCurSel());
    SetActive(false);
    if (!m_pStyle || !m_bModified)
        return true;
    m_bModified = false;
    return m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), value, 0, 0, GX_INVALIDATE);
}

void CGXListBox::FillList()
{
    if (!m_pList || !m_bInit)
        return;
    m_pList->ResetContent();
    const CGXStyle& style = GetCachedStyle();
    for (const std::string& line : Lines(Choices(style)))
        m_pList->AddString(line);
    // The line is looked up by the text the cell shows, not by its raw value. For empty text the
    // selection is then removed, so that no line appears chosen.
    std::string shown;
    GetControlText(shown, m_nRow, m_nCol, nullptr, style);
    m_pList->SelectString(shown.empty() ? std::string() : shown);
    if (shown.empty())
        m_pList->SetCurSel(-1);
}

void CGXListBox::Hide()
{
    if (m_pList && m_pList->IsVisible()) {
        // Asked before the window is hidden, since a hidden window would no longer have the focus.
        // The focus then goes back to the grid so that keys still arrive.
        const bool focus = m_pList->HasFocus();
        m_pList->Move(GXRect{0, 0, 0, 0});
        m_pList->Show(false);
        if (focus && GridWnd())
            GridWnd()->SetFocus();
    }
}

void CGXListBox::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                      const CGXStyle& style, const CGXStyle* standard)
{
    // The list window serves only the cell being edited on screen. Other cells, and this one when
    // printed, are painted as text further down.
    if (IsInitCell(row, col) && m_bActive && m_pList && !m_pGrid->IsPrinting()) {
        const CGXStyle& cached = GetCachedStyle();
        std::uint32_t back = cached.GetInterior().GetColor();
        if (BlackWhitePrinting(*m_pGrid))
            back = 0xFFFFFF;
        DrawBackground(dc, rect, style, true);
        GXRect box = GetCellRect(row, col, &rect, &cached);
        if (cached.Includes(GX_HORZALIGN) && cached.GetHorizontalAlignment() == platform::DT_RIGHT)
            box.right += 1;
        m_pList->SetCellFont(cached.GetFont(), m_pGrid->GetZoom());
        m_pList->SetBackColor(back);
        // Filled once per activation. Filling again at each repaint would reset the line the user
        // has picked but not yet stored.
        if (!m_bFilled) {
            FillList();
            m_bFilled = true;
        }
        m_pList->Move(box);
        // Over a block partly scrolled under the frozen rows or columns only its part in view shows.
        m_pList->ShowOnly(ShownPartOfWindow(row, col, box));
        m_pList->Show(true);
        // The click that opened the cell is replayed only now, when the list has its lines and its
        // place. The flag is cleared first so that a repaint caused by the click cannot replay it
        // again.
        if (m_bClickPending) {
            m_bClickPending = false;
            m_pList->ClickAt(m_nClickX, m_nClickY);
        }
        if (GridWnd() && GridWnd()->HasFocus())
            m_pList->SetFocus();
        CGXControl::Draw(dc, rect, row, col, cached, standard);
        AddExcludeRect(box);
        return;
    }
    if (rect.Width() <= 1 || rect.Height() <= 1)
        return;
    // The font, background mode and both colours are saved from here on and put back at the end,
    // as the drawing context is shared with the other cells. The return paths above leave before
    // anything is changed.
    const platform::Font oldFont = LoadFont(dc, style);
    std::uint32_t back = style.GetInterior().GetColor(), text = style.GetTextColor();
    if (BlackWhitePrinting(*m_pGrid)) {
        back = 0xFFFFFF;
        text = 0;
    }
    DrawBackground(dc, rect, style, false);
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    const std::uint32_t oldBack = dc.SetBkColor(back);
    const std::uint32_t oldText = dc.SetTextColor(text);
    const unsigned format = platform::DT_SINGLELINE | Alignment(style);
    const GXRect content = GetCellRect(row, col, &rect, &style);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    // At least 1, because the height is a divisor below and also the step of the loop.
    const int h = std::max(1, tm.height + tm.externalLeading);
    // A missing value counts as empty text, which still matches an empty line in the list.
    const std::string value = style.Includes(GX_VALUE) ? style.GetValue() : std::string();
    if (style.Includes(GX_CHOICELIST)) {
        const std::vector<std::string> lines = Lines(style.GetChoiceList());
        // The first line shown is drawn even where the cell is lower than a line (cut at its
        // bottom); every further line only when it fits whole.
        const int visible = std::max(1, (rect.bottom - content.top) / h);
        const std::size_t first = FirstVisibleLine(lines, value, visible);
        const platform::Rect clip = GXToRect(rect);
        platform::Rect line{content.left + 2, content.top, content.right, content.top + h};
        for (std::size_t i = first; i < lines.size(); ++i) {
            if (i > first && line.bottom > rect.bottom)
                break;
            GXGetDrawingAndFormatting()->DrawTextInRect(dc, lines[i], -1, line, format | platform::DT_NOPREFIX,
                                                         &clip);
            // Each line equal to the value is inverted, duplicates included. The bottom is limited
            // because the first line may be taller than the cell, and inverting it whole would
            // reach into the cell below.
            if (lines[i] == value)
                dc.InvertRect(
                    platform::Rect{line.left, line.top, line.right, std::min(line.bottom, clip.bottom)});
            line.top += h;
            line.bottom += h;
        }
    }
    CGXControl::Draw(dc, rect, row, col, style, standard);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBack);
    dc.SetBkMode(oldMode);
    dc.SelectFont(oldFont);
}

bool CGXListBox::GetCurrentText(std::string& text)
{
    if (m_bActive && m_pList) {
        const int sel = m_pList->GetCurSel();
        // No selection gives empty text and still counts as success.
        text = sel >= 0 ? m_pList->GetText(sel) : std::string();
        return true;
    }
    return CGXControl::GetCurrentText(text);
}

void CGXListBox::SetCurrentText(const std::string& text)
{
    if (!m_bInit)
        return;
    if (!m_bActive)
        SetActive(true);
    // m_bActive is tested again because SetActive leaves it false when there is no list window.
    if (!m_bActive || !m_pList || !ValidateString(text))
        return;
    // The text becomes the list window's own text, which the list does not show: the selected
    // line stays, and it is what the cell stores.
    m_pList->SetWindowText(text);
    m_bModified = true;
    OnModifyCell();
}

bool CGXListBox::Activate(unsigned, int x, int y)
{
    if (!OnStartEditing())
        return false;
    SetActive(true);
    // Without a list window editing cannot start, but this is not a refusal, so the result is true
    // and no click is kept for later.
    if (!m_bActive)
        return true;
    const GXRect cell = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    const GXRect content = GetCellRect(m_nRow, m_nCol, &cell);
    // The click is stored relative to the content rectangle, where Draw puts the window's top left
    // corner: x 120 with the content starting at 104 becomes 16. Refresh then brings about the
    // Draw that replays it.
    m_bClickPending = true;
    m_nClickX = x - content.left;
    m_nClickY = y - content.top;
    Refresh();
    return true;
}

bool CGXListBox::OnLButtonUp(unsigned flags, int x, int y)
{
    const unsigned activate = m_pGrid->GetParam() ? m_pGrid->GetParam()->m_wActivateCell : 0;
    // A single click starts editing only if one of the low three bits of m_wActivateCell is set;
    // OnLButtonDblClk tests bit 8 instead. Without a parameter object neither click does.
    if (!m_bInit || (activate & 7) == 0)
        return true;
    // In a cell that is already active the click goes straight to the base, and only a refused
    // start of editing gives false.
    if (!m_bActive && !Activate(flags, x, y))
        return false;
    CGXControl::OnLButtonUp(flags, x, y);
    return true;
}

bool CGXListBox::OnLButtonDblClk(unsigned flags, int x, int y)
{
    const unsigned activate = m_pGrid->GetParam() ? m_pGrid->GetParam()->m_wActivateCell : 0;
    if (!m_bInit || m_bActive || !(activate & 8))
        return CGXControl::OnLButtonDblClk(flags, x, y);
    if (!Activate(flags, x, y))
        return false;
    CGXControl::OnLButtonDblClk(flags, x, y);
    return true;
}

bool CGXListBox::ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags)
{
    // OnStartEditing stands last so that it is asked only when a key press could really open the
    // list, not for other messages or without a window.
    if (!m_bInit || message != GX_WM_KEYDOWN || !m_pList || !OnStartEditing())
        return false;
    GetCachedStyle();
    SetActive(true);
    CGXControl::ProcessKeys(message, key, repeat, flags);
    // The list appears only when Draw runs, so a repaint is requested where ScrollCellInView
    // returns false.
    if (!m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false))
        Refresh();
    return true;
}

bool CGXListBox::OnListKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    if (!m_bInit)
        return false;
    const bool ctrl = GridWnd() && GridWnd()->IsKeyDown(static_cast<int>(platform::VK_CONTROL));
    // A key with Alt (and without Ctrl) is a system key: the grid is offered it as one (Alt+Backspace
    // undoes); the list itself takes no system key, so it never moves the selection as a pick.
    if (!ctrl && GridWnd() && GridWnd()->IsKeyDown(static_cast<int>(platform::VK_MENU))) {
        m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_SYSKEYDOWN, key, repeat, flags);
        return true;
    }
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    // With Ctrl held every key goes to the grid, otherwise only the codes listed here. For the
    // rest, false leaves the key to the list, which can then move its selection.
    const bool toGrid = ctrl || key == 9 || key == 13 || key == 27 || key == 37 || key == 39 || key == 46 ||
                        (key >= 112 && key <= 135);
    if (!toGrid)
        return false;
    m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_KEYDOWN, key, repeat, flags);
    return true;
}

void CGXListBox::OnListSelChange()
{
    // Selection changes in an inactive or read-only cell are ignored, so Store does not write
    // them.
    if (!m_bInit || !m_bActive || IsReadOnly())
        return;
    m_bModified = true;
    OnModifyCell();
}
