#include "grid/controls/gx_edit_control.h"

#include <algorithm>
#include <cctype>

#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "platform/qt/drawing_context.h"

namespace {
constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11;

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

std::string CGXEditControl::ReplaceAllText(const std::string& text, const std::string& search,
                                           const std::string& replacement, bool caseSensitive,
                                           std::size_t from)
{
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
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string GXReplaceAll(const std::string& text, const std::string& search, const std::string& replacement)
{
    return CGXEditControl::ReplaceAllText(text, search, replacement, true);
}

CGXControl* CGXDefaultControlFactory::CreateControl(unsigned id, CGXGridCore* grid)
{
    switch (id & 0xFFFF) {
    case 52513:
        return new CGXStatic(grid);
    case 52520:
        return new CGXHeader(grid);
    case 20132:
        return nullptr;
    default:
        return new CGXEditControl(grid, 52512);
    }
}

CGXEditControl::CGXEditControl(CGXGridCore* grid, unsigned id) : CGXStatic(grid), m_nId(id) {}

CGXEditControl::~CGXEditControl() = default;

bool CGXEditControl::EnsureBox()
{
    if (!m_pBox && GridWnd())
        m_pBox = GridWnd()->CreateEditBox(m_nId);
    return m_pBox != nullptr;
}

void CGXEditControl::SetActive(bool active)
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
    CGXControl::Init(row, col);
    EnsureBox();
    const CGXStyle& style = GetCachedStyle();
    m_nMaxLength = style.Includes(GX_MAXLENGTH) ? static_cast<int>(style.GetMaxLength()) : 0;
    SetValue(m_pGrid->GetValueRowCol(row, col));
    if (m_pBox) {
        m_pBox->SetSel(0, -1);
    }
    SetModify(false);
}

bool CGXEditControl::Store()
{
    if (!m_bInit || !GetModify())
        return true;
    std::string text;
    GetCurrentText(text);
    SetActive(false);
    const bool ok = m_pGrid->SetControlTextRowCol(m_nRow, m_nCol, text, GX_INVALIDATE, nullptr);
    if (ok)
        SetModify(false);
    return ok;
}

void CGXEditControl::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                          const CGXStyle& style, const CGXStyle* standard)
{
    if (!(IsInitCell(row, col) && m_bActive && !m_pGrid->IsPrinting()) || !m_pBox) {
        CGXStatic::Draw(dc, rect, row, col, style, standard);
        return;
    }
    GXRect box = GetCellRect(row, col, &rect, &style);
    // A single-line window is one line high, placed by the vertical alignment; a wrapping one
    // takes the whole cell.
    if (!style.GetWrapText()) {
        const platform::Font old = dc.SelectFont(GXPlatformFont(style.GetFont(), m_pGrid->GetZoom()));
        const platform::TextMetrics tm = dc.GetTextMetrics();
        dc.SelectFont(old);
        const int lineHeight = tm.height + tm.externalLeading;
        if (style.Includes(GX_VERTALIGN)) {
            const unsigned v = style.GetVerticalAlignment();
            if (v == platform::DT_VCENTER)
                box.top += std::max(0, (box.bottom - box.top - lineHeight) / 2);
            else if (v == platform::DT_BOTTOM && box.bottom - lineHeight > box.top)
                box.top = box.bottom - lineHeight;
        }
        if (box.bottom > box.top + lineHeight)
            box.bottom = box.top + lineHeight;
    }
    const unsigned h = style.GetHorizontalAlignment();
    if (h == 2)
        box.right += 1;
    DrawBackground(dc, rect, style, true);
    m_bWrapText = style.GetWrapText();
    m_bAllowEnter = style.GetAllowEnter();
    m_pBox->SetCellFont(style.GetFont(), m_pGrid->GetZoom());
    m_pBox->SetBackColor(style.GetInterior().GetColor());
    m_pBox->SetLayout(m_bWrapText, h == 1 ? 1 : h == 2 ? 2 : 0);
    m_pBox->Move(box);
    m_nMaxLength = style.Includes(GX_MAXLENGTH) ? static_cast<int>(style.GetMaxLength()) : 0;
    m_pBox->LimitText(m_nMaxLength);
    m_pBox->SetReadOnly(IsReadOnly());
    m_pBox->Show(true);
    if (GridWnd() && GridWnd()->HasFocus())
        m_pBox->SetFocus();
    AddExcludeRect(box);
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
    std::string value = text;
    if (m_nMaxLength > 0 && value.size() > static_cast<std::size_t>(m_nMaxLength)) {
        std::size_t cut = static_cast<std::size_t>(m_nMaxLength);
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
            --cut;
        value.resize(cut);
    }
    if (m_pBox) {
        m_pBox->SetText(value);
        m_pBox->SetModify(true);
    } else {
        m_sValue = value;
    }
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
        const bool modified = m_pBox->GetModify();
        m_pBox->SetText(text);
        m_pBox->SetModify(modified);
    } else {
        m_sValue = text;
    }
}

void CGXEditControl::Hide()
{
    if (m_pBox && m_pBox->IsVisible()) {
        const bool focus = m_pBox->HasFocus();
        m_pBox->Show(false);
        if (focus && GridWnd())
            GridWnd()->SetFocus();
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
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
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
    OnEditChar(text);
    return true;
}

bool CGXEditControl::OnEditChar(const std::string& text)
{
    if (!m_bInit || !m_bActive || !m_pBox || IsReadOnly())
        return true; // swallowed
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    if (!ValidatePaste(text))
        return true;
    ReplaceSel(text);
    return true;
}

bool CGXEditControl::OnEditKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    if (!m_bActive)
        return m_pGrid->ProcessKeys(false, GX_WM_KEYDOWN, key, repeat, flags);
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
    if (GridWnd() && GridWnd()->IsKeyDown(VK_CONTROL)) {
        // Ctrl+Enter in a wrapping cell is a line break; clipboard keys stay with the box.
        if (key == 'C' || key == 'V' || key == 'X' || key == 'A' || key == 'Z')
            return false;
        if (key == 13 && m_bWrapText)
            return false;
        return m_pGrid->ProcessKeys(false, GX_WM_KEYDOWN, key, repeat, flags);
    }
    int start = 0, end = 0;
    m_pBox->GetSel(start, end);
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
    m_pGrid->ProcessKeys(false, GX_WM_KEYDOWN, key, repeat, flags);
    return true;
}

void CGXEditControl::OnEditChange()
{
    if (m_bActive && m_bInit)
        m_pGrid->OnModifyCell(m_nRow, m_nCol);
}

bool CGXEditControl::ReplaceSel(const std::string& text)
{
    if (!m_bActive || !m_pBox)
        return CGXControl::ReplaceSel(text);
    if (IsReadOnly())
        return false;
    SetModify(true);
    m_pBox->ReplaceSel(text);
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
    return start != end;
}

bool CGXEditControl::ValidatePaste(const std::string& text)
{
    return ValidateString(text);
}

bool CGXEditControl::CanFloatCell(const CGXStyle& style, bool floatCell) const
{
    return floatCell ? !style.GetValue().empty() : style.GetValue().empty();
}
