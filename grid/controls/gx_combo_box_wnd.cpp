/*
 * Runs a grid cell as a real combo-box window while it is being edited and as plain painted text
 * with a small button otherwise. Init loads the cell's choice list and value into the combo,
 * SetActive marks the start of editing, and the next Draw moves the window over the cell and shows
 * it. Keys, clicks and the combo's notifications change its text or selection and set m_bModified;
 * Store then writes GetValue's result back to the grid. m_nIndexValue decides what a value is:
 * below zero it is the text, otherwise the selected line's index plus that base. CreateComboWindow
 * has to succeed first, since without m_pCombo the control cannot become active.
 */
#include "grid/controls/gx_combo_box_wnd.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <strings.h>

#include "grid/controls/gx_edit_control.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_child.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_edit_box.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"

const CGXControlClass GXControlClassCGXComboBoxWnd{"CGXComboBoxWnd", &GXControlClassCGXStatic};

namespace {
// Virtual key codes for the key handlers below. VK_CONTROL is not handled as a key of its own but
// polled through IsKeyDown.
constexpr unsigned VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35,
                   VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_DELETE = 46,
                   VK_CONTROL = 0x11;
} // namespace

CGXComboBoxWnd::CGXComboBoxWnd(CGXGridCore* grid) : CGXStatic(grid)
{
    AddChild(m_pButton = new CGXComboBoxWndButton(this));
}

CGXComboBoxWnd::~CGXComboBoxWnd() = default;

// Needs the grid's window: without one no combo is made and the result is false. The control can
// still paint its cells then, but SetActive(true) leaves it inactive.
bool CGXComboBoxWnd::CreateComboWindow(std::uint32_t style, unsigned id)
{
    m_dwStyle = style;
    m_nComboId = id;
    // Owner-drawn items need not be text, so ReplaceAll and FindText refuse to work when this is
    // false.
    m_bPlainStrings = !IsOwnerDrawn();
    if (GridWnd())
        m_pCombo = GXCreateComboWindow(*GridWnd(), this, (style & 3) == platform::CBS_DROPDOWNLIST);
    if (m_pCombo)
        m_pCombo->SetOwnerDraw(IsOwnerDrawn(), id);
    return m_pCombo != nullptr;
}

void CGXComboBoxWnd::DrawItem(GXDrawItemStruct&) {}

void CGXComboBoxWnd::MeasureItem(GXMeasureItemStruct&) {}

// Treats all items as equal, so it imposes no order of its own.
int CGXComboBoxWnd::CompareItem(const GXCompareItemStruct&)
{
    return 0;
}

// Returns false for a combo that is not owner-drawn, which tells the caller that the item was not
// drawn here. Otherwise the item is completed with this control's window and the data kept in
// m_itemData before DrawItem sees it.
bool CGXComboBoxWnd::OnComboDrawItem(GXDrawItemStruct& item)
{
    if (!IsOwnerDrawn())
        return false;
    item.hwndItem = GetWndPtr();
    // A negative itemID stands for no item, so itemData is then left as it came.
    if (item.itemID >= 0)
        item.itemData = GetItemData(item.itemID);
    DrawItem(item);
    return true;
}

bool CGXComboBoxWnd::OnComboMeasureItem(GXMeasureItemStruct& item)
{
    if (!IsOwnerDrawn())
        return false;
    if (item.itemID >= 0)
        item.itemData = GetItemData(item.itemID);
    MeasureItem(item);
    return true;
}

// Item data lives in m_itemData, beside the combo's lines, and grows only when needed: setting
// index 3 on an empty vector makes four entries, the first three 0. Returns 0 on success and -1
// for an index outside the combo's present lines.
int CGXComboBoxWnd::SetItemData(int index, std::uintptr_t data)
{
    if (!m_pCombo || index < 0 || index >= m_pCombo->GetCount())
        return -1;
    if (m_itemData.size() <= static_cast<std::size_t>(index))
        m_itemData.resize(static_cast<std::size_t>(index) + 1, 0);
    m_itemData[static_cast<std::size_t>(index)] = data;
    return 0;
}

std::uintptr_t CGXComboBoxWnd::GetItemData(int index) const
{
    // An index with no line gives all bits set, while a line whose data was never set gives 0, so
    // callers can tell the two apart.
    if (!m_pCombo || index < 0 || index >= m_pCombo->GetCount())
        return ~std::uintptr_t{0};
    return static_cast<std::size_t>(index) < m_itemData.size() ? m_itemData[static_cast<std::size_t>(index)] : 0;
}

// Only marks the state; the window itself appears in the next Draw, so callers follow this with
// Refresh or a scroll that repaints. The cached style is released only on the change from inactive
// to active, not when an active cell is activated again.
void CGXComboBoxWnd::SetActive(bool active)
{
    const bool was = m_bActive;
    m_bActive = active && m_pCombo;
    if (!was && m_bActive)
        FreeStyle(true);
}

