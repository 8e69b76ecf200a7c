#include "grid/controls/gx_edit_control.h"
#include "grid/controls/gx_check_box.h"

#include "grid/controls/gx_check_list_combo_box.h"
#include "grid/controls/gx_combo_box.h"
#include "grid/controls/gx_combo_box_wnd.h"
#include "grid/controls/gx_tabbed_combo_box.h"
#include "grid/controls/gx_tabbed_combo_box_wnd.h"
#include "grid/controls/gx_edit_variants.h"
#include "grid/controls/gx_list_box.h"
#include "grid/controls/gx_push_button.h"
#include "grid/controls/gx_radio_button.h"
#include "grid/controls/gx_currency_control.h"
#include "grid/controls/gx_datetime_control.h"
#include "grid/controls/gx_mask_control.h"
#include "grid/controls/gx_progress_ctrl.h"
#include "grid/controls/gx_rich_edit_ctrl.h"
#include "grid/controls/gx_preview_cell.h"

#include <algorithm>
#include <cctype>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_cell_tips.h"
#include "grid/engine/gx_style.h"
#include "platform/drawing_context.h"
#include "platform/messages.h"

namespace {
constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11;

// ASCII letters upper-cased, other bytes kept: the length never changes, so offsets found in the
// upper-cased copy hold in the text itself.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// One character of the text at byte i: its bytes and editor units. Bytes that are no character
// count as one unit each (the editor shows them as one replacement character).
void Step(const std::string& s, std::size_t i, std::size_t& bytes, int& units)
{
    const auto c = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    bytes = 1;
    units = 1;
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
        bytes = 2;
    else if (c >= 0xC2 && c < 0xE0 && cont(1))
        bytes = 2;
    else if (c >= 0xE0 && c < 0xF0 && cont(1) && cont(2))
        bytes = 3;
    else if (c >= 0xF0 && c < 0xF5 && cont(1) && cont(2) && cont(3)) {
        bytes = 4;
        units = 2;
    }
}
} // namespace

bool CGXEditControl::s_bComposing = false;

int GXEditPosFromByte(const std::string& text, std::size_t byte)
{
    int pos = 0;
    std::size_t bytes = 0;
    int units = 0;
    for (std::size_t i = 0; i < text.size() && i < byte; i += bytes) {
        Step(text, i, bytes, units);
        pos += units;
    }
    return pos;
}

std::size_t GXEditByteFromPos(const std::string& text, int pos)
{
    std::size_t i = 0, bytes = 0;
    int units = 0;
    for (int at = 0; i < text.size(); i += bytes, at += units) {
        Step(text, i, bytes, units);
        if (at + units > pos)
            break;
    }
    return i;
}

int GXEditLength(const std::string& text)
{
    return GXEditPosFromByte(text, text.size());
}

std::string GXEditCut(const std::string& text, int maximum)
{
    if (maximum <= 0 || text.size() <= static_cast<std::size_t>(maximum))
        return text;
    std::size_t i = 0, bytes = 0;
    int units = 0;
    while (i < text.size()) {
        Step(text, i, bytes, units);
        if (i + bytes > static_cast<std::size_t>(maximum))
            break;
        i += bytes;
    }
    return text.substr(0, i);
}

