/*
 * Implements the combo box cell: an edit cell with an arrow button and a popup list, whose value
 * can be the chosen text or the position of a choice. A button click or Alt+Down leads to
 * ShowDropDown, which creates, fills and places the list; the list's messages come back through
 * OnDropDownMessage and end in OnAccept or OnClose. A set m_pDropDown marks the list as open, and
 * both closing paths take it out before destroying it. Opening and closing move the focus, so
 * these steps run with the grid ignoring focus changes and put the earlier setting back at the
 * end.
 */
#include "grid/controls/gx_combo_box.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "grid/engine/gx_child.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"
#include "platform/drawing_context.h"

const CGXControlClass GXControlClassCGXComboBox{"CGXComboBox", &GXControlClassCGXEditControl};

namespace {
constexpr unsigned VK_DOWN = 0x28;
// GetCellRect takes this width off the text area and AddBorders adds it to measured sizes. It must
// agree with OnInitChildren, whose button runs from right - 16 to right - 1.
constexpr int kButtonWidth = 15;
} // namespace

std::vector<std::string> GXChoiceLines(const std::string& choices)
{
    std::vector<std::string> lines;
    std::string rest = choices, line;
    while (!rest.empty()) {
        GXExtractLine(rest, line);
        lines.push_back(line);
    }
    return lines;
}

// The arrow button: shown in the current cell always (also while the cell is edited or its list
// is open), in other cells only when every cell shows it.
class CGXComboBox::Button : public CGXComboBoxButton {
public:
    using CGXComboBoxButton::CGXComboBoxButton;
    void Draw(platform::DrawingContext& dc, bool focused) override
    {
        auto* combo = static_cast<CGXComboBox*>(GetControl());
        const bool plain = focused && !combo->IsActive();
        GXDrawComboBoxButton(dc, *this, plain, combo->GetControlClass());
    }
};

CGXComboBox::CGXComboBox(CGXGridCore* grid, unsigned editId, unsigned listId, unsigned flags)
    : CGXEditControl(grid, editId), m_nFlags(flags), m_nListId(listId)
{
    AddChild(m_pButton = new Button(this));
}

CGXComboBox::~CGXComboBox()
{
    // Destroys an open list directly, without the focus, activation and refresh steps of OnClose.
    if (m_pDropDown) {
        GXSetPopupTransition(true);
        m_pDropDown.reset();
        GXSetPopupTransition(false);
    }
}

void CGXComboBox::SetActive(bool active)
{
    // The close is posted rather than done here, so the list still exists when this returns. The 0
    // means that OnClose is not asked to keep the focus.
    if (!active && m_pDropDown)
        m_pDropDown->PostToOwner(GX_DROPDOWN_CLOSE, 0);
    CGXEditControl::SetActive(active);
}

void CGXComboBox::Init(ROWCOL row, ROWCOL col)
{
    CGXEditControl::Init(row, col);
    InitChildrenAtCell();
    m_pButton->Refresh();
}

void CGXComboBox::Reset()
{
    // The list is closed before the base resets, so that OnClose still deals with the cell the
    // list was opened for.
    ShowDropDown(false);
    CGXEditControl::Reset();
}

GXRect CGXComboBox::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    GXRect r = CGXEditControl::GetCellRect(row, col, rect, style);
    // Room for the button is kept in general; it is given to the text only if
    // m_bReserveOnlyWhereShown is set, buttons are not shown in all cells and this cell is not the
    // current one. A cell 100 wide normally leaves 85 for text.
    if (!(m_bReserveOnlyWhereShown && !m_bDispBtn && !m_pGrid->IsCurrentCell(row, col)))
        r.right -= kButtonWidth;
    return r;
}

platform::Size CGXComboBox::AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    size.cx += kButtonWidth;
    return CGXEditControl::AddBorders(size, row, col, style);
}

int CGXComboBox::TextHeight(const CGXStyle& style)
{
    // The height is measured once and then reused. A failed measurement, or no grid window, leaves
    // 0, so the next call tries again.
    if (m_nTextHeight == 0 && GridWnd()) {
        GXTextMetrics tm;
        if (GridWnd()->GetFontMetrics(style.GetFont(), m_pGrid->GetZoom(), tm))
            m_nTextHeight = tm.lineHeight;
    }
    return m_nTextHeight;
}