// Binds the control to a cell: refills the list, loads the stored value and decides whether
// editing starts at once. The list must be filled before SetValue, which looks the value up in it.
void CGXComboBoxWnd::Init(ROWCOL row, ROWCOL col)
{
    // TextHeight keeps its first measurement, so it is cleared here to let the new cell's font be
    // measured.
    m_nTextHeight = 0;
    CGXControl::Init(row, col);
    if (m_pCombo)
        SetEditSel(0, -1);
    // While inactive, OnComboSelChange and OnComboEditChange return at once, so loading the value
    // below cannot count as an edit.
    SetActive(false);
    const CGXStyle& style = GetCachedStyle();
    if (m_pCombo && m_bFillWithChoiceList) {
        m_pCombo->ResetContent();
        // The data is matched to lines by index and has to go together with the old lines.
        m_itemData.clear();
        // A copy, because GXExtractLine takes each line off the front of the string until nothing
        // is left.
        std::string rest = style.GetChoiceList(), line;
        while (!rest.empty()) {
            GXExtractLine(rest, line);
            m_pCombo->AddString(line);
        }
    }
    SetValue(style.GetValue());
    const unsigned activate = m_pGrid->GetParam() ? m_pGrid->GetParam()->m_wActivateCell : 0;
    // With bit 4 set, a cell is ready for editing as soon as it becomes the control's cell,
    // provided OnStartEditing agrees.
    if ((activate & 4) && OnStartEditing())
        SetActive(true);
    // Cleared after the value is loaded, so that Store writes nothing until the user changes
    // something.
    m_bModified = false;
    InitChildrenAtCell();
    if (!m_bActive)
        m_pButton->Refresh();
}

// --- values ---

std::string CGXComboBoxWnd::GetComboText() const
{
    if (!m_pCombo)
        return {};
    if (!m_pCombo->IsDropDownList()) {
        const std::string edit = m_pCombo->GetEditText();
        if (!edit.empty())
            return edit;
    }
    const int sel = m_pCombo->GetCurSel();
    return sel >= 0 ? m_pCombo->GetLBText(sel) : std::string();
}

void CGXComboBoxWnd::SetValue(const std::string& text)
{
    if (!m_pCombo)
        return;
    bool shown = false;
    if (m_nIndexValue < 0) {
        const int found = text.empty() ? -1 : GXComboFind(*m_pCombo, -1, text, false);
        m_pCombo->SetCurSel(found);
        shown = found >= 0;
    } else {
        shown = !text.empty() && m_pCombo->SetCurSel(std::atoi(text.c_str()) - m_nIndexValue) >= 0;
        if (!shown)
            m_pCombo->SetCurSel(-1);
    }
    // An edit part shows the full line that was found; a value that fits no line is shown as it is
    // rather than lost.
    if (!m_pCombo->IsDropDownList())
        m_pCombo->SetEditText(shown ? m_pCombo->GetLBText(m_pCombo->GetCurSel()) : text);
    SetEditSel(0, -1);
}

bool CGXComboBoxWnd::GetValue(std::string& text)
{
    if (!m_bInit || !m_pCombo)
        return false;
    if (m_nIndexValue < 0) {
        text = GetComboText();
        return true;
    }
    const int sel = m_pCombo->GetCurSel();
    text = sel >= 0 ? std::to_string(sel + m_nIndexValue) : std::string();
    return true;
}

bool CGXComboBoxWnd::GetCurrentText(std::string& text)
{
    text.clear();
    if (!m_bInit)
        return false;
    text = GetComboText();
    return true;
}

// Changes the text as an edit by the user would, marking the cell modified. Text refused by
// ValidateString leaves the content and m_bModified alone, though the cell has become active by
// then.
void CGXComboBoxWnd::SetCurrentText(const std::string& text)
{
    if (!m_bInit || !m_pCombo)
        return;
    if (!m_bActive)
        SetActive(true);
    if (!ValidateString(text))
        return;
    if (!m_pCombo->IsDropDownList())
        m_pCombo->SetEditText(text);
    else
        m_pCombo->SetCurSel(GXComboFind(*m_pCombo, -1, text, false));
    m_bModified = true;
    OnModifyCell();
}

// Turns a stored index into the line it stands for, when the style has a choice list and lines are
// to be shown. In the other modes the stored value itself is passed on to the base class.
bool CGXComboBoxWnd::GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                                    const CGXStyle& style)
{
    if (!(m_nIndexValue >= 0 && m_bDispChoice && m_bFillWithChoiceList && style.Includes(GX_CHOICELIST)))
        return CGXStatic::GetControlText(text, row, col, value, style);
    const std::string& raw = value ? *value : style.GetValue();
    if (raw.empty()) {
        text.clear();
        return false;
    }
    int index = static_cast<short>(std::atoi(raw.c_str()));
    if (index != -1)
        index -= m_nIndexValue;
    std::string line;
    GetChoiceListItem(line, style.GetChoiceList(), index);
    return CGXStatic::GetControlText(text, row, col, &line, style);
}