std::string CGXEditControl::ReplaceAllText(const std::string& text, const std::string& search,
                                           const std::string& replacement, bool caseSensitive,
                                           std::size_t from, int* count)
{
    if (count)
        *count = 0;
    if (search.empty())
        return text;
    const std::string haystack = caseSensitive ? text : Upper(text);
    const std::string needle = caseSensitive ? search : Upper(search);
    std::string out = text.substr(0, std::min(from, text.size()));
    std::size_t pos = std::min(from, text.size());
    for (;;) {
        const std::size_t hit = haystack.find(needle, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out += replacement;
        pos = hit + needle.size();
        if (count)
            ++*count;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string GXReplaceAll(const std::string& text, const std::string& search, const std::string& replacement)
{
    // The search starts again at the beginning after each replacement, so that an occurrence the
    // replacement makes with the text around it is replaced too. A replacement that holds the
    // searched text would never end that way, nor might a text that keeps changing: the search then
    // goes on after each replacement instead (also past a bound on the size and the replacements).
    if (search.empty() || replacement.find(search) != std::string::npos)
        return CGXEditControl::ReplaceAllText(text, search, replacement, true);
    const std::size_t limit = 4 * (text.size() + replacement.size()) + 4096;
    std::string out = text;
    std::size_t replaced = 0;
    for (std::size_t hit = out.find(search); hit != std::string::npos; hit = out.find(search)) {
        out.replace(hit, search.size(), replacement);
        if (out.size() > limit || ++replaced > limit)
            return CGXEditControl::ReplaceAllText(text, search, replacement, true);
    }
    return out;
}

namespace {
CGXControl* CreateControlOfKind(unsigned id, CGXGridCore* grid);
bool OnWin32s()
{
    const CGXLibraryState* state = GXGetLibraryState();
    return state && state->m_bWin32s;
}
} // namespace

CGXControl* CGXDefaultControlFactory::CreateControl(unsigned id, CGXGridCore* grid)
{
    CGXControl* control = CreateControlOfKind(id, grid);
    // Buttons, check boxes, radio buttons, the window combos, rich text, progress bars, password
    // cells, bitmaps and previews have no tip object; every other cell (the edit cell made for
    // an unknown id too) has one.
    switch (id & 0xFFFF) {
    case 52514:
    case 52515:
    case 52516:
    case 52521:
    case 52523:
    case 52524:
    case 52528:
    case 52529:
    case 52534:
    case 52536:
    case 52537:
    case 20128:
    case 20130:
    case 20131:
    case 20132:
    case 20136:
    case 20137:
        break;
    case 52539:
    case 52540:
        // The tabbed window combos have none; the windowless stand-in of a system without them has.
        if (control && OnWin32s())
            control->EnableCellTip();
        break;
    default:
        if (control)
            control->EnableCellTip();
        break;
    }
    return control;
}

namespace {
CGXControl* CreateControlOfKind(unsigned id, CGXGridCore* grid)
{
    switch (id & 0xFFFF) {
    case 52513:
        return new CGXStatic(grid);
    case 52520:
        return new CGXHeader(grid);
    case 20132: // record-browser grids only
        return dynamic_cast<CGXRecordBrowserHooks*>(grid) ? new CGXOlePreview(grid) : nullptr;
    case 52514:
        return new CGXPushbutton(grid);
    case 52534: {
        auto* rich = new CGXRichEditCtrl(grid);
        rich->CreateControl(0, 52534);
        return rich;
    }
    case 52515:
    case 52524:
        return new CGXRadioButton(grid, (id & 0xFFFF) == 52524);
    case 20137:
    case 20136:
        return new CGXRadioButtonEx(grid, (id & 0xFFFF) == 20136);
    case 52516:
    case 52523:
        return new CGXCheckBox(grid, (id & 0xFFFF) == 52523);
    case 20130:
    case 20131:
        return new CGXCheckBoxEx(grid, (id & 0xFFFF) == 20131);
    case 20128:
        return new CGXDaoBitmap(grid);
    case 52522:
        return new CGXListBox(grid, 52522);
    case 52518:
        return new CGXHotSpotEdit(grid, 52518);
    case 52519:
        return new CGXSpinEdit(grid, 52519);
    case 52521:
        return new CGXVScrollEdit(grid, 52521);
    case 52535: {
        // The masked and the currency cells have their editors from the start.
        auto* mask = new CGXMaskControl(grid, 52535);
        mask->CreateEditWindow();
        return mask;
    }
    case 52545: {
        auto* currency = new CGXCurrencyEdit(grid, 52545);
        currency->CreateEditWindow();
        return currency;
    }
    case 52536:
        return new CGXProgressCtrl(grid);
    case 52537:
        return new CGXPasswordControl(grid, 52537);
    case 52517:
    case 52525:
    case 52526:
    case 52527:
    case 52531:
    case 52532: {
        static constexpr unsigned kModes[] = {GXCOMBO_NOTEXTFIT,
                                              GXCOMBO_ZEROBASED,
                                              GXCOMBO_ONEBASED,
                                              GXCOMBO_TEXTFIT,
                                              GXCOMBO_DISPLAYCHOICE | GXCOMBO_ONEBASED,
                                              GXCOMBO_DISPLAYCHOICE | GXCOMBO_ZEROBASED};
        const unsigned i = (id & 0xFFFF) == 52517   ? 0
                           : (id & 0xFFFF) <= 52527 ? (id & 0xFFFF) - 52524
                                                    : (id & 0xFFFF) - 52527;
        return new CGXComboBox(grid, id & 0xFFFF, id & 0xFFFF, kModes[i]);
    }
    case 52528:
    case 52529: {
        auto* combo = new CGXComboBoxWnd(grid);
        combo->CreateComboWindow((id & 0xFFFF) == 52529 ? platform::WS_VSCROLL | platform::CBS_DROPDOWNLIST
                                                        : platform::WS_VSCROLL | platform::CBS_DROPDOWN |
                                                              platform::CBS_AUTOHSCROLL,
                                 id & 0xFFFF);
        combo->m_bFillWithChoiceList = true;
        combo->m_bWantArrowKeys = false;
        return combo;
    }
    case 52539:
    case 52540: {
        if (OnWin32s())
            return new CGXTabbedComboBox(grid, 52541, 52541);
        auto* combo = new CGXTabbedComboBoxWnd(grid);
        combo->CreateComboWindow((id & 0xFFFF) == 52540 ? platform::CBS_DROPDOWNLIST : platform::CBS_DROPDOWN,
                                 id & 0xFFFF);
        combo->m_bDropOnClick = (id & 0xFFFF) == 52540;
        return combo;
    }
    case 52541:
        return new CGXTabbedComboBox(grid, 52541, 52541);
    case 52542:
        return new CGXCheckListComboBox(grid);
    case 52543:
    case 52544: {
        auto* cell = new CGXDateTimeCtrl(grid, id);
        cell->CreateControl(id == 52543 ? 3u : 2u);
        return cell;
    }
    default:
        return new CGXEditControl(grid, 52512);
    }
}
} // namespace

CGXEditControl::CGXEditControl(CGXGridCore* grid, unsigned id) : CGXStatic(grid), m_nId(id) {}

CGXEditControl::~CGXEditControl() = default;

bool CGXEditControl::EnsureBox()
{
    if (!m_pBox && GridWnd()) {
        m_pBox = CreateBox();
        m_pEdit = dynamic_cast<CGXEditWindow*>(m_pBox.get());
    }
    return m_pBox != nullptr;
}

std::unique_ptr<CGXEditBox> CGXEditControl::CreateBox()
{
    return GridWnd() ? GridWnd()->CreateEditBox(m_nId) : nullptr;
}

void CGXEditControl::SetActive(bool active)
{
    SetActiveState(active);
    // The bound cell's floating text follows what the cell shows now: the editor's text or the
    // stored value. While the control is being bound the value is not loaded yet; the binding
    // evaluates it once it is.
    if (m_pBox && m_bInit && !m_bBinding)
        EvalFloatingText();
}

void CGXEditControl::SetActiveState(bool active)
{
    const bool was = m_bActive;
    m_bActive = active && m_pBox;
    if (!was && m_bActive)
        FreeStyle(true);
}

void CGXEditControl::SetModify(bool modified)
{
    if (m_pBox)
        m_pBox->SetModify(modified);
}

bool CGXEditControl::GetModify() const
{
    return m_pBox && m_pBox->GetModify();
}

void CGXEditControl::Init(ROWCOL row, ROWCOL col)
{
    s_bComposing = false;
    {
        const bool binding = m_bBinding;
        m_bBinding = true;
        try {
            CGXControl::Init(row, col);
        } catch (...) {
            m_bBinding = binding;
            throw;
        }
        m_bBinding = binding;
    }
    EnsureBox();
    const CGXStyle& style = GetCachedStyle();
    m_nMaxLength = style.Includes(GX_MAXLENGTH) ? static_cast<int>(style.GetMaxLength()) : 0;
    m_bAutoSize = style.Includes(GX_AUTOSIZE) && style.GetAutoSize();
    if (m_pBox)
        m_pBox->LimitText(m_nMaxLength); // the previous cell's limit must not cut this text
    SetValue(m_pGrid->GetValueRowCol(row, col));
    // The cell's floating text follows the value just loaded (an active control's SetValue has
    // evaluated it already).
    if (m_pBox && !m_bActive)
        EvalFloatingText();
    if (m_pBox) {
        m_pBox->SetSel(0, -1);
        if (m_bActive && m_pEdit)
            m_pEdit->LineScroll(255);
    }
    SetModify(false);
}

bool CGXEditControl::Store()
{
    // The value the control gives (GetValue) is stored as it is, with the grid's value type.
    std::string text;
    if (!m_pStyle || !GetModify() || !GetValue(text))
        return true;
    SetActive(false);
    FreeStyle(true);
    return m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), text, gxOverride, GX_INVALIDATE);
}

bool CGXEditControl::OnCanceledEditing()
{
    const bool agreed = CGXStatic::OnCanceledEditing();
    if (agreed && m_bInit)
        m_pGrid->DelayFloatCells(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), GX_INVALID);
    return agreed;
}