void CGXComboBox::OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect)
{
    // By default the button fills the cell's height at its right edge; in a very narrow cell its
    // left side stops one pixel inside the cell.
    GXRect button{std::max(rect.left + 1, rect.right - 16), rect.top, rect.right - 1, rect.bottom - 1};
    CGXStyle composed;
    // The style stays null for a cell that is neither bound nor showing a permanent button, and
    // the default rectangle is then used as it is.
    const CGXStyle* style = nullptr;
    if (IsInitCell(row, col))
        style = &GetCachedStyle();
    else if (m_bDispBtn) {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        style = &composed;
    }
    if (style && m_bFitButtonToText) {
        const int height = rect.Height();
        // Fits the button to one line of text, limited by the cell. With a cell from 0 to 20, a
        // text height of 12 and a margin of 2, h is min(14, 16) = 14; centred, the top is 3 - 2 =
        // 1 and the bottom 1 + 4 + 14 - 1 = 18. At the bottom alignment it runs from 2 to 19.
        const int h = std::min(TextHeight(*style) + 2, height - 2 * m_nButtonMargin);
        const unsigned v = style->Includes(GX_VERTALIGN) ? style->GetVerticalAlignment() : 0;
        if (v == platform::DT_VCENTER)
            button.top += (height - h) / 2 - m_nButtonMargin;
        else if (v == platform::DT_BOTTOM)
            button.top = rect.bottom - 2 * m_nButtonMargin - h;
        button.bottom = button.top + 2 * m_nButtonMargin + h - 1;
    }
    m_pButton->SetRect(button);
}

platform::Size CGXComboBox::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                     const CGXStyle& style, const CGXStyle* standard, bool vertical)
{
    const platform::Size text = CGXEditControl::CalcSize(dc, row, col, style, standard, vertical);
    // LoadFont selects the cell's font so that the measurements below match it; the old font has
    // to be selected again before returning.
    const platform::Font old = LoadFont(dc, style);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    platform::Size own{0, 0};
    if (vertical)
        own.cy = tm.height + tm.externalLeading + 1;
    else if (m_bFillWithChoiceList)
        for (const std::string& line : GXChoiceLines(style.GetChoiceList()))
            own.cx = std::max(own.cx, dc.GetTextExtent(line).cx);
    dc.SelectFont(old);
    // The widest choice gets its own borders and button width before the comparison, so the result
    // has room for the edit text and for the choices alike.
    own = AddBorders(own, row, col, style);
    return {std::max(text.cx, own.cx), std::max(text.cy, own.cy)};
}

void CGXComboBox::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                       const CGXStyle& style, const CGXStyle* standard)
{
    // With m_bStaticInPlace the active cell is painted as static text with the edit box hidden.
    // The current value goes into a copy of the style, because the caller's style still holds the
    // stored one.
    if (IsInitCell(row, col) && m_bActive && !m_pGrid->IsPrinting() && m_bStaticInPlace) {
        CGXStyle shown(style);
        std::string value;
        GetValue(value);
        shown.SetValue(value);
        Hide();
        CGXStatic::Draw(dc, rect, row, col, shown, standard);
    } else {
        CGXEditControl::Draw(dc, rect, row, col, style, standard);
    }
    // The flag describes the cell being painted and holds just for DrawChildren; it is cleared at
    // once so that it cannot carry over to the next cell.
    m_bButtonHere = m_pGrid->IsCurrentCell(row, col) && !m_pGrid->IsPrinting();
    DrawChildren(dc, rect, row, col, style);
    m_bButtonHere = false;
}

// --- values ---

bool CGXComboBox::GetValue(std::string& text)
{
    if (!CGXEditControl::GetValue(text))
        return false;
    const CGXStyle& style = GetCachedStyle();
    // The edit text is already the value unless the choices come from the style and one of these
    // two flags ties the value to them.
    if (!m_bFillWithChoiceList || !(m_nFlags & (GXCOMBO_TEXTFIT | GXCOMBO_DISPLAYCHOICE)) ||
        !style.Includes(GX_CHOICELIST))
        return true;
    return ConvertControlTextToValue(text, m_nRow, m_nCol, &style);
}