// Only index mode with shown lines restricts the text, since text that fits no line has no index
// to store. Empty text passes, as it clears the cell; with an empty choice list every other text
// is refused.
bool CGXComboBoxWnd::ValidateString(const std::string& text)
{
    if (!(m_nIndexValue >= 0 && m_bDispChoice && m_bFillWithChoiceList) || text.empty())
        return true;
    if (!m_bInit)
        return true;
    const std::string& choices = GetCachedStyle().GetChoiceList();
    std::string line;
    return !choices.empty() && FindStringInChoiceList(line, text, choices, false) >= 0;
}

// Turns text as shown into the value to store, the counterpart of GetControlText. It always
// returns true; whether a line was found shows only in the text handed back.
bool CGXComboBoxWnd::ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col,
                                               const CGXStyle* style)
{
    const int base = m_bDispChoice && m_nIndexValue < 0 ? -1 : m_nIndexValue;
    if (m_nIndexValue < 0 && !m_bDispChoice)
        return true;
    CGXStyle composed;
    if (!style) {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        style = &composed;
    }
    if (!m_bFillWithChoiceList || !style->Includes(GX_CHOICELIST))
        return true;
    std::string line;
    const int index = FindStringInChoiceList(line, text, style->GetChoiceList(), false);
    // With lines A, B and C and base 1, "B" is found at 1 and becomes "2", while text that fits no
    // line becomes an empty value. When lines are not displayed, the matching line replaces the
    // text and unmatched text stays as typed.
    if (m_bDispChoice)
        text = index >= 0 ? std::to_string(index + base) : std::string();
    else if (index >= 0)
        text = line;
    return true;
}

// Writes the edit back to the grid. True also covers the cases with nothing to write, so false
// means that SetValueRange refused the value.
bool CGXComboBoxWnd::Store()
{
    if (!m_bInit)
        return true;
    // A read-only cell is loaded again from the grid, dropping whatever the combo shows; with
    // m_bModified cleared, the check below then ends the call.
    if (IsReadOnly()) {
        Init(m_nRow, m_nCol);
        m_bModified = false;
        Refresh();
    }
    std::string value;
    if (!m_bModified || !GetValue(value))
        return true;
    SetActive(false);
    const bool ok = m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), value);
    // After a refused write the flag stays set, so a later Store tries again.
    if (ok)
        m_bModified = false;
    return ok;
}

// --- layout and drawing ---

GXRect CGXComboBoxWnd::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    GXRect r = CGXControl::GetCellRect(row, col, rect, style);
    if (m_pGrid->IsCurrentCell(row, col)) {
        if (!(m_bActive && IsInitCell(row, col))) {
            r.right -= 15;
            r.left += 2;
        }
        return r;
    }
    r.left += 2;
    // A cell other than the current one may use the button's space only if the setting asks for it
    // and buttons are not displayed in every cell.
    if (!(m_bReserveOnlyWhereShown && !m_bDispBtn))
        r.right -= 15;
    return r;
}

platform::Size CGXComboBoxWnd::AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    // Covers the 17 pixels that GetCellRect takes from the width and leaves 2 to spare.
    size.cx += 19;
    return CGXStatic::AddBorders(size, row, col, style);
}

// Measures once and then returns the same height, whatever style is passed, until Init clears it.
// Stays 0 without a window or when the font cannot be measured, and is then tried again on the
// next call.
int CGXComboBoxWnd::TextHeight(const CGXStyle& style)
{
    if (m_nTextHeight == 0 && GridWnd()) {
        GXTextMetrics tm;
        if (GridWnd()->GetFontMetrics(style.GetFont(), m_pGrid->GetZoom(), tm))
            m_nTextHeight = tm.lineHeight;
    }
    return m_nTextHeight;
}

void CGXComboBoxWnd::OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect)
{
    // For a cell from 100 to 160 the button spans 144 to 159. In a cell narrower than the button,
    // the left edge stops one pixel inside the cell.
    GXRect button{std::max(rect.left + 1, rect.right - 16), rect.top, rect.right - 1, rect.bottom - 1};
    CGXStyle composed;
    const CGXStyle* style = nullptr;
    // Composing a style costs time, so it is done only for cells whose button is displayed; the
    // control's own cell has its style cached. Without a style the button keeps the cell's full
    // height.
    if (m_bFitToText) {
        if (IsInitCell(row, col))
            style = &GetCachedStyle();
        else if (m_bDispBtn) {
            m_pGrid->ComposeStyleRowCol(row, col, &composed);
            style = &composed;
        }
    }
    if (style)
        PlaceLikeTheButton(button, rect, *style);
    m_pButton->SetRect(button);
}