void CGXEditControl::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                          const CGXStyle& style, const CGXStyle* standard)
{
    if (!(IsInitCell(row, col) && m_bActive && !m_pGrid->IsPrinting()) || !m_pBox) {
        CGXStatic::Draw(dc, rect, row, col, style, standard);
        return;
    }
    if (s_bComposing)
        return; // the editor shows the composition
    if (m_bFloatingChanged && m_pBox->IsVisible()) {
        // Only the text changed (and floating text with it): the editor is moved to the content
        // rectangle, its font, layout and state stay.
        const GXRect content = GetCellRect(row, col, &rect, &style);
        m_pBox->Move(content);
        DrawBackground(dc, rect, style, true);
        AddExcludeRect(content);
        m_bFloatingChanged = false;
        return;
    }
    GXRect box = GetCellRect(row, col, &rect, &style);
    const platform::Font old = dc.SelectFont(GXPlatformFont(style.GetFont(), m_pGrid->GetZoom()));
    const platform::TextMetrics tm = dc.GetTextMetrics();
    dc.SelectFont(old);
    const int textHeight = tm.height + tm.externalLeading;
    const int lineHeight = DrawLineHeight(tm);
    m_nLineHeight = lineHeight;
    // A single-line window is one text line high, placed by the vertical alignment with the
    // control's line height; a wrapping one takes the whole cell.
    if (!style.GetWrapText()) {
        if (style.Includes(GX_VERTALIGN)) {
            const unsigned v = style.GetVerticalAlignment();
            if (v == platform::DT_VCENTER)
                box.top += std::max(0, (box.bottom - box.top - lineHeight) / 2);
            else if (v == platform::DT_BOTTOM && box.bottom - lineHeight > box.top)
                box.top = box.bottom - lineHeight;
        }
        if (box.bottom > box.top + textHeight)
            box.bottom = box.top + textHeight;
    }
    const unsigned h = style.GetHorizontalAlignment();
    if (h == 2)
        box.right += 1;
    DrawBackground(dc, rect, style, true);
    m_bWrapText = style.GetWrapText();
    m_bAllowEnter = style.GetAllowEnter();
    if (style.Includes(GX_VSCROLL))
        m_bVertScrollBar = style.GetVerticalScrollbar();
    if (style.Includes(GX_AUTOSIZE))
        m_bAutoSize = style.GetAutoSize();
    m_rectEdit = box;
    m_nTextHeight = textHeight;
    m_nAlign = h == 1 ? 1 : h == 2 ? 2 : 0;
    m_pBox->SetCellFont(style.GetFont(), m_pGrid->GetZoom());
    m_pBox->SetBackColor(style.GetInterior().GetColor());
    // The shared editor is laid out afresh for each cell it is placed over.
    m_dwEditStyle = 0;
    UpdateEditStyle();
    m_pBox->Move(box);
    m_nMaxLength = style.Includes(GX_MAXLENGTH) ? static_cast<int>(style.GetMaxLength()) : 0;
    m_pBox->LimitText(m_nMaxLength);
    m_pBox->SetReadOnly(IsReadOnly());
    // Over a block partly scrolled under the frozen rows or columns only its part in view shows.
    m_pBox->ShowOnly(ShownPartOfWindow(row, col, box));
    m_pBox->Show(true);
    // The focus goes from the grid window to the editor without the grid taking it as a change.
    if (GridWnd() && GridWnd()->HasFocus()) {
        const bool ignoring = m_pGrid->IsIgnoringFocusChange();
        m_pGrid->SetIgnoreFocusChange(true);
        m_pBox->SetFocus();
        m_pGrid->SetIgnoreFocusChange(ignoring);
    }
    AddExcludeRect(box);
}

