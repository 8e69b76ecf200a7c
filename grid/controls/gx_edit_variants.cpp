/*
 * Builds four special edit cells on top of CGXEditControl, each overriding only the steps that
 * differ. The two with buttons narrow the text area in GetCellRect, place their child buttons in
 * the freed strip in OnInitChildren and paint them after the text. The spin cell reads its bounds
 * on a mouse press, and a click on an arrow turns the current text into a new number for the
 * editor. The password cell keeps the real text in m_sText and gives the editor only its mask, so
 * typing, pasting and deleting go through Insert, which changes m_sText first and the mask after
 * it.
 */
#include "grid/controls/gx_edit_variants.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "grid/engine/gx_child.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/drawing_context.h"
#include "platform/messages.h"
#include "platform/system_metrics.h"

// Each record points to its parent's, so the four variants are siblings under CGXEditControl,
// which itself sits under CGXStatic.
const CGXControlClass GXControlClassCGXEditControl{"CGXEditControl", &GXControlClassCGXStatic};
const CGXControlClass GXControlClassCGXVScrollEdit{"CGXVScrollEdit", &GXControlClassCGXEditControl};
const CGXControlClass GXControlClassCGXHotSpotEdit{"CGXHotSpotEdit", &GXControlClassCGXEditControl};
const CGXControlClass GXControlClassCGXSpinEdit{"CGXSpinEdit", &GXControlClassCGXEditControl};
const CGXControlClass GXControlClassCGXPasswordControl{"CGXPasswordControl", &GXControlClassCGXEditControl};

namespace {

// A user attribute's text, empty when the style has none.
std::string Attribute(const CGXStyle& style, unsigned id)
{
    // An absent attribute and one with empty text look alike to the caller; ReadAttributes relies
    // on this to tell whether a bound exists.
    return style.GetIncludeUserAttribute(id) ? style.GetUserAttribute(id).GetValue() : std::string();
}

GXRect Clipped(GXRect r, const GXRect& to)
{
    r.left = std::max(r.left, to.left);
    r.top = std::max(r.top, to.top);
    r.right = std::min(r.right, to.right);
    r.bottom = std::min(r.bottom, to.bottom);
    // Rectangles that do not overlap would come out inverted here. They collapse to zero width or
    // height instead, so Height() in the callers is not negative.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

} // namespace

// --- scroll-bar edit ---

GXRect CGXVScrollEdit::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    GXRect r = CGXEditControl::GetCellRect(row, col, rect, style);
    // Without a style the wrap setting is unknown, so no room is taken off for the scroll bar.
    if (style && style->GetWrapText())
        r.right -= platform::GetSystemMetrics(platform::SM_CXVSCROLL);
    return r;
}

void CGXVScrollEdit::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                          const CGXStyle& style, const CGXStyle* standard)
{
    // A wrapping cell's editor always has its vertical scroll bar.
    if (style.GetWrapText() && !style.GetVerticalScrollbar()) {
        // The style passed in is const and belongs to the caller, so the scroll bar is switched on
        // in a copy that lasts for this one call.
        CGXStyle withBar(style);
        withBar.SetVerticalScrollbar(true);
        CGXEditControl::Draw(dc, rect, row, col, withBar, standard);
        return;
    }
    CGXEditControl::Draw(dc, rect, row, col, style, standard);
}

// --- hot-spot edit ---

CGXHotSpotEdit::CGXHotSpotEdit(CGXGridCore* grid, unsigned id) : CGXEditControl(grid, id)
{
    AddChild(m_pButton = new CGXHotSpotButton(this));
}

void CGXHotSpotEdit::Init(ROWCOL row, ROWCOL col)
{
    CGXEditControl::Init(row, col);
    InitChildrenAtCell();
    m_pButton->Refresh();
}

GXRect CGXHotSpotEdit::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    GXRect r = CGXEditControl::GetCellRect(row, col, rect, style);
    // Must stay equal to the 13 added in AddBorders: a cell sized for its text would otherwise be
    // too narrow once the button strip is taken off.
    r.right -= 13;
    return r;
}

platform::Size CGXHotSpotEdit::AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    size.cx += 13;
    return CGXEditControl::AddBorders(size, row, col, style);
}