// Gives r the height of one text line plus borders, placed by the vertical alignment; r.top must
// equal cell.top on entry. With a cell 40 high, text height 16 and border 1, h is 18, and centring
// puts r from 10 to 29 below the cell's top.
void CGXComboBoxWnd::PlaceLikeTheButton(GXRect& r, const GXRect& cell, const CGXStyle& style)
{
    const int height = cell.Height();
    // The text height is capped by the cell's, so that a low row does not make the rectangle
    // overflow.
    const int h = std::min(TextHeight(style) + 2, height - 2 * m_nBorder);
    const unsigned v = style.Includes(GX_VERTALIGN) ? style.GetVerticalAlignment() : 0;
    if (v == platform::DT_VCENTER)
        r.top += (height - h) / 2 - m_nBorder;
    else if (v == platform::DT_BOTTOM)
        r.top = cell.bottom - 2 * m_nBorder - h;
    r.bottom = r.top + 2 * m_nBorder + h - 1;
}

// The larger of the cell's own text and the widest choice line, so the cell still fits after
// another line is picked. An owner-drawn combo reports no size, as its items cannot be measured as
// text.
platform::Size CGXComboBoxWnd::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                        const CGXStyle& style, const CGXStyle* standard, bool vertical)
{
    if (IsOwnerDrawn())
        return {0, 0};
    const platform::Size text = CGXStatic::CalcSize(dc, row, col, style, standard, vertical);
    const platform::Font old = LoadFont(dc, style);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    platform::Size own{0, tm.height + tm.externalLeading + 2 + (m_bKeepCellHeight ? 2 * m_nBorder : 0)};
    if (m_bFillWithChoiceList && style.Includes(GX_CHOICELIST)) {
        std::string rest = style.GetChoiceList(), line;
        while (!rest.empty()) {
            GXExtractLine(rest, line);
            own.cx = std::max(own.cx, dc.GetTextExtent(line).cx);
        }
    }
    // The caller's font goes back as soon as the lines are measured.
    dc.SelectFont(old);
    own = AddBorders(own, row, col, style);
    return {std::max(text.cx, own.cx), std::max(text.cy, own.cy)};
}

void CGXComboBoxWnd::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                          const CGXStyle& style, const CGXStyle* standard)
{
    // The window is used only for the active cell on screen. Every other case, printing included,
    // is painted as text or by DrawItem, followed by the button.
    if (!(IsInitCell(row, col) && m_bActive && !m_pGrid->IsPrinting() && m_pCombo)) {
        // Called for its side effect: the height is cached with this cell's style before the
        // button is placed from it.
        if (m_bFitToText)
            TextHeight(style);
        if (IsOwnerDrawn())
            DrawOwnerDrawnCell(dc, rect, row, col, style);
        else
            CGXStatic::Draw(dc, rect, row, col, style, standard);
        DrawChildren(dc, rect, row, col, style);
        return;
    }
    DrawBackground(dc, rect, style, true);
    GXRect r = GetComboWindowRect(CGXControl::GetCellRect(row, col, &rect, &style));
    GXTextMetrics tm;
    const bool metrics = GridWnd() && GridWnd()->GetFontMetrics(style.GetFont(), m_pGrid->GetZoom(), tm);
    const int lineHeight = metrics ? tm.lineHeight : 16;
    if (m_bFitToText) {
        // The window takes the text's height, placed by the vertical alignment.
        const int h = std::min((metrics ? tm.lineHeight : 14) + 2, r.Height());
        const unsigned v = style.Includes(GX_VERTALIGN) ? style.GetVerticalAlignment() : 0;
        if (v == platform::DT_VCENTER)
            r.top += (r.Height() - h) / 2;
        else if (v == platform::DT_BOTTOM)
            r.top = r.bottom - h - 2;
        r.bottom = r.top + h;
        // The window grows by the border on both sides here, so the text keeps its line height
        // inside the frame.
        if (!m_bKeepCellHeight) {
            r.top -= m_nBorder;
            r.bottom += m_nBorder;
        }
    }
    AddExcludeRect(r);
    // The list shows at most 8 lines and shrinks to fit a shorter one.
    m_nListRows = std::min(m_pCombo->GetCount(), 8);
    // m_comboRect covers the closed window plus the room for its open list, unlike r, which is the
    // closed window alone.
    m_comboRect = r;
    m_comboRect.bottom += GetDropDownRoom(m_nListRows, lineHeight);
    m_pCombo->SetCellFont(style.GetFont(), m_pGrid->GetZoom());
    m_pCombo->SetReadOnly(IsReadOnly());
    m_pCombo->Move(r, m_nListRows);
    // Over a block partly scrolled under the frozen rows or columns only its part in view shows.
    m_pCombo->ShowOnly(ShownPartOfWindow(row, col, r));
    // Runs on the first draw after activation only. Later draws just move the visible window, so
    // they neither reset the text limit nor take the focus again.
    if (!m_pCombo->IsVisible()) {
        // The style's maximum length limits the typed text; without one there is no limit.
        m_pCombo->LimitText(style.Includes(GX_MAXLENGTH) ? static_cast<int>(style.GetMaxLength()) : 0);
        m_pCombo->Show(true);
        if (GridWnd() && GridWnd()->HasFocus()) {
            // Focus moves from the grid to its own combo here, which must not be treated as the
            // user leaving the grid. The former flag is put back rather than false, so nested
            // calls keep their setting.
            const bool ignored = m_pGrid->IsIgnoringFocusChange();
            m_pGrid->SetIgnoreFocusChange(true);
            m_pCombo->SetFocus();
            m_pGrid->SetIgnoreFocusChange(ignored);
        }
    }
}

