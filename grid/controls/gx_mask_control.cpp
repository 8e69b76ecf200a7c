/*
 * Edits and shows cells whose text must follow a mask of fixed literals and editable positions.
 * While a cell is edited, the mask data and not the edit window holds the text: keys, typed
 * characters and pastes change m_pEditData, then Changed copies its display text to the window,
 * places the caret and reports the change. GetSelPositions and SetSelPositions convert between
 * window and mask positions. A second object, m_pFormatData, is set up from a cell's style for
 * each formatting or conversion, so other cells can be handled without disturbing the edit. Store
 * writes the value back only when the cell was modified.
 */
#include "grid/controls/gx_mask_control.h"

#include <algorithm>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/messages.h"

const CGXControlClass GXControlClassCGXMaskControl{"CGXMaskControl", &GXControlClassCGXStatic};

namespace {

// Gives an empty string when the style does not include the attribute, so callers need no separate
// test for a missing mask or prompt.
std::string Attribute(const CGXStyle& style, unsigned id)
{
    return style.GetIncludeUserAttribute(id) ? style.GetUserAttribute(id).GetValue() : std::string();
}

// Clipboard format for the cell's data without going through its display text. Copy writes it and
// Paste tries it before plain text.
const char* const kMaskDataFormat = "GX_MASKDATA";

} // namespace

CGXMaskControl::CGXMaskControl(CGXGridCore* grid, unsigned id, const platform::ArchiveClass* maskDataClass)
    : CGXEditControl(grid, id)
{
    CreateMaskData(maskDataClass);
}

// Makes both data objects from the same class, so that editing and formatting apply the same mask
// rules. A null class, one not derived from CGXMaskData or a failed creation falls back to a plain
// CGXMaskData, so neither pointer is ever left null here.
void CGXMaskControl::CreateMaskData(const platform::ArchiveClass* maskDataClass)
{
    auto make = [maskDataClass]() -> std::unique_ptr<CGXMaskData> {
        if (maskDataClass && maskDataClass->IsDerivedFrom(&CGXMaskData::kClass))
            if (platform::ArchiveObject* object = maskDataClass->CreateObject()) {
                if (auto* data = dynamic_cast<CGXMaskData*>(object))
                    return std::unique_ptr<CGXMaskData>(data);
                // The object is not a CGXMaskData after all; it is still owned here and has to be
                // freed before falling back.
                delete object;
            }
        return std::make_unique<CGXMaskData>();
    };
    m_pEditData = make();
    m_pFormatData = make();
}

CGXMaskControl::~CGXMaskControl() = default;

// Registers the two attributes that SetupMaskData reads: 51023 holds the mask and 51024 the prompt
// character, which is why the latter is limited to one character.
void CGXMaskControl::RegisterUserAttributes(CGXStylesMap& map)
{
    CGXStyle mask;
    mask.SetWrapText(true).SetAutoSize(true);
    map.AddUserAttribute(51023, &mask);
    CGXStyle prompt;
    prompt.SetMaxLength(1);
    map.AddUserAttribute(51024, &prompt);
}

void CGXMaskControl::SetupMaskData(CGXMaskData& data, const CGXStyle& style)
{
    // The same data object serves one cell after another, so the previous cell's mask is cleared
    // before this style's settings go in.
    data.ClearMask();
    data.SetPromptChar(Attribute(style, 51024), false);
    data.SetMask(Attribute(style, 51023));
    // Lifts any limit left by the previous style first. A style without a maximum length, or with
    // 0, therefore means no limit.
    data.SetMaxLength(0x7FFFFFFF);
    if (style.Includes(GX_MAXLENGTH) && style.GetMaxLength() != 0)
        data.SetMaxLength(static_cast<int>(style.GetMaxLength()));
}

bool CGXMaskControl::ShiftDown() const
{
    return GridWnd() && GridWnd()->IsKeyDown(static_cast<int>(platform::VK_SHIFT));
}