bool CGXComboBox::ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col, const CGXStyle* style)
{
    if (!m_bFillWithChoiceList || !(m_nFlags & (GXCOMBO_TEXTFIT | GXCOMBO_DISPLAYCHOICE)))
        return true;
    CGXStyle composed;
    if (!style) {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        style = &composed;
    }
    if (!style->Includes(GX_CHOICELIST))
        return true;
    std::string line;
    // With the choices Red, Green, Blue, the text "Green" stays "Green" under GXCOMBO_TEXTFIT;
    // otherwise it becomes "1", or "2" when GXCOMBO_ONEBASED is set. Text that matches no choice
    // becomes empty, and the method still returns true.
    const int index = FindStringInChoiceList(line, text, style->GetChoiceList(), false);
    if (m_nFlags & GXCOMBO_TEXTFIT)
        text = index >= 0 ? line : std::string();
    else if (index < 0)
        text.clear();
    else
        text = std::to_string(index + ((m_nFlags & GXCOMBO_ONEBASED) ? 1 : 0));
    return true;
}

bool CGXComboBox::ValidateString(const std::string& text)
{
    // Empty text passes, as does any text when the value is not tied to the choice list.
    if (text.empty() || !m_bFillWithChoiceList || !(m_nFlags & (GXCOMBO_TEXTFIT | GXCOMBO_DISPLAYCHOICE)))
        return true;
    // The check needs the cached style of a bound cell; without one the text is accepted.
    if (!m_bInit)
        return true;
    std::string line;
    return FindStringInChoiceList(line, text, GetCachedStyle().GetChoiceList(), false) >= 0;
}

bool CGXComboBox::GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                                 const CGXStyle& style)
{
    if (!(m_nFlags & GXCOMBO_DISPLAYCHOICE) || !m_bFillWithChoiceList || !style.Includes(GX_CHOICELIST))
        return CGXEditControl::GetControlText(text, row, col, value, style);
    // The reverse of ConvertControlTextToValue: a given value takes precedence over the style's,
    // and its number is looked up in the choice list. An empty value shows as empty text and
    // returns false.
    const std::string& raw = value ? *value : style.GetValue();
    if (raw.empty()) {
        text.clear();
        return false;
    }
    int index = static_cast<short>(std::atoi(raw.c_str()));
    // With one-based values "2" becomes index 1, the second choice, and "0" becomes -1. A value of
    // -1 is kept as it is instead of moving to -2.
    if (index != -1 && (m_nFlags & GXCOMBO_ONEBASED))
        --index;
    std::string line;
    GetChoiceListItem(line, style.GetChoiceList(), index);
    return CGXEditControl::GetControlText(text, row, col, &line, style);
}

bool CGXComboBox::ReplaceSel(const std::string& text)
{
    if (!m_bActive || !m_pBox)
        return CGXEditControl::ReplaceSel(text);
    m_pBox->ReplaceSel(text);
    SetModify(true);
    OnModifyCell();
    return true;
}

// --- the list ---

std::unique_ptr<CGXDropDownList> CGXComboBox::CreateDropDownWindow()
{
    // A null result, as when there is no grid window, makes ShowDropDown undo its preparations and
    // leave the list closed.
    return GridWnd() ? GridWnd()->CreateDropDownList(this, m_kind) : nullptr;
}