void CGXHotSpotEdit::OnInitChildren(ROWCOL, ROWCOL, const GXRect& rect)
{
    // In a cell 100 wide and 20 high at 0,0 the button spans 86 to 99 across and 0 to 13 down.
    // Clipping keeps it inside cells smaller than that.
    GXRect button = Clipped(GXRect{rect.right - 14, rect.top, rect.right - 1, rect.top + 13}, rect);
    // The button moves down one pixel only if a free row remains below it afterwards. At height 20
    // (13 < 19) it moves to 1..14; at height 14 (13 < 13 fails) it stays at the top.
    if (button.Height() < rect.Height() - 1) {
        button.top += 1;
        button.bottom += 1;
    }
    m_pButton->SetRect(button);
}

void CGXHotSpotEdit::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                          const CGXStyle& style, const CGXStyle* standard)
{
    CGXEditControl::Draw(dc, rect, row, col, style, standard);
    // The button comes after the edit cell's own drawing so that it ends up on top.
    DrawChildren(dc, rect, row, col, style);
}

// --- spin edit ---

CGXSpinEdit::CGXSpinEdit(CGXGridCore* grid, unsigned id) : CGXEditControl(grid, id)
{
    AddChild(m_pUp = new CGXUpArrowButton(this));
    AddChild(m_pDown = new CGXDownArrowButton(this));
}

void CGXSpinEdit::RegisterUserAttributes(CGXStylesMap& map)
{
    // The minimum (51014), maximum (51015) and start value (51021) share one editing style, while
    // the wrap flag (51016) has its own. ReadAttributes reads the same ids, so a changed id has to
    // change in both places.
    CGXStyle spin;
    spin.SetControl(52519).SetWrapText(false);
    map.AddUserAttribute(51014, &spin);
    map.AddUserAttribute(51015, &spin);
    map.AddUserAttribute(51021, &spin);
    CGXStyle check;
    check.SetControl(52523)
        .SetHorizontalAlignment(platform::DT_CENTER)
        .SetVerticalAlignment(platform::DT_VCENTER);
    map.AddUserAttribute(51016, &check);
}

void CGXSpinEdit::Init(ROWCOL row, ROWCOL col)
{
    CGXEditControl::Init(row, col);
    InitChildrenAtCell();
    m_pUp->Refresh();
    m_pDown->Refresh();
    GetCachedStyle();
}

GXRect CGXSpinEdit::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    GXRect r = CGXEditControl::GetCellRect(row, col, rect, style);
    // The strip for the arrows; AddBorders adds the same 14, and the two must change together.
    r.right -= 14;
    return r;
}

platform::Size CGXSpinEdit::AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    size.cx += 14;
    return CGXEditControl::AddBorders(size, row, col, style);
}

void CGXSpinEdit::OnInitChildren(ROWCOL, ROWCOL, const GXRect& rect)
{
    const GXRect area = Clipped(GXRect{rect.right - 15, rect.top + 1, rect.right - 1, rect.bottom - 1}, rect);
    // Both buttons use the same middle line, so they meet without gap or overlap. In a cell 21
    // high at top 0 the area is 1..20 and half is 10: Up gets 9 rows and Down gets 10, the odd
    // one.
    const int half = area.top + area.Height() / 2;
    m_pUp->SetRect(GXRect{area.left, area.top, area.right, half});
    m_pDown->SetRect(GXRect{area.left, half, area.right, area.bottom});
}

void CGXSpinEdit::ReadAttributes(const CGXStyle& style)
{
    // Whether a bound exists depends on its text being non-empty, not on its number, so a minimum
    // of "0" is a real bound. Text that does not start with a number also counts as a bound, of 0.
    // An empty wrap text gives 0, which means no wrapping.
    const std::string wrap = Attribute(style, 51016), minimum = Attribute(style, 51014),
                      maximum = Attribute(style, 51015), start = Attribute(style, 51021);
    m_nWrap = std::atoi(wrap.c_str());
    m_bHasMin = !minimum.empty();
    m_nMin = std::atol(minimum.c_str());
    m_bHasMax = !maximum.empty();
    m_nMax = std::atol(maximum.c_str());
    m_bHasStart = !start.empty();
    m_nStart = std::atol(start.c_str());
}

bool CGXSpinEdit::OnLButtonDown(unsigned flags, int x, int y)
{
    // The bounds are read before the base handles the press, so a click that follows steps with
    // the style as it is now and not as it was at Init.
    if (m_bInit)
        ReadAttributes(GetCachedStyle());
    return CGXEditControl::OnLButtonDown(flags, x, y);
}