bool CGXMaskControl::CtrlDown() const
{
    return GridWnd() && GridWnd()->IsKeyDown(static_cast<int>(platform::VK_CONTROL));
}

// Returns the selection as mask positions with start <= end, whichever way the editor reports it.
// Each end goes from editor position to byte offset in the display text, and from there to mask
// position, because one character may take several bytes. Without an edit box both are 0.
void CGXMaskControl::GetSelPositions(int& start, int& end) const
{
    start = end = 0;
    CGXEditBox* box = GetEditBox();
    if (!box)
        return;
    int a = 0, b = 0;
    box->GetSel(a, b);
    const std::string shown = m_pEditData->GetDisplayText();
    start = m_pEditData->ByteToPosition(static_cast<int>(GXEditByteFromPos(shown, std::min(a, b))));
    end = m_pEditData->ByteToPosition(static_cast<int>(GXEditByteFromPos(shown, std::max(a, b))));
}

// The reverse of GetSelPositions. Positions are first clamped to 0..GetPositionCount(), so with 10
// positions a request for 12 puts the caret at 10. The window must already show the current
// display text, since the offsets are worked out from it.
void CGXMaskControl::SetSelPositions(int start, int end)
{
    CGXEditBox* box = GetEditBox();
    if (!box)
        return;
    const std::string shown = m_pEditData->GetDisplayText();
    const auto pos = [&](int p) {
        p = std::max(0, std::min(p, m_pEditData->GetPositionCount()));
        return GXEditPosFromByte(shown, static_cast<std::size_t>(m_pEditData->PositionToByte(p)));
    };
    box->SetSel(pos(start), pos(end));
}

// With a text, lays it into the mask first; with null, only shows what the mask data already
// holds. The window gets the resulting display text, not the text passed in, and is marked
// modified.
void CGXMaskControl::UpdateWindowText(const std::string* text)
{
    if (text)
        m_pEditData->SetDisplayText(*text, -1, false);
    if (CGXEditBox* box = GetEditBox()) {
        box->SetText(m_pEditData->GetDisplayText());
        box->SetModify(true);
    }
}

// The last step of an edit made to m_pEditData. The window text is set before the selection
// because the caret is worked out from the new text, and the change is reported last, when window
// and data agree.
void CGXMaskControl::Changed(int caret)
{
    UpdateWindowText();
    SetSelPositions(caret, caret);
    NotifyChange(GX_EN_CHANGE);
}

void CGXMaskControl::NotifyChange(unsigned code)
{
    if (code == GX_EN_CHANGE)
        OnModifyCell();
}

void CGXMaskControl::Init(ROWCOL row, ROWCOL col)
{
    // The base call comes first: the edit box and the cell position used below belong to the cell
    // being initialised.
    CGXEditControl::Init(row, col);
    if (CGXEditBox* box = GetEditBox()) {
        box->LimitText(0); // the mask holds the length
        box->SetSel(0, -1);
    }
    // Bit 4 of m_wActivateCell asks for editing to start as soon as the cell becomes current;
    // OnStartEditing can still refuse.
    CGXGridParam* param = m_pGrid->GetParam();
    if (param && (param->m_wActivateCell & 4) && !IsActive() && OnStartEditing())
        SetActive(true);
    // Cleared last, so that nothing done above counts as a change by the user. Store skips a cell
    // that is not modified.
    SetModify(false);
}

// Loads a value into the edit data. For an initialised cell the mask is set up again from the
// cached style, which also drops the characters of the previous value. Without an edit box the
// base class keeps the text.
void CGXMaskControl::SetValue(const std::string& text)
{
    if (m_bInit)
        SetupMaskData(*m_pEditData, GetCachedStyle());
    m_pEditData->PushString(text, -1, false);
    if (CGXEditBox* box = GetEditBox()) {
        // Replacing the window text here is not an edit, so the modified flag is put back to what
        // it was before.
        const bool modified = box->GetModify();
        box->LimitText(0); // the mask holds the length
        box->SetText(m_pEditData->GetDisplayText());
        box->SetModify(modified);
    } else {
        CGXEditControl::SetValue(text);
    }
}