void CGXComboBox::FillListBox(CGXDropDownList& list)
{
    const CGXStyle& style = GetCachedStyle();
    list.ResetContent();
    if (m_bFillWithChoiceList && style.Includes(GX_CHOICELIST))
        for (const std::string& line : GXChoiceLines(style.GetChoiceList()))
            list.AddString(line);
    // An active cell is matched by what its edit box holds now, so unsaved typing decides which
    // item is selected.
    const std::string text = m_bActive && m_pBox ? m_pBox->GetText() : style.GetValue();
    // While a GXCOMBO_DISPLAYCHOICE cell is active its box holds the choice's text, so the item is
    // found by text; an inactive one holds the number and goes on to the branches below.
    if ((m_nFlags & GXCOMBO_TEXTFIT) || (m_bActive && (m_nFlags & GXCOMBO_DISPLAYCHOICE))) {
        int index = GXDropDownFind(list, -1, text, false);
        if (index < 0 && !text.empty())
            index = GXDropDownFind(list, -1, text, true);
        list.SetCurSel(index);
    } else if (m_nFlags & GXCOMBO_ZEROBASED) {
        // The stored number selects by position: "2" is the third item here and the second one in
        // the one-based branch. An empty value selects nothing.
        list.SetCurSel(text.empty() ? -1 : std::atoi(text.c_str()));
    } else if (m_nFlags & GXCOMBO_ONEBASED) {
        list.SetCurSel(text.empty() ? -1 : std::atoi(text.c_str()) - 1);
    } else {
        list.SetCurSel(text.empty() ? -1 : GXDropDownFind(list, -1, text, true));
    }
    // A stored number can lie past the end of a shortened choice list; the selection is then
    // cleared.
    if (list.GetCurSel() >= list.GetCount())
        list.SetCurSel(-1);
}

GXRect CGXComboBox::GetDropDownRect(const GXRect& cell)
{
    const int height = m_pGrid->GetParam() ? m_pGrid->GetParam()->m_nDropDownHeight : 100;
    return GXRect{cell.left, cell.bottom, cell.right, cell.bottom + height};
}

GXRect CGXComboBox::PlaceDropDown(GXRect list, const GXRect& cell, int count, int textHeight, int itemHeight,
                                  const GXRect& desktop)
{
    // The list shrinks to its items plus half an item, never growing: 3 items of text height 16
    // and item height 16 give 48 + 8 = 56, so a height of 100 becomes 56. This comes first because
    // the upward move below uses the final height.
    const long cut = static_cast<long>(count) * textHeight + itemHeight / 2;
    if (cut < list.Height())
        list.bottom = list.top + static_cast<int>(cut);
    if (list.right > desktop.right) {
        // Moving left by the difference in widths lines up the right edges of list and cell.
        const int dx = list.Width() - cell.Width();
        list.left -= dx;
        list.right -= dx;
    }
    if (list.bottom > desktop.bottom) {
        // Moving up by both heights puts the list's bottom on the cell's top. For a cell from 900
        // to 920, a list from 920 to 976 and a desktop ending at 950, dy is 76 and the list runs
        // from 844 to 900.
        const int dy = list.Height() + cell.Height();
        list.top -= dy;
        list.bottom -= dy;
    }
    // What still sticks out is cut off at the desktop's edges, which makes the list smaller rather
    // than moving it again.
    list.left = std::max(list.left, desktop.left);
    list.top = std::max(list.top, desktop.top);
    list.right = std::min(list.right, desktop.right);
    list.bottom = std::min(list.bottom, desktop.bottom);
    return list;
}