long CGXSpinEdit::Step(long v, bool up) const
{
    // With bounds 1 to 5 and wrapping on, 5 goes up to 1 and 1 goes down to 5; with wrapping off
    // both stay. Wrapping needs the opposite bound, as there is nowhere to jump to without it. A
    // value outside the bounds is pulled back by Clamp: 9 down becomes 8, then 5. The LONG_MAX and
    // LONG_MIN tests avoid signed overflow, which is undefined in C++.
    if (up) {
        if (!m_bHasMax || v < m_nMax)
            v = v == LONG_MAX ? v : v + 1;
        else if (m_nWrap && m_bHasMin)
            v = m_nMin;
    } else {
        if (!m_bHasMin || v > m_nMin)
            v = v == LONG_MIN ? v : v - 1;
        else if (m_nWrap && m_bHasMax)
            v = m_nMax;
    }
    return Clamp(v);
}

long CGXSpinEdit::Clamp(long v) const
{
    // The maximum is applied last and so wins if the bounds are crossed: with minimum 10 and
    // maximum 5 every value ends as 5.
    if (m_bHasMin && v < m_nMin)
        v = m_nMin;
    if (m_bHasMax && v > m_nMax)
        v = m_nMax;
    return v;
}

void CGXSpinEdit::OnClickedButton(CGXChild* child)
{
    if (!m_bInit)
        return;
    // Remembered because SetActive changes the state below, while the repaint at the end depends
    // on how the click found the cell. If OnStartEditing refuses, the click ends without a step
    // and without the base's notice.
    const bool wasActive = IsActive();
    if (!wasActive) {
        if (!OnStartEditing())
            return;
        SetActive(true);
    }
    if (!IsReadOnly()) {
        // With a start value of 10, either arrow puts 10 into an empty cell, not 11 or 9. Without
        // a start value empty text counts as 0, so Up gives 1 if no bound interferes. Text such as
        // "12abc" steps from 12, since atol stops at the first non-digit.
        std::string text;
        GetCurrentText(text);
        // The start value of an empty cell keeps to the bounds as a stepped value does.
        const long v =
            m_bHasStart && text.empty() ? Clamp(m_nStart) : Step(std::atol(text.c_str()), child == m_pUp);
        // Room enough for the longest 64-bit value, which takes 20 characters with its sign, and
        // the closing zero.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%ld", v);
        if (CGXEditBox* box = GetEditBox()) {
            // The value goes into the editor whole: the maximum length limits what is typed, not
            // a text set into the editor (a cut number would be another number).
            box->LimitText(0);
            box->SetText(buffer);
            box->LimitText(m_nMaxLength);
            SetModify(true);
            OnEditChange(); // the editor's change notice: the grid hears of it, floating text follows
            box->SetSel(0, -1);
        }
    }
    // Only a click that started the editing needs this repaint, and it is made for a read-only
    // cell too.
    if (!wasActive)
        Refresh();
    CGXControl::OnClickedButton(child);
}

void CGXSpinEdit::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                       const CGXStyle& style, const CGXStyle* standard)
{
    CGXEditControl::Draw(dc, rect, row, col, style, standard);
    DrawChildren(dc, rect, row, col, style);
}

// --- password ---
// The editor shows one password character per character of the text; the text itself stays with
// the control, which makes every change to it.

CGXPasswordControl::CGXPasswordControl(CGXGridCore* grid, unsigned id) : CGXEditControl(grid, id) {}

std::string CGXPasswordControl::Masked(const std::string& text) const
{
    // Counted by GXEditLength and not by bytes, so that a selection position in the editor is also
    // a character position in m_sText. Insert depends on this when it converts the selection to
    // byte offsets.
    return std::string(static_cast<std::size_t>(GXEditLength(text)), m_cPassword);
}

bool CGXPasswordControl::GetControlText(std::string& text, ROWCOL row, ROWCOL col, const std::string* value,
                                        const CGXStyle& style)
{
    const bool ok = CGXEditControl::GetControlText(text, row, col, value, style);
    // The mask goes over the text the base has produced, and empty text stays empty. SetValue
    // clears m_bMask for a moment to get at the plain text.
    if (m_bMask && !text.empty())
        text = Masked(text);
    return ok;
}

void CGXPasswordControl::ShowMasked()
{
    if (CGXEditBox* box = GetEditBox()) {
        // Refreshing the mask is not an edit in itself, so the modified flag is carried over
        // SetText. Callers that do change the text must therefore set the flag after this call.
        const bool modified = box->GetModify();
        box->SetText(Masked(m_sText));
        box->SetModify(modified);
    }
}