bool CGXMaskControl::GetValue(std::string& text)
{
    if (!m_bInit)
        return false;
    // The value comes from GetData, whereas GetCurrentText returns the display text as the user
    // sees it.
    text = m_pEditData->GetData(0, -1, true);
    return true;
}

bool CGXMaskControl::GetCurrentText(std::string& text)
{
    if (!m_bInit) {
        text.clear();
        return false;
    }
    text = m_pEditData->GetDisplayText();
    return true;
}

void CGXMaskControl::SetCurrentText(const std::string& text)
{
    if (!m_bInit)
        return;
    // The text counts as an edit, so the cell is made active before the new text goes in.
    if (GetEditBox() && !IsActive())
        SetActive(true);
    UpdateWindowText(&text);
    OnModifyCell();
}

// Formats a value for display through m_pFormatData, leaving a running edit alone. An empty value
// gives an empty text instead of a bare mask. Returns false, with text unchanged, when the value
// cannot be pushed into the mask.
bool CGXMaskControl::GetControlText(std::string& text, ROWCOL, ROWCOL, const std::string* value,
                                    const CGXStyle& style)
{
    SetupMaskData(*m_pFormatData, style);
    const std::string v = value ? *value : style.GetValue();
    if (v.empty()) {
        text.clear();
        return true;
    }
    if (m_pFormatData->PushString(v, -1, false) == -1)
        return false;
    text = m_pFormatData->GetDisplayText();
    return true;
}

// Turns a text into the value to store, replacing it in place. The text is tried first as display
// text with its literals, then as bare data. On failure it returns false and text keeps its old
// content. A null style is composed from the cell.
bool CGXMaskControl::ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col,
                                               const CGXStyle* style)
{
    CGXStyle composed;
    if (!style) {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        style = &composed;
    }
    SetupMaskData(*m_pFormatData, *style);
    // In either form the text must fit whole: a text cut where it stops fitting would store only
    // what came before as the value.
    const int count = CGXMaskData::CharacterCount(text);
    // GetLastPlaced must equal the number of characters given: if a text has 7 characters and only
    // 5 were placed, this form is refused. The display form must also leave the mask valid.
    bool ok = m_pFormatData->SetDisplayText(text, -1, false) != -1 && m_pFormatData->IsValid() &&
              m_pFormatData->GetLastPlaced() == count;
    if (!ok)
        ok = m_pFormatData->PushString(text, -1, false) != -1 &&
             m_pFormatData->GetLastPlaced() == count;
    if (!ok)
        return false;
    text = m_pFormatData->GetData(0, -1, true);
    return true;
}

// True also means there was nothing to store. The value is read before the cell is deactivated,
// and the modified flag is cleared only once the grid accepted it, so a refused value still counts
// as modified.
bool CGXMaskControl::Store()
{
    if (!m_bInit || !GetModify())
        return true;
    std::string value;
    if (!GetValue(value))
        return true;
    SetActive(false);
    const bool ok =
        m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), value, 0, 0, GX_INVALIDATE);
    if (ok)
        SetModify(false);
    return ok;
}

// An edit that leaves the mask invalid is refused before the base class validates. Untouched or
// inactive cells are not held to the mask here.
bool CGXMaskControl::OnValidate()
{
    if (IsActive() && GetModify() && !m_pEditData->IsValid())
        return false;
    return CGXEditControl::OnValidate();
}

void CGXMaskControl::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                          const CGXStyle& style, const CGXStyle* standard)
{
    // The masked text is laid out on one line.
    if (style.GetWrapText()) {
        CGXStyle single(style);
        single.SetWrapText(false);
        CGXEditControl::Draw(dc, rect, row, col, single, standard);
    } else {
        CGXEditControl::Draw(dc, rect, row, col, style, standard);
    }
    // After the base class has drawn the active cell, the editor's own length limit is lifted
    // again, because the mask decides the length.
    if (CGXEditBox* box = GetEditBox(); box && IsInitCell(row, col) && IsActive())
        box->LimitText(0);
}