// Paints an inactive owner-drawn cell by handing DrawItem the same structure that the combo would
// send for a list item.
void CGXComboBoxWnd::DrawOwnerDrawnCell(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                                        const CGXStyle& style)
{
    DrawBackground(dc, rect, style, true);
    const GXRect cell = GetCellRect(row, col, &rect, &style);
    GXRect item = cell;
    if (m_bFitToText)
        PlaceLikeTheButton(item, cell, style);
    const bool frame3d = style.Includes(GX_DRAW3DFRAME) && style.GetDraw3dFrame() != 0;
    if (!m_pGrid->IsPrinting() && !frame3d && m_bFramedItems) {
        GXDraw3dRectEx(dc, platform::Rect{item.left, item.top, item.right, item.bottom}, 1, 0x000000, 0xFFFFFF);
        item.left += 2;
        item.top += 2;
        item.right -= 2;
        item.bottom -= 2;
    }
    // The cell's value is read as the item number; without a value, item 0 is drawn. strtol may
    // return more than an int holds, so the number is clamped before the cast.
    int index = 0;
    if (style.Includes(GX_VALUE)) {
        const long n = std::strtol(style.GetValue().c_str(), nullptr, 10);
        index = static_cast<int>(std::clamp<long>(n, INT32_MIN, INT32_MAX));
    }
    GXDrawItemStruct draw;
    draw.CtlType = platform::ODT_COMBOBOX;
    draw.CtlID = m_nComboId;
    draw.itemID = index;
    draw.itemAction = platform::ODA_DRAWENTIRE;
    draw.itemState = platform::ODS_SELECTED;
    draw.hwndItem = GetWndPtr();
    draw.hDC = &dc;
    draw.rcItem = item;
    // For an index past the last line this is all bits set, which a DrawItem override must expect.
    draw.itemData = GetItemData(index);
    DrawItem(draw);
}

void CGXComboBoxWnd::Hide()
{
    if (!m_pCombo || !m_pCombo->IsVisible())
        return;
    const bool ignored = m_pGrid->IsIgnoringFocusChange();
    m_pGrid->SetIgnoreFocusChange(true);
    // Asked before the window is hidden, since a hidden window no longer tells whether it had the
    // focus. Only then does the focus return to the grid.
    const bool focus = m_pCombo->HasFocus();
    m_pCombo->ShowDropDown(false);
    m_pCombo->Show(false);
    if (focus && GridWnd())
        GridWnd()->SetFocus();
    m_pGrid->SetIgnoreFocusChange(ignored);
}

// --- keys ---

bool CGXComboBoxWnd::ProcessComboKey(unsigned key)
{
    if (!m_bInit || !m_pCombo)
        return false;
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    // Returns true whatever ProcessKeys answers, so a key sent to the grid does not reach the
    // combo as well.
    auto grid = [&] { return m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_KEYDOWN, key, 1, 0), true; };
    if (GridWnd() && GridWnd()->IsKeyDown(VK_CONTROL))
        return grid();
    const bool list = m_pCombo->IsDropDownList();
    const bool dropped = m_pCombo->GetDroppedState();
    int start = 0, end = 0;
    GetEditSel(start, end);
    switch (key) {
    case VK_TAB:
    case VK_ESCAPE:
        return grid();
    case VK_RETURN:
        // With the list open, the first Return only closes it; the next one goes to the grid.
        if (dropped) {
            m_pCombo->ShowDropDown(false);
            return true;
        }
        return grid();
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // Up, Down and the page keys move through an open list; with the list closed they move
        // between cells unless m_bWantArrowKeys keeps them here.
        return m_bWantArrowKeys || dropped ? false : grid();
    case VK_LEFT:
        if (m_bWantArrowKeys || dropped)
            return false;
        // Left leaves the cell only when the selection starts at the beginning of the text, and
        // Right below only when it ends at the end. Without an edit part there is no caret to
        // move, so both leave at once.
        return list || start <= 0 ? grid() : false;
    case VK_RIGHT:
        if (m_bWantArrowKeys || dropped)
            return false;
        return list || end >= GXEditLength(GetComboText()) ? grid() : false;
    case VK_DELETE:
        // Without an edit part, Delete empties the whole cell. Editing is ended and m_bModified
        // cleared first, so that Store does not write the old selection over the emptied cell.
        if (list) {
            SetActive(false);
            m_bModified = false;
            m_pGrid->SetControlTextRowCol(m_nRow, m_nCol, std::string(), GX_UPDATENOW, nullptr);
            Refresh();
            return true;
        }
        return false;
    default:
        // F1 to F24. Unlike the keys above, the grid's answer counts, so one that it does not use
        // still reaches the combo.
        if (key >= 112 && key <= 135)
            return m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_KEYDOWN, key, 1, 0);
        return false;
    }
}