unsigned CGXEditControl::CalcEditStyle(GXRect& format, int& lineHeight)
{
    lineHeight = m_nTextHeight;
    format = GXRect{0, 0, m_rectEdit.Width(), std::max(m_rectEdit.Height(), lineHeight + 1)};
    unsigned style = GX_EDIT_WS_BASE | GX_ES_MULTILINE | GX_ES_AUTOVSCROLL | GX_ES_NOHIDESEL |
                     static_cast<unsigned>(m_nAlign);
    if (m_bAllowEnter)
        style |= GX_ES_WANTRETURN;
    // A wrapping cell lays its text out on lines when it has the scroll bar or room for a second
    // line; every other cell edits on one line scrolled sideways.
    if (m_bWrapText && m_bVertScrollBar)
        style |= platform::WS_VSCROLL;
    else if (!(m_bWrapText && m_rectEdit.Height() - lineHeight / 3 > lineHeight))
        style |= GX_ES_AUTOHSCROLL;
    return style;
}

bool CGXEditControl::UpdateEditStyle()
{
    if (!m_pBox)
        return false;
    GXRect format;
    int lineHeight = 0;
    const unsigned style = CalcEditStyle(format, lineHeight);
    const bool changed = style != m_dwEditStyle;
    if (changed) {
        m_dwEditStyle = style;
        m_bMultiLine = !(style & GX_ES_AUTOHSCROLL);
        if (m_pEdit)
            m_pEdit->SetVertScrollBar((style & platform::WS_VSCROLL) != 0);
        m_pBox->SetLayout(m_bMultiLine, static_cast<int>(style & 3));
    }
    // The caret's line must lie between the first and the last line shown.
    if (m_pEdit) {
        int start = 0, end = 0;
        m_pBox->GetSel(start, end);
        const int caretLine = m_pBox->LineFromChar(changed ? end : start);
        const int first = m_pEdit->GetFirstVisibleLine();
        const int last = GetLastVisibleLine();
        if (caretLine > last)
            m_pEdit->LineScroll(caretLine - last);
        else if (caretLine < first)
            m_pEdit->LineScroll(caretLine - first);
    }
    return changed;
}