int CGXMaskControl::GetLastVisibleLine()
{
    const int first = m_pEdit ? m_pEdit->GetFirstVisibleLine() : 0;
    const int lines = m_nLineHeight > 0 ? m_rectEdit.Height() / m_nLineHeight : 0;
    return std::max(first, first + lines - 1);
}

// Handles the keys that edit or move within the mask, so that the editor cannot change literals by
// itself. Without an active edit box, and for keys not listed, the base class decides. Once a
// position is changed in the data, Changed brings the window in line.
bool CGXMaskControl::OnEditKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    CGXEditBox* box = GetEditBox();
    if (!IsActive() || !box)
        return CGXEditControl::OnEditKeyDown(key, repeat, flags);
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    if (CtrlDown()) {
        switch (key) {
        case 'C':
            Copy();
            return true;
        case 'V':
            if (!IsReadOnly())
                Paste();
            return true;
        case 'X':
            if (!IsReadOnly())
                Cut();
            return true;
        case 'Z':
        case 'Y':
            // The grid's keys: Ctrl+Z undoes the grid's last command. The editor's own undo
            // would bypass the mask.
            m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_KEYDOWN, key, repeat, flags);
            // The key-down may have moved or closed the cell, so the matching character is sent
            // only if the cell is still being edited. The code is the control character: 'Z' - 'A'
            // + 1 = 26.
            if (IsInitCell(m_nRow, m_nCol) && IsActive())
                m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_CHAR, key - 'A' + 1, repeat, flags);
            return true;
        default:
            return CGXEditControl::OnEditKeyDown(key, repeat, flags);
        }
    }
    CGXMaskData& d = *m_pEditData;
    int start = 0, end = 0;
    GetSelPositions(start, end);
    const bool selection = start != end;
    const bool shift = ShiftDown();
    const int count = d.GetPositionCount();
    // The position itself when it can take a character, otherwise the next editable one, or -1
    // when none is left before the end. With an empty mask there are no literals and p is returned
    // as it is.
    auto editableAtOrAfter = [&](int p) {
        if (d.IsEmptyMask())
            return p;
        if (p < count && !d.IsLiteral(p))
            return p;
        const int next = d.GetNextEditPos(p);
        return next < 0 || next >= count ? -1 : next;
    };
    switch (key) {
    case platform::VK_BACK:
        if (IsReadOnly())
            return false;
        if (selection) {
            // DeleteRange takes the end first, one past the last position removed, and then the
            // start.
            d.DeleteRange(end, start);
            const int caret = editableAtOrAfter(start);
            Changed(caret < 0 ? start : caret);
        } else {
            // Backspace steps over literals: with a literal at 3 and the caret at 4, position 2 is
            // deleted and the caret goes there. With nothing editable before the caret the key
            // does nothing, but still counts as handled.
            const int previous = d.GetPrevEditPos(start);
            if (previous >= 0) {
                d.DeleteRange(previous + 1, previous);
                Changed(previous);
            }
        }
        return true;
    case platform::VK_DELETE:
        if (IsReadOnly())
            return false;
        if (selection) {
            if (shift)
                Cut();
            else
                ReplaceSel(std::string());
        } else if (start < count) {
            // Deletes the single position after the caret, which stays where it is.
            d.DeleteRange(start + 1, start);
            Changed(start);
        }
        return true;
    case platform::VK_INSERT:
        if (IsReadOnly())
            return false;
        // Shift+Insert pastes; Insert alone switches between inserting and overwriting, which
        // FilterChar reads.
        if (shift)
            Paste();
        else
            m_bInsertMode = !m_bInsertMode;
        return true;
    case 36: // Home; with Shift from the start of the text to the selection's start
        // Without Shift the caret goes to the first editable position, or to 0 when the mask has
        // none.
        if (shift)
            SetSelPositions(0, start);
        else
            SetSelPositions(std::max(editableAtOrAfter(0), 0), std::max(editableAtOrAfter(0), 0));
        return true;
    case 35: // End; with Shift from the selection's start to the last position
        if (shift)
            SetSelPositions(start, count);
        else
            SetSelPositions(d.GetEndOfInput(count), d.GetEndOfInput(count));
        return true;
    case 37: // Left
        if (shift)
            return false;
        // Left drops a selection at its start, or at the editable position before it if the start
        // is a literal. Without a selection, the key goes to the grid when the caret is already at
        // 0.
        if (selection) {
            int p = start;
            if (d.IsLiteral(p)) {
                const int previous = d.GetPrevEditPos(p);
                p = previous < 0 ? p : previous;
            }
            SetSelPositions(p, p);
        } else if (start == 0) {
            m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_KEYDOWN, key, repeat, flags);
        } else if (const int previous = d.GetPrevEditPos(start); previous >= 0) {
            SetSelPositions(previous, previous);
        }
        return true;
    case 39: // Right
        if (shift)
            return false;
        // Right drops a selection at the first editable position from its end. Without a
        // selection, the caret moves to the next editable position, or to the end of the input
        // when there is none; beyond the last position the key goes to the grid.
        if (selection) {
            const int p = editableAtOrAfter(end);
            SetSelPositions(p < 0 ? end : p, p < 0 ? end : p);
        } else if (start >= count) {
            m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_KEYDOWN, key, repeat, flags);
        } else {
            const int next = d.GetNextEditPos(start);
            const int p = next < 0 || next >= count ? d.GetEndOfInput(count) : next;
            SetSelPositions(p, p);
        }
        return true;
    default:
        return CGXEditControl::OnEditKeyDown(key, repeat, flags);
    }
}