void CGXComboBox::ShowDropDown(bool show)
{
    // Closing passes on whether the cell is active: an active cell keeps its focus and text, an
    // inactive one goes through the discarding path of OnClose.
    if (!show) {
        if (m_pDropDown)
            OnDropDownMessage(GX_DROPDOWN_CLOSE, IsActive() ? 1 : 0);
        return;
    }
    if (m_pDropDown || !m_bInit)
        return;
    m_pGrid->m_bDropDownCell = true;
    CGXStyle style;
    m_pGrid->ComposeStyleRowCol(m_nRow, m_nCol, &style);
    const GXRect whole = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    // The base class's rectangle is used on purpose: the combo's own GetCellRect leaves out the
    // button, and the list should span it too.
    const GXRect cell = CGXControl::GetCellRect(m_nRow, m_nCol, &whole, &style);
    const bool ignored = m_pGrid->IsIgnoringFocusChange();
    m_pGrid->SetIgnoreFocusChange(true);
    GXSetPopupTransition(true);
    m_pDropDown = CreateDropDownWindow();
    if (!m_pDropDown) {
        GXSetPopupTransition(false);
        m_pGrid->SetIgnoreFocusChange(ignored);
        m_pGrid->m_bDropDownCell = false;
        return;
    }
    CGXDropDownList& list = *m_pDropDown;
    list.SetCellFont(style.GetFont(), m_pGrid->GetZoom());
    const bool blackWhite = IsBlackWhite();
    list.SetColors(blackWhite ? 0 : style.GetTextColor(),
                   blackWhite ? 0xFFFFFF : style.GetInterior().GetColor());
    FillListBox(list);
    const GXRect origin = GridWnd()->GetWindowRect();
    // The cell rectangle is relative to the grid window, while the list is placed against the
    // desktop, so both rectangles are shifted by the window's origin.
    auto toScreen = [&](GXRect r) {
        r.left += origin.left;
        r.right += origin.left;
        r.top += origin.top;
        r.bottom += origin.top;
        return r;
    };
    const GXRect screen = PlaceDropDown(toScreen(GetDropDownRect(cell)), toScreen(cell), list.GetCount(),
                                        TextHeight(style), list.GetItemHeight(), GridWnd()->GetDesktopRect());
    list.Place(screen);
    list.SetFocus();
    // A list without a match starts on its first item, so accepting it straight away stores that
    // item. An empty list keeps -1, for which StoreListSelection does nothing.
    if (list.GetCurSel() < 0 && list.GetCount() > 0)
        list.SetCurSel(0);
    if (list.GetCurSel() >= 0)
        list.SetTopIndex(list.GetCurSel());
    GXSetPopupTransition(false);
    m_pGrid->SetIgnoreFocusChange(ignored);
}

void CGXComboBox::DestroyDropDownWindow(std::unique_ptr<CGXDropDownList> list)
{
    if (list)
        list->Hide();
    list.reset();
}

void CGXComboBox::StoreListSelection(CGXDropDownList& list)
{
    const int index = list.GetCurSel();
    if (index < 0 || !m_pBox)
        return;
    std::string text;
    // The third item, index 2, is stored as "2" when zero-based, "3" when one-based, and otherwise
    // as its text.
    if (m_nFlags & GXCOMBO_ZEROBASED)
        text = std::to_string(index);
    else if (m_nFlags & GXCOMBO_ONEBASED)
        text = std::to_string(index + 1);
    else
        text = list.GetText(index);
    SetActive(true);
    SetValue(text);
    // The range 0 to -1 selects the whole text, so typing replaces the chosen entry.
    m_pBox->SetSel(0, -1);
    SetModify(true);
    Refresh();
}

void CGXComboBox::OnDropDownMessage(unsigned message, long lParam)
{
    switch (message) {
    case GX_DROPDOWN_ACCEPT:
        OnAccept();
        break;
    case GX_DROPDOWN_CLOSE:
        OnClose(lParam != 0);
        break;
    case GX_DROPDOWN_SELMOVED:
        // Moving through the open list updates the cell at once, except in a read-only cell. That
        // is why OnClose can keep a choice without reading the list.
        if (m_pDropDown && !IsReadOnly()) {
            StoreListSelection(*m_pDropDown);
            OnModifyCell();
        }
        break;
    case GX_DROPDOWN_LOSTFOCUS: {
        // The message can come when the list has already been taken out; there is nothing left to
        // close then.
        if (!m_pDropDown)
            break;
        CGXGridWindow* wnd = GridWnd();
        const GXWindowHandle focus = wnd ? wnd->GetFocusWindow() : nullptr;
        // A click into the grid closes the popup and gives the grid the focus: the click counts
        // as the grid's mouse activation, which closes keeping what the list showed. Focus
        // elsewhere (another window, or none) discards it.
        OnClose(focus && wnd->IsGridOrChild(focus));
        break;
    }
    default:
        break;
    }
}

void CGXComboBox::OnDropDownPostedKey(unsigned key)
{
    // A key passed on by the list is handled as one press in the edit box, with a repeat count of
    // 1 and no flags.
    OnEditKeyDown(key, 1, 0);
}