int CGXEditControl::GetLastVisibleLine()
{
    const int first = m_pEdit ? m_pEdit->GetFirstVisibleLine() : 0;
    const int lines = m_nLineHeight > 0 ? m_rectEdit.Height() / m_nLineHeight : 0;
    return first + std::max(0, lines);
}

bool CGXEditControl::GetCurrentText(std::string& text)
{
    if (m_bActive && m_pBox) {
        text = m_pBox->GetText();
        return true;
    }
    if (m_bInit)
        return GetControlText(text, m_nRow, m_nCol, nullptr, GetCachedStyle());
    text.clear();
    return false;
}

void CGXEditControl::SetCurrentText(const std::string& text)
{
    if (!m_bInit)
        return;
    const std::string value = GXEditCut(text, m_nMaxLength);
    if (m_pBox) {
        if (!m_bActive)
            SetActive(true);
        if (ValidateString(value)) {
            m_pBox->SetText(value);
            m_pBox->SetModify(true);
            OnModifyCell();
        }
        EvalFloatingText();
    } else {
        m_sValue = value;
    }
}

void CGXEditControl::EvalFloatingText()
{
    const CGXRange cell(m_nRow, m_nCol, m_nRow, m_nCol);
    m_pGrid->DelayFloatCells(cell, GX_INVALID);
    m_pGrid->EvalFloatCells(cell, true);
}

bool CGXEditControl::GetValue(std::string& text)
{
    if (!m_bInit)
        return false;
    return GetCurrentText(text);
}

void CGXEditControl::SetValue(const std::string& text)
{
    if (m_pBox) {
        // The editor shows the value's display text, or the value itself where the grid shows
        // stored values.
        std::string shown = text;
        const CGXGridParam* param = m_pGrid->GetParam();
        if (m_bInit && !(param && (param->m_wControlValue & 0x02)))
            GetControlText(shown, m_nRow, m_nCol, &text, GetCachedStyle());
        const bool modified = m_pBox->GetModify();
        m_pBox->SetText(shown);
        m_pBox->SetModify(modified);
        // The floating text of the cell and of the visible cells from it on follows the new text.
        if (m_bActive && m_bInit) {
            EvalFloatingText();
            CGXRange widened;
            m_pGrid->EvalVisibleFloatMergeCells(CGXRange(m_nRow, m_nCol,
                                                         std::max(m_nRow, m_pGrid->GetLastVisibleRow()),
                                                         std::max(m_nCol, m_pGrid->GetLastVisibleCol())),
                                                widened);
        }
    } else {
        m_sValue = text;
    }
}

void CGXEditControl::Hide()
{
    if (m_pBox && m_pBox->IsVisible()) {
        // The focus goes back to the grid window without the grid taking it as a focus change.
        const bool ignoring = m_pGrid->IsIgnoringFocusChange();
        m_pGrid->SetIgnoreFocusChange(true);
        const bool focus = m_pBox->HasFocus();
        m_pBox->Show(false);
        if (focus && GridWnd())
            GridWnd()->SetFocus();
        m_pGrid->SetIgnoreFocusChange(ignoring);
    }
}

bool CGXEditControl::OnGridKeyDown(unsigned key, unsigned, unsigned)
{
    if (!m_pBox || (GridWnd() && GridWnd()->IsKeyDown(VK_CONTROL)))
        return false;
    const bool shift = GridWnd() && GridWnd()->IsKeyDown(VK_SHIFT);
    switch (key) {
    case 35: // End
    case 36: // Home
        if (!OnStartEditing())
            return false;
        if (!IsInitCell(m_nRow, m_nCol))
            Init(m_nRow, m_nCol);
        SetActive(true);
        m_pBox->SetSel(key == 35 ? m_pBox->GetTextLength() : 0, key == 35 ? m_pBox->GetTextLength() : 0);
        break;
    case 46: // Delete
        if (m_pGrid->GetParam()->m_wControlValue & 1 || IsReadOnly() || shift || !OnDeleteCell() ||
            !OnStartEditing())
            return false;
        SetActive(true);
        SetModify(true);
        SetCurrentText("");
        break;
    default:
        return false;
    }
    // A scroll has drawn the cell already.
    if (!m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false))
        Refresh();
    return true;
}