// Puts typed text into the mask data itself and returns false even on success, since Changed has
// already updated the window. True comes back only for a lone control character other than CR and
// LF. In insert mode the character shifts in; otherwise it replaces the one at the target.
bool CGXMaskControl::FilterChar(const std::string& text, unsigned repeat, unsigned flags)
{
    if (!m_bInit || !IsActive() || !GetEditBox() || IsReadOnly() || text.empty())
        return false;
    // Must come before the control character test, as both codes are below 32 and would otherwise
    // return true.
    if (text == "\r" || text == "\n")
        return false;
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 32)
        return true;
    CGXMaskData& d = *m_pEditData;
    const int count = d.GetPositionCount();
    int start = 0, end = 0;
    GetSelPositions(start, end);
    const bool selection = start != end;
    int target = start;
    // A caret on a literal moves on to the next editable position: with a literal at 3, a
    // character typed there goes to 4 and the caret ends at 5. If there is no such position, or it
    // lies beyond the selection, the user hears a beep and nothing changes.
    if (!d.IsEmptyMask()) {
        if (target >= count || d.IsLiteral(target))
            target = d.GetNextEditPos(target);
        if (target < 0 || target >= count || (selection && target >= end)) {
            if (GridWnd())
                GridWnd()->MessageBeep(0x30);
            return false;
        }
    }
    // One character at a time: a typed text of several goes in character by character.
    std::string c = text.substr(0, CGXMaskData::CharLength(text, 0));
    if (!d.IsValidChar(target, c)) {
        // Only the refused character is dropped; the ones after it are typed on.
        OnCharRejected(c);
        if (text.size() > c.size())
            return FilterChar(text.substr(c.size()), repeat, flags);
        return false;
    }
    int caret = target + 1;
    if (m_bInsertMode) {
        if (selection)
            d.DeleteRange(end, target);
        int next = target;
        // InsertAt sets next to the new caret position. If it fails, a selection may already have
        // been deleted, so the window is still brought up to date.
        if (!d.InsertAt(target, c, next)) { // no room
            if (selection)
                Changed(target);
            return false;
        }
        caret = next;
    } else {
        // Overwriting clears only the rest of the selection: with 2 to 6 selected and target 2,
        // positions 3 to 5 are deleted and the new character replaces the one at 2.
        if (selection && end > target + 1)
            d.DeleteRange(end, target + 1);
        // At the end of an unmasked text there is no character to overwrite, so the new one is
        // inserted.
        if (d.IsEmptyMask() && target >= d.GetPositionCount()) {
            int next = target;
            if (!d.InsertAt(target, c, next))
                return false;
        } else {
            d.PushString(c, target, false);
        }
    }
    Changed(caret);
    // The remaining characters are typed from the caret just set. Each call takes one character
    // off the front, so the recursion ends with the text.
    if (text.size() > c.size())
        return FilterChar(text.substr(c.size()), repeat, flags);
    return false;
}