// Home and End pressed in the grid open the cell with the caret at the start or end of its text.
// With Ctrl held they are left to the grid.
bool CGXComboBoxWnd::OnGridKeyDown(unsigned key, unsigned, unsigned)
{
    if (!m_pCombo || (key != VK_HOME && key != VK_END) || (GridWnd() && GridWnd()->IsKeyDown(VK_CONTROL)))
        return false;
    if (!OnStartEditing())
        return false;
    if (!IsInitCell(m_nRow, m_nCol))
        Init(m_nRow, m_nCol);
    SetActive(true);
    const int at = key == VK_HOME ? 0 : GXEditLength(GetComboText());
    SetEditSel(at, at);
    // A repaint is needed in either case, because Draw is what shows the window; Refresh does it
    // when no scroll took place.
    if (!m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false))
        Refresh();
    return true;
}

// Alt+Down opens the list, starting the edit first if necessary.
bool CGXComboBoxWnd::OnGridSysKeyDown(unsigned key, unsigned, unsigned)
{
    if (key != VK_DOWN || !m_pCombo || !OnStartEditing())
        return false;
    SetActive(true);
    if (!m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false))
        Refresh();
    // Forces the pending paint, so that Draw has placed and shown the window before its list is
    // opened.
    if (GridWnd())
        GridWnd()->UpdateWindow();
    m_pCombo->ShowDropDown(true);
    return true;
}

bool CGXComboBoxWnd::OnGridChar(const std::string& text, unsigned repeat, unsigned flags)
{
    // Single control characters and DEL are not text to enter and go to the base class. A longer
    // string is always taken as typed text.
    if (text.empty() || (text.size() == 1 && (static_cast<unsigned char>(text[0]) < 32 || text[0] == 127)))
        return CGXStatic::OnGridChar(text, repeat, flags);
    return OnGridCharString(text, repeat, flags);
}

// The first character typed starts the edit and replaces the cell's content; later ones are
// inserted at the selection.
bool CGXComboBoxWnd::OnGridCharString(const std::string& text, unsigned, unsigned)
{
    if (IsReadOnly() || !m_pCombo)
        return false;
    if (!m_bActive) {
        if (!OnStartEditing())
            return false;
        SetActive(true);
        if (m_pCombo->IsDropDownList()) {
            // Typing a letter again steps to the next item with that beginning.
            const int current = GXComboFind(*m_pCombo, -1, GetComboText(), true);
            // With Apple, Avocado and Banana listed and Apple selected, "A" selects Avocado. When
            // no later line fits, the search starts again at the top.
            int next = GXComboFind(*m_pCombo, current, text, false);
            if (next < 0)
                next = GXComboFind(*m_pCombo, -1, text, false);
            if (next >= 0)
                m_pCombo->SetCurSel(next);
        } else {
            m_pCombo->SetEditText(text);
            const int at = GXEditLength(text);
            SetEditSel(at, at);
        }
        m_bModified = true;
        OnModifyCell();
        Refresh();
        return true;
    }
    if (!m_pCombo->IsDropDownList()) {
        std::string now = m_pCombo->GetEditText();
        // The selected part is replaced: "abcd" with "bc" selected and "X" typed becomes "aXd",
        // with the caret after the X.
        std::size_t a = 0, b = 0;
        GetEditSelBytes(now, a, b);
        now.replace(a, b - a, text);
        SetCurrentText(now);
        SetEditSelBytes(now, a + text.size(), a + text.size());
    }
    return true;
}

// --- mouse ---

bool CGXComboBoxWnd::ActivateAndOpen()
{
    if (!m_bActive) {
        if (!OnStartEditing())
            return false;
        SetActive(true);
        Refresh();
    }
    if (m_pCombo && m_pCombo->IsDropDownList() && m_bDropOnClick && !m_pCombo->GetDroppedState()) {
        // The combo box opens its list as on a click of its own.
        if (GridWnd())
            GridWnd()->UpdateWindow();
        m_pCombo->PostClick(0, 0);
    }
    return true;
}