void CGXComboBox::OnAccept()
{
    if (!m_pDropDown)
        return;
    const bool ignored = m_pGrid->IsIgnoringFocusChange();
    m_pGrid->SetIgnoreFocusChange(true);
    m_pGrid->m_bDropDownCell = false;
    GXSetPopupTransition(true);
    if (!IsReadOnly())
        StoreListSelection(*m_pDropDown);
    // The selection is read above while the list is still in place. Whether the list has the focus
    // must also be asked before it is destroyed.
    std::unique_ptr<CGXDropDownList> list = TakeDropDown();
    const bool focusInside = (m_pBox && m_pBox->HasFocus()) || list->HasFocus();
    DestroyDropDownWindow(std::move(list));
    GXSetPopupTransition(false);
    OnModifyCell();
    if (m_pBox && (focusInside || (GridWnd() && GridWnd()->HasFocus())))
        m_pBox->SetFocus();
    m_pGrid->SetIgnoreFocusChange(ignored);
}

void CGXComboBox::OnClose(bool keepFocus)
{
    m_pGrid->m_bDropDownCell = false;
    if (!m_pDropDown)
        return;
    const bool ignored = m_pGrid->IsIgnoringFocusChange();
    m_pGrid->SetIgnoreFocusChange(true);
    GXSetPopupTransition(true);
    // The focus stays with the cell when asked, or when the list has it in the grid the user works in.
    const bool keep = keepFocus || (m_pDropDown->HasFocus() && m_pGrid->IsGridActive());
    // keep is worked out first because it asks the list for its focus. With m_pDropDown taken out,
    // the SetActive(false) below finds no open list and posts no further close.
    DestroyDropDownWindow(TakeDropDown());
    GXSetPopupTransition(false);
    if (keep) {
        if (m_pBox && m_bActive)
            m_pBox->SetFocus();
        // Keeping the cell reports a pending change; the other branch drops it by clearing the
        // active and modified states and repainting.
        if (GetModify())
            OnModifyCell();
    } else {
        SetActive(false);
        SetModify(false);
        Refresh();
    }
    m_pGrid->SetIgnoreFocusChange(ignored);
}

// --- triggers ---

void CGXComboBox::OnClickedButton(CGXChild* child)
{
    if (!m_bActive) {
        if (!OnStartEditing())
            return;
        SetActive(true);
        Refresh();
    }
    if (GridWnd())
        GridWnd()->UpdateWindow();
    // The same button opens and closes the list, so a second click takes it away again.
    ShowDropDown(!IsDroppedDown());
    CGXControl::OnClickedButton(child);
}

bool CGXComboBox::OnGridSysKeyDown(unsigned key, unsigned, unsigned)
{
    if (key != VK_DOWN || !m_pBox)
        return false;
    if (!OnStartEditing())
        return false;
    SetActive(true);
    // The cell is scrolled into view before the list opens, because ShowDropDown places the popup
    // from the cell's current rectangle.
    if (!m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false))
        Refresh();
    if (GridWnd())
        GridWnd()->UpdateWindow();
    ShowDropDown(true);
    return true;
}

bool CGXComboBox::OnEditSysKeyDown(unsigned key, unsigned, unsigned)
{
    if (key != VK_DOWN || !OnStartEditing())
        return false;
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    if (GridWnd())
        GridWnd()->UpdateWindow();
    ShowDropDown(true);
    return true;
}

bool CGXComboBox::OnGridMouseActivate(GXWindowHandle, unsigned, unsigned, int& result)
{
    if (!m_pDropDown)
        return false;
    result = 2; // activate and swallow the click
    // Closing with 1 keeps the focus and the text in the cell, unlike a loss of focus to another
    // window.
    OnDropDownMessage(GX_DROPDOWN_CLOSE, 1);
    return true;
}

bool CGXComboBox::OnGridWndMsg(unsigned message)
{
    // The popup's position is worked out once, on opening, so it would no longer line up with its
    // cell after scrolling.
    if (message == GX_WM_HSCROLL || message == GX_WM_VSCROLL)
        ShowDropDown(false);
    return CGXEditControl::OnGridWndMsg(message);
}