void CGXMaskControl::OnEditPaste(const std::string& text)
{
    if (!m_bInit || !IsActive() || IsReadOnly())
        return;
    ReplaceSel(text);
}

void CGXMaskControl::OnEditChange()
{
    // Whatever the editor did on its own (a drag inside it), it shows the mask's text.
    if (CGXEditBox* box = GetEditBox(); box && IsActive()) {
        const std::string shown = m_pEditData->GetDisplayText();
        if (box->GetText() != shown) {
            // The selection is read before the text is replaced and then cut to the new length, so
            // the caret stays as close as possible to where the editor had it.
            int a = 0, b = 0;
            box->GetSel(a, b);
            box->SetText(shown);
            const int length = GXEditLength(shown);
            box->SetSel(std::min(a, length), std::min(b, length));
        }
    }
    CGXEditControl::OnEditChange();
}

// Replaces the selection, or inserts at the caret, and returns false with the data as it was when
// the text does not fit. The text is tried as display text, then as bare data; mask data from the
// clipboard skips the first attempt. Without an active editor the base class does it.
bool CGXMaskControl::ReplaceSel(const std::string& text)
{
    if (!m_bInit || IsReadOnly())
        return false;
    if (!IsActive() || !GetEditBox())
        return CGXEditControl::ReplaceSel(text);
    CGXMaskData& d = *m_pEditData;
    int start = 0, end = 0;
    GetSelPositions(start, end);
    int target = start;
    // A start on a literal moves to the next editable position. If that falls outside the
    // selection there is nothing to replace, so the method leaves before touching the data.
    if (!d.IsEmptyMask() && (target >= d.GetPositionCount() || d.IsLiteral(target))) {
        target = d.GetNextEditPos(target);
        if (target < 0 || target >= d.GetPositionCount() || (start != end && target >= end))
            return false;
    }
    // Kept so that a failed attempt can be undone. After a failed first attempt the selection is
    // deleted again, so that the second starts from the same state.
    const std::string before = d.GetDisplayText();
    if (start != end)
        d.DeleteRange(end, start);
    // The text goes in whole or not at all (a cut paste would lose its rest unseen).
    const int count = CGXMaskData::CharacterCount(text);
    int reached = -1;
    if (!m_bPastingMaskData) {
        reached = d.SetDisplayText(text, target, true);
        if (reached == -1 || !d.IsValid() || d.GetLastPlaced() != count) {
            d.SetDisplayText(before, -1, false);
            if (start != end)
                d.DeleteRange(end, start);
            reached = -1;
        }
    }
    if (reached == -1) {
        reached = d.PushString(text, target, true);
        if (reached == -1 || !d.IsValid() || d.GetLastPlaced() != count) {
            d.SetDisplayText(before, -1, false);
            // The window is refreshed without reporting a change, because the data is back to what
            // it was.
            UpdateWindowText();
            return false;
        }
    }
    Changed(reached);
    return true;
}