// Gives the combo a click 5 pixels inside the place of the button, counted from the cell's corner:
// a cell at 100 with its button at 144 gives x = 49.
void CGXComboBoxWnd::PostArrowClick(const GXRect& button)
{
    if (!m_pCombo)
        return;
    const GXRect cell = CGXControl::GetCellRect(m_nRow, m_nCol);
    m_pCombo->PostClick(button.left - cell.left + 5, button.top - cell.top + 5);
}

bool CGXComboBoxWnd::OnLButtonUp(unsigned flags, int x, int y)
{
    const unsigned activate = m_pGrid->GetParam() ? m_pGrid->GetParam()->m_wActivateCell : 0;
    // Any of the bits 1, 2 and 4 lets a single click start the edit; the double click below needs
    // bit 8 and an inactive cell.
    if (!(m_pGrid->GetHitState() & 2) && (activate & (1 | 2 | 4)) && m_bInit) {
        ActivateAndOpen();
        CGXStatic::OnLButtonUp(flags, x, y);
        return true;
    }
    return CGXStatic::OnLButtonUp(flags, x, y);
}

bool CGXComboBoxWnd::OnLButtonDblClk(unsigned flags, int x, int y)
{
    const unsigned activate = m_pGrid->GetParam() ? m_pGrid->GetParam()->m_wActivateCell : 0;
    if (!m_bActive && (activate & 8) && m_bInit) {
        ActivateAndOpen();
        CGXStatic::OnLButtonDblClk(flags, x, y);
        return true;
    }
    return CGXStatic::OnLButtonDblClk(flags, x, y);
}

void CGXComboBoxWnd::OnClickedButton(CGXChild* child)
{
    if (!(m_bActive && m_pCombo && m_pCombo->IsDropDownList() && m_bDropOnClick)) {
        // Where the button was, the combo box's own arrow lies once it covers the cell.
        const GXRect button = m_pButton->GetRect();
        if (!m_bActive) {
            if (!OnStartEditing())
                return;
            SetActive(true);
            Refresh();
        }
        if (m_pCombo && !m_pCombo->GetDroppedState() && m_bDropOnClick) {
            if (GridWnd())
                GridWnd()->UpdateWindow();
            PostArrowClick(button);
        }
    }
    CGXControl::OnClickedButton(child);
}

// --- notifications ---

void CGXComboBoxWnd::OnComboSelChange()
{
    if (!m_bActive)
        return;
    if (IsReadOnly()) {
        // A read-only combo can still be opened and browsed, so the pick is undone with the
        // selection saved when the list opened.
        m_pCombo->SetCurSel(m_nSavedSel);
        return;
    }
    m_bModified = true;
    OnModifyCell();
}

void CGXComboBoxWnd::OnComboEditChange()
{
    if (!m_bActive)
        return;
    if (IsReadOnly()) {
        m_pCombo->SetEditText(m_sSavedText);
        return;
    }
    m_bModified = true;
    OnModifyCell();
}

// Saves selection and text as they were before browsing, so that a read-only cell can be put back.
// m_bDropDownCell tells the grid that a list is open.
void CGXComboBoxWnd::OnComboDropDown()
{
    m_pGrid->m_bDropDownCell = true;
    m_nSavedSel = m_pCombo ? m_pCombo->GetCurSel() : -1;
    m_sSavedText = GetComboText();
}

void CGXComboBoxWnd::OnComboCloseUp()
{
    // Cleared before any return, so the flag does not outlive the list even if the cell has become
    // inactive meanwhile.
    m_pGrid->m_bDropDownCell = false;
    if (!m_bActive || !m_pCombo)
        return;
    if (IsReadOnly()) {
        m_pCombo->SetCurSel(m_nSavedSel);
        if (!m_pCombo->IsDropDownList())
            m_pCombo->SetEditText(m_sSavedText);
    } else if (m_bModified) {
        OnModifyCell();
    }
}

// --- find and replace ---

bool CGXComboBoxWnd::ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col)
{
    if (!m_bPlainStrings)
        return false;
    std::string text;
    const bool active = IsInitCell(row, col) && m_bActive;
    CGXStyle composed;
    if (active)
        text = GetComboText();
    else {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        GetControlText(text, row, col, nullptr, composed);
    }
    // The result grows in a string of its own, however long the cell's text and the replacement.
    int count = 0;
    const std::string replaced =
        CGXEditControl::ReplaceAllText(text, state.strFindUpper, state.strReplace, state.bCase, 0, &count);
    // Without a match nothing is written and the cell keeps its value.
    if (count == 0)
        return false;
    return m_pGrid->SetValueRange(CGXRange(row, col, row, col), replaced, gxOverride, GX_UPDATENOW);
}