bool CGXEditControl::OnGridChar(const std::string& text, unsigned repeat, unsigned flags)
{
    if (!m_pBox || text.empty())
        return false;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (text.size() == 1 && (c < 32 || c == 127))
        return false;
    return OnGridCharString(text, repeat, flags);
}

bool CGXEditControl::OnGridCharString(const std::string& text, unsigned, unsigned)
{
    if (IsReadOnly())
        return false;
    if (!m_bActive) {
        if (!ValidateString(text) || !OnStartEditing())
            return false;
        SetActive(true);
        SetCurrentText(text);
        m_pBox->SetSel(m_pBox->GetTextLength(), m_pBox->GetTextLength());
        Refresh();
        return true;
    }
    // Inserted where the whole text passes the validation; taken either way.
    if (ValidateString(TextWithSelReplaced(text)))
        InsertText(text);
    return true;
}

std::string CGXEditControl::TextWithSelReplaced(const std::string& text) const
{
    const std::string old = m_pBox->GetText();
    int start = 0, end = 0;
    m_pBox->GetSel(start, end);
    const std::size_t a = GXEditByteFromPos(old, std::min(start, end));
    const std::size_t b = GXEditByteFromPos(old, std::max(start, end));
    return old.substr(0, a) + text + old.substr(b);
}

void CGXEditControl::InsertText(const std::string& text)
{
    SetModify(true);
    m_pBox->ReplaceSel(text); // the box cuts it to the maximum length (bytes)
}

bool CGXEditControl::FilterChar(const std::string& text, unsigned, unsigned)
{
    m_bFloatingChanged = false;
    if (!m_bInit || !m_bActive || !m_pBox || IsReadOnly() || text.empty())
        return false; // swallowed
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    std::string insert = text;
    if (text == "\r") // Enter: a line break where the cell allows Enter
        insert = m_bAllowEnter ? "\r\n" : "";
    else if (text == "\n") // Ctrl+Enter: a line break in a wrapping cell
        insert = m_bWrapText ? "\r\n" : "";
    else if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 32)
        return true; // other control characters keep the box's handling
    if (insert.empty())
        return false;
    if (!ValidateString(TextWithSelReplaced(insert))) {
        OnCharRejected(insert);
        return false;
    }
    InsertText(insert);
    if (m_bFloatingChanged) {
        // The text moved floating text: the editor shows its text from the start while the grid
        // draws the row at once (the editor only moves), then the caret goes back after the insert.
        int start = 0, end = 0;
        m_pBox->GetSel(start, end);
        m_pBox->SetSel(0, 0);
        if (GridWnd())
            GridWnd()->UpdateWindow();
        m_pBox->SetSel(start, end);
    }
    m_bFloatingChanged = false;
    return false;
}

void CGXEditControl::OnEditPaste(const std::string& text)
{
    if (!m_bInit || !m_bActive || !m_pBox || IsReadOnly() || !ValidatePaste(text))
        return;
    InsertText(text);
}

void CGXEditControl::OnEditComposition(bool composing)
{
    s_bComposing = composing;
}

bool CGXEditControl::OnEditKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    if (!m_bActive)
        return m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_KEYDOWN, key, repeat, flags);
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    // With Ctrl every key goes to the grid; what it leaves comes back as a character (Ctrl+Enter
    // a line break, the clipboard keys the control's, see OnEditCtrlChar).
    if (GridWnd() && GridWnd()->IsKeyDown(VK_CONTROL))
        return m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_KEYDOWN, key, repeat, flags);
    int start = 0, end = 0;
    m_pBox->GetSel(start, end);
    const bool shift = GridWnd() && GridWnd()->IsKeyDown(VK_SHIFT);
    // Shift+Insert pastes and Shift+Delete cuts the selection through the control.
    if (key == 45 && shift) {
        Paste();
        return true;
    }
    if (key == 46 && shift && start != end) {
        if (CGXControlClipboard* clipboard = GXGetControlClipboard())
            clipboard->Empty();
        Cut();
        return true;
    }
    bool toGrid = false;
    switch (key) {
    case 9:
    case 27:
    case 33:
    case 34:
        toGrid = true;
        break;
    case 13:
        toGrid = !m_bAllowEnter;
        break;
    case 37:
        toGrid = end <= 0;
        break;
    case 39:
        toGrid = start >= m_pBox->GetTextLength();
        break;
    case 38:
        toGrid = m_pBox->LineFromChar(start) == 0;
        break;
    case 40:
        toGrid = m_pBox->LineFromChar(end) + 1 >= m_pBox->GetLineCount();
        break;
    default:
        toGrid = key >= 112 && key <= 135; // F1..F24
        break;
    }
    if (!toGrid)
        return false;
    m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_KEYDOWN, key, repeat, flags);
    return true;
}