bool CGXMaskControl::Copy()
{
    if (!m_bInit || !m_pGrid->IsCurrentCell(m_nRow, m_nCol))
        return false;
    // An inactive cell is copied whole; an active one gives only its selection.
    int start = 0, end = m_pEditData->GetPositionCount();
    if (IsActive())
        GetSelPositions(start, end);
    bool copied = false;
    if (start != end)
        if (CGXControlClipboard* clipboard = GXGetControlClipboard()) {
            // GetData includes its last position, hence end - 1: a selection from 2 to 5 copies
            // positions 2, 3 and 4.
            const std::string data = m_pEditData->GetData(start, end - 1, true);
            // The zero ends the data; Paste cuts what it reads at the first zero.
            copied = clipboard->SetData(kMaskDataFormat, data + '\0');
        }
    const bool text = CGXEditControl::Copy();
    return copied || text;
}

bool CGXMaskControl::CanPaste()
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    CGXGridParam* param = m_pGrid->GetParam();
    // Clipboard content with grid styles is not taken into the cell while bit 1 of m_wControlValue
    // is set. Paste makes the same test, so keep the two in step.
    if (!clipboard || (clipboard->HasGridStyles() && param && (param->m_wControlValue & 1)))
        return false;
    if (!m_bInit || !IsActive() || IsReadOnly())
        return false;
    return clipboard->IsFormatAvailable(kMaskDataFormat);
}

bool CGXMaskControl::Paste()
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    CGXGridParam* param = m_pGrid->GetParam();
    if (!clipboard || (clipboard->HasGridStyles() && param && (param->m_wControlValue & 1)))
        return false;
    if (!m_bInit || !IsActive() || IsReadOnly())
        return false;
    // Reads one format and cuts it at the first zero, so that a terminator or anything after it
    // does not count as characters that must fit the mask.
    auto take = [&](const char* format) -> std::optional<std::string> {
        if (!clipboard->IsFormatAvailable(format))
            return std::nullopt;
        std::optional<std::string> data = clipboard->GetData(format);
        if (data) {
            const std::size_t zero = data->find('\0');
            if (zero != std::string::npos)
                data->resize(zero);
        }
        return data;
    };
    if (std::optional<std::string> data = take(kMaskDataFormat)) {
        // Tells ReplaceSel that the text is bare data, so it is not first read as display text.
        // The flag is set only around this call, because later pastes of plain text need both
        // attempts.
        m_bPastingMaskData = true;
        ReplaceSel(*data);
        m_bPastingMaskData = false;
        return true;
    }
    for (const char* format : {"CF_TEXT", "CF_OEMTEXT"})
        if (std::optional<std::string> data = take(format)) {
            ReplaceSel(*data);
            return true;
        }
    return false;
}

// Searches the text as displayed, taken from the running edit if there is one and otherwise
// formatted from the cell. The result must convert back through the mask; if it does not, or
// nothing was found, the cell is left unchanged and false is returned.
bool CGXMaskControl::ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col)
{
    const bool active = IsInitCell(row, col) && IsActive() && GetEditBox();
    std::string shown;
    CGXStyle composed;
    m_pGrid->ComposeStyleRowCol(row, col, &composed);
    if (active)
        shown = m_pEditData->GetDisplayText();
    else
        GetControlText(shown, row, col, nullptr, composed);
    int count = 0;
    std::string replaced =
        ReplaceAllText(shown, state.strFindUpper, state.strReplace, state.bCase, 0, &count);
    if (count == 0 || !ConvertControlTextToValue(replaced, row, col, &composed))
        return false;
    const bool ok = m_pGrid->SetValueRange(CGXRange(row, col, row, col), replaced, 0, 0, GX_UPDATENOW);
    // ConvertControlTextToValue has turned replaced into the stored value, so it can be loaded
    // into the open editor to match the grid.
    if (ok && active)
        SetValue(replaced);
    return ok;
}

bool CGXMaskControl::OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    const bool handled = CGXEditControl::OnGridKeyDown(key, repeat, flags);
    // When the base class has taken End or Home, the caret is moved to the end of the input or the
    // first editable position. Searching from -1 lets position 0 itself be found; an empty mask
    // goes to 0 on Home.
    if (handled && IsActive() && (key == 35 || key == 36)) {
        CGXMaskData& d = *m_pEditData;
        const int p = key == 35 ? d.GetEndOfInput(d.GetPositionCount()) : std::max(d.GetNextEditPos(-1), 0);
        SetSelPositions(d.IsEmptyMask() && key == 36 ? 0 : p, d.IsEmptyMask() && key == 36 ? 0 : p);
    }
    return handled;
}