void CGXPasswordControl::SetValue(const std::string& text)
{
    m_bMask = false;
    std::string shown = text;
    // Before Init there is no cell or style to format with, and the text is taken as it is.
    if (m_bInit)
        CGXEditControl::GetControlText(shown, m_nRow, m_nCol, &text, GetCachedStyle());
    m_bMask = true;
    if (!GetEditBox()) {
        CGXEditControl::SetValue(text);
        return;
    }
    // The remembered text belongs to the old value, so undo must not bring it back over the new
    // one.
    m_bCanUndo = false;
    m_nTypedEnd = -1;
    m_sText = shown;
    ShowMasked();
}

bool CGXPasswordControl::GetCurrentText(std::string& text)
{
    // The editor holds only password characters here; reading the text from it would give the mask
    // as the cell's value.
    if (IsActive() && GetEditBox()) {
        text = m_sText;
        return true;
    }
    return CGXEditControl::GetCurrentText(text);
}

void CGXPasswordControl::SetCurrentText(const std::string& text)
{
    CGXEditBox* box = GetEditBox();
    if (!m_bInit || !box) {
        CGXEditControl::SetCurrentText(text);
        return;
    }
    // The cut comes before validation, so what is checked is exactly what is stored. A rejected
    // text leaves m_sText as it was, though the cell may have become active by then.
    const std::string value = GXEditCut(text, m_nMaxLength);
    if (!IsActive())
        SetActive(true);
    if (!ValidateString(value))
        return;
    m_bCanUndo = false;
    m_nTypedEnd = -1;
    m_sText = value;
    ShowMasked();
    box->SetModify(true);
    OnModifyCell();
}

bool CGXPasswordControl::Insert(const std::string& text)
{
    CGXEditBox* box = GetEditBox();
    if (!box || !IsActive() || IsReadOnly())
        return false;
    int start = 0, end = 0;
    box->GetSel(start, end);
    // The editor counts characters while the string is cut by bytes. min and max allow for a
    // selection reported with its ends reversed.
    const std::size_t a = GXEditByteFromPos(m_sText, std::min(start, end));
    const std::size_t b = GXEditByteFromPos(m_sText, std::max(start, end));
    std::string insert = text;
    if (m_nMaxLength > 0) {
        // The selected part makes room for the new text: with a limit of 8, 7 bytes of text and 2
        // of them selected, 8 - 5 leaves 3. A limit of 0 means none.
        const int room = m_nMaxLength - static_cast<int>(m_sText.size() - (b - a));
        insert = room <= 0 ? std::string() : GXEditCut(insert, room);
        // When nothing fits and nothing is selected there is no change to make. With a selection
        // the call goes on and just removes it.
        if (insert.empty() && a == b)
            return false;
    }
    // The new text is built aside and validated as a whole, so a rejection leaves text, mask and
    // undo state untouched.
    const std::string changed = m_sText.substr(0, a) + insert + m_sText.substr(b);
    if (!ValidateString(changed)) {
        OnCharRejected(insert);
        return false;
    }
    // Typing on at the caret where the last typing ended adds to the same change.
    const int at = GXEditPosFromByte(m_sText, a);
    // Typing "abc" into an empty cell saves the empty text once: "b" arrives at 1 and "c" at 2,
    // each where the last typing ended, so one undo removes all three. A moved caret, a deletion
    // or a replaced selection saves a new state.
    if (!(m_bCanUndo && a == b && !insert.empty() && at == m_nTypedEnd)) {
        m_bCanUndo = true;
        m_sUndoText = m_sText;
        m_nUndoCaret = at;
    }
    m_sText = changed;
    ShowMasked();
    const int caret = GXEditPosFromByte(m_sText, a + insert.size());
    m_nTypedEnd = a == b && !insert.empty() ? caret : -1;
    box->SetSel(caret, caret);
    box->SetModify(true);
    OnModifyCell();
    return true;
}

void CGXPasswordControl::Undo()
{
    CGXEditBox* box = GetEditBox();
    if (!box || !IsActive() || IsReadOnly() || !m_bCanUndo)
        return;
    int start = 0, end = 0;
    box->GetSel(start, end);
    // Swapping keeps the text being left, and m_bCanUndo stays set, so the next call returns to
    // it. The current caret is saved with it, and m_nTypedEnd is cleared so that further typing
    // starts a change of its own.
    std::swap(m_sText, m_sUndoText);
    const int caret = std::min(m_nUndoCaret, GXEditLength(m_sText));
    m_nUndoCaret = std::min(start, end);
    m_nTypedEnd = -1;
    ShowMasked();
    box->SetSel(caret, caret);
    box->SetModify(true);
    OnModifyCell();
}