bool CGXEditControl::OnEditCtrlChar(unsigned character)
{
    if (!m_bInit || !m_bActive || !m_pBox)
        return true;
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    switch (character) {
    case 3: // Ctrl+C
        if (clipboard)
            clipboard->Empty();
        Copy();
        return true;
    case 22: // Ctrl+V
        Paste();
        return true;
    case 24: // Ctrl+X
        if (clipboard)
            clipboard->Empty();
        Cut();
        return true;
    default:
        return false;
    }
}

bool CGXEditControl::OnEditCtrlCharToGrid(unsigned character)
{
    return m_pGrid->ProcessKeys(GetWndPtr(), GX_WM_CHAR, character, 1, 0);
}

bool CGXEditControl::OnEditMouseDownInSelection()
{
    if (m_bInit && m_bActive)
        m_pGrid->OnMouseDownInSelection(m_nRow, m_nCol);
    ROWCOL row = 0, col = 0;
    return m_bInit && m_bActive && m_pGrid->GetCurrentCell(row, col) && IsInitCell(row, col);
}

void CGXEditControl::OnEditChange()
{
    if (!m_bActive || !m_bInit)
        return;
    OnModifyCell();
    // Floating text of the row follows the text being typed; where it moved, the cell is drawn
    // again anyway. Otherwise an auto-size cell's block grows to the text: its rows when it
    // wraps, else its columns.
    const CGXRange cell(m_nRow, m_nCol, m_nRow, m_nCol);
    m_pGrid->DelayFloatCells(cell, GX_INVALID);
    if (m_pGrid->EvalFloatCells(cell, true))
        m_bFloatingChanged = true;
    else if (m_bAutoSize) {
        CGXRange span = cell;
        if (!m_pGrid->GetCellRangeRowCol(m_nRow, m_nCol, span))
            span = cell;
        if (m_bWrapText)
            m_pGrid->ResizeRowHeightsToFit(span, true, GX_UPDATENOW | 8);
        else
            m_pGrid->ResizeColWidthsToFit(span, true, GX_UPDATENOW | 8);
        if (m_pEdit)
            m_pEdit->LineScroll(255);
    }
}

bool CGXEditControl::ReplaceSel(const std::string& text)
{
    if (!m_bActive || !m_pBox)
        return CGXControl::ReplaceSel(text);
    if (IsReadOnly())
        return false;
    InsertText(text);
    return true;
}

bool CGXEditControl::GetSelectedText(std::string& text)
{
    if (!m_bActive || !m_pBox) {
        GetCurrentText(text);
        return false;
    }
    text = m_pBox->GetText();
    int start = 0, end = 0;
    m_pBox->GetSel(start, end);
    if (start == end)
        return false;
    const std::size_t a = GXEditByteFromPos(text, std::min(start, end));
    const std::size_t b = GXEditByteFromPos(text, std::max(start, end));
    text = text.substr(a, b - a);
    return true;
}

bool CGXEditControl::ValidatePaste(const std::string& text)
{
    if (!m_bActive || !m_pBox)
        return ValidateString(text);
    return ValidateString(TextWithSelReplaced(text));
}

bool CGXEditControl::CanFloatCell(const CGXStyle& style, bool floatCell) const
{
    return floatCell ? !style.GetValue().empty() : style.GetValue().empty();
}

bool CGXEditControl::CanFloatCell(ROWCOL, ROWCOL, const CGXStyle& style, bool floatCell)
{
    return CanFloatCell(style, floatCell);
}

int CGXEditControl::CalcCharFromPoint(int x, int y)
{
    if (!m_bInit || !m_pEdit)
        return -1;
    std::unique_ptr<platform::DrawingContext> dc = m_pEdit->CreateMeasureContext();
    if (!dc)
        return -1;
    const CGXStyle& style = GetCachedStyle();
    std::string text;
    if (m_bActive)
        text = m_pBox->GetText();
    else
        GetControlText(text, m_nRow, m_nCol, nullptr, style);
    const GXRect cell = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    const GXRect rect = GetCellRect(m_nRow, m_nCol, &cell, &style);
    const unsigned h = style.GetHorizontalAlignment();
    unsigned format = platform::DT_NOPREFIX | (h == 1   ? platform::DT_CENTER
                                               : h == 2 ? platform::DT_RIGHT
                                                        : 0);
    format |= style.GetWrapText() ? platform::DT_WORDBREAK : platform::DT_SINGLELINE;
    const platform::Font old = dc->SelectFont(GXPlatformFont(style.GetFont(), m_pGrid->GetZoom()));
    const int index =
        GXGetDrawingAndFormatting()->GetCharIndexAtPoint(*dc, text, -1, GXToRect(rect), format, x, y);
    dc->SelectFont(old);
    return index < 0 ? -1 : GXEditPosFromByte(text, static_cast<std::size_t>(index));
}