// Takes the first character of a text typed at the grid. In a cell not yet active it starts
// editing and replaces the whole content, provided the first editable position accepts it. A
// refused character leaves the data as it was and the cell inactive, yet still counts as handled.
bool CGXMaskControl::OnGridCharString(const std::string& text, unsigned, unsigned)
{
    if (IsReadOnly() || !GetEditBox())
        return false;
    CGXMaskData& d = *m_pEditData;
    std::string c = text.substr(0, CGXMaskData::CharLength(text, 0));
    if (IsActive()) {
        // The character goes in at the selection's start, always inserting (whatever the insert
        // mode) and leaving the selected characters; a literal there takes nothing.
        int start = 0, end = 0;
        GetSelPositions(start, end);
        int next = start;
        if (!c.empty() && d.IsValidChar(start, c) && d.InsertAt(start, c, next))
            Changed(next);
        return true;
    }
    if (!OnStartEditing())
        return false;
    const int first = d.IsEmptyMask() ? 0 : (d.IsLiteral(0) ? d.GetNextEditPos(0) : 0);
    if (first >= 0 && d.IsValidChar(first, c)) {
        // The old characters go only after the new one was found valid, so a wrong key does not
        // wipe the cell.
        d.ResetData();
        int next = first;
        d.InsertAt(first, c, next);
        SetActive(true);
        Changed(next);
        Refresh();
    }
    return true;
}

bool CGXMaskControl::OnLButtonUp(unsigned flags, int x, int y)
{
    const bool result = CGXEditControl::OnLButtonUp(flags, x, y);
    // Runs after the base class, which may have just activated the cell or moved the caret.
    CaretOntoEditablePosition();
    return result;
}

bool CGXMaskControl::OnLButtonDblClk(unsigned flags, int x, int y)
{
    const bool was = IsActive();
    const bool result = CGXEditControl::OnLButtonDblClk(flags, x, y);
    // Only a double click that began with the cell inactive adjusts the caret; in a cell already
    // being edited the base class's result stands.
    if (!was)
        CaretOntoEditablePosition();
    return result;
}

// Moves a lone caret off literals and back to the end of the input: if the input ends at 4, a
// click at 8 leaves the caret at 4. With no editable position ahead it takes the previous one, or
// 0. A selection or an empty mask is left alone.
void CGXMaskControl::CaretOntoEditablePosition()
{
    if (!IsActive() || !GetEditBox())
        return;
    CGXMaskData& d = *m_pEditData;
    int start = 0, end = 0;
    GetSelPositions(start, end);
    if (start == end && !d.IsEmptyMask()) {
        int p = start;
        if (p >= d.GetPositionCount() || d.IsLiteral(p)) {
            const int next = d.GetNextEditPos(p);
            p = next >= 0 && next < d.GetPositionCount() ? next : std::max(d.GetPrevEditPos(p), 0);
        }
        p = std::min(p, d.GetEndOfInput(d.GetPositionCount()));
        SetSelPositions(p, p);
        Refresh();
    }
}

// Corrects the caret after the mouse is released in the editor. A selection made by dragging is
// kept as it is.
void CGXMaskControl::OnEditMouseUp()
{
    if (!IsActive() || !GetEditBox())
        return;
    CGXMaskData& d = *m_pEditData;
    int start = 0, end = 0;
    GetSelPositions(start, end);
    if (start != end)
        return;
    // The first editable position at or after the end of the input from the caret; the previous
    // editable one when there is none after it.
    const int input = d.GetEndOfInput(start);
    int p = input < d.GetPositionCount() && d.IsLiteral(input) ? d.GetNextEditPos(input) : input;
    if (p < 0)
        p = std::max(d.GetPrevEditPos(input), 0);
    if (p != start)
        SetSelPositions(p, p);
}