bool CGXPasswordControl::FilterChar(const std::string& text, unsigned, unsigned)
{
    if (!m_bInit || !IsActive() || text.empty())
        return false;
    if (text == "\r" || text == "\n")
        return false; // one line
    // Control characters are passed on with true. Other text is inserted here, and the result is
    // false even if Insert succeeds, because the editor must not add the character a second time.
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 32)
        return true;
    Insert(text);
    return false;
}

bool CGXPasswordControl::OnEditCtrlChar(unsigned character)
{
    // Ctrl+Z: the undo is the control's, as the editor holds only stars; the character then goes
    // on to the grid as in any edit cell.
    if (character == 26 && m_bInit && IsActive())
        Undo();
    return CGXEditControl::OnEditCtrlChar(character);
}

bool CGXPasswordControl::OnEditKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    CGXEditBox* box = GetEditBox();
    if (!IsActive() || !box)
        return CGXEditControl::OnEditKeyDown(key, repeat, flags);
    if (GridWnd() && GridWnd()->IsKeyDown(static_cast<int>(platform::VK_CONTROL))) {
        // The grid's copy would put the stored text on the clipboard: Ctrl+Insert does nothing,
        // Ctrl+C and Ctrl+X go on as characters (they empty the clipboard and copy nothing).
        if (key == platform::VK_INSERT)
            return true;
        if (key == 'C' || key == 'X')
            return false;
    }
    if ((key == platform::VK_BACK || key == platform::VK_DELETE) &&
        !(GridWnd() && GridWnd()->IsKeyDown(static_cast<int>(platform::VK_CONTROL)))) {
        // Handled here because a star deleted by the editor alone would leave m_sText unchanged.
        // In a read-only cell the key is used up without effect.
        if (IsReadOnly())
            return true;
        int start = 0, end = 0;
        box->GetSel(start, end);
        // Without a selection, the one character to delete is selected first. In "abc" with the
        // caret at 2, Backspace selects 1..2 and removes "b", while Delete selects 2..3 and
        // removes "c". At the respective end of the text the key does nothing.
        if (start == end) {
            const int length = GXEditLength(m_sText);
            if (key == platform::VK_BACK ? start == 0 : start >= length)
                return true;
            if (key == platform::VK_BACK)
                --start;
            else
                ++end;
            box->SetSel(std::min(start, end), std::max(start, end));
        }
        Insert("");
        return true;
    }
    return CGXEditControl::OnEditKeyDown(key, repeat, flags);
}

void CGXPasswordControl::OnEditPaste(const std::string& text)
{
    if (!m_bInit || !IsActive() || IsReadOnly() || !ValidatePaste(text))
        return;
    std::string line = text;
    // Only the first line is pasted: "abc\r\ndef" gives "abc". ValidatePaste has seen the full
    // text before the cut, and Insert validates the result again.
    const std::size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos)
        line.resize(cut);
    Insert(line);
}

void CGXPasswordControl::OnEditChange()
{
    // Whatever the editor did on its own (a drag inside it), it shows the text's characters.
    if (CGXEditBox* box = GetEditBox(); box && IsActive() && box->GetText() != Masked(m_sText)) {
        int start = 0, end = 0;
        box->GetSel(start, end);
        // Once the mask is back the texts match, so a further change notice raised by this does
        // not enter the branch again. The old selection is limited to the text's length, as the
        // editor may have held more characters.
        ShowMasked();
        const int length = GXEditLength(m_sText);
        box->SetSel(std::min(start, length), std::min(end, length));
    }
    CGXEditControl::OnEditChange();
}

bool CGXPasswordControl::ReplaceSel(const std::string& text)
{
    if (!IsActive() || !GetEditBox())
        return CGXEditControl::ReplaceSel(text);
    // While editing, the replacement goes through Insert so that m_sText, mask and undo state
    // change together.
    return Insert(text);
}

void CGXPasswordControl::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                              const CGXStyle& style, const CGXStyle* standard)
{
    // One line, never wrapped.
    if (style.GetWrapText()) {
        CGXStyle single(style);
        single.SetWrapText(false);
        CGXEditControl::Draw(dc, rect, row, col, single, standard);
    } else {
        CGXEditControl::Draw(dc, rect, row, col, style, standard);
    }
}