bool CGXEditControl::ActivateAt(int index)
{
    if (!m_bActive) {
        if (!OnStartEditing())
            return false;
        SetActive(true);
    }
    if (index < 0)
        m_pBox->SetSel(0, -1);
    else
        m_pBox->SetSel(index, index);
    return true;
}

bool CGXEditControl::OnLButtonUp(unsigned flags, int x, int y)
{
    if (m_pBox && m_bInit) {
        const int index = CalcCharFromPoint(x, y);
        const unsigned activate = m_pGrid->GetParam() ? m_pGrid->GetParam()->m_wActivateCell : 0;
        if ((index >= 0 && (activate & 1)) || (activate & (2 | 4))) {
            const bool was = m_bActive;
            if (ActivateAt(index) && (!was || !m_pBox->HasFocus()))
                Refresh();
        }
    }
    CGXControl::OnLButtonUp(flags, x, y);
    return true;
}

bool CGXEditControl::OnLButtonDblClk(unsigned flags, int x, int y)
{
    const unsigned activate = m_pGrid->GetParam() ? m_pGrid->GetParam()->m_wActivateCell : 0;
    if (!m_pBox || !m_bInit || m_bActive || !(activate & 8))
        return CGXControl::OnLButtonDblClk(flags, x, y);
    if (ActivateAt(CalcCharFromPoint(x, y)))
        Refresh();
    CGXControl::OnLButtonDblClk(flags, x, y);
    return true;
}

bool CGXEditControl::FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool current,
                              bool select)
{
    if (state.strFindUpper.empty())
        return false;
    auto search = [&](const std::string& text, std::size_t from) {
        const std::string hay = state.bCase ? text : Upper(text);
        return from > hay.size() ? std::string::npos : hay.find(state.strFindUpper, from);
    };
    if (IsInitCell(row, col) && m_bActive && m_pBox) {
        const std::string text = m_pBox->GetText();
        int start = 0, end = 0;
        m_pBox->GetSel(start, end);
        int pos = std::min(start, end);
        if (!current)
            ++pos;
        const std::size_t hit = search(text, GXEditByteFromPos(text, pos));
        if (hit == std::string::npos)
            return false;
        if (select) {
            m_pGrid->ScrollCellInView(row, col, GX_UPDATENOW, false);
            m_pBox->SetSel(GXEditPosFromByte(text, hit),
                           GXEditPosFromByte(text, hit + state.strFindUpper.size()));
        }
        return true;
    }
    std::string text;
    CGXStyle composed;
    m_pGrid->ComposeStyleRowCol(row, col, &composed);
    GetControlText(text, row, col, nullptr, composed);
    if (search(text, 0) == std::string::npos)
        return false;
    if (select) {
        m_pGrid->ScrollCellInView(row, col, GX_UPDATENOW, false);
        m_pGrid->SetCurrentCell(row, col, GX_SMART | GX_CC_NOFOCUS);
        if (IsInitCell(row, col) && m_pBox) {
            SetActive(true);
            m_pBox->SetSel(0, 0);
            FindText(state, row, col, true, true);
            Refresh();
        }
    }
    return true;
}

bool CGXEditControl::ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col)
{
    std::string text;
    std::size_t from = 0;
    const CGXStyle* style = nullptr;
    CGXStyle composed;
    if (IsInitCell(row, col) && m_bActive && m_pBox) {
        text = m_pBox->GetText();
        int start = 0, end = 0;
        m_pBox->GetSel(start, end);
        from = GXEditByteFromPos(text, std::min(start, end));
    } else {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        style = &composed;
        GetControlText(text, row, col, nullptr, *style);
    }
    int count = 0;
    const std::string replaced =
        ReplaceAllText(text, state.strFindUpper, state.strReplace, state.bCase, from, &count);
    if (count == 0)
        return false;
    const bool active = IsInitCell(row, col) && m_bActive && m_pBox;
    const bool ok = m_pGrid->SetControlTextRowCol(row, col, replaced, GX_UPDATENOW, style);
    if (ok && active && IsInitCell(row, col) && m_bActive)
        SetValue(replaced); // the editor shows what was stored
    return ok;
}