// Searches from the selection in the active cell and from the start of the shown text in any
// other. With select set, the match is also brought into view and selected.
bool CGXComboBoxWnd::FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool current,
                              bool select)
{
    if (state.strFindUpper.empty() || !m_pCombo || !m_bPlainStrings)
        return false;
    // strFindUpper must already be in upper case when bCase is off, as only the cell's text is
    // converted here. The conversion goes byte by byte and keeps the length, so a hit's offset is
    // valid in the original text too.
    auto upper = [&](std::string text) {
        if (!state.bCase)
            for (char& c : text)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    if (IsInitCell(row, col) && m_bActive) {
        const std::string text = GetComboText();
        std::size_t from = 0, to = 0;
        GetEditSelBytes(text, from, to);
        // Steps past the match already selected: in "abab" with the first "ab" selected, the
        // search starts at 1 and finds 2. With current set it would find 0 again.
        if (!current)
            ++from;
        const std::string hay = upper(text);
        const std::size_t hit = from > hay.size() ? std::string::npos : hay.find(state.strFindUpper, from);
        if (hit == std::string::npos)
            return false;
        if (select) {
            m_pGrid->ScrollCellInView(row, col, GX_UPDATENOW, false);
            SetEditSelBytes(text, hit, hit + state.strFindUpper.size());
        }
        return true;
    }
    CGXStyle composed;
    m_pGrid->ComposeStyleRowCol(row, col, &composed);
    std::string text;
    GetControlText(text, row, col, nullptr, composed);
    const std::size_t hit = upper(text).find(state.strFindUpper);
    if (hit == std::string::npos)
        return false;
    if (select) {
        m_pGrid->ScrollCellInView(row, col, GX_UPDATENOW, false);
        m_pGrid->SetCurrentCell(row, col, GX_SMART | GX_CC_NOFOCUS);
        // Checked again after the move, because only a control now set to this cell can show the
        // selection.
        if (IsInitCell(row, col)) {
            SetActive(true);
            Refresh();
            SetEditSelBytes(GetComboText(), hit, hit + state.strFindUpper.size());
        }
    }
    return true;
}

// Replaces the selection and leaves the new text selected: "abcd" with "bc" replaced by "XY"
// becomes "aXYd" with bytes 1 to 3 selected.
bool CGXComboBoxWnd::ReplaceSel(const std::string& text)
{
    if (IsReadOnly())
        return false;
    if (!m_bActive || !m_pCombo)
        return CGXStatic::ReplaceSel(text);
    std::string now = GetComboText();
    std::size_t a = 0, b = 0;
    GetEditSelBytes(now, a, b);
    now.replace(a, b - a, text);
    SetCurrentText(now);
    SetEditSelBytes(now, a, a + text.size());
    return true;
}

bool CGXComboBoxWnd::GetSelectedText(std::string& text)
{
    text.clear();
    if (!m_bInit)
        return false;
    if (!m_bActive || !m_pCombo) {
        return GetControlText(text, m_nRow, m_nCol, nullptr, GetCachedStyle());
    }
    // This mode shows the index rather than the line, so the number is returned whole and the edit
    // selection plays no part.
    if (m_nIndexValue >= 0 && !m_bDispChoice) {
        const int sel = m_pCombo->GetCurSel();
        text = sel >= 0 ? std::to_string(sel + m_nIndexValue) : std::string();
        return true;
    }
    const std::string now = GetComboText();
    std::size_t a = 0, b = 0;
    GetEditSelBytes(now, a, b);
    if (b == a)
        b = now.size(); // an empty selection reads to the end
    text = now.substr(a, b - a);
    return true;
}

// Converts edit positions to byte offsets, which std::string calls need. The ends may come in
// either order, and a negative end means the end of the text: 0 and -1 on "abc" give 0 and 3.
void CGXComboBoxWnd::GetEditSelBytes(const std::string& text, std::size_t& from, std::size_t& to) const
{
    int start = 0, end = 0;
    GetEditSel(start, end);
    if (end < 0)
        end = GXEditLength(text);
    from = GXEditByteFromPos(text, std::max(0, std::min(start, end)));
    to = GXEditByteFromPos(text, std::max(start, end));
}

void CGXComboBoxWnd::SetEditSelBytes(const std::string& text, std::size_t from, std::size_t to)
{
    SetEditSel(GXEditPosFromByte(text, from), GXEditPosFromByte(text, to));
}

// The kept positions serve a combo without an edit part. A start below 0 is raised to 0, but end
// may still be -1, so callers must allow for it.
void CGXComboBoxWnd::GetEditSel(int& start, int& end) const
{
    start = m_nEditSelStart;
    end = m_nEditSelEnd;
    if (m_pCombo && !m_pCombo->IsDropDownList())
        m_pCombo->GetEditSel(start, end);
    start = std::max(start, 0);
}

void CGXComboBoxWnd::SetEditSel(int start, int end)
{
    // A drop-down-list combo has no edit part: its selection is kept here.
    if (m_pCombo && !m_pCombo->IsDropDownList())
        m_pCombo->SetEditSel(start, end);
    else {
        m_nEditSelStart = start;
        m_nEditSelEnd = end;
    }
}
