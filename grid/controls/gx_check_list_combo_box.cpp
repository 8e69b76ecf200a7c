/*
 * Implements a combo cell whose value is a bit mask of the checked list items. The inherited
 * ShowDropDown opens the list and calls FillListBox, which turns the cell value into check marks;
 * closing ends in OnAccept, where StoreListSelection turns the marks back into a number and writes
 * it to the grid. The fill also sets m_nCount, which bounds the items the store reads, so a fill
 * must come before a store.
 */
#include "grid/controls/gx_check_list_combo_box.h"

#include "grid/engine/gx_child.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_style.h"

const CGXControlClass GXControlClassCGXCheckListComboBox{"CGXCheckListComboBox", &GXControlClassCGXComboBox};

CGXCheckListComboBox::CGXCheckListComboBox(CGXGridCore* grid) : CGXComboBox(grid, 0, 0, GXCOMBO_NOTEXTFIT)
{
    m_kind = GXDropDownKind::CheckList;
}

std::uint32_t CGXCheckListComboBox::ParseMask(const std::string& value)
{
    // The sum is kept in 64 bits so that a step past 4294967295 is seen before it can wrap.
    // Parsing stops at the first character that is not a digit: "12x" gives 12, and "-1" gives 0.
    std::uint64_t v = 0;
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    if (i < value.size() && value[i] == '+')
        ++i;
    const std::size_t digits = i;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        v = v * 10 + static_cast<unsigned>(value[i] - '0');
        if (v > 0xFFFFFFFFu)
            return 0;
    }
    return i == digits ? 0 : static_cast<std::uint32_t>(v);
}

bool CGXCheckListComboBox::GetControlText(std::string& text, ROWCOL, ROWCOL, const std::string*,
                                          const CGXStyle& style)
{
    text.clear();
    if (style.Includes(GX_CHOICELIST)) {
        // GXExtractLine takes the line off its first argument, so it works on a copy of the choice
        // list.
        std::string rest = style.GetChoiceList();
        GXExtractLine(rest, text);
    }
    return true;
}

void CGXCheckListComboBox::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                                const CGXStyle& style, const CGXStyle* standard)
{
    CGXStatic::Draw(dc, rect, row, col, style, standard);
    m_bButtonHere = m_pGrid->IsCurrentCell(row, col) && !m_pGrid->IsPrinting();
    DrawChildren(dc, rect, row, col, style);
    m_bButtonHere = false;
}

bool CGXCheckListComboBox::OnLButtonUp(unsigned flags, int x, int y)
{
    return CGXControl::OnLButtonUp(flags, x, y);
}

bool CGXCheckListComboBox::ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags)
{
    if (message != GX_WM_SYSKEYDOWN)
        return false;
    return CGXControl::ProcessKeys(message, key, repeat, flags);
}

bool CGXCheckListComboBox::OnGridSysKeyDown(unsigned key, unsigned, unsigned)
{
    // 0x28 is the down arrow. The key is tested first so that other keys do not start an edit.
    if (key != 0x28 || !OnStartEditing())
        return false;
    if (!m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false))
        Refresh();
    if (GridWnd())
        GridWnd()->UpdateWindow();
    ShowDropDown(true);
    return true;
}

void CGXCheckListComboBox::OnClickedButton(CGXChild* child)
{
    if (!OnStartEditing())
        return;
    if (GridWnd())
        GridWnd()->UpdateWindow();
    ShowDropDown(!IsDroppedDown());
    CGXControl::OnClickedButton(child);
}

void CGXCheckListComboBox::FillListBox(CGXDropDownList& list)
{
    const CGXStyle& style = GetCachedStyle();
    list.ResetContent();
    m_nCount = 0;
    if (style.Includes(GX_CHOICELIST)) {
        std::vector<std::string> lines = GXChoiceLines(style.GetChoiceList());
        for (std::size_t i = 1; i < lines.size(); ++i, ++m_nCount)
            list.AddString(lines[i]);
    }
    if (style.Includes(GX_VALUE)) {
        const std::uint32_t v = ParseMask(style.GetValue());
        for (int i = 0; i < m_nCount; ++i)
            list.SetCheck(i, i < 32 && (v >> i) & 1u ? 1 : 0);
    }
}

void CGXCheckListComboBox::StoreListSelection(CGXDropDownList& list)
{
    // The marks are compared with a freshly composed value, not the cached style, so closing an
    // unchanged list writes nothing. Items 0 and 2 checked give 1 + 4 = 5; no checks give an empty
    // value, which ParseMask reads back as 0.
    CGXStyle style;
    m_pGrid->ComposeStyleRowCol(m_nRow, m_nCol, &style);
    const std::uint32_t old = ParseMask(style.GetValue());
    std::uint32_t now = 0;
    for (int i = 0; i < m_nCount && i < 32; ++i)
        if (list.GetCheck(i) == 1)
            now |= 1u << i;
    if (now == old)
        return;
    m_bModified = true;
    m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol),
                           now == 0 ? std::string() : std::to_string(now), 0, GX_UPDATENOW);
}

void CGXCheckListComboBox::OnAccept()
{
    if (!m_pDropDown)
        return;
    const bool ignored = m_pGrid->IsIgnoringFocusChange();
    m_pGrid->SetIgnoreFocusChange(true);
    m_pGrid->m_bDropDownCell = false;
    GXSetPopupTransition(true);
    if (!IsReadOnly())
        StoreListSelection(*m_pDropDown);
    DestroyDropDownWindow(TakeDropDown());
    GXSetPopupTransition(false);
    OnModifyCell();
    // The grid takes the focus when no window has it or when it lies within the grid; focus in
    // another window is left there.
    if (GridWnd() && !GridWnd()->HasFocus() && !GridWnd()->GetFocusWindow())
        GridWnd()->SetFocus();
    if (GridWnd() && GridWnd()->GetFocusWindow() && GridWnd()->IsGridOrChild(GridWnd()->GetFocusWindow()))
        GridWnd()->SetFocus();
    m_bModified = false;
    m_pGrid->SetIgnoreFocusChange(ignored);
    Refresh();
}
